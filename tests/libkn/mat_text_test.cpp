// Matrix text form: writing with and without rounding, and reading back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "kn/mat.h"
#include "kn/mat_text.h"
#include "ku/vls.h"

namespace {

std::string to_text(const fastf_t *m, int flag, const char *prefix = "")
{
    struct ku_vls v;
    ku_vls_init(&v);
    // The prefix goes in before the matrix, so a writer that replaced the buffer instead of
    // appending would lose it.
    ku_vls_strcat(&v, prefix);
    kn_mat_to_string(&v, m, flag);
    // The characters are copied into the std::string before ku_vls_free releases the buffer they
    // came from.
    std::string s = ku_vls_addr(&v);
    ku_vls_free(&v);
    return s;
}

TEST(KnMatText, WritesIdentityNullAndRoundedElements)
{
    EXPECT_EQ(to_text(kn_mat_identity, 1), "1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1");
    EXPECT_EQ(to_text(nullptr, 1), "I");
    EXPECT_EQ(to_text(nullptr, 0, "x "), "x I"); // appends

    mat_t m;
    KN_MAT_IDN(m);
    // This is 1e-10 away from 2, and the next element is 1e-8 away from -3, so both round. Element
    // 15 is 2e-6 away from 1 and stays as it is.
    m[3] = 2.0000000001;
    m[7] = -3.0 + 1e-8;
    m[11] = 0.5;
    m[15] = 0.999998;
    EXPECT_EQ(to_text(m, 1, "{"), "{1 0 0 2  0 1 0 -3  0 0 1 0.5  0 0 0 0.999998");

    // Without rounding every element is written in full.
    char want[512];
    snprintf(want, sizeof want,
             "%.15g %.15g %.15g %.15g  %.15g %.15g %.15g %.15g  %.15g %.15g %.15g %.15g  "
             "%.15g %.15g %.15g %.15g",
             m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13],
             m[14], m[15]);
    EXPECT_EQ(to_text(m, 0), want);
    EXPECT_NE(to_text(m, 0).find("2.0000000001"), std::string::npos);
}

TEST(KnMatText, RoundingStopsAtTwoToTheMinus23)
{
    mat_t m;
    KN_MAT_ZERO(m);
    m[0] = 2.5; // halfway: far from both integers
    m[1] = 1e-300;
    m[2] = -0.5e-7; // rounds to -0
    m[3] = 1.1e-7;  // inside 2^-23 = 1.19e-7
    m[4] = 1.3e-7;  // outside
    m[5] = -1.3e-7;
    // Values inside the band print as integers, and a small negative one keeps its sign as -0.
    // Just outside it, 1.3e-07 is printed unrounded.
    EXPECT_EQ(to_text(m, 1), "2.5 0 -0 0  1.3e-07 -1.3e-07 0 0  0 0 0 0  0 0 0 0");
}

TEST(KnMatText, ReadsBackWhatItWrites)
{
    mat_t m, back;
    kn_mat_angles(m, 30, -45, 10);
    m[3] = 1234.5678;
    m[7] = -1e-9;
    m[11] = 3;
    std::string s = to_text(m, 0);
    EXPECT_EQ(kn_mat_from_string(back, s.c_str()), 16);
    // Fifteen significant digits limit the relative error to 5e-15, within the 1e-14 allowed. The
    // tiny constant keeps the tolerance above zero for zero elements.
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(back[i], m[i], 1e-14 * std::fabs(m[i]) + 1e-300) << i;
}

TEST(KnMatText, ReadCountsAndFillsTheRestWithZeros)
{
    mat_t m;
    // The filler 42 would remain visible in any element the reader failed to set.
    for (int i = 0; i < 16; i++)
        m[i] = 42;
    EXPECT_EQ(kn_mat_from_string(m, "I"), 16);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m[i], kn_mat_identity[i]) << i;

    for (int i = 0; i < 16; i++)
        m[i] = 42;
    // One leading brace is skipped and the return value is the number of elements read, here 3.
    EXPECT_EQ(kn_mat_from_string(m, "{1 2 3"), 3);
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[1], 2);
    EXPECT_EQ(m[2], 3);
    for (int i = 3; i < 16; i++)
        EXPECT_EQ(m[i], 0) << i;

    struct Case {
        const char *text;
        int count;
    };
    const Case cases[] = {
        { "", -1 },   { "   ", -1 },
        { "I ", 0 }, // only the whole text "I" is the identity
        { "abc", 0 }, { "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", 16 },
        { "{{1", 0 }, // only one brace is skipped
    };
    for (const Case &c : cases) {
        // m carries over between cases, so "{{1" has to clear the sixteen numbers stored by the
        // case before it.
        EXPECT_EQ(kn_mat_from_string(m, c.text), c.count) << "'" << c.text << "'";
        if (c.count <= 0)
            for (int i = 0; i < 16; i++)
                EXPECT_EQ(m[i], 0) << c.text << " " << i;
    }
    EXPECT_EQ(m[15], 0);
    // A null text is reported with a negative count, as blank text is.
    EXPECT_LT(kn_mat_from_string(m, nullptr), 0);
}

} // namespace
