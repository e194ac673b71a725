/*
 * vls_grow.h: unchecked growth and append helpers shared by the ku_vls
 * routines and the formatting engine (callers have checked the record).
 */
#ifndef KU_VLS_GROW_H
#define KU_VLS_GROW_H

#include <stddef.h>

#include "ku/vls.h"

KORVID_BEGIN_C

/* ku_vls_extend without the record check. */
void ku_vls_grow(struct ku_vls *vls, size_t n);
/* Append k bytes at p; p may lie inside vls's own storage. */
void ku_vls_append(struct ku_vls *vls, const char *p, size_t k);
/* Append n copies of c. */
void ku_vls_append_fill(struct ku_vls *vls, int c, size_t n);

KORVID_END_C

#endif /* KU_VLS_GROW_H */
