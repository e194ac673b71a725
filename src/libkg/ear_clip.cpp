/*
 * ear_clip.cpp: ear-clipping triangulation of a polygon with holes.
 *
 * The rings are linked into circular lists of ear_node (outer ring
 * counter-clockwise, holes clockwise), the holes are bridged into the outer
 * ring from left to right, and ears are cut until two nodes remain.  When a
 * pass finds no ear the ring is filtered, then local self-intersections are
 * cured, then the polygon is split along a valid diagonal.  Above 80 points
 * the ear test only looks at nodes whose z-order value lies within the
 * candidate's box.
 *
 * Invariant: every test compares the stored doubles exactly; no tolerance.
 * Nodes come from a block pool and are released only all at once, so a
 * removed node keeps its links and stays readable until the run ends.
 */
#include "kg/tri.h"

#include "ku/malloc.h"
#include "ku/sort.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#define EAR_CLIPPER_MAGIC 0x6b676563U /* type name "ear_clipper" */
#define EAR_SMALL_LIMIT   80          /* at or below: plain ear test */

// A node belongs to one circular ring through prev and next and, when the z-order is in use, also
// to a straight list that ends in NULL on both sides. One input point can have several nodes,
// since each split clones its two end nodes.
struct ear_node {
    // Index of the point counted over all rings in input order. Clones share it, so comparing pos
    // treats them as the same vertex where comparing pointers would not.
    uint32_t pos;
    double x, y;
    struct ear_node *prev, *next;
    // Zero also means not computed yet. A node whose true code is 0 is merely computed again, with
    // the same result, because the box is fixed before the first cut.
    int32_t zcode;
    struct ear_node *zorder_prev, *zorder_next;
    // Set on the node of a one-point hole so that ear_filter keeps it; once bridged, it is a
    // collinear spike that would otherwise be removed.
    int pinned;
};

/* A pending ear-cutting job, replacing recursion after a split. */
struct ear_job {
    struct ear_node *node;
    int pass;
};

// State of a single run. The output array outlives the run and passes to the caller, while the
// pool, the job stack and the sort buffer are freed before the entry returns.
struct ear_clipper {
    uint32_t magic;
    uint32_t *out;
    size_t nout, cap_out;
    // Points consumed by the rings linked so far, which is the pos of the next ring's first point.
    uint32_t linked_count;
    int use_zorder;
    double box_min_x, box_max_x, box_min_y, box_max_y;
    // One scale for both axes, the inverse of the box's longer side, or 0 when the box is a single
    // point.
    double box_scale;
    /* node pool */
    struct ear_node **blocks;
    size_t nblocks, cap_blocks;
    size_t block_size;
    size_t next_free; /* in blocks[nblocks - 1] */
    /* job stack */
    struct ear_job *jobs;
    size_t njobs, cap_jobs;
    /* z-order sort: nodes, then as many again of scratch */
    struct ear_node **zorder;
    size_t cap_zorder;
};

/* ---- pool ---- */

static void ear_pool_reset(struct ear_clipper *ec, size_t block_size)
{
    // Only the blocks are freed here. The array that holds their pointers stays for reuse and is
    // released in kg_ear_clip_triangulate.
    for (size_t i = 0; i < ec->nblocks; i++)
        ku_free(ec->blocks[i], "ear_node block");
    ec->nblocks = 0;
    ec->next_free = 0;
    // A size of 0 would make ear_node_new hand out a node from an empty block.
    ec->block_size = block_size ? block_size : 1;
}

