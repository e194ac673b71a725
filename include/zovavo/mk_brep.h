/*
 * zovavo/mk_brep.h: the boundary-representation writer: a copy of a
 * caller's NURBS B-rep stored as a B-rep object through a write handle
 * (src/zovavo/brep.cpp).  A C++ header: the B-rep is the NURBS layer's
 * class.
 *
 * Invariant: the caller's B-rep is copied, never taken over; a writer
 * that fails stores nothing.
 */
#ifndef ZOVAVO_MK_BREP_H
#define ZOVAVO_MK_BREP_H

#include "korvid_export.h"

namespace kon {
class ON_Brep;
}

KORVID_BEGIN_C

struct rt_wdb;

/* Store a copy of brep under name: the store's result (0, or negative);
 * MK_FAIL (-1), with a message and nothing stored, for a null B-rep or
 * a copy that fails. */
KORVID_EXPORT int mk_brep(struct rt_wdb *wdbp, const char *name, const kon::ON_Brep *brep);

KORVID_END_C

#endif /* ZOVAVO_MK_BREP_H */
