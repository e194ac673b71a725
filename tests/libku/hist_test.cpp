/* Histogram set-up, release and bar-chart printing. */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "containers_testutil.h"
#include "ku/hist.h"

namespace {

TEST(KuHist, InitRoundsTheEndsAndSizesTheBins)
{
    // The ends are rounded outwards to whole numbers, but the bin width comes from the unrounded
    // range: -1.5 to 3.2 becomes -2 to 4, with a width of 4.7 / 4. If max isn't above min, it is
    // first set to min + 1, so 2.5 to 2.5 becomes 2.5 to 3.5 and then 2 to 4. A bin count of 0 is
    // raised to 1 and 20000 is cut to 10000.
    const struct {
        double min, max;
        size_t nbins;
        double hg_min, hg_max, clump;
        uint64_t nbins_out;
    } cases[] = {
        { 2.5, 2.5, 0, 2, 4, 1, 1 },
        { 0, 10, 5, 0, 10, 2, 5 },
        { -1.5, 3.2, 4, -2, 4, 4.7 / 4, 4 },
        { 5, 1, 2, 5, 6, 0.5, 2 },
        { 0, 1, 20000, 0, 1, 1.0 / 10000, 10000 },
        { 1e12, 2e12, 3, 2147483647.0, 2147483647.0, 1e12 / 3,
          3 }, /* ends saturate at the int range */
    };
    for (auto c : cases) {
        struct ku_hist h;
        memset(&h, 0, sizeof h);
        ku_hist_init(&h, c.min, c.max, c.nbins);
        EXPECT_EQ(h.magic, KU_HIST_MAGIC);
        EXPECT_EQ(h.hg_min, c.hg_min) << c.min;
        EXPECT_EQ(h.hg_max, c.hg_max) << c.max;
        // The width is a quotient, so it is compared with a small tolerance; the ends are whole
        // numbers and can be compared exactly.
        EXPECT_DOUBLE_EQ(h.hg_clumpsize, c.clump) << c.min << " " << c.max;
        EXPECT_EQ(h.hg_nbins, c.nbins_out);
        EXPECT_EQ(h.hg_nsamples, 0u);
        for (uint64_t i = 0; i <= h.hg_nbins; i++) /* all nbins + 1 counters exist */
            ASSERT_EQ(h.hg_bins[i], 0u);
        ku_hist_free(&h);
    }
}

std::string line(double value, long count, int percent, int marks)
{
    // Percentage and marks are passed separately because they don't follow from each other after
    // truncation: against a highest count of 1000, 999 gives 99 percent and 49 marks, and 1 gives
    // 0 percent but still one mark.
    char buf[128];
    snprintf(buf, sizeof buf, "%8g %8ld %3d |%s\n", value, count, percent,
             std::string(marks, '#').c_str());
    return buf;
}

std::string header(const char *title, double min, double max, size_t nbins, double clump, long n,
                   long maxc)
{
    // The text has to match the printed header byte for byte, with six newlines in all.
    char buf[512];
    snprintf(
        buf, sizeof buf,
        "\nHistogram of %s\nmin=%g, max=%g, nbins=%zd, clumpsize=%g\n%ld samples collected, highest count was "
        "%ld\n\n Value      Count Rel%%|  Bar Graph\n",
        title, min, max, nbins, clump, n, maxc);
    return buf;
}

class KuHistPrint : public ::testing::Test {
  protected:
    struct ku_hist h;
    void SetUp() override
    {
        memset(&h, 0, sizeof h);
        ku_hist_init(&h, 0, 10, 10);
        // The counters are filled by hand so that the highest count is a round 1000 and a full bar
        // of 50 marks stands for it.
        h.hg_bins[2] = 1000;
        h.hg_bins[3] = 500;
        h.hg_bins[5] = 1;
        h.hg_bins[6] = 999;
        // The sample total has to be kept in step by hand: 1000 + 500 + 1 + 999 = 2500.
        h.hg_nsamples = 2500;
    }
    void TearDown() override
    {
        ku_hist_free(&h);
    }
};

TEST_F(KuHistPrint, SuppressedPrintLeavesOutEmptyEnds)
{
    kct::LogCapture log;
    ku_hist_pr(&h, "cells");
    // Bins 0 and 1 and bins 7 to 10 are left out as empty ends. Bin 4 is empty too but lies
    // between filled ones, so its line stays.
    std::string expect = header("cells", 0, 10, 10, 1, 2500, 1000) + line(2, 1000, 100, 50) +
                         line(3, 500, 50, 25) + line(4, 0, 0, 0) + line(5, 1, 0, 1) +
                         line(6, 999, 99, 49);
    EXPECT_EQ(log.text, expect);
}

TEST_F(KuHistPrint, UnsuppressedPrintShowsEveryCounter)
{
    kct::LogCapture log;
    // The last argument 0 turns off the suppression, so empty bins at both ends are printed too.
    ku_hist_pr_suppress(&h, "all", 0);
    size_t lines = 0;
    for (char c : log.text)
        lines += c == '\n';
    EXPECT_EQ(lines, 6u + 11u); /* six header lines, nbins + 1 bins */
    EXPECT_NE(log.text.find(line(10, 0, 0, 0)), std::string::npos);
    EXPECT_NE(log.text.find(line(0, 0, 0, 0)), std::string::npos);
}

TEST(KuHistEmpty, EmptyHistogramPrintsItsHeaderOnly)
{
    struct ku_hist h;
    memset(&h, 0, sizeof h);
    ku_hist_init(&h, 0, 4, 2);
    kct::LogCapture log;
    ku_hist_pr(&h, "none");
    // The highest count is shown as 1 although no sample exists, so it never drops to 0, the
    // divisor of percentages and bars.
    EXPECT_EQ(log.text, header("none", 0, 4, 2, 2, 0, 1));
    ku_hist_free(&h);
}

TEST(KuHistFree, FreeIsIdempotentAndIgnoresTheUninitialised)
{
    struct ku_hist h;
    memset(&h, 0, sizeof h);
    ku_hist_free(&h); /* magic 0: never initialised */
    ku_hist_free(nullptr);
    ku_hist_init(&h, 0, 1, 1);
    ku_hist_free(&h);
    // Release leaves its own marker in magic, a null bin pointer and a zero bin count. The second
    // free below has to accept that marker, whereas an arbitrary magic is fatal.
    EXPECT_EQ(h.magic, 0xffffffffU);
    EXPECT_EQ(h.hg_bins, nullptr);
    EXPECT_EQ(h.hg_nbins, 0u);
    ku_hist_free(&h); /* a second free frees nothing */
}

TEST(KuHistCheck, BadHistogramIsFatal)
{
    struct ku_hist h;
    memset(&h, 0, sizeof h);
    h.magic = 0x12345678U;
    std::string msg;
    EXPECT_TRUE(kct::raises_fatal([&] { ku_hist_free(&h); }, &msg));
    EXPECT_NE(msg.find("s/b ku_hist(x48697374)"), std::string::npos) << msg;
    // Magic 0 is tolerated by ku_hist_free alone; printing such a histogram is fatal.
    h.magic = 0;
    EXPECT_TRUE(kct::raises_fatal([&] { ku_hist_pr(&h, "x"); }, &msg));
    EXPECT_TRUE(kct::raises_fatal([&] { ku_hist_init(nullptr, 0, 1, 1); }, &msg));
    EXPECT_NE(msg.find("ERROR: NULL ku_hist pointer"), std::string::npos) << msg;
}

} // namespace
