/*
 * bot_text.cpp: the triangle mesh as text: describe, get (the whole mesh
 * or one attribute), the argument form and params.
 *
 * Invariant: reading only.  Every table index, whether it comes from the
 * caller's attribute name or from the record's own faces, is checked
 * against its table's count before use; a short face-mode vector or a
 * missing plate table reads as "center" and thickness 0.
 */
#include <stdlib.h>
#include <string.h>

#include "ku/bitv.h"
#include "ku/bomb.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/common/prim.h"

/* Words of the text forms (shared with bot_edit.cpp through the tables). */
static const char *const bot_mode_words[] = { "ERROR: Unrecognized mode", "surf", "volume", "plate",
                                              "plate_nocos" };
// The orientation number is the index, with slot 0 kept for the error text. The order of the words
// is therefore tied to the numeric values of the orientation constants, and bot_orient_word must
// admit exactly 1 to 3.
static const char *const bot_orient_words[] = { "ERROR: Unrecognized orientation", "no", "rh",
                                                "lh" };
// Position k names flag bit 1 << k. bot_get_flags walks the positions 0 to 2, so a new word needs
// its bit in the same place and a longer loop there.
static const char *const bot_flag_words[] = { "has_normals", "use_normals", "use_floats" };

// The common entry check of describe and get: the wrapper is checked before its idb_ptr is read,
// and the mesh record before a caller sees it.
static const struct rt_bot_internal *bot_text_record(const struct rt_db_internal *ip)
{
    const struct rt_bot_internal *bot;

    RT_CK_DB_INTERNAL(ip);
    bot = (const struct rt_bot_internal *)ip->idb_ptr;
    RT_CK_BOT(bot);
    return bot;
}

// A mode outside 1 to 4 yields the error text as if it were a word, so callers need no failure
// path: mode 9 gives "ERROR: Unrecognized mode" inside the output, and rt_bot_get still returns
// RT_BOT_OK.
static const char *bot_mode_word(int mode)
{
    return mode >= 1 && mode <= 4 ? bot_mode_words[mode] : bot_mode_words[0];
}

static const char *bot_orient_word(int orientation)
{
    return orientation >= 1 && orientation <= 3 ? bot_orient_words[orientation]
                                                : bot_orient_words[0];
}

/* ---- describe ---- */

static const char *bot_orient_text(int orientation)
{
    // The default branch gives a damaged record a readable line, so the rest of the description is
    // still produced.
    switch (orientation) {
    case RT_BOT_UNORIENTED: return "unoriented";
    case RT_BOT_CCW: return "counter-clockwise";
    case RT_BOT_CW: return "clockwise";
    default: return "unknown orientation";
    }
}

static const char *bot_mode_text(int mode)
{
    switch (mode) {
    case RT_BOT_SURFACE: return "\tThis is a surface with no volume\n";
    case RT_BOT_SOLID: return "\tThis is a solid object (not just a surface)\n";
    case RT_BOT_PLATE: return "\tThis is a FASTGEN plate mode solid\n";
    case RT_BOT_PLATE_NOCOS: return "\tThis is a plate mode solid with no obliquity angle effect\n";
    default: return "\tunknown mode\n";
    }
}

// fmt must hold exactly three floating-point conversions, because it is handed on to the printf
// call with three values. The scale is applied before the snap, so snapping acts on the numbers as
// shown. Vertices pass mm2local; normals pass 1.0, since a direction has no unit of length.
static void bot_pr_triple(struct ku_vls *str, const char *fmt, const fastf_t *p, double scale)
{
    ku_vls_printf(str, fmt, rt_prim_snap(p[0] * scale), rt_prim_snap(p[1] * scale),
                  rt_prim_snap(p[2] * scale));
}

