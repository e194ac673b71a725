/*
 * main.cpp: bench_peers, the peer comparison's one program.
 *
 *   bench_peers gen DIR [SCENE...]
 *       write DIR/SCENE.g, DIR/SCENE.pov and DIR/SCENE.view for the named
 *       scenes (default: all)
 *   bench_peers shoot DIR SCENE N ROW0 ROWS THREADS...
 *       shoot rows ROW0 .. ROW0+ROWS-1 of the N x N grid of SCENE: every
 *       16th of them untimed on the most threads (to fill the pools),
 *       then, per thread count, time a first-hit and a full-partition
 *       pass of them all; one "OURS" line per pass
 *   bench_peers compare DIR SCENE N PEER.ppm
 *       shoot the grid (every processor) for first-hit depths and print
 *       their agreement
 *       with the peer's depth image
 *   bench_peers ray DIR SCENE N COL ROW
 *       print the partitions of one pixel's ray, to chase a disagreement
 *
 * Invariant: results are printed, never judged; the exit status only
 * says whether the files could be written or read.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "compare.h"
#include "scene.h"
#include "shoot.h"

using namespace peers;

namespace {

int usage()
{
    fprintf(stderr, "usage: bench_peers gen DIR [SCENE...]\n"
                    "       bench_peers shoot DIR SCENE N ROW0 ROWS THREADS...\n"
                    "       bench_peers compare DIR SCENE N PEER.ppm\n"
                    "       bench_peers ray DIR SCENE N COL ROW\n");
    return 2;
}

int main_gen(int argc, char **argv)
{
    std::string dir = argv[0];
    std::vector<std::string> names;
    for (int i = 1; i < argc; i++)
        names.push_back(argv[i]);
    if (names.empty())
        names = scene_names();
    for (const std::string &name : names) {
        Scene sc;
        if (scene_build(name, &sc) < 0) {
            fprintf(stderr, "bench_peers: no scene %s\n", name.c_str());
            return 1;
        }
        std::string base = dir + "/" + name;
        if (scene_write_db(sc, base + ".g") < 0 || scene_write_pov(sc, base + ".pov") < 0 ||
            view_write(sc.view, base + ".view") < 0)
            return 1;
        printf("scene %s: %zu shapes, %zu regions\n", name.c_str(), sc.shapes.size(),
               sc.regions.size());
    }
    return 0;
}

int parse_size(const char *text)
{
    int n = atoi(text);
    return n >= 1 && n <= 16384 ? n : 0;
}

int main_shoot(int argc, char **argv)
{
    std::string base = std::string(argv[0]) + "/" + argv[1];
    int n = parse_size(argv[2]);
    RowBand band;
    band.row0 = atoi(argv[3]);
    band.row_end = band.row0 + atoi(argv[4]);
    std::vector<int> counts;
    for (int i = 5; i < argc; i++)
        counts.push_back(atoi(argv[i]));
    View v;
    if (!n || band.row0 < 0 || band.row_end <= band.row0 || band.row_end > n || counts.empty() ||
        *std::min_element(counts.begin(), counts.end()) < 1 || view_read(base + ".view", &v) < 0)
        return usage();
    int most = *std::max_element(counts.begin(), counts.end());
    Shooter *sh = shooter_open(base + ".g", most);
    if (!sh)
        return 1;
    RowBand warm = band;
    warm.step = 16;
    shooter_pass(sh, v, n, warm, most, 0, nullptr);
    for (int threads : counts) {
        for (int onehit : { 1, 0 }) {
            PassResult r = shooter_pass(sh, v, n, band, threads, onehit, nullptr);
            printf(
                "OURS scene=%s n=%d rows=%d..%d threads=%d mode=%s rays=%ld secs=%.6f "
                "rate=%.0f hits=%ld partitions=%ld shots_per_ray=%.2f empty_cells_per_ray=%.2f\n",
                argv[1], n, band.row0, band.row_end - 1, threads, onehit ? "first" : "full", r.rays,
                r.seconds, r.rays / r.seconds, r.hits, r.partitions,
                (double)r.solid_shots / (double)r.rays, (double)r.empty_cells / (double)r.rays);
            fflush(stdout);
        }
    }
    shooter_close(sh);
    return 0;
}

int main_compare(int argc, char **argv)
{
    std::string base = std::string(argv[0]) + "/" + argv[1];
    int n = parse_size(argv[2]);
    View v;
    if (!n || view_read(base + ".view", &v) < 0)
        return usage();
    std::vector<double> theirs, ours;
    if (compare_read_depth(argv[3], v, n, &theirs) < 0)
        return 1;
    int threads = (int)std::max(1u, std::thread::hardware_concurrency());
    Shooter *sh = shooter_open(base + ".g", threads);
    if (!sh)
        return 1;
    RowBand all;
    all.row_end = n;
    shooter_pass(sh, v, n, all, threads, 1, &ours);
    compare_report(argv[1], v, n, ours, theirs, 10);
    shooter_close(sh);
    return 0;
}

int main_ray(char **argv)
{
    std::string base = std::string(argv[0]) + "/" + argv[1];
    int n = parse_size(argv[2]), col = atoi(argv[3]), row = atoi(argv[4]);
    View v;
    if (!n || col < 0 || row < 0 || col >= n || row >= n || view_read(base + ".view", &v) < 0)
        return usage();
    Shooter *sh = shooter_open(base + ".g", 1);
    if (!sh)
        return 1;
    shooter_describe(sh, v, n, col, row);
    shooter_close(sh);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && strcmp(argv[1], "gen") == 0)
        return main_gen(argc - 2, argv + 2);
    if (argc >= 8 && strcmp(argv[1], "shoot") == 0)
        return main_shoot(argc - 2, argv + 2);
    if (argc == 6 && strcmp(argv[1], "compare") == 0)
        return main_compare(argc - 2, argv + 2);
    if (argc == 7 && strcmp(argv[1], "ray") == 0)
        return main_ray(argv + 2);
    return usage();
}
