/*
 * interrupt.cpp: interrupt deferral.
 *
 * Invariant: depth > 0 exactly while the deferral handler is installed, and
 * then saved holds the disposition that was in force before the first
 * suspend.  Nested suspends only count; they must not save again, or the
 * outermost restore would put the deferral handler itself back.
 */
#include "ku/interrupt.h"

#include <signal.h>

#include "libku/plat_signal.h"

static int intr_depth = 0;
static volatile sig_atomic_t intr_caught = 0;
static struct ku_plat_sigsave intr_saved;

static void intr_handler(int sig)
{
    (void)sig;
    intr_caught = intr_caught + 1;
}

int ku_suspend_interrupts(void)
{
    if (intr_depth > 0) {
        intr_depth++;
        return 0;
    }
    intr_caught = 0;
    if (ku_plat_signal_install(SIGINT, intr_handler, &intr_saved) != 0)
        return 1;
    intr_depth = 1;
    return 0;
}

int ku_restore_interrupts(void)
{
    if (intr_depth <= 0)
        return 1;
    if (intr_depth > 1) {
        intr_depth--;
        return 0;
    }
    if (ku_plat_signal_reinstate(SIGINT, &intr_saved) != 0)
        return 1;
    intr_depth = 0;
    if (intr_caught > 0) {
        intr_caught = 0;
        /* The interrupt takes effect now, under the application's handler. */
        ku_plat_signal_raise(SIGINT);
    }
    return 0;
}

int ku_interrupts_depth(void)
{
    return intr_depth;
}

int ku_interrupts_caught(void)
{
    return (int)intr_caught;
}
