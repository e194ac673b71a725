/*
 * extrude.cpp: the extrusion's storage slots (version 5 bodies, version 4
 * 'e' records of two granules, both big-endian), the loading of the named
 * sketch, free, transform, the text slots and the reference count of the
 * sketch.
 *
 * Invariant: stored bytes are outside input: a body too short for its
 * fields or a name without its NUL inside the body is refused with a
 * message before any record exists, and a refused import leaves ip as it
 * was.  The sketch is read only when the directory says the named object
 * is a sketch, so an extrusion naming itself (or another extrusion) never
 * recurses.  A record owns its name and its sketch, and its sketch is the
 * object its name names.
 */
#include "virer/primitives/extrude.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/db4.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/common/primitive_util.h"

// Three stored coordinates for each of four vectors, in the fixed order V, h, u_vec, v_vec.
// Import, export, transform and describe all build their pointer arrays in this order, so changing
// it in one place alone would swap vectors without any error.
#define EXTRUDE_NDOUBLES   12
// Byte offsets in a version 4 record: the vectors start at 18 and take 12 * 8 = 96 bytes, which
// puts the keypoint at 18 + 96 = 114 and the next four-byte integer at 118.
#define EXTRUDE_V4_VEC     18
#define EXTRUDE_V4_KEY     114
#define EXTRUDE_V4_GRAN    118
#define EXTRUDE_V4_NAME_SZ 134
#define EXTRUDE_V4_KEEP    16
// Bound on how far a squared length may lie from 1 before extrude_unitize rescales the vector. It
// applies to the square, so the length itself may be off by about half as much.
#define EXTRUDE_UNIT_SQ    1.1920928955078125e-7
#define EXTRUDE_UNIT_MIN   2.220446049250313e-16

/* ---- reading ---- */

static int32_t extrude_be32(const uint8_t *p)
{
    // Each byte is widened to unsigned before its shift, since shifting a byte of 0x80 or more by
    // 24 would overflow a signed int. Bytes ff ff ff fe give 0xfffffffe, which is -2 as an
    // int32_t.
    return (int32_t)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 |
                     (uint32_t)p[3]);
}

// Inverse of extrude_be32: a keypoint of -2 is written as ff ff ff fe. Going through unsigned
// keeps the shifts independent of the sign.
static void extrude_put_be32(uint8_t *p, int32_t v)
{
    uint32_t u = (uint32_t)v;
    p[0] = (uint8_t)(u >> 24);
    p[1] = (uint8_t)(u >> 16);
    p[2] = (uint8_t)(u >> 8);
    p[3] = (uint8_t)u;
}

/* 1 when the stored type of dp is the sketch's: version 5 entries carry
 * it in the directory, version 4 ones in their record's first byte. */
static int extrude_entry_is_sketch(const struct db_i *dbip, const struct directory *dp)
{
    if (dp->d_major != 0)
        return dp->d_major == 1 && dp->d_minor == ID_SKETCH;
    // A version 4 entry has to be read from the database to learn its type. A failed read counts
    // as "not a sketch", so the caller refuses it rather than trying to import it.
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    if (db_get_external(&ext, dp, dbip) < 0)
        return 0;
    // The answer is taken before the buffer is freed, and the pointer and length are tested before
    // the first byte is read.
    int ok = ext.ext_buf && ext.ext_nbytes > 0 && ext.ext_buf[0] == ID_SKETCH_REC;
    ku_free_external(&ext);
    return ok;
}

/* Messages of the two lookups, per version. */
static void extrude_log_missing(int version, const char *sketch, const char *solid, int found)
{
    // solid is null for version 5, so only the version 4 formats may print it. found selects
    // between "exists but cannot be imported" and "no such object".
    if (version == 5)
        ku_log(found ? "rt_extrude_import4: ERROR: Cannot import sketch (%s) for extrusion\n"
                     : "rt_extrude_import4: ERROR: Cannot find sketch (%s) for extrusion\n",
               sketch);
    else
        ku_log(found ? "rt_extrude_import4: ERROR: Cannot import sketch (%.16s) for extrusion "
                       "(%.16s)\n"
                     : "rt_extrude_import4: ERROR: Cannot find sketch (%.16s) for extrusion "
                       "(%.16s)\n",
               sketch, solid);
}

/* The sketch named name into *out (null when there is none): 0, or
 * RT_EXTRUDE_FAIL when the named object is not a sketch. */
