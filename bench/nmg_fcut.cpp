/*
 * nmg_fcut.cpp: the face cutter's steps: sorting a list of vertexuses
 * along the line, cutting a comb crossed through all its teeth, and
 * projecting vertices into a face's plane frame (and making that frame
 * in a big model).
 *
 * Items processed are list entries, teeth and vertices.  The sort is an
 * exchange sort (quadratic in the entries); the cutter's steps each look
 * only at two groups, but the edge searches walk vertex use lists.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_fcut.h"
#include "voziva/nmg_inter_state.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_info.h"

namespace {

const struct kn_tol bench_tol = KN_TOL_INIT_DEFAULT;

/* n vertex loops of s on the x axis, in a scrambled order. */
std::vector<struct vertexuse *> dots(struct shell *s, int n)
{
    std::vector<struct vertexuse *> out;
    for (int i = 0; i < n; i++) {
        struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
        struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
        point_t p = { (double)((i * 7919) % n), 0, 0 };
        nmg_vertex_gv(vu->v_p, p);
        out.push_back(vu);
    }
    return out;
}

void BM_ptbl_vsort(benchmark::State &state)
{
    int n = (int)state.range(0);
    struct model *m = nmg_mm();
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    std::vector<struct vertexuse *> vus = dots(s, n);
    std::vector<fastf_t> mag(n);
    struct ku_ptbl tbl;
    ku_ptbl_init(&tbl, n, "bench vsort");
    point_t pt = { 0, 0, 0 };
    vect_t dir = { 1, 0, 0 };
    for (auto _ : state) {
        state.PauseTiming();
        ku_ptbl_reset(&tbl);
        for (int i = 0; i < n; i++) {
            ku_ptbl_ins(&tbl, vus[i]);
            mag[i] = NMG_INTER_NO_DIST;
        }
        state.ResumeTiming();
        ptbl_vsort(&tbl, pt, dir, mag.data(), bench_tol.dist);
        benchmark::DoNotOptimize(tbl.buffer);
    }
    state.SetItemsProcessed(state.iterations() * n);
    ku_ptbl_free(&tbl);
    nmg_km(m);
}
BENCHMARK(BM_ptbl_vsort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/* A comb of n unit teeth standing on a base, its outline passing a vertex
 * at height 2 on every tooth side. */
struct faceuse *comb(struct shell *s, int n, std::vector<struct vertex *> &on)
{
    std::vector<double> xs, ys;
    auto add = [&](double x, double y) {
        xs.push_back(x);
        ys.push_back(y);
    };
    add(0, 0);
    add(2.0 * n - 1, 0);
    for (int t = n - 1; t >= 0; t--) {
        double r = 2.0 * t + 1, l = 2.0 * t;
        if (t == n - 1)
            add(r, 1);
        add(r, 2);
        add(r, 3);
        add(l, 3);
        add(l, 2);
        if (t > 0)
            add(l, 1), add(l - 1, 1);
    }
    int nv = (int)xs.size();
    std::vector<struct vertex *> v(nv, nullptr);
    std::vector<struct vertex **> q;
    for (auto &x : v)
        q.push_back(&x);
    struct faceuse *fu = nmg_cmface(s, q.data(), nv);
    for (int i = 0; i < nv; i++) {
        point_t p = { xs[i], ys[i], 0 };
        nmg_vertex_gv(v[i], p);
        if (ys[i] == 2)
            on.push_back(v[i]);
    }
    nmg_fu_planeeqn(fu, &bench_tol);
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd) nmg_loop_g(lu->l_p, &bench_tol);
    nmg_face_bb(fu->f_p, &bench_tol);
    return fu->orientation == OT_SAME ? fu : fu->fumate_p;
}

struct faceuse *wall(struct shell *s, double lo, double hi)
{
    struct vertex *v[4] = {};
    struct vertex **q[4] = { &v[0], &v[1], &v[2], &v[3] };
    struct faceuse *fu = nmg_cmface(s, q, 4);
    const double c[4][3] = { { lo, 2, -1 }, { hi, 2, -1 }, { hi, 2, 1 }, { lo, 2, 1 } };
    for (int k = 0; k < 4; k++)
        nmg_vertex_gv(v[k], c[k]);
    nmg_fu_planeeqn(fu, &bench_tol);
    struct loopuse *lu;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd) nmg_loop_g(lu->l_p, &bench_tol);
    nmg_face_bb(fu->f_p, &bench_tol);
    return fu->orientation == OT_SAME ? fu : fu->fumate_p;
}

