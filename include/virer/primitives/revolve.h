/*
 * virer/primitives/revolve.h: the revolution, the profile of a named
 * sketch turned about an axis through an angle: its record, every slot of
 * its row (primitives/revolve/: storage, ray, box and wireframe) and the
 * reference count that the directory's recount takes from it.
 *
 * Invariant: a sketch vertex (x, y) stands for V + x * R^ + y * axis^, x
 * the signed radius (negative: the far side of the axis, swept half a turn
 * ahead) and y the height; the sketch's own origin and axes are ignored.
 * The record owns its name text and its loaded sketch (null when none was
 * loaded); a prepared solid owns its own copy of what it reads, so it
 * outlives the record.
 */
#ifndef VIRER_PRIMITIVES_REVOLVE_H
#define VIRER_PRIMITIVES_REVOLVE_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "ku/vls.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct db_i;
struct directory;
struct hit;
struct hit_curvature;
struct hit_uv;
struct kg_tess_tol;
struct kn_tol;
struct ku_external;
struct ku_list;
struct ku_structparse;
struct model;
struct nmgregion;
struct resource;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}
struct rt_functab;
struct rt_i;
struct rt_sketch_internal;
struct seg;
struct soltab;
struct view_info;
struct xray;

struct rt_revolve_internal {
    uint32_t magic;                    /* RT_REVOLVE_INTERNAL_MAGIC */
    point_t V;                         /* on the axis; the profile's origin */
    vect_t axis;                       /* profile y; any length */
    vect_t R;                          /* profile x at angle 0; any length */
    fastf_t ang;                       /* sweep, radians; >= 2 pi: full turn */
    struct ku_vls sketch_name;         /* "sk_name" */
    struct rt_sketch_internal *sketch; /* loaded sketch, owned; or null */
};

#define RT_CK_REVOLVE(_p) KU_CK_MAGIC(_p, RT_REVOLVE_INTERNAL_MAGIC, "rt_revolve_internal")

/* Body: V, axis, R, ang as big-endian doubles, then the name and its NUL. */
#define RT_REVOLVE_V5_FIXED 80

/* Results besides 0. */
#define RT_REVOLVE_OK   0
#define RT_REVOLVE_FAIL (-1) /* refused body or record, not a sketch, not mine */

extern const struct ku_structparse rt_revolve_parsetab[];

/* ---- revolve.cpp: storage ---- */

/* The body in ep into ip: 0, or -1 with a message for a body shorter than
 * 81 bytes or without the NUL of its name, or when the name resolves to
 * an object that is not a sketch (nothing left on ip).  A missing sketch
 * is reported and leaves sketch null; without dbip nothing is looked up.
 * The sketch is read with rt_uniresource: not on several threads at
 * once. */
int rt_revolve_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                       const struct db_i *dbip, struct resource *resp);
/* A body of 81 + name length bytes in ep, lengths times local2mm, the
 * angle as it is: 0, or -1 when ip is not a revolution. */
int rt_revolve_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                       const struct db_i *dbip, struct resource *resp);
/* Frees the record, its name and its sketch; ip's record pointer null. */
void rt_revolve_ifree(struct rt_db_internal *ip);
/* op (may be ip) becomes ip placed through mat; the sketch moves to op
 * when release is set and op is another record, else op gets a copy (in
 * place the sketch stays as it is).  0. */
int rt_revolve_xform(struct rt_db_internal *op, const fastf_t *mat, struct rt_db_internal *ip,
                     int release, struct db_i *dbip);
/* ip becomes an empty revolution: zero vectors and angle, empty name, no
 * sketch. */
void rt_revolve_make(const struct rt_functab *ftp, struct rt_db_internal *ip);
int rt_revolve_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                        double mm2local);
/* Adds one to d_nref of the sketch that the revolution dp names (when it
 * reads as a revolution and the name is not empty); an object that cannot
 * be read is skipped.  Used by db_update_nref. */
void rt_revolve_nref(struct db_i *dbip, struct directory *dp, struct resource *resp);

/* ---- revolve_ray.cpp: preparation and ray slots ---- */

/* 0, or -1 (with a message) when there is no loaded sketch, it has no
 * vertices, a segment refers to a vertex it lacks, axis or R is zero or R
 * lies along the axis, or a value is not finite. */
int rt_revolve_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* The number of hits (0: a miss), or -1 with a message (an odd number of
 * hits, an arc whose radius is below half its chord); segments come from
 * ap's resource and the hit scratch grows in it, so nothing is allocated
 * per ray once it has grown. */
int rt_revolve_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                    struct seg *seghead);
/* Model point and unit normal: outward faces as they are; curved and
 * closing surfaces against the ray at an in-hit, along it at an out-hit. */
void rt_revolve_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_revolve_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_revolve_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                   struct hit_uv *uvp);
void rt_revolve_print(const struct soltab *stp);
void rt_revolve_free(struct soltab *stp);

/* ---- revolve_plot.cpp: box, wireframe, tessellation ---- */

/* The box of the full turn (the angle is ignored): 0, or -1 without a
 * loaded sketch, without vertices or for a sketch that refers to missing
 * vertices. */
int rt_revolve_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                    const struct kn_tol *tol);
/* 0, or -1 (nothing drawn) without a usable sketch. */
int rt_revolve_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                    const struct kg_tess_tol *ttol, const struct kn_tol *tol,
                    const struct view_info *info);
/* Refuses (-1, with a message); 0 for a sketch without segments. */
int rt_revolve_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                    const struct kg_tess_tol *ttol, const struct kn_tol *tol);
/* The traced solid (profile at V + x x_unit + y z_unit) as a closed B-rep
 * appended to the caller's *b: one face of revolution per profile element
 * (the level pieces closing loose ends included), planar end faces for a
 * partial sweep, faces out.  A null b or *b, a record the shot refuses, a
 * profile reaching across the axis or faces that do not close add nothing
 * (logged).  tol's distance joins the faces' ends (0.0005 without one). */
void rt_revolve_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_REVOLVE_H */
