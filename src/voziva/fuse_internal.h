/*
 * fuse_internal.h: the box grid the fusers find their candidates with.
 *
 * A grid of cubic cells over item boxes: each item is listed in every
 * cell its box touches (an item over too many cells is always a
 * candidate).  A query answers a superset of the items whose boxes meet
 * the query box, as ascending item numbers without repeats; callers make
 * the exact test and visit the answers in their own order, so results
 * are those of the plain pairwise loops.  Scratch comes from nmg_malloc.
 * Also the line-geometry tables shared by the slope scan and its index,
 * and the planar repair's count the model fuses read.
 */
#ifndef VOZIVA_FUSE_INTERNAL_H
#define VOZIVA_FUSE_INTERNAL_H

#include <stdint.h>

#include "voziva/nmg.h"

/* One cell listing: the cell's coordinates and an item in it. */
struct fuse_gcell {
    int64_t k[3];
    int64_t item;
};

/* The first listing of each distinct cell of a sorted listing array,
 * found by hashing the cell's coordinates (open addressing). */
struct fuse_chash {
    int64_t *first; /* listing index, -1 for an empty slot */
    uint64_t mask;
    const struct fuse_gcell *cells;
    int64_t ncells;
};

struct fuse_bgrid {
    double h;                 /* cell size */
    int64_t n;                /* items */
    int all;                  /* 1: every query answers every item */
    struct fuse_gcell *cells; /* grouped by cell, items ascending within one */
    int64_t ncells;
    int64_t *big; /* items over too many cells */
    int64_t nbig;
    struct fuse_chash hash;
    uint32_t *seen; /* n + 1: the query that last answered each item; [n] the last query */
};

/* A growable list of item numbers. */
struct fuse_ibuf {
    int64_t *v;
    int64_t n, cap;
};

/* Builds g over n boxes (min x y z, max x y z each) with cells of size h;
 * a non-finite box or size makes every query answer everything. */
/* nmg_vertex_fuse of the record at magic_p (a model, region or shell);
 * *clean set when afterwards no two of its vertices are within the
 * tolerance (the grid scan ran: every coordinate finite). */
int fuse_vertices_clean(const uint32_t *magic_p, int *clean, struct ku_list *vlfree,
                        const struct kn_tol *tol);

/* nmg_edge_fuse of model m without its opening vertex fuse: for a caller
 * whose model is vertex-fused clean and unchanged in its vertices since. */
int fuse_model_edges(struct model *m, struct ku_list *vlfree, const struct kn_tol *tol);

/* The vertex fuse of the vertex table t (sorted by x in place, stably,
 * entries of vertices joined away nulled); *clean as for
 * fuse_vertices_clean. */
int fuse_table_vertices(struct ku_ptbl *t, int *clean, const struct kn_tol *tol);

/* The edge fuse's joins over the edgeuse table eus alone, in its order
 * (no vertex fuse first): for a caller whose vertices are fused. */
int fuse_table_edges(struct ku_ptbl *eus, const struct kn_tol *tol);

/* nmg_break_e_on_v over the edgeuse table eus (emptied and freed: the
 * pieces are tested in later passes) against the vertex table vs, each in
 * its order. */
int fuse_break_tables(struct ku_ptbl *eus, const struct ku_ptbl *vs, const struct kn_tol *tol);

/* nmg_model_face_fuse over the face table fs alone, in its order. */
int fuse_face_table(const struct ku_ptbl *fs, const struct kn_tol *tol);

/* A boolean's two shells for the fuse steps limited to what lies near
 * the other shell (fuse_near.cpp).  fused[i]: s[i] is a boolean's result
 * unchanged since, so its records away from the other shell are fused
 * among themselves; reach[i]: the other shell's box grown by a margin. */
struct fuse_near {
    const struct shell *s[2];
    int fused[2];
    int others; /* the model's other regions are as a boolean left them */
    double reach[2][6];
};

/* Fills z for shells sA and sB, whose boxes are current. */
void fuse_near_init(struct fuse_near *z, const struct shell *sA, const struct shell *sB,
                    int fused_a, int fused_b, int others, const struct kn_tol *tol);
