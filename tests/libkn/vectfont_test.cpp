// Stroke font: the table's shape, the fixed glyphs, the byte-value index,
// and text drawn into vector lists in a placed and turned plane.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "kn/mat.h"
#include "kn/vectfont.h"
#include "kn/vlist.h"
#include "kn_test_support.h"
#include "vlist_test_util.h"

using kntest::raises_fatal;
using vltest::Cmd;
using vltest::commands_of;
using vltest::Lists;

namespace {

// The lists of codes 24..127, located in the table by the test itself.
std::vector<const int32_t *> lists_in_table()
{
    // Each list's start is recorded before its end is looked for, so a list holding nothing but
    // KN_VF_END still takes its place. The blank at code 32 is such a list; without its entry
    // every later code would sit one place too low.
    std::vector<const int32_t *> out;
    size_t i = 0;
    while (i < kn_vectfont_table_len) {
        out.push_back(&kn_vectfont_table[i]);
        while (i < kn_vectfont_table_len && kn_vectfont_table[i] != KN_VF_END)
            i++;
        // Steps past the terminator, so the next turn starts on the following list.
        i++;
    }
    return out;
}

// Copies a list without its terminator. A null pointer and an empty list both come back as an
// empty vector, so a test that must tell them apart has to compare pointers instead.
std::vector<int32_t> strokes(const int32_t *p)
{
    std::vector<int32_t> v;
    if (p)
        for (; *p != KN_VF_END; p++)
            v.push_back(*p);
    return v;
}

TEST(KnVectfont, TableHoldsOneWellFormedListPerCode)
{
    std::vector<const int32_t *> lists = lists_in_table();
    ASSERT_EQ(lists.size(), (size_t)KN_VF_NGLYPHS);
    EXPECT_EQ(kn_vectfont_table[kn_vectfont_table_len - 1], KN_VF_END);

    std::set<std::vector<int32_t>> printable;
    for (int code = 24; code < 128; code++) {
        std::vector<int32_t> s = strokes(lists[code - 24]);
        int draws = 0;
        for (size_t i = 0; i < s.size(); i++) {
            int32_t v = s[i];
            bool below = false;
            // An escape is no point itself: it puts the next entry below the base line. Reading
            // that entry here also moves the index on, so the pair counts as one stroke.
            if (v == KN_VF_BELOW) {
                ASSERT_LT(i + 1, s.size()) << "code " << code << " ends in an escape";
                v = s[++i];
                below = true;
            }
            // An entry packs a grid point as 11 * x + y, and a negative sign makes it a move. In
            // the dash, -16 is a move to (1, 5) and 82 a draw to (7, 5). Zero has no sign, so it
            // can only be a draw to (0, 0).
            int32_t a = v < 0 ? -v : v;
            int gx = a / 11, gy = a % 11;
            EXPECT_LE(gx, code == '_' ? 11 : 8) << "code " << code;
            if (below)
                EXPECT_LE(gy, 3) << "code " << code;
            if (v >= 0)
                draws++;
        }
        if (code != ' ')
            EXPECT_GT(draws, 0) << "code " << code << " draws nothing";
        // Codes 24 to 31 and 127 stay out of the uniqueness check because they may share strokes:
        // 27 and 127 have the same list.
        if (code > ' ' && code < 127)
            EXPECT_TRUE(printable.insert(s).second) << "code " << code << " repeats a glyph";
    }
}

TEST(KnVectfont, FixedGlyphsHaveTheirStrokes)
{
    struct Row {
        int code;
        std::vector<int32_t> want;
    };
    const Row rows[] = {
        { 32, {} },
        { 45, { -16, 82 } },
        { 47, { 98 } },
        { 48, { -98, 0, 10, 98, 88, 0 } },
        { 49, { -44, 54, 30 } },
        { 65, { 8, 32, 76, 96, 88, -5, 93 } },
        { 95, { -127, -1, -127, 122 } },
        { 103, { -94, -91, 82, 50, 16, 3, 12, 44, 78, 91, -127, 90, -127, 80, -127, 14, -127, 2 } },
        { 24, { -5, 93, -52, 46 } },
        { 27, { -2, 8, 96, 90, 2 } },
        { 127, { -2, 8, 96, 90, 2 } },
    };
    std::vector<const int32_t *> lists = lists_in_table();
    for (const Row &r : rows)
        EXPECT_EQ(strokes(lists[r.code - 24]), r.want) << "code " << r.code;
}

TEST(KnVectfont, EveryByteValueReachesItsGlyph)
{
    std::vector<const int32_t *> lists = lists_in_table();
    auto of = [&](int code) { return lists[code - 24]; };
    // Bytes 1 to 8 reach the lists of codes 24 to 31, so 129 gives (129 & 0x7f) + 23 = 24. Bytes 9
    // to 31 show the question mark, and the upper half repeats the lower one.
    for (int c = 0; c < 256; c++) {
        const int32_t *want;
        if (c == 0 || c == 128)
            want = nullptr;
        else if ((c >= 1 && c <= 8) || (c >= 129 && c <= 136))
            want = of((c & 0x7f) + 23);
        else if ((c >= 9 && c <= 31) || (c >= 137 && c <= 159))
            want = of('?');
        else
            want = of(c & 0x7f);
        EXPECT_EQ(kn_glyph_strokes(c), want) << "byte " << c;
    }
    EXPECT_EQ(kn_glyph_strokes(200), of('H'));
    EXPECT_EQ(kn_glyph_strokes(-56), of('H')); // a signed char holding 200
    EXPECT_EQ(kn_glyph_strokes(1), of(24));
    // Byte 24 is not list 24: like byte 9 it falls in the question mark's range, and list 24 is
    // reached through byte 1.
    EXPECT_EQ(kn_glyph_strokes(9), kn_glyph_strokes(24));
}

// The tolerance absorbs rounding from the rotation. A size mismatch returns from this helper only,
// before the loop could index past the shorter vector.
void expect_near_cmds(const std::vector<Cmd> &got, const std::vector<Cmd> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].cmd, want[i].cmd) << i;
        EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << i;
        EXPECT_NEAR(got[i].z, want[i].z, 1e-12) << i;
    }
}

