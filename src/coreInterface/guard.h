/*
 * guard.h: the object interface's call guard, the one way the interface
 * calls into the procedural layers.
 *
 * Guarded(body) runs body under a recovery point of the calling thread
 * (ku_recovery_arm, thread-local, so application threads never share one)
 * and returns true when body ran to its end, false when a fatal error
 * (ku_bomb) inside it jumped back.  Recovery points nest: the enclosing
 * point is saved when an inner one is armed and is back in force when the
 * inner one ends, on either path.
 *
 * Invariant: the fatal path is a long jump, which runs no destructors, so
 * a body holds no object with a non-trivial destructor and calls nothing
 * that does (procedural records and functions only).  Application code
 * runs inside a body only as the ray engine's hit callback; every library
 * call it makes through the interface runs under a nested body of its own,
 * so no jump crosses its frames, and its exceptions are caught before they
 * reach the engine.  Values a body sets for the caller are written through
 * references, never kept in the body's own locals.
 */
#ifndef COREINTERFACE_GUARD_H
#define COREINTERFACE_GUARD_H

namespace KORVID {
namespace guard {

typedef void (*Body)(void *context);

/* Run body(context) under a fresh recovery point: true when it returned,
 * false after a fatal error inside it. */
bool Run(Body body, void *context);

template <typename F> inline bool Guarded(const F &body)
{
    return Run([](void *c) { (*static_cast<const F *>(c))(); }, const_cast<F *>(&body));
}

/* Run, holding the interface's database lock for the body.  The database
 * layers keep process-wide state without locks of their own (the pool of
 * directory entries and the single-thread resource, the region colour
 * table, the spare free-map nodes, the one record that read-only opens of
 * a file share), so opening, tree loading, preparation, writing, release
 * and closing run one at a time across all databases; ray shooting and
 * reading objects do not take the lock.  The lock is recursive and is
 * taken before the recovery point is armed and given back after it ends,
 * so a fatal error inside never leaves it held. */
bool RunSerialized(Body body, void *context);

template <typename F> inline bool Serialized(const F &body)
{
    return RunSerialized([](void *c) { (*static_cast<const F *>(c))(); }, const_cast<F *>(&body));
}

/* Make the one-time set-up of the interface (log hook, vector-list free
 * list); safe to call from several threads at once. */
void SetUpOnce();

} // namespace guard
} // namespace KORVID

#endif /* COREINTERFACE_GUARD_H */
