/*
 * mesh_radial.cpp: radial lists, the angle-sorted uses around an edge, and
 * the join of two edges that interleaves their faces by angle.
 *
 * Invariant of a radial list: wire entries first, then face entries by
 * ascending angle (0 .. 2 pi, measured in the frame of one edgeuse), a
 * face entry of equal angle after those already there.  Lists live for one
 * join and are freed before it returns; while a list is built, and while a
 * join holds its lists and shell table, they are registered with the
 * unwind chain, so a fatal error frees them too.
 */
#include <math.h>

#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/unwind.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_pr.h"
#include "mesh_internal.h"

#define RAD_DEBUG 0x1000
#define RAD_LABEL "nmg_radial"
#define RAD_DEG   57.29577951308232
#define RAD_SMALL 1e-77

/* What one join holds while it runs. */
struct rad_join {
    struct ku_list *lists[2];
    struct ku_ptbl *shells;
};

static void rad_free_entries(struct ku_list *hd)
{
    while (hd->forw != hd) {
        struct ku_list *p = hd->forw;
        ku_list_dequeue(p);
        nmg_free(p, RAD_LABEL);
    }
}

/* Unwind routines: a list being built, a join's lists and table. */
static void rad_unwind_list(void *hd)
{
    rad_free_entries((struct ku_list *)hd);
}

static void rad_unwind_join(void *arg)
{
    struct rad_join *j = (struct rad_join *)arg;
    rad_free_entries(j->lists[0]);
    rad_free_entries(j->lists[1]);
    ku_ptbl_free(j->shells);
}

static struct nmg_radial *rad_of(struct ku_list *p)
{
    return (struct nmg_radial *)p;
}

/* The entry after (fwd) or before p, the list head skipped. */
static struct nmg_radial *rad_step(struct ku_list *hd, struct nmg_radial *p, int fwd)
{
    struct ku_list *n = fwd ? p->l.forw : p->l.back;
    if (n == hd)
        n = fwd ? n->forw : n->back;
    return rad_of(n);
}

static int rad_same_ang(double a, double b)
{
    double d = a - b;
    return d > -RAD_SMALL && d < RAD_SMALL;
}

void nmg_pr_radial(const char *title, const struct nmg_radial *rad)
{
    const struct faceuse *fu = rad->fu;
    char orient = fu ? nmg_orientation(fu->orientation)[3] : 'W';
    ku_log("%s%p, mate of \\/\n", title, (void *)rad->eu->eumate_p);
    ku_log("%s%p, f=%p, fu=%p=%c, s=%p %s %c%c%c %g deg\n", title, (void *)rad->eu,
           fu ? (void *)fu->f_p : NULL, (const void *)fu, orient, (void *)rad->s,
           rad->existing ? "old" : "new", rad->flip ? 'F' : '/', rad->needs_flip ? 'C' : '/',
           rad->is_crack ? 'O' : '/', rad->ang * RAD_DEG);
}

void nmg_pr_radial_list(const struct ku_list *hd, const struct kn_tol *tol)
{
    (void)tol;
    ku_log("nmg_pr_radial_list(hd=%p)\n", (const void *)hd);
    const struct ku_list *p;
    for (p = hd->forw; p != hd; p = p->forw)
        nmg_pr_radial(" ", (const struct nmg_radial *)p);
}

void nmg_radial_sorted_list_insert(struct ku_list *hd, struct nmg_radial *rad)
{
    KU_CK_MAGIC(&rad->l, NMG_RADIAL_MAGIC, "nmg_radial");
    if (hd->forw == hd) {
        ku_list_insert(hd, &rad->l);
        return;
    }
    if (!rad->fu) {
        ku_list_append(hd, &rad->l);
        return;
    }
    struct nmg_radial *last = rad_of(hd->back);
    if (last->fu && rad->ang >= last->ang) {
        ku_list_insert(hd, &rad->l);
        return;
    }
    struct ku_list *p;
    for (p = hd->back; p != hd; p = p->back) {
        struct nmg_radial *r = rad_of(p);
        if (r->fu && r->ang <= rad->ang) {
            ku_list_append(p, &rad->l);
            return;
        }
    }
    ku_list_append(hd, &rad->l);
}

