/*
 * bot_prep.cpp: preparation of a triangle mesh for ray tracing: the
 * bounding box slot, the prepared triangles of both precisions (made on
 * the library's workers for a large mesh), the pieces of 4 triangles that
 * the space partition places in its cells, the hand-over to the
 * large-mesh engine, large-page advice for big blocks, and release and
 * print.
 *
 * Invariant: a prepared state copies the vertex table, the thickness
 * table and the face-mode bits, so it never points into the record; its
 * triangle records live in one block in face order, and the face list
 * links them newest first.  A kept triangle has finite corners and a
 * height over its longest edge of at least the distance tolerance.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bitv.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/pages.h"
#include "ku/parallel.h"
#include "kn/tol.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/internal.h"
#include "virer/primitives/bot/bot_engine.h"
#include "virer/primitives/bot_ray.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"

const size_t rt_bot_piece_min_faces = 32;
const size_t rt_bot_piece_size = 4;
/* From 16 faces on the engine walk beats the face list and the pieces on
 * every ray (a closed sphere of 16 faces: 0.72 against 0.81 us a ray
 * through the shooter, 2.4 times faster at 120 faces, 44 at 16,000); below
 * it the face list costs less than the walk's setup. */
const long long rt_bot_engine_min_faces = 16;

/* Faces per share of the parallel face passes, and the fewest faces
 * prepared on the workers. */
#define BOT_PREP_SHARE   16384
#define BOT_PREP_PAR_MIN 50000

/* Results of the face builder. */
#define BOT_PREP_DEGENERATE 0
#define BOT_PREP_KEPT       3

static const struct kn_tol bot_prep_default_tol = KN_TOL_INIT_DEFAULT;

/* Name of the solid's object for messages. */
static const char *bot_prep_name(const struct soltab *stp)
{
    return stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

/* 1 when the three coordinates of p are finite. */
static int bot_prep_finite(const fastf_t *p)
{
    return isfinite(p[0]) && isfinite(p[1]) && isfinite(p[2]);
}

void rt_bot_advise_pages(void *p, size_t bytes)
{
    ku_advise_large_pages(p, bytes);
}

/* Widen each axis of box (min, max) thinner than 1e-77 by 1e-77 on both
 * sides. */
static void bot_prep_widen(fastf_t *min, fastf_t *max)
{
    for (int i = 0; i < 3; i++)
        if (fabs(max[i] - min[i]) < 1e-77) {
            min[i] -= 1e-77;
            max[i] += 1e-77;
        }
}

int rt_bot_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    const struct rt_bot_internal *bot = (const struct rt_bot_internal *)ip->idb_ptr;
    RT_CK_BOT(bot);
    KN_VSETALL(*min, INFINITY);
    KN_VSETALL(*max, -INFINITY);
    for (size_t f = 0; f < bot->num_faces; f++) {
        if (!rt_bot_face_valid(bot, f))
            continue;
        const fastf_t *p[3];
        int finite = 1;
        for (int j = 0; j < 3; j++) {
            p[j] = bot->vertices + 3 * (size_t)bot->faces[3 * f + j];
            finite &= bot_prep_finite(p[j]);
        }
        if (!finite)
            continue; /* a degenerate face: never hit, so it bounds nothing */
        for (int j = 0; j < 3; j++)
            KN_VMINMAX(*min, *max, p[j]);
    }
    bot_prep_widen(*min, *max);
    return 0;
}

/* Record-precision traits: the triangle record and its normal type. */
template <class V> struct bot_prep_prec;
template <> struct bot_prep_prec<double> {
    typedef struct tri_specific_double tri;
    typedef double nrm;
    static nrm pack(double c)
    {
        return c;
    }
};
template <> struct bot_prep_prec<float> {
    typedef struct tri_specific_float tri;
    typedef signed char nrm;
    /* 127 x c truncated toward zero; out of range or not a number is
     * clamped, so a stored normal of any length converts safely. */
    static nrm pack(double c)
    {
        double s = c * 127.0;
        if (!(s > -127.0))
            return s != s ? 0 : -127;
        if (s > 127.0)
            return 127;
        return (signed char)s;
    }
};

/* The unit form of v in place, by the mesh's unit-vector rule. */
template <class V> static void bot_prep_unit(V v[3])
{
    V sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (fabs((double)sq - 1.0) < 1.1920928955078125e-7)
        return;
    V len = (V)sqrt((double)sq);
    if ((double)len < 2.220446049250313e-16) {
        v[0] = v[1] = v[2] = 0;
        return;
    }
    V inv = (V)(1.0 / (double)len);
    v[0] *= inv;
    v[1] *= inv;
    v[2] *= inv;
}

