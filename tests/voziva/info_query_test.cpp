/* Finding and testing topology on a closed box and small faces, the
 * tabulators' edge cases, and the dumps of the faces around an edge. */
#include <math.h>

#include <algorithm>
#include <array>
#include <vector>

#include "nmg_fixture.h"
#include "voziva/nmg_ck.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_pr.h"
#include "voziva/nmg_shell.h"

class Query : public NmgModel {
  protected:
    struct shell *s = nullptr;
    struct vertex *v[8] = {};
    struct faceuse *fu[6] = {};
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
    /* The unit box of the face-maker tests, with planes. */
    void box()
    {
        const int quad[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
                                 { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
        for (int f = 0; f < 6; f++) {
            struct vertex **vp[4];
            for (int k = 0; k < 4; k++)
                vp[k] = &v[quad[f][k]];
            fu[f] = nmg_cmface(s, vp, 4);
        }
        for (int i = 0; i < 8; i++)
            at(v[i], i & 1, (i >> 1) & 1, (i >> 2) & 1);
        for (int f = 0; f < 6; f++)
            ASSERT_EQ(nmg_fu_planeeqn(fu[f], &tol), 0);
        check("box");
    }
    struct faceuse *poly(std::initializer_list<std::array<double, 3>> pts)
    {
        std::vector<struct vertex *> vs(pts.size(), nullptr);
        std::vector<struct vertex **> vp;
        for (auto &p : vs)
            vp.push_back(&p);
        struct faceuse *f = nmg_cmface(s, vp.data(), (int)vp.size());
        size_t i = 0;
        for (auto &p : pts)
            at(vs[i++], p[0], p[1], p[2]);
        return f;
    }
    static struct edgeuse *first_eu(struct faceuse *f)
    {
        return NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &f->lu_hd)->down_hd);
    }
    static struct faceuse *fu_of(const struct edgeuse *eu)
    {
        return nmg_find_fu_of_eu(eu);
    }
};

TEST_F(Query, EdgeSearchesOnABox)
{
    box();
    /* v0 - v2 is an edge of the bottom and of the x = 0 face */
    struct edgeuse *eu = nmg_find_e(v[0], v[2], nullptr, nullptr);
    ASSERT_NE(eu, nullptr);
    /* the use from v0 lies in an OPPOSITE faceuse: its mate is the answer */
    EXPECT_EQ(eu->vu_p->v_p, v[2]);
    EXPECT_EQ(eu->eumate_p->vu_p->v_p, v[0]);
    EXPECT_EQ(fu_of(eu)->orientation, OT_SAME);
    EXPECT_EQ(nmg_find_e(v[0], v[2], nullptr, eu->e_p), nullptr);
    EXPECT_EQ(nmg_find_e(v[0], v[7], nullptr, nullptr), nullptr);
    /* shared edges are not dangling */
    EXPECT_EQ(nmg_findeu(v[0], v[2], s, nullptr, 1), nullptr);
    EXPECT_NE(nmg_findeu(v[0], v[2], s, nullptr, 0), nullptr);
    /* in a given faceuse, the OPPOSITE one gives the mate of its use */
    struct faceuse *bottom_mate = fu[0]->fumate_p;
    struct edgeuse *in = nmg_find_eu_in_face(v[2], v[0], bottom_mate, nullptr, 0);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(fu_of(in), fu[0]); /* the mate lies in the OT_SAME use */
    EXPECT_EQ(fu_of(in->eumate_p), bottom_mate);
    EXPECT_EQ(nmg_find_ot_same_eu_of_e(eu->e_p)->e_p, eu->e_p);
    EXPECT_EQ(fu_of(nmg_find_ot_same_eu_of_e(eu->e_p))->orientation, OT_SAME);
    /* the next face of the shell round the edge, and a matching edge */
    struct edgeuse *next = nmg_radial_face_edge_in_shell(eu);
    EXPECT_NE(fu_of(next)->f_p, fu_of(eu)->f_p);
    EXPECT_EQ(next->e_p, eu->e_p);
    EXPECT_EQ(nmg_find_matching_eu_in_s(eu, s)->e_p, eu->e_p);
    check("searched");
}

