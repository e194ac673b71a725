/*
 * virer/primitives/cline.h: rt_cline_internal, the line element of the
 * cline row (ID_CLINE): a circular cylinder of radius `radius` along the
 * axis from V to V + H, solid (thickness 0 or less, volume mode) or a
 * plate of that thickness (plate mode).  Its storage and text slots
 * (primitives/cline/cline.cpp), its tessellation and its conversion into a
 * two-point pipe (cline_tess.cpp).  The ray slots are in
 * virer/primitives/cline_ray.h, the wireframe in cline_plot.h.
 *
 * Invariant: storage checks magic numbers, type and body length only;
 * values are kept as stored (the ray preparation refuses an axis shorter
 * than the distance tolerance).
 */
#ifndef VIRER_PRIMITIVES_CLINE_H
#define VIRER_PRIMITIVES_CLINE_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct kg_tess_tol;
struct kn_tol;
struct ku_external;
struct ku_structparse;
struct ku_vls;
struct model;
struct nmgregion;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}
struct rt_functab;
struct rt_pipe_internal;

struct rt_cline_internal {
    uint32_t magic;    /* RT_CLINE_INTERNAL_MAGIC */
    point_t v;         /* start of the axis */
    vect_t h;          /* axis to the far end; its length is the element's */
    fastf_t radius;    /* outer radius */
    fastf_t thickness; /* plate thickness; 0 or less: volume mode */
};

#define RT_CK_CLINE(_p) KU_CK_MAGIC(_p, RT_CLINE_INTERNAL_MAGIC, "rt_cline_internal")

/* Stored layouts. */
#define RT_CLINE_V4_BYTES 128 /* 'c' granule: V, H, radius, thickness from byte 18 */
#define RT_CLINE_V5_BYTES 64  /* thickness, radius, V, H as big-endian doubles */

/* Results besides 0. */
#define RT_CLINE_BAD       (-1) /* import: a defective body; export: another type */
#define RT_CLINE_TESS_FAIL (-1) /* tessellation: a face got no plane */
#define RT_CLINE_NO_PIPE   (-1) /* conversion: a null argument */

extern const struct ku_structparse rt_cline_parsetab[];

/* Storage.  Imports: 0, or RT_CLINE_BAD with a message ("defective
 * record" for a version 4 record that is not 'c' or too short; the body
 * length for version 5) and nothing allocated.  V goes through mat as a
 * point, H as a direction, radius and thickness are divided by mat[15];
 * without mat every value is kept bit for bit. */
int rt_cline_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                     const struct db_i *dbip, struct resource *resp);
int rt_cline_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                     const struct db_i *dbip, struct resource *resp);
/* Exports: 0, or RT_CLINE_BAD for a record of another type; every value
 * times local2mm. */
int rt_cline_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip, struct resource *resp);
int rt_cline_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip, struct resource *resp);
/* Clears the magic, frees the record; idb_ptr becomes null. */
void rt_cline_ifree(struct rt_db_internal *ip);
/* "cline solid (CLINE)\n" and, verbose, V, H, the radius and the mode;
 * lengths times mm2local, snapped to near integers. */
int rt_cline_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                      double mm2local);
/* The whole element ("cline V {..} H {..} R r T t", replacing str) or one
 * value by the first character of attr (V, H, R, T): RT_TEXT_OK, or
 * RT_TEXT_ERROR with the error text appended. */
int rt_cline_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr);
/* Key/value pairs by the key's first character (V, H: lists of three
 * numbers; R, T: numbers; others skipped): RT_TEXT_OK, or RT_TEXT_ERROR
 * at the first list of fewer than three numbers (what was read stays). */
int rt_cline_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv);
/* "V {%f %f %f} H {%f %f %f} R %f T %f": RT_TEXT_OK. */
int rt_cline_form(struct ku_vls *str, const struct rt_functab *ftp);
/* Verifies ip when given; 0. */
int rt_cline_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* Tessellation (cline_tess.cpp): a new region of m in *r holding the
 * faceted cylinder (a tube when 0 < thickness < radius), n = 4q points
 * round, q from the tolerances (held to 900, and so that neighbours on a
 * ring stay more than twice tol->dist apart; a bore within tol->dist of
 * the wall or the axis is left solid).  0, or RT_CLINE_TESS_FAIL with a
 * message: nothing made for a value that is not finite, a radius or an
 * axis within tol->dist, or coordinates too large for it; a face that got
 * no plane (the faces made stay in the model). */
int rt_tess_cline(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                  const struct kg_tess_tol *ttol, const struct kn_tol *tol);
/* Fills the allocated pipe with the two-point pipe of the element ip (V
 * and V + H, outer diameter 2 radius, bend radius 0, inner diameter
 * 2 (radius - thickness) in plate mode, else 0): 0, or RT_CLINE_NO_PIPE
 * for a null argument. */
int rt_cline_to_pipe(struct rt_pipe_internal *pipe, const struct rt_db_internal *ip);

/* Boundary representation (cline_brep.cpp): the element's two-point pipe
 * converted by rt_pipe_brep (a closed cylinder, or a tube for a plate
 * element with 0 < thickness < radius), appended to the caller's *b; a
 * null b or *b, or an element the pipe converter refuses, adds nothing
 * (logged). */
void rt_cline_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_CLINE_H */
