/*
 * virer/rt_i.h: the ray-trace instance, the engine's root object for one
 * open database: it owns the prepared solids and regions that tree
 * loading makes, the model bounds and tables that preparation fills, the
 * space partition and the table of per-thread resources.
 *
 * Invariant: rti_needprep is 1 from creation (and again after rt_clean)
 * until preparation finishes; trees may be loaded only while it is 1.
 * The model bounds, nsolids and nregions only grow between cleanings.
 * The instance holds one client use of its database.
 */
#ifndef VIRER_RT_I_H
#define VIRER_RT_I_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/hist.h"
#include "ku/list.h"
#include "ku/magic.h"
#include "ku/ptbl.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "kg/tess_tol.h"
#include "virer/functab.h"
#include "virer/rt_cut.h"

KORVID_BEGIN_C

struct db_i;
struct ku_hash_tbl;
struct region;
struct soltab;

/* Hash chains of prepared solids, chosen by db_dirhash of the name. */
#define RT_NHASH    8192
#define RT_HASHMASK (RT_NHASH - 1)

/* Per-type tables of preparation: one slot per row of OBJ. */
#define RT_NTYPES (ID_MAXIMUM + 1)

/* Default tolerances of a new instance. */
#define RT_DEFAULT_TOL_DIST 0.0005
#define RT_DEFAULT_TESS_REL 0.01

struct rt_i {
    uint32_t rti_magic; /* RT_I_MAGIC */
    int rti_use_air;    /* 0: skip regions with an air code */
    int rti_save_overlaps;
    int rti_no_sharing;        /* 1: every leaf its own solid */
    int rti_shallow_cut;       /* 1: partition depth 6 */
    char *rti_region_fix_file; /* null: database name + ".regexp" */
    int rti_cut_method;        /* 0 = NUBSP */
    struct kn_tol rti_tol;
    struct kg_tess_tol rti_tess_tol;
    point_t rti_model_min; /* +inf until grown */
    point_t rti_model_max; /* -inf until grown */
    point_t rti_pad_min;
    point_t rti_pad_max;
    fastf_t rti_radius; /* half the model box diagonal */
    struct db_i *rti_dbip;
    int rti_needprep; /* threads that may race preparation read it with
                         __atomic_load_n(..., __ATOMIC_ACQUIRE) */
    struct region **Regions;   /* by reg_bit; preparation */
    struct ku_list HeadRegion; /* loaded regions, in order added */
    struct ku_hash_tbl *rti_fendra_inverses;
    struct ku_ptbl rti_delete_regions;
    uint64_t nregions;
    uint64_t nsolids;
    uint64_t rti_empty_cells;
    union cutter rti_cut_root;
    union cutter rti_infinite_box;
    union cutter *rti_cut_free;           /* free nodes, linked by first word */
    struct rt_cut_block *rti_cut_block;   /* block new nodes are claimed from */
    struct ku_ptbl rti_busy_cutter_nodes; /* node blocks */
    struct ku_ptbl rti_cuts_waiting;
    int rti_cut_maxlen;
    int rti_cut_count[3]; /* by node kind */
    int rti_cut_total_solids;
    int rti_cut_maxdepth;
    int rti_cut_linked; /* 1 while every leaf's box_links describe the partition */
    struct soltab **rti_sol_by_type[RT_NTYPES];
    int rti_type_count[RT_NTYPES];
    int rti_type_count_max;
    int rti_air_skips;
    struct ku_hist rti_hist_cell_solids;
    struct ku_hist rti_hist_cell_pieces;
    struct ku_hist rti_hist_depth;
    struct soltab **rti_Solids; /* by st_bit; preparation */
    struct ku_list rti_solidheads[RT_NHASH];
    struct ku_ptbl rti_resources; /* slot n: resource of CPU n */
    uint64_t rti_cut_len;
    uint64_t rti_cut_depth;
    char *rti_tree_name; /* owned; nested-model instances */
    uint64_t rti_submodel_uses;
    int rti_tree_state;           /* nested-model instances: loading or ready */
    const void *rti_tree_loader;  /* the loading thread's mark while loading */
    uint64_t rti_piece_solids; /* solids with more than one piece */
    int rti_collect_new;
    struct ku_ptbl rti_new_solids;
    int rti_load_ncpu; /* workers the running load (rt_gettrees) asked for; 0 else */
};

#define RT_CK_RTI(_p) KU_CK_MAGIC(_p, RT_I_MAGIC, "struct rt_i")

/* A new instance on dbip, holding a client use of it.  The first
 * instance of the process reads VIRER_DEBUG. */
struct rt_i *rt_new_rti(struct db_i *dbip);

/* Release everything the instance built and return it to the state
 * rt_new_rti left it in, keeping database, resources and options. */
KORVID_EXPORT void rt_clean(struct rt_i *rtip);

/* rt_clean, drop the database use and free the instance. */
KORVID_EXPORT void rt_free_rti(struct rt_i *rtip);

/* The resource registered for cpu, or null. */
struct resource *rt_i_resource(struct rt_i *rtip, int cpu);

/* Register resp in slot cpu of rtip's table (the instance side of
 * rt_init_resource). */
void rt_i_register_resource(struct rt_i *rtip, struct resource *resp, int cpu);

/* Open name read-only, build its directory and make an instance on it;
 * the title (cut to len bytes) goes to buf when given.  Null on failure. */
KORVID_EXPORT struct rt_i *rt_dirbuild(const char *filename, char *buf, int len);

/* As rt_dirbuild on an in-memory database built from the image (its
 * directory only when data is non-null and len positive). */
struct rt_i *rt_dirbuild_inmem(const void *data, long len, char *buf, int size);

/* Parse a VIRER_DEBUG text: signed 32-bit hexadecimal, clamped. */
uint32_t rt_parse_debug_word(const char *text);

KORVID_END_C

#endif /* VIRER_RT_I_H */
