/*
 * ku/avs.h: ku_attribute_value_set, an ordered set of string name/value
 * pairs (the attributes every database object carries).
 *
 * Pairs 0 .. count-1 are the contents, in insertion order except where a
 * removal moves the last pair into the hole.  The set owns copies of its
 * strings, except those whose address lies in [readonly_min, readonly_max]
 * (set by code that fills a set straight from a read-only image; a null
 * readonly_max means every string is owned).  Lookups scan from the last
 * pair, so a name added twice through ku_avs_add_nonunique reads as its
 * later value.  Not synchronised.
 */
#ifndef KU_AVS_H
#define KU_AVS_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"

KORVID_BEGIN_C

struct ku_vls;

struct attribute_value_pair {
    const char *name;  /* null in a cleared slot */
    const char *value; /* may be null */
};

struct ku_attribute_value_set {
    uint32_t magic;                   /* KU_AVS_MAGIC */
    size_t count;                     /* pairs in use */
    size_t max;                       /* pair slots allocated */
    const void *readonly_min;         /* inclusive bounds of strings the */
    const void *readonly_max;         /* set does not own */
    struct attribute_value_pair *avp; /* max slots, or null */
};

#define KU_CK_AVS(_p) KU_CK_MAGIC(_p, KU_AVS_MAGIC, "ku_attribute_value_set")

/* Stamp the magic, count 0, max n (64 when 0), no read-only range, and
 * allocate max zeroed slots with label. */
void ku_avs_init(struct ku_attribute_value_set *avs, size_t n, const char *label);

/* Stamp the magic; everything else zero (no storage). */
KORVID_EXPORT void ku_avs_init_empty(struct ku_attribute_value_set *avs);

/* A new record initialised as by ku_avs_init.  Free its pairs with
 * ku_avs_free and the record with ku_free. */
struct ku_attribute_value_set *ku_avs_new(size_t n, const char *label);

/* Set name to a copy of value: 1 when an existing pair's value was
 * replaced, 2 when a pair was appended, 0 for a null or empty name (the
 * latter with a warning; the set is not checked in either case). */
int ku_avs_add(struct ku_attribute_value_set *avs, const char *name, const char *value);

/* ku_avs_add with the text of vls as the value. */
int ku_avs_add_vls(struct ku_attribute_value_set *avs, const char *name, const struct ku_vls *vls);

/* Append a pair even when the name exists. */
void ku_avs_add_nonunique(struct ku_attribute_value_set *avs, const char *name, const char *value);

/* Value of the last pair named name, or null (also for a null name or an
 * empty set). */
KORVID_EXPORT const char *ku_avs_get(const struct ku_attribute_value_set *avs, const char *name);

/* Remove every pair named name; 0, or -1 for a null name or an empty set. */
int ku_avs_remove(struct ku_attribute_value_set *avs, const char *name);

/* ku_avs_add of every pair of src into dest, from src's last to its first. */
void ku_avs_merge(struct ku_attribute_value_set *dest, const struct ku_attribute_value_set *src);

/* Free the owned strings and the pair array; the record stays a valid empty
 * set (magic and read-only range kept). */
KORVID_EXPORT void ku_avs_free(struct ku_attribute_value_set *avs);

/* Log the pairs, under a header line when title is not null. */
void ku_avs_print(const struct ku_attribute_value_set *avs, const char *title);

KORVID_END_C

#endif /* KU_AVS_H */