static int extrude_load_sketch(struct rt_sketch_internal **out, const struct db_i *dbip,
                               const char *name, int version, const char *solid)
{
    *out = NULL;
    // Having no database is not an error: the record is still made, with a null sketch. The same
    // holds below for a name the directory lacks, so users of eip->sketch must test it for null.
    if (!dbip)
        return RT_EXTRUDE_OK;
    struct directory *dp = db_lookup(dbip, name, 1);
    if (!dp) {
        extrude_log_missing(version, name, solid, 0);
        return RT_EXTRUDE_OK;
    }
    // This test has to come before rt_db_get_internal. Importing an extrusion loads its sketch, so
    // a record naming itself would otherwise import itself without end.
    if (!extrude_entry_is_sketch(dbip, dp)) {
        extrude_log_missing(version, name, solid, 1);
        return RT_EXTRUDE_FAIL;
    }
    // The shared resource is initialized on first use, because the read below is handed it.
    if (rt_uniresource.re_magic != RT_RESOURCE_MAGIC)
        rt_init_resource(&rt_uniresource, 0, NULL);
    struct rt_db_internal in;
    // The sketch is read with the identity matrix and stays in its own coordinates. The caller's
    // matrix is applied to the extrusion's vectors in extrude_finish, and applying it here as well
    // would transform the shape twice.
    int id = rt_db_get_internal(&in, dp, dbip, kn_mat_identity, &rt_uniresource);
    if (id != ID_SKETCH) {
        extrude_log_missing(version, name, solid, 1);
        // A negative id means the read failed and left nothing to free; any other type was really
        // loaded and must be released.
        if (id >= 0)
            rt_db_free_internal(&in);
        return RT_EXTRUDE_FAIL;
    }
    *out = (struct rt_sketch_internal *)in.idb_ptr;
    // Detaches the sketch, now owned through *out, so that freeing the wrapper does not free it
    // too.
    in.idb_ptr = NULL;
    rt_db_free_internal(&in);
    return RT_EXTRUDE_OK;
}

/* The record from the twelve stored doubles at vec, keypoint and name;
 * the sketch is loaded first so that a refusal leaves ip alone. */
static int extrude_finish(struct rt_db_internal *ip, const uint8_t *vec, int32_t key,
                          const char *lookup, char *name, const fastf_t *mat,
                          const struct db_i *dbip, int version, const char *solid)
{
    struct rt_sketch_internal *sk;
    // This function takes ownership of name: it is freed on refusal and stored in the record on
    // success. Both importers pass the same pointer as lookup and name, so it must not be freed
    // before the lookup and its messages are done.
    if (extrude_load_sketch(&sk, dbip, lookup, version, solid) != RT_EXTRUDE_OK) {
        ku_free(name, "extrude sketch_name");
        return RT_EXTRUDE_FAIL;
    }
    fastf_t d[EXTRUDE_NDOUBLES];
    // The doubles are converted from bytes into a local array first; the version 4 ones start at
    // offset 18, which is not a multiple of eight, so vec must not be read as a double pointer.
    ku_cv_ntohd(d, vec, EXTRUDE_NDOUBLES);
    struct rt_extrude_internal *eip =
        (struct rt_extrude_internal *)rt_prim_new_internal(ip, ID_EXTRUDE);
    fastf_t *const dst[4] = { eip->V, eip->h, eip->u_vec, eip->v_vec };
    rt_prim_place(dst, d, 4, 1, mat);
    eip->keypoint = key;
    eip->sketch_name = name;
    eip->sketch = sk;
    return RT_EXTRUDE_OK;
}

int rt_extrude_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                       const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    // A null buffer counts as length 0, so the length test below refuses it before any pointer
    // arithmetic is done on it.
    size_t n = ep->ext_buf ? (size_t)ep->ext_nbytes : 0;
    // The body needs at least one byte past the fixed part, and a NUL among those bytes. With two
    // name characters, RT_EXTRUDE_V5_FIXED + 3 bytes pass, while the same body without its final
    // zero is refused. The order matters: the subtraction would wrap around if n were smaller than
    // the fixed part.
    if (n <= RT_EXTRUDE_V5_FIXED ||
        !memchr(ep->ext_buf + RT_EXTRUDE_V5_FIXED, 0, n - RT_EXTRUDE_V5_FIXED)) {
        ku_log("rt_extrude_import5: body of %llu bytes holds no NUL-terminated sketch name\n",
               (unsigned long long)n);
        return RT_EXTRUDE_FAIL;
    }
    const char *stored = (const char *)ep->ext_buf + RT_EXTRUDE_V5_FIXED;
    // The NUL found above keeps this copy inside the body; bytes after the NUL are ignored.
    char *name = ku_strdup(stored, "extrude sketch_name");
    // The keypoint follows the twelve doubles, at 12 * 8 = 96.
    return extrude_finish(ip, ep->ext_buf, extrude_be32(ep->ext_buf + 96), name, name, mat, dbip, 5,
                          NULL);
}

