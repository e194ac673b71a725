/*
 * epa_brep.cpp: the elliptical paraboloid as an exact closed B-rep: the
 * curved face swept round the base ellipse with the parabola from the rim
 * at V to the apex V + H as its profile, and the planar base sharing the
 * rim's edge.
 *
 * Invariant: the profile's middle control point lies at half the radius
 * and the apex's height (where the rim and apex tangents meet), weight 1;
 * only records epa_is_valid accepts are converted, the caller's record is
 * never written and the caller's B-rep gains both faces or none.
 */
#include "virer/primitives/epa.h"

#include "ku/log.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"

void rt_epa_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    const char *who = "rt_epa_brep";
    RT_CK_DB_INTERNAL(ip);
    const struct rt_epa_internal *epa = (const struct rt_epa_internal *)ip->idb_ptr;
    RT_CK_EPA(epa);
    if (rt_brep_conv_target(b, who) != RT_BREP_CONV_OK)
        return;
    if (!epa_is_valid(epa)) {
        ku_log("%s(): invalid record\n", who);
        return;
    }
    kon::ON_Brep scratch;
    if (rt_brep_conv_dome(scratch, epa->V, epa->H, epa->Au, epa->r_1, epa->r_2, 0.5, 1.0) !=
        RT_BREP_CONV_OK) {
        ku_log("%s(): the faces could not be made\n", who);
        return;
    }
    rt_brep_conv_finish(b, scratch, who);
}
