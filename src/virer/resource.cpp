/*
 * resource.cpp: per-thread pool records of the engine: initialisation,
 * release and cleaning, the segment pool refill, the recycling of solid
 * bit vectors and the shared table of pseudo-random values.
 *
 * Invariant: a list head or table of a resource whose magic is not set is
 * "unset" and holds nothing; initialisation sets only those, so pools a
 * resource already holds survive a second rt_init_resource.
 */
#include "virer/resource.h"

#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/sem.h"
#include "virer/db_dir.h"
#include "virer/rt_htbl.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"

/* Expression texts of the CPU checks name this bound. */
#define MAX_PSW RT_MAX_PSW

/* Only the magic is preset; zero-initialised storage supplies the rest. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
struct resource rt_uniresource = { RT_RESOURCE_MAGIC };
#pragma GCC diagnostic pop


int VIRER_SEM_USES = 0;
// Zero stands for "not registered yet" here and in the numbers below;
// rt_register_engine_semaphores replaces it with the number the semaphore layer hands out.
int RT_SEM_WORKER = 0;
int RT_SEM_RESULTS = 0;
int RT_SEM_MODEL = 0;
int RT_SEM_TREE0 = 0;
int RT_SEM_TREE1 = 0;
int RT_SEM_TREE2 = 0;
int RT_SEM_TREE3 = 0;

// The writable array is filled once during static initialisation; readers go through the const
// pointer below, so threads can share the values without a lock.
float rt_rand_table_store[RT_RAND_TABSIZE];
const float *const rt_rand_table = rt_rand_table_store;

/* Fill the table once at load: a fixed linear congruential sequence
 * scaled into [-0.5, 0.5], starting at exactly -0.5. */
static int rt_rand_table_fill(void)
{
    uint32_t x = 0x2545f491U;
    rt_rand_table_store[0] = -0.5f;
    for (int i = 1; i < RT_RAND_TABSIZE; i++) {
        // The uint32_t arithmetic wraps modulo 2^32, which is the generator's modulus.
        x = x * 1664525U + 1013904223U;
        // The low 8 bits are dropped and the upper 24 become a fraction of 2^24: x = 0x80000000
        // gives 0x800000 / 2^24 - 0.5 = 0. The result needs at most 24 significant bits, so the
        // cast to float loses nothing.
        rt_rand_table_store[i] = (float)((double)(x >> 8) / (double)(1U << 24) - 0.5);
    }
    return 1;
}
// The initialiser exists for its side effect of running the fill before main; a static initialiser
// in another source file that runs earlier would still read zeros.
static int rt_rand_table_ready = rt_rand_table_fill();

// Safe to repeat: a name whose number is already nonzero is not registered again, so
// rt_init_resource can call this for every resource.
void rt_register_engine_semaphores(void)
{
    if (!RT_SEM_WORKER)
        RT_SEM_WORKER = ku_semaphore_register("RT_SEM_WORKER");
    if (!RT_SEM_RESULTS)
        RT_SEM_RESULTS = ku_semaphore_register("RT_SEM_RESULTS");
    if (!RT_SEM_MODEL)
        RT_SEM_MODEL = ku_semaphore_register("RT_SEM_MODEL");
    if (!RT_SEM_TREE0)
        RT_SEM_TREE0 = ku_semaphore_register("RT_SEM_TREE0");
    if (!RT_SEM_TREE1)
        RT_SEM_TREE1 = ku_semaphore_register("RT_SEM_TREE1");
    if (!RT_SEM_TREE2)
        RT_SEM_TREE2 = ku_semaphore_register("RT_SEM_TREE2");
    if (!RT_SEM_TREE3)
        RT_SEM_TREE3 = ku_semaphore_register("RT_SEM_TREE3");
}

// Initialising a head already in use would unlink everything on it, so the magic decides. This
// relies on the record being zeroed or previously initialised, never raw memory.
static void rt_list_init_if_unset(struct ku_list *hp)
{
    if (hp->magic != KU_LIST_HEAD_MAGIC)
        ku_list_init(hp);
}

