/*
 * joint.cpp: the storage, text, ray and plot slots of the joint row: the
 * version 5 body (ten doubles and two path texts), release, describe,
 * preparation and print, the ray slots of an object without volume, the
 * three-circle wireframe and the refused tessellation and B-rep.
 *
 * Invariant: an imported joint has unit directions.  The body and the
 * placement matrix come from the file: a body without both zero bytes, a
 * zero direction or a matrix whose element 15 is near zero is -1 with a
 * message, before any record exists.
 */
#include "virer/primitives/joint.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/common/prim.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

// The ten doubles in stored order are location (0 to 2), vector1 (3 to 5), vector2 (6 to 8) and
// value (9). The count must agree with RT_JOINT_DOUBLES_BYTES: joint_paths checks the body against
// the byte size, and the import then decodes by this count.
#define JOINT_NDOUBLES    10
#define JOINT_LEN_MIN     1e-39 /* a shorter direction is no direction */
#define JOINT_UNIT_TOL    0.001
#define JOINT_SCALE_MIN   0.001 /* |element 15| of a usable matrix */
// Same radius for every joint, in the units of the stored location; neither the directions nor the
// value affect it.
#define JOINT_PLOT_RADIUS 5.0

// Each row ties a keyword to a field by offset, so a field's type must stay in step with its
// format and count here. rt_joint_describe prints the same labels, and the all-zero row ends the
// table.
const struct ku_structparse rt_joint_parsetab[] = {
    { "%f", 3, "V", offsetof(struct rt_joint_internal, location), NULL, NULL, NULL },
    { "%V", 1, "RP1", offsetof(struct rt_joint_internal, reference_path_1), NULL, NULL, NULL },
    { "%V", 1, "RP2", offsetof(struct rt_joint_internal, reference_path_2), NULL, NULL, NULL },
    { "%f", 3, "V1", offsetof(struct rt_joint_internal, vector1), NULL, NULL, NULL },
    { "%f", 3, "V2", offsetof(struct rt_joint_internal, vector2), NULL, NULL, NULL },
    { "%f", 1, "A", offsetof(struct rt_joint_internal, value), NULL, NULL, NULL },
    { { '\0', '\0', '\0', '\0' }, 0, NULL, 0, NULL, NULL, NULL }
};

/* v made unit unless within 0.001 of it: RT_PRIM_OK, or RT_JOINT_BAD
 * with msg logged for a zero direction. */
static int joint_normalize(vect_t v, const char *msg)
{
    double len = KN_MAGNITUDE(v);

    // Tested before the division below, so a zero vector never reaches 1.0 / len.
    if (len <= JOINT_LEN_MIN) {
        ku_log(msg, len);
        return RT_JOINT_BAD;
    }
    // A vector already close to unit keeps its exact bits: length 1.0005 is left alone, while
    // length 2 is scaled by 0.5.
    if (fabs(len - 1.0) >= JOINT_UNIT_TOL)
        KN_VSCALE(v, v, 1.0 / len);
    return RT_PRIM_OK;
}

/* The two path texts after the doubles: their starts and lengths, or
 * RT_JOINT_BAD with a message when either zero byte lies past the body. */
static int joint_paths(const struct ku_external *ep, const char **p1, size_t *n1, const char **p2,
                       size_t *n2)
{
    const uint8_t *b = ep->ext_buf, *end1, *end2 = NULL;
    uint64_t left;

    // A body of exactly the doubles is refused too, since both zero bytes must follow them. This
    // test also keeps the unsigned subtraction below from wrapping.
    if (ep->ext_nbytes <= RT_JOINT_DOUBLES_BYTES || !b) {
        ku_log("rt_joint_import5: body of %llu bytes holds no reference paths\n",
               (unsigned long long)ep->ext_nbytes);
        return RT_JOINT_BAD;
    }
    left = ep->ext_nbytes - RT_JOINT_DOUBLES_BYTES;
    end1 = (const uint8_t *)memchr(b + RT_JOINT_DOUBLES_BYTES, '\0', left);
    // If the first zero byte is the last byte of the body, the second search covers 0 bytes and
    // finds nothing, so path 2 is the one reported. With the first missing, end2 keeps its NULL
    // and path 1 is reported.
    if (end1)
        end2 = (const uint8_t *)memchr(end1 + 1, '\0', (size_t)(b + ep->ext_nbytes - end1 - 1));
    if (!end1 || !end2) {
        ku_log("rt_joint_import5: reference path %d has no terminating zero byte\n", end1 ? 2 : 1);
        return RT_JOINT_BAD;
    }
    *p1 = (const char *)b + RT_JOINT_DOUBLES_BYTES;
    *n1 = (size_t)(end1 - (b + RT_JOINT_DOUBLES_BYTES));
    *p2 = (const char *)end1 + 1;
    *n2 = (size_t)(end2 - end1 - 1);
    return RT_PRIM_OK;
}

