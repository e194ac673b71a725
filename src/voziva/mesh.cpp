/*
 * mesh.cpp: the validating entry point for joining two edges that run
 * between the same two vertices.
 *
 * Invariant: only edges of non-zero length, in topology and in geometry,
 * reach the radial join.
 */
#include <stdio.h>

#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_fuse.h"
#include "mesh_internal.h"

static void mesh_log_vertex(const struct vertex *v)
{
    const fastf_t *c = v->vg_p->coord;
    ku_log("\tvertex %p (%.12f %.12f %.12f)\n", (const void *)v, c[0], c[1], c[2]);
}

void mesh_shared_ends(const struct edgeuse *eu1, const struct edgeuse *eu2, const char *who,
                      const struct vertex **a, const struct vertex **b)
{
    const struct vertex *c = eu2->vu_p->v_p, *d = eu2->eumate_p->vu_p->v_p;
    char msg[128];

    *a = eu1->vu_p->v_p;
    *b = eu1->eumate_p->vu_p->v_p;
    if (!((*a == c && *b == d) || (*a == d && *b == c))) {
        snprintf(msg, sizeof msg, "%s() edgeuses don't share vertices.\n", who);
        ku_bomb(msg);
    }
    if (*a == *b) {
        snprintf(msg, sizeof msg, "%s(): 0 length edge (topology)\n", who);
        ku_bomb(msg);
    }
    NMG_CK_VERTEX_G((*a)->vg_p);
    NMG_CK_VERTEX_G((*b)->vg_p);
}

void nmg_radial_join_eu(struct edgeuse *eu1, struct edgeuse *eu2, const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu1->radial_p);
    NMG_CK_EDGEUSE(eu1->eumate_p);
    NMG_CK_EDGEUSE(eu2);
    NMG_CK_EDGEUSE(eu2->radial_p);
    NMG_CK_EDGEUSE(eu2->eumate_p);
    KN_CK_TOL(tol);
    if (eu1->e_p == eu2->e_p)
        return;
    const struct vertex *a, *b;
    mesh_shared_ends(eu1, eu2, "nmg_radial_join_eu", &a, &b);
    if (kn_pnt3_pnt3_equal(a->vg_p->coord, b->vg_p->coord, tol)) {
        ku_log("vertices should have been fused:\n");
        mesh_log_vertex(a);
        mesh_log_vertex(b);
        ku_bomb("nmg_radial_join_eu(): 0 length edge (geometry)\n");
    }
    nmg_radial_join_eu_NEW(eu1, eu2, tol);
}
