/*
 * brep_curve_tree.cpp: building the curve tree of a face (every trim split
 * at its horizontal and vertical tangents, or at its spans when straight,
 * each piece halved until nearly linear), its queries, the segment test
 * and the estimates of a segment's v at a u and u at a v.
 *
 * Invariant: pieces shorter than 1e-6 in parameter are never made into
 * nodes; every segment's end points are curve points at its interval's
 * ends (z 0); `sorted_leaves` is a stable sort of the tree-order leaves by
 * the smallest x of their end points.  The tree only reads the B-rep.
 * Cached trees are kept across builds: a change to what is built here
 * bumps BREP_STREAM_TREES_VERSION (brep_prep.h).
 */
#include "brep_curve_tree.h"

#include <math.h>

#include <algorithm>
#include <new>

#include "ku/heap.h"
#include "ku/log.h"
#include "nurbs/kon_curve.h"
#include "nurbs/kon_surface.h"

using namespace kon;

// Also used on coordinates: the flat tests on a segment's chord and the slack leaves_above puts
// around each end-point box compare against it.
static const double CURVE_TREE_NEAR = 1e-6; /* nearly equal parameters */
static const double CURVE_TREE_BOX_FLAT = ON_ZERO_TOLERANCE;
// Applied to products of unit vectors, so it is a cosine: 0.95 allows an angle of about 18
// degrees.
static const double CURVE_TREE_LINEAR_DOT = 0.95; /* tangent and chord agreement */
// A piece that reaches this depth becomes a segment whether straight or not. At depth 20 it covers
// about a millionth of the interval the halving started from.
static const int CURVE_TREE_MAX_DEPTH = 20;
static const int CURVE_TREE_SAMPLES = 10;
static const int CURVE_TREE_FALSE_POSITION_STEPS = 1000;

// Both comparisons are strict, so a difference of exactly tol is not near, and neither is NaN.
static bool curve_tree_near(double x, double tol)
{
    return -tol < x && x < tol;
}

// The heap hands out raw memory, so placement new has to run the member initializers and build the
// children vector. Pair it with brep_curve_tree_node_free, never with delete.
static trim_curve_node *curve_tree_node_alloc()
{
    void *mem = ku_heap_get(sizeof(trim_curve_node));
    return new (mem) trim_curve_node();
}

// Children go first because the vector that lists them dies with the node. Pointers held
// elsewhere, such as in sorted_leaves and leaf_index_map, are left dangling.
void brep_curve_tree_node_free(trim_curve_node *node)
{
    if (!node)
        return;
    for (trim_curve_node *c : node->children)
        brep_curve_tree_node_free(c);
    // Memory from placement new needs its destructor called by hand, or the children vector's
    // storage leaks. The size passed back matches the one asked for in curve_tree_node_alloc.
    node->~trim_curve_node();
    ku_heap_put(node, sizeof(trim_curve_node));
}

/* A box node: flat axes widened by 0.001 each side, start and end the
   corners. */
static trim_curve_node *curve_tree_box_node(const ON_BoundingBox &box)
{
    trim_curve_node *n = curve_tree_node_alloc();
    n->bbox = box;
    for (int i = 0; i < 3; i++) {
        // A piece at constant y = 2 gets the y range 1.999 to 2.001, so a box node keeps some
        // thickness on each axis.
        if (curve_tree_near(n->bbox.m_max[i] - n->bbox.m_min[i], CURVE_TREE_BOX_FLAT)) {
            n->bbox.m_min[i] -= 0.001;
            n->bbox.m_max[i] += 0.001;
        }
    }
    // Taken after the widening, so end_point_box of a box node gives the widened box. That matters
    // when a root without children ends up among the sorted leaves.
    n->start = n->bbox.m_min;
    n->end = n->bbox.m_max;
    return n;
}

ON_BoundingBox trim_curve_node::end_point_box() const
{
    ON_BoundingBox b;
    if (start != ON_3dPoint::UnsetPoint)
        b.Set(start, false);
    // Whether to grow depends on start having made a box already; an end without a start begins a
    // box of its own.
    if (end != ON_3dPoint::UnsetPoint)
        b.Set(end, b.IsValid());
    return b;
}

