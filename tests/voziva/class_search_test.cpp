/*
 * class_search_test.cpp: the shell classification answers the same with
 * its face hierarchy and shared ray table as with the plain walk over every
 * face (nmg_class_plain_loops), class list by class list, and booleans
 * built either way are the same models, dump for dump.
 */
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bool_dump.h"
#include "bool_truth.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_class_shell.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_shell.h"

namespace {

/* The box on corners c (index x + 2y + 4z) as a new region of m. */
struct nmgregion *corner_box(struct model *m, const bt::P3 c[8], const struct kn_tol *tol)
{
    struct nmgregion *r = nmg_mrsv(m);
    ns::Box b;
    ns::box_faces(NMG_LIST_FIRST(struct shell, &r->s_hd), b);
    for (int i = 0; i < 8; i++) {
        point_t p = { c[i][0], c[i][1], c[i][2] };
        nmg_vertex_gv(b.v[i], p);
    }
    for (int f = 0; f < 6; f++)
        nmg_fu_planeeqn(b.fu[f], tol);
    return r;
}

/* [lo, hi] turned by angle about the vertical line through (cx, cy). */
void box_corners(const bt::P3 &lo, const bt::P3 &hi, double angle, double cx, double cy,
                 bt::P3 out[8])
{
    double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 8; i++) {
        double x = ((i & 1) ? hi[0] : lo[0]) - cx, y = ((i & 2) ? hi[1] : lo[1]) - cy;
        out[i] = { cx + c * x - s * y, cy + s * x + c * y, (i & 4) ? hi[2] : lo[2] };
    }
}

/* Two solids of one case, made anew in each model. */
struct Pair {
    enum { SPHERES, BOXES } kind;
    double rot_a[3][3], rot_b[3][3];
    bt::P3 centre_b;
    int segs_a, segs_b;
    bt::P3 box_a[8], box_b[8];

    void make(struct model *m, struct nmgregion **ra, struct nmgregion **rb,
              const struct kn_tol *tol) const
    {
        if (kind == SPHERES) {
            *ra = bt::ell_sphere(m, { 0, 0, 0 }, 1, segs_a, tol, rot_a);
            *rb = bt::ell_sphere(m, centre_b, 1, segs_b, tol, rot_b);
        } else {
            *ra = corner_box(m, box_a, tol);
            *rb = corner_box(m, box_b, tol);
        }
    }
};

/* Spheres in random placements, centres half a radius apart; boxes on a
 * 1/8 grid (shared planes, faces and edges, so points land on faces); a
 * cube and its copy turned by small angles. */
std::vector<Pair> search_pairs()
{
    std::vector<Pair> out;
    std::mt19937_64 rng(55);
    std::normal_distribution<double> g;
    for (int k = 0; k < 6; k++) {
        Pair p{};
        p.kind = Pair::SPHERES;
        bt::random_rotation(rng, p.rot_a);
        bt::random_rotation(rng, p.rot_b);
        double d[3], n = 0;
        for (double &x : d) {
            x = g(rng);
            n += x * x;
        }
        p.centre_b = { 0.5 * d[0] / std::sqrt(n), 0.5 * d[1] / std::sqrt(n),
                       0.5 * d[2] / std::sqrt(n) };
        p.segs_a = 5 + k % 3;
        p.segs_b = 6 + k % 4;
        out.push_back(p);
    }
    std::uniform_int_distribution<int> eighth(0, 8);
    for (int k = 0; k < 24; k++) {
        Pair p{};
        p.kind = Pair::BOXES;
        bt::P3 lo[2], hi[2];
        for (int b = 0; b < 2; b++)
            for (int i = 0; i < 3; i++) {
                int u = eighth(rng), v = eighth(rng);
                if (u == v)
                    v = u < 8 ? u + 1 : u - 1;
                lo[b][i] = std::min(u, v) / 8.0;
                hi[b][i] = std::max(u, v) / 8.0;
            }
        box_corners(lo[0], hi[0], 0, 0, 0, p.box_a);
        box_corners(lo[1], hi[1], 0, 0, 0, p.box_b);
        out.push_back(p);
    }
    for (double angle : { 1e-2, 1e-4 }) {
        Pair p{};
        p.kind = Pair::BOXES;
        box_corners({ 0, 0, 0 }, { 1, 1, 1 }, 0, 0, 0, p.box_a);
        box_corners({ 0, 0, 0 }, { 1, 1, 1 }, angle, 0.5, 0.5, p.box_b);
        out.push_back(p);
    }
    return out;
}

