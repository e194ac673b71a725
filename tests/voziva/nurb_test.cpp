/* NURBS surfaces: span search, evaluation against the basis functions
 * summed by brute force, derivative surfaces, normals on closed forms (a
 * bilinear patch, a rational sphere patch), and the points and normals of
 * faces on surfaces. */
#include <math.h>

#include <functional>
#include <random>
#include <vector>

#include "nmg_fixture.h"
#include "nurb_basis.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"
#include "voziva/nurb.h"

namespace {

// The bits from 5 up hold the number of coordinates per point and the lowest bit marks a rational
// type, so PT_XYZW carries four doubles with the weight last.
const int PT_XYZ = (3 << 5) | (2 << 1);
const int PT_XYZW = (4 << 5) | (2 << 1) | 1;

/* A stand-alone surface from knot and point lists (rows of columns). */
struct face_g_snurb *make_srf(int ku, int kv, const std::vector<double> &uk,
                              const std::vector<double> &vk, int rows, int cols, int pt_type,
                              const std::vector<double> &pts)
{
    // The list lengths size the arrays here and also bound the copy loops below, so they must fit
    // together: uk needs cols + ku entries, vk needs rows + kv, and pts needs rows * cols times
    // the coordinates per point. The caller owns the result and frees it with nmg_nurb_free_snurb.
    struct face_g_snurb *s =
        nmg_nurb_new_snurb(ku, kv, (int)uk.size(), (int)vk.size(), rows, cols, pt_type);
    for (size_t i = 0; i < uk.size(); i++)
        s->u.knots[i] = uk[i];
    for (size_t i = 0; i < vk.size(); i++)
        s->v.knots[i] = vk[i];
    for (size_t i = 0; i < pts.size(); i++)
        s->ctl_points[i] = pts[i];
    return s;
}

using nb::basis;

/* The knot vector's entries as a list. */
std::vector<double> knots_of(const struct knot_vector &kv)
{
    return std::vector<double>(kv.knots, kv.knots + kv.k_size);
}

// The message must match in full, its closing newline included. If fn returns normally, got stays
// empty and the second check fails as well.
void expect_fatal(const std::function<void()> &fn, const std::string &msg)
{
    std::string got;
    EXPECT_TRUE(kt::raises_fatal(fn, &got)) << msg;
    EXPECT_EQ(got, msg);
}

} // namespace

TEST(NurbKnots, SpanSearchOnClampedAndUnclampedVectors)
{
    // Eight knots at order 4 carry four points, so the only usable span is index 3, between
    // knots[3] = 0 and knots[4] = 1. The upper end belongs to that span too, although later knots
    // have the same value.
    double cubic[] = { 0, 0, 0, 0, 1, 1, 1, 1 };
    struct knot_vector kv = { 0, 8, cubic };
    EXPECT_EQ(nmg_nurb_knot_index(&kv, 0.0, 4), 3);
    EXPECT_EQ(nmg_nurb_knot_index(&kv, 1.0, 4), 3);
    EXPECT_EQ(nmg_nurb_knot_index(&kv, 0.5, 4), 3);
    // A parameter 5e-5 outside either end still finds the end span, while one 1e-3 outside gets
    // -1, so the tolerance lies between the two.
    EXPECT_EQ(nmg_nurb_knot_index(&kv, 1.0 + 5e-5, 4), 3);
    EXPECT_EQ(nmg_nurb_knot_index(&kv, -5e-5, 4), 3);
    EXPECT_EQ(nmg_nurb_knot_index(&kv, 1.001, 4), -1);
    EXPECT_EQ(nmg_nurb_knot_index(&kv, -0.001, 4), -1);
    double quad[] = { 0, 0, 0, 0.5, 1, 1, 1 };
    struct knot_vector kq = { 0, 7, quad };
    // 0.5 is knots[3] itself and goes to the span on its left, index 2; 0.7 lies past it and gives
    // 3.
    EXPECT_EQ(nmg_nurb_knot_index(&kq, 0.5, 3), 2);
    EXPECT_EQ(nmg_nurb_knot_index(&kq, 0.7, 3), 3);
    EXPECT_EQ(nmg_nurb_knot_index(&kq, 0.0, 3), 2);
    EXPECT_EQ(nmg_nurb_knot_index(&kq, 1.0, 3), 3);
    /* uniform order 3 over three points: the range is [2, 3]; a parameter
     * in the next knot span would name a fourth point */
    double uni[] = { 0, 1, 2, 3, 4, 5 };
    struct knot_vector ku = { 0, 6, uni };
    // Both ends of the range name span 2, which uses points 0 to 2. The upper end must not move on
    // to span 3, as that needs a point 3.
    EXPECT_EQ(nmg_nurb_knot_index(&ku, 2.0, 3), 2);
    EXPECT_EQ(nmg_nurb_knot_index(&ku, 3.0, 3), 2);
    EXPECT_EQ(nmg_nurb_knot_index(&ku, 3.5, 3), -1);
}