static struct ear_node *ear_node_new(struct ear_clipper *ec, uint32_t pos, double x, double y)
{
    // A full block is followed by a new one instead of being enlarged, because rings hold raw node
    // pointers and a moved block would leave them dangling.
    if (ec->nblocks == 0 || ec->next_free == ec->block_size) {
        if (ec->nblocks == ec->cap_blocks) {
            ec->cap_blocks = ec->cap_blocks ? ec->cap_blocks * 2 : 8;
            ec->blocks = (struct ear_node **)ku_realloc(
                ec->blocks, ec->cap_blocks * sizeof(struct ear_node *), "ear_node blocks");
        }
        ec->blocks[ec->nblocks++] = (struct ear_node *)ku_malloc(
            ec->block_size * sizeof(struct ear_node), "ear_node block");
        ec->next_free = 0;
    }
    struct ear_node *n = &ec->blocks[ec->nblocks - 1][ec->next_free++];
    n->pos = pos;
    n->x = x;
    n->y = y;
    n->prev = n->next = NULL;
    n->zcode = 0;
    n->zorder_prev = n->zorder_next = NULL;
    n->pinned = 0;
    return n;
}

static void ear_emit(struct ear_clipper *ec, const struct ear_node *a, const struct ear_node *b,
                     const struct ear_node *c)
{
    // One doubling is enough: the capacity starts at 48 and only three slots are needed at a time.
    if (ec->nout + 3 > ec->cap_out) {
        ec->cap_out = ec->cap_out ? ec->cap_out * 2 : 48;
        ec->out =
            (uint32_t *)ku_realloc(ec->out, ec->cap_out * sizeof(uint32_t), "ear clip output");
    }
    ec->out[ec->nout++] = a->pos;
    ec->out[ec->nout++] = b->pos;
    ec->out[ec->nout++] = c->pos;
}

static void ear_push_job(struct ear_clipper *ec, struct ear_node *node, int pass)
{
    if (ec->njobs == ec->cap_jobs) {
        ec->cap_jobs = ec->cap_jobs ? ec->cap_jobs * 2 : 16;
        ec->jobs = (struct ear_job *)ku_realloc(ec->jobs, ec->cap_jobs * sizeof(struct ear_job),
                                                "ear jobs");
    }
    ec->jobs[ec->njobs].node = node;
    ec->jobs[ec->njobs].pass = pass;
    ec->njobs++;
}

/* ---- predicates ---- */

static double ear_area(const struct ear_node *p, const struct ear_node *q, const struct ear_node *r)
{
    // Twice the signed area, negative for a counter-clockwise turn. For (0,0), (1,0), (1,1) it
    // gives 0*0 - 1*1 = -1. In a linked ring a negative value therefore marks a convex corner, a
    // positive one a reflex corner and 0 a straight or degenerate one.
    return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
}

static int ear_equals(const struct ear_node *a, const struct ear_node *b)
{
    return a->x == b->x && a->y == b->y;
}

static int ear_in_triangle(double ax, double ay, double bx, double by, double cx, double cy,
                           double px, double py)
{
    // The corners must be given counter-clockwise, or interior points fail. Points on an edge or
    // corner count as inside because the tests use >=.
    return (cx - px) * (ay - py) - (ax - px) * (cy - py) >= 0 &&
           (ax - px) * (by - py) - (bx - px) * (ay - py) >= 0 &&
           (bx - px) * (cy - py) - (cx - px) * (by - py) >= 0;
}

static int ear_on_segment(const struct ear_node *p, const struct ear_node *q,
                          const struct ear_node *r)
{
    // This is only a bounding box test, so it answers the question only when the three points are
    // already known to be collinear.
    return q->x <= fmax(p->x, r->x) && q->x >= fmin(p->x, r->x) && q->y <= fmax(p->y, r->y) &&
           q->y >= fmin(p->y, r->y);
}

static int ear_sign(double v)
{
    return (v > 0) - (v < 0);
}

