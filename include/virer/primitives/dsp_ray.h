/*
 * virer/primitives/dsp_ray.h: the displacement map's ray slots
 * (dsp/dsp_ray.cpp, normals and surface parameters in dsp/dsp_norm.cpp):
 * the shot through the prepared box pyramid in solid space, normals,
 * curvature and surface parameters.
 *
 * Invariant: the shot only reads the prepared state; every per-ray datum
 * lives on the caller's stack and segments come from the caller's
 * resource.  Segment hits carry solid-space normals until the norm slot
 * carries them into the model; surface numbers are the box faces 0..5
 * (XMIN, XMAX, YMIN, YMAX, ZMIN, ZMAX) and 7 for the top surface, whose
 * hits hold the cell's lowest x and y in hit_vpriv[0..1]; hit_vpriv[2] is
 * 0 for an entry, 1 for an exit.
 */
#ifndef VIRER_PRIMITIVES_DSP_RAY_H
#define VIRER_PRIMITIVES_DSP_RAY_H

#include "korvid_export.h"
#include "kn/vmath.h"
#include "virer/primitives/dsp.h"

KORVID_BEGIN_C

struct application;
struct hit;
struct hit_curvature;
struct hit_uv;
struct seg;
struct soltab;
struct xray;

#define DSP_SURF_XMIN 0
#define DSP_SURF_XMAX 1
#define DSP_SURF_YMIN 2
#define DSP_SURF_YMAX 3
#define DSP_SURF_ZMIN 4
#define DSP_SURF_ZMAX 5
#define DSP_SURF_TOP  7

/* Hits appended (two per segment), 0 for a miss. */
int rt_dsp_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead);
/* rt_dsp_shot that also counts the pyramid's boxes it clipped into
 * *visited (for measurements). */
int dsp_shot_counted(struct soltab *stp, struct xray *rp, struct application *ap,
                     struct seg *seghead, long *visited);
void rt_dsp_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);
void rt_dsp_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp);
void rt_dsp_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_DSP_RAY_H */
