/*
 * dsp_ray.cpp: the displacement map's shot: the ray carried into solid
 * space, clipped against the box pyramid from the top box down, each cell
 * it crosses split into a solid lower block and an upper block cut by the
 * cell's two top triangles, and the pieces merged into segments in ray
 * order.
 *
 * Invariant: the walk only reads the prepared state; a box below whose
 * lowest elevation the ray passes is solid throughout and resolved
 * without its children.  Every segment taken from the resource is either
 * handed to the caller or given back.  A segment whose normals point the
 * wrong way is logged and dropped, an unknown cut style is taken as 'a'.
 */
#include "virer/primitives/dsp_ray.h"

#include <math.h>
#include <string.h>

#include "ku/list.h"
#include "ku/log.h"
#include "kn/mat.h"
#include "kn/plot.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "dsp_debug.h"

/* A candidate hit inside one cell. */
struct dsp_hit {
    double dist;
    point_t pt;
    vect_t n;
    int surf;
};

/* The per-ray working record, on the shot's stack. */
struct dsp_ray_state {
    const struct dsp_specific *dsp;
    struct seg seglist;
    point_t pt;
    vect_t dir;
    vect_t inv_dir;
    double r_min, r_max;
    int in_face, out_face;
    struct application *ap;
    struct soltab *stp;
    struct resource *resp;
    struct kn_tol tol;
    int num_segs;
    long visited;
    struct dsp_hit touch; /* entry of the last piece of no length */
    int have_touch;
};

static const double dsp_face_normal[6][3] = { { -1, 0, 0 }, { 1, 0, 0 },  { 0, -1, 0 },
                                              { 0, 1, 0 },  { 0, 0, -1 }, { 0, 0, 1 } };

static int dsp_ray_pixel_x(const struct dsp_ray_state *rs)
{
    return rs->ap ? rs->ap->a_x : 0;
}

static int dsp_ray_pixel_y(const struct dsp_ray_state *rs)
{
    return rs->ap ? rs->ap->a_y : 0;
}

/* The slab test against min .. max (solid space) with the faces of entry
 * and exit; 1 on a hit (r_min, r_max, in_face, out_face set), else 0. */
static int dsp_clip_box(struct dsp_ray_state *rs, const double *min, const double *max)
{
    double tin = -INFINITY, tout = INFINITY;
    int fin = DSP_SURF_XMIN, fout = DSP_SURF_XMAX, k;

    rs->visited++;
    for (k = 0; k < 3; k++) {
        int neg = rs->inv_dir[k] < 0;
        double tnear = ((neg ? max[k] : min[k]) - rs->pt[k]) * rs->inv_dir[k];
        double tfar = ((neg ? min[k] : max[k]) - rs->pt[k]) * rs->inv_dir[k];
        int face_near = 2 * k + (neg ? 1 : 0), face_far = 2 * k + (neg ? 0 : 1);

        if (k == 0) {
            if (!isnan(tnear) && tnear != -INFINITY) {
                tin = tnear;
                fin = face_near;
            }
            if (!isnan(tfar) && tfar != INFINITY) {
                tout = tfar;
                fout = face_far;
            }
            continue;
        }
        if (tnear > tin) {
            tin = tnear;
            fin = face_near;
        }
        if (tfar < tout) {
            tout = tfar;
            fout = face_far;
        }
    }
    if (tin > tout || isnan(tin) || isnan(tout))
        return 0;
    rs->r_min = tin;
    rs->r_max = tout;
    rs->in_face = fin;
    rs->out_face = fout;
    return 1;
}

static void dsp_ray_at(point_t p, const struct dsp_ray_state *rs, double t)
{
    KN_VJOIN1(p, rs->pt, t, rs->dir);
}

/* A face hit at distance t on face number face. */
static void dsp_face_hit(struct dsp_hit *h, const struct dsp_ray_state *rs, double t, int face)
{
    h->dist = t;
    dsp_ray_at(h->pt, rs, t);
    KN_VMOVE(h->n, dsp_face_normal[face]);
    h->surf = face;
}

static void dsp_seg_plot(const struct dsp_ray_state *rs, const struct seg *sp, const double *min,
                         const double *max, int r, int g, int b)
{
    char name[64];
    FILE *fp = dsp_debug_open(DSP_PLOT_SEG, name, sizeof(name));
    point_t a, z;

    if (!fp)
        return;
    ku_log("plotting %s\n", name);
    kn_plot_color(fp, r / 2, g / 2, b / 2);
    dsp_debug_box(fp, rs->dsp->dsp_copy.dsp_solid_to_model, min, max);
    kn_plot_color(fp, r, g, b);
    dsp_ray_at(a, rs, sp->seg_in.hit_dist);
    dsp_ray_at(z, rs, sp->seg_out.hit_dist);
    dsp_debug_line(fp, rs->dsp->dsp_copy.dsp_solid_to_model, a, z);
    dsp_debug_close(fp);
}

