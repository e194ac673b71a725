/*
 * virer/primitives/brep.h: rt_brep_internal, the record of the B-rep row
 * (ID_BREP), and the row's storage, describe, text and box slots
 * (primitives/brep/brep_store.cpp, brep_text.cpp).
 *
 * Invariant: `brep` is owned by the record and deleted with it, until the
 * preparation takes it over, after which it is null; every slot that needs
 * the B-rep answers -1 (with a message) for a record that no longer holds
 * one.  The stored body is one 3dm model stream (archive version 4)
 * holding exactly one B-rep object.
 */
#ifndef VIRER_PRIMITIVES_BREP_H
#define VIRER_PRIMITIVES_BREP_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/magic.h"
#include "kn/vmath.h"

namespace kon {
class ON_Brep;
}

struct db_i;
struct kg_tess_tol;
struct kn_tol;
struct ku_external;
struct ku_vls;
struct model;
struct nmgregion;
struct pc_pc_set;
struct resource;
struct rt_db_internal;

struct rt_brep_internal {
    uint32_t magic;     /* RT_BREP_INTERNAL_MAGIC */
    kon::ON_Brep *brep; /* owned; null once the preparation has taken it */
};

#define RT_BREP_CK_MAGIC(_p) KU_CK_MAGIC(_p, RT_BREP_INTERNAL_MAGIC, "rt_brep_internal")

/* Named results of the row's slots. */
#define RT_BREP_OK   0
#define RT_BREP_FAIL (-1)

/* A new record on ip holding the B-rep of the body (a one-object 3dm
 * model), moved by mat when given.  RT_BREP_FAIL, with a message and ip
 * left without a record, when the body is not a readable model, its first
 * object is missing or not a B-rep, the copy fails or the B-rep cannot
 * follow mat. */
int rt_brep_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp);
/* The body of ip's B-rep (local2mm is not used: the body keeps the
 * B-rep's coordinates).  RT_BREP_FAIL, ep empty, for another type, a
 * record without its B-rep or a refused write. */
int rt_brep_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp);
/* Deletes the B-rep (when held), frees the record, clears idb_ptr. */
void rt_brep_ifree(struct rt_db_internal *ip);
/* Appends the heading and, when verbose, the B-rep's dump without its
 * first line; RT_BREP_OK. */
int rt_brep_describe(struct ku_vls *logstr, const struct rt_db_internal *ip, int verbose,
                     double mm2local);
/* "brep \"<base64 body>\"" into logstr; RT_BREP_FAIL for an attribute
 * name (logstr untouched), a record without its B-rep or a refused
 * write. */
int rt_brep_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr);
/* Replaces the B-rep by the one of the base64 body argv[0] (argc 1);
 * the reader's messages are appended to logstr.  RT_BREP_FAIL, the old
 * B-rep kept, for other arguments or a body import would refuse. */
int rt_brep_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv);
/* The B-rep's box; RT_BREP_FAIL for a record without its B-rep. */
int rt_brep_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
/* The B-rep meshed watertight at ttol and made a region of m through the
 * triangle mesh's tessellation slot (whose result this is).  RT_BREP_FAIL,
 * no region, for a null argument, a record without its B-rep, or a B-rep
 * that does not mesh as one closed solid. */
int rt_brep_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kg_tess_tol *ttol, const struct kn_tol *tol);
/* RT_BREP_OK: the row has no parameters to report. */
int rt_brep_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);

#endif /* VIRER_PRIMITIVES_BREP_H */