void BM_nmg_face_cutjoin_comb(benchmark::State &state)
{
    int n = (int)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = nmg_mm();
        struct nmgregion *r = nmg_mrsv(m);
        struct shell *s1 = NMG_LIST_FIRST(struct shell, &r->s_hd);
        struct shell *s2 = nmg_msv(r);
        std::vector<struct vertex *> on;
        struct faceuse *fu1 = comb(s1, n, on);
        struct faceuse *fu2 = wall(s2, -1, 2.0 * n);
        struct ku_ptbl l1, l2;
        ku_ptbl_init(&l1, 64, "l1");
        ku_ptbl_init(&l2, 64, "l2");
        struct nmg_inter_struct is;
        std::memset(&is, 0, sizeof is);
        is.magic = NMG_INTER_STRUCT_MAGIC;
        is.l1 = &l1;
        is.l2 = &l2;
        is.s1 = s1;
        is.s2 = s2;
        is.fu1 = fu1;
        is.fu2 = fu2;
        is.tol = bench_tol;
        for (struct vertex *v : on)
            nmg_enlist_vu(&is, nmg_find_v_in_face(v, fu1), nullptr, NMG_INTER_NO_DIST);
        point_t pt = { 0, 2, 0 };
        vect_t dir = { 1, 0, 0 };
        state.ResumeTiming();
        nmg_face_cutjoin(&l1, &l2, is.mag1, is.mag2, fu1, fu2, pt, dir, nullptr, nullptr,
                         &bench_tol);
        state.PauseTiming();
        nmg_free(is.mag1, "is->mag1");
        nmg_free(is.mag2, "is->mag2");
        ku_ptbl_free(&l1);
        ku_ptbl_free(&l2);
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_nmg_face_cutjoin_comb)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

/* The vertices of fu's first loop, in loop order. */
std::vector<struct vertex *> loop_vertices(const struct faceuse *fu)
{
    std::vector<struct vertex *> verts;
    const struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) verts.push_back(eu->vu_p->v_p);
    return verts;
}

/* An intersection state with nothing attached. */
struct nmg_inter_struct fresh_state()
{
    struct nmg_inter_struct is;
    std::memset(&is, 0, sizeof is);
    is.magic = NMG_INTER_STRUCT_MAGIC;
    is.tol = bench_tol;
    return is;
}

void BM_nmg_get_2d_vertex(benchmark::State &state)
{
    int n = (int)state.range(0);
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    std::vector<struct vertex *> on;
    struct faceuse *fu = comb(s, n / 6 + 1, on);
    std::vector<struct vertex *> verts = loop_vertices(fu);
    struct nmg_inter_struct is = fresh_state();
    nmg_isect2d_prep(&is, &fu->l.magic);
    point_t out;
    for (auto _ : state) {
        state.PauseTiming();
        nmg_isect2d_cleanup(&is);
        nmg_isect2d_prep(&is, &fu->l.magic);
        state.ResumeTiming();
        for (struct vertex *v : verts)
            nmg_get_2d_vertex(out, v, &is, &fu->l.magic);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)verts.size());
    nmg_isect2d_cleanup(&is);
    nmg_km(m);
}
BENCHMARK(BM_nmg_get_2d_vertex)->Arg(1000);

/* One frame of a small face in a model of n other vertices: prep, the
 * face's four projections and clean-up.  The frame's cost must not follow
 * the model's size (a boolean makes one per coplanar face pair). */
void BM_nmg_isect2d_frame_in_big_model(benchmark::State &state)
{
    int n = (int)state.range(0);
    struct model *m = nmg_mm();
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    std::vector<struct vertex *> on;
    struct faceuse *fu = comb(s, 1, on);
    dots(s, n);
    std::vector<struct vertex *> verts = loop_vertices(fu);
    struct nmg_inter_struct is = fresh_state();
    point_t out;
    for (auto _ : state) {
        nmg_isect2d_prep(&is, &fu->l.magic);
        for (struct vertex *v : verts)
            nmg_get_2d_vertex(out, v, &is, &fu->l.magic);
        benchmark::DoNotOptimize(out);
        nmg_isect2d_cleanup(&is);
    }
    nmg_km(m);
}
BENCHMARK(BM_nmg_isect2d_frame_in_big_model)->Arg(1000)->Arg(100000);

} // namespace
