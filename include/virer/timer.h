/*
 * virer/timer.h: the process-wide interval timer of the engine: processor
 * time and calendar time since the last rt_prep_timer.
 *
 * Invariant: one timer per process, shared by every caller; unlocked.
 */
#ifndef VIRER_TIMER_H
#define VIRER_TIMER_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct ku_vls;

/* Record the processor clock and the calendar time. */
void rt_prep_timer(void);

/* Processor seconds since rt_prep_timer (at least 1e-5); the elapsed
 * seconds go to *elapsed when given, and vp (when given) gets
 * "<user> user + <cpu> sys in <elapsed> elapsed secs (<pct>%)". */
double rt_get_timer(struct ku_vls *vp, double *elapsed);

KORVID_END_C

#endif /* VIRER_TIMER_H */
