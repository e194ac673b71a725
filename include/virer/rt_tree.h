/*
 * virer/rt_tree.h: the engine's prepared solid (soltab) and loaded region
 * (region), and tree loading: turning named objects into shared prepared
 * solids and regions owning their boolean trees, plus the tree rewrites
 * and bounds that preparation uses.
 *
 * Invariant: a soltab lives in exactly one solid chain of its instance
 * and in its directory entry's list of uses while st_uses > 0; it is
 * prepared once, by the leaf that created it (st_prep_state tells the
 * others when that is over).  A region owns its tree, name, shader text
 * and attributes from its region-end callback until rt_clean.
 */
#ifndef VIRER_RT_TREE_H
#define VIRER_RT_TREE_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/magic.h"
#include "ku/ptbl.h"
#include "kn/vmath.h"
#include "virer/fullpath.h"
#include "virer/tree_state.h"

KORVID_BEGIN_C

union tree;
struct directory;
struct resource;
struct rt_functab;
struct ku_hash_tbl;
struct rt_i;

/* One axis-aligned box. */
struct bound_rpp {
    point_t min;
    point_t max;
};

/* st_prep_state: whether the creating leaf has finished preparing. */
#define RT_SOLTAB_PREP_PENDING 0 /* the creating leaf is preparing it */
#define RT_SOLTAB_PREP_DONE    1 /* prepared; st_aradius and box valid */
#define RT_SOLTAB_PREP_FAILED  2 /* preparation failed; st_aradius -1 */

/* A prepared solid, shared by every leaf that places the same object the
 * same way. */
struct soltab {
    struct ku_list l; /* solid chain; magic RT_SOLTAB_MAGIC */
    /* What the shooter reads of every listed solid, kept together so a
     * solid costs it one or two cache lines. */
    int st_bit; /* creation number within the instance */
    int st_id;  /* type id; 0 until the creator sets it */
    const struct rt_functab *st_functab;
    void *st_specific; /* the primitive's prepared data */
    point_t st_min;    /* bounding box, set by ft_prep */
    point_t st_max;
    struct ku_list l2; /* d_use_hd of st_dp; magic RT_SOLTAB2_MAGIC */
    struct rt_i *st_rtip;
    int st_uses;        /* leaves referring to it */
    point_t st_center;  /* bounding sphere, set by ft_prep */
    fastf_t st_aradius; /* infinite: unbounded; <= 0: dead */
    fastf_t st_bradius;
    struct directory *st_dp;
    struct ku_ptbl st_regions;       /* regions using it (preparation) */
    matp_t st_matp;                  /* owned placement, null = identity */
    struct db_full_path st_path;     /* magic 0 unless recorded */
    int st_npieces;                  /* 0: shot whole; else > 1 */
    int st_piece_state_index;        /* in every resource's re_pieces */
    struct bound_rpp *st_piece_rpps; /* st_npieces boxes, until cut */
    int st_prep_state;               /* RT_SOLTAB_PREP_*; atomic */
};

#define RT_CK_SOLTAB(_p) KU_CK_MAGIC(_p, RT_SOLTAB_MAGIC, "struct soltab")

/* A loaded region. */
struct region {
    struct ku_list l;        /* HeadRegion; magic RT_REGION_MAGIC */
    char *reg_name;          /* owned full path text */
    union tree *reg_treetop; /* owned */
    int reg_bit;             /* number within the instance */
    int reg_region_id;
    int reg_aircode;
    int reg_material_code;
    int reg_line_of_sight;
    struct mater_info reg_material; /* ma_shader owned, or null */
    void *reg_shading;              /* the caller's */
    void *reg_user;                 /* the caller's */
    int reg_instance;               /* regions made from the entry before it */
    short reg_all_unions;
    short reg_is_fastgen;
    struct ku_attribute_value_set reg_attributes;
};

#define RT_CK_REGION(_p) KU_CK_MAGIC(_p, RT_REGION_MAGIC, "struct region")

/* Load one named object: 0 when loaded (or the name was not found among
 * several), -1 on failure, including a single name that does not exist. */
KORVID_EXPORT int rt_gettree(struct rt_i *rtip, const char *node);