/* The hit's private fields: cell coordinates of a top hit, in/out flag. */
static void dsp_hit_priv(struct hit *h, const struct dsp_hit *dh, const double *cell, double flag)
{
    if (dh->surf >= DSP_SURF_ZMAX) {
        h->hit_vpriv[0] = cell[0];
        h->hit_vpriv[1] = cell[1];
    }
    h->hit_vpriv[2] = flag;
}

/* 1 when the segment's normals face the ray as an entry and an exit must;
 * else 0 with the fault logged. */
static int dsp_seg_oriented(const struct dsp_ray_state *rs, const struct dsp_hit *in,
                            const struct dsp_hit *out)
{
    int bad_in = KN_VDOT(in->n, rs->dir) > 0, bad_out = KN_VDOT(out->n, rs->dir) < 0;
    const struct dsp_hit *h = bad_in ? in : out;

    if (!bad_in && !bad_out)
        return 1;
    ku_log("----------------------------------------------------------\n");
    ku_log(bad_in ? "pixel %d, %d bogus seg in, inward normal\nN: %g %g %g\nd: %g %g %g\n"
                  : "pixel %d, %d bogus seg out, inward normal\nN: %g %g %g\nd: %g %g %g\n",
           dsp_ray_pixel_x(rs), dsp_ray_pixel_y(rs), h->n[0], h->n[1], h->n[2], rs->dir[0],
           rs->dir[1], rs->dir[2]);
    return 0;
}

/* The piece in .. out of the cell or block min .. max: merged into the
 * last segment when it continues it, else a new segment.  1 to stop the
 * walk (enough segments ahead of the start), else 0. */
static int dsp_add_segment(struct dsp_ray_state *rs, const struct dsp_hit *in,
                           const struct dsp_hit *out, const double *min, const double *max, int r,
                           int g, int b)
{
    struct seg *sp;

    if (!ku_list_is_empty(&rs->seglist.l)) {
        struct seg *last = (struct seg *)rs->seglist.l.back;

        if (fabs(last->seg_out.hit_dist - in->dist) <= rs->tol.dist * rs->tol.dist) {
            if (DSP_TRACE)
                ku_log("extending previous seg to %g\n", out->dist);
            last->seg_out.hit_dist = out->dist;
            last->seg_out.hit_surfno = out->surf;
            KN_VMOVE(last->seg_out.hit_normal, out->n);
            dsp_hit_priv(&last->seg_out, out, min, 1.0);
            return 0;
        }
    }
    if (fabs(in->pt[2]) <= rs->tol.dist && fabs(out->pt[2]) <= rs->tol.dist)
        return 0; /* along the bottom plane */
    if (fabs(out->dist - in->dist) < 1e-77) {
        /* a ray entering the top through a cell's lowest corner meets the
         * lower block there: that block's piece enters by this hit */
        rs->touch = *in;
        rs->have_touch = 1;
        return 0;
    }
    if (rs->have_touch && fabs(rs->touch.dist - in->dist) <= rs->tol.dist * rs->tol.dist &&
        KN_VDOT(rs->touch.n, rs->dir) < 0)
        in = &rs->touch;
    rs->have_touch = 0;
    if (DSP_TRACE && in->dist - out->dist >= rs->tol.dist)
        ku_log(" %s:%dDSP:  Adding inside-out seg in:%g out:%g\n", "dsp_ray.cpp", __LINE__,
               in->dist, out->dist);
    if (!dsp_seg_oriented(rs, in, out))
        return 0;
    sp = rt_seg_take(rs->resp);
    sp->seg_stp = rs->stp;
    sp->seg_in.hit_dist = in->dist;
    sp->seg_out.hit_dist = out->dist;
    sp->seg_in.hit_surfno = in->surf;
    sp->seg_out.hit_surfno = out->surf;
    KN_VMOVE(sp->seg_in.hit_normal, in->n);
    KN_VMOVE(sp->seg_out.hit_normal, out->n);
    KN_VSETALL(sp->seg_in.hit_vpriv, 0.0);
    KN_VSETALL(sp->seg_out.hit_vpriv, 0.0);
    dsp_hit_priv(&sp->seg_in, in, min, 0.0);
    dsp_hit_priv(&sp->seg_out, out, min, 1.0);
    sp->seg_in.hit_private = sp->seg_out.hit_private = NULL;
    ku_list_insert(&rs->seglist.l, &sp->l);
    if (DSP_TRACE)
        dsp_seg_plot(rs, sp, min, max, r, g, b);
    if (in->dist <= 0 && out->dist <= 0)
        return 0;
    rs->num_segs++;
    return rs->ap && rs->ap->a_onehit != 0 && rs->num_segs > rs->ap->a_onehit;
}

