/*
 * bot_smooth_test.cpp: smoothing normals of triangle meshes: a cube's
 * corners against its sides read off the geometry, the refusals that
 * must leave the record alone, the linear corner sums against the scan of
 * the whole face table, and unoriented solids against their oriented
 * twins through the ray tracer.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/primitives/bot.h"
#include "virer/bot_smooth.h"
#include "virer/wdb.h"
#include "zovavo/mk_bot.h"
#include "bot_test_util.h"
#include "walk_test_util.h"

namespace {

/* Outward normal of a cube face, read off which coordinate its three
 * corners share. */
std::vector<double> side_normal(const std::vector<double> &v, const int *f)
{
    // A face in an axis plane shares one coordinate exactly, since the values are copied and not
    // computed. The 0.5 threshold tells the cube's two sides apart: corners that all have z = 0
    // give (0, 0, -1), and z = 1 gives (0, 0, 1).
    std::vector<double> n(3, 0.0);
    for (int a = 0; a < 3; a++)
        if (v[3 * f[0] + a] == v[3 * f[1] + a] && v[3 * f[0] + a] == v[3 * f[2] + a])
            n[a] = v[3 * f[0] + a] > 0.5 ? 1 : -1;
    return n;
}

std::vector<double> normal_of(const struct rt_bot_internal *b, size_t j, int k)
{
    // Two lookups: the corner's entry in face_normals is an index of whole normals, so it is
    // scaled by 3 to reach the doubles.
    int i = b->face_normals[3 * j + k];
    return { b->normals[3 * i], b->normals[3 * i + 1], b->normals[3 * i + 2] };
}

/* The record's normal tables and flags, for "unchanged" checks. */
struct Tables {
    std::vector<double> normals;
    std::vector<int> face_normals;
    unsigned char flags;
    // Addresses are kept only for comparison, so a table that was replaced by an equal copy still
    // counts as changed.
    const void *np, *fp;
    explicit Tables(const struct rt_bot_internal *b)
        : normals(b->normals, b->normals + 3 * b->num_normals),
          face_normals(b->face_normals, b->face_normals + 3 * b->num_face_normals),
          flags(b->bot_flags), np(b->normals), fp(b->face_normals)
    {}
    void expect_same(const struct rt_bot_internal *b) const
    {
        EXPECT_EQ(b->bot_flags, flags);
        EXPECT_EQ(b->normals, np);
        EXPECT_EQ(b->face_normals, fp);
        // The sizes are asserted before the contents, because the copies below read as many
        // entries as the snapshot holds, not as many as the record claims.
        ASSERT_EQ(b->num_normals * 3, normals.size());
        ASSERT_EQ(b->num_face_normals * 3, face_normals.size());
        EXPECT_EQ(std::vector<double>(b->normals, b->normals + normals.size()), normals);
        EXPECT_EQ(std::vector<int>(b->face_normals, b->face_normals + face_normals.size()),
                  face_normals);
    }
};

