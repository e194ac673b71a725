// Matrix and vector routines: products and inverses against hand-computed
// and multiplied-back truth, rotations against closed forms, and the exact
// boundaries of the comparisons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "kn/mat.h"
#include "ku/malloc.h"
#include "kn_test_support.h"

using kntest::DebugBits;
using kntest::LogCapture;
using kntest::raises_fatal;

namespace {

// Plain reference product, independent of the library.
void ref_mul(mat_t o, const mat_t a, const mat_t b)
{
    // Each element of o is stored as soon as it is summed, while a and b are still being read, so
    // o must be a separate array from both.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double s = 0;
            for (int k = 0; k < 4; k++)
                s += a[r * 4 + k] * b[k * 4 + c];
            o[r * 4 + c] = s;
        }
}

// Folds the 16 absolute differences into the largest one, so a caller can bound a whole product
// with a single comparison against kn_mat_identity.
double max_diff_from_identity(const mat_t m)
{
    double worst = 0;
    for (int i = 0; i < 16; i++)
        worst = std::fmax(worst, std::fabs(m[i] - kn_mat_identity[i]));
    return worst;
}

// The generator is taken by reference, so successive calls continue one sequence and yield
// different matrices. Callers seed it with constants, which keeps their samples repeatable from
// run to run.
void random_matrix(std::mt19937 &rng, mat_t m)
{
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    for (int i = 0; i < 16; i++)
        m[i] = u(rng);
}

void xform_point(point_t o, const mat_t m, const point_t p)
{
    KN_MAT4X3PNT(o, m, p);
}

} // namespace

TEST(KnVecUnitize, KeepsNearUnitChangesOthersZeroesTiny)
{
    // squared length within 2^-23 of one: untouched, bit for bit
    vect_t v = { 1.0 + 5e-8, 0.0, 0.0 };
    vect_t orig;
    // kn_vec_unitize works in place, so the input is saved first for the bitwise comparison.
    // Squaring 1 + 5e-8 gives about 1 + 1.0e-7, inside the band of 2^-23, about 1.19e-7.
    KN_VMOVE(orig, v);
    kn_vec_unitize(v);
    EXPECT_EQ(0, std::memcmp(v, orig, sizeof(v)));

    // just outside the band: scaled to unit length
    vect_t w = { 1.0 + 1e-7, 0.0, 0.0 }; // squared ~ 1 + 2e-7
    kn_vec_unitize(w);
    EXPECT_DOUBLE_EQ(1.0, w[0]);

    // 9 + 16 + 144 = 169, so the length is exactly 13 and the expected components are plain
    // fractions.
    vect_t g = { 3.0, -4.0, 12.0 };
    kn_vec_unitize(g);
    EXPECT_NEAR(3.0 / 13.0, g[0], 1e-16);
    EXPECT_NEAR(-4.0 / 13.0, g[1], 1e-16);
    EXPECT_NEAR(12.0 / 13.0, g[2], 1e-16);

    // length below 2^-52 becomes zero; just above it is scaled
    vect_t t = { 2e-16, 0.0, 0.0 };
    // 2^-52 is about 2.22e-16, so the lengths 2e-16 and 3e-16 lie on either side of the cutoff.
    kn_vec_unitize(t);
    EXPECT_EQ(0.0, t[0]);
    vect_t t2 = { 3e-16, 0.0, 0.0 };
    kn_vec_unitize(t2);
    EXPECT_DOUBLE_EQ(1.0, t2[0]);
}

TEST(KnMatMul, HandComputedProductAndOrderOfApplication)
{
    mat_t a, b, out, want;
    for (int i = 0; i < 16; i++) {
        a[i] = i + 1;
        // The periods 3 and 5 do not line up with the row length of 4, so b has no symmetry that
        // could hide swapped indices. Its entries are multiples of 0.5, which doubles hold
        // exactly.
        b[i] = (i % 3) - 1.5 * (i % 5);
    }
    kn_mat_mul(out, a, b);
    ref_mul(want, a, b);
    for (int i = 0; i < 16; i++)
        EXPECT_DOUBLE_EQ(want[i], out[i]) << i;
    // row 0 of a times column 0 of b, written out: 1*-1.5... by hand
    double r0c0 = 1 * b[0] + 2 * b[4] + 3 * b[8] + 4 * b[12];
    // With b[0] = 0, b[4] = -5, b[8] = -2.5 and b[12] = -3 the sum is 0 - 10 - 7.5 - 12 = -29.5.
    EXPECT_DOUBLE_EQ(r0c0, out[0]);

    // translate * scale applies the scale first
    mat_t tr, sc, ts;
    std::memcpy(tr, kn_mat_identity, sizeof(mat_t));
    tr[3] = 10.0;
    std::memcpy(sc, kn_mat_identity, sizeof(mat_t));
    sc[0] = 2.0;
    // The point x = 1 becomes 1 * 2 + 10 = 12. The opposite order would give (1 + 10) * 2 = 22, so
    // the result tells the two apart.
    kn_mat_mul(ts, tr, sc);
    point_t p = { 1.0, 0.0, 0.0 }, q;
    xform_point(q, ts, p);
    EXPECT_DOUBLE_EQ(12.0, q[0]);
}