/* The piece through a solid box from its entry face to its exit face. */
static int dsp_add_box_piece(struct dsp_ray_state *rs, const double *min, const double *max, int r,
                             int g, int b)
{
    struct dsp_hit in, out;

    dsp_face_hit(&in, rs, rs->r_min, rs->in_face);
    dsp_face_hit(&out, rs, rs->r_max, rs->out_face);
    return dsp_add_segment(rs, &in, &out, min, max, r, g, b);
}

/* 1 when p lies on or below the surface edge of face of the cell with
 * corners A, B, C, D (unit cell sides). */
static int check_bbpt_hit_elev(int face, const double *A, const double *B, const double *C,
                               const double *D, const double *p)
{
    switch (face) {
    case DSP_SURF_XMIN: return p[2] <= A[2] + (p[1] - A[1]) * (C[2] - A[2]);
    case DSP_SURF_XMAX: return p[2] <= B[2] + (p[1] - B[1]) * (D[2] - B[2]);
    case DSP_SURF_YMIN: return p[2] <= A[2] + (p[0] - A[0]) * (B[2] - A[2]);
    case DSP_SURF_YMAX: return p[2] <= C[2] + (p[0] - C[0]) * (D[2] - C[2]);
    case DSP_SURF_ZMIN: return 1;
    case DSP_SURF_ZMAX: return 0;
    default:
        ku_log("%s:%d Coding error, bad face %d\n", "dsp_ray.cpp", __LINE__, face);
        ku_bomb("check_bbpt_hit_elev: bad face\n");
    }
    return 0;
}

/* The triangle's plot file: the triangle, and the line from the plane
 * point back to the ray's start. */
static void dsp_plot_tri(const struct dsp_ray_state *rs, const double *A, const double *B,
                         const double *C, const double *P, double t)
{
    const fastf_t *stom = rs->dsp->dsp_copy.dsp_solid_to_model;
    char name[64];
    FILE *fp;
    point_t mp;

    ku_log("isect_ray_triangle...\n  A %g %g %g\n  B %g %g %g\n  C %g %g %g\n", A[0], A[1], A[2],
           B[0], B[1], B[2], C[0], C[1], C[2]);
    fp = dsp_debug_open(DSP_PLOT_TRI, name, sizeof(name));
    KN_MAT4X3PNT(mp, stom, P);
    ku_log("  dist:%g plane point: %g %g %g\n", t, mp[0], mp[1], mp[2]);
    if (!fp)
        return;
    ku_log("  plotting %s\n", name);
    kn_plot_color(fp, 255, 255, 255);
    dsp_debug_line(fp, stom, A, B);
    dsp_debug_line(fp, stom, B, C);
    dsp_debug_line(fp, stom, C, A);
    kn_plot_color(fp, 255, 255, 0);
    dsp_debug_line(fp, stom, P, rs->pt);
    dsp_debug_close(fp);
}

/* Ray against the triangle A, B, C (legs axis-parallel unit steps in x
 * and y): 1 with h filled and *ab the sum of the barycentric pair (above
 * 1 beyond the side B-C), 0 outside, -1 parallel. */
static int isect_ray_triangle(const struct dsp_ray_state *rs, const double *A, const double *B,
                              const double *C, struct dsp_hit *h, double *ab)
{
    vect_t AB, AC, N, AP;
    point_t P;
    double dn, t, alpha, beta, d = rs->tol.dist;

    KN_VSUB2(AB, B, A);
    KN_VSUB2(AC, C, A);
    KN_VCROSS(N, AB, AC);
    kn_vec_unitize(N);
    dn = KN_VDOT(N, rs->dir);
    if (fabs(dn) <= rs->tol.perp)
        return -1;
    t = (KN_VDOT(N, A) - KN_VDOT(N, rs->pt)) / dn;
    dsp_ray_at(P, rs, t);
    if (DSP_TRACE)
        dsp_plot_tri(rs, A, B, C, P, t);
    KN_VSUB2(AP, P, A);
    alpha = fabs(AC[0]) < 1e-77 ? AP[1] * AC[1] : AP[0] * AC[0];
    beta = fabs(AB[0]) < 1e-77 ? AP[1] * AB[1] : AP[0] * AB[0];
    if (alpha < -d || beta < -d || alpha + beta > 1 + d) {
        if (DSP_TRACE)
            ku_log(alpha < -d ? "alpha < 0\n" : beta < -d ? "beta < 0\n" : "alpha+beta > 1\n");
        return 0;
    }
    h->dist = t;
    KN_VMOVE(h->pt, P);
    KN_VMOVE(h->n, N);
    h->surf = DSP_SURF_TOP;
    *ab = alpha + beta;
    return 1;
}

