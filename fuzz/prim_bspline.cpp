/*
 * prim_bspline.cpp: libFuzzer target for the stored forms of the B-spline
 * solid.  The first input byte chooses the version (bit 0: version 4) and
 * whether the next 128 bytes are a placement matrix (bit 1); the rest is
 * the body.  Every record read is described at full verbosity, listed
 * through get and read back from that text by adjust, boxed, exported and
 * read back, and, when small, converted into a B-rep.
 */
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "ku/malloc.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bspline.h"
#include "voziva/nmg.h"
#include "fuzz_shapes.h"

namespace {

/* Control points beyond which a record skips the B-rep conversion. */
const long kMaxConverted = 400;

long control_points(const struct rt_nurb_internal *sip)
{
    long n = 0;
    for (int i = 0; i < sip->nsrf; i++)
        n += (long)sip->srfs[i]->s_size[0] * sip->srfs[i]->s_size[1];
    return n;
}

/* The get text's pairs (after the label) given back to adjust. */
void text_round_trip(struct rt_db_internal *ip)
{
    struct ku_vls s = KU_VLS_INIT_ZERO;
    if (OBJ[ID_BSPLINE].ft_get(&s, ip, NULL) == 0) {
        int argc = 0;
        const char **argv = NULL;
        if (ku_argv_from_tcl_list(ku_vls_addr(&s), &argc, &argv) == 0) {
            struct ku_vls msg = KU_VLS_INIT_ZERO;
            if (argc > 1)
                OBJ[ID_BSPLINE].ft_adjust(&msg, ip, argc - 1, argv + 1);
            ku_vls_free(&msg);
            ku_free((void *)argv, "argv");
        }
    }
    ku_vls_free(&s);
}

void use(struct rt_db_internal *ip, int version)
{
    const struct rt_functab *ftp = &OBJ[ID_BSPLINE];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 3, 1 / 25.4);
    ftp->ft_get(&s, ip, "N");
    ku_vls_free(&s);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    fuzz_round_trip(ip, ID_BSPLINE, version);
    text_round_trip(ip);
    if (control_points((const struct rt_nurb_internal *)ip->idb_ptr) <= kMaxConverted) {
        kon::ON_Brep *b = kon::ON_Brep::New();
        rt_nurb_brep(&b, ip, NULL);
        delete b;
    }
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
    if (fuzz_import(&in, &fi, ID_BSPLINE, version, NULL) == 0)
        use(&in, version);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
