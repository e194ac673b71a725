// The mesher across distance tolerances: every closed B-rep of the test
// shapes and of the shape converters meshes as a watertight solid of its
// genus at each fraction of its bounding diagonal and at the defaults;
// its vertices lie on their faces' surfaces, its normals point out, its
// triangles stay within the tolerance asked of the surface (the chord
// height h, measured by a closest-point search of the test's own), and
// its volume is the shape's within the chord bound (area times h).
#include <gtest/gtest.h>

#include "boundary_fixture.h"
#include "surface_probe.h"
#include "watertight_check.h"

#include "../virer/primitives/brep_conv_shapes.h"
#include "../virer/primitives/brep_test_shapes.h"

#include "kn/tol.h"
#include "virer/functab.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using kon::ON_3dPoint;
using kon::ON_3dVector;
using kon::ON_Brep;

namespace {

// One closed B-rep: its name, genus and exact volume (NAN: none known).
struct sweep_shape {
    // Doubles as a lookup key: the test searches chord_faults by this name and known_faults by
    // name, "@" and fraction, so renaming a shape detaches its entries there.
    std::string name;
    int genus;
    // Builds a fresh B-rep on each call and hands ownership to the caller; the tests put it
    // straight into a unique_ptr.
    std::function<ON_Brep *()> make;
    // NAN makes the test leave out the volume bound; the other checks still run.
    double volume;
};

// A shape prints as its name.
void PrintTo(const sweep_shape &s, std::ostream *os)
{
    *os << s.name;
}

// The converted B-rep of a converter shape case, with the row's volume.
sweep_shape converted_case(const char *name, double volume = NAN)
{
    conv_shapes::ShapeCase sc = conv_shapes::shape_named(name);
    // A volume given by the caller wins. Otherwise a temporary solid is built to ask its function
    // table row, and a row without ft_volume leaves NAN.
    if (std::isnan(volume)) {
        std::unique_ptr<PrimSolid> shape(sc.make());
        const struct rt_functab *row = &OBJ[shape->in.idb_type];
        if (row->ft_volume) {
            fastf_t v = 0;
            row->ft_volume(&v, &shape->in);
            volume = v;
        }
    }
    // The case is captured by value because the closure runs long after this function has
    // returned. The solid is rebuilt inside it, so nothing is shared between calls.
    auto make = [sc]() -> ON_Brep * {
        std::unique_ptr<PrimSolid> shape(sc.make());
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        ON_Brep *b = new ON_Brep();
        // ft_brep takes the address of a pointer, so it gets a second one; b keeps the address of
        // the object allocated here, which is what the caller receives.
        ON_Brep *passed = b;
        OBJ[shape->in.idb_type].ft_brep(&passed, &shape->in, &tol);
        return b;
    };
    return { std::string("converted ") + name, sc.genus, make, volume };
}

// Declared ahead because sweep_shapes calls it before its definition below.
sweep_shape converted_solid(const std::string &name, int genus,
                            const std::function<PrimSolid *()> &solid);

std::vector<sweep_shape> sweep_shapes()
{
    // The torus volume is 2 pi^2 R r^2, about 59.2 for these radii. The closure copies both
    // values, since it outlives this function.
    const double R = 3.0, r = 1.0;
    // These three are built directly, without a converter, and carry volumes from closed formulas:
    // 2 * 3 * 4 = 24 for the box and about 65.4 for the sphere.
    std::vector<sweep_shape> v = {
        { "box", 0, [] { return brepshape::box(2, 3, 4); }, 24.0 },
        { "sphere", 0, [] { return brepshape::sphere(ON_3dPoint(1, -2, 0.5), 2.5); },
          4.0 / 3.0 * M_PI * 2.5 * 2.5 * 2.5 },
        { "torus", 1, [=] { return brepshape::torus(R, r); }, 2 * M_PI * M_PI * R * r * r },
    };
    // Hard shapes: an elliptical hyperboloid nearly a cone (its apex
    // crowds the samples) and a hyperboloid of one sheet with a narrow
    // neck (its section bends sharply there).
    v.push_back(converted_solid("elliptical hyperboloid, c 0.05", 0, [] {
        struct rt_ehy_internal y;
        // Fields not set below stay zero. The magic has to be written after the memset, which
        // would otherwise wipe it.
        memset(&y, 0, sizeof y);
        y.magic = RT_EHY_INTERNAL_MAGIC;
        KN_VSET(y.H, 0, 0, 6);
        KN_VSET(y.Au, 1, 0, 0);
        y.r_1 = 3;
        y.r_2 = 2;
        y.c = 0.05;
        return conv_shapes::flat(ID_EHY, y);
    }));
    v.push_back(converted_solid("hyperboloid of one sheet, neck ratio 0.1", 0, [] {
        struct rt_hyp_internal y;
        memset(&y, 0, sizeof y);
        y.magic = RT_HYP_INTERNAL_MAGIC;
        KN_VSET(y.H, 0, 0, 6);
        KN_VSET(y.A, 3, 0, 0);
        y.b = 2;
        y.bnr = 0.1;
        return conv_shapes::flat(ID_HYP, y);
    }));
    // Each string must match a conv_shapes case name, as shape_named looks it up. The "converted "
    // prefix that converted_case adds keeps sphere and torus here distinct from the directly built
    // shapes of the same names above.
    for (const char *name : { "general cone (tgc)",
                              "general cone, left-handed",
                              "right circular cylinder",
                              "truncated right cone",
                              "particle (cone)",
                              "sphere",
                              "ellipsoid (left-handed)",
                              "torus",
                              "torus, left-handed (H reversed)",
                              "elliptical torus",
                              "parabolic cylinder (rpc)",
                              "hyperbolic cylinder (rhc)",
                              "paraboloid (epa)",
                              "hyperboloid (ehy)",
                              "hyperboloid of one sheet",
                              "pipe, straight",
                              "pipe, bent",
                              "pipe, bent with a bore",
                              "extrusion with a hole",
                              "extrusion of a circle" })
        v.push_back(converted_case(name));
    return v;
}

// The converted B-rep of a solid, with the row's volume (NAN: none).
sweep_shape converted_solid(const std::string &name, int genus,
                            const std::function<PrimSolid *()> &solid)
{
    double volume = NAN;
    {
        // A throwaway solid, built only to ask for the volume and released at the end of this
        // block. Every later call of make builds its own.
        std::unique_ptr<PrimSolid> shape(solid());
        const struct rt_functab *row = &OBJ[shape->in.idb_type];
        if (row->ft_volume) {
            fastf_t vol = 0;
            row->ft_volume(&vol, &shape->in);
            volume = vol;
        }
    }
    // solid is a reference parameter, so the closure has to copy the function; holding the
    // reference would leave it dangling once the caller's temporary is gone.
    auto make = [solid]() -> ON_Brep * {
        std::unique_ptr<PrimSolid> shape(solid());
        // This is the tolerance given to the converter. The mesher's own distance tolerance is
        // separate and goes to make_state in the tests.
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        ON_Brep *b = new ON_Brep();
        ON_Brep *passed = b;
        OBJ[shape->in.idb_type].ft_brep(&passed, &shape->in, &tol);
        return b;
    };
    return { name, genus, make, volume };
}

// One near variant: three dimension factors and a turn (radians) of the
// solid's axes about (1, 2, 3).
struct near_jitter {
    // s1, s2 and s3 have no fixed axis: each family below decides which dimensions they multiply.
    double s1, s2, s3, ang;
};

// v turned by ang about (1, 2, 3) (Rodrigues' formula), in place.
void turn_about_123(double ang, double v[3])
{
    // The axis is scaled to unit length, since 1 + 4 + 9 = 14; the formula holds only for a unit
    // k.
    const double l = std::sqrt(14.0), k[3] = { 1 / l, 2 / l, 3 / l };
    const double c = std::cos(ang), s = std::sin(ang), kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    // The cross product k x v. It and kv are taken before the loop overwrites v, so each component
    // is computed from the unturned vector. A vector along (1, 2, 3) has x = 0 and comes back
    // unchanged.
    const double x[3] = { k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                          k[0] * v[1] - k[1] * v[0] };
    for (int i = 0; i < 3; i++)
        v[i] = v[i] * c + x[i] * s + k[i] * kv * (1 - c);
}

// The converters' closed shapes with their dimensions shifted by 5 to 30
// per cent and their axes turned: the mesher's choices (splits, samples,
// flips, patches) fall differently on each, so the table finds what one
// shape per row hides.
std::vector<sweep_shape> near_variant_shapes()
{
    using namespace conv_shapes;
    // Six rows times the fifteen families added below give 90 shapes, each of which the test
    // meshes at every entry of kFractions. The factors run from 0.7 to 1.3.
    const near_jitter jitters[] = {
        { 1.1, 0.9, 1.2, 0.3 }, { 1.3, 1.05, 0.75, 2.0 }, { 1.2, 1.3, 1.1, 2.7 },
        { 0.9, 1.1, 0.8, 0.6 }, { 1.25, 0.95, 0.9, 1.9 }, { 0.95, 0.7, 1.05, 0.15 },
    };
    std::vector<sweep_shape> out;
    for (const near_jitter &j : jitters) {
        char tag[64];
        // The tag becomes part of the name, for example "near tgc 1.1 0.9 1.2 turned 0.3".
        // Changing a jitter or this format also changes the keys that known_faults must match.
        snprintf(tag, sizeof tag, " %g %g %g turned %g", j.s1, j.s2, j.s3, j.ang);
        // add may capture by reference because it is called only within this pass of the loop. The
        // solids passed to it are kept and called later, so they copy j instead.
        auto add = [&](const char *family, int genus, std::function<PrimSolid *()> solid) {
            out.push_back(converted_solid(std::string("near ") + family + tag, genus, solid));
        };
        add("tgc", 0, [j] {
            // The height leans: the first row gives h = (2.4, 1, 7.2) while a and b lie in the xy
            // plane, so the axis is not at right angles to the base.
            double v[3] = { 0, 0, 0 }, h[3] = { 2 * j.s3, 1, 6 * j.s3 }, a[3] = { 0, 4 * j.s1, 0 },
                   b[3] = { -j.s2, 0, 0 };
            // The arrays decay to pointers in the list, so the turn changes them in place. All of
            // a solid's axes must get the same angle, or their lengths would stay but the angles
            // between them would not.
            for (double *w : { h, a, b })
                turn_about_123(j.ang, w);
            return tgc_of(v, h, a, b, 0.5 * j.s2, 3 / j.s1);
        });
        add("truncated cone", 0, [j] {
            // a and b share the factor s1, so the base stays a circle, and h is perpendicular to
            // both. The equal last two arguments below treat the far end alike in both directions.
            double h[3] = { 0, 0, 7 * j.s3 }, a[3] = { 0, 3 * j.s1, 0 }, b[3] = { -3 * j.s1, 0, 0 };
            for (double *w : { h, a, b })
                turn_about_123(j.ang, w);
            return tgc_of(kV, h, a, b, 0.4 * j.s2, 0.4 * j.s2);
        });
        add("elliptical cone to an apex", 0, [j] {
            // a and b take different factors here, so the base is an ellipse; the two zeros passed
            // below bring the far end to a point.
            double h[3] = { 0, 0, 3 * j.s3 }, a[3] = { 2 * j.s1, 0, 0 }, b[3] = { 0, j.s2, 0 };
            for (double *w : { h, a, b })
                turn_about_123(j.ang, w);
            return tgc_of(kV, h, a, b, 0, 0);
        });
        add("ellipsoid", 0, [j] {
            const double v[3] = { 1, 2, -3 };
            // The axes are mutually perpendicular, with lengths 6, 3 and 1.8 before scaling, and
            // scaling each one whole keeps them so. c points against a x b, which makes the set
            // left-handed.
            double a[3] = { 4 * j.s1, 2 * j.s1, -4 * j.s1 }, b[3] = { j.s2, 2 * j.s2, 2 * j.s2 },
                   c[3] = { -1.2 * j.s3, 1.2 * j.s3, -0.6 * j.s3 };
            for (double *w : { a, b, c })
                turn_about_123(j.ang, w);
            return ell_of(v, a, b, c);
        });
        add("torus", 1, [j] {
            struct rt_tor_internal r;
            memset(&r, 0, sizeof r);
            r.magic = RT_TOR_INTERNAL_MAGIC;
            KN_VSET(r.v, 3, -4, 7);
            KN_VSET(r.h, 0, 0.6, 0.8);
            KN_VSET(r.a, 6 * j.s1, 0, 0);
            // b is perpendicular to h, since 0.6 * 4.8 = 0.8 * 3.6, and its length is 6 * s1 like
            // that of a. Both must therefore agree with r_a and r_b below.
            KN_VSET(r.b, 0, 4.8 * j.s1, -3.6 * j.s1);
            for (double *w : { r.h, r.a, r.b })
                turn_about_123(j.ang, w);
            r.r_a = r.r_b = 6 * j.s1;
            // The tube radius is at most 1.5 * 1.3 = 1.95 while r_a is at least 6 * 0.9 = 5.4, so
            // the hole stays open in every row and genus 1 holds.
            r.r_h = 1.5 * j.s2;
            return flat(ID_TOR, r);
        });
        add("elliptical torus", 1, [j] {
            struct rt_eto_internal t;
            memset(&t, 0, sizeof t);
            t.magic = RT_ETO_INTERNAL_MAGIC;
            KN_VSET(t.v, 10, -20, 5);
            KN_VSET(t.n, 0, 6, 8);
            // c is oblique to n, so the tube's elliptical section is tilted. n has length 10 and
            // is not a unit vector; the turn keeps both lengths and the angle between them.
            KN_VSET(t.c, 2 * j.s2, 0, 2 * j.s2);
            turn_about_123(j.ang, t.n);
            turn_about_123(j.ang, t.c);
            t.r = 8 * j.s1;
            t.rd = 1.5 * j.s3;
            return flat(ID_ETO, t);
        });
        add("rpc", 0, [j] {
            struct rt_rpc_internal p;
            memset(&p, 0, sizeof p);
            p.magic = RT_RPC_INTERNAL_MAGIC;
            KN_VSET(p.V, 1, 1, 1);
            // H and B start perpendicular and are turned together, which keeps them so. V stays
            // put, as only the directions are turned.
            KN_VSET(p.H, 0, 0, 5 * j.s1);
            KN_VSET(p.B, 2 * j.s2, 0, 0);
            turn_about_123(j.ang, p.H);
            turn_about_123(j.ang, p.B);
            p.r = 1.5 * j.s3;
            return flat(ID_RPC, p);
        });
        add("rhc", 0, [j] {
            struct rt_rhc_internal h;
            memset(&h, 0, sizeof h);
            h.magic = RT_RHC_INTERNAL_MAGIC;
            KN_VSET(h.V, 1, 1, 1);
            KN_VSET(h.H, 0, 0, 5 * j.s1);
            KN_VSET(h.B, 2 * j.s2, 0, 0);
            turn_about_123(j.ang, h.H);
            turn_about_123(j.ang, h.B);
            h.r = 1.5 * j.s3;
            // c sets how sharply the hyperbola bends and shares s1 with the length H, so one
            // jitter changes both.
            h.c = 0.7 * j.s1;
            return flat(ID_RHC, h);
        });
        add("epa", 0, [j] {
            struct rt_epa_internal a;
            memset(&a, 0, sizeof a);
            a.magic = RT_EPA_INTERNAL_MAGIC;
            KN_VSET(a.H, 0, 0, 6 * j.s1);
            // Au is a unit direction and stays one through the turn; the sizes come from r_1 and
            // r_2 alone. The row 0.95 0.7 1.05 makes both about 2.1, so that section is nearly
            // round.
            KN_VSET(a.Au, 1, 0, 0);
            turn_about_123(j.ang, a.H);
            turn_about_123(j.ang, a.Au);
            a.r_1 = 3 * j.s2;
            a.r_2 = 2 * j.s3;
            return flat(ID_EPA, a);
        });
        add("ehy", 0, [j] {
            struct rt_ehy_internal y;
            memset(&y, 0, sizeof y);
            y.magic = RT_EHY_INTERNAL_MAGIC;
            KN_VSET(y.H, 0, 0, 6 * j.s1);
            KN_VSET(y.Au, 1, 0, 0);
            turn_about_123(j.ang, y.H);
            turn_about_123(j.ang, y.Au);
            y.r_1 = 3 * j.s2;
            y.r_2 = 2 * j.s3;
            // Two factors are multiplied, so c spreads wider than any single dimension: the first
            // row gives 1.5 * 1.1 * 1.2 = 1.98, far from the 0.05 of the hard case in
            // sweep_shapes.
            y.c = 1.5 * j.s1 * j.s3;
            return flat(ID_EHY, y);
        });
        add("hyp", 0, [j] {
            struct rt_hyp_internal y;
            memset(&y, 0, sizeof y);
            y.magic = RT_HYP_INTERNAL_MAGIC;
            KN_VSET(y.H, 0, 0, 6 * j.s1);
            KN_VSET(y.A, 3 * j.s2, 0, 0);
            turn_about_123(j.ang, y.H);
            turn_about_123(j.ang, y.A);
            y.b = 2 * j.s3;
            // Between 0.36 and 0.52 over the rows, a milder neck than the 0.1 of the hard case in
            // sweep_shapes.
            y.bnr = 0.4 * j.s1;
            return flat(ID_HYP, y);
        });
        add("particle", 0, [j] {
            const double v[3] = { 1, -2, 3 };
            // h is at least 5.6 long in every row, while the two sizes passed below differ by at
            // most 2.8, so neither end swallows the other.
            double h[3] = { 4 * j.s1, 4, 2 * j.s3 };
            turn_about_123(j.ang, h);
            return part_of(v, h, 3 * j.s2, j.s3, PART_TYPE_CONE);
        });
        add("pipe", 0, [j] {
            // A point lists its position, then id, od and bend, in the order the bent pipes below
            // spell out. An id of zero leaves the pipe without a bore, hence genus 0.
            return pipe_of(
                { { 0, 0, 0, 0, 3 * j.s1, 4 * j.s2 }, { 10 * j.s3, 0, 0, 0, 3 * j.s1, 4 * j.s2 } });
        });
        add("bent pipe", 0, [j] {
            // The path is a right-angled corner with legs 10 * s1 and 10 * s3. Its first point is
            // the origin, which the turn leaves in place, so turning the other two rotates the
            // whole path rigidly.
            double p1[3] = { 10 * j.s1, 0, 0 }, p2[3] = { 10 * j.s1, 10 * j.s3, 0 };
            turn_about_123(j.ang, p1);
            turn_about_123(j.ang, p2);
            // The bend is at most 3.9 and the shorter leg at least 7.5, so the arc at the corner
            // fits into both legs.
            const double od = 2 * j.s2, bend = 3 * j.s2;
            return pipe_of({ { 0, 0, 0, 0, od, bend },
                             { p1[0], p1[1], p1[2], 0, od, bend },
                             { p2[0], p2[1], p2[2], 0, od, bend } });
        });
        add("bent pipe with a bore", 1, [j] {
            double p1[3] = { 10 * j.s1, 0, 0 }, p2[3] = { 10 * j.s1, 10 * j.s3, 0 };
            turn_about_123(j.ang, p1);
            turn_about_123(j.ang, p2);
            // The bore is half as wide as the pipe and open at both ends, which makes the solid a
            // bent tube with one hole through it: genus 1.
            const double id = j.s2, od = 2 * j.s2, bend = 3 * j.s2;
            return pipe_of({ { 0, 0, 0, id, od, bend },
                             { p1[0], p1[1], p1[2], id, od, bend },
                             { p2[0], p2[1], p2[2], id, od, bend } });
        });
    }
    return out;
}

// Shape and tolerance pairs the mesher is known to fail on:
// "shape@fraction" (fraction as fraction_text prints it) -> the fault.
const std::map<std::string, std::string> &known_faults()
{
    // One static map, because the test calls this function twice and compares the iterator from
    // one call with end() from the other; both must belong to the same object.
    static const std::map<std::string, std::string> faults = {
        { "near elliptical torus 0.9 1.1 0.8 turned 0.6@default",
          "the one repair seed, seen nearly edge on, grows a patch whose projection along its "
          "normal folds over the coarse tube: the loop crosses itself and the growth repeats "
          "its candidates" },
    };
    return faults;
}

// Shapes whose triangles the mesher leaves further from the surface than
// the distance tolerance asks -> why.
const std::map<std::string, std::string> &chord_faults()
{
    // Keyed by shape name alone, unlike known_faults, so an entry covers every fraction of its
    // shape. While it is empty, any triangle beyond the asked tolerance fails the test.
    static const std::map<std::string, std::string> faults = {};
    return faults;
}

std::string fraction_text(double f)
{
    // A value of zero or less stands for the mesher's defaults, so -1.0 yields keys ending in
    // "@default".
    if (f <= 0)
        return "default";
    char buf[32];
    snprintf(buf, sizeof buf, "%g", f);
    return buf;
}

double diagonal(const ON_Brep &b)
{
    // Fractions are taken of this length so that shapes of different size are meshed comparably.
    // The 2 x 3 x 4 box has a diagonal of about 5.39, so 0.05 asks for about 0.27 and 0.002 for
    // about 0.011.
    kon::ON_BoundingBox bb = b.BoundingBox();
    return bb.m_min.DistanceTo(bb.m_max);
}

// What the per-face measures found on one mesh.
struct face_measures {
    double h = 0.0;     // largest centroid distance from its face's surface
    double off = 0.0;   // largest vertex distance from its face's surface
    int inward = 0;     // corner normals against the face's outward normal
    int unmeasured = 0; // corners whose surface normal did not evaluate
};

// Exports every face of s on its own and measures it against its surface.
face_measures measure_faces(kbm::brep_mesher_state *s, const ON_Brep &b)
{
    face_measures fm;
    for (int fi = 0; fi < b.m_F.Count(); fi++) {
        // A face whose surface cannot be probed adds nothing to any of the measures.
        kbmtest::surface_probe probe(b, fi);
        if (!probe.usable())
            continue;
        // With one face exported at a time, every vertex and normal is compared with that face's
        // own surface; in a whole mesh a vertex on an edge belongs to several faces.
        kbmtest::exported_mesh m = kbmtest::export_mesh(s, true, { fi });
        EXPECT_EQ(m.rc, 0);
        for (int i = 0; i < m.vertex_count(); i++) {
            const double *p = m.vertex(i);
            fm.off = std::fmax(fm.off, probe.distance(ON_3dPoint(p[0], p[1], p[2])));
        }
        for (int t = 0; t < m.face_count(); t++) {
            ON_3dPoint c(0, 0, 0);
            for (int k = 0; k < 3; k++) {
                const double *p = m.vertex(m.faces[3 * t + k]);
                c = c + ON_3dPoint(p[0], p[1], p[2]) * (1.0 / 3.0);
            }
            fm.h = std::fmax(fm.h, probe.distance(c));
            for (int k = 0; k < 3; k++) {
                // The surface's normal a little inside the triangle from
                // the corner (a pole's own normal does not evaluate).
                const double *p = m.vertex(m.faces[3 * t + k]);
                // A thousandth of the way from the corner to the centroid. This is near enough to
                // share the corner's normal, yet off the pole itself.
                ON_3dPoint q(p[0] + 1e-3 * (c.x - p[0]), p[1] + 1e-3 * (c.y - p[1]),
                             p[2] + 1e-3 * (c.z - p[2]));
                double u = 0, v = 0;
                // This call is made for u and v, the parameters of the closest surface point,
                // which normal_at needs; the distance itself is not used.
                probe.distance(q, &u, &v);
                ON_3dVector want = probe.normal_at(u, v);
                const double *n = &m.normals[3 * (size_t)m.face_normals[3 * t + k]];
                // A zero vector means the normal did not evaluate. It must be sorted out first,
                // because its dot product of 0 would count as inward below. That test is written
                // as "not greater than zero" so that a perpendicular or NaN result also counts as
                // inward.
                if (want.Length() == 0.0)
                    fm.unmeasured++;
                else if (!(n[0] * want.x + n[1] * want.y + n[2] * want.z > 0.0))
                    fm.inward++;
            }
        }
    }
    return fm;
}

// From coarse to fine, then -1.0, which leaves the tolerance to the mesher's defaults.
const double kFractions[] = { 0.05, 0.02, 0.01, 0.005, 0.002, -1.0 };

class ToleranceSweep : public ::testing::TestWithParam<sweep_shape> {};

TEST_P(ToleranceSweep, MeshesWatertightWithinTheAskedTolerance)
{
    const sweep_shape &sh = GetParam();
    std::unique_ptr<ON_Brep> b(sh.make());
    ASSERT_TRUE(b && b->m_F.Count() > 0);
    ASSERT_TRUE(b->IsSolid());
    const double diag = diagonal(*b);
    auto chord_known = chord_faults().find(sh.name);
    // Both strings gather findings over all fractions and are judged after the loop, so an early
    // finding does not keep the finer tolerances from being tried.
    std::string skipped, too_far;
    for (double f : kFractions) {
        std::string key = sh.name + "@" + fraction_text(f);
        SCOPED_TRACE(key);
        const double abs_tol = f > 0 ? f * diag : -1.0;
        // A new state for each tolerance, so no mesh or setting carries over from the previous
        // fraction.
        kbmtest::state_ptr s = kbmtest::make_state(*b, abs_tol);
        int rc;
        std::string said;
        {
            // The capture lasts only for the tessellate call. Its text is copied out before the
            // block ends, cut to the last 800 characters, and printed only if the result is not a
            // solid.
            kbmtest::log_capture log;
            rc = kbm::brep_mesher_tessellate(s.get(), 0, nullptr);
            said = log.text.size() > 800 ? log.text.substr(log.text.size() - 800) : log.text;
        }
        auto known = known_faults().find(key);
        if (known != known_faults().end()) {
            // A listed fault is excused only while it shows. Once the mesher succeeds, the failure
            // below asks for the entry to be removed, and the mesh still goes through the ordinary
            // checks.
            if (rc != kbm::MESH_SOLID) {
                skipped += (skipped.empty() ? "" : "; ") + key + ": " + known->second;
                continue;
            }
            ADD_FAILURE() << "a known fault no longer shows: " << key;
        }
        // Fatal, because the measures below need a finished solid; the remaining fractions of this
        // shape are not tried.
        ASSERT_EQ(rc, kbm::MESH_SOLID) << said;
        kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
        kbmtest::expect_watertight(m, sh.genus);
        face_measures fm = measure_faces(s.get(), *b);
        EXPECT_LE(fm.off, 1e-9 * diag) << "vertices off their surfaces";
        EXPECT_EQ(fm.inward, 0) << "corner normals not pointing out";
        double vol = kbmtest::signed_volume(m), area = kbmtest::surface_area(m);
        // A surface displaced by at most h changes the volume by about area times h. The factor
        // 1.05 gives slack, as h is sampled only at centroids. The last term covers flat shapes,
        // where h is about zero: the box must then match 24 to about 2.4e-8.
        if (!std::isnan(sh.volume))
            EXPECT_LE(std::fabs(vol - sh.volume), area * fm.h * 1.05 + 1e-9 * std::fabs(sh.volume))
                << "volume outside the chord bound, h " << fm.h;
        // The default run has no asked tolerance to compare with, so it is left out. A miss is
        // noted, for example as " 0.01: h 0.012 of 0.01", and the loop goes on.
        if (abs_tol > 0 && fm.h > abs_tol) {
            char what[96];
            snprintf(what, sizeof what, " %s: h %.3g of %.3g", fraction_text(f).c_str(), fm.h,
                     abs_tol);
            too_far += what;
        }
    }
    // Three outcomes: an unlisted shape must have no misses, a listed one without misses fails as
    // outdated, and a listed one with misses is added to the skip message.
    if (chord_known == chord_faults().end())
        EXPECT_EQ(too_far, "") << "triangles further from the surface than asked";
    else if (too_far.empty())
        ADD_FAILURE() << "a known chord fault no longer shows: " << sh.name;
    else
        skipped +=
            (skipped.empty() ? "" : "; ") + sh.name + ":" + too_far + ": " + chord_known->second;
    // Comes last so that every check has run. It does not hide a failure: googletest reports a
    // test with a failed check as failed even when it also skips.
    if (!skipped.empty())
        GTEST_SKIP() << "the mesher fails on " << skipped;
}

TEST(ToleranceSweepBetween, TrianglesStayWithinAbsBetweenTheSweepsSteps)
{
    // Converted shapes at fractions between the sweep's steps where the
    // jittered samples of neighbouring patches were joined across two
    // patch widths, or a long boundary segment kept the first samples away
    // (a pipe end's circle): triangles stood up to 1.2 times abs off.
    struct between_case {
        const char *name;
        double fraction;
    };
    // The fraction 0.002 is also a step of the sweep, but "particle (cylinder)" is not among the
    // shapes listed there, so this is where it is meshed.
    const between_case cases[] = {
        { "sphere", 0.003 },
        { "particle (cylinder)", 0.002 },
        { "revolution, torus", 0.003 },
        { "pipe, zig-zag", 0.004 },
    };
    for (const between_case &c : cases) {
        sweep_shape sh = converted_case(c.name);
        SCOPED_TRACE(sh.name);
        std::unique_ptr<ON_Brep> b(sh.make());
        ASSERT_TRUE(b && b->IsSolid());
        const double abs_tol = c.fraction * diagonal(*b);
        kbmtest::state_ptr s = kbmtest::make_state(*b, abs_tol);
        int rc;
        {
            // Keeps the mesher's log out of the test output; the text is dropped here.
            kbmtest::log_capture log;
            rc = kbm::brep_mesher_tessellate(s.get(), 0, nullptr);
        }
        ASSERT_EQ(rc, kbm::MESH_SOLID);
        kbmtest::exported_mesh m = kbmtest::export_mesh(s.get(), true);
        kbmtest::expect_watertight(m, sh.genus);
        face_measures fm = measure_faces(s.get(), *b);
        // No fault table applies here: each of these pairs has to meet its tolerance outright.
        EXPECT_LE(fm.h, abs_tol);
        EXPECT_EQ(fm.inward, 0);
    }
}

// Googletest accepts only letters, digits and underscores in these names and wants them unique.
// Each run of other characters becomes one underscore, so "torus, left-handed (H reversed)" gives
// "torus_left_handed_H_reversed". Names that differ only in punctuation would collide.
std::string sweep_name(const ::testing::TestParamInfo<sweep_shape> &info)
{
    std::string out;
    for (char ch : info.param.name)
        if (isalnum((unsigned char)ch))
            out += ch;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    // Drops the underscore left by a closing bracket or other trailing punctuation.
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

// The lists are built when googletest registers the tests, so each converted solid is built once
// for its volume even if a filter leaves its test out. The B-reps wait until a test calls make.
INSTANTIATE_TEST_SUITE_P(Shapes, ToleranceSweep, ::testing::ValuesIn(sweep_shapes()), sweep_name);
INSTANTIATE_TEST_SUITE_P(NearVariants, ToleranceSweep, ::testing::ValuesIn(near_variant_shapes()),
                         sweep_name);

} // namespace
