/*
 * facetize_mesh_test.cpp: runs the facetize_mesh example on a database the
 * test writes (a box minus a cylinder, and a box) for both output formats
 * and reads the files back with its own readers: corners welded on equal
 * coordinates make a closed surface where every edge lies in exactly two
 * triangles, run in opposite directions, and the divergence volume matches
 * both the facetized model's (walked here) and the closed forms.  Pipes
 * with a bore, straight and bent, whose end faces hold a hole, come out
 * closed too.  A facetizing that fails or makes nothing exits non-zero,
 * naming the failed leaves, and so does one whose result has a gap
 * (naming the object).
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../coreInterface/ci_test_util.h"
#include "coreInterface/Arb8.h"
#include "coreInterface/BagOfTriangles.h"
#include "coreInterface/Combination.h"
#include "coreInterface/Cone.h"
#include "coreInterface/FileDatabase.h"
#include "coreInterface/Halfspace.h"
#include "coreInterface/NonManifoldGeometry.h"
#include "coreInterface/Pipe.h"

using namespace KORVID;

namespace {

typedef NonManifoldGeometry NMG;
typedef std::tuple<double, double, double> Point;

const char *const kExample = KORVID_BINARY_DIR "/examples/facetize_mesh";

/* Pipes of outer diameter 10 and bore 4: "straight.pipe" 20 long up z,
 * and "bent.pipe" from (0,0,0) over (30,0,0) to (30,30,0) bending with
 * radius 10 (runs of 20, a quarter circle of radius 10 between them);
 * each the only leaf of a region named without ".pipe". */
bool add_pipes(FileDatabase &db)
{
    Pipe straight, bent;
    straight.AppendControlPoint(Vector3D(0, 0, 0), 4, 10, 10);
    straight.AppendControlPoint(Vector3D(0, 0, 20), 4, 10, 10);
    straight.SetName("straight.pipe");
    bent.AppendControlPoint(Vector3D(0, 0, 0), 4, 10, 10);
    bent.AppendControlPoint(Vector3D(30, 0, 0), 4, 10, 10);
    bent.AppendControlPoint(Vector3D(30, 30, 0), 4, 10, 10);
    bent.SetName("bent.pipe");
    Combination rs, rb;
    rs.SetName("straight");
    rs.SetIsRegion(true);
    rs.AddLeaf("straight.pipe");
    rb.SetName("bent");
    rb.SetIsRegion(true);
    rb.AddLeaf("bent.pipe");
    return db.Add(straight) && db.Add(bent) && db.Add(rs) && db.Add(rb);
}

/* "lidless": a solid triangle mesh of a tetrahedron missing a face, which
 * cannot make a closed surface. */
bool add_lidless(FileDatabase &db)
{
    BagOfTriangles mesh;
    mesh.SetMode(BagOfTriangles::Solid);
    mesh.SetOrientation(BagOfTriangles::CounterClockWise);
    const Vector3D p[4] = { Vector3D(0, 0, 0), Vector3D(4, 0, 0), Vector3D(0, 4, 0), Vector3D(0, 0, 4) };
    mesh.AddFace(p[0], p[2], p[1]);
    mesh.AddFace(p[0], p[1], p[3]);
    mesh.AddFace(p[1], p[2], p[3]);
    mesh.SetName("lidless.bot");
    Combination r;
    r.SetName("lidless");
    r.SetIsRegion(true);
    r.AddLeaf("lidless.bot");
    return db.Add(mesh) && db.Add(r);
}

/* A 10-unit box "box", a radius-2 cylinder "cyl" through it along z, the
 * regions "drilled" = box - cyl and "plain" = box, and "broken" = box u a
 * halfspace (which cannot be tessellated). */
bool write_database(const std::string &path)
{
    FileDatabase db;
    if (!db.Load(path.c_str()))
        return false;
    Arb8 box(Vector3D(0, 0, 0), Vector3D(10, 10, 10));
    box.SetName("box");
    Cone cyl(Vector3D(5, 5, -1), Vector3D(0, 0, 12), 2.0);
    cyl.SetName("cyl");
    Halfspace hs(Vector3D(0, 0, 1), 100);
    hs.SetName("hs");
    Combination drilled, plain, broken;
    drilled.SetName("drilled");
    drilled.SetIsRegion(true);
    drilled.AddLeaf("box");
    drilled.Tree().Apply(Combination::ConstTreeNode::Subtraction, "cyl");
    plain.SetName("plain");
    plain.SetIsRegion(true);
    plain.AddLeaf("box");
    broken.SetName("broken");
    broken.SetIsRegion(true);
    broken.AddLeaf("box");
    broken.AddLeaf("hs");
    return db.Add(box) && db.Add(cyl) && db.Add(hs) && db.Add(drilled) && db.Add(plain) && db.Add(broken) &&
           add_pipes(db) && add_lidless(db);
}

struct ExampleRun {
    int status = -1;
    std::string output;
};

