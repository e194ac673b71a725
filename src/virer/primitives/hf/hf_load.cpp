/*
 * hf_load.cpp: the height field's control file (text read whole, lines
 * joined by blanks) and data file (mapped, its values converted once into
 * the held form), and the uses of that mapping.
 *
 * Invariant: both files are regular, opened read-only and never written;
 * the control file is read only when it holds at most RT_HF_CFILE_MAX
 * bytes.  A data file is mapped under a tag naming fmt and shorts, so that
 * each held form has a buffer of its own; that buffer is filled once,
 * under KU_SEM_MAPPEDFILE like every change of its use count, holds
 * (file bytes / value bytes) held values, and goes with the mapping's last
 * use.  A record keeps its mapping only when it holds w * n values.
 */
#include "virer/primitives/hf.h"

#include <errno.h>
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ku/cv.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/mapped_file.h"
#include "ku/sem.h"
#include "ku/vls.h"
#include "virer/db_i.h"
#include "virer/primitives/common/data_file.h"

#define HF_PATH_LEN 4096
#define HF_TAG_LEN  32

/* The system's error text after the file name, the C library's form. */
static void hf_load_syserr(const char *name, int err)
{
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    fprintf(stderr, "%s: %s\n", name, strerror(err));
    ku_semaphore_release(KU_SEM_SYSCALL);
}

/* The bytes of a control file made one text: every line followed by one
 * blank (a NUL byte counts as a blank, so no byte is lost to it). */
static void hf_load_join(struct ku_vls *text, const char *buf, size_t len)
{
    size_t i, start = 0;

    for (i = 0; i <= len; i++) {
        if (i < len && buf[i] != '\n' && buf[i] != '\0')
            continue;
        if (i == len && start == len)
            break;
        ku_vls_strncat(text, buf + start, i - start);
        ku_vls_putc(text, ' ');
        start = i + 1;
    }
}

int hf_read_cfile(struct ku_vls *text, const char *path)
{
    struct rt_data_file f;
    char *buf;
    int rc;

    if (rt_data_file_open(&f, path) != RT_DATA_FILE_OK) {
        hf_load_syserr(path, errno);
        return -1;
    }
    if (f.size > RT_HF_CFILE_MAX) {
        ku_log("rt_hf_import4() cfile=%s holds %" PRIu64 " bytes, at most %u are read\n", path,
               f.size, RT_HF_CFILE_MAX);
        rt_data_file_close(&f);
        return -1;
    }
    buf = (char *)ku_malloc((size_t)f.size + 1, "hf cfile");
    rc = f.size ? rt_data_file_next(&f, buf, f.size) : RT_DATA_FILE_OK;
    rt_data_file_close(&f);
    if (rc != RT_DATA_FILE_OK) {
        hf_load_syserr(path, rc == RT_DATA_FILE_SHORT ? EIO : errno);
        ku_free(buf, "hf cfile");
        return -1;
    }
    hf_load_join(text, buf, (size_t)f.size);
    ku_free(buf, "hf cfile");
    return 0;
}

/* The path of the data file into buf: on dbip's search list when it has a
 * file, else the name as it stands.  0 when it names no regular file. */
static int hf_load_find(char *buf, size_t n, const struct db_i *dbip, const char *name)
{
    if (dbip && dbip->dbi_filepath)
        return rt_data_file_find(buf, n, NULL, dbip, name) == RT_DATA_FILE_OK;
    if (strlen(name) >= n || !rt_data_file_regular(name))
        return 0;
    memcpy(buf, name, strlen(name) + 1);
    return 1;
}

/* 1 when values of cookie from already are values of cookie held on this
 * host, so that the image can be read in place. */
static int hf_load_same_form(int from, int held)
{
    return ku_cv_prefer_host(from) == ku_cv_prefer_host(held);
}

/* The held values of mp made from its image (cookie from, itemlen bytes
 * a value), unless an earlier record of the same tag made them. */
static void hf_load_fill(struct ku_mapped_file *mp, int from, size_t itemlen, int shorts,
                         const char *dfile)
{
    int held = ku_cv_cookie(shorts ? "hus" : "hd");
    size_t count = (size_t)(mp->buflen / itemlen), size = shorts ? 2 : 8, got;

    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    if (mp->apbuf) {
        ku_semaphore_release(KU_SEM_MAPPEDFILE);
        return;
    }
    if (hf_load_same_form(from, held)) {
        /* the image already is the held form: read in place, never written */
        mp->apbuf = (void *)mp->buf;
        mp->apbuflen = (uint64_t)count * size;
        ku_semaphore_release(KU_SEM_MAPPEDFILE);
        return;
    }
    mp->apbuf = ku_malloc(count ? count * size : 1, "rt_hf_import4 apbuf[]");
    mp->apbuflen = (uint64_t)count * size;
    got = ku_cv_w_cookie(mp->apbuf, held, count * size, mp->buf, from, count);
    ku_semaphore_release(KU_SEM_MAPPEDFILE);
    if (got != count)
        ku_log("rt_hf_import4(%s) ku_cv_w_cookie count=%zu, got=%zu\n", dfile, count, got);
}