/* 1 when triangle (A, B-A, C-A, wn) is too thin to keep: a corner not
 * finite, or, when an edge or |wn| falls below the squared tolerance, a
 * height (|wn| over the longest edge) below dist. */
template <class V>
static int bot_prep_degenerate(const V *a, const V *b, const V *c, const V ba[3], const V ca[3],
                               const V wn[3], const struct kn_tol *tol)
{
    for (int i = 0; i < 3; i++)
        if (!isfinite((double)a[i]) || !isfinite((double)b[i]) || !isfinite((double)c[i]))
            return 1;
    V bc[3] = { b[0] - c[0], b[1] - c[1], b[2] - c[2] };
    double lba = (double)(ba[0] * ba[0] + ba[1] * ba[1] + ba[2] * ba[2]);
    double lca = (double)(ca[0] * ca[0] + ca[1] * ca[1] + ca[2] * ca[2]);
    double lbc = (double)(bc[0] * bc[0] + bc[1] * bc[1] + bc[2] * bc[2]);
    double lwn = (double)(wn[0] * wn[0] + wn[1] * wn[1] + wn[2] * wn[2]);
    if (!(lba < tol->dist_sq || lca < tol->dist_sq || lbc < tol->dist_sq ||
          lwn < tol->dist_sq))
        return 0;
    /* |wn| is a length squared: only a height below dist makes it thin */
    double longest = sqrt(fmax(lba, fmax(lca, lbc)));
    return sqrt(lwn) < tol->dist * longest || longest < tol->dist;
}

/* The vertex normals of face f as nine doubles in out: 1, or 0 when the
 * face gets none. */
static int bot_prep_face_normals(const struct rt_bot_internal *bot, size_t f, double out[9])
{
    if ((bot->bot_flags & (RT_BOT_HAS_NORMALS | RT_BOT_USE_NORMALS)) !=
            (RT_BOT_HAS_NORMALS | RT_BOT_USE_NORMALS) ||
        bot->num_normals == 0 || f >= bot->num_face_normals || !bot->face_normals ||
        !bot->normals)
        return 0;
    const int *fn = bot->face_normals + 3 * f;
    int sub = -1;
    for (int j = 2; j >= 0 && sub < 0; j--)
        if (fn[j] >= 0 && (size_t)fn[j] < bot->num_normals)
            sub = fn[j];
    if (sub < 0)
        return 0;
    for (int j = 0; j < 3; j++) {
        int k = (fn[j] >= 0 && (size_t)fn[j] < bot->num_normals) ? fn[j] : sub;
        for (int i = 0; i < 3; i++)
            out[3 * j + i] = bot->normals[3 * (size_t)k + i];
    }
    return 1;
}

/* The corners p of face f (of a valid face) in the state's vertex copy,
 * or, when cv is set, in cv as the copy will hold them (the record's
 * values in precision V), its edges ba, ca from A and their cross product
 * wn: 1 when the face is too thin to keep. */
template <class V>
static int bot_prep_shape(const struct bot_specific *bs, const struct rt_bot_internal *bot,
                          size_t f, const V *p[3], V (*cv)[3], V ba[3], V ca[3], V wn[3],
                          const struct kn_tol *tol)
{
    const V *verts = (const V *)bs->bot_vertices;
    for (int j = 0; j < 3; j++) {
        size_t at = 3 * (size_t)bot->faces[3 * f + j];
        if (!cv) {
            p[j] = verts + at;
            continue;
        }
        for (int i = 0; i < 3; i++)
            cv[j][i] = (V)bot->vertices[at + (size_t)i];
        p[j] = cv[j];
    }
    for (int i = 0; i < 3; i++) {
        ba[i] = p[1][i] - p[0][i];
        ca[i] = p[2][i] - p[0][i];
    }
    wn[0] = ba[1] * ca[2] - ba[2] * ca[1];
    wn[1] = ba[2] * ca[0] - ba[0] * ca[2];
    wn[2] = ba[0] * ca[1] - ba[1] * ca[0];
    return bot_prep_degenerate(p[0], p[1], p[2], ba, ca, wn, tol);
}

/* Triangle record tri for kept face f of corners p, edges ba, ca from A
 * and their cross product wn (vertex normals nrm9 into nstore, or none). */
