/*
 * cline.cpp: the line element's storage slots (the version 4 'c' granule
 * and the version 5 body, both of big-endian doubles in different
 * orders), release, describe, the text slots and params.
 *
 * Invariant: stored bytes are outside input: a version 4 record that is
 * not a whole 'c' granule and a version 5 body of other than 64 bytes are
 * RT_CLINE_BAD with a message, never a fatal error, and nothing is
 * allocated for them.  Without a matrix the values are kept bit for bit.
 */
#include "virer/primitives/cline.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/db4.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/common/primitive_util.h"

/* The stored values: V (3), H (3), radius, thickness. */
#define CLINE_NVALS 8
/* Where the version 4 granule keeps them. */
#define CLINE_V4_V      18
// Each stored double takes 8 bytes, so the four fields follow one another without a gap: V fills
// bytes 18 to 41, H 42 to 65, the radius 66 to 73 and the thickness 74 to 81.
#define CLINE_V4_H      42
#define CLINE_V4_RADIUS 66
#define CLINE_V4_THICK  74

// The keys here are lower-case r and t, while rt_cline_get and rt_cline_adjust answer to R and T.
// The entry with a null name ends the table and must stay last.
const struct ku_structparse rt_cline_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_cline_internal, v), NULL, NULL, NULL },
    { "%f", 3, "H", offsetof(struct rt_cline_internal, h), NULL, NULL, NULL },
    { "%f", 1, "r", offsetof(struct rt_cline_internal, radius), NULL, NULL, NULL },
    { "%f", 1, "t", offsetof(struct rt_cline_internal, thickness), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* The record of ip, checked. */
static struct rt_cline_internal *cline_record(const struct rt_db_internal *ip)
{
    // The container's magic is checked before idb_ptr is read from it, and the record's own magic
    // before any caller uses its fields.
    RT_CK_DB_INTERNAL(ip);
    struct rt_cline_internal *cli = (struct rt_cline_internal *)ip->idb_ptr;
    RT_CK_CLINE(cli);
    return cli;
}

/* A new record on ip from the stored values (V, H, radius, thickness)
 * placed through mat. */
static void cline_place(struct rt_db_internal *ip, const double vals[CLINE_NVALS],
                        const fastf_t *mat)
{
    // Both importers call this only after their size checks, so a refused record leaves ip without
    // a new cline.
    struct rt_cline_internal *cli = (struct rt_cline_internal *)rt_prim_new_internal(ip, ID_CLINE);

    if (!mat) {
        KN_VMOVE(cli->v, &vals[0]);
        KN_VMOVE(cli->h, &vals[3]);
        cli->radius = vals[6];
        cli->thickness = vals[7];
        return;
    }
    // V is a position and takes the matrix's translation; H is an offset from V and must not, or
    // moving the solid would also change its height.
    KN_MAT4X3PNT(cli->v, mat, &vals[0]);
    KN_MAT4X3VEC(cli->h, mat, &vals[3]);
    // mat[15] is the homogeneous divisor and carries the uniform scale: with 0.5 there, a stored
    // radius of 3 becomes 6.
    cli->radius = vals[6] / mat[15];
    cli->thickness = vals[7] / mat[15];
}

int rt_cline_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                     const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    const unsigned char *b = (const unsigned char *)ep->ext_buf;
    // The size is tested first, so b[0] is read only from a buffer long enough to hold it. A
    // longer buffer is accepted and its tail ignored, whereas rt_cline_import5 wants the exact
    // size.
    if (ep->ext_nbytes < RT_CLINE_V4_BYTES || !b || b[0] != 'c') {
        ku_log("rt_cline_import4: defective record\n");
        return RT_CLINE_BAD;
    }
    double vals[CLINE_NVALS];
    ku_cv_ntohd(&vals[0], b + CLINE_V4_V, 3);
    ku_cv_ntohd(&vals[3], b + CLINE_V4_H, 3);
    ku_cv_ntohd(&vals[6], b + CLINE_V4_RADIUS, 1);
    ku_cv_ntohd(&vals[7], b + CLINE_V4_THICK, 1);
    cline_place(ip, vals, mat);
    return RT_PRIM_OK;
}

