/*
 * arb8_ray.cpp: the ray-tracing slots of the eight-vertex polyhedron: the
 * face derivation, preparation, single and vector shots (a clip against
 * the face half-spaces), normal, curvature, surface parameters, box
 * classification, print, free and bbox.
 *
 * Invariant: the prepared faces are written once, at preparation, and
 * only read afterwards.  The surface-parameter frames are derived from the
 * vertices kept at preparation and published by one atomic exchange, so
 * that concurrent ft_uv calls never see a half-built table and nothing
 * read by other threads is rewritten.
 */
#include "virer/primitives/arb8_ray.h"

#include <math.h>
#include <stdio.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/plane.h"
#include "kn/tol.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/common/prim.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

#define ARB_DEBUG      0x80U  /* rt_debug bit of the polyhedron trace */
#define ARB_MIN_ULEN   1e-77  /* first two vertices of a face closer: same point */
// Used in two senses: in arb_third_point as a distance from the line of the first edge, in
// rt_arb_add_point as the sine of the angle by which a later vertex leaves the plane, there about
// half a degree.
#define ARB_MIN_NORMAL 0.0087 /* third vertex closer to the first edge: collinear */
#define ARB_PARALLEL   1e-39  /* |normal . dir| below this: ray parallel to a face */

// Stands in for the tolerance of the rt_i when rt_arb_setup is called without one.
static const struct kn_tol arb_default_tol = KN_TOL_INIT_DEFAULT;

/* The faces in table order; each row runs counter-clockwise seen from
 * outside for a hexahedron whose vertices 1-4 run counter-clockwise seen
 * from 5-8. */
static const struct {
    // The title names the corners from 1, vert indexes them from 0, so title "1234" goes with { 3,
    // 2, 1, 0 }.
    const char *title;
    int vert[4];
} arb_face_table[RT_ARB_MAX_FACES] = {
    { "1234", { 3, 2, 1, 0 } }, { "8765", { 4, 5, 6, 7 } }, { "1485", { 4, 7, 3, 0 } },
    { "2673", { 2, 6, 5, 1 } }, { "1562", { 1, 5, 4, 0 } }, { "4378", { 7, 6, 2, 3 } },
};

