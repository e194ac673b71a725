/*
 * sketch_io.cpp: the sketch's storage slots: version 5 bodies and version
 * 4 'd' records of 128-byte granules, both big-endian, the segments
 * packed after the vertices and the reverse flags last.
 *
 * Invariant: stored bytes are outside input.  Every count, degree and size
 * is checked against the bytes that remain before anything is allocated
 * for it; an unknown segment code, a negative count, a NURBS segment
 * without control points or a record too short for what it declares is
 * RT_SKETCH_BAD_BODY with a message, and the half-read record is freed so
 * that nothing is left on ip.  Version 4 keeps the segment count in bytes
 * 94-97 and the granule count in byte 98 on; a count of 0 there (records
 * written before the count was kept) takes the known segment records that
 * follow the vertices.
 */
#include "virer/primitives/sketch.h"

#include <limits.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/db4.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "sketch_internal.h"

// Nine doubles and two 32-bit counts: 9 * 8 + 2 * 4 = 80.
#define SKETCH_V5_FIXED  80  /* V, u, v, vertex count, segment count */
// The frame starts at byte 18 and takes 72 bytes, so the vertex count is at 90, the segment count
// at 94 and the granule count at 98; vertices start at 102.
#define SKETCH_V4_FIXED  102 /* 'd', name, V, u, v, counts, granules */
#define SKETCH_V4_NSEG   94
#define SKETCH_V4_NGRAN  98
#define SKETCH_V4_SLACK  256 /* the fixed part's allowance in the granule sum */
#define SKETCH_V4_FIXVEC 18

/* ---- reading ---- */

/* A cursor over stored bytes; bad is set by the first read past the end. */
struct sketch_rd {
    const uint8_t *b;
    // off never passes n: it moves only after a length check, so n - off cannot wrap around.
    size_t n, off;
    int bad;
};

// Failure is sticky: once bad is set every later request fails too, even one that would fit.
// Callers can therefore make a run of reads and test bad once at the end.
static int sketch_rd_has(struct sketch_rd *r, size_t bytes)
{
    if (r->bad || r->n - r->off < bytes) {
        r->bad = 1;
        return 0;
    }
    return 1;
}

// A failed read gives 0, which is also a valid stored value, so only r->bad tells the two apart.
// The bytes are joined as unsigned because shifting a byte into the sign bit of an int is not
// portable.
static int32_t sketch_rd_i32(struct sketch_rd *r)
{
    if (!sketch_rd_has(r, 4))
        return 0;
    const uint8_t *p = r->b + r->off;
    r->off += 4;
    return (int32_t)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 |
                     (uint32_t)p[3]);
}

static void sketch_rd_doubles(struct sketch_rd *r, fastf_t *out, size_t count)
{
    if (!sketch_rd_has(r, 8 * count)) {
        // The output is cleared on failure so that a caller that goes on before testing bad never
        // works with uninitialized numbers.
        memset(out, 0, sizeof(fastf_t) * count);
        return;
    }
    ku_cv_ntohd(out, r->b + r->off, count);
    r->off += 8 * count;
}

/* 1 when count items of item bytes each remain (count >= 0). */
static int sketch_rd_fits(struct sketch_rd *r, long count, size_t item)
{
    // Dividing the remaining bytes avoids the overflow that count * item could have with a huge
    // stored count. With 50 bytes left and items of 16, 50 / 16 = 3, so a count of 4 is refused.
    // The cursor does not move; this only clears the way for an allocation.
    if (count < 0 || (item && (size_t)count > (r->n - r->off) / item)) {
        r->bad = 1;
        return 0;
    }
    return 1;
}

// NULL has two meanings: a count of 0, which is no error, and a count that does not fit, which
// sets bad.
static int *sketch_rd_ints(struct sketch_rd *r, long count, const char *label)
{
    if (count == 0 || !sketch_rd_fits(r, count, 4))
        return NULL;
    int *out = (int *)ku_malloc(sizeof(int) * (size_t)count, label);
    for (long i = 0; i < count; i++)
        out[i] = sketch_rd_i32(r);
    return out;
}

