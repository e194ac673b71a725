/*
 * joint_test.cpp: the joint row: the body against bytes written out by
 * hand and read back through a database, placement and normalizing of the
 * directions, the refusal of unreadable bodies and singular matrices,
 * describe, the three-circle wireframe, the null B-rep, the prepared
 * state outliving the internal form, the fatal surface slots, picking,
 * and drags checked on the objects read back from the database.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aux_test_util.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vlist.h"
#include "plot_test_util.h"
#include "virer/comb.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/joint.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_selection.h"
#include "virer/rt_tree.h"
#include "kt_fatal.h"
#include "walk_test_util.h"

namespace {

// Builds a joint record on the heap for the tests below. A null v1 or v2 stands for the default
// direction, z for vector1 and x for vector2, so the defaults are already of unit length and at
// right angles. No test frees the record directly: it is handed to aux::wrap, whose internal is
// later released with rt_db_free_internal, or to wdb_export.
struct rt_joint_internal *new_joint(const double loc[3], const char *rp1, const char *rp2 = "",
                                    const double v1[3] = nullptr, const double v2[3] = nullptr,
                                    double value = 0.5)
{
    static const double z[3] = { 0, 0, 1 }, x[3] = { 1, 0, 0 };
    struct rt_joint_internal *j =
        (struct rt_joint_internal *)ku_calloc(1, sizeof(*j), "test joint");
    j->magic = RT_JOINT_INTERNAL_MAGIC;
    KN_VMOVE(j->location, loc);
    KN_VMOVE(j->vector1, v1 ? v1 : z);
    KN_VMOVE(j->vector2, v2 ? v2 : x);
    j->value = value;
    // Both strings are initialised before anything is copied in, and this is done for an empty
    // path too, so the record holds two usable strings whatever the arguments.
    ku_vls_init(&j->reference_path_1);
    ku_vls_init(&j->reference_path_2);
    ku_vls_strcpy(&j->reference_path_1, rp1);
    ku_vls_strcpy(&j->reference_path_2, rp2);
    return j;
}

// Lays out the stored form by hand: ten big-endian doubles (location, vector1, vector2, value), 80
// bytes, then the two paths, each closed by a zero byte. The shortest whole body is therefore 82
// bytes, with both paths empty. The caller must give exactly ten numbers, since the count is not
// checked here.
aux::Bytes joint_body(const std::vector<double> &ten, const char *rp1, const char *rp2)
{
    aux::Bytes b;
    for (double d : ten)
        aux::be_double(b, d);
    aux::text(b, rp1);
    aux::text(b, rp2);
    return b;
}

const struct rt_joint_internal *rec(const struct rt_db_internal *in)
{
    return (const struct rt_joint_internal *)in->idb_ptr;
}

// Starts from a freshly initialised internal each time, so a null idb_ptr after a refusal shows
// that the import attached no record. A null mat means no placement.
int import(struct rt_db_internal *in, const aux::Bytes &b, const fastf_t *mat = nullptr)
{
    struct ku_external e = aux::view(b);
    rt_db_internal_init(in);
    return rt_joint_import5(in, &e, mat, nullptr, nullptr);
}

// The three coordinates differ, so a mix-up of axes changes the result and shows up in the
// comparisons.
const double kLoc[3] = { 1, 2, 3 };

TEST(JointStorage, BodyAgainstBytesWrittenByHandThroughADatabase)
{
    // The expected size is 80 bytes of doubles plus two zero bytes, plus the characters of both
    // paths: "a/b" adds 3, while "top/arm" and "top/base" add 7 and 8.
    const struct {
        const char *rp1, *rp2;
        size_t size;
    } cases[] = {
        { "a/b", "", 82 + 3 },
        { "top/arm", "top/base", 82 + 7 + 8 },
        { "", "", 82 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rp1);
        aux::Db db;
        const double v1[3] = { 0, 1, 0 };
        ASSERT_EQ(wdb_export(db.wdb(), "j", new_joint(kLoc, c.rp1, c.rp2, v1), ID_JOINT, 25.4), 0);
        // Of the ten numbers only the location takes the factor 25.4, so 1, 2, 3 become 25.4,
        // 50.8, 76.2. The directions and the value 0.5 must reach the file unscaled.
        aux::Bytes want =
            joint_body({ 1 * 25.4, 2 * 25.4, 3 * 25.4, 0, 1, 0, 1, 0, 0, 0.5 }, c.rp1, c.rp2);
        EXPECT_EQ(want.size(), c.size);
        EXPECT_EQ(db.body("j"), want);
        struct rt_db_internal in;
        ASSERT_EQ(db.get("j", &in), ID_JOINT);
        // Reading back applies no conversion, so the location keeps the scaled 50.8 it was stored
        // with.
        EXPECT_DOUBLE_EQ(rec(&in)->location[1], 2 * 25.4);
        EXPECT_EQ(rec(&in)->vector1[1], 1);
        EXPECT_EQ(rec(&in)->value, 0.5);
        EXPECT_STREQ(ku_vls_addr(&rec(&in)->reference_path_1), c.rp1);
        EXPECT_STREQ(ku_vls_addr(&rec(&in)->reference_path_2), c.rp2);
        rt_db_free_internal(&in);
    }
}

// A direction is divided by its length only when that length is clearly off 1. Length 2 is brought
// to 1 and (3, 0, 4), of length 5, becomes (0.6, 0, 0.8), but 1.0005 is near enough to be kept as
// it is. Vector2, stored as (0, 5, 0), goes through the same step.
TEST(JointStorage, PlacementAndNormalizingOfTheDirections)
{
    const struct {
        double v1[3];
        double want[3];
    } cases[] = {
        { { 0, 0, 2 }, { 0, 0, 1 } },
        { { 0, 0, 1.0005 }, { 0, 0, 1.0005 } },
        { { 3, 0, 4 }, { 0.6, 0, 0.8 } },
    };
    mat_t m;
    KN_MAT_IDN(m);
    // Element 3 is the x translation. It moves the location from 1 to 11 but must not touch the
    // directions, which is why the wanted vectors in the table carry no trace of the 10.
    m[3] = 10;
    for (const auto &c : cases) {
        struct rt_db_internal in;
        ASSERT_EQ(import(&in,
                         joint_body({ 1, 2, 3, c.v1[0], c.v1[1], c.v1[2], 0, 5, 0, 7 }, "a", "b"),
                         m),
                  0);
        EXPECT_EQ(rec(&in)->location[0], 11);
        EXPECT_EQ(rec(&in)->location[1], 2);
        EXPECT_EQ(rec(&in)->location[2], 3);
        for (int k = 0; k < 3; k++)
            EXPECT_DOUBLE_EQ(rec(&in)->vector1[k], c.want[k]);
        EXPECT_EQ(rec(&in)->vector2[1], 1);
        EXPECT_EQ(rec(&in)->value, 7);
        rt_db_free_internal(&in);
    }
}

// Each case breaks one rule of the body or the matrix and must be refused with its own message.
// The lengths step across the boundary: 80 bytes or fewer hold no path at all, while 81 bytes pass
// that check and fail on the second path instead.
TEST(JointStorage, UnreadableBodiesZeroDirectionsAndSingularMatricesAreRefused)
{
    aux::Bytes good = joint_body({ 1, 2, 3, 0, 0, 1, 1, 0, 0, 0 }, "a", "b");
    aux::Bytes eighty(good.begin(), good.begin() + 80), one_path = eighty;
    one_path.push_back(0); /* 81 bytes: the second path has no zero byte */
    aux::Bytes no_zero = eighty;
    // These 83 bytes are long enough for two paths, so only a search for the zero byte that stays
    // within the body can reject them.
    no_zero.insert(no_zero.end(), { 'a', 'b', 'c' });
    mat_t flat;
    KN_MAT_IDN(flat);
    // The element is small but not zero, so the refusal has to come from a tolerance and not from
    // a comparison with exactly 0.
    flat[15] = 0.0009;
    const struct {
        const char *what;
        aux::Bytes b;
        const fastf_t *mat;
        const char *msg;
    } cases[] = {
        { "empty", {}, nullptr, "holds no reference paths" },
        { "50 bytes", aux::Bytes(good.begin(), good.begin() + 50), nullptr,
          "holds no reference paths" },
        { "80 bytes", eighty, nullptr, "holds no reference paths" },
        { "81 bytes", one_path, nullptr, "reference path 2 has no terminating zero byte" },
        { "no zero byte", no_zero, nullptr, "reference path 1 has no terminating zero byte" },
        { "zero vector1", joint_body({ 1, 2, 3, 0, 0, 0, 1, 0, 0, 0 }, "a", "b"), nullptr,
          "rt_joint_import5:  bad vector1, len=0\n" },
        { "zero vector2", joint_body({ 1, 2, 3, 0, 0, 1, 0, 0, 0, 0 }, "a", "b"), nullptr,
          "rt_joint_import5:  bad vector2, len=0\n" },
        { "element 15 near 0", good, flat, "rt_joint_import5, scale factor near zero.\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_db_internal in;
        // A new capture for each case keeps the message of an earlier case from satisfying this
        // one's search.
        kt::LogCapture cap;
        EXPECT_EQ(import(&in, c.b, c.mat), RT_JOINT_BAD);
        // A refused import leaves no record behind, so the loop has nothing to release.
        EXPECT_EQ(in.idb_ptr, nullptr);
        EXPECT_NE(cap.text.find(c.msg), std::string::npos) << cap.text;
    }
    struct rt_db_internal in;
    aux::wrap(&in, ID_JOINT, new_joint(kLoc, "a"));
    // The version 4 entry points refuse even a good joint. The import is given the internal that
    // already holds one, and must leave that record in place, because it is used again and
    // released below.
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_joint_export4(&e, &in, 1, nullptr, nullptr), RT_JOINT_BAD);
    EXPECT_EQ(rt_joint_import4(&in, &e, nullptr, nullptr, nullptr), RT_JOINT_BAD);
    // The same good record under another type must be refused by the version 5 export, which shows
    // that the type is checked. It is set back to ID_JOINT before the internal is released, and
    // the external stays empty, so there is no buffer to free.
    in.idb_type = ID_GRIP;
    EXPECT_EQ(rt_joint_export5(&e, &in, 1, nullptr, nullptr), RT_JOINT_BAD);
    EXPECT_EQ(e.ext_buf, nullptr);
    in.idb_type = ID_JOINT;
    rt_db_free_internal(&in);
}

