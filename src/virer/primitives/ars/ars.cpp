/*
 * ars.cpp: the storage slots of the triangle-strip solid (a version 4
 * record of an 'A' header and 'B' point granules, a version 5 body of two
 * counts and the points), its release, describe, params and box.
 *
 * Invariant: stored bytes are outside input: counts are checked against
 * the bytes present (in 64 bits) before anything is allocated, a refused
 * import leaves no record, and every curve read holds its closing copy.
 */
#include "virer/primitives/ars.h"

#include <math.h>
#include <string.h>

#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/db4.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

#define ARS_HEAD_ID        'A'
// Written into byte 1 of the header on export. The reader tests only the id byte, so a different
// code here would not stop an import.
#define ARS_HEAD_CODE      21
#define ARS_PT_ID          'B'
#define ARS_PT_CODE        22
// Eight points of three 4-byte floats fill 96 bytes, from ARS_PTS_AT up to byte 104 of the
// granule.
#define ARS_PTS_PER_GRAN   8
#define ARS_PTS_AT         8  /* first float of a point granule */
#define ARS_V5_HEAD        8  /* two 32-bit counts */
#define ARS_V5_POINT_BYTES 24 /* three big-endian doubles */

/* ---- record helpers shared with the editor ---- */

/* A new record on ip with nc curves of ppc points, every curve zeroed
 * (ppc + 1 points each) in a pointer array of nc + 1 slots. */
static struct rt_ars_internal *ars_new(struct rt_db_internal *ip, size_t nc, size_t ppc)
{
    // The record hangs on ip from here on, so callers finish every check that can refuse the input
    // before calling this.
    struct rt_ars_internal *ars = (struct rt_ars_internal *)rt_prim_new_internal(ip, ID_ARS);
    size_t i;

    ars->ncurves = nc;
    ars->pts_per_curve = ppc;
    // The extra slot keeps the array non-empty even for zero curves; the editor keeps the same nc
    // + 1 layout when it resizes.
    ars->curves = (fastf_t **)ku_calloc(nc + 1, sizeof(fastf_t *), "ars curve ptrs");
    for (i = 0; i < nc; i++)
        ars->curves[i] = (fastf_t *)ku_calloc(3 * (ppc + 1), sizeof(fastf_t), "ars curve");
    return ars;
}

// Copies point 0 of each curve into the slot after its last point. It has to run after the points
// have their final values: called before the matrix is applied, the copy would hold stale
// coordinates. With 4 points per curve the copy lands in numbers 12 to 14.
static void ars_close_curves(struct rt_ars_internal *ars)
{
    size_t i;

    for (i = 0; i < ars->ncurves; i++)
        if (ars->curves[i])
            KN_VMOVE(&ars->curves[i][3 * ars->pts_per_curve], ars->curves[i]);
}

/* ---- version 4 ---- */

static int ars_get_short(const unsigned char *p, int flip)
{
    // Going through a byte array and memcpy lets p have any alignment. The signed result matters
    // to the importer: bytes ff ff come back as -1, not 65535, and are refused as a negative
    // count.
    unsigned char b[2] = { p[0], p[1] };
    int16_t v;

    if (flip) {
        b[0] = p[1];
        b[1] = p[0];
    }
    memcpy(&v, b, 2);
    return v;
}

// Stores the low 16 bits in the byte order of the running machine, without swapping. Larger values
// would lose their upper bits, so rt_ars_export4 checks its limits first.
static void ars_put_short(unsigned char *p, unsigned v)
{
    int16_t s = (int16_t)(uint16_t)v;
    memcpy(p, &s, 2);
}

static double ars_get_float(const unsigned char *p, int flip)
{
    unsigned char b[4];
    float f;

    memcpy(b, p, 4);
    // Reverses the four bytes by exchanging the outer pair and then the inner pair; the value is
    // read as a float only afterwards.
    if (flip) {
        unsigned char t = b[0];
        b[0] = b[3];
        b[3] = t;
        t = b[1];
        b[1] = b[2];
        b[2] = t;
    }
    memcpy(&f, b, 4);
    return f;
}

