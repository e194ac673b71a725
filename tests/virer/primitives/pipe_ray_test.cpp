/*
 * pipe_ray_test.cpp: the pipe row's ray slots against independent
 * evaluation (pipe_ref.h: frustums in each run's frame, torus functions
 * in long double with the sector test, bisected along the ray): the
 * element chain of a bend and of a sharp corner, straight and bored runs,
 * caps, a bend, rays through the rings where elements meet and through a
 * cap's rim, rays starting inside, a ray along a tapered wall, grazing
 * rays, step faces between bends of different sizes, a table overflow,
 * random rays, normals against gradients, and refused preparations.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/pipe.h"
#include "virer/primitives/pipe_ray.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "kt_fatal.h"
#include "pipe_ref.h"
#include "pipe_test_util.h"
#include "prim_ray_test_util.h"

namespace {

/* A prepared pipe of pts with its independent twin. */
struct Pipe {
    PrimSolid s;
    // Starts without pieces, and inside() then answers false everywhere; a test that compares
    // against it must first place the pieces by hand, in the same coordinates as pts.
    PipeRef ref;
    explicit Pipe(const std::vector<PipePt> &pts) : s(ID_PIPE, pipe_rec(pts))
    {}
    const struct pipe_specific *ps() const
    {
        // Valid only after a prep() that returned 0; a refused preparation leaves st_specific
        // null.
        return (const struct pipe_specific *)s.st.st_specific;
    }
};

// Offset in x and in y from the bend's centre (80, 20, 0) to the middle of its quarter turn: 20 *
// 0.7071 = 14.142, so that point of the centre line is (94.142, 5.858, 0).
const double kR45 = 20.0 * M_SQRT1_2;

/* od 10 along x from 0 to 100 (bore id). */
std::vector<PipePt> straight(double id = 0)
{
    // Fields run x, y, z, inner diameter, outer diameter, bend radius. With od 10 the wall lies 5
    // from the axis, the number most expected distances below rest on.
    return { { 0, 0, 0, id, 10, 20 }, { 100, 0, 0, id, 10, 20 } };
}

/* (0,0,0), (100,0,0), (100,100,0), od 10, the middle point's radius r. */
std::vector<PipePt> bent(double r, double id = 0)
{
    // A right-angle corner of radius r takes r * tan(45 deg) = r off each leg: r = 20 ends the
    // first run at x = 80 and starts the second at y = 20, while r = 0 leaves both legs at their
    // full 100.
    return { { 0, 0, 0, id, 10, 20 }, { 100, 0, 0, id, 10, r }, { 100, 100, 0, id, 10, 20 } };
}

// Places the pieces of bent(20, id) only. The tangent points and the centre are fixed numbers, so
// a pipe of another bend radius needs its own reference.
void ref_bent(PipeRef &ref, double id = 0)
{
    // The tangent points lie 20 before and after the corner (100, 0, 0). From the centre, e1
    // points to the bend's start, (80, 0, 0) - (80, 20, 0) scaled to unit length, and e2 is the
    // direction of travel there, +x.
    const double a[3] = { 0, 0, 0 }, b[3] = { 80, 0, 0 }, c[3] = { 100, 20, 0 },
                 d[3] = { 100, 100, 0 }, cen[3] = { 80, 20, 0 }, e1[3] = { 0, -1, 0 },
                 e2[3] = { 1, 0, 0 };
    ref.straight(a, b, 10, 10, id, id);
    ref.bend(cen, e1, e2, 20, M_PI / 2, 10, id);
    ref.straight(c, d, 10, 10, id, id);
}

/* The segments of one shot as (in, out, surfno in, surfno out). */
struct Seg {
    // Distances along the ray from its start point; in is negative when the ray starts inside the
    // material.
    double in, out;
    int sin, sout;
};
std::vector<Seg> shoot(Pipe &p, PrimShot &shot, const double pt[3], const double dir[3],
                       int *result = nullptr)
{
    // The aim stays set on shot, so a test can call shot.shoot(p.s) again afterwards to get the
    // raw segments of the same ray, which norm and curve need.
    shot.aim(pt, dir);
    std::vector<Seg> out;
    for (struct seg *sp : shot.shoot(p.s, result))
        out.push_back({ sp->seg_in.hit_dist, sp->seg_out.hit_dist, sp->seg_in.hit_surfno,
                        sp->seg_out.hit_surfno });
    return out;
}

/* The boundaries of the shot's segments (touching ones merged) against
 * the reference's transitions between t0 and t1; false when the
 * reference has transitions closer than gap (a grazing ray, skipped). */
