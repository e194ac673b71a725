/*
 * plat_signal.cpp: the signal layer on POSIX sigaction.
 *
 * Handlers are installed with SA_RESTART so that a deferred interrupt does
 * not make the interrupted file writes fail with EINTR.
 */
#include "plat_signal.h"

#include <string.h>

int ku_plat_signal_install(int sig, void (*handler)(int), struct ku_plat_sigsave *saved)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return sigaction(sig, &sa, &saved->act) == 0 ? 0 : -1;
}

int ku_plat_signal_reinstate(int sig, const struct ku_plat_sigsave *saved)
{
    return sigaction(sig, &saved->act, NULL) == 0 ? 0 : -1;
}

int ku_plat_signal_raise(int sig)
{
    return raise(sig) == 0 ? 0 : -1;
}