// Reads what follows a segment code that the caller has already consumed. On failure bad is set
// and the result is either NULL or, for a NURBS segment that fails after its allocation, the
// partial record, which the caller must still release.
static void *sketch_rd_seg(struct sketch_rd *r, uint32_t code, const char *who)
{
    switch (code) {
    case CURVE_LSEG_MAGIC: {
        // The whole fixed body is checked before the allocation, so the reads below cannot fail
        // and no half-filled record has to be undone. An arc does the same with 24 bytes: four
        // integers and one double.
        if (!sketch_rd_has(r, 8))
            return NULL;
        struct line_seg *l = (struct line_seg *)ku_calloc(1, sizeof(*l), "lsg");
        l->magic = code;
        l->start = sketch_rd_i32(r);
        l->end = sketch_rd_i32(r);
        return l;
    }
    case CURVE_CARC_MAGIC: {
        if (!sketch_rd_has(r, 24))
            return NULL;
        struct carc_seg *c = (struct carc_seg *)ku_calloc(1, sizeof(*c), "csg");
        c->magic = code;
        c->start = sketch_rd_i32(r);
        c->end = sketch_rd_i32(r);
        c->orientation = sketch_rd_i32(r);
        c->center_is_left = sketch_rd_i32(r);
        sketch_rd_doubles(r, &c->radius, 1);
        return c;
    }
    case CURVE_BEZIER_MAGIC: {
        int32_t deg = sketch_rd_i32(r);
        // The largest degree is refused before 1 is added, since degree + 1 is also computed in
        // plain int elsewhere. A cubic has degree 3 and so needs 4 indices, 16 bytes.
        if (r->bad || deg < 0 || deg == INT32_MAX || !sketch_rd_fits(r, (long)deg + 1, 4)) {
            ku_log("%s: Bezier segment of degree %d does not fit its record\n", who, (int)deg);
            r->bad = 1;
            return NULL;
        }
        struct bezier_seg *b = (struct bezier_seg *)ku_calloc(1, sizeof(*b), "bsg");
        b->magic = code;
        b->degree = deg;
        b->ctl_points = sketch_rd_ints(r, (long)deg + 1, "bsg->ctl_points");
        return b;
    }
    case CURVE_NURB_MAGIC: {
        // Each declarator is finished before the next begins, so the three reads happen in stored
        // order.
        int32_t order = sketch_rd_i32(r), pt_type = sketch_rd_i32(r), ks = sketch_rd_i32(r);
        if (r->bad || !sketch_rd_fits(r, ks, 8)) {
            ku_log("%s: NURBS segment of %d knots does not fit its record\n", who, (int)ks);
            r->bad = 1;
            return NULL;
        }
        struct nurb_seg *n = (struct nurb_seg *)ku_calloc(1, sizeof(*n), "nsg");
        n->magic = code;
        n->order = order;
        n->pt_type = pt_type;
        // Set together with the knots, before the control points are read, so a record returned
        // early already describes the array it owns. With 0 knots the pointer stays NULL.
        n->k.k_size = ks;
        if (ks > 0) {
            n->k.knots = (fastf_t *)ku_malloc(sizeof(fastf_t) * (size_t)ks, "nsg->knots");
            sketch_rd_doubles(r, n->k.knots, (size_t)ks);
        }
        int32_t cs = sketch_rd_i32(r);
        // A set low bit of pt_type means that each control point also has a weight: a 4-byte index
        // plus an 8-byte double. Checking both at once covers the two arrays below; 5 weighted
        // points need 60 bytes.
        size_t per = (pt_type & 1) ? 12 : 4;
        if (r->bad || !sketch_rd_fits(r, cs, per)) {
            ku_log("%s: NURBS segment of %d control points does not fit its record\n", who,
                   (int)cs);
            r->bad = 1;
            return n; /* freed by the caller with the rest */
        }
        if (cs == 0) {
            /* Nothing to draw or to join loops by: every user would
             * read a first and last control point that is not there. */
            ku_log("%s: NURBS segment has no control points\n", who);
            r->bad = 1;
            return n;
        }
        // Assigned only after the count has passed both tests, so an early return leaves c_size at
        // 0 with no index array.
        n->c_size = cs;
        n->ctl_points = sketch_rd_ints(r, cs, "nsg->ctl_points");
        if ((pt_type & 1) && cs > 0) {
            n->weights = (fastf_t *)ku_malloc(sizeof(fastf_t) * (size_t)cs, "nsg->weights");
            sketch_rd_doubles(r, n->weights, (size_t)cs);
        }
        return n;
    }
    default:
        ku_log("%s: ERROR: unrecognized segment type (x%x)\n", who, (unsigned)code);
        r->bad = 1;
        return NULL;
    }
}

