/*
 * ars_tess.cpp: the triangle-strip solid as a shell of triangles (two per
 * pair of neighbouring points of neighbouring curves), its preparation
 * (tessellated, converted into a triangle mesh and prepared as one, the
 * row carrying the mesh's ray slots), and its wireframe.
 *
 * Invariant: points that coincide within tolerance are one vertex, so the
 * closing copy shares its curve's first vertex and a curve shrunk to a
 * point is one vertex; nothing of the model outlives a preparation.
 */
#include "virer/primitives/ars.h"

#include <string.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/line.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/bot_ray.h"
#include "virer/primitives/common/prim_tess.h"
#include "virer/primitives/nmg_bot.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_normals.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_shell.h"

#define ARS_TESS_FAIL (-1)

static const struct kn_tol ars_default_tol = KN_TOL_INIT_DEFAULT;

/* The tessellation's working state: the record, the vertex table of
 * ncurves x (pts_per_curve + 1) entries and the faces to remove. */
struct ars_tess {
    const struct rt_ars_internal *ars;
    const struct kn_tol *tol;
    struct ku_list *vlfree;
    struct shell *s;
    struct vertex **verts;
    struct faceuse **doomed;
    size_t ndoomed, room;
};

static const fastf_t *ars_pt(const struct rt_ars_internal *ars, size_t i, size_t j)
{
    return &ars->curves[i][3 * j];
}

/* Each coordinate difference strictly within dist. */
static int ars_tess_coincide(const fastf_t *a, const fastf_t *b, double dist)
{
    int c;

    for (c = 0; c < 3; c++) {
        double d = a[c] - b[c];
        if (!(d > -dist && d < dist))
            return 0;
    }
    return 1;
}

/* The record of ip, refused (with a message) when the tessellator cannot
 * walk it: no curves, too few points, a missing curve, numbers that are
 * not finite, or more faces than one call makes. */
static const struct rt_ars_internal *ars_tess_record(const struct rt_db_internal *ip)
{
    const struct rt_ars_internal *ars;
    size_t i;

    RT_CK_DB_INTERNAL(ip);
    ars = (const struct rt_ars_internal *)ip->idb_ptr;
    RT_CK_ARS(ars);
    if (ars->ncurves == 0) {
        ku_log("rt_ars_tess: ARS has no curves\n"); /* own wording */
        return NULL;
    }
    if (ars->pts_per_curve < RT_ARS_MIN_PPC) {
        ku_log("rt_ars_tess: ARS has %zu points per curve, at least %d needed\n", /* own */
               ars->pts_per_curve, RT_ARS_MIN_PPC);
        return NULL;
    }
    if (!prim_tess_fits("rt_ars_tess",
                        2.0 * (double)(ars->ncurves - 1) * (double)ars->pts_per_curve))
        return NULL;
    for (i = 0; i < ars->ncurves; i++) {
        if (!ars->curves[i]) {
            ku_log("rt_ars_tess: curve %zu has no points\n", i); /* own wording */
            return NULL;
        }
        if (!prim_tess_finite("rt_ars_tess", ars->curves[i], 3 * (ars->pts_per_curve + 1)))
            return NULL;
    }
    return ars;
}

/* Every curve's points within what tol resolves. */
static int ars_tess_resolvable(const struct rt_ars_internal *ars, const struct kn_tol *tol)
{
    size_t i;

    for (i = 0; i < ars->ncurves; i++)
        if (!prim_tess_resolvable("rt_ars_tess", ars->curves[i], ars->pts_per_curve + 1, tol))
            return 0;
    return 1;
}

/* 1 when a curve other than the last runs back over itself. */
static int ars_tess_backtracks(const struct rt_ars_internal *ars, const struct kn_tol *tol)
{
    size_t i, k;
    int failed = 0;

    if (ars->ncurves == 1)
        return 0;
    for (i = 0; i + 1 < ars->ncurves; i++)
        for (k = 2; k < ars->pts_per_curve; k++) {
            const fastf_t *a = ars_pt(ars, i, k - 2), *b = ars_pt(ars, i, k - 1);
            const fastf_t *c = ars_pt(ars, i, k);
            fastf_t dist;
            point_t pca;
            if (ars_tess_coincide(a, b, tol->dist))
                continue;
            if (kn_dist_pnt3_lseg3(&dist, pca, a, b, c, tol) >= KN_PNT_LSEG_AT_B)
                continue;
            ku_log("ARS curve backtracks on itself!!!\n");
            ku_log("\tCurve #%zu, points #%zu through %zu are:\n", i, k - 2, k);
            ku_log("\t\t%zu (%f %f %f)\n", k - 2, a[0], a[1], a[2]);
            ku_log("\t\t%zu (%f %f %f)\n", k - 1, b[0], b[1], b[2]);
            ku_log("\t\t%zu (%f %f %f)\n", k, c[0], c[1], c[2]);
            failed = 1;
            k++;
        }
    return failed;
}

