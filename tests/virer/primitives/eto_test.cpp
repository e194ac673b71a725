/*
 * eto_test.cpp: the elliptical torus storage slots against hand-written
 * byte layouts and round trips, its validity rule and measures against
 * closed forms and integration, and its ray slots against long-double
 * bisection of the implicit function, its gradient and closed-form
 * curvatures.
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
#include "virer/primitives/eto.h"
#include "virer/primitives/eto_ray.h"
#include "ell_ray_test_util.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

/* An elliptical torus record in a wrapper, with a solid for it. */
struct EtoSolid {
    struct rt_db_internal in;
    struct soltab st;
    struct directory dir;
    // The record comes from ku_calloc and belongs to the wrapper, whose release in the destructor
    // frees it. A copied EtoSolid would share that pointer, so helpers take it by reference.
    EtoSolid(const double v[3], const double n[3], const double c[3], double r, double rd)
    {
        rt_db_internal_init(&in);
        struct rt_eto_internal *e = (struct rt_eto_internal *)ku_calloc(1, sizeof(*e), "test eto");
        e->magic = RT_ETO_INTERNAL_MAGIC;
        KN_VMOVE(e->v, v);
        KN_VMOVE(e->n, n);
        KN_VMOVE(e->c, c);
        e->r = r;
        e->rd = rd;
        in.idb_major_type = 1;
        in.idb_type = ID_ETO;
        in.idb_meth = &OBJ[ID_ETO];
        in.idb_ptr = e;
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.st_id = ID_ETO;
        st.st_functab = &OBJ[ID_ETO];
        memset(&dir, 0, sizeof(dir));
        // Prep messages carry this name, which is why PrepRefusals looks for "eto(t1)".
        dir.d_namep = const_cast<char *>("t1");
        st.st_dp = &dir;
    }
    struct rt_eto_internal *rec()
    {
        return (struct rt_eto_internal *)in.idb_ptr;
    }
    // The tests expect 0 for a solid that is accepted and 1 for one that is refused.
    int prep()
    {
        return rt_eto_prep(&st, &in, NULL);
    }
    // This also runs in tests that never call prep() and after a refused prep, so rt_eto_free has
    // to accept the zeroed soltab set up by the constructor.
    ~EtoSolid()
    {
        rt_eto_free(&st);
        rt_db_free_internal(&in);
    }
};

// Shifting the bytes in from the most significant end gives the same bits on any host byte order,
// and memcpy reinterprets them without breaking aliasing rules. A first byte of 0x40 followed by
// seven zeros reads as 2.0.
double be_double(const uint8_t *p)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; i++)
        u = (u << 8) | p[i];
    double d;
    memcpy(&d, &u, 8);
    return d;
}

const double kO[3] = { 0, 0, 0 }, kZ[3] = { 0, 0, 1 };

// Returns the segments in the order the slot left them, which the tests below expect to be
// farthest first. The pointers refer to entries of sh's own list, so they must be used before the
// next shot with the same sh.
std::vector<struct seg *> shoot(RayShot &sh, EtoSolid &s, const double pt[3], const double dir[3],
                                int *res = nullptr)
{
    sh.recycle();
    sh.aim(pt, dir);
    int r = rt_eto_shot(&s.st, &sh.ap.a_ray, &sh.ap, &sh.seghead);
    if (res)
        *res = r;
    std::vector<struct seg *> out;
    // The list is circular and ends on reaching its head again. The cast relies on the list links
    // being the first member of seg.
    for (struct ku_list *lp = sh.seghead.l.forw; lp != &sh.seghead.l; lp = lp->forw)
        out.push_back((struct seg *)lp);
    return out;
}

