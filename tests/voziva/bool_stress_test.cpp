/*
 * bool_stress_test.cpp: booleans at the edge of the tolerance and of
 * curved inputs: tessellated unit spheres touching at a pole or
 * overlapping, boxes overlapping by a few tolerances or by less than one,
 * and a cube against itself turned by small angles.  Judged by closed
 * forms (a 2-D clip for the turned cubes), inclusion-exclusion, closure
 * and random points against the inputs' winding numbers; a boolean that
 * fails strands no block.
 */
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "bool_truth.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_decompose.h"

namespace {

const int kOps[3] = { NMG_BOOL_ADD, NMG_BOOL_ISECT, NMG_BOOL_SUB };

class BoolStress : public NmgModel {
  protected:
    /* One boolean of the two regions: the result's shell (null for a null
     * result), *failed set when the status form refused. */
    const struct shell *boolean(struct nmgregion *ra, struct nmgregion *rb, int op, bool *failed)
    {
        struct nmgregion *res = nullptr;
        *failed = nmg_do_bool_status(ra, rb, op, &res, nullptr, &tol) != NMG_BOOL_DONE;
        if (*failed || !res)
            return nullptr;
        return NMG_LIST_FIRST(struct shell, &res->s_hd);
    }
    void fresh()
    {
        nmg_km(m);
        m = nmg_mm();
    }
    /* A region of m holding the box with corners corner[0..7] (index
     * x + 2y + 4z). */
    struct nmgregion *box_region(const bt::P3 corner[8])
    {
        struct nmgregion *r = nmg_mrsv(m);
        ns::Box b;
        ns::box_faces(NMG_LIST_FIRST(struct shell, &r->s_hd), b);
        for (int i = 0; i < 8; i++)
            at(b.v[i], corner[i][0], corner[i][1], corner[i][2]);
        for (int f = 0; f < 6; f++)
            nmg_fu_planeeqn(b.fu[f], &tol);
        return r;
    }
    static void box_corners(const bt::P3 &lo, const bt::P3 &hi, bt::P3 out[8])
    {
        for (int i = 0; i < 8; i++)
            out[i] = { (i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2] };
    }
    static std::vector<bt::Poly> box_polys(const bt::P3 c[8])
    {
        std::vector<bt::Poly> out;
        for (const auto &q : ns::kBoxQuad)
            out.push_back({ c[q[0]], c[q[1]], c[q[2]], c[q[3]] });
        return out;
    }
};

/* Each op on the pair of boxes, judged by volumes want[] (union,
 * intersection, subtraction; 0 is a null result) within slack, closure and
 * points; returns the number of good results. */
struct BoxJudge {
    const char *name;
    bt::P3 a[8], b[8];
    double want[3];
    double slack;
};

TEST_F(BoolStress, BoxesOverlappingByAFewTolerancesOrLessThanOne)
{
    const double d = tol.dist;
    const double slack_fused = 2 * d * (6 + 6);
    struct Row {
        const char *name;
        double delta;
        bool fused;
    };
    const Row rows[] = {
        { "overlap of two tolerances", 2 * d, false },
        /* the corners lie on each other's edges next to their ends, as
         * the turned cubes' do, but along one line: a real overlap */
        { "overlap of 1.2 tolerances", 1.2 * d, false },
        { "overlap of half a tolerance", d / 2, true },
    };
    int ok = 0, total = 0;
    for (const Row &row : rows) {
        bt::P3 a[8], b[8];
        box_corners({ 0, 0, 0 }, { 1, 1, 1 }, a);
        box_corners({ 1 - row.delta, 0, 0 }, { 2 - row.delta, 1, 1 }, b);
        /* within the tolerance the faces fuse: B starts where A ends */
        double want[3] = { 2 - row.delta, row.delta, 1 - row.delta };
        if (row.fused) {
            want[0] = 2;
            want[1] = 0;
            want[2] = 1;
        }
        double slack = row.fused ? slack_fused : 1e-9;
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(std::string(row.name) + " op " + std::to_string(kOps[k]));
            total++;
            bool failed;
            const struct shell *s = boolean(box_region(a), box_region(b), kOps[k], &failed);
            EXPECT_FALSE(failed);
            double v = s ? ns::shell_volume(s) : 0;
            EXPECT_NEAR(v, want[k], slack);
            if (want[k] == 0)
                EXPECT_EQ(s, nullptr);
            bool good = !failed && std::fabs(v - want[k]) <= slack;
            if (s) {
                EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
                good = good && nmg_check_closed_shell(s, &tol) == 0;
                int wrong = bt::wrong_points(s, box_polys(a), box_polys(b), kOps[k], { -0.1, -0.1, -0.1 },
                                             { 2.1, 1.1, 1.1 }, 10000, 10 * d);
                EXPECT_EQ(wrong, 0);
                good = good && wrong == 0;
            }
            ok += good;
            fresh();
        }
    }
    std::printf("near-tolerance box overlaps: %d of %d succeeded\n", ok, total);
}

