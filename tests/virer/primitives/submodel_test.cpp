/*
 * submodel_test.cpp: the submodel row: its stored forms against byte
 * layouts written out by hand, shots through placements against closed
 * forms and against the same tree traced directly with the placement as
 * a member matrix, sharing of the nested instance, its failures, the
 * wireframe and shots and preparation from several threads.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "plot_test_util.h"
#include "prim_db_test_util.h"
#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/submodel.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "virer/wdb.h"

namespace {

/* A record as import would make it, owned by the caller's internal form. */
struct SubmodelForm {
    // Owns the record on idb_ptr, which the destructor frees with it. Whoever hands the record on
    // must null idb_ptr first.
    struct rt_db_internal in;
    SubmodelForm(const char *file, const char *treetop, int meth)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_SUBMODEL;
        in.idb_meth = &OBJ[ID_SUBMODEL];
        struct rt_submodel_internal *s =
            (struct rt_submodel_internal *)ku_calloc(1, sizeof(*s), "test submodel");
        s->magic = RT_SUBMODEL_INTERNAL_MAGIC;
        ku_vls_init(&s->file);
        ku_vls_init(&s->treetop);
        ku_vls_strcpy(&s->file, file);
        ku_vls_strcpy(&s->treetop, treetop);
        s->meth = meth;
        // The identity leaves the tree where it is until a test edits the placement. dbip stays
        // null from ku_calloc, so tests that call the preparation or the plot directly set it
        // themselves.
        KN_MAT_IDN(s->placement);
        in.idb_ptr = s;
    }
    ~SubmodelForm()
    {
        rt_db_free_internal(&in);
    }
    struct rt_submodel_internal *rec()
    {
        return (struct rt_submodel_internal *)in.idb_ptr;
    }
};

std::string bytes_of(const struct ku_external &ext)
{
    // The length is passed explicitly so that zero bytes inside or at the end are kept for the
    // comparison.
    return std::string((const char *)ext.ext_buf, ext.ext_nbytes);
}

struct ku_external external_of(const std::string &bytes)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_nbytes = bytes.size();
    // The extra byte gives an empty body a buffer too; it is not counted in ext_nbytes. The caller
    // frees the result with ku_free_external.
    ext.ext_buf = (uint8_t *)ku_malloc(bytes.size() + 1, "test external");
    memcpy(ext.ext_buf, bytes.data(), bytes.size());
    return ext;
}

/* A leaf matrix in the tree text, exact. */
std::string mat_text(const mat_t m)
{
    std::string s = "{";
    char buf[40];
    for (int i = 0; i < 16; i++) {
        // 17 significant digits bring a double back unchanged when the text is read. The longest
        // value takes 24 characters, so with the blank and the zero it fits the 40 bytes.
        snprintf(buf, sizeof(buf), i ? " %.17g" : "%.17g", m[i]);
        s += buf;
    }
    return s + "}";
}

/* One partition: distances and outward normals at both ends. */
struct Span {
    double in, out;
    double nin[3], nout[3];
};

