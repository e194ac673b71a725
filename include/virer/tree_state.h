/*
 * virer/tree_state.h: the state carried down a tree walk, the record that
 * freezes the state and path at which a region was reached, and the walk
 * itself, which turns named top-level objects into regions and hands them
 * to caller callbacks (the regions on ku_parallel workers).
 *
 * Invariant: a db_tree_state owns its ma_shader text and its ts_attrs;
 * a combined_tree_state owns its path arrays and its state's shader and
 * attributes.  The walk never reads ts_ttol, ts_tol or ts_m.
 */
#ifndef VIRER_TREE_STATE_H
#define VIRER_TREE_STATE_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"
#include "virer/fullpath.h"

KORVID_BEGIN_C

union tree;
struct db_i;
struct directory;
struct resource;
struct rt_i;
struct rt_comb_internal;
struct rt_db_internal;
struct kg_tess_tol;
struct kn_tol;
struct model;

/* Bits of ts_sofar. */
#define TS_SOFAR_MINUS               1 /* below the right side of a subtraction */
#define TS_SOFAR_INTER               2 /* below the right side of an intersection */
#define TS_SOFAR_REGION              4 /* inside a region */

#define DB_WALK_PARALLEL_STATE_MAGIC 0x64777073U

/* Results of db_walk_tree. */
#define DB_WALK_OK      0
#define DB_WALK_NOTHING (-1) /* no names, or no tree for any of them */
#define DB_WALK_MISSING (-2) /* some names could not be found */

/* Results of db_apply_member_state and db_follow_path. */
#define DB_STATE_OK   0
#define DB_STATE_FAIL (-1)

/* Results of db_apply_state_from_comb. */
#define DB_COMB_STARTS_REGION 1
#define DB_COMB_NO_REGION     0

/* Results of db_apply_state_from_one_member. */
#define DB_MEMBER_APPLIED   1
#define DB_MEMBER_NOT_FOUND 0
#define DB_MEMBER_FAILED    (-1)

/* Results of db_path_to_mat. */
#define DB_PATH_MAT_OK   1
#define DB_PATH_MAT_FAIL 0

/* Inherited colour, temperature and shader. */
struct mater_info {
    float ma_color[3];     /* 0..1 */
    float ma_temperature;  /* kelvin; <= 0 means none */
    char ma_color_set;     /* ma_color was given */
    char ma_color_inherit; /* an upper colour overrides lower ones */
    char ma_mater_inherit; /* upper shader and temperature override */
    char *ma_shader;       /* owned, key=value form, or null */
};

struct db_tree_state;

/* Region start: a negative result drops the region. */
typedef int (*db_region_start_func_t)(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                      const struct rt_comb_internal *combp, void *client_data);
/* Region end: its result replaces the region's tree (curtree may be null). */
typedef union tree *(*db_region_end_func_t)(struct db_tree_state *tsp,
                                            const struct db_full_path *pathp, union tree *curtree,
                                            void *client_data);
/* Leaf: the tree for one solid.  The internal form is released by the
 * walk afterwards unless the callback took its record (set idb_ptr null). */
typedef union tree *(*db_leaf_func_t)(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                      struct rt_db_internal *ip, void *client_data);

struct db_tree_state {
    uint32_t magic; /* DB_TREE_STATE_MAGIC */
    struct db_i *ts_dbip;
    int32_t ts_sofar; /* TS_SOFAR_ bits */
    int32_t ts_regionid;
    int32_t ts_aircode;
    int32_t ts_gmater;
    int32_t ts_los;
    struct mater_info ts_mater;
    mat_t ts_mat;          /* accumulated placement */
    int32_t ts_is_fastgen; /* 0, 1 plate, 2 volume */
    struct ku_attribute_value_set ts_attrs;
    int32_t ts_stop_at_regions;
    db_region_start_func_t ts_region_start_func;
    db_region_end_func_t ts_region_end_func;
    db_leaf_func_t ts_leaf_func;
    const struct kg_tess_tol *ts_ttol;
    const struct kn_tol *ts_tol;
    struct model **ts_m;
    struct rt_i *ts_rtip;
    struct resource *ts_resp;
    /* Leaves the leaf function could not make (a shape without
     * tessellation, a failed one): null, or a counter of the walk's caller,
     * which leaf functions add to atomically (leaves run on workers). */
    long *ts_failed_leaves;
};

#define RT_CK_DBTS(_p) KU_CK_MAGIC(_p, DB_TREE_STATE_MAGIC, "db_tree_state")

struct combined_tree_state {
    uint32_t magic; /* RT_CTS_MAGIC */
    struct db_tree_state cts_state;
    struct db_full_path cts_path;
};

#define RT_CK_CTS(_p) KU_CK_MAGIC(_p, RT_CTS_MAGIC, "combined_tree_state")

/* Shared record of the walk's workers. */
struct db_walk_parallel_state {
    uint32_t magic; /* DB_WALK_PARALLEL_STATE_MAGIC */
    union tree **reg_trees;
    int nregions;
    int next_region; /* next index; taken by atomic increment */
    db_region_end_func_t reg_end_func;
    db_leaf_func_t reg_leaf_func;
    struct rt_i *rtip;
    void *client_data;
    /* One slot a piece, or null: a piece's first region state, handed
     * back by its worker for the walk's own thread to free. */
    struct combined_tree_state **spent;
};

