/*
 * virer_test_util.h: helpers for the database tests: capturing the log,
 * catching fatal errors, and writing bytes out by hand.
 */
#ifndef VIRER_TEST_UTIL_H
#define VIRER_TEST_UTIL_H

#include <setjmp.h>
#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"

/* Collects every logged text while it lives. */
struct virer_log_capture {
    std::string text;
    static int hook(void *cd, const char *msg)
    {
        static_cast<virer_log_capture *>(cd)->text += msg;
        return 0;
    }
    virer_log_capture() { ku_log_add_hook(hook, this); }
    ~virer_log_capture() { ku_log_delete_hook(hook, this); }
    bool has(const std::string &s) const { return text.find(s) != std::string::npos; }
};

/* 1 when fn(arg) raised a fatal error, 0 when it returned.  No object
 * with a destructor lives across the jump. */
static inline int virer_is_fatal(void (*fn)(void *), void *arg)
{
    static thread_local struct ku_recovery_point rp;
    if (setjmp(rp.jb) == 0) {
        ku_recovery_arm(&rp);
        fn(arg);
        ku_recovery_disarm(&rp);
        return 0;
    }
    return 1;
}

/* Records the message of the last fatal error while it lives. */
struct virer_bomb_catch {
    std::string last;
    static int hook(void *cd, const char *msg)
    {
        static_cast<virer_bomb_catch *>(cd)->last = msg ? msg : "(null)";
        return 0;
    }
    virer_bomb_catch() { ku_hook_add(&ku_bomb_hooks, hook, this); }
    ~virer_bomb_catch() { ku_hook_delete(&ku_bomb_hooks, hook, this); }
};

typedef std::vector<uint8_t> virer_bytes;

/* The bytes of an external, for comparisons. */
static inline virer_bytes virer_ext_bytes(const struct ku_external *ext)
{
    return virer_bytes(ext->ext_buf, ext->ext_buf + ext->ext_nbytes);
}

/* An external viewing (not owning) the given bytes. */
static inline struct ku_external virer_ext_view(const virer_bytes &b)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_nbytes = b.size();
    e.ext_buf = const_cast<uint8_t *>(b.data());
    return e;
}

#endif /* VIRER_TEST_UTIL_H */
