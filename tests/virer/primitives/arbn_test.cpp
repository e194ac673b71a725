/*
 * arbn_test.cpp: the plane-bounded polyhedron: both stored forms against
 * byte layouts written out by hand, planes carried through matrices, the
 * text interface, preparation and ray clipping against an independent
 * inside test (and against the same hexahedron stored as eight vertices),
 * the measures against closed forms, the box and the wireframe, with
 * planes whose normals are not unit handled as the traced solid.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arbn.h"
#include "virer/rtg.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"
#include "prim_ray_test_util.h"

namespace {

// Turns small tables of planes into plane-list solids and compares what the primitive's functions
// do with them against numbers worked out separately. A row holds a normal N and a distance d, and
// a point x is inside when N.x <= d for each row. ArbnForm wraps such a table as an in-memory
// record for the storage, text, measure, box and plot functions, while ArbnSolid hands it to
// PrimSolid, which is prepared first and then shot through PrimShot. Byte buffers are either
// written by hand with v5_body and lent out through view, or produced by an export and freed by
// the test.
typedef std::vector<std::vector<double>> Planes;

// Row {-1, 0, 0, 1} reads -x <= 1, that is x >= -1. The order of the rows matters: tests name
// faces by index, so plane 4 is the +z face, plane 5 the -z face and P2 the +y face.
const Planes kCube = { { 1, 0, 0, 1 },  { -1, 0, 0, 1 }, { 0, 1, 0, 1 },
                       { 0, -1, 0, 1 }, { 0, 0, 1, 1 },  { 0, 0, -1, 1 } };
// This cube has a corner at the origin, so its centroid is (0.5, 0.5, 0.5). A centroid wrongly
// left at zero would pass with kCube but not here.
const Planes kUnitCube = { { -1, 0, 0, 0 }, { 1, 0, 0, 1 },  { 0, -1, 0, 0 },
                           { 0, 1, 0, 1 },  { 0, 0, -1, 0 }, { 0, 0, 1, 1 } };

/* Square pyramid on [-1, 1]^2 at z = 0 with apex (0, 0, 1). */
Planes pyramid()
{
    // A side plane is x + z <= 1 multiplied by s, which makes the normal (1, 0, 1) unit. At z = 0
    // it gives x <= 1, the base edge, and at x = 0 it gives z <= 1, the apex, where the four side
    // planes meet.
    const double s = 1.0 / sqrt(2.0);
    return { { 0, 0, -1, 0 }, { s, 0, s, s }, { -s, 0, s, s }, { 0, s, s, s }, { 0, -s, s, s } };
}

/* Every plane scaled by f: the same half-spaces. */
Planes scaled(const Planes &p, double f)
{
    // The distance is multiplied along with the normal, so 2x <= 2 still bounds the same points as
    // x <= 1. This holds for positive f only; a negative factor would turn the inequality round.
    Planes q = p;
    for (auto &e : q)
        for (double &x : e)
            x *= f;
    return q;
}

// Builds the record on the ku heap, because whoever receives it releases it through the library:
// ArbnForm by rt_db_free_internal, ArbnSolid by way of PrimSolid. With no planes, eqn stays null
// from the calloc.
struct rt_arbn_internal *arbn_rec(const Planes &p)
{
    struct rt_arbn_internal *a = (struct rt_arbn_internal *)ku_calloc(1, sizeof(*a), "test arbn");
    a->magic = RT_ARBN_INTERNAL_MAGIC;
    a->neqn = p.size();
    if (!p.empty())
        a->eqn = (plane_t *)ku_malloc(p.size() * sizeof(plane_t), "arbn planes");
    for (size_t i = 0; i < p.size(); i++)
        for (int k = 0; k < 4; k++)
            a->eqn[i][k] = p[i][k];
    return a;
}

// Owns one record for the length of a test and passes it to functions as &f.in. The type, method
// table and pointer must agree, since rt_db_free_internal works from the same rt_db_internal.
struct ArbnForm {
    struct rt_db_internal in;
    explicit ArbnForm(const Planes &p)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_ARBN;
        in.idb_meth = &OBJ[ID_ARBN];
        in.idb_ptr = arbn_rec(p);
    }
    struct rt_arbn_internal *rec()
    {
        return (struct rt_arbn_internal *)in.idb_ptr;
    }
    ~ArbnForm()
    {
        if (in.idb_ptr)
            rt_db_free_internal(&in);
    }
};

// Gives the record away: once prep() succeeds, in.idb_ptr is null, so tests that need to read the
// planes afterwards use ArbnForm instead.
struct ArbnSolid : PrimSolid {
    explicit ArbnSolid(const Planes &p) : PrimSolid(ID_ARBN, (void *)arbn_rec(p))
    {}
};

