/*
 * prim_interval_model.h: the independent truth for end-to-end shots of
 * boxes, cones and cylinders, tori and half-spaces in regions: each
 * solid's chords along a ray in closed form (box slabs, the cone's
 * quadratic between its end planes, the plane's side, the torus's
 * crossings from the long-double reference), handed to the region-tree
 * interval evaluation of rt_shoot_scene.h.
 *
 * A solid's chords come as alternating entry and exit ends, so a solid
 * may be crossed more than once (a torus) or reach to infinity (a
 * half-space).  Rays that graze a torus, or whose chord ends come within
 * 1e-3 of each other or of the ray start, are reported unclear and not
 * compared.
 */
#ifndef PRIM_INTERVAL_MODEL_H
#define PRIM_INTERVAL_MODEL_H

#include <math.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kn/vmath.h"
#include "rt_shoot_scene.h"
#include "tor_ref.h"

/* The chord of the box [lo, hi] along p + t d: false when none. */
static inline bool prim_box_chord(const double lo[3], const double hi[3], const double p[3],
                                  const double d[3], double *in, double *out)
{
    double a0 = -INFINITY, a1 = INFINITY;
    for (int k = 0; k < 3; k++) {
        if (d[k] == 0) {
            if (p[k] < lo[k] || p[k] > hi[k])
                return false;
            continue;
        }
        double a = (lo[k] - p[k]) / d[k], b = (hi[k] - p[k]) / d[k];
        a0 = std::max(a0, std::min(a, b));
        a1 = std::min(a1, std::max(a, b));
    }
    *in = a0;
    *out = a1;
    return a0 < a1;
}

/* Where |e + t f|^2 <= (g0 + g1 t)^2 narrows [*lo, *hi], the radius
 * g0 + g1 t kept non-negative: false when nothing is left. */
static inline bool prim_cone_quadric(const double e[3], const double f[3], double g0, double g1,
                                     double *lo, double *hi)
{
    if (g1 > 0)
        *lo = std::max(*lo, -g0 / g1);
    else if (g1 < 0)
        *hi = std::min(*hi, -g0 / g1);
    else if (g0 < 0)
        return false;
    double qa = KN_VDOT(f, f) - g1 * g1, qb = 2 * (KN_VDOT(e, f) - g0 * g1),
           qc = KN_VDOT(e, e) - g0 * g0;
    if (fabs(qa) < 1e-14) {
        if (fabs(qb) < 1e-14)
            return qc <= 0 && *lo < *hi;
        double t = -qc / qb;
        if (qb > 0)
            *hi = std::min(*hi, t);
        else
            *lo = std::max(*lo, t);
        return *lo < *hi;
    }
    double disc = qb * qb - 4 * qa * qc;
    if (disc < 0)
        return qa <= 0 && *lo < *hi;
    double sq = sqrt(disc), t1 = (-qb - sq) / (2 * qa), t2 = (-qb + sq) / (2 * qa);
    if (t1 > t2)
        std::swap(t1, t2);
    if (qa > 0) {
        *lo = std::max(*lo, t1);
        *hi = std::min(*hi, t2);
        return *lo < *hi;
    }
    /* inside outside (t1, t2): one side only, the nappe of non-negative
     * radius */
    bool left = *lo < std::min(*hi, t1), right = std::max(*lo, t2) < *hi;
    if (left == right)
        return false;
    if (left)
        *hi = std::min(*hi, t1);
    else
        *lo = std::max(*lo, t2);
    return *lo < *hi;
}

/* The chord of the right circular cone or cylinder from base along h,
 * radius r0 at the base and r1 at the top, along p + t d. */
static inline bool prim_cone_chord(const double base[3], const double h[3], double r0, double r1,
                                   const double p[3], const double d[3], double *in, double *out)
{
    double lo = -INFINITY, hi = INFINITY;
    double L = KN_MAGNITUDE(h), ax[3], rel[3], e[3], f[3];
    KN_VSCALE(ax, h, 1.0 / L);
    KN_VSUB2(rel, p, base);
    double w0 = KN_VDOT(rel, ax), wd = KN_VDOT(d, ax);
    KN_VJOIN1(e, rel, -w0, ax);
    KN_VJOIN1(f, d, -wd, ax);
    /* between the end planes */
    if (fabs(wd) < 1e-15) {
        if (w0 < 0 || w0 > L)
            return false;
    } else {
        double a = -w0 / wd, b = (L - w0) / wd;
        lo = std::max(lo, std::min(a, b));
        hi = std::min(hi, std::max(a, b));
    }
    double k = (r1 - r0) / L;
    if (!prim_cone_quadric(e, f, r0 + k * w0, k * wd, &lo, &hi))
        return false;
    *in = lo;
    *out = hi;
    return true;
}

/* The chord of the half-space n . x <= dist along p + t d, n unit; an
 * end at infinity where the ray never leaves it. */