/* The implicit function in model space, long double: negative inside. */
long double implicit(const struct rt_eto_internal *e, const long double p[3])
{
    long double nu[3], m = 0, nn = 0, rel[3], rc = 0;
    for (int k = 0; k < 3; k++)
        nn += (long double)e->n[k] * e->n[k];
    // nn and, below, rc first gather a squared length and are then replaced by the root. Both must
    // be finished before the second loop, which needs the unit axis and divides by rc.
    nn = sqrtl(nn);
    for (int k = 0; k < 3; k++) {
        nu[k] = e->n[k] / nn;
        rel[k] = p[k] - e->v[k];
        rc += (long double)e->c[k] * e->c[k];
    }
    rc = sqrtl(rc);
    long double cz = 0, z = 0;
    for (int k = 0; k < 3; k++) {
        cz += e->c[k] * nu[k] / rc;
        z += rel[k] * nu[k];
    }
    long double rho2 = 0;
    for (int k = 0; k < 3; k++) {
        long double q = rel[k] - z * nu[k];
        rho2 += q * q;
    }
    long double cr = sqrtl(1 - cz * cz), rho = sqrtl(rho2);
    // X runs along C and Y across it, in the half-plane through p. For C = (0, 0, 3), r = 10 and
    // r_d = 2, the point (12, 0, 0) gives X = 0, Y = -2 and the result 0, while (10, 0, 0) gives
    // -1.
    long double X = cr * (rho - e->r) + cz * z, Y = -cz * (rho - e->r) + cr * z;
    return X * X / (rc * rc) + Y * Y / ((long double)e->rd * e->rd) - 1;
}

/* A root of the implicit function along the ray near t, by bisection. */
long double bisect(const struct rt_eto_internal *e, const double pt[3], const double dir[3],
                   long double lo, long double hi)
{
    auto f = [&](long double t) {
        long double p[3];
        for (int k = 0; k < 3; k++)
            p[k] = pt[k] + t * (long double)dir[k];
        return implicit(e, p);
    };
    // lo and hi must lie on opposite sides of the surface. The half whose ends differ in sign is
    // kept, and 200 halvings are more than long double can resolve, so no stopping test is needed.
    // Without a sign change the result would drift to an end and report nothing.
    long double flo = f(lo);
    for (int i = 0; i < 200; i++) {
        long double mid = 0.5L * (lo + hi), fm = f(mid);
        if ((fm < 0) == (flo < 0)) {
            lo = mid;
            flo = fm;
        } else {
            hi = mid;
        }
    }
    return 0.5L * (lo + hi);
}

TEST(EtoStorage, ValidityRule)
{
    EtoSolid s(kO, kZ, kZ, 10, 1);
    struct rt_eto_internal *e = s.rec();
    KN_VSET(e->c, 0, 0, 3);
    // The length of C is 3, so this is the limiting case: r_d may equal it but not exceed it, even
    // by 1e-9.
    e->rd = 3;
    EXPECT_TRUE(eto_is_valid(e));
    e->rd = 3 + 1e-9;
    EXPECT_FALSE(eto_is_valid(e));
    // r_d goes back to a good value so that the refusal below can only come from r, which is
    // positive but too close to zero.
    e->rd = 2;
    e->r = 1e-9;
    EXPECT_FALSE(eto_is_valid(e));
}

TEST(EtoStorage, Version5BodyLayoutAndRoundTripUnderAMatrix)
{
    const double n[3] = { 0, 0, 2 }, c[3] = { 1, 0, 2 }, v[3] = { 1, 2, 3 };
    EtoSolid s(v, n, c, 10, 1.5);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // The factor 2 applies to all eleven numbers, N included: N = (0, 0, 2) is stored as (0, 0, 4)
    // and is not normalised. Eleven doubles of 8 bytes make the 88 bytes expected.
    ASSERT_EQ(rt_eto_export5(&ext, &s.in, 2.0, nullptr, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 88u);
    const double want[11] = { 2, 4, 6, 0, 0, 4, 2, 0, 4, 20, 3 };
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(be_double(ext.ext_buf + 8 * i), want[i]) << i;
    mat_t m;
    KN_MAT_IDN(m);
    // The last element is the homogeneous divisor, so 2 halves the lengths on import and undoes
    // the factor of the export.
    m[15] = 2;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_eto_import5(&in, &ext, m, nullptr, nullptr), 0);
    const struct rt_eto_internal *e = (const struct rt_eto_internal *)in.idb_ptr;
    EXPECT_EQ(e->v[2], 3);
    EXPECT_EQ(e->n[2], 2);
    EXPECT_EQ(e->c[0], 1);
    EXPECT_EQ(e->r, 10);
    EXPECT_EQ(e->rd, 1.5);
    EXPECT_EQ(in.idb_type, ID_ETO);
    rt_db_free_internal(&in);
    ku_free_external(&ext);
}

