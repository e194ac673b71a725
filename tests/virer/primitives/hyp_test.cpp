/*
 * hyp_test.cpp: the hyperboloid of one sheet: storage against the byte
 * layout and matrices, describe and box, the records every slot refuses,
 * the ray slots against the solid's definition (closed forms, sign
 * changes of the long-double implicit function along random rays, a
 * rotated and moved copy), normals against its gradient, curvatures
 * against the surface's own sag measured by bisection, surface
 * parameters, the measures against an integral of the sections, and the
 * wireframe's layout and points.
 */
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/hyp.h"
#include "virer/primitives/hyp_ray.h"
#include "voziva/nmg.h"
#include "hyp_test_util.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"
#include "plot_test_util.h"
#include "prim_ray_test_util.h"

namespace {

// Adapts a shape to the ray fixture. The base is built before anything of the derived class
// exists, so the record it is handed comes from a static function rather than from a member.
struct HypSolid : PrimSolid {
    explicit HypSolid(const HypShape &s) : PrimSolid(ID_HYP, rec(s), sizeof(struct rt_hyp_internal))
    {}
    static const struct rt_hyp_internal *rec(const HypShape &s)
    {
        // The buffer outlives the call, so the returned pointer stays usable while the base is
        // constructed. The next HypSolid built on the same thread overwrites its contents.
        static thread_local struct rt_hyp_internal h;
        h = hyp_record_of(s);
        return &h;
    }
};

/* An internal form holding a copy of the shape's record. */
struct HypForm {
    struct rt_db_internal in;
    // Builds the form in the state the slots expect: cleared first, then tagged with the type and
    // its method row, then given a heap record. The record comes from ku_malloc because the form
    // owns it and releases it through rt_db_free_internal.
    explicit HypForm(const HypShape &s)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_HYP;
        in.idb_meth = &OBJ[ID_HYP];
        struct rt_hyp_internal *h = (struct rt_hyp_internal *)ku_malloc(sizeof(*h), "test hyp");
        *h = hyp_record_of(s);
        in.idb_ptr = h;
    }
    ~HypForm()
    {
        rt_db_free_internal(&in);
    }
    // A copy would share idb_ptr, and both destructors would then free the same record.
    HypForm(const HypForm &) = delete;
    HypForm &operator=(const HypForm &) = delete;
};

// Lays out the expected body: V, H and A fill bytes 0 to 71 as nine doubles, then b at 72, bnr at
// 80 and the reserved double at 88. For example A[1] has i = 2 and k = 1 and lands at 24 * 2 + 8 =
// 56.
ot_bytes body_of(const HypShape &s, double last = 0)
{
    ot_bytes b(96);
    const double *src[3] = { s.V, s.H, s.A };
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            ot_put_be_double(&b[24 * i + 8 * k], src[i][k]);
    ot_put_be_double(&b[72], s.b);
    ot_put_be_double(&b[80], s.bnr);
    ot_put_be_double(&b[88], last);
    return b;
}

/* ------------------------------------------------------------ storage */

TEST(HypStorage, BodyIsTwelveDoublesWithBnrUnscaled)
{
    const HypShape s = { { 1, 2, 3 }, { 0, 0, 4 }, { 5, 0, 0 }, 6, 0.25 };
    HypForm f(s);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_hyp_export5(&ext, &f.in, 25.4, nullptr, nullptr), 0);
    // The expected record has its lengths scaled as the export does: H[2] becomes 4 * 25.4 =
    // 101.6. bnr is a ratio of two lengths, so it stays at 0.25.
    HypShape big = s;
    for (double *p : { big.V, big.H, big.A })
        for (int k = 0; k < 3; k++)
            p[k] *= 25.4;
    big.b *= 25.4;
    // Comparing whole byte strings also pins the total length at 96 and the reserved last double
    // at zero, which is body_of's default.
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), body_of(big));

    mat_t twice;
    memcpy(twice, kn_mat_identity, sizeof(twice));
    // Element 15 is the homogeneous divisor, so 0.5 doubles positions and lengths alike.
    twice[15] = 0.5;
    // A null matrix has to act as the identity, hence the factor 1 for it and 2 for the scaling
    // matrix. Both passes read the one exported body, which is why it is freed after the loop.
    for (const fastf_t *mat : { (const fastf_t *)nullptr, (const fastf_t *)twice }) {
        double k = mat ? 2 : 1;
        SCOPED_TRACE(k);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(rt_hyp_import5(&in, &ext, mat, nullptr, nullptr), 0);
        EXPECT_EQ(in.idb_type, ID_HYP);
        EXPECT_EQ(in.idb_meth, &OBJ[ID_HYP]);
        const struct rt_hyp_internal *h = (const struct rt_hyp_internal *)in.idb_ptr;
        for (int j = 0; j < 3; j++) {
            EXPECT_DOUBLE_EQ(h->V[j], big.V[j] * k);
            EXPECT_DOUBLE_EQ(h->H[j], big.H[j] * k);
            EXPECT_DOUBLE_EQ(h->A[j], big.A[j] * k);
        }
        EXPECT_DOUBLE_EQ(h->b, big.b * k);
        // Compared exactly, since the ratio must come through without any arithmetic on it, even
        // under the scaling matrix.
        EXPECT_EQ(h->bnr, 0.25);
        rt_db_free_internal(&in);
    }
    ku_free_external(&ext);
}

