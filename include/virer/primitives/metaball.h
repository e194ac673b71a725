/*
 * virer/primitives/metaball.h: rt_metaball_internal, the metaball
 * (ID_METABALL): a solid bounded by a level of the scalar field that a
 * list of control points spreads; its field functions, storage and text
 * slots (metaball/metaball.cpp, metaball_text.cpp, metaball_field.cpp),
 * ray slots (metaball_ray.cpp), wireframe (metaball_plot.cpp) and the
 * marching-cubes tessellation (metaball_tess.cpp, mc_table.cpp, and the
 * lattice walk and shell building behind it, mc_lattice.cpp and
 * mc_mesh.cpp).
 *
 * Invariant: metaball_ctrl_head rings wdb_metaball_pnt nodes (link magic
 * WDB_METABALLPT_MAGIC) in stored order; a head whose magic is 0 was never
 * initialised.  Storage checks only the body's size and the method; every
 * slot that walks the field (preparation, tessellation) first asks
 * rt_metaball_check, so an unbounded or non-finite field is refused before
 * any march starts.
 */
#ifndef VIRER_PRIMITIVES_METABALL_H
#define VIRER_PRIMITIVES_METABALL_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct db_i;
struct faceuse;
struct hit;
struct hit_curvature;
struct hit_uv;
struct kg_tess_tol;
struct kn_tol;
struct ku_external;
struct ku_vls;
struct model;
struct nmgregion;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
struct rt_functab;
struct rt_i;
struct seg;
struct shell;
struct soltab;
struct view_info;
struct xray;

/* Field methods. */
#define METABALL_METABALL     0 /* no field function: an empty solid */
#define METABALL_ISOPOTENTIAL 1
#define METABALL_BLOB         2

/* One control point. */
struct wdb_metaball_pnt {
    struct ku_list l;   /* magic word WDB_METABALLPT_MAGIC */
    int type;           /* unused */
    fastf_t strength;   /* millimetres */
    fastf_t blobbiness; /* no unit */
    point_t coord;      /* millimetres */
};

struct rt_metaball_internal {
    uint32_t magic; /* RT_METABALL_INTERNAL_MAGIC */
    int method;     /* METABALL_METABALL .. METABALL_BLOB */
    fastf_t threshold;
    fastf_t march_step;                /* prepared copy only */
    fastf_t refine_step;               /* prepared copy only */
    struct ku_list metaball_ctrl_head; /* wdb_metaball_pnt, stored order */
};

#define RT_CK_METABALL(_p)     KU_CK_MAGIC(_p, RT_METABALL_INTERNAL_MAGIC, "rt_metaball_internal")
#define RT_CK_METABALL_PNT(_p) KU_CK_MAGIC(_p, WDB_METABALLPT_MAGIC, "wdb_metaball_pnt")

/* Stored layout (version 5, big-endian). */
#define RT_METABALL_V5_HEADER 16 /* n, method, threshold */
#define RT_METABALL_PNT_BYTES 40 /* x, y, z, strength, blobbiness */

/* Results besides 0. */
#define RT_METABALL_BAD      (-1) /* import: short body or bad method; export: not mine */
#define RT_METABALL_REFUSED  (-1) /* prep and tessellation: nothing prepared or made */
#define RT_METABALL_TEXT_BAD 1    /* adjust: a message was appended */

/* Cubes one tessellation may walk: beyond this the grid takes hours and
 * the mesh more memory than the machine has. */
#define RT_METABALL_MAX_CUBES 50000000.0

/* ---- field (metaball_field.cpp) ---- */

/* Control points of mb (0 for a list never initialised). */
int rt_metaball_count(const struct rt_metaball_internal *mb);

/* A new control point at the tail of mb's list (initialised first when
 * its head never was); the point. */
struct wdb_metaball_pnt *rt_metaball_add_point(struct rt_metaball_internal *mb, const point_t p,
                                               fastf_t strength, fastf_t blobbiness);

/* Unlink and free every control point of mb (an uninitialised head stays
 * as it is). */
void rt_metaball_free_points(struct rt_metaball_internal *mb);

/* V(p), summed over the control points; method 0 logs that it has no
 * field and gives 0. */
fastf_t rt_metaball_point_value(const point_t p, const struct rt_metaball_internal *mb);

/* 1 when V(p) >= threshold. */
int rt_metaball_point_inside(const point_t p, const struct rt_metaball_internal *mb);

/* The radius about *center (the middle of the control points' box) beyond
 * which the field stays below threshold t: max |c_i - centre| plus
 * sqrt(sum of s_i^2 / t over positive s_i) for method 1, plus max |s_i|
 * sqrt(max(0, 1 + ln(N / t) / b_i)) for method 2, plus max |s_i| / t for
 * method 0; INFINITY for t <= 0 or a blobbiness <= 0 in method 2.  -1
 * without control points (center untouched). */
