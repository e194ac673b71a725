/*
 * virer/primitives/sketch.h: rt_sketch_internal, the planar profile of
 * line, circular-arc, NURBS and Bezier segments over one table of 2-D
 * vertices, placed in space by V, u_vec and v_vec; its segment records,
 * the routines the sketch, extrusion, revolution and object interface
 * share, and the slots of row 26 (primitives/sketch/).
 *
 * Invariant: the record owns verts, the curve's two arrays, every segment
 * record and the arrays inside each (control indices, knots, weights);
 * reverse and segment have count entries each and are null when count is
 * 0.  Vertex indices below vert_count are the rule, not a promise: every
 * routine that reads verts through an index checks it first (a segment
 * that breaks the rule is a bad segment: counted, drawn as nothing,
 * measured as nothing).  A segment without its control array (a text
 * entry without P) is bad too, and a NURBS segment whose knots are not a
 * finite, non-decreasing vector of c_size + order entries is never
 * evaluated.
 */
#ifndef VIRER_PRIMITIVES_SKETCH_H
#define VIRER_PRIMITIVES_SKETCH_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct hit;
struct hit_curvature;
struct hit_uv;
struct application;
struct kg_tess_tol;
struct kn_tol;
struct ku_external;
struct ku_list;
struct ku_vls;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}
struct rt_functab;
struct rt_i;
struct seg;
struct soltab;
struct view_info;
struct xray;

/* The segment kinds; the same words are the stored type codes. */
#define CURVE_LSEG_MAGIC   RT_CURVE_LSEG_MAGIC   /* "lseg" */
#define CURVE_CARC_MAGIC   RT_CURVE_CARC_MAGIC   /* "carc" */
#define CURVE_NURB_MAGIC   RT_CURVE_NURB_MAGIC   /* "nurb" */
#define CURVE_BEZIER_MAGIC RT_CURVE_BEZIER_MAGIC /* "bezi" */

struct line_seg {
    uint32_t magic; /* CURVE_LSEG_MAGIC */
    int start, end; /* vertex indices */
};

struct carc_seg {
    uint32_t magic; /* CURVE_CARC_MAGIC */
    int start, end;
    fastf_t radius;     /* negative: full circle about verts[end] through verts[start] */
    int center_is_left; /* centre left of the chord start -> end */
    int orientation;    /* 0 counter-clockwise, else clockwise */
    int center;         /* vertex index of the centre; kept, never stored */
};

struct sketch_knot_vector {
    uint32_t magic; /* left 0 */
    int k_size;
    fastf_t *knots;
};

struct nurb_seg {
    uint32_t magic; /* CURVE_NURB_MAGIC */
    int order;
    int pt_type; /* bit 0: rational */
    struct sketch_knot_vector k;
    int c_size;
    int *ctl_points;  /* c_size vertex indices */
    fastf_t *weights; /* c_size weights when rational, else null */
};

struct bezier_seg {
    uint32_t magic; /* CURVE_BEZIER_MAGIC */
    int degree;
    int *ctl_points; /* degree + 1 vertex indices */
};

struct rt_curve {
    size_t count;
    int *reverse;   /* count flags */
    void **segment; /* count segment records */
};

struct rt_sketch_internal {
    uint32_t magic; /* RT_SKETCH_INTERNAL_MAGIC */
    point_t V;
    vect_t u_vec, v_vec;
    size_t vert_count;
    point2d_t *verts; /* null when vert_count is 0 */
    struct rt_curve curve;
};

#define RT_CK_SKETCH(_p) KU_CK_MAGIC(_p, RT_SKETCH_INTERNAL_MAGIC, "rt_sketch_internal")

/* Results besides 0 (done). */
#define RT_SKETCH_OK       0
#define RT_SKETCH_BAD_BODY (-1) /* stored bytes refused; export of another type */
#define RT_SKETCH_TEXT_ERR 1    /* get/adjust: unknown key, bad vertex number or list */

