/*
 * nurb_split_test.cpp: splitting surfaces and curves (knot vectors of the
 * pieces by hand, points of the pieces against the long double basis sums
 * of the original, seams already of full multiplicity), and derivative
 * surfaces against central differences of the original.
 */
#include <math.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "nurb_make.h"

namespace {

std::vector<double> knots_of(const struct knot_vector &kv)
{
    return std::vector<double>(kv.knots, kv.knots + kv.k_size);
}

// Start of the range where a basis of order k is complete; range_hi gives its end. For
// 0,0,0,1,2,2,2 and k = 3 these are knots[2] = 0 and knots[4] = 2.
double range_lo(const struct knot_vector &kv, int k)
{
    return kv.knots[k - 1];
}

double range_hi(const struct knot_vector &kv, int k)
{
    return kv.knots[kv.k_size - k];
}

/* Largest relative gap between piece p and the original s over p's range. */
double piece_gap(const struct face_g_snurb *s, const struct face_g_snurb *p)
{
    double gap = 0;
    // The pieces keep the parameter values of the original, so one (u, v) serves both surfaces.
    // The grid includes the piece's edges, so the new seam is tested too.
    double u0 = range_lo(p->u, p->order[0]), u1 = range_hi(p->u, p->order[0]);
    double v0 = range_lo(p->v, p->order[1]), v1 = range_hi(p->v, p->order[1]);
    for (int i = 0; i <= 12; i++)
        for (int j = 0; j <= 12; j++) {
            double u = u0 + (u1 - u0) * i / 12, v = v0 + (v1 - v0) * j / 12;
            std::vector<long double> a = nm::srf_xyz(s, u, v), b = nm::srf_xyz(p, u, v);
            for (int k = 0; k < 3; k++)
                gap = fmax(gap, (double)(fabsl(a[k] - b[k]) / (1 + fabsl(a[k]))));
        }
    return gap;
}

/* A rational biquadratic over 0,0,0,1,2,2,2 both ways, weights off 1. */
struct face_g_snurb *rational_quad()
{
    std::vector<double> pts;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            // Weights run from 0.6 to 1.0, and the coordinates are stored already multiplied by
            // them: r = 0, c = 1 gives w = 0.7 and x = 0.7.
            double w = 0.6 + 0.1 * ((r * 3 + c) % 5);
            pts.push_back(w * c);
            pts.push_back(w * r);
            pts.push_back(w * sin(r + 2.0 * c));
            pts.push_back(w);
        }
    std::vector<double> k = { 0, 0, 0, 1, 2, 2, 2 };
    return nm::srf(3, 3, k, k, 4, 4, nm::PT_XYZW, pts);
}

/* A bicubic Bezier patch refined to the u knots uk, so that it stays
 * smooth across knots of any multiplicity. */
struct face_g_snurb *bezier_bicubic(const std::vector<double> &uk)
{
    std::vector<double> pts;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            pts.push_back(c);
            pts.push_back(r);
            pts.push_back(cos(r * 1.3 + c * 0.7));
        }
    // Refinement only adds knots, so uk has to hold the four zeros and four ones of k. With uk
    // equal to k nothing is inserted.
    std::vector<double> k = { 0, 0, 0, 0, 1, 1, 1, 1 }, nk = uk;
    struct face_g_snurb *b = nm::srf(4, 4, k, k, 4, 4, nm::PT_XYZ, pts);
    struct knot_vector kv = { 0, (int)nk.size(), nk.data() };
    struct face_g_snurb *s = nmg_nurb_s_refine(b, 0, &kv);
    // The refined surface does not depend on b, and the caller has to free it.
    nmg_nurb_free_snurb(b);
    return s;
}

} // namespace

struct SplitCase {
    const char *what;
    std::vector<double> uk;
    std::vector<double> first_u, second_u;
};

