/*
 * pnts.cpp: every slot of the point cloud row: the version 5 body,
 * release, describe, box and preparation, the wireframe and the B-rep
 * (none).
 *
 * Invariant: what import builds export can write: the kind is 0 to 7, the
 * list holds count records of that kind and every colour lies within 0
 * to 1.  The body comes from a file: its header and every point must lie
 * inside it (64-bit sums) before anything is allocated.
 */
#include "virer/primitives/pnts.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/color.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/ell_plot.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"

// 3 for position, 3 for colour, 1 for scale and 3 for the normal make 10. The vals buffers of
// import and export have this size, so a new stored member must raise it.
#define PNTS_MAX_VALUES 10 /* position, colour, scale, normal */

/* Where the members of a kind's record lie (0: the kind has none). */
struct pnts_layout {
    // An offset of 0 can mean "none" because the list links sit at the start of every record, so
    // no real member lies there. size is the whole record, links included, and is unrelated to the
    // stored size from rt_pnts_point_bytes.
    size_t size, color, scale, normal;
};

#define PNTS_LAYOUT(T, c, s, n)                                                                    \
    {                                                                                              \
        sizeof(struct T), c, s, n                                                                  \
    }
// Indexed by kind. The order of the rows must agree with the bits tested in rt_pnts_point_bytes:
// if a row had a member whose bit is not set, pnts_values would produce more doubles than the
// space reserved for a point.
static const struct pnts_layout pnts_layouts[RT_PNT_KINDS] = {
    PNTS_LAYOUT(pnt, 0, 0, 0),
    PNTS_LAYOUT(pnt_color, offsetof(struct pnt_color, c), 0, 0),
    PNTS_LAYOUT(pnt_scale, 0, offsetof(struct pnt_scale, s), 0),
    PNTS_LAYOUT(pnt_color_scale, offsetof(struct pnt_color_scale, c),
                offsetof(struct pnt_color_scale, s), 0),
    PNTS_LAYOUT(pnt_normal, 0, 0, offsetof(struct pnt_normal, n)),
    PNTS_LAYOUT(pnt_color_normal, offsetof(struct pnt_color_normal, c), 0,
                offsetof(struct pnt_color_normal, n)),
    PNTS_LAYOUT(pnt_scale_normal, 0, offsetof(struct pnt_scale_normal, s),
                offsetof(struct pnt_scale_normal, n)),
    PNTS_LAYOUT(pnt_color_scale_normal, offsetof(struct pnt_color_scale_normal, c),
                offsetof(struct pnt_color_scale_normal, s),
                offsetof(struct pnt_color_scale_normal, n)),
};

// Must pass before a kind is used as an index into pnts_layouts or pnts_headers.
static int pnts_kind_known(int kind)
{
    return kind >= 0 && kind < RT_PNT_KINDS;
}

// Bytes one point takes in the stored body, where each value is an 8-byte double. A bare position
// takes 8 * 3 = 24, position and colour 48, all members 80. An unknown kind gives 0, so a caller
// that divides by the result has to check the kind first.
size_t rt_pnts_point_bytes(int kind)
{
    if (!pnts_kind_known(kind))
        return 0;
    return 8 * (3 + ((kind & RT_PNT_COLOR) ? 3 : 0) + ((kind & RT_PNT_SCALE) ? 1 : 0) +
                ((kind & RT_PNT_NORMAL) ? 3 : 0));
}

static void pnts_unknown_kind(int kind)
{
    ku_log("ERROR: unknown points primitive type (type=%d)\n", kind); /* fixed text */
}

/* The members of record rec as kind k's layout places them. */
static fastf_t *pnts_v(void *rec)
{
    // Every kind's record is read through struct pnt, which needs v to lie at the same place in
    // all eight structs.
    return ((struct pnt *)rec)->v;
}
// Like the scale and normal accessors below, valid only when the layout's offset is not 0. With 0
// the pointer would land on the list links, and a write through it would break the list.
static struct ku_color *pnts_color(void *rec, const struct pnts_layout *lay)
{
    return (struct ku_color *)((char *)rec + lay->color);
}
static fastf_t *pnts_scale(void *rec, const struct pnts_layout *lay)
{
    return (fastf_t *)((char *)rec + lay->scale);
}
static fastf_t *pnts_normal(void *rec, const struct pnts_layout *lay)
{
    return (fastf_t *)((char *)rec + lay->normal);
}