bool agrees_with_ref(Pipe &p, PrimShot &shot, const double pt[3], const double dir[3], double t0,
                     double t1, double tol, std::string *why, double gap = 1e-4)
{
    // Work on a unit copy, so that the distances from the shot and from the reference are both
    // true lengths and tol and gap mean the same for every direction.
    double d[3] = { dir[0], dir[1], dir[2] };
    kn_vec_unitize(d);
    std::vector<double> want =
        prim_transitions([&](const double *x) { return p.ref.inside(x); }, pt, d, t0, t1, 0.02);
    // A pair this close is a sliver that one side may report and the other may drop. The ray then
    // counts as agreeing, so a caller's tally of rays includes the skipped ones.
    for (size_t i = 1; i < want.size(); i++)
        if (want[i] - want[i - 1] < gap)
            return true;
    std::vector<Seg> segs = shoot(p, shot, pt, d);
    std::vector<double> got;
    for (const Seg &s : segs) {
        // The reference is a union and sees no boundary where two elements touch, so a shared end
        // must vanish here too: segments 15..18 and 18..25 give got = {15, 18}, then {15, 25}. A
        // real gap, such as a bore, stays as two more entries.
        if (!got.empty() && fabs(s.in - got.back()) < 1e-9)
            got.back() = s.out;
        else {
            got.push_back(s.in);
            got.push_back(s.out);
        }
    }
    // The sizes are compared first, and the loop stops as soon as ok is false, so want is not read
    // past its end when the counts differ.
    bool ok = got.size() == want.size();
    for (size_t i = 0; ok && i < got.size(); i++)
        ok = fabs(got[i] - want[i]) < tol;
    if (!ok) {
        char buf[200];
        snprintf(buf, sizeof buf, "ray (%.9g %.9g %.9g) dir (%.9g %.9g %.9g):", pt[0], pt[1], pt[2],
                 d[0], d[1], d[2]);
        *why = buf;
        *why += " got";
        for (double g : got)
            *why += " " + std::to_string(g);
        *why += " want";
        for (double w : want)
            *why += " " + std::to_string(w);
    }
    return ok;
}

// Checks the element chain that the shot tests build on: where the elements start and end, that
// they join without a gap, and that the corner's radius decides between three elements and two.
TEST(PipeElements, BendMakesARunABendAndARunAndRadiusZeroTwoRuns)
{
    Pipe p(bent(20));
    ASSERT_EQ(p.s.prep(), 0);
    ASSERT_EQ(p.ps()->count, 3u);
    const struct lin_pipe *l1 = (const struct lin_pipe *)p.ps()->index[0];
    const struct bend_pipe *b = (const struct bend_pipe *)p.ps()->index[1];
    const struct lin_pipe *l2 = (const struct lin_pipe *)p.ps()->index[2];
    // The kinds are asserted before any field of one kind is read, so a wrong chain stops the test
    // here instead of reading a run as a bend.
    ASSERT_EQ(l1->is_bend, PIPE_ELEM_LINEAR);
    ASSERT_EQ(b->is_bend, PIPE_ELEM_BEND);
    ASSERT_EQ(l2->is_bend, PIPE_ELEM_LINEAR);
    EXPECT_NEAR(l1->length, 80, 1e-12);
    // Rows in order: bend start, bend end, bend centre, start of the second run. The second and
    // fourth are equal because the run must begin exactly where the bend ends.
    const double want[4][3] = { { 80, 0, 0 }, { 100, 20, 0 }, { 80, 20, 0 }, { 100, 20, 0 } };
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(b->start[k], want[0][k], 1e-12);
        EXPECT_NEAR(b->end[k], want[1][k], 1e-12);
        EXPECT_NEAR(b->centre[k], want[2][k], 1e-12);
        EXPECT_NEAR(l2->start[k], want[3][k], 1e-12);
    }
    EXPECT_NEAR(b->angle, M_PI / 2, 1e-12);
    EXPECT_NEAR(l2->length, 80, 1e-12);
    /* the box covers the tube */
    EXPECT_LE(p.s.st.st_min[1], -5);
    EXPECT_LE(p.s.st.st_min[2], -5);
    EXPECT_GE(p.s.st.st_max[1], 100);

    // Radius zero cuts nothing off the legs, so the first run reaches the corner itself and keeps
    // its length of 100.
    Pipe sharp(bent(0));
    ASSERT_EQ(sharp.s.prep(), 0);
    ASSERT_EQ(sharp.ps()->count, 2u);
    EXPECT_EQ(sharp.ps()->index[0]->is_bend, PIPE_ELEM_LINEAR);
    EXPECT_EQ(sharp.ps()->index[1]->is_bend, PIPE_ELEM_LINEAR);
    EXPECT_NEAR(((const struct lin_pipe *)sharp.ps()->index[0])->length, 100, 1e-12);
}