const int kOps[3] = { NMG_BOOL_SUB, NMG_BOOL_ADD, NMG_BOOL_ISECT };

class ClassSearch : public NmgModel {
  protected:
    void TearDown() override
    {
        nmg_class_plain_loops = 0;
        nmg_isect_plain_loops = 0;
        nmg_fuse_plain_loops = 0;
        NmgModel::TearDown();
    }

    /* sa against sb (and sb against sa when both) into fresh class lists
     * of mm, plain or through the pass: the lists' bytes, list after list
     * (the first four only unless both). */
    std::string classify(struct model *mm, struct shell *sa, struct shell *sb, int plain, bool both)
    {
        nmg_m_reindex(mm, 0);
        char *cl[NMG_CLASSLIST_COUNT] = {};
        nmg_classlist_alloc(cl, mm);
        if (!mm->manifolds)
            mm->manifolds = nmg_manifolds(mm);
        nmg_class_plain_loops = plain;
        nmg_class_shells(sa, sb, cl, nullptr, &tol);
        if (both)
            nmg_class_shells(sb, sa, cl + NMG_CLASSLIST_B, nullptr, &tol);
        nmg_class_plain_loops = 0;
        std::string out;
        for (int k = 0; k < (both ? NMG_CLASSLIST_COUNT : 4); k++)
            out.append(cl[k], (size_t)mm->maxindex);
        nmg_classlist_free(cl);
        return out;
    }

    /* The pair cut against each other, then both classification passes
     * into class lists: their bytes, list after list. */
    std::string class_lists(const Pair &p, int plain)
    {
        struct model *mm = nmg_mm();
        struct nmgregion *ra, *rb;
        p.make(mm, &ra, &rb, &tol);
        struct shell *sa = NMG_LIST_FIRST(struct shell, &ra->s_hd);
        struct shell *sb = NMG_LIST_FIRST(struct shell, &rb->s_hd);
        nmg_rebound(mm, &tol);
        nmg_crackshells(sa, sb, nullptr, &tol);
        nmg_rebound(mm, &tol);
        std::string out = classify(mm, sa, sb, plain, true);
        nmg_km(mm);
        return out;
    }

    /* The dump of op on the pair, or "failed". */
    std::string boolean(const Pair &p, int op)
    {
        struct model *mm = nmg_mm();
        struct nmgregion *ra, *rb, *res = nullptr;
        p.make(mm, &ra, &rb, &tol);
        std::string out = nmg_do_bool_status(ra, rb, op, &res, nullptr, &tol) == NMG_BOOL_DONE
                              ? bd::model(mm)
                              : "failed";
        nmg_km(mm);
        return out;
    }
};

/* Points against a sphere's shell: random ones in and around it, and ones
 * placed on, just off and a few tolerances off its vertices, edge middles
 * and face centres, each as a one-vertex loop of a shell of their own;
 * their class lists are the same either way. */