/* The normals of face i's corners. */
static void bot_describe_normals(struct ku_vls *str, const struct rt_bot_internal *bot, size_t i)
{
    int k;

    ku_vls_strcat(str, " normals: ");
    for (k = 0; k < 3; k++) {
        // A face past the end of the face-normal table gets -1, which the next test turns into
        // "none" just like a stored index that is out of range. The count is compared first, so an
        // empty table is not read.
        int n = i < bot->num_face_normals ? bot->face_normals[3 * i + k] : -1;
        if (n < 0 || (size_t)n >= bot->num_normals)
            ku_vls_strcat(str, "none ");
        else
            bot_pr_triple(str, "(%g %g %g) ", &bot->normals[3 * n], 1.0);
    }
}

/* One face of the verbose listing; returns its bad vertex references. */
static size_t bot_describe_face(struct ku_vls *str, const struct rt_bot_internal *bot, size_t i,
                                double mm2local)
{
    // Counts corners, not faces: with 6 vertices, a face naming 2, 6 and -1 adds 2, because index
    // 6 is already one past the last vertex.
    size_t bad = 0;
    int k;

    ku_vls_printf(str, "\tface %lu:", (unsigned long)i);
    for (k = 0; k < 3; k++) {
        int v = bot->faces[3 * i + k];
        if (v < 0 || (size_t)v >= bot->num_vertices) {
            // The question marks are escaped because two of them followed by a closing parenthesis
            // form a trigraph, which a compiler honouring trigraphs would replace with a square
            // bracket.
            ku_vls_strcat(str, " (\?\?\? \?\?\? \?\?\?)");
            bad++;
        } else {
            bot_pr_triple(str, " (%g %g %g)", &bot->vertices[3 * v], mm2local);
        }
    }
    // The test here is on the normal table itself, whereas the heading written by rt_bot_describe
    // goes by the RT_BOT_HAS_NORMALS bit.
    if (bot->num_normals > 0 && bot->normals)
        bot_describe_normals(str, bot, i);
    ku_vls_strcat(str, "\n");
    // Thickness is a length and so takes the same unit factor as the vertices. Both values come
    // through the record's accessor functions, not from direct reads of the plate tables.
    if (RT_BOT_IS_PLATE(bot->mode))
        ku_vls_printf(
            str, "\t\tthickness = %g, %s\n", rt_prim_snap(rt_bot_face_thickness(bot, i) * mm2local),
            rt_bot_face_appended(bot, i) ? "appended to hit point" : "centered about hit point");
    return bad;
}

// Lengths are multiplied by mm2local on their way out and the record stays as it is. Bad vertex
// references are reported in the text only; the return value is RT_BOT_OK either way.
int rt_bot_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    const struct rt_bot_internal *bot = bot_text_record(ip);
    size_t i, bad = 0;

    ku_vls_strcat(str, "Bag of triangles (BOT)\n");
    ku_vls_printf(str, "\t%lu vertices, %lu faces (%s)\n", (unsigned long)bot->num_vertices,
                  (unsigned long)bot->num_faces, bot_orient_text(bot->orientation));
    ku_vls_strcat(str, bot_mode_text(bot->mode));
    if ((bot->bot_flags & RT_BOT_HAS_NORMALS) && bot->num_normals > 0) {
        ku_vls_strcat(str, "\twith surface normals");
        ku_vls_strcat(str, (bot->bot_flags & RT_BOT_USE_NORMALS) ? " (they will be used)\n"
                                                                 : " (they will be ignored)\n");
    }
    // Faces are visited only for a verbose listing, so bad stays 0 in the short form and the
    // closing line about invalid references cannot appear there.
    if (verbose)
        for (i = 0; i < bot->num_faces; i++)
            bad += bot_describe_face(str, bot, i, mm2local);
    if (bad)
        ku_vls_printf(str, "\tThis BOT has %lu invalid references to vertices\n",
                      (unsigned long)bad);
    return RT_BOT_OK;
}

/* ---- get ---- */

