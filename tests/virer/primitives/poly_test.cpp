/*
 * poly_test.cpp: the polysolid: its version 4 granules against layouts
 * written out by hand (refusals included), describe, preparation and the
 * shot (doubled hits at shared diagonals, grazed edges, odd counts
 * repaired, the nearest hits kept when there are too many), the wireframe
 * and the tessellation checked as an independent closed shell.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/poly.h"
#include "virer/rtg.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"
#include "poly_test_util.h"
#include "prim_ray_test_util.h"
#include "shell_check.h"

namespace {

// Holds an internal form that is either filled with a record of the given faces or left empty for
// an import to fill, and frees what it holds at the end of the scope.
struct PgForm {
    struct rt_db_internal in;
    explicit PgForm(const std::vector<PgFace> &faces)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_POLY;
        in.idb_meth = &OBJ[ID_POLY];
        // The record passes to the form here and is released through the ID_POLY row by the
        // destructor.
        in.idb_ptr = pg_record(faces);
    }
    PgForm()
    {
        // Leaves out the type and method table, since import() is expected to set them on success.
        rt_db_internal_init(&in);
    }
    struct rt_pg_internal *pg() const
    {
        // Null until an import has succeeded, so tests assert the import's result before they use
        // it.
        return (struct rt_pg_internal *)in.idb_ptr;
    }
    ~PgForm()
    {
        // A refused import leaves idb_ptr null, and then there is no record to release.
        if (in.idb_ptr)
            rt_db_free_internal(&in);
    }
};

/* A face granule of n vertices (count byte n) at (k, k + 1, k + 2) with
 * normals (0, 0, k). */
ot_bytes face_granule(int n, char id = 'Q')
{
    // One granule is 128 bytes: the id at 0, the count at 1, up to five vertices of 12 bytes from
    // 4 to 63, and their normals from 64 to 123. Everything not set stays zero.
    ot_bytes g(128, 0);
    g[0] = (uint8_t)id;
    // The count is stored as a signed byte, so -3 becomes 0xFD.
    g[1] = (uint8_t)(int8_t)n;
    // Stops at five vertices because a sixth would run into the normals at byte 64. A count of 6
    // therefore changes only the count byte, and a negative count writes no vertex at all.
    for (int k = 0; k < n && k < 5; k++) {
        for (int c = 0; c < 3; c++)
            ot_put_float(&g[4 + 12 * k + 4 * c], (float)(k + c), false);
        // Only z is set, at offset 8 of the normal's 12 bytes, so each normal tells which vertex
        // it belongs to.
        ot_put_float(&g[64 + 12 * k + 8], (float)k, false);
    }
    return g;
}

ot_bytes object(const std::vector<ot_bytes> &faces)
{
    // The header is a full granule of its own, so an object of n faces takes 128 * (n + 1) bytes.
    ot_bytes img(128, 0);
    img[0] = 'P';
    for (auto &f : faces)
        ot_append(img, f);
    return img;
}

int import(PgForm *f, const ot_bytes &img, const fastf_t *mat = nullptr)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_nbytes = img.size();
    // The external only borrows the bytes of img and must not be freed; the cast is needed because
    // its buffer pointer is not const.
    ext.ext_buf = const_cast<uint8_t *>(img.data());
    return rt_pg_import4(&f->in, &ext, mat, nullptr, nullptr);
}

