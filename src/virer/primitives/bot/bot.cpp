/*
 * bot.cpp: the triangle mesh's storage slots (version 5 body, version 4
 * record), the release of its record, and the per-face readers of the
 * plate tables that every other mesh file uses.
 *
 * Invariant: stored bytes are outside input.  A reader first lays out
 * every section of the body from its counts, in 64-bit arithmetic, and
 * checks that layout against the body length; only then does it allocate,
 * so a short or malformed body is -1 with a message, no record on ip and
 * no fatal error.  A count of zero under its flag gives a null table.
 * A large table is converted in shares, on the threads of the load that
 * reads it when that load runs on several; each value takes the same
 * operations in any share, so the record is the same.
 */
#include "virer/primitives/bot.h"

#include <string.h>

#include "ku/bitv.h"
#include "ku/bomb.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/pages.h"
#include "ku/parallel.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

/* Where each section of a stored mesh starts, and its counts. */
struct bot_layout {
    uint64_t nv, nf, nn, nfn, nuv, nfuv;
    unsigned char orientation, mode, flags;
    uint64_t verts, faces, thick, fmtext, fmlen; /* fmlen: text length */
    uint64_t normals, fnormals, uvs, fuvs;
};

static uint32_t bot_get32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static void bot_put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

/* The short-body message and result. */
static int bot_short(const char *who, uint64_t have, uint64_t need)
{
    ku_log("%s: body of %llu bytes is shorter than its counts need (%llu)\n", who,
           (unsigned long long)have, (unsigned long long)need);
    return RT_BOT_FAIL;
}

/* Lay out vertices, faces and the plate sections from at (lay's counts
 * and mode set); *end receives the first byte after them. */
static int bot_layout_core(struct bot_layout *lay, const struct ku_external *ep, uint64_t at,
                           uint64_t *end, const char *who)
{
    uint64_t len = ep->ext_nbytes;

    if (lay->nv == 0 || lay->nf == 0) {
        ku_log("WARNING: BoT contains %zu vertices, %zu faces\n", (size_t)lay->nv,
               (size_t)lay->nf); /* fixed text */
        return RT_BOT_FAIL;
    }
    lay->verts = at;
    lay->faces = lay->verts + 24 * lay->nv;
    at = lay->faces + 12 * lay->nf;
    if (RT_BOT_IS_PLATE(lay->mode)) {
        const uint8_t *text, *zero;
        lay->thick = at;
        lay->fmtext = at + 8 * lay->nf;
        if (lay->fmtext >= len)
            return bot_short(who, len, lay->fmtext + 1);
        text = ep->ext_buf + lay->fmtext;
        zero = (const uint8_t *)memchr(text, 0, (size_t)(len - lay->fmtext));
        if (!zero) {
            ku_log("%s: face-mode text without its zero byte\n", who);
            return RT_BOT_FAIL;
        }
        lay->fmlen = (uint64_t)(zero - text);
        at = lay->fmtext + lay->fmlen + 1;
    }
    if (at > len)
        return bot_short(who, len, at);
    *end = at;
    return RT_BOT_OK;
}

/* Two counts at *at, then their tables (24 and 12 bytes per entry). */
static int bot_layout_pair(const struct ku_external *ep, uint64_t *at, uint64_t *n, uint64_t *nidx,
                           uint64_t *tab, uint64_t *idx, const char *who)
{
    uint64_t len = ep->ext_nbytes;

    if (*at + 8 > len)
        return bot_short(who, len, *at + 8);
    *n = bot_get32(ep->ext_buf + *at);
    *nidx = bot_get32(ep->ext_buf + *at + 4);
    *tab = *at + 8;
    *idx = *tab + 24 * *n;
    *at = *idx + 12 * *nidx;
    if (*at > len)
        return bot_short(who, len, *at);
    return RT_BOT_OK;
}

