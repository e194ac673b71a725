/*
 * kon_valid_memo.h: a memo of the contents an object's evaluation last
 * found valid (its key: the doubles its validity test reads) with what was
 * derived from them (a unit axis), so each evaluation compares the key
 * instead of testing and deriving again.  The members are public and may
 * change at any time, so a memo answers only for the exact bits it holds.
 *
 * Invariant: nodes are immutable once published through the object's
 * atomic head; a newer node links the older ones, which stay alive until
 * the object frees the chain (its destructor), so a reader on another
 * thread never sees a node freed or half written.  At most
 * KON_VALID_MEMO_DEPTH nodes per object: past that the full test runs.
 */
#ifndef KON_VALID_MEMO_H
#define KON_VALID_MEMO_H

#include <atomic>
#include <cstring>
#include <new>

namespace kon {

enum { KON_VALID_MEMO_KEY = 20, KON_VALID_MEMO_DERIVED = 6, KON_VALID_MEMO_DEPTH = 8 };

struct kon_valid_memo {
    double key[KON_VALID_MEMO_KEY];
    double derived[KON_VALID_MEMO_DERIVED];
    int n = 0;
    int depth = 0;
    const kon_valid_memo *prev = nullptr;
};

/* The newest node of head when its key is key[0..n) bit for bit, else
 * null. */
inline const kon_valid_memo *kon_valid_memo_find(const std::atomic<const void *> &head,
                                                 const double *key, int n)
{
    const kon_valid_memo *m = static_cast<const kon_valid_memo *>(head.load(std::memory_order_acquire));
    if (!m || m->n != n || std::memcmp(m->key, key, sizeof(double) * (size_t)n) != 0)
        return nullptr;
    return m;
}

/* Publishes key[0..n) (found valid by the full test) with derived[0..d);
 * nothing when the sizes do not fit, the chain is full, memory is short
 * or another thread published first. */
inline void kon_valid_memo_add(std::atomic<const void *> &head, const double *key, int n,
                               const double *derived, int d)
{
    if (n < 0 || n > KON_VALID_MEMO_KEY || d < 0 || d > KON_VALID_MEMO_DERIVED)
        return;
    const void *old = head.load(std::memory_order_acquire);
    const kon_valid_memo *prev = static_cast<const kon_valid_memo *>(old);
    if (prev && prev->depth + 1 >= KON_VALID_MEMO_DEPTH)
        return;
    kon_valid_memo *m = new (std::nothrow) kon_valid_memo;
    if (!m)
        return;
    std::memcpy(m->key, key, sizeof(double) * (size_t)n);
    if (d > 0)
        std::memcpy(m->derived, derived, sizeof(double) * (size_t)d);
    m->n = n;
    m->prev = prev;
    m->depth = prev ? prev->depth + 1 : 0;
    if (!head.compare_exchange_strong(old, m, std::memory_order_acq_rel))
        delete m;
}

/* Frees every node of head; only when no other thread can evaluate. */
inline void kon_valid_memo_free(std::atomic<const void *> &head)
{
    const kon_valid_memo *m = static_cast<const kon_valid_memo *>(head.exchange(nullptr));
    while (m) {
        const kon_valid_memo *p = m->prev;
        delete m;
        m = p;
    }
}

} // namespace kon

#endif /* KON_VALID_MEMO_H */
