/*
 * virer/primitives/joint.h: rt_joint_internal, the record of a joint (an
 * articulation marker: a pivot, two reference paths, two unit directions
 * and a value), its prepared record and pick record, and every slot of
 * its row: storage, text, ray and plot slots (primitives/joint/joint.cpp)
 * and picking and dragging (primitives/joint/joint_edit.cpp).
 *
 * Invariant: after an import both directions are non-zero and of unit
 * length (within 0.001) and both paths are initialised texts.  A joint
 * has no volume: its normal, curvature and surface-parameter slots are
 * fatal.  A drag never writes a matrix that is not finite.
 */
#ifndef VIRER_PRIMITIVES_JOINT_H
#define VIRER_PRIMITIVES_JOINT_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "ku/vls.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct db_i;
struct hit;
struct hit_curvature;
struct hit_uv;
struct kg_tess_tol;
struct ku_external;
struct ku_list;
struct ku_structparse;
struct kn_tol;
struct model;
struct nmgregion;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
struct rt_i;
struct rt_selection;
struct rt_selection_edit;
struct rt_selection_ray;
struct rt_selection_set;
struct seg;
struct soltab;
struct view_info;
namespace kon {
class ON_Brep;
}
struct xray;

struct rt_joint_internal {
    uint32_t magic;                 /* RT_JOINT_INTERNAL_MAGIC */
    point_t location;               /* the pivot */
    struct ku_vls reference_path_1; /* path of the object a drag turns */
    struct ku_vls reference_path_2; /* a second path, stored and shown only */
    vect_t vector1;                 /* unit direction */
    vect_t vector2;                 /* unit direction */
    fastf_t value;                  /* the joint's scalar ("A") */
};

#define RT_CK_JOINT(_p) KU_CK_MAGIC(_p, RT_JOINT_INTERNAL_MAGIC, "rt_joint_internal")

/* The prepared joint: copies of the record, its path texts its own. */
struct joint_specific {
    point_t location;
    char *reference_path_1;
    char *reference_path_2;
    vect_t vector1;
    vect_t vector2;
    fastf_t value;
};

/* What picking a joint yields: the offset from the pivot to the point
 * picked, carried along by every drag. */
struct joint_selection {
    int32_t kind; /* always 1 */
    vect_t offset;
};

/* Bytes of the body before the paths: ten doubles. */
#define RT_JOINT_DOUBLES_BYTES 80

/* Results of the slots besides 0. */
#define RT_JOINT_BAD                                                                               \
    (-1) /* unreadable body, zero direction, singular matrix,
                           * another type, version 4, no polygons, a drag
                           * that could not be done */

extern const struct ku_structparse rt_joint_parsetab[];

/* Body: location (scaled by local2mm), vector1, vector2, value as
 * big-endian doubles, then both path texts each with its zero byte.
 * Import places the location as a point and the vectors as directions
 * and makes them unit; -1 with a message (ip untouched) when either zero
 * byte is missing, a vector is zero or mat's element 15 is within 0.001
 * of zero.  Export: -1 for another type. */
int rt_joint_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                     const struct db_i *dbip, struct resource *resp);
int rt_joint_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip, struct resource *resp);
/* No version 4 form: -1. */
int rt_joint_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                     const struct db_i *dbip, struct resource *resp);
int rt_joint_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip, struct resource *resp);
void rt_joint_ifree(struct rt_db_internal *ip);
/* "joint\n" and the location times mm2local; verbose adds V1, V2, A as
 * held and both paths.  Numbers snapped.  0. */
int rt_joint_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                      double mm2local);
int rt_joint_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

/* A joint_specific with its own path copies on st_specific; the box is
 * the origin and both radii 0.  0. */
int rt_joint_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* 0: a joint is never hit. */
int rt_joint_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
void rt_joint_print(const struct soltab *stp);
/* Fatal: no hit on a joint exists. */
void rt_joint_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* Fatal when a record is given. */
void rt_joint_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_joint_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_joint_free(struct soltab *stp);
/* Three circles of radius 5 about the location, in the xy, yz and xz
 * planes, 17 commands each.  0. */
int rt_joint_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                  const struct kn_tol *tol, const struct view_info *info);
/* -1, *r null: a joint has no polygons. */
int rt_joint_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                  const struct kg_tess_tol *ttol, const struct kn_tol *tol);
/* Sets *b to null (when b is given): a joint has no surfaces. */
void rt_joint_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

/* A new set of one selection whose offset runs from the location to the
 * point of the query line nearest it; a joint is always picked. */
struct rt_selection_set *rt_joint_find_selections(const struct rt_db_internal *ip,
                                                  const struct rt_selection_ray *query);
/* Frees the joint_selection and the rt_selection. */
void rt_joint_free_selection(struct rt_selection *s);
/* Turn the object of reference_path_1 about the location so that the
 * picked point follows delta: for a one-element path the object's own
 * geometry, else the matrix of its member in the parent combination,
 * written back to dbip; the selection's offset then follows.  0 when
 * done or when there is nothing to do (kind none, a move under 0.0005);
 * -1, with nothing written and the offset kept, for another kind, a
 * selection without item, a path that cannot be found, a member missing
 * from its combination, a zero offset, a singular path matrix, a turn
 * that is not finite, or a failed read or write. */
int rt_joint_process_selection(struct rt_db_internal *ip, struct db_i *dbip,
                               const struct rt_selection *selection,
                               const struct rt_selection_edit *op);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_JOINT_H */
