/*
 * virer/db5_update.h: reading the attributes of a stored version 5 object,
 * and rewriting them in place (merged with the stored ones, or replaced).
 *
 * Ownership: the set handed in is freed once the rewrite was attempted;
 * on the earlier failures (read-only database, unreadable object) it
 * stays with the caller.
 */
#ifndef VIRER_DB5_UPDATE_H
#define VIRER_DB5_UPDATE_H

#include "korvid_export.h"
#include "ku/avs.h"

KORVID_BEGIN_C

struct db_i;
struct directory;

/* Results of the attribute rewrites besides 0 and the store's own. */
#define DB5_UPDATE_READ_ONLY      (-1)
#define DB5_UPDATE_UNREADABLE     (-2)
#define DB5_UPDATE_UNPARSABLE     (-3)
#define DB5_UPDATE_BAD_ATTRIBUTES (-8)
#define DB5_UPDATE_NO_OBJECT      (-1) /* db5_update_attribute: no such name */

/* Read the stored attributes of dp into avs.  Version 4 databases have
 * none: 0 with avs untouched.  Version 5: avs is initialised empty first;
 * 0, -1 (object unreadable), -2 (unparsable), -3 (malformed attributes). */
KORVID_EXPORT int db5_get_attributes(const struct db_i *dbip, struct ku_attribute_value_set *avs,
                                     const struct directory *dp);

/* Merge avsp into the stored attributes of dp (new values win) and store
 * the object again: 0, -1 (read-only), -2 (unreadable), -3 (unparsable),
 * -8 (malformed stored attributes) or the store's negative result. */
KORVID_EXPORT int db5_update_attributes(struct directory *dp, struct ku_attribute_value_set *avsp,
                                        struct db_i *dbip);

/* Set one attribute of the object named obj_name; -1 when it does not
 * exist (reported). */
KORVID_EXPORT int db5_update_attribute(const char *obj_name, const char *aname, const char *value,
                                       struct db_i *dbip);

/* Store dp again with exactly the attributes of avsp. */
KORVID_EXPORT int db5_replace_attributes(struct directory *dp, struct ku_attribute_value_set *avsp,
                                         struct db_i *dbip);

KORVID_END_C

#endif /* VIRER_DB5_UPDATE_H */