template <class V>
static void bot_prep_record(typename bot_prep_prec<V>::tri *tri, const struct rt_bot_internal *bot,
                            size_t f, const V *const p[3], const V ba[3], const V ca[3],
                            const V wn[3], const double *nrm9,
                            typename bot_prep_prec<V>::nrm *nstore)
{
    for (int j = 0; j < 3; j++)
        tri->tri_v[j] = bot->faces[3 * f + j];
    for (int i = 0; i < 3; i++) {
        tri->tri_A[i] = p[0][i];
        tri->tri_BA[i] = ba[i];
        tri->tri_CA[i] = ca[i];
        tri->tri_wn[i] = wn[i];
        tri->tri_N[i] = wn[i];
    }
    bot_prep_unit<V>(tri->tri_N);
    if (bot->orientation == RT_BOT_CW)
        for (int i = 0; i < 3; i++)
            tri->tri_N[i] = -tri->tri_N[i];
    tri->tri_surfno = (int)f;
    tri->tri_normals = NULL;
    if (nrm9) {
        for (int k = 0; k < 9; k++)
            nstore[k] = bot_prep_prec<V>::pack(nrm9[k]);
        tri->tri_normals = nstore;
    }
}

/* Build triangle record tri for face f from the state's vertex copy:
 * BOT_PREP_KEPT, or BOT_PREP_DEGENERATE (reported under the debug bit;
 * the record then holds only the corner indices and A). */
template <class V>
static int bot_prep_face(typename bot_prep_prec<V>::tri *tri, const struct bot_specific *bs,
                         const struct rt_bot_internal *bot, size_t f, const double *nrm9,
                         typename bot_prep_prec<V>::nrm *nstore, const struct kn_tol *tol,
                         const struct soltab *stp)
{
    const V *p[3];
    V ba[3], ca[3], wn[3];
    if (!bot_prep_shape<V>(bs, bot, f, p, NULL, ba, ca, wn, tol)) {
        bot_prep_record<V>(tri, bot, f, p, ba, ca, wn, nrm9, nstore);
        return BOT_PREP_KEPT;
    }
    for (int j = 0; j < 3; j++)
        tri->tri_v[j] = bot->faces[3 * f + j];
    for (int i = 0; i < 3; i++)
        tri->tri_A[i] = p[0][i];
    if (rt_debug & RT_DEBUG_SHOOT) {
        ku_log("%s: degenerate facet #%zu\n", bot_prep_name(stp), f);
        ku_log("\t(%g %g %g) (%g %g %g) (%g %g %g)\n", (double)p[0][0], (double)p[0][1],
               (double)p[0][2], (double)p[1][0], (double)p[1][1], (double)p[1][2],
               (double)p[2][0], (double)p[2][1], (double)p[2][2]);
    }
    return BOT_PREP_DEGENERATE;
}

/* The state's vertex copy in precision V, filled from the record's
 * unless fill is 0 (the parallel face passes fill it). */
template <class V>
static void bot_prep_vertices(struct bot_specific *bs, const struct rt_bot_internal *bot, int fill)
{
    size_t n = 3 * bot->num_vertices;
    V *v = (V *)ku_malloc((n ? n : 1) * sizeof(V), "bot_vertices");
    rt_bot_advise_pages(v, n * sizeof(V));
    for (size_t i = 0; fill && i < n; i++)
        v[i] = (V)bot->vertices[i];
    bs->bot_vertices = v;
    bs->bot_nvertices = bot->num_vertices;
}

/* A share of the parallel face passes: faces [f0, f1). */
struct bot_prep_share {
    size_t f0, f1;
    size_t bad;          /* the first face naming a missing vertex, or f1 */
    size_t kept, at;     /* faces kept, and the record the first goes to */
    double lo[3], hi[3]; /* box of the corners of its faces with finite corners */
};

/* The parallel face preparation: the state, the record, the shares and
 * which faces stay.  The first pass writes face f's record at slot f,
 * which is its slot when no face before it was dropped; a second pass
 * rewrites the shares from the first one that dropped a face. */
struct bot_prep_job {
    struct bot_specific *bs;
    const struct rt_bot_internal *bot;
    const struct kn_tol *tol;
    const struct soltab *stp;
    unsigned char *keep; /* per face: 1 when kept */
    struct bot_prep_share *share;
    size_t nshare;
    size_t first; /* the first share the second pass rewrites */
    size_t dropped; /* the lowest share seen to drop a face so far (atomic) */
    size_t next;  /* next share a worker takes (atomic) */
    size_t ncopy; /* shares of the vertex copy */
    int pass;     /* 1: the vertex copy's shares, then each face share's
                   * validity, box and records at their face's slot; 2: the
                   * records from share first on */
    size_t ncpu;  /* workers asked for (0: the parallel default) */
};

/* 1 when the faces of bot are prepared on the workers: a mesh large
 * enough, and no debug output whose order would change. */
static int bot_prep_parallel(const struct rt_bot_internal *bot)
{
    return bot->num_faces >= BOT_PREP_PAR_MIN && !(rt_debug & RT_DEBUG_SHOOT);
}

/* Record k of the state for kept face f (shape p, ba, ca, wn), linked
 * to the one before it, with its vertex normals at slot k and its place
 * in the face array. */
