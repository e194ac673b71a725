/*
 * voziva/nmg_pr.h: diagnostic dumps of non-manifold records to ku_log.
 *
 * Printers only read the model.
 */
#ifndef VOZIVA_NMG_PR_H
#define VOZIVA_NMG_PR_H

#include "voziva/nmg.h"

KORVID_BEGIN_C

/* Logs "%s%8s orientation\n" with the prefix as passed and the code's
 * word ("SAME", ..., "BOGUS!!!"). */
void nmg_pr_orient(int orientation, const char *h);

KORVID_END_C

#endif /* VOZIVA_NMG_PR_H */
