/*
 * Tests of the shared read-only file images: sharing by name and tag,
 * staleness, release rules, the path search, and the whole-file read used
 * when a file cannot be mapped.
 */
#include <setjmp.h>
#include <sys/time.h>

#include <atomic>
#include <thread>

#include "files_test_util.h"
#include "ku/mapped_file.h"
#include "ku/file.h"
#include "ku/malloc.h"
#include "libku/plat_file.h"

/* Every test leaves the table as it found it: all its records closed and
 * freed. */
struct Mapped : ::testing::Test {
    files_tmpdir t;
    std::vector<ku_mapped_file *> opened;

    ku_mapped_file *open_rec(const std::string &name, const char *appl = nullptr)
    {
        ku_mapped_file *mp = ku_open_mapped_file(name.c_str(), appl);
        if (mp)
            opened.push_back(mp);
        return mp;
    }
    void TearDown() override
    {
        for (ku_mapped_file *mp : opened)
            ku_close_mapped_file(mp);
        ku_free_mapped_files(0);
    }
    static std::string image(const ku_mapped_file *mp)
    {
        return std::string((const char *)mp->buf, (size_t)mp->buflen);
    }
    /* Set the file's modification time to a fixed second. */
    static void set_mtime(const std::string &path, time_t sec)
    {
        struct timeval tv[2] = { { sec, 0 }, { sec, 0 } };
        ASSERT_EQ(0, utimes(path.c_str(), tv));
    }
};

TEST_F(Mapped, SameNameAndTagShareOneRecord)
{
    std::string f = t / "data";
    ASSERT_TRUE(files_write(f, "0123456789"));
    ku_mapped_file *a = open_rec(f, "db");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(KU_MAPPED_FILE_MAGIC, a->magic);
    EXPECT_EQ(1, a->uses);
    EXPECT_EQ(1, a->is_mapped);
    EXPECT_EQ(10u, a->buflen);
    EXPECT_EQ("0123456789", image(a));
    EXPECT_STREQ(f.c_str(), a->name);
    EXPECT_STREQ("db", a->appl);

    EXPECT_EQ(a, open_rec(f, "db"));
    EXPECT_EQ(2, a->uses);

    ku_mapped_file *b = open_rec(f, "dsp");
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    EXPECT_EQ(1, b->uses);

    /* A null tag and an empty tag are the same tag. */
    ku_mapped_file *n = open_rec(f, nullptr);
    ASSERT_NE(nullptr, n);
    EXPECT_EQ(n, open_rec(f, ""));
    EXPECT_EQ(2, n->uses);
}

TEST_F(Mapped, RewrittenFileGivesANewRecord)
{
    std::string f = t / "data";
    ASSERT_TRUE(files_write(f, "old"));
    ku_mapped_file *old = open_rec(f, "db");
    ASSERT_NE(nullptr, old);

    ASSERT_TRUE(files_replace(f, "new and longer"));
    ku_mapped_file *fresh = open_rec(f, "db");
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(old, fresh);
    EXPECT_STREQ(KU_MAPPED_FILE_INVALID, old->appl);
    EXPECT_EQ(1, old->uses);      /* the check's use was given back */
    EXPECT_EQ("old", image(old)); /* the replaced image stays intact */
    EXPECT_EQ("new and longer", image(fresh));
    EXPECT_EQ(fresh, open_rec(f, "db")); /* the stale one is never found */
}

TEST_F(Mapped, SameSizeNewerTimeIsStale)
{
    std::string f = t / "data";
    ASSERT_TRUE(files_write(f, "aaaa"));
    set_mtime(f, 1000000000);
    ku_mapped_file *old = open_rec(f);
    ASSERT_NE(nullptr, old);

    files_log log(KU_DEBUG_MAPPED_FILE);
    ASSERT_TRUE(files_replace(f, "bbbb"));
    set_mtime(f, 1000000000);
    EXPECT_EQ(old, open_rec(f)); /* same size and time: current */
    set_mtime(f, 1000000001);
    ku_mapped_file *fresh = open_rec(f);
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(old, fresh);
    EXPECT_EQ("bbbb", image(fresh));
    EXPECT_EQ(1u, log.count("ku_open_mapped_file(" + f +
                            ") WARNING: File modified since last mapped, opening new version.\n"));

    ASSERT_TRUE(files_replace(f, "ccccc"));
    ASSERT_NE(nullptr, open_rec(f));
    EXPECT_EQ(1u, log.count("ku_open_mapped_file(" + f +
                            ") WARNING: File size changed from 4 to 5, opening new version.\n"));
}

