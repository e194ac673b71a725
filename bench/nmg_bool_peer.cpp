/*
 * nmg_bool_peer.cpp: our mesh booleans beside a corefinement on the same
 * triangles, when one is installed (CGAL's, found by CMake; without it the
 * program times ours alone and says so).
 *
 * Cases: union and difference of two unit spheres, centres (0, 0, 0) and
 * (0.5, 0, 0), at about 10^3, 10^4 and 10^5 triangles each (the ellipsoid
 * row's tessellation, 8 nsegs^2 triangles); and the left-deep union
 * (((s1 + s2) + s3) + ...) of a row of 10, 20 and 40 spheres of radius
 * 3 mm, centres 4 mm apart on x, tessellated at abs 0.05.  Each repetition
 * runs both sides on fresh copies of the same triangles, one after the
 * other so that both see the same load, the first side alternating.
 *
 * Each run goes in a child process of its own: a run frees its model into
 * the allocator's free lists in kill order, and the next run's records,
 * handed out from those lists, lie scattered over the heap, so that in one
 * process every later repetition walked slower memory (the row of 40: 3.7,
 * 5.0 then 6.4 s with the peer off) and the peer's repetitions sat between
 * ours.  A child starts from the parent's heap, the same for every run.
 *
 * Counters: "ours_ms" and "peer_ms" (medians of the repetitions),
 * "ratio" (ours over the peer's), "goal_ratio" (the most ratio the goal
 * allows; 0 where there is none), "closed" (1 when every one of our
 * results came back done and closed), "peer_closed" likewise for the
 * peer, "faces_each" (triangles per input sphere).
 *
 * Environment: BENCH_FACES (default "1000,10000,100000"), BENCH_ROW
 * (default "10,20,40"), BENCH_REPS (repetitions, default 3), BENCH_DIST
 * (distance tolerance, default 0.0005), BENCH_PEER=0 to skip the peer,
 * BENCH_FUSED=0 to run the row's booleans without telling the driver that
 * the model is as the last boolean left it (nmg_do_bool_status's work),
 * BENCH_FORK=0 to run every repetition in this process as before (to show
 * the drift).  Each run's time, side and minor page faults go to stderr.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/voziva/bool_truth.h"
#include "kn/tol.h"
#include "voziva/nmg.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_decompose.h"

#include "bench_isolate.h"
#include "nmg_bool_peer/peer.h"

namespace {


/* The integers of a comma-separated environment variable, or dflt. */
std::vector<long> bench_list(const char *name, const char *dflt)
{
    const char *e = std::getenv(name);
    std::string s = e && *e ? e : dflt;
    std::vector<long> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find(',', i);
        if (j == std::string::npos)
            j = s.size();
        long v = std::atol(s.substr(i, j - i).c_str());
        if (v > 0)
            out.push_back(v);
        i = j + 1;
    }
    return out;
}

int bench_reps()
{
    const char *e = std::getenv("BENCH_REPS");
    int n = e ? std::atoi(e) : 0;
    return n > 0 ? n : 3;
}

int bench_peer_on()
{
    const char *e = std::getenv("BENCH_PEER");
    return !(e && std::atoi(e) == 0);
}

int bench_fused_on()
{
    const char *e = std::getenv("BENCH_FUSED");
    return !(e && std::atoi(e) == 0);
}

kn_tol bench_tol()
{
    kn_tol tol = KN_TOL_INIT_DEFAULT;
    if (const char *e = std::getenv("BENCH_DIST")) {
        double d = std::atof(e);
        if (d > 0) {
            tol.dist = d;
            tol.dist_sq = d * d;
        }
    }
    return tol;
}

double bench_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
        .count();
}

/* What a run sends back from its child. */
struct bench_result {
    double ms; /* -1: the run died */
    int closed;
};

double bench_median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

/* A sphere of radius r about c, tessellated at abs (nsegs 0) or by the
 * normal angle of nsegs, as a region of m; null when the slot refused. */