/* A new entry for use eu of the fan; everything that can fail is done
 * before the entry exists, which its caller links in at once. */
static struct nmg_radial *rad_entry(struct edgeuse *eu, int existing, const vect_t x,
                                    const vect_t y, const vect_t z)
{
    struct faceuse *fu = nmg_find_fu_of_eu(eu);
    struct shell *s = nmg_find_s_of_eu(eu);
    double ang = fu ? nmg_measure_fu_angle(eu, x, y, z) : -M_PI;
    if (fu && ang < -RAD_SMALL)
        ku_bomb("nmg_radial_build_list(): fu_angle should not be negative\n");
    if (fu && ang > 2 * M_PI + RAD_SMALL)
        ku_bomb("nmg_radial_build_list(): fu_angle should not be > 2pi\n");
    struct nmg_radial *rad = (struct nmg_radial *)nmg_calloc(1, sizeof(*rad), RAD_LABEL);
    rad->l.magic = NMG_RADIAL_MAGIC;
    rad->eu = eu;
    rad->fu = fu;
    rad->s = s;
    rad->existing = existing;
    rad->ang = ang;
    return rad;
}

/* The trace of a built list: its extremes and every entry. */
static void rad_log_list(struct ku_list *hd, const struct nmg_radial *rmin,
                         const struct nmg_radial *rmax)
{
    ku_log("amin=%g min_eu=%p, amax=%g max_eu=%p\n", rmin->ang * RAD_DEG, (void *)rmin->eu,
           rmax->ang * RAD_DEG, (void *)rmax->eu);
    struct ku_list *p;
    for (p = hd->forw; p != hd; p = p->forw) {
        const struct nmg_radial *r = rad_of(p);
        ku_log("%p: eu=%p, fu=%p, ang=%g\n", (const void *)r, (void *)r->eu, (void *)r->fu,
               r->ang * RAD_DEG);
    }
}

/* Puts the wire entries set aside back at the front of hd, in order. */
static void rad_wires_back(struct ku_list *hd, struct ku_list *wires)
{
    while (wires->back != wires) {
        struct ku_list *w = wires->back;
        ku_list_dequeue(w);
        ku_list_append(hd, w);
    }
}

/* Moves the list head so the face entries start at the smallest angle;
 * fatal when the largest and smallest runs are not neighbours.  When every
 * face lies at one angle the whole list is one run, in order wherever it
 * starts, and stays as built.  Wire
 * entries have no angle: they are set aside while the face entries turn
 * and go back to the front, so a fan of wires and faces (which the
 * booleans make) orders like its faces alone. */
static void rad_rotate(struct ku_list *hd, struct nmg_radial *rmin, struct nmg_radial *rmax,
                       struct edgeuse *eu, const struct kn_tol *tol)
{
    struct ku_list wires;
    ku_list_init(&wires);
    while (hd->forw != hd && !rad_of(hd->forw)->fu) {
        struct ku_list *w = hd->forw;
        ku_list_dequeue(w);
        ku_list_insert(&wires, w);
    }
    struct nmg_radial *amax = rmax, *amin = rmin, *n;
    for (n = rad_step(hd, amax, 1); n != rmax; n = rad_step(hd, amax, 1)) {
        if (!rad_same_ang(n->ang, rmax->ang))
            break;
        amax = n;
    }
    if (n == rmax) {
        /* the walk came round: a fan of one angle (faces lying on each
         * other, which coplanar pieces of two shells make) */
        rad_wires_back(hd, &wires);
        return;
    }
    for (n = rad_step(hd, amin, 0); n != rmin; n = rad_step(hd, amin, 0)) {
        if (!rad_same_ang(n->ang, rmin->ang))
            break;
        amin = n;
    }
    if (rad_step(hd, amax, 1) != amin) {
        const fastf_t *a = eu->vu_p->v_p->vg_p->coord, *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
        rad_wires_back(hd, &wires);
        ku_log("  %f %f %f --- %f %f %f\n", a[0], a[1], a[2], b[0], b[1], b[2]);
        ku_log("amin=%g min_eu=%p, amax=%g max_eu=%p B\n", rmin->ang * RAD_DEG, (void *)rmin->eu,
               rmax->ang * RAD_DEG, (void *)rmax->eu);
        nmg_pr_radial_list(hd, tol);
        nmg_pr_fu_around_eu(eu, tol);
        ku_bomb("nmg_radial_build_list() min and max angle not adjacent in list (or list not "
                "monotone increasing)\n");
    }
    ku_list_dequeue(hd);
    ku_list_insert(&amin->l, hd);
    rad_wires_back(hd, &wires);
}

