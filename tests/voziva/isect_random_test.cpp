/*
 * isect_random_test.cpp: pairs of boxes in general position (turned and
 * shifted by a fixed-seed generator) cracked against each other, each
 * judged by the brute-force checks.
 */
#include <cmath>
#include <random>

#include "isect_check.h"
#include "isect_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_isect.h"
#include "voziva/nmg_shell.h"

namespace {

// Cracks 200 pairs of turned boxes and 200 pairs of grid boxes with nmg_crackshells and judges the
// results without knowing the expected topology. Each case builds its own model with two shells in
// one region, records both volumes, cracks, and then requires a valid model, no crack faults in
// either direction, closed shells and unchanged volumes. These checks are skipped when the crack
// ends in a fatal message, but the model is killed either way.
class IsectRandom : public NmgModel {};

/* A box of side size centred at c, turned by the unit quaternion q. */
static void turned_box(struct shell *s, const double c[3], double size, const double q[4],
                       const struct kn_tol *tol)
{
    // The topology comes first and the corners are placed afterwards, so the plane equations have
    // to wait until all eight have coordinates.
    ns::Box b;
    ns::box_faces(s, b);
    double w = q[0], x = q[1], y = q[2], z = q[3];
    // Rotation matrix of q, valid only for unit length; q = (1, 0, 0, 0) gives the identity.
    double R[3][3] = { { 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y) },
                       { 2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x) },
                       { 2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y) } };
    for (int i = 0; i < 8; i++) {
        // Bits 0, 1 and 2 of i choose the side in x, y and z: i = 5 gives (+0.5, -0.5, +0.5) times
        // size.
        double l[3] = { size * ((i & 1) - 0.5), size * (((i >> 1) & 1) - 0.5),
                        size * (((i >> 2) & 1) - 0.5) };
        point_t p;
        for (int k = 0; k < 3; k++)
            p[k] = c[k] + R[k][0] * l[0] + R[k][1] * l[1] + R[k][2] * l[2];
        nmg_vertex_gv(b.v[i], p);
    }
    for (int f = 0; f < 6; f++)
        nmg_fu_planeeqn(b.fu[f], tol);
}

TEST_F(IsectRandom, TurnedBoxesCrackIntoSharedTopology)
{
    // The fixed seed makes case k repeatable, as long as the order of the draws below is kept; an
    // added draw changes all later cases.
    std::mt19937 gen(20261227);
    std::uniform_real_distribution<double> u(-1, 1);
    const int cases = 200;
    for (int k = 0; k < cases; k++) {
        struct model *mm = nmg_mm();
        struct nmgregion *rr = nmg_mrsv(mm);
        struct shell *a = (struct shell *)rr->s_hd.forw;
        struct shell *b = nmg_msv(rr);
        double q1[4], q2[4];
        for (double *q : { q1, q2 }) {
            double n = 0;
            for (int i = 0; i < 4; i++)
                n += (q[i] = u(gen)) * q[i];
            // n is the squared length and stays fixed here, so the four components are divided by
            // the same root.
            for (int i = 0; i < 4; i++)
                q[i] /= std::sqrt(n);
        }
        // Box a has side 1 at the origin; b is shifted by up to 0.6 on each axis and has a side
        // between 0.5 and 1.1.
        double c1[3] = { 0, 0, 0 }, c2[3] = { 0.6 * u(gen), 0.6 * u(gen), 0.6 * u(gen) };
        turned_box(a, c1, 1.0, q1, &tol);
        turned_box(b, c2, 0.8 + 0.3 * u(gen), q2, &tol);
        nmg_rebound(mm, &tol);
        double va = ns::shell_volume(a), vb = ns::shell_volume(b);
        std::string msg = fatal_of([&] { nmg_crackshells(a, b, nullptr, &tol); });
        EXPECT_EQ(msg, "") << "case " << k;
        if (msg.empty()) {
            EXPECT_EQ(fatal_of([&] { nmg_vregion(mm); }), "") << k;
            EXPECT_EQ(ic::crack_faults(a, b, tol.dist), "") << "case " << k;
            EXPECT_EQ(ic::crack_faults(b, a, tol.dist), "") << "case " << k;
            EXPECT_EQ(nmg_check_closed_shell(a, &tol), 0) << k;
            EXPECT_EQ(nmg_check_closed_shell(b, &tol), 0) << k;
            // Moving all six unit faces by tol.dist changes the volume by about 6 * tol.dist. For
            // b the largest side, 1.1, gives a face area of 1.21.
            EXPECT_NEAR(ns::shell_volume(a), va, 6 * tol.dist) << k;
            EXPECT_NEAR(ns::shell_volume(b), vb, 6 * 1.21 * tol.dist) << k;
        }
        nmg_km(mm);
    }
}

