// Surface and trim evaluation routines: wrapped sub-domain boxes against
// plane corners and dense samples, interior knots against hand-made knot
// vectors (with a surface reborn at a freed one's address), normals at
// points that cannot be evaluated, singular sides, closest trim parameters
// against brute force, the ray's plane pair, and the per-slot scratch
// state used from many workers and foreign threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

#include "ku/parallel.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_circle.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_sphere.h"
#include "virer/primitives/brep_eval.h"

using namespace kon;

namespace {

const double PI = 3.14159265358979323846;

// A degree-1 surface in u with knots 0, scale, 2 scale, ... (n spans) and
// two spans in v; the points lie on a gently curved sheet.
ON_NurbsSurface *ramp_surface(int n, double scale = 1.0)
{
    ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 2, 2, n + 1, 3);
    for (int i = 0; i <= n; i++)
        s->SetKnot(0, i, i * scale);
    s->SetKnot(1, 0, 0.0);
    s->SetKnot(1, 1, 1.0);
    s->SetKnot(1, 2, 2.0);
    for (int i = 0; i <= n; i++)
        for (int j = 0; j < 3; j++)
            s->SetCV(i, j, ON_3dPoint(i * scale, j, 0.1 * i * i - 0.2 * j * j));
    return s;
}

ON_NurbsSurface ramp_copy(int n, double scale)
{
    ON_NurbsSurface *s = ramp_surface(n, scale);
    ON_NurbsSurface copy(*s);
    delete s;
    return copy;
}

ON_NurbsSurface sphere_form(double r = 10.0)
{
    ON_NurbsSurface ns;
    ON_Sphere(ON_3dPoint(0, 0, 0), r).GetNurbForm(ns);
    return ns;
}

// A tilted plane over the domain [0, 10] x [0, 5].
ON_PlaneSurface tilted_plane()
{
    ON_Plane pl(ON_3dPoint(1, 2, 3), ON_3dVector(1, 1, 0), ON_3dVector(-1, 1, 1));
    ON_PlaneSurface ps(pl);
    ps.SetExtents(0, ON_Interval(-4, 6));
    ps.SetExtents(1, ON_Interval(-2, 8));
    ps.SetDomain(0, 0, 10);
    ps.SetDomain(1, 0, 5);
    return ps;
}

// The box of a dense grid of surface points over u x v.
ON_BoundingBox sampled_box(const ON_Surface &s, double u0, double u1, double v0, double v1)
{
    ON_BoundingBox b;
    const int n = 60;
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++)
            b.Set(s.PointAt(u0 + (u1 - u0) * i / n, v0 + (v1 - v0) * j / n), true);
    return b;
}

bool box_holds(const ON_BoundingBox &outer, const ON_BoundingBox &inner, double tol)
{
    for (int k = 0; k < 3; k++)
        if (inner.m_min[k] < outer.m_min[k] - tol || inner.m_max[k] > outer.m_max[k] + tol)
            return false;
    return true;
}

bool same_box(const ON_BoundingBox &a, const ON_BoundingBox &b)
{
    return a.m_min == b.m_min && a.m_max == b.m_max;
}

} // namespace

TEST(BrepEvalWrap, PiecesOfClosedAndOpenDirections)
{
    ON_NurbsSurface sph = sphere_form(); // closed in u over [0, 2 pi], open in v
    ASSERT_TRUE(sph.IsClosed(0));
    ASSERT_FALSE(sph.IsClosed(1));
    const double T = 2 * PI;
    struct Case {
        ON_Interval u;
        ON_Interval p0, p1; // expected u pieces (p1 unset: one piece)
    } cases[] = {
        { ON_Interval(1.0, 2.0), ON_Interval(1.0, 2.0), ON_Interval() },
        { ON_Interval(5.0, 7.0), ON_Interval(5.0, T), ON_Interval(0.0, 7.0 - T) },
        { ON_Interval(-1.0, 0.5), ON_Interval(T - 1.0, T), ON_Interval(0.0, 0.5) },
        { ON_Interval(1.0 + T, 2.0 + T), ON_Interval(1.0, 2.0), ON_Interval() },
        { ON_Interval(1.0 + 3 * T, 2.0 + 3 * T), ON_Interval(1.0, 2.0), ON_Interval() },
        { ON_Interval(-0.5, T - 0.5), ON_Interval(0.0, T), ON_Interval() },
        { ON_Interval(0.0, 9.0), ON_Interval(0.0, T), ON_Interval() },
    };
    for (const Case &c : cases) {
        ON_Interval pieces[2][2];
        wrap_closed_intervals(&sph, c.u, ON_Interval(-2.0, 3.0), pieces);
        EXPECT_NEAR(pieces[0][0][0], c.p0[0], 1e-12) << c.u[0];
        EXPECT_NEAR(pieces[0][0][1], c.p0[1], 1e-12) << c.u[0];
        EXPECT_EQ(pieces[0][1].IsValid(), c.p1.IsValid()) << c.u[0];
        if (c.p1.IsValid()) {
            EXPECT_NEAR(pieces[0][1][0], c.p1[0], 1e-12);
            EXPECT_NEAR(pieces[0][1][1], c.p1[1], 1e-12);
        }
        // v is open: kept as given, even beyond the domain.
        EXPECT_EQ(pieces[1][0], ON_Interval(-2.0, 3.0));
        EXPECT_FALSE(pieces[1][1].IsValid());
    }
}

