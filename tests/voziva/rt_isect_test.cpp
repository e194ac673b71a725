/* Rays through non-manifold models: the records and states of box hits
 * worked out by hand, random rays through closed polyhedra against a
 * brute-force ray/triangle count, and the record supply. */
#include <random>
#include <thread>

#include "kt_fatal.h"
#include "nmg_fixture.h"
#include "rt_shapes.h"

namespace {

class RtIsect : public NmgShellModel {
  protected:
    rs::Mesh mesh;
    std::vector<struct faceuse *> fus;

    void TearDown() override
    {
        nmg_hitmiss_free_thread();
        NmgShellModel::TearDown();
    }
    void make(const rs::Mesh &mm)
    {
        mesh = mm;
        fus = rs::build(s, mesh, &tol);
        rs::rebound(m, &tol);
    }
    const struct vertex *vert(int i) const
    {
        /* the vertex at mesh point i */
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
        {
            const struct loopuse *lu;
            KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
            {
                const struct edgeuse *eu;
                KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
                {
                    const double *c = eu->vu_p->v_p->vg_p->coord;
                    if (c[0] == mesh.v[i][0] && c[1] == mesh.v[i][1] && c[2] == mesh.v[i][2])
                        return eu->vu_p->v_p;
                }
            }
        }
        return nullptr;
    }
};

std::vector<int> states(const rs::Shot &sh)
{
    std::vector<int> v;
    for (auto *a : sh.hits())
        v.push_back(a->in_out);
    return v;
}

uint32_t kind_of_private(const struct nmg_hitmiss *a)
{
    return *(const uint32_t *)a->hit.hit_private;
}

} // namespace

TEST(RtHit, SlabTestOnBoxes)
{
    point_t mn = { 0, 0, 0 }, mx = { 1, 1, 1 };
    struct Case {
        rs::P3 o, d;
        int want;
        double rmin, rmax;
    } cases[] = {
        { { -1, 0.5, 0.5 }, { 1, 0, 0 }, 1, 1, 2 },
        { { 2, 0.5, 0.5 }, { -1, 0, 0 }, 1, 1, 2 },
        { { 0.5, 0.5, 0.5 }, { 1, 0, 0 }, 1, -0.5, 0.5 }, /* a line: both sides */
        { { -1, 2, 0.5 }, { 1, 0, 0 }, 0, 0, 0 },         /* parallel outside */
        { { -1, -1, 0.5 }, { 1, 1, 0 }, 1, 1, 2 },        /* through the edge */
        { { -1, 0, 0.5 }, { 1, 1, 0 }, 1, 1, 1 },         /* grazes the corner edge */
        { { -1, -2.5, 0.5 }, { 1, 1, 0 }, 0, 0, 0 },
    };
    for (const Case &c : cases) {
        struct xray r = {};
        vect_t inv;
        for (int i = 0; i < 3; i++) {
            r.r_pt[i] = c.o[i];
            r.r_dir[i] = c.d[i];
            inv[i] = c.d[i] == 0 ? INFINITY : 1.0 / c.d[i];
        }
        ASSERT_EQ(nmg_ray_in_rpp(&r, inv, mn, mx), c.want) << c.o[0] << " " << c.o[1];
        if (c.want) {
            EXPECT_NEAR(r.r_min, c.rmin, 1e-12);
            EXPECT_NEAR(r.r_max, c.rmax, 1e-12);
        }
    }
}

