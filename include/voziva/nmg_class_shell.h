/*
 * voziva/nmg_class_shell.h: where a point lies against a shell, and one
 * shell against another.
 *
 * Read-only queries; the shells' boxes must be current (nmg_shell_a).
 * The point test decides by the shell's box, then by the faces the point
 * lies on, then by rays cast from it in ten fixed directions, each judged
 * by its nearest hits on both sides of the point (nmg_class_ray_vs_shell).
 * Class codes are those of voziva/nmg_class.h.
 */
#ifndef VOZIVA_NMG_CLASS_SHELL_H
#define VOZIVA_NMG_CLASS_SHELL_H

#include "voziva/nmg_class.h"

KORVID_BEGIN_C

/* pt against shell s: NMG_CLASS_AinB, NMG_CLASS_AonBanti (on an OT_SAME
 * face, within dist of its plane and in or on it), NMG_CLASS_AoutB, or
 * NMG_CLASS_Unknown when no ray direction decides (the nearest hits on its
 * two sides disagree or tie).  With in_or_out_only non-zero the face test
 * is skipped and hits within dist of the point are ignored. */
int nmg_class_pnt_s(const point_t pt, const struct shell *s, int in_or_out_only,
                    struct ku_list *vlfree, const struct kn_tol *tol);

/* Shell s1 against s2: NMG_CLASS_AoutB when s1's box is not inside s2's,
 * else the first sample vertex of s1 that classifies in or out of s2
 * decides; NMG_CLASS_Unknown (-1) when every sample lies on s2 or none
 * decides. */
int nmg_classify_s_vs_s(const struct shell *s1, const struct shell *s2, struct ku_list *vlfree,
                        const struct kn_tol *tol);

/* Test-only: when set, the shell classification (nmg_class_shells) tests
 * each point by walking every face, without its face hierarchy and shared
 * ray table.  Results must not differ. */
extern int nmg_class_plain_loops;

/* Test-only: how many vertices this thread's shell classifications have
 * classed from a neighbour's class instead of by their own point test. */
long nmg_class_carried_count(void);

KORVID_END_C

#endif /* VOZIVA_NMG_CLASS_SHELL_H */