TEST_F(Mapped, VanishedFileKeepsServingTheRecord)
{
    std::string f = t / "data";
    ASSERT_TRUE(files_write(f, "kept"));
    ku_mapped_file *a = open_rec(f);
    ASSERT_NE(nullptr, a);
    ASSERT_EQ(0, unlink(f.c_str()));
    EXPECT_EQ(a, open_rec(f));
    EXPECT_EQ("kept", image(a));
}

TEST_F(Mapped, RefusedOpens)
{
    std::string empty = t / "empty";
    ASSERT_TRUE(files_write(empty, ""));
    {
        files_log log; /* no debug bit: the empty-file message comes anyway */
        EXPECT_EQ(nullptr, open_rec(empty));
        EXPECT_EQ("ku_open_mapped_file(" + empty + ") 0-length file\n", log.text);
    }
    {
        files_log log(KU_DEBUG_MAPPED_FILE);
        EXPECT_EQ(nullptr, open_rec(t / "missing", "tag"));
        EXPECT_EQ(1u,
                  log.count("ku_open_mapped_file(" + (t / "missing") + ", tag) can't open file\n"));
        EXPECT_EQ(nullptr, open_rec(t / "missing"));
        EXPECT_EQ(1u, log.count("ku_open_mapped_file(" + (t / "missing") +
                                ", (NULL)) can't open file\n"));
    }
    EXPECT_EQ(nullptr, ku_open_mapped_file(nullptr, "tag"));
    /* A directory has a size but no bytes to read; a FIFO without a writer
     * is empty rather than a wait. */
    EXPECT_EQ(nullptr, open_rec(t.path));
    std::string fifo = t / "fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    EXPECT_EQ(nullptr, open_rec(fifo));
}

TEST_F(Mapped, FreeReleasesOnlyClosedRecords)
{
    std::string f = t / "data";
    ASSERT_TRUE(files_write(f, "xyz"));
    ku_mapped_file *a = ku_open_mapped_file(f.c_str(), "keep");
    ASSERT_NE(nullptr, a);

    /* Without the close the record survives the free. */
    ku_free_mapped_files(0);
    EXPECT_EQ(a, ku_open_mapped_file(f.c_str(), "keep"));
    EXPECT_EQ(2, a->uses);

    ku_close_mapped_file(a);
    ku_close_mapped_file(a);
    EXPECT_EQ(0, a->uses);
    /* At zero uses it still serves a re-use until freed. */
    EXPECT_EQ(a, ku_open_mapped_file(f.c_str(), "keep"));
    EXPECT_EQ(1, a->uses);
    ku_close_mapped_file(a);

    files_log log;
    ku_free_mapped_files(1);
    EXPECT_EQ(1u, log.count(" mapped_file " + f + " "));
    EXPECT_EQ(1u, log.count("len=3 mapped=1, uses=0 freeing\n"));
    ku_close_mapped_file(nullptr);
}

/* More records than the first table holds, released from the middle: the
 * rest stay findable, in place and intact. */
TEST_F(Mapped, TableGrowsAndClosesGaps)
{
    const int n = 19;
    std::vector<ku_mapped_file *> recs;
    for (int i = 0; i < n; i++) {
        std::string f = t / ("f" + std::to_string(i));
        ASSERT_TRUE(files_write(f, "content " + std::to_string(i)));
        recs.push_back(ku_open_mapped_file(f.c_str(), "grow"));
        ASSERT_NE(nullptr, recs.back());
    }
    for (int i = 0; i < n; i += 2)
        ku_close_mapped_file(recs[i]);
    ku_free_mapped_files(0);
    for (int i = 1; i < n; i += 2) {
        std::string f = t / ("f" + std::to_string(i));
        EXPECT_EQ(recs[i], ku_open_mapped_file(f.c_str(), "grow")) << i;
        EXPECT_EQ("content " + std::to_string(i), image(recs[i]));
        EXPECT_EQ(2, recs[i]->uses);
        ku_close_mapped_file(recs[i]);
        ku_close_mapped_file(recs[i]);
    }
    ku_free_mapped_files(0);

    /* The table starts afresh after its last record went. */
    std::string f = t / "again";
    ASSERT_TRUE(files_write(f, "again"));
    ku_mapped_file *a = open_rec(f);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1, a->uses);
}

