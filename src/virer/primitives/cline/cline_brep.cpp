/*
 * cline_brep.cpp: the line element as a boundary representation, made
 * through the two-point pipe it converts into.
 *
 * Invariant: the temporary pipe lives only during the call; the
 * element's record is only read.
 */
#include "ku/list.h"
#include "ku/malloc.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/cline.h"
#include "virer/primitives/common/brep_conv.h"
#include "virer/primitives/pipe.h"

void rt_cline_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    struct rt_db_internal tmp;
    struct rt_pipe_internal *pipe =
        (struct rt_pipe_internal *)ku_calloc(1, sizeof(*pipe), "rt_cline_brep: pipe");

    if (rt_brep_conv_target(b, "rt_cline_brep") != RT_BREP_CONV_OK) {
        ku_free(pipe, "rt_cline_brep: pipe");
        return;
    }
    RT_CK_DB_INTERNAL(ip);
    if (rt_cline_to_pipe(pipe, ip) != 0) {
        ku_free(pipe, "rt_cline_brep: pipe");
        return;
    }
    rt_db_internal_init(&tmp);
    tmp.idb_major_type = 1;
    tmp.idb_type = ID_PIPE;
    tmp.idb_meth = &OBJ[ID_PIPE];
    tmp.idb_ptr = pipe;
    rt_pipe_brep(b, &tmp, tol);
    rt_db_free_internal(&tmp);
}
