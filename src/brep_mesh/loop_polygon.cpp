/*
 * loop_polygon.cpp: editing, ring queries and triangulation of the
 * mesher's 2-D loop polygon.
 *
 * Invariant: every edge is created by `new_edge` (which registers and
 * links it) and destroyed by one of the
 * two removals (which unregister and unlink it), so `poly_edges`,
 * `point_edges` and the links always agree.  Messages go through ku_log.
 */
#include "brep_mesh/loop_polygon.h"

#include "kg/tri.h"
#include "kg/trimesh.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "nurbs/kon_line.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kbm {

// This one tolerance both cuts the ends off the crossing parameters and serves as the near-zero
// score in `approach_cosine`.
static const double LOOP_POLYGON_EPS = 1.0 / 4294967296.0; /* 2^-32 */

// The polygon owns its edges through `poly_edges`; the pointers in `point_edges` and in the links
// are borrowed, so one delete per entry here is enough.
loop_polygon::~loop_polygon()
{
    for (polygon_edge *e : poly_edges)
        delete e;
}

// The polygon index is the position in `poly_points`. Adding a mesh vertex twice makes two points:
// both map back to it through `poly_to_mesh`, while `mesh_to_poly` and, for equal coordinates,
// `poly_point_index` keep the later one. `shape_version` stays put, as the crossing check compares
// the point count itself.
int loop_polygon::add_polygon_point(const ON_2dPoint &p, int mesh_index)
{
    poly_points.push_back(p);
    int idx = (int)poly_points.size() - 1;
    poly_point_index[p] = idx;
    poly_to_mesh[idx] = mesh_index;
    mesh_to_poly[mesh_index] = idx;
    return idx;
}

polygon_edge *loop_polygon::new_edge(int from, int to)
{
    polygon_edge *e = new polygon_edge;
    e->polygon = this;
    e->v[0] = from;
    e->v[1] = to;
    // `new_edges_keep_clean` tells new edges from checked ones by this rising number, so it must
    // not be reused after a removal.
    e->seq = next_seq++;
    shape_version++;
    poly_edges.insert(e);
    point_edges[from].insert(e);
    point_edges[to].insert(e);
    /* Link to the edges that meet it; of several, the last in order wins
     * the new edge's own link. */
    for (polygon_edge *o : point_edges[from]) {
        // The edge is already registered at its own ends, so without the `o != e` test an edge
        // from a point to itself would link to itself.
        if (o != e && o->v[1] == from) {
            e->prev = o;
            // Every edge ending here is pointed at the new one, even if it had a next edge. Where
            // more than two ends meet, links can therefore be one-sided, which is why
            // `unlink_edge` scans the points as well as following the links.
            o->next = e;
        }
    }
    for (polygon_edge *o : point_edges[to]) {
        if (o != e && o->v[0] == to) {
            e->next = o;
            o->prev = e;
        }
    }
    return e;
}

// Adds an edge whose direction is taken from its neighbours rather than from the argument order,
// so that the ring keeps running one way. With 0->1 and 1->2 present, `add_edge(0, 2)` finds 1->2
// coming in at 2 and 0->1 going out at 0, and so makes 2->0. With no neighbours it makes a->b.
polygon_edge *loop_polygon::add_edge(int a, int b)
{
    if (a == -1)
        return nullptr;
    /* Start candidate: end of the last edge ending at a or b; end
     * candidate: start of the last edge starting at a or b. */
    const polygon_edge *last_in = nullptr, *last_out = nullptr;
    for (int p : { a, b }) {
        auto it = point_edges.find(p);
        if (it == point_edges.end())
            continue;
        for (const polygon_edge *o : it->second) {
            if (o->v[1] == p && (!last_in || o->seq > last_in->seq))
                last_in = o;
            if (o->v[0] == p && (!last_out || o->seq > last_out->seq))
                last_out = o;
        }
    }
    int v1 = last_in ? last_in->v[1] : -1;
    int v2 = last_out ? last_out->v[0] : -1;
    // A missing end takes whichever argument the other end did not use. If just an edge leaving a
    // is found, v2 is a, so v1 becomes b and the new edge leads into it.
    if (v1 == -1)
        v1 = (v2 == a) ? b : a;
    if (v2 == -1)
        v2 = (v1 == a) ? b : a;
    polygon_edge *e = new_edge(v1, v2);
    // The key is the undirected pair of polygon indices, which lets `shared_edge_count` match a
    // triangle side in either direction.
    active_edges.insert(mesh_uedge(v1, v2));
    used_points.insert(v1);
    used_points.insert(v2);
    return e;
}

