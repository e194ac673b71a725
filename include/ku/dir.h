/*
 * dir.h: the directories the library works with (installation root and
 * its standard sub-directories, home, cache, configuration, temporary and
 * current directories), paths composed from them, directory listings by
 * pattern, and the running program's own path.
 *
 * Paths use '/' as separator and are limited to KU_MAXPATHLEN bytes.
 * ku_dir and ku_korvid_root return static buffers that the next call
 * overwrites; they are not for concurrent use.
 */
#ifndef KU_DIR_H
#define KU_DIR_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include "korvid_export.h"

KORVID_BEGIN_C

/*
 * Arguments of ku_dir: one of these codes, or a path component (any other
 * pointer).  The list ends with KU_DIR_END (a null pointer: pass it, not a
 * plain 0, since a variadic 0 is an int).
 */
#define KU_DIR_END         ((const char *)0)
#define KU_DIR_CWD         ((const char *)(uintptr_t)1)  /* current directory */
#define KU_DIR_INITIAL_CWD ((const char *)(uintptr_t)2)  /* current when the library was loaded */
#define KU_DIR_BIN         ((const char *)(uintptr_t)3)  /* root "/bin" */
#define KU_DIR_LIB         ((const char *)(uintptr_t)4)  /* root "/lib" */
#define KU_DIR_LIBEXEC     ((const char *)(uintptr_t)5)  /* root "/libexec" */
#define KU_DIR_INCLUDE     ((const char *)(uintptr_t)6)  /* root "/include" */
#define KU_DIR_SHARE       ((const char *)(uintptr_t)7)  /* root "/share" */
#define KU_DIR_SHARE_DOC   ((const char *)(uintptr_t)8)  /* root "/share/doc" */
#define KU_DIR_SHARE_MAN   ((const char *)(uintptr_t)9)  /* root "/share/man" */
#define KU_DIR_TEMP        ((const char *)(uintptr_t)10) /* temporary directory */
#define KU_DIR_HOME        ((const char *)(uintptr_t)11) /* home directory */
#define KU_DIR_CACHE       ((const char *)(uintptr_t)12) /* per-user cache directory */
#define KU_DIR_CONFIG      ((const char *)(uintptr_t)13) /* home "/.config" */
#define KU_DIR_EXE_EXT     ((const char *)(uintptr_t)14) /* executable suffix (empty here) */
#define KU_DIR_LIB_EXT     ((const char *)(uintptr_t)15) /* shared-library suffix ".so" */

/* Compose a path from codes and components: each directory or component
 * is joined with one '/' (none when the path so far is empty or ends with
 * one); the suffix codes append without separator.  Returns result (the
 * path cut to size) when size is not 0 and the path is not empty, else the
 * static buffer holding the path. */
char *ku_dir(char *result, size_t size, ...);
char *ku_vdir(char *result, size_t size, va_list args);

/* The installation root joined with wanted (when not null or empty), in a
 * static buffer; null when no candidate holds it (reported unless quiet).
 * Candidates: $KORVID_ROOT ("." when set but empty), the directory above
 * the one holding the program, the build-time installation path, ".". */
const char *ku_korvid_root(const char *wanted, int quiet);

/* Write the directory into result (at most size bytes) and return result;
 * a null result or size 0 returns result untouched.  They never fail: at
 * worst "." (temporary), "/" (home) or a cache path below those. */
char *ku_dir_temp(char *result, size_t size);
char *ku_dir_home(char *result, size_t size);
char *ku_dir_cache(char *result, size_t size);

/* Number of entries of dir whose names match the shell pattern (null or
 * empty matches everything, "." and ".." included).  When list is not
 * null, *list receives a new null-terminated array of copies of the names
 * in ascending byte order, as many as the result; the caller frees the
 * names and the array.  A directory that cannot be read has 0 entries. */
size_t ku_file_list(const char *dir, const char *pattern, char ***list);

/* Full path of the running program.  Returns its length in bytes (without
 * the terminating zero); it is written only when buffer holds length + 1
 * bytes, and then *dirlen (when given) receives the position of the last
 * '/'.  -1 when the path cannot be found. */
int ku_executable_path(char *buffer, size_t capacity, size_t *dirlen);

KORVID_END_C

#endif /* KU_DIR_H */
