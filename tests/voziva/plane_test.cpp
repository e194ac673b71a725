/* Face and loop planes: fits checked against planes the test chooses
 * (random polygons with holes, through the origin too), loop areas against
 * closed forms, and the winding test about a given normal. */
#include <math.h>

#include <random>
#include <vector>

#include "kn/plane.h"
#include "nmg_fixture.h"
#include "kn/mat.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"

namespace {

struct P3 {
    double x, y, z;
};

struct loopuse *first_lu(struct faceuse *fu)
{
    // Tests use this to reach the loop they added first, which is the outer one in a face with a
    // hole.
    return NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
}

/* The Newell normal of a loop, straight from its vertex list. */
void newell_of(vect_t n, const struct loopuse *lu)
{
    KN_VZERO(n);
    std::vector<const fastf_t *> p;
    const struct edgeuse *eu;
    // Pointers into the model are kept, not copies, so the list is valid only while the loop's
    // vertices exist.
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) p.push_back(eu->vu_p->v_p->vg_p->coord);
    for (size_t i = 0; i < p.size(); i++) {
        // The index wraps, so the last vertex pairs with the first and the closing edge is
        // counted.
        const fastf_t *a = p[i], *b = p[(i + 1) % p.size()];
        // The sums give a vector along the normal, twice the loop's area long. For the unit square
        // counter-clockwise in z = 0 only the edge (1,1) to (0,1) adds to n[2], (1 - 0) * (1 + 1)
        // = 2, giving (0, 0, 2).
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
}

} // namespace

