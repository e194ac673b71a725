/*
 * revolve_ray.cpp: the revolution's ray slots: preparation into a frame
 * and a compiled profile, the shot that gathers the crossings of
 * revolve_cross.cpp, pairs them by distance into segments, and the
 * normal, curvature, surface parameter, print and free slots.
 *
 * Invariant: hits live in the resource's growing scratch table, so a shot
 * allocates nothing but segments once it has grown; the prepared state is
 * only read.  Normals of curved and closing surfaces face against the ray
 * at an in-hit and along it at an out-hit; the end faces keep their own.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/revolve.h"
#include "virer/resource.h"
#include "virer/rt_htbl.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "revolve_cross.h"

static const char *revolve_ray_name(const struct soltab *stp)
{
    return stp->st_dp ? stp->st_dp->d_namep : "?";
}

// The sketch and frame checks come before the allocation, so a refusal there has nothing to free.
// st_specific is assigned only after the profile has compiled, so a refused solid never carries
// half-built state.
int rt_revolve_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct rt_revolve_internal *rip;
    struct revolve_specific *rs;
    struct revolve_frame fr;
    const char *name = revolve_ray_name(stp);
    fastf_t r2, mid;

    (void)rtip;
    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    rip = (const struct rt_revolve_internal *)ip->idb_ptr;
    RT_CK_REVOLVE(rip);
    if (revolve_sketch_usable(rip->sketch, "rt_revolve_prep") != REVOLVE_PROF_OK ||
        revolve_frame_of(&fr, rip, name) != REVOLVE_PROF_OK)
        return REVOLVE_PROF_REFUSED;
    rs = (struct revolve_specific *)ku_calloc(1, sizeof(*rs), "struct revolve_specific (KU_GET)");
    if (revolve_prof_build(&rs->prof, rip->sketch, name) != REVOLVE_PROF_OK) {
        ku_free(rs, "struct revolve_specific (KU_PUT)");
        return REVOLVE_PROF_REFUSED;
    }
    stp->st_id = ID_REVOLVE;
    stp->st_functab = &OBJ[ID_REVOLVE];
    rs->fr = fr;
    // The name is copied because it is printed long after ip was read. The magic test keeps
    // ku_vls_addr away from a string that was never initialised; such a record gets an empty name.
    rs->name =
        ku_strdup(rip->sketch_name.vls_magic == KU_VLS_MAGIC ? ku_vls_addr(&rip->sketch_name) : "",
                  "revolve sketch name");
    stp->st_specific = rs;

    const fastf_t *b = rs->prof.bounds;
    mid = (b[2] + b[3]) / 2.0;
    // The bounding sphere sits on the axis at mid height and reaches the farthest corner of the
    // profile's box. Both x bounds are squared since the profile may lie on either side of the
    // axis. With x from 1 to 3 and y from 0 to 8, mid is 4 and r2 is 9 + 64 / 4 = 25, so the
    // radius is 5. The sweep angle plays no part: a partial sweep gets the sphere of the full
    // turn.
    r2 = fmax(b[0] * b[0], b[1] * b[1]) + (b[3] - b[2]) * (b[3] - b[2]) / 4.0;
    KN_VJOIN1(stp->st_center, fr.V, mid, fr.z_unit);
    stp->st_aradius = stp->st_bradius = sqrt(r2);
    for (int i = 0; i < 3; i++) {
        stp->st_min[i] = stp->st_center[i] - stp->st_aradius;
        stp->st_max[i] = stp->st_center[i] + stp->st_aradius;
    }
    return RT_REVOLVE_OK;
}

/* Hits by distance; of equal distances the later found goes first. */
static void revolve_ray_sort(struct hit *h, size_t n)
{
    for (size_t i = 1; i < n; i++) {
        struct hit x = h[i];
        size_t j = i;
        // An insertion sort works in place, which keeps the shot free of allocation.
        while (j > 0 && h[j - 1].hit_dist >= x.hit_dist) {
            h[j] = h[j - 1];
            j--;
        }
        h[j] = x;
    }
}

// The table belongs to the resource, and a null resp falls back on rt_uniresource. Resetting end
// drops the previous shot's hits but keeps the storage, so pointers into the table hold only until
// the next shot with the same resource.
static struct rt_htbl *revolve_ray_scratch(struct resource *resp)
{
    if (!resp)
        resp = &rt_uniresource;
    if (!resp->re_shot_hits) {
        resp->re_shot_hits = (struct rt_htbl *)ku_calloc(1, sizeof(struct rt_htbl), "re_shot_hits");
        rt_htbl_init(resp->re_shot_hits, 64, "re_shot_hits hits");
    }
    resp->re_shot_hits->end = 0;
    return resp->re_shot_hits;
}

static void revolve_ray_odd(const struct hit *h, size_t n)
{
    ku_log("odd number of hits: %zu\n", n); /* fixed text */
    for (size_t i = 0; i < n; i++)
        ku_log("\t(%6.2f, %6.2f)\t%6.2f\t%2d\n", h[i].hit_vpriv[0], h[i].hit_vpriv[1],
               h[i].hit_dist, h[i].hit_surfno);
}