TEST(BrepEvalBox, PlaneSubRectangleIsItsCorners)
{
    ON_PlaneSurface ps = tilted_plane();
    ON_BoundingBox box;
    ASSERT_TRUE(surface_subdomain_bbox(&ps, ON_Interval(2, 7), ON_Interval(1, 3), box, false));
    ON_BoundingBox corners;
    for (double u : { 2.0, 7.0 })
        for (double v : { 1.0, 3.0 })
            corners.Set(ps.PointAt(u, v), true);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(box.m_min[k], corners.m_min[k], 1e-12);
        EXPECT_NEAR(box.m_max[k], corners.m_max[k], 1e-12);
    }
    // The surface itself is left as it was.
    EXPECT_EQ(ps.Domain(0), ON_Interval(0, 10));

    // grow keeps what the box held.
    ON_BoundingBox grown(ON_3dPoint(-100, 0, 0), ON_3dPoint(-99, 1, 1));
    ASSERT_TRUE(surface_subdomain_bbox(&ps, ON_Interval(2, 7), ON_Interval(1, 3), grown, true));
    EXPECT_EQ(grown.m_min.x, -100);
    EXPECT_NEAR(grown.m_max.x, corners.m_max.x, 1e-12);
    // A piece that cannot be cut (outside the domain) is skipped.
    ON_BoundingBox untouched(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    ASSERT_TRUE(
        surface_subdomain_bbox(&ps, ON_Interval(20, 30), ON_Interval(1, 3), untouched, false));
    EXPECT_TRUE(same_box(untouched, ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1))));
}

TEST(BrepEvalBox, RectangleRunningPastTheDomainIsBoxedOverWhatExists)
{
    ON_PlaneSurface ps = tilted_plane();
    ON_NurbsSurface ramp = ramp_copy(6, 1.0); /* domain [0, 6] x [0, 2] */
    struct Case {
        const ON_Surface *s;
        double u0, u1, v0, v1;    /* the rectangle asked for */
        double iu0, iu1, iv0, iv1; /* the part of it inside the domain */
    } cases[] = {
        { &ps, -2.2e-16, 7, 1, 3, 0, 7, 1, 3 },
        { &ps, 2, 10 + 1e-12, -1e-16, 5 + 1e-15, 2, 10, 0, 5 },
        { &ps, -3, 13, -1, 6, 0, 10, 0, 5 },
        { &ramp, -1e-16, 6 + 2e-15, -5e-16, 2, 0, 6, 0, 2 },
        { &ramp, 1, 7, 0.5, 1.5, 1, 6, 0.5, 1.5 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.u0);
        ON_BoundingBox got, want;
        ASSERT_TRUE(surface_subdomain_bbox(c.s, ON_Interval(c.u0, c.u1), ON_Interval(c.v0, c.v1),
                                           got, false));
        ASSERT_TRUE(got.IsValid());
        ASSERT_TRUE(surface_subdomain_bbox(c.s, ON_Interval(c.iu0, c.iu1),
                                           ON_Interval(c.iv0, c.iv1), want, false));
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(got.m_min[k], want.m_min[k], 1e-12);
            EXPECT_NEAR(got.m_max[k], want.m_max[k], 1e-12);
        }
        EXPECT_TRUE(box_holds(got, sampled_box(*c.s, c.iu0, c.iu1, c.iv0, c.iv1), 1e-12));
    }
}

