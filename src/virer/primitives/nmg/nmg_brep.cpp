/*
 * nmg_brep.cpp: a non-manifold model as a boundary representation: one
 * planar trimmed face per outer loop of every OT_SAME faceuse, on a flat
 * bilinear surface over the oriented rectangle of the face's plane
 * geometry, with straight edges shared between faces through the model's
 * vertex_g and edge indexes.
 *
 * Invariant: the faces are built in a scratch B-rep that is appended to
 * the caller's only once every face converted, so a refused model adds
 * nothing.  Every face's surface normal runs along its faceuse's outward
 * normal and its outer loop counter-clockwise in parameters.  Frames the
 * fatal path can cross (bad magic numbers) hold only plain pointers.
 */
#include "virer/primitives/nmg_brep.h"

#include <math.h>
#include <string.h>

#include "kg/polygon.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"
#include "voziva/nmg.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_plane.h"

using kon::ON_2dPoint;
using kon::ON_3dPoint;
using kon::ON_Brep;
using kon::ON_BrepEdge;
using kon::ON_BrepLoop;
using kon::ON_BrepTrim;
using kon::ON_LineCurve;
using kon::ON_NurbsSurface;

/* Vertex tolerance of the B-rep vertices made here: the points are the
 * model's own, exactly. */
#define NMG_BREP_VERTEX_TOL 1e-77

/* The rectangle of one face's plane geometry: corner p0, side a (p0 to
 * p1, first parameter) and side e (p1 to p2, second parameter). */
struct nmg_brep_rect {
    point_t p[4];
    vect_t a;
    vect_t e;
    double aa;
    double ee;
};

/* The parameters of p in the rectangle: its signed position along each
 * side as a fraction of the side (points off the plane project onto it). */
static ON_2dPoint nmg_brep_uv(const struct nmg_brep_rect *rc, const point_t p)
{
    vect_t w;

    KN_VSUB2(w, p, rc->p[0]);
    return ON_2dPoint(KN_VDOT(w, rc->a) / rc->aa, KN_VDOT(w, rc->e) / rc->ee);
}

static const struct vertex_g *nmg_brep_vg(const struct edgeuse *eu)
{
    const struct vertex_g *vg = eu->vu_p->v_p->vg_p;

    NMG_CK_VERTEX_G(vg);
    return vg;
}

/* The table entry of index i of a model with maxindex entries. */
static int *nmg_brep_slot(int *brepi, int32_t i, int32_t maxindex)
{
    if (i < 0 || i >= maxindex)
        ku_bomb("rt_nmg_brep: a record's index lies beyond its model's maxindex\n");
    return &brepi[i];
}

/* The faceuse's outward normal: the plane's, negated when exactly one of
 * the use being OT_OPPOSITE and the face being flipped holds. */
static void nmg_brep_fu_normal(vect_t n, const struct faceuse *fu)
{
    const struct face_g_plane *fg = fu->f_p->g.plane_p;

    KN_VMOVE(n, fg->N);
    if ((fu->orientation != OT_SAME) != (fu->f_p->flip != 0))
        KN_VREVERSE(n, n);
}

static int nmg_brep_is_edge_loop(const struct loopuse *lu)
{
    return NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC;
}

/* B-rep vertices for every vertex of the faces on fu's plane geometry
 * without one yet; their points into a new array (*n of them). */
static point_t *nmg_brep_vertices(ON_Brep *b, const struct faceuse *fu, int *brepi,
                                  int32_t maxindex, int *n)
{
    struct ku_ptbl tab;
    point_t *pts;

    nmg_tabulate_face_g_verts(&tab, fu->f_p->g.plane_p);
    *n = (int)tab.end;
    pts = (point_t *)ku_malloc(sizeof(point_t) * (tab.end > 0 ? tab.end : 1), "nmg points");
    for (int64_t i = tab.end - 1; i >= 0; i--) {
        const struct vertex *v = (const struct vertex *)tab.buffer[i];
        NMG_CK_VERTEX(v);
        NMG_CK_VERTEX_G(v->vg_p);
        int *slot = nmg_brep_slot(brepi, v->vg_p->index, maxindex);
        if (*slot == RT_NMG_BREP_NONE) {
            const double *c = v->vg_p->coord;
            *slot = b->NewVertex(ON_3dPoint(c[0], c[1], c[2]), NMG_BREP_VERTEX_TOL).m_vertex_index;
        }
    }
    for (int64_t i = 0; i < tab.end; i++)
        KN_VMOVE(pts[i], ((const struct vertex *)tab.buffer[i])->vg_p->coord);
    ku_ptbl_free(&tab);
    return pts;
}

