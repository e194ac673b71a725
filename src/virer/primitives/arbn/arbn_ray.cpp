/*
 * arbn_ray.cpp: preparation, ray clipping, normals, curvature, surface
 * parameters, print and release of the plane-bounded polyhedron, and the
 * box of its stored form.
 *
 * Invariant: a prepared solid's st_specific is the polyhedron's own record
 * with unit planes, taken over from the internal form and never written
 * after preparation, so the ray slots run on many threads without locks.
 */
#include "virer/primitives/arbn.h"

#include <math.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

/* Below this |normal . direction| a ray runs parallel to a plane. */
#define ARBN_PARALLEL 1e-10

// Stands in for the tolerances of the rt_i when rt_arbn_prep is called without one.
static const struct kn_tol arbn_default_tol = KN_TOL_INIT_DEFAULT;

static const char *arbn_name(const struct soltab *stp)
{
    return stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

/* Planes of aip divided in place by their normal's length: 0, or 1 at the
 * first zero normal (with its message). */
static int arbn_normalise(struct rt_arbn_internal *aip)
{
    // The distance is divided along with the normal, so the plane itself does not move: (0, 0, 2)
    // with 6 becomes (0, 0, 1) with 3, still z <= 3. Planes ahead of a zero normal have already
    // been rescaled when the loop gives up.
    size_t i;

    for (i = 0; i < aip->neqn; i++) {
        double len = KN_MAGNITUDE(aip->eqn[i]);
        // Written as a negated >= so that a NaN length is refused too; len < 1e-77 would let it
        // through.
        if (!(len >= 1e-77)) {
            ku_log("arbn has zero length normal vector\n");
            return RT_ARBN_PREP_ZERO_NORMAL;
        }
        aip->eqn[i][0] /= len;
        aip->eqn[i][1] /= len;
        aip->eqn[i][2] /= len;
        aip->eqn[i][3] /= len;
    }
    return RT_PRIM_OK;
}

/* The box of the corners into stp and each plane's use count: the first
 * unused plane, or neqn when every plane holds a corner. */
static size_t arbn_bound(struct soltab *stp, const struct rt_arbn_internal *aip,
                         const struct kn_tol *tol)
{
    size_t nv = 0, i, unused = aip->neqn;
    struct arbn_vertex *v = rt_arbn_vertices(&nv, aip->eqn, aip->neqn, tol->perp, tol->dist);
    unsigned char *used = (unsigned char *)ku_calloc(aip->neqn, 1, "arbn plane use");

    // Starts inside out so that the first corner sets both ends of the box.
    KN_VSETALL(stp->st_min, INFINITY);
    KN_VSETALL(stp->st_max, -INFINITY);
    for (i = 0; i < nv; i++) {
        KN_VMINMAX(stp->st_min, stp->st_max, v[i].pt);
        // A corner vouches for the three planes that meet in it. A plane left unmarked touches the
        // solid at no corner, and rt_arbn_prep refuses the solid for it.
        used[v[i].plane[0]] = used[v[i].plane[1]] = used[v[i].plane[2]] = 1;
    }
    for (i = 0; i < aip->neqn; i++)
        if (!used[i]) {
            unused = i;
            break;
        }
    ku_free(used, "arbn plane use");
    if (v)
        ku_free(v, "arbn vertices");
    return unused;
}

int rt_arbn_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    const struct kn_tol *tol = rtip ? &rtip->rti_tol : &arbn_default_tol;
    struct rt_arbn_internal *aip;
    size_t unused;

    RT_CK_DB_INTERNAL(ip);
    aip = (struct rt_arbn_internal *)ip->idb_ptr;
    RT_CK_ARBN(aip);
    // This rescales the caller's record in place, so a solid refused further down still comes back
    // with its planes changed.
    if (arbn_normalise(aip) != RT_PRIM_OK)
        return RT_ARBN_PREP_ZERO_NORMAL;
    unused = arbn_bound(stp, aip, tol);
    if (unused < aip->neqn) {
        ku_log("arbn(%s) face %zu unused, solid is not convex\n", arbn_name(stp), unused);
        return RT_ARBN_PREP_NOT_CONVEX;
    }
    // Ownership passes to stp here, and clearing idb_ptr keeps the record from being released
    // through ip as well. On the refusals above, ip still owns it.
    stp->st_specific = aip;
    ip->idb_ptr = NULL;
    rt_prim_bound_spheres(stp);
    return RT_PRIM_OK;
}

