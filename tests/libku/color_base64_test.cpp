// Colours against closed-form HSV values, base64 against the RFC 4648
// vectors and its line-wrapping rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "bytes_fatal.h"
#include "ku/base64.h"
#include "ku/color.h"
#include "ku/malloc.h"

namespace {

TEST(Color, HsvToRgbTable)
{
    const struct {
        double hsv[3];
        double rgb[3];
    } cases[] = {
        { { 0, 1, 1 }, { 1, 0, 0 } },           { { 120, 1, 1 }, { 0, 1, 0 } },
        { { 240, 1, 1 }, { 0, 0, 1 } },         { { 360, 1, 1 }, { 1, 0, 0 } },
        { { 200, 0, 0.5 }, { 0.5, 0.5, 0.5 } }, { { 400, 1, 1 }, { 1, 0, 0 } },
        { { 60, 1, 1 }, { 1, 1, 0 } },          { { 180, 0.5, 1 }, { 0.5, 1, 1 } },
        { { 300, 1, 0.5 }, { 0.5, 0, 0.5 } },   { { 30, 2, -1 }, { 0, 0, 0 } },
        { { -10, 1, 1 }, { 1, 0, 0 } },
    };
    for (const auto &c : cases) {
        struct ku_color col;
        ASSERT_EQ(ku_hsv_to_rgb(&col, c.hsv), 0);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(col.buc_rgb[i], c.rgb[i], 1e-12)
                << c.hsv[0] << " " << c.hsv[1] << " " << c.hsv[2];
    }
    struct ku_color col;
    const double hsv[3] = { 0, 0, 0 };
    EXPECT_EQ(ku_hsv_to_rgb(nullptr, hsv), -1);
    EXPECT_EQ(ku_hsv_to_rgb(&col, nullptr), -1);
}

TEST(Color, ComponentArraysAndIntegers)
{
    struct ku_color c = { { 0.25, 0.25, 0.25 } };
    const double over[3] = { 0.1, 1.5, 0.2 };
    EXPECT_EQ(ku_color_from_rgb_floats(&c, over), 0);
    EXPECT_EQ(c.buc_rgb[0], 0.25);
    const double ok[3] = { 1, 0.5, 0 };
    EXPECT_EQ(ku_color_from_rgb_floats(&c, ok), 1);
    int r, g, b;
    EXPECT_EQ(ku_color_to_rgb_ints(&c, &r, &g, &b), 1);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 0);
    double out[3];
    EXPECT_EQ(ku_color_to_rgb_floats(&c, out), 1);
    EXPECT_EQ(out[1], 0.5);
    EXPECT_EQ(ku_color_to_rgb_floats(nullptr, out), 0);
    EXPECT_EQ(ku_color_to_rgb_ints(nullptr, &r, &g, &b), 0);
    EXPECT_EQ(ku_color_from_rgb_floats(nullptr, ok), 0);
}

TEST(Color, OutOfRangeComponentIsFatalOnRead)
{
    static struct ku_color neg = { { -0.1, 0, 0 } }, big = { { 0, 0, 1.01 } };
    testing::internal::CaptureStderr();
    EXPECT_EQ(bytes_is_fatal(
                  [](void *p) {
                      double o[3];
                      ku_color_to_rgb_floats((struct ku_color *)p, o);
                  },
                  &neg),
              1);
    EXPECT_EQ(bytes_is_fatal(
                  [](void *p) {
                      int r, g, b;
                      ku_color_to_rgb_ints((struct ku_color *)p, &r, &g, &b);
                  },
                  &big),
              1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find(
            "KU_ASSERT(!(cp->buc_rgb[RED] < 0.0 || cp->buc_rgb[GRN] < 0.0 || cp->buc_rgb[BLU] < 0.0))"),
        std::string::npos)
        << err;
    EXPECT_NE(
        err.find(
            "KU_ASSERT(!(cp->buc_rgb[RED] > 1.0 || cp->buc_rgb[GRN] > 1.0 || cp->buc_rgb[BLU] > 1.0))"),
        std::string::npos)
        << err;
}

