/*
 * class_overlap_test.cpp: loops of two shells that cover one small patch
 * within tolerance without a common subdivision, as the cutting left them
 * in the union of two unit spheres of 100,352 triangles each (centres 0.5
 * apart): along the crossing circle a strip about two tolerances wide lies
 * within tolerance of both surfaces, and there one shell holds two
 * triangles where the other holds one quad on the same four vertices.
 * Judged by the rule that keeps a union closed: every loop of the strip,
 * on either shell, lies on the other shell with the sense of the faces'
 * normals, so the action tables keep exactly one copy of it.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bool_fixture.h"
#include "nmg_faces.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_class.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_index.h"

namespace {

/* The five vertices of the strip: a (a vertex of sphere B's tessellation
 * within tolerance of A), m (where the cut line meets the strip), c (a
 * vertex of A's tessellation), y and x (cut points). */
const double kStrip[5][3] = {
    { 0x1.fed928c365714p-3, -0x1.e3ff9cd1346a9p-1, -0x1.abad0d80e36dp-3 },  /* a */
    { 0x1.fffe38bdb567ep-3, -0x1.e40155b69b53p-1, -0x1.acd29608a1ff6p-3 },  /* m */
    { 0x1.00936b9e4d47cp-2, -0x1.e3ff9cd1346a8p-1, -0x1.abad0d80e36dp-3 },  /* c */
    { 0x1.feaa41339aec6p-3, -0x1.e3ee9f9fc789ep-1, -0x1.adf26ba2dc8ccp-3 }, /* y */
    { 0x1.00a9b953ef189p-2, -0x1.e3ef4b1ef5a7fp-1, -0x1.adf3ece837eeep-3 }, /* x */
};

/* One face of the strip: its stored outward plane and its loops (vertex
 * numbers in order, counter-clockwise about the plane's normal). */
struct StripFace {
    int shell; /* 0: A, 1: B */
    double plane[4];
    std::vector<std::vector<int>> loops;
};

const StripFace kFaces[] = {
    /* A: the triangles (a, m, c) and (m, x, c) cover what B's quad
     * (a, m, x, c) covers; (a, y, m) and (m, y, x) match B's loops */
    { 0,
      { 0x1.bc732182a3ad7p-44, -0x1.ffeb918bbb91fp-1, 0x1.2146b7ca36857p-6, 0x1.e20907eaa649ep-1 },
      { { 0, 1, 2 }, { 0, 3, 1 } } },
    { 0,
      { 0x1.dde6a94580c5p-3, -0x1.e511fcb78eca4p-1, -0x1.c0947e4c601a5p-3, 0x1.ffe5781d90394p-1 },
      { { 1, 4, 2 }, { 1, 3, 4 } } },
    { 1,
      { -0x1.f44dcf175000bp-3, -0x1.e28c0bed0b943p-1, -0x1.d34deafc60eb8p-3, 0x1.c16fe6fc41479p-1 },
      { { 1, 0, 3 }, { 3, 4, 1 } } },
    { 1,
      { -0x1.f0d4e37931113p-3, -0x1.e468ba69f12aap-1, -0x1.b7595eb16c265p-3, 0x1.c1df0e57d7597p-1 },
      { { 0, 1, 4, 2 } } },
};

class ClassOverlap : public BoolModel {
  protected:
    /* The strip's faces in s (A) and s2 (B), B's turned inside out when
     * flip_b is set, sharing vertices and (after the edge fuse) edges. */
    std::vector<struct vertex *> pool = std::vector<struct vertex *>(5, nullptr);

    void build(bool flip_b)
    {
        std::vector<nf::P3> pts;
        for (const auto &p : kStrip)
            pts.push_back({ p[0], p[1], p[2] });
        for (const StripFace &f : kFaces) {
            const bool flip = flip_b && f.shell == 1;
            struct shell *sh = f.shell ? s2 : s;
            struct faceuse *first = nullptr;
            for (std::vector<int> ids : f.loops) {
                if (flip)
                    std::reverse(ids.begin(), ids.end());
                struct faceuse *fu = nf::face_ids(sh, pool, ids, pts, &tol);
                if (first)
                    nf::merge_faces(first, fu);
                else
                    first = fu;
            }
            const double g = flip ? -1 : 1;
            const plane_t pl = { g * f.plane[0], g * f.plane[1], g * f.plane[2], g * f.plane[3] };
            nmg_face_g(first, pl);
            nmg_face_bb(first->f_p, &tol);
        }
        nmg_edge_fuse(&m->magic, nullptr, &tol);
        nmg_rebound(m, &tol);
    }
    /* Both shells classified, as the boolean does after cutting. */
    void classify_both()
    {
        nmg_m_reindex(m, 0);
        nmg_classlist_alloc(cl, m);
        nmg_classify_shared_edges_verts(s, s2, cl, nullptr);
        nmg_class_shells(s, s2, cl, nullptr, &tol);
        for (int k = 1; k < 4; k++)
            std::memcpy(cl[NMG_CLASSLIST_B + k], cl[k], (size_t)m->maxindex);
        nmg_class_shells(s2, s, cl + NMG_CLASSLIST_B, nullptr, &tol);
    }
    /* The class list of group g (0: A, 4: B) holding lu's loop; -1 when
     * none or several do. */
    int class_of(int g, const struct loopuse *lu) const
    {
        int found = -1;
        for (int k = 0; k < 4; k++)
            if (cl[g + k][lu->l_p->index])
                found = found < 0 ? k : 9;
        return found == 9 ? -1 : found;
    }
    /* The number of loops of sh's outward faces, each expected in list
     * want of group g. */
    int expect_all(const struct shell *sh, int g, int want)
    {
        int n = 0;
        const struct faceuse *fu;
        KU_LIST_FOR(fu, const struct faceuse, &sh->fu_hd)
        {
            if (fu->orientation != OT_SAME)
                continue;
            const struct loopuse *lu;
            KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
            {
                std::string name = g ? "B's loop" : "A's loop";
                for (const struct vertex *v : nf::cycle(lu))
                    name += " " +
                            std::string(
                                1, "amcyx"[std::find(pool.begin(), pool.end(), v) - pool.begin()]);
                SCOPED_TRACE(name);
                EXPECT_EQ(class_of(g, lu), want);
                n++;
            }
        }
        return n;
    }
};

/* The normals of the two surfaces are 29 degrees apart there: the strip's
 * loops of both shells are on-shared, so a union keeps A's copy, a
 * difference and an intersection each keep one as well.  Before, A's
 * triangle (a, m, c) was judged inside B and B's quad outside A, by the
 * order of nearly flat faces round their edges: the union dropped the
 * triangle and kept both the quad and A's (m, x, c), leaving an open edge
 * m-c. */
TEST_F(ClassOverlap, AStripOnBothShellsIsSharedOnEitherSide)
{
    build(false);
    classify_both();
    EXPECT_EQ(expect_all(s, 0, NMG_CLASS_AonBshared), 4);
    EXPECT_EQ(expect_all(s2, NMG_CLASSLIST_B, NMG_CLASS_AonBshared), 3);
}

/* B turned inside out (a cavity's wall): the same strip with opposite
 * normals is on-anti-shared from both sides. */
TEST_F(ClassOverlap, AStripAgainstAReversedShellIsAntiShared)
{
    build(true);
    classify_both();
    EXPECT_EQ(expect_all(s, 0, NMG_CLASS_AonBanti), 4);
    EXPECT_EQ(expect_all(s2, NMG_CLASSLIST_B, NMG_CLASS_AonBanti), 3);
}

} // namespace
