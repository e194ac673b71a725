// The B-rep wireframe slots on two B-reps of about a thousand faces: 1,014
// planar quads (straight edges only: four moves and draws per face) and
// 1,000 cylinder sides on closed surfaces of revolution (a one-leaf tree
// of iso-lines per face, two circle edges and a seam).  Plain plot at the
// default distance tolerance and adaptive plot at two point spacings;
// commands per call.  The list's chunks go back to the free list after
// each call, so the drawing itself allocates nothing after warm-up
// except the per-face plot trees.
#include <benchmark/benchmark.h>

#include <vector>

#include "brep_beds.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "ku/list.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_rev_surface.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep_plot.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

using namespace kon;

namespace {

// count cylinder sides (radius 1, height 3) on a grid of 3-unit cells.
ON_Brep *cylinder_sides(int count)
{
    ON_Brep *b = new ON_Brep();
    for (int k = 0; k < count; k++) {
        double x = 3.0 * (k % 40), y = 3.0 * (k / 40);
        ON_RevSurface *rev = ON_RevSurface::New();
        rev->m_curve = new ON_LineCurve(ON_3dPoint(x + 1, y, 0), ON_3dPoint(x + 1, y, 3));
        rev->m_axis = ON_Line(ON_3dPoint(x, y, 0), ON_3dPoint(x, y, 1));
        ON_Brep *one = ON_BrepRevSurface(rev, false, false);
        if (one) {
            b->Append(*one);
            delete one;
        } else {
            delete rev;
        }
    }
    return b;
}

struct Bed {
    ON_Brep *brep;
    struct rt_brep_internal rec;
    struct rt_db_internal in;
    explicit Bed(ON_Brep *b) : brep(b)
    {
        rec = { RT_BREP_INTERNAL_MAGIC, b };
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_BREP;
        in.idb_meth = &OBJ[ID_BREP];
        in.idb_ptr = &rec;
    }
};

Bed *bed(int which)
{
    static Bed *beds[2];
    if (!beds[which])
        beds[which] = new Bed(which == 0 ? bench_brep::many_faces(13) : cylinder_sides(1000));
    return beds[which];
}

// The list's commands, its chunks moved back onto the free list.
size_t release(struct ku_list *head)
{
    size_t n = 0;
    while (head->forw != head) {
        struct ku_list *l = head->forw;
        n += reinterpret_cast<struct kn_vlist *>(l)->nused;
        ku_list_dequeue(l);
        ku_list_append(rt_vlfree(), l);
    }
    return n;
}

void BM_Plot(benchmark::State &state)
{
    Bed *b = bed((int)state.range(0));
    struct ku_list head;
    ku_list_init(&head);
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    size_t cmds = 0;
    for (auto _ : state) {
        rt_brep_plot(&head, &b->in, nullptr, &tol, nullptr);
        cmds = release(&head);
    }
    state.counters["faces"] = b->brep->m_F.Count();
    state.counters["commands"] = (double)cmds;
    state.SetLabel(state.range(0) == 0 ? "1,014 planar quads" : "1,000 cylinder sides");
}
BENCHMARK(BM_Plot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AdaptivePlot(benchmark::State &state)
{
    Bed *b = bed((int)state.range(0));
    struct ku_list head;
    ku_list_init(&head);
    struct view_info v = {};
    v.vhead = &head;
    v.tol = KN_TOL_INIT_DEFAULT;
    v.sample_spacing = state.range(1) / 100.0;
    v.curve_gap = 1.0;
    size_t cmds = 0;
    for (auto _ : state) {
        rt_brep_adaptive_plot(nullptr, &b->in, &v);
        cmds = release(&head);
    }
    state.counters["faces"] = b->brep->m_F.Count();
    state.counters["commands"] = (double)cmds;
    state.SetLabel(state.range(0) == 0 ? "1,014 planar quads" : "1,000 cylinder sides");
}
// spacing 0.05 and 0.5 model units (the second argument in hundredths)
BENCHMARK(BM_AdaptivePlot)
    ->Args({ 0, 5 })
    ->Args({ 0, 50 })
    ->Args({ 1, 5 })
    ->Args({ 1, 50 })
    ->Unit(benchmark::kMillisecond);

} // namespace
