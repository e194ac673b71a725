/*
 * plat_vmem.cpp: address space reserved with an anonymous private
 * mapping on POSIX.
 *
 * Invariant: the mapping is never accounted up front (MAP_NORESERVE), so
 * a large reservation costs memory only for the pages used.
 */
#include "plat_vmem.h"

#include <sys/mman.h>

void *ku_plat_vmem_reserve(size_t bytes)
{
    void *p = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    return p == MAP_FAILED ? NULL : p;
}