int rt_cline_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                     const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    if (ep->ext_nbytes != RT_CLINE_V5_BYTES || !ep->ext_buf) {
        ku_log("rt_cline_import5: body of %zu bytes, expected %d\n", ep->ext_nbytes,
               RT_CLINE_V5_BYTES);
        return RT_CLINE_BAD;
    }
    double body[CLINE_NVALS], vals[CLINE_NVALS];
    // The body is converted whole and then reordered for cline_place. A body of 1, 5, 0, 0, 0, 0,
    // 0, 10 has thickness 1, radius 5, V at the origin and H (0, 0, 10), and becomes 0, 0, 0, 0,
    // 0, 10, 5, 1.
    ku_cv_ntohd(body, (const unsigned char *)ep->ext_buf, CLINE_NVALS);
    /* thickness, radius, V, H */
    KN_VMOVE(&vals[0], &body[2]);
    KN_VMOVE(&vals[3], &body[5]);
    vals[6] = body[1];
    vals[7] = body[0];
    cline_place(ip, vals, mat);
    return RT_PRIM_OK;
}

/* The values of ip's record times local2mm (V, H, radius, thickness), or
 * 0 when ip holds another type. */
static int cline_values(double vals[CLINE_NVALS], const struct rt_db_internal *ip, double local2mm,
                        const struct db_i *dbip)
{
    // The type is tested before cline_record looks at the record as a cline. On 0 both exporters
    // return before they touch ep.
    if (!rt_prim_export_mine(ip, dbip, ID_CLINE, ID_CLINE))
        return 0;
    const struct rt_cline_internal *cli = cline_record(ip);
    // All eight values are lengths, so one factor serves them: with local2mm 25.4 a radius of 2 is
    // stored as 50.8.
    KN_VSCALE(&vals[0], cli->v, local2mm);
    KN_VSCALE(&vals[3], cli->h, local2mm);
    vals[6] = cli->radius * local2mm;
    vals[7] = cli->thickness * local2mm;
    return 1;
}

int rt_cline_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    double vals[CLINE_NVALS];
    if (!cline_values(vals, ip, local2mm, dbip))
        return RT_CLINE_BAD;
    KU_CK_EXTERNAL(ep);
    // The new buffer goes onto ep without freeing an earlier one, so ep should come in empty; the
    // caller owns the result.
    ep->ext_nbytes = RT_CLINE_V4_BYTES;
    // The zero fill matters: the bytes between the tag and V, and any after the thickness, are not
    // written below and go out as zeros.
    ep->ext_buf = (uint8_t *)ku_calloc(1, RT_CLINE_V4_BYTES, "cline external");
    unsigned char *b = (unsigned char *)ep->ext_buf;
    // This is the tag rt_cline_import4 tests for; without it the granule could not be read back.
    b[0] = 'c';
    ku_cv_htond(b + CLINE_V4_V, &vals[0], 3);
    ku_cv_htond(b + CLINE_V4_H, &vals[3], 3);
    ku_cv_htond(b + CLINE_V4_RADIUS, &vals[6], 1);
    ku_cv_htond(b + CLINE_V4_THICK, &vals[7], 1);
    return RT_PRIM_OK;
}

int rt_cline_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    double vals[CLINE_NVALS], body[CLINE_NVALS];
    if (!cline_values(vals, ip, local2mm, dbip))
        return RT_CLINE_BAD;
    KU_CK_EXTERNAL(ep);
    // This is the reverse of the reordering in rt_cline_import5, and the two must change together:
    // radius 5 and thickness 1 make the body start 1, 5.
    body[0] = vals[7];
    body[1] = vals[6];
    KN_VMOVE(&body[2], &vals[0]);
    KN_VMOVE(&body[5], &vals[3]);
    rt_prim_v5_put_doubles(ep, body, CLINE_NVALS, "cline external");
    return RT_PRIM_OK;
}

void rt_cline_ifree(struct rt_db_internal *ip)
{
    struct rt_cline_internal *cli = cline_record(ip);
    // The magic is cleared while the record still exists, so a stale pointer to it no longer
    // passes for a cline.
    cli->magic = 0;
    rt_prim_ifree(ip, "cline ifree");
}

/* x times mm2local, snapped to a near integer. */
static double cline_len(double x, double mm2local)
{
    // Snapping follows the scaling, so it acts on the figure to be printed; the record keeps its
    // exact value.
    return rt_prim_snap(x * mm2local);
}

