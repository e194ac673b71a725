/*
 * gettime.cpp: the wall clock in microseconds and the process id.
 */
#include "ku/prog.h"

#include <time.h>

#include "plat_proc.h"

int64_t ku_gettime(void)
{
    struct timespec ts;

    if (clock_gettime(CLOCK_REALTIME, &ts) != 0)
        return 0;
    return (int64_t)ts.tv_sec * 1000000 + (int64_t)(ts.tv_nsec / 1000);
}

int ku_process_id(void)
{
    return ku_plat_getpid();
}