void nmg_radial_build_list(struct ku_list *hd, struct ku_ptbl *shell_tbl, int existing,
                           struct edgeuse *eu, const vect_t xvec, const vect_t yvec,
                           const vect_t zvec, const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu);
    if (nmg_debug & (RAD_DEBUG | NMG_DEBUG_BASIC))
        ku_log("nmg_radial_build_list(existing=%d, eu=%p)\n", existing, (void *)eu);
    if (KN_MAGSQ(xvec) < RAD_SMALL || KN_MAGSQ(yvec) < RAD_SMALL || KN_MAGSQ(zvec) < RAD_SMALL)
        ku_log("nmg_radial_build_list(): one or more input vector(s) 'xvec', 'yvec', 'zvec' is "
               "zero magnitude.\n");
    struct nmg_radial *rmin = NULL, *rmax = NULL;
    int nfaces = 0;
    struct edgeuse *teu = eu;
    struct ku_unwind unwind;
    ku_unwind_push(&unwind, rad_unwind_list, hd);
    do {
        struct nmg_radial *rad = rad_entry(teu, existing, xvec, yvec, zvec);
        if (rad->fu) {
            nfaces++;
            if (!rmin || rad->ang < rmin->ang || rad_same_ang(rad->ang, rmin->ang))
                rmin = rad;
            if (!rmax || rad->ang > rmax->ang || rad_same_ang(rad->ang, rmax->ang))
                rmax = rad;
        }
        nmg_radial_sorted_list_insert(hd, rad);
        if (nmg_debug & RAD_DEBUG)
            ku_log("\trad->eu = %p, rad->ang = %g\n", (void *)rad->eu, rad->ang);
        if (shell_tbl)
            ku_ptbl_ins_unique(shell_tbl, rad->s);
        teu = teu->radial_p->eumate_p;
    } while (teu != eu);
    if (nfaces >= 2)
        rad_rotate(hd, rmin, rmax, eu, tol);
    ku_unwind_pop(&unwind);
    if ((nmg_debug & RAD_DEBUG) && rmin)
        rad_log_list(hd, rmin, rmax);
}

void nmg_radial_merge_lists(struct ku_list *dest, struct ku_list *src, const struct kn_tol *tol)
{
    (void)tol;
    while (src->forw != src) {
        struct nmg_radial *rad = rad_of(src->forw);
        ku_list_dequeue(&rad->l);
        nmg_radial_sorted_list_insert(dest, rad);
    }
}

void nmg_radial_free_list(struct ku_list *hd)
{
    rad_free_entries(hd);
}

/* The next face entry after p circularly (wires passed), or null. */
static struct nmg_radial *rad_next_face(struct ku_list *hd, struct nmg_radial *p)
{
    struct ku_list *n = p->l.forw;
    for (int lap = 0; lap < 2; n = n->forw) {
        if (n == hd) {
            lap++;
            continue;
        }
        if (rad_of(n)->fu)
            return rad_of(n);
        if (n == &p->l)
            break;
    }
    return NULL;
}

/* Moves r to just after end. */
static void rad_move_after(struct nmg_radial *r, struct nmg_radial *end)
{
    ku_list_dequeue(&r->l);
    ku_list_append(&end->l, &r->l);
}

/* The entry of next's shell in start..end, searched from end back. */
static struct nmg_radial *rad_find_shell(struct nmg_radial *start, struct nmg_radial *end,
                                         const struct shell *s)
{
    for (struct nmg_radial *r = end;; r = rad_of(r->l.back)) {
        if (r->fu && r->s == s)
            return r;
        if (r == start)
            return NULL;
    }
}