struct nmgregion *bench_sphere(struct model *m, const bt::P3 &c, double r, int nsegs, double abs,
                               const struct kn_tol *tol)
{
    if (nsegs > 0)
        return bt::ell_sphere(m, c, r, nsegs, tol);
    struct rt_ell_internal e = {};
    e.magic = RT_ELL_INTERNAL_MAGIC;
    for (int i = 0; i < 3; i++) {
        e.v[i] = c[i];
        e.a[i] = e.b[i] = e.c[i] = 0;
    }
    e.a[0] = r;
    e.b[2] = r;
    e.c[1] = -r;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_ELL;
    in.idb_meth = &OBJ[ID_ELL];
    in.idb_ptr = &e;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, abs, 0, 0 };
    struct nmgregion *reg = nullptr;
    if (OBJ[ID_ELL].ft_tessellate(&reg, m, &in, &tt, tol) != 0)
        return nullptr;
    return reg;
}

/* One input: its spheres' centres and the tessellation, so that both sides
 * get the same triangles. */
struct bench_case {
    std::vector<bt::P3> centres;
    double r;
    int nsegs;  /* > 0: by normal angle */
    double abs; /* used when nsegs is 0 */
};

/* Our boolean of the case (left-deep, the first sphere against each next
 * in turn): its time in ms, *closed whether every step was done and the
 * result closed. */
double bench_ours(const bench_case &bc, int op, const struct kn_tol *tol, int *closed)
{
    struct model *m = nmg_mm();
    std::vector<struct nmgregion *> regs;
    for (const bt::P3 &c : bc.centres)
        regs.push_back(bench_sphere(m, c, bc.r, bc.nsegs, bc.abs, tol));
    *closed = 1;
    auto t0 = std::chrono::steady_clock::now();
    struct nmgregion *acc = regs[0];
    int fused = 0; /* the model as a boolean fused it, untouched since */
    for (size_t i = 1; i < regs.size() && acc && regs[i]; i++) {
        struct nmgregion *res = nullptr;
        int bits = fused && bench_fused_on()
                       ? NMG_BOOL_FUSED_A | NMG_BOOL_FUSED_B | NMG_BOOL_FUSED_MODEL
                       : 0;
        if (nmg_do_bool_fused(acc, regs[i], op, &bits, &res, nullptr, tol) != NMG_BOOL_DONE) {
            acc = nullptr;
            break;
        }
        fused = bits;
        acc = res;
    }
    double ms = bench_since(t0);
    *closed = acc && nmg_check_closed_shell((struct shell *)acc->s_hd.forw, tol) == 0;
    nmg_km(m);
    return ms;
}

/* The case's spheres as plain polygons, one list per sphere. */
std::vector<bench_polys> bench_case_polys(const bench_case &bc, const struct kn_tol *tol)
{
    std::vector<bench_polys> out;
    for (const bt::P3 &c : bc.centres) {
        struct model *m = nmg_mm();
        struct nmgregion *q = bench_sphere(m, c, bc.r, bc.nsegs, bc.abs, tol);
        out.push_back(q ? bt::polys(NMG_LIST_FIRST(struct shell, &q->s_hd)) : bench_polys());
        nmg_km(m);
    }
    return out;
}

/* Runs a case bench_reps() times, ours and the peer's interleaved, and
 * fills the counters. */