// Takes the direction as given and leaves `active_edges` and `used_points` alone, so triangles are
// not counted as sharing an edge made this way. `remove_ordered_edge` is its counterpart.
polygon_edge *loop_polygon::add_ordered_edge(int a, int b)
{
    if (a == -1)
        return nullptr;
    return new_edge(a, b);
}

// Clears every link that leads to e. Linked edges share an end point with it, so scanning both
// points finds them, including those e does not link back to. The callers take e out of
// `point_edges` first and delete it afterwards.
void loop_polygon::unlink_edge(polygon_edge *e)
{
    for (int k = 0; k < 2; k++) {
        auto it = point_edges.find(e->v[k]);
        if (it == point_edges.end())
            continue;
        for (polygon_edge *o : it->second) {
            if (o->next == e)
                o->next = nullptr;
            if (o->prev == e)
                o->prev = nullptr;
        }
    }
    if (e->prev && e->prev->next == e)
        e->prev->next = nullptr;
    if (e->next && e->next->prev == e)
        e->next->prev = nullptr;
}

// Removes one edge between a and b in either direction, and does nothing if there is none. This is
// the counterpart of `add_edge`, so it also updates `active_edges` and the point sets.
void loop_polygon::remove_edge(int a, int b)
{
    auto it = point_edges.find(a);
    if (it == point_edges.end())
        return;
    polygon_edge *e = nullptr;
    for (polygon_edge *o : it->second) {
        if ((o->v[0] == a && o->v[1] == b) || (o->v[0] == b && o->v[1] == a)) {
            e = o;
            break;
        }
    }
    if (!e)
        return;
    point_edges[a].erase(e);
    point_edges[b].erase(e);
    active_edges.erase(mesh_uedge(a, b));
    for (int p : { a, b }) {
        // A point that has lost its last edge is off the ring and becomes a target, for
        // `absorb_contained` to take up once the ring encloses it. Removing 1-2 while 2-3 remains
        // releases 1 but not 2.
        if (point_edges[p].empty()) {
            flipped_points.erase(p);
            target_points.insert(p);
        }
    }
    unlink_edge(e);
    poly_edges.erase(e);
    shape_version++;
    // By now no set and no link holds e; deleting it earlier would leave `unlink_edge` and the set
    // lookups reading freed memory.
    delete e;
}

// Matches a->b in that direction and ignores b->a. Unlike `remove_edge` it does not turn a point
// left without edges into a target, nor does it touch `active_edges` or `flipped_points`.
void loop_polygon::remove_ordered_edge(int a, int b)
{
    auto it = point_edges.find(a);
    if (it == point_edges.end())
        return;
    polygon_edge *e = nullptr;
    for (polygon_edge *o : it->second) {
        if (o->v[0] == a && o->v[1] == b) {
            e = o;
            break;
        }
    }
    if (!e)
        return;
    point_edges[a].erase(e);
    point_edges[b].erase(e);
    unlink_edge(e);
    poly_edges.erase(e);
    shape_version++;
    delete e;
}

// Takes edges in mesh vertex indices and returns the edges it made, which the polygon still owns.
// An edge with a vertex that has no polygon point is skipped without a message.
polygon_edge_set loop_polygon::replace_edges(const std::set<mesh_uedge> &remove,
                                             const std::set<mesh_uedge> &add)
{
    polygon_edge_set added;
    auto to_poly = [this](const mesh_uedge &m, mesh_uedge &out) {
        auto a = mesh_to_poly.find(m.v[0]);
        auto b = mesh_to_poly.find(m.v[1]);
        if (a == mesh_to_poly.end() || b == mesh_to_poly.end())
            return false;
        out = mesh_uedge(a->second, b->second);
        return true;
    };
    // Removal must come first because `add_edge` reads directions from the edges present. To put
    // point 3 into 0->1 of the ring 0->1->2->0, dropping 0-1 leaves 2->0 and 1->2, from which 0-3
    // becomes 0->3 and 3-1 becomes 3->1. With 0->1 still there, point 0 would supply both ends of
    // the first new edge.
    for (const mesh_uedge &m : remove) {
        mesh_uedge p;
        if (to_poly(m, p))
            remove_edge(p.v[0], p.v[1]);
    }
    for (const mesh_uedge &m : add) {
        mesh_uedge p;
        if (!to_poly(m, p))
            continue;
        polygon_edge *e = add_edge(p.v[0], p.v[1]);
        if (e)
            added.insert(e);
    }
    return added;
}

