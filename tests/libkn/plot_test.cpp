// plot3 writers, byte for byte against commands written out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kn/plot.h"
#include "vlist_test_util.h"

using vltest::cmd3;
using vltest::MemStream;

namespace {

// Hex keeps zero and unprintable bytes readable in failure messages. The loop variable must be
// unsigned: a negative char would give a negative index into d.
std::string hex(const std::string &s)
{
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out.push_back(d[c >> 4]);
        out.push_back(d[c & 15]);
    }
    return out;
}

// One letter and three 8-byte doubles make 25 bytes. The doubles are IEEE 754 with the most
// significant byte first, whatever the host's order: 1.0 is 3FF0 followed by zeros.
TEST(KnPlot3, MoveOfOneTwoThreeIsTheseTwentyFiveBytes)
{
    MemStream ms;
    point_t p = { 1, 2, 3 };
    kn_plot3_vmove(ms.fp(), p);
    EXPECT_EQ(hex(ms.bytes()), "4F"
                               "3FF0000000000000"
                               "4000000000000000"
                               "4008000000000000");
}

TEST(KnPlot3, EveryWriterEmitsItsLetterAndOperands)
{
    point_t a = { -1.5, 0.25, 1e10 };
    // -0.0 equals 0.0 as a number but differs in its sign bit, which the byte comparison would
    // show if it were lost.
    point_t b = { 7, -0.0, 3.125 };
    vect_t dir = { 0, 2, -1 };
    struct Row {
        const char *name;
        // A plain function pointer, so the lambdas below cannot capture anything; the operands
        // reach them as arguments that hide the outer a, b and dir.
        void (*write)(FILE *fp, const point_t a, const point_t b, const vect_t dir);
        std::string want;
    };
    const Row rows[] = {
        { "dcmd",
          [](FILE *fp, const point_t a, const point_t, const vect_t) {
              kn_plot3_dcmd(fp, a[0], a[1], a[2], 'Z');
          },
          cmd3('Z', -1.5, 0.25, 1e10) },
        { "dmove",
          [](FILE *fp, const point_t a, const point_t, const vect_t) {
              kn_plot3_dmove(fp, a[0], a[1], a[2]);
          },
          cmd3('O', -1.5, 0.25, 1e10) },
        { "dcont",
          [](FILE *fp, const point_t a, const point_t, const vect_t) {
              kn_plot3_dcont(fp, a[0], a[1], a[2]);
          },
          cmd3('Q', -1.5, 0.25, 1e10) },
        { "pcmd",
          [](FILE *fp, const point_t, const point_t b, const vect_t) { kn_plot3_pcmd(fp, b, 'q'); },
          cmd3('q', 7, -0.0, 3.125) },
        { "vcont",
          [](FILE *fp, const point_t, const point_t b, const vect_t) { kn_plot3_vcont(fp, b); },
          cmd3('Q', 7, -0.0, 3.125) },
        { "vpoint",
          [](FILE *fp, const point_t a, const point_t, const vect_t) { kn_plot3_vpoint(fp, a); },
          cmd3('X', -1.5, 0.25, 1e10) },
        { "vline",
          [](FILE *fp, const point_t a, const point_t b, const vect_t) {
              // A two-point command has one letter followed by six doubles, so the expected bytes
              // drop the second letter with substr(1).
              kn_plot3_vline(fp, a, b);
          },
          cmd3('V', -1.5, 0.25, 1e10) + cmd3('V', 7, -0.0, 3.125).substr(1) },
        { "dspace",
          [](FILE *fp, const point_t a, const point_t b, const vect_t) {
              kn_plot3_dspace(fp, a[0], a[1], a[2], b[0], b[1], b[2]);
          },
          cmd3('W', -1.5, 0.25, 1e10) + cmd3('W', 7, -0.0, 3.125).substr(1) },
        { "vspace",
          [](FILE *fp, const point_t a, const point_t b, const vect_t) {
              kn_plot3_vspace(fp, a, b);
          },
          cmd3('W', -1.5, 0.25, 1e10) + cmd3('W', 7, -0.0, 3.125).substr(1) },
        { "vray",
          [](FILE *fp, const point_t, const point_t b, const vect_t dir) {
              // The ray becomes a move to b and a draw to b + 2 * dir = (7, 4, 1.125).
              kn_plot3_vray(fp, b, dir, 2.0);
          },
          cmd3('O', 7, -0.0, 3.125) + cmd3('Q', 7, 4, 1.125) },
        { "color low bytes",
          [](FILE *fp, const point_t, const point_t, const vect_t) {
              // Only the low byte of each component is written: 0x1ff and -1 both become FF. The
              // expected string needs its explicit length of 4, since the zero byte would
              // otherwise end it.
              kn_plot_color(fp, 0x1ff, 0, -1);
          },
          std::string("C\xff\x00\xff", 4) },
        { "erase", [](FILE *fp, const point_t, const point_t, const vect_t) { kn_plot_erase(fp); },
          "e" },
        { "label",
          [](FILE *fp, const point_t, const point_t, const vect_t) { kn_plot_label(fp, "ab"); },
          "tab\n" },
        { "empty label",
          [](FILE *fp, const point_t, const point_t, const vect_t) { kn_plot_label(fp, ""); },
          "t\n" },
        { "null label",
          [](FILE *fp, const point_t, const point_t, const vect_t) { kn_plot_label(fp, nullptr); },
          "t\n" },
    };
    for (const Row &r : rows) {
        // Each row gets a fresh stream, so its bytes are compared without those of earlier rows.
        MemStream ms;
        r.write(ms.fp(), a, b, dir);
        EXPECT_EQ(hex(ms.bytes()), hex(r.want)) << r.name;
    }
    // 1 + 6 * 8 = 49 bytes, the length of a two-point command.
    EXPECT_EQ(cmd3('V', 0, 0, 0).size() + 24, (size_t)KN_PLOT3_CMD6_LEN);
}

