/*
 * cut_links.cpp: the neighbour links of the space partition's leaves, so
 * that the cell walk starts each descent next to the cell it left instead
 * of at the root.
 *
 * Invariant: after rt_cut_link_cells every leaf below the root holds, per
 * face, the smallest node that holds every cell across that face (null
 * only on the root's boundary) and rti_cut_linked is 1; any later split
 * clears rti_cut_linked.  A link that is only a good guess would still be
 * safe (the walk checks the leaf it reaches), but a null link must mean the
 * root's boundary: the walk's leaf check leaves that face open.
 */
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "cut_private.h"

/* Face index of axis and side (0 the min face, 1 the max face). */
#define LINK_FACE(axis, side) (2 * (axis) + (side))

/* The link of the face of the box min..max settled as deep as it goes:
 * below target, the one child that holds every cell touching the face. */
static const union cutter *link_settle(const union cutter *target, int face, const fastf_t *min,
                                       const fastf_t *max)
{
    const int axis = face / 2, high = face & 1;

    while (target && target->cut_type == CUT_CUTNODE) {
        const int a = target->cn.cut_axis;
        const double cp = target->cn.cut_point;
        if (a == axis)
            /* Across the max face the cells touching it are the low ones. */
            target = high ? target->cn.cut_left : target->cn.cut_right;
        else if (cp <= min[a])
            target = target->cn.cut_right;
        else if (cp >= max[a])
            target = target->cn.cut_left;
        else
            break;
    }
    return target;
}

/* Links of the subtree at cutp, whose faces lead to links[]; recursion
 * as deep as the tree. */
static void link_subtree(union cutter *cutp, const union cutter *const links[6])
{
    if (cutp->cut_type == CUT_BOXNODE) {
        for (int f = 0; f < 6; f++)
            cutp->bn.box_links[f] = link_settle(links[f], f, cutp->bn.box_min, cutp->bn.box_max);
        return;
    }
    if (cutp->cut_type != CUT_CUTNODE)
        return;
    const int a = cutp->cn.cut_axis;
    const union cutter *child[6];
    for (int f = 0; f < 6; f++)
        child[f] = links[f];
    child[LINK_FACE(a, 1)] = cutp->cn.cut_right;
    link_subtree(cutp->cn.cut_left, child);
    child[LINK_FACE(a, 1)] = links[LINK_FACE(a, 1)];
    child[LINK_FACE(a, 0)] = cutp->cn.cut_left;
    link_subtree(cutp->cn.cut_right, child);
}

void rt_cut_link_cells(struct rt_i *rtip)
{
    const union cutter *none[6] = { 0, 0, 0, 0, 0, 0 };

    link_subtree(&rtip->rti_cut_root, none);
    rtip->rti_cut_linked = 1;
}
