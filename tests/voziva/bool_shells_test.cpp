/*
 * bool_shells_test.cpp: booleans of box regions through the whole driver
 * (fuse, cut, classify, evaluate, clean up), judged by closed-form
 * volumes, closure, the verifier and random points against the set
 * operation on the boxes; the disjoint shortcut and the helpers.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bool_check.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "ku/ptbl.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_shell.h"

namespace {

// Helpers build boxes straight into the fixture's model m; tests that loop empty or replace m
// after each boolean, so one round's regions never reach the next.
class BoolShells : public NmgModel {
  protected:
    /* A region of m holding the box [lo, hi] as its one shell. */
    struct nmgregion *box_region(const double lo[3], const double hi[3])
    {
        struct nmgregion *r = nmg_mrsv(m);
        // nmg_mrsv hands back a region that already holds a shell, so the box goes into that one
        // instead of a second.
        struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
        add_box(s, lo, hi);
        return r;
    }
    // The order matters: box_faces fills b.v and b.fu, then the corners get coordinates, and only
    // then can plane equations be computed from them. A shell that already has faces just gains
    // six more.
    void add_box(struct shell *s, const double lo[3], const double hi[3])
    {
        ns::Box b;
        ns::box_faces(s, b);
        // Bits 0, 1 and 2 of the corner number choose hi over lo in x, y and z: corner 5 (binary
        // 101) is (hi x, lo y, hi z).
        for (int i = 0; i < 8; i++)
            at(b.v[i], (i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]);
        for (int f = 0; f < 6; f++)
            nmg_fu_planeeqn(b.fu[f], &tol);
    }
    void clear()
    {
        // Killing a region unlinks it, so the head's forw is read afresh each time; the list is
        // empty when the head points to itself.
        while (m->r_hd.forw != &m->r_hd)
            nmg_kr((struct nmgregion *)m->r_hd.forw);
    }
};

TEST_F(BoolShells, BoxPairsGiveTheirClosedFormResults)
{
    // The last three numbers are the volumes of union, intersection and A minus B. For the first
    // case the overlap is 0.5 * 0.75 * 0.875 = 0.328125, so the union is 2 - 0.328125 = 1.671875
    // and the difference 1 - 0.328125 = 0.671875.
    const bc::BoxCase cases[] = {
        { "corners overlapping", { 0, 0, 0 }, { 1, 1, 1 }, { 0.5, 0.25, 0.125 },
          { 1.5, 1.25, 1.125 }, { 1.671875, 0.328125, 0.671875 } },
        { "the same box twice", { 0, 0, 0 }, { 1, 1, 1 }, { 0, 0, 0 }, { 1, 1, 1 }, { 1, 1, 0 } },
        { "shared face", { 0, 0, 0 }, { 1, 1, 1 }, { 1, 0, 0 }, { 2, 1, 1 }, { 2, 0, 1 } },
        { "part of a face", { 0, 0, 0 }, { 2, 2, 1 }, { 0.5, 0.5, 1 }, { 1.5, 1.5, 2 },
          { 5, 0, 4 } },
        { "shared planes", { 0, 0, 0 }, { 1, 1, 1 }, { 0.5, 0.25, 0 }, { 1.5, 0.75, 1 },
          { 1.25, 0.25, 0.75 } },
        { "a shared edge", { 0, 0, 0 }, { 1, 1, 1 }, { 1, 1, 0 }, { 2, 2, 1 }, { 2, 0, 1 } },
        { "a shared corner", { 0, 0, 0 }, { 1, 1, 1 }, { 1, 1, 1 }, { 2, 2, 2 }, { 2, 0, 1 } },
        { "nested", { 0, 0, 0 }, { 3, 3, 3 }, { 1, 1, 1 }, { 2, 2, 2 }, { 27, 1, 26 } },
        { "corner inside", { 0, 0, 0 }, { 2, 2, 2 }, { 0, 0, 0 }, { 1, 1, 1 }, { 8, 1, 7 } },
        { "overlap of ten tolerances", { 0, 0, 0 }, { 1, 1, 1 }, { 1 - 5e-3, 0, 0 },
          { 2 - 5e-3, 1, 1 }, { 2 - 5e-3, 5e-3, 1 - 5e-3 } },
        { "apart", { 0, 0, 0 }, { 1, 1, 1 }, { 3, 0, 0 }, { 4, 1, 1 }, { 2, 0, 1 } },
    };
    // Index k picks both the operation and its expected volume, so this order must match the one
    // in vol.
    const int opers[3] = { NMG_BOOL_ADD, NMG_BOOL_ISECT, NMG_BOOL_SUB };
    for (const auto &c : cases) {
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(opers[k]));
            // The boolean reworks its input regions, so both boxes are built anew for each
            // operation.
            struct nmgregion *ra = box_region(c.alo, c.ahi);
            struct nmgregion *rb = box_region(c.blo, c.bhi);
            struct nmgregion *res = nmg_do_bool(ra, rb, opers[k], nullptr, &tol);
            check("after the boolean");
            // Exact comparison works because empty results are written as literal zeros in the
            // table. An empty result must come back as null with no region left in m, which is why
            // this path needs no clear().
            if (c.vol[k] == 0) {
                EXPECT_EQ(res, nullptr);
                EXPECT_TRUE(ku_list_is_empty(&m->r_hd));
                continue;
            }
            // The result is A's own region; rb is not touched again after the call.
            ASSERT_EQ(res, ra);
            // Only the first shell is measured below, so a second one would escape the checks.
            // Even two boxes that lie apart must end up in one shell, with volume 2.
            ASSERT_EQ(ku_list_len(&ra->s_hd), 1u);
            const struct shell *s = NMG_LIST_FIRST(struct shell, &ra->s_hd);
            EXPECT_NEAR(ns::shell_volume(s), c.vol[k], 1e-9);
            EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
            // No wire edges may be left loose in the shell beside its faces.
            EXPECT_TRUE(ku_list_is_empty(&s->eu_hd));
            EXPECT_EQ(bc::wrong_points(s, c, opers[k]), 0);
            clear();
        }
    }
}

