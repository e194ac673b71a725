/*
 * sketch_centroid.cpp: the centroid of a sketch's region by sampling a
 * grid over its bounding rectangle with the containment rule, refined by
 * a factor of sqrt 2 a pass until two successive estimates agree within
 * 0.005.  Each grid row finds its crossings with the curve once, so a
 * pass costs rows x segments plus the samples.
 *
 * Invariant: the resolution and the number of passes are bounded, so the
 * estimate always ends; a rectangle that is empty, flat or not finite, or
 * a grid with no sample inside, gives (0, 0, 0) with a message.
 */
#include "virer/primitives/sketch.h"

#include <math.h>
#include <stdlib.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/internal.h"
#include "sketch_internal.h"

#define CENT_START     1024.0
#define CENT_MAX_RES   4096.0 /* the coarse-grid doubling stops here */
#define CENT_MAX_N     8192.0 /* no pass samples a finer grid */
#define CENT_MAX_PASS  8
#define CENT_AGREE     0.005

/* The smallest extent of a segment (infinite when none); segments of no
 * extent bound no area and would make every grid coarse: skipped. */
static fastf_t cent_min_extent(const struct rt_sketch_internal *sp)
{
    fastf_t m = INFINITY;
    for (size_t i = 0; i < sp->curve.count; i++) {
        const void *seg = sp->curve.segment[i];
        if (!seg || !rt_sketch_seg_ok(seg, sp->vert_count))
            continue;
        uint32_t k = *(const uint32_t *)seg;
        if (k == CURVE_LSEG_MAGIC || k == CURVE_CARC_MAGIC) {
            const struct line_seg *l = (const struct line_seg *)seg; /* start, end lead both */
            int s = l->start, e = l->end;
            if (k == CURVE_CARC_MAGIC) {
                s = ((const struct carc_seg *)seg)->start;
                e = ((const struct carc_seg *)seg)->end;
            }
            fastf_t len = hypot(sp->verts[e][0] - sp->verts[s][0], sp->verts[e][1] - sp->verts[s][1]);
            if (len > 0.0)
                m = fmin(m, len);
            continue;
        }
        const int *ctl;
        int n;
        if (k == CURVE_BEZIER_MAGIC) {
            ctl = ((const struct bezier_seg *)seg)->ctl_points;
            n = ((const struct bezier_seg *)seg)->degree + 1;
        } else {
            ctl = ((const struct nurb_seg *)seg)->ctl_points;
            n = ((const struct nurb_seg *)seg)->c_size;
        }
        if (n < 1)
            continue;
        fastf_t b[4] = { INFINITY, -INFINITY, INFINITY, -INFINITY };
        for (int j = 0; j < n; j++) {
            b[0] = fmin(b[0], sp->verts[ctl[j]][0]);
            b[1] = fmax(b[1], sp->verts[ctl[j]][0]);
            b[2] = fmin(b[2], sp->verts[ctl[j]][1]);
            b[3] = fmax(b[3], sp->verts[ctl[j]][1]);
        }
        fastf_t diag = hypot(b[1] - b[0], b[3] - b[2]);
        if (diag > 0.0)
            m = fmin(m, diag);
    }
    return m;
}

static int cent_cmp(const void *a, const void *b)
{
    fastf_t x = *(const fastf_t *)a, y = *(const fastf_t *)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

/* Crossings of the sorted xs beyond px on the side away from x = 0. */
static size_t cent_beyond(const fastf_t *xs, size_t n, fastf_t px)
{
    size_t lo = 0, hi = n;
    if (px >= 0.0) { /* count xs > px */
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (xs[mid] > px)
                hi = mid;
            else
                lo = mid + 1;
        }
        return n - lo;
    }
    while (lo < hi) { /* count xs < px */
        size_t mid = (lo + hi) / 2;
        if (xs[mid] < px)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

/* One pass: the samples a grid of resolution n adds to the estimate est
 * of count prev (every sample when prev is 0); the new count. */
static long cent_sample(const struct rt_sketch_internal *sp, fastf_t est[3], fastf_t n, long prev,
                        const fastf_t b[4])
{
    fastf_t dx = (b[1] - b[0]) / n, dy = (b[3] - b[2]) / n;
    fastf_t sx = est[0] * prev, sy = est[1] * prev;
    long count = prev > 0 ? prev : 0;
    long lim = (long)ceil(n) + 2;
    struct sketch_xs xs = { NULL, 0, 0 };
    for (long j = 0; j < lim; j++) {
        fastf_t y = b[2] + j * dy;
        if (!(y < b[3]))
            break;
        /* a row the coarser grid had gets only its odd columns */
        int step = prev > 0 && (j & 1) == 0 ? 2 : 1;
        long i0 = prev > 0 && (j & 1) == 0 ? 1 : 0;
        xs.n = 0;
        sketch_row_crossings(sp, y, &xs, 1);
        if (xs.n == 0)
            continue; /* nothing inside on this row */
        qsort(xs.x, xs.n, sizeof(fastf_t), cent_cmp);
        for (long i = i0; i < lim; i += step) {
            fastf_t x = b[0] + i * dx;
            if (!(x < b[1]))
                break;
            if (cent_beyond(xs.x, xs.n, x) & 1) {
                sx += x;
                sy += y;
                count++;
            }
        }
    }
    sketch_xs_free(&xs);
    if (count > 0) {
        est[0] = sx / count;
        est[1] = sy / count;
    }
    est[2] = 0.0;
    return count;
}

int rt_sketch_centroid_estimate(const struct rt_sketch_internal *sp, point_t cent)
{
    RT_CK_SKETCH(sp);
    KN_VSETALL(cent, 0.0);
    fastf_t b[4];
    rt_sketch_bounds(sp, b);
    if (!(b[1] > b[0] && b[3] > b[2]) || !isfinite(b[1] - b[0]) || !isfinite(b[3] - b[2])) {
        ku_log("rt_sketch_centroid: the sketch bounds no area, centroid left at the origin\n");
        return 0;
    }
    fastf_t n = CENT_START, m = cent_min_extent(sp);
    while (n < CENT_MAX_RES && m < fmin((b[1] - b[0]) / n, (b[3] - b[2]) / n))
        n *= 2.0;
    fastf_t est[2][3] = { { 0, 0, 0 }, { 0, 0, 0 } };
    long cnt[2] = { 0, 0 };
    int k = 1, last = 1, passes = 0;
    fastf_t diff = INFINITY;
    while (!(diff < CENT_AGREE) && passes < CENT_MAX_PASS && n <= CENT_MAX_N) {
        cnt[k] = cent_sample(sp, est[k], n, cnt[k], b);
        passes++;
        if (cnt[k] == 0) {
            ku_log("rt_sketch_centroid: no sample lies inside the sketch, centroid left at the "
                   "origin\n");
            return 0;
        }
        diff = hypot(est[k][0] - est[1 - k][0], est[k][1] - est[1 - k][1]);
        last = k;
        k = 1 - k;
        n *= M_SQRT2;
    }
    KN_VMOVE(cent, est[last]);
    return passes;
}

void rt_sketch_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_sketch_internal *sp = (const struct rt_sketch_internal *)ip->idb_ptr;
    RT_CK_SKETCH(sp);
    (void)rt_sketch_centroid_estimate(sp, *cent);
}