// Segments that merely touch also count as intersecting. The first test covers endpoints lying on
// opposite sides; the four that follow handle an endpoint collinear with the other segment, where
// the signs alone don't decide.
static int ear_intersects(const struct ear_node *p1, const struct ear_node *q1,
                          const struct ear_node *p2, const struct ear_node *q2)
{
    int o1 = ear_sign(ear_area(p1, q1, p2));
    int o2 = ear_sign(ear_area(p1, q1, q2));
    int o3 = ear_sign(ear_area(p2, q2, p1));
    int o4 = ear_sign(ear_area(p2, q2, q1));

    if (o1 != o2 && o3 != o4)
        return 1;
    if (o1 == 0 && ear_on_segment(p1, p2, q1))
        return 1;
    if (o2 == 0 && ear_on_segment(p1, q2, q1))
        return 1;
    if (o3 == 0 && ear_on_segment(p2, p1, q2))
        return 1;
    if (o4 == 0 && ear_on_segment(p2, q1, q2))
        return 1;
    return 0;
}

// Tells whether the line from a towards b starts out inside the polygon's corner at a. At a convex
// corner b must lie within both edges; at a reflex or straight corner it is enough to be on the
// inner side of one of them. It says nothing about edges further along.
static int ear_locally_inside(const struct ear_node *a, const struct ear_node *b)
{
    if (ear_area(a->prev, a, a->next) < 0)
        return ear_area(a, b, a->next) >= 0 && ear_area(a, a->prev, b) >= 0;
    return ear_area(a, b, a->prev) < 0 || ear_area(a, a->next, b) < 0;
}

// Even-odd ray cast from the midpoint of a and b. Comparing both ends with the same strict >
// counts a vertex lying exactly on the ray once, not twice, and skips horizontal edges, which
// keeps the division from hitting zero.
static int ear_middle_inside(const struct ear_node *a, const struct ear_node *b)
{
    const struct ear_node *p = a;
    int inside = 0;
    double px = (a->x + b->x) / 2;
    double py = (a->y + b->y) / 2;

    do {
        if (((p->y > py) != (p->next->y > py)) && p->next->y != p->y &&
            (px < (p->next->x - p->x) * (py - p->y) / (p->next->y - p->y) + p->x))
            inside = !inside;
        p = p->next;
    } while (p != a);
    return inside;
}

// Breaks ties between bridge candidates: both neighbours of p are measured against the edges at m,
// with m as the pivot, so the answer is meaningful when p and m share coordinates.
static int ear_sector_contains_sector(const struct ear_node *m, const struct ear_node *p)
{
    return ear_area(m->prev, m, p->prev) < 0 && ear_area(p->next, m, m->next) < 0;
}

static int ear_intersects_polygon(const struct ear_node *a, const struct ear_node *b)
{
    const struct ear_node *p = a;
    do {
        // Edges that end at a or b touch the diagonal by nature and must not count. The test goes
        // by pos, so edges at clones of a or b left by earlier bridges and splits are skipped too.
        if (p->pos != a->pos && p->next->pos != a->pos && p->pos != b->pos &&
            p->next->pos != b->pos && ear_intersects(p, p->next, a, b))
            return 1;
        p = p->next;
    } while (p != a);
    return 0;
}

// The cheap neighbour checks come first, then the walk over all edges, then the inside tests. The
// two area checks refuse a diagonal for which b->prev is in line both with the edge into a and
// with the diagonal itself.
static int ear_valid_diagonal(const struct ear_node *a, const struct ear_node *b)
{
    if (a->next->pos == b->pos || a->prev->pos == b->pos || ear_intersects_polygon(a, b))
        return 0;
    if (ear_locally_inside(a, b) && ear_locally_inside(b, a) && ear_middle_inside(a, b) &&
        (ear_area(a->prev, a, b->prev) != 0 || ear_area(a, b->prev, b) != 0))
        return 1;
    // Two coincident nodes at reflex corners get here because their zero areas fail the strict
    // tests in ear_locally_inside. Joining them by a zero-length diagonal separates parts of the
    // ring that touch in one point.
    return ear_equals(a, b) && ear_area(a->prev, a, a->next) > 0 &&
           ear_area(b->prev, b, b->next) > 0;
}

/* ---- z-order ---- */