static const char *arb_name(const struct soltab *stp)
{
    return stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

/* Widen the frame of uv along U (and V when also_v) to hold point. */
static void arb_widen(struct arb_face_uv *uv, const fastf_t *point, int also_v)
{
    // Needs U, and V when also_v is set, to be unit vectors, because the dot products are taken as
    // lengths and compared with Ulen and Vlen.
    vect_t rel;
    double t;

    KN_VSUB2(rel, point, uv->UVorig);
    t = KN_VDOT(rel, uv->U);
    if (t > uv->Ulen) {
        uv->Ulen = t;
    } else if (t < 0.0) {
        // A point before the origin pulls the origin back to it and lengthens the frame by the
        // same amount, so the far end stays put: with Ulen 2 and t = -0.5 the origin moves 0.5
        // back along U and Ulen becomes 2.5.
        KN_VJOIN1(uv->UVorig, uv->UVorig, t, uv->U);
        uv->Ulen -= t;
    }
    if (!also_v)
        return;
    KN_VSUB2(rel, point, uv->UVorig);
    t = KN_VDOT(rel, uv->V);
    if (t > uv->Vlen) {
        uv->Vlen = t;
    } else if (t < 0.0) {
        KN_VJOIN1(uv->UVorig, uv->UVorig, t, uv->V);
        uv->Vlen -= t;
    }
}

/* The third vertex: the plane, its outward orientation and the v axis. */
static int arb_third_point(const fastf_t *point, struct arb_face_builder *pa, int f)
{
    struct arb_face *face = &pa->faces[f];
    struct arb_face_uv *uv = &pa->uv[f];
    vect_t d, n, w, rel;
    double len;

    // U is a unit vector, so the length of d x U is the distance of the point from the line of the
    // first edge. A point too close to that line gives no dependable normal and is refused, and
    // the next vertex of the row is then tried as the third one.
    KN_VSUB2(d, point, face->A);
    KN_VCROSS(n, d, uv->U);
    len = KN_MAGNITUDE(n);
    if (len < ARB_MIN_NORMAL)
        return RT_ARB_POINT_REJECTED;
    KN_VSCALE(n, n, 1.0 / len);
    if (pa->want_uv) {
        KN_VCROSS(w, n, uv->U);
        kn_vec_unitize(w);
        // Scaling w by its own dot product with d turns V from the first edge towards this point,
        // whichever way n and w happen to face. The frame therefore does not depend on the
        // orientation chosen below.
        KN_VSCALE(uv->V, w, KN_VDOT(d, w));
        uv->Vlen = KN_MAGNITUDE(uv->V);
        KN_VSCALE(uv->V, uv->V, 1.0 / uv->Vlen);
        // Only U needs widening, since Vlen was just set to this point's own distance from the
        // first edge.
        arb_widen(uv, point, 0);
    }
    // The mean of the vertices serves as the inner point: a normal facing it is reversed, so peqn
    // points out of the solid. Since n is d x U, the corners run counter-clockwise seen from
    // outside just when flipped is set, and code that builds loops from pindex relies on that.
    KN_VSUB2(rel, face->A, pa->center);
    pa->flipped[f] = KN_VDOT(rel, n) < 0.0;
    if (pa->flipped[f])
        KN_VREVERSE(n, n);
    KN_VMOVE(face->peqn, n);
    // A point p is outside this face when its dot product with the normal exceeds peqn[3];
    // arb_clip depends on this sign.
    face->peqn[3] = KN_VDOT(n, face->A);
    return RT_ARB_POINT_ACCEPTED;
}

// Takes one vertex into the face being built at pa->nfaces. npts is the number of vertices
// accepted so far and selects the step: anchor, first edge, plane, then further corners. After a
// refusal the caller must repeat the same npts with the next vertex, which overwrites what the
// refused one left.
int rt_arb_add_point(const fastf_t *point, const char *title, struct arb_face_builder *pa, int npts,
                     const char *name)
{
    int f = pa->nfaces;
    struct arb_face *face = &pa->faces[f];
    struct arb_face_uv *uv = &pa->uv[f];
    vect_t e;
    double dot, len;

    switch (npts) {
    case 0:
        KN_VMOVE(face->A, point);
        if (pa->want_uv)
            KN_VMOVE(uv->UVorig, point);
        return RT_ARB_POINT_ACCEPTED;
    case 1:
        // U is computed even without want_uv, because arb_third_point derives the plane from it.
        KN_VSUB2(uv->U, point, face->A);
        len = KN_MAGNITUDE(uv->U);
        if (len < ARB_MIN_ULEN)
            return RT_ARB_POINT_REJECTED;
        uv->Ulen = len;
        KN_VSCALE(uv->U, uv->U, 1.0 / len);
        return RT_ARB_POINT_ACCEPTED;
    case 2: return arb_third_point(point, pa, f);
    default:
        if (pa->want_uv)
            arb_widen(uv, point, 1);
        // The first three vertices fix the plane and a later one cannot change it. The sine of its
        // angle out of the plane is only checked for the message, and the vertex is accepted
        // either way. The negated test reports a NaN as well.
        KN_VSUB2(e, point, face->A);
        kn_vec_unitize(e);
        dot = KN_VDOT(e, face->peqn);
        if (!(dot > -ARB_MIN_NORMAL && dot < ARB_MIN_NORMAL))
            /* fixed text */
            ku_log("arb(%s): face %s[%d] non-planar, dot=%g\n", name, title, npts, dot);
        return RT_ARB_POINT_ACCEPTED;
    }
}

/* equiv[i]: the stored vertex that stands for vertex i. */
static void arb_equivalence(int equiv[8], const struct rt_arb_internal *arb, double tol_sq,
                            const char *name)
{
    int i, j;

    // Each vertex is compared with the lower ones, nearest index first, and takes over the
    // representative already found for the match. Merging thus chains: if 2 is close to 1 and 1 is
    // close to 0, all three become 0, even when 2 and 0 lie further apart than the tolerance. The
    // comparison is strict, so a zero tolerance merges nothing.
    for (i = 0; i < 8; i++) {
        equiv[i] = i;
        for (j = i - 1; j >= 0; j--) {
            vect_t d;
            KN_VSUB2(d, arb->pt[i], arb->pt[j]);
            if (KN_MAGSQ(d) < tol_sq) {
                equiv[i] = equiv[j];
                break;
            }
        }
    }
    if (rt_debug & ARB_DEBUG)
        ku_log("arb(%s) equiv_pts[] = %d %d %d %d %d %d %d %d\n", name, equiv[0], /* fixed text */
               equiv[1], equiv[2], equiv[3], equiv[4], equiv[5], equiv[6], equiv[7]);
}

/* Build the face of table row `row` at pa->nfaces; its vertex count. */
static int arb_build_face(struct arb_face_builder *pa, const struct rt_arb_internal *arb,
                          const int equiv[8], int row, const char *name)
{
    int npts = 0, j, k;

    for (j = 0; j < 4; j++) {
        // Merged corners drop out here, which is how a quadrilateral becomes a triangle: if vertex
        // 5 stands for vertex 4, row "1562" reads 1, 4, 4, 0, the second 4 is skipped, and three
        // corners remain.
        int vert = equiv[arb_face_table[row].vert[j]], seen = 0;

        if (rt_debug & ARB_DEBUG)
            ku_log("face %d, j=%d, npts=%d, orig_vert=%d, vert=%d\n", row, j, npts, /* fixed text */
                   arb_face_table[row].vert[j], vert);
        for (k = 0; k < npts; k++)
            if (pa->pindex[k][pa->nfaces] == vert)
                seen = 1;
        if (seen)
            continue;
        // pindex is indexed by corner first and face second. Only accepted vertices are recorded,
        // so the corners of a face stay contiguous from 0.
        if (rt_arb_add_point(arb->pt[vert], arb_face_table[row].title, pa, npts, name) ==
            RT_ARB_POINT_ACCEPTED)
            pa->pindex[npts++][pa->nfaces] = vert;
    }
    return npts;
}

// Derives the plane of each face that survives merging, with tol_sq and want_uv set by the caller
// beforehand. The result depends only on the vertices, the tolerance and the table order, so a
// second run on the same input yields the same face numbers; arb_build_frames needs this. After
// RT_ARB_FACES_TOO_FEW the builder holds no usable solid.
int rt_arb_make_faces(struct arb_face_builder *pa, const struct rt_arb_internal *arb,
                      const char *name)
{
    int equiv[8], row, i;

    RT_CK_ARB(arb);
    KN_VSETALL(pa->center, 0.0);
    for (i = 0; i < 8; i++)
        KN_VADD2(pa->center, pa->center, arb->pt[i]);
    KN_VSCALE(pa->center, pa->center, 0.125);
    arb_equivalence(equiv, arb, pa->tol_sq, name);

    pa->nfaces = 0;
    for (row = 0; row < RT_ARB_MAX_FACES; row++) {
        int npts = arb_build_face(pa, arb, equiv, row, name);
        struct arb_face_uv *uv = &pa->uv[pa->nfaces];

        // nfaces is not advanced for a collapsed face, so the next row overwrites its slot and the
        // surviving faces are numbered without gaps.
        if (npts < 3)
            continue;
        if (pa->want_uv) {
            // Lengths turn into their reciprocals and the axes are scaled by them, so a plain dot
            // product gives a parameter from 0 to 1. For a face 4 long, Ulen becomes 0.25 and U
            // has length 0.25, and a point 4 along the axis gets u = 1. From here on Ulen and Vlen
            // are parameter units per unit of length.
            uv->Ulen = 1.0 / uv->Ulen;
            uv->Vlen = 1.0 / uv->Vlen;
            KN_VSCALE(uv->U, uv->U, uv->Ulen);
            KN_VSCALE(uv->V, uv->V, uv->Vlen);
        }
        pa->npts[pa->nfaces] = npts;
        pa->nfaces++;
    }
    // Fewer than four planes cannot enclose a volume.
    if (pa->nfaces < 4 || pa->nfaces > 6) {
        ku_log("arb(%s):  only %d faces present\n", name, pa->nfaces); /* fixed text */
        return RT_ARB_FACES_TOO_FEW;
    }
    return RT_ARB_FACES_OK;
}

/* The frames of arb's faces in a new table, or NULL after a message. */
static struct arb_face_uv *arb_build_frames(const struct arb_specific *arb, const char *name)
{
    struct arb_face_builder pa;
    struct rt_arb_internal rec;
    struct arb_face_uv *opt;
    int i;

    // The vertices kept by rt_arb_setup are put back into a record, with the magic number that
    // RT_CK_ARB checks in rt_arb_make_faces.
    rec.magic = RT_ARB_INTERNAL_MAGIC;
    for (i = 0; i < 8; i++)
        KN_VMOVE(rec.pt[i], arb->arb_pt[i]);
    // The tolerance must be the one used at preparation: another could merge different vertices,
    // and the frames would no longer line up with arb_face. The comparison of face counts below
    // refuses a table of the wrong size.
    pa.tol_sq = arb->arb_tol_sq;
    pa.want_uv = 1;
    if (rt_arb_make_faces(&pa, &rec, name) != RT_ARB_FACES_OK || pa.nfaces != arb->arb_nmfaces)
        return NULL;
    opt = (struct arb_face_uv *)ku_malloc(pa.nfaces * sizeof(*opt), "arb_opt");
    for (i = 0; i < pa.nfaces; i++)
        opt[i] = pa.uv[i];
    return opt;
}

// The faces are first derived in a local builder, so on RT_ARB_PREP_NO_FACES stp is left as it
// was. On success it fills st_specific and the bounds of stp.
int rt_arb_setup(struct soltab *stp, const struct rt_arb_internal *arb, struct rt_i *rtip,
                 int want_uv)
{
    const struct kn_tol *tol = rtip ? &rtip->rti_tol : &arb_default_tol;
    struct arb_face_builder pa;
    struct arb_specific *prepared;
    int i;

    RT_CK_ARB(arb);
    pa.tol_sq = tol->dist_sq;
    pa.want_uv = want_uv;
    if (rt_arb_make_faces(&pa, arb, arb_name(stp)) != RT_ARB_FACES_OK)
        return RT_ARB_PREP_NO_FACES;

    prepared = (struct arb_specific *)stp->st_specific;
    if (!prepared) {
        // The zeroed record leaves arb_opt null, which arb_frames reads as not built yet.
        prepared = (struct arb_specific *)ku_calloc(1, sizeof(*prepared), "arb_specific");
        stp->st_specific = prepared;
    }
    prepared->arb_nmfaces = pa.nfaces;
    for (i = 0; i < pa.nfaces; i++)
        prepared->arb_face[i] = pa.faces[i];
    // Vertices and tolerance are copied so that arb_build_frames can derive the frames later
    // without the caller's record.
    for (i = 0; i < 8; i++)
        KN_VMOVE(prepared->arb_pt[i], arb->pt[i]);
    prepared->arb_tol_sq = pa.tol_sq;
    if (want_uv) {
        struct arb_face_uv *opt =
            (struct arb_face_uv *)ku_malloc(pa.nfaces * sizeof(*opt), "arb_opt");
        for (i = 0; i < pa.nfaces; i++)
            opt[i] = pa.uv[i];
        prepared->arb_opt = opt;
    }

    KN_VSETALL(stp->st_min, INFINITY);
    KN_VSETALL(stp->st_max, -INFINITY);
    for (i = 0; i < 8; i++)
        KN_VMINMAX(stp->st_min, stp->st_max, arb->pt[i]);
    rt_prim_bound_spheres(stp);
    return RT_ARB_PREP_OK;
}

int rt_arb_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    if (rtip)
        RT_CK_RTI(rtip);
    // Passes want_uv as 0, so the frames are not built until the first rt_arb_uv on this solid.
    return rt_arb_setup(stp, (const struct rt_arb_internal *)ip->idb_ptr, rtip, 0);
}

