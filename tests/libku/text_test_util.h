/*
 * text_test_util.h: helpers for the string and formatting tests: running a
 * call under a thread-local recovery point and reading what it wrote to
 * stderr.
 */
#ifndef TEXT_TEST_UTIL_H
#define TEXT_TEST_UTIL_H

#include <setjmp.h>
#include <string>

#include <gtest/gtest.h>

#include "ku/bomb.h"
#include "kt_fatal.h"
#include "ku/vls.h"

/* 1 when fn(arg) raised a fatal error, 0 when it returned. */
static inline int text_fatal(void (*fn)(void *), void *arg)
{
    return kt::fatal_call(fn, arg);
}

/* Text of a record as a std::string (for comparisons). */
static inline std::string text_of(const struct ku_vls *v)
{
    return std::string(ku_vls_addr(v), ku_vls_strlen(v));
}

/* Captures stderr around fn(arg); returns what was written. */
static inline std::string text_stderr(void (*fn)(void *), void *arg, int *fatal = nullptr)
{
    testing::internal::CaptureStderr();
    int f = text_fatal(fn, arg);
    fflush(stderr);
    if (fatal != nullptr)
        *fatal = f;
    return testing::internal::GetCapturedStderr();
}

#endif /* TEXT_TEST_UTIL_H */