static int bot_layout_v5(struct bot_layout *lay, const struct ku_external *ep)
{
    const char *who = "rt_bot_import5";
    uint64_t at;

    memset(lay, 0, sizeof(*lay));
    if (ep->ext_nbytes < RT_BOT_V5_HEAD)
        return bot_short(who, ep->ext_nbytes, RT_BOT_V5_HEAD);
    lay->nv = bot_get32(ep->ext_buf);
    lay->nf = bot_get32(ep->ext_buf + 4);
    lay->orientation = ep->ext_buf[8];
    lay->mode = ep->ext_buf[9];
    lay->flags = ep->ext_buf[10];
    if (bot_layout_core(lay, ep, RT_BOT_V5_HEAD, &at, who) != RT_BOT_OK)
        return RT_BOT_FAIL;
    if ((lay->flags & RT_BOT_HAS_NORMALS) &&
        bot_layout_pair(ep, &at, &lay->nn, &lay->nfn, &lay->normals, &lay->fnormals, who) !=
            RT_BOT_OK)
        return RT_BOT_FAIL;
    if ((lay->flags & RT_BOT_HAS_UVS) &&
        bot_layout_pair(ep, &at, &lay->nuv, &lay->nfuv, &lay->uvs, &lay->fuvs, who) != RT_BOT_OK)
        return RT_BOT_FAIL;
    return RT_BOT_OK;
}

static int bot_layout_v4(struct bot_layout *lay, const struct ku_external *ep)
{
    const char *who = "rt_bot_import4";
    uint64_t at;

    memset(lay, 0, sizeof(*lay));
    if (ep->ext_nbytes < RT_BOT_V4_HEAD || ep->ext_buf[0] != 't') {
        ku_log("rt_bot_import4: defective record\n"); /* fixed text */
        return RT_BOT_FAIL;
    }
    lay->orientation = ep->ext_buf[22];
    lay->mode = ep->ext_buf[23];
    lay->nv = bot_get32(ep->ext_buf + 25);
    lay->nf = bot_get32(ep->ext_buf + 29);
    return bot_layout_core(lay, ep, RT_BOT_V4_HEAD, &at, who);
}

/* Values of a table converted in one share, whole triples; when a
 * record's tables hold at least BOT_READ_PAR_MIN values together they are
 * converted in shares on the workers of the load that reads it, in one
 * parallel call.  Below that the threads cost more than they save (their
 * start is about a millisecond at 15 of them). */
#define BOT_READ_SHARE   (3 * 16384)
#define BOT_READ_PAR_MIN (3 * 262144)

/* The tables of a record: vertices, faces, thickness, normals and face
 * normals, texture coordinates and face texture coordinates. */
#define BOT_READ_TABLES 7

/* One table to convert: n big-endian values of width bytes (8: doubles,
 * 4: signed 32-bit) from in into out, the doubles' triples placed
 * through mat as points or directions when mat is set; its shares are
 * numbers [first, first + shares) of its set. */
struct bot_read_job {
    const uint8_t *in;
    void *out;
    uint64_t n;
    int width;
    const fastf_t *mat;
    int points;
    uint64_t first, shares;
};

/* The tables of one record and the share a worker takes next (atomic). */
struct bot_read_set {
    struct bot_read_job t[BOT_READ_TABLES];
    int count;
    uint64_t values, shares;
    uint64_t next;
};

/* The triple t placed through mat as a point or as a direction. */
static void bot_place(fastf_t *t, const fastf_t *mat, int points)
{
    point_t p;

    KN_VMOVE(p, t);
    if (points)
        KN_MAT4X3PNT(t, mat, p);
    else
        KN_MAT4X3VEC(t, mat, p);
}

/* Values [v0, v1) of table j converted (and, for doubles, placed). */
static void bot_read_range(const struct bot_read_job *j, uint64_t v0, uint64_t v1)
{
    const int little = ku_byteorder() == KU_LITTLE_ENDIAN;
    uint64_t i;

    if (j->width == 4) {
        int *out = (int *)j->out;
        for (i = v0; i < v1; i++)
            out[i] = (int)bot_get32(j->in + 4 * i);
        return;
    }
    fastf_t *out = (fastf_t *)j->out;
    for (i = v0; i < v1; i++) {
        uint64_t u;
        memcpy(&u, j->in + 8 * i, 8);
        if (little)
            u = __builtin_bswap64(u);
        memcpy(&out[i], &u, 8);
    }
    /* without a matrix the values stay as read (infinities included) */
    if (j->mat)
        for (i = v0; i < v1; i += 3)
            bot_place(&out[i], j->mat, j->points);
}

