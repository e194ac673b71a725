/*
 * cell_runs.h: the runs of equal cell keys in an array of grid entries
 * sorted by key, found through an open-addressed table (cell_runs.cpp), so
 * that a cell lookup costs one probe sequence instead of a binary search
 * over every entry.
 *
 * Invariant: after cell_runs_build, each key present in the array maps to
 * the one run [first, end) of entries holding it; a key not present maps
 * to an empty run.
 */
#ifndef VOZIVA_CELL_RUNS_H
#define VOZIVA_CELL_RUNS_H

#include <stddef.h>
#include <stdint.h>

struct cell_run_slot;

struct cell_runs {
    struct cell_run_slot *slots; /* null when built over nothing */
    size_t mask;                 /* slot count - 1 (a power of two) */
};

/* Indexes the n entries at base, stride bytes apart, each opening with its
 * uint64_t key, sorted by key.  cr must hold nothing; its table comes from
 * nmg_malloc and is held in cr at once, so cell_runs_free frees a build cut
 * short. */
void cell_runs_build(struct cell_runs *cr, const void *base, size_t n, size_t stride);

/* The run of key: *first gets its first entry, the return its end (equal
 * to *first when no entry holds key). */
size_t cell_runs_find(const struct cell_runs *cr, uint64_t key, size_t *first);

/* Frees what cr holds (a zero-filled cr holds nothing) and leaves it
 * holding nothing. */
void cell_runs_free(struct cell_runs *cr);

#endif /* VOZIVA_CELL_RUNS_H */
