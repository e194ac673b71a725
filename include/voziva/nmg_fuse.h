/*
 * voziva/nmg_fuse.h: fusing near-coincident vertices and joining edges
 * that run between the same two vertices into angle-ordered radial fans.
 *
 * The routines rewrite shared topology in place; a model is edited by one
 * thread at a time.  Broken invariants are fatal through ku_bomb.
 */
#ifndef VOZIVA_NMG_FUSE_H
#define VOZIVA_NMG_FUSE_H

#include "ku/ptbl.h"
#include "voziva/nmg.h"

KORVID_BEGIN_C

/* ---- Fusing (fuse.cpp) ---- */

/* Vertices of fu1's loops off f2's stored plane by dist or more; 0 when
 * none is farther than dist. */
int nmg_ck_fu_verts(struct faceuse *fu1, struct face *f2, const struct kn_tol *tol);
/* Joins the vertices below magic_p (or of a vertex table) lying within
 * tolerance; returns the number joined. */
int nmg_vertex_fuse(const uint32_t *magic_p, struct ku_list *vlfree, const struct kn_tol *tol);
/* Sorts the vertex table by x and joins each later vertex within dist_sq
 * of an earlier one into it (its entry nulled); returns the number joined. */
int nmg_ptbl_vfuse(struct ku_ptbl *t, const struct kn_tol *tol);
/* Fuses vertices, then joins the edgeuses below magic_p (or of an edgeuse
 * table) that run between the same two vertices; returns the joins. */
int nmg_edge_fuse(const uint32_t *magic_p, struct ku_list *vlfree, const struct kn_tol *tol);

/* Vertices of fu1's loops, and of every other face on fu1's plane, off
 * f2's stored plane (the sum of nmg_ck_fu_verts over those faces). */
int nmg_ck_fg_verts(struct faceuse *fu1, struct face *f2, const struct kn_tol *tol);

/* ---- Edge breaking (fuse_break.cpp) ---- */

/* Breaks every edge below magic_p at each vertex strictly inside it (NURBS
 * edges left alone), the new pieces in later passes; returns the breaks. */
int nmg_break_e_on_v(const uint32_t *magic_p, struct ku_list *vlfree, const struct kn_tol *tol);
/* Breaks every edgeuse below magic_p that v lies strictly inside; returns
 * the breaks.  An unknown magic, a zero-length edgeuse or v at an end of
 * an edgeuse it is not a vertex of is fatal. */
int nmg_break_all_es_on_v(const uint32_t *magic_p, struct vertex *v, struct ku_list *vlfree,
                          const struct kn_tol *tol);

/* ---- Line geometries (fuse_edge_g.cpp) ---- */

/* Joins the line geometries below magic_p whose edges share both ends or
 * lie on one line within tolerance; returns the joins. */
int nmg_edge_g_fuse(const uint32_t *magic_p, struct ku_list *vlfree, const struct kn_tol *tol);

/* ---- Faces (fuse_face.cpp) ---- */

/* Joins f2's plane geometry into f1's when the boxes meet within dist,
 * the offsets agree for the normals' senses (d1 against -d2 when they
 * point apart, the faces of f2's plane then flipped) and every vertex of
 * either side lies on the other's plane; 1 when joined, else 0. */
int nmg_two_face_fuse(struct face *f1, struct face *f2, const struct kn_tol *tol);
/* Tries every pair of planar faces of m, later faces first; returns the
 * joins. */
int nmg_model_face_fuse(struct model *m, struct ku_list *vlfree, const struct kn_tol *tol);

/* ---- Whole models (fuse_model.cpp) ---- */

/* Vertices, edge breaks, planar repair when either changed anything,
 * faces, edges, line geometries; returns the total fused. */
int nmg_model_fuse(struct model *m, struct ku_list *vlfree, const struct kn_tol *tol);
/* Fatal when two vertices of r coincide within tolerance. */
void nmg_region_v_unique(struct nmgregion *r, struct ku_list *vlfree, const struct kn_tol *tol);

/* Test-only: when set, the vertex fuse, the edge breaker, the face fuser,
 * the edge fuse, the line-geometry fuse and the region vertex check visit
 * every pair as the plain loops do, without their grids, groupings and
 * indices.  Results must not differ. */
extern int nmg_fuse_plain_loops;

/* ---- Meshing (mesh.cpp) ---- */

/* Joins eu2's edge into eu1's (same two vertices, not of zero length). */
void nmg_radial_join_eu(struct edgeuse *eu1, struct edgeuse *eu2, const struct kn_tol *tol);
/* Joins each edgeuse of fu1's edge loops with every edgeuse of fu2's on
 * another edge between the same two vertices (fu1 may be fu2); returns
 * the joins made. */
int nmg_mesh_two_faces(struct faceuse *fu1, struct faceuse *fu2, const struct kn_tol *tol);
/* Meshes fu1 with itself, fu2 with itself, then the two together. */
void nmg_mesh_faces(struct faceuse *fu1, struct faceuse *fu2, struct ku_list *vlfree,
                    const struct kn_tol *tol);

/* ---- Radial lists (mesh_radial.cpp) ---- */


/* One use around an edge, with its face's angle. */
struct nmg_radial {
    struct ku_list l;
    struct edgeuse *eu;
    struct faceuse *fu; /* null for a wire use */
    struct shell *s;
    int existing;   /* 1: on the destination edge already */
    int needs_flip; /* reserved for crack marking; always 0 */
    int is_crack;   /* reserved; always 0 */
    int flip;       /* 1: replace eu by its mate */
    double ang;     /* 0 .. 2 pi; -pi for a wire use */
};

/* Joins eu2's edge into eu1's, interleaving the faces by angle. */
void nmg_radial_join_eu_NEW(struct edgeuse *eu1, struct edgeuse *eu2, const struct kn_tol *tol);
/* Appends eu's fan to hd in angular order (frame x, y, z); shells met go
 * to shell_tbl when given. */
void nmg_radial_build_list(struct ku_list *hd, struct ku_ptbl *shell_tbl, int existing,
                           struct edgeuse *eu, const vect_t xvec, const vect_t yvec,
                           const vect_t zvec, const struct kn_tol *tol);
void nmg_radial_sorted_list_insert(struct ku_list *hd, struct nmg_radial *rad);
void nmg_radial_merge_lists(struct ku_list *dest, struct ku_list *src, const struct kn_tol *tol);
/* Groups each run of equal angle by shell, next to the following face. */
void nmg_do_radial_flips(struct ku_list *hd);
/* Joins every new use of hd next to its angular predecessor. */
void nmg_do_radial_join(struct ku_list *hd, struct edgeuse *eu1ref, const vect_t xvec,
                        const vect_t yvec, const vect_t zvec, const struct kn_tol *tol);
/* Debug lines of one entry and of a whole list. */
void nmg_pr_radial(const char *title, const struct nmg_radial *rad);
void nmg_pr_radial_list(const struct ku_list *hd, const struct kn_tol *tol);
/* Frees every entry of hd. */
void nmg_radial_free_list(struct ku_list *hd);

KORVID_END_C

#endif /* VOZIVA_NMG_FUSE_H */
