/*
 * vol_ray_test.cpp: the voxel volume's ray slots against a brute-force
 * union of the ray's slab intersections with every solid voxel's box, on
 * random grids, thresholds, cell sizes and placements, and on the rays
 * the walk treats apart: along the axes, through voxel edges and corners,
 * the ties of the entry and exit choices, starting inside; surface
 * numbers, normals against the placed faces, the untouched surface
 * parameters, curvature, refused preparations, rays without a direction,
 * and a load and shot through the engine.
 */
#include <math.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dbi_test_util.h"
#include "kn/mat.h"
#include "prim_ray_test_util.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/primitives/vol_ray.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/wdb.h"
#include "vol_test_util.h"

namespace {

using volt::Grid;
// Entry and exit distance along a ray. Pairs sort by entry first, which merged() depends on.
typedef std::vector<std::pair<double, double>> Spans;

/* A record of g on a solid built by hand. */
struct VolSolid {
    // Owned here and deleted once; the deleted copy operations keep two wrappers from freeing the
    // same solid.
    PrimSolid *s;
    VolSolid(const Grid &g, unsigned lo = 1, unsigned hi = 255, const double *cs = nullptr,
             const fastf_t *mat = nullptr)
    {
        struct rt_db_internal tmp;
        // tmp only carries the record into the solid. It is not freed here, because the record
        // lives on in s->in, where later tests reach it.
        volt::wrap(&tmp, g, lo, hi, cs, mat);
        s = new PrimSolid(ID_VOL, tmp.idb_ptr);
    }
    ~VolSolid()
    {
        delete s;
    }
    VolSolid(const VolSolid &) = delete;
    VolSolid &operator=(const VolSolid &) = delete;
};

/* Where the local line p + t d lies in [lo, hi] (closed slabs). */
bool slab(const double p[3], const double d[3], const double lo[3], const double hi[3], double *t0,
          double *t1)
{
    // Starts with the whole line and narrows it per axis. Negative t is kept, so a start inside a
    // box gives an entry behind the start point, as the shot is expected to do.
    double a = -INFINITY, b = INFINITY;
    for (int k = 0; k < 3; k++) {
        // A line parallel to the slab would divide by zero, so the axis either rejects it or sets
        // no limit. The closed test lets a line lying on a face count for the voxels on both
        // sides.
        if (d[k] == 0) {
            if (p[k] < lo[k] || p[k] > hi[k])
                return false;
            continue;
        }
        // With p = -1, d = 1 and the slab 0..1, u = 1 and v = 2. A negative d yields them in
        // reverse, hence the swap.
        double u = (lo[k] - p[k]) / d[k], v = (hi[k] - p[k]) / d[k];
        if (u > v)
            std::swap(u, v);
        a = std::max(a, u);
        b = std::min(b, v);
    }
    *t0 = a;
    *t1 = b;
    // The strict test drops a line that merely touches an edge or a corner, where entry and exit
    // coincide.
    return a < b;
}

/* Spans sorted and joined where they meet within eps. */
Spans merged(Spans s, double eps)
{
    // Sorting by entry means a span can join only the last one put out, so one pass is enough.
    std::sort(s.begin(), s.end());
    Spans out;
    for (auto &x : s) {
        // The larger exit must win, because a span may lie inside its predecessor: {1, 5} and {2,
        // 3} give {1, 5}, while {1, 2} and {2, 3} give {1, 3}.
        if (!out.empty() && x.first <= out.back().second + eps)
            out.back().second = std::max(out.back().second, x.second);
        else
            out.push_back(x);
    }
    return out;
}

/* The union of the local ray's intersections with every solid voxel. */
Spans brute(const Grid &g, unsigned lo, unsigned hi, const double cs[3], const double p[3],
            const double d[3], double eps)
{
    Spans s;
    for (uint32_t z = 0; z < g.d; z++)
        for (uint32_t y = 0; y < g.n; y++)
            for (uint32_t x = 0; x < g.w; x++) {
                if (!g.on(x, y, z, lo, hi))
                    continue;
                // Each corner is computed from the index, not by adding steps, so neighbours share
                // identical boundaries. Voxel 2 with cell size 0.5 spans 1 to 1.5.
                double l[3] = { x * cs[0], y * cs[1], z * cs[2] },
                       h[3] = { (x + 1) * cs[0], (y + 1) * cs[1], (z + 1) * cs[2] }, t0, t1;
                if (slab(p, d, l, h, &t0, &t1))
                    s.push_back({ t0, t1 });
            }
    return merged(s, eps);
}

// Drops the surface numbers and keeps the distances, the part the brute force can answer.
Spans spans_of(const std::vector<struct seg *> &segs)
{
    Spans s;
    for (auto *sp : segs)
        s.push_back({ sp->seg_in.hit_dist, sp->seg_out.hit_dist });
    return s;
}

/* Spans equal within eps, dropping sliver spans of the brute force that
 * are shorter than eps (a ray grazing a voxel edge within rounding). */
void expect_same(const Spans &got, Spans want, double eps, const std::string &what)
{
    // The filter touches want alone. A sliver in the walk's own result therefore remains and fails
    // the count below.
    want.erase(std::remove_if(
                   want.begin(), want.end(),
                   [&](const std::pair<double, double> &x) { return x.second - x.first < eps; }),
               want.end());
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_NEAR(got[i].first, want[i].first, eps) << what << " span " << i;
        EXPECT_NEAR(got[i].second, want[i].second, eps) << what << " span " << i;
    }
}

