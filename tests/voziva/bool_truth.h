/*
 * bool_truth.h: independent truth for booleans of polygonal solids: the
 * input shells' faces as plain polygons, the generalized winding number
 * and the distance of a point to them, random points of a box checked
 * against the set operation on the inputs' windings, random rotations,
 * and unit-sphere regions made by the ellipsoid row's tessellation slot
 * (and their faces as polygons).
 */
#ifndef BOOL_TRUTH_H
#define BOOL_TRUTH_H

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "kg/tess_tol.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "voziva/nmg.h"
#include "voziva/nmg_bool.h"

namespace bt {

using P3 = std::array<double, 3>;
using Poly = std::vector<P3>;

/* The edge loops of the OT_SAME faceuses of s, in their use order. */
inline std::vector<Poly> polys(const struct shell *s)
{
    std::vector<Poly> out;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            continue;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
                continue;
            Poly q;
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                const fastf_t *c = eu->vu_p->v_p->vg_p->coord;
                q.push_back({ c[0], c[1], c[2] });
            }
            out.push_back(q);
        }
    }
    return out;
}

inline P3 sub(const P3 &a, const P3 &b)
{
    return { a[0] - b[0], a[1] - b[1], a[2] - b[2] };
}
inline double dot(const P3 &a, const P3 &b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline P3 cross(const P3 &a, const P3 &b)
{
    return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
}

/* Winding number of the polygons about p: signed solid angles of each
 * polygon's fan (Van Oosterom and Strackee) over 4 pi. */
inline double winding(const std::vector<Poly> &ps, const P3 &p)
{
    double sum = 0;
    for (const Poly &q : ps) {
        P3 a = sub(q[0], p);
        double la = std::sqrt(dot(a, a));
        for (size_t i = 1; i + 1 < q.size(); i++) {
            P3 b = sub(q[i], p), c = sub(q[i + 1], p);
            double lb = std::sqrt(dot(b, b)), lc = std::sqrt(dot(c, c));
            double det = dot(a, cross(b, c));
            sum += 2 * std::atan2(det, la * lb * lc + dot(a, b) * lc + dot(b, c) * la +
                                           dot(c, a) * lb);
        }
    }
    return sum / (4 * M_PI);
}

inline double seg_dist(const P3 &p, const P3 &a, const P3 &b)
{
    P3 ab = sub(b, a), ap = sub(p, a);
    double t = dot(ab, ab) > 0 ? std::clamp(dot(ap, ab) / dot(ab, ab), 0.0, 1.0) : 0;
    P3 d = { ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2] };
    return std::sqrt(dot(d, d));
}

/* Distance from p to the nearest polygon (each planar and convex, as the
 * inputs' faces are). */
inline double dist(const std::vector<Poly> &ps, const P3 &p)
{
    double best = 1e300;
    for (const Poly &q : ps) {
        P3 n = { 0, 0, 0 };
        for (size_t i = 0; i < q.size(); i++) {
            P3 c = cross(q[i], q[(i + 1) % q.size()]);
            n = { n[0] + c[0], n[1] + c[1], n[2] + c[2] };
        }
        double ln = std::sqrt(dot(n, n));
        bool inside = ln > 0;
        for (size_t i = 0; i < q.size() && inside; i++)
            inside = dot(cross(sub(q[(i + 1) % q.size()], q[i]), sub(p, q[i])), n) >= 0;
        if (inside) {
            best = std::min(best, std::fabs(dot(sub(p, q[0]), n)) / ln);
            continue;
        }
        for (size_t i = 0; i < q.size(); i++)
            best = std::min(best, seg_dist(p, q[i], q[(i + 1) % q.size()]));
    }
    return best;
}

/* Points of the box [lo, hi] farther than skip from both inputs whose
 * winding in the result disagrees with op on the inputs' windings; -1
 * when no point was far enough to try. */