TEST(NurbEval, BilinearPatchAtItsCentreIsTheMeanOfItsCorners)
{
    struct face_g_snurb *s = make_srf(2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 2, 2, PT_XYZ,
                                      { 0, 0, 0, 2, 0, 1, 0, 3, 2, 2, 3, 5 });
    point_t p;
    // The four corners weigh a quarter each: x is (0 + 2 + 0 + 2) / 4 = 1, y is (3 + 3) / 4 = 1.5
    // and z is (0 + 1 + 2 + 5) / 4 = 2.
    nmg_nurb_s_eval(s, 0.5, 0.5, p);
    EXPECT_DOUBLE_EQ(p[0], 1.0);
    EXPECT_DOUBLE_EQ(p[1], 1.5);
    EXPECT_DOUBLE_EQ(p[2], 2.0);
    // u runs along the columns and v along the rows, so (1, 0) is the second point of the first
    // row, (2, 0, 1). Swapping the two would give (0, 3, 2).
    nmg_nurb_s_eval(s, 1.0, 0.0, p);
    EXPECT_DOUBLE_EQ(p[0], 2.0);
    EXPECT_DOUBLE_EQ(p[2], 1.0);
    nmg_nurb_free_snurb(s);
}

TEST(NurbEval, QuadraticRowGivesItsClosedForm)
{
    /* two equal rows of the curve (0,0,0), (1,2,0), (2,0,0) */
    struct face_g_snurb *s = make_srf(3, 2, { 0, 0, 0, 1, 1, 1 }, { 0, 0, 1, 1 }, 2, 3, PT_XYZ,
                                      { 0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 1, 2, 0, 2, 0, 0 });
    point_t p;
    // At u = 0.5 the quadratic weights are 1/4, 1/2 and 1/4, so x = 0.5 + 0.5 = 1 and y = 2 / 2 =
    // 1. The rows are equal, so v has no influence.
    nmg_nurb_s_eval(s, 0.5, 0.3, p);
    EXPECT_DOUBLE_EQ(p[0], 1.0);
    EXPECT_DOUBLE_EQ(p[1], 1.0);
    nmg_nurb_s_eval(s, 0.0, 0.3, p);
    EXPECT_EQ(p[0], 0.0);
    nmg_nurb_s_eval(s, 1.0, 0.3, p);
    EXPECT_EQ(p[0], 2.0);
    nmg_nurb_free_snurb(s);
}

/* A random non-uniform rational surface, evaluated on a grid of
 * parameters against the basis functions summed in full. */