TEST_F(ClassSearch, PointsAgreeWithThePlainWalk)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1.3, 1.3);
    std::normal_distribution<double> g;
    const double offs[] = { 0, 0.5, -0.5, 0.99, 2, -3, 20 };
    std::string lists[2];
    for (int plain = 0; plain < 2; plain++) {
        rng.seed(7);
        struct model *mm = nmg_mm();
        double rot[3][3];
        bt::random_rotation(rng, rot);
        struct nmgregion *rb = bt::ell_sphere(mm, { 0, 0, 0 }, 1, 7, &tol, rot);
        struct shell *sb = NMG_LIST_FIRST(struct shell, &rb->s_hd);
        std::vector<bt::P3> pts;
        for (int k = 0; k < 300; k++)
            pts.push_back({ u(rng), u(rng), u(rng) });
        for (const bt::Poly &poly : bt::polys(sb)) {
            bt::P3 c = { 0, 0, 0 };
            for (size_t i = 0; i < poly.size(); i++) {
                const bt::P3 &a = poly[i], &b = poly[(i + 1) % poly.size()];
                for (int j = 0; j < 3; j++)
                    c[j] += a[j] / (double)poly.size();
                for (double t : { 0.0, 0.5 }) {
                    double o = offs[pts.size() % 7] * tol.dist;
                    double d[3] = { g(rng), g(rng), g(rng) };
                    double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    bt::P3 q;
                    for (int j = 0; j < 3; j++)
                        q[j] = a[j] + t * (b[j] - a[j]) + o * d[j] / n;
                    pts.push_back(q);
                }
            }
            bt::P3 nrm = bt::cross(bt::sub(poly[1], poly[0]), bt::sub(poly[2], poly[0]));
            double n = std::sqrt(bt::dot(nrm, nrm));
            for (double o : offs)
                pts.push_back({ c[0] + o * tol.dist * nrm[0] / n, c[1] + o * tol.dist * nrm[1] / n,
                                c[2] + o * tol.dist * nrm[2] / n });
        }
        struct nmgregion *ra = nmg_mrsv(mm);
        struct shell *sa = NMG_LIST_FIRST(struct shell, &ra->s_hd);
        for (const bt::P3 &q : pts) {
            struct loopuse *lu = nmg_mlv(&sa->l.magic, nullptr, OT_UNSPEC);
            point_t p = { q[0], q[1], q[2] };
            nmg_vertex_gv(NMG_LIST_FIRST(struct vertexuse, &lu->down_hd)->v_p, p);
        }
        nmg_rebound(mm, &tol);
        lists[plain] = classify(mm, sa, sb, plain, false);
        const size_t n = (size_t)mm->maxindex;
        /* every point answered once (each loop and its mate), and all
         * three answers occur */
        int counts[4] = {};
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &sa->lu_hd)
        for (int k = 0; k < 4; k++)
            counts[k] += lists[plain][(size_t)k * n + (size_t)lu->l_p->index];
        EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], 2 * (int)pts.size());
        EXPECT_GT(counts[NMG_CLASS_AinB], 100);
        EXPECT_GT(counts[NMG_CLASS_AonBshared], 100);
        EXPECT_GT(counts[NMG_CLASS_AoutB], 100);
        std::printf("%s: %d in, %d on, %d out\n", plain ? "plain" : "hierarchy",
                    counts[NMG_CLASS_AinB] / 2, counts[NMG_CLASS_AonBshared] / 2,
                    counts[NMG_CLASS_AoutB] / 2);
        nmg_km(mm);
    }
    EXPECT_TRUE(lists[0] == lists[1]);
}

/* A classification cut short by a fatal error (shells never cut against
 * each other, so an edge runs from inside to outside) leaves nothing
 * behind that the next one on the thread would read: it answers as the
 * plain walk does. */
