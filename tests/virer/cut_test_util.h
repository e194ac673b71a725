/*
 * cut_test_util.h: a ray-trace instance made by hand for the partition and
 * cell-walk tests: solids are plain boxes (optionally unbounded, or split
 * into piece boxes) placed straight into the solid chains, so the
 * partition can be built and checked without a database or a loader.
 */
#ifndef CUT_TEST_UTIL_H
#define CUT_TEST_UTIL_H

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "ku/hist.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "kn/tol.h"
#include "virer/resource.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"

/* A box from its two corners. */
static inline struct bound_rpp cut_test_rpp(double x0, double y0, double z0, double x1, double y1,
                                            double z1)
{
    struct bound_rpp r;
    KN_VSET(r.min, x0, y0, z0);
    KN_VSET(r.max, x1, y1, z1);
    return r;
}

/* The instance and the solids it owns. */
struct CutModel {
    struct rt_i *rtip;
    std::vector<struct soltab *> solids;

    CutModel()
    {
        static const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        rt_register_engine_semaphores();
        rtip = (struct rt_i *)ku_calloc(1, sizeof(struct rt_i), "test rt_i");
        rtip->rti_magic = RT_I_MAGIC;
        rtip->rti_tol = tol;
        for (int i = 0; i < RT_NHASH; i++)
            ku_list_init(&rtip->rti_solidheads[i]);
        KN_VSETALL(rtip->rti_model_min, INFINITY);
        KN_VSETALL(rtip->rti_model_max, -INFINITY);
        rtip->rti_infinite_box.cut_type = CUT_BOXNODE;
        KN_VSETALL(rtip->rti_infinite_box.bn.box_min, -0.1);
        KN_VSETALL(rtip->rti_infinite_box.bn.box_max, 0.1);
    }

    /* A live solid with the given box; the model box grows to hold it. */
    struct soltab *add_box(const double min[3], const double max[3])
    {
        struct soltab *stp = (struct soltab *)ku_calloc(1, sizeof(*stp), "test soltab");
        stp->l.magic = RT_SOLTAB_MAGIC;
        stp->st_rtip = rtip;
        stp->st_bit = (int)rtip->nsolids++;
        KN_VMOVE(stp->st_min, min);
        KN_VMOVE(stp->st_max, max);
        for (int k = 0; k < 3; k++)
            stp->st_center[k] = 0.5 * (min[k] + max[k]);
        stp->st_aradius = stp->st_bradius = 0.5 * sqrt((max[0] - min[0]) * (max[0] - min[0]) +
                                                       (max[1] - min[1]) * (max[1] - min[1]) +
                                                       (max[2] - min[2]) * (max[2] - min[2]));
        KN_VMIN(rtip->rti_model_min, min);
        KN_VMAX(rtip->rti_model_max, max);
        ku_list_insert(&rtip->rti_solidheads[stp->st_bit % RT_NHASH], &stp->l);
        solids.push_back(stp);
        return stp;
    }

    /* An unbounded solid (infinite radius and box); no growth of the model. */
    struct soltab *add_unbounded()
    {
        struct soltab *stp = (struct soltab *)ku_calloc(1, sizeof(*stp), "test soltab");
        stp->l.magic = RT_SOLTAB_MAGIC;
        stp->st_rtip = rtip;
        stp->st_bit = (int)rtip->nsolids++;
        KN_VSETALL(stp->st_min, -INFINITY);
        KN_VSETALL(stp->st_max, INFINITY);
        stp->st_aradius = stp->st_bradius = INFINITY;
        ku_list_insert(&rtip->rti_solidheads[stp->st_bit % RT_NHASH], &stp->l);
        solids.push_back(stp);
        return stp;
    }

