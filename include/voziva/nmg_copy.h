/*
 * voziva/nmg_copy.h: copies of non-manifold structure: loops and faces
 * rebuilt in another shell with fresh records, and exact clones of whole
 * models or of two of their regions.
 *
 * The duplicators make their copies with the ordinary make operations, so
 * copies get new indices and new edges; a translation table, indexed by
 * the structure index of a source record, names the new vertex or edgeuse
 * standing for it.  A clone keeps every source record's index, list order
 * and link.  Refusals are fatal through ku_bomb; a model is edited by one
 * thread at a time.
 */
#ifndef VOZIVA_NMG_COPY_H
#define VOZIVA_NMG_COPY_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* A copy of lu in parent (a shell or a faceuse) with its mate; new edges
 * get lines, NURBS curves are not carried over.  With trans_tbl (at least
 * as long as the source model's maxindex), a vertex already translated is
 * reused and every new vertex, edgeuse and first edgeuse of an edge is
 * recorded; without it every vertex is new.  Returns the new loopuse. */
struct loopuse *nmg_dup_loop(struct loopuse *lu, uint32_t *parent, uint32_t **trans_tbl);

/* A copy of fu in s (of this or another model): its loops with their
 * orientations, its geometry as seen from fu, and the orientations of fu
 * and its mate.  Returns the new faceuse. */
struct faceuse *nmg_dup_face(struct faceuse *fu, struct shell *s);

/* A new model that is an exact copy of m: the same records by kind, the
 * same indices, maxindex and list orders, sharing no record or array with
 * m.  The manifold table is not copied.  An index outside 0 .. maxindex - 1
 * is fatal. */
struct model *nmg_clone_model(const struct model *m);

/* A new model holding exact copies of m's regions ra and rb (distinct, in
 * m's order; *ta and *tb their copies): what nmg_clone_model makes of
 * them, as it stands once the copies of m's other regions are killed.
 * Records ra or rb share with other regions (vertices, planes, lines) are
 * copied with only the uses of ra and rb.  Null, with nothing left
 * allocated, when an edge of ra or rb is also used by another region.  An
 * index of ra or rb outside 0 .. maxindex - 1 is fatal. */
struct model *nmg_clone_regions(const struct model *m, const struct nmgregion *ra,
                                const struct nmgregion *rb, struct nmgregion **ta,
                                struct nmgregion **tb);

KORVID_END_C

#endif /* VOZIVA_NMG_COPY_H */
