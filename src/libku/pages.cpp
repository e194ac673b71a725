/*
 * pages.cpp: large blocks: large-page advice (madvise on Linux) and
 * copies in shares on the workers of the calling parallel call.
 *
 * Invariant: only whole pages inside a block are advised, so no byte
 * outside it is affected, and a refusal by the system is ignored; a
 * shared copy writes each byte once, from the same source byte.
 */
#include "ku/pages.h"

#include <stdint.h>
#include <string.h>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "ku/parallel.h"

/* Bytes per share of a shared copy, and the fewest bytes shared: below
 * that, starting the threads (about a millisecond for 15) costs more
 * than the copy. */
#define KU_COPY_SHARE   ((size_t)1 << 20)
#define KU_COPY_PAR_MIN ((size_t)16 << 20)

void ku_advise_large_pages(void *p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!p || bytes < KU_LARGE_PAGES_MIN)
        return;
    long page = sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return;
    uintptr_t m = (uintptr_t)page - 1;
    uintptr_t a = ((uintptr_t)p + m) & ~m, z = ((uintptr_t)p + bytes) & ~m;
    if (z > a)
        (void)madvise((void *)a, z - a, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

/* A shared copy: n bytes from src to dst, and the share a worker takes
 * next (atomic). */
struct ku_copy_job {
    unsigned char *dst;
    const unsigned char *src;
    size_t n;
    size_t next;
};

static void ku_copy_worker(int id, void *data)
{
    struct ku_copy_job *j = (struct ku_copy_job *)data;
    size_t shares = (j->n + KU_COPY_SHARE - 1) / KU_COPY_SHARE, s;

    (void)id;
    while ((s = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED)) < shares) {
        size_t at = s * KU_COPY_SHARE;
        memcpy(j->dst + at, j->src + at, j->n - at < KU_COPY_SHARE ? j->n - at : KU_COPY_SHARE);
    }
}

void ku_copy_large(void *dst, const void *src, size_t n)
{
    if (n < KU_COPY_PAR_MIN || ku_parallel_id() <= 0) {
        memcpy(dst, src, n);
        return;
    }
    struct ku_copy_job j = { (unsigned char *)dst, (const unsigned char *)src, n, 0 };
    ku_parallel(ku_copy_worker, 0, &j);
}
