/*
 * voziva/nmg_bool.h: the second half of a boolean of two cut shells: every
 * element of one shell classified against the other into the class lists
 * (class_vu_eu.cpp, class_lu_fu.cpp), then the action tables deciding
 * element by element what survives (bool_eval.cpp).
 *
 * Invariant: classification only writes the class lists; evaluation edits
 * shell A in place and consumes shell B.  Contradictions (an edge the
 * cutting missed, a loop crossing the other surface, a table code out of
 * range) are fatal through ku_bomb.
 */
#ifndef VOZIVA_NMG_BOOL_H
#define VOZIVA_NMG_BOOL_H

#include "voziva/nmg_class.h"

KORVID_BEGIN_C

struct kn_vlblock;

/* ---- Boolean operations and actions (bool_eval.cpp) ---- */

#define NMG_BOOL_SUB 1
#define NMG_BOOL_ADD 2
#define NMG_BOOL_ISECT 4

#define BACTION_KILL 1
#define BACTION_RETAIN 2
#define BACTION_RETAIN_AND_FLIP 3 /* named only: no table uses it */

/* The state of one evaluation. */
struct nmg_bool_state {
    struct shell *dest_shell;   /* shell A */
    struct shell *src_shell;    /* shell B */
    int is_a;                   /* 1 while shell A is evaluated */
    char **class_lists;         /* the eight class lists */
    const int *actions;         /* eight actions, by class-list index */
    const struct kn_tol *tol;
    struct ku_list *vlfree;
};

/* The constant action table of oper (NMG_BOOL_SUB, _ADD, _ISECT), or null
 * for any other code. */
const int *nmg_bool_actions(int oper);
/* The constant name of an action code: "BACTION_KILL", "BACTION_RETAIN",
 * "BACTION_RETAIN_AND_FLIP", "*undefined 0*", "*undefined 4*", and
 * "*undefined*" outside 0..4. */
const char *nmg_baction_name(int action);

/* Evaluates sA and sB (of one model, cut against each other and classified
 * into classlist) under oper and leaves the result in sA: for subtraction
 * sB is inverted first; what each table keeps stays, the rest goes, then
 * sB is joined into sA (sB is gone afterwards) and redundant structure is
 * removed.  An operation code other than 1, 2 or 4 is fatal ("bad
 * boolean\n"), as are the contradictions nmg_eval_shell finds. */
void nmg_evaluate_boolean(struct shell *sA, struct shell *sB, int oper, char **classlist,
                          struct ku_list *vlfree, const struct kn_tol *tol);

/* Applies bs's actions to shell s: face loops (faces left without loops
 * are killed), wire loops, wire edges, one-vertex loops, the lone vertex,
 * in this order, so loops demoted to wire edges are judged again by their
 * edges and demoted edges by their vertices. */
void nmg_eval_shell(struct shell *s, struct nmg_bool_state *bs);

/* The action for one loop, edge or vertex: the action of the first class
 * list of the shell's group (in, on-shared, on-anti-shared, out) holding
 * it; BACTION_RETAIN, logged, when none does. */
int nmg_eval_action(const uint32_t *element, const struct nmg_bool_state *bs);

/* Fatal when the face loop's Newell normal points against its faceuse's
 * outward normal by more than the perpendicular tolerance.  A loop of a
 * face without a plane passes. */
void nmg_ck_lu_orientation(const struct loopuse *lu, const struct kn_tol *tol);

/* Debug drawing of both shells of bs: "nmg_eval%d.plot3" (number) under
 * bits 0x200 and 0x10, the animation hook under bit 0x1. */
void nmg_eval_plot(const struct nmg_bool_state *bs, int number);

/* ---- A shell's elements against another shell (class_vu_eu.cpp,
 * class_lu_fu.cpp) ---- */

/* Point statuses of the element classifiers. */
#define INSIDE 32
#define ON_SURF 64
#define OUTSIDE 128

