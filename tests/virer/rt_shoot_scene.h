/*
 * rt_shoot_scene.h: random scenes of spheres and ellipsoids in regions
 * for the shooter tests, written to an in-memory database and loaded, and
 * the independent truth about a ray through them: the analytic chords of
 * the solids and a one-dimensional interval evaluation of the region
 * trees over them (claimants of every gap, overlaps resolved as the
 * default rules do for regions of one ray: solid matter before air, then
 * the smaller region number; neighbours of one region merged).
 *
 * A solid may also be a half-space (the points p with n . p <= d), whose
 * chord ends may lie at infinity.  shoot_every_solid gives the partitions
 * of a ray without the space partition, the engine's own reference;
 * shoot_expect_same compares two shots' partitions, and shoot_aimed_ray
 * and shoot_cell_ray draw the seeded rays the comparisons use.
 *
 * Scenes keep at most one air region, so that every overlap has a single
 * correct owner.  Rays whose chord ends come within 1e-3 of each other or
 * of the ray start are reported degenerate and not compared.
 */
#ifndef RT_SHOOT_SCENE_H
#define RT_SHOOT_SCENE_H

#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/half.h"
#include "virer/functab.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "virer/wdb.h"
#include "walk_test_util.h"


/* Rewrite every subtraction L - R of the tree as L + !R (the same set),
 * so that stored trees, which cannot hold NOT, reach the shooter with it. */
static inline void shoot_subtract_to_not(union tree *tp)
{
    switch (tp->tr_op) {
    case OP_SUBTRACT: {
        union tree *n = db_tree_new_node(OP_NOT);
        n->tr_b.tb_regionp = tp->tr_b.tb_regionp;
        n->tr_b.tb_left = tp->tr_b.tb_right;
        tp->tr_op = OP_INTERSECT;
        tp->tr_b.tb_right = n;
        shoot_subtract_to_not(tp->tr_b.tb_left);
        shoot_subtract_to_not(n->tr_b.tb_left);
        return;
    }
    case OP_UNION:
    case OP_INTERSECT:
    case OP_XOR:
        shoot_subtract_to_not(tp->tr_b.tb_left);
        shoot_subtract_to_not(tp->tr_b.tb_right);
        return;
    case OP_NOT: shoot_subtract_to_not(tp->tr_b.tb_left); return;
    default: return;
    }
}

struct ShootSolid {
    std::string name;
    double v[3];
    double axes[3][3]; /* three perpendicular semi-axes */
    bool half = false; /* a half-space: n . p <= d; v and axes unused */
    double n[3] = { 0, 0, 0 };
    double d = 0;
};

/* A region tree of the model: leaves name solids by index. */
struct ShootNode {
    int op; /* OP_SOLID, OP_UNION, ... OP_XOR, OP_NOT */
    int solid;
    int l, r; /* node indices */
};

struct ShootRegion {
    std::string name; /* combination name; loaded as "/all/<name>" */
    int root;
    int aircode;
    int nest; /* 1: the left operand lives in its own combination */
};

/* One chord end along a ray. */
struct ShootEnd {
    double t;
    int solid;
    bool exit;
};

/* One partition of the truth or of a shot ray. */
struct ShootPt {
    double in, out;
    std::string region;
    std::string insol, outsol;
    int inflip, outflip;
};

class ShootScene {
  public:
    std::vector<ShootSolid> solids;
    std::vector<ShootNode> nodes;
    std::vector<ShootRegion> regions;
    std::string prefix = "/all/"; /* path of a region's loaded name */

