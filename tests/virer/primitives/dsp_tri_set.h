/*
 * dsp_tri_set.h: an independent model of a terrain solid for the tests of
 * the terrain shapes: a grid of 16-bit samples, the diagonal that cuts
 * each cell (fixed, or the flatter one by second differences), the
 * surface height inside a cell, the closed triangle set of the solid (two
 * top triangles a cell, the four walls, the bottom), and the brute-force
 * shot of a ray through it: every triangle intersected in long double,
 * the sorted hits paired into inside intervals by the inside test at the
 * midpoints.  Everything is in solid space (sample (x, y) at (x, y, E)).
 */
#ifndef DSP_TRI_SET_H
#define DSP_TRI_SET_H

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace dsptri {

struct Grid {
    uint32_t w = 0, n = 0;
    std::vector<uint16_t> e; /* row y = 0 first */
    long at(long x, long y) const
    {
        return e[(size_t)y * w + (size_t)x];
    }
    /* sample clamped into the grid */
    long clamped(long x, long y) const
    {
        x = x < 0 ? 0 : x > (long)w - 1 ? (long)w - 1 : x;
        y = y < 0 ? 0 : y > (long)n - 1 ? (long)n - 1 : y;
        return at(x, y);
    }
};

inline Grid random_grid(uint64_t *s, uint32_t w, uint32_t n, unsigned lo, unsigned hi)
{
    Grid g;
    g.w = w;
    g.n = n;
    g.e.resize((size_t)w * n);
    for (auto &v : g.e) {
        *s = *s * 6364136223846793005ULL + 1442695040888963407ULL;
        v = (uint16_t)(lo + (unsigned)((*s >> 33) % (hi - lo + 1)));
    }
    return g;
}

/* E = a x + b y + c. */
inline Grid plane_grid(uint32_t w, uint32_t n, long a, long b, long c)
{
    Grid g;
    g.w = w;
    g.n = n;
    g.e.resize((size_t)w * n);
    for (uint32_t y = 0; y < n; y++)
        for (uint32_t x = 0; x < w; x++)
            g.e[(size_t)y * w + x] = (uint16_t)(a * (long)x + b * (long)y + c);
    return g;
}

/* 'l' (diagonal (x, y)-(x+1, y+1)) or 'L' ((x+1, y)-(x, y+1)) for cell
 * (x, y) under style: a fixed style as it is, anything else by the
 * second differences along both diagonals, 'l' only when strictly
 * flatter. */
inline char cut_of(const Grid &g, char style, long x, long y)
{
    if (style == 'l' || style == 'L')
        return style;
    long A = g.clamped(x, y), B = g.clamped(x + 1, y), C = g.clamped(x, y + 1),
         D = g.clamped(x + 1, y + 1);
    long ad = labs(g.clamped(x + 2, y + 2) + A - 2 * D) + labs(D + g.clamped(x - 1, y - 1) - 2 * A);
    long bc = labs(g.clamped(x - 1, y + 2) + B - 2 * C) + labs(C + g.clamped(x + 2, y - 1) - 2 * B);
    return ad < bc ? 'l' : 'L';
}

/* Height of the surface over (x, y) inside the grid. */
inline long double height(const Grid &g, char style, long double x, long double y)
{
    long c = (long)floorl(x), r = (long)floorl(y);
    c = c < 0 ? 0 : c > (long)g.w - 2 ? (long)g.w - 2 : c;
    r = r < 0 ? 0 : r > (long)g.n - 2 ? (long)g.n - 2 : r;
    long double fx = x - c, fy = y - r;
    long double A = g.at(c, r), B = g.at(c + 1, r), C = g.at(c, r + 1), D = g.at(c + 1, r + 1);
    if (cut_of(g, style, c, r) == 'l')
        return fx >= fy ? A + fx * (B - A) + fy * (D - B) : A + fy * (C - A) + fx * (D - C);
    return fx + fy <= 1 ? A + fx * (B - A) + fy * (C - A)
                        : D + (1 - fx) * (C - D) + (1 - fy) * (B - D);
}

/* Strictly inside the solid. */
inline bool inside(const Grid &g, char style, const long double p[3])
{
    long double X = g.w - 1, Y = g.n - 1;
    if (!(p[0] > 0 && p[0] < X && p[1] > 0 && p[1] < Y && p[2] > 0))
        return false;
    return p[2] < height(g, style, p[0], p[1]);
}

struct Tri {
    long double v[3][3];
};

/* The closed triangle set: top triangles (counter-clockwise from above),
 * walls and the bottom fan, all facing out. */
inline std::vector<Tri> triangles(const Grid &g, char style)
{
    std::vector<Tri> out;
    long X = (long)g.w - 1, Y = (long)g.n - 1;
    auto P = [&](long x, long y, bool top, long double *o) {
        o[0] = x;
        o[1] = y;
        o[2] = top ? g.at(x, y) : 0;
    };
    auto add = [&](long ax, long ay, bool at, long bx, long by, bool bt, long cx, long cy,
                   bool ct) {
        Tri t;
        P(ax, ay, at, t.v[0]);
        P(bx, by, bt, t.v[1]);
        P(cx, cy, ct, t.v[2]);
        out.push_back(t);
    };
    for (long y = 0; y < Y; y++)
        for (long x = 0; x < X; x++) {
            if (cut_of(g, style, x, y) == 'l') {
                add(x, y, 1, x + 1, y, 1, x + 1, y + 1, 1);
                add(x, y, 1, x + 1, y + 1, 1, x, y + 1, 1);
            } else {
                add(x, y + 1, 1, x, y, 1, x + 1, y, 1);
                add(x + 1, y, 1, x + 1, y + 1, 1, x, y + 1, 1);
            }
            /* bottom, facing down */
            add(x, y, 0, x + 1, y + 1, 0, x + 1, y, 0);
            add(x, y, 0, x, y + 1, 0, x + 1, y + 1, 0);
        }
    for (long x = 0; x < X; x++) {
        add(x, 0, 0, x + 1, 0, 0, x + 1, 0, 1);
        add(x, 0, 0, x + 1, 0, 1, x, 0, 1);
        add(x + 1, Y, 0, x, Y, 0, x, Y, 1);
        add(x + 1, Y, 0, x, Y, 1, x + 1, Y, 1);
    }
    for (long y = 0; y < Y; y++) {
        add(0, y + 1, 0, 0, y, 0, 0, y, 1);
        add(0, y + 1, 0, 0, y, 1, 0, y + 1, 1);
        add(X, y, 0, X, y + 1, 0, X, y + 1, 1);
        add(X, y, 0, X, y + 1, 1, X, y, 1);
    }
    return out;
}

/* Distance along p + t d where the ray meets triangle t (edges included),
 * or false. */
inline bool ray_tri(const long double p[3], const long double d[3], const Tri &t, long double *dist)
{
    long double e1[3], e2[3], h[3], s[3], q[3];
    for (int k = 0; k < 3; k++) {
        e1[k] = t.v[1][k] - t.v[0][k];
        e2[k] = t.v[2][k] - t.v[0][k];
        s[k] = p[k] - t.v[0][k];
    }
    h[0] = d[1] * e2[2] - d[2] * e2[1];
    h[1] = d[2] * e2[0] - d[0] * e2[2];
    h[2] = d[0] * e2[1] - d[1] * e2[0];
    long double a = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
    if (fabsl(a) < 1e-15L)
        return false;
    long double f = 1 / a, u = f * (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]);
    if (u < -1e-12L || u > 1 + 1e-12L)
        return false;
    q[0] = s[1] * e1[2] - s[2] * e1[1];
    q[1] = s[2] * e1[0] - s[0] * e1[2];
    q[2] = s[0] * e1[1] - s[1] * e1[0];
    long double v = f * (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]);
    if (v < -1e-12L || u + v > 1 + 1e-12L)
        return false;
    *dist = f * (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]);
    return true;
}