// Adds scene writers and a tracer to the primitive database fixture. Objects are written through
// wdbp, placed wraps one in a region under a matrix, load or a hand-made instance prepares that
// region, and spans shoots at it and returns the partitions as plain numbers. nested_of and
// instances_named then look into an instance or a database, to show whether a nested instance is
// shared, refused or released.
class SubmodelTest : public PrimDbTest {
  protected:
    struct db_i *dbi()
    {
        return dbip;
    }
    void sphere(const char *name, double x, double y, double z, double r)
    {
        struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "ell");
        e->magic = RT_ELL_INTERNAL_MAGIC;
        KN_VSET(e->v, x, y, z);
        KN_VSET(e->a, r, 0, 0);
        KN_VSET(e->b, 0, r, 0);
        KN_VSET(e->c, 0, 0, r);
        // The writer takes over e, so it is not freed here. A failing ASSERT leaves this helper
        // but not the test that called it.
        ASSERT_EQ(wdb_export(wdbp, name, e, ID_ELL, 1.0), 0);
    }
    void submodel(const char *name, const char *file, const char *treetop, int meth = 0)
    {
        // The form would free its record at the end of this function. The pointer is therefore
        // taken out and idb_ptr nulled before the export, or the record would be freed twice.
        SubmodelForm f(file, treetop, meth);
        struct rt_submodel_internal *s = f.rec();
        f.in.idb_ptr = nullptr; /* the writer takes the record */
        ASSERT_EQ(wdb_export(wdbp, name, s, ID_SUBMODEL, 1.0), 0);
    }
    /* A region holding the one object under the matrix. */
    void placed(const char *region, const char *object, const mat_t m)
    {
        wt_comb_opts o;
        o.region = 1;
        // For "sm" moved by 100 this reads "l sm {1 0 0 100 0 1 0 0 ...}". The matrix is stored by
        // rows, so elements 3, 7 and 11 hold the translation.
        std::string text = std::string("l ") + object + " " + mat_text(m);
        ASSERT_EQ(wt_comb(wdbp, region, text.c_str(), o), 0);
    }
    /* The unit sphere scene: "r" holds a sphere of radius 10 at the
     * origin, "sm" is a submodel of it. */
    void sphere_scene()
    {
        sphere("sph", 0, 0, 0, 10);
        wt_comb_opts o;
        o.region = 1;
        ASSERT_EQ(wt_comb(wdbp, "r", "l sph", o), 0);
        submodel("sm", "", "r");
    }
    /* The box [0,20]x[-10,10]^2 minus a cylinder of radius 2 along z
     * through (10, 0): the region "rb"; "smb" is a submodel of it. */
    void holed_box_scene()
    {
        box("bx", 0, -10, -10, 20, 10, 10);
        // The cylinder runs from z = -20 to 20, past the box's -10 to 10, so the hole goes right
        // through and no end face coincides with a box face.
        const double base[3] = { 10, 0, -20 }, h[3] = { 0, 0, 40 };
        cyl("hole", base, h, 2);
        wt_comb_opts o;
        o.region = 1;
        ASSERT_EQ(wt_comb(wdbp, "rb", "- {l bx} {l hole}", o), 0);
        submodel("smb", "", "rb");
    }
    // Shoots one ray and returns its partitions in the order of the list, or an empty vector for a
    // miss. Without ri and resp it uses the fixture's rtip and res; an instance passed in needs a
    // resource initialised for it.
    std::vector<Span> spans(const double p[3], const double d[3], struct rt_i *ri = nullptr,
                            struct resource *resp = nullptr)
    {
        std::vector<Span> got;
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_rt_i = ri ? ri : rtip;
        ap.a_resource = resp ? resp : &res;
        ap.a_hit = collect;
        ap.a_miss = [](struct application *) { return 0; };
        // The callbacks are plain function pointers and cannot capture got, so collect finds it
        // through a_user_ptr.
        ap.a_user_ptr = &got;
        KN_VMOVE(ap.a_ray.r_pt, p);
        KN_VMOVE(ap.a_ray.r_dir, d);
        rt_shootray(&ap);
        return got;
    }
    static int collect(struct application *ap, struct partition *hp, struct seg *)
    {
        std::vector<Span> *got = (std::vector<Span> *)ap->a_user_ptr;
        // The partitions form a ring whose head hp holds no data, so the walk ends when it gets
        // back to hp.
        for (struct partition *pp = hp->pt_forw; pp != hp; pp = pp->pt_forw) {
            Span s;
            // The hits are copied because ft_norm writes into the hit it is given; the partition's
            // own hits stay as the shot left them.
            struct hit hi = *pp->pt_inhit, ho = *pp->pt_outhit;
            // The two ends can belong to different solids, as when a box is entered and left at a
            // hole, so each normal comes from its own solid's row.
            struct soltab *si = pp->pt_inseg->seg_stp, *so = pp->pt_outseg->seg_stp;
            si->st_functab->ft_norm(&hi, si, &ap->a_ray);
            so->st_functab->ft_norm(&ho, so, &ap->a_ray);
            s.in = hi.hit_dist;
            s.out = ho.hit_dist;
            for (int k = 0; k < 3; k++) {
                // A flipped end lies on a subtracted solid, whose normal points into the remaining
                // material. Leaving the box at the hole meets the cylinder's near side with normal
                // -x, and the flip turns it to +x.
                s.nin[k] = pp->pt_inflip ? -hi.hit_normal[k] : hi.hit_normal[k];
                s.nout[k] = pp->pt_outflip ? -ho.hit_normal[k] : ho.hit_normal[k];
            }
            got->push_back(s);
        }
        return 1;
    }
    /* The nested instance of the prepared submodel solid of rtip. */
    static struct rt_i *nested_of(struct rt_i *ri)
    {
        // Solids hang in RT_NHASH rings, each ending at its own head. The first submodel with
        // specific data is returned; null tells the tests that none was prepared.
        for (int i = 0; i < RT_NHASH; i++)
            for (struct ku_list *lp = ri->rti_solidheads[i].forw; lp != &ri->rti_solidheads[i];
                 lp = lp->forw) {
                struct soltab *st = (struct soltab *)lp;
                if (st->st_id == ID_SUBMODEL && st->st_specific)
                    return ((struct submodel_specific *)st->st_specific)->rtip;
            }
        return nullptr;
    }
    static int instances_named(struct db_i *d, const char *treetop)
    {
        // Counts the database's open instances with this tree top, so that a nested instance made
        // twice or left behind shows up. Instances without a tree name are passed over.
        int n = 0;
        for (int64_t i = 0; i < d->dbi_clients.end; i++) {
            struct rt_i *ri = (struct rt_i *)d->dbi_clients.buffer[i];
            n += ri->rti_tree_name && strcmp(ri->rti_tree_name, treetop) == 0;
        }
        return n;
    }
};

