// Prisms over closed polygons: the side is one closed face of degree 1
// whose creases (the polygon's corners) lie inside it and along its seam.
// Every prism, convex or a star whose inner corners fold the side back,
// must mesh as the very polyhedron it is: watertight, every vertex on its
// faces and every corner normal out, and the volume of the polygon's area
// times the height (a corner cut off, or a triangle across a crease,
// changes it).
#include <gtest/gtest.h>

#include "boundary_fixture.h"
#include "watertight_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using kon::ON_3dPoint;
using kon::ON_Brep;

namespace {

const double PRISM_HEIGHT = 3.0;

struct prism_case {
    int points;
    double inner; // <= 0: the regular polygon
    double turn;
    double fraction; // abs as a fraction of the diagonal; <= 0 unset
};

std::string prism_text(const prism_case &c)
{
    char buf[96];
    snprintf(buf, sizeof buf, "%d corners, inner %g, turn %g, abs %g", c.points, c.inner, c.turn,
             c.fraction);
    return buf;
}

// Distance in the plane from (x, y) to the side from a to b, and the
// side's outward normal (the polygon runs counter-clockwise).
double side_distance(const double *p, const ON_3dPoint &a, const ON_3dPoint &b, double n[2])
{
    double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = ((p[0] - a.x) * dx + (p[1] - a.y) * dy) / len2;
    t = std::min(1.0, std::max(0.0, t));
    double ex = p[0] - (a.x + t * dx), ey = p[1] - (a.y + t * dy);
    double len = std::sqrt(len2);
    n[0] = dy / len;
    n[1] = -dx / len;
    return std::sqrt(ex * ex + ey * ey);
}

// The prism over corners from z = 0 to h: distance to the nearest of its
// faces (for points on or inside it) and that face's outward normal.
kbmtest::shape_truth prism_truth(const std::vector<ON_3dPoint> &corners, double h)
{
    auto nearest = [corners, h](const double *p, double *n) {
        double best = std::fabs(p[2]), side[2];
        n[0] = n[1] = 0.0;
        n[2] = -1.0;
        if (std::fabs(h - p[2]) < best) {
            best = std::fabs(h - p[2]);
            n[2] = 1.0;
        }
        for (size_t k = 0; k < corners.size(); k++) {
            double d = side_distance(p, corners[k], corners[(k + 1) % corners.size()], side);
            if (d < best) {
                best = d;
                n[0] = side[0];
                n[1] = side[1];
                n[2] = 0.0;
            }
        }
        return best;
    };
    return { [nearest](const double *p) {
                double n[3];
                return nearest(p, n);
            },
             [nearest](const double *p, double *n) { nearest(p, n); } };
}

double polygon_area(const std::vector<ON_3dPoint> &c)
{
    double a = 0.0;
    for (size_t k = 0; k < c.size(); k++) {
        const ON_3dPoint &p = c[k], &q = c[(k + 1) % c.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2.0;
}

int failures_so_far()
{
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Meshes the prism of c; true when it is the polyhedron it should be
// (each fault also fails the test where it shows).
bool mesh_prism(const prism_case &c)
{
    const int before = failures_so_far();
    ON_Brep b;
    kontest::build_prism(b, kbmtest::polygon_section(c.points, c.inner, c.turn), PRISM_HEIGHT);
    EXPECT_EQ(b.m_F.Count(), 3);
    kon::ON_BoundingBox bb = b.BoundingBox();
    double diag = bb.m_min.DistanceTo(bb.m_max);
    kbmtest::state_ptr s = kbmtest::make_state(b, c.fraction > 0 ? c.fraction * diag : -1);
    int rc;
    std::string said;
    {
        kbmtest::log_capture log;
        rc = kbm::brep_mesher_tessellate(s.get(), 0, nullptr);
        said = log.text.size() > 400 ? log.text.substr(log.text.size() - 400) : log.text;
    }
    EXPECT_EQ(rc, kbm::MESH_SOLID) << said;
    if (rc != kbm::MESH_SOLID)
        return false;
    std::vector<ON_3dPoint> corners = kbmtest::polygon_corners(c.points, c.inner, c.turn);
    kbmtest::shape_truth truth = prism_truth(corners, PRISM_HEIGHT);
    kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
    kbmtest::expect_watertight(m, 0, &truth, 1e-9 * diag);
    double want = polygon_area(corners) * PRISM_HEIGHT;
    EXPECT_NEAR(kbmtest::signed_volume(m), want, 1e-9 * want);
    return failures_so_far() == before;
}

TEST(CreasedPrism, ClosedDegreeOneSidesMeshAsTheirPolyhedra)
{
    const prism_case cases[] = {
        { 3, -1, 0.1, 0.05 },  { 3, -1, 0.1, -1 },    { 5, -1, 0.1, 0.01 },
        { 8, -1, 0.1, 0.002 }, { 12, -1, 0.1, -1 },   { 3, -1, 0.1, 0.002 },
        { 5, 0.6, 0.1, -1 },   { 8, 1.2, 0.1, 0.05 }, { 12, 0.6, 0.1, 0.01 },
    };
    for (const prism_case &c : cases) {
        SCOPED_TRACE(prism_text(c));
        mesh_prism(c);
    }
}

// Meshes every case, failing with the list of those that are not their
// polyhedra.
void expect_all_polyhedra(const std::vector<prism_case> &cases)
{
    std::string failed;
    for (const prism_case &c : cases) {
        SCOPED_TRACE(prism_text(c));
        if (!mesh_prism(c))
            failed += "\n  " + prism_text(c);
    }
    EXPECT_EQ(failed, "");
}

// Triangular prisms turned in 24 steps over a third of a turn at six
// tolerances: the corners (120-degree creases) fall anywhere in the
// edges' parameters and the samples anywhere beside them.
TEST(CreasedPrism, TurnedTrianglesMeshAsTheirPolyhedra)
{
    std::vector<prism_case> cases;
    for (int k = 0; k < 24; k++)
        for (double f : { -1.0, 0.05, 0.02, 0.01, 0.005, 0.002 })
            cases.push_back({ 3, -1, 0.1 + k * 2 * M_PI / 3 / 24, f });
    expect_all_polyhedra(cases);
}

// Stars of several corner counts and depths, two turns each: the inner
// corners fold the side back on itself.
TEST(CreasedPrism, StarsMeshAsTheirPolyhedra)
{
    std::vector<prism_case> cases;
    for (int points : { 4, 5, 6, 8, 12 })
        for (double inner : { 0.6, 0.9, 1.2 })
            for (double f : { -1.0, 0.05, 0.01 })
                for (double turn : { 0.1, 0.47 })
                    cases.push_back({ points, inner, turn, f });
    expect_all_polyhedra(cases);
}

} // namespace