TEST(HypStorage, ReservedDoubleIgnoredAndTinyScaleMakesBInfinite)
{
    ot_bytes b = body_of(kHyp, 12345);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // The external borrows the vector's storage, so it must not be passed to ku_free_external; the
    // vector releases the bytes.
    ext.ext_buf = b.data();
    ext.ext_nbytes = b.size();
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    // Dividing by 1e-80 enlarges lengths by a factor of 1e80. The import is still expected to
    // succeed and leave an infinite b, so turning the record down falls to rt_hyp_check.
    m[15] = 1e-80;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_hyp_import5(&in, &ext, m, nullptr, nullptr), 0);
    const struct rt_hyp_internal *h = (const struct rt_hyp_internal *)in.idb_ptr;
    EXPECT_TRUE(isinf(h->b) && h->b > 0);
    EXPECT_EQ(h->bnr, 0.5);
    /* such a record is not a solid */
    EXPECT_EQ(rt_hyp_check(h), RT_HYP_NOT_FINITE);
    rt_db_free_internal(&in);
}

TEST(HypStorage, BodiesOfOtherLengthsAreRefused)
{
    // One double short of the 96-byte body, one double too long, and no body at all.
    for (size_t n : { 88, 104, 0 }) {
        SCOPED_TRACE(n);
        ot_bytes b(n, 0);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        // data() of an empty vector may or may not be null, so the empty case passes null
        // explicitly.
        ext.ext_buf = n ? b.data() : nullptr;
        ext.ext_nbytes = n;
        struct rt_db_internal in;
        // The form has to be cleared before the call, because the last check reads idb_ptr to show
        // that a refused import attached no record. For the same reason nothing is freed here.
        rt_db_internal_init(&in);
        kt::LogCapture log;
        EXPECT_EQ(rt_hyp_import5(&in, &ext, nullptr, nullptr, nullptr), RT_HYP_BAD);
        EXPECT_NE(log.text.find("rt_hyp_import5: body of"), std::string::npos);
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
}

TEST(HypStorage, ExportRefusesOtherTypes)
{
    HypForm f(kHyp);
    f.in.idb_type = ID_EHY;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_hyp_export5(&ext, &f.in, 1, nullptr, nullptr), RT_HYP_BAD);
    EXPECT_EQ(ext.ext_buf, nullptr);
    // Puts the real type back so that the destructor releases the form under the type it was built
    // with.
    f.in.idb_type = ID_HYP;
}

TEST(HypStorage, DescribeAndBox)
{
    const HypShape s = { { 1, 2, 3 }, { 0, 0, 10 }, { 3, 0, 0 }, 2, 0.5 };
    HypForm f(s);
    struct ku_vls v = KU_VLS_INIT_ZERO;
    EXPECT_EQ(rt_hyp_describe(&v, &f.in, 0, 1), 0);
    EXPECT_EQ(ot_vls(&v), "truncated general hyp (HYP)\n");
    // Empties the string so that the next comparison sees the verbose text alone, not the title
    // line already held.
    ku_vls_trunc(&v, 0);
    // The last argument scales the lengths shown: |H| = 10 prints as 1 and b = 2 as 0.2, while the
    // ratio still prints as 0.5.
    EXPECT_EQ(rt_hyp_describe(&v, &f.in, 1, 0.1), 0);
    EXPECT_EQ(ot_vls(&v), "truncated general hyp (HYP)\n"
                          "\tV (0.1, 0.2, 0.3)\n"
                          "\tH (0, 0, 1) mag=1\n"
                          "\tA (0.3, 0, 0)\n"
                          "\tMag B=0.2\n"
                          "\tNeck to Base Ratio=0.5\n");
    ku_vls_free(&v);

    HypForm g(kHyp);
    point_t lo, hi;
    EXPECT_EQ(rt_hyp_bbox(&g.in, &lo, &hi, nullptr), 0);
    // The section is widest at the two ends, so the box follows from the end ellipses: |A| = 3
    // along x, b = 2 along y, and H from 0 to 10. The neck adds nothing to it.
    const double elo[3] = { -3, -2, 0 }, ehi[3] = { 3, 2, 10 };
    for (int k = 0; k < 3; k++) {
        EXPECT_DOUBLE_EQ(lo[k], elo[k]);
        EXPECT_DOUBLE_EQ(hi[k], ehi[k]);
    }
    EXPECT_EQ(rt_hyp_params(nullptr, &g.in), 0);
}