TEST(JointText, DescribeConvertsTheLocationAndPrintsTheRestAsHeld)
{
    struct rt_db_internal in;
    // A path this long shows that the description is not cut off at some fixed buffer size.
    std::string longpath(400, 'p');
    // The extra 1e-9 is lost in the printed form: the direction is expected to read as plain 1.
    const double v1[3] = { 0, 0, 1 + 1e-9 };
    aux::wrap(&in, ID_JOINT, new_joint(kLoc, longpath.c_str(), "x/y", v1, nullptr, 2.5));
    struct ku_vls s = KU_VLS_INIT_ZERO;
    // With verbosity 0 only the location line is written. The factor 0.5 turns (1, 2, 3) into
    // (0.5, 1, 1.5).
    EXPECT_EQ(rt_joint_describe(&s, &in, 0, 0.5), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "joint\n\tV (0.5, 1, 1.5)\n");
    ku_vls_free(&s);
    EXPECT_EQ(rt_joint_describe(&s, &in, 1, 0.5), 0);
    // The higher verbosity adds the directions, the value and both paths. The value stays 2.5
    // although the location is halved, because it is not a length to be converted here.
    EXPECT_EQ(std::string(ku_vls_addr(&s)), "joint\n\tV (0.5, 1, 1.5)\n\tV1 (0 0 1) V2 (1 0 0) "
                                            "A=2.5 RP1=" +
                                                longpath + " RP2=x/y\n");
    ku_vls_free(&s);
    /* the generic text slots go through the field table */
    EXPECT_EQ(OBJ[ID_JOINT].ft_get(&s, &in, "RP2"), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "x/y");
    ku_vls_free(&s);
    rt_db_free_internal(&in);
}

