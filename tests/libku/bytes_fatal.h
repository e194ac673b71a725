/*
 * bytes_fatal.h: running a statement under a recovery point to see whether
 * it ends in a fatal error.
 */
#ifndef BYTES_FATAL_H
#define BYTES_FATAL_H

#include <setjmp.h>
#include "ku/bomb.h"

/* 1 when fn(arg) raised a fatal error, 0 when it returned. */
static inline int bytes_is_fatal(void (*fn)(void *), void *arg)
{
    static thread_local struct ku_recovery_point rp;
    if (setjmp(rp.jb) == 0) {
        ku_recovery_arm(&rp);
        fn(arg);
        ku_recovery_disarm(&rp);
        return 0;
    }
    return 1;
}

#endif /* BYTES_FATAL_H */
