/*
 * cut_build.cpp: cutting the space partition of an instance whose root
 * lists whole solids only (no piece lists).  Each cell being cut carries
 * copies of its solids' boxes, so the passes of a level stream through
 * arrays instead of visiting every solid record (at a million solids each
 * visit is a cache miss), and a cell gets its solid list once it is final,
 * sized to what it holds.  The passes of the cells near the root are split
 * over the workers; the cells below are cut one per worker at a time.
 *
 * Invariant: the tree is the one rt_ct_optim and then
 * rt_split_mostly_empty_cells make from the same root: the same tests on
 * the same values, and each child's solids in the order the fills of
 * cut_split.cpp give them (the parent's list read backwards).  A cell is
 * owned by one worker at a time; the queue of waiting cells is only
 * touched under RT_SEM_MODEL.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

#include "ku/malloc.h"
#include "ku/parallel.h"
#include "ku/sem.h"
#include "virer/functab.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "cut_private.h"

/* A cell at least this large has its passes split over the workers. */
#define CUT_SPREAD_MIN ((size_t)1 << 16)
/* A worker hands the right child of a cell at least this large to the
 * queue, for an idle worker to take. */
#define CUT_TASK_MIN          ((size_t)2048)
#define CUT_IDLE_MICROSECONDS 50

/* Entry flags: the solid is unbounded (in every cell its classification
 * keeps it in); its row classifies it against cells. */
#define CUT_ENT_UNBOUNDED 1
#define CUT_ENT_CLASSIFY  2

/* A solid of a cell being cut, with a copy of its box. */
struct cut_ent {
    point_t min;
    point_t max;
    struct soltab *stp;
    int flags;
};

/* A cell being cut: its box, where its node goes once its kind is known
 * (null for the instance's root, whose node is in place) and its solids.
 * Cut nodes are taken small (rt_ct_get_cut), leaves whole. */
struct cut_cell {
    point_t min, max;
    union cutter **slot;
    struct cut_ent *ents; /* owned; null when n is 0 */
    size_t n;
    size_t depth;
};

/* What one step did to a cell. */
enum cut_step_result {
    CUT_STEP_LEAF,  /* left whole: it is final */
    CUT_STEP_FINAL, /* cut, its children final */
    CUT_STEP_GO     /* cut, its children worth cutting further */
};

struct cut_build {
    struct rt_i *rtip;
    size_t ncpu;
    std::atomic<int> empty_splits;
    /* Cells waiting for a worker (under RT_SEM_MODEL). */
    struct cut_cell *queue;
    size_t queue_len;
    size_t queue_cap;
    std::atomic<long> pending; /* cells queued or being cut */
    std::atomic<long> queued;  /* cells queued; idle workers poll this */
};

/* 1 when the entry belongs in the cell min..max: the test of the fills of
 * cut_split.cpp on the copied box. */
static int cut_ent_meets(const struct cut_ent *e, const point_t min, const point_t max,
                         const struct rt_i *rtip)
{
    /* Without branches per axis: which side a solid lies on is a coin
     * toss the processor cannot predict. */
    int in = (e->flags & CUT_ENT_UNBOUNDED) ||
             ((e->min[0] <= max[0]) & (min[0] <= e->max[0]) & (e->min[1] <= max[1]) &
              (min[1] <= e->max[1]) & (e->min[2] <= max[2]) & (min[2] <= e->max[2]));

    if (!in)
        return 0;
    if ((e->flags & CUT_ENT_CLASSIFY) &&
        e->stp->st_functab->ft_classify(e->stp, min, max, &rtip->rti_tol) == 3)
        return 0;
    return 1;
}

/* ---- passes over a range of a cell's entries ---- */

/* The two children's boxes of a cut of the cell at where on axis. */
struct cut_halves {
    point_t lmin, lmax, rmin, rmax;
};

static void cut_halves_of(struct cut_halves *h, const struct cut_cell *c, int axis, double where)
{
    KN_VMOVE(h->lmin, c->min);
    KN_VMOVE(h->lmax, c->max);
    KN_VMOVE(h->rmin, c->min);
    KN_VMOVE(h->rmax, c->max);
    h->lmax[axis] = where;
    h->rmin[axis] = where;
}

static void cut_range_assess(const struct cut_ent *e, size_t lo, size_t hi, int axis,
                             struct cut_assess *as)
{
    size_t i;

