/*
 * virer/mater.h: the region colour table, one process-wide list of region
 * id ranges with a colour each, filled while databases load and read when
 * regions are prepared.
 *
 * Invariant: entries are in ascending mt_low order and their ranges do not
 * overlap, except that an entry shortened from the left by a newcomer with
 * the same start is left with an empty range.  Not locked: the table
 * changes only while databases open or close, which is single-threaded.
 */
#ifndef VIRER_MATER_H
#define VIRER_MATER_H

#include <stdint.h>
#include "korvid_export.h"

KORVID_BEGIN_C

struct region;

struct mater {
    int16_t mt_low;  /* first region id */
    int16_t mt_high; /* last region id, inclusive */
    uint8_t mt_r, mt_g, mt_b;
    int64_t mt_addr; /* file address of a v4 colour record, else 0 */
    struct mater *mt_next;
};

/* Make an entry ("struct mater") and insert it. */
void rt_color_addrec(int low, int high, int r, int g, int b, int64_t addr);

/* Insert entry, which the table then owns; overlapped entries are cut or
 * dropped (each change logged). */
void rt_color_insert(struct mater *newp);

/* Cut or drop the entries after entry that overlap it. */
void rt_color_check_next(struct mater *entry);

/* Free every entry. */
void rt_color_free(void);

/* Log "%5d..%d\t" with the range and "%d, %d, %d\t" with the colour. */
void rt_color_print_entry(const struct mater *entry);

/* First entry of the table, or NULL. */
const struct mater *rt_color_head(void);

/* Colour of region id as material channels in 0..1 (each (v + 0.5) / 255,
 * at most 1): 1 when an entry covers id, else 0 and rgb untouched. */
int rt_color_lookup(int region_id, float rgb[3]);

/* Colour a region from the entry covering its region id: each channel
 * (v + 0.5) / 255, unclamped, and the colour marked set; without an entry
 * the region is unchanged.  A null region is logged. */
void color_map(struct region *regp);

/* Open databases share the table: each counts itself in on opening and
 * out on closing, and the table is freed when the last one leaves.
 * rt_color_table_release returns the count left; with none counted it
 * frees the table at once. */
void rt_color_table_hold(void);
int rt_color_table_release(void);
int rt_color_table_users(void);

KORVID_END_C

#endif /* VIRER_MATER_H */
