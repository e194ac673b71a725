/*
 * virer/primitives/eto.h: rt_eto_internal, the record of the elliptical
 * torus (an ellipse revolved about an axis), and its storage, describe and
 * measure slots (primitives/eto/eto.cpp).  The ray group is declared in
 * virer/primitives/eto_ray.h.
 *
 * Invariant: an import returns 0 only for a record that eto_is_valid
 * accepts (version 4: r and r_d above 1e-39) and never for bytes holding a
 * NaN or an infinity; preparation adds the self-overlap test.
 */
#ifndef VIRER_PRIMITIVES_ETO_H
#define VIRER_PRIMITIVES_ETO_H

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

struct rt_eto_internal {
    uint32_t magic; /* RT_ETO_INTERNAL_MAGIC */
    point_t v;      /* centre */
    vect_t n;       /* axis direction, any non-zero length */
    vect_t c;       /* semi-major axis of the cross-section ellipse */
    fastf_t r;      /* distance from the axis to the ellipse's centre */
    fastf_t rd;     /* semi-minor length of the ellipse */
};

#define RT_CK_ETO(_p)   KU_CK_MAGIC(_p, RT_ETO_INTERNAL_MAGIC, "rt_eto_internal")

#define RT_ETO_V5_BYTES 88 /* eleven big-endian doubles */
#define RT_ETO_V4_CODE  30 /* solid code of the version 4 record */

/* Results of the slots besides 0 (done). */
#define RT_ETO_REFUSED (-1) /* malformed body, invalid record or foreign type */

extern const struct ku_structparse rt_eto_parsetab[];

/* 1 when |N|, |C|, r, r_d are finite and at least 1e-8 and r_d <= |C|,
 * else 0. */
int eto_is_valid(const struct rt_eto_internal *tip);

/* 1 when the revolved ellipse of a valid record crosses the axis: its
 * centre lies nearer the axis (r) than the ellipse reaches across the
 * half-plane, sqrt(t^2 + (r_d m / |C|)^2) with m = C . N / |N| and
 * t = sqrt(|C|^2 - m^2); else 0. */
int eto_overlaps_itself(const struct rt_eto_internal *tip);

/* nu = N / |N| of a valid record. */
void eto_unit_axis(vect_t nu, const struct rt_eto_internal *tip);

/* Storage slots: 0, or -1 (a malformed body or an invalid record, with a
 * message for a malformed body). */
int rt_eto_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_eto_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
int rt_eto_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp);
int rt_eto_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp);
void rt_eto_ifree(struct rt_db_internal *ip);
int rt_eto_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local);
/* Fills nothing; 0. */
int rt_eto_params(struct pc_pc_set *ps, const struct rt_db_internal *ip);
int rt_eto_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol);
void rt_eto_volume(fastf_t *vol, const struct rt_db_internal *ip);
/* 2 pi r times the exact perimeter of the cross-section ellipse. */
void rt_eto_surf_area(fastf_t *area, const struct rt_db_internal *ip);
void rt_eto_centroid(point_t *cent, const struct rt_db_internal *ip);

/* The B-rep slot (primitives/eto/eto_brep.cpp): appends to *b one face on
 * the surface of revolution of the cross-section ellipse (centre V + r
 * along C's radial direction, major axis C as it lies, minor r_d) about
 * N, bounded by its two seams, normal out.  A record eto_is_valid refuses
 * or one whose ellipse crosses the axis, or a null b or *b, is refused
 * with a message and nothing is added; tol is not used. */
void rt_eto_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_ETO_H */