const double kO[3] = { 0, 0, 0 }, kX[3] = { 1, 0, 0 };

void expect_vec(const double *got, double x, double y, double z, double tol = 1e-9)
{
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

TEST(SubmodelStorage, Version5BodyIsTheParameterTextAndReadsBackWithOrWithoutItsZero)
{
    SubmodelForm f("", "t", 0);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    struct db_i *d = db_open_inmem();
    ASSERT_EQ(rt_submodel_export5(&ext, &f.in, 1.0, d, nullptr), 0);
    // The length counts 26 characters of text and the closing zero. Without it the constructor
    // would stop at the zero and the comparison would miss that byte.
    const std::string want("file=\"\" treetop=\"t\" meth=0\0", 27);
    EXPECT_EQ(bytes_of(ext), want);
    // The third body also has a quoted name with a blank in it and an empty meth, which must read
    // as 0.
    for (const std::string &body :
         { want, want.substr(0, want.size() - 1), std::string("file=\"a.g\" treetop=\"x y\" meth=") }) {
        SCOPED_TRACE(body);
        struct ku_external e = external_of(body);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        mat_t m;
        KN_MAT_IDN(m);
        // The matrix given to the import must come back as the record's placement, and the 7 makes
        // it differ from a plain identity.
        m[3] = 7;
        ASSERT_EQ(rt_submodel_import5(&in, &e, m, d, nullptr), 0);
        const struct rt_submodel_internal *s = (const struct rt_submodel_internal *)in.idb_ptr;
        EXPECT_EQ(in.idb_type, ID_SUBMODEL);
        EXPECT_EQ(s->meth, 0);
        EXPECT_EQ(s->dbip, d);
        EXPECT_EQ(s->placement[3], 7);
        // Character 6 follows the opening quote of file=. It is the closing quote when the name is
        // empty and the letter a for a.g, which tells the bodies apart.
        if (body[6] == '"') {
            EXPECT_STREQ(ku_vls_addr(&s->file), "");
            EXPECT_STREQ(ku_vls_addr(&s->treetop), "t");
        } else {
            EXPECT_STREQ(ku_vls_addr(&s->file), "a.g");
            EXPECT_STREQ(ku_vls_addr(&s->treetop), "x y");
        }
        rt_db_free_internal(&in);
        ku_free_external(&e);
    }
    ku_free_external(&ext);
    wdb_close(d->dbi_wdb);
}

TEST(SubmodelStorage, TextsWithoutATreeTopOrUnparsableAreRefusedWithTheRecordFreed)
{
    struct db_i *d = db_open_inmem();
    const struct {
        const char *body;
        const char *message;
    } bad[] = {
        { "file=\"a\" meth=2", "rt_submodel_import4() treetop= must be specified\n" },
        { "treetop=\"\"", "rt_submodel_import4() treetop= must be specified\n" },
        { "treetop=\"t", nullptr }, /* unclosed quote */
        { "", "rt_submodel_import4() treetop= must be specified\n" },
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.body);
        kt::LogCapture log;
        // The zero is added as a character, so the empty body becomes one zero byte, not a buffer
        // of no bytes.
        struct ku_external e = external_of(std::string(b.body) + '\0');
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        EXPECT_EQ(rt_submodel_import5(&in, &e, nullptr, d, nullptr), RT_SUBMODEL_NO_TOP);
        // A refused import leaves no record and no type on the internal form, so there is nothing
        // for the caller to free.
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_EQ(in.idb_type, 0);
        if (b.message)
            EXPECT_NE(log.text.find(b.message), std::string::npos) << log.text;
        ku_free_external(&e);
    }
    struct ku_external e = external_of("treetop=\"t\"");
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    // A null database is a fatal error, unlike a bad text, which comes back as a return code.
    EXPECT_TRUE(kt::raises_fatal_quiet([&] { rt_submodel_import5(&in, &e, nullptr, nullptr, nullptr); }));
    ku_free_external(&e);
    wdb_close(d->dbi_wdb);
}

