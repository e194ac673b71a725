/*
 * brep_tess.cpp: the B-rep row's tessellation slot: the B-rep meshed
 * watertight by the B-rep mesher, handed on as a temporary closed
 * triangle mesh to the triangle mesh's tessellation slot.  It lives with
 * the mesher, above the rows: the B-rep row reaches it only through its
 * OBJ entry, so nothing under virer/ includes the mesher.
 *
 * The triangle slot makes one vertex of points within its distance
 * tolerance and leaves out triangles thinner than it; the mesher's mesh is
 * already shared by index, and at a fine chord tolerance it holds slivers
 * thinner than the caller's distance tolerance (points a hair off a
 * boundary edge), whose loss would open the shell.  Such a mesh is handed
 * on with the distance tolerance cut below its thinnest triangle, so every
 * triangle and vertex of the mesher's stays; any other mesh goes on at
 * the caller's tolerance.
 *
 * Invariant: a region is made only from a mesh the mesher reports as a
 * closed, consistently oriented solid; the mesher's objects live only
 * inside brep_tess_mesh, which returns before anything that can reach the
 * fatal-error path runs, so the slot's own frame holds plain records.
 */
#include <cstring>

#include "brep_mesh/mesher.h"
#include "kg/tess_tol.h"
#include "kn/line.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "ku/avs.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/brep.h"

/* The exported mesh of one B-rep. */
struct brep_tess_arrays {
    int *faces;
    int face_count;
    double *vertices;
    int vertex_count;
    int *face_normals;
    int face_normal_count;
    double *normals;
    int normal_count;
};

/* Meshes brep at the tessellation tolerance into a; RT_BREP_FAIL (a left
 * empty) unless the mesh is a closed solid. */
static int brep_tess_mesh(const kon::ON_Brep *brep, const struct kg_tess_tol *ttol,
                          struct brep_tess_arrays *a)
{
    kbm::brep_mesher_state *s = kbm::brep_mesher_create(brep, nullptr);
    kbm::mesher_tolerances tol;
    tol.abs = ttol->abs;
    tol.rel = ttol->rel;
    tol.norm = ttol->norm;
    kbm::brep_mesher_set_tol(s, &tol);
    int rc = RT_BREP_FAIL;
    if (kbm::brep_mesher_tessellate(s, 0, nullptr) == kbm::MESH_SOLID &&
        kbm::brep_mesher_export_mesh(&a->faces, &a->face_count, &a->vertices, &a->vertex_count,
                                     &a->face_normals, &a->face_normal_count, &a->normals,
                                     &a->normal_count, s, 0, nullptr) == kbm::MESH_EXPORT_OK)
        rc = RT_BREP_OK;
    kbm::brep_mesher_destroy(s);
    return rc;
}

/* The distance from face f's corner opposite its longest side to that
 * side's line (0 for a face with coincident corners). */
static double brep_tess_thickness(const struct brep_tess_arrays *a, int f)
{
    const double *p[3];
    for (int k = 0; k < 3; k++)
        p[k] = &a->vertices[3 * (size_t)a->faces[3 * f + k]];
    vect_t u, v, n;
    KN_VSUB2(u, p[1], p[0]);
    KN_VSUB2(v, p[2], p[0]);
    KN_VCROSS(n, u, v);
    double longest = 0;
    for (int k = 0; k < 3; k++) {
        double l = kn_dist_pnt3_pnt3(p[k], p[(k + 1) % 3]);
        longest = l > longest ? l : longest;
    }
    return longest > 0 ? KN_MAGNITUDE(n) / longest : 0;
}

/* The distance tolerance a's mesh is handed on at: tol itself unless a
 * triangle with some thickness is no thicker than tol->dist; then half the
 * thinnest such triangle's, but not below a millionth of tol->dist (the
 * slot's coordinate range is bounded by the tolerance). */
static struct kn_tol brep_tess_fit_tol(const struct brep_tess_arrays *a, const struct kn_tol *tol)
{
    struct kn_tol fit = *tol;
    double thinnest = tol->dist;
    bool sliver = false;
    for (int f = 0; f < a->face_count; f++) {
        double t = brep_tess_thickness(a, f);
        if (t > 0 && t <= thinnest) {
            thinnest = t;
            sliver = true;
        }
    }
    if (sliver) {
        double d = 0.5 * thinnest, floor_d = 1e-6 * tol->dist;
        fit.dist = d > floor_d ? d : floor_d;
        fit.dist_sq = fit.dist * fit.dist;
    }
    return fit;
}

int rt_brep_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    if (!r || !m || !ip || !ttol || !tol)
        return RT_BREP_FAIL;
    RT_CK_DB_INTERNAL(ip);
    const struct rt_brep_internal *bip = (const struct rt_brep_internal *)ip->idb_ptr;
    RT_BREP_CK_MAGIC(bip);
    if (!bip->brep) {
        ku_log("rt_brep_tess: the B-rep has been taken by its preparation\n");
        return RT_BREP_FAIL;
    }
    struct brep_tess_arrays a;
    memset(&a, 0, sizeof a);
    if (brep_tess_mesh(bip->brep, ttol, &a) != RT_BREP_OK)
        return RT_BREP_FAIL;

    struct rt_bot_internal *bot =
        (struct rt_bot_internal *)ku_calloc(1, sizeof *bot, "rt_brep_tess: bot");
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->bot_flags = 0;
    bot->num_faces = (size_t)a.face_count;
    bot->faces = a.faces;
    bot->num_vertices = (size_t)a.vertex_count;
    bot->vertices = a.vertices;
    bot->num_normals = (size_t)a.normal_count;
    bot->normals = a.normals;
    bot->num_face_normals = (size_t)a.face_normal_count;
    bot->face_normals = a.face_normals;

    struct rt_db_internal in;
    memset(&in, 0, sizeof in);
    in.idb_magic = RT_DB_INTERNAL_MAGIC;
    in.idb_major_type = 1;
    in.idb_type = ID_BOT;
    in.idb_meth = &OBJ[ID_BOT];
    in.idb_ptr = bot;
    ku_avs_init_empty(&in.idb_avs);
    struct kn_tol fit = brep_tess_fit_tol(&a, tol);
    int rc = rt_bot_tess(r, m, &in, ttol, &fit);

    ku_free(bot, "rt_brep_tess: bot");
    kbm::brep_mesher_free_mesh(a.faces, a.vertices, a.face_normals, a.normals);
    return rc;
}
