/*
 * extrude_brep.cpp: the extrusion as a closed boundary representation:
 * the sketch's faces placed on the extrusion's plane, each swept along h
 * with its side faces and its cap.
 *
 * Invariant: the faces are built in a scratch B-rep appended to the
 * caller's only when every sweep succeeded; the record and its sketch are
 * only read.
 */
#include "virer/primitives/extrude.h"

#include "ku/log.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_line_curve.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"
#include "virer/primitives/sketch.h"

using kon::ON_Brep;

/* Every base face of scratch swept along h from V: 0, or -1. */
static int extrude_brep_sweep(ON_Brep *scratch, int faces, const struct rt_extrude_internal *eip)
{
    kon::ON_3dPoint a(eip->V[0], eip->V[1], eip->V[2]);
    kon::ON_3dPoint z(eip->V[0] + eip->h[0], eip->V[1] + eip->h[1], eip->V[2] + eip->h[2]);
    kon::ON_LineCurve path(a, z);

    for (int fi = 0; fi < faces; fi++)
        if (!kon::ON_BrepExtrudeFace(*scratch, fi, path, true))
            return -1;
    return 0;
}

void rt_extrude_brep(ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    (void)tol;
    if (rt_brep_conv_target(b, "rt_extrude_brep") != RT_BREP_CONV_OK)
        return;
    RT_CK_DB_INTERNAL(ip);
    const struct rt_extrude_internal *eip = (const struct rt_extrude_internal *)ip->idb_ptr;
    RT_CK_EXTRUDE(eip);
    if (!eip->sketch) {
        ku_log("rt_extrude_brep: no sketch to extrude: no boundary representation made\n");
        return;
    }
    RT_CK_SKETCH(eip->sketch);
    ON_Brep *scratch = ON_Brep::New();
    if (!scratch)
        return;
    int faces = rt_sketch_face_brep(scratch, eip->sketch, eip->V, eip->u_vec, eip->v_vec,
                                    "rt_extrude_brep");
    if (faces < 0) {
        delete scratch;
        return;
    }
    if (extrude_brep_sweep(scratch, faces, eip) != 0) {
        ku_log("rt_extrude_brep: the face cannot be swept along h: no boundary representation "
               "made\n");
        delete scratch;
        return;
    }
    rt_brep_conv_finish(b, *scratch, "rt_extrude_brep");
    delete scratch;
}