TEST(BotSmooth, CubeCornersKeepSharpEdgesOrLeanByTheirSides)
{
    const std::vector<double> v = bt_cube_verts();
    const std::vector<int> f = bt_cube_faces();
    BotForm m(v, f);
    // cos(0.5) is about 0.88 and sides at right angles have a dot product of 0, so a corner
    // collects only the triangles of its own flat side.
    ASSERT_EQ(rt_bot_smooth(m.bot(), "cube", nullptr, 0.5), RT_BOT_SMOOTH_OK);
    const struct rt_bot_internal *b = m.bot();
    EXPECT_EQ(b->bot_flags & 3, RT_BOT_HAS_NORMALS | RT_BOT_USE_NORMALS);
    // Every corner owns a normal, even where values repeat: 12 faces times 3 corners is 36.
    EXPECT_EQ(b->num_normals, 36u);
    EXPECT_EQ(b->num_face_normals, 12u);
    for (size_t j = 0; j < 12; j++)
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(b->face_normals[3 * j + k], (int)(3 * j + k));
            // Exact equality holds because the sum runs along one axis: two triangles of a side
            // give (0, 0, 2), and dividing by 2 is exact.
            EXPECT_EQ(normal_of(b, j, k), side_normal(v, &f[3 * j])) << j << " " << k;
        }

    /* past pi/2 every side around a vertex counts, once per triangle of
     * that side using the vertex */
    ASSERT_EQ(rt_bot_smooth(m.bot(), "cube", nullptr, 1.6), RT_BOT_SMOOTH_OK);
    // The angle 1.6 has a cosine of about -0.03, so perpendicular sides pass. Opposite sides would
    // not, but they share no vertex. The expected sum can therefore leave out the angle test.
    for (size_t j = 0; j < 12; j++)
        for (int k = 0; k < 3; k++) {
            int vx = f[3 * j + k];
            double want[3] = { 0, 0, 0 };
            for (size_t i = 0; i < 12; i++)
                for (int q = 0; q < 3; q++)
                    if (f[3 * i + q] == vx) {
                        std::vector<double> s = side_normal(v, &f[3 * i]);
                        for (int a = 0; a < 3; a++)
                            want[a] += s[a];
                    }
            double len = KN_MAGNITUDE(want);
            std::vector<double> got = normal_of(b, j, k);
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(got[a], want[a] / len, 1e-15) << j << " " << k;
        }
    /* vertex 0: two bottom, two front and one left triangle */
    std::vector<double> n0 = normal_of(b, 0, 0);
    // The side normals add up to (-1, -2, -2), whose length is sqrt(1 + 4 + 4) = 3.
    EXPECT_NEAR(n0[0], -1.0 / 3, 1e-15);
    EXPECT_NEAR(n0[1], -2.0 / 3, 1e-15);
    EXPECT_NEAR(n0[2], -2.0 / 3, 1e-15);

    /* a clockwise twin gets the reversed normals */
    BotForm cw(v, f, RT_BOT_SOLID, RT_BOT_CW);
    // The face table is the same as before and only the orientation flag differs. b still refers
    // to the first record, last smoothed at this same angle.
    ASSERT_EQ(rt_bot_smooth(cw.bot(), "cube", nullptr, 1.6), RT_BOT_SMOOTH_OK);
    for (size_t i = 0; i < 108; i++)
        EXPECT_EQ(cw.bot()->normals[i], -b->normals[i]);
}

TEST(BotSmooth, SmoothingTwiceGivesTheSameTables)
{
    // Three different edge lengths give triangles of different areas, and the mode is a surface
    // instead of a solid.
    BotForm m(bt_cube_verts(2, 3, 4), bt_cube_faces(), RT_BOT_SURFACE);
    ASSERT_EQ(rt_bot_smooth(m.bot(), "box", nullptr, 2.0), RT_BOT_SMOOTH_OK);
    Tables first(m.bot());
    ASSERT_EQ(rt_bot_smooth(m.bot(), "box", nullptr, 2.0), RT_BOT_SMOOTH_OK);
    // Only contents are compared here, since a second pass may put its results in new arrays. The
    // counts are 12 faces * 3 corners * 3 coordinates = 108, and 36 indices.
    EXPECT_EQ(std::vector<double>(m.bot()->normals, m.bot()->normals + 108), first.normals);
    EXPECT_EQ(std::vector<int>(m.bot()->face_normals, m.bot()->face_normals + 36),
              first.face_normals);
    EXPECT_EQ(m.bot()->bot_flags, first.flags);
}

