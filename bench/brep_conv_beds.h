/*
 * brep_conv_beds.h: the records the converter benchmarks share: a closed
 * triangle mesh of a sphere, a zig-zag pipe of many bends with a bore, a
 * sphere and a truncated cone, each a new record in library blocks (so a
 * bed or an internal form can own and free it), and the internal form
 * that hangs a record on its row.
 *
 * Invariant: every maker returns a valid closed solid's record the caller
 * owns; the same arguments give the same record.
 */
#ifndef BENCH_BREP_CONV_BEDS_H
#define BENCH_BREP_CONV_BEDS_H

#include <math.h>
#include <string.h>

#include <vector>

#include "../tests/virer/primitives/bot_test_util.h"
#include "../tests/virer/primitives/pipe_test_util.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/tgc.h"

namespace conv_bed {

/* The internal form of row id around rec (not copied). */
inline struct rt_db_internal wrap(int id, void *rec)
{
    struct rt_db_internal ip;
    rt_db_internal_init(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = id;
    ip.idb_meth = &OBJ[id];
    ip.idb_ptr = rec;
    return ip;
}

/* A closed mesh of the sphere of radius r about the origin: n rings of 2n
 * vertices between the capped poles, 4 n (n - 1) triangles. */
inline struct rt_bot_internal *bot_sphere(int n, double r)
{
    std::vector<double> v;
    std::vector<int> f;
    v.insert(v.end(), { 0, 0, -r });
    for (int i = 1; i < n; i++)
        for (int j = 0; j < 2 * n; j++) {
            double t = M_PI * i / n - M_PI / 2, q = M_PI * j / n;
            v.insert(v.end(), { r * cos(t) * cos(q), r * cos(t) * sin(q), r * sin(t) });
        }
    v.insert(v.end(), { 0, 0, r });
    int top = (int)v.size() / 3 - 1;
    auto at = [n](int i, int j) { return 1 + (i - 1) * 2 * n + (j % (2 * n)); };
    for (int j = 0; j < 2 * n; j++) {
        f.insert(f.end(), { 0, at(1, j + 1), at(1, j) });
        f.insert(f.end(), { top, at(n - 1, j), at(n - 1, j + 1) });
    }
    for (int i = 1; i < n - 1; i++)
        for (int j = 0; j < 2 * n; j++) {
            f.insert(f.end(), { at(i, j), at(i, j + 1), at(i + 1, j + 1) });
            f.insert(f.end(), { at(i, j), at(i + 1, j + 1), at(i + 1, j) });
        }
    struct rt_bot_internal *bot =
        (struct rt_bot_internal *)ku_calloc(1, sizeof(*bot), "bench bot");
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->num_vertices = v.size() / 3;
    bot->vertices = bt_table(v, "bench bot vertices");
    bot->num_faces = f.size() / 3;
    bot->faces = bt_table(f, "bench bot faces");
    return bot;
}

/* A zig-zag pipe of bends + 2 points, 20 apart, outer diameter 4, bore 2,
 * bend radius 4. */
inline struct rt_pipe_internal *pipe_zigzag(int bends)
{
    std::vector<PipePt> pts;
    for (int i = 0; i < bends + 2; i++)
        pts.push_back({ 20.0 * i, (i % 2) ? 20.0 : 0.0, 0, 2, 4, 4 });
    return pipe_rec(pts);
}

/* The sphere of radius r about (10, -20, 5). */
inline struct rt_ell_internal *ell_sphere(double r)
{
    struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "bench ell");
    e->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(e->v, 10, -20, 5);
    KN_VSET(e->a, r, 0, 0);
    KN_VSET(e->b, 0, r, 0);
    KN_VSET(e->c, 0, 0, r);
    return e;
}

/* A right circular cone of height 8, radii 4 and 1.6, along a tilted axis. */
inline struct rt_tgc_internal *tgc_cone()
{
    struct rt_tgc_internal *t = (struct rt_tgc_internal *)ku_calloc(1, sizeof(*t), "bench tgc");
    t->magic = RT_TGC_INTERNAL_MAGIC;
    KN_VSET(t->v, 10, -20, 5);
    KN_VSET(t->h, 0, 4.8, 6.4);
    KN_VSET(t->a, 4, 0, 0);
    KN_VSET(t->b, 0, 3.2, -2.4);
    KN_VSCALE(t->c, t->a, 0.4);
    KN_VSCALE(t->d, t->b, 0.4);
    return t;
}

} // namespace conv_bed

#endif /* BENCH_BREP_CONV_BEDS_H */
