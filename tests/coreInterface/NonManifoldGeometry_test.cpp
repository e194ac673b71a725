/*
 * NonManifoldGeometry_test.cpp: KORVID::NonManifoldGeometry walked through
 * its handles on models the library builds (a tessellated box, a face with
 * a hole, a lone vertex) and stores: faces visited once with their loops
 * and edges, holes, edge ends chaining round a loop, triangulation,
 * independent copies and assignment, and a model through a file and back.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/ConstDatabase.h"
#include "coreInterface/FileDatabase.h"
#include "coreInterface/NonManifoldGeometry.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "ku/malloc.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/wdb.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_shell.h"

using KORVID::NonManifoldGeometry;
using KORVID::Object;
using KORVID::Vector3D;

namespace {

// Models built with the C library go through through_file, which writes them to a scratch file and
// reads them back as objects the test must Destroy. The tests then look at them through handles. A
// handle carries its own cursor: a GotoFirst call positions it, the Current call returns the item
// as another handle that tests false when there is none, and ++ or a GotoNext call moves on.
// census nests these walks from region down to edge and returns counts, which the tests compare
// across triangulation, copying and storage.
typedef NonManifoldGeometry NMG;

// The third value is the square of the second (0.0005 * 0.0005 = 2.5e-7) and the last is 1 minus
// the fourth, so each pair has to change together.
const kn_tol kTol = { KN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999 };

/* The unit box tessellated into a new model. */
model *box_model()
{
    model *m = nmg_mm();
    rt_arb_internal arb;
    arb.magic = RT_ARB_INTERNAL_MAGIC;
    // The bottom corners in order round the face, then the top ones in the same order, so point i
    // + 4 lies above point i.
    const double p[8][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 },
                             { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } };
    for (int i = 0; i < 8; i++)
        KN_VMOVE(arb.pt[i], p[i]);
    rt_db_internal ip;
    rt_db_internal_init(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = ID_ARB8;
    ip.idb_meth = &OBJ[ID_ARB8];
    // Only borrowed from the stack: ip must not be freed as if it owned arb.
    ip.idb_ptr = &arb;
    kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0 };
    nmgregion *r = nullptr;
    EXPECT_EQ(OBJ[ID_ARB8].ft_tessellate(&r, m, &ip, &ttol, &kTol), 0);
    return m;
}

