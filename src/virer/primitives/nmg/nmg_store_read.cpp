/*
 * nmg_store_read.cpp: both readers of a stored non-manifold model (version
 * 5 body, version 4 record): header and layout, the records made empty
 * and then filled from their words, the double arrays, the placement
 * matrix, and the checks that run before the model is handed out.
 *
 * Invariant: stored bytes are outside input.  The layout of every record
 * and array is checked against the body's length in 64-bit arithmetic
 * before anything is allocated; every reference word must name a record
 * of a kind its field allows (-1 only for list links and heads, 0 only
 * where a null pointer is allowed); then the structural checks and the
 * verifier core run.  Any refusal frees every record through the
 * subscript table, never by walking the half-built model, and answers -1.
 */
#include "nmg_store.h"

#include <math.h>
#include <string.h>

#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/plane.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_shell.h"

// The shift needs a count of 0 to 31. Subscript 0 has kind -1, so read_ref turns word 0 away
// before it builds a bit from a kind.
#define READ_BIT(k) (1u << (k))
/* Spare doubles after each array: readers of a point stride that assume
 * three coordinates stay inside the block for a 2-coordinate surface. */
#define READ_ARRAY_SPARE 4

// Logs one refusal and returns NMG_STORE_FAIL, so a caller can log and leave in a single return
// statement. Faults that belong to no single record pass subscript 0.
static int read_fail(const struct nmg_store_reader *rd, const char *why, uint64_t sub)
{
    // The table does not exist until read_layout has allocated it, and a subscript may lie past
    // its end; both cases are logged as kind -1.
    int kind = rd->sub && sub < rd->nsub ? rd->sub[sub].kind : -1;
    ku_log("%s: %s (subscript %llu, kind %d)\n", rd->who, why, (unsigned long long)sub, kind);
    return NMG_STORE_FAIL;
}

/* Header of either version: the counts, the record area and its length. */
static int read_header(struct nmg_store_reader *rd, const struct ku_external *ep, int version)
{
    const uint8_t *b = ep->ext_buf;
    uint64_t n = ep->ext_nbytes;
    const uint8_t *counts;
    if (version == 5) {
        if (!b || n < NMG_STORE_V5_HEAD) {
            ku_log("%s: body of %llu bytes is shorter than its header (%d)\n", rd->who,
                   (unsigned long long)n, NMG_STORE_V5_HEAD);
            return NMG_STORE_FAIL;
        }
        uint32_t v = nmg_store_get32(b);
        if (v != NMG_STORE_VERSION) {
            ku_log("rt_nmg_import4: expected NMG '.g' format version %d, got %d, aborting nmg "
                   "solid import\n",
                   NMG_STORE_VERSION, (int)v);
            return NMG_STORE_FAIL;
        }
        counts = b + 4;
        // From here on offsets are relative to area and bounded by len, neither of which includes
        // the header. The code after read_header therefore does not depend on the version.
        rd->area = b + NMG_STORE_V5_HEAD;
        rd->len = n - NMG_STORE_V5_HEAD;
    } else {
        if (!b || n < NMG_STORE_V4_GRANULE || b[0] != 'N') {
            ku_log("rt_nmg_import4: defective record\n");
            return NMG_STORE_FAIL;
        }
        if (b[1] != NMG_STORE_VERSION) {
            ku_log("rt_nmg_import4:  expected NMG '.g' format version %d, got version %d, "
                   "aborting.\n",
                   NMG_STORE_VERSION, (int)b[1]);
            return NMG_STORE_FAIL;
        }
        // Widened to 64 bits so that the +1 below cannot wrap at the largest 32-bit value. The
        // stored number leaves out the granule the header itself takes: a value of 3 needs a
        // record of 4 granules, and len becomes 3 granules.
        uint64_t granules = nmg_store_get32(b + 20);
        if ((granules + 1) * NMG_STORE_V4_GRANULE > n) {
            ku_log("%s: record of %llu bytes is shorter than its %llu granules\n", rd->who,
                   (unsigned long long)n, (unsigned long long)granules + 1);
            return NMG_STORE_FAIL;
        }
        counts = b + 24;
        rd->area = b + NMG_STORE_V4_GRANULE;
        rd->len = granules * NMG_STORE_V4_GRANULE;
    }
    // Both versions hold the counts as consecutive 32-bit words, the array count among them, so
    // only the starting address differs.
    for (int k = 0; k < NMG_STORE_KINDS; k++)
        rd->count[k] = nmg_store_get32(counts + 4 * k);
    return NMG_STORE_OK;
}

