// Triangle-mesh preparation and ray slots on meshes built by hand: box,
// pieces and the large-mesh engine chosen by the face count, segments of
// every mode against hand-worked distances, refused meshes, and the three
// shot paths (face list, pieces, engine) agreeing hit for hit.
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bot_ray_test_util.h"
#include "bot_test_util.h"
#include "ku/bitv.h"
#include "prim_ray_test_util.h"
#include "virer/primitives/bot_ray.h"
#include "virer/rt_cut.h"
#include "virer/rt_htbl.h"

namespace {

// Builds triangle meshes in memory, prepares them as solids and shoots rays whose distances can be
// worked out by hand. make_bot() fills a record, set_plate() adds the plate tables, PrimSolid
// prepares it and PrimShot aims and collects segments. A BotMintie object alive during prep()
// decides whether the engine is built or the per-triangle path with its pieces is used. The later
// tests send the same rays through the face list, the pieces and the engine and ask for identical
// segments.
struct rt_bot_internal *make_bot(const std::vector<double> &v, const std::vector<int> &f,
                                 unsigned char mode = RT_BOT_SOLID,
                                 unsigned char orient = RT_BOT_CCW, unsigned char flags = 0)
{
    struct rt_bot_internal *b = (struct rt_bot_internal *)ku_calloc(1, sizeof(*b), "test bot");
    b->magic = RT_BOT_INTERNAL_MAGIC;
    b->mode = mode;
    b->orientation = orient;
    b->bot_flags = flags;
    b->num_vertices = v.size() / 3;
    b->vertices = bt_table(v, "test verts");
    b->num_faces = f.size() / 3;
    b->faces = bt_table(f, "test faces");
    return b;
}

struct rt_bot_internal *make_bot(const BotMesh &m, unsigned char mode = RT_BOT_SOLID,
                                 unsigned char orient = RT_BOT_CCW, unsigned char flags = 0)
{
    return make_bot(m.v, m.f, mode, orient, flags);
}

/* Plate tables on b: one thickness for every face, all appended or not. */
void set_plate(struct rt_bot_internal *b, double th, bool append)
{
    // Both tables have one entry per face, so num_faces must be set before this is called. Tests
    // that need differing values call it first and then overwrite the entries.
    b->thickness = (fastf_t *)ku_malloc(b->num_faces * sizeof(fastf_t), "test thickness");
    for (size_t i = 0; i < b->num_faces; i++)
        b->thickness[i] = th;
    // A set bit puts the thickness behind the hit, a clear bit centres it on the hit. For a hit at
    // 1 and a path of 4 through the plate, that is 1 to 5 or -1 to 3.
    b->face_mode = ku_bitv_new(b->num_faces);
    if (append)
        for (size_t i = 0; i < b->num_faces; i++)
            KU_BITV_SET(b->face_mode, i);
}

// The prepared data hangs on the solid, so this is of use only after prep() has succeeded.
const struct bot_specific *state(PrimSolid &s)
{
    return (const struct bot_specific *)s.st.st_specific;
}

struct Span {
    double in, out;
};

// Copies the distances out, so that one shot's result can still be compared after the same
// PrimShot has been fired again.
std::vector<Span> spans(const std::vector<struct seg *> &segs)
{
    std::vector<Span> out;
    for (struct seg *s : segs)
        out.push_back({ s->seg_in.hit_dist, s->seg_out.hit_dist });
    return out;
}

/* n separate triangles side by side in the plane z = 0. */
BotMesh strip(int n)
{
    // Triangle k has its corners at (k, 0), (k + 1, 0) and (k, 1), so its x range gives away its
    // face number: face 32 covers 32 to 33.
    BotMesh m;
    for (int k = 0; k < n; k++)
        m.tri(m.vert(k, 0, 0), m.vert(k + 1, 0, 0), m.vert(k, 1, 0));
    return m;
}

// Of unit length, so a ray starting at z = -1 meets the plane z = k at distance k + 1.
const double kUp[3] = { 0, 0, 1 };

} // namespace

