/*
 * metaball_tess.cpp: the metaball tessellated by marching cubes: the
 * bounding box cut into equal cubes, the lattice walked into an index
 * mesh whose vertices the cubes share (mc_lattice.cpp), and the shell
 * made from it with its vertices and edges shared as the faces are made
 * (mc_mesh.cpp); and the one-cube routine, which makes every face of new
 * vertices.
 *
 * Invariant: the record is checked and the cube count bounded before the
 * region is made, so a refusal leaves the model as it was.  The shell is
 * closed without a fuse by distance, so the cost follows the cubes the
 * surface crosses; only when a flat triangle cannot be mended into its
 * neighbour is the model fused, as the whole surface once always was.  A
 * face whose geometry cannot be computed is killed, not fatal.
 */
#include "virer/primitives/metaball.h"

#include <math.h>
#include <stdio.h>

#include "kg/tess_tol.h"
#include "ku/log.h"
#include "ku/sem.h"
#include "ku/vls.h"
#include "kn/line.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/rtg.h"
#include "virer/timer.h"
#include "voziva/nmg.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_shell.h"
#include "virer/primitives/common/prim_tess.h"
#include "mc_mesh.h"

/* One triangle A, B, C of the table made as the face A, C B; 1 made, 0
 * killed for a face without geometry. */
static int metaball_tess_face(struct shell *s, const fastf_t *A, const fastf_t *B, const fastf_t *C,
                              const struct kn_tol *tol)
{
    struct vertex *v[3] = { NULL, NULL, NULL };
    struct vertex **vp[3] = { &v[0], &v[1], &v[2] };
    struct faceuse *fu;
    int made = 1;

    ku_semaphore_acquire((unsigned)RT_SEM_WORKER);
    fu = nmg_cmface(s, vp, 3);
    nmg_vertex_gv(v[0], A);
    nmg_vertex_gv(v[1], C);
    nmg_vertex_gv(v[2], B);
    if (nmg_calc_face_g(fu, rt_vlfree()) != 0) {
        ku_log("Face calc failed\n");
        nmg_kfu(fu);
        made = 0;
    } else if (nmg_fu_planeeqn(fu, tol) < 0) {
        vect_t ab, ac, bc;
        KN_VSUB2(ab, A, B);
        KN_VSUB2(ac, A, C);
        KN_VSUB2(bc, B, C);
        ku_log("Tiny triangle! <%g %g %g> <%g %g %g> <%g %g %g> (%g %g %g)\n", A[0], A[1], A[2],
               B[0], B[1], B[2], C[0], C[1], C[2], KN_MAGNITUDE(ab), KN_MAGNITUDE(ac),
               KN_MAGNITUDE(bc));
    }
    ku_semaphore_release((unsigned)RT_SEM_WORKER);
    return made;
}

int mc_realize_cube(struct shell *s, int index, point_t points[12], const struct kn_tol *tol)
{
    const int *row = mc_tri_row(index);
    int i, made = 0;

    for (i = 0; row[i] >= 0; i += 3) {
        const fastf_t *A, *B, *C;
        if (i / 3 >= MC_MAX_TRIANGLES) {
            ku_log("Whoa, too many triangles?\n");
            return -1;
        }
        A = points[row[i]];
        B = points[row[i + 1]];
        C = points[row[i + 2]];
        if (!kn_3pnts_distinct(A, B, C, tol) || kn_3pnts_collinear(A, B, C, tol))
            continue;
        made += metaball_tess_face(s, A, B, C, tol);
    }
    return made;
}

/* The smallest cube side, in distance tolerances: on finer grids the
 * crossings of neighbouring edges lie within the tolerance of one another,
 * and any later fuse by distance folds the faces over (fatal in its
 * radial sort). */
#define METABALL_MIN_SIDE_TOLS 4.0

/* Crossings this close to a corner are moved onto it: beyond one and a
 * half distance tolerances (so that the edge between two crossings that
 * stay, one each side of a corner, passes it farther than the tolerance)
 * and beyond a millionth of the side (the bisection's own resolution on
 * coarse grids far out).  After the move every two vertices are one or
 * farther apart than the tolerance, so a later fuse by distance joins
 * nothing the lattice did not already share. */