TEST_F(BoolShells, EveryShellOfARegionTakesPart)
{
    /* B holds two boxes: both are cut out of A */
    const double alo[3] = { 0, 0, 0 }, ahi[3] = { 4, 1, 1 };
    // Both cutters reach one unit beyond A in y and z, so they pass right through it and share
    // none of its planes there.
    const double b1lo[3] = { 0.5, -1, -1 }, b1hi[3] = { 1.5, 2, 2 };
    const double b2lo[3] = { 2.5, -1, -1 }, b2hi[3] = { 3.5, 2, 2 };
    struct nmgregion *ra = box_region(alo, ahi);
    struct nmgregion *rb = box_region(b1lo, b1hi);
    struct shell *extra = nmg_msv(rb);
    add_box(extra, b2lo, b2hi);
    struct nmgregion *res = nmg_do_bool(ra, rb, NMG_BOOL_SUB, nullptr, &tol);
    check("after the boolean");
    ASSERT_EQ(res, ra);
    const struct shell *s = NMG_LIST_FIRST(struct shell, &ra->s_hd);
    // A has volume 4 and each cutter takes a 1 x 1 x 1 piece, leaving 0.5 + 1 + 0.5 = 2. If one
    // shell of B were ignored, 3 would remain.
    EXPECT_NEAR(ns::shell_volume(s), 2.0, 1e-9);
    EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
}

TEST_F(BoolShells, OpposedLoopsOfOneShellAreRemovedWithTheirFaces)
{
    /* two boxes in one shell touching at x = 1: the touching faces run
     * through the same vertices in opposite directions */
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    ns::Box a, b;
    ns::box_faces(s, a);
    // Odd corners of a lie at its high x, even corners of b at its low x. Setting these before
    // box_faces makes b's faces run through a's vertices; equal coordinates on separate vertices
    // would not give the loops a shared vertex to be matched by.
    b.v[0] = a.v[1];
    b.v[2] = a.v[3];
    b.v[4] = a.v[5];
    b.v[6] = a.v[7];
    ns::box_faces(s, b);
    for (int i = 0; i < 8; i++) {
        at(a.v[i], i & 1, (i >> 1) & 1, (i >> 2) & 1);
        // Only b's odd corners need placing, since its even ones are a's vertices and already
        // stand at x = 1.
        if (i & 1)
            at(b.v[i], 2, (i >> 1) & 1, (i >> 2) & 1);
    }
    for (int f = 0; f < 6; f++) {
        nmg_fu_planeeqn(a.fu[f], &tol);
        nmg_fu_planeeqn(b.fu[f], &tol);
    }
    EXPECT_EQ(ns::face_count(s), 12);
    nmg_kill_opposed_loops(s);
    check("after the kill");
    // One touching face of each box goes, 12 - 2 = 10, leaving the outer skin of a 2 x 1 x 1
    // block.
    EXPECT_EQ(ns::face_count(s), 10);
    EXPECT_NEAR(ns::shell_volume(s), 2.0, 1e-12);
}

