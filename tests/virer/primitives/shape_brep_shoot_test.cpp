/*
 * shape_brep_shoot_test.cpp: converted B-reps traced against the shapes
 * they came from: the same random rays through both must give the same
 * solid intervals (the union of each side's segments), their ends within
 * 1e-6 of the shape's size, on rays whose hits all cross at |D.N| of 0.1
 * or more: every shape row that converts exactly, from quadrics and
 * polyhedra to swept solids, meshes and voxels, with a table of agreement
 * per shape (the terrain rows convert to smooth fits, not their traces).
 */
#include <math.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ars_test_util.h"
#include "bot_test_util.h"
#include "brep_ray_test_util.h"
#include "ebm_test_util.h"
#include "extrude_test_util.h"
#include "kt_fatal.h"
#include "kn/tol.h"
#include "nurbs/kon_brep.h"
#include "pipe_test_util.h"
#include "nmg_row_test_util.h"
#include "prim_ray_test_util.h"
#include "revolve_test_util.h"
#include "vol_test_util.h"
#include "virer/functab.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arbn.h"
#include "virer/primitives/cline.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/epa.h"
#include "virer/primitives/eto.h"
#include "virer/primitives/hyp.h"
#include "virer/primitives/part.h"
#include "virer/primitives/rhc.h"
#include "virer/primitives/rpc.h"
#include "virer/primitives/superell.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tor.h"

namespace {

using kon::ON_Brep;

typedef std::vector<std::pair<double, double>> Spans;

/* The union of the spans, less what is no longer than eps (a ray
 * touching an edge or a corner from outside). */
Spans merged(Spans s, double eps)
{
    std::sort(s.begin(), s.end());
    Spans out;
    for (const auto &p : s)
        if (!out.empty() && p.first <= out.back().second + eps)
            out.back().second = std::max(out.back().second, p.second);
        else
            out.push_back(p);
    out.erase(std::remove_if(out.begin(), out.end(),
                             [eps](const std::pair<double, double> &p) {
                                 return p.second - p.first <= eps;
                             }),
              out.end());
    return out;
}

/* What one batch of rays found. */
struct Agreement {
    int rays = 0;
    int compared = 0;    /* rays not grazing either side */
    int through = 0;     /* of those, rays with something to cross */
    int disagreed = 0;
    double worst = 0;    /* largest end difference of the agreeing rays */
    std::string first;   /* the first disagreement, "" for none */
};

std::string span_text(const Spans &s)
{
    std::string out;
    char buf[96];
    for (const auto &p : s) {
        snprintf(buf, sizeof buf, " [%.9g, %.9g]", p.first, p.second);
        out += buf;
    }
    return out.empty() ? " nothing" : out;
}

/* Random rays aimed from a sphere of radius twice the box's size through
 * random points of the box [lo, hi] shot at the prepared shape and the
 * prepared B-rep alike. */
Agreement agreement(PrimSolid &shape, BrepSolid &bs, const double lo[3], const double hi[3],
                    int rays, unsigned seed)
{
    Agreement ag;
    PrimShot ps;
    BrepShot bsh;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    double c[3], size = 0;
    for (int k = 0; k < 3; k++) {
        c[k] = 0.5 * (lo[k] + hi[k]);
        size = fmax(size, hi[k] - lo[k]);
    }
    const double eps = 1e-6 * size;
    ag.rays = rays;
    for (int r = 0; r < rays; r++) {
        double from[3], to[3], dir[3], len = 0;
        double ang = 2 * M_PI * u01(rng), z = 2 * u01(rng) - 1, s = sqrt(1 - z * z);
        double w[3] = { s * cos(ang), s * sin(ang), z };
        for (int k = 0; k < 3; k++) {
            from[k] = c[k] + 2 * size * w[k];
            to[k] = lo[k] + (hi[k] - lo[k]) * u01(rng);
            dir[k] = to[k] - from[k];
            len += dir[k] * dir[k];
        }
        len = sqrt(len);
        for (double &d : dir)
            d /= len;
        ps.aim(from, dir);
        Spans a, b;
        bool grazing = false;
        for (struct seg *sg : ps.shoot(shape)) {
            for (struct hit *h : { &sg->seg_in, &sg->seg_out }) {
                shape.norm(h, &ps.ap.a_ray);
                if (fabs(h->hit_normal[0] * dir[0] + h->hit_normal[1] * dir[1] +
                         h->hit_normal[2] * dir[2]) < 0.1)
                    grazing = true;
            }
            a.push_back({ sg->seg_in.hit_dist, sg->seg_out.hit_dist });
        }
        for (const BrepSeg &sg : bsh.shoot(bs, from, dir)) {
            for (const double *n : { sg.in_n, sg.out_n })
                if (fabs(n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2]) < 0.1)
                    grazing = true;
            b.push_back({ sg.in, sg.out });
        }
        if (grazing)
            continue;
        ag.compared++;
        Spans ma = merged(a, eps), mb = merged(b, eps);
        bool same = ma.size() == mb.size();
        double worst = 0;
        for (size_t i = 0; same && i < ma.size(); i++) {
            worst = fmax(worst, fmax(fabs(ma[i].first - mb[i].first),
                                     fabs(ma[i].second - mb[i].second)));
            same = worst <= eps;
        }
        if (!ma.empty())
            ag.through++;
        if (same) {
            ag.worst = fmax(ag.worst, worst);
            continue;
        }
        if (ag.disagreed++ == 0) {
            char buf[160];
            snprintf(buf, sizeof buf, "ray %d from (%.9g, %.9g, %.9g) along (%.9g, %.9g, %.9g):", r,
                     from[0], from[1], from[2], dir[0], dir[1], dir[2]);
            ag.first = std::string(buf) + " shape" + span_text(ma) + ", B-rep" + span_text(mb);
        }
    }
    return ag;
}

