/*
 * bot_engine_walk.h: the walks of the large-mesh engine (box tests of a
 * node's children, the leaves' vector edge test before the shared
 * triangle test, every hit or front to back), as templates that
 * bot_engine.cpp includes once per instruction set inside its own
 * namespace, so that every helper is compiled for the vectors of the
 * walk that inlines it (BOT_ENGINE_WALK_AVX 1 under AVX2, where the
 * instructions are named, else 0).  No include guard, on purpose;
 * private to bot_engine.cpp.
 *
 * Invariant: the code here uses only operations whose results do not
 * depend on the instruction set (no fused multiply-add is enabled), so
 * every copy computes the very same numbers.
 */
/* A wide level leaves at most WIDTH - 1 children waiting, and a path
 * has no more wide levels than binary ones. */
#define BOT_ENGINE_STACK ((BOT_ENGINE_WIDTH - 1) * BOT_ENGINE_MAX_DEPTH + 8)

typedef double bot_v4d __attribute__((vector_size(32)));
typedef float bot_v4f __attribute__((vector_size(16)));
typedef long long bot_v4l __attribute__((vector_size(32)));

/* A ray as the box test reads it: start, inverse direction, and per
 * axis the byte offset in a node of the nearer and the farther planes. */
struct bot_engine_ray {
    double o[3];
    double inv[3];
    size_t near[3], far[3];
};

static void bot_engine_ray_init(struct bot_engine_ray *br, const struct bot_tri_ray *r)
{
    for (int i = 0; i < 3; i++) {
        double d = r->d[i];
        br->o[i] = r->o[i];
        br->inv[i] = fabs(d) > 1e-290 ? 1.0 / d : (d < 0 ? -1e290 : 1e290);
        size_t plane = BOT_ENGINE_WIDTH * sizeof(float) * (size_t)i;
        size_t lo = offsetof(struct bot_engine_node, lo) + plane;
        size_t hi = offsetof(struct bot_engine_node, hi) + plane;
        br->near[i] = br->inv[i] < 0 ? hi : lo;
        br->far[i] = br->inv[i] < 0 ? lo : hi;
    }
}

/* Four floats from p widened to double into *d; four doubles loaded;
 * the lanes of a comparison as bits.  With AVX the compiler is given the
 * instructions, which it would otherwise split in halves. */
__attribute__((always_inline)) static inline void bot_engine_widen(const void *p, bot_v4d *d)
{
#if BOT_ENGINE_WALK_AVX
    *d = (bot_v4d)_mm256_cvtps_pd(_mm_loadu_ps((const float *)p));
#else
    bot_v4f f;
    memcpy(&f, p, sizeof(f));
    *d = __builtin_convertvector(f, bot_v4d);
#endif
}
__attribute__((always_inline)) static inline void bot_engine_load(const void *p, bot_v4d *d)
{
#if BOT_ENGINE_WALK_AVX
    *d = (bot_v4d)_mm256_loadu_pd((const double *)p);
#else
    memcpy(d, p, sizeof(*d));
#endif
}
__attribute__((always_inline)) static inline unsigned bot_engine_bits(const bot_v4l *ok)
{
#if BOT_ENGINE_WALK_AVX
    return (unsigned)_mm256_movemask_pd((__m256d)*ok);
#else
    return ((*ok)[0] ? 1u : 0u) | ((*ok)[1] ? 2u : 0u) | ((*ok)[2] ? 4u : 0u) |
           ((*ok)[3] ? 8u : 0u);
#endif
}

/* The children of nd whose box the line of r may meet (bit k for child
 * k), with their entry parameters in tn: the slab ranges overlap, with a
 * relative margin for rounding.  Inverted (empty) boxes never pass.
 * Four children at a time, from child `half`. */
__attribute__((always_inline)) static inline unsigned
bot_engine_box4(const struct bot_engine_node *nd, const struct bot_engine_ray *r, int half,
                double tn_out[4])
{
    const char *base = (const char *)nd + (size_t)half * sizeof(float);
    bot_v4d tn = { 0, 0, 0, 0 }, tf = { 0, 0, 0, 0 };
    for (int i = 0; i < 3; i++) {
        bot_v4d nd4, fd4;
        bot_engine_widen(base + r->near[i], &nd4);
        bot_engine_widen(base + r->far[i], &fd4);
        bot_v4d t0 = (nd4 - r->o[i]) * r->inv[i];
        bot_v4d t1 = (fd4 - r->o[i]) * r->inv[i];
        if (i == 0) {
            tn = t0;
            tf = t1;
        } else {
            tn = t0 > tn ? t0 : tn;
            tf = t1 < tf ? t1 : tf;
        }
    }
    bot_v4d an = tn < 0 ? -tn : tn, af = tf < 0 ? -tf : tf;
    bot_v4l ok = tn <= tf + 1e-12 * (an + af);
    memcpy(tn_out, &tn, sizeof(tn));
    return bot_engine_bits(&ok);
}