static void bot_get_points(struct ku_vls *str, const fastf_t *t, size_t n)
{
    // Each point brings its own leading space, so the caller writes only the outer braces. The 25
    // significant digits exceed the 17 that identify a double, so reading the text back gives the
    // same value. With n of 0 the table is not touched and may be null.
    size_t i;

    for (i = 0; i < n; i++)
        ku_vls_printf(str, " { %.25G %.25G %.25G }", t[3 * i], t[3 * i + 1], t[3 * i + 2]);
}

// Same layout as bot_get_points, for index triples; here too a null table is fine when n is 0.
static void bot_get_triples(struct ku_vls *str, const int *t, size_t n)
{
    size_t i;

    for (i = 0; i < n; i++)
        ku_vls_printf(str, " { %d %d %d }", t[3 * i], t[3 * i + 1], t[3 * i + 2]);
}

// Bits 0 and 2 set give "{ has_normals use_floats}"; no bits set give "{}". Bits above the third
// are left out of the text.
static void bot_get_flags(struct ku_vls *str, const struct rt_bot_internal *bot)
{
    int k;

    ku_vls_strcat(str, "{");
    for (k = 0; k < 3; k++)
        if (bot->bot_flags & (1 << k))
            ku_vls_printf(str, " %s", bot_flag_words[k]);
    ku_vls_strcat(str, "}");
}

// A record without a face-mode vector adds nothing to str, so a query for "fm" then succeeds with
// no text.
static void bot_get_fm(struct ku_vls *str, const struct rt_bot_internal *bot)
{
    if (bot->face_mode)
        ku_bitv_to_hex(str, bot->face_mode);
}

// Writes keyword and value pairs. One triangle with mode 2, orientation 2 and no flags reads: bot
// mode volume orient rh flags {} V { { 0 0 0 } { 1 0 0 } { 0 1 0 }} F { { 0 1 2 }}. T and fm
// follow for plate modes only, N and fn only when the normals flag is set.
static void bot_get_all(struct ku_vls *str, const struct rt_bot_internal *bot)
{
    size_t i;

    ku_vls_strcpy(str, "bot");
    ku_vls_printf(str, " mode %s orient %s", bot_mode_word(bot->mode),
                  bot_orient_word(bot->orientation));
    ku_vls_strcat(str, " flags ");
    bot_get_flags(str, bot);
    ku_vls_strcat(str, " V {");
    bot_get_points(str, bot->vertices, bot->num_vertices);
    ku_vls_strcat(str, "} F {");
    bot_get_triples(str, bot->faces, bot->num_faces);
    ku_vls_strcat(str, "}");
    if (RT_BOT_IS_PLATE(bot->mode)) {
        ku_vls_strcat(str, " T {");
        // One value per face in face order, so the position in T is the face number.
        for (i = 0; i < bot->num_faces; i++)
            ku_vls_printf(str, " %.25G", rt_bot_face_thickness(bot, i));
        ku_vls_strcat(str, "} fm ");
        bot_get_fm(str, bot);
    }
    // The flag decides whether the keywords appear, the pointers whether they have contents: a
    // flagged record with null tables still writes "N {} fn {}", which keeps keywords and values
    // paired.
    if (bot->bot_flags & RT_BOT_HAS_NORMALS) {
        ku_vls_strcat(str, " N {");
        if (bot->normals)
            bot_get_points(str, bot->normals, bot->num_normals);
        ku_vls_strcat(str, "} fn {");
        if (bot->face_normals)
            bot_get_triples(str, bot->face_normals, bot->num_face_normals);
        ku_vls_strcat(str, "}");
    }
}

/* The index after a name's prefix, read like atoi; *all when none. */
static long bot_get_index(const char *rest, int *all)
{
    *all = rest[0] == '\0';
    // For "V12" the rest is "12" and the result 12. Text that does not start with a number
    // converts to 0 with *all clear, so "Vx" selects entry 0. A number too large for a long is
    // clamped to its limit and left to the range check.
    return strtol(rest, NULL, 10);
}

