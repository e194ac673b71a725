/*
 * virer/internal.h: rt_db_internal, an object in generic internal form,
 * and the exported operations that read it from a database, write it back
 * and free it.
 *
 * Invariant: a wrapper is either in its initial state (magic set, both
 * types -1, no row, no record, an empty attribute set) or holds a record
 * of the type its idb_meth row handles.  Every failing operation leaves
 * the wrapper in the initial state.
 */
#ifndef VIRER_INTERNAL_H
#define VIRER_INTERNAL_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct directory;
struct resource;
struct rt_functab;

struct rt_db_internal {
    uint32_t idb_magic;                    /* RT_DB_INTERNAL_MAGIC */
    int idb_major_type;                    /* 1 geometry, 9 binary; -1 unset */
    int idb_type;                          /* row of OBJ (major 9: element kind) */
    const struct rt_functab *idb_meth;     /* NULL when unset */
    void *idb_ptr;                         /* the type's own record, owned */
    struct ku_attribute_value_set idb_avs; /* owned */
};

#define RT_CK_DB_INTERNAL(_p) KU_CK_MAGIC(_p, RT_DB_INTERNAL_MAGIC, "rt_db_internal")

/* Put ip into its initial state (attribute set empty, nothing allocated). */
void rt_db_internal_init(struct rt_db_internal *ip);
#define RT_DB_INTERNAL_INIT(_p) rt_db_internal_init(_p)

/* Results of rt_db_get_internal besides a type id (>= 0). */
#define RT_DB_GET_IMPORT_FAILED  (-1)
#define RT_DB_GET_UNREADABLE     (-2)
#define RT_DB_GET_UNPARSABLE     (-3) /* version 5 only */
#define RT_DB_GET_NO_BODY        (-4) /* version 5 only */
#define RT_DB_GET_BAD_ATTRIBUTES (-8) /* version 5 only */

/* Results of rt_db_put_internal and rt_db_put_internal5. */
#define RT_DB_PUT_OK           0
#define RT_DB_PUT_STORE_FAILED (-1) /* version 4: the bytes were not stored */
#define RT_DB_PUT_FAILED       (-2) /* the export failed; version 5: any failure */

/* Read the object of dp into ip through its row of OBJ.  mat NULL is the
 * identity for primitives; resp NULL is rt_uniresource.  Type id, or -1
 * import failure, -2 unreadable, -3 unparsable, -4 no body, -8 malformed
 * attributes (the last three version 5 only). */
KORVID_EXPORT int rt_db_get_internal(struct rt_db_internal *ip, const struct directory *dp,
                                     const struct db_i *dbip, const fastf_t *mat,
                                     struct resource *resp);

/* Store ip as the object of dp; ip is freed in every case.  0, -1 (store
 * failed) or -2 (export failed; version 5: any failure).  A failed store
 * leaves the old object whole and in use (db_put_external). */
KORVID_EXPORT int rt_db_put_internal(struct directory *dp, struct db_i *dbip,
                                     struct rt_db_internal *ip, struct resource *resp);

/* Free the type's record through its row and the attributes; ip returns
 * to its initial state. */
KORVID_EXPORT void rt_db_free_internal(struct rt_db_internal *ip);

/* The version 5 read of rt_db_get_internal. */
int rt_get_internal5(struct rt_db_internal *ip, const struct directory *dp, const struct db_i *dbip,
                     const fastf_t *mat, struct resource *resp);

/* One stored version 5 object (whole, header included) into ip. */
int rt_db_external5_to_internal5(struct rt_db_internal *ip, const struct ku_external *ep,
                                 const char *name, const struct db_i *dbip, const fastf_t *mat,
                                 struct resource *resp);

/* ip as one whole version 5 object named name; 0 or -1. */
int rt_db_cvt_to_external5(struct ku_external *ext, const char *name,
                           const struct rt_db_internal *ip, double conv2mm, struct db_i *dbip,
                           struct resource *resp, int major);

/* The version 5 write of rt_db_put_internal; 0 or -2, ip always freed. */
int rt_db_put_internal5(struct directory *dp, struct db_i *dbip, struct rt_db_internal *ip,
                        struct resource *resp, int major);

KORVID_END_C

#endif /* VIRER_INTERNAL_H */
