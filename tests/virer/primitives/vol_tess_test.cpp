/*
 * vol_tess_test.cpp: the voxel volume's tessellation, each shell checked
 * through shell_check (closure, Euler characteristic, divergence volume,
 * face planes) against the voxels' own count and the placement's
 * determinant: one voxel, two side by side, a voxel at the grid's edge,
 * random volumes under random placements, lo 0, records without a grid
 * or with voxels below the tolerance, and the caller's model left as it
 * was by a failure.
 */
#include <math.h>

#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "shell_check.h"
#include "virer/internal.h"
#include "virer/primitives/vol.h"
#include "voziva/nmg.h"
#include "vol_test_util.h"

namespace {

using volt::Grid;

const struct kn_tol kTol = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6 };

/* One tessellation of a record of g in a fresh model. */
struct VolTess {
    struct rt_db_internal in;
    struct model *m;
    struct nmgregion *r = nullptr;
    int ret;
    shell_check::Shell sh;
    VolTess(const Grid &g, unsigned lo = 1, unsigned hi = 255, const double *cs = nullptr,
            const fastf_t *mat = nullptr, struct model *into = nullptr)
    {
        volt::wrap(&in, g, lo, hi, cs, mat);
        m = into ? into : nmg_mm();
        own = !into;
        struct kg_tess_tol ttol = shell_check::ttol_of(0, 0.01, 0);
        ret = rt_vol_tess(&r, m, &in, &ttol, &kTol);
        if (ret == 0)
            sh = shell_check::collect(r);
    }
    ~VolTess()
    {
        if (own)
            nmg_km(m);
        rt_db_free_internal(&in);
    }
    int regions() const
    {
        int k = 0;
        for (const struct ku_list *l = m->r_hd.forw; l != &m->r_hd; l = l->forw)
            k++;
        return k;
    }
    VolTess(const VolTess &) = delete;
    VolTess &operator=(const VolTess &) = delete;

  private:
    bool own;
};

/* Every loop of every OT_SAME face of r (faces merged across separate
 * parts of a shell hold several outer loops): its directed runs and the
 * volume they enclose (divergence theorem, a fan per loop). */
struct Loops {
    std::map<std::pair<const void *, const void *>, int> runs;
    long double volume = 0;
    int loops = 0;
    std::string fault;
};

Loops all_loops(const struct nmgregion *r)
{
    Loops out;
    for (const struct ku_list *sl = r->s_hd.forw; sl != &r->s_hd; sl = sl->forw) {
        const struct shell *s = (const struct shell *)sl;
        for (const struct ku_list *fl = s->fu_hd.forw; fl != &s->fu_hd; fl = fl->forw) {
            const struct faceuse *fu = (const struct faceuse *)fl;
            if (fu->orientation != OT_SAME)
                continue;
            for (const struct ku_list *ll = fu->lu_hd.forw; ll != &fu->lu_hd; ll = ll->forw) {
                const struct loopuse *lu = (const struct loopuse *)ll;
                if (lu->down_hd.forw->magic != NMG_EDGEUSE_MAGIC) {
                    out.fault = "loop without edges";
                    return out;
                }
                std::vector<const struct vertex *> vs;
                for (const struct ku_list *l = lu->down_hd.forw; l != &lu->down_hd; l = l->forw)
                    vs.push_back(((const struct edgeuse *)l)->vu_p->v_p);
                out.loops++;
                for (size_t i = 0; i < vs.size(); i++) {
                    const struct vertex *a = vs[i], *b = vs[(i + 1) % vs.size()];
                    if (a == b || !a->vg_p) {
                        out.fault = "edge without length or vertex without a point";
                        return out;
                    }
                    out.runs[{ a, b }]++;
                    if (i > 0 && i + 1 < vs.size()) {
                        const double *p = vs[0]->vg_p->coord, *q = a->vg_p->coord,
                                     *w = b->vg_p->coord;
                        out.volume += ((long double)p[0] * (q[1] * w[2] - q[2] * w[1]) +
                                       (long double)p[1] * (q[2] * w[0] - q[0] * w[2]) +
                                       (long double)p[2] * (q[0] * w[1] - q[1] * w[0])) /
                                      6;
                    }
                }
            }
        }
    }
    return out;
}

