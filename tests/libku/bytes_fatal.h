/*
 * bytes_fatal.h: running a statement under a recovery point to see whether
 * it ends in a fatal error.
 */
#ifndef BYTES_FATAL_H
#define BYTES_FATAL_H

#include <setjmp.h>
#include "ku/bomb.h"
#include "kt_fatal.h"

/* 1 when fn(arg) raised a fatal error, 0 when it returned. */
static inline int bytes_is_fatal(void (*fn)(void *), void *arg)
{
    return kt::fatal_call(fn, arg);
}

#endif /* BYTES_FATAL_H */