int rt_cline_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                      double mm2local)
{
    const struct rt_cline_internal *cli = cline_record(ip);

    ku_vls_strcat(str, "cline solid (CLINE)\n");
    if (!verbose)
        return RT_PRIM_OK;
    ku_vls_printf(str, "\tV (%g %g %g)\n\tH (%g %g %g)\n\tradius %g\n",
                  cline_len(cli->v[0], mm2local), cline_len(cli->v[1], mm2local),
                  cline_len(cli->v[2], mm2local), cline_len(cli->h[0], mm2local),
                  cline_len(cli->h[1], mm2local), cline_len(cli->h[2], mm2local),
                  cline_len(cli->radius, mm2local));
    // The thickness alone selects the mode: anything not above zero is reported as a volume.
    if (cli->thickness > 0.0)
        ku_vls_printf(str, "\tplate mode thickness %g", cline_len(cli->thickness, mm2local));
    else
        ku_vls_strcat(str, "\tVolume mode\n");
    return RT_PRIM_OK;
}

int rt_cline_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr)
{
    const struct rt_cline_internal *cli = cline_record(ip);

    // Without attr the text replaces what str held, in the key and value order rt_cline_adjust
    // reads; with attr the bare value is appended. Values are the stored ones, unsnapped, with
    // enough digits to give back the same double.
    if (!attr) {
        ku_vls_strcpy(str, "cline");
        ku_vls_printf(str, " V {%.25G %.25G %.25G}", cli->v[0], cli->v[1], cli->v[2]);
        ku_vls_printf(str, " H {%.25G %.25G %.25G}", cli->h[0], cli->h[1], cli->h[2]);
        ku_vls_printf(str, " R %.25G T %.25G", cli->radius, cli->thickness);
        return RT_TEXT_OK;
    }
    // Only the first letter counts, and case matters: "Radius" is taken as R, while "r" and an
    // empty string reach the default.
    switch (attr[0]) {
    case 'V': ku_vls_printf(str, "%.25G %.25G %.25G", cli->v[0], cli->v[1], cli->v[2]); break;
    case 'H': ku_vls_printf(str, "%.25G %.25G %.25G", cli->h[0], cli->h[1], cli->h[2]); break;
    case 'R': ku_vls_printf(str, "%.25G", cli->radius); break;
    case 'T': ku_vls_printf(str, "%.25G", cli->thickness); break;
    default:
        ku_vls_strcat(str, "ERROR: unrecognized attribute, must be V, H, R, or T!!!");
        return RT_TEXT_ERROR;
    }
    return RT_TEXT_OK;
}

/* Up to three numbers of text into vec: RT_TEXT_OK for three, else the
 * message appended and RT_TEXT_ERROR (what was read stays). */
static int cline_adjust_triple(struct ku_vls *str, fastf_t *vec, const char *text, const char *msg)
{
    // dst already points at vec and len gives its room, so the numbers land directly in the
    // record: "1 2" changes two coordinates before the call is refused.
    fastf_t *dst = vec;
    int len = 3;

    if (rt_tcl_list_to_double_array(text, &dst, &len) < 3) {
        ku_vls_strcat(str, msg);
        return RT_TEXT_ERROR;
    }
    return RT_TEXT_OK;
}

int rt_cline_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv)
{
    struct rt_cline_internal *cli = cline_record(ip);

    // Pairs are applied to the record as they are read, with no scratch copy. For R 5 followed by
    // V {1 2} the call fails, yet the radius is already 5. A last key without a value is ignored.
    for (; argc > 1; argc -= 2, argv += 2) {
        switch (argv[0][0]) {
        case 'V':
            if (cline_adjust_triple(str, cli->v, argv[1],
                                    "ERROR: Incorrect number of coordinates for vector\n") !=
                RT_TEXT_OK)
                return RT_TEXT_ERROR;
            break;
        case 'H':
            if (cline_adjust_triple(str, cli->h, argv[1],
                                    "ERROR: Incorrect number of coordinates for point\n") !=
                RT_TEXT_OK)
                return RT_TEXT_ERROR;
            break;
        case 'R': cli->radius = atof(argv[1]); break;
        case 'T': cli->thickness = atof(argv[1]); break;
        // An unknown key is passed over with its value and the call can still succeed, where
        // rt_cline_get reports an error.
        default: break;
        }
    }
    return RT_TEXT_OK;
}

int rt_cline_form(struct ku_vls *str, const struct rt_functab *ftp)
{
    RT_CK_FUNCTAB(ftp);
    // The text is appended by strcat and not printf, so each %f reaches the reader literally, as a
    // placeholder for a number.
    ku_vls_strcat(str, "V {%f %f %f} H {%f %f %f} R %f T %f");
    return RT_TEXT_OK;
}

int rt_cline_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    // ip may be null and is checked only when given; ps is left as it came, and the result is
    // RT_PRIM_OK.
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}