ExampleRun run_example(const std::string &db, const char *object, const std::string &out)
{
    ExampleRun r;
    std::string cmd = std::string("'") + kExample + "' '" + db + "' '" + object + "' '" + out + "' 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

/* A triangle soup as indices into welded points. */
struct Mesh {
    std::vector<Point> points;
    std::vector<size_t> corners; // three per triangle
    bool readable = false;
};

size_t weld(Mesh &m, std::map<Point, size_t> &index, const Point &p)
{
    auto it = index.find(p);
    if (it != index.end())
        return it->second;
    m.points.push_back(p);
    index.emplace(p, m.points.size() - 1);
    return m.points.size() - 1;
}

float get_f32(const unsigned char *b)
{
    uint32_t v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    float f;
    memcpy(&f, &v, 4);
    return f;
}

Mesh read_stl(const std::string &path)
{
    Mesh m;
    std::vector<unsigned char> bytes;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return m;
    unsigned char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    fclose(fp);
    if (bytes.size() < 84)
        return m;
    uint32_t count = (uint32_t)bytes[80] | (uint32_t)bytes[81] << 8 | (uint32_t)bytes[82] << 16 |
                     (uint32_t)bytes[83] << 24;
    if (bytes.size() != 84 + 50 * (size_t)count)
        return m;
    std::map<Point, size_t> index;
    for (size_t t = 0; t < count; t++) {
        const unsigned char *rec = &bytes[84 + 50 * t];
        for (int k = 0; k < 3; k++) {
            const unsigned char *c = rec + 12 + 12 * k;
            m.corners.push_back(weld(m, index, Point(get_f32(c), get_f32(c + 4), get_f32(c + 8))));
        }
    }
    m.readable = true;
    return m;
}

Mesh read_obj(const std::string &path)
{
    Mesh m;
    FILE *fp = fopen(path.c_str(), "r");
    if (!fp)
        return m;
    std::vector<Point> v;
    std::map<Point, size_t> index;
    char line[512];
    bool bad = false;
    while (fgets(line, sizeof line, fp)) {
        double x, y, z;
        size_t a, b, c;
        if (line[0] == 'v' && sscanf(line, "v %lf %lf %lf", &x, &y, &z) == 3)
            v.push_back(Point(x, y, z));
        else if (line[0] == 'f' && sscanf(line, "f %zu %zu %zu", &a, &b, &c) == 3) {
            if (a < 1 || b < 1 || c < 1 || a > v.size() || b > v.size() || c > v.size()) {
                bad = true;
                break;
            }
            m.corners.push_back(weld(m, index, v[a - 1]));
            m.corners.push_back(weld(m, index, v[b - 1]));
            m.corners.push_back(weld(m, index, v[c - 1]));
        } else if (line[0] != '#' && line[0] != '\n')
            bad = true;
    }
    fclose(fp);
    m.readable = !bad;
    return m;
}

double tet6(const Point &a, const Point &b, const Point &c)
{
    double ax = std::get<0>(a), ay = std::get<1>(a), az = std::get<2>(a);
    double bx = std::get<0>(b), by = std::get<1>(b), bz = std::get<2>(b);
    double cx = std::get<0>(c), cy = std::get<1>(c), cz = std::get<2>(c);
    return ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
}

/* Every directed edge once, its reverse once. */
bool closed_two_manifold_edges(const Mesh &m)
{
    std::map<std::pair<size_t, size_t>, int> half;
    for (size_t i = 0; i + 2 < m.corners.size(); i += 3)
        for (int k = 0; k < 3; k++)
            half[std::make_pair(m.corners[i + (size_t)k], m.corners[i + (size_t)(k + 1) % 3])]++;
    for (auto &e : half) {
        auto rev = half.find(std::make_pair(e.first.second, e.first.first));
        if (e.second != 1 || rev == half.end() || rev->second != 1)
            return false;
    }
    return !half.empty();
}

double mesh_volume(const Mesh &m)
{
    double v = 0;
    for (size_t i = 0; i + 2 < m.corners.size(); i += 3)
        v += tet6(m.points[m.corners[i]], m.points[m.corners[i + 1]], m.points[m.corners[i + 2]]);
    return v / 6.0;
}

/* The facetized model's own divergence volume, from its handles. */
double model_volume(const std::string &dbPath, const char *object)
{
    ConstDatabase db;
    if (!db.Load(dbPath.c_str()))
        return NAN;
    NMG *g = db.Facetize(object);
    g->Triangulate();
    double v = 0;
    NMG::RegionIterator ri = g->Regions();
    for (ri.GotoFirstRegion(); ri.CurrentRegion(); ++ri) {
        NMG::Region r = ri.CurrentRegion();
        for (r.GotoFirstShell(); r.CurrentShell(); ++r) {
            NMG::Shell s = r.CurrentShell();
            for (s.GotoFirstFace(); s.CurrentFace(); s.GotoNextFace()) {
                NMG::Face f = s.CurrentFace();
                for (f.GotoFirstLoop(); f.CurrentLoop(); ++f) {
                    NMG::Loop l = f.CurrentLoop();
                    std::vector<Point> p;
                    for (l.GotoFirstEdge(); l.CurrentEdge(); ++l) {
                        Vector3D at = l.CurrentEdge().ForwardVertex().Point();
                        p.push_back(Point(at.components[0], at.components[1], at.components[2]));
                    }
                    for (size_t k = 1; k + 1 < p.size(); k++)
                        v += tet6(p[0], p[k], p[k + 1]);
                }
            }
        }
    }
    g->Destroy();
    return v / 6.0;
}

bool example_built()
{
    struct stat st;
    return stat(kExample, &st) == 0;
}

struct FormatCase {
    const char *object;
    const char *file;
    double low, high; // closed-form bounds on the volume
};

TEST(FacetizeMeshExample, WritesClosedMeshesOfTheModelsVolume)
{
    if (!example_built())
        GTEST_SKIP() << "examples not built";
    ci::ScratchDir dir;
    std::string dbPath = dir.File("parts.g");
    ASSERT_TRUE(write_database(dbPath));
    /* drilled: between the box drilled by the circle and by the inscribed
     * polygon of at least 8 sides */
    const double circle = 1000 - 10 * M_PI * 4;
    const double octagon = 1000 - 10 * 8 * 4 * sin(M_PI / 8) * cos(M_PI / 8);
    const FormatCase cases[] = {
        {"plain", "plain.stl", 1000, 1000},
        {"plain", "plain.obj", 1000, 1000},
        {"drilled", "drilled.stl", circle, octagon},
        {"drilled", "drilled.OBJ", circle, octagon},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.file);
        std::string out = dir.File(c.file);
        ExampleRun r = run_example(dbPath, c.object, out);
        ASSERT_EQ(r.status, 0) << r.output;
        bool stl = strstr(c.file, ".stl") != nullptr;
        Mesh m = stl ? read_stl(out) : read_obj(out);
        ASSERT_TRUE(m.readable);
        EXPECT_TRUE(closed_two_manifold_edges(m));
        double v = mesh_volume(m);
        /* STL stores floats: allow their rounding over the surface */
        double tol = stl ? 1e-3 : 1e-9;
        EXPECT_NEAR(v, model_volume(dbPath, c.object), tol);
        EXPECT_GT(v, c.low - tol);
        EXPECT_LT(v, c.high + tol);
        long euler = (long)m.points.size() - (long)(m.corners.size() / 2) + (long)(m.corners.size() / 3);
        EXPECT_EQ(euler, strcmp(c.object, "plain") == 0 ? 2 : 0); /* a sphere, a ring */
    }
}

