/*
 * nurb_pieces_test.cpp: Bezier decomposition of NURBS surfaces and curves:
 * the count and order of the pieces, each one a single Bezier piece, and
 * their points against the long double basis sums of the original.
 */
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "nurb_make.h"
#include "voziva/nurb_bezier.h"

namespace {

/* The surfaces of a list, in list order, unlinked from it. */
std::vector<struct face_g_snurb *> take_all(struct ku_list *hd)
{
    std::vector<struct face_g_snurb *> v;
    while (!ku_list_is_empty(hd)) {
        // The cast from link to surface relies on l being the first member of the record.
        struct face_g_snurb *s = (struct face_g_snurb *)hd->forw;
        // Unlinking the first entry is what moves the loop on. From here the caller owns the
        // surface and must free it.
        ku_list_dequeue(&s->l);
        v.push_back(s);
    }
    return v;
}

/* Largest gap of patch p against the original s inside p's range (a seam
 * of full multiplicity may be a step, which each side sees its own way). */
double patch_gap(const struct face_g_snurb *s, const struct face_g_snurb *p)
{
    double gap = 0;
    double u0 = p->u.knots[0], u1 = p->u.knots[p->u.k_size - 1];
    double v0 = p->v.knots[0], v1 = p->v.knots[p->v.k_size - 1];
    for (int i = 0; i < 7; i++)
        for (int j = 0; j < 7; j++) {
            // Samples sit at the middle of 7 x 7 cells, so none falls on a patch edge: over [0, 1]
            // they run from 0.071 to 0.929.
            double u = u0 + (u1 - u0) * (i + 0.5) / 7, v = v0 + (v1 - v0) * (j + 0.5) / 7;
            std::vector<long double> a = nm::srf_xyz(s, u, v), b = nm::srf_xyz(p, u, v);
            for (int k = 0; k < 3; k++)
                gap = fmax(gap, (double)fabsl(a[k] - b[k]));
        }
    return gap;
}

} // namespace

// In the cases below, result is 1 when the surface is already a single patch and 0 when it had to
// be split. When uk is given it must hold cols + 4 knots, since it overwrites the bump's vector in
// place.
struct PatchCase {
    const char *what;
    int rows, cols;
    std::vector<double> uk; /* empty: the bump's own */
    int result;
    size_t patches;
};

TEST(NurbPatches, SurfacesBreakIntoBezierPatchesThatCoverThem)
{
    // A bicubic with clamped, distinct interior knots has n - 3 spans for n points. Five rows and
    // six columns therefore give 2 x 3 patches, and ten by nine give 7 x 6. A knot of multiplicity
    // 4 still separates only two patches, as the spans of zero width between its copies yield
    // none.
    const PatchCase cases[] = {
        { "one patch", 4, 4, { 0, 0, 0, 0, 1, 1, 1, 1 }, 1, 1 },
        { "two in u", 4, 5, { 0, 0, 0, 0, .5, 1, 1, 1, 1 }, 0, 2 },
        { "seam of full multiplicity", 4, 8, { 0, 0, 0, 0, .5, .5, .5, .5, 1, 1, 1, 1 }, 0, 2 },
        { "five by six", 5, 6, {}, 0, 2 * 3 },
        { "ten by nine", 10, 9, {}, 0, 7 * 6 },
    };
    long base = nmg_live_blocks();
    for (const PatchCase &tc : cases) {
        struct face_g_snurb *s = nm::bump(tc.rows, tc.cols, 5);
        if (!tc.uk.empty()) {
            for (size_t i = 0; i < tc.uk.size(); i++)
                s->u.knots[i] = tc.uk[i];
            // The cases with their own u knots all have 4 rows, so the v vector has exactly 8
            // entries.
            for (int i = 0; i < 8; i++)
                s->v.knots[i] = i < 4 ? 0 : 1;
        }
        struct ku_list hd;
        ku_list_init(&hd);
        EXPECT_EQ(nmg_nurb_bezier(&hd, s), tc.result) << tc.what;
        std::vector<struct face_g_snurb *> got = take_all(&hd);
        EXPECT_EQ(got.size(), tc.patches) << tc.what;
        // Matching points alone would not reveal a missing patch. The parameter areas must also
        // add up to the whole: two halves in u give 0.5 + 0.5 = 1.
        double area = 0;
        for (struct face_g_snurb *p : got) {
            // Even a surface that is already one patch comes back as a separate record, so both
            // can be freed.
            EXPECT_NE(p, s);
            // One cubic piece has 4 + 4 = 8 knots, with no interior knot left.
            EXPECT_EQ(p->u.k_size, 8) << tc.what;
            EXPECT_EQ(p->v.k_size, 8) << tc.what;
            EXPECT_LT(patch_gap(s, p), 1e-12) << tc.what;
            area += (p->u.knots[7] - p->u.knots[0]) * (p->v.knots[7] - p->v.knots[0]);
            nmg_nurb_free_snurb(p);
        }
        double whole = (s->u.knots[s->u.k_size - 1] - s->u.knots[0]) *
                       (s->v.knots[s->v.k_size - 1] - s->v.knots[0]);
        EXPECT_NEAR(area, whole, 1e-12) << tc.what;
        nmg_nurb_free_snurb(s);
    }
    EXPECT_EQ(nmg_live_blocks(), base);
}

