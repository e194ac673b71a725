/*
 * prep_unbounded.cpp: bounds for unbounded solids that only finite
 * regions use.  A half-space intersected with or subtracted from finite
 * solids matters only inside the boxes of the regions that use it, so it
 * takes the union of those boxes as its own and the space partition lists
 * it only in the cells they touch: a ray that misses them never shoots
 * it, and its segments never pull its regions into the evaluation.
 *
 * Invariant: a solid is bounded only when every region that uses it has a
 * finite box; the boxes are all measured before any solid changes, so the
 * result does not depend on the order of the solids.  A region's box
 * holds all of its material, so the partitions of every ray stay the same.
 */
#include <math.h>
#include <string.h>

#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "prep_internal.h"

/* One box: min[3], max[3]; empty is +inf .. -inf. */
struct unb_box {
    double min[3], max[3];
};

/* The state of a region's box in the cache. */
enum { UNB_UNKNOWN = 0, UNB_FINITE, UNB_UNBOUNDED };

struct unb_frame {
    const union tree *tp;
    int done; /* operands already measured */
};

/* A growable pair of stacks for the walk of one tree. */
struct unb_walk {
    struct unb_frame *frames;
    struct unb_box *boxes;
    size_t nframes, nboxes, cap;
};

static void unb_box_empty(struct unb_box *b)
{
    KN_VSETALL(b->min, INFINITY);
    KN_VSETALL(b->max, -INFINITY);
}

static void unb_box_all(struct unb_box *b)
{
    KN_VSETALL(b->min, -INFINITY);
    KN_VSETALL(b->max, INFINITY);
}

static int unb_box_is_empty(const struct unb_box *b)
{
    return b->min[0] > b->max[0] || b->min[1] > b->max[1] || b->min[2] > b->max[2];
}

static int unb_box_is_finite(const struct unb_box *b)
{
    for (int i = 0; i < 3; i++)
        if (!isfinite(b->min[i]) || !isfinite(b->max[i]))
            return 0;
    return 1;
}

static void unb_walk_reserve(struct unb_walk *w)
{
    if (w->nframes + 2 < w->cap && w->nboxes + 2 < w->cap)
        return;
    w->cap = w->cap ? 2 * w->cap : 64;
    w->frames = (struct unb_frame *)ku_realloc(w->frames, w->cap * sizeof(*w->frames),
                                               "unbounded solid walk frames");
    w->boxes = (struct unb_box *)ku_realloc(w->boxes, w->cap * sizeof(*w->boxes),
                                            "unbounded solid walk boxes");
}

static void unb_push_frame(struct unb_walk *w, const union tree *tp, int done)
{
    unb_walk_reserve(w);
    w->frames[w->nframes].tp = tp;
    w->frames[w->nframes].done = done;
    w->nframes++;
}

static struct unb_box *unb_push_box(struct unb_walk *w)
{
    unb_walk_reserve(w);
    return &w->boxes[w->nboxes++];
}

/* The box of a leaf solid: 0, or -1 for a dead one. */
static int unb_solid_box(const struct soltab *stp, struct unb_box *b)
{
    if (!(stp->st_aradius > 0))
        return -1;
    if (isinf(stp->st_aradius)) {
        unb_box_all(b);
        return 0;
    }
    KN_VMOVE(b->min, stp->st_min);
    KN_VMOVE(b->max, stp->st_max);
    return 0;
}

/* Combine the operand boxes of a finished operator node in place. */
static void unb_combine(struct unb_walk *w, int op)
{
    if (op == OP_NOT || op == OP_GUARD || op == OP_XNOP) {
        /* the complement may hold any point: no bound */
        unb_box_all(&w->boxes[w->nboxes - 1]);
        return;
    }
    struct unb_box *r = &w->boxes[--w->nboxes];
    struct unb_box *l = &w->boxes[w->nboxes - 1];
    if (op == OP_INTERSECT) {
        KN_VMAX(l->min, r->min);
        KN_VMIN(l->max, r->max);
    } else if (op != OP_SUBTRACT) {
        KN_VMIN(l->min, r->min);
        KN_VMAX(l->max, r->max);
    }
}

/* The box of a region's tree without recursion (trees may be deep): 0,
 * or -1 for a tree it cannot bound. */
static int unb_tree_box(struct unb_walk *w, const union tree *root, struct unb_box *out)
{
    w->nframes = w->nboxes = 0;
    unb_push_frame(w, root, 0);
    while (w->nframes > 0) {
        struct unb_frame f = w->frames[--w->nframes];
        int op = f.tp->tr_op;
        int arity = db_tree_op_arity(op);
        if (arity == DB_TREE_ARITY_LEAF) {
            struct unb_box *b = unb_push_box(w);
            if (op == OP_NOP) {
                unb_box_empty(b);
            } else if (op != OP_SOLID || unb_solid_box(f.tp->tr_a.tu_stp, b) < 0) {
                return -1;
            }
        } else if (arity == DB_TREE_ARITY_UNKNOWN) {
            return -1;
        } else if (f.done) {
            unb_combine(w, op);
        } else {
            unb_push_frame(w, f.tp, 1);
            if (arity == DB_TREE_ARITY_BINARY)
                unb_push_frame(w, f.tp->tr_b.tb_right, 0);
            unb_push_frame(w, f.tp->tr_b.tb_left, 0);
        }
    }
    *out = w->boxes[0];
    return 0;
}