// Lends the bytes of b without copying them. The vector must outlive the result and must not
// change size meanwhile, and the result must not go to ku_free_external, because the vector still
// owns the memory.
struct ku_external view(ot_bytes &b)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = b.data();
    e.ext_nbytes = b.size();
    return e;
}

// Writes the version 5 body by hand: a 4-byte big-endian count, then four 8-byte big-endian
// doubles per plane. Plane i therefore starts at 4 + 32 * i, and six planes take 4 + 192 = 196
// bytes.
ot_bytes v5_body(const Planes &p)
{
    ot_bytes b(4 + 32 * p.size());
    ot_put_be32(&b[0], (uint32_t)p.size());
    for (size_t i = 0; i < p.size(); i++)
        for (int k = 0; k < 4; k++)
            ot_put_be_double(&b[4 + 32 * i + 8 * k], p[i][k]);
    return b;
}

// Copies one plane out of the record, so the result stays valid after the record is freed. The
// index is not checked; i must be below neqn.
std::vector<double> plane_of(struct rt_db_internal *ip, size_t i)
{
    const struct rt_arbn_internal *a = (const struct rt_arbn_internal *)ip->idb_ptr;
    return { a->eqn[i][0], a->eqn[i][1], a->eqn[i][2], a->eqn[i][3] };
}

// Normalising a plane takes a square root and a division, so coefficients are compared within
// 1e-12, not for equality.
void expect_plane(const std::vector<double> &got, const std::vector<double> &want)
{
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(got[k], want[k], 1e-12) << k;
}

TEST(ArbnStorage, CubeRecordsHaveTheirByteLayouts)
{
    ArbnForm f(kCube);
    struct ku_external e4 = KU_EXTERNAL_INIT_ZERO, e5 = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_arbn_export4(&e4, &f.in, 2.0, nullptr, nullptr), 0);
    // The header takes 128 bytes and six planes take 192, together 320. The record is filled up to
    // the next multiple of 128, which is 384, and the last 64 bytes must be zero.
    ot_bytes want(384, 0);
    want[0] = 'n';
    ot_put_be32(&want[18], 6);
    ot_put_be32(&want[22], 2);
    // Only the fourth coefficient is a length, so only it takes the export factor 2.0; the three
    // of the normal have no unit and are written unchanged.
    for (size_t i = 0; i < 6; i++)
        for (int k = 0; k < 4; k++)
            ot_put_be_double(&want[128 + 32 * i + 8 * k], kCube[i][k] * (k == 3 ? 2.0 : 1.0));
    EXPECT_EQ(ot_bytes(e4.ext_buf, e4.ext_buf + e4.ext_nbytes), want);

    ASSERT_EQ(rt_arbn_export5(&e5, &f.in, 2.0, nullptr, nullptr), 0);
    EXPECT_EQ(e5.ext_nbytes, 196u);
    Planes d2 = kCube;
    for (auto &e : d2)
        e[3] *= 2.0;
    EXPECT_EQ(ot_bytes(e5.ext_buf, e5.ext_buf + e5.ext_nbytes), v5_body(d2));

    /* both come back with d in the file's units */
    for (int v : { 4, 5 }) {
        SCOPED_TRACE(v);
        struct rt_db_internal back;
        rt_db_internal_init(&back);
        int r = v == 4 ? rt_arbn_import4(&back, &e4, nullptr, nullptr, nullptr)
                       : rt_arbn_import5(&back, &e5, nullptr, nullptr, nullptr);
        ASSERT_EQ(r, 0);
        EXPECT_EQ(back.idb_type, ID_ARBN);
        for (size_t i = 0; i < 6; i++)
            expect_plane(plane_of(&back, i),
                         { kCube[i][0], kCube[i][1], kCube[i][2], 2.0 * kCube[i][3] });
        // Each pass frees the record it imported, while e4 and e5 must stay until the loop is over
        // because the passes read from them.
        rt_db_free_internal(&back);
    }
    ku_free_external(&e4);
    ku_free_external(&e5);
}

