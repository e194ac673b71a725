/*
 * arb8_ray_test.cpp: the eight-vertex polyhedron's face derivation and
 * ray slots: faces of the standard layouts, chords against an independent
 * inside test built from tetrahedra, rays starting inside, surface
 * parameters with frames built once from the prepared data (also from
 * many threads at once, faces never rewritten), box classification,
 * the vector slot against the single-ray slot, and the shot against the
 * face clip as first written.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arb8_ray.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"

namespace {

// Hands eight corners, given as 24 coordinates in a row, to the shared solid fixture as an ARB8
// record.
struct ArbSolid : PrimSolid {
    explicit ArbSolid(const double pts[24])
        : PrimSolid(ID_ARB8, rec_of(pts), sizeof(struct rt_arb_internal))
    {}
    // Static because it runs while the base class is still being constructed. The record is one
    // buffer per thread, so the returned pointer holds these corners only until the next call on
    // the same thread.
    static const struct rt_arb_internal *rec_of(const double pts[24])
    {
        static thread_local struct rt_arb_internal a;
        a.magic = RT_ARB_INTERNAL_MAGIC;
        memcpy(a.pt, pts, sizeof(a.pt));
        return &a;
    }
    // Null until prep has succeeded; it stays null after a refused prep, so tests assert the prep
    // result before they look inside.
    const struct arb_specific *prepared() const
    {
        return (const struct arb_specific *)st.st_specific;
    }
};

// Vertices 0 to 3 go round the square z = 0, and 4 to 7 lie above them in the same order at z = 1.
const double kCube[24] = { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1 };

// Vertex i of the result is vertex idx[i] of base. Repeating an index makes vertices coincide: {
// 0, 1, 2, 0, 4, 4, 4, 4 } leaves four distinct corners, a tetrahedron.
std::vector<double> layout(const double base[24], const int idx[8])
{
    std::vector<double> p(24);
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++)
            p[3 * i + k] = base[3 * idx[i] + k];
    return p;
}

// The plane normals must be of unit length and point outwards, with peqn[3] as the plane's
// distance along the normal. The centre of the unit cube is then at -0.5 from each of its six
// planes.
TEST(ArbFaces, CubeAndStandardLayoutsGiveTheirFaces)
{
    ArbSolid cube(kCube);
    ASSERT_EQ(cube.prep(), RT_ARB_PREP_OK);
    ASSERT_EQ(cube.prepared()->arb_nmfaces, 6);
    const double centre[3] = { 0.5, 0.5, 0.5 };
    for (int f = 0; f < 6; f++) {
        const struct arb_face *fc = &cube.prepared()->arb_face[f];
        vect_t rel;
        KN_VSUB2(rel, fc->A, centre);
        EXPECT_GT(KN_VDOT(rel, fc->peqn), 0.0) << f;
        EXPECT_NEAR(KN_MAGNITUDE(fc->peqn), 1.0, 1e-12);
        EXPECT_NEAR(KN_VDOT(centre, fc->peqn) - fc->peqn[3], -0.5, 1e-12);
    }
    EXPECT_EQ(cube.prepared()->arb_face[0].peqn[2], -1.0); /* "1234" */
    EXPECT_EQ(cube.prepared()->arb_face[1].peqn[2], 1.0);  /* "8765" */

    struct Case {
        const char *what;
        int idx[8];
        int faces;
    } cases[] = {
        { "tetrahedron", { 0, 1, 2, 0, 4, 4, 4, 4 }, 4 },
        { "pyramid", { 0, 1, 2, 3, 4, 4, 4, 4 }, 5 },
        { "wedge", { 0, 1, 2, 3, 4, 4, 7, 7 }, 5 },
        { "seven vertices", { 0, 1, 2, 3, 4, 5, 6, 4 }, 6 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> p = layout(kCube, c.idx);
        ArbSolid s(p.data());
        ASSERT_EQ(s.prep(), RT_ARB_PREP_OK);
        EXPECT_EQ(s.prepared()->arb_nmfaces, c.faces);
    }
}

