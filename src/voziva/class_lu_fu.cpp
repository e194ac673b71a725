/*
 * class_lu_fu.cpp: loops and faces of one shell against another shell,
 * loops lying on a loop of the other shell, the reclassification of a
 * loop's edges as on, and the walk over a whole shell.
 *
 * Invariant: a loop's status follows from its edges' (class_vu_eu.cpp);
 * only a face loop whose edges all lie on the other shell is judged by the
 * other shell's loops on the same vertices, then by one covering the same
 * patch (class_overlap.cpp), then by the other shell's faces around its
 * edges.  Every walk round an edge is a cycle of the radial and mate links
 * and ends where it started.
 */
#include <stdio.h>

#include "class_internal.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_pr.h"

/* Numbers the crossing-loop plots; never reset. */
static int class_lu_fu_plot_num = 0;

/* The next / previous edgeuse of eu's loop, round the list head. */
static const struct edgeuse *class_lu_fu_next(const struct edgeuse *eu)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    const struct ku_list *n = eu->l.forw == hd ? hd->forw : eu->l.forw;
    return (const struct edgeuse *)n;
}

static const struct edgeuse *class_lu_fu_prev(const struct edgeuse *eu)
{
    const struct ku_list *hd = &eu->up.lu_p->down_hd;
    const struct ku_list *n = eu->l.back == hd ? hd->back : eu->l.back;
    return (const struct edgeuse *)n;
}

/* The faceuse of eu when eu lies in a face loop of s, else null. */
static const struct faceuse *class_lu_fu_face_in(const struct edgeuse *eu, const struct shell *s)
{
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return NULL;
    const struct loopuse *lu = eu->up.lu_p;
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC || lu->up.fu_p->s_p != s)
        return NULL;
    return lu->up.fu_p;
}

/* 1 when lu_r, whose edgeuse eur lies on lu's first edge, passes lu's
 * vertices in lu's order (backward set: in the reverse order). */
static int class_lu_fu_match(const struct loopuse *lu, const struct edgeuse *eur, int backward)
{
    const struct edgeuse *first = NMG_LIST_FIRST(const struct edgeuse, &lu->down_hd);
    const struct vertex *v0 = first->vu_p->v_p;
    const struct edgeuse *r = eur;
    if (eur->vu_p->v_p != v0)
        r = eur->eumate_p->vu_p->v_p == v0 ? class_lu_fu_next(eur) : class_lu_fu_prev(eur);
    const struct edgeuse *c = first;
    do {
        if (class_trace())
            ku_log("\t\tcompare vertex %p to vertex %p\n", (void *)c->vu_p->v_p,
                   (void *)r->vu_p->v_p);
        if (c->vu_p->v_p != r->vu_p->v_p) {
            if (class_trace())
                ku_log("\t\t\tnot a match\n");
            return 0;
        }
        c = class_lu_fu_next(c);
        r = backward ? class_lu_fu_prev(r) : class_lu_fu_next(r);
    } while (c != first);
    return 1;
}

/* The class of lu from the loops of s that run over the same vertices
 * round lu's first edge, or NMG_CLASS_Unknown when none does. */
