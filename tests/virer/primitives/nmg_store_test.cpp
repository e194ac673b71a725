/*
 * nmg_store_test.cpp: the stored forms of a non-manifold model.  Bodies of
 * small models are checked against images spelled out word by word here;
 * richer models (a box, a holed face, three faces on one edge, wire edges
 * and loops, a NURBS face with a curve edge) must survive export, import,
 * export byte for byte; lengths scale by the units factor and the import
 * matrix moves what it should; every damaged body is refused with -1,
 * never fatally, leaving nothing allocated; writers refuse broken models.
 */
#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/endian.h"
#include "ku/external.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "voziva/nmg.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_shell.h"
#include "../../voziva/nmg_rich.h"
#include "../../../src/virer/primitives/nmg/nmg_store.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"

namespace {

typedef std::vector<uint8_t> Bytes;

/* A body written out word by word. */
struct Image {
    Bytes b;
    // Words go out most significant byte first, whatever the host's order: w(0x4e6d6f64) appends
    // 4e 6d 6f 64.
    void w(uint32_t v)
    {
        for (int i = 3; i >= 0; i--)
            b.push_back((uint8_t)(v >> (8 * i)));
    }
    // A double takes eight bytes in network order. Going through the library's converter keeps the
    // expected image independent of the host's byte layout.
    void d(double v)
    {
        uint8_t t[8];
        ku_cv_htond(t, &v, 1);
        b.insert(b.end(), t, t + 8);
    }
    // Writes all 26 count words, 104 bytes, with every kind not named in set left at 0. Each pair
    // is (kind, count) and the kind must lie in 0..25. After the version word this completes the
    // 108-byte version 5 header.
    void counts(std::initializer_list<std::pair<int, uint32_t>> set)
    {
        uint32_t c[26] = {};
        for (auto &p : set)
            c[p.first] = p.second;
        for (uint32_t v : c)
            w(v);
    }
};

// The word that stands for a list head inside a stored list link. A list whose two links are both
// this word is empty when seen from its owner, and a record whose two links are both this word is
// alone on its list.
const uint32_t kHead = 0xffffffffu;

// Reads a big-endian word. The upper bytes are widened to unsigned before the shift, so a byte of
// 0x80 or more cannot run into a sign bit. The caller must make sure that at + 4 does not pass the
// end.
uint32_t get32(const Bytes &b, size_t at)
{
    return ((uint32_t)b[at] << 24) | ((uint32_t)b[at + 1] << 16) | ((uint32_t)b[at + 2] << 8) |
           b[at + 3];
}

// Overwrites four bytes in place, so the body keeps its length and only the value changes; i = 0
// takes the top byte through a shift of 24.
void put32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * (3 - i)));
}

double getd(const Bytes &b, size_t at)
{
    double v;
    ku_cv_ntohd(&v, b.data() + at, 1);
    return v;
}

// Shared by the first box build in build() and by the direct call of the version 4 reader, so that
// both work to the same tolerance.
const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* An internal form holding m (not owned). */
struct rt_db_internal hold(struct model *m)
{
    // The form only borrows m. A test that uses it frees the model itself with nmg_km, unless it
    // passes the form to a slot that frees it.
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_NMG;
    in.idb_meth = &OBJ[ID_NMG];
    in.idb_ptr = m;
    return in;
}