TEST(JointPlot, ThreeCirclesOfRadiusFiveAboutTheLocation)
{
    struct rt_db_internal in;
    aux::wrap(&in, ID_JOINT, new_joint(kLoc, "a"));
    pt::List l;
    ASSERT_EQ(rt_joint_plot(&l.head, &in, nullptr, nullptr, nullptr), 0);
    std::vector<pt::Cmd> c = l.cmds();
    // Each circle is one move and 16 draws, 17 commands, and three circles make 51.
    ASSERT_EQ(c.size(), 51u);
    // Index of the coordinate that stays constant in each circle: z for the first, x for the
    // second, y for the third. The order in which the plot emits the circles is thus part of what
    // is checked.
    const int flat_axis[3] = { 2, 0, 1 }; /* xy, yz and xz planes */
    for (int circle = 0; circle < 3; circle++)
        for (int i = 0; i < 17; i++) {
            const pt::Cmd &k = c[17 * circle + i];
            EXPECT_EQ(k.cmd, i ? KN_VLIST_LINE_DRAW : KN_VLIST_LINE_MOVE);
            double d[3] = { k.p[0] - 1, k.p[1] - 2, k.p[2] - 3 };
            EXPECT_NEAR(KN_MAGNITUDE(d), 5, 5e-5);
            // Compared exactly, unlike the radius: points in a coordinate plane through the
            // location must carry its coordinate without rounding.
            EXPECT_EQ(d[flat_axis[circle]], 0);
        }
    rt_db_free_internal(&in);
}

