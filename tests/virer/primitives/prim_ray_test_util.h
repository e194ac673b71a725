/*
 * prim_ray_test_util.h: a solid of any row built by hand around an
 * internal record and prepared through rt_obj_prep, a ray request with
 * its own resource that shoots it through the solid's current row and
 * collects the segments, and a bisection that finds where an independent
 * inside test changes along a ray, for the ray-slot tests and benchmarks
 * of the shapes.
 */
#ifndef PRIM_RAY_TEST_UTIL_H
#define PRIM_RAY_TEST_UTIL_H

#include <math.h>
#include <string.h>

#include <functional>
#include <vector>

#include "ku/list.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/obj_prep.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* An internal record of row id and a solid for it named "s1"; the slots
 * called go to the solid's current row, which preparation may change. */
struct PrimSolid {
    struct rt_db_internal in;
    struct soltab st;
    struct directory dir;
    int prep_result = -100;

    /* A copy of the size bytes at record. */
    PrimSolid(int id, const void *record, size_t size)
    {
        void *rec = ku_malloc(size, "test record");
        memcpy(rec, record, size);
        init(id, rec);
    }
    /* rec itself, taken over and freed through the row. */
    PrimSolid(int id, void *rec)
    {
        init(id, rec);
    }
    int prep(struct rt_i *rtip = nullptr)
    {
        return prep_result = rt_obj_prep(&st, &in, rtip);
    }
    const struct rt_functab *row() const
    {
        return st.st_functab;
    }
    void norm(struct hit *h, struct xray *rp)
    {
        row()->ft_norm(h, &st, rp);
    }
    void curve(struct hit_curvature *cv, struct hit *h)
    {
        row()->ft_curve(cv, h, &st);
    }
    void uv(struct application *ap, struct hit *h, struct hit_uv *uvp)
    {
        row()->ft_uv(ap, &st, h, uvp);
    }
    ~PrimSolid()
    {
        if (st.st_specific)
            st.st_functab->ft_free(&st);
        if (st.st_piece_rpps) /* the engine's to free, as rt_free_soltab does */
            ku_free(st.st_piece_rpps, "st_piece_rpps[]");
        rt_db_free_internal(&in);
    }
    PrimSolid(const PrimSolid &) = delete;
    PrimSolid &operator=(const PrimSolid &) = delete;

  private:
    void init(int id, void *rec)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = id;
        in.idb_meth = &OBJ[id];
        in.idb_ptr = rec;
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.st_id = id;
        st.st_functab = &OBJ[id];
        memset(&dir, 0, sizeof(dir));
        dir.d_namep = const_cast<char *>("s1");
        st.st_dp = &dir;
    }
};

/* A ray request with a resource of its own; the segments shot collect on
 * seghead and go back to the resource at the end. */
struct PrimShot {
    struct resource res;
    struct application ap;
    struct seg seghead;

    PrimShot()
    {
        memset(&res, 0, sizeof(res));
        rt_init_resource(&res, 2, NULL);
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_resource = &res;
        ap.a_ray.magic = RT_RAY_MAGIC;
        memset(&seghead, 0, sizeof(seghead));
        ku_list_init(&seghead.l);
    }
    /* Aim along dir (made unit) from pt. */
    void aim(const double pt[3], const double dir[3])
    {
        KN_VMOVE(ap.a_ray.r_pt, pt);
        KN_VMOVE(ap.a_ray.r_dir, dir);
        kn_vec_unitize(ap.a_ray.r_dir);
    }
    /* Shoot with the solid's current row; the segments appended, in list
     * order, and its result in *result.  Earlier segments are recycled
     * first. */
    std::vector<struct seg *> shoot(PrimSolid &s, int *result = nullptr)
    {
        recycle();
        int r = s.row()->ft_shot(&s.st, &ap.a_ray, &ap, &seghead);
        if (result)
            *result = r;
        std::vector<struct seg *> out;
        for (struct ku_list *lp = seghead.l.forw; lp != &seghead.l; lp = lp->forw)
            out.push_back((struct seg *)lp);
        return out;
    }
    void recycle()
    {
        while (!ku_list_is_empty(&seghead.l)) {
            struct ku_list *lp = seghead.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&res.re_seg, lp);
        }
    }
    ~PrimShot()
    {
        recycle();
        /* the resource never lent directory entries, so all of it goes */
        rt_clean_resource_complete(NULL, &res);
    }
    PrimShot(const PrimShot &) = delete;
    PrimShot &operator=(const PrimShot &) = delete;
};

/* Distances in [t0, t1] along pt + t dir where inside() changes, each
 * found by bisection to 1e-12 after sampling every step. */
static inline std::vector<double>
prim_transitions(const std::function<bool(const double *)> &inside, const double pt[3],
                 const double dir[3], double t0, double t1, double step)
{
    std::vector<double> out;
    auto at = [&](double t) {
        double p[3];
        KN_VJOIN1(p, pt, t, dir);
        return inside(p);
    };
    bool prev = at(t0);
    for (double a = t0; a < t1; a += step) {
        double b = fmin(a + step, t1);
        bool cur = at(b);
        if (cur != prev) {
            double lo = a, hi = b;
            while (hi - lo > 1e-12) {
                double mid = 0.5 * (lo + hi);
                if (at(mid) == prev)
                    lo = mid;
                else
                    hi = mid;
            }
            out.push_back(0.5 * (lo + hi));
            prev = cur;
        }
    }
    return out;
}

/* A pseudo-random value in [lo, hi) from a 64-bit state. */
static inline double prim_rand(uint64_t *s, double lo, double hi)
{
    *s = *s * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * (double)(*s >> 11) / 9007199254740992.0;
}

#endif /* PRIM_RAY_TEST_UTIL_H */
