// The mesher state: creation values, tolerance setting and the derived
// limits, registration records, and release of everything a set-up made
// (the sanitizer build catches double frees and leaks).
#include <gtest/gtest.h>

#include "boundary_fixture.h"

using namespace kbm;
using namespace kon;

// Lets a loop check all nine tolerances by index. The order of the list matters: index 1 is rel,
// which the test of a null tolerance set singles out.
static double tol_field(const mesher_tolerances &t, int i)
{
    const double v[9] = { t.abs,         t.rel,         t.norm,        t.len_max_abs, t.len_min_abs,
                          t.len_max_rel, t.len_min_rel, t.aux_limit_1, t.aux_limit_2 };
    return v[i];
}

TEST(MesherState, CreatedUnsetWithNameOrNull)
{
    ON_Brep b;
    brep_mesher_state *s = brep_mesher_create(&b, nullptr);
    EXPECT_STREQ(s->name, "(NULL)");
    EXPECT_EQ(s->orig_brep, &b);
    EXPECT_EQ(s->brep, nullptr);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(tol_field(s->tol, i), -1.0) << i;
    EXPECT_EQ(s->norm_cos, -1.0);
    EXPECT_TRUE(s->all_points.empty());
    EXPECT_TRUE(s->edge_segments.empty());
    brep_mesher_destroy(s);

    const char *name = "part.s";
    s = brep_mesher_create(&b, name);
    // Compares addresses, not text: the state keeps the caller's pointer, so the string must
    // outlive the state's use of it.
    EXPECT_EQ(s->name, name);
    brep_mesher_destroy(s);
    // Both calls must accept a null state and simply return.
    brep_mesher_destroy(nullptr);
    brep_mesher_set_tol(nullptr, nullptr);
}

TEST(MesherState, SetTolCopiesOrUnsetsAndDerivesOnceBuilt)
{
    ON_Brep b;
    kontest::build_box(b);
    brep_mesher_state *s = brep_mesher_create(&b, "box");
    mesher_tolerances t;
    t.abs = 0.5;
    t.norm = M_PI / 6;
    t.aux_limit_2 = 7;
    brep_mesher_set_tol(s, &t);
    EXPECT_EQ(s->tol.abs, 0.5);
    EXPECT_EQ(s->tol.aux_limit_2, 7.0);
    // No working copy yet: nothing derived.
    EXPECT_EQ(s->norm_cos, -1.0);
    // An absolute tolerance alone leads to a relative default of 0.01, but that is filled in by
    // the derivation, which has not run at this point.
    EXPECT_EQ(s->tol.rel, -1.0);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    EXPECT_NEAR(s->norm_cos, std::cos(M_PI / 6), 1e-15);
    // The working copy now exists, so this call derives at once: all nine values are unset, then
    // rel gets its default, and norm_cos falls back to -1 because norm is unset.
    brep_mesher_set_tol(s, nullptr);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(tol_field(s->tol, i), i == 1 ? 0.01 : -1.0) << i;
    EXPECT_EQ(s->norm_cos, -1.0);
    brep_mesher_destroy(s);
}

TEST(MesherState, DefaultRelativeToleranceOnlyWhenNothingElseDecides)
{
    struct row {
        double abs, rel, len_max_abs, len_min_abs, len_max_rel;
        double want_rel;
    } rows[] = {
        { -1, -1, -1, -1, -1, 0.01 },  // nothing set
        { 0.1, -1, -1, -1, -1, 0.01 }, // abs without a minimum length
        { 0.1, -1, -1, 0.2, -1, -1 },  // abs and a minimum length
        { -1, -1, 0.3, 0.2, -1, -1 },  // maximum and minimum lengths
        { -1, 0.05, -1, -1, -1, 0.05 },     { -1, -1, -1, -1, 0.2, -1 }, // a relative limit
        { 1e-11, -1, -1, 1e-11, -1, 0.01 },                              // at or below 2^-32: unset
    };
    for (const row &r : rows) {
        brep_mesher_state s;
        s.tol.abs = r.abs;
        s.tol.rel = r.rel;
        s.tol.len_max_abs = r.len_max_abs;
        s.tol.len_min_abs = r.len_min_abs;
        s.tol.len_max_rel = r.len_max_rel;
        // Called directly, so the rule is tested without a B-rep or a set-up. In the last row
        // 1e-11 lies below 2^-32 (about 2.3e-10), so abs and the minimum length both count as
        // unset and rel becomes 0.01; kept, they would act like the third row and leave rel at -1.
        s.derive_mesher_limits();
        EXPECT_EQ(s.tol.rel, r.want_rel) << r.abs << " " << r.len_min_abs << " " << r.len_max_rel;
        EXPECT_EQ(s.norm_cos, -1.0);
    }
}

