/*
 * arbn.cpp: the storage slots of the plane-bounded polyhedron (a version
 * 4 record of big-endian numbers, a version 5 body of a count and the
 * planes), its text interface (get, adjust), describe, release, and the
 * two derivations the other slots share: unit planes and the corners.
 *
 * Invariant: stored bytes are outside input: a body shorter or longer
 * than its count says is -1 with a message, never a read past it or a
 * fatal error.  The editor never writes into its arguments.
 */
#include "virer/primitives/arbn.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/plane.h"
#include "virer/db4.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/common/primitive_util.h"

// Converts plane-bounded solids between stored bytes, an in-memory record and text, and derives
// unit planes and corner points from the record. A plane is four numbers, a normal n and a
// distance d, and the solid keeps the points with n·x at most d. Both importers check the stored
// count against the body size before arbn_new allocates anything, and both exporters go through
// arbn_export_record and arbn_put_planes. The text side edits the record in place, one name and
// value pair at a time. Corner search runs over unit planes: pairs that cannot share an edge are
// dropped first, then each remaining triple is intersected and tested against the other planes.
#define ARBN_PLANE_BYTES 32 /* four big-endian doubles */

// Read byte by byte because the counts sit at offsets such as 18 that need not be aligned, and so
// that the host's byte order does not matter. The casts come before the shifts, since a byte of
// 0x80 or more shifted by 24 as a plain int would overflow. Bytes 00 00 01 02 give 258.
static uint32_t arbn_get_be32(const unsigned char *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static void arbn_put_be32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

/* The four coefficients of p times f. */
static void arbn_scale4(fastf_t *p, double f)
{
    p[0] *= f;
    p[1] *= f;
    p[2] *= f;
    p[3] *= f;
}

/* The unit rule: kept within 2^-23 of unit length, zeroed below 2^-52. */
static void arbn_unit_normal(fastf_t *n)
{
    // Works on the normal alone and leaves d as it was, unlike arbn_divide_plane, which scales all
    // four numbers.
    double sq = KN_MAGSQ(n);
    double len;

    // The test is on the squared length, which is off by about twice the error of the length, so
    // normals within roughly 6e-8 of unit length are left bit for bit as they are.
    if (fabs(sq - 1.0) < 1.1920928955078125e-7)
        return;
    len = sqrt(sq);
    if (len < 2.220446049250313e-16) {
        KN_VSETALL(n, 0.0);
        return;
    }
    KN_VSCALE(n, n, 1.0 / len);
}

/* All four coefficients of p divided by the length of its normal; a zero
 * normal leaves the plane as it is (preparation refuses it). */
static void arbn_divide_plane(fastf_t *p)
{
    double len = KN_MAGNITUDE(p);

    // Written as a negated comparison so that a not-a-number length is caught too. An infinite
    // length would otherwise turn the normal into zeros or not-a-numbers. Where the division does
    // happen, (0, 0, 2, 4) becomes (0, 0, 1, 2), the same plane.
    if (!(len > 1e-77) || !isfinite(len))
        return;
    arbn_scale4(p, 1.0 / len);
}

/* p divided by its normal's length, then carried by mat: the point of the
 * plane nearest the origin and the normal move, the distance follows. */
static void arbn_place_plane(fastf_t *p, const fastf_t *mat)
{
    point_t foot, moved;
    vect_t n;
    double len = KN_MAGNITUDE(p);

    if (!(len > 1e-77) || !isfinite(len))
        return;
    // Must come before the foot point is formed: d times the normal lies on the plane only when
    // the normal has unit length.
    arbn_scale4(p, 1.0 / len);
    if (!mat)
        return;
    KN_VSCALE(foot, p, p[3]);
    KN_MAT4X3VEC(n, mat, p);
    KN_VSCALE(n, n, 1.0 / mat[15]);
    KN_MAT4X3PNT(moved, mat, foot);
    arbn_unit_normal(n);
    KN_VMOVE(p, n);
    // The distance is measured again from the moved foot along the moved normal, so translation
    // and scale both enter it. Plane (0, 0, 1, 2) under a shift of 5 along z has its foot at (0,
    // 0, 2), moved to (0, 0, 7); the normal stays and d becomes 7. The normal has to be unit again
    // by this step, or d would be in the wrong scale.
    p[3] = KN_VDOT(n, moved);
}

/* A new record on ip holding n planes read from the network doubles at
 * buf (n > 0). */
static struct rt_arbn_internal *arbn_new(struct rt_db_internal *ip, size_t n,
                                         const unsigned char *buf)
{
    struct rt_arbn_internal *aip = (struct rt_arbn_internal *)rt_prim_new_internal(ip, ID_ARBN);

    aip->neqn = n;
    if (n) {
        aip->eqn = (plane_t *)ku_malloc(n * sizeof(plane_t), "arbn planes");
        // The planes lie back to back, four numbers each, so the whole array is converted in one
        // call.
        ku_cv_ntohd(&aip->eqn[0][0], buf, 4 * n);
    }
    return aip;
}

int rt_arbn_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    struct rt_arbn_internal *aip;
    size_t n, i;

    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    // A whole header granule has to be present before the id byte and the count at offset 18 are
    // read. It also keeps the subtraction in the count check below from wrapping around.
    if (!ep->ext_buf || ep->ext_nbytes < DB4_GRANULE) {
        ku_log("rt_arbn_import4: record of %llu bytes, shorter than its header\n", /* own wording */
               (unsigned long long)ep->ext_nbytes);
        return RT_ARBN_BAD;
    }
    if (ep->ext_buf[0] != ID_ARBN_REC) {
        ku_log("rt_arbn_import4: defective record, id=x%x\n", ep->ext_buf[0]);
        return RT_ARBN_BAD;
    }
    n = arbn_get_be32(ep->ext_buf + 18);
    // Dividing the bytes at hand, instead of multiplying the count, keeps a huge stored count from
    // overflowing the test. Spare bytes after the planes are accepted, because rt_arbn_export4
    // pads the body to whole granules.
    if (n > (ep->ext_nbytes - DB4_GRANULE) / ARBN_PLANE_BYTES) {
        ku_log("rt_arbn_import4: %zu planes need %zu bytes, record has %llu\n", /* own wording */
               n, DB4_GRANULE + n * ARBN_PLANE_BYTES, (unsigned long long)ep->ext_nbytes);
        return RT_ARBN_BAD;
    }
    aip = arbn_new(ip, n, ep->ext_buf + DB4_GRANULE);
    // A count of zero fails, but only after arbn_new has put a record with neqn 0 on ip.
    if (n == 0)
        return RT_ARBN_BAD;
    // Runs even without a matrix, so planes from this format come out with unit normals, apart
    // from those whose normal is zero or not finite.
    for (i = 0; i < n; i++)
        arbn_place_plane(aip->eqn[i], mat ? mat : kn_mat_identity);
    return RT_PRIM_OK;
}

