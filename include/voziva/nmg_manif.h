/*
 * voziva/nmg_manif.h: the manifold table of a model: one flag byte per
 * structure index telling what kind of point set each element bounds.
 *
 * Bits are only ever OR-ed in (a region's entry is a copy of its last
 * shell's); bit 8 is never set.  The table is the caller's, or the model's
 * once stored in its manifolds field (nmg_km frees it there).
 */
#ifndef VOZIVA_NMG_MANIF_H
#define VOZIVA_NMG_MANIF_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

#define NMG_MANIFOLD_POINT   1  /* a shell's lone vertex */
#define NMG_MANIFOLD_WIRE    2  /* wire edges and loops */
#define NMG_MANIFOLD_SURFACE 4  /* dangling faces, sheets meeting a back side */
#define NMG_MANIFOLD_SOLID   16 /* the boundary of a solid */

/* Debug bit of nmg_debug tracing the classification. */
#define NMG_DEBUG_MANIF 0x4000000

/* A new table (maxindex bytes, nmg_calloc) classifying every shell of m;
 * each region's entry is its last shell's. */
char *nmg_manifolds(struct model *m);

/* Classifies s into tbl, or into a new table when tbl is null; returns the
 * table. */
char *nmg_shell_manifolds(struct shell *s, char *tbl);

/* 1 when some edge of fu has no other face of its shell around it (faces
 * already marked surface in tbl, when given, do not count), else 0. */
int nmg_dangling_face(const struct faceuse *fu, const char *tbl);

/* Paints colour c over the OT_SAME faceuses reachable from fu across
 * edges (dangling faces stepped over); sets paint_meaning[c] to 1 when the
 * set meets the back of a face.  An explicit stack bounds the depth. */
void nmg_paint_face(struct faceuse *fu, int32_t *paint_table, int32_t c, char *paint_meaning,
                    const char *tbl);

/* OR bits into the entries of the edgeuse, its edge, its start vertexuse
 * and that vertex (not its mate). */
void set_edge_manifold_bits(char *tbl, const struct edgeuse *eu, int bits);
/* The loopuse and its loop, then its vertexuse or every edgeuse. */
void set_loop_manifold_bits(char *tbl, const struct loopuse *lu, int bits);
/* The faceuse and its face, then every loopuse. */
void set_face_manifold_bits(char *tbl, const struct faceuse *fu, int bits);

KORVID_END_C

#endif /* VOZIVA_NMG_MANIF_H */
