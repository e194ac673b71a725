/*
 * nurb_refine_test.cpp: knot insertion: the matrix of a single insertion
 * written out by hand, the identity refinement, and refined surfaces of
 * high order and many knots against the long double basis sums of the
 * originals.
 */
#include <math.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "nurb_make.h"

namespace {

// One refined point as a blend of old ones: coef[i] weighs old point offset + i.
struct Row {
    int offset;
    std::vector<double> coef;
};

std::vector<Row> rows_of(const struct oslo_mat *o)
{
    std::vector<Row> r;
    // The size field holds the last index of coef, not the count, hence the + 1: a row of one
    // coefficient has size 0.
    for (; o; o = o->next)
        r.push_back({ o->offset, std::vector<double>(o->coef, o->coef + o->size + 1) });
    return r;
}

/* Largest relative difference of a and b's Euclidean points over a grid. */
double surface_gap(const struct face_g_snurb *a, const struct face_g_snurb *b)
{
    double gap = 0;
    // The basis is complete only between knots[order - 1] and knots[k_size - order], so the grid
    // keeps to that span, ends included. Order 24 over 48 knots gives indices 23 and 24. The range
    // is read from a alone, so b must cover it too.
    double u0 = a->u.knots[a->order[0] - 1], u1 = a->u.knots[a->u.k_size - a->order[0]];
    double v0 = a->v.knots[a->order[1] - 1], v1 = a->v.knots[a->v.k_size - a->order[1]];
    for (int i = 0; i <= 16; i++)
        for (int j = 0; j <= 16; j++) {
            double u = u0 + (u1 - u0) * i / 16, v = v0 + (v1 - v0) * j / 16;
            std::vector<long double> p = nm::srf_xyz(a, u, v), q = nm::srf_xyz(b, u, v);
            // Dividing by 1 + |p| makes the gap relative for large coordinates and absolute near
            // zero.
            for (int k = 0; k < 3; k++)
                gap = fmax(gap, (double)(fabsl(p[k] - q[k]) / (1 + fabsl(p[k]))));
        }
    return gap;
}

} // namespace

TEST(NurbOslo, OneInsertionIntoACubicBezierHalvesTheLegs)
{
    std::vector<double> tau = { 0, 0, 0, 0, 1, 1, 1, 1 }, t = { 0, 0, 0, 0, 0.5, 1, 1, 1, 1 };
    struct knot_vector kt = { 0, 8, tau.data() }, kn = { 0, 9, t.data() };
    struct oslo_mat *o = nmg_nurb_calc_oslo(4, &kt, &kn);
    std::vector<Row> r = rows_of(o);
    ASSERT_EQ(r.size(), 5u);
    // Nine knots less order 4 give five rows. The inner rows weigh two neighbours by (0.5 - 0) /
    // (1 - 0) = 0.5 each, and the end points are copied.
    const Row want[] = {
        { 0, { 1 } }, { 0, { 0.5, 0.5 } }, { 1, { 0.5, 0.5 } }, { 2, { 0.5, 0.5 } }, { 3, { 1 } }
    };
    for (int j = 0; j < 5; j++) {
        EXPECT_EQ(r[j].offset, want[j].offset) << j;
        ASSERT_EQ(r[j].coef.size(), want[j].coef.size()) << j;
        for (size_t i = 0; i < want[j].coef.size(); i++)
            EXPECT_NEAR(r[j].coef[i], want[j].coef[i], 1e-15) << j;
    }
    /* the points: P0, (P0+P1)/2, (P1+P2)/2, (P2+P3)/2, P3, through strides */
    double old_pts[] = { 0, 0, 9, 9, 1, 2, 9, 9, 3, 2, 9, 9, 4, 0, 9, 9 };
    double new_pts[15];
    // Old points lie 4 doubles apart and new ones 3. The 9s are filler that would show up in the
    // results if the old stride were misread.
    nmg_nurb_map_oslo(o, old_pts, new_pts, 4, 3, 0, 5, (2 << 5) | 2);
    const double want_pts[] = { 0, 0, 0.5, 1, 2, 2, 3.5, 1, 4, 0 };
    for (int j = 0; j < 5; j++)
        for (int c = 0; c < 2; c++)
            EXPECT_NEAR(new_pts[3 * j + c], want_pts[2 * j + c], 1e-15) << j;
    /* rows 2 .. 3 only: written from the base on */
    double part[6] = { 0 };
    nmg_nurb_map_oslo(o, old_pts, part, 4, 2, 2, 4, (2 << 5) | 2);
    // Row 2 is the mean of P1 and P2, x = (1 + 3) / 2 = 2, and row 3 that of P2 and P3, x = 3.5;
    // with stride 2 they land at part[0] and part[2].
    EXPECT_NEAR(part[0], 2, 1e-15);
    EXPECT_NEAR(part[2], 3.5, 1e-15);
    nmg_nurb_free_oslo(o);
}

