/*
 * sketch_test_util.h: sketches built by hand for the sketch tests: a
 * record with given vertices, segments appended one kind at a time, and
 * the record hung on an rt_db_internal of row 26.
 *
 * Invariant: every record made here is released by rt_db_free_internal
 * or rt_sketch_free_record; segments are made with ku_calloc like the
 * library's own.
 */
#ifndef SKETCH_TEST_UTIL_H
#define SKETCH_TEST_UTIL_H

#include <string.h>

#include <initializer_list>
#include <utility>

#include "ku/malloc.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/sketch.h"

namespace sk {

/* A new record with V at the origin, unit x and y axes and the vertices. */
inline rt_sketch_internal *make(std::initializer_list<std::pair<double, double>> verts)
{
    rt_sketch_internal *sp = (rt_sketch_internal *)ku_calloc(1, sizeof(*sp), "test sketch");
    sp->magic = RT_SKETCH_INTERNAL_MAGIC;
    KN_VSET(sp->u_vec, 1, 0, 0);
    KN_VSET(sp->v_vec, 0, 1, 0);
    sp->vert_count = verts.size();
    if (sp->vert_count) {
        sp->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * sp->vert_count, "test verts");
        size_t i = 0;
        for (auto &v : verts) {
            sp->verts[i][0] = v.first;
            sp->verts[i][1] = v.second;
            i++;
        }
    }
    return sp;
}

inline void push(rt_sketch_internal *sp, void *seg, int rev = 0)
{
    size_t n = sp->curve.count + 1;
    sp->curve.segment = (void **)ku_realloc(sp->curve.segment, sizeof(void *) * n, "test segs");
    sp->curve.reverse = (int *)ku_realloc(sp->curve.reverse, sizeof(int) * n, "test rev");
    sp->curve.segment[n - 1] = seg;
    sp->curve.reverse[n - 1] = rev;
    sp->curve.count = n;
}

inline line_seg *line(rt_sketch_internal *sp, int s, int e)
{
    line_seg *l = (line_seg *)ku_calloc(1, sizeof(*l), "test line");
    l->magic = CURVE_LSEG_MAGIC;
    l->start = s;
    l->end = e;
    push(sp, l);
    return l;
}

inline carc_seg *arc(rt_sketch_internal *sp, int s, int e, double r, int left, int cw)
{
    carc_seg *c = (carc_seg *)ku_calloc(1, sizeof(*c), "test arc");
    c->magic = CURVE_CARC_MAGIC;
    c->start = s;
    c->end = e;
    c->radius = r;
    c->center_is_left = left;
    c->orientation = cw;
    push(sp, c);
    return c;
}

inline bezier_seg *bez(rt_sketch_internal *sp, std::initializer_list<int> ctl)
{
    bezier_seg *b = (bezier_seg *)ku_calloc(1, sizeof(*b), "test bezier");
    b->magic = CURVE_BEZIER_MAGIC;
    b->degree = (int)ctl.size() - 1;
    b->ctl_points = (int *)ku_malloc(sizeof(int) * ctl.size(), "test ctl");
    int i = 0;
    for (int c : ctl)
        b->ctl_points[i++] = c;
    push(sp, b);
    return b;
}

inline nurb_seg *nurb(rt_sketch_internal *sp, int order, std::initializer_list<double> knots,
                      std::initializer_list<int> ctl, std::initializer_list<double> weights = {})
{
    nurb_seg *n = (nurb_seg *)ku_calloc(1, sizeof(*n), "test nurb");
    n->magic = CURVE_NURB_MAGIC;
    n->order = order;
    n->pt_type = weights.size() ? 1 : 0;
    n->k.k_size = (int)knots.size();
    n->k.knots = (fastf_t *)ku_malloc(sizeof(fastf_t) * knots.size(), "test knots");
    int i = 0;
    for (double k : knots)
        n->k.knots[i++] = k;
    n->c_size = (int)ctl.size();
    n->ctl_points = (int *)ku_malloc(sizeof(int) * ctl.size(), "test nctl");
    i = 0;
    for (int c : ctl)
        n->ctl_points[i++] = c;
    if (weights.size()) {
        n->weights = (fastf_t *)ku_malloc(sizeof(fastf_t) * weights.size(), "test w");
        i = 0;
        for (double w : weights)
            n->weights[i++] = w;
    }
    push(sp, n);
    return n;
}

/* ip holds sp as row 26 does after an import. */
inline void hang(rt_db_internal *ip, rt_sketch_internal *sp)
{
    rt_db_internal_init(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_SKETCH;
    ip->idb_meth = &OBJ[ID_SKETCH];
    ip->idb_ptr = sp;
}

/* A closed square of four lines, corners (x0, y0) .. (x0 + s, y0 + s),
 * counter-clockwise. */
inline rt_sketch_internal *square(double x0, double y0, double s)
{
    rt_sketch_internal *sp = make({ { x0, y0 }, { x0 + s, y0 }, { x0 + s, y0 + s }, { x0, y0 + s } });
    for (int i = 0; i < 4; i++)
        line(sp, i, (i + 1) % 4);
    return sp;
}

} // namespace sk

#endif /* SKETCH_TEST_UTIL_H */
