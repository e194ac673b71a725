/*
 * isect_sweep.cpp: the candidate faces of shell 2 for each face of shell
 * 1 in one crack: shell 2's face boxes (grown by a margin) registered in
 * the cells of a sparse grid (each cell's run found by hash, cell_runs.h),
 * looked up by the box of shell 1's face.
 *
 * Invariant: every face of shell 2 whose box meets a query box within
 * the margin is among its candidates, and candidates come in face-table
 * order, so the driver visits the pairs the plain double loop would reach
 * past its box tests, in the same order.
 */
#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include "isect_internal.h"
#include "isect_sweep.h"

/* A face covering more cells than this is a candidate of every query. */
#define SWEEP_MAX_CELLS 4096
#define SWEEP_AXIS_BITS 21

struct sweep_entry {
    uint64_t key;
    int64_t face;
};

/* Entries by key, then face: each pair occurs once, so the order is
 * total and any sort gives the same array. */
static bool sweep_before(const struct sweep_entry &x, const struct sweep_entry &y)
{
    return x.key != y.key ? x.key < y.key : x.face < y.face;
}

/* The cell range of [min - margin, max + margin], clamped to the grid. */
static void sweep_range(const struct isect_sweep *sw, const fastf_t *min, const fastf_t *max,
                        int64_t lo[3], int64_t hi[3])
{
    const int64_t top = ((int64_t)1 << SWEEP_AXIS_BITS) - 1;
    for (int i = 0; i < 3; i++) {
        fastf_t a = floor((min[i] - sw->margin - sw->origin[i]) / sw->cell);
        fastf_t b = floor((max[i] + sw->margin - sw->origin[i]) / sw->cell);
        lo[i] = a < 0 ? 0 : (a > top ? top : (int64_t)a);
        hi[i] = b < 0 ? 0 : (b > top ? top : (int64_t)b);
    }
}

static uint64_t sweep_key(int64_t x, int64_t y, int64_t z)
{
    return ((uint64_t)x << (2 * SWEEP_AXIS_BITS)) | ((uint64_t)y << SWEEP_AXIS_BITS) | (uint64_t)z;
}

static int64_t sweep_cells(const int64_t lo[3], const int64_t hi[3])
{
    return (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1);
}

/* The cell edge: the mean face extent, never so small that the grid
 * outgrows its key. */
static fastf_t sweep_cell_size(const struct ku_ptbl *faces, const fastf_t *omin,
                               const fastf_t *omax, fastf_t dist)
{
    fastf_t sum = 0.0;
    for (int64_t j = 0; j < faces->end; j++) {
        const struct face *f = (const struct face *)faces->buffer[j];
        fastf_t e = 0.0;
        for (int i = 0; i < 3; i++)
            e = fmax(e, f->max_pt[i] - f->min_pt[i]);
        sum += e;
    }
    fastf_t cell = faces->end ? sum / (fastf_t)faces->end : 1.0;
    cell = fmax(cell, 8.0 * dist);
    for (int i = 0; i < 3; i++)
        cell = fmax(cell, (omax[i] - omin[i] + 2.0 * dist) / (fastf_t)((1 << SWEEP_AXIS_BITS) - 2));
    return cell > 0.0 ? cell : 1.0;
}

void isect_sweep_build(struct isect_sweep *sw, const struct ku_ptbl *faces, const fastf_t *omin,
                       const fastf_t *omax, fastf_t dist)
{
    sw->margin = 4.0 * dist;
    for (int i = 0; i < 3; i++)
        sw->origin[i] = omin[i] - 2.0 * sw->margin;
    sw->cell = sweep_cell_size(faces, omin, omax, dist);
    sw->nface = faces->end;
    size_t cap = 64, n = 0;
    struct sweep_entry *e = (struct sweep_entry *)nmg_malloc(cap * sizeof *e, "sweep entries");
    sw->entries = e; /* each block held in sw at once: isect_sweep_free frees a partial build */
    sw->always = (int64_t *)nmg_malloc(((size_t)faces->end + 1) * sizeof(int64_t), "sweep always");
    sw->nalways = 0;
    for (int64_t j = 0; j < faces->end; j++) {
        const struct face *f = (const struct face *)faces->buffer[j];
        int64_t lo[3], hi[3];
        sweep_range(sw, f->min_pt, f->max_pt, lo, hi);
        if (sweep_cells(lo, hi) > SWEEP_MAX_CELLS) {
            sw->always[sw->nalways++] = j;
            continue;
        }
        for (int64_t x = lo[0]; x <= hi[0]; x++)
            for (int64_t y = lo[1]; y <= hi[1]; y++)
                for (int64_t z = lo[2]; z <= hi[2]; z++) {
                    if (n == cap) {
                        cap *= 2;
                        e = (struct sweep_entry *)nmg_realloc(e, cap * sizeof *e, "sweep entries");
                        sw->entries = e;
                    }
                    e[n].key = sweep_key(x, y, z);
                    e[n].face = j;
                    n++;
                }
    }
    std::sort(e, e + n, sweep_before);
    sw->entries = e;
    sw->nentries = n;
    cell_runs_build(&sw->runs, e, n, sizeof *e);
    sw->stamp = (int64_t *)nmg_malloc(((size_t)faces->end + 1) * sizeof(int64_t), "sweep stamp");
    for (int64_t j = 0; j <= faces->end; j++)
        sw->stamp[j] = -1;
    sw->out = (int64_t *)nmg_malloc(((size_t)faces->end + 1) * sizeof(int64_t), "sweep out");
}

static void sweep_take(struct isect_sweep *sw, int64_t face, int64_t query, int64_t *n)
{
    if (sw->stamp[face] == query)
        return;
    sw->stamp[face] = query;
    sw->out[(*n)++] = face;
}

int64_t isect_sweep_query(struct isect_sweep *sw, int64_t query, const fastf_t *min,
                          const fastf_t *max)
{
    int64_t n = 0;
    for (int64_t k = 0; k < sw->nalways; k++)
        sweep_take(sw, sw->always[k], query, &n);
    int64_t lo[3], hi[3];
    sweep_range(sw, min, max, lo, hi);
    for (int64_t x = lo[0]; x <= hi[0]; x++)
        for (int64_t y = lo[1]; y <= hi[1]; y++)
            for (int64_t z = lo[2]; z <= hi[2]; z++) {
                size_t i, end = cell_runs_find(&sw->runs, sweep_key(x, y, z), &i);
                for (; i < end; i++)
                    sweep_take(sw, sw->entries[i].face, query, &n);
            }
    std::sort(sw->out, sw->out + n);
    return n;
}

void isect_sweep_free(struct isect_sweep *sw)
{
    nmg_free(sw->entries, "sweep entries");
    nmg_free(sw->always, "sweep always");
    nmg_free(sw->stamp, "sweep stamp");
    nmg_free(sw->out, "sweep out");
    cell_runs_free(&sw->runs);
    sw->entries = NULL;
    sw->always = sw->stamp = sw->out = NULL;
}
