// The height field: nanoseconds per ray on 512^2 and 2048^2 random
// terrain (random rays through its box, grazing rays skimming its highest
// samples, vertical rays), with the displacement map converted from the
// same field shot by the same rays beside them; and the wireframe's time
// at 4096^2 samples (its outline and thinned grid within 20000 commands).
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "terrain_rays.h"

#include "ku/external.h"
#include "ku/list.h"
#include "kg/tess_tol.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/dsp.h"
#include "virer/primitives/hf.h"
#include "virer/rtg.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

std::string scratch()
{
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/korvid-bench-hf-XXXXXX";
        if (!mkdtemp(tmpl))
            abort();
        dir = tmpl;
    }
    return dir;
}

// A side x side field of random network-order samples below hi, written
// once and imported (converted to a displacement map when dsp is set).
void import_field(struct rt_db_internal *in, uint32_t side, unsigned hi, bool dsp)
{
    std::string path = scratch() + "/f" + std::to_string(side) + ".nus";
    if (access(path.c_str(), R_OK) != 0) {
        std::mt19937_64 rng(side);
        std::vector<uint8_t> bytes((size_t)side * side * 2);
        for (size_t i = 0; i < (size_t)side * side; i++) {
            unsigned v = (unsigned)(rng() % (hi + 1));
            bytes[2 * i] = (uint8_t)(v >> 8);
            bytes[2 * i + 1] = (uint8_t)v;
        }
        FILE *fp = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), fp);
        fclose(fp);
    }
    std::string txt = "dfile=\"" + path + "\" fmt=\"nus\" w=" + std::to_string(side) +
                      " n=" + std::to_string(side) + " xlen=" + std::to_string(side - 1) +
                      " ylen=" + std::to_string(side - 1);
    std::vector<uint8_t> rec(1024, 0);
    rec[0] = 's';
    memcpy(&rec[18], "hf", 2);
    memcpy(&rec[34], txt.data(), txt.size());
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = rec.data();
    e.ext_nbytes = rec.size();
    rt_db_internal_init(in);
    if (rt_hf_import4(in, &e, nullptr, nullptr, nullptr) != 0)
        abort();
    if (dsp) {
        if (rt_hf_to_dsp(in) != 0)
            abort();
        ((struct rt_dsp_internal *)in->idb_ptr)->dsp_cut_style = RT_DSP_CUT_DIAG_1;
    }
}

// range(0): side; range(1): ray kind; range(2): 1 for the converted map.
void BM_Shot(benchmark::State &state)
{
    const uint32_t side = (uint32_t)state.range(0);
    const unsigned hi = 1000;
    const bool dsp = state.range(2) != 0;
    struct rt_db_internal in;
    import_field(&in, side, hi, dsp);
    PrimSolid s(dsp ? ID_DSP : ID_HF, in.idb_ptr);
    in.idb_ptr = nullptr;
    if (s.prep() != 0)
        abort();
    std::vector<struct xray> rays = rays_of(s.st, (RayKind)state.range(1), side, hi);
    PrimShot shot;
    size_t i = 0;
    long segs = 0;
    for (auto _ : state) {
        shot.ap.a_ray = rays[i++ % rays.size()];
        segs += s.row()->ft_shot(&s.st, &shot.ap.a_ray, &shot.ap, &shot.seghead) / 2;
        shot.recycle();
    }
    state.counters["ns_per_ray"] = benchmark::Counter(
        (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["segs_per_ray"] = (double)segs / (double)state.iterations();
    const char *kind = state.range(1) == kRandom    ? "random"
                       : state.range(1) == kGrazing ? "grazing"
                                                    : "vertical";
    state.SetLabel(std::string(dsp ? "converted dsp " : "hf ") + kind);
}
BENCHMARK(BM_Shot)->ArgsProduct({ { 512, 2048 }, { kRandom, kGrazing, kVertical }, { 0, 1 } });

void BM_Plot(benchmark::State &state)
{
    struct rt_db_internal in;
    import_field(&in, (uint32_t)state.range(0), 1000, false);
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, 0, 0 };
    size_t cmds = 0;
    for (auto _ : state) {
        struct ku_list head;
        ku_list_init(&head);
        rt_hf_plot(&head, &in, &tt, nullptr, nullptr);
        cmds = 0;
        while (!ku_list_is_empty(&head)) {
            struct ku_list *lp = head.forw;
            cmds += ((struct kn_vlist *)lp)->nused;
            ku_list_dequeue(lp);
            ku_list_insert(rt_vlfree(), lp);
        }
    }
    state.counters["commands"] = (double)cmds;
    state.SetLabel("budget: about 20000 commands");
    rt_db_free_internal(&in);
}
BENCHMARK(BM_Plot)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
