/* Face triangulation in place: areas kept, every loop an OT_SAME
 * counter-clockwise triangle, boundary edges kept, triangle counts of a
 * polygon with holes, and degenerate input. */
#include <random>
#include <set>

#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_tri.h"

namespace {

using V = std::vector<struct vertex *>;

// Gathers the edge records rather than the edgeuses, so an edge shared by two triangles counts
// once and the pointers can be compared before and after a triangulation.
std::set<const struct edge *> edges_of(const struct faceuse *fu)
{
    std::set<const struct edge *> out;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        // A loopuse's down list holds either edgeuses or a lone vertexuse, and the magic of its
        // first record tells which; a loop on a single vertex has no edges to add.
        if (lu->down_hd.forw->magic != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) out.insert(eu->e_p);
    }
    return out;
}

/* Every loop of fu is an OT_SAME triangle of positive area about fu's
 * outward normal. */
void expect_triangles(const struct faceuse *fu, double min_area)
{
    double n[3];
    nf::normal_of(n, fu);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        EXPECT_EQ(nf::count(&lu->down_hd), 3u);
        EXPECT_EQ(lu->orientation, OT_SAME);
        EXPECT_EQ(lu->lumate_p->orientation, OT_SAME);
        // The comparison is strict, so even a min_area of 0 rejects a triangle that is flat or
        // runs clockwise about n.
        EXPECT_GT(nf::loop_area(lu, n), min_area);
    }
}

} // namespace

class Tri : public NmgModel {
  protected:
    // The shell that poly() and hole() build in; every face a test makes goes into it.
    struct shell *s = nullptr;
    void SetUp() override
    {
        // The base SetUp() comes first because the next line already builds on the base's model m.
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
    // Takes the corners counter-clockwise. Each call starts from null vertex slots, so no vertex
    // is handed on from one polygon to the next.
    struct faceuse *poly(const std::vector<nf::P3> &pts)
    {
        V v(pts.size(), nullptr);
        return nf::face(s, v, pts, &tol);
    }
    // The corners run the other way round from the outer loop, as in (1,1), (1,3), (3,3), (3,1),
    // to go with OT_OPPOSITE.
    void hole(struct faceuse *fu, const std::vector<nf::P3> &pts)
    {
        V v(pts.size(), nullptr);
        nf::add_loop(s, fu, v, pts, OT_OPPOSITE, &tol);
    }
};

TEST_F(Tri, SquareKeepsItsEdges)
{
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    // Taken before the call, since the triangulation changes fu's loops in place.
    auto before = edges_of(fu);
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
    check("square");
    EXPECT_EQ(nf::count(&fu->lu_hd), 2u);
    expect_triangles(fu, 0.1);
    EXPECT_DOUBLE_EQ(nf::face_area(fu), 1.0);
    auto after = edges_of(fu);
    for (auto e : before)
        EXPECT_TRUE(after.count(e)) << "boundary edge lost";
    // Four sides and one diagonal make 5; a side replaced by a new edge would fail the loop above,
    // and a doubled diagonal would fail here.
    EXPECT_EQ(after.size(), 5u);
}

TEST_F(Tri, TrianglesAloneAreUntouched)
{
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } });
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
    // The same loopuse pointer shows that the loop was left alone, not killed and made again with
    // the same corners.
    EXPECT_EQ(NMG_LIST_FIRST(struct loopuse, &fu->lu_hd), lu);
    EXPECT_EQ(nf::count(&fu->lu_hd), 1u);
}

TEST_F(Tri, SquareWithHole)
{
    struct faceuse *fu = poly({ { 0, 0, 2 }, { 4, 0, 2 }, { 4, 4, 2 }, { 0, 4, 2 } });
    hole(fu, { { 1, 1, 2 }, { 1, 3, 2 }, { 3, 3, 2 }, { 3, 1, 2 } });
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
    check("hole");
    // n counts the vertices of all loops and h the holes: 8 + 2 * 1 - 2 = 8.
    EXPECT_EQ(nf::count(&fu->lu_hd), 8u); /* n + 2h - 2 */
    expect_triangles(fu, 0.1);
    EXPECT_DOUBLE_EQ(nf::face_area(fu), 12.0);
}

