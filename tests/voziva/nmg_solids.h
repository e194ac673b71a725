/*
 * nmg_solids.h: small closed solids for the shell tests, built through the
 * face maker, and the independent measures they are judged by: the signed
 * volume of a shell's OT_SAME loops (fan-split here, positive for an
 * outward solid) and the outward normal of a faceuse.
 */
#ifndef NMG_SOLIDS_H
#define NMG_SOLIDS_H

#include <array>
#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"

namespace ns {

/* The box [o, o + size] with its faces counter-clockwise from outside,
 * corner index x + 2y + 4z; planes fitted.  Faces in fu[0..5]: -z, +z,
 * -y, +y, -x, +x. */
struct Box {
    struct vertex *v[8] = {};
    struct faceuse *fu[6] = {};
};

/* Corners of each face of a Box, counter-clockwise from outside. */
inline constexpr int kBoxQuad[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
                                        { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };

/* Makes b's six faces in s on b's corners (new vertices where b.v[i] is
 * null, so a corner set beforehand is shared); a face whose bit is set in
 * flipped winds the other way.  No geometry. */
inline void box_faces(struct shell *s, Box &b, unsigned flipped = 0)
{
    for (int f = 0; f < 6; f++) {
        bool in = (flipped >> f) & 1u;
        struct vertex **vp[4];
        for (int k = 0; k < 4; k++)
            vp[k] = &b.v[kBoxQuad[f][in ? 3 - k : k]];
        b.fu[f] = nmg_cmface(s, vp, 4);
    }
}

/* Puts b's corners on [o, o + size], corner index x + 2y + 4z. */
inline void box_place(Box &b, double ox, double oy, double oz, double size)
{
    for (int i = 0; i < 8; i++) {
        point_t p = { ox + size * (i & 1), oy + size * ((i >> 1) & 1), oz + size * ((i >> 2) & 1) };
        nmg_vertex_gv(b.v[i], p);
    }
}

inline Box box(struct shell *s, double ox, double oy, double oz, double size,
               const struct kn_tol *tol)
{
    Box b;
    box_faces(s, b);
    box_place(b, ox, oy, oz, size);
    for (int f = 0; f < 6; f++)
        nmg_fu_planeeqn(b.fu[f], tol);
    return b;
}

/* Signed volume of the OT_SAME faceuses of s (of the ones in fus when
 * given): sum of p0 . (p1 x p2) / 6 over each loop's fan. */
inline double loop_volume(const struct loopuse *lu)
{
    std::vector<const fastf_t *> p;
    const struct edgeuse *eu;
    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
        return 0;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) p.push_back(eu->vu_p->v_p->vg_p->coord);
    double vol = 0;
    for (size_t i = 1; i + 1 < p.size(); i++) {
        const fastf_t *a = p[0], *b = p[i], *c = p[i + 1];
        vol += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
               a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return vol / 6;
}

inline double fu_volume(const struct faceuse *fu)
{
    double vol = 0;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) vol += loop_volume(lu);
    return vol;
}

inline double shell_volume(const struct shell *s)
{
    double vol = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        if (fu->orientation == OT_SAME)
            vol += fu_volume(fu);
    }
    return vol;
}

/* The faceuse's outward normal: the plane's, negated for flip XOR not
 * OT_SAME. */
inline std::array<double, 3> outward(const struct faceuse *fu)
{
    const fastf_t *N = fu->f_p->g.plane_p->N;
    double sg = ((fu->f_p->flip != 0) != (fu->orientation != OT_SAME)) ? -1 : 1;
    return { sg * N[0], sg * N[1], sg * N[2] };
}

/* The OT_SAME use of fu's face. */
inline const struct faceuse *same_of(const struct faceuse *fu)
{
    return fu->orientation == OT_SAME ? fu : fu->fumate_p;
}

/* Count of OT_SAME faceuses in s. */
inline int face_count(const struct shell *s)
{
    int n = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd) n += fu->orientation == OT_SAME;
    return n;
}

} // namespace ns

#endif /* NMG_SOLIDS_H */