int rt_extrude_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                       const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    const uint8_t *b = ep->ext_buf;
    // The length is tested before the type byte is read, and it also covers the fixed offsets used
    // below.
    if (!b || ep->ext_nbytes < RT_EXTRUDE_V4_BYTES || b[0] != ID_EXTR_REC) {
        ku_log("rt_extrude_import4: defective record\n");
        return RT_EXTRUDE_FAIL;
    }
    /* the stored name, bounded to the record, kept to the 16 characters of
     * a version 4 name; the sketch is looked up by what is kept, so that
     * the record written from it names the same object */
    char full[EXTRUDE_V4_NAME_SZ + 1];
    // The stored field may fill all its bytes without a NUL, so it is copied into a buffer one
    // byte longer and terminated there before any string function sees it.
    memcpy(full, b + RT_EXTRUDE_V4_NAME_AT, EXTRUDE_V4_NAME_SZ);
    full[EXTRUDE_V4_NAME_SZ] = '\0';
    char solid[EXTRUDE_V4_KEEP + 1];
    // The extrusion's own name sits in bytes 2 to 17, right before the vectors at 18. It may also
    // lack a NUL, and is used only in messages.
    memcpy(solid, b + 2, EXTRUDE_V4_KEEP);
    solid[EXTRUDE_V4_KEEP] = '\0';
    char *name = (char *)ku_malloc(EXTRUDE_V4_KEEP + 1, "extrude sketch_name");
    ku_strlcpy(name, full, EXTRUDE_V4_KEEP + 1, "extrude sketch_name");
    return extrude_finish(ip, b + EXTRUDE_V4_VEC, extrude_be32(b + EXTRUDE_V4_KEY), name, name, mat,
                          dbip, 4, solid);
}

/* ---- writing ---- */

static int extrude_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                          const struct db_i *dbip, int version)
{
    if (!rt_prim_export_mine(ip, dbip, ID_EXTRUDE, ID_EXTRUDE))
        return RT_EXTRUDE_FAIL;
    const struct rt_extrude_internal *eip = (const struct rt_extrude_internal *)ip->idb_ptr;
    RT_CK_EXTRUDE(eip);
    // Refused before ep is changed, since a record without a name could not find its sketch again.
    if (!eip->sketch_name) {
        ku_log("rt_extrude_export%d: extrusion has no sketch name\n", version);
        return RT_EXTRUDE_FAIL;
    }
    const fastf_t *const src[4] = { eip->V, eip->h, eip->u_vec, eip->v_vec };
    fastf_t d[EXTRUDE_NDOUBLES];
    rt_prim_scaled(d, src, 4, local2mm);
    KU_CK_EXTERNAL(ep);
    size_t len = strlen(eip->sketch_name);
    uint8_t *buf;
    if (version == 5) {
        // The extra byte holds the NUL that rt_extrude_import5 insists on; without it the exported
        // body could not be read back.
        ep->ext_nbytes = RT_EXTRUDE_V5_FIXED + len + 1;
        buf = (uint8_t *)ku_calloc(1, (size_t)ep->ext_nbytes, "extrusion external");
        ku_cv_htond(buf, d, EXTRUDE_NDOUBLES);
        extrude_put_be32(buf + 96, eip->keypoint);
        ku_strlcpy((char *)buf + RT_EXTRUDE_V5_FIXED, eip->sketch_name, len + 1,
                   "extrusion external");
    } else {
        ep->ext_nbytes = RT_EXTRUDE_V4_BYTES;
        // The zeroed buffer gives the bytes not set below, among them the solid's name at offset
        // 2, a defined value.
        buf = (uint8_t *)ku_calloc(1, RT_EXTRUDE_V4_BYTES, "extrusion external");
        buf[0] = ID_EXTR_REC;
        ku_cv_htond(buf + EXTRUDE_V4_VEC, d, EXTRUDE_NDOUBLES);
        extrude_put_be32(buf + EXTRUDE_V4_KEY, eip->keypoint);
        extrude_put_be32(buf + EXTRUDE_V4_GRAN, 1);
        ku_strlcpy((char *)buf + RT_EXTRUDE_V4_NAME_AT, eip->sketch_name, EXTRUDE_V4_NAME_SZ,
                   "extrusion external");
    }
    ep->ext_buf = buf;
    return RT_EXTRUDE_OK;
}