/* Export of m in version 5 or 4; rc < 0 leaves out empty. */
int put(Bytes *out, struct model *m, int version, double factor = 1.0)
{
    struct rt_db_internal in = hold(m);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // Any version other than 5 selects the version 4 writer.
    int rc = version == 5 ? rt_nmg_export5(&ext, &in, factor, nullptr, nullptr)
                          : rt_nmg_export4(&ext, &in, factor, nullptr, nullptr);
    // Cleared before the result is looked at, so a refused export cannot leave the bytes of an
    // earlier one in a reused buffer.
    out->clear();
    if (rc == 0)
        out->assign(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    else
        EXPECT_EQ(ext.ext_buf, nullptr);
    // The bytes were copied into out above, so the writer's buffer can go here whatever the result
    // was.
    if (ext.ext_buf)
        ku_free_external(&ext);
    return rc;
}

/* Import of body; the model in *m (null on refusal).  A fatal error fails
 * the test. */
int get(struct model **m, const Bytes &body, int version, const fastf_t *mat = nullptr)
{
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    Bytes copy = body; /* exactly the body: a read past it is caught */
    // An empty body is passed as a null buffer of length 0, which the readers must refuse like any
    // other short one.
    ext.ext_buf = copy.empty() ? nullptr : copy.data();
    ext.ext_nbytes = copy.size();
    // Neither result a reader may give. If a fatal error cuts the call short, rc stays -2 and a
    // caller that checks for 0 or -1 fails as well.
    int rc = -2;
    bool fatal = kt::raises_fatal([&] {
        rc = version == 5 ? rt_nmg_import5(&in, &ext, mat, nullptr, nullptr)
                          : rt_nmg_import4(&in, &ext, mat, nullptr, nullptr);
    });
    EXPECT_FALSE(fatal);
    *m = (struct model *)in.idb_ptr;
    // On success the model passes to the caller, who must free it with nmg_km; the form itself is
    // dropped without being freed.
    if (rc == 0) {
        EXPECT_EQ(in.idb_major_type, 1);
        EXPECT_EQ(in.idb_type, ID_NMG);
        EXPECT_EQ(in.idb_meth, &OBJ[ID_NMG]);
    } else {
        // Callers rely on this null: several skip nmg_km after a refusal, others test the pointer
        // to decide whether there is a model to free.
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    return rc;
}

/* The model a slot produced must pass the raising verifier. */
void expect_sound(const struct model *m)
{
    // The verifier reports a broken model by raising, so the raise is caught and its text becomes
    // the failure message instead of ending the run.
    std::string msg;
    EXPECT_FALSE(kt::raises_fatal([&] { nmg_vregion(m); }, &msg)) << msg;
}

/* ---- models ---- */

struct model *lone_vertex(bool coords)
{
    // Without coords the vertex has no vertex_g record, which takes 28 bytes off the stored form:
    // 132 bytes of records instead of 160.
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    if (coords) {
        point_t p = { 1, 2, 3 };
        nmg_vertex_gv(rich::first_shell(r)->vu_p->v_p, p);
    }
    return m;
}

/* Planes on every face that has none (the fan's triangles). */
void plane_all(struct shell *s)
{
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        // A face is reached through both of its uses, so only the OT_SAME one is handled. Geometry
        // that is already there, plane or surface, is left as it is.
        if (fu->orientation == OT_SAME && !fu->f_p->g.magic_p)
            nmg_calc_face_g(fu, nullptr);
    }
}

// ORDER0_EDGE is a NURBS face bounded by a single edge whose curve stores no knots or points; RICH
// is the mixed model that rich::build assembles.
enum Shape { CUBE, HOLED, NURBS_FACE, ORDER0_EDGE, RICH };

struct model *build(Shape shape)
{
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = rich::first_shell(r);
    // A new shell holds one lone vertexuse. It is removed before faces are added, so that the
    // shell does not keep a stray vertex beside them.
    nmg_kvu(s->vu_p);
    switch (shape) {
    case CUBE: rich::box(s, 0); break;
    case HOLED: rich::holed(s); break;
    case NURBS_FACE: rich::nurbs(s); break;
    case ORDER0_EDGE: {
        struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
        struct faceuse *fu = nmg_mf(lu);
        // The new loop still holds a single vertexuse, which is why its first child can be cast to
        // one. The call turns it into an edge that starts and ends at the same vertex.
        struct edgeuse *eu = nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
        rich::at(eu->vu_p->v_p, 20, 0, 0);
        // Order 2 both ways, four knots both ways, and 2 by 2 points. The point type carries the
        // number of coordinates in the bits from 5 up, here 3, so there are 2 * 2 * 3 = 12 control
        // values. No knots are passed in, so they are filled below.
        nmg_face_g_snurb(fu, 2, 2, 4, 4, nullptr, nullptr, 2, 2, (3 << 5) | (2 << 1), nullptr);
        struct face_g_snurb *g = fu->f_p->g.snurb_p;
        // Both directions get the knots 0, 0, 1, 1.
        for (int i = 0; i < 4; i++)
            g->u.knots[i] = g->v.knots[i] = i < 2 ? 0.0 : 1.0;
        for (int i = 0; i < 12; i++)
            g->ctl_points[i] = i;
        // Opposite corners of the parameter square. Both ends of the edge get their parameter
        // point before the curve is attached, because this curve has no points of its own to say
        // where it runs.
        double a[3] = { 0, 0, 0 }, b[3] = { 1, 1, 0 };
        nmg_vertexuse_a_cnurb(eu->vu_p, a);
        nmg_vertexuse_a_cnurb(eu->eumate_p->vu_p, b);
        nmg_edge_g_cnurb_plinear(eu);
        break;
    }
    case RICH:
        // rich::build starts from an empty model, so the one prepared above is thrown away. From
        // here on r and s point into freed memory and must not be used in this case.
        nmg_km(m);
        m = nmg_mm();
        {
            rich::Parts p = rich::build(m);
            plane_all(p.fan);
        }
        break;
    }
    /* boxes and the lines of loop edges exist before the first export, as
     * a reader makes them */
    nmg_rebound(m, &kTol);
    return m;
}

/* Byte offset of record pos of kind in a version 5 body. */
size_t rec_at(const Bytes &b, int kind, uint32_t pos, size_t head = 108)
{
    // The count words start after the version word in version 5 (4 + 104 = 108), and after a
    // 20-byte prefix and the granule count in version 4 (24 + 104 = 128).
    const size_t counts = head == 108 ? 4 : 24;
    size_t at = head;
    // Records are stored kind after kind, so the offset is the header plus the size of all lower
    // kinds. For the lone vertex, the shell (kind 3) lies at 108 + 16 + 28 = 152: one model
    // record, one region record, and none of kind 2.
    for (int k = 0; k < kind; k++)
        at += (size_t)get32(b, counts + 4 * k) * nmg_store_kinds[k].bytes;
    return at + (size_t)pos * nmg_store_kinds[kind].bytes;
}

/* Subscript of record pos of kind. */
uint32_t sub_of(const Bytes &b, int kind, uint32_t pos)
{
    // Subscripts run through all kinds in one sequence and begin at 1, because 0 stands for a null
    // pointer. In the lone vertex body the vertexuse (kind 16) follows one model, one region and
    // one shell, so it gets 4. Reads the counts at their version 5 place only.
    uint32_t s = 1;
    for (int k = 0; k < kind; k++)
        s += get32(b, 4 + 4 * k);
    return s + pos;
}

std::vector<uint32_t *> of_kind(const struct model *m, int kind);

/* ---- byte images ---- */

TEST(NmgStoreImage, EmptyModelInBothVersions)
{
    // The model record is four words, and its region list is empty, so both links are the head
    // word. Header and record make 108 + 16 = 124 bytes.
    struct model *m = nmg_mm();
    Image v5;
    v5.w(1);
    v5.counts({ { 0, 1 } });
    v5.w(0x4e6d6f64);
    v5.w(0);
    v5.w(kHead);
    v5.w(kHead);
    Bytes got;
    ASSERT_EQ(put(&got, m, 5), 0);
    EXPECT_EQ(got.size(), 124u);
    EXPECT_EQ(got, v5.b);

    Image v4;
    // Version 4 puts 20 bytes and a granule count before the same 26 counts and has no version
    // word there. The records are the same bytes as in version 5, hence the copy from offset 108.
    v4.b.assign(20, 0);
    v4.b[0] = 'N';
    v4.b[1] = 1;
    v4.w(1); /* one granule after the header */
    v4.counts({ { 0, 1 } });
    v4.b.insert(v4.b.end(), v5.b.begin() + 108, v5.b.end());
    // 20 + 4 + 104 + 16 = 144 bytes are padded with zeros to 256, two granules of 128.
    v4.b.resize(256, 0);
    ASSERT_EQ(put(&got, m, 4), 0);
    EXPECT_EQ(got, v4.b);
    nmg_km(m);

    // The readers get the images spelled out here, not the writers' output, so a matching mistake
    // in a writer and its reader cannot hide.
    for (int version : { 5, 4 }) {
        struct model *back;
        ASSERT_EQ(get(&back, version == 5 ? v5.b : v4.b, version), 0);
        EXPECT_TRUE(ku_list_is_empty(&back->r_hd));
        nmg_km(back);
    }
}

/* The image of nmg_mrsv with coordinates (1, 2, 3) times f: model 1,
 * region 2, shell 3, vertexuse 4, vertex 5, vertex_g 6. */
Bytes lone_vertex_image(double f)
{
    Image v;
    v.w(1);
    v.counts({ { 0, 1 }, { 1, 1 }, { 3, 1 }, { 16, 1 }, { 19, 1 }, { 20, 1 } });
    v.w(0x4e6d6f64), v.w(0), v.w(2), v.w(2);
    // The region is alone on the model's list, so its links are head words. Then come its model
    // (1), no box (0), and the shell list, which starts and ends at 3.
    v.w(0x4e726567), v.w(kHead), v.w(kHead), v.w(1), v.w(0), v.w(3), v.w(3);
    // After the links come the parent region (2) and no box. The six head words on the next line
    // are three empty lists, and the last word is the lone vertexuse (4).
    v.w(0x4e73686c), v.w(kHead), v.w(kHead), v.w(2), v.w(0);
    v.w(kHead), v.w(kHead), v.w(kHead), v.w(kHead), v.w(kHead), v.w(kHead), v.w(4);
    // The links belong to the vertex's list of uses, where this use is alone. Its parent is the
    // shell (3), its vertex is 5, and it has no attribute.
    v.w(0x4e767520), v.w(kHead), v.w(kHead), v.w(3), v.w(5), v.w(0);
    // The vertex's list of uses starts and ends at 4, and its coordinates are record 6.
    v.w(0x4e767274), v.w(4), v.w(4), v.w(6);
    v.w(0x4e765f67), v.d(1 * f), v.d(2 * f), v.d(3 * f);
    return v.b;
}

TEST(NmgStoreImage, LoneVertexInBothVersions)
{
    struct model *m = lone_vertex(true);
    Bytes v5 = lone_vertex_image(1.0), got;
    // 108 bytes of header and 16 + 28 + 48 + 24 + 16 + 28 = 160 bytes of records.
    ASSERT_EQ(v5.size(), 268u);
    ASSERT_EQ(put(&got, m, 5), 0);
    EXPECT_EQ(got, v5);
    ASSERT_EQ(put(&got, m, 5, 25.4), 0);
    // Compared byte for byte, so the writer must store exactly the rounded product of coordinate
    // and factor.
    EXPECT_EQ(got, lone_vertex_image(25.4));

    Bytes v4(20, 0);
    v4[0] = 'N';
    v4[1] = 1;
    // The 160 bytes of records need two granules after the header; the header's own 128 bytes are
    // not counted. In all, 288 bytes are padded to 384.
    v4.insert(v4.end(), { 0, 0, 0, 2 });
    // Skips only the version word: counts and records follow in the same form in both versions.
    v4.insert(v4.end(), v5.begin() + 4, v5.end());
    v4.resize(384, 0);
    ASSERT_EQ(put(&got, m, 4), 0);
    EXPECT_EQ(got, v4);
    nmg_km(m);

    for (int version : { 5, 4 }) {
        struct model *back;
        ASSERT_EQ(get(&back, version == 5 ? v5 : v4, version), 0);
        expect_sound(back);
        struct nmgregion *r = NMG_LIST_FIRST(struct nmgregion, &back->r_hd);
        struct shell *s = rich::first_shell(r);
        ASSERT_NE(s->vu_p, nullptr);
        const fastf_t *c = s->vu_p->v_p->vg_p->coord;
        EXPECT_EQ(c[0], 1);
        EXPECT_EQ(c[1], 2);
        EXPECT_EQ(c[2], 3);
        /* boxes rebuilt on reading */
        EXPECT_NE(r->ra_p, nullptr);
        EXPECT_NE(s->sa_p, nullptr);
        nmg_km(back);
    }
}

TEST(NmgStoreImage, VersionFourRecordIsWholeGranules)
{
    /* without coordinates the records take 132 bytes: three granules */
    struct model *m = lone_vertex(false);
    Bytes got;
    ASSERT_EQ(put(&got, m, 4), 0);
    EXPECT_EQ(got.size(), 384u);
    // 132 bytes pass one granule by four, so a second is used. The file is 384 / 128 = 3 granules
    // long, but the stored count leaves out the header.
    EXPECT_EQ(get32(got, 20), 2u);
    ASSERT_EQ(put(&got, m, 5), 0);
    EXPECT_EQ(got.size(), 108u + 132u);
    nmg_km(m);
}

/* ---- round trips ---- */

struct TripCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    Shape shape;
};

