/*
 * plat_signal.h: installing a plain handler for one signal and putting a
 * saved disposition back (POSIX sigaction underneath).
 */
#ifndef KU_PLAT_SIGNAL_H
#define KU_PLAT_SIGNAL_H

#include <signal.h>

/* A saved disposition, opaque to callers. */
struct ku_plat_sigsave {
    struct sigaction act;
};

/* Install handler for sig, saving what it replaces in *saved.  0 or -1. */
int ku_plat_signal_install(int sig, void (*handler)(int), struct ku_plat_sigsave *saved);

/* Put the saved disposition back.  0 or -1. */
int ku_plat_signal_reinstate(int sig, const struct ku_plat_sigsave *saved);

/* Send sig to the calling thread.  0 or -1. */
int ku_plat_signal_raise(int sig);

#endif /* KU_PLAT_SIGNAL_H */
