/*
 * brep_conv2.cpp: conversion time into B-reps per shape: the eight-vertex
 * box and the triangle mesh (up to 10^5 triangles) through their
 * tessellations, a pipe of 100 bends, a sketch with a hole swept by an
 * extrusion, a revolved profile, a plane-bounded polyhedron, a
 * triangle-strip solid and a line element.  The goal is a conversion well
 * below the time of preparing the same shape for rays.
 */
#include <math.h>
#include <string.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/virer/primitives/ars_test_util.h"
#include "../tests/virer/primitives/extrude_test_util.h"
#include "../tests/virer/primitives/revolve_test_util.h"
#include "brep_conv_beds.h"
#include "ku/malloc.h"
#include "kn/tol.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arbn.h"
#include "virer/primitives/cline.h"

namespace {

using conv_bed::wrap;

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

/* A closed mesh of a sphere of radius 100: n rings of 2n vertices, poles
 * capped (n 158: 99,224 triangles). */
void BM_BotSphere(benchmark::State &state)
{
    struct rt_db_internal ip = wrap(ID_BOT, conv_bed::bot_sphere((int)state.range(0), 100));
    state.counters["triangles"] = (double)((struct rt_bot_internal *)ip.idb_ptr)->num_faces;
    convert(state, ID_BOT, &ip);
    rt_db_free_internal(&ip);
}
BENCHMARK(BM_BotSphere)->Arg(16)->Arg(72)->Arg(158)->Unit(benchmark::kMillisecond);

void BM_Pipe100Bends(benchmark::State &state)
{
    struct rt_db_internal ip = wrap(ID_PIPE, conv_bed::pipe_zigzag(100));
    convert(state, ID_PIPE, &ip);
    rt_db_free_internal(&ip);
}
BENCHMARK(BM_Pipe100Bends);

/* A 6 x 4 rectangle with a square hole swept along a slanted height. */
void BM_ExtrusionWithAHole(benchmark::State &state)
{
    rt_sketch_internal *sp = ex::rect(0, 0, 6, 4);
    ex::add_square(sp, 2, 1, 2, true);
    const double V[3] = { 1, 1, 1 }, h[3] = { 0.5, 0.5, 3 };
    struct rt_db_internal ip = wrap(ID_EXTRUDE, ex::make(sp, V, h));
    convert(state, ID_EXTRUDE, &ip);
    rt_db_free_internal(&ip);
}
BENCHMARK(BM_ExtrusionWithAHole);

/* A rectangle turned a quarter and a full turn about an axis beside it. */
void BM_Revolution(benchmark::State &state)
{
    double ang = state.range(0) ? 2 * M_PI : M_PI / 2;
    struct rt_db_internal ip = wrap(ID_REVOLVE, rev::make(rev::tube(), ang));
    convert(state, ID_REVOLVE, &ip);
    rt_db_free_internal(&ip);
}
BENCHMARK(BM_Revolution)->Arg(0)->Arg(1);

/* The octahedron of eight planes. */
void BM_ArbnOctahedron(benchmark::State &state)
{
    struct rt_arbn_internal *a =
        (struct rt_arbn_internal *)ku_calloc(1, sizeof(*a), "bench arbn");
    a->magic = RT_ARBN_INTERNAL_MAGIC;
    a->neqn = 8;
    a->eqn = (plane_t *)ku_malloc(8 * sizeof(plane_t), "bench arbn planes");
    const double r3 = 1 / sqrt(3.0);
    for (int i = 0; i < 8; i++) {
        KN_VSET(a->eqn[i], (i & 1) ? -r3 : r3, (i & 2) ? -r3 : r3, (i & 4) ? -r3 : r3);
        a->eqn[i][3] = 3;
    }
    struct rt_db_internal ip = wrap(ID_ARBN, a);
    convert(state, ID_ARBN, &ip);
    rt_db_free_internal(&ip);
}
BENCHMARK(BM_ArbnOctahedron);

/* A closed tube of n curves of n points. */
void BM_ArsTube(benchmark::State &state)
{
    struct rt_db_internal ip = wrap(ID_ARS, ars_tube((size_t)state.range(0)));
    convert(state, ID_ARS, &ip);
    rt_db_free_internal(&ip);
}
BENCHMARK(BM_ArsTube)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

/* A line element in volume mode, solid and with a wall. */
void BM_Cline(benchmark::State &state)
{
    struct rt_cline_internal c;
    memset(&c, 0, sizeof(c));
    c.magic = RT_CLINE_INTERNAL_MAGIC;
    KN_VSET(c.v, -5, 0, 2);
    KN_VSET(c.h, 3, -4, 12);
    c.radius = 1.5;
    c.thickness = state.range(0) ? 0.5 : 0;
    struct rt_db_internal ip = wrap(ID_CLINE, &c);
    convert(state, ID_CLINE, &ip);
}
BENCHMARK(BM_Cline)->Arg(0)->Arg(1);

} // namespace
