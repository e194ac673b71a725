/*
 * voziva/nmg_visit.h: the one generic depth-first walk of the topology,
 * calling optional hooks from a constant table of 25 slots.
 *
 * The walk collects and changes nothing; shared records are reached once
 * per use.  Re-entrant.
 */
#ifndef VOZIVA_NMG_VISIT_H
#define VOZIVA_NMG_VISIT_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

typedef void (*nmg_visit_fn)(uint32_t *rec, void *state, int after);
typedef void (*nmg_visit_fu_fn)(uint32_t *rec, void *state, int after, struct ku_list *vlfree);

struct nmg_visit_handlers {
    nmg_visit_fn bef_model;
    nmg_visit_fn aft_model;
    nmg_visit_fn bef_region;
    nmg_visit_fn aft_region;
    nmg_visit_fn vis_region_a;
    nmg_visit_fn bef_shell;
    nmg_visit_fn aft_shell;
    nmg_visit_fn vis_shell_a;
    nmg_visit_fu_fn bef_faceuse;
    nmg_visit_fu_fn aft_faceuse;
    nmg_visit_fn vis_face;
    nmg_visit_fn vis_face_g;
    nmg_visit_fn bef_loopuse;
    nmg_visit_fn aft_loopuse;
    nmg_visit_fn vis_loop;
    nmg_visit_fn vis_loop_g;
    nmg_visit_fn bef_edgeuse;
    nmg_visit_fn aft_edgeuse;
    nmg_visit_fn vis_edge;
    nmg_visit_fn vis_edge_g;
    nmg_visit_fn bef_vertexuse;
    nmg_visit_fn aft_vertexuse;
    nmg_visit_fn vis_vertexuse_a;
    nmg_visit_fn vis_vertex;
    nmg_visit_fn vis_vertex_g;
};

/* Walks everything below the model, region, shell, faceuse, loopuse,
 * edgeuse or vertexuse at magicp, calling the table's non-null hooks; any
 * other start record is fatal ("nmg_visit()\n"). */
void nmg_visit(uint32_t *magicp, const struct nmg_visit_handlers *htab, void *state,
               struct ku_list *vlfree);

KORVID_END_C

#endif /* VOZIVA_NMG_VISIT_H */