/* The cached box of a region: UNB_FINITE (box set) or UNB_UNBOUNDED. */
static int unb_region_box(struct unb_walk *w, struct region *regp, unsigned char *state,
                          struct unb_box *boxes)
{
    int bit = regp->reg_bit;
    if (state[bit] == UNB_UNKNOWN) {
        struct unb_box b;
        int ok = unb_tree_box(w, regp->reg_treetop, &b) == 0 &&
                 (unb_box_is_empty(&b) || unb_box_is_finite(&b));
        state[bit] = ok ? UNB_FINITE : UNB_UNBOUNDED;
        boxes[bit] = b;
    }
    return state[bit];
}

/* The union of the boxes of the regions that use stp: 1 with *out set
 * when all are finite and some is not empty, else 0. */
static int unb_solid_bound(struct unb_walk *w, const struct soltab *stp, unsigned char *state,
                           struct unb_box *boxes, struct unb_box *out)
{
    unb_box_empty(out);
    for (int64_t k = 0; k < stp->st_regions.end; k++) {
        struct region *regp = (struct region *)stp->st_regions.buffer[k];
        if (unb_region_box(w, regp, state, boxes) != UNB_FINITE)
            return 0;
        const struct unb_box *b = &boxes[regp->reg_bit];
        if (unb_box_is_empty(b))
            continue;
        KN_VMIN(out->min, b->min);
        KN_VMAX(out->max, b->max);
    }
    return !unb_box_is_empty(out);
}

static void unb_apply(struct soltab *stp, const struct unb_box *b, double pad)
{
    for (int i = 0; i < 3; i++) {
        stp->st_min[i] = b->min[i] - pad;
        stp->st_max[i] = b->max[i] + pad;
    }
    KN_VADD2(stp->st_center, stp->st_min, stp->st_max);
    KN_VSCALE(stp->st_center, stp->st_center, 0.5);
    vect_t diag;
    KN_VSUB2(diag, stp->st_max, stp->st_min);
    stp->st_aradius = stp->st_bradius = 0.5 * KN_MAGNITUDE(diag);
}

/* Read from the table of solids by number when there is one: its
 * entries are fetched independently, where a chain is one dependent
 * cache miss after another. */
static int unb_any_unbounded(const struct rt_i *rtip)
{
    if (rtip->rti_Solids) {
        for (size_t i = 0; i < rtip->nsolids + 8; i++)
            if (rtip->rti_Solids[i] && isinf(rtip->rti_Solids[i]->st_aradius))
                return 1;
        return 0;
    }
    for (int i = 0; i < RT_NHASH; i++) {
        const struct soltab *stp;
        KU_LIST_FOR(stp, const struct soltab, &rtip->rti_solidheads[i])
        if (isinf(stp->st_aradius))
            return 1;
    }
    return 0;
}

void rt_prep_bound_unbounded(struct rt_i *rtip)
{
    if (rtip->nregions == 0 || !unb_any_unbounded(rtip))
        return;
    unsigned char *state =
        (unsigned char *)ku_calloc(rtip->nregions, 1, "unbounded solid region states");
    struct unb_box *boxes = (struct unb_box *)ku_malloc(rtip->nregions * sizeof(*boxes),
                                                        "unbounded solid region boxes");
    struct soltab **bounded = (struct soltab **)ku_malloc(rtip->nsolids * sizeof(*bounded),
                                                          "unbounded solids bounded");
    struct unb_box *bounds = (struct unb_box *)ku_malloc(rtip->nsolids * sizeof(*bounds),
                                                         "unbounded solid bounds");
    struct unb_walk w;
    memset(&w, 0, sizeof(w));
    size_t n = 0;
    /* Measure every region first: a solid bounded early must not shrink
     * the box of a region measured later. */
    for (int i = 0; i < RT_NHASH; i++) {
        struct soltab *stp;
        KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[i])
        {
            if (isinf(stp->st_aradius) && n < rtip->nsolids &&
                unb_solid_bound(&w, stp, state, boxes, &bounds[n]))
                bounded[n++] = stp;
        }
    }
    for (size_t k = 0; k < n; k++)
        unb_apply(bounded[k], &bounds[k], rtip->rti_tol.dist);
    if (w.cap) {
        ku_free(w.frames, "unbounded solid walk frames");
        ku_free(w.boxes, "unbounded solid walk boxes");
    }
    ku_free(bounds, "unbounded solid bounds");
    ku_free(bounded, "unbounded solids bounded");
    ku_free(boxes, "unbounded solid region boxes");
    ku_free(state, "unbounded solid region states");
}