TEST(NurbSplit, PiecesHaveTheirKnotsAndKeepThePoints)
{
    // The cases hold 0.5 zero, one, four and three times, so 4, 3, 0 and 1 copies are missing to
    // reach the order 4, yet the pieces must come out with the same knots each time.
    const SplitCase cases[] = {
        { "Bezier patch",
          { 0, 0, 0, 0, 1, 1, 1, 1 },
          { 0, 0, 0, 0, .5, .5, .5, .5 },
          { .5, .5, .5, .5, 1, 1, 1, 1 } },
        { "interior knot",
          { 0, 0, 0, 0, .5, 1, 1, 1, 1 },
          { 0, 0, 0, 0, .5, .5, .5, .5 },
          { .5, .5, .5, .5, 1, 1, 1, 1 } },
        { "seam of full multiplicity",
          { 0, 0, 0, 0, .5, .5, .5, .5, 1, 1, 1, 1 },
          { 0, 0, 0, 0, .5, .5, .5, .5 },
          { .5, .5, .5, .5, 1, 1, 1, 1 } },
        { "C0 seam",
          { 0, 0, 0, 0, .5, .5, .5, 1, 1, 1, 1 },
          { 0, 0, 0, 0, .5, .5, .5, .5 },
          { .5, .5, .5, .5, 1, 1, 1, 1 } },
    };
    long base = nmg_live_blocks();
    for (const SplitCase &tc : cases) {
        struct face_g_snurb *s = bezier_bicubic(tc.uk);
        struct ku_list hd;
        ku_list_init(&hd);
        struct face_g_snurb *earlier = nm::bump(4, 4, 1);
        // A surface already in the list shows where the pieces go: in front of it, in the order a,
        // b, earlier.
        ku_list_append(&hd, &earlier->l);
        nmg_nurb_s_split(&hd, s, 0);
        // The cast from link to surface holds only while l is the first member of the struct.
        struct face_g_snurb *a = (struct face_g_snurb *)hd.forw;
        struct face_g_snurb *b = (struct face_g_snurb *)a->l.forw;
        ASSERT_EQ(b->l.forw, &earlier->l) << tc.what;
        EXPECT_EQ(knots_of(a->u), tc.first_u) << tc.what;
        EXPECT_EQ(knots_of(b->u), tc.second_u) << tc.what;
        EXPECT_EQ(knots_of(a->v), knots_of(s->v)) << tc.what;
        EXPECT_EQ(a->s_size[1], 4) << tc.what;
        EXPECT_EQ(b->s_size[1], 4) << tc.what;
        EXPECT_EQ(a->dir, 0);
        EXPECT_LT(piece_gap(s, a), 1e-12) << tc.what;
        EXPECT_LT(piece_gap(s, b), 1e-12) << tc.what;
        /* the pieces meet in one column of points */
        for (int r = 0; r < 4; r++)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(a->ctl_points[(r * 4 + 3) * 3 + k], b->ctl_points[(r * 4) * 3 + k],
                            1e-14);
        while (!ku_list_is_empty(&hd)) {
            struct face_g_snurb *p = (struct face_g_snurb *)hd.forw;
            // Unlinking must come before the free, since hd.forw is read again on the next pass.
            // The loop also frees earlier.
            ku_list_dequeue(&p->l);
            nmg_nurb_free_snurb(p);
        }
        nmg_nurb_free_snurb(s);
    }
    EXPECT_EQ(nmg_live_blocks(), base);
}

