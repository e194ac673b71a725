/*
 * prim_annot.cpp: libFuzzer target for the stored annotation body.  Bit 0
 * of the first input byte says whether the next 128 bytes are a placement
 * matrix, bit 1 whether tolerances are set; the rest is the body.  Every
 * annotation read is described, printed as text (whole, by attribute and
 * its segment list read back), plotted twice, edited with its own
 * segment list, written and read back.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kg/tess_tol.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/malloc.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/annot.h"
#include "fuzz_shapes.h"

namespace {

void use(struct rt_db_internal *ip, int tolerances)
{
    const struct rt_functab *ftp = &OBJ[ID_ANNOT];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    (void)ftp->ft_get(&s, ip, NULL);
    static const char *const attrs[] = { "V", "VL", "V0", "V7", "Vx", "Q" };
    for (const char *a : attrs)
        (void)ftp->ft_get(&s, ip, a);
    ku_vls_trunc(&s, 0);
    (void)ftp->ft_get(&s, ip, "SL");
    struct ku_list vhead;
    ku_list_init(&vhead);
    struct kg_tess_tol none = { KG_TESS_TOL_MAGIC, 0, 0, 0 };
    struct kg_tess_tol some = { KG_TESS_TOL_MAGIC, 0.01, 0.001, 5 };
    (void)ftp->ft_plot(&vhead, ip, tolerances ? &some : &none, NULL, NULL);
    (void)ftp->ft_plot(&vhead, ip, tolerances ? &none : &some, NULL, NULL);
    fuzz_vlist_release(&vhead);
    /* the printed segment list read back into the record: " SL {...}"
     * split into its name and value */
    struct ku_vls err = KU_VLS_INIT_ZERO;
    int argc = 0;
    const char **argv = NULL;
    if (ku_argv_from_tcl_list(ku_vls_addr(&s), &argc, &argv) == 0) {
        (void)ftp->ft_adjust(&err, ip, argc, argv);
        ku_free((void *)argv, "argv");
    }
    (void)ftp->ft_plot(&vhead, ip, &some, NULL, NULL);
    fuzz_vlist_release(&vhead);
    ku_vls_free(&err);
    ku_vls_free(&s);
    fuzz_round_trip(ip, ID_ANNOT, 5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_quiet_log();
    if (size < 1)
        return 0;
    int sel = data[0];
    fastf_t mat[16];
    const fastf_t *matp = NULL;
    data++;
    size--;
    if ((sel & 1) && size >= sizeof(mat)) {
        memcpy(mat, data, sizeof(mat));
        matp = mat;
        data += sizeof(mat);
        size -= sizeof(mat);
    }
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data);
    ext.ext_nbytes = size;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    if (OBJ[ID_ANNOT].ft_import5(&in, &ext, matp, NULL, NULL) == 0) {
        use(&in, sel & 2);
        rt_db_free_internal(&in);
    }
    return 0;
}
