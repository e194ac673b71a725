/*
 * parallel_id.cpp: the thread-local parallel id.
 *
 * Invariant: every thread starts at 0; only a worker sets its own id.
 */
#include "ku/parallel.h"

static thread_local int ku_tls_parallel_id;

int ku_parallel_id(void)
{
    return ku_tls_parallel_id;
}

int ku_get_parallel_id(void)
{
    return ku_tls_parallel_id;
}

void ku_set_parallel_id(int id)
{
    ku_tls_parallel_id = id;
}
