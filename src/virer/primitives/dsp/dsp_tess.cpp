/*
 * dsp_tess.cpp: the displacement map as one closed shell: a base face
 * through the perimeter samples at z = 0, the four walls up to the
 * boundary profiles, and two triangles a cell cut as the shot cuts them;
 * triangles lying on the ground plane become holes of the base face.
 *
 * Invariant: faces are made column by column with nmg_cmface, which joins
 * each new edge to the free edge already made between the same two
 * vertices, so the faces form one connected shell; every face winds
 * counter-clockwise seen from outside.  A top vertex at elevation 0 on the
 * perimeter is the base vertex itself (the walls' triangles that would
 * repeat a vertex are skipped).
 */
#include <math.h>
#include <string.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim_tess.h"
#include "virer/primitives/dsp.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_shell.h"
#include "dsp_debug.h"

struct dsp_tess_state {
    const struct rt_dsp_internal *dsp;
    struct shell *s;
    const struct kn_tol *tol;
    int X, Y;
    struct vertex **base;   /* 2 (X + Y) perimeter vertices at z = 0 */
    struct vertex **strip1; /* top vertices of column x */
    struct vertex **strip2; /* top vertices of column x + 1 */
    struct faceuse *base_fu;
    int holes;
};

/* Index of perimeter sample (x, y) in the base face's order. */
static int dsp_tess_base_index(const struct dsp_tess_state *ts, int x, int y)
{
    if (x == 0)
        return y;
    if (y == ts->Y)
        return ts->Y + x;
    if (x == ts->X)
        return ts->Y + ts->X + (ts->Y - y);
    return 2 * ts->Y + ts->X + (ts->X - x);
}

static struct vertex **dsp_tess_base(struct dsp_tess_state *ts, int x, int y)
{
    return &ts->base[dsp_tess_base_index(ts, x, y)];
}

static int dsp_tess_on_perimeter(const struct dsp_tess_state *ts, int x, int y)
{
    return x == 0 || x == ts->X || y == 0 || y == ts->Y;
}

/* The variable holding top vertex (x, y); column x is strip1, x + 1
 * strip2 (cx is the current column). */
static struct vertex **dsp_tess_top(struct dsp_tess_state *ts, int cx, int x, int y)
{
    if (dsp_elev(ts->dsp, (uint32_t)x, (uint32_t)y) == 0 && dsp_tess_on_perimeter(ts, x, y))
        return dsp_tess_base(ts, x, y);
    return x == cx ? &ts->strip1[y] : &ts->strip2[y];
}

/* Positions for the new vertices of a face: base vertices at z = 0, top
 * vertices at their elevation. */
static void dsp_tess_place(const struct dsp_tess_state *ts, struct vertex *v, int x, int y, int top)
{
    point_t s, m;

    if (!v || v->vg_p)
        return;
    KN_VSET(s, x, y, top ? dsp_elev(ts->dsp, (uint32_t)x, (uint32_t)y) : 0);
    KN_MAT4X3PNT(m, ts->dsp->dsp_solid_to_model, s);
    nmg_vertex_gv(v, m);
}

/* A corner of a face: the variable and the sample it stands for. */
struct dsp_corner {
    struct vertex **v;
    int x, y, top;
};

/* The triangle a, b, c as a face (skipped when two corners are one
 * vertex): 0, or -1 with msg logged when it gets no plane. */
static int dsp_tess_tri(struct dsp_tess_state *ts, struct dsp_corner a, struct dsp_corner b,
                        struct dsp_corner c, const char *msg, int mx, int my)
{
    struct vertex **vars[3] = { a.v, b.v, c.v };
    struct faceuse *fu;

    if (a.v == b.v || b.v == c.v || a.v == c.v)
        return 0;
    fu = nmg_cmface(ts->s, vars, 3);
    dsp_tess_place(ts, *a.v, a.x, a.y, a.top);
    dsp_tess_place(ts, *b.v, b.x, b.y, b.top);
    dsp_tess_place(ts, *c.v, c.x, c.y, c.top);
    if (nmg_fu_planeeqn(fu, ts->tol) < 0) {
        ku_log(msg, mx, my);
        return -1;
    }
    return 0;
}

