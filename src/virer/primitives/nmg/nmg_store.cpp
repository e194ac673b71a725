/*
 * nmg_store.cpp: the kinds of a stored non-manifold model, both writers
 * (version 5 body, version 4 record) and the release of the row's record.
 *
 * Invariant: a writer runs the verifier core first, then builds the whole
 * body in a buffer of its own; any inconsistency met on the way (a record
 * whose index another record holds, a null forward link, mates on
 * different faces, an unknown attribute) drops the buffer, so the caller's
 * external is filled only with a body that a reader accepts.
 */
#include "nmg_store.h"

#include <string.h>

#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_index.h"

// Turns a model in memory into one flat body: fixed-size records grouped by kind, then counted
// arrays of doubles, with pointers replaced by record numbers. The export functions pass the model
// through store_model, which checks it, to store_write. There store_census gives each structure
// its kind and number, the counts fix the sizes and offsets, and store_edisk fills one record per
// call. The census must be complete before the first record is written, because a reference may
// name a record not yet written. Rows of this table are indexed by kind and give tag, stored
// bytes, magic and structure size.
const struct nmg_store_kind_info nmg_store_kinds[NMG_STORE_KINDS] = {
    { 0x4e6d6f64u, 16, NMG_MODEL_MAGIC, sizeof(struct model) },
    { 0x4e726567u, 28, NMG_REGION_MAGIC, sizeof(struct nmgregion) },
    { 0x4e725f61u, 52, NMG_REGION_A_MAGIC, sizeof(struct nmgregion_a) },
    { 0x4e73686cu, 48, NMG_SHELL_MAGIC, sizeof(struct shell) },
    { 0x4e735f61u, 52, NMG_SHELL_A_MAGIC, sizeof(struct shell_a) },
    { 0x4e667520u, 40, NMG_FACEUSE_MAGIC, sizeof(struct faceuse) },
    { 0x4e666163u, 24, NMG_FACE_MAGIC, sizeof(struct face) },
    { 0x4e666770u, 44, NMG_FACE_G_PLANE_MAGIC, sizeof(struct face_g_plane) },
    { 0x4e666773u, 52, NMG_FACE_G_SNURB_MAGIC, sizeof(struct face_g_snurb) },
    { 0x4e6c7520u, 40, NMG_LOOPUSE_MAGIC, sizeof(struct loopuse) },
    { 0x4e6c6f70u, 12, NMG_LOOP_MAGIC, sizeof(struct loop) },
    { 0x4e6c5f67u, 52, NMG_LOOP_G_MAGIC, sizeof(struct loop_g) },
    { 0x4e657520u, 52, NMG_EDGEUSE_MAGIC, sizeof(struct edgeuse) },
    { 0x4e656467u, 12, NMG_EDGE_MAGIC, sizeof(struct edge) },
    { 0x4e65676cu, 60, NMG_EDGE_G_LSEG_MAGIC, sizeof(struct edge_g_lseg) },
    { 0x4e656763u, 36, NMG_EDGE_G_CNURB_MAGIC, sizeof(struct edge_g_cnurb) },
    { 0x4e767520u, 24, NMG_VERTEXUSE_MAGIC, sizeof(struct vertexuse) },
    { 0x4e767561u, 28, NMG_VERTEXUSE_A_PLANE_MAGIC, sizeof(struct vertexuse_a_plane) },
    { 0x4e766163u, 28, NMG_VERTEXUSE_A_CNURB_MAGIC, sizeof(struct vertexuse_a_cnurb) },
    { 0x4e767274u, 16, NMG_VERTEX_MAGIC, sizeof(struct vertex) },
    { 0x4e765f67u, 28, NMG_VERTEX_G_MAGIC, sizeof(struct vertex_g) },
    { 0, 0, 0, 0 },
    { 0, 0, 0, 0 },
    { 0, 0, 0, 0 },
    { 0, 0, 0, 0 },
    { NMG_STORE_ARRAY_TAG, 8, 0, 0 },
};