TEST(PipeElements, AHairpinTurnIsLeftOutWithAMessage)
{
    /* the legs differ by 1e-9 radians: their cosine rounds to 1, a turn
     * through pi */
    Pipe p({ { 0, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 10, 20 }, { 0, 1e-7, 0, 0, 10, 20 } });
    // The capture must exist before prep() runs, since the message is written during preparation.
    // Preparation still succeeds: only the bend is dropped, and the loop below accepts any number
    // of runs as long as no bend is left.
    kt::LogCapture log;
    ASSERT_EQ(p.s.prep(), 0);
    EXPECT_NE(log.text.find("Error: rt_pipe_prep: Bend section bends through more than 180 "
                            "degrees\n"),
              std::string::npos);
    for (size_t i = 0; i < p.ps()->count; i++)
        EXPECT_EQ(p.ps()->index[i]->is_bend, PIPE_ELEM_LINEAR) << i;
}

TEST(PipeElements, PreparationRefusesAPipeWithoutElements)
{
    // No point, one point, and two points in the same place: none of them has a stretch of nonzero
    // length to make an element from.
    const std::vector<std::vector<PipePt>> none = {
        {},
        { { 1, 2, 3, 0, 10, 20 } },
        { { 1, 2, 3, 0, 10, 20 }, { 1, 2, 3, 0, 10, 20 } },
    };
    for (const auto &pts : none) {
        Pipe p(pts);
        kt::LogCapture log;
        EXPECT_NE(p.s.prep(), 0) << pts.size();
        EXPECT_EQ(p.s.st.st_specific, nullptr);
        EXPECT_NE(log.text.find("rt_pipe_prep: pipe s1 makes no element"), std::string::npos);
        // The 7s are markers. A refused bounding box must leave the caller's corners as they were,
        // so lo[0] still reads 7 after the call.
        point_t lo = { 7, 7, 7 }, hi = { 7, 7, 7 };
        EXPECT_EQ(OBJ[ID_PIPE].ft_bbox(&p.s.in, &lo, &hi, nullptr), RT_PIPE_NO_ELEMENT);
        EXPECT_EQ(lo[0], 7);
    }
    // A coordinate that is not a number is refused for a different reason than a lack of elements,
    // so it has its own message.
    Pipe nan({ { 0, 0, 0, 0, 10, 20 }, { NAN, 0, 0, 0, 10, 20 } });
    kt::LogCapture log;
    EXPECT_NE(nan.s.prep(), 0);
    EXPECT_NE(log.text.find("has no finite bounding box"), std::string::npos);
}

// Pins down the surface numbers of a run as well as its distances: 11 is the outer wall, 14 the
// face at the start point and 13 the face at the end point. Later tests use these numbers without
// explaining them.
TEST(PipeShot, StraightRodAcrossAndAlongItsAxis)
{
    Pipe p(straight());
    ASSERT_EQ(p.s.prep(), 0);
    PrimShot shot;
    const double across[3] = { 50, 20, 0 }, down[3] = { 0, -1, 0 };
    int r = 0;
    std::vector<Seg> s = shoot(p, shot, across, down, &r);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(s.size(), 1u);
    // From y = 20 going down, the wall is met at y = 5 and y = -5, hence 15 and 25.
    EXPECT_NEAR(s[0].in, 15, 1e-12);
    EXPECT_NEAR(s[0].out, 25, 1e-12);
    EXPECT_EQ(s[0].sin, 11);
    EXPECT_EQ(s[0].sout, 11);
    // Shoots the same ray again for the raw segments. norm comes before the reads of hit_normal
    // and hit_point below.
    std::vector<struct seg *> raw = shot.shoot(p.s);
    p.s.norm(&raw[0]->seg_in, &shot.ap.a_ray);
    p.s.norm(&raw[0]->seg_out, &shot.ap.a_ray);
    EXPECT_NEAR(raw[0]->seg_in.hit_normal[1], 1, 1e-12);
    EXPECT_NEAR(raw[0]->seg_out.hit_normal[1], -1, 1e-12);
    EXPECT_NEAR(raw[0]->seg_in.hit_point[1], 5, 1e-12);
    EXPECT_EQ(raw[0]->seg_stp, &p.s.st);

    // The offset (1, 2) lies 2.24 from the axis, inside the radius of 5, so the ray meets only the
    // two end faces, at x = 0 and x = 100.
    const double before[3] = { -10, 1, 2 }, along[3] = { 1, 0, 0 };
    s = shoot(p, shot, before, along);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].in, 10, 1e-12);
    EXPECT_NEAR(s[0].out, 110, 1e-12);
    EXPECT_EQ(s[0].sin, 14);
    EXPECT_EQ(s[0].sout, 13);
    raw = shot.shoot(p.s);
    p.s.norm(&raw[0]->seg_in, &shot.ap.a_ray);
    p.s.norm(&raw[0]->seg_out, &shot.ap.a_ray);
    EXPECT_NEAR(raw[0]->seg_in.hit_normal[0], -1, 1e-12);
    EXPECT_NEAR(raw[0]->seg_out.hit_normal[0], 1, 1e-12);

    // Passes 0.01 outside the wall.
    const double miss[3] = { 50, 20, 5.01 };
    EXPECT_TRUE(shoot(p, shot, miss, down).empty());
}

