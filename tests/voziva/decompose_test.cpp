/* Face-connected shells: the numbering walk on disjoint and edge-sharing
 * solids and on a fan of sheets, the closed-shell test, the radial
 * neighbour's refusals and the separation of shells sharing edges. */
#include <math.h>
#include <pthread.h>

#include <set>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_normals.h"

namespace {

struct edgeuse *first_eu(struct faceuse *fu)
{
    return NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd);
}

/* The edgeuse of fu's first loop starting at a and ending at b, or null. */
struct edgeuse *eu_from_to(struct faceuse *fu, const struct vertex *a, const struct vertex *b)
{
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)
    {
        if (eu->vu_p->v_p == a && eu->eumate_p->vu_p->v_p == b)
            return eu;
    }
    return nullptr;
}

/* Pairs of uses around eu's edge. */
int pairs_at(const struct edgeuse *eu)
{
    int n = 0;
    const struct edgeuse *x = eu;
    do {
        n++;
        x = x->eumate_p->radial_p;
    } while (x != eu && n < 100);
    return n;
}

} // namespace

class Decompose : public NmgShellModel {
  protected:
    std::vector<int32_t> num;
    int number()
    {
        num.assign((size_t)m->maxindex, 0);
        return nmg_decompose_number(s, num.data());
    }
    /* The numbers carried by the box's faceuses and mates. */
    std::set<int32_t> numbers_of(const ns::Box &b)
    {
        std::set<int32_t> out;
        for (struct faceuse *fu : b.fu) {
            out.insert(num[fu->index]);
            out.insert(num[fu->fumate_p->index]);
        }
        return out;
    }
    /* Box b2 put on box b1's edge a-b (both boxes share those vertices):
     * the face maker leaves b2's copy of the edge apart; join it by angle. */
    void join_edge(ns::Box &b1, ns::Box &b2, struct vertex *a, struct vertex *b)
    {
        struct edgeuse *e1 = nullptr, *e2 = nullptr;
        for (struct faceuse *fu : b1.fu)
            if (!e1)
                e1 = eu_from_to(fu, a, b);
        for (struct faceuse *fu : b2.fu)
            if (!e2)
                e2 = eu_from_to(fu, a, b);
        ASSERT_NE(e1, nullptr);
        ASSERT_NE(e2, nullptr);
        ASSERT_NE(e1->e_p, e2->e_p);
        nmg_radial_join_eu(e1, e2, &tol);
        EXPECT_EQ(pairs_at(e1), 4);
    }
};

TEST_F(Decompose, OneBoxIsOneShell)
{
    ns::Box b = ns::box(s, 0, 0, 0, 1, &tol);
    EXPECT_EQ(number(), 1);
    EXPECT_EQ(numbers_of(b), std::set<int32_t>{ 1 });
    EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
    check("box");
}

TEST_F(Decompose, DisjointBoxesNumberApart)
{
    ns::Box b1 = ns::box(s, 0, 0, 0, 1, &tol);
    ns::Box b2 = ns::box(s, 5, 0, 0, 1, &tol);
    ns::Box b3 = ns::box(s, 0, 5, 0, 2, &tol);
    EXPECT_EQ(number(), 3);
    std::set<int32_t> n1 = numbers_of(b1), n2 = numbers_of(b2), n3 = numbers_of(b3);
    ASSERT_EQ(n1.size(), 1u);
    ASSERT_EQ(n2.size(), 1u);
    ASSERT_EQ(n3.size(), 1u);
    /* the seed is the first faceuse on the list: the last box made */
    struct faceuse *head = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
    EXPECT_EQ(num[head->index], 1);
    EXPECT_EQ((std::set<int32_t>{ *n1.begin(), *n2.begin(), *n3.begin() }),
              (std::set<int32_t>{ 1, 2, 3 }));
    check("three boxes");
}

/* Two boxes meeting only along one edge: that edge carries four faces and
 * is never crossed, so they number apart. */
