/*
 * isect_wires.h: wire edges and wire loops of a shell built from
 * coordinates, each edge with its line geometry, for the cracking tests.
 */
#ifndef ISECT_WIRES_H
#define ISECT_WIRES_H

#include <vector>

#include "nmg_faces.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"

namespace iw {

inline void put(struct vertex *v, const nf::P3 &p)
{
    point_t c = { p.x, p.y, p.z };
    nmg_vertex_gv(v, c);
}

/* A wire edge of s from a to b (new vertices). */
inline struct edgeuse *edge(struct shell *s, const nf::P3 &a, const nf::P3 &b)
{
    struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
    put(eu->vu_p->v_p, a);
    put(eu->eumate_p->vu_p->v_p, b);
    nmg_edge_g(eu);
    return eu;
}

/* A closed wire loop of s through the points, in order. */
inline struct loopuse *loop(struct shell *s, const std::vector<nf::P3> &pts,
                            const struct kn_tol *tol)
{
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_UNSPEC);
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    put(vu->v_p, pts[0]);
    struct edgeuse *eu = nmg_meonvu(vu);
    for (size_t i = 1; i < pts.size(); i++) {
        eu = nmg_eusplit(nullptr, eu, 0);
        put(eu->vu_p->v_p, pts[i]);
    }
    struct edgeuse *e;
    KU_LIST_FOR(e, struct edgeuse, &lu->down_hd) nmg_edge_g(e);
    nmg_loop_g(lu->l_p, tol);
    return lu;
}

} // namespace iw

#endif /* ISECT_WIRES_H */
