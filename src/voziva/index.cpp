/*
 * index.cpp: structure indices of whole models: the index of a record by
 * its magic, the largest index, marking, dense renumbering, the census
 * with its index-to-record table, and merging two models.
 *
 * Invariant: one walk (index_walk_model) fixes the order in which every
 * pass meets records, and each pass is a hook called per record met; a
 * shared record is met once per use, so hooks that must act once test the
 * record's own index (marked, or already in the table).  Indices written
 * to a table are checked to lie inside it first.
 */
#include "voziva/nmg_index.h"

#include "index_internal.h"

#include <stddef.h>

#include "ku/bomb.h"
#include "ku/log.h"

// This is the sign bit of an int32_t, so a marked index reads as negative: 5 becomes 0x80000005.
// The numbering hook relies on that when it tests for values below zero.
#define INDEX_HIGH_BIT 0x80000000u

struct index_walk;
// A hook gets the address of the record's magic and a pointer to its index field, so it can
// rewrite the index in place without knowing the record's kind.
typedef void (*index_hook)(struct index_walk *w, uint32_t *rec, int32_t *index);

/* One pass: its hook, the use counters (null unless counting) and the
 * state the hooks keep. */
struct index_walk {
    index_hook hook;
    // Tallies how loops and edgeuses are used (in a face, as wire, as a lone vertex). The walk
    // functions bump it themselves, since a hook cannot see the context it is called from.
    struct nmg_struct_counts *uses;
    int32_t next;
    int32_t min;
    int32_t max;
    const struct model *m;
    // Slot i holds the record whose index is i; a null slot means no such record has been met so
    // far.
    uint32_t **table;
    struct nmg_struct_counts *counts;
};

// Reports the use, its attribute if it has one, then the vertex and its point. A vertex shared by
// several uses is reported again for each of them.
static void index_walk_vu(struct index_walk *w, struct vertexuse *vu)
{
    NMG_CK_VERTEXUSE(vu);
    w->hook(w, &vu->l.magic, &vu->index);
    if (vu->a.magic_p) {
        if (*vu->a.magic_p == NMG_VERTEXUSE_A_PLANE_MAGIC) {
            w->hook(w, vu->a.magic_p, &vu->a.plane_p->index);
        } else {
            NMG_CK_VERTEXUSE_A_CNURB(vu->a.cnurb_p);
            w->hook(w, vu->a.magic_p, &vu->a.cnurb_p->index);
        }
    }
    struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    w->hook(w, &v->magic, &v->index);
    if (v->vg_p)
        w->hook(w, &v->vg_p->magic, &v->vg_p->index);
}

// Reports the edgeuse, its edge and its line geometry before going down to the vertexuse. The mate
// is not followed from here; it is reached only if it stands in a list being walked.
static void index_walk_eu(struct index_walk *w, struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    w->hook(w, &eu->l.magic, &eu->index);
    NMG_CK_EDGE(eu->e_p);
    w->hook(w, &eu->e_p->magic, &eu->e_p->index);
    if (eu->g.magic_p) {
        if (*eu->g.magic_p == NMG_EDGE_G_LSEG_MAGIC)
            w->hook(w, eu->g.magic_p, &eu->g.lseg_p->index);
        else if (*eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC)
            w->hook(w, eu->g.magic_p, &eu->g.cnurb_p->index);
        else
            ku_bomb("nmg_mark_edge_g() unknown magic\n");
    }
    index_walk_vu(w, eu->vu_p);
}

// in_face picks which set of counters a loop adds to: 1 when called for a faceuse, 0 for a loop
// hanging directly from the shell.
static void index_walk_lu(struct index_walk *w, struct loopuse *lu, int in_face)
{
    NMG_CK_LOOPUSE(lu);
    w->hook(w, &lu->l.magic, &lu->index);
    struct loop *l = lu->l_p;
    NMG_CK_LOOP(l);
    w->hook(w, &l->magic, &l->index);
    if (l->lg_p)
        w->hook(w, &l->lg_p->magic, &l->lg_p->index);
    struct nmg_struct_counts *c = w->uses;
    // The magic of the first child tells the two loop shapes apart: a single vertexuse, or a ring
    // of edgeuses. The down list must therefore be read through this test before its entries are
    // cast.
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_VERTEXUSE_MAGIC) {
        if (c)
            (in_face ? c->face_vertex_loops : c->wire_vertex_loops)++;
        index_walk_vu(w, NMG_LIST_FIRST(struct vertexuse, &lu->down_hd));
        return;
    }
    if (c)
        (in_face ? c->face_edge_loops : c->wire_edge_loops)++;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    {
        if (c)
            (in_face ? c->face_loop_edgeuses : c->wire_loop_edgeuses)++;
        index_walk_eu(w, eu);
    }
}

