/*
 * isect_vindex_test.cpp: the crack's vertex index must answer exactly as
 * the model walk does, also for models holding coordinates no cell
 * number can hold: huge, infinite and not-a-number positions (as a
 * mutated database gives them), and queries at such positions.
 */
#include <math.h>

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nmg_fixture.h"
#include "voziva/isect_internal.h"
#include "voziva/nmg_info.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

struct P {
    double x, y, z;
};

std::string str(const P &p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
           ")";
}

class VertexIndex : public NmgShellModel {
  protected:
    void vertex_at(const P &p)
    {
        struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
        struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
        at(vu->v_p, p.x, p.y, p.z);
    }
    /* Every query answered by the index as by the walk. */
    void expect_walks_answer(const std::vector<P> &queries)
    {
        isect_vindex_begin(m, nullptr, &tol);
        for (const P &q : queries) {
            point_t pt = { q.x, q.y, q.z };
            EXPECT_EQ(isect_find_pnt(m, pt, &tol), nmg_find_pnt_in_model(m, pt, &tol))
                << "query " << str(q);
        }
        isect_vindex_end();
    }
};

TEST_F(VertexIndex, PositionsBeyondEveryCellAnswerAsTheWalk)
{
    const double big = 1e300, edge = 9.3e18 * 4 * tol.dist; /* just past 2^63 cells */
    const struct {
        const char *what;
        std::vector<P> verts;
    } models[] = {
        { "finite", { { 0, 0, 0 }, { 1, 2, 3 } } },
        { "huge", { { 0, 0, 0 }, { big, 0, 0 }, { -big, big, -big } } },
        { "past the last cell", { { edge, 0, 0 }, { -edge, 1, 1 } } },
        { "infinite", { { 1, 1, 1 }, { kInf, 0, 0 }, { -kInf, kInf, 2 } } },
        { "not a number", { { 1, 1, 1 }, { kNan, 0, 0 } } },
    };
    const std::vector<P> queries = {
        { 0, 0, 0 },          { 1, 2, 3 },        { 1, 2, 3.0001 },   { 1, 1, 1 },
        { 5, 5, 5 },          { big, 0, 0 },      { -big, big, -big }, { big, 0, 1 },
        { edge, 0, 0 },       { -edge, 1, 1 },    { edge * 0.999, 0, 0 }, { kInf, 0, 0 },
        { -kInf, kInf, 2 },   { kInf, 1, 0 },     { kNan, 0, 0 },     { 0, kNan, 0 },
        { -kInf, -kInf, -kInf },
    };
    for (const auto &model : models) {
        SCOPED_TRACE(model.what);
        nmg_km(m);
        m = nmg_mm();
        r = nmg_mrsv(m);
        s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        for (const P &v : model.verts)
            vertex_at(v);
        expect_walks_answer(queries);
    }
}

/* The vertices the crack makes join the index under the same rule. */
TEST_F(VertexIndex, VerticesMadeDuringTheCrackAreFound)
{
    vertex_at({ 0, 0, 0 });
    isect_vindex_begin(m, nullptr, &tol);
    const P made[] = { { kInf, 0, 0 }, { 3, 3, 3 }, { 1e300, -1e300, 0 } };
    for (const P &p : made) {
        struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
        struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
        at(vu->v_p, p.x, p.y, p.z);
        isect_new_vertex(vu->v_p);
    }
    for (const P &q : made) {
        point_t pt = { q.x, q.y, q.z };
        struct vertex *v = isect_find_pnt(m, pt, &tol);
        EXPECT_NE(v, nullptr) << str(q);
        EXPECT_EQ(v, nmg_find_pnt_in_model(m, pt, &tol)) << str(q);
    }
    isect_vindex_end();
}

} // namespace