static void rt_ptbl_init_if_unset(struct ku_ptbl *tbl, size_t n, const char *label)
{
    if (tbl->l.magic != KU_PTBL_MAGIC)
        ku_ptbl_init(tbl, n, label);
}

// Prepares a resource for one CPU, or prepares it again while keeping its pools. The storage must
// be zeroed or previously initialised, because the magics and re_boolstack are read before they
// are written. A null resp is ignored.
void rt_init_resource(struct resource *resp, int cpu_num, struct rt_i *rtip)
{
    if (!resp)
        return;
    rt_register_engine_semaphores();
    // The shared resource takes CPU 0 whatever the caller passes, so the range checks below hold
    // for it too.
    if (resp == &rt_uniresource)
        cpu_num = 0;
    KU_ASSERT(cpu_num >= 0);
    KU_ASSERT(cpu_num < MAX_PSW);
    (void)rt_rand_table_ready;

    rt_list_init_if_unset(&resp->re_seg);
    rt_ptbl_init_if_unset(&resp->re_seg_blocks, 64, "re_seg_blocks ptbl");
    rt_ptbl_init_if_unset(&resp->re_directory_blocks, 64, "re_directory_blocks ptbl");
    rt_list_init_if_unset(&resp->re_parthead);
    rt_list_init_if_unset(&resp->re_solid_bitv);
    rt_list_init_if_unset(&resp->re_region_ptbl);

    int n = RT_RAND_TABSIZE;
    // Each CPU picks a table entry 1024 places after the previous one's, wrapping at n, and that
    // value scaled to 0 .. n-1 becomes its starting position. CPU 0 reads -0.5, so it starts at 0;
    // an entry of 0.25 would start at three quarters of n - 1.
    int start = (int)((rt_rand_table[(cpu_num * 1024) % n] + 0.5) * (n - 1));
    if (start < 0)
        start = 0;
    if (start >= n)
        start = n - 1;
    resp->re_rand_pos = &rt_rand_table[start];

    /* A stack left from before would be lost by the reset. */
    if (resp->re_boolstack)
        ku_free(resp->re_boolstack, "boolstack");
    resp->re_boolstack = NULL;
    resp->re_boolstack_len = 0;
    resp->re_cpu = cpu_num;
    resp->re_magic = RT_RESOURCE_MAGIC;
    // Registration comes last, when the record is complete and carries its magic; rt_uniresource
    // is never entered in an instance's table.
    if (rtip && resp != &rt_uniresource)
        rt_i_register_resource(rtip, resp, cpu_num);
}

// Adds RT_SEGS_PER_BLOCK zeroed segments to the free list. The segments are slices of one
// allocation, so they are never freed singly; re_seg_blocks keeps the block's address for the
// release.
void rt_alloc_seg_block(struct resource *resp)
{
    rt_list_init_if_unset(&resp->re_seg);
    rt_ptbl_init_if_unset(&resp->re_seg_blocks, 64, "re_seg_blocks ptbl");
    uint8_t *blk = (uint8_t *)ku_malloc(RT_SEG_BLOCK_BYTES, "rt_alloc_seg_block()");
    memset(blk, 0, RT_SEG_BLOCK_BYTES);
    ku_ptbl_ins(&resp->re_seg_blocks, blk);
    size_t sz = RT_SEG_BLOCK_BYTES / RT_SEGS_PER_BLOCK;
    for (int i = 0; i < RT_SEGS_PER_BLOCK; i++) {
        struct ku_list *sp = (struct ku_list *)(blk + (size_t)i * sz);
        ku_list_insert(&resp->re_seg, sp); /* at the tail: address order */
        // The magic goes in after the link is made. The one in the first slice is also what
        // rt_resource_free_blocks checks at the start of the block.
        sp->magic = RT_SEG_MAGIC;
        resp->re_segs_made++;
    }
}