/* "INSIDE", "ON_SURF", "OUTSIDE", else "BOGUS_CLASS_STATUS". */
const char *nmg_class_status_name(int status);
/* Logs "%s has classification status %s\n". */
void nmg_print_class_status(const char *text, int status);

/* Every element of sA (faces with their loops, wire loops, wire edges, the
 * lone vertex) against sB, marked in classlist[0..3] (in, on-shared,
 * on-anti-shared, out; pass classlist + 4 for B against A).  The lists
 * double as a cache: a marked element is not classified again.  sA and sB
 * must be cut against each other and sB's boxes current (nmg_shell_a: its
 * face boxes pick the faces a point test tries); an edge whose ends
 * lie on opposite sides or a loop that crosses sB is fatal. */
void nmg_class_shells(struct shell *sA, struct shell *sB, char **classlist,
                      struct ku_list *vlfree, const struct kn_tol *tol);
/* The loops of fu against s, then fu's face: in when a loop is in, out
 * when all are out, on-shared when all are on, else in. */
void class_fu_vs_s(struct faceuse *fu, struct shell *s, char **classlist,
                   struct ku_list *vlfree, const struct kn_tol *tol);
/* The status of loop lu against s (lu outside s; fatal otherwise). */
int class_lu_vs_s(struct loopuse *lu, struct shell *s, char **classlist,
                  struct ku_list *vlfree, const struct kn_tol *tol);
/* The class code of lu against lu_ref, a loop of the other shell on the
 * same vertices: AonBshared or AonBanti when the faces lie on one side of
 * the shared edge, else in or out by the faces around lu's edges, or
 * NMG_CLASS_Unknown. */
int class_shared_lu(const struct loopuse *lu, const struct loopuse *lu_ref,
                    struct ku_list *vlfree, const struct kn_tol *tol);
/* The status of eu's edge against s: from its box, its end vertices, and
 * when both are on s, its uses, a matching edge of s or sample points. */
int class_eu_vs_s(struct edgeuse *eu, struct shell *s, char **classlist,
                  struct ku_list *vlfree, const struct kn_tol *tol);
/* The status of vu's vertex against s: on when s uses it, else by
 * nmg_class_pnt_s. */
int class_vu_vs_s(struct vertexuse *vu, struct shell *s, char **classlist,
                  struct ku_list *vlfree, const struct kn_tol *tol);
/* Moves lu's edges and vertices (a one-vertex loop's vertex) to newclass,
 * NMG_CLASS_AonBshared or NMG_CLASS_AonBanti; one already in or out, or any
 * other newclass, is fatal. */
void nmg_reclassify_lu_eu(struct loopuse *lu, char **classlist, int newclass);

/* ---- The boolean of two shells and of two regions (bool_shells.cpp,
 * bool_guard.cpp, bool_aux.cpp) ---- */

/* The boolean oper of shells sA and sB of one model, left in sA; sB is
 * gone afterwards.  Shells whose boxes (recomputed here) are apart by
 * more than dist are not cut: subtraction keeps A, union moves B's faces
 * into A, intersection empties A.  Otherwise both are fused, cut against
 * each other, classified and evaluated; wire loops and edges left in A
 * are killed.  When both inputs were closed a result with dangling faces
 * or open edges is fatal whatever the debug bits. */
struct shell *nmg_bool(struct shell *sA, struct shell *sB, int oper, struct ku_list *vlfree,
                       const struct kn_tol *tol);
/* Results of nmg_do_bool_status. */
#define NMG_BOOL_DONE 0
#define NMG_BOOL_FAILED -1

/* The boolean of regions rA and rB of one model under its own recovery
 * point (it nests inside any the caller holds).  NMG_BOOL_DONE: each
 * region's shells were joined into its first, which took part; rB is
 * killed and *result is rA, or null (rA killed too) when the result is
 * empty.  NMG_BOOL_FAILED, with a log line and *result untouched: two
 * vertices of one region coincide within tolerance, the regions are one or
 * of two models, oper is not 1, 2 or 4 (nothing changed in these cases),
 * or a fatal error stopped the boolean; both region records then still
 * exist, holding copies of the shells they held on entry in their order,
 * the model is renumbered from 0 and nmg_debug is as on entry.  The copy
 * of the model this needs is taken before the boolean starts. */
