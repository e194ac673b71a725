/*
 * bot_tess_plate.cpp: what the tessellation says about a plate-mode mesh,
 * which it does not turn into a shell: the centre of its vertices and,
 * vertex by vertex, the faces that use it with their planes.
 *
 * Invariant: the listing reads a condensed copy of the faces and
 * vertices, so the caller's record stays byte for byte as it was; a
 * vertex's faces come from one count-and-fill pass over the faces, so
 * any number of faces may share a vertex.
 */
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/primitives/bot.h"
#include "bot_tess_internal.h"

/* The faces using each vertex: first[v] .. first[v + 1] - 1 in list. */
struct bot_tess_plate_faces {
    size_t *first; /* num_vertices + 1 entries */
    size_t *list;
};

/* 1 when every corner of face f lies inside the vertex table. */
static int bot_tess_plate_face_ok(const struct rt_bot_internal *bot, size_t f)
{
    for (int k = 0; k < 3; k++) {
        int v = bot->faces[3 * f + k];
        if (v < 0 || (size_t)v >= bot->num_vertices)
            return 0;
    }
    return 1;
}

/* 1 when corner k of face f names a vertex no earlier corner names, so a
 * face counts once for each vertex it uses. */
static int bot_tess_plate_first_use(const struct rt_bot_internal *bot, size_t f, int k)
{
    for (int j = 0; j < k; j++)
        if (bot->faces[3 * f + j] == bot->faces[3 * f + k])
            return 0;
    return 1;
}

static void bot_tess_plate_index(struct bot_tess_plate_faces *pf, const struct rt_bot_internal *bot)
{
    size_t nv = bot->num_vertices, *fill;
    pf->first = (size_t *)ku_calloc(nv + 1, sizeof(size_t), "rt_bot_tess: vertex faces");
    for (size_t f = 0; f < bot->num_faces; f++)
        if (bot_tess_plate_face_ok(bot, f))
            for (int k = 0; k < 3; k++)
                if (bot_tess_plate_first_use(bot, f, k))
                    pf->first[bot->faces[3 * f + k] + 1]++;
    for (size_t v = 0; v < nv; v++)
        pf->first[v + 1] += pf->first[v];
    pf->list = (size_t *)ku_malloc((pf->first[nv] + 1) * sizeof(size_t), "rt_bot_tess: face list");
    fill = (size_t *)ku_malloc((nv + 1) * sizeof(size_t), "rt_bot_tess: fill");
    memcpy(fill, pf->first, nv * sizeof(size_t));
    for (size_t f = 0; f < bot->num_faces; f++)
        if (bot_tess_plate_face_ok(bot, f))
            for (int k = 0; k < 3; k++)
                if (bot_tess_plate_first_use(bot, f, k))
                    pf->list[fill[bot->faces[3 * f + k]]++] = f;
    ku_free(fill, "rt_bot_tess: fill");
}

/* The normal named by face f's third face-normal index, or NULL when the
 * record holds no such normal. */
static const fastf_t *bot_tess_plate_normal(const struct rt_bot_internal *bot, size_t f)
{
    if (!bot->face_normals || !bot->normals || f >= bot->num_face_normals)
        return NULL;
    int n = bot->face_normals[3 * f + 2];
    if (n < 0 || (size_t)n >= bot->num_normals)
        return NULL;
    return &bot->normals[3 * (size_t)n];
}

static void bot_tess_plate_planes(const struct rt_bot_internal *bot, const fastf_t *verts,
                                  const struct bot_tess_plate_faces *pf, size_t v)
{
    for (size_t i = pf->first[v]; i < pf->first[v + 1]; i++) {
        size_t f = pf->list[i], j = i - pf->first[v];
        const fastf_t *n = bot_tess_plate_normal(bot, f);
        if (!n) {
            ku_log("\tplane #%zu: face %zu has no valid normal\n", j, f); /* own wording */
            continue;
        }
        const fastf_t *p = &verts[3 * (size_t)bot->faces[3 * f]];
        ku_log("\tplane #%zu = (%f %f %f %f)\n", j, n[0], n[1], n[2], /* fixed text */
               n[0] * p[0] + n[1] * p[1] + n[2] * p[2]);
    }
}

void rt_bot_tess_plate_list(const struct rt_bot_internal *bot)
{
    struct rt_bot_internal copy = *bot;
    size_t nf = 3 * bot->num_faces, nv = 3 * bot->num_vertices;
    copy.faces = (int *)ku_malloc((nf + 1) * sizeof(int), "rt_bot_tess: face copy");
    copy.vertices = (fastf_t *)ku_malloc((nv + 1) * sizeof(fastf_t), "rt_bot_tess: vertex copy");
    if (nf)
        memcpy(copy.faces, bot->faces, nf * sizeof(int));
    if (nv)
        memcpy(copy.vertices, bot->vertices, nv * sizeof(fastf_t));
    (void)rt_bot_condense(&copy); /* a bad index leaves the copy whole, logged */

    point_t centre = { 0.0, 0.0, 0.0 };
    for (size_t v = 0; v < copy.num_vertices; v++)
        KN_VADD2(centre, centre, &copy.vertices[3 * v]);
    if (copy.num_vertices)
        KN_VSCALE(centre, centre, 1.0 / (double)copy.num_vertices);
    ku_log("center pt = (%f %f %f)\n", centre[0], centre[1], centre[2]); /* fixed text */

    struct bot_tess_plate_faces pf;
    bot_tess_plate_index(&pf, &copy);
    for (size_t v = 0; v < copy.num_vertices; v++) {
        ku_log("Vertex #%zu appears in %zu faces\n", v,
               pf.first[v + 1] - pf.first[v]); /* fixed text */
        if (bot->bot_flags & RT_BOT_HAS_NORMALS)
            bot_tess_plate_planes(&copy, copy.vertices, &pf, v);
    }
    ku_free(pf.first, "rt_bot_tess: vertex faces");
    ku_free(pf.list, "rt_bot_tess: face list");
    ku_free(copy.faces, "rt_bot_tess: face copy");
    ku_free(copy.vertices, "rt_bot_tess: vertex copy");
}
