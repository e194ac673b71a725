/*
 * brep_mesh_repair.cpp: fuzz target for the face mesh repair: the input
 * builds a planar grid face (size from the first byte) and then edits it,
 * two bytes an edit: remove a triangle, turn one over, add one over three
 * vertices, or mark a vertex singular (with singular trims).  Faults show
 * as sanitizer reports or endless runs; a repair that reports success must
 * leave no open edge and no edge two triangles run the same way.
 */
#include <stdint.h>
#include <stdlib.h>

#include "../tests/brep_mesh/repair_fixture.h"

#include "ku/log.h"

static int fuzz_repair_quiet(void *, const char *)
{
    return 0;
}

/* The i-th live triangle (i taken modulo their count), or null. */
static const kbm::mesh_tri *fuzz_repair_pick(const planar_grid &f, unsigned i)
{
    std::set<uint64_t> live = f.live();
    if (live.empty())
        return nullptr;
    auto it = live.begin();
    std::advance(it, i % live.size());
    return &f.m.tris[*it];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool hooked = false;
    if (!hooked) {
        ku_log_add_hook(fuzz_repair_quiet, nullptr);
        hooked = true;
    }
    if (size < 1)
        return 0;
    planar_grid f;
    f.build(1 + data[0] % 6);
    int nv = (int)f.pts.size();
    for (size_t p = 1; p + 1 < size && p < 65; p += 2) {
        unsigned kind = data[p] % 4, arg = data[p + 1];
        const kbm::mesh_tri *t = fuzz_repair_pick(f, arg);
        if (kind == 0 && t) {
            kbm::mesh_tri copy = *t;
            f.m.remove_triangle(copy);
        } else if (kind == 1 && t) {
            kbm::mesh_tri copy = *t;
            f.m.remove_triangle(copy);
            f.add(copy.v[0], copy.v[2], copy.v[1]);
        } else if (kind == 2) {
            f.add((int)(arg % nv), (int)((arg / 7 + 1) % nv), (int)((arg / 3 + 2) % nv));
        } else if (kind == 3) {
            f.m.singularities.insert((int)(arg % nv));
            f.m.has_singular_trims = true;
        }
    }
    bool ok = f.m.repair();
    f.m.refresh_boundary_sets();
    if (ok && (!f.m.bad_boundary_edges.empty() || !f.m.misoriented_tris().empty()))
        abort();
    return 0;
}