TEST(JointRay, PreparedStateOutlivesTheInternalFormAndSurfaceQueriesAreFatal)
{
    struct rt_db_internal in;
    aux::wrap(&in, ID_JOINT, new_joint(kLoc, "arm/link", "base"));
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    // Starting the minimum at infinity makes the later check for 0 meaningful, since only the prep
    // can have written that value.
    KN_VSETALL(st.st_min, INFINITY);
    ASSERT_EQ(rt_joint_prep(&st, &in, nullptr), 0);
    // The record is released before the prepared state is looked at. The paths must therefore be
    // copies held by the prepared state, because pointers into the record would now dangle.
    rt_db_free_internal(&in);
    const struct joint_specific *js = (const struct joint_specific *)st.st_specific;
    ASSERT_NE(js, nullptr);
    EXPECT_STREQ(js->reference_path_1, "arm/link");
    EXPECT_STREQ(js->reference_path_2, "base");
    EXPECT_EQ(js->location[2], 3);
    EXPECT_EQ(st.st_min[0], 0);
    EXPECT_EQ(st.st_max[2], 0);
    EXPECT_EQ(st.st_aradius, 0);
    {
        kt::LogCapture cap;
        rt_joint_print(&st);
        EXPECT_EQ(cap.text, "reference_path_1 = arm/link\nreference_path_2 = base\n"
                            "Value = 0.500000\n");
    }
    // A shot reports no hit, and does so without needing a ray, an application or a segment list,
    // which are all null here.
    EXPECT_EQ(rt_joint_shot(&st, nullptr, nullptr, nullptr), 0);
    struct hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    struct hit_curvature cv;
    struct hit_uv uv;
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_joint_norm(&h, &st, nullptr); }, &msg));
    EXPECT_EQ(msg, "rt_grp_norm: joints should never be hit.\n");
    EXPECT_TRUE(kt::raises_fatal([&] { rt_joint_curve(&cv, &h, &st); }, &msg));
    // Curvature and uv are fatal only when there is somewhere to put an answer. With a null output
    // both return quietly, as this call and the null uv below show.
    EXPECT_FALSE(kt::raises_fatal([&] { rt_joint_curve(nullptr, &h, &st); }));
    EXPECT_TRUE(kt::raises_fatal([&] { rt_joint_uv(nullptr, &st, &h, &uv); }, &msg));
    EXPECT_FALSE(kt::raises_fatal([&] { rt_joint_uv(nullptr, &st, &h, nullptr); }));
    rt_joint_free(&st);
    EXPECT_EQ(st.st_specific, nullptr);
    // Any non-null starting value will do. It is never used as a region, and it lets the null
    // check below prove that the tessellation cleared the pointer when it refused.
    struct nmgregion *r = (struct nmgregion *)&st;
    aux::wrap(&in, ID_JOINT, new_joint(kLoc, "a"));
    EXPECT_EQ(rt_joint_tess(&r, nullptr, &in, nullptr, nullptr), RT_JOINT_BAD);
    EXPECT_EQ(r, nullptr);
    rt_db_free_internal(&in);
}