TEST(BrepEvalBox, WrappedIntervalIsBoxedAsTwoPieces)
{
    ON_NurbsSurface sph = sphere_form();
    const double T = 2 * PI;
    struct Case {
        double u0, u1, v0, v1;
    } cases[] = {
        { 5.5, 7.0, -0.3, 0.4 },
        { -0.8, 0.6, 0.2, 1.2 },
        { 1.0, 2.5, -1.5, -0.5 },
        { 4.0, 4.0 + T, -0.1, 0.1 } // at least a period: the whole circle
    };
    for (const Case &c : cases) {
        ON_BoundingBox box;
        ASSERT_TRUE(surface_subdomain_bbox(&sph, ON_Interval(c.u0, c.u1), ON_Interval(c.v0, c.v1),
                                           box, false));
        // Every surface point over the (periodic) rectangle is inside ...
        ON_BoundingBox truth = sampled_box(sph, c.u0, c.u1, c.v0, c.v1);
        ON_BoundingBox shifted;
        for (int i = 0; i <= 200; i++) {
            double u = std::fmod(c.u0 + (c.u1 - c.u0) * i / 200 + 2 * T, T);
            for (int j = 0; j <= 20; j++)
                shifted.Set(sph.PointAt(u, c.v0 + (c.v1 - c.v0) * j / 20), true);
        }
        EXPECT_TRUE(box_holds(box, shifted, 1e-9)) << c.u0;
        // ... and the box is the union of the two pieces' own boxes.
        ON_Interval pieces[2][2];
        wrap_closed_intervals(&sph, ON_Interval(c.u0, c.u1), ON_Interval(c.v0, c.v1), pieces);
        ON_BoundingBox joined;
        bool grow = false;
        for (int i = 0; i < 2; i++) {
            if (!pieces[0][i].IsValid())
                continue;
            ASSERT_TRUE(
                surface_subdomain_bbox(&sph, pieces[0][i], ON_Interval(c.v0, c.v1), joined, grow));
            grow = true;
        }
        EXPECT_TRUE(same_box(box, joined)) << c.u0;
        (void)truth;
    }
    // An interval of a whole period or more boxes the whole u range.
    ON_BoundingBox full, period;
    ASSERT_TRUE(
        surface_subdomain_bbox(&sph, ON_Interval(0, T), ON_Interval(-0.1, 0.1), full, false));
    ASSERT_TRUE(
        surface_subdomain_bbox(&sph, ON_Interval(-3, 9), ON_Interval(-0.1, 0.1), period, false));
    EXPECT_TRUE(same_box(full, period));
    // The rational sphere's hull over its whole domain is the cube of side 2 r.
    ON_BoundingBox all;
    ASSERT_TRUE(surface_subdomain_bbox(&sph, sph.Domain(0), sph.Domain(1), all, false));
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(all.m_min[k], -10.0, 1e-12);
        EXPECT_NEAR(all.m_max[k], 10.0, 1e-12);
    }
}

namespace {

// A surface of a class the box routine does not know.
class odd_surface : public ON_Surface {
  public:
    ON_PlaneSurface inner;
    int Dimension() const override
    {
        return 3;
    }
    bool GetBBox(double *a, double *b, bool grow) const override
    {
        return inner.GetBBox(a, b, grow);
    }
    bool Transform(const ON_Xform &) override
    {
        return false;
    }
    ON_Interval Domain(int dir) const override
    {
        return inner.Domain(dir);
    }
    bool SetDomain(int, double, double) override
    {
        return false;
    }
    int SpanCount(int dir) const override
    {
        return inner.SpanCount(dir);
    }
    bool GetSpanVector(int dir, double *s) const override
    {
        return inner.GetSpanVector(dir, s);
    }
    int Degree(int dir) const override
    {
        return inner.Degree(dir);
    }
    bool Evaluate(double s, double t, int n, int stride, double *v, int side,
                  int *hint) const override
    {
        return inner.Evaluate(s, t, n, stride, v, side, hint);
    }
    bool Trim(int, const ON_Interval &) override
    {
        return false;
    }
    int GetNurbForm(ON_NurbsSurface &ns, double tol) const override
    {
        return inner.GetNurbForm(ns, tol);
    }
    ON_Surface *DuplicateSurface() const override
    {
        return nullptr;
    }
};

} // namespace

TEST(BrepEvalBox, UnknownClassIsReportedPerPieceAndSkipped)
{
    odd_surface odd;
    ON_BoundingBox box(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(surface_subdomain_bbox(&odd, ON_Interval(0, 0.5), ON_Interval(0, 0.5), box, false));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Unknown Surface Type\n");
    EXPECT_TRUE(same_box(box, ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2))));
}

TEST(BrepEvalBox, FaceIsBoxedOverItsSurfaceAsItIsNow)
{
    ON_Brep b;
    ON_NurbsSurface *s = ramp_surface(6);
    int si = b.AddSurface(s);
    ON_BrepFace &f = b.NewFace(si);
    ON_BoundingBox via_face, via_surface;
    ASSERT_TRUE(
        surface_subdomain_bbox(&f, ON_Interval(1, 4), ON_Interval(0.5, 1.5), via_face, false));
    ASSERT_TRUE(
        surface_subdomain_bbox(s, ON_Interval(1, 4), ON_Interval(0.5, 1.5), via_surface, false));
    // A proxy's box is the surface's over the view: it holds every point
    // and is no larger than the surface's own hull box there.
    EXPECT_TRUE(box_holds(via_face, sampled_box(*s, 1, 4, 0.5, 1.5), 1e-12));
    EXPECT_TRUE(box_holds(via_surface, via_face, 1e-12));
    // The surface's domain changes after the face was made: the face follows.
    s->SetDomain(0, 10, 16);
    ON_BoundingBox moved;
    ASSERT_TRUE(
        surface_subdomain_bbox(&f, ON_Interval(11, 14), ON_Interval(0.5, 1.5), moved, false));
    EXPECT_TRUE(box_holds(moved, sampled_box(*s, 11, 14, 0.5, 1.5), 1e-12));
}