/* Share s of set rs converted. */
static void bot_read_share(const struct bot_read_set *rs, uint64_t s)
{
    int i = 0;
    while (s >= rs->t[i].first + rs->t[i].shares)
        i++;
    const struct bot_read_job *j = &rs->t[i];
    uint64_t v0 = (s - j->first) * BOT_READ_SHARE;
    bot_read_range(j, v0, j->n - v0 > BOT_READ_SHARE ? v0 + BOT_READ_SHARE : j->n);
}

/* Worker of a record read: convert shares until none is left. */
static void bot_read_worker(int id, void *data)
{
    struct bot_read_set *rs = (struct bot_read_set *)data;
    uint64_t s;

    (void)id;
    while ((s = __atomic_fetch_add(&rs->next, 1, __ATOMIC_RELAXED)) < rs->shares)
        bot_read_share(rs, s);
}

/* Convert the tables of set rs: on the workers when they are large and
 * the caller is itself a worker of a parallel load (they then share that
 * load's threads); on the calling thread otherwise, which keeps a load on
 * one thread on it.  Every value takes the same operations either way. */
static void bot_read_run(struct bot_read_set *rs)
{
    rs->next = 0;
    if (rs->values >= BOT_READ_PAR_MIN && ku_parallel_id() > 0) {
        ku_parallel(bot_read_worker, 0, rs);
        return;
    }
    for (int i = 0; i < rs->count; i++)
        bot_read_range(&rs->t[i], 0, rs->t[i].n);
}

/* A new table of n values (null for none) of the given width at off,
 * placed through mat (if set) as points or as directions (n a multiple of
 * 3 then), added to set rs to be converted.  Its pages are asked to be
 * large before their first write: a fault per small page costs more than
 * the conversion. */
static void *bot_read_table(struct bot_read_set *rs, const struct ku_external *ep, uint64_t off,
                            uint64_t n, int width, const fastf_t *mat, int points,
                            const char *label)
{
    size_t size = width == 8 ? sizeof(fastf_t) : sizeof(int);

    if (n == 0)
        return NULL;
    void *t = ku_malloc((size_t)n * size, label);
    ku_advise_large_pages(t, (size_t)n * size);
    struct bot_read_job *j = &rs->t[rs->count++];
    j->in = ep->ext_buf + off;
    j->out = t;
    j->n = n;
    j->width = width;
    j->mat = mat;
    j->points = points;
    j->first = rs->shares;
    j->shares = (n + BOT_READ_SHARE - 1) / BOT_READ_SHARE;
    rs->shares += j->shares;
    rs->values += n;
    return t;
}

/* Fill a new record on ip from a laid-out body. */
static void bot_fill(struct rt_db_internal *ip, const struct bot_layout *lay,
                     const struct ku_external *ep, const fastf_t *mat)
{
    struct rt_bot_internal *bot = (struct rt_bot_internal *)rt_prim_new_internal(ip, ID_BOT);
    struct bot_read_set rs;

    memset(&rs, 0, sizeof(rs));
    bot->orientation = lay->orientation;
    bot->mode = lay->mode;
    bot->bot_flags = lay->flags;
    bot->num_vertices = (size_t)lay->nv;
    bot->num_faces = (size_t)lay->nf;
    bot->vertices =
        (fastf_t *)bot_read_table(&rs, ep, lay->verts, 3 * lay->nv, 8, mat, 1, "bot vertices");
    bot->faces = (int *)bot_read_table(&rs, ep, lay->faces, 3 * lay->nf, 4, NULL, 0, "bot faces");
    if (RT_BOT_IS_PLATE(lay->mode)) {
        /* thickness is a length along the ray, not placed by the matrix */
        bot->thickness =
            (fastf_t *)bot_read_table(&rs, ep, lay->thick, lay->nf, 8, NULL, 0, "bot thickness");
        if (lay->fmlen > 0)
            bot->face_mode = ku_hex_to_bitv((const char *)ep->ext_buf + lay->fmtext);
    }
    bot->num_normals = (size_t)lay->nn;
    bot->normals =
        (fastf_t *)bot_read_table(&rs, ep, lay->normals, 3 * lay->nn, 8, mat, 0, "BOT normals");
    bot->num_face_normals = (size_t)lay->nfn;
    bot->face_normals = (int *)bot_read_table(&rs, ep, lay->fnormals, 3 * lay->nfn, 4, NULL, 0,
                                              "BOT face normals");
    /* texture coordinates live in texture space: no matrix applies */
    bot->num_uvs = (size_t)lay->nuv;
    bot->uvs = (fastf_t *)bot_read_table(&rs, ep, lay->uvs, 3 * lay->nuv, 8, NULL, 0, "BOT uvs");
    bot->num_face_uvs = (size_t)lay->nfuv;
    bot->face_uvs =
        (int *)bot_read_table(&rs, ep, lay->fuvs, 3 * lay->nfuv, 4, NULL, 0, "BOT face uvs");
    bot->tie = NULL;
    bot_read_run(&rs);
}