TEST_F(Query, DanglingEdgeOfASingleFace)
{
    struct faceuse *t = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } });
    struct edgeuse *e0 = first_eu(t);
    struct vertex *a = e0->vu_p->v_p, *b = e0->eumate_p->vu_p->v_p;
    EXPECT_EQ(nmg_findeu(a, b, s, nullptr, 1), e0);
    /* asked from b to a it finds the use in the mate faceuse and hands
     * back its mate, the OT_SAME use */
    EXPECT_EQ(nmg_findeu(b, a, s, nullptr, 1), e0);
    EXPECT_EQ(nmg_findeu(a, b, s, e0, 1), nullptr);
    struct shell *s2 = nmg_msv(s->r_p);
    EXPECT_EQ(nmg_findeu(a, b, s2, nullptr, 0), nullptr);
    EXPECT_EQ(nmg_find_matching_eu_in_s(e0, s2), nullptr);
}

TEST_F(Query, PointLocationAtTheToleranceBoundary)
{
    struct faceuse *t = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } });
    struct loopuse *wl = nmg_mlv(&s->l.magic, nullptr, OT_SAME); /* no coordinates */
    (void)wl;
    /* a tolerance whose dist_sq is exact: 0.5 squared */
    struct kn_tol half = { KN_TOL_MAGIC, 0.5, 0.25, 1e-6, 0.999999 };
    struct vertex *o = first_eu(t)->vu_p->v_p, *b = first_eu(t)->eumate_p->vu_p->v_p;
    point_t on = { -0.5, 0, 0 }, off = { -0.5000001, 0, 0 };
    EXPECT_EQ(nmg_find_pnt_in_shell(s, on, &half), o);
    EXPECT_EQ(nmg_find_pnt_in_shell(s, off, &half), nullptr);
    EXPECT_EQ(nmg_find_pnt_in_model(m, on, &half), o);
    point_t origin = { 0, 0, 0 };
    EXPECT_EQ(nmg_find_pnt_in_face(t, origin, &tol)->v_p->vg_p->coord[0], 0);
    /* a vertex without coordinates never matches */
    EXPECT_EQ(nmg_find_pnt_in_lu(wl, origin, &tol), nullptr);
    /* membership */
    EXPECT_TRUE(nmg_is_vertex_in_facelist(b, &s->fu_hd));
    EXPECT_TRUE(nmg_is_edge_in_facelist(first_eu(t)->e_p, &s->fu_hd));
    EXPECT_TRUE(nmg_is_loop_in_facelist(NMG_LIST_FIRST(struct loopuse, &t->lu_hd)->l_p, &s->fu_hd));
    EXPECT_FALSE(nmg_is_loop_in_facelist(wl->l_p, &s->fu_hd));
    struct vertex *lone = NMG_LIST_FIRST(struct vertexuse, &wl->down_hd)->v_p;
    EXPECT_FALSE(nmg_is_vertex_in_looplist(lone, &s->lu_hd, 0));
    EXPECT_TRUE(nmg_is_vertex_in_looplist(lone, &s->lu_hd, 1));
    EXPECT_EQ(nmg_find_v_in_face(b, t)->v_p, b);
    EXPECT_EQ(nmg_find_v_in_shell(lone, s, 1), nullptr);
    EXPECT_NE(nmg_find_v_in_shell(lone, s, 0), nullptr);
}

TEST_F(Query, CracksAndSelfTouchingLoops)
{
    struct vertex *a = nullptr, *b = nullptr;
    struct vertex **aba[2] = { &a, &b };
    struct faceuse *crack = nmg_cmface(s, aba, 2);
    EXPECT_EQ(nmg_loop_is_a_crack(NMG_LIST_FIRST(struct loopuse, &crack->lu_hd)), 1);
    struct faceuse *t = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } });
    EXPECT_EQ(nmg_loop_is_a_crack(NMG_LIST_FIRST(struct loopuse, &t->lu_hd)), 0);
    EXPECT_EQ(nmg_loop_touches_self(NMG_LIST_FIRST(struct loopuse, &t->lu_hd)), nullptr);
    struct loopuse *wire = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    nmg_meonvu(NMG_LIST_FIRST(struct vertexuse, &wire->down_hd));
    EXPECT_EQ(nmg_loop_is_a_crack(wire), 0);
    /* a loop through S twice touches itself at S */
    struct vertex *S = nullptr, *N = nullptr, *E = nullptr;
    struct vertex **bow[4] = { &S, &N, &S, &E };
    struct faceuse *f = nmg_cmface(s, bow, 4);
    struct vertexuse *touch = nmg_loop_touches_self(NMG_LIST_FIRST(struct loopuse, &f->lu_hd));
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(touch->v_p, S);
    check("cracks");
}

