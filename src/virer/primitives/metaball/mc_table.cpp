/*
 * mc_table.cpp: the cube of the marching-cubes walk (corners, edges) and
 * its triangle table, derived at compile time from the cube itself.
 *
 * Derivation: on each of the six cube faces the crossed edges are paired
 * into segments (two crossed edges: one segment; four, when diagonal
 * corners agree: each inside corner is cut off on its own, a rule that
 * depends only on the face, so neighbouring cubes agree and the surface
 * has no cracks).  Every crossed edge lies on two faces, so the segments
 * chain into closed loops; each loop is turned so that, by the right-hand
 * rule over the edges' midpoints, it faces the inside corners, and is cut
 * into a fan from its lowest edge among 8-11 (else its lowest edge), or,
 * when that fan holds a triangle that is flat or faces away over the
 * midpoints, from the first edge whose fan holds none.
 *
 * Invariant: row k uses exactly the edges whose two corners differ under
 * index k, each loop once, in at most five triangles (checked by the
 * tests for all 256 rows); rows 0 and 255 are empty.
 */
#include "virer/primitives/metaball.h"

#include "ku/bomb.h"

namespace {

/* Corner c at (x, y, z) of the unit cube. */
constexpr int mc_cx[8] = { 0, 1, 1, 0, 0, 1, 1, 0 };
constexpr int mc_cy[8] = { 0, 0, 0, 0, 1, 1, 1, 1 };
constexpr int mc_cz[8] = { 1, 1, 0, 0, 1, 1, 0, 0 };

constexpr int mc_edges[12][2] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 0, 3 }, { 4, 5 }, { 5, 6 },
                                  { 6, 7 }, { 4, 7 }, { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 } };

/* The six faces, corners in cyclic order. */
constexpr int mc_faces[6][4] = { { 0, 3, 7, 4 }, { 1, 2, 6, 5 }, { 0, 1, 2, 3 },
                                 { 4, 5, 6, 7 }, { 2, 3, 7, 6 }, { 0, 1, 5, 4 } };

struct mc_rows {
    int t[256][16];
};

constexpr int mc_edge_of(int a, int b)
{
    for (int e = 0; e < 12; e++)
        if ((mc_edges[e][0] == a && mc_edges[e][1] == b) ||
            (mc_edges[e][0] == b && mc_edges[e][1] == a))
            return e;
    return -1;
}

/* Segments of index k on all faces: pair[e] lists the two neighbours of
 * crossed edge e in the loop graph. */
constexpr void mc_segments(int k, int nb[12][2], int deg[12])
{
    for (int e = 0; e < 12; e++)
        deg[e] = 0;
    for (int f = 0; f < 6; f++) {
        const int *c = mc_faces[f];
        int in[4] = {}, ed[4] = {}, crossed = 0;
        for (int i = 0; i < 4; i++) {
            in[i] = (k >> c[i]) & 1;
            ed[i] = mc_edge_of(c[i], c[(i + 1) % 4]); /* edge after corner i */
        }
        for (int i = 0; i < 4; i++)
            crossed += in[i] != in[(i + 1) % 4];
        int pa[2][2] = {}, np = 0;
        if (crossed == 2) {
            int got[2] = {}, g = 0;
            for (int i = 0; i < 4; i++)
                if (in[i] != in[(i + 1) % 4])
                    got[g++] = ed[i];
            pa[0][0] = got[0];
            pa[0][1] = got[1];
            np = 1;
        } else if (crossed == 4) {
            /* cut off each inside corner: its two edges pair */
            for (int i = 0; i < 4; i++) {
                if (in[i]) {
                    pa[np][0] = ed[(i + 3) % 4];
                    pa[np][1] = ed[i];
                    np++;
                }
            }
        }
        for (int p = 0; p < np; p++) {
            int a = pa[p][0], b = pa[p][1];
            nb[a][deg[a]++] = b;
            nb[b][deg[b]++] = a;
        }
    }
}

/* Twice the midpoint of edge e, coordinate axis. */
constexpr int mc_mid2(int e, int axis)
{
    const int *cc = axis == 0 ? mc_cx : axis == 1 ? mc_cy : mc_cz;
    return cc[mc_edges[e][0]] + cc[mc_edges[e][1]];
}