TEST(KnMatMul, Mul4AllowsAliasing)
{
    std::mt19937 rng(7);
    mat_t a, b, c, d, ab, cd, want;
    random_matrix(rng, a);
    random_matrix(rng, b);
    random_matrix(rng, c);
    random_matrix(rng, d);
    ref_mul(ab, a, b);
    ref_mul(cd, c, d);
    // The reference has to be finished before kn_mat_mul4 runs, because that call overwrites a. It
    // is grouped as (a b)(c d).
    ref_mul(want, ab, cd);
    kn_mat_mul4(a, a, b, c, d); // out is the first input
    // The tolerance has a relative part for large elements and an absolute floor for elements that
    // cancel to nearly zero.
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(want[i], a[i], 1e-9 * std::fabs(want[i]) + 1e-9) << i;
}

TEST(KnMatTranspose, SwapsRowsAndColumns)
{
    mat_t a, t;
    // Sixteen distinct values make any misplaced element visible.
    for (int i = 0; i < 16; i++)
        a[i] = i;
    kn_mat_transpose(t, a);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(a[c * 4 + r], t[r * 4 + c]);
}

TEST(KnMatDup, IsAnIndependentCopy)
{
    mat_t a;
    for (int i = 0; i < 16; i++)
        a[i] = 0.5 * i;
    // The copy is heap storage that the caller owns, released below with ku_free. The ASSERT
    // leaves the test before a null result could be read.
    matp_t d = kn_mat_dup(a);
    ASSERT_NE(nullptr, d);
    // The cast turns the array into a plain pointer, so this compares addresses; the memcmp that
    // follows compares contents.
    EXPECT_NE(static_cast<fastf_t *>(a), d);
    EXPECT_EQ(0, std::memcmp(a, d, sizeof(mat_t)));
    ku_free(d, "mat_t");
}

TEST(KnMatInverse, RandomMatricesMultiplyBackToIdentity)
{
    std::mt19937 rng(12345);
    double worst = 0;
    for (int n = 0; n < 200; n++) {
        mat_t m, inv, prod1, prod2;
        random_matrix(rng, m);
        // Entries reach 10 in magnitude, so a determinant below 1 means a nearly singular sample
        // whose rounding error would swamp the 1e-9 limit checked after the loop.
        if (std::fabs(kn_mat_det4(m)) < 1.0)
            continue; // keep to well-conditioned samples
        ASSERT_EQ(1, kn_mat_inverse(inv, m));
        ref_mul(prod1, m, inv);
        // The inverse is checked from both sides, M * inv and inv * M, and both feed the same
        // worst value.
        ref_mul(prod2, inv, m);
        worst = std::fmax(worst, max_diff_from_identity(prod1));
        worst = std::fmax(worst, max_diff_from_identity(prod2));
    }
    EXPECT_LT(worst, 1e-9) << "worst |M*inv(M) - I| element " << worst;
}

TEST(KnMatInverse, NeedsPivotingAcrossColumns)
{
    // zero on the diagonal everywhere: every step exchanges columns
    const mat_t perm = {
        0, 0, 0, 2, 0, 0, 3, 0, 4, 0, 0, 0, 0, 5, 0, 0,
    };
    mat_t inv, prod;
    ASSERT_EQ(1, kn_mat_inverse(inv, perm));
    ref_mul(prod, perm, inv);
    EXPECT_LT(max_diff_from_identity(prod), 1e-15);
    // the inverse of a scaled permutation is exact
    EXPECT_DOUBLE_EQ(0.25, inv[2]);
    // An entry v at row r, column c of perm turns into 1/v at row c, column r. The 2 at row 0,
    // column 3 therefore gives 0.5 at row 3, column 0, which is index 12.
    EXPECT_DOUBLE_EQ(0.5, inv[12]);
    EXPECT_DOUBLE_EQ(1.0 / 3.0, inv[9]);
    EXPECT_DOUBLE_EQ(0.2, inv[7]);

    // a rigid motion with a global scale: inverse rotates back and shrinks
    mat_t rot, minv, p2;
    // The rotation is built first, since kn_mat_angles writes the matrix; translation and global
    // scale are then put into elements 3, 7, 11 and 15.
    kn_mat_angles(rot, 30, -45, 110);
    rot[3] = 5;
    rot[7] = -7;
    rot[11] = 2;
    rot[15] = 0.5;
    ASSERT_EQ(1, kn_mat_inverse(minv, rot));
    ref_mul(p2, minv, rot);
    EXPECT_LT(max_diff_from_identity(p2), 1e-14);
}