/* Segments in order, disjoint, none empty. */
void expect_disjoint(const std::vector<struct seg *> &segs, double eps, const std::string &what)
{
    for (size_t i = 0; i < segs.size(); i++) {
        EXPECT_LT(segs[i]->seg_in.hit_dist, segs[i]->seg_out.hit_dist) << what;
        // The allowance lets two segments meet end to end or overlap by rounding, but no more than
        // that.
        if (i)
            EXPECT_LT(segs[i - 1]->seg_out.hit_dist, segs[i]->seg_in.hit_dist + eps) << what;
    }
}

TEST(VolRay, RandomVolumesAndRaysMatchTheBruteForceUnion)
{
    uint64_t s = 2718;
    // Counted so that the test cannot pass with nearly all rays missing; see the check at the end.
    int hits = 0;
    for (int k = 0; k < 60; k++) {
        uint32_t w = 1 + (uint32_t)volt::urand(&s, 0, 8), n = 1 + (uint32_t)volt::urand(&s, 0, 8),
                 d = 1 + (uint32_t)volt::urand(&s, 0, 8);
        Grid g = volt::random_grid(&s, w, n, d);
        // Volume 3 gets lo 0 by force, as a random draw would seldom land there.
        unsigned lo = k == 3 ? 0 : (unsigned)volt::urand(&s, 0, 220);
        unsigned hi = std::min(255u, lo + (unsigned)volt::urand(&s, 20, 200));
        double cs[3] = { 1, 1, 1 };
        volt::Place pl;
        pl.init();
        // The first ten volumes keep unit cells and the placement from pl.init(), so a failure
        // there points at the walk itself and not at the transformation.
        if (k >= 10) {
            for (double &c : cs)
                c = volt::urand(&s, 0.3, 2.5);
            pl = volt::random_place(&s);
            pl.mirror = k % 4 == 0;
        }
        mat_t m;
        pl.mat(m);
        VolSolid vs(g, lo, hi, cs, m);
        ASSERT_EQ(vs.s->prep(), 0);
        PrimShot shot;
        const double size[3] = { w * cs[0], n * cs[1], d * cs[2] };
        for (int r = 0; r < 40; r++) {
            // Every fifth ray starts within the grid's box, though not always in a solid voxel;
            // the others start anywhere in a region reaching beyond it on all sides.
            bool inside = r % 5 == 0;
            double lp[3], lq[3], p[3], q[3], dir[3];
            for (int i = 0; i < 3; i++) {
                lp[i] = inside ? volt::urand(&s, 0, size[i])
                               : volt::urand(&s, -size[i] - 3, 2 * size[i] + 3);
                // The target lies inside the box, so each line is aimed through the grid even when
                // it then meets only empty voxels.
                lq[i] = volt::urand(&s, 0, size[i]);
            }
            KN_MAT4X3PNT(p, m, lp);
            KN_MAT4X3PNT(q, m, lq);
            KN_VSUB2(dir, q, p);
            shot.aim(p, dir);
            int ret = -1;
            std::vector<struct seg *> segs = shot.shoot(*vs.s, &ret);
            // The return value is 2 for a hit, however many segments the ray produced.
            EXPECT_EQ(ret, segs.empty() ? 0 : 2);
            double lpt[3], ldir[3];
            // The ray is taken back from the shot, so it is the one actually traced. The direction
            // is converted without the shift and not rescaled, which keeps t the same in local and
            // model space and lets distances be compared directly.
            pl.to_local(lpt, shot.ap.a_ray.r_pt, true);
            pl.to_local(ldir, shot.ap.a_ray.r_dir, false);
            std::string what = "volume " + std::to_string(k) + " ray " + std::to_string(r);
            expect_disjoint(segs, 1e-9, what);
            // Both sides are merged, so a solid run may arrive as one segment or as several that
            // touch. Splits are allowed; gaps are not.
            expect_same(merged(spans_of(segs), 1e-9), brute(g, lo, hi, cs, lpt, ldir, 1e-9), 1e-7,
                        what);
            hits += !segs.empty();
            /* normals: unit, the placed face's, facing the ray; the hit on
             * that face's plane */
            for (auto *sp : segs) {
                struct hit *hs[2] = { &sp->seg_in, &sp->seg_out };
                for (int e = 0; e < 2; e++) {
                    int sn = hs[e]->hit_surfno;
                    // A surface number is the axis plus one, signed by the side. Zero would name
                    // no face, and the test must stop before the number is used as an index below.
                    ASSERT_TRUE(sn != 0 && sn >= -3 && sn <= 3) << what;
                    // Called before hit_normal and hit_point are read below.
                    vs.s->norm(hs[e], &shot.ap.a_ray);
                    double want[3];
                    // For example, sn = -2 asks for axis 1 on its low side.
                    pl.normal(want, abs(sn) - 1, sn > 0 ? 1 : -1);
                    for (int i = 0; i < 3; i++)
                        EXPECT_NEAR(hs[e]->hit_normal[i], want[i], 1e-9) << what;
                    // The normal points out of the solid, so it opposes the ray on entry and goes
                    // with it on exit. The small allowance covers rays that run almost along the
                    // face.
                    double c = KN_VDOT(hs[e]->hit_normal, shot.ap.a_ray.r_dir);
                    EXPECT_TRUE(e == 0 ? c <= 1e-12 : c >= -1e-12) << what << " surf " << sn;
                    double lh[3];
                    pl.to_local(lh, hs[e]->hit_point, true);
                    int a = abs(sn) - 1;
                    // On a voxel boundary the local coordinate is a whole number of cells: 1.5
                    // with cell size 0.5 is face 3.
                    double face = lh[a] / cs[a];
                    EXPECT_NEAR(face, nearbyint(face), 1e-7) << what << " end " << e;
                }
            }
        }
    }
    // 60 volumes with 40 rays each make 2400 shots, and more than half must hit.
    EXPECT_GT(hits, 1200);
}

