/*
 * virer/constraint.h: rt_constraint_internal, the record of a constraint
 * object (two integers and an expression whose meaning belongs to the
 * programs that make them), and the two slots of its row
 * (constraint/constraint.cpp): writing and releasing.
 *
 * Invariant: the library never reads a constraint body back; a record is
 * only ever built by its caller, written and released.
 */
#ifndef VIRER_CONSTRAINT_H
#define VIRER_CONSTRAINT_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "ku/vls.h"

KORVID_BEGIN_C

struct db_i;
struct ku_external;
struct ku_structparse;
struct resource;
struct rt_db_internal;

struct rt_constraint_internal {
    uint32_t magic;           /* RT_CONSTRAINT_MAGIC */
    int id;                   /* printed as "ID" */
    int n;                    /* printed as "N" */
    struct ku_vls expression; /* printed as "Ex" */
};

#define RT_CK_CONSTRAINT(_p) KU_CK_MAGIC(_p, RT_CONSTRAINT_MAGIC, "virer rt_constraint_internal")

/* The fields of the record as the body prints them: ID, N, Ex. */
extern const struct ku_structparse rt_constraint_parsetab[];

/* The body: the record printed through rt_constraint_parsetab
 * ("ID=5 N=2 Ex=\"a+b\"") and its zero byte.  The factor and dbip are not
 * used.  Fatal when ip is not a constraint; 0. */
int rt_constraint_export(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                         const struct db_i *dbip, struct resource *resp);
/* Releases the record (when there is one) and clears idb_ptr. */
void rt_constraint_ifree(struct rt_db_internal *ip);

KORVID_END_C

#endif /* VIRER_CONSTRAINT_H */
