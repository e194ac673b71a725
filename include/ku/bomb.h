/*
 * bomb.h: fatal errors, record checks, assertions and recovery points.
 *
 * ku_bomb never returns.  It long-jumps to the calling thread's recovery
 * point when one is armed (the thread-local ku_recovery_point first, then
 * the exported ku_setjmp_valid/ku_jmpbuf slot of the thread's parallel id),
 * releasing on the way the semaphores the interrupted code held; otherwise
 * it writes a crash report and ends the process with status 12.
 *
 * Frames that ku_bomb can jump through must hold no object with a
 * destructor.
 */
#ifndef KU_BOMB_H
#define KU_BOMB_H

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include "korvid_export.h"
#include "ku/log.h"
#include "ku/sem.h"

KORVID_BEGIN_C

/* Bits of ku_debug. */
#define KU_DEBUG_COREDUMP    0x00000001U /* fatal error aborts instead of exiting */
#define KU_DEBUG_PARALLEL    0x00000010U
#define KU_DEBUG_BACKTRACE   0x00000040U /* backtrace search reports what it finds */
#define KU_DEBUG_MATH        0x00000100U
#define KU_DEBUG_PTBL        0x00000200U
#define KU_DEBUG_AVS         0x00000400U
#define KU_DEBUG_MAPPED_FILE 0x00000800U
#define KU_DEBUG_PATHS       0x00001000U

/* Number of slots in the exported recovery-point arrays; parallel ids at
 * or above it index nothing and count as unarmed. */
#define KU_JMPBUF_SLOTS 1024

/* Exit status of a fatal error without recovery point. */
#define KU_BOMB_EXIT_STATUS 12

KORVID_EXPORT extern uint32_t ku_debug;
KORVID_EXPORT extern int ku_setjmp_valid[KU_JMPBUF_SLOTS];
KORVID_EXPORT extern jmp_buf ku_jmpbuf[KU_JMPBUF_SLOTS];

/* Hooks called with the fatal message before the jump or the exit. */
extern struct ku_hook_list ku_bomb_hooks;

/* Report message (null or empty: nothing printed) and leave: jump to the
 * recovery point with value 1, or crash report + exit(12) / abort. */
__attribute__((noreturn)) void ku_bomb(const char *message);

/* Raise the fatal error describing why ptr failed its check against magic
 * (null, mis-aligned, wrong magic, or right magic but failed another test). */
KORVID_EXPORT __attribute__((noreturn)) void
ku_badmagic(const uint32_t *ptr, uint32_t magic, const char *str, const char *file, int line);

/* Static name of the record type carrying magic; "Unknown_Magic" otherwise. */
const char *ku_identify_magic(uint32_t magic);

/* Append a crash report to the file at path (created exclusively when
 * missing).  1 when written, 0 otherwise. */
int ku_crashreport(const char *path);

/* Write a call-stack backtrace to stream (stdout when null); non-zero only
 * when one was written. */
int ku_backtrace(FILE *stream);

/*
 * Thread-local recovery point.  Unlike the exported arrays, which every
 * thread of parallel id 0 shares, each real thread has its own chain.
 * Protocol:
 *     struct ku_recovery_point rp;
 *     if (setjmp(rp.jb) == 0) {
 *         ku_recovery_arm(&rp);
 *         ... work ...
 *         ku_recovery_disarm(&rp);
 *     } else {
 *         ... fatal error: rp is already disarmed ...
 *     }
 * Arming inside an armed region nests; ku_bomb jumps to the innermost one,
 * unlinks it and releases only the semaphore holds taken since it was
 * armed, after running the unwind records (ku/unwind.h) registered
 * since.  Locals changed after setjmp must be volatile to be read after
 * the jump.
 */
#define KU_RECOVERY_POINT_MAGIC 0x6b757270U /* type name "ku_recovery_point" */

struct ku_unwind;

struct ku_recovery_point {
    uint32_t magic;
    struct ku_recovery_point *outer; /* enclosing point of this thread */
    uint32_t nheld;                  /* meaningful entries of held[] */
    uint32_t held[KU_SEM_MAX];       /* the thread's hold counts at arming */
    struct ku_unwind *unwind;        /* the thread's newest unwind record at arming */
    jmp_buf jb;
};

void ku_recovery_arm(struct ku_recovery_point *rp);
/* Unlinks rp, and any point armed inside it and left armed, from the
 * thread's chain; does nothing when rp is no longer linked (after a jump). */
void ku_recovery_disarm(struct ku_recovery_point *rp);
/* The calling thread's innermost armed point, or null. */
struct ku_recovery_point *ku_recovery_current(void);

#define KU_LIKELY(x)   __builtin_expect(!!(x), 1)
#define KU_UNLIKELY(x) __builtin_expect(!!(x), 0)

/* Record check: not null, 8-byte aligned, first word equal to magic;
 * otherwise ku_badmagic with the type name str. */
#define KU_CK_MAGIC(_ptr, _magic, _str)                                                            \
    do {                                                                                           \
        const void *ku_ck_p_ = (const void *)(_ptr);                                               \
        if (KU_UNLIKELY(ku_ck_p_ == NULL || ((uintptr_t)ku_ck_p_ & 7) != 0 ||                      \
                        *(const uint32_t *)ku_ck_p_ != (uint32_t)(_magic)))                        \
            ku_badmagic((const uint32_t *)ku_ck_p_, (uint32_t)(_magic), (_str), __FILE__,          \
                        __LINE__);                                                                 \
    } while (0)

/* Internal assertion: logs the failed expression, then fatal error. */
#define KU_ASSERT(_expr)                                                                           \
    do {                                                                                           \
        if (KU_UNLIKELY(!(_expr))) {                                                               \
            ku_log("KU_ASSERT(%s), failed, file %s, line %d\n", #_expr, __FILE__, __LINE__);       \
            ku_bomb("KU_ASSERT failure\n");                                                        \
        }                                                                                          \
    } while (0)

KORVID_END_C

#endif /* KU_BOMB_H */