TEST_F(Query, InwardVectorsAndAngles)
{
    /* counter-clockwise about +Z: the edge (0,0)-(1,0) points inward +Y */
    struct faceuse *t = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } });
    ASSERT_EQ(nmg_fu_planeeqn(t, &tol), 0);
    vect_t left;
    ASSERT_EQ(nmg_find_eu_leftvec(left, first_eu(t)), 0);
    EXPECT_DOUBLE_EQ(left[0], 0);
    EXPECT_DOUBLE_EQ(left[1], 1);
    EXPECT_DOUBLE_EQ(left[2], 0);
    ASSERT_EQ(nmg_find_eu_left_raw(left, first_eu(t)), 0);
    EXPECT_DOUBLE_EQ(left[1], 1);
    /* the OPPOSITE use runs back along it and also points into the face */
    ASSERT_EQ(nmg_find_eu_leftvec(left, first_eu(t)->eumate_p), 0);
    EXPECT_DOUBLE_EQ(left[1], 1);
    /* angle of the face around the edge in a frame along it */
    vect_t x, y, z;
    nmg_eu_2vecs_perp(x, y, z, first_eu(t), &tol);
    EXPECT_DOUBLE_EQ(z[0], 1);
    double ang = nmg_measure_fu_angle(first_eu(t), x, y, z);
    double xl = sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    EXPECT_NEAR(cos(ang), (left[0] * x[0] + left[1] * x[1] + left[2] * x[2]) / xl, 1e-12);
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    EXPECT_DOUBLE_EQ(nmg_measure_fu_angle(w, x, y, z), -M_PI);
    EXPECT_EQ(nmg_find_eu_leftvec(left, w), -1);
    at(w->vu_p->v_p, 0, 0, 5);
    at(w->eumate_p->vu_p->v_p, 0, 0, 5.0001);
    EXPECT_EQ(fatal_of([&] { nmg_eu_2vecs_perp(x, y, z, w, &tol); }),
              "nmg_eu_2vecs_perp(): 0-length edge (geometry)\n");
    check("angles");
}

TEST_F(Query, InwardVectorOfAnEdgeAlongTheNormal)
{
    /* plane z = 0 forced on a loop whose first edge runs along +Z */
    struct faceuse *f = poly({ { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 1 }, { -1, 0, 0 } });
    plane_t pz = { 0, 0, 1, 0 };
    nmg_face_g(f, pz);
    vect_t left;
    kt::LogCapture log;
    ASSERT_EQ(nmg_find_eu_leftvec(left, first_eu(f)), 0);
    EXPECT_NE(log.text.find("parallel to normal"), std::string::npos);
    /* forward: (0,1,0) gives (-1,0,0); backward: (1,0,0) gives (0,1,0) */
    EXPECT_NEAR(left[0], -M_SQRT1_2, 1e-12);
    EXPECT_NEAR(left[1], M_SQRT1_2, 1e-12);
    EXPECT_NEAR(left[2], 0, 1e-12);
    /* every other edge along the normal too */
    struct faceuse *g = poly({ { 3, 0, 0 }, { 3, 0, 1 } });
    nmg_face_g(g, pz);
    EXPECT_EQ(fatal_of([&] { nmg_find_eu_leftvec(left, first_eu(g)); }),
              "Cannot find edge that is not parallel to face normal!!!\n");
    check("along the normal");
}