TEST(MesherState, RegistrationRecordsOrigin)
{
    brep_mesher_state s;
    // Both objects must come from new: the state owns them once registered, and the test never
    // deletes them.
    ON_3dPoint *p = new ON_3dPoint(1, 2, 3);
    ON_3dVector *n = new ON_3dVector(0, 0, 1);
    s.register_point(p, 4, -1, 7, 9, 0.25, 0.5);
    s.register_normal(n, *p, 4, 2, 7, -1, 0.25, 0.5);
    ASSERT_EQ(s.all_points.size(), 1u);
    ASSERT_EQ(s.all_normals.size(), 1u);
    // Points and normals share one map keyed by address. A missing record would come back as null
    // here and crash the checks below.
    point_audit *a = s.point_audits[p], *b = s.point_audits[n];
    EXPECT_EQ(a->face_index, 4);
    EXPECT_EQ(a->trim_index, 7);
    EXPECT_EQ(a->edge_index, 9);
    // A point's record leaves its position at the origin, since the key is the point itself; a
    // normal's record stores where the normal applies.
    EXPECT_EQ(a->point, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(b->vert_index, 2);
    EXPECT_EQ(b->point, ON_3dPoint(1, 2, 3));
    EXPECT_EQ(b->uv.y, 0.5);
}

TEST(MesherState, DestroyAfterSetUpReleasesSharedObjectsOnce)
{
    // Seam and circle edges share one curve copy over many segments, and
    // every split point is listed by two trims: each must be freed once.
    ON_Brep b;
    kontest::build_cylinder(b);
    brep_mesher_state *s = brep_mesher_create(&b, nullptr);
    mesher_tolerances t;
    t.abs = 0.05;
    brep_mesher_set_tol(s, &t);
    ASSERT_EQ(kbmtest::setup_boundary(*s), 0);
    for (int fi = 0; fi < s->brep->m_F.Count(); fi++)
        s->sample_face_surface(fi);
    EXPECT_EQ(s->edge_curves.size(), (size_t)s->brep->m_E.Count());
    size_t segs = 0;
    for (auto &kv : s->edge_segments)
        segs += kv.second.size();
    // More segments than curves means that some curve copy really is shared, without which the
    // release below would not exercise shared ownership.
    EXPECT_GT(segs, s->edge_curves.size());
    // Each point and normal has one record, except the vertex normals, which are listed in
    // all_normals but have none.
    EXPECT_EQ(s->point_audits.size(),
              s->all_points.size() + s->all_normals.size() - s->vertex_normals.size());
    brep_mesher_destroy(s);
}

TEST(MesherState, VectorAngleTakesVectorsAsLines)
{
    struct row {
        ON_3dVector a, b;
        double deg;
    } rows[] = {
        { ON_3dVector(1, 0, 0), ON_3dVector(1, 0, 0), 0 },
        { ON_3dVector(1, 0, 0), ON_3dVector(-1, 0, 0), 0 },
        { ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0), 90 },
        { ON_3dVector(1, 0, 0), ON_3dVector(-std::sqrt(0.5), std::sqrt(0.5), 0), 45 },
    };
    // Opposite directions count as the same line, so angles fold into 0 to 90 degrees: the last
    // pair is 135 degrees apart as vectors and gives 45.
    for (const row &r : rows)
        EXPECT_NEAR(vector_angle_deg(r.a, r.b), r.deg, 1e-6);
}
