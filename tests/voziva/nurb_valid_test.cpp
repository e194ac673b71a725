/*
 * nurb_valid_test.cpp: records that pass the stored-record checks, odd as
 * they may be (order 1, one high-order span, seams of full multiplicity,
 * negative weights, ranges away from 0), run every NURBS routine without
 * a fatal error.
 */
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "nurb_make.h"
#include "voziva/nurb_bezier.h"

namespace {

/* A surface of the given orders and knots, points on a gentle bump,
 * weights w (0: not rational). */
struct face_g_snurb *odd_srf(int ku, int kv, const std::vector<double> &uk,
                             const std::vector<double> &vk, double w)
{
    // A B-spline has as many control points along a direction as knots minus order, so the caller
    // gives only knots. Seven u knots at order 3 and four v knots at order 2 make 4 columns and 2
    // rows.
    int cols = (int)uk.size() - ku, rows = (int)vk.size() - kv;
    int pt = w != 0 ? nm::PT_XYZW : nm::PT_XYZ;
    std::vector<double> pts;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            double x = c, y = r, z = 0.3 * sin(c + 2.0 * r);
            // Rational points are stored already multiplied by their weight: x = 1 with w = -2 is
            // stored as -2, and dividing by w gives 1 again. Negative weights therefore leave the
            // bump where it is.
            if (w != 0)
                pts.insert(pts.end(), { w * x, w * y, w * z, w });
            else
                pts.insert(pts.end(), { x, y, z });
        }
    return nm::srf(ku, kv, uk, vk, rows, cols, pt, pts);
}

void free_list(struct ku_list *hd)
{
    while (!ku_list_is_empty(hd)) {
        // The cast from list link to surface relies on l standing at the start of the struct. The
        // link is inside the block being freed, so it is dequeued first; the emptied head can be
        // used again.
        struct face_g_snurb *s = (struct face_g_snurb *)hd->forw;
        ku_list_dequeue(&s->l);
        nmg_nurb_free_snurb(s);
    }
}

/* Every surface routine over s. */
void exercise(const struct face_g_snurb *s)
{
    // In the cases below each end knot is repeated order times, so the first and last knots bound
    // the usable parameter range.
    double u0 = s->u.knots[0], u1 = s->u.knots[s->u.k_size - 1];
    double v0 = s->v.knots[0], v1 = s->v.knots[s->v.k_size - 1];
    double out[4];
    vect_t n;
    for (int i = 0; i <= 4; i++)
        for (int j = 0; j <= 4; j++) {
            // Five samples a direction take in both ends and the middle. For u knots 5, 5, 6, 7, 7
            // they are 5, 5.5, 6, 6.5 and 7, so an inner knot is hit exactly too.
            double u = u0 + (u1 - u0) * i / 4, v = v0 + (v1 - v0) * j / 4;
            nmg_nurb_s_eval(s, u, v, out);
            nmg_nurb_s_norm(s, u, v, n);
        }
    point_t lo, hi;
    nmg_nurb_s_bound(s, lo, hi);
    struct ku_list hd;
    ku_list_init(&hd);
    nmg_nurb_s_split(&hd, s, 0);
    // The halves of both splits, in u and in v, collect on one list and are freed together.
    nmg_nurb_s_split(&hd, s, 1);
    free_list(&hd);
    nmg_nurb_bezier(&hd, s);
    free_list(&hd);
    nmg_nurb_s_eval(s, (u0 + u1) / 2, (v0 + v1) / 2, out);
    // The low bit of pt_type marks a rational surface, whose fourth output is the weight. The
    // planes below need the real position, so x and y are divided by it.
    double w = (s->pt_type & 1) ? out[3] : 1;
    // The planes x = px and y = py meet in a line parallel to z through the surface's own
    // midpoint, so the intersection must find at least that point.
    plane_t px = { 1, 0, 0, out[0] / w }, py = { 0, 1, 0, out[1] / w };
    struct nmg_nurb_uv_hit *h = nmg_nurb_intersect(s, px, py, 1e-6, nullptr);
    if (s->order[0] > 1 && s->order[1] > 1) /* order 1 is a set of curves */
        EXPECT_NE(h, nullptr);
    while (h) {
        // The next pointer is read before its hit is freed.
        struct nmg_nurb_uv_hit *next = h->next;
        nmg_free(h, "test hit");
        h = next;
    }
}

} // namespace

TEST(NurbValid, SurfacesThatPassRunEveryRoutine)
{
    const struct {
        const char *what;
        int ku, kv;
        std::vector<double> uk, vk;
        double w;
    } cases[] = {
        { "order 1 in u", 1, 3, { 0, 1, 2, 3 }, { 0, 0, 0, 1, 1, 1 }, 0 },
        { "one span of order 6", 6, 2, { 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1 }, { 0, 0, 1, 1 }, 0 },
        { "seam of full multiplicity",
          3,
          3,
          { 0, 0, 0, 1, 1, 1, 2, 2, 2 },
          { 0, 0, 0, 1, 1, 1 },
          0 },
        { "negative weights", 3, 2, { 0, 0, 0, 0.5, 1, 1, 1 }, { 0, 0, 1, 1 }, -2 },
        { "range away from 0", 2, 4, { 5, 5, 6, 7, 7 }, { -3, -3, -3, -3, -1, -1, -1, -1 }, 0 },
        { "span of 1e-70 at the start", 3, 2, { 0, 0, 0, 1e-70, 0.5, 1, 1, 1 }, { 0, 0, 1, 1 }, 0 },
    };
    // Taken before the first surface is made; the count at the end must match, so each routine has
    // to give back what it allocated, results freed here aside.
    long base = nmg_live_blocks();
    for (const auto &tc : cases) {
        struct face_g_snurb *s = odd_srf(tc.ku, tc.kv, tc.uk, tc.vk, tc.w);
        // The stored-record check has to accept the case first, since the promise under test holds
        // only for records that pass it.
        ASSERT_EQ(nmg_nurb_snurb_check(s, "test"), 0) << tc.what;
        std::string msg;
        EXPECT_FALSE(kt::raises_fatal([&] { exercise(s); }, &msg)) << tc.what << ": " << msg;
        nmg_nurb_free_snurb(s);
    }
    EXPECT_EQ(nmg_live_blocks(), base);
}

