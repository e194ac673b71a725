/*
 * dsp_plot.cpp: the displacement map's wireframe: the base rectangle,
 * the corner posts and the four boundary profiles at full resolution,
 * then interior rows and columns spaced to keep the drawing near 10000
 * points (or at the relative tolerance's spacing), lifted off the ground
 * where the terrain lies on it.
 *
 * Invariant: every point comes from a sample of the grid inside it, so a
 * record without cells (width or length below 2) draws nothing; every
 * loop advances by at least one sample.
 */
#include <math.h>

#include "ku/list.h"
#include "ku/log.h"
#include "kg/tess_tol.h"
#include "kn/vlist.h"
#include "virer/internal.h"
#include "virer/primitives/dsp.h"
#include "virer/rtg.h"
#include "dsp_debug.h"

struct dsp_pen {
    struct ku_list *vhead;
    struct ku_list *vlfree;
    const struct rt_dsp_internal *dsp;
};

static void dsp_plot_point(const struct dsp_pen *pen, int x, int y, int on_surface, int cmd)
{
    point_t s, m;

    KN_VSET(s, x, y, on_surface ? dsp_elev(pen->dsp, (uint32_t)x, (uint32_t)y) : 0);
    KN_MAT4X3PNT(m, pen->dsp->dsp_solid_to_model, s);
    kn_vlist_append(pen->vhead, pen->vlfree, m, cmd);
}

/* Base rectangle and the four corner posts. */
static void dsp_plot_base(const struct dsp_pen *pen, int X, int Y)
{
    dsp_plot_point(pen, 0, 0, 0, KN_VLIST_LINE_MOVE);
    dsp_plot_point(pen, X, 0, 0, KN_VLIST_LINE_DRAW);
    dsp_plot_point(pen, X, Y, 0, KN_VLIST_LINE_DRAW);
    dsp_plot_point(pen, 0, Y, 0, KN_VLIST_LINE_DRAW);
    dsp_plot_point(pen, 0, 0, 0, KN_VLIST_LINE_DRAW);
    dsp_plot_point(pen, 0, 0, 1, KN_VLIST_LINE_DRAW);
    dsp_plot_point(pen, X, 0, 0, KN_VLIST_LINE_MOVE);
    dsp_plot_point(pen, X, 0, 1, KN_VLIST_LINE_DRAW);
    dsp_plot_point(pen, X, Y, 0, KN_VLIST_LINE_MOVE);
    dsp_plot_point(pen, X, Y, 1, KN_VLIST_LINE_DRAW);
    dsp_plot_point(pen, 0, Y, 0, KN_VLIST_LINE_MOVE);
    dsp_plot_point(pen, 0, Y, 1, KN_VLIST_LINE_DRAW);
}

/* The rows y = 0 and Y and the columns x = 0 and X, every sample. */
static void dsp_plot_profiles(const struct dsp_pen *pen, int X, int Y)
{
    int ends[2], e, i;

    ends[0] = 0;
    ends[1] = Y;
    for (e = 0; e < 2; e++)
        for (i = 0; i <= X; i++)
            dsp_plot_point(pen, i, ends[e], 1, i == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
    ends[1] = X;
    for (e = 0; e < 2; e++)
        for (i = 0; i <= Y; i++)
            dsp_plot_point(pen, ends[e], i, 1, i == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
}

/* The pen rule along one interior line: lifted while the terrain stays
 * on the ground; a line that leaves or reaches it is drawn to the ground
 * point. */
struct dsp_line {
    int down, px, py, first;
};

static void dsp_plot_visit(const struct dsp_pen *pen, struct dsp_line *ln, int x, int y)
{
    int ground = dsp_elev(pen->dsp, (uint32_t)x, (uint32_t)y) == 0;

    if (ln->first) {
        dsp_plot_point(pen, x, y, 1, KN_VLIST_LINE_MOVE);
        ln->down = !ground;
        ln->first = 0;
    } else if (ground) {
        if (ln->down)
            dsp_plot_point(pen, x, y, 1, KN_VLIST_LINE_DRAW);
        ln->down = 0;
    } else {
        if (!ln->down)
            dsp_plot_point(pen, ln->px, ln->py, 1, KN_VLIST_LINE_MOVE);
        dsp_plot_point(pen, x, y, 1, KN_VLIST_LINE_DRAW);
        ln->down = 1;
    }
    ln->px = x;
    ln->py = y;
}

/* One interior line: along x (row y = fixed) or along y (column). */
static void dsp_plot_line(const struct dsp_pen *pen, int along_x, int fixed, int start, int step,
                          int lim)
{
    struct dsp_line ln = { 0, 0, 0, 1 };
    int i;

    dsp_plot_visit(pen, &ln, along_x ? 0 : fixed, along_x ? fixed : 0);
    for (i = start; i < lim; i += step)
        dsp_plot_visit(pen, &ln, along_x ? i : fixed, along_x ? fixed : i);
    dsp_plot_visit(pen, &ln, along_x ? lim : fixed, along_x ? fixed : lim);
}

/* The interior spacing, or 0 when no interior line fits the budget. */
static int dsp_plot_step(const struct rt_dsp_internal *dsp, const struct kg_tess_tol *ttol, int X,
                         int Y)
{
    double rel = ttol ? ttol->rel : 0.0;
    int step;

    if (fabs(rel) < 1e-77) {
        double budget = 9987.0 - 2.0 * ((double)dsp->dsp_width + dsp->dsp_length);

        if (budget < 1)
            return 0;
        step = (int)ceil(sqrt(2.0 * X * (double)Y / budget));
    } else {
        double big = dsp->dsp_width > dsp->dsp_length ? dsp->dsp_width : dsp->dsp_length;
        double s = big * rel;

        /* no wider than the grid, so that the line loops cannot overflow */
        step = s >= (double)RT_DSP_MAX_SIDE ? (int)RT_DSP_MAX_SIDE : (int)s;
    }
    return step < 1 ? 1 : step;
}

static int dsp_plot_first(uint32_t samples, int step)
{
    int s = (int)(((int64_t)(samples % (uint32_t)step) + step) / 2);

    return s < 1 ? 1 : s;
}

int rt_dsp_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_dsp_internal *dsp;
    struct dsp_pen pen;
    int X, Y, step, xs, ys, i;

    (void)tol;
    (void)info;
    if (DSP_TRACE)
        ku_log("rt_dsp_plot()\n");
    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    dsp = (const struct rt_dsp_internal *)ip->idb_ptr;
    RT_CK_DSP(dsp);
    if (!dsp_has_cells(dsp, "rt_dsp_plot"))
        return 0;
    pen.vhead = vhead;
    pen.vlfree = rt_vlfree();
    pen.dsp = dsp;
    X = (int)dsp->dsp_width - 1;
    Y = (int)dsp->dsp_length - 1;
    dsp_plot_base(&pen, X, Y);
    dsp_plot_profiles(&pen, X, Y);
    step = dsp_plot_step(dsp, ttol, X, Y);
    if (step == 0)
        return 0;
    xs = dsp_plot_first(dsp->dsp_width, step);
    ys = dsp_plot_first(dsp->dsp_length, step);
    for (i = ys; i < Y; i += step)
        dsp_plot_line(&pen, 1, i, xs, step, X);
    for (i = xs; i < X; i += step)
        dsp_plot_line(&pen, 0, i, ys, step, Y);
    return 0;
}