/* The ppc points of one curve from its granules at g (gpc of them, all
 * inside the record); a granule that is not 'B' ends the curve, whose
 * remaining points stay zero. */
static void ars_rd_curve(fastf_t *out, const unsigned char *g, size_t gpc, size_t ppc, int flip)
{
    size_t left = ppc, k, n, c;

    for (k = 0; k < gpc && left > 0; k++, g += DB4_GRANULE) {
        if (g[0] != ARS_PT_ID) {
            ku_log("ars_rd_curve(npts=%d):  non-ARS_B record [%d]!\n", (int)left, (int)g[0]);
            // Not an error for the import as a whole. The unread points stay zero, and since
            // stored points are differences, ars_place_v4 then puts them on the first point of
            // curve 0.
            return;
        }
        // The last granule may be partly used: 10 points are read as 8 and then 2, and the rest of
        // the second granule is ignored.
        n = left < ARS_PTS_PER_GRAN ? left : ARS_PTS_PER_GRAN;
        for (c = 0; c < 3 * n; c++)
            *out++ = ars_get_float(g + ARS_PTS_AT + 4 * c, flip);
        left -= n;
    }
}

/* Stored differences from the first point placed: the first point as a
 * point, the others as directions from it. */
static void ars_place_v4(struct rt_ars_internal *ars, const fastf_t *mat)
{
    point_t base;
    size_t i, j;

    if (ars->ncurves == 0)
        return;
    // Only this point is absolute, so only it takes the full matrix including translation. Under
    // the identity, a stored (10,0,0) followed by (1,0,0) becomes (10,0,0) and (11,0,0).
    KN_MAT4X3PNT(base, mat, ars->curves[0]);
    for (i = 0; i < ars->ncurves; i++)
        for (j = (i == 0 ? 1 : 0); j < ars->pts_per_curve; j++) {
            fastf_t *p = &ars->curves[i][3 * j];
            vect_t v;
            // A difference must be turned and scaled but not translated, because base already
            // carries the translation; using the point form here would add it twice.
            KN_MAT4X3VEC(v, mat, p); /* divides by mat[15] */
            KN_VADD2(p, base, v);
        }
    KN_VMOVE(ars->curves[0], base);
}

int rt_ars_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    struct rt_ars_internal *ars;
    const unsigned char *buf;
    int flip, nc, ppc;
    uint64_t gpc, need;
    size_t i;

    (void)resp;
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    buf = ep->ext_buf;
    // The size is tested before the first byte is read, and one whole granule also covers the two
    // counts at bytes 18 to 21.
    if (!buf || ep->ext_nbytes < DB4_GRANULE || buf[0] != ARS_HEAD_ID) {
        ku_log("rt_ars_import4: defective record\n");
        return RT_ARS_BAD;
    }
    flip = db4_dbi_flipped(dbip);
    nc = ars_get_short(buf + 18, flip);
    ppc = ars_get_short(buf + 20, flip);
    if (nc < 0 || ppc < 0) {
        ku_log("rt_ars_import4: negative counts (%d curves, %d points)\n", nc, ppc); /* own */
        return RT_ARS_BAD;
    }
    // Rounds up to whole granules: 10 points give (10 + 7) / 8 = 2, and 0 points give 0.
    gpc = ((uint64_t)ppc + ARS_PTS_PER_GRAN - 1) / ARS_PTS_PER_GRAN;
    // One header plus nc * gpc point granules. Counts of 32767 each give 4096 granules per curve
    // and about 134 million in total, whose byte count no longer fits 32 bits. For 3 curves of 10
    // points the sum is 1 + 3 * 2 = 7 granules.
    need = (1 + (uint64_t)nc * gpc) * DB4_GRANULE;
    if (need > ep->ext_nbytes) {
        ku_log(
            "rt_ars_import4: %d curves of %d points need %llu bytes, record has %llu\n", /* own */
            nc, ppc, (unsigned long long)need, (unsigned long long)ep->ext_nbytes);
        return RT_ARS_BAD;
    }
    if (!mat)
        mat = kn_mat_identity;
    ars = ars_new(ip, (size_t)nc, (size_t)ppc);
    // Each curve starts on a fresh granule, so curve i begins at granule 1 + i * gpc; with gpc 2,
    // curve 2 begins at granule 5. The size check above keeps all these reads inside the record.
    for (i = 0; i < (size_t)nc; i++)
        ars_rd_curve(ars->curves[i], buf + (1 + i * gpc) * DB4_GRANULE, (size_t)gpc, (size_t)ppc,
                     flip);
    // The differences are resolved first and the closing copies made second, so that the copies
    // hold placed points.
    ars_place_v4(ars, mat);
    ars_close_curves(ars);
    return RT_PRIM_OK;
}