static void dsp_corner(double *p, const struct rt_dsp_internal *d, int x, int y)
{
    KN_VSET(p, x, y, dsp_elev(d, (uint32_t)x, (uint32_t)y));
}

/* The corners renamed for the cell's cut so that the triangles (B, D, A)
 * and (C, A, D) share the diagonal A-D; returns the cut. */
static char dsp_orient_cell(double *A, double *B, double *C, double *D,
                            const struct dsp_ray_state *rs, int c, int r)
{
    const struct rt_dsp_internal *d = &rs->dsp->dsp_copy;
    char cut = dsp_choose_cut(d, c, r, rs->dsp->cell_count_x, rs->dsp->cell_count_y);

    if (DSP_TRACE && d->dsp_cut_style != RT_DSP_CUT_DIAG_1 && d->dsp_cut_style != RT_DSP_CUT_DIAG_2)
        ku_log("cell %d, %d adaptive triangulation... %s", c, r,
               cut == RT_DSP_CUT_DIAG_1 ? "A-D cut\n" : "B-C cut\n");
    if (cut == RT_DSP_CUT_DIAG_2) {
        dsp_corner(A, d, c + 1, r);
        dsp_corner(B, d, c + 1, r + 1);
        dsp_corner(C, d, c, r);
        dsp_corner(D, d, c, r + 1);
    }
    return cut;
}

/* 1 when p lies inside the footprint of the cell at min by more than the
 * distance tolerance.  A triangle hit found within the barycentric
 * tolerance beyond the cell's side belongs to the neighbour, which finds
 * it again: left pending here it is no lost piece. */
static int dsp_inside_cell(const struct dsp_ray_state *rs, const double *p, const double *min)
{
    double d = rs->tol.dist;

    return p[0] > min[0] + d && p[0] < min[0] + 1 - d && p[1] > min[1] + d && p[1] < min[1] + 1 - d;
}

/* dsp_assemble's result for an entry left without its exit. */
#define DSP_INCOMPLETE 2

/* 1 when a hit after hits[i] leaves the solid. */
static int dsp_later_exit(const struct dsp_ray_state *rs, const struct dsp_hit *hits,
                          const int *have, int i)
{
    for (i++; i < 4; i++)
        if (have[i] && KN_VDOT(hits[i].n, rs->dir) >= 0)
            return 1;
    return 0;
}

/* Segments from the cell's hits in order: entries pend, an exit closes
 * the pending entry.  An exit at the pending entry's own distance, with
 * another exit to follow, only touches the surface (a ray through a
 * vertex into the solid): the entry stays pending, so the solid beyond
 * is kept.  1 to stop the walk, DSP_INCOMPLETE for an entry left pending
 * among several hits, else 0. */
static int dsp_assemble(struct dsp_ray_state *rs, struct dsp_hit *hits, const int *have,
                        const double *min, const double *max)
{
    const struct dsp_hit *pending = NULL;
    int i, found = 0;

    for (i = 0; i < 4; i++) {
        if (!have[i])
            continue;
        found++;
        if (KN_VDOT(hits[i].n, rs->dir) < 0) {
            if (!pending || hits[i].dist < pending->dist)
                pending = &hits[i];
            else if (DSP_TRACE)
                ku_log("skipping duplicate entry point at dist %g\n", hits[i].dist);
            continue;
        }
        if (!pending)
            continue;
        if (dsp_later_exit(rs, hits, have, i) &&
            fabs(hits[i].dist - pending->dist) <= rs->tol.dist * rs->tol.dist)
            continue; /* touching the surface where the solid goes on */
        if (dsp_add_segment(rs, pending, &hits[i], min, max, 255, 255, 255))
            return 1;
        pending = NULL;
    }
    if (pending && found > 1 && dsp_inside_cell(rs, pending->pt, min)) {
        ku_log("----------------ERROR incomplete segment-------------\n");
        ku_log("  pixel %d %d\n", dsp_ray_pixel_x(rs), dsp_ray_pixel_y(rs));
        return DSP_INCOMPLETE;
    }
    return 0;
}

/* The cell's plot file: its box, its top (the two triangles, or the
 * quadrilateral for an incomplete segment) and the hits found. */