static int class_lu_fu_shared(const struct loopuse *lu, const struct shell *s,
                              struct ku_list *vlfree, const struct kn_tol *tol)
{
    const struct edgeuse *eu = NMG_LIST_FIRST(const struct edgeuse, &lu->down_hd);
    int nclass = NMG_CLASS_Unknown;
    for (const struct edgeuse *r = eu->radial_p->eumate_p; r != eu && nclass != NMG_CLASS_AonBshared;
         r = r->radial_p->eumate_p) {
        const struct faceuse *fu_r = class_lu_fu_face_in(r, s);
        const struct loopuse *lu_r = fu_r ? r->up.lu_p : NULL;
        if (!lu_r || lu_r == lu)
            continue;
        if (class_trace())
            ku_log("\tfound radial lu (%p), check for match\n", (void *)lu_r);
        if (!class_lu_fu_match(lu, r, 0)) {
            if (class_trace())
                ku_log("\tChecking for match in opposite direction\n");
            if (!class_lu_fu_match(lu, r, 1))
                continue;
        }
        if (class_trace())
            ku_log("\tFound a matching LU's %p and %p\n", (void *)lu, (void *)lu_r);
        int c;
        if (fu_r->orientation == OT_SAME) {
            c = class_shared_lu(lu, lu_r, vlfree, tol);
        } else if (fu_r->orientation == OT_OPPOSITE) {
            c = class_shared_lu(lu, lu_r->lumate_p, vlfree, tol);
        } else {
            ku_log("class_lu_vs_s: FU %p for lu %p matching lu %p has bad orientation (%s)\n",
                   (void *)fu_r, (void *)lu, (void *)lu_r, nmg_orientation(fu_r->orientation));
            ku_bomb("class_lu_vs_s: FU has bad orientation\n");
        }
        if (class_trace())
            ku_log("\tclass_shared_lu says %s\n", nmg_class_name(c));
        if (nclass == NMG_CLASS_Unknown || c == NMG_CLASS_AonBshared || c == NMG_CLASS_AonBanti)
            nclass = c;
        if (class_trace())
            ku_log("\tclass set to %s\n", nmg_class_name(nclass));
    }
    return nclass;
}

/* A face loop on s that matches no loop of s: in when the first face of s
 * found round its edges is seen from behind, out when from the front or
 * when s has no face there. */
static int class_lu_fu_by_radial(const struct loopuse *lu, const struct shell *s,
                                 char **classlist, const char **why)
{
    int32_t index = lu->l_p->index;
    if (class_trace())
        ku_log("Checking radial faces:\n");
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        for (const struct edgeuse *r = eu->radial_p; r != eu->eumate_p; r = r->eumate_p->radial_p) {
            const struct faceuse *fu = class_lu_fu_face_in(r, s);
            if (!fu)
                continue;
            if (fu->orientation == OT_OPPOSITE) {
                if (class_trace())
                    ku_log("Loop is INSIDE of fu %p\n", (void *)fu);
                class_mark(classlist, NMG_CLASS_AinB, index);
                *why = "radial faceuse is OT_OPPOSITE";
                return INSIDE;
            }
            if (fu->orientation != OT_SAME)
                ku_bomb("class_lu_vs_s(): bad fu orientation\n");
            if (class_trace())
                ku_log("Loop is OUTSIDEof fu %p\n", (void *)fu);
            class_mark(classlist, NMG_CLASS_AoutB, index);
            *why = "radial faceuse is OT_SAME";
            return OUTSIDE;
        }
    }
    if (class_trace())
        ku_log("Loop is OUTSIDE 'cause it isn't anything else\n");
    class_mark(classlist, NMG_CLASS_AoutB, index);
    *why = "loopuse is ON a wire loop in the shell";
    return OUTSIDE;
}

/* A face loop whose edges all lie on s. */
static int class_lu_fu_all_on(struct loopuse *lu, struct shell *s, char **classlist,
                              struct ku_list *vlfree, const struct kn_tol *tol, const char **why)
{
    int c = class_lu_fu_shared(lu, s, vlfree, tol);
    /* a loop of s covering the same patch decides before the faces round
     * the edges, whose order is noise where the faces lie nearly flat */
    if (c == NMG_CLASS_Unknown)
        c = class_lu_overlap(lu, s, tol);
    if (c == NMG_CLASS_Unknown)
        return class_lu_fu_by_radial(lu, s, classlist, why);
    if (class_trace())
        ku_log("Final nmg_class = %s\n", nmg_class_name(c));
    class_mark(classlist, c, lu->l_p->index);
    if (c == NMG_CLASS_AonBanti)
        nmg_reclassify_lu_eu(lu, classlist, NMG_CLASS_AonBanti);
    *why = "edges identical with radial face";
    return ON_SURF;
}