TEST(SubmodelStorage, Version4RecordLayoutAndItsRefusals)
{
    struct db_i *d = db_open_inmem();
    SubmodelForm f("g.g", "top", 3);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_submodel_export4(&ext, &f.in, 1.0, d, nullptr), 0);
    // A version 4 record is 1024 bytes filled up with zeros: the letter s first, the keyword at 18
    // and the text from 34. That leaves 990 bytes for the text with its zero.
    std::string want(1024, '\0');
    want[0] = 's';
    memcpy(&want[18], "submodel", 8);
    const char *text = "file=\"g.g\" treetop=\"top\" meth=3";
    memcpy(&want[34], text, strlen(text));
    EXPECT_EQ(bytes_of(ext), want);

    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_submodel_import4(&in, &ext, nullptr, d, nullptr), 0);
    const struct rt_submodel_internal *s = (const struct rt_submodel_internal *)in.idb_ptr;
    EXPECT_STREQ(ku_vls_addr(&s->file), "g.g");
    EXPECT_STREQ(ku_vls_addr(&s->treetop), "top");
    EXPECT_EQ(s->meth, 3);
    rt_db_free_internal(&in);

    kt::LogCapture log;
    ext.ext_buf[0] = 'S';
    EXPECT_EQ(rt_submodel_import4(&in, &ext, nullptr, d, nullptr), RT_SUBMODEL_BAD);
    EXPECT_NE(log.text.find("rt_submodel_import4: defective strsol record\n"), std::string::npos);
    ext.ext_buf[0] = 's';
    // Clears the whole text field, 1024 - 34 bytes. Otherwise the tail of the longer old text,
    // with its treetop, would follow the new "meth=1", which is copied without a zero of its own.
    memset(ext.ext_buf + 34, 0, 990);
    memcpy(ext.ext_buf + 34, "meth=1", 6);
    EXPECT_EQ(rt_submodel_import4(&in, &ext, nullptr, d, nullptr), RT_SUBMODEL_NO_TOP);
    ku_free_external(&ext);

    /* 989 characters fit with their zero; one more would be cut */
    const size_t frame = strlen("file=\"\" treetop=\"\" meth=0");
    for (size_t len : { (size_t)989, (size_t)990 }) {
        // The fixed part of the text is 25 characters, so 964 letters make 989 and 965 make 990.
        // The output exists, and is freed, only when the export succeeds.
        SubmodelForm g("", std::string(len - frame, 't').c_str(), 0);
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        int ret = rt_submodel_export4(&e, &g.in, 1.0, d, nullptr);
        EXPECT_EQ(ret, len == 989 ? 0 : RT_SUBMODEL_BAD) << len;
        if (ret == 0)
            ku_free_external(&e);
    }
    wdb_close(d->dbi_wdb);
}

TEST_F(SubmodelTest, PlacementsOfASphereGiveTheirClosedForms)
{
    sphere_scene();
    // Element 15 divides the whole result: 200 / 2 puts the centre at 100 and 10 / 2 makes the
    // radius 5, hence 95 to 105. Scaling by 2 gives radius 20, hence 80 to 120. A stretch in y
    // leaves the ends on the x axis at 90 and 110.
    struct Case {
        const char *what;
        mat_t m;
        double in, out;
    } cases[] = {
        { "translated", { 1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }, 90, 110 },
        { "element 15 is 2", { 1, 0, 0, 200, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2 }, 95, 105 },
        { "scaled by 2", { 2, 0, 0, 100, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1 }, 80, 120 },
        { "stretched in y", { 1, 0, 0, 100, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }, 90, 110 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        placed("outer", "sm", c.m);
        load("outer");
        auto got = spans(kO, kX);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0].in, c.in, 1e-9);
        EXPECT_NEAR(got[0].out, c.out, 1e-9);
        expect_vec(got[0].nin, -1, 0, 0);
        expect_vec(got[0].nout, 1, 0, 0);
        /* off the axis of the stretched one: the normal follows the shape */
        const double p[3] = { 0, 2, 0 };
        auto off = spans(p, kX);
        ASSERT_EQ(off.size(), 1u);
        rt_free_rti(rtip);
        // The next load makes a new instance, so the freed one must not stay in the fixture. The
        // resource is released after its instance and zeroed for the next round.
        rtip = nullptr;
        rt_clean_resource_complete(NULL, &res);
        memset(&res, 0, sizeof(res));
    }
}