class NmgStoreTrip : public ::testing::TestWithParam<TripCase> {};

TEST_P(NmgStoreTrip, ExportImportExportIsIdentical)
{
    for (int version : { 5, 4 }) {
        // Taken before the first model is built, so the check at the end covers the source model,
        // the one read back and whatever the four slots allocated on the way.
        long live = nmg_live_blocks();
        struct model *m = build(GetParam().shape);
        Bytes first, second;
        ASSERT_EQ(put(&first, m, version), 0);
        struct model *back;
        ASSERT_EQ(get(&back, first, version), 0);
        expect_sound(back);
        // Written from the model that was read. A record lost, added or reordered by the reader
        // shows up as a difference from the first body.
        ASSERT_EQ(put(&second, back, version), 0);
        EXPECT_EQ(first, second) << GetParam().name << " version " << version;
        /* each face read sits on its own geometry's face list */
        for (uint32_t *fp : of_kind(back, NMG_KIND_FACE)) {
            const struct face *f = (const struct face *)fp;
            // The first word of either geometry is its tag, so it can be read through magic_p
            // before the kind is known. The kind then decides which list head to walk from.
            const struct ku_list *hd = *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC
                                           ? &f->g.plane_p->f_hd
                                           : &f->g.snurb_p->f_hd;
            bool found = false;
            // Searches the geometry's list for this face's own link. A face that merely points at
            // its geometry without being linked there would be missed by code that walks the list.
            for (const struct ku_list *l = hd->forw; l != hd; l = l->forw)
                found |= l == &f->l;
            EXPECT_TRUE(found);
        }
        nmg_km(m);
        nmg_km(back);
        EXPECT_EQ(nmg_live_blocks(), live);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, NmgStoreTrip,
                         ::testing::Values(TripCase{ "cube", CUBE }, TripCase{ "holed", HOLED },
                                           TripCase{ "nurbs", NURBS_FACE },
                                           TripCase{ "order0", ORDER0_EDGE },
                                           TripCase{ "rich", RICH }),
                         [](const ::testing::TestParamInfo<TripCase> &i) {
                             return std::string(i.param.name);
                         });

TEST(NmgStoreLayout, BoxesAreCompactedAndCurvesOfOrderZeroOwnNoArrays)
{
    struct model *m = build(ORDER0_EDGE);
    // The box has to exist in memory; otherwise the zero counts below would say nothing about what
    // the writer leaves out.
    ASSERT_NE(NMG_LIST_FIRST(struct nmgregion, &m->r_hd)->ra_p, nullptr);
    Bytes b;
    ASSERT_EQ(put(&b, m, 5), 0);
    // The kinds of region, shell and loop boxes. With their records gone, the box pointers in the
    // region, shell and loop records must be null as well, which the next three checks read
    // directly.
    for (int k : { 2, 4, 11 })
        EXPECT_EQ(get32(b, 4 + 4 * k), 0u) << "kind " << k;
    EXPECT_EQ(get32(b, rec_at(b, NMG_KIND_REGION, 0) + 16), 0u);
    EXPECT_EQ(get32(b, rec_at(b, NMG_KIND_SHELL, 0) + 16), 0u);
    EXPECT_EQ(get32(b, rec_at(b, NMG_KIND_LOOP, 0) + 8), 0u);
    /* the surface's three arrays only */
    EXPECT_EQ(get32(b, 4 + 4 * 25), 3u);
    ASSERT_EQ(get32(b, 4 + 4 * NMG_KIND_EDGE_G_CNURB), 1u);
    size_t c = rec_at(b, NMG_KIND_EDGE_G_CNURB, 0);
    // Words 3 to 8 of the curve record are all 0, so it refers to no array. That agrees with the
    // array count of 3 above: two knot vectors and the surface's points.
    EXPECT_EQ(get32(b, c + 12), 0u);
    for (int w = 4; w <= 8; w++)
        EXPECT_EQ(get32(b, c + 4 * w), 0u) << "word " << w;
    nmg_km(m);
}

/* Uncompacted, the boxes are stored (lengths scaled) and read back as
 * they were, moved by the matrix, without a rebuild. */
TEST(NmgStoreLayout, UncompactedBoxesReadBack)
{
    struct model *m = build(HOLED);
    struct rt_db_internal in = hold(m);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // The last argument turns compaction off, which the ordinary slots do not offer. The counts
    // below are read from offset 24, their place in version 4.
    ASSERT_EQ(rt_nmg_export4_model(&ext, &in, 2.0, 0), 0);
    Bytes b(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    EXPECT_EQ(get32(b, 24 + 4 * NMG_KIND_REGION_A), 1u);
    EXPECT_EQ(get32(b, 24 + 4 * NMG_KIND_SHELL_A), 1u);
    EXPECT_EQ(get32(b, 24 + 4 * NMG_KIND_LOOP_G), 2u); /* one per loop */
    mat_t move;
    memcpy(move, kn_mat_identity, sizeof(move));
    move[3] = 10;
    struct rt_db_internal back;
    rt_db_internal_init(&back);
    ASSERT_EQ(rt_nmg_import4_model(&back, &ext, move, 0, &kTol), 0);
    const struct nmgregion *r0 = NMG_LIST_FIRST(struct nmgregion, &m->r_hd);
    const struct nmgregion *r1 =
        NMG_LIST_FIRST(struct nmgregion, &((struct model *)back.idb_ptr)->r_hd);
    ASSERT_NE(r1->ra_p, nullptr);
    for (int k = 0; k < 3; k++) {
        // The factor is applied on writing and the matrix on reading, so a box side at x = 1 is
        // stored as 2 and comes back as 12, while one at y = 1 comes back as 2.
        EXPECT_DOUBLE_EQ(r1->ra_p->min_pt[k], 2 * r0->ra_p->min_pt[k] + (k == 0 ? 10 : 0));
        EXPECT_DOUBLE_EQ(r1->ra_p->max_pt[k], 2 * r0->ra_p->max_pt[k] + (k == 0 ? 10 : 0));
    }
    expect_sound((struct model *)back.idb_ptr);
    // Frees the model that was read together with its form. The form in only borrows m, which is
    // freed by itself below.
    rt_db_free_internal(&back);
    ku_free_external(&ext);
    nmg_km(m);
}

TEST(NmgStoreLayout, IndexGapsAreWrittenDensely)
{
    struct model *m = build(CUBE);
    struct shell *s = rich::first_shell(NMG_LIST_FIRST(struct nmgregion, &m->r_hd));
    nmg_kfu(NMG_LIST_FIRST(struct faceuse, &s->fu_hd)); /* leaves holes in the indices */
    struct nmg_struct_counts c;
    // Counts the live structures by walking the model, independently of the writer. Only the
    // counts are wanted, so the table is released at once.
    uint32_t **tab = nmg_m_struct_count(&c, m);
    nmg_free(tab, "test table");
    Bytes b;
    ASSERT_EQ(put(&b, m, 5), 0);
    EXPECT_EQ(get32(b, 4 + 4 * NMG_KIND_FACEUSE), (uint32_t)c.faceuse);
    EXPECT_EQ(get32(b, 4 + 4 * NMG_KIND_VERTEX), (uint32_t)c.vertex);
    EXPECT_EQ(get32(b, 4 + 4 * NMG_KIND_EDGEUSE), (uint32_t)c.edgeuse);
    uint64_t size = 108;
    // Adds up the 25 kinds of fixed record size. Kind 25, the arrays of doubles, has no fixed
    // size, but a cube has none, so the sum must be the whole body.
    for (int k = 0; k < 25; k++)
        size += (uint64_t)get32(b, 4 + 4 * k) * nmg_store_kinds[k].bytes;
    EXPECT_EQ(b.size(), size);
    struct model *back;
    ASSERT_EQ(get(&back, b, 5), 0);
    Bytes again;
    ASSERT_EQ(put(&again, back, 5), 0);
    EXPECT_EQ(again, b);
    nmg_km(back);
    nmg_km(m);
}

/* ---- lengths and placement ---- */

/* The records of one kind of a model, in index order. */
std::vector<uint32_t *> of_kind(const struct model *m, int kind)
{
    // Walks the table from index 0 up and skips empty slots, which deleted structures leave
    // behind. Tests pair element i of one model with element i of the model read from it, so they
    // depend on the store keeping the order of records. The pointers lead into the model and die
    // with it.
    struct nmg_struct_counts c;
    uint32_t **tab = nmg_m_struct_count(&c, m);
    std::vector<uint32_t *> out;
    for (int32_t i = 0; i < m->maxindex; i++)
        if (tab[i] && *tab[i] == nmg_store_kinds[kind].magic)
            out.push_back(tab[i]);
    nmg_free(tab, "test table");
    return out;
}

TEST(NmgStorePlace, UnitsFactorScalesOnlyLengths)
{
    const double f = 25.4;
    struct model *m = build(RICH);
    Bytes b;
    ASSERT_EQ(put(&b, m, 5, f), 0);
    struct model *back;
    ASSERT_EQ(get(&back, b, 5), 0);

    auto vg0 = of_kind(m, NMG_KIND_VERTEX_G), vg1 = of_kind(back, NMG_KIND_VERTEX_G);
    ASSERT_EQ(vg0.size(), vg1.size());
    for (size_t i = 0; i < vg0.size(); i++)
        for (int k = 0; k < 3; k++)
            EXPECT_DOUBLE_EQ(((struct vertex_g *)vg1[i])->coord[k],
                             f * ((struct vertex_g *)vg0[i])->coord[k]);
    auto fp0 = of_kind(m, NMG_KIND_FACE_G_PLANE), fp1 = of_kind(back, NMG_KIND_FACE_G_PLANE);
    ASSERT_EQ(fp0.size(), fp1.size());
    for (size_t i = 0; i < fp0.size(); i++) {
        const fastf_t *a = ((struct face_g_plane *)fp0[i])->N, *c = ((struct face_g_plane *)fp1[i])->N;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(c[k], a[k]);
        // A plane is N . p = N[3]. When every point grows by f, only the distance does: the plane
        // z = 2 becomes z = 50.8 with the same normal.
        EXPECT_DOUBLE_EQ(c[3], f * a[3]);
    }
    auto ls0 = of_kind(m, NMG_KIND_EDGE_G_LSEG), ls1 = of_kind(back, NMG_KIND_EDGE_G_LSEG);
    ASSERT_EQ(ls0.size(), ls1.size());
    for (size_t i = 0; i < ls0.size(); i++) {
        const struct edge_g_lseg *a = (struct edge_g_lseg *)ls0[i], *c = (struct edge_g_lseg *)ls1[i];
        for (int k = 0; k < 3; k++) {
            EXPECT_DOUBLE_EQ(c->e_pt[k], f * a->e_pt[k]);
            EXPECT_EQ(c->e_dir[k], a->e_dir[k]);
        }
    }
    const struct face_g_snurb *s0 = (struct face_g_snurb *)of_kind(m, NMG_KIND_FACE_G_SNURB)[0];
    const struct face_g_snurb *s1 = (struct face_g_snurb *)of_kind(back, NMG_KIND_FACE_G_SNURB)[0];
    // Four surface points of three plain coordinates each: all 12 values are lengths.
    for (int i = 0; i < 12; i++)
        EXPECT_DOUBLE_EQ(s1->ctl_points[i], f * s0->ctl_points[i]);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(s1->u.knots[i], s0->u.knots[i]);
    /* a rational curve: the weight (every fourth value) keeps its value */
    const struct edge_g_cnurb *c0 = (struct edge_g_cnurb *)of_kind(m, NMG_KIND_EDGE_G_CNURB)[0];
    const struct edge_g_cnurb *c1 = (struct edge_g_cnurb *)of_kind(back, NMG_KIND_EDGE_G_CNURB)[0];
    // The point meant is (x, y, z) / w. Scaling w too would cancel the factor and leave the curve
    // at its old size.
    for (int i = 0; i < 12; i++)
        EXPECT_DOUBLE_EQ(c1->ctl_points[i], (i % 4 == 3 ? 1 : f) * c0->ctl_points[i]) << i;
    auto pa0 = of_kind(m, NMG_KIND_VERTEXUSE_A_CNURB), pa1 = of_kind(back, NMG_KIND_VERTEXUSE_A_CNURB);
    ASSERT_EQ(pa0.size(), pa1.size());
    for (size_t i = 0; i < pa0.size(); i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(((struct vertexuse_a_cnurb *)pa1[i])->param[k],
                      ((struct vertexuse_a_cnurb *)pa0[i])->param[k]);
    nmg_km(back);
    nmg_km(m);
}

TEST(NmgStorePlace, MatrixMovesPointsLinesPlanesAndNormals)
{
    /* a quarter turn about z, then a move by (1, 2, 3) */
    mat_t mat = { 0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1 };
    // What the matrix does to a point, written out by hand: (1, 0, 0) turns to (0, 1, 0) and moves
    // to (1, 3, 3).
    auto moved = [](const fastf_t *p, double out[3]) {
        out[0] = -p[1] + 1;
        out[1] = p[0] + 2;
        out[2] = p[2] + 3;
    };
    // Directions and normals turn but do not move, so the translation column is left out: (1, 0,
    // 0) becomes (0, 1, 0).
    auto turned = [](const fastf_t *v, double out[3]) {
        out[0] = -v[1];
        out[1] = v[0];
        out[2] = v[2];
    };
    struct model *m = build(RICH);
    Bytes b;
    ASSERT_EQ(put(&b, m, 5), 0);
    struct model *back;
    ASSERT_EQ(get(&back, b, 5, mat), 0);
    expect_sound(back);
    double q[3];
    auto vg0 = of_kind(m, NMG_KIND_VERTEX_G), vg1 = of_kind(back, NMG_KIND_VERTEX_G);
    for (size_t i = 0; i < vg0.size(); i++) {
        moved(((struct vertex_g *)vg0[i])->coord, q);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(((struct vertex_g *)vg1[i])->coord[k], q[k], 1e-12);
    }
    auto ls0 = of_kind(m, NMG_KIND_EDGE_G_LSEG), ls1 = of_kind(back, NMG_KIND_EDGE_G_LSEG);
    for (size_t i = 0; i < ls0.size(); i++) {
        const struct edge_g_lseg *a = (struct edge_g_lseg *)ls0[i], *c = (struct edge_g_lseg *)ls1[i];
        moved(a->e_pt, q);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(c->e_pt[k], q[k], 1e-12);
        turned(a->e_dir, q);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(c->e_dir[k], q[k], 1e-12);
    }
    /* every vertex of a planar face lies on its moved plane */
    auto faces = of_kind(back, NMG_KIND_FACE);
    int checked = 0;
    for (uint32_t *fp : faces) {
        const struct face *f = (struct face *)fp;
        if (*f->g.magic_p != NMG_FACE_G_PLANE_MAGIC)
            continue;
        const fastf_t *N = f->g.plane_p->N;
        const struct loopuse *lu;
        // One use of the face is enough, since its mate runs over the same vertices. The children
        // are read as edgeuses, which holds because the planar faces of this model are bounded by
        // edges; a loop of a single vertex would be misread here.
        KU_LIST_FOR(lu, const struct loopuse, &f->fu_p->lu_hd)
        {
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
                EXPECT_NEAR(N[0] * p[0] + N[1] * p[1] + N[2] * p[2], N[3], 1e-9);
                checked++;
            }
        }
    }
    // Keeps the loops above from passing without doing anything. A box alone gives 6 * 4 = 24
    // corners, so more than that means other planar faces were checked too.
    EXPECT_GT(checked, 24);
    auto vn0 = of_kind(m, NMG_KIND_VERTEXUSE_A_PLANE), vn1 = of_kind(back, NMG_KIND_VERTEXUSE_A_PLANE);
    ASSERT_EQ(vn0.size(), 1u);
    turned(((struct vertexuse_a_plane *)vn0[0])->N, q);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(((struct vertexuse_a_plane *)vn1[0])->N[k], q[k], 1e-12);
    /* surface points moved; the rational curve's points by the full matrix */
    const struct face_g_snurb *s0 = (struct face_g_snurb *)of_kind(m, NMG_KIND_FACE_G_SNURB)[0];
    const struct face_g_snurb *s1 = (struct face_g_snurb *)of_kind(back, NMG_KIND_FACE_G_SNURB)[0];
    for (int i = 0; i < 4; i++) {
        moved(s0->ctl_points + 3 * i, q);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(s1->ctl_points[3 * i + k], q[k], 1e-12);
    }
    const struct edge_g_cnurb *c0 = (struct edge_g_cnurb *)of_kind(m, NMG_KIND_EDGE_G_CNURB)[0];
    const struct edge_g_cnurb *c1 = (struct edge_g_cnurb *)of_kind(back, NMG_KIND_EDGE_G_CNURB)[0];
    for (int i = 0; i < 3; i++) {
        const fastf_t *h = c0->ctl_points + 4 * i;
        double w = h[3];
        // The translation is multiplied by the weight because the stored values are already
        // multiplied by it. With h = (2, 4, 6, 2), the point (1, 2, 3), the result is (-2, 6, 12,
        // 2), which is (-1, 3, 6), just where moved() puts (1, 2, 3).
        EXPECT_NEAR(c1->ctl_points[4 * i + 0], -h[1] + w, 1e-12);
        EXPECT_NEAR(c1->ctl_points[4 * i + 1], h[0] + 2 * w, 1e-12);
        EXPECT_NEAR(c1->ctl_points[4 * i + 2], h[2] + 3 * w, 1e-12);
        EXPECT_EQ(c1->ctl_points[4 * i + 3], w);
    }
    nmg_km(back);
    nmg_km(m);
}

/* A surface of 2-coordinate control points: read unchanged under the
 * identity, refused under any other matrix. */
TEST(NmgStorePlace, TwoCoordinateSurfacePointsReadOnlyUnmoved)
{
    struct model *m = build(NURBS_FACE);
    struct face_g_snurb *g = (struct face_g_snurb *)of_kind(m, NMG_KIND_FACE_G_SNURB)[0];
    // Four points of two coordinates. The buffer comes from the nmg allocator because nmg_km will
    // release it along with the surface.
    fastf_t *two = (fastf_t *)nmg_calloc(8, sizeof(fastf_t), "test points");
    for (int i = 0; i < 8; i++)
        two[i] = 0.5 * i;
    nmg_free(g->ctl_points, "test points");
    g->ctl_points = two;
    // Must change together with the array: the writer takes the number of values from the type,
    // and 2 by 2 points now hold 8 values instead of 12.
    g->pt_type = (2 << 5) | (2 << 1);
    Bytes b;
    ASSERT_EQ(put(&b, m, 5), 0);
    struct model *back;
    ASSERT_EQ(get(&back, b, 5), 0);
    const struct face_g_snurb *g1 = (struct face_g_snurb *)of_kind(back, NMG_KIND_FACE_G_SNURB)[0];
    EXPECT_EQ(g1->pt_type, g->pt_type);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(g1->ctl_points[i], 0.5 * i);
    {
        /* kept as read, but no shot can evaluate it: preparation refuses */
        PrimSolid solid(ID_NMG, back);
        kt::LogCapture log;
        EXPECT_NE(solid.prep(), 0);
        EXPECT_NE(log.text.find("rt_nmg_prep"), std::string::npos) << log.text;
        EXPECT_EQ(solid.st.st_specific, nullptr);
    }
    mat_t move;
    memcpy(move, kn_mat_identity, sizeof(move));
    move[3] = 1;
    // The count is taken after the block above has ended, so what the solid releases does not
    // disturb it.
    long live = nmg_live_blocks();
    EXPECT_EQ(get(&back, b, 5, move), -1);
    EXPECT_EQ(nmg_live_blocks(), live);
    nmg_km(m);
}

/* Parameter-space curve points (of 2 coordinates here) ignore the matrix. */
TEST(NmgStorePlace, ParameterCurvePointsAreNotMoved)
{
    struct model *m = build(NURBS_FACE);
    struct edge_g_cnurb *c = (struct edge_g_cnurb *)of_kind(m, NMG_KIND_EDGE_G_CNURB)[0];
    // Three curve points of two coordinates, again from the nmg allocator so that nmg_km can
    // release them.
    fastf_t *uv = (fastf_t *)nmg_calloc(6, sizeof(fastf_t), "test points");
    for (int i = 0; i < 6; i++)
        uv[i] = 0.25 * i;
    nmg_free(c->ctl_points, "test points");
    c->ctl_points = uv;
    c->pt_type = (2 << 5) | (3 << 1);
    Bytes b;
    // A factor other than 1 on writing and, further down, a matrix that both moves and scales on
    // reading: the exact comparison at the end fails if either touches the points.
    ASSERT_EQ(put(&b, m, 5, 25.4), 0);
    mat_t move;
    memcpy(move, kn_mat_identity, sizeof(move));
    move[3] = 5;
    move[15] = 0.5;
    struct model *back;
    ASSERT_EQ(get(&back, b, 5, move), 0);
    const struct edge_g_cnurb *c1 = (struct edge_g_cnurb *)of_kind(back, NMG_KIND_EDGE_G_CNURB)[0];
    EXPECT_EQ(c1->pt_type, c->pt_type);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(c1->ctl_points[i], 0.25 * i);
    nmg_km(back);
    nmg_km(m);
}

/* ---- refusals ---- */

struct Damage {
    const char *name;
    Shape shape;
    // Edits a sound version 5 body in place. The lambdas in the table capture nothing, which is
    // what lets them convert to this plain function pointer.
    void (*hurt)(Bytes &b);
};

void put_word(Bytes &b, int kind, uint32_t pos, int word, uint32_t v)
{
    // Word 0 is the record's tag, and the words after it count from there, so word 3 of a shell is
    // its parent region.
    put32(b, rec_at(b, kind, pos) + 4 * (size_t)word, v);
}

// Each entry starts from a body that reads well and breaks one rule, so a refusal can be traced to
// that rule. The entries go from header and counts, through tags, subscripts and null pointers, to
// relations between records such as mates and radials, and end with the arrays. A count of
// 0xffffffff vertices of 16 bytes each also passes 32 bits, so it tests the size arithmetic as
// well as the limit.
const Damage kDamage[] = {
    { "version", CUBE, [](Bytes &b) { put32(b, 0, 2); } },
    { "short header", CUBE, [](Bytes &b) { b.resize(100); } },
    { "short records", CUBE, [](Bytes &b) { b.resize(b.size() - 1); } },
    { "unassigned kind", CUBE, [](Bytes &b) { put32(b, 4 + 4 * 22, 1); } },
    { "two models", CUBE,
      [](Bytes &b) {
          put32(b, 4, 2);
          b.insert(b.begin() + 124, b.begin() + 108, b.begin() + 124);
      } },
    { "huge count", CUBE, [](Bytes &b) { put32(b, 4 + 4 * NMG_KIND_VERTEX, 0xffffffffu); } },
    { "huge array count", CUBE, [](Bytes &b) { put32(b, 4 + 4 * 25, 0x7fffffffu); } },
    { "record tag", CUBE, [](Bytes &b) { put_word(b, NMG_KIND_SHELL, 0, 0, 0x4e726567); } },
    { "reference past the records", CUBE,
      [](Bytes &b) { put_word(b, NMG_KIND_SHELL, 0, 3, 100000); } },
    { "reference of the wrong kind", CUBE,
      [](Bytes &b) { put_word(b, NMG_KIND_SHELL, 0, 3, sub_of(b, NMG_KIND_VERTEX, 0)); } },
    { "head word in a pointer", CUBE,
      [](Bytes &b) { put_word(b, NMG_KIND_VERTEXUSE, 0, 4, 0xffffffffu); } },
    { "null needed pointer", CUBE, [](Bytes &b) { put_word(b, NMG_KIND_EDGEUSE, 0, 8, 0); } },
    { "null list link", CUBE, [](Bytes &b) { put_word(b, NMG_KIND_REGION, 0, 5, 0); } },
    { "null loop children", CUBE, [](Bytes &b) { put_word(b, NMG_KIND_LOOPUSE, 0, 8, 0); } },
    { "empty loop", CUBE,
      [](Bytes &b) {
          // Both links of the child list become head words: a well-formed but empty list, unlike
          // the null link of the entry before.
          put_word(b, NMG_KIND_LOOPUSE, 0, 8, 0xffffffffu);
          put_word(b, NMG_KIND_LOOPUSE, 0, 9, 0xffffffffu);
      } },
    { "loopuse under a vertex", CUBE,
      [](Bytes &b) { put_word(b, NMG_KIND_LOOPUSE, 0, 3, sub_of(b, NMG_KIND_VERTEX, 0)); } },
    { "edgeuse under a face", CUBE,
      [](Bytes &b) { put_word(b, NMG_KIND_EDGEUSE, 0, 5, sub_of(b, NMG_KIND_FACEUSE, 0)); } },
    { "shared coordinates", CUBE,
      [](Bytes &b) { put_word(b, NMG_KIND_VERTEX, 1, 3, sub_of(b, NMG_KIND_VERTEX_G, 0)); } },
    { "shared loop", CUBE,
      [](Bytes &b) { put_word(b, NMG_KIND_LOOPUSE, 2, 6, sub_of(b, NMG_KIND_LOOP, 0)); } },
    { "list that never closes", CUBE,
      [](Bytes &b) {
          // The region's links lead back to itself instead of to the head, so a walk that starts
          // at the model would go round for ever unless the reader notices.
          uint32_t s = sub_of(b, NMG_KIND_REGION, 0);
          put_word(b, NMG_KIND_REGION, 0, 1, s);
          put_word(b, NMG_KIND_REGION, 0, 2, s);
      } },
    { "faceuse mate", CUBE,
      [](Bytes &b) { put_word(b, NMG_KIND_FACEUSE, 0, 4, sub_of(b, NMG_KIND_FACEUSE, 0)); } },
    { "radial on another edge", CUBE,
      [](Bytes &b) { put_word(b, NMG_KIND_EDGEUSE, 0, 7, sub_of(b, NMG_KIND_EDGEUSE, 5)); } },
    { "array tag", NURBS_FACE, [](Bytes &b) { put32(b, rec_at(b, 21, 0), 0x4e666173); } },
    { "array length", NURBS_FACE,
      [](Bytes &b) { put_word(b, NMG_KIND_FACE_G_SNURB, 0, 5, 5); } },
    { "array subscript", NURBS_FACE,
      [](Bytes &b) { put_word(b, NMG_KIND_FACE_G_SNURB, 0, 7, sub_of(b, NMG_KIND_FACE, 0)); } },
    { "surface point type", NURBS_FACE,
      [](Bytes &b) { put_word(b, NMG_KIND_FACE_G_SNURB, 0, 11, (3 << 5) | 1); } },
};

class NmgStoreRefuse : public ::testing::TestWithParam<Damage> {};

TEST_P(NmgStoreRefuse, DamagedBodyIsMinusOneAndLeavesNothing)
{
    struct model *m = build(GetParam().shape);
    Bytes b;
    ASSERT_EQ(put(&b, m, 5), 0);
    // The source model goes before the live count is taken, so the count compares only what the
    // import itself allocates.
    nmg_km(m);
    GetParam().hurt(b);
    long live = nmg_live_blocks();
    kt::LogCapture log;
    struct model *back;
    EXPECT_EQ(get(&back, b, 5), -1);
    // A refusal must say why, not just return -1.
    EXPECT_FALSE(log.text.empty());
    EXPECT_EQ(nmg_live_blocks(), live);
    // Reached with a model only when a damaged body was wrongly accepted; freeing it keeps that
    // failure from adding a leak.
    if (back)
        nmg_km(back);
}

INSTANTIATE_TEST_SUITE_P(Bodies, NmgStoreRefuse, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<Damage> &i) {
                             std::string s;
                             // A test name may hold only letters, digits and underscores, so
                             // "short header" becomes short_header. Two names that differ only in
                             // punctuation would collide.
                             for (const char *p = i.param.name; *p; p++)
                                 s += isalnum((unsigned char)*p) ? *p : '_';
                             return s;
                         });

TEST(NmgStoreRefuse, VersionFourHeaderChecks)
{
    struct model *m = lone_vertex(true);
    Bytes b;
    ASSERT_EQ(put(&b, m, 4), 0);
    nmg_km(m);
    struct model *back;
    Bytes bad = b;
    bad[0] = 'X';
    EXPECT_EQ(get(&back, bad, 4), -1);
    bad = b;
    bad[1] = 2;
    EXPECT_EQ(get(&back, bad, 4), -1);
    bad = b;
    // The record is 384 bytes, a header and two granules; three granules would need 512.
    put32(bad, 20, 3); /* more granules than the record holds */
    EXPECT_EQ(get(&back, bad, 4), -1);
    // One byte less than the 128-byte header, so the counts cannot be read in full.
    bad.assign(b.begin(), b.begin() + 127);
    EXPECT_EQ(get(&back, bad, 4), -1);
}

/* A loop edge without a line between two vertices at one point: the box
 * rebuild could not give it one, so the body is refused before. */
TEST(NmgStoreRefuse, EdgeOfNoLengthWithoutLine)
{
    struct model *m = nmg_mm();
    struct shell *s = rich::first_shell(nmg_mrsv(m));
    nmg_kvu(s->vu_p);
    struct vertex *v[3] = {};
    // The three null entries of v make the call create three new vertices and hand them back
    // there, ready to be placed.
    struct faceuse *fu = nmg_cface(s, v, 3);
    rich::at(v[0], 0, 0, 0);
    rich::at(v[1], 1, 0, 0);
    rich::at(v[2], 0, 1, 0);
    // The face needs geometry or the writer refuses the model. It is computed while the triangle
    // still has an area, and stays valid when v[1] later moves within the same plane.
    nmg_calc_face_g(fu, nullptr);
    Bytes b;
    ASSERT_EQ(put(&b, m, 5), 0);
    struct model *back;
    // First the sound triangle, also without lines on its edges, to show that a missing line alone
    // is accepted.
    ASSERT_EQ(get(&back, b, 5), 0);
    nmg_km(back);
    rich::at(v[1], 0, 0, 0);
    ASSERT_EQ(put(&b, m, 5), 0);
    long live = nmg_live_blocks();
    kt::LogCapture log;
    EXPECT_EQ(get(&back, b, 5), -1);
    // Ties the refusal to this check and not to some other rule the body might break.
    EXPECT_NE(log.text.find("one point"), std::string::npos) << log.text;
    EXPECT_EQ(nmg_live_blocks(), live);
    nmg_km(m);
}

/* Two triangles on one edge, the first's use of it a curve, the second's
 * bare: the rebuild's new line would take the curve's uses and lose it. */
TEST(NmgStoreRefuse, EdgeOfCurveAndBareUses)
{
    struct model *m = nmg_mm();
    struct shell *s = rich::first_shell(nmg_mrsv(m));
    nmg_kvu(s->vu_p);
    struct vertex *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    // Arrays of pointers to pointers, so the first call fills in a, b and c, and the second finds
    // a and b set and creates only d. The second triangle names b before a, so both share that
    // edge but run along it in opposite directions.
    struct vertex **t1[3] = { &a, &b, &c }, **t2[3] = { &b, &a, &d };
    struct faceuse *f1 = nmg_cmface(s, t1, 3);
    struct faceuse *f2 = nmg_cmface(s, t2, 3);
    rich::at(a, 0, 0, 0);
    rich::at(b, 1, 0, 0);
    rich::at(c, 0, 1, 0);
    rich::at(d, 0, -1, 0);
    nmg_calc_face_g(f2, nullptr);
    // The face whose edge will carry the curve gets a surface, while the other keeps a plane, so
    // one edge has a use on each kind of face.
    nmg_face_g_snurb(f1, 2, 2, 4, 4, nullptr, nullptr, 2, 2, (3 << 5) | (2 << 1), nullptr);
    struct face_g_snurb *g = f1->f_p->g.snurb_p;
    for (int i = 0; i < 4; i++)
        g->u.knots[i] = g->v.knots[i] = i < 2 ? 0.0 : 1.0;
    struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse,
                                        &NMG_LIST_FIRST(struct loopuse, &f1->lu_hd)->down_hd);
    // Looks for the use that leaves a, since the loop need not start there. It ends because a is
    // one of the loop's three vertices.
    while (eu->vu_p->v_p != a)
        eu = (struct edgeuse *)eu->l.forw;
    ASSERT_EQ(eu->eumate_p->vu_p->v_p, b);
    ASSERT_NE(eu->radial_p, eu->eumate_p); /* the edge is shared */
    double p0[3] = { 0, 0, 0 }, p1[3] = { 1, 0, 0 };
    // Both ends get their parameters before the curve is attached. Only this use and its mate then
    // have geometry; the uses that belong to f2 stay bare.
    nmg_vertexuse_a_cnurb(eu->vu_p, p0);
    nmg_vertexuse_a_cnurb(eu->eumate_p->vu_p, p1);
    nmg_edge_g_cnurb_plinear(eu);
    Bytes body;
    ASSERT_EQ(put(&body, m, 5), 0);
    long live = nmg_live_blocks();
    kt::LogCapture log;
    struct model *back;
    EXPECT_EQ(get(&back, body, 5), -1);
    EXPECT_NE(log.text.find("curve and bare"), std::string::npos) << log.text;
    EXPECT_EQ(nmg_live_blocks(), live);
    nmg_km(m);
}

