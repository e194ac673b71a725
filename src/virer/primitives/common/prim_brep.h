/*
 * primitives/common/prim_brep.h: the boundary representation of a shape
 * made through its own tessellation: the shape tessellates into a model of
 * its own, which the non-manifold converter turns into B-rep faces.
 *
 * Invariant: the temporary model and record are released on every
 * return; a tessellation that fails adds nothing to the caller's B-rep.
 * Private to the library.
 */
#ifndef VIRER_PRIMITIVES_COMMON_PRIM_BREP_H
#define VIRER_PRIMITIVES_COMMON_PRIM_BREP_H

struct kg_tess_tol;
struct kn_tol;
struct model;
struct nmgregion;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}

/* A tessellation slot: 0 with *r a region of m, anything else a failure. */
typedef int (*prim_brep_tess_fn)(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                                 const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* ip's record tessellated by tess (tessellation tolerance absolute 0,
 * relative 0.01, normal 0, distance tolerance tol) into a new model
 * through a temporary record that borrows ip's, then converted by
 * rt_nmg_brep onto the caller's *b (appended).  A null b or *b (logged
 * by rt_brep_conv_target), or a tessellation that fails or makes no
 * region (logged "<who>: the tessellation failed: no boundary
 * representation made\n"), leaves *b as it was.  tol null: the default
 * tolerance. */
void prim_brep_from_tess(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol,
                         prim_brep_tess_fn tess, const char *who);

#endif /* VIRER_PRIMITIVES_COMMON_PRIM_BREP_H */