/* All children of nd as bot_engine_box4 tests four. */
__attribute__((always_inline)) static inline unsigned
bot_engine_box(const struct bot_engine_node *nd, const struct bot_engine_ray *r,
               double tn_out[BOT_ENGINE_WIDTH])
{
    unsigned m = 0;
    for (int h = 0; h < BOT_ENGINE_WIDTH; h += 4)
        m |= bot_engine_box4(nd, r, h, tn_out + h) << h;
    return m;
}

/* Start loading node ni, all its lines. */
__attribute__((always_inline)) static inline void
bot_engine_prefetch_node(const struct bot_engine *e, uint32_t ni)
{
    const char *p = (const char *)&e->nodes[ni];
    for (size_t off = 0; off < sizeof(struct bot_engine_node); off += 64)
        __builtin_prefetch(p + off);
}

/* Coordinate row j (corner * 3 + axis) of a vertex group, as doubles. */
template <class V>
__attribute__((always_inline)) static inline void bot_engine_row(const V *grp, int j, bot_v4d *d)
{
    if (sizeof(V) == sizeof(float))
        bot_engine_widen(grp + (size_t)j * BOT_ENGINE_GROUP, d);
    else
        bot_engine_load(grp + (size_t)j * BOT_ENGINE_GROUP, d);
}

/* The lanes of vertex group grp (bit k for lane k) that the shared
 * triangle test may hit: its edge functions and their rejection for
 * edge slack es, by the very operations it does, so that every lane
 * left out is one it rejects and the test stays the one that decides. */
template <class V>
__attribute__((always_inline)) static inline unsigned
bot_engine_group4(const struct bot_tri_ray *r, const V *grp, double es)
{
    bot_v4d qx[3], qy[3];
    for (int c = 0; c < 3; c++) {
        bot_v4d px, py, pz;
        bot_engine_row(grp, 3 * c + r->kx, &px);
        bot_engine_row(grp, 3 * c + r->ky, &py);
        bot_engine_row(grp, 3 * c + r->kz, &pz);
        px -= r->o[r->kx];
        py -= r->o[r->ky];
        pz -= r->o[r->kz];
        qx[c] = px - r->sx * pz;
        qy[c] = py - r->sy * pz;
    }
    bot_v4d U = qx[2] * qy[1] - qy[2] * qx[1];
    bot_v4d W = qx[1] * qy[0] - qy[1] * qx[0];
    bot_v4d Vw = qx[0] * qy[2] - qy[0] * qx[2];
    bot_v4d det = U + Vw + W;
    bot_v4l pos = det > 0, neg = det < 0;
    bot_v4l out_pos = (U < -es) | (Vw < -es) | (W < -es);
    bot_v4l out_neg = (U > es) | (Vw > es) | (W > es);
    bot_v4l ok = (pos & ~out_pos) | (neg & ~out_neg);
    return bot_engine_bits(&ok);
}

/* The hits of leaf slots [first, first + count) into tbl, unfinished
 * (distance, weights and triangle only; see bot_engine_finish): how
 * many.  Four slots at a time pass the vector edge test, the few left
 * the shared test.  The triangle's record is only asked for, so that
 * its load overlaps the rest of the walk. */
template <class TRI, class V>
__attribute__((always_inline)) static inline int
bot_engine_leaf(const struct bot_engine *e, const struct bot_specific *bs,
                const struct bot_tri_ray *r, struct rt_htbl *tbl, uint32_t first, uint32_t count)
{
    const TRI *tris = (const TRI *)bs->bot_tris;
    const V *verts = (const V *)e->verts;
    double es = bs->bot_toler * fabs(r->sz);
    uint32_t end = first + count;
    int got = 0;
    for (uint32_t g = first - first % BOT_ENGINE_GROUP; g < end; g += BOT_ENGINE_GROUP) {
        const V *grp = verts + BOT_ENGINE_VERT(g, 0, 0);
        unsigned lo = first > g ? first - g : 0;
        unsigned hi = end - g < BOT_ENGINE_GROUP ? end - g : BOT_ENGINE_GROUP;
        unsigned lanes = bot_engine_group4(r, grp, es) & ((1u << hi) - 1) & ~((1u << lo) - 1);
        for (; lanes; lanes &= lanes - 1) {
            int l = __builtin_ctz(lanes);
            V tv[9];
            for (int j = 0; j < 9; j++)
                tv[j] = grp[(size_t)j * BOT_ENGINE_GROUP + (size_t)l];
            double t, u, v;
            if (!bot_tri_test(r, tv, tv + 3, tv + 6, bs->bot_toler, bs->bot_los, &t, &u, &v))
                continue;
            const TRI *tri = &tris[e->tri[g + (uint32_t)l]];
            __builtin_prefetch(&tri->tri_N);
            __builtin_prefetch(&tri->tri_surfno);
            struct hit *h = rt_htbl_get(tbl);
            h->hit_dist = t;
            h->hit_vpriv[1] = u;
            h->hit_vpriv[2] = v;
            h->hit_private = (void *)tri;
            got++;
        }
    }
    return got;
}

