/*
 * nurb_trim_test.cpp: points against loops of parameter-space trimming
 * curves: the case table, curves crossing the test line on both sides of
 * the point, straight (order 0) edges through the point's v, and whole
 * loops of curved edges against the crossings of the curves sampled
 * densely.
 */
#include <math.h>

#include <random>
#include <vector>

#include "nmg_fixture.h"
#include "nurb_make.h"
#include "voziva/nmg_mod.h"

namespace {

/* One trimming edge: an order (0 for a straight edge) with its knots and
 * points; the vertex parameters are the curve's ends. */
struct Edge {
    int order;
    std::vector<double> kn, pts; /* pts: u, v (and w) per point */
};

class TrimLoop : public NmgShellModel {
  protected:
    struct faceuse *fu = nullptr;

    /* A face whose outer loop has one edge per entry, starting at the
     * given parameter points. */
    struct loopuse *loop(const std::vector<Edge> &edges, const std::vector<double> &starts,
                         int pt_type)
    {
        int n = (int)edges.size();
        std::vector<struct vertex *> v(n, nullptr);
        fu = nmg_cface(s, v.data(), n);
        nmg_face_g_snurb(fu, 2, 2, 4, 4, nullptr, nullptr, 2, 2, nm::PT_XYZ, nullptr);
        struct face_g_snurb *g = fu->f_p->g.snurb_p;
        const double kn[4] = { -10, -10, 10, 10 };
        for (int i = 0; i < 4; i++)
            g->u.knots[i] = g->v.knots[i] = kn[i];
        struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
        int nc = pt_type >> 5;
        /* the parameters of each vertex on both sides of every edge */
        std::vector<struct edgeuse *> eus;
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        eus.push_back(eu);
        for (int i = 0; i < n; i++)
            at(eus[i]->vu_p->v_p, starts[nc * i], starts[nc * i + 1], 0);
        for (int i = 0; i < n; i++) {
            double w = nc == 3 ? starts[3 * i + 2] : 1;
            fastf_t a[3] = { starts[nc * i], starts[nc * i + 1], w };
            fastf_t b[3] = { starts[nc * ((i + 1) % n)], starts[nc * ((i + 1) % n) + 1],
                             nc == 3 ? starts[nc * ((i + 1) % n) + 2] : 1 };
            nmg_vertexuse_a_cnurb(eus[i]->vu_p, a);
            nmg_vertexuse_a_cnurb(eus[i]->eumate_p->vu_p, b);
        }
        for (int i = 0; i < n; i++) {
            const Edge &e = edges[i];
            if (e.order == 0) {
                nmg_edge_g_cnurb_plinear(eus[i]);
                eus[i]->g.cnurb_p->pt_type = pt_type;
                continue;
            }
            fastf_t *kv = (fastf_t *)nmg_malloc(sizeof(fastf_t) * e.kn.size(), "test kv");
            fastf_t *pts = (fastf_t *)nmg_malloc(sizeof(fastf_t) * e.pts.size(), "test pts");
            std::copy(e.kn.begin(), e.kn.end(), kv);
            std::copy(e.pts.begin(), e.pts.end(), pts);
            nmg_edge_g_cnurb(eus[i], e.order, (int)e.kn.size(), kv, (int)e.pts.size() / nc, pt_type,
                             pts);
        }
        return lu;
    }
};

/* Straight edges around a polygon of (u, v) corners. */
std::vector<Edge> straight(int n)
{
    return std::vector<Edge>(n, Edge{ 0, {}, {} });
}

/* Crossings of the ray from (u, v) towards +u with the polyline, by the
 * half-open rule. */
int polyline_crossings(const std::vector<double> &pl, double u, double v)
{
    int c = 0;
    for (size_t i = 0; i + 3 < pl.size(); i += 2) {
        double ua = pl[i], va = pl[i + 1], ub = pl[i + 2], vb = pl[i + 3];
        if ((va > v) != (vb > v) && u < ua + (v - va) * (ub - ua) / (vb - va))
            c++;
    }
    return c;
}

/* Squared distance from (u, v) to the polyline's vertices. */
double near_sq(const std::vector<double> &pl, double u, double v)
{
    double best = 1e300;
    for (size_t i = 0; i + 1 < pl.size(); i += 2)
        best = fmin(best, (pl[i] - u) * (pl[i] - u) + (pl[i + 1] - v) * (pl[i + 1] - v));
    return best;
}

} // namespace

