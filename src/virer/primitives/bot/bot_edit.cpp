/*
 * bot_edit.cpp: changing a triangle mesh: adjust from name/value pairs,
 * the transformation by a matrix, and condensing away the vertices no
 * face uses.
 *
 * Invariant: a failing pair of adjust leaves the tables it was about to
 * replace as they were (new tables are built whole before they replace
 * old ones).  After a successful adjust the plate tables exist exactly in
 * the plate modes, and a thickness table always has one entry per face.
 * Condensing checks every index first and changes nothing on a bad one.
 */
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "ku/avs.h"
#include "ku/bitv.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/shader.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/vmath.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"

/* ---- number lists ---- */

/* Read n numbers from text, doubles into d or ints into iv (one of them
 * null); *text moves past them.  0 when fewer than n were there. */
static int bot_read_numbers(const char **text, size_t n, double *d, long *iv)
{
    // The walk runs on a local pointer, so a read that finds too few numbers leaves the caller's
    // text where it was. Only a full read stores the new position.
    const char *p = *text;
    size_t k;

    for (k = 0; k < n; k++) {
        // Blanks are skipped before the end test, so trailing spaces do not count as another
        // number: "1 2 " with n = 3 stops at k = 2 and gives 0.
        while (isspace((unsigned char)*p))
            p++;
        if (*p == '\0')
            return 0;
        if (d)
            d[k] = strtod(p, NULL);
        else
            iv[k] = strtol(p, NULL, 10);
        p = ku_next_token(p);
    }
    *text = p;
    return 1;
}

/* The elements of a list value; 1 with the parse error text on failure. */
static int bot_split(struct ku_vls *str, const char *value, int *n, const char ***elems)
{
    // On success the element array belongs to the caller, who releases it with ku_free on every
    // path, including the error paths.
    int ret = ku_argv_from_tcl_list(value, n, elems);

    if (ret != 0) {
        ku_vls_printf(str, "tcl list parse error: %d.", ret);
        return RT_BOT_TEXT_ERROR;
    }
    return RT_BOT_OK;
}

// Appends the message and hands back the failure code, so that a caller can report and leave in a
// single return statement.
static int bot_error(struct ku_vls *str, const char *text)
{
    ku_vls_strcat(str, text);
    return RT_BOT_TEXT_ERROR;
}

/* A new table of n double triples from the list elements. */
static int bot_list_points(struct ku_vls *str, const char *value, fastf_t **out, size_t *n,
                           const char *none, const char *incomplete)
{
    const char **el;
    int cnt, i;
    fastf_t *t;

    if (bot_split(str, value, &cnt, &el) != RT_BOT_OK)
        return RT_BOT_TEXT_ERROR;
    // An empty list is refused here, so a caller that gets RT_BOT_OK has at least one point. The
    // array is released before the message is written.
    if (cnt < 1) {
        ku_free(el, "bot list");
        return bot_error(str, none);
    }
    t = (fastf_t *)ku_malloc((size_t)cnt * 3 * sizeof(fastf_t), "bot list points");
    for (i = 0; i < cnt; i++) {
        const char *p = el[i];
        // Each element holds one whole triple: a list of 4 elements fills t[0] to t[11]. One short
        // element drops the whole new table, and *out and *n are then left unset.
        if (!bot_read_numbers(&p, 3, &t[3 * i], NULL)) {
            ku_free(t, "bot list points");
            ku_free(el, "bot list");
            return bot_error(str, incomplete);
        }
    }
    ku_free(el, "bot list");
    *out = t;
    *n = (size_t)cnt;
    return RT_BOT_OK;
}

/* One index triple from text; negative indices refused with badfmt. */
static int bot_one_triple(struct ku_vls *str, const char *text, int out[3], const char *incomplete,
                          const char *badfmt)
{
    long v[3];
    int k;

    // The three numbers are read as long first, so that the range can be tested before they are
    // narrowed to int.
    if (!bot_read_numbers(&text, 3, NULL, v))
        return bot_error(str, incomplete);
    for (k = 0; k < 3; k++) {
        // An index must lie in 0 to 0x7fffffff. Whether it names an existing vertex or normal is
        // not tested here. badfmt has to take exactly one long, the refused value.
        if (v[k] < 0 || v[k] > 0x7fffffffL) {
            ku_vls_printf(str, badfmt, v[k]);
            return RT_BOT_TEXT_ERROR;
        }
        // Earlier entries of out may already be written when a later one is refused, so callers
        // pass a scratch triple or a table that is not yet part of the mesh.
        out[k] = (int)v[k];
    }
    return RT_BOT_OK;
}

