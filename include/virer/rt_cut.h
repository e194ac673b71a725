/*
 * virer/rt_cut.h: the nodes of the space partition (a k-d tree of cut
 * nodes over box cells), the pieces of one solid listed in a cell, and a
 * resource's shooting state of one solid with pieces; the partition's
 * build, release, measure and print operations.
 *
 * Invariant: every node begins with cut_type, CUT_CUTNODE or CUT_BOXNODE;
 * a node only changes from box to cut node.  Every node but the
 * instance's embedded root and infinite box, and the cut nodes taken at
 * a cut node's size (rt_ct_get_cut, heap blocks that are never made box
 * nodes), lives in a block of RT_CUT_BLOCK nodes recorded in
 * rti_busy_cutter_nodes; new nodes are
 * claimed from the current block by an atomic count, and that table and
 * the free list rti_cut_free change only under RT_SEM_MODEL, so cells may
 * be cut on several threads.  Once built the partition is only read.
 */
#ifndef VIRER_RT_CUT_H
#define VIRER_RT_CUT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"
#include "virer/rt_ray.h"

KORVID_BEGIN_C

struct ku_bitv;
struct rt_cut_block;
struct rt_i;
struct soltab;

#define CUT_CUTNODE 1
#define CUT_BOXNODE 2

/* Nodes per allocation block. */
#define RT_CUT_BLOCK 64

union cutter;

/* An interior node: coordinates below cut_point go left. */
struct cutnode {
    int cut_type; /* CUT_CUTNODE */
    int cut_axis; /* 0 X, 1 Y, 2 Z */
    fastf_t cut_point;
    union cutter *cut_left;
    union cutter *cut_right;
};

/* The pieces of one solid that a cell holds. */
struct rt_piecelist {
    uint32_t magic; /* RT_PIECELIST_MAGIC */
    size_t npieces;
    int *pieces; /* indices into the solid's st_piece_rpps */
    struct soltab *stp;
};

#define RT_CK_PIECELIST(_p) KU_CK_MAGIC(_p, RT_PIECELIST_MAGIC, "struct rt_piecelist")

/* What a stacked walk passes over in a leaf (box_walk_skip bits): it
 * lists nothing; it lists only whole solids that every leaf lists, so a
 * ray that has had one leaf's solids shot has met them all already. */
#define RT_CELL_SKIP_EMPTY      1
#define RT_CELL_SKIP_EVERYWHERE 2
/* (The infinite box has RT_CELL_SKIP_EVERYWHERE when some leaf has.) */

/* A leaf cell and what may be met inside it. */
struct boxnode {
    int bn_type;       /* CUT_BOXNODE */
    int box_walk_skip; /* RT_CELL_SKIP_* bits, set with the links */
    point_t box_min;
    point_t box_max;
    struct soltab **box_solids;
    size_t box_count;
    size_t box_capacity;
    struct rt_piecelist *box_piecelists;
    size_t box_piece_count;
    size_t box_piece_capacity;
    /* Neighbour links, set when the instance's rti_cut_linked is: entry
     * 2 * axis + side (0 the min face, 1 the max face) is the smallest node
     * holding every cell across that face, null on the root's boundary. */
    const union cutter *box_links[6];
};

union cutter {
    int cut_type;
    union cutter *cut_forw; /* free-list link (first word) */
    struct cutnode cn;
    struct boxnode bn;
};

/* A resource's state of one solid with pieces for the current ray
 * (element st_piece_state_index of the resource's re_pieces). */
struct rt_piecestate {
    uint32_t magic; /* RT_PIECESTATE_MAGIC */
    int ps_ray;     /* re_rays_shot of the ray it belongs to */
    struct soltab *ps_stp;
    struct ku_bitv *ps_shot; /* pieces already shot on this ray */
    fastf_t ps_mindist;
    fastf_t ps_maxdist;
    struct rt_htbl htab; /* hits collected from the pieces */
    const union cutter *ps_cell;
};

