/*
 * brep_sample.h: independent samples of a converted B-rep for the
 * converters' tests: random points inside each face's trims (an even-odd
 * test on the trims' polylines in parameters, not the library's own trim
 * code) with the face's outward normal there, and points along every
 * edge with how far each trim's image on its face lies from them.
 *
 * Invariant: nothing here changes the B-rep; samples are reproducible
 * from the seed.
 */
#ifndef BREP_SAMPLE_H
#define BREP_SAMPLE_H

#include <math.h>

#include <random>
#include <string>
#include <vector>

#include "nurbs/kon_brep.h"
#include "nurbs/kon_surface.h"

namespace brep_sample {

/* A point on a face and the face's outward unit normal there. */
struct Sample {
    int face;
    kon::ON_3dPoint p;
    kon::ON_3dVector n;
};

/* The closed parameter polylines of face f's loops, per trims points a
 * trim. */
inline std::vector<std::vector<kon::ON_2dPoint>> loops_uv(const kon::ON_Brep &b, int f,
                                                          int per_trim = 128)
{
    std::vector<std::vector<kon::ON_2dPoint>> loops;
    const kon::ON_BrepFace &face = b.m_F[f];
    for (int li = 0; li < face.m_li.Count(); li++) {
        const kon::ON_BrepLoop &lp = b.m_L[face.m_li[li]];
        std::vector<kon::ON_2dPoint> poly;
        for (int ti = 0; ti < lp.m_ti.Count(); ti++) {
            const kon::ON_BrepTrim &t = b.m_T[lp.m_ti[ti]];
            kon::ON_Interval d = t.Domain();
            for (int k = 0; k < per_trim; k++) {
                kon::ON_3dPoint q = t.PointAt(d[0] + (d[1] - d[0]) * k / per_trim);
                poly.push_back(kon::ON_2dPoint(q.x, q.y));
            }
        }
        loops.push_back(poly);
    }
    return loops;
}

/* Distance from (u, v) to the segment a-c. */
inline double seg_dist(const kon::ON_2dPoint &a, const kon::ON_2dPoint &c, double u, double v)
{
    double dx = c.x - a.x, dy = c.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((u - a.x) * dx + (v - a.y) * dy) / l2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return hypot(u - a.x - t * dx, v - a.y - t * dy);
}

/* Even-odd over every loop of the face; false also within margin of a
 * loop's polyline, where the polyline and the true trim may disagree. */
inline bool inside(const std::vector<std::vector<kon::ON_2dPoint>> &loops, double u, double v,
                   double margin = 0)
{
    bool in = false;
    for (const auto &poly : loops) {
        size_t n = poly.size();
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const kon::ON_2dPoint &a = poly[i], &c = poly[j];
            if (margin > 0 && seg_dist(a, c, u, v) < margin)
                return false;
            if ((a.y > v) != (c.y > v) && u < c.x + (v - c.y) * (a.x - c.x) / (a.y - c.y))
                in = !in;
        }
    }
    return in;
}

/* True when (u, v) lies within margin of some loop's polyline. */
inline bool near(const std::vector<std::vector<kon::ON_2dPoint>> &loops, double u, double v,
                 double margin)
{
    for (const auto &poly : loops)
        for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
            if (seg_dist(poly[i], poly[j], u, v) < margin)
                return true;
    return false;
}

/* About n random samples on every face of b (fewer on faces whose trims
 * cover little of the domain). */
inline std::vector<Sample> faces(const kon::ON_Brep &b, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> r01(0.0, 1.0);
    std::vector<Sample> out;
    for (int f = 0; f < b.m_F.Count(); f++) {
        const kon::ON_BrepFace &face = b.m_F[f];
        const kon::ON_Surface *s = face.SurfaceOf();
        if (!s)
            continue;
        auto loops = loops_uv(b, f);
        kon::ON_Interval du = s->Domain(0), dv = s->Domain(1);
        double margin = 1e-3 * hypot(du.Length(), dv.Length());
        int got = 0;
        for (int tries = 0; got < n && tries < 50 * n; tries++) {
            double u = du[0] + (du[1] - du[0]) * r01(rng);
            double v = dv[0] + (dv[1] - dv[0]) * r01(rng);
            if (!inside(loops, u, v, margin))
                continue;
            Sample sm;
            sm.face = f;
            sm.p = s->PointAt(u, v);
            sm.n = s->NormalAt(u, v);
            if (face.m_bRev)
                sm.n = -sm.n;
            out.push_back(sm);
            got++;
        }
    }
    return out;
}

/* "" when every trim's image on its face (sampled at k points) lies within
 * eps of its edge's 3-D curve (sampled densely) and runs the edge's way
 * unless m_bRev3d; else the first fault. */
inline std::string trims_on_edges(const kon::ON_Brep &b, double eps, int k = 16)
{
    for (int ti = 0; ti < b.m_T.Count(); ti++) {
        const kon::ON_BrepTrim &t = b.m_T[ti];
        if (t.m_ei < 0)
            continue;
        const kon::ON_BrepEdge &e = b.m_E[t.m_ei];
        const kon::ON_Surface *s = b.m_F[b.m_L[t.m_li].m_fi].SurfaceOf();
        kon::ON_Interval de = e.Domain(), dt = t.Domain();
        for (int i = 0; i <= k; i++) {
            double f = (double)i / k;
            kon::ON_3dPoint uv = t.PointAt(dt[0] + (dt[1] - dt[0]) * f);
            kon::ON_3dPoint p = s->PointAt(uv.x, uv.y);
            double best = HUGE_VAL;
            const int dense = 64 * k;
            for (int j = 0; j <= dense; j++) {
                kon::ON_3dPoint q = e.PointAt(de[0] + (de[1] - de[0]) * j / dense);
                best = fmin(best, p.DistanceTo(q));
            }
            if (best > eps)
                return "trim " + std::to_string(ti) + " lies " + std::to_string(best) +
                       " from edge " + std::to_string(t.m_ei);
        }
        kon::ON_3dPoint uv0 = t.PointAt(dt[0]);
        kon::ON_3dPoint start = s->PointAt(uv0.x, uv0.y);
        kon::ON_3dPoint want = e.PointAt(t.m_bRev3d ? de[1] : de[0]);
        if (start.DistanceTo(want) > eps)
            return "trim " + std::to_string(ti) + " starts at the wrong end of edge " +
                   std::to_string(t.m_ei);
    }
    return "";
}

} // namespace brep_sample

#endif /* BREP_SAMPLE_H */