TEST(BrepEvalKnot, MiddleKnotStrictlyInside)
{
    ON_NurbsSurface *s = ramp_surface(8); // u span ends 0, 1, ..., 8; v 0, 1, 2
    struct Case {
        int dir;
        double a, b;
        bool found;
        double knot;
    } cases[] = {
        { 0, 2.5, 5.5, true, 4.0 }, // indexes 3, 4, 5
        { 0, 2.5, 4.5, true, 3.0 }, // indexes 3, 4: integer division picks 3
        { 0, 3.0, 5.0, true, 4.0 }, // ends are not strictly inside
        { 0, 3.0, 4.0, false, 0 },  // nothing strictly inside
        { 0, 0.0, 8.0, true, 4.0 }, // 1 .. 7
        { 0, 5.5, 2.5, true, 4.0 }, // a decreasing interval is the same set
        { 1, 0.5, 1.5, true, 1.0 }, { 1, 0.0, 1.0, false, 0 },
        { 2, 0.0, 8.0, false, 0 }, // no such direction
    };
    for (const Case &c : cases) {
        double k = -77;
        EXPECT_EQ(surface_interior_knot(s, c.dir, ON_Interval(c.a, c.b), k), c.found)
            << c.dir << " " << c.a << " " << c.b;
        EXPECT_EQ(k, c.found ? c.knot : -77) << c.a << " " << c.b;
    }
    delete s;

    // A single span never has an interior knot.
    ON_NurbsSurface *one = ramp_surface(1);
    double k = -77;
    EXPECT_FALSE(surface_interior_knot(one, 0, ON_Interval(-5, 5), k));
    EXPECT_EQ(k, -77);
    delete one;
}

TEST(BrepEvalKnot, ClosedDirectionSplitsAtTheSeam)
{
    ON_NurbsSurface sph = sphere_form();
    const double T = 2 * PI;
    double k = 0;
    ASSERT_TRUE(surface_interior_knot(&sph, 0, ON_Interval(-1.0, 1.0), k));
    EXPECT_EQ(k, 0.0);
    ASSERT_TRUE(surface_interior_knot(&sph, 0, ON_Interval(T - 1.0, T + 1.0), k));
    EXPECT_EQ(k, T);
    // Inside the domain: the middle of the quarter-turn span ends.
    ASSERT_TRUE(surface_interior_knot(&sph, 0, ON_Interval(0.0, T), k));
    EXPECT_NEAR(k, PI, 1e-15);
    // v is open: no seam rule, its one interior span end at 0.
    ASSERT_TRUE(surface_interior_knot(&sph, 1, ON_Interval(-1.6, 1.6), k));
    EXPECT_EQ(k, 0.0);
}

TEST(BrepEvalKnot, SurfaceRebornAtAFreedAddressGetsItsOwnSpans)
{
    alignas(ON_NurbsSurface) unsigned char store[sizeof(ON_NurbsSurface)];
    for (int with_build = 0; with_build < 2; with_build++) {
        ON_NurbsSurface *a = new (store) ON_NurbsSurface(ramp_copy(8, 1.0));
        if (with_build)
            brep_eval_build_begin();
        double k = 0;
        ASSERT_TRUE(surface_interior_knot(a, 0, ON_Interval(2.5, 5.5), k));
        EXPECT_EQ(k, 4.0);
        if (with_build)
            brep_eval_build_end();
        a->~ON_NurbsSurface();

        // Same address, knots ten times as far apart.
        ON_NurbsSurface *b = new (store) ON_NurbsSurface(ramp_copy(8, 10.0));
        ASSERT_EQ((void *)a, (void *)b);
        if (with_build)
            brep_eval_build_begin();
        ASSERT_TRUE(surface_interior_knot(b, 0, ON_Interval(25, 55), k)) << with_build;
        EXPECT_EQ(k, 40.0);
        EXPECT_FALSE(surface_interior_knot(b, 0, ON_Interval(2.5, 5.5), k));
        if (with_build)
            brep_eval_build_end();
        b->~ON_NurbsSurface();
    }
}

namespace {

struct takeover {
    const ON_Surface *surface;
    bool begin, end;
    double a, b;
    std::atomic<int> right{ 0 }, wrong{ 0 };
    double expect;
};

void takeover_worker(int, void *data)
{
    takeover &t = *(takeover *)data;
    if (t.begin)
        brep_eval_build_begin();
    double k = -1;
    if (surface_interior_knot(t.surface, 0, ON_Interval(t.a, t.b), k) && k == t.expect)
        t.right++;
    else
        t.wrong++;
    if (t.end)
        brep_eval_build_end();
}

} // namespace