// True when the edges form one simple ring: at least three of them, no flipped points, no
// crossings, and a single walk along `next` that visits them all. It is not const because
// `self_intersects` can mark target points and updates its stored result.
bool loop_polygon::closed()
{
    if (poly_edges.size() < 3)
        return false;
    if (!flipped_points.empty())
        return false;
    if (self_intersects())
        return false;
    polygon_edge *first = *poly_edges.begin();
    size_t steps = 0;
    polygon_edge *e = first;
    do {
        steps++;
        // The walk may enter a cycle that does not contain the first edge and would then never
        // return to it; more steps than edges proves that.
        if (steps > poly_edges.size())
            return false;
        e = e->next;
    } while (e && e != first);
    // A null link means an open chain. Coming back early means some edges lie outside this loop,
    // as with two separate triangles, where the walk takes 3 steps out of 6 edges.
    if (!e || steps < poly_edges.size())
        return false;
    for (const polygon_edge *o : poly_edges)
        if (!o->prev || !o->next)
            return false;
    return true;
}

namespace {

struct loop_polygon_segment {
    const polygon_edge *e;
    double lo[2], hi[2];
};

// Accepts a parameter strictly between the ends, with a margin. Neighbouring ring edges meet at 0
// or 1 and so do not count as crossing, while two diagonals meeting at 0.5 do.
bool loop_polygon_param_inside(double t)
{
    return t >= 0.0 && t <= 1.0 && std::fabs(t) >= LOOP_POLYGON_EPS &&
           std::fabs(t - 1.0) >= LOOP_POLYGON_EPS;
}

} // namespace

/* The box of segment e (both points valid). */
static loop_polygon_segment loop_polygon_segment_of(const std::vector<ON_2dPoint> &pts,
                                                    const polygon_edge *e)
{
    const ON_2dPoint &p = pts[e->v[0]], &q = pts[e->v[1]];
    loop_polygon_segment s = { e,
                               { std::min(p.x, q.x), std::min(p.y, q.y) },
                               { std::max(p.x, q.x), std::max(p.y, q.y) } };
    return s;
}

/* Whether segments x and y cross away from their end points, tested as the
 * sweep over x tests them: a pair whose boxes meet, the one starting
 * further left (or made first, at a tie) first, so a pair gets the same
 * answer bit for bit whichever way it is found. */
static bool loop_polygon_segments_cross(const std::vector<ON_2dPoint> &pts,
                                        const loop_polygon_segment &x,
                                        const loop_polygon_segment &y)
{
    bool x_first = x.lo[0] != y.lo[0] ? x.lo[0] < y.lo[0] : x.e->seq < y.e->seq;
    const loop_polygon_segment &i = x_first ? x : y, &j = x_first ? y : x;
    // Segment i starts no further right than j, so this one comparison settles the overlap in x; y
    // has no such order and needs both.
    if (!(j.lo[0] <= i.hi[0]))
        return false;
    if (j.lo[1] > i.hi[1] || i.lo[1] > j.hi[1])
        return false;
    const polygon_edge *a = i.e, *b = j.e;
    const ON_2dPoint &a0 = pts[a->v[0]], &a1 = pts[a->v[1]];
    const ON_2dPoint &b0 = pts[b->v[0]], &b1 = pts[b->v[1]];
    kon::ON_Line la(ON_3dPoint(a0.x, a0.y, 0.0), ON_3dPoint(a1.x, a1.y, 0.0));
    kon::ON_Line lb(ON_3dPoint(b0.x, b0.y, 0.0), ON_3dPoint(b1.x, b1.y, 0.0));
    double ta = 0.0, tb = 0.0;
    if (!kon::ON_IntersectLineLine(la, lb, &ta, &tb, 0.0, false))
        return false;
    // Both parameters must be interior, so an edge whose end point merely touches the middle of
    // another is not reported.
    return loop_polygon_param_inside(ta) && loop_polygon_param_inside(tb);
}