int rt_arbn_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    struct rt_arbn_internal *aip;
    size_t n, i;

    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    if (!ep->ext_buf || ep->ext_nbytes < 4) {
        ku_log("rt_arbn_import5: body of %llu bytes, no plane count\n", /* own wording */
               (unsigned long long)ep->ext_nbytes);
        return RT_ARBN_BAD;
    }
    n = arbn_get_be32(ep->ext_buf);
    // This format has no padding, so the size must match exactly: 6 planes need 4 + 6 * 32 = 196
    // bytes. The product is formed in 64 bits, where even the largest 32-bit count cannot overflow
    // it.
    if (ep->ext_nbytes != 4 + (uint64_t)n * ARBN_PLANE_BYTES) {
        ku_log(
            "rt_arbn_import5: body of %llu bytes, expected %llu for %zu planes\n", /* own wording */
            (unsigned long long)ep->ext_nbytes,
            (unsigned long long)(4 + (uint64_t)n * ARBN_PLANE_BYTES), n);
        return RT_ARBN_BAD;
    }
    aip = arbn_new(ip, n, ep->ext_buf + 4);
    if (n == 0)
        return RT_ARBN_BAD;
    // With no matrix or an identity one the stored numbers are kept untouched, so normals here may
    // not be of unit length. Code that needs unit normals takes them from rt_arbn_unit_planes.
    if (mat && !kn_mat_is_identity(mat))
        for (i = 0; i < n; i++)
            arbn_place_plane(aip->eqn[i], mat);
    return RT_PRIM_OK;
}