// A bore of 4 has radius 2, so the ray down from y = 20 meets y = 5, 2, -2 and -5 at distances 15,
// 18, 22 and 25. The middle pair is surface 12, the bore's wall, and the stretch between them
// holds no material.
TEST(PipeShot, BoredRunGivesTwoSegmentsThroughWallAndBore)
{
    Pipe p(straight(4));
    ASSERT_EQ(p.s.prep(), 0);
    PrimShot shot;
    const double across[3] = { 50, 20, 0 }, down[3] = { 0, -1, 0 };
    std::vector<Seg> s = shoot(p, shot, across, down);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0].in, 15, 1e-12);
    EXPECT_NEAR(s[0].out, 18, 1e-12);
    EXPECT_NEAR(s[1].in, 22, 1e-12);
    EXPECT_NEAR(s[1].out, 25, 1e-12);
    EXPECT_EQ(s[0].sin, 11);
    EXPECT_EQ(s[0].sout, 12);
    EXPECT_EQ(s[1].sin, 12);
    EXPECT_EQ(s[1].sout, 11);
    /* the bore's normals point into the bore, away from the material */
    std::vector<struct seg *> raw = shot.shoot(p.s);
    p.s.norm(&raw[0]->seg_out, &shot.ap.a_ray);
    // This hit is at y = 2 with the material above it, so the outward normal is -y.
    EXPECT_NEAR(raw[0]->seg_out.hit_normal[1], -1, 1e-12);
    /* along the axis inside the bore: nothing; in the wall: the caps' rings */
    const double bore[3] = { -10, 0, 1 }, wall[3] = { -10, 0, 3 }, along[3] = { 1, 0, 0 };
    // z = 1 is inside the bore's radius of 2 and meets no end face, since the faces are rings; z =
    // 3 lies between 2 and 5 and crosses both.
    EXPECT_TRUE(shoot(p, shot, bore, along).empty());
    s = shoot(p, shot, wall, along);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].sin, 14);
    EXPECT_EQ(s[0].sout, 13);
}

// Shoots straight down through the middle of the bend, where the tube's centre line is at z = 0.
// From z = 10 the wall is met at z = 5 and z = -5; 25 is the surface number of a bend's outer
// wall.
TEST(PipeShot, BendWallFromAboveAndItsNormal)
{
    Pipe p(bent(20));
    ASSERT_EQ(p.s.prep(), 0);
    PrimShot shot;
    const double from[3] = { 80 + kR45, 20 - kR45, 10 }, down[3] = { 0, 0, -1 };
    std::vector<Seg> s = shoot(p, shot, from, down);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].in, 5, 1e-9);
    EXPECT_NEAR(s[0].out, 15, 1e-9);
    EXPECT_EQ(s[0].sin, 25);
    EXPECT_EQ(s[0].sout, 25);
    std::vector<struct seg *> raw = shot.shoot(p.s);
    p.s.norm(&raw[0]->seg_in, &shot.ap.a_ray);
    EXPECT_NEAR(raw[0]->seg_in.hit_normal[2], 1, 1e-9);
    struct hit_curvature cv;
    // Both curvatures are expected to be zero, with a direction at right angles to the normal.
    // norm has already run, so hit_normal is set for the dot product.
    p.s.curve(&cv, &raw[0]->seg_in);
    EXPECT_EQ(cv.c1, 0);
    EXPECT_EQ(cv.c2, 0);
    EXPECT_NEAR(KN_VDOT(cv.pdir, raw[0]->seg_in.hit_normal), 0, 1e-12);
}