// The face and its surface are reported through each of their faceuses, so a face with two uses in
// the walked lists reaches the hook twice.
static void index_walk_fu(struct index_walk *w, struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu);
    w->hook(w, &fu->l.magic, &fu->index);
    struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    w->hook(w, &f->l.magic, &f->index);
    if (f->g.magic_p) {
        if (*f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
            w->hook(w, f->g.magic_p, &f->g.plane_p->index);
        } else {
            NMG_CK_FACE_G_SNURB(f->g.snurb_p);
            w->hook(w, f->g.magic_p, &f->g.snurb_p->index);
        }
    }
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    index_walk_lu(w, lu, 1);
}

// The order is faces, wire loops, wire edges, then the lone vertex. Renumbering hands out indices
// in this order, so changing it changes the numbers every record gets.
static void index_walk_shell(struct index_walk *w, struct shell *s)
{
    NMG_CK_SHELL(s);
    w->hook(w, &s->l.magic, &s->index);
    if (s->sa_p)
        w->hook(w, &s->sa_p->magic, &s->sa_p->index);
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    index_walk_fu(w, fu);
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &s->lu_hd)
    index_walk_lu(w, lu, 0);
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &s->eu_hd)
    {
        // Counted here and not in index_walk_eu, because that function also serves the edgeuses of
        // loops.
        if (w->uses)
            w->uses->wire_edgeuses++;
        index_walk_eu(w, eu);
    }
    if (s->vu_p) {
        if (w->uses)
            w->uses->lone_vertex_shells++;
        index_walk_vu(w, s->vu_p);
    }
}

/* The model, then every region in order; with_model 0 leaves the model's
 * own record out. */
static void index_walk_region(struct index_walk *w, struct nmgregion *r)
{
    // Kept apart from the model walk so that nmg_index_range_regions can cover just two regions.
    NMG_CK_REGION(r);
    w->hook(w, &r->l.magic, &r->index);
    if (r->ra_p)
        w->hook(w, &r->ra_p->magic, &r->ra_p->index);
    struct shell *s;
    KU_LIST_FOR(s, struct shell, &r->s_hd)
    index_walk_shell(w, s);
}

static void index_walk_model(struct index_walk *w, struct model *m, int with_model)
{
    NMG_CK_MODEL(m);
    if (with_model)
        w->hook(w, &m->magic, &m->index);
    struct nmgregion *r;
    KU_LIST_FOR(r, struct nmgregion, &m->r_hd)
    index_walk_region(w, r);
}

// The record's kind is read from its magic, so p must point at the magic of a live record. A list
// head gives -1 and an unknown magic is logged and gives -2. A marked record also gives a negative
// number.
int32_t nmg_index_of_struct(const uint32_t *p)
{
    switch (*p) {
    case NMG_MODEL_MAGIC: return ((const struct model *)p)->index;
    case NMG_REGION_MAGIC: return ((const struct nmgregion *)p)->index;
    case NMG_REGION_A_MAGIC: return ((const struct nmgregion_a *)p)->index;
    case NMG_SHELL_MAGIC: return ((const struct shell *)p)->index;
    case NMG_SHELL_A_MAGIC: return ((const struct shell_a *)p)->index;
    case NMG_FACEUSE_MAGIC: return ((const struct faceuse *)p)->index;
    case NMG_FACE_MAGIC: return ((const struct face *)p)->index;
    case NMG_FACE_G_PLANE_MAGIC: return ((const struct face_g_plane *)p)->index;
    case NMG_FACE_G_SNURB_MAGIC: return ((const struct face_g_snurb *)p)->index;
    case NMG_LOOPUSE_MAGIC: return ((const struct loopuse *)p)->index;
    case NMG_LOOP_MAGIC: return ((const struct loop *)p)->index;
    case NMG_LOOP_G_MAGIC: return ((const struct loop_g *)p)->index;
    case NMG_EDGEUSE_MAGIC: return ((const struct edgeuse *)p)->index;
    // An edgeuse reached through its second list link is addressed at l2, inside the record, so
    // the offset is taken off to get back to its start before the index is read.
    case NMG_EDGEUSE2_MAGIC:
        return ((const struct edgeuse *)((const char *)p - offsetof(struct edgeuse, l2)))->index;
    case NMG_EDGE_MAGIC: return ((const struct edge *)p)->index;
    case NMG_EDGE_G_LSEG_MAGIC: return ((const struct edge_g_lseg *)p)->index;
    case NMG_EDGE_G_CNURB_MAGIC: return ((const struct edge_g_cnurb *)p)->index;
    case NMG_VERTEXUSE_MAGIC: return ((const struct vertexuse *)p)->index;
    case NMG_VERTEXUSE_A_PLANE_MAGIC: return ((const struct vertexuse_a_plane *)p)->index;
    case NMG_VERTEXUSE_A_CNURB_MAGIC: return ((const struct vertexuse_a_cnurb *)p)->index;
    case NMG_VERTEX_MAGIC: return ((const struct vertex *)p)->index;
    case NMG_VERTEX_G_MAGIC: return ((const struct vertex_g *)p)->index;
    case KU_LIST_HEAD_MAGIC: return -1;
    default: break;
    }
    ku_log("nmg_index_of_struct: magicp = %p, magic = %x\n", (const void *)p, (unsigned)*p);
    return -2;
}