/* The counts against the body, then the array positions. */
static int read_layout(struct nmg_store_reader *rd)
{
    // Kinds from 21 up to the array kind have no record layout here. With their counts forced to
    // zero, read_alloc makes none of them and read_idisk meets none.
    for (int k = 21; k < NMG_STORE_KIND_ARRAY; k++)
        if (rd->count[k]) {
            ku_log("bad kind = %d\n", k);
            return read_fail(rd, "records of an unassigned kind", 0);
        }
    // read_make takes its index numbers from the model, so none would leave it a null pointer, and
    // a second one would replace rd->m while records were still being numbered.
    if (rd->count[NMG_KIND_MODEL] != 1)
        return read_fail(rd, "a body holds exactly one model", 0);
    // Sum of the stored record sizes. These are the table's bytes, not the in-memory size that
    // read_make allocates.
    uint64_t need = 0;
    rd->nrec = 0;
    for (int k = 0; k < NMG_STORE_KIND_ARRAY; k++) {
        rd->nrec += rd->count[k];
        need += (uint64_t)rd->count[k] * nmg_store_kinds[k].bytes;
    }
    // An array takes at least 8 bytes, its tag and its length. Testing need first keeps len - need
    // from wrapping, and dividing the remainder avoids a product. With len 1000 and need 960, 40
    // bytes are left, so 5 arrays pass and 6 are refused.
    uint64_t narr = rd->count[NMG_STORE_KIND_ARRAY];
    if (need > rd->len || narr > (rd->len - need) / 8) {
        ku_log("%s: body of %llu bytes is shorter than its counts need (%llu)\n", rd->who,
               (unsigned long long)rd->len, (unsigned long long)(need + 8 * narr));
        return NMG_STORE_FAIL;
    }
    // Subscript 0 is the null reference, records take 1 to nrec, and arrays follow. With 10
    // records and 3 arrays, first_array is 11, the arrays are 11 to 13, and nsub is 14.
    rd->first_array = rd->nrec + 1;
    rd->nsub = rd->first_array + narr;
    // Zero filling matters: if the array scan below fails, every rec is still null and
    // nmg_store_free_records passes over the whole table.
    rd->sub = (struct nmg_store_sub *)ku_calloc((size_t)rd->nsub, sizeof(struct nmg_store_sub),
                                                "ecnt[]");
    rd->sub[0].kind = -1;
    // Arrays are packed straight after the records, so the position of each one is known only once
    // the length of the one before has been read. Throughout the loop at stays no greater than
    // len, which keeps len - at from wrapping.
    uint64_t at = need;
    for (uint64_t i = 0; i < narr; i++) {
        uint64_t s = rd->first_array + i;
        if (rd->len - at < 8)
            return read_fail(rd, "double array past the end of the body", s);
        uint32_t tag = nmg_store_get32(rd->area + at);
        if (tag != NMG_STORE_ARRAY_TAG) {
            ku_log("NMG_CK_DISKMAGIC: magic mis-match, got x%x, s/b x%x\n", (unsigned)tag,
                   (unsigned)NMG_STORE_ARRAY_TAG);
            return read_fail(rd, "bad double array tag", s);
        }
        // Number of doubles in this array. With 40 bytes left, (40 - 8) / 8 allows 4 doubles; a
        // length of 5 would need 48 bytes and is refused.
        uint64_t n = nmg_store_get32(rd->area + at + 4);
        if (n > (rd->len - at - 8) / 8)
            return read_fail(rd, "double array past the end of the body", s);
        // Arrays get a position but no rec. Their doubles are decoded by read_array when a curve
        // or surface record names them.
        rd->sub[s].kind = NMG_STORE_KIND_ARRAY;
        rd->sub[s].at = at;
        at += 8 + 8 * n;
    }
    return NMG_STORE_OK;
}

/* An empty record of kind k numbered from the model. */
static uint32_t *read_make(struct nmg_store_reader *rd, int k)
{
    // The model must exist before any other record is made, since its maxindex is the counter for
    // all of them.
    struct model *m = rd->m;
    // The block starts zeroed, so pointers that have not yet been filled are null if reading stops
    // early.
    void *p = nmg_calloc(1, nmg_store_kinds[k].size, "NMG_GETSTRUCT");
    *(uint32_t *)p = nmg_store_kinds[k].magic;
    // One counter serves every kind, so an index is unique across the whole model and not just
    // within its kind.
    int32_t idx = m->maxindex++;
    switch (k) {
    case NMG_KIND_REGION: {
        struct nmgregion *x = (struct nmgregion *)p;
        x->index = idx;
        // List heads start as empty rings and also receive their head magic here; read_list later
        // sets only forw and back.
        ku_list_init(&x->s_hd);
        break;
    }
    case NMG_KIND_REGION_A: ((struct nmgregion_a *)p)->index = idx; break;
    case NMG_KIND_SHELL: {
        struct shell *x = (struct shell *)p;
        x->index = idx;
        ku_list_init(&x->fu_hd);
        ku_list_init(&x->lu_hd);
        ku_list_init(&x->eu_hd);
        break;
    }
    case NMG_KIND_SHELL_A: ((struct shell_a *)p)->index = idx; break;
    case NMG_KIND_FACEUSE: {
        struct faceuse *x = (struct faceuse *)p;
        x->index = idx;
        ku_list_init(&x->lu_hd);
        break;
    }
    case NMG_KIND_FACE: ((struct face *)p)->index = idx; break;
    case NMG_KIND_FACE_G_PLANE: {
        struct face_g_plane *x = (struct face_g_plane *)p;
        x->index = idx;
        ku_list_init(&x->f_hd);
        break;
    }
    case NMG_KIND_FACE_G_SNURB: {
        struct face_g_snurb *x = (struct face_g_snurb *)p;
        x->index = idx;
        // The record's own link is closed on itself because read_snurb fills f_hd but not l. The
        // two edge geometry kinds are treated alike for the same reason.
        x->l.forw = x->l.back = &x->l;
        ku_list_init(&x->f_hd);
        // read_snurb sets the sizes and the knots but not these magics, so they have to be stamped
        // now.
        x->u.magic = x->v.magic = NMG_KNOT_VECTOR_MAGIC;
        break;
    }
    case NMG_KIND_LOOPUSE: {
        struct loopuse *x = (struct loopuse *)p;
        x->index = idx;
        ku_list_init(&x->down_hd);
        break;
    }
    case NMG_KIND_LOOP: ((struct loop *)p)->index = idx; break;
    case NMG_KIND_LOOP_G: ((struct loop_g *)p)->index = idx; break;
    case NMG_KIND_EDGEUSE: {
        struct edgeuse *x = (struct edgeuse *)p;
        x->index = idx;
        // The link embedded in the edgeuse has a magic of its own, distinct from that of the
        // record. It stays a ring of one when the edgeuse has no geometry, since read_edgeuse then
        // does not read its words.
        x->l2.magic = NMG_EDGEUSE2_MAGIC;
        x->l2.forw = x->l2.back = &x->l2;
        break;
    }
    case NMG_KIND_EDGE: ((struct edge *)p)->index = idx; break;
    case NMG_KIND_EDGE_G_LSEG: {
        struct edge_g_lseg *x = (struct edge_g_lseg *)p;
        x->index = idx;
        x->l.forw = x->l.back = &x->l;
        ku_list_init(&x->eu_hd2);
        break;
    }
    case NMG_KIND_EDGE_G_CNURB: {
        struct edge_g_cnurb *x = (struct edge_g_cnurb *)p;
        x->index = idx;
        x->l.forw = x->l.back = &x->l;
        ku_list_init(&x->eu_hd2);
        x->k.magic = NMG_KNOT_VECTOR_MAGIC;
        break;
    }
    case NMG_KIND_VERTEXUSE: ((struct vertexuse *)p)->index = idx; break;
    case NMG_KIND_VERTEXUSE_A_PLANE: ((struct vertexuse_a_plane *)p)->index = idx; break;
    case NMG_KIND_VERTEXUSE_A_CNURB: ((struct vertexuse_a_cnurb *)p)->index = idx; break;
    case NMG_KIND_VERTEX: {
        struct vertex *x = (struct vertex *)p;
        x->index = idx;
        ku_list_init(&x->vu_hd);
        break;
    }
    case NMG_KIND_VERTEX_G: ((struct vertex_g *)p)->index = idx; break;
    default: break;
    }
    return (uint32_t *)p;
}

