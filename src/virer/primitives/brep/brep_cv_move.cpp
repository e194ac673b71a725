/*
 * brep_cv_move.cpp: moving one control vertex of a NURBS surface of a
 * B-rep by a vector.
 *
 * Invariant: the vertex is changed in place in its stored, homogeneous
 * form: a rational vertex keeps its weight and its weighted coordinates
 * move by w times the vector (so its point moves by the vector); a plain
 * vertex moves by the vector itself; coordinates past the third and the
 * weight are never written.
 */
#include "brep_cv_move.h"

#include "ku/log.h"
#include "nurbs/kon_nurbs_surface.h"

using namespace kon;

int brep_translate_scv(ON_Brep *brep, int surface_index, int i, int j, double dx, double dy,
                       double dz)
{
    if (!brep || surface_index < 0 || surface_index >= brep->m_S.Count()) {
        ku_log("brep_translate_scv: invalid surface index %d\n", surface_index);
        return BREP_CV_BAD_SURFACE;
    }
    ON_Surface *s = brep->m_S[surface_index];
    if (!s)
        return BREP_CV_BAD_SURFACE;
    ON_NurbsSurface *ns = ON_NurbsSurface::Cast(s);
    if (!ns)
        return BREP_CV_NOT_NURBS;
    double *cv = ns->CV(i, j);
    if (!cv)
        return BREP_CV_NO_VERTEX;
    const int dim = ns->Dimension();
    const double w = ns->IsRational() ? cv[dim] : 1.0, d[3] = { dx, dy, dz };
    for (int k = 0; k < dim && k < 3; k++)
        cv[k] += w * d[k];
    return BREP_CV_MOVED;
}
