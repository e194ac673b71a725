/*
 * globals.cpp: the ray-tracing layer's exported global record.
 *
 * Invariant: RTG.rtg_vlfree is either all zero (never used) or a valid
 * ku_list head; once set it stays set for the life of the process.
 */
#include "virer/rtg.h"

struct rt_g RTG;

int rt_vlfree_is_set(void)
{
    return RTG.rtg_vlfree.forw != NULL;
}

struct ku_list *rt_vlfree(void)
{
    if (RTG.rtg_vlfree.forw == NULL)
        ku_list_init(&RTG.rtg_vlfree);
    return &RTG.rtg_vlfree;
}
