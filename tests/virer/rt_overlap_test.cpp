/*
 * rt_overlap_test.cpp: the default overlap rules (air, FASTGEN plate and
 * volume modes, ray bundles, the two-region decision), the overlap
 * report and its limits, and callbacks that drop or fail to resolve an
 * overlap, through rt_boolfinal where the path matters.
 */
#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "rt_hand_scene.h"
#include "virer/debug.h"

namespace {

/* Two regions over solids a and b whose segments overlap on [3, 5]. */
struct TwoRegions {
    HandScene s;
    struct soltab *a, *b;
    struct region *ra, *rb;
    TwoRegions(int air_a = 0, int air_b = 0, bool b_first = false)
    {
        a = s.solid("a");
        b = s.solid("b");
        // Regions are numbered in the order they are made, and the smaller reg_bit wins between
        // plain regions. Swapping the order therefore lets a test tell a rule about the regions
        // themselves from the tie-break by number.
        if (b_first) {
            rb = s.region("/rb", s.leaf(b), air_b);
            ra = s.region("/ra", s.leaf(a), air_a);
        } else {
            ra = s.region("/ra", s.leaf(a), air_a);
            rb = s.region("/rb", s.leaf(b), air_b);
        }
    }
    /* The region given the overlap [3, 5] after weaving and evaluation. */
    const struct region *winner()
    {
        kt::LogCapture quiet;
        // Weaving [1, 5] and [3, 8] gives three partitions: [1, 3] with a alone, [3, 5] with both,
        // and [5, 8] with b alone.
        s.weave({ s.seg(a, 1, 5), s.seg(b, 3, 8) });
        // Neighbours of the same region may be merged, so the overlap need not come out as [3, 5]:
        // it can be part of [1, 5] if ra wins or of [3, 8] if rb does. The first loop accepts any
        // partition that covers it.
        s.boolfinal();
        for (const HandPt &p : s.finals())
            if (p.in <= 3 && p.out >= 5)
                return p.reg;
        // Reached when no partition covers the whole overlap; one that starts at 3 still tells who
        // got its beginning. Null means that the overlap was dropped.
        for (const HandPt &p : s.finals())
            if (p.in == 3)
                return p.reg;
        return nullptr;
    }
};

TEST(RtOverlap, AirLosesToSolidMatterInEitherOrder)
{
    {
        TwoRegions t(0, 1);
        EXPECT_EQ(t.winner(), t.ra);
    }
    {
        // Here the air region has the smaller number and still loses, so the air rule comes before
        // the tie-break by number.
        TwoRegions t(0, 1, true);
        EXPECT_EQ(t.winner(), t.ra);
    }
    {
        TwoRegions t(1, 0);
        EXPECT_EQ(t.winner(), t.rb);
    }
}

TEST(RtOverlap, AirAgainstAir)
{
    /* Same code: the region in the lower table slot keeps it. */
    TwoRegions same(2, 2);
    struct ku_ptbl tbl;
    ku_ptbl_init(&tbl, 4, "t");
    same.s.weave({ same.s.seg(same.a, 1, 5), same.s.seg(same.b, 3, 8) });
    // The middle partition, [3, 5], where both solids are present.
    struct partition *pp = HandScene::nth(&same.s.input, 1);
    // rb goes in first although ra has the smaller number, so the result shows that the slot
    // decides and not reg_bit. The loser's slot is set to null and the table keeps its length.
    ku_ptbl_ins(&tbl, same.rb);
    ku_ptbl_ins(&tbl, same.ra);
    rt_default_multioverlap(&same.s.ap, pp, &tbl, &same.s.input);
    EXPECT_EQ(tbl.buffer[0], same.rb);
    EXPECT_EQ(tbl.buffer[1], nullptr);
    /* Different codes: the default rule keeps the second, the first being air. */
    ku_ptbl_reset(&tbl);
    same.ra->reg_aircode = 3;
    ku_ptbl_ins(&tbl, same.rb);
    ku_ptbl_ins(&tbl, same.ra);
    rt_default_multioverlap(&same.s.ap, pp, &tbl, &same.s.input);
    EXPECT_EQ(tbl.buffer[0], nullptr);
    EXPECT_EQ(tbl.buffer[1], same.ra);
    ku_ptbl_free(&tbl);
}

TEST(RtOverlap, PlainRegionsByNumberOrByPredecessor)
{
    {
        TwoRegions t;
        EXPECT_EQ(t.winner(), t.ra); /* smaller reg_bit */
    }
    {
        TwoRegions t(0, 0, true);
        EXPECT_EQ(t.winner(), t.rb);
    }
    /* A predecessor on the input list claimed by the second region. */
    TwoRegions t;
    // The rule is called directly on the woven list, before any evaluation, so the owner of the
    // predecessor [1, 3] can be set by hand.
    t.s.weave({ t.s.seg(t.a, 1, 5), t.s.seg(t.b, 3, 8) });
    struct partition *prev = HandScene::nth(&t.s.input, 0);
    struct partition *pp = HandScene::nth(&t.s.input, 1);
    prev->pt_regionp = t.rb;
    // The answer is the position of the winner among the arguments: 1 for the first region, 2 for
    // the second. Here the region that already owns the predecessor goes on, even against a
    // smaller reg_bit.
    EXPECT_EQ(rt_default_overlap(&t.s.ap, pp, t.ra, t.rb, &t.s.input), 2);
    prev->pt_regionp = t.ra;
    EXPECT_EQ(rt_default_overlap(&t.s.ap, pp, t.ra, t.rb, &t.s.input), 1);
    prev->pt_regionp = nullptr;
    // With no owner before it, the smaller reg_bit decides again. The arguments are swapped, so 2
    // now stands for ra, which rules out a rule that just takes the first argument.
    EXPECT_EQ(rt_default_overlap(&t.s.ap, pp, t.rb, t.ra, &t.s.input), 2);
}

TEST(RtOverlap, RayBundleLowerRayWins)
{
    TwoRegions t;
    struct xray other = t.s.ap.a_ray;
    other.index = 2;
    struct xray first = t.s.ap.a_ray;
    first.index = 1;
    struct seg *sa = t.s.seg(t.a, 1, 5), *sb = t.s.seg(t.b, 3, 8);
    // Solid a is hit by the ray with index 2 and solid b by the one with index 1. Without this ra
    // would win by number; the lower ray index turns the overlap over to rb. The hits point at
    // rays on this frame, which must outlive rt_boolfinal.
    sa->seg_in.hit_rayp = sa->seg_out.hit_rayp = &other;
    sb->seg_in.hit_rayp = sb->seg_out.hit_rayp = &first;
    kt::LogCapture quiet;
    t.s.weave({ sa, sb });
    t.s.boolfinal();
    std::vector<HandPt> got = t.s.finals();
    // rb's share of the overlap merges with its own [5, 8], leaving [1, 3] and [3, 8].
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].in, 3);
    EXPECT_EQ(got[1].reg, t.rb);
}