void trim_curve_node::collect_leaves(std::list<trim_curve_node *> &leaves)
{
    // A root to which no trim added a piece lists itself, so sorted_leaves may hold a box node
    // with a null curve.
    if (children.empty()) {
        leaves.push_back(this);
        return;
    }
    // Children are visited in the order they were added, which gives leaves by loop, then trim,
    // then parameter. The stable sort relies on this order for ties.
    for (trim_curve_node *c : children)
        c->collect_leaves(leaves);
}

/* Flags, slope and diagonal of a segment from its end points. */
static void curve_tree_segment_flags(trim_curve_node *n)
{
    ON_3dVector d = n->end - n->start;
    n->diag = d.Length();
    n->slope = 0.0;
    // Tested before the horizontal case, so a chord tiny in both directions is flagged vertical
    // only. It also keeps d.x away from zero in the division for the slope.
    if (curve_tree_near(d.x, CURVE_TREE_NEAR)) {
        n->vertical = true;
        // False for a segment, so is_segment must be set before this function is called.
        n->x_increasing = !n->is_segment;
    } else if (curve_tree_near(d.y, CURVE_TREE_NEAR)) {
        n->horizontal = true;
        n->x_increasing = d.x > 0.0;
    } else {
        n->x_increasing = d.x > 0.0;
        // Slope does not depend on direction, x_increasing does: from (0,0) to (2,1) the slope is
        // 0.5 with x increasing, and from (2,1) to (0,0) it is 0.5 with x decreasing.
        n->slope = d.y / d.x;
    }
}

/* The ten samples of [t0, t1]: nine evenly from t0, then t1 itself. */
static void curve_tree_samples(const ON_Curve &c, double t0, double t1, ON_3dPoint *p)
{
    for (int j = 0; j < CURVE_TREE_SAMPLES - 1; j++)
        p[j] = c.PointAt(t0 + j * (t1 - t0) / 9.0);
    // Evaluated at t1 itself rather than at t0 + 9 * (t1 - t0) / 9, whose rounding could miss the
    // end.
    p[CURVE_TREE_SAMPLES - 1] = c.PointAt(t1);
}

/* Nearly straight over [t0, t1]: tangents agree, the chord fits the
   surface's parameter domain and the samples keep to the chord's
   direction. */
static bool curve_tree_is_linear(const ON_Curve &c, const ON_Surface *srf, double t0, double t1)
{
    // Cheapest test first: it needs only the two end tangents, but an S-shaped piece can pass it,
    // which is why the samples are checked below.
    if (c.TangentAt(t0) * c.TangentAt(t1) < CURVE_TREE_LINEAR_DOT)
        return false;
    if (srf) {
        ON_Interval u = srf->Domain(0), v = srf->Domain(1);
        double du = u[1] - u[0], dv = v[1] - v[0];
        // The limit is the diagonal of the parameter rectangle: for a domain of 3 by 4, a chord
        // longer than 5 forces a split. Without a surface the test is skipped.
        if (c.PointAt(t0).DistanceTo(c.PointAt(t1)) > sqrt(du * du + dv * dv))
            return false;
    }
    ON_3dPoint p[CURVE_TREE_SAMPLES];
    curve_tree_samples(c, t0, t1, p);
    ON_3dVector chord = (p[CURVE_TREE_SAMPLES - 1] - p[0]).UnitVector();
    double prod = 1.0;
    for (int k = 1; k < CURVE_TREE_SAMPLES - 1; k++) {
        // The cosines are multiplied, so small deviations add up: samples at 0.99 each pass five
        // times (0.951) and fail at the sixth (0.941). Returning at once also keeps two negative
        // cosines from cancelling.
        prod *= chord * (p[k] - p[0]).UnitVector();
        if (prod < CURVE_TREE_LINEAR_DOT)
            return false;
    }
    return true;
}

