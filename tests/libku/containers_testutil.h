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
#include "kt_fatal.h"

namespace kct {

using kt::LogCapture;
using kt::raises_fatal;

} // namespace kct

#endif
