/*
 * bot_record.cpp: triangle-mesh record operations of the object
 * interface: sharing, removal with renumbering, coverage, copies and the
 * clean-up before a mesh is stored.
 *
 * Invariant: counts describe their tables exactly; an index a corner
 * holds may point past its table (a record read from a file, or face
 * normals made before any normal exists) and is then treated as no entry,
 * never read.
 */
#include "bot_record.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <new>
#include <unordered_map>
#include <vector>

#include "ku/bitv.h"
#include "ku/malloc.h"
#include "virer/primitives/bot.h"

namespace KORVID {
namespace bot_record {

int Same(const double a[3], const double b[3])
{
    for (int k = 0; k < 3; k++)
        if (!(fabs(a[k] - b[k]) < kShareTolerance))
            return 0;
    return 1;
}

/* The lowest entry of table (count points) within the tolerance of p, or
 * a new one at the end. */
static int bot_record_share(double **table, size_t *count, const double p[3], const char *label)
{
    const double q[3] = { p[0], p[1], p[2] }; /* p may lie in the table */
    for (size_t i = 0; i < *count; i++)
        if (Same(*table + 3 * i, q))
            return (int)i;
    *table = (double *)ku_realloc(*table, sizeof(double) * 3 * (*count + 1), label);
    memcpy(*table + 3 * *count, q, sizeof(q));
    return (int)(*count)++;
}

int AddVertex(rt_bot_internal *bot, const double p[3])
{
    return bot_record_share(&bot->vertices, &bot->num_vertices, p, "bot interface AddVertex()");
}

int AddNormal(rt_bot_internal *bot, const double n[3])
{
    return bot_record_share(&bot->normals, &bot->num_normals, n, "bot interface AddNormal()");
}

/* ---- vertex-sharing cache ----
 * A point's cell is floor(c * 2^23) per coordinate; points within the
 * tolerance lie in the same or a neighbouring cell, so a lookup checks
 * the 27 cells around the point and keeps the lowest matching index.
 * Cells are kept as doubles so huge coordinates never overflow. */

struct CellKey {
    double c[3];
    bool operator==(const CellKey &o) const
    {
        return memcmp(c, o.c, sizeof c) == 0;
    }
};

struct CellHash {
    size_t operator()(const CellKey &k) const
    {
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < 3; i++) {
            uint64_t v;
            double d = k.c[i] == 0 ? 0.0 : k.c[i]; /* -0 and +0 are one cell */
            memcpy(&v, &d, sizeof v);
            h = (h ^ v) * 1099511628211ull;
            h ^= h >> 29;
        }
        return (size_t)h;
    }
};

struct VertexCache {
    std::unordered_map<CellKey, std::vector<int>, CellHash> cells;
    const rt_bot_internal *bot = nullptr;
    const double *table = nullptr;
    size_t count = 0;
    double last[3] = { 0, 0, 0 };
};

static const double kCellScale = 8388608.0; /* 2^23: one cell per tolerance */

static bool bot_record_finite(const double p[3])
{
    return isfinite(p[0]) && isfinite(p[1]) && isfinite(p[2]);
}

static CellKey bot_record_cell(const double p[3])
{
    CellKey k;
    for (int i = 0; i < 3; i++) {
        k.c[i] = floor(p[i] * kCellScale);
        if (k.c[i] == 0)
            k.c[i] = 0.0;
    }
    return k;
}

static void bot_record_cache_note(VertexCache *c, const rt_bot_internal *bot)
{
    c->bot = bot;
    c->table = bot->vertices;
    c->count = bot->num_vertices;
    if (c->count > 0)
        memcpy(c->last, bot->vertices + 3 * (c->count - 1), sizeof c->last);
}

static void bot_record_cache_insert(VertexCache *c, const double *p, int index)
{
    if (bot_record_finite(p)) /* a non-finite point matches nothing */
        c->cells[bot_record_cell(p)].push_back(index);
}

/* true when the cache still describes bot's vertex table. */
static bool bot_record_cache_current(const VertexCache *c, const rt_bot_internal *bot)
{
    if (c->bot != bot || c->table != bot->vertices || c->count != bot->num_vertices)
        return false;
    if (c->count == 0)
        return true;
    const double *last = bot->vertices + 3 * (c->count - 1);
    /* a removal followed by an append keeps the count: the appended point
     * differs from the old last one unless it is not finite */
    return memcmp(c->last, last, sizeof c->last) == 0 && bot_record_finite(last);
}

static void bot_record_cache_rebuild(VertexCache *c, const rt_bot_internal *bot)
{
    c->cells.clear();
    for (size_t i = 0; i < bot->num_vertices; i++)
        bot_record_cache_insert(c, bot->vertices + 3 * i, (int)i);
    bot_record_cache_note(c, bot);
}

static int bot_record_cache_find(const VertexCache *c, const rt_bot_internal *bot, const double p[3])
{
    if (!bot_record_finite(p))
        return -1;
    CellKey home = bot_record_cell(p);
    int best = -1;
    CellKey k;
    for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++)
            for (int dz = -1; dz <= 1; dz++) {
                k.c[0] = home.c[0] + dx;
                k.c[1] = home.c[1] + dy;
                k.c[2] = home.c[2] + dz;
                auto it = c->cells.find(k);
                if (it == c->cells.end())
                    continue;
                for (int i : it->second) {
                    if (best >= 0 && i >= best)
                        break; /* indices in a cell ascend */
                    if (Same(bot->vertices + 3 * i, p))
                        best = i;
                }
            }
    return best;
}

