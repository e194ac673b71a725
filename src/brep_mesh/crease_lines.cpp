/*
 * crease_lines.cpp: a face's crease lines, the normal at a point on one,
 * and the recovery of the edges along them in the face's parameter-space
 * triangulation.
 *
 * Invariant: the recovery changes tris only by flips of strictly convex
 * quads, keeping every triangle's turn in parameters; it never flips an
 * edge of `fixed` and ends within a bound on its flips.
 */
#include "virer/primitives/brep_eval.h"
#include "brep_mesh/crease_lines.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <utility>

namespace kbm {

using kon::ON_2dPoint;
using kon::ON_3dPoint;
using kon::ON_3dVector;
using kon::ON_Surface;

/* Unit normals whose cosine is within this of 1 agree (2^-23). */
static const double CREASE_LINES_SAME_NORMAL = 1.1920928955078125e-7;
/* A coordinate within this share of its domain of a span end lies on it
 * (2^-30). */
static const double CREASE_LINES_SNAP = 9.313225746154785e-10;
/* Points along a span end at which its two sides are compared. */
static const int CREASE_LINES_PROBES = 5;
/* A turn in parameters below this share of the squared scale is none. */
static const double CREASE_LINES_FLAT = 1e-14;
/* Flips allowed per triangle in one recovery. */
static const size_t CREASE_LINES_FLIPS_PER_TRI = 4;

/* Span ends a snap keeps on the stack. */
static const size_t CREASE_LINES_LOCAL_ENDS = 32;

static std::vector<double> crease_lines_span_ends(const ON_Surface *s, int dir)
{
    int n = s->SpanCount(dir);
    std::vector<double> ends(n > 0 ? n + 1 : 0);
    if (n < 1 || !s->GetSpanVector(dir, ends.data()))
        ends.clear();
    return ends;
}

/* The unit normal of s at (u, v) approached from quadrant side (1 to 4);
 * false when it does not evaluate. */
static bool crease_lines_side_normal(const ON_Surface *s, double u, double v, int side,
                                     ON_3dVector &n)
{
    ON_3dPoint p;
    return s->EvNormal(u, v, p, n, side) && n.IsValid() && n.Unitize();
}

std::vector<double> crease_lines_of(const ON_Surface *s, int dir, double lo, double hi)
{
    std::vector<double> out;
    if (!s || (dir != 0 && dir != 1))
        return out;
    std::vector<double> ends = crease_lines_span_ends(s, dir);
    /* the sides across a line u = c are NE and NW, across v = c NE and SE */
    const int other_side = dir == 0 ? 2 : 4;
    for (size_t k = 1; k + 1 < ends.size(); k++) {
        bool creased = false;
        for (int j = 0; j < CREASE_LINES_PROBES && !creased; j++) {
            double t = lo + (hi - lo) * (j + 0.5) / CREASE_LINES_PROBES;
            double u = dir == 0 ? ends[k] : t, v = dir == 0 ? t : ends[k];
            ON_3dVector a, b;
            if (crease_lines_side_normal(s, u, v, 1, a) &&
                crease_lines_side_normal(s, u, v, other_side, b))
                creased = a * b < 1.0 - CREASE_LINES_SAME_NORMAL;
        }
        if (creased)
            out.push_back(ends[k]);
    }
    return out;
}

/* x moved onto the interior span end of direction dir within the snap
 * distance; false (x unchanged) when there is none. */
static bool crease_lines_snap(const ON_Surface *s, int dir, double &x)
{
    /* Asked at every sampled point: the span ends of a surface with few
     * spans sit on the stack rather than in a block of their own. */
    const int n = s->SpanCount(dir);
    if (n < 2)
        return false;
    const size_t count = (size_t)n + 1;
    double local[CREASE_LINES_LOCAL_ENDS];
    std::vector<double> heap;
    double *ends = local;
    if (count > CREASE_LINES_LOCAL_ENDS) {
        heap.resize(count);
        ends = heap.data();
    }
    if (!s->GetSpanVector(dir, ends))
        return false;
    double tol = CREASE_LINES_SNAP * std::fabs(ends[count - 1] - ends[0]);
    const double *it = std::lower_bound(ends + 1, ends + count - 1, x - tol);
    if (it == ends + count - 1 || std::fabs(*it - x) > tol)
        return false;
    x = *it;
    return true;
}

bool crease_surface_normal(const ON_Surface *s, double u, double v, ON_3dPoint &p, ON_3dVector &n)
{
    if (!brep_surface_normal(s, u, v, p, n))
        return false;
    double su = u, sv = v;
    bool on_u = crease_lines_snap(s, 0, su), on_v = crease_lines_snap(s, 1, sv);
    if (!on_u && !on_v)
        return true;
    ON_3dVector sum(0.0, 0.0, 0.0), first(0.0, 0.0, 0.0);
    bool differ = false, any = false;
    for (int side = 1; side <= 4; side++) {
        ON_3dVector q;
        if (!crease_lines_side_normal(s, su, sv, side, q))
            continue;
        if (!any)
            first = q;
        else if (first * q < 1.0 - CREASE_LINES_SAME_NORMAL)
            differ = true;
        any = true;
        sum = sum + q;
    }
    if (differ && sum.Unitize())
        n = sum;
    return true;
}

namespace {

/* The working triangulation of one recovery: triangles of 2-D indices,
 * each edge's one or two triangles and each point's triangles. */
struct crease_mesh {
    const std::vector<ON_2dPoint> *pts;
    std::vector<mesh_tri> *tris;
    std::map<mesh_uedge, std::pair<int, int>> adj;
    std::map<int, std::set<int>> at;
    double flat; /* turns below this are none */
};

} // namespace

static double crease_lines_orient(const crease_mesh &c, int a, int b, int d)
{
    const ON_2dPoint &A = (*c.pts)[a], &B = (*c.pts)[b], &D = (*c.pts)[d];
    double o = (B.x - A.x) * (D.y - A.y) - (B.y - A.y) * (D.x - A.x);
    return std::fabs(o) <= c.flat ? 0.0 : o;
}

/* Whether segment a-b and edge x-y cross at a point inside both; *touch
 * is set when x or y lies on the line through a and b between them. */
static bool crease_lines_cross(const crease_mesh &c, int a, int b, int x, int y, bool *touch)
{
    double ox = crease_lines_orient(c, a, b, x), oy = crease_lines_orient(c, a, b, y);
    double oa = crease_lines_orient(c, x, y, a), ob = crease_lines_orient(c, x, y, b);
    if (touch && (ox == 0.0 || oy == 0.0) && oa * ob < 0.0)
        *touch = true;
    return ox * oy < 0.0 && oa * ob < 0.0;
}

/* Whether the segment a-b crosses an edge of fixed. */
static bool crease_lines_blocked(const crease_mesh &c, int a, int b,
                                 const std::set<mesh_uedge> &fixed)
{
    for (const mesh_uedge &e : fixed) {
        if (e.v[0] == a || e.v[0] == b || e.v[1] == a || e.v[1] == b)
            continue;
        bool touch = false;
        if (crease_lines_cross(c, a, b, e.v[0], e.v[1], &touch) || touch)
            return true;
    }
    return false;
}

/* The corner of triangle t not on edge x-y, and whether t runs x to y. */
static int crease_lines_third(const mesh_tri &t, int x, int y, bool *forward)
{
    for (int k = 0; k < 3; k++) {
        if (t.v[k] != x && t.v[k] != y) {
            *forward = t.v[(k + 1) % 3] == x;
            return t.v[k];
        }
    }
    *forward = false;
    return -1;
}

/* The edges that segment a-b crosses, walking from a's triangles towards
 * b; empty when a point lies on the way or the walk leaves the
 * triangulation. */
static std::vector<mesh_uedge> crease_lines_crossings(const crease_mesh &c, int a, int b)
{
    std::vector<mesh_uedge> out;
    auto at = c.at.find(a);
    if (at == c.at.end())
        return out;
    int tri = -1;
    mesh_uedge e;
    for (int t : at->second) {
        const mesh_tri &T = (*c.tris)[t];
        int x = -1, y = -1;
        for (int k = 0; k < 3; k++) {
            if (T.v[k] == a) {
                x = T.v[(k + 1) % 3];
                y = T.v[(k + 2) % 3];
            }
        }
        bool touch = false;
        if (x < 0)
            continue;
        if (crease_lines_cross(c, a, b, x, y, &touch)) {
            tri = t;
            e = mesh_uedge(x, y);
            break;
        }
        if (touch)
            return out; /* a point on the segment */
    }
    size_t steps = 0, most = c.tris->size() + 1;
    while (tri >= 0 && steps++ < most) {
        out.push_back(e);
        auto it = c.adj.find(e);
        if (it == c.adj.end() || it->second.second < 0)
            return std::vector<mesh_uedge>();
        int next = it->second.first == tri ? it->second.second : it->second.first;
        bool fw;
        int z = crease_lines_third((*c.tris)[next], e.v[0], e.v[1], &fw);
        if (z < 0)
            return std::vector<mesh_uedge>();
        if (z == b)
            return out;
        if (crease_lines_orient(c, a, b, z) == 0.0)
            return std::vector<mesh_uedge>();
        int x = e.v[0], y = e.v[1];
        e = crease_lines_cross(c, a, b, x, z, nullptr) ? mesh_uedge(x, z) : mesh_uedge(z, y);
        tri = next;
    }
    return std::vector<mesh_uedge>();
}

static void crease_lines_relink(crease_mesh &c, int x, int y, int tri, int old)
{
    auto it = c.adj.find(mesh_uedge(x, y));
    if (it == c.adj.end())
        return;
    if (it->second.first == old)
        it->second.first = tri;
    else if (it->second.second == old)
        it->second.second = tri;
}

/* A flip of edge e: its triangles t1 (running a, b, p) and t2 (b, a,
 * q). */
struct crease_flip {
    int t1, t2, a, b, p, q;
};

/* The flip of e when its quad is strictly convex; false otherwise. */
static bool crease_lines_plan(const crease_mesh &c, const mesh_uedge &e, crease_flip &f)
{
    auto it = c.adj.find(e);
    if (it == c.adj.end() || it->second.second < 0)
        return false;
    const std::vector<mesh_tri> &tris = *c.tris;
    f.t1 = it->second.first;
    f.t2 = it->second.second;
    f.a = e.v[0];
    f.b = e.v[1];
    bool fw1, fw2;
    f.p = crease_lines_third(tris[f.t1], f.a, f.b, &fw1);
    f.q = crease_lines_third(tris[f.t2], f.a, f.b, &fw2);
    if (f.p < 0 || f.q < 0 || fw1 == fw2)
        return false;
    if (!fw1)
        std::swap(f.a, f.b);
    return crease_lines_cross(c, f.p, f.q, f.a, f.b, nullptr);
}

static void crease_lines_apply(crease_mesh &c, const crease_flip &f)
{
    std::vector<mesh_tri> &tris = *c.tris;
    tris[f.t1] = mesh_tri(f.a, f.q, f.p);
    tris[f.t2] = mesh_tri(f.q, f.b, f.p);
    c.adj.erase(mesh_uedge(f.a, f.b));
    c.adj[mesh_uedge(f.p, f.q)] = std::make_pair(f.t1, f.t2);
    crease_lines_relink(c, f.a, f.q, f.t1, f.t2);
    crease_lines_relink(c, f.b, f.p, f.t2, f.t1);
    c.at[f.a].erase(f.t2);
    c.at[f.b].erase(f.t1);
    c.at[f.p].insert(f.t2);
    c.at[f.q].insert(f.t1);
}

/* Makes a-b an edge by flipping the edges crossing it, one whose new
 * diagonal clears it first; false when no crossing edge can flip or the
 * flips run out. */
static bool crease_lines_recover_pair(crease_mesh &c, int a, int b,
                                      const std::set<mesh_uedge> &fixed, size_t &budget)
{
    while (!c.adj.count(mesh_uedge(a, b))) {
        std::vector<mesh_uedge> cross = crease_lines_crossings(c, a, b);
        if (cross.empty() || budget == 0)
            return false;
        bool have = false;
        crease_flip chosen{};
        for (const mesh_uedge &e : cross) {
            crease_flip f;
            if (fixed.count(e) || !crease_lines_plan(c, e, f))
                continue;
            bool clears = f.p == a || f.p == b || f.q == a || f.q == b ||
                          !crease_lines_cross(c, a, b, f.p, f.q, nullptr);
            if (!have || clears) {
                chosen = f;
                have = true;
            }
            if (clears)
                break;
        }
        if (!have)
            return false;
        crease_lines_apply(c, chosen);
        budget--;
    }
    return true;
}

size_t crease_recover(const std::vector<ON_2dPoint> &pts, const std::vector<double> creases[2],
                      const double tol[2], std::vector<mesh_tri> &tris, std::set<mesh_uedge> &fixed)
{
    if (creases[0].empty() && creases[1].empty())
        return 0;
    crease_mesh c;
    c.pts = &pts;
    c.tris = &tris;
    double lo[2] = { DBL_MAX, DBL_MAX }, hi[2] = { -DBL_MAX, -DBL_MAX };
    std::set<int> used;
    if (!tri_edge_adjacency(tris, pts.size(), c.adj))
        return 0; /* not a triangulation of these points */
    for (size_t t = 0; t < tris.size(); t++) {
        for (int k = 0; k < 3; k++) {
            int a = tris[t].v[k];
            c.at[a].insert((int)t);
            used.insert(a);
            for (int d = 0; d < 2; d++) {
                lo[d] = std::min(lo[d], pts[a][d]);
                hi[d] = std::max(hi[d], pts[a][d]);
            }
        }
    }
    double scale = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    c.flat = CREASE_LINES_FLAT * scale * scale;
    size_t budget = CREASE_LINES_FLIPS_PER_TRI * tris.size(), failed = 0;
    for (int dir = 0; dir < 2; dir++) {
        for (double line : creases[dir]) {
            std::vector<std::pair<double, int>> on;
            for (int i : used)
                if (std::fabs(pts[i][dir] - line) <= tol[dir])
                    on.push_back(std::make_pair(pts[i][1 - dir], i));
            std::sort(on.begin(), on.end());
            for (size_t k = 0; k + 1 < on.size(); k++) {
                int a = on[k].second, b = on[k + 1].second;
                if (!c.adj.count(mesh_uedge(a, b)) &&
                    (crease_lines_blocked(c, a, b, fixed) ||
                     !crease_lines_recover_pair(c, a, b, fixed, budget))) {
                    failed++;
                    continue;
                }
                fixed.insert(mesh_uedge(a, b));
            }
        }
    }
    return failed;
}

} // namespace kbm