int nmg_do_bool_status(struct nmgregion *rA, struct nmgregion *rB, int oper,
                       struct nmgregion **result, struct ku_list *vlfree,
                       const struct kn_tol *tol);
/* Bits of nmg_do_bool_fused: rA, rB is a region a boolean of this model
 * returned (or took part in, whole-model fused), unchanged since; the
 * model's other regions are as the last boolean on it left them. */
#define NMG_BOOL_FUSED_A 1
#define NMG_BOOL_FUSED_B 2
#define NMG_BOOL_FUSED_MODEL 4
/* nmg_do_bool_status, told in *fused which regions come fused from a
 * boolean unchanged (the caller's promise; null: none): when the model
 * holds just the two, or the others are vouched for, the fuse steps then
 * skip the records of such regions away from the other operand, which
 * that boolean left fused; the results are the same.  On NMG_BOOL_DONE
 * *fused becomes NMG_BOOL_FUSED_A when the result is fused through (the
 * fuse ran, or the shortcut for shells apart kept only fused ones), else
 * 0; after a result fused through, the whole model is too when it was
 * before or the marks were 0. */
int nmg_do_bool_fused(struct nmgregion *rA, struct nmgregion *rB, int oper, int *fused,
                      struct nmgregion **result, struct ku_list *vlfree,
                      const struct kn_tol *tol);
/* Test-only: when set, nmg_do_bool_fused fuses the whole model as
 * nmg_do_bool_status does. */
extern int nmg_bool_whole_fuse;
/* Test-only: when set, the boolean of two regions keeps its copy for the
 * restore by cloning the whole model, not only the two regions. */
extern int nmg_bool_whole_clone;
/* nmg_do_bool_status's boolean, returning *result; a failure, after the
 * regions are restored, is the fatal error "nmg_do_bool(): boolean
 * failed, both regions restored\n". */
struct nmgregion *nmg_do_bool(struct nmgregion *rA, struct nmgregion *rB, int oper,
                              struct ku_list *vlfree, const struct kn_tol *tol);

/* Marks in lists 1 and 5 every vertex and edge of sA that sB uses. */
void nmg_classify_shared_edges_verts(struct shell *sA, struct shell *sB, char **classlist,
                                     struct ku_list *vlfree);
/* The number of OT_SAME faceuses under magic_p with an edge no other face
 * of their shell meets (faces marked surface in manifolds, when given,
 * excepted). */
int nmg_count_dangling_faces(const uint32_t *magic_p, const char *manifolds,
                             struct ku_list *vlfree);
/* The faceuse hook of nmg_count_dangling_faces. */
void nmg_dangling_fu_visit(uint32_t *rec, void *state, int after, struct ku_list *vlfree);
/* Kills pairs of face loops of s, in different faceuses, that run through
 * the same vertices in opposite directions (and faces they empty): each
 * edge loop of an OT_SAME faceuse, in list order, with the first later one
 * (only loops through its start vertex can be); stops when s is empty. */
void nmg_kill_opposed_loops(struct shell *s);
/* The number of open face edges under magic_p (no other face of the shell
 * at the edge); under bit 0x10 they are drawn into "%s.%p.pl". */
int nmg_plot_open_edges(const uint32_t *magic_p, const char *prefix, struct ku_list *vlfree);
/* Debug display of each outward face loop and each wire loop of s through
 * the classifier display, labelled "%s=%p" (str, loopuse). */
void nmg_show_shell_loops(const struct shell *s, char **classlist, int fresh, int decoration,
                          const char *str, struct ku_list *vlfree);

KORVID_END_C

#endif /* VOZIVA_NMG_BOOL_H */
