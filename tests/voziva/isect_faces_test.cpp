/*
 * isect_faces_test.cpp: the line where two face planes meet, and two
 * crossing faces cut along it, judged by closed forms and by the brute
 * force crossing check.
 */
#include <cmath>

#include "isect_check.h"
#include "isect_fixture.h"
#include "voziva/nmg_isect.h"

namespace {

class IsectFaces : public IsectModel {
  protected:
    static size_t verts_of(struct model *mm)
    {
        struct ku_ptbl t;
        nmg_vertex_tabulate(&t, &mm->magic, nullptr);
        size_t n = (size_t)t.end;
        ku_ptbl_free(&t);
        return n;
    }
    struct vertex *vertex_at(double x, double y, double z)
    {
        point_t p = { x, y, z };
        return nmg_find_pnt_in_model(m, p, &tol);
    }
    /* An edge between a and b used by both faces. */
    static bool shared_edge(const struct vertex *a, const struct vertex *b,
                            const struct faceuse *f1, const struct faceuse *f2)
    {
        if (!a || !b)
            return false;
        bool in1 = false, in2 = false;
        const struct vertexuse *vu;
        KU_LIST_FOR(vu, const struct vertexuse, &a->vu_hd)
        {
            if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC)
                continue;
            const struct edgeuse *eu = vu->up.eu_p;
            if (eu->eumate_p->vu_p->v_p != b)
                continue;
            const struct edgeuse *r = eu;
            do {
                const struct faceuse *fu = nmg_find_fu_of_eu(r);
                if (fu && fu->f_p == f1->f_p)
                    in1 = true;
                if (fu && fu->f_p == f2->f_p)
                    in2 = true;
                r = r->eumate_p->radial_p;
            } while (r != eu);
        }
        return in1 && in2;
    }
};

struct LineCase {
    const char *name;
    std::vector<nf::P3> a, b;
    int want;
    int axis; /* for a line: the axis it must run along */
};