TEST_F(BoolShells, AnOpenBoxHasDanglingFacesAndOpenEdges)
{
    const double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 1, 1 };
    struct nmgregion *r = box_region(lo, hi);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    EXPECT_EQ(nmg_count_dangling_faces(&r->l.magic, nullptr, nullptr), 0);
    EXPECT_EQ(nmg_plot_open_edges(&r->l.magic, "open", nullptr), 0);
    // Without one of the six faces, its four neighbours each have an edge with no partner. The
    // opposite face shares no edge with the lost one, so the count is 4 and not 5.
    nmg_kfu(NMG_LIST_FIRST(struct faceuse, &s->fu_hd));
    EXPECT_EQ(nmg_count_dangling_faces(&r->l.magic, nullptr, nullptr), 4);
    EXPECT_EQ(nmg_plot_open_edges(&r->l.magic, "open", nullptr), 4);
}

} // namespace

namespace {

/* A box on the 1/8 grid of [0, 2]^3, at least 1/8 on each side. */
void grid_box(std::mt19937_64 &rng, double lo[3], double hi[3])
{
    for (int i = 0; i < 3; i++) {
        int a = (int)(rng() % 16), b = (int)(rng() % 16);
        // Equal draws would give a flat box. Bumping b keeps the side at 1/8 or more and is the
        // only way to reach 16: a = b = 15 gives [1.875, 2].
        if (a == b)
            b = a + 1;
        // Eighths are exact in binary, so coordinates that coincide between two boxes are equal to
        // the last bit.
        lo[i] = std::min(a, b) / 8.0;
        hi[i] = std::max(a, b) / 8.0;
    }
}

double overlap(const double alo[3], const double ahi[3], const double blo[3], const double bhi[3])
{
    double v = 1;
    for (int i = 0; i < 3; i++)
        v *= std::max(0.0, std::min(ahi[i], bhi[i]) - std::max(alo[i], blo[i]));
    return v;
}

double vol(const double lo[3], const double hi[3])
{
    return (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
}

/* Grid-aligned pairs force coincident faces, edges and corners: each
 * result is checked against the boxes' products of overlaps and random
 * points; a fatal error counts as a failure. */
TEST_F(BoolShells, RandomGridBoxPairsMatchTheirOverlaps)
{
    // The fixed seed, with the raw engine output reduced by %, gives the same 200 pairs on each
    // run.
    std::mt19937_64 rng(2027);
    const int opers[3] = { NMG_BOOL_ADD, NMG_BOOL_ISECT, NMG_BOOL_SUB };
    int ok = 0, total = 0;
    for (int n = 0; n < 200; n++) {
        bc::BoxCase c = {};
        c.name = "grid";
        grid_box(rng, c.alo, c.ahi);
        grid_box(rng, c.blo, c.bhi);
        double va = vol(c.alo, c.ahi), vb = vol(c.blo, c.bhi), vi = overlap(c.alo, c.ahi, c.blo, c.bhi);
        c.vol[0] = va + vb - vi;
        c.vol[1] = vi;
        c.vol[2] = va - vi;
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE("pair " + std::to_string(n) + " op " + std::to_string(opers[k]));
            total++;
            struct nmgregion *ra = box_region(c.alo, c.ahi);
            struct nmgregion *rb = box_region(c.blo, c.bhi);
            struct nmgregion *res = nullptr;
            // res is captured by reference and stays null if the boolean stops with a fatal error;
            // an empty message means it ran to its end.
            std::string msg = fatal_of([&] { res = nmg_do_bool(ra, rb, opers[k], nullptr, &tol); });
            EXPECT_EQ(msg, "");
            if (!msg.empty()) {
                // A boolean stopped halfway may leave the model inconsistent, so the whole model
                // is replaced instead of being emptied region by region.
                nmg_km(m);
                m = nmg_mm();
                continue;
            }
            bool good;
            // Volumes here are multiples of 1/512, about 0.002, so this threshold only separates
            // empty results from real ones.
            if (c.vol[k] < 1e-12) {
                good = res == nullptr;
            } else {
                const struct shell *s = res ? NMG_LIST_FIRST(struct shell, &res->s_hd) : nullptr;
                // The test of s comes first so that a null result fails the check without being
                // dereferenced.
                good = s && std::fabs(ns::shell_volume(s) - c.vol[k]) < 1e-9 &&
                       nmg_check_closed_shell(s, &tol) == 0 && bc::wrong_points(s, c, opers[k]) <= 0;
            }
            EXPECT_TRUE(good);
            ok += good;
            clear();
        }
    }
    // The summary is for information only; the verdict comes from the expectations in the loop.
    std::printf("grid box pairs: %d of %d booleans succeeded\n", ok, total);
}

/* A dump of every vertex and face plane in structure-index order. */
std::string dump(const struct model *m)
{
    std::string out;
    struct ku_ptbl t;
    nmg_vertex_tabulate(&t, &m->magic, nullptr);
    char buf[160];
    std::vector<const struct vertex *> vs;
    for (int64_t i = 0; i < t.end; i++)
        vs.push_back((const struct vertex *)t.buffer[i]);
    // The pointers were copied out and the structures belong to the model, so the table can be
    // freed here and t used again for the faces.
    ku_ptbl_free(&t);
    // Sorting by index rather than address keeps the text independent of where the allocator
    // placed things.
    std::sort(vs.begin(), vs.end(), [](auto a, auto b) { return a->index < b->index; });
    for (const auto *v : vs) {
        // Each vertex needs geometry here, as each face needs a plane below; neither pointer is
        // tested.
        const fastf_t *p = v->vg_p->coord;
        // Seventeen significant digits tell any two different doubles apart, so a change in the
        // last bit shows up in the dump.
        std::snprintf(buf, sizeof buf, "v%d %.17g %.17g %.17g\n", v->index, p[0], p[1], p[2]);
        out += buf;
    }
    nmg_face_tabulate(&t, &m->magic, nullptr);
    std::vector<const struct face *> fs;
    for (int64_t i = 0; i < t.end; i++)
        fs.push_back((const struct face *)t.buffer[i]);
    ku_ptbl_free(&t);
    std::sort(fs.begin(), fs.end(), [](auto a, auto b) { return a->index < b->index; });
    for (const auto *f : fs) {
        const fastf_t *N = f->g.plane_p->N;
        std::snprintf(buf, sizeof buf, "f%d %d %.17g %.17g %.17g %.17g\n", f->index, f->flip, N[0],
                      N[1], N[2], N[3]);
        out += buf;
    }
    return out;
}

TEST_F(BoolShells, IdenticalInputsGiveIdenticalResults)
{
    const double alo[3] = { 0, 0, 0 }, ahi[3] = { 1, 1, 1 };
    const double blo[3] = { 0.5, 0.25, 0.125 }, bhi[3] = { 1.5, 1.25, 1.125 };
    std::string first;
    // These blocks stay allocated until all runs are done; freeing one earlier could let the next
    // run get the same addresses again.
    std::vector<void *> junk;
    for (int run = 0; run < 3; run++) {
        /* shift the allocator between runs */
        junk.push_back(std::malloc(64 + 1000 * run));
        struct nmgregion *ra = box_region(alo, ahi);
        struct nmgregion *rb = box_region(blo, bhi);
        ASSERT_NE(nmg_do_bool(ra, rb, NMG_BOOL_ADD, nullptr, &tol), nullptr);
        // The dump includes the indices, so numbering as well as geometry must repeat after
        // clear().
        std::string d = dump(m);
        if (run == 0)
            first = d;
        else
            EXPECT_EQ(d, first) << "run " << run;
        clear();
    }
    for (void *p : junk)
        std::free(p);
}

} // namespace