TEST(NurbSegments, CurvesBreakIntoSegmentsLastFirst)
{
    // The double knot at 0.6 adds an empty span, so there are three pieces and not four.
    // Multiplicity 2 at order 3 still keeps the curve continuous there.
    std::vector<double> kn = { 0, 0, 0, 0.3, 0.6, 0.6, 1, 1, 1 };
    std::vector<double> pts;
    for (int i = 0; i < 6; i++)
        pts.insert(pts.end(), { (double)i, cos(i * 0.9) });
    struct edge_g_cnurb *c = nm::crv(3, kn, nm::PT_UV, pts);
    EXPECT_EQ(nmg_nurb_c_is_bezier(c), 0);
    struct ku_list hd;
    ku_list_init(&hd);
    nmg_nurb_c_bezier_pieces(&hd, c);
    std::vector<struct edge_g_cnurb *> got;
    while (!ku_list_is_empty(&hd)) {
        struct edge_g_cnurb *p = (struct edge_g_cnurb *)hd.forw;
        ku_list_dequeue(&p->l);
        got.push_back(p);
    }
    // This must stop the test on a mismatch, because the loop below indexes three entries.
    ASSERT_EQ(got.size(), 3u);
    // The list starts with the piece at the end of the parameter range, so the expected ranges run
    // backwards.
    const double ends[3][2] = { { 0.6, 1 }, { 0.3, 0.6 }, { 0, 0.3 } };
    for (int i = 0; i < 3; i++) {
        struct edge_g_cnurb *p = got[i];
        EXPECT_EQ(nmg_nurb_c_is_bezier(p), 1) << i;
        EXPECT_EQ(p->c_size, 3) << i;
        EXPECT_DOUBLE_EQ(p->k.knots[0], ends[i][0]) << i;
        EXPECT_DOUBLE_EQ(p->k.knots[5], ends[i][1]) << i;
        // Both ends are sampled here, unlike in patch_gap, because the curve has no jump at its
        // seams and neighbouring pieces agree there.
        for (int j = 0; j <= 8; j++) {
            double t = ends[i][0] + (ends[i][1] - ends[i][0]) * j / 8;
            std::vector<long double> a = nm::crv_point(c, t), b = nm::crv_point(p, t);
            EXPECT_NEAR((double)a[0], (double)b[0], 1e-13) << t;
            EXPECT_NEAR((double)a[1], (double)b[1], 1e-13) << t;
        }
        nmg_nurb_free_cnurb(p);
    }
    nmg_nurb_free_cnurb(c);
    struct edge_g_cnurb *b = nm::crv(3, { 0, 0, 0, 1, 1, 1 }, nm::PT_UV, { 0, 0, 1, 1, 2, 0 });
    EXPECT_EQ(nmg_nurb_c_is_bezier(b), 1);
    nmg_nurb_free_cnurb(b);
}