TEST(BotSmooth, RefusalsLeaveTheRecordAlone)
{
    // The angles lie just outside either end of 0 to pi, plus NAN, which fails every ordered
    // comparison and so slips through a check that only asks whether it is too small or too large.
    struct Case {
        unsigned char mode, orient;
        bool faces;
        double angle;
        int want;
    } cases[] = {
        { RT_BOT_SOLID, RT_BOT_CCW, true, 4.0, RT_BOT_SMOOTH_BAD_ANGLE },
        { RT_BOT_SOLID, RT_BOT_CCW, true, -0.01, RT_BOT_SMOOTH_BAD_ANGLE },
        { RT_BOT_SOLID, RT_BOT_CCW, true, NAN, RT_BOT_SMOOTH_BAD_ANGLE },
        { RT_BOT_SURFACE, RT_BOT_UNORIENTED, true, 1.0, RT_BOT_SMOOTH_UNORIENTED },
        { RT_BOT_PLATE, RT_BOT_UNORIENTED, true, 1.0, RT_BOT_SMOOTH_UNORIENTED },
        { RT_BOT_SOLID, RT_BOT_CCW, false, 1.0, RT_BOT_SMOOTH_NO_FACES },
        /* unoriented solids need the database copy: none here */
        { RT_BOT_SOLID, RT_BOT_UNORIENTED, true, 1.0, RT_BOT_SMOOTH_NO_LOAD },
    };
    for (const Case &c : cases) {
        BotForm m(bt_cube_verts(), c.faces ? bt_cube_faces() : std::vector<int>(), c.mode,
                  c.orient);
        // The starting normals are not of unit length and cover one face only, so any recomputed
        // table would differ from them.
        m.set_normals({ 0, 0, 7, 1, 2, 3 }, { 0, 1, 0 });
        Tables before(m.bot());
        EXPECT_EQ(rt_bot_smooth(m.bot(), "m", nullptr, c.angle), c.want) << c.angle;
        before.expect_same(m.bot());
    }
}

class BotSmoothDb : public WalkDbTest {};

TEST_F(BotSmoothDb, AMeshTheEngineCannotLoadKeepsItsTables)
{
    BotForm m(bt_cube_verts(), bt_cube_faces(), RT_BOT_SOLID, RT_BOT_UNORIENTED);
    m.set_normals({ 1, 0, 0 }, { 0, 0, 0 });
    Tables before(m.bot());
    // The test stores no mesh under this name, so a database is at hand but the load by name
    // fails.
    EXPECT_EQ(rt_bot_smooth(m.bot(), "not_there", dbip, 1.0), RT_BOT_SMOOTH_NO_LOAD);
    before.expect_same(m.bot());
}

/* Step 6 as a scan of the whole face table for every corner. */
std::vector<double> scan_reference(const struct rt_bot_internal *b, double angle)
{
    size_t nf = b->num_faces;
    // Faces skipped below keep a zero normal, and each face gets nine output values, three per
    // corner.
    std::vector<double> fn(3 * nf, 0.0), out(9 * nf);
    for (size_t i = 0; i < nf; i++) {
        // This check has to come before the vertices are read: a corner of -1 or 44 would index
        // outside the table.
        if (!rt_bot_face_valid(b, i))
            continue;
        const double *A = &b->vertices[3 * b->faces[3 * i]],
                     *B = &b->vertices[3 * b->faces[3 * i + 1]],
                     *C = &b->vertices[3 * b->faces[3 * i + 2]];
        vect_t ba, ca, n;
        KN_VSUB2(ba, B, A);
        KN_VSUB2(ca, C, A);
        KN_VCROSS(n, ba, ca);
        double sq = KN_MAGSQ(n), len = sqrt(sq);
        // A squared length this close to 1 is left undivided. Dividing anyway could change the
        // last bits, and the results are compared exactly.
        if (fabs(sq - 1) >= 1.1920928955078125e-07) {
            if (len < 2.220446049250313e-16)
                KN_VSETALL(n, 0.0);
            else
                for (int a = 0; a < 3; a++)
                    n[a] /= len;
        }
        KN_VMOVE(&fn[3 * i], n);
    }
    // The cosine falls steadily from 0 to pi, so "angle at most the limit" becomes "dot product at
    // least c" with no acos.
    double c = cos(angle);
    for (size_t j = 0; j < nf; j++)
        for (int k = 0; k < 3; k++) {
            // The vertex number is only compared, not used as an index, so corners outside the
            // table can still match each other.
            int v = b->faces[3 * j + k];
            vect_t s = { 0, 0, 0 };
            // Contributions are added in face order, then corner order. Floating-point sums depend
            // on that order, so changing it could break the exact comparison.
            for (size_t i = 0; i < nf; i++)
                for (int q = 0; q < 3; q++)
                    if (b->faces[3 * i + q] == v && KN_VDOT(&fn[3 * i], &fn[3 * j]) >= c)
                        KN_VADD2(s, s, &fn[3 * i]);
            double sq = KN_MAGSQ(s), len = sqrt(sq);
            if (fabs(sq - 1) >= 1.1920928955078125e-07) {
                if (len < 2.220446049250313e-16)
                    KN_VSETALL(s, 0.0);
                else
                    for (int a = 0; a < 3; a++)
                        s[a] /= len;
            }
            // Corner k of face j lands at normal 3 * j + k, the layout the smoothing writes, so
            // the two arrays can be compared entry by entry.
            KN_VMOVE(&out[3 * (3 * j + k)], s);
        }
    return out;
}

