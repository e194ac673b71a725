/*
 * revolve_test_util.h: revolutions built by hand for the revolution's
 * tests and benchmark: a record about the z axis through the origin with
 * R along x, owning a sketch made here, and the profiles the references
 * use (the tube's rectangle, the torus's circle, the cone's line, the
 * open line, the U whose ends lie on one level).
 *
 * Invariant: every record made here owns its sketch and is released
 * through the row (rt_db_free_internal or the solid's destructor).
 */
#ifndef REVOLVE_TEST_UTIL_H
#define REVOLVE_TEST_UTIL_H

#include <math.h>

#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/primitives/revolve.h"
#include "sketch_test_util.h"

namespace rev {

/* A record of angle ang about +z through the origin, R along +x, named
 * name, owning sp (may be null). */
inline rt_revolve_internal *make(rt_sketch_internal *sp, double ang, const char *name = "sk")
{
    rt_revolve_internal *rip = (rt_revolve_internal *)ku_calloc(1, sizeof(*rip), "test revolve");
    rip->magic = RT_REVOLVE_INTERNAL_MAGIC;
    KN_VSET(rip->axis, 0, 0, 1);
    KN_VSET(rip->R, 1, 0, 0);
    rip->ang = ang;
    ku_vls_init(&rip->sketch_name);
    ku_vls_strcpy(&rip->sketch_name, name);
    rip->sketch = sp;
    return rip;
}

/* The rectangle (1,0) (2,0) (2,1) (1,1): turned fully, a tube. */
inline rt_sketch_internal *tube()
{
    rt_sketch_internal *sp = sk::make({ { 1, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 } });
    for (int i = 0; i < 4; i++)
        sk::line(sp, i, (i + 1) % 4);
    return sp;
}

/* The full circle of centre (3, 0) and radius 1: the torus of radii 3, 1. */
inline rt_sketch_internal *circle()
{
    rt_sketch_internal *sp = sk::make({ { 4, 0 }, { 3, 0 } });
    sk::arc(sp, 0, 1, -1.0, 0, 0);
    return sp;
}

/* The same circle as two half arcs through (4, 0) and (2, 0). */
inline rt_sketch_internal *two_arcs()
{
    rt_sketch_internal *sp = sk::make({ { 4, 0 }, { 2, 0 } });
    sk::arc(sp, 0, 1, 1.0, 1, 0);
    sk::arc(sp, 1, 0, 1.0, 1, 0);
    return sp;
}

/* The line (1,0)-(0,1), closed against the axis: the cone r = 1 - z. */
inline rt_sketch_internal *cone()
{
    rt_sketch_internal *sp = sk::make({ { 1, 0 }, { 0, 1 } });
    sk::line(sp, 0, 1);
    return sp;
}

/* The open line (1,0)-(1,1): a cylinder closed by two discs. */
inline rt_sketch_internal *open_line()
{
    rt_sketch_internal *sp = sk::make({ { 1, 0 }, { 1, 1 } });
    sk::line(sp, 0, 1);
    return sp;
}

/* (1,1)-(1,0)-(2,0)-(2,1): its loose ends lie on one level (an annulus). */
inline rt_sketch_internal *u_shape()
{
    rt_sketch_internal *sp = sk::make({ { 1, 1 }, { 1, 0 }, { 2, 0 }, { 2, 1 } });
    for (int i = 0; i < 3; i++)
        sk::line(sp, i, i + 1);
    return sp;
}

/* A closed polygon of n lines approximating the circle of centre (3, 0)
 * and radius 1. */
inline rt_sketch_internal *polygon(int n)
{
    rt_sketch_internal *sp = sk::make({});
    sp->vert_count = (size_t)n;
    sp->verts = (point2d_t *)ku_malloc(sizeof(point2d_t) * n, "test verts");
    for (int i = 0; i < n; i++) {
        sp->verts[i][0] = 3.0 + cos(2.0 * M_PI * i / n);
        sp->verts[i][1] = sin(2.0 * M_PI * i / n);
    }
    for (int i = 0; i < n; i++)
        sk::line(sp, i, (i + 1) % n);
    return sp;
}

} // namespace rev

#endif /* REVOLVE_TEST_UTIL_H */