class Planes : public NmgModel {
  protected:
    struct shell *s = nullptr;
    void SetUp() override
    {
        // The base set-up has to run first, as the next line builds a region and shell in its
        // model m.
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
    /* A loop through pts added to fu (a new face when null). */
    struct faceuse *loop(struct faceuse *fu, const std::vector<P3> &pts, int orient)
    {
        // Null entries ask for new vertices. The call below fills the array with the ones it made,
        // and only then can they be given coordinates.
        std::vector<struct vertex *> v(pts.size(), nullptr);
        fu = nmg_add_loop_to_face(s, fu, v.data(), (int)v.size(), orient);
        for (size_t i = 0; i < pts.size(); i++)
            at(v[i], pts[i].x, pts[i].y, pts[i].z);
        return fu;
    }
    static std::vector<P3> square(double x0, double y0, double side)
    {
        // The corners run counter-clockwise seen from +z; reversed() turns that into clockwise,
        // for holes and for faces looking down.
        return {
            { x0, y0, 0 }, { x0 + side, y0, 0 }, { x0 + side, y0 + side, 0 }, { x0, y0 + side, 0 }
        };
    }
    static std::vector<P3> reversed(std::vector<P3> v)
    {
        return std::vector<P3>(v.rbegin(), v.rend());
    }
    /* The plane stored on fu's face as seen from fu. */
    static void stored(plane_t pl, const struct faceuse *fu)
    {
        const struct face *f = fu->f_p;
        // One plane record serves both sides of a face. An opposite use turns it, a set flip turns
        // it, and both together cancel. The sign goes on all four numbers, because N.P = d stays
        // the same plane only if d turns with N.
        double sign = ((fu->orientation != OT_SAME) != (f->flip != 0)) ? -1.0 : 1.0;
        for (int k = 0; k < 4; k++)
            pl[k] = sign * f->g.plane_p->N[k];
    }
};

TEST_F(Planes, TriangleTakesItsNewellPlaneCentredInTheSlab)
{
    struct faceuse *fu = loop(nullptr, { { 1, 0, 0 }, { 0, 2, 0 }, { 0, 0, 3 } }, OT_SAME);
    ASSERT_EQ(nmg_calc_face_g(fu, nullptr), 0);
    check("triangle fitted");
    plane_t pl;
    stored(pl, fu);
    /* x/1 + y/2 + z/3 = 1: normal (6, 3, 2)/7, d = 6/7 */
    EXPECT_NEAR(pl[0], 6.0 / 7, 1e-15);
    // Multiplying the equation by 6 gives 6x + 3y + 2z = 6, whose normal has length sqrt(36 + 9 +
    // 4) = 7. Dividing by 7 gives the four values expected.
    EXPECT_NEAR(pl[1], 3.0 / 7, 1e-15);
    EXPECT_NEAR(pl[2], 2.0 / 7, 1e-15);
    EXPECT_NEAR(pl[3], 6.0 / 7, 1e-15);
    EXPECT_EQ(fu->orientation, OT_SAME);
    EXPECT_EQ(fu->fumate_p->orientation, OT_OPPOSITE);
}

TEST_F(Planes, FaceWithAHoleInXEqualsFiveTakesTheAxisPlane)
{
    /* outer counter-clockwise about +x, hole clockwise */
    std::vector<P3> outer = { { 5, 0, 0 }, { 5, 4, 0 }, { 5, 4, 4 }, { 5, 0, 4 } };
    std::vector<P3> hole = { { 5, 1, 1 }, { 5, 1, 2 }, { 5, 2, 2 }, { 5, 2, 1 } };
    // The second pass reverses both loops, so the normal must come out as -x. The plane is written
    // N.P = d, hence d becomes -5 although the points have not moved.
    for (int flipped = 0; flipped < 2; flipped++) {
        struct faceuse *fu = loop(nullptr, flipped ? reversed(outer) : outer, OT_SAME);
        loop(fu, flipped ? reversed(hole) : hole, OT_OPPOSITE);
        plane_t pl;
        ASSERT_EQ(nmg_calc_face_plane(fu, pl, nullptr), 0);
        double sign = flipped ? -1.0 : 1.0;
        EXPECT_NEAR(pl[0], sign, 1e-15);
        EXPECT_NEAR(pl[1], 0.0, 1e-15);
        EXPECT_NEAR(pl[2], 0.0, 1e-15);
        EXPECT_NEAR(pl[3], 5.0 * sign, 1e-14);
        // nmg_calc_face_plane above only hands back a plane; this call also stores it on the face,
        // which the model check then looks at.
        ASSERT_EQ(nmg_calc_face_g(fu, nullptr), 0);
        check("holed face fitted");
    }
}

TEST_F(Planes, FaceWithAHoleThroughTheOriginFits)
{
    /* in x + y + z = 0 with integer corners, where a fit of N.P = 1 is
     * singular */
    std::vector<P3> outer = { { 4, -4, 0 }, { 0, 4, -4 }, { -4, 0, 4 } };
    std::vector<P3> hole = { { 1, 0, -1 }, { -1, 1, 0 }, { 0, -1, 1 } };
    struct faceuse *fu = loop(nullptr, outer, OT_SAME);
    loop(fu, hole, OT_OPPOSITE);
    ASSERT_EQ(nmg_calc_face_g(fu, nullptr), 0);
    check("origin face fitted");
    plane_t pl;
    stored(pl, fu);
    // The corners of the outer loop have the edge cross product (48, 48, 48), so the unit normal
    // has 1/sqrt(3) in each place. Their coordinates sum to 0, so d is 0.
    double r = 1.0 / sqrt(3.0);
    vect_t wn;
    newell_of(wn, first_lu(fu));
    double sign = KN_VDOT(wn, pl) > 0 ? 1.0 : -1.0;
    EXPECT_GT(sign, 0) << "normal against the outer loop's winding";
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(pl[k], r, 1e-14);
    EXPECT_NEAR(pl[3], 0.0, 1e-14);
}

/* Random planes (every fourth through the origin), an outer n-gon and a
 * hole n-gon walked the other way; the fit must give the chosen plane,
 * turned to the outer loop's winding. */
TEST_F(Planes, RandomHoledPolygonsFitTheirPlanes)
{
    // A fixed seed repeats the same forty cases on each run, so a trial number in a failure
    // message can be traced.
    std::mt19937_64 rng(32);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 40; trial++) {
        vect_t n = { u(rng), u(rng), u(rng) };
        kn_vec_unitize(n);
        double d = (trial % 4 == 0) ? 0.0 : 100.0 * u(rng);
        vect_t a, b;
        kn_vec_ortho(a, n);
        // With b = n x a, going from a towards b is counter-clockwise about n. The expected sign
        // of the normal rests on this order of the operands.
        KN_VCROSS(b, n, a);
        point_t c;
        KN_VSCALE(c, n, d);
        double ca = 3.0 * u(rng), cb = 3.0 * u(rng);
        // The centre starts at d * n, the plane's nearest point to the origin, and slides along a
        // and b only. That moves the polygon off the normal's axis without changing d.
        KN_VJOIN2(c, c, ca, a, cb, b);
        // From 3 to 8 sides as the trials go on.
        int sides = 3 + trial % 6;
        double ro = 2.0 + u(rng), ri = 0.5 + 0.2 * u(rng);
        std::vector<P3> outer, hole;
        for (int i = 0; i < sides; i++) {
            double t = 2 * KN_PI * i / sides;
            point_t p, q;
            KN_VJOIN2(p, c, ro * cos(t), a, ro * sin(t), b);
            // The negated angle walks the hole against the outer loop.
            KN_VJOIN2(q, c, ri * cos(-t), a, ri * sin(-t), b);
            outer.push_back({ p[0], p[1], p[2] });
            hole.push_back({ q[0], q[1], q[2] });
        }
        // Odd trials reverse both loops, and the expected normal and d change sign together. The
        // trials through the origin are multiples of 4, so they run unreversed.
        bool flipped = trial % 2;
        struct faceuse *fu = loop(nullptr, flipped ? reversed(outer) : outer, OT_SAME);
        loop(fu, flipped ? reversed(hole) : hole, OT_OPPOSITE);
        plane_t pl;
        ASSERT_EQ(nmg_calc_face_plane(fu, pl, nullptr), 0) << "trial " << trial;
        double sign = flipped ? -1.0 : 1.0;
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(pl[k], sign * n[k], 1e-12) << "trial " << trial;
        // The allowance is wider than for the normal because d can be as large as 100.
        EXPECT_NEAR(pl[3], sign * d, 1e-11) << "trial " << trial;
        vect_t wn;
        newell_of(wn, first_lu(fu));
        EXPECT_GT(KN_VDOT(wn, pl), 0.0) << "trial " << trial;
        // Each face is removed before the next trial, so the closing check looks at a model from
        // which forty faces were added and killed.
        nmg_kfu(fu);
    }
    check("after the random faces");
}

