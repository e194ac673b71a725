/*
 * pipe_tess_test.cpp: the pipe's tessellation, walked loop by loop (the
 * end faces of a bored pipe hold a hole): ring sizes and bend steps from
 * the tolerances, face counts of straight, bored and bent pipes, every
 * edge run once each way, faces winding outward, the volume of the
 * polygonal rings, vertexuse normals against the pipe's own (radial on
 * constant runs, tilted on tapers, from the bend's centre line), and the
 * records the walk cannot build refused without a region or any fatal
 * error.
 */
#include <math.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/pipe.h"
#include "voziva/nmg.h"
#include "kt_fatal.h"
#include "pipe_test_util.h"
#include "shell_check.h"

namespace {

using shell_check::ttol_of;

/* One OT_SAME faceuse: its loops as vertex lists (a vertex loop: one
 * entry, flagged) and the normals on the first loop's uses. */
struct Loop {
    std::vector<const struct vertexuse *> vus;
    bool vertex_loop = false;
};

struct Walk {
    struct rt_db_internal in;
    struct model *m = nullptr;
    struct nmgregion *r = nullptr;
    int ret = -100;
    std::vector<std::pair<const struct faceuse *, std::vector<Loop>>> faces;

    Walk(const std::vector<PipePt> &pts, const struct kg_tess_tol &ttol, double dist = 0.0005)
    {
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        tol.dist = dist;
        tol.dist_sq = dist * dist;
        pipe_internal(&in, pts);
        m = nmg_mm();
        ret = OBJ[ID_PIPE].ft_tessellate(&r, m, &in, &ttol, &tol);
        if (ret != 0 || !r)
            return;
        for (struct ku_list *sl = r->s_hd.forw; sl != &r->s_hd; sl = sl->forw) {
            struct shell *s = (struct shell *)sl;
            for (struct ku_list *fl = s->fu_hd.forw; fl != &s->fu_hd; fl = fl->forw) {
                struct faceuse *fu = (struct faceuse *)fl;
                if (fu->orientation != OT_SAME)
                    continue;
                std::vector<Loop> loops;
                for (struct ku_list *ll = fu->lu_hd.forw; ll != &fu->lu_hd; ll = ll->forw) {
                    struct loopuse *lu = (struct loopuse *)ll;
                    Loop lp;
                    if (((struct ku_list *)lu->down_hd.forw)->magic == NMG_VERTEXUSE_MAGIC) {
                        lp.vertex_loop = true;
                        lp.vus.push_back((struct vertexuse *)lu->down_hd.forw);
                    } else {
                        for (struct ku_list *el = lu->down_hd.forw; el != &lu->down_hd;
                             el = el->forw)
                            lp.vus.push_back(((struct edgeuse *)el)->vu_p);
                    }
                    loops.push_back(lp);
                }
                faces.push_back({ fu, loops });
            }
        }
    }
    ~Walk()
    {
        nmg_km(m);
        rt_db_free_internal(&in);
    }
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;

