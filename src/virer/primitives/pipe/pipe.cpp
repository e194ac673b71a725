/*
 * pipe.cpp: the pipe storage slots (version 4 'w' records and version 5
 * bodies), release, describe, get, the text editor, params, and the
 * validity check of a control-point list that the editor and the pipe
 * writer use.
 *
 * Invariant: an import leaves on ip either a record whose list holds
 * exactly the stored points (pipe_count equal to their number) or no
 * record at all.  Stored bytes are outside input: a record shorter than
 * its count declares, a version 5 body of another length or without a
 * point is a negative result with a message, never a fatal error.  Every
 * slot counts the list rather than trusting pipe_count.
 */
#include "virer/primitives/pipe.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/db4.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

/* Values per stored point. */
#define PIPE_NVALS 6

/* Legs whose cross product lies within this on every axis make no bend. */
#define PIPE_COLLINEAR 1e-39

/* ---- records and points ---- */

int rt_pipe_count_points(const struct ku_list *headp)
{
    const struct ku_list *lp;
    int n = 0;

    if (!headp || headp->magic == 0 || !headp->forw)
        return 0;
    for (lp = headp->forw; lp && lp != headp; lp = lp->forw)
        n++;
    return n;
}

/* The record of ip, checked. */
static struct rt_pipe_internal *pipe_record(const struct rt_db_internal *ip)
{
    struct rt_pipe_internal *pip;

    RT_CK_DB_INTERNAL(ip);
    pip = (struct rt_pipe_internal *)ip->idb_ptr;
    RT_CK_PIPE(pip);
    return pip;
}

/* A new point at the tail of headp: position p, then the diameters and
 * the bend radius. */
static struct wdb_pipe_pnt *pipe_append(struct ku_list *headp, const fastf_t *p, double id,
                                        double od, double bend)
{
    struct wdb_pipe_pnt *pp =
        (struct wdb_pipe_pnt *)ku_calloc(1, sizeof(*pp), "struct wdb_pipe_pnt");

    pp->l.magic = WDB_PIPESEG_MAGIC;
    KN_VMOVE(pp->position, p);
    pp->inner_diameter = id;
    pp->outer_diameter = od;
    pp->bend_radius = bend;
    ku_list_insert(headp, &pp->l);
    return pp;
}

/* Unlink and free every point of headp. */
static void pipe_free_points(struct ku_list *headp)
{
    while (headp->forw && headp->forw != headp) {
        struct wdb_pipe_pnt *pp = (struct wdb_pipe_pnt *)headp->forw;
        RT_CK_PIPE_PNT(pp);
        ku_list_dequeue(&pp->l);
        ku_free(pp, "wdb_pipe_pnt");
    }
}

/* A new empty record on ip. */
static struct rt_pipe_internal *pipe_new_record(struct rt_db_internal *ip)
{
    struct rt_pipe_internal *pip = (struct rt_pipe_internal *)rt_prim_new_internal(ip, ID_PIPE);

    ku_list_init(&pip->pipe_segs_head);
    return pip;
}

/* Point i of the list headed by headp (i below its length). */
static struct wdb_pipe_pnt *pipe_point_at(const struct ku_list *headp, int i)
{
    struct ku_list *lp = headp->forw;

    while (i-- > 0)
        lp = lp->forw;
    return (struct wdb_pipe_pnt *)lp;
}

/* ---- storage ---- */

static uint32_t pipe_get_be32(const uint8_t *b)
{
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | (uint32_t)b[3];
}

static void pipe_put_be32(uint8_t *b, uint32_t v)
{
    b[0] = (uint8_t)(v >> 24);
    b[1] = (uint8_t)(v >> 16);
    b[2] = (uint8_t)(v >> 8);
    b[3] = (uint8_t)v;
}

/* Append the point of the stored values v (x, y, z, inner, outer, bend)
 * placed through mat; without one the values are kept bit for bit. */