// Joins four bytes, most significant first, whatever the byte order of the host: 00 00 01 02 gives
// 258.
uint32_t nmg_store_get32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

void nmg_store_put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// The scan stops at NMG_KIND_VERTEX_G because the rows after it are blank or stand for arrays;
// going on would let a magic of 0 match a blank row. An unknown magic is logged and gives -1, so
// callers test the result before using it as an index.
int rt_nmg_magic_to_kind(uint32_t magic)
{
    for (int k = 0; k <= NMG_KIND_VERTEX_G; k++)
        if (nmg_store_kinds[k].magic == magic)
            return k;
    ku_log("magic = x%x\n", (unsigned)magic);
    return -1;
}

/* The state of one export: the census table and, per index, its kind and
 * subscript; the buffer with each kind's area and the running position
 * and subscript of the double arrays; the first fault met. */
struct store_writer {
    // Looked up by a structure's own index; an entry is null where no structure holds that index.
    uint32_t **ptrs;
    int32_t maxindex;
    int *kind;
    // Counted from 0 within the kind during the first pass of store_census, then from 1 over the
    // whole body. In the final numbering 0 is left for null and for compacted boxes.
    uint32_t *sub;
    uint32_t count[NMG_STORE_KINDS];
    uint64_t ndoubles;
    uint8_t *buf;
    uint64_t area_at[NMG_STORE_KINDS];
    uint64_t array_at;
    uint32_t next_array;
    uint32_t max_sub;
    double scale;
    const char *fault;
};

// Keeps the first reason only. Writing goes on after a fault with 0 in place of the bad reference,
// and store_write drops the whole buffer at the end.
static void store_fault(struct store_writer *w, const char *why)
{
    if (!w->fault)
        w->fault = why;
}

/* The stored word of pointer p: 0 null, -1 a list head, else the
 * subscript of the record p names (0 for a compacted box). */
static uint32_t store_reindex(struct store_writer *w, const void *p)
{
    if (!p)
        return 0;
    uint32_t magic = *(const uint32_t *)p;
    if (magic == KU_LIST_HEAD_MAGIC)
        return 0xffffffffu;
    const char *base = (const char *)p;
    // A link on the second list of an edgeuse points at l2, inside the structure. Stepping back by
    // its offset gives the address that the table holds.
    if (magic == NMG_EDGEUSE2_MAGIC)
        base -= offsetof(struct edgeuse, l2);
    else if (rt_nmg_magic_to_kind(magic) < 0) {
        store_fault(w, "a reference names no record");
        return 0;
    }
    int32_t idx = nmg_index_of_struct((const uint32_t *)p);
    // The index a structure claims is accepted only if the table entry at that index is this very
    // structure, which catches two structures sharing an index and one that is not in the table.
    // The range test comes first because it guards the table access.
    if (idx < 0 || idx >= w->maxindex || (const char *)w->ptrs[idx] != base) {
        store_fault(w, "a record's index is not its own");
        return 0;
    }
    if (w->kind[idx] < 0 || w->sub[idx] > w->max_sub) {
        store_fault(w, "a reference is out of range");
        return 0;
    }
    return w->sub[idx];
}

/* A list link: a forward pointer that stores as 0 is a broken model. */
static uint32_t store_forw(struct store_writer *w, const struct ku_list *l)
{
    // A list head gives 0xffffffff and passes, so an empty list is valid. A failed lookup also
    // gives 0, but store_fault then holds the earlier, more exact reason.
    uint32_t v = store_reindex(w, l->forw);
    if (v == 0)
        store_fault(w, "a list link's forward pointer is null");
    return v;
}

static void store_w(uint8_t *rec, int word, uint32_t v)
{
    nmg_store_put32(rec + 4 * word, v);
}