/* Finish the hits of tbl from slot from on: those whose triangle is
 * parallel to the ray dropped, the rest filled as the shared test fills
 * them.  The number kept. */
template <class TRI>
static size_t bot_engine_finish(const struct bot_tri_ray *r, struct xray *rayp,
                                struct rt_htbl *tbl, size_t from)
{
    size_t w = from;
    for (size_t k = from; k < tbl->end; k++) {
        const struct hit *h = &tbl->hits[k];
        const TRI *tri = (const TRI *)h->hit_private;
        double t = h->hit_dist, u = h->hit_vpriv[1], v = h->hit_vpriv[2];
        double dn = bot_tri_dn(r, tri);
        if (fabs(dn) < BOT_TRI_PARALLEL)
            continue;
        bot_tri_fill(&tbl->hits[w++], tri, dn, t, u, v, 0.0, rayp);
    }
    tbl->end = w;
    return w - from;
}

/* Start loading the vertex groups of the leaf of count slots from slot
 * first (at most three groups), and its triangle indices, which the walk
 * will read soon: the misses of a large mesh then overlap instead of
 * following one another. */
__attribute__((always_inline)) static inline void
bot_engine_prefetch_leaf(const struct bot_engine *e, uint32_t first, uint32_t count)
{
    size_t group = 9 * BOT_ENGINE_GROUP * e->vbytes;
    size_t g0 = first / BOT_ENGINE_GROUP, g1 = (first + count - 1) / BOT_ENGINE_GROUP;
    const char *p = (const char *)e->verts + g0 * group;
    size_t bytes = group * (g1 - g0 < 3 ? g1 - g0 + 1 : 3);
    for (size_t off = 0; off < bytes; off += 64)
        __builtin_prefetch(p + off);
    __builtin_prefetch(&e->tri[first]);
}

/* Every hit on the line, in no order: the leaves among a node's children
 * are tested once all their loads are under way, inner nodes wait on
 * the stack while they load. */
template <class TRI, class V>
__attribute__((always_inline)) static inline void
bot_engine_walk_all(const struct bot_engine *e, const struct bot_specific *bs,
                    const struct bot_tri_ray *r, struct xray *rayp, struct rt_htbl *tbl)
{
    struct bot_engine_ray br;
    bot_engine_ray_init(&br, r);
    size_t start = tbl->end;
    uint32_t stack[BOT_ENGINE_STACK];
    int sp = 0;
    uint32_t ni = 0;
    for (;;) {
        const struct bot_engine_node *nd = &e->nodes[ni];
        double tn[BOT_ENGINE_WIDTH];
        unsigned m = bot_engine_box(nd, &br, tn), leaves = 0;
        for (unsigned mu = m; mu; mu &= mu - 1) {
            int k = __builtin_ctz(mu);
            uint32_t c = nd->child[k];
            if (nd->count[k]) {
                bot_engine_prefetch_leaf(e, c, nd->count[k]);
                leaves |= 1u << k;
            } else {
                bot_engine_prefetch_node(e, c);
                stack[sp++] = c;
            }
        }
        for (; leaves; leaves &= leaves - 1) {
            int k = __builtin_ctz(leaves);
            bot_engine_leaf<TRI, V>(e, bs, r, tbl, nd->child[k], nd->count[k]);
        }
        if (sp == 0)
            break;
        ni = stack[--sp];
    }
    bot_engine_finish<TRI>(r, rayp, tbl, start);
}

/* One entry of the front-to-back stack: an inner node and the
 * parameter where the line enters its box. */
struct bot_engine_entry {
    double tn;
    uint32_t node;
};

/* The children of a node met by the line and not cut off, nearest
 * first: the leaves into leaf[0, *nleaf), the inner nodes into
 * node[0, *nnode), each with its loads started. */