TEST(BotSmooth, FanSumsEqualTheWholeTableScanExactly)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-4, 4);
    // 300 faces over 40 vertices put about 22 corners on each vertex, so the sums have many terms.
    const int nv = 40;
    std::vector<double> v;
    for (int i = 0; i < nv; i++)
        v.insert(v.end(), { u(rng), u(rng), u(rng) });
    std::uniform_int_distribution<int> pick(0, nv - 1);
    std::vector<int> f;
    for (int i = 0; i < 300; i++)
        f.insert(f.end(), { pick(rng), pick(rng), pick(rng) });
    /* repeated corners and corners outside the table, some sharing one
     * missing vertex */
    f.insert(f.end(), { 5, 5, 9, 7, 7, 7, -1, 3, 4, 3, 44, 5, 44, 8, 3, 2, -1, 44 });
    // The ends are delicate. At 0 the limit is 1, which a rounded unit normal may miss even
    // against itself. At M_PI / 2 the computed cosine is about 6e-17, so a dot product of exactly
    // 0 still fails, while it passes at 2.5.
    for (double angle : { 0.0, 0.4, M_PI / 2, 2.5, M_PI }) {
        BotForm m(v, f, RT_BOT_SURFACE, RT_BOT_CCW);
        std::vector<double> want = scan_reference(m.bot(), angle);
        ASSERT_EQ(rt_bot_smooth(m.bot(), "m", nullptr, angle), RT_BOT_SMOOTH_OK);
        ASSERT_EQ(m.bot()->num_normals * 3, want.size());
        for (size_t i = 0; i < want.size(); i++)
            ASSERT_EQ(m.bot()->normals[i], want[i]) << angle << " " << i;
    }
    /* a bad face's corners: zero normal, so neighbours pass only from pi/2 */
    BotForm m(v, f, RT_BOT_SURFACE, RT_BOT_CCW);
    // cos(1.0) is about 0.54, and a zero normal has a dot product of 0 with everything, itself
    // included, so nothing is added.
    ASSERT_EQ(rt_bot_smooth(m.bot(), "m", nullptr, 1.0), RT_BOT_SMOOTH_OK);
    // The random faces are 0 to 299, followed by 5 5 9 as 300 and 7 7 7 as 301.
    const size_t bad = 302; /* -1, 3, 4 */
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(normal_of(m.bot(), bad, k), std::vector<double>(3, 0.0));
}

/* A closed sphere mesh wound outward. */
void sphere(int seg, int rings, double r, std::vector<double> &v, std::vector<int> &f)
{
    // v is overwritten but f is only appended to, so the caller passes an empty f. Vertex 0 is the
    // north pole, then come the rings from north to south, and the south pole is last.
    v = { 0, 0, r };
    for (int j = 1; j < rings; j++) {
        double th = M_PI * j / rings;
        for (int i = 0; i < seg; i++) {
            double ph = 2 * M_PI * i / seg;
            v.insert(v.end(), { r * sin(th) * cos(ph), r * sin(th) * sin(ph), r * cos(th) });
        }
    }
    v.insert(v.end(), { 0, 0, -r });
    int south = (int)(v.size() / 3) - 1;
    // The modulo closes the seam: with seg = 24, ring(1, 24) is ring(1, 0), vertex 1, and ring(2,
    // 0) is vertex 25.
    auto ring = [&](int j, int i) { return 1 + (j - 1) * seg + (i % seg); };
    for (int i = 0; i < seg; i++) {
        f.insert(f.end(), { 0, ring(1, i), ring(1, i + 1) });
        // The ring is walked backwards here, because seen from below the same direction would wind
        // the faces inward.
        f.insert(f.end(), { south, ring(rings - 1, i + 1), ring(rings - 1, i) });
    }
    // Each band joins ring j to ring j + 1, so the last one starts at rings - 2. Every quad is
    // split along the diagonal from (j, i) to (j + 1, i + 1).
    for (int j = 1; j < rings - 1; j++)
        for (int i = 0; i < seg; i++) {
            f.insert(f.end(), { ring(j, i), ring(j + 1, i), ring(j + 1, i + 1) });
            f.insert(f.end(), { ring(j, i), ring(j + 1, i + 1), ring(j, i + 1) });
        }
}