// What stays the same while one trim is cut up, passed down the recursion by reference. It lives
// on the stack of curve_tree_add_trim and owns none of its pointers.
struct curve_tree_trim {
    const trim_curve_tree *tree;
    const ON_Curve *curve;
    const ON_Surface *srf;
    int trim_index;
    int adj;
    bool inner;
};

static trim_curve_node *curve_tree_segment(const curve_tree_trim &tr, double t0, double t1)
{
    ON_3dPoint p[CURVE_TREE_SAMPLES];
    curve_tree_samples(*tr.curve, t0, t1, p);
    trim_curve_node *n = curve_tree_node_alloc();
    // Starts inside out, so the first sample replaces both limits on each axis.
    n->bbox = ON_BoundingBox(ON_3dPoint(1e73, 1e73, 1e73), ON_3dPoint(-1e73, -1e73, -1e73));
    for (int j = 0; j < CURVE_TREE_SAMPLES; j++) {
        for (int i = 0; i < 3; i++) {
            n->bbox.m_min[i] = std::min(n->bbox.m_min[i], p[j][i]);
            n->bbox.m_max[i] = std::max(n->bbox.m_max[i], p[j][i]);
        }
    }
    n->curve = tr.curve;
    n->trim_index = tr.trim_index;
    n->adj_face_index = tr.adj;
    n->face = tr.tree->face;
    n->t = ON_Interval(t0, t1);
    // Must come before curve_tree_segment_flags, which reads it for vertical chords.
    n->is_segment = true;
    n->inner_loop = tr.inner;
    n->trimmed = false;
    n->start = tr.curve->PointAt(t0);
    n->end = tr.curve->PointAt(t1);
    // The ranges come from the two end points alone, while bbox covers all ten samples. For a
    // piece monotone in x and y the ends are the extremes.
    n->u_range = ON_Interval(std::min(n->start.x, n->end.x), std::max(n->start.x, n->end.x));
    n->v_range = ON_Interval(std::min(n->start.y, n->end.y), std::max(n->start.y, n->end.y));
    curve_tree_segment_flags(n);
    return n;
}

// Returns either one segment or a box node with the two halves below it, so inner nodes carry no
// curve data and only leaves are segments.
static trim_curve_node *curve_tree_subdivide(const curve_tree_trim &tr, double t0, double t1,
                                             int depth)
{
    if (depth >= CURVE_TREE_MAX_DEPTH || curve_tree_is_linear(*tr.curve, tr.srf, t0, t1))
        return curve_tree_segment(tr, t0, t1);
    ON_BoundingBox box;
    box.Set(tr.curve->PointAt(t0), false);
    box.Set(tr.curve->PointAt(t1), true);
    trim_curve_node *n = curve_tree_box_node(box);
    // Both halves receive the same mid value, so the end of one segment and the start of the next
    // are evaluated at the same parameter and no gap opens between them.
    double mid = (t0 + t1) * 0.5;
    trim_curve_node *a = curve_tree_subdivide(tr, t0, mid, depth + 1);
    trim_curve_node *b = curve_tree_subdivide(tr, mid, t1, depth + 1);
    if (a)
        n->children.push_back(a);
    if (b)
        n->children.push_back(b);
    return n;
}

/* Component c (0 x, 1 y) of the unit tangent at t. */
static double curve_tree_tangent(const ON_Curve &c, int comp, double t)
{
    ON_3dVector tg = c.TangentAt(t);
    return comp ? tg.y : tg.x;
}

/* Where component comp of the tangent vanishes in [a, b], by bisection on
   its sign. */
