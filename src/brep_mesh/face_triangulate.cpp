/*
 * face_triangulate.cpp: the face's first triangles from its loops in
 * parameter space, and the re-projection and triangulation of repair
 * patches.
 *
 * Invariant: triangles reach the mesh only through add_triangle; a face's
 * triangles keep the one orientation of the parameter-space triangulation,
 * all turned when most of them lean away from the averaged surface normal;
 * a triangle the same in space as a live one run the other way takes that
 * one out instead, and the triangles of a pocket closed round a collapsed
 * point are not added.  With `drop_edge_folds`, a sample that a triangle
 * on one of the loops' edges folds over (in space it lies past the edge)
 * is left out and the loops triangulated again, a bounded number of
 * rounds.  `cdt_tris` keeps
 * the last triangulation in parameters as it came; the face's triangles
 * are that triangulation with edges flipped towards the surface.  Messages
 * go through ku_log.
 */
#include "brep_mesh/crease_lines.h"
#include "brep_mesh/edge_key_map.h"
#include "brep_mesh/face_mesh.h"
#include "brep_mesh/pole_fan.h"

#include "kg/tri.h"
#include "kn/plane.h"
#include "ku/log.h"
#include "ku/malloc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory_resource>
#include <unordered_map>
#include <unordered_set>

