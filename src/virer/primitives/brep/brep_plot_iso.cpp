/*
 * brep_plot_iso.cpp: iso-parameter lines of a B-rep face drawn from the
 * leaves of its surface tree: whole lines over leaves inside the face,
 * and over leaves that need trim checks only the parts between pairs of
 * the line's crossings with the face's trims.
 *
 * Invariant: each piece is its own move and draw of two surface points;
 * a line is exactly its piece count of pieces covering its range, or
 * nothing for an empty, reversed or NaN range; crossings that are not
 * finite are left out before sorting.
 */
#include <math.h>

#include <algorithm>
#include <list>
#include <vector>

#include "brep_wireframe.h"
#include "kn/vlist.h"
#include "virer/rtg.h"

using namespace kon;

/* One piece: a move to S(a) and a draw to S(b) on the line at constant c;
   iso_u: c is u and a, b are v. */
static void brep_plot_iso_piece(struct ku_list *vhead, const ON_Surface *s, bool iso_u, double a,
                                double b, double c)
{
    struct ku_list *fr = rt_vlfree();
    ON_3dPoint p = iso_u ? s->PointAt(c, a) : s->PointAt(a, c);
    ON_3dPoint q = iso_u ? s->PointAt(c, b) : s->PointAt(b, c);
    point_t pp = { p.x, p.y, p.z }, qq = { q.x, q.y, q.z };
    kn_vlist_append(vhead, fr, pp, KN_VLIST_LINE_MOVE);
    kn_vlist_append(vhead, fr, qq, KN_VLIST_LINE_DRAW);
}

/* The line at constant c over [from, to] in `pieces` equal pieces, the
   last one ending on `to` itself (stepping by adding the step would leave
   a sliver of a piece where rounding stops short of `to`); nothing for
   an empty, reversed or NaN range. */
static void brep_plot_iso_run(struct ku_list *vhead, const ON_Surface *s, bool iso_u, double from,
                              double to, double c, int pieces)
{
    if (!(from < to) || pieces < 1)
        return;
    const double e = (to - from) / pieces;
    for (int k = 0; k < pieces; k++) {
        double b = k + 1 == pieces ? to : from + (k + 1) * e;
        brep_plot_iso_piece(vhead, s, iso_u, from + k * e, b, c);
    }
}

static void brep_plot_iso(struct ku_list *vhead, const face_bv_tree *tree, bool iso_u, double from,
                          double to, double c, int resolution)
{
    const ON_Surface *s = tree ? tree->surface() : nullptr;
    if (!s || resolution < 1)
        return;
    brep_plot_iso_run(vhead, s, iso_u, from, to, c, resolution);
}

void rt_brep_plot_iso_v(struct ku_list *vhead, const face_bv_tree *tree, double u0, double u1,
                        double v, int resolution)
{
    brep_plot_iso(vhead, tree, false, u0, u1, v, resolution);
}

void rt_brep_plot_iso_u(struct ku_list *vhead, const face_bv_tree *tree, double v0, double v1,
                        double u, int resolution)
{
    brep_plot_iso(vhead, tree, true, v0, v1, u, resolution);
}

/* The crossings of the line at constant c with the face's trims, sorted,
   near repeats dropped.  iso_u: c is u and the crossings are v's. */
static void brep_plot_iso_crossings(const face_bv_tree *tree, const ON_Surface *s, bool iso_u,
                                    double c, std::vector<double> &out)
{
    out.clear();
    if (!tree->ctree)
        return;
    double da = 0.0, db = 0.0;
    s->GetDomain(iso_u ? 1 : 0, &da, &db);
    std::list<trim_curve_node *> segs;
    if (iso_u)
        tree->ctree->leaves_above_point(ON_2dPoint(c, da), BREP_PLOT_TRIM_TOL, segs);
    else
        tree->ctree->leaves_right_of_point(ON_2dPoint(da, c), BREP_PLOT_TRIM_TOL, segs);
    for (const trim_curve_node *seg : segs) {
        if (iso_u ? seg->vertical : seg->horizontal)
            continue;
        const ON_Interval &r = iso_u ? seg->u_range : seg->v_range;
        if (!(r.Min() - BREP_PLOT_TRIM_TOL <= c && c <= r.Max() + BREP_PLOT_TRIM_TOL))
            continue;
        double x = iso_u ? getCurveEstimateOfV(seg, c, BREP_PLOT_TRIM_TOL)
                         : getCurveEstimateOfU(seg, c, BREP_PLOT_TRIM_TOL);
        if (isfinite(x))
            out.push_back(x);
    }
    std::sort(out.begin(), out.end());
    size_t kept = 0;
    for (size_t i = 0; i < out.size(); i++) {
        if (kept > 0 && out[i] - out[kept - 1] < BREP_PLOT_CROSS_MERGE)
            continue;
        out[kept++] = out[i];
    }
    out.resize(kept);
}

static void brep_plot_trimmed_iso(struct ku_list *vhead, const face_bv_tree *tree, bool iso_u,
                                  double from, double to, double c)
{
    const ON_Surface *s = tree ? tree->surface() : nullptr;
    if (!s)
        return;
    std::vector<double> cross;
    brep_plot_iso_crossings(tree, s, iso_u, c, cross);
    if (cross.empty() || cross.size() % 2 != 0)
        return; /* an odd count: no reliable inside */
    for (size_t k = 0; k + 1 < cross.size(); k += 2) {
        double a = std::max(from, cross[k]), b = std::min(to, cross[k + 1]);
        double step = (b - a) / BREP_PLOT_TRIM_DIVISOR;
        if (step > BREP_PLOT_TRIM_MIN_STEP)
            brep_plot_iso_run(vhead, s, iso_u, a, b, c, BREP_PLOT_TRIM_DIVISOR);
    }
}

void rt_brep_plot_trimmed_iso_v(struct ku_list *vhead, const face_bv_tree *tree, double u0,
                                double u1, double v)
{
    brep_plot_trimmed_iso(vhead, tree, false, u0, u1, v);
}

void rt_brep_plot_trimmed_iso_u(struct ku_list *vhead, const face_bv_tree *tree, double v0,
                                double v1, double u)
{
    brep_plot_trimmed_iso(vhead, tree, true, v0, v1, u);
}

void rt_brep_plot_leaves(struct ku_list *vhead, const face_bv_tree *tree, const bv_node *node,
                         int resolution)
{
    if (!node || !node->children)
        return;
    if (!node->is_leaf()) {
        for (const bv_node *child : node->children->nodes)
            rt_brep_plot_leaves(vhead, tree, child, resolution);
        return;
    }
    if (node->trimmed)
        return;
    const double ua = node->u[0], ub = node->u[1], va = node->v[0], vb = node->v[1];
    if (node->check_trim) {
        rt_brep_plot_trimmed_iso_v(vhead, tree, ua, ub, va);
        rt_brep_plot_trimmed_iso_v(vhead, tree, ua, ub, vb);
        rt_brep_plot_trimmed_iso_u(vhead, tree, va, vb, ua);
        rt_brep_plot_trimmed_iso_u(vhead, tree, va, vb, ub);
        return;
    }
    rt_brep_plot_iso_v(vhead, tree, ua, ub, va, resolution);
    rt_brep_plot_iso_u(vhead, tree, va, vb, ua, resolution);
}