inline int wrong_points(const struct shell *res, const std::vector<Poly> &a,
                        const std::vector<Poly> &b, int op, const P3 &lo, const P3 &hi, int n,
                        double skip, unsigned seed = 12345)
{
    std::mt19937_64 rng(seed);
    std::vector<Poly> r = res ? polys(res) : std::vector<Poly>();
    int wrong = 0, tried = 0;
    for (int k = 0; k < n; k++) {
        P3 p;
        for (int i = 0; i < 3; i++)
            p[i] = std::uniform_real_distribution<double>(lo[i], hi[i])(rng);
        if (dist(a, p) < skip || dist(b, p) < skip)
            continue;
        bool ia = winding(a, p) > 0.5, ib = winding(b, p) > 0.5;
        bool want = op == NMG_BOOL_ADD ? (ia || ib) : op == NMG_BOOL_ISECT ? (ia && ib) : (ia && !ib);
        tried++;
        if (std::fabs(winding(r, p) - (want ? 1.0 : 0.0)) > 1e-6)
            wrong++;
    }
    return tried ? wrong : -1;
}

/* Signed volume and area of the polygons. */
inline double volume(const std::vector<Poly> &ps)
{
    double v = 0;
    for (const Poly &q : ps)
        for (size_t i = 1; i + 1 < q.size(); i++)
            v += dot(q[0], cross(q[i], q[i + 1]));
    return v / 6;
}
inline double area(const std::vector<Poly> &ps)
{
    double s = 0;
    for (const Poly &q : ps)
        for (size_t i = 1; i + 1 < q.size(); i++) {
            P3 c = cross(sub(q[i], q[0]), sub(q[i + 1], q[0]));
            s += std::sqrt(dot(c, c)) / 2;
        }
    return s;
}

/* A random rotation (rows orthonormal, right-handed) from a unit
 * quaternion drawn from rng. */
inline void random_rotation(std::mt19937_64 &rng, double rot[3][3])
{
    std::normal_distribution<double> g;
    double q[4], n = 0;
    for (double &x : q) {
        x = g(rng);
        n += x * x;
    }
    n = std::sqrt(n);
    double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
    const double r[3][3] = { { 1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w) },
                             { 2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w) },
                             { 2 * (x * z - y * w), 2 * (y * z + x * w),
                               1 - 2 * (x * x + y * y) } };
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rot[i][j] = r[i][j];
}

/* A region of m holding the sphere of radius r about c, tessellated by
 * the ellipsoid row in 8 nsegs^2 triangles, its semi-axes along the rows
 * of the rotation rot (default: poles at c +- (0, 0, r)); null when the
 * slot refused. */
inline struct nmgregion *ell_sphere(struct model *m, const P3 &c, double r, int nsegs,
                                    const struct kn_tol *tol,
                                    const double (*rot)[3] = nullptr)
{
    static const double poles_on_z[3][3] = { { 1, 0, 0 }, { 0, 0, 1 }, { 0, -1, 0 } };
    if (!rot)
        rot = poles_on_z; /* a, b, c right-handed */
    struct rt_ell_internal e = {};
    e.magic = RT_ELL_INTERNAL_MAGIC;
    for (int i = 0; i < 3; i++) {
        e.v[i] = c[i];
        e.a[i] = r * rot[0][i];
        e.b[i] = r * rot[1][i];
        e.c[i] = r * rot[2][i];
    }
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_ELL;
    in.idb_meth = &OBJ[ID_ELL];
    in.idb_ptr = &e;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 1e6, 0, M_PI / 2 / nsegs };
    struct nmgregion *reg = nullptr;
    if (OBJ[ID_ELL].ft_tessellate(&reg, m, &in, &tt, tol) != 0)
        return nullptr;
    return reg;
}

/* The faces of the sphere ell_sphere makes, as plain polygons, made in a
 * model of their own (the truth for booleans of such spheres); empty when
 * the slot refused. */
inline std::vector<Poly> sphere_polys(const P3 &c, double r, int nsegs, const struct kn_tol *tol,
                                      const double (*rot)[3] = nullptr)
{
    struct model *ref = nmg_mm();
    struct nmgregion *q = ell_sphere(ref, c, r, nsegs, tol, rot);
    std::vector<Poly> out;
    if (q)
        out = polys(NMG_LIST_FIRST(struct shell, &q->s_hd));
    nmg_km(ref);
    return out;
}

} // namespace bt

#endif /* BOOL_TRUTH_H */
