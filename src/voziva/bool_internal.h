/*
 * bool_internal.h: the work of the boolean drivers with the class arrays
 * owned by the caller, so that a recovery point around them can free what
 * a fatal error left allocated.
 */
#ifndef VOZIVA_BOOL_INTERNAL_H
#define VOZIVA_BOOL_INTERNAL_H

#include "voziva/nmg_bool.h"

/* nmg_bool with its class arrays in classlist (eight null slots on entry,
 * null again on return; allocated slots remain when a fatal error cut the
 * work short). */
struct shell *bool_shells_run(struct shell *sA, struct shell *sB, int oper, char **classlist,
                              struct ku_list *vlfree, const struct kn_tol *tol);

/* The unguarded boolean of regions rA and rB (see nmg_do_bool); rB is
 * killed only once the boolean of the shells has succeeded. */
struct nmgregion *bool_shells_regions(struct nmgregion *rA, struct nmgregion *rB, int oper,
                                      char **classlist, struct ku_list *vlfree,
                                      const struct kn_tol *tol);

#endif /* VOZIVA_BOOL_INTERNAL_H */
