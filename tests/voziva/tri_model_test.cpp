/* Triangulating whole shells and models made of separately built faces,
 * fused first: every loop an OT_SAME counter-clockwise triangle, and the
 * areas, the divergence volume and the Euler characteristic unchanged. */
#include <math.h>

#include <array>
#include <vector>

#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_tri.h"

namespace {

using P = nf::P3;

double total_area(struct shell *s)
{
    double a = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    if (fu->orientation == OT_SAME)
        a += nf::face_area(fu);
    return a;
}

/* V - E + F with the loops of the OT_SAME faceuses as the faces (a
 * triangulated face keeps its triangles as loops of one face). */
long euler(struct model *m)
{
    struct ku_ptbl t;
    nmg_vertex_tabulate(&t, &m->magic, nullptr);
    long chi = t.end;
    ku_ptbl_free(&t);
    nmg_edge_tabulate(&t, &m->magic, nullptr);
    chi -= t.end;
    ku_ptbl_free(&t);
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        const struct shell *s;
        KU_LIST_FOR(s, const struct shell, &r->s_hd)
        {
            const struct faceuse *fu;
            KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
            if (fu->orientation == OT_SAME)
                chi += (long)nf::count(&fu->lu_hd);
        }
    }
    return chi;
}

/* Every faceuse loop of s: three edgeuses, OT_SAME, counter-clockwise
 * about the faceuse's outward normal; answers the OT_SAME triangles. */
int expect_all_triangles(struct shell *s)
{
    int n = 0;
    const struct faceuse *fu;
    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        double nrm[3];
        nf::normal_of(nrm, fu);
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            EXPECT_EQ(nf::count(&lu->down_hd), 3u);
            EXPECT_EQ(lu->orientation, OT_SAME);
            EXPECT_GT(nf::loop_area(lu, nrm), 0);
            n += fu->orientation == OT_SAME;
        }
    }
    return n;
}

/* Every edge of s has exactly two use pairs (a closed 2-manifold). */
void expect_closed(struct shell *s)
{
    struct ku_ptbl t;
    nmg_edge_tabulate(&t, &s->l.magic, nullptr);
    for (int64_t i = 0; i < t.end; i++) {
        const struct edge *e = (const struct edge *)t.buffer[i];
        int k = 0;
        const struct edgeuse *eu = e->eu_p;
        do {
            k++;
            eu = eu->eumate_p->radial_p;
        } while (eu != e->eu_p && k < 100);
        EXPECT_EQ(k, 2);
    }
    ku_ptbl_free(&t);
}

} // namespace

class TriModel : public NmgModel {
  protected:
    struct shell *s = nullptr;
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
    struct faceuse *poly(const std::vector<P> &pts)
    {
        std::vector<struct vertex *> v(pts.size(), nullptr);
        return nf::face(s, v, pts, &tol);
    }
    void hole(struct faceuse *fu, const std::vector<P> &pts)
    {
        std::vector<struct vertex *> v(pts.size(), nullptr);
        nf::add_loop(s, fu, v, pts, OT_OPPOSITE, &tol);
    }
};

/* [0,4] x [0,2] x [0,1] with the square [1.5,2.5] x [0.5,1.5] cut through
 * it: top and bottom faces with holes, volume 7, a torus (chi 0). */
