// Preparation of B-rep solids: solid and plate decisions, the plate-mode
// attributes, the widened box and bounding spheres, the refusals (no
// B-rep, no faces, an unevaluable seed, indexes outside the tables), a
// second preparation, and trees that do not depend on the worker count,
// also when many B-reps are prepared on many threads at once.
#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "brep_ray_test_util.h"
#include "brep_test_shapes.h"
#include "kt_fatal.h"
#include "ku/parallel.h"

using namespace kon;

// Compares the solid's box with the root box of its tree exactly, not within a tolerance, so the
// widening has to be applied once per side and by the amount listed.
TEST(BrepPrep, ClosedBoxIsASolidWithTheTreeBoxWidened)
{
    // A positive distance tolerance is itself the widening; zero and negative ones give 1e-77. In
    // doubles that amount vanishes beside a bound such as 3 (3 + 1e-77 == 3) and can show only at
    // a bound that is zero or extremely close to it.
    struct Case {
        double dist;
        double widen;
    } cases[] = { { 0.0005, 0.0005 }, { 0.0, 1e-77 }, { -3.0, 1e-77 } };
    for (const Case &c : cases) {
        BrepSolid s;
        s.tol.dist = c.dist;
        ASSERT_EQ(s.prep(brepshape::box(1, 2, 3)), 0);
        const brep_specific *bs = s.bs();
        EXPECT_EQ(bs->is_solid, 1);
        EXPECT_EQ(bs->plate_mode, 0);
        // One child per face of the box; the loop at the end relies on this count before it
        // indexes the children by face number.
        ASSERT_EQ(bs->bv_root->children->nodes.size(), 6u);
        const ON_BoundingBox &rb = bs->bv_root->bbox;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(s.st.st_min[i], rb.m_min[i] - c.widen);
            EXPECT_EQ(s.st.st_max[i], rb.m_max[i] + c.widen);
        }
        /* the box holds every face tree's box and the B-rep itself */
        EXPECT_LE(s.st.st_min[0], 0.0);
        EXPECT_GE(s.st.st_max[2], 3.0);
        // Half extents give both radii: the largest one is st_aradius, the half diagonal is
        // st_bradius. For a box of exactly 1 x 2 x 3 the halves are 0.5, 1 and 1.5, so the radii
        // would be 1.5 and sqrt(3.5), about 1.87; the widened box comes out slightly larger.
        double h[3], d2 = 0, hmax = 0;
        for (int i = 0; i < 3; i++) {
            h[i] = (s.st.st_max[i] - s.st.st_min[i]) / 2;
            d2 += h[i] * h[i];
            hmax = std::max(hmax, h[i]);
            EXPECT_DOUBLE_EQ(s.st.st_center[i], (s.st.st_max[i] + s.st.st_min[i]) / 2);
        }
        EXPECT_DOUBLE_EQ(s.st.st_aradius, hmax);
        EXPECT_DOUBLE_EQ(s.st.st_bradius, sqrt(d2));
        /* each face reaches its tree through its user value */
        for (int f = 0; f < 6; f++) {
            const face_bv_tree *t =
                reinterpret_cast<const face_bv_tree *>(bs->brep->m_F[f].m_face_user);
            // Stops the test before a null tree is dereferenced on the next check.
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->root_node(), bs->bv_root->children->nodes[f]);
        }
    }
}

// Plate mode needs both an open B-rep and the right row: the same disc is prepared twice, and only
// the third argument of prep differs.
TEST(BrepPrep, OpenValidBrepIsAPlate)
{
    BrepSolid s;
    ASSERT_EQ(s.prep(brepshape::disc_plate(0, 0, 3)), 0);
    EXPECT_EQ(s.bs()->plate_mode, 1);
    EXPECT_EQ(s.bs()->is_solid, 0);
    EXPECT_EQ(s.bs()->plate_mode_thickness, 0.0);
    EXPECT_EQ(s.bs()->plate_mode_nocos, 0);
    /* the same B-rep for another row is no plate */
    BrepSolid t;
    ASSERT_EQ(t.prep(brepshape::disc_plate(0, 0, 3), 0), 0);
    EXPECT_EQ(t.bs()->plate_mode, 0);
}

