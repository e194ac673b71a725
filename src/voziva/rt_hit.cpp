/*
 * rt_hit.cpp: the records of one ray through a non-manifold model: their
 * supply, checks, sorted insertion, names of the in/out states, trace
 * printing, and the ray/box slab test.
 *
 * Invariant: each thread has its own supply of released records (a plain
 * list head in thread storage, no lock); a record taken from it is
 * zero-filled, so no field of an earlier ray survives.  Nothing else here
 * keeps state.
 */
#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "voziva/nmg_rt.h"

// Supplies, files and prints the records a ray leaves behind, and holds the small geometric tests
// the tracer shares. A record comes zeroed from nmg_hitmiss_get, gets a magic, a list and a table
// slot while the ray is traced, and returns to the supply through nmg_rt_give_back or
// nmg_hitmiss_put. nmg_rt_clear_table finds table slots by walking the ray's lists, so it has to
// run before nmg_rt_give_back empties them.
static thread_local struct ku_list rt_hit_supply;

static struct ku_list *rt_hit_supply_head(void)
{
    // A thread's first call meets a head that has no links yet; the magic test turns it into an
    // empty ring before anything follows them.
    if (rt_hit_supply.magic != KU_LIST_HEAD_MAGIC)
        ku_list_init(&rt_hit_supply);
    return &rt_hit_supply;
}

struct nmg_hitmiss *nmg_hitmiss_get(void)
{
    struct ku_list *hd = rt_hit_supply_head();
    if (ku_list_is_empty(hd))
        return (struct nmg_hitmiss *)ku_calloc(1, sizeof(struct nmg_hitmiss),
                                               "struct nmg_hitmiss");
    struct nmg_hitmiss *a = (struct nmg_hitmiss *)hd->forw;
    ku_list_dequeue(&a->l);
    // The wipe also clears the magic and the links, so it has to follow the dequeue, and the taker
    // must set a magic and insert the record itself.
    memset(a, 0, sizeof(*a));
    return a;
}

/* Moves every element of from to the tail of to. */
static void rt_hit_move_all(struct ku_list *to, struct ku_list *from)
{
    // A list head that was never initialised has no links to follow, so it is treated as empty.
    if (from->magic != KU_LIST_HEAD_MAGIC)
        return;
    while (!ku_list_is_empty(from)) {
        struct ku_list *lp = from->forw;
        // The dequeue comes before the insert because inserting overwrites the links that the old
        // ring needs to close up.
        ku_list_dequeue(lp);
        ku_list_insert(to, lp);
    }
}

void nmg_rt_give_back(struct ray_data *rd)
{
    struct ku_list *hd = rt_hit_supply_head();
    rt_hit_move_all(hd, &rd->rd_hit);
    rt_hit_move_all(hd, &rd->rd_miss);
    rt_hit_move_all(hd, &rd->rd_table_only);
}

// Releases what the calling thread has in its supply; records still on a ray's lists stay
// allocated until they are given back.
void nmg_hitmiss_free_thread(void)
{
    struct ku_list *hd = rt_hit_supply_head();
    while (!ku_list_is_empty(hd)) {
        struct ku_list *lp = hd->forw;
        ku_list_dequeue(lp);
        ku_free(lp, "struct nmg_hitmiss");
    }
}

size_t nmg_hitmiss_supply_len(void)
{
    return ku_list_len(rt_hit_supply_head());
}

void nmg_ck_hitmiss(const struct nmg_hitmiss *hm, const char *file, int line)
{
    uint32_t m = hm->l.magic;
    if (m == NMG_HITMISS_HIT || m == NMG_HITMISS_SUBHIT || m == NMG_HITMISS_MISS) {
        // A null element pointer is as fatal as a bad magic, because rt_hit_slot reads the
        // element's first word through it.
        if (hm->hit.hit_private)
            return;
        ku_log("%s[%d]: NULL hit_private in hitmiss struct\n", file, line);
    } else if (m == 0 || m == 1) {
        ku_log("%s[%d]: struct hitmiss has NMG_MISS_LIST magic #\n", file, line);
    } else {
        ku_log("%s[%d]: bad struct hitmiss magic: %u:(0x%08x)\n", file, line, m, m);
    }
    ku_bomb("NMG_CK_HITMISS: going down in flames\n");
}

