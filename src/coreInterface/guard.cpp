/*
 * guard.cpp: the call guard, the database lock and the interface's
 * one-time set-up.
 *
 * Invariant: Run's own frame changes no local after setjmp, so both of its
 * return paths read only what was there before the jump; RunSerialized
 * releases exactly the hold it took.
 */
#include "coreInterface/guard.h"

#include <setjmp.h>

#include <mutex>

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/sem.h"
#include "virer/rtg.h"

namespace KORVID {
namespace guard {

bool Run(Body body, void *context)
{
    struct ku_recovery_point rp;
    if (setjmp(rp.jb) == 0) {
        ku_recovery_arm(&rp);
        body(context);
        ku_recovery_disarm(&rp);
        return true;
    }
    return false;
}

/* Number of the database lock, registered on first use. */
static unsigned guard_database_lock()
{
    static const unsigned number = (unsigned)ku_semaphore_register("KORVID_SEM_DATABASES");
    return number;
}

bool RunSerialized(Body body, void *context)
{
    unsigned lock = guard_database_lock();
    ku_semaphore_acquire(lock);
    bool ran = Run(body, context);
    ku_semaphore_release(lock);
    return ran;
}

/* The log hook that keeps the library's text off the standard streams. */
static int guard_return_zero(void *, const char *)
{
    return 0;
}

static std::once_flag guard_once;

static void guard_set_up()
{
    Guarded([&] {
        (void)rt_vlfree(); /* sets up the shared free list; keeps one already set */
        ku_log_add_hook(guard_return_zero, nullptr);
    });
}

void SetUpOnce()
{
    std::call_once(guard_once, guard_set_up);
}

} // namespace guard
} // namespace KORVID