/* Through the table: a joint has no surfaces, so the B-rep asked for
 * comes back null; a record of another type is a fatal error. */
TEST(JointBrep, TheRowSetsTheBrepToNullAndChecksTheRecord)
{
    ASSERT_NE(OBJ[ID_JOINT].ft_brep, nullptr);
    struct rt_db_internal in;
    aux::wrap(&in, ID_JOINT, new_joint(kLoc, "a"));
    kon::ON_Brep *b = reinterpret_cast<kon::ON_Brep *>(&in); /* any non-null pointer */
    OBJ[ID_JOINT].ft_brep(&b, &in, nullptr);
    EXPECT_EQ(b, nullptr);
    // A caller may pass no place for the result, and the row must then simply return.
    EXPECT_FALSE(kt::raises_fatal([&] { OBJ[ID_JOINT].ft_brep(nullptr, &in, nullptr); }));
    // Only the magic number is backed by storage here, so the check has to fail on it before any
    // other field of the record is read.
    uint32_t wrong = RT_JOINT_INTERNAL_MAGIC + 1;
    // A shallow copy that shares everything but the record pointer. Only the original internal is
    // released at the end, so the joint is freed once.
    struct rt_db_internal other = in;
    other.idb_ptr = &wrong;
    b = reinterpret_cast<kon::ON_Brep *>(&in);
    EXPECT_TRUE(kt::raises_fatal([&] { OBJ[ID_JOINT].ft_brep(&b, &other, nullptr); }));
    rt_db_free_internal(&in);
}

/* A joint in memory, a database of objects to drag, and the pick. */
class JointDrag : public ::testing::Test {
  protected:
    // The objects to be dragged live in this database, while the joint itself is kept only in
    // memory. That lets the tests compare stored bodies without the joint being among them.
    aux::Db db;
    struct rt_db_internal joint;
    // Null until a pick has filled it, which is how TearDown knows whether there is anything to
    // release. The selection pointer beside it refers to an entry of this set and is not freed
    // separately.
    struct rt_selection_set *set = nullptr;
    struct rt_selection *sel = nullptr;