namespace {

/* Turned pairs: B is A's unit cube turned about a random axis through its
 * centre and moved; the three results must satisfy inclusion-exclusion
 * and hold exactly the random points the set operation says. */
TEST_F(BoolShells, TurnedBoxPairsAgreeWithEachOtherAndWithPoints)
{
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> u(-1, 1);
    int ok = 0, total = 0;
    for (int n = 0; n < 200; n++) {
        double ax[3] = { u(rng), u(rng), u(rng) };
        double len = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
        // The rotation formula below holds only for an axis of unit length.
        for (double &x : ax)
            x /= len;
        // off is B's centre, between -0.1 and 1.1 on each axis. That is at most about 0.17 from A,
        // less than the 0.5 from B's centre to its faces, so the cubes overlap in each pair.
        double ang = u(rng) * M_PI, off[3] = { 0.5 + 0.6 * u(rng), 0.5 + 0.6 * u(rng),
                                                0.5 + 0.6 * u(rng) };
        double c = std::cos(ang), sn = std::sin(ang), R[3][3];
        // Rodrigues' formula: this loop sets the symmetric part, the two lines after it add the
        // sine part. For a quarter turn about z, R[1][0] = 1 and R[0][1] = -1, taking x to y.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                R[i][j] = (i == j ? c : 0) + (1 - c) * ax[i] * ax[j];
        R[0][1] -= sn * ax[2], R[0][2] += sn * ax[1], R[1][0] += sn * ax[2];
        R[1][2] -= sn * ax[0], R[2][0] -= sn * ax[1], R[2][1] += sn * ax[0];
        auto turned = [&](const double q[3], double out[3]) {
            for (int i = 0; i < 3; i++)
                out[i] = off[i] + R[i][0] * (q[0] - 0.5) + R[i][1] * (q[1] - 0.5) + R[i][2] * (q[2] - 0.5);
        };
        // The inverse of turned: a rotation's inverse is its transpose, hence R[j][i] here, and
        // each t is a coordinate in B's own unit cube.
        auto in_b = [&](const double p[3]) {
            for (int i = 0; i < 3; i++) {
                double t = 0.5 + R[0][i] * (p[0] - off[0]) + R[1][i] * (p[1] - off[1]) + R[2][i] * (p[2] - off[2]);
                if (t < 0 || t > 1)
                    return false;
            }
            return true;
        };
        double vols[3] = {};
        bool good = true;
        const int opers[3] = { NMG_BOOL_ADD, NMG_BOOL_ISECT, NMG_BOOL_SUB };
        for (int k = 0; k < 3; k++) {
            const double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 1, 1 };
            struct nmgregion *ra = box_region(lo, hi);
            struct nmgregion *rb = nmg_mrsv(m);
            ns::Box b;
            ns::box_faces(NMG_LIST_FIRST(struct shell, &rb->s_hd), b);
            for (int i = 0; i < 8; i++) {
                double q[3] = { (double)(i & 1), (double)((i >> 1) & 1), (double)((i >> 2) & 1) }, p[3];
                turned(q, p);
                at(b.v[i], p[0], p[1], p[2]);
            }
            for (int f = 0; f < 6; f++)
                nmg_fu_planeeqn(b.fu[f], &tol);
            struct nmgregion *res = nullptr;
            std::string msg = fatal_of([&] { res = nmg_do_bool(ra, rb, opers[k], nullptr, &tol); });
            if (!msg.empty()) {
                good = false;
                nmg_km(m);
                m = nmg_mm();
                continue;
            }
            const struct shell *s = res ? NMG_LIST_FIRST(struct shell, &res->s_hd) : nullptr;
            vols[k] = s ? ns::shell_volume(s) : 0;
            if (s && nmg_check_closed_shell(s, &tol) != 0)
                good = false;
            // Seeding with n tests all three operations of a pair at the same points. The range
            // covers both cubes, as B's corners lie within 0.87 of its centre and so between about
            // -0.97 and 1.97.
            std::mt19937_64 prng(n);
            std::uniform_real_distribution<double> pu(-1, 2.5);
            for (int t = 0; t < 200 && good; t++) {
                double p[3] = { pu(prng), pu(prng), pu(prng) };
                double lo3[3] = { 0, 0, 0 }, hi3[3] = { 1, 1, 1 };
                // Near a surface, a shift within tolerance could change the right answer, so such
                // points are skipped.
                if (bc::box_surface_dist(p, lo3, hi3) < 5e-3)
                    continue;
                double q[3];
                for (int i = 0; i < 3; i++)
                    q[i] = 0.5 + R[0][i] * (p[0] - off[0]) + R[1][i] * (p[1] - off[1]) + R[2][i] * (p[2] - off[2]);
                // Turning and moving keep distances, so the distance to B can be measured in B's
                // frame against the same unit cube.
                if (bc::box_surface_dist(q, lo3, hi3) < 5e-3)
                    continue;
                bool ia = bc::in_box(p, lo3, hi3), ib = in_b(p);
                bool want = k == 0 ? (ia || ib) : k == 1 ? (ia && ib) : (ia && !ib);
                // The winding number must be 1 inside and 0 outside, so a region covered twice or
                // inside out fails too.
                double w = s ? bc::winding(s, p) : 0;
                if (std::fabs(w - (want ? 1 : 0)) > 1e-6)
                    good = false;
            }
            clear();
        }
        /* unit cubes: |A u B| + |A n B| = 2 and |A - B| = 1 - |A n B| */
        double slack = 2 * tol.dist * 12;
        // This ties the three results together without knowing the overlap: if the intersection is
        // 0.3, the union must be 1.7 and the difference 0.7.
        if (std::fabs(vols[0] + vols[1] - 2) > slack || std::fabs(vols[2] - (1 - vols[1])) > slack)
            good = false;
        EXPECT_TRUE(good) << "pair " << n;
        ok += good;
        total++;
    }
    std::printf("turned box pairs: %d of %d succeeded\n", ok, total);
}

} // namespace