// Lets the counting pass stop at the first word that is no segment code, such as a reverse flag,
// without the error that sketch_rd_seg would log for it.
static int sketch_known_code(uint32_t code)
{
    return code == CURVE_LSEG_MAGIC || code == CURVE_CARC_MAGIC || code == CURVE_BEZIER_MAGIC ||
           code == CURVE_NURB_MAGIC;
}

/* The segments (nseg of them; -1: as many known records as follow) and
 * their reverse flags into sp.  0, or -1 with r->bad set. */
static int sketch_rd_curve(struct sketch_rd *r, struct rt_sketch_internal *sp, long nseg,
                           const char *who)
{
    if (nseg < 0) {
        /* old version 4 records: count the known records first */
        struct sketch_rd probe = *r;
        // The counting pass runs on a copy of the cursor, so r still stands at the first segment
        // for the real read below. Each record is built and released just to learn its length, and
        // each turn consumes at least the 4-byte code, so the loop ends.
        nseg = 0;
        while (!probe.bad && probe.n - probe.off >= 4) {
            size_t at = probe.off;
            uint32_t code = (uint32_t)sketch_rd_i32(&probe);
            if (!sketch_known_code(code)) {
                probe.off = at;
                break;
            }
            void *seg = sketch_rd_seg(&probe, code, who);
            // Released before bad is tested, because a defective NURBS segment can come back as a
            // partial record. Such a segment is not counted.
            if (seg)
                sketch_seg_free(seg);
            if (probe.bad)
                break;
            nseg++;
        }
        r->bad = 0;
    }
    if (nseg == 0)
        return 0;
    /* every segment takes at least 12 bytes and a flag 4 */
    if (!sketch_rd_fits(r, nseg, 16)) {
        ku_log("%s: record cannot hold its %ld segments\n", who, nseg);
        return -1;
    }
    sp->curve.segment = (void **)ku_calloc((size_t)nseg, sizeof(void *), "sketch segments");
    sp->curve.reverse = (int *)ku_calloc((size_t)nseg, sizeof(int), "sketch reverse");
    // The count goes in as soon as the arrays exist, so that a failure further down leaves a
    // record whose count covers the segments read so far. Slots not yet reached are NULL from the
    // zeroed allocation.
    sp->curve.count = (size_t)nseg;
    for (long i = 0; i < nseg; i++) {
        uint32_t code = (uint32_t)sketch_rd_i32(r);
        if (r->bad) {
            ku_log("%s: record ends inside segment %ld\n", who, i);
            return -1;
        }
        sp->curve.segment[i] = sketch_rd_seg(r, code, who);
        if (r->bad) {
            ku_log("%s: segment %ld is defective\n", who, i);
            // With no record in slot i the count is cut to the i complete segments. A partial
            // NURBS record stays in its slot and within the count, so that it is released with the
            // rest.
            if (!sp->curve.segment[i])
                sp->curve.count = (size_t)i;
            return -1;
        }
    }
    // The earlier size check assumed the shortest segments, so longer ones may have used up the
    // bytes meant for the flags. The sticky bad makes one test after the loop enough.
    for (long i = 0; i < nseg; i++)
        sp->curve.reverse[i] = sketch_rd_i32(r);
    if (r->bad) {
        ku_log("%s: record ends inside the reverse flags\n", who);
        return -1;
    }
    return 0;
}

