/*
 * tri_shapes_test.cpp: whole models of tessellated shapes whose end faces
 * carry holes (pipes with a bore, straight and bent; an extrusion of a
 * square with a square hole; an extruded bitmap ring), triangulated: every
 * loop comes out a triangle, every edge lies in exactly two triangles run
 * once each way, and the divergence volume of the triangles is the closed
 * form within a bound drawn from the tessellation tolerance.  Also a shell
 * whose list holds each opposite use right before its mate.
 */
#include <math.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../virer/primitives/extrude_test_util.h"
#include "../virer/primitives/pipe_test_util.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kt_fatal.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "virer/primitives/ebm.h"
#include "voziva/nmg.h"
#include "voziva/nmg_tri.h"

namespace {

/* What the triangles of a model add up to. */
struct TriCensus {
    int triangles = 0;
    int other_loops = 0;     // loops of an edge count other than three
    int boundary_edges = 0;  // directed runs without their reverse, or repeated
    double volume = 0;       // divergence volume of the triangles
};

const double *at(const struct edgeuse *eu)
{
    return eu->vu_p->v_p->vg_p->coord;
}

/* The OT_SAME faceuses' edge loops of every shell of m, judged on their
 * own: closure counts the runs between vertex records. */
TriCensus census(struct model *m)
{
    TriCensus c;
    std::map<std::pair<const void *, const void *>, int> runs;
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        const struct shell *s;
        KU_LIST_FOR(s, const struct shell, &r->s_hd)
        {
            const struct faceuse *fu;
            KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
            {
                if (fu->orientation != OT_SAME)
                    continue;
                const struct loopuse *lu;
                KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
                {
                    if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
                        continue;
                    std::vector<const struct edgeuse *> eus;
                    const struct edgeuse *eu;
                    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
                    eus.push_back(eu);
                    if (eus.size() != 3) {
                        c.other_loops++;
                        continue;
                    }
                    c.triangles++;
                    const double *a = at(eus[0]), *b = at(eus[1]), *d = at(eus[2]);
                    c.volume += (a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
                                 a[2] * (b[0] * d[1] - b[1] * d[0])) /
                                6.0;
                    for (size_t k = 0; k < 3; k++)
                        runs[{ eus[k]->vu_p->v_p, eus[(k + 1) % 3]->vu_p->v_p }]++;
                }
            }
        }
    }
    for (const auto &e : runs) {
        auto rev = runs.find({ e.first.second, e.first.first });
        if (e.second != 1 || rev == runs.end() || rev->second != 1)
            c.boundary_edges++;
    }
    return c;
}

