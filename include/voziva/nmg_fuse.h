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

/* ---- Meshing (mesh.cpp) ---- */

/* Joins eu2's edge into eu1's (same two vertices, not of zero length). */
void nmg_radial_join_eu(struct edgeuse *eu1, struct edgeuse *eu2, const struct kn_tol *tol);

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