TEST_F(SubmodelTest, NonUniformScalingGivesTheNormalOfTheScaledShape)
{
    sphere_scene();
    /* an ellipsoid with semi-axes 10, 30, 10 about (100, 0, 0) */
    const mat_t m = { 1, 0, 0, 100, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    placed("outer", "sm", m);
    load("outer");
    const double p[3] = { 0, 15, 0 };
    auto got = spans(p, kX);
    ASSERT_EQ(got.size(), 1u);
    /* (x-100)^2/100 + y^2/900 = 1 at y = 15: x = 100 -/+ 10 sqrt(0.75) */
    double dx = 10 * sqrt(0.75);
    EXPECT_NEAR(got[0].in, 100 - dx, 1e-9);
    EXPECT_NEAR(got[0].out, 100 + dx, 1e-9);
    // The normal is the gradient of the ellipsoid's equation with the common factor 2 left out,
    // about (-0.982, 0.189, 0) at the entry. Moving the sphere's normal (-0.866, 0.5, 0) like a
    // direction would stretch y and give a different answer.
    double g[3] = { -dx / 100, 15.0 / 900, 0 }, len = KN_MAGNITUDE(g);
    expect_vec(got[0].nin, g[0] / len, g[1] / len, 0);
}

TEST_F(SubmodelTest, PartitionsCutBySubtractionKeepTheirOwnEndsAndFlips)
{
    holed_box_scene();
    const mat_t m = { 1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    placed("outer", "smb", m);
    load("outer");
    auto got = spans(kO, kX);
    ASSERT_EQ(got.size(), 2u);
    // The box spans 0 to 20 and the hole 8 to 12, all moved by 100. The ends at 108 and 112 lie on
    // the subtracted cylinder, so their normals are right only if the nested flips are carried out
    // to the caller.
    const double want[2][2] = { { 100, 108 }, { 112, 120 } };
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(got[k].in, want[k][0], 1e-9);
        EXPECT_NEAR(got[k].out, want[k][1], 1e-9);
        expect_vec(got[k].nin, -1, 0, 0);
        expect_vec(got[k].nout, 1, 0, 0);
    }
}

/* Rotated, moved and scaled placements against the nested tree loaded
 * directly under the same member matrix. */
TEST_F(SubmodelTest, RandomRaysMatchTheTreeTracedDirectly)
{
    holed_box_scene();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (double scale : { 1.0, 2.5 }) {
        SCOPED_TRACE(scale);
        mat_t rot, m;
        double axis[3] = { 0.3, -0.5, 0.8 };
        const double at[3] = { 0, 0, 0 };
        kn_vec_unitize(axis);
        kn_mat_axis_rot(rot, at, axis, 0.7);
        KN_MAT_COPY(m, rot);
        // Scales the 3x3 part alone: the fourth column is skipped and the bottom row is not
        // reached, so the translation set below is not scaled.
        for (int i = 0; i < 12; i++)
            if (i % 4 != 3)
                m[i] *= scale;
        m[3] = 40;
        m[7] = -25;
        m[11] = 10;
        // Gives 10 and 25, so each scale writes its own pair of regions.
        std::string tag = std::to_string((int)(scale * 10));
        std::string direct = "direct" + tag, outer = "outer" + tag;
        std::string text = "l rb " + mat_text(m);
        wt_comb_opts reg;
        reg.region = 1;
        ASSERT_EQ(wt_comb(wdbp, direct.c_str(), text.c_str(), reg), 0);
        placed(outer.c_str(), "smb", m);

        struct rt_i *ri[2];
        struct resource rs[2];
        const char *names[2] = { direct.c_str(), outer.c_str() };
        // Instance 0 traces the region under the matrix directly and instance 1 goes through the
        // submodel under the same matrix. Each has its own resource, which must stay with its
        // instance in the shots below.
        for (int k = 0; k < 2; k++) {
            ri[k] = rt_new_rti(dbip);
            ASSERT_EQ(rt_gettrees(ri[k], 1, &names[k], 1), 0);
            rt_prep(ri[k]);
            memset(&rs[k], 0, sizeof(rs[k]));
            rt_init_resource(&rs[k], 0, ri[k]);
        }
        int compared = 0, hit = 0;
        for (int i = 0; i < 300; i++) {
            // The target is picked inside the box in the box's own coordinates and then carried
            // through m. At scale 2.5 the box's diagonal is about 87, so a start 200 back along
            // the ray lies outside it.
            const double c[3] = { 10 + 10 * u(rng), 10 * u(rng), 10 * u(rng) };
            double p[3], d[3], tgt[3];
            KN_MAT4X3PNT(tgt, m, c);
            for (int k = 0; k < 3; k++)
                d[k] = u(rng);
            kn_vec_unitize(d);
            for (int k = 0; k < 3; k++)
                p[k] = tgt[k] - 200 * d[k];
            auto want = spans(p, d, ri[0], &rs[0]);
            auto got = spans(p, d, ri[1], &rs[1]);
            compared++;
            hit += !want.empty();
            ASSERT_EQ(got.size(), want.size()) << "ray " << i;
            for (size_t k = 0; k < got.size(); k++) {
                EXPECT_NEAR(got[k].in, want[k].in, 1e-7) << i;
                EXPECT_NEAR(got[k].out, want[k].out, 1e-7) << i;
                for (int j = 0; j < 3; j++) {
                    EXPECT_NEAR(got[k].nin[j], want[k].nin[j], 1e-7) << i;
                    EXPECT_NEAR(got[k].nout[j], want[k].nout[j], 1e-7) << i;
                }
            }
        }
        // Two empty answers also agree, so enough rays must really have hit for the comparison to
        // mean something.
        EXPECT_GT(hit, 60);
        for (int k = 0; k < 2; k++) {
            rt_free_rti(ri[k]);
            rt_clean_resource_complete(NULL, &rs[k]);
        }
    }
}

TEST_F(SubmodelTest, PlacementsShareOneNestedInstanceFreedOnceByTheLast)
{
    sphere_scene();
    const mat_t a = { 1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    const mat_t b = { 1, 0, 0, 300, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    placed("oa", "sm", a);
    placed("ob", "sm", b);
    const char *na = "oa", *nb = "ob";
    struct rt_i *ra = rt_new_rti(dbip), *rb = rt_new_rti(dbip);
    ASSERT_EQ(rt_gettrees(ra, 1, &na, 1), 0);
    ASSERT_EQ(rt_gettrees(rb, 1, &nb, 1), 0);
    rt_prep(ra);
    rt_prep(rb);
    struct rt_i *nested = nested_of(ra);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested_of(rb), nested);
    // The count holds the users beyond the first, so two placements give 1.
    EXPECT_EQ(nested->rti_submodel_uses, 1u);
    EXPECT_EQ(instances_named(dbip, "r"), 1);
    struct resource r1, r2;
    memset(&r1, 0, sizeof(r1));
    memset(&r2, 0, sizeof(r2));
    rt_init_resource(&r1, 0, ra);
    rt_init_resource(&r2, 0, rb);
    auto sa = spans(kO, kX, ra, &r1);
    ASSERT_EQ(sa.size(), 1u);
    EXPECT_NEAR(sa[0].in, 90, 1e-9);
    // Dropping the first placement must lower the count and leave the nested instance alive for
    // rb, which is shot afterwards. Once rb is freed as well, nested dangles, and the last check
    // looks at the database's list instead.
    rt_free_rti(ra);
    rt_clean_resource_complete(NULL, &r1);
    EXPECT_EQ(nested->rti_submodel_uses, 0u);
    auto sb = spans(kO, kX, rb, &r2);
    ASSERT_EQ(sb.size(), 1u);
    EXPECT_NEAR(sb[0].in, 290, 1e-9);
    EXPECT_NEAR(sb[0].out, 310, 1e-9);
    rt_free_rti(rb);
    rt_clean_resource_complete(NULL, &r2);
    EXPECT_EQ(instances_named(dbip, "r"), 0);
}

/* Method 0 inherits the caller's; the engine builds no other, so a stored
 * non-zero method is refused rather than reaching the cutter. */
TEST_F(SubmodelTest, MethodZeroInheritsTheCallersAndOthersAreRefused)
{
    sphere_scene();
    submodel("sm1", "", "r", 1);
    const mat_t m = { 1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    placed("o0", "sm", m);
    placed("o1", "sm1", m);
    for (const char *name : { "o0", "o1" }) {
        SCOPED_TRACE(name);
        kt::LogCapture log;
        struct rt_i *ri = rt_new_rti(dbip);
        // The return value is not used, since both names are judged by what nested_of finds. No
        // rt_prep is needed for that: the submodel is prepared while the trees are loaded.
        rt_gettrees(ri, 1, &name, 1);
        struct rt_i *nested = nested_of(ri);
        // The second letter of the region name tells the inherited method from the stored method
        // 1.
        if (name[1] == '0') {
            ASSERT_NE(nested, nullptr);
            EXPECT_EQ(nested->rti_cut_method, ri->rti_cut_method);
            EXPECT_EQ(nested->rti_tol.dist, ri->rti_tol.dist);
            EXPECT_EQ(nested->rti_use_air, ri->rti_use_air);
        } else {
            EXPECT_EQ(nested, nullptr);
            EXPECT_NE(log.text.find("unknown space partitioning method 1"), std::string::npos);
        }
        rt_free_rti(ri);
    }
}

TEST_F(SubmodelTest, FailuresAreRefusedAndLeaveNoInstanceBehind)
{
    sphere_scene();
    wt_comb_opts o;
    // The combination exists, but its one leaf names no object, so the tree top is found and
    // yields no primitives.
    ASSERT_EQ(wt_comb(wdbp, "empty", "l nosuch", o), 0);
    submodel("sm_missing", "", "no_such_top");
    submodel("sm_empty", "", "empty");
    submodel("sm_file", "/nonexistent/dir/x.g", "r");
    submodel("sm_dir", "/tmp", "r");
    const mat_t id = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    // A zero in element 5 flattens y, so the matrix has no inverse. The next matrix has -1 in
    // element 15, which can be inverted but is refused as a scale.
    const mat_t flat = { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    const mat_t neg = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1 };
    const struct {
        const char *object;
        const double *m;
        const char *message;
    } cases[] = {
        { "sm_missing", id, "submodel(sm_missing) rt_gettrees(no_such_top) failed\n" },
        { "sm_empty", id, nullptr },
        { "sm_file", id, "is not a regular file" },
        { "sm_dir", id, "is not a regular file" },
        { "sm", flat, "cannot be inverted" },
        { "sm", neg, "is not positive" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.object);
        kt::LogCapture log;
        placed("bad", c.object, c.m);
        struct rt_i *ri = rt_new_rti(dbip);
        const char *name = "bad";
        rt_gettrees(ri, 1, &name, 1);
        EXPECT_EQ(nested_of(ri), nullptr);
        if (c.message)
            EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
        rt_free_rti(ri);
        // A preparation that fails halfway must take its nested instance off the database again,
        // or it would still be counted here.
        EXPECT_EQ(instances_named(dbip, "no_such_top"), 0);
        EXPECT_EQ(instances_named(dbip, "empty"), 0);
    }
}

TEST_F(SubmodelTest, TreeTopWithoutPrimitivesNamesTheFile)
{
    struct rt_i *ri = rt_new_rti(dbip);
    wt_comb_opts o;
    ASSERT_EQ(wt_comb(wdbp, "empty", "l nosuch", o), 0);
    SubmodelForm f("", "empty", 0);
    // An import would fill in dbip; the preparation is called directly here, so the form needs it
    // by hand.
    f.rec()->dbip = dbip;
    struct soltab st;
    // The solid has no directory entry after this, which is why the expected message names it "?".
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.st_functab = &OBJ[ID_SUBMODEL];
    kt::LogCapture log;
    EXPECT_EQ(rt_submodel_prep(&st, &f.in, ri), RT_SUBMODEL_NO_PRIMS);
    EXPECT_NE(log.text.find("rt_submodel_prep(?):  No primitives found\n"), std::string::npos)
        << log.text;
    EXPECT_EQ(instances_named(dbip, "empty"), 0);
    rt_free_rti(ri);
}

TEST_F(SubmodelTest, ATreeTopHoldingItselfIsRefused)
{
    sphere("sph", 0, 0, 0, 10);
    // The tree top "loop" is written only afterwards; the record just stores the name, which is
    // looked up when the solid is prepared.
    submodel("self", "", "loop");
    wt_comb_opts o;
    o.region = 1;
    ASSERT_EQ(wt_comb(wdbp, "loop", "u {l sph} {l self}", o), 0);
    kt::LogCapture log;
    load("loop");
    EXPECT_NE(log.text.find("tree top loop contains this submodel"), std::string::npos) << log.text;
    /* the inner reference is dropped: the placement holds the rest */
    EXPECT_EQ(instances_named(dbip, "loop"), 1);
    auto got = spans(kO, kX);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].out, 10, 1e-9);
}

TEST_F(SubmodelTest, ANestedFileIsOpenedOnceAndClosedWithItsLastPlacement)
{
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/korvid_submodel_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/nested.g";
    {
        struct db_i *fd = db_create(path.c_str(), 5);
        ASSERT_NE(fd, nullptr);
        struct rt_wdb *fw = wdb_dbopen(fd, RT_WDB_TYPE_DB_DISK);
        // The centre is not set: ku_calloc leaves it at the origin.
        struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "ell");
        e->magic = RT_ELL_INTERNAL_MAGIC;
        KN_VSET(e->a, 10, 0, 0);
        KN_VSET(e->b, 0, 10, 0);
        KN_VSET(e->c, 0, 0, 10);
        ASSERT_EQ(wdb_export(fw, "sph", e, ID_ELL, 1.0), 0);
        wt_comb_opts o;
        o.region = 1;
        ASSERT_EQ(wt_comb(fw, "r", "l sph", o), 0);
        wdb_close(fw);
    }
    submodel("smf", path.c_str(), "r");
    const mat_t m = { 1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    placed("o1", "smf", m);
    placed("o2", "smf", m);
    // Counted after the writer has closed the file and before the scene is loaded, so the one
    // extra database is the nested file, opened once for two placements.
    int before = db_open_count();
    wt_comb_opts o;
    ASSERT_EQ(wt_comb(wdbp, "both", "u {l o1} {l o2}", o), 0);
    load("both");
    EXPECT_EQ(db_open_count(), before + 1);
    auto got = spans(kO, kX);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].in, 90, 1e-9);
    // Freeing the instance releases both placements and with them the nested file, so the count
    // must be back before the file is removed from disk.
    rt_free_rti(rtip);
    rtip = nullptr;
    EXPECT_EQ(db_open_count(), before);
    unlink(path.c_str());
    rmdir(dir);
}

