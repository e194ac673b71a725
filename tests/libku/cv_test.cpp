// Conversion cookies: parsing, item lengths and array conversion, checked
// against byte layouts written out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "ku/cv.h"

namespace {

TEST(CvCookie, DescriptionsTable)
{
    const struct {
        const char *text;
        int cookie;
    } cases[] = {
        { "nus", 0x801 },  { "hus", 0x901 },  { "hd", 0x1501 },  { "nd", 0x1401 },
        { "3hsi", 0xf03 }, { "n16", 0x801 },  { "16", 0 },       { "nusCX", 0 },
        { "", 0 },         { "nux", 0 },      { "ndN", 0x3401 }, { "ndL", 0x5401 },
        { "ndC", 0x1401 }, { "s", 0x801 },    { "ss", 0xa01 },   { "hs16", 0xb01 },
        { "c", 0x401 },    { "hsc", 0x701 },  { "h8", 0x501 },   { "n32", 0xc01 },
        { "l", 0x1001 },   { "h64", 0x1101 }, { "0d", 0x1401 },  { "255c", 0x4ff },
        { "999c", 0x4ff }, { "h", 0 },        { "n", 0 },        { "2", 0 },
        { "nq", 0 },       { "n1", 0 },       { "ndX", 0 },      { "dd", 0 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ku_cv_cookie(c.text), c.cookie) << '"' << c.text << '"';
    EXPECT_EQ(ku_cv_cookie(nullptr), 0);
}

TEST(CvCookie, ItemLengthsAndHostPreference)
{
    EXPECT_EQ(ku_cv_itemlen(ku_cv_cookie("nc")), 1u);
    EXPECT_EQ(ku_cv_itemlen(ku_cv_cookie("ns")), 2u);
    EXPECT_EQ(ku_cv_itemlen(ku_cv_cookie("ni")), 4u);
    EXPECT_EQ(ku_cv_itemlen(ku_cv_cookie("hl")), 4u);
    EXPECT_EQ(ku_cv_itemlen(ku_cv_cookie("nl")), 8u);
    EXPECT_EQ(ku_cv_itemlen(ku_cv_cookie("nd")), 8u);
    EXPECT_EQ(ku_cv_itemlen(0), 0u);
    EXPECT_EQ(ku_cv_itemlen(0x1801), 0u); // type 6 does not exist

    const int nus = ku_cv_cookie("nus");
    EXPECT_EQ(ku_cv_prefer_host(nus), nus);
    EXPECT_EQ(ku_cv_prefer_host(ku_cv_cookie("nd")), ku_cv_cookie("hd"));
    EXPECT_EQ(ku_cv_prefer_host(ku_cv_cookie("nc")), ku_cv_cookie("hc"));
    EXPECT_EQ(ku_cv_prefer_host(ku_cv_cookie("hus")), ku_cv_cookie("hus"));
    EXPECT_EQ(ku_cv_prefer_host(0x1801), 0);
}

TEST(CvConvert, ByteOrderChangeStopsAtOutputSize)
{
    const unsigned char net[6] = { 0x00, 0x01, 0x01, 0x02, 0xff, 0xfe };
    uint16_t out[3] = { 0, 0, 0xBEEF };
    EXPECT_EQ(ku_cv_w_cookie(out, ku_cv_cookie("hus"), 4, net, ku_cv_cookie("nus"), 3), 2u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0x0102);
    EXPECT_EQ(out[2], 0xBEEF);
}

TEST(CvConvert, SameKindIsCopied)
{
    const double in[2] = { 1.5, -0.0 };
    double out[2];
    EXPECT_EQ(ku_cv_w_cookie(out, ku_cv_cookie("nd"), sizeof out, in, ku_cv_cookie("hd"), 2), 2u);
    EXPECT_EQ(std::memcmp(in, out, sizeof in), 0); // doubles are never reversed here
}

TEST(CvConvert, WideningFromBytes)
{
    const unsigned char in[2] = { 1, 200 };
    int16_t s[2];
    EXPECT_EQ(ku_cv_w_cookie(s, ku_cv_cookie("hss"), sizeof s, in, ku_cv_cookie("huc"), 2), 2u);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[1], 200);

    unsigned char net[4];
    EXPECT_EQ(ku_cv_w_cookie(net, ku_cv_cookie("nus"), sizeof net, in, ku_cv_cookie("huc"), 2), 2u);
    EXPECT_EQ(std::vector<unsigned char>(net, net + 4),
              (std::vector<unsigned char>{ 0x00, 0x01, 0x00, 0xc8 }));

    const unsigned char sgn[1] = { 0xff };
    double d;
    EXPECT_EQ(ku_cv_w_cookie(&d, ku_cv_cookie("hd"), 8, sgn, ku_cv_cookie("hsc"), 1), 1u);
    EXPECT_EQ(d, -1.0);
}

TEST(CvConvert, NetworkSignedInputToDouble)
{
    const unsigned char in[6] = { 0xff, 0xfe, 0x80, 0x00, 0x00, 0x00 };
    double d[1];
    EXPECT_EQ(ku_cv_w_cookie(d, ku_cv_cookie("hd"), 8, in, ku_cv_cookie("nss"), 1), 1u);
    EXPECT_EQ(d[0], -2.0);
    EXPECT_EQ(ku_cv_w_cookie(d, ku_cv_cookie("hd"), 8, in + 2, ku_cv_cookie("nsi"), 1), 1u);
    EXPECT_EQ(d[0], (double)INT32_MIN);
    EXPECT_EQ(ku_cv_w_cookie(d, ku_cv_cookie("hd"), 8, in + 2, ku_cv_cookie("nui"), 1), 1u);
    EXPECT_EQ(d[0], 2147483648.0);
}

TEST(CvConvert, DoublesTruncateTowardZero)
{
    const double in[2] = { 3.9, -3.9 };
    int32_t out[2];
    EXPECT_EQ(ku_cv_w_cookie(out, ku_cv_cookie("hsi"), sizeof out, in, ku_cv_cookie("hd"), 2), 2u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], -3);

