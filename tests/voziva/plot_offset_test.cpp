/* Offset geometry of drawn edgeuses and the vlblock drawings, checked
 * against the offset formulas worked out here. */
#include <algorithm>
#include <cmath>
#include <map>

#include "kt_fatal.h"
#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "nmg_rich.h"
#include "plot_support.h"
#include "voziva/nmg_plot.h"

namespace {

/* The edgeuse of fu's first loop starting at (x, y). */
struct edgeuse *eu_from(struct faceuse *fu, double x, double y)
{
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)
    {
        const double *p = eu->vu_p->v_p->vg_p->coord;
        if (p[0] == x && p[1] == y)
            return eu;
    }
    return nullptr;
}

void expect_pt(const double *got, double x, double y, double z, const char *what)
{
    EXPECT_NEAR(got[0], x, 1e-12) << what;
    EXPECT_NEAR(got[1], y, 1e-12) << what;
    EXPECT_NEAR(got[2], z, 1e-12) << what;
}

/* Commands per colour of a vlblock, keyed 0xRRGGBB. */
std::map<uint32_t, std::vector<pt::Cmd>> by_colour(const struct kn_vlblock *vbp)
{
    std::map<uint32_t, std::vector<pt::Cmd>> out;
    for (size_t i = 0; i < vbp->nused; i++) {
        std::vector<pt::Cmd> c = pt::commands_of(&vbp->head[i]);
        if (!c.empty())
            out[vbp->rgb[i]] = c;
    }
    return out;
}

} // namespace

class PlotOffset : public NmgShellModel {
  protected:
    struct faceuse *sq = nullptr; /* the unit square's use counter-clockwise about +Z */
    std::vector<struct vertex *> v = std::vector<struct vertex *>(4, nullptr);
    const double D = 0.05;
    double o = 1.3 * 0.05 / std::sqrt(2.0), h = 0.8 * 0.05;

    void square()
    {
        struct faceuse *fu =
            nf::face(s, v, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } }, &tol);
        sq = fu->orientation == OT_SAME ? fu : fu->fumate_p;
        ASSERT_GT(sq->f_p->g.plane_p->N[2] * (sq->f_p->flip ? -1 : 1), 0.99);
        ASSERT_NE(eu_from(sq, 0, 0), nullptr);
        ASSERT_EQ(eu_from(sq, 0, 0)->eumate_p->vu_p->v_p->vg_p->coord[0], 1.0)
            << "loop must run (0,0) -> (1,0)";
    }
};

TEST_F(PlotOffset, UnitSquareCornerAndDrawnLine)
{
    square();
    ASSERT_EQ(nmg_eu_offset_dist, D);
    struct edgeuse *eu = eu_from(sq, 0, 0);
    const double n[3] = { 0, 0, 1 };
    point_t p;
    nmg_offset_eu_vert(p, eu, n, 0);
    expect_pt(p, o, o, h, "corner (0,0)");
    EXPECT_NEAR(o, 0.045962, 1e-6);
    point_t base, tip;
    nmg_eu_coords(eu, base, tip);
    expect_pt(base, o, o, h, "base");
    expect_pt(tip, 0.4 * o + 0.6 * (1 - o), o, h, "tip");
    EXPECT_NEAR(tip[0], 0.590808, 1e-6);
    /* the next edgeuse starts at (1,0): its base is offset up and left */
    nmg_eu_next_base(eu, p);
    expect_pt(p, 1 - o, o, h, "next base");
    /* the radial neighbour is the mate, in the mate faceuse (outward -Z):
     * its line runs from (1,0) towards (0,0), below the face */
    ASSERT_EQ(eu->radial_p, eu->eumate_p);
    double mb = 1 - o, mt = 0.4 * (1 - o) + 0.6 * o;
    nmg_eu_radial_point(eu, p);
    expect_pt(p, 0.8 * mt + 0.2 * mb, o, -h, "radial point");
}