TEST(HypStorage, RowTextAndTransformSlots)
{
    HypForm f(kHyp);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_HYP].ft_get(&s, &f.in, "bnr"), 0);
    EXPECT_EQ(ot_vls(&s), "0.5");
    // Name and value pairs, four words in all. The new A points along y and so remains
    // perpendicular to H, which keeps the record a valid solid for the transform below.
    const char *argv[] = { "b", "4", "A", "0 3 0" };
    ASSERT_EQ(OBJ[ID_HYP].ft_adjust(&s, &f.in, 4, argv), 0);
    ku_vls_free(&s);
    const struct rt_hyp_internal *h = (const struct rt_hyp_internal *)f.in.idb_ptr;
    EXPECT_EQ(h->b, 4);
    EXPECT_EQ(h->A[1], 3);
    /* moved by (1, 2, 3) and scaled by 2 through the export and import */
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    // Elements 3, 7 and 11 hold the translation and element 15 the divisor. The point V goes from
    // the origin to (1, 2, 3) / 0.5 = (2, 4, 6), while H and A are directions and take the scale
    // without the shift: 10 becomes 20 and 3 becomes 6.
    m[3] = 1, m[7] = 2, m[11] = 3, m[15] = 0.5;
    struct db_i v5 = ot_fake_dbi(5);
    ASSERT_EQ(OBJ[ID_HYP].ft_xform(&f.in, m, &f.in, 0, &v5), 0);
    // Input and output are the same form here, so the record may have been replaced by the
    // transform and the pointer must be fetched again.
    h = (const struct rt_hyp_internal *)f.in.idb_ptr;
    EXPECT_DOUBLE_EQ(h->V[0], 2);
    EXPECT_DOUBLE_EQ(h->V[2], 6);
    EXPECT_DOUBLE_EQ(h->H[2], 20);
    EXPECT_DOUBLE_EQ(h->A[1], 6);
    EXPECT_DOUBLE_EQ(h->b, 8);
    EXPECT_EQ(h->bnr, 0.5);
}

/* ----------------------------------------------------------- validity */

struct BadCase {
    const char *what;
    HypShape s;
    int why;
};

// The reasons are told apart as well as the refusals. A NaN ratio counts as not finite rather than
// out of range. A ratio of 1e-300 lies between 0 and 1, yet leaves neck semi-axes near 3e-300 and
// 2e-300, which are too small. In the last case all inputs are finite, but the record is still
// reported as not finite because of the disproportion between H and A.
const BadCase kBad[] = {
    { "zero H", { { 0, 0, 0 }, { 0, 0, 0 }, { 3, 0, 0 }, 2, 0.5 }, RT_HYP_TOO_SMALL },
    { "zero A", { { 0, 0, 0 }, { 0, 0, 10 }, { 0, 0, 0 }, 2, 0.5 }, RT_HYP_TOO_SMALL },
    { "zero b", { { 0, 0, 0 }, { 0, 0, 10 }, { 3, 0, 0 }, 0, 0.5 }, RT_HYP_TOO_SMALL },
    { "negative b", { { 0, 0, 0 }, { 0, 0, 10 }, { 3, 0, 0 }, -2, 0.5 }, RT_HYP_TOO_SMALL },
    { "bnr 0", { { 0, 0, 0 }, { 0, 0, 10 }, { 3, 0, 0 }, 2, 0 }, RT_HYP_BAD_RATIO },
    { "bnr above 1", { { 0, 0, 0 }, { 0, 0, 10 }, { 3, 0, 0 }, 2, 1.5 }, RT_HYP_BAD_RATIO },
    { "bnr NaN", { { 0, 0, 0 }, { 0, 0, 10 }, { 3, 0, 0 }, 2, NAN }, RT_HYP_NOT_FINITE },
    { "neck vanishing", { { 0, 0, 0 }, { 0, 0, 10 }, { 3, 0, 0 }, 2, 1e-300 }, RT_HYP_TOO_SMALL },
    { "V infinite", { { INFINITY, 0, 0 }, { 0, 0, 10 }, { 3, 0, 0 }, 2, 0.5 }, RT_HYP_NOT_FINITE },
    { "A tilted 1 degree",
      { { 0, 0, 0 }, { 0, 0, 10 }, { 3 * cos(M_PI / 180), 0, 3 * sin(M_PI / 180) }, 2, 0.5 },
      RT_HYP_NOT_PERP },
    { "H huge against A",
      { { 0, 0, 0 }, { 0, 0, 1e-8 }, { 1e300, 0, 0 }, 2, 0.5 },
      RT_HYP_NOT_FINITE },
};

TEST(HypValidity, EverySlotRefusesWhatMakesNoSolid)
{
    const struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    // Each record goes through the check, prep, plot and tessellation in turn, so that no slot can
    // accept a shape that another refuses.
    for (const BadCase &c : kBad) {
        SCOPED_TRACE(c.what);
        struct rt_hyp_internal h = hyp_record_of(c.s);
        EXPECT_EQ(rt_hyp_check(&h), c.why);
        {
            kt::LogCapture log;
            HypSolid s(c.s);
            EXPECT_NE(s.prep(), 0);
            // A failed prep must leave no private data attached to the solid.
            EXPECT_EQ(s.st.st_specific, nullptr);
            EXPECT_NE(log.text.find("rt_hyp_prep: "), std::string::npos) << log.text;
        }
        HypForm f(c.s);
        pt::List l;
        EXPECT_EQ(rt_hyp_plot(&l.head, &f.in, &ttol, &tol, nullptr), RT_HYP_PLOT_INVALID);
        EXPECT_TRUE(l.cmds().empty());
        // A fresh model for each case, so that the empty region list below shows that this refusal
        // left nothing behind in it.
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        EXPECT_EQ(rt_hyp_tess(&r, m, &f.in, &ttol, &tol), RT_HYP_TESS_FAIL);
        EXPECT_TRUE(ku_list_is_empty(&m->r_hd));
        nmg_km(m);
    }
}