/* A new table of index triples from the list elements. */
static int bot_list_triples(struct ku_vls *str, const char *value, int **out, size_t *n,
                            const char *incomplete, const char *badfmt)
{
    const char **el;
    int cnt, i;
    int *t;

    if (bot_split(str, value, &cnt, &el) != RT_BOT_OK)
        return RT_BOT_TEXT_ERROR;
    // Unlike the point lists, an empty list succeeds here with n = 0. Room for one triple is still
    // allocated, so the caller always gets a table that it must release, and it decides itself
    // what zero entries mean.
    t = (int *)ku_malloc((size_t)(cnt > 0 ? cnt : 1) * 3 * sizeof(int), "bot list triples");
    for (i = 0; i < cnt; i++)
        if (bot_one_triple(str, el[i], &t[3 * i], incomplete, badfmt) != RT_BOT_OK) {
            ku_free(t, "bot list triples");
            ku_free(el, "bot list");
            return RT_BOT_TEXT_ERROR;
        }
    ku_free(el, "bot list");
    *out = t;
    *n = (size_t)cnt;
    return RT_BOT_OK;
}

/* ---- table helpers ---- */

/* t resized from n to m entries of size bytes, new ones zeroed; null
 * for m = 0. */
static void *bot_resize(void *t, size_t n, size_t m, size_t size, const char *label)
{
    // Resizing to zero entries releases the table and yields null, which matches the rule of the
    // readers that a count of zero has no table.
    if (m == 0) {
        if (t)
            ku_free(t, label);
        return NULL;
    }
    // When t is null, n must be 0: only entries from n on are zeroed, so any other n would leave
    // the first ones uninitialised. When shrinking, entries past m are dropped.
    t = t ? ku_realloc(t, m * size, label) : ku_malloc(m * size, label);
    if (m > n)
        memset((char *)t + n * size, 0, (m - n) * size);
    return t;
}

// Puts a finished table in a slot and releases the one it replaces. Callers build and check t
// first, so a refused list never reaches this point. The slot owns t afterwards.
static void bot_replace(void **slot, void *t, const char *label)
{
    if (*slot)
        ku_free(*slot, label);
    *slot = t;
}

/* ---- the pairs ---- */

static int bot_adj_fm_index(struct ku_vls *str, struct rt_bot_internal *bot, long idx,
                            const char *value)
{
    // A value that starts with a digit is on when it is not zero. Otherwise only the exact word
    // "append" turns the bit on, and any other word clears it.
    int on;

    if (idx < 0 || (size_t)idx >= bot->num_faces) {
        // The highest face number is num_faces - 1. With no faces that unsigned subtraction would
        // wrap, so 0 is printed instead.
        ku_vls_printf(str, "face number [%ld] out of range (0..%zu)", idx,
                      bot->num_faces ? bot->num_faces - 1 : 0);
        return RT_BOT_TEXT_ERROR;
    }
    if (isdigit((unsigned char)value[0]))
        on = atoi(value) != 0;
    else
        on = strcmp(value, "append") == 0;
    // The range test above matters because rt_bot_face_mode_set has none of its own: it would grow
    // the vector to hold whatever index it is given.
    rt_bot_face_mode_set(bot, (size_t)idx, on);
    return RT_BOT_OK;
}