void nmg_ck_hitmiss_list(const struct ku_list *hd, const char *file, int line)
{
    const struct nmg_hitmiss *a;
    KU_LIST_FOR(a, const struct nmg_hitmiss, hd) nmg_ck_hitmiss(a, file, line);
}

// Keeps rd_hit in ascending hit_dist. The record must be off every list on entry, since the insert
// overwrites its links.
void hit_ins(struct ray_data *rd, struct nmg_hitmiss *a)
{
    a->l.magic = NMG_HITMISS_HIT;
    a->hit.hit_magic = RT_HIT_MAGIC;
    struct nmg_hitmiss *b;
    KU_LIST_FOR(b, struct nmg_hitmiss, &rd->rd_hit)
    {
        // The strict comparison puts a record after those of equal distance: adding 5 to 2, 5, 9
        // gives 2, 5, new 5, 9.
        if (b->hit.hit_dist > a->hit.hit_dist)
            break;
    }
    // If no farther record was found, b stands for the list head, and inserting before the head
    // appends at the tail.
    ku_list_insert(&b->l, &a->l);
    if (nmg_debug & NMG_DEBUG_RT_ISECT) {
        nmg_rt_pr_hitmiss(a);
        nmg_rt_pr_hitlist(&rd->rd_hit);
    }
}

const char *nmg_rt_inout_str(int code)
{
    switch (code) {
    case HMG_HIT_IN_IN:
        return "IN_IN";
    case HMG_HIT_IN_OUT:
        return "IN_OUT";
    case HMG_HIT_OUT_IN:
        return "OUT_IN";
    case HMG_HIT_OUT_OUT:
        return "OUT_OUT";
    case HMG_HIT_IN_ON:
        return "IN_ON";
    case HMG_HIT_ON_IN:
        return "ON_IN";
    case HMG_HIT_OUT_ON:
        return "OUT_ON";
    case HMG_HIT_ON_OUT:
        return "ON_OUT";
    case HMG_HIT_ON_ON:
        return "ON_ON";
    case HMG_HIT_ANY_ANY:
        return "ANY_ANY";
    default:
        return "?_?\n";
    }
}

void nmg_rt_pr_hitmiss(const struct nmg_hitmiss *a)
{
    const uint32_t *mp = (const uint32_t *)a->hit.hit_private;
    ku_log("   dist:%12g pt=(%f %f %f) %s=%p\n", a->hit.hit_dist, a->hit.hit_point[0],
           a->hit.hit_point[1], a->hit.hit_point[2], mp ? ku_identify_magic(*mp) : "null",
           a->hit.hit_private);
    ku_log("\tstate:%s", nmg_rt_inout_str(a->in_out));
    if (a->seg_mark == SEG_START)
        ku_log(" SEG_START");
    else if (a->seg_mark == SEG_STOP)
        ku_log(" SEG_STOP");
    ku_log("\n\tin_normal: %g %g %g\n\tout_normal: %g %g %g\n", a->in_normal[0], a->in_normal[1],
           a->in_normal[2], a->out_normal[0], a->out_normal[1], a->out_normal[2]);
}

void nmg_rt_pr_hitlist(const struct ku_list *hd)
{
    ku_log("nmg/ray hit list:\n");
    const struct nmg_hitmiss *a;
    KU_LIST_FOR(a, const struct nmg_hitmiss, hd) nmg_rt_pr_hitmiss(a);
}

