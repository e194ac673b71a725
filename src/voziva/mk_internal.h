/*
 * mk_internal.h: what the make, geometry, join and kill files share: the
 * allocation labels and the numbered-record maker.
 */
#ifndef VOZIVA_MK_INTERNAL_H
#define VOZIVA_MK_INTERNAL_H

#include "voziva/nmg.h"

#define MK_GET  "NMG_GETSTRUCT"
#define MK_FREE "NMG_FREESTRUCT"

/* A zeroed record of struct _type in _p, numbered from model _m. */
#define MK_GET_NUMBERED(_p, _type, _m)                                                             \
    do {                                                                                           \
        (_p) = (struct _type *)nmg_calloc(1, sizeof(struct _type), MK_GET);                        \
        (_p)->index = (_m)->maxindex++;                                                            \
    } while (0)

#endif /* VOZIVA_MK_INTERNAL_H */