TEST(RtOverlap, FastgenPlateKeepsThePartition)
{
    for (double prev_thick : { 5.0, 7.0 }) {
        HandScene s;
        struct soltab *v = s.solid("v"), *p = s.solid("p");
        struct region *rv = s.region("/vol", s.leaf(v));
        struct region *rp = s.region("/plate", s.leaf(p));
        rv->reg_is_fastgen = 2;
        rp->reg_is_fastgen = 1;
        // The volume starts at 5 or at 3 and the plate at 10.0005, so the piece in front of the
        // plate is 5.0005 or 7.0005 thick, one on each side of the 6.35 limit.
        double start = 10 - prev_thick;
        s.weave({ s.seg(v, start, 12), s.seg(p, 10.0005, 11) });
        ASSERT_EQ(HandScene::len(&s.input), 3u);
        struct partition *prev = HandScene::nth(&s.input, 0);
        struct partition *pp = HandScene::nth(&s.input, 1);
        /* The previous partition as the volume's own. */
        prev->pt_regionp = rv;
        struct ku_ptbl tbl;
        ku_ptbl_init(&tbl, 4, "t");
        ku_ptbl_ins(&tbl, rv);
        ku_ptbl_ins(&tbl, rp);
        rt_default_multioverlap(&s.ap, pp, &tbl, &s.input);
        // The plate is left as the sole entry: the volume is taken out of the table here, not
        // replaced by a null slot as in the air cases.
        EXPECT_EQ(tbl.end, 1);
        EXPECT_EQ(tbl.buffer[0], rp);
        /* Thin and abutting: removed; thick: kept. */
        EXPECT_EQ(HandScene::len(&s.input), prev_thick < 6.35 ? 2u : 3u) << prev_thick;
        ku_ptbl_free(&tbl);
    }
}