/* The diagnostics of a loop with edges on both sides of s; fatal. */
static void class_lu_fu_crossing(const struct loopuse *lu, const struct shell *s, char **classlist,
                                 struct ku_list *vlfree)
{
    if (class_trace()) {
        static const char *const heads[] = { "In:  edgeuse", "OnShare:  edgeuse",
                                             "OnAnti:  edgeuse", "Out: edgeuse" };
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            const char *h = "BAD: edgeuse";
            for (int k = 0; k < 4; k++)
                if (classlist[k][eu->e_p->index]) {
                    h = heads[k];
                    break;
                }
            nmg_pr_eu(eu, h);
        }
        char name[NMG_PLOT_NAME_MAX];
        FILE *fp = nmg_plot_open(name, sizeof name, "badloop%d.plot3", &class_lu_fu_plot_num, NULL);
        if (fp) {
            const struct model *m = nmg_find_model(&s->l.magic);
            char *tab = (char *)nmg_calloc((size_t)m->maxindex + 1, 1, "class_lu_vs_s tab[]");
            nmg_pl_lu(fp, lu, tab, 255, 255, 255, vlfree);
            nmg_pl_s(fp, s, vlfree);
            nmg_free(tab, "class_lu_vs_s tab[]");
            fclose(fp);
            ku_log("wrote %s\n", name);
        }
        nmg_pr_lu(lu, NULL);
    }
    /* the edge classes are cached, so counting again can only repeat
     * this answer */
    ku_bomb("class_lu_vs_s(): loop transits plane of shell/face?\n");
}

/* Counts status into counts[0..2] (in, on, out); any other is fatal. */
static void class_lu_fu_count(int status, int counts[3], const char *msg)
{
    switch (status) {
    case INSIDE:
        counts[0]++;
        break;
    case ON_SURF:
        counts[1]++;
        break;
    case OUTSIDE:
        counts[2]++;
        break;
    default:
        ku_bomb(msg);
    }
}

/* An edge loop from the counts of its edges' statuses. */
static int class_lu_fu_edges(struct loopuse *lu, struct shell *s, struct class_pass *p,
                             char **classlist, struct ku_list *vlfree, const struct kn_tol *tol,
                             const char **why)
{
    int counts[3] = { 0, 0, 0 };
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    {
        class_lu_fu_count(class_eu_vs_s_in(eu, s, p, classlist, vlfree, tol), counts,
                          "class_lu_vs_s(): bad class for edgeuse\n");
    }
    int in = counts[0], on = counts[1], out = counts[2];
    if (class_trace())
        ku_log("class_lu_vs_s: Loopuse edges in:%d on:%d out:%d\n", in, on, out);
    int32_t index = lu->l_p->index;
    if (in > 0 && out > 0)
        class_lu_fu_crossing(lu, s, classlist, vlfree);
    if (in > 0) {
        class_mark(classlist, NMG_CLASS_AinB, index);
        *why = "edgeuses were IN and ON";
        return INSIDE;
    }
    if (out > 0) {
        class_mark(classlist, NMG_CLASS_AoutB, index);
        *why = "edgeuses were OUT and ON";
        return OUTSIDE;
    }
    if (on == 0)
        ku_bomb("class_lu_vs_s(): missing edgeuses\n");
    if (class_trace())
        ku_log("class_lu_vs_s(): All edgeuses of loop are ON\n");
    if (*lu->up.magic_p == NMG_SHELL_MAGIC) {
        class_mark(classlist, NMG_CLASS_AonBshared, index);
        *why = "loop is a wire loop in the shell";
        return ON_SURF;
    }
    return class_lu_fu_all_on(lu, s, classlist, vlfree, tol, why);
}

