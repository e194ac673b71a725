/*
 * class_shell.cpp: a point against a shell (its box, the faces it lies
 * on, then rays cast in a fixed sequence of directions), the pass that
 * answers many such tests against one shell, and a shell against a shell
 * by sample vertices.
 *
 * Invariant: read-only.  A ray direction decides when the nearest hits on
 * both sides of the point agree (class_ray.cpp); otherwise the next one is
 * tried.  A pass answers exactly what the plain test answers: its face
 * hierarchy only leaves out faces the point or the ray cannot meet, and
 * hands the others over in list order; against a shell that bounds a
 * solid it carries a vertex's class over from a neighbour in or out only
 * across an edge that no face comes near, where the rays could only say
 * the same.  Allocations: the plain test's
 * faces-seen table, a pass's hierarchy and ray table (made once, at its
 * start), and the vertex table of the shell-against-shell samples.
 */
#include <math.h>

#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "voziva/nmg_class_shell.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_rt.h"
#include "class_internal.h"

#define CLASS_SHELL_DEBUG 0x100

int nmg_class_plain_loops = 0;

/* What a pass keeps between its point tests. */
struct class_pass {
    const struct shell *s;
    struct nmg_rt_face_tree *faces;
    struct nmg_hitmiss **table; /* zero-filled between rays */
    char *manifolds;            /* the model's, or own_manifolds */
    char *own_manifolds;
    int solid; /* s is faces only, each bounding a solid: classes carry */
};

/* Vertices this thread classified by a neighbour's class (tests read it). */
static thread_local long class_shell_carried;

/* The pass a fatal error cut short on this thread, freed by the next one
 * so that it is not lost; nothing ever reads it. */
static thread_local struct class_pass *class_shell_open_pass;

static int class_shell_trace(void)
{
    return (nmg_debug & CLASS_SHELL_DEBUG) != 0;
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

/* 1 when pt lies on fu's face, whose plane is planar geometry: within
 * dist of its plane and in or on its area. */
static int class_shell_on_face(const point_t pt, const struct faceuse *fu, struct ku_list *vlfree,
                               const struct kn_tol *tol)
{
    const struct face *f = fu->f_p;
    plane_t pl;
    KN_HMOVE(pl, f->g.plane_p->N);
    if (f->flip) {
        KN_VREVERSE(pl, pl);
        pl[3] = -pl[3];
    }
    if (!(fabs(KN_VDOT(pl, pt) - pl[3]) < tol->dist))
        return 0;
    int c = nmg_class_pnt_fu_except(pt, fu, NULL, NULL, NULL, NULL, 0, 0, vlfree, tol);
    if (c == NMG_CLASS_AonBshared)
        ku_bomb("nmg_class_pnt_s(): function nmg_class_pnt_fu_except returned "
                "AonBshared when it can only return AonBanti\n");
    return c == NMG_CLASS_AinB || c == NMG_CLASS_AonBanti;
}

static int class_shell_planar(const struct face *f)
{
    return f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC;
}

/* 1 when pt lies on an OT_SAME face of s (within dist of its plane, in or
 * on its area). */
static int class_shell_on_faces(const point_t pt, const struct shell *s, struct ku_list *vlfree,
                                const struct kn_tol *tol)
{
    const struct model *m = nmg_find_model(&s->l.magic);
    char *seen = (char *)nmg_calloc((size_t)m->maxindex, 1, "nmg_class_pnt_s faces_seen[]");
    int on = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        const struct face *f = fu->f_p;
        if (seen[f->index] || fu->orientation != OT_SAME)
            continue;
        if (class_shell_planar(f) && class_shell_on_face(pt, fu, vlfree, tol)) {
            on = 1;
            break;
        }
        seen[f->index] = 1;
    }
    nmg_free(seen, "nmg_class_pnt_s faces_seen[]");
    return on;
}

/* The same through the pass's hierarchy: a face on which pt lies holds pt
 * within dist of its plane and within dist of its area (within dist of an
 * edge in the plane), so within 2 dist of its box on every axis; the
 * hierarchy's boxes are grown by dist and are grown again here, with room
 * to spare.  A face has one OT_SAME use, so nothing is seen twice. */
