/*
 * db_dir_index_test.cpp: the name index beside the hash chains agrees
 * with a walk of the chains after every kind of change: adds, renames
 * (also onto a name in use, which shadows the older entry), deletes,
 * growth past many table sizes, version 4 and in-memory databases, and
 * lookups from several threads at once.
 */
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dbi_test_util.h"
#include "virer/resource.h"
#include "virer/wdb.h"

namespace {

/* What db_lookup must return: the first entry of the name's chain. */
struct directory *chain_lookup(const struct db_i *dbip, const char *name)
{
    for (struct directory *dp = dbip->dbi_dirhash[db_dirhash(name)]; dp; dp = dp->d_next)
        if (strcmp(dp->d_namep, name) == 0)
            return dp;
    return nullptr;
}

/* Every name in names (present or not) and every name on the chains
 * looks up as a chain walk finds it. */
void expect_agrees(const struct db_i *dbip, const std::vector<std::string> &names)
{
    for (const std::string &n : names)
        ASSERT_EQ(db_lookup(dbip, n.c_str(), 0), chain_lookup(dbip, n.c_str())) << n;
    for (int i = 0; i < RT_DBNHASH; i++)
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next)
            ASSERT_EQ(db_lookup(dbip, dp->d_namep, 0), chain_lookup(dbip, dp->d_namep))
                << dp->d_namep;
}

size_t chained(const struct db_i *dbip)
{
    size_t n = 0;
    for (int i = 0; i < RT_DBNHASH; i++)
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next)
            n++;
    return n;
}

