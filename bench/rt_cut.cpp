/*
 * rt_cut.cpp: building the space partition over 10^4 and 10^5 random
 * spheres (radius 0.5 to 3 in a cube of side 10 n^(1/3)), on 1 worker and
 * on all of them.  The spheres are prepared once by the sphere row's
 * preparation; each iteration builds the partition and frees it again.
 *
 * Prints, at exit, per case: "CUT spheres=<n> workers=<w> ms=<time>" and
 * the partition's statistics as rt_pr_cut_info logs them (cells, empty
 * cells, largest and average solids per leaf, depth).
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/hist.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/sph_ray.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"

namespace {

/* An instance made by hand holding n prepared spheres. */
struct SphereModel {
    // Zero-filled at construction and owned by this object. Every other allocation made here hangs
    // off it, so the destructor frees it last.
    struct rt_i *rtip;
    // The owning list of the solids. The hash heads in rtip link the same records, but the
    // destructor frees them through this vector alone.
    std::vector<struct soltab *> solids;

    explicit SphereModel(int n)
    {
        static const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        rt_register_engine_semaphores();
        rtip = (struct rt_i *)ku_calloc(1, sizeof(struct rt_i), "bench rt_i");
        rtip->rti_magic = RT_I_MAGIC;
        rtip->rti_tol = tol;
        // add_sphere links into these heads, so each must be a valid empty list before the first
        // sphere goes in.
        for (int i = 0; i < RT_NHASH; i++)
            ku_list_init(&rtip->rti_solidheads[i]);
        // The box starts inside out, so the first sphere's bounds replace both ends and later ones
        // only widen it.
        KN_VSETALL(rtip->rti_model_min, INFINITY);
        KN_VSETALL(rtip->rti_model_max, -INFINITY);
        // The fixed seed gives the same spheres for the same n, so cases that differ only in
        // workers partition the same geometry.
        std::mt19937 rng(12345);
        // The volume is 1000 n, which keeps the density at one sphere per 1000 cubic units: the
        // side is about 215 for 10^4 spheres and 464 for 10^5.
        double side = 10.0 * cbrt((double)n);
        std::uniform_real_distribution<double> pos(0, side), rad(0.5, 3.0);
        for (int i = 0; i < n; i++)
            add_sphere(pos(rng), pos(rng), pos(rng), rad(rng));
        // Rounds the box outward to whole units: a minimum of -2.3 becomes -3 and a maximum of
        // 217.2 becomes 218, so no sphere is cut off.
        for (int k = 0; k < 3; k++) {
            rtip->rti_model_min[k] = floor(rtip->rti_model_min[k]);
            rtip->rti_model_max[k] = ceil(rtip->rti_model_max[k]);
        }
    }

    void add_sphere(double x, double y, double z, double r)
    {
        struct rt_ell_internal eip;
        memset(&eip, 0, sizeof(eip));
        eip.magic = RT_ELL_INTERNAL_MAGIC;
        KN_VSET(eip.v, x, y, z);
        // Three perpendicular axes of equal length r make the ellipsoid record a sphere.
        KN_VSET(eip.a, r, 0, 0);
        KN_VSET(eip.b, 0, r, 0);
        KN_VSET(eip.c, 0, 0, r);
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_SPH;
        in.idb_meth = &OBJ[ID_SPH];
        // The record lives on this function's stack, so the pointer is good only until add_sphere
        // returns.
        in.idb_ptr = &eip;
        struct soltab *stp = (struct soltab *)ku_calloc(1, sizeof(*stp), "bench soltab");
        stp->l.magic = RT_SOLTAB_MAGIC;
        stp->st_rtip = rtip;
        stp->st_id = ID_SPH;
        stp->st_functab = &OBJ[ID_SPH];
        // Takes the count before raising it: bits run from 0 to n-1 and nsolids ends as n.
        stp->st_bit = (int)rtip->nsolids++;
        if (rt_sph_prep(stp, &in, rtip) != 0)
            abort();
        // The solid's own bounds are still zero until rt_sph_prep has run, so this has to follow
        // it.
        KN_VMIN(rtip->rti_model_min, stp->st_min);
        KN_VMAX(rtip->rti_model_max, stp->st_max);
        ku_list_insert(&rtip->rti_solidheads[stp->st_bit % RT_NHASH], &stp->l);
        solids.push_back(stp);
    }