/* The record of ip, checked. */
static const struct rt_ars_internal *ars_record(const struct rt_db_internal *ip)
{
    const struct rt_ars_internal *ars;

    RT_CK_DB_INTERNAL(ip);
    ars = (const struct rt_ars_internal *)ip->idb_ptr;
    RT_CK_ARS(ars);
    return ars;
}

/* Point j of curve i as written: the first point of curve 0 absolute,
 * every other one relative to it; zero for a missing curve. */
static void ars_stored_point(fastf_t *out, const struct rt_ars_internal *ars, size_t i, size_t j)
{
    const fastf_t *p;

    KN_VSETALL(out, 0.0);
    if (!ars->curves[i])
        return;
    p = &ars->curves[i][3 * j];
    // Without curve 0 there is no base to subtract, so points are written as they are. That still
    // reads back consistently: curve 0 is stored as zeros, and the reader then adds a zero base
    // before the matrix is applied.
    if ((i == 0 && j == 0) || !ars->curves[0])
        KN_VMOVE(out, p);
    else
        KN_VSUB2(out, p, ars->curves[0]);
}

int rt_ars_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp)
{
    const struct rt_ars_internal *ars;
    size_t gpc, i, g, k;

    (void)resp;
    KU_CK_EXTERNAL(ep);
    if (!rt_prim_export_mine(ip, dbip, ID_ARS, ID_ARS))
        return RT_ARS_BAD;
    ars = ars_record(ip);
    // Same rounding as in the importer, which recomputes this number from the point count; the two
    // must agree or curves would be read from the wrong granules.
    gpc = (ars->pts_per_curve + ARS_PTS_PER_GRAN - 1) / ARS_PTS_PER_GRAN;
    /* the header's counts have 16 bits: larger ones would be cut short */
    if (ars->ncurves > RT_ARS_V4_MAX || ars->pts_per_curve > RT_ARS_V4_MAX ||
        gpc * ars->ncurves > 0xffffU) {
        ku_log("rt_ars_export4: %zu curves of %zu points do not fit a version 4 record\n", /* own */
               ars->ncurves, ars->pts_per_curve);
        return RT_ARS_BAD;
    }
    ep->ext_nbytes = (gpc * ars->ncurves + 1) * DB4_GRANULE;
    // The buffer becomes the caller's to free. It starts zeroed, so header bytes not set below and
    // the unused end of a last granule are zero.
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "ars external");
    ep->ext_buf[0] = ARS_HEAD_ID;
    ep->ext_buf[1] = ARS_HEAD_CODE;
    ars_put_short(ep->ext_buf + 18, (unsigned)ars->ncurves);
    ars_put_short(ep->ext_buf + 20, (unsigned)ars->pts_per_curve);
    ars_put_short(ep->ext_buf + 22, (unsigned)gpc);
    // The total number of point granules also has only 16 bits, hence the separate limit on the
    // product: 1000 curves of 600 points need 75 * 1000 = 75000 granules and are refused.
    ars_put_short(ep->ext_buf + 24, (unsigned)(gpc * ars->ncurves));
    for (i = 0; i < ars->ncurves; i++)
        for (g = 0; g < gpc; g++) {
            // With gpc 2, the second granule (g = 1) of curve 2 is granule 1 + 4 + 1 = 6.
            unsigned char *gp = ep->ext_buf + (1 + i * gpc + g) * DB4_GRANULE;
            gp[0] = ARS_PT_ID;
            gp[1] = ARS_PT_CODE;
            // Curve and granule numbers are stored counting from 1, unlike the indexes used in
            // memory.
            ars_put_short(gp + 2, (unsigned)(i + 1));
            ars_put_short(gp + 4, (unsigned)(g + 1));
            // The second condition ends the last granule early: for 10 points, granule 1 takes
            // only k = 0 and 1. The closing copy is not written, since the importer rebuilds it.
            for (k = 0; k < ARS_PTS_PER_GRAN && g * ARS_PTS_PER_GRAN + k < ars->pts_per_curve;
                 k++) {
                point_t p;
                int c;
                ars_stored_point(p, ars, i, g * ARS_PTS_PER_GRAN + k);
                for (c = 0; c < 3; c++) {
                    // The difference is formed in fastf_t and narrowed only here, so a small solid
                    // far from the origin loses less precision than absolute coordinates would.
                    float f = (float)(p[c] * local2mm);
                    memcpy(gp + ARS_PTS_AT + 12 * k + 4 * c, &f, 4);
                }
            }
        }
    return RT_PRIM_OK;
}

