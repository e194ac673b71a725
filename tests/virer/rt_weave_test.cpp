/*
 * rt_weave_test.cpp: weaving segments into partitions, checked on the
 * hand-picked cases where splitting, fusing and snapping matter and
 * against an interval model on random segments (every interval between
 * consecutive segment ends that some segment covers is one partition,
 * listing exactly the segments that cover it).
 */
#include <math.h>

#include <algorithm>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "rt_hand_scene.h"
#include "virer/debug.h"

namespace {

/* The partition's hits point into its segments, with flips that say
 * which of the segment's two hits it is. */
void expect_consistent(const struct partition *hp)
{
    // The list is circular with hp as its head, so an empty list runs no pass. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    for (const struct partition *pp = hp->pt_forw; pp != hp; pp = pp->pt_forw) {
        ASSERT_TRUE(pp->pt_inhit == &pp->pt_inseg->seg_in ||
                    pp->pt_inhit == &pp->pt_inseg->seg_out);
        ASSERT_TRUE(pp->pt_outhit == &pp->pt_outseg->seg_in ||
                    pp->pt_outhit == &pp->pt_outseg->seg_out);
        // A flip marks a border borrowed from the other end of a segment: a partition that begins
        // where some segment ends has that segment's seg_out as its inhit.
        EXPECT_EQ(pp->pt_inflip != 0, pp->pt_inhit == &pp->pt_inseg->seg_out);
        EXPECT_EQ(pp->pt_outflip != 0, pp->pt_outhit == &pp->pt_outseg->seg_in);
        EXPECT_LE(pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist);
        // Neighbours may touch but not overlap. The last partition is followed by the head, which
        // has no hits to compare.
        if (pp->pt_forw != hp)
            EXPECT_LE(pp->pt_outhit->hit_dist, pp->pt_forw->pt_inhit->hit_dist);
    }
}

TEST(RtWeave, OverlappingSegmentsSplitIntoThree)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b");
    // The borders fall at 3, where s2 enters [1, 5], and at 5, where s1 ends: s1 alone, both, then
    // s2 alone.
    struct seg *s1 = s.seg(a, 1, 5), *s2 = s.seg(b, 3, 8);
    s.weave({ s1 });
    s.weave({ s2 });
    std::vector<HandPt> want = { { 1, 3, nullptr }, { 3, 5, nullptr }, { 5, 8, nullptr } };
    EXPECT_EQ(s.woven(), want);
    struct partition *p0 = HandScene::nth(&s.input, 0), *p1 = HandScene::nth(&s.input, 1),
                     *p2 = HandScene::nth(&s.input, 2);
    EXPECT_TRUE(HandScene::covers(p1, s1) && HandScene::covers(p1, s2));
    EXPECT_EQ(p1->pt_seglist.end, 2);
    // The first partition ends because s2 begins, so its out hit is an entry hit and is flipped;
    // the third one mirrors this with the exit of s1.
    EXPECT_EQ(p0->pt_outhit, &s2->seg_in);
    EXPECT_EQ(p0->pt_outflip, 1);
    EXPECT_EQ(p2->pt_inhit, &s1->seg_out);
    EXPECT_EQ(p2->pt_inflip, 1);
    EXPECT_EQ(p0->pt_seglist.end, 1);
    EXPECT_EQ(p2->pt_seglist.end, 1);
    expect_consistent(&s.input);
    /* Both segments moved to the output list. */
    EXPECT_EQ(ku_list_len(&s.out_head.l), 2u);
    EXPECT_TRUE(ku_list_is_empty(&s.seg_head.l));
}

TEST(RtWeave, AppendTestHasNoTolerance)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b");
    s.weave({ s.seg(a, 1, 5) });
    // The gap of 0.0003 is small enough to be fused in the next test, but a segment starting past
    // the end of the last partition is appended as it stands, keeping 5.0003.
    s.weave({ s.seg(b, 5.0003, 9) });
    std::vector<HandPt> want = { { 1, 5, nullptr }, { 5.0003, 9, nullptr } };
    EXPECT_EQ(s.woven(), want);
}