// The return value counts crossings, not segments: 0 for a miss, -1 for an odd count, otherwise
// the even number found, including those of pairs that yield no segment.
int rt_revolve_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                    struct seg *seghead)
{
    const struct revolve_specific *rs = (const struct revolve_specific *)stp->st_specific;
    struct resource *resp = ap ? ap->a_resource : NULL;
    struct revolve_ray ry;

    KU_ASSERT(seghead != NULL);
    revolve_cross_local(&ry, rs, rp);
    ry.tbl = revolve_ray_scratch(resp);
    // Only a partial sweep has flat end faces; in a full turn they would be crossings inside the
    // solid.
    if (!rs->fr.full)
        revolve_cross_faces(&ry);
    revolve_cross_walk(&ry, stp, rp);
    revolve_cross_vertices(&ry);

    // Read after the last gathering step, since the table can grow while crossings are added.
    struct hit *h = ry.tbl->hits;
    size_t n = ry.tbl->end;
    // An odd count cannot be split into entry and exit pairs, so the hits are logged and no
    // segment is added.
    if (n & 1) {
        revolve_ray_odd(h, n);
        return -1;
    }
    revolve_ray_sort(h, n);
    for (size_t k = 0; k + 1 < n; k += 2) {
        // At ordinary distances a gap this small means equal values. Sorted distances 2, 2, 5, 9
        // give one segment, from 5 to 9, while the function still returns 4.
        if (h[k + 1].hit_dist - h[k].hit_dist < 1e-77)
            continue;
        struct seg *segp = rt_seg_take(resp);
        segp->seg_in = h[k];
        segp->seg_out = h[k + 1];
        // Bit 0 of hit_private marks an out-hit, and rt_revolve_norm reads it to orient the
        // normal. It must be set after the struct assignment, which would overwrite it.
        segp->seg_out.hit_private = (void *)((intptr_t)segp->seg_out.hit_private | 1);
        segp->seg_stp = stp;
        ku_list_insert(&seghead->l, &segp->l);
    }
    return (int)n;
}

/* ---- normal, curvature, surface parameters ---- */

void rt_revolve_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct revolve_specific *rs = (const struct revolve_specific *)stp->st_specific;
    const struct revolve_frame *fr = &rs->fr;
    long ei = revolve_cross_elem_of(hitp);
    int out = (int)((intptr_t)hitp->hit_private & 1);
    double x = hitp->hit_vpriv[0], z = hitp->hit_vpriv[1], phi = hitp->hit_vpriv[2];
    double nx, nz;
    vect_t d, n;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
    case REVOLVE_SURF_START: KN_VREVERSE(hitp->hit_normal, fr->y_unit); return;
    case REVOLVE_SURF_START_FAR: KN_VMOVE(hitp->hit_normal, fr->y_unit); return;
    case REVOLVE_SURF_END:
    case REVOLVE_SURF_END_FAR:
        /* the sweep turns about x_unit x y_unit, which is -z_unit for a
         * negative angle (y_unit mirrored): the end face looks on along it */
        KN_VCROSS(d, fr->x_unit, fr->y_unit);
        // With x_unit (1,0,0), y_unit (0,1,0) and r_end at a quarter turn, (0,1,0), d is (0,0,1)
        // and n is (-1,0,0), which points onward along the sweep.
        KN_VCROSS(n, d, fr->r_end);
        kn_vec_unitize(n);
        if (hitp->hit_surfno == REVOLVE_SURF_END_FAR)
            KN_VREVERSE(n, n);
        KN_VMOVE(hitp->hit_normal, n);
        return;
    default: break;
    }
    // A hit without a valid element index gets the axis direction instead of reading outside the
    // element array.
    if (ei < 0 || (size_t)ei >= rs->prof.n_el) {
        KN_VMOVE(hitp->hit_normal, fr->z_unit);
        return;
    }
    const struct revolve_elem *e = &rs->prof.el[ei];
    if (e->kind == REVOLVE_EL_ARC || e->kind == REVOLVE_EL_CIRCLE) {
        nx = x - e->c[0];
        nz = z - e->c[1];
    } else {
        // The line's direction turned by a quarter: from (1,0) to (3,2) it gives (2,-2), whose dot
        // product with (2,2) is 0. Length and sign do not matter yet, as both are settled below.
        nx = e->p1[1] - e->p0[1];
        nz = e->p0[0] - e->p1[0];
    }
    /* the profile's x direction at the hit's sweep angle */
    KN_VCOMB2(d, cos(phi), fr->x_unit, sin(phi), fr->y_unit);
    // On the negative side of the axis the direction at phi points against profile x, so it is
    // turned before nx is applied along it.
    if (x < 0.0)
        KN_VREVERSE(d, d);
    KN_VCOMB2(n, nx, d, nz, fr->z_unit);
    kn_vec_unitize(n);
    // An in-hit is flipped when the dot product is not negative, an out-hit when it is. An out-hit
    // with -0.5 therefore ends at +0.5, along the ray.
    if ((KN_VDOT(n, rp->r_dir) < 0.0) == (out != 0))
        KN_VREVERSE(n, n);
    KN_VMOVE(hitp->hit_normal, n);
}

