/*
 * brep_conv_shapes.h: the shapes whose converted B-reps are checked as
 * solids (traced and meshed against the shape itself): one row per case,
 * from quadrics and polyhedra to swept solids, meshes and voxels, each a
 * fresh unprepared solid of its row with the genus of its boundary and,
 * where the row's own shot follows rules of its own, an exact twin traced
 * as the truth.
 *
 * Invariant: every call of a case's make (or truth) returns a new solid
 * the caller owns; the records are valid and closed.
 */
#ifndef BREP_CONV_SHAPES_H
#define BREP_CONV_SHAPES_H

#include <math.h>
#include <string.h>

#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "ars_test_util.h"
#include "bot_test_util.h"
#include "ebm_test_util.h"
#include "extrude_test_util.h"
#include "nmg_row_test_util.h"
#include "pipe_test_util.h"
#include "prim_ray_test_util.h"
#include "revolve_test_util.h"
#include "tess_fixtures.h"
#include "vol_test_util.h"
#include "virer/functab.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arbn.h"
#include "virer/primitives/cline.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/epa.h"
#include "virer/primitives/eto.h"
#include "virer/primitives/hyp.h"
#include "virer/primitives/part.h"
#include "virer/primitives/rhc.h"
#include "virer/primitives/rpc.h"
#include "virer/primitives/superell.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tor.h"