    void SetUp() override
    {
        rt_db_internal_init(&joint);
    }
    // Releases the selections first, through the set's own callback, then the table, the set and
    // last the joint. It does not clear the set pointer, so a test that calls it midway has to
    // null that pointer itself before picking again, or a later TearDown could release the set
    // twice. The database is left alone.
    void TearDown() override
    {
        if (set) {
            for (int64_t i = 0; i < set->selections.end; i++)
                set->free_selection((struct rt_selection *)set->selections.buffer[i]);
            ku_ptbl_free(&set->selections);
            ku_free(set, "test selection set");
        }
        rt_db_free_internal(&joint);
    }
    /* The joint at kLoc moving rp1, picked by a ray through kLoc + off
     * along z. */
    void pick(const char *rp1, const double off[3])
    {
        aux::wrap(&joint, ID_JOINT, new_joint(kLoc, rp1));
        struct rt_selection_ray q;
        // Only x and y of the offset are used. The ray runs straight up z, so its point nearest
        // the location is level with it, and the picked offset equals the one passed in as long as
        // its z is 0.
        KN_VSET(q.start, kLoc[0] + off[0], kLoc[1] + off[1], -50);
        KN_VSET(q.dir, 0, 0, 1);
        set = rt_joint_find_selections(&joint, &q);
        ASSERT_NE(set, nullptr);
        // A failed assertion here ends only this helper, not the test that called it.
        ASSERT_EQ(set->selections.end, 1);
        sel = (struct rt_selection *)set->selections.buffer[0];
        ASSERT_NE(sel->item, nullptr);
    }
    // Valid only after a pick that succeeded, since it looks inside the current selection.
    struct joint_selection *js()
    {
        return (struct joint_selection *)sel->item;
    }
    // Applies one drag to the current selection and returns the answer of the library. The delta
    // is relative to the picked point as it stands now, so successive calls add up.
    int drag(double dx, double dy, double dz, int kind = RT_SELECTION_EDIT_TRANSLATE)
    {
        struct rt_selection_edit e;
        e.kind = kind;
        KN_VSET(e.delta, dx, dy, dz);
        return rt_joint_process_selection(&joint, db.dbip, sel, &e);
    }
    /* A sphere of radius 0.5 at kLoc + off. */
    void sphere(const char *name, const double off[3])
    {
        ASSERT_EQ(
            wt_sphere(db.wdb(), name, kLoc[0] + off[0], kLoc[1] + off[1], kLoc[2] + off[2], 0.5),
            0);
    }
    /* The centre of the sphere read back, relative to kLoc. */
    std::vector<double> centre(const char *name, const fastf_t *mat = nullptr)
    {
        struct rt_db_internal in;
        EXPECT_EQ(db.get(name, &in, mat), ID_ELL);
        const struct rt_ell_internal *e = (const struct rt_ell_internal *)in.idb_ptr;
        // Taken relative to the location, the centre before and after a turn can be compared
        // directly with unit directions such as (0, 1, 0).
        std::vector<double> c = { e->v[0] - kLoc[0], e->v[1] - kLoc[1], e->v[2] - kLoc[2] };
        rt_db_free_internal(&in);
        return c;
    }
    /* Every object's body, to show that nothing was written. */
    std::vector<aux::Bytes> bodies(const std::vector<const char *> &names)
    {
        std::vector<aux::Bytes> out;
        for (const char *n : names)
            out.push_back(db.body(n));
        return out;
    }
    /* The matrix of member in combination comb read back (identity when
     * it has none). */
    std::vector<double> member_mat(const char *comb, const char *member)
    {
        struct rt_db_internal in;
        EXPECT_EQ(db.get(comb, &in), ID_COMBINATION);
        const struct rt_comb_internal *c = (const struct rt_comb_internal *)in.idb_ptr;
        // The leaf belongs to the tree inside the internal, so its matrix is copied into the
        // vector before that internal is released.
        union tree *leaf = db_find_named_leaf(c->tree, member);
        std::vector<double> m(16);
        for (int i = 0; i < 16; i++)
            m[i] = leaf && leaf->tr_l.tl_mat ? leaf->tr_l.tl_mat[i] : kn_mat_identity[i];
        rt_db_free_internal(&in);
        return m;
    }
};

// Allows for the rounding of a rotation, so a component expected to be 0 may come back as a tiny
// number.
void expect_vec(const std::vector<double> &got, double x, double y, double z)
{
    EXPECT_NEAR(got[0], x, 1e-12);
    EXPECT_NEAR(got[1], y, 1e-12);
    EXPECT_NEAR(got[2], z, 1e-12);
}

const double kX[3] = { 1, 0, 0 };

// The ray passes through x = 4, y = -2. Its nearest point to the location (1, 2, 3) is (4, -2, 3),
// which gives the offset (3, -4, 0).
TEST_F(JointDrag, PickIsTheNearestPointOfTheRayToTheLocation)
{
    const double off[3] = { 3, -4, 0 };
    pick("s", off);
    EXPECT_EQ(js()->kind, 1);
    expect_vec({ js()->offset[0], js()->offset[1], js()->offset[2] }, 3, -4, 0);
}

TEST_F(JointDrag, QuarterTurnOfATopLevelObjectAboutZThroughTheLocation)
{
    sphere("s", kX);
    pick("s", kX);
    // The offset (1, 0, 0) plus the delta gives (0, 1, 0), a quarter turn about z. The path has a
    // single name, so there is no member matrix to change and the sphere itself is rewritten.
    ASSERT_EQ(drag(-1, 1, 0), 0);
    expect_vec(centre("s"), 0, 1, 0);
    expect_vec({ js()->offset[0], js()->offset[1], js()->offset[2] }, 0, 1, 0);
    /* the next drag continues from there */
    ASSERT_EQ(drag(-1, -1, 0), 0);
    // From (0, 1, 0) this delta leads to (-1, 0, 0), another quarter turn. Had the first drag not
    // updated the stored offset, the turn would have been worked out from the wrong direction.
    expect_vec(centre("s"), -1, 0, 0);
}

