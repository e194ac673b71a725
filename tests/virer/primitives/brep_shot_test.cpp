// Rays through prepared B-reps: the box, the sphere r = 10 and the torus
// R = 10, r = 2 as rational NURBS faces against their closed forms (the
// torus against a long-double reference), random rays by the hundred
// thousand, rays along seams, through poles, edges and corners, plates,
// odd hit counts, surface parameters, and the same segments on every
// thread.
#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <vector>

#include "brep_ray_test_util.h"
#include "brep_test_shapes.h"
#include "ku/parallel.h"
#include "prim_ray_test_util.h"
#include "tor_ref.h"

using namespace kon;

namespace {

void expect_vec(const double *got, double x, double y, double z, double tol = 1e-6)
{
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

/* A prepared solid shared by the tests of one shape. */
struct Prepared {
    BrepSolid s;
    explicit Prepared(ON_Brep *b)
    {
        EXPECT_EQ(s.prep(b), 0);
    }
};

/* A true crossing: distance and outward normal. */
struct Crossing {
    double t;
    double n[3];
};

/* The sphere's crossings of the ray (unit dir). */
std::vector<Crossing> sphere_truth(const double c[3], double r, const double o[3],
                                   const double d[3])
{
    long double oc[3] = { (long double)o[0] - c[0], (long double)o[1] - c[1],
                          (long double)o[2] - c[2] };
    long double b = oc[0] * d[0] + oc[1] * d[1] + oc[2] * d[2];
    long double cc = oc[0] * oc[0] + oc[1] * oc[1] + oc[2] * oc[2] - (long double)r * r;
    long double disc = b * b - cc;
    std::vector<Crossing> out;
    if (disc <= 0)
        return out;
    long double sq = sqrtl(disc);
    for (long double t : { -b - sq, -b + sq }) {
        Crossing x;
        x.t = (double)t;
        for (int k = 0; k < 3; k++)
            x.n[k] = (double)((oc[k] + t * d[k]) / r);
        out.push_back(x);
    }
    return out;
}

std::vector<Crossing> torus_truth(const TorRef &tr, const double o[3], const double d[3],
                                  bool *clear)
{
    std::vector<long double> ts;
    *clear = tor_ref_roots(tr, o, d, &ts);
    std::vector<Crossing> out;
    for (long double t : ts) {
        long double p[3], n[3];
        for (int k = 0; k < 3; k++)
            p[k] = o[k] + t * d[k];
        tor_ref_normal(tr, p, n);
        Crossing x;
        x.t = (double)t;
        for (int k = 0; k < 3; k++)
            x.n[k] = (double)n[k];
        out.push_back(x);
    }
    return out;
}

/* Random rays from a shell of radius 60 aimed into the cube of half size
   `aim` about the centre; each compared with the truth wherever every
   true crossing has |D.N| >= 0.1. */
template <typename Truth>
void random_rays(BrepSolid &s, const double centre[3], double aim, int count, Truth truth)
{
    BrepShot shot;
    uint64_t seed = 12345;
    int compared = 0, hit_rays = 0, wrong = 0;
    for (int i = 0; i < count; i++) {
        double o[3], p[3], d[3];
        double z = prim_rand(&seed, -1, 1), a = prim_rand(&seed, 0, 2 * M_PI);
        double rr = sqrt(1 - z * z);
        o[0] = centre[0] + 60 * rr * cos(a);
        o[1] = centre[1] + 60 * rr * sin(a);
        o[2] = centre[2] + 60 * z;
        for (int k = 0; k < 3; k++)
            p[k] = centre[k] + prim_rand(&seed, -aim, aim);
        KN_VSUB2(d, p, o);
        kn_vec_unitize(d);
        bool clear = true;
        std::vector<Crossing> want = truth(o, d, &clear);
        bool usable = clear;
        for (const Crossing &x : want)
            usable = usable && fabs(KN_VDOT(d, x.n)) >= 0.1;
        if (!usable)
            continue;
        compared++;
        std::vector<BrepSeg> got = shot.shoot(s, o, d);
        bool ok = got.size() * 2 == want.size();
        for (size_t k = 0; ok && k < got.size(); k++) {
            const Crossing &in = want[2 * k], &out = want[2 * k + 1];
            ok = fabs(got[k].in - in.t) < 1e-6 && fabs(got[k].out - out.t) < 1e-6;
            for (int j = 0; ok && j < 3; j++)
                ok = fabs(got[k].in_n[j] - in.n[j]) < 1e-6 &&
                     fabs(got[k].out_n[j] - out.n[j]) < 1e-6;
        }
        if (!want.empty())
            hit_rays++;
        if (!ok && wrong++ < 5) {
            ADD_FAILURE() << "ray " << i << " from (" << o[0] << ", " << o[1] << ", " << o[2]
                          << ") along (" << d[0] << ", " << d[1] << ", " << d[2]
                          << "): " << got.size() << " segments, " << want.size() << " crossings";
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(compared, count * 8 / 10);
    EXPECT_GT(hit_rays, compared / 4);
}

const double kOrigin[3] = { 0, 0, 0 };

} // namespace

TEST(BrepShot, BoxAxisRaysGiveOneSegment)
{
    Prepared box(brepshape::box(1, 2, 3));
    BrepShot shot;
    struct Case {
        double o[3], d[3];
        double in, out;
        int axis;
    } cases[] = {
        { { -5, 1, 1.5 }, { 1, 0, 0 }, 5, 6, 0 },
        { { 0.5, 9, 1.5 }, { 0, -1, 0 }, 7, 9, 1 },
        { { 0.5, 1, -2 }, { 0, 0, 1 }, 2, 5, 2 },
        { { 0.25, 0.5, 10 }, { 0, 0, -1 }, 7, 10, 2 },
        { { 0.5, 1, 1.5 }, { 1, 0, 0 }, -0.5, 0.5, 0 }, /* from inside: the entry is behind */
    };
    for (const Case &c : cases) {
        std::vector<BrepSeg> segs = shot.shoot(box.s, c.o, c.d);
        EXPECT_EQ(shot.result, 2);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].in, c.in, 1e-9);
        EXPECT_NEAR(segs[0].out, c.out, 1e-9);
        double sgn = c.d[c.axis];
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(segs[0].in_n[k], k == c.axis ? -sgn : 0, 1e-9);
            EXPECT_NEAR(segs[0].out_n[k], k == c.axis ? sgn : 0, 1e-9);
        }
    }
}

