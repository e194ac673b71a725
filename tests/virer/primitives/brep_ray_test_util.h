/*
 * brep_ray_test_util.h: a B-rep record as the import slot makes it, a
 * solid record prepared over a B-rep of the geometry layer, a ray request
 * with its own resource that shoots it and collects the segments, and a
 * dump of a prepared state's trees that two preparations can be compared
 * by; for the preparation, shot and stream tests and the benchmarks.
 */
#ifndef BREP_RAY_TEST_UTIL_H
#define BREP_RAY_TEST_UTIL_H

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "ku/avs.h"
#include "ku/list.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep/brep_prep.h"
#include "virer/primitives/brep/brep_shot.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* A solid record; prep takes the B-rep over. */
struct BrepSolid {
    struct soltab st;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct ku_attribute_value_set avs;
    int result = -100;

    BrepSolid()
    {
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        ku_avs_init_empty(&avs);
    }
    int prep(kon::ON_Brep *b, int is_type_brep = 1, size_t ncpu = 0)
    {
        return result = rt_brep_prep_solid(&st, b, is_type_brep, &avs, &tol, ncpu);
    }
    const struct brep_specific *bs() const
    {
        return static_cast<const struct brep_specific *>(st.st_specific);
    }
    ~BrepSolid()
    {
        rt_brep_free(&st);
        ku_avs_free(&avs);
    }
    BrepSolid(const BrepSolid &) = delete;
    BrepSolid &operator=(const BrepSolid &) = delete;
};

/* A B-rep record as the import slot makes it, holding b (taken over;
   may be null). */
struct BrepRecord {
    struct rt_db_internal ip;
    struct rt_brep_internal bi;
    explicit BrepRecord(kon::ON_Brep *b)
    {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_BREP;
        ip.idb_meth = &OBJ[ID_BREP];
        ip.idb_ptr = &bi;
        bi.magic = RT_BREP_INTERNAL_MAGIC;
        bi.brep = b;
    }
    ~BrepRecord()
    {
        delete bi.brep;
        ku_avs_free(&ip.idb_avs);
    }
    BrepRecord(const BrepRecord &) = delete;
    BrepRecord &operator=(const BrepRecord &) = delete;
};

/* One segment as plain numbers. */
struct BrepSeg {
    double in, out;
    double in_n[3], out_n[3];
    int in_face, out_face;
    double in_uv[2], out_uv[2];
};

/* A ray request with a resource of its own. */
struct BrepShot {
    struct resource res;
    struct application ap;
    struct seg seghead;
    int result = 0;

    BrepShot()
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
    /* Shoot from pt along dir (made unit). */
    std::vector<BrepSeg> shoot(BrepSolid &s, const double pt[3], const double dir[3])
    {
        recycle();
        KN_VMOVE(ap.a_ray.r_pt, pt);
        KN_VMOVE(ap.a_ray.r_dir, dir);
        double len = sqrt(KN_MAGSQ(dir));
        KN_VSCALE(ap.a_ray.r_dir, ap.a_ray.r_dir, 1.0 / len);
        result = rt_brep_shot(&s.st, &ap.a_ray, &ap, &seghead);
        std::vector<BrepSeg> out;
        for (struct ku_list *lp = seghead.l.forw; lp != &seghead.l; lp = lp->forw) {
            struct seg *sg = (struct seg *)lp;
            BrepSeg b;
            b.in = sg->seg_in.hit_dist;
            b.out = sg->seg_out.hit_dist;
            KN_VMOVE(b.in_n, sg->seg_in.hit_normal);
            KN_VMOVE(b.out_n, sg->seg_out.hit_normal);
            b.in_face = sg->seg_in.hit_surfno;
            b.out_face = sg->seg_out.hit_surfno;
            b.in_uv[0] = sg->seg_in.hit_vpriv[0];
            b.in_uv[1] = sg->seg_in.hit_vpriv[1];
            b.out_uv[0] = sg->seg_out.hit_vpriv[0];
            b.out_uv[1] = sg->seg_out.hit_vpriv[1];
            out.push_back(b);
        }
        return out;
    }
    struct seg *first()
    {
        return (struct seg *)seghead.l.forw;
    }
    void recycle()
    {
        while (!ku_list_is_empty(&seghead.l)) {
            struct ku_list *lp = seghead.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&res.re_seg, lp);
        }
    }
    ~BrepShot()
    {
        recycle();
        rt_clean_resource_complete(NULL, &res);
    }
    BrepShot(const BrepShot &) = delete;
    BrepShot &operator=(const BrepShot &) = delete;
};

/* Every node of the prepared state, depth first, as text. */
inline void brep_dump_node(const bv_node *n, std::string &out)
{
    char line[512];
    snprintf(line, sizeof(line),
             "[%.17g %.17g %.17g | %.17g %.17g %.17g] u(%.17g %.17g) v(%.17g %.17g) %d%d %zu %d\n",
             n->bbox.m_min.x, n->bbox.m_min.y, n->bbox.m_min.z, n->bbox.m_max.x, n->bbox.m_max.y,
             n->bbox.m_max.z, n->u[0], n->u[1], n->v[0], n->v[1], n->check_trim, n->trimmed,
             n->children->trims_above.size(), n->face ? n->face->m_face_index : -1);
    out += line;
    for (const bv_node *c : n->children->nodes)
        brep_dump_node(c, out);
}

inline std::string brep_dump(const struct brep_specific *bs)
{
    std::string s;
    if (bs && bs->bv_root)
        brep_dump_node(bs->bv_root, s);
    return s;
}

#endif /* BREP_RAY_TEST_UTIL_H */
