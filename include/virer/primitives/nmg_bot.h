/*
 * virer/primitives/nmg_bot.h: a non-manifold shell copied into a new
 * triangle mesh record (bot/nmg_bot.cpp).
 *
 * Invariant: the mesh is a solid, counter-clockwise mesh whose vertex i is
 * entry i of the shell's vertex table and whose faces follow the OT_SAME
 * loops of the shell's faces; the shell is triangulated in place first.
 */
#ifndef VIRER_PRIMITIVES_NMG_BOT_H
#define VIRER_PRIMITIVES_NMG_BOT_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct ku_list;
struct kn_tol;
struct rt_bot_internal;
struct shell;

/* A new mesh record holding the triangles of s (triangulated first), or
 * NULL with a message when a face has no OT_SAME use, a loop is still not
 * a triangle or no triangle is left (a flat object, wires only).  vlfree:
 * the vector-list free list for the model code. */
struct rt_bot_internal *nmg_bot(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_NMG_BOT_H */