TEST(RtHit, InsertionKeepsDistanceOrderAndTiesInArrival)
{
    nmg_hitmiss_free_thread();
    struct ray_data rd = {};
    ku_list_init(&rd.rd_hit);
    const double d[] = { 3, 1, 2, 1, 3, -1 };
    struct nmg_hitmiss *made[6];
    for (int i = 0; i < 6; i++) {
        made[i] = nmg_hitmiss_get();
        made[i]->hit.hit_dist = d[i];
        made[i]->hit.hit_private = made[i];
        hit_ins(&rd, made[i]);
        EXPECT_EQ(made[i]->l.magic, NMG_HITMISS_HIT);
        EXPECT_EQ(made[i]->hit.hit_magic, RT_HIT_MAGIC);
    }
    std::vector<struct nmg_hitmiss *> want = { made[5], made[1], made[3], made[2], made[0], made[4] };
    std::vector<struct nmg_hitmiss *> got;
    struct nmg_hitmiss *a;
    KU_LIST_FOR(a, struct nmg_hitmiss, &rd.rd_hit) got.push_back(a);
    EXPECT_EQ(got, want);
    ku_list_init(&rd.rd_miss);
    ku_list_init(&rd.rd_table_only);
    nmg_rt_give_back(&rd);
    EXPECT_TRUE(ku_list_is_empty(&rd.rd_hit));
    EXPECT_EQ(nmg_hitmiss_supply_len(), 6u);
    /* a reused record carries nothing of its last ray */
    struct nmg_hitmiss *r = nmg_hitmiss_get();
    struct nmg_hitmiss zero = {};
    EXPECT_EQ(memcmp(r, &zero, sizeof zero), 0);
    nmg_hitmiss_put(r);
    nmg_hitmiss_free_thread();
    EXPECT_EQ(nmg_hitmiss_supply_len(), 0u);
}

TEST(RtHit, StateNames)
{
    EXPECT_STREQ(nmg_rt_inout_str(HMG_HIT_OUT_IN), "OUT_IN");
    EXPECT_STREQ(nmg_rt_inout_str(HMG_HIT_ON_OUT), "ON_OUT");
    EXPECT_STREQ(nmg_rt_inout_str(HMG_HIT_ANY_ANY), "ANY_ANY");
    EXPECT_STREQ(nmg_rt_inout_str(0x43), "?_?\n");
}

/* Each thread draws from and returns to its own supply. */
TEST(RtHit, SuppliesArePerThread)
{
    nmg_hitmiss_free_thread();
    struct nmg_hitmiss *a = nmg_hitmiss_get();
    nmg_hitmiss_put(a);
    size_t other = 99;
    std::thread t([&] { other = nmg_hitmiss_supply_len(); });
    t.join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(nmg_hitmiss_supply_len(), 1u);
    nmg_hitmiss_free_thread();
}

TEST_F(RtIsect, ThroughTwoOppositeFaces)
{
    make(rs::box(0, 0, 0, 1, 1, 1));
    rs::Shot sh(m, { 0.3, 0.4, -2 }, { 0, 0, 1 }, &tol);
    ASSERT_EQ(states(sh), (std::vector<int>{ HMG_HIT_OUT_IN, HMG_HIT_IN_OUT }));
    auto h = sh.hits();
    EXPECT_NEAR(h[0]->hit.hit_dist, 2, 1e-12);
    EXPECT_NEAR(h[1]->hit.hit_dist, 3, 1e-12);
    EXPECT_EQ(kind_of_private(h[0]), NMG_FACE_MAGIC);
    EXPECT_NEAR(h[0]->in_normal[2], -1, 1e-12); /* the entered face faces the ray */
    EXPECT_NEAR(h[1]->out_normal[2], -1, 1e-12);
    /* every edge and vertex of the two faces is a miss */
    for (int f : { 0, 1 }) {
        const struct loopuse *lu = NMG_LIST_FIRST(const struct loopuse, &fus[f]->lu_hd);
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            const struct nmg_hitmiss *e = sh.of(&eu->e_p->magic);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->l.magic, NMG_HITMISS_MISS);
            const struct nmg_hitmiss *v = sh.of(&eu->vu_p->v_p->magic);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->l.magic, NMG_HITMISS_MISS);
        }
    }
    /* the table can be cleared record by record for the next ray */
    nmg_rt_clear_table(&sh.rd);
    for (int32_t i = 0; i < m->maxindex; i++)
        EXPECT_EQ(sh.rd.rd_table[i], nullptr) << i;
}

/* A face behind the origin is hit at a negative distance: lines, not
 * half-lines. */