// A record whose top repeats its bottom has just two real faces, which cannot enclose a volume, so
// prep refuses it and leaves no prepared data.
TEST(ArbFaces, FlatRecordIsRefusedAndNearVerticesMerge)
{
    const int flat[8] = { 0, 1, 2, 3, 0, 1, 2, 3 };
    std::vector<double> p = layout(kCube, flat);
    ArbSolid s(p.data());
    // The capture must exist before prep runs, or the message would be missed.
    kt::LogCapture log;
    EXPECT_EQ(s.prep(), RT_ARB_PREP_NO_FACES);
    EXPECT_EQ(log.text, "arb(s1):  only 2 faces present\n");
    EXPECT_EQ(s.st.st_specific, nullptr);

    /* vertices within the distance tolerance merge into the lower one */
    std::vector<double> q(kCube, kCube + 24);
    q[3 * 5 + 0] = 0; /* vertex 6 onto vertex 5, within 0.0005 */
    // The moved corner ends at (0, 1e-5, 1), which is 1e-5 away from the corner (0, 0, 1).
    q[3 * 5 + 1] = 1e-5;
    ArbSolid n(q.data());
    ASSERT_EQ(n.prep(), RT_ARB_PREP_OK);
    EXPECT_EQ(n.prepared()->arb_nmfaces, 6);
}

/* Inside the convex hull of the points: inside one of its tetrahedra
 * (barycentric coordinates all non-negative). */
bool in_tetra(const double *p, const double *a, const double *b, const double *c, const double *d)
{
    vect_t e1, e2, e3, r, x;
    KN_VSUB2(e1, b, a);
    KN_VSUB2(e2, c, a);
    KN_VSUB2(e3, d, a);
    KN_VSUB2(r, p, a);
    KN_VCROSS(x, e2, e3);
    // Six times the signed volume of the tetrahedron. Each coordinate below is the same product
    // with one edge replaced by r, divided by this, which is Cramer's rule.
    double det = KN_VDOT(e1, x);
    // Four coplanar or coinciding points enclose nothing. Returning here also avoids a division by
    // zero, which the repeated vertices of the reduced layouts would otherwise cause.
    if (fabs(det) < 1e-15)
        return false;
    double l1 = KN_VDOT(r, x) / det;
    KN_VCROSS(x, e3, e1);
    double l2 = KN_VDOT(r, x) / det;
    KN_VCROSS(x, e1, e2);
    double l3 = KN_VDOT(r, x) / det;
    // The fourth coordinate is 1 - l1 - l2 - l3, so the bound on the sum is its own test for being
    // non-negative.
    return l1 >= 0 && l2 >= 0 && l3 >= 0 && l1 + l2 + l3 <= 1;
}

// Eight points give 70 choices of four. The test uses no face planes, so it shares nothing with
// the method of the shot it is compared with.
bool in_hull(const double *p, const std::vector<double> &v)
{
    /* every tetrahedron of the eight points covers the hull */
    for (int a = 0; a < 8; a++)
        for (int b = a + 1; b < 8; b++)
            for (int c = b + 1; c < 8; c++)
                for (int d = c + 1; d < 8; d++)
                    if (in_tetra(p, &v[3 * a], &v[3 * b], &v[3 * c], &v[3 * d]))
                        return true;
    return false;
}