    /* Random scene: nsol solids in a cube of half-width w, nreg regions
     * over random subsets, with air when asked. */
    void random(std::mt19937 &rng, int nsol, int nreg, double w, bool with_air)
    {
        std::uniform_real_distribution<double> pos(-w, w), rad(1.0, w / 3), u(-1, 1);
        for (int i = 0; i < nsol; i++) {
            ShootSolid s;
            s.name = "s" + std::to_string(i);
            for (int k = 0; k < 3; k++)
                s.v[k] = pos(rng);
            double r = rad(rng);
            if (rng() % 3 == 0) {
                /* An ellipsoid with a random orthogonal frame. */
                double a[3] = { u(rng), u(rng), u(rng) };
                normalize(a);
                double t[3] = { u(rng), u(rng), u(rng) };
                double b[3];
                cross(b, a, t);
                normalize(b);
                double c[3];
                cross(c, a, b);
                double la = r, lb = r * (0.3 + 0.7 * (rng() % 100) / 100.0),
                       lc = r * (0.2 + 0.5 * (rng() % 100) / 100.0);
                for (int k = 0; k < 3; k++) {
                    s.axes[0][k] = a[k] * la;
                    s.axes[1][k] = b[k] * lb;
                    s.axes[2][k] = c[k] * lc;
                }
            } else {
                for (int j = 0; j < 3; j++)
                    for (int k = 0; k < 3; k++)
                        s.axes[j][k] = j == k ? r : 0;
            }
            solids.push_back(s);
        }
        bool air_used = false;
        for (int i = 0; i < nreg; i++) {
            ShootRegion rg;
            rg.name = "r" + std::to_string(i);
            int nuse = 1 + (int)(rng() % 10);
            std::vector<int> use;
            for (int k = 0; k < nuse; k++)
                use.push_back((int)(rng() % solids.size()));
            rg.root = random_tree(rng, use, 4);
            rg.aircode = 0;
            if (with_air && !air_used && rng() % 3 == 0) {
                rg.aircode = 1;
                air_used = true;
            }
            rg.nest =
                nodes[rg.root].op != OP_SOLID && nodes[rg.root].op != OP_NOT && rng() % 3 == 0;
            regions.push_back(rg);
        }
    }

    /* Store every solid, region and the top group "all". */
    void write(struct rt_wdb *wdbp) const
    {
        for (const ShootSolid &s : solids) {
            if (s.half) {
                struct rt_half_internal *h =
                    (struct rt_half_internal *)ku_calloc(1, sizeof(*h), "test half");
                h->magic = RT_HALF_INTERNAL_MAGIC;
                for (int k = 0; k < 3; k++)
                    h->eqn[k] = s.n[k];
                h->eqn[3] = s.d;
                EXPECT_EQ(wdb_export(wdbp, s.name.c_str(), h, ID_HALF, 1.0), 0);
                continue;
            }
            struct rt_ell_internal *ell =
                (struct rt_ell_internal *)ku_calloc(1, sizeof(*ell), "test ell");
            ell->magic = RT_ELL_INTERNAL_MAGIC;
            for (int k = 0; k < 3; k++) {
                ell->v[k] = s.v[k];
                ell->a[k] = s.axes[0][k];
                ell->b[k] = s.axes[1][k];
                ell->c[k] = s.axes[2][k];
            }
            EXPECT_EQ(wdb_export(wdbp, s.name.c_str(), ell, ID_ELL, 1.0), 0);
        }
        std::string all;
        for (const ShootRegion &rg : regions) {
            wt_comb_opts o;
            o.region = 1;
            o.aircode = rg.aircode;
            std::string text;
            if (rg.nest) {
                /* The left operand as its own region combination inside:
                 * a nested region counts as part of the outer one. */
                const ShootNode &n = nodes[rg.root];
                std::string inner = rg.name + "_in";
                wt_comb_opts io;
                io.region = 1;
                EXPECT_EQ(wt_comb(wdbp, inner.c_str(), tree_text(n.l).c_str(), io), 0);
                text = std::string(op_text(n.op)) + " {l " + inner + "} " + wrap(tree_text(n.r));
            } else {
                text = tree_text(rg.root);
            }
            EXPECT_EQ(wt_comb(wdbp, rg.name.c_str(), text.c_str(), o), 0) << text;
            all = all.empty() ? "l " + rg.name : "u " + wrap(all) + " {l " + rg.name + "}";
        }
        EXPECT_EQ(wt_comb(wdbp, "all", all.c_str()), 0);
    }