/* A colour whose components all lie within 0 to 1, else black: whatever
 * is read can be written again. */
static void pnts_set_color(struct ku_color *c, const fastf_t rgb[3])
{
    int i;

    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused as well. One bad component drops the whole colour: (0.2, 1.5, 0) is not clamped.
    // Nothing is written on refusal, so the black comes from the zeroed record that
    // pnts_read_point allocates.
    for (i = 0; i < 3; i++)
        if (!(rgb[i] >= 0.0 && rgb[i] <= 1.0))
            return;
    ku_color_from_rgb_floats(c, rgb);
}

/* A new record of the layout filled from the stored values. */
static void *pnts_read_point(const fastf_t *vals, const struct pnts_layout *lay, const fastf_t *mat)
{
    // Zeroed memory matters here, as pnts_set_color may leave the colour untouched.
    void *rec = ku_calloc(1, lay->size, "pnts point");
    // at walks vals in stored order: position, colour, scale, normal, with absent members taking
    // no room. pnts_values packs in the same order, and the two must change together. For a kind
    // with scale and normal, the scale is vals[3] and the normal starts at vals[4].
    size_t at = 3;

    // The position goes through the full matrix, translation included, while the normal below is
    // turned as a direction and ignores translation.
    KN_MAT4X3PNT(pnts_v(rec), mat, vals);
    if (lay->color) {
        pnts_set_color(pnts_color(rec, lay), &vals[at]);
        at += 3;
    }
    if (lay->scale)
        *pnts_scale(rec, lay) = vals[at++];
    if (lay->normal)
        KN_MAT4X3VEC(pnts_normal(rec, lay), mat, &vals[at]);
    return rec;
}

/* Release every record after head, then head. */
static void pnts_free_list(struct ku_list *head)
{
    // Each pass unlinks the first record before freeing it, so head->forw moves on and freed links
    // are never read. The link pointer is also the address ku_calloc returned, because the links
    // open the record.
    while (head->forw != head) {
        struct ku_list *l = head->forw;
        ku_list_dequeue(l);
        ku_free(l, "pnts point");
    }
    ku_free(head, "pnts head");
}

/* The header fields of ep: RT_PRIM_OK, or RT_PNTS_BAD with a message
 * when the body cannot hold the header or the points it announces. */
static int pnts_read_header(const struct ku_external *ep, double *scale, int *kind, uint32_t *count)
{
    const uint8_t *b = ep->ext_buf;

    // Must come first, as the reads below reach up to b[13].
    if (ep->ext_nbytes < RT_PNTS_HEADER_BYTES || !b) {
        ku_log("rt_pnts_import5: body of %llu bytes holds no header\n",
               (unsigned long long)ep->ext_nbytes);
        return RT_PNTS_BAD;
    }
    // Header layout, big-endian: bytes 0 to 7 scale, 8 and 9 kind, 10 to 13 count. Count bytes 0,
    // 0, 1, 2 give 258. rt_pnts_export5 writes the same positions.
    ku_cv_ntohd(scale, b, 1);
    *kind = (int)((unsigned)b[8] << 8 | b[9]);
    *count = (uint32_t)b[10] << 24 | (uint32_t)b[11] << 16 | (uint32_t)b[12] << 8 | b[13];
    // Has to precede the length test: an unknown kind has a point size of 0, and the division
    // there would divide by zero.
    if (!pnts_kind_known(*kind)) {
        pnts_unknown_kind(*kind);
        return RT_PNTS_BAD;
    }
    // Dividing the room by the point size avoids a product that could overflow. With 100 bytes
    // after the header and 24-byte points, 4 whole points fit, so a count of 5 is refused. A count
    // of 4 passes and the 4 left-over bytes are ignored.
    if ((ep->ext_nbytes - RT_PNTS_HEADER_BYTES) / rt_pnts_point_bytes(*kind) < *count) {
        ku_log("rt_pnts_import5: body of %llu bytes is too short for %u points\n",
               (unsigned long long)ep->ext_nbytes, (unsigned)*count);
        return RT_PNTS_BAD;
    }
    return RT_PRIM_OK;
}

