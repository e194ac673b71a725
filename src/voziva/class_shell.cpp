/*
 * class_shell.cpp: a point against a shell (box, faces it lies on, then
 * the parity of ray crossings), and a shell against a shell by sample
 * vertices.
 *
 * Invariant: read-only.  A ray direction counts only when every crossing
 * it makes lies strictly inside a face, away from the point and from the
 * face's boundary by the distance tolerance, and it runs in no face's
 * plane; otherwise the next direction is tried.  Nothing is allocated but
 * the vertex table of the shell-against-shell samples.
 */
#include <math.h>

#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/ptbl.h"
#include "voziva/nmg_class_shell.h"
#include "voziva/nmg_info.h"

#define CLASS_SHELL_DEBUG 0x100

/* Where a point of a face's plane lies against the face. */
enum class_shell_side { CLASS_SHELL_OUT, CLASS_SHELL_IN, CLASS_SHELL_ON };

static const char *class_shell_name(int c)
{
    switch (c) {
    case NMG_CLASS_AinB:
        return "NMG_CLASS_AinB";
    case NMG_CLASS_AonBshared:
        return "NMG_CLASS_AonBshared";
    case NMG_CLASS_AonBanti:
        return "NMG_CLASS_AonBanti";
    case NMG_CLASS_AoutB:
        return "NMG_CLASS_AoutB";
    default:
        return "NMG_CLASS_Unknown";
    }
}

static int class_shell_trace(void)
{
    return (nmg_debug & CLASS_SHELL_DEBUG) != 0;
}

/* The outward plane of an OT_SAME faceuse (negated for a flipped face);
 * -1 for a face without a plane. */
static int class_shell_plane(plane_t pl, const struct faceuse *fu)
{
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    if (!f->g.magic_p || *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC)
        return -1;
    KN_HMOVE(pl, f->g.plane_p->N);
    if (f->flip) {
        KN_VREVERSE(pl, pl);
        pl[3] = -pl[3];
    }
    return 0;
}

/* p outside [min, max] by more than dist on some axis. */
static int class_shell_outside(const point_t p, const point_t min, const point_t max,
                               const struct kn_tol *tol)
{
    for (int i = 0; i < 3; i++)
        if (p[i] < min[i] - tol->dist || p[i] > max[i] + tol->dist)
            return 1;
    return 0;
}

/* p, a point of fu's plane, against the face: on its boundary within
 * dist, inside it, or outside.  Loops combine as a face's do: inside when
 * more outer loops hold p than holes exclude it. */
static enum class_shell_side class_shell_in_face(const point_t p, const struct faceuse *fu,
                                                 struct ku_list *vlfree, const struct kn_tol *tol)
{
    const struct face *f = fu->f_p;
    if (class_shell_outside(p, f->min_pt, f->max_pt, tol))
        return CLASS_SHELL_OUT;
    int same_in = 0, opp_out = 0;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
            /* a vertex loop bounds no area; only touching it counts */
            const struct vertexuse *vu = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd);
            if (kn_pnt3_pnt3_equal(p, vu->v_p->vg_p->coord, tol))
                return CLASS_SHELL_ON;
            continue;
        }
        if (lu->orientation != OT_SAME && lu->orientation != OT_OPPOSITE)
            continue;
        int c = nmg_class_pnt_lu_except(p, lu, NULL, vlfree, tol);
        if (c == NMG_CLASS_AonBshared || c == NMG_CLASS_AonBanti)
            return CLASS_SHELL_ON;
        if (lu->orientation == OT_SAME && c == NMG_CLASS_AinB)
            same_in++;
        else if (lu->orientation == OT_OPPOSITE && c == NMG_CLASS_AoutB)
            opp_out++;
    }
    if (same_in < opp_out) {
        ku_log("nmg_class_pnt_s(%g %g %g): loops in ot_same=%d, out ot_opp=%d, fu=%p\n", p[0],
               p[1], p[2], same_in, opp_out, (const void *)fu);
        ku_bomb("nmg_class_pnt_fu_except() loop classification parity error\n");
    }
    return same_in > opp_out ? CLASS_SHELL_IN : CLASS_SHELL_OUT;
}

/* 1 when pt lies on an OT_SAME face of s: within dist of its plane and in
 * or on it.  A face has one OT_SAME use, so each face is looked at once
 * without a faces-seen table. */
static int class_shell_on_faces(const point_t pt, const struct shell *s, struct ku_list *vlfree,
                                const struct kn_tol *tol)
{
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME)
            continue;
        plane_t pl;
        if (class_shell_plane(pl, fu) == 0 && fabs(KN_VDOT(pl, pt) - pl[3]) < tol->dist &&
            class_shell_in_face(pt, fu, vlfree, tol) != CLASS_SHELL_OUT)
            return 1;
    }
    return 0;
}

