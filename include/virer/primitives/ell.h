/*
 * virer/primitives/ell.h: rt_ell_internal, the record of the ellipsoid and
 * of the sphere (one record, two rows of OBJ), and the storage, describe
 * and measure slots of both rows (primitives/ell/ell.cpp).  The sphere's
 * own slots are in virer/primitives/sph.h.
 *
 * Invariant: the import slots store what they read without checking the
 * geometry; preparation and tessellation enforce the shape's invariants.
 */
#ifndef VIRER_PRIMITIVES_ELL_H
#define VIRER_PRIMITIVES_ELL_H

#include <stdint.h>

#include "korvid_export.h"
#include "ku/bomb.h"
#include "ku/magic.h"
#include "kn/vmath.h"

KORVID_BEGIN_C

struct db_i;
struct ku_external;
struct ku_structparse;
struct ku_vls;
struct kn_tol;
struct pc_pc_set;
struct resource;
struct rt_db_internal;
namespace kon {
class ON_Brep;
}

struct rt_ell_internal {
    uint32_t magic; /* RT_ELL_INTERNAL_MAGIC */
    point_t v;      /* centre */
    vect_t a;       /* three mutually perpendicular semi-axes */
    vect_t b;
    vect_t c;
};

#define RT_CK_ELL(_p)   KU_CK_MAGIC(_p, RT_ELL_INTERNAL_MAGIC, "rt_ell_internal")

#define RT_ELL_V5_BYTES 96 /* twelve big-endian doubles */
#define RT_ELL_V4_CODE  19 /* solid code of the version 4 record */

/* Results of the slots besides 0 (done). */
#define RT_ELL_NOT_MINE  (-1) /* export of a record of neither row */
#define RT_ELL_NO_PARAMS (-1) /* the ELL row exports no parameters */

extern const struct ku_structparse rt_ell_parsetab[];

/* Storage slots: 0, or -1 (a malformed body, with a message). */
int rt_ell_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_ell_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_ell_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_ell_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
void rt_ell_ifree(struct rt_db_internal *ip);
int rt_ell_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
int rt_ell_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
int rt_ell_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
void rt_ell_volume(fastf_t *vol, const struct rt_db_internal *ip);
void rt_ell_surf_area(fastf_t *area, const struct rt_db_internal *ip);
void rt_ell_centroid(point_t *cent, const struct rt_db_internal *ip);

/* The B-rep slot of both rows (primitives/ell/ell_brep.cpp): appends to
 * *b one face on the exact rational sphere surface mapped onto the
 * semi-axes (C taken reversed for a left-handed record, so the face's
 * normal points out), its poles at V - C and V + C, both parameters over
 * [0, 1].  A record with a number that is not finite, a semi-axis within
 * the distance tolerance (the default one when tol is null) or semi-axes
 * not perpendicular within it, or a null b or *b, is refused with a
 * message and nothing is added.  The record is not written. */
void rt_ell_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

/* The checks and the face of rt_ell_brep into scratch, messages naming
 * who: 0, or -1 with a message and nothing added.  No fatal check, so a
 * caller holding objects with destructors may call it. */
int rt_ell_brep_face(kon::ON_Brep &scratch, const struct rt_ell_internal *eip,
                     const struct kn_tol *tol, const char *who);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ELL_H */
