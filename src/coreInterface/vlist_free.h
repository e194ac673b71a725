/*
 * vlist_free.h: the interface's locked access to the library's one free
 * list of vector-list blocks (RTG's), which every vector list and every
 * plot takes from and gives back to.
 *
 * Invariant: the free list is touched only under its lock, and only by
 * relinking (a whole chain moves in one splice); nothing under the lock
 * can reach the fatal path.  Callers that hand the library a free list of
 * their own (a plot, a copy) borrow the shared one whole and give back
 * what is left.  Private to the interface.
 */
#ifndef COREINTERFACE_VLIST_FREE_H
#define COREINTERFACE_VLIST_FREE_H

struct ku_list;
struct kn_vlist;

namespace KORVID {
namespace vlist_free {

/* The first free block, unlinked, or null when there is none. */
kn_vlist *Take();

/* Moves every block of the list at head (a ku_list head) to the end of
 * the free list; head is left empty. */
void Give(ku_list *head);

/* Makes local (any head, set up here) the whole free list, which is left
 * empty; Give(local) hands back what is unused. */
void Borrow(ku_list *local);

/* Hold (Lock) and give back (Unlock) the free list's lock around library
 * code that takes from the shared list directly (the plot slots).  Taken
 * outside any guard, given back after it; nothing of vlist_free may be
 * called in between. */
void Lock();
void Unlock();

} // namespace vlist_free
} // namespace KORVID

#endif /* COREINTERFACE_VLIST_FREE_H */
