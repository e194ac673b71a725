/*
 * nurb_knots_test.cpp: the knot-vector toolkit against vectors written out
 * by hand, deep copies, the curve print, and the checks that keep stored
 * records away from the fatal errors of the NURBS routines.
 */
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "nurb_make.h"
#include "voziva/nurb_util.h"

namespace {

// Copying into a vector lets one comparison cover both the length and the values.
std::vector<double> knots_of(const struct knot_vector &kv)
{
    return std::vector<double>(kv.knots, kv.knots + kv.k_size);
}

// The result borrows the storage of k and copies nothing. Writes through it change k, it must not
// go to nmg_free, and k must neither be resized nor destroyed while it is in use.
struct knot_vector vec(std::vector<double> &k)
{
    struct knot_vector kv = { 0, (int)k.size(), k.data() };
    return kv;
}

} // namespace

TEST(NurbKnots, GeneratedVectorsHaveTheirHandValues)
{
    struct knot_vector kv;
    // The three generators differ in what they put at the ends. This one repeats each end value
    // order times and adds nothing between; kvknot also places evenly spaced interior knots, here
    // 0.5; kvgen returns interior values alone, so 3 knots in (0, 1) fall at steps of 1/4. Each
    // call gives kv a new block, so the previous one is freed first.
    nmg_nurb_gen_knot_vector(&kv, 3, -1, 2);
    EXPECT_EQ(knots_of(kv), std::vector<double>({ -1, -1, -1, 2, 2, 2 }));
    nmg_free(kv.knots, "test");
    nmg_nurb_kvknot(&kv, 3, 0, 1, 1);
    EXPECT_EQ(knots_of(kv), std::vector<double>({ 0, 0, 0, 0.5, 1, 1, 1 }));
    nmg_free(kv.knots, "test");
    nmg_nurb_kvgen(&kv, 0, 1, 3);
    EXPECT_EQ(knots_of(kv), std::vector<double>({ 0.25, 0.5, 0.75 }));
    nmg_free(kv.knots, "test");
}

TEST(NurbKnots, CopyExtractMergeAndNormalise)
{
    std::vector<double> a = { 0, 0, 0.25, 0.5, 1, 1 }, b = { 0.25, 0.6, 2 };
    struct knot_vector ka = vec(a), kb = vec(b), out;
    nmg_nurb_kvcopy(&out, &ka);
    EXPECT_NE(out.knots, ka.knots);
    EXPECT_EQ(knots_of(out), a);
    nmg_free(out.knots, "test");
    // The lower index is included and the upper one is not: indices 2, 3 and 4 of a give 0.25, 0.5
    // and 1.
    nmg_nurb_kvextract(&out, &ka, 2, 5);
    EXPECT_EQ(knots_of(out), std::vector<double>({ 0.25, 0.5, 1 }));
    nmg_free(out.knots, "test");
    // The merge keeps duplicates: 0.25 stands in both inputs and appears twice, so 6 and 3 knots
    // make 9.
    nmg_nurb_kvmerge(&out, &ka, &kb);
    EXPECT_EQ(knots_of(out), std::vector<double>({ 0, 0, 0.25, 0.25, 0.5, 0.6, 1, 1, 2 }));
    nmg_free(out.knots, "test");
    std::vector<double> n = { 0, 2, 4 }, z = { 0, 0, 0 };
    struct knot_vector kn = vec(n), kz = vec(z);
    // Normalising works in place, and the checks read n and z directly because vec shares their
    // storage. A vector of zero width has no range to divide by and stays as it was.
    nmg_nurb_kvnorm(&kn);
    EXPECT_EQ(n, std::vector<double>({ 0, 0.5, 1 }));
    nmg_nurb_kvnorm(&kz);
    EXPECT_EQ(z, std::vector<double>({ 0, 0, 0 }));
}

TEST(NurbKnots, MultiplicityIsRaisedAndAMetRequestIsFatal)
{
    std::vector<double> a = { 0, 0, 0.5, 1, 1 };
    struct knot_vector ka = vec(a), out;
    // The number asked for is the final multiplicity, not the count to add. The knot 0.5 is there
    // once, so asking for 2 inserts one copy; 0.25 is absent, so asking for 3 below inserts three.
    nmg_nurb_kvmult(&out, &ka, 2, 0.5);
    EXPECT_EQ(knots_of(out), std::vector<double>({ 0, 0, 0.5, 0.5, 1, 1 }));
    nmg_free(out.knots, "test");
    nmg_nurb_kvmult(&out, &ka, 3, 0.25);
    EXPECT_EQ(knots_of(out), std::vector<double>({ 0, 0, 0.25, 0.25, 0.25, 0.5, 1, 1 }));
    nmg_free(out.knots, "test");
    EXPECT_EQ(nmg_nurb_kvmult_count(&ka, 1.0), 2);
    std::string msg;
    // The knot 0.5 already has multiplicity 1, so this request leaves nothing to insert.
    EXPECT_TRUE(kt::raises_fatal([&] { nmg_nurb_kvmult(&out, &ka, 1, 0.5); }, &msg));
    EXPECT_EQ(msg, "nmg_nurb_kvmult\n");
}

