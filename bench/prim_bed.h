/*
 * prim_bed.h: the bench bed of a shape's ray slots: a record of one row
 * prepared as a solid, a resource and an application for its shots, and
 * rays (the same on every run): 4096 from up to three bounding radii away
 * aimed at random points of its box, or 100000 through random points of
 * its box from 50 back along random directions, or none for a bench that
 * aims its own.
 *
 * Invariant: the bed owns the record it is given and frees it, the solid's
 * state and the resource's pools with itself.
 */
#ifndef BENCH_PRIM_BED_H
#define BENCH_PRIM_BED_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "ku/list.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/obj_prep.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

struct PrimBed {
    struct rt_db_internal in;
    struct soltab st;
    struct directory dir;
    struct resource res;
    struct application ap;
    struct seg head;
    std::vector<struct xray> rays;

    enum Rays { AROUND, THROUGH_BOX, NO_RAYS };

    PrimBed(int id, void *record, Rays kind = AROUND)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = id;
        in.idb_meth = &OBJ[id];
        in.idb_ptr = record;
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.st_id = id;
        st.st_functab = &OBJ[id];
        memset(&dir, 0, sizeof(dir));
        dir.d_namep = const_cast<char *>("bench");
        st.st_dp = &dir;
        if (rt_obj_prep(&st, &in, NULL) != 0)
            abort();
        memset(&res, 0, sizeof(res));
        rt_init_resource(&res, 1, NULL);
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_resource = &res;
        memset(&head, 0, sizeof(head));
        ku_list_init(&head.l);
        if (kind == AROUND)
            rays_around();
        else if (kind == THROUGH_BOX)
            rays_through_box();
    }
    void rays_around()
    {
        uint64_t s = 1;
        auto rnd = [&s](double lo, double hi) {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            return lo + (hi - lo) * (double)(s >> 11) / 9007199254740992.0;
        };
        rays.resize(4096);
        for (struct xray &r : rays) {
            memset(&r, 0, sizeof(r));
            r.magic = RT_RAY_MAGIC;
            vect_t to;
            for (int k = 0; k < 3; k++) {
                to[k] = rnd(st.st_min[k], st.st_max[k]);
                r.r_pt[k] = st.st_center[k] + rnd(-1, 1) * 3 * st.st_bradius;
            }
            KN_VSUB2(r.r_dir, to, r.r_pt);
            kn_vec_unitize(r.r_dir);
        }
    }
    void rays_through_box()
    {
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> uni(0, 1), sym(-1, 1);
        rays.resize(100000);
        for (struct xray &r : rays) {
            double tgt[3];
            memset(&r, 0, sizeof(r));
            r.magic = RT_RAY_MAGIC;
            for (int k = 0; k < 3; k++) {
                tgt[k] = st.st_min[k] + (st.st_max[k] - st.st_min[k]) * uni(rng);
                r.r_dir[k] = sym(rng);
            }
            kn_vec_unitize(r.r_dir);
            KN_VJOIN1(r.r_pt, tgt, -50, r.r_dir);
        }
    }
    PrimBed(const PrimBed &) = delete;
    PrimBed &operator=(const PrimBed &) = delete;
    /* The shot's segments back to the resource. */
    void recycle()
    {
        while (!ku_list_is_empty(&head.l)) {
            struct ku_list *lp = head.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&res.re_seg, lp);
        }
    }
    ~PrimBed()
    {
        recycle();
        st.st_functab->ft_free(&st);
        rt_db_free_internal(&in);
        rt_clean_resource_complete(NULL, &res);
    }
};

/* 4096 rays along random directions from two bounding radii outside the
 * box of st, aimed at random points inside it. */
static inline std::vector<struct xray> box_rays(const struct soltab &st)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> g(0, 1);
    std::vector<struct xray> rays(4096);
    double diag = st.st_bradius * 2;
    for (struct xray &r : rays) {
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        double d[3] = { g(rng), g(rng), g(rng) }, q[3];
        kn_vec_unitize(d);
        KN_VMOVE(r.r_dir, d);
        for (int k = 0; k < 3; k++) {
            q[k] = st.st_min[k] + u(rng) * (st.st_max[k] - st.st_min[k]);
            r.r_pt[k] = q[k] - diag * d[k];
        }
    }
    return rays;
}

#endif /* BENCH_PRIM_BED_H */