/* Clip the ray against the face half-spaces: 1 with the entry and exit
 * distances and faces, 0 for a miss. */
static int arb_clip(const struct arb_specific *arb, const struct xray *rp, const char *name,
                    int quiet, double *in, double *out, int *iface, int *oface)
{
    /* The running interval stays in locals (the outputs could alias the
     * ray for all the compiler knows), and a plane's distance is divided
     * out only where it is used: the same values as ever. */
    const int trace = (rt_debug & ARB_DEBUG) != 0;
    // The ray is inside the solid between the furthest entry and the nearest exit. ret stays -1
    // while the loop has found no miss.
    double lin = -INFINITY, lout = INFINITY;
    int li = -1, lo = -1, ret = -1;
    int j;

    for (j = arb->arb_nmfaces - 1; j >= 0; j--) {
        const fastf_t *peqn = arb->arb_face[j].peqn;
        // dxbdn is the signed distance of the ray's start from the plane, positive outside, and dn
        // is positive when the ray heads inward. For the slab 0 <= x <= 1 and a ray from x = -3
        // along +x, the face at 0 gives 3 / 1 = 3, an entry, and the face at 1 gives -4 / -1 = 4,
        // an exit, so the hit runs from 3 to 4.
        double dxbdn = KN_VDOT(peqn, rp->r_pt) - peqn[3];
        double dn = -KN_VDOT(peqn, rp->r_dir);

        if (trace) {
            fprintf(stderr, "%s (%.6f, %.6f, %.6f, %.6f)\n", "arb: Plane Equation", /* fixed text */
                    peqn[0], peqn[1], peqn[2], peqn[3]);
            ku_log("arb: dn=%g dxbdn=%g s=%g\n", dn, dxbdn, dxbdn / dn); /* fixed text */
        }
        if (dn < -ARB_PARALLEL) {
            double s = dxbdn / dn;
            // The strict comparisons here and for lin keep the face met first when distances tie;
            // the loop runs downward, so that is the one with the higher number.
            if (lout > s) {
                lout = s;
                lo = j;
            }
        } else if (dn > ARB_PARALLEL) {
            double s = dxbdn / dn;
            if (lin < s) {
                lin = s;
                li = j;
            }
        } else if (dxbdn > ARB_PARALLEL) {
            ret = 0;
            break;
        }
        // The interval can only shrink, so once it is empty the remaining faces cannot bring it
        // back.
        if (lin > lout) {
            ret = 0;
            break;
        }
    }
    *in = lin;
    *out = lout;
    *iface = li;
    *oface = lo;
    if (ret == 0)
        return 0;
    // A solid needs both an entry and an exit; a ray with only one of them counts as a miss. quiet
    // silences this message only, not the trace above.
    if (li < 0 || lo < 0) {
        if (!quiet)
            ku_log("rt_arb_shoot(%s): 1 hit => MISS\n", name); /* fixed text */
        return 0;
    }
    // The strict comparison drops a ray that merely touches an edge or a corner, where lin equals
    // lout. lin may be negative, as for a ray that starts inside.
    return lin < lout && lout < INFINITY;
}