// Counts edge ends rather than edges, so an edge from p to itself counts twice, in line with the
// sorted ends in `self_intersects`. A point on a simple ring has two.
size_t loop_polygon::point_end_count(int p) const
{
    auto it = point_edges.find(p);
    if (it == point_edges.end())
        return 0;
    size_t n = 0;
    for (const polygon_edge *e : it->second)
        n += (e->v[0] == p ? 1 : 0) + (e->v[1] == p ? 1 : 0);
    return n;
}

// Tries to extend an earlier clean result to the edges added since. True means still clean; false
// just means that the full check has to run, not that a crossing exists.
bool loop_polygon::new_edges_keep_clean() const
{
    // The shortcut needs an earlier check that found nothing and points that have not changed. A
    // changed point count matters because an edge skipped for an invalid end may have become
    // testable.
    if (checked_hit || checked_version == UINT64_MAX || checked_points != poly_points.size() ||
        checked_points_version != points_version)
        return false;
    /* Removing edges neither joins a third end to a point nor makes a
     * crossing; each pair of old edges was clean.  Only pairs with a new
     * edge are left to test. */
    for (auto n = poly_edges.rbegin(); n != poly_edges.rend() && (*n)->seq >= checked_next_seq;
         ++n) {
        const polygon_edge *e = *n;
        if (point_end_count(e->v[0]) > 2 || point_end_count(e->v[1]) > 2)
            return false;
        if (!point_valid(e->v[0]) || !point_valid(e->v[1]))
            continue;
        loop_polygon_segment se = loop_polygon_segment_of(poly_points, e);
        // Stopping at the edge itself tests each pair once. If edges 10 and 11 are new, 11 is
        // tested against 10 and all older ones, and 10 against the older ones.
        for (const polygon_edge *o : poly_edges) {
            if (o->seq >= e->seq)
                break; /* later new edges test this one themselves */
            if (!point_valid(o->v[0]) || !point_valid(o->v[1]))
                continue;
            if (loop_polygon_segments_cross(poly_points, se, loop_polygon_segment_of(poly_points, o)))
                return false;
        }
    }
    return true;
}

// Reports whether a point has more than two edge ends or two edges cross, and leaves the crossing
// edges in `crossing_edges`. It tries the stored result first, then the test of new edges alone,
// then the full check.
bool loop_polygon::self_intersects()
{
    if (checked_version == shape_version && checked_points == poly_points.size()) {
        /* Nothing it reads changed: the same answer, the same crossing
         * edges, and the same points marked again. */
        target_points.insert(checked_targets.begin(), checked_targets.end());
        return checked_hit;
    }
    if (new_edges_keep_clean()) {
        /* Still clean: no crossing edges, no targets marked. */
        crossing_edges.clear();
        checked_version = shape_version;
        // Moving this on means that the next quick test covers just the edges made from here on.
        // `checked_hit` is already false, as the shortcut required it.
        checked_next_seq = next_seq;
        return false;
    }
    checked_targets.clear();
    bool hit = false;
    crossing_edges.clear();
    /* The edge ends sorted: a point's uses are one run. */
    std::vector<int> ends;
    ends.reserve(2 * poly_edges.size());
    for (const polygon_edge *e : poly_edges) {
        ends.push_back(e->v[0]);
        ends.push_back(e->v[1]);
    }
    std::sort(ends.begin(), ends.end());
    for (size_t i = 0, j = 0; i < ends.size(); i = j) {
        for (j = i; j < ends.size() && ends[j] == ends[i]; j++) {
        }
        // Sorted ends 0 0 1 1 1 2 give point 1 a run of three, which is a hit. Points in
        // `brep_edge_verts` still count as hits but are not made targets.
        if (j - i > 2) {
            hit = true;
            if (!brep_edge_verts.count(ends[i])) {
                target_points.insert(ends[i]);
                checked_targets.push_back(ends[i]);
            }
        }
    }
    /* Every pair with meeting boxes is tested; a sweep over x finds the
     * same pairs as the all-pairs scan without its quadratic cost. */
    std::vector<loop_polygon_segment> segs;
    segs.reserve(poly_edges.size());
    for (const polygon_edge *e : poly_edges) {
        if (!point_valid(e->v[0]) || !point_valid(e->v[1]))
            continue;
        segs.push_back(loop_polygon_segment_of(poly_points, e));
    }
    std::sort(segs.begin(), segs.end(),
              [](const loop_polygon_segment &a, const loop_polygon_segment &b) {
                  return a.lo[0] != b.lo[0] ? a.lo[0] < b.lo[0] : a.e->seq < b.e->seq;
              });
    for (size_t i = 0; i < segs.size(); i++) {
        // The segments are sorted by left end, so once one starts beyond the right end of segment
        // i, all later ones do too and the inner loop can stop.
        for (size_t j = i + 1; j < segs.size() && segs[j].lo[0] <= segs[i].hi[0]; j++) {
            if (segs[j].lo[1] > segs[i].hi[1] || segs[i].lo[1] > segs[j].hi[1])
                continue;
            const polygon_edge *a = segs[i].e, *b = segs[j].e;
            if (loop_polygon_segments_cross(poly_points, segs[i], segs[j])) {
                hit = true;
                crossing_edges.insert(mesh_uedge(a->v[0], a->v[1]));
                crossing_edges.insert(mesh_uedge(b->v[0], b->v[1]));
            }
        }
    }
    checked_version = shape_version;
    checked_points = poly_points.size();
    checked_points_version = points_version;
    checked_next_seq = next_seq;
    checked_hit = hit;
    return hit;
}