int rt_pnts_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    struct rt_pnts_internal *pip;
    const struct pnts_layout *lay;
    double scale;
    int kind;
    uint32_t count, i;
    size_t bytes;

    (void)resp;
    if (dbip)
        RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    if (!mat)
        mat = kn_mat_identity;
    // The body is judged before the record is made, so a refusal returns with nothing allocated
    // here.
    if (pnts_read_header(ep, &scale, &kind, &count) != RT_PRIM_OK)
        return RT_PNTS_BAD;
    pip = (struct rt_pnts_internal *)rt_prim_new_internal(ip, ID_PNTS);
    pip->scale = scale;
    pip->kind = kind;
    pip->count = count;
    // An empty cloud gets no list head. This is why the slots that walk the points test count as
    // well as the pointer beforehand.
    if (count == 0)
        return RT_PRIM_OK;
    lay = &pnts_layouts[kind];
    bytes = rt_pnts_point_bytes(kind);
    // The head is allocated at full record size but serves only as the list's anchor. It holds no
    // point, and walks start at head->forw and stop on reaching the head again.
    pip->points = (struct ku_list *)ku_calloc(1, lay->size, "pnts head");
    ku_list_init(pip->points);
    for (i = 0; i < count; i++) {
        fastf_t vals[PNTS_MAX_VALUES];
        void *rec;

        // The index is widened to 64 bits before the multiplication. With colour, bytes is 48, so
        // point 2 starts 96 bytes after the header and 6 doubles are converted.
        ku_cv_ntohd(vals, ep->ext_buf + RT_PNTS_HEADER_BYTES + (uint64_t)i * bytes, bytes / 8);
        rec = pnts_read_point(vals, lay, mat);
        ku_list_append(pip->points, (struct ku_list *)rec);
    }
    return RT_PRIM_OK;
}

/* The record of ip, checked. */
static struct rt_pnts_internal *pnts_record(const struct rt_db_internal *ip)
{
    struct rt_pnts_internal *pip;

    RT_CK_DB_INTERNAL(ip);
    pip = (struct rt_pnts_internal *)ip->idb_ptr;
    RT_CK_PNTS(pip);
    return pip;
}

/* The stored values of record rec, lengths scaled by f; their count. */
static size_t pnts_values(fastf_t *vals, void *rec, const struct pnts_layout *lay, double f)
{
    size_t at = 3;

    // The reverse of pnts_read_point. The factor applies to position, scale and normal, never to
    // colour. The count returned is 3 for a bare position and 10 with all members, which is
    // rt_pnts_point_bytes / 8 for a known kind.
    KN_VSCALE(vals, pnts_v(rec), f);
    if (lay->color) {
        ku_color_to_rgb_floats(pnts_color(rec, lay), &vals[at]);
        at += 3;
    }
    if (lay->scale)
        vals[at++] = *pnts_scale(rec, lay) * f;
    if (lay->normal) {
        KN_VSCALE(&vals[at], pnts_normal(rec, lay), f);
        at += 3;
    }
    return at;
}

int rt_pnts_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp)
{
    const struct rt_pnts_internal *pip;
    const struct pnts_layout *lay;
    size_t bytes;
    uint8_t *b;

    (void)resp;
    if (!rt_prim_export_mine(ip, dbip, ID_PNTS, ID_PNTS))
        return RT_PNTS_BAD;
    pip = pnts_record(ip);
    // The kind may have been set by something other than import, so it is checked again before it
    // indexes the layout table and sizes the buffer.
    if (!pnts_kind_known(pip->kind)) {
        pnts_unknown_kind(pip->kind);
        return RT_PNTS_BAD;
    }
    lay = &pnts_layouts[pip->kind];
    bytes = rt_pnts_point_bytes(pip->kind);
    KU_EXTERNAL_INIT(ep);
    ep->ext_nbytes = RT_PNTS_HEADER_BYTES + (uint64_t)pip->count * bytes;
    // Zero-filled, so if the list holds fewer records than count, the points left over are stored
    // as zeros and the body still has the length its header announces.
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "pnts external");
    b = ep->ext_buf;
    ku_cv_htond(b, &pip->scale, 1);
    b[8] = (uint8_t)(pip->kind >> 8);
    b[9] = (uint8_t)pip->kind;
    b[10] = (uint8_t)(pip->count >> 24);
    b[11] = (uint8_t)(pip->count >> 16);
    b[12] = (uint8_t)(pip->count >> 8);
    b[13] = (uint8_t)pip->count;
    if (pip->count == 0 || !pip->points)
        return RT_PRIM_OK;
    b += RT_PNTS_HEADER_BYTES;
    {
        struct ku_list *l;
        uint32_t i = 0;

        // Two stops are needed: the head ends a list shorter than count, and the test on i keeps a
        // longer one from writing past the buffer, which has room for exactly count points.
        for (l = pip->points->forw; l != pip->points && i < pip->count; l = l->forw, i++) {
            fastf_t vals[PNTS_MAX_VALUES];
            size_t n = pnts_values(vals, l, lay, local2mm);
            ku_cv_htond(b + (uint64_t)i * bytes, vals, n);
        }
    }
    return RT_PRIM_OK;
}