/* "" when every directed run is matched by as many runs back (once each
 * when manifold). */
std::string closed(const Loops &lp, bool manifold)
{
    if (!lp.fault.empty())
        return lp.fault;
    for (const auto &r : lp.runs) {
        auto back = lp.runs.find({ r.first.second, r.first.first });
        if (back == lp.runs.end() || back->second != r.second)
            return "an edge run one way more often than back (open shell)";
        if (manifold && r.second != 1)
            return "an edge run twice the same way";
    }
    return "";
}

long count_on(const Grid &g, unsigned lo, unsigned hi)
{
    long on = 0;
    for (long z = 0; z < (long)g.d; z++)
        for (long y = 0; y < (long)g.n; y++)
            for (long x = 0; x < (long)g.w; x++)
                on += g.on(x, y, z, lo, hi);
    return on;
}

/* The voxels of g touch only across whole faces (no two solid voxels
 * share just an edge or a corner), so every shell is a manifold. */
bool face_connected_only(const Grid &g, unsigned lo, unsigned hi)
{
    for (long z = -1; z < (long)g.d; z++)
        for (long y = -1; y < (long)g.n; y++)
            for (long x = -1; x < (long)g.w; x++) {
                /* each 2x2 square in each axis plane, and each 2x2x2 cube */
                for (int a = 0; a < 3; a++) {
                    long b[3] = { 0, 0, 0 }, c[3] = { 0, 0, 0 };
                    b[(a + 1) % 3] = 1;
                    c[(a + 2) % 3] = 1;
                    bool p = g.on(x, y, z, lo, hi),
                         q = g.on(x + b[0] + c[0], y + b[1] + c[1], z + b[2] + c[2], lo, hi),
                         u = g.on(x + b[0], y + b[1], z + b[2], lo, hi),
                         v = g.on(x + c[0], y + c[1], z + c[2], lo, hi);
                    if ((p && q && !u && !v) || (u && v && !p && !q))
                        return false;
                }
                int k = 0;
                bool bits[8];
                for (int i = 0; i < 8; i++) {
                    bits[i] = g.on(x + (i & 1), y + ((i >> 1) & 1), z + ((i >> 2) & 1), lo, hi);
                    k += bits[i];
                }
                for (int i = 0; i < 8; i++)
                    if (bits[i] && bits[7 - i] && k == 2)
                        return false;
                if (k == 6) {
                    for (int i = 0; i < 8; i++)
                        if (!bits[i] && !bits[7 - i])
                            return false;
                }
            }
    return true;
}

void expect_closed_box(const VolTess &t, double volume, const std::string &what)
{
    ASSERT_EQ(t.ret, 0) << what;
    ASSERT_EQ(t.sh.fault, "") << what;
    EXPECT_EQ(shell_check::closed_fault(t.sh), "") << what;
    EXPECT_EQ(shell_check::plane_fault(t.sh, 1e-6), "") << what;
    EXPECT_EQ(t.sh.unoriented, 0) << what;
    EXPECT_NEAR((double)shell_check::volume(t.sh), volume, 1e-9 * (1 + volume)) << what;
}

TEST(VolTess, OneVoxelIsOneClosedOutwardBox)
{
    Grid g(1, 1, 1);
    g.set(0, 0, 0, 1);
    VolTess t(g);
    expect_closed_box(t, 1, "one voxel");
    EXPECT_EQ(t.sh.shells, 1);
    EXPECT_EQ(t.sh.faces(), 6);
    EXPECT_EQ(t.sh.vertices, 8);
    EXPECT_EQ(t.sh.edges, 12);
    /* placed on [0, 1], as the walk and the measures place it */
    for (const auto &f : t.sh.same)
        for (const struct vertexuse *vu : f.vus)
            for (int k = 0; k < 3; k++) {
                double c = shell_check::at(vu)[k];
                EXPECT_TRUE(c == 0 || c == 1) << c;
            }
}

