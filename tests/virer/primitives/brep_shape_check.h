/*
 * brep_shape_check.h: B-rep face samples checked against the shape's own
 * ray slots: from just outside each sample, along its reversed normal,
 * the shape must be entered at the sample with the same outward normal.
 *
 * Invariant: the solid is prepared by the caller and only shot here.
 */
#ifndef BREP_SHAPE_CHECK_H
#define BREP_SHAPE_CHECK_H

#include <math.h>

#include <string>
#include <vector>

#include "brep_sample.h"
#include "prim_ray_test_util.h"

namespace brep_shape {

/* "" when every sample s is where a ray from s.p + delta s.n along -s.n
 * enters the solid (within eps) with a normal within 1e-6 of s.n; else
 * the first fault. */
inline std::string surface_fault(PrimSolid &solid, const std::vector<brep_sample::Sample> &ss,
                                 double delta, double eps)
{
    PrimShot shot;
    for (size_t i = 0; i < ss.size(); i++) {
        const brep_sample::Sample &s = ss[i];
        double pt[3] = { s.p.x + delta * s.n.x, s.p.y + delta * s.n.y, s.p.z + delta * s.n.z };
        double dir[3] = { -s.n.x, -s.n.y, -s.n.z };
        shot.aim(pt, dir);
        bool found = false;
        double nearest = HUGE_VAL;
        for (struct seg *sp : shot.shoot(solid)) {
            double d = sp->seg_in.hit_dist;
            nearest = fmin(nearest, fabs(d - delta));
            if (fabs(d - delta) > eps)
                continue;
            solid.norm(&sp->seg_in, &shot.ap.a_ray);
            const double *hn = sp->seg_in.hit_normal;
            if (hn[0] * s.n.x + hn[1] * s.n.y + hn[2] * s.n.z > 1 - 1e-6)
                found = true;
        }
        if (!found)
            return "sample " + std::to_string(i) + " of face " + std::to_string(s.face) + " at (" +
                   std::to_string(s.p.x) + ", " + std::to_string(s.p.y) + ", " +
                   std::to_string(s.p.z) + "): nearest entry off by " + std::to_string(nearest);
    }
    return "";
}

} // namespace brep_shape

#endif /* BREP_SHAPE_CHECK_H */