TEST(BrepPrep, PlateAttributesAreReadStrictly)
{
    // A thickness counts by its magnitude, so "-2.5" gives 2.5, while trailing text, overflow,
    // infinities, NaN and an empty string all give 0. The nocos flag is set by exactly "1": "yes",
    // "0", an empty string and " 1" with its leading space leave it 0. The two attributes are
    // judged independently, as "inf" with "1" shows.
    struct Case {
        const char *thickness; /* null: absent */
        const char *nocos;
        double want_t;
        int want_nocos;
    } cases[] = {
        { "-2.5", "1", 2.5, 1 }, { "2.5mm", "yes", 0.0, 0 }, { "1e999", nullptr, 0.0, 0 },
        { "inf", "1", 0.0, 1 },  { "nan", "0", 0.0, 0 },     { "-inf", "", 0.0, 0 },
        { "3", " 1", 3.0, 0 },   { nullptr, "1", 0.0, 1 },   { "", nullptr, 0.0, 0 },
    };
    for (const Case &c : cases) {
        BrepSolid s;
        // A null entry adds no attribute at all, which is a different case from adding an empty
        // value.
        if (c.thickness)
            ku_avs_add(&s.avs, "_plate_mode_thickness", c.thickness);
        if (c.nocos)
            ku_avs_add(&s.avs, "_plate_mode_nocos", c.nocos);
        ASSERT_EQ(s.prep(brepshape::disc_plate(0, 0, 3)), 0);
        // The conditional keeps a null pointer out of the stream, since streaming a null C string
        // is undefined.
        EXPECT_EQ(s.bs()->plate_mode_thickness, c.want_t) << (c.thickness ? c.thickness : "-");
        EXPECT_EQ(s.bs()->plate_mode_nocos, c.want_nocos) << (c.nocos ? c.nocos : "-");
    }
    /* an attribute set never initialised reads as no attributes */
    double t = 7;
    // Both outputs start at 7 so that the zeros checked below must have been written by the call.
    int n = 7;
    struct ku_attribute_value_set junk;
    memset(&junk, 0, sizeof(junk));
    rt_brep_read_plate_mode(&t, &n, &junk);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(n, 0);
}

TEST(BrepPrep, RefusesWhatCannotBeTraced)
{
    struct Case {
        const char *what;
        ON_Brep *brep;
        const char *message;
    } cases[] = {
        { "no B-rep", nullptr, "NULL Brep" },
        { "no faces", ON_Brep::New(), "Empty Brep" },
    };
    for (const Case &c : cases) {
        kt::LogCapture log;
        BrepSolid s;
        EXPECT_EQ(s.prep(c.brep), -1) << c.what;
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
    }
}

TEST(BrepPrep, UnevaluableSeedFailsThatPreparation)
{
    /* a surface collapsed to one point has a box but no normal anywhere */
    ON_NurbsSurface *pt = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
    // Order 2 with two control points needs two knots per direction; 0 and 1 make the domain the
    // unit square.
    for (int d = 0; d < 2; d++) {
        pt->SetKnot(d, 0, 0.0);
        pt->SetKnot(d, 1, 1.0);
    }
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            pt->SetCV(i, j, ON_3dPoint(1, 1, 1));
    // The bad surface becomes a seventh face beside six good ones, so a single failing face has to
    // fail the whole preparation, here with four workers.
    ON_Brep *b = brepshape::box(1, 1, 1);
    int si = b->AddSurface(pt);
    b->NewFace(si);
    kt::LogCapture log;
    BrepSolid s;
    EXPECT_EQ(s.prep(b, 1, 4), -1);
    EXPECT_NE(log.text.find("Could not evaluate estimate point on surface"), std::string::npos);
}

