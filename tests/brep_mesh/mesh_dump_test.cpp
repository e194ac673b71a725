/* Tests of the face-mesh dump and the plot files: byte layouts written out
 * by hand, a test-only reader that rebuilds the mesh from its dump, and the
 * rule that files appear only, and only new, in a named directory. */
#include "mesh_fixture.h"
#include "debug_files.h"

#include "kt_fatal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using kbm::face_tri_mesh;
using kbm::loop_polygon;
using kbm::mesh_tri;
using kbm::mesh_uedge;

namespace {

// The names must cover every file left in dir, because rmdir removes only an empty directory and a
// single unlisted file keeps it on disk. Return values are ignored, so a failed clean-up fails no
// test.
void remove_dir(const std::string &dir, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        unlink((dir + "/" + n).c_str());
    rmdir(dir.c_str());
}

/* Big-endian double at byte offset off. */
double be_double(const std::string &b, size_t off)
{
    unsigned char c[8];
    // The byte at off is the most significant one and lands in c[7], where a little-endian host
    // keeps it: 1.0, stored as 3F F0 and six zero bytes, puts 3F in c[7] and F0 in c[6]. Indexing
    // is unchecked, so the tests assert the string's size before calling this.
    for (int i = 0; i < 8; i++)
        c[i] = (unsigned char)b[off + 7 - i];
    double d;
    std::memcpy(&d, c, 8);
    return d;
}

/* The test-only reader: rebuilds a mesh (into the fixture's storage) from
 * a dump; false on any malformed line.  Triangles are replayed in order,
 * those missing from the tree removed as they come, so indices match. */
bool read_dump(const std::string &text, mesh_fixture &f)
{
    // The fixture should come in empty, because the dump's indices count from zero and are used as
    // they stand. On a false return it keeps whatever was read before the bad line.
    std::istringstream in(text);
    std::string line;
    // The key is matched as a prefix and the number is read from the rest of the line, so both
    // "POINTS 3" and "TRIANGLES_VECT3" parse: the extraction skips a space if there is one. A
    // negative number is refused; text after the number is ignored.
    auto header = [&](const char *key, long &n) {
        if (!std::getline(in, line) || line.compare(0, strlen(key), key) != 0)
            return false;
        std::istringstream num(line.substr(strlen(key)));
        return (bool)(num >> n) && n >= 0;
    };
    auto triple = [&](double v[3]) {
        return std::getline(in, line) && (bool)(std::istringstream(line) >> v[0] >> v[1] >> v[2]);
    };
    if (!std::getline(in, line) || line != "V2")
        return false;
    long n;
    if (!header("POINTS", n))
        return false;
    for (long i = 0; i < n; i++) {
        double v[3];
        if (!triple(v))
            return false;
        f.point(v[0], v[1], v[2]);
    }
    if (!header("NORMALS", n))
        return false;
    for (long i = 0; i < n; i++) {
        double v[3];
        if (!triple(v))
            return false;
        // Unlike the fixture's normal(), this leaves normal_map alone, since the vertex-to-normal
        // pairs follow in their own section. Appending to a deque does not move its elements, so
        // the addresses given to the mesh stay valid.
        f.nrm.emplace_back(v[0], v[1], v[2]);
        f.m.add_normal(&f.nrm.back());
    }
    if (!header("NORMALMAP", n))
        return false;
    for (long i = 0; i < n; i++) {
        int a, b;
        if (!std::getline(in, line) || sscanf(line.c_str(), "%d,%d", &a, &b) != 2)
            return false;
        // Vertex first, then normal: the line "1,0" gives vertex 1 the normal 0.
        f.m.normal_map[a] = b;
    }
    // Triangles are held back here because only the tree section, which comes later, tells which
    // of them are still live.
    std::vector<mesh_tri> vect;
    if (!header("TRIANGLES_VECT", n))
        return false;
    for (long i = 0; i < n; i++) {
        mesh_tri t;
        unsigned long long idx;
        if (!std::getline(in, line) ||
            sscanf(line.c_str(), "%d,%d,%d,%llu", &t.v[0], &t.v[1], &t.v[2], &idx) != 4)
            return false;
        t.index = idx;
        vect.push_back(t);
    }
    std::set<uint64_t> live;
    if (!header("TRIANGLES_TREE", n))
        return false;
    for (long i = 0; i < n; i++) {
        double box[6];
        unsigned long long idx;
        // The six box numbers are parsed to check the line's form and then dropped; only the index
        // at the end is kept.
        if (!std::getline(in, line) || !(std::istringstream(line) >> box[0] >> box[1] >> box[2] >>
                                         box[3] >> box[4] >> box[5] >> idx))
            return false;
        live.insert(idx);
    }
    for (mesh_tri t : vect) {
        // The dumped index is saved before the add so that t.index can be compared with it
        // afterwards. A mismatch means the replay numbers its triangles differently, and the
        // indices in live would then point at the wrong ones.
        uint64_t want = t.index;
        f.m.add_triangle(t);
        if (t.index != want)
            return false;
        if (!live.count(want))
            f.m.remove_triangle(t);
    }
    long flag;
    if (!header("m_bRev", flag))
        return false;
    f.m.m_bRev = flag != 0;
    // Parsed apart from header, which would refuse a negative number.
    if (!std::getline(in, line) || line.compare(0, 8, "FACE_ID ") != 0)
        return false;
    f.m.face_index = atoi(line.c_str() + 8);
    // The sets are read in the order the dump writes them, one vertex index per line; swapping
    // them here would make the first key check fail.
    for (std::set<int> *s : { &f.m.singularities, &f.m.brep_edge_points }) {
        if (!header(s == &f.m.singularities ? "SINGULARITIES" : "BREP_EDGE_POINTS", n))
            return false;
        for (long i = 0; i < n; i++) {
            if (!std::getline(in, line))
                return false;
            s->insert(atoi(line.c_str()));
        }
    }
    if (!header("BREP_EDGES", n))
        return false;
    for (long i = 0; i < n; i++) {
        int a, b;
        if (!std::getline(in, line) || sscanf(line.c_str(), "%d,%d", &a, &b) != 2)
            return false;
        f.m.brep_edges.insert(mesh_uedge(a, b));
    }
    // Success also requires that nothing follows the last edge line.
    return !std::getline(in, line);
}

/* The dump with its tree lines sorted (the tree's shape depends on the
 * order of edits, its content does not). */
std::string canonical(const std::string &text)
{
    std::istringstream in(text);
    std::string line, out;
    std::vector<std::string> tree;
    // Counts the tree lines still to come. While it is positive, lines are collected instead of
    // copied, and the last one triggers the sort and the flush. With "TRIANGLES_TREE0" it becomes
    // 0 and the next line is copied as usual.
    long left = -1;
    while (std::getline(in, line)) {
        if (left > 0) {
            tree.push_back(line);
            if (--left == 0) {
                // The order is textual, not by index, which is enough because both dumps being
                // compared go through the same sort.
                std::sort(tree.begin(), tree.end());
                for (auto &t : tree)
                    out += t + "\n";
            }
            continue;
        }
        out += line + "\n";
        if (line.compare(0, 14, "TRIANGLES_TREE") == 0)
            left = atol(line.c_str() + 14);
    }
    return out;
}

} // namespace

