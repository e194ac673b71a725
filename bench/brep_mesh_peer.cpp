/*
 * brep_mesh_peer.cpp: the B-rep mesher against the peer kernel's mesher
 * (BRepMesh_IncrementalMesh, angular deflection 0.5) at the same absolute
 * chord tolerance, on a torus (R 3, r 1), a cylinder (r 1.5, h 4) and a
 * sphere (r 2.5) at chords 0.01 and 0.001, each against the peer's own
 * primitive and against our B-rep carried over into the peer's topology;
 * and the converted B-rep of every primitive kind of the converters'
 * table at 0.01 and 0.001 of its bounding diagonal, ours against the
 * peer's mesh of the same B-rep carried over.
 *
 * Each iteration meshes our shape, then the peer's (a fresh shape, or the
 * carried-over one with its last mesh dropped, so no triangulation is
 * reused), timed apart: the two run interleaved in one process, so the
 * machine's load falls on both alike.  Times are the thread's CPU time
 * (the machine is shared).  Counters: our and the peer's milliseconds and
 * triangles, the ratios ours / peer, and the goals (at most 1.5 either);
 * for a carried-over B-rep also how faithful it is (the peer's area and
 * volume against ours, integrated from our B-rep itself), its largest
 * tolerance and whether the peer's mesh of it is closed.  Without the
 * peer installed only our figures are given.  Our time is the whole run:
 * the state with its working copy, the tessellation and the export.
 */
#include <time.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/nurbs/brep_test_support.h"
#include "../tests/brep_mesh/boundary_fixture.h"
#include "../tests/virer/primitives/brep_conv_shapes.h"
#include "../tests/virer/primitives/brep_test_shapes.h"
#include "brep_mesh/mesher.h"
#include "kn/tol.h"
#include "virer/functab.h"

#ifdef KORVID_HAVE_OCCT_MESH
#include <sstream>

#include "brep_mesh_peer/occt_headers.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>

#include "brep_mesh_peer/brep_measure.h"
#include "brep_mesh_peer/peer_brep.h"
#endif

