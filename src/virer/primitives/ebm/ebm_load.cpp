/*
 * ebm_load.cpp: the extruded bitmap's cells, from a data file beside the
 * database or from a uniform binary object in it, copied into a bordered
 * grid; cell addressing and the release of what a record holds.
 *
 * Invariant: sizes are computed in 64 bits from sides below 2^31, and no
 * grid is sized before the data has been found to hold w * n bytes.  A
 * file's shared grid (the mapped file's apbuf, tag "ebm") starts with the
 * w and n it was built for, is built, read and released under
 * RT_SEM_MODEL, and goes with the file's last use; a bitmap of other
 * dimensions builds a grid of its own.
 */
#include "virer/primitives/ebm.h"

#include <inttypes.h>
#include <string.h>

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
#include "virer/resource.h"
#include "virer/primitives/common/data_file.h"
#include "virer/primitives/common/prim.h"

#define EBM_APPL "ebm"
/* rt_debug bit of the loaders' trace lines */
#define EBM_DEBUG_LOAD RT_DEBUG_HF

/* Head of a shared file grid: the dimensions it was built for. */
struct ebm_file_grid {
    uint64_t w, n;
};
#define EBM_GRID_HEAD sizeof(struct ebm_file_grid)

static uint64_t ebm_load_cells(const struct rt_ebm_internal *eip)
{
    return (uint64_t)eip->w * eip->n;
}

static uint64_t ebm_load_grid_bytes(const struct rt_ebm_internal *eip)
{
    return ((uint64_t)eip->w + 4) * ((uint64_t)eip->n + 4);
}

/* Rows of w bytes from src copied into the bordered grid at grid. */
static void ebm_load_fill(unsigned char *grid, const unsigned char *src, uint32_t w, uint32_t n)
{
    size_t row = (size_t)w + 4;
    uint32_t y;

    for (y = 0; y < n; y++)
        memcpy(grid + (size_t)(y + 2) * row + 2, src + (size_t)y * w, w);
}

/* A new zeroed grid for eip filled from src, after head bytes of room. */
static unsigned char *ebm_load_new_grid(const struct rt_ebm_internal *eip, const unsigned char *src,
                                        size_t head, const char *label)
{
    unsigned char *block =
        (unsigned char *)ku_calloc(1, head + (size_t)ebm_load_grid_bytes(eip), label);

    ebm_load_fill(block + head, src, eip->w, eip->n);
    return block;
}

/* eip's grid from its mapped file: the shared one when it fits, else its
 * own.  Under RT_SEM_MODEL, like the release of the shared grid. */
static void ebm_load_file_grid(struct rt_ebm_internal *eip)
{
    struct ku_mapped_file *mp = eip->mapped;
    const struct ebm_file_grid *g;

    ku_semaphore_acquire(RT_SEM_MODEL);
    g = (const struct ebm_file_grid *)mp->apbuf;
    if (!g) {
        unsigned char *block = ebm_load_new_grid(eip, (const unsigned char *)mp->buf, EBM_GRID_HEAD,
                                                 "rt_ebm_import4 bitmap");
        struct ebm_file_grid *head = (struct ebm_file_grid *)block;

        head->w = eip->w;
        head->n = eip->n;
        mp->apbuflen = EBM_GRID_HEAD + ebm_load_grid_bytes(eip);
        mp->apbuf = block;
        g = head;
    }
    ku_semaphore_release(RT_SEM_MODEL);
    if (g->w != eip->w || g->n != eip->n)
        eip->object_bitmap =
            ebm_load_new_grid(eip, (const unsigned char *)mp->buf, 0, "ebm own bitmap");
}

/* One use of mp given back; the last user of the file releases its shared
 * grid.  A concurrent open either counts before the test (and the grid
 * stays) or finds the grid gone under RT_SEM_MODEL and builds it again. */
