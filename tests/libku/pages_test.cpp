/* Large blocks: page advice keeps what a block holds, and a large copy
 * made on a worker (split over that call's threads) writes the bytes a
 * plain copy would, at every size around its share boundaries. */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <vector>

#include "ku/malloc.h"
#include "ku/pages.h"
#include "ku/parallel.h"

namespace {

/* A seeded source of n bytes. */
std::vector<unsigned char> random_bytes(size_t n, uint64_t s)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        v[i] = (unsigned char)(s >> 56);
    }
    return v;
}

/* Copies of src[0, n) into two blocks, one per worker. */
struct CopyCase {
    const unsigned char *src;
    size_t n;
    unsigned char *dst[2];
    std::atomic<int> next{ 0 };
};

void copy_worker(int, void *data)
{
    CopyCase *c = (CopyCase *)data;
    int k = c->next.fetch_add(1);
    if (k < 2)
        ku_copy_large(c->dst[k], c->src, c->n);
}

TEST(KuPages, LargeCopiesOnWorkersWriteEveryByteAndNoMore)
{
    const size_t mb = (size_t)1 << 20;
    std::vector<unsigned char> src = random_bytes(17 * mb + 4099, 7);
    /* below the shared size, exactly at it, between whole shares, and
     * past the last whole share by a few bytes */
    for (size_t n : { 16 * mb - 1, 16 * mb, 16 * mb + 1, 17 * mb + 4096 }) {
        SCOPED_TRACE(n);
        for (int workers : { 1, 2 }) { /* 1: on the calling thread */
            SCOPED_TRACE(workers);
            CopyCase c;
            c.src = src.data();
            c.n = n;
            unsigned char *block[2];
            for (int k = 0; k < 2; k++) {
                /* a guard byte on each side shows a write past either end */
                block[k] = (unsigned char *)ku_malloc(n + 2, "pages test block");
                block[k][0] = block[k][n + 1] = 0xA5;
                memset(block[k] + 1, 0, n);
                ku_advise_large_pages(block[k] + 1, n);
                c.dst[k] = block[k] + 1;
            }
            ku_parallel(copy_worker, (size_t)workers, &c);
            for (int k = 0; k < workers; k++) {
                EXPECT_EQ(memcmp(block[k] + 1, src.data(), n), 0);
                EXPECT_EQ(block[k][0], 0xA5);
                EXPECT_EQ(block[k][n + 1], 0xA5);
            }
            for (int k = 0; k < 2; k++)
                ku_free(block[k], "pages test block");
        }
    }
}

TEST(KuPages, AdviceLeavesSmallAndNullBlocksAlone)
{
    std::vector<unsigned char> v = random_bytes(4096, 3), keep = v;
    ku_advise_large_pages(v.data(), v.size());
    ku_advise_large_pages(nullptr, (size_t)64 << 20);
    EXPECT_EQ(v, keep);
}

} // namespace
