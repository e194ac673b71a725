/*
 * nmg_rich.h: a model holding one of every kind of record and use for the
 * whole-model tests (indices, census, merging, cloning): a closed box with
 * planes, vertex normals and boxes, a face with a hole, three faces on one
 * edge, wire edges with lines, wire loops of edges and of one vertex, a
 * NURBS face with a curve edge and parameter attributes, and a second
 * region whose shell holds a lone vertex.
 */
#ifndef NMG_RICH_H
#define NMG_RICH_H

#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"

namespace rich {

inline void at(struct vertex *v, double x, double y, double z)
{
    point_t p = { x, y, z };
    nmg_vertex_gv(v, p);
}

inline struct shell *first_shell(struct nmgregion *r)
{
    return NMG_LIST_FIRST(struct shell, &r->s_hd);
}

/* The unit box at (ox, 0, 0), faces counter-clockwise from outside. */
inline void box(struct shell *s, double ox)
{
    struct vertex *v[8] = {};
    const int quad[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
                             { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
    struct faceuse *fu[6];
    for (int f = 0; f < 6; f++) {
        struct vertex **vp[4];
        for (int k = 0; k < 4; k++)
            vp[k] = &v[quad[f][k]];
        fu[f] = nmg_cmface(s, vp, 4);
    }
    for (int i = 0; i < 8; i++)
        at(v[i], ox + (i & 1), (i >> 1) & 1, (i >> 2) & 1);
    for (int f = 0; f < 6; f++)
        nmg_calc_face_g(fu[f], nullptr);
    /* a normal on one vertexuse */
    const vect_t up = { 0, 0, 1 };
    nmg_vertexuse_nv(
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu[1]->lu_hd)->down_hd)
            ->vu_p,
        up);
}

/* A square with a square hole in z = 3. */
inline struct faceuse *holed(struct shell *s)
{
    struct vertex *o[4] = {}, *h[4] = {};
    struct faceuse *fu = nmg_add_loop_to_face(s, nullptr, o, 4, OT_SAME);
    nmg_add_loop_to_face(s, fu, h, 4, OT_OPPOSITE);
    const double oc[4][2] = { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } };
    const double hc[4][2] = { { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 1 } };
    for (int i = 0; i < 4; i++) {
        at(o[i], oc[i][0], oc[i][1], 3);
        at(h[i], hc[i][0], hc[i][1], 3);
    }
    nmg_calc_face_g(fu, nullptr);
    return fu;
}

/* Three triangles on the edge from (0,0,5) to (1,0,5). */
inline void fan(struct shell *s)
{
    struct vertex *a = nullptr, *b = nullptr, *c[3] = {};
    struct faceuse *fu[3];
    for (int i = 0; i < 3; i++) {
        struct vertex **vp[3] = { &a, &b, &c[i] };
        fu[i] = nmg_cmface(s, vp, 3);
    }
    /* the first two share their edge a-b; the third joins it */
    struct edgeuse *e0 =
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu[0]->lu_hd)->down_hd);
    struct edgeuse *e2 =
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu[2]->lu_hd)->down_hd);
    while (e0->vu_p->v_p != a)
        e0 = (struct edgeuse *)e0->l.forw;
    while (e2->vu_p->v_p != a)
        e2 = (struct edgeuse *)e2->l.forw;
    nmg_je(e0, e2);
    at(a, 0, 0, 5);
    at(b, 1, 0, 5);
    at(c[0], 0.5, 1, 5);
    at(c[1], 0.5, -1, 5);
    at(c[2], 0.5, 0, 6);
}

/* Wire edges with lines, a wire loop of edges and one of a vertex. */
inline void wires(struct shell *s)
{
    struct edgeuse *e1 = nmg_me(nullptr, nullptr, s);
    struct edgeuse *e2 = nmg_me(e1->eumate_p->vu_p->v_p, nullptr, s);
    at(e1->vu_p->v_p, 9, 0, 0);
    at(e1->eumate_p->vu_p->v_p, 9, 1, 0);
    at(e2->eumate_p->vu_p->v_p, 9, 1, 1);
    nmg_edge_g(e1);
    nmg_edge_g(e2);
    struct loopuse *wl = nmg_mlv(&s->l.magic, nullptr, OT_UNSPEC);
    struct edgeuse *w = nmg_meonvu(NMG_LIST_FIRST(struct vertexuse, &wl->down_hd));
    nmg_eusplit(nullptr, w, 0);
    nmg_eusplit(nullptr, NMG_LIST_FIRST(struct edgeuse, &wl->down_hd), 0);
    double y = 0;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &wl->down_hd)
    {
        at(eu->vu_p->v_p, 12, y, 0);
        y += 1;
    }
    struct loopuse *vl = nmg_mlv(&s->l.magic, nullptr, OT_UNSPEC);
    at(NMG_LIST_FIRST(struct vertexuse, &vl->down_hd)->v_p, 14, 0, 0);
}

/* A one-edge loop face on a bilinear surface, with parameters on both
 * vertexuses and a curve on its edge. */
inline void nurbs(struct shell *s)
{
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct faceuse *fu = nmg_mf(lu);
    struct edgeuse *eu = nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    at(eu->vu_p->v_p, 20, 0, 0);
    nmg_face_g_snurb(fu, 2, 2, 4, 4, nullptr, nullptr, 2, 2, (3 << 5) | (2 << 1), nullptr);
    struct face_g_snurb *g = fu->f_p->g.snurb_p;
    for (int i = 0; i < 4; i++)
        g->u.knots[i] = g->v.knots[i] = i < 2 ? 0.0 : 1.0;
    for (int i = 0; i < 12; i++)
        g->ctl_points[i] = i;
    double a[3] = { 0, 0, 0 }, b[3] = { 1, 1, 0 };
    nmg_vertexuse_a_cnurb(eu->vu_p, a);
    nmg_vertexuse_a_cnurb(eu->eumate_p->vu_p, b);
    nmg_edge_g_cnurb(eu, 2, 5, nullptr, 3, (4 << 5) | 1, nullptr);
}

/* Where the parts of a rich model are. */
struct Parts {
    struct shell *box;      /* the box and the holed face */
    struct faceuse *holed;  /* the faceuse with the hole */
    struct shell *fan;      /* the fan and the wires */
    struct shell *nurbs;    /* the NURBS face */
    struct nmgregion *lone; /* the region of the lone vertex */
};

/* Builds everything in m. */
inline Parts build(struct model *m)
{
    kn_tol tol = KN_TOL_INIT_DEFAULT;
    Parts p;
    struct nmgregion *r1 = nmg_mrsv(m);
    p.box = first_shell(r1);
    box(p.box, 0);
    p.holed = holed(p.box);
    p.fan = nmg_msv(r1);
    fan(p.fan);
    wires(p.fan);
    p.nurbs = nmg_msv(r1);
    nurbs(p.nurbs);
    nmg_region_a(r1, &tol);
    p.lone = nmg_mrsv(m);
    at(first_shell(p.lone)->vu_p->v_p, 30, 0, 0);
    return p;
}

} // namespace rich

#endif /* NMG_RICH_H */
