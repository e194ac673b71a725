/*
 * rt_hand_scene.h: hand-built engine records for the tests of weaving,
 * boolean evaluation and overlaps: an instance holding only what those
 * read, solids with names and bits, regions over trees of those solids,
 * segments on one ray, and a resource, without loading or preparing.
 *
 * Regions are entered in st_regions of every solid their tree uses (as
 * preparation does); trees and records are owned by the scene.
 *
 * Also what a caller sees of a partition list with segments numbered, and
 * an overlap log, for tests that run a scene twice and compare.
 */
#ifndef RT_HAND_SCENE_H
#define RT_HAND_SCENE_H

#include <stdlib.h>
#include <string.h>

#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ku/list.h"
#include "ku/ptbl.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"

/* One interval of a final or woven list, for comparisons. */
struct HandPt {
    double in, out;
    const struct region *reg;
    bool operator==(const HandPt &o) const
    {
        return in == o.in && out == o.out && reg == o.reg;
    }
};

/* What a caller can see of one partition; segments by their position in
 * the test's list and regions by number, so that two scenes built alike
 * compare. */
struct SeenPt {
    double in, out;
    int reg;
    int inseg, outseg;
    int inflip, outflip;
    std::set<int> segs;
    bool operator==(const SeenPt &o) const
    {
        return in == o.in && out == o.out && reg == o.reg && inseg == o.inseg &&
               outseg == o.outseg && inflip == o.inflip && outflip == o.outflip && segs == o.segs;
    }
};

/* The partitions of list hp, each segment as its index in segs (-1 when
 * it is not there). */
inline std::vector<SeenPt> seen(const struct partition *hp, const std::vector<struct seg *> &segs)
{
    auto index = [&](const struct seg *sp) {
        for (size_t i = 0; i < segs.size(); i++)
            if (segs[i] == sp)
                return (int)i;
        return -1;
    };
    std::vector<SeenPt> v;
    for (const struct partition *pp = hp->pt_forw; pp != hp; pp = pp->pt_forw) {
        SeenPt s{ pp->pt_inhit->hit_dist,
                  pp->pt_outhit->hit_dist,
                  pp->pt_regionp ? pp->pt_regionp->reg_bit : -1,
                  index(pp->pt_inseg),
                  index(pp->pt_outseg),
                  pp->pt_inflip,
                  pp->pt_outflip,
                  {} };
        for (int64_t i = 0; i < pp->pt_seglist.end; i++)
            s.segs.insert(index((const struct seg *)pp->pt_seglist.buffer[i]));
        v.push_back(s);
    }
    return v;
}

/* The overlaps of the run in progress, as record_overlap (an a_logoverlap)
 * writes them: each as its distances and the claimants' numbers.  The
 * test clears it before each run. */
inline std::string overlap_log;

inline void record_overlap(struct application *, const struct partition *pp,
                           const struct ku_ptbl *regiontbl, const struct partition *)
{
    overlap_log += std::to_string(pp->pt_inhit->hit_dist) + ".." +
                   std::to_string(pp->pt_outhit->hit_dist) + ":";
    for (int64_t i = 0; i < regiontbl->end; i++) {
        const struct region *rp = (const struct region *)regiontbl->buffer[i];
        overlap_log += " " + std::to_string(rp ? rp->reg_bit : -1);
    }
    overlap_log += "\n";
}

