/*
 * class_internal.h: the class-list cache shared by the element
 * classifiers: one flag byte per structure index in each of four lists.
 */
#ifndef VOZIVA_CLASS_INTERNAL_H
#define VOZIVA_CLASS_INTERNAL_H

#include "voziva/nmg_bool.h"

#define CLASS_DEBUG 0x100

static inline int class_trace(void)
{
    return (nmg_debug & CLASS_DEBUG) != 0;
}

/* The status cached at index (in: list 0, on: 1 or 2, out: 3), or 0. */
static inline int class_cached(char **classlist, int32_t index)
{
    if (classlist[NMG_CLASS_AinB][index])
        return INSIDE;
    if (classlist[NMG_CLASS_AonBshared][index] || classlist[NMG_CLASS_AonBanti][index])
        return ON_SURF;
    if (classlist[NMG_CLASS_AoutB][index])
        return OUTSIDE;
    return 0;
}

static inline void class_mark(char **classlist, int list, int32_t index)
{
    classlist[list][index] = 1;
}

#endif /* VOZIVA_CLASS_INTERNAL_H */