TEST(HypValidity, AStraightCylinderAndANearlyPerpendicularAAreSolids)
{
    HypShape cyl = kHyp;
    // At ratio 1 the neck is as wide as the ends and the side is a straight elliptic cylinder.
    // This is the upper limit of the ratio and is still accepted.
    cyl.bnr = 1;
    HypShape near = kHyp;
    // The cosine is about 0.0029 / 3 and passes, whereas the 1 degree tilt in kBad has a cosine of
    // about 0.0175 and is refused.
    KN_VSET(near.A, 3, 0, 0.0029); /* cos 0.00097 */
    for (const HypShape &s : { cyl, near }) {
        struct rt_hyp_internal h = hyp_record_of(s);
        EXPECT_EQ(rt_hyp_check(&h), RT_HYP_OK);
        HypSolid solid(s);
        EXPECT_EQ(solid.prep(), 0);
    }
}

/* --------------------------------------------------------------- rays */

std::vector<std::pair<double, double>> spans(const std::vector<struct seg *> &segs)
{
    // List order is kept, so comparing the result by index also checks the order of the segments
    // along the ray.
    std::vector<std::pair<double, double>> out;
    for (auto *s : segs)
        out.push_back({ s->seg_in.hit_dist, s->seg_out.hit_dist });
    return out;
}

// One ray with the distances and surface numbers worked out by hand. surfs holds two entries for
// each pair in want.
struct RayCase {
    const char *what;
    double pt[3], dir[3];
    std::vector<std::pair<double, double>> want;
    std::vector<int> surfs; /* in, out of each segment */
};

TEST(HypShot, ClosedFormsOfTheExample)
{
    // With half height 5, |A| = 3 and neck semi-axis 1.5, the profile x^2 = 2.25 + c2 z^2 gives c2
    // = (9 - 2.25) / 25 = 0.27. At x = 2 that makes z about 2.546 from the middle, so the ray from
    // -5 leaves the side at about 7.454 and enters it again at about 12.546.
    const double c2 = 0.27, z = sqrt((4 - 2.25) / c2); /* side at x = 2 */
    // Surface 1 is the side, 2 the cap at V + H and 3 the cap at V. A ray that just touches the
    // neck counts as a miss, and a ray starting inside keeps its negative entry distance instead
    // of being clipped at the start.
    const RayCase cases[] = {
        { "along the axis", { 0, 0, -5 }, { 0, 0, 1 }, { { 5, 15 } }, { 3, 2 } },
        { "across the neck", { -10, 0, 5 }, { 1, 0, 0 }, { { 8.5, 11.5 } }, { 1, 1 } },
        { "between neck and rim",
          { 2, 0, -5 },
          { 0, 0, 1 },
          { { 5, 10 - z }, { 10 + z, 15 } },
          { 3, 1, 1, 2 } },
        { "down the axis", { 0, 0, 20 }, { 0, 0, -1 }, { { 10, 20 } }, { 2, 3 } },
        { "tangent to the neck", { 1.5, -10, 5 }, { 0, 1, 0 }, {}, {} },
        { "outside the box", { 4, 0, -5 }, { 0, 0, 1 }, {}, {} },
        { "from the centre", { 0, 0, 5 }, { 1, 0, 0 }, { { -1.5, 1.5 } }, { 1, 1 } },
        { "from inside up", { 0, 0, 5 }, { 0, 0, 1 }, { { -5, 5 } }, { 3, 2 } },
    };
    HypSolid s(kHyp);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    for (const RayCase &c : cases) {
        SCOPED_TRACE(c.what);
        shot.aim(c.pt, c.dir);
        // Starts at a value that no expected count equals, so a result left unset shows up as a
        // failure.
        int result = -1;
        auto segs = shot.shoot(s, &result);
        // The return value counts hits, two for each segment.
        EXPECT_EQ(result, (int)(2 * c.want.size()));
        auto got = spans(segs);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_NEAR(got[i].first, c.want[i].first, 1e-12);
            EXPECT_NEAR(got[i].second, c.want[i].second, 1e-12);
            EXPECT_EQ(segs[i]->seg_in.hit_surfno, c.surfs[2 * i]);
            EXPECT_EQ(segs[i]->seg_out.hit_surfno, c.surfs[2 * i + 1]);
            EXPECT_EQ(segs[i]->seg_stp, &s.st);
        }
    }
}

TEST(HypShot, CapNormalsAndPreparedBounds)
{
    HypSolid s(kHyp);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    // Off the axis but inside the neck ellipse, since 0.25 / 2.25 + 0.04 is about 0.15, so the ray
    // meets both caps and never the side.
    const double pt[3] = { 0.5, 0.2, -5 }, dir[3] = { 0, 0, 1 };
    shot.aim(pt, dir);
    auto segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    // norm runs before hit_normal and hit_point are read. Cap normals point out of the solid on
    // entry and exit alike: -z at the bottom, +z at the top.
    s.norm(&segs[0]->seg_in, &shot.ap.a_ray);
    s.norm(&segs[0]->seg_out, &shot.ap.a_ray);
    EXPECT_DOUBLE_EQ(segs[0]->seg_in.hit_normal[2], -1);
    EXPECT_DOUBLE_EQ(segs[0]->seg_out.hit_normal[2], 1);
    EXPECT_DOUBLE_EQ(segs[0]->seg_in.hit_point[2], 0);
    EXPECT_DOUBLE_EQ(segs[0]->seg_out.hit_point[2], 10);
    EXPECT_DOUBLE_EQ(s.st.st_center[2], 5);
    EXPECT_DOUBLE_EQ(s.st.st_aradius, sqrt(25.0 + 9.0));
    /* a wide b reaches past |A|: the sphere must hold the rim */
    HypShape wide = kHyp;
    // The rim now reaches sqrt(25 + 49), about 8.6, from the centre. A radius taken from |A| alone
    // would be about 5.83 and would cut it off.
    wide.b = 7;
    HypSolid w(wide);
    ASSERT_EQ(w.prep(), 0);
    EXPECT_GE(w.st.st_bradius, sqrt(25.0 + 49.0) - 1e-12);
    EXPECT_DOUBLE_EQ(w.st.st_min[1], -7);
}