/* Crossings of the ray pt + t u (0 < t <= len) with one OT_SAME face:
 * 0 or 1, or -1 when the face leaves the direction undecided (the ray in
 * its plane, a crossing at the point itself or on its boundary, a face
 * without a plane). */
static int class_shell_cross_face(const point_t pt, const vect_t u, double len,
                                  const struct faceuse *fu, struct ku_list *vlfree,
                                  const struct kn_tol *tol)
{
    plane_t pl;
    if (class_shell_plane(pl, fu) < 0)
        return -1;
    double a = KN_VDOT(pl, pt) - pl[3];
    double b = KN_VDOT(pl, u);
    double end = a + b * len;
    if (fabs(a) <= tol->dist) {
        /* starting on the plane: undecided when on the face as well */
        if (fabs(end) <= tol->dist)
            return -1;
        point_t foot;
        KN_VJOIN1(foot, pt, -a, pl);
        return class_shell_in_face(foot, fu, vlfree, tol) == CLASS_SHELL_OUT ? 0 : -1;
    }
    if ((a > 0) == (end > 0))
        return 0;
    point_t hit;
    KN_VJOIN1(hit, pt, -a / b, u);
    switch (class_shell_in_face(hit, fu, vlfree, tol)) {
    case CLASS_SHELL_IN:
        return 1;
    case CLASS_SHELL_ON:
        return -1;
    default:
        return 0;
    }
}

/* One ray direction: NMG_CLASS_AinB for an odd count of crossings,
 * NMG_CLASS_AoutB for an even one, NMG_CLASS_Unknown when undecided. */
static int class_shell_ray(const point_t pt, const vect_t u, double len, const struct shell *s,
                           struct ku_list *vlfree, const struct kn_tol *tol)
{
    int count = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            continue;
        int c = class_shell_cross_face(pt, u, len, fu, vlfree, tol);
        if (c < 0)
            return NMG_CLASS_Unknown;
        count += c;
    }
    return (count & 1) ? NMG_CLASS_AinB : NMG_CLASS_AoutB;
}

/* Tries the ten directions in order; *tries counts those used. */
static int class_shell_rays(const point_t pt, const struct shell *s, struct ku_list *vlfree,
                            const struct kn_tol *tol, int *tries)
{
    static const double dirs[10][3] = { { 3, 2, 1 },    { 1, 0, 0 },   { 0, 1, 0 },
                                        { 0, 0, 1 },    { 1, 1, 1 },   { -3, -2, -1 },
                                        { -1, 0, 0 },   { 0, -1, 0 },  { 0, 0, -1 },
                                        { -1, -1, -1 } };
    const struct model *m = nmg_find_model(&s->l.magic);
    point_t min, max;
    nmg_model_bb(min, max, m);
    double diam = kn_dist_pnt3_pnt3(min, max);
    double len = 1.25 * diam;
    int c = NMG_CLASS_Unknown;
    for (int i = 0; i < 10 && c == NMG_CLASS_Unknown; i++) {
        vect_t u;
        KN_VMOVE(u, dirs[i]);
        kn_vec_unitize(u);
        if (class_shell_trace())
            ku_log("nmg_class_pnt_s(): Pt=(%g, %g, %g) dir=(%g, %g, %g), reg_diam=%g\n", pt[0],
                   pt[1], pt[2], u[0] * len, u[1] * len, u[2] * len, diam);
        ++*tries;
        c = class_shell_ray(pt, u, len, s, vlfree, tol);
    }
    return c;
}

int nmg_class_pnt_s(const point_t pt, const struct shell *s, int in_or_out_only,
                    struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    if (class_shell_trace())
        ku_log("nmg_class_pnt_s(): pt=(%g, %g, %g), s=%p\n", pt[0], pt[1], pt[2],
               (const void *)s);
    const struct shell_a *sa = s->sa_p;
    NMG_CK_SHELL_A(sa);
    if (class_shell_outside(pt, sa->min_pt, sa->max_pt, tol)) {
        if (class_shell_trace())
            ku_log("nmg_class_pnt_s(): OUT, point not in RPP\n");
        return NMG_CLASS_AoutB;
    }
    int tries = 0;
    int c;
    if (!in_or_out_only && class_shell_on_faces(pt, s, vlfree, tol))
        c = NMG_CLASS_AonBanti;
    else
        c = class_shell_rays(pt, s, vlfree, tol, &tries);
    if (class_shell_trace())
        ku_log("nmg_class_pnt_s(): returning %s, s=%p, tries=%d\n", class_shell_name(c),
               (const void *)s, tries);
    return c;
}

/* ---- Shell against shell ---- */

