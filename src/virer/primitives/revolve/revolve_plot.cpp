/*
 * revolve_plot.cpp: the revolution's bounding box, its wireframe (the
 * circles its vertices sweep, the profile at every 22.5 degree step and at
 * the end of a partial sweep, with the pieces that close open ends) and
 * the tessellation slot, which refuses.
 *
 * Invariant: nothing is drawn or measured from a sketch that is not
 * usable (every index is checked first); the box is the one preparation
 * gives the solid: the full turn's, whatever the angle.
 */
#include <math.h>
#include <string.h>

#include "kg/tess_tol.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/revolve.h"
#include "virer/primitives/sketch.h"
#include "virer/rtg.h"
#include "revolve_prof.h"

/* Steps of the full turn in the wireframe. */
#define REVOLVE_PLOT_STEPS 16

// Turns a stored revolve record into a bounding box or line-drawing commands. Each slot first gets
// its checked record here; the box and wireframe then test the sketch and build the orthonormal
// frame before reading any segment index. Both also use one scratch array twice:
// revolve_end_counts fills it with segment ends per vertex, then revolve_end_list overwrites it
// with the loose ends, sorted by height and ended by -1 if shorter than the array. Whatever needs
// the counts must therefore run before that second call.
static const struct rt_revolve_internal *revolve_plot_record(const struct rt_db_internal *ip)
{
    const struct rt_revolve_internal *rip;

    RT_CK_DB_INTERNAL(ip);
    rip = (const struct rt_revolve_internal *)ip->idb_ptr;
    RT_CK_REVOLVE(rip);
    return rip;
}

int rt_revolve_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_revolve_internal *rip = revolve_plot_record(ip);
    struct revolve_frame fr;
    fastf_t b[4];
    point_t c;

    (void)tol;
    // Both checks come before the allocation, so a refusal leaks nothing and leaves min and max
    // unwritten. A usable sketch also has at least one vertex, so the array is never empty.
    if (revolve_sketch_usable(rip->sketch, "rt_revolve_bbox") != REVOLVE_PROF_OK ||
        revolve_frame_of(&fr, rip, "rt_revolve_bbox") != REVOLVE_PROF_OK)
        return REVOLVE_PROF_REFUSED;
    int *count = (int *)ku_malloc(sizeof(int) * rip->sketch->vert_count, "endcount");
    revolve_end_counts(rip->sketch, count);
    // Counts and list may share the array because the insertion reads entry i before it writes,
    // and writes no further than entry i.
    revolve_end_list(rip->sketch, count, count);
    revolve_bounds(rip->sketch, count, b);
    ku_free(count, "endcount");
    // Radius of a sphere centred on the axis at mid-height, which holds the solid however the axis
    // is tilted. With x from 1 to 3 and y from 0 to 8, r = sqrt(9 + 64 / 4) = 5 and the centre is
    // V + 4 * z_unit.
    double r = sqrt(fmax(b[0] * b[0], b[1] * b[1]) + (b[3] - b[2]) * (b[3] - b[2]) / 4.0);
    KN_VJOIN1(c, fr.V, (b[2] + b[3]) / 2.0, fr.z_unit);
    for (int i = 0; i < 3; i++) {
        (*min)[i] = c[i] - r;
        (*max)[i] = c[i] + r;
    }
    return RT_REVOLVE_OK;
}

/* The point V + y * z_unit + x * d. */
static void revolve_plot_at(point_t p, const struct revolve_frame *fr, const vect_t d, double x,
                            double y)
{
    KN_VJOIN2(p, fr->V, y, fr->z_unit, x, d);
}

static void revolve_plot_step_dir(vect_t d, const struct revolve_frame *fr, int k)
{
    // Steps run from x_unit towards y_unit, which revolve_frame_of has already reversed for a
    // negative angle, so k need not be negative.
    double a = k * M_PI / 8.0;

    KN_VCOMB2(d, cos(a), fr->x_unit, sin(a), fr->y_unit);
}

