/*
 * prim_points.cpp: the point codecs of the storage slots: version 5 bodies
 * of big-endian doubles, version 4 solid records of floats, and placing a
 * shape's points and directions through a matrix.
 *
 * Invariant: a reader checks the stored length before it reads a byte and
 * never allocates on failure; a writer fills ep only when it succeeds.
 */
#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/db4.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

// Moves a shape's numbers between a packed array and its stored bytes. On export, rt_prim_scaled
// gathers scattered vectors into such an array and rt_prim_put_values picks the writer by version;
// on import, the reader for the version fills the array, rt_prim_finite can vet it, and
// rt_prim_place spreads it through a matrix into separate vectors. A reader that returns
// RT_PRIM_BAD_BODY has not touched the array.
int rt_prim_v5_get_doubles(fastf_t *vec, const struct ku_external *ep, size_t count,
                           const char *who)
{
    KU_CK_EXTERNAL(ep);
    // The length must match exactly: four triples are 12 doubles, so 96 bytes pass while 95 or 104
    // are refused.
    if (ep->ext_nbytes != 8 * count || !ep->ext_buf) {
        ku_log("%s: body of %llu bytes, expected %d\n", who, (unsigned long long)ep->ext_nbytes,
               (int)(8 * count));
        return RT_PRIM_BAD_BODY;
    }
    ku_cv_ntohd(vec, ep->ext_buf, count);
    return RT_PRIM_OK;
}

void rt_prim_v5_put_doubles(struct ku_external *ep, const fastf_t *vec, size_t count,
                            const char *label)
{
    KU_CK_EXTERNAL(ep);
    ep->ext_nbytes = 8 * count;
    // A buffer ep already held is overwritten without being released, so ep should come in empty.
    ep->ext_buf = (uint8_t *)ku_malloc(8 * count, label);
    ku_cv_htond(ep->ext_buf, vec, count);
}

int rt_prim_v4_get_points(fastf_t *vec, const struct ku_external *ep, size_t ntriples,
                          const struct db_i *dbip, const char *who)
{
    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    // The null and length tests come first because the last operand reads ext_buf[0]. A triple is
    // three 4-byte floats, so eight triples need 96 bytes past RT_PRIM_V4_FLOATS_AT.
    if (!ep->ext_buf || ep->ext_nbytes < DB4_GRANULE ||
        ep->ext_nbytes < RT_PRIM_V4_FLOATS_AT + 12 * ntriples || ep->ext_buf[0] != ID_SOLID) {
        ku_log("%s: defective record\n", who); /* fixed text */
        return RT_PRIM_BAD_BODY;
    }
    v4_points_from_disk(vec, ep->ext_buf + RT_PRIM_V4_FLOATS_AT, ntriples, db4_dbi_flipped(dbip));
    return RT_PRIM_OK;
}

void rt_prim_v4_put_solid(struct ku_external *ep, int code, const fastf_t *vec, size_t nfloats,
                          const char *label)
{
    size_t i;

    KU_CK_EXTERNAL(ep);
    KU_ASSERT(RT_PRIM_V4_FLOATS_AT + 4 * nfloats <= DB4_GRANULE);
    ep->ext_nbytes = DB4_GRANULE;
    ep->ext_buf = (uint8_t *)ku_calloc(1, DB4_GRANULE, label);
    ep->ext_buf[0] = ID_SOLID;
    ep->ext_buf[1] = (uint8_t)code;
    for (i = 0; i < nfloats; i++) {
        // Narrowing to float loses precision, and the bytes are stored in the host's own order.
        float f = (float)vec[i];
        memcpy(ep->ext_buf + RT_PRIM_V4_FLOATS_AT + 4 * i, &f, 4);
    }
}

void rt_prim_put_values(struct ku_external *ep, int version, int code, const fastf_t *vec,
                        size_t count, const char *label)
{
    if (version == 5)
        rt_prim_v5_put_doubles(ep, vec, count, label);
    else
        rt_prim_v4_put_solid(ep, code, vec, count, label);
}

int rt_prim_export_mine(const struct rt_db_internal *ip, const struct db_i *dbip, int type_a,
                        int type_b)
{
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    return ip->idb_type == type_a || ip->idb_type == type_b;
}

int rt_prim_finite(const fastf_t *vec, size_t count, const char *who)
{
    size_t i;

    for (i = 0; i < count; i++) {
        if (!isfinite(vec[i])) {
            // A null who makes the check silent.
            if (who)
                ku_log("%s: stored value %zu is not finite\n", who, i);
            return 0;
        }
    }
    return 1;
}

void rt_prim_place(fastf_t *const dst[], const fastf_t *src, size_t n, size_t npoints,
                   const fastf_t *mat)
{
    size_t i;

    if (!mat)
        mat = kn_mat_identity;
    for (i = 0; i < n; i++) {
        // Points take the matrix's translation and directions do not. With n = 4 and npoints = 1,
        // triple 0 is placed as a point and triples 1 to 3 as directions.
        if (i < npoints)
            KN_MAT4X3PNT(dst[i], mat, &src[3 * i]);
        else
            KN_MAT4X3VEC(dst[i], mat, &src[3 * i]);
    }
}

void rt_prim_scaled(fastf_t *dst, const fastf_t *const src[], size_t n, double factor)
{
    size_t i;

    for (i = 0; i < n; i++)
        KN_VSCALE(&dst[3 * i], src[i], factor);
}