static void store_d(uint8_t *rec, int word, const fastf_t *v, size_t n, double scale)
{
    for (size_t i = 0; i < n; i++) {
        // A double takes 8 bytes, or two words, so three of them from word 1 fill words 1 to 6 and
        // the next field starts at word 7.
        double d = v[i] * scale;
        ku_cv_htond(rec + 4 * word + 8 * i, &d, 1);
    }
}

static void store_list(struct store_writer *w, uint8_t *rec, int word, const struct ku_list *l)
{
    store_w(rec, word, store_forw(w, l));
    store_w(rec, word + 1, store_reindex(w, l->back));
}

/* One double array at the running position; returns its subscript. */
static uint32_t store_array(struct store_writer *w, const fastf_t *v, int count, int pt_type,
                            double scale)
{
    // With pt_type 0, as for knots, count is the number of doubles. Otherwise it is the number of
    // points with nc coordinates each, so 5 points with nc 4 give 20.
    uint64_t n = (uint64_t)count;
    int nc = pt_type >> 5;
    if (pt_type)
        n *= (uint64_t)nc;
    uint8_t *p = w->buf + w->array_at;
    nmg_store_put32(p, NMG_STORE_ARRAY_TAG);
    nmg_store_put32(p + 4, (uint32_t)n);
    // Doubles near 1 lie about 1e-16 apart, so the limits of 1e-77 amount to asking whether scale
    // differs from 1 at all.
    int scaled = pt_type != 0 && (scale - 1 >= 1e-77 || 1 - scale >= 1e-77);
    for (uint64_t i = 0; i < n; i++) {
        double d = v[i];
        // When the low bit of pt_type is set, the last coordinate of each point keeps its value:
        // with nc 4, entries 0 to 2 are scaled and entry 3 is not. The modulo cannot meet an nc of
        // 0, because n is then 0 too and the loop does not run.
        if (scaled && (!(pt_type & 1) || (int)(i % (uint64_t)nc) != nc - 1))
            d *= scale;
        ku_cv_htond(p + 8 + 8 * i, &d, 1);
    }
    // Moves past the 8-byte head and the doubles, 56 bytes for n = 6. Position and number advance
    // together, so arrays lie in the buffer in the order of their numbers.
    w->array_at += 8 + 8 * n;
    return w->next_array++;
}

/* Curve control points in parameter space keep their values. */
static int store_param_points(int pt_type)
{
    return ((pt_type >> 1) & 15) == 3;
}

// Knots keep their values while control points take the model's scale. Three arrays are written
// even if some are empty, as each has a head of its own; store_count_arrays adds 3 for the same
// reason.
static void store_edisk_snurb(struct store_writer *w, uint8_t *r, const struct face_g_snurb *fg)
{
    store_list(w, r, 1, &fg->f_hd);
    store_w(r, 3, (uint32_t)fg->order[0]);
    store_w(r, 4, (uint32_t)fg->order[1]);
    store_w(r, 5, (uint32_t)fg->u.k_size);
    store_w(r, 6, (uint32_t)fg->v.k_size);
    store_w(r, 7, store_array(w, fg->u.knots, fg->u.k_size, 0, 1.0));
    store_w(r, 8, store_array(w, fg->v.knots, fg->v.k_size, 0, 1.0));
    store_w(r, 9, (uint32_t)fg->s_size[0]);
    store_w(r, 10, (uint32_t)fg->s_size[1]);
    store_w(r, 11, (uint32_t)fg->pt_type);
    store_w(r, 12,
            store_array(w, fg->ctl_points, fg->s_size[0] * fg->s_size[1], fg->pt_type, w->scale));
}

static void store_edisk_cnurb(struct store_writer *w, uint8_t *r, const struct edge_g_cnurb *eg)
{
    store_list(w, r, 1, &eg->eu_hd2);
    store_w(r, 3, (uint32_t)eg->order);
    // A curve of order 0 owns no arrays, and store_count_arrays counts none for it. The words
    // after the order keep the zeros of the fresh buffer.
    if (eg->order == 0)
        return;
    store_w(r, 4, (uint32_t)eg->k.k_size);
    store_w(r, 5, store_array(w, eg->k.knots, eg->k.k_size, 0, 1.0));
    store_w(r, 6, (uint32_t)eg->c_size);
    store_w(r, 7, (uint32_t)eg->pt_type);
    double s = store_param_points(eg->pt_type) ? 1.0 : w->scale;
    store_w(r, 8, store_array(w, eg->ctl_points, eg->c_size, eg->pt_type, s));
}

