/*
 * bool_unchanged_test.cpp: booleans of seeded random sphere and box pairs
 * and of the stress table's pairs give the results recorded from the
 * all-pairs searches (face, loop, edge and vertex counts exactly, volume to
 * 1e-9 relative), and give the same with the search aids turned off.
 *
 * The recorded table was printed by this file's print mode (environment
 * variable KORVID_BOOL_RECORD set) from the library whose shell clean-up
 * walked the shell's lists for every wire element and whose grids were
 * searched by bisection; a later change of any candidate search that loses
 * or reorders a pair shows up here as a changed count.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bool_truth.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_class_shell.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_isect.h"

namespace {

/* Two solids, made anew in each model. */
struct Pair {
    std::string name;
    bool spheres;
    double rot_a[3][3], rot_b[3][3];
    bt::P3 centre_b;
    int segs_a, segs_b;
    bt::P3 box_a[8], box_b[8];
};

/* What a boolean left: status and the result region's census. */
struct Outcome {
    int done;
    long faces, loops, edges, verts;
    double volume;
};

/* The box [lo, hi] turned by angle about the vertical through (cx, cy). */
void turned_box(const bt::P3 &lo, const bt::P3 &hi, double angle, double cx, double cy,
                bt::P3 out[8])
{
    double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 8; i++) {
        double x = ((i & 1) ? hi[0] : lo[0]) - cx, y = ((i & 2) ? hi[1] : lo[1]) - cy;
        out[i] = { cx + c * x - s * y, cy + s * x + c * y, (i & 4) ? hi[2] : lo[2] };
    }
}

Pair box_pair(const std::string &name)
{
    Pair p{};
    p.name = name;
    p.spheres = false;
    return p;
}

Pair sphere_pair(const std::string &name, const bt::P3 &centre, int segs_a, int segs_b)
{
    static const double poles_on_z[3][3] = { { 1, 0, 0 }, { 0, 0, 1 }, { 0, -1, 0 } };
    Pair p{};
    p.name = name;
    p.spheres = true;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            p.rot_a[i][j] = p.rot_b[i][j] = poles_on_z[i][j];
    p.centre_b = centre;
    p.segs_a = segs_a;
    p.segs_b = segs_b;
    return p;
}

/* The stress table's pairs (tolerance d), then seeded random ones. */
std::vector<Pair> pairs(double d)
{
    std::vector<Pair> out;
    for (double delta : { 2 * d, 1.2 * d, d / 2 }) {
        Pair p = box_pair("boxes overlapping by " + std::to_string(delta / d) + " tolerances");
        turned_box({ 0, 0, 0 }, { 1, 1, 1 }, 0, 0, 0, p.box_a);
        turned_box({ 1 - delta, 0, 0 }, { 2 - delta, 1, 1 }, 0, 0, 0, p.box_b);
        out.push_back(p);
    }
    for (double angle : { 1e-2, 1e-4, 1.5 * d, 1.8 * d, 2 * d, 2.05 * d, d / 2 }) {
        Pair p = box_pair("cube turned by " + std::to_string(angle));
        turned_box({ 0, 0, 0 }, { 1, 1, 1 }, 0, 0, 0, p.box_a);
        turned_box({ 0, 0, 0 }, { 1, 1, 1 }, angle, 0.5, 0.5, p.box_b);
        out.push_back(p);
    }
    out.push_back(sphere_pair("spheres touching at a pole", { 0, 0, 2 }, 6, 6));
    out.push_back(sphere_pair("spheres along the poles", { 0, 0, 1 }, 6, 6));
    out.push_back(sphere_pair("spheres across the poles", { 1, 0, 0 }, 6, 6));

    std::mt19937_64 rng(93);
    std::normal_distribution<double> g;
    std::uniform_real_distribution<double> u(0, 1);
    for (int k = 0; k < 10; k++) {
        Pair p{};
        p.name = "random spheres " + std::to_string(k);
        p.spheres = true;
        bt::random_rotation(rng, p.rot_a);
        bt::random_rotation(rng, p.rot_b);
        double dir[3], n = 0;
        for (double &x : dir) {
            x = g(rng);
            n += x * x;
        }
        n = std::sqrt(n);
        p.centre_b = { 0.5 * dir[0] / n, 0.5 * dir[1] / n, 0.5 * dir[2] / n };
        p.segs_a = 6 + k;
        p.segs_b = 7 + (3 * k) % 8;
        out.push_back(p);
    }
    for (int k = 0; k < 10; k++) {
        Pair p = box_pair("random boxes " + std::to_string(k));
        bt::P3 lo[2], hi[2];
        for (int b = 0; b < 2; b++)
            for (int i = 0; i < 3; i++) {
                double x = u(rng), y = u(rng);
                lo[b][i] = std::fmin(x, y) - 0.05;
                hi[b][i] = std::fmax(x, y) + 0.05;
            }
        turned_box(lo[0], hi[0], 0, 0, 0, p.box_a);
        turned_box(lo[1], hi[1], (k % 3) * 0.3 * u(rng), 0.5, 0.5, p.box_b);
        out.push_back(p);
    }
    /* about two thousand faces each */
    Pair big = sphere_pair("spheres of 2048 faces", { 0, 0, 0 }, 16, 16);
    bt::random_rotation(rng, big.rot_a);
    bt::random_rotation(rng, big.rot_b);
    big.centre_b = { 0.3, -0.4, 0.0 };
    out.push_back(big);
    return out;
}