#define RT_CK_PIECESTATE(_p) KU_CK_MAGIC(_p, RT_PIECESTATE_MAGIC, "struct rt_piecestate")

/* Build the partition of a loaded instance whose model box is final
 * (called by preparation while it holds RT_SEM_RESULTS). */
void rt_cut_it(struct rt_i *rtip);

/* rt_cut_it with the cells below the top levels cut on ncpu workers (0:
 * as ku_parallel decides); the partition is the same as rt_cut_it's. */
void rt_cut_it_parallel(struct rt_i *rtip, size_t ncpu);

/* Add a solid, or all its pieces, to a box node (a cut node is a fatal
 * assertion). */
void rt_cut_extend(union cutter *cutp, struct soltab *stp, const struct rt_i *rtip);

/* Cut every leaf below cutp (at depth) until leaves are small, deep or no
 * longer improve. */
void rt_ct_optim(struct rt_i *rtip, union cutter *cutp, size_t depth);

/* 1 with a cut position on axis for the box (and its distance from the
 * cell's middle), 0 when the cell should not be cut on that axis. */
int rt_ct_old_assess(union cutter *cutp, int axis, double *where, double *offcenter);

/* 1 when the box was split at where on axis (it is then a cut node over
 * two fresh boxes), 0 when the split was refused: without force, a split
 * that separates nothing is refused. */
int rt_ct_box(struct rt_i *rtip, union cutter *cutp, int axis, double where, int force);

/* Fill the new box with the old box's solids and pieces that may lie in
 * it; 1 when it holds fewer than the old one, else 0. */
int rt_ct_fill_box(union cutter *newp, const union cutter *oldp, struct rt_i *rtip);

/* Entries of a box node: solids plus pieces (a cut node is a fatal
 * assertion). */
size_t rt_ct_piece_count(const union cutter *cutp);

/* Split off the empty part of mostly empty leaves below cutp; the number
 * of splits made. */
int rt_split_mostly_empty_cells(struct rt_i *rtip, union cutter *cutp);

/* A node from the instance's pool, its first word cleared.  Thread-safe. */
union cutter *rt_ct_get(struct rt_i *rtip);

/* A cut node for a new interior node of the partition, of a cut node's
 * size only (never to be made a box node); rt_fr_cut frees it.
 * Thread-safe. */
union cutter *rt_ct_get_cut(struct rt_i *rtip);

/* Return a node to the instance's pool.  Thread-safe. */
void rt_ct_put(struct rt_i *rtip, union cutter *cutp);

/* Put the unclaimed rest of the current block on the free list, so every
 * node of every block is in use or free.  Not while others take nodes. */
void rt_ct_settle(struct rt_i *rtip);

/* Free the subtree below cutp, returning its nodes to the free list;
 * cutp itself stays, its storage released when it is a box. */
void rt_fr_cut(struct rt_i *rtip, union cutter *cutp);

/* Free a box node's arrays and zero its counts; a cut node is left. */
void rt_ct_release_storage(union cutter *cutp);

/* Free rti_cuts_waiting, the node free list and every node block. */
void rt_ct_release_nodes(struct rt_i *rtip);

/* Add the statistics of the subtree at cutp (at depth) to the instance's
 * counters and histograms. */
void rt_ct_measure(struct rt_i *rtip, const union cutter *cutp, size_t depth);

/* Log the partition statistics under a title. */
void rt_pr_cut_info(const struct rt_i *rtip, const char *str);

/* Log a subtree, indented by lvl. */
void rt_print_cut(const union cutter *cutp, int lvl);

/* plot3 outlines of the leaf cells below cutp, coloured by depth. */
void rt_plot_cut_tree(FILE *fp, const struct rt_i *rtip, const union cutter *cutp, int lvl);

KORVID_END_C

#endif /* VIRER_RT_CUT_H */
