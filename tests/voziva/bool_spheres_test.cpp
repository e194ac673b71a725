/*
 * bool_spheres_test.cpp: booleans of two finely tessellated unit spheres
 * (about 10^4 faces each, centres half a radius apart) at recorded
 * placements where a vertex of one sphere falls in a face of the other
 * within the tolerance of an edge's foot but farther than it in space, or
 * where both shells cut a strip along the crossing differently, and the
 * pair the boolean benchmark times at this size.
 * Judged by the status, closure, the verifier, |A - B| = |A| - |A & B| or
 * |A + B| = |A| + |B| - |A & B| on the inputs' polygons, and random points
 * against the inputs' winding numbers.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>

#include "bool_truth.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_decompose.h"

namespace {

/* One recorded placement: the rotations of both spheres (rows the axes)
 * and the centre of the second; the first sits at the origin. */
struct Placement {
    const char *name;
    int op; /* the operation that failed there */
    double ra[9], rb[9], cb[3];
};

/* Segments per quarter circle of the ellipsoid row's tessellation: 8 * 35^2
 * = 9800 triangles per sphere. */
const int kSegs = 35;

const Placement kPlacements[] = {
    /* a lone vertex in a face whose foot lies on an edge the join towards
     * it would otherwise have to cross */
    { "lone vertex on an edge by its foot", NMG_BOOL_SUB,
      { 0x1.3252aec3cb724p-3, -0x1.f479695c85889p-1, -0x1.30c274cd34db2p-3, -0x1.f94a7e763d72dp-1,
        -0x1.412272b2c5208p-3, 0x1.37b67a809dcc1p-5, -0x1.efd889d0ebea9p-5, 0x1.211c3d3819276p-3,
        -0x1.f9eca8c05ca88p-1 },
      { 0x1.02a451f6a188p-2, 0x1.02fa206a99a9p-2, -0x1.de2d3296c7a3dp-1, -0x1.61588389881c2p-3,
        0x1.ec4ec43ac71cdp-1, 0x1.b5b3267c1af45p-3, 0x1.e775a2166042fp-1, 0x1.b6e5e824c656ap-4,
        0x1.25603f23fcb3ap-2 },
      { 0x1.555e7582bf87ep-2, -0x1.b95df07427ecbp-6, -0x1.7c978ca970737p-2 } },
    /* the same touch where the join went through: the crack it made lay
     * within the tolerance of the edge, and the loop classifier later
     * found a loop crossing the other shell's face */
    { "lone vertex joined along an edge it touches", NMG_BOOL_SUB,
      { -0x1.a623d8d29ab4ep-1, 0x1.201c139f91003p-1, -0x1.e9249e20c621dp-5, 0x1.1e2c9b6cee2b5p-1,
        0x1.a712052a86e6ep-1, 0x1.1bf16b4b0306fp-4, 0x1.69deda5e92ceep-4, 0x1.85a34ecc1f91p-6,
        -0x1.fdda41fca5988p-1 },
      { -0x1.bb7708d3e6cecp-1, -0x1.229fc0457a02fp-3, 0x1.eabacfbd0a929p-2, -0x1.c37313d78de4cp-2,
        0x1.56542974234acp-1, -0x1.32998399707e6p-1, -0x1.e22e48efcec16p-3, -0x1.75bb91d271034p-1,
        -0x1.48898994e3094p-1 },
      { 0x1.1535aff91aa24p-4, -0x1.e31c181fad948p-2, -0x1.357da99153e63p-3 } },
    { "lone vertex on an edge in a union", NMG_BOOL_ADD,
      { -0x1.5a14b1e7320e4p-1, -0x1.cc6fab78bb41bp-2, -0x1.2af3721f512c8p-1, -0x1.9491377660639p-2,
        -0x1.ca778f634cd58p-2, 0x1.9ab415c578309p-1, -0x1.3e8479c511976p-1, 0x1.8bb8bda46865bp-1,
        0x1.ffefe5e0b0f98p-4 },
      { 0x1.803e62757abap-2, -0x1.badfe922bbd92p-1, -0x1.55258383a436ep-2, 0x1.b0d64c7440f4ep-1,
        0x1.ddf79b3b7fd22p-2, -0x1.09f436c21ab6cp-2, 0x1.85485943e3b72p-2, -0x1.7935506329aeap-3,
        0x1.d01346c22aa54p-1 },
      { -0x1.989327c040626p-2, 0x1.147c5b61e9d74p-2, 0x1.11fad393b7614p-3 } },
    /* along the crossing a strip within tolerance of both surfaces, cut
     * into two triangles of one shell and a quad of the other on the same
     * vertices: the loops were judged by the order of nearly flat faces
     * round their edges, one copy in and the other out, and every
     * operation failed with dangling faces */
    { "strip of both shells cut differently", NMG_BOOL_ADD,
      { -0x1.258e97332119cp-1, -0x1.ad4961602945ep-2, 0x1.68695fe92dd87p-1, -0x1.13278bf2219d4p-3,
        -0x1.994fa71f28dacp-1, -0x1.2bcb4b5528144p-1, 0x1.9dcea6141469fp-1, -0x1.b89ee0d3d6805p-2,
        0x1.9baf21a678368p-2 },
      { 0x1.41a1571bfd78p-7, 0x1.9cbd0970017bap-3, 0x1.f578329a8cf04p-1, 0x1.b1cdd3eaf78b6p-1,
        0x1.097b21e845b78p-1, -0x1.d7ca9422ad20cp-4, -0x1.0fe7e96852f0cp-1, 0x1.a975ee91ce554p-1,
        -0x1.5347754e7e61p-3 },
      { 0x1.20ac5dae4aabcp-4, 0x1.dc830976a7291p-2, -0x1.59abe0080c081p-3 } },
    /* the pair the boolean benchmark times at this size: poles on z,
     * centres apart along x, so the cut circle runs through a column of
     * the tessellation's vertices */
    { "benchmark pair in a union", NMG_BOOL_ADD, { 1, 0, 0, 0, 0, 1, 0, -1, 0 },
      { 1, 0, 0, 0, 0, 1, 0, -1, 0 }, { 0.5, 0, 0 } },
    { "benchmark pair in a difference", NMG_BOOL_SUB, { 1, 0, 0, 0, 0, 1, 0, -1, 0 },
      { 1, 0, 0, 0, 0, 1, 0, -1, 0 }, { 0.5, 0, 0 } },
};

