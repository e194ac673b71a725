/*
 * normals.cpp: outward normals of a shell: the top face in a direction,
 * which must face that way, and the propagation of its sense across
 * edges to every face connected to it.
 *
 * The whole-shell fix works on a scratch copy in a model of its own: the
 * copy is decomposed, each part oriented, voids found by classifying the
 * parts against each other, and each source face turned to agree with
 * its copy; the source keeps every face.
 *
 * Invariant: a face is flagged when it has been oriented (or is to be
 * ignored by the top-face search) and is never visited twice; the walk
 * keeps its own stack.
 */
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/ptbl.h"
#include "voziva/nmg_class_shell.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_normals.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_shell.h"

#define NORMALS_LOW -1e73

static int normals_trace(void)
{
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

/* The OT_SAME side of fu, or null. */
static struct faceuse *normals_same(struct faceuse *fu)
{
    if (fu->orientation == OT_SAME)
        return fu;
    if (fu->fumate_p->orientation == OT_SAME)
        return fu->fumate_p;
    return NULL;
}

/* fu lies in shell s and its face is not flagged. */
static int normals_open_fu(const struct faceuse *fu, const struct shell *s, const int32_t *flags)
{
    return fu && fu->s_p == s && !flags[fu->f_p->index];
}

/* The faceuse of a vertexuse that starts an edgeuse of a face loop, or
 * null. */
static const struct faceuse *normals_fu_of_eu_vu(const struct vertexuse *vu)
{
    if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
        return NULL;
    const struct edgeuse *eu = vu->up.eu_p;
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return NULL;
    const struct loopuse *lu = eu->up.lu_p;
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        return NULL;
    return lu->up.fu_p;
}

/* The vertex of s's unflagged face loops with the largest coordinate dir. */
static const struct vertex *normals_top_vertex(const struct shell *s, int dir,
                                               const int32_t *flags)
{
    const struct vertex *top = NULL;
    double best = NORMALS_LOW;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        if (flags[fu->f_p->index])
            continue;
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
                continue;
            const struct edgeuse *eu;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                const struct vertex *v = eu->vu_p->v_p;
                NMG_CK_VERTEX_G(v->vg_p);
                if (v->vg_p->coord[dir] > best) {
                    best = v->vg_p->coord[dir];
                    top = v;
                }
            }
        }
    }
    return top;
}

/* The edgeuse from the top vertex whose direction climbs most in dir. */
static const struct edgeuse *normals_top_edge(const struct shell *s, int dir, const int32_t *flags,
                                              const struct vertex *vtop)
{
    const struct edgeuse *top = NULL;
    double best = NORMALS_LOW;
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &vtop->vu_hd)
    {
        NMG_CK_VERTEXUSE(vu);
        if (!normals_open_fu(normals_fu_of_eu_vu(vu), s, flags))
            continue;
        const struct edgeuse *eu = vu->up.eu_p;
        const struct vertex *other = eu->eumate_p->vu_p->v_p;
        if (other == vtop)
            continue;
        vect_t d;
        KN_VSUB2(d, other->vg_p->coord, vtop->vg_p->coord);
        kn_vec_unitize(d);
        if (normals_trace()) {
            const fastf_t *a = vtop->vg_p->coord, *b = other->vg_p->coord;
            ku_log("Checking edge (%g %g %g)<->(%g %g %g)\n", a[0], a[1], a[2], b[0], b[1], b[2]);
            ku_log("\tedge direction = (%g %g %g)\n", d[0], d[1], d[2]);
            ku_log("\t\textreme slope = %g\n", best);
        }
        if (d[dir] > best) {
            if (normals_trace())
                ku_log("New top edge!\n");
            best = d[dir];
            top = eu;
        }
    }
    return top;
}

/* fu's outward normal at vu: the plane's with the sign rule, or the
 * surface's there for a NURBS face; -1 for a face without geometry. */
static int normals_outward_at(vect_t n, const struct faceuse *fu, const struct vertexuse *vu)
{
    const uint32_t *g = fu->f_p->g.magic_p;
    if (!g)
        return -1;
    if (*g == NMG_FACE_G_SNURB_MAGIC) {
        nmg_snurb_fu_get_norm_at_vu(fu, vu, n);
        return 0;
    }
    NMG_CK_FACE_G_PLANE(fu->f_p->g.plane_p);
    KN_VMOVE(n, fu->f_p->g.plane_p->N);
    if ((fu->f_p->flip != 0) != (fu->orientation != OT_SAME))
        KN_VREVERSE(n, n);
    return 0;
}

