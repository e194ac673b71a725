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
#include "fuzz_brep.h"
#include "ku/avs.h"
#include "ku/list.h"
#include "kn/tol.h"
#include "virer/primitives/brep/brep_prep.h"
#include "virer/primitives/brep/brep_shot.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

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