TEST_F(Planes, NonPlanarVerticesPutTheirPlaneMidSlab)
{
    /* a holed square in z = 0 with one corner lifted: the distances of the
     * vertices from the fitted plane span a slab centred on it */
    std::vector<P3> outer = square(0, 0, 4);
    outer[2].z = 0.3;
    struct faceuse *fu = loop(nullptr, outer, OT_SAME);
    loop(fu, reversed(square(1, 1, 1)), OT_OPPOSITE);
    plane_t pl;
    ASSERT_EQ(nmg_calc_face_plane(fu, pl, nullptr), 0);
    EXPECT_GT(pl[2], 0.99);
    // Start values beyond any distance that can occur here, so the first vertex replaces both.
    double hi = -1e9, lo = 1e9;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            // Signed distance of the vertex from the plane, positive on the normal's side; it is a
            // true distance because the normal has unit length.
            double dist = KN_VDOT(pl, eu->vu_p->v_p->vg_p->coord) - pl[3];
            hi = std::max(hi, dist);
            lo = std::min(lo, dist);
        }
    }
    // The slab must have real thickness, otherwise equal and opposite ends would prove nothing:
    // two zeros would pass as well.
    EXPECT_GT(hi, 1e-3);
    EXPECT_NEAR(hi, -lo, 1e-14);
}

TEST_F(Planes, FacesSharingOnePlaneRecordFitTogether)
{
    /* two one-loop squares about one axis, in z = 2 and z = 2.2, on one
     * plane record that starts out wrong: the fit over all eight vertices
     * puts the plane between them, where either loop alone gives its z */
    std::vector<P3> a = square(0, 0, 1), b = square(0.25, 0.25, 0.5);
    for (auto &p : a)
        p.z = 2.0;
    for (auto &p : b)
        p.z = 2.2;
    struct faceuse *fa = loop(nullptr, a, OT_SAME);
    struct faceuse *fb = loop(nullptr, b, OT_SAME);
    // A unit normal (0.36 + 0.64 = 1) in a direction that fits neither square, so a right result
    // can't be left over from the start value.
    plane_t wrong = { 0.0, 0.6, 0.8, 1.0 };
    nmg_face_g(fa, wrong);
    nmg_face_g(fb, wrong);
    // After this join both faces point at one record, and a fit asked for through fa has to take
    // fb's vertices into account as well.
    nmg_jfg(fa->f_p, fb->f_p);
    ASSERT_EQ(fa->f_p->g.plane_p, fb->f_p->g.plane_p);
    plane_t pl;
    ASSERT_EQ(nmg_calc_face_plane(fa, pl, nullptr), 0);
    EXPECT_NEAR(pl[0], 0.0, 1e-15);
    EXPECT_NEAR(pl[1], 0.0, 1e-15);
    EXPECT_NEAR(pl[2], 1.0, 1e-15);
    // Four vertices at 2 and four at 2.2 average 2.1. Both squares are centred on (0.5, 0.5), so
    // nothing tilts the plane.
    EXPECT_NEAR(pl[3], 2.1, 1e-14);
    ASSERT_EQ(nmg_calc_face_g(fa, nullptr), 0);
    check("shared plane refitted");
    EXPECT_EQ(fb->f_p->g.plane_p, fa->f_p->g.plane_p);
    // fb was never fitted itself; it sees the new plane through the shared record.
    stored(pl, fb);
    EXPECT_NEAR(pl[3], 2.1, 1e-14);
}