// From z = -5 towards +z the ray meets z = 0 at distance 5 and z = 1 at distance 6. These values
// are exact in binary, so the test compares them for equality.
TEST(ArbShot, CubeRayAlongZEntersFaceZeroAndLeavesFaceOne)
{
    ArbSolid s(kCube);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    const double pt[3] = { 0.5, 0.5, -5 }, dir[3] = { 0, 0, 1 };
    shot.aim(pt, dir);
    int r = 0;
    std::vector<struct seg *> segs = shot.shoot(s, &r);
    ASSERT_EQ(segs.size(), 1u);
    // One segment is reported as 2, its entry and its exit.
    EXPECT_EQ(r, 2);
    EXPECT_EQ(segs[0]->seg_in.hit_dist, 5.0);
    EXPECT_EQ(segs[0]->seg_out.hit_dist, 6.0);
    EXPECT_EQ(segs[0]->seg_in.hit_surfno, 0);
    EXPECT_EQ(segs[0]->seg_out.hit_surfno, 1);
    EXPECT_EQ(segs[0]->seg_in.hit_magic, RT_HIT_MAGIC);

    /* starting inside: a negative entry */
    const double in[3] = { 0.5, 0.5, 0.25 };
    // The plane z = 0 lies 0.25 behind the start. The entry is reported there and not cut off at
    // zero.
    shot.aim(in, dir);
    segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0]->seg_in.hit_dist, -0.25);
    /* lying in a face plane is not rejected by that plane */
    const double edge[3] = { 0.5, 0, -1 };
    // The start is in the plane y = 0 and the ray runs along it. Only a start strictly outside a
    // parallel plane rules out a hit, as with y = 2 further down.
    shot.aim(edge, dir);
    segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0]->seg_in.hit_dist, 1.0);
    /* parallel outside a plane */
    const double out[3] = { 0.5, 2, -1 };
    shot.aim(out, dir);
    EXPECT_TRUE(shot.shoot(s).empty());
}

TEST(ArbShot, ChordsAndNormalsMatchAnIndependentEvaluation)
{
    // No two opposite sides of this solid are parallel except floor and top, but the four corners
    // of each side lie in one plane, so it has six true faces.
    const double skew[24] = { 0,   0,   0, 3,   0,   0, 3.5,  2,   0, 0.5,  2,   0,
                              0.5, 0.5, 2, 2.5, 0.5, 2, 2.75, 1.5, 2, 0.75, 1.5, 2 };
    const int tet[8] = { 0, 1, 2, 0, 4, 4, 4, 4 }, pyr[8] = { 0, 1, 2, 3, 4, 4, 4, 4 };
    const int wedge[8] = { 0, 1, 2, 3, 4, 4, 7, 7 };
    std::vector<std::vector<double>> shapes = { std::vector<double>(skew, skew + 24),
                                                layout(skew, tet), layout(skew, pyr),
                                                layout(skew, wedge) };
    for (size_t k = 0; k < shapes.size(); k++) {
        SCOPED_TRACE(k);
        const std::vector<double> &v = shapes[k];
        ArbSolid s(v.data());
        ASSERT_EQ(s.prep(), 0);
        PrimShot shot;
        // A fixed seed repeats the same rays on each run, so the limits on mismatches below are
        // stable.
        uint64_t seed = 21;
        int compared = 0, mismatched = 0;
        for (int i = 0; i < 250; i++) {
            double pt[3], to[3], dir[3];
            for (int j = 0; j < 3; j++) {
                // The target lies within the solid's bounding box and the start up to 4 units
                // beyond it, so most lines pass near or through the solid.
                to[j] = prim_rand(&seed, s.st.st_min[j], s.st.st_max[j]);
                pt[j] = prim_rand(&seed, s.st.st_min[j] - 4, s.st.st_max[j] + 4);
            }
            // Every fifth ray starts close to the centre, so that entries behind the start are
            // covered as well.
            if (i % 5 == 0)
                KN_VJOIN1(pt, s.st.st_center, 0.1, to);
            KN_VSUB2(dir, to, pt);
            shot.aim(pt, dir);
            std::vector<struct seg *> segs = shot.shoot(s);
            // The points where the ray's line goes into or out of the hull, two for each chord.
            // They are taken along the ray stored in the shot, because hit distances are measured
            // on that one.
            std::vector<double> want =
                prim_transitions([&](const double *p) { return in_hull(p, v); }, shot.ap.a_ray.r_pt,
                                 shot.ap.a_ray.r_dir, -20, 20, 0.01);
            // A chord found by one method only is counted and not failed at once, since a very
            // short one near an edge can be missed; at most 3 in 250 are allowed. A miss seen by
            // both methods counts as compared.
            if (2 * segs.size() != want.size()) {
                mismatched++;
                continue;
            }
            compared++;
            if (segs.empty())
                continue;
            EXPECT_NEAR(segs[0]->seg_in.hit_dist, want[0], 1e-7);
            EXPECT_NEAR(segs[0]->seg_out.hit_dist, want[1], 1e-7);
            // ft_norm runs before the checks read the normal and before ft_curve is called.
            for (struct hit *h : { &segs[0]->seg_in, &segs[0]->seg_out }) {
                s.row()->ft_norm(h, &s.st, &shot.ap.a_ray);
                /* the point lies on the plane of its face, every vertex
                 * behind it */
                const fastf_t *pl = h->hit_normal;
                double off = KN_VDOT(pl, h->hit_point);
                // The solid is convex and the normal points outwards, so no vertex may lie in
                // front of the plane through the hit. This holds for the exit as well as the
                // entry.
                for (int q = 0; q < 8; q++)
                    EXPECT_LE(KN_VDOT(pl, &v[3 * q]) - off, 1e-9);
                // A flat face has no curvature, but the direction must still be perpendicular to
                // the normal.
                struct hit_curvature cv;
                s.row()->ft_curve(&cv, h, &s.st);
                EXPECT_EQ(cv.c1, 0.0);
                EXPECT_EQ(cv.c2, 0.0);
                EXPECT_NEAR(KN_VDOT(cv.pdir, pl), 0.0, 1e-12);
            }
        }
        EXPECT_LE(mismatched, 3);
        EXPECT_GT(compared, 200);
    }
}

