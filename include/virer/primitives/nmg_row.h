/*
 * virer/primitives/nmg_row.h: the non-manifold model as a primitive: the
 * row's record, text, editing, measuring, drawing and tessellation slots
 * (nmg/nmg_row.cpp, nmg/nmg_text.cpp, nmg/nmg_measure.cpp).
 *
 * Invariant: the internal record of the row is the model itself; every
 * slot here reads it in place, and only tessellation (which hands the
 * model over) and a successful adjust (which replaces it whole) change
 * what idb_ptr holds.
 */
#ifndef VIRER_PRIMITIVES_NMG_ROW_H
#define VIRER_PRIMITIVES_NMG_ROW_H

#include <stddef.h>

#include "kn/vmath.h"
#include "voziva/nmg.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct ku_list;
struct ku_vls;
struct nmgregion;
struct pc_pc_set;
struct rt_db_internal;
struct rt_functab;
struct view_info;

/* ---- Record, box, description, drawing, tessellation (nmg_row.cpp) ---- */

/* ip holds a new empty model, typed ID_NMG with ftp as its row. */
void rt_nmg_make(const struct rt_functab *ftp, struct rt_db_internal *ip);

/* Checks ip (when given); fills nothing; 0. */
int rt_nmg_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* Kills the model, if any, and clears idb_ptr. */
void rt_nmg_ifree(struct rt_db_internal *ip);

/* "n-Manifold Geometry solid (NMG) maxindex=%ld\n"; 0. */
int rt_nmg_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);

/* The extent of the model's region boxes; 0. */
int rt_nmg_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);

/* The model's wireframe appended to vhead; 0. */
int rt_nmg_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);

/* Every region of ip's model merged into its first, all moved into m;
 * 0 with *r that region and ip emptied, or -1 with *r null when the model
 * has no region (ip keeps it). */
int rt_nmg_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* ---- Text form and editing (nmg_text.cpp) ---- */

/* "nmg V { ... } F { ... } ..." (no attribute), the vertex triples only
 * ("V"); 0, or 1 with an error text. */
int rt_nmg_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr);

/* Applies V and F pairs: 0, or 1 with an error text and the model left
 * exactly as it was. */
int rt_nmg_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv);

/* ---- Measures (nmg_measure.cpp) ---- */

/* What one face of a shell contributes, from its loops (holes
 * subtracted): the unit outward normal, the area, the signed volume of the
 * cone from the origin over it, the area centroid (zero when the area is
 * zero), and the first moment of that cone's volume (volume x centroid). */
struct rt_nmg_face_rec {
    const struct faceuse *fu;
    vect_t normal;
    fastf_t area;
    fastf_t volume;
    point_t area_centroid;
    vect_t volume_moment;
};

/* Fills one record per OT_SAME faceuse of s, in list order, into faces
 * (room for at least the number of faces of s); the count filled.  A face
 * without a plane (a curved face) gets area 0. */
size_t rt_nmg_faces_area(struct rt_nmg_face_rec *faces, const struct shell *s);

/* The number of OT_SAME faceuses of s: the records rt_nmg_faces_area
 * needs room for. */
size_t rt_nmg_shell_face_count(const struct shell *s);

/* 1 when every face of s meets another face of s at each of its edges
 * (the shell can bound a volume), else 0. */
int rt_nmg_shell_is_closed(const struct shell *s);

/* Added to *area: every face of every shell. */
void rt_nmg_surf_area(fastf_t *area, const struct rt_db_internal *ip);

/* Added to *volume: the divergence sum over every closed shell. */
void rt_nmg_volume(fastf_t *volume, const struct rt_db_internal *ip);

/* The centroid of the volume of every closed shell; with no volume, the
 * area-weighted centroid of every face; zeros for a model without faces. */
void rt_nmg_centroid(point_t *cent, const struct rt_db_internal *ip);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_NMG_ROW_H */
