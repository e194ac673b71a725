/*
 * ebm_shell_test.cpp: the extruded bitmap's tessellation: shells checked
 * through the model's records alone (every edge of every loop run once
 * each way, the volume by the divergence theorem over all loops, holes
 * included) against the solid cells times d times |det|, and the face and
 * loop counts of the small cases.
 */
#include <math.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ebm_test_util.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "shell_check.h"
#include "voziva/nmg.h"

namespace {

using ebmt::Bitmap;

struct Tess {
    struct rt_db_internal in;
    struct model *m;
    struct nmgregion *r = nullptr;
    int ret;
    Tess(const Bitmap &b, double d, const fastf_t *mat = nullptr)
    {
        ebmt::wrap(&in, b, d, mat);
        m = nmg_mm();
        struct kn_tol tol = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6 };
        struct kg_tess_tol tt = shell_check::ttol_of(0, 0.01, 0);
        ret = OBJ[ID_EBM].ft_tessellate(&r, m, &in, &tt, &tol);
    }
    ~Tess()
    {
        nmg_km(m);
        rt_db_free_internal(&in);
    }
    Tess(const Tess &) = delete;
    Tess &operator=(const Tess &) = delete;
};

const double *coord(const struct edgeuse *eu)
{
    return eu->vu_p->v_p->vg_p->coord;
}

/* Every OT_SAME faceuse of the region's shells, with its loops. */
std::vector<const struct faceuse *> same_faces(const struct nmgregion *r)
{
    std::vector<const struct faceuse *> out;
    for (const struct ku_list *sl = r->s_hd.forw; sl != &r->s_hd; sl = sl->forw) {
        const struct shell *s = (const struct shell *)sl;
        for (const struct ku_list *fl = s->fu_hd.forw; fl != &s->fu_hd; fl = fl->forw) {
            const struct faceuse *fu = (const struct faceuse *)fl;
            if (fu->orientation == OT_SAME)
                out.push_back(fu);
        }
    }
    return out;
}

/* "" when every edge of the OT_SAME loops is run as often one way as the
 * other: once each way, or twice where two boxes of cells that touch at
 * a corner share their vertical edge there. */
std::string closure_fault(const std::vector<const struct faceuse *> &faces)
{
    std::map<std::pair<const void *, const void *>, int> runs;
    for (const struct faceuse *fu : faces)
        for (const struct ku_list *ll = fu->lu_hd.forw; ll != &fu->lu_hd; ll = ll->forw) {
            const struct loopuse *lu = (const struct loopuse *)ll;
            for (const struct ku_list *el = lu->down_hd.forw; el != &lu->down_hd; el = el->forw) {
                const struct edgeuse *eu = (const struct edgeuse *)el;
                const struct edgeuse *nx =
                    (const struct edgeuse *)(el->forw != &lu->down_hd ? el->forw
                                                                      : lu->down_hd.forw);
                runs[{ eu->vu_p->v_p, nx->vu_p->v_p }]++;
            }
        }
    for (const auto &kv : runs) {
        auto back = runs.find({ kv.first.second, kv.first.first });
        if (back == runs.end() || back->second != kv.second)
            return "an edge run more often one way than the other";
        if (kv.second > 2)
            return "an edge in more than two pairs of faces";
    }
    return "";
}

/* Volume over every loop of the OT_SAME faces (fans from each loop's
 * first vertex), and the number of loops. */
long double volume(const std::vector<const struct faceuse *> &faces, int *loops)
{
    long double v = 0;
    *loops = 0;
    for (const struct faceuse *fu : faces)
        for (const struct ku_list *ll = fu->lu_hd.forw; ll != &fu->lu_hd; ll = ll->forw) {
            const struct loopuse *lu = (const struct loopuse *)ll;
            std::vector<const double *> p;
            for (const struct ku_list *el = lu->down_hd.forw; el != &lu->down_hd; el = el->forw)
                p.push_back(coord((const struct edgeuse *)el));
            (*loops)++;
            for (size_t i = 1; i + 1 < p.size(); i++) {
                const double *o = p[0], *a = p[i], *b = p[i + 1];
                long double cx = (long double)a[1] * b[2] - (long double)a[2] * b[1];
                long double cy = (long double)a[2] * b[0] - (long double)a[0] * b[2];
                long double cz = (long double)a[0] * b[1] - (long double)a[1] * b[0];
                v += (o[0] * cx + o[1] * cy + o[2] * cz) / 6;
            }
        }
    return v;
}

size_t solid_cells(const Bitmap &b)
{
    size_t k = 0;
    for (uint8_t c : b.cells)
        k += c != 0;
    return k;
}

TEST(EbmTess, OneCellIsABoxOfSixFaces)
{
    Tess t(ebmt::picture({ "#" }), 3.0);
    ASSERT_EQ(t.ret, 0);
    ASSERT_NE(t.r, nullptr);
    shell_check::Shell sh = shell_check::collect(t.r);
    EXPECT_EQ(sh.shells, 1);
    EXPECT_EQ(sh.faces(), 6);
    EXPECT_EQ(sh.vertices, 8);
    EXPECT_EQ(sh.edges, 12);
    EXPECT_EQ(shell_check::closed_fault(sh), "");
    EXPECT_EQ(shell_check::plane_fault(sh, 1e-9), "");
    EXPECT_NEAR((double)shell_check::volume(sh), 3.0, 1e-12);
    /* the region's box */
    ASSERT_NE(t.r->ra_p, nullptr);
    EXPECT_NEAR(t.r->ra_p->max_pt[2], 3.0, 1e-3);
}