// Leaves hit_point and hit_normal unset. The face number in hit_surfno is what rt_arb_norm and
// rt_arb_uv later use to find the plane and the frame.
static void arb_store(struct seg *segp, struct soltab *stp, double in, double out, int iface,
                      int oface)
{
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    segp->seg_in.hit_dist = in;
    segp->seg_in.hit_surfno = iface;
    segp->seg_out.hit_dist = out;
    segp->seg_out.hit_surfno = oface;
    segp->seg_stp = stp;
}

// Returns the number of hits, 2 for the entry and exit of one segment, or 0 for a miss.
int rt_arb_shoot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    const struct arb_specific *arb = (const struct arb_specific *)stp->st_specific;
    double in, out;
    int iface, oface;
    struct seg *segp;

    if (rt_debug & ARB_DEBUG)
        /* fixed text */
        ku_log("\n\n------------\n arb: ray point %g %g %g -> %g %g %g\n", rp->r_pt[0], rp->r_pt[1],
               rp->r_pt[2], rp->r_dir[0], rp->r_dir[1], rp->r_dir[2]);
    if (!arb_clip(arb, rp, arb_name(stp), 0, &in, &out, &iface, &oface))
        return 0;
    KU_ASSERT(seghead != NULL);
    // The segment is taken only once the hit is certain, so a miss has nothing to give back.
    segp = rt_seg_take(ap ? ap->a_resource : NULL);
    arb_store(segp, stp, in, out, iface, oface);
    ku_list_insert(&seghead->l, &segp->l);
    return 2;
}