    for (i = lo; i < hi; i++) {
        rt_ct_assess_candidate(as, e[i].min[axis], -CUT_BOUNDARY_GAP);
        rt_ct_assess_candidate(as, e[i].max[axis], CUT_BOUNDARY_GAP);
    }
}

/* Entries lo..hi of out from the solids of the same slots. */
static void cut_range_load(struct soltab *const *solids, size_t lo, size_t hi, struct cut_ent *out)
{
    size_t i;

    for (i = lo; i < hi; i++) {
        struct soltab *stp = solids[i];
        struct cut_ent *e = &out[i];
        KN_VMOVE(e->min, stp->st_min);
        KN_VMOVE(e->max, stp->st_max);
        e->stp = stp;
        e->flags = (isinf(stp->st_aradius) ? CUT_ENT_UNBOUNDED : 0) |
                   (stp->st_functab && stp->st_functab->ft_classify ? CUT_ENT_CLASSIFY : 0);
    }
}

/* Marks of entries lo..hi for the children (bit 0 left, bit 1 right) and
 * their counts. */
static void cut_range_mark(const struct cut_ent *e, size_t lo, size_t hi,
                           const struct cut_halves *h, const struct rt_i *rtip,
                           unsigned char *marks, size_t *nl, size_t *nr)
{
    size_t i, l = 0, r = 0;

    for (i = lo; i < hi; i++) {
        int inl = cut_ent_meets(&e[i], h->lmin, h->lmax, rtip);
        int inr = cut_ent_meets(&e[i], h->rmin, h->rmax, rtip);
        marks[i] = (unsigned char)(inl | (inr << 1));
        l += (size_t)inl;
        r += (size_t)inr;
    }
    *nl = l;
    *nr = r;
}

/* The marked entries lo..hi, read backwards, to the children's arrays
 * from positions l and r on. */
static void cut_range_copy(const struct cut_ent *e, size_t lo, size_t hi,
                           const unsigned char *marks, struct cut_ent *left, size_t l,
                           struct cut_ent *right, size_t r)
{
    size_t i;

    for (i = hi; i > lo; i--) {
        if (marks[i - 1] & 1)
            left[l++] = e[i - 1];
        if (marks[i - 1] & 2)
            right[r++] = e[i - 1];
    }
}

/* ---- a cell's passes, on the calling thread or spread over workers ---- */

enum cut_pass { CUT_PASS_LOAD, CUT_PASS_ASSESS, CUT_PASS_MARK, CUT_PASS_COPY };

/* One pass over a cell's entries cut into parts ranges, each range's
 * results in its own slots. */
struct cut_spread {
    enum cut_pass pass;
    struct soltab *const *solids; /* the root's list, for CUT_PASS_LOAD */
    const struct cut_ent *ents;
    size_t n, parts;
    size_t next; /* the next range to claim (atomic) */
    int axis;
    const struct cut_halves *halves;
    const struct rt_i *rtip;
    unsigned char *marks;
    struct cut_assess as[KU_MAX_PSW];
    size_t nl[KU_MAX_PSW], nr[KU_MAX_PSW]; /* counts, then first positions */
    struct cut_ent *left, *right;
};

static void cut_spread_range(const struct cut_spread *s, size_t id, size_t *lo, size_t *hi)
{
    *lo = s->n * id / s->parts;
    *hi = s->n * (id + 1) / s->parts;
}

/* One range's share of the pass. */
static void cut_spread_part(struct cut_spread *s, size_t k)
{
    size_t lo, hi;

    cut_spread_range(s, k, &lo, &hi);
    switch (s->pass) {
    case CUT_PASS_LOAD: cut_range_load(s->solids, lo, hi, s->left); return;
    case CUT_PASS_ASSESS: cut_range_assess(s->ents, lo, hi, s->axis, &s->as[k]); return;
    case CUT_PASS_MARK:
        cut_range_mark(s->ents, lo, hi, s->halves, s->rtip, s->marks, &s->nl[k], &s->nr[k]);
        return;
    case CUT_PASS_COPY:
        cut_range_copy(s->ents, lo, hi, s->marks, s->left, s->nl[k], s->right, s->nr[k]);
        return;
    }
}

/* Workers claim ranges by a count: how many of them start, and their ids,
 * are ku_parallel's. */
