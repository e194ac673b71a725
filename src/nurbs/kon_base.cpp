/*
 * kon_base.cpp: the layer's one-time start.
 *
 * Invariant: the start runs once per process whatever the number of
 * threads calling it.
 */
#include "nurbs/kon_base.h"

#include <atomic>
#include <mutex>

namespace kon {

static std::once_flag kon_base_once;
static std::atomic<bool> kon_base_begun{ false };

void ON::Begin()
{
    /* Nothing of the layer needs process-wide set-up beyond the flag; the
       call is kept for the callers' usual start order. */
    std::call_once(kon_base_once, [] { kon_base_begun.store(true); });
}

bool ON::IsBegun()
{
    return kon_base_begun.load();
}

} // namespace kon
