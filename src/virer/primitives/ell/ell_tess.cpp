/*
 * ell_tess.cpp: the ellipsoid (and sphere) as one closed shell of
 * triangles in latitude strips of the unit sphere mapped onto the
 * semi-axes, and the semi-axis checks it shares with the NURBS face.
 *
 * Invariant: strip i (0 .. 2 nsegs) lies at polar angle i pi / (2 nsegs)
 * from the pole V + B and holds 4 min(i, 2 nsegs - i) vertices (one at a
 * pole) at equal steps from +A towards +C; vertex s = (cos beta sin alpha,
 * cos alpha, sin beta sin alpha) sits at V + s.x A + s.y B + s.z C with
 * the normal s.x A/|A|^2 + s.y B/|B|^2 + s.z C/|C|^2 unitized.  The
 * caller's record is never written.  Scratch arrays are freed on every
 * return (a fatal error inside the non-manifold calls leaves them, with
 * the model, to the caller's recovery).
 */
#include "virer/primitives/ell_tess.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim_tess.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/primitives/ell.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"

#define ELL_TESS_LABEL "rt_ell_tess"

/* 1 when f lies strictly inside (-dist, dist). */
static int ell_tess_small(double f, const struct kn_tol *tol)
{
    return f > -tol->dist && f < tol->dist;
}

int ell_tess_axes(const char *who, const struct rt_ell_internal *eip, const struct kn_tol *tol,
                  struct ell_tess_axes *ax)
{
    char label[32];
    snprintf(label, sizeof(label), "rt_ell_%s", who);
    if (!prim_tess_finite(label, eip->v, 3) || !prim_tess_finite(label, eip->a, 3) ||
        !prim_tess_finite(label, eip->b, 3) || !prim_tess_finite(label, eip->c, 3))
        return RT_ELL_TESS_REFUSED;
    if (tol->dist_sq > KN_MAGSQ(eip->a) || tol->dist_sq > KN_MAGSQ(eip->b) ||
        tol->dist_sq > KN_MAGSQ(eip->c)) {
        ku_log("rt_ell_%s():  zero length A, B, or C vector\n", who);
        return RT_ELL_TESS_ZERO;
    }
    KN_VMOVE(ax->v, eip->v);
    KN_VMOVE(ax->a, eip->a);
    KN_VMOVE(ax->b, eip->b);
    KN_VMOVE(ax->c, eip->c);
    KN_VMOVE(ax->ua, ax->a);
    KN_VMOVE(ax->ub, ax->b);
    KN_VMOVE(ax->uc, ax->c);
    kn_vec_unitize(ax->ua);
    kn_vec_unitize(ax->ub);
    kn_vec_unitize(ax->uc);
    double f = KN_VDOT(ax->ua, ax->ub);
    if (!ell_tess_small(f, tol)) {
        ku_log("rt_ell_%s():  A not perpendicular to B, f=%f\n", who, f);
        return RT_ELL_TESS_NOT_PERP;
    }
    f = KN_VDOT(ax->ub, ax->uc);
    if (!ell_tess_small(f, tol)) {
        ku_log("rt_ell_%s():  B not perpendicular to C, f=%f\n", who, f);
        return RT_ELL_TESS_NOT_PERP;
    }
    f = KN_VDOT(ax->ua, ax->uc);
    if (!ell_tess_small(f, tol)) {
        ku_log("rt_ell_%s():  A not perpendicular to C, f=%f\n", who, f);
        return RT_ELL_TESS_NOT_PERP;
    }
    vect_t w;
    KN_VCROSS(w, ax->ua, ax->ub);
    if (KN_VDOT(w, ax->uc) < 0.0) {
        /* on the copy: a left-handed record keeps its C */
        KN_VREVERSE(ax->c, ax->c);
        KN_VREVERSE(ax->uc, ax->uc);
    }
    return 0;
}

/* The strips: per strip its vertices per quarter, vertex count and first
 * vertex in the flat arrays. */
struct ell_tess_mesh {
    int nsegs, nstrips, nverts, nfaces;
    int *vpq, *nv, *off;
    struct vertex **verts;
    fastf_t *norms;
    struct faceuse **faces;
};

