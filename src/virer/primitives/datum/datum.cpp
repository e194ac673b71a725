/*
 * datum.cpp: every slot of the datum set row: the version 5 body,
 * release, describe, the ray slots of an object without volume, the
 * wireframe markers and the refused tessellation.
 *
 * Invariant: an imported set holds at least one datum.  The body comes
 * from a file: every field is checked to lie inside it (64-bit sums)
 * before it is read, and a body that cannot make a set is -1 with a
 * message, with nothing left allocated and ip untouched.
 */
#include "virer/primitives/datum.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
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
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"

// Converts a datum set between its stored body and a linked chain of records on idb_ptr, and
// presents that chain as text and wireframe. Import reads a count, then packed records of up to 7
// big-endian doubles, one chain node for each; export walks the chain and writes the same layout.
// A datum's kind is not a field of the record: rt_datum_kind derives it from w and dir, and
// export, describe and plot branch on the result. The ray slots report no hits and tessellation is
// refused.
#define DATUM_COUNT_BYTES 4
#define DATUM_PLANE_TOL   1e-77
#define DATUM_HEAD_LEN    0.95 /* the arrow head's base, as a share of dir */
// Half the side of the head's base square, as a share of dir: the head takes the last 1 - 0.95 =
// 0.05 of dir, and 0.3 of that is 0.015.
#define DATUM_HEAD_SIDE   (0.05 * 0.3)
#define DATUM_POINT_SIZE  5.0

// Tests w first: a w outside the band around zero makes a plane whatever dir holds, then a dir of
// nonzero length makes a line, and the rest are points. The stored value count plays no part, so a
// record read with 7 values and w = 0 is a line, or a point when dir is zero too. Export writes
// the result as the number of doubles that follow, so the constants must stay equal to those
// counts.
int rt_datum_kind(const struct rt_datum_internal *dp)
{
    // A negated range test, so that a NaN w, which fails both comparisons, counts as a plane.
    if (!(dp->w > -DATUM_PLANE_TOL && dp->w < DATUM_PLANE_TOL))
        return RT_DATUM_PLANE;
    if (KN_MAGNITUDE(dp->dir) > 0.0)
        return RT_DATUM_LINE;
    return RT_DATUM_POINT;
}

// Big-endian, from any alignment: 00 00 00 07 gives 7. Each byte is widened before its shift to
// keep a high first byte out of the sign bit of int.
static uint32_t datum_get32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

static void datum_put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

/* Release the chain from head on. */
static void datum_free_chain(struct rt_datum_internal *head)
{
    while (head) {
        // The link is fetched before the node is cleared and freed.
        struct rt_datum_internal *next = head->next;
        head->next = NULL;
        head->magic = 0;
        ku_free(head, "datum ifree");
        head = next;
    }
}

/* One datum of n stored values vals, placed through mat. */
static struct rt_datum_internal *datum_make(const fastf_t vals[RT_DATUM_PLANE], uint32_t n,
                                            const fastf_t *mat)
{
    struct rt_datum_internal *dp =
        (struct rt_datum_internal *)ku_calloc(1, sizeof(*dp), "rt_datum_internal");

    dp->magic = RT_DATUM_INTERNAL_MAGIC;
    // Thresholds, not exact counts: fewer than 3 values leave v at zero from the calloc, and 4 or
    // 5 fill v only. The caller sets just the first n entries of vals, so none past them may be
    // read.
    if (n >= 3)
        KN_MAT4X3PNT(dp->v, mat, &vals[0]);
    if (n >= 6)
        KN_MAT4X3VEC(dp->dir, mat, &vals[3]);
    // Not placed through mat: w is a factor on the length of dir, which has already been
    // transformed.
    if (n == RT_DATUM_PLANE)
        dp->w = vals[6];
    return dp;
}

/* The chain of count datums stored from byte 4 of ep, or NULL (nothing
 * allocated) with a message when one does not fit or is not a datum. */