/* Placements print by name in test listings. */
void PrintTo(const Placement &p, std::ostream *os)
{
    *os << p.name;
}

/* Test names from the placements'. */
std::string placement_name(const ::testing::TestParamInfo<Placement> &info)
{
    std::string n;
    for (const char *c = info.param.name; *c; c++)
        n += std::isalnum((unsigned char)*c) ? *c : '_';
    return n;
}

class BoolSpheres : public NmgModel, public ::testing::WithParamInterface<Placement> {
  protected:
    struct nmgregion *sphere(const double rot[9], const bt::P3 &c)
    {
        const double r[3][3] = { { rot[0], rot[1], rot[2] },
                                 { rot[3], rot[4], rot[5] },
                                 { rot[6], rot[7], rot[8] } };
        return bt::ell_sphere(m, c, 1, kSegs, &tol, r);
    }
    void fresh()
    {
        nmg_km(m);
        m = nmg_mm();
    }
};

/* The operation that failed and the intersection, each from fresh
 * spheres: both succeed, closed, outward, verified, holding the right
 * points, with the failed one's volume from the intersection's. */
TEST_P(BoolSpheres, SucceedsWithTheSetOperationsVolumeAndPoints)
{
    const Placement &p = GetParam();
    const bt::P3 cb = { p.cb[0], p.cb[1], p.cb[2] };
    /* the inputs' polygons, for the truth */
    struct nmgregion *qa = sphere(p.ra, { 0, 0, 0 });
    struct nmgregion *qb = sphere(p.rb, cb);
    ASSERT_TRUE(qa && qb);
    auto pa = bt::polys(NMG_LIST_FIRST(struct shell, &qa->s_hd));
    auto pb = bt::polys(NMG_LIST_FIRST(struct shell, &qb->s_hd));
    fresh();
    const double va = bt::volume(pa), vb = bt::volume(pb);
    const double slack = 2 * tol.dist * (bt::area(pa) + bt::area(pb));
    bt::P3 lo, hi;
    for (int i = 0; i < 3; i++) {
        lo[i] = std::min(0.0, cb[i]) - 1.05;
        hi[i] = std::max(0.0, cb[i]) + 1.05;
    }
    const int ops[2] = { p.op, NMG_BOOL_ISECT };
    double vol[2] = {};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE("op " + std::to_string(ops[k]));
        struct nmgregion *ra = sphere(p.ra, { 0, 0, 0 });
        struct nmgregion *rb = sphere(p.rb, cb);
        ASSERT_TRUE(ra && rb);
        struct nmgregion *res = nullptr;
        ASSERT_EQ(nmg_do_bool_status(ra, rb, ops[k], &res, nullptr, &tol), NMG_BOOL_DONE);
        ASSERT_NE(res, nullptr);
        const struct shell *s = NMG_LIST_FIRST(struct shell, &res->s_hd);
        EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
        check("after the boolean");
        vol[k] = ns::shell_volume(s);
        EXPECT_GT(vol[k], 0);
        EXPECT_EQ(bt::wrong_points(s, pa, pb, ops[k], lo, hi, 200, 10 * tol.dist, 5 + k), 0);
        fresh();
    }
    if (p.op == NMG_BOOL_SUB)
        EXPECT_NEAR(vol[0], va - vol[1], slack);
    else
        EXPECT_NEAR(vol[0], va + vb - vol[1], slack);
}

INSTANTIATE_TEST_SUITE_P(RecordedPlacements, BoolSpheres, ::testing::ValuesIn(kPlacements),
                         placement_name);

} // namespace