TEST(PolyStorage, ReadsFacesOfThreeToFiveVertices)
{
    PgForm f;
    kt::LogCapture log;
    // The largest face stands in the middle, so max_npts has to be a true maximum and not the
    // count of the first or last face.
    ASSERT_EQ(import(&f, object({ face_granule(3), face_granule(5), face_granule(4) })), 0);
    ASSERT_EQ(f.pg()->npoly, 3u);
    EXPECT_EQ(f.pg()->max_npts, 5u);
    EXPECT_EQ(f.pg()->poly[1].npts, 5u);
    // Index 3 * 4 + 2 is the z of the fifth vertex: 4 + 2 = 6 for the position and 4 for the
    // normal.
    EXPECT_EQ(f.pg()->poly[1].verts[3 * 4 + 2], 6.0);
    EXPECT_EQ(f.pg()->poly[1].norms[3 * 4 + 2], 4.0);
    EXPECT_EQ(f.in.idb_type, ID_POLY);

    /* placed: points move with the matrix, normals turn and divide by [15] */
    mat_t m = { 2, 0, 0, 10, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1 };
    // Vertex 1 is (1, 2, 3), so its x becomes 2 * 1 + 10 = 12. Its normal (0, 0, 1) is doubled to
    // z = 2 and is neither shifted nor brought back to unit length.
    PgForm g;
    ASSERT_EQ(import(&g, object({ face_granule(3) }), m), 0);
    EXPECT_EQ(g.pg()->poly[0].verts[3], 12.0);
    EXPECT_EQ(g.pg()->poly[0].norms[5], 2.0);
}

TEST(PolyStorage, RefusesMalformedObjectsWithTheirMessages)
{
    // A sound object apart from its first byte, so only the header's id can be the cause of the
    // refusal.
    ot_bytes bad_head = object({ face_granule(3) });
    bad_head[0] = 'X';
    struct Case {
        const char *what;
        ot_bytes img;
        const char *msg;
    } cases[] = {
        { "header only", object({}), "rt_pg_import4: polysolid with no polygons!\n" },
        { "not P", bad_head, "rt_pg_import4: defective header record\n" },
        { "shorter than a granule", ot_bytes(10, 'P'), "rt_pg_import4: defective header record\n" },
        { "all two-vertex", object({ face_granule(2), face_granule(2) }),
          "rt_pg_import4: polysolid with all polygons of less than 2 vertices!\n" },
        { "not Q", object({ face_granule(3), face_granule(3, 'R') }),
          "rt_pg_import4: defective data record\n" },
        { "count 0", object({ face_granule(3), face_granule(0) }),
          "rt_pg_import4: defective data record\n" },
        { "count 6", object({ face_granule(6) }), "rt_pg_import4: defective data record\n" },
        { "count -3", object({ face_granule(3), face_granule(-3) }),
          "rt_pg_import4: defective data record\n" },
    };
    // Ten bytes of 'P' have the right id but not a whole header granule, so the length counts as
    // well. In the rows where a good face comes first, one bad granule still rejects the entire
    // object.
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        PgForm f;
        kt::LogCapture log;
        EXPECT_EQ(import(&f, c.img), RT_PG_BAD);
        EXPECT_NE(log.text.find(c.msg), std::string::npos) << log.text;
        // Faces already read before the bad granule must not be left on the form.
        EXPECT_EQ(f.in.idb_ptr, nullptr);
    }
}

TEST(PolyStorage, WritesGranulesAndRefusesFacesItCannotHold)
{
    // The four points do not lie in one plane, and the writer accepts them: it stores vertices
    // without checking that a face is flat.
    std::vector<PgFace> faces = { { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 1, 1, 1 } } };
    PgForm f(faces);
    f.pg()->poly[0].norms[0] = 1.0;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    {
        kt::LogCapture log;
        // The notice about the primitive is only logged; the export still succeeds and returns 0.
        // The factor 25.4 is applied to the vertices on the way out.
        ASSERT_EQ(rt_pg_export4(&ext, &f.in, 25.4, nullptr, nullptr), 0);
        EXPECT_NE(log.text.find("DEPRECATED:  The 'poly' primitive is no longer supported.  Use "
                                "the 'bot' or 'nmg' polygonal mesh instead.\n\tTo convert "
                                "polysolids to BOT primitives, use 'vormend'.\n"),
                  std::string::npos);
    }
    ASSERT_EQ(ext.ext_nbytes, 256u);
    // The expected image starts as zeros, so the comparison also requires the two bytes after the
    // count, the empty fifth vertex and the tail of the granule to be zero.
    ot_bytes want(256, 0);
    want[0] = 'P';
    want[128] = 'Q';
    want[129] = 4;
    for (size_t k = 0; k < 4; k++)
        for (int c = 0; c < 3; c++)
            ot_put_float(&want[128 + 4 + 12 * k + 4 * c], (float)(faces[0][k][c] * 25.4), false);
    ot_put_float(&want[128 + 64], 1.0f, false); /* the normal is not scaled */
    EXPECT_EQ(ot_bytes(ext.ext_buf, ext.ext_buf + 256), want);

    PgForm back;
    // Reads the written bytes back to show that the writer's granules are ones the reader accepts.
    ASSERT_EQ(import(&back, ot_bytes(ext.ext_buf, ext.ext_buf + 256)), 0);
    EXPECT_EQ(back.pg()->poly[0].npts, 4u);
    ku_free_external(&ext);

    // Six vertices are fine in memory, but a granule has room for five, since 5 * 12 bytes fill
    // the space between offsets 4 and 64.
    PgForm six(
        { { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 1, 0 }, { 1, 2, 0 }, { 0, 2, 0 }, { -1, 1, 0 } } });
    kt::LogCapture log;
    struct ku_external e6 = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_pg_export4(&e6, &six.in, 1.0, nullptr, nullptr), RT_PG_BAD);
    EXPECT_EQ(log.text, "rt_pg_export4:  unable to support npts=6\n");
    // The refusal must leave the external empty, so there is nothing for the caller to free.
    EXPECT_EQ(e6.ext_buf, nullptr);
}

