/*
 * annot_io.cpp: the annotation's version 5 body: V, the two counts, the
 * vertices, the segments packed one after another (words and doubles
 * big-endian, labels zero-terminated) and the reverse flags last.
 *
 * Invariant: stored bytes are outside input.  Every field is checked to
 * lie inside the body before it is read (sizes in 64 bits), negative
 * counts and degrees are refused, a label must end inside the body and
 * the flags must end it; a body that breaks any of this, or names an
 * unknown segment kind, is RT_ANNOT_BAD with a message and the half-read
 * record is freed, so nothing is left on ip.
 */
#include "virer/primitives/annot.h"

#include <string.h>

#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

#define ANNOT_FIXED     32 /* V and the two counts */
#define ANNOT_MIN_SEG   12 /* the shortest segment (a line) */
#define ANNOT_LINE_REST 8
#define ANNOT_CARC_REST 24
#define ANNOT_TXT_REST  8 /* ref_pt and position, before the label */

static const char annot_who[] = "rt_annot_import5";

/* ---- reading ---- */

/* A cursor over stored bytes; bad is set by the first read past the end. */
struct annot_rd {
    const uint8_t *b;
    uint64_t n, off;
    int bad;
};

/* 1 when count items of item bytes each remain (count >= 0). */
static int annot_rd_fits(struct annot_rd *r, int64_t count, uint64_t item)
{
    if (r->bad || count < 0 || (item && (uint64_t)count > (r->n - r->off) / item)) {
        r->bad = 1;
        return 0;
    }
    return 1;
}

static int32_t annot_rd_i32(struct annot_rd *r)
{
    if (!annot_rd_fits(r, 1, 4))
        return 0;
    const uint8_t *p = r->b + r->off;
    r->off += 4;
    return (int32_t)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 |
                     (uint32_t)p[3]);
}

/* count doubles into out; zeros when they do not fit. */
static void annot_rd_doubles(struct annot_rd *r, fastf_t *out, size_t count)
{
    if (!annot_rd_fits(r, (int64_t)count, 8)) {
        memset(out, 0, sizeof(fastf_t) * count);
        return;
    }
    ku_cv_ntohd(out, r->b + r->off, count);
    r->off += 8 * (uint64_t)count;
}

/* A new array of count words (null for 0); null with bad set when they
 * do not fit. */
static int *annot_rd_ints(struct annot_rd *r, int64_t count, const char *label)
{
    if (count == 0 || !annot_rd_fits(r, count, 4))
        return NULL;
    int *out = (int *)ku_malloc(sizeof(int) * (size_t)count, label);
    for (int64_t i = 0; i < count; i++)
        out[i] = annot_rd_i32(r);
    return out;
}

static void *annot_rd_line_or_arc(struct annot_rd *r, uint32_t code)
{
    if (!annot_rd_fits(r, 1, code == CURVE_LSEG_MAGIC ? ANNOT_LINE_REST : ANNOT_CARC_REST))
        return NULL;
    if (code == CURVE_LSEG_MAGIC) {
        struct line_seg *l = (struct line_seg *)ku_calloc(1, sizeof(*l), "annot line_seg");
        l->magic = code;
        l->start = annot_rd_i32(r);
        l->end = annot_rd_i32(r);
        return l;
    }
    struct carc_seg *c = (struct carc_seg *)ku_calloc(1, sizeof(*c), "annot carc_seg");
    c->magic = code;
    c->start = annot_rd_i32(r);
    c->end = annot_rd_i32(r);
    c->orientation = annot_rd_i32(r);
    c->center_is_left = annot_rd_i32(r);
    annot_rd_doubles(r, &c->radius, 1);
    return c;
}

static void *annot_rd_bezier(struct annot_rd *r)
{
    int32_t deg = annot_rd_i32(r);
    if (r->bad || deg < 0 || !annot_rd_fits(r, (int64_t)deg + 1, 4)) {
        ku_log("%s: Bezier segment of degree %d does not fit its body\n", annot_who, (int)deg);
        r->bad = 1;
        return NULL;
    }
    struct bezier_seg *b = (struct bezier_seg *)ku_calloc(1, sizeof(*b), "annot bezier_seg");
    b->magic = CURVE_BEZIER_MAGIC;
    b->degree = deg;
    b->ctl_points = annot_rd_ints(r, (int64_t)deg + 1, "bsg->ctl_points");
    return b;
}

/* A NURBS segment; on a short body the partial record is returned with
 * bad set (the caller frees it with the rest). */