void rt_revolve_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    (void)stp;
    if (!cvp || !hitp)
        return;
    cvp->c1 = cvp->c2 = 0.0;
    // pdir is built perpendicular to hit_normal, so rt_revolve_norm must have filled the hit
    // first.
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

// The limits may come in either order: a = 3 between lo = 5 and hi = 1 gives 0.5. Equal limits
// give 0 instead of a division by zero. As the sign is dropped, a value just before lo also comes
// out small and positive.
static double revolve_ray_frac(double a, double lo, double hi)
{
    return hi != lo ? fabs((a - lo) / (hi - lo)) : 0.0;
}

void rt_revolve_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct revolve_specific *rs = (const struct revolve_specific *)stp->st_specific;
    const fastf_t *b = rs->prof.bounds;
    double x = hitp->hit_vpriv[0], z = hitp->hit_vpriv[1], phi = hitp->hit_vpriv[2];
    double ang = rs->fr.ang;
    long ei = revolve_cross_elem_of(hitp);

    (void)ap;
    if (!uvp)
        return;
    // This range test relies on the four end face codes being consecutive, with REVOLVE_SURF_START
    // the highest and REVOLVE_SURF_END_FAR the lowest.
    if (hitp->hit_surfno <= REVOLVE_SURF_START && hitp->hit_surfno >= REVOLVE_SURF_END_FAR) {
        uvp->u = revolve_ray_frac(x, b[0], b[1]);
        uvp->v = revolve_ray_frac(z, b[2], b[3]);
    } else if (ei >= 0 && (size_t)ei < rs->prof.n_el) {
        // Along lines and arcs v falls from 1 at p0 to 0 at p1. Level lines measure it in x
        // because their height is constant, other lines in z. An arc measures the angle from a0,
        // adding a turn when the difference is negative: a0 = 3 and a hit at angle -3 give -6 +
        // 6.283 = 0.283, so a span of 1 yields v = 0.717.
        const struct revolve_elem *e = &rs->prof.el[ei];
        uvp->u = ang > 0.0 ? phi / ang : 0.0;
        if (e->kind == REVOLVE_EL_ARC)
            uvp->v =
                1.0 - revolve_ray_frac(atan2(z - e->c[1], x - e->c[0]) - e->a0 < 0.0
                                           ? atan2(z - e->c[1], x - e->c[0]) - e->a0 + 2.0 * M_PI
                                           : atan2(z - e->c[1], x - e->c[0]) - e->a0,
                                       0.0, e->span);
        else if (e->kind == REVOLVE_EL_CIRCLE)
            uvp->v = (atan2(z - e->c[1], x - e->c[0]) + M_PI) / (2.0 * M_PI);
        else if (e->kind == REVOLVE_EL_LEVEL)
            uvp->v = revolve_ray_frac(x, e->p1[0], e->p0[0]);
        else
            uvp->v = revolve_ray_frac(z, e->p1[1], e->p0[1]);
    } else {
        uvp->u = uvp->v = 0.0;
    }
    // Values outside the unit square are logged with the profile bounds, then clamped, so a u of
    // 1.01 is returned as 1.
    if (uvp->u < 0.0 || uvp->u > 1.0 || uvp->v < 0.0 || uvp->v > 1.0) {
        ku_log("UV error:\t%d\t%2.2f\t%2.2f\t", hitp->hit_surfno, uvp->u, uvp->v);
        ku_log("\tX: (%3.2f, %3.2f)\tY: (%3.2f, %3.2f)\n", b[0], b[1], b[2], b[3]);
        uvp->u = fmin(1.0, fmax(0.0, uvp->u));
        uvp->v = fmin(1.0, fmax(0.0, uvp->v));
    }
}

void rt_revolve_print(const struct soltab *stp)
{
    const struct revolve_specific *rs = (const struct revolve_specific *)stp->st_specific;
    const struct revolve_frame *fr = &rs->fr;
    const struct {
        const char *label;
        const fastf_t *v;
    } rows[4] = {
        { "V", fr->V }, { "Axis", fr->z_unit }, { "Start", fr->x_unit }, { "End", fr->r_end }
    };

    for (int i = 0; i < 4; i++)
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", rows[i].label, rows[i].v[0], rows[i].v[1],
                rows[i].v[2]);
    // The frame stores a negative sweep as a positive one with y_unit mirrored, so the angle
    // prints without its sign.
    fprintf(stderr, "angle = %g\n", fr->ang);
    fprintf(stderr, "sketch = %s\n", rs->name);
}

void rt_revolve_free(struct soltab *stp)
{
    struct revolve_specific *rs = (struct revolve_specific *)stp->st_specific;

    // Covers a solid with no prepared state, such as one that rt_revolve_prep refused. The profile
    // and the name hang off rs, so they go before rs itself.
    if (!rs)
        return;
    revolve_prof_free(&rs->prof);
    ku_free(rs->name, "revolve sketch name");
    rt_prim_free_specific(stp, "struct revolve_specific (KU_PUT)");
}