TEST(BrepShot, BoxEdgesAndCornersAreCrossedOnce)
{
    Prepared box(brepshape::box(1, 2, 3));
    BrepShot shot;
    const double s2 = sqrt(2.0), s3 = sqrt(3.0);
    struct Case {
        double o[3], d[3];
        double in, out;
    } cases[] = {
        { { -1, -1, 1.5 }, { 1, 1, 0 }, s2, 2 * s2 },  /* edge to edge */
        { { -1, -1, -1 }, { 1, 1, 1 }, s3, 2 * s3 },   /* corner to corner */
        { { -1, 0.5, -1 }, { 1, 0, 1 }, s2, 2 * s2 },  /* edge in, face out */
        { { 2, 2.5, 4 }, { -1, -1, -1 }, s3, 2 * s3 }, /* an edge in, a face out, downwards */
        { { 0.5, -1, 1 }, { 0, 1, 0 }, 1, 3 },         /* a face's middle */
    };
    for (const Case &c : cases) {
        std::vector<BrepSeg> segs = shot.shoot(box.s, c.o, c.d);
        ASSERT_EQ(segs.size(), 1u) << c.o[0] << " " << c.o[1] << " " << c.o[2];
        EXPECT_NEAR(segs[0].in, c.in, 1e-6);
        EXPECT_NEAR(segs[0].out, c.out, 1e-6);
    }
    /* a ray along a face, inside its plane, hits nothing of that face */
    double o[3] = { -1, 0, 1.5 }, d[3] = { 1, 0, 0 };
    std::vector<BrepSeg> graze = shot.shoot(box.s, o, d);
    EXPECT_TRUE(graze.size() == 0 || graze.size() == 1);
}