/* 1 when the loop lp[0..n) faces the inside corners of index k. */
constexpr int mc_faces_inside(const int *lp, int n, int k)
{
    long nx = 0, ny = 0, nz = 0, dx = 0, dy = 0, dz = 0;
    for (int i = 0; i < n; i++) {
        int a = lp[i], b = lp[(i + 1) % n];
        /* Newell's sums of the polygon's normal */
        nx += (long)(mc_mid2(a, 1) - mc_mid2(b, 1)) * (mc_mid2(a, 2) + mc_mid2(b, 2));
        ny += (long)(mc_mid2(a, 2) - mc_mid2(b, 2)) * (mc_mid2(a, 0) + mc_mid2(b, 0));
        nz += (long)(mc_mid2(a, 0) - mc_mid2(b, 0)) * (mc_mid2(a, 1) + mc_mid2(b, 1));
        int c0 = mc_edges[a][0], c1 = mc_edges[a][1];
        int s = ((k >> c0) & 1) ? 1 : -1; /* from c1 towards c0 when c0 is inside */
        dx += s * (mc_cx[c0] - mc_cx[c1]);
        dy += s * (mc_cy[c0] - mc_cy[c1]);
        dz += s * (mc_cz[c0] - mc_cz[c1]);
    }
    return nx * dx + ny * dy + nz * dz > 0;
}

/* 1 when every triangle of the fan of lp[0..n) from lp[apex] faces the
 * inside corners of its own three edges (over the edges' midpoints). */
constexpr int mc_fan_faces_inside(const int *lp, int n, int apex, int k)
{
    for (int i = 1; i + 1 < n; i++) {
        const int tri[3] = { lp[apex], lp[(apex + i) % n], lp[(apex + i + 1) % n] };
        if (!mc_faces_inside(tri, 3, k))
            return 0;
    }
    return 1;
}

/* The fan's apex: the lowest edge among 8-11, else the lowest, unless a
 * triangle of its fan would be flat or face away over the midpoints; then
 * the first apex in loop order whose fan has none. */
constexpr int mc_apex(const int *lp, int n, int k)
{
    int apex = 0;
    for (int i = 0; i < n; i++) {
        int best = lp[apex], e = lp[i];
        int eb = best >= 8, ee = e >= 8;
        if ((ee && !eb) || (ee == eb && e < best))
            apex = i;
    }
    if (mc_fan_faces_inside(lp, n, apex, k))
        return apex;
    for (int i = 0; i < n; i++)
        if (mc_fan_faces_inside(lp, n, i, k))
            return i;
    return apex;
}

constexpr mc_rows mc_build()
{
    mc_rows r = {};
    for (int k = 0; k < 256; k++) {
        int nb[12][2] = {}, deg[12] = {}, used[12] = {}, out = 0;
        mc_segments(k, nb, deg);
        for (int start = 0; start < 12; start++) {
            if (deg[start] != 2 || used[start])
                continue;
            int lp[12] = {}, n = 0, prev = -1, cur = start;
            while (!used[cur]) {
                used[cur] = 1;
                lp[n++] = cur;
                int next = nb[cur][0] != prev ? nb[cur][0] : nb[cur][1];
                prev = cur;
                cur = next;
            }
            if (!mc_faces_inside(lp, n, k)) {
                for (int i = 0; i < n / 2; i++) {
                    int t = lp[i];
                    lp[i] = lp[n - 1 - i];
                    lp[n - 1 - i] = t;
                }
            }
            int apex = mc_apex(lp, n, k);
            for (int i = 1; i + 1 < n && out + 3 < 16; i++) {
                r.t[k][out++] = lp[apex];
                r.t[k][out++] = lp[(apex + i) % n];
                r.t[k][out++] = lp[(apex + i + 1) % n];
            }
        }
        r.t[k][out] = -1;
        for (int i = out + 1; i < 16; i++)
            r.t[k][i] = -1;
    }
    return r;
}

constexpr mc_rows mc_table = mc_build();

} // namespace

const int mc_edge_corners[12][2] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 0, 3 }, { 4, 5 }, { 5, 6 },
                                     { 6, 7 }, { 4, 7 }, { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 } };

const int *mc_tri_row(int index)
{
    if (index < 0 || index > 255)
        ku_bomb("mc_tri_row: cube index outside 0-255");
    return mc_table.t[index];
}

void mc_corner(point_t out, const point_t lo, double s, int c)
{
    out[0] = mc_cx[c] ? lo[0] + s : lo[0];
    out[1] = mc_cy[c] ? lo[1] + s : lo[1];
    out[2] = mc_cz[c] ? lo[2] + s : lo[2];
}