/* "" when rays random rays aimed through the box [lo, hi] cut shape and
 * brep alike; else the first disagreement.  *compared counts the rays
 * that crossed both without grazing. */
std::string shoot_fault(PrimSolid &shape, ON_Brep *brep, const double lo[3], const double hi[3],
                        int rays, unsigned seed, int *compared)
{
    BrepSolid bs;
    if (bs.prep(brep) != 0)
        return "the B-rep does not prepare";
    Agreement ag = agreement(shape, bs, lo, hi, rays, seed);
    *compared = ag.through;
    return ag.first;
}

ON_Brep *convert(int id, struct rt_db_internal *ip)
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ON_Brep *b = ON_Brep::New();
    OBJ[id].ft_brep(&b, ip, &tol);
    return b;
}

TEST(ShapeBrepShoot, ExtrusionWithAHoleTracesLikeItsBrep)
{
    auto sketch = [] {
        rt_sketch_internal *sp = ex::rect(0, 0, 6, 4);
        ex::add_square(sp, 2, 1, 2, true);
        return sp;
    };
    const double V[3] = { 1, 1, 1 }, h[3] = { 0.5, 0.5, 3 }, u[3] = { 0, 1, 0 }, v[3] = { 1, 0, 0 };
    struct rt_db_internal ip;
    ex::hang(&ip, ex::make(sketch(), V, h, u, v));
    ON_Brep *b = convert(ID_EXTRUDE, &ip);
    ASSERT_EQ(b->m_F.Count(), 10);
    PrimSolid s(ID_EXTRUDE, ex::make(sketch(), V, h, u, v));
    ASSERT_EQ(s.prep(), 0);
    const double lo[3] = { 1, 1, 1 }, hi[3] = { 5.5, 7.5, 4 };
    int compared = 0;
    EXPECT_EQ(shoot_fault(s, b, lo, hi, 3000, 3, &compared), "");
    EXPECT_GT(compared, 1000);
    rt_db_free_internal(&ip);
}

