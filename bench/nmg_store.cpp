// The stored forms of a non-manifold model: export and import of a model
// of about 10^6 records (a cube cut into 6 x 76^2 unit squares, boxes and
// edge lines built) in both versions, in MB/s of body.  Both directions
// include the verifier core; the import also its structural checks and
// the box rebuild (and the import's loop frees the model again).  One
// verifier walk alone is timed beside them for comparison.
#include <benchmark/benchmark.h>

#include "ku/external.h"
#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "voziva/nmg.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_shell.h"
#include "../src/virer/primitives/nmg/nmg_store.h"
#include "nmg_solids.h"

namespace {

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

struct Big {
    struct model *m;
    long records;
    Big()
    {
        m = nmg_mm();
        struct nmgregion *r = nmg_mrsv(m);
        struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        nmg_kvu(s->vu_p);
        bs::cut_cube(s, 76, 0, 0, 0, &kTol);
        nmg_rebound(m, &kTol);
        struct nmg_struct_counts c;
        uint32_t **tab = nmg_m_struct_count(&c, m);
        records = 0;
        for (int32_t i = 0; i < m->maxindex; i++)
            records += tab[i] != nullptr;
        nmg_free(tab, "bench table");
    }
};

const Big &big()
{
    static Big b;
    return b;
}

struct rt_db_internal hold(struct model *m)
{
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_NMG;
    in.idb_meth = &OBJ[ID_NMG];
    in.idb_ptr = m;
    return in;
}

void BM_nmg_verify(benchmark::State &state)
{
    struct nmg_vfault f;
    for (auto _ : state)
        benchmark::DoNotOptimize(nmg_vregion_core(big().m, &f));
    state.counters["records"] = (double)big().records;
}
BENCHMARK(BM_nmg_verify)->Unit(benchmark::kMillisecond);

void BM_nmg_export(benchmark::State &state)
{
    const int version = (int)state.range(0);
    struct rt_db_internal in = hold(big().m);
    size_t bytes = 0;
    for (auto _ : state) {
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        int r = version == 5 ? rt_nmg_export5(&ext, &in, 1.0, nullptr, nullptr)
                             : rt_nmg_export4(&ext, &in, 1.0, nullptr, nullptr);
        if (r != 0)
            state.SkipWithError("export failed");
        bytes = (size_t)ext.ext_nbytes;
        ku_free_external(&ext);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
    state.counters["records"] = (double)big().records;
}
BENCHMARK(BM_nmg_export)->Arg(5)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_nmg_import(benchmark::State &state)
{
    const int version = (int)state.range(0);
    struct rt_db_internal in = hold(big().m);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    if ((version == 5 ? rt_nmg_export5(&ext, &in, 1.0, nullptr, nullptr)
                      : rt_nmg_export4(&ext, &in, 1.0, nullptr, nullptr)) != 0) {
        state.SkipWithError("export failed");
        return;
    }
    for (auto _ : state) {
        struct rt_db_internal back;
        rt_db_internal_init(&back);
        int r = version == 5 ? rt_nmg_import5(&back, &ext, nullptr, nullptr, nullptr)
                             : rt_nmg_import4(&back, &ext, nullptr, nullptr, nullptr);
        if (r != 0)
            state.SkipWithError("import failed");
        rt_db_free_internal(&back);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * ext.ext_nbytes));
    state.counters["records"] = (double)big().records;
    ku_free_external(&ext);
}
BENCHMARK(BM_nmg_import)->Arg(5)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
