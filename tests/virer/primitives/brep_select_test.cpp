// The B-rep selections: the control vertices nearest a picking ray (one
// alone, several on the line nearest the start first, a seam shared by
// two faces in face order, rational vertices picked at their points),
// plane faces giving an empty set, and the translation of picked
// vertices (moving and moving back, rational weights kept, every
// refusal leaving the B-rep as it was).
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "brep_form.h"
#include "brep_test_shapes.h"
#include "kt_fatal.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_rev_surface.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep/brep_cv_move.h"
#include "virer/primitives/brep_select.h"

using namespace kon;

namespace {

using brepshape::BrepForm;

// A selection set and its release.
struct Picked {
    struct rt_selection_set *set;
    Picked(BrepForm &form, const ON_3dPoint &start, const ON_3dVector &dir)
    {
        struct rt_selection_ray q;
        KN_VSET(q.start, start.x, start.y, start.z);
        KN_VSET(q.dir, dir.x, dir.y, dir.z);
        set = OBJ[ID_BREP].ft_find_selections(&form.f.in, &q);
    }
    ~Picked()
    {
        if (!set)
            return;
        for (int64_t i = 0; i < set->selections.end; i++)
            set->free_selection((struct rt_selection *)set->selections.buffer[i]);
        ku_ptbl_free(&set->selections);
        ku_free(set, "test selection set");
    }
    Picked(const Picked &) = delete;
    Picked &operator=(const Picked &) = delete;
    // (face, i, j) of each selection in order
    std::vector<std::vector<int>> cvs() const
    {
        std::vector<std::vector<int>> out;
        for (int64_t k = 0; k < set->selections.end; k++) {
            const struct rt_selection *s = (const struct rt_selection *)set->selections.buffer[k];
            const struct brep_selected_cvs *p = (const struct brep_selected_cvs *)s->item;
            EXPECT_EQ(p->count, 1);
            out.push_back({ p->cvs[0].face_index, p->cvs[0].i, p->cvs[0].j });
        }
        return out;
    }
    const struct rt_selection *at(int k) const
    {
        return (const struct rt_selection *)set->selections.buffer[k];
    }
};

// The bicubic 4 x 4 surface over [0, 1]^2 with control point (i, j) at
// (i, j, z(i, j)), z 0 on the row j = 0 and 0.5 (i + j) elsewhere.
ON_NurbsSurface *grid_surface()
{
    ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 4, 4, 4, 4);
    for (int d = 0; d < 2; d++) {
        for (int k = 0; k < 6; k++)
            s->SetKnot(d, k, k < 3 ? 0.0 : 1.0);
    }
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++)
            s->SetCV(i, j, ON_3dPoint(i, j, j == 0 ? 0.0 : 0.5 * (i + j)));
    }
    return s;
}

// One face on each surface, in order.
ON_Brep *faces_on(const std::vector<ON_Surface *> &srfs)
{
    ON_Brep *b = ON_Brep::New();
    for (ON_Surface *s : srfs)
        b->NewFace(b->AddSurface(s));
    return b;
}

std::vector<double> cv_values(const ON_NurbsSurface *s)
{
    std::vector<double> out;
    for (int i = 0; i < s->CVCount(0); i++) {
        for (int j = 0; j < s->CVCount(1); j++) {
            const double *c = s->CV(i, j);
            out.insert(out.end(), c, c + s->CVSize());
        }
    }
    return out;
}

TEST(BrepSelect, RayThroughOneControlVertexSelectsItAlone)
{
    BrepForm form(faces_on({ grid_surface() }));
    struct Case {
        ON_3dPoint start;
        ON_3dVector dir;
        std::vector<int> want;
    } cases[] = {
        { ON_3dPoint(1, 2, 40), ON_3dVector(0, 0, -1), { 0, 1, 2 } },
        // a slanted ray through (3, 1, 2), from beyond it and behind it
        { ON_3dPoint(3 - 2, 1 + 1, 2 + 5), ON_3dVector(2, -1, -5), { 0, 3, 1 } },
        { ON_3dPoint(3 + 2, 1 - 1, 2 - 5), ON_3dVector(2, -1, -5), { 0, 3, 1 } },
        // passing between points: the nearest one, (2, 3, 2.5)
        { ON_3dPoint(2.1, 2.9, 9), ON_3dVector(0, 0, 1), { 0, 2, 3 } },
    };
    for (const Case &c : cases) {
        Picked p(form, c.start, c.dir);
        ASSERT_NE(p.set, nullptr);
        ASSERT_EQ(p.cvs(), std::vector<std::vector<int>>({ c.want }));
        EXPECT_EQ(p.set->free_selection, rt_brep_free_selection);
    }
}