/* Axis-aligned boxes on a coarse grid: shared planes, edges on faces,
 * corners on edges and faces, coplanar overlaps. */
TEST_F(IsectRandom, BoxesOnAGridCrackIntoSharedTopology)
{
    std::mt19937 gen(1227);
    std::uniform_int_distribution<int> g(0, 4);
    const int cases = 200;
    long made = 0;
    for (int k = 0; k < cases; k++) {
        struct model *mm = nmg_mm();
        struct nmgregion *rr = nmg_mrsv(mm);
        struct shell *a = (struct shell *)rr->s_hd.forw;
        struct shell *b = nmg_msv(rr);
        ns::Box ba, bb;
        ns::box_faces(a, ba);
        ns::box_faces(b, bb);
        int lo[3], hi[3];
        for (int i = 0; i < 3; i++) {
            // lo runs from 0 to 4 and the side from 1 to 3, so hi is at most 7. A lo of 4 puts b
            // against the far plane of a, which spans 0 to 4.
            lo[i] = g(gen);
            hi[i] = lo[i] + 1 + g(gen) % 3;
        }
        for (int i = 0; i < 8; i++) {
            point_t p = { 1.0 * (i & 1) * 4, 1.0 * ((i >> 1) & 1) * 4, 1.0 * ((i >> 2) & 1) * 4 };
            point_t q = { 0.0 + (i & 1 ? hi[0] : lo[0]), 0.0 + ((i >> 1) & 1 ? hi[1] : lo[1]),
                          0.0 + ((i >> 2) & 1 ? hi[2] : lo[2]) };
            nmg_vertex_gv(ba.v[i], p);
            nmg_vertex_gv(bb.v[i], q);
        }
        for (int f = 0; f < 6; f++) {
            nmg_fu_planeeqn(ba.fu[f], &tol);
            nmg_fu_planeeqn(bb.fu[f], &tol);
        }
        nmg_rebound(mm, &tol);
        double va = ns::shell_volume(a), vb = ns::shell_volume(b);
        std::string msg = fatal_of([&] { nmg_crackshells(a, b, nullptr, &tol); });
        // The six bounds are single digits, so they can be printed without separators and still be
        // read back to rebuild the failing box.
        EXPECT_EQ(msg, "") << "case " << k << " " << lo[0] << lo[1] << lo[2] << hi[0] << hi[1] << hi[2];
        if (msg.empty()) {
            // The statistics call names no shell, so it is made right after the crack it is meant
            // to describe.
            struct nmg_crack_stats st;
            nmg_crackshells_stats(&st);
            made += st.new_vertices;
            EXPECT_EQ(fatal_of([&] { nmg_vregion(mm); }), "") << k;
            EXPECT_EQ(ic::crack_faults(a, b, tol.dist), "") << "case " << k;
            EXPECT_EQ(ic::crack_faults(b, a, tol.dist), "") << "case " << k;
            EXPECT_EQ(nmg_check_closed_shell(a, &tol), 0) << k;
            EXPECT_EQ(nmg_check_closed_shell(b, &tol), 0) << k;
            // The corners are whole numbers and the cuts fall on grid planes, so rounding is the
            // only slack, unlike with the turned boxes.
            EXPECT_NEAR(ns::shell_volume(a), va, 1e-9) << k;
            EXPECT_NEAR(ns::shell_volume(b), vb, 1e-9) << k;
        }
        nmg_km(mm);
    }
    // Guards against a run in which the boxes hardly meet and the checks pass for nothing: the
    // cracks must make more than one new vertex per case on average.
    EXPECT_GT(made, cases);
}

} // namespace