TEST(BrepEvalKnot, WorkerTakingOverASlotNeverInheritsItsBuild)
{
    if (ku_avail_cpus() < 2)
        GTEST_SKIP() << "one processor: ku_parallel runs on the calling thread";
    alignas(ON_NurbsSurface) unsigned char store[sizeof(ON_NurbsSurface)];
    ON_NurbsSurface *a = new (store) ON_NurbsSurface(ramp_copy(8, 1.0));
    // Workers that begin a build and leave without ending it, as a fatal
    // error inside a tree build would.
    takeover first{ a, true, false, 2.5, 5.5 };
    first.expect = 4.0;
    ku_parallel(takeover_worker, 3, &first);
    EXPECT_EQ(first.wrong.load(), 0);
    a->~ON_NurbsSurface();
    ON_NurbsSurface *b = new (store) ON_NurbsSurface(ramp_copy(8, 10.0));
    // Fresh workers in the same slots, with and without builds of their own.
    for (int begin = 0; begin < 2; begin++) {
        takeover next{ b, begin != 0, true, 25, 55 };
        next.expect = 40.0;
        ku_parallel(takeover_worker, 3, &next);
        EXPECT_EQ(next.wrong.load(), 0) << begin;
        EXPECT_GE(next.right.load(), 1);
    }
    b->~ON_NurbsSurface();
}

namespace {

// The plane (u, v, 0) over [0, 1]^2 whose evaluation fails in a band
// next to one side, and which claims the sides in `singular` collapse.
class failing_plane : public ON_PlaneSurface {
  public:
    int band_side = 3;
    unsigned singular = 0;
    bool fail_all = false;
    bool Evaluate(double s, double t, int n, int stride, double *v, int side,
                  int *hint) const override
    {
        if (fail_all)
            return false;
        double w = 0.001;
        bool in_band = (band_side == 3 && s > 0 && s < w) ||
                       (band_side == 1 && s < 1 && s > 1 - w) ||
                       (band_side == 0 && t > 0 && t < w) || (band_side == 2 && t < 1 && t > 1 - w);
        if (in_band)
            return false;
        return ON_PlaneSurface::Evaluate(s, t, n, stride, v, side, hint);
    }
    bool IsSingular(int side) const override
    {
        return side >= 0 && side < 4 && (singular >> side & 1);
    }
};

} // namespace

TEST(BrepEvalNormal, RegularPointsOfTheSphere)
{
    ON_NurbsSurface sph = sphere_form();
    for (double u : { 0.3, 1.7, 4.0, 6.2 }) {
        for (double v : { -1.2, 0.0, 0.9 }) {
            ON_3dPoint p;
            ON_3dVector n;
            ASSERT_TRUE(brep_surface_normal(&sph, u, v, p, n));
            EXPECT_NEAR(ON_3dVector(p).Length(), 10.0, 1e-12);
            ON_3dVector out = ON_3dVector(p) / 10.0;
            EXPECT_NEAR(n * out, 1.0, 1e-12);
        }
    }
    // The poles give the limit normal.
    ON_3dPoint p;
    ON_3dVector n;
    ASSERT_TRUE(brep_surface_normal(&sph, 1.0, -PI / 2, p, n));
    EXPECT_NEAR(n.z, -1.0, 1e-12);
    ASSERT_TRUE(brep_surface_normal(&sph, 1.0, PI / 2, p, n));
    EXPECT_NEAR(n.z, 1.0, 1e-12);
}

TEST(BrepEvalNormal, UnevaluablePointNearASingularSideAnswersItsCorner)
{
    struct Case {
        int side;
        double u, v;
        double cu, cv; // corner evaluated
    } cases[] = {
        { 3, 0.0004, 0.3, 0.0, 0.0 }, { 3, 0.0009, 0.8, 0.0, 0.0 }, { 1, 0.9996, 0.3, 1.0, 1.0 },
        { 1, 0.9999, 0.6, 1.0, 1.0 }, { 0, 0.4, 0.0005, 0.0, 0.0 }, { 2, 0.7, 0.9995, 1.0, 1.0 },
    };
    for (const Case &c : cases) {
        failing_plane fp;
        fp.band_side = c.side;
        fp.singular = 1u << c.side;
        ON_3dPoint p;
        ON_3dVector n;
        ASSERT_FALSE(fp.EvNormal(c.u, c.v, p, n));
        ASSERT_TRUE(brep_surface_normal(&fp, c.u, c.v, p, n)) << c.side;
        EXPECT_EQ(p, ON_3dPoint(c.cu, c.cv, 0)) << c.side;
        EXPECT_EQ(n, ON_3dVector(0, 0, 1));
    }
    // Not near a singular side: the quadrant evaluations fail too.
    failing_plane fp;
    fp.band_side = 3;
    fp.singular = 0;
    ON_3dPoint p;
    ON_3dVector n;
    EXPECT_FALSE(brep_surface_normal(&fp, 0.0004, 0.3, p, n));
    fp.fail_all = true;
    fp.singular = 8;
    EXPECT_FALSE(brep_surface_normal(&fp, 0.0004, 0.3, p, n));
}

