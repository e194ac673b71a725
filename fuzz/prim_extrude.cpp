/*
 * prim_extrude.cpp: libFuzzer target for the stored forms of the
 * extrusion and of the sketch it sweeps (input layout in fuzz_extrude.h).
 */
#include <stddef.h>
#include <stdint.h>

#include "fuzz_extrude.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_quiet_log();
    return fuzz_extrude_one(data, size);
}
