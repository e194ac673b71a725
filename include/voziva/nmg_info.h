/*
 * voziva/nmg_info.h: finding edges between vertices, membership tests,
 * point location, vectors and angles around edges, and tabulation.
 *
 * Read-only queries of a model; tabulators fill the caller's tables, each
 * record once, in the order the structure visitor first reaches it.
 */
#ifndef VOZIVA_NMG_INFO_H
#define VOZIVA_NMG_INFO_H

#include "ku/ptbl.h"
#include "voziva/nmg.h"

KORVID_BEGIN_C

/* ---- Edge finders (info_find.cpp) ---- */

/* An edgeuse from v1 to v2 (of shell s when given) not on edge ep; the
 * mate instead when its faceuse is not OT_SAME; null when none. */
struct edgeuse *nmg_find_e(const struct vertex *v1, const struct vertex *v2, const struct shell *s,
                           const struct edge *ep);
/* The same skipping eup and its mate, matching eup's faceuse orientation;
 * with dangles_only, only edges of a single use pair count. */
struct edgeuse *nmg_findeu(const struct vertex *v1, const struct vertex *v2, const struct shell *s,
                           const struct edgeuse *eup, int dangles_only);
struct edgeuse *nmg_find_eu_in_face(const struct vertex *v1, const struct vertex *v2,
                                    const struct faceuse *fu, const struct edgeuse *eup,
                                    int dangles_only);
/* An edgeuse of e in an OT_SAME faceuse, else e's eu_p. */
struct edgeuse *nmg_find_ot_same_eu_of_e(const struct edge *e);

/* ---- Vectors and angles (info_find.cpp) ---- */

/* N x E of eu's face: 0, or -1 for an edgeuse not in a face. */
int nmg_find_eu_left_raw(vect_t left, const struct edgeuse *eu);
/* The unit inward vector of eu in its face: 0, or -1 outside a face. */
int nmg_find_eu_leftvec(vect_t left, const struct edgeuse *eu);
/* Right-handed frame: z along eu, x perpendicular, y = z x x. */
void nmg_eu_2vecs_perp(vect_t xvec, vect_t yvec, vect_t zvec, const struct edgeuse *eu,
                       const struct kn_tol *tol);
/* Angle of eu's face around the edge in the frame x, y: [0, 2 pi], or -pi
 * for an edgeuse not in a face. */
double nmg_measure_fu_angle(const struct edgeuse *eu, const vect_t xvec, const vect_t yvec,
                            const vect_t zvec);

/* ---- Tabulation (info_tab.cpp) ---- */

KORVID_EXPORT void nmg_vertex_tabulate(struct ku_ptbl *tab, const uint32_t *magic_p,
                                       struct ku_list *vlfree);
void nmg_edgeuse_tabulate(struct ku_ptbl *tab, const uint32_t *magic_p, struct ku_list *vlfree);
void nmg_edge_tabulate(struct ku_ptbl *tab, const uint32_t *magic_p, struct ku_list *vlfree);
void nmg_edge_g_tabulate(struct ku_ptbl *tab, const uint32_t *magic_p, struct ku_list *vlfree);
void nmg_face_tabulate(struct ku_ptbl *tab, const uint32_t *magic_p, struct ku_list *vlfree);
/* One edgeuse (eu_p) per edge into eutab, every vertex into vtab. */
void nmg_e_and_v_tabulate(struct ku_ptbl *eutab, struct ku_ptbl *vtab, const uint32_t *magic_p,
                          struct ku_list *vlfree);
/* Every edgeuse on the geometry's use list. */
void nmg_edgeuse_with_eg_tabulate(struct ku_ptbl *tab, const uint32_t *magic_p);
/* Every distinct vertex of the faces on the plane. */
void nmg_tabulate_face_g_verts(struct ku_ptbl *tab, const struct face_g_plane *fg);

KORVID_END_C

#endif /* VOZIVA_NMG_INFO_H */