TEST(NurbOslo, IdentityRefinementCopiesAndShortVectorsGiveOneEmptyRow)
{
    std::vector<double> tau = { 0, 0, 0, 0.3, 0.3, 0.8, 1, 1, 1 };
    struct knot_vector kt = { 0, 9, tau.data() };
    // The same vector serves as old and new. Its double knot at 0.3 checks that repeated knots
    // also map one to one.
    struct oslo_mat *o = nmg_nurb_calc_oslo(3, &kt, &kt);
    std::vector<Row> r = rows_of(o);
    ASSERT_EQ(r.size(), 6u);
    for (int j = 0; j < 6; j++) {
        EXPECT_EQ(r[j].offset, j);
        ASSERT_EQ(r[j].coef.size(), 1u);
        EXPECT_DOUBLE_EQ(r[j].coef[0], 1.0);
    }
    nmg_nurb_free_oslo(o);
    std::vector<double> tiny = { 0, 1 };
    struct knot_vector ks = { 0, 2, tiny.data() };
    // Two knots cannot carry a single point of order 3, yet a node still comes back, and it has to
    // be freed like any other.
    o = nmg_nurb_calc_oslo(3, &kt, &ks);
    EXPECT_EQ(o->next, nullptr);
    EXPECT_EQ(o->coef, nullptr);
    nmg_nurb_free_oslo(o);
}

/* A refinement target: the old knots plus inserted ones. */
struct RefineCase {
    const char *what;
    int dir;
    // Knots to add in direction dir, 0 for u and 1 for v; when empty, the test fills in a hundred.
    std::vector<double> extra;
};

TEST(NurbRefine, RefinedSurfacesKeepTheirPoints)
{
    long base = nmg_live_blocks();
    const RefineCase cases[] = {
        { "one knot in u", 0, { 1.5 } },
        { "double knot in v", 1, { 2.25, 2.25 } },
        { "full multiplicity in u", 0, { 0.7, 0.7, 0.7, 0.7 } },
        { "on an existing knot in v", 1, { 1.0, 3.0 } },
        { "a hundred knots in u", 0, {} },
    };
    for (const RefineCase &tc : cases) {
        struct face_g_snurb *s = nm::bump(7, 6, 11);
        const struct knot_vector &old = tc.dir == 0 ? s->u : s->v;
        std::vector<double> extra = tc.extra;
        // The spacing 3 / 101 keeps the made knots strictly between 0 and 3 and off the integers:
        // the first is about 0.0297, the last about 2.97.
        if (extra.empty())
            for (int i = 1; i <= 100; i++)
                extra.push_back(3.0 * i / 101);
        std::vector<double> nk(old.knots, old.knots + old.k_size);
        nk.insert(nk.end(), extra.begin(), extra.end());
        std::sort(nk.begin(), nk.end());
        struct knot_vector kv = { 0, (int)nk.size(), nk.data() };
        struct face_g_snurb *r = nmg_nurb_s_refine(s, tc.dir, &kv);
        EXPECT_EQ(r->pt_type, s->pt_type) << tc.what;
        // s_size[0] counts rows along v and s_size[1] columns along u, so refining one direction
        // must leave the other count alone.
        EXPECT_EQ(r->s_size[tc.dir == 0 ? 0 : 1], s->s_size[tc.dir == 0 ? 0 : 1]) << tc.what;
        EXPECT_EQ(r->s_size[tc.dir == 0 ? 1 : 0], (int)nk.size() - 4) << tc.what;
        const struct knot_vector &other = tc.dir == 0 ? r->v : r->u;
        const struct knot_vector &sother = tc.dir == 0 ? s->v : s->u;
        EXPECT_EQ(std::vector<double>(other.knots, other.knots + other.k_size),
                  std::vector<double>(sother.knots, sother.knots + sother.k_size));
        EXPECT_LT(surface_gap(s, r), 1e-12) << tc.what;
        nmg_nurb_free_snurb(r);
        nmg_nurb_free_snurb(s);
    }
    EXPECT_EQ(nmg_live_blocks(), base);
}

TEST(NurbRefine, OrdersAboveTwentyAreRefinedInFull)
{
    /* order 24 in u over 24 points: one Bezier span, beyond any fixed
     * scratch of 20 */
    const int k = 24;
    std::vector<double> uk(2 * k), vk = { 0, 0, 1, 1 }, pts;
    for (int i = 0; i < 2 * k; i++)
        uk[i] = i < k ? 0 : 1;
    for (int r = 0; r < 2; r++)
        for (int j = 0; j < k; j++) {
            pts.push_back(j);
            pts.push_back(r);
            pts.push_back(sin(j * 0.7) + r);
        }
    struct face_g_snurb *s = nm::srf(k, 2, uk, vk, 2, k, nm::PT_XYZ, pts);
    std::vector<double> nk = uk;
    // Inserting after the 24 zeros and before the ones keeps the vector sorted without a sort. The
    // point count becomes 51 - 24 = 27, which is k + 3.
    nk.insert(nk.begin() + k, { 0.3, 0.6, 0.6 });
    struct knot_vector kv = { 0, (int)nk.size(), nk.data() };
    struct face_g_snurb *r = nmg_nurb_s_refine(s, 0, &kv);
    EXPECT_EQ(r->s_size[1], k + 3);
    EXPECT_LT(surface_gap(s, r), 1e-12);
    nmg_nurb_free_snurb(r);
    nmg_nurb_free_snurb(s);
}