// The two triangle headers carry their count without a space, unlike the other counted sections.
TEST(MeshDump, EmptyMeshIsElevenLines)
{
    face_tri_mesh m;
    m.face_index = 4;
    std::string text;
    m.serialize_text(text);
    EXPECT_EQ(text, "V2\nPOINTS 0\nNORMALS 0\nNORMALMAP 0\nTRIANGLES_VECT0\nTRIANGLES_TREE0\n"
                    "m_bRev 0\nFACE_ID 4\nSINGULARITIES 0\nBREP_EDGE_POINTS 0\nBREP_EDGES 0\n");
}

TEST(MeshDump, OneTriangleByHand)
{
    mesh_fixture f;
    // The coordinates have exact binary values, so their 17 printed decimals are exact too and the
    // text can be compared literally.
    f.point(1, 2, 3);
    f.point(-0.5, 0, 0);
    f.point(0, 0.25, 1e3);
    f.normal(1, 0, 0, -1);
    f.add(0, 1, 2);
    f.m.m_bRev = true;
    f.m.face_index = 12;
    f.m.singularities = { 2 };
    f.m.brep_edge_points = { 0, 1 };
    // Given as (1,0) but expected as "0,1" below: an undirected edge is written with its smaller
    // vertex first.
    f.m.brep_edges = { mesh_uedge(1, 0) };
    std::string text;
    f.m.serialize_text(text);
    const char *z17 = "00000000000000000";
    auto num = [&](const char *i) { return std::string(i) + "." + z17; };
    // num("0") is "0." and 17 zeros; overwriting its first 3 characters with "0.5", or its first 4
    // with "0.25", keeps 17 decimals. The tree line is the box's low corner (-0.5, 0, 0), its high
    // corner (1, 2, 1000) and the triangle's index 0.
    std::string want = "V2\nPOINTS 3\n" + num("1") + " " + num("2") + " " + num("3") + "\n" + "-" +
                       num("0").replace(0, 3, "0.5") + " " + num("0") + " " + num("0") + "\n" +
                       num("0") + " " + num("0").replace(0, 4, "0.25") + " " + num("1000") + "\n" +
                       "NORMALS 1\n" + num("0") + " " + num("0") + " -" + num("1") + "\n" +
                       "NORMALMAP 1\n1,0\n" + "TRIANGLES_VECT1\n0,1,2,0\n" + "TRIANGLES_TREE1\n" +
                       "-" + num("0").replace(0, 3, "0.5") + " " + num("0") + " " + num("0") + " " +
                       num("1") + " " + num("2") + " " + num("1000") + " 0\n" +
                       "m_bRev 1\nFACE_ID 12\nSINGULARITIES 1\n2\nBREP_EDGE_POINTS 2\n0\n1\n"
                       "BREP_EDGES 1\n0,1\n";
    EXPECT_EQ(text, want);
    // Checks the first point against a literal that does not go through num.
    EXPECT_NE(text.find("1.00000000000000000 2.00000000000000000 3.00000000000000000\n"),
              std::string::npos);
}