// Clips the ray against one half-space N.X <= d after another, keeping the stretch from in to out
// that lies inside them so far. For x <= 1 and -x <= 1, a ray from x = -5 along +x gets out = 6
// from the first and in = 4 from the second. Returns 2 for a hit with one segment added, 0 for a
// miss.
int rt_arbn_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct rt_arbn_internal *aip = (const struct rt_arbn_internal *)stp->st_specific;
    double in = -INFINITY, out = INFINITY;
    long iplane = -1, oplane = -1;
    size_t i;
    struct seg *segp;

    for (i = aip->neqn; i-- > 0;) {
        const fastf_t *p = aip->eqn[i];
        // Height of the ray's start above the plane, positive outside. This reads as a distance
        // because preparation made the normals unit.
        double dxbdn = KN_VDOT(p, rp->r_pt) - p[3];
        double dn = -KN_VDOT(p, rp->r_dir);
        // May be infinite or NaN for a parallel ray, but the branches below use it only once dn is
        // clear of zero.
        double s = dxbdn / dn;
        if (dn < -ARBN_PARALLEL) {
            if (out > s) {
                out = s;
                oplane = (long)i;
            }
        } else if (dn > ARBN_PARALLEL) {
            if (in < s) {
                in = s;
                iplane = (long)i;
            }
        } else if (dxbdn > 1e-39) {
            // A parallel ray outside this plane can never get inside; one inside or on it leaves
            // the interval as it was.
            return 0;
        }
        if (in > out)
            return 0;
    }
    // Both an entry and an exit plane are needed, and a ray that merely grazes an edge or corner
    // (out equal to in) is a miss. A start inside the solid gives a negative in, which is kept.
    if (iplane < 0 || oplane < 0 || out <= in || out == INFINITY)
        return 0;
    KU_ASSERT(seghead != NULL);
    segp = rt_seg_take(ap ? ap->a_resource : NULL);
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    segp->seg_in.hit_dist = in;
    // The plane's index is what rt_arbn_norm later uses to look up the normal.
    segp->seg_in.hit_surfno = (int)iplane;
    segp->seg_out.hit_dist = out;
    segp->seg_out.hit_surfno = (int)oplane;
    segp->seg_stp = stp;
    ku_list_insert(&seghead->l, &segp->l);
    return 2;
}

void rt_arbn_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct rt_arbn_internal *aip = (const struct rt_arbn_internal *)stp->st_specific;
    size_t h = (size_t)hitp->hit_surfno;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    // The sign is tested on the original int, since h has already wrapped to a huge value for a
    // negative one. The hit point is filled in even when the index is refused.
    if (hitp->hit_surfno < 0 || h >= aip->neqn) {
        ku_log("rt_arbn_norm(): hit_surfno=%zu?\n", h);
        KN_VSETALL(hitp->hit_normal, 0.0);
        return;
    }
    // The stored normal points out of the solid, at the exit hit as well as at the entry.
    KN_VMOVE(hitp->hit_normal, aip->eqn[h]);
}

void rt_arbn_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    RT_CK_ARBN((const struct rt_arbn_internal *)stp->st_specific);
    // Reads hit_normal, so rt_arbn_norm must have run on this hit first. The faces are flat: both
    // curvatures are zero and any direction in the plane will do.
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = cvp->c2 = 0.0;
}

void rt_arbn_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    if (ap)
        RT_CK_APPLICATION(ap);
    if (hitp)
        RT_CK_HIT(hitp);
    RT_CK_ARBN((const struct rt_arbn_internal *)stp->st_specific);
    if (!uvp)
        return;
    uvp->u = uvp->v = uvp->du = uvp->dv = 0.0;
}

void rt_arbn_print(const struct soltab *stp)
{
    const struct rt_arbn_internal *aip = (const struct rt_arbn_internal *)stp->st_specific;
    size_t i;

    RT_CK_ARBN(aip);
    ku_log("arbn bounded by %zu planes\n", aip->neqn);
    for (i = 0; i < aip->neqn; i++)
        ku_log("\t%zu: (%g, %g, %g) %g\n", i, rt_prim_snap(aip->eqn[i][0]),
               rt_prim_snap(aip->eqn[i][1]), rt_prim_snap(aip->eqn[i][2]),
               rt_prim_snap(aip->eqn[i][3]));
}

void rt_arbn_free(struct soltab *stp)
{
    struct rt_arbn_internal *aip = (struct rt_arbn_internal *)stp->st_specific;

    if (!aip)
        return;
    // The plane array has to go before the record, which holds the sole pointer to it.
    if (aip->eqn)
        ku_free(aip->eqn, "arbn planes");
    aip->eqn = NULL;
    rt_prim_free_specific(stp, "arbn ifree");
}

// Unlike rt_arbn_prep, this leaves the stored record untouched: the corners come from a unit copy
// of the planes that is released before returning.
int rt_arbn_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_arbn_internal *aip;
    plane_t *unit;
    struct arbn_vertex *v;
    size_t nv = 0, i;

    RT_CK_DB_INTERNAL(ip);
    aip = (const struct rt_arbn_internal *)ip->idb_ptr;
    RT_CK_ARBN(aip);
    KN_VSETALL(*min, INFINITY);
    KN_VSETALL(*max, -INFINITY);
    /* on unit planes, as the solid is traced */
    unit = rt_arbn_unit_planes(aip);
    v = rt_arbn_vertices(&nv, unit, aip->neqn, 0.001, 1e-8);
    for (i = 0; i < nv; i++)
        KN_VMINMAX(*min, *max, v[i].pt);
    if (v)
        ku_free(v, "arbn vertices");
    if (unit)
        ku_free(unit, "arbn unit planes");
    return RT_PRIM_OK;
}
