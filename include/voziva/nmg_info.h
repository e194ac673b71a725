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

/* ---- Membership, matching and location (info_query.cpp) ---- */

/* 1 when some edgeuse of the list starts at v. */
int nmg_is_vertex_in_edgelist(const struct vertex *v, const struct ku_list *hd);
/* 1 when some loop of the list passes v (a one-vertex loop only with
 * singletons set). */
int nmg_is_vertex_in_looplist(const struct vertex *v, const struct ku_list *hd, int singletons);
int nmg_is_vertex_in_facelist(const struct vertex *v, const struct ku_list *hd);
int nmg_is_edge_in_looplist(const struct edge *e, const struct ku_list *hd);
int nmg_is_edge_in_facelist(const struct edge *e, const struct ku_list *hd);
int nmg_is_loop_in_facelist(const struct loop *l, const struct ku_list *hd);
/* v's first use in a loop of fu, or null. */
struct vertexuse *nmg_find_v_in_face(const struct vertex *v, const struct faceuse *fu);
/* v's first use in s (with edges_only, on an edgeuse), or null. */
struct vertexuse *nmg_find_v_in_shell(const struct vertex *v, const struct shell *s,
                                      int edges_only);
/* An edgeuse of s2 joining eu1's vertex and the next use's, or null. */
struct edgeuse *nmg_find_matching_eu_in_s(const struct edgeuse *eu1, const struct shell *s2);
/* The next use round eu's edge in a face of eu's shell, else eu's mate. */
struct edgeuse *nmg_radial_face_edge_in_shell(const struct edgeuse *eu);
/* Another faceuse of s1 on fu1's plane, facing as fu1 does, or null. */
struct faceuse *nmg_find_fu_with_fg_in_s(const struct shell *s1, const struct faceuse *fu1);
/* The first vertex within tolerance of pt (its use for a loop or face). */
struct vertexuse *nmg_find_pnt_in_lu(const struct loopuse *lu, const point_t pt,
                                     const struct kn_tol *tol);
struct vertexuse *nmg_find_pnt_in_face(const struct faceuse *fu, const point_t pt,
                                       const struct kn_tol *tol);
struct vertex *nmg_find_pnt_in_shell(const struct shell *s, const point_t pt,
                                     const struct kn_tol *tol);
struct vertex *nmg_find_pnt_in_model(const struct model *m, const point_t pt,
                                     const struct kn_tol *tol);
/* 1 when every edge of the face loop runs back along another of it. */
int nmg_loop_is_a_crack(const struct loopuse *lu);
/* A use of a vertex the loop passes twice, or null. */
struct vertexuse *nmg_loop_touches_self(const struct loopuse *lu);
/* 1 when eu2 lies on eu1's line within tolerance. */
int nmg_2eu_g_coincident(const struct edgeuse *eu1, const struct edgeuse *eu2,
                         const struct kn_tol *tol);
/* The extent of every region box of m. */
void nmg_model_bb(point_t min_pt, point_t max_pt, const struct model *m);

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