TEST(PolyText, DescribesCountsAndVertices)
{
    PgForm f({ { { 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 1e-9 } } });
    f.pg()->poly[0].norms[2] = 1.0;
    struct ku_vls v = KU_VLS_INIT_ZERO;
    // With the third argument at 0 the text stops after the counts and the first vertex; with 1
    // each face follows with its vertices and normals.
    ASSERT_EQ(rt_pg_describe(&v, &f.in, 0, 1.0), 0);
    EXPECT_EQ(ot_vls(&v), "polygon solid with no topology (POLY)\n\t1 polygons (faces)\n"
                          "\tMost complex face has 3 vertices\n\tFirst vertex (1, 2, 3)\n");
    // The factor 2 scales normals as well as vertices, so N prints as (0, 0, 2). The coordinate
    // 1e-9 prints as a plain 0 and not as 2e-09.
    ASSERT_EQ(rt_pg_describe(&v, &f.in, 1, 2.0), 0);
    EXPECT_EQ(ot_vls(&v), "polygon solid with no topology (POLY)\n\t1 polygons (faces)\n"
                          "\tMost complex face has 3 vertices\n\tFirst vertex (2, 4, 6)\n"
                          "\tPolygon 0: (3 pts)\n"
                          "\t\tV (2, 4, 6)\n\t\t N (0, 0, 2)\n"
                          "\t\tV (8, 10, 12)\n\t\t N (0, 0, 0)\n"
                          "\t\tV (14, 16, 0)\n\t\t N (0, 0, 0)\n");
    point_t mn, mx;
    ASSERT_EQ(rt_pg_bbox(&f.in, &mn, &mx, nullptr), 0);
    EXPECT_EQ(mn[0], 1.0);
    EXPECT_EQ(mx[1], 8.0);
}

/* Segments of one shot, as (in, out) distances, and the slot's result. */
struct Shot {
    // The slot counts hits and not segments, so one segment gives 2 and a miss gives 0.
    int result;
    std::vector<std::pair<double, double>> segs;
    // Negative at an entry, where the normal faces the ray, and positive at an exit.
    std::vector<std::pair<double, double>> in_out_dn; /* D . N at in and out */
};

Shot shoot(PrimSolid &s, const double pt[3], const double dir[3])
{
    PrimShot sh;
    sh.aim(pt, dir);
    Shot r;
    // Distances and normals are copied into r while sh is still alive, so the tests can keep the
    // result of a shot after its application and segments are gone.
    auto segs = sh.shoot(s, &r.result);
    for (struct seg *sp : segs) {
        r.segs.push_back({ sp->seg_in.hit_dist, sp->seg_out.hit_dist });
        r.in_out_dn.push_back({ KN_VDOT(sp->seg_in.hit_normal, sh.ap.a_ray.r_dir),
                                KN_VDOT(sp->seg_out.hit_normal, sh.ap.a_ray.r_dir) });
    }
    return r;
}