void rt_pnts_ifree(struct rt_db_internal *ip)
{
    struct rt_pnts_internal *pip;

    RT_CK_DB_INTERNAL(ip);
    pip = (struct rt_pnts_internal *)ip->idb_ptr;
    RT_CK_PNTS(pip);
    // The list goes before pip, which holds the pointer to its head. Clearing idb_ptr at the end
    // leaves ip without a dangling record.
    if (pip->points)
        pnts_free_list(pip->points);
    pip->points = NULL;
    pip->magic = 0;
    ku_free(pip, "pnts ifree");
    ip->idb_ptr = NULL;
}

/* Header line of each kind; fixed texts. */
static const char *const pnts_headers[RT_PNT_KINDS] = {
    "point#, (point)\n",
    "point#, (point), (color)\n",
    "point#, (point), (scale)\n",
    "point#, (point), (color), (scale)\n",
    "point#, (point), (normal)\n",
    "point#, (point), (color), (normal)\n",
    "point#, (point), (scale), (normal)\n",
    "point#, (point), (color), (scale), (normal)\n",
};

/* One point line: number, position times mm2local, members as held. */
static void pnts_describe_point(struct ku_vls *str, unsigned long num, void *rec,
                                const struct pnts_layout *lay, double mm2local)
{
    const fastf_t *v = pnts_v(rec);

    /* fixed texts, to the end of the function */
    ku_vls_printf(str, "%lu, \t (%f %f %f)", num, v[0] * mm2local, v[1] * mm2local,
                  v[2] * mm2local);
    if (lay->color) {
        const double *c = pnts_color(rec, lay)->buc_rgb;
        ku_vls_printf(str, ", (%f %f %f)", c[0], c[1], c[2]);
    }
    if (lay->scale)
        ku_vls_printf(str, ", (%f)", *pnts_scale(rec, lay));
    if (lay->normal) {
        const fastf_t *n = pnts_normal(rec, lay);
        ku_vls_printf(str, ", (%f %f %f)", n[0], n[1], n[2]);
    }
    ku_vls_strcat(str, "\n");
}

// Returns RT_PNTS_TEXT when it stops after the title (not verbose) or at an unknown kind,
// otherwise RT_PRIM_OK. An empty cloud returns before its kind is looked at.
int rt_pnts_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local)
{
    const struct rt_pnts_internal *pip = pnts_record(ip);
    struct ku_list *l;
    unsigned long num = 0;

    ku_vls_strcat(str, "Point Cloud (PNTS)\n"); /* fixed text */
    if (!verbose)
        return RT_PNTS_TEXT;
    ku_vls_printf(str, "Total number of points: %lu\nDefault scale: %f\n",
                  (unsigned long)pip->count, pip->scale); /* fixed text */
    if (pip->count == 0)
        return RT_PRIM_OK;
    if (!pnts_kind_known(pip->kind)) {
        pnts_unknown_kind(pip->kind);
        return RT_PNTS_TEXT;
    }
    ku_vls_strcat(str, pnts_headers[pip->kind]);
    if (!pip->points)
        return RT_PRIM_OK;
    // Points are numbered from 1, and the walk follows the list to its end, not count.
    for (l = pip->points->forw; l != pip->points; l = l->forw)
        pnts_describe_point(str, ++num, l, &pnts_layouts[pip->kind], mm2local);
    return RT_PRIM_OK;
}

// Widens a box the caller has already set up; it never resets it. With p[0] = 5 and r = 2 the x
// range must cover 3 to 7. A radius of 0, a negative one or a NaN counts the bare point. A null
// argument changes nothing.
void rt_pnts_grow_box(const fastf_t *p, double r, fastf_t *min, fastf_t *max)
{
    int i;

    if (!p || !min || !max)
        return;
    for (i = 0; i < 3; i++) {
        double lo = r > 0 ? p[i] - r : p[i], hi = r > 0 ? p[i] + r : p[i];
        if (lo < min[i])
            min[i] = lo;
        if (hi > max[i])
            max[i] = hi;
    }
}

