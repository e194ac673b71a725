/*
 * bot_plot.cpp: the triangle mesh's plot slots: the plain wireframe (or
 * the box past the view's face threshold) and the view-dependent
 * wireframe through the level-of-detail vertex tree, with its fold test
 * and drawing callback.
 *
 * Invariant: the record is only read.  A face with an index outside the
 * vertex table is drawn by neither slot and never reaches the tree, so
 * stored bytes cannot make either read out of bounds; a tree that cannot
 * be built leaves the plain wireframe, never a failure.
 */
#include "virer/primitives/bot_plot.h"

#include <math.h>
#include <stdlib.h>

#include "ku/bomb.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/bot_lod.h"
#include "virer/primitives/bot_ray.h"
#include "virer/rtg.h"
#include "virer/view_info.h"

/* Fold test thresholds. */
#define BOT_PLOT_ASPECT       5.0 /* a long, thin mesh ... */
#define BOT_PLOT_ASPECT_TRIS  30  /* ... keeps nodes of fewer triangles open */
#define BOT_PLOT_SHORT_RATIO  0.2 /* fold when more edges than this are short */
#define BOT_PLOT_SHORT_MINTRI 10  /* and the node holds more triangles */

static const struct rt_bot_internal *bot_plot_record(const struct rt_db_internal *ip)
{
    const struct rt_bot_internal *bot;

    RT_CK_DB_INTERNAL(ip);
    bot = (const struct rt_bot_internal *)ip->idb_ptr;
    RT_CK_BOT(bot);
    return bot;
}

static double bot_plot_dist(const fastf_t *a, const fastf_t *b)
{
    vect_t d;

    KN_VSUB2(d, a, b);
    return KN_MAGNITUDE(d);
}

static const fastf_t *bot_plot_vertex(const struct rt_bot_internal *bot, size_t i, int k)
{
    return &bot->vertices[3 * (size_t)bot->faces[3 * i + k]];
}

/* The mesh's box (faces with a bad index or a non-finite corner add
 * nothing); inverted when no face counts. */
static void bot_plot_bbox(struct rt_db_internal *ip, point_t min, point_t max)
{
    point_t lo, hi;

    (void)rt_bot_bbox(ip, &lo, &hi, NULL);
    KN_VMOVE(min, lo);
    KN_VMOVE(max, hi);
}

/* The twelve edges of the box in four strokes. */
static void bot_plot_box(struct ku_list *vhead, const point_t m, const point_t M)
{
    static const char corner[16][4] = { "Mmm", "MMm", "MMM", "MmM", "mmm", "Mmm", "MmM", "mmM",
                                        "mMm", "mmm", "mmM", "mMM", "MMm", "mMm", "mMM", "MMM" };
    struct ku_list *vlfree = rt_vlfree();
    int i, a;

    for (i = 0; i < 16; i++) {
        point_t p;
        for (a = 0; a < 3; a++)
            p[a] = corner[i][a] == 'M' ? M[a] : m[a];
        kn_vlist_append(vhead, vlfree, p, i % 4 ? KN_VLIST_LINE_DRAW : KN_VLIST_LINE_MOVE);
    }
}

static void bot_plot_faces(struct ku_list *vhead, const struct rt_bot_internal *bot)
{
    struct ku_list *vlfree = rt_vlfree();
    size_t i;

    for (i = 0; i < bot->num_faces; i++) {
        if (!rt_bot_face_valid(bot, i))
            continue;
        kn_vlist_append(vhead, vlfree, bot_plot_vertex(bot, i, 0), KN_VLIST_LINE_MOVE);
        kn_vlist_append(vhead, vlfree, bot_plot_vertex(bot, i, 1), KN_VLIST_LINE_DRAW);
        kn_vlist_append(vhead, vlfree, bot_plot_vertex(bot, i, 2), KN_VLIST_LINE_DRAW);
        kn_vlist_append(vhead, vlfree, bot_plot_vertex(bot, i, 0), KN_VLIST_LINE_DRAW);
    }
}

int rt_bot_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_bot_internal *bot = bot_plot_record(ip);

    (void)ttol;
    (void)tol;
    if (bot->num_vertices == 0 || bot->num_faces == 0)
        return 0;
    if (info && info->bot_threshold && bot->num_faces >= info->bot_threshold) {
        point_t min, max;
        bot_plot_bbox(ip, min, max);
        if (min[0] <= max[0]) /* some face counts */
            bot_plot_box(vhead, min, max);
        return 0;
    }
    bot_plot_faces(vhead, bot);
    return 0;
}

/* The vertex tree of the mesh's valid faces, or null. */
static struct lod_node *bot_plot_tree(const struct rt_bot_internal *bot)
{
    static const double normal[3] = { 1, 0, 0 };
    static const unsigned char red[3] = { 255, 0, 0 };
    struct lod_build *b = lod_begin_tree();
    struct lod_node *nodes, **list;
    size_t i;

