/*
 * plot_offset.cpp: where the debug drawings put an edgeuse: its line moved
 * off the edge to the left of its loop and lifted off its face, so that the
 * two uses of an edge and the faces around it can be told apart.
 *
 * Invariant: pure geometry on a read-only model.  A wire use is drawn on
 * its edge; a face use is offset by nmg_eu_offset_dist.
 */
#include "ku/bomb.h"
#include "voziva/nmg_plot.h"

double nmg_eu_offset_dist = 0.05;

/* 2^-52: below this squared length the bisector of a corner is taken as
 * vanished (the two edges run back on each other). */
static const double plot_offset_tiny = 2.220446049250313e-16;

/* The coordinates of vu's vertex (fatal without them). */
static const fastf_t *plot_offset_pt(const struct vertexuse *vu)
{
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEX(vu->v_p);
    NMG_CK_VERTEX_G(vu->v_p->vg_p);
    return vu->v_p->vg_p->coord;
}

/* The element after / before eu in its parent's list, skipping the head. */
static const struct edgeuse *plot_offset_next(const struct edgeuse *eu, const struct ku_list *hd)
{
    const struct ku_list *l = eu->l.forw;
    if (l == hd)
        l = l->forw;
    return (const struct edgeuse *)l;
}
static const struct edgeuse *plot_offset_prev(const struct edgeuse *eu, const struct ku_list *hd)
{
    const struct ku_list *l = eu->l.back;
    if (l == hd)
        l = l->back;
    return (const struct edgeuse *)l;
}

/* The list eu lies in: its loopuse's edgeuses or its shell's wire edges. */
static const struct ku_list *plot_offset_list(const struct edgeuse *eu)
{
    if (*eu->up.magic_p == NMG_LOOPUSE_MAGIC)
        return &eu->up.lu_p->down_hd;
    NMG_CK_SHELL(eu->up.s_p);
    return &eu->up.s_p->eu_hd;
}

void nmg_offset_eu_vert(point_t out, const struct edgeuse *eu, const vect_t N, int tail)
{
    NMG_CK_EDGEUSE(eu);
    NMG_CK_LOOPUSE(eu->up.lu_p);
    const fastf_t *v = plot_offset_pt(eu->vu_p);
    const fastf_t *vn = plot_offset_pt(eu->eumate_p->vu_p);
    const fastf_t *vp = plot_offset_pt(plot_offset_prev(eu, &eu->up.lu_p->down_hd)->vu_p);
    vect_t d0, d1, p0, p1, b;
    KN_VSUB2(d1, vn, v);
    kn_vec_unitize(d1);
    KN_VSUB2(d0, v, vp);
    kn_vec_unitize(d0);
    KN_VCROSS(p1, N, d1);
    KN_VCROSS(p0, N, d0);
    KN_VADD2(b, p0, p1);
    if (KN_VDOT(b, b) > plot_offset_tiny)
        kn_vec_unitize(b);
    else if (tail)
        KN_VMOVE(b, p0);
    else
        KN_VMOVE(b, p1);
    double d = nmg_eu_offset_dist;
    KN_VJOIN2(out, v, 1.3 * d, b, 0.8 * d, N);
}

/* The outward unit normal of the faceuse fu by its plane. */
static void plot_offset_normal(vect_t n, const struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    const struct face_g_plane *fg = f->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg);
    KN_VMOVE(n, fg->N);
    if ((f->flip != 0) != (fu->orientation != OT_SAME))
        KN_VREVERSE(n, n);
}

void nmg_eu_coords(const struct edgeuse *eu, point_t base, point_t tip)
{
    NMG_CK_EDGEUSE(eu);
    uint32_t up = *eu->up.magic_p;
    uint32_t upup = up == NMG_LOOPUSE_MAGIC ? *eu->up.lu_p->up.magic_p : 0;
    if (up == NMG_SHELL_MAGIC || upup == NMG_SHELL_MAGIC) {
        KN_VMOVE(base, plot_offset_pt(eu->vu_p));
        const fastf_t *end = plot_offset_pt(eu->eumate_p->vu_p);
        KN_VCOMB2(tip, 0.4, base, 0.6, end);
        return;
    }
    if (upup != NMG_FACEUSE_MAGIC)
        ku_bomb("nmg_eu_coords: bad edgeuse up. What's going on?\n");
    vect_t n;
    point_t raw;
    plot_offset_normal(n, eu->up.lu_p->up.fu_p);
    nmg_offset_eu_vert(base, eu, n, 0);
    nmg_offset_eu_vert(raw, plot_offset_next(eu, &eu->up.lu_p->down_hd), n, 1);
    KN_VCOMB2(tip, 0.4, base, 0.6, raw);
}

void nmg_eu_next_base(const struct edgeuse *eu, point_t next_base)
{
    NMG_CK_EDGEUSE(eu);
    point_t tip;
    nmg_eu_coords(plot_offset_next(eu, plot_offset_list(eu)), next_base, tip);
}

void nmg_eu_radial_point(const struct edgeuse *eu, point_t pt)
{
    NMG_CK_EDGEUSE(eu);
    const struct edgeuse *r = eu->radial_p;
    NMG_CK_EDGEUSE(r);
    point_t b, t;
    nmg_eu_coords(r, b, t);
    KN_VCOMB2(pt, 0.8, t, 0.2, b);
}
