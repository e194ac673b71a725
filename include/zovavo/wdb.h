/*
 * zovavo/wdb.h: the object writers: boxes and eight-vertex solids, right
 * circular and truncated cones, pipes from control-point lists,
 * combinations and regions from member lists, and the database title,
 * each stored through a write handle.
 *
 * Invariant: every writer stores with the units factor mk_conv2mm (1.0);
 * a writer that fails reports a negative result and stores nothing.  A
 * member list is a ku_list head of wmember nodes, in order.
 */
#ifndef ZOVAVO_WDB_H
#define ZOVAVO_WDB_H

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct rt_wdb;
struct rt_comb_internal;

/* The units factor every writer passes; never changed. */
extern double mk_conv2mm;

/* One member of a combination being written. */
struct wmember {
    struct ku_list l; /* magic word WDB_WMEMBER_MAGIC */
    int wm_op;        /* 'u' union, '+' intersect, '-' subtract */
    mat_t wm_mat;
    char *wm_name; /* owned, label "wm_name" */
};

/* Member operators. */
#define WMOP_UNION         'u'
#define WMOP_INTERSECT     '+'
#define WMOP_SUBTRACT      '-'

#define WDB_CK_WMEMBER(_p) KU_CK_MAGIC(_p, WDB_WMEMBER_MAGIC, "wmember")

/* Results besides the store's own. */
#define MK_OK      0
#define MK_FAIL    (-1) /* the object could not be built */
#define MK_BAD_ARG (-2) /* degenerate height, empty member name */

/* Set the database title (units 1.0); db_update_ident's result. */
KORVID_EXPORT int mk_id(struct rt_wdb *wdbp, const char *title);

/* Eight points (24 doubles) in the caller's order. */
KORVID_EXPORT int mk_arb8(struct rt_wdb *wdbp, const char *name, const fastf_t *pts);

/* An axis-aligned box from its min and max corners. */
KORVID_EXPORT int mk_rpp(struct rt_wdb *wdbp, const char *name, const point_t min,
                         const point_t max);

/* A right circular cylinder; MK_BAD_ARG for a height of squared length
 * at most 1e-39. */
KORVID_EXPORT int mk_rcc(struct rt_wdb *wdbp, const char *name, const point_t base,
                         const vect_t height, fastf_t radius);

/* A truncated right cone; MK_BAD_ARG as mk_rcc. */
KORVID_EXPORT int mk_trc_h(struct rt_wdb *wdbp, const char *name, const point_t base,
                           const vect_t height, fastf_t radbase, fastf_t radtop);

/* Append a member (copies of name and mat, identity for null) with op
 * 'u', '+' or '-'; null, adding nothing, for a null head, an empty name
 * or another op. */
KORVID_EXPORT struct wmember *mk_addmember(const char *name, struct ku_list *headp,
                                           const fastf_t *mat, int op);

/* Unlink and free every member; a bad member magic is fatal. */
KORVID_EXPORT void mk_freemembers(struct ku_list *headp);

/* Write a combination of the members (the list is emptied whatever the
 * result).  region_kind: 0 none, 1 or 'R' region, 'P' plate, 'V' volume.
 * shaderargs and rgb (3 bytes) may be null.  With append_ok an existing
 * combination of that name is extended and keeps its region data; with
 * gift_semantics the members are added in version 4 form. */
KORVID_EXPORT int mk_comb(struct rt_wdb *wdbp, const char *combname, struct ku_list *headp,
                          int region_kind, const char *shadername, const char *shaderargs,
                          const unsigned char *rgb, int id, int air, int material, int los,
                          int inherit, int append_ok, int gift_semantics);

/* A region of one member; MK_BAD_ARG for an empty member name. */
KORVID_EXPORT int mk_region1(struct rt_wdb *wdbp, const char *combname, const char *membname,
                             const char *shadername, const char *shaderargs,
                             const unsigned char *rgb);

/* mk_pipe's result for a point list that fails the pipe's check. */
#define MK_PIPE_REJECTED 1

/* Make headp an empty pipe point list (a null head is fatal). */
KORVID_EXPORT void mk_pipe_init(struct ku_list *headp);

/* Append a control point (position, outer and inner diameter, bend
 * radius) to a list made by mk_pipe_init; another head is fatal. */
KORVID_EXPORT void mk_add_pipe_pnt(struct ku_list *headp, const point_t coord, double od, double id,
                                   double bendradius);

/* Store the points of headp as a pipe: MK_PIPE_REJECTED (logged, nothing
 * written, the list kept) when they fail the pipe's validity check;
 * otherwise the points move into the stored record, the head is left
 * empty, and the result is the store's. */
KORVID_EXPORT int mk_pipe(struct rt_wdb *wdbp, const char *name, struct ku_list *headp);

/* Unlink and free every point of headp; the head stays. */
KORVID_EXPORT void mk_pipe_free(struct ku_list *headp);

/* Add the members to comb's tree as a left-deep chain of leaves. */
void mk_tree_pure(struct rt_comb_internal *comb, struct ku_list *member_hd);

/* Add the members to comb's tree in version 4 form: MK_OK, or MK_FAIL
 * (logged, nothing added) when the tree cannot be flattened. */
int mk_tree_velt(struct rt_comb_internal *comb, struct ku_list *member_hd);

KORVID_END_C

#endif /* ZOVAVO_WDB_H */
