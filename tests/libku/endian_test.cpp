// Byte-order converters against network forms written out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "ku/endian.h"

namespace {

std::vector<unsigned char> B(std::initializer_list<int> v)
{
    std::vector<unsigned char> r;
    for (int x : v)
        r.push_back((unsigned char)x);
    return r;
}

TEST(Endian, HostIsLittleEndian)
{
    EXPECT_EQ(ku_byteorder(), KU_LITTLE_ENDIAN);
}

struct DoubleCase {
    double v;
    std::vector<unsigned char> net;
};

TEST(Endian, DoublesRoundTripThroughNetworkForm)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<DoubleCase> cases = {
        { 1.0, B({ 0x3f, 0xf0, 0, 0, 0, 0, 0, 0 }) },
        { -2.0, B({ 0xc0, 0x00, 0, 0, 0, 0, 0, 0 }) },
        { 0.0, B({ 0, 0, 0, 0, 0, 0, 0, 0 }) },
        { -0.0, B({ 0x80, 0, 0, 0, 0, 0, 0, 0 }) },
        { inf, B({ 0x7f, 0xf0, 0, 0, 0, 0, 0, 0 }) },
        { -inf, B({ 0xff, 0xf0, 0, 0, 0, 0, 0, 0 }) },
        { std::numeric_limits<double>::denorm_min(), B({ 0, 0, 0, 0, 0, 0, 0, 1 }) },
        { std::numeric_limits<double>::max(),
          B({ 0x7f, 0xef, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff }) },
        { 0.1, B({ 0x3f, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a }) },
    };
    for (const auto &c : cases) {
        unsigned char net[8];
        ku_cv_htond(net, &c.v, 1);
        EXPECT_EQ(std::vector<unsigned char>(net, net + 8), c.net) << c.v;
        double back;
        ku_cv_ntohd(&back, c.net.data(), 1);
        EXPECT_EQ(std::memcmp(&back, &c.v, 8), 0) << c.v; // bit-exact, sign of zero included
    }
}

TEST(Endian, NanKeepsItsBits)
{
    const auto net = B({ 0x7f, 0xf8, 0, 0, 0, 0, 0, 0x2a });
    double d;
    ku_cv_ntohd(&d, net.data(), 1);
    EXPECT_TRUE(std::isnan(d));
    unsigned char again[8];
    ku_cv_htond(again, &d, 1);
    EXPECT_EQ(std::vector<unsigned char>(again, again + 8), net);
}

TEST(Endian, ArraysConvertElementByElementAndCountZeroWritesNothing)
{
    const double in[3] = { 1.0, -0.0, 2.5 };
    unsigned char net[24 + 1];
    std::memset(net, 0xAA, sizeof net);
    ku_cv_htond(net, in, 3);
    EXPECT_EQ(net[0], 0x3f);
    EXPECT_EQ(net[8], 0x80);
    EXPECT_EQ(net[16], 0x40);
    EXPECT_EQ(net[17], 0x04);
    EXPECT_EQ(net[24], 0xAA); // nothing past the last element

    unsigned char untouched[8];
    std::memset(untouched, 0x55, 8);
    ku_cv_htond(untouched, in, 0);
    for (unsigned char b : untouched)
        EXPECT_EQ(b, 0x55);
}

TEST(Endian, FloatsReverseBothWays)
{
    const float f[2] = { 1.0f, -std::numeric_limits<float>::infinity() };
    unsigned char net[8];
    ku_ntohf(net, f, 2);
    EXPECT_EQ(std::vector<unsigned char>(net, net + 8), B({ 0x3f, 0x80, 0, 0, 0xff, 0x80, 0, 0 }));
    float back[2];
    ku_ntohf(back, net, 2);
    EXPECT_EQ(back[0], 1.0f);
    EXPECT_EQ(back[1], f[1]);

    const auto denorm = B({ 0, 0, 0, 1 });
    float d;
    ku_ntohf(&d, denorm.data(), 1);
    EXPECT_EQ(d, std::numeric_limits<float>::denorm_min());
}

TEST(Endian, IntegersAtTheEndsOfEachWidth)
{
    const int16_t s16[] = { -2, INT16_MIN, INT16_MAX, 0 };
    unsigned char n16[8];
    EXPECT_EQ(ku_cv_htonss(n16, sizeof n16, s16, 4), 4u);
    EXPECT_EQ(std::vector<unsigned char>(n16, n16 + 8),
              B({ 0xff, 0xfe, 0x80, 0x00, 0x7f, 0xff, 0, 0 }));
    int16_t s16b[4];
    EXPECT_EQ(ku_cv_ntohss(s16b, sizeof s16b, n16, 4), 4u);
    EXPECT_EQ(std::memcmp(s16b, s16, sizeof s16), 0);

    const uint16_t u16[] = { UINT16_MAX, 0x0102 };
    unsigned char nu16[4];
    EXPECT_EQ(ku_cv_htonus(nu16, 4, u16, 2), 2u);
    EXPECT_EQ(std::vector<unsigned char>(nu16, nu16 + 4), B({ 0xff, 0xff, 0x01, 0x02 }));
    uint16_t u16b[2];
    ku_cv_ntohus(u16b, 4, nu16, 2);
    EXPECT_EQ(u16b[0], UINT16_MAX);
    EXPECT_EQ(u16b[1], 0x0102);

    const int32_t s32[] = { 1, INT32_MIN, INT32_MAX, -1 };
    unsigned char n32[16];
    EXPECT_EQ(ku_cv_htonsl(n32, sizeof n32, s32, 4), 4u);
    EXPECT_EQ(std::vector<unsigned char>(n32, n32 + 16),
              B({ 0, 0, 0, 1, 0x80, 0, 0, 0, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff }));
    int32_t s32b[4];
    ku_cv_ntohsl(s32b, sizeof s32b, n32, 4);
    EXPECT_EQ(std::memcmp(s32b, s32, sizeof s32), 0);

    uint32_t u32b[4];
    ku_cv_ntohul(u32b, sizeof u32b, n32, 4);
    EXPECT_EQ(u32b[1], 0x80000000u);
    EXPECT_EQ(u32b[3], UINT32_MAX);
}

TEST(Endian, IntegerConvertersStopAtTheOutputSize)
{
    const uint16_t in[5] = { 1, 2, 3, 4, 5 };
    unsigned char out[8];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(ku_cv_htonus(out, 6, in, 5), 3u);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8), B({ 0, 1, 0, 2, 0, 3, 0xEE, 0xEE }));
    EXPECT_EQ(ku_cv_htonus(out, 1, in, 5), 0u);
    EXPECT_EQ(ku_cv_htonsl(out, 3, in, 5), 0u);
    EXPECT_EQ(ku_cv_ntohul(out, 8, in, 0), 0u);
}

TEST(Endian, IntegerConvertersWorkInPlaceAndUnaligned)
{
    uint32_t v[2] = { 0x01020304u, 0xA0B0C0D0u };
    EXPECT_EQ(ku_cv_htonsl(v, sizeof v, v, 2), 2u);
    const unsigned char *b = (const unsigned char *)v;
    EXPECT_EQ(std::vector<unsigned char>(b, b + 8), B({ 1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0 }));

    unsigned char buf[9] = { 0xFF, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0 };
    uint32_t host;
    EXPECT_EQ(ku_cv_ntohul(&host, 4, buf + 1, 1), 1u);
    EXPECT_EQ(host, 0x12345678u);
}

} // namespace