using Intervals = std::vector<std::pair<double, double>>;

/* The inside intervals of the ray p + t d (d unit, solid space) over the
 * whole line: the sorted hits on the triangle set, each gap between
 * neighbours kept when its midpoint lies inside, touching ones merged. */
inline Intervals shoot(const Grid &g, char style, const std::vector<Tri> &tris, const double p[3],
                       const double d[3])
{
    long double P[3] = { p[0], p[1], p[2] }, D[3] = { d[0], d[1], d[2] };
    std::vector<long double> ts;
    for (const Tri &t : tris) {
        long double dist;
        if (ray_tri(P, D, t, &dist))
            ts.push_back(dist);
    }
    std::sort(ts.begin(), ts.end());
    Intervals out;
    for (size_t i = 0; i + 1 < ts.size(); i++) {
        if (ts[i + 1] - ts[i] < 1e-12L)
            continue;
        long double m = 0.5L * (ts[i] + ts[i + 1]), q[3];
        for (int k = 0; k < 3; k++)
            q[k] = P[k] + m * D[k];
        if (!inside(g, style, q))
            continue;
        if (!out.empty() && fabs(out.back().second - (double)ts[i]) < 1e-9)
            out.back().second = (double)ts[i + 1];
        else
            out.push_back({ (double)ts[i], (double)ts[i + 1] });
    }
    return out;
}

/* Length of the symmetric difference of two unions of intervals. */
inline double sym_diff(Intervals a, Intervals b)
{
    std::vector<std::pair<double, int>> ev;
    for (auto &i : a) {
        ev.push_back({ std::min(i.first, i.second), 1 });
        ev.push_back({ std::max(i.first, i.second), -1 });
    }
    for (auto &i : b) {
        ev.push_back({ std::min(i.first, i.second), 2 });
        ev.push_back({ std::max(i.first, i.second), -2 });
    }
    std::sort(ev.begin(), ev.end());
    int ca = 0, cb = 0;
    double total = 0, last = 0;
    for (auto &e : ev) {
        if ((ca > 0) != (cb > 0))
            total += e.first - last;
        last = e.first;
        if (e.second == 1)
            ca++;
        else if (e.second == -1)
            ca--;
        else if (e.second == 2)
            cb++;
        else
            cb--;
    }
    return total;
}

/* Signed volume of the solid: per cell, the prism under its two top
 * triangles. */
inline long double volume(const Grid &g, char style)
{
    long double v = 0;
    for (long y = 0; y + 1 < (long)g.n; y++)
        for (long x = 0; x + 1 < (long)g.w; x++) {
            long double A = g.at(x, y), B = g.at(x + 1, y), C = g.at(x, y + 1),
                        D = g.at(x + 1, y + 1);
            if (cut_of(g, style, x, y) == 'l')
                v += (2 * A + B + C + 2 * D) / 6;
            else
                v += (A + 2 * B + 2 * C + D) / 6;
        }
    return v;
}

} // namespace dsptri

#endif /* DSP_TRI_SET_H */
