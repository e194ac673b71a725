/*
 * bool_internal.h: the work of the boolean drivers with the class arrays
 * owned by the caller, so that a recovery point around them can free what
 * a fatal error left allocated.
 */
#ifndef VOZIVA_BOOL_INTERNAL_H
#define VOZIVA_BOOL_INTERNAL_H

#include "voziva/nmg_bool.h"

/* nmg_bool with its class arrays in classlist (eight null slots on entry,
 * null again on return; allocated slots remain when a fatal error cut the
 * work short). */
struct shell *bool_shells_run(struct shell *sA, struct shell *sB, int oper, char **classlist,
                              struct ku_list *vlfree, const struct kn_tol *tol);

/* The unguarded boolean of regions rA and rB (see nmg_do_bool); rB is
 * killed only once the boolean of the shells has succeeded.  The caller
 * has checked that neither region holds two coinciding vertices
 * (nmg_region_v_unique).  fused and *fused_out: nmg_do_bool_fused's
 * bits on entry and on return. */
struct nmgregion *bool_shells_regions(struct nmgregion *rA, struct nmgregion *rB, int oper,
                                      int fused, int *fused_out, char **classlist,
                                      struct ku_list *vlfree, const struct kn_tol *tol);

/* Joins each vertex of sA with its twin in sB (bool_twins.cpp): a vertex
 * of sB under two tolerances away, inside an edge of sA at the first while
 * the first lies inside an edge of sB at it, the two edges not parallel.
 * sA's vertex keeps its place; returns the number of pairs joined. */
int bool_join_twins(struct shell *sA, struct shell *sB, struct ku_list *vlfree,
                    const struct kn_tol *tol);

/* ---- Debug output of the driver (bool_debug.cpp); bits of nmg_debug ---- */

#define BOOL_DEBUG_VERIFY 0x40 /* structure checks and the re-fuse */
#define BOOL_DEBUG_TRACE 0x80  /* shell printouts, dangling counts; with 0x10, plots */

/* Bit 0x40: the model verified. */
void bool_debug_verify(const struct model *m);
/* Bit 0x40: vertices, edges on vertices, faces and edges of the model
 * fused again, which must find nothing: a count is fatal, named for the
 * cracking (after_eval 0) or the evaluation. */
void bool_debug_refuse(struct model *m, int after_eval, struct ku_list *vlfree,
                       const struct kn_tol *tol);
/* Bit 0x40: r's shell list verified. */
void bool_debug_vshell(const struct nmgregion *r);
/* Bit 0x80: an input shell found open printed under name; with 0x10 also
 * drawn into "Unclosed.plot3". */
void bool_debug_open_shell(const struct shell *s, const char *name, struct ku_list *vlfree);
/* Bits 0x80 and 0x10: "shellA.plot3" and "shellB.plot3". */
void bool_debug_before_crack(const struct shell *sA, const struct shell *sB,
                             struct ku_list *vlfree);
/* Bit 0x80: both cut shells printed; with 0x10 "Cracked_Shells.plot3",
 * "isectA.plot3" and "isectB.plot3", else the line "check 2". */
void bool_debug_after_crack(const struct shell *sA, const struct shell *sB,
                            struct ku_list *vlfree, const struct kn_tol *tol);
/* Bit 0x80: s printed under heading, in brief when brief is set. */
void bool_debug_print(const struct shell *s, const char *heading, int brief);
/* Bit 0x80: text logged. */
void bool_debug_note(const char *text);
/* Bit 0x80: dangling faces of sA's region, of rB and of the model counted
 * before classification (after 0) or after the evaluation, each hit
 * logged; the counts decide nothing. */
void bool_debug_dangling(const struct shell *sA, const struct nmgregion *rB, int after,
                         struct ku_list *vlfree);
/* Bits 0x4 or 0x8: s in the classifier display under label (fresh
 * drawing), nmg_class_display_fresh set again afterwards. */
void bool_debug_show(const struct shell *s, char **classlist, int decoration, const char *label,
                     struct ku_list *vlfree);

#endif /* VOZIVA_BOOL_INTERNAL_H */
