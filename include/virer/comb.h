/*
 * virer/comb.h: rt_comb_internal, the in-memory form of a combination: a
 * boolean tree over other objects by name and, for a region, its region
 * data.
 *
 * Invariant: rgb means something only while has_color is set; the record
 * owns its tree and both strings.
 */
#ifndef VIRER_COMB_H
#define VIRER_COMB_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "ku/vls.h"

KORVID_BEGIN_C

struct tree;

struct rt_comb_internal {
    uint32_t magic;             /* RT_COMB_MAGIC */
    struct tree *tree;          /* null for an empty combination */
    uint8_t is_region;
    uint8_t fastgen;            /* 0 ordinary, 1 plate, 2 volume */
    int32_t region_id;
    int32_t aircode;
    int32_t VELTmater;
    int32_t los;
    uint8_t has_color;
    uint8_t rgb[3];
    float temperature;          /* kelvin; 0 or less: none */
    struct ku_vls shader;
    struct ku_vls material;
    uint8_t inherit;            /* colour and shader override those below */
};

#define RT_CK_COMB(_p) KU_CK_MAGIC(_p, RT_COMB_MAGIC, "rt_comb_internal")

KORVID_END_C

#endif /* VIRER_COMB_H */