TEST(NurbValid, CurvesThatPassRunEveryRoutine)
{
    // A plain bilinear patch over 0..1 by 0..1, the parameter range the trimming curves are
    // checked against.
    struct face_g_snurb *srf = odd_srf(2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 0);
    const struct {
        const char *what;
        int order;
        std::vector<double> kn;
    } cases[] = {
        { "order 1", 1, { 0, 0.3, 0.6, 1 } },
        { "order 2", 2, { 0, 0, 0.5, 1, 1 } },
        { "order 4, seam", 4, { 0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1 } },
        { "order 5", 5, { 0, 0, 0, 0, 0, 0.4, 1, 1, 1, 1, 1 } },
    };
    for (const auto &tc : cases) {
        int n = (int)tc.kn.size() - tc.order;
        std::vector<double> pts;
        for (int i = 0; i < n; i++) {
            // Weights cycle through 0.5, 0.75 and 1. Being positive, they keep the curve within
            // the hull of its control points, where u runs from 0.1 to 0.9 and v stays between 0.1
            // and 0.9.
            double w = 0.5 + 0.25 * (i % 3);
            pts.insert(pts.end(), { w * (0.1 + 0.8 * i / (n > 1 ? n - 1 : 1)),
                                    w * (0.5 + 0.4 * sin(2.0 * i)), w });
        }
        struct edge_g_cnurb *c = nm::crv(tc.order, tc.kn, nm::PT_UVW, pts);
        ASSERT_EQ(nmg_nurb_cnurb_check(c, srf, "test"), 0) << tc.what;
        std::string msg;
        EXPECT_FALSE(kt::raises_fatal(
            [&] {
                double out[3];
                for (int i = 0; i <= 10; i++)
                    nmg_nurb_c_eval(c, i / 10.0, out);
                // The answer is ignored; the call only has to come back without a fatal error.
                nmg_cnurb_par_edge(c, 1e-3);
                struct ku_list hd;
                ku_list_init(&hd);
                nmg_nurb_c_bezier_pieces(&hd, c);
                while (!ku_list_is_empty(&hd)) {
                    struct edge_g_cnurb *p = (struct edge_g_cnurb *)hd.forw;
                    ku_list_dequeue(&p->l);
                    nmg_nurb_free_cnurb(p);
                }
                for (int i = 0; i < 50; i++) {
                    // Points 0 to 48 form seven rows of seven, u from 0 to 1 and v from 0 to 6/7;
                    // point 49 adds (0, 1). Some lie on the border of the unit square.
                    double u = (i % 7) / 6.0, v = (i / 7) / 7.0;
                    // The case number picks the routine that may follow: 3 goes to the
                    // subdivision, 2 to the end-point test, and other values need no further call.
                    int tc3 = rt_trim_case(c, u, v);
                    if (tc3 == 3)
                        nmg_trim_case_subdivide(c, u, v);
                    else if (tc3 == 2)
                        nmg_trim_case_ends(c, u, v);
                }
            },
            &msg))
            << tc.what << ": " << msg;
        nmg_nurb_free_cnurb(c);
    }
    nmg_nurb_free_snurb(srf);
}

TEST(NurbValid, KnotsBeyondFullMultiplicityOrCloserThanTheToleranceAreRefused)
{
    /* each once made the Bezier split halve a span forever, down to a
       piece without points */
    const struct {
        const char *what;
        std::vector<double> uk;
        const char *msg;
    } cases[] = {
        { "start knot of order + 1", { 0, 0, 0, 0, 0.5, 1, 1, 1 }, "more than order times" },
        { "inner knot of order + 1",
          { 0, 0, 0, .5, .5, .5, .5, 1, 1, 1 },
          "more than order times" },
        { "knots 1e-300 apart", { 0, 0, 0, 1e-300, 0.5, 1, 1, 1 }, "closer than 1e-77" },
    };
    struct face_g_snurb *flat = odd_srf(2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 0);
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        struct face_g_snurb *s = odd_srf(3, 2, tc.uk, { 0, 0, 1, 1 }, 0);
        // Made anew for each case, so a message logged for an earlier record can't satisfy this
        // one.
        kt::LogCapture log;
        EXPECT_EQ(nmg_nurb_snurb_check(s, "reader"), -1);
        EXPECT_NE(log.text.find(tc.msg), std::string::npos) << log.text;
        nmg_nurb_free_snurb(s);
        /* curves share the rule */
        int n = (int)tc.uk.size() - 3;
        // The same knots at order 3 give 5 or 7 control points here, so the division by n - 1
        // below is sound. The weights are 1 and the points lie inside the flat patch, which leaves
        // the knots as the reason for refusal.
        std::vector<double> pts;
        for (int i = 0; i < n; i++)
            pts.insert(pts.end(), { 0.1 + 0.8 * i / (n - 1), 0.5, 1 });
        struct edge_g_cnurb *c = nm::crv(3, tc.uk, nm::PT_UVW, pts);
        EXPECT_EQ(nmg_nurb_cnurb_check(c, flat, "reader"), -1);
        nmg_nurb_free_cnurb(c);
    }
    nmg_nurb_free_snurb(flat);
}
