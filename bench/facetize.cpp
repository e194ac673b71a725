/*
 * facetize.cpp: the road from shapes to one model and back to a mesh:
 * the mesh tessellation (rt_bot_tess) and the shell-to-mesh copy (nmg_bot)
 * on spheres of about 10^4, 10^5 and 10^6 triangles, and the facetizing of
 * unions of 2, 8 and 32 tessellated spheres and of a box less 8 cylinders
 * through the walk, the leaf function and the evaluation.
 *
 * "peak_rss_MiB" is the process's high-water mark so far (the cases of a
 * benchmark run smallest first), "triangles" the size of the case.
 */
#include <math.h>
#include <string.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "ku/malloc.h"
#include "virer/db_i.h"
#include "virer/facet.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/nmg_bot.h"
#include "virer/primitives/tgc.h"
#include "virer/rtg.h"
#include "virer/tree.h"
#include "virer/wdb.h"
#include "virer/comb.h"
#include "voziva/nmg.h"
#include "zovavo/mk_bot.h"

namespace {

template <class T> void put3(std::vector<T> &v, T a, T b, T c)
{
    v.push_back(a);
    v.push_back(b);
    v.push_back(c);
}

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;

/* A latitude-longitude sphere of radius r at c with about n triangles. */
struct Sphere {
    std::vector<double> v;
    std::vector<int> f;
    Sphere(size_t n, const double c[3], double r)
    {
        int nu = (int)ceil(sqrt((double)n)), nv = nu / 2 + 1;
        put3<double>(v, c[0], c[1], c[2] + r);
        for (int j = 1; j < nv; j++)
            for (int i = 0; i < nu; i++) {
                double t = M_PI * j / nv, p = 2 * M_PI * i / nu;
                put3<double>(v, c[0] + r * sin(t) * cos(p), c[1] + r * sin(t) * sin(p),
                             c[2] + r * cos(t));
            }
        int south = (int)(v.size() / 3);
        put3<double>(v, c[0], c[1], c[2] - r);
        auto at = [&](int j, int i) { return 1 + (j - 1) * nu + (i % nu); };
        for (int i = 0; i < nu; i++) {
            put3(f, 0, at(1, i), at(1, i + 1));
            put3(f, south, at(nv - 1, i + 1), at(nv - 1, i));
        }
        for (int j = 1; j + 1 < nv; j++)
            for (int i = 0; i < nu; i++) {
                put3(f, at(j, i), at(j + 1, i), at(j + 1, i + 1));
                put3(f, at(j, i), at(j + 1, i + 1), at(j, i + 1));
            }
    }
};

/* An internal form borrowing s's tables. */
struct Form {
    struct rt_bot_internal bot;
    struct rt_db_internal in;
    explicit Form(Sphere &s)
    {
        memset(&bot, 0, sizeof(bot));
        bot.magic = RT_BOT_INTERNAL_MAGIC;
        bot.mode = RT_BOT_SOLID;
        bot.orientation = RT_BOT_CCW;
        bot.num_vertices = s.v.size() / 3;
        bot.vertices = s.v.data();
        bot.num_faces = s.f.size() / 3;
        bot.faces = s.f.data();
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_BOT;
        in.idb_meth = &OBJ[ID_BOT];
        in.idb_ptr = &bot;
    }
};

void report(benchmark::State &state, double triangles)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["triangles"] = triangles;
    state.counters["peak_rss_MiB"] = ru.ru_maxrss / 1024.0;
}

void BM_BotTess(benchmark::State &state)
{
    const double c[3] = { 0, 0, 0 };
    Sphere s((size_t)state.range(0), c, 100);
    Form form(s);
    for (auto _ : state) {
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        int ret = rt_bot_tess(&r, m, &form.in, nullptr, &kTol);
        state.PauseTiming();
        nmg_km(m);
        if (ret != 0) {
            state.SkipWithError("rt_bot_tess failed");
            break;
        }
        state.ResumeTiming();
    }
    report(state, (double)form.bot.num_faces);
}
BENCHMARK(BM_BotTess)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_NmgBot(benchmark::State &state)
{
    const double c[3] = { 0, 0, 0 };
    Sphere s((size_t)state.range(0), c, 100);
    Form form(s);
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        if (rt_bot_tess(&r, m, &form.in, nullptr, &kTol) != 0) {
            state.SkipWithError("rt_bot_tess failed");
            nmg_km(m);
            break;
        }
        state.ResumeTiming();
        struct rt_bot_internal *b = nmg_bot((struct shell *)r->s_hd.forw, rt_vlfree(), &kTol);
        state.PauseTiming();
        bool lost = !b || b->num_faces != form.bot.num_faces;
        if (b)
            rt_bot_internal_free(b);
        nmg_km(m);
        if (lost) {
            state.SkipWithError("nmg_bot lost triangles");
            break;
        }
        state.ResumeTiming();
    }
    report(state, (double)form.bot.num_faces);
}
BENCHMARK(BM_NmgBot)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