// A plain copy of a segment, so results outlive the shot that produced them.
struct Seg {
    double in, out;
    int sin, sout;
};

// Writes the ray straight into the shot instead of going through aim, so the direction arrives as
// given. The tests with zero and NaN directions need that, and others must pass unit vectors if
// their distances are to be lengths.
std::vector<Seg> shoot_local(VolSolid &vs, const double p[3], const double d[3],
                             std::string *log_text = nullptr)
{
    PrimShot shot;
    KN_VMOVE(shot.ap.a_ray.r_pt, p);
    KN_VMOVE(shot.ap.a_ray.r_dir, d);
    // Declared before the shot so that its messages are caught; the text is copied out before this
    // object goes away.
    dbi_log log;
    std::vector<Seg> out;
    for (auto *sp : shot.shoot(*vs.s))
        out.push_back({ sp->seg_in.hit_dist, sp->seg_out.hit_dist, sp->seg_in.hit_surfno,
                        sp->seg_out.hit_surfno });
    if (log_text)
        *log_text = log.text;
    return out;
}

// Stricter than expect_same: nothing is merged, and the order, the number of pieces and the
// surface numbers must all match.
void expect_segs(const std::vector<Seg> &got, const std::vector<Seg> &want, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); k++) {
        EXPECT_NEAR(got[k].in, want[k].in, 1e-12) << what;
        EXPECT_NEAR(got[k].out, want[k].out, 1e-12) << what;
        EXPECT_EQ(got[k].sin, want[k].sin) << what;
        EXPECT_EQ(got[k].sout, want[k].sout) << what;
    }
}