static void store_edisk_faceuse(struct store_writer *w, uint8_t *r, const struct faceuse *fu)
{
    if (!fu->fumate_p || fu->fumate_p->l.magic != NMG_FACEUSE_MAGIC || !fu->f_p ||
        fu->f_p->l.magic != NMG_FACE_MAGIC || fu->fumate_p->f_p != fu->f_p)
        store_fault(w, "a faceuse and its mate have different faces");
    store_list(w, r, 1, &fu->l);
    store_w(r, 3, store_reindex(w, fu->s_p));
    store_w(r, 4, store_reindex(w, fu->fumate_p));
    store_w(r, 5, (uint32_t)fu->orientation);
    store_w(r, 6, store_reindex(w, fu->f_p));
    // Word 7 is passed over and stays 0, because the buffer starts out zeroed.
    store_list(w, r, 8, &fu->lu_hd);
}

static void store_edisk_edgeuse(struct store_writer *w, uint8_t *r, const struct edgeuse *eu)
{
    store_list(w, r, 1, &eu->l);
    // An edgeuse is on two lists. Links of the second one point at l2 members, which store_reindex
    // turns back into the edgeuses that own them.
    store_list(w, r, 3, &eu->l2);
    store_w(r, 5, store_reindex(w, eu->up.magic_p));
    store_w(r, 6, store_reindex(w, eu->eumate_p));
    store_w(r, 7, store_reindex(w, eu->radial_p));
    store_w(r, 8, store_reindex(w, eu->e_p));
    store_w(r, 10, (uint32_t)eu->orientation);
    store_w(r, 11, store_reindex(w, eu->vu_p));
    store_w(r, 12, store_reindex(w, eu->g.magic_p));
}

static void store_edisk_vertexuse(struct store_writer *w, uint8_t *r, const struct vertexuse *vu)
{
    if (vu->a.magic_p && *vu->a.magic_p != NMG_VERTEXUSE_A_PLANE_MAGIC &&
        *vu->a.magic_p != NMG_VERTEXUSE_A_CNURB_MAGIC)
        store_fault(w, "a vertexuse attribute of unknown kind");
    store_list(w, r, 1, &vu->l);
    store_w(r, 3, store_reindex(w, vu->up.magic_p));
    store_w(r, 4, store_reindex(w, vu->v_p));
    store_w(r, 5, store_reindex(w, vu->a.magic_p));
}

/* The box records, written only when compaction is off. */
static void store_edisk_box(uint8_t *r, const fastf_t *min_pt, const fastf_t *max_pt, double s)
{
    // Two corners of three doubles each, in words 1 to 6 and 7 to 12, fill the 52 bytes of a box
    // record after its tag.
    store_d(r, 1, min_pt, 3, s);
    store_d(r, 7, max_pt, 3, s);
}