/* ---- sketch.cpp: records and the shared routines ---- */

/* A deep copy of sp owned by the caller (free with rt_sketch_free_record). */
struct rt_sketch_internal *rt_copy_sketch(const struct rt_sketch_internal *sp);
/* dst (empty) becomes a deep copy of src; weights only when pt_type bit 0
 * is set.  A segment of unknown kind is fatal. */
void rt_copy_curve(struct rt_curve *dst, const struct rt_curve *src);
/* Frees every segment and both arrays; count 0 and null arrays after. */
void rt_curve_free(struct rt_curve *crv);
/* Frees sp, its vertices and curve (magic cleared first). */
void rt_sketch_free_record(struct rt_sketch_internal *sp);
/* 1 when seg is fit to evaluate within a sketch of vert_count vertices:
 * known kind, control array present, every index in range and, for a
 * NURBS segment, a usable knot vector. */
int rt_sketch_seg_ok(const void *seg, size_t vert_count);
/* The number of bad segments of crv (index out of range, control array
 * missing, unknown kind); 1 for a curve without segments.  noisy logs. */
int rt_check_sketch_curve(const struct rt_curve *crv, const struct rt_sketch_internal *sp,
                          int noisy);
/* min x, max x, min y, max y of the curve into bounds (inverted when it
 * has no segments); segments with indices out of range are skipped. */
void rt_sketch_bounds(const struct rt_sketch_internal *sp, fastf_t bounds[4]);
/* 1 when pt lies inside the region bounded by the lines and arcs of sp:
 * the crossings of the horizontal ray away from x = 0, a line counting
 * over min <= y < max so that a vertex the outline passes through counts
 * once. */
int rt_sketch_contains(const struct rt_sketch_internal *sp, const point2d_t pt);
/* The centre of an arc of positive radius into c; 0 when the radius is
 * below half the chord or the ends coincide. */
int rt_sketch_arc_center(const struct rt_sketch_internal *sp, const struct carc_seg *csg,
                         point2d_t c);

void rt_sketch_ifree(struct rt_db_internal *ip);
int rt_sketch_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* ---- sketch_io.cpp: storage ---- */

/* Bytes from files: a record that cannot hold what its counts declare, an
 * unknown segment code, a negative degree or size is RT_SKETCH_BAD_BODY
 * with a message and nothing on ip.  Version 4 keeps the segment count in
 * bytes 94-97 (0 in old records: the known segment records that follow
 * the vertices are taken, within the record). */
int rt_sketch_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp);
int rt_sketch_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp);
int rt_sketch_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp);
int rt_sketch_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp);

/* ---- sketch_plot.cpp: wireframe ---- */

int rt_sketch_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                   const struct kn_tol *tol, const struct view_info *info);
/* Draws every segment of crv with origin V and axes u_vec, v_vec; the sum
 * of the seg_to_vlist results. */
int curve_to_vlist(struct ku_list *vhead, const struct kg_tess_tol *ttol, const point_t V,
                   const vect_t u_vec, const vect_t v_vec, const struct rt_sketch_internal *sp,
                   const struct rt_curve *crv);
/* 0 drawn or skipped, 1 a bad segment (index out of range, missing
 * control array, unusable knots), 2 a Bezier of degree below 1 that also
 * refers to a missing vertex. */
int seg_to_vlist(struct ku_list *vhead, const struct kg_tess_tol *ttol, const point_t V,
                 const vect_t u_vec, const vect_t v_vec, const struct rt_sketch_internal *sp,
                 const void *seg);

/* ---- sketch_ray.cpp: the stubs of a shape without volume ---- */

int rt_sketch_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
int rt_sketch_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                   struct seg *seghead);
void rt_sketch_print(const struct soltab *stp);
void rt_sketch_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_sketch_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_sketch_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_sketch_free(struct soltab *stp);

/* ---- sketch_measure.cpp: area and centroid ---- */

