// Mesh assembly and audit: face meshes merged by shared point objects
// into one watertight indexed mesh, face lists, argument checks, stored
// normals written as they are (reversed faces included), vertices
// numbered by creation, and the audit's lines for each kind of defect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "boundary_fixture.h"
#include "kg/trimesh.h"
#include "watertight_check.h"

using namespace kon;

namespace {

// A box whose faces hold only their loops' triangles: the boundary set
// up, each face triangulated without interior samples (two triangles over
// its four corners).
kbmtest::state_ptr corner_box(const ON_Brep &b)
{
    // The state keeps its own copy of the brep, and everything below reads s->brep rather than b.
    // The boundary has to be set up before any face is triangulated, because the loops' triangles
    // are built on its points.
    kbmtest::state_ptr s = kbmtest::make_state(b);
    EXPECT_EQ(kbmtest::setup_boundary(*s), 0);
    for (int f = 0; f < s->brep->m_F.Count(); f++) {
        kbm::face_tri_mesh &m = s->mesh(f);
        // The face number and the reversed flag are filled in by hand before triangulate_loops
        // runs, since no full tessellation is done here.
        m.face_index = f;
        m.m_bRev = s->brep->m_F[f].m_bRev;
        EXPECT_TRUE(m.triangulate_loops()) << f;
    }
    return s;
}

// Six faces of two triangles give 12. Eight vertices can only come from merging: unmerged, the
// faces would bring 6 * 4 = 24, but each box corner is one point object shared by three faces.
TEST(MeshAssembly, BoxOfCornerTrianglesIsEightVerticesTwelveTriangles)
{
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s = corner_box(b);
    kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
    EXPECT_EQ(m.vertex_count(), 8);
    EXPECT_EQ(m.face_count(), 12);
    kbmtest::shape_truth truth = kbmtest::box_truth(1, 1, 1);
    kbmtest::expect_watertight(m, 0, &truth, 0.0);
    // The sign matters as well as the size: triangles wound inward would give -1.
    EXPECT_NEAR(kbmtest::signed_volume(m), 1.0, 1e-12);
    // The library's own test agrees.
    EXPECT_EQ(kg_trimesh_check_solid(m.vertex_count(), m.face_count(), m.vertices.data(),
                                     m.faces.data(), nullptr),
              0);
}

// The box has faces 0 to 5, so 6 is the first index past the end, and -1 and 99 lie further out on
// either side. Both lists must therefore give the same mesh: two triangles sharing a diagonal,
// hence four vertices.
TEST(MeshAssembly, FaceListExportsItsFacesOnly)
{
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s = corner_box(b);
    // Face 2 of the fixture is the side y = 0; bad entries are skipped.
    for (std::vector<int> list : { std::vector<int>{ 2 }, std::vector<int>{ -1, 2, 6, 99 } }) {
        kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true, list);
        ASSERT_EQ(m.rc, 0);
        EXPECT_EQ(m.face_count(), 2);
        EXPECT_EQ(m.vertex_count(), 4);
        for (int k = 0; k < m.vertex_count(); k++)
            EXPECT_EQ(m.vertex(k)[1], 0.0) << k;
        for (int t = 0; t < m.face_count(); t++)
            for (int k = 0; k < 3; k++) {
                // Normals have their own index list: corner k of triangle t looks up its normal
                // number in face_normals, and that normal starts at three times the number in the
                // flat array.
                const double *n = &m.normals[3 * (size_t)m.face_normals[3 * t + k]];
                // The outward direction of the side y = 0 is (0, -1, 0).
                EXPECT_NEAR(n[1], -1.0, 1e-12);
            }
    }
    // Listing only bad entries exports nothing.
    kbmtest::exported_mesh none = kbmtest::export_mesh(s.get(), true, { -5, 6 });
    // An empty result still counts as success, unlike the bad arguments tested below.
    ASSERT_EQ(none.rc, 0);
    EXPECT_EQ(none.face_count(), 0);
    EXPECT_EQ(none.vertex_count(), 0);
}

