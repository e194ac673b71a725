/*
 * brep_surface_tree.cpp: building the surface tree of a face (splits at
 * interior knots, then geometric splits until a patch is nearly flat and
 * not too long for its width), the leaves' trim classification, the
 * point-in-face test of a leaf and the ray's walk to the leaves it
 * crosses.
 *
 * Invariant: nothing here writes to the B-rep (no surface is touched, so
 * faces sharing a surface can be built on several threads at once); a
 * tree's frame sets are its own and go back to its pool after each split;
 * a leaf of a face without trims lies inside the face.  Cached trees are
 * kept across builds: a change to what is built here bumps
 * BREP_STREAM_TREES_VERSION (brep_prep.h).
 */
#include "brep_surface_tree.h"

#include <float.h>
#include <math.h>

#include <algorithm>
#include <new>

#include "ku/heap.h"
#include "ku/malloc.h"
#include "virer/primitives/brep_eval.h"

using namespace kon;

// A product over 36 frame pairs reaches 0.85 when the normals differ by about 5.4 degrees per pair
// on average (0.85^(1/36) is about 0.9955). Over the four pairs of the one-direction tests the
// same limit allows about 16 degrees per pair, so those tests are far more lenient.
static const double SURFACE_TREE_FLAT = 0.85;  /* product of frame dot products */
static const double SURFACE_TREE_ASPECT = 5.0; /* longest patch side over the other */
static const double SURFACE_TREE_NEAR = 1e-6;  /* trim segment comparisons */
static const double SURFACE_TREE_THIN = ON_ZERO_TOLERANCE;
// Frames 0 to 3 are the corners in the order (umin, vmin), (umax, vmin), (umax, vmax), (umin,
// vmax), frame 4 is the middle and 5 to 8 are the quarter points. The pair tables and the corner
// lists of a split depend on this numbering.
static const int SURFACE_TREE_FRAMES = 9;
/* Deepest limit that still raises the budget (4^12 leaves a phase). */
static const int SURFACE_TREE_BUDGET_DEPTH = 12;

enum surface_tree_cut { SPLIT_U, SPLIT_V, SPLIT_FOUR };

static bool surface_tree_near(double x, double tol)
{
    return -tol < x && x < tol;
}

bv_node *bv_node_new(const ON_BoundingBox &box, const trim_curve_tree *ctree,
                     const ON_BrepFace *face)
{
    bv_node *n = new (ku_heap_get(sizeof(bv_node))) bv_node();
    n->children = new (ku_heap_get(sizeof(bv_child_list))) bv_child_list();
    n->bbox = box;
    for (int i = 0; i < 3; i++) {
        // A patch lying in an axis plane has no thickness on that axis, which would leave the slab
        // test no slack for a line running in the plane. An extent of 2 to 2 becomes 1.999 to
        // 2.001.
        if (surface_tree_near(n->bbox.m_max[i] - n->bbox.m_min[i], SURFACE_TREE_THIN)) {
            n->bbox.m_min[i] -= 0.001;
            n->bbox.m_max[i] += 0.001;
        }
    }
    n->ctree = ctree;
    n->face = face;
    return n;
}

// Frees the descendants first, since the child list that names them goes next. The destructors are
// called by hand because the nodes were constructed in place in heap memory, and the sizes handed
// back must match those asked for in bv_node_new.
void bv_node_free(bv_node *node)
{
    if (!node)
        return;
    if (node->children) {
        for (bv_node *c : node->children->nodes)
            bv_node_free(c);
        node->children->~bv_child_list();
        ku_heap_put(node->children, sizeof(bv_child_list));
    }
    node->~bv_node();
    ku_heap_put(node, sizeof(bv_node));
}

// Passes ownership of child to this node. The box is left as it was, so build_bbox has to run once
// the children are in place.
void bv_node::add_child(bv_node *child)
{
    children->nodes.push_back(child);
}

// Works bottom up: inner children refresh their own boxes before they are merged, while leaves
// keep theirs with the tolerance already added.
void bv_node::build_bbox()
{
    bool first = true;
    for (bv_node *c : children->nodes) {
        if (!c->is_leaf())
            c->build_bbox();
        // The first child's box replaces the old one instead of joining it. The old box covered
        // the whole patch, so a union with it would keep the space of children that were dropped
        // as trimmed.
        if (first) {
            bbox = c->bbox;
            first = false;
            continue;
        }
        for (int i = 0; i < 3; i++) {
            bbox.m_min[i] = std::min(bbox.m_min[i], c->bbox.m_min[i]);
            bbox.m_max[i] = std::max(bbox.m_max[i], c->bbox.m_max[i]);
        }
    }
}

