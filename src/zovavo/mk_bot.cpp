/*
 * mk_bot.cpp: the triangle-mesh writers mk_bot and
 * mk_bot_w_normals_and_uvs: a mesh record made from copies of the
 * caller's tables and stored through the write handle.
 *
 * Invariant: both plate modes get their thickness and face-mode tables
 * (when given); the normal and texture tables of a version 5 store set
 * the flag bits that make the body carry them, and a version 4 store
 * carries none of them and no flags.
 */
#include "zovavo/mk_bot.h"

#include <string.h>

#include "ku/bitv.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/primitives/bot.h"
#include "virer/wdb.h"
#include "zovavo/wdb.h"

/* The version 4 notice for what that format cannot hold. */
static void mk_bot_v4_notice(const char *name, int normals, int uvs)
{
    // These two lines and the closing hint are printed for each version 4 store, even when no
    // table is lost. The branches between them name just the tables the caller really passed.
    ku_log("NOTE: You are using an old database format which does not support.\n"
           "      surface normals or uv texture coordinates for BOT primitives.\n\n");
    // The arguments are the completeness tests of the caller, so a normal table without its face
    // indices counts as no normals and gets no warning.
    if (normals && uvs) {
        ku_log("You are attempting to create a BOT named \"%s\" with normals and uv texture "
               "coordinates.\n",
               name);
        ku_log("WARNING: The surface normals and uv texture coordindates will NOT be saved.\n");
    } else if (normals) {
        ku_log("You are attempting to create a BOT named \"%s\" with normals.\n", name);
        ku_log("WARNING: The surface normals will NOT be saved.\n");
    } else if (uvs) {
        ku_log("You are attempting to create a BOT named \"%s\" with uv texture coordinates.\n",
               name);
        ku_log("WARNING: The surface uv texture coordinates will NOT be saved.\n");
    }
    ku_log("Please upgrade to the current database format by using \"vormend\"\n");
}

// Builds the mesh record field by field and hands it to wdb_export. Tables are copied, so the
// caller keeps ownership of its arrays and may free or change them after the call. A version 4
// store is not refused: the notice is logged and the mesh is written without normals and texture
// coordinates.
int mk_bot_w_normals_and_uvs(struct rt_wdb *fp, const char *name, unsigned char mode,
                             unsigned char orientation, unsigned char flags, size_t num_vertices,
                             size_t num_faces, const fastf_t *vertices, const int *faces,
                             const fastf_t *thickness, const struct ku_bitv *face_mode,
                             size_t num_normals, const fastf_t *normals, const int *face_normals,
                             size_t num_uvs, const fastf_t *uvs, const int *face_uvs)
{
    struct rt_bot_internal *bot;
    // A table counts only when the count, the values and the per-face indices are all given. With
    // num_normals 8 but face_normals NULL the mesh is stored without normals, and no error is
    // returned.
    int have_normals = num_normals > 0 && normals && face_normals;
    int have_uvs = num_uvs > 0 && uvs && face_uvs;
    int v4;

    RT_CK_WDB(fp);
    v4 = db_version(fp->wdb_dbip) < 5;
    if (v4)
        mk_bot_v4_notice(name, have_normals, have_uvs);
    bot = (struct rt_bot_internal *)ku_calloc(1, sizeof(*bot), "rt_bot_internal");
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->mode = mode;
    bot->orientation = orientation;
    // Version 4 drops the caller's flags as well, so no bit can announce a table that the record
    // does not carry.
    bot->bot_flags = v4 ? 0 : flags;
    bot->num_vertices = num_vertices;
    // Counts are in vertices and faces while the tables are flat, hence the factor 3: a
    // tetrahedron with 4 vertices and 4 faces copies 12 coordinates and 12 indices.
    bot->vertices =
        (fastf_t *)ku_memdup(vertices, 3 * num_vertices, sizeof(fastf_t), "bot->vertices");
    bot->num_faces = num_faces;
    bot->faces = (int *)ku_memdup(faces, 3 * num_faces, sizeof(int), "bot->faces");
    // Other modes ignore both arguments, so thickness and face_mode may be NULL there.
    if (RT_BOT_IS_PLATE(mode)) {
        // One thickness per face, not per vertex or corner: 4 faces copy 4 values.
        bot->thickness =
            (fastf_t *)ku_memdup(thickness, num_faces, sizeof(fastf_t), "bot->thickness");
        if (face_mode)
            bot->face_mode = ku_bitv_dup(face_mode);
    }
    if (!v4 && have_normals) {
        bot->num_normals = num_normals;
        bot->normals =
            (fastf_t *)ku_memdup(normals, 3 * num_normals, sizeof(fastf_t), "BOT normals");
        // The index table has one triple per mesh face, so its count is num_faces and not
        // num_normals. With 4 faces sharing 2 normals, 6 values and 12 indices are copied.
        bot->num_face_normals = num_faces;
        bot->face_normals =
            (int *)ku_memdup(face_normals, 3 * num_faces, sizeof(int), "BOT face normals");
        // The bit is added to the caller's flags and set only once the tables are in place, so the
        // caller need not pass it.
        bot->bot_flags |= RT_BOT_HAS_NORMALS;
    }
    if (!v4 && have_uvs) {
        bot->num_uvs = num_uvs;
        // Texture coordinates take three values each, not two, so uvs must hold 3 * num_uvs
        // numbers.
        bot->uvs = (fastf_t *)ku_memdup(uvs, 3 * num_uvs, sizeof(fastf_t), "BOT uvs");
        bot->num_face_uvs = num_faces;
        bot->face_uvs = (int *)ku_memdup(face_uvs, 3 * num_faces, sizeof(int), "BOT face uvs");
        bot->bot_flags |= RT_BOT_HAS_UVS;
    }
    return wdb_export(fp, name, bot, ID_BOT, mk_conv2mm);
}

// Passing zero counts and NULL tables makes both completeness tests fail, so the shared writer
// adds neither table.
int mk_bot(struct rt_wdb *fp, const char *name, unsigned char mode, unsigned char orientation,
           unsigned char flags, size_t num_vertices, size_t num_faces, const fastf_t *vertices,
           const int *faces, const fastf_t *thickness, const struct ku_bitv *face_mode)
{
    return mk_bot_w_normals_and_uvs(fp, name, mode, orientation, flags, num_vertices, num_faces,
                                    vertices, faces, thickness, face_mode, 0, NULL, NULL, 0, NULL,
                                    NULL);
}