// Everything is worked out in locals first, and ip gets its record only once no check is left to
// fail, so a refused body leaves nothing to free. A null mat means identity.
int rt_joint_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                     const struct db_i *dbip, struct resource *resp)
{
    struct rt_joint_internal *jip;
    fastf_t vec[JOINT_NDOUBLES];
    point_t loc;
    vect_t v1, v2;
    const char *p1, *p2;
    size_t n1, n2;

    (void)resp;
    if (dbip)
        RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    if (!mat)
        mat = kn_mat_identity;
    // Must come before ku_cv_ntohd, which takes no length of the body and relies on this check. p1
    // and p2 point into ep's buffer and have no storage of their own.
    if (joint_paths(ep, &p1, &n1, &p2, &n2) != RT_PRIM_OK)
        return RT_JOINT_BAD;
    if (mat[15] > -JOINT_SCALE_MIN && mat[15] < JOINT_SCALE_MIN) {
        ku_log("rt_joint_import5, scale factor near zero.\n"); /* fixed text */
        return RT_JOINT_BAD;
    }
    ku_cv_ntohd(vec, ep->ext_buf, JOINT_NDOUBLES);
    // The location is carried as a point and the two directions as vectors. The matrix may change
    // their lengths, so they are made unit after this step and not before.
    KN_MAT4X3PNT(loc, mat, &vec[0]);
    KN_MAT4X3VEC(v1, mat, &vec[3]);
    KN_MAT4X3VEC(v2, mat, &vec[6]);
    /* fixed texts */
    if (joint_normalize(v1, "rt_joint_import5:  bad vector1, len=%g\n") != RT_PRIM_OK ||
        joint_normalize(v2, "rt_joint_import5:  bad vector2, len=%g\n") != RT_PRIM_OK)
        return RT_JOINT_BAD;
    jip = (struct rt_joint_internal *)rt_prim_new_internal(ip, ID_JOINT);
    KN_VMOVE(jip->location, loc);
    KN_VMOVE(jip->vector1, v1);
    KN_VMOVE(jip->vector2, v2);
    // The value is taken as stored; the matrix does not touch it.
    jip->value = vec[9];
    // Both strings must be initialised before text goes in, and rt_joint_ifree tells by their
    // magic whether there is anything to release.
    ku_vls_init(&jip->reference_path_1);
    ku_vls_init(&jip->reference_path_2);
    ku_vls_strncpy(&jip->reference_path_1, p1, n1);
    ku_vls_strncpy(&jip->reference_path_2, p2, n2);
    return RT_PRIM_OK;
}

/* The record of ip, checked. */
static struct rt_joint_internal *joint_record(const struct rt_db_internal *ip)
{
    struct rt_joint_internal *jip;

    // The header is checked before idb_ptr is read from it, and the record before a caller can use
    // its fields.
    RT_CK_DB_INTERNAL(ip);
    jip = (struct rt_joint_internal *)ip->idb_ptr;
    RT_CK_JOINT(jip);
    return jip;
}

// Writes the layout that rt_joint_import5 reads: the doubles, then each path followed by a zero
// byte. The buffer is allocated here and passes to the caller in ep.
int rt_joint_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip, struct resource *resp)
{
    const struct rt_joint_internal *jip;
    fastf_t vec[JOINT_NDOUBLES];
    size_t n1, n2;
    uint8_t *b;

    (void)resp;
    if (!rt_prim_export_mine(ip, dbip, ID_JOINT, ID_JOINT))
        return RT_JOINT_BAD;
    jip = joint_record(ip);
    n1 = ku_vls_strlen(&jip->reference_path_1);
    n2 = ku_vls_strlen(&jip->reference_path_2);
    // Only the location is a length, so only it is scaled: with local2mm 25.4, a coordinate of 2
    // is stored as 50.8. The unit directions and the value go out unchanged.
    KN_VSCALE(&vec[0], jip->location, local2mm);
    KN_VMOVE(&vec[3], jip->vector1);
    KN_VMOVE(&vec[6], jip->vector2);
    vec[9] = jip->value;
    KU_EXTERNAL_INIT(ep);
    // The 2 is for the zero bytes that end the paths: texts of 3 and 1 bytes take 3 + 1 + 2 = 6
    // bytes after the doubles.
    ep->ext_nbytes = RT_JOINT_DOUBLES_BYTES + n1 + n2 + 2;
    // The zeroed allocation supplies both terminators, as the copies below move only the n1 and n2
    // text bytes. An empty path is then just its zero byte.
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "joint external");
    b = ep->ext_buf;
    ku_cv_htond(b, vec, JOINT_NDOUBLES);
    memcpy(b + RT_JOINT_DOUBLES_BYTES, ku_vls_addr(&jip->reference_path_1), n1);
    // The extra 1 steps over the zero byte that ends the first path.
    memcpy(b + RT_JOINT_DOUBLES_BYTES + n1 + 1, ku_vls_addr(&jip->reference_path_2), n2);
    return RT_PRIM_OK;
}

