/* The flattened face and the loop cutter: the table's order and its
 * level band, entries of vertexuses made by cuts, the corner test, the
 * ears the cutter takes and refuses, accordion removal, the degenerate-
 * loop pass, hole bridging checked against a brute-force visibility
 * search, the fallback to the ear clipper, and the index and windows
 * against the plain scans. */
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <string>

#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_tri.h"
#include "voziva/nmg_tri2d.h"

namespace {

using V = std::vector<struct vertex *>;

struct XY {
    double x, y;
};

/* The table's coordinates in order. */
std::vector<XY> table_order(const struct tbl2d *tbl)
{
    std::vector<XY> out;
    const struct pt2d *p;
    KU_LIST_FOR(p, const struct pt2d, &tbl->l) out.push_back({ p->coord[0], p->coord[1] });
    return out;
}

/* A loop's vertex points in loop order, started at its lowest (x, y). */
std::vector<XY> loop_points(const struct loopuse *lu)
{
    std::vector<XY> pts;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        const double *c = eu->vu_p->v_p->vg_p->coord;
        pts.push_back({ c[0], c[1] });
    }
    size_t best = 0;
    for (size_t i = 1; i < pts.size(); i++)
        if (pts[i].x < pts[best].x || (pts[i].x == pts[best].x && pts[i].y < pts[best].y))
            best = i;
    std::rotate(pts.begin(), pts.begin() + (long)best, pts.end());
    return pts;
}

std::string show(const std::vector<XY> &pts)
{
    std::string s;
    for (const XY &p : pts)
        s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

/* The face's loops as strings, each started at its lowest point, in the
 * face's loop order. */
std::vector<std::string> face_loops(const struct faceuse *fu)
{
    std::vector<std::string> out;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) out.push_back(show(loop_points(lu)));
    return out;
}

/* Every loop of fu an OT_SAME triangle of positive area. */
void expect_ccw_triangles(const struct faceuse *fu)
{
    double n[3];
    nf::normal_of(n, fu);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        EXPECT_EQ(nf::count(&lu->down_hd), 3u);
        EXPECT_EQ(lu->orientation, OT_SAME);
        EXPECT_GT(nf::loop_area(lu, n), 0);
    }
}

/* 2-D segments ab and cd share a point other than a common end. */
bool segments_meet(XY a, XY b, XY c, XY d)
{
    auto cross = [](XY o, XY p, XY q) {
        return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
    };
    auto same = [](XY p, XY q) { return p.x == q.x && p.y == q.y; };
    if (same(a, c) || same(a, d) || same(b, c) || same(b, d))
        return false;
    double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto on = [&](XY p, XY q, XY r) {
        return cross(p, q, r) == 0 && std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) &&
               std::min(p.y, q.y) <= r.y && r.y <= std::max(p.y, q.y);
    };
    return on(c, d, a) || on(c, d, b) || on(a, b, c) || on(a, b, d);
}

} // namespace

class TriCut : public NmgModel {
  protected:
    struct shell *s = nullptr;
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
    void TearDown() override
    {
        nmg_tri_plain_scans = 0;
        NmgModel::TearDown();
    }
    struct faceuse *poly(const std::vector<nf::P3> &pts)
    {
        V v(pts.size(), nullptr);
        return nf::face(s, v, pts, &tol);
    }
    struct loopuse *hole(struct faceuse *fu, const std::vector<nf::P3> &pts)
    {
        V v(pts.size(), nullptr);
        return nf::add_loop(s, fu, v, pts, OT_OPPOSITE, &tol);
    }
};