TEST_F(RtIsect, FacesBehindTheOriginAreHit)
{
    make(rs::box(0, 0, 0, 1, 1, 1));
    rs::Shot sh(m, { 0.3, 0.4, 5 }, { 0, 0, 1 }, &tol);
    auto h = sh.hits();
    ASSERT_EQ(states(sh), (std::vector<int>{ HMG_HIT_OUT_IN, HMG_HIT_IN_OUT }));
    EXPECT_NEAR(h[0]->hit.hit_dist, -5, 1e-12);
    EXPECT_NEAR(h[1]->hit.hit_dist, -4, 1e-12);
}

TEST_F(RtIsect, ThroughASharedEdgeWhenTracing)
{
    make(rs::box(0, 0, 0, 1, 1, 1));
    /* enters through the edge x = 0, z = 0 at y = 0.5, leaves at +z */
    rs::Shot sh(m, { -1, 0.5, -2 }, { 1, 0, 2 }, &tol);
    auto h = sh.hits();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0]->in_out, HMG_HIT_OUT_IN);
    EXPECT_EQ(kind_of_private(h[0]), NMG_EDGEUSE_MAGIC);
    EXPECT_NEAR(h[0]->hit.hit_dist, sqrt(5.0), 1e-9);
    /* the two faces of that edge were hit only on their boundary */
    int subhits = 0;
    for (struct faceuse *fu : fus) {
        const struct nmg_hitmiss *r = sh.of(&fu->f_p->l.magic);
        if (r && r->l.magic == NMG_HITMISS_SUBHIT)
            subhits++;
    }
    EXPECT_EQ(subhits, 2);
    const struct edgeuse *eu = (const struct edgeuse *)h[0]->hit.hit_private;
    EXPECT_EQ(sh.of(&eu->vu_p->v_p->magic)->l.magic, NMG_HITMISS_MISS);
    EXPECT_EQ(sh.of(&eu->eumate_p->vu_p->v_p->magic)->l.magic, NMG_HITMISS_MISS);
}

TEST_F(RtIsect, EdgeAndCornerStates)
{
    make(rs::box(0, 0, 0, 1, 1, 1));
    struct Case {
        const char *what;
        rs::P3 o, d;
        std::vector<int> want;
        uint32_t first_kind;
    } cases[] = {
        { "corner to corner", { -1, -1, -1 }, { 1, 1, 1 }, { HMG_HIT_OUT_IN, HMG_HIT_IN_OUT },
          NMG_VERTEXUSE_MAGIC },
        { "grazing a convex edge", { -1, 0.5, 1 }, { 1, 0, -1 }, { HMG_HIT_OUT_OUT },
          NMG_EDGEUSE_MAGIC },
        { "edge in, face out", { -1, 0.5, -0.5 }, { 2, 0, 1 }, { HMG_HIT_OUT_IN, HMG_HIT_IN_OUT },
          NMG_EDGEUSE_MAGIC },
    };
    for (const Case &c : cases) {
        rs::Shot sh(m, c.o, c.d, &tol);
        EXPECT_EQ(states(sh), c.want) << c.what;
        if (!sh.hits().empty())
            EXPECT_EQ(kind_of_private(sh.hits()[0]), c.first_kind) << c.what;
    }
}

TEST_F(RtIsect, AlongAnEdgeTwoPartneredVertexHits)
{
    make(rs::box(0, 0, 0, 1, 1, 1));
    rs::Shot sh(m, { 0, 0, -3 }, { 0, 0, 1 }, &tol);
    auto h = sh.hits();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0]->seg_mark, SEG_START);
    EXPECT_EQ(h[1]->seg_mark, SEG_STOP);
    EXPECT_EQ(h[0]->partner, h[1]);
    EXPECT_EQ(h[1]->partner, h[0]);
    EXPECT_NEAR(h[0]->hit.hit_dist, 3, 1e-12);
    EXPECT_NEAR(h[1]->hit.hit_dist, 4, 1e-12);
}

