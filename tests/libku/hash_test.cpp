/* Byte-key hash tables: sizing, set/get, iteration order, concurrency. */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "containers_testutil.h"
#include "ku/hash.h"

namespace {

// The pointer refers to the storage of s. A temporary such as K("ab") lives until the end of the
// full expression, which covers the call it is passed to.
const uint8_t *K(const std::string &s)
{
    return reinterpret_cast<const uint8_t *>(s.data());
}

/* The bucket a key belongs to, computed independently of the table. */
uint32_t bucket_of(const std::string &k, uint32_t buckets)
{
    // The hash starts at 5381 and takes h * 33 + c for each byte, reduced to 32 bits. For "a" that
    // is 5381 * 33 + 97 = 177670, and 177670 % 64 = 6, so the key goes to bucket 6 of 64.
    uint64_t h = 5381;
    // Reading the bytes as unsigned makes values above 127 add a positive number, whatever the
    // signedness of plain char.
    for (unsigned char c : k)
        h = (h * 33 + c) % (UINT64_C(1) << 32);
    return (uint32_t)h % buckets;
}

TEST(KuHash, BucketCountIsAPowerOfTwoOfAtLeastSixtyFour)
{
    // The requested size is rounded up to a power of two and never falls below 64, so 64 stays 64
    // while 65 gives 128.
    const struct {
        size_t n;
        uint32_t buckets;
    } cases[] = { { 0, 64 }, { 64, 64 }, { 65, 128 }, { 1000, 1024 }, { 4096, 4096 } };
    for (auto c : cases) {
        struct ku_hash_tbl *t = ku_hash_create(c.n);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->magic, KU_HASH_TBL_MAGIC);
        EXPECT_EQ(t->buckets, c.buckets) << c.n;
        // With a power of two, masking the hash with buckets - 1 equals taking the remainder; for
        // 64 buckets the mask is 63.
        EXPECT_EQ(t->mask, c.buckets - 1) << c.n;
        EXPECT_EQ(t->entries, 0u);
        EXPECT_EQ(ku_hash_next(t, nullptr), nullptr);
        ku_hash_destroy(t);
    }
}

TEST(KuHash, SetReplacesAndKeysDifferByLengthAndBytes)
{
    struct ku_hash_tbl *t = ku_hash_create(0);
    int v1, v2, v3, v4;
    // The return value tells the cases apart: 1 for a key that was added, 0 for one whose value
    // was replaced. The second call therefore leaves entries at 1.
    EXPECT_EQ(ku_hash_set(t, K("ab"), 2, &v1), 1);
    EXPECT_EQ(ku_hash_set(t, K("ab"), 2, &v2), 0);
    EXPECT_EQ(t->entries, 1u);
    EXPECT_EQ(ku_hash_get(t, K("ab"), 2), &v2);

    EXPECT_EQ(ku_hash_set(t, K("abc"), 3, &v3), 1);
    EXPECT_EQ(ku_hash_get(t, K("abc"), 3), &v3);
    EXPECT_EQ(ku_hash_get(t, K("abc"), 2), &v2); /* the first two bytes are key ab */
    // A stored key isn't found through a shorter prefix, since the length takes part in the
    // comparison.
    EXPECT_EQ(ku_hash_get(t, K("a"), 1), nullptr);

    const uint8_t zeros[3] = { 0, 0, 0 };
    EXPECT_EQ(ku_hash_set(t, zeros, 3, &v4), 1);
    EXPECT_EQ(ku_hash_set(t, zeros, 2, &v1), 1);
    EXPECT_EQ(ku_hash_get(t, zeros, 3), &v4);
    EXPECT_EQ(t->entries, 4u);

    /* The table keeps its own copy of the key. */
    char buf[] = "key";
    ku_hash_set(t, reinterpret_cast<uint8_t *>(buf), 3, &v1);
    buf[0] = 'x';
    EXPECT_EQ(ku_hash_get(t, K("key"), 3), &v1);
    ku_hash_destroy(t);
}

