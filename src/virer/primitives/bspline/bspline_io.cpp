/*
 * bspline_io.cpp: the storage slots of the B-spline solid (a version 5
 * body of big-endian counts and doubles, version 4 records of 16-bit
 * counts and floats), its release, box and params.
 *
 * Invariant: stored bytes are outside input.  Every count is checked
 * against the bytes present (in 64 bits) before anything is allocated,
 * every surface read passes nmg_nurb_snurb_check before it joins a record,
 * and a refused import frees what it read and leaves ip without a record.
 */
#include "virer/primitives/bspline.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include "ku/endian.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/db4.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "voziva/nurb_bezier.h"
#include "voziva/nurb_util.h"

#define NURB_V5_COUNT     4  /* the surface count */
#define NURB_V5_SURF_HEAD 28 /* seven 32-bit counts before a surface's values */
#define NURB_V4_HEAD_ID   'b'
#define NURB_V4_SURF_ID   'D'
#define NURB_V4_COUNT_AT  18 /* the header's surface count */
#define NURB_V4_SHORT_MAX 32767
#define NURB_BOX_MIN      1e-77

static const char nurb_io_deprecated[] =
    "DEPRECATED:  The 'bspline' primitive is no longer supported.  Use 'brep' NURBS instead.\n";

/* The seven counts of one stored surface. */
struct nurb_io_counts {
    int ncoord;   /* coordinates per point */
    int order[2]; /* u, v */
    int nknot[2]; /* u, v */
    int size[2];  /* rows R, columns C */
};

/* Doubles of one surface's knots and of its points. */
static int64_t nurb_io_knots(const struct nurb_io_counts *n)
{
    return (int64_t)n->nknot[0] + n->nknot[1];
}

static int64_t nurb_io_coords(const struct nurb_io_counts *n)
{
    return (int64_t)n->size[0] * n->size[1] * n->ncoord;
}

/* The counts of surface i make sense on their own: 3 or 4 coordinates,
 * counts not negative, u knots = u order + C, v knots = v order + R. */
static int nurb_io_counts_ok(const struct nurb_io_counts *n, const char *who, int i)
{
    if (n->ncoord != 3 && n->ncoord != 4) {
        ku_log("rt_nurb_internal: %d invalid elements per vect\n", n->ncoord);
        return 0;
    }
    for (int d = 0; d < 2; d++) {
        if (n->order[d] < 1 || n->size[d] < 1 || n->nknot[d] < 0) {
            ku_log("%s: surface %d has an order or count below 1\n", who, i);
            return 0;
        }
    }
    /* the NURBS layer indexes a mesh with ints */
    if ((int64_t)n->size[0] * n->size[1] > INT_MAX / n->ncoord) {
        ku_log("%s: surface %d has a mesh of %d x %d points, too large\n", who, i, n->size[0],
               n->size[1]);
        return 0;
    }
    /* the u direction runs along a row, over its C points */
    if ((int64_t)n->nknot[0] != (int64_t)n->order[0] + n->size[1] ||
        (int64_t)n->nknot[1] != (int64_t)n->order[1] + n->size[0]) {
        ku_log("%s: surface %d has knot counts %d, %d other than order + points (%d + %d, %d + "
               "%d)\n",
               who, i, n->nknot[0], n->nknot[1], n->order[0], n->size[1], n->order[1], n->size[0]);
        return 0;
    }
    return 1;
}

/* A new surface of the counts, its values unset. */
static struct face_g_snurb *nurb_io_new(const struct nurb_io_counts *n)
{
    return nmg_nurb_new_snurb(n->order[0], n->order[1], n->nknot[0], n->nknot[1], n->size[0],
                              n->size[1], n->ncoord == 3 ? RT_NURB_PT_XYZ : RT_NURB_PT_XYZW);
}

/* Knots normalised, points placed through mat, the surface checked and its
 * mesh box set; srf, or NULL (srf freed) when the NURBS layer refuses it. */