/* The checks of the two refused version 4 slots. */
static int joint_no_v4(const struct rt_db_internal *ip, const struct ku_external *ep,
                       const struct db_i *dbip)
{
    // Null arguments are accepted here; only those given are checked, and the result is a refusal
    // either way.
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    if (ep)
        KU_CK_EXTERNAL(ep);
    if (dbip)
        RT_CK_DBI(dbip);
    return RT_JOINT_BAD;
}

int rt_joint_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                     const struct db_i *dbip, struct resource *resp)
{
    (void)mat;
    (void)resp;
    return joint_no_v4(ip, ep, dbip);
}

int rt_joint_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip, struct resource *resp)
{
    (void)local2mm;
    (void)resp;
    return joint_no_v4(ip, ep, dbip);
}

void rt_joint_ifree(struct rt_db_internal *ip)
{
    struct rt_joint_internal *jip = joint_record(ip);

    /* a record fresh from rt_prim_new_internal holds no texts yet */
    if (jip->reference_path_1.vls_magic == KU_VLS_MAGIC)
        ku_vls_free(&jip->reference_path_1);
    if (jip->reference_path_2.vls_magic == KU_VLS_MAGIC)
        ku_vls_free(&jip->reference_path_2);
    // The mark is cleared before the memory is given back, and ip then drops its pointer so that
    // it does not keep the address of a freed record.
    jip->magic = 0;
    ku_free(jip, "joint ifree");
    ip->idb_ptr = NULL;
}

// Appends the type name and location, converted by mm2local, and stops there unless verbose is
// set. The directions and value are printed without unit conversion.
int rt_joint_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                      double mm2local)
{
    const struct rt_joint_internal *jip = joint_record(ip);
    const fastf_t *a = jip->vector1, *b = jip->vector2;

    /* fixed texts, to the end of the function */
    ku_vls_strcat(str, "joint\n");
    ku_vls_printf(str, "\tV (%g, %g, %g)\n", rt_prim_snap(jip->location[0] * mm2local),
                  rt_prim_snap(jip->location[1] * mm2local),
                  rt_prim_snap(jip->location[2] * mm2local));
    if (!verbose)
        return RT_PRIM_OK;
    ku_vls_printf(str, "\tV1 (%g %g %g) V2 (%g %g %g) A=%g RP1=%s RP2=%s\n", rt_prim_snap(a[0]),
                  rt_prim_snap(a[1]), rt_prim_snap(a[2]), rt_prim_snap(b[0]), rt_prim_snap(b[1]),
                  rt_prim_snap(b[2]), rt_prim_snap(jip->value), ku_vls_addr(&jip->reference_path_1),
                  ku_vls_addr(&jip->reference_path_2));
    return RT_PRIM_OK;
}

// A joint offers no parameters: ps is left untouched and the call still succeeds.
int rt_joint_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_PRIM_OK;
}

// Copies the record into a joint_specific that stp owns through st_specific until rt_joint_free
// releases it.
int rt_joint_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_joint_internal *jip;
    struct joint_specific *js;

    if (rtip)
        RT_CK_RTI(rtip);
    jip = joint_record(ip);
    RT_CK_SOLTAB(stp);
    js = (struct joint_specific *)ku_calloc(1, sizeof(*js), "joint_specific");
    KN_VMOVE(js->location, jip->location);
    KN_VMOVE(js->vector1, jip->vector1);
    KN_VMOVE(js->vector2, jip->vector2);
    js->value = jip->value;
    /* the internal form is released after preparation */
    js->reference_path_1 = ku_vls_strdup(&jip->reference_path_1);
    js->reference_path_2 = ku_vls_strdup(&jip->reference_path_2);
    stp->st_specific = js;
    // Zero box, centre and radii give the joint no extent, in keeping with rt_joint_shot, which
    // never reports a hit.
    KN_VSETALL(stp->st_min, 0.0);
    KN_VSETALL(stp->st_max, 0.0);
    KN_VSETALL(stp->st_center, 0.0);
    stp->st_aradius = 0.0;
    stp->st_bradius = 0.0;
    return RT_PRIM_OK;
}