TEST(NurbTrim, CaseTableFollowsTheQuadrantsPresent)
{
    /* the point (0, 0); control points placed in the quadrants named */
    const struct {
        const char *what;
        std::vector<double> pts;
        int want;
    } cases[] = {
        { "all right above", { 1, 1, 2, 1, 3, 2 }, 0 },
        { "right, both sides", { 1, 1, 2, 0.5, 3, -2 }, 2 },
        { "left, both sides", { -1, 1, -2, 0.5, -3, -2 }, 0 },
        { "above, both sides of u", { -1, 1, 2, 0.5, 3, 2 }, 0 },
        { "diagonal 0 and 2", { 1, 1, 0, 0.5, -3, -2 }, 3 },
        { "diagonal 1 and 3", { -1, 1, 2, 0.5, 3, -2 }, 3 },
        { "below, both sides of u", { -1, -1, 2, -0.5, 3, -2 }, 0 },
        { "on the line counts above", { 1, 0, 2, 0, 3, 0 }, 0 },
    };
    for (const auto &tc : cases) {
        struct edge_g_cnurb *c = nm::crv(3, { 0, 0, 0, 1, 1, 1 }, nm::PT_UV, tc.pts);
        EXPECT_EQ(rt_trim_case(c, 0, 0), tc.want) << tc.what;
        nmg_nurb_free_cnurb(c);
    }
    struct edge_g_cnurb *c = nm::crv(3, { 0, 0, 0, 1, 1, 1 }, nm::PT_UV, { 1, 1, 2, 0.5, 3, -2 });
    EXPECT_EQ(nmg_trim_case_ends(c, 0, 0), 1);
    EXPECT_EQ(nmg_trim_case_ends(c, 0, -5), 0);
    nmg_nurb_free_cnurb(c);
}

TEST(NurbTrim, SubdivisionCountsCrossingsOnBothSidesOfThePoint)
{
    /* the arch dips below v = -0.5 and comes back, crossing once left and
     * once right of u = 0.5 */
    struct edge_g_cnurb *c = nm::crv(3, { 0, 0, 0, 1, 1, 1 }, nm::PT_UV, { 0, 1, 0.5, -3, 1, 1 });
    EXPECT_EQ(nmg_trim_case_subdivide(c, 0.5, -0.5), 1);
    EXPECT_EQ(nmg_trim_case_subdivide(c, -0.5, -0.5), 0);
    EXPECT_EQ(nmg_trim_case_subdivide(c, 0.5, -0.99), 1);
    /* an end within 1e-4 of the point counts as one crossing */
    EXPECT_EQ(nmg_trim_case_subdivide(c, 1 + 5e-5, 1), 1);
    nmg_nurb_free_cnurb(c);
    /* the same arch rational and of several spans */
    struct edge_g_cnurb *r = nm::crv(3, { 0, 0, 0, 0.4, 1, 1, 1 }, nm::PT_UVW,
                                     { 0, 2, 2, 0.3, -1.5, 1, 1.2, -2.4, 2, 1, 1, 1 });
    EXPECT_EQ(nmg_trim_case_subdivide(r, 0.5, -0.5), 1);
    EXPECT_EQ(nmg_trim_case_subdivide(r, 1.5, -0.5), 0);
    nmg_nurb_free_cnurb(r);
}

TEST(NurbTrim, ClipCutsABezierCurveAroundItsCrossingInOrder)
{
    struct edge_g_cnurb *c =
        nm::crv(4, { 0, 0, 0, 0, 2, 2, 2, 2 }, nm::PT_UV, { 0, -1, 1, -0.2, 2, 0.1, 3, 1 });
    struct ku_list hd;
    ku_list_init(&hd);
    nmg_trim_clip_cnurb(&hd, c, 1.5, 0);
    std::vector<struct edge_g_cnurb *> got;
    while (!ku_list_is_empty(&hd)) {
        struct edge_g_cnurb *p = (struct edge_g_cnurb *)hd.forw;
        ku_list_dequeue(&p->l);
        got.push_back(p);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]->k.knots[0], 0);
    EXPECT_EQ(got[2]->k.knots[got[2]->k.k_size - 1], 2);
    for (int i = 0; i < 2; i++)
        EXPECT_DOUBLE_EQ(got[i]->k.knots[got[i]->k.k_size - 1], got[i + 1]->k.knots[0]);
    for (struct edge_g_cnurb *p : got)
        nmg_nurb_free_cnurb(p);
    /* a polygon entirely above the line gives no pieces */
    nmg_trim_clip_cnurb(&hd, c, 1.5, -3);
    EXPECT_TRUE(ku_list_is_empty(&hd));
    nmg_nurb_free_cnurb(c);
}

TEST_F(TrimLoop, StraightEdgesSquareAndDiamond)
{
    struct loopuse *sq = loop(straight(4), { 0, 0, 1, 0, 1, 1, 0, 1 }, nm::PT_UV);
    EXPECT_EQ(nmg_uv_in_lu(0.5, 0.5, sq), 1);
    EXPECT_EQ(nmg_uv_in_lu(1.5, 0.5, sq), 0);
    EXPECT_EQ(nmg_uv_in_lu(-0.5, 0.5, sq), 0);
    EXPECT_EQ(nmg_uv_in_lu(0.5, 1.5, sq), 0);
    /* v through two corners: each edge counted once */
    struct loopuse *di = loop(straight(4), { 0.5, 0, 1, 0.5, 0.5, 1, 0, 0.5 }, nm::PT_UV);
    const struct {
        double u, v;
        int in;
    } pts[] = { { 0.2, 0.5, 1 }, { 0.5, 0.5, 1 }, { 0.9, 0.5, 1 }, { -0.2, 0.5, 0 },
                { 1.2, 0.5, 0 }, { 0.3, 0, 0 },   { 0.5, 0.2, 1 }, { 0.9, 0.1, 0 } };
    for (const auto &p : pts)
        EXPECT_EQ(nmg_uv_in_lu(p.u, p.v, di), p.in) << p.u << " " << p.v;
}