static void dsp_plot_cell(const struct dsp_ray_state *rs, enum dsp_debug_kind kind,
                          const double *min, const double *max, const double *A, const double *B,
                          const double *C, const double *D, const struct dsp_hit *hits,
                          const int *have)
{
    static const int colors[4][3] = {
        { 255, 255, 128 }, { 255, 128, 255 }, { 128, 255, 128 }, { 128, 255, 255 }
    };
    const fastf_t *stom = rs->dsp->dsp_copy.dsp_solid_to_model;
    char name[64];
    FILE *fp = dsp_debug_open(kind, name, sizeof(name));
    int i;

    if (!fp)
        return;
    kn_plot_color(fp, 128, 128, 128);
    dsp_debug_box(fp, stom, min, max);
    kn_plot_color(fp, 255, 255, 255);
    dsp_debug_line(fp, stom, A, B);
    dsp_debug_line(fp, stom, B, D);
    dsp_debug_line(fp, stom, D, C);
    dsp_debug_line(fp, stom, C, A);
    if (kind == DSP_PLOT_CELL_ISECT) {
        dsp_debug_line(fp, stom, A, D);
        for (i = 0; i < 4; i += 2)
            if (have[i] || have[i + 1]) {
                const struct dsp_hit *a = have[i] ? &hits[i] : &hits[i + 1];
                const struct dsp_hit *b = have[i + 1] ? &hits[i + 1] : &hits[i];
                kn_plot_color(fp, colors[i][0], colors[i][1], colors[i][2]);
                dsp_debug_line(fp, stom, a->pt, b->pt);
            }
    } else {
        point_t a, b;
        dsp_ray_at(a, rs, rs->r_min);
        dsp_ray_at(b, rs, rs->r_max);
        dsp_debug_line(fp, stom, a, b);
    }
    dsp_debug_close(fp);
}

/* 1 when the hit h on one top triangle is a crossing of the cell's true
 * surface: inside its own triangle, or, when the barycentric tolerance
 * took it across the shared diagonal A-D, where the other triangle
 * (oa, ob, oc) passes within the distance tolerance of it.  A ray running
 * just under a valley crease (or over a ridge) meets both planes extended
 * beyond the diagonal; those two crossings are no surface at all and
 * would cut a gap out of the solid. */
static int dsp_hit_on_surface(const struct dsp_ray_state *rs, const struct dsp_hit *h,
                              double ab, const double *oa, const double *ob, const double *oc)
{
    vect_t u, v, n;
    double z;

    if (ab <= 1)
        return 1;
    KN_VSUB2(u, ob, oa);
    KN_VSUB2(v, oc, oa);
    KN_VCROSS(n, u, v);
    if (fabs(n[2]) < 1e-77)
        return 1;
    /* the other plane's height over the hit point */
    z = oa[2] - (n[0] * (h->pt[0] - oa[0]) + n[1] * (h->pt[1] - oa[1])) / n[2];
    return fabs(h->pt[2] - z) <= rs->tol.dist;
}

/* The upper block of cell (c, r), clipped already (r_min .. r_max). */
static int isect_ray_cell_top(struct dsp_ray_state *rs, const struct dsp_bb *cell)
{
    const struct rt_dsp_internal *d = &rs->dsp->dsp_copy;
    int c = cell->dspb_min[0], r = cell->dspb_min[1];
    double A[3], B[3], C[3], D[3], min[3], max[3];
    struct dsp_hit hits[4];
    int have[4] = { 0, 0, 0, 0 }, rc;
    double ab[2];
    point_t p;

    if (DSP_TRACE)
        ku_log("isect_ray_cell_top\n");
    dsp_corner(A, d, c, r);
    dsp_corner(B, d, c + 1, r);
    dsp_corner(C, d, c, r + 1);
    dsp_corner(D, d, c + 1, r + 1);
    KN_VSET(min, c, r, cell->dspb_min[2]);
    KN_VSET(max, c + 1, r + 1, cell->dspb_max[2]);
    dsp_ray_at(p, rs, rs->r_min);
    if (check_bbpt_hit_elev(rs->in_face, A, B, C, D, p)) {
        dsp_face_hit(&hits[0], rs, rs->r_min, rs->in_face);
        have[0] = 1;
    }
    dsp_ray_at(p, rs, rs->r_max);
    if (check_bbpt_hit_elev(rs->out_face, A, B, C, D, p)) {
        dsp_face_hit(&hits[3], rs, rs->r_max, rs->out_face);
        have[3] = 1;
    }
    dsp_orient_cell(A, B, C, D, rs, c, r);
    have[1] = isect_ray_triangle(rs, B, D, A, &hits[1], &ab[0]) == 1 &&
              dsp_hit_on_surface(rs, &hits[1], ab[0], C, A, D);
    have[2] = isect_ray_triangle(rs, C, A, D, &hits[2], &ab[1]) == 1 &&
              dsp_hit_on_surface(rs, &hits[2], ab[1], B, D, A);
    if (have[1] && have[2] && hits[1].dist > hits[2].dist) {
        struct dsp_hit t = hits[1];
        hits[1] = hits[2];
        hits[2] = t;
    }
    if (DSP_TRACE) {
        int i;

        ku_log("hitcount: %d flags: 0x%0x\n", have[0] + have[1] + have[2] + have[3],
               have[0] | have[1] << 1 | have[2] << 2 | have[3] << 3);
        for (i = 0; i < 4; i++)
            if (have[i])
                ku_log("%d dist:%g N:%g %g %g %s", i, hits[i].dist, hits[i].n[0], hits[i].n[1],
                       hits[i].n[2],
                       KN_VDOT(hits[i].n, rs->dir) > 0   ? "outbound\n"
                       : KN_VDOT(hits[i].n, rs->dir) < 0 ? "inbound\n"
                                                         : "perp\n");
        dsp_plot_cell(rs, DSP_PLOT_CELL_ISECT, min, max, A, B, C, D, hits, have);
        ku_log("assembling segs\n");
    }
    rc = dsp_assemble(rs, hits, have, min, max);
    if (rc == DSP_INCOMPLETE) {
        if (DSP_TRACE)
            dsp_plot_cell(rs, DSP_PLOT_CELL_TOP, min, max, A, B, C, D, hits, have);
        return 0;
    }
    return rc;
}

