/*
 * prim_brep.cpp: libFuzzer target for the stored body of the B-rep row.
 * The first input byte chooses the mode and whether the next 128 bytes are
 * a placement matrix.  Raw mode: the rest is the body itself.  Edit mode:
 * the rest is a list of 4-byte edits (table, element, field, value) made
 * to one of three sound B-reps (a box, a sphere, a torus) before it is
 * written as a body, so the body's checksums hold and the reader meets
 * indexes, types and numbers no sound B-rep has.  Every record read is
 * described, boxed, listed through get, put back through adjust, exported
 * and read again.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "fuzz_brep_edit.h"
#include "fuzz_shapes.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_surface.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"

namespace {

using namespace fuzz_brep;

void use(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_BREP];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 1, 1.0);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    ku_vls_trunc(&s, 0);
    if (ftp->ft_get(&s, ip, NULL) == 0) {
        std::string text = ku_vls_addr(&s);
        size_t q = text.find('"');
        std::string b64 = q == std::string::npos ? std::string() : text.substr(q + 1);
        const char *argv[] = { b64.c_str() };
        ku_vls_trunc(&s, 0);
        ftp->ft_adjust(&s, ip, 1, argv);
    }
    ku_vls_free(&s);
    fuzz_round_trip(ip, ID_BREP, 5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct rt_db_internal in;

    fuzz_quiet_log();
    rt_db_internal_init(&in);
    if (fuzz_brep_import(&in, data, size) == 0)
        use(&in);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