TEST(ArbnStorage, PlanesAreNormalisedAndCarriedAsTheFormRequires)
{
    // The plane 2z <= 4 is z <= 2, or (0, 0, 1, 2) with a unit normal. Moving it by 3 along z
    // gives z <= 5, so the expected row shows whether d was divided by the length before the
    // translation was added: 4 / 2 + 3 = 5.
    const Planes p = { { 0, 0, 2, 4 } };
    mat_t shift;
    memcpy(shift, kn_mat_identity, sizeof(mat_t));
    // The matrix is stored row by row, so element 11 is the last column of the third row, the
    // translation in z.
    shift[11] = 3;
    struct Case {
        const char *what;
        int version;
        const fastf_t *mat;
        std::vector<double> want;
    } cases[] = {
        { "version 5, identity: as stored", 5, kn_mat_identity, { 0, 0, 2, 4 } },
        { "version 5, no matrix: as stored", 5, nullptr, { 0, 0, 2, 4 } },
        { "version 5, translation: unit and moved", 5, shift, { 0, 0, 1, 5 } },
        { "version 4: always unit", 4, nullptr, { 0, 0, 1, 2 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ArbnForm f(p);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ASSERT_EQ((c.version == 4 ? rt_arbn_export4 : rt_arbn_export5)(&ext, &f.in, 1.0, nullptr,
                                                                       nullptr),
                  0);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ((c.version == 4 ? rt_arbn_import4 : rt_arbn_import5)(&in, &ext, c.mat, nullptr,
                                                                       nullptr),
                  0);
        expect_plane(plane_of(&in, 0), c.want);
        rt_db_free_internal(&in);
        ku_free_external(&ext);
    }
}

TEST(ArbnStorage, MalformedBodiesAreRefusedWithAMessage)
{
    ot_bytes ok5 = v5_body(kCube);
    // none5 is four bytes with a count of zero: its length fits its count, so it is refused for
    // having no planes. tiny5 has three bytes and cannot even hold the count.
    ot_bytes long5 = ok5, short5 = ok5, none5 = v5_body({}), tiny5(3, 0);
    long5.push_back(0);
    short5.pop_back();
    // short4 is one byte below the 128 + 6 * 32 = 320 that its count calls for. That limit is the
    // planes' own size, not the padded 384. head4 is smaller than the 128-byte header alone.
    ot_bytes v4(384, 0), short4(319, 0), wrong4(384, 0), head4(100, 0);
    v4[0] = short4[0] = 'n';
    // The letter 'S' has code 0x53, which the expected message prints as x53.
    wrong4[0] = 'S';
    ot_put_be32(&v4[18], 6);
    ot_put_be32(&short4[18], 6);
    struct Case {
        const char *what;
        int version;
        ot_bytes *b;
        const char *msg; /* a prefix of the log */
    } cases[] = {
        { "v5 one byte long", 5, &long5, "rt_arbn_import5: body of 197 bytes" },
        { "v5 one byte short", 5, &short5, "rt_arbn_import5: body of 195 bytes" },
        { "v5 no count", 5, &tiny5, "rt_arbn_import5: body of 3 bytes" },
        { "v5 no planes", 5, &none5, "" },
        { "v4 short of its planes", 4, &short4, "rt_arbn_import4: 6 planes need 320" },
        { "v4 wrong letter", 4, &wrong4, "rt_arbn_import4: defective record, id=x53\n" },
        { "v4 shorter than a header", 4, &head4, "rt_arbn_import4: record of 100 bytes" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct ku_external ext = view(*c.b);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        // A new capture for each case starts with empty text, so the prefix comparison cannot
        // match a message left by an earlier case.
        kt::LogCapture log;
        EXPECT_EQ((c.version == 4 ? rt_arbn_import4 : rt_arbn_import5)(&in, &ext, nullptr, nullptr,
                                                                       nullptr),
                  RT_ARBN_BAD);
        EXPECT_EQ(log.text.compare(0, strlen(c.msg), c.msg), 0) << log.text;
        // A refused import may or may not have set a record. The init above made the pointer null,
        // so a non-null one here came from the import and has to be released.
        if (in.idb_ptr)
            rt_db_free_internal(&in);
    }
    /* the well-formed v4 record is read */
    struct ku_external ext = view(v4);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    EXPECT_EQ(rt_arbn_import4(&in, &ext, nullptr, nullptr, nullptr), 0);
    rt_db_free_internal(&in);
}

TEST(ArbnStorage, AZeroNormalIsKeptForPreparationToRefuse)
{
    Planes p = kCube;
    p.push_back({ 0, 0, 0, 1 });
    ot_bytes b = v5_body(p);
    struct ku_external ext = view(b);
    mat_t shift;
    memcpy(shift, kn_mat_identity, sizeof(mat_t));
    // Element 3 is the translation in x. A matrix other than the identity makes import normalise
    // the planes, and dividing by the length 0 of the seventh normal would give values that are
    // not finite. The plane must come through unchanged.
    shift[3] = 1;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_arbn_import5(&in, &ext, shift, nullptr, nullptr), 0);
    std::vector<double> z = plane_of(&in, 6);
    for (double x : z)
        EXPECT_TRUE(isfinite(x));
    expect_plane(z, { 0, 0, 0, 1 });
    rt_db_free_internal(&in);
}

TEST(ArbnStorage, ExportRefusesAnEmptyRecordAndLeavesTheBuffer)
{
    ArbnForm f(kCube);
    // Only the count is cleared; the six planes stay allocated. Both exports must refuse before
    // they allocate, as the null buffer below shows, and the count is put back so that the record
    // is whole again when f is destroyed.
    f.rec()->neqn = 0;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_arbn_export5(&ext, &f.in, 1.0, nullptr, nullptr), RT_ARBN_BAD);
    EXPECT_EQ(rt_arbn_export4(&ext, &f.in, 1.0, nullptr, nullptr), RT_ARBN_BAD);
    EXPECT_EQ(ext.ext_buf, nullptr);
    f.rec()->neqn = 6;
}

std::string vls_text(struct ku_vls *v)
{
    // The text is copied first because ku_vls_addr points into the buffer that the next line
    // frees.
    std::string s = ku_vls_addr(v);
    ku_vls_free(v);
    return s;
}

// A null attribute asks for the whole record. Plane numbers run from 0 to 5, so P6 is the first
// one out of range. Errors are written to the same string as answers, and the return value tells
// the two apart.
TEST(ArbnText, GetAnswersEveryAttribute)
{
    ArbnForm f(kCube);
    struct Case {
        const char *attr;
        int result;
        std::string want;
    } cases[] = {
        { nullptr, 0,
          "arbn N 6 P0 {1 0 0 1} P1 {-1 0 0 1} P2 {0 1 0 1} P3 {0 -1 0 1} P4 {0 0 1 1} P5 {0 0 -1 "
          "1}" },
        { "N", 0, "6" },
        { "P2", 0, "0 1 0 1" },
        { "P6", 1, "ERROR: Illegal plane number [6]\n" },
        { "Px", 1, "ERROR: Illegal plane number\n" },
        { "Q", 1, "ERROR: Unknown attribute, choices are N, P, or P#\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attr ? c.attr : "null");
        struct ku_vls s;
        ku_vls_init(&s);
        EXPECT_EQ(rt_arbn_get(&s, &f.in, c.attr), c.result);
        EXPECT_EQ(vls_text(&s), c.want);
    }
}

// Starts each case from a new cube, so an edit that fails must leave the six planes as they were.
// A count of zero or less writes a message but returns 0 and leaves the first plane.
TEST(ArbnText, AdjustEditsPlanesAndLeavesItsArgumentsAlone)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int result;
        Planes want;
        const char *msg;
    } cases[] = {
        { "N 0 keeps one plane",
          { "N", "0" },
          0,
          { { 1, 0, 0, 1 } },
          "ERROR: number of planes [0] must be greater than 0\n" },
        { "N -3 keeps one plane",
          { "N", "-3" },
          0,
          { { 1, 0, 0, 1 } },
          "ERROR: number of planes [-3] must be greater than 0\n" },
        { "N 8 adds zero planes",
          { "N", "8" },
          0,
          [] {
              Planes p = kCube;
              p.push_back({ 0, 0, 0, 0 });
              p.push_back({ 0, 0, 0, 0 });
              return p;
          }(),
          "" },
        { "P replaces all",
          { "P", "{1 0 0 1} {0 1 0 1}" },
          0,
          { { 1, 0, 0, 1 }, { 0, 1, 0, 1 } },
          "" },
        { "P with three numbers fails",
          { "P", "{1 0 0}" },
          1,
          kCube,
          "ERROR: Incorrect number of plane coefficients\n" },
        { "P+ appends a unit-normal plane",
          { "P+", "{0 0 2 5}" },
          0,
          [] {
              Planes p = kCube;
              // Only the normal is made unit; d is kept as typed. So 0 0 2 5 becomes 0 0 1 5, not
              // 0 0 1 2.5, which differs from the version 4 round trip, where d is divided too. P3
              // below follows the same rule.
              p.push_back({ 0, 0, 1, 5 });
              return p;
          }(),
          "" },
        { "P3 sets one plane",
          { "P3", "0 -2 0 7" },
          0,
          [] {
              Planes p = kCube;
              p[3] = { 0, -1, 0, 7 };
              return p;
          }(),
          "" },
        { "P9 is out of range",
          { "P9", "0 0 1 1" },
          1,
          kCube,
          "ERROR: plane number out of range\n" },
        { "Z is unknown",
          { "Z", "1" },
          1,
          kCube,
          "ERROR: illegal argument, choices are P, P#, P+, or N\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ArbnForm f(kCube);
        // argv points into these strings, so the copy must be complete and stay unchanged in size
        // while argv is in use. Comparing it with c.args afterwards shows that the edit did not
        // write through its arguments.
        std::vector<std::string> copy = c.args;
        std::vector<const char *> argv;
        for (auto &a : copy)
            argv.push_back(a.c_str());
        struct ku_vls s;
        ku_vls_init(&s);
        EXPECT_EQ(rt_arbn_adjust(&s, &f.in, (int)argv.size(), argv.data()), c.result);
        EXPECT_EQ(vls_text(&s), c.msg);
        EXPECT_EQ(copy, c.args);
        // Stops the test if the count is wrong, since the loop below would otherwise read past the
        // planes.
        ASSERT_EQ(f.rec()->neqn, c.want.size());
        for (size_t i = 0; i < c.want.size(); i++)
            expect_plane(plane_of(&f.in, i), c.want[i]);
    }
}

TEST(ArbnText, DescribeCountsAndListsThePlanes)
{
    ArbnForm f({ { 0, 0, 1, 2 }, { 0, 0, -1, 0.5 } });
    struct ku_vls s;
    ku_vls_init(&s);
    // The factor 0.1 applies to the distances alone: 2 is listed as 0.2 and 0.5 as 0.05, while the
    // normals are printed as they are.
    EXPECT_EQ(rt_arbn_describe(&s, &f.in, 1, 0.1), 0);
    EXPECT_EQ(vls_text(&s), "arbn bounded by 2 planes\n\t0: (0, 0, 1) 0.2\n\t1: (0, 0, -1) 0.05\n");
}

TEST(ArbnRay, CubePreparesToItsBoxAndClipsRays)
{
    ArbnSolid s(kCube);
    ASSERT_EQ(s.prep(), 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_DOUBLE_EQ(s.st.st_min[k], -1);
        EXPECT_DOUBLE_EQ(s.st.st_max[k], 1);
        EXPECT_DOUBLE_EQ(s.st.st_center[k], 0);
    }
    // The first radius is half the longest side of the box and the second is half its diagonal,
    // sqrt(1 + 1 + 1), which encloses the corners.
    EXPECT_DOUBLE_EQ(s.st.st_aradius, 1);
    EXPECT_DOUBLE_EQ(s.st.st_bradius, sqrt(3.0));
    EXPECT_EQ(s.in.idb_ptr, nullptr);

    PrimShot shot;
    // From z = -5 going up, the ray meets z = -1 after 4 and z = 1 after 6. It enters through
    // plane 5 and leaves through plane 4, and the return value 2 counts these two hits.
    const double pt[3] = { 0, 0, -5 }, dir[3] = { 0, 0, 1 };
    shot.aim(pt, dir);
    int r = 0;
    auto segs = shot.shoot(s, &r);
    ASSERT_EQ(r, 2);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_DOUBLE_EQ(segs[0]->seg_in.hit_dist, 4);
    EXPECT_DOUBLE_EQ(segs[0]->seg_out.hit_dist, 6);
    EXPECT_EQ(segs[0]->seg_in.hit_surfno, 5);
    EXPECT_EQ(segs[0]->seg_out.hit_surfno, 4);
    s.norm(&segs[0]->seg_in, &shot.ap.a_ray);
    EXPECT_EQ(segs[0]->seg_in.hit_normal[2], -1);
    EXPECT_DOUBLE_EQ(segs[0]->seg_in.hit_point[2], -1);

    // Filled with ones beforehand, so zeros afterwards mean that the call wrote them.
    struct hit_uv uv = { 1, 1, 1, 1 };
    s.uv(&shot.ap, &segs[0]->seg_in, &uv);
    EXPECT_EQ(uv.u + uv.v + uv.du + uv.dv, 0);
    struct hit_curvature cv;
    s.curve(&cv, &segs[0]->seg_in);
    EXPECT_EQ(cv.c1, 0);
    EXPECT_NEAR(KN_VDOT(cv.pdir, segs[0]->seg_in.hit_normal), 0, 1e-15);

    /* outside a face plane and parallel to it: a miss; inside a face plane: not rejected */
    const double out[3] = { 0, 2, -5 }, on[3] = { 0, 1, -5 };
    shot.aim(out, dir);
    EXPECT_TRUE(shot.shoot(s).empty());
    shot.aim(on, dir);
    EXPECT_EQ(shot.shoot(s).size(), 1u);
}

TEST(ArbnRay, PreparationRefusesUnusedAndZeroPlanes)
{
    Planes extra = kCube, zero = kCube;
    // The plane x <= 5 passes outside the cube, so no corner lies on it. Preparation reports a
    // plane without corners as unused instead of dropping it.
    extra.push_back({ 1, 0, 0, 5 });
    zero.push_back({ 0, 0, 0, 1 });
    {
        ArbnSolid s(extra);
        kt::LogCapture log;
        EXPECT_EQ(s.prep(), RT_ARBN_PREP_NOT_CONVEX);
        EXPECT_EQ(log.text, "arbn(s1) face 6 unused, solid is not convex\n");
    }
    {
        ArbnSolid s(zero);
        kt::LogCapture log;
        EXPECT_EQ(s.prep(), RT_ARBN_PREP_ZERO_NORMAL);
        EXPECT_EQ(log.text, "arbn has zero length normal vector\n");
    }
    {
        // At the apex more than three planes meet, so several triples of planes yield the same
        // corner. That must not be taken for a fault.
        ArbnSolid s(pyramid());
        EXPECT_EQ(s.prep(), 0);
        EXPECT_DOUBLE_EQ(s.st.st_max[2], 1);
    }
}

/* The independent inside test: the largest plane excess, planes made unit. */
bool inside_planes(const Planes &p, const double *x)
{
    // Starting from minus infinity lets the first plane set the value. The greatest excess
    // decides, because one plane violated is enough to be outside, and an excess of exactly 0
    // counts as inside.
    double m = -INFINITY;
    for (auto &e : p) {
        double l = sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        m = fmax(m, (e[0] * x[0] + e[1] * x[1] + e[2] * x[2] - e[3]) / l);
    }
    return m <= 0;
}

TEST(ArbnRay, ChordsAgreeWithBisectionAndWithTheEightVertexForm)
{
    /* a slanted hexahedron: a cube sheared along x by z/2 */
    const double s = 1.0 / sqrt(1.25);
    const Planes hex = { { s, 0, -0.5 * s, s }, { -s, 0, 0.5 * s, s }, { 0, 1, 0, 1 },
                         { 0, -1, 0, 1 },       { 0, 0, 1, 1 },        { 0, 0, -1, 1 } };
    struct rt_arb_internal arb;
    arb.magic = RT_ARB_INTERNAL_MAGIC;
    const double c[8][3] = { { -1, -1, -1 }, { 1, -1, -1 }, { 1, 1, -1 }, { -1, 1, -1 },
                             { -1, -1, 1 },  { 1, -1, 1 },  { 1, 1, 1 },  { -1, 1, 1 } };
    for (int i = 0; i < 8; i++) {
        arb.pt[i][0] = c[i][0] + 0.5 * c[i][2];
        arb.pt[i][1] = c[i][1];
        arb.pt[i][2] = c[i][2];
    }
    for (const Planes &p : { hex, scaled(hex, 2.0), pyramid() }) {
        ArbnSolid n(p);
        ASSERT_EQ(n.prep(), 0);
        PrimSolid a(ID_ARB8, &arb, sizeof(arb));
        bool hexa = p.size() == 6;
        if (hexa)
            ASSERT_EQ(a.prep(), 0);
        PrimShot shot;
        // The fixed seed makes each run repeatable and gives the three solids the same rays.
        uint64_t seed = 7;
        int hits = 0;
        for (int i = 0; i < 400; i++) {
            double pt[3], dir[3], tgt[3];
            for (int k = 0; k < 3; k++) {
                pt[k] = prim_rand(&seed, -4, 4);
                tgt[k] = prim_rand(&seed, -0.9, 0.9);
                dir[k] = tgt[k] - pt[k];
            }
            shot.aim(pt, dir);
            // A chord gives exactly two changes, one in and one out. Origins stay within 4 and the
            // solids within 1.5 on each axis, so no chord ends beyond sqrt(3) * 5.5, about 9.5,
            // well short of the limit 20.
            auto want = prim_transitions([&](const double *x) { return inside_planes(p, x); },
                                         shot.ap.a_ray.r_pt, shot.ap.a_ray.r_dir, -1, 20, 0.01);
            auto segs = shot.shoot(n);
            if (want.size() != 2) {
                EXPECT_TRUE(segs.empty()) << i;
                continue;
            }
            ASSERT_EQ(segs.size(), 1u) << i;
            hits++;
            EXPECT_NEAR(segs[0]->seg_in.hit_dist, want[0], 1e-9) << i;
            EXPECT_NEAR(segs[0]->seg_out.hit_dist, want[1], 1e-9) << i;
            // hin is compared again after the same PrimShot has been fired at the eight-vertex
            // solid, so it is kept as a copy that the second shot cannot change.
            struct hit hin = segs[0]->seg_in, hout = segs[0]->seg_out;
            n.norm(&hin, &shot.ap.a_ray);
            n.norm(&hout, &shot.ap.a_ray);
            EXPECT_LT(KN_VDOT(hin.hit_normal, shot.ap.a_ray.r_dir), 0);
            EXPECT_GT(KN_VDOT(hout.hit_normal, shot.ap.a_ray.r_dir), 0);
            if (!hexa)
                continue;
            auto sa = shot.shoot(a);
            ASSERT_EQ(sa.size(), 1u) << i;
            EXPECT_NEAR(sa[0]->seg_in.hit_dist, want[0], 1e-9);
            struct hit ain = sa[0]->seg_in;
            a.norm(&ain, &shot.ap.a_ray);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(ain.hit_normal[k], hin.hit_normal[k], 1e-9) << i;
        }
        // Without this the test could pass with nearly all rays missing, since a miss skips the
        // distance and normal checks.
        EXPECT_GT(hits, 100);
    }
}

TEST(ArbnRay, RaysFromInsideAndThroughCornersGiveOneSegment)
{
    ArbnSolid s(kCube);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    // The segment is that of the whole line, so with the origin inside the cube the entry lies
    // behind it and has a negative distance.
    const double inside[3] = { 0.2, 0.3, 0.1 }, dir[3] = { 1, 0.5, 0.25 };
    shot.aim(inside, dir);
    auto segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_LT(segs[0]->seg_in.hit_dist, 0);
    EXPECT_GT(segs[0]->seg_out.hit_dist, 0);
    // At each corner three planes are crossed at the same distance. From (-2, -2, -2) to (-1, -1,
    // -1) is sqrt(3) and to (1, 1, 1) is 3 * sqrt(3), because distances are measured along a unit
    // direction.
    const double corner[3] = { -2, -2, -2 }, diag[3] = { 1, 1, 1 };
    shot.aim(corner, diag);
    segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, sqrt(3.0), 1e-12);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, 3 * sqrt(3.0), 1e-12);
}

