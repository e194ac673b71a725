/*
 * nmg_row_test_util.h: non-manifold models built in memory for the row's
 * tests and benchmarks: an internal form of ID_NMG holding a model made
 * through the row's own adjust slot from point and face lists, the usual
 * test solids (unit cube, L prism, square frame, pyramid) wound
 * counter-clockwise seen from outside, and a triangle mesh turned into
 * such a model.
 */
#ifndef NMG_ROW_TEST_UTIL_H
#define NMG_ROW_TEST_UTIL_H

#include <stdio.h>

#include <string>
#include <vector>

#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/nmg_row.h"
#include "voziva/nmg.h"

struct NmgPt {
    double x, y, z;
};
typedef std::vector<std::vector<int>> NmgLoops; /* first the outer loop, then holes */

/* A face list with its vertex list, as text for adjust. */
struct NmgText {
    std::vector<NmgPt> v;
    std::vector<NmgLoops> f;

    std::string vtext() const
    {
        std::string s;
        char buf[128];
        for (const NmgPt &p : v) {
            snprintf(buf, sizeof buf, "{%.17g %.17g %.17g} ", p.x, p.y, p.z);
            s += buf;
        }
        return s;
    }
    static std::string ftext(const NmgLoops &loops)
    {
        std::string s;
        for (const std::vector<int> &l : loops) {
            s += "{";
            for (int i : l)
                s += " " + std::to_string(i);
            s += " } ";
        }
        return s;
    }
};

/* An internal form of row ID_NMG, its model made by rt_nmg_make. */
struct NmgForm {
    struct rt_db_internal in;
    NmgForm()
    {
        rt_db_internal_init(&in);
        OBJ[ID_NMG].ft_make(&OBJ[ID_NMG], &in);
    }
    ~NmgForm()
    {
        rt_db_free_internal(&in);
    }
    struct model *m() const
    {
        return (struct model *)in.idb_ptr;
    }
    /* Runs adjust with argv; its answer, its text in *msg. */
    int adjust(const std::vector<std::string> &args, std::string *msg = nullptr)
    {
        std::vector<const char *> av;
        for (const std::string &a : args)
            av.push_back(a.c_str());
        struct ku_vls s;
        ku_vls_init(&s);
        int r = OBJ[ID_NMG].ft_adjust(&s, &in, (int)av.size(), av.data());
        if (msg)
            *msg = ku_vls_addr(&s);
        ku_vls_free(&s);
        return r;
    }
    /* Adds t's faces; its answer. */
    int add(const NmgText &t, std::string *msg = nullptr)
    {
        std::vector<std::string> args = { "V", t.vtext() };
        for (const NmgLoops &l : t.f) {
            args.push_back("F");
            args.push_back(NmgText::ftext(l));
        }
        return adjust(args, msg);
    }
    std::string get(const char *attr = nullptr, int *ret = nullptr) const
    {
        struct ku_vls s;
        ku_vls_init(&s);
        int r = OBJ[ID_NMG].ft_get(&s, &in, attr);
        if (ret)
            *ret = r;
        std::string out = ku_vls_addr(&s);
        ku_vls_free(&s);
        return out;
    }
    NmgForm(const NmgForm &) = delete;
    NmgForm &operator=(const NmgForm &) = delete;
};

/* The axis box [x0,x1] x [y0,y1] x [z0,z1]. */
static inline NmgText nmg_box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    NmgText t;
    t.v = { { x0, y0, z0 }, { x1, y0, z0 }, { x1, y1, z0 }, { x0, y1, z0 },
            { x0, y0, z1 }, { x1, y0, z1 }, { x1, y1, z1 }, { x0, y1, z1 } };
    t.f = { { { 0, 3, 2, 1 } }, { { 4, 5, 6, 7 } }, { { 0, 1, 5, 4 } },
            { { 3, 7, 6, 2 } }, { { 0, 4, 7, 3 } }, { { 1, 2, 6, 5 } } };
    return t;
}

/* A prism of height h over the counter-clockwise polygon p (z = 0). */
static inline NmgText nmg_prism(const std::vector<std::pair<double, double>> &p, double h)
{
    NmgText t;
    int n = (int)p.size();
    for (const auto &q : p)
        t.v.push_back({ q.first, q.second, 0 });
    for (const auto &q : p)
        t.v.push_back({ q.first, q.second, h });
    std::vector<int> bottom, top;
    for (int i = 0; i < n; i++) {
        bottom.push_back(n - 1 - i);
        top.push_back(n + i);
        int j = (i + 1) % n;
        t.f.push_back({ { i, j, n + j, n + i } });
    }
    t.f.push_back({ bottom });
    t.f.push_back({ top });
    return t;
}

/* The L of [0,2]x[0,1] and [0,1]x[1,2], height 1. */
static inline NmgText nmg_l_prism()
{
    return nmg_prism({ { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 0, 2 } }, 1);
}

/* The square [0,3]^2 less [1,2]^2, height 1: top and bottom faces with a
 * hole, four outer and four inner walls. */
static inline NmgText nmg_square_frame()
{
    NmgText t;
    double o[4][2] = { { 0, 0 }, { 3, 0 }, { 3, 3 }, { 0, 3 } };
    double i[4][2] = { { 1, 1 }, { 2, 1 }, { 2, 2 }, { 1, 2 } };
    for (int z = 0; z < 2; z++) {
        for (auto &q : o)
            t.v.push_back({ q[0], q[1], (double)z });
        for (auto &q : i)
            t.v.push_back({ q[0], q[1], (double)z });
    }
    /* vertex k of the outer square at z: 8z + k; of the inner: 8z + 4 + k */
    t.f.push_back({ { 3, 2, 1, 0 }, { 4, 5, 6, 7 } });       /* bottom, facing -z */
    t.f.push_back({ { 8, 9, 10, 11 }, { 15, 14, 13, 12 } }); /* top, facing +z */
    for (int k = 0; k < 4; k++) {
        int j = (k + 1) % 4;
        t.f.push_back({ { k, j, 8 + j, 8 + k } });             /* outer wall */
        t.f.push_back({ { 4 + j, 4 + k, 12 + k, 12 + j } });   /* inner wall, facing in */
    }
    return t;
}

/* The pyramid over [0,2]^2 with apex (1, 1, h). */
static inline NmgText nmg_pyramid(double h)
{
    NmgText t;
    t.v = { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 }, { 1, 1, h } };
    t.f = { { { 0, 3, 2, 1 } }, { { 0, 1, 4 } }, { { 1, 2, 4 } }, { { 2, 3, 4 } },
            { { 3, 0, 4 } } };
    return t;
}

/* Triangles (three vertex indices each) over the points v. */
static inline NmgText nmg_from_triangles(const std::vector<double> &v, const std::vector<int> &f)
{
    NmgText t;
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        t.v.push_back({ v[i], v[i + 1], v[i + 2] });
    for (size_t i = 0; i + 2 < f.size(); i += 3)
        t.f.push_back({ { f[i], f[i + 1], f[i + 2] } });
    return t;
}

#endif /* NMG_ROW_TEST_UTIL_H */