int class_lu_vs_s_in(struct loopuse *lu, struct shell *s, struct class_pass *p, char **classlist,
                     struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_LOOPUSE(lu);
    NMG_CK_SHELL(s);
    if (class_trace())
        ku_log("class_lu_vs_s(lu=%p, s=%p)\n", (void *)lu, (void *)s);
    if (nmg_find_s_of_lu(lu) == s) {
        ku_log("class_lu_vs_s() is trying to classify lu %p vs its own shell (%p)\n", (void *)lu,
               (void *)s);
        ku_bomb("class_lu_vs_s() is trying to classify lu vs its own shell");
    }
    int32_t index = lu->l_p->index;
    const char *why = "of classlist";
    int status = class_cached(classlist, index);
    uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
    if (!status && child == NMG_VERTEXUSE_MAGIC) {
        struct vertexuse *vu = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd);
        status = class_vu_vs_s_in(vu, s, p, classlist, vlfree, tol);
        static const int lists[3] = { NMG_CLASS_AinB, NMG_CLASS_AonBshared, NMG_CLASS_AoutB };
        if (status != INSIDE && status != ON_SURF && status != OUTSIDE)
            ku_bomb("class_lu_vs_s(): bad vertexloop classification\n");
        class_mark(classlist, lists[status == INSIDE ? 0 : status == ON_SURF ? 1 : 2], index);
        why = "of vertex classification";
    } else if (!status && child == NMG_EDGEUSE_MAGIC) {
        status = class_lu_fu_edges(lu, s, p, classlist, vlfree, tol, &why);
    } else if (!status) {
        ku_bomb("class_lu_vs_s(): bad child of loopuse\n");
    }
    if (class_trace()) {
        int c = NMG_CLASS_Unknown;
        for (int k = 3; k >= 0; k--)
            if (classlist[k][index])
                c = k;
        ku_log("class_lu_vs_s(lu=%p) return %s (%s) because %s\n", (void *)lu,
               nmg_class_status_name(status), nmg_class_name(c), why);
    }
    return status;
}

int class_lu_vs_s(struct loopuse *lu, struct shell *s, char **classlist, struct ku_list *vlfree,
                  const struct kn_tol *tol)
{
    return class_lu_vs_s_in(lu, s, NULL, classlist, vlfree, tol);
}

/* The class of lu's edges round e by lu's face and s_ref's faces, or
 * NMG_CLASS_Unknown when the faces round e do not decide. */
static int class_lu_fu_round_edge(const struct edgeuse *e, const struct loopuse *lu,
                                  const struct shell *s_ref, struct ku_list *vlfree,
                                  const struct kn_tol *tol)
{
    const struct faceuse *fu = lu->up.fu_p;
    const struct edgeuse *start = e->eumate_p->radial_p;
    const struct edgeuse *r = start;
    do {
        const struct faceuse *rf = nmg_find_fu_of_eu(r);
        if (rf && (rf == fu || rf == fu->fumate_p)) {
            const struct loopuse *l = rf == fu ? r->up.lu_p : r->up.lu_p->lumate_p;
            if (l == lu)
                return NMG_CLASS_Unknown;
            int c = nmg_classify_lu_lu(l, lu, vlfree, tol);
            if ((lu->orientation == OT_OPPOSITE && c == NMG_CLASS_AoutB) ||
                (lu->orientation == OT_SAME && c == NMG_CLASS_AinB))
                return NMG_CLASS_Unknown;
        }
        r = r->eumate_p->radial_p;
    } while (r != e);
    r = start;
    do {
        if (nmg_find_s_of_eu(r) == s_ref) {
            const struct faceuse *rf = nmg_find_fu_of_eu(r);
            return rf && rf->orientation == OT_SAME ? NMG_CLASS_AoutB : NMG_CLASS_AinB;
        }
        r = r->eumate_p->radial_p;
    } while (r != e);
    return NMG_CLASS_Unknown;
}

