/*
 * bot_tess.cpp: the triangle mesh as one non-manifold shell of its
 * triangles, and its boundary representation through that shell.
 *
 * Invariant: vertices within the distance tolerance of an earlier one
 * share its slot (the lowest index wins), and each slot holds one live
 * vertex or null, so triangles sharing points share the shell's vertices
 * and edges; triangles whose corners are not distinct or lie on a line
 * are left out.  Refused meshes leave the model as it was.
 */
#include <stddef.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/line.h"
#include "kn/tol.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/common/prim_brep.h"
#include "virer/primitives/common/prim_tess.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_normals.h"
#include "voziva/nmg_plane.h"
#include "voziva/nmg_shell.h"
#include "bot_tess_internal.h"

/* The shared slots of face f's corners in winding order (reversed for a
 * clockwise mesh); 0 when an index lies outside the vertex table. */
static int bot_tess_corners(const struct rt_bot_internal *bot, const size_t *share, size_t f,
                            int idx[3])
{
    for (int k = 0; k < 3; k++) {
        int v = bot->faces[3 * f + (bot->orientation == RT_BOT_CW ? 2 - k : k)];
        if (v < 0 || (size_t)v >= bot->num_vertices)
            return 0;
        idx[k] = (int)share[v];
    }
    return 1;
}

/* 1 when v has a use outside face fu (and its mate), so killing fu leaves
 * it alive.  A triangle's vertex has one use in each of the two sides. */
static int bot_tess_vertex_outlives(const struct vertex *v)
{
    size_t uses = 0;
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &v->vu_hd)
    uses++;
    return uses > 2;
}

/* Kill fu, whose plane fit failed; its corners that die with it leave
 * their slots, so a later face on those slots makes fresh vertices. */
static void bot_tess_kill_face(struct faceuse *fu, struct vertex **slot, const int idx[3])
{
    int dies[3];
    for (int k = 0; k < 3; k++)
        dies[k] = !bot_tess_vertex_outlives(slot[idx[k]]);
    nmg_kfu(fu);
    for (int k = 0; k < 3; k++)
        if (dies[k])
            slot[idx[k]] = NULL;
}

/* The triangle on slots idx (in that order) made in s, its new vertices
 * placed and its plane fitted; a face without a plane is killed. */
static void bot_tess_face(struct shell *s, const struct rt_bot_internal *bot, struct vertex **slot,
                          const int idx[3], size_t f)
{
    struct vertex **vp[3] = { &slot[idx[0]], &slot[idx[1]], &slot[idx[2]] };
    struct faceuse *fu = nmg_cmface(s, vp, 3);

    if (!fu) {
        ku_log("rt_bot_tess() nmg_cmface() failed for face #%zu\n", f);
        return;
    }
    for (int k = 0; k < 3; k++)
        if (!slot[idx[k]]->vg_p)
            nmg_vertex_gv(slot[idx[k]], &bot->vertices[3 * (size_t)idx[k]]);
    if (nmg_calc_face_g(fu, rt_vlfree()) != 0)
        bot_tess_kill_face(fu, slot, idx);
}

int rt_bot_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    (void)ttol;
    RT_CK_DB_INTERNAL(ip);
    const struct rt_bot_internal *bot = (const struct rt_bot_internal *)ip->idb_ptr;
    RT_CK_BOT(bot);
    *r = NULL;
    if (RT_BOT_IS_PLATE(bot->mode)) {
        rt_bot_tess_plate_list(bot);
        ku_log("rt_bot_tess: plate-mode meshes are not tessellated\n");
        return RT_BOT_TESS_FAIL;
    }
    if (!bot->num_vertices || !bot->num_faces || !bot->faces || !bot->vertices) {
        ku_log("rt_bot_tess: the mesh has no faces\n");
        return RT_BOT_TESS_FAIL;
    }
    if (!prim_tess_fits("rt_bot_tess", 2.0 * (double)bot->num_faces) ||
        !prim_tess_finite("rt_bot_tess", bot->vertices, 3 * bot->num_vertices) ||
        !prim_tess_resolvable("rt_bot_tess", bot->vertices, bot->num_vertices, tol))
        return RT_BOT_TESS_FAIL;
    size_t *share = rt_bot_tess_share(bot, tol->dist);
    struct vertex **slot =
        (struct vertex **)ku_calloc(bot->num_vertices, sizeof(*slot), "rt_bot_tess: vertices");
    *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)(*r)->s_hd.forw;
    for (size_t f = 0; f < bot->num_faces; f++) {
        int idx[3];
        if (!bot_tess_corners(bot, share, f, idx))
            continue;
        const double *p[3] = { &bot->vertices[3 * (size_t)idx[0]],
                               &bot->vertices[3 * (size_t)idx[1]],
                               &bot->vertices[3 * (size_t)idx[2]] };
        if (!kn_3pnts_distinct(p[0], p[1], p[2], tol) || kn_3pnts_collinear(p[0], p[1], p[2], tol))
            continue;
        bot_tess_face(s, bot, slot, idx, f);
        if (bot->mode == RT_BOT_SURFACE) {
            const int back[3] = { idx[2], idx[1], idx[0] };
            bot_tess_face(s, bot, slot, back, f);
        }
    }
    ku_free(slot, "rt_bot_tess: vertices");
    ku_free(share, "rt_bot_tess: shared vertices");
    if (nmg_shell_is_empty(s)) {
        /* every face was left out: the boxes of an empty shell are fatal */
        ku_log("rt_bot_tess: no face of the mesh spans a plane\n");
        nmg_kr(*r);
        *r = NULL;
        return RT_BOT_TESS_FAIL;
    }
    nmg_mark_edges_real(&s->l.magic, rt_vlfree());
    nmg_region_a(*r, tol);
    if (bot->mode == RT_BOT_SOLID && bot->orientation == RT_BOT_UNORIENTED) {
        if (!prim_tess_shell_fusable("rt_bot_tess", s, tol)) {
            nmg_kr(*r);
            *r = NULL;
            return RT_BOT_TESS_FAIL;
        }
        nmg_fix_normals(s, rt_vlfree(), tol);
    }
    return 0;
}

void rt_bot_brep(kon::ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    prim_brep_from_tess(b, ip, tol, rt_bot_tess, "rt_bot_brep");
}