template <class V>
static void bot_prep_put(struct bot_prep_job *j, size_t f, size_t k, const V *const p[3],
                         const V ba[3], const V ca[3], const V wn[3])
{
    typedef typename bot_prep_prec<V>::tri tri_t;
    typedef typename bot_prep_prec<V>::nrm nrm_t;
    tri_t *tris = (tri_t *)j->bs->bot_tris;
    nrm_t *nrm = (nrm_t *)j->bs->bot_normals;
    double n9[9];
    const double *np = (nrm && bot_prep_face_normals(j->bot, f, n9)) ? n9 : NULL;
    bot_prep_record<V>(&tris[k], j->bot, f, p, ba, ca, wn, np, nrm ? nrm + 9 * k : NULL);
    tris[k].tri_forw = k ? &tris[k - 1] : NULL;
    j->bs->bot_facearray[k] = &tris[k];
}

/* Note that share i dropped a face. */
static void bot_prep_dropped(struct bot_prep_job *j, size_t i)
{
    size_t cur = __atomic_load_n(&j->dropped, __ATOMIC_RELAXED);
    while (i < cur &&
           !__atomic_compare_exchange_n(&j->dropped, &cur, i, 1, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
        ;
}

/* First pass over share s (number i): stops at a face naming a missing
 * vertex; else the box (as rt_bot_bbox makes it), which faces stay, and
 * the record of each kept face at its face's slot, until the share or
 * one before it has dropped a face (the second pass then writes them). */
template <class V>
static void bot_prep_count(struct bot_prep_job *j, struct bot_prep_share *s, size_t i)
{
    const struct rt_bot_internal *bot = j->bot;
    s->bad = s->f1;
    s->kept = 0;
    int write = __atomic_load_n(&j->dropped, __ATOMIC_RELAXED) > i;
    KN_VSETALL(s->lo, INFINITY);
    KN_VSETALL(s->hi, -INFINITY);
    for (size_t f = s->f0; f < s->f1; f++) {
        if (!rt_bot_face_valid(bot, f)) {
            s->bad = f;
            return;
        }
        const fastf_t *c[3];
        int finite = 1;
        for (int k = 0; k < 3; k++) {
            c[k] = bot->vertices + 3 * (size_t)bot->faces[3 * f + k];
            finite &= bot_prep_finite(c[k]);
        }
        if (finite)
            for (int k = 0; k < 3; k++)
                KN_VMINMAX(s->lo, s->hi, c[k]);
        /* the corners from the record: the vertex copy is made alongside */
        const V *p[3];
        V cv[3][3], ba[3], ca[3], wn[3];
        int keep = !bot_prep_shape<V>(j->bs, bot, f, p, cv, ba, ca, wn, j->tol);
        j->keep[f] = (unsigned char)keep;
        s->kept += (size_t)keep;
        if (!keep && write) {
            write = 0;
            bot_prep_dropped(j, i);
        }
        if (write)
            bot_prep_put<V>(j, f, f, p, ba, ca, wn);
    }
}

/* Second pass over share s: the records of its kept faces from record
 * s->at on, their vertex-normal slots cleared first (the first pass may
 * have written there for another face). */
template <class V> static void bot_prep_fill(struct bot_prep_job *j, const struct bot_prep_share *s)
{
    typedef typename bot_prep_prec<V>::nrm nrm_t;
    nrm_t *nrm = (nrm_t *)j->bs->bot_normals;
    if (nrm)
        memset(nrm + 9 * s->at, 0, 9 * s->kept * sizeof(nrm_t));
    size_t k = s->at;
    for (size_t f = s->f0; f < s->f1; f++) {
        if (!j->keep[f])
            continue;
        const V *p[3];
        V ba[3], ca[3], wn[3];
        (void)bot_prep_shape<V>(j->bs, j->bot, f, p, NULL, ba, ca, wn, j->tol);
        bot_prep_put<V>(j, f, k++, p, ba, ca, wn);
    }
}

/* The vertex copy's share i: vertices [i, i + 1) x BOT_PREP_SHARE. */
template <class V> static void bot_prep_copy(struct bot_prep_job *j, size_t i)
{
    size_t n = j->bot->num_vertices, v0 = i * BOT_PREP_SHARE;
    size_t v1 = n - v0 > BOT_PREP_SHARE ? v0 + BOT_PREP_SHARE : n;
    V *v = (V *)j->bs->bot_vertices;
    for (size_t k = 3 * v0; k < 3 * v1; k++)
        v[k] = (V)j->bot->vertices[k];
}

/* Worker of the face passes: take shares until none is left. */
template <class V> static void bot_prep_face_worker(int id, void *data)
{
    (void)id;
    struct bot_prep_job *j = (struct bot_prep_job *)data;
    for (;;) {
        size_t i = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED);
        if (i >= j->nshare)
            break;
        if (j->pass == 1 && i < j->ncopy)
            bot_prep_copy<V>(j, i);
        else if (j->pass == 1)
            bot_prep_count<V>(j, &j->share[i - j->ncopy], i - j->ncopy);
        else if (i >= j->first)
            bot_prep_fill<V>(j, &j->share[i]);
    }
}

/* Run pass of j over count shares on the workers. */
template <class V> static void bot_prep_run(struct bot_prep_job *j, int pass, size_t count)
{
    j->pass = pass;
    j->nshare = count;
    j->next = 0;
    ku_parallel(bot_prep_face_worker<V>, j->ncpu, j);
}

/* The faces of bot into the state's block (made, with the face array)
 * on the workers, with the solid's box as rt_bot_bbox gives it: as
 * bot_prep_faces_of.  The vertex copy is made here too. */
template <class V>
static long bot_prep_faces_par(struct soltab *stp, struct bot_specific *bs,
                               const struct rt_bot_internal *bot, const struct kn_tol *tol,
                               size_t ncpu)
{
    typedef typename bot_prep_prec<V>::tri tri_t;
    typedef typename bot_prep_prec<V>::nrm nrm_t;
    struct bot_prep_job j;
    memset(&j, 0, sizeof(j));
    j.bs = bs;
    j.bot = bot;
    j.tol = tol;
    j.stp = stp;
    j.ncpu = ncpu;
    size_t n = bot->num_faces, nshare = (n + BOT_PREP_SHARE - 1) / BOT_PREP_SHARE;
    j.share = (struct bot_prep_share *)ku_malloc(nshare * sizeof(*j.share), "bot_prep shares");
    j.keep = (unsigned char *)ku_malloc(n, "bot_prep keep");
    for (size_t i = 0; i < nshare; i++) {
        j.share[i].f0 = i * BOT_PREP_SHARE;
        j.share[i].f1 = n - j.share[i].f0 > BOT_PREP_SHARE ? j.share[i].f0 + BOT_PREP_SHARE : n;
    }
    j.dropped = nshare;
    /* the copy and the faces in one run: the face shares read the record */
    j.ncopy = (bot->num_vertices + BOT_PREP_SHARE - 1) / BOT_PREP_SHARE;
    bot_prep_run<V>(&j, 1, j.ncopy + nshare);
    j.ncopy = 0;
    long kept = 0;
    j.first = nshare;
    KN_VSETALL(stp->st_min, INFINITY);
    KN_VSETALL(stp->st_max, -INFINITY);
    for (size_t i = 0; i < nshare && kept >= 0; i++) {
        struct bot_prep_share *s = &j.share[i];
        if (s->bad < s->f1) {
            ku_log("face number %zu of bot(%s) references a non-existent vertex\n", s->bad,
                   bot_prep_name(stp));
            kept = -1;
            break;
        }
        s->at = (size_t)kept;
        kept += (long)s->kept;
        if (j.first == nshare && s->kept < s->f1 - s->f0)
            j.first = i;
        KN_VMIN(stp->st_min, s->lo);
        KN_VMAX(stp->st_max, s->hi);
    }
    if (kept >= 0) {
        bot_prep_widen(stp->st_min, stp->st_max);
        if (j.first < nshare) {
            bot_prep_run<V>(&j, 2, nshare);
            /* the slots past the last kept record end as they began */
            size_t gone = n - (size_t)kept;
            memset((tri_t *)bs->bot_tris + kept, 0, gone * sizeof(tri_t));
            if (bs->bot_normals)
                memset((nrm_t *)bs->bot_normals + 9 * (size_t)kept, 0, 9 * gone * sizeof(nrm_t));
        }
        bs->bot_facelist = kept ? (tri_t *)bs->bot_tris + (kept - 1) : NULL;
    }
    ku_free(j.keep, "bot_prep keep");
    ku_free(j.share, "bot_prep shares");
    return kept;
}

/* Every face's triangle into the state's block: the number kept, or -1
 * (message logged) for a face naming a vertex that does not exist.  A
 * large mesh is prepared on ncpu workers (0: the parallel default), which
 * also set the solid's box. */
template <class V>
static long bot_prep_faces_of(struct bot_specific *bs, const struct rt_bot_internal *bot,
                              const struct kn_tol *tol, struct soltab *stp, size_t ncpu)
{
    typedef typename bot_prep_prec<V>::tri tri_t;
    typedef typename bot_prep_prec<V>::nrm nrm_t;
    int par = bot_prep_parallel(bot);
    bot_prep_vertices<V>(bs, bot, !par);
    tri_t *tris = (tri_t *)ku_calloc(bot->num_faces, sizeof(tri_t), "bot_tris");
    rt_bot_advise_pages(tris, bot->num_faces * sizeof(tri_t)); /* large blocks come untouched */
    bs->bot_tris = tris;
    nrm_t *nrm = NULL;
    if ((bot->bot_flags & (RT_BOT_HAS_NORMALS | RT_BOT_USE_NORMALS)) ==
            (RT_BOT_HAS_NORMALS | RT_BOT_USE_NORMALS) &&
        bot->num_normals > 0 && bot->num_face_normals > 0) {
        nrm = (nrm_t *)ku_calloc(bot->num_faces, 9 * sizeof(nrm_t), "bot_normals");
        rt_bot_advise_pages(nrm, bot->num_faces * 9 * sizeof(nrm_t));
        bs->bot_normals = nrm;
    }
    if (par) {
        /* the face passes fill the face array (a slot per face) as well */
        bs->bot_facearray = (void **)ku_malloc(bot->num_faces * sizeof(void *), "bot_facearray");
        rt_bot_advise_pages(bs->bot_facearray, bot->num_faces * sizeof(void *));
        return bot_prep_faces_par<V>(stp, bs, bot, tol, ncpu);
    }
    tri_t *head = NULL;
    size_t kept = 0;
    for (size_t f = 0; f < bot->num_faces; f++) {
        if (!rt_bot_face_valid(bot, f)) {
            ku_log("face number %zu of bot(%s) references a non-existent vertex\n", f,
                   bot_prep_name(stp));
            return -1;
        }
        double n9[9];
        const double *np = (nrm && bot_prep_face_normals(bot, f, n9)) ? n9 : NULL;
        tri_t *tri = &tris[kept];
        if (bot_prep_face<V>(tri, bs, bot, f, np, nrm ? nrm + 9 * kept : NULL, tol, stp) ==
            BOT_PREP_KEPT) {
            tri->tri_forw = head;
            head = tri;
            kept++;
        }
    }
    bs->bot_facelist = head;
    return (long)kept;
}

/* bot_facearray: the kept triangles in face order (the block's order),
 * unless the face passes made it. */
template <class V> static void bot_prep_facearray(struct bot_specific *bs)
{
    typedef typename bot_prep_prec<V>::tri tri_t;
    tri_t *tris = (tri_t *)bs->bot_tris;
    if (bs->bot_facearray)
        return;
    bs->bot_facearray = (void **)ku_malloc(bs->bot_ntri * sizeof(void *), "bot_facearray");
    rt_bot_advise_pages(bs->bot_facearray, bs->bot_ntri * sizeof(void *));
    for (size_t k = 0; k < bs->bot_ntri; k++)
        bs->bot_facearray[k] = &tris[k];
}

/* Grow box (lo, hi) by point p + s n. */
template <class V>
static void bot_prep_grow(double lo[3], double hi[3], const V *p, const V *n, double s)
{
    for (int i = 0; i < 3; i++) {
        double c = (double)p[i] + s * (double)n[i];
        lo[i] = fmin(lo[i], c);
        hi[i] = fmax(hi[i], c);
    }
}

/* Pieces of rt_bot_piece_size triangles with boxes that hold every hit a
 * piece can give (the plates' extent in the plate modes, the edge slack's
 * margin los in the others); the solid's box grows to hold them. */
template <class V> static void bot_prep_pieces(struct soltab *stp, struct bot_specific *bs)
{
    typedef typename bot_prep_prec<V>::tri tri_t;
    const V *verts = (const V *)bs->bot_vertices;
    size_t n = bs->bot_ntri, per = rt_bot_piece_size;
    bot_prep_facearray<V>(bs);
    bs->bot_tri_per_piece = per;
    stp->st_npieces = (int)((n + per - 1) / per);
    stp->st_piece_rpps =
        (struct bound_rpp *)ku_malloc(stp->st_npieces * sizeof(struct bound_rpp), "st_piece_rpps[]");
    for (size_t k = 0; k < n; k++) {
        const tri_t *tri = (const tri_t *)bs->bot_facearray[k];
        struct bound_rpp *rpp = &stp->st_piece_rpps[k / per];
        if (k % per == 0) {
            KN_VMOVE(rpp->min, tri->tri_A);
            KN_VMOVE(rpp->max, tri->tri_A);
        }
        double s = bs->bot_los, pad = bs->bot_los;
        if (RT_BOT_IS_PLATE(bs->bot_mode)) {
            double th = bs->bot_thickness ? fabs(bs->bot_thickness[tri->tri_surfno]) : 0.0;
            int app = bs->bot_facemode && (uint64_t)tri->tri_surfno < bs->bot_facemode->nbits &&
                      KU_BITV_TEST(bs->bot_facemode, tri->tri_surfno);
            s = app ? th : 0.51 * th;
            pad = 0;
        }
        for (int j = 0; j < 3; j++) {
            const V *p = verts + 3 * (size_t)tri->tri_v[j];
            bot_prep_grow(rpp->min, rpp->max, p, tri->tri_N, 0.0);
            bot_prep_grow(rpp->min, rpp->max, p, tri->tri_N, s);
            bot_prep_grow(rpp->min, rpp->max, p, tri->tri_N, -s);
        }
        for (int i = 0; i < 3; i++) {
            rpp->min[i] -= pad;
            rpp->max[i] += pad;
        }
        KN_VMIN(stp->st_min, rpp->min);
        KN_VMAX(stp->st_max, rpp->max);
    }
}

/* A new prepared state on stp with copies of the record's mode, flags,
 * thickness and face modes. */
static struct bot_specific *bot_prep_state(struct soltab *stp, const struct rt_bot_internal *bot,
                                           const struct kn_tol *tol)
{
    struct bot_specific *bs =
        (struct bot_specific *)ku_calloc(1, sizeof(*bs), "struct bot_specific");
    stp->st_specific = bs;
    bs->bot_mode = bot->mode;
    bs->bot_orientation = bot->orientation;
    bs->bot_flags = bot->bot_flags;
    bs->bot_nfaces = bot->num_faces;
    bs->bot_dist = tol->dist;
    bs->bot_los = fmax(tol->dist, 1e-77);
    if (bot->thickness && bot->num_faces > 0) {
        bs->bot_thickness =
            (fastf_t *)ku_malloc(bot->num_faces * sizeof(fastf_t), "bot_thickness");
        memcpy(bs->bot_thickness, bot->thickness, bot->num_faces * sizeof(fastf_t));
    }
    if (bot->face_mode)
        bs->bot_facemode = ku_bitv_dup(bot->face_mode);
    return bs;
}

/* Widen thin axes by los, then set centre and radii (engine: both radii
 * the half diagonal) and the oriented solid's edge slack. */
static void bot_prep_bounds(struct soltab *stp, struct bot_specific *bs, int engine)
{
    double half = 0;
    for (int i = 0; i < 3; i++) {
        if (fabs(stp->st_max[i] - stp->st_min[i]) < bs->bot_los) {
            stp->st_min[i] -= bs->bot_los;
            stp->st_max[i] += bs->bot_los;
        }
        half = fmax(half, 0.5 * (stp->st_max[i] - stp->st_min[i]));
    }
    /* An oriented solid could take hits up to half / 1e7 outside a
     * triangle's edges; the shared test's edge ownership already gives a
     * ray through an edge or a vertex its one crossing, and the slack's
     * extra hits at a vertex are a mixture of entries and exits that the
     * solid rules can pair wrongly (a segment lost at a saddle vertex), so
     * the slack is kept at 0. */
    bs->bot_toler = 0;
    (void)half;
    KN_VADD2(stp->st_center, stp->st_min, stp->st_max);
    KN_VSCALE(stp->st_center, stp->st_center, 0.5);
    vect_t diag;
    KN_VSUB2(diag, stp->st_max, stp->st_min);
    stp->st_bradius = 0.5 * KN_MAGNITUDE(diag);
    stp->st_aradius = engine ? stp->st_bradius : half;
}

long long rt_bot_mintie(void)
{
    const char *s = getenv("VIRER_BOT_MINTIE");
    return s ? strtoll(s, NULL, 10) : rt_bot_engine_min_faces;
}

/* The kept triangles of bot on a new state, prepared on ncpu workers (0:
 * the parallel default): 0, or -1 with a message. */
static int bot_prep_faces(struct soltab *stp, const struct rt_bot_internal *bot,
                          const struct kn_tol *tol, long long mintie, size_t ncpu)
{
    struct bot_specific *bs = bot_prep_state(stp, bot, tol);
    if (bot->num_faces == 0) {
        ku_log("bot(%s):  no faces\n", bot_prep_name(stp));
        return -1;
    }
    int floats = (bot->bot_flags & RT_BOT_USE_FLOATS) != 0;
    long kept = floats ? bot_prep_faces_of<float>(bs, bot, tol, stp, ncpu)
                       : bot_prep_faces_of<double>(bs, bot, tol, stp, ncpu);
    if (kept < 0)
        return -1;
    if (kept == 0) {
        ku_log("bot(%s):  no faces\n", bot_prep_name(stp));
        return -1;
    }
    bs->bot_ntri = (size_t)kept;
    int engine = mintie > 0 && (unsigned long long)bot->num_faces >= (unsigned long long)mintie;
    bot_prep_bounds(stp, bs, engine);
    if (engine) {
        if (floats)
            bot_prep_facearray<float>(bs);
        else
            bot_prep_facearray<double>(bs);
        /* with every face kept, triangle k is face k */
        bs->tie = bot_engine_build_faces(
            bs, bs->bot_ntri == bot->num_faces ? bot->faces : NULL, ncpu);
        return 0;
    }
    if (rt_bot_piece_min_faces != 0 && bot->num_faces > rt_bot_piece_min_faces &&
        bs->bot_ntri > rt_bot_piece_size) {
        if (floats)
            bot_prep_pieces<float>(stp, bs);
        else
            bot_prep_pieces<double>(stp, bs);
        /* the pieces may have widened the box; the slack stays as set */
        KN_VADD2(stp->st_center, stp->st_min, stp->st_max);
        KN_VSCALE(stp->st_center, stp->st_center, 0.5);
        vect_t diag;
        KN_VSUB2(diag, stp->st_max, stp->st_min);
        stp->st_bradius = 0.5 * KN_MAGNITUDE(diag);
        stp->st_aradius = 0.5 * fmax(diag[0], fmax(diag[1], diag[2]));
    } else if (bs->bot_facearray) { /* made by the face passes, used by neither path */
        ku_free(bs->bot_facearray, "bot_facearray");
        bs->bot_facearray = NULL;
    }
    return 0;
}

int rt_bot_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    RT_CK_SOLTAB(stp);
    RT_CK_DB_INTERNAL(ip);
    const struct rt_bot_internal *bot = (const struct rt_bot_internal *)ip->idb_ptr;
    RT_CK_BOT(bot);
    const struct kn_tol *tol = &bot_prep_default_tol;
    size_t ncpu = 0; /* inside a loading worker: its share of the threads */
    if (rtip) {
        RT_CK_RTI(rtip);
        tol = &rtip->rti_tol;
        /* a load on one thread keeps the mesh on it: the default would take
         * the count of this thread's first parallel call */
        if (rtip->rti_load_ncpu == 1)
            ncpu = 1;
    }
    long long mintie = rt_bot_mintie();
    if (bot->mode < RT_BOT_SURFACE || bot->mode > RT_BOT_PLATE_NOCOS) {
        ku_log("bot(%s):  unknown mode %d\n", bot_prep_name(stp), (int)bot->mode);
        return -1;
    }
    if (!bot_prep_parallel(bot) && rt_bot_bbox(ip, &stp->st_min, &stp->st_max, tol) != 0)
        return 1; /* else the parallel face passes make the box */
    return bot_prep_faces(stp, bot, tol, mintie, ncpu);
}