TEST(ShapeBrepShoot, StraightPipeTracesLikeItsBrep)
{
    std::vector<PipePt> pts = { { 0, 0, 0, 0, 3, 4 }, { 10, 0, 0, 0, 3, 4 } };
    struct rt_db_internal ip;
    pipe_internal(&ip, pts);
    ON_Brep *b = convert(ID_PIPE, &ip);
    PrimSolid s(ID_PIPE, pipe_rec(pts));
    ASSERT_EQ(s.prep(), 0);
    const double lo[3] = { -1, -2, -2 }, hi[3] = { 11, 2, 2 };
    int compared = 0;
    EXPECT_EQ(shoot_fault(s, b, lo, hi, 2000, 2, &compared), "");
    EXPECT_GT(compared, 500);
    rt_db_free_internal(&ip);
}

/* Rays per shape: a sample in the instrumented builds. */
#if defined(__SANITIZE_ADDRESS__)
const int kRays = 1000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const int kRays = 1000;
#else
const int kRays = 10000;
#endif
#else
const int kRays = 10000;
#endif

/* One shape of the table: its name, a new unprepared solid of its row,
 * and the solid traced as the truth when the row's own shot is not exact
 * (null: the shape itself). */
struct ShapeCase {
    const char *name;
    std::function<PrimSolid *()> make;
    std::function<PrimSolid *()> truth = nullptr;
};

/* Converts the shape, prepares the truth and the B-rep, shoots them
 * alike, prints a row of the agreement table and checks it. */
void expect_agreement(const ShapeCase &sc, unsigned seed)
{
    SCOPED_TRACE(sc.name);
    std::unique_ptr<PrimSolid> shape(sc.make());
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ON_Brep *b = ON_Brep::New();
    ASSERT_NE(OBJ[shape->in.idb_type].ft_brep, nullptr);
    OBJ[shape->in.idb_type].ft_brep(&b, &shape->in, &tol);
    ASSERT_NE(b, nullptr);
    int faces = b->m_F.Count();
    ASSERT_GT(faces, 0);
    std::unique_ptr<PrimSolid> truth(sc.truth ? sc.truth() : nullptr);
    PrimSolid &against = truth ? *truth : *shape;
    ASSERT_EQ(against.prep(), 0);
    BrepSolid bs;
    ASSERT_EQ(bs.prep(b), 0);
    kt::LogCapture quiet; /* rows that log their first crossings */
    Agreement ag = agreement(against, bs, against.st.st_min, against.st.st_max, kRays, seed);
    printf("  %-31s faces %4d  rays %5d  compared %5d  through %5d  disagree %4d  worst %.2e%s\n",
           sc.name, faces, ag.rays, ag.compared, ag.through, ag.disagreed, ag.worst,
           truth ? "  (against an exact twin)" : "");
    EXPECT_EQ(ag.disagreed, 0) << ag.first;
    EXPECT_GT(ag.compared, ag.rays * 7 / 10);
    EXPECT_GT(ag.through, ag.compared / 10);
}

void agreement_table(const char *title, const std::vector<ShapeCase> &cases)
{
    printf("%s: the shape and its B-rep over the same rays\n", title);
    unsigned seed = 11;
    for (const ShapeCase &c : cases)
        expect_agreement(c, seed++);
}

template <typename T> PrimSolid *flat(int id, const T &rec)
{
    return new PrimSolid(id, &rec, sizeof(rec));
}

PrimSolid *ell_of(const double v[3], const double a[3], const double b[3], const double c[3])
{
    struct rt_ell_internal e;
    memset(&e, 0, sizeof(e));
    e.magic = RT_ELL_INTERNAL_MAGIC;
    KN_VMOVE(e.v, v);
    KN_VMOVE(e.a, a);
    KN_VMOVE(e.b, b);
    KN_VMOVE(e.c, c);
    return flat(ID_ELL, e);
}

PrimSolid *tgc_of(const double v[3], const double h[3], const double a[3], const double b[3],
                  double cscale, double dscale)
{
    struct rt_tgc_internal t;
    memset(&t, 0, sizeof(t));
    t.magic = RT_TGC_INTERNAL_MAGIC;
    KN_VMOVE(t.v, v);
    KN_VMOVE(t.h, h);
    KN_VMOVE(t.a, a);
    KN_VMOVE(t.b, b);
    KN_VSCALE(t.c, a, cscale);
    KN_VSCALE(t.d, b, dscale);
    return flat(ID_TGC, t);
}