TEST_F(IsectFaces, PlanesMeetParallelOrCoplanarAsTheirVerticesSay)
{
    const std::vector<nf::P3> sq = { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } };
    const std::vector<nf::P3> sq1 = { { 0, 0, 1 }, { 2, 0, 1 }, { 2, 2, 1 }, { 0, 2, 1 } };
    const std::vector<LineCase> cases = {
        { "perpendicular", sq, { { 1, -1, -1 }, { 1, 3, -1 }, { 1, 3, 1 }, { 1, -1, 1 } },
          NMG_ISECT_LINE, 1 },
        { "parallel far apart", sq, { { 0, 0, 5 }, { 2, 0, 5 }, { 2, 2, 5 }, { 0, 2, 5 } },
          NMG_ISECT_PARALLEL, -1 },
        { "both sides, tiny mean", sq,
          { { 0, 0, -0.001 }, { 2, 0, 0.001 }, { 2, 2, 0.001 }, { 0, 2, -0.001 } }, NMG_ISECT_LINE,
          1 },
        /* off the origin, so that back-to-back offsets differ in sign */
        { "coplanar, own planes", sq1, { { 1, 1, 1 }, { 3, 1, 1 }, { 3, 3, 1 }, { 1, 3, 1 } },
          NMG_ISECT_COPLANAR, -1 },
        { "back to back", sq1, { { 1, 1, 1 }, { 1, 3, 1 }, { 3, 3, 1 }, { 3, 1, 1 } },
          NMG_ISECT_COPLANAR, -1 },
        { "tie of three axes goes to X",
          { { -1, -1, -1 }, { 1, 1, -1 }, { 1, 1, 1 }, { -1, -1, 1 } },
          { { -1.5, -1.2, -1.2 }, { 1.5, -1.2, -1.2 }, { 1.5, 1.2, 1.2 }, { -1.5, 1.2, 1.2 } },
          NMG_ISECT_LINE, 0 },
        { "tie of Y and Z goes to Y", { { 0, -1, -1 }, { 0, 1, -1 }, { 0, 1, 1 }, { 0, -1, 1 } },
          { { -1, -1.5, -1.5 }, { 1, -1.5, -1.5 }, { 1, 1.5, 1.5 }, { -1, 1.5, 1.5 } },
          NMG_ISECT_LINE, 1 },
    };
    for (const auto &c : cases) {
        struct faceuse *fa = poly(s, c.a), *fb = poly(s2, c.b);
        point_t pt, dir;
        int got = nmg_isect_2faceuse(pt, dir, fa, fb, &tol);
        EXPECT_EQ(got, c.want) << c.name;
        if (got == NMG_ISECT_LINE && c.want == NMG_ISECT_LINE) {
            plane_t pa, pb;
            const fastf_t *na = fa->f_p->g.plane_p->N, *nb = fb->f_p->g.plane_p->N;
            for (int i = 0; i < 4; i++)
                pa[i] = na[i], pb[i] = nb[i];
            EXPECT_NEAR(KN_VDOT(pa, pt) - pa[3], 0, 1e-9) << c.name;
            EXPECT_NEAR(KN_VDOT(pb, pt) - pb[3], 0, 1e-9) << c.name;
            double lo = 1e300;
            for (const auto *v : { &c.a, &c.b })
                for (const auto &p : *v)
                    lo = std::fmin(lo, c.axis == 0 ? p.x : (c.axis == 1 ? p.y : p.z));
            EXPECT_NEAR(pt[c.axis], lo, 1e-9) << c.name;
            EXPECT_GT(dir[c.axis], 0) << c.name;
            for (int i = 0; i < 3; i++)
                if (i != c.axis)
                    EXPECT_LE(std::fabs(dir[i]), std::fabs(dir[c.axis]) + 1e-12) << c.name;
        }
        /* the pair routine leaves parallel faces alone */
        size_t before = verts_of(m), e1 = edges_in(fa), e2 = edges_in(fb);
        if (got == NMG_ISECT_PARALLEL) {
            nmg_isect_two_generic_faces(fa, fb, nullptr, &tol);
            EXPECT_EQ(verts_of(m), before) << c.name;
            EXPECT_EQ(edges_in(fa), e1) << c.name;
            EXPECT_EQ(edges_in(fb), e2) << c.name;
        }
        nmg_kfu(fa);
        nmg_kfu(fb);
        check(c.name);
    }
}

TEST_F(IsectFaces, EdgesCrossingEdgesMeetAtTwoSharedVertices)
{
    struct faceuse *fa = poly(s, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } });
    struct faceuse *fb = poly(s2, { { 1, 0, -1 }, { 1, 2, -1 }, { 1, 2, 1 }, { 1, 0, 1 } });
    double area_a = nf::face_area(fa), area_b = nf::face_area(fb);
    nmg_isect_two_generic_faces(fa, fb, nullptr, &tol);
    check("after");
    EXPECT_EQ(verts_of(m), 10u);
    struct vertex *p = vertex_at(1, 0, 0), *q = vertex_at(1, 2, 0);
    ASSERT_TRUE(p && q);
    EXPECT_TRUE(use_in_fu(fa, p) && use_in_fu(fb, p));
    EXPECT_TRUE(use_in_fu(fa, q) && use_in_fu(fb, q));
    EXPECT_TRUE(shared_edge(p, q, fa, fb));
    EXPECT_NEAR(nf::face_area(fa), area_a, 1e-9);
    EXPECT_NEAR(nf::face_area(fb), area_b, 1e-9);
    EXPECT_EQ(ic::crack_faults(s, s2, tol.dist), "");
    EXPECT_EQ(ic::crack_faults(s2, s, tol.dist), "");
}