/* The clip of every face plane as it was first written, kept to check
 * the shot against: 1 with the interval and its faces, 0 for a miss. */
int former_clip(const struct arb_specific *arb, const struct xray *rp, double *in, double *out,
                int *iface, int *oface)
{
    *in = -INFINITY;
    *out = INFINITY;
    *iface = *oface = -1;
    // The faces are visited from the last to the first. The comparisons below are strict, so when
    // two planes give the same distance the one visited first, with the higher number, keeps the
    // hit; changing the direction would change the reported faces.
    for (int j = arb->arb_nmfaces - 1; j >= 0; j--) {
        const fastf_t *peqn = arb->arb_face[j].peqn;
        // How far the start lies outside the plane; negative means behind it. For the cube face z
        // = 0, with normal (0, 0, -1) and a start at z = -5, it is 5.
        double dxbdn = KN_VDOT(peqn, rp->r_pt) - peqn[3];
        double dn = -KN_VDOT(peqn, rp->r_dir);
        // The distance along the ray to the plane: with direction +z dn is 1 for that face and s
        // is 5. For a parallel ray the quotient is infinite or not a number, but the branch for
        // that case does not read it.
        double s = dxbdn / dn;
        // The ray moves along the normal and so leaves through this plane; the nearest such plane
        // ends the chord. In the next branch the farthest entered plane starts it.
        if (dn < -1e-39) {
            if (*out > s) {
                *out = s;
                *oface = j;
            }
        } else if (dn > 1e-39) {
            if (*in < s) {
                *in = s;
                *iface = j;
            }
        } else if (dxbdn > 1e-39) {
            // A ray parallel to the plane and outside it cannot reach the solid. One lying in the
            // plane or behind it gets no bound from this face.
            return 0;
        }
        if (*in > *out)
            return 0;
    }
    // Both ends need a face, so a line bounded on one side only is a miss.
    if (*iface < 0 || *oface < 0)
        return 0;
    // An interval of zero length, such as a touch at a single corner, counts as a miss.
    return *in < *out && *out < INFINITY;
}

/* Seeded rays at every layout, many along face planes, through vertices
 * and parallel to axes: the shot gives the former clip's answers to the
 * last bit. */