static double surface_tree_low_y(const trim_curve_node *s)
{
    return s->end_point_box().m_min.y;
}

// Settles what it can for the whole leaf by looking upward in v at the trims over it, and leaves
// the rest to is_trimmed. It needs u, v and ctree set beforehand, and relies on trimmed still
// being false wherever it sets only check_trim.
void bv_node::classify_trims()
{
    std::list<trim_curve_node *> &trims = children->trims_above;
    trims.clear();
    if (!ctree) { /* no trims: the face is its surface's whole rectangle */
        check_trim = false;
        trimmed = false;
        return;
    }
    ctree->leaves_above(u, v, trims);
    // The order by lowest end point puts the nearest candidate first, and the comparison of the
    // first two boxes below depends on it.
    trims.sort([](const trim_curve_node *a, const trim_curve_node *b) {
        return surface_tree_low_y(a) < surface_tree_low_y(b);
    });
    bool vertical_kept = false;
    for (std::list<trim_curve_node *>::iterator it = trims.begin(); it != trims.end();) {
        // A vertical segment has no u direction to tell inside from outside. One wholly above the
        // leaf is dropped, and one reaching down to it forces the test per hit: for a leaf with v
        // up to 1, a segment starting at 1.5 goes and one starting at 1.0 stays.
        if ((*it)->vertical) {
            if ((*it)->end_point_box().m_min.y - SURFACE_TREE_NEAR > v[1]) {
                it = trims.erase(it);
                continue;
            }
            vertical_kept = true;
            check_trim = true;
        }
        ++it;
    }
    if (vertical_kept)
        return;
    // With nothing above the leaf, no boundary closes over it, so it lies outside the face.
    if (trims.empty()) {
        check_trim = false;
        trimmed = true;
        return;
    }
    std::list<trim_curve_node *>::const_iterator first = trims.begin();
    ON_BoundingBox b1 = (*first)->end_point_box();
    // The whole leaf is under the lowest segment by more than the tolerance, so one answer can
    // serve every point in it. That holds if the segment is clearly the nearest one above.
    if (v[1] < b1.m_min.y - SURFACE_TREE_NEAR) {
        bool alone = trims.size() == 1;
        bool apart = alone;
        if (!alone) {
            ON_BoundingBox b2 = (*std::next(first))->end_point_box();
            // The second segment must start at or over the first one's top, or share no u span
            // with it. With the first at v 2 to 3, a second starting at 3 passes; one starting at
            // 2.5 over the same u range does not, and the leaf falls through to the test per hit.
            apart =
                b2.m_min.y >= b1.m_max.y || b2.m_min.x >= b1.m_max.x || b1.m_min.x >= b2.m_max.x;
        }
        if (apart) {
            check_trim = false;
            // The area below a segment running toward larger u counts as outside, the area below
            // one running the other way as inside.
            trimmed = (*first)->x_increasing;
            return;
        }
    }
    check_trim = true;
}