static struct rt_datum_internal *datum_read_chain(const struct ku_external *ep, uint32_t count,
                                                  const fastf_t *mat)
{
    // tail points at the link to fill next, first head and then the last node's next, so the
    // stored order is kept and the first datum needs no special case.
    struct rt_datum_internal *head = NULL, **tail = &head;
    uint64_t at = DATUM_COUNT_BYTES;
    uint32_t i;

    for (i = 0; i < count; i++) {
        fastf_t vals[RT_DATUM_PLANE];
        uint32_t n;

        // at moves on only after a check, so it stays within ext_nbytes and the unsigned
        // difference cannot wrap. count sizes no allocation; one that is too large simply ends
        // here at the first missing datum.
        if (ep->ext_nbytes - at < DATUM_COUNT_BYTES) {
            ku_log("rt_datum_import5: datum %u of %u lies past the body\n", i + 1, count);
            break;
        }
        n = datum_get32(ep->ext_buf + at);
        at += DATUM_COUNT_BYTES;
        // Has to come before the conversion, because vals has room for RT_DATUM_PLANE doubles and
        // n comes straight from the body.
        if (n > RT_DATUM_PLANE) {
            ku_log("rt_datum_import5: datum %u holds %u values, at most 7 expected\n", i + 1, n);
            break;
        }
        if (ep->ext_nbytes - at < (uint64_t)n * 8) {
            ku_log("rt_datum_import5: datum %u of %u lies past the body\n", i + 1, count);
            break;
        }
        ku_cv_ntohd(vals, ep->ext_buf + at, n);
        at += (uint64_t)n * 8;
        *tail = datum_make(vals, n, mat);
        tail = &(*tail)->next;
    }
    // i falls short of count only after a break. The nodes built so far already end in a null
    // link, so they can be released as a chain.
    if (i < count) {
        datum_free_chain(head);
        return NULL;
    }
    return head;
}

// Builds the whole chain before writing to ip, which is why a refusal can leave it as it came.
// Bytes after the last datum are ignored. A null mat stands for the identity, and dbip may be
// null.
int rt_datum_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                     const struct db_i *dbip, struct resource *resp)
{
    struct rt_datum_internal *head;
    uint32_t count;

    (void)resp;
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    if (dbip)
        RT_CK_DBI(dbip);
    if (!mat)
        mat = kn_mat_identity;
    if (ep->ext_nbytes < DATUM_COUNT_BYTES || !ep->ext_buf) {
        ku_log("rt_datum_import5: body of %llu bytes holds no count\n",
               (unsigned long long)ep->ext_nbytes);
        return RT_DATUM_BAD;
    }
    count = datum_get32(ep->ext_buf);
    // A set needs a first datum, because datum_first and the slots that call it read one.
    if (count == 0) {
        ku_log("rt_datum_import5: datum set without datums\n");
        return RT_DATUM_BAD;
    }
    head = datum_read_chain(ep, count, mat);
    if (!head)
        return RT_DATUM_BAD;
    ip->idb_major_type = 1;
    ip->idb_type = ID_DATUM;
    ip->idb_meth = &OBJ[ID_DATUM];
    ip->idb_ptr = head;
    return RT_PRIM_OK;
}

/* The first datum of ip, checked. */
static const struct rt_datum_internal *datum_first(const struct rt_db_internal *ip)
{
    const struct rt_datum_internal *dp;

    RT_CK_DB_INTERNAL(ip);
    dp = (const struct rt_datum_internal *)ip->idb_ptr;
    RT_CK_DATUM(dp);
    return dp;
}

// Walks the chain twice, once to check and count it for the allocation and once to write. Records
// are packed: a plane takes 4 + 7 * 8 = 60 bytes, and other kinds take less.
int rt_datum_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip, struct resource *resp)
{
    const struct rt_datum_internal *dp;
    uint64_t count = 0, at = DATUM_COUNT_BYTES;

    (void)resp;
    if (!rt_prim_export_mine(ip, dbip, ID_DATUM, ID_DATUM))
        return RT_DATUM_BAD;
    for (dp = datum_first(ip); dp; dp = dp->next) {
        RT_CK_DATUM(dp);
        count++;
    }
    KU_EXTERNAL_INIT(ep);
    // Room is reckoned at one slot size whatever the kind, while at advances only by what is
    // written. Bytes left over at the end stay zero, and import does not look at them.
    ep->ext_nbytes = DATUM_COUNT_BYTES + RT_DATUM_SLOT_BYTES * count;
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "datum external");
    datum_put32(ep->ext_buf, (uint32_t)count);
    for (dp = datum_first(ip); dp; dp = dp->next) {
        fastf_t vals[RT_DATUM_PLANE];
        int n = rt_datum_kind(dp);

        // v and dir are lengths and are scaled; w is a ratio and goes out as it is. All seven
        // values are set, but only the first n are converted.
        KN_VSCALE(&vals[0], dp->v, local2mm);
        KN_VSCALE(&vals[3], dp->dir, local2mm);
        vals[6] = dp->w;
        datum_put32(ep->ext_buf + at, (uint32_t)n);
        at += DATUM_COUNT_BYTES;
        ku_cv_htond(ep->ext_buf + at, vals, (size_t)n);
        at += 8 * (uint64_t)n;
    }
    return RT_PRIM_OK;
}