/* Writes the record of the structure at index idx into its kind's area. */
static void store_edisk(struct store_writer *w, int32_t idx)
{
    int kind = w->kind[idx];
    const uint32_t *p = w->ptrs[idx];
    uint32_t sub = w->sub[idx];
    if (sub == 0)
        return; /* a compacted box */
    // The first number of this kind, summed from the counts in the same way as in store_census.
    // With 1 model, 2 regions and no region boxes, the regions have numbers 2 and 3 and the shells
    // begin at 4, so shell 5 lies 48 bytes into its area.
    uint32_t first = 1;
    for (int k = 0; k < kind; k++)
        first += w->count[k];
    uint8_t *r = w->buf + w->area_at[kind] + (uint64_t)(sub - first) * nmg_store_kinds[kind].bytes;
    double s = w->scale;
    store_w(r, 0, nmg_store_kinds[kind].tag);
    switch (kind) {
    case NMG_KIND_MODEL: store_list(w, r, 2, &((const struct model *)p)->r_hd); break;
    case NMG_KIND_REGION: {
        const struct nmgregion *x = (const struct nmgregion *)p;
        store_list(w, r, 1, &x->l);
        store_w(r, 3, store_reindex(w, x->m_p));
        store_w(r, 4, store_reindex(w, x->ra_p));
        store_list(w, r, 5, &x->s_hd);
        break;
    }
    case NMG_KIND_REGION_A: {
        const struct nmgregion_a *x = (const struct nmgregion_a *)p;
        store_edisk_box(r, x->min_pt, x->max_pt, s);
        break;
    }
    case NMG_KIND_SHELL: {
        const struct shell *x = (const struct shell *)p;
        store_list(w, r, 1, &x->l);
        store_w(r, 3, store_reindex(w, x->r_p));
        store_w(r, 4, store_reindex(w, x->sa_p));
        store_list(w, r, 5, &x->fu_hd);
        store_list(w, r, 7, &x->lu_hd);
        store_list(w, r, 9, &x->eu_hd);
        store_w(r, 11, store_reindex(w, x->vu_p));
        break;
    }
    case NMG_KIND_SHELL_A: {
        const struct shell_a *x = (const struct shell_a *)p;
        store_edisk_box(r, x->min_pt, x->max_pt, s);
        break;
    }
    case NMG_KIND_FACEUSE: store_edisk_faceuse(w, r, (const struct faceuse *)p); break;
    case NMG_KIND_FACE: {
        const struct face *x = (const struct face *)p;
        /* readers take a face's list link from its geometry */
        if (!x->g.magic_p)
            store_fault(w, "a face has no geometry");
        store_list(w, r, 1, &x->l);
        store_w(r, 3, store_reindex(w, x->fu_p));
        store_w(r, 4, store_reindex(w, x->g.magic_p));
        store_w(r, 5, (uint32_t)x->flip);
        break;
    }
    case NMG_KIND_FACE_G_PLANE: {
        const struct face_g_plane *x = (const struct face_g_plane *)p;
        store_list(w, r, 1, &x->f_hd);
        // The first three components are a direction and stay unscaled; the fourth is a distance
        // and takes the scale.
        store_d(r, 3, x->N, 3, 1.0);
        store_d(r, 9, &x->N[3], 1, s);
        break;
    }
    case NMG_KIND_FACE_G_SNURB: store_edisk_snurb(w, r, (const struct face_g_snurb *)p); break;
    case NMG_KIND_LOOPUSE: {
        const struct loopuse *x = (const struct loopuse *)p;
        store_list(w, r, 1, &x->l);
        store_w(r, 3, store_reindex(w, x->up.magic_p));
        store_w(r, 4, store_reindex(w, x->lumate_p));
        store_w(r, 5, (uint32_t)x->orientation);
        store_w(r, 6, store_reindex(w, x->l_p));
        store_list(w, r, 8, &x->down_hd);
        break;
    }
    case NMG_KIND_LOOP: {
        const struct loop *x = (const struct loop *)p;
        store_w(r, 1, store_reindex(w, x->lu_p));
        store_w(r, 2, store_reindex(w, x->lg_p));
        break;
    }
    case NMG_KIND_LOOP_G: {
        const struct loop_g *x = (const struct loop_g *)p;
        store_edisk_box(r, x->min_pt, x->max_pt, s);
        break;
    }
    case NMG_KIND_EDGEUSE: store_edisk_edgeuse(w, r, (const struct edgeuse *)p); break;
    case NMG_KIND_EDGE: {
        const struct edge *x = (const struct edge *)p;
        store_w(r, 1, store_reindex(w, x->eu_p));
        store_w(r, 2, (uint32_t)x->is_real);
        break;
    }
    case NMG_KIND_EDGE_G_LSEG: {
        const struct edge_g_lseg *x = (const struct edge_g_lseg *)p;
        store_list(w, r, 1, &x->eu_hd2);
        store_d(r, 3, x->e_pt, 3, s);
        store_d(r, 9, x->e_dir, 3, 1.0);
        break;
    }
    case NMG_KIND_EDGE_G_CNURB: store_edisk_cnurb(w, r, (const struct edge_g_cnurb *)p); break;
    case NMG_KIND_VERTEXUSE: store_edisk_vertexuse(w, r, (const struct vertexuse *)p); break;
    case NMG_KIND_VERTEXUSE_A_PLANE:
        store_d(r, 1, ((const struct vertexuse_a_plane *)p)->N, 3, 1.0);
        break;
    case NMG_KIND_VERTEXUSE_A_CNURB:
        store_d(r, 1, ((const struct vertexuse_a_cnurb *)p)->param, 3, 1.0);
        break;
    case NMG_KIND_VERTEX: {
        const struct vertex *x = (const struct vertex *)p;
        store_list(w, r, 1, &x->vu_hd);
        store_w(r, 3, store_reindex(w, x->vg_p));
        break;
    }
    case NMG_KIND_VERTEX_G: store_d(r, 1, ((const struct vertex_g *)p)->coord, 3, s); break;
    default: store_fault(w, "a record of unknown kind"); break;
    }
}