static void ell_tess_alloc(struct ell_tess_mesh *m, int nsegs)
{
    m->nsegs = nsegs;
    m->nstrips = 2 * nsegs + 1;
    m->vpq = (int *)ku_calloc((size_t)m->nstrips, sizeof(int), ELL_TESS_LABEL);
    m->nv = (int *)ku_calloc((size_t)m->nstrips, sizeof(int), ELL_TESS_LABEL);
    m->off = (int *)ku_calloc((size_t)m->nstrips, sizeof(int), ELL_TESS_LABEL);
    int total = 0;
    for (int i = 0; i < m->nstrips; i++) {
        m->vpq[i] = i <= nsegs ? i : 2 * nsegs - i;
        m->nv[i] = m->vpq[i] ? 4 * m->vpq[i] : 1;
        m->off[i] = total;
        total += m->nv[i];
    }
    m->nverts = total;
    m->nfaces = 0;
    m->verts = (struct vertex **)ku_calloc((size_t)total, sizeof(struct vertex *), ELL_TESS_LABEL);
    m->norms = (fastf_t *)ku_calloc((size_t)total, 3 * sizeof(fastf_t), ELL_TESS_LABEL);
    m->faces = (struct faceuse **)ku_calloc((size_t)8 * nsegs * nsegs, sizeof(struct faceuse *),
                                            ELL_TESS_LABEL);
}

static void ell_tess_release(struct ell_tess_mesh *m)
{
    ku_free(m->vpq, ELL_TESS_LABEL);
    ku_free(m->nv, ELL_TESS_LABEL);
    ku_free(m->off, ELL_TESS_LABEL);
    ku_free(m->verts, ELL_TESS_LABEL);
    ku_free(m->norms, ELL_TESS_LABEL);
    ku_free(m->faces, ELL_TESS_LABEL);
}

/* The slot of vertex j (modulo its count) of strip i. */
static struct vertex **ell_tess_slot(struct ell_tess_mesh *m, int i, int j)
{
    return &m->verts[m->off[i] + j % m->nv[i]];
}

/* One triangle; 0, or -1 (logged) when it cannot be made. */
static int ell_tess_tri(struct ell_tess_mesh *m, struct shell *s, struct vertex **a,
                        struct vertex **b, struct vertex **c)
{
    struct vertex **tri[3] = { a, b, c };
    struct faceuse *fu = nmg_cmface(s, tri, 3);
    if (!fu) {
        ku_log("rt_ell_tess() nmg_cmface failure\n");
        return -1;
    }
    m->faces[m->nfaces++] = fu;
    return 0;
}

/* The triangles between strips up and lo, lo the wider when wide_lo. */
static int ell_tess_band(struct ell_tess_mesh *m, struct shell *s, int up, int lo, int wide_lo)
{
    int wide = wide_lo ? lo : up, narrow = wide_lo ? up : lo;
    for (int q = 0; q < 4; q++) {
        int woff = q * m->vpq[wide], noff = q * m->vpq[narrow];
        for (int j = 0; j < m->vpq[wide]; j++) {
            struct vertex **w0 = ell_tess_slot(m, wide, woff + j);
            struct vertex **w1 = ell_tess_slot(m, wide, woff + j + 1);
            struct vertex **n0 = ell_tess_slot(m, narrow, noff + j);
            struct vertex **n1 = ell_tess_slot(m, narrow, noff + j + 1);
            int more = j + 1 < m->vpq[wide];
            if (wide_lo) {
                if (ell_tess_tri(m, s, w0, n0, w1) < 0 ||
                    (more && ell_tess_tri(m, s, w1, n0, n1) < 0))
                    return -1;
            } else if (ell_tess_tri(m, s, w0, w1, n0) < 0 ||
                       (more && ell_tess_tri(m, s, w1, n1, n0) < 0)) {
                return -1;
            }
        }
    }
    return 0;
}

