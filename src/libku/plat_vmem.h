/*
 * plat_vmem.h: address space from the platform, as the allocation pools
 * use it.
 *
 * Invariant: nothing here allocates through the library, logs or raises
 * a fatal error; failure is reported by the result alone.
 */
#ifndef KU_PLAT_VMEM_H
#define KU_PLAT_VMEM_H

#include <stddef.h>

/* bytes of readable and writable address space, zero-filled, whose pages
 * take memory only once touched; null when the platform refuses. */
void *ku_plat_vmem_reserve(size_t bytes);

#endif /* KU_PLAT_VMEM_H */