static double curve_tree_tangent_root(const ON_Curve &c, int comp, double a, double b, double tol)
{
    // The ends are tried first, b before a, so a tangent that already vanishes at an end gives
    // that exact parameter instead of one found by bisection.
    if (curve_tree_near(curve_tree_tangent(c, comp, b), tol))
        return b;
    if (curve_tree_near(curve_tree_tangent(c, comp, a), tol))
        return a;
    // Expects the component's sign to differ between a and b, as the change test has established.
    // Each step keeps the half whose ends still differ, with a on the side of the original sign.
    bool neg_a = curve_tree_tangent(c, comp, a) < 0.0;
    // With the tolerance of 1e-5 used here, a span of length 1 takes at most 17 halvings.
    while (b - a > tol) {
        double m = (a + b) * 0.5;
        double tm = curve_tree_tangent(c, comp, m);
        if (curve_tree_near(tm, tol))
            return m;
        if ((tm < 0.0) == neg_a)
            a = m;
        else
            b = m;
    }
    return a;
}

// VERTICAL means the x component changes sign, so the tangent stands upright somewhere between;
// HORIZONTAL is the same for y. BOTH also covers a span that has to be halved before it can be
// judged.
enum curve_tree_change {
    CURVE_TREE_MONOTONE = 0,
    CURVE_TREE_VERTICAL = 1,
    CURVE_TREE_HORIZONTAL = 2,
    CURVE_TREE_BOTH = 3
};

/* How the tangent turns over [a, b]. */
static curve_tree_change curve_tree_tangent_change(const ON_Curve &c, double a, double b)
{
    ON_3dVector t0 = c.TangentAt(a), t1 = c.TangentAt(b);
    // Zero counts as not negative, so a tangent going from 0 to a positive value is no flip, while
    // 0 to negative is.
    bool x_flips = (t0.x < 0.0) != (t1.x < 0.0);
    bool y_flips = (t0.y < 0.0) != (t1.y < 0.0);
    if (x_flips)
        return y_flips ? CURVE_TREE_BOTH : CURVE_TREE_VERTICAL;
    if (y_flips)
        return CURVE_TREE_HORIZONTAL;
    // Equal signs at both ends can hide two turns that cancel, so the chord is compared with the
    // tangent: if both tangents point right but the chord runs left, the curve turned back in
    // between.
    ON_3dVector d = c.PointAt(b) - c.PointAt(a);
    // A chord this short along an axis has no reliable sign to compare, so the span is taken as
    // monotone.
    if (fabs(d.x) < CURVE_TREE_NEAR || fabs(d.y) < CURVE_TREE_NEAR)
        return CURVE_TREE_MONOTONE;
    if ((t0.x < 0.0) == (d.x < 0.0) && (d.y < 0.0) == (t0.y < 0.0))
        return CURVE_TREE_MONOTONE;
    return CURVE_TREE_BOTH;
}

/* Appends, in increasing order, the parameters of the horizontal and
   vertical tangents in [a, b]. */
static void curve_tree_hv_tangents(const ON_Curve &c, double a, double b, std::vector<double> &out)
{
    switch (curve_tree_tangent_change(c, a, b)) {
    case CURVE_TREE_VERTICAL: out.push_back(curve_tree_tangent_root(c, 0, a, b, 1e-5)); break;
    case CURVE_TREE_HORIZONTAL: out.push_back(curve_tree_tangent_root(c, 1, a, b, 1e-5)); break;
    case CURVE_TREE_BOTH: {
        // Halving separates turns until each half has at most one kind. The lower half goes first
        // to keep the output increasing, and halves of 1e-6 or less are not searched, which ends
        // the recursion.
        double m = (a + b) * 0.5;
        if (m - a > CURVE_TREE_NEAR)
            curve_tree_hv_tangents(c, a, m, out);
        if (b - m > CURVE_TREE_NEAR)
            curve_tree_hv_tangents(c, m, b, out);
        break;
    }
    case CURVE_TREE_MONOTONE: break;
    }
}

/* The index of the face across the trim's edge, or -1 (with a message for
   trims of unexpected kinds). */
