/*
 * prim_epa.cpp: libFuzzer target for the elliptical paraboloid's stored bodies (both
 * versions) through its row: import, describe, measures, box, both
 * wireframes, tessellation, preparation and shots, export and read-back
 * (fuzz_conic_ell.h).
 */
#include <stddef.h>
#include <stdint.h>

#include "virer/functab.h"
#include "fuzz_conic_ell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_conic_ell_one(data, size, ID_EPA);
    return 0;
}
