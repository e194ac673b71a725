/*
 * pt_fu.cpp: a point against one loop of a face, and the crack test of an
 * edgeuse.
 *
 * The point is taken into the face's plane; it is on the loop when it lies
 * within the distance tolerance of an edge, otherwise in or out by the
 * crossing rule in the plane, answered for the area the loop bounds (for a
 * hole, in means outside it).  Invariant: read-only; nothing allocates.
 */
#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_plane.h"

/* pt lies outside l's box by more than dist on some axis. */
static int pt_fu_outside_box(const point_t pt, const struct loop_g *lg, const struct kn_tol *tol)
{
    for (int i = 0; i < 3; i++)
        if (pt[i] < lg->min_pt[i] - tol->dist || pt[i] > lg->max_pt[i] + tol->dist)
            return 1;
    return 0;
}

/* The plane of lu's face: the stored plane, else lu's Newell plane. */
static void pt_fu_face_plane(plane_t pl, const struct loopuse *lu)
{
    const struct face *f = lu->up.fu_p->f_p;
    NMG_CK_FACE(f);
    if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
        KN_HMOVE(pl, f->g.plane_p->N);
        return;
    }
    nmg_loop_plane_newell(lu, pl);
}

/* Squared distance from p to the segment a-b. */
static double pt_fu_seg_distsq(const point_t p, const point_t a, const point_t b)
{
    vect_t ab, ap;
    KN_VSUB2(ab, b, a);
    KN_VSUB2(ap, p, a);
    double m = KN_MAGSQ(ab);
    double t = m > 0 ? KN_VDOT(ap, ab) / m : 0.0;
    if (t < 0)
        t = 0;
    else if (t > 1)
        t = 1;
    point_t c;
    KN_VJOIN1(c, a, t, ab);
    vect_t d;
    KN_VSUB2(d, p, c);
    return KN_MAGSQ(d);
}

/* 1 when p lies inside lu's polygon by the crossing rule in the plane whose
 * normal is n (the axis of n's largest component is dropped). */
static int pt_fu_crossing(const point_t p, const struct loopuse *lu, const vect_t n)
{
    int drop = 0;
    if (fabs(n[1]) > fabs(n[drop]))
        drop = 1;
    if (fabs(n[2]) > fabs(n[drop]))
        drop = 2;
    int u = (drop + 1) % 3, v = (drop + 2) % 3;
    int inside = 0;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        const fastf_t *a = eu->vu_p->v_p->vg_p->coord;
        const fastf_t *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
        if ((a[v] > p[v]) == (b[v] > p[v]))
            continue;
        double x = a[u] + (p[v] - a[v]) * (b[u] - a[u]) / (b[v] - a[v]);
        if (p[u] < x)
            inside = !inside;
    }
    return inside;
}

int nmg_eu_is_part_of_crack(const struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC)
        return 0;
    const struct loopuse *lu = eu->up.lu_p;
    const struct vertex *start = eu->vu_p->v_p;
    const struct vertex *end = eu->eumate_p->vu_p->v_p;
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &end->vu_hd)
    {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *o = vu->up.eu_p;
        if (o != eu && o->up.lu_p == lu && o->eumate_p->vu_p->v_p == start)
            return 1;
    }
    return 0;
}

int nmg_class_pnt_lu_except(const point_t pt, const struct loopuse *lu, const struct edge *e_p,
                            struct ku_list *vlfree, const struct kn_tol *tol)
{
    (void)vlfree;
    NMG_CK_LOOPUSE(lu);
    KN_CK_TOL(tol);
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        ku_bomb("nmg_class_pnt_lu_except() loopuse is not in a face\n");
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC) {
        ku_log("%s:%d Improper use of nmg_class_pnt_lu_except(pt(%g %g %g), vu)\n", __FILE__,
               __LINE__, pt[0], pt[1], pt[2]);
        ku_bomb("giving up\n");
    }
    plane_t pl;
    pt_fu_face_plane(pl, lu);
    double off = KN_VDOT(pl, pt) - pl[3];
    if (fabs(off) > tol->dist)
        ku_log("nmg_class_pnt_lu_except() ERROR, point (%g, %g, %g)\nnot on face %g %g %g %g, "
               "\ndist=%g\n",
               pt[0], pt[1], pt[2], pl[0], pl[1], pl[2], pl[3], off);
    point_t p;
    KN_VJOIN1(p, pt, -off, pl);
    int ret;
    if (lu->l_p->lg_p && pt_fu_outside_box(p, lu->l_p->lg_p, tol)) {
        if (lu->orientation == OT_SAME) {
            ret = NMG_CLASS_AoutB;
        } else if (lu->orientation == OT_OPPOSITE) {
            ret = NMG_CLASS_AinB;
        } else {
            ku_log("What kind of loop is this anyway? %s?\n", nmg_orientation(lu->orientation));
            ku_bomb("");
        }
    } else {
        ret = -2;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            if (eu->e_p == e_p)
                continue;
            if (pt_fu_seg_distsq(p, eu->vu_p->v_p->vg_p->coord,
                                 eu->eumate_p->vu_p->v_p->vg_p->coord) < tol->dist_sq) {
                ret = NMG_CLASS_AonBshared;
                break;
            }
        }
        if (ret != NMG_CLASS_AonBshared) {
            int inside = pt_fu_crossing(p, lu, pl);
            if (lu->orientation == OT_OPPOSITE)
                inside = !inside;
            ret = inside ? NMG_CLASS_AinB : NMG_CLASS_AoutB;
        }
    }
    if (nmg_debug & 0x2000000)
        ku_log("nmg_class_pnt_lu_except() returns %d\n", ret);
    return ret;
}