TEST(KnVectText, DashAtTheOriginIsAMoveAMoveAndADraw)
{
    Lists ls;
    point_t o = { 0, 0, 0 };
    // The size spans ten grid units, so at size 10 a grid unit is 1 and the glyph's grid numbers
    // appear unscaled.
    kn_vlist_3d_text(&ls.head, &ls.free_hd, "-", o, kn_mat_identity, 10);
    EXPECT_EQ(commands_of(&ls.head),
              (std::vector<Cmd>{ { 0, 0, 0, 0 }, { 0, 1, 5, 0 }, { 1, 7, 5, 0 } }));
}

TEST(KnVectText, CharactersAdvanceBySizeInTheTurnedPlane)
{
    Lists ls;
    point_t o = { 10, 20, 30 };
    mat_t rot;
    // With this turn a local (x, y) lands at (10 - y, 20 + x). At size 2 a grid unit is 0.2, so
    // the slash's entry 98, grid (8, 10), is local (1.6, 2) and ends at (8, 21.6).
    kn_mat_angles(rot, 0, 0, 90); // x -> y, y -> -x
    kn_vlist_3d_text(&ls.head, &ls.free_hd, "/-", o, rot, 2);
    // Local points: '/' move (0,0), draw (1.6,2); '-' move (2,0), (2.2,1), (3.4,1).
    expect_near_cmds(commands_of(&ls.head), { { 0, 10, 20, 30 },
                                              { 1, 10 - 2, 20 + 1.6, 30 },
                                              { 0, 10, 22, 30 },
                                              { 0, 10 - 1, 22.2, 30 },
                                              { 1, 10 - 1, 23.4, 30 } });

    // The planar form is the same text placed at (x, y, 0).
    Lists flat;
    kn_vlist_2d_text(&flat.head, &flat.free_hd, "/-", 10, 20, 2, 90);
    std::vector<Cmd> want = commands_of(&ls.head);
    // The turn is about z, so the two results differ in nothing but the constant height of 30.
    for (Cmd &c : want)
        c.z = 0;
    expect_near_cmds(commands_of(&flat.head), want);
}