TEST(NurbEval, AgreesWithTheBasisSumEverywhere)
{
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    std::vector<double> uk = { 0, 0, 0, 0, 0.3, 0.5, 0.5, 1, 1, 1, 1 };
    std::vector<double> vk = { 0, 0, 0, 0.25, 0.8, 1, 1, 1 };
    // The counts follow from the knots: 11 - 4 = 7 columns and 8 - 3 = 5 rows.
    int ku = 4, kv = 3, cols = (int)uk.size() - ku, rows = (int)vk.size() - kv;
    std::vector<double> pts;
    for (int i = 0; i < rows * cols; i++) {
        // Weights stay between 0.5 and 1.5, never near zero, and the coordinates are stored
        // already multiplied by them.
        double w = 0.5 + u01(rng);
        for (int c = 0; c < 3; c++)
            pts.push_back(w * (4 * u01(rng) - 2));
        pts.push_back(w);
    }
    struct face_g_snurb *s = make_srf(ku, kv, uk, vk, rows, cols, PT_XYZW, pts);
    // The grid mixes both ends, interior knots (the double knot 0.5 among them) and values inside
    // spans, so that a wrongly chosen span shows up.
    for (double u : { 0.0, 0.1, 0.3, 0.4, 0.5, 0.77, 1.0 })
        for (double v : { 0.0, 0.2, 0.25, 0.6, 0.99, 1.0 }) {
            // The result of a rational surface is left homogeneous, so it needs room for four
            // doubles and is compared with the sum without dividing by the weight.
            hvect_t got;
            nmg_nurb_s_eval(s, u, v, got);
            double want[4] = { 0, 0, 0, 0 };
            for (int r = 0; r < rows; r++)
                for (int c = 0; c < cols; c++) {
                    // Every control point takes part, those with a zero basis value too, so the
                    // expected sum does not depend on any span search.
                    double b = basis(uk, c, ku, u, 1.0) * basis(vk, r, kv, v, 1.0);
                    for (int k = 0; k < 4; k++)
                        want[k] += b * pts[(size_t)(r * cols + c) * 4 + k];
                }
            for (int k = 0; k < 4; k++)
                EXPECT_NEAR(got[k], want[k], 1e-13) << "u " << u << " v " << v << " k " << k;
        }
    nmg_nurb_free_snurb(s);
}

TEST(NurbEval, ParametersJustPastTheRangeSnapAndFurtherAreFatal)
{
    struct face_g_snurb *s = make_srf(2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 2, 2, PT_XYZ,
                                      { 0, 0, 0, 2, 0, 1, 0, 3, 2, 2, 3, 5 });
    point_t at_end, near;
    nmg_nurb_s_eval(s, 1.0, 0.0, at_end);
    // Exact equality shows that the parameters are moved to the ends and not extrapolated:
    // following the slope past u = 1 would give x = 2.0001.
    nmg_nurb_s_eval(s, 1.0 + 5e-5, -5e-5, near);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(near[k], at_end[k]);
    kt::LogCapture log;
    expect_fatal([&] { nmg_nurb_s_eval(s, 1.001, 0.5, near); },
                 "nmg_nurb_s_eval: u value outside parameter range\n");
    expect_fatal([&] { nmg_nurb_s_eval(s, 0.5, -0.001, near); },
                 "nmg_nurb_s_eval: v value outside parameter range\n");
    // The captured text builds up over both calls; this line comes from the first one, with u =
    // 1.001.
    EXPECT_NE(log.text.find("\tUV = (1.001 0.5)\n"), std::string::npos) << log.text;
    nmg_nurb_free_snurb(s);
}

