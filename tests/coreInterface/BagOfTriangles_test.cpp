/*
 * BagOfTriangles_test.cpp: KORVID::BagOfTriangles: vertex sharing at the
 * 2^-23 tolerance, face handles and their corner normals, thickness and
 * append flags, deletes with renumbering, modes and flags, copies, and
 * what a database stores (read back through the procedural layer): the
 * clean-up of unused vertices, normals and plate data, corners on normals
 * that exist, texture tables kept through a copy added back.
 */
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/BagOfTriangles.h"
#include "coreInterface/bot_record.h"
#include "coreInterface/ConstDatabase.h"
#include "coreInterface/FileDatabase.h"
#include "ku/malloc.h"
#include "virer/db_i.h"
#include "virer/db_dir.h"
#include "virer/dirbuild.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/wdb.h"

using KORVID::BagOfTriangles;
using KORVID::Object;
using KORVID::Vector3D;

namespace {

/* The mesh stored under name in the file at path, read by the library. */
struct Stored {
    // Owns the record that was read; bot only points into it, so it is valid no longer than this
    // object lives.
    rt_db_internal in;
    const rt_bot_internal *bot = nullptr;
    // Any failure (no file, no such name, a failed read, another type) leaves bot null, which is
    // why the tests assert on bot before reading a table.
    Stored(const std::string &path, const char *name)
    {
        // Has to come before the open: when that fails the constructor returns at once, and the
        // destructor still looks at idb_ptr.
        rt_db_internal_init(&in);
        db_i *db = db_open(path.c_str(), "r");
        if (!db)
            return;
        // db_lookup searches the directory built here, so this has to run first.
        db_dirbuild(db);
        directory *dp = db_lookup(db, name, 0);
        // The type is tested before the cast. An object of another type leaves bot null, yet the
        // destructor still frees it because it goes by idb_ptr.
        if (dp && rt_db_get_internal(&in, dp, db, nullptr, nullptr) >= 0 && in.idb_type == ID_BOT)
            bot = (const rt_bot_internal *)in.idb_ptr;
        // The database is closed before a test looks at bot; what was read belongs to in.
        db_close(db);
    }
    ~Stored()
    {
        if (in.idb_ptr)
            rt_db_free_internal(&in);
    }
};

/* The mesh written as name into a new file in dir; its path. */
std::string store(const ci::ScratchDir &dir, const BagOfTriangles &mesh, const char *name)
{
    // The file is named after the mesh, so a test can store several states in one directory, as
    // "near" and "apart" do, without one file replacing the other.
    std::string path = dir.File((std::string(name) + ".g").c_str());
    KORVID::FileDatabase db;
    EXPECT_TRUE(db.Load(path.c_str()));
    // The name goes on a copy because mesh is const; the caller can go on editing its own mesh and
    // store it again under another name.
    BagOfTriangles copy(mesh);
    copy.SetName(name);
    EXPECT_TRUE(db.Add(copy));
    // db is destroyed on return, before the caller's Stored opens the same path.
    return path;
}

// Compares exactly, with no tolerance: the coordinates expected here are small whole numbers that
// a double holds exactly, so a kept vertex has to come back unchanged.
void expect_vec(const Vector3D &v, double x, double y, double z)
{
    EXPECT_EQ(v.components[0], x);
    EXPECT_EQ(v.components[1], y);
    EXPECT_EQ(v.components[2], z);
}

TEST(BagOfTriangles, CornersShareVerticesWithinTheTolerance)
{
    ci::ScratchDir dir;
    BagOfTriangles m;
    EXPECT_EQ(m.NumberOfFaces(), 0u);
    EXPECT_TRUE(m.IsValid());
    m.AddFace(Vector3D(1, 2, 3), Vector3D(4, 0, 0), Vector3D(0, 4, 0));
    // 1e-8 is below 2^-23 (about 1.19e-7), so the first corner reuses the vertex at (1, 2, 3). (0,
    // 4, 0) matches exactly, and only (0, 0, 4) is new: 3 + 1 = 4 vertices.
    m.AddFace(Vector3D(1 + 1e-8, 2, 3), Vector3D(0, 4, 0), Vector3D(0, 0, 4));
    {
        Stored s(store(dir, m, "near"), "near");
        ASSERT_NE(s.bot, nullptr);
        EXPECT_EQ(s.bot->num_vertices, 4u);
        // Entries 0 and 3 are the first corners of faces 0 and 1, the pair that differs by 1e-8.
        EXPECT_EQ(s.bot->faces[0], s.bot->faces[3]);
    }
    // 1e-6 is about eight times the tolerance, so this corner gets a vertex of its own, while the
    // other two match existing ones: 4 + 1 = 5.
    m.AddFace(Vector3D(1 + 1e-6, 2, 3), Vector3D(4, 0, 0), Vector3D(0, 0, 4));
    Stored s(store(dir, m, "apart"), "apart");
    ASSERT_NE(s.bot, nullptr);
    EXPECT_EQ(s.bot->num_vertices, 5u);
}

TEST(BagOfTriangles, FaceHandlesReadAndEditTheirCorners)
{
    ci::ScratchDir dir;
    BagOfTriangles m;
    BagOfTriangles::Face f = m.AddFace(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0));
    ASSERT_TRUE(f);
    expect_vec(f.Point(1), 1, 0, 0);
    expect_vec(f.Point(3), 0, 0, 0);
    expect_vec(f.Normal(0), 0, 0, 0); /* no normal yet */
    f.SetNormal(0, Vector3D(0, 0, 1));
    expect_vec(f.Normal(0), 0, 0, 1);
    /* the other corners were given index 0 before any normal existed */
    expect_vec(f.Normal(1), 0, 0, 1);
    // An index past the last face gives a handle that tests false, like a default-made one.
    // Reading a point through such an empty handle gives the zero vector.
    EXPECT_FALSE(m.GetFace(1));
    EXPECT_FALSE(BagOfTriangles::Face());
    expect_vec(BagOfTriangles::Face().Point(0), 0, 0, 0);