TEST_F(TriCut, TableIsSortedByYWithALevelBand)
{
    const double up = 1 + 5e-11, far = 1 + 2e-10;
    struct Case {
        const char *name;
        std::vector<nf::P3> pts;
        std::vector<XY> order;
    } cases[] = {
        { "unit square",
          { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } },
          { { 0, 1 }, { 1, 1 }, { 0, 0 }, { 1, 0 } } },
        /* the right top corner is 5e-11 higher: level, so x decides */
        { "5e-11 is level",
          { { 0, 0, 1 }, { 1, 0, 1 }, { 1, up, 1 }, { 0, 1, 1 } },
          { { 0, 1 }, { 1, up }, { 0, 0 }, { 1, 0 } } },
        /* 2e-10 higher: the higher comes first whatever its x */
        { "2e-10 is not",
          { { 0, 0, 2 }, { 1, 0, 2 }, { 1, far, 2 }, { 0, 1, 2 } },
          { { 1, far }, { 0, 1 }, { 0, 0 }, { 1, 0 } } },
    };
    for (const Case &c : cases) {
        struct faceuse *fu = poly(c.pts);
        const fastf_t pl[4] = { 0, 0, 1, c.pts[0].z };
        nmg_face_g(fu, pl);
        mat_t mat;
        struct tbl2d *tbl = nmg_flat_face_table(fu, mat, &tol);
        std::vector<XY> got = table_order(tbl);
        ASSERT_EQ(got.size(), c.order.size()) << c.name;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].x, c.order[i].x) << c.name << " entry " << i;
            EXPECT_EQ(got[i].y, c.order[i].y) << c.name << " entry " << i;
        }
        /* every vertexuse of the loop is found, and only through its entry */
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &nf::first_lu(fu)->down_hd)
        {
            const struct pt2d *p = nmg_tbl2d_find(tbl, eu->vu_p);
            ASSERT_NE(p, nullptr) << c.name;
            EXPECT_EQ(p->vu_p, eu->vu_p);
        }
        nmg_tbl2d_free(tbl);
    }
}

TEST_F(TriCut, TiltedFaceIsTurnedFlatAndSharedVertexEntriesAreNeighbours)
{
    /* the square in the plane x = 3, facing +X: table z is the height */
    V v(4, nullptr);
    struct faceuse *fu =
        nf::face(s, v, { { 3, 0, 0 }, { 3, 2, 0 }, { 3, 2, 2 }, { 3, 0, 2 } }, &tol);
    V h(4, nullptr);
    h[0] = v[1]; /* the hole touches the outer loop at (3,2,0) */
    nf::add_loop(s, fu, h, { { 3, 2, 0 }, { 3, 1, 0.5 }, { 3, 1.5, 1 }, { 3, 1.8, 0.5 } },
                 OT_OPPOSITE, &tol);
    mat_t mat;
    struct tbl2d *tbl = nmg_flat_face_table(fu, mat, &tol);
    std::vector<const struct pt2d *> shared;
    double prev_y = INFINITY, z = NAN;
    const struct pt2d *p;
    size_t n = 0;
    KU_LIST_FOR(p, const struct pt2d, &tbl->l)
    {
        n++;
        EXPECT_LE(p->coord[1], prev_y + 1e-10);
        prev_y = p->coord[1];
        if (std::isnan(z))
            z = p->coord[2];
        EXPECT_NEAR(p->coord[2], z, 1e-12) << "one height over the face";
        if (p->vu_p->v_p == h[0])
            shared.push_back(p);
    }
    EXPECT_EQ(n, 8u);
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ((const struct pt2d *)shared[0]->l.forw, shared[1]) << "entries of one vertex adjoin";
    EXPECT_EQ(shared[0]->coord[0], shared[1]->coord[0]);
    EXPECT_EQ(shared[0]->coord[1], shared[1]->coord[1]);
    /* distances survive the turn */
    const struct pt2d *a = nullptr, *b = nullptr;
    KU_LIST_FOR(p, const struct pt2d, &tbl->l)
    {
        const double *c = p->vu_p->v_p->vg_p->coord;
        if (c[1] == 0 && c[2] == 0)
            a = p;
        if (c[1] == 2 && c[2] == 2)
            b = p;
    }
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(std::hypot(a->coord[0] - b->coord[0], a->coord[1] - b->coord[1]), std::sqrt(8.0),
                1e-12);
    nmg_tbl2d_free(tbl);
}