static struct face_g_snurb *nurb_io_finish(struct face_g_snurb *srf, const fastf_t *mat,
                                           const char *who)
{
    nmg_nurb_kvnorm(&srf->u);
    nmg_nurb_kvnorm(&srf->v);
    int nc = srf->pt_type >> 5;
    int64_t npts = (int64_t)srf->s_size[0] * srf->s_size[1];
    for (int64_t k = 0; k < npts; k++) {
        fastf_t *p = srf->ctl_points + k * nc;
        fastf_t q[4];
        if (nc == 3) {
            KN_MAT4X3PNT(q, mat, p);
            KN_VMOVE(p, q);
        } else {
            KN_MAT4X4PNT(q, mat, p);
            KN_HMOVE(p, q);
        }
    }
    if (nmg_nurb_snurb_check(srf, who) != 0) {
        nmg_nurb_free_snurb(srf);
        return NULL;
    }
    nmg_nurb_s_bound(srf, srf->min_pt, srf->max_pt);
    return srf;
}

/* Frees the first n surfaces of srfs and the array. */
static void nurb_io_free_array(struct face_g_snurb **srfs, int n)
{
    for (int i = 0; i < n; i++)
        if (srfs[i])
            nmg_nurb_free_snurb(srfs[i]);
    ku_free(srfs, "rt_nurb_internal surfaces");
}

/* A surface array of n zeroed entries (room for one when n is 0). */
static struct face_g_snurb **nurb_io_new_array(int n)
{
    return (struct face_g_snurb **)ku_calloc(n > 0 ? (size_t)n : 1, sizeof(struct face_g_snurb *),
                                             "rt_nurb_internal surfaces");
}

/* Reads the next surface of a body (index i); NULL when it is refused. */
typedef struct face_g_snurb *(*nurb_io_next_fn)(void *cursor, int i);

/* The n surfaces that next reads in a new array, or NULL, everything read
 * freed, when one is refused. */
static struct face_g_snurb **nurb_io_read_all(int n, nurb_io_next_fn next, void *cursor)
{
    struct face_g_snurb **srfs = nurb_io_new_array(n);
    for (int i = 0; i < n; i++) {
        srfs[i] = next(cursor, i);
        if (!srfs[i]) {
            nurb_io_free_array(srfs, i);
            return NULL;
        }
    }
    return srfs;
}

/* The record on ip, holding the n surfaces read. */
static void nurb_io_hang(struct rt_db_internal *ip, struct face_g_snurb **srfs, int n)
{
    struct rt_nurb_internal *sip = (struct rt_nurb_internal *)rt_prim_new_internal(ip, ID_BSPLINE);
    sip->nsrf = n;
    sip->srfs = srfs;
}

/* ---- version 5 ---- */

static int32_t nurb_io_be32(const unsigned char *p)
{
    return (int32_t)v4_get_be32(p);
}

static void nurb_io_put_be32(unsigned char *p, int32_t v)
{
    uint32_t u = (uint32_t)v;
    p[0] = (unsigned char)(u >> 24);
    p[1] = (unsigned char)(u >> 16);
    p[2] = (unsigned char)(u >> 8);
    p[3] = (unsigned char)u;
}

/* Where a version 5 read stands. */
struct nurb_io_cursor5 {
    const unsigned char *buf;
    uint64_t len, pos;
    const fastf_t *mat;
};

/* One surface at c->pos of the body: read, placed and checked, c->pos
 * moved past it; NULL with a message when it is refused. */