static int32_t ear_to_int32(double v)
{
    /* Out of range or NaN maps to the smallest value instead of undefined. */
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return INT32_MIN;
    // The cast truncates towards zero, so values strictly between -2147483649 and 2147483648 all
    // fit, which is why the bounds above are open.
    return (int32_t)v;
}

// Moves the bits of a 16-bit value to the even positions, leaving a gap after each: 5 (binary 101)
// becomes 17 (binary 10001).
static uint32_t ear_spread(uint32_t v)
{
    v = (v | (v << 8)) & 0x00FF00FFU;
    v = (v | (v << 4)) & 0x0F0F0F0FU;
    v = (v | (v << 2)) & 0x33333333U;
    v = (v | (v << 1)) & 0x55555555U;
    return v;
}

// Interleaves the scaled coordinates, x in the even bits and y in the odd ones: xi = 3 and yi = 1
// give 5 | 2 = 7. Points inside the box scale to at most 15 bits per axis, so the code stays below
// 2^30 and never turns negative.
static int32_t ear_zorder(const struct ear_clipper *ec, double x, double y)
{
    uint32_t xi = (uint32_t)ear_to_int32((x - ec->box_min_x) * 32767 * ec->box_scale);
    uint32_t yi = (uint32_t)ear_to_int32((y - ec->box_min_y) * 32767 * ec->box_scale);
    return (int32_t)(ear_spread(xi) | (ear_spread(yi) << 1));
}

/* Link the ring's nodes into the z-order list: stable in zcode, so equal
 * codes keep their ring order. */
static void ear_index_curve(struct ear_clipper *ec, struct ear_node *start)
{
    struct ear_node *p = start;
    size_t n = 0;
    do {
        // Clones made by a split start at 0 and get their code here, while the other nodes keep
        // the one they have.
        if (p->zcode == 0)
            p->zcode = ear_zorder(ec, p->x, p->y);
        n++;
        p = p->next;
    } while (p != start);

    if (2 * n > ec->cap_zorder) {
        ec->cap_zorder = 2 * n;
        ec->zorder = (struct ear_node **)ku_realloc(
            ec->zorder, ec->cap_zorder * sizeof(struct ear_node *), "ear zorder");
    }
    struct ear_node **order = ec->zorder;
    // The loop above ended with p back at start, so the array receives the ring in order from
    // there.
    for (size_t i = 0; i < n; i++, p = p->next)
        order[i] = p;
    ku_sort_stable(order, n, order + n, [](const struct ear_node *p, const struct ear_node *q) {
        return p->zcode < q->zcode;
    });
    // Both links of every node are overwritten, so nothing remains of the list from before a
    // split, which could lead into the other half.
    for (size_t i = 0; i < n; i++) {
        order[i]->zorder_prev = i > 0 ? order[i - 1] : NULL;
        order[i]->zorder_next = i + 1 < n ? order[i + 1] : NULL;
    }
}

/* ---- ring operations ---- */

static void ear_remove(struct ear_node *p)
{
    p->next->prev = p->prev;
    p->prev->next = p->next;
    if (p->zorder_prev)
        p->zorder_prev->zorder_next = p->zorder_next;
    if (p->zorder_next)
        p->zorder_next->zorder_prev = p->zorder_prev;
}

// Inserts after last, or starts a ring of one node linked to itself when last is NULL.
static struct ear_node *ear_insert(struct ear_clipper *ec, uint32_t pos, double x, double y,
                                   struct ear_node *last)
{
    struct ear_node *p = ear_node_new(ec, pos, x, y);
    if (!last) {
        p->prev = p;
        p->next = p;
    } else {
        p->next = last->next;
        p->prev = last;
        last->next->prev = p;
        last->next = p;
    }
    return p;
}

static struct ear_node *ear_link_ring(struct ear_clipper *ec, const struct kg_ring2 *ring, int ccw)
{
    struct ear_node *last = NULL;
    size_t n = ring->count;
    double s = 0;