static void bot_check_args(const struct rt_db_internal *ip, const struct ku_external *ep,
                           const struct db_i *dbip)
{
    KU_CK_EXTERNAL(ep);
    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
}

int rt_bot_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    struct bot_layout lay;

    bot_check_args(ip, ep, dbip);
    if (bot_layout_v5(&lay, ep) != RT_BOT_OK)
        return RT_BOT_FAIL;
    bot_fill(ip, &lay, ep, mat);
    return RT_BOT_OK;
}

int rt_bot_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                   const struct db_i *dbip, struct resource *resp)
{
    struct bot_layout lay;

    bot_check_args(ip, ep, dbip);
    if (bot_layout_v4(&lay, ep) != RT_BOT_OK)
        return RT_BOT_FAIL;
    lay.flags = 0;
    bot_fill(ip, &lay, ep, mat);
    return RT_BOT_OK;
}

/* ---- export ---- */

/* The mesh of ip, or NULL when ip holds another type. */
static const struct rt_bot_internal *bot_export_record(const struct rt_db_internal *ip,
                                                       const struct db_i *dbip)
{
    const struct rt_bot_internal *bot;

    if (dbip)
        KU_CK_MAGIC(dbip, RT_DBI_MAGIC, "struct db_i");
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_BOT)
        return NULL;
    bot = (const struct rt_bot_internal *)ip->idb_ptr;
    RT_CK_BOT(bot);
    return bot;
}

/* 1 when the mesh has vertices and faces and every count that goes into
 * the body fits its 32 bits. */
static int bot_counts_fit(const struct rt_bot_internal *bot, int version, const char *who)
{
    size_t n[6] = { bot->num_vertices, bot->num_faces, 0, 0, 0, 0 };
    int i;

    /* the readers refuse such a body: do not store one */
    if (bot->num_vertices == 0 || bot->num_faces == 0) {
        ku_log("%s: a mesh of %zu vertices and %zu faces cannot be stored\n", who,
               bot->num_vertices, bot->num_faces);
        return 0;
    }

    if (version == 5 && (bot->bot_flags & RT_BOT_HAS_NORMALS)) {
        n[2] = bot->num_normals;
        n[3] = bot->num_face_normals;
    }
    if (version == 5 && (bot->bot_flags & RT_BOT_HAS_UVS)) {
        n[4] = bot->num_uvs;
        n[5] = bot->num_face_uvs;
    }
    for (i = 0; i < 6; i++)
        if ((uint64_t)n[i] > 0xffffffffu) {
            ku_log("%s: a count of %zu does not fit the stored form\n", who, n[i]);
            return 0;
        }
    return 1;
}

/* Writes into a body under construction. */
struct bot_writer {
    uint8_t *p;
};

static void bot_w32(struct bot_writer *w, uint32_t v)
{
    bot_put32(w->p, v);
    w->p += 4;
}

/* n values of t (null: zeros) times factor, as big-endian doubles. */
static void bot_wdoubles(struct bot_writer *w, const fastf_t *t, size_t n, double factor)
{
    size_t i;

    for (i = 0; i < n; i++) {
        double d = t ? t[i] * factor : 0.0;
        ku_cv_htond(w->p, &d, 1);
        w->p += 8;
    }
}

static void bot_wints(struct bot_writer *w, const int *t, size_t n)
{
    size_t i;

    for (i = 0; i < n; i++)
        bot_w32(w, (uint32_t)t[i]);
}

/* The face-mode text of a plate record; with all_clear, a missing vector
 * writes as one of num_faces clear bits. */
