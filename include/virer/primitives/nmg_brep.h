/*
 * virer/primitives/nmg_brep.h: a non-manifold model converted into a
 * boundary representation (primitives/nmg/nmg_brep.cpp), the last step of
 * every shape that converts through its tessellation.
 *
 * Invariant: a conversion either appends every face of the model to the
 * caller's B-rep or appends nothing (with a message saying why); the
 * model is only read, never consumed.
 */
#ifndef VIRER_PRIMITIVES_NMG_BREP_H
#define VIRER_PRIMITIVES_NMG_BREP_H

#include "korvid_export.h"

struct faceuse;
struct kn_tol;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}

/* Value of a translation-table entry without a B-rep element yet. */
#define RT_NMG_BREP_NONE (-2147483647)

/* Results of rt_nmg_brep_face. */
#define RT_NMG_BREP_FACE_OK      0
#define RT_NMG_BREP_FACE_NO_RECT (-1)

/* Every OT_SAME faceuse of ip's model (idb_ptr a struct model) becomes
 * planar trimmed B-rep faces, one per outer loop of the faceuse, on a flat
 * bilinear surface spanning the oriented rectangle around the vertices of
 * the face's plane geometry, the holes inside the outer loop that holds
 * them; vertices and straight edges are shared between faces as in the
 * model, every face's normal points along its faceuse's outward normal.
 * The faces go into a scratch B-rep that is appended to the caller's *b
 * only when every face converted: a null b or *b, a face whose geometry
 * is not a plane, or whose points give no rectangle, adds nothing and
 * logs why.  tol null: the default tolerance.  A bad magic number is
 * fatal. */
void rt_nmg_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

/* The faces of fu (an OT_SAME faceuse with planar geometry) added to b.
 * brepi, one int per index of fu's model (RT_NMG_BREP_NONE until a B-rep
 * element is made), maps vertex_g and edge indexes to B-rep vertices and
 * edges, so faces converted with one table share them.  RT_NMG_BREP_FACE_OK,
 * or RT_NMG_BREP_FACE_NO_RECT (logged) when the face's points admit no
 * bounding rectangle; b may then hold part of the face. */
int rt_nmg_brep_face(kon::ON_Brep *b, const struct faceuse *fu, const struct kn_tol *tol,
                     int *brepi);

#endif /* VIRER_PRIMITIVES_NMG_BREP_H */
