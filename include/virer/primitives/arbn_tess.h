/*
 * virer/primitives/arbn_tess.h: the tessellation slot of the plane-bounded
 * polyhedron and its loop sorting (primitives/arbn/arbn_tess.cpp).
 *
 * Invariant: a tessellation that returns 0 has made one region of one
 * shell in the model, one face per plane that bounds the solid, vertices
 * shared between faces and every face turned outward; on failure the
 * model is left as it was.
 */
#ifndef VIRER_PRIMITIVES_ARBN_TESS_H
#define VIRER_PRIMITIVES_ARBN_TESS_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct model;
struct nmgregion;
struct rt_arbn_internal;
struct rt_db_internal;

/* One edge of a face: the canonical indices of its two vertex records. */
struct arbn_edge_pair {
    int v[2];
};

/* Result of the tessellation when it fails (with a message). */
#define RT_ARBN_TESS_FAIL (-1)

/* 0, or RT_ARBN_TESS_FAIL for a face with more edges than planes, edges
 * that do not close into a loop or a face whose plane cannot be fitted
 * (then the region made is killed and *r is null).  ttol is not used. */
int rt_arbn_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kg_tess_tol *ttol, const struct kn_tol *tol);

/* Chains every face's edge list (edges[f], counts[f] entries, one list per
 * plane of aip) into a loop in place, each edge starting where the one
 * before ends: 0, or -1 when a face's edges do not close. */
int Sort_edges(struct arbn_edge_pair **edges, const int *counts,
               const struct rt_arbn_internal *aip);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ARBN_TESS_H */