static int class_shell_on_faces_pass(const point_t pt, struct class_pass *p, struct ku_list *vlfree,
                                     const struct kn_tol *tol)
{
    const struct faceuse *const *fus;
    double reach = tol->dist > sqrt(tol->dist_sq) ? tol->dist : sqrt(tol->dist_sq);
    int n = nmg_rt_face_tree_near_point(p->faces, pt, 3.0 * reach, &fus);
    for (int i = 0; i < n; i++) {
        const struct faceuse *fu = fus[i];
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME || !class_shell_planar(fu->f_p))
            continue;
        if (class_shell_on_face(pt, fu, vlfree, tol))
            return 1;
    }
    return 0;
}

/* Tries the ten directions in order; *tries counts those used.  With a
 * pass, its hierarchy and table serve every ray. */
static int class_shell_rays(const point_t pt, const struct shell *s, struct class_pass *p,
                            int in_or_out_only, struct ku_list *vlfree, const struct kn_tol *tol,
                            int *tries)
{
    static const double dirs[10][3] = { { 3, 2, 1 },    { 1, 0, 0 },   { 0, 1, 0 },
                                        { 0, 0, 1 },    { 1, 1, 1 },   { -3, -2, -1 },
                                        { -1, 0, 0 },   { 0, -1, 0 },  { 0, 0, -1 },
                                        { -1, -1, -1 } };
    const struct model *m = nmg_find_model(&s->l.magic);
    point_t min, max;
    nmg_model_bb(min, max, m);
    double diam = kn_dist_pnt3_pnt3(min, max);
    int c = NMG_CLASS_Unknown;
    for (int i = 0; i < 10 && c == NMG_CLASS_Unknown; i++) {
        struct xray ray;
        ray.magic = RT_RAY_MAGIC;
        ray.index = 0;
        KN_VMOVE(ray.r_pt, pt);
        KN_VMOVE(ray.r_dir, dirs[i]);
        kn_vec_unitize(ray.r_dir);
        KN_VSCALE(ray.r_dir, ray.r_dir, 1.25 * diam);
        ray.r_min = ray.r_max = 0;
        if (class_shell_trace())
            ku_log("nmg_class_pnt_s(): Pt=(%g, %g, %g) dir=(%g, %g, %g), reg_diam=%g\n", pt[0],
                   pt[1], pt[2], ray.r_dir[0], ray.r_dir[1], ray.r_dir[2], diam);
        ++*tries;
        if (p)
            c = class_ray_in_pass(&ray, s, in_or_out_only, p->faces, p->table, p->manifolds, vlfree,
                                  tol);
        else
            c = nmg_class_ray_vs_shell(&ray, s, in_or_out_only, vlfree, tol);
        if (c == NMG_CLASS_AonBshared)
            ku_bomb("nmg_class_pnt_s(): function nmg_class_ray_vs_shell returned AonBshared "
                    "when it can only return AonBanti\n");
    }
    return c;
}

/* The point test, through pass p when it is not null. */
static int class_shell_pnt(const point_t pt, const struct shell *s, struct class_pass *p,
                           int in_or_out_only, struct ku_list *vlfree, const struct kn_tol *tol)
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
    int on = 0;
    if (!in_or_out_only)
        on = p ? class_shell_on_faces_pass(pt, p, vlfree, tol)
               : class_shell_on_faces(pt, s, vlfree, tol);
    int c =
        on ? NMG_CLASS_AonBanti : class_shell_rays(pt, s, p, in_or_out_only, vlfree, tol, &tries);
    if (class_shell_trace())
        ku_log("nmg_class_pnt_s(): returning %s, s=%p, tries=%d\n", nmg_class_code_name(c),
               (const void *)s, tries);
    return c;
}

int nmg_class_pnt_s(const point_t pt, const struct shell *s, int in_or_out_only,
                    struct ku_list *vlfree, const struct kn_tol *tol)
{
    return class_shell_pnt(pt, s, NULL, in_or_out_only, vlfree, tol);
}

/* ---- Many points against one shell ---- */

static void class_shell_free_pass(struct class_pass *p)
{
    nmg_rt_face_tree_free(p->faces);
    ku_free(p->table, "class pass table");
    if (p->own_manifolds)
        nmg_free(p->own_manifolds, "class pass manifolds");
    ku_free(p, "class pass");
}

