/*
 * prim_hand_test_util.h: a solid built by hand around a wrapper of any row
 * and prepared through that row's slot, and a ray request with its own
 * resource that shoots it and collects the segments, for the ray-slot
 * tests of the shapes.
 */
#ifndef PRIM_HAND_TEST_UTIL_H
#define PRIM_HAND_TEST_UTIL_H

#include <string.h>

#include <vector>

#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* A wrapper of row id holding rec (taken over, freed through the row), a
 * solid for it named "s1", and the row's ray slots. */
struct HandSolid {
    struct rt_db_internal in;
    struct soltab st;
    struct directory dir;
    const struct rt_functab *ftp;

    HandSolid(int id, void *rec)
    {
        ftp = &OBJ[id];
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = id;
        in.idb_meth = ftp;
        in.idb_ptr = rec;
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.st_id = id;
        st.st_functab = ftp;
        memset(&dir, 0, sizeof(dir));
        dir.d_namep = const_cast<char *>("s1");
        st.st_dp = &dir;
    }
    int prep(struct rt_i *rtip = nullptr) { return ftp->ft_prep(&st, &in, rtip); }
    void norm(struct hit *h, struct xray *rp) { ftp->ft_norm(h, &st, rp); }
    void curve(struct hit_curvature *cv, struct hit *h) { ftp->ft_curve(cv, h, &st); }
    void uv(struct application *ap, struct hit *h, struct hit_uv *uvp)
    {
        ftp->ft_uv(ap, &st, h, uvp);
    }
    ~HandSolid()
    {
        if (st.st_specific)
            ftp->ft_free(&st);
        rt_db_free_internal(&in);
    }
    HandSolid(const HandSolid &) = delete;
    HandSolid &operator=(const HandSolid &) = delete;
};

/* A ray request with a resource of its own; the segments shot collect on
 * seghead and go back to the resource at the end. */
struct HandShot {
    struct resource res;
    struct application ap;
    struct seg seghead;

    HandShot()
    {
        memset(&res, 0, sizeof(res));
        rt_init_resource(&res, 3, NULL);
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
    /* The segments the solid's shot slot appends, in list order; its
     * result in *result.  Earlier segments are recycled first. */
    std::vector<struct seg *> shoot(HandSolid &s, int *result = nullptr)
    {
        recycle();
        int r = s.ftp->ft_shot(&s.st, &ap.a_ray, &ap, &seghead);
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
    ~HandShot()
    {
        recycle();
        /* the resource never lent directory entries, so all of it goes */
        rt_clean_resource_complete(NULL, &res);
    }
    HandShot(const HandShot &) = delete;
    HandShot &operator=(const HandShot &) = delete;
};

#endif /* PRIM_HAND_TEST_UTIL_H */