TEST(RtWeave, StartNearPartitionEndIsFused)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b"), *c = s.solid("c");
    struct seg *sa = s.seg(a, 1, 5), *sb = s.seg(b, 7, 9), *sc = s.seg(c, 5.0003, 8);
    // The partition [7, 9] has to be there first: it keeps sc from starting beyond the end of the
    // list, where it would be appended without any fusing.
    s.weave({ sa, sb });
    s.weave({ sc });
    // Fusing rewrites the segment's own hit distance, 5.0003 to exactly 5, so the new partition
    // meets [1, 5] without a sliver between them.
    EXPECT_EQ(sc->seg_in.hit_dist, 5.0);
    std::vector<HandPt> want = {
        { 1, 5, nullptr }, { 5, 7, nullptr }, { 7, 8, nullptr }, { 8, 9, nullptr }
    };
    EXPECT_EQ(s.woven(), want);
    struct partition *p2 = HandScene::nth(&s.input, 2), *p3 = HandScene::nth(&s.input, 3);
    EXPECT_TRUE(HandScene::covers(p2, sb) && HandScene::covers(p2, sc));
    EXPECT_EQ(p2->pt_seglist.end, 2);
    // sb began at 7 but was split at 8, where sc ends, so the remainder [8, 9] starts on the
    // flipped exit of sc.
    EXPECT_EQ(p3->pt_inhit, &sc->seg_out);
    EXPECT_EQ(p3->pt_inflip, 1);
    EXPECT_FALSE(HandScene::covers(p3, sc));
    expect_consistent(&s.input);
}

TEST(RtWeave, SnapsAndDropsNearTheStart)
{
    struct Case {
        double in, out;
        size_t partitions;
        double want_in;
    };
    // The two segments starting at -20 differ only in their ends: -10.5 is too far behind and -9
    // is not, so it is the exit distance that decides. want_in is not read when no partition is
    // expected.
    const Case cases[] = {
        { -0.0003, 4, 1, 0.0 },                       /* within tolerance of the start: exactly 0 */
        { 0.0003, 4, 1, 0.0 },  { -20, -10.5, 0, 0 }, /* far behind the start: dropped */
        { -20, -9, 1, -20 },                          /* behind, but within reach: woven */
        { 6, 2, 0, 0 },                               /* inside-out: dropped */
    };
    for (const Case &c : cases) {
        HandScene s;
        struct seg *sp = s.seg(s.solid("a"), c.in, c.out);
        s.weave({ sp });
        // An ASSERT, since the next check reads the first woven partition and needs it to exist.
        ASSERT_EQ(HandScene::len(&s.input), c.partitions) << c.in << " " << c.out;
        if (c.partitions)
            EXPECT_EQ(s.woven()[0].in, c.want_in);
        // A dropped segment moves to the output list just like a woven one.
        EXPECT_EQ(ku_list_len(&s.out_head.l), 1u);
    }
}

TEST(RtWeave, InfiniteDistancesPassNotANumberIsDefective)
{
    HandScene s;
    struct soltab *finite = s.solid("f"), *half = s.solid("h", INFINITY);
    // The infinite segment belongs to f, not to h, the solid made with INFINITY, and it is still
    // woven.
    s.weave({ s.seg(finite, -INFINITY, INFINITY) });
    EXPECT_EQ(HandScene::len(&s.input), 1u);

    HandScene t;
    struct soltab *tf = t.solid("f");
    t.solid("h", INFINITY);
    // NaN compares false with everything, so ordinary range tests can let it slip through; a NaN
    // at either end must keep the segment out of the partitions.
    t.weave({ t.seg(tf, NAN, 3) });
    t.weave({ t.seg(tf, 1, NAN) });
    EXPECT_EQ(HandScene::len(&t.input), 0u);
    (void)half;
}

TEST(RtWeave, ZeroThicknessSegments)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *z = s.solid("z");
    s.weave({ s.seg(a, 1, 9) });
    // These three thin segments touch or lie within [1, 9], where they add neither a border nor a
    // partition.
    s.weave({ s.seg(z, 4, 4.0002) });      /* in the middle: nothing */
    s.weave({ s.seg(z, 1.0001, 1.0002) }); /* at the start: nothing */
    s.weave({ s.seg(z, 8.9999, 9.0001) }); /* at the end: nothing */
    std::vector<HandPt> one = { { 1, 9, nullptr } };
    EXPECT_EQ(s.woven(), one);
    // Outside every partition a thin segment does get one of its own, put in order of distance:
    // the one at 0.5 is woven last but listed first.
    s.weave({ s.seg(z, 12, 12.0002) }); /* beyond: after [1, 9] */
    s.weave({ s.seg(z, 0.5, 0.5001) }); /* before: at the front */
    std::vector<HandPt> three = { { 0.5, 0.5001, nullptr },
                                  { 1, 9, nullptr },
                                  { 12, 12.0002, nullptr } };
    EXPECT_EQ(s.woven(), three);
    // All six segments arrive here, the three that left no partition included.
    EXPECT_EQ(ku_list_len(&s.out_head.l), 6u);
}