static int isect_ray_dsp_bb(struct dsp_ray_state *rs, const struct dsp_bb *box, int layer);

/* The child column (k 0) or row (k 1) that holds the ray at distance tin:
 * the one holding the entry point, moved while the crossing distances of
 * its sides (figured as the walk and the clip figure them) say the ray
 * has already left it or not reached it.  A ray running within rounding
 * of a child's side is thus walked where the clip finds it. */
static int dsp_start_cell(const struct dsp_ray_state *rs, int k, double lo, double s, int n,
                          double tin, double at)
{
    double f = floor((at - lo) / s);
    int c = f >= 0 ? (f < n ? (int)f : n - 1) : 0;

    if (rs->dir[k] == 0)
        return c;
    for (;;) {
        double t_lo = (lo + c * s - rs->pt[k]) * rs->inv_dir[k];
        double t_hi = (lo + (c + 1) * s - rs->pt[k]) * rs->inv_dir[k];
        double t_left = rs->dir[k] > 0 ? t_hi : t_lo, t_came = rs->dir[k] > 0 ? t_lo : t_hi;
        int ahead = rs->dir[k] > 0 ? 1 : -1;

        if (t_left < tin && c + ahead >= 0 && c + ahead < n)
            c += ahead;
        else if (t_came > tin && c - ahead >= 0 && c - ahead < n)
            c -= ahead;
        else
            return c;
    }
}

/* The grid walk over the children of box (layer > 0) from the entry
 * distance tin to the exit distance tout. */
static int recurse_dsp_bb(struct dsp_ray_state *rs, const struct dsp_bb *box, int layer, double tin,
                          double tout)
{
    double s = box->dspb_subcell_size, t[2], delta[2], end = tout - rs->tol.dist;
    int cell[2], step[2], n[2] = { box->dspb_ch_dim[0], box->dspb_ch_dim[1] }, k;
    point_t entry;

    if (DSP_TRACE)
        ku_log("recurse_dsp_bb  cell size: %d  current cell: %d %d\n", (int)s, box->dspb_min[0],
               box->dspb_min[1]);
    dsp_ray_at(entry, rs, tin);
    for (k = 0; k < 2; k++) {
        double lo = box->dspb_min[k];

        cell[k] = dsp_start_cell(rs, k, lo, s, n[k], tin, entry[k]);
        if (rs->dir[k] < 0) {
            step[k] = -1;
            t[k] = (lo + cell[k] * s - rs->pt[k]) * rs->inv_dir[k];
            delta[k] = -s * rs->inv_dir[k];
        } else if (rs->dir[k] > 0) {
            step[k] = 1;
            t[k] = (lo + (cell[k] + 1) * s - rs->pt[k]) * rs->inv_dir[k];
            delta[k] = s * rs->inv_dir[k];
        } else {
            step[k] = 0;
            t[k] = 1e73;
            delta[k] = 0;
        }
    }
    for (;;) {
        double reached;

        if (isect_ray_dsp_bb(rs, dsp_child(rs->dsp, layer, box, cell[0], cell[1]), layer - 1))
            return 1;
        k = t[1] > t[0] ? 0 : 1; /* a tie steps in y */
        reached = t[k];
        cell[k] += step[k];
        t[k] += delta[k];
        if (reached >= end || step[k] == 0 || cell[k] < 0 || cell[k] >= n[k])
            return 0;
    }
}

