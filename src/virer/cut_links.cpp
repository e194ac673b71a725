/*
 * cut_links.cpp: the neighbour links of the space partition's leaves, so
 * that the cell walk starts each descent next to the cell it left instead
 * of at the root.
 *
 * Invariant: after rt_cut_link_cells every leaf below the root holds, per
 * face, the smallest node that holds every cell across that face (null
 * only on the root's boundary), and its box_walk_skip says whether it
 * lists nothing or only solids that every leaf lists; rti_cut_linked is then 1, and
 * any later split clears it.  A link that is only a good guess would be
 * safe (the walk checks the leaf it reaches), but a null link must mean the
 * root's boundary: the walk's leaf check leaves that face open.
 */
#include <string.h>

#include "ku/malloc.h"
#include "ku/parallel.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "cut_private.h"

/* Subtrees this deep are linked by the workers, one at a time each. */
#define LINK_TASK_DEPTH 8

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

/* The face links of cut node cutp's left (side 0) or right (side 1)
 * child: its own faces', but across the cut the other child. */
static void link_child_faces(const union cutter *cutp, const union cutter *const links[6],
                             int side, const union cutter *child[6])
{
    const int a = cutp->cn.cut_axis;
    for (int f = 0; f < 6; f++)
        child[f] = links[f];
    child[LINK_FACE(a, !side)] = side ? cutp->cn.cut_left : cutp->cn.cut_right;
}

/* Links of the subtree at cutp, whose faces lead to links[]; recursion
 * as deep as the tree. */
static void link_subtree(union cutter *cutp, const union cutter *const links[6])
{
    if (cutp->cut_type == CUT_BOXNODE) {
        for (int f = 0; f < 6; f++)
            cutp->bn.box_links[f] = link_settle(links[f], f, cutp->bn.box_min, cutp->bn.box_max);
        cutp->bn.box_walk_skip =
            cutp->bn.box_count == 0 && cutp->bn.box_piece_count == 0 ? RT_CELL_SKIP_EMPTY : 0;
        return;
    }
    if (cutp->cut_type != CUT_CUTNODE)
        return;
    const union cutter *child[6];
    link_child_faces(cutp, links, 0, child);
    link_subtree(cutp->cn.cut_left, child);
    link_child_faces(cutp, links, 1, child);
    link_subtree(cutp->cn.cut_right, child);
}

/* A subtree to link and the links of its faces. */
struct link_task {
    union cutter *cutp;
    const union cutter *links[6];
};

struct link_tasks {
    struct link_task *task;
    size_t count;
    size_t next; /* the next task to claim (atomic) */
};

/* The subtrees LINK_TASK_DEPTH below cutp (or the leaves above that
 * depth) as tasks, in the order link_subtree reaches them. */
static void link_gather(union cutter *cutp, const union cutter *const links[6], int depth,
                        struct link_task *out, size_t *n)
{
    if (cutp->cut_type != CUT_CUTNODE || depth == LINK_TASK_DEPTH) {
        out[*n].cutp = cutp;
        memcpy(out[*n].links, links, sizeof(out[*n].links));
        ++*n;
        return;
    }
    const union cutter *child[6];
    link_child_faces(cutp, links, 0, child);
    link_gather(cutp->cn.cut_left, child, depth + 1, out, n);
    link_child_faces(cutp, links, 1, child);
    link_gather(cutp->cn.cut_right, child, depth + 1, out, n);
}

/* Workers write only the leaves of the subtrees they claim and read the
 * finished tree. */
static void link_worker(int id, void *data)
{
    struct link_tasks *t = (struct link_tasks *)data;
    size_t k;

    (void)id;
    while ((k = __atomic_fetch_add(&t->next, 1, __ATOMIC_RELAXED)) < t->count)
        link_subtree(t->task[k].cutp, t->task[k].links);
}

/* Calls fn on every leaf below cutp, left before right. */
static void link_each_leaf(union cutter *cutp, void (*fn)(struct boxnode *, void *), void *data)
{
    while (cutp->cut_type == CUT_CUTNODE) {
        link_each_leaf(cutp->cn.cut_left, fn, data);
        cutp = cutp->cn.cut_right;
    }
    if (cutp->cut_type == CUT_BOXNODE)
        fn(&cutp->bn, data);
}

/* Leaves, and per solid number the leaves listing it. */
struct link_counts {
    uint32_t *per_solid;
    uint32_t leaves;
    uint32_t marked; /* leaves of solids listed everywhere */
};

static void link_count_leaf(struct boxnode *bp, void *data)
{
    struct link_counts *c = (struct link_counts *)data;

    c->leaves++;
    for (size_t i = 0; i < bp->box_count; i++)
        c->per_solid[bp->box_solids[i]->st_bit]++;
}

/* A leaf of whole solids that every leaf lists: once a ray has been
 * through one listed leaf it has met them all. */
static void link_mark_everywhere(struct boxnode *bp, void *data)
{
    struct link_counts *c = (struct link_counts *)data;

    if (bp->box_count == 0 || bp->box_piece_count > 0)
        return;
    for (size_t i = 0; i < bp->box_count; i++)
        if (c->per_solid[bp->box_solids[i]->st_bit] != c->leaves)
            return;
    bp->box_walk_skip |= RT_CELL_SKIP_EVERYWHERE;
    c->marked++;
}

/* The everywhere bits of the leaves, and the infinite box's when some
 * leaf has it.  Only unbounded solids are listed in every leaf of any
 * tree worth walking, so a partition without them is not counted. */
static void link_everywhere(struct rt_i *rtip)
{
    struct boxnode *ibox = &rtip->rti_infinite_box.bn;
    struct link_counts c;

    ibox->box_walk_skip = 0;
    if (ibox->box_count == 0 || rtip->nsolids == 0)
        return;
    c.per_solid = (uint32_t *)ku_calloc(rtip->nsolids, sizeof(uint32_t), "leaves per solid");
    c.leaves = 0;
    c.marked = 0;
    link_each_leaf(&rtip->rti_cut_root, link_count_leaf, &c);
    link_each_leaf(&rtip->rti_cut_root, link_mark_everywhere, &c);
    ku_free(c.per_solid, "leaves per solid");
    if (c.marked > 0)
        ibox->box_walk_skip = RT_CELL_SKIP_EVERYWHERE;
}

void rt_cut_link_cells(struct rt_i *rtip, size_t ncpu)
{
    const union cutter *none[6] = { 0, 0, 0, 0, 0, 0 };
    struct link_tasks t;

    if (ncpu <= 1) {
        link_subtree(&rtip->rti_cut_root, none);
        link_everywhere(rtip);
        rtip->rti_cut_linked = 1;
        return;
    }
    t.task = (struct link_task *)ku_malloc(
        ((size_t)1 << LINK_TASK_DEPTH) * sizeof(struct link_task), "link tasks");
    t.count = 0;
    t.next = 0;
    link_gather(&rtip->rti_cut_root, none, 0, t.task, &t.count);
    ku_parallel(link_worker, ncpu, &t);
    ku_free(t.task, "link tasks");
    link_everywhere(rtip);
    rtip->rti_cut_linked = 1;
}