TEST_F(TrimLoop, CurvedLoopsAgreeWithTheirSampledCurves)
{
    /* a circle of radius 0.4 about (0.5, 0.5) in four rational quarters,
     * then a wavy cubic loop of two many-span curves */
    const double w = sqrt(0.5), c = 0.5, r = 0.4;
    std::vector<Edge> circle;
    std::vector<double> starts;
    for (int q = 0; q < 4; q++) {
        double a0 = q * M_PI / 2, a1 = a0 + M_PI / 2;
        double p0[2] = { c + r * cos(a0), c + r * sin(a0) },
               p2[2] = { c + r * cos(a1), c + r * sin(a1) };
        double p1[2] = { c + r * (cos(a0) + cos(a1)), c + r * (sin(a0) + sin(a1)) };
        circle.push_back({ 3,
                           { 0, 0, 0, 1, 1, 1 },
                           { p0[0], p0[1], 1, w * p1[0], w * p1[1], w, p2[0], p2[1], 1 } });
        starts.insert(starts.end(), { p0[0], p0[1], 1 });
    }
    for (int q = 0; q < 4; q++) { /* each quarter ends where the next starts */
        circle[q].pts[6] = circle[(q + 1) % 4].pts[0];
        circle[q].pts[7] = circle[(q + 1) % 4].pts[1];
    }
    std::vector<Edge> wavy;
    std::vector<double> wstarts;
    for (int half = 0; half < 2; half++) {
        Edge e{ 4, { 0, 0, 0, 0, 0.2, 0.45, 0.7, 1, 1, 1, 1 }, {} };
        for (int i = 0; i < 7; i++) {
            double t = i / 6.0, a = M_PI * (half + t);
            double rr = 0.35 + 0.12 * sin(5 * a);
            e.pts.insert(e.pts.end(), { 0.5 + rr * cos(a), 0.5 + rr * sin(a) });
        }
        wstarts.insert(wstarts.end(), { e.pts[0], e.pts[1] });
        wavy.push_back(e);
    }
    /* close the loop exactly: each half ends where the other starts */
    wavy[0].pts[12] = wavy[1].pts[0], wavy[0].pts[13] = wavy[1].pts[1];
    wavy[1].pts[12] = wavy[0].pts[0], wavy[1].pts[13] = wavy[0].pts[1];
    struct {
        const char *what;
        struct loopuse *lu;
    } loops[] = { { "circle", loop(circle, starts, nm::PT_UVW) },
                  { "wavy", loop(wavy, wstarts, nm::PT_UV) } };
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> f(-0.05, 1.05);
    for (const auto &L : loops) {
        /* the loop's curves sampled densely, in loop order */
        std::vector<double> pl;
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &L.lu->down_hd)
        {
            const struct edge_g_cnurb *g = eu->g.cnurb_p;
            for (int i = 0; i <= 4000; i++) {
                std::vector<long double> p = nm::crv_point(g, (double)i / 4000);
                long double wt = (g->pt_type & 1) ? p[2] : 1.0L;
                pl.push_back((double)(p[0] / wt));
                pl.push_back((double)(p[1] / wt));
            }
        }
        int inside = 0, tested = 0;
        for (int i = 0; i < 400; i++) {
            double u = f(rng), v = i % 10 == 0 ? 0.5 : f(rng);
            if (near_sq(pl, u, v) < 1e-4)
                continue; /* too close for the sampling to tell */
            int want = polyline_crossings(pl, u, v) & 1;
            EXPECT_EQ(nmg_uv_in_lu(u, v, L.lu), want) << L.what << " " << u << " " << v;
            inside += want;
            tested++;
        }
        EXPECT_GT(inside, 50) << L.what;
        EXPECT_GT(tested - inside, 50) << L.what;
    }
}

TEST_F(TrimLoop, EdgesWithoutCurvesOrParametersAreFatal)
{
    struct loopuse *sq = loop(straight(4), { 0, 0, 1, 0, 1, 1, 0, 1 }, nm::PT_UV);
    struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &sq->down_hd);
    struct vertexuse_a_cnurb *keep = eu->vu_p->a.cnurb_p;
    eu->vu_p->a.cnurb_p = nullptr;
    EXPECT_EQ(fatal_of([&] { nmg_uv_in_lu(0.5, 0.5, sq); }),
              "nmg_uv_in_lu: Called with lu containing vu with no attribute!!!\n");
    eu->vu_p->a.cnurb_p = keep;
    uint32_t *g = eu->g.magic_p;
    eu->g.magic_p = nullptr;
    EXPECT_EQ(fatal_of([&] { nmg_uv_in_lu(0.5, 0.5, sq); }),
              "nmg_uv_in_lu: eu has no geometry!!!\n");
    eu->g.magic_p = g;
    EXPECT_EQ(nmg_uv_in_lu(0.5, 0.5, sq), 1);
}
