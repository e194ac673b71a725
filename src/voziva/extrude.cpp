/*
 * extrude.cpp: a planar face swept into a closed prism: the copy, the
 * translation of one cap, the side faces and the glue.
 *
 * Invariant: the cap that moves is the one whose outward normal points
 * along the extrusion, so both caps and every side face end facing out;
 * refusals an extrusion from stored data can meet are answered before the
 * model changes, and the face table is freed on every return.
 */
#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/ptbl.h"
#include "voziva/nmg_extrude.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_copy.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_shell.h"

#define EXTRUDE_PARALLEL 0.0001

/* The OT_SAME side of fu (fu itself or its mate). */
static struct faceuse *extrude_same(struct faceuse *fu)
{
    return fu->orientation == OT_SAME ? fu : fu->fumate_p;
}

/* fu's outward normal: the plane's, negated for flip XOR not OT_SAME. */
static void extrude_outward(vect_t n, const struct faceuse *fu)
{
    const struct face_g_plane *fg = fu->f_p->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg);
    KN_VMOVE(n, fg->N);
    if ((fu->f_p->flip != 0) != (fu->orientation != OT_SAME))
        KN_VREVERSE(n, n);
}

int verts_in_nmg_loop(const struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu);
    int n = 0;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
        if (child == NMG_VERTEXUSE_MAGIC) {
            n++;
        } else if (child == NMG_EDGEUSE_MAGIC) {
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) n++;
        } else {
            ku_bomb("verts_in_nmg_loop: bad loopuse\n");
        }
    }
    return n;
}

/* ---- Translation ---- */

/* Adds v to vertex x unless it has been moved already (flag by index). */
static void extrude_move_vertex(struct vertex *x, const vect_t v, unsigned char *moved)
{
    NMG_CK_VERTEX(x);
    if (moved[x->index])
        return;
    NMG_CK_VERTEX_G(x->vg_p);
    KN_VADD2(x->vg_p->coord, x->vg_p->coord, v);
    moved[x->index] = 1;
}

/* The plane of fu's OT_SAME side's first loop turned to the face's sense;
 * -1 when that loop gives none. */
static int extrude_new_plane(plane_t pl, struct faceuse *same)
{
    const struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &same->lu_hd);
    NMG_CK_LOOPUSE(lu);
    if (nmg_loop_plane_area(lu, pl) < 0)
        return -1;
    /* the area's plane follows the loop's winding: a hole listed first
     * would turn the cap inside out */
    vect_t old;
    extrude_outward(old, same);
    if (KN_VDOT(old, pl) < 0) {
        KN_VREVERSE(pl, pl);
        pl[3] = -pl[3];
    }
    return 0;
}

void nmg_translate_face(struct faceuse *fu, const vect_t v, struct ku_list *vlfree)
{
    NMG_CK_FACEUSE(fu);
    const struct model *m = nmg_find_model(&fu->l.magic);
    unsigned char *moved =
        (unsigned char *)nmg_calloc((size_t)m->maxindex, 1, "nmg_translate_face verts");
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
        if (child == NMG_VERTEXUSE_MAGIC) {
            extrude_move_vertex(NMG_LIST_FIRST(struct vertexuse, &lu->down_hd)->v_p, v, moved);
        } else if (child == NMG_EDGEUSE_MAGIC) {
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            extrude_move_vertex(eu->vu_p->v_p, v, moved);
        } else {
            ku_bomb("nmg_translate_face: bad loopuse\n");
        }
    }
    struct ku_ptbl egs;
    nmg_edge_g_tabulate(&egs, &fu->l.magic, vlfree);
    for (int64_t i = 0; i < egs.end; i++) {
        uint32_t *eg = (uint32_t *)egs.buffer[i];
        if (*eg == NMG_EDGE_G_LSEG_MAGIC) {
            struct edge_g_lseg *ls = (struct edge_g_lseg *)eg;
            KN_VADD2(ls->e_pt, ls->e_pt, v);
        }
    }
    ku_ptbl_free(&egs);
    nmg_free(moved, "nmg_translate_face verts");
    struct faceuse *same = extrude_same(fu);
    plane_t pl;
    if (extrude_new_plane(pl, same) < 0)
        ku_bomb("nmg_translate_face: Cannot calculate plane equation for face\n");
    nmg_face_g(same, pl);
}

