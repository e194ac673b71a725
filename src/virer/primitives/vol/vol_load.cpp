/*
 * vol_load.cpp: the voxel volume's voxel file read row by row into a
 * bordered grid, and the grid's release.
 *
 * Invariant: sizes are computed in 64 bits with overflow checked, and no
 * grid is allocated before the open file has been found to hold w * n * d
 * bytes; the file is regular, opened read-only, never written, and every
 * open, row read and close holds KU_SEM_SYSCALL.  A record ends with
 * either a full grid or none (file_bytes then says what the file offered).
 */
#include "virer/primitives/vol.h"

#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/sem.h"
#include "virer/db_i.h"
#include "virer/primitives/common/data_file.h"

#define VOL_LOAD_PATH_LEN 4096

/* w * n * d into *cells and the bordered grid's bytes into *grid; 0 when
 * either overflows 64 bits or the grid exceeds an address space. */
static int vol_load_sizes(const struct rt_vol_internal *vip, uint64_t *cells, uint64_t *grid)
{
    uint64_t a, b;

    if (__builtin_mul_overflow((uint64_t)vip->w, (uint64_t)vip->n, &a) ||
        __builtin_mul_overflow(a, (uint64_t)vip->d, cells))
        return 0;
    if (__builtin_mul_overflow((uint64_t)vip->w + 4, (uint64_t)vip->n + 4, &b) ||
        __builtin_mul_overflow(b, (uint64_t)vip->d + 4, grid))
        return 0;
    return *grid <= (uint64_t)SIZE_MAX / 2;
}

/* The path of the voxel file into buf: an absolute name as it stands, a
 * relative one on dbip's search list (the working directory first), or
 * the name itself without a list.  0 when it names no regular file. */
static int vol_load_find(char *buf, size_t n, const struct db_i *dbip, const char *name)
{
    if (dbip && dbip->dbi_filepath)
        return rt_data_file_find(buf, n, NULL, dbip, name) == RT_DATA_FILE_OK;
    if (strlen(name) >= n || !rt_data_file_regular(name))
        return 0;
    memcpy(buf, name, strlen(name) + 1);
    return 1;
}

/* The system's error text after the file name, to the standard error
 * stream (under the semaphore, like other stream output). */
static void vol_load_syserr(const char *name, int err)
{
    ku_semaphore_acquire(KU_SEM_SYSCALL);
    fprintf(stderr, "%s: %s\n", name, strerror(err));
    ku_semaphore_release(KU_SEM_SYSCALL);
}

/* The version 4 refusal of a file holding only have of cells bytes: the
 * row that cannot be filled. */
static void vol_load_short4(const struct rt_vol_internal *vip, uint64_t have)
{
    uint64_t row = have / vip->w;

    ku_log("rt_vol_import4(%s): Unable to read whole VOL, y=%zu, z=%zu\n", vip->file,
           (size_t)(row % vip->n), (size_t)(row / vip->n));
}

static void vol_load_short5(const struct rt_vol_internal *vip, uint64_t read, uint64_t cells)
{
    ku_log("WARNING: unexpected VOL bytes (read %zu, expected %zu) in %s\n", (size_t)read,
           (size_t)cells, vip->file);
}

/* The rows of f into a new grid for vip: the grid, or null after a row
 * that could not be read (its y and z into *fy, *fz). */
static unsigned char *vol_load_rows(const struct rt_vol_internal *vip, struct rt_data_file *f,
                                    uint64_t grid_bytes, uint32_t *fy, uint32_t *fz)
{
    unsigned char *grid = (unsigned char *)ku_calloc(1, (size_t)grid_bytes, "vol_import4 bitmap");
    uint32_t y, z;

    for (z = 0; z < vip->d; z++)
        for (y = 0; y < vip->n; y++)
            if (rt_data_file_next(f, grid + vol_index(vip, 0, y, z), vip->w) != RT_DATA_FILE_OK) {
                *fy = y;
                *fz = z;
                ku_free(grid, "vol_import4 bitmap");
                return NULL;
            }
    return grid;
}

/* The open file f read into vip when it can fill the grid. */
static int vol_load_open_file(struct rt_vol_internal *vip, struct rt_data_file *f, int v5)
{
    uint64_t cells, grid_bytes;
    uint32_t fy = 0, fz = 0;
    unsigned char *grid;

    if (!vol_load_sizes(vip, &cells, &grid_bytes) || f->size < cells) {
        uint64_t whole = f->size / vip->w * vip->w;

        vip->file_bytes = whole;
        if (v5)
            vol_load_short5(vip, whole, cells);
        else
            vol_load_short4(vip, f->size);
        return RT_VOL_LOAD_SHORT;
    }
    grid = vol_load_rows(vip, f, grid_bytes, &fy, &fz);
    if (!grid) {
        uint64_t read = ((uint64_t)fz * vip->n + fy) * vip->w;

        ku_log("rt_vol_import4(%s): Unable to read whole VOL, y=%zu, z=%zu\n", vip->file,
               (size_t)fy, (size_t)fz);
        vip->file_bytes = read;
        if (v5)
            vol_load_short5(vip, read, cells);
        return RT_VOL_LOAD_SHORT;
    }
    vip->map = grid;
    vip->map_w = vip->w;
    vip->map_n = vip->n;
    vip->map_d = vip->d;
    vip->file_bytes = cells;
    return RT_VOL_LOAD_OK;
}

int vol_load(struct rt_vol_internal *vip, const struct db_i *dbip, int v5)
{
    char path[VOL_LOAD_PATH_LEN];
    struct rt_data_file f;
    int rc;

    RT_CK_VOL(vip);
    vol_release_grid(vip);
    vip->file_bytes = 0;
    if (!vol_load_find(path, sizeof(path), dbip, vip->file)) {
        if (v5)
            ku_log("WARNING: VOL data file missing [%s]\n", vip->file);
        else
            vol_load_syserr(vip->file, ENOENT);
        return RT_VOL_LOAD_MISSING;
    }
    rc = rt_data_file_open(&f, path);
    if (rc != RT_DATA_FILE_OK) {
        vol_load_syserr(vip->file, errno);
        if (v5)
            vol_load_short5(vip, 0, (uint64_t)vip->w * vip->n * vip->d);
        return rc == RT_DATA_FILE_MISSING ? RT_VOL_LOAD_MISSING : RT_VOL_LOAD_SHORT;
    }
    rc = vol_load_open_file(vip, &f, v5);
    rt_data_file_close(&f);
    return rc;
}

const unsigned char *vol_grid(const struct rt_vol_internal *vip)
{
    if (!vip->map || vip->map_w != vip->w || vip->map_n != vip->n || vip->map_d != vip->d)
        return NULL;
    return vip->map;
}

void vol_release_grid(struct rt_vol_internal *vip)
{
    if (vip->map)
        ku_free(vip->map, "vol_map");
    vip->map = NULL;
    vip->map_w = vip->map_n = vip->map_d = 0;
}
