#!/usr/bin/env bash
# Prints the test sources whose tests start a thread, one a line, relative
# to tests/: the list a ThreadSanitizer build compiles (tests/thread_tests.txt).
#
#   scripts/thread_tests.sh [BUILD-DIR]     # a built Release tree, default build/test-release
#
# Every test program runs once with a preloaded pthread_create that marks
# its output; a test whose output holds the mark started a thread, directly
# or through the library, and its source file is listed.  Threads started
# only under other inputs than the tests' are not seen: keep a source in
# the list by hand when its test reaches workers some other way.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/test-release}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/mark.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>
int pthread_create(pthread_t *t, const pthread_attr_t *a, void *(*f)(void *), void *arg)
{
    static int (*next)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    if (!next)
        next = (int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *))dlsym(
            RTLD_NEXT, "pthread_create");
    fflush(stdout);
    if (write(1, "@@thread@@\n", 11) < 0) {
    }
    return next(t, a, f, arg);
}
C
cc -shared -fPIC -O2 -o "$work/mark.so" "$work/mark.c" -ldl

# Test name -> started a thread, per program.
for exe in "$build"/tests/test_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  (cd "$build/tests" && VIRER_CACHE=off LD_PRELOAD="$work/mark.so" "$exe" > "$work/$name.out" 2>/dev/null) || true
  awk '/^\[ RUN      \]/ { t = $4 } /^@@thread@@/ && t != "" { print t; t = "" }
       /^\[ +(OK|FAILED|SKIPPED) +\]/ { t = "" }' "$work/$name.out" |
    sed -E 's#^[^/.]*/##; s#\..*##' | sort -u > "$work/$name.suites"
  dir=${name#test_}
  dir=${dir/virer_primitives/virer/primitives}
  while read -r suite; do
    grep -rlE "^(TEST|TEST_F|TEST_P|TYPED_TEST)\(\s*$suite\s*," "$here/tests/$dir" |
      { if [ "$dir" = virer ]; then grep -v '/virer/primitives/'; else cat; fi; }
  done < "$work/$name.suites"
done | sed "s#^$here/tests/##" | sort -u
