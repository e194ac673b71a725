/*
 * cline_tess.cpp: the line element's tessellation into one closed shell
 * of triangles (a solid cylinder, or a tube when 0 < thickness < radius)
 * and its conversion into a two-point pipe.
 *
 * Invariant: every face is made through nmg_cmface from shared vertex
 * variables, so each edge is shared as soon as its second face is made
 * and all faces wind outward; the vertices get their coordinates once
 * every face exists.  Every scratch array is released on every return.
 */
#include <math.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/cline.h"
#include "virer/primitives/pipe.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_pr.h"

#define CLINE_TESS_LABEL "cline tessellation"
/* Points round a quarter circle at most, so that a record's tolerances
 * cannot ask for unbounded work (3600 round the circle). */
#define CLINE_TESS_MAX_QUARTER 900
/* A coordinate's rounding, 2^-52 of it, with a margin of 2^8. */
#define CLINE_TESS_ROUNDING (256.0 * 2.220446049250313e-16)

/* The points of the faceted element and the faces through them. */
struct cline_tess {
    int n;
    int tube;
    point_t *pos[4];          /* base, top, inner base, inner top */
    struct vertex **vtx[4];   /* the same order */
    struct vertex *centre[2]; /* base and top centre of a solid element */
    struct faceuse **fu;
    int nfu;
};

enum { CT_BASE = 0, CT_TOP = 1, CT_BASE_IN = 2, CT_TOP_IN = 3 };

/* Points per quarter circle for the tessellation tolerance and radius. */
static int cline_tess_quarter(const struct kg_tess_tol *ttol, double radius)
{
    double alpha;

    if (!(ttol->abs > 0.0) && !(ttol->rel > 0.0) && !(ttol->norm > 0.0)) {
        alpha = 2.0 * acos(0.9);
    } else {
        alpha = M_PI / 2.0;
        if (ttol->abs > 0.0 && ttol->abs < radius)
            alpha = fmin(alpha, 2.0 * acos(1.0 - ttol->abs / radius));
        if (ttol->rel > 0.0 && ttol->rel < 1.0)
            alpha = fmin(alpha, 2.0 * acos(1.0 - ttol->rel));
        if (ttol->norm > 0.0)
            alpha = fmin(alpha, 2.0 * ttol->norm);
    }
    double q = trunc(M_PI / 2.0 / alpha + 0.9999);
    if (!(q >= 2.0))
        return 2;
    return (int)fmin(q, (double)CLINE_TESS_MAX_QUARTER);
}

static void cline_tess_alloc(struct cline_tess *ct, int n, int tube)
{
    ct->n = n;
    ct->tube = tube;
    for (int i = 0; i < 4; i++) {
        ct->pos[i] = (point_t *)ku_calloc((size_t)n, sizeof(point_t), CLINE_TESS_LABEL);
        ct->vtx[i] =
            (struct vertex **)ku_calloc((size_t)n, sizeof(struct vertex *), CLINE_TESS_LABEL);
    }
    ct->centre[0] = ct->centre[1] = NULL;
    ct->fu =
        (struct faceuse **)ku_calloc((size_t)8 * n, sizeof(struct faceuse *), CLINE_TESS_LABEL);
    ct->nfu = 0;
}

static void cline_tess_release(struct cline_tess *ct)
{
    for (int i = 0; i < 4; i++) {
        ku_free(ct->pos[i], CLINE_TESS_LABEL);
        ku_free(ct->vtx[i], CLINE_TESS_LABEL);
    }
    ku_free(ct->fu, CLINE_TESS_LABEL);
}

