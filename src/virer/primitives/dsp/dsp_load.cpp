/*
 * dsp_load.cpp: the displacement map's elevations, from a data file beside
 * the database or from a uniform binary object in it, and the release of
 * what a record holds of them.
 *
 * Invariant: sizes are 64-bit products of sides at most RT_DSP_MAX_SIDE,
 * and a file is mapped only once its size is found to be exactly
 * width * length * 2 bytes.  A file's elevations in host order are
 * converted once per mapping (tag "dsp") into its shared apbuf, under
 * KU_SEM_MAPPEDFILE like every change of its use count, and that buffer
 * goes with the file's last use; every map of the file reads it.
 */
#include "virer/primitives/dsp.h"

#include <inttypes.h>
#include <string.h>

#include "ku/endian.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/mapped_file.h"
#include "ku/sem.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/binunif.h"
#include "virer/db5.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/internal.h"
#include "virer/primitives/common/data_file.h"
#include "virer/primitives/common/prim.h"

// Fills a record's elevations from its source and later gives them back. The loader first fixes
// the placement and its inverse, then follows the source character to a mapped file or a binary
// object, and both paths end with one pointer to host-readable 16-bit samples. That pointer is
// borrowed: its storage belongs to the mapping, its shared buffer or the object, so it must be
// cleared whenever these are released. Code that walks the grid asks dsp_has_cells first, because
// a load can succeed without finding a file.
#define DSP_APPL  "dsp"
#define DSP_TRACE (rt_debug & RT_DEBUG_HF)

// The cast comes before the product so that it is formed in 64 bits: 65536 x 65536 would wrap to 0
// in 32 bits and match an empty source.
static uint64_t dsp_load_count(const struct rt_dsp_internal *dsp)
{
    return (uint64_t)dsp->dsp_width * dsp->dsp_length;
}

// File samples are stored in network order, so a big-endian host can read the image directly.
static int dsp_load_host_is_network(void)
{
    return ku_byteorder() == KU_BIG_ENDIAN;
}

/* The file's elevations in host order: its image on a big-endian host,
 * else the shared converted buffer, made by the first map that reads it. */
static uint16_t *dsp_load_shared(struct ku_mapped_file *mp)
{
    uint16_t *e;

    if (dsp_load_host_is_network())
        return (uint16_t *)mp->buf;
    // The lock covers both the test and the conversion. Otherwise two maps loading the same file
    // could each make a buffer and one would be lost.
    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    if (!mp->apbuf) {
        size_t count = (size_t)(mp->buflen / 2), got;

        e = (uint16_t *)ku_malloc(count * 2, "apbuf");
        got = ku_cv_ntohus(e, count * 2, mp->buf, count);
        // The semaphore is released before the message and the abort, so that neither runs while
        // holding it.
        if (got != count) {
            ku_semaphore_release(KU_SEM_MAPPEDFILE);
            ku_log("got %zu != count %zu", got, count);
            ku_bomb("dsp_load_shared: conversion of the elevations failed\n");
        }
        // From here on the buffer belongs to the mapping, and dsp_file_give frees it with the last
        // use.
        mp->apbuf = e;
        mp->apbuflen = count * 2;
    }
    e = (uint16_t *)mp->apbuf;
    ku_semaphore_release(KU_SEM_MAPPEDFILE);
    return e;
}

// Adds a use for another holder of the same mapping; each take needs its own dsp_file_give.
void dsp_file_take(struct ku_mapped_file *mp)
{
    KU_CK_MAGIC(mp, KU_MAPPED_FILE_MAGIC, "ku_mapped_file");
    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    mp->uses++;
    ku_semaphore_release(KU_SEM_MAPPEDFILE);
}

// Gives back one use; null is accepted, so a record that never mapped a file can be released the
// same way.
void dsp_file_give(struct ku_mapped_file *mp)
{
    if (!mp)
        return;
    KU_CK_MAGIC(mp, KU_MAPPED_FILE_MAGIC, "ku_mapped_file");
    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    // The converted buffer must go before the close, after which mp may no longer be valid. With
    // two holders the first give sees uses at 2 and leaves the buffer for the other; the second
    // sees 1 and frees it.
    if (mp->uses <= 1 && mp->apbuf) {
        ku_free(mp->apbuf, "apbuf");
        mp->apbuf = NULL;
        mp->apbuflen = 0;
    }
    ku_close_mapped_file(mp);
    ku_semaphore_release(KU_SEM_MAPPEDFILE);
}

static void dsp_load_wrong_size(uint64_t got, uint64_t want)
{
    ku_log("DSP buffer wrong size: %lu s/b %" PRIu64 " ", (unsigned long)got, want);
}

