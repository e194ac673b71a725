/*
 * virer/primitives/brep_select.h: the selection slots of the B-rep row
 * (primitives/brep/brep_select.cpp): picking the control vertices of the
 * faces' NURBS surfaces nearest a ray, and moving picked ones.
 *
 * Invariant: a B-rep selection's item is a brep_selected_cvs payload that
 * names control vertices by indices (face, u, v), never by pointers into
 * the B-rep, so it stays meaningful while the topology is unchanged; the
 * payload owns its index array.
 */
#ifndef VIRER_PRIMITIVES_BREP_SELECT_H
#define VIRER_PRIMITIVES_BREP_SELECT_H

#include "korvid_export.h"
#include "virer/rt_selection.h"

KORVID_BEGIN_C

struct db_i;
struct rt_db_internal;

/* One control vertex: (u index, v index) of the NURBS surface of face
 * face_index. */
struct brep_cv_index {
    int face_index;
    int i;
    int j;
};

/* What a B-rep selection carries: count indices in cvs (ku_calloc'ed). */
struct brep_selected_cvs {
    int count;
    struct brep_cv_index *cvs;
};

/* A new set of the control vertices nearest the query's line (all at the
 * smallest distance from it, points of weight 0 left out), one per
 * selection, nearest the start first, equal distances in face, u, v
 * order; faces without a NURBS surface add none (a B-rep of plane faces
 * gives an empty set).  Null for a record without its B-rep or a B-rep
 * without faces.  Each selection goes back through the set's
 * free_selection (rt_brep_free_selection). */
struct rt_selection_set *rt_brep_find_selections(const struct rt_db_internal *ip,
                                                  const struct rt_selection_ray *query);

/* Applies op to the selected control vertices in payload order: 0 for a
 * move done or for RT_SELECTION_EDIT_NONE; -1 for another kind than
 * RT_SELECTION_EDIT_TRANSLATE, a record without its B-rep, a selection
 * without indices, a face index out of range (logged "%d is not a valid
 * face index\n"); else the first negative result of moving one vertex
 * (-1 bad surface, -2 not a NURBS surface, -3 no such vertex), the
 * vertices before it staying moved.  dbip is not used. */
int rt_brep_process_selection(struct rt_db_internal *ip, struct db_i *dbip,
                              const struct rt_selection *selection,
                              const struct rt_selection_edit *op);

/* Frees the payload with its indices, then the selection. */
void rt_brep_free_selection(struct rt_selection *s);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_BREP_SELECT_H */