/* The record of ip, checked. */
static const struct rt_arbn_internal *arbn_record(const struct rt_db_internal *ip)
{
    const struct rt_arbn_internal *aip;

    RT_CK_DB_INTERNAL(ip);
    aip = (const struct rt_arbn_internal *)ip->idb_ptr;
    RT_CK_ARBN(aip);
    return aip;
}

/* The planes of aip into buf as network doubles, d scaled by local2mm. */
static void arbn_put_planes(unsigned char *buf, const struct rt_arbn_internal *aip, double local2mm)
{
    size_t i;

    // Each plane is scaled in a local copy, so the record stays unchanged. Only d is a length:
    // with local2mm 25.4 a distance of 10 is written as 254, while the normal is written as it is.
    for (i = 0; i < aip->neqn; i++) {
        plane_t p;
        KN_HMOVE(p, aip->eqn[i]);
        p[3] *= local2mm;
        ku_cv_htond(buf + i * ARBN_PLANE_BYTES, p, 4);
    }
}

/* The record of ip when it is a polyhedron with planes, else NULL. */
static const struct rt_arbn_internal *
arbn_export_record(const struct rt_db_internal *ip, const struct db_i *dbip, struct ku_external *ep)
{
    const struct rt_arbn_internal *aip;

    KU_CK_EXTERNAL(ep);
    if (!rt_prim_export_mine(ip, dbip, ID_ARBN, ID_ARBN))
        return NULL;
    aip = arbn_record(ip);
    /* the stored count has 32 bits */
    return aip->neqn == 0 || aip->neqn > UINT32_MAX ? NULL : aip;
}

int rt_arbn_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp)
{
    const struct rt_arbn_internal *aip = arbn_export_record(ip, dbip, ep);
    size_t ngran;

    // A refused record returns before ep is given a size or a buffer.
    if (!aip)
        return RT_ARBN_BAD;
    // Rounds the body up to whole granules; the header granule is added separately on the next
    // line. The count stored at offset 22 covers the body granules only.
    ngran = (aip->neqn * ARBN_PLANE_BYTES + DB4_GRANULE - 1) / DB4_GRANULE;
    ep->ext_nbytes = (ngran + 1) * DB4_GRANULE;
    // Zeroed memory matters here: the header bytes not set below and the padding after the last
    // plane go out as zeros.
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "arbn external");
    ep->ext_buf[0] = ID_ARBN_REC;
    arbn_put_be32(ep->ext_buf + 18, (uint32_t)aip->neqn);
    arbn_put_be32(ep->ext_buf + 22, (uint32_t)ngran);
    arbn_put_planes(ep->ext_buf + DB4_GRANULE, aip, local2mm);
    return RT_PRIM_OK;
}

int rt_arbn_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp)
{
    const struct rt_arbn_internal *aip = arbn_export_record(ip, dbip, ep);

    if (!aip)
        return RT_ARBN_BAD;
    ep->ext_nbytes = 4 + aip->neqn * ARBN_PLANE_BYTES;
    // Needs no clearing, since the count and the planes together fill every byte.
    ep->ext_buf = (uint8_t *)ku_malloc(ep->ext_nbytes, "arbn external");
    arbn_put_be32(ep->ext_buf, (uint32_t)aip->neqn);
    arbn_put_planes(ep->ext_buf + 4, aip, local2mm);
    return RT_PRIM_OK;
}

void rt_arbn_ifree(struct rt_db_internal *ip)
{
    struct rt_arbn_internal *aip;

    RT_CK_DB_INTERNAL(ip);
    aip = (struct rt_arbn_internal *)ip->idb_ptr;
    RT_CK_ARBN(aip);
    // The plane array is an allocation of its own and has to go before rt_prim_ifree deals with
    // the internal; afterwards its pointer would be out of reach.
    if (aip->neqn && aip->eqn)
        ku_free(aip->eqn, "arbn planes");
    aip->eqn = NULL;
    aip->neqn = 0;
    rt_prim_ifree(ip, "arbn ifree");
}