TEST(KuHash, NullAndEmptyKeysAreRefused)
{
    struct ku_hash_tbl *t = ku_hash_create(0);
    int v;
    // A null key and a zero length both give -1 and must leave the table untouched, which the
    // entry count and the empty iteration below confirm.
    EXPECT_EQ(ku_hash_set(t, nullptr, 3, &v), -1);
    EXPECT_EQ(ku_hash_set(t, K("a"), 0, &v), -1);
    EXPECT_EQ(t->entries, 0u);
    EXPECT_EQ(ku_hash_get(t, nullptr, 1), nullptr);
    EXPECT_EQ(ku_hash_next(t, nullptr), nullptr);
    ku_hash_destroy(t);
}

TEST(KuHash, IterationVisitsBucketsInOrderAndChainsInInsertionOrder)
{
    struct ku_hash_tbl *t = ku_hash_create(0);
    std::vector<std::string> keys;
    // 300 keys in 64 buckets must share buckets, so the order within chains is tested as well as
    // the order of buckets.
    for (int i = 0; i < 300; i++)
        keys.push_back("key" + std::to_string(i));
    // Just the addresses matter here. They give each key a distinct value to point at.
    static int values[300];
    for (size_t i = 0; i < keys.size(); i++) /* every third value null */
        ASSERT_EQ(ku_hash_set(t, K(keys[i]), keys[i].size(), i % 3 ? &values[i] : nullptr), 1);

    std::vector<std::pair<uint32_t, size_t>> expect; /* (bucket, insertion index) */
    // Pairs sort by bucket first and by insertion index second, which is exactly the order that
    // the iteration has to follow.
    for (size_t i = 0; i < keys.size(); i++)
        expect.emplace_back(bucket_of(keys[i], 64), i);
    std::sort(expect.begin(), expect.end());

    std::vector<std::string> seen;
    for (struct ku_hash_entry *e = ku_hash_next(t, nullptr); e; e = ku_hash_next(t, e)) {
        // The key is rebuilt from key_len, because its bytes are counted and needn't end in a
        // null.
        seen.emplace_back(reinterpret_cast<const char *>(e->key), (size_t)e->key_len);
        // If the iteration ran in a circle, this would stop the test as soon as more entries than
        // keys had been seen.
        ASSERT_LE(seen.size(), keys.size());
    }
    ASSERT_EQ(seen.size(), keys.size());
    for (size_t i = 0; i < expect.size(); i++)
        EXPECT_EQ(seen[i], keys[expect[i].second]) << i;
    ku_hash_destroy(t);
}

TEST(KuHash, NextOfAForeignEntryStartsAgain)
{
    struct ku_hash_tbl *a = ku_hash_create(0), *b = ku_hash_create(0);
    int v;
    ku_hash_set(a, K("only"), 4, &v);
    /* Two keys of one chain in b, none of them in a. */
    std::string k1 = "x0", k2;
    // Tries "x1", "x2" and so on until one falls into the same bucket as "x0"; setting k2 ends the
    // loop.
    for (int i = 1; k2.empty(); i++) {
        std::string k = "x" + std::to_string(i);
        if (bucket_of(k, 64) == bucket_of(k1, 64))
            k2 = k;
    }
    ku_hash_set(b, K(k1), k1.size(), &v);
    ku_hash_set(b, K(k2), k2.size(), &v);
    // b holds one chain of two keys, so its first entry has a successor. Had it none, simply
    // following foreign->next could not be told from a lookup in a.
    struct ku_hash_entry *foreign = ku_hash_next(b, nullptr);
    ASSERT_NE(foreign->next, nullptr);
    struct ku_hash_entry *first = ku_hash_next(a, nullptr);
    // An entry that doesn't belong to a must restart the walk at a's first entry, not lead on into
    // b's chain.
    EXPECT_EQ(ku_hash_next(a, foreign), first);
    ku_hash_destroy(a);
    ku_hash_destroy(b);
}

