/*
 * voziva/nmg_index.h: structure indices of a model as a whole: the index
 * of any record, renumbering, the census by kind with its table from index
 * to record, and the merge of two models.
 *
 * Every walk here visits a model in one order (regions, shells, faces with
 * their loops, edges and vertices, then wire loops, wire edges and the lone
 * vertex), so a record shared by several uses is first met at the same
 * place by each.  Refusals are fatal through ku_bomb; a model is edited by
 * one thread at a time.
 */
#ifndef VOZIVA_NMG_INDEX_H
#define VOZIVA_NMG_INDEX_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* The census of nmg_m_struct_count: distinct records by kind (the kinds
 * of a model's stored form, in that order), the model's maxindex, then
 * uses met. */
struct nmg_struct_counts {
    int32_t model;
    int32_t nmgregion;
    int32_t nmgregion_a;
    int32_t shell;
    int32_t shell_a;
    int32_t faceuse;
    int32_t face;
    int32_t face_g_plane;
    int32_t face_g_snurb;
    int32_t loopuse;
    int32_t loop;
    int32_t loop_g;
    int32_t edgeuse;
    int32_t edge;
    int32_t edge_g_lseg;
    int32_t edge_g_cnurb;
    int32_t vertexuse;
    int32_t vertexuse_a_plane;
    int32_t vertexuse_a_cnurb;
    int32_t vertex;
    int32_t vertex_g;
    int32_t maxindex_copy;
    int32_t face_edge_loops;    /* loopuses of faces that are loops of edges */
    int32_t face_loop_edgeuses; /* edgeuses in those */
    int32_t face_vertex_loops;  /* loopuses of faces of one vertex */
    int32_t wire_edge_loops;    /* wire loopuses of edges */
    int32_t wire_loop_edgeuses; /* edgeuses in those */
    int32_t wire_edgeuses;      /* wire edgeuses of shells */
    int32_t wire_vertex_loops;  /* wire loopuses of one vertex */
    int32_t lone_vertex_shells; /* shells with a lone vertexuse */
};

/* The index of the record p points at, told by its magic: an edgeuse's l2
 * link gives the edgeuse's; a list head -1; an unknown magic -2 (logged). */
int32_t nmg_index_of_struct(const uint32_t *p);

/* The largest index below m's regions (m's own excluded), or 0. */
int32_t nmg_find_max_index(const struct model *m);

/* Sets bit 31 of the index of m and of every record below it. */
void nmg_m_set_high_bit(struct model *m);

/* Renumbers m and every record below it densely from newindex in walk
 * order (a shared record at its first visit); maxindex becomes the next
 * free number.  A negative newindex is fatal after its log line. */
void nmg_m_reindex(struct model *m, long newindex);

/* Fills counts and returns a table of maxindex + 1 entries from index to
 * record (null where none), from nmg_calloc: free it with nmg_free.  An
 * index outside 0 .. maxindex is fatal. */
uint32_t **nmg_m_struct_count(struct nmg_struct_counts *counts, const struct model *m);

/* Renumbers m1 from 0 (and stops when m2 is m1), numbers m2 after it,
 * moves m2's regions in order to the tail of m1's list and frees m2. */
void nmg_merge_models(struct model *m1, struct model *m2);

KORVID_END_C

#endif /* VOZIVA_NMG_INDEX_H */