TEST(BrepEvalSingular, SideOfAParameterPoint)
{
    struct Case {
        unsigned singular;
        double u, v;
        int side;
    } cases[] = {
        { 0xF, 0.0, 0.0, 3 }, // u is looked at first
        { 0x1, 0.0, 0.0, 0 }, // west not singular: v decides
        { 0x6, 1.0, 1.0, 1 }, // east before north
        { 0x4, 1.0, 1.0, 2 },     { 0x4, 0.5, 0.9995, 2 },
        { 0x1, 0.5, 0.0009, 0 },  { 0x1, 0.5, 0.001, -1 }, // exactly tol away is not near
        { 0x4, 0.0, 0.0005, -1 },                          // near south, which is not singular
        { 0x0, 0.0, 0.0, -1 },    { 0xF, 0.5, 0.5, -1 },
        { 0x8, -0.0005, 0.5, 3 }, // outside the domain but within tol
    };
    for (const Case &c : cases) {
        failing_plane fp;
        fp.singular = c.singular;
        EXPECT_EQ(surface_singular_side(&fp, c.u, c.v, 0.001), c.side)
            << c.singular << " " << c.u << " " << c.v;
    }
    // The rational sphere's poles are its south and north sides.
    ON_NurbsSurface sph = sphere_form();
    EXPECT_EQ(surface_singular_side(&sph, 2.0, -PI / 2 + 1e-4, 0.001), 0);
    EXPECT_EQ(surface_singular_side(&sph, 2.0, PI / 2 - 1e-4, 0.001), 2);
    EXPECT_EQ(surface_singular_side(&sph, 0.0, 0.3, 0.001), -1);
}

namespace {

// A face on the plane z = 0 (S(u, v) = (u, v, 0) over [0, 20]^2) with one
// loop holding the given 2-D trim curves, in order.
struct trim_fixture {
    ON_Brep b;
    explicit trim_fixture(const std::vector<ON_Curve *> &curves)
    {
        ON_PlaneSurface *ps = new ON_PlaneSurface(ON_Plane());
        ps->SetExtents(0, ON_Interval(0, 20), true);
        ps->SetExtents(1, ON_Interval(0, 20), true);
        ON_BrepFace &f = b.NewFace(b.AddSurface(ps));
        ON_BrepLoop &l = b.NewLoop(ON_BrepLoop::outer, f);
        for (ON_Curve *c : curves)
            b.NewTrim(false, b.m_L[l.m_loop_index], b.AddTrimCurve(c)).m_type =
                ON_BrepTrim::boundary;
    }
    const ON_BrepTrim *trim(int i) const
    {
        return b.Trim(i);
    }
};

ON_NurbsCurve *circle_2d(double cx, double cy, double r)
{
    ON_NurbsCurve *nc = ON_NurbsCurve::New();
    ON_Circle(ON_Plane(ON_3dPoint(cx, cy, 0), ON_3dVector(0, 0, 1)), r).GetNurbForm(*nc);
    return nc;
}

// The parameter of the closest of 20001 samples.
double brute_closest(const ON_BrepTrim *t, const ON_Interval &iv, const ON_3dPoint &p)
{
    double best = iv[0], bd = 1e300;
    for (int i = 0; i <= 20000; i++) {
        double x = iv.ParameterAt(i / 20000.0);
        ON_3dPoint uv = t->PointAt(x);
        double d = p.DistanceTo(ON_3dPoint(uv.x, uv.y, 0));
        if (d < bd) {
            bd = d;
            best = x;
        }
    }
    return best;
}

} // namespace

TEST(BrepEvalTrim, PointsOnTheTrimFindTheirParameter)
{
    trim_fixture fx({ new ON_LineCurve(ON_2dPoint(1, 1), ON_2dPoint(9, 5)), circle_2d(10, 10, 4) });
    for (int ti = 0; ti < 2; ti++) {
        const ON_BrepTrim *tr = fx.trim(ti);
        ON_Interval dom = tr->Domain();
        for (double x : { 0.013, 0.25, 0.5, 0.61, 0.97 }) {
            double t0 = dom.ParameterAt(x);
            ON_3dPoint uv = tr->PointAt(t0);
            ON_3dPoint p(uv.x, uv.y, 0);
            // The circle closes on itself, so its ends tell nothing: it is
            // searched over an arc of 144 degrees about the point.
            ON_Interval range = dom;
            if (ti == 1)
                range.Set(t0 - 0.2 * dom.Length(), t0 + 0.2 * dom.Length());
            double t = -1;
            ASSERT_TRUE(brep_trim_closest_param(&t, tr, p, 0.0, &range)) << ti << " " << x;
            ON_3dPoint q = tr->PointAt(t);
            // The search stops once a half's end product falls below 2^-32:
            // about the square root of that away at worst.
            EXPECT_LT(p.DistanceTo(ON_3dPoint(q.x, q.y, 0)), 3e-5) << ti << " " << x;
            EXPECT_NEAR(t, brute_closest(tr, range, p), 2e-4 * dom.Length()) << ti << " " << x;
        }
    }
    // Over the whole closed circle the ends coincide and the top level
    // answers the middle of the domain.
    const ON_BrepTrim *circle = fx.trim(1);
    ON_3dPoint uv = circle->PointAt(circle->Domain().ParameterAt(0.1));
    double t = -1;
    ASSERT_TRUE(brep_trim_closest_param(&t, circle, ON_3dPoint(uv.x, uv.y, 0), 0.0));
    EXPECT_EQ(t, circle->Domain().Mid());
}