TEST_F(TriCut, NewVertexusesTakeTheirVertexEntryAndUnmappedOnesAreFatal)
{
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } });
    mat_t mat;
    struct tbl2d *tbl = nmg_flat_face_table(fu, mat, &tol);
    struct loopuse *lu = nf::first_lu(fu);
    V c = nf::cycle(lu);
    struct loopuse *cut = nmg_cut_loop(nf::use_in(lu, c[0]), nf::use_in(lu, c[2]), nullptr);
    size_t before = table_order(tbl).size();
    struct loopuse *both[2] = { lu, cut };
    for (struct loopuse *l : both) {
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &l->down_hd)
        {
            if (nmg_tbl2d_find(tbl, eu->vu_p))
                continue;
            map_new_vertexuse(tbl, eu->vu_p);
            const struct pt2d *p = nmg_tbl2d_find(tbl, eu->vu_p);
            ASSERT_NE(p, nullptr);
            const struct pt2d *at = (const struct pt2d *)p->l.back;
            EXPECT_EQ(at->vu_p->v_p, eu->vu_p->v_p) << "linked after its vertex's entry";
            EXPECT_EQ(at->coord[0], p->coord[0]);
            EXPECT_EQ(at->coord[1], p->coord[1]);
        }
    }
    EXPECT_EQ(table_order(tbl).size(), before + 2) << "one new use at each end of the cut";
    validate_tbl2d("after cut", tbl, fu);
    /* a vertex of another face has no entry at all */
    struct faceuse *other = poly({ { 5, 0, 0 }, { 6, 0, 0 }, { 5, 1, 0 } });
    struct vertexuse *stray = NMG_LIST_FIRST(struct edgeuse, &nf::first_lu(other)->down_hd)->vu_p;
    EXPECT_EQ(fatal_of([&] { map_new_vertexuse(tbl, stray); }),
              "Couldn't find mapped vertexuse of vertex!\n");
    EXPECT_EQ(fatal_of([&] { validate_tbl2d("other", tbl, other); }),
              "validate_tbl2d(): missing entries in tbl2d table\n");
    nmg_tbl2d_free(tbl);
}

TEST_F(TriCut, ConvexCornerCountsStraightAndReversalAsConvex)
{
    struct Case {
        XY next;
        int convex;
    } cases[] = {
        { { 2, 0 }, 1 },     /* straight on */
        { { 0, 0 }, 1 },     /* full reversal */
        { { 1, 1 }, 1 },     /* left turn */
        { { 0, 1e-9 }, 1 },  /* almost back, still left */
        { { 1, -1 }, 0 },    /* right turn */
        { { 2, -1e-9 }, 0 }, /* barely right */
        { { 0, -1e-9 }, 0 }, /* back, just right of the reversal */
    };
    struct pt2d prev = {}, cur = {}, next = {};
    prev.l.magic = cur.l.magic = next.l.magic = NMG_PT2D_MAGIC;
    cur.coord[0] = 1;
    for (const Case &c : cases) {
        next.coord[0] = c.next.x;
        next.coord[1] = c.next.y;
        EXPECT_EQ(is_convex_corner(&prev, &cur, &next, &tol), c.convex)
            << "next " << c.next.x << "," << c.next.y;
    }
}

TEST_F(TriCut, UnitSquareIsCutFromItsTopEntry)
{
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
    check("unit square");
    std::vector<std::string> got = face_loops(fu);
    std::sort(got.begin(), got.end());
    /* (0,1)-(0,0)-(1,0) and (1,0)-(1,1)-(0,1), each from its lowest point */
    std::vector<std::string> want = { show({ { 0, 0 }, { 1, 0 }, { 0, 1 } }),
                                      show({ { 0, 1 }, { 1, 0 }, { 1, 1 } }) };
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    expect_ccw_triangles(fu);
}