RT_PRIM_EXPORT_SLOTS(extrude, extrude_export)

/* ---- free and transform ---- */

static void extrude_free_sketch(struct rt_sketch_internal *sk)
{
    // Import leaves the sketch null when there is no database or no such object, so null is an
    // ordinary case here.
    if (!sk)
        return;
    // rt_sketch_ifree takes a database internal, not a bare sketch, so the pointer is wrapped in a
    // temporary one on the stack with the type and method table of a sketch.
    struct rt_db_internal tmp;
    rt_db_internal_init(&tmp);
    tmp.idb_major_type = 1;
    tmp.idb_type = ID_SKETCH;
    tmp.idb_meth = &OBJ[ID_SKETCH];
    tmp.idb_ptr = sk;
    rt_sketch_ifree(&tmp);
}

void rt_extrude_ifree(struct rt_db_internal *ip)
{
    // The sketch and the name are released before the record, because the only pointers to them
    // are inside it.
    RT_CK_DB_INTERNAL(ip);
    struct rt_extrude_internal *eip = (struct rt_extrude_internal *)ip->idb_ptr;
    RT_CK_EXTRUDE(eip);
    extrude_free_sketch(eip->sketch);
    eip->sketch = NULL;
    if (eip->sketch_name)
        ku_free(eip->sketch_name, "extrude sketch_name");
    eip->sketch_name = NULL;
    eip->magic = 0; /* a stale pointer meets a dead record */
    rt_prim_ifree(ip, "rt_extrude_internal");
}

// Works in three ways: in place when op is ip; as an independent copy when release is 0; or as a
// move that hands the sketch to op and frees ip. Attributes are carried over in the last two.
int rt_extrude_xform(struct rt_db_internal *op, const fastf_t *mat, struct rt_db_internal *ip,
                     int release, struct db_i *dbip)
{
    (void)dbip;
    RT_CK_DB_INTERNAL(ip);
    struct rt_extrude_internal *ein = (struct rt_extrude_internal *)ip->idb_ptr;
    RT_CK_EXTRUDE(ein);
    struct rt_extrude_internal *eout = ein;
    if (op != ip) {
        rt_db_internal_init(op);
        eout = (struct rt_extrude_internal *)rt_prim_new_internal(op, ID_EXTRUDE);
        // The name is duplicated even for a move, because freeing ip also frees its own copy.
        eout->sketch_name =
            ein->sketch_name ? ku_strdup(ein->sketch_name, "extrude sketch_name") : NULL;
        // The magic number tells whether the attribute set was ever initialized; only then may it
        // be read.
        if (ip->idb_avs.magic == KU_AVS_MAGIC) {
            ku_avs_init(&op->idb_avs, ip->idb_avs.count, "extrude xform avs");
            ku_avs_merge(&op->idb_avs, &ip->idb_avs);
        }
    }
    fastf_t d[EXTRUDE_NDOUBLES];
    const fastf_t *const src[4] = { ein->V, ein->h, ein->u_vec, ein->v_vec };
    // A factor of 1.0 makes this a plain copy. In place, source and destination are the same
    // vectors, so the values are taken out before rt_prim_place writes the results.
    rt_prim_scaled(d, src, 4, 1.0);
    fastf_t *const dst[4] = { eout->V, eout->h, eout->u_vec, eout->v_vec };
    rt_prim_place(dst, d, 4, 1, mat);
    eout->keypoint = ein->keypoint;
    if (op == ip)
        return 0;
    if (release) {
        eout->sketch = ein->sketch;
        // Must be cleared before ip is freed, or rt_extrude_ifree would release the sketch that op
        // now holds.
        ein->sketch = NULL;
        rt_db_free_internal(ip);
    } else {
        // Each record frees its own sketch, so sharing the pointer here would free it twice.
        eout->sketch = ein->sketch ? rt_copy_sketch(ein->sketch) : NULL;
    }
    return 0;
}