TEST(BrepPrep, InvalidBrepIsPreparedOnlyWithIndexesInsideItsTables)
{
    /* trims without edges: invalid, but every index is in range */
    {
        BrepSolid s;
        ON_Brep *b = brepshape::face_with_trims(brepshape::sphere_surface(ON_3dPoint(0, 0, 0), 5),
                                                { brepshape::circle_curve(1.0, 0.2, 0.5) });
        ASSERT_FALSE(b->IsValid());
        EXPECT_EQ(s.prep(b), 0);
        EXPECT_EQ(s.bs()->is_solid, 0);
        EXPECT_EQ(s.bs()->plate_mode, 0);
    }
    // Each entry damages one index of a fresh box. The box has 8 vertices and 12 edges, so vertex
    // 8 and edge 12 are just one past the end. The face index 0 is within range but belongs to
    // another face: an element's own index must also match its position.
    struct Case {
        const char *what;
        void (*spoil)(ON_Brep &);
    } cases[] = {
        { "face surface", [](ON_Brep &b) { b.m_F[0].m_si = 99; } },
        { "loop trim", [](ON_Brep &b) { b.m_L[0].m_ti[0] = 1000; } },
        { "trim curve", [](ON_Brep &b) { b.m_T[0].m_c2i = -7; } },
        { "edge vertex", [](ON_Brep &b) { b.m_E[0].m_vi[1] = 8; } },
        { "face index", [](ON_Brep &b) { b.m_F[2].m_face_index = 0; } },
        { "vertex edge", [](ON_Brep &b) { b.m_V[0].m_ei[0] = 12; } },
    };
    for (const Case &c : cases) {
        ON_Brep *b = brepshape::box(1, 2, 3);
        c.spoil(*b);
        // Checked directly first, so that the refusal by prep below is tied to the index check and
        // not only to some later failure.
        EXPECT_EQ(rt_brep_indices_in_tables(*b), 0) << c.what;
        BrepSolid s;
        EXPECT_EQ(s.prep(b), -1) << c.what;
    }
    // This box is never handed to a preparation, so the test has to free it itself.
    std::unique_ptr<ON_Brep> good(brepshape::box(1, 2, 3));
    EXPECT_EQ(rt_brep_indices_in_tables(*good), 1);
}

// The second call passes a sphere, so adopting it would change both the pointer and the dump;
// equal dumps show that the rebuilt trees are again those of the box.
TEST(BrepPrep, SecondPreparationKeepsItsBrepAndRebuildsTheTrees)
{
    BrepSolid s;
    ASSERT_EQ(s.prep(brepshape::box(1, 2, 3)), 0);
    const ON_Brep *first = s.bs()->brep;
    std::string before = brep_dump(s.bs());
    ASSERT_EQ(s.prep(brepshape::sphere(ON_3dPoint(0, 0, 0), 4)), 0);
    EXPECT_EQ(s.bs()->brep, first);
    EXPECT_EQ(brep_dump(s.bs()), before);
}

TEST(BrepPrep, TreesDoNotDependOnTheWorkerCount)
{
    // Functions rather than B-reps, because each of the two preparations needs a B-rep of its own.
    ON_Brep *(*makers[])() = {
        [] { return brepshape::box(1, 2, 3); },
        [] { return brepshape::sphere(ON_3dPoint(1, -2, 3), 10); },
        [] { return brepshape::torus(10, 2); },
    };
    for (auto make : makers) {
        BrepSolid one, many;
        ASSERT_EQ(one.prep(make(), 1, 1), 0);
        ASSERT_EQ(many.prep(make(), 1, 8), 0);
        EXPECT_EQ(brep_dump(one.bs()), brep_dump(many.bs()));
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(one.st.st_min[i], many.st.st_min[i]);
            EXPECT_EQ(one.st.st_max[i], many.st.st_max[i]);
        }
    }
}

namespace {

// State shared by the workers. want is filled before they start and only read by them; bad and
// next change through atomic operations. want[0] stays empty because the boxes vary in size and
// have no single reference.
struct ManyPreps {
    std::string want[3];
    int bad;
    int next; /* the next B-rep to prepare, taken atomically */
};

/* Shapes that share nothing: boxes of five sizes, a trimmed plate and a
   trimmed cap of a sphere (curve trees and knot splits). */
ON_Brep *many_preps_shape(int k)
{
    switch (k % 3) {
    // The multiples of three run through all five widths: k = 0, 3, 6, 9, 12 gives 1, 4, 2, 5, 3.
    case 0: return brepshape::box(1 + k % 5, 2, 3);
    case 1: return brepshape::disc_plate(1, 2, 3, 0.5);
    default:
        return brepshape::face_with_trims(brepshape::sphere_surface(ON_3dPoint(0, 0, 0), 10),
                                          { brepshape::circle_curve(1.0, 0.2, 0.5, 0.3) });
    }
}

void many_preps_worker(int, void *data)
{
    ManyPreps *m = static_cast<ManyPreps *>(data);
    // The fetch returns the old value, so no two workers get the same k and the 200 shapes are
    // shared out as workers become free. Each worker ends on a value of 200 or more, which leaves
    // next above 200. Relaxed order is enough because the counter publishes no other data.
    for (int k; (k = __atomic_fetch_add(&m->next, 1, __ATOMIC_RELAXED)) < 200;) {
        BrepSolid s;
        /* the face workers nest inside the eight, as in the engine */
        bool ok = s.prep(many_preps_shape(k), 1, 0) == 0;
        // A failed preparation is counted without dumping its trees; boxes are checked for success
        // only.
        if (!ok || (k % 3 && brep_dump(s.bs()) != m->want[k % 3]))
            __atomic_add_fetch(&m->bad, 1, __ATOMIC_RELAXED);
    }
}

} // namespace