namespace kbm {

/* Within this cosine either way of the surface a new face triangle is seen
 * edge on. */
static const double FACE_TRIANGULATE_MIN_COS = 0.1;

/* The space flips: an edge flips when its triangles' distance from the
 * surface falls by this share, and a quad counts as convex in parameter
 * space when each new triangle keeps this share of the quad's doubled
 * area. */
static const double FACE_TRIANGULATE_FLIP_EPS = 1e-9;
static const double FACE_TRIANGULATE_FLIP_MIN_AREA = 1e-6;

/* ... and the new pair's worse shape keeps this share of the old one's. */
static const double FACE_TRIANGULATE_FLIP_SHAPE = 0.5;

/* The space flips stop after this many flips per triangle. */
static const size_t FACE_TRIANGULATE_FLIPS_PER_TRI = 8;

/* Rounds of leaving out samples that fold over the face's edges. */
static const size_t FACE_TRIANGULATE_FOLD_ROUNDS = 4;

/* The live triangle of m on t's three vertices running them the other way
 * round, or MESH_TRI_UNSET. */
static uint64_t face_triangulate_reverse_twin(const face_tri_mesh &m, const mesh_tri &t)
{
    auto it = m.uedge_tris.find(mesh_uedge(t.v[0], t.v[1]));
    if (it == m.uedge_tris.end())
        return MESH_TRI_UNSET;
    for (uint64_t u : it->second) {
        const mesh_tri &o = m.tris[u];
        if (!o.has_vertex(t.v[2]))
            continue;
        for (int j = 0; j < 3; j++)
            if (o.v[j] == t.v[1] && o.v[(j + 1) % 3] == t.v[0])
                return u;
    }
    return MESH_TRI_UNSET;
}

/* The triangles of tris (2-D indices) on the mesh's vertices, one per
 * record in order; a corner whose 2-D point has no vertex is -1. */
static std::vector<mesh_tri> face_triangulate_mapped(const face_tri_mesh &m,
                                                     const std::vector<mesh_tri> &tris)
{
    std::vector<int> vid(m.points_2d.size(), -2); /* -2: not looked up yet */
    std::vector<mesh_tri> out(tris.size());
    for (size_t i = 0; i < tris.size(); i++)
        for (int k = 0; k < 3; k++) {
            int p = tris[i].v[k];
            if (p < 0 || (size_t)p >= vid.size()) {
                out[i].v[k] = m.vertex_of_2d(p);
                continue;
            }
            if (vid[p] == -2)
                vid[p] = m.vertex_of_2d(p);
            out[i].v[k] = vid[p];
        }
    return out;
}

/* Whether the face's triangles are to be turned: when more of them lean
 * away from the averaged surface normal than toward it.  The triangulation
 * runs one way round in parameter space, so the face turns as a whole; a
 * sliver folded over its neighbours (where the surface curves sharply, as
 * round a superellipsoid's cusps) turned on its own would run two of its
 * edges the same way as its neighbours and pass every later normal test:
 * misoriented edges no repair seed covers.  Kept, it is a seed. */
/* A triangle's normal and its corners' surface normal, as
 * face_triangulate_face_turned and face_triangulate_turned read them. */
struct face_triangulate_normals {
    ON_3dVector tn, sn;
};

static face_triangulate_normals face_triangulate_normals_of(const face_tri_mesh &m,
                                                            const mesh_tri &t)
{
    return { m.tri_normal(t), m.surface_normal(t) };
}

static bool face_triangulate_face_turned(const std::vector<face_triangulate_normals> &normals)
{
    size_t toward = 0, away = 0;
    for (const face_triangulate_normals &n : normals)
        if (n.tn.Length() > 0.0 && n.sn.Length() > 0.0)
            (n.tn * n.sn < 0.0 ? away : toward)++;
    return away > toward;
}

static bool face_triangulate_face_turned(const face_tri_mesh &m, const std::vector<mesh_tri> &tris)
{
    std::vector<face_triangulate_normals> normals;
    normals.reserve(tris.size());
    for (const mesh_tri &t : tris)
        normals.push_back(face_triangulate_normals_of(m, t));
    return face_triangulate_face_turned(normals);
}

/* Whether t is turned: with the face, except a triangle seen nearly edge
 * on (a cosine within 0.1 either way after the face's turn), which is
 * turned against it, as every triangle below 0.1 once was: it stays a
 * repair seed either way.  With `turn_pole_folds` a triangle at a pole
 * that leans away (below 0.1) is turned on its own, for the refinement to
 * re-patch. */
static bool face_triangulate_turned(const face_tri_mesh &m, const mesh_tri &t,
                                    const face_triangulate_normals &normals, bool face_turned)
{
    const ON_3dVector &tn = normals.tn, &sn = normals.sn;
    if (!(tn.Length() > 0.0 && sn.Length() > 0.0))
        return face_turned;
    bool at_pole = false;
    for (int k = 0; k < 3 && m.turn_pole_folds; k++)
        at_pole |= m.pole_vertices.count(t.v[k]) != 0;
    if (at_pole)
        return tn * sn < FACE_TRIANGULATE_MIN_COS;
    double c = (face_turned ? -1.0 : 1.0) * (tn * sn);
    bool edge_on = c < FACE_TRIANGULATE_MIN_COS && c > -FACE_TRIANGULATE_MIN_COS;
    return edge_on ? !face_turned : face_turned;
}

/* The vertex behind each 2-D point of m (-1: none). */
static std::vector<int> face_triangulate_vertices(const face_tri_mesh &m, size_t n)
{
    std::vector<int> vid(n, -1);
    for (size_t i = 0; i < n; i++)
        vid[i] = m.vertex_of_2d((int)i);
    return vid;
}

static double face_triangulate_orient(const ON_2dPoint &a, const ON_2dPoint &b, const ON_2dPoint &c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

struct face_triangulate_flip_ctx {
    const face_tri_mesh *m;
    const std::vector<ON_2dPoint> *pts;
    std::vector<int> vid;
    std::vector<const ON_3dVector *> n3; /* the normal behind each 2-D point, or null */
    std::vector<mesh_tri> *tris;
    /* 2-D edge -> its one or two triangles; vertex edge -> triangles using
     * it (both keyed in mesh_uedge's order).  Only looked up: the flips
     * walk a queue of their own. */
    edge_key_map<std::pair<int, int>> adj;
    edge_key_map<int> space_edges;
    /* The loops' edges, in 2-D indices: asked of every edge the flips
     * try, so hashed rather than searched. */
    edge_key_map<char> fixed;
};

/* Fills adj with the one or two triangles (indices into tris; -1 for none)
 * beside each edge of tris, a triangulation of points 0..n-1.  False when
 * a corner lies outside that range or an edge has three triangles: then
 * tris is no triangulation of those points and adj is partial. */
static bool face_triangulate_adjacency(const std::vector<mesh_tri> &tris, size_t n,
                                       edge_key_map<std::pair<int, int>> &adj)
{
    for (size_t t = 0; t < tris.size(); t++) {
        for (int k = 0; k < 3; k++) {
            int a = tris[t].v[k], b = tris[t].v[(k + 1) % 3];
            if (a < 0 || b < 0 || (size_t)a >= n || (size_t)b >= n)
                return false;
            mesh_uedge e(a, b);
            std::pair<int, int> *it = adj.find(e.v[0], e.v[1]);
            if (!it)
                adj(e.v[0], e.v[1]) = std::make_pair((int)t, -1);
            else if (it->second < 0)
                it->second = (int)t;
            else
                return false;
        }
    }
    return true;
}

static const ON_3dPoint &face_triangulate_p3(const face_triangulate_flip_ctx &c, int i2)
{
    return *c.m->points[c.vid[i2]];
}

/* The normal stored at mesh vertex v, or null (none, or a pole's unset
 * marker). */
static const ON_3dVector *face_triangulate_vertex_normal(const face_tri_mesh &m, int v)
{
    auto it = m.normal_map.find(v);
    if (it == m.normal_map.end() || it->second < 0 || (size_t)it->second >= m.normals.size())
        return nullptr;
    const ON_3dVector *n = m.normals[it->second];
    return n && n->IsValid() && n->Length() > 0.0 ? n : nullptr;
}

/* The normal stored at the vertex behind 2-D point i2, or null; looked
 * up once per point when the flips start (the flips ask for each many
 * times). */
static const ON_3dVector *face_triangulate_n3(const face_triangulate_flip_ctx &c, int i2)
{
    return c.n3[i2];
}

/* (q - p) . (nq - np) for the edge from 2-D point i to j: eight times the
 * edge's sagitta over a surface of its end normals' turn. */
static double face_triangulate_bend(const face_triangulate_flip_ctx &c, int i, int j)
{
    /* The differences and the dot product written out: the same steps as
     * the point and vector operators, without two calls per edge tried. */
    const ON_3dPoint &p = face_triangulate_p3(c, i), &q = face_triangulate_p3(c, j);
    const ON_3dVector &np = *face_triangulate_n3(c, i), &nq = *face_triangulate_n3(c, j);
    const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    const double ex = nq.x - np.x, ey = nq.y - np.y, ez = nq.z - np.z;
    return dx * ex + dy * ey + dz * ez;
}

/* How far a triangle stands off the surface its vertex normals describe,
 * from the bends of its edges i-j, j-k, k-i in turn: the larger of its
 * middle's distance, a ninth of its edges' sagittas summed with their
 * signs (a saddle's cancel), and its largest edge sagitta. */
static double face_triangulate_off3(double e0, double e1, double e2)
{
    double off = std::fabs(e0 + e1 + e2) / 18.0;
    for (double b : { e0, e1, e2 })
        off = std::max(off, std::fabs(b) / 8.0);
    return off;
}

/* The shape of triangle i, j, k in space: 4 sqrt(3) area over the sum of
 * its squared sides, 1 when equilateral, 0 when flat. */
static double face_triangulate_shape(const face_triangulate_flip_ctx &c, int i, int j, int k)
{
    const ON_3dPoint &a = face_triangulate_p3(c, i), &b = face_triangulate_p3(c, j);
    const ON_3dPoint &d = face_triangulate_p3(c, k);
    double sides = (b - a) * (b - a) + (d - b) * (d - b) + (a - d) * (a - d);
    double area2 = ON_CrossProduct(b - a, d - a).Length();
    return sides > 0.0 ? 2.0 * std::sqrt(3.0) * area2 / sides : 0.0;
}

/* The cosine between triangle i, j, k run that way and its vertex
 * normals' mean (0 when either has no direction). */
static double face_triangulate_facing(const face_triangulate_flip_ctx &c, int i, int j, int k)
{
    const ON_3dPoint &a = face_triangulate_p3(c, i), &b = face_triangulate_p3(c, j);
    ON_3dVector n = ON_CrossProduct(b - a, face_triangulate_p3(c, k) - a);
    ON_3dVector s =
        *face_triangulate_n3(c, i) + *face_triangulate_n3(c, j) + *face_triangulate_n3(c, k);
    double l = n.Length() * s.Length();
    return l > 0.0 ? n * s / l : 0.0;
}

static void face_triangulate_link(face_triangulate_flip_ctx &c, int a, int b, int tri, int old)
{
    mesh_uedge e(a, b);
    std::pair<int, int> *it = c.adj.find(e.v[0], e.v[1]);
    if (!it) {
        c.adj(e.v[0], e.v[1]) = std::make_pair(tri, -1);
        return;
    }
    if (it->first == old)
        it->first = tri;
    else if (it->second == old)
        it->second = tri;
}

/* The corner of triangle t not on edge a-b, and whether t runs a to b. */
static int face_triangulate_third(const mesh_tri &t, int a, int b, bool *forward)
{
    for (int k = 0; k < 3; k++) {
        if (t.v[k] != a && t.v[k] != b) {
            *forward = t.v[(k + 1) % 3] == a;
            return t.v[k];
        }
    }
    *forward = false;
    return -1;
}

/* Flips edge e when the quad round it is convex in parameter space, has
 * four distinct vertices with a point and a normal each, its new diagonal
 * is no edge in space yet, the new pair faces the way the old one did, it
 * lies closer to the surface and is no worse than half as well shaped;
 * true when it flipped. */
static bool face_triangulate_try_flip(face_triangulate_flip_ctx &c, const mesh_uedge &e,
                                      std::deque<mesh_uedge> &queue)
{
    if (c.fixed.contains(e.v[0], e.v[1]))
        return false;
    const std::pair<int, int> *it = c.adj.find(e.v[0], e.v[1]);
    if (!it || it->second < 0)
        return false;
    int t1 = it->first, t2 = it->second;
    std::vector<mesh_tri> &tris = *c.tris;
    bool fw1, fw2;
    int a = e.v[0], b = e.v[1];
    int p = face_triangulate_third(tris[t1], a, b, &fw1);
    int q = face_triangulate_third(tris[t2], a, b, &fw2);
    if (p < 0 || q < 0 || fw1 == fw2)
        return false;
    if (!fw1) {
        /* name the corners so t1 runs a, b, p */
        std::swap(a, b);
    }
    const int corner[4] = { a, b, p, q };
    for (int k = 0; k < 4; k++) {
        if (c.vid[corner[k]] < 0)
            return false;
        for (int j = 0; j < k; j++)
            if (c.vid[corner[j]] == c.vid[corner[k]])
                return false;
    }
    mesh_uedge pq_space(c.vid[p], c.vid[q]), ab_space(c.vid[a], c.vid[b]);
    if (c.space_edges.contains(pq_space.v[0], pq_space.v[1]))
        return false;
    /* Convex in parameter space: both new triangles keep the quad's turn. */
    const std::vector<ON_2dPoint> &P = *c.pts;
    double quad =
        face_triangulate_orient(P[a], P[b], P[p]) + face_triangulate_orient(P[b], P[a], P[q]);
    double n1 = face_triangulate_orient(P[a], P[q], P[p]);
    double n2 = face_triangulate_orient(P[q], P[b], P[p]);
    double least = FACE_TRIANGULATE_FLIP_MIN_AREA * std::fabs(quad);
    if (!(quad * n1 > 0.0 && quad * n2 > 0.0 && std::fabs(n1) > least && std::fabs(n2) > least))
        return false;
    for (int k = 0; k < 4; k++)
        if (!face_triangulate_n3(c, corner[k]))
            return false;
    /* Closer to the surface, without turning the pair into slivers: the
     * straight lines of a cylinder give flat triangles along them no
     * distance at all.  Tested first: the tests are independent, and most
     * edges fail this one.  A bend is the same either way along its edge
     * (both factors change sign), so each of the six edges' is made once. */
    double ab = face_triangulate_bend(c, a, b), bp = face_triangulate_bend(c, b, p);
    double pa = face_triangulate_bend(c, p, a), aq = face_triangulate_bend(c, a, q);
    double qb = face_triangulate_bend(c, q, b), pq = face_triangulate_bend(c, p, q);
    double before = std::max(face_triangulate_off3(ab, bp, pa), face_triangulate_off3(ab, aq, qb));
    double after = std::max(face_triangulate_off3(aq, pq, pa), face_triangulate_off3(qb, bp, pq));
    if (!(after < before * (1.0 - FACE_TRIANGULATE_FLIP_EPS)))
        return false;
    /* Both old triangles face one way against their normals, both new
     * ones the same way, well clear of edge-on. */
    double f1 = face_triangulate_facing(c, a, b, p), f2 = face_triangulate_facing(c, b, a, q);
    double g1 = face_triangulate_facing(c, a, q, p), g2 = face_triangulate_facing(c, q, b, p);
    double side = f1 < 0.0 ? -1.0 : 1.0;
    if (!(side * f1 >= FACE_TRIANGULATE_MIN_COS && side * f2 >= FACE_TRIANGULATE_MIN_COS &&
          side * g1 >= FACE_TRIANGULATE_MIN_COS && side * g2 >= FACE_TRIANGULATE_MIN_COS))
        return false;
    double shape = std::min(face_triangulate_shape(c, a, b, p), face_triangulate_shape(c, b, a, q));
    double reshaped =
        std::min(face_triangulate_shape(c, a, q, p), face_triangulate_shape(c, q, b, p));
    if (!(reshaped >= FACE_TRIANGULATE_FLIP_SHAPE * shape))
        return false;
    /* t1 = a, b, p and t2 = b, a, q become a, q, p and q, b, p. */
    tris[t1] = mesh_tri(a, q, p);
    tris[t2] = mesh_tri(q, b, p);
    c.adj.erase(e.v[0], e.v[1]);
    mesh_uedge pq2(p, q);
    c.adj(pq2.v[0], pq2.v[1]) = std::make_pair(t1, t2);
    face_triangulate_link(c, a, q, t1, t2);
    face_triangulate_link(c, b, p, t2, t1);
    if (--c.space_edges(ab_space.v[0], ab_space.v[1]) <= 0)
        c.space_edges.erase(ab_space.v[0], ab_space.v[1]);
    c.space_edges(pq_space.v[0], pq_space.v[1]) += 2;
    queue.push_back(mesh_uedge(a, q));
    queue.push_back(mesh_uedge(q, b));
    queue.push_back(mesh_uedge(b, p));
    queue.push_back(mesh_uedge(p, a));
    return true;
}

/* Flips edges of the parameter-space triangulation tris (2-D indices)
 * while that brings its triangles closer to the surface, as the vertex
 * normals tell: only edges inside the loops (fixed holds the loops'
 * edges), only where the triangulation stays valid in parameter space.
 * A Delaunay triangulation in parameters is only as good as the
 * parameters are even: where the surface is shorter in space in one
 * direction than in its parameters (round the inside of a torus) it joins
 * samples across rows, and those long triangles stand far off the
 * surface.  Each flip lowers the larger distance of its pair, so the
 * flips end; a bound by the triangle count guards them all the same. */
static void face_triangulate_space_flips(const face_tri_mesh &m, const std::vector<ON_2dPoint> &pts,
                                         std::vector<mesh_tri> &tris,
                                         const std::set<mesh_uedge> &fixed)
{
    face_triangulate_flip_ctx c;
    c.m = &m;
    c.pts = &pts;
    c.vid = face_triangulate_vertices(m, pts.size());
    c.n3.assign(c.vid.size(), nullptr);
    for (size_t i = 0; i < c.vid.size(); i++)
        if (c.vid[i] >= 0)
            c.n3[i] = face_triangulate_vertex_normal(m, c.vid[i]);
    c.tris = &tris;
    c.fixed.reserve(fixed.size());
    for (const mesh_uedge &e : fixed)
        c.fixed(e.v[0], e.v[1]) = 1;
    c.adj.reserve(2 * tris.size());
    c.space_edges.reserve(2 * tris.size());
    if (!face_triangulate_adjacency(tris, pts.size(), c.adj))
        return; /* not a triangulation of these points: leave it */
    for (size_t t = 0; t < tris.size(); t++) {
        const mesh_tri &tri = tris[t];
        for (int k = 0; k < 3; k++) {
            int a = tri.v[k], b = tri.v[(k + 1) % 3];
            if (c.vid[a] >= 0 && c.vid[b] >= 0) {
                mesh_uedge e(c.vid[a], c.vid[b]);
                c.space_edges(e.v[0], e.v[1])++;
            }
        }
    }
    std::deque<mesh_uedge> queue;
    std::vector<mesh_uedge> edges; /* in edge order, as the first queue */
    edges.reserve(c.adj.size());
    c.adj.for_each(
        [&](int a, int b, const std::pair<int, int> &) { edges.push_back(mesh_uedge(a, b)); });
    std::sort(edges.begin(), edges.end());
    queue.assign(edges.begin(), edges.end());
    size_t flips = 0, most = FACE_TRIANGULATE_FLIPS_PER_TRI * tris.size();
    while (!queue.empty() && flips < most) {
        mesh_uedge e = queue.front();
        queue.pop_front();
        if (face_triangulate_try_flip(c, e, queue))
            flips++;
    }
}

/* The triangles on each 2-D edge, in the order added (only looked up):
 * each edge's list is a chain through one array, its ends in a map on an
 * arena, so a pass makes no block per edge. */
class face_triangulate_edge_users {
  public:
    explicit face_triangulate_edge_users(size_t tri_count) : ends_(&arena_)
    {
        ends_.reserve(2 * tri_count);
        links_.reserve(3 * tri_count);
    }
    void add(const mesh_uedge &e, size_t tri)
    {
        size_t at = links_.size();
        links_.push_back({ tri, NONE });
        auto ins = ends_.emplace(e, std::pair<size_t, size_t>(at, at));
        if (!ins.second) {
            links_[ins.first->second.second].next = at;
            ins.first->second.second = at;
        }
    }
    /* The first link of e's list, or NONE. */
    size_t first(const mesh_uedge &e) const
    {
        auto it = ends_.find(e);
        return it == ends_.end() ? NONE : it->second.first;
    }
    size_t tri(size_t link) const
    {
        return links_[link].tri;
    }
    size_t next(size_t link) const
    {
        return links_[link].next;
    }
    static constexpr size_t NONE = SIZE_MAX;

  private:
    struct link {
        size_t tri, next;
    };
    std::pmr::monotonic_buffer_resource arena_;
    std::pmr::unordered_map<mesh_uedge, std::pair<size_t, size_t>, mesh_uedge_hash> ends_;
    std::vector<link> links_;
};

/* The vertices that some parameter-space triangle reaches at two corners:
 * the one point of a collapsed trim (an apex, a pole). */
static std::set<int> face_triangulate_collapsed(const std::vector<mesh_tri> &mapped)
{
    std::set<int> out;
    for (const mesh_tri &t : mapped)
        for (int k = 0; k < 3; k++)
            if (t.v[k] >= 0 && t.v[k] == t.v[(k + 1) % 3])
                out.insert(t.v[k]);
    return out;
}

/* Marks in drop, for collapsed vertex a, every pocket: a group of
 * parameter-space triangles not touching a, joined by their edges, that
 * the triangles at a enclose on every side (no edge of the group is on the
 * face's loops), together with the triangles at a across its rim; returns
 * the triangles marked.  In space every rim edge runs into the one point,
 * so the group and its rim close into a bubble: a vertex where the fan
 * round the point enters and leaves the bubble has its edge to the point
 * in four triangles.  Removing the bubble leaves every other edge as it
 * was, each removed edge's two uses going together. */
static size_t face_triangulate_pockets_at(const std::vector<mesh_tri> &cdt,
                                          const std::vector<mesh_tri> &mapped,
                                          const face_triangulate_edge_users &edges, int a,
                                          std::vector<char> &drop)
{
    size_t n = cdt.size(), marked = 0;
    std::vector<char> seen(n, 0);
    for (size_t start = 0; start < n; start++) {
        if (seen[start] || mapped[start].has_vertex(a))
            continue;
        std::vector<size_t> group(1, start), rim;
        seen[start] = 1;
        bool enclosed = true;
        for (size_t g = 0; g < group.size(); g++) {
            const mesh_tri &t = cdt[group[g]];
            for (int k = 0; k < 3; k++) {
                size_t across = 0;
                for (size_t l = edges.first(mesh_uedge(t.v[k], t.v[(k + 1) % 3]));
                     l != face_triangulate_edge_users::NONE; l = edges.next(l)) {
                    size_t o = edges.tri(l);
                    if (o == group[g])
                        continue;
                    across++;
                    if (mapped[o].has_vertex(a)) {
                        rim.push_back(o);
                    } else if (!seen[o]) {
                        seen[o] = 1;
                        group.push_back(o);
                    }
                }
                if (across == 0)
                    enclosed = false; /* an edge of the face's loops */
            }
        }
        if (!enclosed || rim.empty())
            continue;
        group.insert(group.end(), rim.begin(), rim.end());
        bool apart = true; /* a bubble sharing triangles with one taken stays */
        for (size_t i : group)
            apart = apart && !drop[i];
        if (!apart)
            continue;
        for (size_t i : group)
            drop[i] = 1;
        marked += group.size();
    }
    return marked;
}

/* Marks in drop the triangles of tris (2-D indices; mapped holds them on
 * the mesh's vertices) of every pocket at every collapsed vertex
 * (face_triangulate_pockets_at), logging each vertex's count. */
static void face_triangulate_pockets(const face_tri_mesh &m, const std::vector<mesh_tri> &tris,
                                     const std::vector<mesh_tri> &mapped, std::vector<char> &drop)
{
    std::set<int> collapsed = face_triangulate_collapsed(mapped);
    if (collapsed.empty())
        return;
    face_triangulate_edge_users edges(tris.size());
    for (size_t i = 0; i < tris.size(); i++)
        for (int k = 0; k < 3; k++)
            edges.add(mesh_uedge(tris[i].v[k], tris[i].v[(k + 1) % 3]), i);
    for (int a : collapsed) {
        size_t marked = face_triangulate_pockets_at(tris, mapped, edges, a, drop);
        if (marked)
            ku_log("%d: pocket of %zu triangles closed at vertex %d removed\n", m.face_index,
                   marked, a);
    }
}

/* The rings of a face's loops, in 2-D indices (each closed, first index
 * repeated), with the point array the triangulator takes. */
struct face_triangulate_rings {
    const std::vector<ON_2dPoint> *pts;
    const std::vector<int> *outer;
    const std::vector<std::vector<int>> *holes;
    const int **hole_ptrs;
    const size_t *hole_lens;
};

/* One triangulation of m's loops with the samples steiner: the raw
 * triangles into m.cdt_tris, and into kept the triangles on the mesh's
 * vertices, pole fans and space flips made, pockets left out.  The
 * triangulator's result. */
static int face_triangulate_pass(face_tri_mesh &m, const face_triangulate_rings &r,
                                 const std::vector<int> &steiner, std::vector<mesh_tri> &kept)
{
    const std::vector<int> &outer = *r.outer;
    int *faces = nullptr;
    int nfaces = 0;
    int rc = kg_nested_polygon_triangulate(
        &faces, &nfaces, nullptr, nullptr, outer.data(), outer.size(), r.hole_ptrs, r.hole_lens,
        r.holes->size(), steiner.empty() ? nullptr : steiner.data(), steiner.size(),
        reinterpret_cast<const point2d_t *>(r.pts->data()), m.points_2d.size(),
        KG_TRI_CONSTRAINED_DELAUNAY);
    m.cdt_tris.clear();
    if (rc == 0) {
        for (int i = 0; i < nfaces; i++)
            m.cdt_tris.push_back(mesh_tri(faces[3 * i], faces[3 * i + 1], faces[3 * i + 2]));
        ku_free(faces, "faces array");
    }

    /* Round a pole the 2-D triangulation's choice does not hold in space:
     * a fan triangle whose far corners lie on one meridian stands across
     * the surface, and the repair cannot always grow a patch from it.
     * Those are flipped before the mapping; cdt_tris keeps the raw ones. */
    std::vector<mesh_tri> flipped(m.cdt_tris);
    std::vector<const std::vector<int> *> rings = { &outer };
    for (const std::vector<int> &h : *r.holes)
        rings.push_back(&h);
    if (m.flip_pole_fans)
        pole_fan_flip(m, rings, flipped);

    std::set<mesh_uedge> fixed;
    for (const std::vector<int> *ring : rings)
        for (size_t i = 0; i + 1 < ring->size(); i++)
            fixed.insert(mesh_uedge((*ring)[i], (*ring)[i + 1]));
    /* Edges along the crease lines are kept, by the flips too: a triangle
     * across a crease cuts into the solid there. */
    size_t open_creases = crease_recover(*r.pts, m.creases, m.crease_tol, flipped, fixed);
    if (open_creases)
        ku_log("%d: %zu crease edges not recovered\n", m.face_index, open_creases);
    face_triangulate_space_flips(m, *r.pts, flipped, fixed);

    m.mapped_cdt_tris = flipped;
    std::vector<mesh_tri> mapped = face_triangulate_mapped(m, flipped);
    /* Mapping every triangle as it comes, a column of samples under an
     * apex that both neighbouring cuts of the collapsed trim reach (the
     * parameters stretch the apex's one point to a side, samples crowd
     * under it) left a closed bubble in the face and an edge in four
     * triangles: the face was refused as self-intersecting. */
    std::vector<char> drop(mapped.size(), 0);
    face_triangulate_pockets(m, flipped, mapped, drop);
    kept.clear();
    for (size_t i = 0; i < mapped.size(); i++) {
        const mesh_tri &t = mapped[i];
        if (!drop[i] && t.v[0] >= 0 && t.v[1] >= 0 && t.v[2] >= 0)
            kept.push_back(t); /* not in a pocket, every 2-D point a vertex */
    }
    return rc;
}

/* The samples (2-D indices) that are the third corner of a triangle of
 * kept on an edge of the face's loops (an edge in space: a pole's fan
 * reaches it from another pole point) that would lean away from the
 * surface, or stand edge on, once the face is oriented.  Such a sample
 * lies past the edge's chord in space: beside a crease that the face
 * meets nearly edge on (a superellipsoid's seams for east-west exponents
 * just above 2) the surface keeps within the chord's sagitta of the
 * meridian plane, so the sample next to the edge folds its triangle over.
 * No patch can enclose it (it projects outside the edge that bounds
 * every patch), so the repair's growth cycled; left out, the loops reach
 * the samples further in. */
static std::set<int> face_triangulate_edge_folds(const face_tri_mesh &m,
                                                 const face_triangulate_rings &r,
                                                 const std::vector<mesh_tri> &kept)
{
    std::set<mesh_uedge> loop_edges;
    std::vector<const std::vector<int> *> rings = { r.outer };
    for (const std::vector<int> &h : *r.holes)
        rings.push_back(&h);
    for (const std::vector<int> *ring : rings)
        for (size_t i = 0; i + 1 < ring->size(); i++) {
            int a = m.vertex_of_2d((*ring)[i]), b = m.vertex_of_2d((*ring)[i + 1]);
            if (a >= 0 && b >= 0 && a != b)
                loop_edges.insert(mesh_uedge(a, b));
        }
    std::map<int, int> sample_of; /* vertex -> its sample's 2-D index */
    for (int i : m.sample_points) {
        int v = m.vertex_of_2d(i);
        if (v >= 0)
            sample_of[v] = i;
    }
    bool face_turned = face_triangulate_face_turned(m, kept);
    std::set<int> out;
    for (const mesh_tri &t : kept) {
        for (int k = 0; k < 3; k++) {
            auto s = sample_of.find(t.v[(k + 2) % 3]);
            if (s == sample_of.end() || !loop_edges.count(mesh_uedge(t.v[k], t.v[(k + 1) % 3])))
                continue;
            ON_3dVector tn = m.tri_normal(t), sn = m.surface_normal(t);
            if (!(tn.Length() > 0.0 && sn.Length() > 0.0))
                continue;
            double c = (face_turned ? -1.0 : 1.0) * (tn * sn);
            if (c < FACE_TRIANGULATE_MIN_COS)
                out.insert(s->second);
        }
    }
    return out;
}

bool face_tri_mesh::loop_triangles(std::vector<mesh_tri> &kept, bool *ran)
{
    kept.clear();
    *ran = false;
    if (!outer_loop.closed()) {
        ku_log("%d: outer loop reports not closed!\n", face_index);
        return false;
    }
    for (auto &kv : inner_loops) {
        if (!kv.second->closed()) {
            ku_log("inner loop reports not closed!\n");
            return false;
        }
    }
    std::vector<ON_2dPoint> pts(points_2d);
    pts.push_back(ON_2dPoint());
    std::vector<int> steiner(sample_points.begin(), sample_points.end());
    std::vector<int> outer = outer_loop.outer_point_indices();
    if (outer.empty())
        return false;
    std::vector<std::vector<int>> hole_rings;
    for (auto &kv : inner_loops) {
        hole_rings.push_back(kv.second->outer_point_indices());
        if (hole_rings.back().empty())
            return false;
    }
    std::vector<const int *> holes;
    std::vector<size_t> hole_lens;
    for (const std::vector<int> &h : hole_rings) {
        holes.push_back(h.data());
        hole_lens.push_back(h.size());
    }

    face_triangulate_rings r = { &pts, &outer, &hole_rings, holes.empty() ? nullptr : holes.data(),
                                 hole_lens.empty() ? nullptr : hole_lens.data() };
    *ran = true;
    int rc = face_triangulate_pass(*this, r, steiner, kept);
    for (size_t round = 0; rc == 0 && drop_edge_folds && round < FACE_TRIANGULATE_FOLD_ROUNDS;
         round++) {
        std::set<int> folding = face_triangulate_edge_folds(*this, r, kept);
        if (folding.empty())
            break;
        std::vector<int> fewer;
        for (int i : steiner)
            if (!folding.count(i))
                fewer.push_back(i);
        ku_log("%d: %zu samples folding over the face's edges left out\n", face_index,
               steiner.size() - fewer.size());
        steiner.swap(fewer);
        rc = face_triangulate_pass(*this, r, steiner, kept);
    }
    return rc == 0;
}

void face_tri_mesh::set_loop_triangles(const std::vector<mesh_tri> &kept)
{
    tris.clear();
    tri_order.remove_all();
    vertex_edges.clear();
    vertex_tris.clear();
    edge_tri.clear();
    uedge_tris.clear();
    boundary_dirty = true;
    /* Room for every edge at once: the maps would otherwise be hashed
     * again several times as the face's triangles go in. */
    edge_tri.reserve(3 * kept.size());
    uedge_tris.reserve(3 * kept.size() / 2 + 16);
    tris.reserve(kept.size());

    std::vector<face_triangulate_normals> normals;
    normals.reserve(kept.size());
    for (const mesh_tri &t : kept)
        normals.push_back(face_triangulate_normals_of(*this, t));
    bool face_turned = face_triangulate_face_turned(normals);
    for (size_t i = 0; i < kept.size(); i++) {
        mesh_tri t = kept[i];
        if (face_triangulate_turned(*this, t, normals[i], face_turned)) {
            int swap = t.v[1];
            t.v[1] = t.v[2];
            t.v[2] = swap;
        }
        /* Two parameter-space triangles on either side of an edge that
         * runs into a pole both reach the pole's one point: the same
         * triangle twice, facing both ways.  The pair encloses nothing and
         * each of its edges keeps its balance without it: both go. */
        bool degenerate = t.v[0] == t.v[1] || t.v[1] == t.v[2] || t.v[0] == t.v[2];
        uint64_t twin = degenerate ? MESH_TRI_UNSET : face_triangulate_reverse_twin(*this, t);
        if (twin != MESH_TRI_UNSET) {
            ku_log("%d: folded triangle pair %d,%d,%d removed\n", face_index, t.v[0], t.v[1],
                   t.v[2]);
            remove_triangle(tris[twin]);
            continue;
        }
        add_triangle(t);
    }
}

bool face_tri_mesh::triangulate_loops()
{
    std::vector<mesh_tri> kept;
    bool ran = false;
    bool ok = loop_triangles(kept, &ran);
    if (ran)
        set_loop_triangles(kept);
    return ok;
}

void face_tri_mesh::fit_loop_plane(loop_polygon &lp)
{
    std::set<int> verts;
    auto collect = [&](int poly_index) {
        auto it = lp.poly_to_mesh.find(poly_index);
        if (it != lp.poly_to_mesh.end() && vertex_valid(it->second))
            verts.insert(it->second);
    };
    for (const polygon_edge *e : lp.poly_edges) {
        collect(e->v[0]);
        collect(e->v[1]);
    }
    for (int i : lp.interior_points)
        collect(i);
    if (verts.empty())
        return;

    ON_3dVector avg(0.0, 0.0, 0.0);
    int with_normal = 0;
    for (int v : verts) {
        auto it = normal_map.find(v);
        if (it == normal_map.end() || it->second < 0 || (size_t)it->second >= normals.size() ||
            !normals[it->second] || !normals[it->second]->IsValid())
            continue; /* no normal, or a pole's unset marker */
        avg += *normals[it->second];
        with_normal++;
    }
    if (with_normal == 0)
        return; /* nothing to orient the fit by: keep the projection */
    avg = avg / (double)with_normal;

    std::vector<point_t> fit(verts.size() + 1);
    size_t n = 0;
    for (int v : verts) {
        fit[n][0] = points[v]->x;
        fit[n][1] = points[v]->y;
        fit[n][2] = points[v]->z;
        n++;
    }
    point_t centre;
    vect_t normal;
    if (kn_fit_plane(centre, normal, (long)n, fit.data()) != 0)
        return;
    ON_3dVector fn(normal[0], normal[1], normal[2]);
    if (fn * avg < 0.0)
        fn = -fn;
    ON_Plane plane(ON_3dPoint(centre[0], centre[1], centre[2]), fn);
    if (!plane.IsValid())
        return;

    std::vector<ON_2dPoint> saved(lp.poly_points);
    for (size_t i = 0; i < lp.poly_points.size(); i++) {
        auto it = lp.poly_to_mesh.find((int)i);
        if (it == lp.poly_to_mesh.end() || !vertex_valid(it->second))
            continue;
        double s = 0.0, t = 0.0;
        if (plane.ClosestPointTo(*points[it->second], &s, &t))
            lp.poly_points[i] = ON_2dPoint(s, t);
    }
    lp.moved_points();
    bool keep = lp.closed();
    if (keep) {
        for (int i : lp.interior_points) {
            if (!lp.point_in_polygon(i, false)) {
                keep = false;
                break;
            }
        }
    }
    if (!keep) {
        lp.poly_points = saved;
        lp.moved_points();
        return;
    }
    lp.fit_plane = plane;
}

bool face_tri_mesh::triangulate_patch(loop_polygon &lp, bool use_fit_plane)
{
    if (use_fit_plane)
        fit_loop_plane(lp);
    if (!lp.cdt(KG_TRI_CONSTRAINED_DELAUNAY))
        return false;
    size_t flipped = 0, total = lp.patch_tris.size();
    for (const mesh_tri &t : lp.patch_tris)
        if (tri_normal(t) * surface_normal(t) < 0.0)
            flipped++;
    if (flipped > total / 2) {
        mesh_tri_set turned;
        for (const mesh_tri &t : lp.patch_tris) {
            mesh_tri r = t;
            r.v[1] = t.v[2];
            r.v[2] = t.v[1];
            turned.insert(r);
        }
        lp.patch_tris.swap(turned);
        ku_log("flipping tris\n");
    } else if (flipped != 0 && flipped != total) {
        ku_log("NOT flipping tris, adding %zd flipped tris\n", flipped);
    } else {
        ku_log("NOT flipping tris, OK\n");
    }
    return true;
}

} // namespace kbm