/* Logs an edgeuse's ends under a caption. */
static void normals_log_eu(const char *what, const struct edgeuse *eu)
{
    const fastf_t *a = eu->vu_p->v_p->vg_p->coord;
    const fastf_t *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
    ku_log("%s EU is %p (%g %g %g) <-> (%g %g %g)\n", what, (const void *)eu, a[0], a[1], a[2],
           b[0], b[1], b[2]);
}

/* Among the faces using the top edge (uses running c to e), the one whose
 * inward direction from the edge climbs most in dir. */
static const struct face *normals_top_of_edge(const struct shell *s, int dir,
                                              const int32_t *flags, const struct edgeuse *etop)
{
    const struct vertex *c = etop->e_p->eu_p->vu_p->v_p;
    const struct vertex *e = etop->e_p->eu_p->eumate_p->vu_p->v_p;
    if (normals_trace())
        normals_log_eu("top", etop);
    const struct face *top = NULL;
    double best = NORMALS_LOW;
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &c->vu_hd)
    {
        const struct faceuse *fu = normals_fu_of_eu_vu(vu);
        if (!normals_open_fu(fu, s, flags))
            continue;
        const struct edgeuse *eu = vu->up.eu_p;
        if (eu->eumate_p->vu_p->v_p != e)
            continue;
        vect_t edge_dir, n, left;
        KN_VSUB2(edge_dir, e->vg_p->coord, c->vg_p->coord);
        if (normals_outward_at(n, fu, vu) < 0)
            continue;
        KN_VCROSS(left, n, edge_dir);
        kn_vec_unitize(left);
        if (normals_trace()) {
            normals_log_eu("test", eu);
            ku_log("edge_dir is (%g %g %g)\n", edge_dir[0], edge_dir[1], edge_dir[2]);
            ku_log("fu normal is (%g %g %g)\n", n[0], n[1], n[2]);
            ku_log("left vector is (%g %g %g)\n", left[0], left[1], left[2]);
            ku_log("\textreme slope in %d direction is %g\n", dir, best);
        }
        if (left[dir] > best) {
            if (normals_trace())
                ku_log("new f_top\n");
            best = left[dir];
            top = fu->f_p;
        }
    }
    return top;
}

struct face *nmg_find_top_face_in_dir(const struct shell *s, int dir, const int32_t *flags)
{
    NMG_CK_SHELL(s);
    if (normals_trace())
        ku_log("nmg_find_top_face_in_dir(s = %p, dir=%d, flags = %p)\n", (const void *)s, dir,
               (const void *)flags);
    if (dir < 0 || dir > 2) {
        ku_log("nmg_find_top_face_in_dir: illegal direction: %d\n", dir);
        return NULL;
    }
    const struct vertex *vtop = normals_top_vertex(s, dir, flags);
    if (!vtop) {
        ku_log("Find_top_face_in_dir: Could not find extreme vertex");
        return NULL;
    }
    if (normals_trace())
        ku_log("top vertex is %p at (%g %g %g)\n", (const void *)vtop, vtop->vg_p->coord[0],
               vtop->vg_p->coord[1], vtop->vg_p->coord[2]);
    const struct edgeuse *etop = normals_top_edge(s, dir, flags, vtop);
    if (!etop) {
        ku_log("Fix_normals: Could not find uppermost edge");
        return NULL;
    }
    const struct face *ftop = normals_top_of_edge(s, dir, flags, etop);
    if (!ftop) {
        ku_log("Nmg_find_top_face_in_dir: Could not find uppermost face");
        return NULL;
    }
    if (normals_trace())
        ku_log("nmg_find_top_face_in_dir: top face = %p, dir = %d, top vertex = %p (%g %g %g)\n",
               (const void *)ftop, dir, (const void *)vtop, vtop->vg_p->coord[0],
               vtop->vg_p->coord[1], vtop->vg_p->coord[2]);
    return (struct face *)ftop;
}

