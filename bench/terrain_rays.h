/*
 * terrain_rays.h: the rays the displacement-map and height-field benches
 * shoot at a side × side terrain of heights up to hi: random directions,
 * nearly level rays just under the highest samples, or straight down; each
 * through a random point of the terrain's box, starting two bounding radii
 * back (the same 4096 rays on every run).
 */
#ifndef BENCH_TERRAIN_RAYS_H
#define BENCH_TERRAIN_RAYS_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "kn/vmath.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

enum RayKind { kRandom, kGrazing, kVertical };

static inline std::vector<struct xray> rays_of(const struct soltab &st, RayKind kind, uint32_t side,
                                               unsigned hi)
{
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> g(0, 1);
    std::vector<struct xray> rays(4096);
    for (struct xray &r : rays) {
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        double q[3] = { u(rng) * (side - 1), u(rng) * (side - 1), u(rng) * hi };
        double d[3];
        if (kind == kRandom) {
            KN_VSET(d, g(rng), g(rng), g(rng));
        } else if (kind == kGrazing) {
            double a = u(rng) * 2 * M_PI;
            KN_VSET(d, cos(a), sin(a), 0.002 * g(rng));
            q[2] = hi * (0.9 + 0.1 * u(rng));
        } else {
            KN_VSET(d, 0, 0, -1);
        }
        kn_vec_unitize(d);
        KN_VMOVE(r.r_dir, d);
        double back = 2 * st.st_bradius;
        for (int k = 0; k < 3; k++)
            r.r_pt[k] = q[k] - back * d[k];
    }
    return rays;
}

#endif /* BENCH_TERRAIN_RAYS_H */