/* V, u_vec, v_vec at the cursor, placed through mat. */
static void sketch_rd_frame(struct sketch_rd *r, struct rt_sketch_internal *sp, const fastf_t *mat)
{
    // V, u_vec and v_vec lie in this order, three doubles each. Both importers check the fixed
    // length first, so this read has its 72 bytes.
    fastf_t v[9];
    sketch_rd_doubles(r, v, 9);
    if (!mat) {
        KN_VMOVE(sp->V, v);
        KN_VMOVE(sp->u_vec, v + 3);
        KN_VMOVE(sp->v_vec, v + 6);
        return;
    }
    // V is a position and goes through the point form of the transform; u_vec and v_vec are
    // directions and go through the vector form, which leaves out the translation.
    KN_MAT4X3PNT(sp->V, mat, v);
    KN_MAT4X3VEC(sp->u_vec, mat, v + 3);
    KN_MAT4X3VEC(sp->v_vec, mat, v + 6);
}

/* The body after the frame: counts at the cursor are already read. */
static int sketch_rd_rest(struct sketch_rd *r, struct rt_sketch_internal *sp, uint32_t nvert,
                          long nseg, const char *who)
{
    // A vertex is two doubles, 16 bytes. With no vertices verts stays NULL and the curve is still
    // read.
    if (!sketch_rd_fits(r, (long)nvert, 16)) {
        ku_log("%s: record cannot hold its %lu vertices\n", who, (unsigned long)nvert);
        return -1;
    }
    if (nvert) {
        sp->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * nvert, "sketch_ip->verts");
        sp->vert_count = nvert;
        sketch_rd_doubles(r, &sp->verts[0][0], 2 * (size_t)nvert);
    }
    // A negative nseg asks sketch_rd_curve to count the segments itself, so importers must turn
    // away a negative stored count before they get here. Vertex indices in the segments are kept
    // as stored; code that follows them tests them first, as cent_min_extent does with
    // rt_sketch_seg_ok.
    return sketch_rd_curve(r, sp, nseg, who);
}

static void sketch_ck_read_args(struct rt_db_internal *ip, const struct ku_external *ep,
                                const struct db_i *dbip)
{
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
}

/* Hangs sp on ip, or frees it when the read failed. */
static int sketch_rd_finish(struct rt_db_internal *ip, struct rt_sketch_internal *sp, int ret)
{
    // ip is not given a sketch until the whole record has been read, so a failed import has only
    // the staging record to release.
    if (ret != 0) {
        rt_sketch_free_record(sp);
        return RT_SKETCH_BAD_BODY;
    }
    struct rt_sketch_internal *dst =
        (struct rt_sketch_internal *)rt_prim_new_internal(ip, ID_SKETCH);
    *dst = *sp;
    // The structure copy handed the vertex and curve arrays to dst. Only the staging shell is
    // freed here; rt_sketch_free_record would take the arrays away from dst as well.
    sp->magic = 0;
    ku_free(sp, "sketch staging record");
    return RT_SKETCH_OK;
}

static struct rt_sketch_internal *sketch_staging(void)
{
    // Zeroed, so that a read that stops early leaves NULL pointers and zero counts where nothing
    // was stored. The magic is set here and reaches the final record through the copy in
    // sketch_rd_finish.
    struct rt_sketch_internal *sp = (struct rt_sketch_internal *)ku_calloc(
        1, sizeof(*sp), "sketch staging record");
    sp->magic = RT_SKETCH_INTERNAL_MAGIC;
    return sp;
}