TEST(VolTess, NeighboursShareTheirFaceAndGridEdgesClose)
{
    Grid two(2, 1, 1);
    two.set(0, 0, 0, 1);
    two.set(1, 0, 0, 1);
    VolTess t(two);
    expect_closed_box(t, 2, "two along x");
    EXPECT_EQ(t.sh.euler(), 2);
    /* the coplanar squares merge: one face per side of the 2x1x1 box */
    EXPECT_EQ(t.sh.faces(), 6);

    Grid corner(3, 3, 3);
    corner.set(2, 2, 2, 7);
    const double cs[3] = { 2, 1, 0.5 };
    VolTess c(corner, 1, 255, cs);
    expect_closed_box(c, 1, "corner voxel");
    double lo[3] = { INFINITY, INFINITY, INFINITY };
    for (const auto &f : c.sh.same)
        for (const struct vertexuse *vu : f.vus)
            for (int k = 0; k < 3; k++)
                lo[k] = fmin(lo[k], shell_check::at(vu)[k]);
    EXPECT_EQ(lo[0], 4);
    EXPECT_EQ(lo[1], 2);
    EXPECT_EQ(lo[2], 1);
}

TEST(VolTess, RandomVolumesUnderRandomPlacementsAreClosedOfTheirVoxelsVolume)
{
    uint64_t s = 31337;
    int tried = 0;
    for (int k = 0; tried < 25 && k < 4000; k++) {
        uint32_t w = 1 + (uint32_t)volt::urand(&s, 0, 5), n = 1 + (uint32_t)volt::urand(&s, 0, 5),
                 d = 1 + (uint32_t)volt::urand(&s, 0, 5);
        Grid g = volt::random_grid(&s, w, n, d);
        unsigned lo = (unsigned)volt::urand(&s, 0, 200);
        unsigned hi = std::min(255u, lo + (unsigned)volt::urand(&s, 20, 150));
        long on = count_on(g, lo, hi);
        if (on == 0 || !face_connected_only(g, lo, hi))
            continue;
        tried++;
        double cs[3] = { volt::urand(&s, 0.5, 2), volt::urand(&s, 0.5, 2),
                         volt::urand(&s, 0.5, 2) };
        volt::Place pl = volt::random_place(&s);
        pl.mirror = tried % 3 == 0;
        mat_t m;
        pl.mat(m);
        VolTess t(g, lo, hi, cs, m);
        double want = on * fabs(pl.det()) * cs[0] * cs[1] * cs[2];
        std::string what = "volume " + std::to_string(k) + " (" + std::to_string(on) + " on)";
        ASSERT_EQ(t.ret, 0) << what;
        Loops lp = all_loops(t.r);
        EXPECT_EQ(closed(lp, true), "") << what;
        EXPECT_EQ(shell_check::plane_fault(t.sh, 1e-6), "") << what;
        EXPECT_NEAR((double)lp.volume, want, 1e-7 * (1 + want)) << what;
    }
    EXPECT_EQ(tried, 25);
}

TEST(VolTess, VoxelsTouchingAlongAnEdgeKeepTheirVolume)
{
    /* two voxels meeting along one edge, and two meeting at one corner */
    Grid e(2, 2, 1);
    e.set(0, 0, 0, 1);
    e.set(1, 1, 0, 1);
    VolTess te(e);
    ASSERT_EQ(te.ret, 0);
    Loops le = all_loops(te.r);
    EXPECT_EQ(closed(le, false), "");
    EXPECT_NEAR((double)le.volume, 2, 1e-9);
    Grid c(2, 2, 2);
    c.set(0, 0, 0, 1);
    c.set(1, 1, 1, 1);
    VolTess tc(c);
    ASSERT_EQ(tc.ret, 0);
    Loops lc = all_loops(tc.r);
    EXPECT_EQ(closed(lc, false), "");
    EXPECT_NEAR((double)lc.volume, 2, 1e-9);
}