TEST(KnPlot3, ColourRecordIsWrittenAsRoundedBytes)
{
    MemStream ms;
    struct ku_color c = { { 1.0, 0.5, 0.0 } };
    kn_plot_color_rec(ms.fp(), &c);
    // A null colour writes nothing, so the expected output holds just the one four-byte command
    // from the call before.
    kn_plot_color_rec(ms.fp(), nullptr);
    EXPECT_EQ(hex(ms.bytes()), "43FF8000"); // 0.5 * 255 rounds to 128
}

TEST(KnPlot3, BoxIsTwoClosedFacesAndFourEdges)
{
    MemStream ms;
    point_t mn = { 0, 1, 2 }, mx = { 10, 11, 12 };
    kn_plot3_vbox(ms.fp(), mn, mx);
    const double x0 = 0, y0 = 1, z0 = 2, x1 = 10, y1 = 11, z1 = 12;
    // Five commands trace the face at x0. The draw from its last corner to the x1 face already
    // makes one of the four joining edges, and the other three need a move and a draw each: 5 + 5
    // + 6 = 16 commands.
    std::string want = cmd3('O', x0, y0, z0) + cmd3('Q', x0, y1, z0) + cmd3('Q', x0, y1, z1) +
                       cmd3('Q', x0, y0, z1) + cmd3('Q', x0, y0, z0) + cmd3('Q', x1, y0, z0) +
                       cmd3('Q', x1, y1, z0) + cmd3('Q', x1, y1, z1) + cmd3('Q', x1, y0, z1) +
                       cmd3('Q', x1, y0, z0) + cmd3('O', x0, y1, z0) + cmd3('Q', x1, y1, z0) +
                       cmd3('O', x0, y0, z1) + cmd3('Q', x1, y0, z1) + cmd3('O', x0, y1, z1) +
                       cmd3('Q', x1, y1, z1);
    EXPECT_EQ(ms.bytes().size(), 16u * 25u);
    EXPECT_EQ(hex(ms.bytes()), hex(want));
}

TEST(KnPlot3, FailedWriteIsReportedOnStandardError)
{
    // A stream opened for reading refuses every write.
    FILE *fp = fopen("/dev/null", "r");
    ASSERT_NE(fp, nullptr);
    point_t p = { 1, 2, 3 };
    testing::internal::CaptureStderr();
    kn_plot3_vmove(fp, p);
    kn_plot3_vline(fp, p, p);
    // Capture must end before the checks, so that their own output reaches the real standard
    // error.
    std::string err = testing::internal::GetCapturedStderr();
    fclose(fp);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the prefix.
    EXPECT_EQ(err.rfind("fwrite: ", 0), 0u) << err;
    // Searching from index 1 skips the first message; both failed calls must report.
    size_t second = err.find("fwrite: ", 1);
    EXPECT_NE(second, std::string::npos) << err;
}

} // namespace
