/*
 * prim_tess.cpp: the face limit, the finiteness refusal and the per-use
 * vertex normals of the tessellation slots.
 *
 * Invariant: the checks make nothing and keep no state.
 */
#include "virer/primitives/common/prim_tess.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "kn/tol.h"
#include "voziva/nmg.h"

int prim_tess_fits(const char *who, double faces)
{
    if (faces <= (double)PRIM_TESS_MAX_FACES)
        return 1;
    ku_log("%s: %.0f faces exceed the limit of %d\n", who, faces, PRIM_TESS_MAX_FACES);
    return 0;
}

int prim_tess_finite(const char *who, const double *v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (!isfinite(v[i])) {
            ku_log("%s: record holds a number that is not finite\n", who);
            return 0;
        }
    return 1;
}

/* The zero test of the box computation's edge lines. */
#define PRIM_TESS_ZERO 1e-77

int prim_tess_face_has_length(const char *who, const struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            NMG_CK_EDGEUSE(eu);
            const struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
            NMG_CK_VERTEX(a);
            NMG_CK_VERTEX(b);
            if (a == b || !a->vg_p || !b->vg_p)
                continue;
            const fastf_t *p = a->vg_p->coord, *q = b->vg_p->coord;
            int apart = 0;
            for (int k = 0; k < 3; k++)
                apart |= !(p[k] - q[k] > -PRIM_TESS_ZERO && p[k] - q[k] < PRIM_TESS_ZERO);
            if (!apart) {
                ku_log("%s: an edge has no length: the solid is too small for where it lies\n",
                       who);
                return 0;
            }
        }
    }
    return 1;
}

int prim_tess_resolvable(const char *who, const double *pts, size_t n, const struct kn_tol *tol)
{
    double far = 0.0;
    size_t i;

    for (i = 0; i < 3 * n; i++)
        far = fmax(far, fabs(pts[i]));
    if (far * (256.0 * 2.220446049250313e-16) < tol->dist)
        return 1;
    ku_log("%s: coordinates up to %g cannot be resolved to the distance tolerance %g\n", who, far,
           tol->dist);
    return 0;
}

void prim_tess_vertex_normal(struct vertex *v, const vect_t n)
{
    NMG_CK_VERTEX(v);
    vect_t rev;
    KN_VREVERSE(rev, n);
    struct vertexuse *vu;
    KU_LIST_FOR(vu, struct vertexuse, &v->vu_hd)
    {
        NMG_CK_VERTEXUSE(vu);
        struct faceuse *fu = nmg_find_fu_of_vu(vu);
        NMG_CK_FACEUSE(fu);
        if (fu->orientation == OT_SAME)
            nmg_vertexuse_nv(vu, n);
        else if (fu->orientation == OT_OPPOSITE)
            nmg_vertexuse_nv(vu, rev);
    }
}
