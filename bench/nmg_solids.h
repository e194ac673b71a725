/*
 * nmg_solids.h: large closed shells for the shell benchmarks: the cube
 * [o, o + n] with every side cut into n x n unit quadrilaterals wound
 * outward, planes fitted, edges shared by the face maker.
 */
#ifndef BENCH_NMG_SOLIDS_H
#define BENCH_NMG_SOLIDS_H

#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"

namespace bs {

/* Adds the 6 n^2 faces of the cut cube at o to s; returns its faceuses. */
inline std::vector<struct faceuse *> cut_cube(struct shell *s, int n, double ox, double oy,
                                              double oz, const struct kn_tol *tol)
{
    const int w = n + 1;
    std::vector<struct vertex *> v((size_t)w * w * w, nullptr);
    std::vector<int> ids((size_t)w * w * w, 0);
    auto at = [&](int x, int y, int z) -> struct vertex ** { return &v[((size_t)z * w + y) * w + x]; };
    std::vector<struct faceuse *> out;
    out.reserve((size_t)6 * n * n);
    for (int a = 0; a < 3; a++) {
        int u = (a + 1) % 3, t = (a + 2) % 3;
        for (int side = 0; side < 2; side++) {
            for (int i = 0; i < n; i++) {
                for (int j = 0; j < n; j++) {
                    int c[4][3];
                    const int du[4] = { 0, 1, 1, 0 }, dv[4] = { 0, 0, 1, 1 };
                    for (int k = 0; k < 4; k++) {
                        int q = side ? k : 3 - k;
                        c[k][a] = side * n;
                        c[k][u] = i + du[q];
                        c[k][t] = j + dv[q];
                    }
                    struct vertex **vp[4];
                    for (int k = 0; k < 4; k++)
                        vp[k] = at(c[k][0], c[k][1], c[k][2]);
                    out.push_back(nmg_cmface(s, vp, 4));
                    for (int k = 0; k < 4; k++) {
                        if (!(*vp[k])->vg_p) {
                            point_t p = { ox + c[k][0], oy + c[k][1], oz + c[k][2] };
                            nmg_vertex_gv(*vp[k], p);
                        }
                    }
                }
            }
        }
    }
    for (struct faceuse *fu : out)
        nmg_fu_planeeqn(fu, tol);
    return out;
}

} // namespace bs

#endif /* BENCH_NMG_SOLIDS_H */