    /* moving a corner another face shares adds a vertex and keeps the old */
    BagOfTriangles::Face g = m.AddFace(Vector3D(1, 0, 0), Vector3D(1, 1, 0), Vector3D(0, 1, 0));
    g.SetPoint(0, Vector3D(1, 0, 0.5 * 1.1920928955078125e-7)); /* within: unchanged */
    expect_vec(g.Point(0), 1, 0, 0);
    // Face f still uses (1, 0, 0), so that vertex has to stay. Three vertices from f, (1, 1, 0)
    // from g and (2, 0, 0) from this move make the five expected in the stored mesh.
    g.SetPoint(0, Vector3D(2, 0, 0));
    expect_vec(f.Point(1), 1, 0, 0);
    expect_vec(g.Point(0), 2, 0, 0);
    // Without this flag storing drops the normals, and the checks on face_normals below would have
    // nothing to read.
    m.SetFacesHaveNormals(true);
    Stored s(store(dir, m, "edit"), "edit");
    ASSERT_NE(s.bot, nullptr);
    EXPECT_EQ(s.bot->num_vertices, 5u);
    /* every stored corner refers to a normal that exists */
    ASSERT_EQ(s.bot->num_face_normals, 2u);
    // num_face_normals counts faces, so two faces have 2 * 3 = 6 corner indices.
    for (int i = 0; i < 6; i++) {
        EXPECT_GE(s.bot->face_normals[i], 0);
        EXPECT_LT((size_t)s.bot->face_normals[i], s.bot->num_normals);
    }
}

TEST(BagOfTriangles, ThicknessAndAppendFlagsFollowNewFaces)
{
    BagOfTriangles m;
    BagOfTriangles::Face a = m.AddFace(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0));
    BagOfTriangles::Face b = m.AddFace(Vector3D(1, 0, 0), Vector3D(1, 1, 0), Vector3D(0, 1, 0));
    EXPECT_EQ(a.Thickness(), 0.0);
    // Before this call no face has a thickness and a reads 0. Giving one to b leaves a at 0, but a
    // face added afterwards starts at 1.0 and does not take over b's 3.0.
    b.SetThickness(3.0);
    EXPECT_EQ(a.Thickness(), 0.0);
    EXPECT_EQ(b.Thickness(), 3.0);
    BagOfTriangles::Face c = m.AddFace(Vector3D(2, 0, 0), Vector3D(3, 0, 0), Vector3D(2, 1, 0));
    EXPECT_EQ(c.Thickness(), 1.0);
    EXPECT_FALSE(c.ApendThickness());
    c.SetApendThickness(true);
    BagOfTriangles::Face d = m.AddFace(Vector3D(4, 0, 0), Vector3D(5, 0, 0), Vector3D(4, 1, 0));
    EXPECT_TRUE(d.ApendThickness()); /* a copy of the last face's flag */
    EXPECT_FALSE(a.ApendThickness());
}