static void *annot_rd_nurb(struct annot_rd *r)
{
    int32_t order = annot_rd_i32(r), pt_type = annot_rd_i32(r), ks = annot_rd_i32(r);
    if (r->bad || !annot_rd_fits(r, ks, 8)) {
        ku_log("%s: NURBS segment of %d knots does not fit its body\n", annot_who, (int)ks);
        r->bad = 1;
        return NULL;
    }
    struct nurb_seg *n = (struct nurb_seg *)ku_calloc(1, sizeof(*n), "annot nurb_seg");
    n->magic = CURVE_NURB_MAGIC;
    n->order = order;
    n->pt_type = pt_type;
    n->k.k_size = ks;
    if (ks > 0) {
        n->k.knots = (fastf_t *)ku_malloc(sizeof(fastf_t) * (size_t)ks, "nsg->knots");
        annot_rd_doubles(r, n->k.knots, (size_t)ks);
    }
    int32_t cs = annot_rd_i32(r);
    if (r->bad || !annot_rd_fits(r, cs, (pt_type & 1) ? 12 : 4)) {
        ku_log("%s: NURBS segment of %d control points does not fit its body\n", annot_who,
               (int)cs);
        r->bad = 1;
        return n;
    }
    n->c_size = cs;
    n->ctl_points = annot_rd_ints(r, cs, "nsg->ctl_points");
    if (pt_type & 1) {
        /* one weight a control point, even for none: the record keeps
         * weights exactly when it is rational */
        n->weights = (fastf_t *)ku_calloc((size_t)cs + 1, sizeof(fastf_t), "nsg->weights");
        annot_rd_doubles(r, n->weights, (size_t)cs);
    }
    return n;
}

static void *annot_rd_txt(struct annot_rd *r)
{
    if (!annot_rd_fits(r, 1, ANNOT_TXT_REST + 1))
        return NULL;
    int32_t ref = annot_rd_i32(r), pos = annot_rd_i32(r);
    const uint8_t *s = r->b + r->off;
    const uint8_t *z = (const uint8_t *)memchr(s, 0, (size_t)(r->n - r->off));
    if (!z) {
        ku_log("%s: label does not end inside the body\n", annot_who);
        r->bad = 1;
        return NULL;
    }
    struct txt_seg *t = (struct txt_seg *)ku_calloc(1, sizeof(*t), "annot txt_seg");
    t->magic = ANN_TSEG_MAGIC;
    t->ref_pt = ref;
    t->rel_pos = pos;
    ku_vls_init(&t->label);
    ku_vls_strcat(&t->label, (const char *)s);
    r->off += (uint64_t)(z - s) + 1;
    return t;
}

static void *annot_rd_seg(struct annot_rd *r, uint32_t code)
{
    switch (code) {
    case CURVE_LSEG_MAGIC:
    case CURVE_CARC_MAGIC: return annot_rd_line_or_arc(r, code);
    case CURVE_BEZIER_MAGIC: return annot_rd_bezier(r);
    case CURVE_NURB_MAGIC: return annot_rd_nurb(r);
    case ANN_TSEG_MAGIC: return annot_rd_txt(r);
    default:
        ku_log("rt_annot_import5: ERROR: unrecognized segment type!\n");
        r->bad = 1;
        return NULL;
    }
}

/* The nseg segments and their flags into annot: 0, or -1 with a message. */
static int annot_rd_ant(struct annot_rd *r, struct rt_annot_internal *annot, int32_t nseg)
{
    if (nseg == 0)
        return 0;
    if (!annot_rd_fits(r, nseg, ANNOT_MIN_SEG + 4)) {
        ku_log("%s: body cannot hold its %d segments\n", annot_who, (int)nseg);
        return -1;
    }
    struct rt_ant *ant = &annot->ant;
    ant->segments = (void **)ku_calloc((size_t)nseg, sizeof(void *), "ant->segments");
    ant->reverse = (int *)ku_calloc((size_t)nseg, sizeof(int), "ant->reverse");
    ant->count = (size_t)nseg;
    for (int32_t i = 0; i < nseg; i++) {
        uint32_t code = (uint32_t)annot_rd_i32(r);
        if (!r->bad)
            ant->segments[i] = annot_rd_seg(r, code);
        if (r->bad) {
            ku_log("%s: segment %d is defective\n", annot_who, (int)i);
            return -1;
        }
    }
    for (int32_t i = 0; i < nseg; i++)
        ant->reverse[i] = annot_rd_i32(r);
    if (r->bad) {
        ku_log("%s: body ends inside the reverse flags\n", annot_who);
        return -1;
    }
    return 0;
}