TEST_F(JointDrag, MemberWithoutAMatrixGetsTheTurnAndOneWithAMatrixIsMultiplied)
{
    sphere("s", kX);
    ASSERT_EQ(wt_comb(db.wdb(), "g", "l s"), 0);
    const double up[3] = { 0, 0, 10 };
    sphere("t", up);
    // The sphere sits 10 above the location and the member's matrix lowers it by 10, so it starts
    // with a matrix that must survive the drag.
    ASSERT_EQ(wt_comb(db.wdb(), "h", ("l t " + wt_xlate(0, 0, -10)).c_str()), 0);

    pick("g/s", kX);
    ASSERT_EQ(drag(-1, 1, 0), 0);
    std::vector<double> m = member_mat("g", "s");
    /* R: kLoc + x goes to kLoc + y */
    double p[3] = { kLoc[0] + 1, kLoc[1], kLoc[2] }, q[3];
    KN_MAT4X3PNT(q, m.data(), p);
    expect_vec({ q[0] - kLoc[0], q[1] - kLoc[1], q[2] - kLoc[2] }, 0, 1, 0);
    expect_vec(centre("s"), 1, 0, 0); /* the solid itself is untouched */

    /* a member that already holds a translation T becomes T R */
    TearDown();
    SetUp();
    set = nullptr;
    pick("h/t", kX);
    ASSERT_EQ(drag(-1, 1, 0), 0);
    m = member_mat("h", "t");
    // This point is 10 above the location and 1 along x. The old translation brings it level and
    // the quarter turn takes x to y, so the result is right only if the matrix holds both.
    double r[3] = { kLoc[0] + 1, kLoc[1], kLoc[2] + 10 }, s[3];
    KN_MAT4X3PNT(s, m.data(), r);
    expect_vec({ s[0] - kLoc[0], s[1] - kLoc[1], s[2] - kLoc[2] }, 0, 1, 0);
}

// A move with components as small as 0.0004 and the kind that edits nothing both count as success
// without a write. An unknown kind, and a selection without an item, are refused. In none of these
// cases may the picked offset move.
TEST_F(JointDrag, SmallMovesAndOtherKindsChangeNothing)
{
    sphere("s", kX);
    pick("s", kX);
    std::vector<aux::Bytes> before = bodies({ "s" });
    EXPECT_EQ(drag(0.0004, 0, -0.0004), 0);
    EXPECT_EQ(drag(-1, 1, 0, RT_SELECTION_EDIT_NONE), 0);
    EXPECT_EQ(drag(-1, 1, 0, 7), RT_JOINT_BAD);
    EXPECT_EQ(bodies({ "s" }), before);
    expect_vec({ js()->offset[0], js()->offset[1], js()->offset[2] }, 1, 0, 0);
    struct rt_selection empty = { nullptr };
    struct rt_selection_edit e = { RT_SELECTION_EDIT_TRANSLATE, { -1, 1, 0 } };
    EXPECT_EQ(rt_joint_process_selection(&joint, db.dbip, &empty, &e), RT_JOINT_BAD);
}

TEST_F(JointDrag, FailuresAnswerMinusOneAndWriteNothing)
{
    sphere("s", kX);
    sphere("u", kX);
    ASSERT_EQ(wt_comb(db.wdb(), "g", "l s"), 0);
    const std::vector<const char *> all = { "s", "u", "g" };
    const double zero[3] = { 0, 0, 0 };
    // The cases fail at different depths. "g/u" gets furthest: both objects exist, but u is not a
    // member of g, so the failure comes only when the member's matrix is sought. In the last case
    // the pick is on the location itself, which leaves no direction to turn from.
    const struct {
        const char *rp1;
        const double *off;
        const char *msg;
    } cases[] = {
        { "", kX, "lookup failed\n" },
        { "nothere", kX, "lookup failed\n" },
        { "g/nothere", kX, "lookup failed\n" },
        { "g/u", kX, "couldn't lookup member to edit matrix\n" },
        { "s", zero, "offset of zero length" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rp1);
        std::vector<aux::Bytes> before = bodies(all);
        TearDown();
        SetUp();
        set = nullptr;
        pick(c.rp1, c.off);
        kt::LogCapture cap;
        EXPECT_EQ(drag(-1, 1, 0), RT_JOINT_BAD);
        EXPECT_NE(cap.text.find(c.msg), std::string::npos) << cap.text;
        EXPECT_EQ(bodies(all), before);
        // A failed drag must keep the old offset too, otherwise the next drag would start from a
        // position the object never reached.
        expect_vec({ js()->offset[0], js()->offset[1], js()->offset[2] }, c.off[0], c.off[1],
                   c.off[2]);
    }
}

