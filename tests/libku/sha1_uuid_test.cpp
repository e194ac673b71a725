// SHA-1 against the FIPS 180 vectors and UUIDs against the published
// name-based examples.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ku/sha1.h"
#include "ku/uuid.h"

namespace {

// Writes the high half of each byte first, in lower case to match the digests below. The UUID text
// further down is upper case and does not go through here.
std::string hex(const uint8_t *d, size_t n)
{
    static const char *digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

// Hashes msg in slices of at most piece bytes. piece must not be 0, or the loop would not advance.
// An empty message makes no update call, so it tests init followed directly by final.
std::string sha1_pieces(const std::string &msg, size_t piece)
{
    struct ku_sha1_ctx ctx;
    uint8_t dg[20];
    ku_sha1_init(&ctx);
    for (size_t i = 0; i < msg.size(); i += piece) {
        // The last slice may be shorter: 56 bytes in pieces of 55 are passed as 55 and 1.
        size_t n = std::min(piece, msg.size() - i);
        ku_sha1_update(&ctx, msg.data() + i, (uint32_t)n);
    }
    ku_sha1_final(dg, &ctx);
    return hex(dg, 20);
}

TEST(Sha1, FipsVectorsInAnySliceSize)
{
    const struct {
        std::string msg;
        const char *digest;
    } cases[] = {
        { "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        { std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
    };
    for (const auto &c : cases) {
        // SHA-1 works on 64-byte blocks and ends with a padding byte and an 8-byte length. A tail
        // of 55 bytes still fits them into its block and 56 does not, while 63, 64 and 65 fall on
        // either side of the block edge.
        for (size_t piece : { size_t(1), size_t(3), size_t(55), size_t(56), size_t(63), size_t(64),
                              size_t(65), size_t(1000), size_t(1000000) }) {
            // Spares the million-byte message the slice sizes 1 and 3, which would take 1,000,000
            // and 333,334 update calls.
            if (c.msg.size() > 100000 && piece < 55)
                continue;
            EXPECT_EQ(sha1_pieces(c.msg, piece), c.digest)
                << "len " << c.msg.size() << " piece " << piece;
        }
    }
}

TEST(Sha1, FinalClearsTheContext)
{
    struct ku_sha1_ctx ctx;
    uint8_t dg[20];
    ku_sha1_init(&ctx);
    ku_sha1_update(&ctx, "ab", 2);
    ku_sha1_update(&ctx, nullptr, 0); // an empty slice adds nothing
    ku_sha1_update(&ctx, "c", 1);
    ku_sha1_final(dg, &ctx);
    EXPECT_EQ(hex(dg, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    struct ku_sha1_ctx zero;
    std::memset(&zero, 0, sizeof zero);
    // The whole record is compared, so no message bytes or chaining state remain. A context has to
    // go through ku_sha1_init again before it is reused.
    EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
}

// The expected texts of both published examples depend on these exact bytes and their order.
const uint8_t ns_dns[16] = { 0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                             0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8 };

std::string encode(const uint8_t *u)
{
    char text[KU_UUID_TEXT_LEN];
    // Z is neither a hex digit nor a NUL, so the terminator found at index 36 must have been
    // written by the call.
    std::memset(text, 'Z', sizeof text);
    EXPECT_EQ(ku_uuid_encode(u, text), 0);
    EXPECT_EQ(text[36], '\0');
    return text;
}

TEST(Uuid, NameBasedMatchesPublishedExamples)
{
    const struct {
        const char *name;
        const char *text;
    } cases[] = {
        { "www.example.com", "2ED6657D-E927-568B-95E1-2665A8AEA6A2" },
        { "python.org", "886313E1-3B8A-5372-9B90-0C9AEE199E5D" },
    };
    for (const auto &c : cases) {
        uint8_t u[16], again[16];
        // The result is the version of the UUID made. 5 is the name-based SHA-1 kind, and it also
        // shows as the first digit of the third group in the expected texts.
        EXPECT_EQ(ku_uuid_create(u, strlen(c.name), c.name, ns_dns), 5);
        EXPECT_EQ(encode(u), c.text);
        ku_uuid_create(again, strlen(c.name), c.name, ns_dns);
        EXPECT_EQ(std::memcmp(u, again, 16), 0);
    }
}

TEST(Uuid, RandomWhenNameOrNamespaceMissing)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; i++) {
        uint8_t u[16];
        // Takes turns with a zero length, a null name and a null namespace. Each one makes the
        // call fall back to a random UUID and return 4.
        int mode = i % 3;
        int v = mode == 0   ? ku_uuid_create(u, 0, "x", ns_dns)
                : mode == 1 ? ku_uuid_create(u, 1, nullptr, ns_dns)
                            : ku_uuid_create(u, 1, "x", nullptr);
        EXPECT_EQ(v, 4);
        // The version is the upper half of byte 6, and the variant is the top two bits of byte 8,
        // binary 10.
        EXPECT_EQ(u[6] >> 4, 4);
        EXPECT_EQ(u[8] >> 6, 2);
        seen.insert(encode(u));
    }
    EXPECT_EQ(seen.size(), 64u); // 122 random bits: a repeat means a broken source
}

TEST(Uuid, RandomBytesCoverTheHighBits)
{
    // A source scaled to the wrong maximum leaves bytes below 128 forever.
    int high = 0;
    for (int i = 0; i < 32; i++) {
        uint8_t u[16];
        ku_uuid_create(u, 0, nullptr, nullptr);
        // Bytes 6 and 8 are left out because the version and variant bits fix their top bit. That
        // leaves 32 * 14 = 448 bytes, of which about 224 should have the top bit set; the bounds
        // below lie 124 to either side.
        for (int k = 0; k < 16; k++)
            if (k != 6 && k != 8 && (u[k] & 0x80))
                high++;
    }
    EXPECT_GT(high, 100);
    EXPECT_LT(high, 348);
}

TEST(Uuid, EncodeLayout)
{
    // The encoder prints the bytes as they are and does not put in version or variant bits.
    const uint8_t zero[16] = {};
    EXPECT_EQ(encode(zero), "00000000-0000-0000-0000-000000000000");
    // Distinct bytes reveal a swap within a group: the groups take 4, 2, 2, 2 and 6 bytes, in
    // storage order.
    const uint8_t ramp[16] = { 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                               0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10 };
    EXPECT_EQ(encode(ramp), "01234567-89AB-CDEF-FEDC-BA9876543210");
}

} // namespace