PrimSolid *arb8_of(const double p[8][3])
{
    struct rt_arb_internal a;
    a.magic = RT_ARB_INTERNAL_MAGIC;
    memcpy(a.pt, p, sizeof(a.pt));
    return flat(ID_ARB8, a);
}

PrimSolid *part_of(const double v[3], const double h[3], double vrad, double hrad, int type)
{
    struct rt_part_internal q;
    memset(&q, 0, sizeof(q));
    q.magic = RT_PART_INTERNAL_MAGIC;
    KN_VMOVE(q.part_V, v);
    KN_VMOVE(q.part_H, h);
    q.part_vrad = vrad;
    q.part_hrad = hrad;
    q.part_type = type;
    return flat(ID_PARTICLE, q);
}

PrimSolid *pipe_of(const std::vector<PipePt> &pts)
{
    return new PrimSolid(ID_PIPE, pipe_rec(pts));
}

/* The profile sp turned by ang about an oblique axis away from the
   origin, R not perpendicular to it. */
PrimSolid *revolution(rt_sketch_internal *sp, double ang)
{
    rt_revolve_internal *rip = rev::make(sp, ang);
    KN_VSET(rip->V, 3, -2, 1);
    KN_VSET(rip->axis, 0.3, 0.4, 2.0);
    KN_VSET(rip->R, 1.0, -0.5, 0.7);
    return new PrimSolid(ID_REVOLVE, rip);
}

const double kV[3] = { 10, -20, 5 };

