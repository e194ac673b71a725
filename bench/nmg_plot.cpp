/*
 * nmg_plot.cpp: drawing non-manifold models into vector lists, and the
 * control net of a refined NURBS surface.
 *
 * Items processed are commands appended.  A model of 10^6 triangles
 * (independent faces, built once) is drawn in wireframe (4 commands a
 * face) and in polygon style (5 a face); chunks are recycled through the
 * free list between iterations, so the drawing itself allocates nothing.
 * Goal: about 10^7 commands per second, linear in the faces (a 10^6-face
 * model within a second); a 20 x 20 bicubic net (refined to 30 x 30, 1800
 * commands) well within a millisecond.
 */
#include <benchmark/benchmark.h>

#include "kn/vlist.h"
#include "ku/malloc.h"
#include "nurb_surfaces.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plot.h"

namespace {

/* A model of n separate unit triangles on z = 0, laid out on a grid. */
struct model *triangles(int n)
{
    struct model *m = nmg_mm();
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    int side = 1;
    while (side * side < n)
        side++;
    plane_t pl = { 0, 0, 1, 0 };
    for (int i = 0; i < n; i++) {
        struct vertex *v[3] = { nullptr, nullptr, nullptr };
        struct vertex **q[3] = { &v[0], &v[1], &v[2] };
        struct faceuse *fu = nmg_cmface(s, q, 3);
        double x = 2.0 * (i % side), y = 2.0 * (i / side);
        point_t a = { x, y, 0 }, b = { x + 1, y, 0 }, c = { x, y + 1, 0 };
        nmg_vertex_gv(v[0], a);
        nmg_vertex_gv(v[1], b);
        nmg_vertex_gv(v[2], c);
        nmg_face_g(fu, pl);
    }
    return m;
}

/* Every chunk of head back onto the free list. */
void recycle(struct ku_list *head, struct ku_list *free_hd)
{
    while (head->forw != head) {
        struct ku_list *l = head->forw;
        ku_list_dequeue(l);
        ku_list_insert(free_hd, l);
    }
}

void release(struct ku_list *hp)
{
    while (hp->forw != hp) {
        struct ku_list *l = hp->forw;
        ku_list_dequeue(l);
        ku_free(l, "bench chunk");
    }
}

struct model *g_big = nullptr;

void BM_nmg_m_to_vlist(benchmark::State &state)
{
    int n = (int)state.range(0), flags = (int)state.range(1);
    struct model *m = n == 1000000 ? (g_big ? g_big : (g_big = triangles(n))) : triangles(n);
    struct ku_list head, free_hd;
    ku_list_init(&head);
    ku_list_init(&free_hd);
    size_t cmds = 0;
    for (auto _ : state) {
        nmg_m_to_vlist(&head, m, flags, &free_hd);
        state.PauseTiming();
        cmds = 0;
        for (struct ku_list *l = head.forw; l != &head; l = l->forw)
            cmds += ((struct kn_vlist *)l)->nused;
        recycle(&head, &free_hd);
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * cmds));
    state.SetLabel(flags ? "polygons" : "wireframe");
    release(&free_hd);
    if (m != g_big)
        nmg_km(m);
}
BENCHMARK(BM_nmg_m_to_vlist)
    ->Args({ 10000, 0 })
    ->Args({ 10000, NMG_DRAW_POLYGONS })
    ->Args({ 1000000, 0 })
    ->Args({ 1000000, NMG_DRAW_POLYGONS })
    ->Unit(benchmark::kMillisecond);

void BM_nmg_snurb_to_vlist(benchmark::State &state)
{
    struct face_g_snurb *s = bn::bicubic(20);
    struct ku_list head, free_hd;
    ku_list_init(&head);
    ku_list_init(&free_hd);
    size_t cmds = 0;
    for (auto _ : state) {
        nmg_snurb_to_vlist(&head, s, 10, &free_hd);
        cmds = 0;
        for (struct ku_list *l = head.forw; l != &head; l = l->forw)
            cmds += ((struct kn_vlist *)l)->nused;
        recycle(&head, &free_hd);
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * cmds));
    release(&free_hd);
    nmg_nurb_free_snurb(s);
}
BENCHMARK(BM_nmg_snurb_to_vlist)->Unit(benchmark::kMicrosecond);

} // namespace
