/*
 * voziva/nmg_pr.h: diagnostic dumps of non-manifold records to ku_log.
 *
 * Printers only read the model.  Those taking a prefix share one
 * indentation buffer per thread: a caller's prefix (at most 63 characters
 * kept) starts a dump, a printer called with the buffer itself indents three
 * more spaces, and every printer restores the buffer before it returns.
 */
#ifndef VOZIVA_NMG_PR_H
#define VOZIVA_NMG_PR_H

#include "ku/ptbl.h"
#include "voziva/nmg.h"

KORVID_BEGIN_C

/* Logs "%s%8s orientation\n" with the prefix as passed and the code's
 * word ("SAME", ..., "BOGUS!!!"). */
void nmg_pr_orient(int orientation, const char *h);

/* Full dumps: every link of the record and of everything below it. */
void nmg_pr_m(const struct model *m);
void nmg_pr_s(const struct shell *s, const char *h);
void nmg_pr_fu(const struct faceuse *fu, const char *h);
void nmg_pr_lu(const struct loopuse *lu, const char *h);
void nmg_pr_l(const struct loop *l, const char *h);
void nmg_pr_eu(const struct edgeuse *eu, const char *h);
void nmg_pr_eg(const uint32_t *eg, const char *h);
void nmg_pr_fg(const uint32_t *fg, const char *h);
void nmg_pr_vu(const struct vertexuse *vu, const char *h);
void nmg_pr_v(const struct vertex *v, const char *h);

/* Brief dumps: one line per record. */
void nmg_pr_s_brief(const struct shell *s, const char *h);
void nmg_pr_fu_brief(const struct faceuse *fu, const char *h);
void nmg_pr_lu_brief(const struct loopuse *lu, const char *h);
void nmg_pr_eu_brief(const struct edgeuse *eu, const char *h);
void nmg_pr_vu_brief(const struct vertexuse *vu, const char *h);

/* "%s (%g, %g, %g -> %g, %g, %g)\n": caption and the edgeuse's ends. */
void nmg_eu_print_line(const char *s, const struct edgeuse *eu);

/* The count line of a pointer table, and with verbose one line per entry. */
void nmg_pr_ptbl(const char *title, const struct ku_ptbl *tbl, int verbose);

/* "nmg_pr_ptbl_vert_list(title):" and per vertexuse of tbl its coordinates,
 * parent kind, vertex and mag[i]; entries must be non-null. */
void nmg_pr_ptbl_vert_list(const char *s, const struct ku_ptbl *tbl, const fastf_t *mag);

/* The faces around eu's edge, two radial lines per use pair, with their
 * angles in the edge's own frame (the fixed axes for an edge of no usable
 * length or a curve). */
void nmg_pr_fu_around_eu(const struct edgeuse *eu, const struct kn_tol *tol);
void nmg_pr_fu_around_eu_vecs(const struct edgeuse *eu, const vect_t xvec, const vect_t yvec,
                              const vect_t zvec, const struct kn_tol *tol);
/* " eu, lu=..=L, f=.., fu=..=F, s=.. ang deg": one use around an edge. */
void nmg_pr_one_eu_vecs(const struct edgeuse *eu, const vect_t xvec, const vect_t yvec,
                        const vect_t zvec, const struct kn_tol *tol);

KORVID_END_C

#endif /* VOZIVA_NMG_PR_H */
