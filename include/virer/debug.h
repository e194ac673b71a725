/*
 * virer/debug.h: rt_debug, the debug word shared by the database and the
 * ray-tracing layers, and the names of its bits.
 *
 * Invariant: rt_debug is 0 unless an application or the environment asks
 * for tracing; code only tests bits, it never sets them.
 */
#ifndef VIRER_DEBUG_H
#define VIRER_DEBUG_H

#include <stdint.h>
#include "korvid_export.h"

KORVID_BEGIN_C

extern uint32_t rt_debug;

#define RT_DEBUG_ALLRAYS    0x00000001U /* shooter entry and exit lines */
#define RT_DEBUG_ALLHITS    0x00000002U /* final partitions handed to a_hit */
#define RT_DEBUG_SHOOT      0x00000004U /* shooter detail */
#define RT_DEBUG_REGION_FIX 0x00000008U /* region-fix rules */
#define RT_DEBUG_DB         0x00000010U /* database tracing */
#define RT_DEBUG_SOLIDS     0x00000020U /* tree loading and prepared solids */
#define RT_DEBUG_REGIONS    0x00000040U /* preparation and region trees */
#define RT_DEBUG_PRIM_HITS  0x00000080U /* shapes' in/out distances, repeated hits */
#define RT_DEBUG_ANIM       0x00000200U /* which animations apply */
#define RT_DEBUG_ANIM_FULL  0x00000400U /* animation matrices before and after */
#define RT_DEBUG_BINUNIF    0x00000800U /* uniform binary object reads */
#define RT_DEBUG_BOOLWEAVE  0x00002000U /* weaving, boolean evaluation, overlaps */
#define RT_DEBUG_CUT        0x00004000U /* space-partition statistics */
#define RT_DEBUG_BOXING     0x00008000U /* per-solid output while cells fill */
#define RT_DEBUG_CUTDETAIL  0x00100000U /* cut choices and the cut tree */
#define RT_DEBUG_TREEWALK   0x00200000U /* leaf paths, region trees, dead solids */
#define RT_DEBUG_ADVANCE    0x00800000U /* cell walk, one plot file per cell */
#define RT_DEBUG_HF         0x04000000U /* records read for sampled shapes */
#define RT_DEBUG_PLOTSOLIDS 0x40000000U /* "rtsolids.plot3" */
#define RT_DEBUG_PLOTBOX    0x80000000U /* "rtrpp.plot3" and "rtcut.plot3" */

KORVID_END_C

#endif /* VIRER_DEBUG_H */
