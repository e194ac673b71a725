/*
 * vlist_free.cpp: the locked splices of the shared vector-list free list.
 *
 * Invariant: the lock guards RTG.rtg_vlfree alone and is held only for a
 * few pointer moves, never across a library call.
 */
#include "vlist_free.h"

#include <mutex>

#include "guard.h"
#include "kn/vlist.h"
#include "ku/list.h"
#include "virer/rtg.h"

namespace KORVID {
namespace vlist_free {

static std::mutex vlist_free_lock;

/* Moves every member of from to the end of to (from left empty). */
static void vlist_free_splice(ku_list *to, ku_list *from)
{
    if (ku_list_is_empty(from))
        return;
    ku_list *first = from->forw, *last = from->back;
    first->back = to->back;
    to->back->forw = first;
    last->forw = to;
    to->back = last;
    ku_list_init(from);
}

kn_vlist *Take()
{
    guard::SetUpOnce();
    std::lock_guard<std::mutex> hold(vlist_free_lock);
    ku_list *fl = &RTG.rtg_vlfree;
    if (ku_list_is_empty(fl))
        return nullptr;
    ku_list *e = fl->forw;
    ku_list_dequeue(e);
    return (kn_vlist *)e;
}

void Give(ku_list *head)
{
    guard::SetUpOnce();
    std::lock_guard<std::mutex> hold(vlist_free_lock);
    vlist_free_splice(&RTG.rtg_vlfree, head);
}

void Borrow(ku_list *local)
{
    guard::SetUpOnce();
    ku_list_init(local);
    std::lock_guard<std::mutex> hold(vlist_free_lock);
    vlist_free_splice(local, &RTG.rtg_vlfree);
}

void Lock()
{
    guard::SetUpOnce();
    vlist_free_lock.lock();
}

void Unlock()
{
    vlist_free_lock.unlock();
}

} // namespace vlist_free
} // namespace KORVID