static int bot_err_range(struct ku_vls *str, const char *what, long idx, size_t n)
{
    // The last valid index is n - 1, but n is unsigned: for an empty table the subtraction would
    // wrap to a huge number, so the range is shown as 0..0. The fixed error result lets callers
    // return this call directly.
    ku_vls_printf(str, "%s number [%ld] out of range (0..%zu)", what, idx, n ? n - 1 : 0);
    return RT_BOT_TEXT_ERROR;
}

static int bot_in_range(long idx, size_t n)
{
    // The sign is tested before the cast, since a negative index would turn into a large positive
    // one. With n of 4, index 3 passes while 4 and -1 fail; with n of 0 nothing passes.
    return idx >= 0 && (unsigned long)idx < n;
}

// Without usable normals the two forms differ: "N" answers "{}" and succeeds, while an indexed
// name such as "N0" is an error.
static int bot_get_normal(struct ku_vls *str, const struct rt_bot_internal *bot, const char *attr)
{
    int all;
    long idx;
    int have = (bot->bot_flags & RT_BOT_HAS_NORMALS) && bot->num_normals > 0 && bot->normals;

    if (strcmp(attr, "N") == 0) {
        if (!have)
            ku_vls_strcat(str, "{}");
        else
            bot_get_points(str, bot->normals, bot->num_normals);
        return RT_BOT_OK;
    }
    idx = bot_get_index(attr + 1, &all);
    // have must be tested along with the range, because num_normals alone does not say that the
    // table exists or that the flag is set.
    if (!have || !bot_in_range(idx, bot->num_normals)) {
        ku_vls_printf(str, "Specified normal index [%ld] is out of range", idx);
        return RT_BOT_TEXT_ERROR;
    }
    ku_vls_printf(str, "%.25G %.25G %.25G", bot->normals[3 * idx], bot->normals[3 * idx + 1],
                  bot->normals[3 * idx + 2]);
    return RT_BOT_OK;
}

static int bot_get_face_normal(struct ku_vls *str, const struct rt_bot_internal *bot,
                               const char *attr)
{
    int all;
    long idx = bot_get_index(attr + 2, &all);
    // A missing table counts as empty, so "fn" alone writes nothing and succeeds, and every index
    // is refused before the null pointer could be read.
    size_t n = bot->face_normals ? bot->num_face_normals : 0;

    if (all) {
        bot_get_triples(str, bot->face_normals, n);
        return RT_BOT_OK;
    }
    if (!bot_in_range(idx, n)) {
        ku_vls_printf(str, "Specified face index [%ld] is out of range", idx);
        return RT_BOT_TEXT_ERROR;
    }
    ku_vls_printf(str, "%d %d %d", bot->face_normals[3 * idx], bot->face_normals[3 * idx + 1],
                  bot->face_normals[3 * idx + 2]);
    return RT_BOT_OK;
}

static int bot_get_face_mode(struct ku_vls *str, const struct rt_bot_internal *bot,
                             const char *attr)
{
    int all;
    long idx = bot_get_index(attr + 2, &all);

    // The mode is judged before the index, so on a mesh that is not a plate even an out-of-range
    // face number gets this message.
    if (!RT_BOT_IS_PLATE(bot->mode)) {
        ku_vls_strcat(str, "Only plate mode BOTs have face_modes");
        return RT_BOT_TEXT_ERROR;
    }
    if (all) {
        bot_get_fm(str, bot);
        return RT_BOT_OK;
    }
    // Must come before the cast to size_t below, which would turn a negative index into a huge
    // face number.
    if (!bot_in_range(idx, bot->num_faces))
        return bot_err_range(str, "face", idx, bot->num_faces);
    ku_vls_strcat(str, rt_bot_face_appended(bot, (size_t)idx) ? "append" : "center");
    return RT_BOT_OK;
}