/* The area of the region the closed loops of the curve bound: per loop
 * the signed sum of chord terms, each arc's signed circular segment and
 * each Bezier segment's exact area integral, loops combined by nesting
 * (holes subtract).  A NURBS segment and an arc without a circle count as
 * their chords; open chains add nothing.  Left as it was for a sketch
 * without segments. */
void rt_sketch_surf_area(fastf_t *area, const struct rt_db_internal *ip);
/* Grid estimate of the centroid (x, y, 0) in sketch coordinates; (0, 0, 0)
 * with a message when no sample lies inside. */
void rt_sketch_centroid(point_t *cent, const struct rt_db_internal *ip);
/* The centroid estimate of sp into cent; the number of sampling passes it
 * took (0 when no sample lay inside: cent is then (0, 0, 0)). */
int rt_sketch_centroid_estimate(const struct rt_sketch_internal *sp, point_t cent);

/* ---- sketch_text.cpp: text forms ---- */

int rt_sketch_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                       double mm2local);
int rt_sketch_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr);
int rt_sketch_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv);
int rt_sketch_form(struct ku_vls *str, const struct rt_functab *ftp);
/* Appends " SL { ... }" for crv. */
int curve_to_tcl_list(struct ku_vls *str, const struct rt_curve *crv);
/* Fills the empty crv from list text: 0, -1 when the text does not split,
 * 1 for an unknown kind or a Bezier count mismatch; crv holds exactly the
 * segments built (count cut to them) whatever the result. */
int get_tcl_curve(struct ku_vls *str, struct rt_curve *crv, const char *text);

/* Frees the arrays of a line, arc, Bezier or NURBS segment (not the
 * segment itself): 1, or 0 with nothing freed for another kind. */
int rt_curve_seg_free_arrays(void *seg);

/* ---- sketch_segtext.cpp: segment text shared with the annotation ---- */

/* The describe lines of one line, arc, Bezier or NURBS segment, its
 * vertices looked up in verts[0 .. nverts) (vertex numbers printed for any
 * index outside); 1, or 0 with nothing written for a segment of another
 * kind. */
int rt_seg_text_describe(struct ku_vls *str, const point2d_t *verts, size_t nverts, const void *seg,
                         int reversed, double mm2local);
/* A new line (arc 0) or arc (arc 1) segment from the key/value pairs
 * argv[1 .. argc) of its list entry; keys it does not know are passed
 * over. */
void *rt_seg_text_line_or_arc(int argc, const char **argv, int arc);
/* Appends the list entry " { <kind> ... }" of a line, arc, Bezier or NURBS
 * segment: 1, or 0 with nothing written for a segment of another kind. */
int rt_seg_text_list_entry(struct ku_vls *str, const void *seg);
/* Replaces *verts (*count of them) with the pairs of the list text val
 * (braces ignored): 0; or 1 with the message on str, nothing changed, for
 * an odd count of numbers. */
int rt_seg_text_vertices(struct ku_vls *str, point2d_t **verts, size_t *count, const char *val);

/* ---- sketch_brep.cpp: boundary representation ---- */

/* The planar faces of sp placed at V + x u + y v appended to b: every
 * segment drawn as a curve (lines, full and partial arcs, Bezier and
 * NURBS segments), chained into closed loops in walk order (a curve met
 * at its end is reversed); each loop held by an even number of others
 * bounds a face whose holes are the loops it holds directly; the faces'
 * surface normal is u x v.  The number of faces (the last ones of b), or
 * -1 (logged with who, b as it was) for a sketch without curves, with a
 * segment that draws nothing or an outline that does not close. */
int rt_sketch_face_brep(kon::ON_Brep *b, const struct rt_sketch_internal *sp, const point_t V,
                        const vect_t u, const vect_t v, const char *who);
/* The sketch's faces at its own V, u_vec, v_vec, facing against
 * u_vec x v_vec, appended to the caller's *b; a null b or *b, or a
 * sketch refused as above, adds nothing (logged).  tol is not used. */
void rt_sketch_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_SKETCH_H */