TEST(KnMatInverse, IdentitySingularAndInPlace)
{
    mat_t out;
    ASSERT_EQ(1, kn_mat_inverse(out, kn_mat_identity));
    EXPECT_EQ(0, std::memcmp(out, kn_mat_identity, sizeof(mat_t)));

    mat_t sing;
    std::memcpy(sing, kn_mat_identity, sizeof(mat_t));
    sing[0] = 0.0; // first row all zero
    // kn_mat_inverse reports a singular matrix through its return value, 1 for success and 0 for
    // failure, whereas kn_mat_inv treats the same condition as fatal.
    EXPECT_EQ(0, kn_mat_inverse(out, sing));

    // rank 3: row 3 = row 0 + row 1
    mat_t rank3 = { 1, 2, 3, 4, 0, 1, 5, 6, 7, 0, 1, 8, 1, 3, 8, 10 };
    // No row is zero here. The dependency, for example 1 + 0 = 1 and 2 + 1 = 3, shows up only when
    // rows are combined.
    EXPECT_EQ(0, kn_mat_inverse(out, rank3));

    std::mt19937 rng(99);
    mat_t m, sep;
    random_matrix(rng, m);
    // The separate result is taken first because the next call replaces m with its own inverse.
    // The memcmp then requires the in-place result to match bit for bit.
    ASSERT_EQ(1, kn_mat_inverse(sep, m));
    ASSERT_EQ(1, kn_mat_inverse(m, m));
    EXPECT_EQ(0, std::memcmp(sep, m, sizeof(mat_t)));
}

TEST(KnMatInv, SingularIsFatalAndLogsUnderMathDebug)
{
    mat_t out, sing;
    std::memset(sing, 0, sizeof(sing));
    EXPECT_EQ("kn_mat_inv: singular matrix\n",
              kntest::fatal_message([&] { kn_mat_inv(out, sing); }));

    // The capture starts after the first fatal call, so the text found below must come from the
    // call made with the debug bit set.
    LogCapture log;
    {
        // The inner block limits the debug bit to this one call; the log is examined after the
        // bits object is gone.
        DebugBits bits(KU_DEBUG_MATH);
        EXPECT_TRUE(raises_fatal([&] { kn_mat_inv(out, sing); }));
    }
    EXPECT_NE(std::string::npos, log.text().find("kn_mat_inv:  error!"));
    EXPECT_NE(std::string::npos, log.text().find("MATRIX singular matrix:"));

    // On x this matrix maps x to 2x + 1, so the inverse is 0.5x - 0.5. That gives the 0.5 at index
    // 0 and the -0.5 at index 3.
    mat_t m = { 2, 0, 0, 1, 0, 4, 0, 2, 0, 0, 8, 3, 0, 0, 0, 1 };
    EXPECT_FALSE(raises_fatal([&] { kn_mat_inv(out, m); }));
    EXPECT_DOUBLE_EQ(0.5, out[0]);
    EXPECT_DOUBLE_EQ(-0.5, out[3]);
}