// "V" gives every point in braces with a leading space; "V3" gives three bare numbers, so callers
// parse the two answers differently.
static int bot_get_vertex(struct ku_vls *str, const struct rt_bot_internal *bot, const char *attr)
{
    int all;
    long idx = bot_get_index(attr + 1, &all);
    const fastf_t *v;

    if (all) {
        bot_get_points(str, bot->vertices, bot->num_vertices);
        return RT_BOT_OK;
    }
    if (!bot_in_range(idx, bot->num_vertices))
        return bot_err_range(str, "vertex", idx, bot->num_vertices);
    v = &bot->vertices[3 * idx];
    ku_vls_printf(str, "%.25G %.25G %.25G", v[0], v[1], v[2]);
    return RT_BOT_OK;
}

static int bot_get_face(struct ku_vls *str, const struct rt_bot_internal *bot, const char *attr)
{
    int all;
    long idx = bot_get_index(attr + 1, &all);
    const int *f;

    if (all) {
        bot_get_triples(str, bot->faces, bot->num_faces);
        return RT_BOT_OK;
    }
    // Only the face number is checked. The three vertex indices are printed as stored, even when
    // they name no vertex; the "f" query is the one that follows them.
    if (!bot_in_range(idx, bot->num_faces))
        return bot_err_range(str, "face", idx, bot->num_faces);
    f = &bot->faces[3 * idx];
    ku_vls_printf(str, "%d %d %d", f[0], f[1], f[2]);
    return RT_BOT_OK;
}

/* The corners of face i as points; a bad index answers an error text. */
static int bot_get_face_points(struct ku_vls *str, const struct rt_bot_internal *bot, size_t i)
{
    int k;

    // All three corners are checked before the first point is written, so a bad third corner
    // cannot leave two points in front of the error text. In a mesh of 6 vertices, face 4 with
    // corners 0, 9 and 2 answers "face 4 has an invalid vertex index [9]".
    for (k = 0; k < 3; k++) {
        int v = bot->faces[3 * i + k];
        if (v < 0 || (size_t)v >= bot->num_vertices) {
            ku_vls_printf(str, "face %zu has an invalid vertex index [%d]", i, v);
            return RT_BOT_TEXT_ERROR;
        }
    }
    for (k = 0; k < 3; k++)
        bot_get_points(str, &bot->vertices[3 * (size_t)bot->faces[3 * i + k]], 1);
    return RT_BOT_OK;
}

static int bot_get_face_verts(struct ku_vls *str, const struct rt_bot_internal *bot,
                              const char *attr)
{
    int all;
    long idx = bot_get_index(attr + 1, &all);
    size_t i;

    if (!all) {
        if (!bot_in_range(idx, bot->num_faces))
            return bot_err_range(str, "face", idx, bot->num_faces);
        return bot_get_face_points(str, bot, (size_t)idx);
    }
    /* all faces checked before any is written, so an error text stands alone */
    for (i = 0; i < bot->num_faces; i++)
        if (!rt_bot_face_valid(bot, i))
            return bot_get_face_points(str, bot, i);
    // The results can be dropped here because each face has already passed rt_bot_face_valid in
    // the loop above.
    for (i = 0; i < bot->num_faces; i++)
        bot_get_face_points(str, bot, i);
    return RT_BOT_OK;
}

// Values are given as stored, without the unit factor that rt_bot_describe applies. The
// single-face answer keeps the leading space of the list form.
static int bot_get_thickness(struct ku_vls *str, const struct rt_bot_internal *bot,
                             const char *attr)
{
    int all;
    long idx = bot_get_index(attr + 1, &all);
    size_t i;

    if (!RT_BOT_IS_PLATE(bot->mode)) {
        ku_vls_strcat(str, "Only plate mode BOTs have thicknesses");
        return RT_BOT_TEXT_ERROR;
    }
    if (all) {
        for (i = 0; i < bot->num_faces; i++)
            ku_vls_printf(str, " %.25G", rt_bot_face_thickness(bot, i));
        return RT_BOT_OK;
    }
    if (!bot_in_range(idx, bot->num_faces))
        return bot_err_range(str, "face", idx, bot->num_faces);
    ku_vls_printf(str, " %.25G", rt_bot_face_thickness(bot, (size_t)idx));
    return RT_BOT_OK;
}

