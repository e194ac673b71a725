/*
 * kg/tess_tol.h: the tessellation tolerance handed to plotting and
 * tessellating routines.
 *
 * Invariant: a live record carries KG_TESS_TOL_MAGIC; abs <= 0 and rel
 * outside (0, 1) mean "not given" to the readers of the record.
 */
#ifndef KG_TESS_TOL_H
#define KG_TESS_TOL_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/magic.h"

KORVID_BEGIN_C

struct kg_tess_tol {
    uint32_t magic; /* KG_TESS_TOL_MAGIC */
    double abs;     /* absolute distance; 0 means none */
    double rel;     /* relative to the object's size */
    double norm;    /* normal angle, radians; 0 means none */
};

#define KG_CK_TESS_TOL(_p) KU_CK_MAGIC(_p, KG_TESS_TOL_MAGIC, "kg_tess_tol")

KORVID_END_C

#endif /* KG_TESS_TOL_H */