TEST(BrepEvalTrim, WithinDistanceAndRange)
{
    trim_fixture fx({ new ON_LineCurve(ON_2dPoint(0, 2), ON_2dPoint(16, 2)) });
    const ON_BrepTrim *tr = fx.trim(0); // domain [0, 16], S(t) = (t, 2, 0)
    double t = -1;
    // 0.5 above the trim: farther than 0.1 fails (t still set), 1.0 passes.
    EXPECT_FALSE(brep_trim_closest_param(&t, tr, ON_3dPoint(6, 2, 0.5), 0.1));
    EXPECT_NE(t, -1);
    t = -1;
    EXPECT_TRUE(brep_trim_closest_param(&t, tr, ON_3dPoint(6, 2, 0.5), 1.0));
    EXPECT_LE(ON_3dPoint(6, 2, 0.5).DistanceTo(ON_3dPoint(t, 2, 0)), 1.0);
    // A range: a point on the trim inside it is found there.
    ON_Interval r(4, 12);
    ASSERT_TRUE(brep_trim_closest_param(&t, tr, ON_3dPoint(9.25, 2, 0), 0.0, &r));
    EXPECT_NEAR(t, 9.25, 3e-5);
    // The foot beyond the range: the range's midpoint at the top level,
    // "not here" one level down.
    ON_Interval r2(0, 3);
    ASSERT_TRUE(brep_trim_closest_param(&t, tr, ON_3dPoint(10, 2, 0), 0.0, &r2));
    EXPECT_EQ(t, 1.5);
    EXPECT_EQ(brep_trim_closest_search(&t, tr, 0, 3, ON_3dPoint(10, 2, 0), 0.0, 1, false),
              BREP_TRIM_NOT_HERE);
    EXPECT_EQ(brep_trim_closest_search(&t, tr, 0, 3, ON_3dPoint(10, 2, 0), 0.0, 0, false), 8.5);
    // Forced: the midpoint at once.
    EXPECT_EQ(brep_trim_closest_search(&t, tr, 0, 16, ON_3dPoint(3, 2, 0), 0.0, 4, true), 5.0);
    EXPECT_EQ(t, 8.0);
    // Nothing to search.
    EXPECT_FALSE(brep_trim_closest_param(nullptr, tr, ON_3dPoint(), 0.0));
    EXPECT_FALSE(brep_trim_closest_param(&t, nullptr, ON_3dPoint(), 0.0));
}

TEST(BrepEvalTrim, SingularTrimAnswersItsStart)
{
    trim_fixture fx({ new ON_LineCurve(ON_2dPoint(0, 20), ON_2dPoint(20, 20)) });
    ON_BrepTrim &tr = fx.b.m_T[0];
    tr.m_type = ON_BrepTrim::singular;
    ON_BrepVertex &vx = fx.b.NewVertex(ON_3dPoint(5, 20, 0), 0.0);
    tr.m_vi[0] = tr.m_vi[1] = vx.m_vertex_index;
    double t = -1;
    // Any point at all: no search, the interval's start.
    ASSERT_TRUE(brep_trim_closest_param(&t, &tr, ON_3dPoint(19, 20, 0), 0.0));
    EXPECT_EQ(t, 0.0);
    ON_Interval r(3, 7);
    ASSERT_TRUE(brep_trim_closest_param(&t, &tr, ON_3dPoint(19, 20, 0), 0.0, &r));
    EXPECT_EQ(t, 3.0);
    // Within a distance of the vertex only.
    t = -1;
    EXPECT_FALSE(brep_trim_closest_param(&t, &tr, ON_3dPoint(7, 20, 0), 1.0));
    EXPECT_EQ(t, -1);
    EXPECT_TRUE(brep_trim_closest_param(&t, &tr, ON_3dPoint(5.5, 20, 0), 1.0));
    EXPECT_EQ(t, 0.0);
    // No vertex to measure from.
    tr.m_vi[0] = 99;
    t = -1;
    EXPECT_FALSE(brep_trim_closest_param(&t, &tr, ON_3dPoint(5, 20, 0), 1.0));
    EXPECT_EQ(t, -1);
}