TEST(PolyRay, CubeGivesOneSegmentPerCrossingRay)
{
    PrimSolid s(ID_POLY, pg_record(pg_cube()));
    ASSERT_EQ(s.prep(), 0);
    // The unit cube's bounding radius is half its space diagonal, about 0.866.
    EXPECT_NEAR(s.st.st_bradius, sqrt(3.0) / 2, 1e-12);
    const double up[3] = { 0, 0, 1 };
    struct Case {
        const char *what;
        double x, y;
    } cases[] = {
        { "away from diagonals", 0.3, 0.6 },
        { "through both faces' diagonals", 0.5, 0.5 },
        { "through a corner-to-corner diagonal end", 0.25, 0.25 },
    };
    // Faces are split into triangles, and a ray on the shared diagonal meets two of them at one
    // distance. These must count as one hit, or the pairing of entries and exits would go wrong.
    // The point (0.3, 0.6) lies on neither diagonal of the square, while the other two have x = y.
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        const double pt[3] = { c.x, c.y, -2 };
        Shot r = shoot(s, pt, up);
        EXPECT_EQ(r.result, 2);
        ASSERT_EQ(r.segs.size(), 1u);
        // From z = -2 the ray meets the bottom at distance 2 and the top at 3.
        EXPECT_NEAR(r.segs[0].first, 2, 1e-12);
        EXPECT_NEAR(r.segs[0].second, 3, 1e-12);
        EXPECT_NEAR(r.in_out_dn[0].first, -1, 1e-12);
        EXPECT_NEAR(r.in_out_dn[0].second, 1, 1e-12);
    }
    const double miss[3] = { 1.5, 0.5, -2 };
    EXPECT_EQ(shoot(s, miss, up).result, 0);
}

TEST(PolyRay, GrazedEdgeKeepsAZeroLengthSegment)
{
    /* a prism whose two roof faces meet in the ridge x = 0, z = 1 */
    const std::vector<PgFace> prism = {
        { { -1, 0, 0 }, { 0, 0, 1 }, { 0, 1, 1 }, { -1, 1, 0 } },
        { { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 1 }, { 0, 0, 1 } },
        { { -1, 0, 0 }, { -1, 1, 0 }, { 1, 1, 0 }, { 1, 0, 0 } },
        { { -1, 0, 0 }, { 1, 0, 0 }, { 0, 0, 1 } },
        { { -1, 1, 0 }, { 0, 1, 1 }, { 1, 1, 0 } },
    };
    PrimSolid s(ID_POLY, pg_record(prism));
    ASSERT_EQ(s.prep(), 0);
    /* enters the left roof and leaves the right one on the ridge */
    const double pt[3] = { -2, 0.25, 1 }, dir[3] = { 1, 0, 0 };
    // At z = 1 the ray touches the solid only at x = 0, so both roof faces are hit at distance 2.
    // One hit is an entry and the other an exit, so they must not be merged the way doubled hits
    // on a diagonal are.
    Shot r = shoot(s, pt, dir);
    EXPECT_EQ(r.result, 2);
    ASSERT_EQ(r.segs.size(), 1u);
    EXPECT_NEAR(r.segs[0].first, 2, 1e-9);
    EXPECT_NEAR(r.segs[0].second, 2, 1e-9);
}

TEST(PolyRay, RepairsEntryEntryExitToTwoSegments)
{
    // Two entries in a row, then an exit, at distances 1, 2 and 3 from the ray's start at z = -1.
    PrimSolid s(ID_POLY,
                pg_record({ pg_square(0, true), pg_square(1, true), pg_square(2, false) }));
    ASSERT_EQ(s.prep(), 0);
    const double pt[3] = { 0.3, 0.6, -1 }, up[3] = { 0, 0, 1 };
    kt::LogCapture log;
    Shot r = shoot(s, pt, up);
    // An exit is added at distance 1 with its normal turned along the ray, which makes four hits:
    // a segment of no length from 1 to 1, then one from 2 to 3.
    EXPECT_EQ(r.result, 4);
    ASSERT_EQ(r.segs.size(), 2u);
    EXPECT_NEAR(r.segs[0].first, 1, 1e-12);
    EXPECT_NEAR(r.segs[0].second, 1, 1e-12); /* the fictitious exit */
    EXPECT_NEAR(r.in_out_dn[0].second, 1, 1e-12);
    EXPECT_NEAR(r.segs[1].first, 2, 1e-12);
    EXPECT_NEAR(r.segs[1].second, 3, 1e-12);
}