int class_shared_lu(const struct loopuse *lu, const struct loopuse *lu_ref,
                    struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_LOOPUSE(lu);
    NMG_CK_LOOPUSE(lu_ref);
    if (class_trace())
        ku_log("class_shared_lu: classifying lu %p w.r.t. lu_ref %p\n", (const void *)lu,
               (const void *)lu_ref);
    const struct edgeuse *eu = NMG_LIST_FIRST(const struct edgeuse, &lu->down_hd);
    const struct edgeuse *eu_ref = NULL, *x;
    KU_LIST_FOR(x, const struct edgeuse, &lu_ref->down_hd)
    if (!eu_ref && x->e_p == eu->e_p)
        eu_ref = x;
    if (!eu_ref) {
        ku_log("class_shared_lu() couldn't find a shared EU between LU's %p and %p\n",
               (const void *)lu, (const void *)lu_ref);
        ku_bomb("class_shared_lu() couldn't find a shared EU between LU's\n");
    }
    vect_t left, left_ref;
    const struct edgeuse *bad = nmg_find_eu_leftvec(left, eu) < 0 ? eu
                                : nmg_find_eu_leftvec(left_ref, eu_ref) < 0 ? eu_ref
                                                                            : NULL;
    if (bad) {
        ku_log("class_shared_lu() couldn't get a left vector for EU %p\n", (const void *)bad);
        ku_bomb("class_shared_lu() couldn't get a left vector for EU\n");
    }
    if (KN_VDOT(left, left_ref) > 1e-77) {
        int same = eu->vu_p->v_p == eu_ref->vu_p->v_p;
        if (class_trace())
            ku_log("class_shared_lu returning %s\n",
                   same ? "NMG_CLASS_AonBshared" : "NMG_CLASS_AonBanti");
        return same ? NMG_CLASS_AonBshared : NMG_CLASS_AonBanti;
    }
    const struct shell *s_ref = nmg_find_s_of_eu(eu_ref);
    KU_LIST_FOR(x, const struct edgeuse, &lu->down_hd)
    {
        int c = class_lu_fu_round_edge(x, lu, s_ref, vlfree, tol);
        if (c != NMG_CLASS_Unknown)
            return c;
    }
    if (class_trace())
        ku_log("class_shared_lu returning NMG_CLASS_Unknown at end\n");
    return NMG_CLASS_Unknown;
}

/* class_fu_vs_s through pass p (null: the plain point tests). */
static void class_lu_fu_face(struct faceuse *fu, struct shell *s, struct class_pass *p,
                             char **classlist, struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu);
    NMG_CK_SHELL(s);
    if (class_trace() && fu->f_p->g.magic_p && *fu->f_p->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
        const fastf_t *N = fu->f_p->g.plane_p->N;
        double sg = ((fu->orientation != OT_SAME) != (fu->f_p->flip != 0)) ? -1 : 1;
        ku_log("%s %gx + %gy + %gz = %g\n", "\nclass_fu_vs_s plane equation:", sg * N[0],
               sg * N[1], sg * N[2], sg * N[3]);
    }
    int counts[3] = { 0, 0, 0 };
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        class_lu_fu_count(class_lu_vs_s_in(lu, s, p, classlist, vlfree, tol), counts,
                          "class_fu_vs_s: bad class for faceuse\n");
    }
    int in = counts[0], on = counts[1], out = counts[2];
    int list = NMG_CLASS_AinB;
    if (in == 0 && out > 0 && on == 0)
        list = NMG_CLASS_AoutB;
    else if (in == 0 && out == 0 && on > 0)
        list = NMG_CLASS_AonBshared;
    class_mark(classlist, list, fu->f_p->index);
    if (class_trace())
        ku_log("class_fu_vs_s() END\n");
}

void class_fu_vs_s(struct faceuse *fu, struct shell *s, char **classlist, struct ku_list *vlfree,
                   const struct kn_tol *tol)
{
    class_lu_fu_face(fu, s, NULL, classlist, vlfree, tol);
}

