/*
 * pr.cpp: the names of orientation codes and the printers of the
 * non-manifold records.
 *
 * Invariant: printers only read the model; everything goes to ku_log.
 */
#include "voziva/nmg.h"

#include "ku/log.h"
#include "voziva/nmg_pr.h"

const char *nmg_orientation(int orientation)
{
    switch (orientation) {
    case OT_NONE: return "OT_NONE";
    case OT_SAME: return "OT_SAME";
    case OT_OPPOSITE: return "OT_OPPOSITE";
    case OT_UNSPEC: return "OT_UNSPEC";
    case OT_BOOLPLACE: return "OT_BOOLPLACE";
    default: return "OT_IS_BOGUS!!";
    }
}

void nmg_pr_orient(int orientation, const char *h)
{
    static const char *const words[] = {"NONE", "SAME", "OPPOSITE", "UNSPEC", "BOOLPLACE"};
    const char *w = orientation >= 0 && orientation <= OT_BOOLPLACE ? words[orientation]
                                                                    : "BOGUS!!!";
    ku_log("%s%8s orientation\n", h ? h : "", w);
}