TEST(BotPrep, PiecesOnlyAboveThirtyTwoFaces)
{
    // Without this the engine could take these meshes, and an engine solid has no pieces to count.
    BotMintie off("0"); // the rule of the per-triangle path
    PrimSolid s32(ID_BOT, make_bot(strip(32), RT_BOT_SURFACE));
    ASSERT_EQ(s32.prep(), 0);
    EXPECT_EQ(s32.st.st_npieces, 0);
    EXPECT_EQ(state(s32)->bot_ntri, 32u);

    PrimSolid s33(ID_BOT, make_bot(strip(33), RT_BOT_SURFACE));
    ASSERT_EQ(s33.prep(), 0);
    // At 4 triangles a piece, 33 faces fill eight pieces with faces 0 to 31 and leave face 32 for
    // a ninth.
    ASSERT_EQ(s33.st.st_npieces, 9);
    const struct bot_specific *bs = state(s33);
    EXPECT_EQ(bs->bot_tri_per_piece, 4u);
    // the last piece holds face 32 alone: its box is that triangle's, grown by dist
    const struct bound_rpp *last = &s33.st.st_piece_rpps[8];
    EXPECT_NEAR(last->min[0], 32 - 0.0005, 1e-12);
    EXPECT_NEAR(last->max[0], 33 + 0.0005, 1e-12);
    // face order in the array, newest first in the list
    EXPECT_EQ(((struct tri_specific_double *)bs->bot_facearray[32])->tri_surfno, 32);
    EXPECT_EQ(((struct tri_specific_double *)bs->bot_facelist)->tri_surfno, 32);
}

TEST(BotPrep, FlatBoxes)
{
    for (double z : { 0.0, 5.0 }) {
        std::vector<double> v = { 0, 0, z, 1, 0, z, 0, 1, z };
        BotForm f(v, { 0, 1, 2 }, RT_BOT_SURFACE);
        point_t lo, hi;
        ASSERT_EQ(rt_bot_bbox(&f.in, &lo, &hi, NULL), 0);
        // rt_bot_bbox widens the flat axis at z = 0 by a tiny amount. Added to 5, 1e-77 is lost in
        // rounding, so there both bounds read 5.0.
        EXPECT_EQ(lo[2], z == 0 ? -1e-77 : 5.0);
        EXPECT_EQ(hi[2], z == 0 ? 1e-77 : 5.0);
        PrimSolid s(ID_BOT, make_bot(v, { 0, 1, 2 }, RT_BOT_SURFACE));
        ASSERT_EQ(s.prep(), 0);
        // Preparation grows the flat axis by 0.0005 on each side but leaves x, which already has
        // an extent, at 0 to 1.
        EXPECT_DOUBLE_EQ(s.st.st_min[2], z - 0.0005);
        EXPECT_DOUBLE_EQ(s.st.st_max[2], z + 0.0005);
        EXPECT_DOUBLE_EQ(s.st.st_min[0], 0);
        EXPECT_DOUBLE_EQ(s.st.st_max[0], 1);
    }
}

TEST(BotPrep, RefusedMeshes)
{
    BotMesh one = strip(1);
    // None of these values is a mode that can be prepared, and the refusal comes although the
    // triangle itself is good.
    for (int mode : { 0, 5, 255 }) {
        PrimSolid s(ID_BOT, make_bot(one, (unsigned char)mode));
        EXPECT_EQ(s.prep(), -1) << mode;
    }
    // The strip has vertices 0 to 2, so index 3 is the first one past the end; the next mesh tries
    // the other side with -1.
    PrimSolid bad(ID_BOT, make_bot(one.v, { 0, 1, 3 }));
    EXPECT_EQ(bad.prep(), -1);
    PrimSolid neg(ID_BOT, make_bot(one.v, { 0, -1, 2 }));
    EXPECT_EQ(neg.prep(), -1);
    // Its one triangle is a single point, so no face is left to shoot at and preparation fails.
    PrimSolid flat(ID_BOT, make_bot({ 1, 1, 1, 1, 1, 1, 1, 1, 1 }, { 0, 1, 2 }));
    EXPECT_EQ(flat.prep(), -1);
    // The tables stay in place and just the count goes to zero, so the refusal must come from the
    // count.
    struct rt_bot_internal *none = make_bot(one);
    none->num_faces = 0;
    PrimSolid empty(ID_BOT, none);
    EXPECT_EQ(empty.prep(), -1);
}