fastf_t rt_metaball_bounding_radius(point_t *center, fastf_t threshold,
                                    const struct rt_metaball_internal *mb);

/* 0 when mb has a field that can be walked: control points, method 1 or
 * 2, a positive finite threshold, finite values, a positive blobbiness in
 * method 2 and a positive bounding radius; else RT_METABALL_REFUSED with
 * "<who>: <reason>\n" logged. */
int rt_metaball_check(const struct rt_metaball_internal *mb, const char *who);

/* The crossing between a and b (on opposite sides of the surface) by
 * halving step until it is below final: into *out.  At most 200
 * halvings.  When both lie on one side (a on the surface itself, which
 * the march's strict tests let through), a. */
void rt_metaball_find_crossing(point_t *out, const struct rt_metaball_internal *mb, const point_t a,
                               const point_t b, fastf_t step, fastf_t final_step);

/* The outward unit normal of the field at p into *n (zero where the
 * field is flat; method 0 and an unknown method log and leave zero). */
void rt_metaball_gradient(vect_t *n, const point_t p, const struct rt_metaball_internal *mb);

/* ---- storage and text (metaball.cpp, metaball_text.cpp) ---- */

/* 0, or RT_METABALL_BAD with a message and no record on ip for a body
 * shorter than its point count needs or a method outside 0-2.  Points go
 * through mat (null: identity), strengths are divided by mat[15]. */
int rt_metaball_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                        const struct db_i *dbip, struct resource *resp);
/* 0, or RT_METABALL_BAD for another row's record or an uninitialised
 * list.  x, y, z and strength are scaled by local2mm. */
int rt_metaball_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                        const struct db_i *dbip, struct resource *resp);
void rt_metaball_ifree(struct rt_db_internal *ip);
/* The title line and, verbose, one line per point; 0.  A method outside
 * 0-2 is fatal. */
int rt_metaball_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                         double mm2local);
/* The whole record as text whatever attr asks; 0. */
int rt_metaball_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr);
/* "method", "thresh" and "PL" pairs; 0, or RT_METABALL_TEXT_BAD with the
 * message in str (values set before the error stay). */
int rt_metaball_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv);
int rt_metaball_form(struct ku_vls *str, const struct rt_functab *ftp);
int rt_metaball_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* centre -/+ the bounding radius (the inverted box 1 .. -1 without
 * points); 0. */
int rt_metaball_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                     const struct kn_tol *tol);

/* ---- ray slots (metaball_ray.cpp) ---- */

/* 0, or RT_METABALL_REFUSED (solid dropped) for a record
 * rt_metaball_check refuses. */
int rt_metaball_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* Marches from one step before the ray's box entry rp->r_min; the number
 * of crossings found (two per segment). */
int rt_metaball_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                     struct seg *seghead);
void rt_metaball_print(const struct soltab *stp);
void rt_metaball_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_metaball_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                    struct hit_uv *uvp);
/* Not computed: logs, and gives zero curvatures about a direction across
 * the normal. */
void rt_metaball_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_metaball_free(struct soltab *stp);

/* ---- wireframe (metaball_plot.cpp) ---- */

/* Three 16-point circles of radius strength / threshold about each point
 * (51 commands a point); nothing without points.  0, or -1 with nothing
 * drawn for a record whose circles are not finite. */
int rt_metaball_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                     const struct kg_tess_tol *ttol, const struct kn_tol *tol,
                     const struct view_info *info);

/* ---- marching cubes (metaball_tess.cpp, mc_table.cpp) ---- */

/* Row index of the triangle table (index: bit c set when cube corner c
 * is inside): up to five triangles as triples of edge numbers, ending
 * with -1; 16 ints.  Fatal for an index outside 0-255. */
const int *mc_tri_row(int index);
/* The corner pairs of the twelve cube edges. */
extern const int mc_edge_corners[12][2];
/* Corner c of the cube whose lowest corner is lo and whose side is s. */
void mc_corner(point_t out, const point_t lo, double s, int c);

/* The faces of table row index in s, each over the crossings points[] of
 * its edges, made A, C, B; triples whose points are not distinct or are
 * collinear under tol are skipped, a face without a plane is killed.  The
 * count made, or -1 for a row of more than five triangles. */
int mc_realize_cube(struct shell *s, int index, point_t points[12], const struct kn_tol *tol);

/* One closed outward shell in a new region *r of m, its vertices and
 * edges shared through the lattice (one vertex per crossed lattice edge,
 * or the corner it lies within reach of); 0, or RT_METABALL_REFUSED with
 * nothing made (a record rt_metaball_check refuses, more cubes than
 * RT_METABALL_MAX_CUBES), or the negative result of a failed cube. */
int rt_metaball_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                     const struct kg_tess_tol *ttol, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_METABALL_H */