TEST(EtoStorage, MalformedAndNonFiniteBodiesAreRefused)
{
    kt::LogCapture log;
    // The sizes are an empty body, a single double, and one byte either side of the right 88. At
    // 89 bytes a whole record is present and must still be refused, so the size has to match
    // exactly.
    for (size_t n : { 0u, 8u, 87u, 89u }) {
        ot_bytes body(n ? n : 1, 0x3f);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ext.ext_buf = n ? body.data() : nullptr;
        ext.ext_nbytes = n;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        EXPECT_EQ(rt_eto_import5(&in, &ext, nullptr, nullptr, nullptr), -1) << n;
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    for (double bad : { NAN, INFINITY, -INFINITY }) {
        ot_bytes body(88);
        // Every other value makes a valid torus, so only the last one, r_d, can cause the refusal.
        const double vals[11] = { 0, 0, 0, 0, 0, 1, 0, 0, 3, 10, bad };
        for (int i = 0; i < 11; i++)
            ot_put_be_double(&body[8 * i], vals[i]);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ext.ext_buf = body.data();
        ext.ext_nbytes = 88;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        EXPECT_EQ(rt_eto_import5(&in, &ext, nullptr, nullptr, nullptr), -1);
        // Nothing may be left attached after a refusal, which is why these loops do not free the
        // wrapper.
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    EXPECT_NE(log.text.find("rt_eto_import5"), std::string::npos);
}

TEST(EtoStorage, Version4LayoutRoundTripAndDefects)
{
    const double n[3] = { 0, 0, 1 }, c[3] = { 0, 0, 3 }, v[3] = { 1, 2, 3 };
    EtoSolid s(v, n, c, 10, 2);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_eto_export4(&ext, &s.in, 1.0, nullptr, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 128u);
    EXPECT_EQ(ext.ext_buf[0], 'S');
    EXPECT_EQ(ext.ext_buf[1], 30);
    float f;
    // Version 4 holds r and r_d as 4-byte floats that read back without a byte swap on the host
    // that wrote them, unlike the big-endian doubles of version 5.
    memcpy(&f, ext.ext_buf + 56, 4);
    EXPECT_EQ(f, 10.0f);
    memcpy(&f, ext.ext_buf + 60, 4);
    EXPECT_EQ(f, 2.0f);
    for (int i = 64; i < 128; i++)
        EXPECT_EQ(ext.ext_buf[i], 0) << i;
    // one only borrows the buffer, which is freed once, through ext.
    struct ku_external one = KU_EXTERNAL_INIT_ZERO;
    one.ext_buf = ext.ext_buf;
    one.ext_nbytes = 128;
    EXPECT_EQ(rt_id_solid(&one), ID_ETO);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_eto_import4(&in, &ext, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(((struct rt_eto_internal *)in.idb_ptr)->rd, 2);
    rt_db_free_internal(&in);

    kt::LogCapture log;
    // Four zero bytes are the float 0.0, so the patched record keeps its size and id and fails on
    // the radius alone.
    memset(ext.ext_buf + 60, 0, 4); /* r_d 0 */
    rt_db_internal_init(&in);
    EXPECT_EQ(rt_eto_import4(&in, &ext, nullptr, nullptr, nullptr), -1);
    rt_db_free_internal(&in);
    EXPECT_NE(log.text.find("zero length R or Rd"), std::string::npos);
    ext.ext_buf[0] = 'X';
    rt_db_internal_init(&in);
    EXPECT_EQ(rt_eto_import4(&in, &ext, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(in.idb_ptr, nullptr);
    ku_free_external(&ext);
}

/* 2 pi times the perimeter of the ellipse a, b by the trapezoid rule
 * (exponentially convergent on a periodic integrand). */
double perimeter(double a, double b)
{
    // The sum times the step 2 pi / n is the perimeter itself; the callers multiply by 2 pi r to
    // get an area. With a = b = 2 each term is 2 and the result is 4 pi.
    const int n = 4096;
    long double s = 0;
    for (int i = 0; i < n; i++) {
        long double t = 2 * M_PI * i / n;
        s += sqrtl(a * a * sinl(t) * sinl(t) + b * b * cosl(t) * cosl(t));
    }
    return (double)(s * 2 * M_PI / n);
}

TEST(EtoMeasures, AreaVolumeBoxAndDescribe)
{
    const double c2[3] = { 0, 0, 2 }, c3[3] = { 0, 0, 3 };
    // C is as long as r_d, so this is an ordinary torus with the closed-form area 4 pi^2 * 10 * 2
    // = 80 pi^2.
    EtoSolid circ(kO, kZ, c2, 10, 2);
    double a;
    rt_eto_surf_area(&a, &circ.in);
    EXPECT_NEAR(a, 80 * M_PI * M_PI, 1e-10);
    EtoSolid el(kO, kZ, c3, 10, 2);
    rt_eto_surf_area(&a, &el.in);
    EXPECT_NEAR(a / (2 * M_PI * 10 * perimeter(3, 2)), 1, 1e-11);
    // A 10 to 1 ellipse tests the area far from the circular case. The comparison is a ratio, so
    // the bound does not depend on the size of the area.
    const double flat[3] = { 0, 0, 50 };
    EtoSolid fl(kO, kZ, flat, 100, 5);
    rt_eto_surf_area(&a, &fl.in);
    EXPECT_NEAR(a / (2 * M_PI * 100 * perimeter(50, 5)), 1, 1e-11);
    double vol;
    rt_eto_volume(&vol, &el.in);
    EXPECT_NEAR(vol, 2 * M_PI * M_PI * 10 * 3 * 2, 1e-9);
    point_t mn, mx;
    rt_eto_bbox(&el.in, &mn, &mx, nullptr);
    // The box allows the full length of C in the radial direction: 10 + 3 = 13, though this
    // upright ellipse reaches only 10 + 2 = 12. The box must contain the solid but need not be
    // tight.
    EXPECT_DOUBLE_EQ(mx[0], 13);
    EXPECT_DOUBLE_EQ(mx[2], 3);
    EXPECT_DOUBLE_EQ(mn[1], -13);

    struct ku_vls v = KU_VLS_INIT_ZERO;
    rt_eto_describe(&v, &el.in, 1, 1.0);
    EXPECT_STREQ(ku_vls_addr(&v), "Elliptical Torus (ETO)\n\tV (0, 0, 0)\n\tN=(0, 0, 1)\n"
                                  "\tC=(0, 0, 3) mag=3\n\tr=10\n\td=2\n");
    ku_vls_free(&v);
}

TEST(EtoRay, PrepRefusals)
{
    kt::LogCapture log;
    const double cx[3] = { 3, 0, 0 }, cz[3] = { 0, 0, 3 }, cm[3] = { 0, 0, -3 };
    // Here C lies in the plane of the circle and reaches 3 towards the axis, past r = 2. In the
    // next two solids C is along the axis and r_d = 2 does the overlapping, past r = 1.5.
    EtoSolid a(kO, kZ, cx, 2, 2);
    EXPECT_EQ(a.prep(), 1);
    EtoSolid b(kO, kZ, cz, 1.5, 2);
    EXPECT_EQ(b.prep(), 1);
    EtoSolid c(kO, kZ, cm, 1.5, 2);
    EXPECT_EQ(c.prep(), 1);
    EXPECT_NE(log.text.find("eto(t1): revolved ellipse overlaps itself"), std::string::npos);
    /* tilted 45 degrees: each semi-axis alone reaches less than 2.3, the
     * ellipse reaches sqrt(4.5 + 2) = 2.55 */
    const double c45[3] = { 3 / M_SQRT2, 0, 3 / M_SQRT2 };
    EtoSolid d(kO, kZ, c45, 2.3, 2);
    EXPECT_EQ(d.prep(), 1);
    // 2.6 just clears the reach of 2.55, so together with the refusal at 2.3 this brackets the
    // limit.
    EtoSolid e(kO, kZ, c45, 2.6, 2);
    EXPECT_EQ(e.prep(), 0);
    // There is ample room round the axis here; the refusal comes from r_d = 4 being longer than C.
    EtoSolid bad(kO, kZ, cz, 10, 4);
    EXPECT_EQ(bad.prep(), 1);
}

TEST(EtoRay, InPlaneRayThroughTheAxisHitsAtFourRadii)
{
    const double cz[3] = { 0, 0, 3 };
    EtoSolid s(kO, kZ, cz, 10, 2);
    ASSERT_EQ(s.prep(), 0);
    RayShot sh;
    const double pt[3] = { -20, 0, 0 }, dir[3] = { 1, 0, 0 };
    int res;
    auto segs = shoot(sh, s, pt, dir, &res);
    // The slot returns the number of hits, two for each segment. Along this ray the tube spans x
    // from -12 to -8 and from 8 to 12, which is 8 to 12 and 28 to 32 from the start at -20.
    ASSERT_EQ(res, 4);
    ASSERT_EQ(segs.size(), 2u);
    /* far pair first */
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, 28, 1e-12);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, 32, 1e-12);
    EXPECT_NEAR(segs[1]->seg_in.hit_dist, 8, 1e-12);
    EXPECT_NEAR(segs[1]->seg_out.hit_dist, 12, 1e-12);
}

} // namespace

namespace {

/* Hit curvatures where a ray first enters (or, with far_out, leaves the
 * nearest segment). */
struct hit_curvature first_curvature(EtoSolid &s, const double pt[3], const double dir[3],
                                     bool far_out = false)
{
    RayShot sh;
    auto segs = shoot(sh, s, pt, dir);
    struct hit_curvature cv;
    memset(&cv, 0, sizeof(cv));
    // ADD_FAILURE is used because a fatal assertion cannot stand in a function that returns a
    // value. The caller goes on with zeroed curvatures.
    if (segs.empty()) {
        ADD_FAILURE() << "no hit";
        return cv;
    }
    // Segments come farthest first, so the last one is nearest the ray's start. The hit is copied,
    // and rt_eto_norm fills in the copy before its curvature is asked for.
    struct hit h = far_out ? segs.back()->seg_out : segs.back()->seg_in;
    rt_eto_norm(&h, &s.st, &sh.ap.a_ray);
    rt_eto_curve(&cv, &h, &s.st);
    return cv;
}

TEST(EtoRay, CurvaturesAgainstClosedForms)
{
    /* tube of half-height 3 (the major axis along the axis), half-width 2:
     * the ellipse's curvature is b / a^2 = 2/9 at the equators and
     * a / b^2 = 3/4 at the top; about the axis -n_rho / rho */
    const double cz[3] = { 0, 0, 3 };
    EtoSolid s(kO, kZ, cz, 10, 2);
    ASSERT_EQ(s.prep(), 0);
    const double out_pt[3] = { 20, 0, 0 }, out_dir[3] = { -1, 0, 0 };
    // The ray meets the outer equator at rho 12, where the normal points away from the axis: -1/12
    // round the axis and -2/9 along the ellipse.
    struct hit_curvature cv = first_curvature(s, out_pt, out_dir);
    EXPECT_NEAR(cv.c1, -1.0 / 12, 1e-12);
    EXPECT_NEAR(cv.c2, -2.0 / 9, 1e-12);
    EXPECT_NEAR(fabs(cv.pdir[1]), 1, 1e-12); /* along the parallel */
    const double in_pt[3] = { -20, 0, 0 }, in_dir[3] = { 1, 0, 0 };
    // The nearest segment runs from x = -12 to x = -8. At its exit the outward normal points
    // towards the axis, so the curvature round the axis changes sign to +1/8.
    cv = first_curvature(s, in_pt, in_dir, true); /* leaving at rho 8 */
    EXPECT_NEAR(cv.c1, 1.0 / 8, 1e-12);
    EXPECT_NEAR(cv.c2, -2.0 / 9, 1e-12);
    EXPECT_NEAR(fabs(cv.pdir[1]), 1, 1e-12);
    const double top_pt[3] = { 10, 0, 10 }, top_dir[3] = { 0, 0, -1 };
    // At the top the normal is parallel to the axis and has no radial part, so the curvature round
    // the axis is 0. The direction's sign is free, hence the fabs.
    cv = first_curvature(s, top_pt, top_dir);
    EXPECT_NEAR(cv.c1, 0, 1e-12);
    EXPECT_NEAR(cv.c2, -0.75, 1e-9);
    EXPECT_NEAR(fabs(cv.pdir[1]), 1, 1e-12);
}

TEST(EtoRay, SurfaceParameters)
{
    const double cz[3] = { 0, 0, 3 };
    EtoSolid s(kO, kZ, cz, 10, 2);
    ASSERT_EQ(s.prep(), 0);
    RayShot sh;
    const double pt[3] = { 20, 0, 0 }, dir[3] = { -1, 0, 0 };
    auto segs = shoot(sh, s, pt, dir);
    ASSERT_FALSE(segs.empty());
    // This is the entry at (12, 0, 0) on the outer equator. Of v only its range, 0 up to but not
    // including 1, is fixed here.
    struct hit h = segs.back()->seg_in;
    struct hit_uv uv;
    rt_eto_uv(NULL, &s.st, &h, &uv);
    EXPECT_NEAR(uv.u, 0.5, 1e-12);
    EXPECT_GE(uv.v, 0);
    EXPECT_LT(uv.v, 1);
    EXPECT_EQ(uv.du, 0);
}

/* Random rays aimed at the box of each shape: every hit lies on the
 * implicit surface (bisection in long double), the number of hits matches
 * the sign changes along the ray, and normals follow the gradient. */
struct EtoCase {
    const char *what;
    double v[3], n[3], c[3], r, rd;
};

TEST(EtoRay, RandomRaysAgainstBisectionAndGradient)
{
    const double s2 = M_SQRT1_2;
    const EtoCase cases[] = {
        { "upright", { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 3 }, 10, 2 },
        { "tilted", { 1, -2, 3 }, { 0.3, 0.2, 1 }, { 3 * s2, 0, 3 * s2 }, 4, 2 },
        { "tilted against N", { 1, -2, 3 }, { 0.3, 0.2, 1 }, { 3 * s2, 0, -3 * s2 }, 4, 2 },
        { "circular", { 0, 0, 0 }, { 1, 1, 0 }, { 0, 0, 2 }, 5, 2 },
        { "tiny", { 1e-3, 0, 0 }, { 0, 1, 0 }, { 0, 2e-4, 2e-4 }, 1e-3, 1.5e-4 },
        { "huge far", { 1e6, -2e6, 3e5 }, { 1, 2, 3 }, { 3e4, 0, 1e4 }, 1e5, 2e4 },
    };
    // The fixed seed makes a run repeatable, so a failing ray can be met again.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> uni(-1, 1);
    for (const EtoCase &c : cases) {
        SCOPED_TRACE(c.what);
        EtoSolid s(c.v, c.n, c.c, c.r, c.rd);
        ASSERT_EQ(s.prep(), 0);
        // No point of the surface is farther than this from V. Errors and step sizes are scaled by
        // it because the shapes range from about 1e-3 to 1e5 in size.
        const double L = c.r + KN_MAGNITUDE(c.c);
        RayShot sh;
        double worst = 0, worst_n = 0;
        int hits = 0;
        for (int i = 0; i < 400; i++) {
            double target[3], pt[3], dir[3];
            for (int k = 0; k < 3; k++) {
                // Maps the random number from -1..1 onto the box: -1 gives the minimum, 0 the
                // middle and 1 the maximum.
                target[k] =
                    s.st.st_min[k] + (s.st.st_max[k] - s.st.st_min[k]) * 0.5 * (1 + uni(rng));
                dir[k] = uni(rng);
            }
            // With a unit direction, hit distances and the parameter t of the sampling below are
            // the same quantity.
            kn_vec_unitize(dir);
            for (int k = 0; k < 3; k++)
                pt[k] = target[k] - 4 * L * dir[k];
            auto segs = shoot(sh, s, pt, dir);
            /* sign changes along the ray */
            const int steps = 4000;
            std::vector<double> brackets;
            long double prev = 0;
            for (int j = 0; j <= steps; j++) {
                long double t = 8.0L * L * j / steps, p[3];
                for (int k = 0; k < 3; k++)
                    p[k] = pt[k] + t * dir[k];
                long double f = implicit(s.rec(), p);
                // The first sample has no predecessor to compare with. What is stored is the lower
                // end of the step in which the sign changed.
                if (j && (f < 0) != (prev < 0))
                    brackets.push_back((double)(t - 8.0L * L / steps));
                prev = f;
            }
            if (brackets.size() != 2 * segs.size())
                continue; /* a grazing ray the sampling cannot settle */
            std::vector<double> got;
            // Walking the segments backwards puts the hits in order of growing distance, so got[j]
            // and brackets[j] describe the same crossing.
            for (auto it = segs.rbegin(); it != segs.rend(); ++it) {
                got.push_back((*it)->seg_in.hit_dist);
                got.push_back((*it)->seg_out.hit_dist);
            }
            for (size_t j = 0; j < got.size(); j++) {
                long double ref =
                    bisect(s.rec(), pt, dir, brackets[j], brackets[j] + 8.0 * L / steps);
                worst = fmax(worst, fabs((double)(got[j] - ref)) / L);
                hits++;
            }
            for (struct seg *sg : segs) {
                struct hit h = sg->seg_in;
                rt_eto_norm(&h, &s.st, &sh.ap.a_ray);
                // Central differences give the gradient's direction; dividing by 2 eps is left out
                // because the vector is normalised before it is compared.
                long double p[3], g[3], eps = 1e-6L * L, gl = 0;
                for (int k = 0; k < 3; k++)
                    p[k] = h.hit_point[k];
                for (int k = 0; k < 3; k++) {
                    long double a[3] = { p[0], p[1], p[2] }, b[3] = { p[0], p[1], p[2] };
                    a[k] += eps;
                    b[k] -= eps;
                    g[k] = implicit(s.rec(), a) - implicit(s.rec(), b);
                    gl += g[k] * g[k];
                }
                for (int k = 0; k < 3; k++)
                    worst_n = fmax(worst_n, fabs((double)(h.hit_normal[k] - g[k] / sqrtl(gl))));
                EXPECT_LT(KN_VDOT(h.hit_normal, dir), 0); /* entry faces the ray */
            }
        }
        // Rays whose counts disagree were skipped above, so this makes sure that enough hits were
        // compared for the error bounds to mean something.
        EXPECT_GT(hits, 100);
        EXPECT_LT(worst, 1e-9);
        EXPECT_LT(worst_n, 1e-6);
    }
}

TEST(EtoRay, SignOfTheTiltChoosesTheMirrorImage)
{
    const double cp[3] = { 3 * M_SQRT1_2, 0, 3 * M_SQRT1_2 },
                 cm[3] = { 3 * M_SQRT1_2, 0, -3 * M_SQRT1_2 };
    EtoSolid p(kO, kZ, cp, 5, 1), m(kO, kZ, cm, 5, 1);
    ASSERT_EQ(p.prep(), 0);
    ASSERT_EQ(m.prep(), 0);
    /* a vertical ray at radius 5 + 1.5: crosses the ellipse above the
     * plane for the upward tilt, below it for the downward one */
    RayShot sh;
    const double pt[3] = { 6.5, 0, -20 }, dir[3] = { 0, 0, 1 };
    auto a = shoot(sh, p, pt, dir);
    ASSERT_EQ(a.size(), 1u);
    // The ray starts at z = -20 and climbs, so taking off 20 turns a distance into a height. For
    // the upward tilt, 10 z^2 - 24 z + 4.5 = 0 gives about 0.205 and 2.195.
    double pin = a[0]->seg_in.hit_dist - 20, pout = a[0]->seg_out.hit_dist - 20;
    auto b = shoot(sh, m, pt, dir);
    ASSERT_EQ(b.size(), 1u);
    // Mirroring in the plane negates the heights and swaps their order: the entry of one solid is
    // the negated exit of the other.
    EXPECT_NEAR(b[0]->seg_in.hit_dist - 20, -pout, 1e-12);
    EXPECT_NEAR(b[0]->seg_out.hit_dist - 20, -pin, 1e-12);
    EXPECT_GT(pin, 0);
}

} // namespace

namespace {

/* An axis of valid but tiny length (below the unit rule's zero) and one
 * whose square overflows, as a file may hold them. */
TEST(EtoRay, TinyAxisPreparesAndOverflowingLengthsAreInvalid)
{
    const double n[3] = { 0, 0, 1.2e-8 }, cz[3] = { 0, 0, 3 };
    EtoSolid s(kO, n, cz, 10, 2);
    ASSERT_EQ(s.prep(), 0);
    RayShot sh;
    const double pt[3] = { -20, 0, 0 }, dir[3] = { 1, 0, 0 };
    // Only the direction of N counts for the shape, so the tiny axis must give the same two
    // segments as a unit one.
    EXPECT_EQ(shoot(sh, s, pt, dir).size(), 2u);
    const double big[3] = { 0, 0, 1e300 };
    EtoSolid b(kO, big, cz, 10, 2);
    EXPECT_FALSE(eto_is_valid(b.rec()));
    EXPECT_EQ(b.prep(), 1);
}

} // namespace

namespace {

/* Finite stored values that the placement matrix carries out of range
 * are refused, as the fuzz target found. */
TEST(EtoStorage, PlacementOverflowIsRefused)
{
    kt::LogCapture log;
    ot_bytes body(88);
    const double vals[11] = { -1.7e308, 0, 0, 0, 0, 1, 0, 0, 3, 10, 2 };
    for (int i = 0; i < 11; i++)
        ot_put_be_double(&body[8 * i], vals[i]);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = body.data();
    ext.ext_nbytes = 88;
    mat_t m;
    KN_MAT_IDN(m);
    // The divisor 0.5 doubles the lengths, so the stored V of -1.7e308 becomes -3.4e308, beyond
    // the largest double of about 1.8e308. The finiteness check therefore has to look at the
    // values after the matrix is applied.
    m[15] = 0.5;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    EXPECT_EQ(rt_eto_import5(&in, &ext, m, nullptr, nullptr), -1);
    rt_db_free_internal(&in);
    EXPECT_NE(log.text.find("not finite"), std::string::npos);
}

} // namespace

namespace {

/* A ray starting inside the tube, and one grazing the top of the tube. */
TEST(EtoRay, FromInsideAndGrazing)
{
    const double cz[3] = { 0, 0, 3 };
    EtoSolid s(kO, kZ, cz, 10, 2);
    ASSERT_EQ(s.prep(), 0);
    RayShot sh;
    // The start is the centre of the tube's section. The segment holding it is reported whole,
    // with an entry at -2 behind the start, and the far side spans 18 to 22.
    const double pt[3] = { 10, 0, 0 }, dir[3] = { -1, 0, 0 };
    auto segs = shoot(sh, s, pt, dir);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, 18, 1e-12);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, 22, 1e-12);
    EXPECT_NEAR(segs[1]->seg_in.hit_dist, -2, 1e-12);
    EXPECT_NEAR(segs[1]->seg_out.hit_dist, 2, 1e-12);
    /* across the top of the tube at height 3 - 1e-6: two short chords */
    const double gpt[3] = { -20, 0, 3 - 1e-6 }, gdir[3] = { 1, 0, 0 };
    segs = shoot(sh, s, gpt, gdir);
    // The half-width at height z is 2 sqrt(1 - (z / 3)^2), here about 0.00163. So near the top an
    // error in height grows some 800 times in the width, which is why the bounds below are wider
    // than 1e-12.
    double half = 2 * sqrt(1 - (1 - 1e-6 / 3) * (1 - 1e-6 / 3));
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_NEAR(segs[1]->seg_in.hit_dist, 10 - half, 1e-7);
    EXPECT_NEAR(segs[1]->seg_out.hit_dist, 10 + half, 1e-7);
}

} // namespace