    /* The chord ends of every solid along p + t d. */
    std::vector<ShootEnd> chords(const double p[3], const double d[3]) const
    {
        std::vector<ShootEnd> ends;
        std::set<int> used;
        for (const ShootRegion &rg : regions)
            used_solids(rg.root, &used);
        for (size_t i = 0; i < solids.size(); i++) {
            if (!used.count((int)i))
                continue; /* in no region: never loaded */
            const ShootSolid &s = solids[i];
            if (s.half) {
                half_chord(s, p, d, (int)i, &ends);
                continue;
            }
            double qa = 0, qb = 0, qc = -1;
            for (int j = 0; j < 3; j++) {
                double len2 = s.axes[j][0] * s.axes[j][0] + s.axes[j][1] * s.axes[j][1] +
                              s.axes[j][2] * s.axes[j][2];
                double a = 0, b = 0;
                for (int k = 0; k < 3; k++) {
                    a += d[k] * s.axes[j][k];
                    b += (p[k] - s.v[k]) * s.axes[j][k];
                }
                a /= len2;
                b /= len2;
                qa += a * a;
                qb += 2 * a * b;
                qc += b * b;
            }
            double disc = qb * qb - 4 * qa * qc;
            if (disc <= 0)
                continue;
            double sq = sqrt(disc);
            ends.push_back({ (-qb - sq) / (2 * qa), (int)i, false });
            ends.push_back({ (-qb + sq) / (2 * qa), (int)i, true });
        }
        std::sort(ends.begin(), ends.end(),
                  [](const ShootEnd &x, const ShootEnd &y) { return x.t < y.t; });
        return ends;
    }

    static bool degenerate(const std::vector<ShootEnd> &ends)
    {
        for (size_t i = 0; i < ends.size(); i++) {
            if (fabs(ends[i].t) < 1e-3)
                return true;
            if (i > 0 && ends[i].t - ends[i - 1].t < 1e-3)
                return true;
        }
        return false;
    }

    /* The truth for the ray; reg_bit gives the loaded number of each
     * region's name. */
    std::vector<ShootPt> truth(const std::vector<ShootEnd> &ends,
                               const std::map<std::string, int> &reg_bit, double tol) const
    {
        std::vector<ShootPt> out;
        std::set<int> inside;
        for (size_t i = 0; i + 1 < ends.size(); i++) {
            if (ends[i].exit)
                inside.erase(ends[i].solid);
            else
                inside.insert(ends[i].solid);
            if (inside.empty())
                continue;
            double in = ends[i].t, ex = ends[i + 1].t;
            if (ex < tol || in == INFINITY)
                continue; /* behind the start, or between ends at infinity */
            const ShootRegion *win = nullptr;
            for (const ShootRegion &rg : regions) {
                if (!touches(rg.root, inside) || !eval(rg.root, inside))
                    continue;
                if (!win || better(rg, *win, reg_bit))
                    win = &rg;
            }
            if (!win)
                continue;
            std::string path = prefix + win->name;
            if (!out.empty() && out.back().region == path && out.back().out == in) {
                out.back().out = ex;
                out.back().outsol = solids[ends[i + 1].solid].name;
                out.back().outflip = ends[i + 1].exit ? 0 : 1;
                continue;
            }
            out.push_back({ in, ex, path, solids[ends[i].solid].name,
                            solids[ends[i + 1].solid].name, ends[i].exit ? 1 : 0,
                            ends[i + 1].exit ? 0 : 1 });
        }
        return out;
    }

    /* The text form of a subtree, without outer braces. */
    std::string tree_text(int i) const
    {
        const ShootNode &n = nodes[i];
        if (n.op == OP_SOLID)
            return "l " + solids[n.solid].name;
        if (n.op == OP_NOT)
            return "! " + wrap(tree_text(n.l));
        return std::string(op_text(n.op)) + " " + wrap(tree_text(n.l)) + " " + wrap(tree_text(n.r));
    }