static int dsp_load_mapped(struct rt_dsp_internal *dsp, struct ku_mapped_file *mp);

// Looks the source name up through the database. A file that is missing or cannot be mapped is
// logged but still returns RT_PRIM_OK with both pointers null, so the record can be kept without
// data; only a wrong size is a failure.
int dsp_load_file_elevations(struct rt_dsp_internal *dsp, const struct db_i *dbip)
{
    const char *name = ku_vls_addr(&dsp->dsp_source_name);
    // Two bytes per sample: a 256 x 256 map needs a file of exactly 131072 bytes.
    uint64_t want = dsp_load_count(dsp) * 2, size = 0;
    struct ku_mapped_file *mp = NULL;
    char path[4096];

    dsp->dsp_mapped_file = NULL;
    dsp->dsp_elevations = NULL;
    if (rt_data_file_find(path, sizeof(path), &size, dbip, name) == RT_DATA_FILE_OK) {
        if (size != want) {
            dsp_load_wrong_size(size, want);
            return RT_DSP_WRONG_SIZE;
        }
        mp = ku_open_mapped_file(path, DSP_APPL);
    }
    // Reached with null both when the search fails and when the mapping does, so the two share one
    // message.
    if (!mp) {
        // Used for the message only: the first search directory, or an empty string when there is
        // no database or path list.
        const char *dir =
            dbip && dbip->dbi_filepath && dbip->dbi_filepath[0] ? dbip->dbi_filepath[0] : "";
        ku_log("mapped file open failure: %s%c%s\n", dir, '/', name);
        return RT_PRIM_OK;
    }
    return dsp_load_mapped(dsp, mp);
}

/* mp (one use, given back on failure) made the record's source when it
 * holds exactly width * length elevations. */
static int dsp_load_mapped(struct rt_dsp_internal *dsp, struct ku_mapped_file *mp)
{
    uint64_t want = dsp_load_count(dsp) * 2;

    if (mp->buflen != want) { /* changed since it was found */
        dsp_load_wrong_size(mp->buflen, want);
        // The use taken by the open is returned here, as the record has not yet taken over mp.
        dsp_file_give(mp);
        return RT_DSP_WRONG_SIZE;
    }
    dsp->dsp_mapped_file = mp;
    dsp->dsp_elevations = dsp_load_shared(mp);
    return RT_PRIM_OK;
}

// Loads from a path given outright, with no database search. Unlike dsp_load_file_elevations, a
// file that cannot be opened is a failure here.
int dsp_load_path_elevations(struct rt_dsp_internal *dsp, const char *path)
{
    struct ku_mapped_file *mp;

    RT_CK_DSP(dsp);
    dsp->dsp_mapped_file = NULL;
    dsp->dsp_elevations = NULL;
    mp = rt_data_file_regular(path) ? ku_open_mapped_file(path, DSP_APPL) : NULL;
    if (!mp) {
        ku_log("mapped file open failure: %s\n", path);
        return RT_DSP_NO_DATA;
    }
    return dsp_load_mapped(dsp, mp);
}

// Frees the object's contents and then the holder. The elevations may point into those contents,
// so callers must not leave dsp_elevations set afterwards.
static void dsp_load_drop_object(struct rt_dsp_internal *dsp)
{
    if (dsp->dsp_binary_object) {
        rt_db_free_internal(dsp->dsp_binary_object);
        ku_free(dsp->dsp_binary_object, "struct rt_db_internal (KU_ALLOC)");
    }
    dsp->dsp_binary_object = NULL;
}

/* The object loader's refusal of a binary object of the wrong kind. */
static void dsp_load_wrong_object(const struct rt_dsp_internal *dsp,
                                  const struct rt_binunif_internal *bip, const struct db_i *dbip)
{
    struct ku_vls desc = KU_VLS_INIT_ZERO;
    const char *rest, *nl;

    ku_vls_init(&desc);
    rt_binunif_describe(&desc, dsp->dsp_binary_object, 0, dbip->dbi_mm2local);
    rest = ku_vls_addr(&desc);
    // The description's first line is dropped and the rest goes into the message; a description of
    // a single line leaves it empty.
    nl = strchr(rest, '\n');
    rest = nl ? nl + 1 : "";
    ku_log("ERROR: Binary object '%s' has invalid data (expected type %d, found %d).\n"
           "       Expecting %zu 16-bit unsigned short (nus) integer data values.\n"
           "       Encountered %s\n",
           ku_vls_addr(&dsp->dsp_source_name), DB5_MINORTYPE_BINU_16BITINT_U, bip->type,
           (size_t)dsp_load_count(dsp), rest);
    ku_vls_free(&desc);
}