TEST(ShapeBrepShoot, QuadricsAndTheirKinTraceLikeTheirBreps)
{
    std::vector<ShapeCase> cases = {
        { "ellipsoid (left-handed)",
          [] {
              const double v[3] = { 1, 2, -3 }, a[3] = { 4, 2, -4 }, b[3] = { 1, 2, 2 },
                           c[3] = { -1.2, 1.2, -0.6 };
              return ell_of(v, a, b, c);
          } },
        { "sphere",
          [] {
              const double a[3] = { 5, 0, 0 }, b[3] = { 0, 5, 0 }, c[3] = { 0, 0, 5 };
              return ell_of(kV, a, b, c);
          } },
        { "superellipsoid, exponents 1",
          [] {
              struct rt_superell_internal e;
              memset(&e, 0, sizeof(e));
              e.magic = RT_SUPERELL_INTERNAL_MAGIC;
              KN_VMOVE(e.v, kV);
              KN_VSET(e.a, 4, 0, 0);
              KN_VSET(e.b, 0, 2.4, -1.8);
              KN_VSET(e.c, 0, 1.2, 1.6);
              e.n = e.e = 1;
              return flat(ID_SUPERELL, e);
          } },
        { "torus",
          [] {
              struct rt_tor_internal r;
              memset(&r, 0, sizeof(r));
              r.magic = RT_TOR_INTERNAL_MAGIC;
              KN_VSET(r.v, 3, -4, 7);
              KN_VSET(r.h, 0, 0.6, 0.8);
              KN_VSET(r.a, 6, 0, 0);
              KN_VSET(r.b, 0, 4.8, -3.6);
              r.r_a = r.r_b = 6;
              r.r_h = 1.5;
              return flat(ID_TOR, r);
          } },
        { "elliptical torus",
          [] {
              struct rt_eto_internal t;
              memset(&t, 0, sizeof(t));
              t.magic = RT_ETO_INTERNAL_MAGIC;
              KN_VMOVE(t.v, kV);
              KN_VSET(t.n, 0, 6, 8);
              KN_VSET(t.c, 2, 0, 2);
              t.r = 8;
              t.rd = 1.5;
              return flat(ID_ETO, t);
          } },
        { "general cone (tgc)",
          [] {
              struct rt_tgc_internal t;
              memset(&t, 0, sizeof(t));
              t.magic = RT_TGC_INTERNAL_MAGIC;
              KN_VSET(t.h, 2, 1, 6);
              KN_VSET(t.a, 0, 4, 0);
              KN_VSET(t.b, -1, 0, 0);
              KN_VSET(t.c, 0, 2, 0);
              KN_VSET(t.d, -3, 0, 0);
              return flat(ID_TGC, t);
          } },
        { "right circular cylinder",
          [] {
              const double h[3] = { 0, 6, 8 }, a[3] = { 3, 0, 0 }, b[3] = { 0, 2.4, -1.8 };
              return tgc_of(kV, h, a, b, 1, 1);
          } },
        { "truncated right cone",
          [] {
              const double h[3] = { 0, 0, 7 }, a[3] = { 0, 3, 0 }, b[3] = { -3, 0, 0 };
              return tgc_of(kV, h, a, b, 0.4, 0.4);
          } },
        { "particle (cone)",
          [] {
              const double v[3] = { 1, -2, 3 }, h[3] = { 4, 4, 2 };
              return part_of(v, h, 3, 1, PART_TYPE_CONE);
          } },
        { "particle (cylinder)",
          [] {
              const double h[3] = { 0, 0, 6 };
              return part_of(kV, h, 2, 2, PART_TYPE_CYLINDER);
          } },
        { "particle (sphere)",
          [] {
              const double h[3] = { 0, 0, 1e-9 };
              return part_of(kV, h, 3, 3, PART_TYPE_SPHERE);
          } },
        { "parabolic cylinder (rpc)",
          [] {
              struct rt_rpc_internal p;
              memset(&p, 0, sizeof(p));
              p.magic = RT_RPC_INTERNAL_MAGIC;
              KN_VSET(p.V, 1, 1, 1);
              KN_VSET(p.H, 0, 0, 5);
              KN_VSET(p.B, 2, 0, 0);
              p.r = 1.5;
              return flat(ID_RPC, p);
          } },
        { "hyperbolic cylinder (rhc)",
          [] {
              struct rt_rhc_internal h;
              memset(&h, 0, sizeof(h));
              h.magic = RT_RHC_INTERNAL_MAGIC;
              KN_VSET(h.V, 1, 1, 1);
              KN_VSET(h.H, 0, 0, 5);
              KN_VSET(h.B, 2, 0, 0);
              h.r = 1.5;
              h.c = 0.7;
              return flat(ID_RHC, h);
          } },
        { "paraboloid (epa)",
          [] {
              struct rt_epa_internal a;
              memset(&a, 0, sizeof(a));
              a.magic = RT_EPA_INTERNAL_MAGIC;
              KN_VSET(a.H, 0, 0, 6);
              KN_VSET(a.Au, 1, 0, 0);
              a.r_1 = 3;
              a.r_2 = 2;
              return flat(ID_EPA, a);
          } },
        { "hyperboloid (ehy)",
          [] {
              struct rt_ehy_internal y;
              memset(&y, 0, sizeof(y));
              y.magic = RT_EHY_INTERNAL_MAGIC;
              KN_VSET(y.H, 0, 0, 6);
              KN_VSET(y.Au, 1, 0, 0);
              y.r_1 = 3;
              y.r_2 = 2;
              y.c = 1.5;
              return flat(ID_EHY, y);
          } },
        { "hyperboloid of one sheet",
          [] {
              struct rt_hyp_internal y;
              memset(&y, 0, sizeof(y));
              y.magic = RT_HYP_INTERNAL_MAGIC;
              KN_VSET(y.H, 0, 0, 6);
              KN_VSET(y.A, 3, 0, 0);
              y.b = 2;
              y.bnr = 0.4;
              return flat(ID_HYP, y);
          } },
    };
    agreement_table("quadrics", cases);
}