/* The box step's plot file: the box, and the clipped ray when it hit. */
static void dsp_plot_bb(const struct dsp_ray_state *rs, const double *min, const double *max,
                        int hit)
{
    const fastf_t *stom = rs->dsp->dsp_copy.dsp_solid_to_model;
    char name[64];
    FILE *fp = dsp_debug_open(DSP_PLOT_BB, name, sizeof(name));

    if (!fp)
        return;
    if (hit) {
        point_t a, b;

        kn_plot_color(fp, 200, 200, 100);
        dsp_debug_box(fp, stom, min, max);
        kn_plot_color(fp, 150, 150, 255);
        dsp_ray_at(a, rs, rs->r_min);
        dsp_ray_at(b, rs, rs->r_max);
        dsp_debug_line(fp, stom, a, b);
    } else {
        kn_plot_color(fp, 0, 150, 0);
        dsp_debug_box(fp, stom, min, max);
    }
    dsp_debug_close(fp);
}

static int isect_ray_dsp_bb(struct dsp_ray_state *rs, const struct dsp_bb *box, int layer)
{
    double min[3], max[3], tin, tout;
    point_t pin, pout;

    if (!box) {
        ku_log("%s:%d null ptr pixel %d %d\n", "dsp_ray.cpp", __LINE__, dsp_ray_pixel_x(rs),
               dsp_ray_pixel_y(rs));
        ku_bomb("isect_ray_dsp_bb: null box\n");
    }
    RT_CK_DSP_BB(box);
    KN_VSET(min, box->dspb_min[0], box->dspb_min[1], 0);
    KN_VSET(max, box->dspb_max[0], box->dspb_max[1], box->dspb_max[2]);
    if (DSP_TRACE)
        ku_log("\nisect_ray_dsp_bb((%d, %d, %d) (%d, %d, %d))\n", box->dspb_min[0],
               box->dspb_min[1], box->dspb_min[2], box->dspb_max[0], box->dspb_max[1],
               box->dspb_max[2]);
    if (!dsp_clip_box(rs, min, max)) {
        if (DSP_TRACE) {
            ku_log("missed... ");
            dsp_plot_bb(rs, min, max, 0);
        }
        return 0;
    }
    if (DSP_TRACE) {
        ku_log("hit b-box ");
        dsp_plot_bb(rs, min, max, 1);
    }
    tin = rs->r_min;
    tout = rs->r_max;
    dsp_ray_at(pin, rs, tin);
    dsp_ray_at(pout, rs, tout);
    if (pin[2] < box->dspb_min[2] && pout[2] < box->dspb_min[2])
        return dsp_add_box_piece(rs, min, max, 0, 255, 255);
    if (layer > 0) {
        int rc;

        if (DSP_TRACE)
            ku_log_indent_delta(4);
        rc = recurse_dsp_bb(rs, box, layer, tin, tout);
        if (DSP_TRACE)
            ku_log_indent_delta(-4);
        return rc;
    }
    min[2] = box->dspb_min[2];
    if (dsp_clip_box(rs, min, max))
        (void)isect_ray_cell_top(rs, box);
    min[2] = 0;
    max[2] = box->dspb_min[2];
    if (!dsp_clip_box(rs, min, max))
        return 0;
    return dsp_add_box_piece(rs, min, max, 255, 255, 0);
}

/* The instance's distance tolerance, or the library's default. */
static void dsp_ray_tol(struct kn_tol *tol, const struct soltab *stp, const struct application *ap)
{
    static const struct kn_tol dflt = KN_TOL_INIT_DEFAULT;
    const struct rt_i *rtip = ap && ap->a_rt_i ? ap->a_rt_i : stp->st_rtip;

    *tol = rtip ? rtip->rti_tol : dflt;
}

/* The model ray rp carried into solid space. */
static void dsp_ray_solid(struct dsp_ray_state *rs, const struct xray *rp)
{
    const fastf_t *mtos = rs->dsp->dsp_copy.dsp_model_to_solid;
    double len2;
    int k;

    KN_MAT4X3PNT(rs->pt, mtos, rp->r_pt);
    KN_MAT4X3VEC(rs->dir, mtos, rp->r_dir);
    len2 = KN_VDOT(rs->dir, rs->dir);
    if (fabs(len2 - 1.0) >= 1.1920928955078125e-7)
        kn_vec_unitize(rs->dir);
    for (k = 0; k < 3; k++) {
        if (fabs(rs->dir[k]) <= 1e-39) {
            rs->dir[k] = 0;
            rs->inv_dir[k] = INFINITY;
        } else {
            rs->inv_dir[k] = 1.0 / rs->dir[k];
        }
    }
}