/* ---- text ---- */

int rt_extrude_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                        double mm2local)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_extrude_internal *eip = (const struct rt_extrude_internal *)ip->idb_ptr;
    RT_CK_EXTRUDE(eip);
    ku_vls_strcat(str, "2D extrude (EXTRUDE)\n");
    const fastf_t *const src[4] = { eip->V, eip->h, eip->u_vec, eip->v_vec };
    fastf_t d[EXTRUDE_NDOUBLES];
    rt_prim_scaled(d, src, 4, mm2local);
    // Snapping acts on the local copy, so the printed text is tidied while the record keeps its
    // exact values.
    for (int i = 0; i < EXTRUDE_NDOUBLES; i++)
        d[i] = rt_prim_snap(d[i]);
    ku_vls_printf(str,
                  "\tV = (%g %g %g)\n\tH = (%g %g %g)\n\tu_dir = (%g %g %g)\n\tv_dir = (%g %g "
                  "%g)\n",
                  d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
    if (verbose) {
        char buf[256];
        snprintf(buf, sizeof(buf), "\tsketch name: %s\n", eip->sketch_name ? eip->sketch_name : "");
        ku_vls_strcat(str, buf);
    }
    return 0;
}

// fmt must hold exactly three floating-point conversions, as it is passed on to the formatter with
// three values.
static void extrude_pr_vec(struct ku_vls *str, const char *fmt, const fastf_t *v)
{
    ku_vls_printf(str, fmt, v[0], v[1], v[2]);
}

int rt_extrude_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr)
{
    RT_CK_DB_INTERNAL(ip);
    const struct rt_extrude_internal *eip = (const struct rt_extrude_internal *)ip->idb_ptr;
    RT_CK_EXTRUDE(eip);
    const char *name = eip->sketch_name ? eip->sketch_name : "";
    // Without an attribute the whole record is listed, type word first; with one, just its value
    // is appended.
    if (!attr) {
        ku_vls_strcat(str, "extrude");
        extrude_pr_vec(str, " V {%.25g %.25g %.25g}", eip->V);
        extrude_pr_vec(str, " H {%.25g %.25g %.25g}", eip->h);
        extrude_pr_vec(str, " A {%.25g %.25g %.25g}", eip->u_vec);
        extrude_pr_vec(str, " B {%.25g %.25g %.25g}", eip->v_vec);
        ku_vls_printf(str, " S %s", name);
        return 0;
    }
    // Only the first letter is looked at, so "V" and "Vertex" give the same answer. "sk_name"
    // begins with a lower-case s, matches no case and reaches the strcmp below.
    switch (attr[0]) {
    case 'V': extrude_pr_vec(str, "%.25g %.25g %.25g", eip->V); return 0;
    case 'H': extrude_pr_vec(str, "%.25g %.25g %.25g", eip->h); return 0;
    case 'A': extrude_pr_vec(str, "%.25g %.25g %.25g", eip->u_vec); return 0;
    case 'B': extrude_pr_vec(str, "%.25g %.25g %.25g", eip->v_vec); return 0;
    case 'S': ku_vls_printf(str, "%s", name); return 0;
    default: break;
    }
    if (strcmp(attr, "sk_name") == 0) {
        ku_vls_printf(str, "%s", name);
        return 0;
    }
    ku_vls_strcat(str, "ERROR: unrecognized attribute, must be V, H, A, B, or S!");
    return RT_EXTRUDE_TEXT_ERR;
}

/* The unit rule of the text slots: near-unit kept, tiny to zero. */
static void extrude_unitize(vect_t v)
{
    // Comparing the square leaves an already unit vector bit for bit as it was. (3, 4, 0) has
    // square 25 and length 5 and becomes (0.6, 0.8, 0); a length under EXTRUDE_UNIT_MIN gives the
    // zero vector instead of a division by almost nothing.
    fastf_t sq = KN_MAGSQ(v);
    if (fabs(sq - 1.0) < EXTRUDE_UNIT_SQ)
        return;
    fastf_t len = sqrt(sq);
    if (len < EXTRUDE_UNIT_MIN) {
        KN_VSETALL(v, 0.0);
        return;
    }
    KN_VSCALE(v, v, 1.0 / len);
}

/* Three numbers of text into v (those parsed before an error stay): 1
 * when exactly three were given. */