const int kOps[3] = { NMG_BOOL_SUB, NMG_BOOL_ADD, NMG_BOOL_ISECT };

/* The results recorded from the all-pairs searches, pair after pair,
 * subtraction, union and intersection each. */
const Outcome kRecorded[] = {
#include "bool_unchanged_record.inc"
};

class BoolUnchanged : public NmgModel {
  protected:
    void TearDown() override
    {
        nmg_class_plain_loops = nmg_isect_plain_loops = nmg_fuse_plain_loops = 0;
        NmgModel::TearDown();
    }

    struct nmgregion *box(struct model *mm, const bt::P3 c[8])
    {
        struct nmgregion *r = nmg_mrsv(mm);
        ns::Box b;
        ns::box_faces(NMG_LIST_FIRST(struct shell, &r->s_hd), b);
        for (int i = 0; i < 8; i++)
            at(b.v[i], c[i][0], c[i][1], c[i][2]);
        for (int f = 0; f < 6; f++)
            nmg_fu_planeeqn(b.fu[f], &tol);
        return r;
    }

    static long count(void (*tab)(struct ku_ptbl *, const uint32_t *, struct ku_list *),
                      const uint32_t *magic)
    {
        struct ku_ptbl t;
        tab(&t, magic, nullptr);
        long n = (long)t.end;
        ku_ptbl_free(&t);
        return n;
    }

    Outcome run(const Pair &p, int op)
    {
        struct model *mm = nmg_mm();
        struct nmgregion *ra, *rb, *res = nullptr;
        if (p.spheres) {
            ra = bt::ell_sphere(mm, { 0, 0, 0 }, 1, p.segs_a, &tol, p.rot_a);
            rb = bt::ell_sphere(mm, p.centre_b, 1, p.segs_b, &tol, p.rot_b);
        } else {
            ra = box(mm, p.box_a);
            rb = box(mm, p.box_b);
        }
        Outcome o = {};
        o.done = nmg_do_bool_status(ra, rb, op, &res, nullptr, &tol) == NMG_BOOL_DONE;
        if (o.done && res) {
            o.faces = count(nmg_face_tabulate, &res->l.magic);
            o.edges = count(nmg_edge_tabulate, &res->l.magic);
            o.verts = count(nmg_vertex_tabulate, &res->l.magic);
            const struct shell *s;
            KU_LIST_FOR(s, const struct shell, &res->s_hd)
            {
                o.volume += ns::shell_volume(s);
                const struct faceuse *fu;
                KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
                if (fu->orientation == OT_SAME)
                    o.loops += (long)ku_list_len(&fu->lu_hd);
            }
        }
        nmg_km(mm);
        return o;
    }

    static void expect_same(const Outcome &got, const Outcome &want)
    {
        EXPECT_EQ(got.done, want.done);
        EXPECT_EQ(got.faces, want.faces);
        EXPECT_EQ(got.loops, want.loops);
        EXPECT_EQ(got.edges, want.edges);
        EXPECT_EQ(got.verts, want.verts);
        EXPECT_NEAR(got.volume, want.volume, 1e-9 * std::fabs(want.volume));
    }
};

TEST_F(BoolUnchanged, PairsGiveTheirRecordedResults)
{
    const std::vector<Pair> ps = pairs(tol.dist);
    const bool print = std::getenv("KORVID_BOOL_RECORD") != nullptr;
    const size_t nrec = sizeof kRecorded / sizeof kRecorded[0];
    if (!print)
        ASSERT_EQ(nrec, 3 * ps.size());
    int done = 0;
    for (size_t i = 0; i < ps.size(); i++)
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(ps[i].name + " op " + std::to_string(kOps[k]));
            Outcome o = run(ps[i], kOps[k]);
            done += o.done;
            if (print)
                std::printf("{ %d, %ld, %ld, %ld, %ld, %.17g }, /* %s op %d */\n", o.done,
                            o.faces, o.loops, o.edges, o.verts, o.volume, ps[i].name.c_str(),
                            kOps[k]);
            else
                expect_same(o, kRecorded[3 * i + (size_t)k]);
        }
    /* the comparison is mostly of results, not of failures */
    EXPECT_GE(done, (int)(3 * ps.size() * 3 / 4));
}

/* A stress-table pair, random spheres and boxes and the largest pair
 * again with every candidate search walking all pairs: the same results. */
TEST_F(BoolUnchanged, TheSearchAidsChangeNoResult)
{
    const std::vector<Pair> ps = pairs(tol.dist);
    std::vector<size_t> picks;
    for (size_t i = 10; i + 1 < ps.size(); i += 3)
        picks.push_back(i);
    picks.push_back(ps.size() - 1);
    for (size_t i : picks)
        /* the largest pair walked plainly is slow: its subtraction only */
        for (int k = 0; k < (i + 1 < ps.size() ? 3 : 1); k++) {
            SCOPED_TRACE(ps[i].name + " op " + std::to_string(kOps[k]));
            nmg_class_plain_loops = nmg_isect_plain_loops = nmg_fuse_plain_loops = 1;
            Outcome plain = run(ps[i], kOps[k]);
            nmg_class_plain_loops = nmg_isect_plain_loops = nmg_fuse_plain_loops = 0;
            Outcome fast = run(ps[i], kOps[k]);
            expect_same(fast, plain);
        }
}

} // namespace
