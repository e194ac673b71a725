// The small-object heap: page carving, misses, thread separation and the
// exit statistics.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ku/bomb.h"
#include "ku/heap.h"
#include "ku/parallel.h"

namespace {

bool zeroed(const void *p, size_t n)
{
    const unsigned char *b = (const unsigned char *)p;
    for (size_t i = 0; i < n; i++)
        if (b[i])
            return false;
    return true;
}

// Each test that counts pages runs in a fresh thread so that earlier tests'
// use of the same size does not show.
template <typename F> void in_thread(F f)
{
    std::thread t(f);
    t.join();
}

TEST(Heap, OneBytePageHoldsExactly65536Objects)
{
    in_thread([] {
        // A recycled record may already hold pages; count from where it is.
        size_t pages0 = ku_heap_thread_pages(1), used0 = ku_heap_thread_used(1);
        size_t left = pages0 ? (KU_HEAP_PAGESIZE - used0) : 0;
        for (size_t i = 0; i < left; i++)
            ku_heap_get(1);
        size_t base = ku_heap_thread_pages(1);

        unsigned char *first = (unsigned char *)ku_heap_get(1);
        EXPECT_EQ(ku_heap_thread_pages(1), base + 1);
        unsigned char *prev = first;
        for (int i = 1; i < 65536; i++) {
            unsigned char *p = (unsigned char *)ku_heap_get(1);
            ASSERT_EQ(p, prev + 1); // carved one after another
            prev = p;
        }
        EXPECT_EQ(ku_heap_thread_pages(1), base + 1);
        EXPECT_EQ(ku_heap_thread_used(1), 65536u);
        ku_heap_get(1);
        EXPECT_EQ(ku_heap_thread_pages(1), base + 2);
        EXPECT_EQ(ku_heap_thread_used(1), 1u);
    });
}

TEST(Heap, TwoHundredBytePagesHold327)
{
    in_thread([] {
        size_t pages0 = ku_heap_thread_pages(200);
        // Open a fresh page first so the count starts at a page boundary.
        while (ku_heap_thread_pages(200) == pages0 || ku_heap_thread_used(200) != 200)
            ku_heap_get(200);
        size_t base = ku_heap_thread_pages(200);
        for (int i = 1; i < 327; i++) {
            void *p = ku_heap_get(200);
            ASSERT_TRUE(zeroed(p, 200));
        }
        EXPECT_EQ(ku_heap_thread_pages(200), base);
        EXPECT_EQ(ku_heap_thread_used(200), 65400u);
        ku_heap_get(200);
        EXPECT_EQ(ku_heap_thread_pages(200), base + 1);
    });
}

TEST(Heap, OtherSizesAreMissesServedByCalloc)
{
    in_thread([] {
        size_t m0 = ku_heap_thread_misses();
        void *big = ku_heap_get(300);
        EXPECT_TRUE(zeroed(big, 300));
        EXPECT_EQ(ku_heap_thread_misses(), m0 + 1);
        ku_heap_put(big, 300); // freed: the sanitizer build sees no leak

        void *none = ku_heap_get(0); // a minimal block, not a fatal error
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(ku_heap_thread_misses(), m0 + 2);
        ku_heap_put(none, 0);

        void *small = ku_heap_get(16);
        ku_heap_put(small, 16); // stays in its page
        EXPECT_EQ(ku_heap_thread_misses(), m0 + 2);
    });
}

TEST(Heap, ThreadsGetDisjointPagesWhateverTheirParallelId)
{
    // Threads the application starts all have parallel id 0; each must still
    // carve from its own pages without a lock.
    const int nthreads = 8, per = 4000;
    std::vector<std::vector<uintptr_t>> got(nthreads);
    std::vector<std::thread> ts;
    for (int t = 0; t < nthreads; t++) {
        ts.emplace_back([t, &got] {
            EXPECT_EQ(ku_parallel_id(), 0);
            for (int i = 0; i < per; i++) {
                unsigned char *p = (unsigned char *)ku_heap_get(24);
                ASSERT_TRUE(zeroed(p, 24));
                std::memset(p, t + 1, 24);
                got[t].push_back((uintptr_t)p);
            }
        });
    }
    for (auto &t : ts)
        t.join();
    std::set<uintptr_t> all;
    for (int t = 0; t < nthreads; t++)
        for (uintptr_t p : got[t]) {
            ASSERT_TRUE(all.insert(p).second);
            ASSERT_EQ(*(unsigned char *)p, t + 1); // nobody else wrote into it
        }
}

TEST(Heap, AnEndedThreadsBinsPassToTheNextThread)
{
    // Records are recycled, so a program that starts many short threads
    // does not grow a record (and a page per size) for each of them.
    size_t used_a = 0, used_b = 0, pages_a = 0, pages_b = 0;
    in_thread([&] {
        ku_heap_get(99);
        used_a = ku_heap_thread_used(99);
        pages_a = ku_heap_thread_pages(99);
    });
    in_thread([&] {
        used_b = ku_heap_thread_used(99);
        pages_b = ku_heap_thread_pages(99);
    });
    EXPECT_GE(pages_a, 1u);
    EXPECT_EQ(pages_b, pages_a);
    EXPECT_EQ(used_b, used_a);
}

TEST(Heap, LargeParallelIdsAreHarmless)
{
    in_thread([] {
        ku_set_parallel_id(5000);
        void *p = ku_heap_get(8);
        EXPECT_TRUE(zeroed(p, 8));
        ku_set_parallel_id(0);
    });
}

TEST(Heap, OutOfRangeWithCoredumpBitIsFatal)
{
    uint32_t saved = ku_debug;
    ku_debug = KU_DEBUG_COREDUMP;
    static struct ku_recovery_point rp;
    volatile int fatal = 0;
    testing::internal::CaptureStderr();
    if (setjmp(rp.jb) == 0) {
        ku_recovery_arm(&rp);
        ku_heap_get(1000);
        ku_recovery_disarm(&rp);
    } else {
        fatal = 1;
    }
    ku_debug = saved;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fatal, 1);
    EXPECT_NE(err.find("DEBUG: heap size 1000 out of range"), std::string::npos);
}