int rt_arbn_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local)
{
    const struct rt_arbn_internal *aip = arbn_record(ip);
    size_t i;

    ku_vls_printf(str, "arbn bounded by %lu planes\n", (unsigned long)aip->neqn);
    if (!verbose)
        return RT_PRIM_OK;
    for (i = 0; i < aip->neqn; i++)
        ku_vls_printf(str, "\t%lu: (%g, %g, %g) %g\n", (unsigned long)i,
                      rt_prim_snap(aip->eqn[i][0]), rt_prim_snap(aip->eqn[i][1]),
                      rt_prim_snap(aip->eqn[i][2]), rt_prim_snap(aip->eqn[i][3] * mm2local));
    return RT_PRIM_OK;
}

// Adds nothing to ps; the check of the record is all that happens.
int rt_arbn_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)arbn_record(ip);
    return RT_PRIM_OK;
}

/* ---- text interface ---- */

static void arbn_print_plane(struct ku_vls *str, size_t i, const fastf_t *p)
{
    // Twenty-five significant digits are more than the 17 a double needs, so reading the text back
    // gives the same value.
    ku_vls_printf(str, " P%zu {%.25g %.25g %.25g %.25g}", i, p[0], p[1], p[2], p[3]);
}

int rt_arbn_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr)
{
    const struct rt_arbn_internal *aip = arbn_record(ip);
    size_t i;

    // Without an attribute the whole record is written, as in "arbn N 2 P0 {...} P1 {...}". N
    // comes first for a reason: rt_arbn_adjust takes pairs in order and refuses a P# beyond the
    // current count, so the count must be set before the planes.
    if (!attr) {
        ku_vls_strcpy(str, "arbn");
        ku_vls_printf(str, " N %zu", aip->neqn);
        for (i = 0; i < aip->neqn; i++)
            arbn_print_plane(str, i, aip->eqn[i]);
        return RT_TEXT_OK;
    }
    if (strcmp(attr, "N") == 0) {
        ku_vls_printf(str, "%zu", aip->neqn);
        return RT_TEXT_OK;
    }
    if (strcmp(attr, "P") == 0) {
        for (i = 0; i < aip->neqn; i++)
            arbn_print_plane(str, i, aip->eqn[i]);
        return RT_TEXT_OK;
    }
    if (attr[0] == 'P' && attr[1] >= '0' && attr[1] <= '9') {
        long k = strtol(attr + 1, NULL, 10);
        // Valid numbers run from 0 to neqn - 1, so P6 fails on a six-plane record. A number too
        // long for a long comes back from strtol as the largest long and is normally stopped here
        // as well.
        if (k < 0 || (size_t)k >= aip->neqn) {
            ku_vls_printf(str, "ERROR: Illegal plane number [%ld]\n", k);
            return RT_TEXT_ERROR;
        }
        ku_vls_printf(str, "%.25g %.25g %.25g %.25g", aip->eqn[k][0], aip->eqn[k][1],
                      aip->eqn[k][2], aip->eqn[k][3]);
        return RT_TEXT_OK;
    }
    // Reached only when P is followed by something other than a digit, such as "P+", which
    // rt_arbn_adjust accepts but which names no plane to read.
    if (attr[0] == 'P') {
        ku_vls_strcat(str, "ERROR: Illegal plane number\n");
        return RT_TEXT_ERROR;
    }
    ku_vls_strcat(str, "ERROR: Unknown attribute, choices are N, P, or P#\n");
    return RT_TEXT_ERROR;
}

/* aip resized to n planes, new ones zero. */
static void arbn_resize(struct rt_arbn_internal *aip, size_t n)
{
    // Shrinking drops planes from the end. The old count is still needed to find the first new
    // plane to clear, so neqn is updated last.
    if (n == aip->neqn)
        return;
    if (n == 0) {
        if (aip->eqn)
            ku_free(aip->eqn, "arbn planes");
        aip->eqn = NULL;
    } else {
        aip->eqn = (plane_t *)ku_realloc(aip->eqn, n * sizeof(plane_t), "arbn planes");
        if (n > aip->neqn)
            memset(aip->eqn[aip->neqn], 0, (n - aip->neqn) * sizeof(plane_t));
    }
    aip->neqn = n;
}

