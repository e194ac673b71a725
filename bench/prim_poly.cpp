// The polysolid: nanoseconds per ray at 12, 1,200 and 12,000 triangles
// (a cube whose faces are split into grids of squares).  The shot tests
// every triangle of the solid, so the time grows linearly with the count.
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "virer/primitives/poly.h"
#include "../tests/virer/primitives/poly_test_util.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

// The cube [-1, 1]^3, each face an nu x nv grid of squares wound
// counter-clockwise from outside: 12 nu nv triangles.
std::vector<PgFace> grid_cube(int nu, int nv)
{
    std::vector<PgFace> faces;
    for (int axis = 0; axis < 3; axis++)
        for (int side = -1; side <= 1; side += 2) {
            // The cyclic choice makes u cross v point along +axis; for axis 1, u is 2 (z) and v is
            // 0 (x), and z cross x is +y.
            int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int a = 0; a < nu; a++)
                for (int b = 0; b < nv; b++) {
                    // The upper edge of square a and the lower edge of square a + 1 come from the
                    // same expression, so neighbours share bit-identical corners and leave no
                    // cracks.
                    double u0 = -1 + 2.0 * a / nu, u1 = -1 + 2.0 * (a + 1) / nu;
                    double v0 = -1 + 2.0 * b / nv, v1 = -1 + 2.0 * (b + 1) / nv;
                    double c[4][2] = { { u0, v0 }, { u1, v0 }, { u1, v1 }, { u0, v1 } };
                    PgFace f;
                    for (int k = 0; k < 4; k++) {
                        // On the negative side the corners are taken in reverse, 3 2 1 0, which
                        // keeps the winding counter-clockwise from outside there too.
                        int kk = side > 0 ? k : 3 - k;
                        std::vector<double> p(3);
                        p[axis] = side;
                        p[u] = c[kk][0];
                        p[v] = c[kk][1];
                        f.push_back(p);
                    }
                    faces.push_back(f);
                }
        }
    return faces;
}

std::vector<struct xray> rays_through_centre()
{
    // The fixed seed gives every triangle count the same rays, so the timings differ by the solid
    // alone.
    std::mt19937_64 rng(1);
    std::normal_distribution<double> g(0, 1);
    std::uniform_real_distribution<double> u(-0.8, 0.8);
    std::vector<struct xray> rays(4096);
    for (struct xray &r : rays) {
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        // Three normal deviates, once unitized, give directions spread evenly over the sphere.
        double d[3] = { g(rng), g(rng), g(rng) };
        kn_vec_unitize(d);
        KN_VMOVE(r.r_dir, d);
        // The ray passes through a point within 0.8 of the centre on each axis, so it enters the
        // cube. Starting 5 units back puts the origin at least 5 - 1.39 = 3.61 from the centre,
        // beyond the corners at 1.73.
        for (int k = 0; k < 3; k++)
            r.r_pt[k] = u(rng) - 5 * d[k];
    }
    return rays;
}

void BM_pg_shot(benchmark::State &state)
{
    // At two triangles a square and six faces these give 12, 12 x 100 = 1,200 and 12 x 1,000 =
    // 12,000 triangles.
    static const int grid[3][2] = { { 1, 1 }, { 10, 10 }, { 40, 25 } };
    int g = (int)state.range(0);
    PrimSolid s(ID_POLY, pg_record(grid_cube(grid[g][0], grid[g][1])));
    if (s.prep() != 0) {
        state.SkipWithError("preparation refused");
        return;
    }
    std::vector<struct xray> rays = rays_through_centre();
    PrimShot shot;
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index and works because the ray count, 4096, is a power of two;
        // change both together.
        struct xray *rp = &rays[i++ & 4095];
        benchmark::DoNotOptimize(rt_pg_shot(&s.st, rp, &shot.ap, &shot.seghead));
        shot.recycle();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["triangles"] = 12.0 * grid[g][0] * grid[g][1];
    state.SetLabel("linear in the triangle count: every triangle tested");
}
BENCHMARK(BM_pg_shot)->Arg(0)->Arg(1)->Arg(2);

} // namespace

// Expands to main, so a program can hold it only once.
BENCHMARK_MAIN();