TEST(MeshAssembly, BadArgumentsAllocateNothing)
{
    ON_Brep b;
    kontest::build_box(b);
    kbmtest::state_ptr s = corner_box(b);
    kbmtest::state_ptr fresh = kbmtest::make_state(b); // no working copy
    // The counts start at -7, a value no export could produce, and the pointers at null, so any
    // write to an output shows up afterwards.
    int *f = nullptr, *fn = nullptr, nf = -7, nv = -7, nfn = -7, nn = -7;
    double *v = nullptr, *n = nullptr;
    // Each row spoils one thing in an otherwise complete call. The outputs are shared by all rows
    // and never reset, so a write made by one row also fails the rows after it.
    struct {
        const char *what;
        int **faces;
        int *face_count;
        double **vertices;
        int *vertex_count;
        int **face_normals;
        int *face_normal_count;
        double **normals;
        int *normal_count;
        kbm::brep_mesher_state *st;
    } cases[] = {
        { "no faces", nullptr, &nf, &v, &nv, nullptr, nullptr, nullptr, nullptr, s.get() },
        { "no face count", &f, nullptr, &v, &nv, nullptr, nullptr, nullptr, nullptr, s.get() },
        { "no vertices", &f, &nf, nullptr, &nv, nullptr, nullptr, nullptr, nullptr, s.get() },
        { "no vertex count", &f, &nf, &v, nullptr, nullptr, nullptr, nullptr, nullptr, s.get() },
        { "face_normals without normal_count", &f, &nf, &v, &nv, &fn, &nfn, &n, nullptr, s.get() },
        { "normals only", &f, &nf, &v, &nv, nullptr, nullptr, &n, &nn, s.get() },
        { "no state", &f, &nf, &v, &nv, nullptr, nullptr, nullptr, nullptr, nullptr },
        { "no working copy", &f, &nf, &v, &nv, nullptr, nullptr, nullptr, nullptr, fresh.get() },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kbm::brep_mesher_export_mesh(c.faces, c.face_count, c.vertices, c.vertex_count,
                                               c.face_normals, c.face_normal_count, c.normals,
                                               c.normal_count, c.st, 0, nullptr),
                  kbm::MESH_EXPORT_BAD_ARGS)
            << c.what;
        EXPECT_TRUE(!f && !v && !fn && !n) << c.what;
        // Four untouched counts add up to 4 * -7 = -28; a single count reset to 0 would give -21.
        EXPECT_EQ(nf + nv + nfn + nn, -28) << c.what;
    }
}

TEST(MeshAssembly, StoredNormalsAreWrittenAsTheyAre)
{
    // Every face of the cylinder flipped (its base was reversed already):
    // stored normals were turned when made, so each exported normal is the
    // face's outward one and never turned a second time.
    for (bool flip : { false, true }) {
        ON_Brep b;
        kontest::build_cylinder(b, 1.5, 4.0);
        if (flip)
            for (int fi = 0; fi < b.m_F.Count(); fi++)
                b.FlipFace(b.m_F[fi]);
        kbmtest::state_ptr s = kbmtest::make_state(b, 0.05);
        // Any result short of outright failure will do, as only the normals are examined here.
        ASSERT_NE(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_FAIL);
        kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
        ASSERT_EQ(m.rc, 0);
        int with_stored = 0, differing = 0;
        for (int fi = 0; fi < s->brep->m_F.Count(); fi++) {
            kbm::face_tri_mesh &fm = s->mesh(fi);
            // normal_map leads from a vertex index of this face to an index into the face's
            // normals. The vertex index also selects the point object, which is the link to the
            // exported mesh.
            for (auto &kv : fm.normal_map) {
                // Triangles use a point's first vertex; a later vertex of
                // the same point (a seam's) is in none.
                if (fm.point_index[fm.points[kv.first]] != kv.first)
                    continue;
                ON_3dVector *stored = fm.normals[kv.second];
                // export_points is keyed by exported number, so finding the number of a given
                // point takes a search by value. Points that were not exported are passed over.
                auto at = s->export_points.end();
                for (auto it = s->export_points.begin(); it != s->export_points.end(); ++it)
                    if (it->second == fm.points[kv.first])
                        at = it;
                if (at == s->export_points.end())
                    continue;
                // Some corner of this face at this vertex carries exactly
                // the stored vector.
                bool found = false;
                for (int t = 0; t < m.face_count() && !found; t++)
                    for (int k = 0; k < 3; k++)
                        if (m.faces[3 * t + k] == at->first) {
                            // The comparison is exact, without tolerance: a stored vector is
                            // expected to arrive unchanged, and one turned round again would
                            // differ in sign.
                            const double *n = &m.normals[3 * (size_t)m.face_normals[3 * t + k]];
                            if (n[0] == stored->x && n[1] == stored->y && n[2] == stored->z)
                                found = true;
                        }
                with_stored++;
                differing += !found;
            }
        }
        // Without this check the test would pass even if every vertex had been skipped and nothing
        // compared.
        EXPECT_GT(with_stored, 0);
        EXPECT_EQ(differing, 0) << "flip " << flip;
    }
}