// Aims at the exact circles where two elements share an edge. There both elements, or neither,
// could claim the hit; either would leave an unpaired or doubled boundary, which the comparison
// shows as a wrong count or distance.
TEST(PipeShot, RaysThroughTheRingsWhereRunsMeetBendsEnterAndLeaveOnce)
{
    for (double id : { 0.0, 4.0 }) {
        Pipe p(bent(20, id));
        ref_bent(p.ref, id);
        ASSERT_EQ(p.s.prep(), 0);
        PrimShot shot;
        /* straight down through the top and bottom of the first ring */
        const double top[3] = { 80, 0, 20 }, down[3] = { 0, 0, -1 };
        std::vector<Seg> s = shoot(p, shot, top, down);
        // With the bore the ray also crosses z = 2 and z = -2, which splits the one segment in
        // two; the first entry and the last exit stay at 15 and 25.
        ASSERT_EQ(s.size(), id > 0 ? 2u : 1u) << id;
        EXPECT_NEAR(s[0].in, 15, 1e-9);
        EXPECT_NEAR(s.back().out, 25, 1e-9);
        /* through points of both rings from many directions */
        std::string why;
        int checked = 0;
        for (int ring = 0; ring < 2; ring++)
            for (int k = 0; k < 12; k++)
                for (int j = 0; j < 6; j++) {
                    // The shift of 0.1 keeps the points off the coordinate axes. el runs from -1.2
                    // to 1.05 in steps of 0.45 and skips 0, so no direction lies in the ring's
                    // plane.
                    double a = 2 * M_PI * k / 12 + 0.1, el = -1.2 + 0.45 * j;
                    double on[3], dir[3], from[3];
                    // On the first ring of a bored pipe every other point lies on the bore's edge,
                    // radius 2, instead of the outer edge, radius 5.
                    double ra = ring ? 5 : (id > 0 && k % 2 ? 2 : 5);
                    // The first ring lies in the plane x = 80 about (80, 0, 0), the second in the
                    // plane y = 20 about (100, 20, 0).
                    if (ring == 0)
                        KN_VSET(on, 80, ra * cos(a), ra * sin(a));
                    else
                        KN_VSET(on, 100 + ra * cos(a), 20, ra * sin(a));
                    /* a direction crossing the ring's plane obliquely */
                    if (ring == 0)
                        KN_VSET(dir, sin(el), cos(el) * cos(a + 2), cos(el) * sin(a + 2));
                    else
                        KN_VSET(dir, cos(el) * cos(a + 2), sin(el), cos(el) * sin(a + 2));
                    kn_vec_unitize(dir);
                    // The start is 200 before the ring, beyond the whole pipe, so the compared
                    // range 0 to 400 covers every crossing.
                    KN_VJOIN1(from, on, -200, dir);
                    EXPECT_TRUE(agrees_with_ref(p, shot, from, dir, 0, 400, 1e-6, &why)) << why;
                    checked++;
                }
        EXPECT_EQ(checked, 144);
    }
}

TEST(PipeShot, CollinearRunsAndACapRimAndRaysStartingInside)
{
    /* three points in a line make two runs meeting in a ring */
    Pipe p({ { 0, 0, 0, 0, 10, 20 }, { 50, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 10, 20 } });
    // One reference piece stands for both runs: the joint at x = 50 must not show in the result.
    const double a[3] = { 0, 0, 0 }, b[3] = { 100, 0, 0 };
    p.ref.straight(a, b, 10, 10);
    ASSERT_EQ(p.s.prep(), 0);
    // A bend radius of 20 at a point without a turn makes no bend element, only two runs.
    ASSERT_EQ(p.ps()->count, 2u);
    PrimShot shot;
    std::string why;
    for (int k = 0; k < 16; k++) {
        double t = 2 * M_PI * k / 16, on[3] = { 50, 5 * cos(t), 5 * sin(t) }, from[3];
        // Turning the inward direction by 0.2 radians keeps the ray from passing through the axis.
        double dir[3] = { 0.3, -cos(t + 0.2), -sin(t + 0.2) };
        kn_vec_unitize(dir);
        KN_VJOIN1(from, on, -100, dir);
        EXPECT_TRUE(agrees_with_ref(p, shot, from, dir, 0, 300, 1e-6, &why)) << why;
        /* entering through the start cap's rim into the wall */
        double rim[3] = { 0, 5 * cos(t), 5 * sin(t) }, in[3] = { 1, -0.3 * cos(t), -0.3 * sin(t) };
        kn_vec_unitize(in);
        KN_VJOIN1(from, rim, -50, in);
        std::vector<Seg> s = shoot(p, shot, from, in);
        ASSERT_EQ(s.size(), 1u) << k;
        // The rim belongs to the end face and to the wall, both at distance 50, yet there must be
        // a single entry.
        EXPECT_NEAR(s[0].in, 50, 1e-9) << k;
        EXPECT_TRUE(agrees_with_ref(p, shot, from, in, 0, 300, 1e-6, &why)) << why;
    }
    /* from inside: the entry lies behind the start */
    const double mid[3] = { 50, 1, 0 }, up[3] = { 0, 1, 0 }, along[3] = { 1, 0, 0 };
    // From y = 1 the wall is 4 ahead at y = 5 and 6 behind at y = -5. Along the axis the start
    // also lies in the joint's plane x = 50, and the two runs must still give one segment.
    std::vector<Seg> s = shoot(p, shot, mid, up);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].in, -6, 1e-9);
    EXPECT_NEAR(s[0].out, 4, 1e-9);
    s = shoot(p, shot, mid, along);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].in, -50, 1e-9);
    EXPECT_NEAR(s[0].out, 50, 1e-9);
    Pipe bend(bent(20));
    ASSERT_EQ(bend.s.prep(), 0);
    const double inbend[3] = { 80 + kR45, 20 - kR45, 0 }, dn[3] = { 0, 0, -1 };
    s = shoot(bend, shot, inbend, dn);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].in, -5, 1e-9);
    EXPECT_NEAR(s[0].out, 5, 1e-9);
}