TEST(KuHash, ValueReadsAndWritesAnEntry)
{
    struct ku_hash_tbl *t = ku_hash_create(0);
    int v1, v2;
    ku_hash_set(t, K("k"), 1, &v1);
    struct ku_hash_entry *e = ku_hash_next(t, nullptr);
    // A null second argument reads the value and a non-null one replaces it and returns the new
    // one. A null value therefore can't be stored through this call.
    EXPECT_EQ(ku_hash_value(e, nullptr), &v1);
    EXPECT_EQ(ku_hash_value(e, &v2), &v2);
    EXPECT_EQ(ku_hash_get(t, K("k"), 1), &v2);
    EXPECT_EQ(ku_hash_value(nullptr, &v1), nullptr);
    ku_hash_destroy(t);
}

TEST(KuHash, ManyKeysInFewBucketsStayReachable)
{
    // 5000 keys over 64 buckets average about 78 to a chain, so lookups have to walk far past the
    // first entry.
    struct ku_hash_tbl *t = ku_hash_create(64);
    std::map<std::string, int> ref;
    static int values[5000];
    for (int i = 0; i < 5000; i++) {
        // The products are all different and the largest, 4999 * 7919 = 39587081, fits an int, so
        // ref ends up with 5000 distinct keys.
        std::string k = std::to_string(i * 7919);
        ref[k] = i;
        ku_hash_set(t, K(k), k.size(), &values[i]);
    }
    EXPECT_EQ(t->entries, ref.size());
    for (auto &kv : ref)
        ASSERT_EQ(ku_hash_get(t, K(kv.first), kv.first.size()), &values[kv.second]) << kv.first;
    ku_hash_destroy(t);
}

TEST(KuHash, ConcurrentSettersLoseNothing)
{
    struct ku_hash_tbl *t = ku_hash_create(0);
    static int value;
    std::vector<std::thread> threads;
    // Each thread adds 500 keys under its own number and also keeps setting one key that all eight
    // share. The thread number is captured by value, as the loop variable changes while threads
    // start.
    for (int th = 0; th < 8; th++)
        threads.emplace_back([t, th] {
            for (int i = 0; i < 500; i++) {
                std::string k = std::to_string(th) + ":" + std::to_string(i);
                ku_hash_set(t, K(k), k.size(), &value);
                ku_hash_set(t, K("shared"), 6, &value);
            }
        });
    // All setters must have finished before the count and the chains are read below.
    for (auto &th : threads)
        th.join();
    // The shared key counts once however often it is set, which gives 8 * 500 + 1 = 4001 entries.
    EXPECT_EQ(t->entries, 8u * 500u + 1u);
    size_t n = 0;
    for (struct ku_hash_entry *e = ku_hash_next(t, nullptr); e; e = ku_hash_next(t, e))
        n++;
    EXPECT_EQ(n, t->entries);
    ku_hash_destroy(t);
}

TEST(KuHash, BadTableIsFatal)
{
    // This object holds a magic number and no other table member, so the check has to raise the
    // error before anything else of the table is used.
    struct alignas(8) {
        uint32_t magic;
    } bogus = { 0x48697374U };
    std::string msg;
    EXPECT_TRUE(kct::raises_fatal(
        [&] { ku_hash_get((struct ku_hash_tbl *)(void *)&bogus, K("a"), 1); }, &msg));
    // The message must name both the expected type and the one whose magic was found, each with
    // its number in hex.
    EXPECT_NE(msg.find("s/b ku_hash_tbl(x48415348), was ku_hist(x48697374)"), std::string::npos)
        << msg;
    EXPECT_TRUE(kct::raises_fatal([&] { ku_hash_destroy(nullptr); }, &msg));
    EXPECT_NE(msg.find("ERROR: NULL ku_hash_tbl pointer"), std::string::npos) << msg;
}

} // namespace
