/*
 * voziva/nmg_radial.h: making the radial order of a shell's edges agree
 * with the orientation of their faces.
 *
 * Around every edge the face uses of one shell must alternate between the
 * outward (OT_SAME) and the inward side; a use out of turn is exchanged
 * with its mate in the fan.  Rewrites fans in place; one thread per model.
 */
#ifndef VOZIVA_NMG_RADIAL_H
#define VOZIVA_NMG_RADIAL_H

#include "voziva/nmg.h"
#include "voziva/nmg_fuse.h"

KORVID_BEGIN_C

/* The reference entry of shell s in an angle-sorted radial list: its first
 * face entry on the destination edge, else its first face entry, else its
 * last entry; a list without entries of s is fatal. */
struct nmg_radial *nmg_radial_find_an_original(const struct ku_list *hd, const struct shell *s,
                                               const struct kn_tol *tol);
/* Marks (flip) every face entry of s out of alternation from the reference
 * entry; returns the number marked, or the count of s's face uses when it
 * is odd; 0 when the reference is a wire. */
int nmg_radial_mark_flips(struct ku_list *hd, const struct shell *s, const struct kn_tol *tol);
/* For every edge of s, exchanges each marked use with its mate in the fan. */
void nmg_s_radial_harmonize(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol);

/* Structural checks of every edge of s (of every shell of r): each
 * tabulated edge must carry an edge's magic, else fatal. */
void nmg_s_radial_check(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol);
void nmg_r_radial_check(struct nmgregion *r, struct ku_list *vlfree, const struct kn_tol *tol);

KORVID_END_C

#endif /* VOZIVA_NMG_RADIAL_H */