TEST(NurbRecords, CopiesAreDeepAndFreeEverything)
{
    // The count is taken before the first allocation and compared after the last free, so a block
    // that a copy shares or leaks would upset the balance.
    long base = nmg_live_blocks();
    struct face_g_snurb *s = nm::bump(5, 4, 7);
    s->dir = 1;
    struct face_g_snurb *c = nmg_nurb_s_copy(s);
    // The split direction is not carried over: the source has 1 and the copy starts at 0. The
    // copy's link points to itself, so it belongs to no list.
    EXPECT_EQ(c->dir, 0);
    EXPECT_EQ(c->l.forw, &c->l);
    EXPECT_NE(c->ctl_points, s->ctl_points);
    EXPECT_EQ(knots_of(c->u), knots_of(s->u));
    EXPECT_EQ(knots_of(c->v), knots_of(s->v));
    // The 5 x 4 points of three coordinates give 60 values.
    EXPECT_EQ(std::vector<double>(c->ctl_points, c->ctl_points + 60),
              std::vector<double>(s->ctl_points, s->ctl_points + 60));
    struct edge_g_cnurb *e =
        nm::crv(3, { 0, 0, 0, 1, 1, 1 }, nm::PT_UVW, { 0, 0, 1, 1, 1, 2, 2, 0, 1 });
    struct edge_g_cnurb *f = nmg_nurb_c_copy(e);
    EXPECT_EQ(f->order, 3);
    EXPECT_EQ(f->c_size, 3);
    EXPECT_EQ(f->ctl_points[4], 1.0);
    EXPECT_EQ(f->ctl_points[5], 2.0);
    nmg_nurb_free_snurb(s);
    nmg_nurb_free_snurb(c);
    nmg_nurb_free_cnurb(e);
    nmg_nurb_free_cnurb(f);
    EXPECT_EQ(nmg_live_blocks(), base);
}

TEST(NurbRecords, CurvePrintNamesThePointType)
{
    struct edge_g_cnurb *e = nm::crv(2, { 0, 0, 1, 1 }, nm::PT_UVW, { 0, 0, 1, 1, 1, 1 });
    // The capture must exist before the print, as it collects the text compared below. The
    // expected string fixes 8 decimals for knots and 5 for coordinates, trailing blanks and tabs
    // included.
    kt::LogCapture log;
    nmg_nurb_c_print(e);
    EXPECT_EQ(log.text,
              "curve = {\n\tOrder = 2\n\tKnot Vector = {\n\t\t0.00000000 0.00000000 "
              "1.00000000 1.00000000 \n\t}\n\tPoint Type = RT_NURB_PT_UVW\n\tmesh = "
              "{\n\t\t0.00000\t0.00000\t1.00000\t\n\t\t1.00000\t1.00000\t1.00000\t\n\t}\n}\n");
    nmg_nurb_free_cnurb(e);
}

/* One defect a stored surface or curve may bring, made on a sound record. */
struct StoredCase {
    const char *what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*spoil)(struct face_g_snurb *s, struct edge_g_cnurb *c);
    // Expected results are 0 for accepted and -1 for rejected. Where srf_result is -1, crv_result
    // must be -1 too, because the loop then skips the curve check and uses -1 itself.
    int srf_result, crv_result;
};