// Finds the nearest segment above uv and returns that segment's verdict; segments below and
// vertical ones affect just the reported closest segment and distance. On a leaf settled by
// classify_trims it returns the stored flag, with closest untouched and the distance at -1.
bool bv_node::is_trimmed(const ON_2dPoint &uv, const trim_curve_node **closest,
                         double *closest_dist, double tol) const
{
    *closest_dist = -1.0;
    if (!check_trim)
        return trimmed;
    const trim_curve_node *above = nullptr, *below = nullptr, *vert = nullptr;
    double above_d = 0.0, below_d = 0.0, vert_d = 0.0;
    bool above_r = true, any = false;
    ON_3dPoint p(uv.x, uv.y, 0.0);
    for (const trim_curve_node *s : children->trims_above) {
        ON_BoundingBox b = s->end_point_box();
        // Skips segments whose u span, widened by the tolerance, does not contain the point, as
        // they are neither above nor below it.
        if (!(b.m_min.x - SURFACE_TREE_NEAR < uv.x && uv.x < b.m_max.x + SURFACE_TREE_NEAR))
            continue;
        any = true;
        if (uv.y > s->bbox.m_max.y + tol)
            continue;
        // Beside a vertical segment the distance is measured across, in u. The segment is kept
        // apart from the above and below candidates because it cannot decide the side.
        if (s->vertical && s->v_range[0] <= uv.y && uv.y <= s->v_range[1]) {
            double d = fabs(uv.x - s->u_range[0]);
            if (!vert || d < vert_d) {
                vert = s;
                vert_d = d;
            }
            continue;
        }
        double dist = 0.0;
        bool r = s->is_trimmed(p, dist);
        // The sign of dist tells the side: zero or more puts the segment above or on the point,
        // less than zero puts it below.
        if (dist >= 0.0) {
            if (!above || dist < above_d) {
                above = s;
                above_d = dist;
                above_r = r;
            }
        } else if (!below || fabs(dist) < below_d) {
            below = s;
            below_d = fabs(dist);
        }
    }
    if (!any)
        return true;
    // A point with no segment above it is outside, yet the nearest vertical or lower segment is
    // still reported so that the distance to the edge is known.
    if (!above) {
        if (vert) {
            *closest = vert;
            *closest_dist = vert_d;
        }
        if (below && (!vert || below_d < vert_d)) {
            *closest = below;
            *closest_dist = below_d;
        }
        return true;
    }
    *closest = above;
    *closest_dist = above_d;
    // From here on only the reported segment can change. With a segment above at 0.4 that says
    // inside and one below at 0.05, the result is false with closest_dist 0.05.
    if (vert && vert_d < *closest_dist) {
        *closest = vert;
        *closest_dist = vert_d;
    }
    if (below && below_d < *closest_dist) {
        *closest = below;
        *closest_dist = below_d;
    }
    return above_r;
}

// Slab test of the ray's line against the box, then descent into the children. Leaves are appended
// to whatever the vector already holds, in subdivision order and not by distance along the ray.
bool bv_node::collect_hit_leaves(const ON_3dPoint &origin, const ON_3dVector &dir,
                                 std::vector<const bv_node *> &leaves) const
{
    double tnear = -DBL_MAX, tfar = DBL_MAX;
    bool hit = true;
    for (int i = 0; i < 3; i++) {
        // The line runs almost parallel to this pair of planes, so dividing by dir[i] would give
        // huge or undefined values. The origin's own position on the axis decides instead.
        if (surface_tree_near(dir[i], ON_ZERO_TOLERANCE)) {
            if (origin[i] < bbox.m_min[i] || origin[i] > bbox.m_max[i])
                hit = false;
            continue;
        }
        double t1 = (bbox.m_min[i] - origin[i]) / dir[i];
        double t2 = (bbox.m_max[i] - origin[i]) / dir[i];
        // A negative direction meets the upper plane first. For a box from 1 to 3, origin 5 and
        // direction -1, t1 is 4 and t2 is 2, and the swap restores the order.
        if (t1 > t2)
            std::swap(t1, t2);
        tnear = std::max(t1, tnear);
        tfar = std::min(t2, tfar);
        if (tnear > tfar)
            hit = false;
    }
    if (is_leaf()) {
        // A trimmed leaf yields nothing even when its box is crossed. A leaf with check_trim set
        // is appended, and its hits still need is_trimmed.
        if (!trimmed && hit) {
            leaves.push_back(this);
            return true;
        }
        return false;
    }
    if (hit) {
        for (const bv_node *c : children->nodes)
            c->collect_hit_leaves(origin, dir, leaves);
    }
    // For an inner node this reports its own box alone, so it can be true although no leaf was
    // appended.
    return hit;
}

/* Products of dot products of frame axes over pairs of frames; false as
   soon as the product drops below t. */
static bool surface_tree_product(const ON_Plane *f, const int (*pairs)[2], int npairs, bool xaxis,
                                 double t)
{
    double prod = 1.0;
    for (int k = 0; k < npairs; k++) {
        const ON_Plane &a = f[pairs[k][0]], &b = f[pairs[k][1]];
        prod *= xaxis ? a.xaxis * b.xaxis : a.zaxis * b.zaxis;
        // Stopping early is sound for a positive t: the axes are unit vectors, so later factors
        // cannot raise the product's magnitude. It also rejects a pair facing opposite ways at
        // once, before a second negative factor could cancel the sign.
        if (prod < t)
            return false;
    }
    return true;
}