/* Doubles and arrays a NURBS record owns; 0 when its sizes are broken. */
static int store_count_arrays(struct store_writer *w, const uint32_t *p, int kind)
{
    if (kind == NMG_KIND_FACE_G_SNURB) {
        const struct face_g_snurb *x = (const struct face_g_snurb *)p;
        int64_t npts = (int64_t)x->s_size[0] * x->s_size[1] * (x->pt_type >> 5);
        if (x->u.k_size < 0 || x->v.k_size < 0 || x->s_size[0] < 0 || x->s_size[1] < 0 ||
            x->pt_type < 0 || (x->u.k_size && !x->u.knots) || (x->v.k_size && !x->v.knots) ||
            (npts && !x->ctl_points))
            return 0;
        w->ndoubles += (uint64_t)x->u.k_size + (uint64_t)x->v.k_size + (uint64_t)npts;
        w->count[NMG_STORE_KIND_ARRAY] += 3;
    } else if (kind == NMG_KIND_EDGE_G_CNURB) {
        const struct edge_g_cnurb *x = (const struct edge_g_cnurb *)p;
        if (x->order == 0)
            return 1;
        int64_t npts = (int64_t)x->c_size * (x->pt_type >> 5);
        if (x->k.k_size < 0 || x->c_size < 0 || x->pt_type < 0 || (x->k.k_size && !x->k.knots) ||
            (npts && !x->ctl_points))
            return 0;
        w->ndoubles += (uint64_t)x->k.k_size + (uint64_t)npts;
        w->count[NMG_STORE_KIND_ARRAY] += 2;
    }
    return 1;
}