TEST(MeshAssembly, VerticesAreNumberedByCreation)
{
    std::unique_ptr<ON_Brep> b(kontest::build_torus(3, 1));
    kbmtest::state_ptr s = kbmtest::make_state(*b, 0.2);
    ASSERT_EQ(kbm::brep_mesher_tessellate(s.get(), 0, nullptr), kbm::MESH_SOLID);
    kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), false);
    // Maps each point object to its position in all_points, which stands for the order of
    // creation.
    std::map<const ON_3dPoint *, size_t> rank;
    for (size_t k = 0; k < s->all_points.size(); k++)
        rank[s->all_points[k]] = k;
    ASSERT_EQ((int)s->export_points.size(), m.vertex_count());
    for (int k = 0; k < m.vertex_count(); k++) {
        // Indexing export_points with a missing number would insert a null pointer; the rank check
        // that follows stops the test before p is read.
        const ON_3dPoint *p = s->export_points[k];
        ASSERT_TRUE(rank.count(p)) << k;
        EXPECT_EQ(m.vertex(k)[0], p->x);
        EXPECT_EQ(m.vertex(k)[1], p->y);
        EXPECT_EQ(m.vertex(k)[2], p->z);
        // Ranks must rise strictly but may leave gaps, since only their order is compared.
        if (k > 0)
            EXPECT_LT(rank[s->export_points[k - 1]], rank[p]) << k;
    }
}

// Expected origin line of exported vertex k, written from the records.
std::string point_line(const kbm::brep_mesher_state &s, int k)
{
    // Both lookups throw when the entry is missing, so this helper may only be used for a vertex
    // that still has its number and its origin record.
    const kbm::point_audit &a = *s.point_audits.at(s.export_points.at(k));
    char buf[256];
    snprintf(buf, sizeof buf, "point %d: Face(%d) Vert(%d) Trim(%d) Edge(%d) UV(%f,%f)\n", k,
             a.face_index, a.vert_index, a.trim_index, a.edge_index, a.uv.x, a.uv.y);
    return buf;
}

// Builds the expected line for triangle f under the given tag. Spacing is part of the expectation:
// two blanks after the second colon, "->" between corners and a blank before the newline.
std::string tri_line(const char *tag, int f, const kbmtest::exported_mesh &m)
{
    std::string out;
    char buf[512];
    const int *t = &m.faces[3 * (size_t)f];
    snprintf(buf, sizeof buf, "%s %d: %d %d %d :  ", tag, f, t[0], t[1], t[2]);
    out = buf;
    for (int k = 0; k < 3; k++) {
        const double *p = m.vertex(t[k]);
        snprintf(buf, sizeof buf, "%f %f %f%s", p[0], p[1], p[2], k < 2 ? "->" : " \n");
        out += buf;
    }
    return out;
}

TEST(MeshAudit, UnmatchedEdgePrintsEdgeTrianglesAndPoints)
{
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s = corner_box(b);
    kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), false);
    // Must hold before the face array is indexed: triangle 5 occupies entries 15 to 17.
    ASSERT_EQ(m.face_count(), 12);
    // The report of one unmatched edge: triangle 5's first edge.
    int a = m.faces[15], c = m.faces[16];
    // The defect record only points at this array, so it has to outlive the audit call. The zeroed
    // remainder of the record means no other kind of defect is reported.
    int edge[2] = { a, c };
    kg_trimesh_defects r;
    memset(&r, 0, sizeof r);
    r.unmatched_edge_count = 1;
    r.unmatched_edges = edge;
    std::string want = "1 unmatched edges\n";
    char buf[256];
    const double *pa = m.vertex(a), *pc = m.vertex(c);
    snprintf(buf, sizeof buf, "%d->%d: %f %f %f->%f %f %f\n", a, c, pa[0], pa[1], pa[2], pc[0],
             pc[1], pc[2]);
    want += buf;
    // A set drops repeats and sorts, so the point lines are expected once per vertex in ascending
    // number.
    std::set<int> verts;
    // The search respects direction: the neighbour across this edge runs it from c to a and does
    // not match. The modulo closes the triangle, pairing corner 2 with corner 0.
    for (int t = 0; t < m.face_count(); t++)
        for (int k = 0; k < 3; k++)
            if (m.faces[3 * t + k] == a && m.faces[3 * t + (k + 1) % 3] == c) {
                want += tri_line("eface", t, m);
                verts.insert(m.faces.begin() + 3 * t, m.faces.begin() + 3 * t + 3);
            }
    ASSERT_EQ(verts.size(), 3u); // exactly triangle 5 runs it that way
    for (int k : verts)
        want += point_line(*s, k);
    kbmtest::log_capture cap;
    kbm::audit_mesh(*s, m.face_count(), m.faces.data(), m.vertices.data(), r);
    EXPECT_EQ(cap.text, want);
}

