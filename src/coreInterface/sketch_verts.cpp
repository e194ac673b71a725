/*
 * sketch_verts.cpp: the shared vertex table of a sketch as the object
 * interface edits it: first-equal lookup, release with renumbering, and
 * replacement.
 *
 * Invariant: a vertex is removed only when its last use goes, arc centres
 * counting as uses, and every index above it in every segment is lowered
 * by one, so all indices keep naming their vertices.  An emptied table is
 * released and null.
 */
#include "sketch_verts.h"

#include <math.h>

#include "ku/malloc.h"
#include "virer/primitives/sketch.h"

namespace KORVID {
namespace sketchverts {

/* Two points are one vertex when both coordinates differ by less. */
static const double SHARE_TOL = 1.1920928955078125e-7;

int Valid(const rt_sketch_internal *sp, long index)
{
    return index >= 0 && (size_t)index < sp->vert_count;
}

int Add(rt_sketch_internal *sp, double x, double y)
{
    for (size_t i = 0; i < sp->vert_count; i++)
        if (fabs(sp->verts[i][0] - x) < SHARE_TOL && fabs(sp->verts[i][1] - y) < SHARE_TOL)
            return (int)i;
    sp->verts = (point2d_t *)ku_realloc(sp->verts, sizeof(point2d_t) * (sp->vert_count + 1),
                                        "KORVID sketch interface AddToVerts");
    sp->verts[sp->vert_count][0] = x;
    sp->verts[sp->vert_count][1] = y;
    return (int)sp->vert_count++;
}

/* Applies fn to every vertex index field of every segment. */
template <typename F> static void verts_each_index(rt_sketch_internal *sp, F fn)
{
    for (size_t s = 0; s < sp->curve.count; s++) {
        void *seg = sp->curve.segment[s];
        switch (seg ? *(uint32_t *)seg : 0) {
        case CURVE_LSEG_MAGIC: {
            line_seg *l = (line_seg *)seg;
            fn(l->start);
            fn(l->end);
            break;
        }
        case CURVE_CARC_MAGIC: {
            carc_seg *c = (carc_seg *)seg;
            fn(c->start);
            fn(c->end);
            fn(c->center);
            break;
        }
        case CURVE_BEZIER_MAGIC: {
            bezier_seg *b = (bezier_seg *)seg;
            for (int i = 0; b->ctl_points && i <= b->degree; i++)
                fn(b->ctl_points[i]);
            break;
        }
        case CURVE_NURB_MAGIC: {
            nurb_seg *n = (nurb_seg *)seg;
            for (int i = 0; n->ctl_points && i < n->c_size; i++)
                fn(n->ctl_points[i]);
            break;
        }
        default: break;
        }
    }
}

void Remove(rt_sketch_internal *sp, int index)
{
    if (!Valid(sp, index))
        return;
    int uses = 0;
    verts_each_index(sp, [&](int &i) { uses += i == index; });
    if (uses > 1)
        return;
    for (size_t i = (size_t)index + 1; i < sp->vert_count; i++) {
        sp->verts[i - 1][0] = sp->verts[i][0];
        sp->verts[i - 1][1] = sp->verts[i][1];
    }
    sp->vert_count--;
    if (sp->vert_count == 0) {
        ku_free(sp->verts, "KORVID sketch interface RemoveFromVerts");
        sp->verts = nullptr;
    } else {
        sp->verts = (point2d_t *)ku_realloc(sp->verts, sizeof(point2d_t) * sp->vert_count,
                                            "KORVID sketch interface RemoveFromVerts");
    }
    verts_each_index(sp, [&](int &i) {
        if (i > index)
            i--;
    });
}

int Replace(rt_sketch_internal *sp, int index, double x, double y)
{
    if (Valid(sp, index) && fabs(sp->verts[index][0] - x) < SHARE_TOL &&
        fabs(sp->verts[index][1] - y) < SHARE_TOL)
        return index;
    Remove(sp, index);
    return Add(sp, x, y);
}

} // namespace sketchverts
} // namespace KORVID