namespace conv_shapes {

/* One shape: its name, the genus of its surface, a new unprepared solid
 * of its row, and the solid traced as the truth when the row's own shot
 * is not exact (null: the shape itself). */
struct ShapeCase {
    // Lookup key for shape_named, which compares with strcmp and returns the first match, so a
    // name must be unique across all four groups. Only the pointer is held, so the text must
    // outlive the case.
    const char *name;
    // Number of handles on the closed boundary, so V - E + F = 2 - 2 * genus for a mesh of it: the
    // octahedron bot gives 6 - 12 + 8 = 2, hence genus 0.
    int genus;
    // Nothing is built until this is called. The rows' lambdas capture nothing, so a case copied
    // out of its group stays callable after the group's vector is gone.
    std::function<PrimSolid *()> make;
    // The default lets a row stop after make. Test it before calling: an empty std::function
    // throws when invoked.
    std::function<PrimSolid *()> truth = nullptr;
};

/* A case prints as its name (in test names and failure messages). */
inline void PrintTo(const ShapeCase &c, std::ostream *os)
{
    *os << c.name;
}

// The byte count comes from T, so pass the record itself; a pointer would give the pointer's size.
// Records that own separately allocated arrays, such as the arbn and bot rows, use the
// two-argument constructor instead.
template <typename T> inline PrimSolid *flat(int id, const T &rec)
{
    // rec is usually a local or a temporary of the caller, so its address is good only until the
    // caller's expression ends.
    return new PrimSolid(id, &rec, sizeof(rec));
}

inline PrimSolid *ell_of(const double v[3], const double a[3], const double b[3], const double c[3])
{
    return flat(ID_ELL, tess_fixture::ell(v, a, b, c));
}

inline PrimSolid *tgc_of(const double v[3], const double h[3], const double a[3], const double b[3],
                         double cscale, double dscale)
{
    return flat(ID_TGC, tess_fixture::tgc(v, h, a, b, cscale, dscale));
}

/* A torus of radii 6 and 1.5 with A x B along H, or against it (sign
 * -1). */
inline PrimSolid *tor_of(double sign)
{
    struct rt_tor_internal r;
    // flat passes on all sizeof(r) bytes, so a field not set below must be zero rather than
    // indeterminate.
    memset(&r, 0, sizeof(r));
    r.magic = RT_TOR_INTERNAL_MAGIC;
    KN_VSET(r.v, 3, -4, 7);
    // H has length 1 (0.36 + 0.64). With sign 1, A x B = (0, 21.6, 28.8) = 36 H; with sign -1 only
    // H turns round.
    KN_VSET(r.h, 0, 0.6 * sign, 0.8 * sign);
    KN_VSET(r.a, 6, 0, 0);
    KN_VSET(r.b, 0, 4.8, -3.6);
    // These repeat the lengths of A and B, |(0, 4.8, -3.6)| = 6, and must change together with
    // them.
    r.r_a = r.r_b = 6;
    r.r_h = 1.5;
    return flat(ID_TOR, r);
}

/* An elliptical torus about N whose section's major semi-axis is C times
 * sign (the same solid either way). */
inline PrimSolid *eto_of(double sign)
{
    struct rt_eto_internal t;
    memset(&t, 0, sizeof(t));
    t.magic = RT_ETO_INTERNAL_MAGIC;
    KN_VSET(t.v, 10, -20, 5);
    // N has length 10, so this row also covers an axis that is not a unit vector.
    KN_VSET(t.n, 0, 6, 8);
    // |C| is about 2.83, above rd = 1.5, which keeps C the major semi-axis. C . N = 16, so the
    // section is tilted, neither along N nor square to it.
    KN_VSET(t.c, 2 * sign, 0, 2 * sign);
    t.r = 8;
    t.rd = 1.5;
    return flat(ID_ETO, t);
}

// Corners 0 to 3 go round one face and corners 4 to 7 round the opposite one, corner i + 4 facing
// corner i.
inline PrimSolid *arb8_of(const double p[8][3])
{
    struct rt_arb_internal a;
    a.magic = RT_ARB_INTERNAL_MAGIC;
    // The size is taken from the destination because p, as a parameter, is only a pointer.
    memcpy(a.pt, p, sizeof(a.pt));
    return flat(ID_ARB8, a);
}

// The type is stored as given and not derived, so the caller must choose one that fits h and the
// two radii.
inline PrimSolid *part_of(const double v[3], const double h[3], double vrad, double hrad, int type)
{
    struct rt_part_internal q;
    memset(&q, 0, sizeof(q));
    q.magic = RT_PART_INTERNAL_MAGIC;
    KN_VMOVE(q.part_V, v);
    KN_VMOVE(q.part_H, h);
    q.part_vrad = vrad;
    q.part_hrad = hrad;
    q.part_type = type;
    return flat(ID_PARTICLE, q);
}

// The fourth number of a point is the bore: the rows with 0 there have genus 0, those with a
// non-zero bore have genus 1, a tunnel from end to end.
inline PrimSolid *pipe_of(const std::vector<PipePt> &pts)
{
    return new PrimSolid(ID_PIPE, pipe_rec(pts));
}

/* The profile sp turned by ang about an oblique axis away from the
   origin, R not perpendicular to it. */
inline PrimSolid *revolution(rt_sketch_internal *sp, double ang)
{
    rt_revolve_internal *rip = rev::make(sp, ang);
    // rev::make supplies the record with its sketch and angle; the placement is then overwritten
    // here, so these lines must follow it.
    KN_VSET(rip->V, 3, -2, 1);
    KN_VSET(rip->axis, 0.3, 0.4, 2.0);
    // R . axis = 0.3 - 0.2 + 1.4 = 1.5, and neither vector has unit length.
    KN_VSET(rip->R, 1.0, -0.5, 0.7);
    return new PrimSolid(ID_REVOLVE, rip);
}

// A vertex away from the origin shared by several rows. Being at namespace scope, it can be used
// in the lambdas without a capture.
const double kV[3] = { 10, -20, 5 };

/* The quadrics, cones and their kin. */
inline std::vector<ShapeCase> quadric_shapes()
{
    return {
    { "ellipsoid (left-handed)", 0,
      [] {
          const double v[3] = { 1, 2, -3 }, a[3] = { 4, 2, -4 }, b[3] = { 1, 2, 2 },
                       c[3] = { -1.2, 1.2, -0.6 };
          // A x B = (12, -12, 6) = -10 C, which makes the axes left-handed. They are mutually
          // perpendicular, of lengths 6, 3 and 1.8.
          return ell_of(v, a, b, c);
      } },
    { "sphere", 0,
      [] {
          const double a[3] = { 5, 0, 0 }, b[3] = { 0, 5, 0 }, c[3] = { 0, 0, 5 };
          return ell_of(kV, a, b, c);
      } },
    { "superellipsoid, exponents 1", 0,
      [] {
          struct rt_superell_internal e;
          memset(&e, 0, sizeof(e));
          e.magic = RT_SUPERELL_INTERNAL_MAGIC;
          KN_VMOVE(e.v, kV);
          KN_VSET(e.a, 4, 0, 0);
          KN_VSET(e.b, 0, 2.4, -1.8);
          KN_VSET(e.c, 0, 1.2, 1.6);
          // With both exponents 1 the surface is a plain ellipsoid, here of semi-axes 4, 3 and 2.
          e.n = e.e = 1;
          return flat(ID_SUPERELL, e);
      } },
    { "torus", 1, [] { return tor_of(1); } },
    { "torus, left-handed (H reversed)", 1, [] { return tor_of(-1); } },
    { "elliptical torus", 1, [] { return eto_of(1); } },
    { "elliptical torus, C reversed", 1, [] { return eto_of(-1); } },
    { "general cone (tgc)", 0,
      [] {
          const double v[3] = { 0, 0, 0 }, h[3] = { 2, 1, 6 }, a[3] = { 0, 4, 0 },
                       b[3] = { -1, 0, 0 };
          // (A x B) . H = 24, so this row is right-handed. H leans away from the normal of the
          // base.
          return tgc_of(v, h, a, b, 0.5, 3);
      } },
    { "general cone, left-handed", 0,
      [] {
          const double v[3] = { 0, 0, 0 }, h[3] = { 2, 1, 6 }, a[3] = { -1, 0, 0 },
                       b[3] = { 0, 4, 0 };
          // The previous cone with A and B exchanged. The scales are exchanged too, so each stays
          // with its vector, and (A x B) . H becomes -24.
          return tgc_of(v, h, a, b, 3, 0.5);
      } },
    { "right circular cylinder", 0,
      [] {
          const double h[3] = { 0, 6, 8 }, a[3] = { 3, 0, 0 }, b[3] = { 0, 2.4, -1.8 };
          // A and B both have length 3 and are perpendicular to each other and to H, which has
          // length 10; that is what makes this general record a right circular cylinder.
          return tgc_of(kV, h, a, b, 1, 1);
      } },
    { "truncated right cone", 0,
      [] {
          const double h[3] = { 0, 0, 7 }, a[3] = { 0, 3, 0 }, b[3] = { -3, 0, 0 };
          return tgc_of(kV, h, a, b, 0.4, 0.4);
      } },
    { "particle (cone)", 0,
      [] {
          const double v[3] = { 1, -2, 3 }, h[3] = { 4, 4, 2 };
          // |H| = 6 exceeds the difference of the radii, 2, so neither end sphere contains the
          // other and a conical part remains between them.
          return part_of(v, h, 3, 1, PART_TYPE_CONE);
      } },
    { "particle (cylinder)", 0,
      [] {
          const double h[3] = { 0, 0, 6 };
          return part_of(kV, h, 2, 2, PART_TYPE_CYLINDER);
      } },
    { "particle (sphere)", 0,
      [] {
          // The height is tiny but not zero; the sphere type is stated explicitly in the call
          // below.
          const double h[3] = { 0, 0, 1e-9 };
          return part_of(kV, h, 3, 3, PART_TYPE_SPHERE);
      } },
    { "parabolic cylinder (rpc)", 0,
      [] {
          struct rt_rpc_internal p;
          memset(&p, 0, sizeof(p));
          p.magic = RT_RPC_INTERNAL_MAGIC;
          KN_VSET(p.V, 1, 1, 1);
          KN_VSET(p.H, 0, 0, 5);
          KN_VSET(p.B, 2, 0, 0);
          p.r = 1.5;
          return flat(ID_RPC, p);
      } },
    { "hyperbolic cylinder (rhc)", 0,
      [] {
          struct rt_rhc_internal h;
          memset(&h, 0, sizeof(h));
          h.magic = RT_RHC_INTERNAL_MAGIC;
          KN_VSET(h.V, 1, 1, 1);
          KN_VSET(h.H, 0, 0, 5);
          KN_VSET(h.B, 2, 0, 0);
          h.r = 1.5;
          h.c = 0.7;
          return flat(ID_RHC, h);
      } },
    { "paraboloid (epa)", 0,
      [] {
          struct rt_epa_internal a;
          memset(&a, 0, sizeof(a));
          a.magic = RT_EPA_INTERNAL_MAGIC;
          // V is not set, so the memset leaves it at the origin; the ehy and hyp rows rely on the
          // same.
          KN_VSET(a.H, 0, 0, 6);
          KN_VSET(a.Au, 1, 0, 0);
          a.r_1 = 3;
          a.r_2 = 2;
          return flat(ID_EPA, a);
      } },
    { "hyperboloid (ehy)", 0,
      [] {
          struct rt_ehy_internal y;
          memset(&y, 0, sizeof(y));
          y.magic = RT_EHY_INTERNAL_MAGIC;
          KN_VSET(y.H, 0, 0, 6);
          KN_VSET(y.Au, 1, 0, 0);
          y.r_1 = 3;
          y.r_2 = 2;
          y.c = 1.5;
          return flat(ID_EHY, y);
      } },
    { "hyperboloid of one sheet", 0,
      [] {
          struct rt_hyp_internal y;
          memset(&y, 0, sizeof(y));
          y.magic = RT_HYP_INTERNAL_MAGIC;
          KN_VSET(y.H, 0, 0, 6);
          // A carries its own length, 3, while the other semi-axis is given only as the number b.
          KN_VSET(y.A, 3, 0, 0);
          y.b = 2;
          y.bnr = 0.4;
          return flat(ID_HYP, y);
      } },
};
}

/* The polyhedra, triangle meshes and a non-manifold model. */
inline std::vector<ShapeCase> polyhedron_shapes()
{
    return {
    { "arb8 box", 0,
      [] {
          const double p[8][3] = { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 },
                                   { 0, 0, 3 }, { 4, 0, 3 }, { 4, 4, 3 }, { 0, 4, 3 } };
          return arb8_of(p);
      } },
    { "arb8 frustum", 0,
      [] {
          const double p[8][3] = { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 },
                                   { 1, 1, 3 }, { 3, 1, 3 }, { 3, 3, 3 }, { 1, 3, 3 } };
          // The top is a 2 x 2 square centred over the 4 x 4 base, so the four sides are planar
          // trapezoids.
          return arb8_of(p);
      } },
    { "arb8 wedge (degenerate)", 0,
      [] {
          const double p[8][3] = { { 0, 0, 0 }, { 3, 0, 0 }, { 3, 2, 0 }, { 0, 2, 0 },
                                   { 0, 0, 1 }, { 0, 0, 1 }, { 0, 2, 1 }, { 0, 2, 1 } };
          // Corners 4 and 5 coincide, as do 6 and 7, so the top face shrinks to an edge and two
          // sides become triangles. That leaves 6 vertices, 9 edges and 5 faces: 6 - 9 + 5 = 2,
          // genus 0.
          return arb8_of(p);
      } },
    { "arb8 slanted box", 0,
      [] {
          const double p[8][3] = { { 1, 2, 3 },  { 5, 3, 3 },  { 4, 7, 4 },  { 0, 6, 4 },
                                   { 1, 2.5, 8 }, { 5, 3.5, 8 }, { 4, 7.5, 9 }, { 0, 6.5, 9 } };
          // The top is the base moved by (0, 0.5, 5) and the base is a parallelogram, so all six
          // faces are planar though the box is oblique.
          return arb8_of(p);
      } },
    { "arbn (octahedron)", 0,
      [] {
          struct rt_arbn_internal *a =
              (struct rt_arbn_internal *)ku_calloc(1, sizeof(*a), "test arbn");
          a->magic = RT_ARBN_INTERNAL_MAGIC;
          a->neqn = 8;
          a->eqn = (plane_t *)ku_malloc(8 * sizeof(plane_t), "test arbn planes");
          const double r3 = 1 / sqrt(3.0);
          for (int i = 0; i < 8; i++) {
              // Bits 0, 1 and 2 of i choose the signs of x, y and z, so each octant gets one unit
              // normal: i = 5 gives (-, +, -).
              double n[3] = { (i & 1) ? -r3 : r3, (i & 2) ? -r3 : r3, (i & 4) ? -r3 : r3 };
              KN_VMOVE(a->eqn[i], n);
              // Adding n . kV moves the plane from the origin to kV, leaving it 3 away from that
              // centre along the outward normal. For i = 0 the distance is 3 - 5 / sqrt(3), about
              // 0.113.
              a->eqn[i][3] = 3 + KN_VDOT(n, kV);
          }
          return new PrimSolid(ID_ARBN, a);
      } },
    { "ars (closed tube)", 0, [] { return new PrimSolid(ID_ARS, ars_tube(10)); } },
    { "bot (octahedron)", 0,
      [] {
          std::vector<double> v = { 3, 0, 0, -3, 0, 0, 0, 3, 0, 0, -3, 0, 0, 0, 4, 0, 0, -4 };
          // Triangles run counter-clockwise seen from outside, as the orientation below declares.
          // Neighbours cross a shared edge in opposite directions: the first has 0 to 2, the fifth
          // 2 to 0.
          std::vector<int> f = { 0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4,
                                 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5 };
          struct rt_bot_internal *b =
              (struct rt_bot_internal *)ku_calloc(1, sizeof(*b), "test bot");
          b->magic = RT_BOT_INTERNAL_MAGIC;
          b->mode = RT_BOT_SOLID;
          b->orientation = RT_BOT_CCW;
          b->num_vertices = v.size() / 3;
          b->vertices = bt_table(v, "test verts");
          b->num_faces = f.size() / 3;
          b->faces = bt_table(f, "test faces");
          return new PrimSolid(ID_BOT, b);
      } },
    { "nmg (L-shaped prism)", 0,
      [] {
          NmgForm f;
          // An ASSERT cannot be used here, since it returns without a value and this lambda
          // returns a pointer; a failure is recorded and the code goes on.
          EXPECT_EQ(f.add(nmg_l_prism()), 0);
          void *m = f.in.idb_ptr;
          // The model now belongs to the returned solid, so f must let go of it before going out
          // of scope.
          f.in.idb_ptr = nullptr;
          return new PrimSolid(ID_NMG, m);
      },
      /* the row counts hits within its distance tolerance of a face's
         edge as on the face: the same L extruded is the truth */
      [] {
          rt_sketch_internal *sp =
              sk::make({ { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 0, 2 } });
          // The modulo closes the outline: the last line runs from corner 5 back to corner 0.
          for (int i = 0; i < 6; i++)
              sk::line(sp, i, (i + 1) % 6);
          const double V[3] = { 0, 0, 0 }, h[3] = { 0, 0, 1 };
          return new PrimSolid(ID_EXTRUDE, ex::make(sp, V, h));
      } },
};
}