TEST(NurbSplit, RationalSurfaceSplitsAlongVAndAgainAtItsNewSeam)
{
    struct face_g_snurb *s = rational_quad();
    struct ku_list hd;
    ku_list_init(&hd);
    // The split falls on the interior knot 1, which is raised from one copy to three. The 4 rows
    // become 6, three to each piece, and the 4 columns stay.
    nmg_nurb_s_split(&hd, s, 1);
    struct face_g_snurb *a = (struct face_g_snurb *)hd.forw;
    struct face_g_snurb *b = (struct face_g_snurb *)a->l.forw;
    EXPECT_EQ(a->dir, 1);
    EXPECT_EQ(knots_of(a->v), std::vector<double>({ 0, 0, 0, 1, 1, 1 }));
    EXPECT_EQ(knots_of(b->v), std::vector<double>({ 1, 1, 1, 2, 2, 2 }));
    EXPECT_EQ(a->s_size[0], 3);
    EXPECT_EQ(a->s_size[1], 4);
    EXPECT_LT(piece_gap(s, a), 1e-12);
    EXPECT_LT(piece_gap(s, b), 1e-12);
    /* the piece is one span in v: it splits at the middle of its range */
    struct ku_list hd2;
    ku_list_init(&hd2);
    nmg_nurb_s_split(&hd2, a, 1);
    struct face_g_snurb *c = (struct face_g_snurb *)hd2.forw;
    struct face_g_snurb *d = (struct face_g_snurb *)c->l.forw;
    EXPECT_EQ(knots_of(c->v), std::vector<double>({ 0, 0, 0, .5, .5, .5 }));
    // Compared with s rather than a, so that the errors of both splits count.
    EXPECT_LT(piece_gap(s, c), 1e-12);
    EXPECT_LT(piece_gap(s, d), 1e-12);
    for (struct face_g_snurb *p : { a, b, c, d }) {
        ku_list_dequeue(&p->l);
        nmg_nurb_free_snurb(p);
    }
    nmg_nurb_free_snurb(s);
}

struct XsplitCase {
    const char *what;
    std::vector<double> kn;
    double t;
    // Points expected in the first piece, its knots less 4. For the split at 0.8 these knots are
    // four times 0, then 0.4, 0.7 and four times 0.8, so 10 - 4 = 6.
    int first_points;
};

TEST(NurbXsplit, CurvePiecesReproduceTheCurve)
{
    const XsplitCase cases[] = {
        { "Bezier", { 0, 0, 0, 0, 1, 1, 1, 1 }, 0.3, 4 },
        { "first interior knot", { 0, 0, 0, 0, 0.4, 0.7, 1, 1, 1, 1 }, 0.4, 4 },
        { "knot of full multiplicity", { 0, 0, 0, 0, 0.4, 0.4, 0.4, 0.4, 1, 1, 1, 1 }, 0.4, 4 },
        { "later span", { 0, 0, 0, 0, 0.4, 0.7, 1, 1, 1, 1 }, 0.8, 6 },
    };
    for (const XsplitCase &tc : cases) {
        int n = (int)tc.kn.size() - 4;
        std::vector<double> pts;
        for (int i = 0; i < n; i++) {
            // Weights 1, 1.25 and 1.5 in turn, multiplied into x and y, so a split that ignored
            // them would leave the curve.
            double w = 1 + 0.25 * (i % 3);
            pts.insert(pts.end(), { w * i, w * sin(i * 1.1), w });
        }
        /* at a knot of full multiplicity the curve stays whole only when
         * the points on either side coincide */
        size_t at = std::find(tc.kn.begin(), tc.kn.end(), tc.t) - tc.kn.begin();
        // Four copies of 0.4 start at index 4, so point 3 is copied over point 4. When t is no
        // knot, at equals the size of kn, and the count of 0 keeps it from being used.
        if (std::count(tc.kn.begin(), tc.kn.end(), tc.t) == 4)
            std::copy(pts.begin() + 3 * (at - 1), pts.begin() + 3 * at, pts.begin() + 3 * at);
        struct edge_g_cnurb *c = nm::crv(4, tc.kn, nm::PT_UVW, pts);
        struct edge_g_cnurb *a = nmg_nurb_c_xsplit(c, tc.t);
        struct edge_g_cnurb *b = (struct edge_g_cnurb *)a->l.forw;
        EXPECT_EQ(b->l.forw, &a->l) << tc.what;
        EXPECT_EQ(a->c_size, tc.first_points) << tc.what;
        // Each copy of t that is added brings one point. For the single knot 0.4, 6 + 3 = 9 points
        // are shared out as 4 in a and 5 in b.
        int inserted = 4 - nmg_nurb_kvmult_count(&c->k, tc.t);
        EXPECT_EQ(a->c_size + b->c_size, n + inserted) << tc.what;
        EXPECT_EQ(a->k.knots[a->k.k_size - 1], tc.t) << tc.what;
        EXPECT_EQ(b->k.knots[0], tc.t) << tc.what;
        for (int i = 0; i <= 20; i++) {
            double t = tc.kn.front() + (tc.kn.back() - tc.kn.front()) * i / 20;
            // Each piece covers only its own side of the split; the shared value itself is taken
            // from a.
            const struct edge_g_cnurb *p = t <= tc.t ? a : b;
            std::vector<long double> want = nm::crv_point(c, t), got = nm::crv_point(p, t);
            for (int k = 0; k < 2; k++)
                EXPECT_NEAR((double)(got[k] / got[2]), (double)(want[k] / want[2]), 1e-12)
                    << tc.what << " " << t;
        }
        nmg_nurb_free_cnurb(a);
        nmg_nurb_free_cnurb(b);
        nmg_nurb_free_cnurb(c);
    }
}

