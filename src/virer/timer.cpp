/*
 * timer.cpp: the engine's process-wide interval timer: the C library's
 * processor clock and the calendar time recorded at rt_prep_timer.
 *
 * Invariant: processor ticks are converted with CLOCKS_PER_SEC, the rate
 * of the clock that produced them, never a fixed platform rate.
 */
#include "virer/timer.h"

#include <time.h>

#include "ku/vls.h"

#define TIMER_MIN_SECS 1e-5

static clock_t timer_clock0;
static time_t timer_time0;

void rt_prep_timer(void)
{
    timer_clock0 = clock();
    (void)time(&timer_time0);
}

double rt_get_timer(struct ku_vls *vp, double *elapsed)
{
    clock_t now = clock();
    time_t tnow;
    (void)time(&tnow);

    double cpu = (double)(now - timer_clock0) / (double)CLOCKS_PER_SEC;
    double user = cpu < TIMER_MIN_SECS ? TIMER_MIN_SECS : cpu;
    double real = difftime(tnow, timer_time0);
    if (real < TIMER_MIN_SECS)
        real = user;
    if (elapsed)
        *elapsed = real;
    if (vp) {
        KU_CK_VLS(vp);
        ku_vls_printf(vp, "%g user + %g sys in %g elapsed secs (%g%%)", user, cpu, real,
                      user / real * 100.0);
    }
    return user;
}
