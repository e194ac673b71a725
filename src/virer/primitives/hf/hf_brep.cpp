/*
 * hf_brep.cpp: the height field's boundary representation: the
 * displacement map it converts into, built by the map's converter.
 *
 * Invariant: the conversion works on a copy of the caller's record (with
 * its own use of the mapped heights), so the caller's height field is
 * neither consumed nor changed.
 */
#include "virer/primitives/hf.h"

#include "ku/malloc.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"
#include "virer/primitives/dsp.h"

void rt_hf_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    if (rt_brep_conv_target(b, "rt_hf_brep") != RT_BREP_CONV_OK)
        return;
    RT_CK_DB_INTERNAL(ip);
    const struct rt_hf_internal *hip = (const struct rt_hf_internal *)ip->idb_ptr;
    RT_CK_HF(hip);
    struct rt_hf_internal *copy =
        (struct rt_hf_internal *)ku_malloc(sizeof(*copy), "rt_hf_brep height field");
    *copy = *hip;
    if (copy->mapped)
        hf_file_take(copy->mapped);
    struct rt_db_internal tmp;
    rt_db_internal_init(&tmp);
    tmp.idb_major_type = 1;
    tmp.idb_type = ID_HF;
    tmp.idb_meth = &OBJ[ID_HF];
    tmp.idb_ptr = copy;
    if (rt_hf_to_dsp(&tmp) == 0)
        rt_dsp_brep(b, &tmp, tol);
    rt_db_free_internal(&tmp);
}