  private:
    /* The chord of a half-space: a ray through its plane is inside on
     * one side of the crossing, one parallel to it inside or outside. */
    static void half_chord(const ShootSolid &s, const double p[3], const double d[3], int i,
                           std::vector<ShootEnd> *ends)
    {
        double dn = s.n[0] * d[0] + s.n[1] * d[1] + s.n[2] * d[2];
        double sp = s.n[0] * p[0] + s.n[1] * p[1] + s.n[2] * p[2] - s.d;
        double lo = -INFINITY, hi = INFINITY;
        if (fabs(dn) < 1e-12) {
            if (sp > 0)
                return;
        } else if (dn > 0) {
            hi = -sp / dn;
        } else {
            lo = -sp / dn;
        }
        ends->push_back({ lo, i, false });
        ends->push_back({ hi, i, true });
    }

    int random_tree(std::mt19937 &rng, const std::vector<int> &use, int depth)
    {
        ShootNode n{ OP_SOLID, use[rng() % use.size()], -1, -1 };
        if (depth > 0 && rng() % 3 != 0) {
            static const int ops[] = { OP_UNION,    OP_UNION, OP_INTERSECT, OP_SUBTRACT,
                                       OP_SUBTRACT, OP_XOR,   OP_NOT };
            n.op = ops[rng() % 7];
            if (n.op == OP_NOT)
                n.op = OP_SUBTRACT; /* becomes L + !R after loading, in some regions */
            n.l = random_tree(rng, use, depth - 1);
            n.r = random_tree(rng, use, depth - 1);
        }
        nodes.push_back(n);
        return (int)nodes.size() - 1;
    }

    static const char *op_text(int op)
    {
        switch (op) {
        case OP_UNION: return "u";
        case OP_INTERSECT: return "+";
        case OP_SUBTRACT: return "-";
        case OP_XOR: return "^";
        default: return "?";
        }
    }
    static std::string wrap(const std::string &t)
    {
        return "{" + t + "}";
    }


    bool eval(int i, const std::set<int> &in) const
    {
        const ShootNode &n = nodes[i];
        switch (n.op) {
        case OP_SOLID: return in.count(n.solid) != 0;
        case OP_UNION: return eval(n.l, in) || eval(n.r, in);
        case OP_INTERSECT: return eval(n.l, in) && eval(n.r, in);
        case OP_SUBTRACT: return eval(n.l, in) && !eval(n.r, in);
        case OP_XOR: return eval(n.l, in) != eval(n.r, in);
        case OP_NOT: return !eval(n.l, in);
        default: return false;
        }
    }
    void used_solids(int i, std::set<int> *out) const
    {
        const ShootNode &n = nodes[i];
        if (n.op == OP_SOLID) {
            out->insert(n.solid);
            return;
        }
        used_solids(n.l, out);
        if (n.r >= 0)
            used_solids(n.r, out);
    }
    bool touches(int i, const std::set<int> &in) const
    {
        const ShootNode &n = nodes[i];
        if (n.op == OP_SOLID)
            return in.count(n.solid) != 0;
        return touches(n.l, in) || (n.r >= 0 && touches(n.r, in));
    }
    bool better(const ShootRegion &a, const ShootRegion &b,
                const std::map<std::string, int> &reg_bit) const
    {
        if ((a.aircode != 0) != (b.aircode != 0))
            return a.aircode == 0;
        return reg_bit.at(prefix + a.name) < reg_bit.at(prefix + b.name);
    }
    static void normalize(double v[3])
    {
        double l = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int k = 0; k < 3; k++)
            v[k] /= l;
    }
    static void cross(double o[3], const double a[3], const double b[3])
    {
        o[0] = a[1] * b[2] - a[2] * b[1];
        o[1] = a[2] * b[0] - a[0] * b[2];
        o[2] = a[0] * b[1] - a[1] * b[0];
    }
};

/* The final partitions of a shot, as handed to a_hit. */
static inline std::vector<ShootPt> shoot_pts(const struct partition *hp)
{
    std::vector<ShootPt> v;
    for (const struct partition *pp = hp->pt_forw; pp != hp; pp = pp->pt_forw)
        v.push_back({ pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist,
                      pp->pt_regionp ? pp->pt_regionp->reg_name : "",
                      pp->pt_inseg->seg_stp->st_dp->d_namep, pp->pt_outseg->seg_stp->st_dp->d_namep,
                      pp->pt_inflip, pp->pt_outflip });
    return v;
}

