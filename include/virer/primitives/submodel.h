/*
 * virer/primitives/submodel.h: the submodel, a primitive whose shape is a
 * whole tree (a tree top of another database file or of its own) placed
 * in the model by a matrix.  Its records and every slot of its row
 * (primitives/submodel/: storage, preparation, shot, plot).
 *
 * Invariants: treetop is never empty in a record import made; placement
 * maps nested coordinates to model coordinates and is not stored (the
 * matrix handed to import).  One nested instance serves every prepared
 * submodel naming the same tree top in the same database: the first
 * makes it, the others wait until it is ready, and the last one freed
 * frees it.  A ray through a placement sees the union of the nested
 * regions as one solid: one segment per nested partition.
 */
#ifndef VIRER_PRIMITIVES_SUBMODEL_H
#define VIRER_PRIMITIVES_SUBMODEL_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "ku/vls.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct application;
struct db_i;
struct db_full_path;
struct db_tree_state;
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
struct partition;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct view_info;
struct xray;
union tree;

struct rt_submodel_internal {
    uint32_t magic;        /* RT_SUBMODEL_INTERNAL_MAGIC */
    struct ku_vls file;    /* database of the tree; empty: the object's own */
    struct ku_vls treetop; /* name of the nested tree top */
    int32_t meth;          /* nested space-partition method; 0: the caller's */
    mat_t placement;       /* nested to model; the import matrix */
    struct db_i *dbip;     /* database the object was read from; not owned */
};

#define RT_CK_SUBMODEL(_p) KU_CK_MAGIC(_p, RT_SUBMODEL_INTERNAL_MAGIC, "rt_submodel_internal")

/* Prepared state of one placement. */
#define RT_SUBMODEL_SPECIFIC_MAGIC 0x73756253U /* "subS" */
struct submodel_specific {
    uint32_t magic; /* RT_SUBMODEL_SPECIFIC_MAGIC */
    mat_t subm2m;   /* nested to model: placement */
    mat_t m2subm;   /* model to nested */
    struct rt_i *rtip; /* the nested instance, shared */
};

#define RT_CK_SUBMODEL_SPECIFIC(_p)                                                                \
    KU_CK_MAGIC(_p, RT_SUBMODEL_SPECIFIC_MAGIC, "submodel_specific")

/* One shot's link from the nested application to the caller's. */
struct submodel_shot_state {
    struct application *up_ap;
    struct seg *up_seghead;
    struct soltab *up_stp;
    double delta; /* shot ray start - caller's ray start, along the ray */
    double scale; /* nested length of a unit step of the caller's ray */
};

/* States of a nested instance (rti_tree_state). */
#define RT_SUBMODEL_LOADING 1
#define RT_SUBMODEL_READY   2

/* Results besides 0. */
#define RT_SUBMODEL_BAD      (-1) /* v4 record without 's'; export of another type */
#define RT_SUBMODEL_NO_TOP   (-2) /* parse error or empty tree top */
#define RT_SUBMODEL_NO_DB    (-1) /* prep: file, directory, placement, self-reference */
#define RT_SUBMODEL_NO_TREE  (-2) /* prep: the tree top could not be loaded */
#define RT_SUBMODEL_NO_PRIMS (-3) /* prep: the tree top holds no primitives */

/* Version 4 record: keyword at 18, text at 34, 1024 bytes. */
#define RT_SUBMODEL_V4_BYTES   1024
#define RT_SUBMODEL_V4_KEYWORD 18
#define RT_SUBMODEL_V4_TEXT    34

extern const struct ku_structparse rt_submodel_parsetab[];

/* ---- submodel.cpp: storage and text ---- */

/* The body is the parameter text (file="..." treetop="..." meth=N) and
 * one zero byte; at most the body is read, up to its first zero byte.
 * dbip is required (fatal when null).  0; -2 with the record freed for a
 * parse error or an empty tree top. */
int rt_submodel_import5(struct rt_db_internal *ip, const struct ku_external *ep,
                        const fastf_t *mat, const struct db_i *dbip, struct resource *resp);
/* The text and its zero byte; -1 for a record of another type. */
int rt_submodel_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                        const struct db_i *dbip, struct resource *resp);
/* A 1024-byte 's' record, the text from byte 34: -1 without 's' at byte
 * 0, else as version 5. */
int rt_submodel_import4(struct rt_db_internal *ip, const struct ku_external *ep,
                        const fastf_t *mat, const struct db_i *dbip, struct resource *resp);
/* -1 for another type or a text longer than the record holds (989). */
int rt_submodel_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                        const struct db_i *dbip, struct resource *resp);
void rt_submodel_ifree(struct rt_db_internal *ip);
/* "instanced submodel (SUBMODEL)\n", with the fields when verbose; 0. */
int rt_submodel_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                         double mm2local);
/* Fills nothing; 0. */
int rt_submodel_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
/* A submodel cannot be made polygons: -1 always. */
int rt_submodel_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                     const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* ---- submodel_prep.cpp: the nested instance ---- */

/* Loads (or shares) the nested instance and places it: 0; -1 when the
 * file is not a readable regular database, the placement cannot be
 * inverted or has element 15 <= 0, or the tree top contains this very
 * submodel; -2 when the tree top cannot be loaded; -3 when it holds no
 * primitives.  Messages name the solid. */
int rt_submodel_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* Drops the placement's use of the nested instance, freeing the instance
 * with its resources when it was the last. */
void rt_submodel_free(struct soltab *stp);
void rt_submodel_print(const struct soltab *stp);

/* ---- submodel_ray.cpp: shooting through the nested instance ---- */

/* Shoots the ray into the nested instance; 1 when segments were added. */
int rt_submodel_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                     struct seg *seghead);
/* Nested hit callback: one caller segment per nested partition, mapped
 * from the partition's own entry and exit hits; the count added. */
int rt_submodel_a_hit(struct application *ap, struct partition *PartHeadp, struct seg *segHeadp);
int rt_submodel_miss(struct application *ap);
/* The normal is already in the hit; only checked. */
void rt_submodel_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_submodel_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                    struct hit_uv *uvp);
/* Zero curvatures about a direction perpendicular to the normal. */
void rt_submodel_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);

/* ---- submodel_plot.cpp: wireframe ---- */

/* Every leaf of the nested tree drawn in model coordinates: the walk's
 * result, or -1 when the file cannot be opened. */
int rt_submodel_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                     const struct kg_tess_tol *ttol, const struct kn_tol *tol,
                     const struct view_info *info);
union tree *rt_submodel_wireframe_leaf(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                       struct rt_db_internal *ip, void *client_data);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_SUBMODEL_H */
