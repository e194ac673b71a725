/*
 * virer/resource.h: the engine's per-thread pool record and the shared
 * single-thread resource rt_uniresource.
 *
 * Invariant: a resource is used by one thread at a time; its pools only
 * grow until it is cleaned.  rt_uniresource also owns the process-wide
 * pool of directory entries that every database draws from.
 */
#ifndef VIRER_RESOURCE_H
#define VIRER_RESOURCE_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/list.h"
#include "ku/ptbl.h"
#include "ku/bitv.h"

KORVID_BEGIN_C

#define RT_RESOURCE_MAGIC  0x83651835U /* "struct resource" */
#define RT_SEG_MAGIC       0x98bcdef1U /* "struct seg" */
#define RT_PARTITION_MAGIC 0x87687681U /* "struct partition" */

/* Segments per block and block size of the segment pool. */
#define RT_SEG_BLOCK_BYTES 16384
#define RT_SEGS_PER_BLOCK  64

/* Entries in the table of pseudo-random values shared by all resources. */
#define RT_RAND_TABSIZE 16535

/* Thread slots; a resource's CPU number must be below this. */
#define RT_MAX_PSW 1024

union tree;
struct rt_piecestate;
struct rt_htbl;
struct rt_i;
struct directory;

struct resource {
    uint32_t re_magic;            /* RT_RESOURCE_MAGIC; 0 while unset */
    int re_cpu;                   /* thread slot number */
    struct ku_list re_seg;        /* free segments */
    struct ku_ptbl re_seg_blocks; /* segment blocks */
    int re_segs_made;
    int re_segs_freed;
    struct ku_list re_parthead; /* free partitions */
    int re_parts_made;
    int re_parts_taken;
    int re_parts_freed;
    struct ku_list re_solid_bitv;  /* free solid bit vectors */
    struct ku_list re_region_ptbl; /* free region tables */
    union tree **re_boolstack;     /* boolean evaluation stack */
    int re_boolstack_len;
    const float *re_rand_pos; /* start in rt_rand_table */
    int re_rays_shot;
    int re_model_misses;
    int re_solid_shots;
    int re_solid_hits;
    int re_solid_misses;
    int re_box_prunes;
    int re_dup_skips;
    int re_empty_cells;
    struct rt_piecestate *re_pieces;
    int re_piece_shots;
    int re_piece_hits;
    int re_piece_misses;
    struct ku_ptbl re_pieces_pending;
    union tree *re_tree_free;           /* linked through the left operand */
    struct directory *re_directory_hd;  /* free directory entries */
    struct ku_ptbl re_directory_blocks; /* blocks of directory entries */
    int re_rays_truncated;              /* rays the cell walk cut short */
    int re_bad_dirs;                    /* rays refused: zero or non-finite direction */
    int re_sort_defects;                /* final evaluations given up: sorting defect */
    struct rt_htbl *re_shot_hits;       /* scratch hits of primitive shots; grows only */
};

#define RT_CK_RESOURCE(_p) KU_CK_MAGIC(_p, RT_RESOURCE_MAGIC, "struct resource")

/* The single-thread resource; its magic is preset, everything else 0. */
KORVID_EXPORT extern struct resource rt_uniresource;

/* The shared table of RT_RAND_TABSIZE values in [-0.5, 0.5]; the first
 * is -0.5.  Filled at load, read-only afterwards. */
extern const float *const rt_rand_table;

/* Engine semaphore numbers; 0 until registered. */
extern int VIRER_SEM_USES;
extern int RT_SEM_WORKER;
extern int RT_SEM_RESULTS;
extern int RT_SEM_MODEL;
extern int RT_SEM_TREE0;
extern int RT_SEM_TREE1;
extern int RT_SEM_TREE2;
extern int RT_SEM_TREE3;

/* Register the seven engine semaphores, each only while its number is 0. */
void rt_register_engine_semaphores(void);

/* Make resp usable for thread slot cpu without discarding pools it holds.
 * A null resp does nothing.  rt_uniresource always gets CPU 0.  cpu must
 * lie in 0..RT_MAX_PSW-1 (assertion).  Registration of the resource in a
 * ray-trace instance is done by the instance itself. */
KORVID_EXPORT void rt_init_resource(struct resource *resp, int cpu, struct rt_i *rtip);

/* Free every pool of resp and leave it unset (magic 0).  The directory
 * entry pool is kept (entries may still be in use by databases). */
void rt_release_resource_pools(struct rt_i *rtip, struct resource *resp);

/* Free resp's pending table and piece states (each state's hit table and
 * bit vector, for the rti_piece_solids states of rtip when given) and
 * set rtip's rti_piece_solids to 0. */
void rt_release_piece_states(struct resource *resp, struct rt_i *rtip);

/* rt_release_resource_pools, then rt_init_resource with resp's CPU. */
void rt_clean_resource(struct rt_i *rtip, struct resource *resp);

/* rt_release_resource_pools, then free the blocks of directory entries
 * too.  Only safe once no database holds an entry from resp. */
void rt_clean_resource_complete(struct rt_i *rtip, struct resource *resp);

/* Add one block of RT_SEGS_PER_BLOCK segments to resp->re_seg. */
void rt_alloc_seg_block(struct resource *resp);

/* A cleared bit vector of at least nbits bits: the first large enough one
 * on resp's free list, else a new one. */
struct ku_bitv *rt_take_solid_bitv(size_t nbits, struct resource *resp);

/* Add one zeroed block of directory entries to resp's free list, which
 * must be empty (assertion). */
void db_alloc_directory_block(struct resource *resp);

KORVID_END_C

#endif /* VIRER_RESOURCE_H */