/* Everything after V; 0 or -1 with a message. */
static int annot_rd_rest(struct annot_rd *r, struct rt_annot_internal *annot)
{
    int32_t nvert = annot_rd_i32(r), nseg = annot_rd_i32(r);
    if (nvert < 0 || nseg < 0) {
        ku_log("%s: negative count (%d vertices, %d segments)\n", annot_who, (int)nvert, (int)nseg);
        return -1;
    }
    if (!annot_rd_fits(r, nvert, 16)) {
        ku_log("%s: body cannot hold its %d vertices\n", annot_who, (int)nvert);
        return -1;
    }
    if (nvert) {
        annot->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * (size_t)nvert, "annot->verts");
        annot->vert_count = (size_t)nvert;
        annot_rd_doubles(r, &annot->verts[0][0], 2 * (size_t)nvert);
    }
    if (annot_rd_ant(r, annot, nseg) != 0)
        return -1;
    if (r->off != r->n) {
        ku_log("%s: body of %llu bytes, its contents end at byte %llu\n", annot_who,
               (unsigned long long)r->n, (unsigned long long)r->off);
        return -1;
    }
    return 0;
}

/* A record of its own, not yet on ip; released by annot_rd_drop. */
static struct rt_annot_internal *annot_rd_staging(void)
{
    struct rt_annot_internal *annot =
        (struct rt_annot_internal *)ku_calloc(1, sizeof(*annot), "annot staging record");
    annot->magic = RT_ANNOT_INTERNAL_MAGIC;
    return annot;
}

static void annot_rd_drop(struct rt_annot_internal *annot)
{
    if (annot->verts)
        ku_free(annot->verts, "annot->verts");
    rt_annot_ant_free(&annot->ant);
    annot->magic = 0;
    ku_free(annot, "annot staging record");
}

int rt_annot_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                     const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
    if (!ep->ext_buf || ep->ext_nbytes < ANNOT_FIXED) {
        ku_log("%s: body of %llu bytes is shorter than its fixed part\n", annot_who,
               (unsigned long long)ep->ext_nbytes);
        return RT_ANNOT_BAD;
    }
    struct annot_rd r = { ep->ext_buf, (uint64_t)ep->ext_nbytes, 0, 0 };
    struct rt_annot_internal *annot = annot_rd_staging();
    fastf_t v[3];
    annot_rd_doubles(&r, v, 3);
    if (mat)
        KN_MAT4X3PNT(annot->V, mat, v);
    else
        KN_VMOVE(annot->V, v);
    if (annot_rd_rest(&r, annot) != 0) {
        annot_rd_drop(annot);
        return RT_ANNOT_BAD;
    }
    struct rt_annot_internal *dst = (struct rt_annot_internal *)rt_prim_new_internal(ip, ID_ANNOT);
    *dst = *annot;
    annot->magic = 0;
    ku_free(annot, "annot staging record");
    return RT_ANNOT_OK;
}

/* ---- writing ---- */

static void annot_put32(uint8_t **pp, uint32_t v)
{
    uint8_t *p = *pp;
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
    *pp = p + 4;
}

static void annot_putd(uint8_t **pp, const fastf_t *v, size_t count, double f)
{
    for (size_t i = 0; i < count; i++) {
        double d = v[i] * f;
        ku_cv_htond(*pp, &d, 1);
        *pp += 8;
    }
}

/* The stored degree of b: a negative one is stored as 0 with one index,
 * which reads back. */
static int annot_bez_deg(const struct bezier_seg *b)
{
    return b->degree > 0 ? b->degree : 0;
}

/* The bytes of a label up to its first zero: what a reader finds. */
static size_t annot_label_len(const struct txt_seg *t)
{
    return strlen(ku_vls_addr(&t->label));
}

/* Stored bytes of seg; an unknown kind is fatal. */
static uint64_t annot_seg_bytes(const void *seg)
{
    uint32_t m = seg ? *(const uint32_t *)seg : 0;
    switch (m) {
    case CURVE_LSEG_MAGIC: return 12;
    case CURVE_CARC_MAGIC: return 28;
    case CURVE_BEZIER_MAGIC:
        return 8 + 4 * ((uint64_t)annot_bez_deg((const struct bezier_seg *)seg) + 1);
    case CURVE_NURB_MAGIC: {
        const struct nurb_seg *n = (const struct nurb_seg *)seg;
        uint64_t ks = n->k.k_size > 0 ? (uint64_t)n->k.k_size : 0;
        uint64_t cs = n->c_size > 0 ? (uint64_t)n->c_size : 0;
        return 20 + 8 * ks + 4 * cs + ((n->pt_type & 1) ? 8 * cs : 0);
    }
    case ANN_TSEG_MAGIC: return 13 + (uint64_t)annot_label_len((const struct txt_seg *)seg);
    default:
        ku_log("rt_annot_export5: unsupported segment type (x%x)\n", (unsigned)m);
        ku_bomb("rt_annot_export5: unsupported segment type\n");
    }
    return 0;
}