TEST(VolRay, AxisRaysTiesAndTheirSurfaceNumbers)
{
    /* a 3x3x3 grid: the column x = 0, y = 0 solid, and voxel (2, 1, 1) */
    Grid g(3, 3, 3);
    for (int z = 0; z < 3; z++)
        g.set(0, 0, z, 1);
    g.set(2, 1, 1, 1);
    VolSolid vs(g);
    ASSERT_EQ(vs.s->prep(), 0);
    // Divides the diagonal directions down to unit length, so t is a true distance.
    const double r2 = sqrt(2.0);
    // Each wanted segment reads entry, exit, entry surface, exit surface. For row 1 along +X the
    // start is x = -4 and voxel (2, 1, 1) spans 2..3, so the ray enters at 6 by face -1 and leaves
    // at 7 by face 1.
    const struct {
        const char *what;
        double p[3], d[3];
        std::vector<Seg> want;
    } cases[] = {
        { "+Z through the column", { 0.5, 0.5, -5 }, { 0, 0, 1 }, { { 5, 8, -3, 3 } } },
        { "-Z through the column", { 0.5, 0.5, 10 }, { 0, 0, -1 }, { { 7, 10, 3, -3 } } },
        { "+X through row 1", { -4, 1.5, 1.5 }, { 1, 0, 0 }, { { 6, 7, -1, 1 } } },
        { "-X through row 0", { 9, 0.5, 0.5 }, { -1, 0, 0 }, { { 8, 9, 1, -1 } } },
        { "+Y into the column", { 0.5, -2, 2.5 }, { 0, 1, 0 }, { { 2, 3, -2, 2 } } },
        { "from inside, up", { 0.5, 0.5, 1 }, { 0, 0, 1 }, { { -1, 2, -3, 3 } } },
        { "from inside, leaving the grid in solid voxels",
          { 0.5, 0.5, 2.5 },
          { 0, 0, 1 },
          { { -2.5, 0.5, -3, 3 } } },
        { "empty line", { 1.5, 1.5, -5 }, { 0, 0, 1 }, {} },
        /* entering through the box's edge x = 0, y = 0: t[X] = t[Y], X wins;
         * leaving the voxel through its edge x = y = 1: Y */
        { "edge entry", { -1, -1, 0.5 }, { 1 / r2, 1 / r2, 0 }, { { r2, 2 * r2, -1, 2 } } },
        /* through the edge x = y = 1 into the column and out through the
         * box's edge x = y = 0: t[X] = t[Y] < t[Z] crosses Y */
        { "exit x = y",
          { 0.5, 0.5, 0.5 },
          { -1 / r2, -1 / r2, 0 },
          { { -r2 / 2, r2 / 2, 2, -2 } } },
        /* the same with t[X] = t[Z] < t[Y]: X */
        { "exit x = z",
          { 0.5, 0.5, 0.5 },
          { -1 / r2, 0, -1 / r2 },
          { { -r2 / 2, r2 / 2, 1, -1 } } },
        /* along the voxel face plane x = 1 the ray reads the column x = 1 */
        { "on a face plane", { 1, 1.5, -5 }, { 0, 0, 1 }, {} },
        { "on the face plane x = 0", { 0, 0.5, -5 }, { 0, 0, 1 }, { { 5, 8, -3, 3 } } },
    };
    for (const auto &c : cases) {
        std::string log;
        std::vector<Seg> got = shoot_local(vs, c.p, c.d, &log);
        expect_segs(got, c.want, c.what);
        // Ties must be settled quietly: a right answer with an error in the log still fails.
        EXPECT_EQ(log.find("ERROR vol"), std::string::npos) << c.what << ": " << log;
    }
}

