/* Tests of the face mesh repair on hand-built planar faces: a clean mesh
 * stays as it is; holes, flipped and dangling triangles end as a cover of
 * the face whose edges pair up (checked from the live triangles alone);
 * seeds without a free neighbour, and stalls, are failures. */
#include "repair_fixture.h"
#include "boundary_fixture.h"

#include <gtest/gtest.h>

using kbm::mesh_tri;
using kbm::mesh_uedge;
using kbmtest::log_capture;

namespace {

std::vector<std::vector<int>> snapshot(const planar_grid &f)
{
    std::vector<std::vector<int>> out;
    for (uint64_t i : f.live())
        out.push_back({ (int)i, f.m.tris[i].v[0], f.m.tris[i].v[1], f.m.tris[i].v[2] });
    return out;
}

TEST(MeshRepair, CleanMeshIsUnchanged)
{
    for (int n : { 1, 2, 5 }) {
        planar_grid f;
        f.build(n);
        std::vector<std::vector<int>> before = snapshot(f);
        log_capture log;
        EXPECT_TRUE(f.m.repair()) << n;
        EXPECT_EQ(snapshot(f), before) << n;
        EXPECT_TRUE(f.m.repair_seeds.empty());
        EXPECT_EQ(grid_cover_faults(f), "");
    }
}

/* A defect made on a fresh 5 x 5 grid. */
struct defect_case {
    const char *name;
    void (*make)(planar_grid &f);
};

void hole_one(planar_grid &f)
{
    f.remove(f.id(2, 2), f.id(3, 2), f.id(3, 3));
}
void hole_quad(planar_grid &f)
{
    f.remove(f.id(2, 2), f.id(3, 2), f.id(3, 3));
    f.remove(f.id(2, 2), f.id(3, 3), f.id(2, 3));
}
void hole_at_rim(planar_grid &f)
{
    f.remove(f.id(2, 0), f.id(3, 0), f.id(3, 1));
}
void flipped(planar_grid &f)
{
    f.remove(f.id(2, 2), f.id(3, 2), f.id(3, 3));
    f.add(f.id(2, 2), f.id(3, 3), f.id(3, 2));
}
void dangling(planar_grid &f)
{
    /* A third triangle on the interior diagonal of cell (2,2). */
    f.add(f.id(2, 2), f.id(3, 3), f.id(4, 2));
}

TEST(MeshRepair, DefectsEndAsAPairedCover)
{
    const defect_case cases[] = { { "hole", hole_one },         { "quad hole", hole_quad },
                                  { "hole at rim", hole_at_rim }, { "flipped", flipped },
                                  { "dangling", dangling } };
    for (const defect_case &c : cases) {
        planar_grid f;
        f.build(5);
        c.make(f);
        ASSERT_NE(grid_cover_faults(f), "") << c.name;
        log_capture log;
        EXPECT_TRUE(f.m.repair()) << c.name << "\n" << log.text;
        f.m.refresh_boundary_sets();
        EXPECT_TRUE(f.m.bad_boundary_edges.empty()) << c.name;
        EXPECT_EQ(grid_cover_faults(f), "") << c.name << "\n" << log.text;
    }
}

} // namespace
