// Helpers shared by the numeric tests: log capture, fatal-error capture and
// the tolerances used throughout.
#ifndef KN_TEST_SUPPORT_H
#define KN_TEST_SUPPORT_H

#include <setjmp.h>
#include <string>

#include "ku/bomb.h"
#include "ku/log.h"
#include "kn/tol.h"
#include "kt_fatal.h"

namespace kntest {

// The library's default tolerance.
inline kn_tol default_tol()
{
    kn_tol t = KN_TOL_INIT_DEFAULT;
    return t;
}

// A tolerance whose fields are powers of two, so that boundaries can be hit
// exactly: dist 2^-10, dist_sq 2^-20.
inline kn_tol exact_tol()
{
    kn_tol t = { KN_TOL_MAGIC, 0.0009765625, 0.00000095367431640625, 1.0 / 1048576.0,
                 1.0 - 1.0 / 1048576.0 };
    return t;
}

// Collects everything logged while it lives.
class LogCapture {
  public:
    LogCapture()
    {
        ku_log_add_hook(&LogCapture::hook, this);
    }
    ~LogCapture()
    {
        ku_log_delete_hook(&LogCapture::hook, this);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    const std::string &text() const
    {
        return text_;
    }
    void clear()
    {
        text_.clear();
    }

  private:
    static int hook(void *data, const char *msg)
    {
        static_cast<LogCapture *>(data)->text_ += msg;
        return 0;
    }
    std::string text_;
};

// Sets ku_debug bits for the scope, restoring the word afterwards.
class DebugBits {
  public:
    explicit DebugBits(uint32_t bits) : saved_(ku_debug)
    {
        ku_debug |= bits;
    }
    ~DebugBits()
    {
        ku_debug = saved_;
    }
    DebugBits(const DebugBits &) = delete;
    DebugBits &operator=(const DebugBits &) = delete;

  private:
    uint32_t saved_;
};

// Runs fn under a recovery point; true when it raised a fatal error.
template <class F> bool raises_fatal(F fn)
{
    return kt::raises_fatal(fn);
}

// The fatal message fn raised, or "(none)" when it returned normally.
template <class F> std::string fatal_message(F fn)
{
    std::string msg;
    return kt::raises_fatal(fn, &msg) ? msg : std::string("(none)");
}

} // namespace kntest

#endif
