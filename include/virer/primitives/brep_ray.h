/*
 * virer/primitives/brep_ray.h: the ray-tracing slots of the B-rep row
 * (primitives/brep/brep_prep.cpp, brep_shot.cpp, brep_serialize.cpp):
 * preparation into face trees, release, print, shot, normal, surface
 * parameters and curvature, and the prepared state as a byte stream.
 *
 * Invariant: preparation takes the B-rep out of the record (its pointer
 * is null afterwards) into the solid's prepared state, which the per-ray
 * slots only read, on any number of threads at once.
 */
#ifndef VIRER_PRIMITIVES_BREP_RAY_H
#define VIRER_PRIMITIVES_BREP_RAY_H

#include <stddef.h>

#include "korvid_export.h"

KORVID_BEGIN_C

struct application;
struct hit;
struct hit_curvature;
struct hit_uv;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct xray;

/* 0 when prepared (the record's B-rep moves into the solid); -1, with a
 * message, for a record without a B-rep, a B-rep without faces, a face
 * whose seed point cannot be evaluated, or an invalid B-rep naming
 * elements outside its tables; a failed preparation releases what it
 * built, the record's B-rep included. */
int rt_brep_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);
/* Releases the prepared state (null and unprepared solids ignored). */
void rt_brep_free(struct soltab *stp);
/* Prints nothing. */
void rt_brep_print(const struct soltab *stp);
/* The number of hits used: twice the segments appended in ordinary mode,
 * one per plate segment in plate mode, 0 for none (also for an odd
 * number of hits, an unprepared or a null solid). */
int rt_brep_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* Nothing to do: the shot stores every hit's point and final normal. */
void rt_brep_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
/* u and v of the hit's surface parameters, as they are (not scaled into
 * [0, 1]); du and dv are left. */
void rt_brep_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);
/* Leaves the curvature record as the caller set it. */
void rt_brep_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);

/* Results of rt_brep_prep_serialize. */
#define RT_BREP_STREAM_OK       0
#define RT_BREP_STREAM_VERSION  1    /* a read of another trees' version: nothing done */
#define RT_BREP_STREAM_REFUSED  (-1) /* a stream that does not fit the B-rep */
#define RT_BREP_STREAM_DECLINED (-2) /* a state the stream cannot hold */

struct ku_external;

/* The prepared-state slot.  On a prepared solid: the face trees into a
 * new buffer handed to external (the caller frees it; what external held
 * before is not freed), *version = the version of the trees this build
 * makes (it changes whenever they do); RT_BREP_STREAM_DECLINED, *version
 * and external untouched, when a face has no surface tree or no curve
 * tree (the stream pairs the k-th tree with face k).  On an unprepared
 * solid: the state rebuilt from the stream over the record's B-rep,
 * which moves into the solid as in preparation; RT_BREP_STREAM_VERSION,
 * nothing done, when *version is not the one a write gives (trees of
 * another build); RT_BREP_STREAM_REFUSED, with a message, for a
 * stream that is short, has bytes left over, names faces, trims or
 * sorted positions outside the B-rep's, or does not hold one tree per
 * face: the solid is then left unprepared and the B-rep back in the
 * record. */
int rt_brep_prep_serialize(struct soltab *stp, const struct rt_db_internal *ip,
                           struct ku_external *external, size_t *version);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_BREP_RAY_H */
