/*
 * parallel.h: the calling thread's parallel id.
 *
 * The id is thread-local: 0 in the main thread and in every thread the
 * library did not start; a worker sets its own id when it begins.
 */
#ifndef KU_PARALLEL_H
#define KU_PARALLEL_H

#include "korvid_export.h"

KORVID_BEGIN_C

/* The calling thread's parallel id (0 outside the library's workers). */
int ku_parallel_id(void);

/* Read and write the thread-local parallel id. */
int ku_get_parallel_id(void);
void ku_set_parallel_id(int id);

KORVID_END_C

#endif /* KU_PARALLEL_H */