static void index_hook_max(struct index_walk *w, uint32_t *rec, int32_t *index)
{
    (void)rec;
    if (*index > w->max)
        w->max = *index;
}

// The maximum starts at zero, so the answer is never negative: a model without regions gives 0,
// and marked records cannot raise it. The model's own index is left out. The cast drops const only
// for the shared walk; this hook writes to no record.
int32_t nmg_find_max_index(const struct model *m)
{
    struct index_walk w = {};
    w.hook = index_hook_max;
    index_walk_model(&w, (struct model *)m, 0);
    return w.max;
}

static void index_hook_range(struct index_walk *w, uint32_t *rec, int32_t *index)
{
    (void)rec;
    if (*index > w->max)
        w->max = *index;
    if (*index < w->min)
        w->min = *index;
}

void nmg_index_range(const struct model *m, int32_t *lo, int32_t *hi)
{
    struct index_walk w = {};
    w.hook = index_hook_range;
    // Both bounds start from a real index. Starting from zero would give a low bound of 0 for a
    // model numbered 5 to 9.
    w.min = w.max = m->index;
    index_walk_model(&w, (struct model *)m, 1);
    *lo = w.min;
    *hi = w.max;
}

// The model's own index seeds the bounds, so it is part of the range even though only the two
// regions are walked.
void nmg_index_range_regions(const struct model *m, const struct nmgregion *ra,
                             const struct nmgregion *rb, int32_t *lo, int32_t *hi)
{
    struct index_walk w = {};
    w.hook = index_hook_range;
    w.min = w.max = m->index;
    index_walk_region(&w, (struct nmgregion *)ra);
    index_walk_region(&w, (struct nmgregion *)rb);
    *lo = w.min;
    *hi = w.max;
}

static void index_hook_mark(struct index_walk *w, uint32_t *rec, int32_t *index)
{
    (void)w;
    (void)rec;
    *index = (int32_t)((uint32_t)*index | INDEX_HIGH_BIT);
}

// Setting the bit again changes nothing, so shared records may be met repeatedly. Until they are
// renumbered, the indices are negative and must not be used to address a table.
void nmg_m_set_high_bit(struct model *m)
{
    struct index_walk w = {};
    w.hook = index_hook_mark;
    index_walk_model(&w, m, 1);
}

static void index_hook_number(struct index_walk *w, uint32_t *rec, int32_t *index)
{
    (void)rec;
    // A negative index means not yet numbered. Once a record has its new number, later meetings
    // through other uses leave it alone, so each record takes exactly one number.
    if (*index < 0)
        *index = w->next++;
}

void nmg_m_reindex(struct model *m, long newindex)
{
    NMG_CK_MODEL(m);
    // A nonzero index is only logged; the renumbering still goes ahead.
    if (m->index != 0)
        ku_log("nmg_m_reindex() m->index=%ld\n", (long)m->index);
    if (newindex < 0) {
        /* a negative number would address every index table before its
         * start and still read as marked */
        ku_log("nmg_m_reindex() newindex(%ld) < 0\n", newindex);
        ku_bomb("nmg_m_reindex() newindex < 0\n");
    }
    // Every record must be marked before any is numbered, or one still holding an old non-negative
    // index would be skipped and keep it.
    nmg_m_set_high_bit(m);
    struct index_walk w = {};
    w.hook = index_hook_number;
    w.next = (int32_t)newindex;
    index_walk_model(&w, m, 1);
    if (nmg_debug & NMG_DEBUG_BASIC)
        ku_log("nmg_m_reindex() oldmax=%ld, new%ld=>%ld\n", (long)m->maxindex, (long)m->index,
               (long)w.next);
    // maxindex becomes one past the last number given: with newindex 10 and 8 records, they take
    // 10 to 17 and maxindex is 18.
    m->maxindex = w.next;
}

