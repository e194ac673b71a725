/*
 * bspline_brep.cpp: the B-spline solid as a B-rep: its surfaces turned
 * into untrimmed faces, and the preparation that hands that B-rep to the
 * B-rep row (whose shot, print, normal and release slots the row carries).
 *
 * Invariant: control point (i, j) of a face is column i of row j of the
 * stored mesh, homogeneous, so direction 0 holds the u knots and order
 * with the C points of a row and direction 1 the rows: the face is the
 * stored surface point for point.  The B-rep handed on is built whole
 * before it is appended, and a temporary B-rep form for the preparation
 * is never of type ID_BREP and has no attributes: never plate mode.
 */
#include "virer/primitives/bspline.h"

#include <stdio.h>

#include "ku/list.h"
#include "ku/log.h"
#include "kn/tol.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_point.h"
#include "nurbs/kon_textlog.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep_plot.h"
#include "virer/primitives/brep_ray.h"
#include "virer/rt_i.h"
#include "voziva/nmg.h"

using namespace kon;

/* The face surface of s: rational, dimension 3, the stored knots without
 * their first and last, every point with its weight (1 for plain ones);
 * NULL when the B-rep layer cannot hold the form (an order below 2). */
static ON_NurbsSurface *nurb_brep_surface(const struct face_g_snurb *s)
{
    int rows = s->s_size[0], cols = s->s_size[1], nc = s->pt_type >> 5;
    ON_NurbsSurface *ns = ON_NurbsSurface::New(3, true, s->order[0], s->order[1], cols, rows);
    if (!ns)
        return NULL;
    for (int k = 1; k < s->u.k_size - 1; k++)
        ns->SetKnot(0, k - 1, s->u.knots[k]);
    for (int k = 1; k < s->v.k_size - 1; k++)
        ns->SetKnot(1, k - 1, s->v.knots[k]);
    for (int j = 0; j < rows; j++) {
        for (int i = 0; i < cols; i++) {
            const fastf_t *p = s->ctl_points + ((size_t)j * cols + i) * nc;
            ns->SetCV(i, j, ON_4dPoint(p[0], p[1], p[2], nc == 4 ? p[3] : 1.0));
        }
    }
    return ns;
}

/* One untrimmed face on s appended to scratch; false when it cannot be. */
static bool nurb_brep_face(ON_Brep &scratch, const struct face_g_snurb *s)
{
    ON_NurbsSurface *ns = nurb_brep_surface(s);
    if (!ns)
        return false;
    int si = scratch.AddSurface(ns);
    if (si < 0) {
        delete ns;
        return false;
    }
    scratch.NewFace(si);
    return scratch.NewOuterLoop(scratch.m_F.Count() - 1) != nullptr;
}

static const char *nurb_brep_is(bool yes)
{
    return yes ? "is" : "is not";
}

/* What the B-rep checks say of b, one line each. */
static void nurb_brep_report(const ON_Brep &b)
{
    ON_TextLog log(stderr);
    bool oriented = false, boundary = true;
    bool manifold = b.IsManifold(&oriented, &boundary);
    ku_log("BREP object %s a single surface\n", nurb_brep_is(b.IsSurface()));
    ku_log("BREP object %s valid\n", nurb_brep_is(b.IsValid(&log)));
    ku_log("BREP object %s valid topology\n", nurb_brep_is(b.IsValidTopology(&log)));
    ku_log("BREP object %s valid geometry\n", nurb_brep_is(b.IsValidGeometry(&log)));
    ku_log("BREP object %s solid\n", nurb_brep_is(manifold && oriented && !boundary));
    ku_log("BREP object %s manifold\n", nurb_brep_is(manifold));
}

/* The faces of sip's surfaces into *b (checked live), whole or not at all. */
static void nurb_brep_convert(ON_Brep **b, const struct rt_nurb_internal *sip)
{
    ON_Brep scratch;
    for (int i = 0; i < sip->nsrf; i++) {
        if (!nurb_brep_face(scratch, sip->srfs[i])) {
            ku_log("rt_nurb_brep: surface %d cannot be a B-rep face (order below 2)\n", i);
            return;
        }
    }
    if (!(*b)->Append(scratch)) {
        ku_log("rt_nurb_brep: the B-rep cannot take the faces\n");
        return;
    }
    nurb_brep_report(**b);
}

void rt_nurb_brep(ON_Brep **b, const struct rt_db_internal *ip, const struct kn_tol *tol)
{
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    const struct rt_nurb_internal *sip = (const struct rt_nurb_internal *)ip->idb_ptr;
    RT_NURB_CK_MAGIC(sip);
    /* every fatal check before any B-rep object exists */
    for (int i = 0; i < sip->nsrf; i++)
        KU_CK_MAGIC(sip->srfs[i], NMG_FACE_G_SNURB_MAGIC, "snurb");
    if (!b || !*b) {
        ku_log("rt_nurb_brep(): no B-rep to add to\n");
        return;
    }
    nurb_brep_convert(b, sip);
}

int rt_nurb_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    RT_CK_DB_INTERNAL(ip);
    RT_NURB_CK_MAGIC((const struct rt_nurb_internal *)ip->idb_ptr);
    ON_Brep *b = ON_Brep::New();
    if (!b) {
        ku_log("rt_nurb_prep: no memory for the B-rep\n");
        return RT_NURB_FAIL;
    }
    rt_nurb_brep(&b, ip, rtip ? &rtip->rti_tol : NULL);
    /* neither ID_BREP nor attributes: the B-rep row traces it as a solid */
    struct rt_brep_internal bi = { RT_BREP_INTERNAL_MAGIC, b };
    struct rt_db_internal tmp;
    rt_db_internal_init(&tmp);
    tmp.idb_ptr = &bi;
    return rt_brep_prep(stp, &tmp, rtip);
}

int rt_nurb_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                 const struct kn_tol *tol, const struct view_info *info)
{
    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    RT_NURB_CK_MAGIC((const struct rt_nurb_internal *)ip->idb_ptr);
    ON_Brep *b = ON_Brep::New();
    if (!b) {
        ku_log("rt_nurb_plot: no memory for the B-rep\n");
        return RT_NURB_FAIL;
    }
    rt_nurb_brep(&b, ip, tol);
    struct rt_brep_internal bi = { RT_BREP_INTERNAL_MAGIC, b };
    struct rt_db_internal tmp;
    rt_db_internal_init(&tmp);
    tmp.idb_major_type = 1;
    tmp.idb_type = ID_BREP;
    tmp.idb_meth = &OBJ[ID_BREP];
    tmp.idb_ptr = &bi;
    int ret = rt_brep_plot(vhead, &tmp, ttol, tol, info);
    delete bi.brep;
    return ret;
}

int rt_nurb_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    (void)r;
    (void)m;
    (void)ip;
    (void)ttol;
    (void)tol;
    return RT_NURB_FAIL;
}