struct IndexTest : ::testing::TestWithParam<int> {
    dbi_tmpdir tmp;
    struct db_i *dbip = NULL;
    unsigned char minor = 1;
    void SetUp() override
    {
        if (GetParam() == 0) {
            dbip = db_open_inmem();
        } else {
            dbip = db_create((tmp / "d.g").c_str(), GetParam());
        }
        ASSERT_NE(dbip, nullptr);
    }
    void TearDown() override
    {
        if (GetParam() == 0)
            wdb_close(dbip->dbi_wdb);
        else
            db_close(dbip);
    }
    struct directory *add(const std::string &name)
    {
        return db_diradd(dbip, name.c_str(), RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    }
};

INSTANTIATE_TEST_SUITE_P(Kinds, IndexTest, ::testing::Values(0, 4, 5));

TEST_P(IndexTest, AgreesWithTheChainsThroughRandomChanges)
{
    dbi_log quiet;
    size_t before = chained(dbip);
    std::mt19937 rng(12345);
    std::vector<std::string> names;
    std::vector<struct directory *> live;
    /* clustered names (s1, s2, ...) and a few long ones */
    for (int i = 0; i < 6000; i++) {
        std::string n =
            (i % 50 == 0) ? "a_rather_long_name_" + std::to_string(i) : "s" + std::to_string(i);
        names.push_back(n);
        struct directory *dp = add(n);
        ASSERT_NE(dp, nullptr);
        live.push_back(dp);
    }
    expect_agrees(dbip, names);
    for (int step = 0; step < 4000; step++) {
        size_t k = rng() % live.size();
        switch (rng() % 4) {
        case 0: { /* rename to a fresh name */
            std::string n = "r" + std::to_string(step);
            names.push_back(n);
            ASSERT_EQ(db_rename(dbip, live[k], n.c_str()), 0);
            break;
        }
        case 1: { /* rename onto a name in use: the renamed one wins */
            size_t j = rng() % live.size();
            std::string n = live[j]->d_namep;
            ASSERT_EQ(db_rename(dbip, live[k], n.c_str()), 0);
            EXPECT_EQ(db_lookup(dbip, n.c_str(), 0), live[k]);
            break;
        }
        case 2: /* delete */
            ASSERT_EQ(db_dirdelete(dbip, live[k]), 0);
            live.erase(live.begin() + (long)k);
            break;
        default: { /* add, possibly getting a lettered name */
            std::string n = names[rng() % names.size()];
            struct directory *dp = add(n);
            if (dp)
                live.push_back(dp);
            break;
        }
        }
        if (step % 500 == 0)
            expect_agrees(dbip, names);
    }
    expect_agrees(dbip, names);
    /* deleting everything leaves every name unfound */
    for (struct directory *dp : live)
        ASSERT_EQ(db_dirdelete(dbip, dp), 0);
    for (const std::string &n : names)
        ASSERT_EQ(db_lookup(dbip, n.c_str(), 0), nullptr) << n;
    EXPECT_EQ(chained(dbip), before); /* _GLOBAL of a new file stays */
}

TEST_P(IndexTest, DeletingTheNewerOfTwoEqualNamesUncoversTheOlder)
{
    struct directory *a = add("same");
    struct directory *b = add("other");
    struct directory *c = add("third");
    ASSERT_EQ(db_rename(dbip, b, "same"), 0);
    ASSERT_EQ(db_rename(dbip, c, "same"), 0);
    EXPECT_EQ(db_lookup(dbip, "same", 0), c);
    ASSERT_EQ(db_dirdelete(dbip, b), 0); /* a shadowed one */
    EXPECT_EQ(db_lookup(dbip, "same", 0), c);
    ASSERT_EQ(db_dirdelete(dbip, c), 0);
    EXPECT_EQ(db_lookup(dbip, "same", 0), a);
    ASSERT_EQ(db_rename(dbip, a, "moved"), 0);
    EXPECT_EQ(db_lookup(dbip, "same", 0), nullptr);
    EXPECT_EQ(db_lookup(dbip, "moved", 0), a);
    /* an entry that is not on its chain changes nothing */
    EXPECT_EQ(db_dirdelete(dbip, c), -1);
    EXPECT_EQ(db_lookup(dbip, "moved", 0), a);
}

TEST_P(IndexTest, ConcurrentLookupsSeeEveryName)
{
    std::vector<std::string> names;
    for (int i = 0; i < 20000; i++) {
        names.push_back("obj" + std::to_string(i));
        ASSERT_NE(add(names.back()), nullptr);
    }
    std::vector<int> bad(4, 0);
    std::vector<std::thread> th;
    for (int t = 0; t < 4; t++)
        th.emplace_back([&, t] {
            for (int round = 0; round < 3; round++)
                for (size_t i = t; i < names.size(); i += 2)
                    if (db_lookup(dbip, names[i].c_str(), 0) !=
                        chain_lookup(dbip, names[i].c_str()))
                        bad[t]++;
        });
    for (auto &x : th)
        x.join();
    for (int b : bad)
        EXPECT_EQ(b, 0);
}

/* A database read back from its file finds every name through the index. */
TEST(IndexFile, ReopenedDatabaseFindsEveryName)
{
    dbi_tmpdir tmp;
    std::string path = (tmp / "f.g").c_str();
    struct db_i *dbip = db_create(path.c_str(), 5);
    ASSERT_NE(dbip, nullptr);
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
    std::vector<std::string> names;
    for (int i = 0; i < 3000; i++) {
        names.push_back("s" + std::to_string(i) + ".r");
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        uint8_t body[8] = { 0 };
        struct ku_external be = { KU_EXTERNAL_MAGIC, sizeof(body), body };
        db5_export_object3(&ext, DB5_DLI_APPLICATION, names.back().c_str(), 0, NULL, &be, 1, 10, 0,
                           0);
        ASSERT_EQ(wdb_export_external(wdbp, &ext, names.back().c_str(), RT_DIR_SOLID, 10), 0);
        ku_free_external(&ext);
    }
    wdb_close(wdbp);
    for (const char *mode : { "r", "rw" }) {
        struct db_i *again = db_open(path.c_str(), mode);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(db_dirbuild(again), 0);
        for (const std::string &n : names) {
            struct directory *dp = db_lookup(again, n.c_str(), 0);
            ASSERT_NE(dp, nullptr) << n;
            EXPECT_STREQ(dp->d_namep, n.c_str());
        }
        expect_agrees(again, names);
        db_close(again);
    }
}

} // namespace