static void cut_spread_worker(int id, void *data)
{
    struct cut_spread *s = (struct cut_spread *)data;
    size_t k;

    (void)id;
    while ((k = __atomic_fetch_add(&s->next, 1, __ATOMIC_RELAXED)) < s->parts)
        cut_spread_part(s, k);
}

/* Run the pass set up in s. */
static void cut_spread_run(struct cut_spread *s, size_t ncpu)
{
    s->next = 0;
    ku_parallel(cut_spread_worker, ncpu, s);
}

static int cut_spreads(const struct cut_build *b, const struct cut_cell *c)
{
    return b->ncpu > 1 && c->n >= CUT_SPREAD_MIN;
}

/* rt_ct_old_assess of the cell on axis. */
static int cut_cell_assess(const struct cut_build *b, const struct cut_cell *c, int axis,
                           double *where)
{
    double left = c->min[axis], right = c->max[axis], off;
    struct cut_assess as;
    size_t k;

    if (right - left < CUT_MIN_WIDTH)
        return 0;
    rt_ct_assess_start(&as, left, right);
    if (!cut_spreads(b, c)) {
        cut_range_assess(c->ents, 0, c->n, axis, &as);
        return rt_ct_assess_finish(&as, left, right, where, &off);
    }
    struct cut_spread *s =
        (struct cut_spread *)ku_malloc(sizeof(struct cut_spread), "cut spread assess");
    s->pass = CUT_PASS_ASSESS;
    s->ents = c->ents;
    s->n = c->n;
    s->parts = b->ncpu;
    s->axis = axis;
    for (k = 0; k < s->parts; k++)
        s->as[k] = as;
    cut_spread_run(s, b->ncpu);
    for (k = 0; k < s->parts; k++)
        rt_ct_assess_merge(&as, &s->as[k]);
    ku_free(s, "cut spread assess");
    return rt_ct_assess_finish(&as, left, right, where, &off);
}

/* Fill the children's arrays (each of c->n entries) on the workers; the
 * counts to *nl and *nr. */
static void cut_cell_fill_spread(const struct cut_build *b, const struct cut_cell *c,
                                 const struct cut_halves *h, struct cut_ent *left,
                                 struct cut_ent *right, size_t *nl, size_t *nr)
{
    struct cut_spread *s =
        (struct cut_spread *)ku_malloc(sizeof(struct cut_spread), "cut spread fill");
    size_t k, l = 0, r = 0;

    s->pass = CUT_PASS_MARK;
    s->ents = c->ents;
    s->n = c->n;
    s->parts = b->ncpu;
    s->halves = h;
    s->rtip = b->rtip;
    s->marks = (unsigned char *)ku_malloc(c->n, "cut spread marks");
    s->left = left;
    s->right = right;
    cut_spread_run(s, b->ncpu);
    /* The last range comes first, the lists being read backwards. */
    for (k = s->parts; k > 0; k--) {
        size_t cl = s->nl[k - 1], cr = s->nr[k - 1];
        s->nl[k - 1] = l;
        s->nr[k - 1] = r;
        l += cl;
        r += cr;
    }
    s->pass = CUT_PASS_COPY;
    cut_spread_run(s, b->ncpu);
    ku_free(s->marks, "cut spread marks");
    ku_free(s, "cut spread fill");
    *nl = l;
    *nr = r;
}

/* Fill the children's arrays on this thread. */
static void cut_cell_fill(const struct cut_build *b, const struct cut_cell *c,
                          const struct cut_halves *h, struct cut_ent *left, struct cut_ent *right,
                          size_t *nl, size_t *nr)
{
    size_t i, l = 0, r = 0;

    /* Each entry is written to both arrays and kept where it belongs: no
     * branch on the side (l and r stay below the entries read, so every
     * write lands inside the arrays). */
    for (i = c->n; i > 0; i--) {
        const struct cut_ent *e = &c->ents[i - 1];
        left[l] = *e;
        right[r] = *e;
        l += (size_t)cut_ent_meets(e, h->lmin, h->lmax, b->rtip);
        r += (size_t)cut_ent_meets(e, h->rmin, h->rmax, b->rtip);
    }
    *nl = l;
    *nr = r;
}