/* Every counted record, empty, with subscripts from 1 in kind order; the
 * model keeps index 0 so every other record's index is its subscript. */
static void read_alloc(struct nmg_store_reader *rd)
{
    // All records are made before any is filled, because a reference may name a record that comes
    // later in the body. Filling can then turn a subscript into an address at once.
    uint64_t s = 1;
    for (int k = 0; k < NMG_STORE_KIND_ARRAY; k++) {
        for (uint32_t i = 0; i < rd->count[k]; i++, s++) {
            rd->sub[s].kind = k;
            if (k == NMG_KIND_MODEL) {
                rd->m = nmg_mm();
                // Uses up one more number after the model is made, which is what brings the next
                // record's index level with its subscript.
                rd->m->maxindex++;
                rd->sub[s].rec = &rd->m->magic;
            } else {
                rd->sub[s].rec = read_make(rd, k);
            }
        }
    }
}

// Frees the records and the arrays hung on them, but leaves the subscript table to the caller.
// Each rec is cleared once freed, so a second call finds nothing to do.
void nmg_store_free_records(struct nmg_store_reader *rd)
{
    // rd->sub is null when the header or the counts were refused before the table was allocated;
    // the loop then does nothing.
    for (uint64_t s = 1; s < rd->first_array && rd->sub; s++) {
        uint32_t *p = rd->sub[s].rec;
        if (!p)
            continue;
        // Knot and control point arrays belong to the curve or surface that read them and have no
        // rec in the table, so they must go before the record that points at them.
        if (rd->sub[s].kind == NMG_KIND_FACE_G_SNURB) {
            struct face_g_snurb *x = (struct face_g_snurb *)p;
            nmg_free(x->u.knots, "rt_nmg_import4_fastf[]");
            nmg_free(x->v.knots, "rt_nmg_import4_fastf[]");
            nmg_free(x->ctl_points, "rt_nmg_import4_fastf[]");
        } else if (rd->sub[s].kind == NMG_KIND_EDGE_G_CNURB) {
            struct edge_g_cnurb *x = (struct edge_g_cnurb *)p;
            nmg_free(x->k.knots, "rt_nmg_import4_fastf[]");
            nmg_free(x->ctl_points, "rt_nmg_import4_fastf[]");
        }
        nmg_free(p, "NMG_FREESTRUCT");
        rd->sub[s].rec = NULL;
    }
    rd->m = NULL;
}

/* ---- words of one record ---- */

struct read_rec {
    struct nmg_store_reader *rd;
    // First byte of the record. Word k lies at r + 4 * k, and word 0 is the tag.
    const uint8_t *r;
    uint64_t s;
    // Set by the first refusal and not cleared while the record is being filled. Functions may
    // read on past a bad word and test this once, as long as they do not follow a pointer that
    // might be null.
    int bad;
};

static uint32_t read_w(const struct read_rec *c, int word)
{
    return nmg_store_get32(c->r + 4 * word);
}

// A double takes two words, so the word number moves on by 2 for each one. Reading 3 doubles at
// word 3 covers words 3 to 8, and the next field starts at word 9.
static void read_d(const struct read_rec *c, int word, fastf_t *out, int n)
{
    ku_cv_ntohd(out, c->r + 4 * word, (size_t)n);
}

static void read_bad(struct read_rec *c, const char *why)
{
    // Later refusals in the same record are often consequences of the first, so only the first is
    // logged.
    if (!c->bad)
        read_fail(c->rd, why, c->s);
    c->bad = 1;
}

/* The record named by word: one of the kinds in mask, or null when 0 is
 * allowed. */
static void *read_ref(struct read_rec *c, uint32_t w, uint32_t mask, int null_ok)
{
    // Word 0 must be settled first: slot 0 of the table holds no record and its kind cannot be
    // used as a shift count.
    if (w == 0) {
        if (!null_ok)
            read_bad(c, "a needed reference is null");
        return NULL;
    }
    // The range test comes before the table is indexed. Its limit is nrec and not nsub, so a word
    // that names a double array is refused as well.
    if (w > c->rd->nrec || !(mask & READ_BIT(c->rd->sub[w].kind))) {
        read_bad(c, "a reference names no record of the kind its field needs");
        return NULL;
    }
    return c->rd->sub[w].rec;
}

/* A list pointer: -1 the head given, else the link at offset off of a
 * record of a kind in mask.  Null links are refused. */