TEST_F(Query, PlaneSharingAndExtents)
{
    point_t mn, mx;
    struct model *empty = nmg_mm();
    nmg_model_bb(mn, mx, empty);
    EXPECT_EQ(mn[0], 1e73);
    EXPECT_EQ(mx[2], -1e73);
    nmg_km(empty);
    struct faceuse *a = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } });
    struct faceuse *b = poly({ { 5, 0, 0 }, { 6, 0, 0 }, { 5, 1, 0 } });
    ASSERT_EQ(nmg_fu_planeeqn(a, &tol), 0);
    ASSERT_EQ(nmg_fu_planeeqn(b, &tol), 0);
    EXPECT_EQ(nmg_find_fu_with_fg_in_s(s, a), nullptr);
    nmg_jfg(a->f_p, b->f_p);
    EXPECT_EQ(nmg_find_fu_with_fg_in_s(s, a), b);
    EXPECT_EQ(nmg_find_fu_with_fg_in_s(s, a->fumate_p), b->fumate_p);
    struct ku_ptbl t;
    nmg_tabulate_face_g_verts(&t, a->f_p->g.plane_p);
    EXPECT_EQ(t.end, 6);
    ku_ptbl_free(&t);
    nmg_region_a(s->r_p, &tol);
    nmg_model_bb(mn, mx, m);
    EXPECT_EQ(mn[0], s->r_p->ra_p->min_pt[0]);
    EXPECT_EQ(mx[0], s->r_p->ra_p->max_pt[0]);
    /* an edge on a's line */
    struct edgeuse *ea = first_eu(a);
    if (!ea->g.magic_p)
        nmg_edge_g(ea);
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    at(w->vu_p->v_p, 7, 0, 0);
    at(w->eumate_p->vu_p->v_p, 9, 0, 0.0001);
    EXPECT_EQ(nmg_2eu_g_coincident(ea, w, &tol), 1);
    at(w->eumate_p->vu_p->v_p, 9, 0, 0.001);
    EXPECT_EQ(nmg_2eu_g_coincident(ea, w, &tol), 0);
    check("planes shared");
}

/* A plane shared by faces of another shell: the first of them in that
 * shell's list answers, in the sense of the asking faceuse, whichever way
 * each face is turned and however many share the plane. */
TEST_F(Query, PlaneSharedWithFacesOfAnotherShell)
{
    auto tri = [&](struct shell *sh, double x) {
        std::vector<struct vertex *> vs(3, nullptr);
        std::vector<struct vertex **> vp;
        for (auto &p : vs)
            vp.push_back(&p);
        struct faceuse *f = nmg_cmface(sh, vp.data(), 3);
        at(vs[0], x, 0, 0);
        at(vs[1], x + 1, 0, 0);
        at(vs[2], x, 1, 0);
        EXPECT_EQ(nmg_fu_planeeqn(f, &tol), 0);
        return f;
    };
    auto sense = [](const struct faceuse *fu) {
        return (fu->f_p->flip != 0) != (fu->orientation != OT_SAME);
    };
    /* shares: which of the three faces share a's plane; turned: which are
     * reversed */
    struct Case {
        unsigned shares, turned;
    };
    const Case cases[] = { { 0, 0 }, { 2, 0 }, { 2, 2 }, { 6, 4 }, { 6, 2 }, { 7, 1 }, { 5, 5 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.shares) + "/" + std::to_string(c.turned));
        struct shell *s1 = nmg_msv(s->r_p), *s2 = nmg_msv(s->r_p);
        struct faceuse *a = tri(s1, 0);
        struct faceuse *on[3];
        for (int k = 0; k < 3; k++) {
            on[k] = tri(s2, 3.0 * k + 3);
            if (c.shares >> k & 1)
                nmg_jfg(a->f_p, on[k]->f_p);
            if (c.turned >> k & 1)
                nmg_reverse_face(on[k]);
        }
        /* the sharing face met first in s2's list */
        const struct face *want = nullptr;
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &s2->fu_hd)
        for (int k = 0; k < 3 && !want; k++)
            if ((c.shares >> k & 1) && fu->f_p == on[k]->f_p)
                want = fu->f_p;
        for (struct faceuse *ask : { a, a->fumate_p }) {
            struct faceuse *got = nmg_find_fu_with_fg_in_s(s2, ask);
            if (!want) {
                EXPECT_EQ(got, nullptr);
                continue;
            }
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->f_p, want);
            EXPECT_EQ(sense(got), sense(ask));
        }
        /* a's own shell holds nothing else on the plane */
        EXPECT_EQ(nmg_find_fu_with_fg_in_s(s1, a), nullptr);
        check("planes shared across shells");
        nmg_ks(s1);
        nmg_ks(s2);
    }
}