static struct dsp_corner dsp_tess_b(struct dsp_tess_state *ts, int x, int y)
{
    struct dsp_corner c = { dsp_tess_base(ts, x, y), x, y, 0 };
    return c;
}

static struct dsp_corner dsp_tess_t(struct dsp_tess_state *ts, int cx, int x, int y)
{
    struct dsp_corner c = { dsp_tess_top(ts, cx, x, y), x, y, 1 };
    return c;
}

/* The base face through the perimeter: 0, or -1. */
static int dsp_tess_base_face(struct dsp_tess_state *ts)
{
    int n = 2 * (ts->X + ts->Y), i, x, y;
    struct vertex ***vars =
        (struct vertex ***)ku_calloc((size_t)n, sizeof(*vars), "dsp base face vars");

    for (i = 0; i < n; i++)
        vars[i] = &ts->base[i];
    ts->base_fu = nmg_cmface(ts->s, vars, n);
    ku_free(vars, "dsp base face vars");
    for (x = 0; x <= ts->X; x++)
        for (y = 0; y <= ts->Y; y++)
            if (dsp_tess_on_perimeter(ts, x, y))
                dsp_tess_place(ts, *dsp_tess_base(ts, x, y), x, y, 0);
    if (nmg_fu_planeeqn(ts->base_fu, ts->tol) < 0) {
        ku_log("Failed to make base face\n");
        return -1;
    }
    return 0;
}

/* A top triangle: a face, or a hole of the base face when all three
 * corners lie on the ground. */
static int dsp_tess_top_tri(struct dsp_tess_state *ts, struct dsp_corner a, struct dsp_corner b,
                            struct dsp_corner c, const char *msg, int x, int y)
{
    if (dsp_elev(ts->dsp, (uint32_t)a.x, (uint32_t)a.y) == 0 &&
        dsp_elev(ts->dsp, (uint32_t)b.x, (uint32_t)b.y) == 0 &&
        dsp_elev(ts->dsp, (uint32_t)c.x, (uint32_t)c.y) == 0) {
        struct vertex *verts[3] = { *a.v, *b.v, *c.v };

        nmg_add_loop_to_face(ts->s, ts->base_fu, verts, 3, OT_OPPOSITE);
        *a.v = verts[0];
        *b.v = verts[1];
        *c.v = verts[2];
        dsp_tess_place(ts, *a.v, a.x, a.y, 1);
        dsp_tess_place(ts, *b.v, b.x, b.y, 1);
        dsp_tess_place(ts, *c.v, c.x, c.y, 1);
        ts->holes++;
        return 0;
    }
    return dsp_tess_tri(ts, a, b, c, msg, x, y);
}

/* Wall y = 0, the cells and wall y = Y of column x. */
static int dsp_tess_column(struct dsp_tess_state *ts, int x)
{
    int y, X1 = x + 1, Y = ts->Y;

    if (dsp_tess_tri(ts, dsp_tess_b(ts, x, 0), dsp_tess_t(ts, x, X1, 0), dsp_tess_t(ts, x, x, 0),
                     "Failed to make first face at x=%d, y=%d\n", x, 0) < 0 ||
        dsp_tess_tri(ts, dsp_tess_b(ts, x, 0), dsp_tess_b(ts, X1, 0), dsp_tess_t(ts, x, X1, 0),
                     "Failed to make second face at x=%d, y=%d\n", x, 0) < 0)
        return -1;
    for (y = 0; y < Y; y++) {
        struct dsp_corner A = dsp_tess_t(ts, x, x, y), B = dsp_tess_t(ts, x, X1, y);
        struct dsp_corner C = dsp_tess_t(ts, x, x, y + 1), D = dsp_tess_t(ts, x, X1, y + 1);
        int rc;

        if (dsp_choose_cut(ts->dsp, x, y, ts->X, ts->Y) == RT_DSP_CUT_DIAG_1)
            rc = dsp_tess_top_tri(ts, A, B, D, "Failed to make first top face at x=%d, y=%d\n", x,
                                  y) < 0 ||
                 dsp_tess_top_tri(ts, A, D, C, "Failed to make second top face at x=%d, y=%d\n", x,
                                  y) < 0;
        else
            rc = dsp_tess_top_tri(ts, C, A, B, "Failed to make first top face at x=%d, y=%d\n", x,
                                  y) < 0 ||
                 dsp_tess_top_tri(ts, B, D, C, "Failed to make second top face at x=%d, y=%d\n", x,
                                  y) < 0;
        if (rc)
            return -1;
    }
    if (dsp_tess_tri(ts, dsp_tess_t(ts, x, x, Y), dsp_tess_t(ts, x, X1, Y), dsp_tess_b(ts, X1, Y),
                     "Failed to make first face at x=%d, y=ylim\n", x, 0) < 0 ||
        dsp_tess_tri(ts, dsp_tess_b(ts, X1, Y), dsp_tess_b(ts, x, Y), dsp_tess_t(ts, x, x, Y),
                     "Failed to make second face at x=%d, y=ylim\n", x, 0) < 0)
        return -1;
    return 0;
}