TEST_F(Planes, OrientationRulesOfTheLeastSquaresPath)
{
    struct faceuse *fu = loop(nullptr, square(0, 0, 4), OT_SAME);
    loop(fu, reversed(square(1, 1, 1)), OT_OPPOSITE);
    plane_t pl;
    /* unoriented: fitted without looking at the mate */
    ASSERT_EQ(fu->orientation, OT_UNSPEC);
    // A face fresh from loop() is still unoriented. Its mate is put in the same state, so neither
    // use could supply a side.
    fu->fumate_p->orientation = OT_UNSPEC;
    EXPECT_EQ(nmg_calc_face_plane(fu, pl, nullptr), 0);
    EXPECT_NEAR(pl[2], 1.0, 1e-15);
    /* an opposite use whose mate is not the same side: no plane */
    fu->orientation = OT_OPPOSITE;
    fu->fumate_p->orientation = OT_OPPOSITE;
    kt::LogCapture log;
    EXPECT_EQ(nmg_calc_face_g(fu, nullptr), 1);
    EXPECT_NE(log.text.find("has no OT_SAME use"), std::string::npos) << log.text;
    EXPECT_EQ(fu->f_p->g.plane_p, nullptr);
    // On failure the caller's plane is overwritten with zeros. It held the fitted z = 0 plane from
    // above, so the zeros can only come from this call.
    EXPECT_EQ(nmg_calc_face_plane(fu, pl, nullptr), 1);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(pl[k], 0.0);
    /* its mate the same side: fitted */
    fu->fumate_p->orientation = OT_SAME;
    EXPECT_EQ(nmg_calc_face_plane(fu, pl, nullptr), 0);
}

TEST_F(Planes, FacesWithoutAWindingGetNoPlane)
{
    // Two vertices make a loop that goes out and back along one edge and encloses no area, so
    // there is no normal to find. Both fitting calls return 1 and the face keeps a null plane.
    struct vertex *v[2] = {};
    struct faceuse *crack = nmg_add_loop_to_face(s, nullptr, v, 2, OT_SAME);
    at(v[0], 0, 0, 0);
    at(v[1], 1, 0, 0);
    plane_t pl;
    EXPECT_EQ(nmg_calc_face_plane(crack, pl, nullptr), 1);
    EXPECT_EQ(nmg_calc_face_g(crack, nullptr), 1);
    EXPECT_EQ(crack->f_p->g.plane_p, nullptr);
    check("crack left alone");
}

TEST_F(Planes, VertexSetOnALineFallsBackToTheCoordinatePlane)
{
    /* a sliver far thinner than rounding allows a fit of: it lies in z = 3,
     * which the coordinate test finds; tilted, no coordinate agrees */
    std::vector<P3> outer = { { 0, 0, 3 }, { 1, 0, 3 }, { 1, 1e-14, 3 } };
    std::vector<P3> inner = { { 0.8, 0, 3 }, { 0.8, 5e-15, 3 }, { 0.5, 0, 3 } };
    struct faceuse *fu = loop(nullptr, outer, OT_SAME);
    loop(fu, inner, OT_OPPOSITE);
    plane_t pl;
    ASSERT_EQ(nmg_calc_face_plane(fu, pl, nullptr), 0);
    // Compared exactly, because the fallback gives the axis itself and not a rounded fit.
    EXPECT_EQ(pl[0], 0.0);
    EXPECT_EQ(pl[1], 0.0);
    EXPECT_EQ(pl[2], 1.0);
    EXPECT_NEAR(pl[3], 3.0, 1e-15);
    // The loop goes over pointers to the two lists, so the points are changed in place and used
    // again for the tilted face.
    for (auto *v : { &outer, &inner })
        for (auto &p : *v) {
            // x and y are copied first, since p.x is overwritten before p.y and p.z are worked out
            // from it. The point (1, 0, 3) becomes (0.6, 0.8, 0.3), so the set runs along a
            // slanted line on which no coordinate is constant.
            double x = p.x, y = p.y;
            p.x = 0.6 * x;
            p.y = 0.8 * x + y;
            p.z = 0.3 * x;
        }
    struct faceuse *tilted = loop(nullptr, outer, OT_SAME);
    loop(tilted, inner, OT_OPPOSITE);
    kt::LogCapture log;
    EXPECT_EQ(nmg_calc_face_plane(tilted, pl, nullptr), 1);
    EXPECT_NE(log.text.find("Cannot calculate plane for fu"), std::string::npos) << log.text;
    // Three vertices from each loop.
    EXPECT_NE(log.text.find("6 verts\n"), std::string::npos) << log.text;
    check("slivers");
}