static void ebm_load_close_file(struct ku_mapped_file *mp)
{
    int last;

    if (!mp)
        return;
    ku_semaphore_acquire(RT_SEM_MODEL);
    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    last = mp->uses <= 1;
    ku_semaphore_release(KU_SEM_MAPPEDFILE);
    if (last && mp->apbuf) {
        ku_free(mp->apbuf, "rt_ebm_import4 bitmap");
        mp->apbuf = NULL;
        mp->apbuflen = 0;
    }
    ku_close_mapped_file(mp);
    ku_semaphore_release(RT_SEM_MODEL);
}

int ebm_load_data_from_file(struct rt_ebm_internal *eip, const struct db_i *dbip, const char *who)
{
    int v4 = strcmp(who, "rt_ebm_import4") == 0;
    struct ku_mapped_file *mp;

    mp = rt_data_file_map(dbip, eip->name, EBM_APPL);
    if (!mp) {
        if (v4)
            ku_log("rt_ebm_import4() unable to open '%s'\n", eip->name);
        else
            ku_log("mapped file open failure: %s%c%s\n",
                   dbip && dbip->dbi_filepath && dbip->dbi_filepath[0] ? dbip->dbi_filepath[0] : "",
                   '\\', eip->name);
        return RT_EBM_NO_DATA;
    }
    if (mp->buflen < ebm_load_cells(eip)) {
        if (v4)
            ku_log("rt_ebm_import4() file '%s' is too short %zu < %" PRIu64 "\n", eip->name,
                   (size_t)mp->buflen, ebm_load_cells(eip));
        else
            ku_log("EBM buffer wrong size: %lu s/b %" PRIu64 " ", (unsigned long)mp->buflen,
                   ebm_load_cells(eip));
        ebm_load_close_file(mp);
        return RT_EBM_NO_DATA;
    }
    eip->mapped = mp;
    ebm_load_file_grid(eip);
    return RT_PRIM_OK;
}

/* The object loader's refusal of a binary object of the wrong kind. */
static void ebm_load_wrong_object(const struct rt_ebm_internal *eip,
                                  const struct rt_binunif_internal *bip, const struct db_i *dbip)
{
    struct ku_vls desc;
    const char *rest, *nl;

    ku_vls_init(&desc);
    rt_binunif_describe(&desc, eip->binary_object, 0, dbip->dbi_mm2local);
    rest = ku_vls_addr(&desc);
    nl = strchr(rest, '\n');
    rest = nl ? nl + 1 : "";
    ku_log("ERROR: Binary object '%s' has invalid data (expected type %d, found %d).\n"
           "       Expecting %zu 8-bit unsigned char (nuc) integer data values.\n"
           "       Encountered %s\n",
           eip->name, DB5_MINORTYPE_BINU_8BITINT_U, bip->type, (size_t)ebm_load_cells(eip), rest);
    ku_vls_free(&desc);
}

static void ebm_load_drop_object(struct rt_ebm_internal *eip)
{
    if (eip->binary_object) {
        rt_db_free_internal(eip->binary_object);
        ku_free(eip->binary_object, "ebm binary object");
    }
    eip->binary_object = NULL;
}

