/* Splitting and breaking edges, inserting zero-length edges, and merging a
 * broken edge back. */
#include <algorithm>
#include <vector>

#include "nmg_fixture.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"

namespace {

int pairs_of(const struct edge *e)
{
    int n = 0;
    const struct edgeuse *eu = e->eu_p;
    do {
        n++;
        eu = eu->eumate_p->radial_p;
    } while (eu != e->eu_p && n < 1000);
    return n;
}

std::vector<struct vertex *> loop_verts(const struct loopuse *lu)
{
    std::vector<struct vertex *> out;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) out.push_back(eu->vu_p->v_p);
    return out;
}

/* The loop rotated to start at v (v must be in it). */
std::vector<struct vertex *> from(std::vector<struct vertex *> l, const struct vertex *v)
{
    while (l.front() != v)
        std::rotate(l.begin(), l.begin() + 1, l.end());
    return l;
}

} // namespace

/* Three quadrilaterals on the side A-B: two share it through nmg_cmface,
 * the third is joined onto it. */
class Split : public NmgModel {
  protected:
    struct shell *s = nullptr;
    struct vertex *g[8] = {};
    struct faceuse *fu[3] = {};
    struct edgeuse *side[3] = {}; /* each face's use of A-B or B-A */
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
        struct vertex **q0[4] = { &g[0], &g[1], &g[2], &g[3] };
        struct vertex **q1[4] = { &g[1], &g[0], &g[4], &g[5] };
        struct vertex **q2[4] = { &g[0], &g[1], &g[6], &g[7] };
        fu[0] = nmg_cmface(s, q0, 4);
        fu[1] = nmg_cmface(s, q1, 4);
        fu[2] = nmg_cmface(s, q2, 4);
        const double p[8][3] = { { 0, 0, 0 },  { 1, 0, 0 },  { 1, 1, 0 }, { 0, 1, 0 },
                                 { 0, -1, 0 }, { 1, -1, 0 }, { 1, 0, 1 }, { 0, 0, 1 } };
        for (int i = 0; i < 8; i++)
            at(g[i], p[i][0], p[i][1], p[i][2]);
        for (int f = 0; f < 3; f++)
            side[f] = NMG_LIST_FIRST(struct edgeuse,
                                     &NMG_LIST_FIRST(struct loopuse, &fu[f]->lu_hd)->down_hd);
        nmg_je(side[0], side[2]->eumate_p); /* uses alternate round the fan */
        check("three faces on A-B");
        ASSERT_EQ(pairs_of(side[0]->e_p), 3);
    }
};

TEST_F(Split, OnePairSplitLeavesTheOtherFacesOnTheEdge)
{
    struct edge *e = side[0]->e_p;
    struct edgeuse *neu = nmg_eusplit(nullptr, side[1], 0);
    check("one pair split");
    struct vertex *v = neu->vu_p->v_p;
    EXPECT_EQ(pairs_of(e), 2);
    EXPECT_EQ(side[0]->e_p, e);
    EXPECT_NE(side[1]->e_p, e);
    EXPECT_EQ(pairs_of(side[1]->e_p), 1);
    /* face 1 runs B, V, A; its mate loop A, V, B */
    EXPECT_EQ(from(loop_verts(NMG_LIST_FIRST(struct loopuse, &fu[1]->lu_hd)), g[1])[1], v);
    EXPECT_EQ(neu->eumate_p->vu_p->v_p, g[0]);
}