static void pipe_place_point(struct ku_list *headp, const double v[PIPE_NVALS], const fastf_t *mat)
{
    point_t p;

    if (!mat) {
        pipe_append(headp, v, v[3], v[4], v[5]);
        return;
    }
    KN_MAT4X3PNT(p, mat, v);
    pipe_append(headp, p, v[3] / mat[15], v[4] / mat[15], v[5] / mat[15]);
}

/* Common checks of both readers. */
static void pipe_ck_read_args(struct rt_db_internal *ip, const struct ku_external *ep,
                              const struct db_i *dbip)
{
    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
}

int rt_pipe_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    struct rt_pipe_internal *pip;
    const uint8_t *b = ep ? ep->ext_buf : NULL;
    uint64_t need;
    uint32_t n, i;

    pipe_ck_read_args(ip, ep, dbip);
    if (!b || ep->ext_nbytes < 1 || b[0] != ID_PIPE_REC) {
        ku_log("rt_pipe_import4: defective record\n"); /* fixed text */
        return RT_PIPE_BAD_BODY;
    }
    if (ep->ext_nbytes < RT_PIPE_V4_HEADER) {
        ku_log("rt_pipe_import4: record of %llu bytes is shorter than its header\n",
               (unsigned long long)ep->ext_nbytes);
        return RT_PIPE_BAD_BODY;
    }
    n = pipe_get_be32(b + 18);
    need = RT_PIPE_V4_HEADER + (uint64_t)RT_PIPE_PNT_BYTES * n;
    if (n > INT_MAX || ep->ext_nbytes < need) {
        ku_log("rt_pipe_import4: record of %llu bytes cannot hold its %lu points\n",
               (unsigned long long)ep->ext_nbytes, (unsigned long)n);
        return RT_PIPE_BAD_BODY;
    }
    pip = pipe_new_record(ip);
    pip->pipe_count = (int)n;
    for (i = 0; i < n; i++) {
        double s[PIPE_NVALS], v[PIPE_NVALS];
        ku_cv_ntohd(s, b + RT_PIPE_V4_HEADER + (size_t)RT_PIPE_PNT_BYTES * i, PIPE_NVALS);
        /* stored: x, y, z, bend, inner, outer */
        KN_VMOVE(v, s);
        v[3] = s[4];
        v[4] = s[5];
        v[5] = s[3];
        pipe_place_point(&pip->pipe_segs_head, v, mat);
    }
    return RT_PRIM_OK;
}

int rt_pipe_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    struct rt_pipe_internal *pip;
    const uint8_t *b = ep ? ep->ext_buf : NULL;
    uint32_t n, i;

    pipe_ck_read_args(ip, ep, dbip);
    if (!b || ep->ext_nbytes < RT_PIPE_V5_HEADER) {
        ku_log("rt_pipe_import5: body of %llu bytes holds no point count\n",
               (unsigned long long)ep->ext_nbytes);
        return RT_PIPE_BAD_BODY;
    }
    n = pipe_get_be32(b);
    if (n == 0 || n > INT_MAX ||
        ep->ext_nbytes != RT_PIPE_V5_HEADER + (uint64_t)RT_PIPE_PNT_BYTES * n) {
        ku_log("rt_pipe_import5: body of %llu bytes does not hold exactly its %lu points\n",
               (unsigned long long)ep->ext_nbytes, (unsigned long)n);
        return RT_PIPE_BAD_BODY;
    }
    pip = pipe_new_record(ip);
    pip->pipe_count = (int)n;
    for (i = 0; i < n; i++) {
        double v[PIPE_NVALS];
        ku_cv_ntohd(v, b + RT_PIPE_V5_HEADER + (size_t)RT_PIPE_PNT_BYTES * i, PIPE_NVALS);
        pipe_place_point(&pip->pipe_segs_head, v, mat);
    }
    return RT_PRIM_OK;
}

/* The record of ip for a writer, or null when its head was never
 * initialised. */
static const struct rt_pipe_internal *pipe_export_record(const struct rt_db_internal *ip,
                                                         const struct db_i *dbip)
{
    const struct rt_pipe_internal *pip;

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    pip = pipe_record(ip);
    return pip->pipe_segs_head.magic == 0 ? NULL : pip;
}