TEST(BrepShot, SphereClosedForms)
{
    Prepared sph(brepshape::sphere(ON_3dPoint(0, 0, 0), 10));
    BrepShot shot;
    double o[3] = { -20, 6, 0 }, d[3] = { 1, 0, 0 };
    std::vector<BrepSeg> segs = shot.shoot(sph.s, o, d);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(shot.result, 2);
    EXPECT_NEAR(segs[0].in, 12, 1e-6);
    EXPECT_NEAR(segs[0].out, 28, 1e-6);
    expect_vec(segs[0].in_n, -0.8, 0.6, 0);
    expect_vec(segs[0].out_n, 0.8, 0.6, 0);
    /* rays through the poles, along the seam half-plane and across it */
    struct Case {
        double o[3], d[3];
        double in, out;
    } cases[] = {
        { { 0, 0, -30 }, { 0, 0, 1 }, 20, 40 }, /* both poles */
        { { 0, 0, 30 }, { 0, 0, -1 }, 20, 40 },
        { { -30, 0, 3 }, { 1, 0, 0 }, 30 - sqrt(91.0), 30 + sqrt(91.0) }, /* seam at x > 0 */
        { { 5, 0, -30 }, { 0, 0, 1 }, 30 - sqrt(75.0), 30 + sqrt(75.0) }, /* in the seam plane */
        { { -30, 0, 0 }, { 1, 0, 0 }, 20, 40 }, /* equator, through the seam point */
    };
    for (const Case &c : cases) {
        std::vector<BrepSeg> s = shot.shoot(sph.s, c.o, c.d);
        ASSERT_EQ(s.size(), 1u) << c.o[0] << " " << c.o[1] << " " << c.o[2];
        EXPECT_NEAR(s[0].in, c.in, 1e-6);
        EXPECT_NEAR(s[0].out, c.out, 1e-6);
    }
}

TEST(BrepShot, TorusClosedForms)
{
    Prepared tor(brepshape::torus(10, 2));
    BrepShot shot;
    double o[3] = { -20, 0, 0 }, d[3] = { 1, 0, 0 };
    std::vector<BrepSeg> segs = shot.shoot(tor.s, o, d);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_NEAR(segs[0].in, 8, 1e-6);
    EXPECT_NEAR(segs[0].out, 12, 1e-6);
    EXPECT_NEAR(segs[1].in, 28, 1e-6);
    EXPECT_NEAR(segs[1].out, 32, 1e-6);
    expect_vec(segs[0].in_n, -1, 0, 0);
    expect_vec(segs[1].in_n, -1, 0, 0);
    double o2[3] = { 10, 0, -20 }, d2[3] = { 0, 0, 1 };
    segs = shot.shoot(tor.s, o2, d2);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].in, 18, 1e-6);
    EXPECT_NEAR(segs[0].out, 22, 1e-6);
    expect_vec(segs[0].in_n, 0, 0, -1);
}

TEST(BrepShot, RandomRaysAgreeWithTheSphere)
{
    const double c[3] = { 1, -2, 3 };
    Prepared sph(brepshape::sphere(ON_3dPoint(c[0], c[1], c[2]), 10));
    random_rays(sph.s, c, 12, 100000, [&](const double *o, const double *d, bool *clear) {
        *clear = true;
        return sphere_truth(c, 10, o, d);
    });
}

/* Faces meeting along trims on one shared surface: rays near the patch
   borders cross one face, not two or none. */
TEST(BrepShot, RandomRaysAgreeWithAPatchedSphere)
{
    struct Case {
        int nu, nv;
    } cases[] = { { 4, 2 }, { 12, 7 }, { 40, 25 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nu * c.nv);
        Prepared sph(brepshape::patched_sphere(c.nu, c.nv));
        random_rays(sph.s, kOrigin, 12, 20000, [&](const double *o, const double *d, bool *clear) {
            *clear = true;
            return sphere_truth(kOrigin, 10, o, d);
        });
    }
}