/* The pipes, line elements, extrusions and revolutions. */
inline std::vector<ShapeCase> swept_shapes()
{
    return {
    { "pipe, straight", 0, [] { return pipe_of({ { 0, 0, 0, 0, 3, 4 }, { 10, 0, 0, 0, 3, 4 } }); } },
    { "pipe, bent", 0,
      [] {
          return pipe_of({ { 0, 0, 0, 0, 2, 3 }, { 10, 0, 0, 0, 2, 3 }, { 10, 10, 0, 0, 2, 3 } });
      } },
    { "pipe, bent with a bore", 1,
      [] {
          return pipe_of({ { 0, 0, 0, 1, 2, 3 }, { 10, 0, 0, 1, 2, 3 }, { 10, 10, 0, 1, 2, 3 } });
      } },
    { "pipe, zig-zag", 1,
      [] {
          // The legs run along -y, then -z, then (-10, -2, 0), so both bends are right angles but
          // lie in different planes.
          return pipe_of({ { 0, 0, 0, 0.5, 2, 2 },
                           { 0, -10, 0, 0.5, 2, 2 },
                           { 0, -10, -10, 0.5, 2, 2 },
                           { -10, -12, -10, 0.5, 2, 2 } });
      } },
    { "cline (volume mode)", 0,
      [] {
          struct rt_cline_internal c;
          memset(&c, 0, sizeof(c));
          c.magic = RT_CLINE_INTERNAL_MAGIC;
          KN_VSET(c.v, -5, 0, 2);
          KN_VSET(c.h, 3, -4, 12);
          c.radius = 1.5;
          return flat(ID_CLINE, c);
      },
      /* the row follows its closest-approach rules, not the cylinder */
      [] {
          // V and H must match the cline above. |H| = 13, and A has length 1.5 and is
          // perpendicular to H (3.6 - 3.6 = 0), so A and B span the circle of the cline's radius.
          const double v[3] = { -5, 0, 2 }, h[3] = { 3, -4, 12 }, a[3] = { 1.2, 0.9, 0 },
                       b[3] = { -10.8 / 13, 14.4 / 13, 7.5 / 13 }; /* 1.5 unit(H x A) */
          return tgc_of(v, h, a, b, 1, 1);
      } },
    { "extrusion with a hole", 1,
      [] {
          rt_sketch_internal *sp = ex::rect(0, 0, 6, 4);
          // The hole covers 2 to 4 by 1 to 3, strictly inside the 6 by 4 rectangle, and becomes
          // the tunnel that gives genus 1.
          ex::add_square(sp, 2, 1, 2, true);
          // u x v = (0, 0, -1) points against h, so the sketch frame is left-handed, and h is also
          // oblique to the sketch plane.
          const double V[3] = { 1, 1, 1 }, h[3] = { 0.5, 0.5, 3 }, u[3] = { 0, 1, 0 },
                       v[3] = { 1, 0, 0 };
          return new PrimSolid(ID_EXTRUDE, ex::make(sp, V, h, u, v));
      } },
    { "extrusion of a circle", 0,
      [] {
          const double V[3] = { 0, 0, 0 }, h[3] = { 1, 2, 6 };
          return new PrimSolid(ID_EXTRUDE, ex::make(ex::circle(1, 2, 3), V, h));
      } },
    { "revolution, tube quarter turn", 0, [] { return revolution(rev::tube(), M_PI / 2); } },
    { "revolution, torus", 1, [] { return revolution(rev::circle(), 2 * M_PI); } },
    { "revolution, cone wedge", 0, [] { return revolution(rev::cone(), M_PI / 2); } },
    { "revolution, holed square wedge", 1,
      [] {
          rt_sketch_internal *sp = sk::make({});
          ex::add_square(sp, 1, 0, 3);
          ex::add_square(sp, 2, 1, 1, true);
          // 2 radians is less than a full turn, so the hole is a tunnel between the two end faces.
          // A full turn would close it into a separate inner surface.
          return revolution(sp, 2.0);
      } },
};
}