// First fit, not best fit: with vectors of 64, 256 and 128 bits pooled in that order, a request
// for 100 takes the 256. The result can thus be longer than asked for, and callers must not take
// its nbits as their own count. Without a resource, or with no fit, a new vector is made.
struct ku_bitv *rt_take_solid_bitv(size_t nbits, struct resource *resp)
{
    if (resp) {
        if (resp->re_solid_bitv.magic != KU_LIST_HEAD_MAGIC)
            ku_bomb("Bad magic number in re_solid_btiv list\n");
        for (struct ku_list *lp = resp->re_solid_bitv.forw; lp != &resp->re_solid_bitv;
             lp = lp->forw) {
            struct ku_bitv *bv = (struct ku_bitv *)lp;
            if (bv->nbits >= nbits) {
                ku_list_dequeue(lp);
                // A pooled vector may carry another magic, so its own is put back, and the bits of
                // its last use are cleared before it is handed out.
                bv->l.magic = KU_BITV_MAGIC;
                ku_bitv_clear(bv);
                return bv;
            }
        }
    }
    return ku_bitv_new(nbits);
}

/* Free every block of a table of pool blocks (each opening with a record
 * of the given magic) and the table; an unset table is left alone. */
static void rt_resource_free_blocks(struct ku_ptbl *blocks, uint32_t magic, const char *name,
                                    const char *label)
{
    if (blocks->l.magic != KU_PTBL_MAGIC)
        return;
    for (int64_t i = 0; i < blocks->end; i++) {
        void *blk = blocks->buffer[i];
        if (!blk)
            continue;
        KU_CK_MAGIC(blk, magic, name);
        ku_free(blk, label);
    }
    ku_ptbl_free(blocks);
    // Marks the table unset, so a second release skips it and the next initialisation builds a new
    // one.
    blocks->l.magic = 0;
}

/* A piece state's own storage: its hit table and its bit vector. */
static void rt_release_piece_state(struct rt_piecestate *psp)
{
    if (psp->htab.hits)
        ku_free(psp->htab.hits, "rt_htbl.hits[]");
    memset(&psp->htab, 0, sizeof(psp->htab));
    if (psp->ps_shot)
        ku_bitv_free(psp->ps_shot);
    psp->ps_shot = NULL;
    psp->magic = 0;
}

void rt_release_piece_states(struct resource *resp, struct rt_i *rtip)
{
    if (rtip)
        RT_CK_RTI(rtip);
    if (resp->re_pieces_pending.l.magic == KU_PTBL_MAGIC) {
        ku_ptbl_free(&resp->re_pieces_pending);
        resp->re_pieces_pending.l.magic = 0;
    }
    // The length of re_pieces is kept in rtip, so the states can be walked only when it is given;
    // entries without the piece state magic are passed over.
    if (resp->re_pieces && rtip) {
        for (uint64_t i = 0; i < rtip->rti_piece_solids; i++)
            if (resp->re_pieces[i].magic == RT_PIECESTATE_MAGIC)
                rt_release_piece_state(&resp->re_pieces[i]);
    }
    if (rtip)
        rtip->rti_piece_solids = 0;
    if (resp->re_pieces) {
        ku_free(resp->re_pieces, "re_pieces[]");
        resp->re_pieces = NULL;
    }
}

