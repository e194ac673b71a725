/*
 * metaball_test_util.h: metaball records built by hand for the metaball
 * tests and benchmark: a record of a method, a threshold and control
 * points, and the closed-form sphere of one isopotential point.
 */
#ifndef METABALL_TEST_UTIL_H
#define METABALL_TEST_UTIL_H

#include <vector>

#include "ku/malloc.h"
#include "virer/primitives/metaball.h"

namespace mbt {

struct Pnt {
    double x, y, z, s, b;
};

/* A new record (ku_calloc) of method, threshold t and the points pts. */
inline struct rt_metaball_internal *record(int method, double t, const std::vector<Pnt> &pts)
{
    struct rt_metaball_internal *mb =
        (struct rt_metaball_internal *)ku_calloc(1, sizeof(*mb), "test metaball");
    mb->magic = RT_METABALL_INTERNAL_MAGIC;
    mb->method = method;
    mb->threshold = t;
    ku_list_init(&mb->metaball_ctrl_head);
    for (const Pnt &p : pts) {
        const point_t c = { p.x, p.y, p.z };
        rt_metaball_add_point(mb, c, p.s, p.b);
    }
    return mb;
}

/* The points of mb in list order. */
inline std::vector<Pnt> points(const struct rt_metaball_internal *mb)
{
    std::vector<Pnt> out;
    const struct wdb_metaball_pnt *mp;
    KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
    out.push_back({ mp->coord[0], mp->coord[1], mp->coord[2], mp->strength, mp->blobbiness });
    return out;
}

} // namespace mbt

#endif /* METABALL_TEST_UTIL_H */
