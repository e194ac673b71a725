/*
 * containers_testutil.h: log capture and fatal-error recovery shared by the
 * container and parallel tests.
 */
#ifndef KORVID_TESTS_CONTAINERS_TESTUTIL_H
#define KORVID_TESTS_CONTAINERS_TESTUTIL_H

#include <setjmp.h>

#include <string>

#include "ku/bomb.h"
#include "ku/log.h"

namespace kct {

/* Collects every ku_log message while alive. */
struct LogCapture {
    std::string text;
    static int hook(void *cd, const char *t)
    {
        static_cast<LogCapture *>(cd)->text += t;
        return 0;
    }
    LogCapture() { ku_log_add_hook(hook, this); }
    ~LogCapture() { ku_log_delete_hook(hook, this); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
};

inline int fatal_hook(void *cd, const char *t)
{
    *static_cast<std::string *>(cd) = t ? t : "";
    return 0;
}

/*
 * Runs fn under a thread-local recovery point.  True when fn raised a
 * fatal error (its message then in *message).  fn must hold no object with
 * a destructor in its own frame.
 */
template <class F>
bool raises_fatal(F &&fn, std::string *message = nullptr)
{
    std::string msg;
    ku_hook_add(&ku_bomb_hooks, fatal_hook, &msg);
    volatile bool fatal = false;
    struct ku_recovery_point rp;
    if (setjmp(rp.jb) == 0) {
        ku_recovery_arm(&rp);
        fn();
        ku_recovery_disarm(&rp);
    } else {
        fatal = true;
    }
    ku_hook_delete(&ku_bomb_hooks, fatal_hook, &msg);
    if (message)
        *message = msg;
    return fatal;
}

}  // namespace kct

#endif
