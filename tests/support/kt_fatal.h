/*
 * kt_fatal.h: what every test executable needs around the fatal-error path:
 * running code under a thread-local recovery point (and reading the fatal
 * message it raised), and collecting what ku_log writes.
 *
 * The frame that calls setjmp is the one the jump returns to, so the
 * strings living here survive; the code run under the point must keep no
 * object with a destructor alive across the call that fails.
 */
#ifndef KT_FATAL_H
#define KT_FATAL_H

#include <setjmp.h>

#include <string>

#include "ku/bomb.h"
#include "ku/log.h"

namespace kt {

inline int fatal_hook(void *cd, const char *t)
{
    *static_cast<std::string *>(cd) = t ? t : "";
    return 0;
}

/* True when fn() raised a fatal error.  Allocates nothing, so it also
 * serves tests that make the heap fail. */
template <class F> bool raises_fatal_quiet(F &&fn)
{
    struct ku_recovery_point rp;
    rp.magic = KU_RECOVERY_POINT_MAGIC;
    if (setjmp(rp.jb) == 0) {
        ku_recovery_arm(&rp);
        fn();
        ku_recovery_disarm(&rp);
        return false;
    }
    return true;
}

/* True when fn() raised a fatal error; its message then in *message. */
template <class F> bool raises_fatal(F &&fn, std::string *message = nullptr)
{
    if (!message)
        return raises_fatal_quiet(fn);
    message->clear();
    ku_hook_add(&ku_bomb_hooks, fatal_hook, message);
    bool fatal = raises_fatal_quiet(fn);
    ku_hook_delete(&ku_bomb_hooks, fatal_hook, message);
    return fatal;
}

/* 1 when fn(arg) raised a fatal error, 0 when it returned. */
inline int fatal_call(void (*fn)(void *), void *arg)
{
    return raises_fatal_quiet([&] { fn(arg); }) ? 1 : 0;
}

/* Collects every ku_log message while alive. */
struct LogCapture {
    std::string text;
    static int hook(void *cd, const char *t)
    {
        static_cast<LogCapture *>(cd)->text += t;
        return 0;
    }
    LogCapture()
    {
        ku_log_add_hook(hook, this);
    }
    ~LogCapture()
    {
        ku_log_delete_hook(hook, this);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
};

} // namespace kt

#endif /* KT_FATAL_H */
