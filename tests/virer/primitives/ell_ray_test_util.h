/*
 * ell_ray_test_util.h: a prepared ellipsoid or sphere solid, a ray
 * request with its own resource, and helpers to shoot and collect the
 * segments, for the ray-slot tests of both rows.
 */
#ifndef ELL_RAY_TEST_UTIL_H
#define ELL_RAY_TEST_UTIL_H

#include <string.h>

#include <vector>

#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/ell_ray.h"
#include "virer/primitives/sph_ray.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* An ellipsoid record of the given row, a solid for it and, once
 * prepared, its row's slots. */
struct RaySolid {
    struct rt_db_internal in;
    struct soltab st;
    struct directory dir;
    int prep_result;

    RaySolid(const double v[3], const double a[3], const double b[3], const double c[3],
             int id = ID_ELL)
    {
        rt_db_internal_init(&in);
        struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "test ell");
        e->magic = RT_ELL_INTERNAL_MAGIC;
        KN_VMOVE(e->v, v);
        KN_VMOVE(e->a, a);
        KN_VMOVE(e->b, b);
        KN_VMOVE(e->c, c);
        in.idb_major_type = 1;
        in.idb_type = id;
        in.idb_meth = &OBJ[id];
        in.idb_ptr = e;
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.st_id = id;
        st.st_functab = &OBJ[id];
        memset(&dir, 0, sizeof(dir));
        dir.d_namep = const_cast<char *>("e1");
        st.st_dp = &dir;
        prep_result = -100;
    }
    /* Prepare through the ELL row's preparation, as the loader would. */
    int prep()
    {
        return prep_result = rt_ell_prep(&st, &in, NULL);
    }
    bool sphere() const
    {
        return st.st_id == ID_SPH;
    }
    void norm(struct hit *h, struct xray *rp)
    {
        if (sphere())
            rt_sph_norm(h, &st, rp);
        else
            rt_ell_norm(h, &st, rp);
    }
    void curve(struct hit_curvature *cv, struct hit *h)
    {
        if (sphere())
            rt_sph_curve(cv, h, &st);
        else
            rt_ell_curve(cv, h, &st);
    }
    void uv(struct application *ap, struct hit *h, struct hit_uv *uvp)
    {
        if (sphere())
            rt_sph_uv(ap, &st, h, uvp);
        else
            rt_ell_uv(ap, &st, h, uvp);
    }
    ~RaySolid()
    {
        if (st.st_specific) {
            if (sphere())
                rt_sph_free(&st);
            else
                rt_ell_free(&st);
        }
        rt_db_free_internal(&in);
    }
    RaySolid(const RaySolid &) = delete;
    RaySolid &operator=(const RaySolid &) = delete;
};

/* A ray request with a resource of its own; segments shot are collected
 * in seghead and returned to the resource at the end. */
struct RayShot {
    struct resource res;
    struct application ap;
    struct seg seghead;

    RayShot()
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
    void aim(const double pt[3], const double dir[3])
    {
        KN_VMOVE(ap.a_ray.r_pt, pt);
        KN_VMOVE(ap.a_ray.r_dir, dir);
        kn_vec_unitize(ap.a_ray.r_dir);
    }
    /* Shoot with the slot of the solid's current type; the segments
     * appended. */
    std::vector<struct seg *> shoot(RaySolid &s, int *result = nullptr)
    {
        int r = s.st.st_id == ID_SPH ? rt_sph_shot(&s.st, &ap.a_ray, &ap, &seghead)
                                     : rt_ell_shot(&s.st, &ap.a_ray, &ap, &seghead);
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
    ~RayShot()
    {
        recycle();
        rt_clean_resource_complete(NULL, &res);
    }
    RayShot(const RayShot &) = delete;
    RayShot &operator=(const RayShot &) = delete;
};

#endif /* ELL_RAY_TEST_UTIL_H */
