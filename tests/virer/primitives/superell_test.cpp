/*
 * superell_test.cpp: the superellipsoid storage slots against byte
 * layouts and round trips, volume and area against closed forms, and the
 * ray slots against long-double bisection of the implicit function, its
 * gradient and the ellipsoid's results at n = e = 1.
 */
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/superell.h"
#include "virer/primitives/superell_ray.h"
#include "ell_ray_test_util.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

// Runs the rt_superell_* slots on solids built in memory and checks them against closed forms, an
// independent long-double evaluation of the surface, and the ellipsoid. Each SeSolid owns one
// internal record plus the soltab and directory entry the slots expect. The storage and measure
// tests read the record directly; the ray tests must call prep() first, because the shot works
// from the soltab that prep() filled. shoot() then sends one ray through that soltab and returns
// the segments, whose hits go on to the normal, curvature and uv slots. implicit() works from the
// record, not from prepared data, so it shares no state with the code it judges.
struct SeSolid {
    struct rt_db_internal in;
    struct soltab st;
    struct directory dir;
    SeSolid(const double v[3], const double a[3], const double b[3], const double c[3], double n,
            double e)
    {
        rt_db_internal_init(&in);
        // The record comes from the heap because the destructor gives it back through
        // rt_db_free_internal.
        struct rt_superell_internal *s =
            (struct rt_superell_internal *)ku_calloc(1, sizeof(*s), "test superell");
        s->magic = RT_SUPERELL_INTERNAL_MAGIC;
        KN_VMOVE(s->v, v);
        KN_VMOVE(s->a, a);
        KN_VMOVE(s->b, b);
        KN_VMOVE(s->c, c);
        s->n = n;
        s->e = e;
        in.idb_major_type = 1;
        in.idb_type = ID_SUPERELL;
        in.idb_meth = &OBJ[ID_SUPERELL];
        in.idb_ptr = s;
        // The storage and measure tests never call prep(), so the destructor then hands
        // rt_superell_free a soltab whose unset fields are the zeros written here.
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.st_id = ID_SUPERELL;
        st.st_functab = &OBJ[ID_SUPERELL];
        memset(&dir, 0, sizeof(dir));
        // The name points at a string literal, so nothing may write to it or free it.
        dir.d_namep = const_cast<char *>("s1");
        st.st_dp = &dir;
    }
    // Gives tests the live record. One test sets n to -1 through it after construction, and
    // implicit() reads the same fields.
    struct rt_superell_internal *rec()
    {
        return (struct rt_superell_internal *)in.idb_ptr;
    }
    // Passes on the slot's own result: the tests expect 0 for an accepted solid and 1 for a
    // refused one.
    int prep()
    {
        return rt_superell_prep(&st, &in, NULL);
    }
    ~SeSolid()
    {
        rt_superell_free(&st);
        rt_db_free_internal(&in);
    }
};

const double kO[3] = { 0, 0, 0 }, kX[3] = { 1, 0, 0 }, kY[3] = { 0, 1, 0 }, kZ[3] = { 0, 0, 1 };

// Clears the previous shot, aims, and fires at a prepared solid. The returned pointers are the
// list nodes held by sh, not copies, so they must be used before the next shoot() on the same
// RayShot.
std::vector<struct seg *> shoot(RayShot &sh, SeSolid &s, const double pt[3], const double dir[3])
{
    sh.recycle();
    sh.aim(pt, dir);
    rt_superell_shot(&s.st, &sh.ap.a_ray, &sh.ap, &sh.seghead);
    std::vector<struct seg *> out;
    // The list is circular, so the walk ends on coming back to the head, and a miss gives an empty
    // vector. The cast relies on the list links being the first member of struct seg.
    for (struct ku_list *lp = sh.seghead.l.forw; lp != &sh.seghead.l; lp = lp->forw)
        out.push_back((struct seg *)lp);
    return out;
}

/* The implicit function in long double, from the record (axes assumed
 * perpendicular): negative inside. */
