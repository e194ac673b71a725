/*
 * mesh_internal.h: what the two radial-join entry points share: the check
 * that two edgeuses run between the same two distinct vertices; and the
 * radial list build for callers holding a table of their own.
 */
#ifndef VOZIVA_MESH_INTERNAL_H
#define VOZIVA_MESH_INTERNAL_H

#include "ku/ptbl.h"
#include "voziva/nmg.h"

/* The end vertices of eu1 into *a and *b, which eu2 must share either
 * way round and which must differ; otherwise fatal with "<who>() edgeuses
 * don't share vertices.\n" or "<who>(): 0 length edge (topology)\n". */
void mesh_shared_ends(const struct edgeuse *eu1, const struct edgeuse *eu2, const char *who,
                      const struct vertex **a, const struct vertex **b);

/* nmg_radial_build_list (no shell table) that also frees table, a
 * table of the caller's, before a fatal error it raises. */
void mesh_radial_build_list_freeing(struct ku_list *hd, struct ku_ptbl *table, int existing,
                                    struct edgeuse *eu, const vect_t xvec, const vect_t yvec,
                                    const vect_t zvec, const struct kn_tol *tol);

#endif /* VOZIVA_MESH_INTERNAL_H */