TEST_F(Split, WholeEdgeSplitKeepsEveryFaceOnTwoEdges)
{
    struct edgeuse *neu = nmg_esplit(nullptr, side[0], 1);
    check("edge split");
    struct vertex *v = neu->vu_p->v_p;
    EXPECT_EQ(neu->eumate_p->vu_p->v_p, g[1]);  /* V to B */
    EXPECT_EQ(side[0]->eumate_p->vu_p->v_p, v); /* the given use runs A to V */
    EXPECT_EQ(pairs_of(side[0]->e_p), 3);
    EXPECT_EQ(pairs_of(neu->e_p), 3);
    nw::Census c = nw::census(m);
    EXPECT_EQ(c.count("edge"), 11u); /* 4 + 3 + 3 before, one more */
    for (int f = 0; f < 3; f++) {
        std::vector<struct vertex *> l =
            from(loop_verts(NMG_LIST_FIRST(struct loopuse, &fu[f]->lu_hd)), g[0]);
        bool a_v_b = l[1] == v && l[2] == g[1];
        bool b_v_a = l.back() == v && l[l.size() - 2] == g[1];
        EXPECT_TRUE(a_v_b || b_v_a) << "face " << f;
    }
}

TEST_F(Split, BreakKeepsOneLineAndUnbreakRestoresTheEdge)
{
    nmg_edge_g(side[0]);
    struct ku_ptbl t;
    nmg_edge_tabulate(&t, &s->l.magic, nullptr);
    for (int64_t i = 0; i < t.end; i++) {
        struct edge *e = (struct edge *)t.buffer[i];
        if (!e->eu_p->g.magic_p)
            nmg_edge_g(e->eu_p);
    }
    ku_ptbl_free(&t);
    check("lines");
    long edges = (long)nw::census(m).count("edge");
    struct edge_g_lseg *line = side[0]->g.lseg_p;
    struct edgeuse *neu = nmg_ebreak(nullptr, side[0]);
    check("broken");
    EXPECT_EQ(neu->g.lseg_p, line);
    EXPECT_EQ(side[0]->g.lseg_p, line);
    EXPECT_EQ(ku_list_len(&line->eu_hd2), 12u); /* three pairs on each piece */
    EXPECT_EQ(nmg_unbreak_edge(side[0]), 0);
    check("unbroken");
    EXPECT_EQ((long)nw::census(m).count("edge"), edges);
    EXPECT_EQ(side[0]->eumate_p->vu_p->v_p, g[1]);
    EXPECT_EQ(pairs_of(side[0]->e_p), 3);
    EXPECT_EQ(ku_list_len(&line->eu_hd2), 6u);
}

TEST_F(Split, UnbreakRefusesWhatItCannotMerge)
{
    EXPECT_EQ(nmg_unbreak_edge(side[0]), -1); /* no geometry */
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    at(w->vu_p->v_p, 5, 0, 0);
    at(w->eumate_p->vu_p->v_p, 6, 0, 0);
    nmg_edge_g(w);
    EXPECT_EQ(nmg_unbreak_edge(w), -2); /* two uses only */
    /* a split without sharing leaves the pieces on two lines */
    nmg_eusplit(nullptr, w, 0);
    check("wire split");
    EXPECT_EQ(nmg_unbreak_edge(w), -2);
    /* a closed edge broken: the two ends are one vertex */
    struct vertex *a = nullptr, *b = nullptr;
    struct vertex **two[2] = { &a, &b };
    struct faceuse *f2 = nmg_cmface(s, two, 2);
    at(a, 0, 5, 0);
    at(b, 1, 5, 0);
    struct edgeuse *e0 =
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &f2->lu_hd)->down_hd);
    nmg_edge_g(e0);
    check("closed edge");
    EXPECT_EQ(nmg_unbreak_edge(e0), -9);
    /* a third edge of other geometry at the middle vertex */
    nmg_edge_g(side[0]);
    struct edgeuse *neu = nmg_ebreak(nullptr, side[0]);
    struct vertex *mid = neu->vu_p->v_p;
    at(mid, 0.5, 0, 0);
    struct edgeuse *spur = nmg_me(mid, nullptr, s);
    at(spur->eumate_p->vu_p->v_p, 0.5, 0, 3);
    nmg_edge_g(spur);
    check("spur");
    EXPECT_EQ(nmg_unbreak_edge(side[0]), -5);
    check("after refusals");
}