/* The ring points of the element (and of its bore). */
static void cline_tess_points(struct cline_tess *ct, const struct rt_cline_internal *cli)
{
    vect_t v1, v2;
    double inner = cli->radius - cli->thickness;

    kn_vec_ortho(v1, cli->h);
    KN_VCROSS(v2, cli->h, v1);
    kn_vec_unitize(v2);
    for (int k = 0; k < ct->n; k++) {
        double ang = k * (M_PI / 2.0) / (ct->n / 4), c = cos(ang), s = sin(ang);
        KN_VJOIN2(ct->pos[CT_BASE][k], cli->v, c * cli->radius, v1, s * cli->radius, v2);
        KN_VADD2(ct->pos[CT_TOP][k], ct->pos[CT_BASE][k], cli->h);
        if (ct->tube) {
            KN_VJOIN2(ct->pos[CT_BASE_IN][k], cli->v, c * inner, v1, s * inner, v2);
            KN_VADD2(ct->pos[CT_TOP_IN][k], ct->pos[CT_BASE_IN][k], cli->h);
        }
    }
}

/* A triangle through three vertex variables. */
static void cline_tess_tri(struct cline_tess *ct, struct shell *s, struct vertex **a,
                           struct vertex **b, struct vertex **c)
{
    struct vertex **v[3] = { a, b, c };
    ct->fu[ct->nfu++] = nmg_cmface(s, v, 3);
}

/* Every face of the element. */
static void cline_tess_faces(struct cline_tess *ct, struct shell *s)
{
    struct vertex **b = ct->vtx[CT_BASE], **t = ct->vtx[CT_TOP];
    struct vertex **bi = ct->vtx[CT_BASE_IN], **ti = ct->vtx[CT_TOP_IN];

    for (int k = 0; k < ct->n; k++) {
        int k1 = (k + 1) % ct->n;
        cline_tess_tri(ct, s, &b[k], &t[k1], &t[k]);
        cline_tess_tri(ct, s, &b[k1], &t[k1], &b[k]);
        if (ct->tube) {
            cline_tess_tri(ct, s, &ti[k], &ti[k1], &bi[k]);
            cline_tess_tri(ct, s, &bi[k], &ti[k1], &bi[k1]);
            cline_tess_tri(ct, s, &ti[k1], &ti[k], &t[k]);
            cline_tess_tri(ct, s, &t[k], &t[k1], &ti[k1]);
            cline_tess_tri(ct, s, &b[k], &bi[k], &bi[k1]);
            cline_tess_tri(ct, s, &bi[k1], &b[k1], &b[k]);
        } else {
            cline_tess_tri(ct, s, &t[k1], &ct->centre[1], &t[k]);
            cline_tess_tri(ct, s, &b[k], &ct->centre[0], &b[k1]);
        }
    }
}

/* Coordinates for every vertex the faces made. */
static void cline_tess_place(struct cline_tess *ct, const struct rt_cline_internal *cli)
{
    point_t top;
    int rings = ct->tube ? 4 : 2;

    for (int i = 0; i < rings; i++)
        for (int k = 0; k < ct->n; k++)
            nmg_vertex_gv(ct->vtx[i][k], ct->pos[i][k]);
    if (!ct->tube) {
        KN_VADD2(top, cli->v, cli->h);
        nmg_vertex_gv(ct->centre[0], cli->v);
        nmg_vertex_gv(ct->centre[1], top);
    }
}

/* Whether the element can be faceted under tol: finite values, a radius
 * and an axis longer than the distance and coordinates that resolve far
 * below it (the model fuses vertices and checks edges at tol->dist).
 * Logs why not. */
static int cline_tess_buildable(const struct rt_cline_internal *cli, const struct kn_tol *tol)
{
    const fastf_t vals[8] = { cli->v[0], cli->v[1], cli->v[2],   cli->h[0],
                              cli->h[1], cli->h[2], cli->radius, cli->thickness };
    double far = 0.0;

    for (double x : vals) {
        if (!isfinite(x)) {
            ku_log("rt_tess_cline: the element holds a value that is not finite\n");
            return 0;
        }
        far = fmax(far, fabs(x));
    }
    if (!(cli->radius > tol->dist) || !(KN_MAGNITUDE(cli->h) > tol->dist)) {
        ku_log("rt_tess_cline: radius %g or axis length %g within the distance tolerance\n",
               cli->radius, KN_MAGNITUDE(cli->h));
        return 0;
    }
    if (!(3.0 * far * CLINE_TESS_ROUNDING < tol->dist)) {
        ku_log("rt_tess_cline: coordinates up to %g cannot be resolved to the distance "
               "tolerance %g\n",
               3.0 * far, tol->dist);
        return 0;
    }
    return 1;
}