int rt_sketch_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    sketch_ck_read_args(ip, ep, dbip);
    static const char who[] = "rt_sketch_import5";
    if (!ep->ext_buf || ep->ext_nbytes < SKETCH_V5_FIXED) {
        ku_log("%s: body of %llu bytes is shorter than its fixed part\n", who,
               (unsigned long long)ep->ext_nbytes);
        return RT_SKETCH_BAD_BODY;
    }
    struct sketch_rd r = { ep->ext_buf, (size_t)ep->ext_nbytes, 0, 0 };
    struct rt_sketch_internal *sp = sketch_staging();
    sketch_rd_frame(&r, sp, mat);
    // Taken as unsigned, so a count with the top bit set is a very large number that the size
    // check refuses, not a negative one.
    uint32_t nvert = (uint32_t)sketch_rd_i32(&r);
    int32_t nseg = sketch_rd_i32(&r);
    // A negative count must not reach sketch_rd_rest, where it would mean "count the records
    // yourself".
    int ret = nseg < 0 ? -1 : sketch_rd_rest(&r, sp, nvert, nseg, who);
    if (nseg < 0)
        ku_log("%s: negative segment count %d\n", who, (int)nseg);
    // A version 5 body has no padding, so leftover bytes mean that the counts and the contents
    // disagree. Four vertices and four lines take 80 + 64 + 48 + 16 = 208 bytes, and one byte more
    // is an error.
    if (ret == 0 && r.off != r.n) {
        ku_log("%s: body of %llu bytes, its contents end at byte %llu\n", who,
               (unsigned long long)r.n, (unsigned long long)r.off);
        ret = -1;
    }
    return sketch_rd_finish(ip, sp, ret);
}

int rt_sketch_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    static const char who[] = "rt_sketch_import4";
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    KU_CK_EXTERNAL(ep);
    // The record's type byte is tested before ip is looked at and before the length of the fixed
    // part, so a record of another kind is reported as defective whatever its size.
    if (!ep->ext_buf || ep->ext_nbytes < 1 || ep->ext_buf[0] != ID_SKETCH_REC) {
        ku_log("rt_sketch_import4: defective record\n");
        return RT_SKETCH_BAD_BODY;
    }
    RT_CK_DB_INTERNAL(ip);
    if (ep->ext_nbytes < SKETCH_V4_FIXED) {
        ku_log("%s: record of %llu bytes is shorter than its fixed part\n", who,
               (unsigned long long)ep->ext_nbytes);
        return RT_SKETCH_BAD_BODY;
    }
    // The cursor starts at the frame, past the type byte and the name.
    struct sketch_rd r = { ep->ext_buf, (size_t)ep->ext_nbytes, SKETCH_V4_FIXVEC, 0 };
    struct rt_sketch_internal *sp = sketch_staging();
    sketch_rd_frame(&r, sp, mat);
    uint32_t nvert = (uint32_t)sketch_rd_i32(&r);
    int32_t nseg = sketch_rd_i32(&r);
    r.off = SKETCH_V4_FIXED; /* past the granule count */
    // A stored 0 becomes -1, the request to count the segments; a stored negative is refused
    // first, so the two cannot be confused. Bytes after the reverse flags are not compared with
    // the length, because the record is padded to whole granules.
    int ret = nseg < 0 ? -1 : sketch_rd_rest(&r, sp, nvert, nseg == 0 ? -1 : nseg, who);
    if (nseg < 0)
        ku_log("%s: negative segment count %d\n", who, (int)nseg);
    return sketch_rd_finish(ip, sp, ret);
}

/* ---- writing ---- */

static void sketch_put32(uint8_t **pp, uint32_t v)
{
    // The writers advance *pp without any bounds check. They rely on the buffer having been sized
    // by sketch_seg_bytes and the sums in sketch_export.
    uint8_t *p = *pp;
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
    *pp = p + 4;
}

// f converts lengths to the stored unit: V, the vertices and arc radii pass local2mm. Directions,
// knots and weights have no length and pass 1.0.
static void sketch_putd(uint8_t **pp, const fastf_t *v, size_t count, double f)
{
    for (size_t i = 0; i < count; i++) {
        double d = v[i] * f;
        ku_cv_htond(*pp, &d, 1);
        *pp += 8;
    }
}

/* Stored bytes of seg (allowance: the version 4 sum), or fatal for an
 * unknown kind. */