void rt_datum_ifree(struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    datum_free_chain((struct rt_datum_internal *)ip->idb_ptr);
    ip->idb_ptr = NULL;
}

// Prints the title alone unless verbose is set. The coordinates of V and DIR go through mm2local;
// W, being a ratio, does not.
int rt_datum_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                      double mm2local)
{
    const struct rt_datum_internal *dp = datum_first(ip);

    /* fixed texts, to the end of the function */
    ku_vls_strcat(str, "Datum Set (DATUM)\n");
    if (!verbose)
        return RT_PRIM_OK;
    for (; dp; dp = dp->next) {
        int kind = rt_datum_kind(dp);

        RT_CK_DATUM(dp);
        ku_vls_strcat(str, kind == RT_DATUM_PLANE  ? "\tPlane datum\n"
                           : kind == RT_DATUM_LINE ? "\tLine datum\n"
                                                   : "\tPoint datum\n");
        ku_vls_printf(str, "\t\tV (%g, %g, %g)\n", rt_prim_snap(dp->v[0] * mm2local),
                      rt_prim_snap(dp->v[1] * mm2local), rt_prim_snap(dp->v[2] * mm2local));
        if (kind != RT_DATUM_POINT)
            ku_vls_printf(str, "\t\tDIR (%g, %g, %g)\n", rt_prim_snap(dp->dir[0] * mm2local),
                          rt_prim_snap(dp->dir[1] * mm2local), rt_prim_snap(dp->dir[2] * mm2local));
        if (kind == RT_DATUM_PLANE)
            ku_vls_printf(str, "\t\tW (%g)\n", rt_prim_snap(dp->w));
    }
    return RT_PRIM_OK;
}

int rt_datum_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_datum_internal *dp;
    size_t references = 0;

    RT_CK_SOLTAB(stp);
    if (rtip)
        RT_CK_RTI(rtip);
    dp = datum_first(ip);
    // Counts the datums after the first, so a set of three logs 2.
    for (dp = dp->next; dp; dp = dp->next)
        references++;
    /* The box stays empty, so the solid's radius stays 0 and the loader
     * drops it without its free slot: a state hung here would leak, and
     * nothing would read it. */
    stp->st_specific = NULL;
    ku_log("Datum has %zd references\n", references); /* fixed text */
    return RT_PRIM_OK;
}

void rt_datum_print(const struct soltab *stp)
{
    RT_CK_SOLTAB(stp);
}

// Returns zero hits and leaves seghead alone, so the norm, uv and curve slots below have nothing
// to compute.
int rt_datum_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    (void)stp;
    (void)rp;
    (void)ap;
    (void)seghead;
    return 0;
}

void rt_datum_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    (void)hitp;
    (void)stp;
    (void)rp;
}

void rt_datum_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    (void)ap;
    (void)stp;
    (void)hitp;
    (void)uvp;
}

void rt_datum_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    (void)cvp;
    (void)hitp;
    (void)stp;
}

void rt_datum_free(struct soltab *stp)
{
    if (stp)
        rt_prim_free_specific(stp, "datum_specific");
}

/* A move to pts[0] and draws to the others. */
static void datum_polyline(struct ku_list *vhead, const point_t *pts, int n)
{
    struct ku_list *fr = rt_vlfree();
    int i;

    // Starting with a move keeps markers drawn one after another from being joined.
    for (i = 0; i < n; i++)
        kn_vlist_append(vhead, fr, pts[i], i ? KN_VLIST_LINE_DRAW : KN_VLIST_LINE_MOVE);
}

/* The frame across dir: u its unit direction, o a unit vector across u,
 * c = o x u. */
static void datum_frame(const vect_t dir, vect_t o, vect_t c)
{
    vect_t u;

    KN_VMOVE(u, dir);
    kn_vec_unitize(u);
    kn_vec_ortho(o, u);
    KN_VCROSS(c, o, u);
}

/* The four corners ctr +- s o +- s c in drawing order. */
static void datum_square(point_t q[4], const point_t ctr, const vect_t o, const vect_t c, double s)
{
    // Neighbouring corners differ in one sign, so joining them in order goes round the square
    // without crossing, and q[0] lies opposite q[2]. A negative s gives the same square, begun at
    // the opposite corner.
    KN_VJOIN2(q[0], ctr, s, o, s, c);
    KN_VJOIN2(q[1], ctr, -s, o, s, c);
    KN_VJOIN2(q[2], ctr, -s, o, -s, c);
    KN_VJOIN2(q[3], ctr, s, o, -s, c);
}