// Intersects the ray's parameter intervals for the three slabs, starting from a practically
// unbounded one. r_min and r_max are written on success alone.
int nmg_ray_in_rpp(struct xray *rp, const vect_t invdir, const point_t min, const point_t max)
{
    double entry = -1e73, exit = 1e73;
    for (int k = 0; k < 3; k++) {
        double lo, hi;
        if (invdir[k] < -1e-77) {
            // A ray running down the axis meets the max side first, so the bounds swap. From 10
            // with invdir -1 and a box 2..4, lo is (4-10)*-1 = 6 and hi is (2-10)*-1 = 8.
            lo = (max[k] - rp->r_pt[k]) * invdir[k];
            hi = (min[k] - rp->r_pt[k]) * invdir[k];
        } else if (invdir[k] > 1e-77) {
            lo = (min[k] - rp->r_pt[k]) * invdir[k];
            hi = (max[k] - rp->r_pt[k]) * invdir[k];
        } else {
            // The ray is taken as parallel to this slab, so it either stays between the sides,
            // borders included, or misses the box altogether.
            if (rp->r_pt[k] < min[k] || rp->r_pt[k] > max[k])
                return 0;
            continue;
        }
        if (lo > entry) /* a NaN candidate changes nothing */
            entry = lo;
        if (hi < exit)
            exit = hi;
    }
    // Equal values pass, so grazing a corner counts as a hit. A box behind the start passes too,
    // with negative bounds.
    if (entry > exit)
        return 0;
    rp->r_min = entry;
    rp->r_max = exit;
    return 1;
}

void nmg_rt_unitize(vect_t v)
{
    double m = KN_MAGSQ(v);
    // A vector that is already unit within this margin is left untouched, which saves the root and
    // avoids fresh rounding.
    if (fabs(m - 1.0) < 1.1920928955078125e-07)
        return;
    double len = sqrt(m);
    // Too short to divide by its length, the vector becomes zero instead of growing huge or
    // infinite components.
    if (len < 2.220446049250313e-16) {
        KN_VSETALL(v, 0.0);
        return;
    }
    KN_VSCALE(v, v, 1.0 / len);
}

void nmg_rt_fu_normal(vect_t n, const struct faceuse *fu)
{
    const struct face *f = fu->f_p;
    KN_VMOVE(n, f->g.plane_p->N);
    // The plane normal is reversed when exactly one of the two holds: the use is not OT_SAME, or
    // the face is flipped. With both, the reversals cancel.
    if ((fu->orientation == OT_SAME) != (f->flip == 0))
        KN_VREVERSE(n, n);
}

void nmg_hitmiss_put(struct nmg_hitmiss *a)
{
    // The record must already be off its list, because nothing is dequeued here. Its old contents
    // remain until nmg_hitmiss_get wipes them.
    ku_list_insert(rt_hit_supply_head(), &a->l);
}

int nmg_rt_is_3manifold(const struct ray_data *rd, const struct faceuse *fu)
{
    char f = rd->rd_manifolds[fu->index];
    return (f & NMG_RT_3MANIFOLD) && !(f & NMG_RT_SURFACE);
}

/* The table slot of a record: its element's index. */
static int32_t rt_hit_slot(const struct nmg_hitmiss *a)
{
    // Every element kind handled here starts with its magic, so the first word tells which
    // structure to read; a use leads to the index of its vertex or edge.
    const uint32_t *mp = (const uint32_t *)a->hit.hit_private;
    switch (*mp) {
    case NMG_VERTEXUSE_MAGIC:
        return ((const struct vertexuse *)mp)->v_p->index;
    case NMG_EDGEUSE_MAGIC:
        return ((const struct edgeuse *)mp)->e_p->index;
    case NMG_VERTEX_MAGIC:
        return ((const struct vertex *)mp)->index;
    case NMG_EDGE_MAGIC:
        return ((const struct edge *)mp)->index;
    case NMG_FACE_MAGIC:
        return ((const struct face *)mp)->index;
    default:
        return -1;
    }
}

void nmg_rt_clear_table(struct ray_data *rd)
{
    const struct ku_list *lists[3] = { &rd->rd_hit, &rd->rd_miss, &rd->rd_table_only };
    for (const struct ku_list *hd : lists) {
        const struct nmg_hitmiss *a;
        KU_LIST_FOR(a, const struct nmg_hitmiss, hd)
        {
            int32_t i = rt_hit_slot(a);
            // The slot is cleared only if it still points at this record, so an entry belonging to
            // another record survives. Walking the lists costs time by records, not by the size of
            // the model.
            if (i >= 0 && i < rd->rd_model->maxindex && rd->rd_table[i] == a)
                rd->rd_table[i] = NULL;
        }
    }
}
