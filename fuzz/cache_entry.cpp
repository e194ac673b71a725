/*
 * cache_entry.cpp: fuzz target for preparation-cache entry files as they
 * come from disk: decode the input as an entry; whatever decodes must
 * build again into an entry that decodes to the same state and version.
 * Any fatal error aborts, so the fuzzer reports it.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "virer/cache.h"

static int fuzz_quiet(void *, const char *)
{
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ku_debug |= KU_DEBUG_COREDUMP;
    ku_log_add_hook(fuzz_quiet, NULL);
    return 0;
}

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "check failed: %s\n", #cond);                                          \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

static void fuzz_round_trip(const struct ku_external *state, size_t version)
{
    struct ku_external entry = KU_EXTERNAL_INIT_ZERO, again = KU_EXTERNAL_INIT_ZERO;
    size_t v2 = 0;

    FUZZ_CHECK(rt_cache_entry_encode(&entry, "00000000-0000-5000-8000-000000000000", state, version,
                                     "obj", "file.g") == 0);
    FUZZ_CHECK(rt_cache_entry_decode(entry.ext_buf, (size_t)entry.ext_nbytes, &again, &v2) ==
               RT_CACHE_ENTRY_OK);
    FUZZ_CHECK(v2 == version && again.ext_nbytes == state->ext_nbytes);
    FUZZ_CHECK(state->ext_nbytes == 0 ||
               memcmp(again.ext_buf, state->ext_buf, (size_t)state->ext_nbytes) == 0);
    ku_free_external(&again);
    ku_free_external(&entry);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct ku_external state = KU_EXTERNAL_INIT_ZERO;
    size_t version = 0;

    /* The decoder gets an exact copy, so reads past the input are caught. */
    uint8_t *copy = (uint8_t *)malloc(size ? size : 1);
    memcpy(copy, data, size);
    int r = rt_cache_entry_decode(copy, size, &state, &version);
    FUZZ_CHECK(r == RT_CACHE_ENTRY_OK || r == RT_CACHE_ENTRY_FOREIGN ||
               r == RT_CACHE_ENTRY_DAMAGED);
    if (r == RT_CACHE_ENTRY_OK)
        fuzz_round_trip(&state, version);
    else
        FUZZ_CHECK(state.ext_buf == NULL);
    ku_free_external(&state);
    free(copy);
    return 0;
}
