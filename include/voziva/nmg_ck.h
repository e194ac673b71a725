/*
 * voziva/nmg_ck.h: the verifiers of a non-manifold model.
 *
 * The walk is written once, as a core that stops at the first broken
 * invariant and describes it in a struct nmg_vfault without raising (for
 * models built from outside bytes); the nmg_v* functions run the same core
 * and raise what it found: the lines it would log, then the fatal error.
 */
#ifndef VOZIVA_NMG_CK_H
#define VOZIVA_NMG_CK_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

#define NMG_VFAULT_TEXT 2048

/* The first broken invariant a verification met. */
struct nmg_vfault {
    const char *msg;               /* the fatal message */
    const void *bad_ptr;           /* record that failed its magic check, */
    uint32_t bad_magic;            /*   the magic it should carry */
    const char *bad_name;          /*   and its type name; null otherwise */
    const struct ku_list *list;    /* list that failed its ring check, */
    const char *list_label;        /*   its label */
    uint32_t list_magic;           /*   and its element magic; null otherwise */
    const struct loopuse *dump_lu; /* broken loop the raising form dumps */
    char text[NMG_VFAULT_TEXT];    /* lines logged before the message */
    size_t len;
};

/* Cores: 0 when sound, -1 with *f describing the first fault. */
int nmg_vregion_core(const struct model *m, struct nmg_vfault *f);
int nmg_vsshell_core(const struct shell *s, const struct nmgregion *r, struct nmg_vfault *f);

/* Raising forms: return when sound, else log and raise the fault. */
void nmg_vregion(const struct model *m);
void nmg_vshell(const struct ku_list *hp, const struct nmgregion *r);
void nmg_vsshell(const struct shell *s, const struct nmgregion *r);
void nmg_vfu(const struct ku_list *hp, const struct shell *s);
void nmg_vface(const struct face *f, const struct faceuse *fu);
void nmg_vlu(const struct ku_list *hp, const uint32_t *up);
void nmg_veu(const struct ku_list *hp, const uint32_t *up);
void nmg_vedge(const struct edge *e, const struct edgeuse *eup);
void nmg_vvu(const struct vertexuse *vu, const uint32_t *up);

/* Magic checks only (closure is not tested); always 0 when they return. */
int nmg_check_radial(const struct edgeuse *eu, const struct kn_tol *tol);
int nmg_ck_closed_surf(const struct shell *s, const struct kn_tol *tol);
int nmg_ck_closed_region(const struct nmgregion *r, const struct kn_tol *tol);

/* Spot checks (ck_spot.cpp). */

/* The edgeuse lists of cklu and of its mate: a vertex loop, a first edgeuse
 * not linked back to the head or an edgeuse of another parent is fatal; a
 * neighbour not linking back is logged (caption s) with a dump. */
void nmg_ck_lueu(const struct loopuse *cklu, const char *s);
/* No loop of fu has a single edgeuse, or two successive edgeuses starting
 * at one vertex (or one vertexuse); fatal otherwise; returns 0. */
int nmg_ck_face_worthless_edges(const struct faceuse *fu);
/* vp is used in fu1 and in fu2 and lies strictly within tol->dist of both
 * outward planes; fatal otherwise. */
void nmg_ck_v_in_2fus(const struct vertex *vp, const struct faceuse *fu1, const struct faceuse *fu2,
                      const struct kn_tol *tol);
/* Logs every vertex of r lying tol->dist or more from the outward plane of
 * an OT_SAME face using it, and every such face without geometry. */
void nmg_ck_vs_in_region(const struct nmgregion *r, struct ku_list *vlfree,
                         const struct kn_tol *tol);

KORVID_END_C

#endif /* VOZIVA_NMG_CK_H */