/* value with every brace turned into a blank, in a copy the caller frees. */
static char *arbn_unbraced(const char *value)
{
    // Turning braces into blanks flattens nested lists: "{1 0 0 5} {0 1 0 5}" reads as eight plain
    // numbers. The copy is needed because the caller's string must not be written to, and a null
    // value counts as an empty one.
    char *c = ku_strdup(value ? value : "", "arbn value");
    char *p;

    for (p = c; *p; p++)
        if (*p == '{' || *p == '}')
            *p = ' ';
    return c;
}

static int arbn_adjust_all(struct ku_vls *str, struct rt_arbn_internal *aip, const char *value)
{
    fastf_t *arr = NULL;
    int len = 0;
    char *text = arbn_unbraced(value);
    int count = rt_tcl_list_to_double_array(text, &arr, &len);
    size_t i;

    ku_free(text, "arbn value");
    // Checked before the old planes are released, so a list of, say, seven numbers leaves the
    // record as it was.
    if (count % 4 != 0) {
        ku_vls_strcat(str, "ERROR: Incorrect number of plane coefficients\n");
        if (arr)
            ku_free(arr, "array");
        return RT_TEXT_ERROR;
    }
    // Frees the old array before eqn is replaced. An empty list stops here and leaves a record
    // with no planes; eight numbers give two.
    arbn_resize(aip, 0);
    if (count > 0) {
        aip->eqn = (plane_t *)ku_malloc((size_t)count * sizeof(fastf_t), "arbn planes");
        memcpy(aip->eqn, arr, (size_t)count * sizeof(fastf_t));
        aip->neqn = (size_t)count / 4;
    }
    if (arr)
        ku_free(arr, "array");
    for (i = 0; i < aip->neqn; i++)
        arbn_unit_normal(aip->eqn[i]);
    return RT_TEXT_OK;
}

/* Plane k set from value (at most four numbers). */
static int arbn_adjust_one(struct ku_vls *str, struct rt_arbn_internal *aip, size_t k,
                           const char *value)
{
    // dst points into the record itself, so the parsed numbers land directly in plane k, and len
    // limits them to its four places.
    fastf_t *dst = aip->eqn[k];
    int len = 4;
    char *text = arbn_unbraced(value);
    int count = rt_tcl_list_to_double_array(text, &dst, &len);

    ku_free(text, "arbn value");
    if (count < 4) {
        ku_vls_strcat(str, "ERROR: incorrect number of coefficients for a plane\n");
        return RT_TEXT_ERROR;
    }
    arbn_unit_normal(aip->eqn[k]);
    return RT_TEXT_OK;
}

static int arbn_adjust_pair(struct ku_vls *str, struct rt_arbn_internal *aip, const char *name,
                            const char *value)
{
    if (strcmp(name, "N") == 0) {
        long n = strtol(value ? value : "", NULL, 10);
        // Zero, negative or non-numeric text gives a message but still succeeds, with the record
        // resized to one plane.
        if (n < 1) {
            ku_vls_printf(str, "ERROR: number of planes [%ld] must be greater than 0\n", n);
            n = 1;
        }
        arbn_resize(aip, (size_t)n);
        return RT_TEXT_OK;
    }
    if (strcmp(name, "P") == 0)
        return arbn_adjust_all(str, aip, value);
    if (name[0] == 'P' && name[1] == '+') {
        // Growing comes first so that the last slot exists, and because the array may move;
        // arbn_adjust_one takes its address only afterwards.
        arbn_resize(aip, aip->neqn + 1);
        return arbn_adjust_one(str, aip, aip->neqn - 1, value);
    }
    if (name[0] == 'P' && name[1] >= '0' && name[1] <= '9') {
        long k = strtol(name + 1, NULL, 10);
        if (k < 0 || (size_t)k >= aip->neqn) {
            ku_vls_strcat(str, "ERROR: plane number out of range\n");
            return RT_TEXT_ERROR;
        }
        return arbn_adjust_one(str, aip, (size_t)k, value);
    }
    ku_vls_strcat(str, "ERROR: illegal argument, choices are P, P#, P+, or N\n");
    return RT_TEXT_ERROR;
}