TEST_F(IsectFaces, CrossingAtAnEndReusesTheVertexAndAddsOnlyItsUse)
{
    struct faceuse *fa = poly(s, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } });
    std::vector<struct vertex *> tv;
    struct faceuse *fb = poly(s2, { { 1, 1, 0 }, { 1.5, 1, 1 }, { 0.5, 1, 1 } }, &tv);
    nmg_isect_two_generic_faces(fa, fb, nullptr, &tol);
    check("after");
    EXPECT_EQ(verts_of(m), 7u);
    struct vertexuse *vu = use_in_fu(fa, tv[0]);
    ASSERT_NE(vu, nullptr);
    EXPECT_EQ(*vu->up.magic_p, NMG_LOOPUSE_MAGIC);
    EXPECT_EQ(vu->up.lu_p->orientation, OT_BOOLPLACE);
    EXPECT_EQ(edges_in(fa), 4u);
    EXPECT_EQ(ic::crack_faults(s2, s, tol.dist), "");
}

TEST_F(IsectFaces, AVertexOnTheOtherFacesEdgeBreaksThatEdgeOnly)
{
    struct faceuse *fa = poly(s, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } });
    std::vector<struct vertex *> tv;
    struct faceuse *fb = poly(s2, { { 1, 0, 0 }, { 1, 1, 1 }, { 1, 1, -1 } }, &tv);
    nmg_isect_two_generic_faces(fa, fb, nullptr, &tol);
    check("after");
    EXPECT_EQ(verts_of(m), 8u);
    struct vertex *mid = vertex_at(1, 1, 0);
    ASSERT_NE(mid, nullptr);
    EXPECT_NE(use_in_fu(fa, tv[0]), nullptr);
    EXPECT_TRUE(shared_edge(tv[0], mid, fa, fb));
    EXPECT_EQ(ic::crack_faults(s, s2, tol.dist), "");
    EXPECT_EQ(ic::crack_faults(s2, s, tol.dist), "");
}

TEST_F(IsectFaces, FacesApartOrOnOneSideStayUnchanged)
{
    struct faceuse *fa = poly(s, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } });
    /* tilted, wholly above the plane: misses */
    struct faceuse *fb = poly(s2, { { 0, 0, 1 }, { 2, 0, 2 }, { 2, 2, 2 }, { 0, 2, 1 } });
    EXPECT_EQ(nmg_plane_misses_fu(fa, fb, &tol), 1);
    nmg_isect_two_generic_faces(fa, fb, nullptr, &tol);
    EXPECT_EQ(verts_of(m), 8u);
    /* a vertex exactly at dist from the plane counts as on it */
    struct faceuse *fc = poly(s2, { { 1, 1, tol.dist }, { 1.5, 1, 1 }, { 0.5, 1, 1 } });
    EXPECT_EQ(nmg_plane_misses_fu(fa, fc, &tol), 0);
    check("after");
}

/* An edge grazing the face's plane (tilted by less than the tolerance over
 * the face) meets two of its edges: it must be broken at both, which only
 * works from its far end back. */
TEST_F(IsectFaces, SeveralCrossingsAlongOneEdgeAreAllBrokenIn)
{
    struct faceuse *sq = poly(s2, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } });
    struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
    at(eu->vu_p->v_p, -1, 1, -0.0002);
    at(eu->eumate_p->vu_p->v_p, 3, 1, 0.0002);
    nmg_edge_g(eu);
    struct ku_ptbl verts;
    nmg_vertex_tabulate(&verts, &sq->l.magic, nullptr);
    is.fu2 = sq;
    nmg_isect_eu_fu(&is, &verts, eu, sq, nullptr);
    ku_ptbl_free(&verts);
    check("after");
    EXPECT_EQ(nf::count(&s->eu_hd), 6u);
    EXPECT_EQ(edges_in(sq), 6u);
    point_t p0 = { 0, 1, 0 }, p2 = { 2, 1, 0 };
    struct vertex *v0 = nmg_find_pnt_in_model(m, p0, &tol), *v2 = nmg_find_pnt_in_model(m, p2, &tol);
    ASSERT_TRUE(v0 && v2);
    EXPECT_NE(nmg_find_v_in_shell(v0, s, 1), nullptr);
    EXPECT_NE(nmg_find_v_in_shell(v2, s, 1), nullptr);
    EXPECT_NE(use_in_fu(sq, v0), nullptr);
    EXPECT_NE(use_in_fu(sq, v2), nullptr);
}

} // namespace