static int curve_tree_adjacent_face(const ON_BrepFace &face, const ON_BrepTrim &trim)
{
    const ON_BrepEdge *edge = trim.Edge();
    int fi = face.m_face_index;
    // Trims without an edge leave here, before the switch, and so produce no message.
    if (!edge)
        return -1;
    switch (trim.m_type) {
    case ON_BrepTrim::boundary: return -1;
    case ON_BrepTrim::mated: {
        if (edge->TrimCount() != 2) {
            ku_log("Mated Edge should have 2 adjacent faces, right?  Face(%d) has %d trim "
                   "indexes\n",
                   fi, edge->TrimCount());
            return -1;
        }
        const ON_BrepTrim *a = edge->Trim(0), *b = edge->Trim(1);
        if (!a || !b)
            return -1;
        // Returns the other side: with trims on faces 3 and 7, face 3 gets 7 and face 7 gets 3. If
        // both trims lie on this face, the answer is this face.
        return a->FaceIndexOf() == fi ? b->FaceIndexOf() : a->FaceIndexOf();
    }
    // Across a seam the face meets itself, so the neighbour is its own index, provided every trim
    // on the edge belongs to it.
    case ON_BrepTrim::seam: {
        if (edge->TrimCount() == 1)
            return fi;
        const char *msg = "Seamed Edge should have 1 faces sharing the trim so trim index "
                          "should be one, right? Face(%d) has %d trim indexes\n";
        if (edge->TrimCount() == 2) {
            const ON_BrepTrim *a = edge->Trim(0), *b = edge->Trim(1);
            int fa = a ? a->FaceIndexOf() : -1, fb = b ? b->FaceIndexOf() : -1;
            if (fa == fi && fb == fi)
                return fi;
            ku_log(msg, fi, 2);
            ku_log("Face(%d) has %d, %d trim indexes\n", fi, fa, fb);
            return -1;
        }
        ku_log(msg, fi, edge->TrimCount());
        return -1;
    }
    case ON_BrepTrim::unknown: ku_log("ON_BrepTrim::unknown on Face:%d\n", fi); return -1;
    case ON_BrepTrim::singular: ku_log("ON_BrepTrim::singular on Face:%d\n", fi); return -1;
    case ON_BrepTrim::crvonsrf: ku_log("ON_BrepTrim::crvonsrf on Face:%d\n", fi); return -1;
    case ON_BrepTrim::ptonsrf: ku_log("ON_BrepTrim::ptonsrf on Face:%d\n", fi); return -1;
    case ON_BrepTrim::slit: ku_log("ON_BrepTrim::slit on Face:%d\n", fi); return -1;
    default: ku_log("ON_BrepTrim::default on Face:%d\n", fi); return -1;
    }
}

// Depth starts again at 0 for each piece, so every piece has its full 20 halvings and hangs
// directly under the root.
static void curve_tree_add(trim_curve_node *root, const curve_tree_trim &tr, double t0, double t1)
{
    trim_curve_node *n = curve_tree_subdivide(tr, t0, t1, 0);
    if (n)
        root->children.push_back(n);
}

