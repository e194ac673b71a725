/*
 * plot_test_util.h: helpers of the wireframe tests: a vector list that
 * frees its chunks, its commands read back as (command, point) pairs, a
 * record hung on an rt_db_internal of a given row, and a view record.
 */
#ifndef PLOT_TEST_UTIL_H
#define PLOT_TEST_UTIL_H

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ku/list.h"
#include "ku/malloc.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "prim_ray_test_util.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/view_info.h"

namespace pt {

struct Cmd {
    int cmd;
    double p[3];
};

/* A vector list head whose chunks go back to the heap at the end. */
struct List {
    struct ku_list head;
    List()
    {
        ku_list_init(&head);
    }
    ~List()
    {
        while (head.forw != &head) {
            struct ku_list *l = head.forw;
            ku_list_dequeue(l);
            ku_free(l, "test vlist");
        }
    }
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    std::vector<Cmd> cmds() const
    {
        std::vector<Cmd> out;
        for (const struct ku_list *l = head.forw; l != &head; l = l->forw) {
            const struct kn_vlist *vp = reinterpret_cast<const struct kn_vlist *>(l);
            for (size_t i = 0; i < vp->nused; i++)
                out.push_back({ vp->cmd[i], { vp->pt[i][0], vp->pt[i][1], vp->pt[i][2] } });
        }
        return out;
    }
};

/* A zeroed record of type T stamped with magic, on an internal form of row
 * id; freed through the row's ifree slot. */
template <typename T> struct Form {
    struct rt_db_internal in;
    T *rec;
    Form(int id, uint32_t magic)
    {
        rt_db_internal_init(&in);
        rec = (T *)ku_calloc(1, sizeof(T), "test plot record");
        rec->magic = magic;
        in.idb_major_type = 1;
        in.idb_type = id;
        in.idb_meth = &OBJ[id];
        in.idb_ptr = rec;
    }
    ~Form()
    {
        rt_db_free_internal(&in);
    }
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;
};

inline struct view_info view(struct ku_list *head, double spacing, double gap)
{
    struct view_info v;
    memset(&v, 0, sizeof(v));
    v.vhead = head;
    v.tol = KN_TOL_INIT_DEFAULT;
    v.sample_spacing = spacing;
    v.curve_gap = gap;
    return v;
}

inline struct kg_tess_tol ttol(double abs, double rel, double norm)
{
    struct kg_tess_tol t;
    memset(&t, 0, sizeof(t));
    t.magic = KG_TESS_TOL_MAGIC;
    t.abs = abs;
    t.rel = rel;
    t.norm = norm;
    return t;
}

/* The number of line moves. */
inline int count_moves(const std::vector<Cmd> &c)
{
    int n = 0;
    for (const Cmd &x : c)
        n += x.cmd == KN_VLIST_LINE_MOVE;
    return n;
}

inline double dist(const double *a, const double *b)
{
    return sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                (a[2] - b[2]) * (a[2] - b[2]));
}

/* Every run (move then draws) closes on its first point. */
inline void expect_closed_runs(const std::vector<Cmd> &c, double tol)
{
    size_t i = 0;
    while (i < c.size()) {
        ASSERT_EQ(c[i].cmd, KN_VLIST_LINE_MOVE) << i;
        size_t j = i + 1;
        while (j < c.size() && c[j].cmd == KN_VLIST_LINE_DRAW)
            j++;
        ASSERT_GT(j, i + 1) << i;
        EXPECT_LE(dist(c[i].p, c[j - 1].p), tol) << "run at " << i;
        i = j;
    }
}

/* How far the traced surface of the prepared solid s lies from the drawn
 * points (every stride-th command): rays through each point from reach
 * away along three random directions, the nearest segment end to the
 * point kept; the largest such gap over the points. */
inline double traced_gap(PrimSolid &s, const std::vector<Cmd> &c, size_t stride, double reach)
{
    std::mt19937_64 rng(7);
    std::normal_distribution<double> g(0.0, 1.0);
    PrimShot shot;
    double worst = 0;
    for (size_t i = 0; i < c.size(); i += stride) {
        double best = INFINITY;
        for (int k = 0; k < 3; k++) {
            double d[3] = { g(rng), g(rng), g(rng) }, len = sqrt(KN_VDOT(d, d));
            double from[3], dir[3];
            for (int j = 0; j < 3; j++) {
                from[j] = c[i].p[j] + reach * d[j] / len;
                dir[j] = -d[j];
            }
            shot.aim(from, dir);
            for (struct seg *sg : shot.shoot(s)) {
                best = fmin(best, fabs(sg->seg_in.hit_dist - reach));
                best = fmin(best, fabs(sg->seg_out.hit_dist - reach));
            }
        }
        worst = fmax(worst, best);
    }
    return worst;
}

} // namespace pt

#endif /* PLOT_TEST_UTIL_H */