TEST(EbmTess, RingCornerTouchAndSeparateAreas)
{
    const struct {
        std::vector<std::string> rows;
        int faces, loops;
    } cases[] = {
        { { "##" }, 6, 6 },
        { { "###", "#.#", "###" }, 10, 12 }, /* a base and a top with a hole */
        { { ".#", "#." }, -1, -1 },          /* two boxes meeting on an edge */
        { { "#.#" }, -1, -1 },               /* two boxes apart */
    };
    for (const auto &c : cases) {
        Bitmap b = ebmt::picture(c.rows);
        Tess t(b, 2.0);
        ASSERT_EQ(t.ret, 0) << c.rows[0];
        std::vector<const struct faceuse *> f = same_faces(t.r);
        int loops = 0;
        EXPECT_EQ(closure_fault(f), "") << c.rows[0];
        EXPECT_NEAR((double)volume(f, &loops), solid_cells(b) * 2.0, 1e-9) << c.rows[0];
        if (c.faces > 0) {
            EXPECT_EQ((int)f.size(), c.faces) << c.rows[0];
            EXPECT_EQ(loops, c.loops) << c.rows[0];
        }
    }
}

TEST(EbmTess, RandomBitmapsAndPlacementsCloseOutward)
{
    uint64_t s = 4242;
    for (int k = 0; k < 40; k++) {
        Bitmap b = ebmt::random_bitmap(&s, 1 + k % 7, 1 + (k * 3) % 8, 0.55);
        if (solid_cells(b) == 0)
            continue;
        double ang = 0.7 * k, c = cos(ang), sn = sin(ang);
        double sx = 0.5 + (k % 3), mirror = (k % 4 == 3) ? -1 : 1;
        mat_t m = { sx * c, -sn, 0, 3, sx * sn, c, 0, -2, 0, 0, mirror * 1.5, 1, 0, 0, 0, 1 };
        Tess t(b, 1.25, m);
        ASSERT_EQ(t.ret, 0) << k;
        std::vector<const struct faceuse *> f = same_faces(t.r);
        int loops = 0;
        EXPECT_EQ(closure_fault(f), "") << k;
        EXPECT_NEAR((double)volume(f, &loops), solid_cells(b) * 1.25 * fabs(kn_mat_det4(m)), 1e-8)
            << k;
    }
}

TEST(EbmTess, PlacementsThatRoundPointsTogetherAreRefused)
{
    /* local z moves model y by 1e18 per unit: the top face's points round
     * together, and extruding it would be fatal (found by the fuzz target) */
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(mat_t));
    m[5] = 3;
    m[6] = 1e18;
    dbi_log log;
    Tess t(ebmt::picture({ "##" }), 2.0, m);
    EXPECT_EQ(t.ret, -1);
    EXPECT_TRUE(log.has("rt_ebm_tess: the top face would round away at this depth and placement\n"))
        << log.text;
    EXPECT_EQ(t.m->r_hd.forw, &t.m->r_hd);
    /* x moves by 1e17 per row: the top row's ends round onto one point
     * (found by the fuzz target: the model layer's boxes abort on it) */
    mat_t far;
    memcpy(far, kn_mat_identity, sizeof(mat_t));
    far[1] = 1e17;
    Tess t2(ebmt::picture({ "##" }), 1.0, far);
    EXPECT_EQ(t2.ret, -1);
    EXPECT_EQ(t2.m->r_hd.forw, &t2.m->r_hd);
    /* cells closer than the distance tolerance: vertices would fuse (also
     * found by the fuzz target), whether the cells are small or squashed
     * along a diagonal, and a perspective row is no placement */
    mat_t small, squash, persp;
    memcpy(small, kn_mat_identity, sizeof(mat_t));
    small[0] = small[5] = small[10] = 1e-4;
    memcpy(squash, kn_mat_identity, sizeof(mat_t));
    squash[1] = 1;
    squash[4] = 1;
    squash[5] = 1 + 1e-9;
    memcpy(persp, kn_mat_identity, sizeof(mat_t));
    persp[12] = 0.01;
    for (const fastf_t *mm :
         { (const fastf_t *)small, (const fastf_t *)squash, (const fastf_t *)persp }) {
        Tess t3(ebmt::picture({ "#.", ".#" }), 1.0, mm);
        EXPECT_EQ(t3.ret, -1);
        EXPECT_EQ(t3.m->r_hd.forw, &t3.m->r_hd);
    }
    EXPECT_TRUE(
        log.has("rt_ebm_tess: cells smaller than the distance tolerance cannot be tessellated\n"));
    EXPECT_TRUE(log.has("rt_ebm_tess: a matrix with a perspective row cannot be tessellated\n"));
    /* a large depth along its own axis keeps every coordinate */
    Tess deep(ebmt::picture({ "##" }), 1e15);
    EXPECT_EQ(deep.ret, 0);
}

TEST(EbmTess, NothingToBound)
{
    Tess none(ebmt::picture({ "..", ".." }), 1.0);
    EXPECT_EQ(none.ret, -1);
    EXPECT_EQ(none.m->r_hd.forw, &none.m->r_hd);

    struct rt_db_internal in;
    rt_db_internal_init(&in);
    rt_ebm_make(&OBJ[ID_EBM], &in);
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    struct kn_tol tol = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6 };
    EXPECT_EQ(rt_ebm_tess(&r, m, &in, nullptr, &tol), -1);
    EXPECT_EQ(m->r_hd.forw, &m->r_hd);
    nmg_km(m);
    rt_db_free_internal(&in);
}

} // namespace