static void ars_tess_doom(struct ars_tess *t, struct faceuse *fu)
{
    if (t->ndoomed == t->room) {
        t->room *= 2;
        t->doomed = (struct faceuse **)ku_realloc(t->doomed, t->room * sizeof(*t->doomed),
                                                  "ars_tess doomed faces");
    }
    t->doomed[t->ndoomed++] = fu;
}

/* One triangle through the points of entries e[0..2] (pairs of curve and
 * point numbers), made in the order of face[0..2] unless its points are
 * not distinct or collinear. */
static void ars_tess_triangle(struct ars_tess *t, const size_t e[3][2], const int face[3],
                              const char *fail, size_t i, size_t j)
{
    const struct rt_ars_internal *ars = t->ars;
    size_t stride = ars->pts_per_curve + 1, k;
    struct vertex **vp[3];
    struct faceuse *fu;
    const fastf_t *p[3];

    for (k = 0; k < 3; k++)
        p[k] = ars_pt(ars, e[k][0], e[k][1]);
    if (!kn_3pnts_distinct(p[0], p[1], p[2], t->tol) ||
        kn_3pnts_collinear(p[0], p[1], p[2], t->tol))
        return;
    for (k = 0; k < 3; k++) {
        struct vertex **v = &t->verts[e[k][0] * stride + e[k][1]];
        if (!*v)
            *v = nmg_find_pnt_in_shell(t->s, p[k], t->tol);
    }
    for (k = 0; k < 3; k++)
        vp[k] = &t->verts[e[face[k]][0] * stride + e[face[k]][1]];
    fu = nmg_cmface(t->s, vp, 3);
    if (!fu) {
        ku_log(fail, i, j);
        return;
    }
    for (k = 0; k < 3; k++)
        if (!(*vp[k])->vg_p)
            nmg_vertex_gv(*vp[k], p[face[k]]);
    if (!prim_tess_face_has_length("rt_ars_tess", fu) || nmg_calc_face_g(fu, t->vlfree) != 0) {
        ku_log("Degenerate face created, will kill it later\n");
        ars_tess_doom(t, fu);
    }
}

/* The two triangles of every point pair of band i. */
static void ars_tess_band(struct ars_tess *t, size_t i)
{
    size_t ppc = t->ars->pts_per_curve, j;
    int double_ended = ppc != 3 && ars_tess_coincide(ars_pt(t->ars, i, 1),
                                                     ars_pt(t->ars, i, ppc - 2), t->tol->dist);
    static const int face_a[3] = { 0, 2, 1 }; /* (i, j), (i, j+1), (i+1, j+1) */
    static const int face_b[3] = { 0, 2, 1 }; /* (i+1, j), (i, j), (i+1, j+1) */

    for (j = 0; j < ppc; j++) {
        if (double_ended && i > 0 && (j == 0 || j == ppc - 2 || j == ppc - 1))
            continue;
        const size_t a[3][2] = { { i, j }, { i + 1, j + 1 }, { i, j + 1 } };
        const size_t b[3][2] = { { i + 1, j }, { i + 1, j + 1 }, { i, j } };
        ars_tess_triangle(t, a, face_a,
                          "rt_ars_tess() nmg_cmface failed, skipping face a[%zu][%zu]\n", i, j);
        ars_tess_triangle(t, b, face_b,
                          "rt_ars_tess() nmg_cmface failed, skipping face b[%zu][%zu]\n", i, j);
    }
}