TEST_F(ClassSearch, AClassificationCutShortLeavesTheNextOneAlone)
{
    struct nmgregion *ra = nmg_mrsv(m), *rb = nmg_mrsv(m);
    struct shell *sa = NMG_LIST_FIRST(struct shell, &ra->s_hd);
    struct shell *sb = NMG_LIST_FIRST(struct shell, &rb->s_hd);
    ns::box(sa, 0, 0, 0, 1, &tol);
    ns::box(sb, 0.5, 0.25, 0.125, 1, &tol);
    nmg_rebound(m, &tol);
    char *cl[NMG_CLASSLIST_COUNT] = {};
    nmg_classlist_alloc(cl, m);
    m->manifolds = nmg_manifolds(m);
    std::string msg = fatal_of([&] { nmg_class_shells(sa, sb, cl, nullptr, &tol); });
    EXPECT_NE(msg.find("edge didn't get cut"), std::string::npos) << msg;
    nmg_classlist_free(cl);
    const std::vector<Pair> pairs = search_pairs();
    EXPECT_TRUE(class_lists(pairs[0], 0) == class_lists(pairs[0], 1));
    EXPECT_TRUE(class_lists(pairs[6], 0) == class_lists(pairs[6], 1));
}

TEST_F(ClassSearch, ClassListsAgreeWithThePlainWalk)
{
    int n = 0;
    for (const Pair &p : search_pairs()) {
        SCOPED_TRACE("pair " + std::to_string(n++));
        std::string plain = class_lists(p, 1);
        std::string fast = class_lists(p, 0);
        ASSERT_EQ(fast.size(), plain.size());
        EXPECT_TRUE(fast == plain);
        /* some element was classified at all */
        EXPECT_NE(plain.find('\1'), std::string::npos);
    }
}

/* Finer spheres, where most vertices lie far from the other surface and
 * take the class of a neighbour instead of casting rays: the class lists
 * are byte for byte the plain walk's, and the carrying did happen; against
 * a sphere with a face taken out (no solid to be on a side of) nothing is
 * carried and the lists still agree. */
TEST_F(ClassSearch, ClassesCarriedFromNeighboursAreThePointTestsAnswers)
{
    std::mt19937_64 rng(93);
    std::normal_distribution<double> g;
    const double dists[] = { 0.2, 0.35, 0.5, 0.65, 1.0, 1.25 };
    for (int k = 0; k < 6; k++) {
        Pair p{};
        p.kind = Pair::SPHERES;
        bt::random_rotation(rng, p.rot_a);
        bt::random_rotation(rng, p.rot_b);
        double d[3], n = 0;
        for (double &x : d) {
            x = g(rng);
            n += x * x;
        }
        double dist = dists[k];
        p.centre_b = { dist * d[0] / std::sqrt(n), dist * d[1] / std::sqrt(n),
                       dist * d[2] / std::sqrt(n) };
        p.segs_a = 14 + k % 3;
        p.segs_b = 12 + k % 4;
        SCOPED_TRACE("placement " + std::to_string(k));
        std::string plain = class_lists(p, 1);
        long before = nmg_class_carried_count();
        std::string fast = class_lists(p, 0);
        long carried = nmg_class_carried_count() - before;
        ASSERT_EQ(fast.size(), plain.size());
        EXPECT_TRUE(fast == plain);
        /* of the spheres' 1,000 and more vertices, the far ones are carried */
        EXPECT_GT(carried, 200);
    }
    /* the first placement with a face of A taken out after the cutting */
    rng.seed(93);
    Pair p{};
    p.kind = Pair::SPHERES;
    bt::random_rotation(rng, p.rot_a);
    bt::random_rotation(rng, p.rot_b);
    p.centre_b = { 0.2, 0.1, 0 };
    p.segs_a = 14;
    p.segs_b = 12;
    std::string lists[2];
    long carried = 0;
    for (int plain = 0; plain < 2; plain++) {
        struct model *mm = nmg_mm();
        struct nmgregion *ra, *rb;
        p.make(mm, &ra, &rb, &tol);
        struct shell *sa = NMG_LIST_FIRST(struct shell, &ra->s_hd);
        struct shell *sb = NMG_LIST_FIRST(struct shell, &rb->s_hd);
        nmg_rebound(mm, &tol);
        nmg_crackshells(sa, sb, nullptr, &tol);
        nmg_kfu(NMG_LIST_FIRST(struct faceuse, &sa->fu_hd));
        nmg_rebound(mm, &tol);
        long before = nmg_class_carried_count();
        lists[plain] = classify(mm, sb, sa, plain, false);
        if (!plain)
            carried = nmg_class_carried_count() - before;
        nmg_km(mm);
    }
    EXPECT_TRUE(lists[0] == lists[1]);
    EXPECT_EQ(carried, 0);
}

