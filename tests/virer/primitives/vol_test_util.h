/*
 * vol_test_util.h: what the voxel volume's tests share: voxel grids drawn
 * at random or set by hand, a record built by hand around a grid (its
 * bordered grid owned by the record), version 5 bodies, and placements
 * whose inverse is known in closed form.
 */
#ifndef VOL_TEST_UTIL_H
#define VOL_TEST_UTIL_H

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/vol.h"

namespace volt {

/* w * n * d voxel bytes in file order: x fastest, then y, then z. */
struct Grid {
    uint32_t w = 0, n = 0, d = 0;
    std::vector<uint8_t> v;
    Grid() = default;
    Grid(uint32_t w_, uint32_t n_, uint32_t d_) : w(w_), n(n_), d(d_), v((size_t)w_ * n_ * d_, 0)
    {}
    uint8_t at(long x, long y, long z) const
    {
        if (x < 0 || y < 0 || z < 0 || x >= (long)w || y >= (long)n || z >= (long)d)
            return 0;
        return v[((size_t)z * n + (size_t)y) * w + (size_t)x];
    }
    void set(long x, long y, long z, uint8_t b)
    {
        v[((size_t)z * n + (size_t)y) * w + (size_t)x] = b;
    }
    /* inside the grid and within [lo, hi] */
    bool on(long x, long y, long z, unsigned lo, unsigned hi) const
    {
        if (x < 0 || y < 0 || z < 0 || x >= (long)w || y >= (long)n || z >= (long)d)
            return false;
        unsigned b = at(x, y, z);
        return b >= lo && b <= hi;
    }
};

inline uint64_t next(uint64_t *s)
{
    *s = *s * 6364136223846793005ULL + 1442695040888963407ULL;
    return *s >> 11;
}

inline double urand(uint64_t *s, double lo, double hi)
{
    return lo + (hi - lo) * ((double)next(s) / 9007199254740992.0);
}

/* Voxel bytes uniform over 0 .. 255. */
inline Grid random_grid(uint64_t *s, uint32_t w, uint32_t n, uint32_t d)
{
    Grid g(w, n, d);
    for (auto &b : g.v)
        b = (uint8_t)(next(s) & 0xff);
    return g;
}

/* A new record of g on ip (its bordered grid built here), thresholds lo
 * and hi, cell sizes cs (null: 1) and matrix mat (null: identity). */
inline struct rt_vol_internal *wrap(struct rt_db_internal *ip, const Grid &g, unsigned lo = 1,
                                    unsigned hi = 255, const double *cs = nullptr,
                                    const fastf_t *mat = nullptr)
{
    rt_db_internal_init(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_VOL;
    ip->idb_meth = &OBJ[ID_VOL];
    struct rt_vol_internal *vip =
        (struct rt_vol_internal *)ku_calloc(1, sizeof(*vip), "rt_vol_internal");
    vip->magic = RT_VOL_INTERNAL_MAGIC;
    snprintf(vip->file, sizeof(vip->file), "%s", "hand");
    vip->w = g.w;
    vip->n = g.n;
    vip->d = g.d;
    vip->lo = lo;
    vip->hi = hi;
    for (int i = 0; i < 3; i++)
        vip->cellsize[i] = cs ? cs[i] : 1.0;
    memcpy(vip->mat, mat ? mat : kn_mat_identity, sizeof(mat_t));
    size_t bytes = ((size_t)g.w + 4) * ((size_t)g.n + 4) * ((size_t)g.d + 4);
    vip->map = (unsigned char *)ku_calloc(1, bytes, "vol_map");
    for (uint32_t z = 0; z < g.d; z++)
        for (uint32_t y = 0; y < g.n; y++)
            for (uint32_t x = 0; x < g.w; x++)
                vip->map[vol_index(vip, x, y, z)] = g.at(x, y, z);
    vip->map_w = g.w;
    vip->map_n = g.n;
    vip->map_d = g.d;
    ip->idb_ptr = vip;
    return vip;
}

inline struct rt_vol_internal *rec(const struct rt_db_internal *ip)
{
    return (struct rt_vol_internal *)ip->idb_ptr;
}

/* A version 5 body: the text and its NUL. */
inline struct ku_external body(const std::string &text, std::vector<uint8_t> *store)
{
    store->assign(text.begin(), text.end());
    store->push_back(0);
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = store->data();
    e.ext_nbytes = store->size();
    return e;
}

/* An affine placement whose inverse is known in closed form: scale s,
 * rotation by angle a about the unit axis u, then a move by t; mirror
 * negates the local X axis first. */
struct Place {
    double s[3] = { 1, 1, 1 }, u[3] = { 0, 0, 1 }, a = 0, t[3] = { 0, 0, 0 };
    bool mirror = false;
    double R[3][3];
    void init()
    {
        double c = cos(a), n = sin(a), k = 1 - c;
        double x = u[0], y = u[1], z = u[2];
        double r[3][3] = { { c + x * x * k, x * y * k - z * n, x * z * k + y * n },
                           { y * x * k + z * n, c + y * y * k, y * z * k - x * n },
                           { z * x * k - y * n, z * y * k + x * n, c + z * z * k } };
        memcpy(R, r, sizeof(R));
    }
    double sx(int j) const
    {
        return (j == 0 && mirror) ? -s[j] : s[j];
    }
    void mat(mat_t m) const
    {
        memset(m, 0, sizeof(mat_t));
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++)
                m[4 * i + j] = R[i][j] * sx(j);
            m[4 * i + 3] = t[i];
        }
        m[15] = 1;
    }
    /* model point or direction to local: S^-1 R^T (p - t) */
    void to_local(double out[3], const double p[3], bool point) const
    {
        double q[3];
        for (int i = 0; i < 3; i++)
            q[i] = p[i] - (point ? t[i] : 0);
        for (int j = 0; j < 3; j++)
            out[j] = (R[0][j] * q[0] + R[1][j] * q[1] + R[2][j] * q[2]) / sx(j);
    }
    /* unit model normal of the face whose local outward normal is axis i
     * with sign sg (a scale, even a mirroring one, keeps faces' planes:
     * R S^-1 e_i, normalised) */
    void normal(double out[3], int i, int sg) const
    {
        double k = sg * (sx(i) < 0 ? -1.0 : 1.0);
        for (int r = 0; r < 3; r++)
            out[r] = k * R[r][i];
    }
    double det() const
    {
        return sx(0) * sx(1) * sx(2);
    }
};

inline Place random_place(uint64_t *s)
{
    Place p;
    for (int i = 0; i < 3; i++) {
        p.s[i] = urand(s, 0.3, 3);
        p.t[i] = urand(s, -20, 20);
        p.u[i] = urand(s, -1, 1);
    }
    double l = sqrt(p.u[0] * p.u[0] + p.u[1] * p.u[1] + p.u[2] * p.u[2]);
    for (double &c : p.u)
        c /= l;
    p.a = urand(s, 0, 6.28);
    p.init();
    return p;
}

} // namespace volt

#endif /* VOL_TEST_UTIL_H */
