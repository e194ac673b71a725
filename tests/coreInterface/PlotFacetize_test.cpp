/*
 * PlotFacetize_test.cpp: ConstDatabase::Plot and Facetize on databases the
 * test builds: a cube minus a cylinder drawn whole and facetized into one
 * closed shell of genus 1 whose volume lies between the drilled cube's
 * and the one drilled by the cylinder's inscribed polygon; two disjoint
 * regions in one model; unknown names and empty databases; a leaf that
 * cannot be tessellated reported by name; a result with an open shell
 * reported as a failure naming the object; and four threads plotting and
 * facetizing on four databases at once.
 */
#include <math.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ci_test_util.h"

#include "coreInterface/Arb8.h"
#include "coreInterface/BagOfTriangles.h"
#include "coreInterface/Combination.h"
#include "coreInterface/Cone.h"
#include "coreInterface/Halfspace.h"
#include "coreInterface/LogHandler.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/NonManifoldGeometry.h"
#include "coreInterface/VectorList.h"

using namespace KORVID;

namespace {

typedef NonManifoldGeometry NMG;

/* A box [0,10]^3 named "box", a cylinder of radius 2 along z through its
 * middle named "cyl", regions "part" = box - cyl and "far" (a unit box at
 * x = 20) and the combination "both" = part u far. */
void fill(Database &db)
{
    Arb8 box(Vector3D(0, 0, 0), Vector3D(10, 10, 10));
    box.SetName("box");
    ASSERT_TRUE(db.Add(box));
    Cone cyl(Vector3D(5, 5, -1), Vector3D(0, 0, 12), 2.0);
    cyl.SetName("cyl");
    ASSERT_TRUE(db.Add(cyl));
    Combination part;
    part.SetName("part");
    part.SetIsRegion(true);
    part.AddLeaf("box");
    part.Tree().Apply(Combination::ConstTreeNode::Subtraction, "cyl");
    ASSERT_TRUE(db.Add(part));
    Arb8 small(Vector3D(20, 0, 0), Vector3D(21, 1, 1));
    small.SetName("small");
    ASSERT_TRUE(db.Add(small));
    Combination far;
    far.SetName("far");
    far.SetIsRegion(true);
    far.AddLeaf("small");
    ASSERT_TRUE(db.Add(far));
    Combination both;
    both.SetName("both");
    both.AddLeaf("part");
    both.AddLeaf("far");
    ASSERT_TRUE(db.Add(both));
}

class Count : public VectorList::ConstElementCallback {
  public:
    size_t n = 0;
    bool operator()(const VectorList::Element &) override
    {
        n++;
        return true;
    }
};

size_t commands(const VectorList &l)
{
    Count c;
    l.Iterate(c);
    return c.n;
}

TEST(Plot, DrawsEveryLeafAndAddsUpOnRepeat)
{
    MemoryDatabase db;
    fill(db);
    VectorList box, cyl, part;
    db.Plot("box", box);
    db.Plot("cyl", cyl);
    db.Plot("part", part);
    ASSERT_GT(commands(box), 0u);
    ASSERT_GT(commands(cyl), 0u);
    EXPECT_EQ(commands(part), commands(box) + commands(cyl)); /* the subtracted one too */
    db.Plot("part", part);
    EXPECT_EQ(commands(part), 2 * (commands(box) + commands(cyl)));
    size_t before = commands(part);
    db.Plot("no such object", part);
    EXPECT_EQ(commands(part), before);
}

/* Independent census of a model: triangles' distinct points, edges, loops
 * (after Triangulate), closure, and the divergence volume. */
struct Census {
    size_t vertices = 0, edges = 0, triangles = 0;
    bool closed = true;
    double volume = 0;
};

Census census(NMG &g)
{
    g.Triangulate();
    Census c;
    std::set<std::tuple<double, double, double>> verts;
    std::map<std::pair<std::tuple<double, double, double>, std::tuple<double, double, double>>, int> half;
    NMG::RegionIterator ri = g.Regions();
    for (ri.GotoFirstRegion(); ri.CurrentRegion(); ++ri) {
        NMG::Region r = ri.CurrentRegion();
        for (r.GotoFirstShell(); r.CurrentShell(); ++r) {
            NMG::Shell s = r.CurrentShell();
            for (s.GotoFirstFace(); s.CurrentFace(); s.GotoNextFace()) {
                NMG::Face f = s.CurrentFace();
                for (f.GotoFirstLoop(); f.CurrentLoop(); ++f) {
                    NMG::Loop l = f.CurrentLoop();
                    std::vector<Vector3D> p;
                    for (l.GotoFirstEdge(); l.CurrentEdge(); ++l)
                        p.push_back(l.CurrentEdge().ForwardVertex().Point());
                    if (p.size() != 3)
                        continue;
                    c.triangles++;
                    for (int k = 0; k < 3; k++) {
                        const double *a = p[(size_t)k].components, *b = p[(size_t)(k + 1) % 3].components;
                        auto ta = std::make_tuple(a[0], a[1], a[2]), tb = std::make_tuple(b[0], b[1], b[2]);
                        verts.insert(ta);
                        half[std::make_pair(ta, tb)]++;
                    }
                    const double *a = p[0].components, *b = p[1].components, *d = p[2].components;
                    c.volume += (a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
                                 a[2] * (b[0] * d[1] - b[1] * d[0])) / 6.0;
                }
            }
        }
    }
    for (auto &e : half) {
        auto rev = std::make_pair(e.first.second, e.first.first);
        auto it = half.find(rev);
        if (e.second != 1 || it == half.end() || it->second != 1)
            c.closed = false;
    }
    c.vertices = verts.size();
    c.edges = half.size() / 2;
    return c;
}

TEST(Facetize, ACubeMinusACylinderIsOneClosedShellWithAHole)
{
    MemoryDatabase db;
    fill(db);
    ConstDatabase::FacetizeStatus status;
    NMG *g = db.Facetize("part", status);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(status.Result(), ConstDatabase::FacetizeComplete);
    EXPECT_EQ(status.NumberOfFailedLeaves(), 0u);
    Census c = census(*g);
    EXPECT_TRUE(c.closed);
    EXPECT_EQ((long)c.vertices - (long)c.edges + (long)c.triangles, 0); /* genus 1 */
    /* between the cube drilled by the circle and by an inscribed polygon
     * of at least 8 sides */
    EXPECT_LT(c.volume, 1000 - 10 * 8 * 4 * sin(M_PI / 8) * cos(M_PI / 8) + 1e-9);
    EXPECT_GT(c.volume, 1000 - 10 * M_PI * 4 - 1e-9);
    g->Destroy();
}

TEST(Facetize, TwoDisjointRegionsComeInOneModel)
{
    MemoryDatabase db;
    fill(db);
    NMG *whole = db.Facetize("both");
    NMG *part = db.Facetize("part");
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(part, nullptr);
    Census cw = census(*whole), cp = census(*part);
    EXPECT_TRUE(cw.closed);
    EXPECT_EQ(cw.triangles, cp.triangles + 12);
    EXPECT_NEAR(cw.volume, cp.volume + 1.0, 1e-9);
    whole->Destroy();
    part->Destroy();
}

TEST(Facetize, NothingToMakeGivesAnEmptyModelNeverNull)
{
    MemoryDatabase db;
    ConstDatabase::FacetizeStatus status;
    NMG *g = db.Facetize("nothing", status);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(status.Result(), ConstDatabase::FacetizeEmpty);
    EXPECT_EQ(census(*g).triangles, 0u);
    g->Destroy();
    ConstDatabase unloaded;
    g = unloaded.Facetize("nothing");
    ASSERT_NE(g, nullptr);
    g->Destroy();
}

TEST(Facetize, ALeafThatCannotBeTessellatedIsReportedByName)
{
    MemoryDatabase db;
    fill(db);
    Halfspace hs(Vector3D(0, 0, 1), 100);
    hs.SetName("hs");
    ASSERT_TRUE(db.Add(hs));
    Combination r;
    r.SetName("withhalf");
    r.SetIsRegion(true);
    r.AddLeaf("box");
    r.AddLeaf("hs");
    ASSERT_TRUE(db.Add(r));
    ConstDatabase::FacetizeStatus status;
    NMG *g = db.Facetize("withhalf", status);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(status.Result(), ConstDatabase::FacetizeFailed);
    ASSERT_EQ(status.NumberOfFailedLeaves(), 1u);
    EXPECT_STREQ(status.FailedLeaf(0), "hs");
    EXPECT_EQ(status.FailedLeaf(1), nullptr);
    /* what could be made is there: the box */
    EXPECT_EQ(census(*g).triangles, 12u);
    g->Destroy();
}

/* A tetrahedron's surface mesh, whole ("tet") or missing its last face
 * ("lidless"), each the only leaf of its region: the one with the gap is a
 * failed facetizing, logged under the object's name. */
TEST(Facetize, AResultWithAnOpenShellFails)
{
    MemoryDatabase db;
    const Vector3D p[4] = { Vector3D(0, 0, 0), Vector3D(4, 0, 0), Vector3D(0, 4, 0), Vector3D(0, 0, 4) };
    const int faces[4][3] = { { 0, 2, 1 }, { 0, 1, 3 }, { 1, 2, 3 }, { 0, 3, 2 } };
    struct {
        const char *mesh, *region;
        int faces;
        ConstDatabase::FacetizeResult result;
    } cases[] = {
        { "tet.bot", "tet", 4, ConstDatabase::FacetizeComplete },
        { "lidless.bot", "lidless", 3, ConstDatabase::FacetizeFailed },
    };
    for (auto &c : cases) {
        BagOfTriangles mesh;
        mesh.SetMode(BagOfTriangles::Solid);
        mesh.SetOrientation(BagOfTriangles::CounterClockWise);
        for (int f = 0; f < c.faces; f++)
            mesh.AddFace(p[faces[f][0]], p[faces[f][1]], p[faces[f][2]]);
        mesh.SetName(c.mesh);
        ASSERT_TRUE(db.Add(mesh));
        Combination r;
        r.SetName(c.region);
        r.SetIsRegion(true);
        r.AddLeaf(c.mesh);
        ASSERT_TRUE(db.Add(r));
    }
    for (auto &c : cases) {
        SCOPED_TRACE(c.region);
        ci::KeptLog log;
        RegisterLogHandler(log);
        ConstDatabase::FacetizeStatus status;
        NMG *g = db.Facetize(c.region, status);
        DeRegisterLogHandler(log);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(status.Result(), c.result);
        EXPECT_EQ(status.NumberOfFailedLeaves(), 0u);
        /* what was made is there either way */
        EXPECT_EQ(census(*g).triangles, (size_t)c.faces);
        bool named = log.text.find(std::string("Facetize(") + c.region + "): the result is not closed (1 open shell)") !=
                     std::string::npos;
        EXPECT_EQ(named, c.result == ConstDatabase::FacetizeFailed) << log.text;
        g->Destroy();
    }
}

TEST(PlotFacetize, FourThreadsOnFourDatabases)
{
    std::vector<std::thread> t;
    std::vector<int> ok(4, 0);
    for (int k = 0; k < 4; k++)
        t.emplace_back([k, &ok] {
            MemoryDatabase db;
            fill(db);
            for (int round = 0; round < 3; round++) {
                VectorList l;
                db.Plot("both", l);
                for (int i = 0; i < 200; i++)
                    l.Append(VectorList::LineDraw(Vector3D(i, k, round)));
                ConstDatabase::FacetizeStatus status;
                NMG *g = db.Facetize("both", status);
                if (g && status.Result() == ConstDatabase::FacetizeComplete && commands(l) > 200)
                    ok[(size_t)k]++;
                if (g)
                    g->Destroy();
            }
        });
    for (std::thread &x : t)
        x.join();
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(ok[(size_t)k], 3);
}

} // namespace
