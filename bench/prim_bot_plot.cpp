// The triangle mesh's wireframes and smoothing normals: the view-dependent
// wireframe of a 10^6-triangle sphere at three point spacings (time to
// build the vertex tree, to adjust its front and to draw, commands drawn
// and tree bytes per vertex), the plain wireframe of the same sphere, and
// smoothing at 10^4, 10^5 and 10^6 faces, oriented and unoriented (the
// unoriented runs need the mesh's ray slots; they shoot one ray a face).
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "kn/vlist.h"
#include "ku/list.h"
#include "ku/malloc.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/bot_lod.h"
#include "virer/primitives/bot_plot.h"
#include "virer/bot_smooth.h"
#include "virer/rtg.h"
#include "virer/view_info.h"
#include "virer/wdb.h"
#include "zovavo/mk_bot.h"

namespace {

// A UV sphere of radius 1 with 2 seg (rings - 1) triangles wound outward.
struct Sphere {
    std::vector<double> v;
    std::vector<int> f;
    // Vertex 0 is the north pole, then come rings - 1 rings of seg vertices each, and the south
    // pole is last. That makes 2 + seg * (rings - 1) vertices: 1000 and 501 give 500,002.
    Sphere(int seg, int rings)
    {
        v = { 0, 0, 1 };
        for (int j = 1; j < rings; j++) {
            double th = M_PI * j / rings;
            for (int i = 0; i < seg; i++) {
                double ph = 2 * M_PI * i / seg;
                v.insert(v.end(), { sin(th) * cos(ph), sin(th) * sin(ph), cos(th) });
            }
        }
        v.insert(v.end(), { 0, 0, -1 });
        int south = (int)(v.size() / 3) - 1;
        // Maps ring j, counted from 1, and step i to a vertex number. The modulo closes the ring:
        // with seg = 1000, ring(2, 1000) is 1001, the first vertex of ring 2.
        auto ring = [&](int j, int i) { return 1 + (j - 1) * seg + (i % seg); };
        for (int i = 0; i < seg; i++) {
            f.insert(f.end(), { 0, ring(1, i), ring(1, i + 1) });
            // The southern fan takes its two ring vertices in the opposite order to the northern
            // one, which keeps both facing outward.
            f.insert(f.end(), { south, ring(rings - 1, i + 1), ring(rings - 1, i) });
        }
        // Joins each ring to the next with two triangles per step. For 1000 and 501 that is 499
        // bands of 2000 triangles, and the two polar fans add the other 2000.
        for (int j = 1; j < rings - 1; j++)
            for (int i = 0; i < seg; i++) {
                f.insert(f.end(), { ring(j, i), ring(j + 1, i), ring(j + 1, i + 1) });
                f.insert(f.end(), { ring(j, i), ring(j + 1, i + 1), ring(j, i + 1) });
            }
    }
};

const Sphere &million()
{
    static Sphere s(1000, 501); // 1,000,000 triangles, 499,002 vertices
    return s;
}

template <class T> T *copy_table(const std::vector<T> &t)
{
    T *c = (T *)ku_malloc(t.size() * sizeof(T), "bench table");
    memcpy(c, t.data(), t.size() * sizeof(T));
    return c;
}

// orient sets only the record's label. The faces keep the sphere's outward winding even when the
// label is RT_BOT_UNORIENTED.
void make_form(struct rt_db_internal *in, const Sphere &s, unsigned char orient)
{
    rt_db_internal_init(in);
    struct rt_bot_internal *b = (struct rt_bot_internal *)ku_calloc(1, sizeof(*b), "bench bot");
    b->magic = RT_BOT_INTERNAL_MAGIC;
    b->mode = RT_BOT_SOLID;
    b->orientation = orient;
    b->num_vertices = s.v.size() / 3;
    b->vertices = copy_table(s.v);
    b->num_faces = s.f.size() / 3;
    b->faces = copy_table(s.f);
    in->idb_major_type = 1;
    in->idb_type = ID_BOT;
    in->idb_meth = &OBJ[ID_BOT];
    in->idb_ptr = b;
}

// Count a list's commands and give its chunks back for the next round.
size_t recycle(struct ku_list *head)
{
    // Counts entries in use, not chunks, and must read each chunk before it goes back to the
    // shared free list.
    size_t n = 0;
    while (!ku_list_is_empty(head)) {
        struct ku_list *e = head->forw;
        n += ((struct kn_vlist *)e)->nused;
        ku_list_dequeue(e);
        ku_list_insert(rt_vlfree(), e);
    }
    return n;
}

double ms_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The adaptive wireframe's steps one by one, as the slot takes them.
struct lod_node *build_tree(const Sphere &s)
{
    static const double n[3] = { 1, 0, 0 };
    static const unsigned char c[3] = { 255, 0, 0 };
    size_t nv = s.v.size() / 3;
    struct lod_build *b = lod_begin_tree();
    // Triangles name their corners by number, so the nodes have to be added first and in the order
    // of the vertex table.
    for (size_t i = 0; i < nv; i++)
        lod_add_node(b, s.v[3 * i], s.v[3 * i + 1], s.v[3 * i + 2]);
    for (size_t i = 0; i < s.f.size(); i += 3)
        lod_add_tri(b, s.f[i], s.f[i + 1], s.f[i + 2], n, n, n, c, c, c);
    struct lod_node *nodes = lod_end_geometry(b);
    // Clustering takes an array of pointers to the nodes that lod_end_geometry returned. The array
    // is only needed until lod_end_tree gives the root, and it is gone when this function returns.
    std::vector<struct lod_node *> list(nv);
    for (size_t i = 0; i < nv; i++)
        list[i] = &nodes[i];
    lod_cluster_octree(b, list.data(), nv, 0);
    return lod_end_tree(b);
}

// The edges are about 2 * pi / 1000 = 0.0063 long at the equator and much the same from ring to
// ring, so 0.02 spans some three of them and 0.1 some sixteen.
const double kSpacing[3] = { 0.002, 0.02, 0.1 }; // finer than, 3x and 16x the edges

void BM_bot_adaptive_plot(benchmark::State &state)
{
    const Sphere &s = million();
    const double spacing = kSpacing[state.range(0)];
    struct ku_list head;
    ku_list_init(&head);
    // The three times add up over the rounds and are averaged at the end, whereas bytes and cmds
    // hold the last round's value.
    double build = 0, adjust = 0, draw = 0, bytes = 0;
    size_t cmds = 0, rounds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        struct lod_node *root = build_tree(s);
        build += ms_since(t0);
        // Leaves before rounds is counted up, so a failed build does not enter the averages.
        if (!root) {
            state.SkipWithError("the vertex tree could not be built");
            break;
        }
        bytes = (double)lod_tree_bytes(root);
        struct bot_fold_data fd = { 2.0, 2.0, root, spacing };
        t0 = std::chrono::steady_clock::now();
        // The front has to be adjusted to the spacing before the walk, since the walk draws what
        // the adjustment left.
        lod_adjust_tree(root, rt_bot_adaptive_plot_fold, &fd);
        adjust += ms_since(t0);
        t0 = std::chrono::steady_clock::now();
        lod_walk_tree(root, rt_bot_adaptive_plot_draw, nullptr, &head);
        draw += ms_since(t0);
        // Freeing the tree and recycling the chunks fall outside the three counters, but the
        // benchmark's own time includes them.
        lod_free_tree(root);
        cmds = recycle(&head);
        rounds++;
    }
    // Without one finished round the averages below would divide by zero.
    if (!rounds)
        return;
    state.counters["spacing"] = spacing;
    state.counters["build_ms"] = build / rounds;
    state.counters["adjust_ms"] = adjust / rounds;
    state.counters["draw_ms"] = draw / rounds;
    state.counters["commands"] = (double)cmds;
    state.counters["bytes_per_vertex"] = bytes / (double)(s.v.size() / 3);
}
BENCHMARK(BM_bot_adaptive_plot)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole slot, as a view calls it.
void BM_bot_adaptive_plot_slot(benchmark::State &state)
{
    struct rt_db_internal in;
    make_form(&in, million(), RT_BOT_CCW);
    struct view_info info;
    // All view fields other than the spacing set next are zero for the slot.
    memset(&info, 0, sizeof(info));
    info.sample_spacing = kSpacing[state.range(0)];
    struct ku_list head;
    ku_list_init(&head);
    size_t cmds = 0;
    for (auto _ : state) {
        OBJ[ID_BOT].ft_adaptive_plot(&head, &in, &info);
        cmds = recycle(&head);
    }
    state.counters["commands"] = (double)cmds;
    rt_db_free_internal(&in);
}
BENCHMARK(BM_bot_adaptive_plot_slot)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_bot_plot(benchmark::State &state)
{
    struct rt_db_internal in;
    make_form(&in, million(), RT_BOT_CCW);
    struct ku_list head;
    ku_list_init(&head);
    size_t cmds = 0;
    for (auto _ : state) {
        OBJ[ID_BOT].ft_plot(&head, &in, nullptr, nullptr, nullptr);
        cmds = recycle(&head);
    }
    state.counters["commands"] = (double)cmds;
    rt_db_free_internal(&in);
}
BENCHMARK(BM_bot_plot)->Unit(benchmark::kMillisecond);

