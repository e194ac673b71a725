/*
 * db_pool.h: the lock of the process-wide pool of directory entries
 * (rt_uniresource's free entry list).
 *
 * Invariant: the pool changes only between db_pool_lock and
 * db_pool_unlock, so that databases opened, filled and closed on
 * different threads never take or give back an entry at the same time.
 */
#ifndef VIRER_DB_POOL_H
#define VIRER_DB_POOL_H

void db_pool_lock(void);
void db_pool_unlock(void);

#endif /* VIRER_DB_POOL_H */