// An invalid index or a polygon that is not closed gives false whatever `flip` says. The `closed`
// test also guarantees the non-empty edge set that the two helpers need.
bool loop_polygon::point_in_polygon(int i, bool flip)
{
    if (i == -1 || !point_valid(i))
        return false;
    if (!closed())
        return false;
    std::vector<ON_2dPoint> line;
    bool ring = ring_points(line);
    return point_in_ring(i, flip, ring, line);
}

// Collects the ring's coordinates with the first point repeated at the end: 0->1->2->0 gives the
// points 0, 1, 2, 0. There must be at least one edge; on failure `line` may be partly filled.
bool loop_polygon::ring_points(std::vector<ON_2dPoint> &line) const
{
    line.clear();
    const polygon_edge *first = *poly_edges.begin();
    if (!point_valid(first->v[0]) || !point_valid(first->v[1]))
        return false; /* an edge to a point the polygon does not have */
    line.reserve(poly_edges.size() + 1);
    line.push_back(poly_points[first->v[0]]);
    line.push_back(poly_points[first->v[1]]);
    size_t steps = 0;
    for (const polygon_edge *e = first->next; e != first; e = e->next) {
        if (!e || ++steps > poly_edges.size() + 1) {
            ku_log("\nERROR infinite loop\n");
            return false;
        }
        if (!point_valid(e->v[1]))
            return false;
        line.push_back(poly_points[e->v[1]]);
    }
    return true;
}

bool loop_polygon::point_in_ring(int i, bool flip, bool ring,
                                 const std::vector<ON_2dPoint> &line) const
{
    const polygon_edge *first = *poly_edges.begin();
    // The end points of the first edge count as a match with or without `flip`, and even if the
    // ring walk failed; other ring points are left to the geometric test.
    if (i == first->v[0] || i == first->v[1])
        return true;
    if (!ring)
        return false;
    point2d_t pt = { poly_points[i].x, poly_points[i].y };
    // The count passed is the number of edges, which leaves out the repeated closing point. The
    // cast relies on `ON_2dPoint` having the same layout as a pair of doubles.
    bool inside = kg_pnt2_in_polygon(poly_edges.size(),
                                     reinterpret_cast<const point2d_t *>(line.data()), pt) != 0;
    return flip ? !inside : inside;
}

// The same walk as `ring_points`, giving polygon indices, again with the first repeated at the
// end. It returns false for an empty polygon or a broken chain, and may then leave `out` partly
// filled.
bool loop_polygon::ring_indices(std::vector<int> &out) const
{
    out.clear();
    if (poly_edges.empty())
        return false;
    const polygon_edge *first = *poly_edges.begin();
    out.push_back(first->v[0]);
    out.push_back(first->v[1]);
    size_t steps = 0;
    for (const polygon_edge *e = first->next; e != first; e = e->next) {
        if (!e || ++steps > poly_edges.size())
            return false;
        out.push_back(e->v[1]);
    }
    return true;
}