TEST_F(Tri, TiltedFaceWithHoles)
{
    /* a 6 x 6 square in the plane x + y + z = 3 with four square holes */
    auto at3 = [](double u, double v) {
        /* u, v in the plane's own frame */
        const double a[3] = { 1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0 };
        // a and b are unit vectors at right angles, and the components of each sum to 0, so every
        // point keeps the sum 3 of the origin (1,1,1). Their cross product points along (1,1,1),
        // so counter-clockwise in u, v is counter-clockwise about that normal.
        const double b[3] = { 1 / std::sqrt(6.0), 1 / std::sqrt(6.0), -2 / std::sqrt(6.0) };
        return nf::P3{ 1 + u * a[0] + v * b[0], 1 + u * a[1] + v * b[1], 1 + u * a[2] + v * b[2] };
    };
    struct faceuse *fu = poly({ at3(0, 0), at3(6, 0), at3(6, 6), at3(0, 6) });
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++) {
            // The unit holes start at 1 or 4 in each direction, so they cover 1 to 2 and 4 to 5
            // and stay clear of the outline and of each other.
            double x = 1 + 3 * i, y = 1 + 3 * j;
            hole(fu, { at3(x, y), at3(x, y + 1), at3(x + 1, y + 1), at3(x + 1, y) });
        }
    // 36 for the square less 4 unit holes.
    EXPECT_NEAR(std::fabs(nf::face_area(fu)), 32.0, 1e-9);
    double a0 = nf::face_area(fu);
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
    check("tilted holes");
    // 4 outer and 16 hole vertices with 4 holes: 20 + 8 - 2 = 26.
    EXPECT_EQ(nf::count(&fu->lu_hd), 20u + 2 * 4 - 2);
    expect_triangles(fu, 0.01);
    EXPECT_NEAR(nf::face_area(fu), a0, 1e-9);
}

TEST_F(Tri, MidSideVertexMakesNoSliver)
{
    // The corners (1,0), (1,0.5) and (1,1) lie on one line. A triangle cut from these three would
    // have no area, which the bound of 0.1 below rules out while the count stays 5 - 2 = 3.
    struct faceuse *fu =
        poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0.5, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
    check("mid-side");
    EXPECT_EQ(nf::count(&fu->lu_hd), 3u);
    expect_triangles(fu, 0.1);
    EXPECT_DOUBLE_EQ(nf::face_area(fu), 1.0);
    /* each triangle fits a plane */
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        plane_t pl;
        EXPECT_GT(nmg_loop_plane_area(lu, pl), 0.1);
    }
}

TEST_F(Tri, WarpedQuadrilateral)
{
    // The third corner stands 0.2 above the plane of the other three, so no single plane holds all
    // four.
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0.2 }, { 0, 1, 0 } });
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
    check("warped");
    EXPECT_EQ(nf::count(&fu->lu_hd), 2u);
    expect_triangles(fu, 0.1);
}

TEST_F(Tri, ConcaveCombAndCounts)
{
    /* a comb: teeth up from a base, concave between them */
    std::vector<nf::P3> pts = { { 0, 0, 0 }, { 10, 0, 0 } };
    // Runs from right to left to keep the outline counter-clockwise: a tip at y = 3, then a notch
    // at y = 1, starting with (10,3), (9.5,1), (9,3).
    for (int i = 9; i >= 0; i--) {
        pts.push_back({ i + 1.0, 3, 0 });
        pts.push_back({ i + 0.5, 1, 0 });
    }
    // Drops the last notch (0.5,1), so the outline ends (1,3), (0,3) with a flat top. That leaves
    // 2 + 19 + 1 = 22 points, hence 20 triangles.
    pts.pop_back();
    pts.push_back({ 0, 3, 0 });
    struct faceuse *fu = poly(pts);
    double a0 = nf::face_area(fu);
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
    check("comb");
    EXPECT_EQ(nf::count(&fu->lu_hd), pts.size() - 2);
    expect_triangles(fu, 1e-3);
    EXPECT_NEAR(nf::face_area(fu), a0, 1e-9);
}