/* An array of n entries shrunk to its first used ones (null when none). */
static struct cut_ent *cut_ents_trim(struct cut_ent *ents, size_t n, size_t used)
{
    if (used == 0) {
        ku_free(ents, "cut entries");
        return NULL;
    }
    if (used == n)
        return ents;
    return (struct cut_ent *)ku_realloc(ents, used * sizeof(struct cut_ent), "cut entries");
}

/* The node of a cell whose kind is now known: the instance's root in
 * place, else a fresh one (small for a cut node), stored in its slot. */
static union cutter *cut_cell_node(struct rt_i *rtip, const struct cut_cell *c, int cut)
{
    union cutter *np;

    if (!c->slot)
        return &rtip->rti_cut_root;
    np = cut ? rt_ct_get_cut(rtip) : rt_ct_get(rtip);
    *c->slot = np;
    return np;
}

/* A child cell of c over min..max, its node to go in slot. */
static void cut_child_cell(struct cut_cell *child, const struct cut_cell *c, const point_t min,
                           const point_t max, union cutter **slot, struct cut_ent *ents, size_t n)
{
    KN_VMOVE(child->min, min);
    KN_VMOVE(child->max, max);
    child->slot = slot;
    child->ents = ents;
    child->n = n;
    child->depth = c->depth + 1;
}

/* rt_ct_box of the cell: 1 with its children in *l and *r when it was cut
 * (its node is then a cut node and its entries are freed), 0 when the cut
 * was refused. */
static int cut_cell_split(struct cut_build *b, struct cut_cell *c, int axis, double where,
                          int force, struct cut_cell *l, struct cut_cell *r)
{
    struct cut_halves h;
    struct cut_ent *left, *right;
    size_t nl, nr;
    union cutter *node;

    cut_halves_of(&h, c, axis, where);
    left = (struct cut_ent *)ku_malloc(c->n * sizeof(struct cut_ent), "cut entries");
    right = (struct cut_ent *)ku_malloc(c->n * sizeof(struct cut_ent), "cut entries");
    if (cut_spreads(b, c))
        cut_cell_fill_spread(b, c, &h, left, right, &nl, &nr);
    else
        cut_cell_fill(b, c, &h, left, right, &nl, &nr);
    if (!force && nl == c->n && nr == c->n) {
        ku_free(left, "cut entries");
        ku_free(right, "cut entries");
        return 0;
    }
    node = cut_cell_node(b->rtip, c, 1);
    node->cn.cut_type = CUT_CUTNODE;
    node->cn.cut_axis = axis;
    node->cn.cut_point = where;
    node->cn.cut_left = NULL;
    node->cn.cut_right = NULL;
    cut_child_cell(l, c, h.lmin, h.lmax, &node->cn.cut_left, cut_ents_trim(left, c->n, nl), nl);
    cut_child_cell(r, c, h.rmin, h.rmax, &node->cn.cut_right, cut_ents_trim(right, c->n, nr), nr);
    if (c->ents)
        ku_free(c->ents, "cut entries");
    c->ents = NULL;
    return 1;
}

/* What rt_ct_pays counts of a cell. */
struct cut_pays_cell {
    const struct cut_cell *c;
    struct cut_halves h;
    const struct rt_i *rtip;
};

static size_t cut_pays_cell_count(void *arg, int high)
{
    const struct cut_pays_cell *pc = (const struct cut_pays_cell *)arg;
    const double *min = high ? pc->h.rmin : pc->h.lmin, *max = high ? pc->h.rmax : pc->h.lmax;
    size_t i, n = 0;

    for (i = 0; i < pc->c->n; i++)
        n += (size_t)cut_ent_meets(&pc->c->ents[i], min, max, pc->rtip);
    return n;
}

static int cut_cell_pays(const struct cut_build *b, const struct cut_cell *c, int axis,
                         double where)
{
    struct cut_pays_cell pc;

    pc.c = c;
    cut_halves_of(&pc.h, c, axis, where);
    pc.rtip = b->rtip;
    return rt_ct_pays(c->min, c->max, axis, where, c->n, cut_pays_cell_count, &pc);
}

/* rt_ct_step of the cell. */
static enum cut_step_result cut_cell_step(struct cut_build *b, struct cut_cell *c,
                                          struct cut_cell *l, struct cut_cell *r)
{
    const struct rt_i *rtip = b->rtip;
    size_t n = c->n;
    int i, judge;

