/*
 * bot_measure.cpp: the triangle mesh's measures: volume, surface area,
 * centroid and the oriented bounding box.
 *
 * Invariant: measures only read the record.  A face with a corner
 * outside the vertex table takes no part in volume, area or centroid;
 * the oriented box holds every vertex, referenced or not.
 */
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/malloc.h"
#include "kg/obb.h"
#include "kn/line.h"
#include "kn/plane.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/bot.h"

static const struct rt_bot_internal *bot_measure_record(const struct rt_db_internal *ip)
{
    const struct rt_bot_internal *bot;

    RT_CK_DB_INTERNAL(ip);
    bot = (const struct rt_bot_internal *)ip->idb_ptr;
    RT_CK_BOT(bot);
    return bot;
}

// Corner k of face i: for i = 2, k = 1 it reads faces[7], and an index of 4 there leads to
// vertices[12]. Nothing is range checked, so callers test the face with rt_bot_face_valid first.
static const fastf_t *bot_corner(const struct rt_bot_internal *bot, size_t i, int k)
{
    return &bot->vertices[3 * (size_t)bot->faces[3 * i + k]];
}

// For a solid, sums area times plane offset, three times the signed volume of the pyramid from the
// origin to the face. A unit cube with a corner at the origin gets 0 from three sides and 1 from
// each of the others, so 3 / 3 = 1. Plate modes sum area times thickness instead, with no
// division.
void rt_bot_volume(fastf_t *vol, const struct rt_db_internal *ip)
{
    const struct rt_bot_internal *bot = bot_measure_record(ip);
    const struct kn_tol tol = { KN_TOL_MAGIC, 0.0, 2.5e-7, 0.0, 1.0 };
    int plate = RT_BOT_IS_PLATE(bot->mode);
    double sum = 0.0;
    size_t i;

    *vol = 0.0;
    if (bot->mode == RT_BOT_SURFACE)
        return;
    for (i = 0; i < bot->num_faces; i++) {
        plane_t pl;
        double area;
        if (!rt_bot_face_valid(bot, i))
            continue;
        /* always the plane of the vertices: stored normals need not be
         * per face, nor unit, nor outward */
        if (kn_make_plane_3pnts(pl, bot_corner(bot, i, 0), bot_corner(bot, i, 1),
                                bot_corner(bot, i, 2), &tol) != 0)
            continue;
        area = kn_area_of_triangle(bot_corner(bot, i, 0), bot_corner(bot, i, 1),
                                   bot_corner(bot, i, 2));
        /* every corner lies in the plane, so N . corner is its offset */
        sum += plate ? area * rt_bot_face_thickness(bot, i) : area * pl[3];
    }
    // Faces wound the other way round give a negative total of the same size.
    if (sum < 0)
        sum = -sum;
    *vol = plate ? sum : sum / 3.0;
}

// Counts each valid face once, one side of it, whatever the mode; plate thickness adds nothing.
void rt_bot_surf_area(fastf_t *area, const struct rt_db_internal *ip)
{
    const struct rt_bot_internal *bot = bot_measure_record(ip);
    double sum = 0.0;
    size_t i;

    for (i = 0; i < bot->num_faces; i++)
        if (rt_bot_face_valid(bot, i))
            sum += kn_area_of_triangle(bot_corner(bot, i, 0), bot_corner(bot, i, 1),
                                       bot_corner(bot, i, 2));
    *area = sum;
}

// The plain mean of the vertices that valid faces use, not weighted by area or volume. Marking
// them first makes a vertex shared by six faces count once.
void rt_bot_centroid(point_t *cent, const struct rt_db_internal *ip)
{
    const struct rt_bot_internal *bot = bot_measure_record(ip);
    unsigned char *used;
    double s[3] = { 0.0, 0.0, 0.0 };
    size_t i, n = 0;
    int k;

    // This zero stands as the result when there are no vertices or no valid face.
    KN_VSETALL(*cent, 0.0);
    if (bot->num_vertices == 0)
        return;
    used = (unsigned char *)ku_calloc(bot->num_vertices, 1, "bot centroid marks");
    for (i = 0; i < bot->num_faces; i++)
        if (rt_bot_face_valid(bot, i))
            for (k = 0; k < 3; k++)
                used[bot->faces[3 * i + k]] = 1;
    for (i = 0; i < bot->num_vertices; i++)
        if (used[i]) {
            s[0] += bot->vertices[3 * i];
            s[1] += bot->vertices[3 * i + 1];
            s[2] += bot->vertices[3 * i + 2];
            n++;
        }
    ku_free(used, "bot centroid marks");
    if (n)
        KN_VSET(*cent, s[0] / (double)n, s[1] / (double)n, s[2] / (double)n);
}

int rt_bot_oriented_box(struct obb_box *obb, const struct rt_db_internal *ip)
{
    const struct rt_bot_internal *bot = bot_measure_record(ip);
    const double **refs;
    int n;

    // The box routines take an int count, so a larger table is refused before the cast below.
    if (bot->num_vertices > (size_t)INT_MAX)
        return RT_BOT_FAIL;
    n = (int)bot->num_vertices;
    // A null refs is passed on with a count of 0, so the count never promises points that are not
    // there.
    refs = kg_obb_point_refs(bot->vertices, n);
    *obb = kg_obb_min_volume_box(refs, refs ? n : 0, 5, 400);
    free(refs);
    return RT_BOT_OK;
}

// Turns the box's extents into eight points. Corners 0 to 3 lie at the minimum along the first
// direction, and 4 to 7 repeat them at the maximum; corner 5, for instance, takes maximum,
// maximum, minimum.
void rt_bot_obb_arb_corners(fastf_t pts[8][3], const struct obb_box *obb)
{
    /* which extent (0 minimum, 1 maximum) each corner takes along X, Y, Z */
    static const unsigned char pick[8][3] = { { 0, 0, 0 }, { 0, 1, 0 }, { 0, 1, 1 }, { 0, 0, 1 },
                                              { 1, 0, 0 }, { 1, 1, 0 }, { 1, 1, 1 }, { 1, 0, 1 } };
    int c, k;

    for (c = 0; c < 8; c++) {
        double x = obb->ext[0][pick[c][0]], y = obb->ext[1][pick[c][1]],
               z = obb->ext[2][pick[c][2]];
        // The extents are coordinates along the three directions measured from the origin, so no
        // centre is added.
        for (k = 0; k < 3; k++)
            pts[c][k] = x * obb->dir1[k] + y * obb->dir2[k] + z * obb->dir3[k];
    }
}

// Writes nothing but the eight points of bbox, leaving its other fields to the caller; on failure
// bbox is untouched. The tolerance has no effect.
int rt_bot_oriented_bbox(struct rt_arb_internal *bbox, struct rt_db_internal *ip, const fastf_t tol)
{
    struct obb_box box;

    (void)tol;
    if (rt_bot_oriented_box(&box, ip) != RT_BOT_OK)
        return RT_BOT_FAIL;
    rt_bot_obb_arb_corners(bbox->pt, &box);
    return RT_BOT_OK;
}