TEST_F(Split, RefusalsNameTheSplitter)
{
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_esplit(g[0], side[0], 1); }),
              "nmg_esplit() new vertex is already an edge vertex\n");
    EXPECT_NE(log.text.find("WARNING: nmg_esplit(v="), std::string::npos);
    EXPECT_EQ(fatal_of([&] { nmg_e2break(side[0], side[0]->radial_p); }),
              "nmg_esplit() new vertex is already an edge vertex\n");
    check("after a refused double break");
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    EXPECT_EQ(fatal_of([&] { nmg_eins(w); }), "nmg_eins() Cannot yet insert null edge in shell\n");
    check("after refusals");
}

TEST_F(Split, ZeroLengthInsertAndWireBreaks)
{
    struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu[0]->lu_hd);
    struct edgeuse *z = nmg_eins(side[0]);
    check("inserted");
    EXPECT_EQ(z->vu_p->v_p, g[0]);
    EXPECT_EQ(z->eumate_p->vu_p->v_p, g[0]);
    EXPECT_EQ(z->l.forw, &side[0]->l);
    EXPECT_EQ(loop_verts(lu).size(), 5u);

    /* a wire edge split without sharing: the piece from A keeps the line */
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    struct vertex *wa = w->vu_p->v_p, *wb = w->eumate_p->vu_p->v_p;
    at(wa, 5, 0, 0);
    at(wb, 6, 0, 0);
    nmg_edge_g(w);
    struct edge_g_lseg *line = w->g.lseg_p;
    struct edgeuse *piece = nmg_eusplit(nullptr, w, 0);
    check("wire split");
    EXPECT_EQ(w->g.lseg_p, line);
    EXPECT_EQ(w->eumate_p->g.lseg_p, line);
    EXPECT_EQ(piece->g.magic_p, nullptr);
    EXPECT_EQ(piece->eumate_p->vu_p->v_p, wb);

    /* breaking a wire edge: the given use keeps A-V, the result is V-B on
     * an edge of its own, both on the line */
    struct edgeuse *w2 = nmg_me(nullptr, nullptr, s);
    struct vertex *a2 = w2->vu_p->v_p, *b2 = w2->eumate_p->vu_p->v_p;
    at(a2, 7, 0, 0);
    at(b2, 9, 0, 0);
    nmg_edge_g(w2);
    struct vertex *mid = nmg_me(nullptr, nullptr, s)->vu_p->v_p;
    at(mid, 8, 0, 0);
    struct edgeuse *vb = nmg_ebreak(mid, w2);
    check("wire broken");
    EXPECT_EQ(w2->vu_p->v_p, a2);
    EXPECT_EQ(w2->eumate_p->vu_p->v_p, mid);
    EXPECT_EQ(vb->vu_p->v_p, mid);
    EXPECT_EQ(vb->eumate_p->vu_p->v_p, b2);
    EXPECT_NE(vb->e_p, w2->e_p);
    EXPECT_EQ(vb->g.magic_p, w2->g.magic_p);
}

TEST_F(Split, BreakerJoinsOtherEdgesOfThePieces)
{
    /* a wire edge from A to the break point V lies along the first piece */
    struct vertex *v = nmg_me(g[0], nullptr, s)->eumate_p->vu_p->v_p;
    at(v, 0.5, 0, 0);
    nmg_edge_g(side[0]);
    for (int f = 0; f < 3; f++)
        ASSERT_EQ(nmg_fu_planeeqn(fu[f], &tol), 0);
    check("wire to the break point");
    struct edgeuse *neu = nmg_ebreaker(v, side[0], &tol);
    check("broken and joined");
    EXPECT_EQ(neu->vu_p->v_p, v);
    /* three face pairs and the wire pair on A-V */
    EXPECT_EQ(pairs_of(side[0]->e_p), 4);
    EXPECT_EQ(pairs_of(neu->e_p), 3);
}