// Empties the pools and clears re_magic, so the resource needs rt_init_resource before it is used
// again. The directory blocks are left alone, since directory entries may outlive the ray pools.
void rt_release_resource_pools(struct rt_i *rtip, struct resource *resp)
{
    if (rtip)
        RT_CK_RTI(rtip);
    RT_CK_RESOURCE(resp);

    /* Segments: their blocks hold them all. */
    ku_list_init(&resp->re_seg);
    rt_resource_free_blocks(&resp->re_seg_blocks, RT_SEG_MAGIC, "struct seg", "struct seg block");

    if (resp->re_parthead.magic == KU_LIST_HEAD_MAGIC) {
        while (resp->re_parthead.forw != &resp->re_parthead) {
            struct ku_list *pp = resp->re_parthead.forw;
            KU_CK_MAGIC(pp, RT_PARTITION_MAGIC, "struct partition");
            ku_list_dequeue(pp);
            // Each partition owns its segment list and overlap buffer, so both go before the
            // record that points to them.
            ku_ptbl_free(&((struct partition *)pp)->pt_seglist);
            if (((struct partition *)pp)->pt_overlap_buf)
                ku_free(((struct partition *)pp)->pt_overlap_buf, "pt_overlap_reg");
            ku_free(pp, "struct partition");
        }
    }
    resp->re_parthead.magic = 0;

    if (resp->re_solid_bitv.magic == KU_LIST_HEAD_MAGIC) {
        while (resp->re_solid_bitv.forw != &resp->re_solid_bitv) {
            struct ku_bitv *bv = (struct ku_bitv *)resp->re_solid_bitv.forw;
            ku_list_dequeue(&bv->l);
            bv->l.magic = KU_BITV_MAGIC;
            ku_bitv_free(bv);
        }
    }
    resp->re_solid_bitv.magic = 0;

    if (resp->re_region_ptbl.magic == KU_LIST_HEAD_MAGIC) {
        while (resp->re_region_ptbl.forw != &resp->re_region_ptbl) {
            struct ku_ptbl *tp = (struct ku_ptbl *)resp->re_region_ptbl.forw;
            ku_list_dequeue(&tp->l);
            tp->l.magic = KU_PTBL_MAGIC;
            ku_ptbl_free(tp);
            // ku_ptbl_free releases what the table holds; the table record is a separate
            // allocation.
            ku_free(tp, "struct ku_ptbl");
        }
    }
    resp->re_region_ptbl.magic = 0;

    if (resp->re_boolstack)
        ku_free(resp->re_boolstack, "boolstack");
    resp->re_boolstack = NULL;
    resp->re_boolstack_len = 0;

    if (resp->re_shot_hits) {
        rt_htbl_free(resp->re_shot_hits);
        ku_free(resp->re_shot_hits, "re_shot_hits");
    }
    resp->re_shot_hits = NULL;

    rt_release_piece_states(resp, rtip);
    resp->re_magic = 0;
}

// Returns the resource to a freshly initialised state under the same CPU number, with its
// directory blocks kept.
void rt_clean_resource(struct rt_i *rtip, struct resource *resp)
{
    RT_CK_RESOURCE(resp);
    int cpu = resp->re_cpu;
    rt_release_resource_pools(rtip, resp);
    rt_init_resource(resp, cpu, rtip);
}

// Also frees the directory entries, so no pointer to one from this resource may be used
// afterwards. Unlike rt_clean_resource, it does not initialise again.
void rt_clean_resource_complete(struct rt_i *rtip, struct resource *resp)
{
    rt_release_resource_pools(rtip, resp);
    rt_resource_free_blocks(&resp->re_directory_blocks, RT_DIR_MAGIC, "(virer)directory",
                            "struct directory block");
    // The free list ran through the blocks just freed, and db_alloc_directory_block insists on an
    // empty one.
    resp->re_directory_hd = NULL;
}

void db_alloc_directory_block(struct resource *resp)
{
    RT_CK_RESOURCE(resp);
    // The head is overwritten at the end, so entries still on the free list would be lost.
    KU_ASSERT(resp->re_directory_hd == NULL);
    size_t bytes = ku_malloc_len_roundup(RT_DIR_BLOCK_ENTRIES * sizeof(struct directory));
    // The count comes from the rounded size, so room gained by rounding up becomes extra entries
    // instead of waste.
    size_t count = bytes / sizeof(struct directory);
    struct directory *blk = (struct directory *)ku_malloc(bytes, "struct directory block");
    memset((void *)blk, 0, bytes);
    rt_ptbl_init_if_unset(&resp->re_directory_blocks, 64, "re_directory_blocks ptbl");
    ku_ptbl_ins(&resp->re_directory_blocks, blk);
    for (size_t i = 0; i < count; i++) {
        blk[i].d_magic = RT_DIR_MAGIC;
        // Chains the entries in address order, with NULL after the last: three entries would link
        // 0 to 1 to 2 to NULL.
        blk[i].d_next = (i + 1 < count) ? &blk[i + 1] : NULL;
    }
    resp->re_directory_hd = blk;
}