TEST_F(TriCut, EarWithAVertexInsideOrOnItsCutIsRefused)
{
    /* the first ear the walk meets is (0,4)-(0,0)-(4,0); the fifth vertex
     * lies strictly inside it, or on its cut (0,4)-(4,0) */
    struct Case {
        const char *name;
        nf::P3 fifth, fourth;
    } cases[] = {
        { "inside", { 1, 1, 0 }, { 4, 1, 0 } },
        { "on the cut", { 2, 2, 0 }, { 4, 3, 0 } },
    };
    double z = 0;
    for (const Case &c : cases) {
        nf::P3 f = c.fifth, q = c.fourth;
        f.z = q.z = z;
        struct faceuse *fu = poly({ { 0, 0, z }, { 4, 0, z }, q, f, { 0, 4, z } });
        double a0 = nf::face_area(fu);
        EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0) << c.name;
        check(c.name);
        EXPECT_EQ(nf::count(&fu->lu_hd), 3u) << c.name;
        expect_ccw_triangles(fu);
        EXPECT_NEAR(nf::face_area(fu), a0, 1e-12) << c.name;
        for (const std::string &l : face_loops(fu))
            EXPECT_NE(l, show({ { 0, 0 }, { 4, 0 }, { 0, 4 } })) << c.name;
        z += 1;
    }
}

TEST_F(TriCut, HoleTouchingTheOuterLoopIsJoinedAtTheVertex)
{
    V v(5, nullptr);
    struct faceuse *fu =
        nf::face(s, v, { { 0, 0, 0 }, { 2, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } }, &tol);
    V h = { v[1], nullptr, nullptr, nullptr };
    nf::add_loop(s, fu, h, { { 2, 0, 0 }, { 1, 1, 0 }, { 2, 2, 0 }, { 3, 1, 0 } }, OT_OPPOSITE,
                 &tol);
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
    check("touching hole");
    /* one loop of 5 + 4 visits, no bridge: 7 triangles (a bridge makes 9) */
    EXPECT_EQ(nf::count(&fu->lu_hd), 7u);
    expect_ccw_triangles(fu);
    EXPECT_NEAR(nf::face_area(fu), 14.0, 1e-12);
}

TEST_F(TriCut, HoleIsBridgedToTheFirstOuterVertexItSees)
{
    /* the hole's first vertex is (3,3): the first outer vertex, (0,0),
     * is hidden behind the hole's corner (1,1), so (4,0) is taken */
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } });
    struct loopuse *h = hole(fu, { { 3, 3, 0 }, { 3, 1, 0 }, { 1, 1, 0 }, { 1, 3, 0 } });
    /* start the hole's edgeuse list at (3,3) */
    while (NMG_LIST_FIRST(struct edgeuse, &h->down_hd)->vu_p->v_p->vg_p->coord[1] != 3 ||
           NMG_LIST_FIRST(struct edgeuse, &h->down_hd)->vu_p->v_p->vg_p->coord[0] != 3) {
        struct ku_list *first = h->down_hd.forw;
        ku_list_dequeue(first);
        ku_list_insert(&h->down_hd, first);
    }
    struct loopuse *outer = nf::first_lu(fu);
    V hv = nf::cycle(h), ov = nf::cycle(outer);
    /* brute force: the first outer vertex whose segment to the hole's
     * first vertex meets no edge of either loop */
    auto xy = [](const struct vertex *v) { return XY{ v->vg_p->coord[0], v->vg_p->coord[1] }; };
    const struct vertex *want = nullptr;
    for (const struct vertex *o : ov) {
        bool clear = true;
        for (const V *loop : { &hv, &ov })
            for (size_t i = 0; i < loop->size() && clear; i++)
                if (segments_meet(xy(o), xy(hv[0]), xy((*loop)[i]),
                                  xy((*loop)[(i + 1) % loop->size()])))
                    clear = false;
        if (clear) {
            want = o;
            break;
        }
    }
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(xy(want).x, 4);
    EXPECT_EQ(xy(want).y, 0);
    mat_t mat;
    struct tbl2d *tbl = nmg_flat_face_table(fu, mat, &tol);
    nmg_triangulate_rm_holes(fu, tbl, nullptr, &tol);
    validate_tbl2d("after joining", tbl, fu);
    ASSERT_EQ(nf::count(&fu->lu_hd), 1u);
    /* the joined loop runs the bridge both ways: its ends are visited twice */
    V joined = nf::cycle(nf::first_lu(fu));
    EXPECT_EQ(joined.size(), 10u);
    EXPECT_EQ(std::count(joined.begin(), joined.end(), want), 2);
    EXPECT_EQ(std::count(joined.begin(), joined.end(), hv[0]), 2);
    EXPECT_EQ(nf::first_lu(fu)->orientation, OT_SAME);
    nmg_tbl2d_free(tbl);
    check("bridged");
}