VertexCache *NewVertexCache()
{
    return new (std::nothrow) VertexCache();
}

void FreeVertexCache(VertexCache *cache)
{
    delete cache;
}

void ForgetVertexCache(VertexCache *cache)
{
    if (cache != nullptr)
        cache->bot = nullptr;
}

int AddVertexCached(VertexCache *cache, rt_bot_internal *bot, const double p[3])
{
    if (cache == nullptr)
        return AddVertex(bot, p);
    if (!bot_record_cache_current(cache, bot))
        bot_record_cache_rebuild(cache, bot);
    const double q[3] = { p[0], p[1], p[2] };
    int found = bot_record_cache_find(cache, bot, q);
    if (found >= 0)
        return found;
    /* the table grows first: a fatal error there leaves the cache as it was */
    bot->vertices = (double *)ku_realloc(bot->vertices, sizeof(double) * 3 * (bot->num_vertices + 1),
                                         "bot interface AddVertex()");
    memcpy(bot->vertices + 3 * bot->num_vertices, q, sizeof(q));
    int index = (int)bot->num_vertices++;
    bot_record_cache_insert(cache, q, index);
    bot_record_cache_note(cache, bot);
    return index;
}

/* Entry k of table (count points) removed when at most one of the n
 * indices uses it, the indices above k moved down. */
static void bot_record_remove(double **table, size_t *count, int *index, size_t n, long k,
                              const char *label)
{
    if (k < 0 || (size_t)k >= *count)
        return;
    size_t uses = 0;
    for (size_t i = 0; i < n; i++)
        uses += index[i] == k;
    if (uses > 1)
        return;
    memmove(*table + 3 * k, *table + 3 * (k + 1), sizeof(double) * 3 * (*count - (size_t)k - 1));
    (*count)--;
    if (*count == 0) {
        ku_free(*table, label);
        *table = nullptr;
    } else {
        *table = (double *)ku_realloc(*table, sizeof(double) * 3 * *count, label);
    }
    for (size_t i = 0; i < n; i++)
        if (index[i] > k)
            index[i]--;
}

void RemoveVertex(rt_bot_internal *bot, long k)
{
    bot_record_remove(&bot->vertices, &bot->num_vertices, bot->faces, 3 * bot->num_faces, k,
                      "bot interface RemoveVertex()");
}

void RemoveNormal(rt_bot_internal *bot, long k)
{
    bot_record_remove(&bot->normals, &bot->num_normals, bot->face_normals,
                      3 * bot->num_face_normals, k, "bot interface RemoveNormal()");
}

/* The bit vector of bv's first n bits but bit drop (n - 1 bits after). */
static ku_bitv *bot_record_bits_without(const ku_bitv *bv, size_t n, size_t drop)
{
    ku_bitv *out = ku_bitv_new(n - 1);
    for (size_t i = 0, j = 0; i < n; i++) {
        if (i == drop)
            continue;
        if (i < bv->nbits && KU_BITV_TEST(bv, i))
            KU_BITV_SET(out, j);
        j++;
    }
    return out;
}