static void ell_tess_place(struct ell_tess_mesh *m, const struct ell_tess_axes *ax)
{
    vect_t na, nb, nc;
    KN_VSCALE(na, ax->a, 1.0 / KN_MAGSQ(ax->a));
    KN_VSCALE(nb, ax->b, 1.0 / KN_MAGSQ(ax->b));
    KN_VSCALE(nc, ax->c, 1.0 / KN_MAGSQ(ax->c));
    for (int i = 0; i < m->nstrips; i++) {
        double alpha = i * M_PI / (2.0 * m->nsegs);
        for (int j = 0; j < m->nv[i]; j++) {
            double beta = j * 2.0 * M_PI / m->nv[i];
            double sx = cos(beta) * sin(alpha), sy = cos(alpha), sz = sin(beta) * sin(alpha);
            int k = m->off[i] + j;
            point_t p;
            KN_VJOIN2(p, ax->v, sx, ax->a, sy, ax->b);
            KN_VJOIN1(p, p, sz, ax->c);
            if (m->verts[k])
                nmg_vertex_gv(m->verts[k], p);
            fastf_t *n = &m->norms[3 * k];
            KN_VCOMB2(n, sx, na, sy, nb);
            KN_VJOIN1(n, n, sz, nc);
            kn_vec_unitize(n);
        }
    }
}

/* Strips from pole to pole for the tolerance: nsegs, or 0 (logged) when
 * the mesh would pass the face limit. */
static int ell_tess_nsegs(const struct ell_tess_axes *ax, const struct kg_tess_tol *ttol)
{
    double r = KN_MAGNITUDE(ax->a);
    if (KN_MAGNITUDE(ax->b) > r)
        r = KN_MAGNITUDE(ax->b);
    if (KN_MAGNITUDE(ax->c) > r)
        r = KN_MAGNITUDE(ax->c);
    double abs_tol = primitive_get_abs_tolerance(ttol, r);
    double theta = 2.0 * acos(1.0 - (abs_tol < r ? abs_tol : r) / r);
    if (ttol->norm > 0.0 && ttol->norm < theta)
        theta = ttol->norm;
    double q = floor(M_PI / 2.0 / theta + 0.999);
    if (!prim_tess_fits(ELL_TESS_LABEL, 8.0 * q * q))
        return 0;
    return q < 2.0 ? 2 : (int)q;
}

int rt_ell_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    RT_CK_DB_INTERNAL(ip);
    KN_CK_TOL(tol);
    const struct rt_ell_internal *eip = (const struct rt_ell_internal *)ip->idb_ptr;
    RT_CK_ELL(eip);
    struct ell_tess_axes ax;
    int refusal = ell_tess_axes("tess", eip, tol, &ax);
    if (refusal)
        return refusal;
    struct kg_tess_tol none;
    memset(&none, 0, sizeof(none));
    int nsegs = ell_tess_nsegs(&ax, ttol ? ttol : &none);
    if (!nsegs)
        return RT_ELL_TESS_REFUSED;

    *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &(*r)->s_hd);
    struct ell_tess_mesh mesh;
    ell_tess_alloc(&mesh, nsegs);
    for (int i = 1; i <= nsegs; i++)
        if (ell_tess_band(&mesh, s, i - 1, i, 1) < 0) {
            ell_tess_release(&mesh);
            return RT_ELL_TESS_REFUSED;
        }
    for (int i = nsegs; i < 2 * nsegs; i++)
        if (ell_tess_band(&mesh, s, i, i + 1, 0) < 0) {
            ell_tess_release(&mesh);
            return RT_ELL_TESS_REFUSED;
        }
    ell_tess_place(&mesh, &ax);
    for (int k = 0; k < mesh.nfaces; k++)
        if (!prim_tess_face_has_length(ELL_TESS_LABEL, mesh.faces[k]) ||
            nmg_fu_planeeqn(mesh.faces[k], tol) < 0) {
            ell_tess_release(&mesh);
            return RT_ELL_TESS_REFUSED;
        }
    for (int k = 0; k < mesh.nverts; k++)
        if (mesh.verts[k])
            prim_tess_vertex_normal(mesh.verts[k], &mesh.norms[3 * k]);
    nmg_region_a(*r, tol);
    ell_tess_release(&mesh);
    return 0;
}
