/*
 * debug.cpp: storage of rt_debug.  Starts at 0; the ray-trace instance may
 * set it once from the environment.
 */
#include "virer/debug.h"

uint32_t rt_debug = 0;