    if (n <= 1 || c->depth > rtip->rti_cut_depth)
        return CUT_STEP_LEAF;
    judge = c->depth >= CUT_ALWAYS_DEPTH && n <= rtip->rti_cut_len;
    if (judge && (rtip->rti_shallow_cut || 2 * n <= rtip->rti_cut_len))
        return CUT_STEP_LEAF;
    for (i = 0; i < 3; i++) {
        int axis = (int)((c->depth + (size_t)i) % 3);
        double where;
        if (c->max[axis] - c->min[axis] < CUT_MIN_WIDTH)
            continue;
        if (!cut_cell_assess(b, c, axis, &where))
            continue;
        if (judge && !cut_cell_pays(b, c, axis, where))
            return CUT_STEP_LEAF;
        if (cut_cell_split(b, c, axis, where, 0, l, r))
            return l->n >= n && r->n >= n ? CUT_STEP_FINAL : CUT_STEP_GO;
    }
    return CUT_STEP_LEAF;
}

/* The cell as a leaf after rt_split_mostly_empty_cells: its empty side
 * split off while there is one, each final cell given its list. */
static void cut_cell_finish(struct cut_build *b, struct cut_cell *c)
{
    struct cut_cell l, r;
    point_t min, max;
    double where;
    size_t i;
    int axis;

    if (c->n > 0) {
        KN_VSETALL(min, INFINITY);
        KN_VSETALL(max, -INFINITY);
        for (i = 0; i < c->n; i++) {
            KN_VMIN(min, c->ents[i].min);
            KN_VMAX(max, c->ents[i].max);
        }
        where = rt_ct_empty_position(c->min, c->max, min, max, b->rtip->rti_tol.dist, &axis);
        if (!isnan(where) && cut_cell_split(b, c, axis, where, 1, &l, &r)) {
            b->empty_splits.fetch_add(1, std::memory_order_relaxed);
            cut_cell_finish(b, &l);
            cut_cell_finish(b, &r);
            return;
        }
    }
    union cutter *node = cut_cell_node(b->rtip, c, 0);
    struct boxnode *bp = &node->bn;
    node->cut_type = CUT_BOXNODE;
    KN_VMOVE(bp->box_min, c->min);
    KN_VMOVE(bp->box_max, c->max);
    bp->box_piecelists = NULL;
    bp->box_piece_count = bp->box_piece_capacity = 0;
    bp->box_solids = NULL;
    if (c->n > 0)
        bp->box_solids =
            (struct soltab **)ku_malloc(c->n * sizeof(struct soltab *), "rt_ct_fill_box: solids");
    for (i = 0; i < c->n; i++)
        bp->box_solids[i] = c->ents[i].stp;
    bp->box_count = bp->box_capacity = c->n;
    if (c->ents)
        ku_free(c->ents, "cut entries");
    c->ents = NULL;
}

/* ---- the cells below the top, on the workers ---- */

static void cut_queue_push(struct cut_build *b, const struct cut_cell *c)
{
    b->pending.fetch_add(1);
    ku_semaphore_acquire((unsigned int)RT_SEM_MODEL);
    if (b->queue_len == b->queue_cap) {
        b->queue_cap = b->queue_cap ? 2 * b->queue_cap : 64;
        b->queue = (struct cut_cell *)ku_realloc(b->queue, b->queue_cap * sizeof(struct cut_cell),
                                                 "cut queue");
    }
    b->queue[b->queue_len++] = *c;
    ku_semaphore_release((unsigned int)RT_SEM_MODEL);
    b->queued.fetch_add(1);
}

/* 1 with the most recent waiting cell, 0 when none waits. */
static int cut_queue_pop(struct cut_build *b, struct cut_cell *c)
{
    int found = 0;

    if (b->queued.load() <= 0)
        return 0;
    ku_semaphore_acquire((unsigned int)RT_SEM_MODEL);
    if (b->queue_len > 0) {
        *c = b->queue[--b->queue_len];
        found = 1;
    }
    ku_semaphore_release((unsigned int)RT_SEM_MODEL);
    if (found)
        b->queued.fetch_sub(1);
    return found;
}

/* Cut the cell's whole subtree, handing large right children to the
 * queue when there are other workers. */