/* a_hit keeping the final partitions in the std::vector<ShootPt> at
 * a_user_ptr; a_miss leaving it as it is. */
static inline int shoot_keep_hit(struct application *ap, struct partition *PartHeadp,
                                 struct seg *)
{
    *(std::vector<ShootPt> *)ap->a_user_ptr = shoot_pts(PartHeadp);
    return 1;
}

static inline int shoot_keep_miss(struct application *)
{
    return 0;
}

/* Overlaps resolved as always but not logged: random regions overlap a
 * lot. */
static inline void shoot_quiet_overlap(struct application *, const struct partition *,
                                       const struct ku_ptbl *, const struct partition *)
{
}

/* The final partitions of one shot from p along the unit d through rtip
 * with resp, in a_onehit mode onehit, overlaps resolved quietly; empty on
 * a miss. */
static inline std::vector<ShootPt> shoot_kept(struct rt_i *rtip, struct resource *resp,
                                              const double p[3], const double d[3], int onehit)
{
    std::vector<ShootPt> pts;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = rtip;
    ap.a_resource = resp;
    ap.a_hit = shoot_keep_hit;
    ap.a_miss = shoot_keep_miss;
    ap.a_user_ptr = &pts;
    ap.a_onehit = onehit;
    ap.a_logoverlap = shoot_quiet_overlap;
    KN_VMOVE(ap.a_ray.r_pt, p);
    KN_VMOVE(ap.a_ray.r_dir, d);
    rt_shootray(&ap);
    return pts;
}

/* Equal within 1e-9 relative (absolute below 1), or the same infinity. */
static inline bool shoot_close_dist(double a, double b)
{
    if (isinf(a) || isinf(b))
        return a == b;
    return fabs(a - b) <= 1e-9 * std::max(1.0, std::max(fabs(a), fabs(b)));
}

/* How two shots' distances must agree: bit for bit, as doubles compare
 * (-0 equals +0), or within shoot_close_dist. */
enum ShootDistMatch { SHOOT_DIST_BITS, SHOOT_DIST_EQUAL, SHOOT_DIST_CLOSE };

static inline bool shoot_dist_match(double a, double b, ShootDistMatch how)
{
    switch (how) {
    case SHOOT_DIST_BITS:
        return memcmp(&a, &b, sizeof(double)) == 0;
    case SHOOT_DIST_EQUAL:
        return a == b;
    case SHOOT_DIST_CLOSE:
        break;
    }
    return shoot_close_dist(a, b);
}

/* Expects got to hold want's partitions, field by field, distances as
 * how says; the exit end (out, outsol, outflip) only when exits.  what
 * names the ray in messages.  Returns whether the lists are the same
 * length (nothing else is compared when not). */
static inline bool shoot_expect_same(const std::vector<ShootPt> &got,
                                     const std::vector<ShootPt> &want, const std::string &what,
                                     ShootDistMatch how, bool exits = true)
{
    EXPECT_EQ(got.size(), want.size()) << what;
    if (got.size() != want.size())
        return false;
    for (size_t k = 0; k < got.size(); k++) {
        EXPECT_TRUE(shoot_dist_match(got[k].in, want[k].in, how))
            << what << " pt " << k << " in " << got[k].in << " against " << want[k].in;
        EXPECT_EQ(got[k].region, want[k].region) << what << " pt " << k;
        EXPECT_EQ(got[k].insol, want[k].insol) << what << " pt " << k;
        EXPECT_EQ(got[k].inflip, want[k].inflip) << what << " pt " << k;
        if (!exits)
            continue;
        EXPECT_TRUE(shoot_dist_match(got[k].out, want[k].out, how))
            << what << " pt " << k << " out " << got[k].out << " against " << want[k].out;
        EXPECT_EQ(got[k].outsol, want[k].outsol) << what << " pt " << k;
        EXPECT_EQ(got[k].outflip, want[k].outflip) << what << " pt " << k;
    }
    return true;
}