void RemoveFace(rt_bot_internal *bot, size_t f)
{
    size_t n = bot->num_faces;
    if (f >= n)
        return;
    memmove(bot->faces + 3 * f, bot->faces + 3 * (f + 1), sizeof(int) * 3 * (n - f - 1));
    if (bot->thickness)
        memmove(bot->thickness + f, bot->thickness + f + 1, sizeof(double) * (n - f - 1));
    if (bot->face_mode) {
        ku_bitv *shorter = bot_record_bits_without(bot->face_mode, n, f);
        ku_bitv_free(bot->face_mode);
        bot->face_mode = shorter;
    }
    if (bot->face_normals && f < bot->num_face_normals) {
        memmove(bot->face_normals + 3 * f, bot->face_normals + 3 * (f + 1),
                sizeof(int) * 3 * (bot->num_face_normals - f - 1));
        bot->num_face_normals--;
    }
    bot->num_faces--;
    if (bot->num_faces == 0) {
        ku_free(bot->faces, "bot interface RemoveFace(): faces");
        bot->faces = nullptr;
        if (bot->thickness)
            ku_free(bot->thickness, "bot interface RemoveFace(): thickness");
        bot->thickness = nullptr;
    }
    if (bot->num_face_normals == 0 && bot->face_normals) {
        ku_free(bot->face_normals, "bot interface RemoveFace(): face_normals");
        bot->face_normals = nullptr;
    }
}

void EnsureFaceNormals(rt_bot_internal *bot)
{
    size_t n = bot->num_faces;
    if (n == 0)
        return;
    if (!bot->face_normals) {
        bot->face_normals = (int *)ku_calloc(3 * n, sizeof(int), "bot interface EnsureFaceNormals(): face_normals");
        bot->num_face_normals = n;
        return;
    }
    if (bot->num_face_normals < n) {
        const double zero[3] = { 0, 0, 0 };
        size_t had = bot->num_face_normals;
        bot->face_normals = (int *)ku_realloc(bot->face_normals, sizeof(int) * 3 * n,
                                              "bot interface EnsureFaceNormals(): face_normals");
        int z = AddNormal(bot, zero);
        for (size_t i = 3 * had; i < 3 * n; i++)
            bot->face_normals[i] = z;
    }
    bot->num_face_normals = n;
}

} // namespace bot_record

using namespace bot_record;

/* A copy of count entries of size bytes each, or null for none. */
static void *bot_record_dup(const void *from, size_t count, size_t size, const char *label)
{
    if (count == 0 || from == nullptr)
        return nullptr;
    void *to = ku_malloc(count * size, label);
    memcpy(to, from, count * size);
    return to;
}

void CleanBotInternal(rt_bot_internal *rec)
{
    RT_CK_BOT(rec);
    if (rec->vertices)
        ku_free(rec->vertices, "bot interface CleanBotInternal(): vertices");
    if (rec->faces)
        ku_free(rec->faces, "bot interface CleanBotInternal(): faces");
    if (rec->thickness)
        ku_free(rec->thickness, "bot interface CleanBotInternal(): thickness");
    if (rec->face_mode)
        ku_bitv_free(rec->face_mode);
    if (rec->normals)
        ku_free(rec->normals, "bot interface CleanBotInternal(): normals");
    if (rec->face_normals)
        ku_free(rec->face_normals, "bot interface CleanBotInternal(): face_normals");
    if (rec->uvs)
        ku_free(rec->uvs, "bot interface CleanBotInternal(): uvs");
    if (rec->face_uvs)
        ku_free(rec->face_uvs, "bot interface CleanBotInternal(): face_uvs");
    rec->vertices = rec->thickness = rec->normals = rec->uvs = nullptr;
    rec->faces = rec->face_normals = rec->face_uvs = nullptr;
    rec->face_mode = nullptr;
    rec->num_vertices = rec->num_faces = rec->num_normals = rec->num_face_normals = 0;
    rec->num_uvs = rec->num_face_uvs = 0;
    rec->tie = nullptr; /* the engine's, never ours to free */
}

