/*
 * prim_cline.cpp: libFuzzer target for the stored forms of the line
 * element.  The first input byte chooses the version and whether the next
 * 128 bytes are a placement matrix; the rest is the body.  Every record
 * read is described, queried, drawn, tessellated, converted to a pipe
 * (which is tessellated in turn), exported and read back, and prepared and
 * shot by rays through its box.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/external.h"
#include "ku/list.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/cline.h"
#include "virer/primitives/pipe.h"
#include "voziva/nmg.h"
#include "fuzz_shapes.h"

namespace {

/* The element as a two-point pipe, tessellated and released. */
void as_pipe(struct rt_db_internal *ip)
{
    struct rt_db_internal pin;
    rt_db_internal_init(&pin);
    pin.idb_major_type = 1;
    pin.idb_type = ID_PIPE;
    pin.idb_meth = &OBJ[ID_PIPE];
    struct rt_pipe_internal *pipe =
        (struct rt_pipe_internal *)ku_calloc(1, sizeof(*pipe), "fuzz pipe");
    pin.idb_ptr = pipe;
    if (rt_cline_to_pipe(pipe, ip) == 0) {
        const struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.0, 0.3 };
        fuzz_tessellate(&pin, ID_PIPE, &ttol);
        rt_db_free_internal(&pin);
    } else {
        ku_free(pipe, "fuzz pipe");
    }
}

void use(struct rt_db_internal *ip, int version)
{
    const struct rt_functab *ftp = &OBJ[ID_CLINE];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    struct ku_list vhead;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ftp->ft_get(&s, ip, NULL);
    ftp->ft_get(&s, ip, "T");
    ku_vls_free(&s);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    ku_list_init(&vhead);
    ftp->ft_plot(&vhead, ip, NULL, NULL, NULL);
    fuzz_vlist_release(&vhead);
    const struct kg_tess_tol zero = { KG_TESS_TOL_MAGIC, 0.0, 0.0, 0.0 };
    const struct kg_tess_tol rel = { KG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0 };
    fuzz_tessellate(ip, ID_CLINE, &zero);
    fuzz_tessellate(ip, ID_CLINE, &rel);
    as_pipe(ip);
    fuzz_round_trip(ip, ID_CLINE, version);
    fuzz_shoot(ip, ID_CLINE, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV | FUZZ_SHOOT_INSIDE);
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
    if (fuzz_import(&in, &fi, ID_CLINE, version, NULL) == 0)
        use(&in, version);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