TEST(NurbDiff, DerivativeOfACubicRowHasTheDifferencedPoints)
{
    /* rows: P0..P3 and the same moved up in z */
    std::vector<double> row = { 0, 0, 0, 1, 2, 0, 3, 3, 0, 4, 0, 0 };
    std::vector<double> pts = row;
    // Every third value is a z, so only z is raised by 1 in the second row.
    for (size_t i = 0; i < row.size(); i++)
        pts.push_back(row[i] + (i % 3 == 2 ? 1.0 : 0.0));
    struct face_g_snurb *s =
        make_srf(4, 2, { 0, 0, 0, 0, 1, 1, 1, 1 }, { 0, 0, 1, 1 }, 2, 4, PT_XYZ, pts);
    // Direction 0 is u. The order drops by one, one knot goes from each end, and each row keeps
    // one point fewer.
    struct face_g_snurb *du = nmg_nurb_s_diff(s, 0);
    EXPECT_EQ(du->order[0], 3);
    EXPECT_EQ(du->order[1], 2);
    EXPECT_EQ(du->s_size[0], 2);
    EXPECT_EQ(du->s_size[1], 3);
    EXPECT_EQ(knots_of(du->u), (std::vector<double>{ 0, 0, 0, 1, 1, 1 }));
    EXPECT_EQ(knots_of(du->v), (std::vector<double>{ 0, 0, 1, 1 }));
    // Each point is 3 (the degree) times the difference of two neighbours over a knot distance of
    // 1: P1 - P0 = (1, 2, 0) gives (3, 6, 0), and P3 - P2 = (1, -3, 0) gives (3, -9, 0). The z
    // offset of the second row cancels, so both rows agree.
    const double want[9] = { 3, 6, 0, 6, 3, 0, 3, -9, 0 };
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(du->ctl_points[i], want[i]) << i;
        EXPECT_EQ(du->ctl_points[9 + i], want[i]) << i;
    }
    // In v the two rows collapse into one, holding their difference (0, 0, 1) for each column.
    struct face_g_snurb *dv = nmg_nurb_s_diff(s, 1);
    EXPECT_EQ(dv->order[0], 4);
    EXPECT_EQ(dv->order[1], 1);
    EXPECT_EQ(dv->s_size[0], 1);
    EXPECT_EQ(dv->s_size[1], 4);
    EXPECT_EQ(knots_of(dv->v), (std::vector<double>{ 0, 1 }));
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(dv->ctl_points[c * 3 + 0], 0.0);
        EXPECT_EQ(dv->ctl_points[c * 3 + 2], 1.0);
    }
    // dv already has order 1 in v, so no further derivative exists in that direction. The inner
    // call raises the error before there is anything to free.
    expect_fatal([&] { nmg_nurb_free_snurb(nmg_nurb_s_diff(dv, 1)); },
                 "nmg_nurb_s_diff: order below 2\n");
    nmg_nurb_free_snurb(dv);
    nmg_nurb_free_snurb(du);
    nmg_nurb_free_snurb(s);
}

TEST(NurbNorm, BilinearPatchFacesUpEverywhereItsEdgesIncluded)
{
    /* the knots start at 2, so a neighbour of 0 would leave the range */
    struct face_g_snurb *s = make_srf(2, 2, { 2, 2, 3, 3 }, { 2, 2, 3, 3 }, 2, 2, PT_XYZ,
                                      { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0 });
    vect_t n;
    for (double u : { 2.0, 2.25, 2.5, 2.9, 3.0 })
        for (double v : { 2.0, 2.1, 2.5, 2.75, 3.0 }) {
            // The edge from the first to the second column is +x and the one from row to row is
            // +y, so their cross product is +z at every parameter.
            nmg_nurb_s_norm(s, u, v, n);
            EXPECT_DOUBLE_EQ(n[2], 1.0) << u << " " << v;
        }
    nmg_nurb_free_snurb(s);
}

TEST(NurbNorm, PiecewiseBilinearNormalKeepsItsSideAtEveryKnot)
{
    /* a two-span ridge in u, z = 1 - |u - 1|, flat in v: every chord's
     * normal leans the way the span's slope says, also at the knots */
    struct face_g_snurb *s = make_srf(2, 2, { 0, 0, 1, 2, 2 }, { 0, 0, 1, 1 }, 2, 3, PT_XYZ,
                                      { 0, 0, 0, 1, 0, 1, 2, 0, 0, 0, 1, 0, 1, 1, 1, 2, 1, 0 });
    const double r = sqrt(0.5);
    const struct {
        // On the first span the u tangent is (1, 0, 1) and the v tangent (0, 1, 0), whose cross
        // product (-1, 0, 1) has length sqrt(2), hence nx = -r. On the second span the slope is
        // reversed and nx = r. The knot u = 1 takes the second span's normal, whereas the span
        // search above gives a knot to the span on its left; u = 2 stays with the last span.
        double u, nx;
    } cases[] = { { 0.0, -r }, { 0.5, -r }, { 1.0, r }, { 1.5, r }, { 2.0, r } };
    for (const auto &c : cases) {
        vect_t n;
        nmg_nurb_s_norm(s, c.u, 0.5, n);
        EXPECT_NEAR(n[0], c.nx, 1e-15) << c.u;
        EXPECT_NEAR(n[2], r, 1e-15) << c.u;
    }
    nmg_nurb_free_snurb(s);
}