static struct face_g_snurb *nurb_io_read5(void *cursor, int i)
{
    const char *who = "rt_nurb_import5";
    struct nurb_io_cursor5 *c = (struct nurb_io_cursor5 *)cursor;
    const unsigned char *buf = c->buf;
    uint64_t len = c->len, *pos = &c->pos;
    struct nurb_io_counts n;
    if (len - *pos < NURB_V5_SURF_HEAD) {
        ku_log("%s: body ends inside the counts of surface %d\n", who, i);
        return NULL;
    }
    const unsigned char *p = buf + *pos;
    n.ncoord = nurb_io_be32(p);
    n.order[0] = nurb_io_be32(p + 4);
    n.order[1] = nurb_io_be32(p + 8);
    n.nknot[0] = nurb_io_be32(p + 12);
    n.nknot[1] = nurb_io_be32(p + 16);
    n.size[0] = nurb_io_be32(p + 20);
    n.size[1] = nurb_io_be32(p + 24);
    if (!nurb_io_counts_ok(&n, who, i))
        return NULL;
    uint64_t need = 8 * (uint64_t)(nurb_io_knots(&n) + nurb_io_coords(&n));
    if (len - *pos - NURB_V5_SURF_HEAD < need) {
        ku_log("%s: surface %d needs %llu bytes, body has %llu left\n", who, i,
               (unsigned long long)need, (unsigned long long)(len - *pos - NURB_V5_SURF_HEAD));
        return NULL;
    }
    p += NURB_V5_SURF_HEAD;
    struct face_g_snurb *srf = nurb_io_new(&n);
    ku_cv_ntohd(srf->u.knots, p, (size_t)n.nknot[0]);
    p += 8 * (size_t)n.nknot[0];
    ku_cv_ntohd(srf->v.knots, p, (size_t)n.nknot[1]);
    p += 8 * (size_t)n.nknot[1];
    ku_cv_ntohd(srf->ctl_points, p, (size_t)nurb_io_coords(&n));
    *pos += NURB_V5_SURF_HEAD + need;
    return nurb_io_finish(srf, c->mat, who);
}

int rt_nurb_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    (void)dbip;
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
    const unsigned char *buf = ep->ext_buf;
    uint64_t len = ep->ext_nbytes;
    if (!buf || len < NURB_V5_COUNT) {
        ku_log("rt_nurb_import5: body of %llu bytes holds no surface count\n",
               (unsigned long long)len);
        return RT_NURB_FAIL;
    }
    int32_t nsrf = nurb_io_be32(buf);
    if (nsrf < 0 || (uint64_t)nsrf * NURB_V5_SURF_HEAD > len - NURB_V5_COUNT) {
        ku_log("rt_nurb_import5: %d surfaces cannot fit a body of %llu bytes\n", (int)nsrf,
               (unsigned long long)len);
        return RT_NURB_FAIL;
    }
    struct nurb_io_cursor5 c = { buf, len, NURB_V5_COUNT, mat ? mat : kn_mat_identity };
    struct face_g_snurb **srfs = nurb_io_read_all(nsrf, nurb_io_read5, &c);
    if (!srfs)
        return RT_NURB_FAIL;
    if (c.pos != len) {
        ku_log("rt_nurb_import5: %llu bytes left after the last surface\n",
               (unsigned long long)(len - c.pos));
        nurb_io_free_array(srfs, nsrf);
        return RT_NURB_FAIL;
    }
    nurb_io_hang(ip, srfs, nsrf);
    return RT_NURB_OK;
}

/* The record of ip when it is a B-spline's (surfaces checked), else NULL. */
static const struct rt_nurb_internal *nurb_io_mine(const struct rt_db_internal *ip,
                                                   const struct db_i *dbip)
{
    if (!rt_prim_export_mine(ip, dbip, ID_BSPLINE, ID_BSPLINE))
        return NULL;
    const struct rt_nurb_internal *sip = (const struct rt_nurb_internal *)ip->idb_ptr;
    RT_NURB_CK_MAGIC(sip);
    for (int i = 0; i < sip->nsrf; i++)
        KU_CK_MAGIC(sip->srfs[i], NMG_FACE_G_SNURB_MAGIC, "snurb");
    return sip;
}

/* Doubles of knots and points of a held surface. */
static size_t nurb_io_values(const struct face_g_snurb *s)
{
    return (size_t)s->u.k_size + (size_t)s->v.k_size +
           (size_t)s->s_size[0] * (size_t)s->s_size[1] * (size_t)(s->pt_type >> 5);
}