// Gives the ring as mesh vertex indices, closing repeat included, with -1 for a point that has no
// mesh vertex. The result is empty if the walk fails.
std::vector<int> loop_polygon::outer_point_indices() const
{
    std::vector<int> ring;
    if (!ring_indices(ring)) {
        ku_log("cdt attempt on infinite loop in outer loop (shouldn't be possible - closed() "
               "test failed to detect this somehow...)\n");
        return std::vector<int>();
    }
    for (int &i : ring) {
        auto it = poly_to_mesh.find(i);
        i = it == poly_to_mesh.end() ? -1 : it->second;
    }
    return ring;
}

// Counts from 0 to 3 the sides of t that are in `active_edges`. A side with a corner unknown to
// the polygon cannot match and is passed over.
int loop_polygon::shared_edge_count(const mesh_tri &t) const
{
    int n = 0;
    for (int k = 0; k < 3; k++) {
        auto a = mesh_to_poly.find(t.v[k]);
        auto b = mesh_to_poly.find(t.v[(k + 1) % 3]);
        if (a == mesh_to_poly.end() || b == mesh_to_poly.end())
            continue;
        if (active_edges.count(mesh_uedge(a->second, b->second)))
            n++;
    }
    return n;
}

namespace {

/* Whether mesh vertex m has a polygon point with edges. */
bool loop_polygon_on_ring(const loop_polygon &lp, int m)
{
    auto p = lp.mesh_to_poly.find(m);
    if (p == lp.mesh_to_poly.end())
        return false;
    auto e = lp.point_edges.find(p->second);
    return e != lp.point_edges.end() && !e->second.empty();
}

} // namespace

// Picks the corners of t that have polygon edges, in the triangle's own order and as mesh indices.
// Unless t shares exactly one side, the result is (-1, -1).
std::pair<int, int> loop_polygon::shared_edge(const mesh_tri &t) const
{
    std::pair<int, int> r(-1, -1);
    if (shared_edge_count(t) != 1)
        return r;
    for (int k = 0; k < 3; k++) {
        if (!loop_polygon_on_ring(*this, t.v[k]))
            continue;
        if (r.first == -1)
            r.first = t.v[k];
        else
            r.second = t.v[k];
    }
    return r;
}

// A corner may have a polygon point and still be returned here: what counts is whether any edge
// uses that point. The result is -1 if all three corners are in use.
int loop_polygon::unshared_vertex(const mesh_tri &t) const
{
    if (shared_edge_count(t) != 1)
        return -1;
    for (int k = 0; k < 3; k++)
        if (!loop_polygon_on_ring(*this, t.v[k]))
            return t.v[k];
    return -1;
}

// Measures how directly t reaches from its shared side towards a point still outside the ring. It
// returns the smallest positive cosine, -1.0 if t does not qualify and `DBL_MAX` if no point lies
// ahead. For a side (0,0)-(2,0) and third corner (1,1), the foot is (1,0) and the direction (0,1),
// so a target at (2,1) scores about 0.707 and one at (1,-1) is ignored.
double loop_polygon::approach_cosine(const mesh_tri &t)
{
    if (shared_edge_count(t) != 1)
        return -1.0;
    int nv = unshared_vertex(t);
    std::pair<int, int> se = shared_edge(t);
    auto pn = mesh_to_poly.find(nv), pp = mesh_to_poly.find(se.first),
         pq = mesh_to_poly.find(se.second);
    if (pn == mesh_to_poly.end() || pp == mesh_to_poly.end() || pq == mesh_to_poly.end() ||
        !point_valid(pn->second) || !point_valid(pp->second) || !point_valid(pq->second))
        return -1.0;
    auto to3 = [this](int i) { return ON_3dPoint(poly_points[i].x, poly_points[i].y, 0.0); };
    ON_3dPoint n = to3(pn->second), p = to3(pp->second), q = to3(pq->second);
    kon::ON_Line pq_line(p, q);
    ON_3dPoint f = pq_line.ClosestPointTo(n);
    ON_3dVector d = (n - f).UnitVector();
    double pq_len = (q - p).Length();
    double best = DBL_MAX;
    for (const std::set<int> *s : { &target_points, &flipped_points, &seed_points }) {
        std::vector<int> pts(s->begin(), s->end()); /* point_in_polygon may edit targets */
        for (int k : pts) {
            // With `flip` set, points outside the ring pass. If the polygon is not closed none do,
            // and the result stays at `DBL_MAX`.
            if (!point_in_polygon(k, true))
                continue;
            ON_3dVector w = to3(k) - f;
            // A point within 1% of the side's length from the foot gives no dependable direction,
            // so a tiny positive score is returned at once.
            if (w.Length() < 0.01 * pq_len)
                return LOOP_POLYGON_EPS;
            double c = d * w.UnitVector();
            if (c > 0.0)
                best = std::min(best, c);
        }
    }
    return best;
}

