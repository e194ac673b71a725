/*
 * virer/primitives/brep_ray.h: the ray-tracing slots of the B-rep row
 * (primitives/brep/brep_prep.cpp, brep_shot.cpp): preparation into face
 * trees, release, print, shot, normal, surface parameters and curvature.
 *
 * Invariant: preparation takes the B-rep out of the record (its pointer
 * is null afterwards) into the solid's prepared state, which the per-ray
 * slots only read, on any number of threads at once.
 */
#ifndef VIRER_PRIMITIVES_BREP_RAY_H
#define VIRER_PRIMITIVES_BREP_RAY_H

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

KORVID_END_C

#endif /* VIRER_PRIMITIVES_BREP_RAY_H */