TEST(ArbShot, ShotsGiveTheFormerClipToTheLastBit)
{
    const double skew[24] = { 0,   0,   0, 3,   0,   0, 3.5,  2,   0, 0.5,  2,   0,
                              0.5, 0.5, 2, 2.5, 0.5, 2, 2.75, 1.5, 2, 0.75, 1.5, 2 };
    const int tet[8] = { 0, 1, 2, 0, 4, 4, 4, 4 }, pyr[8] = { 0, 1, 2, 3, 4, 4, 4, 4 };
    const int wedge[8] = { 0, 1, 2, 3, 4, 4, 7, 7 };
    std::vector<std::vector<double>> shapes = { std::vector<double>(kCube, kCube + 24),
                                                std::vector<double>(skew, skew + 24),
                                                layout(skew, tet), layout(skew, pyr),
                                                layout(skew, wedge) };
    int hits = 0, misses = 0;
    for (size_t k = 0; k < shapes.size(); k++) {
        const std::vector<double> &v = shapes[k];
        ArbSolid s(v.data());
        ASSERT_EQ(s.prep(), 0);
        PrimShot shot;
        // Each layout gets its own sequence of rays, the same on each run.
        uint64_t seed = 77 + k;
        for (int i = 0; i < 3000; i++) {
            double pt[3], to[3], dir[3];
            for (int j = 0; j < 3; j++) {
                to[j] = prim_rand(&seed, s.st.st_min[j] - 0.2, s.st.st_max[j] + 0.2);
                pt[j] = prim_rand(&seed, s.st.st_min[j] - 4, s.st.st_max[j] + 4);
            }
            // Cases 0 and 5 keep the random ray. i / 6 goes up once per round of six, so each
            // special case steps through the vertices: ray 13 is case 1 and aims at vertex 2.
            switch (i % 6) {
            case 1: /* aimed at a vertex */
                KN_VMOVE(to, &v[3 * (size_t)(i / 6 % 8)]);
                break;
            case 2: /* from a vertex */
                KN_VMOVE(pt, &v[3 * (size_t)(i / 6 % 8)]);
                break;
            case 3: /* parallel to an axis, so along the cube's faces */
                // Two coordinates of the target are set to those of the start, which leaves a
                // direction along axis i / 6 % 3.
                for (int j = 0; j < 3; j++)
                    if (j != i / 6 % 3)
                        to[j] = pt[j];
                break;
            case 4: /* in a face plane of the layout */
                KN_VMOVE(pt, &v[3 * (size_t)(i / 6 % 8)]);
                KN_VMOVE(to, &v[3 * (size_t)((i / 6 + 1) % 8)]);
                break;
            default: break;
            }
            KN_VSUB2(dir, to, pt);
            // In the reduced layouts neighbouring vertices can coincide, and case 4 then gives a
            // zero direction that cannot be aimed.
            if (KN_MAGNITUDE(dir) < 1e-9)
                continue;
            shot.aim(pt, dir);
            double in, out;
            int iface, oface;
            // The clip reads the ray as the shot stores it. Passing pt and dir instead could
            // differ in the last bits and spoil the exact comparison.
            int want = former_clip(s.prepared(), &shot.ap.a_ray, &in, &out, &iface, &oface);
            int r = 0;
            std::vector<struct seg *> segs = shot.shoot(s, &r);
            // An assertion and not an expectation, since the checks below read the first segment.
            ASSERT_EQ(want ? 1u : 0u, segs.size()) << "shape " << k << " ray " << i;
            if (!want) {
                misses++;
                continue;
            }
            hits++;
            EXPECT_EQ(in, segs[0]->seg_in.hit_dist) << "shape " << k << " ray " << i;
            EXPECT_EQ(out, segs[0]->seg_out.hit_dist) << "shape " << k << " ray " << i;
            EXPECT_EQ(iface, segs[0]->seg_in.hit_surfno) << "shape " << k << " ray " << i;
            EXPECT_EQ(oface, segs[0]->seg_out.hit_surfno) << "shape " << k << " ray " << i;
        }
    }
    // Agreement says little if nearly all rays miss or nearly all hit, so a good share of both is
    // required out of about 15000.
    EXPECT_GT(hits, 3000);
    EXPECT_GT(misses, 3000);
}