/* Load argc named objects on ncpu workers: 0 when loaded, also when only
 * some of several names were missing; -1 otherwise. */
int rt_gettrees(struct rt_i *rtip, int argc, const char **argv, int ncpu);

/* As rt_gettrees, recording the values of the null-terminated attribute
 * names attrs (or none) in each region: 0, -1, or the walk's negative
 * result (-2: some names missing). */
int rt_gettrees_and_attrs(struct rt_i *rtip, const char **attrs, int argc, const char **argv,
                          int ncpu);

/* The solid for a leaf placing dp with mat (null: identity): an identical
 * one with one more use (none when its preparation failed), or a new one
 * (st_id 0, st_prep_state RT_SOLTAB_PREP_PENDING) with one use, which the
 * caller prepares and then marks done or failed under the chain's
 * semaphore, as the leaf callback does; until then other leaves wait. */
struct soltab *rt_share_solid(const fastf_t *mat, struct directory *dp, struct rt_i *rtip);

/* Drop one use; the last one unlinks and frees the solid. */
void rt_free_soltab(struct soltab *stp);

/* Unlink a region from its list and free it with its tree, name, shader
 * text and attributes. */
void rt_free_region(struct region *regp);

/* Cut solids with st_aradius <= 0 out of a tree: their leaves become
 * OP_NOP and drop their use.  Walks without recursion (resp's stack). */
void _rt_tree_kill_dead_solid_refs(union tree *tp, struct resource *resp);

/* Set the region of every node but no-ops; a foreign operator is fatal.
 * Walks without recursion (resp's stack). */
void _rt_tree_region_assign(union tree *tp, struct region *regionp, struct resource *resp);

/* Bound a loaded tree: 0 with tree_min / tree_max grown to its box, -1
 * when it holds a dead solid or an unknown operator. */
int rt_bound_tree(const union tree *tp, fastf_t *tree_min, fastf_t *tree_max);

/* Remove no-op nodes: 0 when something remains, -1 when the whole tree
 * reduced to OP_NOP. */
int rt_tree_elim_nops(union tree *tp, struct resource *resp);

/* Rewrite chains of subtractions (A - B) - C into A - (B u C), rebuild
 * long union chains balanced (operands ordered by lowest solid bit) and
 * set the solid-bit range of every large subtree free of OP_NOT, which
 * bool_eval uses to answer false for one whose solids are all absent. */
void rt_optim_tree(union tree *tp, struct resource *resp);

/* Install the engine's solid release and naming into the tree code. */
void rt_tree_install_hooks(void);

/* The walker callbacks (client data: a struct rt_gettree_data). */
struct rt_tree_region_batch;
struct rt_gettree_data {
    struct ku_hash_tbl *tbl; /* the instance's rti_fendra_inverses */
    void *cache;             /* struct rt_cache_use, null for none */
    /* 0, then 1 (atomic, release) once a leaf's use of cache has returned:
     * the handle is settled and later leaves prepare through it without
     * the cache's locks. */
    int cache_settled;
    /* 0: each region is listed as it ends.  Otherwise set by
     * rt_tree_region_batches_begin: each thread lists its regions a batch
     * at a time, the batches chained here (under RT_SEM_RESULTS). */
    uint64_t batch_serial;
    struct rt_tree_region_batch *batches;
};

/* From now on the region-end callback with client data data lists the
 * regions of each thread a batch at a time, in the order they end
 * (one by one while RT_DEBUG_REGIONS is set). */
void rt_tree_region_batches_begin(struct rt_gettree_data *data);

/* Lists the regions still waiting in data's batches (each batch in its
 * order) in rtip, frees the batches and ends batching.  Called once the
 * walk's workers have returned. */
void rt_tree_region_batches_end(struct rt_i *rtip, struct rt_gettree_data *data);

int _rt_gettree_region_start(struct db_tree_state *tsp, const struct db_full_path *pathp,
                             const struct rt_comb_internal *combp, void *client_data);
union tree *_rt_gettree_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                   union tree *curtree, void *client_data);
union tree *_rt_gettree_leaf(struct db_tree_state *tsp, const struct db_full_path *pathp,
                             struct rt_db_internal *ip, void *client_data);

KORVID_END_C

#endif /* VIRER_RT_TREE_H */
