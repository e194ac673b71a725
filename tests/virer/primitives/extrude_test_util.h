/*
 * extrude_test_util.h: extrusions built by hand for the extrusion tests:
 * a record over a sketch made with sketch_test_util.h, hung on an
 * rt_db_internal of row 27, and an in-memory database holding a sketch
 * and extrusions that name it.
 *
 * Invariant: every record made here is owned by the wrapper it is hung on
 * and released through the row's ifree slot.
 */
#ifndef EXTRUDE_TEST_UTIL_H
#define EXTRUDE_TEST_UTIL_H

#include <string.h>

#include "ku/malloc.h"
#include "ku/str.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/extrude.h"
#include "sketch_test_util.h"

namespace ex {

/* A new record over sk (taken over) with V, h, u and v as given. */
inline rt_extrude_internal *make(rt_sketch_internal *sk, const double V[3], const double h[3],
                                 const double u[3] = nullptr, const double v[3] = nullptr,
                                 const char *name = "s1")
{
    static const double ux[3] = { 1, 0, 0 }, vy[3] = { 0, 1, 0 };
    rt_extrude_internal *e = (rt_extrude_internal *)ku_calloc(1, sizeof(*e), "test extrude");
    e->magic = RT_EXTRUDE_INTERNAL_MAGIC;
    KN_VMOVE(e->V, V);
    KN_VMOVE(e->h, h);
    KN_VMOVE(e->u_vec, u ? u : ux);
    KN_VMOVE(e->v_vec, v ? v : vy);
    e->sketch_name = name ? ku_strdup(name, "extrude sketch_name") : nullptr;
    e->sketch = sk;
    return e;
}

/* ip holds e as row 27 does after an import. */
inline void hang(rt_db_internal *ip, rt_extrude_internal *e)
{
    rt_db_internal_init(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_EXTRUDE;
    ip->idb_meth = &OBJ[ID_EXTRUDE];
    ip->idb_ptr = e;
}

/* A rectangle w by h with its corner at (x0, y0), counter-clockwise. */
inline rt_sketch_internal *rect(double x0, double y0, double w, double h)
{
    rt_sketch_internal *sp =
        sk::make({ { x0, y0 }, { x0 + w, y0 }, { x0 + w, y0 + h }, { x0, y0 + h } });
    for (int i = 0; i < 4; i++)
        sk::line(sp, i, (i + 1) % 4);
    return sp;
}

/* Appends a counter-clockwise (or clockwise) square loop of side s at
 * (x0, y0) to sp, on new vertices. */
inline void add_square(rt_sketch_internal *sp, double x0, double y0, double s, bool cw = false)
{
    size_t b = sp->vert_count;
    sp->vert_count += 4;
    sp->verts =
        (point2d_t *)ku_realloc(sp->verts, sizeof(point2d_t) * sp->vert_count, "test verts");
    double xs[4] = { x0, x0 + s, x0 + s, x0 }, ys[4] = { y0, y0, y0 + s, y0 + s };
    for (int i = 0; i < 4; i++) {
        sp->verts[b + i][0] = xs[i];
        sp->verts[b + i][1] = ys[i];
    }
    for (int i = 0; i < 4; i++) {
        int a = (int)b + i, c = (int)b + (i + 1) % 4;
        if (cw)
            sk::line(sp, c, a);
        else
            sk::line(sp, a, c);
    }
}

/* A full circle of radius r about (cx, cy): start (cx + r, cy), end the
 * centre. */
inline rt_sketch_internal *circle(double cx, double cy, double r)
{
    rt_sketch_internal *sp = sk::make({ { cx + r, cy }, { cx, cy } });
    sk::arc(sp, 0, 1, -1, 0, 0);
    return sp;
}

} // namespace ex

#endif /* EXTRUDE_TEST_UTIL_H */