// Writes 8 + 7 + ... + 1 = 36 pairs, which is the size of the callers' arrays. The 8 here and
// those sizes have to change together with SURFACE_TREE_FRAMES.
static int surface_tree_all_pairs(int (*pairs)[2])
{
    int n = 0;
    for (int i = 0; i < 8; i++) {
        for (int j = i + 1; j < SURFACE_TREE_FRAMES; j++) {
            pairs[n][0] = i;
            pairs[n][1] = j;
            n++;
        }
    }
    return n;
}

bool brep_tree_is_flat(const ON_Plane *frames, double t)
{
    int pairs[36][2];
    int n = surface_tree_all_pairs(pairs);
    return surface_tree_product(frames, pairs, n, false, t);
}

// Compares x axes where brep_tree_is_flat compares normals. A patch lying in a plane has equal
// normals and a product of 1 there, but fails here if its frames turn within the plane.
bool brep_tree_is_straight(const ON_Plane *frames, double t)
{
    int pairs[36][2];
    int n = surface_tree_all_pairs(pairs);
    return surface_tree_product(frames, pairs, n, true, t);
}

// Each pair shares its v and differs in u, so the products measure bending along u. Normals and x
// axes each have to reach t on their own.
bool brep_tree_is_flat_u(const ON_Plane *frames, double t)
{
    static const int pairs[4][2] = { { 0, 1 }, { 2, 3 }, { 5, 7 }, { 6, 8 } };
    return surface_tree_product(frames, pairs, 4, false, t) &&
           surface_tree_product(frames, pairs, 4, true, t);
}

// The counterpart for v: each pair shares its u and differs in v.
bool brep_tree_is_flat_v(const ON_Plane *frames, double t)
{
    static const int pairs[4][2] = { { 0, 3 }, { 1, 2 }, { 5, 6 }, { 7, 8 } };
    return surface_tree_product(frames, pairs, 4, false, t) &&
           surface_tree_product(frames, pairs, 4, true, t);
}

static void surface_tree_frame(const ON_Surface &s, double u, double v, ON_Plane &f)
{
    s.FrameAt(u, v, f);
}

/* Frames 5 to 8: the quarter points of u x v. */
static void surface_tree_quarter_frames(const ON_Surface &s, const ON_Interval &u,
                                        const ON_Interval &v, ON_Plane *f)
{
    // The quarter points run v first, then u, unlike the corners. For u 0 to 4 and v 0 to 8,
    // frames 5 to 8 lie at (1, 2), (1, 6), (3, 2) and (3, 6).
    double um = u.Mid(), vm = v.Mid(), uq = u.Length() * 0.25, vq = v.Length() * 0.25;
    surface_tree_frame(s, um - uq, vm - vq, f[5]);
    surface_tree_frame(s, um - uq, vm + vq, f[6]);
    surface_tree_frame(s, um + uq, vm - vq, f[7]);
    surface_tree_frame(s, um + uq, vm + vq, f[8]);
}

/* The box of s over u x v; false when it fails or nothing of the
   rectangle could be boxed (it lies off the surface's domain). */
static bool surface_tree_box(const ON_Surface &s, const ON_Interval &u, const ON_Interval &v,
                             ON_BoundingBox &box)
{
    return surface_subdomain_bbox(&s, u, v, box, false) && box.IsValid();
}

// Sums the levels of a full four-way tree and doubles the result: depth 2 gives 2 * (1 + 4 + 16) =
// 42, and zero or a negative depth gives 2. At the cap of 12 the result is 44739242, which still
// fits a 32-bit long.
long surface_tree_node_budget(int depth_limit)
{
    int d = std::max(0, std::min(depth_limit, SURFACE_TREE_BUDGET_DEPTH));
    long nodes = 1, level = 1;
    for (int i = 0; i < d; i++) {
        level *= 4;
        nodes += level;
    }
    return 2 * nodes;
}

// For depth 2 this is 42 + 12 + 2 = 56. The depth term uses the limit without the cap, because the
// path of open splits can be deeper than 12.
long surface_tree_node_bound(int depth_limit)
{
    return surface_tree_node_budget(depth_limit) + 6L * std::max(0, depth_limit) + 2;
}

