/*
 * plat_mutex.cpp: recursive locks on POSIX threads.
 *
 * Invariant: a lock is usable only between ku_plat_rmutex_init and
 * ku_plat_rmutex_destroy.
 */
#include "plat_mutex.h"

int ku_plat_rmutex_init(struct ku_plat_rmutex *mx)
{
    pthread_mutexattr_t attr;
    int rc;

    if (pthread_mutexattr_init(&attr) != 0)
        return -1;
    rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0)
        rc = pthread_mutex_init(&mx->m, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc == 0 ? 0 : -1;
}

void ku_plat_rmutex_destroy(struct ku_plat_rmutex *mx)
{
    (void)pthread_mutex_destroy(&mx->m);
}

void ku_plat_rmutex_lock(struct ku_plat_rmutex *mx)
{
    (void)pthread_mutex_lock(&mx->m);
}

void ku_plat_rmutex_unlock(struct ku_plat_rmutex *mx)
{
    (void)pthread_mutex_unlock(&mx->m);
}