    if (n > 0 && ring->pts) {
        // Sums twice the signed area over the edges from j to i, positive for a counter-clockwise
        // ring: (0,0), (1,0), (1,1) gives 1.
        for (size_t i = 0, j = n - 1; i < n; j = i++)
            s += (ring->pts[j][0] - ring->pts[i][0]) * (ring->pts[i][1] + ring->pts[j][1]);
        // When the ring runs the wrong way it is linked from its last point to its first. The pos
        // stays tied to the input index k either way, so the output indices don't depend on the
        // direction.
        if (ccw == (s > 0)) {
            for (size_t k = 0; k < n; k++)
                last = ear_insert(ec, ec->linked_count + (uint32_t)k, ring->pts[k][0],
                                  ring->pts[k][1], last);
        } else {
            for (size_t k = n; k-- > 0;)
                last = ear_insert(ec, ec->linked_count + (uint32_t)k, ring->pts[k][0],
                                  ring->pts[k][1], last);
        }
        // Drops a closing point that repeats the first. A one-point ring equals itself, but
        // removing it changes nothing, so it survives as a ring of one.
        if (ear_equals(last, last->next)) {
            ear_remove(last);
            last = last->next;
        }
    }
    // The count advances even when the ring yields no node, so that pos still matches the rings
    // laid end to end.
    ec->linked_count += (uint32_t)n;
    return last;
}

// Removes nodes that repeat their successor or lie in line with their neighbours. Use the returned
// node afterwards, since start itself may be gone. A NULL end means the whole ring.
static struct ear_node *ear_filter(struct ear_node *start, struct ear_node *end)
{
    if (!start)
        return start;
    if (!end)
        end = start;

    struct ear_node *p = start;
    int again;
    do {
        again = 0;
        if (!p->pinned && (ear_equals(p, p->next) || ear_area(p->prev, p, p->next) == 0)) {
            ear_remove(p);
            // Stepping back and moving end there forces another look at the previous node, which
            // may have become collinear through this removal.
            p = end = p->prev;
            if (p == p->next)
                break;
            again = 1;
        } else {
            p = p->next;
        }
    } while (again || p != end);
    return end;
}

/* Link a to b with a diagonal; returns the clone of b heading the second ring. */
static struct ear_node *ear_split_polygon(struct ear_clipper *ec, struct ear_node *a,
                                          struct ear_node *b)
{
    struct ear_node *a2 = ear_node_new(ec, a->pos, a->x, a->y);
    struct ear_node *b2 = ear_node_new(ec, b->pos, b->x, b->y);
    struct ear_node *an = a->next;
    // Both old neighbours must be read before the relinking below overwrites them.
    struct ear_node *bp = b->prev;

    a->next = b;
    b->prev = a;
    a2->next = an;
    an->prev = a2;
    b2->next = a2;
    a2->prev = b2;
    bp->next = b2;
    b2->prev = bp;
    return b2;
}

/* ---- holes ---- */

static struct ear_node *ear_find_hole_bridge(struct ear_node *hole, struct ear_node *outer)
{
    struct ear_node *p = outer;
    struct ear_node *m = NULL;
    double hx = hole->x, hy = hole->y;
    double qx = -INFINITY;