TEST(BagOfTriangles, DeletingFacesRemovesTheirOwnVerticesAndRenumbers)
{
    ci::ScratchDir dir;
    BagOfTriangles one;
    one.AddFace(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0));
    // The only face has index 0, so 1 is just past the end and the call changes nothing.
    one.DeleteFace(1); /* nothing */
    EXPECT_EQ(one.NumberOfFaces(), 1u);
    one.DeleteFace(0);
    EXPECT_EQ(one.NumberOfFaces(), 0u);

    BagOfTriangles m;
    m.AddFace(Vector3D(9, 9, 9), Vector3D(1, 0, 0), Vector3D(0, 1, 0)); /* vertex 0 its own */
    m.AddFace(Vector3D(1, 0, 0), Vector3D(1, 1, 0), Vector3D(0, 1, 0));
    // Vertex 0 goes with its face, while the two vertices shared with the second face stay. That
    // face used indices 1 to 3, and with three vertices left they must become 0 to 2; an index
    // still at 3 would point past the table.
    m.DeleteFace(0);
    ASSERT_EQ(m.NumberOfFaces(), 1u);
    BagOfTriangles::Face f = m.GetFace(0);
    expect_vec(f.Point(0), 1, 0, 0);
    expect_vec(f.Point(1), 1, 1, 0);
    expect_vec(f.Point(2), 0, 1, 0);
    Stored s(store(dir, m, "left"), "left");
    ASSERT_NE(s.bot, nullptr);
    EXPECT_EQ(s.bot->num_vertices, 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_LT((size_t)s.bot->faces[i], 3u);
}

TEST(BagOfTriangles, ModesOrientationsAndFlags)
{
    ci::ScratchDir dir;
    BagOfTriangles m;
    m.SetMode(BagOfTriangles::Plate);
    EXPECT_EQ(m.Mode(), BagOfTriangles::Plate);
    // A value that SetMode does not accept leaves the mode as it was.
    m.SetMode((BagOfTriangles::BotMode)7);
    EXPECT_EQ(m.Mode(), BagOfTriangles::Plate);
    m.SetOrientation(BagOfTriangles::ClockWise);
    EXPECT_EQ(m.Orientation(), BagOfTriangles::ClockWise);
    m.SetUseFaceNormals(true);
    m.SetUseFloats(true);
    // Set and cleared again to show that clearing this flag leaves the two set just before it
    // alone.
    m.SetFacesHaveNormals(true);
    m.SetFacesHaveNormals(false);
    EXPECT_FALSE(m.FacesHaveNormals());
    EXPECT_TRUE(m.UseFaceNormals());
    EXPECT_TRUE(m.UseFloats());
    m.AddFace(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0)).SetThickness(2);
    Stored s(store(dir, m, "plate"), "plate");
    ASSERT_NE(s.bot, nullptr);
    // The numbers are written out instead of taken from the enums, so the test pins what ClockWise
    // and Plate become in the stored record.
    EXPECT_EQ(s.bot->orientation, 3);
    EXPECT_EQ(s.bot->mode, 3);
    ASSERT_NE(s.bot->thickness, nullptr);
    EXPECT_EQ(s.bot->thickness[0], 2.0);
}

TEST(BagOfTriangles, StoringDropsWhatTheModeAndFlagsDoNotUse)
{
    ci::ScratchDir dir;
    BagOfTriangles m;
    m.SetMode(BagOfTriangles::Solid);
    // Thickness, append flag and a normal are given to a mesh that is solid and has its normals
    // flag clear. The setters accept them; it is the stored record that must come out without
    // them.
    BagOfTriangles::Face f = m.AddFace(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0));
    f.SetThickness(2);
    f.SetApendThickness(true);
    f.SetNormal(0, Vector3D(0, 0, 1)); /* has_normals is clear */
    Stored s(store(dir, m, "solid"), "solid");
    ASSERT_NE(s.bot, nullptr);
    EXPECT_EQ(s.bot->thickness, nullptr);
    EXPECT_EQ(s.bot->face_mode, nullptr);
    EXPECT_EQ(s.bot->num_normals, 0u);
    EXPECT_EQ(s.bot->num_face_normals, 0u);

    /* corner normals asked for but never given: each corner on one stored
     * zero normal, none past the table */
    BagOfTriangles bare;
    bare.SetFacesHaveNormals(true);
    bare.AddFace(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0));
    bare.AddFace(Vector3D(1, 0, 0), Vector3D(1, 1, 0), Vector3D(0, 1, 0));
    Stored t(store(dir, bare, "bare"), "bare");
    ASSERT_NE(t.bot, nullptr);
    ASSERT_EQ(t.bot->num_normals, 1u);
    EXPECT_EQ(t.bot->normals[0] * t.bot->normals[0] + t.bot->normals[2] * t.bot->normals[2], 0.0);
    ASSERT_EQ(t.bot->num_face_normals, 2u);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(t.bot->face_normals[i], 0);
}

