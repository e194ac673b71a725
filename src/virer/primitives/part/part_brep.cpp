/*
 * part_brep.cpp: the particle as a closed B-rep: the body (cylinder or
 * cone) between the two tangent circles and a cap on each sphere, each a
 * full revolution about V to V + H of its piece of one meridian, the caps
 * built on the body's circle edges so the faces share them.  A particle
 * whose hull is one ball (H zero, or one sphere enclosing the other, as
 * the ray slot traces it) becomes that sphere.
 *
 * Invariant: every profile runs along the meridian from the V pole
 * towards the H pole, so every surface's natural normal points out; a
 * radius of zero leaves its cap out and closes the body at a vertex.
 * The caller's record is never written and the caller's B-rep gains
 * every face or none.
 */
#include "virer/primitives/part.h"

#include <math.h>
#include <string.h>

#include "ku/log.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_arc.h"
#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_brep_cap.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_rev_surface.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"
#include "virer/primitives/ell.h"

/* The particle's meridian: V, the unit axis u, the unit radial o, the
 * tangent points and the radii. */
struct part_brep_meridian {
    point_t v, top, pv, ph;
    vect_t u, o;
    double rv, rh, f;
};

/* The NURBS form of the full revolution of profile (taken over) about the
 * particle's axis into ns; false when it cannot be made. */
static bool part_brep_revolve(const struct part_brep_meridian *m, kon::ON_Curve *profile,
                              kon::ON_NurbsSurface &ns)
{
    kon::ON_RevSurface rev;
    rev.m_curve = profile;
    rev.m_axis = kon::ON_Line(kon::ON_3dPoint(m->v), kon::ON_3dPoint(m->top));
    return profile && rev.GetNurbForm(ns) != 0;
}

/* The trim of face fi on side iso, or null. */
static const kon::ON_BrepTrim *part_brep_side(const kon::ON_Brep &b, int fi,
                                              kon::ON_BrepTrim::ISO iso)
{
    const kon::ON_BrepLoop *l = b.m_F[fi].OuterLoop();
    for (int k = 0; l && k < l->TrimCount(); k++)
        if (l->Trim(k)->m_iso == iso)
            return l->Trim(k);
    return nullptr;
}

/* The cap on a sphere: an arc of radius r about c from the point at
 * angle 0 in plane (c, x, y) over sweep, revolved; its face's side k uses
 * edge (reversed when rev).  The face index, or -1. */
static int part_brep_cap(kon::ON_Brep &b, const struct part_brep_meridian *m, const point_t c,
                         const vect_t x, const vect_t y, double r, double sweep, int side, int edge,
                         bool rev)
{
    kon::ON_Plane pl{ kon::ON_3dPoint(c), kon::ON_3dVector(x), kon::ON_3dVector(y) };
    kon::ON_Arc arc(kon::ON_Circle(pl, r), kon::ON_Interval(0.0, sweep));
    kon::ON_NurbsSurface ns;
    if (!part_brep_revolve(m, new kon::ON_ArcCurve(arc), ns))
        return -1;
    int edges[4] = { -1, -1, -1, -1 };
    bool revs[4] = { false, false, false, false };
    edges[side] = edge;
    revs[side] = rev;
    return kon::ON_BrepNewFaceOnSides(b, ns, edges, revs);
}