static size_t sketch_seg_bytes(const void *seg, int allowance, const char *who)
{
    // A NULL segment gets code 0 and ends in the default case with the unknown kinds.
    uint32_t m = seg ? *(const uint32_t *)seg : 0;
    switch (m) {
    case CURVE_LSEG_MAGIC: return 12;
    case CURVE_CARC_MAGIC: return 28;
    case CURVE_BEZIER_MAGIC: {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        // Code, degree and degree + 1 indices: 4 + 4 + 4 * (degree + 1), so a cubic takes 24
        // bytes. This must match sketch_put_seg byte for byte, including its treatment of a
        // negative degree as 0.
        return 12 + 4 * (size_t)(b->degree > 0 ? b->degree : 0);
    }
    case CURVE_NURB_MAGIC: {
        const struct nurb_seg *n = (const struct nurb_seg *)seg;
        size_t ks = n->k.k_size > 0 ? (size_t)n->k.k_size : 0;
        size_t cs = n->c_size > 0 ? (size_t)n->c_size : 0;
        // The exact fixed part is five integers: code, order, pt_type and the two counts. With 6
        // knots and 3 unweighted points that makes 20 + 48 + 12 = 80 bytes; the version 4 sum
        // allows 92. The allowance only enlarges the record; the bytes written are the same in
        // both versions.
        return (allowance ? 32 : 20) + 8 * ks + 4 * cs + ((n->pt_type & 1) ? 8 * cs : 0);
    }
    default:
        ku_log("%s: unsupported segment type (x%x)\n", who, (unsigned)m);
        if (allowance)
            ku_bomb("rt_sketch_export4: unsupported segment type\n");
        ku_bomb("rt_sketch_export5: unsupported segment type\n");
    }
    return 0;
}

// Written for each knot when a segment declares knots but has no array, so that the stored length
// still matches the count.
static const fastf_t sketch_zero = 0.0;

/* An index list of n entries, absent ones written as 0. */
static void sketch_put_ints(uint8_t **pp, const int *v, long n)
{
    for (long i = 0; i < n; i++)
        sketch_put32(pp, v ? (uint32_t)v[i] : 0);
}

static void sketch_put_seg(uint8_t **pp, const void *seg, double f)
{
    uint32_t m = *(const uint32_t *)seg;
    sketch_put32(pp, m);
    switch (m) {
    case CURVE_LSEG_MAGIC: {
        const struct line_seg *l = (const struct line_seg *)seg;
        sketch_put32(pp, (uint32_t)l->start);
        sketch_put32(pp, (uint32_t)l->end);
        break;
    }
    case CURVE_CARC_MAGIC: {
        const struct carc_seg *c = (const struct carc_seg *)seg;
        sketch_put32(pp, (uint32_t)c->start);
        sketch_put32(pp, (uint32_t)c->end);
        sketch_put32(pp, (uint32_t)c->orientation);
        sketch_put32(pp, (uint32_t)c->center_is_left);
        sketch_putd(pp, &c->radius, 1, f);
        break;
    }
    case CURVE_BEZIER_MAGIC: {
        const struct bezier_seg *b = (const struct bezier_seg *)seg;
        /* a negative degree is stored as 0 with one index: readable back */
        int deg = b->degree > 0 ? b->degree : 0;
        sketch_put32(pp, (uint32_t)deg);
        // With a negative degree the index array is not read at all, and the single index is
        // written as 0.
        sketch_put_ints(pp, b->degree >= 0 ? b->ctl_points : NULL, (long)deg + 1);
        break;
    }
    case CURVE_NURB_MAGIC: {
        const struct nurb_seg *n = (const struct nurb_seg *)seg;
        // The same clamping as in sketch_seg_bytes; if the two differed, the bytes written would
        // no longer match the size allocated.
        int ks = n->k.k_size > 0 ? n->k.k_size : 0, cs = n->c_size > 0 ? n->c_size : 0;
        sketch_put32(pp, (uint32_t)n->order);
        sketch_put32(pp, (uint32_t)n->pt_type);
        sketch_put32(pp, (uint32_t)ks);
        for (int i = 0; i < ks; i++)
            sketch_putd(pp, n->k.knots ? &n->k.knots[i] : &sketch_zero, 1, 1.0);
        sketch_put32(pp, (uint32_t)cs);
        sketch_put_ints(pp, n->ctl_points, cs);
        if (n->pt_type & 1)
            for (int i = 0; i < cs; i++) {
                // A missing weight array is written as weights of 1, which leave the control
                // points equally weighted.
                static const fastf_t one = 1.0;
                sketch_putd(pp, n->weights ? &n->weights[i] : &one, 1, 1.0);
            }
        break;
    }
    }
}