int rt_arbn_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv)
{
    struct rt_arbn_internal *aip;
    int i;

    RT_CK_DB_INTERNAL(ip);
    aip = (struct rt_arbn_internal *)ip->idb_ptr;
    RT_CK_ARBN(aip);
    // Pairs are applied in order and stop at the first failure, with the earlier pairs still in
    // effect. A last name without a value is ignored.
    for (i = 0; i + 1 < argc; i += 2)
        if (arbn_adjust_pair(str, aip, argv[i], argv[i + 1]) != RT_TEXT_OK)
            return RT_TEXT_ERROR;
    return RT_TEXT_OK;
}

/* ---- derivations shared by the other slots ---- */

plane_t *rt_arbn_unit_planes(const struct rt_arbn_internal *aip)
{
    plane_t *p;
    size_t i;

    RT_CK_ARBN(aip);
    if (aip->neqn == 0)
        return NULL;
    // The result is a copy that the caller must free, so the record keeps its own scaling. Order
    // and indices match the record's planes.
    p = (plane_t *)ku_memdup(aip->eqn, aip->neqn, sizeof(plane_t), "arbn unit planes");
    for (i = 0; i < aip->neqn; i++)
        arbn_divide_plane(p[i]);
    return p;
}

int rt_arbn_parallel(const fastf_t *a, const fastf_t *b, double perp)
{
    // Both normals must have unit length, so that the dot product is a cosine near 1 for the same
    // direction and near -1 for opposite ones. perp bounds the gap from those values, not the
    // angle: 0.0005 admits about 0.032 radians, or 1.8 degrees. With perp 0 nothing counts as
    // parallel, because the comparisons are strict.
    double c = KN_VDOT(a, b);

    if (c <= -1e-77)
        return c + 1.0 > -perp && c + 1.0 < perp;
    return c - 1.0 > -perp && c - 1.0 < perp;
}

int rt_arbn_inside_others(const point_t pt, const plane_t *eqn, size_t n, size_t i, size_t j,
                          size_t k, double dist)
{
    size_t h;

    for (h = 0; h < n; h++) {
        // The three planes that made the point are left out, since rounding can put it slightly to
        // either side of them.
        if (h == i || h == j || h == k)
            continue;
        // With dist 0.0005 and a plane z at most 1, a point at z 1.0003 is kept and one at 1.001
        // is dropped. A plane holding not-a-number fails this comparison and so excludes nothing.
        if (KN_VDOT(eqn[h], pt) - eqn[h][3] > dist)
            return 0;
    }
    return 1;
}

/* 1 when every coordinate of pt is finite (planes read from a file may
 * hold anything). */
static int arbn_finite(const point_t pt)
{
    return isfinite(pt[0]) && isfinite(pt[1]) && isfinite(pt[2]);
}

/* One more corner in the growing array *v of *count entries, room *cap. */
static void arbn_add_vertex(struct arbn_vertex **v, size_t *count, size_t *cap, const point_t pt,
                            size_t i, size_t j, size_t k)
{
    struct arbn_vertex *x;

    // Growing may move the array, so the new entry's address is taken only after this.
    if (*count == *cap) {
        *cap = *cap ? 2 * *cap : 16;
        *v = (struct arbn_vertex *)ku_realloc(*v, *cap * sizeof(**v), "arbn vertices");
    }
    x = &(*v)[(*count)++];
    KN_VMOVE(x->pt, pt);
    x->plane[0] = (int)i;
    x->plane[1] = (int)j;
    x->plane[2] = (int)k;
}