TEST_F(Mapped, SearchAlongDirectories)
{
    ASSERT_EQ(0, mkdir((t / "a").c_str(), 0755));
    ASSERT_EQ(0, mkdir((t / "b").c_str(), 0755));
    ASSERT_TRUE(files_write(t / "b/x", "in b"));
    std::string a = t / "a", b = t / "b";
    const char *dirs[] = { a.c_str(), b.c_str(), nullptr };

    ku_mapped_file *mp = ku_open_mapped_file_with_path(dirs, "x", "tag");
    ASSERT_NE(nullptr, mp);
    opened.push_back(mp);
    EXPECT_EQ(b + "/x", mp->name);

    ASSERT_TRUE(files_write(t / "a/x", "in a"));
    mp = ku_open_mapped_file_with_path(dirs, "x", "tag");
    ASSERT_NE(nullptr, mp);
    opened.push_back(mp);
    EXPECT_EQ("in a", image(mp));

    EXPECT_EQ(nullptr, ku_open_mapped_file_with_path(dirs, "none", nullptr));
    const char *none[] = { nullptr };
    std::string abs = t / "b/x";
    mp = ku_open_mapped_file_with_path(none, abs.c_str(), "tag");
    ASSERT_NE(nullptr, mp);
    opened.push_back(mp);
    EXPECT_EQ("in b", image(mp));
}

static const char *const mf_no_dirs[] = { nullptr };
static void mf_with_path_null_name(void *)
{
    ku_open_mapped_file_with_path(mf_no_dirs, nullptr, nullptr);
}
static void mf_with_path_null_dirs(void *)
{
    ku_open_mapped_file_with_path(nullptr, "x", nullptr);
}

static int mf_fatal(void (*fn)(void *))
{
    static struct ku_recovery_point rp;
    if (setjmp(rp.jb) == 0) {
        ku_recovery_arm(&rp);
        fn(nullptr);
        ku_recovery_disarm(&rp);
        return 0;
    }
    return 1;
}

TEST_F(Mapped, NullNameOrDirectoriesAreFatal)
{
    files_log log;
    EXPECT_EQ(1, mf_fatal(mf_with_path_null_name));
    EXPECT_EQ(1u, log.count("KU_ASSERT(name != NULL), failed"));
    EXPECT_EQ(1, mf_fatal(mf_with_path_null_dirs));
    EXPECT_EQ(1u, log.count("KU_ASSERT(pathp != NULL), failed"));
}

/* Opens, closes and frees racing on one file must never touch a released
 * record (the sanitizer build watches). */
TEST_F(Mapped, ConcurrentOpenCloseFree)
{
    std::string f = t / "shared";
    ASSERT_TRUE(files_write(f, "shared bytes"));
    std::atomic<int> bad{ 0 };
    std::vector<std::thread> threads;
    for (int k = 0; k < 6; k++) {
        threads.emplace_back([&f, &bad, k] {
            for (int i = 0; i < 300; i++) {
                ku_mapped_file *mp = ku_open_mapped_file(f.c_str(), k % 2 ? "odd" : "even");
                if (!mp || mp->buflen != 12 || memcmp(mp->buf, "shared bytes", 12) != 0)
                    bad++;
                if (mp)
                    ku_close_mapped_file(mp);
                if (i % 7 == k)
                    ku_free_mapped_files(0);
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(0, bad.load());
}

/* The same race with the trace bit set: each trace must be written while
 * its record is still safe from a concurrent free. */
TEST_F(Mapped, ConcurrentTracesNeverReadAReleasedRecord)
{
    std::string f = t / "traced";
    ASSERT_TRUE(files_write(f, "traced bytes"));
    files_log log(KU_DEBUG_MAPPED_FILE);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; k++) {
        threads.emplace_back([&f, k] {
            for (int i = 0; i < 200; i++) {
                ku_mapped_file *mp = ku_open_mapped_file(f.c_str(), k % 2 ? "odd" : "even");
                if (mp)
                    ku_close_mapped_file(mp);
                ku_free_mapped_files(0);
            }
        });
    }
    for (auto &th : threads)
        th.join();
}

/* The read used when mapping fails: a pipe delivers the bytes in pieces. */
TEST(MappedRead, WholeFileInPiecesAndShortFiles)
{
    int p[2];
    ASSERT_EQ(0, pipe(p));
    std::string text(100000, 'q');
    text[99999] = 'z';
    std::thread writer([&] {
        for (size_t at = 0; at < text.size(); at += 777) {
            size_t n = std::min<size_t>(777, text.size() - at);
            if (write(p[1], text.data() + at, n) != (ssize_t)n)
                break;
        }
        close(p[1]);
    });
    std::string got(text.size(), '\0');
    EXPECT_EQ(0, ku_plat_read_full(p[0], &got[0], got.size()));
    writer.join();
    EXPECT_EQ(text, got);
    /* The writer is gone: what is still wanted never arrives. */
    char more[4];
    EXPECT_EQ(-2, ku_plat_read_full(p[0], more, sizeof(more)));
    close(p[0]);
    EXPECT_EQ(-1, ku_plat_read_full(-1, more, sizeof(more)));
}
