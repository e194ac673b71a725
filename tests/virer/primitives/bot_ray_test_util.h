/*
 * bot_ray_test_util.h: closed meshes for the triangle-mesh ray tests and
 * benchmarks (a UV sphere, a torus, a box with grid faces and a random
 * soup, all counter-clockwise seen from outside), a long-double brute
 * force of every crossing of a line with a mesh, and a scoped setting of
 * the engine's face-count variable.
 */
#ifndef BOT_RAY_TEST_UTIL_H
#define BOT_RAY_TEST_UTIL_H

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

struct BotMesh {
    std::vector<double> v;
    std::vector<int> f;
    int vert(double x, double y, double z)
    {
        v.insert(v.end(), { x, y, z });
        return (int)(v.size() / 3 - 1);
    }
    void tri(int a, int b, int c)
    {
        f.insert(f.end(), { a, b, c });
    }
    size_t faces() const
    {
        return f.size() / 3;
    }
};

/* A sphere of radius r about the origin: nu segments round z, nv bands
 * from pole to pole; 2 nu (nv - 1) triangles. */
static inline BotMesh bot_sphere(double r, int nu, int nv)
{
    BotMesh m;
    int south = m.vert(0, 0, -r);
    std::vector<int> ring((size_t)nu * (nv - 1));
    for (int j = 1; j < nv; j++) {
        double th = M_PI * j / nv - M_PI / 2;
        for (int i = 0; i < nu; i++) {
            double ph = 2 * M_PI * i / nu;
            ring[(size_t)(j - 1) * nu + i] =
                m.vert(r * cos(th) * cos(ph), r * cos(th) * sin(ph), r * sin(th));
        }
    }
    int north = m.vert(0, 0, r);
    auto at = [&](int j, int i) { return ring[(size_t)j * nu + (i % nu)]; };
    for (int i = 0; i < nu; i++)
        m.tri(south, at(0, i + 1), at(0, i));
    for (int j = 0; j + 1 < nv - 1; j++)
        for (int i = 0; i < nu; i++) {
            m.tri(at(j, i), at(j, i + 1), at(j + 1, i + 1));
            m.tri(at(j, i), at(j + 1, i + 1), at(j + 1, i));
        }
    for (int i = 0; i < nu; i++)
        m.tri(north, at(nv - 2, i), at(nv - 2, i + 1));
    return m;
}