TEST(PipeShot, RayAlongATaperedWallKeepsItsOneWallHit)
{
    /* od 10 -> 20 over 30: radius 5 + x / 6; a ray of slope 1/6 in a plane
     * 3 off the axis crosses the wall once, at x = 25.5 */
    Pipe p({ { 0, 0, 0, 0, 10, 20 }, { 30, 0, 0, 0, 20, 20 } });
    const double a[3] = { 0, 0, 0 }, b[3] = { 30, 0, 0 };
    p.ref.straight(a, b, 10, 20);
    ASSERT_EQ(p.s.prep(), 0);
    PrimShot shot;
    // On this ray y = 3 and z = 4.5 + x / 6. Putting it into y^2 + z^2 = (5 + x / 6)^2 cancels the
    // x^2 terms and leaves 4.25 = x / 6, so the equation has one root where a wall usually gives
    // two; the exit must come from the end face.
    double dir[3] = { 1, 0, 1.0 / 6.0 }, from[3] = { -6, 3, 4.5 - 1.0 };
    kn_vec_unitize(dir);
    // Length along the ray per unit of x. From x = -6 the wall at x = 25.5 is 31.5 * n away and
    // the end face at x = 30 is 36 * n.
    double n = sqrt(1 + 1.0 / 36);
    std::vector<Seg> s = shoot(p, shot, from, dir);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].in, 31.5 * n, 1e-6);
    EXPECT_NEAR(s[0].out, 36 * n, 1e-9);
    EXPECT_EQ(s[0].sin, 11);
    EXPECT_EQ(s[0].sout, 13);
    std::string why;
    EXPECT_TRUE(agrees_with_ref(p, shot, from, dir, 0, 100, 1e-6, &why)) << why;
    /* the tapered wall's normal is the cone's gradient */
    std::vector<struct seg *> raw = shot.shoot(p.s);
    p.s.norm(&raw[0]->seg_in, &shot.ap.a_ray);
    const fastf_t *h = raw[0]->seg_in.hit_point;
    // Gradient of y^2 + z^2 - (5 + x / 6)^2. Its x part is negative because the pipe widens along
    // x, so the normal leans back towards the start.
    double g[3] = { -2 * (5 + h[0] / 6) / 6, 2 * h[1], 2 * h[2] };
    kn_vec_unitize(g);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(raw[0]->seg_in.hit_normal[k], g[k], 1e-9);
}

// Near-tangent chords count as misses: at y = 5 - 1e-9 the chord is still 2 * sqrt(1e-8) = 2e-4
// long and must make nothing. At y = 4.9 it is about 1.99 and must be found.
TEST(PipeShot, GrazingAndTangentRaysMakeNothing)
{
    Pipe p(straight());
    ASSERT_EQ(p.s.prep(), 0);
    PrimShot shot;
    const double up[3] = { 0, 0, 1 };
    for (double y : { 5.0, 5 - 1e-9, 5 - 1e-12 }) {
        const double from[3] = { 50, y, -20 };
        EXPECT_TRUE(shoot(p, shot, from, up).empty()) << y;
    }
    const double deeper[3] = { 50, 4.9, -20 };
    EXPECT_EQ(shoot(p, shot, deeper, up).size(), 1u);
}