/* The walls x = 0 and x = X. */
static int dsp_tess_side(struct dsp_tess_state *ts, int far)
{
    int y, X = ts->X;

    for (y = far ? 0 : 1; far ? y < ts->Y : y <= ts->Y; y++) {
        if (!far) {
            if (dsp_tess_tri(ts, dsp_tess_b(ts, 0, y - 1), dsp_tess_t(ts, 0, 0, y - 1),
                             dsp_tess_t(ts, 0, 0, y), "Failed to make x=0 face at y=%d\n", y,
                             0) < 0 ||
                dsp_tess_tri(ts, dsp_tess_b(ts, 0, y - 1), dsp_tess_t(ts, 0, 0, y),
                             dsp_tess_b(ts, 0, y), "Failed to make x=0 face at y=%d\n", y, 0) < 0)
                return -1;
            continue;
        }
        /* column X is strip1 once the last column has moved on */
        if (dsp_tess_tri(ts, dsp_tess_b(ts, X, y), dsp_tess_b(ts, X, y + 1),
                         dsp_tess_t(ts, X, X, y), "Failed to make first face at x=xlim, y=%d\n", y,
                         0) < 0 ||
            dsp_tess_tri(ts, dsp_tess_t(ts, X, X, y), dsp_tess_b(ts, X, y + 1),
                         dsp_tess_t(ts, X, X, y + 1),
                         "Failed to make second face at x=xlim, y=%d\n", y, 0) < 0)
            return -1;
    }
    return 0;
}

/* Loops of the base face touching at a vertex joined (or, when split,
 * those touching themselves split), then the unoriented ones oriented. */
static void dsp_tess_tidy_round(struct dsp_tess_state *ts, int split)
{
    struct faceuse *fu = ts->base_fu;
    struct ku_list *lp;
    int again = 1;

    while (again && !split) {
        again = 0;
        for (lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw)
            if (nmg_join_touchingloops((struct loopuse *)lp) > 0) {
                again = 1;
                break;
            }
    }
    if (split) {
        struct ku_list *stop = fu->lu_hd.back;

        for (lp = fu->lu_hd.forw; lp != &fu->lu_hd;) {
            struct ku_list *next = lp->forw;
            nmg_split_touchingloops((struct loopuse *)lp, ts->tol);
            if (lp == stop)
                break;
            lp = next;
        }
    }
    for (lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw)
        if (((struct loopuse *)lp)->orientation == OT_UNSPEC)
            nmg_lu_reorient((struct loopuse *)lp);
}

static int dsp_tess_build(struct dsp_tess_state *ts)
{
    int x;

    if (dsp_tess_base_face(ts) < 0 || dsp_tess_side(ts, 0) < 0)
        return -1;
    for (x = 0; x < ts->X; x++) {
        struct vertex **t;

        if (dsp_tess_column(ts, x) < 0)
            return -1;
        t = ts->strip1;
        ts->strip1 = ts->strip2;
        ts->strip2 = t;
        memset(ts->strip2, 0, (size_t)(ts->Y + 1) * sizeof(*ts->strip2));
    }
    if (dsp_tess_side(ts, 1) < 0)
        return -1;
    if (ts->holes) {
        int round;

        for (round = 0; round < 3; round++) {
            dsp_tess_tidy_round(ts, round == 1);
            if (nmg_kill_cracks(ts->s))
                return -1;
        }
    }
    return 0;
}