TEST(NurbRecords, StoredRecordsAreCheckedBeforeUse)
{
    // Each entry breaks one rule. The surface needs order plus point count knots, 2 + 2 = 4 in
    // each direction, so 7 is refused; the curve needs 3 + 3 = 6. Index 7 of the surface points is
    // the second point's weight, and index 5 of the curve points is the weight of its second
    // point. A curve of order 0 is accepted as a trim edge.
    const StoredCase cases[] = {
        { "sound", [](struct face_g_snurb *, struct edge_g_cnurb *) {}, 0, 0 },
        { "u order 0", [](struct face_g_snurb *s, struct edge_g_cnurb *) { s->order[0] = 0; }, -1,
          -1 },
        { "v order above the rows",
          [](struct face_g_snurb *s, struct edge_g_cnurb *) { s->order[1] = 9; }, -1, -1 },
        { "knot count", [](struct face_g_snurb *s, struct edge_g_cnurb *) { s->u.k_size = 7; }, -1,
          -1 },
        { "decreasing knot",
          [](struct face_g_snurb *s, struct edge_g_cnurb *) { s->v.knots[2] = -1; }, -1, -1 },
        { "NaN knot", [](struct face_g_snurb *s, struct edge_g_cnurb *) { s->u.knots[0] = NAN; },
          -1, -1 },
        { "infinite point",
          [](struct face_g_snurb *s, struct edge_g_cnurb *) { s->ctl_points[5] = INFINITY; }, -1,
          -1 },
        { "zero weight",
          [](struct face_g_snurb *s, struct edge_g_cnurb *) { s->ctl_points[7] = 0; }, -1, -1 },
        { "mixed weights",
          [](struct face_g_snurb *s, struct edge_g_cnurb *) { s->ctl_points[7] = -1; }, -1, -1 },
        { "two coordinates",
          [](struct face_g_snurb *s, struct edge_g_cnurb *) { s->pt_type = nm::PT_UV; }, -1, -1 },
        { "empty range",
          [](struct face_g_snurb *s, struct edge_g_cnurb *) {
              // Equal knots are still in order and clamped, so the zero width of the range is the
              // defect.
              for (int i = 0; i < s->u.k_size; i++)
                  s->u.knots[i] = 0;
          },
          -1, -1 },
        { "unclamped u end",
          [](struct face_g_snurb *s, struct edge_g_cnurb *) { s->u.knots[3] = 2; }, -1, -1 },
        { "curve unclamped start",
          [](struct face_g_snurb *, struct edge_g_cnurb *c) { c->k.knots[0] = -1; }, 0, -1 },
        { "curve order 0 trim edge",
          [](struct face_g_snurb *, struct edge_g_cnurb *c) { c->order = 0; }, 0, 0 },
        { "curve outside its surface",
          [](struct face_g_snurb *, struct edge_g_cnurb *c) { c->ctl_points[3] = 1.5; }, 0, -1 },
        { "curve knot count",
          [](struct face_g_snurb *, struct edge_g_cnurb *c) { c->k.k_size = 5; }, 0, -1 },
        { "curve zero weight",
          [](struct face_g_snurb *, struct edge_g_cnurb *c) { c->ctl_points[5] = 0; }, 0, -1 },
        { "curve five coordinates",
          [](struct face_g_snurb *, struct edge_g_cnurb *c) { c->pt_type = (5 << 5) | 6; }, 0, -1 },
    };
    for (const StoredCase &tc : cases) {
        /* a rational 2 x 2 bilinear patch over [0, 1]^2, a trim curve on it */
        struct face_g_snurb *s = nm::srf(2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 2, 2, nm::PT_XYZW,
                                         { 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1 });
        struct edge_g_cnurb *c =
            nm::crv(3, { 0, 0, 0, 1, 1, 1 }, nm::PT_UVW, { 0.1, 0.1, 1, 0.5, 0.9, 1, 0.9, 0.1, 1 });
        // The damage is done after construction, so the arrays were allocated for sound counts,
        // and on a fresh pair, so no defect carries over to the next case.
        tc.spoil(s, c);
        kt::LogCapture log;
        EXPECT_EQ(nmg_nurb_snurb_check(s, "reader"), tc.srf_result) << tc.what;
        // The curve is checked against the surface's range, so this runs only when the surface has
        // passed.
        int cr = tc.srf_result == 0 ? nmg_nurb_cnurb_check(c, s, "reader") : -1;
        EXPECT_EQ(cr, tc.crv_result) << tc.what;
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the caller's name.
        if (tc.srf_result || tc.crv_result)
            EXPECT_EQ(log.text.rfind("reader: ", 0), 0u) << tc.what << ": " << log.text;
        else
            EXPECT_EQ(log.text, "") << tc.what;
        nmg_nurb_free_snurb(s);
        nmg_nurb_free_cnurb(c);
    }
    EXPECT_EQ(nmg_nurb_cnurb_check(nullptr, nullptr, "reader"), -1);
    EXPECT_EQ(nmg_nurb_snurb_check(nullptr, "reader"), -1);
}