TEST(VolRay, VoxelEdgesAndCornersLeaveNoSliversAndNoGaps)
{
    /* voxels (0,0,0) and (1,1,1) touch at the point (1,1,1); (0,0,0) and
     * (1,1,0) along an edge */
    Grid g(2, 2, 2);
    g.set(0, 0, 0, 1);
    g.set(1, 1, 1, 1);
    VolSolid vs(g);
    ASSERT_EQ(vs.s->prep(), 0);
    const double r3 = sqrt(3.0), r2 = sqrt(2.0);
    std::string log;
    // From (-1, -1, -1) the ray reaches the corner (0, 0, 0) after sqrt(3) and leaves at (2, 2, 2)
    // after 3 * sqrt(3), passing the shared corner on the way.
    const double p[3] = { -1, -1, -1 }, d[3] = { 1 / r3, 1 / r3, 1 / r3 };
    std::vector<Seg> got = shoot_local(vs, p, d, &log);
    /* one run through the shared corner, nothing twice, no empty piece */
    ASSERT_GE(got.size(), 1u);
    Spans sp;
    for (auto &x : got) {
        EXPECT_LT(x.in, x.out);
        sp.push_back({ x.in, x.out });
    }
    // With eps 0 the pieces join only if one begins no later than the other ends, so even a
    // rounding gap at the shared corner would leave two spans.
    Spans m = merged(sp, 0);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NEAR(m[0].first, r3, 1e-12);
    EXPECT_NEAR(m[0].second, 3 * r3, 1e-12);
    EXPECT_EQ(log.find("ERROR vol"), std::string::npos) << log;
    /* the diagonal crossing only empty voxels touches the solid ones at
     * the centre point only: no sliver there */
    const double q[3] = { -1, 3, -1 }, e[3] = { 1 / r3, -1 / r3, 1 / r3 };
    EXPECT_TRUE(shoot_local(vs, q, e).empty());
    /* along the shared edge of (0,0,1) .. and (1,1,1): the walk reads
     * one side of it */
    Grid h(2, 2, 1);
    h.set(0, 0, 0, 1);
    h.set(1, 1, 0, 1);
    VolSolid hs(h);
    ASSERT_EQ(hs.s->prep(), 0);
    // Seen in the xy plane this is the same diagonal: in at (0, 0) after sqrt(2), out at (2, 2)
    // after 3 * sqrt(2), crossing the edge x = y = 1 halfway.
    const double a[3] = { -1, -1, 0.5 }, da[3] = { 1 / r2, 1 / r2, 0 };
    got = shoot_local(hs, a, da, &log);
    sp.clear();
    for (auto &x : got)
        sp.push_back({ x.in, x.out });
    m = merged(sp, 0);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NEAR(m[0].first, r2, 1e-12);
    EXPECT_NEAR(m[0].second, 3 * r2, 1e-12);
    /* long diagonals through every corner of a checkerboard */
    Grid cb(24, 24, 24);
    for (int z = 0; z < 24; z++)
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 24; x++)
                cb.set(x, y, z, (x + y + z) % 2 == 0 ? 9 : 0);
    VolSolid board(cb);
    ASSERT_EQ(board.s->prep(), 0);
    const double one[3] = { 1, 1, 1 };
    // The diagonal meets voxels (i + off, i, i), whose index sum 3i + off changes parity at each
    // step. Solid and empty voxels therefore alternate, and every crossing is at a corner where
    // three planes tie. The offsets also make the ray start on either side of the box.
    for (int off = -3; off <= 3; off++) {
        const double b[3] = { -1.0 + off, -1, -1 }, db[3] = { 1 / r3, 1 / r3, 1 / r3 };
        std::vector<Seg> segs = shoot_local(board, b, db, &log);
        Spans got_sp;
        for (auto &x : segs) {
            EXPECT_LT(x.in, x.out) << off;
            got_sp.push_back({ x.in, x.out });
        }
        // The allowance is far below the sqrt(3) length of a voxel diagonal, so no lost or added
        // voxel can hide in it.
        expect_same(merged(got_sp, 1e-9), brute(cb, 1, 255, one, b, db, 1e-9), 1e-9,
                    "board " + std::to_string(off));
        EXPECT_EQ(log.find("ERROR vol"), std::string::npos) << log;
    }
}

TEST(VolRay, LoZeroMakesTheWholeBoxOneSegment)
{
    uint64_t s = 77;
    Grid g = volt::random_grid(&s, 4, 3, 5);
    // The box is 4 * 0.5 = 2, 3 * 2 = 6 and 5 * 1 = 5 long. From x = -1 the ray is inside from 1
    // to 3, whatever values the random voxels hold.
    const double cs[3] = { 0.5, 2, 1 };
    VolSolid vs(g, 0, 255, cs);
    ASSERT_EQ(vs.s->prep(), 0);
    const double p[3] = { -1, 1, 2.5 }, d[3] = { 1, 0, 0 };
    expect_segs(shoot_local(vs, p, d), { { 1, 3, -1, 1 } }, "across");
    // Starting at y = 3, midway through the length of 6, puts the entry at -3 and the exit at 3.
    const double q[3] = { 1, 3, 2.5 }, e[3] = { 0, 1, 0 };
    expect_segs(shoot_local(vs, q, e), { { -3, 3, -2, 2 } }, "from inside");
}

TEST(VolRay, RaysWithoutALocalDirectionMiss)
{
    Grid g(1, 1, 1);
    g.set(0, 0, 0, 1);
    VolSolid vs(g);
    ASSERT_EQ(vs.s->prep(), 0);
    std::string log;
    // The point is inside the solid voxel, so only the lack of a direction can cause the miss.
    const double p[3] = { 0.5, 0.5, 0.5 }, zero[3] = { 0, 0, 0 };
    EXPECT_TRUE(shoot_local(vs, p, zero, &log).empty());
    EXPECT_NE(log.find("ERROR vol: no valid entry face found\n"), std::string::npos) << log;
    // NaN passes no comparison, so this checks that the walk ends without a segment when its face
    // choices cannot be decided.
    const double nan3[3] = { NAN, 0, 1 };
    EXPECT_TRUE(shoot_local(vs, p, nan3).empty());
}