// Shoots ray i at solid i and writes the answer into segp[i], linking no list. A null seg_stp
// marks a miss, and an empty slot in stp is reported the same way.
void rt_arb_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                  struct application *ap)
{
    int i;

    if (ap)
        RT_CK_APPLICATION(ap);
    for (i = 0; i < n; i++) {
        double in, out;
        int iface, oface;

        if (!stp[i]) {
            segp[i].seg_stp = NULL;
            continue;
        }
        // The name may be NULL because quiet is set, and arb_clip uses the name only when it is
        // not.
        if (!arb_clip((const struct arb_specific *)stp[i]->st_specific, rp[i], NULL, 1, &in, &out,
                      &iface, &oface)) {
            segp[i].seg_stp = NULL;
            continue;
        }
        arb_store(&segp[i], stp[i], in, out, iface, oface);
    }
}

// Completes a hit stored by arb_store. It has to run before rt_arb_curve, which reads hit_normal,
// and before rt_arb_uv, which reads hit_point.
void rt_arb_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    const struct arb_specific *arb = (const struct arb_specific *)stp->st_specific;
    int f = hitp->hit_surfno;

    KN_VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    KU_ASSERT(f >= 0 && f < arb->arb_nmfaces);
    // The normal points out of the solid at the exit as well as at the entry; it is not turned
    // towards the ray.
    KN_VMOVE(hitp->hit_normal, arb->arb_face[f].peqn);
}

