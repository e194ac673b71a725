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
    /* A wire edge of shell s from a to b, run against fu alone. */
    struct edgeuse *wire_edge_against(struct faceuse *fu, const nf::P3 &a, const nf::P3 &b)
    {
        struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
        at(eu->vu_p->v_p, a.x, a.y, a.z);
        at(eu->eumate_p->vu_p->v_p, b.x, b.y, b.z);
        nmg_edge_g(eu);
        struct ku_ptbl verts;
        nmg_vertex_tabulate(&verts, &fu->l.magic, nullptr);
        is.fu2 = fu;
        nmg_isect_eu_fu(&is, &verts, eu, fu, nullptr);
        ku_ptbl_free(&verts);
        return eu;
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
    wire_edge_against(sq, { -1, 1, -0.0002 }, { 3, 1, 0.0002 });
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

/* An edge at a shallow angle to a face's plane whose crossing lies inside
 * the face, farther than dist from everything the tolerant tests snap it
 * to: an end within dist of the plane but just outside the face, or a
 * vertex of the face that the segment test finds on the edge but the edge
 * breaker does not.  The crossing must be made (the edge broken there, the
 * vertex used by the face), or the face is never cut along the line that
 * meets it there.  Both pairs are taken from tessellated spheres that
 * failed to subtract. */
struct ShallowCase {
    const char *name;
    std::vector<nf::P3> face;
    nf::P3 a, b;
};

/* Where segment a-b crosses the plane through pts (Newell normal about the
 * points' centre). */
static nf::P3 plane_crossing(const std::vector<nf::P3> &pts, const nf::P3 &a, const nf::P3 &b)
{
    double n[3] = { 0, 0, 0 }, c[3] = { 0, 0, 0 };
    for (size_t i = 0; i < pts.size(); i++) {
        const nf::P3 &p = pts[i], &q = pts[(i + 1) % pts.size()];
        n[0] += (p.y - q.y) * (p.z + q.z);
        n[1] += (p.z - q.z) * (p.x + q.x);
        n[2] += (p.x - q.x) * (p.y + q.y);
        c[0] += p.x / pts.size();
        c[1] += p.y / pts.size();
        c[2] += p.z / pts.size();
    }
    double da = n[0] * (a.x - c[0]) + n[1] * (a.y - c[1]) + n[2] * (a.z - c[2]);
    double db = n[0] * (b.x - c[0]) + n[1] * (b.y - c[1]) + n[2] * (b.z - c[2]);
    double t = da / (da - db);
    return { a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z) };
}

TEST_F(IsectFaces, AShallowCrossingInsideTheFaceIsMadeWhereverTheTestsSnapIt)
{
    const ShallowCase cases[] = {
        { "an end within dist of the plane, 8 um beyond the face's edge",
          { { -0.47365985535418875, -0.68356102149769971, 0.54098051815891202 },
            { -0.42514880280187461, -0.71078063913728051, 0.57591835754493215 },
            { -0.43209096263374008, -0.69317311760494638, 0.57607464822356635 },
            { -0.4416196568074191, -0.6690053237336554, 0.57628917023328252 } },
          { -0.44288003726140801, -0.67135349824922186, 0.59425731209962052 },
          { -0.44872075726158556, -0.69772335767810789, 0.55841901664697635 } },
        { "a face vertex 27 um beyond dist of the edge, met by the segment test",
          { { 0.65398682328566005, 0.046210179711445198, -0.75509327520496883 },
            { 0.68141317110995059, 0.07578756041669879, -0.72796451556649822 },
            { 0.68268471837854361, 0.066622942253993123, -0.72727795135995432 },
            { 0.68967783288129003, 0.019447308118145924, -0.72385515749984486 } },
          { 0.6826854802255734, 0.067134063989174125, -0.7267315026530542 },
          { 0.64202200572595591, 0.052840467546552444, -0.77952554876845748 } },
    };
    for (const ShallowCase &c : cases) {
        SCOPED_TRACE(c.name);
        struct faceuse *fu = poly(s2, c.face);
        wire_edge_against(fu, c.a, c.b);
        check("after");
        nf::P3 x = plane_crossing(c.face, c.a, c.b);
        struct vertex *v = vertex_at(x.x, x.y, x.z);
        EXPECT_NE(v, nullptr) << "no vertex at the crossing";
        EXPECT_EQ(nf::count(&s->eu_hd), 4u) << "the edge is broken once";
        EXPECT_TRUE(v && nmg_find_v_in_shell(v, s, 1));
        EXPECT_TRUE(v && use_in_fu(fu, v));
        EXPECT_EQ(edges_in(fu), 4u) << "the face's own edges stay whole";
        while (!ku_list_is_empty(&s->eu_hd))
            nmg_keu(NMG_LIST_FIRST(struct edgeuse, &s->eu_hd));
        nmg_kfu(fu);
        check("cleared");
    }
}

} // namespace