    unsigned char net[8];
    EXPECT_EQ(ku_cv_w_cookie(net, ku_cv_cookie("nui"), sizeof net, in, ku_cv_cookie("hd"), 1), 1u);
    EXPECT_EQ(std::vector<unsigned char>(net, net + 4), (std::vector<unsigned char>{ 0, 0, 0, 3 }));
}

TEST(CvConvert, OutOfRangeValuesAreClampedAndNotCounted)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double in[6] = { 300.0, -1.0, 255.0, 1e300, std::nan(""), -inf };
    unsigned char u8[6];
    EXPECT_EQ(ku_cv_w_cookie(u8, ku_cv_cookie("huc"), 6, in, ku_cv_cookie("hd"), 6), 1u);
    EXPECT_EQ(std::vector<unsigned char>(u8, u8 + 6),
              (std::vector<unsigned char>{ 255, 0, 255, 255, 0, 0 }));

    int32_t s32[6];
    EXPECT_EQ(ku_cv_w_cookie(s32, ku_cv_cookie("hsi"), sizeof s32, in, ku_cv_cookie("hd"), 6), 3u);
    EXPECT_EQ(s32[3], INT32_MAX);
    EXPECT_EQ(s32[4], 0);
    EXPECT_EQ(s32[5], INT32_MIN);

    const double big[2] = { 4294967295.0, 4294967296.0 };
    uint32_t u32[2];
    EXPECT_EQ(ku_cv_w_cookie(u32, ku_cv_cookie("hui"), sizeof u32, big, ku_cv_cookie("hd"), 2), 1u);
    EXPECT_EQ(u32[0], UINT32_MAX);
    EXPECT_EQ(u32[1], UINT32_MAX);
}

TEST(CvConvert, UnsupportedKindsConvertNothing)
{
    const double in[2] = { 1, 2 };
    unsigned char out[16];
    std::memset(out, 0x5A, sizeof out);
    EXPECT_EQ(ku_cv_w_cookie(out, ku_cv_cookie("nl"), sizeof out, in, ku_cv_cookie("hd"), 2), 0u);
    EXPECT_EQ(ku_cv_w_cookie(out, ku_cv_cookie("hd"), sizeof out, in, ku_cv_cookie("hl"), 2), 0u);
    EXPECT_EQ(ku_cv_w_cookie(out, 0, sizeof out, in, ku_cv_cookie("hd"), 2), 0u);
    EXPECT_EQ(ku_cv_w_cookie(out, ku_cv_cookie("hd"), sizeof out, in, 0x1801, 2), 0u);
    for (unsigned char b : out)
        EXPECT_EQ(b, 0x5A);
}

TEST(CvConvert, LongRunsGoThroughSeveralChunks)
{
    std::vector<uint16_t> in(5000);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = (uint16_t)(i * 13);
    std::vector<unsigned char> net(in.size() * 4 + 3, 0xCC);
    EXPECT_EQ(ku_cv_w_cookie(net.data(), ku_cv_cookie("nui"), net.size(), in.data(),
                             ku_cv_cookie("hus"), in.size()),
              5000u);
    for (size_t i = 0; i < in.size(); i++) {
        uint32_t v = (uint32_t)net[4 * i] << 24 | net[4 * i + 1] << 16 | net[4 * i + 2] << 8 |
                     net[4 * i + 3];
        ASSERT_EQ(v, in[i]) << i;
    }
    EXPECT_EQ(net[20000], 0xCC);

    // A short output stops the general path too.
    EXPECT_EQ(ku_cv_w_cookie(net.data(), ku_cv_cookie("nui"), 4 * 4100 + 3, in.data(),
                             ku_cv_cookie("hus"), in.size()),
              4100u);
}

} // namespace