double rt_arbn_corner_slack(const plane_t *eqn, size_t n, double dist)
{
    double size = 1.0;
    size_t i;

    // Scales the slack with the largest finite distance: if that is 1000, the slack is 1e-9 *
    // 1001, about 1e-6, unless dist is smaller. An infinite distance would otherwise make the
    // slack simply dist.
    for (i = 0; i < n; i++)
        if (isfinite(eqn[i][3]))
            size = fmax(size, 1.0 + fabs(eqn[i][3]));
    return fmin(dist, 1e-9 * size);
}

int rt_arbn_pair_may_meet(const plane_t *eqn, size_t n, size_t i, size_t j, double dist)
{
    vect_t u, d, a, b;
    point_t p0;
    double lo = -INFINITY, hi = INFINITY, len2, size;
    size_t h;

    // The two planes meet in a line, p0 + t * d, and every other plane cuts down the range lo to
    // hi of t. If nothing is left, no third plane can give a corner on this line, and
    // rt_arbn_vertices saves its innermost loop. The answer 1 means only that a corner is
    // possible.
    KN_VCROSS(u, eqn[i], eqn[j]);
    len2 = KN_MAGSQ(u);
    if (!(len2 > 0.0) || !isfinite(len2))
        return 1; /* parallel or unreadable: the triples decide */
    /* the line's point nearest the origin, and its unit direction */
    KN_VCROSS(a, eqn[j], u);
    KN_VCROSS(b, u, eqn[i]);
    KN_VCOMB2(p0, eqn[i][3] / len2, a, eqn[j][3] / len2, b);
    KN_VSCALE(d, u, 1.0 / sqrt(len2));
    size = 1.0 + fabs(p0[0]) + fabs(p0[1]) + fabs(p0[2]);
    for (h = 0; h < n; h++) {
        double c, r;
        if (h == i || h == j)
            continue;
        c = KN_VDOT(eqn[h], d);
        // r is the room left from p0 to plane h, widened by dist and a rounding margin so that
        // this filter is looser than rt_arbn_inside_others and does not drop corners that test
        // would keep.
        r = eqn[h][3] + dist + 1e-9 * (size + fabs(eqn[h][3])) - KN_VDOT(eqn[h], p0);
        // The condition is c * t at most r, so a positive c gives an upper limit and a negative
        // one a lower limit. With c zero the line runs along the plane and is wholly in or out.
        // For planes x = 1 and y = 1, p0 is (1, 1, 0); a plane x + y at most 1 then gives c = 0
        // and r near -1, and the pair is rejected.
        if (c > 0.0) {
            if (r / c < hi)
                hi = r / c;
        } else if (c < 0.0) {
            if (r / c > lo)
                lo = r / c;
        } else if (r < 0.0)
            return 0;
        if (lo > hi)
            return 0;
    }
    return 1;
}

struct arbn_vertex *rt_arbn_vertices(size_t *count, const plane_t *eqn, size_t n, double perp,
                                     double dist)
{
    struct arbn_vertex *v = NULL;
    size_t cap = 0, i, j, k;

    *count = 0;
    // Each triple is visited once, with i < j < k; adding to the index instead of subtracting from
    // n avoids wrap-around when n is below 2. A corner where four planes meet can be found by up
    // to four triples, and each find is kept, so callers must merge repeats. The caller frees the
    // array, which is NULL when no corner is found.
    for (i = 0; i + 2 < n; i++)
        for (j = i + 1; j + 1 < n; j++) {
            if (perp > 0.0 && rt_arbn_parallel(eqn[i], eqn[j], perp))
                continue;
            if (!rt_arbn_pair_may_meet(eqn, n, i, j, dist))
                continue;
            for (k = j + 1; k < n; k++) {
                point_t pt;
                // Triples without a single common point are skipped. The finite test is needed as
                // well, because a not-a-number point would pass every comparison in
                // rt_arbn_inside_others.
                if (kn_make_pnt_3planes(pt, eqn[i], eqn[j], eqn[k]) < 0 || !arbn_finite(pt))
                    continue;
                if (rt_arbn_inside_others(pt, eqn, n, i, j, k, dist))
                    arbn_add_vertex(&v, count, &cap, pt, i, j, k);
            }
        }
    return v;
}