TEST_F(SubmodelTest, WireframeIsDrawnWhereThePlacementPutsIt)
{
    box("bx", 0, 0, 0, 20, 10, 10);
    SubmodelForm f("", "bx", 0);
    f.rec()->dbip = dbip;
    // Moves the box from 0..20 to 100..120 in x, the range the drawn points must span.
    f.rec()->placement[3] = 100;
    pt::List l;
    ASSERT_GE(rt_submodel_plot(&l.head, &f.in, nullptr, nullptr, nullptr), 0);
    auto c = l.cmds();
    double lo = INFINITY, hi = -INFINITY;
    for (const pt::Cmd &x : c) {
        lo = fmin(lo, x.p[0]);
        hi = fmax(hi, x.p[0]);
    }
    // A box has 12 edges, each needing a draw command, and the moves that start the lines come on
    // top.
    EXPECT_GT(c.size(), 12u);
    EXPECT_DOUBLE_EQ(lo, 100);
    EXPECT_DOUBLE_EQ(hi, 120);
}

TEST_F(SubmodelTest, ShotsFromEightThreadsAndAHundredPlacementsPreparedInParallel)
{
    sphere_scene();
    std::string all;
    for (int i = 0; i < 100; i++) {
        mat_t m;
        KN_MAT_IDN(m);
        m[3] = 100.0 * (i + 1);
        std::string name = "p" + std::to_string(i);
        placed(name.c_str(), "sm", m);
        // Builds the union one step at a time: "l p0", then "u {l p0} {l p1}", then "u {u {l p0}
        // {l p1}} {l p2}". The spheres are 100 apart with radius 10, so none overlap.
        all = all.empty() ? "l " + name : "u {" + all + "} {l " + name + "}";
    }
    ASSERT_EQ(wt_comb(wdbp, "many", all.c_str()), 0);
    rtip = rt_new_rti(dbip);
    const char *name = "many";
    ASSERT_EQ(rt_gettrees(rtip, 1, &name, 8), 0);
    rt_prep_parallel(rtip, 8);
    struct rt_i *nested = nested_of(rtip);
    ASSERT_NE(nested, nullptr);
    // One nested instance serves all 100 placements, the first of which is not counted. A race
    // between the 8 preparing threads would show as another count or a second instance.
    EXPECT_EQ(nested->rti_submodel_uses, 99u);
    EXPECT_EQ(instances_named(dbip, "r"), 1);

    // Sized once and not grown, so the address of each resource stays valid for its thread. Each
    // thread has its own resource and its own error counter, and needs no lock.
    std::vector<struct resource> rs(8);
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> th;
    for (int t = 0; t < 8; t++) {
        // All resources are set up before the first thread starts, so rt_init_resource does not
        // run beside the shots on the shared instance.
        memset(&rs[t], 0, sizeof(rs[t]));
        rt_init_resource(&rs[t], t + 1, rtip);
    }
    for (int t = 0; t < 8; t++)
        th.emplace_back([&, t] {
            for (int i = 0; i < 200; i++) {
                const double p[3] = { 0, 0.01 * t, 0.001 * i };
                auto got = spans(p, kX, rtip, &rs[t]);
                // A ray at height y, z meets the first sphere at 100 - sqrt(100 - y*y - z*z),
                // which is 90 on the axis. It must also pass through all 100 spheres.
                wrong[t] += got.size() != 100 || fabs(got[0].in - (100 - sqrt(100 - p[1] * p[1] - p[2] * p[2]))) > 1e-9;
            }
        });
    for (auto &x : th)
        x.join();
    // The counters are read after every join, and the test's assertions stay in the main thread.
    for (int t = 0; t < 8; t++)
        EXPECT_EQ(wrong[t], 0) << t;
    rt_free_rti(rtip);
    rtip = nullptr;
    for (int t = 0; t < 8; t++)
        rt_clean_resource_complete(NULL, &rs[t]);
}

} // namespace