TEST_F(BotSmoothDb, UnorientedSolidGetsItsOrientedTwinsNormals)
{
    // Smoothing an unoriented solid shoots rays at it, which needs both of these table entries.
    if (!OBJ[ID_BOT].ft_shot || !OBJ[ID_BOT].ft_prep)
        GTEST_SKIP() << "the mesh row has no ray slots yet";
    std::vector<double> v;
    std::vector<int> f;
    sphere(24, 12, 10.0, v, f);
    /* a box around it too, flat sides meeting at sharp edges */
    std::vector<double> bv = bt_cube_verts(4, 5, 6);
    // Taken before the box is appended: 1 + 11 * 24 + 1 = 266 sphere vertices, the offset for the
    // box's faces.
    int base = (int)(v.size() / 3);
    for (size_t i = 0; i < bv.size(); i += 3)
        v.insert(v.end(), { bv[i] + 20, bv[i + 1], bv[i + 2] });
    for (int x : bt_cube_faces())
        f.push_back(x + base);
    // f keeps the outward winding for the twin. Swapping the last two corners reverses a face and
    // leaves its first corner in place.
    std::vector<int> shuffled = f;
    std::mt19937 rng(9);
    for (size_t i = 0; i < shuffled.size(); i += 3)
        if (rng() & 1)
            std::swap(shuffled[i + 1], shuffled[i + 2]);
    ASSERT_EQ(mk_bot(wdbp, "u", RT_BOT_SOLID, RT_BOT_UNORIENTED, 0, v.size() / 3, f.size() / 3,
                     v.data(), shuffled.data(), nullptr, nullptr),
              0);
    const char *old = getenv("VIRER_BOT_MINTIE");
    // The text is copied because setenv and unsetenv may invalidate what getenv returned. After
    // this, old only tells whether the variable was set.
    std::string saved = old ? old : "";
    for (const char *mintie : { (const char *)nullptr, "1" }) {
        if (mintie)
            setenv("VIRER_BOT_MINTIE", mintie, 1);
        else
            unsetenv("VIRER_BOT_MINTIE");
        // Neighbouring sphere facets differ by roughly pi / 12, about 0.26, so they blend at both
        // angles. The box's sides blend only at 1.6.
        for (double angle : { 0.5, 1.6 }) {
            BotForm twin(v, f, RT_BOT_SOLID, RT_BOT_CCW);
            BotForm un(v, shuffled, RT_BOT_SOLID, RT_BOT_UNORIENTED);
            ASSERT_EQ(rt_bot_smooth(twin.bot(), "t", nullptr, angle), RT_BOT_SMOOTH_OK);
            // The name must be that of the stored mesh, which has the same shuffled faces as this
            // record. The twin needs no database, as its orientation is given.
            ASSERT_EQ(rt_bot_smooth(un.bot(), "u", dbip, angle), RT_BOT_SMOOTH_OK);
            /* a reversed face has its second and third corners swapped */
            for (size_t j = 0; j < f.size() / 3; j++)
                for (int k = 0; k < 3; k++) {
                    // Corner 0 never moves, so a mismatch occurs only at 1 or 2, and 3 - k turns
                    // one into the other.
                    int tk = shuffled[3 * j + k] == f[3 * j + k] ? k : 3 - k;
                    std::vector<double> a = normal_of(un.bot(), j, k),
                                        b = normal_of(twin.bot(), j, tk);
                    for (int c = 0; c < 3; c++)
                        ASSERT_NEAR(a[c], b[c], 1e-9)
                            << (mintie ? mintie : "-") << " " << angle << " " << j << " " << k;
                }
        }
    }
    if (old)
        setenv("VIRER_BOT_MINTIE", saved.c_str(), 1);
    else
        unsetenv("VIRER_BOT_MINTIE");
}

} // namespace