/* The rectangle around the n points, turned counter-clockwise about the
 * face's normal; 0, or -1 when the points admit none (logged). */
static int nmg_brep_rectangle(struct nmg_brep_rect *rc, const struct faceuse *fu,
                              const point_t *pts, int n, const struct kn_tol *tol)
{
    point_t c;
    vect_t u, v, nrm, uxv;

    if (kn_coplanar_obr(c, u, v, pts, n) != KN_OBR_OK) {
        ku_log("Failed to get oriented bounding rectangle for NMG faceuse #%lu\n",
               (unsigned long)fu->index);
        return -1;
    }
    nmg_brep_fu_normal(nrm, fu);
    /* the loops' winding wins over a stale plane, so the trims always
     * run the way the face's surface faces */
    for (const struct loopuse *lu = NMG_LIST_FIRST(const struct loopuse, &fu->lu_hd);
         (const struct ku_list *)lu != &fu->lu_hd; lu = (const struct loopuse *)lu->l.forw) {
        NMG_CK_LOOPUSE(lu);
        if (lu->orientation == OT_SAME && nmg_brep_is_edge_loop(lu) &&
            nmg_loop_is_ccw(lu, nrm, tol) < 0) {
            KN_VREVERSE(nrm, nrm);
            break;
        }
    }
    for (int k = 0; k < 3; k++) {
        rc->p[0][k] = c[k] - u[k] - v[k];
        rc->p[1][k] = c[k] + u[k] - v[k];
        rc->p[2][k] = c[k] + u[k] + v[k];
        rc->p[3][k] = c[k] - u[k] + v[k];
    }
    KN_VCROSS(uxv, u, v);
    if (KN_VDOT(nrm, uxv) < 0) {
        point_t t;
        KN_VMOVE(t, rc->p[0]);
        KN_VMOVE(rc->p[0], rc->p[1]);
        KN_VMOVE(rc->p[1], t);
        KN_VMOVE(t, rc->p[2]);
        KN_VMOVE(rc->p[2], rc->p[3]);
        KN_VMOVE(rc->p[3], t);
    }
    KN_VSUB2(rc->a, rc->p[1], rc->p[0]);
    KN_VSUB2(rc->e, rc->p[2], rc->p[1]);
    rc->aa = KN_MAGSQ(rc->a);
    rc->ee = KN_MAGSQ(rc->e);
    if (!(rc->aa > 0) || !(rc->ee > 0)) {
        ku_log("Failed to get oriented bounding rectangle for NMG faceuse #%lu\n",
               (unsigned long)fu->index);
        return -1;
    }
    return 0;
}

/* A new flat bilinear surface over the rectangle, domains [0, 1]. */
static int nmg_brep_surface(ON_Brep *b, const struct nmg_brep_rect *rc)
{
    ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
    static const int ij[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };

    if (!s)
        return -1;
    for (int k = 0; k < 4; k++)
        s->SetCV(ij[k][0], ij[k][1], ON_3dPoint(rc->p[k][0], rc->p[k][1], rc->p[k][2]));
    for (int dir = 0; dir < 2; dir++) {
        s->SetKnot(dir, 0, 0.0);
        s->SetKnot(dir, 1, 1.0);
    }
    return b->AddSurface(s);
}

/* The B-rep vertex of vg, made now when the face's plane geometry did
 * not list it (a model whose loops reach beyond their plane's faces). */
