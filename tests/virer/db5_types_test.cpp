/*
 * db5_types_test.cpp: descriptions of major/minor type codes, including
 * the catch-all rows that answer only where minor codes carry no meaning.
 */
#include <string>

#include <gtest/gtest.h>

#include "virer/db5.h"

namespace {

struct TypeCase {
    int major, minor, result;
    const char *description;
};

TEST(Db5Types, DescriptionLookup)
{
    const TypeCase cases[] = {
        { 1, 1, 0, "torus" },
        { 1, 31, 0, "combination" },
        { 1, 43, 0, "Heart" },
        { 1, 0, 0, "Korvid geometry" },
        { 1, 8, 1, nullptr }, /* no such type id */
        { 1, 200, 1, nullptr },
        { 2, 0, 0, "attribute only" },
        { 2, 7, 0, "attribute only" }, /* any minor */
        { 9, 2, 0, "array of floats" },
        { 9, 6, 0, "array of unsigned 32-bit ints" },
        { 9, 15, 0, "array of 64-bit ints" },
        { 9, 0, 0, "uniform-array binary" },
        { 9, 1, 1, nullptr },
        { 10, 0, 1, nullptr }, /* typed binary has no row */
        { 0, 0, 1, nullptr },
    };
    for (const TypeCase &c : cases) {
        const char *d = "untouched";
        EXPECT_EQ(db5_type_description(&d, c.major, c.minor), c.result)
            << c.major << "/" << c.minor;
        if (c.result == 0)
            EXPECT_STREQ(d, c.description) << c.major << "/" << c.minor;
        else
            EXPECT_STREQ(d, "untouched");
    }
}

TEST(Db5Types, TableHasItsRowsAndTerminator)
{
    int rows = 0;
    while (db5_type_table[rows].tag != nullptr)
        rows++;
    EXPECT_EQ(rows, 52);
    EXPECT_EQ(db5_type_table[rows].major_code, 0);
    EXPECT_EQ(db5_type_table[rows].description, nullptr);
    /* Alias tags are rows of their own with the same codes. */
    int u32 = 0;
    for (int i = 0; i < rows; i++)
        if (db5_type_table[i].major_code == 9 && db5_type_table[i].minor_code == 6)
            u32++;
    EXPECT_EQ(u32, 3);
}

} // namespace
