/*
 * virer/binunif.h: uniform binary objects: a named array of numbers of one
 * element kind (major type 9), its internal form and the slots of the
 * ID_BINUNIF row.
 *
 * Invariant: data holds count elements of the kind's size in host order
 * and is owned by the record; it is NULL exactly when the object has no
 * bytes (count 0), which reads from and writes to an empty body.
 */
#ifndef VIRER_BINUNIF_H
#define VIRER_BINUNIF_H

#include <stddef.h>
#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct ku_external;
struct ku_vls;
struct resource;
struct rt_db_internal;
struct rt_functab;

struct rt_binunif_internal {
    uint32_t magic; /* RT_BINUNIF_INTERNAL_MAGIC */
    int type;       /* element kind: the object's minor type */
    uint64_t count; /* elements */
    void *data;     /* count elements in host order, owned; NULL when none */
};

#define RT_CK_BINUNIF(_p) KU_CK_MAGIC(_p, RT_BINUNIF_INTERNAL_MAGIC, "rt_binunif_internal")

/* Results of the body codec and of rt_retrieve_binunif; the text slots
 * answer RT_TEXT_OK or RT_TEXT_ERROR (virer/functab.h). */
#define RT_BINUNIF_OK       0
#define RT_BINUNIF_NO_64BIT (-1) /* 64-bit integer kinds are not handled */
#define RT_BINUNIF_NOT_READ (-1) /* no uniform binary object of that name */

/* Bytes per element of a minor type; 0 for a type that is no element kind. */
size_t rt_binunif_elem_size(int minor);

/* "binary(float)" ... for a valid kind, else NULL. */
const char *rt_binunif_kind_name(int minor);

/* "float" ... (the kind's name inside "binary(...)"), else NULL. */
const char *rt_binunif_kind_word(int minor);

/* Build ip from the body bytes of an object of the given minor type.  0, or
 * RT_BINUNIF_NO_64BIT for 64-bit kinds (the record then stays empty). */
int rt_binunif_import5_minor_type(struct rt_db_internal *ip, const struct ku_external *ep,
                                  const fastf_t *mat, const struct db_i *dbip,
                                  struct resource *resp, int minor_type);

/* The body of ip (empty for count 0); 0, or RT_BINUNIF_NO_64BIT. */
int rt_binunif_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                       const struct db_i *dbip, struct resource *resp);

void rt_binunif_ifree(struct rt_db_internal *ip);
int rt_binunif_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                        double mm2local);
int rt_binunif_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr);
int rt_binunif_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc,
                      const char **argv);
void rt_binunif_make(const struct rt_functab *ftp, struct rt_db_internal *ip);

/* Read the uniform binary object called name into ip; 0, or
 * RT_BINUNIF_NOT_READ with nothing of ip left allocated. */
int rt_retrieve_binunif(struct rt_db_internal *ip, const struct db_i *dbip, const char *name);

KORVID_END_C

#endif /* VIRER_BINUNIF_H */