// Sets the number of normals. Existing normals are kept up to the new count, added ones are zero
// vectors, and a count of 0 releases the table. The flag bits are not changed, unlike with a list
// given by "N".
static int bot_adj_nn(struct ku_vls *str, struct rt_bot_internal *bot, const char *value)
{
    long n = strtol(value, NULL, 10);

    if (n < 0) {
        ku_vls_printf(str, "Number of normals [%ld] may not be less than 0", n);
        return RT_BOT_TEXT_ERROR;
    }
    if ((size_t)n == bot->num_normals)
        return RT_BOT_OK;
    bot->normals = (fastf_t *)bot_resize(bot->normals, bot->num_normals, (size_t)n,
                                         3 * sizeof(fastf_t), "BOT normals");
    bot->num_normals = (size_t)n;
    return RT_BOT_OK;
}

// Replaces all face normals at once. The list needs exactly one triple per face, so in a call that
// also changes the number of faces, the "F" pair has to come before this one.
static int bot_adj_fn(struct ku_vls *str, struct rt_bot_internal *bot, const char *value)
{
    int *t;
    size_t n;

    if (bot_list_triples(str, value, &t, &n, "incomplete list of face_normals",
                         "invalid face normal index [%ld]") != RT_BOT_OK)
        return RT_BOT_TEXT_ERROR;
    if (n == 0 || n != bot->num_faces) {
        // The new table is still private to this method, so it is released here and the mesh keeps
        // its old face normals.
        ku_free(t, "bot list triples");
        ku_vls_printf(str, "Only %d face normals? Must provide normals for all faces.", (int)n);
        return RT_BOT_TEXT_ERROR;
    }
    bot_replace((void **)&bot->face_normals, t, "BOT face normals");
    bot->num_face_normals = n;
    // rt_bot_export5 stores normals and face normals only under this bit, so it is set together
    // with the table.
    bot->bot_flags |= RT_BOT_HAS_NORMALS;
    return RT_BOT_OK;
}

static int bot_adj_fn_index(struct ku_vls *str, struct rt_bot_internal *bot, long idx,
                            const char *value)
{
    // The triple is parsed into a local copy and moved in as a whole. A bad third index therefore
    // cannot leave a half-changed entry.
    int t[3];

    if (idx < 0 || (size_t)idx >= bot->num_face_normals || !bot->face_normals) {
        ku_vls_printf(str, "face_normal number [%ld] out of range!!!", idx);
        return RT_BOT_TEXT_ERROR;
    }
    if (bot_one_triple(str, value, t, "incomplete vertex", "invalid face normal index [%ld]") !=
        RT_BOT_OK)
        return RT_BOT_TEXT_ERROR;
    memcpy(&bot->face_normals[3 * idx], t, sizeof(t));
    return RT_BOT_OK;
}

// Serves both vertices and normals. The count is replaced along with the table, and both stay as
// they were if the list is refused. Faces are not checked again when the vertex table shrinks.
static int bot_adj_points(struct ku_vls *str, fastf_t **table, size_t *count, const char *value,
                          const char *none, const char *incomplete, const char *label)
{
    fastf_t *t;
    size_t n;

    if (bot_list_points(str, value, &t, &n, none, incomplete) != RT_BOT_OK)
        return RT_BOT_TEXT_ERROR;
    bot_replace((void **)table, t, label);
    *count = n;
    return RT_BOT_OK;
}

static int bot_adj_point_index(struct ku_vls *str, fastf_t *table, size_t count, long idx,
                               const char *value, const char *rangefmt, const char *incomplete)
{
    double p[3];

    // The null test is separate from the count test because a count alone does not prove that the
    // table was allocated.
    if (idx < 0 || (size_t)idx >= count || !table) {
        ku_vls_printf(str, rangefmt, idx);
        return RT_BOT_TEXT_ERROR;
    }
    if (!bot_read_numbers(&value, 3, p, NULL))
        return bot_error(str, incomplete);
    // Reached only with all three numbers read into p, so an incomplete value leaves the entry
    // unchanged.
    KN_VMOVE(&table[3 * idx], p);
    return RT_BOT_OK;
}

/* The warnings for face indices outside the vertex table. */
static void bot_warn_faces(struct ku_vls *str, const struct rt_bot_internal *bot)
{
    size_t i;
    int k;

    // Bad indices are reported but do not fail the pair, so "F" may be given before the "V" that
    // supplies its vertices. Code that uses the faces therefore still has to check them, as
    // rt_bot_condense does.
    for (i = 0; i < bot->num_faces; i++)
        for (k = 0; k < 3; k++) {
            int v = bot->faces[3 * i + k];
            if (v < 0 || (size_t)v >= bot->num_vertices)
                ku_vls_printf(str, "WARNING: BOT has illegal vertex index (%d) in face #(%zu)\n", v,
                              i);
        }
}