/* ---- Extrusion ---- */

/* Side faces between the matching loops of fu and dup, appended to tbl
 * from *n: 0, or -1 (logged) when the loops do not match or a side gets
 * no plane. */
static int extrude_sides(struct faceuse *fu, struct faceuse *dup, struct faceuse **tbl, int *n,
                         struct ku_list *vlfree)
{
    struct loopuse *l1 = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    struct loopuse *l2 = NMG_LIST_FIRST(struct loopuse, &dup->lu_hd);
    for (; &l1->l != &fu->lu_hd && &l2->l != &dup->lu_hd;
         l1 = (struct loopuse *)l1->l.forw, l2 = (struct loopuse *)l2->l.forw) {
        if (NMG_LIST_FIRST_MAGIC(&l1->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        if (NMG_LIST_FIRST_MAGIC(&l2->down_hd) != NMG_EDGEUSE_MAGIC) {
            ku_log("nmg_extrude_face: Original face and dup face don't match up!!\n");
            return -1;
        }
        struct edgeuse *e1 = NMG_LIST_FIRST(struct edgeuse, &l1->down_hd);
        struct edgeuse *e2 = NMG_LIST_FIRST(struct edgeuse, &l2->down_hd);
        for (; &e1->l != &l1->down_hd && &e2->l != &l2->down_hd;
             e1 = (struct edgeuse *)e1->l.forw, e2 = (struct edgeuse *)e2->l.forw) {
            struct vertex *verts[4] = { e1->vu_p->v_p, e2->vu_p->v_p, e2->eumate_p->vu_p->v_p,
                                        e1->eumate_p->vu_p->v_p };
            struct faceuse *side = nmg_cface(fu->s_p, verts, 4);
            tbl[(*n)++] = side;
            if (nmg_calc_face_g(side, vlfree)) {
                ku_log("nmg_extrude_face: failed to calculate plane eqn\n");
                return -1;
            }
        }
    }
    return 0;
}

int nmg_extrude_face(struct faceuse *fu, const vect_t v, struct ku_list *vlfree,
                     const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu);
    KN_CK_TOL(tol);
    vect_t n;
    extrude_outward(n, fu);
    double s = KN_VDOT(n, v);
    if (s > -EXTRUDE_PARALLEL && s < EXTRUDE_PARALLEL) {
        ku_log("extrude_nmg_face: extrusion cannot be parallel to face\n");
        return -1;
    }
    plane_t probe;
    if (extrude_new_plane(probe, extrude_same(fu)) < 0) {
        ku_log("nmg_translate_face: Cannot calculate plane equation for face\n");
        return -1;
    }
    struct faceuse *copy = nmg_dup_face(fu, fu->s_p);
    nmg_reverse_face(copy);
    struct faceuse *dup = copy->orientation == OT_OPPOSITE ? copy : copy->fumate_p;
    if (s > 0)
        nmg_translate_face(fu, v, vlfree);
    else
        nmg_translate_face(dup->fumate_p, v, vlfree);
    int cap = verts_in_nmg_loop(fu) + 2;
    struct faceuse **tbl =
        (struct faceuse **)nmg_calloc((size_t)cap, sizeof(struct faceuse *), "nmg_extrude_face");
    tbl[0] = fu;
    tbl[1] = dup->fumate_p;
    int nf = 2;
    int ret = extrude_sides(fu, dup, tbl, &nf, vlfree);
    if (ret == 0)
        nmg_gluefaces(tbl, nf, vlfree, tol);
    nmg_free(tbl, "nmg_extrude_face");
    return ret;
}