/* The census counter of a record's kind. */
static int32_t *index_counter(struct nmg_struct_counts *c, uint32_t magic)
{
    switch (magic) {
    case NMG_MODEL_MAGIC: return &c->model;
    case NMG_REGION_MAGIC: return &c->nmgregion;
    case NMG_REGION_A_MAGIC: return &c->nmgregion_a;
    case NMG_SHELL_MAGIC: return &c->shell;
    case NMG_SHELL_A_MAGIC: return &c->shell_a;
    case NMG_FACEUSE_MAGIC: return &c->faceuse;
    case NMG_FACE_MAGIC: return &c->face;
    case NMG_FACE_G_PLANE_MAGIC: return &c->face_g_plane;
    case NMG_FACE_G_SNURB_MAGIC: return &c->face_g_snurb;
    case NMG_LOOPUSE_MAGIC: return &c->loopuse;
    case NMG_LOOP_MAGIC: return &c->loop;
    case NMG_LOOP_G_MAGIC: return &c->loop_g;
    case NMG_EDGEUSE_MAGIC: return &c->edgeuse;
    case NMG_EDGE_MAGIC: return &c->edge;
    case NMG_EDGE_G_LSEG_MAGIC: return &c->edge_g_lseg;
    case NMG_EDGE_G_CNURB_MAGIC: return &c->edge_g_cnurb;
    case NMG_VERTEXUSE_MAGIC: return &c->vertexuse;
    case NMG_VERTEXUSE_A_PLANE_MAGIC: return &c->vertexuse_a_plane;
    case NMG_VERTEXUSE_A_CNURB_MAGIC: return &c->vertexuse_a_cnurb;
    case NMG_VERTEX_MAGIC: return &c->vertex;
    // A vertex point is the one kind the walk reports that has no case of its own, so it lands
    // here.
    default: return &c->vertex_g;
    }
}

static void index_hook_count(struct index_walk *w, uint32_t *rec, int32_t *index)
{
    int32_t i = *index;
    if (i < 0 || i > w->m->maxindex) {
        /* negative covers a record still marked by nmg_m_set_high_bit */
        ku_log("%p (%s) has index %ld, m->maxindex=%ld\n", (void *)rec, ku_identify_magic(*rec),
               (long)i, (long)w->m->maxindex);
        /* the table is the caller's only on return */
        nmg_free(w->table, "nmg_m_count ptrs[]");
        w->table = NULL;
        ku_bomb("nmg_m_struct_count index overflow\n");
    }
    // An occupied slot means the record was already counted through another use. This needs
    // distinct indices, as nmg_m_reindex gives; a second record with the same index would go
    // uncounted.
    if (w->table[i])
        return;
    w->table[i] = rec;
    (*index_counter(w->counts, *rec))++;
}

// Returns the index-to-record table, which the caller must release with nmg_free. Indices that no
// record holds stay null in it, so entries need a test before use.
uint32_t **nmg_m_struct_count(struct nmg_struct_counts *counts, const struct model *m)
{
    NMG_CK_MODEL(m);
    *counts = {};
    struct index_walk w = {};
    w.hook = index_hook_count;
    w.uses = counts;
    w.m = m;
    w.counts = counts;
    // One slot more than maxindex, because the hook accepts an index equal to maxindex. The zero
    // fill is what marks slots as not yet met.
    w.table =
        (uint32_t **)nmg_calloc((size_t)m->maxindex + 1, sizeof(uint32_t *), "nmg_m_count ptrs[]");
    index_walk_model(&w, (struct model *)m, 1);
    counts->maxindex_copy = m->maxindex;
    return w.table;
}

static void index_free_manifolds(struct model *m)
{
    if (m->manifolds) {
        nmg_free(m->manifolds, "manifolds table");
        m->manifolds = NULL;
    }
}

void nmg_merge_models(struct model *m1, struct model *m2)
{
    NMG_CK_MODEL(m1);
    NMG_CK_MODEL(m2);
    nmg_m_reindex(m1, 0);
    // Merging a model with itself stops at the renumbering; going on would move its regions back
    // into its own list without end.
    if (m2 == m1)
        return;
    // Numbering m2 from m1's maxindex keeps the two ranges apart. If m1 has 30 records (0 to 29)
    // and m2 has 12, m2 takes 30 to 41 and the merged maxindex is 42. Number 30 belongs to m2's
    // own model record, so it falls vacant when that is freed.
    nmg_m_reindex(m2, m1->maxindex);
    m1->maxindex = m2->maxindex;
    while (!ku_list_is_empty(&m2->r_hd)) {
        struct nmgregion *r = NMG_LIST_FIRST(struct nmgregion, &m2->r_hd);
        ku_list_dequeue(&r->l);
        // The back pointer must follow the move, since m2 is freed below.
        r->m_p = m1;
        ku_list_insert(&m1->r_hd, &r->l);
    }
    // Any manifolds table was built before the renumbering and the move of the regions, so neither
    // model's is kept.
    index_free_manifolds(m1);
    index_free_manifolds(m2);
    // Clearing the magic first keeps the released storage from still reading as a model.
    m2->magic = 0;
    nmg_free(m2, "nmg_merge_models m2");
}
