/*
 * virer/primitives/datum.h: rt_datum_internal, one reference datum (a
 * point, a line or a plane) of a datum set, and every slot of the datum
 * set's row (primitives/datum/datum.cpp).
 *
 * Invariant: an internal form of the row holds a chain of at least one
 * datum, in stored order, owned through its first record.  A datum set
 * has no volume: it never yields segments and has no polygons.
 */
#ifndef VIRER_PRIMITIVES_DATUM_H
#define VIRER_PRIMITIVES_DATUM_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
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
struct ku_vls;
struct kn_tol;
struct model;
struct nmgregion;
struct resource;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct view_info;
struct xray;

struct rt_datum_internal {
    uint32_t magic;                 /* RT_DATUM_INTERNAL_MAGIC */
    point_t v;                      /* the datum point */
    vect_t dir;                     /* line direction or plane normal; its length is drawn */
    fastf_t w;                      /* plane scalar; 0 for points and lines */
    struct rt_datum_internal *next; /* next datum of the set, or NULL */
};

#define RT_CK_DATUM(_p) KU_CK_MAGIC(_p, RT_DATUM_INTERNAL_MAGIC, "rt_datum_internal")

/* Kinds of a datum, and their stored value counts. */
#define RT_DATUM_POINT 3
#define RT_DATUM_LINE  6
#define RT_DATUM_PLANE 7

/* Bytes the body keeps per datum: room for a plane (a count and seven
 * doubles). */
#define RT_DATUM_SLOT_BYTES 60

/* Results of the slots besides 0. */
#define RT_DATUM_BAD (-1) /* unreadable body, another type, no polygons */

/* The kind of dp: a plane when |w| >= 1e-77, else a line when dir is not
 * zero, else a point (the value counts above). */
int rt_datum_kind(const struct rt_datum_internal *dp);

/* Body: a big-endian count, then per datum its value count (3, 6 or 7)
 * and that many doubles (v and dir scaled by local2mm, w as held), in a
 * zeroed body of 4 + 60 count bytes.  Import places v as a point and dir
 * as a direction through mat; -1 with a message (ip untouched, nothing
 * left allocated) for a count of 0, a value count above 7, or a datum
 * that reaches past the body.  Export: -1 for another type. */
int rt_datum_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                     const struct db_i *dbip, struct resource *resp);
int rt_datum_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip, struct resource *resp);
void rt_datum_ifree(struct rt_db_internal *ip);
/* "Datum Set (DATUM)\n"; verbose adds each datum's kind and values (v and
 * dir scaled by mm2local, w as held, each snapped).  0. */
int rt_datum_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                      double mm2local);

/* Logs "Datum has N references\n" (N the datums after the first) and
 * keeps the engine's empty box: no ray reaches the row, and the loader
 * drops the solid.  Nothing is hung on st_specific.  0. */
int rt_datum_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
void rt_datum_print(const struct soltab *stp);
/* 0, and nothing else: no ray ever meets a datum. */
int rt_datum_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* Nothing: no hit on a datum exists. */
void rt_datum_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_datum_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
void rt_datum_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_datum_free(struct soltab *stp);
/* A point size of 5, then per datum: a point; a shaft to 0.95 dir and a
 * four-sided arrow head with its tip at v + dir; or the normal v .. v +
 * dir with both ends marked and a square of half-side w |dir| about v
 * across it.  0. */
int rt_datum_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                  const struct kn_tol *tol, const struct view_info *info);
/* -1: a datum set has no polygons. */
int rt_datum_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                  const struct kg_tess_tol *ttol, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_DATUM_H */