TEST(RtWeave, NoBooleansKeepsOverlappingPartitions)
{
    HandScene s;
    s.ap.a_no_booleans = 1;
    struct soltab *a = s.solid("a"), *b = s.solid("b"), *c = s.solid("c");
    s.weave({ s.seg(a, 1, 5) });
    s.weave({ s.seg(b, 3, 8) });
    // Woven last but starting at 2, so it must be inserted between the other two. Partitions keep
    // their full length and are ordered by start; expect_consistent would fail here, as 5 lies
    // beyond 2.
    s.weave({ s.seg(c, 2, 4) });
    std::vector<HandPt> want = { { 1, 5, nullptr }, { 2, 4, nullptr }, { 3, 8, nullptr } };
    EXPECT_EQ(s.woven(), want);
}

TEST(RtWeave, FatalErrors)
{
    std::string msg;
    {
        HandScene s;
        struct seg *sp = s.seg(s.solid("a"), 1, 2);
        // With a count of zero even the first solid's bit is out of range, so weaving must stop
        // before using it.
        s.rtip->nsolids = 0; /* the solid's bit is beyond the instance */
        EXPECT_TRUE(kt::raises_fatal([&] { s.weave({ sp }); }, &msg));
        EXPECT_EQ(msg, "rt_boolweave: st_bit");
    }
    {
        HandScene s;
        struct seg *sp = s.seg(s.solid("a"), 1, 1);
        // Called directly, because weaving into an empty list normally lets the first segment form
        // the first partition.
        EXPECT_TRUE(kt::raises_fatal([&] { bool_weave0seg(sp, &s.input, &s.ap); }, &msg));
        EXPECT_EQ(msg, "bool_weave0seg() with empty partition list\n");
    }
    {
        HandScene s;
        struct seg *sp = s.seg(s.solid("a"), 1, 2);
        // Damaging the magic of just one end is enough to be fatal.
        sp->seg_out.hit_magic = 0;
        EXPECT_TRUE(kt::raises_fatal([&] { s.weave({ sp }); }, &msg));
        EXPECT_NE(msg.find("struct hit"), std::string::npos) << msg;
    }
}

TEST(RtWeave, TraceNamesTheCases)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b");
    // rt_debug is global: it is saved here and put back before the checks, so later tests run
    // without the trace.
    uint32_t saved = rt_debug;
    kt::LogCapture cap;
    rt_debug = RT_DEBUG_BOOLWEAVE;
    s.weave({ s.seg(a, 1, 5) });
    s.weave({ s.seg(b, 3, 8) });
    rt_debug = saved;
    EXPECT_NE(cap.text.find("No partitions yet, segment forms first partition\n"),
              std::string::npos);
    EXPECT_NE(cap.text.find("seg starts within p. Split p at seg start"), std::string::npos);
    EXPECT_NE(cap.text.find("seg extends beyond partition end\n"), std::string::npos);
    EXPECT_NE(cap.text.find("--------------------Leaving Booleweave\n"), std::string::npos);
}

/* The interval model: breakpoints are all segment ends; each gap some
 * segment covers is one partition listing the covering segments. */
struct ModelPt {
    double in, out;
    std::set<const struct seg *> segs;
};

// Works the answer out without any list surgery. For [1, 5] and [3, 8] the ends are 1, 3, 5, 8,
// giving the gaps 1..3, 3..5 and 5..8. Each segment must have its entry no later than its exit.
std::vector<ModelPt> interval_model(const std::vector<struct seg *> &segs)
{
    std::vector<double> ends;
    for (const struct seg *sp : segs) {
        ends.push_back(sp->seg_in.hit_dist);
        ends.push_back(sp->seg_out.hit_dist);
    }
    std::sort(ends.begin(), ends.end());
    // std::unique removes only adjacent equals, so the sort has to come first. A repeated end
    // would otherwise make a gap of zero length.
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    std::vector<ModelPt> out;
    // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
    for (size_t i = 0; i + 1 < ends.size(); i++) {
        ModelPt m{ ends[i], ends[i + 1], {} };
        for (const struct seg *sp : segs)
            if (sp->seg_in.hit_dist <= m.in && m.out <= sp->seg_out.hit_dist)
                m.segs.insert(sp);
        // A gap nobody covers gives no partition: [1, 2] and [4, 5] leave 2..4 out.
        if (!m.segs.empty())
            out.push_back(m);
    }
    return out;
}

