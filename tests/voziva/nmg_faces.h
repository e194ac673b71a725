/*
 * nmg_faces.h: faces built from coordinate lists for the loop, shell and
 * triangulation tests, and the independent measures they are checked with:
 * a loop's vertex cycle and a face's area as a shoelace sum in its plane.
 */
#ifndef NMG_FACES_H
#define NMG_FACES_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"

namespace nf {

struct P3 {
    double x, y, z;
};

/* A face through the given vertices (null entries get new vertices, given
 * the coordinates); plane from its first loop, boxes computed. */
inline struct faceuse *face(struct shell *s, std::vector<struct vertex *> &v,
                            const std::vector<P3> &pts, const struct kn_tol *tol)
{
    std::vector<struct vertex **> pv;
    for (auto &x : v)
        pv.push_back(&x);
    struct faceuse *fu = nmg_cmface(s, pv.data(), (int)pv.size());
    for (size_t i = 0; i < v.size(); i++)
        if (!v[i]->vg_p) {
            point_t p = { pts[i].x, pts[i].y, pts[i].z };
            nmg_vertex_gv(v[i], p);
        }
    nmg_fu_planeeqn(fu, tol);
    nmg_face_bb(fu->f_p, tol);
    return fu;
}

/* A face whose loop runs through pool[ids[0]], pool[ids[1]], ... (a vertex
 * may repeat); new pool vertices take pts[their pool slot].  Only the
 * slots named are read: others may hold vertices killed since. */
inline struct faceuse *face_ids(struct shell *s, std::vector<struct vertex *> &pool,
                                const std::vector<int> &ids, const std::vector<P3> &pts,
                                const struct kn_tol *tol)
{
    std::vector<struct vertex **> pv;
    for (int i : ids)
        pv.push_back(&pool[i]);
    struct faceuse *fu = nmg_cmface(s, pv.data(), (int)pv.size());
    for (int i : ids)
        if (!pool[i]->vg_p) {
            point_t p = { pts[i].x, pts[i].y, pts[i].z };
            nmg_vertex_gv(pool[i], p);
        }
    nmg_fu_planeeqn(fu, tol);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) nmg_loop_g(lu->l_p, tol);
    nmg_face_bb(fu->f_p, tol);
    return fu;
}

/* Moves every loop of fu2's face into fu1's (same orientation sides) and
 * kills the emptied face: two faces become one face of two loops. */
inline void merge_faces(struct faceuse *fu1, struct faceuse *fu2)
{
    struct faceuse *pairs[2][2] = { { fu1, fu2 }, { fu1->fumate_p, fu2->fumate_p } };
    for (auto &pr : pairs) {
        while (!ku_list_is_empty(&pr[1]->lu_hd)) {
            struct loopuse *lu = (struct loopuse *)pr[1]->lu_hd.forw;
            ku_list_dequeue(&lu->l);
            ku_list_insert(&pr[0]->lu_hd, &lu->l);
            lu->up.fu_p = pr[0];
        }
    }
    nmg_kfu(fu2);
}

/* A loop through v (coordinates given to new ones) added to fu. */
inline struct loopuse *add_loop(struct shell *s, struct faceuse *fu,
                                std::vector<struct vertex *> &v, const std::vector<P3> &pts,
                                int orientation, const struct kn_tol *tol)
{
    nmg_add_loop_to_face(s, fu, v.data(), (int)v.size(), orientation);
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.back;
    for (size_t k = 0; k < v.size(); k++)
        if (!v[k]->vg_p) {
            point_t p = { pts[k].x, pts[k].y, pts[k].z };
            nmg_vertex_gv(v[k], p);
        }
    nmg_loop_g(lu->l_p, tol);
    nmg_face_bb(fu->f_p, tol);
    return lu;
}

inline std::vector<struct vertex *> cycle(const struct loopuse *lu)
{
    std::vector<struct vertex *> out;
    if (lu->down_hd.forw->magic != NMG_EDGEUSE_MAGIC)
        return out;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) out.push_back(eu->vu_p->v_p);
    return out;
}

/* The cycle rotated to start at v (empty when v is not on it). */
inline std::vector<struct vertex *> from(std::vector<struct vertex *> l, const struct vertex *v)
{
    auto it = std::find(l.begin(), l.end(), v);
    if (it == l.end())
        return {};
    std::rotate(l.begin(), it, l.end());
    return l;
}

inline size_t count(const struct ku_list *hd)
{
    size_t n = 0;
    for (const struct ku_list *p = hd->forw; p != hd; p = p->forw)
        n++;
    return n;
}

/* The unit outward normal of fu: the face's plane turned to fu. */
inline void normal_of(double n[3], const struct faceuse *fu)
{
    const double *N = fu->f_p->g.plane_p->N;
    double s = ((fu->orientation != OT_SAME) != (fu->f_p->flip != 0)) ? -1 : 1;
    for (int i = 0; i < 3; i++)
        n[i] = s * N[i];
}

/* Signed area of one loop about normal n (positive counter-clockwise). */
inline double loop_area(const struct loopuse *lu, const double n[3])
{
    double a[3] = { 0, 0, 0 };
    const struct edgeuse *eu;
    if (lu->down_hd.forw->magic != NMG_EDGEUSE_MAGIC)
        return 0;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    {
        const double *p = eu->vu_p->v_p->vg_p->coord;
        const double *q = eu->eumate_p->vu_p->v_p->vg_p->coord;
        a[0] += p[1] * q[2] - p[2] * q[1];
        a[1] += p[2] * q[0] - p[0] * q[2];
        a[2] += p[0] * q[1] - p[1] * q[0];
    }
    return 0.5 * (a[0] * n[0] + a[1] * n[1] + a[2] * n[2]);
}

/* Net area of fu's loops about its outward normal. */
inline double face_area(const struct faceuse *fu)
{
    double n[3];
    normal_of(n, fu);
    double sum = 0;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) sum += loop_area(lu, n);
    return sum;
}

/* 1 when every loop's orientation agrees with its winding about fu's
 * normal (OT_SAME counter-clockwise, OT_OPPOSITE clockwise). */
inline bool orientations_agree(const struct faceuse *fu)
{
    double n[3];
    normal_of(n, fu);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        if (lu->down_hd.forw->magic != NMG_EDGEUSE_MAGIC)
            continue;
        double a = loop_area(lu, n);
        if (lu->orientation == OT_SAME && a <= 0)
            return false;
        if (lu->orientation == OT_OPPOSITE && a >= 0)
            return false;
        if (lu->orientation != OT_SAME && lu->orientation != OT_OPPOSITE)
            return false;
    }
    return true;
}

/* The OT_SAME faceuse of a shell's first face. */
inline struct faceuse *same_fu(struct shell *s)
{
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    if (fu->orientation == OT_SAME)
        return fu;
    return nullptr;
}

/* The first loopuse of fu. */
inline struct loopuse *first_lu(struct faceuse *fu)
{
    return NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
}

/* The use of v starting an edgeuse of lu, or null. */
inline struct vertexuse *use_in(const struct loopuse *lu, const struct vertex *v)
{
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
    if (eu->vu_p->v_p == v)
        return eu->vu_p;
    return nullptr;
}

} // namespace nf

#endif /* NMG_FACES_H */
