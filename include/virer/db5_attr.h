/*
 * virer/db5_attr.h: version 5 attributes: the stored attribute block, its
 * encoder and decoder, the standard attributes with their aliases, the
 * normalisation of a set to standard names and the mapping between a
 * combination's region fields and its attributes.
 *
 * Attribute block: for each pair, name NUL value NUL; then one more NUL.
 * A decoded block always ends on its final NUL and names each attribute
 * once; anything else from a file is refused, never fatal.
 */
#ifndef VIRER_DB5_ATTR_H
#define VIRER_DB5_ATTR_H

#include <stddef.h>

#include "korvid_export.h"
#include "ku/avs.h"
#include "ku/external.h"

KORVID_BEGIN_C

struct rt_comb_internal;
struct directory;

/* Numbers of the standard attributes (rows of db5_std_attr_table). */
#define DB5_ATTR_REGION       0
#define DB5_ATTR_REGION_ID    1
#define DB5_ATTR_MATERIAL_ID  2
#define DB5_ATTR_AIR          3
#define DB5_ATTR_LOS          4
#define DB5_ATTR_COLOR        5
#define DB5_ATTR_SHADER       6
#define DB5_ATTR_INHERIT      7
#define DB5_ATTR_TIMESTAMP    8
#define DB5_ATTR_NOT_STANDARD 9

/* One row of the standard-attribute table. */
struct db5_std_attr {
    int number;    /* 0..8; 9 in the terminator row */
    int is_binary; /* 1 only for the time stamp */
    int subtype;
    const char *name;
    const char *kind; /* what a value looks like */
    const char *examples;
    const char *aliases; /* comma-separated, "" for none */
    const char *property;
    const char *long_description; /* help text */
};

extern const struct db5_std_attr db5_std_attr_table[];

/* Encode avs into ext (allocated, "db5_export_attributes"); ext is left
 * empty for an empty set.  A null value is stored as an empty string.
 * Each name is written once, with the value a lookup would give, and pairs
 * with an empty name are skipped: the block always reads back. */
void db5_export_attributes(struct ku_external *ext, const struct ku_attribute_value_set *avs);

/* Results of the attribute decoders besides a count or 0. */
#define DB5_ATTR_BAD_BLOCK        (-1) /* the attribute block is malformed */
#define DB5_ATTR_BAD_OBJECT       (-2) /* the object around it cannot be parsed */
#define DB5_ATTR_BAD_OBJECT_BLOCK (-3) /* the object's attribute block is malformed */

/* Decode the block in ext into avs (which must hold no storage yet: it is
 * initialised with exactly as many slots as the block has pairs, label
 * "db5_import_attributes").  Returns
 * the number of pairs, or DB5_ATTR_BAD_BLOCK with a message for a block shorter than 4
 * bytes, one that runs off its end, one that does not end on its final
 * NUL, or one that repeats a name (avs is then left empty). */
int db5_import_attributes(struct ku_attribute_value_set *avs, const struct ku_external *ext);

/* Parse the stored object in ext and decode its attributes into avs
 * (already initialised by the caller; left as it is for an object without
 * attributes).  0, DB5_ATTR_BAD_OBJECT when the object cannot be parsed,
 * DB5_ATTR_BAD_OBJECT_BLOCK when its attribute block is malformed. */
int db5_import_object_attributes(struct ku_attribute_value_set *avs, const struct ku_external *ext);

/* Standard name of attribute number n (0..8), else NULL. */
const char *db5_standard_attribute(int n);

/* Number of the row whose name or an alias equals name ignoring case,
 * else DB5_ATTR_NOT_STANDARD. */
int db5_standardize_attribute(const char *name);

/* Rewrite avs under standard names, normalising the region and inherit
 * flags; returns the number of conflicting values kept under their own
 * names. */
int db5_standardize_avs(struct ku_attribute_value_set *avs);

/* Set the region fields of comb (and RT_DIR_REGION of dp) from avs,
 * warning about values that do not parse and keeping the old field. */
void db5_sync_attr_to_comb(struct rt_comb_internal *comb, const struct ku_attribute_value_set *avs,
                           struct directory *dp);

/* Set or remove the region attributes of avs from comb. */
void db5_sync_comb_to_attr(struct ku_attribute_value_set *avs, const struct rt_comb_internal *comb);

KORVID_END_C

#endif /* VIRER_DB5_ATTR_H */