int rt_nurb_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp)
{
    (void)local2mm;
    (void)resp;
    const struct rt_nurb_internal *sip = nurb_io_mine(ip, dbip);
    if (!sip)
        return RT_NURB_FAIL;
    KU_CK_EXTERNAL(ep);
    size_t len = NURB_V5_COUNT;
    for (int i = 0; i < sip->nsrf; i++)
        len += NURB_V5_SURF_HEAD + 8 * nurb_io_values(sip->srfs[i]);
    unsigned char *buf = (unsigned char *)ku_malloc(len, "nurb external");
    nurb_io_put_be32(buf, sip->nsrf);
    unsigned char *p = buf + NURB_V5_COUNT;
    for (int i = 0; i < sip->nsrf; i++) {
        const struct face_g_snurb *s = sip->srfs[i];
        const int32_t counts[7] = { s->pt_type >> 5, s->order[0],  s->order[1], s->u.k_size,
                                    s->v.k_size,     s->s_size[0], s->s_size[1] };
        for (int k = 0; k < 7; k++)
            nurb_io_put_be32(p + 4 * k, counts[k]);
        p += NURB_V5_SURF_HEAD;
        ku_cv_htond(p, s->u.knots, (size_t)s->u.k_size);
        p += 8 * (size_t)s->u.k_size;
        ku_cv_htond(p, s->v.knots, (size_t)s->v.k_size);
        p += 8 * (size_t)s->v.k_size;
        size_t nc = nurb_io_values(s) - (size_t)s->u.k_size - (size_t)s->v.k_size;
        ku_cv_htond(p, s->ctl_points, nc);
        p += 8 * nc;
    }
    ep->ext_buf = buf;
    ep->ext_nbytes = len;
    ku_log("%s", nurb_io_deprecated);
    return RT_NURB_OK;
}

/* ---- version 4 ---- */

/* Records of 128 bytes holding n floats. */
static int64_t nurb_io_records(int64_t n)
{
    return (4 * n + DB4_GRANULE - 1) / DB4_GRANULE;
}

static double nurb_io_get_float(const unsigned char *p, int flip)
{
    if (flip)
        return v4_flip_float(p);
    float f;
    memcpy(&f, p, 4);
    return f;
}

/* n floats from the records at p into out. */
static void nurb_io_get_floats(fastf_t *out, const unsigned char *p, int64_t n, int flip)
{
    for (int64_t k = 0; k < n; k++)
        out[k] = nurb_io_get_float(p + 4 * k, flip);
}

/* Where a version 4 read stands. */
struct nurb_io_cursor4 {
    const unsigned char *buf;
    int64_t nrec, rec;
    const fastf_t *mat;
    int flip;
};

/* The surface whose 'D' record is record c->rec of the c->nrec, c->rec
 * moved past its knot and point records; NULL with a message when it is
 * refused. */
static struct face_g_snurb *nurb_io_read4(void *cursor, int i)
{
    const char *who = "rt_nurb_import4";
    struct nurb_io_cursor4 *c = (struct nurb_io_cursor4 *)cursor;
    const unsigned char *buf = c->buf;
    int64_t nrec = c->nrec, *rec = &c->rec;
    int flip = c->flip;
    if (*rec >= nrec) {
        ku_log("%s: surface %d is missing from the records\n", who, i);
        return NULL;
    }
    const unsigned char *d = buf + *rec * DB4_GRANULE;
    if (d[0] != NURB_V4_SURF_ID) {
        ku_log("rt_nurb_import4() surf %d bad ID\n", i);
        return NULL;
    }
    struct nurb_io_counts n;
    n.order[0] = v4_get_short(d + 2, flip);
    n.order[1] = v4_get_short(d + 4, flip);
    n.nknot[0] = v4_get_short(d + 6, flip);
    n.nknot[1] = v4_get_short(d + 8, flip);
    n.size[0] = v4_get_short(d + 10, flip);
    n.size[1] = v4_get_short(d + 12, flip);
    n.ncoord = v4_get_short(d + 14, flip);
    int64_t nk = v4_get_short(d + 16, flip), np = v4_get_short(d + 18, flip);
    if (!nurb_io_counts_ok(&n, who, i))
        return NULL;
    if (nk < nurb_io_records(nurb_io_knots(&n)) || np < nurb_io_records(nurb_io_coords(&n))) {
        ku_log("%s: surface %d gives %lld knot and %lld point records, too few for its counts\n",
               who, i, (long long)nk, (long long)np);
        return NULL;
    }
    if (nrec - *rec - 1 < nk + np) {
        ku_log("%s: surface %d needs %lld records, %lld present\n", who, i,
               (long long)(1 + nk + np), (long long)(nrec - *rec));
        return NULL;
    }
    struct face_g_snurb *srf = nurb_io_new(&n);
    const unsigned char *kp = d + DB4_GRANULE;
    nurb_io_get_floats(srf->u.knots, kp, n.nknot[0], flip);
    nurb_io_get_floats(srf->v.knots, kp + 4 * n.nknot[0], n.nknot[1], flip);
    nurb_io_get_floats(srf->ctl_points, kp + nk * DB4_GRANULE, nurb_io_coords(&n), flip);
    *rec += 1 + nk + np;
    return nurb_io_finish(srf, c->mat, who);
}