TEST_F(TriModel, SlabWithASquareThroughHole)
{
    const double lo = 1.5, hi = 2.5, ylo = 0.5, yhi = 1.5;
    struct faceuse *bot = poly({ { 0, 0, 0 }, { 0, 2, 0 }, { 4, 2, 0 }, { 4, 0, 0 } });
    hole(bot, { { lo, ylo, 0 }, { hi, ylo, 0 }, { hi, yhi, 0 }, { lo, yhi, 0 } });
    struct faceuse *top = poly({ { 0, 0, 1 }, { 4, 0, 1 }, { 4, 2, 1 }, { 0, 2, 1 } });
    hole(top, { { lo, ylo, 1 }, { lo, yhi, 1 }, { hi, yhi, 1 }, { hi, ylo, 1 } });
    poly({ { 0, 0, 0 }, { 4, 0, 0 }, { 4, 0, 1 }, { 0, 0, 1 } });
    poly({ { 4, 0, 0 }, { 4, 2, 0 }, { 4, 2, 1 }, { 4, 0, 1 } });
    poly({ { 4, 2, 0 }, { 0, 2, 0 }, { 0, 2, 1 }, { 4, 2, 1 } });
    poly({ { 0, 2, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 2, 1 } });
    /* the hole's walls face into the hole */
    poly({ { lo, ylo, 0 }, { lo, ylo, 1 }, { hi, ylo, 1 }, { hi, ylo, 0 } });
    poly({ { hi, ylo, 0 }, { hi, ylo, 1 }, { hi, yhi, 1 }, { hi, yhi, 0 } });
    poly({ { hi, yhi, 0 }, { hi, yhi, 1 }, { lo, yhi, 1 }, { lo, yhi, 0 } });
    poly({ { lo, yhi, 0 }, { lo, yhi, 1 }, { lo, ylo, 1 }, { lo, ylo, 0 } });
    EXPECT_GT(nmg_model_fuse(m, nullptr, &tol), 0);
    expect_closed(s);
    check("fused");
    double area = total_area(s), vol = ns::shell_volume(s);
    EXPECT_NEAR(vol, 7.0, 1e-9);
    nmg_triangulate_model(m, nullptr, &tol);
    check("triangulated");
    int tris = expect_all_triangles(s);
    EXPECT_EQ(tris, 2 * 8 + 8 * 2); /* 8 per holed face, 2 per wall */
    EXPECT_NEAR(total_area(s), area, 1e-9);
    EXPECT_NEAR(ns::shell_volume(s), vol, 1e-9);
    EXPECT_EQ(euler(m), 0);
    expect_closed(s);
}

/* The dodecahedron on (+-1, +-1, +-1) and the cyclic shifts of
 * (0, +-1/phi, +-phi): 12 pentagons to 36 triangles, chi 2. */
TEST_F(TriModel, DodecahedronPentagonsBecomeThirtySixTriangles)
{
    const double ph = (1 + sqrt(5.0)) / 2, ip = 1 / ph;
    std::vector<std::array<double, 3>> pts;
    for (int i = 0; i < 8; i++)
        pts.push_back({ i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0 });
    for (int sa : { -1, 1 })
        for (int sb : { -1, 1 }) {
            pts.push_back({ 0, sa * ip, sb * ph });
            pts.push_back({ sa * ip, sb * ph, 0 });
            pts.push_back({ sb * ph, 0, sa * ip });
        }
    /* face normals: (0, +-phi, +-1) and its cyclic shifts */
    int faces = 0;
    for (int sh = 0; sh < 3; sh++)
        for (int sa : { -1, 1 })
            for (int sb : { -1, 1 }) {
                double c[3] = { 0, sa * ph, (double)sb }, n[3];
                for (int k = 0; k < 3; k++)
                    n[k] = c[(k + 3 - sh) % 3];
                double best = -1e9;
                for (auto &p : pts)
                    best = fmax(best, n[0] * p[0] + n[1] * p[1] + n[2] * p[2]);
                std::vector<std::array<double, 3>> ring;
                for (auto &p : pts)
                    if (n[0] * p[0] + n[1] * p[1] + n[2] * p[2] > best - 1e-9)
                        ring.push_back(p);
                ASSERT_EQ(ring.size(), 5u);
                /* counter-clockwise about n: sort by angle in a frame */
                double u[3] = { ring[0][0], ring[0][1], ring[0][2] }, w[3];
                double d = (u[0] * n[0] + u[1] * n[1] + u[2] * n[2]) / (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                for (int k = 0; k < 3; k++)
                    u[k] -= d * n[k];
                w[0] = n[1] * u[2] - n[2] * u[1];
                w[1] = n[2] * u[0] - n[0] * u[2];
                w[2] = n[0] * u[1] - n[1] * u[0];
                auto ang = [&](const std::array<double, 3> &p) {
                    return atan2(p[0] * w[0] + p[1] * w[1] + p[2] * w[2],
                                 p[0] * u[0] + p[1] * u[1] + p[2] * u[2]);
                };
                std::sort(ring.begin(), ring.end(),
                          [&](const auto &a, const auto &b) { return ang(a) < ang(b); });
                std::vector<P> q;
                for (auto &p : ring)
                    q.push_back({ p[0], p[1], p[2] });
                poly(q);
                faces++;
            }
    ASSERT_EQ(faces, 12);
    nmg_model_fuse(m, nullptr, &tol);
    expect_closed(s);
    EXPECT_EQ(euler(m), 2);
    double area = total_area(s), vol = ns::shell_volume(s);
    EXPECT_NEAR(vol, 14.472136, 1e-6);
    nmg_triangulate_model(m, nullptr, &tol);
    check("triangulated");
    EXPECT_EQ(expect_all_triangles(s), 36);
    EXPECT_NEAR(total_area(s), area, 1e-9);
    EXPECT_NEAR(ns::shell_volume(s), vol, 1e-9);
    EXPECT_EQ(euler(m), 2);
    expect_closed(s);
}

/* A shell whose only face collapses is left empty, with the log line,
 * not a fatal error; a faceuse of OT_SAME triangles stays as it was. */
TEST_F(TriModel, CollapsedShellIsLeftEmptyAndTrianglesUntouched)
{
    struct nmgregion *r = NMG_LIST_FIRST(struct nmgregion, &m->r_hd);
    struct shell *flat = nmg_msv(r);
    /* a face of one loop of two edgeuses: nothing left once cleaned */
    struct vertex *v[2] = {};
    struct vertex **pv[2] = { &v[0], &v[1] };
    struct faceuse *two = nmg_cmface(flat, pv, 2);
    at(v[0], 0, 0, 0);
    at(v[1], 1, 0, 0);
    plane_t pl = { 0, 0, 1, 0 };
    nmg_face_g(two, pl);
    struct faceuse *t = poly({ { 0, 0, 5 }, { 1, 0, 5 }, { 0, 1, 5 } });
    const struct loopuse *lu0 = NMG_LIST_FIRST(struct loopuse, &t->lu_hd);
    std::vector<struct vertex *> before = nf::cycle(lu0);
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_triangulate_model(m, nullptr, &tol); }), "");
    EXPECT_NE(log.text.find("nmg_triangulate_shell(): Shell contains no faceuse.\n"),
              std::string::npos);
    EXPECT_TRUE(ku_list_is_empty(&flat->fu_hd));
    EXPECT_EQ(NMG_LIST_FIRST(struct loopuse, &t->lu_hd), lu0);
    EXPECT_EQ(nf::cycle(lu0), before);
    check("collapsed");
}