void bench_run(benchmark::State &state, const bench_case &bc, int op, double goal, long faces)
{
    const kn_tol tol = bench_tol();
    std::vector<double> ours, peer;
    int closed = 1, peer_closed = 1, have_peer = 0;
#ifdef KORVID_BENCH_CGAL
    have_peer = bench_peer_on();
    std::vector<bench_polys> polys;
    if (have_peer)
        polys = bench_case_polys(bc, &tol);
#endif
    const bench_result died = { -1, 0 };
    auto run_ours = [&]() {
        bench_result r;
        r.ms = bench_ours(bc, op, &tol, &r.closed);
        return r;
    };
    for (auto _ : state) {
        for (int k = 0; k < bench_reps(); k++) {
            for (int side = 0; side < 2; side++) {
                long flt = 0;
                if ((side == 0) == (k % 2 == 0)) {
                    bench_result r = bench_isolated(run_ours, died, &flt);
                    double t = r.ms;
                    if (t >= 0)
                        ours.push_back(t);
                    closed &= r.closed;
                    std::fprintf(stderr, "rep %d ours %.1f ms, %ld minor faults\n", k, t, flt);
                    continue;
                }
#ifdef KORVID_BENCH_CGAL
                if (have_peer) {
                    auto run_peer = [&]() {
                        bench_result r;
                        r.ms = bench_peer_bool(polys, op == NMG_BOOL_ADD, &r.closed);
                        return r;
                    };
                    bench_result r = bench_isolated(run_peer, died, &flt);
                    double t = r.ms;
                    if (t >= 0)
                        peer.push_back(t);
                    peer_closed &= r.closed;
                    std::fprintf(stderr, "rep %d peer %.1f ms, %ld minor faults\n", k, t, flt);
                }
#endif
            }
        }
    }
    const double o = bench_median(ours), p = bench_median(peer);
    state.counters["faces_each"] = (double)faces;
    state.counters["ours_ms"] = o;
    state.counters["closed"] = closed;
    if (have_peer) {
        state.counters["peer_ms"] = p;
        state.counters["ratio"] = p > 0 ? o / p : 0.0;
        state.counters["peer_closed"] = peer_closed;
    }
    state.counters["goal_ratio"] = goal;
    std::string label = have_peer ? "peer: corefinement" : "no peer (CGAL not found or BENCH_PEER=0)";
    label += goal > 0 ? "; goal ratio <= 2" : "; no goal";
    state.SetLabel(label);
}

/* The number of triangles of one of the case's spheres. */
long bench_faces(const bench_case &bc)
{
    const kn_tol tol = bench_tol();
    bench_case one = bc;
    one.centres.resize(1);
    return (long)bench_case_polys(one, &tol)[0].size();
}

void bench_register()
{
    for (long f : bench_list("BENCH_FACES", "1000,10000,100000")) {
        bench_case bc;
        bc.centres = { { 0, 0, 0 }, { 0.5, 0, 0 } };
        bc.r = 1;
        bc.nsegs = (int)std::lround(std::sqrt(f / 8.0));
        bc.abs = 0;
        const double goal = f >= 10000 ? 2.0 : 0.0;
        for (int op : { NMG_BOOL_ADD, NMG_BOOL_SUB }) {
            std::string name = std::string("BM_spheres_") + (op == NMG_BOOL_ADD ? "union" : "difference") +
                               "/" + std::to_string(f);
            benchmark::RegisterBenchmark(name.c_str(),
                                         [bc, op, goal](benchmark::State &st) {
                                             bench_run(st, bc, op, goal, bench_faces(bc));
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    for (long n : bench_list("BENCH_ROW", "10,20,40")) {
        bench_case bc;
        for (long i = 0; i < n; i++)
            bc.centres.push_back({ 4.0 * (double)i, 0, 0 });
        bc.r = 3;
        bc.nsegs = 0;
        bc.abs = 0.05;
        const double goal = n >= 40 ? 2.0 : 0.0;
        std::string name = "BM_row_union/" + std::to_string(n);
        benchmark::RegisterBenchmark(name.c_str(),
                                     [bc, goal](benchmark::State &st) {
                                         bench_run(st, bc, NMG_BOOL_ADD, goal, bench_faces(bc));
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
}

/* Registered before benchmark_main's main runs, from the environment. */
struct bench_registrar {
    bench_registrar() { bench_register(); }
} bench_registrar_instance;

} // namespace