/* Groups one run of equal angle by shell, each entry just before the next
 * face of its own shell; returns the run's last entry, or null when the
 * walk is over. */
static struct nmg_radial *rad_flip_run(struct ku_list *hd, struct nmg_radial *start, long len)
{
    struct nmg_radial *end = start;
    struct ku_list *p;
    for (p = start->l.forw; p != hd; p = p->forw) {
        struct nmg_radial *r = rad_of(p);
        if (r->fu && !rad_same_ang(r->ang, start->ang))
            break;
        end = r;
    }
    if (end == start)
        return end;
    struct nmg_radial *next = rad_next_face(hd, end);
    if (!next || next == start)
        return NULL;
    for (long guard = 0; start != end && next != start && guard < 2 * len; guard++) {
        struct nmg_radial *found = rad_find_shell(start, end, next->s);
        if (found == start) {
            start = rad_of(start->l.forw);
            rad_move_after(found, end);
        } else if (found == end) {
            end = rad_of(end->l.back);
        } else if (found) {
            rad_move_after(found, end);
        }
        next = rad_next_face(hd, next);
        if (!next)
            break;
    }
    return end;
}

void nmg_do_radial_flips(struct ku_list *hd)
{
    long len = (long)ku_list_len(hd);
    struct ku_list *p = hd->forw;
    while (p != hd) {
        struct nmg_radial *r = rad_of(p);
        if (!r->fu) {
            p = p->forw;
            continue;
        }
        double ang = r->ang;
        struct nmg_radial *end = rad_flip_run(hd, r, len);
        if (!end)
            return;
        /* on past the run and whatever it moved behind itself */
        for (p = end->l.forw; p != hd; p = p->forw)
            if (rad_of(p)->fu && !rad_same_ang(rad_of(p)->ang, ang))
                break;
    }
}

/* The direction of an edgeuse (end minus start). */
static void rad_dir(vect_t d, const struct edgeuse *eu)
{
    KN_VSUB2(d, eu->eumate_p->vu_p->v_p->vg_p->coord, eu->vu_p->v_p->vg_p->coord);
}

/* One face join: the new use's side against the reference direction goes
 * next to the predecessor's side along it. */
static void rad_join_faces(struct nmg_radial *prev, struct nmg_radial *rad, const vect_t ref_dir,
                           const vect_t xvec, const vect_t yvec, const vect_t zvec,
                           const struct kn_tol *tol)
{
    int dbg = nmg_debug & RAD_DEBUG;
    vect_t d;
    struct edgeuse *src = rad->eu, *dest = prev->eu;
    if (dbg) {
        ku_log("Before -- ");
        nmg_pr_fu_around_eu_vecs(dest, xvec, yvec, zvec, tol);
        nmg_pr_radial("prev:", prev);
        nmg_pr_radial(" rad:", rad);
    }
    rad_dir(d, dest);
    if (KN_VDOT(d, ref_dir) < -RAD_SMALL) {
        dest = dest->eumate_p;
        if (dbg)
            ku_log("dest_dir disagrees with eu1ref\n");
    } else if (dbg) {
        ku_log("dest_dir agrees with eu1ref\n");
    }
    rad_dir(d, src);
    if (KN_VDOT(d, ref_dir) > RAD_SMALL) {
        src = src->eumate_p;
        if (dbg)
            ku_log("src_dir agrees with eu1ref\n");
    } else if (dbg) {
        ku_log("src_dir disagrees with eu1ref\n");
    }
    if (dbg)
        ku_log("Joining dest_eu=%p to src_eu=%p\n", (void *)dest, (void *)src);
    nmg_je(dest, src);
    if (dbg) {
        ku_log("After -- ");
        nmg_pr_fu_around_eu_vecs(dest, xvec, yvec, zvec, tol);
    }
}