/* Points per quarter held so that neighbours on the smallest ring stay
 * more than twice the distance tolerance apart (2 always keep them a
 * radius apart). */
static int cline_tess_quarter_limit(int q, double least, double dist)
{
    while (q > 2 && !(2.0 * least * sin(M_PI / (4.0 * q)) > 2.0 * dist))
        q--;
    return q;
}

int rt_tess_cline(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                  const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    const struct rt_cline_internal *cli;
    struct cline_tess ct;

    RT_CK_DB_INTERNAL(ip);
    cli = (const struct rt_cline_internal *)ip->idb_ptr;
    RT_CK_CLINE(cli);
    KG_CK_TESS_TOL(ttol);
    KN_CK_TOL(tol);
    NMG_CK_MODEL(m);
    *r = NULL;
    if (!cline_tess_buildable(cli, tol))
        return RT_CLINE_TESS_FAIL;
    /* a bore within the tolerance of the wall or the axis is left solid */
    int tube = cli->thickness > tol->dist && cli->radius - cli->thickness > tol->dist;
    double least = tube ? cli->radius - cli->thickness : cli->radius;
    int q = cline_tess_quarter_limit(cline_tess_quarter(ttol, cli->radius), least, tol->dist);
    cline_tess_alloc(&ct, 4 * q, tube);
    cline_tess_points(&ct, cli);
    *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &(*r)->s_hd);
    cline_tess_faces(&ct, s);
    cline_tess_place(&ct, cli);
    for (int i = 0; i < ct.nfu; i++)
        if (nmg_calc_face_g(ct.fu[i], rt_vlfree()) != 0) {
            ku_log("rt_tess_cline: failed to calculate plane equation\n");
            nmg_pr_fu_brief(ct.fu[i], "");
            cline_tess_release(&ct);
            return RT_CLINE_TESS_FAIL;
        }
    nmg_region_a(*r, tol);
    cline_tess_release(&ct);
    return 0;
}

/* A control point of a pipe at p appended to head. */
static void cline_pipe_point(struct ku_list *head, const fastf_t *p, double od, double id)
{
    struct wdb_pipe_pnt *pp =
        (struct wdb_pipe_pnt *)ku_calloc(1, sizeof(*pp), "struct wdb_pipe_pnt");
    pp->l.magic = WDB_PIPESEG_MAGIC;
    KN_VMOVE(pp->position, p);
    pp->outer_diameter = od;
    pp->inner_diameter = id;
    pp->bend_radius = 0.0;
    ku_list_insert(head, &pp->l);
}

int rt_cline_to_pipe(struct rt_pipe_internal *pipe, const struct rt_db_internal *ip)
{
    const struct rt_cline_internal *cli;
    point_t top;

    if (!ip || !pipe)
        return RT_CLINE_NO_PIPE;
    RT_CK_DB_INTERNAL(ip);
    cli = (const struct rt_cline_internal *)ip->idb_ptr;
    RT_CK_CLINE(cli);
    pipe->magic = RT_PIPE_INTERNAL_MAGIC;
    ku_list_init(&pipe->pipe_segs_head);
    pipe->pipe_count = 2;
    double od = 2.0 * cli->radius;
    double id = cli->thickness > 0.0 ? 2.0 * (cli->radius - cli->thickness) : 0.0;
    KN_VADD2(top, cli->v, cli->h);
    cline_pipe_point(&pipe->pipe_segs_head, cli->v, od, id);
    cline_pipe_point(&pipe->pipe_segs_head, top, od, id);
    return 0;
}