TEST(ArbUv, FramesAreBuiltOnceFromPreparedDataWithoutTouchingFaces)
{
    ArbSolid s(kCube);
    ASSERT_EQ(s.prep(), 0);
    // Prep leaves the frames unbuilt; the first call for surface parameters makes them.
    EXPECT_EQ(s.prepared()->arb_opt, nullptr);
    struct arb_face faces[RT_ARB_MAX_FACES];
    // A copy taken before the frames are built, so the later comparison shows that building them
    // changed no byte of the faces.
    memcpy(faces, s.prepared()->arb_face, sizeof(faces));
    PrimShot shot;
    const double pt[3] = { 0.5, 0.5, -5 }, dir[3] = { 0, 0, 1 };
    shot.aim(pt, dir);
    std::vector<struct seg *> segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 1u);
    struct hit *h = &segs[0]->seg_in;
    s.row()->ft_norm(h, &s.st, &shot.ap.a_ray);
    struct hit_uv uv;
    /* no database is needed: the frames come from the prepared vertices */
    s.row()->ft_uv(&shot.ap, &s.st, h, &uv);
    // The ray meets face 0 at its middle, and the parameters run from 0 to 1 across the face.
    EXPECT_NEAR(uv.u, 0.5, 1e-12);
    EXPECT_NEAR(uv.v, 0.5, 1e-12);
    EXPECT_EQ(uv.du, 0.0);
    const struct arb_face_uv *opt = s.prepared()->arb_opt;
    ASSERT_NE(opt, nullptr);
    EXPECT_EQ(memcmp(faces, s.prepared()->arb_face, sizeof(faces)), 0);

    /* beam spread: at least the radius over the face's extent */
    shot.ap.a_beam_radius = 0.01;
    s.row()->ft_uv(&shot.ap, &s.st, h, &uv);
    // The same address means that the second call reused the frames. The face is 1 long both ways,
    // so a radius of 0.01 gives a spread of 0.01 / 1.
    EXPECT_EQ(s.prepared()->arb_opt, opt);
    EXPECT_NEAR(uv.du, 0.01, 1e-12);
    EXPECT_NEAR(uv.dv, 0.01, 1e-12);

    /* every corner of face 0 maps to a corner of the unit square */
    for (int c = 0; c < 4; c++) {
        // The copy keeps the face number 0 and the normal while only the point changes. The first
        // four cube vertices are the corners of that face.
        struct hit hc = *h;
        KN_VMOVE(hc.hit_point, &kCube[3 * c]);
        // A null application is accepted here.
        s.row()->ft_uv(nullptr, &s.st, &hc, &uv);
        EXPECT_TRUE(fabs(uv.u) < 1e-12 || fabs(uv.u - 1) < 1e-12) << uv.u;
        EXPECT_TRUE(fabs(uv.v) < 1e-12 || fabs(uv.v - 1) < 1e-12) << uv.v;
    }
}

// Several threads ask for parameters on a solid whose frames do not exist yet; whichever builds
// them, the answers must be equal to the last bit.
TEST(ArbUv, ConcurrentFirstCallsAgree)
{
    for (int round = 0; round < 20; round++) {
        // Frames are built once per solid, so each round needs a new one to have a first call
        // again.
        ArbSolid s(kCube);
        ASSERT_EQ(s.prep(), 0);
        struct hit h;
        memset(&h, 0, sizeof(h));
        h.hit_magic = RT_HIT_MAGIC;
        h.hit_surfno = 3;
        KN_VSET(h.hit_point, 1, 0.25, 0.75);
        const int nthreads = 8;
        // Sized before the threads start, so that each one writes its own element and the vector
        // does not move under them.
        std::vector<struct hit_uv> out(nthreads);
        std::vector<std::thread> th;
        for (int t = 0; t < nthreads; t++)
            th.emplace_back([&, t] { s.row()->ft_uv(nullptr, &s.st, &h, &out[t]); });
        for (std::thread &t : th)
            t.join();
        for (int t = 1; t < nthreads; t++) {
            EXPECT_EQ(out[t].u, out[0].u);
            EXPECT_EQ(out[t].v, out[0].v);
        }
        EXPECT_NE(s.prepared()->arb_opt, nullptr);
    }
}