TEST(BrepShot, RandomRaysAgreeWithTheTorus)
{
    Prepared tor(brepshape::torus(10, 2));
    const double h[3] = { 0, 0, 1 }, a[3] = { 1, 0, 0 };
    TorRef tr = tor_ref_make(kOrigin, h, a, 10, 2);
    random_rays(tor.s, kOrigin, 12, 100000, [&](const double *o, const double *d, bool *clear) {
        return torus_truth(tr, o, d, clear);
    });
}

TEST(BrepShot, PlatesHaveTheirThicknessAlongTheRay)
{
    struct Case {
        const char *nocos;
        double angle; /* between the ray and the face normal */
        double in, out;
    } cases[] = {
        { "1", 0.0, 9, 11 },
        { "0", M_PI / 3, 8, 12 }, /* |D.N| = 0.5 */
        { "1", M_PI / 3, 9, 11 },
    };
    for (const Case &c : cases) {
        BrepSolid s;
        ku_avs_add(&s.avs, "_plate_mode_thickness", "2");
        ku_avs_add(&s.avs, "_plate_mode_nocos", c.nocos);
        ASSERT_EQ(s.prep(brepshape::disc_plate(0, 0, 5)), 0);
        ASSERT_EQ(s.bs()->plate_mode, 1);
        double d[3] = { sin(c.angle), 0, cos(c.angle) };
        double o[3] = { -10 * d[0], 0, -10 * d[2] };
        BrepShot shot;
        std::vector<BrepSeg> segs = shot.shoot(s, o, d);
        EXPECT_EQ(shot.result, 1);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].in, c.in, 1e-9);
        EXPECT_NEAR(segs[0].out, c.out, 1e-9);
        /* in and out normals oppose each other */
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(segs[0].in_n[k], -segs[0].out_n[k], 1e-12);
        EXPECT_EQ(shot.first()->seg_in.hit_rayp, &shot.ap.a_ray);
    }
}

TEST(BrepShot, AnOddHitCountGivesNothing)
{
    BrepSolid s;
    ASSERT_EQ(s.prep(brepshape::disc_plate(0, 0, 5), 0), 0); /* not the B-rep row: no plate */
    ASSERT_EQ(s.bs()->plate_mode, 0);
    BrepShot shot;
    double o[3] = { 1, 1, -10 }, d[3] = { 0, 0, 1 };
    EXPECT_TRUE(shot.shoot(s, o, d).empty());
    EXPECT_EQ(shot.result, 0);
    /* and a ray beside the disc (inside the trim box) misses it */
    double o2[3] = { 4.5, 4.5, -10 };
    EXPECT_TRUE(shot.shoot(s, o2, d).empty());
}

TEST(BrepShot, SurfaceParametersAreTheRawRoots)
{
    Prepared sph(brepshape::sphere(ON_3dPoint(0, 0, 0), 10));
    BrepShot shot;
    double o[3] = { -20, 6, 0 }, d[3] = { 1, 0, 0 };
    ASSERT_EQ(shot.shoot(sph.s, o, d).size(), 1u);
    struct seg *sg = shot.first();
    const ON_Surface *srf = sph.s.bs()->brep->m_F[0].SurfaceOf();
    for (struct hit *h : { &sg->seg_in, &sg->seg_out }) {
        ON_3dPoint p = srf->PointAt(h->hit_vpriv[0], h->hit_vpriv[1]);
        EXPECT_NEAR(p.x, h->hit_point[0], 1e-6);
        EXPECT_NEAR(p.y, h->hit_point[1], 1e-6);
        EXPECT_NEAR(p.z, h->hit_point[2], 1e-6);
        EXPECT_EQ(h->hit_surfno, 0);
        struct hit_uv uv = { -1, -1, 0.25, 0.5 };
        rt_brep_uv(&shot.ap, &sph.s.st, h, &uv);
        EXPECT_EQ(uv.u, h->hit_vpriv[0]);
        EXPECT_EQ(uv.v, h->hit_vpriv[1]);
        EXPECT_EQ(uv.du, 0.25); /* left as it was */
        EXPECT_EQ(uv.dv, 0.5);
    }
    /* the seam side of the domain lies beyond [0, 1] */
    EXPECT_GT(sg->seg_out.hit_vpriv[0] + sg->seg_in.hit_vpriv[0], 1.0);
    struct hit_curvature cv = { { 1, 2, 3 }, 4, 5 };
    rt_brep_curve(&cv, &sg->seg_in, &sph.s.st);
    EXPECT_EQ(cv.c1, 4);
    EXPECT_EQ(cv.c2, 5);
    BrepSolid bare;
    struct hit_uv uv = { -1, -1, 0, 0 };
    rt_brep_uv(nullptr, &bare.st, &sg->seg_in, &uv);
    EXPECT_EQ(uv.u, -1);
    EXPECT_EQ(rt_brep_shot(&bare.st, &shot.ap.a_ray, &shot.ap, &shot.seghead), 0);
}

