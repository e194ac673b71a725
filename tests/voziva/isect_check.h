/*
 * isect_check.h: independent checks of two shells after cracking, in long
 * double and by brute force over every edge, vertex and face: no edge of
 * one shell crosses a face of the other away from a vertex both use, and
 * every vertex of one lying on a face of the other has a use in it.
 */
#ifndef ISECT_CHECK_H
#define ISECT_CHECK_H

#include <cmath>
#include <string>
#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_info.h"

namespace ic {

typedef long double L;

struct LV {
    L x[3];
};

inline LV lv(const fastf_t *p)
{
    return { { (L)p[0], (L)p[1], (L)p[2] } };
}
inline L dot(const LV &a, const LV &b)
{
    return a.x[0] * b.x[0] + a.x[1] * b.x[1] + a.x[2] * b.x[2];
}
inline LV sub(const LV &a, const LV &b)
{
    return { { a.x[0] - b.x[0], a.x[1] - b.x[1], a.x[2] - b.x[2] } };
}

/* The outward plane of an OT_SAME faceuse, normal made unit here. */
struct LPlane {
    LV n;
    L d;
};
inline LPlane plane_of(const struct faceuse *fu)
{
    const fastf_t *N = fu->f_p->g.plane_p->N;
    L sg = fu->f_p->flip ? -1 : 1;
    LV n = { { sg * N[0], sg * N[1], sg * N[2] } };
    L len = std::sqrt(dot(n, n));
    for (auto &c : n.x)
        c /= len;
    return { n, sg * (L)N[3] / len };
}

/* Every edge segment of fu's edge loops. */
inline std::vector<std::pair<LV, LV>> segments(const struct faceuse *fu)
{
    std::vector<std::pair<LV, LV>> out;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        out.push_back({ lv(eu->vu_p->v_p->vg_p->coord), lv(eu->eumate_p->vu_p->v_p->vg_p->coord) });
    }
    return out;
}

/* Distance of p from the segment a-b. */
inline L seg_dist(const LV &p, const LV &a, const LV &b)
{
    LV ab = sub(b, a), ap = sub(p, a);
    L t = dot(ap, ab) / dot(ab, ab);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    LV c = { { a.x[0] + t * ab.x[0], a.x[1] + t * ab.x[1], a.x[2] + t * ab.x[2] } };
    LV d = sub(p, c);
    return std::sqrt(dot(d, d));
}

/* p (on the plane) inside fu by the even-odd rule over all its loops,
 * projected along the normal's largest axis; *bd the boundary distance. */
inline bool inside(const struct faceuse *fu, const LPlane &pl, const LV &p, L *bd)
{
    int ax = 0;
    for (int i = 1; i < 3; i++)
        if (std::fabs(pl.n.x[i]) > std::fabs(pl.n.x[ax]))
            ax = i;
    int u = (ax + 1) % 3, v = (ax + 2) % 3;
    bool in = false;
    *bd = 1e30L;
    for (auto &s : segments(fu)) {
        L d = seg_dist(p, s.first, s.second);
        if (d < *bd)
            *bd = d;
        L au = s.first.x[u], av = s.first.x[v], bu = s.second.x[u], bv = s.second.x[v];
        if ((av > p.x[v]) != (bv > p.x[v])) {
            L xu = au + (p.x[v] - av) * (bu - au) / (bv - av);
            if (xu > p.x[u])
                in = !in;
        }
    }
    return in;
}

/* Every edge (face loops and wires) of s as vertex pairs. */
inline std::vector<std::pair<const struct vertex *, const struct vertex *>>
edges(const struct shell *s)
{
    std::vector<std::pair<const struct vertex *, const struct vertex *>> out;
    auto loop = [&](const struct loopuse *lu) {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            return;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        out.push_back({ eu->vu_p->v_p, eu->eumate_p->vu_p->v_p });
    };
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) loop(lu);
    }
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd) loop(lu);
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd)
    out.push_back({ eu->vu_p->v_p, eu->eumate_p->vu_p->v_p });
    return out;
}

/* Faults of a against b's faces, one line each; "" when sound. */
inline std::string crack_faults(const struct shell *a, const struct shell *b, double dist)
{
    std::string out;
    std::vector<const struct vertex *> verts;
    for (auto &e : edges(a)) {
        verts.push_back(e.first);
        LV p = lv(e.first->vg_p->coord), q = lv(e.second->vg_p->coord);
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &b->fu_hd)
        {
            if (fu->orientation != OT_SAME)
                continue;
            LPlane pl = plane_of(fu);
            L dp = dot(pl.n, p) - pl.d, dq = dot(pl.n, q) - pl.d;
            if (!((dp > dist && dq < -dist) || (dp < -dist && dq > dist)))
                continue;
            L t = dp / (dp - dq);
            LV x = { { p.x[0] + t * (q.x[0] - p.x[0]), p.x[1] + t * (q.x[1] - p.x[1]),
                       p.x[2] + t * (q.x[2] - p.x[2]) } };
            L bd;
            if (inside(fu, pl, x, &bd) && bd > 2 * dist)
                out += "edge crosses a face inside\n";
        }
    }
    for (const struct vertex *v : verts) {
        LV p = lv(v->vg_p->coord);
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &b->fu_hd)
        {
            if (fu->orientation != OT_SAME)
                continue;
            LPlane pl = plane_of(fu);
            if (std::fabs(dot(pl.n, p) - pl.d) >= 0.5L * dist)
                continue;
            L bd;
            bool in = inside(fu, pl, p, &bd);
            bool on = (in && bd > 2 * dist) || bd < 0.5L * dist;
            if (on && !nmg_find_v_in_face(v, fu))
                out += "vertex on a face has no use in it\n";
        }
    }
    return out;
}

} // namespace ic

#endif /* ISECT_CHECK_H */