#define METABALL_SNAP_TOLS 1.5
#define METABALL_SNAP_SIDE 1e-6

/* The smallest strength of mb's points. */
static double metaball_tess_smallest(const struct rt_metaball_internal *mb)
{
    const struct wdb_metaball_pnt *mp;
    double m = INFINITY;

    KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
    m = fmin(m, mp->strength);
    return m;
}

int rt_metaball_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                     const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    const struct rt_metaball_internal *mb;
    struct shell *s;
    struct ku_vls times;
    struct mc_grid g;
    struct mc_mesh mesh;
    point_t c, lo;
    double rad, side, refine, cubes;
    long n;
    int total, unmended;

    if (!r || !m)
        return RT_METABALL_REFUSED;
    *r = NULL;
    NMG_CK_MODEL(m);
    KG_CK_TESS_TOL(ttol);
    KN_CK_TOL(tol);
    RT_CK_DB_INTERNAL(ip);
    mb = (const struct rt_metaball_internal *)ip->idb_ptr;
    RT_CK_METABALL(mb);
    if (rt_metaball_count(mb) == 0) {
        ku_log("Attempting to tessellate metaball with no control points");
        return RT_METABALL_REFUSED;
    }
    if (rt_metaball_check(mb, "rt_metaball_tess") != 0)
        return RT_METABALL_REFUSED;
    rt_prep_timer();
    rad = rt_metaball_bounding_radius(&c, mb->threshold, mb);
    refine = fmax(metaball_tess_smallest(mb) / 100000.0, rad * 1e-9);
    side = fmax(METABALL_MIN_SIDE_TOLS * tol->dist, fmax(ttol->abs, 10.0 * rad * ttol->rel));
    KN_VSET(lo, c[0] - rad, c[1] - rad, c[2] - rad);
    /* cubes from the minimum while below the maximum, the last may reach past */
    cubes = ceil(2.0 * rad / side);
    if (!(cubes * cubes * cubes <= RT_METABALL_MAX_CUBES)) {
        ku_log("rt_metaball_tess: %g cubes exceed the limit of %g\n", cubes * cubes * cubes,
               RT_METABALL_MAX_CUBES);
        return RT_METABALL_REFUSED;
    }
    {
        const double box[6] = { lo[0], lo[1], lo[2], c[0] + rad, c[1] + rad, c[2] + rad };
        if (!prim_tess_resolvable("rt_metaball_tess", box, 2, tol))
            return RT_METABALL_REFUSED;
    }
    n = (long)cubes;
    while (n > 1 && !(lo[0] + (n - 1) * side < c[0] + rad))
        n--;
    *r = nmg_mrsv(m);
    s = (struct shell *)(*r)->s_hd.forw;
    KN_VMOVE(g.lo, lo);
    g.side = side;
    g.refine = refine;
    g.snap = fmax(METABALL_SNAP_TOLS * tol->dist, METABALL_SNAP_SIDE * side);
    g.n = n;
    mc_mesh_init(&mesh);
    if (mc_lattice_walk(&mesh, &g, mb, tol) != 0) {
        ku_log("Error attempting to realize a cube O.o\n");
        mc_mesh_free(&mesh);
        return MC_TOO_MANY_TRIANGLES;
    }
    mc_mesh_mend(&mesh);
    total = mc_mesh_build(s, &mesh, tol);
    unmended = mesh.unmended;
    mc_mesh_free(&mesh);
    if (nmg_shell_is_empty(s)) {
        /* every face made was killed: the box computation would be fatal */
        ku_log("rt_metaball_tess: no face made has geometry\n");
        nmg_kr(*r);
        *r = NULL;
        return RT_METABALL_REFUSED;
    }
    nmg_mark_edges_real(&s->l.magic, rt_vlfree());
    nmg_region_a(*r, tol);
    if (unmended)
        nmg_model_fuse(m, rt_vlfree(), tol);
    ku_vls_init(&times);
    rt_get_timer(&times, NULL);
    ku_log("metaball tessellate (%d triangles): %s\n", total, ku_vls_addr(&times));
    ku_vls_free(&times);
    return 0;
}