static struct ku_list *read_link(struct read_rec *c, uint32_t w, uint32_t mask,
                                 struct ku_list *head, size_t off)
{
    // The value -1 marks the end of a list, where the link returns to its head. The head is null
    // when the parent's own reference was refused, and the link then has nothing to point to.
    if (w == 0xffffffffu) {
        if (!head)
            read_bad(c, "a list link names a head of no parent");
        return head;
    }
    // Lists are rings, so a stored 0 is refused here instead of becoming a null link that a later
    // walk would follow.
    char *p = (char *)read_ref(c, w, mask, 0);
    // The link is not always at the start of the record. Edgeuses listed under an edge geometry
    // are joined through l2, so the offset moves the pointer from the record to that member.
    return p ? (struct ku_list *)(p + off) : NULL;
}

static void read_list(struct read_rec *c, struct ku_list *l, int word, uint32_t mask,
                      struct ku_list *head, size_t off)
{
    // The forward and backward words are adjacent, and each is resolved on its own. That the two
    // agree with the neighbouring records is not tested here.
    l->forw = read_link(c, read_w(c, word), mask, head, off);
    l->back = read_link(c, read_w(c, word + 1), mask, head, off);
}

/* ---- the placement ---- */

static void read_point(const struct nmg_store_reader *rd, fastf_t *p)
{
    // Leaving early under the identity keeps the stored doubles exactly as they were, with no
    // rounding from a multiplication.
    if (rd->identity)
        return;
    point_t q;
    // The result goes into a temporary because every output coordinate depends on all the inputs,
    // which writing into p directly would overwrite.
    KN_MAT4X3PNT(q, rd->mat, p);
    KN_VMOVE(p, q);
}

// For directions such as edge directions and normals: the matrix's translation is not applied,
// unlike in read_point.
static void read_vector(const struct nmg_store_reader *rd, fastf_t *v)
{
    if (rd->identity)
        return;
    vect_t q;
    KN_MAT4X3VEC(q, rd->mat, v);
    KN_VMOVE(v, q);
}

/* The double array of subscript w holding count values (times the
 * coordinate count when pt_type is set); control points given place are
 * put through the matrix, which takes 3 coordinates, or 4 when rational
 * (2 only under the identity).  A new block with spare zeros after it, or
 * null with c->bad set. */
static fastf_t *read_array(struct read_rec *c, uint32_t w, int64_t count, int pt_type, int place)
{
    const struct nmg_store_reader *rd = c->rd;
    // Subscripts below first_array are null or name records, so an array reference cannot be left
    // out by storing 0.
    if (w < rd->first_array || w >= rd->nsub) {
        ku_log("subscript=%ld, kind=%d (expected %d)\n", (long)w,
               w < rd->nsub ? rd->sub[w].kind : -1, NMG_STORE_KIND_ARRAY);
        read_bad(c, "rt_nmg_import4_fastf() bad ecnt table");
        return NULL;
    }
    // The coordinate count sits above the low five bits and bit 0 marks rational points. A pt_type
    // of 129 gives 129 >> 5 = 4 coordinates with the rational bit set. Knot arrays pass 0, and
    // their count is then taken as plain doubles.
    int nc = pt_type >> 5;
    int64_t expect = count;
    if (pt_type)
        expect *= nc;
    // Position of the array's tag, found by read_layout, which has also checked that the stored
    // length fits in the body.
    const uint8_t *a = rd->area + rd->sub[w].at;
    uint32_t got = nmg_store_get32(a + 4);
    // The size the record claims must equal the array's own length exactly. A net of 4 by 5 points
    // with 3 coordinates needs 60 doubles, and an array of 59 or 61 is refused.
    if (count < 0 || pt_type < 0 || expect != (int64_t)got) {
        ku_log("rt_nmg_import4_fastf() subscript=%ld, expected len=%lld, got=%d\n", (long)w,
               (long long)expect, (int)got);
        read_bad(c, "double array of the wrong length");
        return NULL;
    }
    if (place) {
        int rational = pt_type & 1;
        // There is no 2-coordinate form of the transformation below, so such points pass only when
        // there is nothing to apply.
        if (nc == 2 && !rd->identity) {
            read_bad(c, "2-coordinate control points are read only untransformed");
            return NULL;
        }
        // Three coordinates must be non-rational and four must be rational, since the loop below
        // picks the kind of transformation from the count alone.
        if ((nc == 3 && rational) || (nc == 4 && !rational) || nc < 2 || nc > 4) {
            read_bad(c, "control points of an unsupported coordinate count");
            return NULL;
        }
    }
    // got doubles are filled from the body and the zeroed spare ones stay behind them. The block
    // passes to the curve or surface record, which nmg_store_free_records uses to release it.
    fastf_t *v = (fastf_t *)nmg_calloc((size_t)got + READ_ARRAY_SPARE, sizeof(fastf_t),
                                       "rt_nmg_import4_fastf[]");
    // Skips the tag and the length, 4 bytes each.
    ku_cv_ntohd(v, a + 8, got);
    if (place && !rd->identity) {
        // nc can only be 3 or 4 by now. With 3 coordinates, point 2 starts at double 6.
        for (int64_t i = 0; i < count; i++) {
            fastf_t *p = v + i * nc;
            if (nc == 3) {
                read_point(rd, p);
            } else {
                hvect_t h;
                KN_MAT4X4PNT(h, rd->mat, p);
                memcpy(p, h, sizeof(h));
            }
        }
    }
    return v;
}

/* ---- one record per kind ---- */

static struct ku_list *read_lu_head(struct read_rec *c, const uint32_t *up)
{
    // The parent is null only after its reference was refused. The null head returned makes
    // read_link refuse a -1 word too, instead of using a bad address.
    if (!up)
        return NULL;
    // The first word of every record is its magic, which tells the parent's type. The mask used
    // for the reference admits only faceuses and shells, so anything else is a shell.
    if (*up == NMG_FACEUSE_MAGIC)
        return &((struct faceuse *)up)->lu_hd;
    return &((struct shell *)up)->lu_hd;
}

// Same choice for edgeuses: they hang from down_hd of a loopuse or, as wire edges, from eu_hd of a
// shell.
static struct ku_list *read_eu_head(const uint32_t *up)
{
    if (!up)
        return NULL;
    if (*up == NMG_LOOPUSE_MAGIC)
        return &((struct loopuse *)up)->down_hd;
    return &((struct shell *)up)->eu_hd;
}