TEST(MeshDump, RemovedTrianglesStayInTheVectorOnly)
{
    mesh_fixture f;
    // Integer division lays the points out as two rows of three: i = 4 becomes (1, 1).
    for (int i = 0; i < 6; i++)
        f.point(i % 3, i / 3, 0);
    f.add(0, 1, 3);
    f.add(1, 4, 3);
    f.add(1, 2, 4);
    f.m.remove_triangle(f.m.tris[1]);
    std::string text;
    f.m.serialize_text(text);
    EXPECT_NE(text.find("TRIANGLES_VECT3\n"), std::string::npos);
    EXPECT_NE(text.find("TRIANGLES_TREE2\n"), std::string::npos);
}

TEST(MeshDump, ReaderRebuildsTheMesh)
{
    mesh_fixture f;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    for (int i = 0; i < 12; i++) {
        f.point(u(rng), u(rng), u(rng));
        // Vertices 0, 3, 6 and 9 get no normal, so vertex and normal numbers drift apart and a
        // reader that mixed them up would show.
        if (i % 3)
            f.normal(i, u(rng), u(rng), u(rng));
    }
    // Corners may coincide and triangles may repeat. The order in which the three rng() calls run
    // is unspecified, so the mesh can differ between compilers; the test compares it only with its
    // own copy.
    for (int k = 0; k < 30; k++)
        f.add(rng() % 12, rng() % 12, rng() % 12);
    // The same triangle can be drawn twice, so at most 8 are gone.
    for (int k = 0; k < 8; k++)
        f.m.remove_triangle(f.m.tris[rng() % f.m.tris.size()]);
    f.m.face_index = 5;
    f.m.m_bRev = true;
    f.m.singularities = { 3, 7 };
    f.m.brep_edge_points = { 0, 1, 2 };
    f.m.brep_edges = { mesh_uedge(0, 1), mesh_uedge(2, 1) };
    std::string text;
    f.m.serialize_text(text);

    mesh_fixture g;
    kt::LogCapture quiet; // the replay may meet the source's duplicates
    ASSERT_TRUE(read_dump(text, g));
    std::string again;
    g.m.serialize_text(again);
    // The replay removes triangles between adds while the source removed them at the end, so the
    // raw tree lines may come in another order.
    EXPECT_EQ(canonical(again), canonical(text));
    // The boundary sets are not part of the dump; equal results show that they follow from what it
    // holds.
    f.m.refresh_boundary_sets();
    g.m.refresh_boundary_sets();
    EXPECT_EQ(g.m.bad_boundary_edges, f.m.bad_boundary_edges);
    EXPECT_EQ(g.m.boundary_brep_edges, f.m.boundary_brep_edges);
    EXPECT_EQ(g.m.uedge_tris, f.m.uedge_tris);
}