/* Steps 2 to 4 of writing: kinds, positions, counts and subscripts. */
static int store_census(struct store_writer *w, int compact)
{
    // This pass numbers records within their kind. The final number also needs the totals of the
    // kinds before it, which are known only when the pass is over, hence the second loop.
    for (int32_t i = 0; i < w->maxindex; i++) {
        w->kind[i] = -1;
        if (!w->ptrs[i])
            continue;
        int kind = rt_nmg_magic_to_kind(*w->ptrs[i]);
        if (kind < 0 || !store_count_arrays(w, w->ptrs[i], kind))
            return NMG_STORE_FAIL;
        w->kind[i] = kind;
        // With compaction the three box kinds get number 0 and are left out of the counts, so
        // references to them are stored like null and no bytes are set aside for them.
        if (compact &&
            (kind == NMG_KIND_REGION_A || kind == NMG_KIND_SHELL_A || kind == NMG_KIND_LOOP_G)) {
            w->sub[i] = 0;
            continue;
        }
        w->sub[i] = w->count[kind]++;
    }
    uint64_t first[NMG_STORE_KINDS], next = 1;
    for (int k = 0; k < NMG_STORE_KIND_ARRAY; k++) {
        first[k] = next;
        next += w->count[k];
    }
    // Arrays are numbered after the last record. The limits keep the numbers and the total of
    // doubles within a signed 32-bit value.
    uint64_t top = next + w->count[NMG_STORE_KIND_ARRAY];
    if (top > 0x7fffffffu || w->ndoubles > 0x7fffffffu)
        return NMG_STORE_FAIL;
    for (int32_t i = 0; i < w->maxindex; i++) {
        int kind = w->kind[i];
        // A 0 from the first pass is ambiguous: it marks the first record of a kind as well as a
        // compacted box. Skipping on 0 alone would leave the model itself without a number, so
        // compact and the kind are tested too.
        if (kind < 0 || (w->sub[i] == 0 && compact &&
                         (kind == NMG_KIND_REGION_A || kind == NMG_KIND_SHELL_A ||
                          kind == NMG_KIND_LOOP_G)))
            continue;
        w->sub[i] = (uint32_t)(first[kind] + w->sub[i]);
    }
    w->next_array = (uint32_t)next;
    w->max_sub = (uint32_t)top;
    return NMG_STORE_OK;
}

/* Bytes of the records and arrays after the header. */
static uint64_t store_body_bytes(const struct store_writer *w)
{
    uint64_t n = 0;
    for (int k = 0; k < NMG_STORE_KIND_ARRAY; k++)
        n += (uint64_t)w->count[k] * nmg_store_kinds[k].bytes;
    // An array costs 8 bytes for its head and 8 for each double, so 2 arrays with 10 doubles
    // between them take 96 bytes.
    return n + 8 * (w->ndoubles + w->count[NMG_STORE_KIND_ARRAY]);
}

/* The model of ip, verified; null (logged) when there is none or it is
 * broken. */
static const struct model *store_model(const struct rt_db_internal *ip, const struct db_i *dbip,
                                       const char *who)
{
    if (!rt_prim_export_mine(ip, dbip, ID_NMG, ID_NMG))
        return NULL;
    const struct model *m = (const struct model *)ip->idb_ptr;
    if (!m || m->magic != NMG_MODEL_MAGIC) {
        ku_log("%s: the record is not a non-manifold model\n", who);
        return NULL;
    }
    struct nmg_vfault f;
    // Verification comes before any writing because the record writers follow the model's
    // pointers.
    if (nmg_vregion_core(m, &f) < 0) {
        if (f.len)
            ku_log("%s", f.text);
        ku_log("%s: model fails verification: %s\n", who, f.msg ? f.msg : "");
        return NULL;
    }
    return m;
}

/* Builds the body in ep; head is the bytes before the records (108 or
 * 128).  The version 4 header is filled by the caller. */