TEST(PipeShot, StepFaceWhereTwoBendsOfDifferentSizesMeet)
{
    /* bend of od 10 about (0,20,0) runs into a bend of od 6 about (40,20,0)
     * at (20,20,0) */
    Pipe p({ { -50, 0, 0, 0, 10, 20 },
             { 20, 0, 0, 0, 10, 20 },
             { 20, 40, 0, 0, 6, 20 },
             { 60, 40, 0, 0, 6, 20 } });
    ASSERT_EQ(p.s.prep(), 0);
    // The middle leg is 40 long and each bend takes 20 of it, so no run is left between the bends:
    // run, bend, bend, run.
    ASSERT_EQ(p.ps()->count, 4u);
    EXPECT_EQ(p.ps()->index[1]->is_bend, PIPE_ELEM_BEND);
    EXPECT_EQ(p.ps()->index[2]->is_bend, PIPE_ELEM_BEND);
    PrimShot shot;
    // At x = 24 the ray leaves the first bend's wall behind at y = 20 - sqrt(25^2 - 24^2) = 13. At
    // the joint y = 20 it is 4 off the centre line, inside the tube of radius 5 but outside that
    // of radius 3, so it exits through the ring between them, surface 29.
    const double from[3] = { 24, 0, 0 }, up[3] = { 0, 1, 0 };
    std::vector<Seg> s = shoot(p, shot, from, up);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0].in, 13, 1e-9);
    EXPECT_NEAR(s[0].out, 20, 1e-9);
    EXPECT_EQ(s[0].sin, 25);
    EXPECT_EQ(s[0].sout, 29);
    // The second bend's wall spans radii 17 to 23 about (40, 20, 0). At 16 from that centre in x,
    // the crossings are sqrt(17^2 - 16^2) = sqrt(33) and sqrt(23^2 - 16^2) = sqrt(273) above y =
    // 20.
    EXPECT_NEAR(s[1].in, 20 + sqrt(33.0), 1e-9);
    EXPECT_NEAR(s[1].out, 20 + sqrt(273.0), 1e-9);
    std::vector<struct seg *> raw = shot.shoot(p.s);
    p.s.norm(&raw[0]->seg_out, &shot.ap.a_ray);
    EXPECT_NEAR(raw[0]->seg_out.hit_normal[1], 1, 1e-12);
    /* the other way the face is an entry into the bigger bend */
    const double back[3] = { 24, 30, 0 }, dn[3] = { 0, -1, 0 };
    // The start (24, 30, 0) is already inside the smaller bend, so the bigger bend's segment is
    // the last one: in at y = 20, out at y = 13.
    s = shoot(p, shot, back, dn);
    ASSERT_GE(s.size(), 1u);
    EXPECT_NEAR(s.back().in, 10, 1e-9);
    EXPECT_EQ(s.back().sin, 29);
    EXPECT_NEAR(s.back().out, 17, 1e-9);
}

TEST(PipeShot, FullHitTableKeepsTheNearestHitsAndPairsThemExactly)
{
    /* a zig-zag of 100 sharp corners; the axis ray crosses each run once */
    std::vector<PipePt> pts;
    PipeRef ref;
    // The points alternate between y = -10 and y = 10, so the ray along y = 0 meets the runs at
    // their middles, x = 10, 30, 50 and so on, far from the corners.
    for (int i = 0; i <= 100; i++)
        pts.push_back({ 20.0 * i, i % 2 ? 10.0 : -10.0, 0, 0, 2, 0 });
    Pipe p(pts);
    for (int i = 0; i < 100; i++) {
        const double a[3] = { pts[i].x, pts[i].y, 0 }, b[3] = { pts[i + 1].x, pts[i + 1].y, 0 };
        p.ref.straight(a, b, 2, 2);
    }
    ASSERT_EQ(p.s.prep(), 0);
    ASSERT_EQ(p.ps()->count, 100u);
    PrimShot shot;
    const double from[3] = { -10, 0, 0 }, along[3] = { 1, 0, 0 };
    kt::LogCapture log;
    std::vector<Seg> s = shoot(p, shot, from, along);
    EXPECT_NE(log.text.find("Too many hits (129) on primitive (s1)\n"), std::string::npos);
    std::vector<double> want = prim_transitions([&](const double *x) { return p.ref.inside(x); },
                                                from, along, 0, 2100, 0.05);
    // 100 runs crossed twice each is more than the table takes; the 64 segments kept are 128 hits,
    // one less than the count in the message.
    ASSERT_EQ(want.size(), 200u);
    ASSERT_EQ(s.size(), 64u);
    // The reference's transitions alternate entry and exit, so segment i must match entries 2i and
    // 2i + 1. A hit dropped from the middle would shift every later pair.
    for (size_t i = 0; i < s.size(); i++) {
        EXPECT_NEAR(s[i].in, want[2 * i], 1e-6) << i;
        EXPECT_NEAR(s[i].out, want[2 * i + 1], 1e-6) << i;
    }
    /* shot from the far end, the other 64 nearest */
    const double far[3] = { 2010, 0, 0 }, against[3] = { -1, 0, 0 };
    s = shoot(p, shot, far, against);
    ASSERT_EQ(s.size(), 64u);
    // want is measured from x = -10, so its last transition lies at x = want.back() - 10, and its
    // distance from x = 2010 is 2020 - want.back().
    EXPECT_NEAR(s[0].in, 2020 - want.back(), 1e-6);
}