/* After the face count changed from old: the per-face tables follow. */
static void bot_faces_resized(struct rt_bot_internal *bot, size_t old)
{
    size_t i;

    // Added faces get thickness 0. Face-mode bits need no resize here: rt_bot_face_appended reads
    // a face past the end of the vector as clear, and rt_bot_face_mode_set grows the vector when
    // needed.
    if (bot->thickness)
        bot->thickness = (fastf_t *)bot_resize(bot->thickness, old, bot->num_faces, sizeof(fastf_t),
                                               "bot thickness");
    // The table only grows here. After a cut in the number of faces it keeps its surplus entries
    // and its larger count.
    if ((bot->bot_flags & RT_BOT_HAS_NORMALS) && bot->num_face_normals < bot->num_faces) {
        // A missing table counts as zero entries whatever num_face_normals says, which meets the
        // condition of bot_resize that n is 0 for a null table.
        size_t had = bot->face_normals ? bot->num_face_normals : 0;
        bot->face_normals = (int *)bot_resize(bot->face_normals, had, bot->num_faces,
                                              3 * sizeof(int), "BOT face normals");
        // bot_resize zeroes new entries, but 0 is a real normal index, so they are overwritten
        // with -1. Going from 2 to 5 faces sets values 6 to 14.
        for (i = 3 * had; i < 3 * bot->num_faces; i++)
            bot->face_normals[i] = -1;
        bot->num_face_normals = bot->num_faces;
    }
}

// Replaces the face table, then brings the per-face tables in line, then reports bad indices. The
// old face count is saved first because bot_faces_resized must know how many entries the thickness
// table really holds.
static int bot_adj_faces(struct ku_vls *str, struct rt_bot_internal *bot, const char *value)
{
    int *t;
    size_t n, old = bot->num_faces;

    if (bot_list_triples(str, value, &t, &n, "incomplete list of faces",
                         "invalid face index [%ld]") != RT_BOT_OK)
        return RT_BOT_TEXT_ERROR;
    if (n == 0) {
        ku_free(t, "bot list triples");
        return bot_error(str, "Must provide at least one face.");
    }
    bot_replace((void **)&bot->faces, t, "bot faces");
    bot->num_faces = n;
    bot_faces_resized(bot, old);
    bot_warn_faces(str, bot);
    return RT_BOT_OK;
}

static int bot_adj_face_index(struct ku_vls *str, struct rt_bot_internal *bot, long idx,
                              const char *value)
{
    int t[3];

    if (idx < 0 || (size_t)idx >= bot->num_faces) {
        ku_vls_printf(str, "face number [%ld] out of range!!!", idx);
        return RT_BOT_TEXT_ERROR;
    }
    if (bot_one_triple(str, value, t, "incomplete vertex", "invalid face index [%ld]") != RT_BOT_OK)
        return RT_BOT_TEXT_ERROR;
    memcpy(&bot->faces[3 * idx], t, sizeof(t));
    // The whole table is checked again, not just the changed face, so warnings about other faces
    // may repeat with each such pair.
    bot_warn_faces(str, bot);
    return RT_BOT_OK;
}

// Makes the thickness table on first use, zeroed and with one entry per face. An existing table is
// kept, since bot_faces_resized keeps its length equal to the face count.
static void bot_need_thickness(struct rt_bot_internal *bot)
{
    if (!bot->thickness && bot->num_faces)
        bot->thickness = (fastf_t *)ku_calloc(bot->num_faces, sizeof(fastf_t), "bot thickness");
}

