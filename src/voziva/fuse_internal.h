/*
 * fuse_internal.h: the box grid the fusers find their candidates with.
 *
 * A grid of cubic cells over item boxes: each item is listed in every
 * cell its box touches (an item over too many cells is always a
 * candidate).  A query answers a superset of the items whose boxes meet
 * the query box, as ascending item numbers without repeats; callers make
 * the exact test and visit the answers in their own order, so results
 * are those of the plain pairwise loops.  Scratch comes from nmg_malloc.
 */
#ifndef VOZIVA_FUSE_INTERNAL_H
#define VOZIVA_FUSE_INTERNAL_H

#include <stdint.h>

/* One cell listing: the cell's coordinates and an item in it. */
struct fuse_gcell {
    int64_t k[3];
    int64_t item;
};

struct fuse_bgrid {
    double h;                 /* cell size */
    int64_t n;                /* items */
    int all;                  /* 1: every query answers every item */
    struct fuse_gcell *cells; /* sorted by cell, then item */
    int64_t ncells;
    int64_t *big; /* items over too many cells */
    int64_t nbig;
};

/* A growable list of item numbers. */
struct fuse_ibuf {
    int64_t *v;
    int64_t n, cap;
};

/* Builds g over n boxes (min x y z, max x y z each) with cells of size h;
 * a non-finite box or size makes every query answer everything. */
void fuse_bgrid_build(struct fuse_bgrid *g, const double (*box)[6], int64_t n, double h);
/* The candidates of box q into out (emptied first), ascending. */
void fuse_bgrid_query(const struct fuse_bgrid *g, const double q[6], struct fuse_ibuf *out);
void fuse_bgrid_free(struct fuse_bgrid *g);
void fuse_ibuf_push(struct fuse_ibuf *b, int64_t x);
void fuse_ibuf_free(struct fuse_ibuf *b);

#endif /* VOZIVA_FUSE_INTERNAL_H */
