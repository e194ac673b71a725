/*
 * poly_test_util.h: polysolids built by hand for the tests and the
 * benchmark: a record from a list of faces (normals zero unless given),
 * the unit cube of six squares wound counter-clockwise from outside, and
 * squares across the z axis facing down (entered by a ray along +z) or up.
 */
#ifndef POLY_TEST_UTIL_H
#define POLY_TEST_UTIL_H

#include <string.h>

#include <vector>

#include "ku/malloc.h"
#include "virer/primitives/poly.h"

typedef std::vector<std::vector<double>> PgFace; /* vertices, 3 numbers each */

static inline struct rt_pg_internal *pg_record(const std::vector<PgFace> &faces)
{
    struct rt_pg_internal *p = (struct rt_pg_internal *)ku_calloc(1, sizeof(*p), "test pg");
    p->magic = RT_PG_INTERNAL_MAGIC;
    p->npoly = faces.size();
    p->poly = (struct rt_pg_face_internal *)ku_calloc(faces.size() ? faces.size() : 1,
                                                      sizeof(*p->poly), "pg poly[]");
    for (size_t i = 0; i < faces.size(); i++) {
        size_t n = faces[i].size();
        p->poly[i].npts = n;
        p->poly[i].verts = (fastf_t *)ku_calloc(3 * n + 1, sizeof(fastf_t), "pg verts[]");
        p->poly[i].norms = (fastf_t *)ku_calloc(3 * n + 1, sizeof(fastf_t), "pg norms[]");
        for (size_t k = 0; k < n; k++)
            for (int c = 0; c < 3; c++)
                p->poly[i].verts[3 * k + c] = faces[i][k][c];
        if (n > p->max_npts)
            p->max_npts = n;
    }
    return p;
}

static inline std::vector<PgFace> pg_cube(double lo = 0, double hi = 1)
{
    double a = lo, b = hi;
    return {
        { { a, a, a }, { a, b, a }, { b, b, a }, { b, a, a } },
        { { a, a, b }, { b, a, b }, { b, b, b }, { a, b, b } },
        { { a, a, a }, { b, a, a }, { b, a, b }, { a, a, b } },
        { { a, b, a }, { a, b, b }, { b, b, b }, { b, b, a } },
        { { a, a, a }, { a, a, b }, { a, b, b }, { a, b, a } },
        { { b, a, a }, { b, b, a }, { b, b, b }, { b, a, b } },
    };
}

/* The unit square [0, 1]^2 at height z, facing -z (down) or +z. */
static inline PgFace pg_square(double z, bool down)
{
    if (down)
        return { { 0, 0, z }, { 0, 1, z }, { 1, 1, z }, { 1, 0, z } };
    return { { 0, 0, z }, { 1, 0, z }, { 1, 1, z }, { 0, 1, z } };
}

#endif /* POLY_TEST_UTIL_H */