/* Where the long-double inside test changes along the ray, found by
 * sampling and bisection. */
std::vector<double> reference(const HypRef &ref, const double pt[3], const double dir[3], double t0,
                              double t1)
{
    return prim_transitions(
        [&](const double *p) {
            // The point is widened to long double before the test, so the reference does its
            // arithmetic in more digits than the double coordinates it is given, where the
            // platform's long double is wider.
            hld q[3] = { p[0], p[1], p[2] };
            return ref.inside(q);
        },
        pt, dir, t0, t1, 1e-3);
}

/* kHyp turned and moved: every vector through one rotation. */
HypShape turned(const HypShape &s, const mat_t rot, const double shift[3])
{
    // The scalars b and bnr are copied as they are, because a rotation keeps lengths. V is turned
    // before the shift is added, so a point p of the solid maps to rot * p + shift; rays must be
    // moved the same way to compare.
    HypShape t = s;
    KN_MAT4X3VEC(t.H, rot, s.H);
    KN_MAT4X3VEC(t.A, rot, s.A);
    KN_MAT4X3VEC(t.V, rot, s.V);
    KN_VADD2(t.V, t.V, shift);
    return t;
}

TEST(HypShot, RandomRaysMatchTheImplicitFunction)
{
    mat_t rot;
    kn_mat_angles(rot, 30, -40, 75);
    const double shift[3] = { 7, -3, 11 };
    // The shape as it is, the same shape in general position, one whose b of 4 exceeds its |A| of
    // 1, and the straight cylinder at ratio 1.
    const HypShape shapes[] = {
        kHyp,
        turned(kHyp, rot, shift),
        { { 1, 1, 1 }, { 0, 6, 0 }, { 0, 0, 1 }, 4, 0.3 },
        { { 0, 0, 0 }, { 0, 0, 10 }, { 3, 0, 0 }, 2, 1 },
    };
    // A fixed seed repeats the same rays in each run, so a reported ray number can be reproduced.
    uint64_t seed = 12345;
    for (const HypShape &sh : shapes) {
        SCOPED_TRACE(sh.bnr);
        HypRef ref(sh);
        HypSolid s(sh);
        ASSERT_EQ(s.prep(), 0);
        PrimShot shot;
        int rays = 0, hits = 0;
        for (int i = 0; i < 300; i++) {
            double target[3], pt[3], dir[3];
            // Aiming at a point inside the bounding box gives a good share of hits while still
            // leaving some rays to miss.
            for (int k = 0; k < 3; k++)
                target[k] = prim_rand(&seed, s.st.st_min[k], s.st.st_max[k]);
            for (int k = 0; k < 3; k++)
                dir[k] = prim_rand(&seed, -1, 1);
            if (i % 5 == 0) /* along the axis: the four-hit rays */
                KN_VSET(dir, ref.h[0], ref.h[1], ref.h[2]);
            kn_vec_unitize(dir);
            // The start lies three bounding radii behind the target and the reference searches
            // six, which covers the solid on both sides of the target. A crossing outside that
            // range would be absent from the reference and make the counts differ.
            double reach = 3 * s.st.st_aradius;
            KN_VJOIN1(pt, target, -reach, dir);
            shot.aim(pt, dir);
            auto segs = shot.shoot(s);
            // Uses the direction stored in the ray that was shot, so both lists of distances are
            // measured along the same vector.
            std::vector<double> want = reference(ref, pt, shot.ap.a_ray.r_dir, 0, 2 * reach);
            std::vector<double> got;
            for (auto *sg : segs) {
                got.push_back(sg->seg_in.hit_dist);
                got.push_back(sg->seg_out.hit_dist);
            }
            rays++;
            hits += !segs.empty();
            ASSERT_EQ(got.size(), want.size()) << "ray " << i;
            for (size_t k = 0; k < got.size(); k++)
                EXPECT_NEAR(got[k], want[k], 1e-8) << "ray " << i;
            /* normals against the gradient, outward on entry */
            for (auto *sg : segs)
                for (struct hit *h : { &sg->seg_in, &sg->seg_out }) {
                    s.norm(h, &shot.ap.a_ray);
                    // The gradient of the implicit function describes the side alone, so cap hits
                    // are left out of this comparison.
                    if (h->hit_surfno != RT_HYP_SIDE)
                        continue;
                    double n[3];
                    ref.normal(h->hit_point, n);
                    for (int k = 0; k < 3; k++)
                        EXPECT_NEAR(h->hit_normal[k], n[k], 1e-6);
                }
        }
        // At least a quarter of the rays must hit, or the loop could pass by comparing empty
        // lists.
        EXPECT_GT(hits, rays / 4);
    }
}