static int sketch_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                         const struct db_i *dbip, int version)
{
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    // Tested before idb_ptr is used, since the pointer is read as a sketch only if the type says
    // so.
    if (ip->idb_type != ID_SKETCH)
        return RT_SKETCH_BAD_BODY;
    const struct rt_sketch_internal *sp = (const struct rt_sketch_internal *)ip->idb_ptr;
    RT_CK_SKETCH(sp);
    KU_CK_EXTERNAL(ep);
    const char *who = version == 5 ? "rt_sketch_export5" : "rt_sketch_export4";
    // The limits differ because the importers read the vertex count as unsigned and the segment
    // count as signed, where a negative value is refused.
    if (sp->vert_count > UINT32_MAX || sp->curve.count > INT32_MAX) {
        ku_log("%s: %lu vertices and %lu segments do not fit the stored counts\n", who,
               (unsigned long)sp->vert_count, (unsigned long)sp->curve.count);
        return RT_SKETCH_BAD_BODY;
    }
    size_t segs = 0, allow = 0;
    for (size_t i = 0; i < sp->curve.count; i++) {
        // Sizes are summed before the buffer is allocated, so an unsupported segment stops the
        // export with ep still untouched.
        segs += sketch_seg_bytes(sp->curve.segment[i], 0, who);
        allow += sketch_seg_bytes(sp->curve.segment[i], version != 5, who);
    }
    size_t verts = 16 * sp->vert_count, flags = 4 * sp->curve.count;
    size_t nbytes;
    uint8_t *p;
    if (version == 5) {
        nbytes = SKETCH_V5_FIXED + verts + segs + flags;
        ep->ext_buf = (uint8_t *)ku_malloc(nbytes, "sketch external");
        p = ep->ext_buf;
    } else {
        // Rounds up to whole granules. Four vertices and four lines give 256 + 64 + 48 + 16 = 384,
        // exactly 3 granules of 128, while the contents end at byte 102 + 128 = 230.
        size_t ngran = (SKETCH_V4_SLACK + verts + allow + flags + DB4_GRANULE - 1) / DB4_GRANULE;
        nbytes = ngran * DB4_GRANULE;
        // Zeroed because the name field and the tail after the flags are never written here. In
        // both versions ext_buf is overwritten with a new buffer that passes to the caller, so ep
        // should not own one on entry.
        ep->ext_buf = (uint8_t *)ku_calloc(1, nbytes, "sketch external");
        ep->ext_buf[0] = ID_SKETCH_REC;
        p = ep->ext_buf + SKETCH_V4_NGRAN;
        // The stored number leaves out the first granule: a record of 3 granules stores 2.
        sketch_put32(&p, (uint32_t)(ngran - 1));
        p = ep->ext_buf + SKETCH_V4_FIXVEC;
    }
    ep->ext_nbytes = nbytes;
    sketch_putd(&p, sp->V, 3, local2mm);
    sketch_putd(&p, sp->u_vec, 3, 1.0);
    sketch_putd(&p, sp->v_vec, 3, 1.0);
    sketch_put32(&p, (uint32_t)sp->vert_count);
    sketch_put32(&p, (uint32_t)sp->curve.count);
    // The two counts end at byte 98, where the granule count has already been written, so the
    // cursor steps over it.
    if (version != 5)
        p = ep->ext_buf + SKETCH_V4_FIXED;
    if (sp->vert_count)
        sketch_putd(&p, &sp->verts[0][0], 2 * sp->vert_count, local2mm);
    for (size_t i = 0; i < sp->curve.count; i++)
        sketch_put_seg(&p, sp->curve.segment[i], local2mm);
    // The flags come after all segments, in segment order; without a reverse array each is stored
    // as 0, so the reader still finds one per segment.
    for (size_t i = 0; i < sp->curve.count; i++)
        sketch_put32(&p, sp->curve.reverse ? (uint32_t)sp->curve.reverse[i] : 0);
    return RT_SKETCH_OK;
}

int rt_sketch_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    return sketch_export(ep, ip, local2mm, dbip, 5);
}

int rt_sketch_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    return sketch_export(ep, ip, local2mm, dbip, 4);
}
