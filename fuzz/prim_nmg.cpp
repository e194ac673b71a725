/*
 * prim_nmg.cpp: libFuzzer target for both stored forms of the
 * non-manifold model.  The first input byte chooses the version (bit 0)
 * and whether the next 128 bytes are a placement matrix (bit 1); the rest
 * is the body.  Every body read must give a model that passes the raising
 * verifier, that both writers accept, and whose version 5 body reads back
 * and writes again byte for byte; anything else traps.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/external.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "voziva/nmg.h"
#include "voziva/nmg_ck.h"
#include "../src/virer/primitives/nmg/nmg_store.h"
#include "fuzz_shapes.h"

namespace {

/* ip's model written in version; traps when a writer refuses it. */
void write_body(struct ku_external *ext, const struct rt_db_internal *ip, int version)
{
    const struct rt_functab *ftp = &OBJ[ID_NMG];
    int rc = version == 5 ? ftp->ft_export5(ext, ip, 1.0, NULL, NULL)
                          : ftp->ft_export4(ext, ip, 1.0, NULL, NULL);
    if (rc != 0)
        __builtin_trap();
}

/* The accepted model: sound, writable, and stable through a second trip. */
void use(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_NMG];
    nmg_vregion((const struct model *)ip->idb_ptr);
    struct ku_external e4 = KU_EXTERNAL_INIT_ZERO, e5 = KU_EXTERNAL_INIT_ZERO;
    struct ku_external again = KU_EXTERNAL_INIT_ZERO;
    write_body(&e4, ip, 4);
    write_body(&e5, ip, 5);
    struct rt_db_internal back;
    rt_db_internal_init(&back);
    if (ftp->ft_import4(&back, &e4, NULL, NULL, NULL) != 0)
        __builtin_trap();
    rt_db_free_internal(&back);
    rt_db_internal_init(&back);
    if (ftp->ft_import5(&back, &e5, NULL, NULL, NULL) != 0)
        __builtin_trap();
    write_body(&again, &back, 5);
    if (again.ext_nbytes != e5.ext_nbytes ||
        memcmp(again.ext_buf, e5.ext_buf, (size_t)e5.ext_nbytes) != 0)
        __builtin_trap();
    rt_db_free_internal(&back);
    ku_free_external(&again);
    ku_free_external(&e4);
    ku_free_external(&e5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct fuzz_input fi;
    struct rt_db_internal in;

    fuzz_quiet_log();
    if (!fuzz_split(&fi, data, size, 2))
        return 0;
    int version = (fi.sel & 1) ? 4 : 5;
    rt_db_internal_init(&in);
    int rc = fuzz_import(&in, &fi, ID_NMG, version, NULL);
    if (rc != 0 && rc != -1)
        __builtin_trap();
    if (rc == 0)
        use(&in);
    else if (in.idb_ptr)
        __builtin_trap(); /* a refusal leaves nothing behind */
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
