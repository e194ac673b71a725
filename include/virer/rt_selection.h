/*
 * virer/rt_selection.h: the selection records of the engine's selection
 * slots (ft_find_selections, ft_process_selection): a picked part of a
 * primitive, the set a pick yields, the picking ray and an edit.
 *
 * Invariant: a set and its selections belong to the caller, who releases
 * each selection through the set's free_selection and then the set's
 * table and record; each primitive hangs its own payload on item.
 */
#ifndef VIRER_RT_SELECTION_H
#define VIRER_RT_SELECTION_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/ptbl.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

/* One picked part: the primitive's own record. */
struct rt_selection {
    void *item;
};

/* What one pick yields: rt_selection pointers and their release. */
struct rt_selection_set {
    struct ku_ptbl selections;
    void (*free_selection)(struct rt_selection *s);
};

/* The picking ray of ft_find_selections. */
struct rt_selection_ray {
    point_t start;
    vect_t dir;
};

/* Kinds of edit. */
#define RT_SELECTION_EDIT_NONE      0
#define RT_SELECTION_EDIT_TRANSLATE 1

/* The edit of ft_process_selection. */
struct rt_selection_edit {
    int32_t kind;
    vect_t delta; /* RT_SELECTION_EDIT_TRANSLATE: the move */
};

KORVID_END_C

#endif /* VIRER_RT_SELECTION_H */