static void cut_cell_run(struct cut_build *b, struct cut_cell *c)
{
    struct cut_cell cell = *c, l, r;

    for (;;) {
        switch (cut_cell_step(b, &cell, &l, &r)) {
        case CUT_STEP_LEAF: cut_cell_finish(b, &cell); return;
        case CUT_STEP_FINAL:
            cut_cell_finish(b, &l);
            cut_cell_finish(b, &r);
            return;
        case CUT_STEP_GO: break;
        }
        if (b->ncpu > 1 && r.n >= CUT_TASK_MIN)
            cut_queue_push(b, &r);
        else
            cut_cell_run(b, &r);
        cell = l;
    }
}

static void cut_build_worker(int id, void *data)
{
    struct cut_build *b = (struct cut_build *)data;
    struct cut_cell c;

    (void)id;
    for (;;) {
        if (cut_queue_pop(b, &c)) {
            cut_cell_run(b, &c);
            b->pending.fetch_sub(1);
        } else if (b->pending.load() == 0) {
            return;
        } else {
            ku_snooze(CUT_IDLE_MICROSECONDS);
        }
    }
}

/* Cut the large cells from the root down on this thread, their passes on
 * the workers; the cells below CUT_SPREAD_MIN go to the queue. */
static void cut_build_top(struct cut_build *b, struct cut_cell *root)
{
    struct cut_cell *stack, c, l, r;
    size_t depth = 1, cap = 64;

    stack = (struct cut_cell *)ku_malloc(cap * sizeof(struct cut_cell), "cut top cells");
    stack[0] = *root;
    while (depth > 0) {
        c = stack[--depth];
        if (!cut_spreads(b, &c)) {
            cut_queue_push(b, &c);
            continue;
        }
        switch (cut_cell_step(b, &c, &l, &r)) {
        case CUT_STEP_LEAF: cut_cell_finish(b, &c); continue;
        case CUT_STEP_FINAL:
            cut_cell_finish(b, &l);
            cut_cell_finish(b, &r);
            continue;
        case CUT_STEP_GO: break;
        }
        if (depth + 2 > cap) {
            cap *= 2;
            stack = (struct cut_cell *)ku_realloc(stack, cap * sizeof(struct cut_cell),
                                                  "cut top cells");
        }
        stack[depth++] = r;
        stack[depth++] = l;
    }
    ku_free(stack, "cut top cells");
}

/* The root's list as entries; the list itself is released. */
static void cut_root_cell(const struct cut_build *b, struct cut_cell *c)
{
    struct rt_i *rtip = b->rtip;
    struct boxnode *bp = &rtip->rti_cut_root.bn;

    KN_VMOVE(c->min, bp->box_min);
    KN_VMOVE(c->max, bp->box_max);
    c->slot = NULL;
    c->n = bp->box_count;
    c->depth = 0;
    c->ents = NULL;
    if (c->n > 0)
        c->ents = (struct cut_ent *)ku_malloc(c->n * sizeof(struct cut_ent), "cut entries");
    if (!cut_spreads(b, c)) {
        cut_range_load(bp->box_solids, 0, c->n, c->ents);
    } else {
        struct cut_spread *s =
            (struct cut_spread *)ku_malloc(sizeof(struct cut_spread), "cut spread load");
        s->pass = CUT_PASS_LOAD;
        s->solids = bp->box_solids;
        s->left = c->ents;
        s->n = c->n;
        s->parts = b->ncpu;
        cut_spread_run(s, b->ncpu);
        ku_free(s, "cut spread load");
    }
    rt_ct_release_storage(&rtip->rti_cut_root);
}

int rt_ct_build_solids(struct rt_i *rtip, size_t ncpu)
{
    struct cut_build build;
    struct cut_build *b = &build;
    struct cut_cell root;

    b->rtip = rtip;
    b->ncpu = ncpu < 1 ? 1 : ncpu > KU_MAX_PSW ? KU_MAX_PSW : ncpu;
    b->empty_splits.store(0);
    b->queue = NULL;
    b->queue_len = b->queue_cap = 0;
    b->pending.store(0);
    b->queued.store(0);
    rtip->rti_cut_linked = 0;
    cut_root_cell(b, &root);
    if (b->ncpu == 1) {
        cut_cell_run(b, &root);
    } else {
        cut_build_top(b, &root);
        if (b->pending.load() > 0)
            ku_parallel(cut_build_worker, b->ncpu, b);
    }
    if (b->queue)
        ku_free(b->queue, "cut queue");
    return b->empty_splits.load();
}
