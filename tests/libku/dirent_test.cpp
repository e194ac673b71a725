/*
 * Tests of listing a directory's entries by pattern.
 */
#include "files_test_util.h"
#include "ku/dir.h"
#include "ku/malloc.h"

/* The names of a list, freed as the caller must. */
static std::vector<std::string> take(char **list)
{
    std::vector<std::string> names;
    for (char **p = list; *p; p++) {
        names.push_back(*p);
        ku_free(*p, "test");
    }
    ku_free(list, "test");
    return names;
}

struct FileList : ::testing::Test {
    files_tmpdir t;
    void SetUp() override
    {
        for (const char *n : { "b.txt", "a.txt", "c.dat" })
            ASSERT_TRUE(files_write(t / n, "x"));
    }
};

TEST_F(FileList, PatternSelectsAndSorts)
{
    char **list = nullptr;
    EXPECT_EQ(2u, ku_file_list(t.path.c_str(), "*.txt", &list));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(nullptr, list[2]);
    EXPECT_EQ((std::vector<std::string>{ "a.txt", "b.txt" }), take(list));

    EXPECT_EQ(2u, ku_file_list((t.path + "/").c_str(), "[ab].*", &list));
    EXPECT_EQ((std::vector<std::string>{ "a.txt", "b.txt" }), take(list));
    EXPECT_EQ(1u, ku_file_list(t.path.c_str(), "*.dat", nullptr));
    EXPECT_EQ(0u, ku_file_list(t.path.c_str(), "*.none", &list));
    EXPECT_EQ(std::vector<std::string>{}, take(list));
}

TEST_F(FileList, NoPatternListsEverything)
{
    std::vector<std::string> all{ ".", "..", "a.txt", "b.txt", "c.dat" };
    char **list = nullptr;
    EXPECT_EQ(5u, ku_file_list(t.path.c_str(), nullptr, &list));
    EXPECT_EQ(all, take(list));
    EXPECT_EQ(5u, ku_file_list(t.path.c_str(), "", &list));
    EXPECT_EQ(all, take(list));
}

TEST_F(FileList, AscendingByteOrder)
{
    for (const char *n : { "B", "_", "\xc3\xa9", "z" })
        ASSERT_TRUE(files_write(t / n, "x"));
    char **list = nullptr;
    EXPECT_EQ(4u, ku_file_list(t.path.c_str(), "[!.abc]*", &list));
    EXPECT_EQ((std::vector<std::string>{ "B", "_", "z", "\xc3\xa9" }), take(list));
}

TEST(FileListMissing, UnreadableDirectoryHasNoEntries)
{
    char **list = nullptr;
    EXPECT_EQ(0u, ku_file_list("/no/such/korvid/dir", nullptr, &list));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(nullptr, list[0]);
    ku_free(list, "test");
    EXPECT_EQ(0u, ku_file_list(nullptr, nullptr, nullptr));
}