TEST(BotPrep, DegenerateRule)
{
    // a good triangle of edge 0.01 (|wn|^2 far below dist^2) is kept; a
    // sliver 1 long and 1e-4 high is dropped; a non-finite corner is
    // dropped and bounds nothing
    std::vector<double> v = { 0, 0, 0, 0.01, 0, 0, 0, 0.01, 0,          //
                              0, 0, 1, 1, 0, 1, 0.5, 1e-4, 1,           //
                              0, 0, 2, NAN, 0, 2, 0, 1, 2,              //
                              0, 0, 3, INFINITY, 0, 3, 0, 1, 3 };
    // The small triangle and the sliver have the same cross product length, 0.01 * 0.01 = 1 *
    // 1e-4, so a limit on area alone could not tell them apart; the rule has to weigh it against
    // the edge lengths.
    PrimSolid s(ID_BOT, make_bot(v, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, RT_BOT_SURFACE));
    ASSERT_EQ(s.prep(), 0);
    ASSERT_EQ(state(s)->bot_ntri, 1u);
    EXPECT_EQ(((struct tri_specific_double *)state(s)->bot_facelist)->tri_surfno, 0);
    EXPECT_TRUE(isfinite(s.st.st_max[0]));
    EXPECT_DOUBLE_EQ(s.st.st_max[2], 1.0); // the sliver bounds, the non-finite faces not
    PrimShot shot;
    // 0.002 + 0.002 is below 0.01, so the ray passes inside the small triangle, one unit above the
    // start.
    const double p[3] = { 0.002, 0.002, -1 };
    shot.aim(p, kUp);
    int r = 0;
    auto segs = shot.shoot(s, &r);
    ASSERT_EQ(segs.size(), 1u);
    // The return value counts hits, two for each segment.
    EXPECT_EQ(r, 2);
    EXPECT_DOUBLE_EQ(segs[0]->seg_in.hit_dist, 1.0);
}

TEST(BotPrep, KeepsNoPointerIntoTheRecord)
{
    struct rt_bot_internal *b = make_bot(bot_grid_box(1));
    set_plate(b, 1.0, true);
    b->mode = RT_BOT_PLATE;
    PrimSolid s(ID_BOT, b);
    ASSERT_EQ(s.prep(), 0);
    const struct bot_specific *bs = state(s);
    EXPECT_NE((void *)bs->bot_thickness, (void *)b->thickness);
    EXPECT_NE((void *)bs->bot_facemode, (void *)b->face_mode);
    EXPECT_NE(bs->bot_vertices, (void *)b->vertices);
    // Preparation leaves the record's own tie pointer unset; an engine, where one is built, is
    // reached through the solid's prepared state.
    EXPECT_EQ(b->tie, nullptr);
    // a changed record does not change the shot
    PrimShot shot;
    const double p[3] = { 0.3, 0.4, -1 };
    shot.aim(p, kUp);
    auto before = spans(shot.shoot(s));
    // The record is changed between two equal shots. If the solid still read these tables, a moved
    // corner or a thickness of 50 instead of 1 could alter the second result.
    b->vertices[2] = 100;
    b->thickness[0] = 50;
    auto after = spans(shot.shoot(s));
    ASSERT_EQ(before.size(), after.size());
    for (size_t k = 0; k < before.size(); k++)
        EXPECT_EQ(before[k].out, after[k].out);
}

// ---- segments by mode ----

class BotCube : public ::testing::TestWithParam<int> {
  protected:
    // The parameter is the flag byte itself: 0 prepares the triangles in double precision,
    // RT_BOT_USE_FLOATS in single.
    unsigned char flags() const
    {
        return (unsigned char)GetParam();
    }
};