TEST_F(Decompose, EdgeOfFourFacesIsNotCrossed)
{
    ns::Box b1 = ns::box(s, 0, 0, 0, 1, &tol);
    ns::Box b2;
    /* b2 is [1,2] x [1,2] x [0,1]: its corners 0 and 4 are b1's 3 and 7 */
    b2.v[0] = b1.v[3];
    b2.v[4] = b1.v[7];
    ns::box_faces(s, b2);
    ns::box_place(b2, 1, 1, 0, 1);
    for (struct faceuse *fu : b2.fu)
        ASSERT_EQ(nmg_fu_planeeqn(fu, &tol), 0);
    join_edge(b1, b2, b1.v[3], b1.v[7]);
    check("joined");
    EXPECT_EQ(number(), 2);
    std::set<int32_t> n1 = numbers_of(b1), n2 = numbers_of(b2);
    ASSERT_EQ(n1.size(), 1u);
    ASSERT_EQ(n2.size(), 1u);
    EXPECT_NE(*n1.begin(), *n2.begin());
    EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
}

/* Three sheets hinged on one edge: the second is seeded as a shell of its
 * own; the third is then alone at the hinge with one face of each shell,
 * and joins the lowest. */
TEST_F(Decompose, HingeJoinsTheLowestShellWithOneFace)
{
    struct vertex *a = nullptr, *b = nullptr, *c[3] = {};
    struct faceuse *t[3];
    for (int i = 0; i < 3; i++) {
        struct vertex **vp[3] = { &a, &b, &c[i] };
        t[i] = nmg_cmface(s, vp, 3);
    }
    at(a, 0, 0, 0);
    at(b, 0, 0, 1);
    at(c[0], 1, 0, 0.5);
    at(c[1], -0.5, 0.86, 0.5);
    at(c[2], -0.5, -0.86, 0.5);
    for (struct faceuse *fu : t)
        ASSERT_EQ(nmg_fu_planeeqn(fu, &tol), 0);
    /* the face maker joined sheet 1's hinge onto sheet 0's; sheet 2 by angle */
    struct edgeuse *h0 = eu_from_to(t[0], a, b), *h2 = eu_from_to(t[2], a, b);
    ASSERT_NE(h0, nullptr);
    ASSERT_NE(h2, nullptr);
    if (h0->e_p != h2->e_p)
        nmg_radial_join_eu(h0, h2, &tol);
    ASSERT_EQ(pairs_at(h0), 3);
    check("hinge");
    EXPECT_EQ(number(), 2);
    int32_t seed = num[NMG_LIST_FIRST(struct faceuse, &s->fu_hd)->index];
    EXPECT_EQ(seed, 1);
    int ones = 0;
    for (struct faceuse *fu : t) {
        EXPECT_EQ(num[fu->index], num[fu->fumate_p->index]);
        ones += num[fu->index] == 1;
    }
    EXPECT_EQ(ones, 2);
    EXPECT_EQ(nmg_check_closed_shell(s, &tol), 1);
}

TEST_F(Decompose, OpenBoxIsNotClosed)
{
    ns::Box b = ns::box(s, 0, 0, 0, 1, &tol);
    nmg_kfu(b.fu[1]);
    check("open");
    EXPECT_EQ(nmg_check_closed_shell(s, &tol), 1);
}

TEST_F(Decompose, FirstFaceWithoutSameUseIsFatal)
{
    ns::Box b = ns::box(s, 0, 0, 0, 1, &tol);
    (void)b;
    struct faceuse *head = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
    head->orientation = head->fumate_p->orientation = OT_UNSPEC;
    num.assign((size_t)m->maxindex, 0);
    EXPECT_EQ(fatal_of([&] { nmg_decompose_number(s, num.data()); }),
              "First face in shell has no OT_SAME uses!\n");
    head->orientation = OT_SAME;
    head->fumate_p->orientation = OT_OPPOSITE;
}