TEST_F(Query, TabulatorEdgeCases)
{
    /* two regions: every vertex of the first before those of the second */
    struct shell *s1 = s;
    struct nmgregion *r2 = nmg_mrsv(m); /* at the head of the model's list */
    struct shell *s2 = NMG_LIST_FIRST(struct shell, &r2->s_hd);
    struct edgeuse *a = nmg_me(nullptr, nullptr, s1);
    struct edgeuse *b = nmg_me(nullptr, nullptr, s2);
    struct ku_ptbl t;
    nmg_vertex_tabulate(&t, &m->magic, nullptr);
    ASSERT_EQ(t.end, 4);
    EXPECT_EQ(t.buffer[0], b->vu_p->v_p);
    EXPECT_EQ(t.buffer[3], a->eumate_p->vu_p->v_p);
    ku_ptbl_free(&t);
    /* a vertex start: the model is found, then the visitor refuses */
    EXPECT_EQ(fatal_of([&] { nmg_vertex_tabulate(&t, &a->vu_p->v_p->magic, nullptr); }),
              "nmg_visit()\n");
    ku_ptbl_free(&t);
    /* four uses of two edges on one line */
    at(a->vu_p->v_p, 0, 0, 0);
    at(a->eumate_p->vu_p->v_p, 2, 0, 0);
    nmg_edge_g(a);
    struct vertex *mid = nmg_me(nullptr, nullptr, s1)->vu_p->v_p;
    at(mid, 1, 0, 0);
    nmg_ebreak(mid, a);
    nmg_edgeuse_with_eg_tabulate(&t, a->g.magic_p);
    EXPECT_EQ(t.end, 4);
    ku_ptbl_free(&t);
    nmg_edge_g_tabulate(&t, &s1->l.magic, nullptr);
    EXPECT_EQ(t.end, 1);
    ku_ptbl_free(&t);
    check("tabulated");
}

/* Below a face the tabulators keep their own set of the indices met:
 * a 200-vertex face with a second loop through three of its vertices
 * gives each vertex and edge once, in the order of the loop walk, the
 * same as tabulating the shell that holds only this face. */
TEST_F(Query, TabulatorsBelowABigFaceFollowTheLoops)
{
    const int n = 200;
    std::vector<struct vertex *> vs((size_t)n, nullptr);
    std::vector<struct vertex **> vp;
    for (auto &p : vs)
        vp.push_back(&p);
    struct faceuse *f = nmg_cmface(s, vp.data(), n);
    for (int i = 0; i < n; i++)
        at(vs[(size_t)i], cos(2 * M_PI * i / n), sin(2 * M_PI * i / n), 0);
    struct vertex *hole[3] = { vs[0], vs[120], vs[60] };
    nmg_add_loop_to_face(s, f, hole, 3, OT_OPPOSITE);
    std::vector<const void *> want_v, want_eu, want_e;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &f->lu_hd)
    {
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            if (std::find(want_v.begin(), want_v.end(), eu->vu_p->v_p) == want_v.end())
                want_v.push_back(eu->vu_p->v_p);
            want_eu.push_back(eu);
            want_e.push_back(eu->e_p);
        }
    }
    ASSERT_EQ(want_v.size(), (size_t)n);
    ASSERT_EQ(want_e.size(), (size_t)n + 3);
    auto table = [](void (*tab)(struct ku_ptbl *, const uint32_t *, struct ku_list *),
                    const uint32_t *start) {
        struct ku_ptbl t;
        tab(&t, start, nullptr);
        std::vector<const void *> out(t.buffer, t.buffer + t.end);
        ku_ptbl_free(&t);
        return out;
    };
    EXPECT_EQ(table(nmg_vertex_tabulate, &f->l.magic), want_v);
    EXPECT_EQ(table(nmg_edgeuse_tabulate, &f->l.magic), want_eu);
    EXPECT_EQ(table(nmg_edge_tabulate, &f->l.magic), want_e);
    EXPECT_EQ(table(nmg_vertex_tabulate, &s->l.magic), want_v);
    EXPECT_EQ(table(nmg_edge_tabulate, &s->l.magic), want_e);
    lu = NMG_LIST_FIRST(struct loopuse, &f->lu_hd);
    want_v.resize((size_t)n);
    EXPECT_EQ(table(nmg_vertex_tabulate, &lu->l.magic), want_v);
    check("tabulated");
}