static void read_box(struct read_rec *c, fastf_t *min_pt, fastf_t *max_pt)
{
    // Two points of three doubles each, so the low corner covers words 1 to 6 and the high corner
    // words 7 to 12.
    read_d(c, 1, min_pt, 3);
    read_d(c, 7, max_pt, 3);
    if (c->rd->identity)
        return;
    point_t lo, hi;
    // The box starts inside out, with low at plus infinity and high at minus infinity, so it
    // contributes no point of its own to the result.
    KN_VSETALL(lo, INFINITY);
    KN_VSETALL(hi, -INFINITY);
    kn_transform_bbox(lo, hi, c->rd->mat, min_pt, max_pt);
    KN_VMOVE(min_pt, lo);
    KN_VMOVE(max_pt, hi);
}

static void read_shell(struct read_rec *c, struct shell *x)
{
    // The parent is resolved before the sibling list because a -1 in that list stands for the
    // parent's head. The other fill functions keep the same order wherever a list hangs from
    // another record.
    x->r_p = (struct nmgregion *)read_ref(c, read_w(c, 3), READ_BIT(NMG_KIND_REGION), 0);
    read_list(c, &x->l, 1, READ_BIT(NMG_KIND_SHELL), x->r_p ? &x->r_p->s_hd : NULL, 0);
    x->sa_p = (struct shell_a *)read_ref(c, read_w(c, 4), READ_BIT(NMG_KIND_SHELL_A), 1);
    // For a list the record itself owns, -1 leads back to its own head, so an empty list is stored
    // as two -1 words.
    read_list(c, &x->fu_hd, 5, READ_BIT(NMG_KIND_FACEUSE), &x->fu_hd, 0);
    read_list(c, &x->lu_hd, 7, READ_BIT(NMG_KIND_LOOPUSE), &x->lu_hd, 0);
    read_list(c, &x->eu_hd, 9, READ_BIT(NMG_KIND_EDGEUSE), &x->eu_hd, 0);
    x->vu_p = (struct vertexuse *)read_ref(c, read_w(c, 11), READ_BIT(NMG_KIND_VERTEXUSE), 1);
}

static void read_faceuse(struct read_rec *c, struct faceuse *x)
{
    x->s_p = (struct shell *)read_ref(c, read_w(c, 3), READ_BIT(NMG_KIND_SHELL), 0);
    read_list(c, &x->l, 1, READ_BIT(NMG_KIND_FACEUSE), x->s_p ? &x->s_p->fu_hd : NULL, 0);
    x->fumate_p = (struct faceuse *)read_ref(c, read_w(c, 4), READ_BIT(NMG_KIND_FACEUSE), 0);
    x->orientation = (int32_t)read_w(c, 5);
    x->f_p = (struct face *)read_ref(c, read_w(c, 6), READ_BIT(NMG_KIND_FACE), 0);
    // Word 7 is passed over; the list's words are 8 and 9.
    read_list(c, &x->lu_hd, 8, READ_BIT(NMG_KIND_LOOPUSE), &x->lu_hd, 0);
}

static void read_face(struct read_rec *c, struct face *x)
{
    uint32_t mask = READ_BIT(NMG_KIND_FACE_G_PLANE) | READ_BIT(NMG_KIND_FACE_G_SNURB);
    // Faces that share a surface are linked from that surface's f_hd, so the geometry must be
    // known before the face's own list is read. A face without geometry is refused.
    x->g.magic_p = (uint32_t *)read_ref(c, read_w(c, 4), mask, 0);
    struct ku_list *head = NULL;
    if (x->g.magic_p)
        head = *x->g.magic_p == NMG_FACE_G_PLANE_MAGIC ? &x->g.plane_p->f_hd : &x->g.snurb_p->f_hd;
    read_list(c, &x->l, 1, READ_BIT(NMG_KIND_FACE), head, 0);
    x->fu_p = (struct faceuse *)read_ref(c, read_w(c, 3), READ_BIT(NMG_KIND_FACEUSE), 0);
    x->flip = (int32_t)read_w(c, 5);
}

static void read_plane(struct read_rec *c, struct face_g_plane *x)
{
    read_list(c, &x->f_hd, 1, READ_BIT(NMG_KIND_FACE), &x->f_hd, 0);
    read_d(c, 3, x->N, 4);
    // A plane's fourth number is a distance, not a coordinate, so all four go through the plane
    // transformation together and not through read_point.
    if (!c->rd->identity) {
        plane_t p;
        kn_transform_plane(p, c->rd->mat, x->N);
        memcpy(x->N, p, sizeof(p));
    }
}

static void read_snurb(struct read_rec *c, struct face_g_snurb *x)
{
    read_list(c, &x->f_hd, 1, READ_BIT(NMG_KIND_FACE), &x->f_hd, 0);
    x->order[0] = (int32_t)read_w(c, 3);
    x->order[1] = (int32_t)read_w(c, 4);
    x->u.k_size = (int32_t)read_w(c, 5);
    x->v.k_size = (int32_t)read_w(c, 6);
    x->s_size[0] = (int32_t)read_w(c, 9);
    x->s_size[1] = (int32_t)read_w(c, 10);
    x->pt_type = (int32_t)read_w(c, 11);
    // Stops before any array is allocated when a list reference was already refused.
    if (c->bad)
        return;
    x->u.knots = read_array(c, read_w(c, 7), x->u.k_size, 0, 0);
    if (!c->bad)
        x->v.knots = read_array(c, read_w(c, 8), x->v.k_size, 0, 0);
    // Multiplied in 64 bits, as two 32-bit sizes can exceed 32 bits together. The signs are tested
    // separately because the product hides them: -2 by -3 gives 6 and could match a real array.
    int64_t npts = (int64_t)x->s_size[0] * x->s_size[1];
    if (x->s_size[0] < 0 || x->s_size[1] < 0)
        read_bad(c, "a surface of negative size");
    else if (!c->bad)
        x->ctl_points = read_array(c, read_w(c, 12), npts, x->pt_type, 1);
}