/* ---- version 5 ---- */

static uint32_t ars_get_be32(const unsigned char *p)
{
    // Assembled by shifts, so the result does not depend on the machine's byte order. The casts
    // keep a high first byte from being shifted into the sign bit of an int.
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static void ars_put_be32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

int rt_ars_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    struct rt_ars_internal *ars;
    uint64_t nc, ppc, need;
    const unsigned char *p;
    size_t i, j;

    (void)resp;
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    if (!ep->ext_buf || ep->ext_nbytes < ARS_V5_HEAD) {
        ku_log("rt_ars_import5: body of %llu bytes, no counts\n", /* own wording */
               (unsigned long long)ep->ext_nbytes);
        return RT_ARS_BAD;
    }
    nc = ars_get_be32(ep->ext_buf);
    ppc = ars_get_be32(ep->ext_buf + 4);
    // 3 curves of 4 points need 8 + 24 * 12 = 296 bytes. The product of two 32-bit counts always
    // fits 64 bits, so only the multiplication by 24 can wrap, and the division in the next test
    // catches that. A body longer than needed is accepted.
    need = ARS_V5_HEAD + ARS_V5_POINT_BYTES * nc * ppc; /* used only when it did not wrap */
    if (nc * ppc > (UINT64_MAX - ARS_V5_HEAD) / ARS_V5_POINT_BYTES || need > ep->ext_nbytes) {
        ku_log("rt_ars_import5: %llu curves of %llu points need more than the %llu bytes of the "
               "body\n", /* own wording */
               (unsigned long long)nc, (unsigned long long)ppc, (unsigned long long)ep->ext_nbytes);
        return RT_ARS_BAD;
    }
    /* curves without points take no bytes, so their number is unbounded */
    if (ppc == 0 && nc > 0) {
        ku_log("rt_ars_import5: %llu curves of no points\n", /* own wording */
               (unsigned long long)nc);
        return RT_ARS_BAD;
    }
    if (!mat)
        mat = kn_mat_identity;
    // Nothing below can refuse the input, so no path has to release a half-filled record.
    ars = ars_new(ip, (size_t)nc, (size_t)ppc);
    p = ep->ext_buf + ARS_V5_HEAD;
    for (i = 0; i < ars->ncurves; i++)
        for (j = 0; j < ars->pts_per_curve; j++, p += ARS_V5_POINT_BYTES) {
            point_t q;
            ku_cv_ntohd(q, p, 3);
            // Version 5 stores every point absolute, so each one takes the full matrix; there is
            // no base point as in version 4.
            KN_MAT4X3PNT(&ars->curves[i][3 * j], mat, q);
        }
    ars_close_curves(ars);
    return RT_PRIM_OK;
}