TEST(BagOfTriangles, CopiesAreIndependentAndClonesUnnamed)
{
    BagOfTriangles m;
    m.SetName("mesh");
    m.AddFace(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0));
    // Clone gives up the name, whereas the assignment below keeps it.
    Object *c = m.Clone();
    BagOfTriangles *copy = static_cast<BagOfTriangles *>(c);
    EXPECT_TRUE(copy->Name() == nullptr || copy->Name()[0] == 0);
    ASSERT_EQ(copy->NumberOfFaces(), 1u);
    // Moves a corner of the original after the clone was made. If the two shared a vertex table,
    // the clone would read (5, 5, 5) as well.
    m.GetFace(0).SetPoint(0, Vector3D(5, 5, 5));
    expect_vec(copy->GetFace(0).Point(0), 0, 0, 0);
    BagOfTriangles assigned;
    assigned = m;
    EXPECT_STREQ(assigned.Name(), "mesh");
    expect_vec(assigned.GetFace(0).Point(0), 5, 5, 5);
    // copy is the same object as c, so neither may be used after this.
    c->Destroy();
}

/* Keeps a copy of the mesh a Get hands out. */
class TakeCopy : public KORVID::ConstDatabase::ObjectCallback {
  public:
    // Stays null if the callback is never called. Otherwise the test owns the clone and has to
    // call Destroy on it.
    BagOfTriangles *copy = nullptr;
    void operator()(const Object &object) override
    {
        // The cast does not check the type, so this callback is only for names known to hold a
        // mesh.
        copy = static_cast<BagOfTriangles *>(object.Clone());
    }
};

TEST(BagOfTriangles, TextureTablesSurviveACopyAddedBack)
{
    ci::ScratchDir dir;
    std::string path = dir.File("tex.g");
    {
        /* a mesh with texture tables, written by the library itself */
        rt_wdb *w = wdb_fopen(path.c_str());
        ASSERT_NE(w, nullptr);
        // Zeroed memory leaves the tables not filled in below, such as normals and thickness, null
        // with a count of 0.
        rt_bot_internal *bot = (rt_bot_internal *)ku_calloc(1, sizeof(*bot), "test bot");
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->mode = RT_BOT_SURFACE;
        bot->orientation = RT_BOT_UNORIENTED;
        bot->bot_flags = RT_BOT_HAS_UVS;
        bot->num_vertices = 3;
        bot->vertices = (double *)ku_malloc(sizeof(double) * 9, "test v");
        const double v[9] = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
        memcpy(bot->vertices, v, sizeof(v));
        bot->num_faces = 1;
        bot->faces = (int *)ku_malloc(sizeof(int) * 3, "test f");
        bot->faces[0] = 0;
        bot->faces[1] = 1;
        bot->faces[2] = 2;
        bot->num_uvs = 3;
        bot->uvs = (double *)ku_malloc(sizeof(double) * 9, "test uv");
        const double uv[9] = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
        memcpy(bot->uvs, uv, sizeof(uv));
        bot->num_face_uvs = 1;
        bot->face_uvs = (int *)ku_malloc(sizeof(int) * 3, "test fuv");
        bot->face_uvs[0] = 0;
        bot->face_uvs[1] = 1;
        bot->face_uvs[2] = 2;
        ASSERT_EQ(wdb_export(w, "tex", bot, ID_BOT, 1.0), 0);
        // Closed before the FileDatabase below loads the same path.
        wdb_close(w);
    }
    {
        // The inner block ends the life of db before the two Stored objects open the file.
        KORVID::FileDatabase db;
        ASSERT_TRUE(db.Load(path.c_str()));
        TakeCopy take;
        db.Get("tex", take);
        ASSERT_NE(take.copy, nullptr);
        // A new name puts the copy beside the original, so that both can be read back and
        // compared.
        take.copy->SetName("tex2");
        EXPECT_TRUE(db.Add(*take.copy));
        take.copy->Destroy();
    }
    Stored a(path, "tex"), b(path, "tex2");
    ASSERT_NE(a.bot, nullptr);
    ASSERT_NE(b.bot, nullptr);
    ASSERT_EQ(b.bot->num_uvs, 3u);
    ASSERT_EQ(b.bot->num_face_uvs, 1u);
    // Each texture vertex takes three doubles, so entry 3 is the first component of the second
    // one, written as 1 above.
    EXPECT_EQ(b.bot->uvs[3], 1.0);
    EXPECT_EQ(b.bot->face_uvs[2], 2);
    EXPECT_EQ(a.bot->num_uvs, 3u);
}

