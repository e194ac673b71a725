/*
 * mesh_internal.h: what the two radial-join entry points share: the check
 * that two edgeuses run between the same two distinct vertices.
 */
#ifndef VOZIVA_MESH_INTERNAL_H
#define VOZIVA_MESH_INTERNAL_H

#include "voziva/nmg.h"

/* The end vertices of eu1 into *a and *b, which eu2 must share either
 * way round and which must differ; otherwise fatal with "<who>() edgeuses
 * don't share vertices.\n" or "<who>(): 0 length edge (topology)\n". */
void mesh_shared_ends(const struct edgeuse *eu1, const struct edgeuse *eu2, const char *who,
                      const struct vertex **a, const struct vertex **b);

#endif /* VOZIVA_MESH_INTERNAL_H */