TEST(VolRay, AMissAfterOtherSolidsSegmentsCountsNothing)
{
    Grid g(1, 1, 1);
    g.set(0, 0, 0, 1);
    VolSolid vs(g);
    ASSERT_EQ(vs.s->prep(), 0);
    PrimShot shot;
    /* a segment of another solid already on the list */
    struct seg *other = rt_seg_take(&shot.res);
    ku_list_insert(&shot.seghead.l, &other->l);
    KN_VSET(shot.ap.a_ray.r_pt, 0.5, 0.5, 0.5);
    KN_VSET(shot.ap.a_ray.r_dir, 0, 0, 1);
    /* through the voxel: appended */
    EXPECT_EQ(vs.s->row()->ft_shot(&vs.s->st, &shot.ap.a_ray, &shot.ap, &shot.seghead), 2);
    /* past it: nothing of this solid's */
    KN_VSET(shot.ap.a_ray.r_pt, 5.5, 0.5, 0.5);
    // The voxel ends at x = 1 and the ray passes at 5.5. The list still holds the earlier
    // segments, yet the answer must be 0.
    EXPECT_EQ(vs.s->row()->ft_shot(&vs.s->st, &shot.ap.a_ray, &shot.ap, &shot.seghead), 0);
    // Runs last, once nothing reads the segments on the list any more.
    shot.recycle();
}

TEST(VolRay, NormalsUvAndCurvature)
{
    Grid g(2, 1, 1);
    g.set(0, 0, 0, 1);
    g.set(1, 0, 0, 1);
    /* a shear: the raw matrix columns are not the faces' normals */
    fastf_t m[16];
    memcpy(m, kn_mat_identity, sizeof(m));
    m[1] = 1.0; /* model x += local y */
    // Model x is 3 * local x + local y, so at height y the two voxels reach from x = y to x = 6 +
    // y.
    m[0] = 3.0;
    VolSolid vs(g, 1, 255, nullptr, m);
    ASSERT_EQ(vs.s->prep(), 0);
    PrimShot shot;
    // Starting at y = -4, the ray meets the plane y = 0 after 4. Local x there is 3.5 / 3, about
    // 1.17, which lies within 0..2.
    const double p[3] = { 3.5, -4, 0.5 }, d[3] = { 0, 1, 0 };
    shot.aim(p, d);
    std::vector<struct seg *> segs = shot.shoot(*vs.s);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0]->seg_in.hit_surfno, -2);
    vs.s->norm(&segs[0]->seg_in, &shot.ap.a_ray);
    /* the face y = 0 of the sheared box is the model plane y = 0 */
    EXPECT_NEAR(segs[0]->seg_in.hit_normal[0], 0, 1e-12);
    EXPECT_NEAR(segs[0]->seg_in.hit_normal[1], -1, 1e-12);
    EXPECT_NEAR(segs[0]->seg_in.hit_point[1], 0, 1e-12);
    EXPECT_NEAR(segs[0]->seg_in.hit_dist, 4, 1e-12);
    /* the x faces are the planes x - y = c: normal (1, -1, 0) / sqrt 2 */
    const double q[3] = { -5, 0.5, 0.5 }, e[3] = { 1, 0, 0 };
    shot.aim(q, e);
    segs = shot.shoot(*vs.s);
    ASSERT_EQ(segs.size(), 1u);
    vs.s->norm(&segs[0]->seg_out, &shot.ap.a_ray);
    EXPECT_EQ(segs[0]->seg_out.hit_surfno, 1);
    EXPECT_NEAR(segs[0]->seg_out.hit_normal[0], 1 / sqrt(2.0), 1e-12);
    EXPECT_NEAR(segs[0]->seg_out.hit_normal[1], -1 / sqrt(2.0), 1e-12);
    EXPECT_NEAR(segs[0]->seg_out.hit_dist, 5 + 6.5, 1e-12);

    // Four different start values show that uv leaves each field as it was.
    struct hit_uv uv = { 0.25, 0.75, 0.125, 0.5 };
    vs.s->uv(&shot.ap, &segs[0]->seg_in, &uv);
    EXPECT_EQ(uv.u, 0.25);
    EXPECT_EQ(uv.v, 0.75);
    EXPECT_EQ(uv.du, 0.125);
    EXPECT_EQ(uv.dv, 0.5);
    struct hit_curvature cv;
    vs.s->curve(&cv, &segs[0]->seg_out);
    // Flat faces have no curvature, yet pdir must still be a unit vector lying in the face.
    EXPECT_EQ(cv.c1, 0);
    EXPECT_EQ(cv.c2, 0);
    EXPECT_NEAR(KN_VDOT(cv.pdir, segs[0]->seg_out.hit_normal), 0, 1e-12);
    EXPECT_NEAR(KN_MAGNITUDE(cv.pdir), 1, 1e-12);
    // A null result must be accepted; the check is that the call returns.
    vs.s->row()->ft_curve(nullptr, &segs[0]->seg_out, &vs.s->st);
    /* a bad surface number: a zero normal */
    dbi_log log;
    // Valid numbers run from 1 to 3 with either sign, so 7 names no face.
    segs[0]->seg_out.hit_surfno = 7;
    vs.s->norm(&segs[0]->seg_out, &shot.ap.a_ray);
    EXPECT_EQ(KN_MAGNITUDE(segs[0]->seg_out.hit_normal), 0);
    EXPECT_TRUE(log.has("rt_vol_norm(s1): surfno=7 bad\n")) << log.text;
}