static int extrude_three(fastf_t *v, const char *text)
{
    fastf_t *arr = NULL;
    int len = 0;
    int n = rt_tcl_list_to_double_array(text, &arr, &len);
    // Stops at three, the size of v, however long the list is. Four numbers store the first three
    // and still return 0.
    for (int i = 0; i < n && i < 3; i++)
        v[i] = arr[i];
    if (arr)
        ku_free(arr, "array");
    return n == 3 && len == 3;
}

/* other is rescaled to the length of v, keeping its direction. */
static void extrude_match_length(vect_t other, const vect_t v)
{
    // With v = (0, 0, 2) and other = (3, 4, 0), other becomes (0.6, 0.8, 0) and then (1.2, 1.6,
    // 0). A zero vector stays zero, having no direction to keep.
    fastf_t len = KN_MAGNITUDE(v);
    extrude_unitize(other);
    KN_VSCALE(other, other, len);
}

int rt_extrude_tcladjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv)
{
    RT_CK_DB_INTERNAL(ip);
    struct rt_extrude_internal *eip = (struct rt_extrude_internal *)ip->idb_ptr;
    RT_CK_EXTRUDE(eip);
    // Takes key and value pairs and edits the record directly, so pairs handled before an error
    // stay applied. A last key without a value is ignored.
    for (; argc >= 2; argc -= 2, argv += 2) {
        const char *key = argv[0], *val = argv[1];
        // "sk_name" is mapped to S; other keys are judged by their first character.
        char k = strcmp(key, "sk_name") == 0 ? 'S' : key[0];
        switch (k) {
        case 'V':
            if (!extrude_three(eip->V, val)) {
                ku_vls_strcat(str, "ERROR: incorrect number of coordinates for vertex\n");
                return RT_EXTRUDE_TEXT_ERR;
            }
            break;
        case 'H':
        case 'A':
        case 'B': {
            fastf_t *v = k == 'H' ? eip->h : k == 'A' ? eip->u_vec : eip->v_vec;
            if (!extrude_three(v, val)) {
                ku_vls_strcat(str, "ERROR: incorrect number of coordinates for vector\n");
                return RT_EXTRUDE_TEXT_ERR;
            }
            // The vector just set decides the length of the other, so u_vec and v_vec keep equal
            // lengths. When a call gives A and then B, both end up with the length of B.
            if (k == 'A')
                extrude_match_length(eip->v_vec, eip->u_vec);
            else if (k == 'B')
                extrude_match_length(eip->u_vec, eip->v_vec);
            break;
        }
        // atoi gives 0 for text that does not start with a number.
        case 'K': eip->keypoint = atoi(val); break;
        case 'S':
            if (eip->sketch_name)
                ku_free(eip->sketch_name, "extrude sketch_name");
            eip->sketch_name = ku_strdup(val, "extrude sketch_name");
            break;
        default: break;
        }
    }
    // A record still without a sketch name after all pairs is reported as an error, though the
    // edits remain.
    return eip->sketch_name ? 0 : RT_EXTRUDE_TEXT_ERR;
}

int rt_extrude_form(struct ku_vls *str, const struct rt_functab *ftp)
{
    RT_CK_FUNCTAB(ftp);
    // The doubled percent signs pass through the formatter as single ones, so the caller receives
    // a template with %f, %s and %d in it.
    ku_vls_printf(str, "V {%%f %%f %%f} H {%%f %%f %%f} A {%%f %%f %%f} B {%%f %%f %%f} S %%s K "
                       "%%d");
    return 0;
}

int rt_extrude_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    // An extrusion offers no parameters: the set is left untouched and success is returned.
    RT_CK_DB_INTERNAL(ip);
    return 0;
}

/* ---- references ---- */

void rt_extrude_nref(struct db_i *dbip, struct directory *dp, struct resource *resp)
{
    struct rt_db_internal in;
    // An object that cannot be read adds no reference.
    if (rt_db_get_internal(&in, dp, dbip, NULL, resp) < 0)
        return;
    if (in.idb_type == ID_EXTRUDE) {
        const struct rt_extrude_internal *eip = (const struct rt_extrude_internal *)in.idb_ptr;
        // The count goes by name, so it does not depend on whether the sketch itself was loaded.
        if (eip->sketch_name)
            db_nref_count(dbip, eip->sketch_name);
    }
    // Runs for other types too, since the read above succeeded whatever the type.
    rt_db_free_internal(&in);
}