TEST(MeshAudit, DegenerateExcessAndMisorientedDefects)
{
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s = corner_box(b);
    kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), false);
    // Triangle 3 made degenerate by hand.
    m.faces[10] = m.faces[9];
    // Triangle 3 occupies entries 9 to 11, and its first two corners are now the same vertex.
    int dfaces[1] = { 3 };
    // The first edge of triangle 0 serves as both the excess and the misoriented edge.
    int mis[2] = { m.faces[0], m.faces[1] };
    kg_trimesh_defects r;
    memset(&r, 0, sizeof r);
    r.degenerate_face_count = 1;
    r.degenerate_faces = dfaces;
    r.excess_edge_count = 1;
    r.excess_edges = mis;
    r.misoriented_edge_count = 1;
    r.misoriented_edges = mis;
    kbmtest::log_capture cap;
    kbm::audit_mesh(*s, m.face_count(), m.faces.data(), m.vertices.data(), r);
    std::string want = "1 degenerate faces\n" + tri_line("dface", 3, m);
    // The repeated corner collapses in the set, so two point lines are expected, not three.
    for (int k : std::set<int>(m.faces.begin() + 9, m.faces.begin() + 12))
        want += point_line(*s, k);
    // Excess edges yield only this one line, with no edge listed, and the misoriented section
    // follows directly.
    want += "extra edges???\n1 misoriented edges\n";
    // Only the beginning is compared exactly; for the rest it is enough that triangle 0, which
    // contains the edge, is listed.
    EXPECT_EQ(cap.text.substr(0, want.size()), want);
    EXPECT_NE(cap.text.find("eface 0: "), std::string::npos);
}

TEST(MeshAudit, MissingMapsAreReportedLineByLine)
{
    ON_Brep b;
    kontest::build_box(b, 1, 1, 1);
    kbmtest::state_ptr s = corner_box(b);
    kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), false);
    int t0[3] = { m.faces[0], m.faces[1], m.faces[2] };
    // One vertex loses its number, one its origin record.
    s->export_points.erase(t0[0]);
    const ON_3dPoint *p1 = s->export_points.at(t0[1]);
    // The map holds plain pointers, so the record is freed before its entry is erased; erasing
    // alone would leak it.
    delete s->point_audits.at(p1);
    s->point_audits.erase(p1);
    int dfaces[1] = { 0 };
    kg_trimesh_defects r;
    memset(&r, 0, sizeof r);
    // Triangle 0 is sound; naming it as degenerate merely makes the audit print its three points.
    r.degenerate_face_count = 1;
    r.degenerate_faces = dfaces;
    kbmtest::log_capture cap;
    kbm::audit_mesh(*s, m.face_count(), m.faces.data(), m.vertices.data(), r);
    char buf[64];
    snprintf(buf, sizeof buf, "unmapped point??? %d\n", t0[0]);
    EXPECT_NE(cap.text.find(buf), std::string::npos) << cap.text;
    snprintf(buf, sizeof buf, "point with no audit info??? %d\n", t0[1]);
    EXPECT_NE(cap.text.find(buf), std::string::npos) << cap.text;
    // The third corner kept both entries, so its ordinary line must still appear: a gap at one
    // point does not end the report.
    EXPECT_NE(cap.text.find(point_line(*s, t0[2])), std::string::npos) << cap.text;
}

} // namespace