TEST(VolRay, PreparationRefusesWhatItCannotTrace)
{
    Grid g(1, 2, 3);
    {
        VolSolid vs(g);
        // With the grid gone, preparation has to find the voxels again. The record claims 4 bytes
        // while 1 * 2 * 3 needs 6, so it must refuse.
        vol_release_grid((struct rt_vol_internal *)vs.s->in.idb_ptr);
        ((struct rt_vol_internal *)vs.s->in.idb_ptr)->file_bytes = 4;
        dbi_log log;
        EXPECT_NE(vs.s->prep(), 0);
        EXPECT_TRUE(log.has("\"hand\" offered 4 bytes, 6 expected")) << log.text;
        // A refused preparation must leave no private data behind on the solid.
        EXPECT_EQ(vs.s->st.st_specific, nullptr);
    }
    fastf_t flat[16];
    memcpy(flat, kn_mat_identity, sizeof(flat));
    // Element 5 scales y; at zero the matrix has no inverse, so a ray could not be carried into
    // local space.
    flat[5] = 0;
    {
        VolSolid vs(g, 1, 255, nullptr, flat);
        dbi_log log;
        EXPECT_NE(vs.s->prep(), 0);
        EXPECT_TRUE(log.has("matrix is singular")) << log.text;
    }
    // NaN is neither above nor below any limit, so a plain range test could let it through.
    const double bad[3] = { 1, NAN, 1 };
    {
        VolSolid vs(g, 1, 255, bad);
        dbi_log log;
        EXPECT_NE(vs.s->prep(), 0);
    }
}

TEST(VolRay, PreparationTakesTheBoxAndTheGrid)
{
    Grid g(2, 3, 4);
    g.set(1, 2, 3, 1);
    const double cs[3] = { 1, 2, 0.5 };
    fastf_t m[16];
    memcpy(m, kn_mat_identity, sizeof(m));
    m[3] = 10;
    VolSolid vs(g, 1, 255, cs, m);
    // Saved before prep, because the record's own pointer is null afterwards. Finding the same
    // address in the solid shows that the grid was handed over and not copied.
    unsigned char *map = ((struct rt_vol_internal *)vs.s->in.idb_ptr)->map;
    ASSERT_EQ(vs.s->prep(), 0);
    const struct rt_vol_specific *sp = (const struct rt_vol_specific *)vs.s->st.st_specific;
    EXPECT_EQ(sp->vol_copy.map, map);
    EXPECT_EQ(((struct rt_vol_internal *)vs.s->in.idb_ptr)->map, nullptr);
    // The cells make the grid 2 x 6 x 2, and the shift by 10 moves x alone. Hence the x range
    // 10..12, the centre 11 and a radius of half the diagonal, sqrt(44) / 2.
    EXPECT_EQ(vs.s->st.st_min[0], 10);
    EXPECT_EQ(vs.s->st.st_max[0], 12);
    EXPECT_EQ(vs.s->st.st_max[1], 6);
    EXPECT_EQ(vs.s->st.st_max[2], 2);
    EXPECT_EQ(vs.s->st.st_center[0], 11);
    double half = 0.5 * sqrt(4 + 36 + 4.0);
    EXPECT_DOUBLE_EQ(vs.s->st.st_aradius, half);
    EXPECT_DOUBLE_EQ(vs.s->st.st_bradius, half);
    /* the engine releases the record right after: the grid stays */
    rt_db_free_internal(&vs.s->in);
    // Voxel (1, 2, 3) spans x 11..12, y 4..6 and z 1.5..2, so from z = -1 the ray enters at 2.5
    // and leaves at 3.
    const double p[3] = { 11.5, 5.5, -1 }, d[3] = { 0, 0, 1 };
    expect_segs(shoot_local(vs, p, d), { { 2.5, 3, -3, 3 } }, "after release");
}