// Retrieves the named object and keeps it in the record as the owner of the samples. Each failure
// return leaves dsp_binary_object and dsp_elevations null.
int dsp_load_object_elevations(struct rt_dsp_internal *dsp, const struct db_i *dbip)
{
    struct rt_binunif_internal *bip;

    dsp->dsp_elevations = NULL;
    if (!dbip)
        return RT_DSP_OBJ_NONE;
    dsp->dsp_binary_object = (struct rt_db_internal *)ku_calloc(1, sizeof(struct rt_db_internal),
                                                                "struct rt_db_internal (KU_ALLOC)");
    if (rt_retrieve_binunif(dsp->dsp_binary_object, dbip, ku_vls_addr(&dsp->dsp_source_name)) !=
        RT_BINUNIF_OK) {
        // Only the holder is freed on a failed retrieval; dsp_load_drop_object, which also frees
        // contents, is for objects that were retrieved.
        ku_free(dsp->dsp_binary_object, "struct rt_db_internal (KU_ALLOC)");
        dsp->dsp_binary_object = NULL;
        return RT_DSP_OBJ_NONE;
    }
    bip = (struct rt_binunif_internal *)dsp->dsp_binary_object->idb_ptr;
    RT_CK_BINUNIF(bip);
    if (DSP_TRACE) {
        ku_log("db_internal magic: 0x%08x  major: %d  minor: %d\n",
               dsp->dsp_binary_object->idb_magic, dsp->dsp_binary_object->idb_major_type,
               dsp->dsp_binary_object->idb_type);
        ku_log("binunif magic: 0x%08x  type: %d count:%zu data[0]:%u\n", bip->magic, bip->type,
               (size_t)bip->count, bip->data ? *(const uint16_t *)bip->data : 0U);
    }
    // Type, count and presence of data are settled before the swap below, which trusts count and
    // treats each element as two bytes.
    if (bip->type != DB5_MINORTYPE_BINU_16BITINT_U || bip->count != dsp_load_count(dsp) ||
        !bip->data) {
        dsp_load_wrong_object(dsp, bip, dbip);
        dsp_load_drop_object(dsp);
        return RT_DSP_OBJ_WRONG;
    }
    if (!dsp_load_host_is_network()) {
        /* the object's import already delivered host order; the stored
         * format defines one more swap, so the elevations are the stored
         * elements read in host order */
        uint8_t *p = (uint8_t *)bip->data;
        size_t i;

        // Swaps in place, so it must run just once per retrieved object. Stored bytes 12 34 (hex)
        // arrive on a little-endian host as the value 1234, held as 34 12; the swap restores 12
        // 34, which that host reads as 3412.
        for (i = 0; i < (size_t)bip->count; i++) {
            uint8_t t = p[2 * i];
            p[2 * i] = p[2 * i + 1];
            p[2 * i + 1] = t;
        }
    }
    // The samples are not copied; they last as long as dsp_binary_object does.
    dsp->dsp_elevations = (uint16_t *)bip->data;
    return RT_PRIM_OK;
}

// Places the record and loads its data. The placement is multiplied into the record's own matrix,
// so a second call with the same mat would apply it twice.
int dsp_load_elevations(struct rt_dsp_internal *dsp, const fastf_t *mat, const struct db_i *dbip)
{
    const char *kind;

    RT_CK_DSP(dsp);
    // mat goes on the left, so it acts after the record's own solid-to-model matrix; a null mat
    // leaves that matrix unchanged.
    kn_mat_mul(dsp->dsp_solid_to_model, mat ? mat : kn_mat_identity, dsp->dsp_solid_to_model);
    // The inverse is stored as a side effect of this test. A matrix that is not finite or has no
    // inverse is refused before any data is opened.
    if (!rt_prim_finite(dsp->dsp_solid_to_model, 16, NULL) ||
        !kn_mat_inverse(dsp->dsp_model_to_solid, dsp->dsp_solid_to_model)) {
        ku_log("dsp_load_elevations: the placed matrix is singular\n");
        return RT_DSP_BAD;
    }
    switch (dsp->dsp_source) {
    case RT_DSP_SRC_V4:
    case RT_DSP_SRC_FILE:
        if (DSP_TRACE)
            ku_log("getting data from file \"%s\"\n", ku_vls_addr(&dsp->dsp_source_name));
        // Success here includes a file that was not found, so the shared failure below is reached
        // for files only when the size is wrong.
        if (dsp_load_file_elevations(dsp, dbip) == RT_PRIM_OK)
            return RT_PRIM_OK;
        kind = "file";
        break;
    case RT_DSP_SRC_OBJ:
        if (DSP_TRACE)
            ku_log("getting data from object \"%s\"\n", ku_vls_addr(&dsp->dsp_source_name));
        if (dsp_load_object_elevations(dsp, dbip) == RT_PRIM_OK) {
            RT_CK_DB_INTERNAL(dsp->dsp_binary_object);
            RT_CK_BINUNIF((const struct rt_binunif_internal *)dsp->dsp_binary_object->idb_ptr);
            return RT_PRIM_OK;
        }
        kind = "object";
        break;
    default:
        ku_log("%s:%d Odd dsp data src '%c' s/b '%c' or '%c'\n", "dsp_load.cpp", __LINE__,
               dsp->dsp_source, RT_DSP_SRC_FILE, RT_DSP_SRC_OBJ);
        return RT_DSP_ODD_SRC;
    }
    // Both kinds of source end here after their loader has logged the cause and given back what it
    // opened; clearing the pointers drops no use.
    ku_log("Cannot retrieve DSP data from %s \"%s\"\n", kind, ku_vls_addr(&dsp->dsp_source_name));
    dsp->dsp_mapped_file = NULL;
    dsp->dsp_elevations = NULL;
    return RT_DSP_NO_DATA;
}

