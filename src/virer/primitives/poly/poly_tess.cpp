/*
 * poly_tess.cpp: the polysolid's wireframe (every face outline) and its
 * tessellation (one shell, one non-manifold face per polysolid face).
 *
 * Invariant: vertices that lie within tolerance of each other are one
 * vertex of the shell, so neighbouring faces share edges; each face keeps
 * its stored vertex order, so faces stored counter-clockwise seen from
 * outside face outward.
 */
#include "virer/primitives/poly.h"

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim_tess.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_normals.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_pr.h"

#define PG_TESS_NO_PLANE (-1)

static const struct rt_pg_internal *poly_tess_record(const struct rt_db_internal *ip)
{
    const struct rt_pg_internal *pgp;

    RT_CK_DB_INTERNAL(ip);
    pgp = (const struct rt_pg_internal *)ip->idb_ptr;
    RT_CK_PG(pgp);
    return pgp;
}

int rt_pg_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
               const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_pg_internal *pgp = poly_tess_record(ip);
    struct ku_list *vlfree = rt_vlfree();
    size_t i, k;

    (void)ttol;
    (void)tol;
    (void)info;
    for (i = 0; i < pgp->npoly; i++) {
        const struct rt_pg_face_internal *f = &pgp->poly[i];
        if (f->npts == 0)
            continue;
        kn_vlist_append(vhead, vlfree, &f->verts[3 * (f->npts - 1)], KN_VLIST_LINE_MOVE);
        for (k = 0; k < f->npts; k++)
            kn_vlist_append(vhead, vlfree, &f->verts[3 * k], KN_VLIST_LINE_DRAW);
    }
    return 0;
}

/* 1 when two vertices of f lie within tol->dist of each other. */
static int poly_tess_repeats(const struct rt_pg_face_internal *f, const struct kn_tol *tol)
{
    size_t a, b;

    for (a = 0; a < f->npts; a++)
        for (b = a + 1; b < f->npts; b++) {
            vect_t d;
            KN_VSUB2(d, &f->verts[3 * a], &f->verts[3 * b]);
            if (KN_MAGSQ(d) < tol->dist_sq)
                return 1;
        }
    return 0;
}

/* 1 when verts[k] is one of verts[0..k). */
static int poly_tess_found_before(struct vertex *const *verts, size_t k)
{
    size_t a;

    for (a = 0; a < k; a++)
        if (verts[a] == verts[k])
            return 1;
    return 0;
}

/* Face i of pgp made in s, its vertices looked up among the shell's
 * first: 0, or PG_TESS_NO_PLANE when it gets no plane. */
static int poly_tess_face(struct shell *s, const struct rt_pg_face_internal *f, size_t i,
                          struct vertex **verts, struct vertex ***vp, const struct kn_tol *tol,
                          struct ku_list *vlfree)
{
    struct faceuse *fu;
    size_t k;

    /* two corners on one point make a face that touches itself, which
     * the shell's later passes cannot sort round its edges */
    if (poly_tess_repeats(f, tol)) {
        ku_log("rt_pg_tess() nmg_cmface failed, skipping face %zu\n", i);
        return 0;
    }
    for (k = 0; k < f->npts; k++) {
        verts[k] = nmg_find_pnt_in_shell(s, &f->verts[3 * k], tol);
        vp[k] = &verts[k];
    }
    for (k = 1; k < f->npts; k++)
        if (verts[k] && poly_tess_found_before(verts, k)) {
            ku_log("rt_pg_tess() nmg_cmface failed, skipping face %zu\n", i);
            return 0;
        }
    fu = nmg_cmface(s, vp, (int)f->npts);
    if (!fu) {
        ku_log("rt_pg_tess() nmg_cmface failed, skipping face %zu\n", i);
        return 0;
    }
    for (k = 0; k < f->npts; k++)
        if (verts[k] && !verts[k]->vg_p)
            nmg_vertex_gv(verts[k], &f->verts[3 * k]);
    /* a repeated vertex makes an edge of no length, fatal to the boxes */
    if (!prim_tess_face_has_length("rt_pg_tess", fu)) {
        ku_log("rt_pg_tess() nmg_cmface failed, skipping face %zu\n", i);
        nmg_kfu(fu);
        return 0;
    }
    if (nmg_calc_face_g(fu, vlfree) != 0) {
        nmg_pr_fu_brief(fu, "");
        return PG_TESS_NO_PLANE;
    }
    return 0;
}

int rt_pg_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
               const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    const struct rt_pg_internal *pgp = poly_tess_record(ip);
    struct ku_list *vlfree = rt_vlfree();
    struct vertex **verts;
    struct vertex ***vp;
    struct shell *s;
    size_t i, room = pgp->max_npts ? pgp->max_npts : 1;
    int result = 0;

    (void)ttol;
    KN_CK_TOL(tol);
    for (i = 0; i < pgp->npoly; i++)
        if (!prim_tess_resolvable("rt_pg_tess", pgp->poly[i].verts, pgp->poly[i].npts, tol))
            return PG_TESS_NO_PLANE;
    *r = nmg_mrsv(m);
    s = NMG_LIST_FIRST(struct shell, &(*r)->s_hd);
    verts = (struct vertex **)ku_calloc(room, sizeof(*verts), "pg_tess verts");
    vp = (struct vertex ***)ku_calloc(room, sizeof(*vp), "pg_tess vertp");
    for (i = 0; i < pgp->npoly && result == 0; i++) {
        const struct rt_pg_face_internal *f = &pgp->poly[i];
        /* a face of fewer than one vertex has nothing to make; one larger
         * than max_npts would overrun the work arrays */
        if (f->npts == 0 || f->npts > room) {
            ku_log("rt_pg_tess() nmg_cmface failed, skipping face %zu\n", i);
            continue;
        }
        result = poly_tess_face(s, f, i, verts, vp, tol, vlfree);
    }
    ku_free(vp, "pg_tess vertp");
    ku_free(verts, "pg_tess verts");
    if (result != 0)
        return result;
    /* every face skipped: an empty shell has no box to compute */
    if (nmg_shell_is_empty(s)) {
        ku_log("rt_pg_tess(): no face could be made\n"); /* own wording */
        return PG_TESS_NO_PLANE;
    }
    if (!prim_tess_shell_fusable("rt_pg_tess", s, tol)) {
        nmg_kr(*r);
        *r = NULL;
        return PG_TESS_NO_PLANE;
    }
    nmg_region_a(*r, tol);
    nmg_fix_normals(s, vlfree, tol);
    return 0;
}