static void bot_fm_text(struct ku_vls *text, const struct rt_bot_internal *bot, int all_clear)
{
    if (bot->face_mode) {
        ku_bitv_to_hex(text, bot->face_mode);
    } else if (all_clear) {
        size_t i, nbytes = bot->num_faces / 8 + (bot->num_faces % 8 != 0);
        for (i = 0; i < nbytes; i++)
            ku_vls_strcat(text, "00");
    }
}

/* Vertices, faces and the plate sections. */
static void bot_write_core(struct bot_writer *w, const struct rt_bot_internal *bot, double local2mm,
                           const struct ku_vls *fm)
{
    bot_wdoubles(w, bot->vertices, 3 * bot->num_vertices, local2mm);
    bot_wints(w, bot->faces, 3 * bot->num_faces);
    if (RT_BOT_IS_PLATE(bot->mode)) {
        size_t n = ku_vls_strlen(fm);
        bot_wdoubles(w, bot->thickness, bot->num_faces, local2mm);
        memcpy(w->p, ku_vls_addr(fm), n);
        w->p[n] = 0;
        w->p += n + 1;
    }
}

/* Bytes of vertices, faces and plate sections. */
static uint64_t bot_core_bytes(const struct rt_bot_internal *bot, const struct ku_vls *fm)
{
    uint64_t n = 24 * (uint64_t)bot->num_vertices + 12 * (uint64_t)bot->num_faces;

    if (RT_BOT_IS_PLATE(bot->mode))
        n += 8 * (uint64_t)bot->num_faces + ku_vls_strlen(fm) + 1;
    return n;
}

static void bot_new_body(struct ku_external *ep, uint64_t n, const char *label)
{
    KU_EXTERNAL_INIT(ep);
    ep->ext_nbytes = n;
    ep->ext_buf = (uint8_t *)ku_calloc(1, (size_t)n, label);
}

int rt_bot_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp)
{
    const struct rt_bot_internal *bot = bot_export_record(ip, dbip);
    struct ku_vls fm = KU_VLS_INIT_ZERO;
    struct bot_writer w;
    int normals, uvs;
    uint64_t n;

    if (!bot || !bot_counts_fit(bot, 5, "rt_bot_export5"))
        return RT_BOT_FAIL;
    normals = (bot->bot_flags & RT_BOT_HAS_NORMALS) != 0;
    uvs = (bot->bot_flags & RT_BOT_HAS_UVS) != 0;
    if (RT_BOT_IS_PLATE(bot->mode))
        bot_fm_text(&fm, bot, 0);
    n = RT_BOT_V5_HEAD + bot_core_bytes(bot, &fm);
    if (normals)
        n += 8 + 24 * (uint64_t)bot->num_normals + 12 * (uint64_t)bot->num_face_normals;
    if (uvs)
        n += 8 + 24 * (uint64_t)bot->num_uvs + 12 * (uint64_t)bot->num_face_uvs;
    bot_new_body(ep, n, "BOT external");
    w.p = ep->ext_buf;
    bot_w32(&w, (uint32_t)bot->num_vertices);
    bot_w32(&w, (uint32_t)bot->num_faces);
    *w.p++ = bot->orientation;
    *w.p++ = bot->mode;
    *w.p++ = bot->bot_flags;
    bot_write_core(&w, bot, local2mm, &fm);
    ku_vls_free(&fm);
    if (normals) {
        bot_w32(&w, (uint32_t)bot->num_normals);
        bot_w32(&w, (uint32_t)bot->num_face_normals);
        bot_wdoubles(&w, bot->normals, 3 * bot->num_normals, 1.0);
        bot_wints(&w, bot->face_normals, 3 * bot->num_face_normals);
    }
    if (uvs) {
        bot_w32(&w, (uint32_t)bot->num_uvs);
        bot_w32(&w, (uint32_t)bot->num_face_uvs);
        bot_wdoubles(&w, bot->uvs, 3 * bot->num_uvs, 1.0);
        bot_wints(&w, bot->face_uvs, 3 * bot->num_face_uvs);
    }
    return RT_BOT_OK;
}

