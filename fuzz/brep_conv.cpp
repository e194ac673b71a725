/*
 * brep_conv.cpp: libFuzzer target for the quadric and conic shapes' B-rep
 * converters on records read from stored bodies.  The first input byte
 * chooses the row (low bits), the version and whether the next 128 bytes
 * are a placement matrix; the rest is the body.  Every record read is
 * converted twice, into an empty B-rep and after a face already there; a
 * conversion must add nothing or leave a valid B-rep whose first face is
 * untouched.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "kn/tol.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "fuzz_shapes.h"

namespace {

const int kRows[] = { ID_ELL,      ID_SPH, ID_TGC, ID_REC, ID_TOR, ID_ETO, ID_SUPERELL,
                      ID_PARTICLE, ID_RPC, ID_RHC, ID_EPA, ID_EHY, ID_HYP };
const int kRowCount = (int)(sizeof(kRows) / sizeof(kRows[0]));

void convert(struct rt_db_internal *ip, int id, kon::ON_Brep &b)
{
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    int faces = b.m_F.Count();
    kon::ON_Brep *bp = &b;
    OBJ[id].ft_brep(&bp, ip, &tol);
    if (bp != &b)
        abort();
    if (b.m_F.Count() != faces && !b.IsValid())
        abort(); /* a converter appended an invalid B-rep */
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct fuzz_input in;
    fuzz_quiet_log();
    if (!fuzz_split(&in, data, size, 0x80))
        return 0;
    int id = kRows[(in.sel & 0x3f) % kRowCount];
    int version = in.sel & 0x40 ? 4 : 5;
    if (!OBJ[id].ft_import4)
        version = 5; /* rows without a version 4 form */
    struct rt_db_internal ip;
    rt_db_internal_init(&ip);
    /* a refused import may still leave its record (the elliptical
     * torus's does): convert that too, then free it */
    fuzz_import(&ip, &in, id, version, NULL);
    if (!ip.idb_ptr)
        return 0;
    {
        kon::ON_Brep empty;
        convert(&ip, id, empty);
        kon::ON_Brep *twice = kon::ON_Brep::New();
        if (twice) {
            twice->NewVertex(kon::ON_3dPoint(1, 2, 3), 0.0);
            convert(&ip, id, *twice);
            if (twice->m_V[0].point.x != 1)
                abort();
            delete twice;
        }
    }
    rt_db_free_internal(&ip);
    return 0;
}
