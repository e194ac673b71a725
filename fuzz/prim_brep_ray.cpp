/*
 * prim_brep_ray.cpp: fuzz target for B-rep bodies as they reach the ray
 * tracer: a 3dm model read from the input; its first B-rep is copied,
 * prepared on one worker (face trees, curve trees, box) and, when that
 * succeeds, shot by rays along the three axes through its box and along a
 * diagonal; then everything is released.  Any fault or leak is reported
 * by the sanitizers; preparation may refuse a B-rep, never crash on it.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "../tests/nurbs/archive_test_support.h"
#include "ku/avs.h"
#include "ku/list.h"
#include "kn/tol.h"
#include "virer/primitives/brep/brep_prep.h"
#include "virer/primitives/brep/brep_shot.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* Rays through the solid's box: one per axis through its centre, and the
   main diagonal. */
static void fuzz_brep_shoot(struct soltab *st)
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
    if (!isfinite(ext) || !(ext < 1e12))
        return;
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kontest::MemArchive in(data, size);
    kon::ON_wString messages;
    kon::ON_TextLog log(messages);
    kon::ONX_Model model;
    model.Read(in, &log);
    const kon::ON_Brep *b = kontest::first_brep(model);
    if (!b)
        return 0;
    kon::ON_Brep *copy = kon::ON_Brep::New(*b);
    if (!copy)
        return 0;
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct ku_attribute_value_set avs;
    ku_avs_init_empty(&avs);
    if (rt_brep_prep_solid(&st, copy, 1, &avs, &tol, 1) == BREP_PREP_OK)
        fuzz_brep_shoot(&st);
    rt_brep_free(&st);
    ku_avs_free(&avs);
    return 0;
}
