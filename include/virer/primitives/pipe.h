/*
 * virer/primitives/pipe.h: rt_pipe_internal, the record of the pipe row
 * (ID_PIPE), its control points (wdb_pipe_pnt, shared with the pipe
 * writers of zovavo/wdb.h), the validity check, and the row's storage,
 * text, measure and wireframe slots (primitives/pipe/pipe.cpp,
 * pipe_measure.cpp, pipe_plot.cpp).  The ray slots and the element chain
 * they share with the measures are in virer/primitives/pipe_ray.h.
 *
 * Invariant: pipe_segs_head rings wdb_pipe_pnt nodes (link magic
 * WDB_PIPESEG_MAGIC) from the first control point to the last; a head
 * whose magic is 0 was never initialised.  pipe_count is what the
 * importers and the editor keep, but a record from the writer may carry
 * 0, so every slot that needs the number of points counts the list.
 */
#ifndef VIRER_PRIMITIVES_PIPE_H
#define VIRER_PRIMITIVES_PIPE_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct kg_tess_tol;
struct kn_tol;
struct ku_external;
struct model;
struct nmgregion;
struct ku_vls;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
struct view_info;
namespace kon {
class ON_Brep;
}

/* One control point of a pipe. */
struct wdb_pipe_pnt {
    struct ku_list l;       /* magic word WDB_PIPESEG_MAGIC */
    point_t position;       /* millimetres */
    fastf_t inner_diameter; /* 0 or less: no bore */
    fastf_t outer_diameter;
    fastf_t bend_radius; /* of the centre line's arc at this point */
};

struct rt_pipe_internal {
    uint32_t magic;                /* RT_PIPE_INTERNAL_MAGIC */
    struct ku_list pipe_segs_head; /* wdb_pipe_pnt, first to last */
    int pipe_count;                /* points in the list; the writer leaves 0 */
};

#define RT_CK_PIPE(_p)     KU_CK_MAGIC(_p, RT_PIPE_INTERNAL_MAGIC, "rt_pipe_internal")
#define RT_CK_PIPE_PNT(_p) KU_CK_MAGIC(_p, WDB_PIPESEG_MAGIC, "wdb_pipe_pnt")

/* Stored layouts. */
#define RT_PIPE_V4_HEADER 26 /* 'w', 0, name, N, granules after the first */
#define RT_PIPE_V5_HEADER 4  /* N */
#define RT_PIPE_PNT_BYTES 48 /* six big-endian doubles per point */

/* Results of the storage slots besides 0 (done). */
#define RT_PIPE_BAD_BODY (-1) /* import: stored bytes of the wrong kind or size */
#define RT_PIPE_UNINIT   (-1) /* export: the list head was never initialised */
#define RT_PIPE_TOO_FEW  (-4) /* export: no point (version 4), fewer than two (5) */
#define RT_PIPE_PLOT_OK  0
#define RT_PIPE_TESS_FAIL (-1) /* tessellation: nothing made, *r null */

/* Points in the list headed by headp (whatever magic the head carries). */
int rt_pipe_count_points(const struct ku_list *headp);

/* The number of problems of the point list headed by headp (a record's
 * pipe_segs_head or a writer's list), each logged; 0: a valid pipe.  A
 * list of fewer than two points is one problem. */
int rt_pipe_check(const struct ku_list *headp);

/* Storage group.  Imports: 0, or RT_PIPE_BAD_BODY with a message and no
 * record left on ip.  Points go through mat (null: identity) and the
 * three lengths are divided by mat[15]. */
int rt_pipe_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
int rt_pipe_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
/* Exports: 0, RT_PIPE_UNINIT or RT_PIPE_TOO_FEW (ep untouched). */
int rt_pipe_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp);
int rt_pipe_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp);
/* Frees every point and the record; idb_ptr becomes null. */
void rt_pipe_ifree(struct rt_db_internal *ip);
/* "pipe with N points" and, verbose, each point; lengths times mm2local. */
int rt_pipe_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local);
/* Text of the whole pipe, the point count ("N") or one value of one
 * point ("V3", "I0", "O1", "R2", "P0"): RT_TEXT_OK, or RT_TEXT_ERROR
 * with the error text in str. */
int rt_pipe_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr);
/* Key/value pairs ("V<k>", "I<k>", "O<k>", "R<k>"); k equal to the point
 * count appends a point first.  The list is checked at the end.  Changes
 * made before an error stay. */
int rt_pipe_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv);
/* Verifies ip when given; 0. */
int rt_pipe_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* Measures (pipe_measure.cpp), over the element chain of the points:
 * sum of the element volumes; the wall areas with the exposed rings
 * between elements and at open ends; the volume-weighted centroid (the
 * mean of the control points when the pipe has no volume). */
void rt_pipe_volume(fastf_t *vol, const struct rt_db_internal *ip);
void rt_pipe_surf_area(fastf_t *area, const struct rt_db_internal *ip);
void rt_pipe_centroid(point_t *cent, const struct rt_db_internal *ip);

/* Wireframes (pipe_plot.cpp): end circles, lines along the straight runs
 * and arcs round the bends; nothing for fewer than two points.  Both
 * return RT_PIPE_PLOT_OK. */
int rt_pipe_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                 const struct kn_tol *tol, const struct view_info *info);
int rt_pipe_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                          const struct view_info *info);

/* Tessellation (pipe_tess.cpp): a new region of m in *r holding one shell
 * of triangles (start face, straight and bent walls, end face; the walls'
 * vertexuses carry the smooth pipe's normals), its vertices and edges
 * fused.  0, or RT_PIPE_TESS_FAIL with a message and *r null: fewer than
 * two points, a value that is not finite, an inner diameter above the
 * outer at any point, no outer diameter above
 * tol->dist, coordinates too large for it, no start face (an inner radius
 * above the outer, a wall thinner than tol->dist), a bend tighter than
 * its outer radius or longer than a leg it runs into, a path turning
 * straight back over itself, or a bend whose ends
 * lie beyond what tol->dist resolves.  Ring vertices and bend steps
 * are held to 3600 each. */
int rt_pipe_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* Boundary representation (pipe_brep.cpp) of the element chain the ray
 * slots trace: planar caps, a cone face per straight run and a revolved
 * face per bend for the outer wall and for the bore, neighbouring faces
 * sharing their circle edges, so the B-rep is closed.  Appended to the
 * caller's *b; the record is only read.  A null b or *b, a pipe without an
 * element, with a value that is not finite, an inner diameter not below
 * the outer, a bore that starts or stops along a run, a bend tighter
 * than its outer radius or a corner the chain turns without a bend adds
 * nothing (logged).  tol is not used. */
void rt_pipe_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_PIPE_H */