TEST(ShapeBrepShoot, PolyhedraTraceLikeTheirBreps)
{
    std::vector<ShapeCase> cases = {
        { "arb8 box",
          [] {
              const double p[8][3] = { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 },
                                       { 0, 0, 3 }, { 4, 0, 3 }, { 4, 4, 3 }, { 0, 4, 3 } };
              return arb8_of(p);
          } },
        { "arb8 frustum",
          [] {
              const double p[8][3] = { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 },
                                       { 1, 1, 3 }, { 3, 1, 3 }, { 3, 3, 3 }, { 1, 3, 3 } };
              return arb8_of(p);
          } },
        { "arb8 wedge (degenerate)",
          [] {
              const double p[8][3] = { { 0, 0, 0 }, { 3, 0, 0 }, { 3, 2, 0 }, { 0, 2, 0 },
                                       { 0, 0, 1 }, { 0, 0, 1 }, { 0, 2, 1 }, { 0, 2, 1 } };
              return arb8_of(p);
          } },
        { "arb8 slanted box",
          [] {
              const double p[8][3] = { { 1, 2, 3 },  { 5, 3, 3 },  { 4, 7, 4 },  { 0, 6, 4 },
                                       { 1, 2.5, 8 }, { 5, 3.5, 8 }, { 4, 7.5, 9 }, { 0, 6.5, 9 } };
              return arb8_of(p);
          } },
        { "arbn (octahedron)",
          [] {
              struct rt_arbn_internal *a =
                  (struct rt_arbn_internal *)ku_calloc(1, sizeof(*a), "test arbn");
              a->magic = RT_ARBN_INTERNAL_MAGIC;
              a->neqn = 8;
              a->eqn = (plane_t *)ku_malloc(8 * sizeof(plane_t), "test arbn planes");
              const double r3 = 1 / sqrt(3.0);
              for (int i = 0; i < 8; i++) {
                  double n[3] = { (i & 1) ? -r3 : r3, (i & 2) ? -r3 : r3, (i & 4) ? -r3 : r3 };
                  KN_VMOVE(a->eqn[i], n);
                  a->eqn[i][3] = 3 + KN_VDOT(n, kV);
              }
              return new PrimSolid(ID_ARBN, a);
          } },
        { "ars (closed tube)", [] { return new PrimSolid(ID_ARS, ars_tube(10)); } },
        { "bot (octahedron)",
          [] {
              std::vector<double> v = { 3, 0, 0, -3, 0, 0, 0, 3, 0, 0, -3, 0, 0, 0, 4, 0, 0, -4 };
              std::vector<int> f = { 0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4,
                                     2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5 };
              struct rt_bot_internal *b =
                  (struct rt_bot_internal *)ku_calloc(1, sizeof(*b), "test bot");
              b->magic = RT_BOT_INTERNAL_MAGIC;
              b->mode = RT_BOT_SOLID;
              b->orientation = RT_BOT_CCW;
              b->num_vertices = v.size() / 3;
              b->vertices = bt_table(v, "test verts");
              b->num_faces = f.size() / 3;
              b->faces = bt_table(f, "test faces");
              return new PrimSolid(ID_BOT, b);
          } },
        { "nmg (L-shaped prism)",
          [] {
              NmgForm f;
              EXPECT_EQ(f.add(nmg_l_prism()), 0);
              void *m = f.in.idb_ptr;
              f.in.idb_ptr = nullptr;
              return new PrimSolid(ID_NMG, m);
          },
          /* the row counts hits within its distance tolerance of a face's
             edge as on the face: the same L extruded is the truth */
          [] {
              rt_sketch_internal *sp =
                  sk::make({ { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 0, 2 } });
              for (int i = 0; i < 6; i++)
                  sk::line(sp, i, (i + 1) % 6);
              const double V[3] = { 0, 0, 0 }, h[3] = { 0, 0, 1 };
              return new PrimSolid(ID_EXTRUDE, ex::make(sp, V, h));
          } },
    };
    agreement_table("polyhedra", cases);
}