TEST_F(TriCut, BridgeTestFindsCrossingsButNotSharedEnds)
{
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } });
    struct loopuse *h = hole(fu, { { 3, 3, 0 }, { 3, 1, 0 }, { 1, 1, 0 }, { 1, 3, 0 } });
    auto eu_at = [](struct loopuse *lu, double x, double y) {
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        if (eu->vu_p->v_p->vg_p->coord[0] == x && eu->vu_p->v_p->vg_p->coord[1] == y)
            return eu;
        return (struct edgeuse *)nullptr;
    };
    struct loopuse *outer = nf::first_lu(fu);
    struct Case {
        XY hole_at, outer_at;
        int crosses;
    } cases[] = {
        { { 3, 3 }, { 0, 0 }, 1 }, /* runs through the hole's corner (1,1) */
        { { 3, 3 }, { 4, 0 }, 0 }, { { 1, 1 }, { 0, 0 }, 0 },
        { { 1, 1 }, { 4, 4 }, 1 }, /* across the hole */
        { { 3, 1 }, { 0, 4 }, 1 }, { { 3, 1 }, { 4, 0 }, 0 },
    };
    for (const Case &c : cases) {
        struct edgeuse *H = eu_at(h, c.hole_at.x, c.hole_at.y);
        struct edgeuse *B = eu_at(outer, c.outer_at.x, c.outer_at.y);
        ASSERT_TRUE(H && B);
        EXPECT_EQ(nmg_isect_lseg3_eu(H, B, fu, &tol), c.crosses)
            << c.hole_at.x << "," << c.hole_at.y << " to " << c.outer_at.x << "," << c.outer_at.y;
    }
}

TEST_F(TriCut, SpikeIsRemovedWithItsEntries)
{
    V pool(5, nullptr);
    /* (2,2) -> (3,3) -> (2,2) is an out-and-back spike */
    struct faceuse *fu =
        nf::face_ids(s, pool, { 0, 1, 2, 3, 2, 4 },
                     { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 3, 3, 0 }, { 0, 2, 0 } }, &tol);
    mat_t mat;
    struct tbl2d *tbl = nmg_flat_face_table(fu, mat, &tol);
    struct loopuse *lu = nf::first_lu(fu);
    nmg_tri_kill_accordions(lu, tbl);
    EXPECT_EQ(nf::cycle(lu).size(), 4u);
    EXPECT_EQ(nf::from(nf::cycle(lu), pool[0]), (V{ pool[0], pool[1], pool[2], pool[4] }));
    std::vector<XY> cleared;
    const struct pt2d *p;
    KU_LIST_FOR(p, const struct pt2d, &tbl->l)
    if (!p->vu_p)
        cleared.push_back({ p->coord[0], p->coord[1] });
    ASSERT_EQ(cleared.size(), 2u) << "both spike uses lose their entry's vertexuse";
    std::sort(cleared.begin(), cleared.end(), [](XY a, XY b) { return a.x < b.x; });
    EXPECT_EQ(cleared[0].x, 2);
    EXPECT_EQ(cleared[0].y, 2);
    EXPECT_EQ(cleared[1].x, 3);
    EXPECT_EQ(cleared[1].y, 3);
    validate_tbl2d("after accordions", tbl, fu);
    nmg_tbl2d_free(tbl);
    check("spike");
}

