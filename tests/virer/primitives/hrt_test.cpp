/*
 * hrt_test.cpp: the heart: storage against the byte layout and matrices,
 * describe, the preparation's refusals, and the ray slots against an
 * independent reference (sign changes of F along the ray found by dense
 * sampling and bisection in long double, F written out here), including
 * the axis rays through the triple roots, rotated, scaled and moved
 * copies, the vector shot, the box and radii, and the measures against
 * integrals of the shot itself.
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
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/hrt.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"
#include "prim_ray_test_util.h"

namespace {

// Plain numbers for one heart: V, the three axis vectors with their lengths, and d. The lengths
// carry the scale, so an x of (2, 0, 0) makes the heart twice as wide along X as the unit heart.
struct Axes {
    double v[3], x[3], y[3], z[3], d;
};

const Axes kUnit = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 1 };

// Stamps the magic number and copies the vectors as given, with no check and no normalising, so
// the refusal tests can pass bad records through it.
struct rt_hrt_internal hrt_of(const Axes &a)
{
    struct rt_hrt_internal h;
    h.magic = RT_HRT_INTERNAL_MAGIC;
    KN_VMOVE(h.v, a.v);
    KN_VMOVE(h.xdir, a.x);
    KN_VMOVE(h.ydir, a.y);
    KN_VMOVE(h.zdir, a.z);
    h.d = a.d;
    return h;
}

struct HrtSolid : PrimSolid {
    explicit HrtSolid(const Axes &a) : PrimSolid(ID_HRT, rec(a), sizeof(struct rt_hrt_internal))
    {}
    // Static because it runs while the base class's arguments are being made, before any member
    // exists. The returned pointer outlives the call, but the next call on the same thread
    // overwrites the record behind it.
    static const struct rt_hrt_internal *rec(const Axes &a)
    {
        static thread_local struct rt_hrt_internal h;
        h = hrt_of(a);
        return &h;
    }
};

// A database form around a record held by value. idb_ptr points into this same object, so a copied
// form would still point at the record of the one it was copied from.
struct HrtForm {
    struct rt_hrt_internal rec;
    struct rt_db_internal in;
    explicit HrtForm(const Axes &a) : rec(hrt_of(a))
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_HRT;
        in.idb_meth = &OBJ[ID_HRT];
        in.idb_ptr = &rec;
    }
};

/* F in the unit frame of a, written out independently of the library. */
long double ref_f(const Axes &a, const double *p)
{
    // The point's coordinates along the axes, each in units of that axis's own length. With an
    // axis of (2, 0, 0) and an offset of (2, 0, 0), dot is 4 and m is 4, giving 1. This holds only
    // while the axes are perpendicular.
    long double u[3];
    const double *ax[3] = { a.x, a.y, a.z };
    for (int i = 0; i < 3; i++) {
        long double m = 0, dot = 0;
        for (int k = 0; k < 3; k++) {
            m += (long double)ax[i][k] * ax[i][k];
            dot += (long double)ax[i][k] * (p[k] - a.v[k]);
        }
        u[i] = dot / m;
    }
    // F is negative inside and positive outside: the origin gives e = -1 and F = -1. On the Z axis
    // the second term vanishes and F = (z^2 - 1)^3, hence the triple roots at z = 1 and z = -1. d
    // plays no part.
    long double e = u[0] * u[0] + 2 * u[1] * u[1] + u[2] * u[2] - 1;
    return e * e * e - (u[0] * u[0] + u[1] * u[1] / 10) * u[2] * u[2] * u[2];
}

// Distances where the ray changes between inside and outside, in increasing order. The search
// starts at -30, so crossings behind the start point are found too; two crossings within one step
// of 0.002 can go unseen.
std::vector<double> reference(const Axes &a, const double pt[3], const double dir[3])
{
    return prim_transitions([&](const double *p) { return ref_f(a, p) < 0; }, pt, dir, -30, 30,
                            0.002);
}

/* The segments of a shot as (in, out) sorted by distance. */
std::vector<std::pair<double, double>> sorted(const std::vector<struct seg *> &segs)
{
    // The shot appends the far segment first when there are two, so its list has to be ordered
    // before it is compared with expected values listed from near to far.
    std::vector<std::pair<double, double>> out;
    for (auto *s : segs)
        out.push_back({ s->seg_in.hit_dist, s->seg_out.hit_dist });
    std::sort(out.begin(), out.end());
    return out;
}