__attribute__((always_inline)) static inline void
bot_engine_sort_kids(const struct bot_engine *e, const struct bot_engine_node *nd, unsigned m,
                     const double tn[BOT_ENGINE_WIDTH], double prune, int leaf[BOT_ENGINE_WIDTH],
                     int *nleaf, struct bot_engine_entry node[BOT_ENGINE_WIDTH], int *nnode)
{
    int nl = 0, nn = 0;
    for (; m; m &= m - 1) {
        int k = __builtin_ctz(m);
        if (tn[k] > prune)
            continue;
        if (nd->count[k]) {
            bot_engine_prefetch_leaf(e, nd->child[k], nd->count[k]);
            int j = nl++;
            for (; j > 0 && tn[leaf[j - 1]] > tn[k]; j--)
                leaf[j] = leaf[j - 1];
            leaf[j] = k;
        } else {
            bot_engine_prefetch_node(e, nd->child[k]);
            struct bot_engine_entry c = { tn[k], nd->child[k] };
            int j = nn++;
            for (; j > 0 && node[j - 1].tn > c.tn; j--)
                node[j] = node[j - 1];
            node[j] = c;
        }
    }
    *nleaf = nl;
    *nnode = nn;
}

/* Front to back with the caller's decision; see bot_engine_shoot_first.
 * A node's leaves are tested as soon as the node is (nearest first, their
 * loads overlapping), its inner children wait on the stack, nearest on
 * top; the caller decides once per node whose leaves added hits, with
 * the nearest entry still waiting as the completeness bound. */
template <class TRI, class V>
__attribute__((always_inline)) static inline int
bot_engine_walk_first(const struct bot_engine *e, const struct bot_specific *bs,
                      const struct bot_tri_ray *r, struct xray *rayp, struct rt_htbl *tbl,
                      bot_engine_decide decide, void *ctx)
{
    struct bot_engine_ray br;
    bot_engine_ray_init(&br, r);
    /* a hit's computed distance may sit a little before its box's entry */
    double slop = 1e-9 * (fabs(br.o[0]) + fabs(br.o[1]) + fabs(br.o[2]) + e->scale);
    size_t start = tbl->end;
    struct bot_engine_entry stack[BOT_ENGINE_STACK];
    int sp = 0;
    double prune = INFINITY; /* nothing entered beyond this is needed */
    stack[sp++] = { -INFINITY, 0 };
    while (sp > 0) {
        struct bot_engine_entry en = stack[--sp];
        if (en.tn > prune)
            continue;
        const struct bot_engine_node *nd = &e->nodes[en.node];
        double tn[BOT_ENGINE_WIDTH];
        unsigned m = bot_engine_box(nd, &br, tn);
        int leaf[BOT_ENGINE_WIDTH], nl, nn;
        struct bot_engine_entry kid[BOT_ENGINE_WIDTH];
        bot_engine_sort_kids(e, nd, m, tn, prune, leaf, &nl, kid, &nn);
        for (int k = nn; k-- > 0;) /* farthest pushed first */
            stack[sp++] = kid[k];
        size_t from = tbl->end;
        for (int k = 0; k < nl; k++)
            bot_engine_leaf<TRI, V>(e, bs, r, tbl, nd->child[leaf[k]], nd->count[leaf[k]]);
        if (tbl->end == from || !bot_engine_finish<TRI>(r, rayp, tbl, from))
            continue;
        double complete = prune;
        for (int k = 0; k < sp; k++)
            complete = stack[k].tn < complete ? stack[k].tn : complete;
        double need = INFINITY;
        if (decide(ctx, tbl, complete - slop, &need))
            return 1;
        if (need + slop < prune)
            prune = need + slop;
    }
    if (prune == INFINITY)
        return 0; /* nothing was cut off: tbl holds every hit */
    double need = INFINITY;
    if (decide(ctx, tbl, prune - slop, &need))
        return 1;
    /* a hit found late moved the answer past what was cut off */
    tbl->end = start;
    bot_engine_walk_all<TRI, V>(e, bs, r, rayp, tbl);
    return 0;
}

/* The walks' entries for this instruction set (never inlined into a
 * caller compiled for another). */
template <class TRI, class V>
__attribute__((noinline)) static void
bot_engine_all(const struct bot_engine *e, const struct bot_specific *bs,
               const struct bot_tri_ray *r, struct xray *rayp, struct rt_htbl *tbl)
{
    bot_engine_walk_all<TRI, V>(e, bs, r, rayp, tbl);
}
template <class TRI, class V>
__attribute__((noinline)) static int
bot_engine_first(const struct bot_engine *e, const struct bot_specific *bs,
                 const struct bot_tri_ray *r, struct xray *rayp, struct rt_htbl *tbl,
                 bot_engine_decide decide, void *ctx)
{
    return bot_engine_walk_first<TRI, V>(e, bs, r, rayp, tbl, decide, ctx);
}