    do {
        // Only edges running downwards are considered: in a counter-clockwise ring these have the
        // interior on their right, where the hole lies.
        if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
            double x = p->x + (hy - p->y) * (p->next->x - p->x) / (p->next->y - p->y);
            if (x <= hx && x > qx) {
                if (x == hx) {
                    if (hy == p->y)
                        return p;
                    if (hy == p->next->y)
                        return p->next;
                }
                qx = x;
                m = p->x < p->next->x ? p : p->next;
            }
        }
        p = p->next;
    } while (p != outer);

    if (!m)
        return NULL;
    // The hole point lies on the edge itself, so the triangle searched below would be empty.
    if (hx == qx)
        return m;

    // The endpoint m may be hidden by nodes inside the triangle of the hole point, the ray's hit
    // and m. Of those, the one at the smallest angle to the ray wins: for a hole at (5,2), node
    // (1,3) with slope 1/4 beats (3,3) with 1/2. On equal slopes the one nearer to the hole is
    // taken.
    const struct ear_node *stop = m;
    double mx = m->x, my = m->y;
    double tan_min = INFINITY;
    p = m;
    do {
        // Requiring hx != p->x keeps the slope below from dividing by zero. The corners are
        // swapped according to hy < my because ear_in_triangle needs them counter-clockwise.
        if (hx >= p->x && p->x >= mx && hx != p->x &&
            ear_in_triangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
            double tan_cur = fabs(hy - p->y) / (hx - p->x);
            if (ear_locally_inside(p, hole) &&
                (tan_cur < tan_min ||
                 (tan_cur == tan_min && (p->x > m->x || ear_sector_contains_sector(m, p))))) {
                m = p;
                tan_min = tan_cur;
            }
        }
        p = p->next;
    } while (p != stop);
    return m;
}

/* Order by x with NaN last, a consistent order for the sort. */
static bool ear_x_before(const struct ear_node *a, const struct ear_node *b)
{
    if (isnan(a->x) || isnan(b->x))
        return !isnan(a->x) && isnan(b->x);
    return a->x < b->x;
}

static struct ear_node *ear_eliminate_holes(struct ear_clipper *ec, const struct kg_ring2 *rings,
                                            size_t ring_count, struct ear_node *outer)
{
    /* the second half is the sort's scratch */
    struct ear_node **queue =
        (struct ear_node **)ku_malloc(2 * ring_count * sizeof(struct ear_node *), "ear hole queue");
    size_t nq = 0;

    for (size_t i = 1; i < ring_count; i++) {
        struct ear_node *list = ear_link_ring(ec, &rings[i], 0);
        if (!list)
            continue;
        if (list == list->next)
            list->pinned = 1;
        // Finds the leftmost node, the lower one on equal x, as the bridge's start, so no other
        // point of the hole lies to its left.
        struct ear_node *left = list, *p = list;
        do {
            if (p->x < left->x || (p->x == left->x && p->y < left->y))
                left = p;
            p = p->next;
        } while (p != list);
        queue[nq++] = left;
    }
    /* stable, so holes whose leftmost x ties are bridged in ring order */
    ku_sort_stable(queue, nq, queue + ring_count, ear_x_before);

    // Going from left to right means the holes already merged are part of outer, so a later hole
    // can be bridged to an earlier one. A hole without a bridge stays unmerged.
    for (size_t i = 0; i < nq; i++) {
        struct ear_node *bridge = ear_find_hole_bridge(queue[i], outer);
        if (bridge) {
            struct ear_node *b = ear_split_polygon(ec, bridge, queue[i]);
            // The bridge can leave repeated or collinear nodes around the clones. For a one-point
            // hole the clone is dropped here, while the pinned node stays.
            ear_filter(b, b->next);
        }
        outer = ear_filter(outer, outer->next);
    }
    ku_free(queue, "ear hole queue");
    return outer;
}

/* ---- ear tests ---- */

static int ear_is_ear(const struct ear_node *ear)
{
    const struct ear_node *a = ear->prev, *b = ear, *c = ear->next;
    if (ear_area(a, b, c) >= 0)
        return 0;
    for (const struct ear_node *p = c->next; p != a; p = p->next) {
        if (ear_in_triangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) &&
            ear_area(p->prev, p, p->next) >= 0)
            return 0;
    }
    return 1;
}