class HandScene {
  public:
    explicit HandScene(int cpu = 0)
    {
        rtip = (struct rt_i *)calloc(1, sizeof(struct rt_i));
        rtip->rti_magic = RT_I_MAGIC;
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        rtip->rti_tol = tol;
        memset(&res, 0, sizeof(res));
        rt_init_resource(&res, cpu, NULL);
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_ray.magic = RT_RAY_MAGIC;
        ap.a_ray.r_dir[0] = 1.0;
        ap.a_rt_i = rtip;
        ap.a_resource = &res;
        rt_pt_list_init(&input);
        rt_pt_list_init(&final_);
        seg_head.l.magic = 0;
        ku_list_init(&seg_head.l);
        ku_list_init(&out_head.l);
        ku_ptbl_init(&regiontbl, 7, "test region table");
        bits = ku_bitv_new(1024);
    }
    ~HandScene()
    {
        rt_pt_give_back_list(&input, &res);
        rt_pt_give_back_list(&final_, &res);
        for (auto &s : sols)
            ku_ptbl_free(&s.st_regions);
        for (auto *tp : nodes)
            free(tp);
        ku_ptbl_free(&regiontbl);
        ku_bitv_free(bits);
        rt_clean_resource_complete(NULL, &res);
        free(rtip);
    }
    HandScene(const HandScene &) = delete;
    HandScene &operator=(const HandScene &) = delete;

    struct soltab *solid(const std::string &name, double aradius = 1.0)
    {
        names.push_back(name);
        dirs.emplace_back();
        struct directory *dp = &dirs.back();
        memset(dp, 0, sizeof(*dp));
        dp->d_magic = RT_DIR_MAGIC;
        dp->d_namep = const_cast<char *>(names.back().c_str());
        sols.emplace_back();
        struct soltab *stp = &sols.back();
        memset(stp, 0, sizeof(*stp));
        stp->l.magic = RT_SOLTAB_MAGIC;
        stp->st_functab = &OBJ[ID_SPH];
        stp->st_aradius = aradius;
        stp->st_dp = dp;
        stp->st_bit = (int)rtip->nsolids++;
        ku_ptbl_init(&stp->st_regions, 7, "st_regions ptbl");
        return stp;
    }

    union tree *leaf(struct soltab *stp)
    {
        union tree *tp = node_alloc(OP_SOLID);
        tp->tr_a.tu_stp = stp;
        return tp;
    }
    union tree *op(int opcode, union tree *l, union tree *r = nullptr)
    {
        union tree *tp = node_alloc(opcode);
        tp->tr_b.tb_left = l;
        tp->tr_b.tb_right = r;
        return tp;
    }

    struct region *region(const std::string &name, union tree *tp, int aircode = 0)
    {
        names.push_back(name);
        regs.emplace_back();
        struct region *rp = &regs.back();
        memset((void *)rp, 0, sizeof(*rp));
        rp->l.magic = RT_REGION_MAGIC;
        rp->reg_name = const_cast<char *>(names.back().c_str());
        rp->reg_treetop = tp;
        rp->reg_bit = (int)rtip->nregions++;
        rp->reg_aircode = aircode;
        rp->reg_all_unions = (short)all_unions(tp);
        enter(tp, rp);
        return rp;
    }

    /* A segment of stp on the scene's ray, not on any list. */
    struct seg *seg(struct soltab *stp, double in, double out, int surf_in = 0, int surf_out = 1)
    {
        segs.emplace_back();
        struct seg *sp = &segs.back();
        memset(sp, 0, sizeof(*sp));
        sp->l.magic = RT_SEG_MAGIC;
        sp->seg_stp = stp;
        sp->seg_in.hit_magic = RT_HIT_MAGIC;
        sp->seg_in.hit_dist = in;
        sp->seg_in.hit_surfno = surf_in;
        sp->seg_in.hit_rayp = &ap.a_ray;
        sp->seg_out = sp->seg_in;
        sp->seg_out.hit_dist = out;
        sp->seg_out.hit_surfno = surf_out;
        return sp;
    }

    /* Weave the given segments as one batch into the input list. */
    void weave(std::initializer_list<struct seg *> batch)
    {
        for (struct seg *sp : batch)
            ku_list_insert(&seg_head.l, &sp->l);
        rt_boolweave(&out_head, &seg_head, &input, &ap);
    }
    void weave(const std::vector<struct seg *> &batch)
    {
        for (struct seg *sp : batch)
            ku_list_insert(&seg_head.l, &sp->l);
        rt_boolweave(&out_head, &seg_head, &input, &ap);
    }