/* Ray i of a seeded run about a cube of half-width w: the start drawn in
 * the cube scaled by near on every every-th ray (mostly inside), else by
 * 2.5 (mostly outside), aimed at a point drawn in the cube. */
static inline void shoot_aimed_ray(std::mt19937 &rng, int i, int every, double near, double w,
                                   double p[3], double d[3])
{
    std::uniform_real_distribution<double> u(-1, 1);
    for (int k = 0; k < 3; k++) {
        p[k] = u(rng) * (i % every == 0 ? near * w : 2.5 * w);
        d[k] = u(rng) * w - p[k];
    }
    kn_vec_unitize(d);
}

/* Ray i of a seeded run for the cell walk about a cube of half-width w:
 * aimed at a point drawn in the cube from a start inside it (every third
 * ray) or mostly outside; every fifth and eleventh ray is parallel to a
 * pair of cell faces. */
static inline void shoot_cell_ray(std::mt19937 &rng, int i, double w, double p[3], double d[3])
{
    std::uniform_real_distribution<double> u(-1, 1);
    double target[3];
    for (int k = 0; k < 3; k++) {
        target[k] = u(rng) * w;
        p[k] = u(rng) * (i % 3 == 0 ? 0.8 * w : 2.5 * w);
    }
    for (int k = 0; k < 3; k++)
        d[k] = target[k] - p[k];
    if (i % 5 == 0)
        d[i % 3] = 0;
    if (i % 11 == 0)
        d[(i + 1) % 3] = 0;
    kn_vec_unitize(d);
}

/* The partitions of ap's ray without the space partition: every solid of
 * the prepared instance shot on the whole ray, woven and evaluated.  ap
 * holds the instance, a resource and the ray (and a_onehit). */
static inline std::vector<ShootPt> shoot_every_solid(struct application *ap)
{
    struct rt_i *rtip = ap->a_rt_i;
    struct resource *resp = ap->a_resource;
    ap->a_magic = RT_AP_MAGIC;
    ap->a_ray.magic = RT_RAY_MAGIC;
    struct seg segs, done;
    memset(&segs, 0, sizeof(segs));
    memset(&done, 0, sizeof(done));
    ku_list_init(&segs.l);
    ku_list_init(&done.l);
    struct partition input, final_;
    rt_pt_list_init(&input);
    rt_pt_list_init(&final_);
    for (uint64_t i = 0; i < rtip->nsolids; i++) {
        struct soltab *stp = rtip->rti_Solids[i];
        struct seg one;
        memset(&one, 0, sizeof(one));
        ku_list_init(&one.l);
        struct xray ray = ap->a_ray;
        if (stp->st_functab->ft_shot(stp, &ray, ap, &one) > 0) {
            while (one.l.forw != &one.l) {
                struct seg *sp = (struct seg *)one.l.forw;
                ku_list_dequeue(&sp->l);
                sp->seg_in.hit_rayp = sp->seg_out.hit_rayp = &ap->a_ray;
                ku_list_insert(&segs.l, &sp->l);
            }
        }
    }
    rt_boolweave(&done, &segs, &input, ap);
    struct ku_bitv *bits = ku_bitv_new(rtip->nsolids);
    struct ku_ptbl tbl;
    ku_ptbl_init(&tbl, 7, "test regions");
    rt_boolfinal(&input, &final_, -2, INFINITY, &tbl, ap, bits);
    std::vector<ShootPt> out = shoot_pts(&final_);
    rt_pt_give_back_list(&input, resp);
    rt_pt_give_back_list(&final_, resp);
    while (done.l.forw != &done.l) {
        struct ku_list *lp = done.l.forw;
        ku_list_dequeue(lp);
        ku_list_append(&resp->re_seg, lp);
    }
    ku_ptbl_free(&tbl);
    ku_bitv_free(bits);
    return out;
}

#endif /* RT_SHOOT_SCENE_H */
