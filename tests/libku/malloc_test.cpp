/*
 * malloc_test.cpp: minimum sizes, zeroing, poisoning, the bad-free report,
 * the zero-size and exhaustion errors, ku_realloc's four cases, and small
 * blocks handed between threads.  The
 * platform heap is observed through the ku_heap seam.
 */
#include "ku/malloc.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_test_util.h"
#include "ku/bomb.h"
#include "ku/parallel.h"

namespace {

/* Records what reaches the platform heap; optionally refuses requests. */
struct heap_spy {
    // Each hook records its request before looking at refuse, so refused calls are listed too. A
    // zalloc entry is the product, for example 24 for 3 elements of 8.
    static std::vector<size_t> sizes;
    // Captured inside release, because the word can no longer be read once the block has gone back
    // to the heap.
    static std::vector<uint32_t> freed_first_word;
    // Addresses for comparison; the blocks behind them are already freed and must not be read.
    static std::vector<void *> freed;
    static bool refuse;

    static void *alloc(size_t n)
    {
        sizes.push_back(n);
        return refuse ? nullptr : malloc(n);
    }
    static void *zalloc(size_t c, size_t n)
    {
        sizes.push_back(c * n);
        return refuse ? nullptr : calloc(c, n);
    }
    static void *resize(void *p, size_t n)
    {
        sizes.push_back(n);
        return refuse ? nullptr : realloc(p, n);
    }
    // Reads four bytes through p before freeing it, so p must point to a live block of at least
    // that size. A null pointer reaching this hook would crash the test.
    static void release(void *p)
    {
        uint32_t w;
        memcpy(&w, p, sizeof(w));
        freed_first_word.push_back(w);
        freed.push_back(p);
        free(p);
    }
};
std::vector<size_t> heap_spy::sizes;
std::vector<uint32_t> heap_spy::freed_first_word;
std::vector<void *> heap_spy::freed;
bool heap_spy::refuse;

// Swaps the global heap operations for the spy's and puts the saved copy back afterwards. The
// spy's records are static and outlive a test, so SetUp clears them. A test must free its blocks
// before TearDown for the spy to see the release.
class MallocTest : public testing::Test {
  protected:
    struct ku_heap_ops saved;
    void SetUp() override
    {
        saved = ku_heap;
        heap_spy::sizes.clear();
        heap_spy::freed_first_word.clear();
        heap_spy::freed.clear();
        heap_spy::refuse = false;
        ku_heap.alloc = heap_spy::alloc;
        ku_heap.zalloc = heap_spy::zalloc;
        ku_heap.resize = heap_spy::resize;
        ku_heap.release = heap_spy::release;
    }
    void TearDown() override
    {
        ku_heap = saved;
    }
};

TEST_F(MallocTest, ElementSizeRaisedToEight)
{
    void *a = ku_malloc(1, "one");
    void *b = ku_calloc(3, 2, "three by two");
    void *c = ku_malloc(100, "hundred");
    void *d = ku_calloc(2, 12, "two by twelve");
    // The minimum applies to the element, not the total: 3 elements of 2 bytes become 3 * 8 = 24,
    // whereas raising the total of 6 would give 8. Sizes of 8 or more pass unchanged, as 100 and 2
    // * 12 show.
    EXPECT_EQ((std::vector<size_t>{ 8, 24, 100, 24 }), heap_spy::sizes);
    // Checks the whole enlarged block, not just the 6 bytes asked for.
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(0, static_cast<unsigned char *>(b)[i]);
    ku_free(a, "one");
    ku_free(b, "three by two");
    ku_free(c, "hundred");
    ku_free(d, "two by twelve");
}

TEST_F(MallocTest, FreePoisonsFirstWord)
{
    uint32_t *p = static_cast<uint32_t *>(ku_malloc(16, "rec"));
    // Any value other than all ones will do; it lets the check below tell the poison from the
    // caller's data.
    p[0] = 0x89333bbbU;
    p[1] = 0x12345678U;
    ku_free(p, "rec");
    // An assertion rather than an expectation, since indexing the empty vector on the next line
    // would be undefined.
    ASSERT_EQ(1u, heap_spy::freed_first_word.size());
    EXPECT_EQ(0xffffffffU, heap_spy::freed_first_word[0]);
}

TEST_F(MallocTest, BadFreeIsReportedAndIgnored)
{
    testing::internal::CaptureStderr();
    ku_free(nullptr, "nothing");
    ku_free((void *)UINTPTR_MAX, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    char expect[128];
    // The text that %p gives for a pointer depends on the platform, so the expected lines are
    // formatted the same way instead of being spelled out.
    snprintf(expect, sizeof(expect), "%p free ERROR nothing\n%p free ERROR (null)\n",
             (void *)nullptr, (void *)UINTPTR_MAX);
    EXPECT_EQ(expect, err);
    // Neither pointer may get as far as the release hook, which would read through it.
    EXPECT_TRUE(heap_spy::freed.empty());
}

TEST(NilFreeSleep, OnlyPositiveDecimalsSleep)
{
    // Leading blanks are accepted, a leading zero does not mean octal ("010" is ten, not eight),
    // and a number too large for the type counts as 0 rather than as a huge sleep.
    struct {
        const char *text;
        long secs;
    } cases[] = {
        { nullptr, 0 }, { "", 0 },    { "0", 0 },
        { "-3", 0 },    { "abc", 0 }, { "99999999999999999999999", 0 },
        { "2", 2 },     { " 5", 5 },  { "010", 10 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.secs, ku_nil_free_sleep_seconds(c.text)) << (c.text ? c.text : "(null)");
}

// Packs one allocator call into a single pointer, the form core_fatal passes on. The block matters
// just for realloc and the count just for calloc. The result stays as initialised when the call
// ends in a fatal error.
struct alloc_call {
    int which; /* 0 malloc, 1 calloc, 2 realloc */
    void *block;
    size_t count, size;
    const char *label;
    void *result;
};

void do_alloc(void *a)
{
    alloc_call *c = static_cast<alloc_call *>(a);
    if (c->which == 0)
        c->result = ku_malloc(c->size, c->label);
    else if (c->which == 1)
        c->result = ku_calloc(c->count, c->size, c->label);
    else
        c->result = ku_realloc(c->block, c->size, c->label);
}

TEST_F(MallocTest, FatalErrorsWithTheirMessages)
{
    struct {
        alloc_call call;
        bool refuse;
        const char *line;  /* written before the fatal error */
        const char *fatal; /* the fatal message */
    } cases[] = {
        { { 0, nullptr, 0, 0, "zero", nullptr },
          false,
          "ERROR: alloc size=0 (cnt=1, sz=0) zero\n",
          "ERROR: ku_malloc(0)\n" },
        { { 1, nullptr, 0, 16, "no elements", nullptr },
          false,
          "ERROR: alloc size=0 (cnt=0, sz=16) no elements\n",
          "ERROR: ku_malloc(0)\n" },
        { { 1, nullptr, 4, 0, nullptr, nullptr },
          false,
          "ERROR: alloc size=0 (cnt=4, sz=0) (null)\n",
          "ERROR: ku_malloc(0)\n" },
        { { 2, nullptr, 0, 0, "both", nullptr },
          false,
          "",
          "ku_realloc(): invalid input, NULL pointer and zero size\n" },
        { { 0, nullptr, 0, 40, "big", nullptr },
          true,
          "ku_malloc: Insufficient memory available\n",
          "ku_malloc: malloc failure" },
        { { 1, nullptr, 5, 3, "big", nullptr },
          true,
          "ku_malloc: Insufficient memory available\n",
          "ku_malloc: malloc failure" },
    };
    for (auto &c : cases) {
        // The heap works while the catcher is set up and again before it is destroyed at the end
        // of the iteration; refusal covers just the call under test and its capture.
        heap_spy::refuse = false;
        core_bomb_catch caught;
        heap_spy::refuse = c.refuse;
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, core_fatal(do_alloc, &c.call)) << c.fatal;
        std::string err = testing::internal::GetCapturedStderr();
        // Most strings in the table already end in a newline, so the ones added here show up as
        // blank lines. For the "both" case the line is empty and the output starts with a bare
        // newline.
        EXPECT_EQ(std::string(c.line) + "\n" + c.fatal + "\n", err);
        EXPECT_EQ(c.fatal, caught.last);
        heap_spy::refuse = false;
    }
}

TEST_F(MallocTest, FailedResizeKeepsOldBlock)
{
    char *p = static_cast<char *>(ku_malloc(16, "old"));
    strcpy(p, "still here");
    core_bomb_catch caught;
    heap_spy::refuse = true;
    // Asks for 3 bytes, yet the message expected below says 8: the minimum size is applied before
    // the heap is asked.
    alloc_call c = { 2, p, 0, 3, "grow", nullptr };
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, core_fatal(do_alloc, &c));
    std::string err = testing::internal::GetCapturedStderr();
    // Position 0 means the output starts with this line; what follows it is left unchecked here.
    EXPECT_EQ(0u, err.find("ku_realloc(): unable to allocate requested memory of size 8, grow\n"));
    EXPECT_EQ("ku_realloc(): unable to allocate requested memory.\n", caught.last);
    heap_spy::refuse = false;
    // The failed resize did not consume the old block, so p is still owned by the test, readable,
    // and must be freed.
    EXPECT_STREQ("still here", p);
    ku_free(p, "old");
}

TEST_F(MallocTest, ReallocCases)
{
    /* null block: a plain allocation */
    char *p = static_cast<char *>(ku_realloc(nullptr, 5, "fresh"));
    strcpy(p, "abcd");
    /* grow keeps the content */
    p = static_cast<char *>(ku_realloc(p, 64, "grow"));
    EXPECT_STREQ("abcd", p);
    /* size 0 frees and hands back a new minimal block */
    void *q = ku_realloc(p, 0, "shrink");
    EXPECT_NE(nullptr, q);
    // Growing from 8 to 64 went through the resize hook, so the single release seen here belongs
    // to the size 0 call.
    ASSERT_EQ(1u, heap_spy::freed.size());
    // Compares the old address without reading through it, as the block is gone.
    EXPECT_EQ(p, heap_spy::freed[0]);
    // The requests for 5 and for 0 both reach the heap as 8.
    EXPECT_EQ((std::vector<size_t>{ 8, 64, 8 }), heap_spy::sizes);
    ku_free(q, "shrink");
}

/* Workers allocate, resize and free at once with no lock of ours around
 * the heap; each block must keep exactly what its owner wrote. */
void malloc_test_worker(int id, void *data)
{
    enum { BLOCKS = 64, ROUNDS = 200 };
    int *bad = (int *)data;
    unsigned char *blocks[BLOCKS];
    size_t lens[BLOCKS];

    for (int r = 0; r < ROUNDS; r++) {
        for (int i = 0; i < BLOCKS; i++) {
            // Lengths run from 1 to 300 and shift with each round: i = 10, r = 5 gives 375 % 300 +
            // 1 = 76.
            lens[i] = 1 + (size_t)((i * 37 + r) % 300);
            blocks[i] = (unsigned char *)ku_malloc(lens[i], "worker block");
            // The + 1 keeps worker 0 from filling with zeros, which fresh memory might hold
            // anyway.
            memset(blocks[i], id + 1, lens[i]);
        }
        for (int i = 0; i < BLOCKS; i += 2) {
            blocks[i] = (unsigned char *)ku_realloc(blocks[i], lens[i] + 500, "worker grow");
            // Fills just the added tail, so the check below still proves that the resize carried
            // the first bytes over.
            memset(blocks[i] + lens[i], id + 1, 500);
            lens[i] += 500;
        }
        for (int i = 0; i < BLOCKS; i++) {
            for (size_t k = 0; k < lens[i]; k++)
                if (blocks[i][k] != (unsigned char)(id + 1))
                    bad[id] = 1;
            ku_free(blocks[i], "worker block");
        }
    }
}

TEST(Malloc, ConcurrentCallsKeepBlocksApart)
{
    int bad[8] = { 0 };
    // Worker ids index the array, so its length and the worker count must agree.
    ku_parallel(malloc_test_worker, 8, bad);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(0, bad[i]) << "worker " << i;
}

/* Blocks made on some workers are checked and freed on others, then the
 * freed blocks are taken again: every small block must be aligned for any
 * type, keep what its maker wrote until freed, and come back zeroed from
 * ku_calloc even when it was dirty when freed. */
struct handoff {
    enum { PER = 2000, WORKERS = 8 };
    // Indexed by maker, then by block. Stage 0 fills a row and stage 1 has a different worker read
    // and free it, so a stage must be finished before the next begins.
    unsigned char *blocks[WORKERS][PER];
    size_t lens[WORKERS][PER];
    int stage; /* 0 make, 1 check and free, 2 zeroed again */
    int bad[WORKERS];
    int slot; /* atomic: the next worker number */
};

void handoff_worker(int id, void *data)
{
    (void)id;
    handoff *h = (handoff *)data;
    // The counter, not the id passed in, picks the row, so eight calls in a stage get the eight
    // different numbers 0 to 7.
    int me = __atomic_fetch_add(&h->slot, 1, __ATOMIC_RELAXED) % handoff::WORKERS;
    // A fixed shift maps the eight numbers one to one: worker 6 takes row 9 % 8 = 1. With all
    // workers running, each row is freed exactly once.
    int other = (me + 3) % handoff::WORKERS; /* blocks another worker made */
    for (int i = 0; i < handoff::PER; i++) {
        if (h->stage == 0) {
            // Sizes from 1 to 256 bytes: i = 5, me = 2 gives 279 % 256 + 1 = 24.
            size_t n = 1 + (size_t)((i * 53 + me * 7) % 256);
            unsigned char *b = (unsigned char *)ku_malloc(n, "handoff");
            if ((uintptr_t)b % 16 != 0)
                h->bad[me] = 1;
            // Fill bytes 0xA0 to 0xA7 identify the maker and are nonzero, so the blocks are dirty
            // when stage 1 frees them.
            memset(b, 0xA0 + me, n);
            h->blocks[me][i] = b;
            h->lens[me][i] = n;
        } else if (h->stage == 1) {
            unsigned char *b = h->blocks[other][i];
            for (size_t k = 0; k < h->lens[other][i]; k++)
                if (b[k] != (unsigned char)(0xA0 + other))
                    h->bad[me] = 1;
            ku_free(b, "handoff");
        } else {
            // From 1 to 32 elements of 8 bytes, thus 8 to 256 bytes, the range in which stage 1
            // freed its dirty blocks.
            size_t n = 1 + (size_t)((i * 29 + me) % 32);
            unsigned char *b = (unsigned char *)ku_calloc(n, 8, "handoff zeroed");
            for (size_t k = 0; k < n * 8; k++)
                if (b[k] != 0)
                    h->bad[me] = 1;
            ku_free(b, "handoff zeroed");
        }
    }
}

TEST(Malloc, SmallBlocksPassBetweenThreadsIntactAndComeBackZeroed)
{
    // Taken from the C library rather than the allocator under test; zeroing it also clears the
    // bad flags.
    handoff *h = (handoff *)calloc(1, sizeof(handoff));
    ku_debug |= KU_DEBUG_PARALLEL; /* all 8 workers even on small machines */
    for (h->stage = 0; h->stage < 3; h->stage++) {
        h->slot = 0;
        ku_parallel(handoff_worker, handoff::WORKERS, h);
    }
    ku_debug &= ~(uint32_t)KU_DEBUG_PARALLEL;
    for (int w = 0; w < handoff::WORKERS; w++)
        EXPECT_EQ(0, h->bad[w]) << "worker " << w;
    free(h);
}

TEST(Malloc, ResizeOfSmallBlocksKeepsTheirBytes)
{
    unsigned char *p = (unsigned char *)ku_malloc(100, "small");
    for (int i = 0; i < 100; i++)
        p[i] = (unsigned char)i;
    p = (unsigned char *)ku_realloc(p, 90, "shrunk");
    p = (unsigned char *)ku_realloc(p, 240, "grown in place or moved");
    p = (unsigned char *)ku_realloc(p, 100000, "grown into the heap");
    // The shrink to 90 gave up the last 10 bytes, so just the first 90 must have survived the
    // later growth.
    for (int i = 0; i < 90; i++)
        ASSERT_EQ((unsigned char)i, p[i]) << i;
    p = (unsigned char *)ku_realloc(p, 20, "back to small");
    for (int i = 0; i < 20; i++)
        ASSERT_EQ((unsigned char)i, p[i]) << i;
    ku_free(p, "small");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define POOLS_BUILT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test sits in its own nested #if because a compiler without __has_feature could not
// parse it in the condition above.
#define POOLS_BUILT 0
#endif
#endif
#ifndef POOLS_BUILT
// Also reached when __has_feature exists but reports neither sanitizer.
#define POOLS_BUILT 1
#endif

/* Whole batches of freed blocks that no thread asks for serve the class
 * below instead of new memory, and stay blocks of their own size: 240
 * and 224 bytes, sizes the other tests here do not free in bulk. */
TEST(Malloc, IdleFreedBlocksServeTheClassBelow)
{
    const char *env = getenv("KU_MALLOC_POOL");
    if (!POOLS_BUILT || (env && strcmp(env, "0") == 0))
        GTEST_SKIP() << "small-block pools are off";
    const int n = 4 * 512;
    std::vector<void *> big(n), small(n);
    for (int i = 0; i < n; i++)
        big[i] = ku_malloc(240, "big");
    // A sorted copy for the binary searches; big keeps its allocation order for the frees.
    std::vector<void *> freed(big);
    std::sort(freed.begin(), freed.end());
    for (int i = 0; i < n; i++)
        ku_free(big[i], "big");

    int reused = 0;
    for (int i = 0; i < n; i++) {
        small[i] = ku_malloc(224, "small");
        // Tags each block with its index modulo 256, so block 300 holds 44, to be checked after
        // the resize.
        memset(small[i], i & 0xff, 224);
        reused += std::binary_search(freed.begin(), freed.end(), small[i]);
    }
    // Half of the 2048 requests; the others may be served from elsewhere and are skipped in the
    // next loop.
    EXPECT_GE(reused, 1024); /* at least two whole batches */
    for (int i = 0; i < n; i++) {
        if (!std::binary_search(freed.begin(), freed.end(), small[i]))
            continue;
        /* a 240-byte block: growing to its size keeps it and its bytes */
        void *q = ku_realloc(small[i], 240, "grown in place");
        EXPECT_EQ(q, small[i]);
        const unsigned char *b = (const unsigned char *)q;
        // Just 224 bytes were written, so the last 16 of the grown block have no expected value.
        for (int j = 0; j < 224; j++)
            ASSERT_EQ(b[j], (unsigned char)(i & 0xff)) << i << " " << j;
        small[i] = q;
    }
    for (int i = 0; i < n; i++)
        ku_free(small[i], "small");
}

TEST(Malloc, RoundupAndPrmem)
{
    // Despite the name, the length is expected back unchanged, even an odd one such as 4093.
    EXPECT_EQ(0u, ku_malloc_len_roundup(0));
    EXPECT_EQ(4093u, ku_malloc_len_roundup(4093));
    testing::internal::CaptureStderr();
    ku_prmem("here");
    ku_prmem(nullptr);
    EXPECT_EQ("ku_prmem: no op\nku_prmem: str=here\nku_prmem: no op\nku_prmem: str=(null)\n",
              testing::internal::GetCapturedStderr());
}

} // namespace