namespace {

struct ThreadShots {
    BrepSolid *s;
    std::vector<std::vector<BrepSeg>> *out;
    size_t next; /* the next ray to shoot, taken atomically */
};

void thread_shots_worker(int, void *data)
{
    ThreadShots *t = static_cast<ThreadShots *>(data);
    BrepShot shot;
    for (size_t i; (i = __atomic_fetch_add(&t->next, 1, __ATOMIC_RELAXED)) < t->out->size();) {
        double a = i * 0.37, o[3] = { 30 * cos(a), 30 * sin(a), 0.3 * (double)(i % 7) - 1 };
        double d[3] = { -o[0] + (double)(i % 5) - 2, -o[1], 0.1 * (double)(i % 3) };
        (*t->out)[i] = shot.shoot(*t->s, o, d);
    }
}

} // namespace

TEST(BrepShot, SameSegmentsOnEveryThread)
{
    Prepared tor(brepshape::torus(10, 2));
    std::vector<std::vector<BrepSeg>> one(600), many(600);
    ThreadShots a = { &tor.s, &one, 0 };
    ku_parallel(thread_shots_worker, 1, &a);
    ThreadShots b = { &tor.s, &many, 0 };
    ku_parallel(thread_shots_worker, 6, &b);
    for (size_t i = 0; i < one.size(); i++) {
        ASSERT_EQ(one[i].size(), many[i].size()) << i;
        for (size_t k = 0; k < one[i].size(); k++) {
            EXPECT_EQ(one[i][k].in, many[i][k].in);
            EXPECT_EQ(one[i][k].out, many[i][k].out);
        }
    }
}

TEST(BrepShot, FacesWithoutTrimsAreHitOverTheirWholeDomain)
{
    /* two bilinear sheets, z = 0 facing down and z = 1 facing up, with no
       loops at all */
    ON_Brep *b = ON_Brep::New();
    for (int k = 0; k < 2; k++) {
        ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
        for (int d = 0; d < 2; d++) {
            s->SetKnot(d, 0, 0.0);
            s->SetKnot(d, 1, 1.0);
        }
        double z = k;
        /* outward: Su x Sv along -z for the bottom, +z for the top */
        s->SetCV(0, 0, ON_3dPoint(0, 0, z));
        s->SetCV(1, 0, k ? ON_3dPoint(4, 0, z) : ON_3dPoint(0, 4, z));
        s->SetCV(0, 1, k ? ON_3dPoint(0, 4, z) : ON_3dPoint(4, 0, z));
        s->SetCV(1, 1, ON_3dPoint(4, 4, z));
        b->NewFace(b->AddSurface(s));
    }
    BrepSolid s;
    ASSERT_EQ(s.prep(b), 0);
    BrepShot shot;
    struct Case {
        double x, y;
        size_t segs;
    } cases[] = { { 1, 1, 1 }, { 3.9, 0.1, 1 }, { 5, 1, 0 } };
    for (const Case &c : cases) {
        double o[3] = { c.x, c.y, -5 }, d[3] = { 0, 0, 1 };
        std::vector<BrepSeg> segs = shot.shoot(s, o, d);
        ASSERT_EQ(segs.size(), c.segs) << c.x << " " << c.y;
        if (c.segs) {
            EXPECT_NEAR(segs[0].in, 5, 1e-9);
            EXPECT_NEAR(segs[0].out, 6, 1e-9);
            expect_vec(segs[0].in_n, 0, 0, -1, 1e-9);
            EXPECT_EQ(segs[0].in_face, 0);
            EXPECT_EQ(segs[0].out_face, 1);
        }
    }
}