TEST(PipeShot, RandomRaysAgreeWithTheIndependentPipe)
{
    struct Shape {
        std::vector<PipePt> pts;
        double id;
    };
    for (double id : { 0.0, 6.0 }) {
        Pipe p(bent(20, id));
        ref_bent(p.ref, id);
        ASSERT_EQ(p.s.prep(), 0);
        PrimShot shot;
        uint64_t seed = 12345 + (uint64_t)id;
        std::string why;
        int bad = 0;
        for (int n = 0; n < 150; n++) {
            // Each ray is aimed at a random point of a box around the pipe and starts 250 before
            // it, outside the pipe, so the range 0 to 500 holds all crossings.
            double at[3] = { prim_rand(&seed, -8, 108), prim_rand(&seed, -8, 108),
                             prim_rand(&seed, -8, 8) };
            double dir[3] = { prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1),
                              prim_rand(&seed, -1, 1) };
            kn_vec_unitize(dir);
            double from[3];
            KN_VJOIN1(from, at, -250, dir);
            // bad goes up only when a ray disagrees; the first five are printed and the rest only
            // counted.
            if (!agrees_with_ref(p, shot, from, dir, 0, 500, 1e-6, &why) && bad++ < 5)
                ADD_FAILURE() << why;
        }
        EXPECT_EQ(bad, 0);
    }
}

TEST(PipeShot, BendNormalsAreTheTorusGradient)
{
    Pipe p(bent(20, 4));
    ASSERT_EQ(p.s.prep(), 0);
    PrimShot shot;
    uint64_t seed = 99;
    int seen = 0;
    for (int n = 0; n < 60; n++) {
        // Angle along the bend, kept 0.1 away from both ends. t = 0 would give the bend's start
        // (80, 0, 0) and t = pi / 2 its end (100, 20, 0).
        double t = prim_rand(&seed, 0.1, M_PI / 2 - 0.1), c[3];
        KN_VSET(c, 80 + 20 * sin(t), 20 - 20 * cos(t), 0);
        double dir[3] = { prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1),
                          prim_rand(&seed, -1, 1) };
        kn_vec_unitize(dir);
        double from[3];
        KN_VJOIN1(from, c, -60, dir);
        shot.aim(from, dir);
        for (struct seg *sp : shot.shoot(p.s))
            for (struct hit *h : { &sp->seg_in, &sp->seg_out }) {
                // A ray through the bend may also cross the runs; only surface numbers in the
                // twenties belong to the bend.
                if (h->hit_surfno / 10 != 2)
                    continue;
                p.s.norm(h, &shot.ap.a_ray);
                /* gradient of the tube's distance in the bend's frame */
                double q[3] = { h->hit_point[0] - 80, h->hit_point[1] - 20, h->hit_point[2] };
                double rho = hypot(q[0], q[1]);
                // Half the gradient of (rho - 20)^2 + z^2, the squared distance from the centre
                // line, where rho is the distance from the bend's axis. It points away from the
                // centre line.
                double g[3] = { q[0] / rho * (rho - 20), q[1] / rho * (rho - 20), q[2] };
                kn_vec_unitize(g);
                // On the bore, surface 26, the material lies outside the wall, so the outward
                // normal points back to the centre line.
                double s = h->hit_surfno % 10 == 6 ? -1 : 1;
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(h->hit_normal[k], s * g[k], 1e-7);
                seen++;
            }
    }
    // Guards against passing without checks, should the filter above skip nearly every hit.
    EXPECT_GT(seen, 60);
}

} // namespace
