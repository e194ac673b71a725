/*
 * hrt.cpp: the heart's storage slots (a version 5 body of thirteen
 * big-endian doubles; there is no version 4 form), its parse table,
 * describe and params.
 *
 * Invariant: stored bytes are outside input: a body that is not 104 bytes
 * is -1 with a message, never a fatal error.  d is never scaled.
 */
#include "virer/primitives/hrt.h"

#include <stddef.h>

#include "ku/external.h"
#include "ku/log.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

// Converts a heart between its stored doubles, its in-memory record and readable text. Import and
// export share one layout, V, X, Y, Z and then d, so a change to the order in one must be made in
// the other. Export and describe reach the record through one checked accessor, and the parse
// table maps keyword names onto the same fields.
#define HRT_NVALUES (RT_HRT_V5_BYTES / 8)

// Each row ties a keyword to a field's offset and element count; the row with the NULL name ends
// the table.
const struct ku_structparse rt_hrt_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_hrt_internal, v), NULL, NULL, NULL },
    { "%f", 3, "X", offsetof(struct rt_hrt_internal, xdir), NULL, NULL, NULL },
    { "%f", 3, "Y", offsetof(struct rt_hrt_internal, ydir), NULL, NULL, NULL },
    { "%f", 3, "Z", offsetof(struct rt_hrt_internal, zdir), NULL, NULL, NULL },
    { "%g", 1, "d", offsetof(struct rt_hrt_internal, d), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

int rt_hrt_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    fastf_t vec[HRT_NVALUES];
    struct rt_hrt_internal *hip;

    // dbip may be null; its magic number is checked only when it is given.
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    // Decoding comes before the new record is made, so a refused body returns with no heart
    // allocated here.
    if (rt_prim_v5_get_doubles(vec, ep, HRT_NVALUES, "rt_hrt_import5") != RT_PRIM_OK)
        return RT_HRT_BAD;
    hip = (struct rt_hrt_internal *)rt_prim_new_internal(ip, ID_HRT);
    {
        fastf_t *const dst[4] = { hip->v, hip->xdir, hip->ydir, hip->zdir };
        // A null mat means no transformation, so the identity stands in for it.
        rt_prim_place(dst, vec, 4, 1, mat ? mat : kn_mat_identity);
    }
    // The four triples fill vec[0] to vec[11], which leaves d at index 12; it bypasses the matrix.
    hip->d = vec[12];
    return RT_PRIM_OK;
}

static const struct rt_hrt_internal *hrt_record(const struct rt_db_internal *ip)
{
    const struct rt_hrt_internal *hip;

    RT_CK_DB_INTERNAL(ip);
    hip = (const struct rt_hrt_internal *)ip->idb_ptr;
    RT_CK_HRT(hip);
    return hip;
}

int rt_hrt_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp)
{
    const struct rt_hrt_internal *hip;
    fastf_t vec[HRT_NVALUES];

    // Refusal comes back as a return code, before hrt_record applies its magic checks.
    if (!rt_prim_export_mine(ip, dbip, ID_HRT, ID_HRT))
        return RT_HRT_BAD;
    hip = hrt_record(ip);
    KU_CK_EXTERNAL(ep);
    {
        const fastf_t *const src[4] = { hip->v, hip->xdir, hip->ydir, hip->zdir };
        // Only the four triples are multiplied by local2mm; d is copied separately below.
        rt_prim_scaled(vec, src, 4, local2mm);
    }
    vec[12] = hip->d;
    rt_prim_v5_put_doubles(ep, vec, HRT_NVALUES, "hrt external");
    return RT_PRIM_OK;
}

void rt_hrt_ifree(struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    RT_CK_HRT((const struct rt_hrt_internal *)ip->idb_ptr);
    rt_prim_ifree(ip, "hrt ifree");
}

int rt_hrt_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    // A null ip is accepted here, unlike in describe.
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

int rt_hrt_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_hrt_internal *hip = hrt_record(ip);

    ku_vls_strcat(str, "Heart (HRT)\n");
    rt_prim_pr_point(str, "V", hip->v, mm2local);
    rt_prim_pr_vector(str, "Xdir", hip->xdir, mm2local);
    rt_prim_pr_vector(str, "Ydir", hip->ydir, mm2local);
    rt_prim_pr_vector(str, "Zdir", hip->zdir, mm2local);
    // d is printed without mm2local, matching its unscaled storage.
    ku_vls_printf(str, "\td=%g\n", rt_prim_snap(hip->d));
    if (verbose) {
        // Verbose output repeats the three axes as directions, after their scaled vectors.
        rt_prim_pr_direction(str, "Xdir", hip->xdir);
        rt_prim_pr_direction(str, "Ydir", hip->ydir);
        rt_prim_pr_direction(str, "Zdir", hip->zdir);
    }
    return RT_PRIM_OK;
}
