/*
 * voziva/nmg_class.h: where a point or a loop lies relative to a loop of
 * the same face, the crack test of one edgeuse, and the names of the class
 * codes and the class lists a boolean records them in.
 *
 * Read-only queries.  Class codes describe the face's area as bounded by
 * the one loop asked about: for an outer loop (OT_SAME) "in" means inside
 * it, for a hole (OT_OPPOSITE) "in" means outside the hole.  Refused
 * arguments are fatal through ku_bomb.
 */
#ifndef VOZIVA_NMG_CLASS_H
#define VOZIVA_NMG_CLASS_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* Class codes (values fixed). */
#define NMG_CLASS_Unknown    -1
#define NMG_CLASS_AinB       0
#define NMG_CLASS_AonBshared 1
#define NMG_CLASS_AonBanti   2
#define NMG_CLASS_AoutB      3

/* ---- Class names and class lists (class_codes.cpp) ---- */

/* The class lists of one boolean: eight byte arrays of one flag per
 * structure index; arrays 0 to 3 classify shell A's elements against shell
 * B, 4 to 7 B's against A, each group indexed by the class code. */
#define NMG_CLASSLIST_COUNT 8
#define NMG_CLASSLIST_B     4 /* first list of shell B's group */

/* The constant name of a class code or class-list index: "Unknown" for
 * -1, "onAinB" .. "outAonB" for 0 to 7, "*BAD*CLASS*" for anything else. */
const char *nmg_class_name(int class_no);
/* The constant name of a point classification ("NMG_CLASS_AinB",
 * "NMG_CLASS_AonBshared", "NMG_CLASS_AonBanti", "NMG_CLASS_AoutB"), for
 * traces; "NMG_CLASS_Unknown" for any other value. */
const char *nmg_class_code_name(int c);

/* Eight zeroed arrays of m->maxindex bytes into classlist. */
void nmg_classlist_alloc(char *classlist[NMG_CLASSLIST_COUNT], const struct model *m);
/* Frees the eight arrays and nulls the slots (null slots are skipped). */
void nmg_classlist_free(char *classlist[NMG_CLASSLIST_COUNT]);

/* ---- Point against a face, a loop, an edge (pt_fu.cpp) ---- */

/* Callbacks for the edges and vertices a classified point touches. */
typedef void (*nmg_pt_eu_func)(const struct edgeuse *eu, const point_t pt, void *priv, void *unused);
typedef void (*nmg_pt_vu_func)(const struct vertexuse *vu, const point_t pt, void *priv);

/* The state of one point query against one face or loop. */
struct fu_pt_info {
    uint32_t magic; /* NMG_FPI_MAGIC */
    const struct kn_tol *tol;
    const struct faceuse *fu;
    struct ku_list ve_dh; /* cached ve_dist records */
    plane_t norm;
    point_t pt;
    nmg_pt_eu_func eu_func;
    nmg_pt_vu_func vu_func;
    void *priv;
    int hits; /* callbacks: 0 never, 1 once per vertex and edge test, 2 every use */
};
#define NMG_FPI_MAGIC 12345678U

/* Vertex statuses of nmg_class_pt_vu. */
#define NMG_FPI_TOUCHED 27
#define NMG_FPI_MISSED  32768

/* pt (in fu's plane) against the OT_SAME faceuse fu, leaving out
 * ignore_lu and its mate: NMG_CLASS_AinB (inside or on the boundary) or
 * NMG_CLASS_AoutB.  eu_func / vu_func (may be null) are called, with priv,
 * for the edges and vertices pt touches as hits says.  With in_or_out_only
 * nothing touches.  A point off the plane is logged; more holes than outer
 * loops holding pt is fatal. */
int nmg_class_pnt_fu_except(const point_t pt, const struct faceuse *fu,
                            const struct loopuse *ignore_lu, nmg_pt_eu_func eu_func,
                            nmg_pt_vu_func vu_func, void *priv, int hits, int in_or_out_only,
                            struct ku_list *vlfree, const struct kn_tol *tol);

/* fpi's point against loop lu: a class code for the area lu bounds; a
 * point touching an edge is NMG_CLASS_AinB (in_or_out_only zero). */
int nmg_class_pnt_lu(const struct loopuse *lu, struct fu_pt_info *fpi, int in_or_out_only,
                     struct ku_list *vlfree);

/* pt against the corner of eu's loop at eu's start vertex: NMG_CLASS_AinB
 * or NMG_CLASS_AoutB, NMG_CLASS_Unknown when only cracks meet there. */
int nmg_class_pt_euvu(const point_t pt, const struct edgeuse *eu, const struct kn_tol *tol);

/* 1 when another edgeuse of eu's loop runs from eu's end vertex back to its
 * start vertex; 0 otherwise and for an edgeuse outside a loop. */
int nmg_eu_is_part_of_crack(const struct edgeuse *eu);

/* pt against the edge loop lu of a face, ignoring the uses of edge e_p (may
 * be null): NMG_CLASS_AonBshared when pt lies within dist of an edge,
 * else NMG_CLASS_AinB or NMG_CLASS_AoutB for the area lu bounds, judged at
 * the nearest edge or corner.  A point off the face's plane is logged.  A
 * one-vertex loop, a loop outside a face and (for a point outside the
 * loop's box) a loop neither OT_SAME nor OT_OPPOSITE are fatal. */
int nmg_class_pnt_lu_except(const point_t pt, const struct loopuse *lu, const struct edge *e_p,
                            struct ku_list *vlfree, const struct kn_tol *tol);

/* ---- Loop against a loop (class_loop.cpp) ---- */

/* lu1 against lu2 of the same face: NMG_CLASS_AinB, NMG_CLASS_AonBshared
 * (the same loop, or the same edges in either order), NMG_CLASS_AoutB, or
 * -1 when they are not in one face or cannot be told apart.  For a hole
 * lu2, "in" means inside the area the hole cuts out. */
int nmg_classify_lu_lu(const struct loopuse *lu1, const struct loopuse *lu2, struct ku_list *vlfree,
                       const struct kn_tol *tol);

/* The use of v in an edge of lu (or lu's lone vertexuse), or null. */
struct vertexuse *nmg_find_v_in_lu(const struct vertex *v, const struct loopuse *lu);

KORVID_END_C

#endif /* VOZIVA_NMG_CLASS_H */
