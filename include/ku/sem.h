/*
 * sem.h: numbered recursive semaphores, the library's only blocking lock.
 *
 * Numbers come from a name registry ("SEM_LOCK" is 1 and guards the
 * registry); any number below KU_SEM_MAX may be used without registration.
 * The utility library's eight names are registered at load, in the order of
 * the variables below, so KU_SEM_GENERAL is 2 ... KU_SEM_DIR is 9.
 * Each thread's holds are counted so that a fatal error can release them on
 * its way to a recovery point.
 */
#ifndef KU_SEM_H
#define KU_SEM_H

#include <stdint.h>
#include "korvid_export.h"

KORVID_BEGIN_C

#define KU_SEM_MAX         1024
#define KU_SEMAPHORE_MAGIC 0x6b757365U /* type name "ku_semaphore" */

/* Numbers of the utility library's semaphores (set by the load-time
 * initialiser). */
extern int KU_SEM_GENERAL;
extern int KU_SEM_SYSCALL;
extern int KU_SEM_KN_NOISE;
extern int KU_SEM_MAPPEDFILE;
extern int KU_SEM_THREAD;
extern int KU_SEM_MALLOC;
extern int KU_SEM_DATETIME;
extern int KU_SEM_DIR;

/* Number of name (1-based), registering it when new.  Names are compared by
 * content and not copied: they must live as long as the process. */
int ku_semaphore_register(const char *name);

/* Enter / leave semaphore number.  Number KU_SEM_MAX or above ends the
 * process with status 2. */
void ku_semaphore_acquire(unsigned int number);
void ku_semaphore_release(unsigned int number);

/* Make sure at least n table entries exist (0 means 1); above KU_SEM_MAX
 * ends the process with status 2. */
void ku_semaphore_init(unsigned int n);

/* Empty the registry and delete every lock (run at unload). */
void ku_semaphore_free(void);

/* How many times the calling thread holds semaphore number. */
uint32_t ku_semaphore_held(unsigned int number);

/* Copy the calling thread's hold counts of semaphores 0 .. max-1 into
 * counts; returns how many entries are meaningful (entries at and above the
 * result are 0). */
uint32_t ku_semaphore_holds_snapshot(uint32_t *counts, uint32_t max);

/* Release the calling thread's holds beyond counts[] (n entries; missing
 * entries count as 0).  counts null releases every hold of the thread. */
void ku_semaphore_release_holds(const uint32_t *counts, uint32_t n);

KORVID_END_C

#endif /* KU_SEM_H */