void CopyBotInternal(rt_bot_internal *dst, const rt_bot_internal *src)
{
    RT_CK_BOT(dst);
    RT_CK_BOT(src);
    if (dst == src)
        return;
    CleanBotInternal(dst);
    *dst = *src;
    dst->tie = nullptr;
    dst->faces = (int *)bot_record_dup(src->faces, 3 * src->num_faces, sizeof(int),
                                       "bot interface CopyBotInternal(): faces");
    dst->vertices = (double *)bot_record_dup(src->vertices, 3 * src->num_vertices, sizeof(double),
                                             "bot interface CopyBotInternal(): vertices");
    dst->thickness = (double *)bot_record_dup(src->thickness, src->num_faces, sizeof(double),
                                              "bot interface CopyBotInternal(): thickness");
    dst->face_mode = src->face_mode ? ku_bitv_dup(src->face_mode) : nullptr;
    dst->normals = (double *)bot_record_dup(src->normals, 3 * src->num_normals, sizeof(double),
                                            "bot interface CopyBotInternal(): normals");
    dst->face_normals = (int *)bot_record_dup(src->face_normals, 3 * src->num_face_normals, sizeof(int),
                                              "bot interface CopyBotInternal(): face_normals");
    dst->uvs = (double *)bot_record_dup(src->uvs, 3 * src->num_uvs, sizeof(double),
                                        "bot interface CopyBotInternal(): uvs");
    dst->face_uvs = (int *)bot_record_dup(src->face_uvs, 3 * src->num_face_uvs, sizeof(int),
                                          "bot interface CopyBotInternal(): face_uvs");
    /* a table that was absent is absent in the copy with count 0 */
    if (!dst->faces)
        dst->num_faces = 0;
    if (!dst->vertices)
        dst->num_vertices = 0;
    if (!dst->normals)
        dst->num_normals = 0;
    if (!dst->face_normals)
        dst->num_face_normals = 0;
    if (!dst->uvs)
        dst->num_uvs = 0;
    if (!dst->face_uvs)
        dst->num_face_uvs = 0;
}

rt_bot_internal *CloneBotInternal(const rt_bot_internal *src)
{
    rt_bot_internal *rec = (rt_bot_internal *)ku_calloc(1, sizeof(*rec), "rt_bot_internal (KU_GET)");
    rec->magic = RT_BOT_INTERNAL_MAGIC;
    CopyBotInternal(rec, src);
    return rec;
}

/* The entries of table (count points) that one of the n indices holds
 * kept in order, the indices renumbered: what removing each unused entry
 * in turn leaves, in one counting pass.  An index past the table is left
 * as it is. */
static void bot_record_compact(double **table, size_t *count, int *index, size_t n, const char *label)
{
    std::vector<long> to(*count, 0);
    for (size_t i = 0; i < n; i++)
        if (index[i] >= 0 && (size_t)index[i] < *count)
            to[(size_t)index[i]] = 1;
    size_t kept = 0;
    for (size_t k = 0; k < *count; k++) {
        if (!to[k]) {
            to[k] = -1;
            continue;
        }
        if (kept != k)
            memcpy(*table + 3 * kept, *table + 3 * k, sizeof(double) * 3);
        to[k] = (long)kept++;
    }
    for (size_t i = 0; i < n; i++)
        if (index[i] >= 0 && (size_t)index[i] < *count)
            index[i] = (int)to[(size_t)index[i]];
    if (kept == *count)
        return;
    *count = kept;
    if (kept == 0) {
        ku_free(*table, label);
        *table = nullptr;
    } else {
        *table = (double *)ku_realloc(*table, sizeof(double) * 3 * kept, label);
    }
}

void CleanUpBotInternal(rt_bot_internal *rec)
{
    RT_CK_BOT(rec);
    bot_record_compact(&rec->vertices, &rec->num_vertices, rec->faces, 3 * rec->num_faces,
                       "bot interface RemoveVertex()");
    if (rec->normals && rec->face_normals && rec->num_normals != 0)
        bot_record_compact(&rec->normals, &rec->num_normals, rec->face_normals,
                           3 * rec->num_face_normals, "bot interface RemoveNormal()");
    if (rec->mode == RT_BOT_SURFACE || rec->mode == RT_BOT_SOLID) {
        if (rec->thickness)
            ku_free(rec->thickness, "bot interface CleanUpBotInternal(): thickness");
        if (rec->face_mode)
            ku_bitv_free(rec->face_mode);
        rec->thickness = nullptr;
        rec->face_mode = nullptr;
    }
    if (rec->bot_flags & RT_BOT_HAS_NORMALS) {
        EnsureFaceNormals(rec);
        /* a corner on no existing normal takes the shared zero normal */
        const double zero[3] = { 0, 0, 0 };
        int z = -1;
        for (size_t i = 0; i < 3 * rec->num_face_normals; i++)
            if (rec->face_normals[i] < 0 || (size_t)rec->face_normals[i] >= rec->num_normals) {
                if (z < 0)
                    z = AddNormal(rec, zero);
                rec->face_normals[i] = z;
            }
    } else {
        if (rec->normals)
            ku_free(rec->normals, "bot interface CleanUpBotInternal(): normals");
        if (rec->face_normals)
            ku_free(rec->face_normals, "bot interface CleanUpBotInternal(): face_normals");
        rec->normals = nullptr;
        rec->face_normals = nullptr;
        rec->num_normals = rec->num_face_normals = 0;
    }
}

} // namespace KORVID