TEST(RtWeave, RandomSegmentsMatchTheIntervalModel)
{
    // A fixed seed, so that a failing trial can be run again.
    std::mt19937 rng(20261227);
    for (int trial = 0; trial < 300; trial++) {
        HandScene s;
        int nsol = 1 + (int)(rng() % 12);
        std::vector<struct soltab *> sols;
        for (int i = 0; i < nsol; i++)
            sols.push_back(s.solid("s" + std::to_string(i)));
        /* Distinct ends on a 0.01 grid: never within tolerance. */
        std::vector<int> grid(4000);
        for (int i = 0; i < 4000; i++)
            grid[i] = i;
        // Shuffling a list of distinct numbers and taking them in pairs guarantees distinct ends.
        // At most 25 segments use 50 of the 4000 entries.
        std::shuffle(grid.begin(), grid.end(), rng);
        std::vector<struct seg *> segs;
        int nseg = 1 + (int)(rng() % 25);
        for (int i = 0; i < nseg; i++) {
            // Grid entries 520 and 137 become the segment 1.37 to 5.2; min and max put the ends in
            // order, since an inside-out segment would be dropped.
            double x = grid[2 * i] * 0.01, y = grid[2 * i + 1] * 0.01;
            segs.push_back(s.seg(sols[rng() % sols.size()], std::min(x, y), std::max(x, y)));
        }
        /* In batches of random sizes, in random order. */
        std::vector<struct seg *> order = segs;
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t i = 0; i < order.size();) {
            size_t n = 1 + rng() % 4;
            std::vector<struct seg *> batch(order.begin() + (long)i,
                                            order.begin() + (long)std::min(order.size(), i + n));
            s.weave(batch);
            // Advances by the real batch size, which may be less than n at the end.
            i += batch.size();
        }
        std::vector<ModelPt> want = interval_model(segs);
        // An ASSERT, because the loop below indexes want with the position in the list.
        ASSERT_EQ(HandScene::len(&s.input), want.size()) << "trial " << trial;
        size_t k = 0;
        for (struct partition *pp = s.input.pt_forw; pp != &s.input; pp = pp->pt_forw, k++) {
            // Exact comparison is right here: borders are taken over from segment hits, not
            // computed, and no two ends are close enough to be snapped.
            EXPECT_EQ(pp->pt_inhit->hit_dist, want[k].in) << "trial " << trial << " pt " << k;
            EXPECT_EQ(pp->pt_outhit->hit_dist, want[k].out) << "trial " << trial << " pt " << k;
            std::set<const struct seg *> got;
            for (int64_t i = 0; i < pp->pt_seglist.end; i++)
                got.insert((const struct seg *)pp->pt_seglist.buffer[i]);
            EXPECT_EQ(got, want[k].segs) << "trial " << trial << " pt " << k;
            // The set swallows repeats, so equal counts show that no segment was listed twice.
            EXPECT_EQ((size_t)pp->pt_seglist.end, got.size()) << "duplicates in pt_seglist";
        }
        expect_consistent(&s.input);
        // Partitions taken but not given back must be just those in the list; a higher number
        // would mean one was lost during splitting.
        EXPECT_EQ(s.res.re_parts_taken - s.res.re_parts_freed, (int)want.size());
    }
}

TEST(RtWeave, RecycledPartitionsAreReused)
{
    HandScene s;
    struct soltab *a = s.solid("a"), *b = s.solid("b");
    for (int round = 0; round < 3; round++) {
        s.weave({ s.seg(a, 1, 5), s.seg(b, 3, 8) });
        EXPECT_EQ(HandScene::len(&s.input), 3u);
        // Gives the three partitions back, so the first round makes 3 and the next two reuse them:
        // 3 made, 3 * 3 = 9 taken and 9 freed.
        rt_pt_give_back_list(&s.input, &s.res);
    }
    EXPECT_EQ(s.res.re_parts_made, 3);
    EXPECT_EQ(s.res.re_parts_taken, 9);
    EXPECT_EQ(s.res.re_parts_freed, 9);
}

} // namespace
