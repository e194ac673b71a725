/*
 * brep_conv2.cpp: libFuzzer target for the B-rep converters of the shapes
 * read from stored bodies.  The first input byte chooses the version (bit
 * 0), whether the next 128 bytes are a placement matrix (bit 1) and the
 * shape (bits 3 to 5: eight-vertex and plane-bounded polyhedra, strip
 * solid, pipe, line element, triangle mesh, sketch); the rest is the body.
 * Every record read is converted into a new B-rep, which is checked for
 * validity and appended to a second conversion, so both the building and
 * the appending of whatever the records hold are exercised.
 */
#include <stddef.h>
#include <stdint.h>

#include "ku/external.h"
#include "kn/tol.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "fuzz_shapes.h"

namespace {

const int kShapes[] = { ID_ARB8, ID_ARBN, ID_ARS, ID_PIPE, ID_CLINE, ID_BOT, ID_SKETCH };

void convert(struct rt_db_internal *ip, int id)
{
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    kon::ON_Brep *b = kon::ON_Brep::New();

    OBJ[id].ft_brep(&b, ip, &tol);
    if (!b)
        return;
    (void)b->IsValid();
    (void)b->IsSolid();
    OBJ[id].ft_brep(&b, ip, &tol);
    delete b;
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
    int id = kShapes[((fi.sel >> 3) & 7) % (sizeof(kShapes) / sizeof(kShapes[0]))];
    rt_db_internal_init(&in);
    if (fuzz_import(&in, &fi, id, version, NULL) == 0 && in.idb_ptr)
        convert(&in, id);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