TEST(RtOverlap, FastgenVolumesByWhereTheyStart)
{
    for (double thick : { 10.0, 5.0 }) {
        HandScene s;
        struct soltab *v1 = s.solid("v1"), *v2 = s.solid("v2");
        struct region *r1 = s.region("/v1", s.leaf(v1));
        struct region *r2 = s.region("/v2", s.leaf(v2));
        r1->reg_is_fastgen = r2->reg_is_fastgen = 2;
        /* The overlap is [3, 3 + thick]. */
        s.weave({ s.seg(v1, 2, 3 + thick), s.seg(v2, 3, 3 + thick) });
        struct partition *pp = HandScene::nth(&s.input, 1);
        ASSERT_EQ(pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist, thick);
        // The function clears the loser through these pointers, so it gets copies and r1 and r2
        // stay available for the comparison.
        struct region *slot1 = r1, *slot2 = r2;
        rt_fastgen_vol_vol_overlap(&slot1, &slot2, pp);
        if (thick >= 6.35) {
            EXPECT_EQ(slot1, nullptr); /* the one starting at 3 keeps it */
            EXPECT_EQ(slot2, r2);
        } else {
            EXPECT_EQ(slot1, r1); /* the one starting at 2 keeps it */
            EXPECT_EQ(slot2, nullptr);
        }
    }
}

TEST(RtOverlap, SavedOverlapListsAndMerging)
{
    TwoRegions t;
    // Makes the evaluation record which regions met in each overlap; the list is checked on the
    // middle partition below.
    t.s.rtip->rti_save_overlaps = 1;
    kt::LogCapture quiet;
    t.s.weave({ t.s.seg(t.a, 1, 5), t.s.seg(t.b, 3, 8) });
    t.s.boolfinal();
    std::vector<HandPt> got = t.s.finals();
    /* [1, 3] and the overlap [3, 5] are not merged: their lists differ. */
    ASSERT_EQ(got.size(), 3u);
    struct partition *ov = HandScene::nth(&t.s.final_, 1);
    ASSERT_NE(ov->pt_overlap_reg, nullptr);
    // The list ends with a null pointer, so two regions take three slots. They are compared as a
    // set because their order does not matter here.
    EXPECT_EQ(ov->pt_overlap_reg[2], nullptr);
    std::set<const struct region *> regs = { ov->pt_overlap_reg[0], ov->pt_overlap_reg[1] };
    EXPECT_EQ(regs, (std::set<const struct region *>{ t.ra, t.rb }));
}

int drop_overlap(struct application *, struct partition *, struct region *, struct region *,
                 struct partition *)
{
    // 0 gives the partition to neither region, which removes it without a complaint.
    return 0;
}
int keep_both(struct application *, struct partition *, struct region *, struct region *,
              struct partition *)
{
    // Not one of the answers 0, 1 or 2, so the overlap stays unresolved and rt_boolfinal has to
    // deal with it.
    return 7;
}

TEST(RtOverlap, CallbacksThatDropOrFailToResolve)
{
    {
        TwoRegions t;
        t.s.ap.a_overlap = drop_overlap;
        kt::LogCapture cap;
        t.s.weave({ t.s.seg(t.a, 1, 5), t.s.seg(t.b, 3, 8) });
        t.s.boolfinal();
        // The overlap leaves a gap from 3 to 5, and the parts on either side keep their own
        // regions.
        std::vector<HandPt> want = { { 1, 3, t.ra }, { 5, 8, t.rb } };
        EXPECT_EQ(t.s.finals(), want);
        EXPECT_EQ(cap.text.find("failed to resolve"), std::string::npos);
    }
    {
        TwoRegions t;
        t.s.ap.a_overlap = keep_both;
        kt::LogCapture cap;
        t.s.weave({ t.s.seg(t.a, 1, 5), t.s.seg(t.b, 3, 8) });
        // Read after weaving, so the rise by one below counts just the discarded partition.
        // Together with the empty input list this shows that it was given back and not left
        // behind.
        int freed = t.s.res.re_parts_freed;
        t.s.boolfinal();
        std::vector<HandPt> want = { { 1, 3, t.ra }, { 5, 8, t.rb } };
        EXPECT_EQ(t.s.finals(), want);
        EXPECT_NE(cap.text.find("rt_boolfinal() a_multioverlap() failed to resolve overlap, "
                                "discarding bad partition:\n"),
                  std::string::npos);
        EXPECT_EQ(t.s.res.re_parts_freed, freed + 1);
        EXPECT_TRUE(t.s.woven().empty());
    }
}

int count_logs(struct application *ap, const struct partition *, const struct ku_ptbl *,
               const struct partition *)
{
    (*(int *)ap->a_user_ptr)++;
    return 0;
}

TEST(RtOverlap, ApplicationsOwnLogCallbackReplacesTheReport)
{
    TwoRegions t;
    int calls = 0;
    // The callback finds its counter through the application record. Only the reporting is
    // replaced: the default rule still picks ra, and the single overlap makes a single call.
    t.s.ap.a_user_ptr = &calls;
    t.s.ap.a_logoverlap = (void (*)(struct application *, const struct partition *,
                                    const struct ku_ptbl *, const struct partition *))count_logs;
    kt::LogCapture cap;
    EXPECT_EQ(t.winner(), t.ra);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cap.text.find("OVERLAP"), std::string::npos);
}