/* True when the build has made its budget of nodes: patches are leaves
   from then on. */
static bool surface_tree_spent(const face_bv_tree *tree)
{
    // nodes_made is not lowered when a trimmed node is freed, so the budget limits the work of a
    // build and not just the size of the tree it leaves.
    return tree->nodes_made >= tree->node_budget;
}

/* The box of s over u x v (leaves inflated by the tree's tolerance) into
   a new node; null when the box cannot be computed. */
static bv_node *surface_tree_box_node(face_bv_tree *tree, const ON_Surface &s, bool leaf,
                                      const ON_Plane *frames, const ON_Interval &u,
                                      const ON_Interval &v)
{
    ON_BoundingBox box;
    if (!surface_tree_box(s, u, v, box))
        return nullptr;
    tree->nodes_made++;
    bv_node *n;
    if (leaf) {
        n = bv_node_new(box, tree->ctree, tree->face);
        // The tolerance is added to leaves alone, since inner nodes later take the union of their
        // children's boxes and inherit it that way.
        for (int i = 0; i < 3; i++) {
            n->bbox.m_min[i] -= tree->tol;
            n->bbox.m_max[i] += tree->tol;
        }
    } else {
        n = bv_node_new(box, tree->ctree, tree->face);
        n->check_trim = true;
    }
    n->estimate = frames[4].origin;
    n->normal = frames[4].zaxis;
    n->u = u;
    n->v = v;
    // Has to come after u and v are stored, as the classification looks up trims by the node's
    // intervals.
    if (leaf)
        n->classify_trims();
    return n;
}

/* The first node of a subdivision: seed at the middle of the surface's
   whole domain.  Null when the box fails; null with estimate_failed set
   when the seed normal cannot be evaluated. */
static bv_node *surface_tree_initial_node(face_bv_tree *tree, const ON_Surface &s,
                                          const ON_Interval &u, const ON_Interval &v)
{
    ON_BoundingBox box;
    if (!surface_tree_box(s, u, v, box))
        return nullptr;
    ON_3dPoint p;
    ON_3dVector nrm;
    if (!brep_surface_normal(&s, s.Domain(0).Mid(), s.Domain(1).Mid(), p, nrm)) {
        tree->estimate_failed = true;
        return nullptr;
    }
    tree->nodes_made++;
    bv_node *n = bv_node_new(box, tree->ctree, tree->face);
    n->u = u;
    n->v = v;
    n->estimate = p;
    n->normal = nrm;
    return n;
}

// A split holds one array while its children are built, so nested splits need separate arrays and
// splits that follow one another reuse them through the pool.
static ON_Plane *surface_tree_take_frames(face_bv_tree *tree)
{
    if (!tree->frame_pool.empty()) {
        ON_Plane *f = tree->frame_pool.front();
        tree->frame_pool.pop_front();
        return f;
    }
    void *mem = ku_malloc(sizeof(ON_Plane) * SURFACE_TREE_FRAMES, "new frames");
    ON_Plane *f = static_cast<ON_Plane *>(mem);
    for (int i = 0; i < SURFACE_TREE_FRAMES; i++)
        new (&f[i]) ON_Plane();
    return f;
}

static void surface_tree_give_frames(face_bv_tree *tree, ON_Plane *f)
{
    for (int i = 0; i < SURFACE_TREE_FRAMES; i++)
        f[i] = ON_Plane();
    tree->frame_pool.push_back(f);
}

struct surface_tree_patch {
    ON_Interval u, v;
};

// Declared ahead because surface_tree_split and this function call each other.
static bv_node *surface_tree_subdivide(face_bv_tree *tree, const ON_Surface &s,
                                       const ON_Interval &u, const ON_Interval &v, ON_Plane *frames,
                                       int depth, bool knot_mode);

