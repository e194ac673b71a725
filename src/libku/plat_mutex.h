/*
 * plat_mutex.h: the platform's recursive lock, as the semaphores use it.
 *
 * A ku_plat_rmutex may be entered again by the thread that holds it and
 * must be left as often as it was entered.
 */
#ifndef KU_PLAT_MUTEX_H
#define KU_PLAT_MUTEX_H

#include <pthread.h>

struct ku_plat_rmutex {
    pthread_mutex_t m;
};

/* 0 on success, negative when the platform refused. */
int ku_plat_rmutex_init(struct ku_plat_rmutex *mx);
void ku_plat_rmutex_destroy(struct ku_plat_rmutex *mx);
void ku_plat_rmutex_lock(struct ku_plat_rmutex *mx);
void ku_plat_rmutex_unlock(struct ku_plat_rmutex *mx);

#endif /* KU_PLAT_MUTEX_H */
