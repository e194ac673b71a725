/*
 * fuzz_brep.h: what the B-rep fuzz targets share: rays through a prepared
 * B-rep solid's box, one along each axis through its centre and one along
 * the main diagonal, each on a resource of its own that is released
 * afterwards.  A box that is not finite, or wider than 1e12, is not shot.
 */
#ifndef FUZZ_BREP_H
#define FUZZ_BREP_H

#include <math.h>
#include <string.h>

#include "ku/list.h"
#include "virer/primitives/brep_ray.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

static inline void fuzz_brep_shoot(struct soltab *st)
{
    struct resource res;
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 5, NULL);
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_resource = &res;
    struct seg head;
    memset(&head, 0, sizeof(head));
    ku_list_init(&head.l);
    double c[3], ext = 0;
    for (int k = 0; k < 3; k++) {
        c[k] = 0.5 * (st->st_min[k] + st->st_max[k]);
        ext = fmax(ext, st->st_max[k] - st->st_min[k]);
    }
    if (!isfinite(ext) || !(ext < 1e12)) {
        rt_clean_resource_complete(NULL, &res);
        return;
    }
    for (int r = 0; r < 4; r++) {
        for (int k = 0; k < 3; k++) {
            ap.a_ray.r_dir[k] = r == 3 ? 1 / sqrt(3.0) : (k == r ? 1.0 : 0.0);
            ap.a_ray.r_pt[k] = c[k] - (ext + 1) * ap.a_ray.r_dir[k];
        }
        rt_brep_shot(st, &ap.a_ray, &ap, &head);
        while (!ku_list_is_empty(&head.l)) {
            struct ku_list *lp = head.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&res.re_seg, lp);
        }
    }
    rt_clean_resource_complete(NULL, &res);
}

#endif /* FUZZ_BREP_H */
