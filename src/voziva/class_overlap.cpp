/*
 * class_overlap.cpp: a face loop lying on the other shell that matches
 * none of its loops, judged by a loop of the other shell that covers the
 * same patch from across one of its edges.
 *
 * Where two surfaces cross at a moderate angle, the strip along the
 * crossing narrower than about two tolerances lies within tolerance of
 * both, and the cutting leaves small loops of each shell there that share
 * their edges but not their subdivision (a quad of one shell against two
 * triangles of the other).  Judged by the order of the faces round an
 * edge, which for such near-flat fans is noise, both copies could be
 * dropped (a hole) or both kept (a doubled patch).  Judged as lying on the
 * other shell, shared or opposite by the sense in which both loops run
 * along the common edge, each copy of the strip gets the class of a
 * coinciding face, and the action tables keep exactly one.
 *
 * Invariant: the test is symmetric in the two loops (both on the same side
 * of their common edge, each within tolerance of the other's plane), so
 * classing either shell against the other finds the same pairs with the
 * same answer.
 */
#include <math.h>

#include "class_internal.h"
#include "ku/log.h"
#include "voziva/nmg_info.h"

/* The plane of fu's face as stored, or null for a face on a surface. */
static const fastf_t *class_overlap_plane(const struct faceuse *fu)
{
    const struct face *f = fu->f_p;
    if (!f->g.magic_p || *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC)
        return NULL;
    return f->g.plane_p->N;
}

/* 1 when every vertex of lu lies within tolerance of plane pl. */
static int class_overlap_in_plane(const struct loopuse *lu, const fastf_t *pl,
                                  const struct kn_tol *tol)
{
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
        if (fabs(KN_VDOT(pl, p) - pl[3]) > tol->dist)
            return 0;
    }
    return 1;
}

/* The class of lu (an OT_SAME face loop) from the loop of ur, an edgeuse
 * of an OT_SAME face of the other shell on the edge of lu's eu, or
 * NMG_CLASS_Unknown when that loop does not cover lu's side of the edge
 * in lu's plane. */
static int class_overlap_pair(const struct loopuse *lu, const struct edgeuse *eu, const vect_t left,
                              const struct edgeuse *ur, const struct kn_tol *tol)
{
    const struct loopuse *lr = ur->up.lu_p;
    vect_t left_r;
    if (nmg_find_eu_leftvec(left_r, ur) < 0 || KN_VDOT(left, left_r) <= 0)
        return NMG_CLASS_Unknown;
    const fastf_t *pl = class_overlap_plane(lu->up.fu_p);
    const fastf_t *pl_r = class_overlap_plane(lr->up.fu_p);
    if (!pl || !pl_r || !class_overlap_in_plane(lu, pl_r, tol) ||
        !class_overlap_in_plane(lr, pl, tol))
        return NMG_CLASS_Unknown;
    return ur->vu_p->v_p == eu->vu_p->v_p ? NMG_CLASS_AonBshared : NMG_CLASS_AonBanti;
}

/* Whichever of ur and its mate lies in a loop of an OT_SAME face of s, or
 * null when neither does. */
static const struct edgeuse *class_overlap_same(const struct edgeuse *ur, const struct shell *s)
{
    const struct edgeuse *two[2] = { ur, ur->eumate_p };
    for (const struct edgeuse *u : two) {
        if (*u->up.magic_p != NMG_LOOPUSE_MAGIC)
            continue;
        const struct loopuse *l = u->up.lu_p;
        if (*l->up.magic_p == NMG_FACEUSE_MAGIC && l->up.fu_p->s_p == s &&
            l->up.fu_p->orientation == OT_SAME)
            return u;
    }
    return NULL;
}

int class_lu_overlap(const struct loopuse *lu, const struct shell *s, const struct kn_tol *tol)
{
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        return NMG_CLASS_Unknown;
    /* the outward use: its edges run counter-clockwise about the normal */
    const struct loopuse *l = lu->up.fu_p->orientation == OT_SAME ? lu : lu->lumate_p;
    if (*l->up.magic_p != NMG_FACEUSE_MAGIC || l->up.fu_p->orientation != OT_SAME)
        return NMG_CLASS_Unknown;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &l->down_hd)
    {
        vect_t left;
        if (nmg_find_eu_leftvec(left, eu) < 0)
            continue;
        const struct edgeuse *r = eu;
        do {
            const struct edgeuse *ur = class_overlap_same(r, s);
            int c = ur ? class_overlap_pair(l, eu, left, ur, tol) : NMG_CLASS_Unknown;
            if (c != NMG_CLASS_Unknown) {
                if (class_trace())
                    ku_log("\tloop %p covers the patch of lu %p: %s\n", (const void *)ur->up.lu_p,
                           (const void *)lu, nmg_class_name(c));
                return c;
            }
            r = r->radial_p->eumate_p;
        } while (r != eu);
    }
    return NMG_CLASS_Unknown;
}