TEST(BrepSelect, VerticesOnTheLineComeNearestTheStartFirst)
{
    // The row j = 0 lies on the x axis: all four are picked, ordered by
    // their distance from the start whichever way the ray runs.
    BrepForm form(faces_on({ grid_surface() }));
    {
        Picked p(form, ON_3dPoint(-3, 0, 0), ON_3dVector(1, 0, 0));
        EXPECT_EQ(p.cvs(), std::vector<std::vector<int>>(
                               { { 0, 0, 0 }, { 0, 1, 0 }, { 0, 2, 0 }, { 0, 3, 0 } }));
    }
    {
        Picked p(form, ON_3dPoint(2.25, 0, 0), ON_3dVector(1, 0, 0));
        EXPECT_EQ(p.cvs(), std::vector<std::vector<int>>(
                               { { 0, 2, 0 }, { 0, 3, 0 }, { 0, 1, 0 }, { 0, 0, 0 } }));
    }
    // two faces on copies of the surface: both copies of the position, in
    // face order; a plane face between them adds nothing
    BrepForm two(faces_on({ grid_surface(), brepshape::plane_surface(5), grid_surface() }));
    Picked p(two, ON_3dPoint(3, 3, 50), ON_3dVector(0, 0, -1));
    EXPECT_EQ(p.cvs(), std::vector<std::vector<int>>({ { 0, 3, 3 }, { 2, 3, 3 } }));
}

TEST(BrepSelect, RationalVerticesArePickedAtTheirPoints)
{
    // The sphere's NURBS form: a vertex of weight below 1 is picked by a
    // ray through its point (weighted coordinates / weight), not through
    // its stored weighted coordinates.
    ON_NurbsSurface *s = brepshape::sphere_surface(ON_3dPoint(0, 0, 0), 4);
    ASSERT_TRUE(s->IsRational());
    auto point = [s](int i, int j) {
        const double *c = s->CV(i, j);
        return ON_3dPoint(c[0] / c[3], c[1] / c[3], c[2] / c[3]);
    };
    // a vertex of weight below 1 off the poles and a line through it
    // along the latitude that holds no other vertex
    int pi = -1, pj = -1;
    ON_3dVector dir;
    for (int i = 0; i < s->CVCount(0) && pi < 0; i++) {
        for (int j = 0; j < s->CVCount(1) && pi < 0; j++) {
            ON_3dPoint p = point(i, j);
            ON_3dVector t = ON_CrossProduct(ON_3dVector(p.x, p.y, p.z), ON_3dVector(0, 0, 1));
            if (fabs(s->CV(i, j)[3] - 1.0) < 0.1 || fabs(p.z) < 1.0 || t.Length() < 1.0)
                continue;
            int on_line = 0;
            for (int a = 0; a < s->CVCount(0); a++) {
                for (int b = 0; b < s->CVCount(1); b++) {
                    ON_3dVector w = point(a, b) - p;
                    on_line += ON_CrossProduct(w, t).Length() < 1e-9 * t.Length();
                }
            }
            if (on_line == 1) {
                pi = i;
                pj = j;
                dir = t;
            }
        }
    }
    ASSERT_GE(pi, 0);
    const ON_3dPoint pos = point(pi, pj);
    BrepForm form(faces_on({ s }));
    Picked p(form, pos - 3.0 * dir, dir);
    EXPECT_EQ(p.cvs(), std::vector<std::vector<int>>({ { 0, pi, pj } }));
}