long double implicit(const struct rt_superell_internal *s, const long double p[3])
{
    // The closing powers e/2 and n/2 make the value grow linearly from the centre: it is -1 at the
    // centre, 0 on the surface, and 1 at twice the distance to the surface. With n = e = 1 it is
    // just sqrt(u0^2 + u1^2 + u2^2) - 1. Zero exponents or a zero-length axis would divide by
    // zero, so callers must avoid them.
    const double *ax[3] = { s->a, s->b, s->c };
    long double u[3];
    for (int k = 0; k < 3; k++) {
        long double d = 0, l2 = 0;
        for (int j = 0; j < 3; j++) {
            d += (p[j] - s->v[j]) * (long double)ax[k][j];
            l2 += (long double)ax[k][j] * ax[k][j];
        }
        // Dividing by the squared length gives the position as a fraction of the axis: with a =
        // (3, 0, 0) and a point 1.5 along it, 4.5 / 9 = 0.5. The absolute value is needed because
        // powl of a negative base with a fractional exponent is NaN.
        u[k] = fabsl(d / l2);
    }
    long double xy = powl(powl(u[0], 2.0L / s->e) + powl(u[1], 2.0L / s->e), s->e / 2.0L);
    return powl(powl(xy, 2.0L / s->n) + powl(u[2], 2.0L / s->n), s->n / 2.0L) - 1;
}

TEST(SuperellStorage, RoundTripsKeepExponentsAndCode32ReadsBack)
{
    const double v[3] = { 1, 2, 3 }, a[3] = { 2, 0, 0 }, b[3] = { 0, 3, 0 }, c[3] = { 0, 0, 4 };
    SeSolid s(v, a, b, c, 2, 0.5);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_superell_export5(&ext, &s.in, 2.0, nullptr, nullptr), 0);
    // Fourteen 8-byte doubles: four vectors of three, then the two exponents.
    ASSERT_EQ(ext.ext_nbytes, 112u);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_superell_import5(&in, &ext, nullptr, nullptr, nullptr), 0);
    const struct rt_superell_internal *r = (const struct rt_superell_internal *)in.idb_ptr;
    // The factor 2.0 given to the export scales lengths only: v[2] goes from 3 to 6 and c[2] from
    // 4 to 8, while n and e are pure numbers and must come back unchanged.
    EXPECT_EQ(r->v[2], 6);
    EXPECT_EQ(r->c[2], 8);
    EXPECT_EQ(r->n, 2);
    EXPECT_EQ(r->e, 0.5);
    rt_db_free_internal(&in);
    ku_free_external(&ext);

    kt::LogCapture log;
    ASSERT_EQ(rt_superell_export4(&ext, &s.in, 1.0, nullptr, nullptr), 0);
    EXPECT_NE(log.text.find("SUPERELL: 2 0.5\n"), std::string::npos);
    ASSERT_EQ(ext.ext_nbytes, 128u);
    // Byte 1 carries the solid code, which rt_id_solid must map back to ID_SUPERELL further down.
    EXPECT_EQ(ext.ext_buf[1], 32);
    float f;
    memcpy(&f, ext.ext_buf + 68, 4);
    // Version 4 keeps n and e as floats at offsets 68 and 72. Both 2 and 0.5 are exact in a float,
    // so exact comparison holds here and after the import; a value such as 0.1 would lose digits.
    EXPECT_EQ(f, 2.0f);
    memcpy(&f, ext.ext_buf + 72, 4);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(rt_id_solid(&ext), ID_SUPERELL);
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_superell_import4(&in, &ext, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(((const struct rt_superell_internal *)in.idb_ptr)->e, 0.5);
    rt_db_free_internal(&in);
    ku_free_external(&ext);
}

