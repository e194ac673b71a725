/*
 * mapped_file.cpp: the process-wide table of shared read-only file images.
 *
 * Invariants: mf_table holds mf_count record pointers in order of creation
 * (slots from mf_count to mf_cap are null); a record in the table never
 * moves and is freed only by ku_free_mapped_files while its uses are 0 or
 * below.  The table, every record's uses and appl change only under
 * KU_SEM_MAPPEDFILE; file-system calls run under KU_SEM_SYSCALL, which is
 * taken inside KU_SEM_MAPPEDFILE only when releasing.  A record found by a
 * search holds a provisional use while its file is checked, so that a
 * concurrent ku_free_mapped_files cannot release it under the checker.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/mapped_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/file.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/sem.h"
#include "ku/str.h"
#include "plat_file.h"
#include "plat_proc.h"

#define MF_TRACE       (ku_debug & KU_DEBUG_MAPPED_FILE)
#define MF_FIRST_SLOTS 8

static struct ku_mapped_file **mf_table;
static size_t mf_cap;
static size_t mf_count;

static void mf_trace(const struct ku_mapped_file *mp, const char *what)
{
    ku_log("%p mapped_file %s %p len=%ld mapped=%d, uses=%d %s\n", (const void *)mp, mp->name,
           mp->buf, (long)mp->buflen, mp->is_mapped, mp->uses, what);
}

/* Print "label: <system error text>" with errno as it was when saved. */
static void mf_perror(const char *label, int err)
{
    errno = err;
    ku_plat_perror(label);
}

/* Find a current-looking record for name and appl and take a provisional
 * use of it; null when none. */
static struct ku_mapped_file *mf_find(const char *name, const char *appl)
{
    struct ku_mapped_file *found = NULL;
    size_t i;

    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    for (i = 0; i < mf_count; i++) {
        struct ku_mapped_file *mp = mf_table[i];

        if (ku_strcmp(mp->appl, KU_MAPPED_FILE_INVALID) == 0)
            continue;
        if (ku_strcmp(mp->name, name) == 0 && ku_strcmp(mp->appl, appl) == 0) {
            found = mp;
            found->uses++;
            break;
        }
    }
    ku_semaphore_release(KU_SEM_MAPPEDFILE);
    return found;
}

/* 1 when the file behind mp still looks like the image (or cannot be
 * checked), 0 when it changed. */
static int mf_current(const struct ku_mapped_file *mp)
{
    struct ku_plat_stat st;
    int fd, rc = -1;

    if (!mp->name)
        return 0;
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    fd = ku_plat_open_read(mp->name);
    if (fd >= 0) {
        rc = ku_plat_fstat(fd, &st);
        ku_plat_close(fd);
    }
    ku_semaphore_release(KU_SEM_SYSCALL);
    if (fd < 0 || rc != 0)
        return 1;
    if ((uint64_t)st.size != mp->buflen) {
        if (MF_TRACE)
            ku_log(
                "ku_open_mapped_file(%s) WARNING: File size changed from %ld to %jd, opening new version.\n",
                mp->name, (long)mp->buflen, (intmax_t)st.size);
        return 0;
    }
    if (st.mtime_ns == mp->modtime)
        return 1;
    if (MF_TRACE)
        ku_log(
            "ku_open_mapped_file(%s) WARNING: File modified since last mapped, opening new version.\n",
            mp->name);
    return 0;
}

/* Mark mp stale and give back the provisional use. */
static void mf_invalidate(struct ku_mapped_file *mp)
{
    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    if (mp->appl)
        ku_free(mp->appl, "ku_mapped_file appl");
    mp->appl = ku_strdup(KU_MAPPED_FILE_INVALID, "ku_mapped_file appl");
    mp->uses--;
    ku_semaphore_release(KU_SEM_MAPPEDFILE);
}

/* Bring the file into rec->buf; 0, or -1 after the messages of a failure. */
static int mf_load(struct ku_mapped_file *rec)
{
    struct ku_plat_stat st;
    void *image;
    int fd, rc, err;

    ku_semaphore_acquire(KU_SEM_SYSCALL);
    fd = ku_plat_open_read(rec->name);
    err = errno;
    if (fd < 0) {
        ku_semaphore_release(KU_SEM_SYSCALL);
        if (MF_TRACE)
            mf_perror("open", err);
        return -1;
    }
    rc = ku_plat_fstat(fd, &st);
    err = errno;
    if (rc != 0)
        ku_plat_close(fd);
    ku_semaphore_release(KU_SEM_SYSCALL);
    if (rc != 0) {
        mf_perror("fstat", err);
        return -1;
    }
    if (st.size <= 0) {
        ku_log("ku_open_mapped_file(%s) 0-length file\n", rec->name);
        ku_semaphore_acquire(KU_SEM_SYSCALL);
        ku_plat_close(fd);
        ku_semaphore_release(KU_SEM_SYSCALL);
        return -1;
    }
    rec->buflen = (uint64_t)st.size;
    rec->modtime = st.mtime_ns;

    ku_semaphore_acquire(KU_SEM_SYSCALL);
    image = ku_plat_map_readonly(fd, rec->buflen);
    err = errno;
    if (image)
        ku_plat_close(fd);
    ku_semaphore_release(KU_SEM_SYSCALL);
    if (image) {
        rec->buf = image;
        rec->is_mapped = 1;
        return 0;
    }
    if (MF_TRACE)
        mf_perror("mmap", err);

    /* No mapping: read a copy, with a terminating zero after the data. */
    image = ku_calloc(1, (size_t)rec->buflen + 1, rec->name);
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    rc = ku_plat_read_full(fd, image, rec->buflen);
    err = errno;
    ku_plat_close(fd);
    ku_semaphore_release(KU_SEM_SYSCALL);
    if (rc != 0) {
        mf_perror(rc == -1 ? "read" : rec->name, rc == -1 ? err : 0);
        ku_free(image, rec->name);
        return -1;
    }
    rec->buf = image;
    rec->is_mapped = 0;
    return 0;
}

