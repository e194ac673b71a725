/*
 * brep_conv2.cpp: conversion time into B-reps per shape: the eight-vertex
 * box and the triangle mesh through their tessellations, a pipe of 100
 * bends, and a sketch with a hole swept by an extrusion.  The goal is a
 * conversion well below the time of preparing the same shape for rays.
 */
#include <math.h>
#include <string.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "ku/list.h"
#include "ku/malloc.h"
#include "kn/tol.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/pipe.h"

namespace {

struct rt_db_internal wrap(int id, void *rec)
{
    struct rt_db_internal ip;
    rt_db_internal_init(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = id;
    ip.idb_meth = &OBJ[id];
    ip.idb_ptr = rec;
    return ip;
}

void convert(benchmark::State &state, int id, struct rt_db_internal *ip)
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    for (auto _ : state) {
        kon::ON_Brep *b = kon::ON_Brep::New();
        OBJ[id].ft_brep(&b, ip, &tol);
        benchmark::DoNotOptimize(b);
        state.counters["faces"] = b ? b->m_F.Count() : 0;
        delete b;
    }
}

void BM_Arb8Box(benchmark::State &state)
{
    struct rt_arb_internal a;
    const double p[8][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 },
                             { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } };
    a.magic = RT_ARB_INTERNAL_MAGIC;
    memcpy(a.pt, p, sizeof(a.pt));
    struct rt_db_internal ip = wrap(ID_ARB8, &a);
    convert(state, ID_ARB8, &ip);
}
BENCHMARK(BM_Arb8Box);

/* A closed mesh of a sphere: n rings of 2n vertices, poles capped. */
void BM_BotSphere(benchmark::State &state)
{
    int n = (int)state.range(0);
    std::vector<double> v;
    std::vector<int> f;
    v.insert(v.end(), { 0, 0, -1 });
    for (int i = 1; i < n; i++)
        for (int j = 0; j < 2 * n; j++) {
            double t = M_PI * i / n - M_PI / 2, q = M_PI * j / n;
            v.insert(v.end(), { cos(t) * cos(q), cos(t) * sin(q), sin(t) });
        }
    v.insert(v.end(), { 0, 0, 1 });
    int top = (int)v.size() / 3 - 1;
    auto at = [n](int i, int j) { return 1 + (i - 1) * 2 * n + (j % (2 * n)); };
    for (int j = 0; j < 2 * n; j++) {
        f.insert(f.end(), { 0, at(1, j + 1), at(1, j) });
        f.insert(f.end(), { top, at(n - 1, j), at(n - 1, j + 1) });
    }
    for (int i = 1; i < n - 1; i++)
        for (int j = 0; j < 2 * n; j++) {
            f.insert(f.end(), { at(i, j), at(i, j + 1), at(i + 1, j + 1) });
            f.insert(f.end(), { at(i, j), at(i + 1, j + 1), at(i + 1, j) });
        }
    struct rt_bot_internal bot;
    memset(&bot, 0, sizeof(bot));
    bot.magic = RT_BOT_INTERNAL_MAGIC;
    bot.mode = RT_BOT_SOLID;
    bot.orientation = RT_BOT_CCW;
    bot.num_vertices = v.size() / 3;
    bot.vertices = v.data();
    bot.num_faces = f.size() / 3;
    bot.faces = f.data();
    struct rt_db_internal ip = wrap(ID_BOT, &bot);
    state.counters["triangles"] = (double)bot.num_faces;
    convert(state, ID_BOT, &ip);
}
BENCHMARK(BM_BotSphere)->Arg(16)->Arg(72);

/* A zig-zag pipe of 102 points (100 bends) with a bore. */
void BM_Pipe100Bends(benchmark::State &state)
{
    struct rt_pipe_internal *pip =
        (struct rt_pipe_internal *)ku_calloc(1, sizeof(*pip), "bench pipe");
    pip->magic = RT_PIPE_INTERNAL_MAGIC;
    ku_list_init(&pip->pipe_segs_head);
    for (int i = 0; i < 102; i++) {
        struct wdb_pipe_pnt *pp =
            (struct wdb_pipe_pnt *)ku_calloc(1, sizeof(*pp), "bench pipe point");
        pp->l.magic = WDB_PIPESEG_MAGIC;
        pp->position[0] = 20.0 * i;
        pp->position[1] = (i % 2) ? 20.0 : 0.0;
        pp->position[2] = 0;
        pp->inner_diameter = 2;
        pp->outer_diameter = 4;
        pp->bend_radius = 4;
        ku_list_insert(&pip->pipe_segs_head, &pp->l);
    }
    pip->pipe_count = 102;
    struct rt_db_internal ip = wrap(ID_PIPE, pip);
    convert(state, ID_PIPE, &ip);
    rt_db_free_internal(&ip);
}
BENCHMARK(BM_Pipe100Bends);

} // namespace