/* A database in memory holding the objects put makes, and one region
 * "all" whose tree is text. */
struct Scene {
    struct db_i *dbip = db_open_inmem();
    struct rt_wdb *w = dbip->dbi_wdb;
    ~Scene()
    {
        wdb_close(w);
    }
    void region(const std::string &text)
    {
        struct ku_vls msg;
        ku_vls_init(&msg);
        struct rt_comb_internal *comb = rt_comb_new();
        comb->tree = db_tree_parse(&msg, text.c_str(), nullptr);
        comb->is_region = 1;
        ku_vls_free(&msg);
        wdb_export(w, "all", comb, ID_COMBINATION, 1.0);
    }
};

double facetize(benchmark::State &state, Scene &sc)
{
    struct kg_tess_tol ttol;
    ttol.magic = KG_TESS_TOL_MAGIC;
    ttol.abs = 0;
    ttol.rel = 0.01;
    ttol.norm = 0;
    const char *names[1] = { "all" };
    double tris = 0;
    for (auto _ : state) {
        struct model *m = nmg_mm();
        long failed = 0;
        int ret = rt_facetize(m, sc.dbip, 1, names, 1, &ttol, &kTol, &failed);
        state.PauseTiming();
        if (ret != RT_FACETIZE_OK) {
            state.SkipWithError("facetize failed");
            nmg_km(m);
            break;
        }
        if (!ku_list_is_empty(&m->r_hd)) {
            struct nmgregion *r = (struct nmgregion *)m->r_hd.forw;
            struct rt_bot_internal *b = nmg_bot((struct shell *)r->s_hd.forw, rt_vlfree(), &kTol);
            tris = b ? (double)b->num_faces : 0;
            if (b)
                rt_bot_internal_free(b);
        }
        nmg_km(m);
        state.ResumeTiming();
    }
    return tris;
}

void BM_FacetizeSphereUnion(benchmark::State &state)
{
    Scene sc;
    std::string tree;
    for (int k = 0; k < state.range(0); k++) {
        /* a row of spheres, each overlapping the next */
        const double c[3] = { 1.5 * k, 0.1 * (k % 3), 0.07 * (k % 5) };
        Sphere s(800, c, 1);
        std::string name = "s" + std::to_string(k);
        mk_bot(sc.w, name.c_str(), RT_BOT_SOLID, RT_BOT_CCW, 0, s.v.size() / 3, s.f.size() / 3,
               s.v.data(), s.f.data(), nullptr, nullptr);
        tree = k == 0 ? "l " + name : "u {" + tree + "} {l " + name + "}";
    }
    sc.region(tree);
    report(state, facetize(state, sc));
}
BENCHMARK(BM_FacetizeSphereUnion)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_FacetizeBoxLessCylinders(benchmark::State &state)
{
    Scene sc;
    const double lo[3] = { 0, 0, 0 }, hi[3] = { 40, 20, 10 };
    std::vector<double> v;
    for (int i = 0; i < 8; i++)
        put3<double>(v, i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]);
    const int f[36] = { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                        2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 };
    mk_bot(sc.w, "box", RT_BOT_SOLID, RT_BOT_CCW, 0, 8, 12, v.data(), f, nullptr, nullptr);
    std::string tree = "l box";
    for (int k = 0; k < 8; k++) {
        struct rt_tgc_internal *t = (struct rt_tgc_internal *)ku_calloc(1, sizeof(*t), "bench tgc");
        t->magic = RT_TGC_INTERNAL_MAGIC;
        KN_VSET(t->v, 5 + 10 * (k % 4), 5 + 10 * (k / 4), -1);
        KN_VSET(t->h, 0, 0, 12);
        KN_VSET(t->a, 3, 0, 0);
        KN_VSET(t->b, 0, 3, 0);
        KN_VMOVE(t->c, t->a);
        KN_VMOVE(t->d, t->b);
        std::string name = "c" + std::to_string(k);
        wdb_export(sc.w, name.c_str(), t, ID_TGC, 1.0);
        tree = "- {" + tree + "} {l " + name + "}";
    }
    sc.region(tree);
    report(state, facetize(state, sc));
}
BENCHMARK(BM_FacetizeBoxLessCylinders)->Unit(benchmark::kMillisecond);

} // namespace