TEST(BrepEvalRay, PlanePairMeetsInTheRay)
{
    const ON_3dVector dirs[] = {
        ON_3dVector(1, 0, 0),     ON_3dVector(0, 1, 0),
        ON_3dVector(0, 0, 1),     ON_3dVector(-1, 0, 0),
        ON_3dVector(0, 0, -1),    ON_3dVector(1, 1, 1) / std::sqrt(3.0),
        ON_3dVector(0.6, 0.8, 0), ON_3dVector(-0.2, 0.3, -0.932737905308882)
    };
    for (const ON_3dVector &d : dirs) {
        brep_ray ray{ ON_3dPoint(3, -7, 11), d };
        ON_3dVector n1, n2;
        double d1, d2;
        brep_ray_planes(ray, n1, d1, n2, d2);
        EXPECT_NEAR(n1.Length(), 1.0, 1e-15);
        EXPECT_NEAR(n2.Length(), 1.0, 1e-12);
        EXPECT_NEAR(n1 * d, 0.0, 1e-15);
        EXPECT_NEAR(n2 * d, 0.0, 1e-15);
        EXPECT_NEAR(n1 * n2, 0.0, 1e-15);
        for (double s : { -50.0, 0.0, 2.5, 1000.0 }) {
            ON_3dVector x = ON_3dVector(ray.m_origin) + d * s;
            EXPECT_NEAR(n1 * x + d1, 0.0, 1e-10);
            EXPECT_NEAR(n2 * x + d2, 0.0, 1e-10);
        }
    }
    // Along an axis, the first normal lies along a second axis.
    struct Axis {
        ON_3dVector d, n1;
    } axes[] = { { ON_3dVector(1, 0, 0), ON_3dVector(0, -1, 0) },
                 { ON_3dVector(0, 1, 0), ON_3dVector(0, 0, -1) },
                 { ON_3dVector(0, 0, 1), ON_3dVector(0, 1, 0) } };
    for (const Axis &a : axes) {
        ON_3dVector n1, n2;
        double d1, d2;
        brep_ray_planes(brep_ray{ ON_3dPoint(0, 0, 0), a.d }, n1, d1, n2, d2);
        EXPECT_EQ(n1, a.n1);
        EXPECT_EQ(d1, 0.0);
    }
}

namespace {

struct shared_work {
    std::vector<ON_NurbsSurface *> surfaces;
    std::vector<ON_BoundingBox> boxes;
    std::vector<double> knots;
    std::atomic<int> mismatches{ 0 };
    std::atomic<int> runs{ 0 };
};

ON_Interval work_u(size_t i)
{
    return ON_Interval(0.7 + 0.1 * (i % 5), 0.7 + 0.1 * (i % 5) + 2.0 + (i % 3));
}

// Boxes and knots of every surface, visited in an order of the worker's
// own, each surface one build; every answer must be the serial one.
void work_all(shared_work &w, int seed)
{
    size_t n = w.surfaces.size();
    for (int round = 0; round < 20; round++) {
        for (size_t k = 0; k < n; k++) {
            size_t i = (k * 7 + (size_t)seed * 3 + (size_t)round) % n;
            brep_eval_build_begin();
            ON_BoundingBox box;
            double knot = -1;
            bool ok =
                surface_subdomain_bbox(w.surfaces[i], work_u(i), ON_Interval(0.2, 1.7), box, false);
            bool has = surface_interior_knot(w.surfaces[i], 0, work_u(i), knot);
            brep_eval_build_end();
            if (!ok || !has || !same_box(box, w.boxes[i]) || knot != w.knots[i])
                w.mismatches++;
        }
    }
    w.runs++;
}

void work_worker(int id, void *data)
{
    work_all(*(shared_work *)data, id + ku_parallel_id());
}

} // namespace

TEST(BrepEvalThreads, SlotStateStaysPrivateToEachRunningThread)
{
    shared_work w;
    for (int i = 0; i < 24; i++)
        w.surfaces.push_back(ramp_surface(4 + i % 9, 0.5 + 0.25 * (i % 4)));
    for (size_t i = 0; i < w.surfaces.size(); i++) {
        ON_BoundingBox box;
        double knot = -1;
        ASSERT_TRUE(
            surface_subdomain_bbox(w.surfaces[i], work_u(i), ON_Interval(0.2, 1.7), box, false));
        ASSERT_TRUE(surface_interior_knot(w.surfaces[i], 0, work_u(i), knot)) << i;
        w.boxes.push_back(box);
        w.knots.push_back(knot);
    }
    // Library workers and two threads the library did not start (both of
    // parallel id 0) at once.
    std::thread a(work_all, std::ref(w), 101), b(work_all, std::ref(w), 202);
    ku_parallel(work_worker, 4, &w);
    a.join();
    b.join();
    EXPECT_EQ(w.mismatches.load(), 0);
    EXPECT_GE(w.runs.load(), 3);
    for (ON_NurbsSurface *s : w.surfaces)
        delete s;
}