int rt_ars_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp)
{
    const struct rt_ars_internal *ars;
    unsigned char *p;
    size_t i, j;

    (void)resp;
    KU_CK_EXTERNAL(ep);
    if (!rt_prim_export_mine(ip, dbip, ID_ARS, ID_ARS))
        return RT_ARS_BAD;
    ars = ars_record(ip);
    // The counts are narrowed to 32 bits when written, so a larger one has to be refused rather
    // than shortened.
    if (ars->ncurves > UINT32_MAX || ars->pts_per_curve > UINT32_MAX) {
        ku_log("rt_ars_export5: %zu curves of %zu points do not fit the body\n", /* own */
               ars->ncurves, ars->pts_per_curve);
        return RT_ARS_BAD;
    }
    ep->ext_nbytes = ARS_V5_HEAD + ARS_V5_POINT_BYTES * ars->ncurves * ars->pts_per_curve;
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "ars external");
    ars_put_be32(ep->ext_buf, (uint32_t)ars->ncurves);
    ars_put_be32(ep->ext_buf + 4, (uint32_t)ars->pts_per_curve);
    p = ep->ext_buf + ARS_V5_HEAD;
    for (i = 0; i < ars->ncurves; i++)
        for (j = 0; j < ars->pts_per_curve; j++, p += ARS_V5_POINT_BYTES) {
            // A missing curve is written as zero points instead of being skipped. The body has no
            // curve numbers, so leaving one out would shift all later curves.
            point_t q = { 0, 0, 0 };
            if (ars->curves[i])
                KN_VSCALE(q, &ars->curves[i][3 * j], local2mm);
            ku_cv_htond(p, q, 3);
        }
    return RT_PRIM_OK;
}

/* ---- release, box, describe ---- */

void rt_ars_ifree(struct rt_db_internal *ip)
{
    struct rt_ars_internal *ars;
    size_t i;

    RT_CK_DB_INTERNAL(ip);
    ars = (struct rt_ars_internal *)ip->idb_ptr;
    RT_CK_ARS(ars);
    if (ars->curves) {
        // The curves go before the array that holds their addresses. Null slots are normal here:
        // the editor leaves them when curves are added while there are no points per curve.
        for (i = 0; i < ars->ncurves; i++)
            if (ars->curves[i])
                ku_free(ars->curves[i], "ars curve");
        ku_free(ars->curves, "ars curve ptrs");
    }
    // The pointer and count are cleared together before the record itself is handed on for
    // release.
    ars->curves = NULL;
    ars->ncurves = 0;
    rt_prim_ifree(ip, "ars ifree");
}

int rt_ars_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_ars_internal *ars = ars_record(ip);
    size_t i, j;

    (void)tol;
    // Starting inverted lets the first point set both corners. A solid without any curve arrays
    // keeps this inverted box and still returns success.
    KN_VSETALL(*min, INFINITY);
    KN_VSETALL(*max, -INFINITY);
    for (i = 0; i < ars->ncurves; i++)
        if (ars->curves[i])
            for (j = 0; j <= ars->pts_per_curve; j++) {
                const fastf_t *p = &ars->curves[i][3 * j];
                KN_VMINMAX(*min, *max, p);
            }
    return RT_PRIM_OK;
}

int rt_ars_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    // Succeeds without adding anything to ps.
    RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_ars_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_ars_internal *ars = ars_record(ip);
    size_t i, j;

    ku_vls_strcat(str, "arbitrary rectangular solid (ARS)\n");
    ku_vls_printf(str, "\t%lu curves, %lu points per curve\n",
                  (unsigned long)(uint32_t)ars->ncurves,
                  (unsigned long)(uint32_t)ars->pts_per_curve);
    // The V line shows the first point of curve 0 and is left out when that curve does not exist.
    if (ars->ncurves > 0 && ars->curves[0])
        rt_prim_pr_point(str, "V", ars->curves[0], mm2local);
    if (!verbose)
        return RT_PRIM_OK;
    for (i = 0; i < ars->ncurves; i++) {
        ku_vls_printf(str, "\tCurve %lu:\n", (unsigned long)(uint32_t)i);
        // A missing curve keeps its heading, so the numbering of the others stays true.
        if (!ars->curves[i])
            continue;
        for (j = 0; j < ars->pts_per_curve; j++) {
            const fastf_t *p = &ars->curves[i][3 * j];
            ku_vls_printf(str, "\t\t(%g, %g, %g)\n", rt_prim_snap(p[0] * mm2local),
                          rt_prim_snap(p[1] * mm2local), rt_prim_snap(p[2] * mm2local));
        }
    }
    return RT_PRIM_OK;
}