/* Sets newclass at index, fatal (msg) when index is already in or out. */
static void class_lu_fu_reclass(char **classlist, int32_t index, int newclass, const char *msg)
{
    if (classlist[NMG_CLASS_AinB][index] || classlist[NMG_CLASS_AoutB][index])
        ku_bomb(msg);
    classlist[NMG_CLASS_AonBshared][index] = 0;
    classlist[NMG_CLASS_AonBanti][index] = 0;
    classlist[newclass][index] = 1;
}

void nmg_reclassify_lu_eu(struct loopuse *lu, char **classlist, int newclass)
{
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & 0x400)
        ku_log("nmg_reclassify_lu_eu(lu=%p, classlist=%p, newclass=%s)\n", (void *)lu,
               (void *)classlist, nmg_class_name(newclass));
    if (newclass != NMG_CLASS_AonBshared && newclass != NMG_CLASS_AonBanti)
        ku_bomb("nmg_reclassify_lu_eu() bad newclass\n");
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
        const struct vertexuse *vu = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd);
        class_lu_fu_reclass(classlist, vu->v_p->index, newclass,
                            "nmg_reclassify_lu_eu() changing in/out vert of lone vu loop to ON?\n");
        return;
    }
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        class_lu_fu_reclass(classlist, eu->e_p->index, newclass,
                            "nmg_reclassify_lu_eu() changing in/out edge to ON?\n");
        class_lu_fu_reclass(classlist, eu->vu_p->v_p->index, newclass,
                            "nmg_reclassify_lu_eu() changing in/out vert to ON?\n");
    }
}

/* The mate of the use whose list link is p: a faceuse, loopuse or
 * edgeuse by the list it lies in. */
static const struct ku_list *class_lu_fu_mate(const struct ku_list *p)
{
    switch (p->magic) {
    case NMG_FACEUSE_MAGIC:
        return &((const struct faceuse *)p)->fumate_p->l;
    case NMG_LOOPUSE_MAGIC:
        return &((const struct loopuse *)p)->lumate_p->l;
    default:
        return &((const struct edgeuse *)p)->eumate_p->l;
    }
}

/* Every use of the list at hd (a mate that follows directly skipped)
 * against sB. */
static void class_lu_fu_list(struct ku_list *hd, struct shell *sB, struct class_pass *pass,
                             char **classlist, struct ku_list *vlfree, const struct kn_tol *tol)
{
    struct ku_list *p = hd->forw;
    while (p != hd) {
        struct ku_list *next = p->forw;
        if (next == class_lu_fu_mate(p))
            next = next->forw;
        if (p->magic == NMG_FACEUSE_MAGIC)
            class_lu_fu_face((struct faceuse *)p, sB, pass, classlist, vlfree, tol);
        else if (p->magic == NMG_LOOPUSE_MAGIC)
            class_lu_vs_s_in((struct loopuse *)p, sB, pass, classlist, vlfree, tol);
        else
            class_eu_vs_s_in((struct edgeuse *)p, sB, pass, classlist, vlfree, tol);
        p = next;
    }
}

void nmg_class_shells(struct shell *sA, struct shell *sB, char **classlist,
                      struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(sA);
    NMG_CK_SHELL(sB);
    KN_CK_TOL(tol);
    struct ku_list *lists[3] = { &sA->fu_hd, &sA->lu_hd, &sA->eu_hd };
    static const char *const what[3] = { "faces", "loops", "edges" };
    struct class_pass *pass = class_pass_begin(sB, tol);
    for (int k = 0; k < 3; k++) {
        if (class_trace() && !ku_list_is_empty(lists[k]))
            ku_log("nmg_class_shells - doing %s\n", what[k]);
        class_lu_fu_list(lists[k], sB, pass, classlist, vlfree, tol);
    }
    if (sA->vu_p) {
        if (nmg_debug)
            ku_log("nmg_class_shells - doing vertex\n");
        class_vu_vs_s_in(sA->vu_p, sB, pass, classlist, vlfree, tol);
    }
    class_pass_end(pass);
}