/* Builds the children of a split and attaches them to parent. */
static void surface_tree_split(face_bv_tree *tree, const ON_Surface &s, bv_node *parent,
                               surface_tree_cut how, double su, double sv, const ON_Interval &u,
                               const ON_Interval &v, ON_Plane *F, int depth, bool knot_mode)
{
    surface_tree_patch patch[4];
    // The children's corner frames are copied out of F and the new frames, in the same order as
    // frames 0 to 3. Only the frames on the cut have to be evaluated; the outer corners are
    // reused.
    ON_Plane corner[4][4];
    ON_Plane mid[4];
    int nchild = 0;
    double um = u.Mid(), vm = v.Mid(), uq = u.Length() * 0.25, vq = v.Length() * 0.25;
    if (how == SPLIT_U) {
        ON_Plane A, B;
        surface_tree_frame(s, su, v.Min(), A);
        surface_tree_frame(s, su, v.Max(), B);
        if (knot_mode) {
            patch[0] = { ON_Interval(u.Min(), su), v };
            patch[1] = { ON_Interval(su, u.Max()), v };
        } else {
            patch[0] = { ON_Interval(u.ParameterAt(0.0), u.ParameterAt(0.5)), v };
            patch[1] = { ON_Interval(u.ParameterAt(0.5), u.ParameterAt(1.0)), v };
        }
        const ON_Plane c0[4] = { F[0], A, B, F[3] }, c1[4] = { A, F[1], F[2], B };
        std::copy(c0, c0 + 4, corner[0]);
        std::copy(c1, c1 + 4, corner[1]);
        for (int k = 0; k < 2; k++) {
            // A knot need not lie in the middle, so the child's own midpoint is taken. For u 0 to
            // 10 cut at knot 2 the middles are 1 and 6; a cut by shape gives 2.5 and 7.5.
            double cu = knot_mode ? patch[k].u.Mid() : (k ? um + uq : um - uq);
            surface_tree_frame(s, cu, vm, mid[k]);
        }
        nchild = 2;
    } else if (how == SPLIT_V) {
        ON_Plane C, D;
        surface_tree_frame(s, u.Min(), sv, C);
        surface_tree_frame(s, u.Max(), sv, D);
        if (knot_mode) {
            patch[0] = { u, ON_Interval(v.Min(), sv) };
            patch[1] = { u, ON_Interval(sv, v.Max()) };
        } else {
            patch[0] = { u, ON_Interval(v.ParameterAt(0.0), v.ParameterAt(0.5)) };
            patch[1] = { u, ON_Interval(v.ParameterAt(0.5), v.ParameterAt(1.0)) };
        }
        const ON_Plane c0[4] = { F[0], F[1], D, C }, c1[4] = { C, D, F[2], F[3] };
        std::copy(c0, c0 + 4, corner[0]);
        std::copy(c1, c1 + 4, corner[1]);
        for (int k = 0; k < 2; k++) {
            double cv = knot_mode ? patch[k].v.Mid() : (k ? vm + vq : vm - vq);
            surface_tree_frame(s, um, cv, mid[k]);
        }
        nchild = 2;
    } else {
        // F[4] becomes a corner shared by all four children, so it must lie at the split point,
        // which at knots can differ from the patch's middle.
        if (knot_mode)
            surface_tree_frame(s, su, sv, F[4]);
        ON_Plane E0, E1, E2, E3;
        surface_tree_frame(s, su, v.Min(), E0);
        surface_tree_frame(s, u.Min(), sv, E1);
        surface_tree_frame(s, su, v.Max(), E2);
        surface_tree_frame(s, u.Max(), sv, E3);
        patch[0] = { ON_Interval(u.Min(), su), ON_Interval(v.Min(), sv) };
        patch[1] = { ON_Interval(su, u.Max()), ON_Interval(v.Min(), sv) };
        patch[2] = { ON_Interval(su, u.Max()), ON_Interval(sv, v.Max()) };
        patch[3] = { ON_Interval(u.Min(), su), ON_Interval(sv, v.Max()) };
        const ON_Plane q[4][4] = { { F[0], E0, F[4], E1 },
                                   { E0, F[1], E3, F[4] },
                                   { F[4], E3, F[2], E2 },
                                   { E1, F[4], E2, F[3] } };
        for (int k = 0; k < 4; k++)
            std::copy(q[k], q[k] + 4, corner[k]);
        // The patches go around the rectangle while the quarter frames run v first, hence the
        // order 5, 7, 8, 6. For u 0 to 4 and v 0 to 8 cut in the middle, patch 1 is 2 to 4 by 0 to
        // 4 and its centre (3, 2) is frame 7.
        mid[0] = F[5];
        mid[1] = F[7];
        mid[2] = F[8];
        mid[3] = F[6];
        nchild = 4;
    }
    ON_Plane *cf = surface_tree_take_frames(tree);
    bv_node *kids[4] = { nullptr, nullptr, nullptr, nullptr };
    for (int k = 0; k < nchild && !tree->estimate_failed; k++) {
        // The array is shared by the children in turn, and building one overwrites entries in it,
        // so the corners and the middle are set afresh before each child. The child fills entries
        // 5 to 8 itself.
        std::copy(corner[k], corner[k] + 4, cf);
        cf[4] = mid[k];
        kids[k] = surface_tree_subdivide(tree, s, patch[k].u, patch[k].v, cf, depth + 1, knot_mode);
    }
    surface_tree_give_frames(tree, cf);
    // The parent starts as wholly outside and loses that as soon as one child is not trimmed. If
    // all children are dropped it stays trimmed, so it counts as an empty leaf that the ray walk
    // skips and a pruning parent frees in turn.
    parent->check_trim = false;
    parent->trimmed = true;
    for (int k = 0; k < nchild; k++) {
        bv_node *c = kids[k];
        if (!c)
            continue;
        if (!c->trimmed)
            parent->trimmed = false;
        if (c->check_trim)
            parent->check_trim = true;
        // The child's flags have been merged above, before it may be freed here.
        if (tree->remove_trimmed && c->trimmed)
            bv_node_free(c);
        else
            parent->add_child(c);
    }
    parent->build_bbox();
}