TEST_F(Tri, DegenerateLoopsAreKilled)
{
    /* a collinear sliver: within dist of a line */
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 1e-7, 0 }, { 1, 1e-7, 0 } });
    // The plane is given by hand, so it does not rest on a fit through points that almost share a
    // line.
    nmg_face_g(fu, (const fastf_t[4]){ 0, 0, 1, 0 });
    // The result is 1 here, against 0 where triangles remain. The face's only loop was degenerate,
    // and the caller kills the faceuse itself before the model is checked.
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 1);
    nmg_kfu(fu);
    check("sliver gone");
}

TEST_F(Tri, TouchingLoopIsSplitFirst)
{
    // Five slots serve six loop entries: index 0 comes up twice, so the loop really passes through
    // the same vertex twice.
    V p(5, nullptr);
    std::vector<nf::P3> pts = {
        { 0, 0, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { -1, 1, 0 }, { -1, -1, 0 }
    };
    /* a bow tie through vertex 0: 0, 1, 2, 0, 3, 4 */
    struct faceuse *fu = nf::face_ids(s, p, { 0, 1, 2, 0, 3, 4 }, pts, &tol);
    nmg_face_g(fu, (const fastf_t[4]){ 0, 0, 1, 0 });
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
    check("bow tie");
    // The lobes 0, 1, 2 and 0, 3, 4 are triangles of area 1 each, so splitting at the shared
    // vertex is enough.
    EXPECT_EQ(nf::count(&fu->lu_hd), 2u);
    expect_triangles(fu, 0.5);
}

TEST_F(Tri, UnorientedLoopIsRefused)
{
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    // A loopuse and its mate carry the same orientation here, so both are changed together.
    lu->orientation = lu->lumate_p->orientation = OT_UNSPEC;
    EXPECT_EQ(fatal_of([&] { nmg_triangulate_fu(fu, nullptr, &tol); }),
              "nmg_triangulate_fu(): loopuse orientation must be OT_SAME or OT_OPPOSITE\n");
}

TEST_F(Tri, RandomStarsWithHolesKeepArea)
{
    // The fixed seed repeats the same outlines on every run with a given standard library.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> r(0.6, 1.0);
    for (int trial = 0; trial < 5; trial++) {
        std::vector<nf::P3> pts;
        const int n = 60;
        for (int i = 0; i < n; i++) {
            // The radius stays between 6 and 10, while the farthest hole corner, (3.5,3.5), is
            // about 4.95 from the centre, so no hole can reach the outline.
            double t = 2 * M_PI * i / n, rad = 10 * r(rng);
            // The trial number as height gives each star its own plane, since all five end up in
            // the same shell.
            pts.push_back({ rad * std::cos(t), rad * std::sin(t), (double)trial });
        }
        struct faceuse *fu = poly(pts);
        int holes = 0;
        for (int hx = -1; hx <= 1; hx += 2)
            for (int hy = -1; hy <= 1; hy += 2) {
                double x = 2.5 * hx, y = 2.5 * hy, z = trial;
                hole(fu, { { x, y, z }, { x, y + 1, z }, { x + 1, y + 1, z }, { x + 1, y, z } });
                holes++;
            }
        double a0 = nf::face_area(fu);
        EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
        check("random star");
        // 60 + 16 vertices and 4 holes: 76 + 8 - 2 = 82.
        EXPECT_EQ(nf::count(&fu->lu_hd), (size_t)(n + 4 * holes + 2 * holes - 2));
        expect_triangles(fu, 0);
        EXPECT_NEAR(nf::face_area(fu), a0, 1e-9 * a0);
    }
}
