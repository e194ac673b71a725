/*
 * virer/primitives/pnts.h: rt_pnts_internal, the record of a point cloud
 * (points of one kind: a position with any of a colour, a scale and a
 * normal), its eight point records, and every slot of its row
 * (primitives/pnts/pnts.cpp).
 *
 * Invariant: kind is 0 to 7; with count 0 points may be NULL, otherwise
 * points is a list head of the cloud's kind followed by count records of
 * that kind; every colour lies within 0 to 1.  A cloud has no volume: its
 * row has no shot slot.
 */
#ifndef VIRER_PRIMITIVES_PNTS_H
#define VIRER_PRIMITIVES_PNTS_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/color.h"
#include "ku/list.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct kg_tess_tol;
struct ku_external;
struct ku_vls;
struct kn_tol;
struct resource;
struct rt_db_internal;
struct rt_i;
struct soltab;
struct view_info;
namespace kon {
class ON_Brep;
}

/* Bits of a point kind. */
#define RT_PNT_COLOR  1
#define RT_PNT_SCALE  2
#define RT_PNT_NORMAL 4
#define RT_PNT_KINDS  8 /* kinds 0 .. 7 */

/* One record per kind; each begins with its link and position and holds
 * the members its bits select in the order colour, scale, normal. */
struct pnt {
    struct ku_list l;
    point_t v;
};
struct pnt_color {
    struct ku_list l;
    point_t v;
    struct ku_color c;
};
struct pnt_scale {
    struct ku_list l;
    point_t v;
    fastf_t s;
};
struct pnt_color_scale {
    struct ku_list l;
    point_t v;
    struct ku_color c;
    fastf_t s;
};
struct pnt_normal {
    struct ku_list l;
    point_t v;
    vect_t n;
};
struct pnt_color_normal {
    struct ku_list l;
    point_t v;
    struct ku_color c;
    vect_t n;
};
struct pnt_scale_normal {
    struct ku_list l;
    point_t v;
    fastf_t s;
    vect_t n;
};
struct pnt_color_scale_normal {
    struct ku_list l;
    point_t v;
    struct ku_color c;
    fastf_t s;
    vect_t n;
};

struct rt_pnts_internal {
    uint32_t magic;         /* RT_PNTS_INTERNAL_MAGIC */
    double scale;           /* radius of every point for the box and the drawing */
    int kind;               /* 0 .. 7, RT_PNT_ bits */
    uint32_t count;         /* number of points */
    struct ku_list *points; /* head record of the kind, or NULL */
};

#define RT_CK_PNTS(_p) KU_CK_MAGIC(_p, RT_PNTS_INTERNAL_MAGIC, "rt_pnts_internal")

/* Bytes of the body before the points: scale, kind, count. */
#define RT_PNTS_HEADER_BYTES 14

/* Results of the slots besides 0. */
#define RT_PNTS_BAD  (-1) /* unreadable body, unknown kind, another type */
#define RT_PNTS_TEXT 1    /* describe: not verbose, or an unknown kind */

/* Stored bytes of one point of kind (0 .. 7): 24 .. 80; 0 for another. */
size_t rt_pnts_point_bytes(int kind);

/* Body: big-endian scale (double), kind (16 bits), count (32 bits), then
 * the points (position, colour, scale, normal as the kind holds them).
 * Import places positions through mat as points and normals as
 * directions; the list holds the points in the reverse of their stored
 * order; a colour with a component outside 0 to 1 is read as black.  -1
 * with a message (ip untouched) for a body under 14 bytes, an unknown
 * kind or fewer point bytes than the count needs.  Export scales
 * positions, per-point scales and normals by local2mm; -1 for another
 * type or an unknown kind. */
int rt_pnts_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
int rt_pnts_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp);
void rt_pnts_ifree(struct rt_db_internal *ip);
/* "Point Cloud (PNTS)\n"; 1 when not verbose.  Verbose adds the count,
 * the scale and one line per point in list order (positions times
 * mm2local): 0, or 1 for an unknown kind. */
int rt_pnts_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local);
/* The box of every point widened by the default scale; untouched for an
 * empty cloud.  0. */
int rt_pnts_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
/* Widen min .. max by p, or by the box of radius r about it when r > 0;
 * nothing when a pointer is NULL. */
void rt_pnts_grow_box(const fastf_t *p, double r, fastf_t *min, fastf_t *max);

/* The cloud's box, centre and radii on stp (an empty cloud keeps radius
 * 0); nothing on st_specific.  0. */
int rt_pnts_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
void rt_pnts_print(const struct soltab *stp);
/* Each point as a sphere wireframe of the default scale, or as three
 * strokes of length 2 when the scale is not above 0.  0. */
int rt_pnts_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                 const struct kn_tol *tol, const struct view_info *info);
/* Sets *b to null (when b is given): points bound no solid. */
void rt_pnts_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_PNTS_H */
