/*
 * brep_conv.cpp: the checks and the hand-over the shapes' B-rep
 * converters share (see brep_conv.h).
 *
 * Invariant: nothing here changes the caller's B-rep unless the whole
 * scratch B-rep is valid.
 */
#include "virer/primitives/common/brep_conv.h"

#include <math.h>

#include "ku/log.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_textlog.h"

int rt_brep_conv_target(kon::ON_Brep **b, const char *who)
{
    if (b && *b)
        return RT_BREP_CONV_OK;
    ku_log("%s(): no B-rep to add to\n", who);
    return RT_BREP_CONV_REFUSED;
}

int rt_brep_conv_finite(const char *who, const double *v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (!isfinite(v[i])) {
            ku_log("%s(): record holds a number that is not finite\n", who);
            return RT_BREP_CONV_REFUSED;
        }
    return RT_BREP_CONV_OK;
}

/* The first line of the validity report, without its newline. */
static void brep_conv_first_fault(const kon::ON_Brep &scratch, kon::ON_String &out)
{
    kon::ON_wString ws;
    kon::ON_TextLog log(ws);
    scratch.IsValid(&log);
    out = kon::ON_String(ws);
}

int rt_brep_conv_finish(kon::ON_Brep **b, const kon::ON_Brep &scratch, const char *who)
{
    if (rt_brep_conv_target(b, who) != RT_BREP_CONV_OK)
        return RT_BREP_CONV_REFUSED;
    if (!scratch.IsValid()) {
        kon::ON_String fault;
        brep_conv_first_fault(scratch, fault);
        const char *s = fault.Array();
        int n = 0;
        while (s[n] && s[n] != '\n')
            n++;
        ku_log("%s(): conversion failed: %.*s\n", who, n, s);
        return RT_BREP_CONV_REFUSED;
    }
    if (!(*b)->Append(scratch)) {
        ku_log("%s(): conversion failed: the B-rep could not be appended\n", who);
        return RT_BREP_CONV_REFUSED;
    }
    return RT_BREP_CONV_OK;
}