static inline bool prim_half_chord(const double n[3], double dist, const double p[3],
                                   const double d[3], double *in, double *out)
{
    double nd = KN_VDOT(n, d), s = dist - KN_VDOT(n, p);
    if (nd == 0) {
        *in = -INFINITY;
        *out = INFINITY;
        return s >= 0;
    }
    double t = s / nd;
    *in = nd > 0 ? -INFINITY : t;
    *out = nd > 0 ? t : INFINITY;
    return true;
}

/* One solid of an end-to-end scene in closed form. */
struct PrimChordSolid {
    enum Kind { BOX, CONE, HALF, TOR } kind;
    double a[3], b[3]; /* box lo, hi; cone base, h; half normal */
    double r0, r1;     /* cone radii; half distance in r0 */
    TorRef tor;
};

/* Regions over closed-form solids and the truth about a ray through
 * them.  Leaves, operators and regions go into scene (nodes use the
 * OP_ codes); prefix there names the loaded path of the regions. */
struct PrimModel {
    ShootScene scene;
    std::vector<PrimChordSolid> geom;

    int box(const char *name, const double lo[3], const double hi[3])
    {
        PrimChordSolid s{};
        s.kind = PrimChordSolid::BOX;
        KN_VMOVE(s.a, lo);
        KN_VMOVE(s.b, hi);
        return add(name, s);
    }
    int cone(const char *name, const double base[3], const double h[3], double r0, double r1)
    {
        PrimChordSolid s{};
        s.kind = PrimChordSolid::CONE;
        KN_VMOVE(s.a, base);
        KN_VMOVE(s.b, h);
        s.r0 = r0;
        s.r1 = r1;
        return add(name, s);
    }
    int half(const char *name, const double n[3], double dist)
    {
        PrimChordSolid s{};
        s.kind = PrimChordSolid::HALF;
        KN_VMOVE(s.a, n);
        s.r0 = dist;
        return add(name, s);
    }
    int tor(const char *name, const TorRef &ref)
    {
        PrimChordSolid s{};
        s.kind = PrimChordSolid::TOR;
        s.tor = ref;
        return add(name, s);
    }
    int op(int o, int l, int r)
    {
        scene.nodes.push_back({ o, -1, l, r });
        return (int)scene.nodes.size() - 1;
    }
    void region(const char *name, int root)
    {
        scene.regions.push_back({ name, root, 0, 0 });
    }
    /* The stored text of a subtree. */
    std::string text(int root) const
    {
        return scene.tree_text(root);
    }

    /* Every chord end along p + t d, sorted; false when the ray grazes a
     * torus or ends come too close to judge. */
    bool ends(const double p[3], const double d[3], std::vector<ShootEnd> *out) const
    {
        out->clear();
        std::vector<long double> roots;
        for (size_t i = 0; i < geom.size(); i++) {
            const PrimChordSolid &s = geom[i];
            double in, ex;
            bool hit = false;
            switch (s.kind) {
            case PrimChordSolid::BOX: hit = prim_box_chord(s.a, s.b, p, d, &in, &ex); break;
            case PrimChordSolid::CONE:
                hit = prim_cone_chord(s.a, s.b, s.r0, s.r1, p, d, &in, &ex);
                break;
            case PrimChordSolid::HALF: hit = prim_half_chord(s.a, s.r0, p, d, &in, &ex); break;
            case PrimChordSolid::TOR:
                if (!tor_ref_roots(s.tor, p, d, &roots))
                    return false;
                for (size_t k = 0; k + 1 < roots.size(); k += 2) {
                    out->push_back({ (double)roots[k], (int)i, false });
                    out->push_back({ (double)roots[k + 1], (int)i, true });
                }
                break;
            }
            if (hit) {
                out->push_back({ in, (int)i, false });
                out->push_back({ ex, (int)i, true });
            }
        }
        /* an exit before an entry at one distance, so that a solid never
         * seems inside twice */
        std::sort(out->begin(), out->end(), [](const ShootEnd &x, const ShootEnd &y) {
            return x.t < y.t || (x.t == y.t && x.exit && !y.exit);
        });
        return !ShootScene::degenerate(*out);
    }

    /* The partitions of the ray ahead of its start, regions being apart;
     * unclear rays give false. */
    bool truth(const double p[3], const double d[3], std::vector<ShootPt> *out) const
    {
        std::vector<ShootEnd> e;
        if (!ends(p, d, &e))
            return false;
        std::map<std::string, int> bit;
        for (size_t i = 0; i < scene.regions.size(); i++)
            bit[scene.prefix + scene.regions[i].name] = (int)i;
        *out = scene.truth(e, bit, 0);
        return true;
    }

  private:
    int add(const char *name, const PrimChordSolid &s)
    {
        ShootSolid ss{};
        ss.name = name;
        scene.solids.push_back(ss);
        geom.push_back(s);
        scene.nodes.push_back({ OP_SOLID, (int)geom.size() - 1, -1, -1 });
        return (int)scene.nodes.size() - 1;
    }
};

#endif /* PRIM_INTERVAL_MODEL_H */
