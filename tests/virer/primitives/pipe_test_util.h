/*
 * pipe_test_util.h: pipe records built from a table of control points
 * (x, y, z, inner diameter, outer diameter, bend radius) for the pipe
 * tests and the pipe benchmark.
 */
#ifndef PIPE_TEST_UTIL_H
#define PIPE_TEST_UTIL_H

#include <string.h>

#include <vector>

#include "ku/list.h"
#include "ku/malloc.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/pipe.h"

/* One control point as the tests write it. */
struct PipePt {
    double x, y, z, id, od, bend;
};

/* A new record holding the points in order; pipe_count as given (the
 * writer leaves 0). */
static inline struct rt_pipe_internal *pipe_rec(const std::vector<PipePt> &pts, int count = -1)
{
    struct rt_pipe_internal *pip =
        (struct rt_pipe_internal *)ku_calloc(1, sizeof(*pip), "test pipe");
    pip->magic = RT_PIPE_INTERNAL_MAGIC;
    ku_list_init(&pip->pipe_segs_head);
    for (const PipePt &p : pts) {
        struct wdb_pipe_pnt *pp =
            (struct wdb_pipe_pnt *)ku_calloc(1, sizeof(*pp), "test pipe point");
        pp->l.magic = WDB_PIPESEG_MAGIC;
        pp->position[0] = p.x;
        pp->position[1] = p.y;
        pp->position[2] = p.z;
        pp->inner_diameter = p.id;
        pp->outer_diameter = p.od;
        pp->bend_radius = p.bend;
        ku_list_insert(&pip->pipe_segs_head, &pp->l);
    }
    pip->pipe_count = count < 0 ? (int)pts.size() : count;
    return pip;
}

/* An internal form of the pipe row around a new record of pts. */
static inline void pipe_internal(struct rt_db_internal *ip, const std::vector<PipePt> &pts,
                                 int count = -1)
{
    rt_db_internal_init(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_PIPE;
    ip->idb_meth = &OBJ[ID_PIPE];
    ip->idb_ptr = pipe_rec(pts, count);
}

/* The points of a record, in order. */
static inline std::vector<PipePt> pipe_points(const struct rt_pipe_internal *pip)
{
    std::vector<PipePt> out;
    for (const struct ku_list *lp = pip->pipe_segs_head.forw; lp != &pip->pipe_segs_head;
         lp = lp->forw) {
        const struct wdb_pipe_pnt *pp = (const struct wdb_pipe_pnt *)lp;
        out.push_back({ pp->position[0], pp->position[1], pp->position[2], pp->inner_diameter,
                        pp->outer_diameter, pp->bend_radius });
    }
    return out;
}

#endif /* PIPE_TEST_UTIL_H */