namespace {

/* Moves every end of the line trims of face f that lies on its domain's
   edge (0 or 1) by delta outwards (inwards for a negative delta). */
void nudge_face_trims(ON_Brep *b, int f, double delta)
{
    const ON_BrepFace &face = b->m_F[f];
    for (int li = 0; li < face.LoopCount(); li++) {
        const ON_BrepLoop *loop = face.Loop(li);
        for (int k = 0; k < loop->TrimCount(); k++) {
            ON_LineCurve *lc = dynamic_cast<ON_LineCurve *>(b->m_C2[loop->Trim(k)->m_c2i]);
            ASSERT_NE(lc, nullptr);
            for (ON_3dPoint *p : { &lc->m_line.from, &lc->m_line.to })
                for (int c = 0; c < 2; c++) {
                    if ((*p)[c] == 0.0)
                        (*p)[c] = -delta;
                    else if ((*p)[c] == 1.0)
                        (*p)[c] = 1.0 + delta;
                }
        }
    }
}

/* The box [0, a] x [0, b] x [0, c] crossed by the ray: entry and exit
   distances (false when missed), by slabs. */
bool box_truth(const double size[3], const double o[3], const double d[3], double *in,
               double *out)
{
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    for (int k = 0; k < 3; k++) {
        double t1 = (0 - o[k]) / d[k], t2 = (size[k] - o[k]) / d[k];
        lo = fmax(lo, fmin(t1, t2));
        hi = fmin(hi, fmax(t1, t2));
    }
    *in = lo;
    *out = hi;
    return lo < hi;
}

} // namespace

/* Trims a rounding error past the surface's domain still bound their face:
   the face is boxed over the part of its domain that exists. */
TEST(BrepShot, TrimsJustPastTheDomainStillBoundTheirFace)
{
    const double size[3] = { 4, 4, 3 };
    struct Case {
        double delta;
        std::vector<int> faces;
    } cases[] = {
        { 1e-16, { 0, 1, 2, 3, 4, 5 } }, { 2.2e-16, { 0, 2, 4 } }, { 3e-15, { 1, 3, 5 } },
        { 1e-12, { 0, 1, 2, 3, 4, 5 } }, { -1e-16, { 0, 1, 2, 3, 4, 5 } },
        { -1e-12, { 1, 2, 5 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delta);
        ON_Brep *b = brepshape::box(size[0], size[1], size[2]);
        for (int f : c.faces)
            nudge_face_trims(b, f, c.delta);
        Prepared p(b);
        BrepShot shot;
        /* both ways along every axis through the middle of its faces */
        for (int axis = 0; axis < 3; axis++)
            for (double sgn : { 1.0, -1.0 }) {
                double o[3] = { 2, 2, 1.5 }, d[3] = { 0, 0, 0 };
                o[axis] = sgn > 0 ? -10 : size[axis] + 10;
                d[axis] = sgn;
                std::vector<BrepSeg> segs = shot.shoot(p.s, o, d);
                ASSERT_EQ(segs.size(), 1u) << "axis " << axis << " sign " << sgn;
                EXPECT_NEAR(segs[0].in, 10, 1e-9);
                EXPECT_NEAR(segs[0].out, 10 + size[axis], 1e-9);
            }
        /* random rays against the slabs */
        uint64_t seed = 77;
        int wrong = 0;
        for (int i = 0; i < 300; i++) {
            double o[3], d[3];
            for (int k = 0; k < 3; k++) {
                o[k] = prim_rand(&seed, -20, 20);
                d[k] = prim_rand(&seed, 0.2, 0.8) * size[k] - o[k];
            }
            kn_vec_unitize(d);
            double in, out;
            ASSERT_TRUE(box_truth(size, o, d, &in, &out));
            std::vector<BrepSeg> segs = shot.shoot(p.s, o, d);
            if (segs.size() != 1 || fabs(segs[0].in - in) > 1e-6 || fabs(segs[0].out - out) > 1e-6)
                wrong++;
        }
        EXPECT_EQ(wrong, 0);
    }
}
