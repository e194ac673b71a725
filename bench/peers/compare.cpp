/*
 * compare.cpp: decoding of the peer's depth image and the per-pixel
 * comparison.  Red holds (y - ylo) / (yhi - ylo) to 16 bits, green the
 * fraction of kDepthFine times that; red picks the period, green the
 * place in it.
 *
 * A pixel is on a silhouette when its eight neighbours, in either image,
 * are not all hits or all misses; those are left out.  Hit or miss
 * disagreements elsewhere are listed.
 * A depth disagreement elsewhere is "at an edge" when either image jumps
 * by more than kEdgeJump tolerances inside the neighbourhood (one shape
 * in front of another, a grazing hit) and "interior" otherwise; interior
 * ones are listed, and the first few at edges.
 *
 * Invariant: the file's bytes are read only inside its buffer.
 */
#include "compare.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

namespace peers {

namespace {

const double kTolFraction = 1e-4; /* depth tolerance, of ylo..yhi */
const double kEdgeJump = 20;

/* The next header number of a PPM, skipping blanks and comments: the
 * offset after it, or 0 when there is none. */
size_t compare_ppm_number(const std::vector<unsigned char> &b, size_t at, long *out)
{
    while (at < b.size()) {
        if (b[at] == '#') {
            while (at < b.size() && b[at] != '\n')
                at++;
        } else if (b[at] == ' ' || b[at] == '\n' || b[at] == '\r' || b[at] == '\t') {
            at++;
        } else {
            break;
        }
    }
    long v = 0;
    size_t start = at;
    while (at < b.size() && b[at] >= '0' && b[at] <= '9' && v < 1000000)
        v = v * 10 + (b[at++] - '0');
    if (at == start)
        return 0;
    *out = v;
    return at;
}

bool compare_hit(double d)
{
    return !std::isnan(d);
}

/* Largest minus smallest hit depth of the 3 x 3 neighbourhood. */
double compare_jump(const std::vector<double> &img, int n, int col, int row)
{
    double lo = INFINITY, hi = -INFINITY;
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, n - 1); r++)
        for (int c = std::max(col - 1, 0); c <= std::min(col + 1, n - 1); c++) {
            double d = img[(size_t)r * n + c];
            if (compare_hit(d)) {
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
        }
    return hi >= lo ? hi - lo : 0;
}

/* Whether the eight neighbours of (col, row) in img differ among
 * themselves in hit or miss; the pixel itself is not looked at, so a
 * lone pixel that differs from a uniform surround is still judged. */
bool compare_mixed(const std::vector<double> &img, int n, int col, int row)
{
    int hits = 0, seen = 0;
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, n - 1); r++)
        for (int c = std::max(col - 1, 0); c <= std::min(col + 1, n - 1); c++)
            if (r != row || c != col) {
                seen++;
                hits += compare_hit(img[(size_t)r * n + c]);
            }
    return hits != 0 && hits != seen;
}

bool compare_on_silhouette(const std::vector<double> &a, const std::vector<double> &b, int n,
                           int col, int row)
{
    return compare_mixed(a, n, col, row) || compare_mixed(b, n, col, row);
}

} // namespace

int compare_read_depth(const std::string &path, const View &v, int n, std::vector<double> *depth)
{
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp) {
        fprintf(stderr, "peers: cannot read %s\n", path.c_str());
        return -1;
    }
    std::vector<unsigned char> b;
    unsigned char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), fp)) > 0)
        b.insert(b.end(), chunk, chunk + got);
    fclose(fp);
    long w = 0, h = 0, maxval = 0;
    size_t at = b.size() >= 2 && b[0] == 'P' && b[1] == '6' ? 2 : 0;
    if (at)
        at = compare_ppm_number(b, at, &w);
    if (at)
        at = compare_ppm_number(b, at, &h);
    if (at)
        at = compare_ppm_number(b, at, &maxval);
    if (!at || maxval != 65535 || w != n || h != n || at >= b.size() ||
        b.size() - (at + 1) < (size_t)n * n * 6) {
        fprintf(stderr, "peers: %s is not a %dx%d 16-bit PPM\n", path.c_str(), n, n);
        return -1;
    }
    const unsigned char *px = &b[at + 1];
    depth->assign((size_t)n * n, NAN);
    const double ext = v.yhi - v.ylo;
    for (size_t i = 0; i < (size_t)n * n; i++) {
        const unsigned char *p = px + 6 * i;
        double red = (p[0] << 8 | p[1]) / 65535.0, green = (p[2] << 8 | p[3]) / 65535.0;
        int blue = p[4] << 8 | p[5];
        if (blue > 32767)
            continue; /* the background */
        double period = floor(red * kDepthFine - green + 0.5);
        (*depth)[i] = v.ylo + ext * (period + green) / kDepthFine;
    }
    return 0;
}

void compare_report(const std::string &scene, const View &v, int n, const std::vector<double> &ours,
                    const std::vector<double> &theirs, int max_list)
{
    const double tol = kTolFraction * (v.yhi - v.ylo);
    long all = (long)n * n, kept = 0, hitmiss_ok = 0, both_hit = 0, depth_ok = 0;
    long at_edge = 0, interior = 0, listed = 0;
    double worst_ok = 0;
    std::vector<int> bad, edge;
    for (int row = 0; row < n; row++) {
        for (int col = 0; col < n; col++) {
            if (compare_on_silhouette(ours, theirs, n, col, row))
                continue;
            kept++;
            size_t i = (size_t)row * n + col;
            bool ho = compare_hit(ours[i]), ht = compare_hit(theirs[i]);
            if (ho != ht) {
                if (listed < max_list) {
                    bad.push_back((int)i);
                    listed++;
                }
                continue;
            }
            hitmiss_ok++;
            if (!ho) {
                depth_ok++;
                continue;
            }
            both_hit++;
            double d = fabs(ours[i] - theirs[i]);
            if (d <= tol) {
                depth_ok++;
                worst_ok = std::max(worst_ok, d);
                continue;
            }
            if (compare_jump(ours, n, col, row) > kEdgeJump * tol ||
                compare_jump(theirs, n, col, row) > kEdgeJump * tol) {
                if (at_edge++ < 3)
                    edge.push_back((int)i);
                continue;
            }
            interior++;
            if (listed < max_list) {
                bad.push_back((int)i);
                listed++;
            }
        }
    }
    long silhouettes = all - kept;
    printf(
        "AGREE %-8s %dx%d: %.4f%% of %ld pixels off silhouettes agree (hit/miss %.4f%%, "
        "depth within %.3g mm on %ld both-hit, worst agreeing %.3g mm); %ld on silhouettes "
        "left out; %ld hit/miss disagreements, %ld depth disagreements at depth edges, %ld interior\n",
        scene.c_str(), n, n, kept ? 100.0 * depth_ok / kept : 100.0, kept,
        kept ? 100.0 * hitmiss_ok / kept : 100.0, tol, both_hit, worst_ok, silhouettes,
        kept - hitmiss_ok, at_edge, interior);
    for (int k = 0; k < 2; k++) {
        for (int i : k ? edge : bad) {
            int row = i / n, col = i % n;
            double pt[3], dir[3];
            view_pixel_ray(v, n, col, row, pt, dir);
            printf("  %s at col %d row %d ray (%.6f, %.6f, %.6f) +Y: ours %.6f theirs %.6f\n",
                   k ? "depth-edge disagreement" : "disagreement", col, row, pt[0], pt[1], pt[2],
                   ours[(size_t)i], theirs[(size_t)i]);
        }
    }
}

} // namespace peers