/* ---- Reversing and propagating ---- */

/* Swaps every edgeuse of fu's edge loops with its mate in its radial
 * ring (edges of no other face stay). */
static void normals_swap_radials(struct faceuse *fu)
{
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        {
            struct edgeuse *mate = eu->eumate_p;
            if (eu->radial_p == mate)
                continue;
            struct edgeuse *a = eu->radial_p, *b = mate->radial_p;
            a->radial_p = mate;
            mate->radial_p = a;
            eu->radial_p = b;
            b->radial_p = eu;
        }
    }
}

void nmg_reverse_face_and_radials(struct faceuse *fu, const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu);
    KN_CK_TOL(tol);
    if (normals_trace())
        ku_log("nmg_reverse_face_and_radials(fu = %p)\n", (void *)fu);
    nmg_reverse_face(fu);
    normals_swap_radials(fu);
}

/* Pushes fu's edgeuses that have another face round them. */
static void normals_push_edges(struct faceuse *fu, struct ku_ptbl *stack)
{
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        {
            NMG_CK_EDGEUSE(eu);
            if (eu->radial_p != eu->eumate_p)
                ku_ptbl_ins(stack, eu);
        }
    }
}

/* Turns the face across eu1 to agree with eu1's face: fu is the face of
 * eu1's radial use eu. */
static void normals_agree(struct faceuse *fu, const struct edgeuse *eu, const struct edgeuse *eu1,
                          const struct kn_tol *tol)
{
    int same_dir = eu->vu_p->v_p == eu1->vu_p->v_p &&
                   eu->eumate_p->vu_p->v_p == eu1->eumate_p->vu_p->v_p;
    if (fu->orientation == OT_SAME) {
        if (same_dir)
            nmg_reverse_face_and_radials(fu, tol);
    } else if (fu->orientation == OT_OPPOSITE) {
        if (same_dir) {
            if (normals_trace())
                ku_log("nmg_reverse_radials(fu = %p)\n", (void *)fu);
            normals_swap_radials(fu);
        } else {
            nmg_reverse_face(fu);
        }
    } else {
        ku_log("nmg_propagate_normals: found an unoriented face!\n");
        nmg_pr_fu_brief(fu, "");
        ku_bomb("nmg_propagate_normals: found an unoriented face!\n");
    }
}

void nmg_propagate_normals(struct faceuse *fu_in, int32_t *flags, const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu_in);
    KN_CK_TOL(tol);
    if (normals_trace())
        ku_log("nmg_propagate_normals(fu_in = %p, flags = %p)\n", (void *)fu_in, (void *)flags);
    struct faceuse *fu = normals_same(fu_in);
    if (!fu) {
        ku_log("nmg_propagate_normals: Could not find OT_SAME orientation of faceuse %p\n",
               (void *)fu_in);
        return;
    }
    flags[fu->f_p->index] = 1;
    struct ku_ptbl stack;
    ku_ptbl_init(&stack, 64, "nmg_propagate_normals stack");
    normals_push_edges(fu, &stack);
    while (stack.end > 0) {
        struct edgeuse *eu1 = (struct edgeuse *)stack.buffer[--stack.end];
        struct edgeuse *eu = eu1->radial_p;
        struct faceuse *nfu = nmg_find_fu_of_eu(eu);
        if (!nfu || flags[nfu->f_p->index])
            continue;
        flags[nfu->f_p->index] = 1;
        if (normals_trace())
            ku_log("nmg_propagate_normals: checking fu %p, eu = %p, eu1 = %p\n", (void *)nfu,
                   (void *)eu, (void *)eu1);
        normals_agree(nfu, eu, eu1, tol);
        struct faceuse *same = normals_same(nfu);
        normals_push_edges(same ? same : nfu, &stack);
    }
    ku_ptbl_free(&stack);
}

/* ---- Orienting shells ---- */

/* The top face of s and the direction that found it, NURBS top faces
 * flagged and passed over; null (logged) when no direction finds one. */