TEST_F(Decompose, RadialNeighbourRefusals)
{
    ns::Box b = ns::box(s, 0, 0, 0, 1, &tol);
    struct shell *s2 = nmg_msv(r);
    struct edgeuse *wire = nmg_me(nullptr, nullptr, s2);
    EXPECT_EQ(fatal_of([&] { nmg_find_radial_eu(first_eu(b.fu[0]), s2); }),
              "nmg_find_radial_eu: eu is not in specified shell\n");
    EXPECT_EQ(fatal_of([&] { nmg_find_radial_eu(wire, s2); }),
              "nmg_find_radial_eu: wire edges not specified, but eu is a wire!!\n");
    struct edgeuse *n = nmg_find_radial_eu(first_eu(b.fu[0]), s);
    ASSERT_NE(n, nullptr);
    EXPECT_NE(nmg_find_fu_of_eu(n)->f_p, b.fu[0]->f_p);
    EXPECT_EQ(n->e_p, first_eu(b.fu[0])->e_p);
    check("refusals");
}

/* Two boxes in two shells of one region sharing an edge: afterwards no
 * edge carries uses of both shells, each keeps a closed, valid surface. */
TEST_F(Decompose, DisconnectShellsSplitsSharedEdges)
{
    ns::Box b1 = ns::box(s, 0, 0, 0, 1, &tol);
    struct shell *s2 = nmg_msv(r);
    ns::Box b2;
    b2.v[0] = b1.v[3];
    b2.v[4] = b1.v[7];
    ns::box_faces(s2, b2);
    ns::box_place(b2, 1, 1, 0, 1);
    for (struct faceuse *fu : b2.fu)
        ASSERT_EQ(nmg_fu_planeeqn(fu, &tol), 0);
    join_edge(b1, b2, b1.v[3], b1.v[7]);
    check("joined across shells");
    nmg_disconnect_shells(r, nullptr);
    check("disconnected");
    struct ku_ptbl edges;
    nmg_edge_tabulate(&edges, &r->l.magic, nullptr);
    EXPECT_EQ(edges.end, 24);
    for (int64_t i = 0; i < edges.end; i++) {
        const struct edge *e = (const struct edge *)edges.buffer[i];
        const struct shell *s0 = nmg_find_s_of_eu(e->eu_p);
        const struct edgeuse *x = e->eu_p;
        do {
            EXPECT_EQ(nmg_find_s_of_eu(x), s0) << "edge " << i;
            x = x->eumate_p->radial_p;
        } while (x != e->eu_p);
        EXPECT_EQ(pairs_at(e->eu_p), 2) << "edge " << i;
    }
    ku_ptbl_free(&edges);
    EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
    EXPECT_EQ(nmg_check_closed_shell(s2, &tol), 0);
}

/* Shells of the region in list order. */
static std::vector<struct shell *> shells_of(struct nmgregion *r)
{
    std::vector<struct shell *> out;
    struct shell *x;
    KU_LIST_FOR(x, struct shell, &r->s_hd) out.push_back(x);
    return out;
}

TEST_F(Decompose, DisjointBoxesMoveToShellsOfTheirOwn)
{
    ns::box(s, 0, 0, 0, 1, &tol);
    ns::box(s, 5, 0, 0, 2, &tol);
    ns::box(s, 0, 5, 0, 3, &tol);
    struct edgeuse *wire = nmg_me(nullptr, nullptr, s);
    point_t a = { 9, 9, 9 }, b = { 9, 9, 10 };
    nmg_vertex_gv(wire->vu_p->v_p, a);
    nmg_vertex_gv(wire->eumate_p->vu_p->v_p, b);
    check("three boxes and a wire");
    EXPECT_EQ(nmg_decompose_shell(s, nullptr, &tol), 3);
    check("decomposed");
    std::vector<struct shell *> sh = shells_of(r);
    ASSERT_EQ(sh.size(), 3u);
    EXPECT_EQ(sh.back(), s) << "new shells go to the head";
    std::multiset<long> vols;
    for (struct shell *x : sh) {
        EXPECT_EQ(ns::face_count(x), 6);
        EXPECT_EQ(nmg_check_closed_shell(x, &tol), 0);
        vols.insert(lround(ns::shell_volume(x)));
        ASSERT_NE(x->sa_p, nullptr);
    }
    EXPECT_EQ(vols, (std::multiset<long>{ 1, 8, 27 }));
    EXPECT_EQ(wire->up.s_p, s) << "wires stay with the first shell";
    EXPECT_TRUE(ku_list_is_empty(&sh[0]->eu_hd));
    /* the first shell keeps the faces numbered 1: the seed's box */
    EXPECT_EQ(ns::face_count(s), 6);
    /* every moved shell's box is its own solid's (s's takes in the wire) */
    for (struct shell *x : sh)
        if (x != s)
            EXPECT_NEAR(x->sa_p->max_pt[0] - x->sa_p->min_pt[0],
                    std::cbrt(ns::shell_volume(x)), 2 * tol.dist);
}