TEST_F(PlotOffset, CornerWhereTheLoopTurnsBack)
{
    std::vector<struct vertex *> w(3, nullptr);
    struct faceuse *fu = nf::face(s, w, { { 0, 0, 0 }, { 2, 0, 0 }, { 0, 1, 0 } }, &tol);
    fu = fu->orientation == OT_SAME ? fu : fu->fumate_p;
    struct edgeuse *at2 = eu_from(fu, 2, 0);
    ASSERT_NE(at2, nullptr);
    struct vertex *third = at2->eumate_p->vu_p->v_p;
    struct edgeuse *into = eu_from(fu, 0, 0);
    if (into->eumate_p->vu_p->v_p != at2->vu_p->v_p)
        GTEST_SKIP() << "loop does not run through (2,0) from (0,0)";
    /* fold the loop: (0,0) -> (2,0) -> (1,0): the two edges at (2,0) run
     * in opposite directions, so the bisector vanishes */
    at(third, 1, 0, 0);
    const double n[3] = { 0, 0, 1 };
    point_t own, prev;
    nmg_offset_eu_vert(own, at2, n, 0);
    nmg_offset_eu_vert(prev, at2, n, 1);
    /* flag clear: the perpendicular of (2,0)->(1,0), N x (-x) = -y; flag
     * set: of (0,0)->(2,0), N x x = +y */
    double d = 1.3 * D;
    expect_pt(own, 2, -d, h, "own edge");
    expect_pt(prev, 2, d, h, "previous edge");
}

TEST_F(PlotOffset, WireUseOnItsEdgeAndBadParents)
{
    struct edgeuse *we = nmg_me(nullptr, nullptr, s);
    at(we->vu_p->v_p, 1, 2, 3);
    at(we->eumate_p->vu_p->v_p, 6, 2, -2);
    point_t base, tip;
    nmg_eu_coords(we, base, tip);
    expect_pt(base, 1, 2, 3, "wire base");
    expect_pt(tip, 4, 2, 0, "wire tip, 60 % along");

    uint32_t *keep = we->up.magic_p;
    we->up.magic_p = &m->magic;
    std::string msg = fatal_of([&] { nmg_eu_coords(we, base, tip); });
    we->up.magic_p = keep;
    EXPECT_NE(msg.find("nmg_eu_coords: bad edgeuse up. What's going on?"), std::string::npos);

    rich::nurbs(s);
    const struct faceuse *nf = nullptr;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    if (*fu->f_p->g.magic_p == NMG_FACE_G_SNURB_MAGIC) nf = fu;
    ASSERT_NE(nf, nullptr);
    const struct edgeuse *ne =
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &nf->lu_hd)->down_hd);
    msg = fatal_of([&] { nmg_eu_coords(ne, base, tip); });
    EXPECT_NE(msg.find("face_g_plane"), std::string::npos) << msg;
}

TEST_F(PlotOffset, VlblockDecorationByMaskAndOrientation)
{
    square();
    struct ku_list free_hd;
    ku_list_init(&free_hd);
    std::vector<char> tab((size_t)m->maxindex + 1, 0);
    struct Case {
        const struct faceuse *fu;
        int mask;
        bool decorated;
    } cases[] = {
        { sq, 0, false },           { sq, 1, true },  { sq, 2, false },
        { sq->fumate_p, 1, false }, { sq->fumate_p, 2, true }, { sq->fumate_p, 3, true },
    };
    for (const Case &c : cases) {
        struct kn_vlblock *vbp = kn_vlblock_init(&free_hd, 32);
        std::fill(tab.begin(), tab.end(), 0);
        const struct edgeuse *eu =
            NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &c.fu->lu_hd)->down_hd);
        nmg_vlblock_eu(vbp, eu, tab.data(), 10, 20, 30, c.mask, &free_hd);
        const auto col = by_colour(vbp);
        auto n_of = [&](uint32_t k) { return col.count(k) ? col.at(k).size() : 0u; };
        EXPECT_EQ(n_of(0x0a141e), 2u);
        EXPECT_EQ(n_of(0xffffff), 4u); /* the two vertices */
        EXPECT_EQ(col.size(), c.decorated ? 5u : 2u) << "mask " << c.mask;
        if (c.decorated) {
            bool same = c.fu->orientation == OT_SAME;
            /* outer loops are OT_SAME in both faceuses */
            uint32_t line = same ? 0x4bfa4b : 0x6464fa;
            uint32_t radial = same ? 0x4be64b : 0x6450fa;
            uint32_t succ = same ? 0x257d25 : 0x32327d;
            EXPECT_EQ(n_of(line), 2u);
            EXPECT_EQ(n_of(radial), 2u);
            EXPECT_EQ(n_of(succ), 2u);
        }
        /* marked: drawing it again adds nothing */
        nmg_vlblock_eu(vbp, eu, tab.data(), 10, 20, 30, c.mask, &free_hd);
        EXPECT_EQ(by_colour(vbp), col);
        kn_vlblock_free(vbp);
    }
    pt::release_chunks(&free_hd);
}

