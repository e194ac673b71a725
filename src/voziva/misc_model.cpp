/*
 * misc_model.cpp: model-wide edits: recomputing every bounding box.
 *
 * Invariant: each loop, face and shell box is computed once per pass, from
 * a flag per structure index.
 */
#include "ku/log.h"
#include "voziva/nmg_shell.h"

/* Sets flags[index] and answers whether it was clear. */
static int misc_first_visit(char *flags, int32_t index)
{
    if (flags[index])
        return 0;
    flags[index] = 1;
    return 1;
}

/* Every loop, face and wire-loop box of s once, then the shell's. */
static void misc_rebound_shell(struct shell *s, char *flags, const struct kn_tol *tol)
{
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        struct loopuse *lu;
        KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
        if (misc_first_visit(flags, lu->l_p->index))
            nmg_loop_g(lu->l_p, tol);
    }
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    if (misc_first_visit(flags, fu->f_p->index))
        nmg_face_bb(fu->f_p, tol);
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &s->lu_hd)
    if (misc_first_visit(flags, lu->l_p->index))
        nmg_loop_g(lu->l_p, tol);
    if (misc_first_visit(flags, s->index))
        nmg_shell_a(s, tol);
}

void nmg_rebound(struct model *m, const struct kn_tol *tol)
{
    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    char *flags = (char *)nmg_calloc(2 * (size_t)m->maxindex + 1, 1, "nmg_rebound flags[]");
    struct nmgregion *r;
    KU_LIST_FOR(r, struct nmgregion, &m->r_hd)
    {
        NMG_CK_REGION(r);
        struct shell *s;
        KU_LIST_FOR(s, struct shell, &r->s_hd) misc_rebound_shell(s, flags, tol);
        nmg_region_a(r, tol);
    }
    nmg_free(flags, "nmg_rebound flags[]");
}