/* A torus about z: radii R and r, nu x nv quads, 2 nu nv triangles. */
static inline BotMesh bot_torus(double R, double r, int nu, int nv)
{
    BotMesh m;
    for (int i = 0; i < nu; i++)
        for (int j = 0; j < nv; j++) {
            double u = 2 * M_PI * i / nu, w = 2 * M_PI * j / nv;
            m.vert((R + r * cos(w)) * cos(u), (R + r * cos(w)) * sin(u), r * sin(w));
        }
    auto at = [&](int i, int j) { return (i % nu) * nv + (j % nv); };
    for (int i = 0; i < nu; i++)
        for (int j = 0; j < nv; j++) {
            m.tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            m.tri(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return m;
}

/* The box [0, n]^3 with each face cut into an n x n grid of unit squares
 * (two triangles each), vertices shared. */
static inline BotMesh bot_grid_box(int n)
{
    BotMesh m;
    std::vector<int> idx((size_t)(n + 1) * (n + 1) * (n + 1), -1);
    auto id = [&](int x, int y, int z) {
        int &k = idx[((size_t)x * (n + 1) + y) * (n + 1) + z];
        if (k < 0)
            k = m.vert(x, y, z);
        return k;
    };
    for (int a = 0; a < n; a++)
        for (int b = 0; b < n; b++) {
            /* z = 0 (normal -z) and z = n (+z) */
            m.tri(id(a, b, 0), id(a, b + 1, 0), id(a + 1, b + 1, 0));
            m.tri(id(a, b, 0), id(a + 1, b + 1, 0), id(a + 1, b, 0));
            m.tri(id(a, b, n), id(a + 1, b, n), id(a + 1, b + 1, n));
            m.tri(id(a, b, n), id(a + 1, b + 1, n), id(a, b + 1, n));
            /* y = 0 (-y) and y = n (+y) */
            m.tri(id(a, 0, b), id(a + 1, 0, b), id(a + 1, 0, b + 1));
            m.tri(id(a, 0, b), id(a + 1, 0, b + 1), id(a, 0, b + 1));
            m.tri(id(a, n, b), id(a, n, b + 1), id(a + 1, n, b + 1));
            m.tri(id(a, n, b), id(a + 1, n, b + 1), id(a + 1, n, b));
            /* x = 0 (-x) and x = n (+x) */
            m.tri(id(0, a, b), id(0, a, b + 1), id(0, a + 1, b + 1));
            m.tri(id(0, a, b), id(0, a + 1, b + 1), id(0, a + 1, b));
            m.tri(id(n, a, b), id(n, a + 1, b), id(n, a + 1, b + 1));
            m.tri(id(n, a, b), id(n, a + 1, b + 1), id(n, a, b + 1));
        }
    return m;
}

/* A sphere of radius r about the origin with evenly sized triangles: the
 * grid box of n projected onto it, 12 n^2 triangles. */
static inline BotMesh bot_cube_sphere(double r, int n)
{
    BotMesh m = bot_grid_box(n);
    for (size_t k = 0; k < m.v.size(); k += 3) {
        double p[3] = { m.v[k] - 0.5 * n, m.v[k + 1] - 0.5 * n, m.v[k + 2] - 0.5 * n };
        double len = sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int i = 0; i < 3; i++)
            m.v[k + i] = r * p[i] / len;
    }
    return m;
}

/* n random triangles of edge up to size in the cube [-1, 1]^3. */
static inline BotMesh bot_soup(size_t n, double size, uint64_t seed)
{
    BotMesh m;
    auto rnd = [&seed]() {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (double)(seed >> 11) / 9007199254740992.0;
    };
    for (size_t k = 0; k < n; k++) {
        double c[3] = { 2 * rnd() - 1, 2 * rnd() - 1, 2 * rnd() - 1 };
        int t[3];
        for (int j = 0; j < 3; j++)
            t[j] = m.vert(c[0] + size * (rnd() - 0.5), c[1] + size * (rnd() - 0.5),
                          c[2] + size * (rnd() - 0.5));
        m.tri(t[0], t[1], t[2]);
    }
    return m;
}

/* One hit of a line with a triangle: distance and direction (-1 the
 * line enters through the triangle's front, +1 it leaves). */
struct BotCross {
    long double t;
    int dir;
};

/* Every hit of the line p + t d with the mesh, sorted, by a long-double
 * test of each triangle that counts its edges as inside. */
static inline std::vector<BotCross> bot_brute_hits(const BotMesh &m, const double p[3],
                                                   const double d[3])
{
    std::vector<BotCross> out;
    for (size_t k = 0; k < m.faces(); k++) {
        long double a[3], e1[3], e2[3], s[3], q[3], h[3];
        for (int i = 0; i < 3; i++) {
            a[i] = m.v[3 * m.f[3 * k] + i];
            e1[i] = m.v[3 * m.f[3 * k + 1] + i] - a[i];
            e2[i] = m.v[3 * m.f[3 * k + 2] + i] - a[i];
            s[i] = p[i] - a[i];
        }
        h[0] = d[1] * e2[2] - d[2] * e2[1];
        h[1] = d[2] * e2[0] - d[0] * e2[2];
        h[2] = d[0] * e2[1] - d[1] * e2[0];
        long double det = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
        if (fabsl(det) < 1e-30L)
            continue;
        long double u = (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]) / det;
        q[0] = s[1] * e1[2] - s[2] * e1[1];
        q[1] = s[2] * e1[0] - s[0] * e1[2];
        q[2] = s[0] * e1[1] - s[1] * e1[0];
        long double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        const long double eps = 1e-12L;
        if (u < -eps || v < -eps || u + v > 1 + eps)
            continue;
        /* det = -(B - A) x (C - A) . d: positive when entering */
        out.push_back({ (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det, det > 0 ? -1 : 1 });
    }
    std::sort(out.begin(), out.end(),
              [](const BotCross &x, const BotCross &y) { return x.t < y.t; });
    return out;
}

/* The inside intervals of a line that starts outside a closed mesh, from
 * its sorted hits: hits within merge of each other are one place, which
 * enters when it holds more entries than exits, leaves when fewer, and
 * only touches when as many.  0 when the places do not alternate (a
 * leak), else 1 with the intervals in *in. */
static inline int bot_inside_intervals(const std::vector<BotCross> &hits, long double merge,
                                       std::vector<std::pair<long double, long double>> *in)
{
    in->clear();
    bool inside = false;
    long double start = 0;
    for (size_t i = 0; i < hits.size();) {
        size_t j = i + 1;
        while (j < hits.size() && hits[j].t - hits[j - 1].t <= merge)
            j++;
        int net = 0;
        for (size_t k = i; k < j; k++)
            net -= hits[k].dir;
        if (net > 0) {
            if (inside)
                return 0;
            inside = true;
            start = hits[i].t;
        } else if (net < 0) {
            if (!inside)
                return 0;
            inside = false;
            in->push_back({ start, hits[j - 1].t });
        }
        i = j;
    }
    return !inside;
}

/* The winding number of a closed mesh about q (1 inside, 0 outside for a
 * point off the surface): the sum of the triangles' solid angles. */
static inline long double bot_winding(const BotMesh &m, const long double q[3])
{
    long double sum = 0;
    for (size_t k = 0; k < m.faces(); k++) {
        long double r[3][3], len[3];
        for (int j = 0; j < 3; j++) {
            for (int i = 0; i < 3; i++)
                r[j][i] = m.v[3 * m.f[3 * k + j] + i] - q[i];
            len[j] = sqrtl(r[j][0] * r[j][0] + r[j][1] * r[j][1] + r[j][2] * r[j][2]);
        }
        auto dot = [](const long double *x, const long double *y) {
            return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
        };
        long double bc[3] = { r[1][1] * r[2][2] - r[1][2] * r[2][1],
                              r[1][2] * r[2][0] - r[1][0] * r[2][2],
                              r[1][0] * r[2][1] - r[1][1] * r[2][0] };
        long double num = dot(r[0], bc);
        long double den = len[0] * len[1] * len[2] + dot(r[0], r[1]) * len[2] +
                          dot(r[0], r[2]) * len[1] + dot(r[1], r[2]) * len[0];
        sum += 2 * atan2l(num, den);
    }
    return sum / (4 * (long double)M_PI);
}

/* The length of the line p + t d (unit d) inside a closed mesh: the
 * brute-force hits split the line, and each piece between two of them
 * counts when its middle lies inside by the winding number. */
static inline long double bot_brute_inside_length(const BotMesh &m, const double p[3],
                                                  const double d[3])
{
    std::vector<BotCross> hits = bot_brute_hits(m, p, d);
    long double len = 0;
    for (size_t k = 0; k + 1 < hits.size(); k++) {
        long double gap = hits[k + 1].t - hits[k].t;
        if (gap < 1e-12L)
            continue;
        long double mid = 0.5L * (hits[k].t + hits[k + 1].t), q[3];
        for (int i = 0; i < 3; i++)
            q[i] = p[i] + mid * d[i];
        if (fabsl(bot_winding(m, q)) > 0.5L) /* either orientation */
            len += gap;
    }
    return len;
}

/* Sets VIRER_BOT_MINTIE (null: unsets it) for its life. */
struct BotMintie {
    explicit BotMintie(const char *value)
    {
        if (value)
            setenv("VIRER_BOT_MINTIE", value, 1);
        else
            unsetenv("VIRER_BOT_MINTIE");
    }
    ~BotMintie()
    {
        unsetenv("VIRER_BOT_MINTIE");
    }
};

#endif /* BOT_RAY_TEST_UTIL_H */
