/*
 * unwind.h: the per-thread chain of "free this on a fatal error" records.
 *
 * A routine that holds a temporary table while it may reach ku_bomb
 * registers one record for it (ku_unwind_push, once per call, not per
 * element) and takes the record off again (ku_unwind_pop) when it frees the
 * table itself.  When ku_bomb jumps to a recovery point it first calls the
 * free routine of every record registered since that point was armed,
 * innermost first, while the frames holding the records and the tables
 * are still live; records older than the point stay registered.  A jump to
 * the exported ku_jmpbuf slot runs every record of the thread.
 *
 * Invariant: a thread's chain holds only records whose frames are live,
 * newest first.  Records are plain (no destructor); the chain is per
 * thread, so registering is a few stores and takes no lock.
 */
#ifndef KU_UNWIND_H
#define KU_UNWIND_H

#include "korvid_export.h"

KORVID_BEGIN_C

struct ku_unwind {
    struct ku_unwind *next; /* the record registered before this one */
    void (*fn)(void *arg);  /* frees what the record stands for */
    void *arg;
};

/* Registers u (caller-owned, live until popped) so that a fatal error
 * calls fn(arg).  fn must free, not raise, and touch nothing but what arg
 * names. */
void ku_unwind_push(struct ku_unwind *u, void (*fn)(void *arg), void *arg);

/* Takes u off the calling thread's chain without calling it; u need not
 * be the newest record.  Fatal when u is not registered. */
void ku_unwind_pop(struct ku_unwind *u);

/* The calling thread's newest record, or null. */
struct ku_unwind *ku_unwind_top(void);

/* Calls and takes off, newest first, every record registered after mark
 * (all of them when mark is null or no longer registered).  Each record
 * leaves the chain before its routine runs, so a routine that raises a
 * fatal error is not called again. */
void ku_unwind_run(struct ku_unwind *mark);

/* A free routine for a struct ku_ptbl (ku_ptbl_free). */
void ku_unwind_free_ptbl(void *tbl);

KORVID_END_C

#endif /* KU_UNWIND_H */