TEST_F(Decompose, OneFaceTwoOuterLoopsSplits)
{
    struct vertex *v[4] = {};
    struct vertex **vp[4] = { &v[0], &v[1], &v[2], &v[3] };
    struct faceuse *fu = nmg_cmface(s, vp, 4);
    at(v[0], 0, 0, 0), at(v[1], 1, 0, 0), at(v[2], 1, 1, 0), at(v[3], 0, 1, 0);
    struct vertex *w[4] = {};
    nmg_add_loop_to_face(s, fu, w, 4, OT_SAME);
    struct loopuse *lu2 = (struct loopuse *)fu->lu_hd.back;
    const double c[4][2] = { { 3, 0 }, { 4, 0 }, { 4, 1 }, { 3, 1 } };
    int i = 0;
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &lu2->down_hd)
    {
        at(eu->vu_p->v_p, c[i][0], c[i][1], 0);
        i++;
    }
    ASSERT_EQ(nmg_fu_planeeqn(fu, &tol), 0);
    check("two loops");
    EXPECT_EQ(nmg_decompose_shell(s, nullptr, &tol), 2);
    check("split");
    std::vector<struct shell *> sh = shells_of(r);
    ASSERT_EQ(sh.size(), 2u);
    EXPECT_EQ(ns::face_count(sh[0]), 1);
    EXPECT_EQ(ns::face_count(sh[1]), 1);
}

TEST_F(Decompose, OneShellStays)
{
    ns::box(s, 0, 0, 0, 1, &tol);
    EXPECT_EQ(nmg_decompose_shell(s, nullptr, &tol), 1);
    EXPECT_EQ(shells_of(r).size(), 1u);
    EXPECT_EQ(ns::face_count(s), 6);
    check("one");
}

/* A strip of 20000 quadrilaterals walked by every flood fill on a thread
 * of 256 KiB of stack: a fill recursing once per face would overrun it. */
TEST_F(Decompose, DeepFillsRunOnASmallStack)
{
    const int n = 20000;
    std::vector<struct vertex *> lo((size_t)n + 1, nullptr), hi((size_t)n + 1, nullptr);
    for (int i = 0; i < n; i++) {
        struct vertex **vp[4] = { &lo[i], &lo[i + 1], &hi[i + 1], &hi[i] };
        nmg_cmface(s, vp, 4);
    }
    for (int i = 0; i <= n; i++) {
        at(lo[i], i, 0, 0);
        at(hi[i], i, 1, 0);
    }
    struct Job {
        struct shell *s;
        struct model *m;
        int shells;
        int painted;
        int flagged;
    } job = { s, m, 0, 0, 0 };
    auto run = [](void *p) -> void * {
        Job *j = (Job *)p;
        std::vector<int32_t> num((size_t)j->m->maxindex, 0);
        j->shells = nmg_decompose_number(j->s, num.data());
        char *t = nmg_shell_manifolds(j->s, nullptr);
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &j->s->fu_hd) j->painted += t[fu->index] != 0;
        nmg_free(t, "manifolds");
        std::vector<int32_t> flags((size_t)j->m->maxindex, 0);
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        nmg_propagate_normals(NMG_LIST_FIRST(struct faceuse, &j->s->fu_hd), flags.data(), &tol);
        for (int32_t f : flags)
            j->flagged += f != 0;
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t th;
    ASSERT_EQ(pthread_create(&th, &attr, run, &job), 0);
    pthread_join(th, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.shells, 1);
    EXPECT_EQ(job.painted, 2 * n);
    EXPECT_EQ(job.flagged, n);
    check("strip");
}
