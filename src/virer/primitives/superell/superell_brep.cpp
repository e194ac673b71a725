/*
 * superell_brep.cpp: the superellipsoid as a B-rep approximated by
 * rational quadratic patches whose middle weights put each quarter arc
 * through the superellipse's 45-degree point: one face on the
 * ellipsoid's sphere form reweighted (both exponents at most 2), else
 * eight octant patches joined at shared edges.
 *
 * Invariant: exponents 1 give the ellipsoid exactly and exponents 2 the
 * octahedron through V +- A, B, C; a weight that comes out 0 (an arc that
 * is a straight chord) is replaced by the homogeneous midpoint of its
 * neighbours, the same chord with a weight the NURBS layer accepts.  C is
 * taken reversed for a left-handed record so the faces point out.  The
 * caller's record is never written; the caller's B-rep gains every face
 * or none.
 */
#include "virer/primitives/superell.h"

#include <math.h>
#include <string.h>

#include "ku/log.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_brep_cap.h"
#include "nurbs/kon_nurbs_surface.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"
#include "virer/primitives/ell.h"

/* The middle weight of the quarter arc through the 45-degree point of
 * the superellipse of exponent x. */
static double superell_brep_weight(double x)
{
    double c = pow(sqrt(0.5), x);
    double w = (c - 0.5) / (1.0 - c);
    return w < 0.0 ? (c - 0.5) / c : w;
}

/* Replaces every control point of weight 0 by the homogeneous midpoint of
 * its neighbours, first across the first direction, then the second;
 * false when one is left. */
static bool superell_brep_fill_zero(kon::ON_NurbsSurface &ns)
{
    int n0 = ns.CVCount(0), n1 = ns.CVCount(1);
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < n0; i++)
            for (int j = 0; j < n1; j++) {
                if (ns.Weight(i, j) != 0.0)
                    continue;
                int ia = pass ? i : i - 1, ib = pass ? i : i + 1;
                int ja = pass ? j - 1 : j, jb = pass ? j + 1 : j;
                kon::ON_4dPoint a, b;
                if (ia < 0 || ja < 0 || ib >= n0 || jb >= n1 || !ns.GetCV(ia, ja, a) ||
                    !ns.GetCV(ib, jb, b) || ns.Weight(ia, ja) == 0.0 || ns.Weight(ib, jb) == 0.0)
                    continue;
                ns.SetCV(i, j,
                         kon::ON_4dPoint(0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * (a.z + b.z),
                                         0.5 * (a.w + b.w)));
            }
    for (int i = 0; i < n0; i++)
        for (int j = 0; j < n1; j++)
            if (ns.Weight(i, j) == 0.0)
                return false;
    return true;
}

/* The one face: the ellipsoid's surface with the odd rows and columns
 * reweighted, points kept.  0 or -1. */
static int superell_brep_one_face(kon::ON_Brep &scratch, const kon::ON_Surface &ell, double we,
                                  double wn)
{
    kon::ON_NurbsSurface ns;
    if (!ell.GetNurbForm(ns) || ns.CVCount(0) != 9 || ns.CVCount(1) != 5)
        return -1;
    for (int i = 0; i < 9; i++)
        for (int j = 0; j < 5; j++) {
            kon::ON_3dPoint p;
            if (!ns.GetCV(i, j, p))
                return -1;
            double w = (i % 2 ? we : 1.0) * (j % 2 ? wn : 1.0);
            ns.SetCV(i, j, kon::ON_4dPoint(w * p.x, w * p.y, w * p.z, w));
        }
    if (!superell_brep_fill_zero(ns) || !ns.SetDomain(0, 0.0, 1.0) || !ns.SetDomain(1, 0.0, 1.0))
        return -1;
    return scratch.NewFace(ns) ? 0 : -1;
}

/* The octant patch from the pole (0, 0, -1) to the equator between the
 * +x and +y meridians, in unit space: its control point (i, j) into p. */
static void superell_brep_octant_point(int i, int j, double we, double wn, double p[4])
{
    const double wnwe = fabs(wn * we);
    double q[4] = { 0, 0, -1, 1 };
    if (j == 2 && i == 0)
        q[0] = 1, q[2] = 0;
    else if (j == 2 && i == 2)
        q[1] = 1, q[2] = 0;
    else if (j == 1 && i != 1) {
        if (wn >= 0)
            q[0] = i == 0 ? wn : 0, q[1] = i == 2 ? wn : 0, q[2] = -wn, q[3] = wn;
        else
            q[2] = 0, q[3] = -wn;
    } else if (i == 1 && j == 0) {
        if (we > 0)
            q[2] = -we, q[3] = we;
        else
            q[2] = we, q[3] = -we;
    } else if (i == 1 && j == 1) {
        if (wn >= 0)
            q[2] = -wnwe, q[3] = wnwe;
        else
            q[2] = 0, q[3] = we > 0 ? -wn * we : -wn;
    } else if (i == 1 && j == 2) {
        if (we > 0)
            q[0] = we, q[1] = we, q[2] = 0, q[3] = we;
        else
            q[2] = 0, q[3] = -we;
    }
    memcpy(p, q, sizeof(q));
}