int rt_bot_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip, struct resource *resp)
{
    const struct rt_bot_internal *bot = bot_export_record(ip, dbip);
    struct ku_vls fm = KU_VLS_INIT_ZERO;
    struct bot_writer w;
    uint64_t n;

    if (!bot || !bot_counts_fit(bot, 4, "rt_bot_export4"))
        return RT_BOT_FAIL;
    if (bot->num_normals) {
        ku_log("BOT surface normals not supported in older database formats, "
               "normals not saved\n"); /* fixed text */
        ku_log("\tPlease update to current database format using \"vormend\"\n");
    }
    /* version 4 readers expect both plate tables: missing ones are written
     * as all-clear and zero without changing the caller's record */
    if (RT_BOT_IS_PLATE(bot->mode))
        bot_fm_text(&fm, bot, 1);
    n = RT_BOT_V4_HEAD + bot_core_bytes(bot, &fm);
    n = (n + RT_BOT_V4_GRANULE - 1) / RT_BOT_V4_GRANULE * RT_BOT_V4_GRANULE;
    if (n / RT_BOT_V4_GRANULE - 1 > 0xffffffffu) {
        ku_log("rt_bot_export4: record of %llu bytes is too long\n", (unsigned long long)n);
        ku_vls_free(&fm);
        return RT_BOT_FAIL;
    }
    bot_new_body(ep, n, "BOT external");
    ep->ext_buf[0] = 't';
    bot_put32(ep->ext_buf + 18, (uint32_t)(n / RT_BOT_V4_GRANULE - 1));
    ep->ext_buf[22] = bot->orientation;
    ep->ext_buf[23] = bot->mode;
    bot_put32(ep->ext_buf + 25, (uint32_t)bot->num_vertices);
    bot_put32(ep->ext_buf + 29, (uint32_t)bot->num_faces);
    w.p = ep->ext_buf + RT_BOT_V4_HEAD;
    bot_write_core(&w, bot, local2mm, &fm);
    ku_vls_free(&fm);
    return RT_BOT_OK;
}

/* ---- release ---- */

static void bot_free_table(void *t, const char *label)
{
    if (t)
        ku_free(t, label);
}

void rt_bot_internal_free(struct rt_bot_internal *bot)
{
    RT_CK_BOT(bot);
    bot->magic = 0;
    bot->tie = NULL;
    bot_free_table(bot->vertices, "bot vertices");
    bot_free_table(bot->faces, "bot faces");
    bot_free_table(bot->thickness, "bot thickness");
    if (bot->face_mode)
        ku_bitv_free(bot->face_mode);
    bot_free_table(bot->normals, "BOT normals");
    bot_free_table(bot->face_normals, "BOT face normals");
    bot_free_table(bot->uvs, "BOT uvs");
    bot_free_table(bot->face_uvs, "BOT face uvs");
    ku_free(bot, "rt_bot_internal");
}

void rt_bot_ifree(struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    rt_bot_internal_free((struct rt_bot_internal *)ip->idb_ptr);
    ip->idb_ptr = NULL;
}

/* ---- per-face readers ---- */

int rt_bot_face_appended(const struct rt_bot_internal *bot, size_t i)
{
    if (!bot->face_mode || (uint64_t)i >= bot->face_mode->nbits)
        return 0;
    return (int)KU_BITV_TEST(bot->face_mode, i);
}

void rt_bot_face_mode_set(struct rt_bot_internal *bot, size_t i, int on)
{
    size_t want = bot->num_faces > i ? bot->num_faces : i + 1;

    if (!bot->face_mode || bot->face_mode->nbits < (uint64_t)want) {
        struct ku_bitv *bv = ku_bitv_new(want);
        if (bot->face_mode) {
            memcpy(bv->bits, bot->face_mode->bits, (size_t)(bot->face_mode->nbits / 8));
            ku_bitv_free(bot->face_mode);
        }
        bot->face_mode = bv;
    }
    if (on)
        KU_BITV_SET(bot->face_mode, i);
    else
        KU_BITV_CLR(bot->face_mode, i);
}

double rt_bot_face_thickness(const struct rt_bot_internal *bot, size_t i)
{
    return bot->thickness && i < bot->num_faces ? bot->thickness[i] : 0.0;
}

int rt_bot_face_valid(const struct rt_bot_internal *bot, size_t i)
{
    int k;

    for (k = 0; k < 3; k++) {
        int v = bot->faces[3 * i + k];
        if (v < 0 || (size_t)v >= bot->num_vertices)
            return 0;
    }
    return 1;
}