static int ear_is_ear_hashed(const struct ear_clipper *ec, const struct ear_node *ear)
{
    const struct ear_node *a = ear->prev, *b = ear, *c = ear->next;
    if (ear_area(a, b, c) >= 0)
        return 0;

    double min_x = fmin(a->x, fmin(b->x, c->x));
    double min_y = fmin(a->y, fmin(b->y, c->y));
    double max_x = fmax(a->x, fmax(b->x, c->x));
    double max_y = fmax(a->y, fmax(b->y, c->y));
    // Interleaving grows with each coordinate, so every node in the triangle's box has a code from
    // zlow to zhigh. The reverse doesn't hold, hence the exact test on each node in that range.
    int32_t zlow = ear_zorder(ec, min_x, min_y);
    int32_t zhigh = ear_zorder(ec, max_x, max_y);

    // The search goes outwards from the ear in both directions and stops at the first code beyond
    // the range, which relies on the list being sorted.
    for (const struct ear_node *p = ear->zorder_next; p && p->zcode <= zhigh; p = p->zorder_next) {
        if (p != a && p != c && ear_in_triangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) &&
            ear_area(p->prev, p, p->next) >= 0)
            return 0;
    }
    for (const struct ear_node *p = ear->zorder_prev; p && p->zcode >= zlow; p = p->zorder_prev) {
        if (p != a && p != c && ear_in_triangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) &&
            ear_area(p->prev, p, p->next) >= 0)
            return 0;
    }
    return 1;
}

/* ---- failure passes ---- */

static struct ear_node *ear_cure_local_intersections(struct ear_clipper *ec, struct ear_node *start)
{
    struct ear_node *p = start;
    do {
        struct ear_node *a = p->prev, *b = p->next->next;
        if (!ear_equals(a, b) && ear_intersects(a, p, p->next, b) && ear_locally_inside(a, b) &&
            ear_locally_inside(b, a)) {
            ear_emit(ec, a, p, b);
            ear_remove(p);
            ear_remove(p->next);
            // The old start may be one of the removed nodes, and the loop would then never meet it
            // again; b is still in the ring.
            p = start = b;
        }
        p = p->next;
    } while (p != start);
    return ear_filter(p, NULL);
}

/* Queue the two halves of the first valid diagonal found; none: give up. */
static void ear_split_and_cut(struct ear_clipper *ec, struct ear_node *start)
{
    struct ear_node *a = start;
    do {
        // Starting two nodes on and stopping before a->prev leaves out a's neighbours, which
        // already share an edge with it.
        for (struct ear_node *b = a->next->next; b != a->prev; b = b->next) {
            if (a->pos != b->pos && ear_valid_diagonal(a, b)) {
                struct ear_node *c = ear_split_polygon(ec, a, b);
                // The new diagonal can make the corners at its ends collinear, so both halves are
                // filtered before they are queued to start again at pass 0.
                a = ear_filter(a, a->next);
                c = ear_filter(c, c->next);
                /* Stack order: the part of a runs first, as recursion would. */
                ear_push_job(ec, c, 0);
                ear_push_job(ec, a, 0);
                return;
            }
        }
        a = a->next;
    } while (a != start);
}

// Cuts ears from one ring, moving to a stronger remedy whenever a full lap finds none. Passes 1
// and 2 need no new z-order, as ear_remove keeps the list linked.
static void ear_cut(struct ear_clipper *ec, struct ear_node *ear, int pass)
{
    for (;;) {
        if (!ear)
            return;
        if (pass == 0 && ec->use_zorder)
            ear_index_curve(ec, ear);

        struct ear_node *stop = ear;
        int next_pass = -1;
        while (ear->prev != ear->next) {
            struct ear_node *prev = ear->prev, *next = ear->next;
            if (ec->use_zorder ? ear_is_ear_hashed(ec, ear) : ear_is_ear(ear)) {
                ear_emit(ec, prev, ear, next);
                ear_remove(ear);
                // Skipping a node after each cut spreads the ears around the ring and yields fewer
                // thin triangles than cutting next to the last one. Moving stop as well grants a
                // full lap after every success.
                ear = next->next;
                stop = next->next;
                continue;
            }
            ear = next;
            if (ear == stop) {
                if (pass == 0) {
                    ear = ear_filter(ear, NULL);
                    next_pass = 1;
                } else if (pass == 1) {
                    ear = ear_cure_local_intersections(ec, ear_filter(ear, NULL));
                    next_pass = 2;
                } else {
                    ear_split_and_cut(ec, ear);
                }
                break;
            }
        }
        // Still negative when only two nodes are left or when the ring went to ear_split_and_cut,
        // whose halves wait on the job stack.
        if (next_pass < 0)
            return;
        pass = next_pass;
    }
}

