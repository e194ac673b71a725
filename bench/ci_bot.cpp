/*
 * ci_bot.cpp: the object interface's triangle mesh: AddFace of a 10^5-face
 * grid mesh (every inner vertex shared by six faces, found through the
 * vertex cache), and Database::Add of a 10^6-face mesh whose vertex table
 * holds 10% unused vertices, which the clean-up before storing removes.
 *
 * Items processed are faces; the "vertices" counter is the stored count.
 */
#include <string.h>

#include <benchmark/benchmark.h>

#include "coreInterface/BagOfTriangles.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/bot_record.h"
#include "ku/malloc.h"
#include "virer/primitives/bot.h"

namespace {

using KORVID::BagOfTriangles;
using KORVID::Vector3D;

/* Faces of an n x n grid of unit squares, two triangles each. */
void grid_faces(BagOfTriangles &mesh, int n)
{
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            Vector3D a(i, j, 0), b(i + 1, j, 0), c(i + 1, j + 1, 0), d(i, j + 1, 0);
            mesh.AddFace(a, b, c);
            mesh.AddFace(a, c, d);
        }
}

void BM_AddFace(benchmark::State &state)
{
    const int n = 224; /* 2 * 224^2 = 100352 faces */
    size_t vertices = 0;
    for (auto _ : state) {
        BagOfTriangles mesh;
        grid_faces(mesh, n);
        vertices = ((rt_bot_internal *)(void *)mesh.GetFace(0))->num_vertices;
    }
    state.SetItemsProcessed(state.iterations() * 2 * n * n);
    state.counters["vertices"] = (double)vertices;
}
BENCHMARK(BM_AddFace)->Unit(benchmark::kMillisecond);

/* A mesh of faces faces over a strip of vertices, every tenth vertex of
 * the table used by no face. */
void fill_unused(BagOfTriangles &mesh, size_t faces)
{
    BagOfTriangles::Face f = mesh.AddFace(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0));
    rt_bot_internal *b = (rt_bot_internal *)(void *)f;
    KORVID::CleanBotInternal(b);
    size_t used = faces + 2, total = used + used / 9;
    b->vertices = (double *)ku_malloc(sizeof(double) * 3 * total, "bench vertices");
    int *map = (int *)ku_malloc(sizeof(int) * used, "bench map");
    for (size_t v = 0, u = 0; v < total; v++) {
        b->vertices[3 * v] = (double)(v / 2);
        b->vertices[3 * v + 1] = (double)(v % 2);
        b->vertices[3 * v + 2] = v % 10 == 9 ? 5.0 : 0.0;
        if (v % 10 != 9 && u < used)
            map[u++] = (int)v;
    }
    b->num_vertices = total;
    b->faces = (int *)ku_malloc(sizeof(int) * 3 * faces, "bench faces");
    for (size_t i = 0; i < faces; i++) {
        b->faces[3 * i] = map[i];
        b->faces[3 * i + 1] = map[i + 1];
        b->faces[3 * i + 2] = map[i + 2];
    }
    b->num_faces = faces;
    ku_free(map, "bench map");
}

void BM_DatabaseAdd(benchmark::State &state)
{
    const size_t faces = 1000000;
    BagOfTriangles mesh;
    mesh.SetMode(BagOfTriangles::Solid);
    mesh.SetName("mesh");
    fill_unused(mesh, faces);
    KORVID::MemoryDatabase db;
    bool ok = true;
    for (auto _ : state)
        ok = db.Add(mesh) && ok;
    if (!ok)
        state.SkipWithError("Database::Add failed");
    state.SetItemsProcessed(state.iterations() * (int64_t)faces);
    state.counters["table_vertices"] = (double)((rt_bot_internal *)(void *)mesh.GetFace(0))->num_vertices;
}
BENCHMARK(BM_DatabaseAdd)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