TEST(MeshDump, SerializeWritesOnlyNewFilesInTheDebugDirectory)
{
    mesh_fixture f;
    f.point(0, 0, 0);
    f.m.face_index = 2;
    EXPECT_FALSE(f.m.serialize("2-failed_seed.cdtmesh")); // no directory named
    EXPECT_NE(access("2-failed_seed.cdtmesh", F_OK), 0);

    std::string dir = kbmtest::temp_dir("meshdump");
    ASSERT_FALSE(dir.empty());
    f.m.debug_dir = dir;
    ASSERT_TRUE(f.m.serialize("2-failed_seed.cdtmesh"));
    std::string text;
    f.m.serialize_text(text);
    EXPECT_EQ(kbmtest::slurp(dir + "/2-failed_seed.cdtmesh"), text);

    // text is deliberately not refreshed after this, so the comparison further down proves that
    // the file still holds the first dump.
    f.point(1, 1, 1); // changed mesh, same name: the old dump stays
    kt::LogCapture log;
    EXPECT_FALSE(f.m.serialize("2-failed_seed.cdtmesh"));
    EXPECT_EQ(log.text, "Could not open file " + dir +
                            "/2-failed_seed.cdtmesh for writing, serialization failed\n");
    EXPECT_EQ(kbmtest::slurp(dir + "/2-failed_seed.cdtmesh"), text);
    EXPECT_FALSE(f.m.serialize("../escape.cdtmesh")); // stays inside the directory
    remove_dir(dir, { "2-failed_seed.cdtmesh" });
}

TEST(MeshDump, TrianglePlotsRepeatTheColourAfterEachOutline)
{
    std::string dir = kbmtest::temp_dir("meshdump");
    ASSERT_FALSE(dir.empty());
    mesh_fixture f;
    f.m.debug_dir = dir;
    f.point(0, 0, 0);
    f.point(1, 0, 0);
    f.point(0, 1, 0);
    f.point(1, 1, 2);
    f.add(0, 1, 2);
    f.add(1, 3, 2);
    ASSERT_TRUE(f.m.plot_tri_file(f.m.tris[1], "one.plot3"));
    std::string one = kbmtest::slurp(dir + "/one.plot3");
    // A command is a letter and three 8-byte doubles, 25 bytes. The outline takes five, so the
    // second colour starts at 4 + 125 = 129.
    ASSERT_EQ(one.size(), 4u + 5 * 25 + 4);
    EXPECT_EQ(one.substr(0, 4), one.substr(129, 4)); // same colour after the outline
    const char letters[] = "OQQQQ";
    // The outline moves to the first corner, draws to that same corner, then visits the other two
    // and closes.
    const int verts[] = { 1, 1, 3, 2, 1 };
    for (int k = 0; k < 5; k++) {
        size_t off = 4 + 25 * k;
        EXPECT_EQ(one[off], letters[k]);
        const kon::ON_3dPoint &p = *f.m.points[verts[k]];
        EXPECT_EQ(be_double(one, off + 1), p.x);
        EXPECT_EQ(be_double(one, off + 9), p.y);
        EXPECT_EQ(be_double(one, off + 17), p.z);
    }
    ASSERT_TRUE(f.m.plot_mesh("mesh.plot3"));
    // One leading colour, then 125 bytes of outline and 4 of colour per triangle: 4 + 2 * 129 =
    // 262.
    EXPECT_EQ(kbmtest::slurp(dir + "/mesh.plot3").size(), 4u + 2 * 129);
    kbm::mesh_tri_set set(f.m.tris.begin(), f.m.tris.end());
    ASSERT_TRUE(f.m.plot_tris(set, "set.plot3"));
    EXPECT_EQ(kbmtest::slurp(dir + "/set.plot3").size(), 4u + 2 * 129);
    EXPECT_FALSE(f.m.plot_mesh("mesh.plot3")); // never over an existing file
    EXPECT_EQ(kbmtest::slurp(dir + "/mesh.plot3").size(), 4u + 2 * 129);
    remove_dir(dir, { "one.plot3", "mesh.plot3", "set.plot3" });
}