/* Put a copy of rec into the table; the holder stays where it is. */
static struct ku_mapped_file *mf_insert(const struct ku_mapped_file *rec)
{
    struct ku_mapped_file *holder;

    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    if (!mf_table) {
        mf_table = (struct ku_mapped_file **)ku_calloc(MF_FIRST_SLOTS, sizeof(*mf_table),
                                                       "ku_mapped_file table");
        mf_cap = MF_FIRST_SLOTS;
        mf_count = 0;
    } else if (mf_count == mf_cap) {
        mf_table = (struct ku_mapped_file **)ku_realloc(mf_table, 2 * mf_cap * sizeof(*mf_table),
                                                        "ku_mapped_file table");
        memset(mf_table + mf_cap, 0, mf_cap * sizeof(*mf_table));
        mf_cap *= 2;
    }
    holder = (struct ku_mapped_file *)ku_malloc(sizeof(*holder), "ku_mapped_file");
    *holder = *rec;
    mf_table[mf_count++] = holder;
    /* under the lock, like every other read of uses */
    if (MF_TRACE)
        mf_trace(holder, "1st_open");
    ku_semaphore_release(KU_SEM_MAPPEDFILE);
    return holder;
}

struct ku_mapped_file *ku_open_mapped_file(const char *name, const char *appl)
{
    struct ku_mapped_file rec, *mp;

    if (!name)
        return NULL;
    if (MF_TRACE)
        ku_log("ku_open_mapped_file(%s , %s)\n", name, appl ? appl : "(NULL)");

    mp = mf_find(name, appl);
    if (mp) {
        if (mf_current(mp))
            return mp;
        mf_invalidate(mp);
    }

    memset(&rec, 0, sizeof(rec));
    rec.magic = KU_MAPPED_FILE_MAGIC;
    rec.name = ku_strdup(name, "ku_mapped_file name");
    rec.appl = appl ? ku_strdup(appl, "ku_mapped_file appl") : NULL;
    if (mf_load(&rec) != 0) {
        ku_free(rec.name, "ku_mapped_file name");
        if (rec.appl)
            ku_free(rec.appl, "ku_mapped_file appl");
        if (MF_TRACE)
            ku_log("ku_open_mapped_file(%s, %s) can't open file\n", name, appl ? appl : "(NULL)");
        return NULL;
    }
    rec.uses = 1;
    return mf_insert(&rec);
}

void ku_close_mapped_file(struct ku_mapped_file *mp)
{
    if (!mp)
        return;
    KU_CK_MAGIC(mp, KU_MAPPED_FILE_MAGIC, "ku_mapped_file");
    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    mp->uses--;
    /* Traced under the lock: once it is released, a concurrent
     * ku_free_mapped_files may release a record whose uses reached 0. */
    if (MF_TRACE)
        mf_trace(mp, "close:uses--");
    ku_semaphore_release(KU_SEM_MAPPEDFILE);
}

/* Release one record's image, texts and holder (under KU_SEM_MAPPEDFILE). */
static void mf_release(struct ku_mapped_file *mp, int verbose)
{
    if (verbose || MF_TRACE)
        mf_trace(mp, "freeing");
    mp->apbuf = NULL;
    mp->apbuflen = 0;
    if (mp->is_mapped) {
        ku_semaphore_acquire(KU_SEM_SYSCALL);
        ku_plat_unmap((void *)mp->buf, mp->buflen);
        ku_semaphore_release(KU_SEM_SYSCALL);
    } else if (mp->buf) {
        ku_free((void *)mp->buf, "ku_mapped_file buf");
    }
    mp->buf = NULL;
    ku_free(mp->name, "ku_mapped_file name");
    if (mp->appl)
        ku_free(mp->appl, "ku_mapped_file appl");
    ku_free(mp, "ku_mapped_file");
}

void ku_free_mapped_files(int verbose)
{
    size_t i = 0;

    if (MF_TRACE)
        ku_log("ku_free_mapped_files(verbose=%d)\n", verbose);
    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    while (i < mf_count) {
        struct ku_mapped_file *mp = mf_table[i];

        if (mp->uses >= 1) {
            i++;
            continue;
        }
        mf_release(mp, verbose);
        memmove(mf_table + i, mf_table + i + 1, (mf_count - i - 1) * sizeof(*mf_table));
        mf_table[--mf_count] = NULL;
    }
    if (mf_table && mf_count == 0) {
        ku_free(mf_table, "ku_mapped_file table");
        mf_table = NULL;
        mf_cap = 0;
    }
    ku_semaphore_release(KU_SEM_MAPPEDFILE);
}

struct ku_mapped_file *ku_open_mapped_file_with_path(const char *const *pathp, const char *name,
                                                     const char *appl)
{
    char cand[KU_MAXPATHLEN];
    size_t i;

    KU_ASSERT(name != NULL);
    KU_ASSERT(pathp != NULL);
    if (name[0] == '/')
        return ku_open_mapped_file(name, appl);
    for (i = 0; pathp[i]; i++) {
        struct ku_mapped_file *mp;
        int n = snprintf(cand, sizeof(cand), "%s/%s", pathp[i], name);

        if (n < 0 || (size_t)n >= sizeof(cand))
            continue;
        mp = ku_open_mapped_file(cand, appl);
        if (mp)
            return mp;
    }
    return NULL;
}