static void read_loopuse(struct read_rec *c, struct loopuse *x)
{
    uint32_t up = READ_BIT(NMG_KIND_FACEUSE) | READ_BIT(NMG_KIND_SHELL);
    x->up.magic_p = (uint32_t *)read_ref(c, read_w(c, 3), up, 0);
    read_list(c, &x->l, 1, READ_BIT(NMG_KIND_LOOPUSE), read_lu_head(c, x->up.magic_p), 0);
    x->lumate_p = (struct loopuse *)read_ref(c, read_w(c, 4), READ_BIT(NMG_KIND_LOOPUSE), 0);
    x->orientation = (int32_t)read_w(c, 5);
    x->l_p = (struct loop *)read_ref(c, read_w(c, 6), READ_BIT(NMG_KIND_LOOP), 0);
    /* a loop of one vertex points at its vertexuse and has no back link */
    uint32_t down = READ_BIT(NMG_KIND_EDGEUSE) | READ_BIT(NMG_KIND_VERTEXUSE);
    // This first link alone may name a vertexuse. The masks for the back link and for an edgeuse's
    // own list admit only edgeuses.
    x->down_hd.forw = read_link(c, read_w(c, 8), down, &x->down_hd, 0);
    // Needed before the next test, since a refused link has left forw null.
    if (c->bad)
        return;
    // The magic at the link's target tells the two forms apart. For a -1 word forw is the head
    // itself, whose magic is that of a list head, so the edge form applies.
    if (x->down_hd.forw->magic == NMG_VERTEXUSE_MAGIC) {
        x->down_hd.back = NULL;
        if (read_w(c, 9) != 0)
            read_bad(c, "a loop of one vertex has a back link");
        return;
    }
    x->down_hd.back = read_link(c, read_w(c, 9), READ_BIT(NMG_KIND_EDGEUSE), &x->down_hd, 0);
}

static void read_edgeuse(struct read_rec *c, struct edgeuse *x)
{
    uint32_t up = READ_BIT(NMG_KIND_LOOPUSE) | READ_BIT(NMG_KIND_SHELL);
    x->up.magic_p = (uint32_t *)read_ref(c, read_w(c, 5), up, 0);
    read_list(c, &x->l, 1, READ_BIT(NMG_KIND_EDGEUSE), read_eu_head(x->up.magic_p), 0);
    uint32_t g = READ_BIT(NMG_KIND_EDGE_G_LSEG) | READ_BIT(NMG_KIND_EDGE_G_CNURB);
    // Geometry is optional. It is read before l2 because the list of edgeuses sharing it has its
    // head there.
    x->g.magic_p = (uint32_t *)read_ref(c, read_w(c, 12), g, 1);
    // Without geometry words 3 and 4 are not looked at, and l2 keeps the ring of one made by
    // read_make.
    if (x->g.magic_p) {
        struct ku_list *head = *x->g.magic_p == NMG_EDGE_G_LSEG_MAGIC ? &x->g.lseg_p->eu_hd2
                                                                      : &x->g.cnurb_p->eu_hd2;
        read_list(c, &x->l2, 3, READ_BIT(NMG_KIND_EDGEUSE), head, offsetof(struct edgeuse, l2));
    }
    x->eumate_p = (struct edgeuse *)read_ref(c, read_w(c, 6), READ_BIT(NMG_KIND_EDGEUSE), 0);
    x->radial_p = (struct edgeuse *)read_ref(c, read_w(c, 7), READ_BIT(NMG_KIND_EDGEUSE), 0);
    x->e_p = (struct edge *)read_ref(c, read_w(c, 8), READ_BIT(NMG_KIND_EDGE), 0);
    x->orientation = (int32_t)read_w(c, 10);
    x->vu_p = (struct vertexuse *)read_ref(c, read_w(c, 11), READ_BIT(NMG_KIND_VERTEXUSE), 0);
}

static void read_lseg(struct read_rec *c, struct edge_g_lseg *x)
{
    // The links lead to the l2 member inside each edgeuse, not to the edgeuse's start, hence the
    // offset.
    read_list(c, &x->eu_hd2, 1, READ_BIT(NMG_KIND_EDGEUSE), &x->eu_hd2,
              offsetof(struct edgeuse, l2));
    read_d(c, 3, x->e_pt, 3);
    read_d(c, 9, x->e_dir, 3);
    // The point moves with the whole matrix, while the direction must not pick up its translation.
    read_point(c->rd, x->e_pt);
    read_vector(c->rd, x->e_dir);
}

static void read_cnurb(struct read_rec *c, struct edge_g_cnurb *x)
{
    read_list(c, &x->eu_hd2, 1, READ_BIT(NMG_KIND_EDGEUSE), &x->eu_hd2,
              offsetof(struct edgeuse, l2));
    x->order = (int32_t)read_w(c, 3);
    // A curve of order 0 has no knots or points of its own: the remaining words are not read, and
    // the sizes and pointers stay zero.
    if (x->order == 0 || c->bad)
        return;
    x->k.k_size = (int32_t)read_w(c, 4);
    x->c_size = (int32_t)read_w(c, 6);
    x->pt_type = (int32_t)read_w(c, 7);
    x->k.knots = read_array(c, read_w(c, 5), x->k.k_size, 0, 0);
    // Bits 1 to 4 of pt_type hold the point type. For 70 this is 35 & 15 = 3, with 70 >> 5 = 2
    // coordinates. Type 3 points are kept as stored and skip the matrix, along with the coordinate
    // limits that read_array applies only to placed points.
    int param = ((x->pt_type >> 1) & 15) == 3;
    if (!c->bad)
        x->ctl_points = read_array(c, read_w(c, 8), x->c_size, x->pt_type, !param);
}