// Returns whatever the record holds, from either kind of source. Every pointer is cleared, so a
// second call does nothing.
void dsp_release_data(struct rt_dsp_internal *dsp)
{
    dsp_file_give(dsp->dsp_mapped_file);
    dsp->dsp_mapped_file = NULL;
    dsp_load_drop_object(dsp);
    dsp->dsp_elevations = NULL;
}

// Tells how many samples are really behind dsp_elevations, taken from the storage and not from
// width and length, which may have been edited since the load.
uint64_t dsp_data_count(const struct rt_dsp_internal *dsp)
{
    if (!dsp->dsp_elevations)
        return 0;
    // Counted from the raw file, two bytes per sample, which is also the length of the converted
    // buffer.
    if (dsp->dsp_mapped_file)
        return dsp->dsp_mapped_file->buflen / 2;
    if (dsp->dsp_binary_object && dsp->dsp_binary_object->idb_ptr)
        return ((const struct rt_binunif_internal *)dsp->dsp_binary_object->idb_ptr)->count;
    return dsp_load_count(dsp); /* a record built around its own array */
}

// The gate before walking the grid: returns 1 only when the source is present, holds enough
// samples and has sides within range. Otherwise it logs the reason and returns 0; who names the
// caller in the later messages.
int dsp_has_cells(const struct rt_dsp_internal *dsp, const char *who)
{
    const char *name = ku_vls_addr(&dsp->dsp_source_name);

    if (dsp_file_source(dsp) && !dsp->dsp_mapped_file) {
        ku_log("WARNING: Cannot find data file for displacement map (DSP)\n");
        ku_log("         DSP data file [%s] not found or empty\n", name);
        return 0;
    }
    if (dsp->dsp_source == RT_DSP_SRC_OBJ && !dsp->dsp_binary_object) {
        ku_log("WARNING: Cannot find data object for displacement map (DSP)\n");
        ku_log("         DSP data object [%s] not found or empty\n", name);
        return 0;
    }
    if (dsp->dsp_source == RT_DSP_SRC_OBJ) {
        RT_CK_DB_INTERNAL(dsp->dsp_binary_object);
        RT_CK_BINUNIF((const struct rt_binunif_internal *)dsp->dsp_binary_object->idb_ptr);
    }
    // A map loaded at 100 x 100 holds 10000 samples; edited to 200 x 100 it would need 20000, and
    // reading it would run past the end.
    if (!dsp->dsp_elevations || dsp_data_count(dsp) < dsp_load_count(dsp)) {
        /* an edited size takes effect at the next import only */
        ku_log("%s: displacement map [%s] holds no elevations for %u x %u samples\n", who, name,
               dsp->dsp_width, dsp->dsp_length);
        return 0;
    }
    // A cell lies between neighbouring samples, so 2 x 2 samples make one cell and a side of 1
    // makes none.
    if (dsp->dsp_width < 2 || dsp->dsp_length < 2 || dsp->dsp_width > RT_DSP_MAX_SIDE ||
        dsp->dsp_length > RT_DSP_MAX_SIDE) {
        ku_log("%s: displacement map [%s] of %u x %u samples has no cells to build\n", who, name,
               dsp->dsp_width, dsp->dsp_length);
        return 0;
    }
    return 1;
}