/* Directed edges of s's outward loops (by end points) without their
 * reverse: 0 for a closed, consistently oriented surface. */
int unmatched_directed_edges(const struct shell *s)
{
    std::map<std::pair<bt::P3, bt::P3>, int> count;
    for (const bt::Poly &q : bt::polys(s))
        for (size_t i = 0; i < q.size(); i++)
            count[{ q[i], q[(i + 1) % q.size()] }]++;
    int bad = 0;
    for (const auto &e : count) {
        auto back = count.find({ e.first.second, e.first.first });
        bad += std::abs(e.second - (back == count.end() ? 0 : back->second));
    }
    return bad;
}

/* Area of the part of the unit square inside the convex polygon clip
 * (counter-clockwise), by clipping the square against each edge. */
double clipped_square_area(const std::vector<std::array<double, 2>> &clip)
{
    std::vector<std::array<double, 2>> poly = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    for (size_t e = 0; e < clip.size(); e++) {
        auto p = clip[e], q = clip[(e + 1) % clip.size()];
        auto side = [&](const std::array<double, 2> &x) {
            return (q[0] - p[0]) * (x[1] - p[1]) - (q[1] - p[1]) * (x[0] - p[0]);
        };
        std::vector<std::array<double, 2>> out;
        for (size_t i = 0; i < poly.size(); i++) {
            auto u = poly[i], w = poly[(i + 1) % poly.size()];
            double su = side(u), sw = side(w);
            if (su >= 0)
                out.push_back(u);
            if ((su >= 0) != (sw >= 0)) {
                double t = su / (su - sw);
                out.push_back({ u[0] + t * (w[0] - u[0]), u[1] + t * (w[1] - u[1]) });
            }
        }
        poly = out;
    }
    double area = 0;
    for (size_t i = 0; i < poly.size(); i++) {
        auto u = poly[i], w = poly[(i + 1) % poly.size()];
        area += u[0] * w[1] - w[0] * u[1];
    }
    return area / 2;
}

TEST_F(BoolStress, ACubeAgainstItselfTurnedBySmallAngles)
{
    const double d = tol.dist;
    struct Row {
        const char *name;
        double angle;
        bool near; /* corners within a few tolerances of the other cube's */
    };
    /* From one and a half to two tolerances each corner lies within one
     * tolerance of an edge of the other cube, next to that cube's corner,
     * but more than one tolerance from it; just past two it does not. */
    const Row rows[] = {
        { "1e-2 radians", 1e-2, false },
        { "1e-4 radians", 1e-4, true },
        { "one and a half tolerances", 1.5 * d, true },
        { "1.8 tolerances", 1.8 * d, true },
        { "two tolerances", 2 * d, true },
        { "just over two tolerances", 2.05 * d, false },
        { "half a tolerance", d / 2, true },
    };
    int ok = 0, total = 0;
    for (const Row &row : rows) {
        double c = std::cos(row.angle), s = std::sin(row.angle);
        bt::P3 a[8], b[8];
        box_corners({ 0, 0, 0 }, { 1, 1, 1 }, a);
        for (int i = 0; i < 8; i++) {
            double x = a[i][0] - 0.5, y = a[i][1] - 0.5;
            b[i] = { 0.5 + c * x - s * y, 0.5 + s * x + c * y, a[i][2] };
        }
        std::vector<std::array<double, 2>> clip;
        for (int i : { 0, 1, 3, 2 })
            clip.push_back({ b[i][0], b[i][1] });
        double isect = clipped_square_area(clip);
        double want[3] = { 2 - isect, isect, 1 - isect };
        double slack = row.near ? 2 * d * (6 + 6) : 1e-9;
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(std::string(row.name) + " op " + std::to_string(kOps[k]));
            total++;
            bool failed;
            struct nmgregion *ra = box_region(a), *rb = box_region(b);
            const struct shell *sh = boolean(ra, rb, kOps[k], &failed);
            if (failed) {
                /* a failure must still leave every block to the restored
                 * model */
                ADD_FAILURE() << "the boolean failed";
                fresh();
                EXPECT_EQ(nmg_live_blocks() - 1, base) << "blocks stranded by the failure";
                continue;
            }
            double v = sh ? ns::shell_volume(sh) : 0;
            EXPECT_NEAR(v, want[k], slack);
            bool good = !failed && std::fabs(v - want[k]) <= slack;
            if (sh) {
                EXPECT_EQ(nmg_check_closed_shell(sh, &tol), 0);
                EXPECT_EQ(unmatched_directed_edges(sh), 0);
                good = good && nmg_check_closed_shell(sh, &tol) == 0 &&
                       unmatched_directed_edges(sh) == 0;
                int wrong = bt::wrong_points(sh, box_polys(a), box_polys(b), kOps[k],
                                             { -0.2, -0.2, -0.1 }, { 1.2, 1.2, 1.1 }, 10000, 10 * d);
                EXPECT_LE(wrong, 0);
                good = good && wrong <= 0;
            }
            ok += good;
            fresh();
        }
    }
    std::printf("turned cubes: %d of %d succeeded\n", ok, total);
}

