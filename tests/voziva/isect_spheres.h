/*
 * isect_spheres.h: a closed sphere of planar faces (triangle caps, quad
 * bands between latitude rings) wound outward, planes fitted, edges
 * shared by the face maker; for the cracking tests and benchmark.
 */
#ifndef ISECT_SPHERES_H
#define ISECT_SPHERES_H

#include <cmath>
#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"

namespace isp {

/* nlat rings of nlon faces about centre (cx, cy, cz): 2 nlon triangles
 * and (nlat - 2) nlon quads. */
inline void sphere(struct shell *s, double cx, double cy, double cz, double r, int nlat, int nlon,
                   const struct kn_tol *tol)
{
    const double pi = 3.14159265358979323846;
    std::vector<struct vertex *> ring((size_t)(nlat - 1) * nlon, nullptr);
    struct vertex *north = nullptr, *south = nullptr;
    auto at = [&](int i, int j) -> struct vertex ** {
        return &ring[(size_t)(i - 1) * nlon + (size_t)(j % nlon)];
    };
    std::vector<struct faceuse *> fus;
    auto face = [&](std::vector<struct vertex **> vp) {
        fus.push_back(nmg_cmface(s, vp.data(), (int)vp.size()));
    };
    for (int j = 0; j < nlon; j++) {
        face({ at(1, j), at(1, j + 1), &north });
        for (int i = 1; i < nlat - 1; i++)
            face({ at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), at(i, j) });
        face({ &south, at(nlat - 1, j + 1), at(nlat - 1, j) });
    }
    for (int i = 1; i < nlat; i++)
        for (int j = 0; j < nlon; j++) {
            double th = pi * i / nlat, ph = 2 * pi * j / nlon;
            point_t p = { cx + r * std::sin(th) * std::cos(ph), cy + r * std::sin(th) * std::sin(ph),
                          cz + r * std::cos(th) };
            nmg_vertex_gv(*at(i, j), p);
        }
    point_t pn = { cx, cy, cz + r }, ps = { cx, cy, cz - r };
    nmg_vertex_gv(north, pn);
    nmg_vertex_gv(south, ps);
    for (struct faceuse *fu : fus)
        nmg_fu_planeeqn(fu, tol);
}

} // namespace isp

#endif /* ISECT_SPHERES_H */