/* Chains of short wire edges from deep inside and far outside a box to
 * points a fraction of a tolerance to ten tolerances off a face: the far
 * vertices take their neighbours' classes, the ones near the face (on it,
 * to the point test) must not, and the lists are the plain walk's. */
TEST_F(ClassSearch, NoClassIsCarriedOntoAPointNearTheOtherSurface)
{
    std::string lists[2];
    long carried = 0;
    for (int plain = 0; plain < 2; plain++) {
        struct model *mm = nmg_mm();
        struct nmgregion *ra = nmg_mrsv(mm), *rb = nmg_mrsv(mm);
        struct shell *sa = NMG_LIST_FIRST(struct shell, &ra->s_hd);
        struct shell *sb = NMG_LIST_FIRST(struct shell, &rb->s_hd);
        ns::box(sb, 0, 0, 0, 1, &tol);
        nmg_model_fuse(mm, nullptr, &tol);
        for (double o : { 0.0, 0.3, 0.6, 0.95, 1.5, 3.0, 10.0 }) {
            for (double side : { -1.0, 1.0 }) {
                /* from z = 1 + side/2 towards the top face, ending o tol off it */
                double z0 = 1 + 0.5 * side, z1 = 1 + side * o * tol.dist;
                struct vertex *prev = nullptr;
                for (int i = 1; i <= 10; i++) {
                    double z = z0 + (z1 - z0) * i / 10.0;
                    struct edgeuse *eu = nmg_me(prev, nullptr, sa);
                    if (!prev)
                        at(eu->vu_p->v_p, 0.3 + 0.05 * o, 0.4, z0);
                    prev = eu->eumate_p->vu_p->v_p;
                    at(prev, 0.3 + 0.05 * o, 0.4, z);
                }
            }
        }
        nmg_rebound(mm, &tol);
        long before = nmg_class_carried_count();
        lists[plain] = classify(mm, sa, sb, plain, false);
        if (!plain)
            carried = nmg_class_carried_count() - before;
        const size_t n = (size_t)mm->maxindex;
        int on = 0;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &sa->eu_hd)
        on += lists[plain][(size_t)NMG_CLASS_AonBanti * n + (size_t)eu->vu_p->v_p->index];
        /* the ends within a tolerance of the face are on it, from both sides */
        EXPECT_GE(on, 6);
        nmg_km(mm);
    }
    EXPECT_TRUE(lists[0] == lists[1]);
    EXPECT_GT(carried, 50);
}

TEST_F(ClassSearch, BooleansAreTheSameModelsWithAndWithoutTheSearchAids)
{
    int n = 0, done = 0;
    for (const Pair &p : search_pairs()) {
        for (int op : kOps) {
            SCOPED_TRACE("pair " + std::to_string(n) + " op " + std::to_string(op));
            nmg_class_plain_loops = 1;
            std::string plain_class = boolean(p, op);
            nmg_isect_plain_loops = nmg_fuse_plain_loops = 1;
            std::string plain_all = boolean(p, op);
            nmg_class_plain_loops = nmg_isect_plain_loops = nmg_fuse_plain_loops = 0;
            std::string fast = boolean(p, op);
            EXPECT_TRUE(fast == plain_class);
            EXPECT_TRUE(fast == plain_all);
            done += fast != "failed";
        }
        n++;
    }
    /* the comparison is mostly of results, not of failures */
    EXPECT_GE(done, 3 * n * 3 / 4);
}

} // namespace