TEST(NurbDiff, PartialsMatchCentralDifferencesAndNormalsTheirCross)
{
    struct face_g_snurb *srfs[] = { rational_quad(), nm::bump(5, 6, 3) };
    for (struct face_g_snurb *s : srfs) {
        struct face_g_snurb *du = nmg_nurb_s_diff(s, 0), *dv = nmg_nurb_s_diff(s, 1);
        int rational = s->pt_type & 1;
        // The samples are fractions of the upper end, which relies on ranges that begin at 0. On
        // the rational surface u is 0.26, 0.9 or 1.54, so u + h and u - h stay on the same side of
        // the knot at 1.
        double u1 = range_hi(s->u, s->order[0]), v1 = range_hi(s->v, s->order[1]);
        for (double fu : { 0.13, 0.45, 0.77 })
            for (double fv : { 0.21, 0.45, 0.9 }) {
                double u = fu * u1, v = fv * v1, h = 1e-5;
                std::vector<long double> p = nm::srf_point(s, u, v);
                std::vector<long double> e[2][2] = {
                    { nm::srf_xyz(s, u + h, v), nm::srf_xyz(s, u - h, v) },
                    { nm::srf_xyz(s, u, v + h), nm::srf_xyz(s, u, v - h) }
                };
                vect_t part[2];
                struct face_g_snurb *d[2] = { du, dv };
                for (int dir = 0; dir < 2; dir++) {
                    std::vector<long double> dh = nm::srf_point(d[dir], u, v);
                    long double w = rational ? p[3] : 1.0L, dw = rational ? dh[3] : 0.0L;
                    for (int k = 0; k < 3; k++) {
                        // Quotient rule: the derivative surface holds P' and w' of the weighted
                        // form, and (P / w)' = P' / w - w' P / w^2. Without weights w = 1 and w' =
                        // 0, which leaves P'.
                        part[dir][k] = (double)(dh[k] / w - dw / (w * w) * p[k]);
                        double cd = (double)((e[dir][0][k] - e[dir][1][k]) / (2 * h));
                        // The central difference is itself off by a term of order h^2 = 1e-10 plus
                        // rounding, so the tolerance is loose and grows with the value.
                        EXPECT_NEAR(part[dir][k], cd, 1e-6 * (1 + fabs(cd))) << u << " " << v;
                    }
                }
                vect_t want, got;
                // Taking u before v fixes the sign of the normal. The factors come from the
                // derivative surfaces, not from the differences, which is why 1e-12 can be asked
                // below.
                KN_VCROSS(want, part[0], part[1]);
                double len = KN_MAGNITUDE(want);
                KN_VSCALE(want, want, 1 / len);
                nmg_nurb_s_norm(s, u, v, got);
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(got[k], want[k], 1e-12) << u << " " << v;
            }
        nmg_nurb_free_snurb(du);
        nmg_nurb_free_snurb(dv);
        nmg_nurb_free_snurb(s);
    }
}