void nmg_do_radial_join(struct ku_list *hd, struct edgeuse *eu1ref, const vect_t xvec,
                        const vect_t yvec, const vect_t zvec, const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu1ref);
    if (nmg_debug & RAD_DEBUG)
        ku_log("nmg_do_radial_join() START\n");
    nmg_do_radial_flips(hd);
    vect_t ref_dir;
    rad_dir(ref_dir, eu1ref);
    if (nmg_debug & RAD_DEBUG) {
        ku_log("ref_dir = (%g %g %g)\n", ref_dir[0], ref_dir[1], ref_dir[2]);
        ku_log("At top of nmg_do_radial_join:\n");
        nmg_pr_radial_list(hd, tol);
    }
    int waiting;
    do {
        waiting = 0;
        struct ku_list *p;
        for (p = hd->forw; p != hd; p = p->forw) {
            struct nmg_radial *rad = rad_of(p);
            if (rad->existing)
                continue;
            struct nmg_radial *prev = rad_step(hd, rad, 0);
            if (!prev->existing) {
                waiting = 1;
                continue;
            }
            if (prev->fu && rad->fu) {
                rad_join_faces(prev, rad, ref_dir, xvec, yvec, zvec, tol);
            } else {
                nmg_je(prev->eu, rad->eu);
            }
            rad->existing = 1;
        }
    } while (waiting);
    if (nmg_debug & RAD_DEBUG)
        ku_log("nmg_do_radial_join() DONE\n\n");
}

/* Faceuse of eu when its face is a NURBS surface. */
static int rad_is_snurb(const struct edgeuse *eu)
{
    const struct faceuse *fu = nmg_find_fu_of_eu(eu);
    return fu && fu->f_p->g.magic_p && *fu->f_p->g.magic_p == NMG_FACE_G_SNURB_MAGIC;
}

/* The simple join: one pair each, one shell; the line ends up shared.
 * The uses paired radially run opposite ways, as every later angle-sorted
 * join of this fan assumes: two faces whose matching uses run the same way
 * (solids meeting along an edge) join through eu2's mate. */
static void rad_join_simple(struct edgeuse *eu1, struct edgeuse *eu2)
{
    if (eu2->vu_p->v_p == eu1->vu_p->v_p)
        eu2 = eu2->eumate_p;
    nmg_je(eu1, eu2);
    uint32_t *g1 = eu1->g.magic_p, *g2 = eu2->g.magic_p;
    if (!g1 && !g2) {
        nmg_edge_g(eu1);
        nmg_use_edge_g(eu2, eu1->g.magic_p);
    } else if (!g1) {
        nmg_use_edge_g(eu1, g2);
    } else if (!g2) {
        nmg_use_edge_g(eu2, g1);
    } else if (g1 != g2) {
        nmg_jeg((struct edge_g_lseg *)g1, (struct edge_g_lseg *)g2);
    }
}

/* Every face entry's angle is at least its predecessor's. */
static void rad_verify_monotone(struct ku_list *hd, const struct kn_tol *tol)
{
    double prev = -1e300;
    struct ku_list *p;
    for (p = hd->forw; p != hd; p = p->forw) {
        struct nmg_radial *r = rad_of(p);
        if (!r->fu)
            continue;
        if (r->ang < prev) {
            nmg_pr_radial_list(hd, tol);
            ku_log(" previous angle=%g > current=%g\n", prev * RAD_DEG, r->ang * RAD_DEG);
            ku_bomb("nmg_radial_verify_monotone() not monotone increasing\n");
        }
        prev = r->ang;
    }
}

/* The trace of a join: both fans, both lists and the shells taking part. */
static void rad_log_join(const struct edgeuse *eu1ref, const struct edgeuse *eu2ref,
                         const struct ku_list *l1, const struct ku_list *l2,
                         const struct ku_ptbl *shells, const vect_t x, const vect_t y,
                         const vect_t z, const struct kn_tol *tol)
{
    ku_log("\tJoining eu1ref=%p e=%p to eu2ref=%p e=%p\n", (const void *)eu1ref,
           (const void *)eu1ref->e_p, (const void *)eu2ref, (const void *)eu2ref->e_p);
    ku_log("Faces around eu1:\n");
    nmg_pr_fu_around_eu_vecs(eu1ref, x, y, z, tol);
    nmg_pr_radial_list(l1, tol);
    ku_log("Faces around eu2:\n");
    nmg_pr_fu_around_eu_vecs(eu2ref, x, y, z, tol);
    nmg_pr_radial_list(l2, tol);
    nmg_pr_ptbl("Participating shells", shells, 1);
}