// Triangulates the closed ring with the interior points as extra vertices, adding to
// `patch_tris_2d` in polygon indices and to `patch_tris` in mesh indices. Neither set is cleared
// here, so results add up over calls.
bool loop_polygon::cdt(int type)
{
    if (!closed())
        return false;
    std::vector<ON_2dPoint> pts(poly_points);
    pts.push_back(ON_2dPoint());
    std::vector<int> ring;
    if (!ring_indices(ring)) {
        ku_log("cdt attempt on infinite loop (shouldn't be possible - closed() test failed to "
               "detect this somehow...)\n");
        return false;
    }
    std::set<int> on_ring(ring.begin(), ring.end());
    // A ring point must not be passed a second time as an interior one. `absorb_contained` can put
    // ring points there, and this drops them for good.
    for (int r : on_ring)
        interior_points.erase(r);
    std::vector<int> steiner(interior_points.begin(), interior_points.end());

    int *faces = nullptr;
    int nfaces = 0;
    int rc = kg_nested_polygon_triangulate(
        &faces, &nfaces, nullptr, nullptr, ring.data(), ring.size(), nullptr, nullptr, 0,
        steiner.empty() ? nullptr : steiner.data(), steiner.size(),
        reinterpret_cast<const point2d_t *>(pts.data()), poly_points.size(), type);
    if (rc == 0) {
        for (int i = 0; i < nfaces; i++) {
            mesh_tri t(faces[3 * i], faces[3 * i + 1], faces[3 * i + 2]);
            if (type == KG_TRI_DELAUNAY) {
                ON_2dPoint c(
                    (poly_points[t.v[0]].x + poly_points[t.v[1]].x + poly_points[t.v[2]].x) / 3.0,
                    (poly_points[t.v[0]].y + poly_points[t.v[1]].y + poly_points[t.v[2]].y) / 3.0);
                // The centroid is added briefly because `point_in_polygon` takes an index. For
                // (0,0), (3,0), (0,3) it is (1,1), and the face is kept if that lies inside the
                // ring. The changed point count forces one full crossing check; later centroids
                // see the same count and reuse its answer.
                poly_points.push_back(c);
                bool keep = point_in_polygon((int)poly_points.size() - 1, false);
                poly_points.pop_back();
                if (!keep)
                    continue;
            }
            patch_tris_2d.insert(t);
        }
        ku_free(faces, "faces array");
    }
    for (const mesh_tri &t2 : patch_tris_2d) {
        mesh_tri t = t2;
        bool mapped = true;
        for (int k = 0; k < 3; k++) {
            auto it = poly_to_mesh.find(t2.v[k]);
            if (it == poly_to_mesh.end())
                mapped = false;
            else
                t.v[k] = it->second;
        }
        // A triangle with a corner that has no mesh vertex stays in `patch_tris_2d` alone.
        if (mapped)
            patch_tris.insert(t);
    }
    return rc == 0;
}

// Moves the targets that the ring now encloses into the interior points, where `cdt` picks them
// up. True means there is more to do: the polygon is not closed, or some targets are still
// outside.
bool loop_polygon::absorb_contained()
{
    if (!closed())
        return true;
    if (target_points.empty())
        return false;
    /* The ring stays as it is while the targets move, so it is tested
     * and walked once for them all. */
    std::vector<ON_2dPoint> line;
    bool ring = ring_points(line);
    // The loop erases from `target_points`, so it runs over a copy.
    std::vector<int> targets(target_points.begin(), target_points.end());
    for (int k : targets) {
        if (k != -1 && point_valid(k) && point_in_ring(k, false, ring, line)) {
            target_points.erase(k);
            interior_points.insert(k);
            used_points.insert(k);
        }
    }
    return !target_points.empty();
}

} // namespace kbm
