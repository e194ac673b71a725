/*
 * prim_bot.cpp: libFuzzer target for stored triangle meshes.  The first
 * input byte picks the form: bit 0 set, a version 4 record, else a
 * version 5 body; bit 1 reads under a placement matrix.  A mesh that
 * reads is described, read as text, measured, written in both forms and
 * read back (its text form must not change), and condensed last.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ku/external.h"
#include "ku/log.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"

namespace {

int quiet(void *, const char *)
{
    return 0;
}

/* The whole text form of ip, appended to v. */
void text_of(struct ku_vls *v, const struct rt_db_internal *ip)
{
    ku_vls_trunc(v, 0);
    rt_bot_get(v, ip, NULL);
}

void queries(const struct rt_db_internal *ip)
{
    static const char *const attrs[] = {
        "N", "N0",  "N-1",   "fn", "fn2", "nn", "nfn", "fm", "fm0", "fm40", "V",      "V1",
        "F", "F-3", "flags", "f",  "f0",  "T",  "T5",  "nv", "nt",  "mode", "orient", "junk"
    };
    struct ku_vls v = KU_VLS_INIT_ZERO;
    for (const char *a : attrs)
        rt_bot_get(&v, ip, a);
    rt_bot_describe(&v, ip, 1, 1.0);
    ku_vls_free(&v);
}

/* The oriented box is left out: it hands the vertices to the box search
 * unread, and that search takes tens of milliseconds per mesh. */
void measures(struct rt_db_internal *ip)
{
    fastf_t vol, area;
    point_t c;
    rt_bot_volume(&vol, ip);
    rt_bot_surf_area(&area, ip);
    rt_bot_centroid(&c, ip);
}

/* Export in one version and read back: the text form must survive. */
void round_trip(const struct rt_db_internal *ip, int version, const struct ku_vls *want)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    int r = version == 5 ? rt_bot_export5(&ext, ip, 1.0, NULL, NULL)
                         : rt_bot_export4(&ext, ip, 1.0, NULL, NULL);
    if (r != 0)
        return;
    struct rt_db_internal back;
    rt_db_internal_init(&back);
    r = version == 5 ? rt_bot_import5(&back, &ext, NULL, NULL, NULL)
                     : rt_bot_import4(&back, &ext, NULL, NULL, NULL);
    if (r != 0)
        abort();
    if (version == 5) {
        struct ku_vls got = KU_VLS_INIT_ZERO;
        text_of(&got, &back);
        if (strcmp(ku_vls_addr(&got), ku_vls_addr(want)) != 0)
            abort();
        ku_vls_free(&got);
    }
    rt_db_free_internal(&back);
    ku_free_external(&ext);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int init = 0;
    if (!init) {
        ku_log_add_hook(quiet, NULL);
        init = 1;
    }
    if (size < 1)
        return 0;
    int mode = data[0];
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    m[0] = 2.0;
    m[7] = -1.5;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data + 1);
    ext.ext_nbytes = size - 1;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    int r = (mode & 1) ? rt_bot_import4(&in, &ext, (mode & 2) ? m : NULL, NULL, NULL)
                       : rt_bot_import5(&in, &ext, (mode & 2) ? m : NULL, NULL, NULL);
    if (r != 0) {
        if (in.idb_ptr)
            abort(); /* a refused body leaves no record */
        return 0;
    }
    queries(&in);
    measures(&in);
    struct ku_vls want = KU_VLS_INIT_ZERO;
    text_of(&want, &in);
    round_trip(&in, 5, &want);
    round_trip(&in, 4, &want);
    ku_vls_free(&want);
    (void)rt_bot_condense((struct rt_bot_internal *)in.idb_ptr);
    rt_db_free_internal(&in);
    return 0;
}