void rt_bot_free(struct soltab *stp)
{
    RT_CK_SOLTAB(stp);
    struct bot_specific *bs = (struct bot_specific *)stp->st_specific;
    if (!bs)
        return;
    if (bs->tie)
        bot_engine_free((struct bot_engine *)bs->tie);
    bs->tie = NULL;
    if (bs->bot_facearray)
        ku_free(bs->bot_facearray, "bot_facearray");
    if (bs->bot_thickness)
        ku_free(bs->bot_thickness, "bot_thickness");
    if (bs->bot_facemode)
        ku_bitv_free(bs->bot_facemode);
    if (bs->bot_tris)
        ku_free(bs->bot_tris, "bot_tris");
    if (bs->bot_normals)
        ku_free(bs->bot_normals, "bot_normals");
    if (bs->bot_vertices)
        ku_free(bs->bot_vertices, "bot_vertices");
    ku_free(bs, "struct bot_specific");
    stp->st_specific = NULL;
}

size_t rt_bot_prepared_bytes(const struct soltab *stp)
{
    const struct bot_specific *bs = (const struct bot_specific *)stp->st_specific;
    if (!bs)
        return 0;
    int floats = (bs->bot_flags & RT_BOT_USE_FLOATS) != 0;
    size_t tri = floats ? sizeof(struct tri_specific_float) : sizeof(struct tri_specific_double);
    size_t coord = floats ? sizeof(float) : sizeof(double);
    size_t n = sizeof(*bs) + bs->bot_nfaces * tri + 3 * bs->bot_nvertices * coord;
    if (bs->bot_facearray)
        n += bs->bot_ntri * sizeof(void *);
    if (bs->bot_normals)
        n += bs->bot_nfaces * 9 * (floats ? 1 : sizeof(double));
    if (bs->bot_thickness)
        n += bs->bot_nfaces * sizeof(fastf_t);
    if (stp->st_piece_rpps)
        n += (size_t)stp->st_npieces * sizeof(struct bound_rpp);
    if (bs->tie)
        n += bot_engine_bytes((const struct bot_engine *)bs->tie);
    return n;
}

void rt_bot_print(const struct soltab *stp)
{
    RT_CK_SOLTAB(stp);
}