TEST_F(JointDrag, ParallelMovesStayFiniteAndTurnNothing)
{
    sphere("s", kX);
    ASSERT_EQ(wt_comb(db.wdb(), "g", "l s"), 0);
    const double off[3] = { 0.1, 0.7, 0 };
    pick("g/s", off);
    /* n = 3 s: the cosine may round past 1 */
    ASSERT_EQ(drag(0.2, 1.4, 0), 0);
    // The offset (0.1, 0.7, 0) grows to three times itself, so the angle is 0. An arc cosine of a
    // value just above 1 would give NaN, which is why the elements are first tested for being
    // finite.
    std::vector<double> m = member_mat("g", "s");
    for (int i = 0; i < 16; i++) {
        EXPECT_TRUE(isfinite(m[i])) << i;
        // Wider than the 1e-12 used elsewhere: near 1, an error of 1e-16 in a cosine corresponds
        // to an angle of about 1.5e-8.
        EXPECT_NEAR(m[i], kn_mat_identity[i], 1e-7) << i;
    }
}

TEST_F(JointDrag, HalfTurnWithoutAnAxisWritesNothing)
{
    sphere("s", kX);
    pick("s", kX);
    std::vector<aux::Bytes> before = bodies({ "s" });
    kt::LogCapture cap;
    // The offset goes from (1, 0, 0) to (-1, 0, 0). Opposite directions have a zero cross product,
    // so infinitely many axes would do the half turn and none can be chosen.
    EXPECT_EQ(drag(-2, 0, 0), RT_JOINT_BAD);
    EXPECT_NE(cap.text.find("half turn without an axis"), std::string::npos) << cap.text;
    EXPECT_EQ(bodies({ "s" }), before);
}

/* A joint prepares to no size, so the loader drops it as dead; its
 * prepared state must still go back (the sanitizer build checks for
 * leaks), and the other region loads and prepares. */
TEST(JointRay, TheLoaderDropsAJointAndReleasesItsPreparedState)
{
    aux::Db db;
    ASSERT_EQ(wdb_export(db.wdb(), "j", new_joint(kLoc, "a/b", "c"), ID_JOINT, 1.0), 0);
    // The centre stays at the origin because the record is zeroed, so this is a unit sphere, the
    // one primitive with a size.
    struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "test ell");
    e->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(e->a, 1, 0, 0);
    KN_VSET(e->b, 0, 1, 0);
    KN_VSET(e->c, 0, 0, 1);
    ASSERT_EQ(wdb_export(db.wdb(), "s", e, ID_ELL, 1.0), 0);
    wt_comb_opts reg;
    reg.region = 1;
    ASSERT_EQ(wt_comb(db.wdb(), "j.r", "l j", reg), 0);
    ASSERT_EQ(wt_comb(db.wdb(), "s.r", "l s", reg), 0);
    ASSERT_EQ(wt_comb(db.wdb(), "all", "u {l j.r} {l s.r}"), 0);
    kt::LogCapture log;
    struct rt_i *rtip = rt_new_rti(db.dbip);
    ASSERT_NE(rtip, nullptr);
    // Loading succeeds as a whole although one region is dropped on the way.
    ASSERT_EQ(rt_gettree(rtip, "all"), 0);
    EXPECT_NE(log.text.find("j.r has no live primitives, dropped"), std::string::npos) << log.text;
    rt_prep(rtip);
    // Of the two regions under "all" only s.r is left after preparation.
    EXPECT_EQ(rtip->nregions, 1u);
    rt_free_rti(rtip);
}

} // namespace