// The expected stored body: vector i starts at byte 24 * i with 8 bytes a component, big-endian,
// and d fills bytes 96 to 103, which makes 104 in all.
ot_bytes body_of(const Axes &a)
{
    ot_bytes b(104);
    const double *src[4] = { a.v, a.x, a.y, a.z };
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++)
            ot_put_be_double(&b[24 * i + 8 * k], src[i][k]);
    ot_put_be_double(&b[96], a.d);
    return b;
}

// Export with 25.4 must scale V and the axes and leave d alone; the same body is then read back
// under three matrices, and d has to be 0.5 each time.
TEST(HrtStorage, BodyIsThirteenDoublesWithDUnscaled)
{
    const Axes a = { { 1, 2, 3 }, { 4, 0, 0 }, { 0, 5, 0 }, { 0, 0, 6 }, 0.5 };
    HrtForm f(a);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_hrt_export5(&ext, &f.in, 25.4, nullptr, nullptr), 0);
    // s becomes the millimetre copy, changed in place through the pointers; it serves both as the
    // expected body and as the base of the import checks below.
    Axes s = a;
    for (double *p : { s.v, s.x, s.y, s.z })
        for (int k = 0; k < 3; k++)
            p[k] *= 25.4;
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), body_of(s));

    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    m[3] = 10; /* translate by x 10 */
    mat_t twice;
    memcpy(twice, kn_mat_identity, sizeof(twice));
    // Element 15 divides the transformed result, so 0.5 doubles both points and vectors: V's x of
    // 25.4 reads back as 50.8. The translation matrix gives 35.4 for it and leaves the axes
    // unchanged.
    twice[15] = 0.5;
    struct Case {
        const char *what;
        const fastf_t *mat;
        double vscale, vshift, axscale;
    } cases[] = {
        { "no matrix", nullptr, 1, 0, 1 },
        { "translation moves V only", m, 1, 10, 1 },
        { "uniform scale 2 by element 15", twice, 2, 0, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        ASSERT_EQ(rt_hrt_import5(&in, &ext, c.mat, nullptr, nullptr), 0);
        const struct rt_hrt_internal *h = (const struct rt_hrt_internal *)in.idb_ptr;
        EXPECT_DOUBLE_EQ(h->v[0], s.v[0] * c.vscale + c.vshift);
        // No vshift here, since the translation case moves only x.
        EXPECT_DOUBLE_EQ(h->v[2], s.v[2] * c.vscale);
        EXPECT_DOUBLE_EQ(h->xdir[0], s.x[0] * c.axscale);
        EXPECT_DOUBLE_EQ(h->zdir[2], s.z[2] * c.axscale);
        EXPECT_EQ(h->d, 0.5);
        rt_db_free_internal(&in);
    }
    ku_free_external(&ext);
}