void rt_arb_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    if (stp)
        RT_CK_SOLTAB(stp);
    // A flat face has no curvature, so any direction perpendicular to the normal will do as the
    // principal one.
    kn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = cvp->c2 = 0.0;
}

/* The frames of the solid, built and published on first use; NULL after
 * a message when they cannot be made. */
static const struct arb_face_uv *arb_frames(struct soltab *stp)
{
    struct arb_specific *arb = (struct arb_specific *)stp->st_specific;
    // The acquire load pairs with the release half of the exchange below: a thread that sees the
    // pointer also sees the finished table behind it.
    struct arb_face_uv *opt = __atomic_load_n(&arb->arb_opt, __ATOMIC_ACQUIRE);
    struct arb_face_uv *expected = NULL;

    if (opt)
        return opt;
    opt = arb_build_frames(arb, arb_name(stp));
    if (!opt) {
        ku_log("rt_arb_uv(%s) dynamic setup failure st_specific=%p, optp=%p\n", /* fixed text */
               arb_name(stp), (void *)arb, (void *)NULL);
        return NULL;
    }
    /* another thread may have published first: keep its table */
    if (!__atomic_compare_exchange_n(&arb->arb_opt, &expected, opt, 0, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
        // The failed exchange has put the published pointer into expected. This thread's table was
        // never visible to others, so it can be freed at once.
        ku_free(opt, "arb_opt");
        return expected;
    }
    return opt;
}

/* |x| raised to at least least. */
static double arb_spread(double x, double least)
{
    x = fabs(x);
    return x < least ? least : x;
}

// Expects hit_point to be filled in already. When the frames cannot be made, uvp is left
// untouched.
void rt_arb_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    const struct arb_specific *arb = (const struct arb_specific *)stp->st_specific;
    const struct arb_face_uv *frames = arb_frames(stp), *fr;
    const fastf_t *n;
    vect_t d, rev, w;
    double r, c;

    if (!frames)
        return;
    KU_ASSERT(hitp->hit_surfno >= 0 && hitp->hit_surfno < arb->arb_nmfaces);
    fr = &frames[hitp->hit_surfno];
    KN_VSUB2(d, hitp->hit_point, fr->UVorig);
    uvp->u = KN_VDOT(d, fr->U);
    // v runs against the V axis: it is 1 on the side of the frame's origin and 0 on the far side.
    uvp->v = 1.0 - KN_VDOT(d, fr->V);
    if (uvp->u < 0.0 || uvp->v < 0.0 || uvp->u > 1.0 || uvp->v > 1.0) {
        ku_log("arb_uv: bad uv=%g, %g\n", uvp->u, uvp->v); /* fixed text */
        // Taking the absolute value changes only negative parameters, such as a rounding error of
        // -1e-12; one above 1 is passed on as it is.
        uvp->u = fabs(uvp->u);
        uvp->v = fabs(uvp->v);
    }
    if (!ap) {
        uvp->du = uvp->dv = 0.0;
        return;
    }
    // r is the beam's radius at the hit and c the cosine between the reversed ray and the normal.
    // w is the direction in the face along which a slanted beam stretches its footprint, by 1 / c.
    r = ap->a_beam_radius + ap->a_beam_divergence * hitp->hit_dist;
    n = arb->arb_face[hitp->hit_surfno].peqn;
    KN_VREVERSE(rev, ap->a_ray.r_dir);
    c = KN_VDOT(rev, n);
    KN_VJOIN1(w, rev, -c, n);
    kn_vec_unitize(w);
    // The least value is the beam radius in parameter units. With r = 2 on a face 10 long, Ulen is
    // 0.1 and du is at least 0.2; a ray at 60 degrees to the normal leaning along U has c = 0.5
    // and gives 2 * 0.1 / 0.5 = 0.4. At an exit c is negative, and arb_spread drops the sign.
    uvp->du = arb_spread(r * KN_VDOT(w, fr->U) / c, r * fr->Ulen);
    uvp->dv = arb_spread(r * KN_VDOT(w, fr->V) / c, r * fr->Vlen);
}