TEST_F(Planes, LoopPlaneAreaOfSquaresAndDegenerateLoops)
{
    struct faceuse *sq = loop(nullptr, square(0, 0, 1), OT_SAME);
    plane_t pl;
    EXPECT_DOUBLE_EQ(nmg_loop_plane_area(first_lu(sq), pl), 1.0);
    EXPECT_EQ(pl[2], 1.0);
    EXPECT_EQ(pl[3], 0.0);
    struct faceuse *sq2 = loop(nullptr, reversed(square(0, 0, 3)), OT_SAME);
    // The area stays positive for a clockwise loop; the winding shows only in the normal, which is
    // -z here.
    EXPECT_DOUBLE_EQ(nmg_loop_plane_area(first_lu(sq2), pl), 9.0);
    EXPECT_EQ(pl[2], -1.0);

    // Sevens mark the plane as not written. Three failing calls get this same array, and it is
    // examined once after the last of them.
    plane_t untouched = { 7, 7, 7, 7 };
    struct vertex *two[2] = {};
    struct faceuse *f2 = nmg_add_loop_to_face(s, nullptr, two, 2, OT_SAME);
    at(two[0], 0, 0, 0);
    at(two[1], 1, 0, 0);
    EXPECT_EQ(nmg_loop_plane_area(first_lu(f2), untouched), -1.0);
    /* a crack a-b-c-b on the corners of a triangle */
    struct faceuse *tri = loop(nullptr, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 } }, OT_SAME);
    std::vector<struct vertex *> abc;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &first_lu(tri)->down_hd) abc.push_back(eu->vu_p->v_p);
    struct vertex *crackv[4] = { abc[0], abc[1], abc[2], abc[1] };
    struct faceuse *crack = nmg_add_loop_to_face(s, nullptr, crackv, 4, OT_SAME);
    // Confirms that the loop really counts as a crack, so the -1 that follows is for that reason.
    // It has four vertices and is not refused for having too few.
    ASSERT_EQ(nmg_loop_is_a_crack(first_lu(crack)), 1);
    EXPECT_EQ(nmg_loop_plane_area(first_lu(crack), untouched), -1.0);
    // A loop of a single vertex: its list holds a vertexuse where other loops hold edgeuses, so
    // code that walks edges must look at the kind of entry first.
    struct loopuse *vl = nmg_mlv(&sq->l.magic, nullptr, OT_OPPOSITE);
    at(NMG_LIST_FIRST(struct vertexuse, &vl->down_hd)->v_p, 0.5, 0.5, 0);
    EXPECT_EQ(nmg_loop_plane_area(vl, untouched), -1.0);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(untouched[k], 7.0);
    check("area probes");
}

TEST_F(Planes, NewellPlaneOfAHoleFacesAsTheOuterLoop)
{
    struct faceuse *fu = loop(nullptr, square(0, 0, 4), OT_SAME);
    loop(fu, reversed(square(1, 1, 1)), OT_OPPOSITE);
    struct loopuse *outer = first_lu(fu);
    // The hole was added second and follows the outer loop in the list.
    struct loopuse *hole = (struct loopuse *)outer->l.forw;
    plane_t po, ph;
    nmg_loop_plane_newell(outer, po);
    nmg_loop_plane_newell(hole, ph);
    EXPECT_EQ(po[2], 1.0);
    // The hole is walked clockwise, yet its normal comes out as +z: as an OT_OPPOSITE loop it is
    // turned to agree with the face.
    EXPECT_EQ(ph[2], 1.0);
    EXPECT_EQ(po[3], 0.0);
    EXPECT_EQ(ph[3], 0.0);
    struct loopuse *vl = nmg_mlv(&fu->l.magic, nullptr, OT_SAME);
    at(NMG_LIST_FIRST(struct vertexuse, &vl->down_hd)->v_p, 2, 2, 0);
    // po still holds the outer loop's plane with 1 in its third place, so the zeros below show
    // that it was written.
    nmg_loop_plane_newell(vl, po);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(po[k], 0.0);
}

