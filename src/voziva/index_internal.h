/*
 * index_internal.h: what the index walk offers other files of the
 * non-manifold code without being part of its interface.
 */
#ifndef VOZIVA_INDEX_INTERNAL_H
#define VOZIVA_INDEX_INTERNAL_H

#include "voziva/nmg.h"

/* The smallest and largest index of m and every record below it. */
void nmg_index_range(const struct model *m, int32_t *lo, int32_t *hi);

/* The same over m and the records of its regions ra and rb only. */
void nmg_index_range_regions(const struct model *m, const struct nmgregion *ra,
                             const struct nmgregion *rb, int32_t *lo, int32_t *hi);

#endif /* VOZIVA_INDEX_INTERNAL_H */
