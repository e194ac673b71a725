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

/* Distances of every crossing of the line p + t d with the mesh, by a
 * long-double test of each triangle that counts its edges as inside;
 * crossings closer than merge count once. */
static inline std::vector<long double> bot_brute_crossings(const BotMesh &m, const double p[3],
                                                           const double d[3], long double merge)
{
    std::vector<long double> ts;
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
        ts.push_back((e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det);
    }
    std::sort(ts.begin(), ts.end());
    std::vector<long double> out;
    for (long double t : ts)
        if (out.empty() || t - out.back() > merge)
            out.push_back(t);
    return out;
}

/* Sets VIRER_BOT_MINTIE for its life. */
struct BotMintie {
    explicit BotMintie(const char *value)
    {
        setenv("VIRER_BOT_MINTIE", value, 1);
    }
    ~BotMintie()
    {
        unsetenv("VIRER_BOT_MINTIE");
    }
};

#endif /* BOT_RAY_TEST_UTIL_H */