/* m written as name into the file at path, then read back stand-alone. */
NMG *through_file(const std::string &path, model *m, const char *name)
{
    {
        rt_wdb *w = wdb_fopen(path.c_str());
        EXPECT_NE(w, nullptr);
        EXPECT_EQ(wdb_export(w, name, m, ID_NMG, 1.0), 0); /* takes m */
        // Closed before the path is loaded below, so that the reader meets a finished file.
        wdb_close(w);
    }
    KORVID::ConstDatabase db;
    EXPECT_TRUE(db.Load(path.c_str()));
    Object *o = db.Get(name);
    EXPECT_NE(o, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so null is reported by
    // EXPECT_NE and passed on for the caller's own ASSERT.
    if (!o)
        return nullptr;
    EXPECT_EQ(o->Type(), NMG::ClassName());
    // db is destroyed on return while the object lives on, so the object must not depend on the
    // database it came from.
    return static_cast<NMG *>(o);
}

// Totals over a whole model. Edges are counted per loop, so one shared by two faces counts twice:
// a box has 12 edges, but 6 loops of 4 give 24.
struct Census {
    int regions = 0, shells = 0, faces = 0, loops = 0, holes = 0, edges = 0;
    std::vector<int> edges_per_loop;
    bool chained = true; /* each edge's far end is the next edge's start */
};

// Compares exactly, without a tolerance: neighbouring edges should report the very same
// coordinates, and the fixed points in the tests are whole numbers.
bool same_point(const Vector3D &a, const Vector3D &b)
{
    for (int k = 0; k < 3; k++)
        if (a.components[k] != b.components[k])
            return false;
    return true;
}

Census census(const NMG &g)
{
    Census c;
    NMG::RegionIterator ri = g.Regions();
    for (ri.GotoFirstRegion(); ri.CurrentRegion(); ++ri) {
        c.regions++;
        NMG::Region r = ri.CurrentRegion();
        // ++ on a handle moves its cursor over its children: ++r goes to the next shell of r, not
        // to the next region. The same holds for ++f over loops and ++l over edges.
        for (r.GotoFirstShell(); r.CurrentShell(); ++r) {
            c.shells++;
            NMG::Shell s = r.CurrentShell();
            for (s.GotoFirstFace(); s.CurrentFace(); s.GotoNextFace()) {
                c.faces++;
                NMG::Face f = s.CurrentFace();
                for (f.GotoFirstLoop(); f.CurrentLoop(); ++f) {
                    c.loops++;
                    NMG::Loop l = f.CurrentLoop();
                    c.holes += l.IsHole();
                    std::vector<NMG::Edge> es;
                    // Gathered first, because the check below needs each edge together with its
                    // successor.
                    for (l.GotoFirstEdge(); l.CurrentEdge(); ++l)
                        es.push_back(l.CurrentEdge());
                    c.edges += (int)es.size();
                    c.edges_per_loop.push_back((int)es.size());
                    // The index wraps, so in a loop of 4 edge 3 is compared with edge 0 and the
                    // loop has to close. A loop without edges skips the body, so the remainder is
                    // never taken by zero.
                    for (size_t i = 0; i < es.size(); i++)
                        c.chained &= same_point(es[i].BackwardVertex().Point(),
                                                es[(i + 1) % es.size()].ForwardVertex().Point());
                }
            }
        }
    }
    return c;
}

TEST(NonManifoldGeometry, AnEmptyModelHasNoRegion)
{
    NMG g;
    NMG::RegionIterator ri = g.Regions();
    EXPECT_FALSE(ri.CurrentRegion());
    ++ri; /* never positioned: nothing */
    ri.GotoFirstRegion();
    EXPECT_FALSE(ri.CurrentRegion());
    EXPECT_FALSE(g.IsValid()); /* no name */
    g.SetName("empty");
    // The name was all that was lacking; a model without regions counts as valid.
    EXPECT_TRUE(g.IsValid());
}

TEST(NonManifoldGeometry, ABoxHasSixFacesOfOneFourEdgeLoop)
{
    ci::ScratchDir dir;
    NMG *g = through_file(dir.File("box.g"), box_model(), "box");
    ASSERT_NE(g, nullptr);
    Census c = census(*g);
    EXPECT_EQ(c.regions, 1);
    EXPECT_EQ(c.shells, 1);
    EXPECT_EQ(c.faces, 6);
    EXPECT_EQ(c.loops, 6);
    EXPECT_EQ(c.holes, 0);
    for (int n : c.edges_per_loop)
        EXPECT_EQ(n, 4);
    EXPECT_TRUE(c.chained);

    NMG copy(*g);
    g->Triangulate();
    Census t = census(*g);
    EXPECT_EQ(t.loops, 12); /* two triangles a side */
    for (int n : t.edges_per_loop)
        EXPECT_EQ(n, 3);
    EXPECT_TRUE(t.chained);
    /* the copy made before is its own model */
    EXPECT_EQ(census(copy).loops, 6);
    NMG assigned;
    assigned = *g;
    EXPECT_EQ(census(assigned).loops, 12);
    // The target already holds a box of 6 loops; assignment replaces it, giving 12 and not 18.
    copy = assigned;
    EXPECT_EQ(census(copy).loops, 12);
    g->Destroy();
    // g is gone by now, so these loops have to be the assigned model's own.
    EXPECT_EQ(census(assigned).loops, 12);
}

TEST(NonManifoldGeometry, AFaceWithAHoleAndALoneVertex)
{
    model *m = nmg_mm();
    nmgregion *r = nmg_mrsv(m);
    shell *s = (shell *)r->s_hd.forw;
    // Null entries make the library create the vertices and store them here, which is how the loop
    // below can give them coordinates.
    vertex *outer[4] = { nullptr, nullptr, nullptr, nullptr };
    vertex *inner[4] = { nullptr, nullptr, nullptr, nullptr };
    vertex **outer_p[4] = { &outer[0], &outer[1], &outer[2], &outer[3] };
    faceuse *fu = nmg_cmface(s, outer_p, 4);
    nmg_add_loop_to_face(s, fu, inner, 4, OT_OPPOSITE);
    const double po[4][3] = { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } };
    // Listed clockwise seen from +z, while the outer square runs counterclockwise, in keeping with
    // OT_OPPOSITE for a hole.
    const double pi[4][3] = { { 1, 1, 0 }, { 1, 3, 0 }, { 3, 3, 0 }, { 3, 1, 0 } };
    for (int i = 0; i < 4; i++) {
        nmg_vertex_gv(outer[i], po[i]);
        nmg_vertex_gv(inner[i], pi[i]);
    }
    // Needs the coordinates set just above, since the plane is computed from the vertices.
    ASSERT_EQ(nmg_fu_planeeqn(fu, &kTol), 0);
    /* a second region: one shell of one vertex */
    nmgregion *r2 = nmg_mrsv(m);
    shell *s2 = (shell *)r2->s_hd.forw;
    const double pv[3] = { 7, 8, 9 };
    nmg_vertex_gv(s2->vu_p->v_p, pv);
    // Done last, once both regions have their coordinates, so that the stored bounds cover them.
    nmg_rebound(m, &kTol);

    ci::ScratchDir dir;
    NMG *g = through_file(dir.File("holed.g"), m, "holed");
    ASSERT_NE(g, nullptr);
    Census c = census(*g);
    EXPECT_EQ(c.regions, 2);
    // The second region adds no face and no loop; this face and both loops belong to the square
    // with the hole.
    EXPECT_EQ(c.faces, 1);
    EXPECT_EQ(c.loops, 2);
    EXPECT_EQ(c.holes, 1);

    /* the region whose shell has no face holds the lone vertex */
    NMG::RegionIterator ri = g->Regions();
    int lone = 0;
    for (ri.GotoFirstRegion(); ri.CurrentRegion(); ++ri) {
        NMG::Region reg = ri.CurrentRegion();
        reg.GotoFirstShell();
        NMG::Shell sh = reg.CurrentShell();
        EXPECT_FALSE(sh.CurrentVertex());
        // Before GotoFirstVertex the shell has no current vertex, and an empty handle reads as the
        // zero point.
        EXPECT_TRUE(same_point(sh.CurrentVertex().Point(), Vector3D()));
        sh.GotoFirstFace();
        if (sh.CurrentFace())
            continue;
        sh.GotoFirstLoop();
        EXPECT_FALSE(sh.CurrentLoop());
        sh.GotoFirstEdge();
        EXPECT_FALSE(sh.CurrentEdge());
        sh.GotoFirstVertex();
        ASSERT_TRUE(sh.CurrentVertex());
        EXPECT_TRUE(same_point(sh.CurrentVertex().Point(), Vector3D(7, 8, 9)));
        // GotoNextVertex returns a shell handle, so the calls can be chained; past the single
        // vertex nothing is current.
        EXPECT_FALSE(sh.GotoNextVertex().CurrentVertex());
        lone++;
    }
    // Without this count the test would pass even if no region reached the checks above.
    EXPECT_EQ(lone, 1);
    g->Destroy();
}

TEST(NonManifoldGeometry, AModelGoesThroughADatabaseAndBack)
{
    ci::ScratchDir dir;
    std::string path = dir.File("nmg.g");
    // The box comes from one file and is added under a new name to another, so what is read at the
    // end was written by FileDatabase.
    NMG *g = through_file(dir.File("src.g"), box_model(), "box");
    ASSERT_NE(g, nullptr);
    {
        KORVID::FileDatabase db;
        ASSERT_TRUE(db.Load(path.c_str()));
        g->SetName("again");
        EXPECT_TRUE(db.Add(*g));
    }
    g->Destroy();
    KORVID::ConstDatabase db;
    ASSERT_TRUE(db.Load(path.c_str()));
    Object *o = db.Get("again");
    ASSERT_NE(o, nullptr);
    Census c = census(*static_cast<NMG *>(o));
    EXPECT_EQ(c.faces, 6);
    EXPECT_EQ(c.edges, 24);
    EXPECT_TRUE(c.chained);
    o->Destroy();
}

} // namespace
