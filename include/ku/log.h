/*
 * log.h: hook lists and the library's one logging channel.
 *
 * A zero-filled ku_hook_list is a valid empty list; hooks stay in order of
 * registration.  ku_log hands each formatted message to the log hooks, or,
 * with none registered (or when a hook itself logs), writes it whole to
 * stderr (stdout when that fails) under KU_SEM_SYSCALL.  The log hooks are
 * called on one thread at a time, under the semaphore "KU_SEM_LOG": a hook
 * must not wait for another thread that logs.
 */
#ifndef KU_LOG_H
#define KU_LOG_H

#include <stddef.h>
#include <stdio.h>
#include "korvid_export.h"

KORVID_BEGIN_C

struct ku_vls;

/* A hook receives its client data and the text; its result is ignored. */
typedef int (*ku_hook_t)(void *clientdata, const char *text);

struct ku_hook {
    ku_hook_t hookfunc;
    void *clientdata;
};

struct ku_hook_list {
    size_t size;           /* hooks in use */
    size_t capacity;       /* slots allocated in hooks[] */
    struct ku_hook *hooks; /* null while capacity is 0 */
};

#define KU_HOOK_LIST_INIT_ZERO                                                                     \
    {                                                                                              \
        0, 0, NULL                                                                                 \
    }

/* Hook-list operations; each does nothing when list is null. */
void ku_hook_add(struct ku_hook_list *list, ku_hook_t hookfunc, void *clientdata);
void ku_hook_call(struct ku_hook_list *list, const char *text);
/* Removes every entry whose function and client data both match. */
void ku_hook_delete(struct ku_hook_list *list, ku_hook_t hookfunc, void *clientdata);

/* Formats with the library's engine (ku_vls_vprintf, so %V is accepted),
 * indents after each newline of the format and delivers the text: to the
 * log hooks, one caller at a time, except a message logged by a hook on
 * its own thread, which goes to the standard streams.  Returns the length
 * of the formatted text; 0 for a null or empty format. */
KORVID_EXPORT int ku_log(const char *fmt, ...);

KORVID_EXPORT void ku_log_add_hook(ku_hook_t hookfunc, void *clientdata);
void ku_log_delete_hook(ku_hook_t hookfunc, void *clientdata);

/* Adds delta to the log indent; the indent never drops below 0. */
void ku_log_indent_delta(int delta);
/* Appends as many spaces as the current log indent to vls. */
void ku_log_indent_vls(struct ku_vls *vls);

/* Line-buffers stream with a 2048-byte buffer; a null stream is ignored. */
void ku_setlinebuf(FILE *stream);

KORVID_END_C

#endif /* KU_LOG_H */