static struct face *normals_top_face(const struct shell *s, int32_t *flags, int *dir)
{
    for (;;) {
        struct face *f = NULL;
        for (*dir = 0; *dir < 3 && !f; ++*dir)
            f = nmg_find_top_face_in_dir(s, *dir, flags);
        --*dir;
        if (!f) {
            ku_log("Nmg_find_top_face: Cannot find a top face\n");
            return NULL;
        }
        if (*f->g.magic_p == NMG_FACE_G_PLANE_MAGIC)
            return f;
        flags[f->index] = 1;
    }
}

void nmg_fix_decomposed_shell_normals(struct shell *s, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    const struct model *m = nmg_find_model(&s->l.magic);
    int32_t *flags = (int32_t *)nmg_calloc((size_t)m->maxindex, sizeof(int32_t),
                                           "nmg_fix_decomposed_shell_normals flags");
    int dir = 0;
    struct face *f = normals_top_face(s, flags, &dir);
    if (!f) {
        ku_log("nmg_fix_decomposed_shell_normals: Could not get a top face from "
               "nmg_find_top_face()\n");
        ku_log("\tWARNING: continuing without fixing normals!\n");
        nmg_free(flags, "nmg_fix_decomposed_shell_normals flags");
        return;
    }
    if (flags[f->index])
        ku_log(" nmg_find_top_face returned a flagged face %p\n", (void *)f);
    struct faceuse *fu = normals_same(f->fu_p);
    if (!fu) {
        ku_log("nmg_fix_decomposed_shell_normals: no OT_SAME use of top face\n");
        nmg_free(flags, "nmg_fix_decomposed_shell_normals flags");
        return;
    }
    vect_t n;
    normals_outward_at(n, fu, NULL);
    if (n[dir] < 0.0) {
        if (normals_trace())
            ku_log("nmg_fix_decomposed_shell_normals: reversing fu %p\n", (void *)fu);
        nmg_reverse_face_and_radials(fu, tol);
        fu = normals_same(f->fu_p);
    }
    nmg_propagate_normals(fu, flags, tol);
    int missed = 0;
    const struct faceuse *x;
    KU_LIST_FOR(x, const struct faceuse, &s->fu_hd)
    {
        if (x->orientation == OT_SAME && !flags[x->f_p->index])
            missed++;
    }
    nmg_free(flags, "nmg_fix_decomposed_shell_normals flags");
    if (missed) {
        ku_log("nmg_fix_decomposed_shell_normals: missed %d faces in shell %p (was it "
               "decomposed?)\n",
               missed, (void *)s);
        ku_bomb("nmg_fix_decomposed_shell_normals: missed faces in shell (was it decomposed?)\n");
    }
}

/* ---- The whole shell ---- */

void nmg_mv_shell_to_region(struct shell *s, struct nmgregion *r)
{
    NMG_CK_SHELL(s);
    NMG_CK_REGION(r);
    if (normals_trace())
        ku_log("nmg_mv_shell_to_region(s=%p, r=%p)\n", (void *)s, (void *)r);
    if (s->r_p == r) {
        ku_log("nmg_mv_shell_to_region: Attempt to move shell to region it is already in\n");
        return;
    }
    if (s->r_p->m_p != r->m_p)
        ku_bomb("nmg_mv_shell_to_region: Cannot move shell to a different model\n");
    ku_list_dequeue(&s->l);
    ku_list_append(&r->s_hd, &s->l);
    s->r_p = r;
}

/* 0 when every OT_SAME face of s has a plane; -1 (logged) otherwise. */
static int normals_all_planar(const struct shell *s)
{
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME)
            continue;
        const uint32_t *g = fu->f_p->g.magic_p;
        if (!g) {
            ku_log("nmg_fix_normals failed, found a face with no geometry (%p)\n",
                   (const void *)fu->f_p);
            return -1;
        }
        if (*g != NMG_FACE_G_PLANE_MAGIC) {
            ku_log("nmg_fix_normals: non-planar face found (%p)\n", (const void *)fu->f_p);
            ku_log("\tcannot fix normals\n");
            return -1;
        }
    }
    return 0;
}

/* The shells of r lying inside an odd number of the others (voids) go to
 * voids; a classification failure ends the search. */