static void read_vertexuse(struct read_rec *c, struct vertexuse *x)
{
    uint32_t up = READ_BIT(NMG_KIND_SHELL) | READ_BIT(NMG_KIND_LOOPUSE) | READ_BIT(NMG_KIND_EDGEUSE);
    x->up.magic_p = (uint32_t *)read_ref(c, read_w(c, 3), up, 0);
    x->v_p = (struct vertex *)read_ref(c, read_w(c, 4), READ_BIT(NMG_KIND_VERTEX), 0);
    // A vertexuse is listed under its vertex, not under the parent in up, so v_p has to be
    // resolved first.
    read_list(c, &x->l, 1, READ_BIT(NMG_KIND_VERTEXUSE), x->v_p ? &x->v_p->vu_hd : NULL, 0);
    uint32_t a = READ_BIT(NMG_KIND_VERTEXUSE_A_PLANE) | READ_BIT(NMG_KIND_VERTEXUSE_A_CNURB);
    x->a.magic_p = (uint32_t *)read_ref(c, read_w(c, 5), a, 1);
}

/* Fills the record of subscript c->s from its words. */
static void read_idisk(struct read_rec *c)
{
    struct nmg_store_reader *rd = c->rd;
    int kind = rd->sub[c->s].kind;
    uint32_t *p = rd->sub[c->s].rec;
    // The kind comes from the counts in the header, and the tag must agree with it. This catches a
    // body whose records are not in the order the counts promise before any word is put in the
    // wrong field.
    uint32_t tag = read_w(c, 0);
    if (tag != nmg_store_kinds[kind].tag) {
        ku_log("NMG_CK_DISKMAGIC: magic mis-match, got x%x, s/b x%x\n", (unsigned)tag,
               (unsigned)nmg_store_kinds[kind].tag);
        read_bad(c, "bad record tag");
        return;
    }
    switch (kind) {
    case NMG_KIND_MODEL: {
        struct model *x = (struct model *)p;
        // The model's list is at words 2 and 3; word 1 is passed over.
        read_list(c, &x->r_hd, 2, READ_BIT(NMG_KIND_REGION), &x->r_hd, 0);
        break;
    }
    case NMG_KIND_REGION: {
        struct nmgregion *x = (struct nmgregion *)p;
        x->m_p = (struct model *)read_ref(c, read_w(c, 3), READ_BIT(NMG_KIND_MODEL), 0);
        read_list(c, &x->l, 1, READ_BIT(NMG_KIND_REGION), x->m_p ? &x->m_p->r_hd : NULL, 0);
        x->ra_p = (struct nmgregion_a *)read_ref(c, read_w(c, 4), READ_BIT(NMG_KIND_REGION_A), 1);
        read_list(c, &x->s_hd, 5, READ_BIT(NMG_KIND_SHELL), &x->s_hd, 0);
        break;
    }
    case NMG_KIND_REGION_A: {
        struct nmgregion_a *x = (struct nmgregion_a *)p;
        read_box(c, x->min_pt, x->max_pt);
        break;
    }
    case NMG_KIND_SHELL: read_shell(c, (struct shell *)p); break;
    case NMG_KIND_SHELL_A: {
        struct shell_a *x = (struct shell_a *)p;
        read_box(c, x->min_pt, x->max_pt);
        break;
    }
    case NMG_KIND_FACEUSE: read_faceuse(c, (struct faceuse *)p); break;
    case NMG_KIND_FACE: read_face(c, (struct face *)p); break;
    case NMG_KIND_FACE_G_PLANE: read_plane(c, (struct face_g_plane *)p); break;
    case NMG_KIND_FACE_G_SNURB: read_snurb(c, (struct face_g_snurb *)p); break;
    case NMG_KIND_LOOPUSE: read_loopuse(c, (struct loopuse *)p); break;
    case NMG_KIND_LOOP: {
        struct loop *x = (struct loop *)p;
        x->lu_p = (struct loopuse *)read_ref(c, read_w(c, 1), READ_BIT(NMG_KIND_LOOPUSE), 0);
        x->lg_p = (struct loop_g *)read_ref(c, read_w(c, 2), READ_BIT(NMG_KIND_LOOP_G), 1);
        break;
    }
    case NMG_KIND_LOOP_G: {
        struct loop_g *x = (struct loop_g *)p;
        read_box(c, x->min_pt, x->max_pt);
        break;
    }
    case NMG_KIND_EDGEUSE: read_edgeuse(c, (struct edgeuse *)p); break;
    case NMG_KIND_EDGE: {
        struct edge *x = (struct edge *)p;
        x->eu_p = (struct edgeuse *)read_ref(c, read_w(c, 1), READ_BIT(NMG_KIND_EDGEUSE), 0);
        x->is_real = (int32_t)read_w(c, 2);
        break;
    }
    case NMG_KIND_EDGE_G_LSEG: read_lseg(c, (struct edge_g_lseg *)p); break;
    case NMG_KIND_EDGE_G_CNURB: read_cnurb(c, (struct edge_g_cnurb *)p); break;
    case NMG_KIND_VERTEXUSE: read_vertexuse(c, (struct vertexuse *)p); break;
    case NMG_KIND_VERTEXUSE_A_PLANE: {
        struct vertexuse_a_plane *x = (struct vertexuse_a_plane *)p;
        // The normal is turned with the model but not rescaled to unit length here.
        read_d(c, 1, x->N, 3);
        read_vector(rd, x->N);
        break;
    }
    case NMG_KIND_VERTEXUSE_A_CNURB:
        // These are parameters of the curve, not positions in space, so the matrix does not apply
        // to them.
        read_d(c, 1, ((struct vertexuse_a_cnurb *)p)->param, 3);
        break;
    case NMG_KIND_VERTEX: {
        struct vertex *x = (struct vertex *)p;
        read_list(c, &x->vu_hd, 1, READ_BIT(NMG_KIND_VERTEXUSE), &x->vu_hd, 0);
        x->vg_p = (struct vertex_g *)read_ref(c, read_w(c, 3), READ_BIT(NMG_KIND_VERTEX_G), 1);
        break;
    }
    case NMG_KIND_VERTEX_G: {
        struct vertex_g *x = (struct vertex_g *)p;
        read_d(c, 1, x->coord, 3);
        read_point(rd, x->coord);
        break;
    }
    default:
        ku_log("rt_nmg_idisk kind=%d unknown\n", kind);
        read_bad(c, "record of unknown kind");
        break;
    }
}