/* 1 when s holds faces only and the manifold table calls every one of
 * them the boundary of a solid (no dangling face, no sheet meeting its
 * own back): then a point's ray answer is its side of one closed surface,
 * the same for every point that can reach it without coming near s. */
static int class_shell_bounds_solid(const struct shell *s, const char *manifolds)
{
    if (!manifolds || !ku_list_is_empty(&s->lu_hd) || !ku_list_is_empty(&s->eu_hd) || s->vu_p ||
        ku_list_is_empty(&s->fu_hd))
        return 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        int bits = manifolds[fu->index];
        if (!(bits & NMG_MANIFOLD_SOLID) || (bits & ~NMG_MANIFOLD_SOLID))
            return 0;
    }
    return 1;
}

struct class_pass *class_pass_begin(const struct shell *s, const struct kn_tol *tol)
{
    NMG_CK_SHELL(s);
    KN_CK_TOL(tol);
    if (class_shell_open_pass) {
        class_shell_free_pass(class_shell_open_pass);
        class_shell_open_pass = NULL;
    }
    if (nmg_class_plain_loops)
        return NULL;
    struct model *m = nmg_find_model(&s->l.magic);
    struct class_pass *p = (struct class_pass *)ku_calloc(1, sizeof *p, "class pass");
    p->s = s;
    p->table = (struct nmg_hitmiss **)ku_calloc(m->maxindex > 0 ? (size_t)m->maxindex : 1,
                                                sizeof(struct nmg_hitmiss *), "class pass table");
    p->manifolds = m->manifolds;
    if (!p->manifolds)
        p->manifolds = p->own_manifolds = nmg_manifolds(m);
    p->faces = nmg_rt_face_tree_build(s, tol);
    p->solid = class_shell_bounds_solid(s, p->manifolds);
    class_shell_open_pass = p;
    return p;
}

void class_pass_end(struct class_pass *p)
{
    if (!p)
        return;
    if (class_shell_open_pass == p)
        class_shell_open_pass = NULL;
    class_shell_free_pass(p);
}

int class_pass_pnt_s(struct class_pass *p, const point_t pt, const struct shell *s,
                     int in_or_out_only, struct ku_list *vlfree, const struct kn_tol *tol)
{
    return class_shell_pnt(pt, s, p && p->s == s ? p : NULL, in_or_out_only, vlfree, tol);
}

/* 1 when no grown face box of p's shell comes within reach of the
 * segment a-b: the cube about its middle that holds the segment's box
 * grown by reach meets none. */
static int class_shell_segment_clear(struct class_pass *p, const fastf_t *a, const fastf_t *b,
                                     double reach)
{
    point_t mid;
    double half = 0;
    for (int i = 0; i < 3; i++) {
        mid[i] = 0.5 * (a[i] + b[i]);
        double h = 0.5 * fabs(b[i] - a[i]);
        if (h > half)
            half = h;
    }
    const struct faceuse *const *fus;
    return nmg_rt_face_tree_near_point(p->faces, mid, half + reach, &fus) == 0;
}

int class_pass_carry(struct class_pass *p, const struct vertex *v, char **classlist,
                     const struct kn_tol *tol)
{
    if (!p || !p->solid)
        return NMG_CLASS_Unknown;
    /* beyond this no face is met and no ray hit lies within dist of the
     * point: the plain test could answer neither on nor anything but the
     * side the neighbour is on */
    double reach = 4.0 * (tol->dist > sqrt(tol->dist_sq) ? tol->dist : sqrt(tol->dist_sq));
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &v->vu_hd)
    {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
            continue;
        const struct vertex *w = vu->up.eu_p->eumate_p->vu_p->v_p;
        if (w == v || !w->vg_p)
            continue;
        int c = class_cached(classlist, w->index);
        if (c != INSIDE && c != OUTSIDE)
            continue;
        if (!class_shell_segment_clear(p, v->vg_p->coord, w->vg_p->coord, reach))
            continue;
        class_shell_carried++;
        return c == INSIDE ? NMG_CLASS_AinB : NMG_CLASS_AoutB;
    }
    return NMG_CLASS_Unknown;
}

long nmg_class_carried_count(void)
{
    return class_shell_carried;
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
