/*
 * virer/primitives/bspline.h: rt_nurb_internal, the record of the
 * B-spline row (ID_BSPLINE): a set of untrimmed NURBS surfaces, with the
 * row's storage, text and box slots (primitives/bspline/bspline_io.cpp,
 * bspline_text.cpp) and its conversion to a B-rep with the ray and plot
 * slots that go through the B-rep row (bspline_brep.cpp).
 *
 * Invariant: the record owns `srfs` and every surface in it; each of the
 * nsrf entries is a live surface that passed nmg_nurb_snurb_check when it
 * was read or adjusted in (so every NURBS routine may be run on it), and a
 * refused import or adjust leaves no record or the old one.  Surfaces keep
 * the NURBS layer's layout: rows run along v, each row's s_size[1] points
 * along u.
 */
#ifndef VIRER_PRIMITIVES_BSPLINE_H
#define VIRER_PRIMITIVES_BSPLINE_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/magic.h"
#include "kn/vmath.h"

namespace kon {
class ON_Brep;
}

struct application;
struct db_i;
struct face_g_snurb;
struct hit;
struct kg_tess_tol;
struct kn_tol;
struct ku_external;
struct ku_list;
struct ku_vls;
struct model;
struct nmgregion;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
struct rt_i;
struct soltab;
struct view_info;

struct rt_nurb_internal {
    uint32_t magic;             /* RT_NURB_INTERNAL_MAGIC */
    int nsrf;                   /* number of surfaces */
    struct face_g_snurb **srfs; /* nsrf surfaces, owned */
};

#define RT_NURB_CK_MAGIC(_p) KU_CK_MAGIC(_p, RT_NURB_INTERNAL_MAGIC, "rt_nurb_internal")

/* Named results of the row's slots. */
#define RT_NURB_OK     0
#define RT_NURB_FAIL   (-1)
#define RT_NURB_REFUSE 1 /* get and adjust: the text explains */

/* Point types of the stored surfaces: three plain or four homogeneous
 * coordinates. */
#define RT_NURB_PT_XYZ  100
#define RT_NURB_PT_XYZW 133

/* ---- storage (bspline_io.cpp) ---- */

/* A new record on ip from a version 5 body; control points go through mat
 * (NULL: as stored), knots are divided by their last value.  RT_NURB_FAIL,
 * with a message and no record, for a body shorter or longer than its
 * counts, a coordinate count other than 3 or 4, knot counts other than
 * order + points, or a surface the NURBS layer would not accept. */
int rt_nurb_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
/* The version 5 body of ip (lengths as held: local2mm is not applied);
 * logs the deprecation notice.  RT_NURB_FAIL for another type. */
int rt_nurb_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp);
/* As rt_nurb_import5 for version 4 records (16-bit counts and floats of
 * the writing machine, swapped when dbip holds a file of the other byte
 * order; NULL dbip: host order).  RT_NURB_FAIL, with a message, also for a
 * header that is not 'b', a surface record that is not 'D' and records
 * missing from ep. */
int rt_nurb_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
/* The version 4 records of ip (values narrowed to floats, local2mm not
 * applied); logs the deprecation notice.  RT_NURB_FAIL for another type or
 * a count that 16 bits cannot hold. */
int rt_nurb_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp);
/* Frees every surface, the array and the record; clears idb_ptr. */
void rt_nurb_ifree(struct rt_db_internal *ip);
/* The union of the control-mesh boxes of every surface's Bezier patches,
 * each axis thinner than 1e-77 widened by 1e-77 each way; RT_NURB_OK. */
int rt_nurb_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
/* RT_NURB_OK: the row reports no parameters. */
int rt_nurb_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* ---- text (bspline_text.cpp) ---- */

/* The heading and surface count; per surface its orders, mesh and first
 * point from verbose 2; knots and every point from 3; numbers snapped to
 * integers within 2^-23, lengths times mm2local.  RT_NURB_OK. */
int rt_nurb_describe(struct ku_vls *logstr, const struct rt_db_internal *ip, int verbose,
                     double mm2local);
/* The text form "bspline N <n> S {...}" into logstr (replacing it);
 * RT_NURB_REFUSE with a message appended for an attribute name. */
int rt_nurb_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr);
/* Applies key/value pairs: "N" the surface count, "S" the list of
 * surfaces (one per surface, each a list of O, s, T, u, v, P pairs).  The
 * pairs are applied to a copy that replaces the record only when every
 * pair was read and every surface is set and valid; otherwise
 * RT_NURB_REFUSE with a message, the record unchanged. */
int rt_nurb_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv);

/* ---- B-rep conversion, ray and plot slots (bspline_brep.cpp) ---- */

/* Appends one untrimmed face per surface of ip to *b (tol is not used):
 * direction 0 of each face takes the u knots, order and the C points of
 * every row, direction 1 the v knots and the rows; weights are kept.  Logs
 * what the B-rep checks found.  A surface the B-rep cannot hold (an order
 * below 2) refuses the whole conversion with a message, *b unchanged. */
void rt_nurb_brep(kon::ON_Brep **b, const struct rt_db_internal *ip, const struct kn_tol *tol);
/* Converts into a new B-rep and prepares it as the B-rep row does, never in
 * plate mode; the prepared state owns the B-rep.  rt_brep_prep's result. */
int rt_nurb_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* Converts into a B-rep for the one call and draws it as the B-rep row
 * does (rt_brep_plot); its result.  The record is only read. */
int rt_nurb_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                 const struct kn_tol *tol, const struct view_info *info);
/* -1: the row has no tessellation of its own. */
int rt_nurb_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kg_tess_tol *ttol, const struct kn_tol *tol);

#endif /* VIRER_PRIMITIVES_BSPLINE_H */
