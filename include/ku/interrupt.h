/*
 * interrupt.h: holding back the interactive interrupt signal (SIGINT)
 * while a database write is in progress.
 *
 * Deferral nests; the outermost restore reinstates the handler that was in
 * force before the first suspend and re-raises an interrupt caught in
 * between.  The state is process-wide and unlocked: it belongs to the
 * thread that writes the database.
 */
#ifndef KU_INTERRUPT_H
#define KU_INTERRUPT_H

#include "korvid_export.h"

KORVID_BEGIN_C

/* Start (or nest) deferral: 0 on success, 1 when the handler could not be
 * installed. */
int ku_suspend_interrupts(void);

/* End one level of deferral: 0 when done, 1 when there was no deferral to
 * end or the saved handler could not be reinstated. */
int ku_restore_interrupts(void);

/* Nesting depth and interrupts caught in the current deferral. */
int ku_interrupts_depth(void);
int ku_interrupts_caught(void);

KORVID_END_C

#endif /* KU_INTERRUPT_H */