static int bot_adj_thickness(struct ku_vls *str, struct rt_bot_internal *bot, const char *value)
{
    const char **el;
    int cnt, i;

    if (bot_split(str, value, &cnt, &el) != RT_BOT_OK)
        return RT_BOT_TEXT_ERROR;
    // Fewer values than faces are accepted: with 5 faces and 2 values, faces 0 and 1 are set and
    // the others keep what they had, or 0 in a new table.
    if (cnt < 1 || (size_t)cnt > bot->num_faces) {
        ku_free(el, "bot list");
        return bot_error(str, cnt < 1 ? "Must provide at least one thickness."
                                      : "Too many thicknesses (there are not that many faces)!!!");
    }
    bot_need_thickness(bot);
    for (i = 0; i < cnt; i++)
        bot->thickness[i] = strtod(el[i], NULL);
    ku_free(el, "bot list");
    return RT_BOT_OK;
}

static int bot_adj_thickness_index(struct ku_vls *str, struct rt_bot_internal *bot, long idx,
                                   const char *value)
{
    if (idx < 0 || (size_t)idx >= bot->num_faces) {
        ku_vls_printf(str, "face number [%ld] out of range!!!", idx);
        return RT_BOT_TEXT_ERROR;
    }
    // The range test has already shown that there is at least one face, so the table exists after
    // this call.
    bot_need_thickness(bot);
    bot->thickness[idx] = strtod(value, NULL);
    return RT_BOT_OK;
}

static int bot_adj_mode(struct ku_vls *str, struct rt_bot_internal *bot, const char *value)
{
    // Zero means no match. An unknown word and the number 0 are then both refused by the one range
    // test below, before the mesh is touched.
    int m = 0;

    // Words are matched by prefix, so "surface" is accepted through "surf". "plate_nocos" has to
    // be tested before "plate", because the shorter prefix matches both.
    if (isdigit((unsigned char)value[0]))
        m = atoi(value);
    else if (strncmp(value, "surf", 4) == 0)
        m = RT_BOT_SURFACE;
    else if (strncmp(value, "volume", 6) == 0)
        m = RT_BOT_SOLID;
    else if (strncmp(value, "plate_nocos", 11) == 0)
        m = RT_BOT_PLATE_NOCOS;
    else if (strncmp(value, "plate", 5) == 0)
        m = RT_BOT_PLATE;
    if (m < 1 || m > 4)
        return bot_error(str, "unrecognized mode!!!");
    bot->mode = (unsigned char)m;
    return RT_BOT_OK;
}

static int bot_adj_orient(struct ku_vls *str, struct rt_bot_internal *bot, const char *value)
{
    // As with the mode, 0 stands for no match and fails the range test. The words here must match
    // exactly.
    int o = 0;

    if (isdigit((unsigned char)value[0]))
        o = atoi(value);
    else if (strcmp(value, "no") == 0)
        o = RT_BOT_UNORIENTED;
    else if (strcmp(value, "rh") == 0)
        o = RT_BOT_CCW;
    else if (strcmp(value, "lh") == 0)
        o = RT_BOT_CW;
    if (o < 1 || o > 3)
        return bot_error(str, "unrecognized orientation!!!");
    bot->orientation = (unsigned char)o;
    return RT_BOT_OK;
}

// The list replaces the flags and does not add to them: a word left out clears its bit, and an
// empty list clears all three. Bits are collected in a local value, so an unknown word changes
// nothing.
static int bot_adj_flags(struct ku_vls *str, struct rt_bot_internal *bot, const char *value)
{
    static const char *const words[] = { "has_normals", "use_normals", "use_floats" };
    const char **el;
    int cnt, i, k;
    /* the texture bit says the tables exist; it has no word to set it by */
    unsigned char flags = bot->bot_flags & RT_BOT_HAS_UVS;

    if (bot_split(str, value, &cnt, &el) != RT_BOT_OK)
        return RT_BOT_TEXT_ERROR;
    for (i = 0; i < cnt; i++) {
        for (k = 0; k < 3 && strcmp(el[i], words[k]) != 0; k++)
            ;
        if (k == 3) {
            ku_free(el, "bot list");
            return bot_error(str, "unrecognized flag (must be \"has_normals\", "
                                  "\"use_normals\", or \"use_floats\"!!!");
        }
        // The position in words is the bit number, so the order of that array must not change.
        // "has_normals use_floats" gives 1 | 4 = 5, plus the texture bit if it was set.
        flags |= (unsigned char)(1 << k);
    }
    ku_free(el, "bot list");
    bot->bot_flags = flags;
    return RT_BOT_OK;
}