TEST(Color, RandomColoursStayInRange)
{
    struct ku_color c;
    bool varied = false;
    double first = -1;
    for (int i = 0; i < 50; i++) {
        for (int mode : { 0, 1 }) {
            ASSERT_EQ(ku_color_rand(&c, mode), 0);
            for (double v : c.buc_rgb) {
                EXPECT_GE(v, 0.0);
                EXPECT_LT(v, 1.0);
            }
            if (mode == 1) {
                // S 0.5, V 0.95: the largest component is 0.95, the smallest 0.475.
                double mx = std::max({ c.buc_rgb[0], c.buc_rgb[1], c.buc_rgb[2] });
                double mn = std::min({ c.buc_rgb[0], c.buc_rgb[1], c.buc_rgb[2] });
                EXPECT_NEAR(mx, 0.95, 1e-12);
                EXPECT_NEAR(mn, 0.475, 1e-12);
            } else if (first < 0) {
                first = c.buc_rgb[0];
            } else if (c.buc_rgb[0] != first) {
                varied = true;
            }
        }
    }
    EXPECT_TRUE(varied);
    EXPECT_EQ(ku_color_rand(&c, 2), -1);
    EXPECT_EQ(ku_color_rand(nullptr, 0), -1);
}

TEST(Color, GeneratorIsMt19937)
{
    // The C++ standard fixes the 10000th output of the default-seeded
    // MT19937 at 4123659995.
    struct ku_mt19937 g;
    ku_mt19937_seed(&g, 5489u);
    uint32_t v = 0;
    for (int i = 0; i < 10000; i++)
        v = ku_mt19937_next(&g);
    EXPECT_EQ(v, 4123659995u);
}

std::string enc(const std::string &s)
{
    char *t = ku_b64_encode((const unsigned char *)s.data(), s.size());
    std::string r = t;
    ku_free(t, "test b64");
    return r;
}

std::string dec(const char *text, long *n)
{
    unsigned char *out = nullptr;
    *n = ku_b64_decode(&out, text);
    std::string r((const char *)out, (size_t)*n);
    EXPECT_EQ(out[*n], 0); // NUL after the data
    ku_free(out, "test b64");
    return r;
}

TEST(Base64, Rfc4648VectorsBothWays)
{
    const struct {
        const char *plain, *coded;
    } cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { "abc", "YWJj" },
        { "ab", "YWI=" },
        { "a", "YQ==" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(enc(c.plain), std::string(c.coded) + "\n") << c.plain;
        long n;
        EXPECT_EQ(dec(c.coded, &n), c.plain);
        EXPECT_EQ(n, (long)strlen(c.plain));
    }
}

TEST(Base64, LinesWrapAfter72Characters)
{
    std::string in54(54, '\xff');
    std::string e = enc(in54);
    EXPECT_EQ(e, std::string(72, '/') + "\n\n");

    std::string in(200, '\0');
    for (size_t i = 0; i < in.size(); i++)
        in[i] = (char)(i * 7);
    e = enc(in);
    // 200 bytes -> 268 characters: three full lines, a rest of 52, the end.
    ASSERT_EQ(e.size(), 268u + 3 + 1);
    EXPECT_EQ(e[72], '\n');
    EXPECT_EQ(e[145], '\n');
    EXPECT_EQ(e[218], '\n');
    EXPECT_EQ(e.back(), '\n');
    long n;
    EXPECT_EQ(dec(e.c_str(), &n), in); // the decoder skips the line feeds
}

TEST(Base64, DecoderSkipsForeignCharacters)
{
    long n;
    EXPECT_EQ(dec("YW\nJj\n", &n), "abc");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(dec("YQ==", &n), "a");
    EXPECT_EQ(dec(" Y*W!I", &n), "ab");
    EXPECT_EQ(dec("YWJjZ", &n), "abc"); // a lone final character gives nothing
    EXPECT_EQ(dec("", &n), "");
    EXPECT_EQ(ku_b64_decode(nullptr, "YQ=="), -1);
}

} // namespace