static int read_records(struct nmg_store_reader *rd)
{
    // Walks the body in step with the subscripts, using the stored size of each kind. read_layout
    // has shown that the sum of those sizes lies inside the area, so no single record needs a
    // bounds check.
    uint64_t at = 0;
    for (uint64_t s = 1; s < rd->first_array; s++) {
        struct read_rec c = { rd, rd->area + at, s, 0 };
        read_idisk(&c);
        // Stops at the first bad record. The later ones remain as read_make left them, and the
        // caller frees them all through the table.
        if (c.bad)
            return NMG_STORE_FAIL;
        at += nmg_store_kinds[rd->sub[s].kind].bytes;
    }
    return NMG_STORE_OK;
}

/* The verifier core over the checked model. */
static int read_verify(const struct nmg_store_reader *rd)
{
    // Filled in by the verifier when it finds a fault; its text is read only after a nonzero
    // result.
    struct nmg_vfault f;
    if (nmg_vregion_core(rd->m, &f) == 0)
        return NMG_STORE_OK;
    if (f.len)
        ku_log("%s", f.text);
    ku_log("%s: model fails verification: %s\n", rd->who, f.msg ? f.msg : "");
    return NMG_STORE_FAIL;
}

// The stored face record carries no box, as read_face shows, so face boxes must be computed even
// when the caller keeps the stored boxes of regions, shells and loops. A face reached through more
// than one faceuse is simply bounded again.
static void read_faces_bb(struct model *m, const struct kn_tol *tol)
{
    struct nmgregion *r;
    KU_LIST_FOR(r, struct nmgregion, &m->r_hd)
    {
        struct shell *s;
        KU_LIST_FOR(s, struct shell, &r->s_hd)
        {
            struct faceuse *fu;
            KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
            nmg_face_bb(fu->f_p, tol);
        }
    }
}

static int read_model(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, int version, int rebound, const struct kn_tol *tol)
{
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    struct nmg_store_reader rd;
    memset(&rd, 0, sizeof(rd));
    rd.who = version == 5 ? "rt_nmg_import5" : "rt_nmg_import4";
    // A null matrix means no placement and is treated as the identity.
    if (mat)
        memcpy(rd.mat, mat, sizeof(mat_t));
    else
        KN_MAT_IDN(rd.mat);
    // Decided once for the whole import, so every record takes the same path and the matrix is not
    // tested again for each point.
    rd.identity = kn_mat_is_identity(rd.mat);
    // Each stage relies on the one before: the layout needs the counts, the records need the
    // table, and the checks that follow pointers need every reference resolved. A failure skips
    // the remaining stages.
    int rc = read_header(&rd, ep, version);
    if (rc == NMG_STORE_OK)
        rc = read_layout(&rd);
    if (rc == NMG_STORE_OK) {
        read_alloc(&rd);
        rc = read_records(&rd);
    }
    if (rc == NMG_STORE_OK)
        rc = nmg_store_check(&rd);
    if (rc == NMG_STORE_OK)
        rc = read_verify(&rd);
    if (rc == NMG_STORE_OK)
        rc = nmg_store_check_rebound(&rd);
    if (rc != NMG_STORE_OK) {
        nmg_store_free_records(&rd);
        // The table is still null if the header was refused.
        if (rd.sub)
            ku_free(rd.sub, "ecnt[]");
        return NMG_STORE_FAIL;
    }
    struct model *m = rd.m;
    // Either all boxes are rebuilt, or only those of the faces, which leaves the other boxes as
    // read and transformed.
    if (rebound)
        nmg_rebound(m, tol);
    else
        read_faces_bb(m, tol);
    /* the boxes are checked too: a face with no loop to bound gets none */
    rc = read_verify(&rd);
    // The records are reached through the model from here on, so the table is finished with
    // whatever the second verification says.
    ku_free(rd.sub, "ecnt[]");
    if (rc != NMG_STORE_OK) {
        // The links have passed the checks by this point, so the model can be released by walking
        // it, and the table is no longer there to use.
        nmg_km(m);
        return NMG_STORE_FAIL;
    }
    // ip is written only once nothing more can fail, so a refused import leaves it untouched. On
    // success it holds the only pointer to the model passed out.
    ip->idb_major_type = 1;
    ip->idb_type = ID_NMG;
    ip->idb_meth = &OBJ[ID_NMG];
    ip->idb_ptr = m;
    return NMG_STORE_OK;
}

/* The tolerance the readers rebuild boxes with. */
static const struct kn_tol read_tol = { KN_TOL_MAGIC, 0.0005, 2.5e-07, 1e-06, 0.999999 };

// The version 5 entry rebuilds all boxes with the tolerance above, as does rt_nmg_import4 for
// version 4.
int rt_nmg_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    return read_model(ip, ep, mat, dbip, 5, 1, &read_tol);
}

// Version 4 entry for callers that choose the tolerance and whether all boxes are rebuilt. With
// rebound 0 only the face boxes are computed. No database is passed, so its magic check is
// skipped.
int rt_nmg_import4_model(struct rt_db_internal *ip, const struct ku_external *ep,
                         const fastf_t *mat, int rebound, const struct kn_tol *tol)
{
    return read_model(ip, ep, mat, NULL, 4, rebound, tol);
}

int rt_nmg_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    return read_model(ip, ep, mat, dbip, 4, 1, &read_tol);
}