/* The six values of pp scaled by f into out, in the order of order (index
 * of x, y, z, inner, outer, bend in the stored point), as network bytes. */
static void pipe_put_point(uint8_t *out, const struct wdb_pipe_pnt *pp, double f,
                           const int order[PIPE_NVALS])
{
    const double v[PIPE_NVALS] = { pp->position[0],    pp->position[1],    pp->position[2],
                                   pp->inner_diameter, pp->outer_diameter, pp->bend_radius };
    double s[PIPE_NVALS];
    int k;

    for (k = 0; k < PIPE_NVALS; k++)
        s[order[k]] = v[k] * f;
    ku_cv_htond(out, s, PIPE_NVALS);
}

int rt_pipe_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp)
{
    static const int order[PIPE_NVALS] = { 0, 1, 2, 4, 5, 3 }; /* bend before diameters */
    const struct rt_pipe_internal *pip = pipe_export_record(ip, dbip);
    const struct ku_list *lp;
    size_t n, ngran, i = 0;

    if (!pip)
        return RT_PIPE_UNINIT;
    n = (size_t)rt_pipe_count_points(&pip->pipe_segs_head);
    if (n == 0)
        return RT_PIPE_TOO_FEW;
    KU_CK_EXTERNAL(ep);
    ngran = (RT_PIPE_V4_HEADER + RT_PIPE_PNT_BYTES * n + DB4_GRANULE - 1) / DB4_GRANULE;
    ep->ext_nbytes = ngran * DB4_GRANULE;
    ep->ext_buf = (uint8_t *)ku_calloc(1, ngran * DB4_GRANULE, "pipe external");
    ep->ext_buf[0] = ID_PIPE_REC;
    pipe_put_be32(ep->ext_buf + 18, (uint32_t)n);
    pipe_put_be32(ep->ext_buf + 22, (uint32_t)(ngran - 1));
    for (lp = pip->pipe_segs_head.forw; lp != &pip->pipe_segs_head; lp = lp->forw, i++) {
        RT_CK_PIPE_PNT(lp);
        pipe_put_point(ep->ext_buf + RT_PIPE_V4_HEADER + RT_PIPE_PNT_BYTES * i,
                       (const struct wdb_pipe_pnt *)lp, local2mm, order);
    }
    return RT_PRIM_OK;
}

int rt_pipe_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp)
{
    static const int order[PIPE_NVALS] = { 0, 1, 2, 3, 4, 5 };
    const struct rt_pipe_internal *pip = pipe_export_record(ip, dbip);
    const struct ku_list *lp;
    size_t n, i = 0;

    if (!pip)
        return RT_PIPE_UNINIT;
    n = (size_t)rt_pipe_count_points(&pip->pipe_segs_head);
    if (n < 2)
        return RT_PIPE_TOO_FEW;
    KU_CK_EXTERNAL(ep);
    ep->ext_nbytes = RT_PIPE_V5_HEADER + RT_PIPE_PNT_BYTES * n;
    ep->ext_buf = (uint8_t *)ku_malloc(ep->ext_nbytes, "pipe external");
    pipe_put_be32(ep->ext_buf, (uint32_t)n);
    for (lp = pip->pipe_segs_head.forw; lp != &pip->pipe_segs_head; lp = lp->forw, i++) {
        RT_CK_PIPE_PNT(lp);
        pipe_put_point(ep->ext_buf + RT_PIPE_V5_HEADER + RT_PIPE_PNT_BYTES * i,
                       (const struct wdb_pipe_pnt *)lp, local2mm, order);
    }
    return RT_PRIM_OK;
}

void rt_pipe_ifree(struct rt_db_internal *ip)
{
    struct rt_pipe_internal *pip = pipe_record(ip);

    if (pip->pipe_segs_head.magic != 0)
        pipe_free_points(&pip->pipe_segs_head);
    ku_free(pip, "pipe ifree");
    ip->idb_ptr = NULL;
}

/* ---- text ---- */