    // Puts rtip back to its state before a build. It may be called when nothing has been built, as
    // on the first iteration, because a zero cut_type skips the tree.
    void release_partition()
    {
        if (rtip->rti_cut_root.cut_type != 0)
            rt_fr_cut(rtip, &rtip->rti_cut_root);
        if (rtip->rti_infinite_box.cut_type != 0)
            rt_fr_cut(rtip, &rtip->rti_infinite_box);
        // Clearing the roots sets cut_type back to 0, so a second release does not free the same
        // trees again.
        memset(&rtip->rti_cut_root, 0, sizeof(rtip->rti_cut_root));
        memset(&rtip->rti_infinite_box, 0, sizeof(rtip->rti_infinite_box));
        rt_ct_release_nodes(rtip);
        rtip->rti_empty_cells = 0;
        rtip->rti_cut_maxlen = rtip->rti_cut_maxdepth = rtip->rti_cut_total_solids = 0;
    }

    ~SphereModel()
    {
        // The partition goes first, while the solids it was built over still exist.
        release_partition();
        ku_hist_free(&rtip->rti_hist_cell_solids);
        ku_hist_free(&rtip->rti_hist_cell_pieces);
        ku_hist_free(&rtip->rti_hist_depth);
        for (struct soltab *stp : solids) {
            ku_free(stp->st_specific, "sph_specific");
            ku_free(stp, "bench soltab");
        }
        ku_free(rtip, "bench rt_i");
    }
};

// Keyed by spheres and the worker count really used. With 4 processors, the cases with arguments 4
// and 0 share one entry and the later one stays.
std::map<std::pair<long, long>, std::string> g_report;

int collect(void *cd, const char *text)
{
    *static_cast<std::string *>(cd) += text;
    return 0;
}

/* The first two lines of rt_pr_cut_info: counts, depth, leaf sizes. */
std::string cut_info(const struct rt_i *rtip)
{
    std::string text;
    // The hook holds the address of a local string, so it must be removed before this function
    // returns.
    ku_log_add_hook(collect, &text);
    rt_pr_cut_info(rtip, "Cut");
    ku_log_delete_hook(collect, &text);
    // For "a\nb\nc" the newlines are at 1 and 3, and the result is "a\nb". With fewer than two
    // newlines second is npos and the whole text is returned.
    size_t first = text.find('\n');
    size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    return text.substr(0, second);
}

void BM_cut(benchmark::State &state)
{
    int n = (int)state.range(0);
    size_t workers = state.range(1) ? (size_t)state.range(1) : ku_avail_cpus();
    SphereModel m(n);
    double ms = 0;
    int runs = 0;
    for (auto _ : state) {
        // Frees the previous iteration's partition before t0, so ms covers the build alone. The
        // last partition is left standing for the counters and cut_info below.
        m.release_partition();
        auto t0 = std::chrono::steady_clock::now();
        rt_cut_it_parallel(m.rtip, workers);
        auto t1 = std::chrono::steady_clock::now();
        ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        runs++;
    }
    state.counters["cells"] = m.rtip->rti_cut_count[CUT_BOXNODE];
    state.counters["empty"] = (double)m.rtip->rti_empty_cells;
    state.counters["maxlen"] = m.rtip->rti_cut_maxlen;
    state.counters["depth"] = m.rtip->rti_cut_maxdepth;
    char head[128];
    snprintf(head, sizeof(head), "CUT spheres=%d workers=%zu ms=%.1f\n", n, workers,
             runs ? ms / runs : 0.0);
    g_report[{ n, (long)workers }] = head + cut_info(m.rtip);
}

BENCHMARK(BM_cut)
    ->Args({ 10000, 1 })
    ->Args({ 10000, 0 })
    ->Args({ 100000, 1 })
    ->Args({ 100000, 4 })
    ->Args({ 100000, 0 })
    ->Unit(benchmark::kMillisecond);

// Prints from its destructor at exit. g_report is defined earlier in the file, so it is destroyed
// later and is still alive here.
struct Reporter {
    ~Reporter()
    {
        for (auto &kv : g_report)
            printf("%s\n", kv.second.c_str());
    }
} g_reporter;

} // namespace