    if (!b)
        return NULL;
    for (i = 0; i < bot->num_vertices; i++) {
        const fastf_t *v = &bot->vertices[3 * i];
        if (!lod_add_node(b, v[0], v[1], v[2]))
            return lod_end_tree(b);
    }
    for (i = 0; i < bot->num_faces; i++) {
        const int *f = &bot->faces[3 * i];
        if (!rt_bot_face_valid(bot, i))
            continue;
        if (!lod_add_tri(b, (size_t)f[0], (size_t)f[1], (size_t)f[2], normal, normal, normal, red,
                         red, red))
            return lod_end_tree(b);
    }
    nodes = lod_end_geometry(b);
    list = nodes ? (struct lod_node **)malloc(bot->num_vertices * sizeof(*list)) : NULL;
    if (list) {
        for (i = 0; i < bot->num_vertices; i++)
            list[i] = &nodes[i];
        lod_cluster_octree(b, list, bot->num_vertices, 0);
        free(list);
    }
    return lod_end_tree(b);
}

int rt_bot_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info)
{
    const struct rt_bot_internal *bot = bot_plot_record(ip);
    struct bot_fold_data fd;
    struct lod_node *root;
    point_t min, max;
    vect_t ext;

    if (bot->num_vertices == 0 || bot->num_faces == 0)
        return 0;
    root = bot_plot_tree(bot);
    if (!root) {
        bot_plot_faces(vhead, bot);
        return 0;
    }
    bot_plot_bbox(ip, min, max);
    KN_VSUB2(ext, max, min);
    fd.min_extent = fmin(ext[0], fmin(ext[1], ext[2]));
    fd.max_extent = fmax(ext[0], fmax(ext[1], ext[2]));
    fd.root = root;
    fd.spacing = info ? info->sample_spacing : 0.0;
    lod_adjust_tree(root, rt_bot_adaptive_plot_fold, &fd);
    lod_walk_tree(root, rt_bot_adaptive_plot_draw, NULL, vhead);
    lod_free_tree(root);
    return 0;
}

static uint64_t bot_plot_path_at(const struct lod_id *c, int levels)
{
    return levels >= LOD_MAX_DEPTH ? c->path : c->path & ((UINT64_C(1) << (3 * levels)) - 1);
}

/* The nodes that stand for t's corners once n is unfolded: for a corner
 * below n the child of n on its path, for the others the node a level
 * below n's depth on their path (the vertex itself when shallower).  Two
 * corners of a triangle stored in n lie below it, which gives n's path. */
static void bot_plot_corner_nodes(const struct lod_node *c[3], struct lod_node *n,
                                  const struct lod_tri *t, struct lod_node *root)
{
    int d = n->depth, k;
    uint64_t p[3], here;

    for (k = 0; k < 3; k++)
        p[k] = bot_plot_path_at(&t->corner[k], d);
    here = p[0] == p[1] || p[0] == p[2] ? p[0] : p[1];
    for (k = 0; k < 3; k++) {
        struct lod_id id = t->corner[k];
        if (p[k] == here && id.depth > d) {
            unsigned idx = (unsigned)(id.path >> (3 * d)) & 7;
            struct lod_node *ch = n->child;
            while (ch && idx--)
                ch = ch->sibling;
            c[k] = ch;
            continue;
        }
        if (d + 1 < id.depth) {
            id.depth = (uint8_t)(d + 1);
            id.path = bot_plot_path_at(&t->corner[k], d + 1);
        }
        c[k] = lod_node_of_id(id, root);
    }
}

int rt_bot_adaptive_plot_fold(struct lod_node *node, void *data)
{
    const struct bot_fold_data *fd = (const struct bot_fold_data *)data;
    struct lod_tri *t = lod_node_tris(node);
    int n = node->subtri_count, i, k;
    size_t shorts = 0;

    if (n <= 0)
        return 0;
    if (fd->max_extent < fd->spacing)
        return LOD_FOLD;
    if (fd->max_extent / fd->min_extent > BOT_PLOT_ASPECT && n < BOT_PLOT_ASPECT_TRIS)
        return 0;
    for (i = 0; i < n; i++, t++) {
        const struct lod_node *c[3];
        bot_plot_corner_nodes(c, node, t, fd->root);
        if (!c[0] || !c[1] || !c[2])
            ku_bomb("rt_bot_adaptive_plot_fold(): corner outside the tree\n");
        for (k = 0; k < 3; k++)
            if (bot_plot_dist(c[k]->pos, c[(k + 1) % 3]->pos) < fd->spacing)
                shorts++;
    }
    if ((double)shorts / (3.0 * n) > BOT_PLOT_SHORT_RATIO && n > BOT_PLOT_SHORT_MINTRI)
        return LOD_FOLD;
    return 0;
}

void rt_bot_adaptive_plot_draw(struct lod_node *node, void *data)
{
    struct ku_list *vhead = (struct ku_list *)data;
    struct ku_list *vlfree = rt_vlfree();
    struct lod_tri *t;

    for (t = node->live; t; t = t->next) {
        lod_update_tri_proxies(t);
        kn_vlist_append(vhead, vlfree, t->proxy[2]->pos, KN_VLIST_LINE_MOVE);
        kn_vlist_append(vhead, vlfree, t->proxy[0]->pos, KN_VLIST_LINE_DRAW);
        kn_vlist_append(vhead, vlfree, t->proxy[1]->pos, KN_VLIST_LINE_DRAW);
        kn_vlist_append(vhead, vlfree, t->proxy[2]->pos, KN_VLIST_LINE_DRAW);
    }
}
