/*
 * primitives/metaball/mc_mesh.h: the marching-cubes surface as an index
 * mesh, between the lattice walk that finds it (mc_lattice.cpp) and the
 * shell built from it (mc_mesh.cpp).  Private to the library.
 *
 * Invariant: every crossing of a lattice edge, and every lattice corner a
 * crossing was moved onto, is one entry of pt[], made once, so triangles
 * of neighbouring cubes name their shared corners by the same index.
 * Each directed edge a->b of the kept triangles (flats included) is then
 * matched by as many b->a: the walk drops only triangles that name one
 * index twice, whose two real edges are such a pair.  A flat triangle
 * (three indices, but a corner within the tolerance of the opposite side:
 * a sliver beside a corner a crossing was moved onto) is held apart;
 * mending it puts that middle vertex into the one triangle edge running
 * opposite to its long side, or drops it with a mirror flat, and either
 * keeps the balance.  All storage is ku_ allocated and holds no
 * destructor, so a fatal error may pass through.
 */
#ifndef VIRER_PRIMITIVES_METABALL_MC_MESH_H
#define VIRER_PRIMITIVES_METABALL_MC_MESH_H

#include "kn/vmath.h"

struct kn_tol;
struct rt_metaball_internal;
struct shell;

/* A triangle in face order (the table's A, C, B); ins[e] is a vertex put
 * into its edge v[e] -> v[e + 1] (-1: none). */
struct mc_tri {
    long v[3];
    long ins[3];
};

struct mc_mesh {
    point_t *pt;
    long npt, cap_pt;
    struct mc_tri *tri;
    long ntri, cap_tri;
    struct mc_tri *flat; /* flat triangles, not in tri */
    long nflat, cap_flat;
    long mended;  /* flats mended into a neighbour or cancelled by a mirror */
    int unmended; /* 1 when a flat found no single edge to go into */
};

/* The walk's grid: n cubes a side from lo, of side side; crossings found
 * by bisection down to refine and moved onto a corner within snap. */
struct mc_grid {
    point_t lo;
    double side, refine, snap;
    long n;
};

/* Most triangles one table row holds. */
#define MC_MAX_TRIANGLES 5

/* Result of mc_lattice_walk besides 0. */
#define MC_TOO_MANY_TRIANGLES (-1) /* a table row of more than five */

void mc_mesh_init(struct mc_mesh *mesh);
void mc_mesh_free(struct mc_mesh *mesh);
/* Index of a new vertex at p. */
long mc_mesh_vertex(struct mc_mesh *mesh, const point_t p);
/* Appends the triangle a, b, c (face order) to the triangles, or to the
 * flats when flat is set. */
void mc_mesh_triangle(struct mc_mesh *mesh, long a, long b, long c, int flat);

/* Walks the n^3 cubes of g, the field of mb judged once per lattice
 * corner, into mesh: 0, or MC_TOO_MANY_TRIANGLES with a message. */
int mc_lattice_walk(struct mc_mesh *mesh, const struct mc_grid *g,
                    const struct rt_metaball_internal *mb, const struct kn_tol *tol);

/* Puts each flat's middle vertex into the triangle edge opposite to its
 * long side, or drops it with its mirror; sets mesh->unmended when some
 * flat has no such edge, or more than one. */
void mc_mesh_mend(struct mc_mesh *mesh);

/* The faces of mesh in s, sharing vertices and edges as the indices do;
 * a face whose geometry cannot be computed is killed.  The count made. */
int mc_mesh_build(struct shell *s, const struct mc_mesh *mesh, const struct kn_tol *tol);

#endif /* VIRER_PRIMITIVES_METABALL_MC_MESH_H */
