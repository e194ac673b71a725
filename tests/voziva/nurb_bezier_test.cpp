/*
 * nurb_bezier_test.cpp: plane Bezier curves: de Casteljau halves and
 * normals against hand values, flatness, line intersections against the
 * curve's own equation, and subdivision into flat pieces whose chains
 * start and end where the curve does.
 */
#include <math.h>

#include <gtest/gtest.h>

#include "voziva/nmg.h"
#include "voziva/nurb_bezier.h"

namespace {

const point2d_t arch[3] = { { 0, 0 }, { 1, 2 }, { 2, 0 } };

TEST(Bezier, DeCasteljauHalvesAndNormal)
{
    point2d_t left[3], right[3], p, n;
    bezier(arch, 2, 0.5, left, right, p, n);
    EXPECT_DOUBLE_EQ(p[0], 1);
    EXPECT_DOUBLE_EQ(p[1], 1);
    const double l[3][2] = { { 0, 0 }, { 0.5, 1 }, { 1, 1 } };
    const double r[3][2] = { { 1, 1 }, { 1.5, 1 }, { 2, 0 } };
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 2; k++) {
            EXPECT_DOUBLE_EQ(left[i][k], l[i][k]);
            EXPECT_DOUBLE_EQ(right[i][k], r[i][k]);
        }
    EXPECT_NEAR(n[0], 0, 1e-15);
    EXPECT_NEAR(n[1], -1, 1e-15);
    /* a cubic against its Bernstein form */
    const point2d_t cub[4] = { { 0, 0 }, { 1, 3 }, { 3, -1 }, { 4, 2 } };
    for (double t : { 0.0, 0.3, 0.77, 1.0 }) {
        point2d_t q;
        bezier(cub, 3, t, nullptr, nullptr, q, nullptr);
        double s = 1 - t;
        double b[4] = { s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t };
        for (int k = 0; k < 2; k++) {
            double e = 0;
            for (int i = 0; i < 4; i++)
                e += b[i] * cub[i][k];
            EXPECT_NEAR(q[k], e, 1e-14);
        }
    }
}

TEST(Bezier, FlatnessAndCrossings)
{
    const point2d_t straight[4] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } };
    EXPECT_TRUE(control_polygon_flat_enough(straight, 3, 1e-12));
    EXPECT_FALSE(control_polygon_flat_enough(arch, 2, 0.1));
    EXPECT_TRUE(control_polygon_flat_enough(arch, 2, 10));
    point2d_t start = { -5, 0.5 }, perp = { 0, 1 };
    EXPECT_EQ(crossing_count(arch, 2, start, perp), 2);
}

TEST(Bezier, RootsOfTheArch)
{
    point2d_t dir = { 1, 0 }, perp = { 0, 1 };
    point2d_t *pts = nullptr, *nrm = nullptr;
    point2d_t at_half = { -5, 0.5 };
    ASSERT_EQ(bezier_roots(arch, 2, &pts, &nrm, at_half, dir, perp, 0, 1e-9), 2);
    /* y = 4t(1-t) = 0.5, x = 2t */
    double t0 = (1 - sqrt(0.5)) / 2;
    EXPECT_NEAR(pts[0][0], 2 * t0, 1e-6);
    EXPECT_NEAR(pts[1][0], 2 * (1 - t0), 1e-6);
    EXPECT_NEAR(pts[0][1], 0.5, 1e-6);
    nmg_free(pts, "test");
    nmg_free(nrm, "test");
    point2d_t above = { -5, 3 }, between = { -5, 1.5 };
    pts = nullptr;
    EXPECT_EQ(bezier_roots(arch, 2, &pts, &nrm, above, dir, perp, 0, 1e-9), 0);
    EXPECT_EQ(bezier_roots(arch, 2, &pts, &nrm, between, dir, perp, 0, 1e-9), 0);
    EXPECT_EQ(pts, nullptr);
    /* y = 1.5 is settled after one halving: the polygon crosses it twice,
     * each half not at all */
    point2d_t l[3], r[3];
    bezier(arch, 2, 0.5, l, r, nullptr, nullptr);
    EXPECT_EQ(crossing_count(arch, 2, between, perp), 2);
    EXPECT_EQ(crossing_count(l, 2, between, perp), 0);
    EXPECT_EQ(crossing_count(r, 2, between, perp), 0);
    /* a flat piece crossed at its end point counts */
    const point2d_t seg[2] = { { 0, 0 }, { 2, 0 } };
    point2d_t vstart = { 2, -1 }, vdir = { 0, 1 }, vperp = { -1, 0 };
    ASSERT_EQ(bezier_roots(seg, 1, &pts, &nrm, vstart, vdir, vperp, 0, 1e-9), 1);
    EXPECT_DOUBLE_EQ(pts[0][0], 2);
    nmg_free(pts, "test");
    nmg_free(nrm, "test");
}