/* ---- the vertex cache gives the scan's mesh ----
 * A reference record edited through the scanning record operations, the
 * way the handles edit theirs, must end byte for byte like the object's
 * (which shares through its grid cache), on meshes whose points sit on,
 * just inside and just outside the tolerance of each other, across cell
 * borders, with corner moves and deletes that renumber in between. */

struct ScanMesh {
    rt_bot_internal *bot;
    ScanMesh()
    {
        // Starts as an empty record with null tables and zero counts, which the reallocation in
        // AddFace and the zero checks in same_tables rely on.
        bot = (rt_bot_internal *)ku_calloc(1, sizeof(rt_bot_internal), "test scan mesh");
        bot->magic = RT_BOT_INTERNAL_MAGIC;
    }
    ~ScanMesh()
    {
        // Releases what the record holds; the struct itself was allocated separately and is freed
        // after it.
        KORVID::CleanBotInternal(bot);
        ku_free(bot, "test scan mesh");
    }
    void AddFace(const double p[3][3])
    {
        size_t n = bot->num_faces;
        bot->faces = (int *)ku_realloc(bot->faces, sizeof(int) * 3 * (n + 1), "test faces");
        for (int k = 0; k < 3; k++)
            bot->faces[3 * n + k] = KORVID::bot_record::AddVertex(bot, p[k]);
        // Raised only once the three corners are filled in, so that while AddVertex runs the
        // record does not count a face whose indices are unset.
        bot->num_faces = n + 1;
    }
    void SetPoint(size_t f, int k, const double p[3])
    {
        int v = bot->faces[3 * f + k];
        // A move within the tolerance changes nothing, as with a face handle's SetPoint.
        if (KORVID::bot_record::Same(bot->vertices + 3 * v, p))
            return;
        // Removal comes first because it can renumber the vertices. An index obtained from
        // AddVertex beforehand would not yet be in the face table and could be out of date once it
        // was written there.
        KORVID::bot_record::RemoveVertex(bot, v);
        bot->faces[3 * f + k] = KORVID::bot_record::AddVertex(bot, p);
    }
    void DeleteFace(size_t f)
    {
        // The index is read from the table again on each pass, since removing one vertex can
        // renumber the corners still to come. Three indices saved up front could go stale after
        // the first removal.
        for (int k = 0; k < 3; k++)
            KORVID::bot_record::RemoveVertex(bot, bot->faces[3 * f + k]);
        // Comes last because the loop above still needs the face's corner indices.
        KORVID::bot_record::RemoveFace(bot, f);
    }
};

// The counts are compared first, so the sizes taken from a hold for b too, and an empty table is
// never passed to memcmp. Comparing bytes is stricter than ==: 0.0 and -0.0 count as different.
// Only vertices and faces are compared.
bool same_tables(const rt_bot_internal *a, const rt_bot_internal *b)
{
    return a->num_vertices == b->num_vertices && a->num_faces == b->num_faces &&
           (a->num_vertices == 0 || memcmp(a->vertices, b->vertices, sizeof(double) * 3 * a->num_vertices) == 0) &&
           (a->num_faces == 0 || memcmp(a->faces, b->faces, sizeof(int) * 3 * a->num_faces) == 0);
}