TEST(PolyRay, KeepsTheNearestHitsWhenThereAreTooMany)
{
    // Squares at z = 0 to 129, entries and exits in turn, give 130 hits at distances 1 to 130, two
    // more than can be kept.
    std::vector<PgFace> faces;
    for (int i = 0; i < 130; i++)
        faces.push_back(pg_square(i, i % 2 == 0));
    PrimSolid s(ID_POLY, pg_record(faces));
    ASSERT_EQ(s.prep(), 0);
    const double pt[3] = { 0.3, 0.6, -1 }, up[3] = { 0, 0, 1 };
    kt::LogCapture log;
    Shot r = shoot(s, pt, up);
    EXPECT_NE(log.text.find("rt_pg_shot(s1): too many hits (128)\n"), std::string::npos);
    EXPECT_EQ(r.result, 128);
    // The 128 nearest hits pair up as 1 to 2, 3 to 4 and so on, so the 64th segment ends at 128.
    // Keeping any other set would move that end.
    ASSERT_EQ(r.segs.size(), 64u);
    EXPECT_NEAR(r.segs[0].first, 1, 1e-12);
    EXPECT_NEAR(r.segs[63].second, 128, 1e-12);

    /* odd counts near capacity: the repair never goes past the table */
    for (int n : { 127, 129, 200 }) {
        SCOPED_TRACE(n);
        // With nothing but entries, the repair wants to add an exit again and again, just where
        // little or no room is left. The result must still be even, stay within RT_PG_MAX_HITS and
        // match the number of segments.
        std::vector<PgFace> entries;
        for (int i = 0; i < n; i++)
            entries.push_back(pg_square(i, true));
        PrimSolid e(ID_POLY, pg_record(entries));
        ASSERT_EQ(e.prep(), 0);
        Shot q = shoot(e, pt, up);
        EXPECT_EQ(q.result % 2, 0);
        EXPECT_LE(q.result, RT_PG_MAX_HITS);
        EXPECT_EQ((int)q.segs.size() * 2, q.result);
    }
}

TEST(PolyRay, DropsDegenerateTrianglesAndRefusesASolidOfNone)
{
    /* a repeated vertex makes one fan triangle of the face degenerate */
    std::vector<PgFace> cube = pg_cube();
    // Replaces the face at z = 1 with the same square, its corner (1, 0, 1) given twice. The
    // triangle holding both copies has no area, but the other two still cover the square, so the
    // ray must find its exit.
    cube[1] = { { 0, 0, 1 }, { 1, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } };
    PrimSolid s(ID_POLY, pg_record(cube));
    ASSERT_EQ(s.prep(), 0);
    const double pt[3] = { 0.3, 0.6, -2 }, up[3] = { 0, 0, 1 };
    EXPECT_EQ(shoot(s, pt, up).segs.size(), 1u);

    // Three points on one line leave no triangle with any area, so nothing remains to shoot at and
    // preparation has to fail.
    PrimSolid flat(ID_POLY, pg_record({ { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } } }));
    kt::LogCapture log;
    EXPECT_NE(flat.prep(), 0);
    EXPECT_NE(log.text.find("pg(s1):  no faces\n"), std::string::npos);
}

TEST(PolyRay, FlatSurfaceSlots)
{
    struct hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    KN_VSET(h.hit_normal, 0, 0, 1);
    struct hit_curvature cv;
    // A flat face has no curvature, so any direction in the face would do as principal direction;
    // the test asks only for unit length and a right angle to the normal.
    rt_pg_curve(&cv, &h, nullptr);
    EXPECT_EQ(cv.c1, 0.0);
    EXPECT_EQ(cv.c2, 0.0);
    EXPECT_NEAR(KN_VDOT(cv.pdir, h.hit_normal), 0, 1e-15);
    EXPECT_NEAR(KN_MAGNITUDE(cv.pdir), 1, 1e-15);
    // Starts at ones so that the zeros afterwards must have been written by the call.
    struct hit_uv uv = { 1, 1, 1, 1 };
    rt_pg_uv(nullptr, nullptr, &h, &uv);
    EXPECT_EQ(uv.u + uv.v + uv.du + uv.dv, 0.0);
    // Null for every argument: the slot has to return without touching the ray, the solid or the
    // hit.
    rt_pg_norm(nullptr, nullptr, nullptr);
}