static int nmg_brep_vertex_of(ON_Brep *b, const struct vertex_g *vg, int *brepi, int32_t maxindex)
{
    int *slot = nmg_brep_slot(brepi, vg->index, maxindex);

    if (*slot == RT_NMG_BREP_NONE)
        *slot = b->NewVertex(ON_3dPoint(vg->coord[0], vg->coord[1], vg->coord[2]), NMG_BREP_VERTEX_TOL)
                    .m_vertex_index;
    return *slot;
}

/* The B-rep edge of eu's edge, made on first use from the lower-indexed
 * vertex to the other. */
static int nmg_brep_edge(ON_Brep *b, const struct edgeuse *eu, int *brepi, int32_t maxindex)
{
    int *slot = nmg_brep_slot(brepi, eu->e_p->index, maxindex);

    if (*slot != RT_NMG_BREP_NONE)
        return *slot;
    const struct vertex_g *ga = nmg_brep_vg(eu);
    const struct vertex_g *gb = nmg_brep_vg(eu->eumate_p);
    if (gb->index < ga->index) {
        const struct vertex_g *t = ga;
        ga = gb;
        gb = t;
    }
    int va = nmg_brep_vertex_of(b, ga, brepi, maxindex);
    int vb = nmg_brep_vertex_of(b, gb, brepi, maxindex);
    ON_LineCurve *c = new ON_LineCurve(b->m_V[va].point, b->m_V[vb].point);
    c->SetDomain(0.0, 1.0);
    int c3i = b->AddEdgeCurve(c);
    ON_BrepEdge &e = b->NewEdge(b->m_V[va], b->m_V[vb], c3i, nullptr, kon::ON_UNSET_VALUE);
    e.m_tolerance = 0.0;
    *slot = e.m_edge_index;
    return *slot;
}

/* One B-rep loop of face fi from lu's edgeuses in loop order. */
static void nmg_brep_loop(ON_Brep *b, int fi, const struct loopuse *lu, ON_BrepLoop::TYPE type,
                          const struct nmg_brep_rect *rc, int *brepi, int32_t maxindex)
{
    int li = b->NewLoop(type, b->m_F[fi]).m_loop_index;

    for (const struct edgeuse *eu = NMG_LIST_FIRST(const struct edgeuse, &lu->down_hd);
         (const struct ku_list *)eu != &lu->down_hd; eu = (const struct edgeuse *)eu->l.forw) {
        NMG_CK_EDGEUSE(eu);
        const struct vertex_g *ga = nmg_brep_vg(eu);
        const struct vertex_g *gb = nmg_brep_vg(eu->eumate_p);
        int ei = nmg_brep_edge(b, eu, brepi, maxindex);
        bool rev = b->m_E[ei].m_vi[0] != nmg_brep_vertex_of(b, ga, brepi, maxindex);
        ON_LineCurve *c2 = new ON_LineCurve(nmg_brep_uv(rc, ga->coord), nmg_brep_uv(rc, gb->coord));
        c2->SetDomain(0.0, 1.0);
        int c2i = b->AddTrimCurve(c2);
        ON_BrepTrim &t = b->NewTrim(b->m_E[ei], rev, b->m_L[li], c2i);
        t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
    }
}

/* The parameter polygon of lu (its edgeuses' start points) into a new
 * array of *n points. */
static ON_2dPoint *nmg_brep_polygon(const struct loopuse *lu, const struct nmg_brep_rect *rc,
                                    int *n)
{
    size_t len = ku_list_len(&lu->down_hd);
    ON_2dPoint *poly = (ON_2dPoint *)ku_malloc(sizeof(ON_2dPoint) * (len ? len : 1), "nmg loop uv");
    int k = 0;

    for (const struct edgeuse *eu = NMG_LIST_FIRST(const struct edgeuse, &lu->down_hd);
         (const struct ku_list *)eu != &lu->down_hd && k < (int)len;
         eu = (const struct edgeuse *)eu->l.forw)
        poly[k++] = nmg_brep_uv(rc, nmg_brep_vg(eu)->coord);
    *n = k;
    return poly;
}