TEST(BagOfTrianglesCache, GivesTheScansMeshOnNearCoincidentPoints)
{
    const double tol = 1.0 / 8388608.0; /* 2^-23 */
    // Sharing is not transitive, which makes the order of the search matter. Around 0, points at
    // 0.99 tol and -0.99 tol each lie within tolerance of 0 but 1.98 tol from each other, so a
    // point at 0 may match either. The cache has to pick the same vertex as the scan, not just a
    // near one.
    const double jitter[] = { 0, 0.4 * tol, -0.4 * tol, 0.99 * tol, -0.99 * tol, tol, -tol, 1.5 * tol, 3 * tol };
    // Values on both sides of zero and one large one. Near 1e6 doubles are 2^-33 apart, so the
    // tolerance is still 1024 steps there and the jitter is not rounded away.
    const double base[] = { 0, 1, -1, 0.5, 1e6, -3.25 };
    struct Case {
        uint32_t seed;
        size_t faces;
        bool edits;
    } cases[] = { { 1, 400, false }, { 2, 400, true }, { 3, 1500, true }, { 4, 60, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        uint32_t s = c.seed * 2654435761u + 1;
        // A small generator on unsigned arithmetic, which wraps by definition. The low 8 bits are
        // shifted out because in such a generator they repeat after short periods. n must not be
        // 0.
        auto next = [&s](uint32_t n) {
            s = s * 1664525u + 1013904223u;
            return (s >> 8) % n;
        };
        // Each coordinate is a base value plus a jitter and, one time in four, a further 0, 2 or 4
        // tolerances. With only six bases, points keep landing near earlier ones.
        auto point = [&](double p[3]) {
            for (int k = 0; k < 3; k++)
                p[k] = base[next(6)] + jitter[next(9)] + (next(4) == 0 ? 2 * tol * next(3) : 0);
        };
        BagOfTriangles mesh;
        ScanMesh scan;
        rt_bot_internal *rec = nullptr;
        for (size_t i = 0; i < c.faces; i++) {
            double p[3][3];
            point(p[0]);
            point(p[1]);
            point(p[2]);
            BagOfTriangles::Face f =
                mesh.AddFace(Vector3D(p[0][0], p[0][1], p[0][2]), Vector3D(p[1][0], p[1][1], p[1][2]),
                             Vector3D(p[2][0], p[2][1], p[2][2]));
            scan.AddFace(p);
            // The handle converts to a pointer to the mesh's own record, so the edits made below
            // through mesh show up in rec when it is compared. It is fetched again after each
            // added face.
            rec = (rt_bot_internal *)(void *)f;
            if (c.edits && next(5) == 0) { /* a corner moved behind the cache */
                // A face was just added, so the count is at least 1 and the modulus in next cannot
                // be zero; the same holds for the delete below. The choice is drawn once and
                // applied to both meshes.
                size_t at = next((uint32_t)mesh.NumberOfFaces());
                int k = (int)next(3);
                double q[3];
                point(q);
                mesh.GetFace(at).SetPoint((size_t)k, Vector3D(q[0], q[1], q[2]));
                scan.SetPoint(at, k, q);
            }
            if (c.edits && next(7) == 0) {
                size_t at = next((uint32_t)mesh.NumberOfFaces());
                mesh.DeleteFace(at);
                scan.DeleteFace(at);
            }
            ASSERT_NE(rec, nullptr);
            // Compared after each round, so a failure names the first face at which the two meshes
            // part instead of only a difference at the end.
            ASSERT_TRUE(same_tables(rec, scan.bot)) << "after face " << i;
        }
        // With no sharing, 400 faces would need 1200 vertices; a smaller count shows that the
        // comparison did exercise shared points.
        EXPECT_LT(rec->num_vertices, 3 * c.faces); /* points were shared */
        BagOfTriangles copy(mesh); /* a copy builds its own cache */
        // The first two points lie close to base values used above, so they may match vertices
        // carried over in the copy. No generated coordinate comes near 7, so the third must be
        // added as new.
        double p[3][3] = { { 1, 1, 1 }, { 0.5 + 0.5 * tol, 0, 0 }, { 1e6, -1, 7 } };
        BagOfTriangles::Face f = copy.AddFace(Vector3D(1, 1, 1), Vector3D(0.5 + 0.5 * tol, 0, 0), Vector3D(1e6, -1, 7));
        // From here scan matches copy and no longer mesh, which did not get this face.
        scan.AddFace(p);
        EXPECT_TRUE(same_tables((rt_bot_internal *)(void *)f, scan.bot));
    }
}

} // namespace