/* A count query's answer. */
static int bot_get_count(struct ku_vls *str, size_t n)
{
    ku_vls_printf(str, "%lu", (unsigned long)n);
    return RT_BOT_OK;
}

// The order of the tests matters. Names are matched partly by whole word and partly by first
// letters, so a longer name must be tested before a shorter prefix that would swallow it. Matching
// is case-sensitive: "F" lists vertex indices, "f" lists corner points.
int rt_bot_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr)
{
    const struct rt_bot_internal *bot = bot_text_record(ip);
    // When the flag is clear, "nn" and "nfn" answer 0 even if the record's counts are not zero.
    int normals = (bot->bot_flags & RT_BOT_HAS_NORMALS) != 0;

    if (!attr) {
        bot_get_all(str, bot);
        return RT_BOT_OK;
    }
    if (attr[0] == 'N')
        return bot_get_normal(str, bot, attr);
    if (strncmp(attr, "fn", 2) == 0)
        return bot_get_face_normal(str, bot, attr);
    if (strcmp(attr, "nn") == 0)
        return bot_get_count(str, normals ? bot->num_normals : 0);
    if (strcmp(attr, "nfn") == 0)
        return bot_get_count(str, normals ? bot->num_face_normals : 0);
    if (strncmp(attr, "fm", 2) == 0)
        return bot_get_face_mode(str, bot, attr);
    if (attr[0] == 'V')
        return bot_get_vertex(str, bot, attr);
    if (attr[0] == 'F')
        return bot_get_face(str, bot, attr);
    // Must stay ahead of the bare 'f' test, as must "fn" and "fm": otherwise "flags" would go to
    // bot_get_face_verts, where "lags" converts to 0 and the corners of face 0 would be the
    // answer.
    if (strcmp(attr, "flags") == 0) {
        bot_get_flags(str, bot);
        return RT_BOT_OK;
    }
    if (attr[0] == 'f')
        return bot_get_face_verts(str, bot, attr);
    if (attr[0] == 'T')
        return bot_get_thickness(str, bot, attr);
    if (strcmp(attr, "nv") == 0) {
        ku_vls_printf(str, "%zu", bot->num_vertices);
        return RT_BOT_OK;
    }
    if (strcmp(attr, "nt") == 0) {
        ku_vls_printf(str, "%zu", bot->num_faces);
        return RT_BOT_OK;
    }
    if (strcmp(attr, "mode") == 0) {
        ku_vls_strcat(str, bot_mode_word(bot->mode));
        return RT_BOT_OK;
    }
    if (strcmp(attr, "orient") == 0) {
        ku_vls_strcat(str, bot_orient_word(bot->orientation));
        return RT_BOT_OK;
    }
    // Reached only by names that do not begin with N, V, F, f or T, since those letters were
    // claimed above whatever follows them.
    ku_vls_printf(str, "BoT has no attribute '%s'", attr);
    return RT_BOT_TEXT_ERROR;
}

int rt_bot_form(struct ku_vls *str, const struct rt_functab *ftp)
{
    RT_CK_FUNCTAB(ftp);
    // Appended as plain text, not used as a format, so the percent conversions reach the caller
    // literally as placeholders for the values.
    ku_vls_strcat(str, "mode {%s} orient {%s} V { {%f %f %f} {%f %f %f} ...} "
                       "F { {%lu %lu %lu} {%lu %lu %lu} ...} T { %f %f %f ... } fm %s");
    return RT_BOT_OK;
}

int rt_bot_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    // A null ip is accepted; the check runs only when there is a record, and ps is left as given.
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_BOT_OK;
}