static void normals_find_voids(struct nmgregion *r, struct ku_ptbl *voids, struct ku_list *vlfree,
                               const struct kn_tol *tol)
{
    struct shell *a;
    KU_LIST_FOR(a, struct shell, &r->s_hd)
    {
        int inside = 0, failed = 0;
        struct shell *b;
        KU_LIST_FOR(b, struct shell, &r->s_hd)
        {
            if (b == a)
                continue;
            int c = nmg_classify_s_vs_s(a, b, vlfree, tol);
            if (c == NMG_CLASS_Unknown) {
                ku_log("nmg_fix_normals: nmg_classify_s_vs_s() failed for shells %p and %p\n",
                       (void *)a, (void *)b);
                ku_log("   Continuing anyway (shell is likely to have incorrectly oriented "
                       "normals)\n");
                failed = 1;
                break;
            }
            if (c == NMG_CLASS_AinB)
                inside++;
        }
        if (inside & 1)
            ku_ptbl_ins(voids, a);
        if (failed)
            return;
    }
}

/* Turns each source face of s whose copy in the scratch region r faces the
 * other way (a void's copy counted reversed). */
static void normals_transfer(struct nmgregion *r, const struct ku_ptbl *voids, uint32_t **trans,
                             int64_t ntrans, const struct kn_tol *tol)
{
    struct shell *cs;
    KU_LIST_FOR(cs, struct shell, &r->s_hd)
    {
        int is_void = ku_ptbl_locate(voids, cs) >= 0;
        struct faceuse *fu;
        KU_LIST_FOR(fu, struct faceuse, &cs->fu_hd)
        {
            if (fu->orientation != OT_SAME)
                continue;
            struct faceuse *src = NULL;
            if (fu->index < ntrans)
                src = (struct faceuse *)trans[fu->index];
            if (!src) {
                ku_log("fu %p does not have correspondence in original shell\n", (void *)fu);
                nmg_pr_fu_brief(fu, "");
                continue;
            }
            NMG_CK_FACEUSE(src);
            struct faceuse *ssame = normals_same(src);
            if (!ssame)
                continue;
            vect_t n1, n2;
            normals_outward_at(n1, ssame, NULL);
            normals_outward_at(n2, fu, NULL);
            if (is_void)
                KN_VREVERSE(n2, n2);
            if (KN_VDOT(n1, n2) < 0.0)
                nmg_reverse_face_and_radials(ssame, tol);
        }
    }
}

void nmg_fix_normals(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    if (normals_trace())
        ku_log("nmg_fix_normals(s = %p)\n", (void *)s);
    if (normals_all_planar(s) < 0)
        return;
    struct model *m = nmg_find_model(&s->l.magic);
    struct nmgregion *scratch = nmg_mrsv(m);
    nmg_ks(NMG_LIST_FIRST(struct shell, &scratch->s_hd));
    /* the table has three entries per index the model had before the copy */
    int64_t ntrans = 3 * (int64_t)m->maxindex;
    uint32_t **trans = NULL;
    struct shell *copy = nmg_dup_shell(s, &trans, vlfree, tol);
    nmg_mv_shell_to_region(copy, scratch);
    struct model *m2 = nmg_mk_model_from_region(scratch, 0, vlfree);
    if (!m2) {
        /* the copy shares nothing with s; this would be a broken model */
        nmg_free(trans, "nmg_fix_normals trans_tbl");
        ku_bomb("nmg_fix_normals: scratch copy shares structure with the model\n");
    }
    nmg_rebound(m2, tol);
    int n = nmg_decompose_shell(copy, vlfree, tol);
    if (n <= 1) {
        nmg_km(m2);
        nmg_free(trans, "nmg_fix_normals trans_tbl");
        nmg_fix_decomposed_shell_normals(s, tol);
        return;
    }
    nmg_disconnect_shells(scratch, vlfree);
    struct shell *cs;
    KU_LIST_FOR(cs, struct shell, &scratch->s_hd) nmg_fix_decomposed_shell_normals(cs, tol);
    struct ku_ptbl voids;
    ku_ptbl_init(&voids, 8, "nmg_fix_normals voids");
    normals_find_voids(scratch, &voids, vlfree, tol);
    normals_transfer(scratch, &voids, trans, ntrans, tol);
    ku_ptbl_free(&voids);
    nmg_free(trans, "nmg_fix_normals trans_tbl");
    nmg_km(m2);
}
