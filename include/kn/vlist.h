/*
 * kn/vlist.h: vector lists, the library's in-memory wireframe display lists,
 * and kn_vlblock, a set of vector lists keyed by colour.
 *
 * A vector list is a ku_list head whose members are kn_vlist chunks in
 * drawing order; each chunk holds up to KN_VLIST_CHUNK commands with one
 * point each, read slot 0 to nused - 1.  Chunks are never returned to the
 * heap: releasing a list moves its chunks onto a free list, from which the
 * appending rule takes them again.  Nothing here is locked; a list, a free
 * list or a block belongs to one thread at a time.
 */
#ifndef KN_VLIST_H
#define KN_VLIST_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "korvid_export.h"
#include "kn/vmath.h"
#include "ku/list.h"
#include "ku/magic.h"

KORVID_BEGIN_C

#define KN_VLIST_CHUNK 35

/* Commands; the comment says what the slot's point means. */
#define KN_VLIST_LINE_MOVE              0  /* pen up, move to point */
#define KN_VLIST_LINE_DRAW              1  /* draw to point */
#define KN_VLIST_POLYGON_START          2  /* polygon normal */
#define KN_VLIST_POLYGON_MOVE           3  /* first polygon vertex */
#define KN_VLIST_POLYGON_DRAW           4  /* next polygon vertex */
#define KN_VLIST_POLYGON_END            5  /* last vertex, closes the polygon */
#define KN_VLIST_POLYGON_VERTEX_NORMAL  6  /* normal of the next vertex */
#define KN_VLIST_TRIANGLE_START         7  /* triangle normal */
#define KN_VLIST_TRIANGLE_MOVE          8  /* first triangle vertex */
#define KN_VLIST_TRIANGLE_DRAW          9  /* next triangle vertex */
#define KN_VLIST_TRIANGLE_END           10 /* last vertex, closes the triangle */
#define KN_VLIST_TRIANGLE_VERTEX_NORMAL 11 /* normal of the next vertex */
#define KN_VLIST_POINT_DRAW             12 /* a single point */
#define KN_VLIST_POINT_SIZE             13 /* x = point size */
#define KN_VLIST_LINE_WIDTH             14 /* x = line width */
#define KN_VLIST_DISPLAY_SPACE          15 /* reference point; display space follows */
#define KN_VLIST_MODEL_SPACE            16 /* back to model space */
#define KN_VLIST_CMD_MAX                16

struct kn_vlist {
    struct ku_list l; /* magic word holds KN_VLIST_MAGIC */
    size_t nused;     /* used slots, 0..KN_VLIST_CHUNK */
    int32_t cmd[KN_VLIST_CHUNK];
    point_t pt[KN_VLIST_CHUNK];
};

struct kn_vlblock {
    uint32_t magic;                /* KN_VLBLOCK_MAGIC */
    size_t nused;                  /* slots in use */
    size_t max;                    /* slots allocated */
    uint32_t *rgb;                 /* 0xRRGGBB per slot; 0 unused or black */
    struct ku_list *head;          /* the vector list of each slot */
    struct ku_list *free_vlist_hd; /* where released chunks go */
};

#define KN_CK_VLBLOCK(_p) KU_CK_MAGIC(_p, KN_VLBLOCK_MAGIC, "kn_vlblock")

/*
 * Append one command to the list at head.  The last chunk is used while it
 * has room; otherwise the first chunk of free_hd is unlinked and reused
 * (keeping whatever magic it carries) or, when free_hd is empty, a new
 * zeroed chunk is allocated and stamped.  head is checked as a ku_list
 * head; a head without a tail link and a free list without a first link
 * are fatal assertions.
 */
void kn_vlist_append(struct ku_list *head, struct ku_list *free_hd, const point_t pt, int cmd);

/* Append every command of src, in order, to dest; src is unchanged. */
void kn_vlist_copy(struct ku_list *free_hd, struct ku_list *dest, const struct ku_list *src);

/*
 * Widen bmin/bmax (initialised by the caller) over the list.  Points count
 * as they are; point draws and display-space reference points as a box of
 * half-width 1 around them; commands of a display-space run up to the next
 * model-space command are skipped.  Returns 0, or the first command outside
 * 0..16, in which case *length (when given) holds the slots of the chunks
 * before the one holding it; on success *length is the total slot count.
 */
int kn_vlist_bbox(const struct ku_list *head, point_t bmin, point_t bmax, int *length);

/* Write the list's moves and draws as plot3 'O' and 'Q' commands; commands
 * without a plot3 form are logged and skipped. */
void kn_vlist_to_uplot(FILE *fp, const struct ku_list *head);

/*
 * New block of n slots (fewer than 2 are taken as 2): slot 0 yellow, slot 1
 * white, the rest unused.  free_vlist_hd must not be null; a head never set up
 * (null forward link) is made an empty list first.
 */
struct kn_vlblock *kn_vlblock_init(struct ku_list *free_vlist_hd, size_t n);

/* The list of colour (r, g, b) (low 8 bits each), adding a slot (and
 * doubling the arrays) when the colour is new.  Black gets a slot of its
 * own whose rgb reads 0. */
struct ku_list *kn_vlblock_find(struct kn_vlblock *vbp, int r, int g, int b);

/* Move every slot's chunks onto the block's free list and free the block. */
void kn_vlblock_free(struct kn_vlblock *vbp);

/* Write every non-empty, non-black list as a plot3 colour and its strokes. */
void kn_uplot_vlblock(FILE *fp, const struct kn_vlblock *vbp);

KORVID_END_C

#endif /* KN_VLIST_H */