    /* A solid made of the given piece boxes; its box is their union. */
    struct soltab *add_pieces(const std::vector<struct bound_rpp> &pieces)
    {
        point_t min, max;
        KN_VSETALL(min, INFINITY);
        KN_VSETALL(max, -INFINITY);
        for (const auto &p : pieces) {
            KN_VMIN(min, p.min);
            KN_VMAX(max, p.max);
        }
        struct soltab *stp = add_box(min, max);
        stp->st_npieces = (int)pieces.size();
        stp->st_piece_rpps = (struct bound_rpp *)ku_calloc(pieces.size(), sizeof(struct bound_rpp),
                                                           "test st_piece_rpps");
        memcpy(stp->st_piece_rpps, pieces.data(), pieces.size() * sizeof(struct bound_rpp));
        return stp;
    }

    /* Solids of random boxes inside a cube of side span. */
    void add_random(int n, double span, double max_size, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> pos(0.0, span), size(0.01, max_size);
        for (int i = 0; i < n; i++) {
            double min[3], max[3];
            for (int k = 0; k < 3; k++) {
                min[k] = pos(rng);
                max[k] = min[k] + size(rng);
            }
            add_box(min, max);
        }
    }

    /* Round the model box outward, as preparation does, and build the
     * partition on ncpu workers. */
    void cut(size_t ncpu = 1)
    {
        for (int k = 0; k < 3; k++) {
            rtip->rti_model_min[k] = floor(rtip->rti_model_min[k]);
            rtip->rti_model_max[k] = ceil(rtip->rti_model_max[k]);
        }
        rt_cut_it_parallel(rtip, ncpu);
    }

    ~CutModel()
    {
        if (rtip->rti_cut_root.cut_type != 0)
            rt_fr_cut(rtip, &rtip->rti_cut_root);
        rt_fr_cut(rtip, &rtip->rti_infinite_box);
        rt_ct_release_nodes(rtip);
        ku_hist_free(&rtip->rti_hist_cell_solids);
        ku_hist_free(&rtip->rti_hist_cell_pieces);
        ku_hist_free(&rtip->rti_hist_depth);
        for (struct soltab *stp : solids) {
            if (stp->st_piece_rpps)
                ku_free(stp->st_piece_rpps, "test st_piece_rpps");
            ku_free(stp, "test soltab");
        }
        ku_free(rtip, "test rt_i");
    }

    CutModel(const CutModel &) = delete;
    CutModel &operator=(const CutModel &) = delete;
};

/* The leaf below cutp that holds p (coordinates at a cut go right). */
static inline const union cutter *cut_test_leaf(const union cutter *cutp, const double p[3])
{
    while (cutp->cut_type == CUT_CUTNODE)
        cutp = p[cutp->cn.cut_axis] >= cutp->cn.cut_point ? cutp->cn.cut_right : cutp->cn.cut_left;
    return cutp;
}

/* Every leaf below cutp. */
static inline void cut_test_leaves(const union cutter *cutp, std::vector<const union cutter *> *out)
{
    if (cutp->cut_type == CUT_CUTNODE) {
        cut_test_leaves(cutp->cn.cut_left, out);
        cut_test_leaves(cutp->cn.cut_right, out);
    } else {
        out->push_back(cutp);
    }
}

/* 1 when the box lists stp among its whole solids. */
static inline bool cut_test_lists(const union cutter *cutp, const struct soltab *stp)
{
    for (size_t i = 0; i < cutp->bn.box_count; i++)
        if (cutp->bn.box_solids[i] == stp)
            return true;
    return false;
}

/* 1 when the box lists piece of stp. */
static inline bool cut_test_lists_piece(const union cutter *cutp, const struct soltab *stp,
                                        int piece)
{
    for (size_t i = 0; i < cutp->bn.box_piece_count; i++) {
        const struct rt_piecelist *plp = &cutp->bn.box_piecelists[i];
        if (plp->stp != stp)
            continue;
        for (size_t j = 0; j < plp->npieces; j++)
            if (plp->pieces[j] == piece)
                return true;
    }
    return false;
}

#endif /* CUT_TEST_UTIL_H */
