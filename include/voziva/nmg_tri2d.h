/*
 * voziva/nmg_tri2d.h: the flattened face of the triangulator and the loop
 * cutter that works on it.
 *
 * A face is flattened into a table of entries, one per vertexuse of its
 * loops, holding the vertex point turned so the face normal is +Z.  The
 * table is kept sorted by y descending; y values within 1e-10 are level
 * and ordered by x ascending.  All entries of one vertex carry the same
 * coordinates and stand next to each other.  Cuts and joins enter the
 * vertexuses they make, so the table stays complete; accordion removal
 * only clears an entry's vertexuse.  The table also keeps an index from
 * vertexuse to entry, which answers exactly what a scan of the list
 * would.  Inconsistencies are fatal through ku_bomb.
 */
#ifndef VOZIVA_NMG_TRI2D_H
#define VOZIVA_NMG_TRI2D_H

#include <stdio.h>

#include "kn/tol.h"
#include "kn/vmath.h"
#include "voziva/nmg.h"

KORVID_BEGIN_C

#define NMG_TBL2D_MAGIC 0x3e3e3e3eU
#define NMG_PT2D_MAGIC  0x2d2d2d2dU

/* Two y values closer than this are level in the table order. */
#define NMG_TRI_LEVEL 1e-10

/* Bit of nmg_debug: triangulation trace, table checks and plot files. */
#define NMG_DEBUG_TRI 0x1000000U

struct pt2d {
    struct ku_list l;       /* magic NMG_PT2D_MAGIC */
    point_t coord;          /* x, y and the height after flattening */
    struct vertexuse *vu_p; /* null once accordion removal took it */
};

struct tbl2d {
    struct ku_list l; /* head of the entries, magic NMG_TBL2D_MAGIC */
    /* vertexuse -> entry, open addressing; an entry whose vu_p no longer
     * names the key counts as absent */
    const struct vertexuse **key;
    struct pt2d **val;
    size_t cap, used;
    /* scratch of a pass over the table, freed with it */
    void *scratch;
    void (*scratch_free)(void *);
};

#define NMG_CK_TBL2D(p) KU_CK_MAGIC(p, NMG_TBL2D_MAGIC, "tbl2d")
#define NMG_CK_PT2D(p)  KU_CK_MAGIC(p, NMG_PT2D_MAGIC, "pt2d")

/* Test-only: when set, lookups and table walks scan the whole list as
 * the plain algorithm does, without the index and the y windows.
 * Results must not differ. */
extern int nmg_tri_plain_scans;

/* ---- Table (tri_table.cpp) ---- */

/* A new table with every vertexuse of fu's loops entered, the points
 * turned by mat (made here: fu's normal onto +Z).  A loop child that is
 * neither a vertexuse nor an edgeuse is fatal. */
struct tbl2d *nmg_flat_face_table(struct faceuse *fu, mat_t mat, const struct kn_tol *tol);
/* An empty table (the first half of nmg_flat_face_table). */
struct tbl2d *nmg_tbl2d_new(void);
/* Enters fu's vertexuses into tbl (the second half). */
void nmg_tbl2d_fill(struct tbl2d *tbl, struct faceuse *fu, const mat_t mat);
/* Unlinks and frees every entry and the head; null is ignored. */
void nmg_tbl2d_free(struct tbl2d *tbl);
/* The entry of vu, or null. */
struct pt2d *nmg_tbl2d_find(const struct tbl2d *tbl, const struct vertexuse *vu);
/* Clears the vertexuse of an entry (the entry stays in the order). */
void nmg_tbl2d_clear(struct tbl2d *tbl, struct pt2d *p);
/* Enters vu (when it has no entry) with its point turned by mat, and
 * every other use of its vertex in fu without an entry right after it. */
void map_vertexuse_2d(struct vertexuse *vu, struct tbl2d *tbl, const mat_t mat,
                      const struct faceuse *fu);
/* Enters a vertexuse made after flattening, with the coordinates of the
 * first entered use of its vertex, right after that entry.  No entered
 * use is fatal. */
void map_new_vertexuse(struct tbl2d *tbl, struct vertexuse *vu);

/* ---- Holes and degenerate loops (tri_holes.cpp) ---- */

/* Kills vertex loops and loops of fewer than three edgeuses; 1 when fu
 * is left without loops.  A surviving loop that visits a vertex twice is
 * fatal ("found duplicate vertex"). */
int nmg_triangulate_rm_degen_loopuse(struct faceuse *fu, const struct kn_tol *tol);
/* Joins every OT_OPPOSITE loop of fu to an outer loop: at a vertex they
 * share, else across the first bridge (hole edgeuses in loop order, outer
 * loops and their edgeuses in order) that crosses no edge.  A hole that
 * can be joined in neither way is fatal. */