/* A pipe's end faces hold the bore as a hole; every one of them must come
 * out as triangles, or the mesh has a hole at each end. */
TEST(FacetizeMeshExample, PipesWithABoreComeOutClosed)
{
    if (!example_built())
        GTEST_SKIP() << "examples not built";
    ci::ScratchDir dir;
    std::string dbPath = dir.File("parts.g");
    ASSERT_TRUE(write_database(dbPath));
    const double ring = M_PI * (25 - 4);
    struct {
        const char *object, *file;
        double length; // of the centre line
    } cases[] = {
        { "straight", "straight.obj", 20 },
        { "bent", "bent.obj", 40 + 5 * M_PI },
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.object);
        std::string out = dir.File(c.file);
        ExampleRun r = run_example(dbPath, c.object, out);
        ASSERT_EQ(r.status, 0) << r.output;
        Mesh m = read_obj(out);
        ASSERT_TRUE(m.readable);
        EXPECT_TRUE(closed_two_manifold_edges(m));
        long euler = (long)m.points.size() - (long)(m.corners.size() / 2) + (long)(m.corners.size() / 3);
        EXPECT_EQ(euler, 0); /* a ring */
        double v = mesh_volume(m);
        EXPECT_NEAR(v, model_volume(dbPath, c.object), 1e-9);
        /* chords inside the outer wall and the bore (the database's
         * default relative tolerance, coarse on a shape this size): no
         * more than the ring's volume, short of it by less than a sixth;
         * a lost end face opens the mesh long before that */
        EXPECT_LT(v, ring * c.length * 1.0001);
        EXPECT_GT(v, ring * c.length * 0.85);
    }
}

TEST(FacetizeMeshExample, FailureAndNothingExitNonZero)
{
    if (!example_built())
        GTEST_SKIP() << "examples not built";
    ci::ScratchDir dir;
    std::string dbPath = dir.File("parts.g");
    ASSERT_TRUE(write_database(dbPath));
    struct {
        const char *object, *file, *says;
    } cases[] = {
        {"broken", "broken.stl", "hs"},          /* the halfspace leaf is named */
        {"no such object", "none.obj", "nothing"},
        {"plain", "plain.ply", ".stl or .obj"},  /* unknown format */
        {"lidless", "lidless.stl", "lidless"},   /* an open surface, named */
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.object);
        std::string out = dir.File(c.file);
        ExampleRun r = run_example(dbPath, c.object, out);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        struct stat st;
        EXPECT_NE(stat(out.c_str(), &st), 0); /* nothing written */
    }
}

} // namespace