/* Every prefix and every byte set to 0 or 0xff of a rich body: 0 or -1,
 * never fatal, nothing left allocated, every model accepted sound. */
TEST(NmgStoreRefuse, EveryTruncationAndByteChange)
{
    struct model *m = build(RICH);
    Bytes b;
    ASSERT_EQ(put(&b, m, 5), 0);
    nmg_km(m);
    kt::LogCapture quiet;
    long live = nmg_live_blocks();
    struct model *back;
    // Lengths tried are 0, 7, 14 and so on, below the full size, so every one of these bodies
    // lacks at least one byte and must be refused.
    for (size_t n = 0; n < b.size(); n += 7) {
        Bytes cut(b.begin(), b.begin() + n);
        ASSERT_EQ(get(&back, cut, 5), -1) << n;
    }
    int accepted = 0;
    // Starts behind the version word, which has a refusal test of its own.
    for (size_t i = 4; i < b.size(); i++) {
        for (uint8_t v : { (uint8_t)0, (uint8_t)0xff }) {
            Bytes x = b;
            // Setting the byte to the value it already has would give the unchanged body, which
            // would be accepted and make the count below meaningless.
            if (x[i] == v)
                continue;
            x[i] = v;
            int rc = get(&back, x, 5);
            ASSERT_TRUE(rc == 0 || rc == -1);
            if (rc == 0) {
                accepted++;
                expect_sound(back);
                nmg_km(back);
            }
        }
        // Checked after every byte, so a leak is reported at the offset that caused it and not at
        // the end of the run.
        ASSERT_EQ(nmg_live_blocks(), live) << i;
    }
    EXPECT_GT(accepted, 0); /* changed doubles still read */
}

