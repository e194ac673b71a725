/*
 * nmg_fuse.cpp: fusing whole models and meshing a large face with itself.
 *
 * Items processed are faces (model fuse) or edgeuses (meshing).  The
 * model is two overlapping latitude-longitude spheres whose faces were
 * made apart, each with vertices of its own, as a tessellator hands them
 * over; the fuse shares every vertex, edge and plane of each sphere.
 * Goal: n log n in the faces, each candidate search through a grid.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_mod.h"

namespace {

const struct kn_tol bench_tol = KN_TOL_INIT_DEFAULT;

void corner(double p[3], double cx, int i, int j, int nu, int nv)
{
    double u = 2 * M_PI * i / nu, v = M_PI * j / nv;
    p[0] = cx + 10 * std::sin(v) * std::cos(u);
    p[1] = 10 * std::sin(v) * std::sin(u);
    p[2] = 10 * std::cos(v);
}

/* A sphere of about `faces` separately made faces (triangles at the
 * poles, quadrilaterals between), centred at (cx, 0, 0). */
void sphere(struct shell *s, int faces, double cx)
{
    int nv = std::max(3, (int)std::sqrt(faces / 2.0)), nu = std::max(3, faces / nv);
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            double p[4][3];
            corner(p[0], cx, i, j, nu, nv);
            corner(p[1], cx, i, j + 1, nu, nv);
            corner(p[2], cx, i + 1, j + 1, nu, nv);
            corner(p[3], cx, i + 1, j, nu, nv);
            int n = 4, skip = -1;
            if (j == 0)
                skip = 3; /* the pole repeats */
            else if (j == nv - 1)
                skip = 2;
            std::vector<struct vertex *> v;
            std::vector<const double *> at;
            for (int k = 0; k < 4; k++)
                if (k != skip)
                    at.push_back(p[k]);
            n = (int)at.size();
            v.assign(n, nullptr);
            struct faceuse *fu = nmg_cface(s, v.data(), n);
            for (int k = 0; k < n; k++) {
                point_t q = { at[k][0], at[k][1], at[k][2] };
                nmg_vertex_gv(v[k], q);
            }
            nmg_fu_planeeqn(fu, &bench_tol);
            nmg_face_bb(fu->f_p, &bench_tol);
        }
}

void BM_ModelFuseTwoSpheres(benchmark::State &state)
{
    int faces = (int)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = nmg_mm();
        struct shell *s = nmg_msv(nmg_mrsv(m));
        sphere(s, faces, 0);
        sphere(s, faces, 7);
        state.ResumeTiming();
        benchmark::DoNotOptimize(nmg_model_fuse(m, nullptr, &bench_tol));
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * faces);
}
BENCHMARK(BM_ModelFuseTwoSpheres)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MeshFaceWithItself(benchmark::State &state)
{
    int n = (int)state.range(0);
    struct model *m = nmg_mm();
    struct shell *s = nmg_msv(nmg_mrsv(m));
    std::vector<struct vertex *> v(n, nullptr);
    struct faceuse *fu = nmg_cface(s, v.data(), n);
    for (int i = 0; i < n; i++) {
        point_t p = { 100 * std::cos(2 * M_PI * i / n), 100 * std::sin(2 * M_PI * i / n), 0 };
        nmg_vertex_gv(v[i], p);
    }
    nmg_fu_planeeqn(fu, &bench_tol);
    for (auto _ : state)
        nmg_mesh_faces(fu, fu, nullptr, &bench_tol);
    state.SetItemsProcessed(state.iterations() * n);
    nmg_km(m);
}
BENCHMARK(BM_MeshFaceWithItself)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