/* A lone face is not 3-manifold: recorded in the table, not listed. */
TEST_F(RtIsect, DanglingFaceOnlyInTheTable)
{
    rs::Mesh sq;
    sq.v = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
    sq.f = { { 0, 1, 2, 3 } };
    make(sq);
    rs::Shot sh(m, { 0.5, 0.5, -1 }, { 0, 0, 1 }, &tol);
    EXPECT_TRUE(sh.hits().empty());
    const struct nmg_hitmiss *r = sh.of(&fus[0]->f_p->l.magic);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->l.magic, NMG_HITMISS_HIT);
    EXPECT_EQ(r->in_out, HMG_HIT_ANY_ANY);
    EXPECT_NEAR(r->hit.hit_dist, 1, 1e-12);
}

/* A ray in a face's plane meets only that face's edges and vertices;
 * through the box's side face it enters and leaves at vertices. */
TEST_F(RtIsect, RayInAFacePlaneHitsItsBoundary)
{
    make(rs::box(0, 0, 0, 1, 1, 1));
    rs::Shot sh(m, { -1, -1, 0 }, { 1, 1, 0 }, &tol);
    auto h = sh.hits();
    ASSERT_EQ(h.size(), 2u);
    for (auto *a : h)
        EXPECT_EQ(kind_of_private(a) == NMG_VERTEXUSE_MAGIC || kind_of_private(a) == NMG_VERTEX_MAGIC,
                  true);
}

/* Random lines through closed polyhedra: definite states alternate in,
 * out, and the inside length equals the triangle-crossing count's. */
TEST_F(RtIsect, RandomRaysMatchTriangleParity)
{
    struct Shape {
        const char *name;
        rs::Mesh mesh;
    };
    rs::Mesh hollow = rs::box(-2, -2, -2, 4, 4, 4);
    rs::append(hollow, rs::box(-1, -1, -1, 2, 2, 2, true));
    std::vector<Shape> shapes = { { "box", rs::box(-1, -1.5, -0.5, 2, 3, 1) },
                                  { "holed slab", rs::holed_slab() },
                                  { "sphere", rs::sphere(1.5, 10, 14) },
                                  { "torus", rs::torus(1.5, 0.5, 16, 10) },
                                  { "box with void", hollow } };
    std::mt19937 g(52);
    std::uniform_real_distribution<double> U(-1, 1);
    for (const Shape &sp : shapes) {
        nmg_km(m);
        m = nmg_mm();
        r = nmg_mrsv(m);
        s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        make(sp.mesh);
        int tried = 0;
        for (int k = 0; k < 150; k++) {
            rs::P3 o{ 5 * U(g), 5 * U(g), 5 * U(g) };
            rs::P3 t{ U(g), U(g), U(g) * 0.5 };
            rs::P3 d{ t[0] - o[0], t[1] - o[1], t[2] - o[2] };
            double n = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (double &x : d)
                x /= n;
            rs::Shot sh(m, o, d, &tol);
            std::vector<double> ts = rs::crossings(sp.mesh, o, d);
            /* a line within a few tolerances of an edge may meet the edge
             * and a face beside it: the tolerance zone, not a fault */
            if (rs::line_edge_dist(sp.mesh, o, d) < 10 * tol.dist)
                continue;
            tried++;
            double want = 0;
            for (size_t i = 0; i + 1 < ts.size(); i += 2)
                want += ts[i + 1] - ts[i];
            double got = 0, in_at = 0;
            bool in = false;
            for (auto *a : sh.hits()) {
                if (a->in_out == HMG_HIT_OUT_IN) {
                    ASSERT_FALSE(in) << sp.name << " ray " << k;
                    in = true;
                    in_at = a->hit.hit_dist;
                } else if (a->in_out == HMG_HIT_IN_OUT) {
                    ASSERT_TRUE(in) << sp.name << " ray " << k;
                    in = false;
                    got += a->hit.hit_dist - in_at;
                }
            }
            EXPECT_FALSE(in) << sp.name << " ray " << k;
            EXPECT_NEAR(got, want, 1e-6) << sp.name << " ray " << k;
        }
        EXPECT_GT(tried, 100) << sp.name;
    }
}