TEST(HypShot, TurnedCopyAgrees)
{
    mat_t rot;
    kn_mat_angles(rot, 10, 20, 30);
    const double shift[3] = { -4, 5, 6 };
    HypShape t = turned(kHyp, rot, shift);
    HypSolid a(kHyp), b(t);
    ASSERT_EQ(a.prep(), 0);
    ASSERT_EQ(b.prep(), 0);
    PrimShot sa, sb;
    const double pts[3][3] = { { 2, 0, -5 }, { -10, 0.5, 5 }, { 1, 1, -1 } };
    const double dirs[3][3] = { { 0, 0, 1 }, { 1, 0, 0.1 }, { 0.1, 0.05, 1 } };
    // Each ray gets the same rotation and shift as the solid. Two of the directions are not of
    // unit length, but the rotation keeps their lengths, so the distances of the two shots remain
    // comparable.
    for (int i = 0; i < 3; i++) {
        double p2[3], d2[3];
        KN_MAT4X3VEC(p2, rot, pts[i]);
        KN_VADD2(p2, p2, shift);
        KN_MAT4X3VEC(d2, rot, dirs[i]);
        sa.aim(pts[i], dirs[i]);
        sb.aim(p2, d2);
        auto x = spans(sa.shoot(a)), y = spans(sb.shoot(b));
        ASSERT_EQ(x.size(), y.size());
        // Two misses would agree trivially, so a hit is required.
        ASSERT_FALSE(x.empty());
        for (size_t k = 0; k < x.size(); k++) {
            EXPECT_NEAR(x[k].first, y[k].first, 1e-9);
            EXPECT_NEAR(x[k].second, y[k].second, 1e-9);
        }
    }
}

/* ---------------------------------------------------------- curvature */

/* The signed sag of the surface from the tangent plane at p after a step
 * s along tangent t, found by bisection of f along the normal. */