static void ear_run(struct ear_clipper *ec, const struct kg_ring2 *rings, size_t ring_count)
{
    ec->nout = 0;
    ec->linked_count = 0;
    if (ring_count == 0)
        return;

    long threshold = EAR_SMALL_LIMIT;
    size_t total = 0;
    // Counting stops once the limit is passed, so total may be partial: rings of 50, 40 and 1000
    // points stop at 90. It only sets the block size, here 135, and further blocks are added on
    // demand.
    for (size_t i = 0; i < ring_count && threshold >= 0; i++) {
        threshold -= (long)rings[i].count;
        total += rings[i].count;
    }
    ear_pool_reset(ec, total * 3 / 2);

    struct ear_node *outer = ear_link_ring(ec, &rings[0], 1);
    // Equal neighbours mean at most two nodes, which enclose no area.
    if (outer && outer->prev != outer->next) {
        if (ring_count > 1)
            outer = ear_eliminate_holes(ec, rings, ring_count, outer);

        ec->use_zorder = threshold < 0;
        if (ec->use_zorder) {
            // The holes are bridged by now, so this walk takes in their points too. The box has to
            // be final before ear_cut computes the first code.
            struct ear_node *p = outer->next;
            ec->box_min_x = ec->box_max_x = outer->x;
            ec->box_min_y = ec->box_max_y = outer->y;
            do {
                ec->box_min_x = fmin(ec->box_min_x, p->x);
                ec->box_min_y = fmin(ec->box_min_y, p->y);
                ec->box_max_x = fmax(ec->box_max_x, p->x);
                ec->box_max_y = fmax(ec->box_max_y, p->y);
                p = p->next;
            } while (p != outer);
            double span = fmax(ec->box_max_x - ec->box_min_x, ec->box_max_y - ec->box_min_y);
            ec->box_scale = span != 0 ? 1 / span : 0;
        }

        // Jobs are popped before they run, so ear_cut can push new ones and even move the stack
        // while it works.
        ear_push_job(ec, outer, 0);
        while (ec->njobs > 0) {
            ec->njobs--;
            ear_cut(ec, ec->jobs[ec->njobs].node, ec->jobs[ec->njobs].pass);
        }
    }
    ear_pool_reset(ec, 1);
}

// Returns the number of indices written, a multiple of three. They count the points of all rings
// laid end to end, and the caller must release *out with ku_free. With no triangle the result is 0
// and *out is NULL. A NULL rings is treated as an empty polygon.
size_t kg_ear_clip_triangulate(uint32_t **out, const struct kg_ring2 *rings, size_t ring_count)
{
    struct ear_clipper ec;
    memset(&ec, 0, sizeof(ec));
    ec.magic = EAR_CLIPPER_MAGIC;

    if (!rings)
        ring_count = 0;
    ear_run(&ec, rings, ring_count);

    if (ec.blocks)
        ku_free(ec.blocks, "ear_node blocks");
    if (ec.jobs)
        ku_free(ec.jobs, "ear jobs");
    if (ec.zorder)
        ku_free(ec.zorder, "ear zorder");
    ec.blocks = NULL;
    ec.jobs = NULL;
    ec.zorder = NULL;
    ec.magic = 0;
    if (ec.nout < 3) {
        if (ec.out)
            ku_free(ec.out, "ear clip output");
        *out = NULL;
        return 0;
    }
    *out = ec.out;
    return ec.nout;
}