/* Unit spheres from the ellipsoid row: the three results must satisfy
 * inclusion-exclusion on the inputs' volumes and hold exactly the random
 * points the set operation on the inputs says. */
TEST_F(BoolStress, TessellatedSpheresTouchingAndOverlapping)
{
    struct Row {
        const char *name;
        bt::P3 centre;
        bool touching;
    };
    const Row rows[] = {
        { "touching at a pole vertex", { 0, 0, 2 }, true },
        { "overlapping by 1 along the poles", { 0, 0, 1 }, false },
        { "overlapping by 1 across the poles", { 1, 0, 0 }, false },
    };
    const int nsegs = 6;
    const double d = tol.dist;
    int ok = 0, total = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto pa = bt::sphere_polys({ 0, 0, 0 }, 1, nsegs, &tol);
        auto pb = bt::sphere_polys(row.centre, 1, nsegs, &tol);
        ASSERT_FALSE(pa.empty() || pb.empty());
        double va = bt::volume(pa), vb = bt::volume(pb);
        double slack = 2 * d * (bt::area(pa) + bt::area(pb));
        double vols[3] = {};
        bool good = true;
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE("op " + std::to_string(kOps[k]));
            struct nmgregion *ra = bt::ell_sphere(m, { 0, 0, 0 }, 1, nsegs, &tol);
            struct nmgregion *rb = bt::ell_sphere(m, row.centre, 1, nsegs, &tol);
            bool failed;
            const struct shell *s = boolean(ra, rb, kOps[k], &failed);
            EXPECT_FALSE(failed);
            good = good && !failed;
            vols[k] = s ? ns::shell_volume(s) : 0;
            if (s) {
                EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
                good = good && nmg_check_closed_shell(s, &tol) == 0;
                int wrong = bt::wrong_points(s, pa, pb, kOps[k], { -1.1, -1.1, -1.1 },
                                             { row.centre[0] + 1.1, 1.1, row.centre[2] + 1.1 },
                                             2000, 10 * d, 7 + k);
                EXPECT_LE(wrong, 0);
                good = good && wrong <= 0;
            }
            fresh();
        }
        EXPECT_NEAR(vols[0] + vols[1], va + vb, slack);
        EXPECT_NEAR(vols[2], va - vols[1], slack);
        good = good && std::fabs(vols[0] + vols[1] - va - vb) <= slack &&
               std::fabs(vols[2] - (va - vols[1])) <= slack;
        if (row.touching) {
            EXPECT_EQ(vols[1], 0);
            EXPECT_NEAR(vols[0], va + vb, 1e-9);
            EXPECT_NEAR(vols[2], va, 1e-9);
        }
        ok += good;
        total++;
    }
    std::printf("sphere pairs: %d of %d succeeded\n", ok, total);
}

} // namespace