int rt_nurb_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    const unsigned char *buf = ep->ext_buf;
    if (!buf || ep->ext_nbytes < DB4_GRANULE || buf[0] != NURB_V4_HEAD_ID) {
        ku_log("rt_nurb_import4: defective header record");
        return RT_NURB_FAIL;
    }
    int flip = db4_dbi_flipped(dbip);
    int64_t nrec = (int64_t)(ep->ext_nbytes / DB4_GRANULE);
    int nsrf = v4_get_short(buf + NURB_V4_COUNT_AT, flip);
    if (nsrf < 0 || nsrf > nrec - 1) {
        ku_log("rt_nurb_import4: %d surfaces cannot fit %lld records\n", nsrf, (long long)nrec);
        return RT_NURB_FAIL;
    }
    struct nurb_io_cursor4 c = { buf, nrec, 1, mat ? mat : kn_mat_identity, flip };
    struct face_g_snurb **srfs = nurb_io_read_all(nsrf, nurb_io_read4, &c);
    if (!srfs)
        return RT_NURB_FAIL;
    nurb_io_hang(ip, srfs, nsrf);
    return RT_NURB_OK;
}

static void nurb_io_put_short(unsigned char *p, int v)
{
    int16_t s = (int16_t)v;
    memcpy(p, &s, 2);
}

static void nurb_io_put_floats(unsigned char *p, const fastf_t *v, size_t n)
{
    for (size_t k = 0; k < n; k++) {
        float f = (float)v[k];
        memcpy(p + 4 * k, &f, 4);
    }
}

/* 1 when every count of s fits a 16-bit record field. */
static int nurb_io_fits4(const struct face_g_snurb *s)
{
    int64_t nk = nurb_io_records((int64_t)s->u.k_size + s->v.k_size);
    int64_t np = nurb_io_records((int64_t)s->s_size[0] * s->s_size[1] * (s->pt_type >> 5));
    const int64_t v[] = { s->order[0],  s->order[1],  s->u.k_size, s->v.k_size,
                          s->s_size[0], s->s_size[1], nk,          np };
    for (int64_t x : v)
        if (x > NURB_V4_SHORT_MAX)
            return 0;
    return 1;
}

/* Writes surface s from its 'D' record at d; the records after it. */
static int64_t nurb_io_write4(unsigned char *d, const struct face_g_snurb *s)
{
    int nc = s->pt_type >> 5;
    size_t npts = (size_t)s->s_size[0] * (size_t)s->s_size[1] * (size_t)nc;
    int64_t nk = nurb_io_records((int64_t)s->u.k_size + s->v.k_size);
    int64_t np = nurb_io_records((int64_t)npts);
    d[0] = NURB_V4_SURF_ID;
    const int v[] = { s->order[0],  s->order[1], s->u.k_size, s->v.k_size, s->s_size[0],
                      s->s_size[1], nc,          (int)nk,     (int)np };
    for (int k = 0; k < 9; k++)
        nurb_io_put_short(d + 2 + 2 * k, v[k]);
    unsigned char *kp = d + DB4_GRANULE;
    nurb_io_put_floats(kp, s->u.knots, (size_t)s->u.k_size);
    nurb_io_put_floats(kp + 4 * (size_t)s->u.k_size, s->v.knots, (size_t)s->v.k_size);
    nurb_io_put_floats(kp + nk * DB4_GRANULE, s->ctl_points, npts);
    return 1 + nk + np;
}