TEST_F(TriCut, DegenerateLoopPass)
{
    /* a vertex loop beside a square goes, the square stays */
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    nmg_mlv(&fu->l.magic, nullptr, OT_SAME);
    EXPECT_EQ(nf::count(&fu->lu_hd), 2u);
    EXPECT_EQ(nmg_triangulate_rm_degen_loopuse(fu, &tol), 0);
    EXPECT_EQ(nf::count(&fu->lu_hd), 1u);
    check("vertex loop");
    /* a face of vertex loops only is reported empty */
    struct faceuse *lone = poly({ { 5, 0, 0 }, { 6, 0, 0 }, { 6, 1, 0 } });
    struct loopuse *triangle = nf::first_lu(lone);
    nmg_mlv(&lone->l.magic, nullptr, OT_SAME);
    nmg_klu(triangle);
    ASSERT_EQ(nf::count(&lone->lu_hd), 1u);
    EXPECT_EQ(nmg_triangulate_rm_degen_loopuse(lone, &tol), 1);
    nmg_kfu(lone);
    /* a loop through one vertex twice is refused */
    V pool(5, nullptr);
    struct faceuse *bow =
        nf::face_ids(s, pool, { 0, 1, 2, 0, 3, 4 },
                     { { 0, 0, 3 }, { 1, -1, 3 }, { 1, 1, 3 }, { -1, 1, 3 }, { -1, -1, 3 } }, &tol);
    EXPECT_EQ(fatal_of([&] { nmg_triangulate_rm_degen_loopuse(bow, &tol); }),
              "nmg_triangulate_rm_degen_loopuse(): found duplicate vertex\n");
    check("after refusal");
}

TEST_F(TriCut, LoopThatCannotBeCutEndsAtTheStepLimit)
{
    /* the plane faces -Z, so the loop winds clockwise in the table and
     * no corner is convex: 4 x 4 steps, then the fatal error */
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    nmg_face_g(fu, (const fastf_t[4]){ 0, 0, -1, 0 });
    mat_t mat;
    struct tbl2d *tbl = nmg_flat_face_table(fu, mat, &tol);
    EXPECT_EQ(fatal_of([&] { cut_unimonotone(tbl, nf::first_lu(fu), nullptr, &tol); }),
              "cut_unimonotone(): infinite loop\n");
    EXPECT_EQ(nf::count(&fu->lu_hd), 1u) << "nothing was cut";
    nmg_tbl2d_free(tbl);
}

TEST_F(TriCut, FaceWithHolesOnlyIsEmptied)
{
    /* the plane faces away from the loop's winding: after re-orientation
     * the face holds a hole and no outer loop, which bounds no area */
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    nmg_face_g(fu, (const fastf_t[4]){ 0, 0, -1, 0 });
    kt::LogCapture cap;
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 1);
    EXPECT_NE(cap.text.find("has holes only, killed\n"), std::string::npos);
    EXPECT_TRUE(ku_list_is_empty(&fu->lu_hd));
    nmg_kfu(fu);
    check("emptied");
}

TEST_F(TriCut, FailedCutIsFinishedByTheEarClipper)
{
    /* a hole thinner than the distance tolerance: the cutter's walk ends
     * at its step limit; the ear clipper finishes the face */
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } });
    hole(fu, { { 1, 1, 0 }, { 1, 1 + 1e-4, 0 }, { 3, 1 + 1e-4, 0 }, { 3, 1, 0 } });
    double a0 = nf::face_area(fu);
    kt::LogCapture cap;
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
    EXPECT_NE(cap.text.find("nmg_triangulate_fu(): loop cutting failed, the ear clipper finishes "
                            "the face\n"),
              std::string::npos);
    check("fallback");
    EXPECT_NEAR(nf::face_area(fu), a0, 1e-9);
    const struct loopuse *lu;
    double n[3];
    nf::normal_of(n, fu);
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        EXPECT_EQ(nf::count(&lu->down_hd), 3u);
        EXPECT_EQ(lu->orientation, OT_SAME);
        EXPECT_GE(nf::loop_area(lu, n), 0);
    }
}

