/*
 * brep_prep.h: the prepared state of a B-rep solid (the B-rep, one
 * surface tree per face under a common root, the solid and plate-mode
 * settings) and the routines that make and release it, on a B-rep of the
 * geometry layer and the engine's solid record.
 *
 * Invariant: a brep_specific owns its B-rep, its root node (whose children
 * are the face trees' roots, so every node is released once, with the
 * root) and its face trees (each released without its root); the face
 * trees are indexed by face and also hung on the faces' user values.
 */
#ifndef BREP_PREP_H
#define BREP_PREP_H

#include "brep_surface_tree.h"
#include "nurbs/kon_brep.h"
#include "virer/primitives/brep_ray.h"

struct soltab;
struct rt_i;
struct rt_db_internal;
struct kn_tol;
struct ku_attribute_value_set;

/* Depth limit and distance tolerance of the face trees of a preparation. */
#define BREP_PREP_DEPTH_LIMIT 8
#define BREP_PREP_TREE_TOL    0.005

/* Version of the face trees in a prepared-state stream: bumped with every
   change to what the tree building makes (the surface and curve trees,
   their limits and budget), so that cached trees of an older build are
   refused and prepared afresh rather than traced as they were.
   1: surface trees stop splitting at their node budget. */
#define BREP_STREAM_TREES_VERSION 1

/* Results of the preparation routines. */
#define BREP_PREP_OK   0
#define BREP_PREP_FAIL (-1)

struct brep_specific {
    kon::ON_Brep *brep;        /* owned */
    bv_node *bv_root;          /* owned; children: the face trees' roots */
    face_bv_tree **face_trees; /* owned, one per face (m_F count at build) */
    int face_tree_count;
    int is_solid;                /* valid and a closed, oriented manifold */
    int plate_mode;              /* valid but not closed: hits become plates */
    int plate_mode_nocos;        /* thickness taken along the ray unchanged */
    double plate_mode_thickness; /* never negative, always finite */
};

/* Reads "_plate_mode_thickness" (its absolute value; 0 when absent, when
   anything follows the number, when out of range or not finite) and
   "_plate_mode_nocos" ("1" sets the flag) from the attribute set; both
   outputs 0 when the set is not initialised.  Does nothing when an
   argument is null. */
void rt_brep_read_plate_mode(double *thickness, int *nocos,
                             const struct ku_attribute_value_set *avs);

/* 1 when every element of the B-rep names only elements, curves and
   surfaces inside their tables (or none, -1) and sits at its own index. */
int rt_brep_indices_in_tables(const kon::ON_Brep &brep);

/* Builds the root and the face trees on ncpu workers (0: as many as the
   engine allows); BREP_PREP_OK, or BREP_PREP_FAIL with a message ("NULL
   Brep", "Empty Brep", or a face whose seed point cannot be evaluated). */
int rt_brep_build_face_trees(struct brep_specific *bs, size_t ncpu);

/* The solid and plate decisions over bs->brep (not null): is_solid for a
   valid closed B-rep; plate mode, with the attributes from avs, for a
   valid open one when is_type_brep.  An invalid B-rep gets its validity
   report on stderr and passes only while its indexes stay inside their
   tables.  BREP_PREP_OK, or BREP_PREP_FAIL with a message. */
int rt_brep_prep_modes(struct brep_specific *bs, int is_type_brep,
                       const struct ku_attribute_value_set *avs);

/* The solid's box from root's, widened on every side by tol's distance
   (null tol, or less than 1e-77: by 1e-77), and its bounding spheres. */
void rt_brep_prep_box(struct soltab *stp, const bv_node *root, const struct kn_tol *tol);

/* Prepares stp over brep, which it takes over (deleted on every path,
   with the state on failure through rt_brep_free): is_type_brep selects
   plate mode for valid open B-reps, attributes come from avs (may be
   null), the box widening from tol (null: none but 1e-77).
   BREP_PREP_OK or BREP_PREP_FAIL. */
int rt_brep_prep_solid(struct soltab *stp, kon::ON_Brep *brep, int is_type_brep,
                       const struct ku_attribute_value_set *avs, const struct kn_tol *tol,
                       size_t ncpu);


#endif /* BREP_PREP_H */
