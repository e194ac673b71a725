/*
 * tri_table.cpp: the flattened face of the triangulator: entries sorted by
 * y descending (level within 1e-10, then x ascending), the index from
 * vertexuse to entry, and the mapping of vertexuses into the table.
 *
 * Invariant: every entry is on the list and, while its vu_p is set, in the
 * index under that vertexuse; the index never answers an entry whose vu_p
 * is not the key, so it gives exactly what a scan of the list gives.  All
 * memory comes from nmg_malloc; nothing here holds a destructor.
 */
#include <math.h>
#include <string.h>

#include "kn/mat.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_tri2d.h"

int nmg_tri_plain_scans = 0;

static size_t table_hash(const void *p)
{
    uint64_t k = (uint64_t)(uintptr_t)p;
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return (size_t)k;
}

static void table_index_put(struct tbl2d *tbl, const struct vertexuse *vu, struct pt2d *p);

/* Doubles the index when it is more than half full. */
static void table_index_grow(struct tbl2d *tbl)
{
    if (2 * (tbl->used + 1) <= tbl->cap)
        return;
    size_t old_cap = tbl->cap;
    const struct vertexuse **old_key = tbl->key;
    struct pt2d **old_val = tbl->val;
    tbl->cap = old_cap ? 2 * old_cap : 64;
    tbl->key = (const struct vertexuse **)nmg_calloc(tbl->cap, sizeof(*tbl->key), "tbl2d index");
    tbl->val = (struct pt2d **)nmg_calloc(tbl->cap, sizeof(*tbl->val), "tbl2d index");
    tbl->used = 0;
    for (size_t i = 0; i < old_cap; i++)
        if (old_key[i])
            table_index_put(tbl, old_key[i], old_val[i]);
    if (old_key) {
        nmg_free(old_key, "tbl2d index");
        nmg_free(old_val, "tbl2d index");
    }
}

/* vu -> p; a key met again (a freed vertexuse's address reused) takes
 * the new entry. */
static void table_index_put(struct tbl2d *tbl, const struct vertexuse *vu, struct pt2d *p)
{
    table_index_grow(tbl);
    size_t i = table_hash(vu) & (tbl->cap - 1);
    while (tbl->key[i] && tbl->key[i] != vu)
        i = (i + 1) & (tbl->cap - 1);
    if (!tbl->key[i])
        tbl->used++;
    tbl->key[i] = vu;
    tbl->val[i] = p;
}

struct tbl2d *nmg_tbl2d_new(void)
{
    struct tbl2d *tbl = (struct tbl2d *)nmg_calloc(1, sizeof(*tbl), "tbl2d");
    ku_list_init(&tbl->l);
    tbl->l.magic = NMG_TBL2D_MAGIC;
    return tbl;
}

void nmg_tbl2d_free(struct tbl2d *tbl)
{
    if (!tbl)
        return;
    NMG_CK_TBL2D(tbl);
    while (tbl->l.forw != &tbl->l) {
        struct pt2d *p = (struct pt2d *)tbl->l.forw;
        ku_list_dequeue(&p->l);
        nmg_free(p, "pt2d free");
    }
    if (tbl->scratch)
        tbl->scratch_free(tbl->scratch);
    if (tbl->key) {
        nmg_free(tbl->key, "tbl2d index");
        nmg_free(tbl->val, "tbl2d index");
    }
    nmg_free(tbl, "discard tbl2d");
}

struct pt2d *nmg_tbl2d_find(const struct tbl2d *tbl, const struct vertexuse *vu)
{
    if (!vu)
        return NULL;
    if (nmg_tri_plain_scans) {
        struct pt2d *p;
        KU_LIST_FOR(p, struct pt2d, &tbl->l)
        if (p->vu_p == vu)
            return p;
        return NULL;
    }
    if (!tbl->cap)
        return NULL;
    size_t i = table_hash(vu) & (tbl->cap - 1);
    while (tbl->key[i]) {
        if (tbl->key[i] == vu) {
            struct pt2d *p = tbl->val[i];
            return p->vu_p == vu ? p : NULL;
        }
        i = (i + 1) & (tbl->cap - 1);
    }
    return NULL;
}

void nmg_tbl2d_clear(struct tbl2d *tbl, struct pt2d *p)
{
    (void)tbl;
    NMG_CK_PT2D(p);
    p->vu_p = NULL;
}

/* A new entry for vu at coord, not yet linked. */
static struct pt2d *table_entry(struct tbl2d *tbl, struct vertexuse *vu, const point_t coord)
{
    struct pt2d *p = (struct pt2d *)nmg_calloc(1, sizeof(*p), "pt2d");
    p->l.magic = NMG_PT2D_MAGIC;
    KN_VMOVE(p->coord, coord);
    p->vu_p = vu;
    table_index_put(tbl, vu, p);
    return p;
}

/* Links p before the first entry e with e.y - p.y <= 1e-10 that, when
 * the two are level, does not lie left of p; at the tail when none. */
static void table_insert_sorted(struct tbl2d *tbl, struct pt2d *p)
{
    struct pt2d *e;
    KU_LIST_FOR(e, struct pt2d, &tbl->l)
    {
        double dy = e->coord[1] - p->coord[1];
        if (dy > NMG_TRI_LEVEL)
            continue;
        if (fabs(dy) < NMG_TRI_LEVEL && p->coord[0] > e->coord[0])
            continue;
        break;
    }
    ku_list_insert(&e->l, &p->l);
}