/* A fresh list node holding a copy of ctl. */
bezier_2d_list *node(const point2d_t *ctl, int deg)
{
    bezier_2d_list *b = (bezier_2d_list *)nmg_calloc(1, sizeof(*b), "test node");
    ku_list_init(&b->l);
    b->ctl = (point2d_t *)nmg_calloc((size_t)deg + 1, sizeof(point2d_t), "test ctl");
    for (int i = 0; i <= deg; i++)
        KN_V2MOVE(b->ctl[i], ctl[i]);
    return b;
}

void free_list(bezier_2d_list *head)
{
    while (!ku_list_is_empty(&head->l)) {
        bezier_2d_list *p = (bezier_2d_list *)head->l.forw;
        ku_list_dequeue(&p->l);
        nmg_free(p->ctl, "test ctl");
        nmg_free(p, "test node");
    }
    nmg_free(head, "test head");
}

TEST(Bezier, SubdivisionChainsFlatPiecesInOrder)
{
    const point2d_t straight[3] = { { 0, 0 }, { 1, 1 }, { 2, 2 } };
    bezier_2d_list *in = node(straight, 2);
    bezier_2d_list *head = bezier_subdivide(in, 2, 0.01, 0);
    ASSERT_EQ(ku_list_len(&head->l), 1u);
    EXPECT_EQ(head->l.forw, &in->l);
    free_list(head);

    head = bezier_subdivide(node(arch, 2), 2, 1e-4, 0);
    size_t n = ku_list_len(&head->l);
    EXPECT_GT(n, 4u);
    const bezier_2d_list *first = (const bezier_2d_list *)head->l.forw;
    const bezier_2d_list *last = (const bezier_2d_list *)head->l.back;
    EXPECT_DOUBLE_EQ(first->ctl[0][0], 0);
    EXPECT_DOUBLE_EQ(last->ctl[2][0], 2);
    const bezier_2d_list *p;
    double prev_end = 0;
    KU_LIST_FOR(p, const bezier_2d_list, &head->l)
    {
        EXPECT_DOUBLE_EQ(p->ctl[0][0], prev_end);
        EXPECT_TRUE(control_polygon_flat_enough(p->ctl, 2, 1e-4));
        /* every piece's middle control point lies near the curve y = 2x - x^2 */
        EXPECT_NEAR(p->ctl[1][1], 2 * p->ctl[1][0] - p->ctl[1][0] * p->ctl[1][0], 1e-2);
        prev_end = p->ctl[2][0];
    }
    free_list(head);

    /* a closed polygon is never flat, nor is anything for a zero epsilon:
     * halving stops at the depth limit */
    const point2d_t loop[3] = { { 0, 0 }, { 1, 1 }, { 0, 0 } };
    EXPECT_FALSE(control_polygon_flat_enough(loop, 2, 1e3));
    head = bezier_subdivide(node(arch, 2), 2, 0.0, 60);
    EXPECT_EQ(ku_list_len(&head->l), 16u);
    free_list(head);
}

} // namespace