// One face with the whole box on its outer side is enough to reject the box. A result of 0 means
// only that no single face separates the two: a box beyond an edge can miss the solid and still
// get 0.
int rt_arb_classify(const struct soltab *stp, const fastf_t *min, const fastf_t *max,
                    const struct kn_tol *tol)
{
    const struct arb_specific *arb = (const struct arb_specific *)stp->st_specific;
    int i;

    if (!arb) {
        ku_log("arb(%s): no faces\n", arb_name(stp)); /* fixed text */
        return 0;
    }
    for (i = 0; i < arb->arb_nmfaces; i++)
        if (kn_halfspace_classify_box(arb->arb_face[i].peqn, min, max, tol) == RT_CLASSIFY_OUTSIDE)
            return RT_CLASSIFY_OUTSIDE;
    return 0;
}

void rt_arb_print(const struct soltab *stp)
{
    const struct arb_specific *arb = (const struct arb_specific *)stp->st_specific;
    const struct arb_face_uv *opt;
    int i;

    if (!arb) {
        ku_log("arb(%s):  no faces\n", arb_name(stp)); /* fixed text */
        return;
    }
    // Loaded with acquire because another thread may be publishing the table in arb_frames. Frames
    // not built yet are left out of the print, as printing does not build them.
    opt = __atomic_load_n(&arb->arb_opt, __ATOMIC_ACQUIRE);
    ku_log("%d faces:\n", arb->arb_nmfaces); /* fixed text */
    for (i = 0; i < arb->arb_nmfaces; i++) {
        const struct arb_face *f = &arb->arb_face[i];
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "A", f->A[0], f->A[1], f->A[2]);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f, %.6f)\n", "Peqn", f->peqn[0], f->peqn[1], f->peqn[2],
                f->peqn[3]);
        if (opt) {
            const struct arb_face_uv *u = &opt[i];
            fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "UVorig", u->UVorig[0], u->UVorig[1],
                    u->UVorig[2]);
            fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "U", u->U[0], u->U[1], u->U[2]);
            fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "V", u->V[0], u->V[1], u->V[2]);
            // These are the reciprocals left by rt_arb_make_faces, not the lengths of the face.
            ku_log("Ulen = %g, Vlen = %g\n", u->Ulen, u->Vlen);
        }
    }
}

// Needs a prepared solid, as st_specific is read without a null test. The frame table goes first
// because its pointer lives in the record, and no other thread may still be using the solid.
void rt_arb_free(struct soltab *stp)
{
    struct arb_specific *arb = (struct arb_specific *)stp->st_specific;

    if (arb->arb_opt)
        ku_free(arb->arb_opt, "arb_opt");
    ku_free(arb, "arb_specific");
    stp->st_specific = NULL;
}

int rt_arb_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    const struct rt_arb_internal *aip;
    int i;

    RT_CK_DB_INTERNAL(ip);
    aip = (const struct rt_arb_internal *)ip->idb_ptr;
    RT_CK_ARB(aip);
    KN_VSETALL(*min, INFINITY);
    KN_VSETALL(*max, -INFINITY);
    // The box is the exact extent of the eight stored vertices, without merging or padding; tol
    // plays no part.
    for (i = 0; i < 8; i++)
        KN_VMINMAX(*min, *max, aip->pt[i]);
    return 0;
}