TEST(BrepPrep, ManyBrepsPreparedOnManyThreadsAtOnce)
{
    ManyPreps m;
    m.bad = 0;
    m.next = 0;
    // References for the two fixed shapes, built by one worker before any threads start; shapes 1
    // and 2 stand for every later k with the same remainder.
    for (int k = 1; k < 3; k++) {
        BrepSolid s;
        ASSERT_EQ(s.prep(many_preps_shape(k), 1, 1), 0);
        m.want[k] = brep_dump(s.bs());
    }
    ku_parallel(many_preps_worker, 8, &m);
    EXPECT_EQ(m.bad, 0);
}

TEST(BrepPrep, FacesSharingASurfaceLeaveItUnchanged)
{
    /* 12 patch faces on one sphere surface, built on many workers */
    ON_Brep *b = ON_Brep::New();
    ON_NurbsSurface *srf = brepshape::sphere_surface(ON_3dPoint(0, 0, 0), 10);
    // Copied before the preparation, as the reference for the comparison of knots and control
    // points below.
    ON_NurbsSurface before(*srf);
    int si = b->AddSurface(srf);
    ON_Interval U = srf->Domain(0), V = srf->Domain(1);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++) {
            double u0 = U.ParameterAt(i / 4.0), u1 = U.ParameterAt((i + 1) / 4.0);
            double v0 = V.ParameterAt(j / 3.0), v1 = V.ParameterAt((j + 1) / 3.0);
            ON_BrepFace &f = b->NewFace(si);
            // Only the loop's index is kept, and m_L[li] is looked up again for each trim, so no
            // reference into the loop table has to outlive its growth.
            int li = b->NewLoop(ON_BrepLoop::outer, f).m_loop_index;
            const ON_2dPoint c[4] = { ON_2dPoint(u0, v0), ON_2dPoint(u1, v0), ON_2dPoint(u1, v1),
                                      ON_2dPoint(u0, v1) };
            // Four straight trims run counterclockwise in the parameter plane; the modulo joins
            // the last corner back to the first (k = 3 goes from c[3] to c[0]).
            for (int k = 0; k < 4; k++)
                b->NewTrim(false, b->m_L[li],
                           b->AddTrimCurve(new ON_LineCurve(c[k], c[(k + 1) % 4])));
        }
    }
    BrepSolid s;
    ASSERT_EQ(s.prep(b, 1, 8), 0);
    const ON_NurbsSurface *after = ON_NurbsSurface::Cast(s.bs()->brep->m_S[0]);
    ASSERT_NE(after, nullptr);
    // Inserting a knot to split a face would change the count, so that is asserted before the
    // knots are compared one by one.
    for (int d = 0; d < 2; d++) {
        ASSERT_EQ(after->KnotCount(d), before.KnotCount(d));
        for (int k = 0; k < before.KnotCount(d); k++)
            EXPECT_EQ(after->Knot(d, k), before.Knot(d, k));
    }
    for (int i = 0; i < before.CVCount(0); i++) {
        for (int j = 0; j < before.CVCount(1); j++) {
            // CVSize counts the weight of a rational surface too, so weights are compared along
            // with coordinates.
            for (int k = 0; k < before.CVSize(); k++)
                EXPECT_EQ(after->CV(i, j)[k], before.CV(i, j)[k]);
        }
    }
    EXPECT_EQ(s.bs()->bv_root->children->nodes.size(), 12u);
}
