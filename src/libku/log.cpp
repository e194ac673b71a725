/*
 * log.cpp: hook lists and ku_log.
 *
 * Invariants: a hook list's first `size` slots hold registered hooks in
 * order of registration and `size` <= `capacity`; log_indent is never
 * negative.  The log hooks run on one thread at a time, under the log
 * semaphore, so every message reaches them; the hook-call flag is the
 * calling thread's hold of that semaphore, so only a message logged from
 * inside a hook, on the hook's own thread, bypasses the hooks to the
 * standard streams (a hook that logs is not re-entered).  Being a hold, the
 * flag goes with the lock when a fatal error raised in a hook jumps to a
 * recovery point armed outside the hook call; the text being delivered is
 * then freed by the thread's next delivery.
 */
#include "ku/log.h"

#include <atomic>
#include <stdarg.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/malloc.h"
#include "ku/sem.h"
#include "ku/vls.h"
#include "plat_proc.h"

static struct ku_hook_list log_hooks = KU_HOOK_LIST_INIT_ZERO;
static std::atomic<int> log_hook_sem(0); /* 0 until the first hook call */
static std::atomic<int> log_indent(0);
static std::atomic<int> log_first_write(1);
static thread_local struct ku_vls log_delivering = KU_VLS_INIT_ZERO;

void ku_hook_add(struct ku_hook_list *list, ku_hook_t hookfunc, void *clientdata)
{
    if (!list)
        return;
    if (list->capacity == 0) {
        list->hooks = (struct ku_hook *)ku_malloc(sizeof(struct ku_hook), "first hook");
        list->capacity = 1;
        list->size = 0;
    } else if (list->size == list->capacity) {
        list->capacity *= 2;
        list->hooks = (struct ku_hook *)ku_realloc(
            list->hooks, list->capacity * sizeof(struct ku_hook), "resize hooks");
    }
    list->hooks[list->size].hookfunc = hookfunc;
    list->hooks[list->size].clientdata = clientdata;
    list->size++;
}

void ku_hook_call(struct ku_hook_list *list, const char *text)
{
    size_t i;

    if (!list)
        return;
    for (i = 0; i < list->size; i++) {
        if (list->hooks[i].hookfunc)
            (void)list->hooks[i].hookfunc(list->hooks[i].clientdata, text);
    }
}

void ku_hook_delete(struct ku_hook_list *list, ku_hook_t hookfunc, void *clientdata)
{
    size_t i = 0;

    if (!list)
        return;
    while (i < list->size) {
        struct ku_hook *h = &list->hooks[i];
        if (h->hookfunc == hookfunc && h->clientdata == clientdata) {
            memmove(h, h + 1, (list->size - i - 1) * sizeof(*h));
            list->size--;
        } else {
            i++;
        }
    }
}

void ku_log_add_hook(ku_hook_t hookfunc, void *clientdata)
{
    ku_hook_add(&log_hooks, hookfunc, clientdata);
}

void ku_log_delete_hook(ku_hook_t hookfunc, void *clientdata)
{
    ku_hook_delete(&log_hooks, hookfunc, clientdata);
}

void ku_log_indent_delta(int delta)
{
    int cur = log_indent.load();
    long next = (long)cur + delta;

    if (next < 0)
        next = 0;
    if (next > INT32_MAX)
        next = INT32_MAX;
    log_indent.store((int)next);
}

void ku_log_indent_vls(struct ku_vls *vls)
{
    KU_CK_VLS(vls);
    ku_vls_spaces(vls, (size_t)log_indent.load());
}

void ku_setlinebuf(FILE *stream)
{
    if (!stream)
        return;
    if (setvbuf(stream, NULL, _IOLBF, 2048) != 0)
        ku_plat_perror("ku_setlinebuf");
}

/* Number of the semaphore that serialises the hook calls, registered on
 * first use (registration is idempotent, so racing first calls agree). */
static unsigned log_hook_semaphore(void)
{
    int n = log_hook_sem.load(std::memory_order_acquire);

    if (n == 0) {
        n = ku_semaphore_register("KU_SEM_LOG");
        log_hook_sem.store(n, std::memory_order_release);
    }
    return (unsigned)n;
}

/* 1 when the calling thread is inside the log hooks. */
static int log_in_hook(void)
{
    int n = log_hook_sem.load(std::memory_order_acquire);

    return n != 0 && ku_semaphore_held((unsigned)n) > 0;
}

/* One whole message onto stream under KU_SEM_SYSCALL; 1 when it got there.
 * The stream's error flag decides, not only the call results: once the
 * stream's buffer exists, a line-buffered write to a closed descriptor
 * can count the item as written and leave nothing for fflush to fail on,
 * and only the error flag tells the message was lost. */
static int log_write(FILE *stream, const char *text, size_t len)
{
    int ok;

    ku_semaphore_acquire(KU_SEM_SYSCALL);
    clearerr(stream);
    ok = fwrite(text, len, 1, stream) == 1;
    if (fflush(stream) != 0 || ferror(stream))
        ok = 0;
    if (!ok)
        clearerr(stream);
    ku_semaphore_release(KU_SEM_SYSCALL);
    return ok;
}

/* Hands text to the log hooks under the log semaphore.  The text is
 * parked in the thread's log_delivering while the hooks run: when a fatal
 * error in a hook jumps out, the next delivery of the thread frees it. */
static void log_deliver(struct ku_vls *text)
{
    unsigned sem = log_hook_semaphore();

    ku_semaphore_acquire(sem);
    ku_vls_free(&log_delivering);
    log_delivering = *text;
    *text = KU_VLS_INIT_ZERO;
    ku_hook_call(&log_hooks, ku_vls_addr(&log_delivering));
    ku_vls_free(&log_delivering);
    ku_semaphore_release(sem);
}

/* The standard streams' path: stderr, else stdout, else fatal. */
static void log_to_streams(struct ku_vls *output)
{
    const char *text = ku_vls_addr(output);
    size_t len = ku_vls_strlen(output);
    int ok = 0;

    if (log_first_write.exchange(0))
        ku_setlinebuf(stderr);
    if (len == 0)
        return;
    if (stderr)
        ok = log_write(stderr, text, len);
    if (!ok && stdout)
        ok = log_write(stdout, text, len);
    if (!ok) {
        ku_semaphore_acquire(KU_SEM_SYSCALL);
        ku_plat_perror("fwrite failed");
        ku_semaphore_release(KU_SEM_SYSCALL);
        ku_vls_free(output);
        ku_bomb("ku_log: write error");
    }
}

int ku_log(const char *fmt, ...)
{
    struct ku_vls newfmt = KU_VLS_INIT_ZERO;
    struct ku_vls output = KU_VLS_INIT_ZERO;
    const char *use = fmt;
    int indent;
    size_t len;
    va_list ap;

    if (!fmt || !*fmt)
        return 0;

    indent = log_indent.load();
    if (indent > 0) {
        const char *p;
        for (p = fmt; *p; p++) {
            ku_vls_putc(&newfmt, *p);
            if (*p == '\n')
                ku_vls_spaces(&newfmt, (size_t)indent);
        }
        use = ku_vls_addr(&newfmt);
    }

    va_start(ap, fmt);
    ku_vls_vprintf(&output, use, ap);
    va_end(ap);
    ku_vls_free(&newfmt);
    len = ku_vls_strlen(&output);

    if (log_hooks.size > 0 && !log_in_hook())
        log_deliver(&output);
    else
        log_to_streams(&output);

    ku_vls_free(&output);
    return (int)len;
}