TEST(NurbNorm, CubicPatchNormalIsTheCrossOfFiniteDifferences)
{
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    std::vector<double> pts;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            // Jitter of at most 0.2 on a unit grid keeps the columns ordered in x and the rows in
            // y, so the tangents never vanish or become parallel.
            pts.push_back(c + 0.2 * u01(rng));
            pts.push_back(r + 0.2 * u01(rng));
            pts.push_back(u01(rng));
        }
    std::vector<double> k = { 0, 0, 0, 0, 1, 1, 1, 1 };
    struct face_g_snurb *s = make_srf(4, 4, k, k, 4, 4, PT_XYZ, pts);
    for (double u : { 0.2, 0.5, 0.8 })
        for (double v : { 0.3, 0.6 }) {
            // The parameters lie well inside 0 to 1, so a step of h never reaches an end, where it
            // would be snapped and spoil the difference.
            const double h = 1e-6;
            point_t a, b, c, d;
            nmg_nurb_s_eval(s, u + h, v, a);
            nmg_nurb_s_eval(s, u - h, v, b);
            nmg_nurb_s_eval(s, u, v + h, c);
            nmg_nurb_s_eval(s, u, v - h, d);
            vect_t su, sv, want, got;
            // The differences are not divided by 2h because only the direction counts once the
            // cross product is unitized. Taking su before sv fixes the sign.
            KN_VSUB2(su, a, b);
            KN_VSUB2(sv, c, d);
            KN_VCROSS(want, su, sv);
            kn_vec_unitize(want);
            nmg_nurb_s_norm(s, u, v, got);
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(got[i], want[i], 1e-8);
        }
    nmg_nurb_free_snurb(s);
}

/* An octant of the unit sphere: a quarter-circle profile from the pole to
 * the equator revolved by a quarter circle, all rational quadratic. */
struct face_g_snurb *sphere_octant()
{
    // A quarter circle as a rational quadratic needs the cosine of half its angle, cos 45 degrees,
    // as the weight of its middle point.
    const double w = sqrt(0.5);
    const double prof[3][3] = { { 0, 1, 1 }, { 1, 1, w }, { 1, 0, 1 } }; /* x, z, weight */
    const double arc[3][3] = { { 1, 0, 1 }, { 1, 1, w }, { 0, 1, 1 } };  /* x, y, weight */
    std::vector<double> pts;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            // Rows follow the profile (v) and columns the arc (u). Weights multiply, and
            // coordinates are stored times the weight: the middle point (1, 1, 1) has weight w * w
            // = 0.5 and is stored as (0.5, 0.5, 0.5, 0.5).
            double wt = prof[r][2] * arc[c][2];
            pts.push_back(wt * prof[r][0] * arc[c][0]);
            pts.push_back(wt * prof[r][0] * arc[c][1]);
            pts.push_back(wt * prof[r][1]);
            pts.push_back(wt);
        }
    std::vector<double> k = { 0, 0, 0, 1, 1, 1 };
    return make_srf(3, 3, k, k, 3, 3, PT_XYZW, pts);
}