TEST(KnVectText, DescendersGoBelowTheBaseLine)
{
    Lists ls;
    point_t o = { 0, 0, 0 };
    kn_vlist_3d_text(&ls.head, &ls.free_hd, "_g", o, kn_mat_identity, 10);
    std::vector<Cmd> got = commands_of(&ls.head);
    std::vector<Cmd> want = { { 0, 0, 0, 0 }, { 0, 0, -1, 0 }, { 1, 11, -1, 0 } };
    // Three commands for the underscore, one origin move for "g" and its 14 points: 18 table
    // entries less 4 escapes. Stopping here on a shorter result also keeps the tail's iterators in
    // range.
    ASSERT_GE(got.size(), 3u + 1 + 14);
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(got[i], want[i]) << i;
    // The tail of "g": draws to (8,-2), (7,-3), (1,-3), (0,-2) after the 10 offset.
    std::vector<Cmd> tail(got.end() - 4, got.end());
    EXPECT_EQ(tail, (std::vector<Cmd>{
                        { 1, 18, -2, 0 }, { 1, 17, -3, 0 }, { 1, 11, -3, 0 }, { 1, 10, -2, 0 } }));
}

TEST(KnVectText, EmptyTextAndGlyphlessBytes)
{
    Lists ls;
    point_t o = { 1, 1, 1 };
    kn_vlist_3d_text(&ls.head, &ls.free_hd, "", o, kn_mat_identity, 10);
    kn_vlist_3d_text(&ls.head, &ls.free_hd, nullptr, o, kn_mat_identity, 10);
    EXPECT_TRUE(ku_list_is_empty(&ls.head));

    // Byte 128 has no glyph: it advances like a blank.
    kn_vlist_3d_text(&ls.head, &ls.free_hd, "\x80 /", o, kn_mat_identity, 10);
    // Each byte yields a move to its own origin even with nothing to draw, hence three moves, 10
    // apart. The slash then draws from (21, 1) to (29, 11). In the literal, the blank also ends
    // the hex escape, which would swallow further hex digits.
    EXPECT_EQ(
        commands_of(&ls.head),
        (std::vector<Cmd>{ { 0, 1, 1, 1 }, { 0, 11, 1, 1 }, { 0, 21, 1, 1 }, { 1, 29, 11, 1 } }));
}

TEST(KnVectText, LongTextSpillsOverChunksInOrder)
{
    Lists ls;
    point_t o = { 0, 0, 0 };
    const char *text = "The quick brown fox 0123456789";
    kn_vlist_3d_text(&ls.head, &ls.free_hd, text, o, kn_mat_identity, 1);
    // Expected length: one origin move per character plus one command per entry that is not an
    // escape.
    size_t want = 0;
    for (const char *s = text; *s; s++) {
        want++;
        for (const int32_t *g = kn_glyph_strokes((unsigned char)*s); *g != KN_VF_END; g++)
            if (*g != KN_VF_BELOW)
                want++;
    }
    std::vector<Cmd> got = commands_of(&ls.head);
    EXPECT_EQ(got.size(), want);
    EXPECT_GT(ku_list_len(&ls.head), 2u);
    // Every character's first command is the move to its own origin.
    size_t i = 0;
    // The index i follows the commands by the same count, so a lost or swapped command at a chunk
    // boundary shows up at the next character's origin.
    for (size_t k = 0; text[k]; k++) {
        EXPECT_EQ(got[i], (Cmd{ 0, (double)k, 0, 0 })) << k;
        for (const int32_t *g = kn_glyph_strokes((unsigned char)text[k]); *g != KN_VF_END; g++)
            if (*g != KN_VF_BELOW)
                i++;
        i++;
    }
    // Every point stays inside its character's cell (underscore aside).
    for (const Cmd &c : got) {
        // At size 1 a grid unit is 0.1: the deepest descender is 3 units down and the tallest
        // point 10 up.
        EXPECT_GE(c.y, -0.3 - 1e-12);
        EXPECT_LE(c.y, 1.0 + 1e-12);
    }
}

TEST(KnVectText, BadListHeadIsFatal)
{
    // Linked to itself like an empty list, so the magic number is all that is wrong with it.
    struct ku_list bad = { 0x42, &bad, &bad };
    struct ku_list fl;
    ku_list_init(&fl);
    point_t o = { 0, 0, 0 };
    EXPECT_TRUE(raises_fatal([&] { kn_vlist_3d_text(&bad, &fl, "x", o, kn_mat_identity, 1); }));
    EXPECT_TRUE(ku_list_is_empty(&fl));
}

} // namespace