/* s1's box lies inside s2's (no tolerance). */
static int class_shell_box_inside(const struct shell *s1, const struct shell *s2)
{
    const struct shell_a *a = s1->sa_p, *b = s2->sa_p;
    NMG_CK_SHELL_A(a);
    NMG_CK_SHELL_A(b);
    for (int i = 0; i < 3; i++)
        if (a->min_pt[i] < b->min_pt[i] || a->max_pt[i] > b->max_pt[i])
            return 0;
    return 1;
}

/* The class of v against s2 when v has coordinates, else Unknown. */
static int class_shell_vertex(const struct vertex *v, const struct shell *s2,
                              struct ku_list *vlfree, const struct kn_tol *tol)
{
    if (!v || !v->vg_p)
        return NMG_CLASS_Unknown;
    return nmg_class_pnt_s(v->vg_p->coord, s2, 0, vlfree, tol);
}

/* In or out from the ends of a loop's first edgeuse (its vertex for a
 * vertex loop); Unknown otherwise. */
static int class_shell_loop_sample(const struct loopuse *lu, const struct shell *s2,
                                   struct ku_list *vlfree, const struct kn_tol *tol)
{
    NMG_CK_LOOPUSE(lu);
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC)
        return class_shell_vertex(NMG_LIST_FIRST(struct vertexuse, &lu->down_hd)->v_p, s2,
                                  vlfree, tol);
    const struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
    NMG_CK_EDGEUSE(eu);
    int c = class_shell_vertex(eu->vu_p->v_p, s2, vlfree, tol);
    if (c == NMG_CLASS_AinB || c == NMG_CLASS_AoutB)
        return c;
    return class_shell_vertex(eu->eumate_p->vu_p->v_p, s2, vlfree, tol);
}

/* The first decisive sample of s1's first face loop, wire loop, wire edge
 * and lone vertex, in that order; Unknown when none decides. */
static int class_shell_first_samples(const struct shell *s1, const struct shell *s2,
                                     struct ku_list *vlfree, const struct kn_tol *tol)
{
    int c = NMG_CLASS_Unknown;
    if (!ku_list_is_empty(&s1->fu_hd)) {
        const struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &s1->fu_hd);
        NMG_CK_FACEUSE(fu);
        if (!ku_list_is_empty(&fu->lu_hd))
            c = class_shell_loop_sample(NMG_LIST_FIRST(struct loopuse, &fu->lu_hd), s2, vlfree,
                                        tol);
    }
    if (c == NMG_CLASS_Unknown || c == NMG_CLASS_AonBanti || c == NMG_CLASS_AonBshared) {
        if (!ku_list_is_empty(&s1->lu_hd))
            c = class_shell_loop_sample(NMG_LIST_FIRST(struct loopuse, &s1->lu_hd), s2, vlfree,
                                        tol);
    }
    if (c != NMG_CLASS_AinB && c != NMG_CLASS_AoutB && !ku_list_is_empty(&s1->eu_hd)) {
        const struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &s1->eu_hd);
        NMG_CK_EDGEUSE(eu);
        c = class_shell_vertex(eu->vu_p->v_p, s2, vlfree, tol);
        if (c != NMG_CLASS_AinB && c != NMG_CLASS_AoutB)
            c = class_shell_vertex(eu->eumate_p->vu_p->v_p, s2, vlfree, tol);
    }
    if (c != NMG_CLASS_AinB && c != NMG_CLASS_AoutB && s1->vu_p)
        c = class_shell_vertex(s1->vu_p->v_p, s2, vlfree, tol);
    return (c == NMG_CLASS_AinB || c == NMG_CLASS_AoutB) ? c : NMG_CLASS_Unknown;
}

int nmg_classify_s_vs_s(const struct shell *s1, const struct shell *s2, struct ku_list *vlfree,
                        const struct kn_tol *tol)
{
    NMG_CK_SHELL(s1);
    NMG_CK_SHELL(s2);
    KN_CK_TOL(tol);
    if (!class_shell_box_inside(s1, s2))
        return NMG_CLASS_AoutB;
    int c = class_shell_first_samples(s1, s2, vlfree, tol);
    if (c != NMG_CLASS_Unknown)
        return c;
    struct ku_ptbl verts;
    nmg_vertex_tabulate(&verts, &s1->l.magic, vlfree);
    for (int64_t i = 0; i < verts.end && c == NMG_CLASS_Unknown; i++) {
        int vc = class_shell_vertex((const struct vertex *)verts.buffer[i], s2, vlfree, tol);
        if (vc == NMG_CLASS_AinB || vc == NMG_CLASS_AoutB)
            c = vc;
    }
    ku_ptbl_free(&verts);
    return c;
}