    static const double *at(const struct vertexuse *vu)
    {
        return vu->v_p->vg_p->coord;
    }
    int triangles() const
    {
        int n = 0;
        for (auto &f : faces)
            n += f.second.size() == 1 && f.second[0].vus.size() == 3;
        return n;
    }
    /* Faces other than single-loop triangles: the end faces. */
    std::vector<const std::vector<Loop> *> caps() const
    {
        std::vector<const std::vector<Loop> *> out;
        for (auto &f : faces)
            if (!(f.second.size() == 1 && f.second[0].vus.size() == 3))
                out.push_back(&f.second);
        return out;
    }
    /* "" when every edge of every loop is run once each way and no loop
     * repeats a vertex or holds one without coordinates. */
    std::string closed_fault() const
    {
        std::map<std::pair<const void *, const void *>, int> runs;
        for (auto &f : faces)
            for (const Loop &lp : f.second) {
                if (lp.vertex_loop)
                    continue;
                std::set<const void *> seen;
                for (size_t i = 0; i < lp.vus.size(); i++) {
                    const struct vertex *a = lp.vus[i]->v_p;
                    const struct vertex *b = lp.vus[(i + 1) % lp.vus.size()]->v_p;
                    if (!a->vg_p)
                        return "vertex without coordinates";
                    for (int k = 0; k < 3; k++)
                        if (!isfinite(a->vg_p->coord[k]))
                            return "vertex not finite";
                    if (!seen.insert(a).second)
                        return "loop repeats a vertex";
                    runs[{ a, b }]++;
                }
            }
        /* after the fuse each edge carries exactly two faces */
        for (auto &f : faces)
            for (const Loop &lp : f.second)
                for (size_t i = 0; !lp.vertex_loop && i < lp.vus.size(); i++) {
                    const struct edgeuse *eu = lp.vus[i]->up.eu_p, *p = eu;
                    int uses = 0;
                    do {
                        uses++;
                        p = p->eumate_p->radial_p;
                    } while (p != eu && uses < 8);
                    if (uses != 2)
                        return "edge not shared by exactly two faces";
                }
        for (auto &r : runs) {
            if (r.second != 1)
                return "edge run twice the same way";
            if (!runs.count({ r.first.second, r.first.first }))
                return "edge run only one way";
        }
        return "";
    }
    /* The volume enclosed, every loop fanned (holes wind the other way). */
    long double volume() const
    {
        long double vol = 0;
        for (auto &f : faces)
            for (const Loop &lp : f.second) {
                if (lp.vertex_loop)
                    continue;
                const double *o = at(lp.vus[0]);
                for (size_t i = 1; i + 1 < lp.vus.size(); i++) {
                    const double *a = at(lp.vus[i]), *b = at(lp.vus[i + 1]);
                    long double cx = (long double)a[1] * b[2] - (long double)a[2] * b[1];
                    long double cy = (long double)a[2] * b[0] - (long double)a[0] * b[2];
                    long double cz = (long double)a[0] * b[1] - (long double)a[1] * b[0];
                    vol += (o[0] * cx + o[1] * cy + o[2] * cz) / 6;
                }
            }
        return vol;
    }
};

const double *use_normal(const struct vertexuse *vu)
{
    if (!vu->a.magic_p || *vu->a.magic_p != NMG_VERTEXUSE_A_PLANE_MAGIC)
        return nullptr;
    return vu->a.plane_p->N;
}

/* Over every wall triangle: "" when each use carries a unit normal equal
 * to want(p, face normal) within tol, and the mate's use of the same
 * vertex its reverse. */
std::string
wall_normal_fault(const Walk &w,
                  const std::function<void(const double *p, const double *fn, double *n)> &want,
                  double tol)
{
    for (auto &f : w.faces) {
        if (f.second.size() != 1 || f.second[0].vus.size() != 3)
            continue;
        const std::vector<const struct vertexuse *> &vus = f.second[0].vus;
        double e1[3], e2[3], fn[3];
        KN_VSUB2(e1, Walk::at(vus[1]), Walk::at(vus[0]));
        KN_VSUB2(e2, Walk::at(vus[2]), Walk::at(vus[0]));
        KN_VCROSS(fn, e1, e2);
        kn_vec_unitize(fn);
        const struct faceuse *mate = f.first->fumate_p;
        const struct loopuse *mlu = (const struct loopuse *)mate->lu_hd.forw;
        for (const struct vertexuse *vu : vus) {
            const double *got = use_normal(vu);
            if (!got)
                return "use without a normal";
            double n[3];
            want(Walk::at(vu), fn, n);
            if (fabs(KN_MAGNITUDE(got) - 1) > 1e-9)
                return "normal not unit";
            for (int k = 0; k < 3; k++)
                if (!(fabs(got[k] - n[k]) <= tol))
                    return "normal off the pipe's";
            bool found = false;
            for (const struct ku_list *el = mlu->down_hd.forw; el != &mlu->down_hd; el = el->forw) {
                const struct vertexuse *mu = ((const struct edgeuse *)el)->vu_p;
                if (mu->v_p != vu->v_p)
                    continue;
                const double *mn = use_normal(mu);
                if (!mn || fabs(mn[0] + got[0]) > 1e-12 || fabs(mn[1] + got[1]) > 1e-12 ||
                    fabs(mn[2] + got[2]) > 1e-12)
                    return "mate use normal not the reverse";
                found = true;
            }
            if (!found)
                return "mate without the vertex";
        }
    }
    return "";
}

/* Every triangle winds outward from the axis line through a along d
 * (inner wall triangles towards it): their normals agree with the radial
 * direction at the centroid, with the sign asked. */
bool winds_outward(const Walk &w, const double a[3], const double d[3], double r_split)
{
    for (auto &f : w.faces) {
        if (f.second.size() != 1 || f.second[0].vus.size() != 3)
            continue;
        const auto &vus = f.second[0].vus;
        double c[3] = { 0, 0, 0 }, e1[3], e2[3], fn[3], rel[3], rad[3];
        for (auto *vu : vus)
            for (int k = 0; k < 3; k++)
                c[k] += Walk::at(vu)[k] / 3;
        KN_VSUB2(e1, Walk::at(vus[1]), Walk::at(vus[0]));
        KN_VSUB2(e2, Walk::at(vus[2]), Walk::at(vus[0]));
        KN_VCROSS(fn, e1, e2);
        KN_VSUB2(rel, c, a);
        KN_VJOIN1(rad, rel, -KN_VDOT(rel, d), d);
        double s = KN_MAGNITUDE(rad) > r_split ? 1 : -1;
        if (!(s * KN_VDOT(fn, rad) > 0))
            return false;
    }
    return true;
}

/* Vertices of the start face's outer loop: the ring size. */
size_t ring_size(const Walk &w)
{
    auto caps = w.caps();
    return caps.empty() ? 0 : (*caps[0])[0].vus.size();
}

const struct kg_tess_tol kDefault = ttol_of(0, 0.01, 0);
const struct kg_tess_tol kZero = ttol_of(0, 0, 0);

TEST(PipeTess, RingSizeFollowsTheTolerances)
{
    struct Case {
        double len;
        struct kg_tess_tol ttol;
        size_t ring;
    } cases[] = {
        { 100, kDefault, 6 }, /* 2*0.01*100/10 = 0.2: 4.88 -> 6 */
        { 10, kDefault, 16 }, /* 0.02: pi / acos(0.98) = 15.7 */
        { 100, kZero, 6 },
        { 100, ttol_of(0.1, 0, 0), 16 },       /* pi / acos(1 - 0.02) */
        { 100, ttol_of(0, 0, M_PI / 10), 10 }, /* pi / norm */
    };
    for (const Case &c : cases) {
        Walk w({ { 0, 0, 0, 0, 10, 20 }, { c.len, 0, 0, 0, 10, 20 } }, c.ttol);
        ASSERT_EQ(w.ret, 0);
        EXPECT_EQ(ring_size(w), c.ring) << c.len;
    }
}

TEST(PipeTess, RodIsAClosedPrismOfThePolygonVolume)
{
    Walk w({ { 0, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 10, 20 } }, kZero);
    ASSERT_EQ(w.ret, 0);
    ASSERT_NE(w.r, nullptr);
    EXPECT_EQ(w.triangles(), 12);
    EXPECT_EQ(w.caps().size(), 2u);
    EXPECT_EQ(w.closed_fault(), "");
    double n = 6, r = 5, L = 100;
    EXPECT_NEAR((double)w.volume(), L * n / 2 * r * r * sin(2 * M_PI / n), 1e-6);
    EXPECT_NEAR((double)w.volume(), 6495.19, 0.01);
    const double a[3] = { 0, 0, 0 }, d[3] = { 1, 0, 0 };
    EXPECT_TRUE(winds_outward(w, a, d, 0));
    /* constant radius: purely radial normals */
    EXPECT_EQ(wall_normal_fault(
                  w,
                  [](const double *p, const double *, double *out) {
                      KN_VSET(out, 0, p[1], p[2]);
                      kn_vec_unitize(out);
                  },
                  1e-9),
              "");
}

TEST(PipeTess, BoredPipeHasAnnuliAndBothWalls)
{
    Walk w({ { 0, 0, 0, 6, 10, 20 }, { 100, 0, 0, 6, 10, 20 } }, kZero);
    ASSERT_EQ(w.ret, 0);
    EXPECT_EQ(w.triangles(), 4 * 6); /* 2 arc_segs outer, 2 arc_segs inner */
    auto caps = w.caps();
    ASSERT_EQ(caps.size(), 2u);
    for (auto *c : caps) {
        ASSERT_EQ(c->size(), 2u); /* an annulus: outer loop and hole */
        EXPECT_EQ((*c)[0].vus.size(), 6u);
        EXPECT_EQ((*c)[1].vus.size(), 6u);
    }
    EXPECT_EQ(w.closed_fault(), "");
    double area = 3 * (25 - 9) * sin(2 * M_PI / 6);
    EXPECT_NEAR((double)w.volume(), 100 * area, 1e-6);
    const double a[3] = { 0, 0, 0 }, d[3] = { 1, 0, 0 };
    EXPECT_TRUE(winds_outward(w, a, d, 4));
    EXPECT_EQ(wall_normal_fault(
                  w,
                  [](const double *p, const double *, double *out) {
                      double s = hypot(p[1], p[2]) > 4 ? 1 : -1;
                      KN_VSET(out, 0, s * p[1], s * p[2]);
                      kn_vec_unitize(out);
                  },
                  1e-9),
              "");
}

TEST(PipeTess, TaperTiltsTheNormalsBySlope)
{
    /* outer radius 10 -> 5 over 50: the wall leans, outward normal (s, r) */
    Walk w({ { 0, 0, 0, 0, 20, 40 }, { 50, 0, 0, 0, 10, 40 } }, kZero);
    ASSERT_EQ(w.ret, 0);
    EXPECT_EQ(w.closed_fault(), "");
    double slope = 5.0 / 50;
    EXPECT_EQ(wall_normal_fault(
                  w,
                  [slope](const double *p, const double *, double *out) {
                      double h = hypot(p[1], p[2]);
                      KN_VSET(out, slope, p[1] / h, p[2] / h);
                      kn_vec_unitize(out);
                  },
                  1e-9),
              "");
    /* frustum of two hexagons: h/3 (A1 + A2 + sqrt(A1 A2)) */
    double k = 3 * sin(M_PI / 3), a1 = k * 100, a2 = k * 25;
    EXPECT_NEAR((double)w.volume(), 50.0 / 3 * (a1 + a2 + sqrt(a1 * a2)), 1e-6);
}

/* A 90 or 180 degree bend at (100, 0, 0) of radius 20. */
std::vector<PipePt> bent(double turn_deg, double id = 0)
{
    double t = turn_deg * M_PI / 180;
    return { { 0, 0, 0, id, 10, 20 },
             { 100, 0, 0, id, 10, 20 },
             { 100 + 100 * cos(t), 100 * sin(t), 0, id, 10, 20 } };
}

/* Bend steps from the face count: caps, two runs of 2 arc_segs each. */
int bend_steps(const Walk &w)
{
    int ring = (int)ring_size(w);
    return (w.triangles() - 4 * ring) / (2 * ring);
}

TEST(PipeTess, BendStepsFollowTheTolerances)
{
    struct Case {
        double deg;
        struct kg_tess_tol ttol;
        int steps;
    } cases[] = {
        /* 2 acos(0.99) = 0.2833 a step */
        { 90, kDefault, 6 },
        { 150, kDefault, 10 },
        { 90, kZero, 1 },
        { 90, ttol_of(0, 0, M_PI / 8), 2 },
    };
    for (const Case &c : cases) {
        Walk w(bent(c.deg), c.ttol);
        ASSERT_EQ(w.ret, 0) << c.deg;
        EXPECT_EQ(bend_steps(w), c.steps) << c.deg;
        EXPECT_EQ(w.closed_fault(), "") << c.deg;
    }
}

TEST(PipeTess, BentPipeIsClosedWithTheSweptVolume)
{
    /* legs of 80 and the quarter torus of radius 20, tube radius 5 */
    struct kg_tess_tol fine = ttol_of(0, 0, 0.02);
    for (double id : { 0.0, 4.0 }) {
        Walk w(bent(90, id), fine);
        ASSERT_EQ(w.ret, 0);
        EXPECT_EQ(w.closed_fault(), "") << id;
        double area = M_PI * (25 - id * id / 4);
        double want = area * (80 + 80 + 20 * M_PI / 2);
        EXPECT_NEAR((double)w.volume(), want, want * 2e-3) << id;
    }
}

TEST(PipeTess, BendNormalsPointFromTheCentreLine)
{
    Walk w(bent(90), kDefault);
    ASSERT_EQ(w.ret, 0);
    /* centre line: the x axis to (80,0,0), the arc about (80,20,0), then
     * the line x = 100 from y = 20 */
    EXPECT_EQ(wall_normal_fault(
                  w,
                  [](const double *p, const double *, double *out) {
                      double c[3];
                      if (p[0] <= 80 + 1e-9)
                          KN_VSET(c, p[0], 0, 0);
                      else if (p[1] >= 20 - 1e-9)
                          KN_VSET(c, 100, p[1], 0);
                      else {
                          double dx = p[0] - 80, dy = p[1] - 20;
                          double h = hypot(dx, dy);
                          KN_VSET(c, 80 + 20 * dx / h, 20 + 20 * dy / h, 0);
                      }
                      KN_VSUB2(out, p, c);
                      kn_vec_unitize(out);
                  },
                  1e-6),
              "");
}

TEST(PipeTess, BoreOpensFromAPointAndClosesToOne)
{
    /* no bore at the first point, one at the second; none at the last */
    Walk w({ { 0, 0, 0, 0, 10, 20 }, { 50, 0, 0, 4, 10, 20 }, { 100, 0, 0, 0, 10, 20 } }, kZero);
    ASSERT_EQ(w.ret, 0);
    auto caps = w.caps();
    ASSERT_EQ(caps.size(), 2u);
    for (auto *c : caps) {
        ASSERT_EQ(c->size(), 2u);
        EXPECT_TRUE((*c)[1].vertex_loop);
    }
    EXPECT_EQ(w.closed_fault(), "");
    /* outer prism less the two hexagonal cones of the bore */
    double k = 3 * sin(M_PI / 3);
    double want = 100 * k * 25 - 2 * (50.0 / 3) * k * 4;
    EXPECT_NEAR((double)w.volume(), want, 1e-6);
}

TEST(PipeTess, SkipsZeroLengthPieces)
{
    /* a repeated point, and a last point on the one before */
    Walk w({ { 0, 0, 0, 0, 10, 20 },
             { 0, 0, 0, 0, 10, 20 },
             { 50, 0, 0, 0, 10, 20 },
             { 100, 0, 0, 0, 10, 20 },
             { 100, 0, 0, 0, 10, 20 } },
           kZero);
    ASSERT_EQ(w.ret, 0);
    EXPECT_EQ(w.closed_fault(), "");
    EXPECT_NEAR((double)w.volume(), 100 * 75 * sin(M_PI / 3), 1e-6);
}

TEST(PipeTess, WallClosedToAPointReopensAfterTheBend)
{
    /* the outer diameter falls to 0 at the corner, then opens again */
    Walk w({ { 0, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 0, 20 }, { 100, 100, 0, 0, 10, 20 } },
           kDefault);
    ASSERT_EQ(w.ret, 0);
    EXPECT_EQ(w.closed_fault(), "");
    EXPECT_GT((double)w.volume(), 0);
}

TEST(PipeTess, BendTouchingItsAxisMakesNoDegenerateTriangle)
{
    /* bend radius equal to the outer radius: the inside of the bend pinches */
    for (double frame_turn : { 0.0, 30.0 }) {
        double t = frame_turn * M_PI / 180;
        Walk w({ { 0, 0, 0, 0, 10, 5 },
                 { 100, 0, 0, 0, 10, 5 },
                 { 100, 100 * cos(t), 100 * sin(t), 0, 10, 5 } },
               kDefault);
        ASSERT_EQ(w.ret, 0);
        EXPECT_EQ(w.closed_fault(), "") << frame_turn;
    }
}

TEST(PipeTess, RefusesWhatItCannotBuild)
{
    struct Case {
        std::vector<PipePt> pts;
        double dist;
        const char *msg;
    } cases[] = {
        { {}, 0.0005, "rt_pipe_tess: a pipe of 0 points" },
        { { { 0, 0, 0, 0, 10, 20 } }, 0.0005, "rt_pipe_tess: a pipe of 1 points" },
        { { { 0, 0, 0, 0, 10, 20 }, { 10, 0, 0, 0, 10, 20 } }, 10, "no outer diameter" },
        { { { 0, 0, 0, 12, 10, 20 }, { 10, 0, 0, 0, 10, 20 } },
          0.0005,
          "rt_pipe_tess: inner diameter 12 above the outer diameter 10 at (0 0 0)\n" },
        { { { 0, 0, 0, 2, 10, 20 }, { 10, 0, 0, 12, 10, 20 } }, 0.0005, "inner diameter 12" },
        { { { 0, 0, 0, 9.9999, 10, 20 }, { 10, 0, 0, 0, 10, 20 } }, 0.0005, "thinner" },
        { { { 0, 0, 0, 0, 10, 20 }, { 0, 0, 0, 0, 10, 20 } }, 0.0005, "lies at its first" },
        { { { 0, 0, 0, 0, 10, 20 }, { NAN, 0, 0, 0, 10, 20 } }, 0.0005, "not finite" },
        { { { 0, 0, 0, 0, 10, 20 }, { 1e300, 0, 0, 0, 10, 20 } }, 0.0005, "resolved" },
        /* found by fuzzing: a path straight back over itself */
        { { { -50, 0, 0, 0, 10, 20 }, { 0, 0, 0, 0, 1e-313, 0 }, { -50, 0, 0, 0, 10, 20 } },
          0.0005,
          "folds back on itself" },
        /* a turn of almost 180 degrees puts the bend's ends far past the legs */
        { { { 0, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 10, 20 }, { 0, 1.5e-9, 0, 0, 10, 20 } },
          0.0005,
          "folds the pipe" },
    };
    for (const Case &c : cases) {
        kt::LogCapture log;
        bool fatal = false;
        int ret = 0;
        struct nmgregion *r = (struct nmgregion *)1;
        struct model *m = nmg_mm();
        struct rt_db_internal in;
        pipe_internal(&in, c.pts);
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        tol.dist = c.dist;
        tol.dist_sq = c.dist * c.dist;
        fatal = kt::raises_fatal([&] { ret = rt_pipe_tess(&r, m, &in, &kDefault, &tol); });
        EXPECT_FALSE(fatal) << c.msg;
        EXPECT_EQ(ret, RT_PIPE_TESS_FAIL) << c.msg;
        EXPECT_EQ(r, nullptr) << c.msg;
        EXPECT_EQ(m->r_hd.forw, &m->r_hd) << c.msg;
        EXPECT_NE(log.text.find(c.msg), std::string::npos) << log.text;
        nmg_km(m);
        rt_db_free_internal(&in);
    }
}

TEST(PipeTess, FuzzFoundRecordsEndWithoutFatalError)
{
    /* a knuckle of bend radius below the tolerance with a bore; a ring so
     * fine that neighbours on the thin end would fall together */
    struct Case {
        std::vector<PipePt> pts;
        struct kg_tess_tol ttol;
    } cases[] = {
        { { { 0, 0, 0, 4, 10, 20 },
            { 100, 0, 0, 4, 10.00000000000044, 0.00030517578125 },
            { 100, 100, 0, 4, 10, 20 },
            { 0, 100, 50, 2, 8, 30 } },
          ttol_of(0, 0, 0.3) },
        { { { 0, 0, 0, 0, 100, 20 }, { 100, 0, 0, 0, 0.004, 20 } }, ttol_of(1e-6, 0, 0) },
    };
    for (const Case &c : cases) {
        int ret = -100;
        EXPECT_FALSE(kt::raises_fatal([&] {
            Walk w(c.pts, c.ttol);
            ret = w.ret;
        }));
        EXPECT_TRUE(ret == 0 || ret == RT_PIPE_TESS_FAIL);
    }
}

TEST(PipeTess, FoldingBendsAreRefused)
{
    /* tighter than the tube; running past the run before it */
    for (auto pts :
         { std::vector<PipePt>{
               { 0, 0, 0, 0, 10, 2 }, { 100, 0, 0, 0, 10, 2 }, { 100, 100, 0, 0, 10, 2 } },
           std::vector<PipePt>{
               { 90, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 10, 20 }, { 100, 100, 0, 0, 10, 20 } } }) {
        kt::LogCapture log;
        Walk w(pts, kDefault);
        EXPECT_EQ(w.ret, RT_PIPE_TESS_FAIL);
        EXPECT_EQ(w.r, nullptr);
        EXPECT_EQ(w.m->r_hd.forw, &w.m->r_hd);
        EXPECT_NE(log.text.find("folds the pipe"), std::string::npos) << log.text;
    }
}

TEST(PipeTess, ExtremeTolerancesStayBounded)
{
    Walk w({ { 0, 0, 0, 0, 10, 20 }, { 100, 0, 0, 0, 10, 20 } }, ttol_of(1e-70, 0, 0));
    ASSERT_EQ(w.ret, 0);
    EXPECT_EQ(ring_size(w), 3600u);
    EXPECT_EQ(w.closed_fault(), "");
}

} // namespace