void nmg_radial_join_eu_NEW(struct edgeuse *eu1, struct edgeuse *eu2, const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    KN_CK_TOL(tol);
    if (eu1->e_p == eu2->e_p)
        return;
    const struct vertex *a, *b;
    mesh_shared_ends(eu1, eu2, "nmg_radial_join_eu_NEW", &a, &b);
    if (kn_pnt3_pnt3_equal(a->vg_p->coord, b->vg_p->coord, tol))
        ku_bomb("nmg_radial_join_eu_NEW(): 0 length edge (geometry)\n");
    if (nmg_debug & RAD_DEBUG)
        ku_log("nmg_radial_join_eu_NEW(eu1=%p, eu2=%p) e1=%p, e2=%p\n", (void *)eu1, (void *)eu2,
               (void *)eu1->e_p, (void *)eu2->e_p);
    struct faceuse *fu1 = nmg_find_fu_of_eu(eu1), *fu2 = nmg_find_fu_of_eu(eu2);
    if (fu1 && fu2 && fu1->orientation != fu2->orientation) {
        eu2 = eu2->eumate_p;
        fu2 = nmg_find_fu_of_eu(eu2);
        if (fu1->orientation != fu2->orientation)
            ku_bomb("nmg_radial_join_eu_NEW(): Cannot find matching orientations for "
                    "faceuses\n");
    }
    if (eu1->eumate_p->radial_p == eu1 && eu2->eumate_p->radial_p == eu2 &&
        nmg_find_s_of_eu(eu1) == nmg_find_s_of_eu(eu2)) {
        rad_join_simple(eu1, eu2);
        return;
    }
    if (rad_is_snurb(eu1) || rad_is_snurb(eu2))
        return;
    struct edgeuse *eu1ref;
    if (fu1)
        eu1ref = fu1->orientation == OT_SAME ? eu1 : eu1->eumate_p;
    else
        eu1ref = nmg_find_ot_same_eu_of_e(eu1->e_p);
    struct edgeuse *eu2ref = eu2->vu_p->v_p == eu1ref->vu_p->v_p ? eu2 : eu2->eumate_p;
    vect_t xvec, yvec, zvec;
    nmg_eu_2vecs_perp(xvec, yvec, zvec, eu1ref, tol);
    struct ku_list list1, list2;
    ku_list_init(&list1);
    ku_list_init(&list2);
    struct ku_ptbl shells;
    ku_ptbl_init(&shells, 64, " &shell_tbl");
    struct rad_join join = { { &list1, &list2 }, &shells };
    struct ku_unwind unwind;
    ku_unwind_push(&unwind, rad_unwind_join, &join);
    nmg_radial_build_list(&list1, &shells, 1, eu1ref, xvec, yvec, zvec, tol);
    nmg_radial_build_list(&list2, &shells, 0, eu2ref, xvec, yvec, zvec, tol);
    if (nmg_debug & RAD_DEBUG)
        rad_log_join(eu1ref, eu2ref, &list1, &list2, &shells, xvec, yvec, zvec, tol);
    nmg_radial_merge_lists(&list1, &list2, tol);
    rad_verify_monotone(&list1, tol);
    if (nmg_debug & RAD_DEBUG) {
        ku_log("Before nmg_do_radial_join():\n");
        ku_log("xvec=(%g %g %g), yvec=(%g %g %g), zvec=(%g %g %g)\n", xvec[0], xvec[1], xvec[2],
               yvec[0], yvec[1], yvec[2], zvec[0], zvec[1], zvec[2]);
        nmg_pr_radial_list(&list1, tol);
    }
    nmg_do_radial_join(&list1, eu1ref, xvec, yvec, zvec, tol);
    ku_unwind_pop(&unwind);
    ku_ptbl_free(&shells);
    nmg_radial_free_list(&list1);
}