/* The circle (or arc) that vertex (x, y) sweeps over n steps. */
static void revolve_plot_circle(struct ku_list *vhead, struct ku_list *vlfree,
                                const struct revolve_frame *fr, int n, double x, double y)
{
    vect_t d;
    point_t p;

    // A zero angle gives n = 0; one pass is still made so that the closing draw has a point to
    // start from.
    for (int k = 0; k < (n > 0 ? n : 1); k++) {
        revolve_plot_step_dir(d, fr, k);
        revolve_plot_at(p, fr, d, x, y);
        kn_vlist_append(vhead, vlfree, p, k == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
    }
    if (n == REVOLVE_PLOT_STEPS)
        revolve_plot_step_dir(d, fr, 0);
    else
        KN_VMOVE(d, fr->r_end);
    // Below 16 steps the path ends at r_end, not at a step. A 100 degree sweep has n = 5: points
    // at 0 to 90 degrees, then one at 100.
    revolve_plot_at(p, fr, d, x, y);
    kn_vlist_append(vhead, vlfree, p, KN_VLIST_LINE_DRAW);
}

static void revolve_plot_line(struct ku_list *vhead, struct ku_list *vlfree,
                              const struct revolve_frame *fr, const vect_t d, double xa, double ya,
                              double xb, double yb)
{
    point_t p;

    revolve_plot_at(p, fr, d, xa, ya);
    kn_vlist_append(vhead, vlfree, p, KN_VLIST_LINE_MOVE);
    revolve_plot_at(p, fr, d, xb, yb);
    kn_vlist_append(vhead, vlfree, p, KN_VLIST_LINE_DRAW);
}

/* The profile in the plane of direction d, with its closing pieces. */
static void revolve_plot_profile(struct ku_list *vhead, struct ku_list *vlfree,
                                 const struct kg_tess_tol *ttol, const struct revolve_frame *fr,
                                 const vect_t d, const struct rt_sketch_internal *sp,
                                 const int *ends)
{
    curve_to_vlist(vhead, ttol, fr->V, d, fr->z_unit, sp, &sp->curve);
    // The bound on k matters when every vertex is a loose end, since no -1 then ends the list.
    // Ends with x = 3 and x = 1 at height 0 and x = 2 at height 5 give one line from 3 to 1, then
    // one from the axis to 2.
    for (size_t k = 0; k < sp->vert_count && ends[k] >= 0; k++) {
        const fastf_t *a = sp->verts[ends[k]];
        if (k + 1 < sp->vert_count && ends[k + 1] >= 0 &&
            fabs(sp->verts[ends[k + 1]][1] - a[1]) < 1e-77) {
            const fastf_t *b = sp->verts[ends[k + 1]];
            revolve_plot_line(vhead, vlfree, fr, d, a[0], a[1], b[0], b[1]);
            // The partner is used up here; otherwise it would also get a line of its own.
            k++;
        } else {
            revolve_plot_line(vhead, vlfree, fr, d, 0.0, a[1], a[0], a[1]);
        }
    }
}

int rt_revolve_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                    const struct kg_tess_tol *ttol, const struct kn_tol *tol,
                    const struct view_info *info)
{
    static const struct kg_tess_tol none = { KG_TESS_TOL_MAGIC, 0.0, 0.0, 0.0 };
    const struct rt_revolve_internal *rip;
    const struct rt_sketch_internal *sp;
    struct ku_list *vlfree = rt_vlfree();
    struct revolve_frame fr;
    int n;

    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    rip = revolve_plot_record(ip);
    sp = rip->sketch;
    if (!sp)
        return REVOLVE_PROF_REFUSED;
    RT_CK_SKETCH(sp);
    // An empty sketch succeeds with nothing drawn. This must precede revolve_sketch_usable, which
    // refuses such a sketch.
    if (sp->curve.count == 0 || sp->vert_count == 0)
        return RT_REVOLVE_OK;
    if (revolve_sketch_usable(sp, "rt_revolve_plot") != REVOLVE_PROF_OK ||
        revolve_frame_of(&fr, rip, "rt_revolve_plot") != REVOLVE_PROF_OK)
        return REVOLVE_PROF_REFUSED;
    if (!ttol)
        ttol = &none;
    n = fr.full ? REVOLVE_PLOT_STEPS : (int)ceil(fr.ang * 8.0 / M_PI);
    if (n > REVOLVE_PLOT_STEPS)
        n = REVOLVE_PLOT_STEPS;

    int *count = (int *)ku_malloc(sizeof(int) * sp->vert_count, "endcount");
    revolve_end_counts(sp, count);
    // Only vertices where a segment ends sweep a circle; inner control points and the two vertices
    // of a full circle add no count.
    for (size_t i = 0; i < sp->vert_count; i++)
        if (count[i])
            revolve_plot_circle(vhead, vlfree, &fr, n, sp->verts[i][0], sp->verts[i][1]);
    revolve_end_list(sp, count, count);
    for (int k = 0; k < n; k++) {
        vect_t d;
        revolve_plot_step_dir(d, &fr, k);
        revolve_plot_profile(vhead, vlfree, ttol, &fr, d, sp, count);
    }
    // The steps stop short of the end of the sweep, so its profile is drawn separately.
    if (n < REVOLVE_PLOT_STEPS) {
        revolve_plot_profile(vhead, vlfree, ttol, &fr, fr.r_end, sp, count);
        /* the pieces of the axis that close the end faces */
        for (size_t k = 0; k + 1 < sp->vert_count && count[k + 1] >= 0; k += 2) {
            // Each counted segment adds two ends, so the number of loose ends is even and they
            // pair off. Heights 0, 2, 5 and 9 give axis pieces from 0 to 2 and from 5 to 9. The
            // direction passed has no effect, as x is 0.
            const fastf_t *a = sp->verts[count[k]], *b = sp->verts[count[k + 1]];
            if (!(fabs(a[1] - b[1]) < 1e-77))
                revolve_plot_line(vhead, vlfree, &fr, fr.x_unit, 0.0, a[1], 0.0, b[1]);
        }
    }
    ku_free(count, "endcount");
    return RT_REVOLVE_OK;
}

int rt_revolve_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                    const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    const struct rt_revolve_internal *rip = revolve_plot_record(ip);

    (void)r;
    (void)m;
    (void)ttol;
    (void)tol;
    if (!rip->sketch) {
        ku_log("rt_revolve_tess: ERROR: no sketch for revolve!\n"); /* fixed text */
        return REVOLVE_PROF_REFUSED;
    }
    RT_CK_SKETCH(rip->sketch);
    // An empty sketch counts as success, as in the wireframe, but r and m are not written on any
    // path.
    if (rip->sketch->curve.count == 0)
        return RT_REVOLVE_OK;
    ku_log("Sorry, tessellation of revolve primitives is not yet implemented.\n"); /* fixed text */
    return REVOLVE_PROF_REFUSED;
}
