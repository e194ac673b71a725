/*
 * bool_opposed_test.cpp: the removal of back-to-back loop pairs of one
 * shell against a plain comparison of every later loop, on shells of
 * touching and repeated cubes built in random orders.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bool_dump.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_class.h"

namespace {

/* Every loop against every later one, the first opposed pair in another
 * faceuse killed, as the removal is meant to behave. */
void all_pairs(struct shell *s)
{
    std::vector<struct loopuse *> t;
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        if (fu->orientation != OT_SAME)
            continue;
        struct loopuse *lu;
        KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC)
            t.push_back(lu);
    }
    auto opposed = [](struct loopuse *a, struct loopuse *b) {
        struct edgeuse *e1 = NMG_LIST_FIRST(struct edgeuse, &a->down_hd);
        struct vertexuse *vu = nmg_find_v_in_lu(e1->vu_p->v_p, b);
        if (!vu)
            return false;
        struct edgeuse *e2 = vu->up.eu_p, *start = e1;
        do {
            if (e1->vu_p->v_p != e2->vu_p->v_p)
                return false;
            e1 = (struct edgeuse *)(e1->l.back == &a->down_hd ? a->down_hd.back : e1->l.back);
            e2 = (struct edgeuse *)(e2->l.forw == &b->down_hd ? b->down_hd.forw : e2->l.forw);
        } while (e1 != start);
        return true;
    };
    auto kill = [s](struct loopuse *lu) {
        struct faceuse *f = lu->up.fu_p;
        if (nmg_klu(lu) && nmg_kfu(f))
            return true;
        return nmg_shell_is_empty(s) != 0;
    };
    size_t i = 0;
    while (i < t.size()) {
        size_t j = i + 1;
        while (j < t.size() && !(t[i]->up.fu_p != t[j]->up.fu_p && opposed(t[i], t[j])))
            j++;
        if (j == t.size()) {
            i++;
            continue;
        }
        struct loopuse *a = t[i], *b = t[j];
        t.erase(t.begin() + (long)j);
        t.erase(t.begin() + (long)i);
        if (kill(a) || kill(b))
            break;
    }
}

class BoolOpposed : public NmgModel {
  protected:
    /* gx x gy unit cubes (some twice, some missing) on one vertex grid in
     * one shell, made in the order seed shuffles them to. */
    struct shell *cubes(int gx, int gy, unsigned seed)
    {
        std::mt19937 rng(seed);
        struct nmgregion *r = nmg_mrsv(m);
        struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        std::vector<struct vertex *> grid((size_t)(gx + 1) * (gy + 1) * 2, nullptr);
        auto gv = [&](int x, int y, int z) -> struct vertex *& {
            return grid[((size_t)z * (gy + 1) + (size_t)y) * (gx + 1) + (size_t)x];
        };
        std::vector<int> order;
        for (int c = 0; c < gx * gy; c++) {
            int copies = (int)(rng() % 5); /* 0: missing, 4: twice */
            order.push_back(c);
            if (copies == 4)
                order.push_back(c);
            if (copies == 0)
                order.pop_back();
        }
        std::shuffle(order.begin(), order.end(), rng);
        for (int c : order) {
            int x = c % gx, y = c / gx;
            ns::Box b;
            for (int i = 0; i < 8; i++)
                b.v[i] = gv(x + (i & 1), y + ((i >> 1) & 1), (i >> 2) & 1);
            ns::box_faces(s, b);
            for (int i = 0; i < 8; i++) {
                struct vertex *&v = gv(x + (i & 1), y + ((i >> 1) & 1), (i >> 2) & 1);
                if (!v)
                    at(b.v[i], x + (i & 1), y + ((i >> 1) & 1), (i >> 2) & 1);
                v = b.v[i];
            }
            for (int f = 0; f < 6; f++)
                nmg_fu_planeeqn(b.fu[f], &tol);
        }
        return s;
    }
};

TEST_F(BoolOpposed, TheSameLoopsDieAsWhenEveryLaterLoopIsCompared)
{
    int killed_any = 0;
    for (unsigned seed = 1; seed <= 40; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        int gx = 1 + (int)(seed % 4), gy = 1 + (int)(seed % 3);
        struct shell *s = cubes(gx, gy, seed);
        std::string built = bd::model(m);
        nmg_kill_opposed_loops(s);
        std::string got = bd::model(m);
        nmg_km(m);
        m = nmg_mm();
        struct shell *s2 = cubes(gx, gy, seed);
        ASSERT_EQ(bd::model(m), built);
        all_pairs(s2);
        EXPECT_EQ(got, bd::model(m));
        killed_any += got != built;
        check("after the removal");
        nmg_km(m);
        m = nmg_mm();
    }
    EXPECT_GT(killed_any, 20);
}

/* A triangle whose loop runs back along three corners of a quad in
 * another face (the quad's diagonal closing it) is no back-to-back pair:
 * killing both would open a hole where the quad's rest lay. */
TEST_F(BoolOpposed, ALoopAlongAStretchOfALongerOneIsKept)
{
    for (int tri_first = 0; tri_first < 2; tri_first++) {
        SCOPED_TRACE(tri_first ? "triangle made first" : "quad made first");
        struct nmgregion *r = nmg_mrsv(m);
        struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        struct vertex *v[4] = { nullptr, nullptr, nullptr, nullptr };
        struct vertex **quad[4] = { &v[0], &v[1], &v[2], &v[3] };
        struct vertex **tri[3] = { &v[0], &v[2], &v[1] };
        struct faceuse *ft = nullptr, *fq = nullptr;
        if (tri_first) {
            ft = nmg_cmface(s, tri, 3);
            fq = nmg_cmface(s, quad, 4);
        } else {
            fq = nmg_cmface(s, quad, 4);
            ft = nmg_cmface(s, tri, 3);
        }
        at(v[0], 0, 0, 0);
        at(v[1], 1, 0, 0);
        at(v[2], 1, 1, 0);
        at(v[3], 0, 1, 0);
        nmg_fu_planeeqn(fq, &tol);
        nmg_fu_planeeqn(ft, &tol);
        std::string built = bd::model(m);
        nmg_kill_opposed_loops(s);
        EXPECT_EQ(bd::model(m), built);
        check("after the removal");
        nmg_km(m);
        m = nmg_mm();
    }
}

} // namespace