TEST(SuperellStorage, MalformedAndNonFiniteBodiesAreRefused)
{
    kt::LogCapture log;
    // Empty, far too short, and one byte either side of the valid 112. The 0x3f fill reads as
    // finite doubles, so only the length can be the cause of refusal.
    for (size_t n : { 0u, 8u, 111u, 113u }) {
        ot_bytes body(n ? n : 1, 0x3f);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ext.ext_buf = n ? body.data() : nullptr;
        ext.ext_nbytes = n;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        EXPECT_EQ(rt_superell_import5(&in, &ext, nullptr, nullptr, nullptr), -1) << n;
        // A refused import must leave no record behind, which is why there is nothing to free
        // here.
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    // The length is right and only the last of the 14 values is NaN, so the finiteness check has
    // to reach the end of the body.
    ot_bytes body(112);
    for (int i = 0; i < 14; i++)
        ot_put_be_double(&body[8 * i], i == 13 ? NAN : 1.0);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = body.data();
    ext.ext_nbytes = 112;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    EXPECT_EQ(rt_superell_import5(&in, &ext, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(in.idb_ptr, nullptr);
    ot_bytes rec(128, 0);
    rec[0] = 'S';
    rec[1] = 32;
    float inf = INFINITY;
    // Offset 72 is where the round trip above found e, so this record has an infinite e. The same
    // internal can be used again because the refusal before it left idb_ptr null.
    memcpy(&rec[72], &inf, 4);
    ext.ext_buf = rec.data();
    ext.ext_nbytes = 128;
    EXPECT_EQ(rt_superell_import4(&in, &ext, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST(SuperellMeasures, VolumeClosedForms)
{
    struct Case {
        double n, e, want;
    } cases[] = {
        { 1, 1, 4 * M_PI / 3 }, { 2, 1, 2 * M_PI / 3 }, { 1, 2, 8.0 / 3 }, { 0, 0, 8 },
        { 1e-300, 1e-300, 8 },  { 400, 400, 0 },
    };
    // On unit axes, n = 2, e = 1 is a double cone, 2 * pi / 3. With n = 1, e = 2 the slices are
    // diamonds of area 2(1 - z^2), which integrate over z from -1 to 1 to 8/3. Zero exponents give
    // the full 2 x 2 x 2 box.
    for (const Case &c : cases) {
        SeSolid s(kO, kX, kY, kZ, c.n, c.e);
        double v = -1;
        rt_superell_volume(&v, &s.in);
        // The tolerance is relative, so it would be zero for the 400, 400 case, whose volume all
        // but vanishes. That case only has to stay finite and not negative.
        if (c.want > 0)
            EXPECT_NEAR(v, c.want, 1e-12 * c.want) << c.n << " " << c.e;
        else
            EXPECT_TRUE(v >= 0 && isfinite(v)) << v;
    }
    const double a[3] = { 3, 0, 0 }, b[3] = { 0, 2, 0 };
    SeSolid s(kO, a, b, kZ, 1, 1);
    double v;
    rt_superell_volume(&v, &s.in);
    // Volume scales with the product of the axis lengths: 4 * pi / 3 * (3 * 2 * 1) = 8 * pi.
    EXPECT_NEAR(v, 8 * M_PI, 1e-12);
    kt::LogCapture log;
    s.rec()->n = -1;
    // A marker value: with a negative exponent the slot must log a message and leave the caller's
    // result untouched.
    v = 42;
    rt_superell_volume(&v, &s.in);
    EXPECT_EQ(v, 42);
    EXPECT_FALSE(log.text.empty());
}

TEST(SuperellMeasures, AreaClosedFormsAndConvergence)
{
    const double a[3] = { 3, 0, 0 }, b[3] = { 0, 2, 0 };
    SeSolid box(kO, a, b, kZ, 0, 0);
    double ar;
    rt_superell_surf_area(&ar, &box.in);
    // The half-sides are 3, 2 and 1, so the faces add up to 8 * (3*2 + 2*1 + 3*1) = 88. Zero
    // exponents are an exact box and are held to rounding error, unlike the curved solids below,
    // which get absolute tolerances of 1e-4 and 1e-5.
    EXPECT_DOUBLE_EQ(ar, 8 * (6 + 2 + 3));
    SeSolid ell(kO, a, b, kZ, 1, 1);
    rt_superell_surf_area(&ar, &ell.in);
    EXPECT_NEAR(ar, 48.88214630, 1e-4);
    SeSolid sph(kO, kX, kY, kZ, 1, 1);
    rt_superell_surf_area(&ar, &sph.in);
    EXPECT_NEAR(ar, 4 * M_PI, 1e-5);
}

TEST(SuperellRay, AxisRayHitsEightAndTwelveForAnyExponents)
{
    const double a[3] = { 2, 0, 0 }, b[3] = { 0, 2, 0 }, c[3] = { 0, 0, 2 };
    // On the x axis the other two coordinates are 0, so the implicit function shrinks to |x| / 2 -
    // 1 whatever n and e are. From x = -10 the hits are therefore at 10 - 2 and 10 + 2. For
    // exponents above 2 this ray runs along the thin tips, where there is next to no width around
    // it.
    for (double n : { 0.1, 0.5, 1.0, 2.0, 3.0 })
        for (double e : { 0.1, 0.5, 1.0, 2.0, 3.0 }) {
            SeSolid s(kO, a, b, c, n, e);
            ASSERT_EQ(s.prep(), 0);
            RayShot sh;
            const double pt[3] = { -10, 0, 0 };
            auto segs = shoot(sh, s, pt, kX);
            ASSERT_EQ(segs.size(), 1u) << n << " " << e;
            EXPECT_NEAR(segs[0]->seg_in.hit_dist, 8, 1e-12);
            EXPECT_NEAR(segs[0]->seg_out.hit_dist, 12, 1e-12);
        }
}

TEST(SuperellRay, DiagonalRayThroughTheCentre)
{
    struct Case {
        double e, t;
    } cases[] = { { 2, M_SQRT1_2 }, { 1, 1 }, { 0.5, pow(2, 0.25) } };
    // At distance t from the centre u0 = u1 = t / sqrt(2), and setting the function to zero gives
    // t = 2^((1 - e) / 2): 0.707 for e = 2, 1 for e = 1, 2^0.25 for e = 0.5. u2 is 0, so n must
    // make no difference.
    for (const Case &c : cases)
        for (double n : { 0.5, 1.0, 3.0 }) {
            SeSolid s(kO, kX, kY, kZ, n, c.e);
            ASSERT_EQ(s.prep(), 0);
            RayShot sh;
            // The start is 5 from the centre. dir has length sqrt(2), yet the expected values are
            // true distances, so the ray must have unit length once aimed.
            const double pt[3] = { -5 * M_SQRT1_2, -5 * M_SQRT1_2, 0 }, dir[3] = { 1, 1, 0 };
            auto segs = shoot(sh, s, pt, dir);
            ASSERT_EQ(segs.size(), 1u);
            EXPECT_NEAR(segs[0]->seg_in.hit_dist, 5 - c.t, 1e-12) << c.e << " " << n;
            EXPECT_NEAR(segs[0]->seg_out.hit_dist, 5 + c.t, 1e-12);
        }
}

TEST(SuperellRay, PrepRefusesBadExponentsAndBoxEncloses)
{
    kt::LogCapture log;
    // Each bad value is tried in n and in e with the other at 1, so both need their own check.
    // Zero is refused here although the volume and area slots accept it as a box.
    for (double bad : { 0.0, -1.0, (double)NAN, (double)INFINITY }) {
        SeSolid s(kO, kX, kY, kZ, bad, 1);
        EXPECT_EQ(s.prep(), 1);
        SeSolid t(kO, kX, kY, kZ, 1, bad);
        EXPECT_EQ(t.prep(), 1);
    }
    // Small but positive exponents are accepted, with a note in the log.
    SeSolid tiny(kO, kX, kY, kZ, 1e-4, 1e-4);
    EXPECT_EQ(tiny.prep(), 0);
    EXPECT_NE(log.text.find("near-zero length <n, e>"), std::string::npos);
    /* a box-like solid turned 45 degrees reaches sqrt(2) along x */
    const double a[3] = { M_SQRT1_2, M_SQRT1_2, 0 }, b[3] = { -M_SQRT1_2, M_SQRT1_2, 0 };
    SeSolid box(kO, a, b, kZ, 0.1, 0.1);
    ASSERT_EQ(box.prep(), 0);
    // At exponents of 0.1 the rounded corner itself reaches only 2^0.45, about 1.366, along x. The
    // bounds asked for here are those of the full a, b box, whose corner is at 1.414.
    EXPECT_GE(box.st.st_max[0], M_SQRT2 * 0.999);
    EXPECT_GE(box.st.st_bradius, M_SQRT2 * 0.999);
    RayShot sh;
    const double pt[3] = { -5, 0, 0 };
    auto segs = shoot(sh, box, pt, kX);
    ASSERT_EQ(segs.size(), 1u);
    // The hit should be near 5 - 1.366 = 3.634, under the limit of 3.7; a round solid would be hit
    // at 4.
    EXPECT_LT(segs[0]->seg_in.hit_dist, 5 - 1.3);
}

/* The ellipsoid's row and the superellipsoid at n = e = 1 agree. */
TEST(SuperellRay, UnitExponentsMatchTheEllipsoid)
{
    const double v[3] = { 1, -2, 0.5 }, a[3] = { 3, 0, 0 }, b[3] = { 0, 2, 0 }, c[3] = { 0, 0, 1 };
    SeSolid s(v, a, b, c, 1, 1);
    ASSERT_EQ(s.prep(), 0);
    RaySolid e(v, a, b, c);
    ASSERT_EQ(e.prep(), 0);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> uni(-1, 1);
    // Two RayShots keep both sets of segments alive while they are compared.
    RayShot sh, she;
    int hits = 0;
    for (int i = 0; i < 300; i++) {
        // Targets are uniform in the solid's bounding box, with half-sides 3, 2 and 1, and the
        // start is 10 back from the target. The ellipsoid fills pi / 6 of that box, so about 157
        // of 300 targets lie inside it, well over the 100 hits asked for at the end.
        double pt[3], dir[3],
            tgt[3] = { v[0] + 3 * uni(rng), v[1] + 2 * uni(rng), v[2] + uni(rng) };
        for (int k = 0; k < 3; k++)
            dir[k] = uni(rng);
        kn_vec_unitize(dir);
        for (int k = 0; k < 3; k++)
            pt[k] = tgt[k] - 10 * dir[k];
        auto ss = shoot(sh, s, pt, dir);
        she.recycle();
        she.aim(pt, dir);
        auto es = she.shoot(e);
        ASSERT_EQ(ss.size(), es.size());
        if (ss.empty())
            continue;
        hits++;
        EXPECT_NEAR(ss[0]->seg_in.hit_dist, es[0]->seg_in.hit_dist, 1e-9);
        EXPECT_NEAR(ss[0]->seg_out.hit_dist, es[0]->seg_out.hit_dist, 1e-9);
        // Copies are taken because the norm slot fills in the hit it is given. It has to run
        // before the curvature and uv slots, which receive the same copies.
        struct hit hs = ss[0]->seg_in, he = es[0]->seg_in;
        rt_superell_norm(&hs, &s.st, &sh.ap.a_ray);
        e.norm(&he, &she.ap.a_ray);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(hs.hit_normal[k], he.hit_normal[k], 1e-9);
        struct hit_curvature cs, ce;
        rt_superell_curve(&cs, &hs, &s.st);
        e.curve(&ce, &he);
        // Curvature gets a much looser tolerance than the distances, normals and uv, which must
        // agree to 1e-9.
        EXPECT_NEAR(cs.c1, ce.c1, 1e-5);
        EXPECT_NEAR(cs.c2, ce.c2, 1e-5);
        struct hit_uv us, ue;
        rt_superell_uv(NULL, &s.st, &hs, &us);
        e.uv(NULL, &he, &ue);
        EXPECT_NEAR(us.u, ue.u, 1e-9);
        EXPECT_NEAR(us.v, ue.v, 1e-9);
    }
    EXPECT_GT(hits, 100);
}

/* Random rays at each shape: hits on the implicit surface (bisection in
 * long double), as many as its sign changes, normals along the gradient. */
TEST(SuperellRay, RandomRaysAgainstBisectionAndGradient)
{
    struct Case {
        const char *what;
        double v[3], scale, n, e;
    } cases[] = {
        { "round", { 0, 0, 0 }, 1, 1, 1 },        { "boxy", { 0, 0, 0 }, 1, 0.5, 0.5 },
        { "pinched", { 0, 0, 0 }, 1, 3, 3 },      { "mixed", { 1, 2, 3 }, 1, 0.3, 2.5 },
        { "tiny", { 1e-3, 0, 0 }, 1e-3, 0.5, 3 }, { "huge far", { 1e6, -2e6, 3e5 }, 1e5, 3, 0.5 },
    };
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> uni(-1, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const double s3 = 1 / sqrt(3.0), s2 = M_SQRT1_2, s6 = 1 / sqrt(6.0);
        // Lengths 3, 2 and 1 times scale along (1, 1, 1), (1, -1, 0) and (1, 1, -2). These are
        // mutually perpendicular, as implicit() requires, and none lies along a coordinate axis.
        double a[3] = { 3 * c.scale * s3, 3 * c.scale * s3, 3 * c.scale * s3 };
        double b[3] = { 2 * c.scale * s2, -2 * c.scale * s2, 0 };
        double cc[3] = { c.scale * s6, c.scale * s6, -2 * c.scale * s6 };
        SeSolid s(c.v, a, b, cc, c.n, c.e);
        ASSERT_EQ(s.prep(), 0);
        // L exceeds the farthest possible corner, sqrt(9 + 4 + 1) = 3.74 times scale. Starting 3L
        // before the target and sampling to 6L therefore begins outside the solid and runs past
        // its far side.
        const double L = 4 * c.scale;
        RayShot sh;
        double worst = 0, worst_n = 0;
        int hits = 0;
        for (int i = 0; i < 160; i++) {
            double pt[3], dir[3], tgt[3];
            for (int k = 0; k < 3; k++) {
                tgt[k] = c.v[k] + 0.6 * L * uni(rng);
                dir[k] = uni(rng);
            }
            kn_vec_unitize(dir);
            for (int k = 0; k < 3; k++)
                pt[k] = tgt[k] - 3 * L * dir[k];
            auto segs = shoot(sh, s, pt, dir);
            const int steps = 1500;
            std::vector<long double> br;
            long double prev = 0;
            for (int j = 0; j <= steps; j++) {
                long double t = 6.0L * L * j / steps, p[3];
                for (int k = 0; k < 3; k++)
                    p[k] = pt[k] + t * dir[k];
                long double f = implicit(s.rec(), p);
                // The first sample has no predecessor, hence the test on j. What is stored is the
                // lower end of the bracket, one step wide: 6 * 4 / 1500 = 0.016 times scale.
                if (j && (f < 0) != (prev < 0))
                    br.push_back(t - 6.0L * L / steps);
                prev = f;
            }
            // A chord shorter than one step can fall between two samples and leave no sign change,
            // so only rays with matching counts are compared.
            if (br.size() != 2 * segs.size())
                continue;
            // Entry and exit distances are laid out in ray order to pair with the brackets by
            // index, so the segments must arrive sorted along the ray.
            std::vector<double> got;
            for (struct seg *sg : segs) {
                got.push_back(sg->seg_in.hit_dist);
                got.push_back(sg->seg_out.hit_dist);
            }
            for (size_t j = 0; j < got.size(); j++) {
                long double lo = br[j], hi = br[j] + 6.0L * L / steps;
                auto f = [&](long double t) {
                    long double p[3];
                    for (int k = 0; k < 3; k++)
                        p[k] = pt[k] + t * dir[k];
                    return implicit(s.rec(), p);
                };
                long double flo = f(lo);
                for (int it = 0; it < 200; it++) {
                    long double mid = 0.5L * (lo + hi), fm = f(mid);
                    // lo keeps the sign it started with, so the loop works for entries and exits
                    // alike. 200 halvings go far beyond long-double resolution.
                    if ((fm < 0) == (flo < 0)) {
                        lo = mid;
                        flo = fm;
                    } else {
                        hi = mid;
                    }
                }
                // Dividing by L lets one tolerance serve scales from 1e-3 to 1e5.
                worst = fmax(worst, fabs((double)(got[j] - 0.5L * (lo + hi))) / L);
                hits++;
            }
            // Outside this range the gradient is a poor reference: with e = 3 the term |u|^(2/3)
            // has unbounded slope at u = 0, so a finite difference near a crease means little.
            if (c.n <= 2 && c.e <= 2 && c.n >= 0.5 && c.e >= 0.5) {
                for (struct seg *sg : segs) {
                    struct hit h = sg->seg_in;
                    rt_superell_norm(&h, &s.st, &sh.ap.a_ray);
                    long double p[3], g[3], eps = 1e-7L * L, gl = 0;
                    for (int k = 0; k < 3; k++)
                        p[k] = h.hit_point[k];
                    for (int k = 0; k < 3; k++) {
                        long double u[3] = { p[0], p[1], p[2] }, w[3] = { p[0], p[1], p[2] };
                        u[k] += eps;
                        w[k] -= eps;
                        // Central differences, left undivided by the step because only the
                        // direction is used once gl has normalized it.
                        g[k] = implicit(s.rec(), u) - implicit(s.rec(), w);
                        gl += g[k] * g[k];
                    }
                    for (int k = 0; k < 3; k++)
                        worst_n = fmax(worst_n, fabs((double)(h.hit_normal[k] - g[k] / sqrtl(gl))));
                }
            }
        }
        EXPECT_GT(hits, 60);
        EXPECT_LT(worst, 1e-9);
        EXPECT_LT(worst_n, 1e-5);
    }
}

} // namespace

namespace {

/* A ray from the centre, and grazing rays just inside and outside the
 * top of a round and a boxy solid. */
TEST(SuperellRay, FromInsideAndGrazing)
{
    const double a[3] = { 2, 0, 0 }, b[3] = { 0, 2, 0 }, c[3] = { 0, 0, 2 };
    for (double x : { 1.0, 0.5, 3.0 }) {
        SeSolid s(kO, a, b, c, x, x);
        ASSERT_EQ(s.prep(), 0);
        RayShot sh;
        auto segs = shoot(sh, s, kO, kX);
        ASSERT_EQ(segs.size(), 1u);
        // The entry lies behind the start point and is still reported, as a negative distance:
        // segments cover the whole line, not just the part ahead.
        EXPECT_NEAR(segs[0]->seg_in.hit_dist, -2, 1e-12);
        EXPECT_NEAR(segs[0]->seg_out.hit_dist, 2, 1e-12);
    }
    SeSolid round(kO, kX, kY, kZ, 1, 1);
    ASSERT_EQ(round.prep(), 0);
    RayShot sh;
    const double in_pt[3] = { -3, 0, 1 - 1e-10 }, out_pt[3] = { -3, 0, 1 + 1e-10 };
    auto segs = shoot(sh, round, in_pt, kX);
    ASSERT_EQ(segs.size(), 1u);
    // Half the chord at height 1 - 1e-10 is about 1.4e-5, so two nearly equal roots must still be
    // told apart; the same offset above the top must miss.
    double half = sqrt(1 - (1 - 1e-10) * (1 - 1e-10));
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, 3 - half, 1e-9);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, 3 + half, 1e-9);
    EXPECT_TRUE(shoot(sh, round, out_pt, kX).empty());
}

} // namespace

namespace {

/* Pinched and mixed solids have thin fins along their creases (the
 * coordinate planes of the solid's frame).  Points chosen near those
 * planes, clearly inside or outside by the long-double implicit function,
 * must lie inside a segment of any ray through them exactly when they are
 * inside the solid. */
TEST(SuperellRay, PointsNearCreasesAreClassifiedByTheirRays)
{
    const double ex[][2] = { { 3, 3 }, { 3, 0.5 }, { 0.5, 3 }, { 2.5, 1.5 }, { 4, 4 } };
    const double a[3] = { 2, 0, 0 }, b[3] = { 0, 3, 0 }, c[3] = { 0, 0, 1.5 };
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> uni(-1, 1), tiny(-0.03, 0.03);
    for (const auto &x : ex) {
        SeSolid s(kO, a, b, c, x[0], x[1]);
        ASSERT_EQ(s.prep(), 0);
        kt::LogCapture quiet; /* the shot's notes on its roots */
        RayShot sh;
        int wrong = 0, checked = 0;
        for (int i = 0; i < 3000; i++) {
            // u is in fractions of the axes, and P multiplies it by their lengths 2, 3 and 1.5.
            double u[3] = { uni(rng), uni(rng), uni(rng) };
            u[i % 3] = tiny(rng); /* near one crease plane */
            if (i % 2)
                u[(i + 1) % 3] = tiny(rng); /* and near an axis, where fins are thinnest */
            long double P[3] = { 2.0L * u[0], 3.0L * u[1], 1.5L * u[2] };
            long double f = implicit(s.rec(), P);
            // Points this close to the surface could fall on either side through rounding, so they
            // are left out; the count at the end makes sure few are lost.
            if (fabsl(f) < 1e-6L)
                continue;
            double dir[3] = { uni(rng), uni(rng), uni(rng) }, pt[3];
            kn_vec_unitize(dir);
            for (int k = 0; k < 3; k++)
                pt[k] = (double)P[k] - 10 * dir[k];
            bool in = false;
            // The ray starts 10 before the point along a unit direction, so the point is inside
            // exactly when some segment spans distance 10.
            for (struct seg *sg : shoot(sh, s, pt, dir))
                in = in || (sg->seg_in.hit_dist < 10 && sg->seg_out.hit_dist > 10);
            checked++;
            wrong += in != (f < 0);
        }
        EXPECT_GT(checked, 2500);
        EXPECT_EQ(wrong, 0) << "n " << x[0] << " e " << x[1];
    }
}

} // namespace