// A box wholly beyond one face plane is reported as outside: the first one starts at x = 2 while
// the cube ends at x = 1. The second overlaps the cube's corner, and the answer is 0.
TEST(ArbBoxClassify, BoxesBeyondAFacePlaneAreOutside)
{
    ArbSolid s(kCube);
    ASSERT_EQ(s.prep(), 0);
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    const double far_min[3] = { 2, 0, 0 }, far_max[3] = { 3, 1, 1 };
    const double mid_min[3] = { 0.5, 0.5, 0.5 }, mid_max[3] = { 3, 3, 3 };
    EXPECT_EQ(s.row()->ft_classify(&s.st, far_min, far_max, &tol), RT_CLASSIFY_OUTSIDE);
    EXPECT_EQ(s.row()->ft_classify(&s.st, mid_min, mid_max, &tol), 0);
    point_t mn, mx;
    ASSERT_EQ(s.row()->ft_bbox(&s.in, &mn, &mx, &tol), 0);
    for (int k = 0; k < 3; k++) {
        // The bounds are compared exactly, so the box must not be widened by the tolerance passed
        // in.
        EXPECT_EQ(mn[k], 0.0);
        EXPECT_EQ(mx[k], 1.0);
    }
}

// The vector slot answers all rays in one call, with one segment per ray at the same index.
TEST(ArbVshot, MatchesTheSingleRaySlot)
{
    ArbSolid s(kCube);
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    uint64_t seed = 4;
    const int n = 200;
    std::vector<struct xray> rays(n);
    std::vector<struct xray *> rps(n);
    std::vector<struct soltab *> stps(n, &s.st);
    std::vector<struct seg> segs(n);
    for (int i = 0; i < n; i++) {
        memset(&rays[i], 0, sizeof(rays[i]));
        rays[i].magic = RT_RAY_MAGIC;
        for (int k = 0; k < 3; k++) {
            rays[i].r_pt[k] = prim_rand(&seed, -3, 4);
            // The target is drawn inside the unit cube, so the rays' lines run through the solid
            // and the comparison rests on hits.
            rays[i].r_dir[k] = prim_rand(&seed, 0, 1) - rays[i].r_pt[k];
        }
        kn_vec_unitize(rays[i].r_dir);
        rps[i] = &rays[i];
        memset(&segs[i], 0, sizeof(segs[i]));
    }
    s.row()->ft_vshot(stps.data(), rps.data(), segs.data(), n, &shot.ap);
    for (int i = 0; i < n; i++) {
        // The ray is copied whole instead of being aimed again, so both slots work on identical
        // numbers and the distances can be compared exactly.
        shot.ap.a_ray = rays[i];
        std::vector<struct seg *> one = shot.shoot(s);
        if (one.empty()) {
            // The vector slot has no list to leave empty; a null solid pointer in the segment
            // marks a miss.
            EXPECT_EQ(segs[i].seg_stp, nullptr);
            continue;
        }
        EXPECT_EQ(segs[i].seg_stp, &s.st);
        EXPECT_EQ(segs[i].seg_in.hit_magic, RT_HIT_MAGIC);
        EXPECT_EQ(segs[i].seg_in.hit_dist, one[0]->seg_in.hit_dist);
        EXPECT_EQ(segs[i].seg_out.hit_surfno, one[0]->seg_out.hit_surfno);
    }
}

} // namespace

namespace {

// Printing does not build the frames: before the first parameter call the log holds the face count
// alone, and afterwards also the lengths of the frames.
TEST(ArbPrint, LogsFacesAndFramesOnceBuilt)
{
    ArbSolid s(kCube);
    ASSERT_EQ(s.prep(), 0);
    kt::LogCapture log;
    s.row()->ft_print(&s.st);
    EXPECT_EQ(log.text, "6 faces:\n");
    struct hit h;
    // Zeroing the hit also selects face 0, on which the point below lies.
    memset(&h, 0, sizeof(h));
    KN_VSET(h.hit_point, 0.5, 0.5, 0);
    struct hit_uv uv;
    s.row()->ft_uv(nullptr, &s.st, &h, &uv);
    // The capture keeps adding to its text, so it is emptied to look at the second print alone.
    log.text.clear();
    s.row()->ft_print(&s.st);
    EXPECT_NE(log.text.find("Ulen = 1, Vlen = 1\n"), std::string::npos) << log.text;
}

} // namespace