TEST_P(BotCube, ThroughFacesEdgesAndGraze)
{
    // The second round reverses both the faces and the declared orientation, which describes the
    // same solid, so the same distances and normal directions are expected.
    for (int cw = 0; cw < 2; cw++) {
        BotMesh m = bot_grid_box(1);
        if (cw)
            for (size_t k = 0; k < m.faces(); k++)
                std::swap(m.f[3 * k + 1], m.f[3 * k + 2]);
        PrimSolid s(ID_BOT, make_bot(m, RT_BOT_SOLID, cw ? RT_BOT_CW : RT_BOT_CCW, flags()));
        ASSERT_EQ(s.prep(), 0);
        PrimShot shot;
        // The last ray reaches x = 1 and z = 0 together at distance sqrt(2) and is past the cube
        // from there on. It touches one edge, which must give a segment of zero length and not a
        // miss.
        struct Case {
            double p[3], d[3], in, out;
        } cases[] = {
            { { 0.3, 0.6, -1 }, { 0, 0, 1 }, 1, 2 },               // two opposite faces
            { { 0.5, 0.5, -1 }, { 0, 0, 1 }, 1, 2 },               // both face diagonals
            { { -1, 0.5, 0.5 }, { 1, 0, 0 }, 1, 2 },               // diagonal of x faces
            { { 0, 0.5, -1 }, { M_SQRT1_2, 0, M_SQRT1_2 }, M_SQRT2, M_SQRT2 }, // edge graze
        };
        for (const Case &c : cases) {
            shot.aim(c.p, c.d);
            int r = 0;
            auto segs = shot.shoot(s, &r);
            ASSERT_EQ(segs.size(), 1u) << c.p[0] << " " << c.p[1] << " cw " << cw;
            EXPECT_EQ(r, 2);
            EXPECT_NEAR(segs[0]->seg_in.hit_dist, c.in, 1e-12);
            EXPECT_NEAR(segs[0]->seg_out.hit_dist, c.out, 1e-12);
            // entering from the front: negative x, in normal toward the start
            EXPECT_LT(segs[0]->seg_in.hit_vpriv[0], 0);
            // A negative product with the ray direction means the normal faces the start, a
            // positive one that it points onward, so the exit normal is the outward one as well.
            EXPECT_LT(KN_VDOT(segs[0]->seg_in.hit_normal, shot.ap.a_ray.r_dir), 0);
            EXPECT_GT(KN_VDOT(segs[0]->seg_out.hit_normal, shot.ap.a_ray.r_dir), 0);
        }
        // starting inside: the leading exit is dropped, no segment is lost
        const double in[3] = { 0.3, 0.6, 0.5 };
        // From z = 0.5 the two faces lie at distances -0.5 and 0.5, one behind the start and one
        // ahead.
        shot.aim(in, kUp);
        auto segs = shot.shoot(s);
        EXPECT_EQ(segs.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Precisions, BotCube, ::testing::Values(0, RT_BOT_USE_FLOATS));

TEST(BotSegs, PlateThicknessByMode)
{
    // one big triangle in z = 0, thickness 2, crossed at 60 degrees
    const double d[3] = { sin(M_PI / 3), 0, -cos(M_PI / 3) };
    // The start is the direction negated, so the ray meets the plane at the origin, well inside
    // the triangle.
    const double p[3] = { -sin(M_PI / 3), 0, cos(M_PI / 3) }; // hit at distance 1
    // The ray's cosine with the normal is 0.5. PLATE divides the thickness by it, 2 / 0.5 = 4, and
    // NOCOS uses the 2 as it is. Appended, the spans from the hit at 1 are 1 to 5 and 1 to 3;
    // centred, they are -1 to 3 and 0 to 2.
    struct Case {
        int mode;
        bool append;
        double in, out;
    } cases[] = {
        { RT_BOT_PLATE, true, 1, 5 },
        { RT_BOT_PLATE, false, -1, 3 },
        { RT_BOT_PLATE_NOCOS, true, 1, 3 },
        { RT_BOT_PLATE_NOCOS, false, 0, 2 },
    };
    for (const Case &c : cases)
        for (unsigned char fl : { 0, RT_BOT_USE_FLOATS }) {
            struct rt_bot_internal *b =
                make_bot({ -10, -10, 0, 10, -10, 0, 0, 10, 0 }, { 0, 1, 2 }, RT_BOT_SURFACE,
                         RT_BOT_CCW, fl);
            b->mode = (unsigned char)c.mode;
            set_plate(b, 2.0, c.append);
            PrimSolid s(ID_BOT, b);
            ASSERT_EQ(s.prep(), 0);
            PrimShot shot;
            shot.aim(p, d);
            int r = 0;
            auto segs = shot.shoot(s, &r);
            ASSERT_EQ(segs.size(), 1u);
            EXPECT_EQ(r, 2);
            EXPECT_NEAR(segs[0]->seg_in.hit_dist, c.in, 1e-6) << c.mode << c.append;
            EXPECT_NEAR(segs[0]->seg_out.hit_dist, c.out, 1e-6) << c.mode << c.append;
        }
}

TEST(BotSegs, SurfaceAndUnoriented)
{
    // z = 0: two triangles sharing the edge x = y, and a third lying on
    // them (coincident, vertices of its own); z = 1 and z = 2: one each
    std::vector<double> v = { -5, -5, 0, 5, -5, 0, 5, 5, 0, -5, 5, 0,  //
                              -5, -5, 1, 5, -5, 1, 0, 5, 1,            //
                              -5, -5, 2, 5, -5, 2, 0, 5, 2,            //
                              -4, -5, 0, 5, -5, 0, 5, 4, 0 };
    PrimShot shot;
    // off crosses the planes away from the shared edge; edge lies exactly on x = y, where both
    // triangles of the z = 0 square could claim the hit.
    const double off[3] = { 1.5, -2.5, -1 }, edge[3] = { 0.25, 0.25, -1 };

    PrimSolid surf(ID_BOT, make_bot(v, { 4, 5, 6, 7, 8, 9 }, RT_BOT_SURFACE));
    ASSERT_EQ(surf.prep(), 0);
    shot.aim(off, kUp);
    int r = 0;
    auto s1 = spans(shot.shoot(surf, &r));
    // In surface mode each hit is a segment of its own with equal ends, so the planes at distances
    // 2 and 3 give two segments and a count of four.
    EXPECT_EQ(r, 4);
    ASSERT_EQ(s1.size(), 2u);
    EXPECT_DOUBLE_EQ(s1[0].in, 2);
    EXPECT_DOUBLE_EQ(s1[0].out, 2);
    EXPECT_DOUBLE_EQ(s1[1].in, 3);

    // An unoriented solid has no entering or leaving faces to go by, so its hits are paired in
    // order of distance. Each mesh here offers the distances 1, 2 and 3, which is one too many for
    // whole pairs.
    struct Case {
        std::vector<int> faces;
        const double *p;
        double in, out;
    } cases[] = {
        // three distances: one segment, the third hit ignored
        { { 0, 1, 2, 4, 5, 6, 7, 8, 9 }, off, 1, 2 },
        // through the shared edge: one of the two triangles owns it
        { { 0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 8, 9 }, edge, 1, 2 },
        // a coincident pair leaves one hit, which the odd count then
        // removes; the other two make the segment
        { { 0, 1, 2, 10, 11, 12, 4, 5, 6, 7, 8, 9 }, off, 2, 3 },
    };
    for (const Case &c : cases) {
        PrimSolid un(ID_BOT, make_bot(v, c.faces, RT_BOT_SOLID, RT_BOT_UNORIENTED));
        ASSERT_EQ(un.prep(), 0);
        shot.aim(c.p, kUp);
        auto sp = spans(shot.shoot(un, &r));
        EXPECT_EQ(r, 2);
        ASSERT_EQ(sp.size(), 1u);
        EXPECT_DOUBLE_EQ(sp[0].in, c.in);
        EXPECT_DOUBLE_EQ(sp[0].out, c.out);
    }
}

TEST(BotNorm, VertexNormalsAndFlatCurvature)
{
    for (unsigned char fl : { 0, RT_BOT_USE_FLOATS }) {
        struct rt_bot_internal *b = make_bot({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }, { 0, 1, 2 },
                                             RT_BOT_SURFACE, RT_BOT_CCW,
                                             (unsigned char)(fl | RT_BOT_HAS_NORMALS |
                                                             RT_BOT_USE_NORMALS));
        // The first normal has length 0.5 on purpose, to show that the result is made unit; the
        // other two already are.
        std::vector<double> n = { 0, 0, 0.5, 0.6, 0, 0.8, 0, 0.6, 0.8 };
        std::vector<int> fn = { 0, 1, 2 };
        b->num_normals = 3;
        b->normals = bt_table(n, "test normals");
        b->num_face_normals = 1;
        b->face_normals = bt_table(fn, "test face normals");
        PrimSolid s(ID_BOT, b);
        ASSERT_EQ(s.prep(), 0);
        PrimShot shot;
        // The small offsets keep the ray just inside the triangle, so that it counts as a hit
        // while the blend of vertex normals is still almost wholly that of corner A.
        const double at_a[3] = { 1e-9, 1e-9, 1 }, down[3] = { 0, 0, -1 };
        shot.aim(at_a, down);
        auto segs = shot.shoot(s);
        ASSERT_EQ(segs.size(), 1u);
        // A copy, because norm() writes the point and normal into the hit it is given.
        struct hit h = segs[0]->seg_in;
        s.norm(&h, &shot.ap.a_ray);
        EXPECT_NEAR(h.hit_normal[0], 0, 1e-8);
        EXPECT_NEAR(h.hit_normal[2], 1, 1e-8); // A's normal, made unit
        EXPECT_NEAR(h.hit_point[2], 0, 1e-15);
        // at B: B's normal (stored as bytes in single precision)
        const double at_b[3] = { 1 - 2e-9, 1e-9, 1 };
        shot.aim(at_b, down);
        segs = shot.shoot(s);
        ASSERT_EQ(segs.size(), 1u);
        h = segs[0]->seg_in;
        s.norm(&h, &shot.ap.a_ray);
        EXPECT_NEAR(h.hit_normal[0], 0.6, fl ? 0.01 : 1e-8);
        EXPECT_NEAR(KN_MAGNITUDE(h.hit_normal), 1, 1e-6); // the unit rule's band
        struct hit_curvature cv;
        s.curve(&cv, &h);
        // The face stays flat for curvature even though its normals vary between the corners; the
        // direction returned must still lie at right angles to the normal.
        EXPECT_EQ(cv.c1, 0);
        EXPECT_EQ(cv.c2, 0);
        EXPECT_NEAR(KN_VDOT(cv.pdir, h.hit_normal), 0, 1e-12);
    }
}

// ---- the engine and the piece path ----

TEST(BotEngine, FaceCountVariable)
{
    BotMesh m = bot_soup(1000, 0.1, 7);
    // Zero, a word and a negative number each leave the engine out. A count switches it on from
    // that many faces upward, 1000 but not 999, and a leading blank and plus sign are accepted.
    // With no value given the limit is 16, so 15 faces stay without it.
    struct Case {
        const char *value;
        size_t faces;
        bool engine;
    } cases[] = { { "0", 1000, false },  { "many", 1000, false }, { "-5", 1000, false },
                  { "1000", 1000, true }, { " +1000", 1000, true }, { "1000", 999, false },
                  { nullptr, 1000, true }, { nullptr, 16, true },      { nullptr, 15, false } };
    ASSERT_EQ(rt_bot_engine_min_faces, 16);
    for (const Case &c : cases) {
        BotMintie env(c.value);
        BotMesh mm = m;
        // Keeps the first faces of the soup and leaves the vertices alone, so the meshes differ in
        // face count and nothing else.
        mm.f.resize(3 * c.faces);
        PrimSolid s(ID_BOT, make_bot(mm, RT_BOT_SURFACE));
        ASSERT_EQ(s.prep(), 0);
        EXPECT_EQ(state(s)->tie != nullptr, c.engine) << (c.value ? c.value : "unset") << " "
                                                       << c.faces;
        // 1000 faces are far above the limit of 32 for pieces, but a solid with an engine is not
        // split as well.
        if (c.engine)
            EXPECT_EQ(s.st.st_npieces, 0);
    }
}

/* A piece state and a list of every piece of a solid prepared in pieces. */
struct BotPieces {
    struct rt_piecestate ps;
    struct rt_piecelist pl;
    std::vector<int> idx;
    // The solid must already be prepared in pieces and must outlive this object, which keeps
    // pointers to it.
    explicit BotPieces(PrimSolid &s)
    {
        memset(&ps, 0, sizeof(ps));
        ps.magic = RT_PIECESTATE_MAGIC;
        ps.ps_stp = &s.st;
        // One bit for each piece, so the array is sized by the solid's piece count.
        ps.ps_shot = ku_bitv_new((size_t)s.st.st_npieces);
        ps.htab.l.magic = RT_HTBL_MAGIC;
        rt_htbl_init(&ps.htab, 2, "test piece hits");
        for (int k = 0; k < s.st.st_npieces; k++)
            idx.push_back(k);
        pl.magic = RT_PIECELIST_MAGIC;
        pl.npieces = idx.size();
        // Points into idx, so idx must not grow after this. The object must not be copied either,
        // as both copies would free the same bit array and hit table.
        pl.pieces = idx.data();
        pl.stp = &s.st;
    }
    /* Shoot every piece, in two halves as two cells would; the segments
     * made, and the hits the shots reported in *nhits. */
    std::vector<struct seg *> shoot(PrimShot &shot, int *nhits)
    {
        shot.recycle();
        // Marks and hits left from the previous ray have to go before the first piece is shot, or
        // they would mix into this one. Setting end to 0 forgets the hits and keeps the table's
        // storage for reuse.
        ku_bitv_clear(ps.ps_shot);
        ps.htab.end = 0;
        struct rt_piecelist half = pl;
        // The second call below gets the full list, so the first half is offered twice, as happens
        // to a piece that reaches into two cells. The segments must come out as if it had been
        // shot once.
        half.npieces = pl.npieces / 2;
        *nhits = rt_bot_piece_shot(&ps, &half, 0, &shot.ap.a_ray, &shot.ap, &shot.seghead);
        EXPECT_TRUE(ku_list_is_empty(&shot.seghead.l)); // collect only
        *nhits += rt_bot_piece_shot(&ps, &pl, 0, &shot.ap.a_ray, &shot.ap, &shot.seghead);
        EXPECT_TRUE(ku_list_is_empty(&shot.seghead.l));
        // Only now are the collected hits sorted out into segments, so this must follow the last
        // piece shot for the ray.
        rt_bot_piece_hitsegs(&ps, &shot.seghead, &shot.ap);
        std::vector<struct seg *> out;
        for (struct ku_list *lp = shot.seghead.l.forw; lp != &shot.seghead.l; lp = lp->forw)
            out.push_back((struct seg *)lp);
        return out;
    }
    ~BotPieces()
    {
        ku_bitv_free(ps.ps_shot);
        rt_htbl_free(&ps.htab);
    }
};

/* The segments of one shot as comparable numbers. */
struct SegKey {
    double in, out;
    int fin, fout;
    // Compares the distances exactly, without a tolerance: the paths may find the hits differently
    // but must arrive at the same bits. The face numbers catch two faces changed about at equal
    // distance.
    bool operator==(const SegKey &o) const
    {
        return in == o.in && out == o.out && fin == o.fin && fout == o.fout;
    }
};
// Takes the numbers out of the segments at once, so the next path can use the same PrimShot.
std::vector<SegKey> keys(const std::vector<struct seg *> &segs)
{
    std::vector<SegKey> k;
    for (struct seg *s : segs)
        k.push_back({ s->seg_in.hit_dist, s->seg_out.hit_dist, s->seg_in.hit_surfno,
                      s->seg_out.hit_surfno });
    return k;
}

/* m with every face's vertex order reversed (clockwise seen from outside). */
BotMesh reversed(BotMesh m)
{
    // Goes with RT_BOT_CW in the table of meshes below, so that the reversed torus is still the
    // same solid.
    for (size_t k = 0; k < m.faces(); k++)
        std::swap(m.f[3 * k + 1], m.f[3 * k + 2]);
    return m;
}

TEST(BotEngine, ThreePathsAgreeRayForRay)
{
    struct Mesh {
        BotMesh m;
        unsigned char mode, orient;
    } meshes[] = { { bot_sphere(3, 24, 12), RT_BOT_SOLID, RT_BOT_CCW },
                   { reversed(bot_torus(3, 1, 24, 12)), RT_BOT_SOLID, RT_BOT_CW },
                   { bot_torus(3, 1, 24, 12), RT_BOT_SOLID, RT_BOT_UNORIENTED },
                   { bot_soup(400, 0.5, 3), RT_BOT_SURFACE, RT_BOT_UNORIENTED },
                   { bot_soup(400, 0.5, 5), RT_BOT_PLATE, RT_BOT_UNORIENTED } };
    for (const Mesh &me : meshes)
        for (unsigned char fl : { 0, RT_BOT_USE_FLOATS }) {
            // Each solid gets a record of its own, and building both here makes sure they hold the
            // same content.
            auto make = [&]() {
                struct rt_bot_internal *b = make_bot(me.m, me.mode, me.orient, fl);
                if (RT_BOT_IS_PLATE(me.mode)) {
                    // The zeros just make the tables; the loop then gives thicknesses from 0.01 to
                    // 0.07 and appends every third face. With uniform plates, a path reading the
                    // wrong face's entry would go unnoticed.
                    set_plate(b, 0, false);
                    for (size_t i = 0; i < b->num_faces; i++) {
                        b->thickness[i] = 0.01 * (double)(i % 7 + 1); // per-face values
                        if (i % 3 == 0)
                            KU_BITV_SET(b->face_mode, i);
                    }
                }
                return b;
            };
            PrimSolid list(ID_BOT, make());
            {
                // The inner block ends this setting before the engine solid is prepared with a
                // limit of 1.
                BotMintie off("0");
                ASSERT_EQ(list.prep(), 0);
            }
            ASSERT_GT(list.st.st_npieces, 1);
            BotMintie env("1");
            PrimSolid eng(ID_BOT, make());
            ASSERT_EQ(eng.prep(), 0);
            ASSERT_NE(state(eng)->tie, nullptr);
            // Wraps the list solid itself, so the face list and the piece path run on the same
            // prepared triangles.
            BotPieces pieces(list);
            PrimShot shot;
            uint64_t seed = 11;
            int hit_rays = 0;
            for (int i = 0; i < 2000; i++) {
                double dir[3] = { prim_rand(&seed, -1, 1), prim_rand(&seed, -1, 1),
                                  prim_rand(&seed, -1, 1) };
                kn_vec_unitize(dir);
                double p[3], tgt[3] = { prim_rand(&seed, -4, 4), prim_rand(&seed, -4, 4),
                                        prim_rand(&seed, -1.5, 1.5) };
                // Starts 8 back from a target point near the mesh, so that many of the random
                // directions pass through it.
                KN_VJOIN1(p, tgt, -8, dir);
                if (i % 10 == 0) { // axis-parallel too
                    KN_VSET(dir, 0, 0, 1);
                    KN_VSET(p, tgt[0], tgt[1], -8);
                }
                shot.aim(p, dir);
                auto a = keys(shot.shoot(list));
                // A number divisible by 20 is also divisible by 10, so the rays checked by brute
                // force are those along +Z.
                if (me.mode == RT_BOT_SOLID && i % 20 == 0) {
                    // the solid's own truth: a clockwise mesh is reversed
                    double len = 0;
                    for (const SegKey &k : a)
                        len += k.out - k.in;
                    EXPECT_NEAR(len, (double)bot_brute_inside_length(me.m, p, shot.ap.a_ray.r_dir),
                                fl ? 1e-5 : 1e-9) // single precision rounds the corners
                        << "ray " << i;
                }
                auto b = keys(shot.shoot(eng));
                int nh = 0;
                auto c = keys(pieces.shoot(shot, &nh));
                // The sizes are asserted first because the loop below indexes b and c by a's
                // count.
                ASSERT_EQ(a.size(), b.size()) << "ray " << i;
                ASSERT_EQ(a.size(), c.size()) << "ray " << i;
                for (size_t k = 0; k < a.size(); k++) {
                    EXPECT_TRUE(a[k] == b[k]) << "ray " << i << " seg " << k;
                    EXPECT_TRUE(a[k] == c[k]) << "ray " << i << " seg " << k;
                }
                hit_rays += !a.empty();
            }
            // Three empty results also agree, so at least a tenth of the 2000 rays must have hit
            // something for the comparison to mean much.
            EXPECT_GT(hit_rays, 200);
        }
}

TEST(BotEngine, PlateFacesAndHitsBehindTheStart)
{
    // a row of plates of different thickness, engine path: every segment
    // has its own face's thickness; a ray starting past them still gets
    // them all, at negative distances
    BotMesh m;
    // Triangle k lies at z = k, so its face number can be read from the distance as well as from
    // the hit.
    for (int k = 0; k < 8; k++)
        m.tri(m.vert(-5, -5, k), m.vert(5, -5, k), m.vert(0, 5, k));
    struct rt_bot_internal *b = make_bot(m, RT_BOT_PLATE_NOCOS);
    set_plate(b, 0, true);
    for (int k = 0; k < 8; k++)
        b->thickness[k] = 0.1 * (k + 1);
    BotMintie env("2");
    PrimSolid s(ID_BOT, b);
    ASSERT_EQ(s.prep(), 0);
    ASSERT_NE(state(s)->tie, nullptr);
    PrimShot shot;
    const double p[3] = { 0.1, 0.2, 20 }, down[3] = { 0, 0, -1 };
    shot.aim(p, down);
    auto segs = shot.shoot(s);
    ASSERT_EQ(segs.size(), 8u);
    for (struct seg *sg : segs) {
        // The face number comes from the hit, so no order of the segments is assumed. Face 3, for
        // example, is entered at 20 - 3 = 17 and is 0.4 thick.
        int f = sg->seg_in.hit_surfno;
        EXPECT_NEAR(sg->seg_out.hit_dist - sg->seg_in.hit_dist, 0.1 * (f + 1), 1e-12);
        EXPECT_NEAR(sg->seg_in.hit_dist, 20 - f, 1e-12);
        // hit_private is the prepared triangle of that face
        EXPECT_EQ(((struct tri_specific_double *)sg->seg_in.hit_private)->tri_surfno, f);
    }
    // The ray starts at z = -30 and moves further down, which puts the plates at distances -30 to
    // -37. They are still reported; leaving out what lies behind the start is not done by the
    // shot.
    const double past[3] = { 0.1, 0.2, -30 };
    shot.aim(past, down);
    EXPECT_EQ(shot.shoot(s).size(), 8u);
}

TEST(BotEngine, ManyHitsOnOneRayAllKept)
{
    // 600 stacked triangles, far more than any fixed table held; facing
    // down and up in turn, so that a solid alternates entries and exits
    BotMesh m;
    for (int k = 0; k < 600; k++) {
        // In the order a, b, c the normal points up, so the even triangles, wound a, c, b, face
        // down. A ray going up enters at each even height and leaves at the next odd one.
        int a = m.vert(-1, -1, k), b = m.vert(1, -1, k), c = m.vert(0, 1, k);
        if (k % 2 == 0)
            m.tri(a, c, b);
        else
            m.tri(a, b, c);
    }
    // Runs once without the engine and once with it, since each gathers its hits in its own way.
    for (const char *mt : { "0", "1" }) {
        BotMintie env(mt);
        PrimSolid s(ID_BOT, make_bot(m, RT_BOT_SURFACE));
        ASSERT_EQ(s.prep(), 0);
        PrimShot shot;
        const double p[3] = { 0, 0, -1 };
        shot.aim(p, kUp);
        int r = 0;
        auto segs = shot.shoot(s, &r);
        EXPECT_EQ(segs.size(), 600u);
        // As a surface, 600 hits make 600 segments and count double; as a solid the same hits pair
        // up into 300 segments and the count is 600.
        EXPECT_EQ(r, 1200);
        PrimSolid so(ID_BOT, make_bot(m, RT_BOT_SOLID, RT_BOT_CCW));
        ASSERT_EQ(so.prep(), 0);
        auto ss = spans(shot.shoot(so, &r));
        ASSERT_EQ(ss.size(), 300u);
        EXPECT_EQ(r, 600);
        // The last pair is triangles 598 and 599, met at distances 599 and 600 from z = -1, which
        // shows that the far end of the list was kept and in order.
        EXPECT_DOUBLE_EQ(ss[299].in, 599);
        EXPECT_DOUBLE_EQ(ss[299].out, 600);
    }
}
