/*
 * brep_tess.cpp: the B-rep row's tessellation slot: the B-rep meshed
 * watertight by the B-rep mesher, handed on as a temporary closed
 * triangle mesh to the triangle mesh's tessellation slot.  It lives with
 * the mesher, above the rows: the B-rep row reaches it only through its
 * OBJ entry, so nothing under virer/ includes the mesher.
 *
 * Invariant: a region is made only from a mesh the mesher reports as a
 * closed, consistently oriented solid; the mesher's objects live only
 * inside brep_tess_mesh, which returns before anything that can reach the
 * fatal-error path runs, so the slot's own frame holds plain records.
 */
#include <cstring>

#include "brep_mesh/mesher.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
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
    int rc = rt_bot_tess(r, m, &in, ttol, tol);

    ku_free(bot, "rt_brep_tess: bot");
    kbm::brep_mesher_free_mesh(a.faces, a.vertices, a.face_normals, a.normals);
    return rc;
}