TEST(KnMatDet4, AgreesWithIndependentValues)
{
    // triangular: product of the diagonal
    mat_t tri = { 2, 7, -3, 4, 0, -1, 5, 8, 0, 0, 3, 6, 0, 0, 0, 0.5 };
    // 2 * -1 * 3 * 0.5 = -3; the entries above the diagonal must not contribute.
    EXPECT_DOUBLE_EQ(-3.0, kn_mat_det4(tri));
    // a single column exchange flips the sign
    mat_t swp = { 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    EXPECT_DOUBLE_EQ(-1.0, kn_mat_det4(swp));
    // rotations have determinant one; det(AB) = det(A) det(B)
    mat_t r, a, b, ab;
    kn_mat_angles(r, 10, 20, 30);
    EXPECT_NEAR(1.0, kn_mat_det4(r), 1e-15);
    std::mt19937 rng(3);
    random_matrix(rng, a);
    random_matrix(rng, b);
    ref_mul(ab, a, b);
    double want = kn_mat_det4(a) * kn_mat_det4(b);
    // The determinant is of fourth degree in entries up to 10 and can be large, so the tolerance
    // is relative to the expected value.
    EXPECT_NEAR(want, kn_mat_det4(ab), 1e-10 * std::fabs(want));
}

TEST(KnMatIsIdentity, ExactBitComparison)
{
    mat_t m;
    std::memcpy(m, kn_mat_identity, sizeof(mat_t));
    EXPECT_EQ(1, kn_mat_is_identity(m));
    // -0.0 equals 0.0 in a numeric comparison but differs in its sign bit, so this shows that bits
    // are compared and not values.
    m[1] = -0.0;
    EXPECT_EQ(0, kn_mat_is_identity(m));
    // The plain zero is put back so that element 15 alone can cause the next rejection.
    m[1] = 0.0;
    // Doubles just above 1 are 2^-52, about 2.2e-16, apart. Adding 2e-16 rounds to the next one,
    // whereas 1e-16 would have rounded back to 1.
    m[15] = 1.0 + 1e-16 * 2;
    EXPECT_EQ(0, kn_mat_is_identity(m));
}

TEST(KnMatIsEqual, StrictBoundsOnEachElementGroup)
{
    // The boundary rows need tolerances that add to 8.0 or 1.0 without rounding; otherwise a delta
    // of exactly dist could land just inside. The last row also needs perp * 2 to stay below dist.
    kn_tol tol = kntest::exact_tol();
    struct Case {
        int elem;
        double delta;
        int want;
    } cases[] = {
        { 3, 0.0, 1 },
        { 3, tol.dist * 0.5, 1 },
        { 3, tol.dist, 0 }, // exactly dist: outside (strict)
        { 7, -tol.dist, 0 },
        { 11, tol.dist * 0.99, 1 },
        { 0, tol.perp * 0.5, 1 },
        { 0, tol.perp, 0 }, // rotation block uses perp
        { 6, -tol.perp, 0 },
        { 13, tol.perp, 0 },    // perspective row too
        { 15, tol.perp, 0 },    // and the global scale
        { 3, tol.perp * 2, 1 }, // translation is judged by dist, not perp
    };
    // Both matrices are rebuilt for each case, so exactly one element is offset at a time, and the
    // sign of delta covers differences in either direction.
    for (const Case &c : cases) {
        mat_t a, b;
        std::memcpy(a, kn_mat_identity, sizeof(mat_t));
        std::memcpy(b, kn_mat_identity, sizeof(mat_t));
        a[3] = 8.0; // exact offsets keep the differences exact
        b[3] = 8.0;
        b[c.elem] += c.delta;
        EXPECT_EQ(c.want, kn_mat_is_equal(a, b, &tol))
            << "element " << c.elem << " delta " << c.delta;
    }
}

TEST(KnMatIsEqual, BadToleranceIsFatal)
{
    kn_tol bad = kntest::default_tol();
    // Overwriting the magic number makes the structure fail its identity check. Both matrix
    // arguments are the same array, so the tolerance is the sole possible cause of the error.
    bad.magic = 0x12345678;
    std::string msg =
        kntest::fatal_message([&] { kn_mat_is_equal(kn_mat_identity, kn_mat_identity, &bad); });
    EXPECT_NE(std::string::npos, msg.find("s/b kn_tol(x98c734bb), was Unknown_Magic(x12345678)"))
        << msg;
    EXPECT_TRUE(raises_fatal([&] { kn_mat_is_equal(kn_mat_identity, kn_mat_identity, nullptr); }));
}

TEST(KnMatIsNonUniform, ScaleAndPerspective)
{
    mat_t m;
    kn_mat_angles(m, 10, 20, 30);
    // Indices 0 to 10 cover the rotation block; elements 3 and 7 are zero in a pure rotation, so
    // scaling them changes nothing. A common factor of 3 is still uniform.
    for (int i = 0; i < 11; i++)
        m[i] *= 3.0;
    EXPECT_EQ(0, kn_mat_is_non_uniform(m));
    m[0] *= 1.001; // squared-length ratio off by ~2e-3
    EXPECT_EQ(1, kn_mat_is_non_uniform(m));

    mat_t p;
    std::memcpy(p, kn_mat_identity, sizeof(mat_t));
    p[14] = 0.01;
    // Perspective has its own return value, 2, distinct from the 1 reported for unequal scaling.
    EXPECT_EQ(2, kn_mat_is_non_uniform(p));
    p[14] = 1e-78; // near zero
    EXPECT_EQ(0, kn_mat_is_non_uniform(p));
}

TEST(KnMatCk, AcceptsRigidRejectsSkewAndZeroScale)
{
    // A null matrix is accepted, in line with kn_mat_print, which shows null as the identity.
    EXPECT_EQ(0, kn_mat_ck("null", nullptr));
    mat_t m;
    kn_mat_angles(m, 15, 25, 35);
    // Translation plays no part in the check, however large it is.
    m[3] = 100;
    EXPECT_EQ(0, kn_mat_ck("rot", m));

    mat_t skew;
    std::memcpy(skew, kn_mat_identity, sizeof(mat_t));
    skew[1] = 0.1; // X.Y = 0.1
    EXPECT_EQ(-1, kn_mat_ck("skew", skew));

    mat_t zs;
    std::memcpy(zs, kn_mat_identity, sizeof(mat_t));
    // The rotation block is still a perfect identity, so the near-zero global scale alone brings
    // the rejection.
    zs[15] = 1e-17;
    EXPECT_EQ(-1, kn_mat_ck("zero scale", zs));
}

TEST(KnMatCk, DebugBitsTurnRejectionIntoFatalError)
{
    mat_t skew;
    std::memcpy(skew, kn_mat_identity, sizeof(mat_t));
    skew[4] = 0.5;
    // The capture spans both blocks, but its text is checked before the "t2" call adds to it.
    LogCapture log;
    {
        DebugBits bits(KU_DEBUG_MATH);
        EXPECT_EQ("kn_mat_ck() bad matrix\n",
                  kntest::fatal_message([&] { kn_mat_ck("t1", skew); }));
        // With the math bit set, a rejection also switches on the core dump bit. This has to be
        // read inside the block, while the DebugBits object is still alive.
        EXPECT_TRUE(ku_debug & KU_DEBUG_COREDUMP);
    }
    EXPECT_NE(
        std::string::npos,
        log.text().find("kn_mat_ck(t1):  bad matrix, does not preserve axis perpendicularity.\n"
                        "  X.Y=0.5, Y.Z=0, X.Z=0, s=1\n"));
    EXPECT_NE(std::string::npos, log.text().find("MATRIX kn_mat_ck() bad matrix:"));
    {
        DebugBits bits(KU_DEBUG_COREDUMP);
        // The core dump bit alone, without the math bit, is enough to make a rejection fatal.
        EXPECT_TRUE(raises_fatal([&] { kn_mat_ck("t2", skew); }));
    }
    // kn_mat_ck set this bit itself in the first block, so the check also shows that the change
    // did not outlive the DebugBits scope.
    EXPECT_FALSE(ku_debug & KU_DEBUG_COREDUMP);
}

TEST(KnMatPrint, ExactText)
{
    LogCapture log;
    kn_mat_print("null", nullptr);
    EXPECT_EQ("MATRIX null:\n  (Identity)\n", log.text());

    // Dropping the first matrix's text lets the next comparison cover the entire log.
    log.clear();
    mat_t m;
    for (int i = 0; i < 16; i++)
        m[i] = i - 0.5;
    kn_mat_print("m", m);
    // Each row is a two-space indent followed by four columns, nine characters wide with three
    // decimals, so -0.5 and 14.5 line up.
    EXPECT_EQ("MATRIX m:\n"
              "     -0.500    0.500    1.500    2.500\n"
              "      3.500    4.500    5.500    6.500\n"
              "      7.500    8.500    9.500   10.500\n"
              "     11.500   12.500   13.500   14.500\n",
              log.text());
}

TEST(KnMatAngles, MatchesProductOfAxisRotations)
{
    const double angles[][3] = { { 0, 0, 0 },    { 90, 0, 0 },      { 0, 90, 0 },     { 0, 0, 90 },
                                 { 30, 45, 60 }, { -120, 200, 10 }, { 180, 180, 180 } };
    for (const auto &a : angles) {
        // kn_mat_angles takes degrees, while cos and sin need radians.
        double ar = a[0] * M_PI / 180, br = a[1] * M_PI / 180, gr = a[2] * M_PI / 180;
        mat_t rx = { 1, 0, 0, 0, 0, cos(ar), -sin(ar), 0, 0, sin(ar), cos(ar), 0, 0, 0, 0, 1 };
        mat_t ry = { cos(br), 0, sin(br), 0, 0, 1, 0, 0, -sin(br), 0, cos(br), 0, 0, 0, 0, 1 };
        mat_t rz = { cos(gr), -sin(gr), 0, 0, sin(gr), cos(gr), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
        mat_t t, want, got;
        // The reference is rx * (ry * rz). Applied to a point, the z rotation acts first, then y,
        // then x.
        ref_mul(t, ry, rz);
        ref_mul(want, rx, t);
        kn_mat_angles(got, a[0], a[1], a[2]);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(want[i], got[i], 1e-15)
                << a[0] << " " << a[1] << " " << a[2] << " elem " << i;
    }
}

TEST(KnMatAngles, ZeroAnglesAndHalfTurnExactness)
{
    mat_t m;
    kn_mat_angles(m, 0, 0, 0);
    // The minus signs of the closed form, -cos(b) sin(g) at index 1 and -sin(a) cos(b) at index 6,
    // turn a zero sine into -0.0, which the bitwise identity test rejects.
    EXPECT_EQ(0, kn_mat_is_identity(m)); // negative zeros at 1 and 6
    EXPECT_TRUE(std::signbit(m[1]));
    EXPECT_TRUE(std::signbit(m[6]));
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(kn_mat_identity[i], m[i]); // equal in value

    // sin(M_PI) is about 1.2e-16 in doubles, not 0, so a plain evaluation would leave traces in
    // the matrix. The exact comparison below forbids them.
    kn_mat_angles(m, 180, 0, 0);
    const double want[16] = { 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1 };
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(want[i], m[i]) << i; // no 1e-16 residue anywhere
}

TEST(KnMatAxisRot, RotatesAboutOffsetAxis)
{
    // quarter turn about the z-parallel line through (1, 0, 0)
    point_t pt = { 1, 0, 0 };
    vect_t z = { 0, 0, 1 };
    mat_t m;
    // The angle is in radians here, unlike the degrees of kn_mat_angles.
    kn_mat_axis_rot(m, pt, z, M_PI / 2);
    // Relative to the axis the point is at (1, 0); a quarter turn moves it to (0, 1), and adding
    // the base back gives (1, 1, 5).
    point_t p = { 2, 0, 5 }, q;
    xform_point(q, m, p);
    EXPECT_NEAR(1.0, q[0], 1e-15);
    EXPECT_NEAR(1.0, q[1], 1e-15);
    EXPECT_NEAR(5.0, q[2], 1e-15);

    // general axis: points on it stay, others follow Rodrigues' formula
    vect_t d = { 1, 2, 2 };
    // The length of (1, 2, 2) is 3, so this makes d a unit vector, as the formula below requires.
    KN_VSCALE(d, d, 1.0 / 3.0);
    point_t base = { -3, 4, 0.5 };
    double ang = 1.1;
    kn_mat_axis_rot(m, base, d, ang);
    point_t on, onq;
    // This point lies 7 units along the axis from base, so the rotation must return it unchanged.
    KN_VJOIN1(on, base, 7.0, d);
    xform_point(onq, m, on);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(on[i], onq[i], 1e-13);
    point_t x = { 2, -1, 3 };
    vect_t v, kxv, want;
    // The axis does not pass through the origin, so the formula is applied to the offset from
    // base, and base is added again in want.
    KN_VSUB2(v, x, base);
    KN_VCROSS(kxv, d, v);
    double kv = KN_VDOT(d, v);
    for (int i = 0; i < 3; i++)
        want[i] = base[i] + v[i] * cos(ang) + kxv[i] * sin(ang) + d[i] * kv * (1 - cos(ang));
    xform_point(q, m, x);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(want[i], q[i], 1e-13);

    // An angle this close to zero must give the identity bit for bit, even though the axis is
    // offset.
    kn_mat_axis_rot(m, base, d, 1e-78);
    EXPECT_EQ(1, kn_mat_is_identity(m));
}

namespace {

// Checks that m is a proper rotation carrying unit(from) onto unit(to).
void expect_rotation_from_to(const mat_t m, const vect_t from, const vect_t to)
{
    // The directions are normalised in copies because the inputs are const and may differ in
    // length: a rotation cannot carry (0, 0, 5) onto (1, 1, 0) itself, just onto its direction.
    vect_t f, u, g;
    KN_VMOVE(f, from);
    kn_vec_unitize(f);
    KN_VMOVE(u, to);
    kn_vec_unitize(u);
    KN_MAT3X3VEC(g, m, f);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(u[i], g[i], 1e-12) << "component " << i;
    // A reflection would also pass the transpose check below, but its determinant is -1.
    EXPECT_NEAR(1.0, kn_mat_det4(m), 1e-12);
    mat_t t, mt;
    kn_mat_transpose(t, m);
    // For an orthogonal matrix the transpose is the inverse, so m times its transpose must be the
    // identity.
    ref_mul(mt, m, t);
    EXPECT_LT(max_diff_from_identity(mt), 1e-12);
}

} // namespace

TEST(KnMatFromto, CarriesFromOntoTo)
{
    kn_tol tol = kntest::default_tol();
    // The fourth pair is nearly parallel. In the last two the vectors are exact opposites, so
    // their cross product is zero and gives no rotation axis.
    const double cases[][6] = {
        { 1, 0, 0, 0, 1, 0 },        { 0, 0, 5, 1, 1, 0 },
        { 1, 2, 3, -3, 0.5, 2 },     { 0.3, -0.2, 0.9, 0.31, -0.2, 0.9 },
        { 1, 1, 1, -1, -1, -1 }, // opposite, off the axes
        { 2, -7, 0.5, -2, 7, -0.5 },
    };
    for (const auto &c : cases) {
        vect_t from = { c[0], c[1], c[2] }, to = { c[3], c[4], c[5] };
        mat_t m;
        // A new capture in each pass ties an unexpected message to the pair that caused it.
        LogCapture log;
        kn_mat_fromto(m, from, to, &tol);
        SCOPED_TRACE(::testing::Message() << "from " << c[0] << "," << c[1] << "," << c[2] << " to "
                                          << c[3] << "," << c[4] << "," << c[5]);
        expect_rotation_from_to(m, from, to);
        EXPECT_EQ("", log.text()); // the self-check did not complain
    }
}

TEST(KnMatFromto, SameAndOppositeAlongAxis)
{
    kn_tol tol = kntest::default_tol();
    vect_t a = { 0.2, 0.4, -0.1 };
    mat_t m;
    kn_mat_fromto(m, a, a, &tol);
    EXPECT_EQ(1, kn_mat_is_identity(m));

    vect_t z = { 0, 0, 1 }, nz = { 0, 0, -1 };
    // Any half turn about an axis perpendicular to z would satisfy the helper, so the checks after
    // it pin down which axis is used.
    kn_mat_fromto(m, z, nz, &tol);
    expect_rotation_from_to(m, z, nz);
    // half turn about y: y stays, x flips
    vect_t y = { 0, 1, 0 }, x = { 1, 0, 0 }, o;
    KN_MAT3X3VEC(o, m, y);
    EXPECT_NEAR(1.0, o[1], 1e-15);
    KN_MAT3X3VEC(o, m, x);
    EXPECT_NEAR(-1.0, o[0], 1e-15);
}

TEST(KnVecOrtho, UnitPerpendicularAndZeroInput)
{
    vect_t out;
    vect_t ones = { 1, 1, 1 };
    // The three components tie, and x is the one set to zero. The other two are exchanged with one
    // negated, (0, -1, 1), then divided by sqrt(2).
    kn_vec_ortho(out, ones);
    EXPECT_DOUBLE_EQ(0.0, out[0]);
    EXPECT_DOUBLE_EQ(-1.0 / sqrt(2.0), out[1]);
    EXPECT_DOUBLE_EQ(1.0 / sqrt(2.0), out[2]);

    const double ins[][3] = { { 3, -1, 0.5 }, { 0, 0, 7 }, { -2, 9, 4 }, { 1e-15, 0, 0 } };
    for (const auto &i : ins) {
        vect_t v = { i[0], i[1], i[2] };
        kn_vec_ortho(out, v);
        EXPECT_NEAR(1.0, KN_MAGNITUDE(out), 1e-15);
        // Dividing by the input length measures the cosine of the angle; without it the 1e-15
        // input would pass whatever its direction.
        EXPECT_NEAR(0.0, KN_VDOT(out, v) / KN_MAGNITUDE(v), 1e-15);
    }

    LogCapture log;
    vect_t zero = { 0, 0, 0 };
    // Nonzero filler proves that the zero result was written by the call and not left over.
    KN_VSET(out, 9, 9, 9);
    kn_vec_ortho(out, zero);
    EXPECT_EQ(0.0, KN_MAGSQ(out));
    EXPECT_EQ("kn_vec_ortho(): zero magnitude input vector 0 0 0\n", log.text());
}

TEST(KnVecPerp, PicksSmallestAxis)
{
    vect_t out;
    vect_t v = { 2, 2, 1 };
    // z is the smallest component, so it becomes 0 and the others are exchanged with one sign
    // flipped: -2 * 2 + 2 * 2 = 0. The result is not scaled to unit length, unlike that of
    // kn_vec_ortho.
    kn_vec_perp(out, v);
    EXPECT_EQ(-2.0, out[0]);
    EXPECT_EQ(2.0, out[1]);
    EXPECT_EQ(0.0, out[2]);

    vect_t zero = { 0, 0, 0 };
    // Zero input still yields a usable direction, the z axis, with no need for a special case in
    // the caller.
    kn_vec_perp(out, zero);
    EXPECT_EQ(0.0, out[0]);
    EXPECT_EQ(0.0, out[1]);
    EXPECT_EQ(1.0, out[2]);

    vect_t w = { 5, -0.1, 3 };
    kn_vec_perp(out, w);
    // Exchanging two components and negating one gives two equal products of opposite sign, so the
    // dot product is exactly 0.
    EXPECT_EQ(0.0, KN_VDOT(out, w));
    EXPECT_GT(KN_MAGSQ(out), 0.0);
}

TEST(KnAeFromVec, Quadrants)
{
    // Azimuth is expected as 270, not -90, and as 0 when the vector points straight up or down.
    // For (1, 1, sqrt(2)) the horizontal length equals z, hence an elevation of 45.
    struct {
        double v[3], az, el;
    } cases[] = {
        { { 1, 0, 0 }, 0, 0 },     { { 0, -1, 0 }, 270, 0 },        { { 0, 0, 1 }, 0, 90 },
        { { -1, -1, 0 }, 225, 0 }, { { 1, 1, sqrt(2.0) }, 45, 45 }, { { 0, 0, -3 }, 0, -90 },
    };
    for (const auto &c : cases) {
        fastf_t az, el;
        kn_ae_from_vec(&az, &el, c.v);
        EXPECT_NEAR(c.az, az, 1e-12) << c.v[0] << "," << c.v[1] << "," << c.v[2];
        EXPECT_NEAR(c.el, el, 1e-12) << c.v[0] << "," << c.v[1] << "," << c.v[2];
    }
}

TEST(KnAtan2, GuardForTinyX)
{
    EXPECT_EQ(0.0, kn_atan2(0.0, 1e-21));
    EXPECT_EQ(M_PI / 2, kn_atan2(1.0, 1e-21));
    EXPECT_EQ(-M_PI / 2, kn_atan2(-1.0, -1e-21));
    // The ordinary atan2 would return pi/2 for this pair; the guard gives 0 when both arguments
    // are tiny.
    EXPECT_EQ(0.0, kn_atan2(1e-21, 0.0)); // both tiny
    // 1e-19 is already outside the guard, so the result must equal the library's exactly.
    EXPECT_EQ(atan2(1.0, 1e-19), kn_atan2(1.0, 1e-19));
    EXPECT_EQ(atan2(-2.0, -3.0), kn_atan2(-2.0, -3.0));
}

TEST(KnEigen2x2, DiagonalAndGeneral)
{
    fastf_t v1, v2;
    vect_t e1, e2;
    kn_eigen2x2(&v1, &v2, e1, e2, 1, 0, 3);
    EXPECT_EQ(1.0, v1);
    EXPECT_EQ(3.0, v2);
    EXPECT_EQ(1.0, e1[0]);
    EXPECT_EQ(0.0, e1[1]);
    EXPECT_EQ(1.0, e2[1]);

    // Eigenvalues are ordered by magnitude, so 2 comes before -5. The vectors swap with them, and
    // e2 points along -x, a quarter turn from e1 as in the first case.
    kn_eigen2x2(&v1, &v2, e1, e2, -5, 1e-11, 2); // |a| > |c|, b treated as 0
    EXPECT_EQ(2.0, v1);
    EXPECT_EQ(-5.0, v2);
    EXPECT_EQ(1.0, e1[1]);
    EXPECT_EQ(-1.0, e2[0]);

    // The first matrix has eigenvalues 1 and 3; the last has -2 and -4, where -2 must come first
    // because its magnitude is smaller.
    const double cases[][3] = { { 2, 1, 2 }, { 4, -3, -1 }, { 0.5, 2, 7 }, { -3, 1, -3 } };
    for (const auto &c : cases) {
        double a = c[0], b = c[1], cc = c[2];
        kn_eigen2x2(&v1, &v2, e1, e2, a, b, cc);
        EXPECT_LE(std::fabs(v1), std::fabs(v2));
        const fastf_t *vec[2] = { e1, e2 };
        fastf_t val[2] = { v1, v2 };
        for (int k = 0; k < 2; k++) {
            EXPECT_NEAR(1.0, hypot(vec[k][0], vec[k][1]), 1e-7);
            EXPECT_EQ(0.0, vec[k][2]);
            // These two lines are the rows of A * v = lambda * v for the symmetric matrix with
            // rows (a, b) and (b, cc).
            EXPECT_NEAR(val[k] * vec[k][0], a * vec[k][0] + b * vec[k][1], 1e-12);
            EXPECT_NEAR(val[k] * vec[k][1], b * vec[k][0] + cc * vec[k][1], 1e-12);
        }
    }
}