TEST(NurbNorm, SpherePatchPointsLieOnTheSphereWithRadialNormals)
{
    struct face_g_snurb *s = sphere_octant();
    double sign = 0;
    for (int i = 0; i <= 10; i++)
        for (int j = 0; j <= 10; j++) {
            double u = i / 10.0, v = j / 10.0;
            hvect_t h;
            nmg_nurb_s_eval(s, u, v, h);
            // The evaluation returns homogeneous coordinates, so the point is on the sphere only
            // after this division.
            point_t p = { h[0] / h[3], h[1] / h[3], h[2] / h[3] };
            EXPECT_NEAR(KN_MAGNITUDE(p), 1.0, 1e-12) << u << " " << v;
            vect_t n;
            nmg_nurb_s_norm(s, u, v, n);
            // Row 0 of the control points is the single pole (0, 0, 1), so the u tangent is zero
            // there. The normal comes back with almost no length instead of unit length, and has
            // no direction to test.
            if (j == 0) {
                EXPECT_LT(KN_MAGNITUDE(n), 1e-12) << "pole at u " << u;
                continue;
            }
            double dot = KN_VDOT(n, p);
            // Whether the normals point in or out depends on the directions of u and v, so the
            // first point off the pole decides it and all later ones must agree. Here u turns from
            // x towards y and v runs down from the pole, which makes them point inward, with dot
            // near -1.
            if (sign == 0)
                sign = dot > 0 ? 1 : -1;
            EXPECT_NEAR(dot, sign, 1e-9) << u << " " << v;
        }
    nmg_nurb_free_snurb(s);
}

// Fixture with one three-cornered face in the model's first shell. The face starts without
// geometry, so each test first decides what surface it gets, if any.
class SnurbFaces : public NmgModel {
  protected:
    struct shell *s = nullptr;
    struct faceuse *fu = nullptr;
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
        struct vertex *v[3] = {};
        fu = nmg_cface(s, v, 3);
    }
    /* Puts the sphere octant on fu's face. */
    void octant()
    {
        struct face_g_snurb *o = sphere_octant();
        // The null knot and point lists leave the values to be filled in below; the counts given
        // here set the array sizes, 6 knots each way and 3 * 3 points of 4 doubles, 36 in all.
        nmg_face_g_snurb(fu, 3, 3, 6, 6, nullptr, nullptr, 3, 3, PT_XYZW, nullptr);
        struct face_g_snurb *g = fu->f_p->g.snurb_p;
        for (int i = 0; i < 6; i++) {
            g->u.knots[i] = o->u.knots[i];
            g->v.knots[i] = o->v.knots[i];
        }
        for (int i = 0; i < 36; i++)
            g->ctl_points[i] = o->ctl_points[i];
        // Only values were copied, so the stand-alone surface can go while the face keeps its own.
        nmg_nurb_free_snurb(o);
    }
};

TEST_F(SnurbFaces, PointsAreDividedAndNormalsFaceOutOfTheUsesSide)
{
    octant();
    point_t p;
    // The homogeneous weight at this parameter is about 0.73, so a point returned without the
    // division would miss the unit length.
    nmg_snurb_fu_eval(fu, 0.5, 0.5, p);
    EXPECT_NEAR(KN_MAGNITUDE(p), 1.0, 1e-12);
    vect_t surf, n;
    nmg_nurb_s_norm(fu->f_p->g.snurb_p, 0.5, 0.5, surf);
    nmg_snurb_fu_get_norm(fu, 0.5, 0.5, n);
    EXPECT_TRUE(KN_VEQUAL(n, surf));
    // The normal is reversed for the mate use or for a flipped face, and the two cancel: with flip
    // set, fu gets -surf and its mate gets surf again.
    nmg_snurb_fu_get_norm(fu->fumate_p, 0.5, 0.5, n);
    EXPECT_EQ(n[0], -surf[0]);
    fu->f_p->flip = 1;
    nmg_snurb_fu_get_norm(fu, 0.5, 0.5, n);
    EXPECT_EQ(n[2], -surf[2]);
    nmg_snurb_fu_get_norm(fu->fumate_p, 0.5, 0.5, n);
    EXPECT_EQ(n[2], surf[2]);
    // The flip must be undone, since the check at the vertexuse below expects the unflipped
    // normal.
    fu->f_p->flip = 0;
    /* at a vertexuse's parameters */
    struct vertexuse *vu =
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)->vu_p;
    const fastf_t uvw[3] = { 0.5, 0.5, 0 };
    // The parameters are read from this attribute, so it has to be attached before the normal is
    // asked for at the vertexuse.
    nmg_vertexuse_a_cnurb(vu, uvw);
    nmg_snurb_fu_get_norm_at_vu(fu, vu, n);
    EXPECT_TRUE(KN_VEQUAL(n, surf));
    check("snurb face");
}