// 96 bytes is a body lacking d, 112 has one double too many, and 0 is an empty body with a null
// buffer. A refusal must be logged and leave idb_ptr null, so there is no record to free.
TEST(HrtStorage, BodiesOfOtherLengthsAreRefused)
{
    for (size_t n : { 96, 112, 0 }) {
        SCOPED_TRACE(n);
        ot_bytes b(n, 0);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ext.ext_buf = n ? b.data() : nullptr;
        ext.ext_nbytes = n;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        EXPECT_EQ(rt_hrt_import5(&in, &ext, nullptr, nullptr, nullptr), RT_HRT_BAD);
        EXPECT_NE(log.text.find("rt_hrt_import5: body of"), std::string::npos);
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    EXPECT_EQ(rt_hrt_params(nullptr, nullptr), 0);
}

// V's 1.00000001 has to print as 1. With a factor of 0.1 the X vector and its magnitude print as
// 0.3, while d stays 0.25 under either factor.
TEST(HrtStorage, DescribeSnapsNearIntegersAndLeavesDUnscaled)
{
    const Axes a = { { 1.00000001, 0, 0 }, { 3, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 0.25 };
    HrtForm f(a);
    for (double mm2local : { 1.0, 0.1 }) {
        struct ku_vls s = KU_VLS_INIT_ZERO;
        ASSERT_EQ(rt_hrt_describe(&s, &f.in, 0, mm2local), 0);
        std::string t = ot_vls(&s);
        if (mm2local == 1.0)
            EXPECT_EQ(t, "Heart (HRT)\n\tV (1, 0, 0)\n\tXdir (3, 0, 0) mag=3\n\tYdir (0, 1, 0) "
                         "mag=1\n\tZdir (0, 0, 1) mag=1\n\td=0.25\n");
        else
            EXPECT_NE(t.find("\tXdir (0.3, 0, 0) mag=0.3\n"), std::string::npos) << t;
        EXPECT_NE(t.find("\td=0.25\n"), std::string::npos);
    }
}

// The lengths in the message are squared, so an X of 0.0001 prints as 1e-08. The lean f is the
// cosine between the unit axes, 0.01 / sqrt(1.0001), which rounds to 0.010000. A NaN in V is
// refused with the axis message even though all three axes have length 1.
TEST(HrtPrep, RefusalsAndTheWarning)
{
    struct Case {
        const char *what;
        Axes a;
        int result;
        const char *msg;
    } cases[] = {
        { "X leans on Y",
          { { 0, 0, 0 }, { 1, 0, 0 }, { 0.01, 1, 0 }, { 0, 0, 1 }, 1 },
          1,
          "rt_hrt_prep(): hrt(s1) X not perpendicular to Y, f=0.010000\n" },
        { "tiny d",
          { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 0.0001 },
          1,
          "rt_hrt_prep(): hrt(s1) near-zero length <d> distance to cusps (0.0001) causes "
          "problems\n" },
        { "huge d warns",
          { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 20000 },
          0,
          "rt_hrt_prep(): hrt(s1) very large <d> distance to cusps (20000) causes problems\n" },
        { "tiny X",
          { { 0, 0, 0 }, { 0.0001, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 1 },
          1,
          "rt_hrt_prep(): hrt(s1) near-zero length X(1e-08), Y(1), or Z(1) vector\n" },
        { "NaN V",
          { { NAN, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 1 },
          1,
          "rt_hrt_prep(): hrt(s1) near-zero length X(1), Y(1), or Z(1) vector\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HrtSolid s(c.a);
        kt::LogCapture log;
        EXPECT_EQ(s.prep(), c.result);
        EXPECT_EQ(log.text, c.msg);
        // Prepared data must exist exactly when prep returns 0, which includes the huge d that
        // only draws a warning.
        EXPECT_EQ(s.st.st_specific != nullptr, c.result == 0);
    }
}

// One shot and the segments it should give, nearest first. Distances run along the unit direction:
// the slanted ray enters at 1.961, where x = -3 + 1.961 / sqrt(1.04) = -1.077.
struct RayCase {
    const char *what;
    double pt[3], dir[3];
    std::vector<std::pair<double, double>> want; /* to 1e-3 */
};

// The expected distances satisfy F = 0. At z 0.5 the entry is x = -1.138, where e = 0.545 and e^3
// = 0.162, equal to x^2 z^3. At z 1.1 the ray leaves one lobe at x = -0.088 and enters the other
// at 0.088, crossing the dimple between them.
TEST(HrtShot, KnownRaysOfTheUnitHeart)
{
    const RayCase cases[] = {
        { "through the body at z 0.5", { -5, 0, 0.5 }, { 1, 0, 0 }, { { 3.862, 6.138 } } },
        { "slanted", { -3, 0, -0.2 }, { 1, 0, 0.2 }, { { 1.961, 4.217 } } },
        { "through both lobes",
          { -5, 0, 1.1 },
          { 1, 0, 0 },
          { { 4.095, 4.912 }, { 5.088, 5.905 } } },
        { "a miss", { 2, 0, -5 }, { 0, 0, 1 }, {} },
    };
    HrtSolid s(kUnit);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    for (const RayCase &c : cases) {
        SCOPED_TRACE(c.what);
        shot.aim(c.pt, c.dir);
        int r = -1;
        auto segs = shot.shoot(s, &r);
        // The slot returns the number of hits, two for each segment, and 0 for a miss.
        EXPECT_EQ(r, 2 * (int)c.want.size());
        auto got = sorted(segs);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_NEAR(got[i].first, c.want[i].first, 1e-3);
            EXPECT_NEAR(got[i].second, c.want[i].second, 1e-3);
        }
        if (got.size() == 2) /* the far pair is appended first */
            EXPECT_GT(segs[0]->seg_in.hit_dist, segs[1]->seg_in.hit_dist);
    }
    /* normals through the body */
    shot.aim(cases[0].pt, cases[0].dir);
    auto segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    // Normals point outward along the gradient of F. At the exit, x = 1.138 and z = 0.5, the
    // gradient is about (1.744, 0, -0.080), which normalises to (0.9989, 0, -0.0459). The entry
    // mirrors it in x, so both share the same z component.
    s.norm(&segs[0]->seg_in, &shot.ap.a_ray);
    s.norm(&segs[0]->seg_out, &shot.ap.a_ray);
    EXPECT_NEAR(segs[0]->seg_in.hit_normal[0], -0.9989, 1e-3);
    EXPECT_NEAR(segs[0]->seg_in.hit_normal[2], -0.0459, 1e-3);
    EXPECT_NEAR(segs[0]->seg_out.hit_normal[0], 0.9989, 1e-3);
    EXPECT_NEAR(segs[0]->seg_out.hit_normal[2], -0.0459, 1e-3);
}

// At both ends of the Z axis the gradient of F is zero as well as F itself, so it gives no
// direction there. The normals are expected to lie along the ray instead: against it on entry,
// with it on exit.
TEST(HrtShot, AxisRaysGiveOneSegmentFromTheBottomPointToTheDimple)
{
    const Axes hearts[] = {
        kUnit,
        { { 1, 2, 3 }, { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 }, 1 },
        { { 0, 0, 0 }, { 0, 3, 0 }, { -1, 0, 0 }, { 0, 0, 0.5 }, 1 },
    };
    for (const Axes &a : hearts) {
        HrtSolid s(a);
        ASSERT_EQ(s.prep(), 0);
        PrimShot shot;
        for (double sign : { 1.0, -1.0 }) {
            SCOPED_TRACE(sign);
            double zl = KN_MAGNITUDE(a.z), pt[3], dir[3];
            for (int k = 0; k < 3; k++) {
                // A unit direction from a point 5 before V, so the hits fall at 5 - |Z| and 5 +
                // |Z|; for the third heart, with |Z| 0.5, at 4.5 and 5.5. With sign -1 the ray
                // enters at the dimple and leaves at the bottom point.
                dir[k] = sign * a.z[k] / zl;
                pt[k] = a.v[k] - 5 * dir[k];
            }
            shot.aim(pt, dir);
            auto segs = shot.shoot(s);
            ASSERT_EQ(segs.size(), 1u);
            double in = segs[0]->seg_in.hit_dist, out = segs[0]->seg_out.hit_dist;
            EXPECT_NEAR(in, 5 - zl, 0.0005);
            EXPECT_NEAR(out, 5 + zl, 0.0005);
            s.norm(&segs[0]->seg_in, &shot.ap.a_ray);
            s.norm(&segs[0]->seg_out, &shot.ap.a_ray);
            EXPECT_NEAR(KN_VDOT(segs[0]->seg_in.hit_normal, dir), -1, 1e-6);
            EXPECT_NEAR(KN_VDOT(segs[0]->seg_out.hit_normal, dir), 1, 1e-6);
        }
    }
}

/* Random rays through the box of a agree with the reference, segment for
 * segment; hits lie inside the box and the bounding sphere. */
void check_random(const Axes &a, int nrays, uint64_t seed)
{
    HrtSolid s(a);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    int hits = 0;
    for (int i = 0; i < nrays; i++) {
        double pt[3], tgt[3], dir[3];
        for (int k = 0; k < 3; k++) {
            // Aiming at a point of the box makes many rays hit. The start may itself fall inside
            // the heart, which gives a negative entry distance; the reference covers that because
            // it searches backwards as well.
            tgt[k] = prim_rand(&seed, s.st.st_min[k], s.st.st_max[k]);
            pt[k] = s.st.st_center[k] + prim_rand(&seed, -8, 8);
            dir[k] = tgt[k] - pt[k];
        }
        shot.aim(pt, dir);
        auto want = reference(a, shot.ap.a_ray.r_pt, shot.ap.a_ray.r_dir);
        auto got = sorted(shot.shoot(s));
        /* pairs closer than the tolerance are merged on our side */
        std::vector<double> w;
        // Drops both members of a close pair, whether it bounds a thin sliver of solid or a thin
        // gap: crossings at 1.0, 1.0003, 2 and 3 leave 2 and 3. What remains still alternates
        // between entry and exit.
        for (size_t j = 0; j < want.size(); j++) {
            if (j + 1 < want.size() && want[j + 1] - want[j] < 0.0005) {
                j++;
                continue;
            }
            w.push_back(want[j]);
        }
        // Must stop the run on a mismatch, because the loop below indexes w by the number of
        // segments got.
        ASSERT_EQ(2 * got.size(), w.size()) << i;
        for (size_t j = 0; j < got.size(); j++) {
            EXPECT_NEAR(got[j].first, w[2 * j], 1e-6) << i;
            EXPECT_NEAR(got[j].second, w[2 * j + 1], 1e-6) << i;
            for (double t : { got[j].first, got[j].second }) {
                double p[3];
                KN_VJOIN1(p, shot.ap.a_ray.r_pt, t, shot.ap.a_ray.r_dir);
                for (int k = 0; k < 3; k++) {
                    EXPECT_GE(p[k], s.st.st_min[k]);
                    EXPECT_LE(p[k], s.st.st_max[k]);
                }
                vect_t d;
                KN_VSUB2(d, p, s.st.st_center);
                EXPECT_LE(KN_MAGNITUDE(d), s.st.st_bradius);
            }
        }
        hits += !got.empty();
    }
    // Guards against the comparison passing on misses alone.
    EXPECT_GT(hits, nrays / 10);
}

TEST(HrtShot, RandomRaysAgreeWithTheReference)
{
    check_random(kUnit, 1500, 11);
}

TEST(HrtShot, RotatedScaledAndMovedCopiesAgree)
{
    const double c = cos(0.7), s = sin(0.7);
    // X and Y turned by 0.7 radians about z, with axis lengths 2, 1 and 1.5, so the scaling is
    // uneven as well.
    check_random({ { 3, -2, 5 }, { 2 * c, 2 * s, 0 }, { -s, c, 0 }, { 0, 0, 1.5 }, 1 }, 600, 5);
    // The axes permuted: the heart's X runs along model z, its Y along x and its Z along y, with
    // lengths 2, 1 and 3.
    check_random({ { 0, 0, 0 }, { 0, 0, 2 }, { 1, 0, 0 }, { 0, 3, 0 }, 1 }, 600, 6);
}

TEST(HrtShot, RaysFromInsideAndTheVectorShot)
{
    HrtSolid s(kUnit);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    // This ray lies in the plane z = 0, where F = (x^2 - 1)^3 along it, so the surface is crossed
    // on both sides of the start, at -1 and 1. The entry behind the start has to be kept with its
    // negative distance.
    const double inside[3] = { 0, 0, 0 }, dir[3] = { 1, 0, 0 };
    shot.aim(inside, dir);
    auto got = sorted(shot.shoot(s));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_LT(got[0].first, 0);
    EXPECT_GT(got[0].second, 0);

    const double lobes[3] = { -5, 0, 1.1 };
    shot.aim(lobes, dir);
    struct soltab *stp[2] = { &s.st, &s.st };
    struct xray r2 = shot.ap.a_ray, r1;
    // Copied whole first so that the ray's other fields hold usable values; only its point and
    // direction are then replaced.
    r1 = r2;
    const double miss[3] = { 2, 0, -5 }, up[3] = { 0, 0, 1 };
    KN_VMOVE(r1.r_pt, miss);
    KN_VMOVE(r1.r_dir, up);
    struct xray *rays[2] = { &r2, &r1 };
    struct seg segs[2];
    memset(segs, 0, sizeof(segs));
    rt_hrt_vshot(stp, rays, segs, 2, &shot.ap);
    // The vector shot has room for one segment per ray, so the ray through both lobes reports just
    // the nearer one, 4.095 to 4.912. A miss is marked by a null seg_stp.
    ASSERT_EQ(segs[0].seg_stp, &s.st);
    EXPECT_NEAR(segs[0].seg_in.hit_dist, 4.095, 1e-3);
    EXPECT_NEAR(segs[0].seg_out.hit_dist, 4.912, 1e-3);
    EXPECT_EQ(segs[1].seg_stp, nullptr);
}

/* Volume and z-centroid of the solid from a grid of parallel shots. */
void shot_integrals(const Axes &a, double *vol, double *zc)
{
    HrtSolid s(a);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    const int n = 300;
    double sum = 0, mz = 0, cell = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            double x = s.st.st_min[0] + (s.st.st_max[0] - s.st.st_min[0]) * (i + 0.5) / n;
            double z = s.st.st_min[2] + (s.st.st_max[2] - s.st.st_min[2]) * (j + 0.5) / n;
            const double pt[3] = { x, s.st.st_min[1] - 1, z }, dir[3] = { 0, 1, 0 };
            shot.aim(pt, dir);
            for (auto &g : sorted(shot.shoot(s))) {
                sum += g.second - g.first;
                mz += (g.second - g.first) * z;
            }
        }
    // Area of one grid cell in the xz plane; it cancels out of the centroid, which needs only the
    // ratio of the two sums.
    cell = (s.st.st_max[0] - s.st.st_min[0]) * (s.st.st_max[2] - s.st.st_min[2]) / (n * n);
    *vol = sum * cell;
    *zc = mz / sum;
}

// The volume and centroid from the shot tie the closed measures to the solid that is really
// traced. The tolerances there are wider because the grid sum is itself approximate.
TEST(HrtMeasure, AreaAndCentroidAgreeWithTheSolidTraced)
{
    HrtForm f(kUnit);
    double area = 0;
    point_t cent;
    rt_hrt_surf_area(&area, &f.in);
    rt_hrt_centroid(&cent, &f.in);
    EXPECT_NEAR(area, 11.8767, 11.8767e-4);
    EXPECT_NEAR(cent[0], 0, 1e-9);
    EXPECT_NEAR(cent[1], 0, 1e-9);
    EXPECT_NEAR(cent[2], 0.28351, 2e-4);

    double vol, zc;
    shot_integrals(kUnit, &vol, &zc);
    EXPECT_NEAR(vol, 3.5480, 3e-3);
    EXPECT_NEAR(zc, cent[2], 2e-3);

    /* scaled by 2 and moved: area by 4, centroid moved along Z */
    const Axes big = { { 1, 2, 3 }, { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 }, 1 };
    HrtForm g(big);
    double a2 = 0;
    point_t c2;
    rt_hrt_surf_area(&a2, &g.in);
    rt_hrt_centroid(&c2, &g.in);
    // Doubling every axis multiplies the area by 4 and takes the centroid to V plus twice its
    // offset: z = 3 + 2 * 0.28351, about 3.567.
    EXPECT_NEAR(a2, 4 * area, 1e-9 * area);
    EXPECT_NEAR(c2[0], 1, 1e-9);
    EXPECT_NEAR(c2[2], 3 + 2 * cent[2], 1e-9);
}

// Each sampled direction from the origin, which is inside, must cross the surface once, so a ray
// going outward never re-enters the heart. u has unit length, making the search distance the
// radius; 2 is beyond the farthest point of the unit heart.
TEST(HrtMeasure, TheUnitSolidIsStarShapedAboutItsOrigin)
{
    uint64_t seed = 3;
    for (int i = 0; i < 2000; i++) {
        double u[3];
        for (int k = 0; k < 3; k++)
            u[k] = prim_rand(&seed, -1, 1);
        kn_vec_unitize(u);
        const double o[3] = { 0, 0, 0 };
        auto t = prim_transitions([](const double *p) { return ref_f(kUnit, p) < 0; }, o, u, 0, 2,
                                  0.0005);
        EXPECT_EQ(t.size(), 1u) << i;
    }
}

} // namespace