/* nmg_model_fuse of m, which holds z's two shells' regions (and others
 * only when z->others), with the
 * edge breaks, the face fuse and the edge fuse over the kept records. */
int fuse_near_model(struct model *m, const struct fuse_near *z, struct ku_list *vlfree,
                    const struct kn_tol *tol);
/* nmg_vertex_fuse of m over the kept vertices (those in the grown box of
 * each marked shell's partner); *clean as for fuse_vertices_clean. */
int fuse_near_vertices(struct model *m, const struct fuse_near *z, int *clean,
                       struct ku_list *vlfree, const struct kn_tol *tol);
/* nmg_break_e_on_v of m over the kept edgeuses and the vertices they
 * could break at. */
int fuse_near_break(struct model *m, const struct fuse_near *z, struct ku_list *vlfree,
                    const struct kn_tol *tol);
/* nmg_edge_fuse of m (its vertex fuse skipped when vertices_done) over
 * the kept edgeuses. */
int fuse_near_edges(struct model *m, const struct fuse_near *z, int vertices_done,
                    struct ku_list *vlfree, const struct kn_tol *tol);

void fuse_bgrid_build(struct fuse_bgrid *g, const double (*box)[6], int64_t n, double h);
/* The candidates of box q into out (emptied first), ascending. */
void fuse_bgrid_query(const struct fuse_bgrid *g, const double q[6], struct fuse_ibuf *out);
void fuse_bgrid_free(struct fuse_bgrid *g);
/* Hashes the cells of listing array c (n entries, grouped by cell). */
void fuse_chash_build(struct fuse_chash *h, const struct fuse_gcell *c, int64_t n);
/* The index of the first listing of cell k, or -1 when none. */
int64_t fuse_chash_find(const struct fuse_chash *h, const int64_t k[3]);
void fuse_chash_free(struct fuse_chash *h);
/* Groups listings by cell, items ascending within each cell (the order of
 * the cells themselves is unspecified). */
void fuse_sort_cells(struct fuse_gcell *c, int64_t n);
/* Sorts v ascending. */
void fuse_sort_i64(int64_t *v, int64_t n);
void fuse_ibuf_push(struct fuse_ibuf *b, int64_t x);
void fuse_ibuf_free(struct fuse_ibuf *b);

/* ---- Line geometry sharing (fuse_edge_g.cpp, fuse_edge_g_index.cpp) ---- */

struct edgeuse;
struct ku_ptbl;
struct kn_tol;

/* The slope tables, three planes (xy, xz, yz) per geometry (table
 * order), and idx, the table sorted by xy slope. */
struct fuse_eg_tabs {
    int64_t *idx;
    double *rr[3];
    unsigned char *sc[3];
};

/* The first edgeuse on geometry g. */
const struct edgeuse *fuse_eg_first_eu(const void *g);
int fuse_eg_is_cnurb(const void *g);
/* 1 when a and b run between the same two vertices. */
int fuse_eg_same_ends(const struct edgeuse *a, const struct edgeuse *b);
/* Geometry g2 (table entry i2) seen from g1's scan: 1 join it into g1,
 * 0 skip it, -1 end the scan. */
int fuse_eg_compare(const struct fuse_eg_tabs *t, int64_t i1, int64_t i2, const void *g1,
                    const void *g2, const struct kn_tol *tol);
/* Every scan of the slope order, run through an index of the tables:
 * the same joins in the same order as the plain scans, without visiting
 * the later geometries that can neither join nor end a scan.  Returns
 * the joins, or -1 (nothing done) when a table value is not finite. */
int fuse_eg_indexed(struct ku_ptbl *tab, const struct fuse_eg_tabs *t, const struct kn_tol *tol);

/* nmg_make_faces_within_tol, answering how many faces it found off
 * their planes; 0 when it changed nothing at all (no face triangulated,
 * split, refitted or killed, no vertex made or moved). */
int fuse_repair_faces(struct shell *s, struct ku_list *vlfree, const struct kn_tol *tol);

#endif /* VOZIVA_FUSE_INTERNAL_H */
