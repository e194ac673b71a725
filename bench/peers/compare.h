/*
 * compare.h: the peer's depth image decoded, and per-pixel agreement of
 * hit or miss and first-hit Y between it and ours, away from
 * silhouettes.
 *
 * Invariant: both images are n x n, row-major, row 0 at the top, NaN
 * for a miss.
 */
#ifndef BENCH_PEERS_COMPARE_H
#define BENCH_PEERS_COMPARE_H

#include <string>
#include <vector>

#include "scene.h"

namespace peers {

/* Decode a 16-bit binary PPM written from the Depth=1 scene: 0, or -1
 * with a message (not a 16-bit PPM, wrong size, truncated). */
int compare_read_depth(const std::string &path, const View &v, int n, std::vector<double> *depth);

/* Print the agreement of ours and theirs, one summary line first, then
 * up to max_list disagreements away from every edge. */
void compare_report(const std::string &scene, const View &v, int n, const std::vector<double> &ours,
                    const std::vector<double> &theirs, int max_list);

} // namespace peers

#endif /* BENCH_PEERS_COMPARE_H */