namespace {

using kon::ON_Brep;

/* This thread's CPU seconds: on a shared machine the wall clock counts
 * the other jobs' time too (neither side runs threads here). */
double cpu_now()
{
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

const double kGoal = 1.5;
/* The peer's angular deflection on every shape (radians, absolute). */
const double kAngle = 0.5;

enum peer_shape { TORUS, CYLINDER, SPHERE };

ON_Brep *our_shape(int which)
{
    switch (which) {
    case TORUS: return brepshape::torus(3.0, 1.0);
    case CYLINDER: {
        const double v[3] = { 0, 0, 0 }, h[3] = { 0, 0, 4 }, a[3] = { 1.5, 0, 0 },
                     b[3] = { 0, 1.5, 0 };
        std::unique_ptr<PrimSolid> s(conv_shapes::tgc_of(v, h, a, b, 1, 1));
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        ON_Brep *out = new ON_Brep();
        ON_Brep *passed = out;
        OBJ[s->in.idb_type].ft_brep(&passed, &s->in, &tol);
        return out;
    }
    default: return brepshape::sphere(kon::ON_3dPoint(0, 0, 0), 2.5);
    }
}

/* Meshes b at chord abs_tol: the triangle count (-1 when not a solid)
 * and the seconds taken. */
int our_mesh(const ON_Brep &b, double abs_tol, double *seconds)
{
    const double t0 = cpu_now();
    int tris = -1;
    {
        kbmtest::state_ptr s = kbmtest::make_state(b, abs_tol);
        int rc;
        {
            kbmtest::log_capture quiet;
            rc = kbm::brep_mesher_tessellate(s.get(), 0, nullptr);
        }
        int *f = nullptr, nf = 0, nv = 0;
        double *v = nullptr;
        if (kbm::brep_mesher_export_mesh(&f, &nf, &v, &nv, nullptr, nullptr, nullptr, nullptr,
                                         s.get(), 0, nullptr) == kbm::MESH_EXPORT_OK)
            tris = rc == kbm::MESH_SOLID ? nf : -1;
        kbm::brep_mesher_free_mesh(f, v, nullptr, nullptr);
    }
    *seconds = cpu_now() - t0;
    return tris;
}

double rel(double x, double truth)
{
    return fabs(x - truth) / fabs(truth);
}

#ifdef KORVID_HAVE_OCCT_MESH
TopoDS_Shape peer_shape_of(int which)
{
    switch (which) {
    case TORUS: return BRepPrimAPI_MakeTorus(3.0, 1.0).Shape();
    case CYLINDER: return BRepPrimAPI_MakeCylinder(1.5, 4.0).Shape();
    default: return BRepPrimAPI_MakeSphere(2.5).Shape();
    }
}

/* The shape's area and volume in closed form. */
void closed_form(int which, double *area, double *volume)
{
    switch (which) {
    case TORUS:
        *area = 4 * M_PI * M_PI * 3.0 * 1.0;
        *volume = 2 * M_PI * M_PI * 3.0 * 1.0 * 1.0;
        return;
    case CYLINDER:
        *area = 2 * M_PI * 1.5 * 4.0 + 2 * M_PI * 1.5 * 1.5;
        *volume = M_PI * 1.5 * 1.5 * 4.0;
        return;
    default: break;
    }
    *area = 4 * M_PI * 2.5 * 2.5;
    *volume = 4.0 / 3.0 * M_PI * 2.5 * 2.5 * 2.5;
}

/* The triangles of every face's triangulation, read back from the
 * shape's text form (version 2: per triangulation its node and triangle
 * counts, a UV flag and the deflection, then nodes, UVs, triangles).
 * -1 when the section is missing or cut short. */
int peer_triangles(const TopoDS_Shape &shape)
{
    std::ostringstream os;
    BRepTools::Write(shape, os, Standard_True, Standard_False, TopTools_FormatVersion_VERSION_2);
    std::istringstream is(os.str());
    std::string word;
    while (is >> word && word != "Triangulations") {
    }
    long count = 0;
    if (!(is >> count))
        return -1;
    long tris = 0;
    for (long i = 0; i < count; i++) {
        long nodes = 0, nt = 0, uv = 0;
        double deflection = 0;
        if (!(is >> nodes >> nt >> uv >> deflection))
            return -1;
        tris += nt;
        const long skip = 3 * nodes + (uv ? 2 * nodes : 0) + 3 * nt;
        for (long k = 0; k < skip && is >> word; k++) {
        }
    }
    return is ? (int)tris : -1;
}

/* Meshes shape afresh (any earlier mesh dropped first): its triangles
 * and the seconds the mesher took. */
int peer_mesh(const TopoDS_Shape &shape, double abs_tol, double *seconds)
{
    peer_brep::clean(shape);
    const double t0 = cpu_now();
    BRepMesh_IncrementalMesh mesh(shape, abs_tol, Standard_False, kAngle);
    *seconds = cpu_now() - t0;
    return peer_triangles(shape);
}

/* Our B-rep carried over, with how faithful it is: the area and volume
 * of the peer's shape against those integrated from b itself, both by
 * our quadrature (the peer's geometry alone) and by the peer's own
 * integration. */
struct carried {
    TopoDS_Shape shape;
    std::string why;
    double area = 0, volume = 0;
    double area_dx = 1, volume_dx = 1;
    double gprop_dx = 1;
    double tolerance = 0;
    bool valid = false;
};

bool carry_over(const ON_Brep &b, carried *c)
{
    if (!peer_brep::translate(b, &c->shape, &c->why))
        return false;
    double pa, pv;
    if (!brep_measure::area_volume(b, &c->area, &c->volume)) {
        c->why = "our B-rep does not evaluate";
        return false;
    }
    peer_brep::green_mass(c->shape, &pa, &pv);
    c->area_dx = rel(pa, c->area);
    c->volume_dx = rel(pv, c->volume);
    peer_brep::mass(c->shape, 1e-10, &pa, &pv);
    c->gprop_dx = fmax(rel(pa, c->area), rel(pv, c->volume));
    c->tolerance = peer_brep::max_tolerance(c->shape);
    c->valid = peer_brep::valid(c->shape);
    return true;
}

/* The faithfulness counters of a carried-over B-rep and its mesh. */
void faith_counters(benchmark::State &state, const carried &c, double merge, const char *prefix)
{
    const std::string p(prefix);
    state.counters[p + "area_dx"] = c.area_dx;
    state.counters[p + "vol_dx"] = c.volume_dx;
    state.counters[p + "gprop_dx"] = c.gprop_dx;
    state.counters[p + "tol"] = c.tolerance;
    state.counters[p + "valid"] = c.valid;
    const peer_brep::mesh_facts m = peer_brep::mesh_of(c.shape, merge);
    state.counters[p + "closed"] = m.closed;
    if (!m.closed)
        state.counters[p + "open_edges"] = m.bad_edges;
}
#endif

/* Our shape against the peer's at an absolute chord, interleaved: the
 * peer meshes its own primitive and our B-rep carried over. */
void BM_MeshAgainstPeer(benchmark::State &state)
{
    const int which = (int)state.range(0);
    const double abs_tol = state.range(1) == 0 ? 0.01 : 0.001;
    std::unique_ptr<ON_Brep> b(our_shape(which));
    double ours = 0, theirs = 0, carried_t = 0;
    int our_tris = 0, peer_tris = 0, carried_tris = 0;
#ifdef KORVID_HAVE_OCCT_MESH
    carried c;
    if (!carry_over(*b, &c)) {
        state.SkipWithError(("not carried over: " + c.why).c_str());
        for (auto _ : state) {
        }
        return;
    }
#endif
    for (auto _ : state) {
        double t = 0;
        our_tris = our_mesh(*b, abs_tol, &t);
        ours += t;
        state.SetIterationTime(t);
        if (our_tris < 0) {
            state.SkipWithError("our mesh is not a solid");
            break;
        }
#ifdef KORVID_HAVE_OCCT_MESH
        peer_tris = peer_mesh(peer_shape_of(which), abs_tol, &t);
        theirs += t;
        carried_tris = peer_mesh(c.shape, abs_tol, &t);
        carried_t += t;
#endif
    }
    const double n = (double)state.iterations();
    state.counters["chord"] = abs_tol;
    state.counters["ms"] = 1e3 * ours / n;
    state.counters["tris"] = our_tris;
#ifdef KORVID_HAVE_OCCT_MESH
    state.counters["peer_ms"] = 1e3 * theirs / n;
    state.counters["peer_tris"] = peer_tris;
    state.counters["time_x"] = theirs > 0 ? ours / theirs : 0.0;
    state.counters["tris_x"] = peer_tris > 0 ? (double)our_tris / peer_tris : 0.0;
    state.counters["goal_x"] = kGoal;
    /* The same B-rep in the peer's hands. */
    state.counters["c_ms"] = 1e3 * carried_t / n;
    state.counters["c_tris"] = carried_tris;
    state.counters["c_time_x"] = carried_t > 0 ? ours / carried_t : 0.0;
    state.counters["c_tris_x"] = carried_tris > 0 ? (double)our_tris / carried_tris : 0.0;
    double area, volume;
    closed_form(which, &area, &volume);
    state.counters["ours_cf_dx"] = fmax(rel(c.area, area), rel(c.volume, volume));
    const kon::ON_BoundingBox bb = b->BoundingBox();
    faith_counters(state, c, 1e-9 * bb.m_min.DistanceTo(bb.m_max), "c_");
#else
    (void)theirs;
    (void)carried_t;
    (void)peer_tris;
    (void)carried_tris;
    state.SetLabel("peer not installed (scripts/deps.sh occt)");
#endif
}
BENCHMARK(BM_MeshAgainstPeer)
    ->ArgsProduct({ { TORUS, CYLINDER, SPHERE }, { 0, 1 } })
    ->ArgNames({ "shape", "fine" })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

std::vector<conv_shapes::ShapeCase> converted_cases()
{
    std::vector<conv_shapes::ShapeCase> all;
    for (auto part : { conv_shapes::quadric_shapes, conv_shapes::polyhedron_shapes,
                       conv_shapes::swept_shapes, conv_shapes::voxel_shapes })
        for (const conv_shapes::ShapeCase &c : part())
            all.push_back(c);
    return all;
}

ON_Brep *converted(const conv_shapes::ShapeCase &c)
{
    std::unique_ptr<PrimSolid> s(c.make());
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ON_Brep *out = new ON_Brep();
    ON_Brep *passed = out;
    if (!OBJ[s->in.idb_type].ft_brep) {
        delete out;
        return nullptr;
    }
    OBJ[s->in.idb_type].ft_brep(&passed, &s->in, &tol);
    return out;
}

/* One converted shape at a fraction of its diagonal: ours, then the
 * peer on the same B-rep carried over, interleaved. */
void converted_run(benchmark::State &state, const conv_shapes::ShapeCase &c, double fraction)
{
    std::unique_ptr<ON_Brep> b(converted(c));
    if (!b || b->m_F.Count() == 0) {
        state.SkipWithError("no B-rep");
        for (auto _ : state) {
        }
        return;
    }
    kon::ON_BoundingBox bb = b->BoundingBox();
    const double diagonal = bb.m_min.DistanceTo(bb.m_max);
    const double abs_tol = fraction * diagonal;
#ifdef KORVID_HAVE_OCCT_MESH
    carried cs;
    if (!carry_over(*b, &cs)) {
        state.SkipWithError(("not carried over: " + cs.why).c_str());
        for (auto _ : state) {
        }
        return;
    }
#endif
    double ours = 0, theirs = 0;
    int tris = 0, peer_tris = 0;
    for (auto _ : state) {
        double t = 0;
        tris = our_mesh(*b, abs_tol, &t);
        ours += t;
        state.SetIterationTime(t);
#ifdef KORVID_HAVE_OCCT_MESH
        peer_tris = peer_mesh(cs.shape, abs_tol, &t);
        theirs += t;
#endif
    }
    const double n = (double)state.iterations();
    state.counters["chord"] = abs_tol;
    state.counters["ms"] = 1e3 * ours / n;
    state.counters["tris"] = tris;
    if (tris < 0)
        state.SetLabel("not a solid");
#ifdef KORVID_HAVE_OCCT_MESH
    state.counters["peer_ms"] = 1e3 * theirs / n;
    state.counters["peer_tris"] = peer_tris;
    state.counters["time_x"] = theirs > 0 ? ours / theirs : 0.0;
    state.counters["tris_x"] = peer_tris > 0 && tris > 0 ? (double)tris / peer_tris : 0.0;
    state.counters["goal_x"] = kGoal;
    faith_counters(state, cs, 1e-9 * diagonal, "");
#else
    (void)theirs;
    (void)peer_tris;
#endif
}

int register_converted()
{
    for (const conv_shapes::ShapeCase &c : converted_cases())
        for (double f : { 0.01, 0.001 }) {
            std::string name =
                std::string("BM_MeshConverted/") + c.name + "/" + (f == 0.01 ? "0.01" : "0.001");
            benchmark::RegisterBenchmark(name.c_str(),
                                         [c, f](benchmark::State &st) { converted_run(st, c, f); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    return 0;
}
const int converted_registered = register_converted();

} // namespace