TEST(ArbnMeasure, VolumesAreasAndCentroidsOfKnownSolids)
{
    // The pyramid has base 4 and height 1, so its volume is 4/3 and its centroid lies a quarter of
    // the way up. Each sloping face has base 2 and slant height sqrt(2), hence area sqrt(2). The
    // last case shows that the measures accept an idle plane that preparation refuses.
    struct Case {
        const char *what;
        Planes p;
        double vol, area;
        double cent[3];
    } cases[] = {
        { "cube at +-1", kCube, 8, 24, { 0, 0, 0 } },
        { "normals of length 2, distances 2", scaled(kCube, 2.0), 8, 24, { 0, 0, 0 } },
        { "unit cube", kUnitCube, 1, 6, { 0.5, 0.5, 0.5 } },
        { "square pyramid", pyramid(), 4.0 / 3.0, 4 + 4 * sqrt(2.0), { 0, 0, 0.25 } },
        { "cube and a plane outside it",
          [] {
              Planes p = kCube;
              p.push_back({ 1, 0, 0, 5 });
              return p;
          }(),
          8,
          24,
          { 0, 0, 0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ArbnForm f(c.p);
        double vol = -1, area = 0;
        point_t cent = { 9, 9, 9 };
        rt_arbn_volume(&vol, &f.in);
        rt_arbn_surf_area(&area, &f.in);
        rt_arbn_centroid(&cent, &f.in);
        EXPECT_NEAR(vol, c.vol, 1e-9);
        EXPECT_NEAR(area, c.area, 1e-9);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(cent[k], c.cent[k], 1e-9) << k;
    }
}

TEST(ArbnMeasure, PyramidFacesMergeTheApex)
{
    ArbnForm f(pyramid());
    struct arbn_face_poly *faces =
        (struct arbn_face_poly *)ku_calloc(5, sizeof(*faces), "arbn faces");
    // Any three of the four side planes meet at the apex, so the point turns up more than once for
    // a face. Duplicates must be merged for a side to have 3 points; the base keeps its 4 corners.
    rt_arbn_faces_area(faces, f.rec());
    EXPECT_EQ(faces[0].npts, 4u);
    for (int i = 1; i < 5; i++)
        EXPECT_EQ(faces[i].npts, 3u) << i;
    rt_arbn_faces_free(faces, 5);
}

TEST(ArbnMeasure, NoFacePolygonsLeaveAreaAndCentroid)
{
    // These planes meet only in (1, 1, 1), so no face has enough points for a polygon. Volume is
    // then set to 0, but area and centroid keep what the caller put there, so callers must give
    // them a value first.
    ArbnForm f({ { 1, 0, 0, 1 }, { 0, 1, 0, 1 }, { 0, 0, 1, 1 } });
    double vol = 5, area = 2;
    point_t cent = { 1, 2, 3 };
    rt_arbn_volume(&vol, &f.in);
    rt_arbn_surf_area(&area, &f.in);
    rt_arbn_centroid(&cent, &f.in);
    EXPECT_EQ(vol, 0);
    EXPECT_EQ(area, 2);
    EXPECT_EQ(cent[0], 1);
    EXPECT_EQ(cent[1], 2);
    EXPECT_EQ(cent[2], 3);
}

TEST(ArbnBox, TheBoxOfTheCornersOnUnitPlanes)
{
    for (double f : { 1.0, 2.0 }) {
        ArbnForm a(scaled(kCube, f));
        point_t mn, mx;
        ASSERT_EQ(rt_arbn_bbox(&a.in, &mn, &mx, nullptr), 0);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(mn[k], -1, 1e-12);
            EXPECT_NEAR(mx[k], 1, 1e-12);
        }
    }
    // Two parallel planes have no corner, so nothing widens the box. The call still returns 0, and
    // the minimum above the maximum is the only sign that the box is empty.
    ArbnForm two({ { 1, 0, 0, 1 }, { -1, 0, 0, 1 } });
    point_t mn, mx;
    ASSERT_EQ(rt_arbn_bbox(&two.in, &mn, &mx, nullptr), 0);
    EXPECT_GT(mn[0], mx[0]);
}

/* Moves and draws of the wireframe of p, and its points. */
void plot_of(const Planes &p, int *moves, int *draws, std::vector<std::vector<double>> *pts)
{
    ArbnForm f(p);
    struct ku_list head;
    ku_list_init(&head);
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ASSERT_EQ(rt_arbn_plot(&head, &f.in, nullptr, &tol, nullptr), 0);
    *moves = *draws = 0;
    for (struct ku_list *lp = head.forw; lp != &head; lp = lp->forw) {
        struct kn_vlist *vp = (struct kn_vlist *)lp;
        for (size_t i = 0; i < vp->nused; i++) {
            (vp->cmd[i] == KN_VLIST_LINE_MOVE ? *moves : *draws)++;
            pts->push_back({ vp->pt[i][0], vp->pt[i][1], vp->pt[i][2] });
        }
    }
    // The chunks go back to the shared free list instead of being freed. Each must be taken off
    // this list before it is inserted there, because its links can serve only one list at a time.
    while (!ku_list_is_empty(&head)) {
        struct ku_list *lp = head.forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
}

TEST(ArbnPlot, OneLinePerEdgeOnTheSolidsCorners)
{
    for (double f : { 1.0, 2.0 }) {
        SCOPED_TRACE(f);
        int moves, draws;
        std::vector<std::vector<double>> pts;
        plot_of(scaled(kCube, f), &moves, &draws, &pts);
        // A cube has 12 edges, and each is drawn by itself as one move and one draw. The pyramid
        // below has 4 base and 4 sloping edges, hence 8 draws.
        EXPECT_EQ(moves, 12);
        EXPECT_EQ(draws, 12);
        for (auto &q : pts)
            for (double x : q)
                EXPECT_NEAR(fabs(x), 1, 1e-12);
    }
    int moves, draws;
    std::vector<std::vector<double>> pts;
    plot_of(pyramid(), &moves, &draws, &pts);
    EXPECT_EQ(draws, 8);
}

TEST(ArbnRay, ANonFiniteDistanceGivesNoCornerAndIsRefused)
{
    Planes p = kCube;
    // Any corner computed with plane 4 is then not finite and must be discarded. That leaves plane
    // 4 without corners, so preparation refuses it in the same way as an unused plane, and the
    // plot has only finite points.
    p[4][3] = NAN;
    ArbnSolid s(p);
    kt::LogCapture log;
    EXPECT_EQ(s.prep(), RT_ARBN_PREP_NOT_CONVEX);
    int moves, draws;
    std::vector<std::vector<double>> pts;
    plot_of(p, &moves, &draws, &pts);
    for (auto &q : pts)
        for (double x : q)
            EXPECT_TRUE(isfinite(x));
}

} // namespace