int rt_pipe_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local)
{
    const struct rt_pipe_internal *pip = pipe_record(ip);
    const struct ku_list *lp;
    int i = 0;

    ku_vls_printf(str, "pipe with %d points\n", /* fixed text */
                  rt_pipe_count_points(&pip->pipe_segs_head));
    if (!verbose || pip->pipe_segs_head.magic == 0)
        return RT_TEXT_OK;
    for (lp = pip->pipe_segs_head.forw; lp != &pip->pipe_segs_head; lp = lp->forw, i++) {
        const struct wdb_pipe_pnt *pp = (const struct wdb_pipe_pnt *)lp;
        RT_CK_PIPE_PNT(pp);
        ku_vls_printf(str, "\t%d ", i);
        ku_vls_printf(str, "\tbend radius = %g", rt_prim_snap(pp->bend_radius * mm2local));
        ku_vls_printf(str, "  od=%g", rt_prim_snap(pp->outer_diameter * mm2local));
        if (pp->inner_diameter > 0)
            ku_vls_printf(str, ", id  = %g", rt_prim_snap(pp->inner_diameter * mm2local));
        ku_vls_strcat(str, "\n");
        ku_vls_printf(str, "\t  at=(%g, %g, %g)\n", rt_prim_snap(pp->position[0] * mm2local),
                      rt_prim_snap(pp->position[1] * mm2local),
                      rt_prim_snap(pp->position[2] * mm2local));
    }
    return RT_TEXT_OK;
}

/* One value of point pp named by c ('V', 'I', 'O', 'R', 'P'; index i for
 * 'P'): RT_TEXT_OK, or RT_TEXT_ERROR for another letter. */
static int pipe_get_one(struct ku_vls *str, const struct wdb_pipe_pnt *pp, char c, int i)
{
    switch (c) {
    case 'V':
        ku_vls_printf(str, "%.25G %.25G %.25G", pp->position[0], pp->position[1], pp->position[2]);
        return RT_TEXT_OK;
    case 'I': ku_vls_printf(str, "%.25G", pp->inner_diameter); return RT_TEXT_OK;
    case 'O': ku_vls_printf(str, "%.25G", pp->outer_diameter); return RT_TEXT_OK;
    case 'R': ku_vls_printf(str, "%.25G", pp->bend_radius); return RT_TEXT_OK;
    case 'P':
        ku_vls_printf(str, " V%d { %.25G %.25G %.25G } I%d %.25G O%d %.25G R%d %.25G", i,
                      pp->position[0], pp->position[1], pp->position[2], i, pp->inner_diameter, i,
                      pp->outer_diameter, i, pp->bend_radius);
        return RT_TEXT_OK;
    default:
        ku_vls_printf(str, "unrecognized attribute (%c), choices are V, I, O, R, or P", c);
        return RT_TEXT_ERROR;
    }
}

int rt_pipe_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr)
{
    const struct rt_pipe_internal *pip = pipe_record(ip);
    const struct ku_list *head = &pip->pipe_segs_head;
    int n = rt_pipe_count_points(head), i = 0;
    long idx;

    if (!attr) {
        const struct ku_list *lp;
        ku_vls_strcat(str, "pipe");
        if (n == 0)
            return RT_TEXT_OK;
        for (lp = head->forw; lp != head; lp = lp->forw, i++) {
            const struct wdb_pipe_pnt *pp = (const struct wdb_pipe_pnt *)lp;
            RT_CK_PIPE_PNT(pp);
            ku_vls_printf(str, " V%d { %.25G %.25G %.25G } O%d %.25G I%d %.25G R%d %.25G", i,
                          pp->position[0], pp->position[1], pp->position[2], i, pp->outer_diameter,
                          i, pp->inner_diameter, i, pp->bend_radius);
        }
        return RT_TEXT_OK;
    }
    if (attr[0] == 'N') {
        ku_vls_printf(str, "%d", n);
        return RT_TEXT_OK;
    }
    idx = attr[0] ? strtol(attr + 1, NULL, 10) : 0;
    if (idx < 0 || idx >= n) {
        ku_vls_printf(str, "segment number out of range (0 - %d)", n - 1);
        return RT_TEXT_ERROR;
    }
    return pipe_get_one(str, pipe_point_at(head, (int)idx), attr[0], (int)idx);
}