hld sag(const HypRef &ref, const double p[3], const double n[3], const double t[3], hld s)
{
    auto at = [&](hld d) {
        hld q[3];
        for (int k = 0; k < 3; k++)
            q[k] = p[k] + s * t[k] + d * n[k];
        return ref.f(q);
    };
    // The small constant keeps the bracket open when s is 0, a case normal_curvature relies on.
    // The surface has to cross the bracket once; with no sign change the search would just run to
    // its upper end.
    hld lo = -10 * fabsl(s) - 1e-9L, hi = 10 * fabsl(s) + 1e-9L;
    bool lo_in = at(lo) < 0;
    for (int i = 0; i < 200; i++) {
        hld mid = (lo + hi) / 2;
        // lo stays on the side it started on, whichever that is, so the search works for either
        // sign of f at the lower end.
        if ((at(mid) < 0) == lo_in)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

/* The normal curvature along t: 2 sag / s^2, negative where the surface
 * bends away from its outward normal. */
double normal_curvature(const HypRef &ref, const double p[3], const double n[3], const double t[3])
{
    const hld s = 1e-4L;
    /* less the point's own offset from the surface */
    hld off = 2 * sag(ref, p, n, t, 0);
    // One sag is k s^2 / 2, so the two together give k s^2. Stepping both ways also cancels the
    // part linear in s that a slightly tilted normal would bring in.
    return (double)((sag(ref, p, n, t, s) + sag(ref, p, n, t, -s) - off) / (s * s));
}

TEST(HypCurve, CircularNeckAndGeneralPointsAgainstTheSag)
{
    /* a circular neck of radius 2: across -1/2, along the profile the
     * hyperbola's x'' = c^2 / r1 */
    HypShape round = { { 0, 0, 0 }, { 0, 0, 8 }, { 4, 0, 0 }, 4, 0.5 };
    HypSolid s(round);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    const double pt[3] = { -10, 0, 4 }, dir[3] = { 1, 0, 0 };
    shot.aim(pt, dir);
    auto segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    struct hit *h = &segs[0]->seg_in;
    s.norm(h, &shot.ap.a_ray);
    struct hit_curvature cv;
    s.curve(&cv, h);
    HypRef rr(round);
    // Half height 4, end radius 4 and neck radius 2 give c^2 = (16 - 4) / 16 = 0.75, hence 0.75 /
    // 2 = 0.375 along the profile.
    double c2 = (double)rr.c2, r1 = 2;
    EXPECT_NEAR(cv.c1, c2 / r1, 1e-12); /* 0.375 */
    EXPECT_NEAR(cv.c2, -0.5, 1e-12);
    // The direction of c1 runs along the axis. Its sign is free, so the absolute value is
    // compared.
    EXPECT_NEAR(fabs(cv.pdir[2]), 1, 1e-12);

    mat_t rot;
    kn_mat_angles(rot, 25, 35, -15);
    const double shift[3] = { 1, 2, 3 };
    const HypShape shapes[] = { kHyp,
                                turned(kHyp, rot, shift),
                                { { 0, 0, 0 }, { 0, 0, 3 }, { 1, 0, 0 }, 5, 0.8 } };
    uint64_t seed = 99;
    for (const HypShape &sh : shapes) {
        HypRef ref(sh);
        HypSolid g(sh);
        ASSERT_EQ(g.prep(), 0);
        int checked = 0;
        for (int i = 0; i < 60; i++) {
            double target[3], p0[3], d[3];
            for (int k = 0; k < 3; k++) {
                // Targets near the centre, with starts 50 units away, send many of the rays
                // through the side.
                target[k] = (double)ref.centre[k] + prim_rand(&seed, -0.5, 0.5);
                d[k] = prim_rand(&seed, -1, 1);
            }
            kn_vec_unitize(d);
            KN_VJOIN1(p0, target, -50, d);
            shot.aim(p0, d);
            for (auto *sg : shot.shoot(g))
                for (struct hit *hh : { &sg->seg_in, &sg->seg_out }) {
                    if (hh->hit_surfno != RT_HYP_SIDE)
                        continue;
                    g.norm(hh, &shot.ap.a_ray);
                    g.curve(&cv, hh);
                    // c2 belongs to the tangent direction at right angles to pdir, obtained as the
                    // normal crossed with pdir; norm has to have filled in the normal by then.
                    double t2[3];
                    KN_VCROSS(t2, hh->hit_normal, cv.pdir);
                    EXPECT_NEAR(KN_VDOT(cv.pdir, hh->hit_normal), 0, 1e-12);
                    EXPECT_NEAR(KN_MAGNITUDE(cv.pdir), 1, 1e-12);
                    // c1 is the curvature of smaller magnitude, as in the round neck above with
                    // 0.375 against -0.5.
                    EXPECT_LE(fabs(cv.c1), fabs(cv.c2) + 1e-12);
                    double k1 = normal_curvature(ref, hh->hit_point, hh->hit_normal, cv.pdir);
                    double k2 = normal_curvature(ref, hh->hit_point, hh->hit_normal, t2);
                    // The tolerance is absolute for small curvatures and grows in proportion for
                    // large ones.
                    EXPECT_NEAR(cv.c1, k1, 1e-5 * (1 + fabs(k1)));
                    EXPECT_NEAR(cv.c2, k2, 1e-5 * (1 + fabs(k2)));
                    /* a saddle: one curvature of each sign */
                    EXPECT_LT(cv.c1 * cv.c2, 0);
                    checked++;
                }
        }
        // Guards against a run in which almost no side hits were compared.
        EXPECT_GT(checked, 20);
    }
}

TEST(HypCurve, CapsAreFlat)
{
    HypSolid s(kHyp);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    const double pt[3] = { 0.3, 0, -5 }, dir[3] = { 0, 0, 1 };
    shot.aim(pt, dir);
    auto segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    struct hit_curvature cv;
    s.curve(&cv, &segs[0]->seg_in);
    EXPECT_EQ(cv.c1, 0);
    EXPECT_EQ(cv.c2, 0);
    // The direction must lie in the plane of the cap and have unit length, even though both
    // curvatures are zero.
    EXPECT_NEAR(cv.pdir[2], 0, 1e-15);
    EXPECT_NEAR(KN_MAGNITUDE(cv.pdir), 1, 1e-15);
}

/* ---------------------------------------------------------------- uv */

TEST(HypUv, NeckCapCentreAndRim)
{
    HypSolid s(kHyp);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    // u follows the angle around the axis, 0.25 at +x and 0.5 at +y. The cap centre rays are moved
    // 1e-9 towards +y because the angle is undefined on the axis itself; the tiny offset fixes u
    // at 0.5 while v stays within tolerance of its centre value.
    struct Case {
        double pt[3], dir[3];
        int which; /* 0 in, 1 out */
        double u, v;
    } cases[] = {
        /* the neck at +x: u a quarter, v a half */
        { { 10, 0, 5 }, { -1, 0, 0 }, 0, 0.25, 0.5 },
        /* the neck at +y */
        { { 0, 10, 5 }, { 0, -1, 0 }, 0, 0.5, 0.5 },
        /* cap 3's centre, then cap 2's (which counts from its rim) */
        { { 0, 1e-9, -5 }, { 0, 0, 1 }, 0, 0.5, 0 },
        { { 0, 1e-9, -5 }, { 0, 0, 1 }, 1, 0.5, 1 },
        /* near cap 3's rim along +x: v nearly 1 */
        { { 3 - 1e-9, 0, -5 }, { 0, 0, 1 }, 0, 0.25, 1 },
    };
    for (const Case &c : cases) {
        shot.aim(c.pt, c.dir);
        auto segs = shot.shoot(s);
        ASSERT_FALSE(segs.empty());
        struct hit *h = c.which ? &segs[0]->seg_out : &segs[0]->seg_in;
        struct hit_uv uv;
        s.uv(&shot.ap, h, &uv);
        EXPECT_NEAR(uv.u, c.u, 1e-6);
        EXPECT_NEAR(uv.v, c.v, 1e-6);
        EXPECT_EQ(uv.du, 0);
        EXPECT_EQ(uv.dv, 0);
    }
}

/* ----------------------------------------------------------- measures */

/* The volume as Simpson's sum of the sections' areas pi x(z) y(z). */
double integrated_volume(const HypShape &sh)
{
    HypRef ref(sh);
    // Simpson's rule needs an even number of intervals.
    const int n = 2000;
    hld sum = 0, step = 2 * ref.hmag / n;
    for (int i = 0; i <= n; i++) {
        hld z = -ref.hmag + i * step;
        // The factor by which the section's area exceeds the neck's. For kHyp at z = 5 it is 1 +
        // 0.27 * 25 / 2.25 = 4, so both semi-axes double, from 1.5 and 1 to 3 and 2. The area is
        // quadratic in z, which Simpson's rule integrates without error apart from rounding.
        hld s2 = 1 + ref.c2 * z * z / (ref.r1 * ref.r1);
        hld area = M_PI * ref.r1 * ref.r2 * s2;
        // Weights 1, 4, 2, ..., 4, 1.
        sum += area * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2));
    }
    return (double)(sum * step / 3);
}

