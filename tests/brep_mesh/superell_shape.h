// The converted B-rep of the superellipsoid the mesher's exponent tests
// use: centre (1, -2, 3), semi-axes 4 along x, 2 along z and 3 along -y
// (+y when left-handed), each scaled by its own factor.
#ifndef BREP_MESH_SUPERELL_SHAPE_H
#define BREP_MESH_SUPERELL_SHAPE_H

#include "../virer/primitives/brep_conv_shapes.h"

#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/primitives/superell.h"

#include <cstring>

namespace kbmtest {

/* A new B-rep (the caller deletes it) of exponents n, e, the semi-axes
 * scaled by ra, rb, rc. */
inline kon::ON_Brep *superell_brep(double n, double e, bool left, double ra = 1, double rb = 1,
                                   double rc = 1)
{
    struct rt_superell_internal s;
    memset(&s, 0, sizeof s);
    s.magic = RT_SUPERELL_INTERNAL_MAGIC;
    KN_VSET(s.v, 1, -2, 3);
    KN_VSET(s.a, 4 * ra, 0, 0);
    KN_VSET(s.b, 0, 0, 2 * rb);
    KN_VSET(s.c, 0, (left ? 3 : -3) * rc, 0);
    s.n = n;
    s.e = e;
    PrimSolid shape(ID_SUPERELL, &s, sizeof s);
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    kon::ON_Brep *b = new kon::ON_Brep();
    kon::ON_Brep *passed = b;
    OBJ[ID_SUPERELL].ft_brep(&passed, &shape.in, &tol);
    return b;
}

} // namespace kbmtest

#endif