TEST_F(PlotOffset, SharedEdgeOnceAndShellColours)
{
    std::vector<struct vertex *> v(4, nullptr);
    std::vector<nf::P3> pts = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
    nf::face_ids(s, v, { 0, 1, 2 }, pts, &tol);
    nf::face_ids(s, v, { 0, 2, 3 }, pts, &tol);
    rich::wires(s);
    struct ku_list free_hd;
    ku_list_init(&free_hd);
    for (int mask : { 0, 1 }) {
        struct kn_vlblock *vbp = kn_vlblock_init(&free_hd, 32);
        nmg_vlblock_s(vbp, s, mask, &free_hd);
        auto col = by_colour(vbp);
        /* five distinct face edges, middle 80 % each, once */
        EXPECT_EQ(col[0x5064aa].size(), 10u) << mask;
        EXPECT_EQ(col.count(mask ? 0xff0000 : 0xc80000), 1u) << mask;
        EXPECT_EQ(col.count(mask ? 0xc80000 : 0xff0000), 0u) << mask;
        EXPECT_EQ(col[0xc8c800].size(), 4u) << mask; /* two wire edges */
        kn_vlblock_free(vbp);
    }
    /* a placement vertex loop draws nothing */
    struct loopuse *bp = nmg_mlv(&s->l.magic, nullptr, OT_BOOLPLACE);
    at(NMG_LIST_FIRST(struct vertexuse, &bp->down_hd)->v_p, 7, 7, 7);
    std::vector<char> tab((size_t)m->maxindex + 1, 0);
    struct kn_vlblock *vbp = kn_vlblock_init(&free_hd, 32);
    nmg_vlblock_lu(vbp, bp, tab.data(), 1, 2, 3, 0, &free_hd);
    EXPECT_TRUE(by_colour(vbp).empty());
    kn_vlblock_free(vbp);
    pt::release_chunks(&free_hd);
}

TEST_F(PlotOffset, AroundEdgeTicksAndTheirList)
{
    square();
    struct edgeuse *eu = eu_from(sq, 0, 0);
    struct ku_list free_hd;
    ku_list_init(&free_hd);
    std::vector<char> tab((size_t)m->maxindex + 1, 0);
    struct kn_vlblock *vbp = kn_vlblock_init(&free_hd, 32);
    EXPECT_EQ(nmg_vlblock_around_eu(vbp, eu, tab.data(), 0, &free_hd, &tol), nullptr);
    kn_vlblock_free(vbp);
    std::fill(tab.begin(), tab.end(), 0);
    vbp = kn_vlblock_init(&free_hd, 32);
    struct ku_list *ticks = nmg_vlblock_around_eu(vbp, eu, tab.data(), 3, &free_hd, &tol);
    ASSERT_EQ(ticks, kn_vlblock_find(vbp, 255, 200, 0));
    /* the walk starts at the mate, whose inward vector in its face (outward
     * -Z, running -X) is +Y: a tick from the edge's middle, 0.2 of its
     * length long, then its angle as text */
    std::vector<pt::Cmd> t = pt::commands_of(ticks);
    ASSERT_GT(t.size(), 2u);
    EXPECT_EQ(t[0], (pt::Cmd{ 0, 0.5, 0, 0 }));
    EXPECT_EQ(t[1].cmd, 1);
    expect_pt(&t[1].x, 0.5, 0.2, 0, "tick");
    /* both uses of the edge drawn, decorated, in the loop colour */
    auto col = by_colour(vbp);
    EXPECT_EQ(col[0x5064aa].size(), 2u);
    EXPECT_EQ(col[0x4bfa4b].size(), 2u);
    EXPECT_EQ(col[0x6464fa].size(), 2u);
    kn_vlblock_free(vbp);
    pt::release_chunks(&free_hd);
}