TEST(ShapeBrepShoot, SweptSolidsTraceLikeTheirBreps)
{
    std::vector<ShapeCase> cases = {
        { "pipe, straight", [] { return pipe_of({ { 0, 0, 0, 0, 3, 4 }, { 10, 0, 0, 0, 3, 4 } }); } },
        { "pipe, bent",
          [] {
              return pipe_of({ { 0, 0, 0, 0, 2, 3 }, { 10, 0, 0, 0, 2, 3 }, { 10, 10, 0, 0, 2, 3 } });
          } },
        { "pipe, bent with a bore",
          [] {
              return pipe_of({ { 0, 0, 0, 1, 2, 3 }, { 10, 0, 0, 1, 2, 3 }, { 10, 10, 0, 1, 2, 3 } });
          } },
        { "pipe, zig-zag",
          [] {
              return pipe_of({ { 0, 0, 0, 0.5, 2, 2 },
                               { 0, -10, 0, 0.5, 2, 2 },
                               { 0, -10, -10, 0.5, 2, 2 },
                               { -10, -12, -10, 0.5, 2, 2 } });
          } },
        { "cline (volume mode)",
          [] {
              struct rt_cline_internal c;
              memset(&c, 0, sizeof(c));
              c.magic = RT_CLINE_INTERNAL_MAGIC;
              KN_VSET(c.v, -5, 0, 2);
              KN_VSET(c.h, 3, -4, 12);
              c.radius = 1.5;
              return flat(ID_CLINE, c);
          },
          /* the row follows its closest-approach rules, not the cylinder */
          [] {
              const double v[3] = { -5, 0, 2 }, h[3] = { 3, -4, 12 }, a[3] = { 1.2, 0.9, 0 },
                           b[3] = { -10.8 / 13, 14.4 / 13, 7.5 / 13 }; /* 1.5 unit(H x A) */
              return tgc_of(v, h, a, b, 1, 1);
          } },
        { "extrusion with a hole",
          [] {
              rt_sketch_internal *sp = ex::rect(0, 0, 6, 4);
              ex::add_square(sp, 2, 1, 2, true);
              const double V[3] = { 1, 1, 1 }, h[3] = { 0.5, 0.5, 3 }, u[3] = { 0, 1, 0 },
                           v[3] = { 1, 0, 0 };
              return new PrimSolid(ID_EXTRUDE, ex::make(sp, V, h, u, v));
          } },
        { "extrusion of a circle",
          [] {
              const double V[3] = { 0, 0, 0 }, h[3] = { 1, 2, 6 };
              return new PrimSolid(ID_EXTRUDE, ex::make(ex::circle(1, 2, 3), V, h));
          } },
        { "revolution, tube quarter turn", [] { return revolution(rev::tube(), M_PI / 2); } },
        { "revolution, torus", [] { return revolution(rev::circle(), 2 * M_PI); } },
        { "revolution, cone wedge", [] { return revolution(rev::cone(), M_PI / 2); } },
        { "revolution, holed square wedge",
          [] {
              rt_sketch_internal *sp = sk::make({});
              ex::add_square(sp, 1, 0, 3);
              ex::add_square(sp, 2, 1, 1, true);
              return revolution(sp, 2.0);
          } },
    };
    agreement_table("swept solids", cases);
}

TEST(ShapeBrepShoot, VoxelSolidsTraceLikeTheirBreps)
{
    std::vector<ShapeCase> cases = {
        { "ebm (a bitmap with a notch)",
          [] {
              struct rt_db_internal ip;
              ebmt::wrap(&ip, ebmt::picture({ "####.", "##...", "#####", "#####" }), 2.5);
              return new PrimSolid(ID_EBM, ip.idb_ptr);
          } },
        { "vol (a stair of voxels)",
          [] {
              volt::Grid g(4, 3, 3);
              for (long z = 0; z < 3; z++)
                  for (long y = 0; y < 3; y++)
                      for (long x = 0; x < 4; x++)
                          g.set(x, y, z, x + z < 4 ? 9 : 0);
              struct rt_db_internal ip;
              const double cs[3] = { 1, 1.5, 2 };
              volt::wrap(&ip, g, 1, 255, cs);
              return new PrimSolid(ID_VOL, ip.idb_ptr);
          } },
    };
    agreement_table("voxels", cases);
}

} // namespace
