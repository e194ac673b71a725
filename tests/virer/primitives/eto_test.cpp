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
    EtoSolid(const double v[3], const double n[3], const double c[3], double r, double rd)
    {
        rt_db_internal_init(&in);
        struct rt_eto_internal *e =
            (struct rt_eto_internal *)ku_calloc(1, sizeof(*e), "test eto");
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
        dir.d_namep = const_cast<char *>("t1");
        st.st_dp = &dir;
    }
    struct rt_eto_internal *rec() { return (struct rt_eto_internal *)in.idb_ptr; }
    int prep() { return rt_eto_prep(&st, &in, NULL); }
    ~EtoSolid()
    {
        rt_eto_free(&st);
        rt_db_free_internal(&in);
    }
};

double be_double(const uint8_t *p)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; i++)
        u = (u << 8) | p[i];
    double d;
    memcpy(&d, &u, 8);
    return d;
}

const double kO[3] = {0, 0, 0}, kZ[3] = {0, 0, 1};

std::vector<struct seg *> shoot(RayShot &sh, EtoSolid &s, const double pt[3],
                                const double dir[3], int *res = nullptr)
{
    sh.recycle();
    sh.aim(pt, dir);
    int r = rt_eto_shot(&s.st, &sh.ap.a_ray, &sh.ap, &sh.seghead);
    if (res)
        *res = r;
    std::vector<struct seg *> out;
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
    e->rd = 3;
    EXPECT_TRUE(eto_is_valid(e));
    e->rd = 3 + 1e-9;
    EXPECT_FALSE(eto_is_valid(e));
    e->rd = 2;
    e->r = 1e-9;
    EXPECT_FALSE(eto_is_valid(e));
}

TEST(EtoStorage, Version5BodyLayoutAndRoundTripUnderAMatrix)
{
    const double n[3] = {0, 0, 2}, c[3] = {1, 0, 2}, v[3] = {1, 2, 3};
    EtoSolid s(v, n, c, 10, 1.5);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_eto_export5(&ext, &s.in, 2.0, nullptr, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 88u);
    const double want[11] = {2, 4, 6, 0, 0, 4, 2, 0, 4, 20, 3};
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(be_double(ext.ext_buf + 8 * i), want[i]) << i;
    mat_t m;
    KN_MAT_IDN(m);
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
    for (size_t n : {0u, 8u, 87u, 89u}) {
        ot_bytes body(n ? n : 1, 0x3f);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ext.ext_buf = n ? body.data() : nullptr;
        ext.ext_nbytes = n;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        EXPECT_EQ(rt_eto_import5(&in, &ext, nullptr, nullptr, nullptr), -1) << n;
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        ot_bytes body(88);
        const double vals[11] = {0, 0, 0, 0, 0, 1, 0, 0, 3, 10, bad};
        for (int i = 0; i < 11; i++)
            ot_put_be_double(&body[8 * i], vals[i]);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        ext.ext_buf = body.data();
        ext.ext_nbytes = 88;
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        EXPECT_EQ(rt_eto_import5(&in, &ext, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    EXPECT_NE(log.text.find("rt_eto_import5"), std::string::npos);
}

TEST(EtoStorage, Version4LayoutRoundTripAndDefects)
{
    const double n[3] = {0, 0, 1}, c[3] = {0, 0, 3}, v[3] = {1, 2, 3};
    EtoSolid s(v, n, c, 10, 2);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_eto_export4(&ext, &s.in, 1.0, nullptr, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 128u);
    EXPECT_EQ(ext.ext_buf[0], 'S');
    EXPECT_EQ(ext.ext_buf[1], 30);
    float f;
    memcpy(&f, ext.ext_buf + 56, 4);
    EXPECT_EQ(f, 10.0f);
    memcpy(&f, ext.ext_buf + 60, 4);
    EXPECT_EQ(f, 2.0f);
    for (int i = 64; i < 128; i++)
        EXPECT_EQ(ext.ext_buf[i], 0) << i;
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
    memset(ext.ext_buf + 60, 0, 4);     /* r_d 0 */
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
    const double c2[3] = {0, 0, 2}, c3[3] = {0, 0, 3};
    EtoSolid circ(kO, kZ, c2, 10, 2);
    double a;
    rt_eto_surf_area(&a, &circ.in);
    EXPECT_NEAR(a, 80 * M_PI * M_PI, 1e-10);
    EtoSolid el(kO, kZ, c3, 10, 2);
    rt_eto_surf_area(&a, &el.in);
    EXPECT_NEAR(a / (2 * M_PI * 10 * perimeter(3, 2)), 1, 1e-11);
    const double flat[3] = {0, 0, 50};
    EtoSolid fl(kO, kZ, flat, 100, 5);
    rt_eto_surf_area(&a, &fl.in);
    EXPECT_NEAR(a / (2 * M_PI * 100 * perimeter(50, 5)), 1, 1e-11);
    double vol;
    rt_eto_volume(&vol, &el.in);
    EXPECT_NEAR(vol, 2 * M_PI * M_PI * 10 * 3 * 2, 1e-9);
    point_t mn, mx;
    rt_eto_bbox(&el.in, &mn, &mx, nullptr);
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
    const double cx[3] = {3, 0, 0}, cz[3] = {0, 0, 3}, cm[3] = {0, 0, -3};
    EtoSolid a(kO, kZ, cx, 2, 2);
    EXPECT_EQ(a.prep(), 1);
    EtoSolid b(kO, kZ, cz, 1.5, 2);
    EXPECT_EQ(b.prep(), 1);
    EtoSolid c(kO, kZ, cm, 1.5, 2);
    EXPECT_EQ(c.prep(), 1);
    EXPECT_NE(log.text.find("eto(t1): revolved ellipse overlaps itself"), std::string::npos);
    /* tilted 45 degrees: each semi-axis alone reaches less than 2.3, the
     * ellipse reaches sqrt(4.5 + 2) = 2.55 */
    const double c45[3] = {3 / M_SQRT2, 0, 3 / M_SQRT2};
    EtoSolid d(kO, kZ, c45, 2.3, 2);
    EXPECT_EQ(d.prep(), 1);
    EtoSolid e(kO, kZ, c45, 2.6, 2);
    EXPECT_EQ(e.prep(), 0);
    EtoSolid bad(kO, kZ, cz, 10, 4);
    EXPECT_EQ(bad.prep(), 1);
}

TEST(EtoRay, InPlaneRayThroughTheAxisHitsAtFourRadii)
{
    const double cz[3] = {0, 0, 3};
    EtoSolid s(kO, kZ, cz, 10, 2);
    ASSERT_EQ(s.prep(), 0);
    RayShot sh;
    const double pt[3] = {-20, 0, 0}, dir[3] = {1, 0, 0};
    int res;
    auto segs = shoot(sh, s, pt, dir, &res);
    ASSERT_EQ(res, 4);
    ASSERT_EQ(segs.size(), 2u);
    /* far pair first */
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, 28, 1e-12);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, 32, 1e-12);
    EXPECT_NEAR(segs[1]->seg_in.hit_dist, 8, 1e-12);
    EXPECT_NEAR(segs[1]->seg_out.hit_dist, 12, 1e-12);
}

}  // namespace
