/*
 * prim_sketch.cpp: libFuzzer target for the stored forms of the sketch.
 * The first input byte chooses the version and whether the next 128 bytes
 * are a placement matrix; the rest is the body or record.  Every sketch
 * read is checked, bounded, described, printed as text and read back from
 * it, plotted, measured (area and centroid), exported and read back.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kg/tess_tol.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/sketch.h"
#include "fuzz_shapes.h"

namespace {

void use(struct rt_db_internal *ip, int version)
{
    const struct rt_functab *ftp = &OBJ[ID_SKETCH];
    struct rt_sketch_internal *sp = (struct rt_sketch_internal *)ip->idb_ptr;
    struct ku_vls s = KU_VLS_INIT_ZERO;
    (void)rt_check_sketch_curve(&sp->curve, sp, 1);
    fastf_t b[4];
    rt_sketch_bounds(sp, b);
    point2d_t q = { 0.5, 0.5 };
    (void)rt_sketch_contains(sp, q);
    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ku_vls_trunc(&s, 0);
    if (ftp->ft_get(&s, ip, "SL") == 0) {
        /* the curve text read back into a copy */
        struct rt_curve c = { 0, NULL, NULL };
        struct ku_vls err = KU_VLS_INIT_ZERO;
        int argc = 0;
        const char **argv = NULL;
        /* the text is " SL {...}": the reader takes the braced list's inside */
        if (ku_argv_from_tcl_list(ku_vls_addr(&s), &argc, &argv) == 0) {
            if (argc == 2)
                (void)get_tcl_curve(&err, &c, argv[1]);
            ku_free((void *)argv, "argv");
        }
        rt_curve_free(&c);
        ku_vls_free(&err);
    }
    ku_vls_free(&s);
    struct ku_list vhead;
    ku_list_init(&vhead);
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.01, 0.001, 5 };
    (void)ftp->ft_plot(&vhead, ip, &ttol, NULL, NULL);
    fuzz_vlist_release(&vhead);
    fastf_t area = 0;
    ftp->ft_surf_area(&area, ip);
    /* the centroid's grid is costly: only for small sketches */
    if (sp->curve.count <= 4) {
        point_t c;
        ftp->ft_centroid(&c, ip);
    }
    fuzz_round_trip(ip, ID_SKETCH, version);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct fuzz_input fi;
    struct rt_db_internal in;

    fuzz_quiet_log();
    if (!fuzz_split(&fi, data, size, 4))
        return 0;
    int version = (fi.sel & 2) ? 4 : 5;
    rt_db_internal_init(&in);
    if (fuzz_import(&in, &fi, ID_SKETCH, version, NULL) == 0)
        use(&in, version);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
