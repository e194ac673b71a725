/*
 * brep_conv.cpp: conversion time per shape: microseconds to convert one
 * record of each quadric and conic row to its B-rep (into an empty B-rep,
 * thrown away after each conversion), with the faces made.
 */
#include <string.h>

#include <benchmark/benchmark.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/epa.h"
#include "virer/primitives/eto.h"
#include "virer/primitives/hyp.h"
#include "virer/primitives/part.h"
#include "virer/primitives/rhc.h"
#include "virer/primitives/rpc.h"
#include "virer/primitives/superell.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tor.h"

namespace {

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* A record of each row, tilted and away from the origin. */
union BenchRecord {
    // The members share one storage, so a record holds one row's shape at a time and the row id
    // tells which member is live.
    struct rt_ell_internal ell;
    struct rt_tgc_internal tgc;
    struct rt_tor_internal tor;
    struct rt_eto_internal eto;
    struct rt_superell_internal superell;
    struct rt_part_internal part;
    struct rt_rpc_internal rpc;
    struct rt_rhc_internal rhc;
    struct rt_epa_internal epa;
    struct rt_ehy_internal ehy;
    struct rt_hyp_internal hyp;
};

// Fills the member that belongs to id. Only the superellipsoid reads exponent; an id without a
// case leaves the record all zero, magic included.
void bench_record(int id, double exponent, BenchRecord *r)
{
    memset(r, 0, sizeof(*r));
    // The vectors are chosen for round lengths: h is 10 long, and a, b, c are 4, 3 and 2 long and
    // mutually perpendicular (b.c = 2.88 - 2.88 = 0). Since c is parallel to h, a and b are
    // perpendicular to h as well, which the rows below rely on when they combine them.
    const double v[3] = { 10, -20, 5 }, h[3] = { 0, 6, 8 }, a[3] = { 4, 0, 0 };
    const double b[3] = { 0, 2.4, -1.8 }, c[3] = { 0, 1.2, 1.6 };
    switch (id) {
    case ID_ELL:
        r->ell.magic = RT_ELL_INTERNAL_MAGIC;
        KN_VMOVE(r->ell.v, v);
        KN_VMOVE(r->ell.a, a);
        KN_VMOVE(r->ell.b, b);
        KN_VMOVE(r->ell.c, c);
        break;
    case ID_TGC:
        r->tgc.magic = RT_TGC_INTERNAL_MAGIC;
        KN_VMOVE(r->tgc.v, v);
        KN_VMOVE(r->tgc.h, h);
        KN_VMOVE(r->tgc.a, a);
        // Length 2 and perpendicular to both h and a (9.6 - 9.6 = 0 against h), so the base is a 4
        // by 2 ellipse. Halving both vectors for c and d gives a 2 by 1 top of the same
        // proportions.
        KN_VSET(r->tgc.b, 0, 1.6, -1.2);
        KN_VSCALE(r->tgc.c, r->tgc.a, 0.5);
        KN_VSCALE(r->tgc.d, r->tgc.b, 0.5);
        break;
    case ID_TOR:
        r->tor.magic = RT_TOR_INTERNAL_MAGIC;
        KN_VMOVE(r->tor.v, v);
        // A unit normal; a and b are perpendicular to it and to each other, both 10 long. The
        // radii r_a and r_b repeat that length, so a change to the vectors must be made there too.
        KN_VSET(r->tor.h, 0, 0.6, 0.8);
        KN_VSET(r->tor.a, 10, 0, 0);
        KN_VSET(r->tor.b, 0, 8, -6);
        r->tor.r_a = r->tor.r_b = 10, r->tor.r_h = 2;
        break;
    case ID_ETO:
        r->eto.magic = RT_ETO_INTERNAL_MAGIC;
        KN_VMOVE(r->eto.v, v);
        KN_VMOVE(r->eto.n, h);
        // Neither parallel nor perpendicular to n (their dot product is 16), so the ellipse is
        // tilted against the axis. Its length, about 2.83, exceeds rd, and both are well below r.
        // The normal is stored at length 10, not normalised.
        KN_VSET(r->eto.c, 2, 0, 2);
        r->eto.r = 8, r->eto.rd = 1.5;
        break;
    case ID_SUPERELL:
        r->superell.magic = RT_SUPERELL_INTERNAL_MAGIC;
        KN_VMOVE(r->superell.v, v);
        KN_VMOVE(r->superell.a, a);
        KN_VMOVE(r->superell.b, b);
        KN_VMOVE(r->superell.c, c);
        // Both exponents take the same value, so the one argument selects the shape's roundness in
        // both directions.
        r->superell.n = r->superell.e = exponent;
        break;
    case ID_PARTICLE:
        r->part.magic = RT_PART_INTERNAL_MAGIC;
        KN_VMOVE(r->part.part_V, v);
        KN_VMOVE(r->part.part_H, h);
        // The type is stored beside the radii and has to agree with them: 3 and 1.5 differ, hence
        // the cone.
        r->part.part_vrad = 3, r->part.part_hrad = 1.5, r->part.part_type = PART_TYPE_CONE;
        break;
    case ID_RPC:
        r->rpc.magic = RT_RPC_INTERNAL_MAGIC;
        KN_VMOVE(r->rpc.V, v);
        KN_VMOVE(r->rpc.H, h);
        KN_VMOVE(r->rpc.B, a);
        r->rpc.r = 3;
        break;
    case ID_RHC:
        r->rhc.magic = RT_RHC_INTERNAL_MAGIC;
        KN_VMOVE(r->rhc.V, v);
        KN_VMOVE(r->rhc.H, h);
        KN_VMOVE(r->rhc.B, a);
        r->rhc.r = 3, r->rhc.c = 1;
        break;
    case ID_EPA:
        r->epa.magic = RT_EPA_INTERNAL_MAGIC;
        KN_VMOVE(r->epa.V, v);
        KN_VMOVE(r->epa.H, h);
        // Au carries direction only, at unit length and perpendicular to H; the sizes are in r_1
        // and r_2, the larger first.
        KN_VSET(r->epa.Au, 1, 0, 0);
        r->epa.r_1 = 4, r->epa.r_2 = 2;
        break;
    case ID_EHY:
        r->ehy.magic = RT_EHY_INTERNAL_MAGIC;
        KN_VMOVE(r->ehy.V, v);
        KN_VMOVE(r->ehy.H, h);
        KN_VSET(r->ehy.Au, 1, 0, 0);
        r->ehy.r_1 = 4, r->ehy.r_2 = 2, r->ehy.c = 3;
        break;
    case ID_HYP:
        r->hyp.magic = RT_HYP_INTERNAL_MAGIC;
        KN_VMOVE(r->hyp.V, v);
        KN_VMOVE(r->hyp.H, h);
        // Unlike Au in the two rows above, A holds direction and length (4) together, while the
        // other half axis is the plain number b.
        KN_VMOVE(r->hyp.A, a);
        r->hyp.b = 2, r->hyp.bnr = 0.5;
        break;
    }
}

/* Converts the record of row id (superellipsoid exponent x) into a fresh
 * B-rep per iteration. */
void BM_Convert(benchmark::State &state, int id, double exponent)
{
    // The record lives on the stack and the internal form merely points at it, so the form must
    // not be passed to a routine that frees its record.
    BenchRecord rec;
    bench_record(id, exponent, &rec);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    // The type and the method table must name the same row as the record filled above, since the
    // converter reads the record as that row's struct.
    in.idb_type = id;
    in.idb_meth = &OBJ[id];
    in.idb_ptr = &rec;
    int faces = 0;
    for (auto _ : state) {
        // Built and destroyed inside the loop, so each iteration starts from an empty B-rep and
        // the measured time includes its construction and destruction.
        kon::ON_Brep brep;
        kon::ON_Brep *b = &brep;
        OBJ[id].ft_brep(&b, &in, &kTol);
        // Counted on the local object, so the converter has to fill the B-rep it is handed through
        // b. The count is copied out because the B-rep is gone once the iteration ends.
        faces = brep.m_F.Count();
        benchmark::DoNotOptimize(faces);
    }
    state.counters["faces"] = faces;
    // The converter's return value is not looked at; a B-rep without faces is what marks a
    // refusal, and the benchmark then reports an error instead of a time.
    if (faces == 0)
        state.SkipWithError("the record was refused");
}

// The 0.0 here and in the other rows is a filler, read only for the superellipsoid.
BENCHMARK_CAPTURE(BM_Convert, ell, ID_ELL, 0.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, tgc, ID_TGC, 0.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, tor, ID_TOR, 0.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, eto, ID_ETO, 0.0)->Unit(benchmark::kMicrosecond);
// This row and the next differ only in the exponent, 1.5 against 3.0; the faces counter shows how
// many faces each one produced.
BENCHMARK_CAPTURE(BM_Convert, superell_one_face, ID_SUPERELL, 1.5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, superell_eight_faces, ID_SUPERELL, 3.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, part, ID_PARTICLE, 0.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, rpc, ID_RPC, 0.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, rhc, ID_RHC, 0.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, epa, ID_EPA, 0.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, ehy, ID_EHY, 0.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, hyp, ID_HYP, 0.0)->Unit(benchmark::kMicrosecond);

} // namespace