TEST(VolTess, RandomVolumesWithEdgeAndCornerContactsStayClosed)
{
    /* voxels touching along edges and at corners make non-manifold edges
     * and vertices: still every run is matched and the volume is whole */
    uint64_t s = 8080;
    for (int k = 0; k < 60; k++) {
        uint32_t w = 1 + (uint32_t)volt::urand(&s, 0, 6), n = 1 + (uint32_t)volt::urand(&s, 0, 6),
                 d = 1 + (uint32_t)volt::urand(&s, 0, 6);
        Grid g = volt::random_grid(&s, w, n, d);
        unsigned lo = (unsigned)volt::urand(&s, 0, 200);
        unsigned hi = std::min(255u, lo + (unsigned)volt::urand(&s, 20, 150));
        volt::Place pl = volt::random_place(&s);
        pl.mirror = k % 2 == 0;
        mat_t m;
        pl.mat(m);
        VolTess t(g, lo, hi, nullptr, m);
        std::string what = "volume " + std::to_string(k);
        ASSERT_EQ(t.ret, 0) << what;
        Loops lp = all_loops(t.r);
        EXPECT_EQ(closed(lp, false), "") << what;
        double want = count_on(g, lo, hi) * fabs(pl.det());
        EXPECT_NEAR((double)lp.volume, want, 1e-7 * (1 + want)) << what;
    }
}

TEST(VolTess, LoZeroGivesTheGridBoxAndNoSolidVoxelNoFaces)
{
    uint64_t s = 3;
    Grid g = volt::random_grid(&s, 3, 2, 2);
    {
        /* every voxel of the grid is on; outside it none */
        VolTess t(g, 0, 255);
        expect_closed_box(t, 12, "lo 0");
        EXPECT_EQ(t.sh.faces(), 6);
    }
    {
        VolTess t(g, 200, 100);
        ASSERT_EQ(t.ret, 0);
        ASSERT_NE(t.r, nullptr);
        EXPECT_EQ(t.sh.faces(), 0);
        EXPECT_EQ(t.regions(), 1);
    }
}

TEST(VolTess, RefusalsLeaveTheCallersModelAsItWas)
{
    Grid g(1, 1, 1);
    g.set(0, 0, 0, 1);
    struct model *m = nmg_mm();
    {
        VolTess first(g, 1, 255, nullptr, nullptr, m);
        ASSERT_EQ(first.ret, 0);
    }
    {
        /* no grid */
        struct rt_db_internal in;
        volt::wrap(&in, g);
        vol_release_grid(volt::rec(&in));
        struct nmgregion *r = nullptr;
        struct kg_tess_tol ttol = shell_check::ttol_of(0, 0.01, 0);
        EXPECT_EQ(rt_vol_tess(&r, m, &in, &ttol, &kTol), RT_VOL_TESS_FAIL);
        rt_db_free_internal(&in);
    }
    {
        /* voxels below the distance tolerance */
        const double tiny[3] = { 1e-4, 1, 1 };
        VolTess t(g, 1, 255, tiny, nullptr, m);
        EXPECT_EQ(t.ret, RT_VOL_TESS_FAIL);
    }
    {
        /* a singular placement */
        fastf_t flat[16];
        memcpy(flat, kn_mat_identity, sizeof(flat));
        flat[10] = 0;
        VolTess t(g, 1, 255, nullptr, flat, m);
        EXPECT_EQ(t.ret, RT_VOL_TESS_FAIL);
    }
    {
        /* far out for its size */
        fastf_t far[16];
        memcpy(far, kn_mat_identity, sizeof(far));
        far[3] = 1e15;
        VolTess t(g, 1, 255, nullptr, far, m);
        EXPECT_EQ(t.ret, RT_VOL_TESS_FAIL);
    }
    int regions = 0;
    for (const struct ku_list *l = m->r_hd.forw; l != &m->r_hd; l = l->forw)
        regions++;
    EXPECT_EQ(regions, 1);
    shell_check::Shell sh = shell_check::collect((const struct nmgregion *)m->r_hd.forw);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    EXPECT_NEAR((double)shell_check::volume(sh), 1, 1e-12);
    nmg_km(m);
}

} // namespace