int hf_map_data(struct rt_hf_internal *hip, const struct db_i *dbip)
{
    char path[HF_PATH_LEN], tag[HF_TAG_LEN];
    struct ku_mapped_file *mp = NULL;
    int cookie = ku_cv_cookie(hip->fmt);
    size_t itemlen = cookie ? ku_cv_itemlen(cookie) : 0;
    uint64_t need = (uint64_t)hip->w * hip->n, have;

    if (!cookie || !itemlen) {
        ku_log("rt_hf_import4() fmt='%s' unknown\n", hip->fmt);
        return -1;
    }
    snprintf(tag, sizeof(tag), "hf %s %c", hip->fmt, hip->shorts ? 's' : 'd');
    if (hf_load_find(path, sizeof(path), dbip, hip->dfile))
        mp = ku_open_mapped_file(path, tag);
    if (!mp) {
        ku_log("rt_hf_import4() unable to open '%s'\n", hip->dfile);
        return -1;
    }
    have = mp->buflen / itemlen;
    if (have < need) {
        ku_log("rt_hf_import4(%s) holds %" PRIu64 " values, %u x %u needed\n", hip->dfile, have,
               hip->w, hip->n);
        hf_file_give(mp);
        return -1;
    }
    hf_load_fill(mp, cookie, itemlen, hip->shorts, hip->dfile);
    if (mp->apbuflen < need * (hip->shorts ? 2 : 8)) { /* made for an older image */
        ku_log("rt_hf_import4(%s) held values too few\n", hip->dfile);
        hf_file_give(mp);
        return -1;
    }
    hip->mapped = mp;
    return 0;
}

void hf_file_take(struct ku_mapped_file *mp)
{
    KU_CK_MAGIC(mp, KU_MAPPED_FILE_MAGIC, "ku_mapped_file");
    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    mp->uses++;
    ku_semaphore_release(KU_SEM_MAPPEDFILE);
}

void hf_file_give(struct ku_mapped_file *mp)
{
    if (!mp)
        return;
    KU_CK_MAGIC(mp, KU_MAPPED_FILE_MAGIC, "ku_mapped_file");
    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    if (mp->uses <= 1 && mp->apbuf) {
        if (mp->apbuf != mp->buf)
            ku_free(mp->apbuf, "rt_hf_import4 apbuf[]");
        mp->apbuf = NULL;
        mp->apbuflen = 0;
    }
    ku_close_mapped_file(mp);
    ku_semaphore_release(KU_SEM_MAPPEDFILE);
}

int hf_data_ok(const struct rt_hf_internal *hip, const char *who)
{
    const struct ku_mapped_file *mp = hip->mapped;
    uint64_t need = (uint64_t)hip->w * hip->n * (hip->shorts ? 2 : 8);
    size_t tl;

    if (!mp || !mp->apbuf || !mp->appl || hip->w < 2 || hip->n < 2) {
        ku_log("%s: height field holds no heights for %u x %u samples\n", who, hip->w, hip->n);
        return 0;
    }
    tl = strlen(mp->appl);
    /* an edit of w, n or shorts takes effect at the next import only */
    if (mp->apbuflen < need || tl == 0 || mp->appl[tl - 1] != (hip->shorts ? 's' : 'd')) {
        ku_log("%s: height field of %u x %u samples (shorts=%d) does not match the heights held\n",
               who, hip->w, hip->n, hip->shorts);
        return 0;
    }
    if (!(hip->xlen > 0) || !(hip->ylen > 0) || !isfinite(hip->xlen) || !isfinite(hip->ylen) ||
        !isfinite(hip->file2mm) || !isfinite(hip->zscale) || KN_MAGSQ(hip->x) == 0 ||
        KN_MAGSQ(hip->y) == 0 || !isfinite(KN_MAGSQ(hip->x) + KN_MAGSQ(hip->y) + KN_MAGSQ(hip->v))) {
        ku_log("%s: height field lengths or axes are not usable\n", who);
        return 0;
    }
    return 1;
}