/* Set the value named by key's first letter of pp from text val:
 * RT_TEXT_OK, or RT_TEXT_ERROR with its message in str. */
static int pipe_adjust_one(struct ku_vls *str, struct wdb_pipe_pnt *pp, char c, const char *val)
{
    double v[3];
    int got, k;

    switch (c) {
    case 'I': pp->inner_diameter = atof(val); return RT_TEXT_OK;
    case 'O':
        v[0] = atof(val);
        if (v[0] <= 0.0) {
            ku_vls_strcat(str, "outer diameter cannot be 0.0 or less");
            return RT_TEXT_ERROR;
        }
        pp->outer_diameter = v[0];
        return RT_TEXT_OK;
    case 'R': pp->bend_radius = atof(val); return RT_TEXT_OK;
    case 'V':
        got = sscanf(val, " %lf %lf %lf ", &v[0], &v[1], &v[2]);
        for (k = 0; k < got && k < 3; k++)
            pp->position[k] = v[k];
        if (got != 3) {
            ku_vls_strcat(str, "incomplete vertex specification");
            return RT_TEXT_ERROR;
        }
        return RT_TEXT_OK;
    default:
        ku_vls_strcat(str, "unrecognized attribute, choices are V, I, O, or R");
        return RT_TEXT_ERROR;
    }
}

/* Apply one key/value pair to pip: RT_TEXT_OK or RT_TEXT_ERROR. */
static int pipe_adjust_pair(struct ku_vls *str, struct rt_pipe_internal *pip, const char *key,
                            const char *val)
{
    struct ku_list *head = &pip->pipe_segs_head;
    int n = rt_pipe_count_points(head);
    long k;

    if (!key[0] || key[1] < '0' || key[1] > '9') {
        ku_vls_strcat(str, "no vertex number specified");
        return RT_TEXT_ERROR;
    }
    k = strtol(key + 1, NULL, 10);
    if (k == n) {
        static const point_t origin = { 0, 0, 0 };
        if (n == 0) {
            pipe_append(head, origin, 0.0, 10.0, 20.0);
        } else {
            const struct wdb_pipe_pnt *last = (const struct wdb_pipe_pnt *)head->back;
            pipe_append(head, last->position, last->inner_diameter, last->outer_diameter,
                        last->bend_radius);
        }
        pip->pipe_count = ++n;
    }
    if (k < 0 || k >= n) {
        ku_vls_strcat(str, "vertex number out of range");
        return RT_TEXT_ERROR;
    }
    return pipe_adjust_one(str, pipe_point_at(head, (int)k), key[0], val);
}

int rt_pipe_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv)
{
    struct rt_pipe_internal *pip = pipe_record(ip);

    if (pip->pipe_segs_head.magic == 0)
        ku_list_init(&pip->pipe_segs_head);
    for (; argc >= 2; argc -= 2, argv += 2)
        if (pipe_adjust_pair(str, pip, argv[0], argv[1]) != RT_TEXT_OK)
            return RT_TEXT_ERROR;
    return rt_pipe_check(&pip->pipe_segs_head) == 0 ? RT_TEXT_OK : RT_TEXT_ERROR;
}

int rt_pipe_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

/* ---- validity ---- */

/* The diameter and bend-radius problems of pp (the bend radius only when
 * asked): their number, each logged. */
static int pipe_check_point(const struct wdb_pipe_pnt *pp, int bend_too)
{
    int problems = 0;

    if (pp->inner_diameter >= pp->outer_diameter) {
        ku_log("Inner diameter (%gmm) has to be less than outer diameter (%gmm)\n",
               pp->inner_diameter, pp->outer_diameter);
        problems++;
    }
    if (bend_too && pp->bend_radius < pp->outer_diameter / 2.0) {
        ku_log("Bend radius (%gmm) is less than outer radius at (%g %g %g)\n", pp->bend_radius,
               pp->position[0], pp->position[1], pp->position[2]);
        problems++;
    }
    return problems;
}