TEST_F(Planes, LoopAreaInItsOwnPlaneIsPositiveEitherWay)
{
    struct faceuse *ccw = loop(nullptr, square(10, 20, 2), OT_SAME);
    struct faceuse *cw = loop(nullptr, reversed(square(10, 20, 2)), OT_SAME);
    plane_t pa, pb;
    EXPECT_NEAR(nmg_loop_plane_area2(first_lu(ccw), pa, &tol), 4.0, 1e-12);
    EXPECT_NEAR(nmg_loop_plane_area2(first_lu(cw), pb, &tol), 4.0, 1e-12);
    EXPECT_EQ(pa[2], 1.0);
    EXPECT_EQ(pb[2], -1.0);
    /* a tiny loop is scaled before the sums: its area keeps its size */
    struct faceuse *tiny = loop(nullptr, square(1e-3, 1e-3, 1e-4), OT_SAME);
    // A side of 1e-4 gives an area of 1e-8, and the allowance of 1e-20 is one part in 1e12 of
    // that.
    EXPECT_NEAR(nmg_loop_plane_area2(first_lu(tiny), pa, &tol), 1e-8, 1e-20);
    struct loopuse *vl = nmg_mlv(&ccw->l.magic, nullptr, OT_OPPOSITE);
    at(NMG_LIST_FIRST(struct vertexuse, &vl->down_hd)->v_p, 11, 21, 0);
    // Unlike nmg_loop_plane_area, which returns -1 and leaves the plane alone, this one answers a
    // vertex loop with area 0 and a zeroed plane.
    EXPECT_EQ(nmg_loop_plane_area2(vl, pa, &tol), 0.0);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(pa[k], 0.0);
}

TEST_F(Planes, LoopWindingAboutTheGivenNormal)
{
    const vect_t up = { 0, 0, 1 }, down = { 0, 0, -1 };
    struct faceuse *ccw = loop(nullptr, square(0, 0, 1), OT_SAME);
    struct faceuse *cw = loop(nullptr, reversed(square(0, 0, 1)), OT_SAME);
    // The answer depends on winding and normal together: turning either one changes the sign, and
    // turning both gives 1 again.
    EXPECT_EQ(nmg_loop_is_ccw(first_lu(ccw), up, &tol), 1);
    EXPECT_EQ(nmg_loop_is_ccw(first_lu(cw), up, &tol), -1);
    EXPECT_EQ(nmg_loop_is_ccw(first_lu(ccw), down, &tol), -1);
    EXPECT_EQ(nmg_loop_is_ccw(first_lu(cw), down, &tol), 1);
    /* a triangle of area 0.5 */
    struct faceuse *tri = loop(nullptr, { { 0, 0, 5 }, { 1, 0, 5 }, { 0, 1, 5 } }, OT_SAME);
    EXPECT_EQ(nmg_loop_is_ccw(first_lu(tri), up, &tol), 1);
    /* an area of 1e-8 within dist_sq 2.5e-7 */
    kn_tol t = tol;
    // The tolerance is a copy, so the fixture's own stays as it was. dist_sq has to be set along
    // with dist: 5e-4 squared is 2.5e-7.
    t.dist = 5e-4;
    t.dist_sq = 2.5e-7;
    struct faceuse *tiny = loop(nullptr, square(2, 2, 1e-4), OT_SAME);
    // A square of side 1e-4 has an area of 1e-8, less than 2.5e-7, so the winding is left
    // undecided as 0.
    EXPECT_EQ(nmg_loop_is_ccw(first_lu(tiny), up, &t), 0);
    /* no area, with dist_sq 0 */
    struct vertex *two[2] = {};
    struct faceuse *f2 = nmg_add_loop_to_face(s, nullptr, two, 2, OT_SAME);
    at(two[0], 0, 0, 0);
    at(two[1], 1, 0, 0);
    t.dist_sq = 0.0;
    // With dist_sq at 0 even a zero area no longer counts as too small, and the expected answer is
    // 1, not 0.
    EXPECT_EQ(nmg_loop_is_ccw(first_lu(f2), up, &t), 1);
    check("winding probes");
}