TEST_F(SnurbFaces, FacesWithoutASurfaceAndPointTypesTooWideAreRefused)
{
    point_t p;
    vect_t n;
    kt::LogCapture log;
    expect_fatal([&] { nmg_snurb_fu_eval(fu, 0.5, 0.5, p); }, "nmg_snurb_fu_get_norm: bad face\n");
    EXPECT_NE(log.text.find("face has no geometry"), std::string::npos);
    struct vertexuse *vu =
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)->vu_p;
    // The face has no geometry yet either, but the error is about the vertexuse, so that is
    // checked before the face.
    expect_fatal([&] { nmg_snurb_fu_get_norm_at_vu(fu, vu, n); },
                 "nmg_snurb_fu_get_norm_at_vu: bad VU\n");
    const vect_t up = { 0, 0, 1 };
    // An attribute of another kind, a plain normal, is refused just like a missing one; only the
    // log text tells them apart.
    nmg_vertexuse_nv(vu, up);
    expect_fatal([&] { nmg_snurb_fu_get_norm_at_vu(fu, vu, n); },
                 "nmg_snurb_fu_get_norm_at_vu: bad VU\n");
    EXPECT_NE(log.text.find("does not have a cnurb attribute"), std::string::npos);
    plane_t pl = { 0, 0, 1, 0 };
    // Both uses share one face, so the plane set through the mate is what fu sees below.
    nmg_face_g(fu->fumate_p, pl);
    // Earlier refusals are still in the captured text; clearing it ties the search below to the
    // next call.
    log.text.clear();
    expect_fatal([&] { nmg_snurb_fu_get_norm(fu, 0.5, 0.5, n); },
                 "nmg_snurb_fu_get_norm: bad face\n");
    EXPECT_NE(log.text.find("face is not a NURB face"), std::string::npos);
    check("refusals");
}

TEST_F(SnurbFaces, SurfaceOfFiveCoordinatesIsRefusedBeforeEvaluating)
{
    /* five doubles a point would overrun the four-double result */
    int pt5 = (5 << 5) | (2 << 1) | 1;
    nmg_face_g_snurb(fu, 2, 2, 4, 4, nullptr, nullptr, 2, 2, pt5, nullptr);
    struct face_g_snurb *g = fu->f_p->g.snurb_p;
    // Knots and points are filled with usable values, so the coordinate count is the only ground
    // for refusal.
    const double k[4] = { 0, 0, 1, 1 };
    for (int i = 0; i < 4; i++)
        g->u.knots[i] = g->v.knots[i] = k[i];
    for (int i = 0; i < 20; i++)
        g->ctl_points[i] = 1.0;
    point_t p;
    kt::LogCapture log;
    expect_fatal([&] { nmg_snurb_fu_eval(fu, 0.5, 0.5, p); }, "nmg_snurb_fu_eval: bad surface\n");
    EXPECT_NE(log.text.find("have 5 coordinates"), std::string::npos) << log.text;
    // The type is changed in place on arrays made for 20 doubles; the later four-coordinate type
    // reads only 16 of them.
    g->pt_type = (3 << 5) | (2 << 1) | 1; /* rational without room for a weight */
    expect_fatal([&] { nmg_snurb_fu_eval(fu, 0.5, 0.5, p); }, "nmg_snurb_fu_eval: bad surface\n");
    g->pt_type = (4 << 5) | (2 << 1); /* four coordinates, not rational: the first three */
    // All control values are 1 and the basis functions sum to 1, so the result is 1 at any
    // parameter in range.
    nmg_snurb_fu_eval(fu, 0.5, 0.5, p);
    EXPECT_EQ(p[0], 1.0);
    check("five coordinates");
}