// Returns 0 for any ray and leaves seghead alone, so a joint adds no segments.
int rt_joint_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    (void)seghead;
    if (stp)
        RT_CK_SOLTAB(stp);
    if (rp)
        RT_CK_RAY(rp);
    if (ap)
        RT_CK_APPLICATION(ap);
    return 0;
}

void rt_joint_print(const struct soltab *stp)
{
    const struct joint_specific *js = (const struct joint_specific *)stp->st_specific;

    /* fixed texts, to the end of the function */
    if (!js) {
        // st_dp may be null as well, in which case a question mark stands in for the name.
        ku_log("joint(%s):  no data?\n", stp->st_dp ? stp->st_dp->d_namep : "?");
        return;
    }
    // The coordinates go straight to stderr, while the paths and the value below go through
    // ku_log, so the output uses two channels.
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Location", js->location[0], js->location[1],
            js->location[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Vector1", js->vector1[0], js->vector1[1],
            js->vector1[2]);
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Vector2", js->vector2[0], js->vector2[1],
            js->vector2[2]);
    ku_log("reference_path_1 = %s\n", js->reference_path_1);
    ku_log("reference_path_2 = %s\n", js->reference_path_2);
    ku_log("Value = %f\n", js->value);
}

// Since rt_joint_shot yields no hits, arriving here means a caller is wrong, and the function
// bombs whatever its arguments.
void rt_joint_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    if (hitp)
        RT_CK_HIT(hitp);
    if (stp)
        RT_CK_SOLTAB(stp);
    if (rp)
        RT_CK_RAY(rp);
    ku_bomb("rt_grp_norm: joints should never be hit.\n"); /* fixed text */
}

void rt_joint_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    // A null cvp asks for nothing and returns quietly; any other call ends in ku_bomb.
    if (!cvp)
        return;
    if (hitp)
        RT_CK_HIT(hitp);
    if (stp)
        RT_CK_SOLTAB(stp);
    ku_bomb("rt_grp_curve: nobody should be asking for curve of a joint.\n"); /* fixed text */
}

void rt_joint_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    if (ap)
        RT_CK_APPLICATION(ap);
    if (stp)
        RT_CK_SOLTAB(stp);
    if (hitp)
        RT_CK_HIT(hitp);
    // Only a caller that wants a result is stopped; with a null uvp the function just returns.
    if (uvp)
        ku_bomb("rt_grp_uv: nobody should be asking for UV of a joint.\n"); /* fixed text */
}

void rt_joint_free(struct soltab *stp)
{
    struct joint_specific *js = (struct joint_specific *)stp->st_specific;

    // Nothing to release if preparation never ran or this was already called, since st_specific is
    // nulled at the end.
    if (!js)
        return;
    // The two path copies made by rt_joint_prep go first, because their pointers live inside js.
    ku_free(js->reference_path_1, "joint path");
    ku_free(js->reference_path_2, "joint path");
    ku_free(js, "joint_specific");
    stp->st_specific = NULL;
}

int rt_joint_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                  const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_joint_internal *jip;
    const double r = JOINT_PLOT_RADIUS;
    const vect_t x = { r, 0, 0 }, y = { 0, r, 0 }, z = { 0, 0, r };
    // Each pair of radius vectors spans one circle about the location, in the xy, yz and xz
    // planes. For a location of (10, 0, 0) the xy circle runs through (15, 0, 0) and (10, 5, 0).
    const fastf_t *axes[3][2] = { { x, y }, { y, z }, { x, z } };
    point_t pts[16];
    int i;

    (void)ttol;
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    jip = joint_record(ip);
    // Every circle is 16 points whatever the tolerances, which are ignored; pts is reused because
    // each circle is plotted before the next is computed.
    for (i = 0; i < 3; i++) {
        rt_ell_16_points(pts, jip->location, axes[i][0], axes[i][1]);
        prim_plot_16(vhead, pts);
    }
    return RT_PRIM_OK;
}

int rt_joint_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                  const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    (void)m;
    (void)ttol;
    (void)tol;
    // The caller's region is nulled ahead of the refusal, so it never keeps a stale pointer; r
    // itself may be null.
    if (r)
        *r = NULL;
    joint_record(ip);
    return RT_JOINT_BAD;
}

void rt_joint_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    (void)tol;
    // Called for its checks alone. With no return value, the null left in *b is how the caller
    // learns that there is no B-rep.
    joint_record(ip);
    if (b)
        *b = NULL;
}