/* Default state: colour 1,1,1, temperature -1, identity matrix, an empty
 * attribute set without storage, everything else zero. */
KORVID_EXPORT extern const struct db_tree_state rt_initial_tree_state;

/* The resource a ray-trace instance registered for cpu, or null.  The
 * walk defines it null ("no instance resources": rt_uniresource is used
 * throughout); the engine installs its lookup by assigning the hook from
 * its own initialisation, before it starts a walk with an instance. */
typedef struct resource *(*rt_i_resource_func_t)(struct rt_i *rtip, int cpu);
extern rt_i_resource_func_t rt_i_resource_hook;

/* All fields zero, then magic, database, resp (rt_uniresource when null),
 * an empty attribute set and the identity matrix. */
void db_init_tree_state(struct db_tree_state *tsp, struct db_i *dbip, struct resource *resp);

/* Release the shader text and the attributes; clear ts_dbip. */
void db_free_tree_state(struct db_tree_state *tsp);

/* Copy every field of in into out, then give out its own shader text
 * (null when empty) and its own attribute set. */
void db_new_combined_tree_state(struct db_tree_state *out, const struct db_tree_state *in);

/* New record holding copies of tsp and pathp. */
struct combined_tree_state *db_make_combined_tree_state(const struct db_tree_state *tsp,
                                                        const struct db_full_path *pathp);

/* Release path, shader and attributes, clear and free the record. */
void db_free_combined_tree_state(struct combined_tree_state *ctsp);

/* The region-leaf operations of db_tree_hooks: a new record holding
 * copies of ctsp's state and path; a check of both magics; the path text
 * (ku_free it). */
struct combined_tree_state *db_dup_combined_tree_state(const struct combined_tree_state *ctsp);
void db_ck_combined_tree_state(const struct combined_tree_state *ctsp);
char *db_combined_tree_state_path(const struct combined_tree_state *ctsp);

/* Log the record (state fields, attributes, matrix, path). */
void db_pr_combined_tree_state(const struct combined_tree_state *ctsp);
void db_pr_tree_state(const struct db_tree_state *tsp);

/* Apply a combination's colour, temperature, shader and region data to
 * tsp: 1 when it starts a region, else 0. */
int db_apply_state_from_comb(struct db_tree_state *tsp, const struct db_full_path *pathp,
                             const struct rt_comb_internal *comb);

/* Look up the member named by the database leaf tp, append it to pathp,
 * apply its animations and its matrix: 0, or -1 when not found. */
int db_apply_member_state(struct db_tree_state *tsp, struct db_full_path *pathp,
                          const union tree *tp);

/* Find the member cp in tp and apply it with the operator bits gathered
 * on the way: 1 applied, 0 not found, -1 failed. */
int db_apply_state_from_one_member(struct db_tree_state *tsp, struct db_full_path *pathp,
                                   const char *cp, int sofar, const union tree *tp);

/* Apply everything the objects of new_path contribute to tsp, extending
 * total_path; depth as described with the walk.  0 or -1. */
int db_follow_path(struct db_tree_state *tsp, struct db_full_path *total_path,
                   const struct db_full_path *new_path, int noisy, long depth);

/* The matrix accumulated along pathp (depth as for db_follow_path) into
 * mat, also when following fails: 1 on success, 0 on failure. */
int db_path_to_mat(struct db_i *dbip, struct db_full_path *pathp, mat_t mat, long depth,
                   struct resource *resp);

/* Descend the last object of pathp: its tree, or null. */
union tree *db_recurse(struct db_tree_state *tsp, struct db_full_path *pathp,
                       struct combined_tree_state **region_start_statepp, void *client_data);

/* Rewrite a combination's tree in place below the state tsp. */
void _db_recurse_subtree(union tree *tp, struct db_tree_state *msp, struct db_full_path *pathp,
                         struct combined_tree_state **region_start_statepp, void *client_data);

/* Walk argc named objects, regions on ncpu workers: 0, -1 (nothing
 * walked) or -2 (some names missing). */
KORVID_EXPORT int db_walk_tree(struct db_i *dbip, int argc, const char **argv, int ncpu,
                               const struct db_tree_state *init_state,
                               db_region_start_func_t reg_start_func,
                               db_region_end_func_t reg_end_func, db_leaf_func_t leaf_func,
                               void *client_data);

/* The walk's internal steps. */
void _db_walk_dispatcher(int cpu, void *arg);
void _db_walk_subtree(union tree *tp, struct combined_tree_state **region_start_statepp,
                      db_leaf_func_t leaf_func, void *client_data, struct resource *resp);
union tree *db_walk_mark_region(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                union tree *curtree, void *client_data);
union tree *db_walk_mark_solid(struct db_tree_state *tsp, const struct db_full_path *pathp,
                               struct rt_db_internal *ip, void *client_data);

KORVID_END_C

#endif /* VIRER_TREE_STATE_H */