/* The vertex, normal and index forms of one pair. */
static int bot_adj_tables(struct ku_vls *str, struct rt_bot_internal *bot, const char *name,
                          const char *value)
{
    // The index follows the letter, so "V12" gives 12. For a bare letter this yields 0, which is
    // not used, because the exact names are tested before the indexed forms.
    long idx = strtol(name + 1, NULL, 10);

    if (strcmp(name, "N") == 0) {
        if (bot_adj_points(str, &bot->normals, &bot->num_normals, value,
                           "Must provide at least one normal.", "incomplete list of normals",
                           "BOT normals") != RT_BOT_OK)
            return RT_BOT_TEXT_ERROR;
        bot->bot_flags |= RT_BOT_HAS_NORMALS;
        return RT_BOT_OK;
    }
    if (name[0] == 'N')
        return bot_adj_point_index(str, bot->normals, bot->num_normals, idx, value,
                                   "normal number [%ld] out of range!!!", "incomplete normal");
    if (strcmp(name, "V") == 0)
        return bot_adj_points(str, &bot->vertices, &bot->num_vertices, value,
                              "Must provide at least one vertex.", "incomplete list of vertices",
                              "bot vertices");
    if (name[0] == 'V')
        return bot_adj_point_index(str, bot->vertices, bot->num_vertices, idx, value,
                                   "vertex number [%ld] out of range!!!", "incomplete vertex");
    if (strcmp(name, "F") == 0)
        return bot_adj_faces(str, bot, value);
    if (name[0] == 'F')
        return bot_adj_face_index(str, bot, idx, value);
    if (strcmp(name, "T") == 0)
        return bot_adj_thickness(str, bot, value);
    // The caller admits only names starting with N, V, F or T, so what remains here is T with an
    // index.
    return bot_adj_thickness_index(str, bot, idx, value);
}

// Picks the handler for one pair by name. Exact names come before their indexed forms: "fm"
// replaces the whole vector, while "fm3" sets the bit of face 3.
static int bot_adj_pair(struct ku_vls *str, struct rt_bot_internal *bot, const char *name,
                        const char *value)
{
    if (strcmp(name, "fm") == 0) {
        struct ku_bitv *bv = ku_hex_to_bitv(value);
        if (bot->face_mode)
            ku_bitv_free(bot->face_mode);
        bot->face_mode = bv;
        return RT_BOT_OK;
    }
    if (strncmp(name, "fm", 2) == 0)
        return bot_adj_fm_index(str, bot, strtol(name + 2, NULL, 10), value);
    if (strcmp(name, "nn") == 0)
        return bot_adj_nn(str, bot, value);
    if (strcmp(name, "fn") == 0)
        return bot_adj_fn(str, bot, value);
    if (strncmp(name, "fn", 2) == 0)
        return bot_adj_fn_index(str, bot, strtol(name + 2, NULL, 10), value);
    // strchr also finds the terminating zero of its string, so the second test is needed to keep
    // an empty name out.
    if (strchr("NVFT", name[0]) && name[0])
        return bot_adj_tables(str, bot, name, value);
    if (strcmp(name, "mode") == 0)
        return bot_adj_mode(str, bot, value);
    if (strncmp(name, "orient", 6) == 0)
        return bot_adj_orient(str, bot, value);
    if (strcmp(name, "flags") == 0)
        return bot_adj_flags(str, bot, value);
    // A name that matches nothing is ignored and counts as success.
    return RT_BOT_OK;
}

/* The plate tables exist exactly in the plate modes. */
static void bot_plate_tables(struct rt_bot_internal *bot)
{
    // Missing tables are added for a plate mode, and existing ones are kept with their values.
    if (RT_BOT_IS_PLATE(bot->mode)) {
        bot_need_thickness(bot);
        if (!bot->face_mode)
            bot->face_mode = ku_bitv_new(bot->num_faces);
        return;
    }
    // Leaving the plate modes discards thickness and face mode for good. The slots are set to null
    // so that rt_bot_internal_free does not release them again.
    if (bot->thickness)
        ku_free(bot->thickness, "bot thickness");
    bot->thickness = NULL;
    if (bot->face_mode)
        ku_bitv_free(bot->face_mode);
    bot->face_mode = NULL;
}