/* pt turned by mat, with the homogeneous divide. */
static void table_transform(point_t out, const mat_t m, const point_t p)
{
    double w = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
    out[0] = (m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3]) / w;
    out[1] = (m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7]) / w;
    out[2] = (m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]) / w;
}

void map_vertexuse_2d(struct vertexuse *vu, struct tbl2d *tbl, const mat_t mat,
                      const struct faceuse *fu)
{
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_TBL2D(tbl);
    if (nmg_tbl2d_find(tbl, vu))
        return;
    const struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    point_t q;
    table_transform(q, mat, v->vg_p->coord);
    struct pt2d *first = table_entry(tbl, vu, q);
    table_insert_sorted(tbl, first);
    int dbg = (nmg_debug & NMG_DEBUG_TRI) != 0;
    if (dbg) {
        const fastf_t *c = v->vg_p->coord;
        ku_log("Transforming %p 3D(%g, %g, %g) to 2D(%g, %g, %g)\n", (void *)vu, c[0], c[1], c[2],
               q[0], q[1], q[2]);
        ku_log("transforming other vertexuses...\n");
    }
    struct vertexuse *o;
    KU_LIST_FOR(o, struct vertexuse, &v->vu_hd)
    {
        if (o == vu || nmg_find_fu_of_vu(o) != fu || nmg_tbl2d_find(tbl, o))
            continue;
        if (dbg)
            ku_log("transform %p... ", (void *)o);
        struct pt2d *p = table_entry(tbl, o, q);
        ku_list_append(&first->l, &p->l);
        if (dbg)
            ku_log("vertexuse transformed\n");
    }
    if (dbg)
        ku_log("Done.\n");
}

void map_new_vertexuse(struct tbl2d *tbl, struct vertexuse *vu)
{
    NMG_CK_TBL2D(tbl);
    NMG_CK_VERTEXUSE(vu);
    if (nmg_tbl2d_find(tbl, vu)) {
        if (nmg_debug & NMG_DEBUG_TRI)
            ku_log("%s %d map_new_vertexuse() vertexuse already mapped!\n", __FILE__, __LINE__);
        return;
    }
    struct vertexuse *o;
    KU_LIST_FOR(o, struct vertexuse, &vu->v_p->vu_hd)
    {
        struct pt2d *at = nmg_tbl2d_find(tbl, o);
        if (!at)
            continue;
        struct pt2d *p = table_entry(tbl, vu, at->coord);
        ku_list_append(&at->l, &p->l);
        return;
    }
    ku_bomb("Couldn't find mapped vertexuse of vertex!\n");
}

/* The outward normal of fu: its face's plane normal, reversed when exactly
 * one of "fu is not OT_SAME" and "the face is flipped" holds. */
static void table_normal(vect_t n, const struct faceuse *fu)
{
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    KN_VMOVE(n, f->g.plane_p->N);
    if ((fu->orientation != OT_SAME) != (f->flip != 0))
        KN_VREVERSE(n, n);
}

static const char *table_orient_line(int orient)
{
    switch (orient) {
    case OT_NONE: return "flattening OT_NONE loop\n";
    case OT_SAME: return "flattening OT_SAME loop\n";
    case OT_OPPOSITE: return "flattening OT_OPPOSITE loop\n";
    case OT_UNSPEC: return "flattening OT_UNSPEC loop\n";
    case OT_BOOLPLACE: return "flattening OT_BOOLPLACE loop\n";
    default: return "flattening bad orientation loop\n";
    }
}

void nmg_tbl2d_fill(struct tbl2d *tbl, struct faceuse *fu, const mat_t mat)
{
    NMG_CK_TBL2D(tbl);
    int dbg = (nmg_debug & NMG_DEBUG_TRI) != 0;
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        if (dbg)
            ku_log("%s", table_orient_line(lu->orientation));
        uint32_t child = NMG_LIST_FIRST_MAGIC(&lu->down_hd);
        if (child == NMG_VERTEXUSE_MAGIC) {
            if (dbg)
                ku_log("vertex loop\n");
            map_vertexuse_2d(NMG_LIST_FIRST(struct vertexuse, &lu->down_hd), tbl, mat, fu);
            continue;
        }
        if (child != NMG_EDGEUSE_MAGIC)
            ku_bomb("bad magic of loopuse child\n");
        if (dbg)
            ku_log("edge loop\n");
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        {
            map_vertexuse_2d(eu->vu_p, tbl, mat, fu);
            if (dbg) {
                const fastf_t *c = eu->vu_p->v_p->vg_p->coord;
                const struct pt2d *p = nmg_tbl2d_find(tbl, eu->vu_p);
                ku_log("(%g %g %g) -> (%g %g %g)\n", c[0], c[1], c[2], p->coord[0], p->coord[1],
                       p->coord[2]);
            }
        }
    }
}

struct tbl2d *nmg_flat_face_table(struct faceuse *fu, mat_t mat, const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu);
    struct tbl2d *tbl = nmg_tbl2d_new();
    vect_t n;
    const vect_t z = { 0, 0, 1 };
    table_normal(n, fu);
    kn_mat_fromto(mat, n, z, tol);
    if (nmg_debug & NMG_DEBUG_TRI)
        kn_mat_print("TformMat", mat);
    nmg_tbl2d_fill(tbl, fu, mat);
    return tbl;
}