/* The solid-space distance t as a model-space distance along rp. */
static double dsp_ray_model_dist(const struct dsp_ray_state *rs, const struct xray *rp, double t)
{
    vect_t sv, mv;
    double len;

    KN_VSCALE(sv, rs->dir, t);
    KN_MAT4X3VEC(mv, rs->dsp->dsp_copy.dsp_solid_to_model, sv);
    len = KN_MAGNITUDE(mv);
    return KN_VDOT(mv, rp->r_dir) < 0 ? -len : len;
}

int dsp_shot_counted(struct soltab *stp, struct xray *rp, struct application *ap,
                     struct seg *seghead, long *visited)
{
    struct dsp_ray_state rs;
    const struct dsp_specific *dsp = (const struct dsp_specific *)stp->st_specific;
    struct ku_list *lp;

    RT_CK_DSP(&dsp->dsp_copy);
    memset(&rs, 0, sizeof(rs));
    rs.dsp = dsp;
    rs.ap = ap;
    rs.stp = stp;
    rs.resp = ap && ap->a_resource ? ap->a_resource : &rt_uniresource;
    ku_list_init(&rs.seglist.l);
    dsp_ray_tol(&rs.tol, stp, ap);
    dsp_ray_solid(&rs, rp);
    if (DSP_TRACE) {
        ku_log("rt_dsp_shot(pt:(%g %g %g)\n\tdir[%g]:(%g %g %g))\n    pixel(%d, %d)\n", rp->r_pt[0],
               rp->r_pt[1], rp->r_pt[2], KN_MAGNITUDE(rp->r_dir), rp->r_dir[0], rp->r_dir[1],
               rp->r_dir[2], dsp_ray_pixel_x(&rs), dsp_ray_pixel_y(&rs));
        kn_mat_print("mtos", dsp->dsp_copy.dsp_model_to_solid);
        ku_log("Solid space ray pt:(%g %g %g)\n", rs.pt[0], rs.pt[1], rs.pt[2]);
        ku_log("\tdir[%g]: [%g %g %g]\n\tunit_dir(%g %g %g)\n", KN_MAGNITUDE(rs.dir), rs.dir[0],
               rs.dir[1], rs.dir[2], rs.dir[0], rs.dir[1], rs.dir[2]);
    }
    if (!rt_prim_finite(rs.pt, 3, NULL) || !rt_prim_finite(rs.dir, 3, NULL)) {
        if (visited)
            *visited = 0;
        return 0; /* a ray the placement carries out of range */
    }
    KU_ASSERT(dsp->layers[dsp->layer_count - 1].dim[0] == 1 &&
              dsp->layers[dsp->layer_count - 1].dim[1] == 1);
    (void)isect_ray_dsp_bb(&rs, dsp->layers[dsp->layer_count - 1].cells, dsp->layer_count - 1);
    if (visited)
        *visited = rs.visited;
    if (ku_list_is_empty(&rs.seglist.l))
        return 0;
    for (lp = rs.seglist.l.forw; lp != &rs.seglist.l; lp = lp->forw) {
        struct seg *sp = (struct seg *)lp;
        double in = dsp_ray_model_dist(&rs, rp, sp->seg_in.hit_dist);
        double out = dsp_ray_model_dist(&rs, rp, sp->seg_out.hit_dist);

        if (DSP_TRACE)
            ku_log("\nsolid in:%6g out:%6g\tmodel in:%6g out:%6g\t", sp->seg_in.hit_dist,
                   sp->seg_out.hit_dist, in, out);
        if (in - out >= rs.tol.dist)
            ku_log("Pixel %d %d seg inside out in:%g out:%g seg_len:%g\n", dsp_ray_pixel_x(&rs),
                   dsp_ray_pixel_y(&rs), in, out, out - in);
        sp->seg_in.hit_dist = in;
        sp->seg_out.hit_dist = out;
    }
    if (DSP_TRACE) {
        /* the model distance from the start to the plane z = 0 */
        double t0 = rs.dir[2] != 0 ? -rs.pt[2] / rs.dir[2] : 0;
        ku_log("rp -> Z=0 dist: %g\n", dsp_ray_model_dist(&rs, rp, t0));
    }
    /* splice the own list onto the caller's */
    {
        int n = 0;
        while (!ku_list_is_empty(&rs.seglist.l)) {
            lp = rs.seglist.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&seghead->l, lp);
            n++;
        }
        return 2 * n;
    }
}

int rt_dsp_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    return dsp_shot_counted(stp, rp, ap, seghead, NULL);
}
