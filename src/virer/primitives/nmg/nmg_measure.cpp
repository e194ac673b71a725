/*
 * nmg_measure.cpp: surface area, volume and centroid of the non-manifold
 * primitive, each face measured from its own loops (holes subtracted) and
 * the volume summed by the divergence theorem over every closed shell.
 *
 * Invariant: the model is only read.  A loop is taken with the winding
 * its orientation promises (outer loops counter-clockwise about the
 * faceuse's outward normal, holes clockwise): a loop wound the other way
 * is counted reversed, so a hole always subtracts.  Nothing assumes a
 * shell is convex.
 */
#include "virer/primitives/nmg_row.h"

#include <math.h>
#include <string.h>

#include "ku/malloc.h"
#include "virer/internal.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_rt.h"

/* Sums of one loop's fan of triangles from its first vertex. */
struct nmg_measure_sums {
    double area;      /* along the face normal */
    vect_t area_mom;  /* area x triangle centroid */
    double volume;    /* cones from the origin */
    vect_t vol_mom;   /* volume x cone centroid */
};

static const fastf_t *nmg_measure_pt(const struct edgeuse *eu)
{
    const struct vertex_g *vg = eu->vu_p->v_p->vg_p;
    return vg ? vg->coord : NULL;
}

/* The fan sums of lu taken along n, unscaled (as wound). */
static void nmg_measure_loop_fan(struct nmg_measure_sums *ls, const struct loopuse *lu,
                                 const vect_t n)
{
    memset(ls, 0, sizeof(*ls));
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
        return;
    const struct edgeuse *first = NMG_LIST_FIRST(const struct edgeuse, &lu->down_hd);
    const fastf_t *p0 = nmg_measure_pt(first);
    if (!p0)
        return;
    const struct ku_list *l = first->l.forw;
    while (l != &lu->down_hd && l->forw != &lu->down_hd) {
        const fastf_t *p1 = nmg_measure_pt((const struct edgeuse *)l);
        const fastf_t *p2 = nmg_measure_pt((const struct edgeuse *)l->forw);
        l = l->forw;
        if (!p1 || !p2)
            continue;
        vect_t e1, e2, cr, c;
        KN_VSUB2(e1, p1, p0);
        KN_VSUB2(e2, p2, p0);
        KN_VCROSS(cr, e1, e2);
        double a = 0.5 * KN_VDOT(cr, n);
        KN_VADD2(c, p0, p1);
        KN_VADD2(c, c, p2);
        KN_VJOIN1(ls->area_mom, ls->area_mom, a / 3.0, c);
        ls->area += a;
        vect_t c2;
        KN_VCROSS(c2, p1, p2);
        double v = KN_VDOT(p0, c2) / 6.0;
        KN_VJOIN1(ls->vol_mom, ls->vol_mom, v / 4.0, c);
        ls->volume += v;
    }
}

/* +1 when lu should wind counter-clockwise about the outward normal. */
static double nmg_measure_expected_sign(const struct loopuse *lu)
{
    return lu->orientation == OT_OPPOSITE ? -1.0 : 1.0;
}

/* One face's record from its loops. */
static void nmg_measure_face(struct rt_nmg_face_rec *fr, const struct faceuse *fu)
{
    memset(fr, 0, sizeof(*fr));
    fr->fu = fu;
    const struct face *f = fu->f_p;
    if (!f->g.magic_p || *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC)
        return;
    nmg_rt_fu_normal(fr->normal, fu);
    nmg_rt_unitize(fr->normal);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        struct nmg_measure_sums ls;
        nmg_measure_loop_fan(&ls, lu, fr->normal);
        double want = nmg_measure_expected_sign(lu);
        double k = ls.area * want < 0.0 ? -1.0 : 1.0; /* wound against its orientation */
        fr->area += k * ls.area;
        fr->volume += k * ls.volume;
        KN_VJOIN1(fr->area_centroid, fr->area_centroid, k, ls.area_mom);
        KN_VJOIN1(fr->volume_moment, fr->volume_moment, k, ls.vol_mom);
    }
    if (fr->area != 0.0)
        KN_VSCALE(fr->area_centroid, fr->area_centroid, 1.0 / fr->area);
    else
        KN_VSETALL(fr->area_centroid, 0.0);
}

size_t rt_nmg_shell_face_count(const struct shell *s)
{
    size_t n = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
        n += fu->orientation == OT_SAME;
    return n;
}

size_t rt_nmg_faces_area(struct rt_nmg_face_rec *faces, const struct shell *s)
{
    NMG_CK_SHELL(s);
    size_t n = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            continue;
        nmg_measure_face(&faces[n], fu);
        n++;
    }
    return n;
}

int rt_nmg_shell_is_closed(const struct shell *s)
{
    const struct faceuse *fu;
    int any = 0;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            continue;
        any = 1;
        if (nmg_dangling_face(fu, NULL))
            return 0;
    }
    return any;
}

/* Totals over the whole model. */
struct nmg_measure_total {
    double area;
    vect_t area_mom;
    double volume;
    vect_t vol_mom;
};

static void nmg_measure_shell(struct nmg_measure_total *t, const struct shell *s)
{
    size_t n = rt_nmg_shell_face_count(s);
    if (n == 0)
        return;
    struct rt_nmg_face_rec *faces =
        (struct rt_nmg_face_rec *)ku_malloc(n * sizeof(*faces), "nmg measure faces");
    n = rt_nmg_faces_area(faces, s);
    int closed = rt_nmg_shell_is_closed(s);
    for (size_t i = 0; i < n; i++) {
        t->area += faces[i].area;
        KN_VJOIN1(t->area_mom, t->area_mom, faces[i].area, faces[i].area_centroid);
        if (!closed)
            continue;
        t->volume += faces[i].volume;
        KN_VADD2(t->vol_mom, t->vol_mom, faces[i].volume_moment);
    }
    ku_free(faces, "nmg measure faces");
}

static void nmg_measure_model(struct nmg_measure_total *t, const struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    const struct model *m = (const struct model *)ip->idb_ptr;
    NMG_CK_MODEL(m);
    memset(t, 0, sizeof(*t));
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        const struct shell *s;
        KU_LIST_FOR(s, const struct shell, &r->s_hd)
            nmg_measure_shell(t, s);
    }
}

void rt_nmg_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    struct nmg_measure_total t;
    nmg_measure_model(&t, ip);
    *area += t.area;
}

void rt_nmg_volume(fastf_t *volume, const struct rt_db_internal *ip)
{
    struct nmg_measure_total t;
    nmg_measure_model(&t, ip);
    *volume += t.volume;
}

void rt_nmg_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    struct nmg_measure_total t;
    nmg_measure_model(&t, ip);
    if (fabs(t.volume) > 1e-77)
        KN_VSCALE(*cent, t.vol_mom, 1.0 / t.volume);
    else if (fabs(t.area) > 1e-77)
        KN_VSCALE(*cent, t.area_mom, 1.0 / t.area);
    else
        KN_VSETALL(*cent, 0.0);
}