int rt_nurb_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp)
{
    (void)local2mm;
    (void)resp;
    const struct rt_nurb_internal *sip = nurb_io_mine(ip, dbip);
    if (!sip)
        return RT_NURB_FAIL;
    KU_CK_EXTERNAL(ep);
    int64_t nrec = 1;
    for (int i = 0; i < sip->nsrf; i++) {
        const struct face_g_snurb *s = sip->srfs[i];
        if (!nurb_io_fits4(s) || sip->nsrf > NURB_V4_SHORT_MAX) {
            /* a cut count would make the records another, broken surface */
            ku_log("rt_nurb_export4: surface %d does not fit version 4 counts\n", i);
            return RT_NURB_FAIL;
        }
        nrec += 1 + nurb_io_records((int64_t)s->u.k_size + s->v.k_size) +
                nurb_io_records((int64_t)s->s_size[0] * s->s_size[1] * (s->pt_type >> 5));
    }
    unsigned char *buf = (unsigned char *)ku_calloc((size_t)nrec, DB4_GRANULE, "nurb external");
    buf[0] = NURB_V4_HEAD_ID;
    nurb_io_put_short(buf + NURB_V4_COUNT_AT, sip->nsrf);
    int64_t rec = 1;
    for (int i = 0; i < sip->nsrf; i++)
        rec += nurb_io_write4(buf + rec * DB4_GRANULE, sip->srfs[i]);
    ep->ext_buf = buf;
    ep->ext_nbytes = (uint64_t)nrec * DB4_GRANULE;
    ku_log("%s", nurb_io_deprecated);
    return RT_NURB_OK;
}

/* ---- release, box, params ---- */

void rt_nurb_ifree(struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    struct rt_nurb_internal *sip = (struct rt_nurb_internal *)ip->idb_ptr;
    RT_NURB_CK_MAGIC(sip);
    if (sip->srfs)
        nurb_io_free_array(sip->srfs, sip->nsrf);
    sip->srfs = NULL;
    sip->nsrf = 0;
    rt_prim_ifree(ip, "rt_nurb_internal");
}

/* Grows min, max by the control-mesh boxes of s's Bezier patches. */
static void nurb_io_grow_box(const struct face_g_snurb *s, point_t *min, point_t *max)
{
    struct ku_list patches;
    ku_list_init(&patches);
    nmg_nurb_bezier(&patches, s);
    while (!ku_list_is_empty(&patches)) {
        struct face_g_snurb *b = (struct face_g_snurb *)patches.forw;
        ku_list_dequeue(&b->l);
        point_t lo, hi;
        nmg_nurb_s_bound(b, lo, hi);
        KN_VMINMAX(*min, *max, lo);
        KN_VMINMAX(*min, *max, hi);
        nmg_nurb_free_snurb(b);
    }
}

int rt_nurb_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    const struct rt_nurb_internal *sip = (const struct rt_nurb_internal *)ip->idb_ptr;
    RT_NURB_CK_MAGIC(sip);
    KN_VSETALL(*min, INFINITY);
    KN_VSETALL(*max, -INFINITY);
    for (int i = 0; i < sip->nsrf; i++) {
        KU_CK_MAGIC(sip->srfs[i], NMG_FACE_G_SNURB_MAGIC, "snurb");
        nurb_io_grow_box(sip->srfs[i], min, max);
    }
    for (int k = 0; k < 3; k++) {
        double d = (*min)[k] - (*max)[k];
        if (d > -NURB_BOX_MIN && d < NURB_BOX_MIN) {
            (*min)[k] -= NURB_BOX_MIN;
            (*max)[k] += NURB_BOX_MIN;
        }
    }
    return RT_NURB_OK;
}

int rt_nurb_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    (void)ip;
    return RT_NURB_OK;
}