static int store_write(struct ku_external *ep, const struct model *m, double local2mm,
                       int compact, int version, const char *who)
{
    struct nmg_struct_counts counts;
    struct store_writer w;
    memset(&w, 0, sizeof(w));
    w.maxindex = m->maxindex;
    w.scale = local2mm;
    w.ptrs = nmg_m_struct_count(&counts, m);
    w.kind = (int *)ku_calloc((size_t)w.maxindex + 1, sizeof(int), "nmg store kinds");
    w.sub = (uint32_t *)ku_calloc((size_t)w.maxindex + 1, sizeof(uint32_t), "ecnt[]");
    int rc = store_census(&w, compact);
    uint64_t head = version == 5 ? NMG_STORE_V5_HEAD : NMG_STORE_V4_GRANULE;
    uint64_t body = store_body_bytes(&w);
    uint64_t total = head + body;
    // Version 4 fills whole granules of 128 bytes: a body of 300 bytes is rounded up to 384, and
    // with the head the total is 512.
    if (version != 5)
        total = head + (body + NMG_STORE_V4_GRANULE - 1) / NMG_STORE_V4_GRANULE *
                           NMG_STORE_V4_GRANULE;
    if (rc == NMG_STORE_OK && total > 0xffffffffu) {
        ku_log("%s: model too large to store\n", who);
        rc = NMG_STORE_FAIL;
    }
    if (rc == NMG_STORE_OK) {
        // The zero fill matters: words that the record writers pass over, and the padding at the
        // end of a version 4 body, are stored as 0.
        w.buf = (uint8_t *)ku_calloc(1, (size_t)total, version == 5 ? "nmg external5" : "nmg external");
        // The counts end exactly where the records begin: 26 words from byte 4 reach 108, and from
        // byte 24 they reach 128.
        uint8_t *cp = w.buf + (version == 5 ? 4 : 24);
        if (version == 5)
            nmg_store_put32(w.buf, NMG_STORE_VERSION);
        uint64_t at = head;
        // Areas follow each other in the order of the kinds, the same order in which store_census
        // numbers them. Arrays come last; their lengths vary, so they are placed by the running
        // array_at and not by a fixed record size.
        for (int k = 0; k < NMG_STORE_KINDS; k++) {
            nmg_store_put32(cp + 4 * k, w.count[k]);
            w.area_at[k] = at;
            if (k < NMG_STORE_KIND_ARRAY)
                at += (uint64_t)w.count[k] * nmg_store_kinds[k].bytes;
        }
        w.array_at = at;
        // Going down through the indices fixes the order of the arrays: the NURBS record with the
        // highest index gets the first array numbers.
        for (int32_t i = w.maxindex - 1; i >= 0; i--)
            if (w.kind[i] >= 0)
                store_edisk(&w, i);
        if (version != 5) {
            w.buf[0] = 'N';
            w.buf[1] = NMG_STORE_VERSION;
            nmg_store_put32(w.buf + 20, (uint32_t)((body + 127) / 128));
        }
        if (w.fault) {
            ku_log("%s: %s; nothing written\n", who, w.fault);
            ku_free(w.buf, "nmg external");
            rc = NMG_STORE_FAIL;
        } else {
            // ep is not touched before this point, so a failed call leaves it as it was. From here
            // on the buffer belongs to ep and is not freed below.
            KU_EXTERNAL_INIT(ep);
            ep->ext_nbytes = total;
            ep->ext_buf = w.buf;
        }
    } else if (rc != NMG_STORE_OK) {
        ku_log("%s: model has records of broken sizes; nothing written\n", who);
    }
    nmg_free(w.ptrs, "nmg_m_struct_count");
    ku_free(w.kind, "nmg store kinds");
    ku_free(w.sub, "ecnt[]");
    return rc;
}

int rt_nmg_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    const struct model *m = store_model(ip, dbip, "rt_nmg_export5");
    if (!m)
        return NMG_STORE_FAIL;
    return store_write(ep, m, local2mm, 1, 5, "rt_nmg_export5");
}

// Leaves compaction to the caller: with compact 0 the region, shell and loop boxes are written as
// records too, while the other two export functions pass 1.
int rt_nmg_export4_model(struct ku_external *ep, const struct rt_db_internal *ip,
                         double local2mm, int compact)
{
    const struct model *m = store_model(ip, NULL, "rt_nmg_export4");
    if (!m)
        return NMG_STORE_FAIL;
    return store_write(ep, m, local2mm, compact, 4, "rt_nmg_export4");
}

int rt_nmg_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    // The test is made here with the caller's dbip, because rt_nmg_export4_model takes none and
    // repeats it with null.
    if (!rt_prim_export_mine(ip, dbip, ID_NMG, ID_NMG))
        return NMG_STORE_FAIL;
    return rt_nmg_export4_model(ep, ip, local2mm, 1);
}