void nmg_triangulate_rm_holes(struct faceuse *fu, struct tbl2d *tbl, struct ku_list *vlfree,
                              const struct kn_tol *tol);
/* 1 when the segment from eu2's start vertex to eu1's crosses an edge of
 * fu other than at shared ends, else 0. */
int nmg_isect_lseg3_eu(struct edgeuse *eu1, struct edgeuse *eu2, struct faceuse *fu,
                       const struct kn_tol *tol);

/* ---- Cutting loops into triangles (tri_cut.cpp) ---- */

/* Cuts lu into counter-clockwise triangles ear by ear, from the top
 * entry; a walk of more than m x m steps (m the loop's edgeuses) is
 * fatal ("infinite loop"). */
void cut_unimonotone(struct tbl2d *tbl, struct loopuse *lu, struct ku_list *vlfree,
                     const struct kn_tol *tol);
/* 1 when the turn prev -> current -> next is convex (straight and full
 * reversal included) for a counter-clockwise loop. */
int is_convex_corner(const struct pt2d *prev, const struct pt2d *current, const struct pt2d *next,
                     const struct kn_tol *tol);
/* The entry after (dir >= 0) or before p in its loop; p itself for a
 * vertex loop. */
struct pt2d *pt2d_loop_neighbor(const struct tbl2d *tbl, const struct pt2d *p, int dir);
/* Removes out-and-back edgeuse pairs of lu, clearing their entries in
 * tbl when given. */
void nmg_tri_kill_accordions(struct loopuse *lu, struct tbl2d *tbl);

/* ---- Cuts and joins of mapped loops (tri_cutjoin.cpp) ---- */

/* Cuts the loop of p1 and p2 between them; the entry of the new use of
 * p2's vertex in the loop keeping p1, or null when the loops differed and
 * were joined (join_ok). */
struct pt2d *cut_mapped_loop(struct tbl2d *tbl, struct pt2d *p1, struct pt2d *p2,
                             const struct kn_tol *tol, int join_ok, struct ku_list *vlfree);
/* Joins the loops of p1 and p2 at their vertexuses and enters the new
 * vertexuses. */
void join_mapped_loops(struct tbl2d *tbl, struct pt2d *p1, struct pt2d *p2, struct ku_list *vlfree,
                       const struct kn_tol *tol);
/* Re-chooses p1 as the last and p2 as the first use of their vertices
 * along p1 -> p2 when they lie in different loops. */
void pick_pt2d_for_cutjoin(struct tbl2d *tbl, struct pt2d **p1, struct pt2d **p2,
                           const struct kn_tol *tol);
/* The first and the last use of v in fu along dir. */
void nmg_find_first(const struct vertex *v, struct vertexuse **first, struct vertexuse **last,
                    const vect_t dir, const struct faceuse *fu, const struct kn_tol *tol);
/* The uses of v in fu with the smallest and the largest dot of an edge
 * direction with dir, and which edge decided (+1 leaving, -1 arriving). */
void pick_edges(const struct vertex *v, struct vertexuse **vu_min, int *min_side,
                struct vertexuse **vu_max, int *max_side, const struct faceuse *fu,
                const vect_t dir);
/* The use of eu's edge in fu whose inward vector has the largest (or
 * smallest) dot with dir; null when none lies in fu. */
struct edgeuse *pick_eu(struct edgeuse *eu, const struct faceuse *fu, const vect_t dir,
                        int find_max);

/* ---- The fallback (tri_ear.cpp) ---- */

/* Reorients fu's loops and cuts every outer loop of more than three
 * edgeuses, or with holes, into triangles by the ear clipper, holes
 * joined along triangle edges; loops of three are left as they are. */
void nmg_tri_ear_clip_face(struct faceuse *fu, struct ku_list *vlfree, const struct kn_tol *tol);

/* ---- Debug aids (tri_debug.cpp) ---- */

/* Fatal when a start vertexuse of an edge loop of fu has no entry. */
void validate_tbl2d(const char *msg, const struct tbl2d *tbl, const struct faceuse *fu);
/* One plot3 file per edge loop of fu, named after prefix, fu and the loop. */
void nmg_plot_loop_files(const char *prefix, const struct faceuse *fu, const struct kn_tol *tol);
/* "tri%02d.plot3" (a process-wide counter): fu with each vertex labelled
 * by its table coordinates. */
void nmg_tri_plot_table(const struct faceuse *fu, const struct tbl2d *tbl, struct ku_list *vlfree);

KORVID_END_C

#endif /* VOZIVA_NMG_TRI2D_H */
