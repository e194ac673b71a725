/*
 * ci_facetize.cpp: ConstDatabase::Plot and Facetize of a database of 100
 * regions, each a small box of its own, disjoint from the others, joined
 * under one combination.
 *
 * Plot reports the drawing commands made ("commands"); Facetize the faces
 * of the model after triangulation ("faces"; coplanar sides may share one).
 */
#include <stdio.h>

#include <benchmark/benchmark.h>

#include "coreInterface/Arb8.h"
#include "coreInterface/Combination.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/NonManifoldGeometry.h"
#include "coreInterface/VectorList.h"

namespace {

using namespace KORVID;
typedef NonManifoldGeometry NMG;

const int kRegions = 100;

/* Boxes of side 1 on a 10 x 10 grid of pitch 2; "all" holds every region. */
void fill(Database &db)
{
    Combination all;
    all.SetName("all");
    for (int i = 0; i < kRegions; i++) {
        char box[32], reg[32];
        snprintf(box, sizeof box, "box%d", i);
        snprintf(reg, sizeof reg, "reg%d", i);
        double x = 2.0 * (i % 10), y = 2.0 * (i / 10);
        Arb8 b(Vector3D(x, y, 0), Vector3D(x + 1, y + 1, 1));
        b.SetName(box);
        db.Add(b);
        Combination r;
        r.SetName(reg);
        r.SetIsRegion(true);
        r.AddLeaf(box);
        db.Add(r);
        all.AddLeaf(reg);
    }
    db.Add(all);
}

class Count : public VectorList::ConstElementCallback {
  public:
    size_t n = 0;
    bool operator()(const VectorList::Element &) override
    {
        n++;
        return true;
    }
};

void BM_Plot(benchmark::State &state)
{
    MemoryDatabase db;
    fill(db);
    size_t commands = 0;
    for (auto _ : state) {
        VectorList l;
        db.Plot("all", l);
        Count c;
        l.Iterate(c);
        commands = c.n;
    }
    state.counters["commands"] = (double)commands;
}
BENCHMARK(BM_Plot)->Unit(benchmark::kMillisecond);

size_t faces(NMG &g)
{
    size_t n = 0;
    NMG::RegionIterator ri = g.Regions();
    for (ri.GotoFirstRegion(); ri.CurrentRegion(); ++ri) {
        NMG::Region r = ri.CurrentRegion();
        for (r.GotoFirstShell(); r.CurrentShell(); ++r) {
            NMG::Shell s = r.CurrentShell();
            for (s.GotoFirstFace(); s.CurrentFace(); s.GotoNextFace())
                n++;
        }
    }
    return n;
}

void BM_Facetize(benchmark::State &state)
{
    MemoryDatabase db;
    fill(db);
    size_t tris = 0;
    bool complete = true;
    for (auto _ : state) {
        ConstDatabase::FacetizeStatus status;
        NMG *g = db.Facetize("all", status);
        complete = complete && status.Result() == ConstDatabase::FacetizeComplete;
        state.PauseTiming();
        g->Triangulate();
        tris = faces(*g);
        g->Destroy();
        state.ResumeTiming();
    }
    if (!complete)
        state.SkipWithError("Facetize did not complete");
    state.counters["faces"] = (double)tris;
}
BENCHMARK(BM_Facetize)->Unit(benchmark::kMillisecond);

} // namespace