TEST(BrepSelect, FacesWithoutNurbsSurfacesGiveAnEmptySet)
{
    BrepForm plate(brepshape::polygon_plate(
        { ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0), ON_3dPoint(4, 4, 0), ON_3dPoint(0, 4, 0) }));
    Picked p(plate, ON_3dPoint(1, 1, 10), ON_3dVector(0, 0, -1));
    ASSERT_NE(p.set, nullptr);
    EXPECT_EQ(p.set->selections.end, 0);
    EXPECT_EQ(p.set->free_selection, rt_brep_free_selection);

    BrepForm none(ON_Brep::New());
    Picked q(none, ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
    EXPECT_EQ(q.set, nullptr);
    BrepForm taken(nullptr);
    Picked r(taken, ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
    EXPECT_EQ(r.set, nullptr);
}

// An edit of the given kind and move.
struct rt_selection_edit edit(int kind, double dx, double dy, double dz)
{
    struct rt_selection_edit e;
    e.kind = kind;
    KN_VSET(e.delta, dx, dy, dz);
    return e;
}

int process(BrepForm &form, const struct rt_selection *sel, const struct rt_selection_edit &e)
{
    return OBJ[ID_BREP].ft_process_selection(&form.f.in, nullptr, sel, &e);
}

TEST(BrepSelect, TranslationMovesThePickedVertexAndBack)
{
    BrepForm form(faces_on({ grid_surface() }));
    const ON_NurbsSurface *s = ON_NurbsSurface::Cast(form.brep()->m_S[0]);
    std::vector<double> before = cv_values(s);
    ON_3dPoint p0 = s->PointAt(0.4, 0.7);
    Picked p(form, ON_3dPoint(1, 2, 40), ON_3dVector(0, 0, -1));
    ASSERT_EQ(p.set->selections.end, 1);
    EXPECT_EQ(process(form, p.at(0), edit(RT_SELECTION_EDIT_TRANSLATE, 0.25, -1.5, 3)), 0);
    std::vector<double> after = cv_values(s);
    for (size_t k = 0; k < after.size(); k++) {
        size_t at = (1 * 4 + 2) * 3; // point (1, 2)
        double moved = k == at ? 0.25 : k == at + 1 ? -1.5 : k == at + 2 ? 3.0 : 0.0;
        EXPECT_EQ(after[k], before[k] + moved) << k;
    }
    // the surface moves by the vertex's basis function times the move
    // (Bernstein: B1(0.4) B2(0.7) for the bicubic without inner knots)
    double b = 3 * 0.4 * 0.6 * 0.6 * 3 * 0.7 * 0.7 * 0.3;
    ON_3dPoint p1 = s->PointAt(0.4, 0.7);
    EXPECT_NEAR(p1.x - p0.x, 0.25 * b, 1e-12);
    EXPECT_NEAR(p1.y - p0.y, -1.5 * b, 1e-12);
    EXPECT_NEAR(p1.z - p0.z, 3.0 * b, 1e-12);
    EXPECT_EQ(process(form, p.at(0), edit(RT_SELECTION_EDIT_TRANSLATE, -0.25, 1.5, -3)), 0);
    EXPECT_EQ(cv_values(s), before);
}

TEST(BrepSelect, RationalTranslationKeepsTheWeight)
{
    ON_NurbsSurface *srf = brepshape::sphere_surface(ON_3dPoint(0, 0, 0), 4);
    BrepForm form(faces_on({ srf }));
    int i = 1, j = 1;
    double w = srf->Weight(i, j);
    ASSERT_LT(w, 0.99);
    ON_3dPoint p0;
    ASSERT_TRUE(srf->GetCV(i, j, p0));
    ASSERT_EQ(brep_translate_scv(form.brep(), 0, i, j, 1, -2, 0.5), BREP_CV_MOVED);
    ON_3dPoint p1;
    ASSERT_TRUE(srf->GetCV(i, j, p1));
    EXPECT_EQ(srf->Weight(i, j), w);
    EXPECT_NEAR(p1.x - p0.x, 1.0, 1e-12);
    EXPECT_NEAR(p1.y - p0.y, -2.0, 1e-12);
    EXPECT_NEAR(p1.z - p0.z, 0.5, 1e-12);
    ASSERT_EQ(brep_translate_scv(form.brep(), 0, i, j, -1, 2, -0.5), BREP_CV_MOVED);
    ASSERT_TRUE(srf->GetCV(i, j, p1));
    EXPECT_LT(p1.DistanceTo(p0), 1e-12);
}

TEST(BrepSelect, RefusedEditsLeaveTheBrepAlone)
{
    BrepForm form(faces_on({ grid_surface(), brepshape::plane_surface(3) }));
    const ON_NurbsSurface *s = ON_NurbsSurface::Cast(form.brep()->m_S[0]);
    const std::vector<double> before = cv_values(s);
    struct brep_cv_index good = { 0, 1, 1 };
    struct Case {
        const char *what;
        int kind;
        std::vector<brep_cv_index> cvs;
        int rc;
        const char *log;
    } cases[] = {
        { "no edit", RT_SELECTION_EDIT_NONE, { good }, 0, nullptr },
        { "unknown kind", 2, { good }, -1, nullptr },
        { "negative kind", -1, { good }, -1, nullptr },
        { "empty payload", RT_SELECTION_EDIT_TRANSLATE, {}, -1, nullptr },
        { "face index too big", RT_SELECTION_EDIT_TRANSLATE, { { 2, 0, 0 } }, -1,
          "2 is not a valid face index\n" },
        { "negative face index", RT_SELECTION_EDIT_TRANSLATE, { { -1, 0, 0 } }, -1,
          "-1 is not a valid face index\n" },
        { "plane face", RT_SELECTION_EDIT_TRANSLATE, { { 1, 0, 0 } }, -2, nullptr },
        { "no such vertex", RT_SELECTION_EDIT_TRANSLATE, { { 0, 4, 0 } }, -3, nullptr },
        { "negative vertex", RT_SELECTION_EDIT_TRANSLATE, { { 0, 0, -1 } }, -3, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct brep_selected_cvs payload = { (int)c.cvs.size(),
                                             c.cvs.empty() ? nullptr : (brep_cv_index *)c.cvs.data() };
        struct rt_selection sel = { &payload };
        kt::LogCapture log;
        EXPECT_EQ(process(form, &sel, edit(c.kind, 1, 1, 1)), c.rc);
        if (c.log)
            EXPECT_NE(log.text.find(c.log), std::string::npos) << log.text;
        EXPECT_EQ(cv_values(s), before);
    }
    // a selection without payload
    struct rt_selection bare = { nullptr };
    EXPECT_EQ(process(form, &bare, edit(RT_SELECTION_EDIT_TRANSLATE, 1, 1, 1)), -1);
    // the vertices before a refused one stay moved
    std::vector<brep_cv_index> two = { good, { 0, 9, 9 } };
    struct brep_selected_cvs payload = { 2, two.data() };
    struct rt_selection sel = { &payload };
    EXPECT_EQ(process(form, &sel, edit(RT_SELECTION_EDIT_TRANSLATE, 1, 0, 0)), -3);
    EXPECT_EQ(s->CV(1, 1)[0], before[(1 * 4 + 1) * 3] + 1);
}

TEST(BrepSelect, TranslatingOtherSurfacesIsRefused)
{
    ON_RevSurface *rev = ON_RevSurface::New();
    rev->m_curve = new ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 2));
    rev->m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    ON_Brep *b = faces_on({ grid_surface(), rev, brepshape::plane_surface(2) });
    b->m_S.Append(nullptr);
    kt::LogCapture log;
    EXPECT_EQ(brep_translate_scv(b, 1, 0, 0, 1, 1, 1), BREP_CV_NOT_NURBS);
    EXPECT_EQ(brep_translate_scv(b, 2, 0, 0, 1, 1, 1), BREP_CV_NOT_NURBS);
    EXPECT_EQ(brep_translate_scv(b, 3, 0, 0, 1, 1, 1), BREP_CV_BAD_SURFACE);
    EXPECT_EQ(brep_translate_scv(b, 4, 0, 0, 1, 1, 1), BREP_CV_BAD_SURFACE);
    EXPECT_NE(log.text.find("brep_translate_scv: invalid surface index 4\n"), std::string::npos);
    EXPECT_EQ(brep_translate_scv(b, -1, 0, 0, 1, 1, 1), BREP_CV_BAD_SURFACE);
    EXPECT_EQ(rev->m_curve->PointAtStart(), ON_3dPoint(1, 0, 0));
    delete b;
}

} // namespace