/* A corrupt record in the table is fatal after a diagnostic re-run of
 * the ray, and the re-run's debug bit does not outlive it. */
TEST_F(RtIsect, CorruptRecordStopsAfterTheDiagnosticRun)
{
    make(rs::box(0, 0, 0, 1, 1, 1));
    char *manif = nmg_manifolds(m);
    struct xray ray = {};
    ray.magic = RT_RAY_MAGIC;
    ray.r_pt[0] = 0.3;
    ray.r_pt[1] = 0.4;
    ray.r_pt[2] = -2;
    ray.r_dir[2] = 1;
    struct ray_data rd = {};
    rd.magic = NMG_RAY_DATA_MAGIC;
    rd.rd_model = m;
    rd.rd_manifolds = manif;
    rd.rd_inv_dir[0] = rd.rd_inv_dir[1] = INFINITY;
    rd.rd_inv_dir[2] = 1;
    rd.rd_ray = &ray;
    rd.rd_tol = &tol;
    rd.rd_table = (struct nmg_hitmiss **)nmg_calloc((size_t)m->maxindex, sizeof(void *), "t");
    ku_list_init(&rd.rd_hit);
    ku_list_init(&rd.rd_miss);
    ku_list_init(&rd.rd_table_only);
    struct nmg_hitmiss bad = {};
    bad.l.magic = 0x12345678;
    rd.rd_table[fus[1]->f_p->index] = &bad; /* the +z face, visited second */
    uint32_t saved = nmg_debug;
    nmg_debug = 0;
    kt::LogCapture log;
    std::string msg = fatal_of([&] { nmg_isect_ray_model(&rd, nullptr); });
    EXPECT_EQ(msg, "End of diagnostics");
    EXPECT_EQ(nmg_debug, 0u);
    EXPECT_NE(log.text.find("Was I hit or not?"), std::string::npos);
    nmg_debug = saved;
    nmg_rt_give_back(&rd);
    nmg_free(rd.rd_table, "t");
    nmg_free(manif, "m");
}

/* The face-box hierarchy gives the hit lists of the plain walk, record
 * for record, on shapes of many faces and on rays grazing edges. */
TEST_F(RtIsect, FaceTreeHitListsEqualThePlainWalk)
{
    rs::Mesh mesh = rs::torus(1.5, 0.5, 40, 24);
    rs::append(mesh, rs::box(-3, -3, -1, 6, 6, 2.5));
    make(mesh);
    struct nmg_rt_face_tree *t = nmg_rt_face_tree_build(s, &tol);
    std::mt19937 g(9);
    std::uniform_real_distribution<double> U(-1, 1);
    int hits = 0;
    for (int k = 0; k < 300; k++) {
        rs::P3 o{ 5 * U(g), 5 * U(g), 5 * U(g) };
        rs::P3 d{ U(g), U(g), U(g) };
        if (k % 10 == 0) /* through a vertex of the mesh */
            for (int i = 0; i < 3; i++)
                d[i] = mesh.v[k % mesh.v.size()][i] - o[i];
        if (k % 10 == 1) /* along an axis: in the box's face planes */
            d = { 0, 0, 1 };
        rs::Shot plain(m, o, d, &tol);
        std::vector<std::tuple<double, int, const void *>> a, b;
        for (auto *h : plain.hits())
            a.emplace_back(h->hit.hit_dist, h->in_out, h->hit.hit_private);
        {
            /* the same ray through the hierarchy */
            rs::Shot fast(m, o, d, &tol, 0, t);
            for (auto *h : fast.hits())
                b.emplace_back(h->hit.hit_dist, h->in_out, h->hit.hit_private);
        }
        EXPECT_EQ(a, b) << "ray " << k;
        hits += (int)a.size();
    }
    EXPECT_GT(hits, 300);
    nmg_rt_face_tree_free(t);
}