int rt_ars_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    const struct rt_ars_internal *ars = ars_tess_record(ip);
    struct ars_tess t;
    size_t i;

    (void)ttol;
    KN_CK_TOL(tol);
    if (!ars || !ars_tess_resolvable(ars, tol))
        return ARS_TESS_FAIL;
    if (ars_tess_backtracks(ars, tol)) {
        ku_log("TESSELLATION FAILURE: This ARS solid has not been tessellated.\n\tAny result you "
               "may obtain is incorrect.\n");
        return ARS_TESS_FAIL;
    }
    *r = nmg_mrsv(m);
    memset(&t, 0, sizeof(t));
    t.ars = ars;
    t.tol = tol;
    t.vlfree = rt_vlfree();
    t.s = NMG_LIST_FIRST(struct shell, &(*r)->s_hd);
    t.verts = (struct vertex **)ku_calloc(ars->ncurves * (ars->pts_per_curve + 1), sizeof(*t.verts),
                                          "ars_tess vertex table");
    t.room = 64;
    t.doomed = (struct faceuse **)ku_malloc(t.room * sizeof(*t.doomed), "ars_tess doomed faces");
    for (i = 0; i + 1 < ars->ncurves; i++)
        ars_tess_band(&t, i);
    ku_free(t.verts, "ars_tess vertex table");
    for (i = 0; i < t.ndoomed; i++)
        nmg_kfu(t.doomed[i]);
    ku_free(t.doomed, "ars_tess doomed faces");
    if (!prim_tess_shell_fusable("rt_ars_tess", t.s, tol)) {
        nmg_kr(*r);
        *r = NULL;
        return ARS_TESS_FAIL;
    }
    nmg_fix_normals(t.s, t.vlfree, tol);
    nmg_mark_edges_real(&t.s->l.magic, t.vlfree);
    nmg_region_a(*r, tol);
    nmg_shell_coplanar_face_merge(t.s, tol, 0, t.vlfree);
    nmg_simplify_shell(t.s, t.vlfree);
    return 0;
}

static const char *ars_prep_name(const struct soltab *stp)
{
    return stp && stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

int rt_ars_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct kn_tol *tol = &ars_default_tol;
    struct kg_tess_tol ttol;
    struct rt_db_internal intern;
    struct rt_bot_internal *bot;
    struct nmgregion *r = NULL;
    struct model *m;
    int ret;

    RT_CK_SOLTAB(stp);
    memset(&ttol, 0, sizeof(ttol));
    ttol.magic = KG_TESS_TOL_MAGIC;
    ttol.rel = 0.01;
    if (rtip) {
        RT_CK_RTI(rtip);
        tol = &rtip->rti_tol;
        ttol = rtip->rti_tess_tol;
    }
    m = nmg_mm();
    if (rt_ars_tess(&r, m, ip, &ttol, tol) != 0) {
        ku_log("Failed to tessellate ARS (%s)\n", ars_prep_name(stp));
        nmg_km(m);
        return ARS_TESS_FAIL;
    }
    bot = nmg_bot(NMG_LIST_FIRST(struct shell, &r->s_hd), rt_vlfree(), tol);
    nmg_km(m);
    if (!bot) {
        ku_log("Failed to convert ARS to BOT (%s)\n", ars_prep_name(stp));
        return ARS_TESS_FAIL;
    }
    rt_db_internal_init(&intern);
    intern.idb_major_type = 1;
    intern.idb_type = ID_BOT;
    intern.idb_meth = &OBJ[ID_BOT];
    intern.idb_ptr = bot;
    ret = rt_bot_prep(stp, &intern, rtip);
    rt_bot_ifree(&intern);
    return ret;
}

int rt_ars_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_ars_internal *ars;
    struct ku_list *vlfree = rt_vlfree();
    size_t i, j;

    (void)ttol;
    (void)tol;
    (void)info;
    RT_CK_DB_INTERNAL(ip);
    ars = (const struct rt_ars_internal *)ip->idb_ptr;
    RT_CK_ARS(ars);
    for (i = 0; i < ars->ncurves; i++) {
        if (!ars->curves[i])
            continue;
        kn_vlist_append(vhead, vlfree, ars_pt(ars, i, 0), KN_VLIST_LINE_MOVE);
        for (j = 1; j <= ars->pts_per_curve; j++)
            kn_vlist_append(vhead, vlfree, ars_pt(ars, i, j), KN_VLIST_LINE_DRAW);
    }
    for (j = 0; j < ars->pts_per_curve; j++) {
        if (!ars->curves[0])
            break;
        kn_vlist_append(vhead, vlfree, ars_pt(ars, 0, j), KN_VLIST_LINE_MOVE);
        for (i = 1; i < ars->ncurves; i++)
            if (ars->curves[i])
                kn_vlist_append(vhead, vlfree, ars_pt(ars, i, j), KN_VLIST_LINE_DRAW);
    }
    return 0;
}
