/*
 * virer/view_info.h: what a view asks of a view-dependent wireframe: the
 * vector list to extend, the distance tolerance, the wanted spacings and
 * the face count past which a mesh is drawn as its box.
 *
 * Invariant: vhead is a live ku_list head while the record is in use;
 * both spacings are in model units and above 0.
 */
#ifndef VIRER_VIEW_INFO_H
#define VIRER_VIEW_INFO_H

#include <stddef.h>

#include "korvid_export.h"
#include "ku/list.h"
#include "kn/tol.h"

KORVID_BEGIN_C

struct view_info {
    struct ku_list *vhead; /* the vector list to extend */
    struct kn_tol tol;
    double sample_spacing; /* wanted spacing of points along a curve */
    double curve_gap;      /* wanted spacing between neighbouring curves */
    size_t bot_threshold;  /* meshes of this many faces draw their box; 0: none */
};

KORVID_END_C

#endif /* VIRER_VIEW_INFO_H */
