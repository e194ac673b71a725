/*
 * tri_model.cpp: triangulating every face of a shell or of a whole model.
 *
 * A shell first shares its collinear line geometries and undoes edge
 * breaks, then each OT_SAME faceuse is triangulated (its mate follows);
 * a faceuse left without loops is killed with its mate.  Invariant: the
 * walk holds the next faceuse before the current one changes, never the
 * current one's mate, which dies with it; an OT_OPPOSITE use changes
 * nothing, so the walk goes on to whatever follows it, its mate included.
 */
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_shell.h"
#include "voziva/nmg_tri.h"

#define TRI_DEBUG 0x1000000

/* The faceuse after fu in the shell's list, passing over fu's mate: for
 * the use about to be triangulated (or killed) only, as an OT_OPPOSITE
 * use listed before its OT_SAME mate would otherwise step over that mate
 * and leave its face untriangulated. */
static struct ku_list *trim_next(struct shell *s, struct faceuse *fu)
{
    struct ku_list *n = fu->l.forw;
    if (n != &s->fu_hd && (struct faceuse *)n == fu->fumate_p)
        n = n->forw;
    return n;
}

void nmg_triangulate_shell(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    NMG_CK_SHELL(s);
    if (nmg_debug & TRI_DEBUG)
        ku_log("nmg_triangulate_shell(): Triangulating NMG shell.\n");
    nmg_edge_g_fuse(&s->l.magic, vlfree, tol);
    nmg_unbreak_region_edges(&s->l.magic, vlfree);
    struct ku_list *p = s->fu_hd.forw;
    while (p != &s->fu_hd) {
        struct faceuse *fu = (struct faceuse *)p;
        NMG_CK_FACEUSE(fu);
        if (fu->orientation == OT_OPPOSITE) {
            p = p->forw;
            continue;
        }
        p = trim_next(s, fu);
        if (fu->orientation != OT_SAME)
            ku_bomb("nmg_triangulate_shell(): Invalid faceuse orientation. (1)\n");
        if (fu->fumate_p->orientation != OT_OPPOSITE)
            ku_bomb("nmg_triangulate_shell(): Invalid faceuse orientation. (2)\n");
        if (nmg_triangulate_fu(fu, vlfree, tol) != 1)
            continue;
        nmg_kfu(fu);
        if (ku_list_is_empty(&s->fu_hd)) {
            /* a flat or collapsed object is legitimate: the shell stays,
             * empty of faces */
            ku_log("nmg_triangulate_shell(): Shell contains no faceuse.\n");
            break;
        }
    }
    nmg_vsshell(s, s->r_p);
    if (nmg_debug & TRI_DEBUG)
        ku_log("nmg_triangulate_shell(): Triangulating NMG shell completed.\n");
}

void nmg_triangulate_model(struct model *m, struct ku_list *vlfree, const struct kn_tol *tol)
{
    KN_CK_TOL(tol);
    NMG_CK_MODEL(m);
    if (nmg_debug & TRI_DEBUG)
        ku_log("nmg_triangulate_model(): Triangulating NMG model.\n");
    struct nmgregion *r;
    KU_LIST_FOR(r, struct nmgregion, &m->r_hd) {
        NMG_CK_REGION(r);
        struct shell *s;
        KU_LIST_FOR(s, struct shell, &r->s_hd) nmg_triangulate_shell(s, vlfree, tol);
    }
    if (nmg_debug & TRI_DEBUG)
        ku_log("nmg_triangulate_model(): Triangulating NMG model completed.\n");
}