int rt_bot_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv)
{
    struct rt_bot_internal *bot;
    int i;

    RT_CK_DB_INTERNAL(ip);
    bot = (struct rt_bot_internal *)ip->idb_ptr;
    RT_CK_BOT(bot);
    // Pairs take effect one by one, and those before a failing pair stay applied. A last name
    // without a value is ignored.
    for (i = 0; i + 1 < argc; i += 2)
        if (bot_adj_pair(str, bot, argv[i], argv[i + 1]) != RT_BOT_OK)
            return RT_BOT_TEXT_ERROR;
    // This runs once after all pairs, so "T" may come before the "mode" that makes the mesh a
    // plate. It is skipped after a failed pair.
    bot_plate_tables(bot);
    return RT_BOT_OK;
}

/* ---- transformation ---- */

/* A copy of bot whose vertices and normals are left for the caller to
 * place (they hold the input's values). */
static struct rt_bot_internal *bot_copy(const struct rt_bot_internal *bot)
{
    // The struct copy brings over counts, mode and flags, but also the source's pointers. Every
    // table pointer must then be replaced by a duplicate, or both meshes would release the same
    // memory. A new table field needs its own line here.
    struct rt_bot_internal *c =
        (struct rt_bot_internal *)ku_calloc(1, sizeof(*c), "rt_bot_internal");

    *c = *bot;
    c->tie = NULL;
    c->faces = (int *)ku_memdup(bot->faces, 3 * bot->num_faces, sizeof(int), "bot faces");
    c->vertices =
        (fastf_t *)ku_memdup(bot->vertices, 3 * bot->num_vertices, sizeof(fastf_t), "bot vertices");
    c->thickness =
        (fastf_t *)ku_memdup(bot->thickness, bot->num_faces, sizeof(fastf_t), "bot thickness");
    c->face_mode = bot->face_mode ? ku_bitv_dup(bot->face_mode) : NULL;
    c->normals =
        (fastf_t *)ku_memdup(bot->normals, 3 * bot->num_normals, sizeof(fastf_t), "BOT normals");
    c->face_normals = (int *)ku_memdup(bot->face_normals, 3 * bot->num_face_normals, sizeof(int),
                                       "BOT face normals");
    /* texture coordinates do not move with the geometry: kept as they are */
    c->uvs = (fastf_t *)ku_memdup(bot->uvs, 3 * bot->num_uvs, sizeof(fastf_t), "BOT uvs");
    c->face_uvs =
        (int *)ku_memdup(bot->face_uvs, 3 * bot->num_face_uvs, sizeof(int), "BOT face uvs");
    return c;
}

/* Vertices and normals of bot through mat, in place. */
static void bot_transform(struct rt_bot_internal *bot, const fastf_t *mat)
{
    size_t i;
    point_t p;

    // The point is copied to p first because the result overwrites the same three values it is
    // computed from.
    for (i = 0; i < bot->num_vertices; i++) {
        KN_VMOVE(p, &bot->vertices[3 * i]);
        KN_MAT4X3PNT(&bot->vertices[3 * i], mat, p);
    }
    if (!bot->normals)
        return;
    // Normals are directions, so they go through the vector form. They are not rescaled to unit
    // length, and thickness is not changed, as on import.
    for (i = 0; i < bot->num_normals; i++) {
        KN_VMOVE(p, &bot->normals[3 * i]);
        KN_MAT4X3VEC(&bot->normals[3 * i], mat, p);
    }
}

