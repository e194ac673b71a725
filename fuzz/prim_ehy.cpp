/*
 * prim_ehy.cpp: libFuzzer target for the elliptical hyperboloid's stored
 * bodies (both versions) through its row: import, describe, measures, box, both
 * wireframes, tessellation, preparation and shots, export and read-back
 * (fuzz_conic_ell.h).
 */
#include <stddef.h>
#include <stdint.h>

#include "virer/functab.h"
#include "fuzz_conic_ell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_conic_ell_one(data, size, ID_EHY);
    return 0;
}