TEST(HypMeasures, VolumeAndCentroid)
{
    HypForm f(kHyp);
    double vol = 0;
    rt_hyp_volume(&vol, &f.in);
    // The end sections have area 6 pi and the neck 1.5 pi, so the volume is 10 / 6 * (6 + 4 * 1.5
    // + 6) pi = 30 pi.
    EXPECT_NEAR(vol, 30 * M_PI, 1e-12);
    const HypShape others[] = {
        { { 1, 2, 3 }, { 0, 7, 0 }, { 0, 0, 2 }, 5, 0.2 },
        { { 0, 0, 0 }, { 1, 1, 1 }, { 1, -1, 0 }, 0.5, 0.9 },
    };
    for (const HypShape &sh : others) {
        HypForm g(sh);
        rt_hyp_volume(&vol, &g.in);
        EXPECT_NEAR(vol, integrated_volume(sh), 1e-9 * vol);
        point_t c;
        rt_hyp_centroid(&c, &g.in);
        for (int k = 0; k < 3; k++)
            EXPECT_DOUBLE_EQ(c[k], sh.V[k] + sh.H[k] / 2);
    }
    HypShape cyl = kHyp;
    cyl.bnr = 1;
    HypForm g(cyl);
    rt_hyp_volume(&vol, &g.in);
    EXPECT_NEAR(vol, M_PI * 3 * 2 * 10, 1e-12);
    rt_hyp_volume(nullptr, &g.in); /* nothing to write */
    rt_hyp_centroid(nullptr, &g.in);
}

/* ---------------------------------------------------------- wireframe */

TEST(HypPlot, SevenSectionsAndSixteenLinesOnTheSurface)
{
    mat_t rot;
    kn_mat_angles(rot, 15, 25, 35);
    const double shift[3] = { 3, 2, 1 };
    for (const HypShape &sh : { kHyp, turned(kHyp, rot, shift) }) {
        HypForm f(sh);
        HypRef ref(sh);
        pt::List l;
        const struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
        ASSERT_EQ(rt_hyp_plot(&l.head, &f.in, &ttol, nullptr, nullptr), 0);
        std::vector<pt::Cmd> c = l.cmds();
        // Seven outlines of 17 commands make 119, and sixteen lines of 7 commands make 112,
        // together 231.
        ASSERT_EQ(c.size(), 231u);
        for (size_t i = 0; i < c.size(); i++) {
            // An outline begins at each multiple of 17 below 119; after that a line begins every 7
            // commands.
            bool move = i < 119 ? i % 17 == 0 : (i - 119) % 7 == 0;
            EXPECT_EQ(c[i].cmd, move ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW) << i;
            hld q[3] = { c[i].p[0], c[i].p[1], c[i].p[2] };
            EXPECT_NEAR((double)ref.f(q), 0, 1e-5) << i;
        }
        /* outline k: its move repeats point 15, draws 0..15; heights
         * 1, 0.5, 0.25, 0, -0.25, -0.5, -1 of half H */
        const double s[7] = { 1, 0.5, 0.25, 0, -0.25, -0.5, -1 };
        for (int k = 0; k < 7; k++) {
            hld q[3] = { c[17 * k].p[0], c[17 * k].p[1], c[17 * k].p[2] };
            // Heights are measured from the neck, so half of |H| = 10 scales the fractions to a
            // range of -5 to 5. Turning the solid does not change them.
            EXPECT_NEAR((double)ref.height(q), s[k] * 5, 1e-9);
            for (int j = 0; j < 3; j++)
                EXPECT_EQ(c[17 * k].p[j], c[17 * k + 16].p[j]);
        }
        /* semi-axes: |A| and b at the ends, r1 and r2 at the neck */
        auto semi = [&](int outline, int pt_index) {
            // The added 1 skips the outline's opening move. Points k and k + 8 of the sixteen lie
            // opposite each other, so half their distance is a semi-axis: point 0 lies on the A
            // axis and point 4, a quarter turn on, on the b axis.
            const double *p = c[17 * outline + 1 + pt_index].p;
            const double *o = c[17 * outline + 1 + ((pt_index + 8) % 16)].p;
            double d[3];
            KN_VSUB2(d, p, o);
            return KN_MAGNITUDE(d) / 2;
        };
        EXPECT_NEAR(semi(0, 0), 3, 1e-5);
        EXPECT_NEAR(semi(0, 4), 2, 1e-5);
        EXPECT_NEAR(semi(6, 0), 3, 1e-5);
        EXPECT_NEAR(semi(6, 4), 2, 1e-5);
        EXPECT_NEAR(semi(3, 0), 1.5, 1e-5);
        EXPECT_NEAR(semi(3, 4), 1, 1e-5);
        /* the lines run through point k of every outline */
        for (int k = 0; k < 16; k++)
            for (int i = 0; i < 7; i++)
                for (int j = 0; j < 3; j++)
                    EXPECT_EQ(c[119 + 7 * k + i].p[j], c[17 * i + 1 + k].p[j]);
    }
}

} // namespace