TEST(PolyPlot, OneMoveAndOneDrawPerVertexOfEachFace)
{
    PgForm f(pg_cube());
    struct ku_list head;
    ku_list_init(&head);
    ASSERT_EQ(rt_pg_plot(&head, &f.in, nullptr, nullptr, nullptr), 0);
    std::vector<int> cmds;
    std::vector<std::vector<double>> pts;
    // A vector list is a chain of chunks with nused commands in each, so the walk goes through
    // both levels and does not depend on where one chunk ends.
    for (struct ku_list *lp = head.forw; lp != &head; lp = lp->forw) {
        struct kn_vlist *vp = (struct kn_vlist *)lp;
        for (size_t i = 0; i < vp->nused; i++) {
            cmds.push_back(vp->cmd[i]);
            pts.push_back({ vp->pt[i][0], vp->pt[i][1], vp->pt[i][2] });
        }
    }
    while (!ku_list_is_empty(&head)) {
        // Takes the first chunk each time, since moving a chunk to another list changes its links.
        // The chunks go onto the rt_vlfree() list and are not given back to the heap.
        struct ku_list *lp = head.forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
    // Six faces with one move and four draws each make 30 commands, so every fifth one, from 0 on,
    // is a move.
    ASSERT_EQ(cmds.size(), 30u);
    for (size_t i = 0; i < 30; i++)
        EXPECT_EQ(cmds[i], i % 5 == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
    /* each outline starts at its last vertex and closes on it */
    EXPECT_EQ(pts[0], pg_cube()[0][3]);
    // Command 4 is the last draw of the first face and returns to corner 3, where the move began;
    // command 1 draws to corner 0.
    EXPECT_EQ(pts[4], pg_cube()[0][3]);
    EXPECT_EQ(pts[1], pg_cube()[0][0]);
}

TEST(PolyTess, CubeIsAClosedOutwardShellOfSixFaces)
{
    struct rt_pg_internal *rec = pg_record(pg_cube(-1, 2));
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    shell_check::TessRun run(ID_POLY, rec, sizeof(*rec), shell_check::ttol_of(0, 0.01, 0), tol);
    // Only the top structure is freed; releasing it through the row would also take away the face
    // arrays that the run's copy still uses.
    ku_free(rec, "test pg"); /* the run copied the record, faces shared */
    ASSERT_EQ(run.ret, 0);
    EXPECT_EQ(run.sh.faces(), 6);
    // Corners shared between faces must be fused: six separate squares would give 24 vertices,
    // while the closed cube has 8 vertices and 12 edges.
    EXPECT_EQ(run.sh.vertices, 8);
    EXPECT_EQ(run.sh.edges, 12);
    EXPECT_EQ(shell_check::closed_fault(run.sh), "");
    // The cube runs from -1 to 2, so its side is 3 and its volume 27. The sign matters too, as a
    // shell facing inwards would not give the positive value.
    EXPECT_NEAR((double)shell_check::volume(run.sh), 27.0, 1e-9);
    EXPECT_EQ(shell_check::plane_fault(run.sh, 1e-9), "");
}

TEST(PolyTess, FaceWithoutPlaneFails)
{
    // The three points lie on one line and define no plane, so the tessellation has to return -1.
    struct rt_pg_internal *rec = pg_record({ { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } } });
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    kt::LogCapture log;
    shell_check::TessRun run(ID_POLY, rec, sizeof(*rec), shell_check::ttol_of(0, 0.01, 0), tol);
    ku_free(rec, "test pg");
    EXPECT_EQ(run.ret, -1);
}

} // namespace