// The statistics appear once at exit with KU_HEAP_PRINT above 0, never
// otherwise.  Only a fresh process shows that, so the test binary runs
// itself with a filter that selects the child half below.
TEST(HeapExit, ChildHalf)
{
    if (getenv("KU_HEAP_TEST_CHILD") == nullptr)
        GTEST_SKIP() << "runs only as the child of HeapExit.PrintsOnceWhenAsked";
    ku_heap_get(77);
    ku_heap_get(77);
    ku_heap_put(ku_heap_get(300), 300);
}

std::string child_stderr(const char *env)
{
    int fd[2];
    if (pipe(fd) != 0)
        return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        dup2(fd[1], 2);
        dup2(open("/dev/null", O_WRONLY), 1);
        setenv("KU_HEAP_TEST_CHILD", "1", 1);
        if (env)
            setenv("KU_HEAP_PRINT", env, 1);
        else
            unsetenv("KU_HEAP_PRINT");
        execl("/proc/self/exe", "heap_child", "--gtest_filter=HeapExit.ChildHalf", (char *)nullptr);
        _exit(99);
    }
    close(fd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    return out;
}

size_t occurrences(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        n++;
    return n;
}

TEST(HeapExit, PrintsOnceWhenAsked)
{
    std::string out = child_stderr("1");
    EXPECT_EQ(occurrences(out, "Memory Heap Information"), 1u) << out;
    EXPECT_NE(out.find("0077 [01] => 2\n"), std::string::npos) << out;
    EXPECT_NE(
        out.find(
            "Heap range: 1-256 bytes\nPage size: 65536 bytes\nPages: 1 (0.06MB)\n2 allocs, 1 misses\n"),
        std::string::npos)
        << out;

    for (const char *env : { "0", "-3", "junk", (const char *)nullptr }) {
        out = child_stderr(env);
        EXPECT_EQ(occurrences(out, "Memory Heap Information"), 0u) << (env ? env : "(unset)");
    }
}

TEST(HeapExit, PrintHappensAtMostOnce)
{
    testing::internal::CaptureStderr();
    ku_heap_print();
    ku_heap_print();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_LE(occurrences(out, "Memory Heap Information"), 1u);
}

} // namespace
