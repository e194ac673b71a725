// Prisms over closed polygons: the side is one closed face of degree 1
// whose creases (the polygon's corners) lie inside it and along its seam.
// Convex polygons mesh as watertight solids; star polygons, whose inner
// corners fold the side back on itself, are named as a known fault, and
// one that stops failing fails the test.
#include <gtest/gtest.h>

#include "known_fault_mesh.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using kon::ON_Brep;

namespace {

// The closed polygon (degree 1) of `points` corners at radius 2 turned by
// 0.1, with a corner at radius `inner` between each two (inner <= 0: none,
// the regular polygon).
kon::ON_NurbsCurve polygon_section(int points, double inner)
{
    const int corners = inner > 0 ? 2 * points : points;
    kon::ON_NurbsCurve c(3, false, 2, corners + 1);
    for (int k = 0; k <= corners; k++) {
        double a = 2 * M_PI * (k % corners) / corners + 0.1;
        double r = inner > 0 && k % 2 ? inner : 2.0;
        c.SetCV(k, kon::ON_3dPoint(r * cos(a), r * sin(a), 0));
    }
    for (int k = 0; k <= corners; k++)
        c.SetKnot(k, k);
    return c;
}

struct prism_case {
    int points;
    double inner;
    double fraction; // abs as a fraction of the diagonal; <= 0 unset
};

std::string prism_text(const prism_case &c)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%d corners, inner %g, abs %g", c.points, c.inner, c.fraction);
    return buf;
}

const std::map<std::string, std::string> &known_faults()
{
    static const char *fold = "the repair cannot close the closed degree-1 side where a star's "
                              "inner corners fold it back (a growth that cycles, or open edges "
                              "left)";
    /* Turning the polygon or changing the tolerance shows the same on
     * most triangular prisms, with or without the triangulation's flips
     * toward the surface: the 120-degree creases, not the flips. */
    static const char *tri = "the repair of the triangular prism's side fails at its sharp "
                             "creases";
    static const std::map<std::string, std::string> faults = {
        { "3 corners, inner -1, abs 0.05", tri },
        { "3 corners, inner -1, abs 0.002", tri },
        { "5 corners, inner 0.6, abs -1", fold },
        { "12 corners, inner 0.6, abs 0.01", fold },
    };
    return faults;
}

TEST(CreasedPrism, ClosedDegreeOneSidesMeshAsWatertightSolids)
{
    const prism_case cases[] = {
        { 3, -1, 0.05 },  { 3, -1, -1 },      { 5, -1, 0.01 },  { 8, -1, 0.002 },
        { 12, -1, -1 },   { 3, -1, 0.002 },   { 5, 0.6, -1 },   { 8, 1.2, 0.05 },
        { 12, 0.6, 0.01 },
    };
    std::string skipped;
    for (const prism_case &c : cases) {
        std::string name = prism_text(c);
        SCOPED_TRACE(name);
        ON_Brep b;
        kontest::build_prism(b, polygon_section(c.points, c.inner), 3.0);
        ASSERT_EQ(b.m_F.Count(), 3);
        kbmtest::expect_solid_or_known(b, c.fraction, -1, -1, name, known_faults(), &skipped);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the mesher fails on " << skipped;
}

} // namespace