// Draws an arrow from v to v + dir. With v at the origin and dir (0, 0, 100), the tip is at z =
// 100, the head's base at z = 95, and the base corners lie 1.5 each way along o and c. Each fin
// runs from one corner over the tip to the opposite corner. dir has nonzero length here, by the
// test in rt_datum_kind, so datum_frame has a direction to work from.
static void datum_plot_line(struct ku_list *vhead, const struct rt_datum_internal *dp)
{
    point_t tip, base, p[4];
    vect_t o, c;

    KN_VADD2(tip, dp->v, dp->dir);
    KN_VJOIN1(base, dp->v, DATUM_HEAD_LEN, dp->dir);
    datum_frame(dp->dir, o, c);
    datum_square(p, base, o, c, KN_MAGNITUDE(dp->dir) * DATUM_HEAD_SIDE);
    {
        const point_t shaft[2] = { { dp->v[0], dp->v[1], dp->v[2] },
                                   { base[0], base[1], base[2] } };
        const point_t fin_a[3] = { { p[0][0], p[0][1], p[0][2] },
                                   { tip[0], tip[1], tip[2] },
                                   { p[2][0], p[2][1], p[2][2] } };
        const point_t fin_b[3] = { { p[1][0], p[1][1], p[1][2] },
                                   { tip[0], tip[1], tip[2] },
                                   { p[3][0], p[3][1], p[3][2] } };
        const point_t ring[5] = { { p[0][0], p[0][1], p[0][2] },
                                  { p[1][0], p[1][1], p[1][2] },
                                  { p[2][0], p[2][1], p[2][2] },
                                  { p[3][0], p[3][1], p[3][2] },
                                  { p[0][0], p[0][1], p[0][2] } };
        datum_polyline(vhead, shaft, 2);
        datum_polyline(vhead, fin_a, 3);
        datum_polyline(vhead, fin_b, 3);
        datum_polyline(vhead, ring, 5);
    }
}

// Marks v and the tip, joins them as the normal and draws a square around v. w sets its half side
// as a share of dir's length: with w = 0.5 and a dir 10 long, the square reaches 5 each way and is
// 10 on a side.
static void datum_plot_plane(struct ku_list *vhead, const struct rt_datum_internal *dp)
{
    struct ku_list *fr = rt_vlfree();
    point_t tip, q[4];
    vect_t n, o, c;

    KN_VADD2(tip, dp->v, dp->dir);
    kn_vlist_append(vhead, fr, dp->v, KN_VLIST_POINT_DRAW);
    kn_vlist_append(vhead, fr, tip, KN_VLIST_POINT_DRAW);
    KN_VSUB2(n, tip, dp->v);
    datum_frame(n, o, c);
    datum_square(q, dp->v, o, c, dp->w * KN_MAGNITUDE(dp->dir));
    {
        const point_t normal[2] = { { dp->v[0], dp->v[1], dp->v[2] }, { tip[0], tip[1], tip[2] } };
        const point_t ring[5] = { { q[0][0], q[0][1], q[0][2] },
                                  { q[1][0], q[1][1], q[1][2] },
                                  { q[2][0], q[2][1], q[2][2] },
                                  { q[3][0], q[3][1], q[3][2] },
                                  { q[0][0], q[0][1], q[0][2] } };
        datum_polyline(vhead, normal, 2);
        datum_polyline(vhead, ring, 5);
    }
}

int rt_datum_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                  const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_datum_internal *dp;
    const point_t size = { DATUM_POINT_SIZE, 0, 0 };

    (void)ttol;
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    dp = datum_first(ip);
    // Sent ahead of the datums so that it applies to the points drawn after it; the size travels
    // as the x of a point.
    kn_vlist_append(vhead, rt_vlfree(), size, KN_VLIST_POINT_SIZE);
    for (; dp; dp = dp->next) {
        RT_CK_DATUM(dp);
        switch (rt_datum_kind(dp)) {
        case RT_DATUM_PLANE: datum_plot_plane(vhead, dp); break;
        case RT_DATUM_LINE: datum_plot_line(vhead, dp); break;
        default: kn_vlist_append(vhead, rt_vlfree(), dp->v, KN_VLIST_POINT_DRAW); break;
        }
    }
    return RT_PRIM_OK;
}

int rt_datum_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                  const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    (void)r;
    (void)m;
    (void)ttol;
    (void)tol;
    // Called for its checks only; r and m are left as they are.
    datum_first(ip);
    return RT_DATUM_BAD;
}