/* 1 when the placement keeps every two samples of the grid apart by more
 * than the distance tolerance and its coordinates resolve it; else 0
 * with the reason logged.  Integer steps of the grid are at least 1
 * long, and the placement shrinks no vector by more than its smallest
 * singular value, which |det| / |A|^2 (Frobenius) bounds from below. */
static int dsp_tess_placement_resolves(const struct rt_dsp_internal *dsp, const struct kn_tol *tol)
{
    const fastf_t *m = dsp->dsp_solid_to_model;
    double a[9], det, f2 = 0, pts[24], top = 0;
    uint64_t i, count = (uint64_t)dsp->dsp_width * dsp->dsp_length;
    int k;

    if (m[12] != 0.0 || m[13] != 0.0 || m[14] != 0.0) {
        ku_log("rt_dsp_tess: a matrix with a perspective row cannot be tessellated\n");
        return 0;
    }
    for (k = 0; k < 9; k++) {
        a[k] = m[4 * (k / 3) + k % 3] / m[15];
        f2 += a[k] * a[k];
    }
    det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
          a[2] * (a[3] * a[7] - a[4] * a[6]);
    if (!(fabs(det) / f2 > 4 * tol->dist)) {
        ku_log("rt_dsp_tess: the placement brings samples closer than the distance tolerance\n");
        return 0;
    }
    for (i = 0; i < count; i++)
        top = dsp->dsp_elevations[i] > top ? dsp->dsp_elevations[i] : top;
    for (k = 0; k < 8; k++) {
        point_t sp;
        KN_VSET(sp, (k & 1) ? dsp->dsp_width - 1.0 : 0.0, (k & 2) ? dsp->dsp_length - 1.0 : 0.0,
                (k & 4) ? top : 0.0);
        KN_MAT4X3PNT(&pts[3 * k], m, sp);
    }
    return prim_tess_resolvable("rt_dsp_tess", pts, 8, tol);
}

int rt_dsp_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    const struct rt_dsp_internal *dsp;
    struct dsp_tess_state ts;
    int rc;

    (void)ttol;
    if (DSP_TRACE)
        ku_log("rt_dsp_tess()\n");
    KN_CK_TOL(tol);
    NMG_CK_MODEL(m);
    RT_CK_DB_INTERNAL(ip);
    dsp = (const struct rt_dsp_internal *)ip->idb_ptr;
    RT_CK_DSP(dsp);
    if (!dsp_has_cells(dsp, "rt_dsp_tess") ||
        !prim_tess_finite("rt_dsp_tess", dsp->dsp_solid_to_model, 16) ||
        !dsp_tess_placement_resolves(dsp, tol))
        return RT_DSP_NO_SHELL;
    memset(&ts, 0, sizeof(ts));
    ts.dsp = dsp;
    ts.tol = tol;
    ts.X = (int)dsp->dsp_width - 1;
    ts.Y = (int)dsp->dsp_length - 1;
    /* two top triangles a cell, two wall triangles a perimeter step, base */
    if (!prim_tess_fits("rt_dsp_tess", 2.0 * ts.X * ts.Y + 4.0 * (ts.X + ts.Y) + 1))
        return RT_DSP_NO_SHELL;
    *r = nmg_mrsv(m);
    ts.s = (struct shell *)(*r)->s_hd.forw;
    ts.base =
        (struct vertex **)ku_calloc((size_t)(2 * (ts.X + ts.Y)), sizeof(*ts.base), "base verts");
    ts.strip1 = (struct vertex **)ku_calloc((size_t)ts.Y + 1, sizeof(*ts.strip1), "strip 1 verts");
    ts.strip2 = (struct vertex **)ku_calloc((size_t)ts.Y + 1, sizeof(*ts.strip2), "strip 2 verts");
    rc = dsp_tess_build(&ts);
    ku_free(ts.base, "base verts");
    ku_free(ts.strip1, "strip 1 verts");
    ku_free(ts.strip2, "strip 2 verts");
    if (rc < 0)
        return RT_DSP_NO_SHELL;
    nmg_mark_edges_real(&ts.s->l.magic, rt_vlfree());
    nmg_region_a(*r, tol);
    nmg_make_faces_within_tol(ts.s, rt_vlfree(), tol);
    return 0;
}