/* A torus of nu x nv planar quadrilaterals (each an isosceles trapezoid)
 * sharing their edges: two triangles each, chi 0, volume and area kept. */
TEST_F(TriModel, TorusGridOfQuadsBecomesTwiceAsManyTriangles)
{
    const int nu = 24, nv = 12;
    const double R = 3, r = 1;
    std::vector<struct vertex *> pool(nu * nv, nullptr);
    auto id = [&](int i, int j) { return ((i + nu) % nu) * nv + (j + nv) % nv; };
    std::vector<struct faceuse *> fus;
    for (int i = 0; i < nu; i++)
        for (int j = 0; j < nv; j++) {
            struct vertex **vp[4] = { &pool[id(i, j)], &pool[id(i + 1, j)],
                                      &pool[id(i + 1, j + 1)], &pool[id(i, j + 1)] };
            fus.push_back(nmg_cmface(s, vp, 4));
        }
    for (int i = 0; i < nu; i++)
        for (int j = 0; j < nv; j++) {
            double u = 2 * M_PI * i / nu, v = 2 * M_PI * j / nv;
            at(pool[id(i, j)], (R + r * cos(v)) * cos(u), (R + r * cos(v)) * sin(u), r * sin(v));
        }
    for (auto *fu : fus) {
        ASSERT_EQ(nmg_fu_planeeqn(fu, &tol), 0);
        nmg_face_bb(fu->f_p, &tol);
    }
    expect_closed(s);
    double area = total_area(s), vol = ns::shell_volume(s);
    EXPECT_GT(vol, 0);
    nmg_triangulate_model(m, nullptr, &tol);
    check("torus triangulated");
    EXPECT_EQ(expect_all_triangles(s), 2 * nu * nv);
    EXPECT_NEAR(total_area(s), area, 1e-9 * area);
    EXPECT_NEAR(ns::shell_volume(s), vol, 1e-9 * vol);
    EXPECT_EQ(euler(m), 0);
    expect_closed(s);
}
