/*
 * virer/primitives/bot_plot.h: the triangle mesh's wireframes
 * (bot/bot_plot.cpp): every triangle or, past the view's face threshold,
 * the box; and the view-dependent wireframe through the vertex tree of
 * bot_lod.h with its fold test and drawing callback.
 *
 * Invariant: both read the record only, and draw only faces whose three
 * indices lie inside the vertex table.
 */
#ifndef VIRER_PRIMITIVES_BOT_PLOT_H
#define VIRER_PRIMITIVES_BOT_PLOT_H

#include "korvid_export.h"
#include "ku/list.h"

KORVID_BEGIN_C

struct kg_tess_tol;
struct kn_tol;
struct lod_node;
struct rt_db_internal;
struct view_info;

/* What the fold test knows of the mesh and the view. */
struct bot_fold_data {
    double min_extent; /* smallest and largest side of the mesh's box */
    double max_extent;
    struct lod_node *root;
    double spacing; /* the view's point spacing */
};

/* Append the wireframe to vhead: a move and three draws per face, or the
 * box's twelve edges in 16 commands when info asks for a face threshold
 * the mesh reaches.  Nothing for a mesh without vertices or faces.  0. */
int rt_bot_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info);

/* Append a wireframe simplified for the view's point spacing
 * (info->sample_spacing) to vhead; when the vertex tree cannot be built
 * (memory, a tree deeper than its ids hold) the plain wireframe instead.
 * 0. */
int rt_bot_adaptive_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                         const struct view_info *info);

/* Fold test (data: a bot_fold_data): LOD_FOLD or 0. */
int rt_bot_adaptive_plot_fold(struct lod_node *node, void *data);

/* Drawing callback (data: the vector-list head): the node's live
 * triangles through their updated proxies. */
void rt_bot_adaptive_plot_draw(struct lod_node *node, void *data);

KORVID_END_C

#endif /* VIRER_PRIMITIVES_BOT_PLOT_H */