/* Body, V cap, H cap into scratch.  0 or -1. */
static int part_brep_faces(kon::ON_Brep &b, const struct part_brep_meridian *m)
{
    kon::ON_NurbsSurface body;
    if (!part_brep_revolve(m, new kon::ON_LineCurve(kon::ON_3dPoint(m->pv), kon::ON_3dPoint(m->ph)),
                           body))
        return -1;
    kon::ON_BrepFace *bf = b.NewFace(body);
    if (!bf)
        return -1;
    int fi = bf->m_face_index;
    const kon::ON_BrepTrim *south = part_brep_side(b, fi, kon::ON_BrepTrim::S_iso);
    const kon::ON_BrepTrim *north = part_brep_side(b, fi, kon::ON_BrepTrim::N_iso);
    int es = south ? south->m_ei : -1, en = north ? north->m_ei : -1;
    if (m->rv > 0.0) {
        vect_t down, c;
        KN_VREVERSE(down, m->u);
        KN_VMOVE(c, m->v);
        /* from the V pole up to the tangent circle, which is the body's
         * south edge run backwards along the cap's north side */
        if (es < 0 || part_brep_cap(b, m, c, down, m->o, m->rv, m->f + M_PI / 2, 2, es, true) < 0)
            return -1;
    }
    if (m->rh > 0.0) {
        vect_t d, y;
        KN_VSUB2(d, m->ph, m->top);
        kn_vec_unitize(d);
        KN_VJOIN1(y, m->u, -KN_VDOT(m->u, d), d);
        kn_vec_unitize(y);
        /* from the tangent circle (the body's north edge) up to the H pole */
        if (en < 0 || part_brep_cap(b, m, m->top, d, y, m->rh, M_PI / 2 - m->f, 0, en, false) < 0)
            return -1;
    }
    return 0;
}

/* The ball of a particle whose hull is one sphere, through the sphere's
 * converter. */
static void part_brep_ball(kon::ON_Brep **b, const point_t c, double r, const struct kn_tol *tol)
{
    struct rt_ell_internal e;
    memset(&e, 0, sizeof(e));
    e.magic = RT_ELL_INTERNAL_MAGIC;
    KN_VMOVE(e.v, c);
    KN_VSET(e.a, r, 0, 0);
    KN_VSET(e.b, 0, r, 0);
    KN_VSET(e.c, 0, 0, r);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_SPH;
    in.idb_meth = &OBJ[ID_SPH];
    in.idb_ptr = &e;
    rt_ell_brep(b, &in, tol);
}

void rt_part_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    static const struct kn_tol default_tol = KN_TOL_INIT_DEFAULT;
    const char *who = "rt_part_brep";
    RT_CK_DB_INTERNAL(ip);
    const struct rt_part_internal *pip = (const struct rt_part_internal *)ip->idb_ptr;
    RT_CK_PART(pip);
    if (!tol)
        tol = &default_tol;
    if (rt_brep_conv_target(b, who) != RT_BREP_CONV_OK ||
        rt_brep_conv_finite(who, pip->part_V, 3) || rt_brep_conv_finite(who, pip->part_H, 3) ||
        rt_brep_conv_finite(who, &pip->part_vrad, 1) ||
        rt_brep_conv_finite(who, &pip->part_hrad, 1))
        return;
    if (!(pip->part_vrad >= 0.0 && pip->part_hrad >= 0.0) ||
        !(fmax(pip->part_vrad, pip->part_hrad) > tol->dist)) {
        ku_log("%s(): radii %g and %g enclose no volume\n", who, pip->part_vrad, pip->part_hrad);
        return;
    }
    point_t c;
    double r;
    if (rt_part_hull_is_ball(pip, c, &r)) {
        part_brep_ball(b, c, r, tol);
        return;
    }
    struct part_brep_meridian m;
    double h = KN_MAGNITUDE(pip->part_H);
    m.rv = pip->part_vrad;
    m.rh = pip->part_hrad;
    m.f = asin((m.rv - m.rh) / h); /* |rv - rh| < h: no ball */
    KN_VMOVE(m.v, pip->part_V);
    KN_VADD2(m.top, pip->part_V, pip->part_H);
    KN_VSCALE(m.u, pip->part_H, 1.0 / h);
    kn_vec_ortho(m.o, m.u);
    kn_vec_unitize(m.o);
    vect_t d;
    KN_VSCALE(d, m.o, cos(m.f));
    KN_VJOIN1(d, d, sin(m.f), m.u);
    KN_VJOIN1(m.pv, m.v, m.rv, d);
    KN_VJOIN1(m.ph, m.top, m.rh, d);
    kon::ON_Brep scratch;
    if (part_brep_faces(scratch, &m) != 0) {
        ku_log("%s(): the faces could not be made\n", who);
        return;
    }
    rt_brep_conv_finish(b, scratch, who);
}