    /* Overlaps from here on go to overlap_log, cleared now. */
    void log_overlaps()
    {
        overlap_log.clear();
        ap.a_logoverlap = record_overlap;
    }

    int boolfinal(double start = -2, double end = INFINITY)
    {
        return rt_boolfinal(&input, &final_, start, end, &regiontbl, &ap, bits);
    }

    static std::vector<HandPt> list(const struct partition *hp)
    {
        std::vector<HandPt> v;
        for (const struct partition *pp = hp->pt_forw; pp != hp; pp = pp->pt_forw)
            v.push_back({ pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist, pp->pt_regionp });
        return v;
    }
    std::vector<HandPt> woven() const
    {
        return list(&input);
    }
    std::vector<HandPt> finals() const
    {
        return list(&final_);
    }

    static size_t len(const struct partition *hp)
    {
        size_t n = 0;
        for (const struct partition *pp = hp->pt_forw; pp != hp; pp = pp->pt_forw)
            n++;
        return n;
    }
    static struct partition *nth(struct partition *hp, size_t n)
    {
        struct partition *pp = hp->pt_forw;
        while (n-- && pp != hp)
            pp = pp->pt_forw;
        return pp;
    }
    static bool covers(const struct partition *pp, const struct seg *sp)
    {
        return ku_ptbl_locate(&pp->pt_seglist, sp) >= 0;
    }

    struct rt_i *rtip;
    struct resource res;
    struct application ap;
    struct partition input, final_;
    struct seg seg_head, out_head;
    struct ku_ptbl regiontbl;
    struct ku_bitv *bits;

  private:
    union tree *node_alloc(int opcode)
    {
        union tree *tp = (union tree *)calloc(1, sizeof(union tree));
        tp->magic = RT_TREE_MAGIC;
        tp->tr_op = opcode;
        nodes.push_back(tp);
        return tp;
    }
    static int all_unions(const union tree *tp)
    {
        if (tp->tr_op == OP_SOLID)
            return 1;
        if (tp->tr_op == OP_UNION)
            return all_unions(tp->tr_b.tb_left) && all_unions(tp->tr_b.tb_right);
        return 0;
    }
    static void enter(union tree *tp, struct region *rp)
    {
        switch (tp->tr_op) {
        case OP_SOLID: ku_ptbl_ins(&tp->tr_a.tu_stp->st_regions, rp); return;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            enter(tp->tr_b.tb_left, rp);
            enter(tp->tr_b.tb_right, rp);
            return;
        case OP_NOT: enter(tp->tr_b.tb_left, rp); return;
        default: return;
        }
    }

    std::deque<std::string> names;
    std::deque<struct directory> dirs;
    std::deque<struct soltab> sols;
    std::deque<struct region> regs;
    std::deque<struct seg> segs;
    std::vector<union tree *> nodes;
};

/* What a caller sees of one run of a scene: each final pass's return
 * value, the final and the pending partitions and the overlap log. */
struct SeenRun {
    std::vector<int> rets;
    std::vector<SeenPt> finals, pending;
    std::string log;
};

/* Take into r the partitions of s, whose segments are segs, and the
 * overlap log of the run. */
inline void seen_take(SeenRun *r, const HandScene &s, const std::vector<struct seg *> &segs)
{
    r->finals = seen(&s.final_, segs);
    r->pending = seen(&s.input, segs);
    r->log = overlap_log;
}

/* got and want agree on all a caller sees; what names the case. */
inline void expect_same_run(const SeenRun &got, const SeenRun &want, const std::string &what)
{
    EXPECT_EQ(got.rets, want.rets) << what;
    EXPECT_EQ(got.log, want.log) << what;
    EXPECT_TRUE(got.finals == want.finals) << what;
    EXPECT_TRUE(got.pending == want.pending) << what;
}

#endif /* RT_HAND_SCENE_H */