TEST(RtOverlap, ReportTextAndLimits)
{
    TwoRegions t;
    // Moves the ray to y = 2, which appears in the reported point: 3 along the x axis gives (3, 2,
    // 0).
    t.s.ap.a_ray.r_pt[1] = 2;
    t.s.ap.a_x = 4;
    t.s.ap.a_y = 5;
    t.s.weave({ t.s.seg(t.a, 1, 5), t.s.seg(t.b, 3, 8) });
    struct partition *pp = HandScene::nth(&t.s.input, 1);
    struct ku_ptbl tbl;
    ku_ptbl_init(&tbl, 4, "t");
    ku_ptbl_ins(&tbl, t.ra);
    // An empty slot, as a rule leaves for a loser. The report skips it but numbers by slot, so /rb
    // appears as OVERLAP3 and not OVERLAP2.
    ku_ptbl_ins(&tbl, nullptr);
    ku_ptbl_ins(&tbl, t.rb);

    /* Bring the process-wide counter to a multiple of 100 (at least 100). */
    {
        kt::LogCapture quiet;
        // The counter belongs to the process and other tests may have advanced it, so the start is
        // brought to a known point. Past the first hundred, reports are thinned out: the next two
        // calls stay silent and the third prints, with a note that some were omitted.
        while (rt_overlap_report_count() < 100 || rt_overlap_report_count() % 100 != 0)
            rt_default_logoverlap(&t.s.ap, pp, &tbl, &t.s.input);
    }
    kt::LogCapture cap;
    int before = rt_overlap_report_count();
    rt_default_logoverlap(&t.s.ap, pp, &tbl, &t.s.input);
    rt_default_logoverlap(&t.s.ap, pp, &tbl, &t.s.input);
    EXPECT_EQ(cap.text, "");
    rt_default_logoverlap(&t.s.ap, pp, &tbl, &t.s.input);
    // The depth is 5 - 3 = 2. The overlap is entered through b, which starts at 3, and left
    // through a, which ends at 5.
    EXPECT_EQ(cap.text, "(overlaps omitted)\n"
                        "\nOVERLAP1: /ra\nOVERLAP3: /rb\n"
                        "OVERLAPa: dist=(3, 5) isol=b osol=a\n"
                        "OVERLAPb: depth 2.00000mm at (3, 2, 0) x4 y5 lvl0\n");
    // Silent calls count as well, or the thinning would never reach its next report.
    EXPECT_EQ(rt_overlap_report_count(), before + 3);
    ku_ptbl_free(&tbl);
}

TEST(RtOverlap, HelpersAndTheirFatalErrors)
{
    TwoRegions t;
    struct soltab *c = t.s.solid("c");
    struct region *rc = t.s.region("/rc", t.s.leaf(c));
    t.s.weave({ t.s.seg(t.a, 1, 5), t.s.seg(t.b, 3, 8) });
    struct partition *pp = HandScene::nth(&t.s.input, 1);
    struct ku_ptbl sl;
    bool_region_seglist_for_partition(&sl, pp, t.rb);
    // The partition holds segments of both solids, but only the one whose solid is in rb's tree is
    // collected.
    ASSERT_EQ(sl.end, 1);
    EXPECT_EQ(((struct seg *)sl.buffer[0])->seg_stp, t.b);
    ku_ptbl_free(&sl);
    std::string msg;
    // rc uses solid c, which the ray did not hit, so the list would be empty and the call ends in
    // a fatal error. The table is set up by then and still has to be freed below.
    EXPECT_TRUE(kt::raises_fatal([&] { bool_region_seglist_for_partition(&sl, pp, rc); }, &msg));
    EXPECT_EQ(msg, "bool_region_seglist_for_partition() didn't find any segments\n");
    ku_ptbl_free(&sl);

    EXPECT_EQ(bool_max_raynum(t.ra->reg_treetop, pp), 0);
    // -1 tells that no solid of the tree has a segment in the partition, as distinct from 0, which
    // is a real ray index.
    EXPECT_EQ(bool_max_raynum(rc->reg_treetop, pp), -1);
    union tree *bad = t.s.op(OP_GUARD, t.s.leaf(t.a));
    EXPECT_TRUE(kt::raises_fatal([&] { bool_max_raynum(bad, pp); }, &msg));
    EXPECT_EQ(msg, "bool_max_raynum: bad op\n");
}

} // namespace