/* Inputs that once failed the fuzz target, run as it runs them: first byte
 * bit 0 version 4, bit 1 a 128-byte matrix follows; then the body.  Each
 * is read without a fatal error, and a model accepted is sound. */
TEST(NmgStoreRefuse, FuzzFindingsStayFixed)
{
    std::string dir = std::string(KORVID_TEST_DATA) + "/nmg_fuzz_cases";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    int cases = 0;
    kt::LogCapture quiet;
    while (struct dirent *e = readdir(d)) {
        // Skips the entries . and .. along with hidden files.
        if (e->d_name[0] == '.')
            continue;
        FILE *fp = fopen((dir + "/" + e->d_name).c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        Bytes in;
        int c;
        while ((c = fgetc(fp)) != EOF)
            in.push_back((uint8_t)c);
        fclose(fp);
        // The first byte holds the flags and is read next, so an empty file cannot be a case.
        ASSERT_FALSE(in.empty());
        int version = (in[0] & 1) ? 4 : 5;
        size_t at = 1;
        mat_t mat;
        const fastf_t *matp = nullptr;
        // The matrix is used only if all 128 bytes follow the flag byte; in a shorter input the
        // bit is ignored and the body starts at offset 1. With exactly 129 bytes the body is
        // empty. The doubles are copied in the host's byte order, unlike those of the body.
        if ((in[0] & 2) && in.size() - 1 >= sizeof(mat)) {
            memcpy(mat, in.data() + 1, sizeof(mat));
            matp = mat;
            at += sizeof(mat);
        }
        long live = nmg_live_blocks();
        struct model *back;
        int rc = get(&back, Bytes(in.begin() + (long)at, in.end()), version, matp);
        EXPECT_TRUE(rc == 0 || rc == -1) << e->d_name;
        if (back) {
            expect_sound(back);
            nmg_km(back);
        }
        EXPECT_EQ(nmg_live_blocks(), live) << e->d_name;
        cases++;
    }
    closedir(d);
    // An empty directory would otherwise pass without running anything.
    EXPECT_GT(cases, 0);
}

/* ---- writers ---- */

TEST(NmgStoreWrite, BrokenModelsAreRefusedWithNothingWritten)
{
    struct model *m = build(CUBE);
    struct shell *s = rich::first_shell(NMG_LIST_FIRST(struct nmgregion, &m->r_hd));
    struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
    Bytes b;
    for (int version : { 5, 4 }) {
        kt::LogCapture log;
        // Saved so that the same model can be broken, refused and mended three times over for each
        // version; every change is undone before the next one.
        struct faceuse *keep = fu->fumate_p->fumate_p;
        fu->fumate_p->fumate_p = fu->fumate_p; /* mates no longer pair */
        EXPECT_EQ(put(&b, m, version), -1);
        fu->fumate_p->fumate_p = keep;
        EXPECT_NE(log.text.find("verification"), std::string::npos) << log.text;

        struct vertex *v = (struct vertex *)of_kind(m, NMG_KIND_VERTEX)[1];
        int32_t idx = v->index;
        // of_kind walks the model by index, so both vertices are looked up before the duplicate
        // index is stored.
        v->index = ((struct vertex *)of_kind(m, NMG_KIND_VERTEX)[0])->index;
        EXPECT_EQ(put(&b, m, version), -1); /* two records of one index */
        v->index = idx;

        struct face *f = fu->f_p;
        uint32_t *g = f->g.magic_p;
        f->g.magic_p = nullptr;
        EXPECT_EQ(put(&b, m, version), -1); /* unreadable: no geometry */
        f->g.magic_p = g;
        // The mended model exports again, which shows that the three refusals came from the damage
        // and that a refused export leaves the model unchanged.
        EXPECT_EQ(put(&b, m, version), 0);
    }
    struct rt_db_internal in = hold(m);
    // Only the form's type is changed; the model behind it is sound, so the refusal must come from
    // the type check.
    in.idb_type = ID_ELL; /* any other row's id */
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_nmg_export5(&ext, &in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(rt_nmg_export4(&ext, &in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(ext.ext_buf, nullptr);
    nmg_km(m);
}

TEST(NmgStoreWrite, RowSlotsRoundTripThroughTheTable)
{
    const struct rt_functab *ftp = &OBJ[ID_NMG];
    // The table must hold exactly these functions, since the rest of this test calls through it
    // and so exercises them.
    ASSERT_EQ(ftp->ft_export5, rt_nmg_export5);
    ASSERT_EQ(ftp->ft_import5, rt_nmg_import5);
    ASSERT_EQ(ftp->ft_export4, rt_nmg_export4);
    ASSERT_EQ(ftp->ft_import4, rt_nmg_import4);
    // Here the form does own the model: ft_ifree releases it, so no nmg_km follows.
    struct rt_db_internal in = hold(build(HOLED));
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(ftp->ft_export5(&ext, &in, 1.0, nullptr, nullptr), 0);
    // The source is freed before the import, so the model read back can depend on nothing but the
    // exported bytes.
    ftp->ft_ifree(&in);
    EXPECT_EQ(in.idb_ptr, nullptr);
    struct rt_db_internal back;
    rt_db_internal_init(&back);
    ASSERT_EQ(ftp->ft_import5(&back, &ext, kn_mat_identity, nullptr, nullptr), 0);
    expect_sound((struct model *)back.idb_ptr);
    ftp->ft_ifree(&back);
    ku_free_external(&ext);
}

} // namespace