int rt_pnts_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_pnts_internal *pip = pnts_record(ip);
    struct ku_list *l;

    (void)tol;
    // min and max are left as the caller had them when there is nothing to bound.
    if (pip->count == 0 || !pip->points)
        return RT_PRIM_OK;
    // The box starts inside out, so the first point replaces both ends on every axis.
    KN_VSETALL(*min, INFINITY);
    KN_VSETALL(*max, -INFINITY);
    for (l = pip->points->forw; l != pip->points; l = l->forw)
        rt_pnts_grow_box(pnts_v(l), pip->scale, *min, *max);
    return RT_PRIM_OK;
}

int rt_pnts_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_pnts_internal *pip = pnts_record(ip);

    RT_CK_SOLTAB(stp);
    if (rtip)
        RT_CK_RTI(rtip);
    /* An empty cloud keeps the engine's empty box and radius 0: the
     * loader drops it rather than bound an empty box. */
    if (pip->count == 0 || !pip->points)
        return RT_PRIM_OK;
    // The box is filled in before rt_prim_bound_spheres is given stp. Passing NULL without an rtip
    // is fine, since rt_pnts_bbox does not use the tolerance.
    rt_pnts_bbox(ip, &stp->st_min, &stp->st_max, rtip ? &rtip->rti_tol : NULL);
    rt_prim_bound_spheres(stp);
    return RT_PRIM_OK;
}

void rt_pnts_print(const struct soltab *stp)
{
    (void)stp;
}

/* Three strokes of half-length 1 through v, along x, y and z. */
static void pnts_plot_cross(struct ku_list *vhead, const fastf_t *v)
{
    struct ku_list *fr = rt_vlfree();
    int axis;

    // Both ends restart from v for each axis, so only one coordinate differs. For v = (1, 2, 3)
    // the x stroke runs from (0, 2, 3) to (2, 2, 3).
    for (axis = 0; axis < 3; axis++) {
        point_t a, b;
        KN_VMOVE(a, v);
        KN_VMOVE(b, v);
        a[axis] -= 1.0;
        b[axis] += 1.0;
        kn_vlist_append(vhead, fr, a, KN_VLIST_LINE_MOVE);
        kn_vlist_append(vhead, fr, b, KN_VLIST_LINE_DRAW);
    }
}

/* A sphere wireframe of radius r about v. */
static void pnts_plot_sphere(struct ku_list *vhead, const fastf_t *v, double r,
                             const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    struct rt_ell_internal ell;
    struct rt_db_internal tmp;

    // ell and the tmp wrapper live on the stack and exist just so that rt_ell_plot can draw them.
    // tmp must not be handed to a release slot, which would free stack memory.
    memset(&ell, 0, sizeof(ell));
    ell.magic = RT_ELL_INTERNAL_MAGIC;
    KN_VMOVE(ell.v, v);
    // Three perpendicular half-axes of equal length r make the ellipsoid a sphere.
    KN_VSET(ell.a, r, 0, 0);
    KN_VSET(ell.b, 0, r, 0);
    KN_VSET(ell.c, 0, 0, r);
    rt_db_internal_init(&tmp);
    tmp.idb_major_type = 1;
    tmp.idb_type = ID_ELL;
    tmp.idb_meth = &OBJ[ID_ELL];
    tmp.idb_ptr = &ell;
    rt_ell_plot(vhead, &tmp, ttol, tol, NULL);
}

int rt_pnts_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                 const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_pnts_internal *pip;
    struct ku_list *l;

    (void)info;
    KU_CK_LIST_HEAD(vhead);
    pip = pnts_record(ip);
    if (pip->count == 0 || !pip->points)
        return RT_PRIM_OK;
    for (l = pip->points->forw; l != pip->points; l = l->forw) {
        // The choice depends on the cloud's own scale, so one cloud is drawn entirely as spheres
        // or entirely as crosses; a scale held by a single point plays no part.
        if (pip->scale > 0)
            pnts_plot_sphere(vhead, pnts_v(l), pip->scale, ttol, tol);
        else
            pnts_plot_cross(vhead, pnts_v(l));
    }
    return RT_PRIM_OK;
}

void rt_pnts_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    (void)tol;
    // Called only for its checks on ip; the result is not needed.
    pnts_record(ip);
    if (b)
        *b = NULL;
}