// Spheres of about 10^4, 10^5 and 10^6 faces.
const Sphere &sized(int k)
{
    // The first call builds all three spheres, whichever is asked for, outside the timed loop.
    // They have 10,000, 99,856 and 1,000,000 faces.
    static Sphere s4(100, 51), s5(316, 159), s6(1000, 501);
    return k == 4 ? s4 : k == 5 ? s5 : s6;
}

void BM_bot_smooth(benchmark::State &state)
{
    const Sphere &s = sized((int)state.range(0));
    const bool unoriented = state.range(1) != 0;
    struct db_i *dbip = nullptr;
    if (unoriented) {
        // Unoriented smoothing shoots rays at the mesh, so without a shot slot in the table there
        // is nothing to time.
        if (!OBJ[ID_BOT].ft_shot) {
            state.SkipWithError("the mesh row has no ray slots");
            return;
        }
        dbip = db_open_inmem();
        // The mesh is stored under the name "s", the same name rt_bot_smooth gets below along with
        // this database. The copy smoothed in memory is a separate one.
        mk_bot(dbip->dbi_wdb, "s", RT_BOT_SOLID, RT_BOT_UNORIENTED, 0, s.v.size() / 3,
               s.f.size() / 3, s.v.data(), s.f.data(), nullptr, nullptr);
    }
    // Set or cleared explicitly on every run, so neither an earlier run nor the caller's
    // environment decides which path is timed.
    if (state.range(1) == 2)
        setenv("VIRER_BOT_MINTIE", "1", 1);
    else
        unsetenv("VIRER_BOT_MINTIE");
    struct rt_db_internal in;
    make_form(&in, s, unoriented ? RT_BOT_UNORIENTED : RT_BOT_CCW);
    for (auto _ : state) {
        int r = rt_bot_smooth((struct rt_bot_internal *)in.idb_ptr, "s", dbip, 0.5);
        if (r != RT_BOT_SMOOTH_OK) {
            state.SkipWithError("smoothing failed");
            break;
        }
    }
    state.counters["faces"] = (double)(s.f.size() / 3);
    rt_db_free_internal(&in);
    // Cleared again so that the setting does not reach benchmarks that run later in the same
    // process.
    unsetenv("VIRER_BOT_MINTIE");
    // Oriented runs open no database, so dbip is still null for them.
    if (dbip)
        wdb_close(dbip->dbi_wdb);
}
// Second argument: 0 oriented, 1 unoriented through the engine's pieces,
// 2 unoriented through the triangle engine (VIRER_BOT_MINTIE=1).  The
// piece path grows faster than the face count, so it stops at 10^5.
BENCHMARK(BM_bot_smooth)
    ->Args({ 4, 0 })
    ->Args({ 5, 0 })
    ->Args({ 6, 0 })
    ->Args({ 4, 1 })
    ->Args({ 5, 1 })
    ->Args({ 4, 2 })
    ->Args({ 5, 2 })
    ->Args({ 6, 2 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