TEST_F(Query, FacesAroundAnEdge)
{
    box();
    struct edgeuse *eu = nmg_find_e(v[0], v[2], nullptr, nullptr);
    kt::LogCapture log;
    nmg_pr_fu_around_eu(eu, &tol);
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < log.text.size()) {
        size_t e = log.text.find('\n', pos);
        lines.push_back(log.text.substr(pos, e - pos));
        pos = e + 1;
    }
    ASSERT_EQ(lines.size(), 6u) << log.text;
    char want[256];
    snprintf(want, sizeof want, "nmg_pr_fu_around_eu(%p)", (void *)eu);
    EXPECT_EQ(lines[0], want);
    snprintf(want, sizeof want, "nmg_pr_fu_around_eu_vecs(eu=%p) e=%p", (void *)eu,
             (void *)eu->e_p);
    EXPECT_EQ(lines[1], want);
    /* the first radial line is the mate's, in the OPPOSITE faceuse */
    const struct edgeuse *mate = eu->eumate_p;
    snprintf(want, sizeof want, " %p, lu=%p=S, f=%p, fu=%p=O, s=%p ", (void *)mate,
             (void *)mate->up.lu_p, (void *)fu_of(mate)->f_p, (void *)fu_of(mate), (void *)s);
    EXPECT_EQ(lines[2].find(want), 0u) << lines[2];
    for (int i = 2; i < 6; i++)
        EXPECT_NE(lines[i].find(" deg"), std::string::npos);
    /* an edge shorter than the tolerance takes the fixed frame, no error */
    struct vertex *p = nullptr, *q = nullptr, *r = nullptr;
    struct vertex **tiny[3] = { &p, &q, &r };
    struct faceuse *tf = nmg_cmface(s, tiny, 3);
    at(p, 5, 5, 5);
    at(q, 5.0001, 5, 5);
    at(r, 5, 6, 5);
    plane_t pz = { 0, 0, 1, 5 };
    nmg_face_g(tf, pz);
    log.text.clear();
    EXPECT_EQ(fatal_of([&] { nmg_pr_fu_around_eu(first_eu(tf), &tol); }), "");
    EXPECT_NE(log.text.find("nmg_pr_fu_around_eu_vecs"), std::string::npos);
    check("printed");
}

TEST_F(Query, WireEdgeWithoutGeometryTakesItsFrameFromItsEnds)
{
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    at(w->vu_p->v_p, 0, 0, 0);
    at(w->eumate_p->vu_p->v_p, 0, 0, 2);
    kt::LogCapture log;
    nmg_pr_fu_around_eu(w, &tol);
    char want[128];
    snprintf(want, sizeof want, " %p, lu=(nil)=W, f=(nil), fu=(nil)=W, s=%p -180 deg\n",
             (void *)w, (void *)s);
    EXPECT_NE(log.text.find(want), std::string::npos) << log.text;
    check("wire printed");
}

TEST_F(Query, WorthlessEdgesAndVerticesOfTwoFacesOnABox)
{
    box();
    EXPECT_EQ(nmg_ck_face_worthless_edges(fu[0]), 0);
    EXPECT_EQ(fatal_of([&] { nmg_ck_v_in_2fus(v[0], fu[0], fu[2], &tol); }), "");
    EXPECT_NE(fatal_of([&] { nmg_ck_v_in_2fus(v[7], fu[0], fu[2], &tol); }), "");
    kt::LogCapture log;
    nmg_ck_vs_in_region(s->r_p, nullptr, &tol);
    EXPECT_EQ(log.text, "");
    /* lift one corner: it is off the three faces meeting there */
    at(v[7], 1, 1, 1.01);
    nmg_ck_vs_in_region(s->r_p, nullptr, &tol);
    size_t lines = 0;
    for (size_t p = log.text.find("ERROR - nmg_ck_vs_in_region: vertex "); p != std::string::npos;
         p = log.text.find("ERROR - nmg_ck_vs_in_region: vertex ", p + 1))
        lines++;
    EXPECT_EQ(lines, 1u) << log.text; /* only the top face's plane is off by 0.01 */
    at(v[7], 1, 1, 1);
    /* a loop that runs S, S, N, N has an edge from and to S */
    struct vertex *S = nullptr, *N = nullptr;
    struct vertex **vp[4] = { &S, &S, &N, &N };
    struct faceuse *f = nmg_cmface(s, vp, 4);
    log.text.clear();
    EXPECT_EQ(fatal_of([&] { nmg_ck_face_worthless_edges(f); }),
              "nmg_ck_face_worthless_edges() edge runs from&to same vertex\n");
    EXPECT_NE(log.text.find("eu="), std::string::npos);
    nmg_ck_lueu(NMG_LIST_FIRST(struct loopuse, &f->lu_hd), "bow");
    check("checked");
}