/* The bitmaps and voxel volumes. */
inline std::vector<ShapeCase> voxel_shapes()
{
    return {
    { "ebm (a bitmap with a notch)", 0,
      [] {
          struct rt_db_internal ip;
          // The empty cells open onto the right-hand side of the picture and enclose no hole,
          // hence genus 0.
          ebmt::wrap(&ip, ebmt::picture({ "####.", "##...", "#####", "#####" }), 2.5);
          return new PrimSolid(ID_EBM, ip.idb_ptr);
      } },
    { "vol (a stair of voxels)", 0,
      [] {
          volt::Grid g(4, 3, 3);
          // Layers z = 0, 1 and 2 fill 4, 3 and 2 cells along x, over three rows in y: 27 voxels.
          // The value 9 lies within the 1 to 255 passed to wrap, while 0 falls outside it.
          for (long z = 0; z < 3; z++)
              for (long y = 0; y < 3; y++)
                  for (long x = 0; x < 4; x++)
                      g.set(x, y, z, x + z < 4 ? 9 : 0);
          struct rt_db_internal ip;
          const double cs[3] = { 1, 1.5, 2 };
          volt::wrap(&ip, g, 1, 255, cs);
          return new PrimSolid(ID_VOL, ip.idb_ptr);
      } },
};
}

/* The case of that name from any group (fatal to the test when none). */
inline ShapeCase shape_named(const char *name)
{
    // The list's type is deduced, so a further group must be a function of exactly the same
    // signature. Each search builds the groups afresh, and the match is returned as a copy.
    for (auto group : { quadric_shapes, polyhedron_shapes, swept_shapes, voxel_shapes })
        for (const ShapeCase &c : group())
            if (strcmp(c.name, name) == 0)
                return c;
    ADD_FAILURE() << "no shape case " << name;
    // ADD_FAILURE does not leave the function, so a case must still be returned. Its make yields
    // null, which callers have to check before using the solid, as expect_same_segments does.
    return { name, 0, [] { return (PrimSolid *)nullptr; } };
}

} // namespace conv_shapes

#endif /* BREP_CONV_SHAPES_H */