/* The pieces of one trim under root. */
static void curve_tree_add_trim(trim_curve_tree *tree, const ON_BrepTrim &trim, bool inner)
{
    const ON_Curve *curve = trim.TrimCurveOf();
    if (!curve) /* a B-rep whose trim names no curve: nothing to cut */
        return;
    curve_tree_trim tr = { tree,
                           curve,
                           tree->face->SurfaceOf(),
                           trim.m_trim_index,
                           curve_tree_adjacent_face(*tree->face, trim),
                           inner };
    double t0 = 0.0, t1 = 0.0;
    curve->GetDomain(&t0, &t1);
    int nspans = curve->SpanCount();
    if (nspans < 1)
        return;
    // n spans are bounded by n + 1 parameters, and GetSpanVector fills the whole array.
    std::vector<double> knots(nspans + 1);
    if (!curve->GetSpanVector(knots.data()))
        return;
    double prev = t0;
    // A straight trim has no tangent turns to look for, so its span ends serve as cuts.
    if (curve->IsLinear(ON_ZERO_TOLERANCE)) {
        for (int k = 1; k <= nspans; k++) {
            if (!curve_tree_near(knots[k] - prev, CURVE_TREE_NEAR))
                curve_tree_add(tree->root, tr, prev, knots[k]);
            // Advances even when the piece was too short and was skipped, so the next piece starts
            // at this knot. Repeated knots therefore produce nothing.
            prev = knots[k];
        }
    } else {
        std::vector<double> params;
        for (int j = 1; j <= nspans; j++) {
            if (knots[j] - knots[j - 1] > CURVE_TREE_NEAR)
                curve_tree_hv_tangents(*curve, knots[j - 1], knots[j], params);
        }
        // With the domain [0, 4] and turns at 1 and 3, the loop adds [0, 1] and [1, 3], and the
        // step after it adds [3, 4]. A turn found twice, at the end of one span and the start of
        // the next, leaves an empty piece that is skipped.
        for (double p : params) {
            if (!curve_tree_near(p - prev, CURVE_TREE_NEAR))
                curve_tree_add(tree->root, tr, prev, p);
            prev = p;
        }
    }
    // The rest after the last cut, which is the whole curve when no turn was found.
    if (!curve_tree_near(t1 - prev, CURVE_TREE_NEAR))
        curve_tree_add(tree->root, tr, prev, t1);
}

/* The root's box: the first outer loop's parameter box, or what the
   surface gives when the face has none. */
static ON_BoundingBox curve_tree_root_box(const ON_BrepFace &face)
{
    ON_BoundingBox box;
    const ON_BrepLoop *outer = face.OuterLoop();
    if (outer)
        outer->GetBoundingBox(box, false);
    else if (face.SurfaceOf())
        face.SurfaceOf()->GetBoundingBox(box, false);
    return box;
}

static double curve_tree_min_x(const trim_curve_node *n)
{
    return n->end_point_box().m_min.x;
}

trim_curve_node *brep_curve_tree_node_new()
{
    return curve_tree_node_alloc();
}

trim_curve_tree *brep_curve_tree_empty(const ON_BrepFace &face)
{
    void *mem = ku_heap_get(sizeof(trim_curve_tree));
    trim_curve_tree *tree = new (mem) trim_curve_tree();
    tree->face = &face;
    return tree;
}

// Replaces sorted_leaves but leaves leaf_index_map alone, so it has to run before the first
// leaf_indexes call.
void brep_curve_tree_sort_leaves(trim_curve_tree *tree)
{
    std::list<trim_curve_node *> leaves;
    if (tree->root)
        tree->root->collect_leaves(leaves);
    tree->sorted_leaves.assign(leaves.begin(), leaves.end());
    // Stability makes the order repeatable for segments with equal smallest x, so positions from
    // leaf_indexes mean the same segments in a tree rebuilt with the same nodes.
    std::stable_sort(tree->sorted_leaves.begin(), tree->sorted_leaves.end(),
                     [](const trim_curve_node *a, const trim_curve_node *b) {
                         return curve_tree_min_x(a) < curve_tree_min_x(b);
                     });
}

trim_curve_tree *brep_curve_tree_new(const ON_BrepFace &face)
{
    trim_curve_tree *tree = brep_curve_tree_empty(face);
    tree->root = curve_tree_box_node(curve_tree_root_box(face));
    for (int li = 0; li < face.LoopCount(); li++) {
        const ON_BrepLoop *loop = face.Loop(li);
        if (!loop)
            continue;
        for (int lti = 0; lti < loop->TrimCount(); lti++) {
            const ON_BrepTrim *trim = loop->Trim(lti);
            // Loops are told apart by position: loop 0 is the outer one, later ones count as
            // inner.
            if (trim)
                curve_tree_add_trim(tree, *trim, li > 0);
        }
    }
    brep_curve_tree_sort_leaves(tree);
    return tree;
}

// Only the root owns nodes, so freeing it covers the sorted leaves too. A tree from
// brep_curve_tree_empty whose root is still null is accepted.
void brep_curve_tree_free(trim_curve_tree *tree)
{
    if (!tree)
        return;
    brep_curve_tree_node_free(tree->root);
    tree->~trim_curve_tree();
    ku_heap_put(tree, sizeof(trim_curve_tree));
}