static double nmg_brep_area(const ON_2dPoint *poly, int n)
{
    double a = 0;

    for (int i = 0; i < n; i++) {
        const ON_2dPoint &p = poly[i], &q = poly[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return 0.5 * a;
}

/* 1 when p lies inside the polygon (crossing count). */
static int nmg_brep_inside(const ON_2dPoint *poly, int n, const ON_2dPoint &p)
{
    int in = 0;

    for (int i = 0, j = n - 1; i < n; j = i++)
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < poly[j].x + (p.y - poly[j].y) * (poly[i].x - poly[j].x) / (poly[i].y - poly[j].y))
            in = !in;
    return in;
}

/* Which of the nout outer loops holds the hole lu: the smallest one whose
 * polygon contains the hole's vertex mean; the first when none does. */
static int nmg_brep_hole_owner(const struct loopuse *lu, const struct loopuse **outer, int nout,
                               const struct nmg_brep_rect *rc)
{
    int n, best = 0;
    double best_area = HUGE_VAL;
    ON_2dPoint *hole = nmg_brep_polygon(lu, rc, &n);
    ON_2dPoint mid(0, 0);

    for (int i = 0; i < n; i++) {
        mid.x += hole[i].x / n;
        mid.y += hole[i].y / n;
    }
    ku_free(hole, "nmg loop uv");
    for (int k = 0; k < nout && nout > 1; k++) {
        int m;
        ON_2dPoint *poly = nmg_brep_polygon(outer[k], rc, &m);
        double area = fabs(nmg_brep_area(poly, m));
        if (nmg_brep_inside(poly, m, mid) && area < best_area) {
            best = k;
            best_area = area;
        }
        ku_free(poly, "nmg loop uv");
    }
    return best;
}

/* fu's edge loops sorted: its OT_SAME ones into outer (*nout), the others
 * into inner (*nin); both arrays new. */
static void nmg_brep_sort_loops(const struct faceuse *fu, const struct loopuse ***outer, int *nout,
                                const struct loopuse ***inner, int *nin)
{
    size_t len = ku_list_len(&fu->lu_hd);

    *outer = (const struct loopuse **)ku_malloc(sizeof(**outer) * (len ? len : 1), "nmg outer");
    *inner = (const struct loopuse **)ku_malloc(sizeof(**inner) * (len ? len : 1), "nmg inner");
    *nout = *nin = 0;
    for (const struct loopuse *lu = NMG_LIST_FIRST(const struct loopuse, &fu->lu_hd);
         (const struct ku_list *)lu != &fu->lu_hd; lu = (const struct loopuse *)lu->l.forw) {
        NMG_CK_LOOPUSE(lu);
        if (!nmg_brep_is_edge_loop(lu))
            continue;
        if (lu->orientation == OT_SAME)
            (*outer)[(*nout)++] = lu;
        else
            (*inner)[(*nin)++] = lu;
    }
}

/* One face per outer loop, each followed by the holes it holds. */
static void nmg_brep_faces(ON_Brep *b, const struct faceuse *fu, const struct nmg_brep_rect *rc,
                           int *brepi, int32_t maxindex)
{
    const struct loopuse **outer, **inner;
    int nout, nin;

    nmg_brep_sort_loops(fu, &outer, &nout, &inner, &nin);
    int *owner = (int *)ku_malloc(sizeof(int) * (nin ? nin : 1), "nmg hole owner");
    for (int h = 0; h < nin; h++)
        owner[h] = nmg_brep_hole_owner(inner[h], outer, nout, rc);
    for (int k = 0; k < nout; k++) {
        int si = nmg_brep_surface(b, rc);
        int fi = b->NewFace(si).m_face_index;
        nmg_brep_loop(b, fi, outer[k], ON_BrepLoop::outer, rc, brepi, maxindex);
        for (int h = 0; h < nin; h++)
            if (owner[h] == k)
                nmg_brep_loop(b, fi, inner[h], ON_BrepLoop::inner, rc, brepi, maxindex);
    }
    ku_free(owner, "nmg hole owner");
    ku_free(outer, "nmg outer");
    ku_free(inner, "nmg inner");
}

int rt_nmg_brep_face(ON_Brep *b, const struct faceuse *fu, const struct kn_tol *tol, int *brepi)
{
    struct nmg_brep_rect rc;
    int n;

    NMG_CK_FACEUSE(fu);
    NMG_CK_FACE(fu->f_p);
    NMG_CK_FACE_G_PLANE(fu->f_p->g.plane_p);
    const struct model *m = fu->s_p->r_p->m_p;
    NMG_CK_MODEL(m);
    point_t *pts = nmg_brep_vertices(b, fu, brepi, m->maxindex, &n);
    int rc_ok = nmg_brep_rectangle(&rc, fu, pts, n, tol);
    ku_free(pts, "done with obr 3d point inputs");
    if (rc_ok != 0)
        return RT_NMG_BREP_FACE_NO_RECT;
    nmg_brep_faces(b, fu, &rc, brepi, m->maxindex);
    return RT_NMG_BREP_FACE_OK;
}

/* 1 when every OT_SAME faceuse of m carries a plane; otherwise logs the
 * first that does not and returns 0. */
static int nmg_brep_all_planar(const struct model *m)
{
    const struct nmgregion *r;
    const struct shell *s;
    const struct faceuse *fu;

    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    KU_LIST_FOR(s, const struct shell, &r->s_hd)
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME)
            continue;
        NMG_CK_FACE(fu->f_p);
        if (!fu->f_p->g.magic_p || *fu->f_p->g.magic_p != NMG_FACE_G_PLANE_MAGIC) {
            ku_log("rt_nmg_brep: faceuse #%ld has no plane geometry: no boundary "
                   "representation made\n",
                   (long)fu->index);
            return 0;
        }
    }
    return 1;
}

