/*
 * arb8_measure.cpp: volume, surface area, centroid and wireframe of the
 * eight-vertex polyhedron, on the stored vertices.
 *
 * Invariant: the volume and the centroid sum the same six tetrahedra that
 * fill the hexahedron; the area sums the faces as preparation derives
 * them, each fanned from its first vertex, so a triangle counts once and
 * a face of any shape its true area.
 */
#include <math.h>

#include "ku/list.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arb8_ray.h"
#include "virer/rtg.h"

/* Six tetrahedra (vertex indices) that together fill the hexahedron. */
static const int arb_tetrahedra[6][4] = { { 0, 1, 2, 4 }, { 4, 5, 6, 1 }, { 1, 2, 6, 4 },
                                          { 0, 2, 3, 4 }, { 4, 6, 7, 2 }, { 2, 3, 7, 4 } };

/* The faces merge vertices as preparation does by default. */
static const struct kn_tol arb_face_tol = KN_TOL_INIT_DEFAULT;

static const struct rt_arb_internal *arb_measure_record(const struct rt_db_internal *ip)
{
    const struct rt_arb_internal *aip;

    RT_CK_DB_INTERNAL(ip);
    aip = (const struct rt_arb_internal *)ip->idb_ptr;
    RT_CK_ARB(aip);
    return aip;
}

/* The volume of tetrahedron t of aip. */
static double arb_tet_volume(const struct rt_arb_internal *aip, int t)
{
    const int *v = arb_tetrahedra[t];
    vect_t b, c, d, n;

    KN_VSUB2(b, aip->pt[v[1]], aip->pt[v[0]]);
    KN_VSUB2(c, aip->pt[v[2]], aip->pt[v[0]]);
    KN_VSUB2(d, aip->pt[v[3]], aip->pt[v[0]]);
    KN_VCROSS(n, b, c);
    return fabs(KN_VDOT(n, d)) / 6.0;
}

void rt_arb_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    const struct rt_arb_internal *aip = arb_measure_record(ip);
    double sum = 0.0;
    int t;

    for (t = 0; t < 6; t++)
        sum += arb_tet_volume(aip, t);
    *vol = sum;
}

void rt_arb_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_arb_internal *aip;
    point_t sum;
    double total = 0.0;
    int t, k;

    if (!cent || !ip)
        return;
    aip = arb_measure_record(ip);
    KN_VSETALL(sum, 0.0);
    for (t = 0; t < 6; t++) {
        double w = arb_tet_volume(aip, t);
        for (k = 0; k < 4; k++)
            KN_VJOIN1(sum, sum, 0.25 * w, aip->pt[arb_tetrahedra[t][k]]);
        total += w;
    }
    /* a solid without volume has no centroid: the caller's point stays */
    if (total > 0.0)
        KN_VSCALE(*cent, sum, 1.0 / total);
}

void rt_arb_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    const struct rt_arb_internal *aip = arb_measure_record(ip);
    struct arb_face_builder pa;
    double sum = 0.0;
    int f, k;

    pa.tol_sq = arb_face_tol.dist_sq;
    pa.want_uv = 0;
    if (rt_arb_make_faces(&pa, aip, "?") != RT_ARB_FACES_OK)
        return;
    for (f = 0; f < pa.nfaces; f++) {
        const fastf_t *p0 = aip->pt[pa.pindex[0][f]];
        for (k = 1; k + 1 < pa.npts[f]; k++) {
            vect_t a, b, c;
            KN_VSUB2(a, aip->pt[pa.pindex[k][f]], p0);
            KN_VSUB2(b, aip->pt[pa.pindex[k + 1][f]], p0);
            KN_VCROSS(c, a, b);
            sum += 0.5 * KN_MAGNITUDE(c);
        }
    }
    *area += sum;
}

int rt_arb_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    /* four open polylines that draw each of the twelve edges once */
    static const int lines[4][4] = {
        { 0, 1, 2, 3 }, { 4, 0, 3, 7 }, { 5, 4, 7, 6 }, { 1, 5, 6, 2 }
    };
    const struct rt_arb_internal *aip;
    struct ku_list *vlfree = rt_vlfree();
    int l, k;

    KU_CK_LIST_HEAD(vhead);
    aip = arb_measure_record(ip);
    for (l = 0; l < 4; l++)
        for (k = 0; k < 4; k++)
            kn_vlist_append(vhead, vlfree, aip->pt[lines[l][k]],
                            k == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
    return 0;
}