/* An index list of n entries, absent ones written as 0. */
static void annot_put_ints(uint8_t **pp, const int *v, int64_t n)
{
    for (int64_t i = 0; i < n; i++)
        annot_put32(pp, v ? (uint32_t)v[i] : 0);
}

static void annot_put_nurb(uint8_t **pp, const struct nurb_seg *n)
{
    static const fastf_t zero = 0.0, one = 1.0;
    int ks = n->k.k_size > 0 ? n->k.k_size : 0, cs = n->c_size > 0 ? n->c_size : 0;
    annot_put32(pp, (uint32_t)n->order);
    annot_put32(pp, (uint32_t)n->pt_type);
    annot_put32(pp, (uint32_t)ks);
    for (int i = 0; i < ks; i++)
        annot_putd(pp, n->k.knots ? &n->k.knots[i] : &zero, 1, 1.0);
    annot_put32(pp, (uint32_t)cs);
    annot_put_ints(pp, n->ctl_points, cs);
    if (n->pt_type & 1)
        for (int i = 0; i < cs; i++)
            annot_putd(pp, n->weights ? &n->weights[i] : &one, 1, 1.0);
}

static void annot_put_seg(uint8_t **pp, const void *seg, double f)
{
    uint32_t m = *(const uint32_t *)seg;
    annot_put32(pp, m);
    switch (m) {
    case CURVE_LSEG_MAGIC: {
        const struct line_seg *l = (const struct line_seg *)seg;
        annot_put32(pp, (uint32_t)l->start);
        annot_put32(pp, (uint32_t)l->end);
        break;
    }
    case CURVE_CARC_MAGIC: {
        const struct carc_seg *c = (const struct carc_seg *)seg;
        annot_put32(pp, (uint32_t)c->start);
        annot_put32(pp, (uint32_t)c->end);
        annot_put32(pp, (uint32_t)c->orientation);
        annot_put32(pp, (uint32_t)c->center_is_left);
        annot_putd(pp, &c->radius, 1, f);
        break;
    }
    case CURVE_BEZIER_MAGIC: {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        int deg = annot_bez_deg(b);
        annot_put32(pp, (uint32_t)deg);
        annot_put_ints(pp, b->degree >= 0 ? b->ctl_points : NULL, (int64_t)deg + 1);
        break;
    }
    case CURVE_NURB_MAGIC: annot_put_nurb(pp, (const struct nurb_seg *)seg); break;
    case ANN_TSEG_MAGIC: {
        const struct txt_seg *t = (const struct txt_seg *)seg;
        size_t len = annot_label_len(t);
        annot_put32(pp, (uint32_t)t->ref_pt);
        annot_put32(pp, (uint32_t)t->rel_pos);
        memcpy(*pp, ku_vls_addr(&t->label), len);
        (*pp)[len] = 0;
        *pp += len + 1;
        break;
    }
    default: ku_bomb("rt_annot_export5: ERROR: unrecognized segment type!\n");
    }
}

int rt_annot_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    if (!rt_prim_export_mine(ip, dbip, ID_ANNOT, ID_ANNOT))
        return RT_ANNOT_BAD;
    const struct rt_annot_internal *annot = (const struct rt_annot_internal *)ip->idb_ptr;
    RT_CK_ANNOT(annot);
    KU_CK_EXTERNAL(ep);
    const struct rt_ant *ant = &annot->ant;
    if (annot->vert_count > INT32_MAX || ant->count > INT32_MAX) {
        ku_log("rt_annot_export5: %lu vertices and %lu segments do not fit the stored counts\n",
               (unsigned long)annot->vert_count, (unsigned long)ant->count);
        return RT_ANNOT_BAD;
    }
    uint64_t nbytes = ANNOT_FIXED + 16 * (uint64_t)annot->vert_count + 4 * (uint64_t)ant->count;
    for (size_t i = 0; i < ant->count; i++)
        nbytes += annot_seg_bytes(ant->segments[i]);
    ep->ext_buf = (uint8_t *)ku_malloc((size_t)nbytes, "annot external");
    ep->ext_nbytes = (size_t)nbytes;
    uint8_t *p = ep->ext_buf;
    annot_putd(&p, annot->V, 3, local2mm);
    annot_put32(&p, (uint32_t)annot->vert_count);
    annot_put32(&p, (uint32_t)ant->count);
    if (annot->vert_count)
        annot_putd(&p, &annot->verts[0][0], 2 * annot->vert_count, local2mm);
    for (size_t i = 0; i < ant->count; i++)
        annot_put_seg(&p, ant->segments[i], local2mm);
    for (size_t i = 0; i < ant->count; i++)
        annot_put32(&p, ant->reverse ? (uint32_t)ant->reverse[i] : 0);
    return RT_ANNOT_OK;
}