/* Every face of m into scratch: 0, or -1 when a face failed (logged). */
static int nmg_brep_model(ON_Brep *scratch, const struct model *m, const struct kn_tol *tol)
{
    const struct nmgregion *r;
    const struct shell *s;
    const struct faceuse *fu;
    int result = 0;
    int *brepi = (int *)ku_malloc(sizeof(int) * (m->maxindex > 0 ? m->maxindex : 1),
                                  "rt_nmg_brep: brepi[]");

    for (int32_t i = 0; i < m->maxindex; i++)
        brepi[i] = RT_NMG_BREP_NONE;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        KU_LIST_FOR(s, const struct shell, &r->s_hd)
        {
            KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
            {
                if (fu->orientation != OT_SAME)
                    continue;
                if (rt_nmg_brep_face(scratch, fu, tol, brepi) != RT_NMG_BREP_FACE_OK) {
                    result = -1;
                    goto done;
                }
            }
            scratch->SetTrimIsoFlags();
        }
    }
done:
    ku_free(brepi, "rt_nmg_brep: brepi[]");
    return result;
}

void rt_nmg_brep(ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    const struct kn_tol deftol = KN_TOL_INIT_DEFAULT;

    if (rt_brep_conv_target(b, "rt_nmg_brep") != RT_BREP_CONV_OK)
        return;
    if (!tol)
        tol = &deftol;
    RT_CK_DB_INTERNAL(ip);
    const struct model *m = (const struct model *)ip->idb_ptr;
    NMG_CK_MODEL(m);
    if (!nmg_brep_all_planar(m))
        return;
    ON_Brep *scratch = ON_Brep::New();
    if (!scratch) {
        ku_log("rt_nmg_brep: out of memory: no boundary representation made\n");
        return;
    }
    if (nmg_brep_model(scratch, m, tol) != 0) {
        ku_log("rt_nmg_brep: no boundary representation made\n");
        delete scratch;
        return;
    }
    rt_brep_conv_finish(b, *scratch, "rt_nmg_brep");
    delete scratch;
}
