/*
 * shoot.h: the view's pixel grid shot through a database with
 * rt_shootray, timed over one or many threads, and the first-hit depth
 * image of one pass.
 *
 * Invariant: every pixel is shot exactly once per pass; thread t shoots
 * with resource t only.
 */
#ifndef BENCH_PEERS_SHOOT_H
#define BENCH_PEERS_SHOOT_H

#include <string>
#include <vector>

#include "scene.h"

struct rt_i;

namespace peers {

struct Shooter;

/* Load path, prepare kSceneTop for up to nthreads threads: null, with a
 * message, on failure. */
Shooter *shooter_open(const std::string &path, int nthreads);

/* Release everything shooter_open made; null does nothing. */
void shooter_close(Shooter *sh);

/* What one pass over the n x n grid gave. */
struct PassResult {
    double seconds = 0; /* wall time of the shooting */
    long rays = 0;
    long hits = 0;        /* rays with at least one partition */
    long partitions = 0;  /* partitions handed to a_hit */
    long solid_shots = 0; /* shape intersections tried */
    long empty_cells = 0; /* cells of the partition crossed with nothing in them */
};

/* Which rows of the n x n grid a pass shoots: row0, row0 + step, ...
 * below row_end. */
struct RowBand {
    int row0 = 0;
    int row_end = 0;
    int step = 1;
};

/* Shoot the band on nthreads threads, first hit only or full
 * partitions.  With depth non-null, *depth gets n*n first-hit Y values
 * (row-major, row 0 at the top), NaN for a miss or a row not shot. */
PassResult shooter_pass(Shooter *sh, const View &v, int n, const RowBand &band, int nthreads,
                        int onehit, std::vector<double> *depth);

/* Print every partition of pixel (col, row): distances, region, the
 * shapes that open and close it. */
void shooter_describe(Shooter *sh, const View &v, int n, int col, int row);

} // namespace peers

#endif /* BENCH_PEERS_SHOOT_H */