/* op becomes a fresh mesh wrapper holding bot and ip's attributes. */
static void bot_wrap(struct rt_db_internal *op, const struct rt_db_internal *ip,
                     struct rt_bot_internal *bot)
{
    // op is reset before ip's attributes are read, so the two must be different records. Nothing
    // here releases a mesh that op held before.
    rt_db_internal_init(op);
    // The magic test skips an attribute set that was never initialised, and the count test avoids
    // building an empty one.
    if (ip->idb_avs.magic == KU_AVS_MAGIC && ip->idb_avs.count > 0) {
        ku_avs_init(&op->idb_avs, ip->idb_avs.count, "bot xform attributes");
        ku_avs_merge(&op->idb_avs, &ip->idb_avs);
    }
    op->idb_major_type = 1;
    op->idb_type = ID_BOT;
    op->idb_meth = &OBJ[ID_BOT];
    op->idb_ptr = bot;
}

int rt_bot_xform(struct rt_db_internal *op, const fastf_t *mat, struct rt_db_internal *ip,
                 int release, struct db_i *dbip)
{
    struct rt_bot_internal *bot;

    RT_CK_DB_INTERNAL(ip);
    bot = (struct rt_bot_internal *)ip->idb_ptr;
    RT_CK_BOT(bot);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    if (!mat)
        mat = kn_mat_identity;
    // Working in place must be settled before bot_wrap is reached, since that would reset the
    // record it reads from. The attributes simply stay where they are.
    if (op == ip) {
        bot_transform(bot, mat);
        return RT_BOT_OK;
    }
    if (release) {
        // The mesh moves to op without a copy. Clearing ip's pointer leaves op as its only owner,
        // so ip no longer holds a mesh.
        bot_wrap(op, ip, bot);
        ip->idb_ptr = NULL;
    } else {
        // From here on bot is the copy, so the transformation below leaves ip's mesh untouched.
        bot = bot_copy(bot);
        bot_wrap(op, ip, bot);
    }
    bot_transform(bot, mat);
    return RT_BOT_OK;
}

/* ---- condensing ---- */

long rt_bot_condense(struct rt_bot_internal *bot)
{
    size_t i, kept = 0, nidx;
    size_t *map;

    RT_CK_BOT(bot);
    if (bot->num_vertices == 0)
        return 0;
    nidx = 3 * bot->num_faces;
    // The passes below use these values directly as positions in map, so each must be proved in
    // range before anything is written.
    for (i = 0; i < nidx; i++) {
        int v = bot->faces[i];
        if (v < 0 || (size_t)v >= bot->num_vertices) {
            ku_log("Illegal vertex number %d, should be 0 through %zu\n", v, bot->num_vertices - 1);
            return RT_BOT_FAIL;
        }
    }
    /* map[v]: 1 + the new number of a used vertex, 0 for an unused one */
    map = (size_t *)ku_calloc(bot->num_vertices, sizeof(size_t), "bot condense map");
    // Marks used vertices with 1 for now. The next pass replaces the marks with new numbers,
    // visiting vertices in order so that the kept ones stay in their sequence.
    for (i = 0; i < nidx; i++)
        map[bot->faces[i]] = 1;
    for (i = 0; i < bot->num_vertices; i++)
        if (map[i]) {
            // kept is never above i, so a move goes downward and cannot overwrite a vertex still
            // to be read.
            if (kept != i)
                KN_VMOVE(&bot->vertices[3 * kept], &bot->vertices[3 * i]);
            // With 4 vertices and one face 0, 2, 3, map becomes 1, 0, 2, 3: vertex 2 moves to 1
            // and vertex 3 to 2. The face turns into 0, 1, 2 and the result is 1.
            map[i] = ++kept;
        }
    // Every index used by a face was marked, so its map value is at least 1 and the subtraction
    // cannot wrap.
    for (i = 0; i < nidx; i++)
        bot->faces[i] = (int)(map[bot->faces[i]] - 1);
    ku_free(map, "bot condense map");
    // With every vertex in use nothing was moved and each face got its own numbers back.
    if (kept == bot->num_vertices)
        return 0;
    // The number removed is saved before num_vertices changes. For a mesh without faces kept is 0,
    // so bot_resize releases the vertex table and the result is the old vertex count.
    i = bot->num_vertices - kept;
    bot->vertices = (fastf_t *)bot_resize(bot->vertices, bot->num_vertices, kept,
                                          3 * sizeof(fastf_t), "bot vertices");
    bot->num_vertices = kept;
    return (long)i;
}
