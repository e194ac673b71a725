/* Layout, copying and hexadecimal text of ku_bitv. */
#include <gtest/gtest.h>

#include <string>

#include "containers_testutil.h"
#include "ku/bitv.h"
#include "ku/vls.h"

namespace {

// Checks bit vectors from allocation through copying to hexadecimal text and back. hex_of renders
// a vector through a temporary ku_vls, and the tests use that text as a compact view of the whole
// vector. The text puts the highest byte first while bits[] starts with the lowest, so an expected
// string reads in the reverse order of the array.
std::string hex_of(const struct ku_bitv *bv)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ku_bitv_to_hex(&v, bv);
    // The text is copied out before the ku_vls that owns it is freed.
    std::string s = ku_vls_addr(&v);
    ku_vls_free(&v);
    return s;
}

TEST(KuBitv, NewRoundsUpToWholeBytesAllZero)
{
    const struct {
        size_t n, nbits;
    } cases[] = { { 0, 0 }, { 1, 8 }, { 8, 8 }, { 9, 16 }, { 1000, 1000 }, { 1001, 1008 } };
    for (auto c : cases) {
        struct ku_bitv *bv = ku_bitv_new(c.n);
        EXPECT_EQ(bv->l.magic, KU_BITV_MAGIC);
        // A new vector's list links point back at itself, so it belongs to no other list.
        EXPECT_EQ(bv->l.forw, &bv->l);
        EXPECT_EQ(bv->l.back, &bv->l);
        EXPECT_EQ(bv->nbits, c.nbits) << c.n;
        for (size_t i = 0; i < c.nbits / 8; i++)
            ASSERT_EQ(bv->bits[i], 0) << c.n;
        ku_bitv_free(bv);
    }
}

TEST(KuBitv, BitIIsBitIMod8OfByteIDiv8)
{
    struct ku_bitv *bv = ku_bitv_new(24);
    KU_BITV_SET(bv, 0);
    // Bit 9 falls in byte 9 / 8 = 1 under mask 1 << (9 % 8) = 0x02.
    KU_BITV_SET(bv, 9);
    KU_BITV_SET(bv, 23);
    EXPECT_EQ(bv->bits[0], 0x01);
    EXPECT_EQ(bv->bits[1], 0x02);
    EXPECT_EQ(bv->bits[2], 0x80);
    EXPECT_TRUE(KU_BITV_TEST(bv, 9));
    EXPECT_FALSE(KU_BITV_TEST(bv, 8));
    KU_BITV_CLR(bv, 9);
    EXPECT_EQ(bv->bits[1], 0x00);
    // With bit 9 cleared the bytes are 01 00 80, printed from the last to the first.
    EXPECT_EQ(hex_of(bv), "800001");
    ku_bitv_clear(bv);
    EXPECT_EQ(hex_of(bv), "000000");
    ku_bitv_free(bv);
}

TEST(KuBitv, ToHexWritesTheHighestByteFirstAndAppends)
{
    struct ku_bitv *bv = ku_bitv_new(16);
    KU_BITV_SET(bv, 0);
    KU_BITV_SET(bv, 15);
    EXPECT_EQ(hex_of(bv), "8001");

    struct ku_vls v = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&v, "x=");
    ku_bitv_to_hex(&v, bv);
    EXPECT_STREQ(ku_vls_addr(&v), "x=8001");
    ku_vls_free(&v);
    ku_bitv_free(bv);

    struct ku_bitv *empty = ku_bitv_new(0);
    EXPECT_EQ(hex_of(empty), "");
    ku_bitv_free(empty);
}

TEST(KuBitv, HexTextRoundTrips)
{
    // Leading white space is skipped, either letter case is accepted, and reading stops at the
    // first character that is not a hex digit: "0a1b2c xyz" supplies six digits, so 24 bits.
    const struct {
        const char *text, *hex;
        uint64_t nbits;
    } cases[] = {
        { "  ff00", "ff00", 16 },       { "\t\n8001", "8001", 16 }, { "DEADbeef", "deadbeef", 32 },
        { "0a1b2c xyz", "0a1b2c", 24 }, { "00", "00", 8 },
    };
    for (auto c : cases) {
        struct ku_bitv *bv = ku_hex_to_bitv(c.text);
        ASSERT_NE(bv, nullptr) << c.text;
        EXPECT_EQ(bv->nbits, c.nbits) << c.text;
        EXPECT_EQ(hex_of(bv), c.hex) << c.text;
        ku_bitv_free(bv);
    }
    struct ku_bitv *bv = ku_hex_to_bitv("ff00");
    // The leading "ff" is the high byte, so bits 8 to 15 are set and 0 to 7 are clear.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(KU_BITV_TEST(bv, i), i >= 8 ? 1u : 0u) << i;
    ku_bitv_free(bv);
}

TEST(KuBitv, MalformedHexIsRefusedWithAMessage)
{
    // An odd number of digits is refused, and so is none at all. " f 0" counts as one digit, since
    // the space ends the run. The message shows the text without its leading white space.
    const struct {
        const char *text, *shown;
    } cases[] = {
        { "abc", "abc" },  { "a", "a" },      { "", "" },
        { "   zz", "zz" }, { " f 0", "f 0" }, { nullptr, "" },
    };
    for (auto c : cases) {
        kct::LogCapture log;
        EXPECT_EQ(ku_hex_to_bitv(c.text), nullptr) << c.shown;
        EXPECT_EQ(log.text,
                  std::string("ERROR: bitv length is not a multiple of two.\nIllegal hex bitv: [") +
                      c.shown + "]\n");
    }
}

TEST(KuBitv, DupCopiesIntoAnIndependentVector)
{
    struct ku_bitv *bv = ku_bitv_new(40);
    KU_BITV_SET(bv, 3);
    KU_BITV_SET(bv, 39);
    struct ku_bitv *cp = ku_bitv_dup(bv);
    EXPECT_EQ(cp->nbits, 40u);
    EXPECT_EQ(hex_of(cp), hex_of(bv));
    KU_BITV_CLR(bv, 3);
    EXPECT_TRUE(KU_BITV_TEST(cp, 3));
    ku_bitv_free(bv);
    ku_bitv_free(cp);

    // Copying a null vector gives an empty one, not null, and the caller still has to free it.
    struct ku_bitv *none = ku_bitv_dup(nullptr);
    EXPECT_EQ(none->nbits, 0u);
    ku_bitv_free(none);
}

TEST(KuBitv, OperationsCheckTheRecord)
{
    // Aligned to 8 so that the check fails on the magic and not on the address.
    struct alignas(8) ku_ptbl_like {
        uint32_t magic;
    } other = { 0x7074626cU };
    std::string msg;
    EXPECT_TRUE(kct::raises_fatal([&] { ku_bitv_clear((struct ku_bitv *)(void *)&other); }, &msg));
    EXPECT_NE(msg.find("s/b ku_bitv(x62697476), was ku_ptbl(x7074626c)"), std::string::npos) << msg;
    EXPECT_TRUE(kct::raises_fatal([&] { ku_bitv_free(nullptr); }, &msg));
    EXPECT_NE(msg.find("ERROR: NULL ku_bitv pointer"), std::string::npos) << msg;
}

} // namespace