TEST(MeshDump, PolygonPlotsDrawTheRingAndCrosses)
{
    std::string dir = kbmtest::temp_dir("meshdump");
    ASSERT_FALSE(dir.empty());
    loop_polygon lp;
    const double sq[4][2] = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };
    for (int i = 0; i < 4; i++)
        lp.add_polygon_point(kon::ON_2dPoint(sq[i][0], sq[i][1]), i);
    // The modulo closes the ring with edge 3-0.
    for (int i = 0; i < 4; i++)
        lp.add_edge(i, (i + 1) % 4);
    lp.interior_points.insert(lp.add_polygon_point(kon::ON_2dPoint(5, 5), 4));
    lp.target_points.insert(lp.add_polygon_point(kon::ON_2dPoint(20, 5), 5));
    EXPECT_FALSE(lp.plot(nullptr, "p.plot3"));
    ASSERT_TRUE(lp.plot(dir.c_str(), "p.plot3"));
    std::string b = kbmtest::slurp(dir + "/p.plot3");
    // Colour, ring (move + 5 continues: the first edge's end twice), then
    // green and red colours with a 9-command cross each.
    ASSERT_EQ(b.size(), 4u + 6 * 25 + 4 + 9 * 25 + 4 + 9 * 25);
    const double ring[6][2] = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 }, { 10, 0 } };
    for (int k = 0; k < 6; k++) {
        size_t off = 4 + 25 * k;
        EXPECT_EQ(b[off], k == 0 ? 'O' : 'Q');
        EXPECT_EQ(be_double(b, off + 1), ring[k][0]) << k;
        EXPECT_EQ(be_double(b, off + 9), ring[k][1]) << k;
        EXPECT_EQ(be_double(b, off + 17), 0.0);
    }
    size_t green = 4 + 6 * 25;
    // The explicit length 4 is needed: built from the bare literal, the string would end at the
    // first zero byte.
    EXPECT_EQ(b.substr(green, 4), std::string("C\x00\xff\x00", 4));
    // The arm offset is a hundredth of the diagonal of the ring's 10 x 10 box, about 0.1414.
    // Counting the target point at x = 20 would give sqrt(500) instead.
    double s = 0.01 * std::sqrt(200.0);
    EXPECT_EQ(be_double(b, green + 4 + 1), 5.0);
    EXPECT_NEAR(be_double(b, green + 4 + 25 + 1), 5.0 + s, 1e-12);
    EXPECT_NEAR(be_double(b, green + 4 + 25 + 9), 5.0 + s, 1e-12);
    size_t red = green + 4 + 9 * 25;
    EXPECT_EQ(b.substr(red, 4), std::string("C\xff\x00\x00", 4));
    EXPECT_EQ(be_double(b, red + 4 + 1), 20.0);

    // In 3-D through the projection plane (origin (1,2,3), axes y and z).
    lp.projection_plane = kon::ON_Plane(kon::ON_3dPoint(1, 2, 3), kon::ON_3dVector(0, 1, 0),
                                        kon::ON_3dVector(0, 0, 1));
    ASSERT_TRUE(lp.plot_3d(dir.c_str(), "p3.plot3"));
    std::string c = kbmtest::slurp(dir + "/p3.plot3");
    ASSERT_EQ(c.size(), b.size());
    // The second ring command is the one checked because the first, (0, 0), maps to the plane's
    // origin whatever the axes are.
    EXPECT_EQ(be_double(c, 4 + 25 + 1), 1.0); // (10, 0) -> (1, 12, 3)
    EXPECT_EQ(be_double(c, 4 + 25 + 9), 12.0);
    EXPECT_EQ(be_double(c, 4 + 25 + 17), 3.0);
    remove_dir(dir, { "p.plot3", "p3.plot3" });
}