TEST_F(TriCut, IndexAndWindowsCutAsThePlainScansDo)
{
    /* the same random faces with holes, cut with and without the index:
     * the same triangles in the same loop order */
    std::vector<std::string> runs[2];
    for (int plain = 0; plain < 2; plain++) {
        nmg_tri_plain_scans = plain;
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> r(3, 9);
        for (int trial = 0; trial < 20; trial++) {
            std::vector<nf::P3> pts;
            const int n = 24;
            double z = 10 * trial + 100 * plain;
            for (int i = 0; i < n; i++) {
                double t = 2 * M_PI * i / n, rad = r(rng);
                pts.push_back({ std::round(rad * std::cos(t)), std::round(rad * std::sin(t)), z });
            }
            std::vector<nf::P3> q;
            for (const nf::P3 &p : pts)
                if (q.empty() || p.x != q.back().x || p.y != q.back().y)
                    q.push_back(p);
            if (q.front().x == q.back().x && q.front().y == q.back().y)
                q.pop_back();
            struct faceuse *fu = poly(q);
            hole(fu, { { -0.5, -0.5, z }, { -0.5, 0.5, z }, { 0.5, 0.5, z }, { 0.5, -0.5, z } });
            EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
            for (const std::string &l : face_loops(fu))
                runs[plain].push_back(l);
            runs[plain].push_back("|");
        }
        check(plain ? "plain" : "indexed");
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(TriCut, TriangleHoleInATriangleIsProcessed)
{
    /* every loop has three edgeuses, but the hole makes the face work */
    struct faceuse *fu = poly({ { 0, 0, 0 }, { 6, 0, 0 }, { 0, 6, 0 } });
    hole(fu, { { 1, 1, 0 }, { 1, 2, 0 }, { 2, 1, 0 } });
    double a0 = nf::face_area(fu);
    EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
    check("triangle hole");
    EXPECT_EQ(nf::count(&fu->lu_hd), 6u); /* 3 + 3 + 2 bridge visits, less 2 */
    expect_ccw_triangles(fu);
    EXPECT_NEAR(nf::face_area(fu), a0, 1e-12);
}

TEST_F(TriCut, DebugBitWritesItsPlotsAndChangesNoResult)
{
    char dir[] = "/tmp/tri_cut_debugXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    std::vector<std::string> runs[2];
    for (int dbg = 0; dbg < 2; dbg++) {
        double z = 5 * dbg;
        struct faceuse *fu =
            poly({ { 0, 0, z }, { 4, 0, z }, { 4, 4, z }, { 2, 2.5, z }, { 0, 4, z } });
        hole(fu, { { 1, 0.5, z }, { 1, 1.5, z }, { 2, 1.5, z }, { 2, 0.5, z } });
        uint32_t saved = nmg_debug;
        if (dbg)
            nmg_debug |= NMG_DEBUG_TRI;
        kt::LogCapture cap;
        EXPECT_EQ(nmg_triangulate_fu(fu, nullptr, &tol), 0);
        nmg_debug = saved;
        runs[dbg] = face_loops(fu);
        if (dbg) {
            EXPECT_NE(cap.text.find("cutting unimonotone:\n"), std::string::npos);
            EXPECT_NE(cap.text.find("\tplotting tri00.plot3\n"), std::string::npos);
        }
    }
    check("debug");
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(access("tri00.plot3", F_OK), 0);
    EXPECT_NE(access("bad_tri_cut.plot3", F_OK), 0);
    ASSERT_EQ(chdir(here), 0);
    std::string rm = std::string("rm -rf ") + dir;
    EXPECT_EQ(system(rm.c_str()), 0);
}