TEST(VolRay, TracesTheWalkWhenAsked)
{
    Grid g(2, 1, 1);
    g.set(1, 0, 0, 1);
    VolSolid vs(g);
    ASSERT_EQ(vs.s->prep(), 0);
    // rt_debug is global. It is restored before the first ASSERT, so a failure cannot leave
    // tracing on for other tests.
    uint32_t keep = rt_debug;
    rt_debug |= 0x800;
    dbi_log log;
    // The walk reports by two routes: most lines reach the log, while the vol_large line is looked
    // for on standard error.
    testing::internal::CaptureStderr();
    const double p[3] = { -1, 0.5, 0.5 }, d[3] = { 1, 0, 0 };
    std::vector<Seg> got = shoot_local(vs, p, d);
    std::string err = testing::internal::GetCapturedStderr();
    rt_debug = keep;
    ASSERT_EQ(got.size(), 1u);
    // From x = -1 the box 0..2 lies between t = 1 and t = 3. The first voxel is empty, so the
    // solid run starts at t = 2.
    EXPECT_TRUE(log.has("[shoot: r_min=1, r_max=3]\n")) << log.text;
    EXPECT_TRUE(log.has("Entry axis is X, t0=1\n")) << log.text;
    EXPECT_TRUE(log.has("START t=2, surfno=-1\n")) << log.text;
    EXPECT_TRUE(log.has("closed END t=3, surfno=1\n")) << log.text;
    EXPECT_NE(err.find("vol_large (2.000000, 1.000000, 1.000000)\n"), std::string::npos) << err;
}

/* ---- through the engine ---- */

struct Hits {
    // Filled by vol_hit through a_user_ptr; it stays empty on a miss, which the size check in the
    // test would show.
    std::vector<std::pair<double, double>> spans;
};

int vol_hit(struct application *ap, struct partition *pp, struct seg *)
{
    Hits *h = (Hits *)ap->a_user_ptr;
    // The partitions form a ring whose head pp carries no hit itself, so the walk starts after it
    // and stops on coming back.
    for (struct partition *p = pp->pt_forw; p != pp; p = p->pt_forw)
        h->spans.push_back({ p->pt_inhit->hit_dist, p->pt_outhit->hit_dist });
    return 1;
}

int vol_miss(struct application *)
{
    return 0;
}

TEST(VolRay, StoredLoadedAndShotThroughTheEngine)
{
    dbi_tmpdir dir;
    Grid g(3, 1, 1);
    // The thresholds below are 20 to 255, so 50 and 60 are solid and the middle 10 is a gap. That
    // is why two spans are expected.
    g.set(0, 0, 0, 50);
    g.set(2, 0, 0, 60);
    g.set(1, 0, 0, 10);
    {
        FILE *fp = fopen((dir / "vox").c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        // The file is the bare voxel array, one byte for each, with no header.
        ASSERT_EQ(fwrite(g.v.data(), 1, g.v.size(), fp), g.v.size());
        fclose(fp);
    }
    struct db_i *dbip = db_open_inmem();
    struct rt_db_internal tmp;
    volt::wrap(&tmp, g, 20, 255);
    struct rt_vol_internal *vip = volt::rec(&tmp);
    // The record is pointed at the file and its grid is then dropped, so the voxels must come from
    // disk when the solid is loaded.
    snprintf(vip->file, sizeof(vip->file), "%s", (dir / "vox").c_str());
    vol_release_grid(vip);
    vip->mat[3] = 10;                                               /* moved 10 along X */
    // The file name and the shift must be set before this call. As the record passes to the
    // database, tmp is not freed in this test.
    ASSERT_EQ(wdb_export(dbip->dbi_wdb, "v", vip, ID_VOL, 1.0), 0); /* takes the record */

    struct rt_i *rtip = rt_new_rti(dbip);
    // The tree has to be loaded before rt_prep, and both must be done before the shot.
    ASSERT_EQ(rt_gettree(rtip, "v"), 0);
    rt_prep(rtip);
    struct resource res;
    // Zeroing comes before the initialisation, and the application below is zeroed in the same
    // way, so callbacks not set here are null.
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 0, rtip);
    Hits h;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = rtip;
    ap.a_resource = &res;
    ap.a_hit = vol_hit;
    ap.a_miss = vol_miss;
    ap.a_user_ptr = &h;
    KN_VSET(ap.a_ray.r_pt, 0, 0.5, 0.5);
    KN_VSET(ap.a_ray.r_dir, 1, 0, 0);
    rt_shootray(&ap);
    ASSERT_EQ(h.spans.size(), 2u);
    // The shift by 10 puts the solid voxels at x 10..11 and 12..13, and the ray starts at x = 0,
    // so distances equal coordinates.
    EXPECT_NEAR(h.spans[0].first, 10, 1e-9);
    EXPECT_NEAR(h.spans[0].second, 11, 1e-9);
    EXPECT_NEAR(h.spans[1].first, 12, 1e-9);
    EXPECT_NEAR(h.spans[1].second, 13, 1e-9);
    rt_free_rti(rtip);
    // NULL stands in place of rtip, which the line above has already freed. The database is closed
    // last, after what was built from it.
    rt_clean_resource_complete(NULL, &res);
    wdb_close(dbip->dbi_wdb);
}

} // namespace
