/*
 * isect_sweep.h: candidate faces of shell 2 for a box, from a sparse grid
 * of shell 2's face boxes (isect_sweep.cpp).
 *
 * Invariant: a face whose box meets the query box within 4 tolerance
 * distances is always a candidate; candidates are in face-table order.
 */
#ifndef VOZIVA_ISECT_SWEEP_H
#define VOZIVA_ISECT_SWEEP_H

#include "cell_runs.h"
#include "ku/ptbl.h"
#include "voziva/nmg.h"

struct sweep_entry;

struct isect_sweep {
    point_t origin;
    fastf_t cell;
    fastf_t margin;
    int64_t nface;
    struct sweep_entry *entries; /* (cell key, face) sorted */
    size_t nentries;
    struct cell_runs runs; /* each key's run of entries */
    int64_t *always; /* faces too large for the grid */
    int64_t nalways;
    int64_t *stamp; /* per face: the last query that took it */
    int64_t *out;   /* the last query's candidates */
};

/* Registers the faces of the table (struct face records) meeting the
 * overlap box [omin, omax]. */
void isect_sweep_build(struct isect_sweep *sw, const struct ku_ptbl *faces, const fastf_t *omin,
                       const fastf_t *omax, fastf_t dist);
/* The candidates of box [min, max] into sw->out, ascending; returns their
 * count.  query numbers the call (distinct per call). */
int64_t isect_sweep_query(struct isect_sweep *sw, int64_t query, const fastf_t *min,
                          const fastf_t *max);
/* Frees what sw holds, built whole or cut short by a fatal error (a
 * zero-filled sweep holds nothing), and leaves it holding nothing. */
void isect_sweep_free(struct isect_sweep *sw);

#endif /* VOZIVA_ISECT_SWEEP_H */