// Expects frames 0 to 4 filled by the caller and returns the subtree for u x v, or null when a box
// or the seed normal fails. In knot mode it cuts at interior knots until none is left, then goes
// on by shape.
static bv_node *surface_tree_subdivide(face_bv_tree *tree, const ON_Surface &s,
                                       const ON_Interval &u, const ON_Interval &v, ON_Plane *frames,
                                       int depth, bool knot_mode)
{
    surface_tree_quarter_frames(s, u, v, frames);
    if (depth >= tree->depth_limit || surface_tree_spent(tree))
        return surface_tree_box_node(tree, s, true, frames, u, v);
    // Runs at most twice: the second pass happens when a patch without interior knots changes from
    // knot mode to shape mode.
    for (;;) {
        bv_node *parent;
        surface_tree_cut how;
        double su = u.Mid(), sv = v.Mid();
        if (!knot_mode) {
            double w = u.Length(), h = v.Length();
            double ratio = w / h;
            // Long patches are split even when flat. A 6 by 1 patch has ratio 6, so it is no leaf,
            // while its two halves with ratio 3 can be.
            if (0.2 < ratio && ratio < SURFACE_TREE_ASPECT &&
                brep_tree_is_flat(frames, SURFACE_TREE_FLAT) &&
                brep_tree_is_straight(frames, SURFACE_TREE_FLAT))
                return surface_tree_box_node(tree, s, true, frames, u, v);
            if (depth >= tree->depth_limit)
                return surface_tree_box_node(tree, s, true, frames, u, v);
            bool fu = brep_tree_is_flat_u(frames, SURFACE_TREE_FLAT);
            bool fv = brep_tree_is_flat_v(frames, SURFACE_TREE_FLAT);
            parent = depth > 0 ? surface_tree_box_node(tree, s, false, frames, u, v)
                               : surface_tree_initial_node(tree, s, u, v);
            // A direction is cut when the patch bends along it or is too long in it, and both at
            // once give four children. A flat patch of ratio 6 fails the second condition and is
            // cut in u. A patch that passes both one-direction tests but fails the stricter
            // 36-pair tests is cut in v.
            if ((!fv || ratio > SURFACE_TREE_ASPECT) && (!fu || h / w > SURFACE_TREE_ASPECT))
                how = SPLIT_FOUR;
            else if (!fu || ratio > SURFACE_TREE_ASPECT)
                how = SPLIT_U;
            else
                how = SPLIT_V;
        } else {
            bool ku = surface_interior_knot(&s, 0, u, su);
            bool kv = surface_interior_knot(&s, 1, v, sv);
            parent = surface_tree_initial_node(tree, s, u, v);
            if (!ku && !kv) {
                /* no knot left inside: subdivide the patch by shape from
                   depth 0 (the surface itself is left alone) */
                bv_node_free(parent);
                if (tree->estimate_failed)
                    return nullptr;
                // The shape phase gets the full depth limit again, however many levels the knots
                // used up. The node budget is what keeps the two phases from multiplying.
                depth = 0;
                knot_mode = false;
                surface_tree_quarter_frames(s, u, v, frames);
                // Checked again because the node just freed was counted and may have used up the
                // budget.
                if (tree->depth_limit <= 0 || surface_tree_spent(tree))
                    return surface_tree_box_node(tree, s, true, frames, u, v);
                continue;
            }
            how = ku && kv ? SPLIT_FOUR : (ku ? SPLIT_U : SPLIT_V);
        }
        if (!parent)
            return nullptr;
        surface_tree_split(tree, s, parent, how, su, sv, u, v, frames, depth, knot_mode);
        return parent;
    }
}