/* Where the piece before a point starts being consumed by its bend. */
struct pipe_check_state {
    double d;        /* leg length the previous bend takes from this piece */
    double next_len; /* length of the piece after the last bend */
};

/* The leg test at interior point c between a and b: 1 when the piece from
 * a cannot hold both arcs (logged), else 0; st carries d on. */
static int pipe_check_leg(struct pipe_check_state *st, const struct wdb_pipe_pnt *a,
                          const struct wdb_pipe_pnt *c, const struct wdb_pipe_pnt *b)
{
    vect_t u, w, n;
    double len, wlen, dot, theta, k;
    int bad = 0;

    KN_VSUB2(u, a->position, c->position);
    len = KN_MAGNITUDE(u);
    kn_vec_unitize(u);
    KN_VSUB2(w, b->position, c->position);
    wlen = KN_MAGNITUDE(w);
    kn_vec_unitize(w);
    KN_VCROSS(n, u, w);
    if (n[0] > -PIPE_COLLINEAR && n[0] < PIPE_COLLINEAR && n[1] > -PIPE_COLLINEAR &&
        n[1] < PIPE_COLLINEAR && n[2] > -PIPE_COLLINEAR && n[2] < PIPE_COLLINEAR) {
        st->d = 0.0;
        return 0;
    }
    dot = KN_VDOT(u, w);
    theta = M_PI - acos(fmin(1.0, fmax(-1.0, dot)));
    k = tan(theta / 2.0) * c->bend_radius;
    if (k + st->d > len) {
        ku_log("Bend radii (%gmm) at (%g %g %g) and (%gmm) at (%g %g %g) are too large\n",
               a->bend_radius, a->position[0], a->position[1], a->position[2], c->bend_radius,
               c->position[0], c->position[1], c->position[2]);
        ku_log("for pipe segment between (%g %g %g) and (%g %g %g)\n", a->position[0],
               a->position[1], a->position[2], c->position[0], c->position[1], c->position[2]);
        ku_log("failed test: %g + %g > %g\n", k, st->d, len);
        ku_log("angle(%g) = M_PI(%g) - acos(VDOT(v1, v2)(%g))(%g)\n", theta, M_PI, dot, acos(dot));
        ku_log("v1: (%g %g %g)\n", u[0], u[1], u[2]);
        ku_log("v2: (%g %g %g)\n", w[0], w[1], w[2]);
        bad = 1;
    }
    st->d = k;
    st->next_len = wlen;
    return bad;
}

int rt_pipe_check(const struct ku_list *headp)
{
    struct pipe_check_state st = { 0.0, 0.0 };
    const struct wdb_pipe_pnt *prev, *cur, *last;
    int n = rt_pipe_count_points(headp), problems;

    if (n < 2) {
        ku_log("rt_pipe_check: a pipe needs at least two points, this one has %d\n", n);
        return 1;
    }
    prev = (const struct wdb_pipe_pnt *)headp->forw;
    RT_CK_PIPE_PNT(prev);
    problems = pipe_check_point(prev, 1);
    for (cur = (const struct wdb_pipe_pnt *)prev->l.forw; cur->l.forw != headp;
         prev = cur, cur = (const struct wdb_pipe_pnt *)cur->l.forw) {
        const struct wdb_pipe_pnt *next = (const struct wdb_pipe_pnt *)cur->l.forw;
        RT_CK_PIPE_PNT(cur);
        RT_CK_PIPE_PNT(next);
        problems += pipe_check_point(cur, 1);
        problems += pipe_check_leg(&st, prev, cur, next);
    }
    last = cur;
    RT_CK_PIPE_PNT(last);
    problems += pipe_check_point(last, 0);
    if (st.d > st.next_len) {
        ku_log("last segment (%g %g %g) to (%g %g %g) is too short to allow\n", prev->position[0],
               prev->position[1], prev->position[2], last->position[0], last->position[1],
               last->position[2]);
        ku_log("bend radius of %gmm\n", prev->bend_radius);
        problems++;
    }
    return problems;
}