void trim_curve_tree::leaves_above(const ON_Interval &u, const ON_Interval &v,
                                   std::list<trim_curve_node *> &out) const
{
    for (trim_curve_node *s : sorted_leaves) {
        ON_BoundingBox b = s->end_point_box();
        // There is no upper v test, because segments above the range matter to a test that looks
        // upwards. With v[0] = 0.5, a segment whose highest y is 0.3 lies entirely below and is
        // left out.
        if (u[0] <= b.m_max.x + CURVE_TREE_NEAR && u[1] > b.m_min.x - CURVE_TREE_NEAR &&
            v[0] < b.m_max.y + CURVE_TREE_NEAR)
            out.push_back(s);
    }
}

void trim_curve_tree::leaves_above_point(const ON_2dPoint &pt, double tol,
                                         std::list<trim_curve_node *> &out) const
{
    for (trim_curve_node *s : sorted_leaves) {
        ON_BoundingBox b = s->end_point_box();
        // One side is inclusive and the other strict: with tol 0 and pt.x = 2, a segment over [1,
        // 2] is taken and its neighbour over [2, 3] is not, so a shared end is not listed twice.
        if (pt.x <= b.m_max.x + tol && pt.x > b.m_min.x - tol && pt.y < b.m_max.y + tol)
            out.push_back(s);
    }
}

void trim_curve_tree::leaves_right_of_point(const ON_2dPoint &pt, double tol,
                                            std::list<trim_curve_node *> &out) const
{
    for (trim_curve_node *s : sorted_leaves) {
        ON_BoundingBox b = s->end_point_box();
        // The same half-open rule with the axes swapped, applied to y.
        if (pt.y <= b.m_max.y + tol && pt.y > b.m_min.y - tol && pt.x < b.m_max.x + tol)
            out.push_back(s);
    }
}

bool trim_curve_tree::leaf_indexes(const std::list<trim_curve_node *> &segments,
                                   std::vector<int> &out)
{
    // The first call writes to the tree, so threads sharing one must not race on it. Later changes
    // to sorted_leaves are not picked up.
    if (!leaf_index_map_built) {
        for (size_t i = 0; i < sorted_leaves.size(); i++)
            leaf_index_map[sorted_leaves[i]] = (int)i;
        leaf_index_map_built = true;
    }
    out.clear();
    for (const trim_curve_node *s : segments) {
        std::map<const trim_curve_node *, int>::const_iterator it = leaf_index_map.find(s);
        if (it == leaf_index_map.end()) {
            out.clear();
            return false;
        }
        out.push_back(it->second);
    }
    return true;
}

bool trim_curve_tree::leaves_at_indexes(const std::vector<int> &positions,
                                        std::list<trim_curve_node *> &out) const
{
    out.clear();
    for (int p : positions) {
        // The sign is tested before the cast, since -1 as size_t would be a huge number. Valid
        // positions run from 0 to size - 1.
        if (p < 0 || (size_t)p >= sorted_leaves.size()) {
            out.clear();
            return false;
        }
        out.push_back(sorted_leaves[p]);
    }
    return true;
}

/* A point of the segment's curve, in the two coordinates the estimate
   walks (along: the one it is given, across: the one it answers). */
struct curve_tree_probe {
    double along;
    double across;
};

static curve_tree_probe curve_tree_probe_at(const trim_curve_node *s, double t, int along)
{
    ON_3dPoint p = s->curve->PointAt(t);
    curve_tree_probe r = { along ? p.y : p.x, along ? p.x : p.y };
    return r;
}

/* The segment's coordinate `across` where coordinate `along` (0 x, 1 y)
   equals target: bisection on the parameter, then false position. */
