/* Debug plot files: numbered names, the overlay line, failures skipped. */
#include <thread>

#include "kt_fatal.h"
#include "plot_support.h"
#include "voziva/nmg_plot.h"

// Runs nmg_plot_open and nmg_plot_vlblock_file in a scratch working directory with the log
// captured, so relative names land there and both file bytes and log text can be compared exactly.
// The caller's counter supplies the number in each name and goes up by one per call, even when the
// open fails. The last test shares one counter between threads to check that this step is not
// torn.
TEST(PlotFile, NumberedNamesAndOverlayLines)
{
    pt::ScratchDir dir;
    kt::LogCapture log;
    int counter = 7;
    char name[64];
    struct Case {
        const char *fmt;
        int *counter;
        const char *what;
        const char *name;
        const char *line;
    } cases[] = {
        { "pf%d.plot3", &counter, nullptr, "pf7.plot3", "overlay pf7.plot3\n" },
        { "pf%d.plot3", &counter, "stage two", "pf8.plot3", "overlay pf8.plot3 for stage two\n" },
        /* without a counter the name is taken literally, '%' and all */
        { "odd%d.plot3", nullptr, nullptr, "odd%d.plot3", "overlay odd%d.plot3\n" },
    };
    for (const Case &c : cases) {
        // The whole log text is compared for each case, so the previous case's line has to go
        // first.
        log.text.clear();
        FILE *fp = nmg_plot_open(name, sizeof(name), c.fmt, c.counter, c.what);
        ASSERT_NE(fp, nullptr) << c.name;
        fputs("x", fp);
        fclose(fp);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(log.text, c.line);
        EXPECT_EQ(dir.bytes(c.name), "x");
    }
    // The two counted cases used 7 and 8; the case with a null counter left it alone.
    EXPECT_EQ(counter, 9);
    EXPECT_EQ(dir.files(), (std::set<std::string>{ "pf7.plot3", "pf8.plot3", "odd%d.plot3" }));

    /* the name is cut to the buffer */
    char small[6];
    // The counter stands at 9, so the full name would be "longname9"; six bytes hold five
    // characters and the terminator.
    FILE *fp = nmg_plot_open(small, sizeof(small), "longname%d", &counter, nullptr);
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    EXPECT_STREQ(small, "longn");
    EXPECT_EQ(counter, 10);
}

TEST(PlotFile, UnopenableFileIsLoggedSkippedAndStillCounted)
{
    pt::ScratchDir dir;
    kt::LogCapture log;
    int counter = 0;
    char name[64];
    // The fresh directory has no "nodir", so the open fails, yet number 0 is used up.
    EXPECT_EQ(nmg_plot_open(name, sizeof(name), "nodir/f%d.plot3", &counter, nullptr), nullptr);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(log.text, "nodir/f0.plot3: No such file or directory\n");

    struct ku_list free_hd;
    ku_list_init(&free_hd);
    struct kn_vlblock *vbp = kn_vlblock_init(&free_hd, 32);
    log.text.clear();
    EXPECT_EQ(nmg_plot_vlblock_file("nodir/g%d.plot3", &counter, vbp, "x"), NMG_PLOT_SKIPPED);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(log.text.find("overlay"), std::string::npos);
    EXPECT_TRUE(dir.files().empty());
    // Freed before the release below, because the block's chunks are recycled onto free_hd and
    // only then can be freed from there.
    kn_vlblock_free(vbp);
    pt::release_chunks(&free_hd);

    // Null name, zero size and null format are fatal, unlike a failed open, which returns null.
    EXPECT_TRUE(kt::raises_fatal([&] { nmg_plot_open(nullptr, 8, "a", nullptr, nullptr); }));
    EXPECT_TRUE(kt::raises_fatal([&] { nmg_plot_open(name, 0, "a", nullptr, nullptr); }));
    EXPECT_TRUE(kt::raises_fatal([&] { nmg_plot_open(name, 8, nullptr, nullptr, nullptr); }));
}

TEST(PlotFile, VlblockWrittenAsItsPlot3Form)
{
    pt::ScratchDir dir;
    kt::LogCapture log;
    struct ku_list free_hd;
    ku_list_init(&free_hd);
    struct kn_vlblock *vbp = kn_vlblock_init(&free_hd, 32);
    point_t a = { 1, 2, 3 }, b = { -4, 5.5, 0 };
    struct ku_list *hp = kn_vlblock_find(vbp, 10, 20, 30);
    kn_vlist_append(hp, &free_hd, a, KN_VLIST_LINE_MOVE);
    kn_vlist_append(hp, &free_hd, b, KN_VLIST_LINE_DRAW);
    int counter = 3;
    EXPECT_EQ(nmg_plot_vlblock_file("blk%d.plot3", &counter, vbp, nullptr), NMG_PLOT_WRITTEN);
    EXPECT_EQ(log.text, "overlay blk3.plot3\n");
    // 54 bytes in order: 4 for the colour, then 25 each for the move and the draw.
    EXPECT_EQ(dir.bytes("blk3.plot3"),
              pt::color(10, 20, 30) + pt::cmd3('O', 1, 2, 3) + pt::cmd3('Q', -4, 5.5, 0));
    kn_vlblock_free(vbp);
    pt::release_chunks(&free_hd);
}

/* Booleans on different models may plot at once: no two files share a
 * number and no number is lost. */
TEST(PlotFile, ConcurrentCallersNeverShareANumber)
{
    pt::ScratchDir dir;
    kt::LogCapture log;
    int counter = 0;
    const int threads = 6, each = 40;
    // Sized up front, so each thread appends only to its own inner vector and needs no lock.
    std::vector<std::vector<std::string>> names(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&, t] {
            for (int i = 0; i < each; i++) {
                char name[32];
                FILE *fp = nmg_plot_open(name, sizeof(name), "c%d.plot3", &counter, nullptr);
                if (fp)
                    fclose(fp);
                // Recorded even if the open failed; the directory comparison at the end would then
                // show the missing file.
                names[t].push_back(name);
            }
        });
    // Joining comes before names and counter are read, which makes those plain reads race-free.
    for (std::thread &th : pool)
        th.join();
    std::set<std::string> all;
    for (const auto &v : names)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(counter, threads * each);
    // The set drops duplicates, so 6 * 40 = 240 entries means no name was handed out twice.
    EXPECT_EQ(all.size(), (size_t)(threads * each));
    EXPECT_EQ(dir.files(), all);
}