void ebm_internal(struct rt_db_internal *ip, const std::vector<std::string> &rows, double depth)
{
    rt_db_internal_init(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_EBM;
    ip->idb_meth = &OBJ[ID_EBM];
    struct rt_ebm_internal *e = (struct rt_ebm_internal *)ku_calloc(1, sizeof(*e), "rt_ebm_internal");
    e->magic = RT_EBM_INTERNAL_MAGIC;
    snprintf(e->name, sizeof(e->name), "%s", "ring");
    e->n = (uint32_t)rows.size();
    e->w = (uint32_t)rows[0].size();
    e->d = depth;
    memcpy(e->mat, kn_mat_identity, sizeof(mat_t));
    e->datasrc = RT_EBM_SRC_OBJECT;
    /* a two-cell empty border round the cells, row y = 0 first */
    e->object_bitmap = (unsigned char *)ku_calloc(1, ((size_t)e->w + 4) * ((size_t)e->n + 4), "ebm bitmap");
    for (uint32_t y = 0; y < e->n; y++)
        for (uint32_t x = 0; x < e->w; x++)
            e->object_bitmap[(size_t)(y + 2) * (e->w + 4) + x + 2] = rows[e->n - 1 - y][x] == '#';
    ip->idb_ptr = e;
}

void extrude_internal(struct rt_db_internal *ip)
{
    rt_sketch_internal *sp = sk::make({});
    ex::add_square(sp, 0, 0, 10);
    ex::add_square(sp, 3, 3, 4, true);
    const double V[3] = { 0, 0, 0 }, h[3] = { 0, 0, 5 };
    ex::hang(ip, ex::make(sp, V, h));
}

struct ShapeCase {
    const char *name;
    std::function<void(struct rt_db_internal *)> make;
    double volume;       // closed form
    double curved_area;  // area of the curved surfaces, which the tolerance bounds
};

const double kPipeArea = M_PI * (25.0 - 4.0);     // od 10, id 4
const double kPipeRim = 2.0 * M_PI * (5.0 + 2.0); // both walls' circumferences
/* (0,0,0) -> (30,0,0) -> (30,30,0) with bend radius 10: two straight runs
 * of 20 and a quarter circle of radius 10 along the centre line. */
const double kBentLength = 40.0 + 5.0 * M_PI;

const ShapeCase kShapes[] = {
    { "straight pipe with a bore",
      [](struct rt_db_internal *ip) { pipe_internal(ip, { { 0, 0, 0, 4, 10, 10 }, { 0, 0, 20, 4, 10, 10 } }); },
      kPipeArea * 20, kPipeRim * 20 },
    { "bent pipe with a bore",
      [](struct rt_db_internal *ip) {
          pipe_internal(ip, { { 0, 0, 0, 4, 10, 10 }, { 30, 0, 0, 4, 10, 10 }, { 30, 30, 0, 4, 10, 10 } });
      },
      kPipeArea * kBentLength, kPipeRim * kBentLength },
    { "extruded square with a square hole", extrude_internal, (100.0 - 16.0) * 5, 0 },
    { "extruded bitmap ring",
      [](struct rt_db_internal *ip) { ebm_internal(ip, { "####", "#..#", "#.##", "####" }, 2.0); }, 13 * 2.0,
      0 },
};

/* Tessellation at each tolerance, then the whole model triangulated:
 * nothing may stay a polygon (a face passed over by the walk keeps its
 * outline and hole), and the surface must close up. */
TEST(TriangulateShapes, EveryFaceTriangulatedClosedAndOfTheRightVolume)
{
    for (double abs_tol : { 0.05, 0.5 }) {
        for (const ShapeCase &c : kShapes) {
            SCOPED_TRACE(std::string(c.name) + " at abs " + std::to_string(abs_tol));
            struct rt_db_internal in;
            c.make(&in);
            struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, abs_tol, 0, 0 };
            struct kn_tol tol = KN_TOL_INIT_DEFAULT;
            struct model *m = nmg_mm();
            struct nmgregion *r = nullptr;
            int ret = in.idb_meth->ft_tessellate(&r, m, &in, &ttol, &tol);
            rt_db_free_internal(&in);
            ASSERT_EQ(ret, 0);
            std::string fatal;
            EXPECT_FALSE(kt::raises_fatal([&] { nmg_triangulate_model(m, nullptr, &tol); }, &fatal)) << fatal;
            TriCensus t = census(m);
            nmg_km(m);
            EXPECT_EQ(t.other_loops, 0);
            EXPECT_GT(t.triangles, 0);
            EXPECT_EQ(t.boundary_edges, 0);
            /* each curved wall lies within abs of the true one; flat
             * faces are exact */
            double bound = abs_tol * c.curved_area + 1e-9 * c.volume;
            EXPECT_NEAR(t.volume, c.volume, bound) << t.triangles << " triangles";
        }
    }
}

/* A closed box whose faceuse list holds each OT_OPPOSITE use right before
 * its OT_SAME mate, every face a quadrilateral: all six come out as
 * triangles. */
class TriOppositeFirst : public NmgModel {};

TEST_F(TriOppositeFirst, EveryFaceTriangulatedWhateverTheListOrder)
{
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    ns::box(s, 0, 0, 0, 2, &tol);
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        if (!eu->g.magic_p)
            nmg_edge_g(eu);
    }
    /* rebuild the list: for every OT_SAME use, its mate then itself */
    std::vector<struct faceuse *> same;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    if (fu->orientation == OT_SAME)
        same.push_back(fu);
    ASSERT_EQ(same.size(), 6u);
    for (struct faceuse *f : same) {
        ku_list_dequeue(&f->l);
        ku_list_dequeue(&f->fumate_p->l);
    }
    for (struct faceuse *f : same) {
        ku_list_insert(&s->fu_hd, &f->fumate_p->l);
        ku_list_insert(&s->fu_hd, &f->l);
    }
    ASSERT_EQ(((struct faceuse *)s->fu_hd.forw)->orientation, OT_OPPOSITE);
    EXPECT_EQ(fatal_of([&] { nmg_triangulate_shell(s, nullptr, &tol); }), "");
    TriCensus t = census(m);
    EXPECT_EQ(t.other_loops, 0);
    EXPECT_EQ(t.triangles, 12);
    EXPECT_EQ(t.boundary_edges, 0);
    EXPECT_NEAR(t.volume, 8.0, 1e-9);
    check("after triangulating");
}

} // namespace