static double curve_tree_estimate(const trim_curve_node *s, double target, double tol, int along,
                                  const char *what)
{
    double sa = along ? s->start.y : s->start.x, ea = along ? s->end.y : s->end.x;
    double sc = along ? s->start.x : s->start.y, ec = along ? s->end.x : s->end.y;
    /* lo is the end with the smaller coordinate (the end itself on a tie) */
    bool start_lo = sa < ea;
    // tlo and thi follow the coordinate, not the parameter, so tlo is the larger parameter when
    // the curve runs downwards; hence the fabs in the loop conditions.
    double tlo = start_lo ? s->t[0] : s->t[1], thi = start_lo ? s->t[1] : s->t[0];
    curve_tree_probe lo = { start_lo ? sa : ea, start_lo ? sc : ec };
    double hi_along = start_lo ? ea : sa;
    // Without spread along the given axis there is no single answer, and the lower end's value
    // stands in. A box node, which has no curve, also leaves here.
    if (fabs(hi_along - lo.along) < tol || !s->curve)
        return lo.across;
    while (fabs(hi_along - lo.along) >= tol && fabs(thi - tlo) >= tol) {
        // On the line from (4,0) to (0,2) over [0, 1] with target x = 1, tlo is 1 and thi is 0.
        // The midpoint 0.5 gives x = 2, too high, so thi becomes 0.5; then 0.75 gives x = 1 and
        // the answer is y = 1.5.
        double m = tlo + (thi - tlo) / 2.0;
        curve_tree_probe p = curve_tree_probe_at(s, m, along);
        if (fabs(p.along - target) < 1e-77)
            return p.across;
        if (p.along > target) {
            thi = m;
            hi_along = p.along;
        } else {
            tlo = m;
            lo = p;
        }
    }
    // Bisection stops when either gap is below tol. If the coordinate gap closed, lo is good
    // enough; otherwise the curve is steep in the parameter and interpolation goes on. This also
    // keeps the divisor below from being near zero.
    if (fabs(hi_along - lo.along) < tol)
        return lo.across;
    double t = tlo + (target - lo.along) * (thi - tlo) / (hi_along - lo.along);
    curve_tree_probe p = curve_tree_probe_at(s, t, along);
    // Capped because false position can keep one end fixed and creep towards the target from the
    // other.
    for (int i = 0; i < CURVE_TREE_FALSE_POSITION_STEPS; i++) {
        if (fabs(p.along - target) < tol)
            return p.across;
        if (target > p.along) {
            tlo = t;
            lo = p;
        } else {
            thi = t;
            hi_along = p.along;
        }
        // Guards the division in the next line, as the bracket has just shrunk.
        if (fabs(hi_along - lo.along) < tol)
            return lo.across;
        t = tlo + (thi - tlo) * (target - lo.along) / (hi_along - lo.along);
        p = curve_tree_probe_at(s, t, along);
    }
    ku_log("getCurveEstimateOfV(): estimate of '%s' did not converge within iteration "
           "bound(%d).\n",
           what, CURVE_TREE_FALSE_POSITION_STEPS);
    return p.across;
}

double getCurveEstimateOfV(const trim_curve_node *segment, double u, double tol)
{
    // The quotes look unbalanced because the text is placed inside the quotes of the message
    // format, which supplies the outer pair.
    return curve_tree_estimate(segment, u, tol, 0, "v' given a trim curve and 'u");
}

double getCurveEstimateOfU(const trim_curve_node *segment, double v, double tol)
{
    return curve_tree_estimate(segment, v, tol, 1, "u' given a trim curve and 'v");
}

bool trim_curve_node::is_trimmed(const ON_3dPoint &point, double &dist) const
{
    ON_BoundingBox b = end_point_box();
    if (b.m_min.x <= point.x && point.x <= b.m_max.x) {
        double v = getCurveEstimateOfV(this, point.x, 1e-7);
        dist = v - point.y;
        // With an outer loop running counterclockwise, its lower side runs towards larger x: a
        // point under it gets true (trimmed away), while a point inside, under the upper side,
        // gets false.
        return v >= point.y ? x_increasing : !x_increasing;
    }
    dist = -1.0;
    return trimmed;
}