face_bv_tree *face_bv_tree_new(const ON_BrepFace &face, bool remove_trimmed, int depth_limit,
                               double within_distance_tol)
{
    face_bv_tree *tree = new face_bv_tree();
    tree->face = &face;
    tree->remove_trimmed = remove_trimmed;
    tree->depth_limit = depth_limit;
    tree->tol = within_distance_tol;
    tree->node_budget = surface_tree_node_budget(depth_limit);
    const ON_Surface *s = face.SurfaceOf();
    if (!s)
        return tree;
    ON_BoundingBox pbox;
    bool any_trim = false;
    for (int li = 0; li < face.LoopCount(); li++) {
        const ON_BrepLoop *loop = face.Loop(li);
        for (int lti = 0; loop && lti < loop->TrimCount(); lti++) {
            const ON_BrepTrim *trim = loop->Trim(lti);
            if (!trim)
                continue;
            // The first trim starts the box and later ones grow it, which is why any_trim is
            // passed before it is set.
            trim->GetBoundingBox(pbox, any_trim);
            any_trim = true;
        }
    }
    // The curve tree is built only when trimmed patches are to be removed. Without it
    // classify_trims marks the leaves as inside, even on a face that has trims.
    if (any_trim && remove_trimmed)
        tree->ctree = brep_curve_tree_new(face);
    ON_Interval u = s->Domain(0), v = s->Domain(1);
    if (any_trim && pbox.IsValid() && pbox.m_min != ON_3dPoint::UnsetPoint &&
        pbox.m_max != ON_3dPoint::UnsetPoint) {
        // Limits the build to the rectangle the trims occupy: with a domain of 0 to 10 and trims
        // within 2 to 5, nothing outside 2 to 5 is subdivided.
        u = ON_Interval(pbox.m_min.x, pbox.m_max.x);
        v = ON_Interval(pbox.m_min.y, pbox.m_max.y);
    }
    ON_Plane frames[SURFACE_TREE_FRAMES];
    s->FrameAt(u.Min(), v.Min(), frames[0]);
    s->FrameAt(u.Max(), v.Min(), frames[1]);
    s->FrameAt(u.Max(), v.Max(), frames[2]);
    s->FrameAt(u.Min(), v.Max(), frames[3]);
    s->FrameAt(u.Mid(), v.Mid(), frames[4]);
    surface_tree_quarter_frames(*s, u, v, frames);
    brep_eval_build_begin();
    tree->root = surface_tree_subdivide(tree, *s, u, v, frames, 0, true);
    brep_eval_build_end();
    if (tree->root && !tree->root->is_leaf())
        tree->root->build_bbox();
    // The frame arrays are scratch space of the build, so they are released here and not kept for
    // the life of the tree.
    while (!tree->frame_pool.empty()) {
        ku_free(tree->frame_pool.front(), "free subsurface frames array");
        tree->frame_pool.pop_front();
    }
    return tree;
}

// The curve tree goes in either case. With free_root false the nodes live on under their new
// owner, but their ctree and trims_above pointers must not be followed after this call.
void face_bv_tree_free(face_bv_tree *tree, bool free_root)
{
    if (!tree)
        return;
    brep_curve_tree_free(tree->ctree);
    if (free_root)
        bv_node_free(tree->root);
    for (ON_Plane *f : tree->frame_pool)
        ku_free(f, "free subsurface frames array");
    delete tree;
}