int ebm_load_data_from_object(struct rt_ebm_internal *eip, const struct db_i *dbip)
{
    const struct rt_binunif_internal *bip;

    if (!dbip)
        return RT_EBM_OBJ_NONE;
    eip->binary_object =
        (struct rt_db_internal *)ku_calloc(1, sizeof(struct rt_db_internal), "ebm binary object");
    if (rt_retrieve_binunif(eip->binary_object, dbip, eip->name) != RT_BINUNIF_OK) {
        ku_free(eip->binary_object, "ebm binary object");
        eip->binary_object = NULL;
        return RT_EBM_OBJ_NONE;
    }
    bip = (const struct rt_binunif_internal *)eip->binary_object->idb_ptr;
    RT_CK_BINUNIF(bip);
    if (rt_debug & EBM_DEBUG_LOAD) {
        ku_log("db_internal magic: 0x%08x  major: %d  minor: %d\n", eip->binary_object->idb_magic,
               eip->binary_object->idb_major_type, eip->binary_object->idb_type);
        ku_log("binunif magic: 0x%08x  type: %d count:%zu data[0]:%u\n", bip->magic, bip->type,
               (size_t)bip->count, bip->data ? *(const unsigned char *)bip->data : 0U);
    }
    if (bip->type != DB5_MINORTYPE_BINU_8BITINT_U || bip->count != ebm_load_cells(eip) ||
        !bip->data) {
        ebm_load_wrong_object(eip, bip, dbip);
        ebm_load_drop_object(eip);
        return RT_EBM_OBJ_WRONG;
    }
    if (!eip->object_bitmap)
        eip->object_bitmap =
            ebm_load_new_grid(eip, (const unsigned char *)bip->data, 0, "ebm object bitmap");
    return RT_PRIM_OK;
}

int ebm_load_data(struct rt_ebm_internal *eip, const fastf_t *M, const struct db_i *dbip)
{
    const char *kind;

    RT_CK_EBM(eip);
    kn_mat_mul(eip->mat, M ? M : kn_mat_identity, eip->mat);
    switch (eip->datasrc) {
    case RT_EBM_SRC_FILE:
        if (rt_debug & EBM_DEBUG_LOAD)
            ku_log("getting data from file \"%s\"\n", eip->name);
        if (ebm_load_data_from_file(eip, dbip, "ebm_load_data") == RT_PRIM_OK)
            return RT_PRIM_OK;
        kind = "file";
        break;
    case RT_EBM_SRC_OBJECT:
        if (rt_debug & EBM_DEBUG_LOAD)
            ku_log("getting data from object \"%s\"\n", eip->name);
        if (ebm_load_data_from_object(eip, dbip) == RT_PRIM_OK) {
            RT_CK_DB_INTERNAL(eip->binary_object);
            RT_CK_BINUNIF((const struct rt_binunif_internal *)eip->binary_object->idb_ptr);
            return RT_PRIM_OK;
        }
        kind = "object";
        break;
    default:
        ku_log("%s:%d Odd ebm data src '%c' s/b '%c' or '%c'\n", "ebm_load.cpp", 784, eip->datasrc,
               RT_EBM_SRC_FILE, RT_EBM_SRC_OBJECT);
        return RT_EBM_ODD_SRC;
    }
    ku_log("Cannot retrieve EBM data from %s \"%s\"\n", kind, eip->name);
    ebm_release_data(eip);
    return RT_EBM_NO_DATA;
}

void ebm_release_data(struct rt_ebm_internal *eip)
{
    ebm_load_close_file(eip->mapped);
    eip->mapped = NULL;
    if (eip->object_bitmap)
        ku_free(eip->object_bitmap, "ebm bitmap");
    eip->object_bitmap = NULL;
    ebm_load_drop_object(eip);
}

const unsigned char *ebm_grid(const struct rt_ebm_internal *eip)
{
    switch (eip->datasrc) {
    case RT_EBM_SRC_FILE:
        if (eip->object_bitmap)
            return eip->object_bitmap;
        if (!eip->mapped || !eip->mapped->apbuf)
            return NULL;
        return (const unsigned char *)eip->mapped->apbuf + EBM_GRID_HEAD;
    case RT_EBM_SRC_OBJECT: return eip->object_bitmap;
    default:
        ku_log("Unrecognized EBM data source (datasrc='%d')\n", eip->datasrc);
        ku_bomb("Internal Error, exiting.\n");
    }
    return NULL;
}

const unsigned char *ebm_cell_address(const struct rt_ebm_internal *eip, int x, int y)
{
    const unsigned char *grid = ebm_grid(eip);

    KU_ASSERT(grid != NULL);
    return grid + (size_t)(y + 2) * ((size_t)eip->w + 4) + (size_t)(x + 2);
}