/* The eight octant patches, mapped by x A + y B + z C + V, each joined to
 * those before.  0 or -1. */
static int superell_brep_octants(kon::ON_Brep &scratch, const point_t v, const vect_t a,
                                 const vect_t b, const vect_t c, double we, double wn, double tol)
{
    for (int k = 0; k < 8; k++) {
        kon::ON_NurbsSurface ns;
        if (!ns.Create(3, true, 3, 3, 3, 3))
            return -1;
        for (int d = 0; d < 2; d++)
            for (int t = 0; t < 4; t++)
                ns.SetKnot(d, t, t < 2 ? 0.0 : 1.0);
        /* a quarter turn about -z per step; the upper four turned over
         * about y first */
        double ang = -M_PI / 2 * (k % 4), ca = cos(ang), sa = sin(ang);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                double q[4];
                superell_brep_octant_point(i, j, we, wn, q);
                if (k >= 4)
                    q[0] = -q[0], q[2] = -q[2];
                double x = ca * q[0] - sa * q[1], y = sa * q[0] + ca * q[1], z = q[2];
                kon::ON_4dPoint h;
                h.x = x * a[0] + y * b[0] + z * c[0] + q[3] * v[0];
                h.y = x * a[1] + y * b[1] + z * c[1] + q[3] * v[1];
                h.z = x * a[2] + y * b[2] + z * c[2] + q[3] * v[2];
                h.w = q[3];
                ns.SetCV(i, j, h);
            }
        if (!superell_brep_fill_zero(ns) || kon::ON_BrepNewFaceJoined(scratch, ns, tol) < 0)
            return -1;
    }
    return 0;
}

void rt_superell_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    static const struct kn_tol default_tol = KN_TOL_INIT_DEFAULT;
    const char *who = "rt_superell_brep";
    RT_CK_DB_INTERNAL(ip);
    const struct rt_superell_internal *sip = (const struct rt_superell_internal *)ip->idb_ptr;
    RT_CK_SUPERELL(sip);
    if (!tol)
        tol = &default_tol;
    if (rt_brep_conv_target(b, who) != RT_BREP_CONV_OK)
        return;
    if (!(sip->n > 0.0 && sip->e > 0.0 && isfinite(sip->n) && isfinite(sip->e))) {
        ku_log("%s(): exponents <%g, %g> not positive and finite\n", who, sip->n, sip->e);
        return;
    }
    /* the ellipsoid's checks of the semi-axes and the sphere form the
     * one-face case reweights */
    struct rt_ell_internal e;
    memset(&e, 0, sizeof(e));
    e.magic = RT_ELL_INTERNAL_MAGIC;
    KN_VMOVE(e.v, sip->v);
    KN_VMOVE(e.a, sip->a);
    KN_VMOVE(e.b, sip->b);
    KN_VMOVE(e.c, sip->c);
    kon::ON_Brep ell;
    if (rt_ell_brep_face(ell, &e, tol, who) != 0 || ell.m_S.Count() != 1 || !ell.m_S[0]) {
        ku_log("%s(): semi-axes refused\n", who);
        return;
    }
    double we = superell_brep_weight(sip->e), wn = superell_brep_weight(sip->n);
    kon::ON_Brep scratch;
    int r;
    if (sip->e <= 2.0 && sip->n <= 2.0) {
        r = superell_brep_one_face(scratch, *ell.m_S[0], we, wn);
    } else {
        vect_t c, w;
        KN_VMOVE(c, sip->c);
        KN_VCROSS(w, sip->a, sip->b);
        if (KN_VDOT(w, c) < 0.0)
            KN_VREVERSE(c, c); /* a reflection would turn the patches inside out */
        r = superell_brep_octants(scratch, sip->v, sip->a, sip->b, c, we, wn, tol->dist);
    }
    if (r != 0) {
        ku_log("%s(): the faces could not be made\n", who);
        return;
    }
    rt_brep_conv_finish(b, scratch, who);
}
