/* Fusing vertices against a brute-force distance check, gluing faces made
 * apart, and radial joins that keep the faces around an edge in angular
 * order (measured here in a frame of the test's own). */
#include <math.h>

#include <algorithm>
#include <map>
#include <vector>

#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_radial.h"

namespace {

int pairs_of(const struct edge *e)
{
    int n = 0;
    const struct edgeuse *eu = e->eu_p;
    do {
        n++;
        eu = eu->eumate_p->radial_p;
    } while (eu != e->eu_p && n < 1000);
    return n;
}

/* A small deterministic generator. */
struct Lcg {
    uint64_t s = 12345;
    double next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (double)(s >> 11) / (double)(1ULL << 53);
    }
};

} // namespace

class Fuse : public NmgModel {
  protected:
    struct shell *s = nullptr;
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
};

TEST_F(Fuse, JoinsExactlyTheBruteForcePairsFirstInXSurviving)
{
    /* columns of points at nearly one x, with copies near and just too far */
    struct P {
        double x, y, z;
    };
    std::vector<P> pts;
    Lcg r;
    const double d = tol.dist;
    for (int col = 0; col < 6; col++)
        for (int row = 0; row < 30; row++) {
            P p = { col * 1.0 + 1e-7 * (double)pts.size(), row * 0.01, 0 };
            pts.push_back(p);
            int copies = (int)(r.next() * 4);
            for (int k = 0; k < copies; k++) {
                double f = r.next() < 0.5 ? 0.3 : 0.9; /* 0.9 d on each axis is too far */
                P q = { p.x + f * d * (r.next() < 0.5 ? -1 : 1) + 1e-7 * (double)pts.size(),
                        p.y + f * d * (r.next() < 0.5 ? -1 : 1), p.z + f * d };
                pts.push_back(q);
            }
        }
    std::vector<struct vertexuse *> vus;
    for (const P &p : pts) {
        struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
        struct vertexuse *vu = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd);
        at(vu->v_p, p.x, p.y, p.z);
        vus.push_back(vu);
    }
    /* brute force over the x order (every x is distinct) */
    std::vector<size_t> order(pts.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pts[a].x < pts[b].x; });
    std::vector<long> into(pts.size(), -1);
    int joins = 0;
    for (size_t a = 0; a < order.size(); a++) {
        size_t i = order[a];
        if (into[i] >= 0)
            continue;
        for (size_t b = a + 1; b < order.size(); b++) {
            size_t j = order[b];
            if (into[j] >= 0)
                continue;
            double dx = pts[j].x - pts[i].x, dy = pts[j].y - pts[i].y, dz = pts[j].z - pts[i].z;
            if (dx * dx + dy * dy + dz * dz <= tol.dist_sq) {
                into[j] = (long)i;
                joins++;
            }
        }
    }
    ASSERT_GT(joins, 20);
    EXPECT_EQ(nmg_vertex_fuse(&s->l.magic, nullptr, &tol), joins);
    check("fused");
    std::map<struct vertex *, size_t> owner;
    for (size_t i = 0; i < pts.size(); i++) {
        size_t surv = into[i] >= 0 ? (size_t)into[i] : i;
        EXPECT_EQ(vus[i]->v_p, vus[surv]->v_p) << i;
        if (into[i] < 0) {
            EXPECT_TRUE(owner.emplace(vus[i]->v_p, i).second) << "survivors share a vertex";
            /* the survivor keeps its own coordinates */
            EXPECT_EQ(vus[i]->v_p->vg_p->coord[0], pts[i].x);
        }
    }
    EXPECT_EQ(owner.size(), pts.size() - (size_t)joins);
}

TEST_F(Fuse, SharedCoordinatesAndVertexTables)
{
    struct loopuse *a = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct loopuse *b = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct vertex *va = NMG_LIST_FIRST(struct vertexuse, &a->down_hd)->v_p;
    struct vertex *vb = NMG_LIST_FIRST(struct vertexuse, &b->down_hd)->v_p;
    at(va, 1, 2, 3);
    vb->vg_p = va->vg_p; /* two vertices on one coordinate record */
    struct ku_ptbl t;
    ku_ptbl_init(&t, 4, "test");
    ku_ptbl_ins(&t, va);
    ku_ptbl_ins(&t, vb);
    EXPECT_EQ(nmg_vertex_fuse(&t.l.magic, nullptr, &tol), 1);
    EXPECT_EQ(t.buffer[0] != nullptr, true);
    EXPECT_EQ(t.buffer[1], nullptr);
    struct vertex *left = (struct vertex *)t.buffer[0];
    ASSERT_NE(left->vg_p, nullptr);
    EXPECT_EQ(left->vg_p->coord[2], 3); /* the shared record survives */
    check("shared coordinates fused");
    ku_ptbl_reset(&t);
    ku_ptbl_ins(&t, &s->l.magic);
    EXPECT_EQ(fatal_of([&] { nmg_vertex_fuse(&t.l.magic, nullptr, &tol); }),
              "nmg_vertex_fuse(): passed ku_ptbl structure not containing vertex");
    EXPECT_EQ(fatal_of([&] { nmg_edge_fuse(&t.l.magic, nullptr, &tol); }),
              "nmg_edge_fuse(): passed ku_ptbl structure not containing edgeuse");
    ku_ptbl_free(&t);
}

TEST_F(Fuse, GluedGridSharesInteriorEdgesAndLines)
{
    const int k = 6;
    std::vector<struct faceuse *> fus;
    Lcg r;
    for (int i = 0; i < k; i++)
        for (int j = 0; j < k; j++) {
            struct vertex *v[4] = {};
            struct faceuse *fu = nmg_cface(s, v, 4);
            /* the loop reads v[3], v[0], v[1], v[2]: counter-clockwise */
            const double cx[4] = { 1, 1, 0, 0 }, cy[4] = { 0, 1, 1, 0 };
            for (int q = 0; q < 4; q++)
                at(v[q], i + cx[q] + 1e-4 * (r.next() - 0.5), j + cy[q] + 1e-4 * (r.next() - 0.5),
                   1e-4 * (r.next() - 0.5));
            ASSERT_EQ(nmg_fu_planeeqn(fu, &tol), 0);
            fus.push_back(fu);
        }
    check("apart");
    nmg_gluefaces(fus.data(), (int)fus.size(), nullptr, &tol);
    check("glued");
    nw::Census c = nw::census(m);
    EXPECT_EQ(c.count("vertex"), (size_t)((k + 1) * (k + 1)));
    EXPECT_EQ(c.count("edge"), (size_t)(2 * k * (k + 1)));
    struct ku_ptbl t;
    nmg_edge_tabulate(&t, &s->l.magic, nullptr);
    int shared = 0, single = 0;
    for (int64_t i = 0; i < t.end; i++) {
        const struct edge *e = (const struct edge *)t.buffer[i];
        int n = pairs_of(e);
        if (n == 2) {
            shared++;
            const struct edgeuse *eu = e->eu_p;
            ASSERT_NE(eu->g.magic_p, nullptr);
            EXPECT_EQ(eu->g.magic_p, eu->radial_p->g.magic_p);
        } else {
            EXPECT_EQ(n, 1);
            single++;
        }
    }
    EXPECT_EQ(shared, 2 * k * (k - 1));
    EXPECT_EQ(single, 4 * k);
    ku_ptbl_free(&t);
}

/* Wedges: closed tetrahedra P0 P1 Qa Qb around the z axis edge P0-P1,
 * each spanning its own range of angles, faces made apart (outward) in
 * one shell and fused: the axis edge gathers every wedge's two faces. */
class Fins : public Fuse {
  protected:
    std::map<const struct face *, double> angle; /* the test's own measure */
    struct faceuse *tri(const double p[3][3], double deg)
    {
        struct vertex *v[3] = {};
        struct faceuse *fu = nmg_cface(s, v, 3);
        for (int k = 0; k < 3; k++)
            at(v[k], p[k][0], p[k][1], p[k][2]);
        EXPECT_EQ(nmg_fu_planeeqn(fu, &tol), 0);
        angle[fu->f_p] = deg;
        return fu;
    }
    /* A triangle with its corners ordered counter-clockwise from outside. */
    void outward(double p[3][3], const double c[3])
    {
        double u[3], w[3], n[3];
        for (int k = 0; k < 3; k++) {
            u[k] = p[1][k] - p[0][k];
            w[k] = p[2][k] - p[0][k];
        }
        n[0] = u[1] * w[2] - u[2] * w[1];
        n[1] = u[2] * w[0] - u[0] * w[2];
        n[2] = u[0] * w[1] - u[1] * w[0];
        double d = 0;
        for (int k = 0; k < 3; k++)
            d += n[k] * (p[0][k] - c[k]);
        if (d < 0)
            for (int k = 0; k < 3; k++)
                std::swap(p[1][k], p[2][k]);
    }
    void wedge(double a_deg, double b_deg)
    {
        double a = a_deg * M_PI / 180, b = b_deg * M_PI / 180;
        double pts[4][3] = {
            { 0, 0, 0 }, { 0, 0, 1 }, { cos(a), sin(a), 0.5 }, { cos(b), sin(b), 0.5 }
        };
        double c[3] = { 0, 0, 0 };
        for (auto &p : pts)
            for (int k = 0; k < 3; k++)
                c[k] += p[k] / 4;
        const int faces[4][3] = { { 0, 1, 2 }, { 0, 1, 3 }, { 0, 2, 3 }, { 1, 2, 3 } };
        const double deg[4] = { a_deg, b_deg, -1, -1 }; /* only axis faces are measured */
        for (int f = 0; f < 4; f++) {
            double p[3][3];
            for (int k = 0; k < 3; k++)
                for (int q = 0; q < 3; q++)
                    p[k][q] = pts[faces[f][k]][q];
            outward(p, c);
            tri(p, deg[f]);
        }
    }
    /* The faces met walking mate, radial around e, as the test's angles. */
    std::vector<double> fan_angles(const struct edge *e)
    {
        std::vector<double> out;
        const struct edgeuse *eu = e->eu_p;
        do {
            const struct faceuse *fu = nmg_find_fu_of_eu(eu);
            out.push_back(angle[fu->f_p]);
            eu = eu->eumate_p->radial_p;
        } while (eu != e->eu_p && out.size() < 100);
        return out;
    }
    /* The axis edge: the one edge of two vertices at x = y = 0. */
    const struct edge *axis_edge()
    {
        struct ku_ptbl t;
        nmg_edge_tabulate(&t, &s->l.magic, nullptr);
        const struct edge *found = nullptr;
        for (int64_t i = 0; i < t.end; i++) {
            const struct edge *e = (const struct edge *)t.buffer[i];
            const fastf_t *a = e->eu_p->vu_p->v_p->vg_p->coord;
            const fastf_t *b = e->eu_p->eumate_p->vu_p->v_p->vg_p->coord;
            if (a[0] == 0 && a[1] == 0 && b[0] == 0 && b[1] == 0)
                found = e;
        }
        ku_ptbl_free(&t);
        return found;
    }
};

TEST_F(Fins, FacesAroundAJoinedEdgeAreInAngularOrder)
{
    /* made out of angular order, so later joins interleave */
    const double spans[][2] = { { 10, 40 }, { 200, 230 }, { 95, 120 }, { 300, 330 }, { 150, 170 } };
    const int k = 5;
    for (auto &sp : spans)
        wedge(sp[0], sp[1]);
    check("wedges apart");
    int joins = nmg_edge_fuse(&s->l.magic, nullptr, &tol);
    EXPECT_EQ(joins, 5 * k + (2 * k - 1));
    check("wedges joined");
    const struct edge *e = axis_edge();
    ASSERT_NE(e, nullptr);
    std::vector<double> seq = fan_angles(e);
    ASSERT_EQ(seq.size(), (size_t)(2 * k));
    /* neighbours in the fan are neighbours in angle: every step turns the
     * same way and the steps make one full turn */
    double turn = 0;
    int sign = 0;
    std::string text;
    for (size_t i = 0; i < seq.size(); i++) {
        text += std::to_string((int)seq[i]) + " ";
        double step = fmod(seq[(i + 1) % seq.size()] - seq[i] + 720.0, 360.0);
        if (sign == 0)
            sign = step < 180 ? 1 : -1;
        turn += sign > 0 ? step : step - 360.0;
    }
    EXPECT_NEAR(fabs(turn), 360.0, 1e-9) << text;
    /* every other edge closes one wedge: two pairs */
    struct ku_ptbl t;
    nmg_edge_tabulate(&t, &s->l.magic, nullptr);
    EXPECT_EQ(t.end, 5 * k + 1);
    for (int64_t i = 0; i < t.end; i++)
        if (t.buffer[i] != e)
            EXPECT_EQ(pairs_of((const struct edge *)t.buffer[i]), 2);
    ku_ptbl_free(&t);
}

TEST_F(Fins, RadialJoinRefusals)
{
    const double pa[3][3] = { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0.5 } };
    const double pb[3][3] = { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0.5 } };
    struct faceuse *a = tri(pa, 0), *b = tri(pb, 90);
    struct edgeuse *ea =
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &a->lu_hd)->down_hd);
    struct edgeuse *eb =
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &b->lu_hd)->down_hd);
    EXPECT_EQ(fatal_of([&] { nmg_radial_join_eu(ea, eb, &tol); }),
              "nmg_radial_join_eu() edgeuses don't share vertices.\n");
    /* a zero-length edge in geometry names both vertices */
    struct vertex *v[2] = {};
    struct faceuse *z = nmg_cface(s, v, 2);
    at(v[0], 5, 5, 5);
    at(v[1], 5, 5, 5.0001);
    struct edgeuse *e0 =
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &z->lu_hd)->down_hd);
    struct edgeuse *e1 = (struct edgeuse *)e0->l.forw;
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_radial_join_eu(e0, e1, &tol); }),
              "nmg_radial_join_eu(): 0 length edge (geometry)\n");
    EXPECT_NE(log.text.find("vertices should have been fused:\n\tvertex "), std::string::npos);
    check("refused");
}

TEST_F(Fins, AngleSortedJoinTracesUnderItsDebugBit)
{
    wedge(10, 40);
    wedge(200, 230);
    kt::LogCapture log;
    nmg_debug = 0x1000;
    int joins = nmg_edge_fuse(&s->l.magic, nullptr, &tol);
    nmg_debug = 0;
    EXPECT_EQ(joins, 5 * 2 + 3);
    for (const char *want :
         { "nmg_radial_join_eu_NEW(eu1=", "Faces around eu1:\n", "Participating shells: ku_ptbl",
           "Before nmg_do_radial_join():\n", "nmg_do_radial_join() START\n",
           "At top of nmg_do_radial_join:\n", "Joining dest_eu=", "After -- ",
           "nmg_do_radial_join() DONE\n\n", "amin=" })
        EXPECT_NE(log.text.find(want), std::string::npos) << want;
    check("traced join");
}

/* A wire edge joined onto the axis of two faces: the fan of one wire and
 * two face uses lists and harmonises (wires first, faces by angle). */
TEST_F(Fins, WireUseOnAFaceFanKeepsItsFacesInOrder)
{
    wedge(10, 40);
    nmg_edge_fuse(&s->l.magic, nullptr, &tol);
    const struct edge *e = axis_edge();
    ASSERT_NE(e, nullptr);
    struct edgeuse *feu = e->eu_p;
    struct edgeuse *weu = nmg_me(feu->vu_p->v_p, feu->eumate_p->vu_p->v_p, s);
    nmg_radial_join_eu(feu, weu, &tol);
    check("wire joined");
    EXPECT_EQ(weu->e_p, feu->e_p);
    EXPECT_EQ(pairs_of(feu->e_p), 3);
    vect_t x, y, z;
    nmg_eu_2vecs_perp(x, y, z, feu, &tol);
    struct ku_list hd;
    ku_list_init(&hd);
    EXPECT_EQ(fatal_of([&] { nmg_radial_build_list(&hd, nullptr, 1, feu, x, y, z, &tol); }), "");
    std::vector<const struct nmg_radial *> r;
    for (struct ku_list *p = hd.forw; p != &hd; p = p->forw)
        r.push_back((const struct nmg_radial *)p);
    /* one entry per use pair: the wire, then the two faces by angle */
    EXPECT_EQ(r.size(), 3u);
    if (r.size() == 3) {
        EXPECT_EQ(r[0]->fu, nullptr);
        EXPECT_NE(r[1]->fu, nullptr);
        EXPECT_NE(r[2]->fu, nullptr);
        EXPECT_LE(r[1]->ang, r[2]->ang);
    }
    nmg_radial_free_list(&hd);
    EXPECT_EQ(fatal_of([&] { nmg_s_radial_harmonize(s, nullptr, &tol); }), "");
    EXPECT_EQ(fatal_of([&] { nmg_s_radial_check(s, nullptr, &tol); }), "");
    check("harmonised");
}

/* A grid of quads on one vertex pool, each face with edges of its own:
 * meshing every face pair shares each interior edge, the same joins with
 * the pairs found by vertex pair as with the traced walk of every pair. */
TEST_F(Fuse, MeshingFacePairsSharesEdgesAsTheFullWalkDoes)
{
    const int k = 4;
    std::vector<nf::P3> pts;
    for (int j = 0; j <= k; j++)
        for (int i = 0; i <= k; i++)
            pts.push_back({ (double)i, (double)j, 0 });
    struct shell *s2 = nmg_msv(nmg_mrsv(m));
    int joins[2] = { 0, 0 };
    kt::LogCapture log;
    for (int pass = 0; pass < 2; pass++) {
        struct shell *sh = pass ? s2 : s;
        std::vector<struct faceuse *> fus;
        for (int j = 0; j < k; j++)
            for (int i = 0; i < k; i++) {
                int a = j * (k + 1) + i;
                std::vector<struct vertex *> v(4, nullptr);
                fus.push_back(
                    nf::face(sh, v, { pts[a], pts[a + 1], pts[a + k + 2], pts[a + k + 1] }, &tol));
            }
        /* shared vertices, edges still apart */
        nmg_vertex_fuse(&sh->l.magic, nullptr, &tol);
        nmg_debug = pass ? 0x800 : 0;
        for (size_t x = 0; x < fus.size(); x++)
            for (size_t y = x + 1; y < fus.size(); y++)
                joins[pass] += nmg_mesh_two_faces(fus[x], fus[y], &tol);
        nmg_debug = 0;
        struct ku_ptbl t;
        nmg_edge_tabulate(&t, &sh->l.magic, nullptr);
        EXPECT_EQ(t.end, 2 * k * (k + 1));
        for (int64_t e = 0; e < t.end; e++) {
            const struct edge *ed = (const struct edge *)t.buffer[e];
            const fastf_t *p = ed->eu_p->vu_p->v_p->vg_p->coord;
            const fastf_t *q = ed->eu_p->eumate_p->vu_p->v_p->vg_p->coord;
            bool border = (p[0] == q[0] && (p[0] == 0 || p[0] == k)) ||
                          (p[1] == q[1] && (p[1] == 0 || p[1] == k));
            EXPECT_EQ(pairs_of(ed), border ? 1 : 2);
        }
        ku_ptbl_free(&t);
    }
    EXPECT_EQ(joins[0], 2 * k * (k - 1));
    EXPECT_EQ(joins[0], joins[1]);
    EXPECT_NE(log.text.find("ref_e="), std::string::npos);
    EXPECT_NE(log.text.find("\te:"), std::string::npos);
    check("meshed");
}

/* The two sides of a crack in one face join when the face meshes itself;
 * edgeuses already on one edge are left alone. */
TEST_F(Fuse, MeshingAFaceWithItselfJoinsItsCrack)
{
    /* made with two vertices at (2, 2), fused into one: a crack to it */
    std::vector<struct vertex *> v(5, nullptr);
    struct faceuse *fu =
        nf::face(s, v, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 1, 1, 0 }, { 2, 2, 0 } }, &tol);
    EXPECT_EQ(nmg_vertex_fuse(&s->l.magic, nullptr, &tol), 1);
    struct ku_ptbl t;
    nmg_edge_tabulate(&t, &s->l.magic, nullptr);
    int64_t before = t.end;
    ku_ptbl_free(&t);
    kt::LogCapture log;
    nmg_debug = 0x1000;
    nmg_mesh_faces(fu, fu, nullptr, &tol);
    nmg_debug = 0;
    nmg_edge_tabulate(&t, &s->l.magic, nullptr);
    EXPECT_EQ(t.end, before - 1);
    ku_ptbl_free(&t);
    EXPECT_EQ(nmg_mesh_two_faces(fu, fu, &tol), 0);
    EXPECT_NE(log.text.find("meshing self (fu1 "), std::string::npos);
    EXPECT_NE(log.text.find("meshing to other (fu1:"), std::string::npos);
    check("crack meshed");
}

/* Two wedges of two shells meeting in one face plane at 40 degrees: the
 * equal-angle uses are grouped by shell, so each wedge's two faces stay
 * neighbours in the fan. */
TEST_F(Fins, EqualAngleUsesOfTwoShellsAreGroupedByShell)
{
    wedge(10, 40);
    struct shell *first = s;
    s = nmg_msv(nmg_mrsv(m));
    wedge(40, 70);
    struct shell *second = s;
    s = first;
    EXPECT_GT(nmg_edge_fuse(&m->magic, nullptr, &tol), 0);
    check("two shells joined");
    const struct edge *e = axis_edge();
    ASSERT_NE(e, nullptr);
    std::vector<const struct shell *> seq;
    const struct edgeuse *eu = e->eu_p;
    do {
        seq.push_back(nmg_find_s_of_eu(eu));
        eu = eu->eumate_p->radial_p;
    } while (eu != e->eu_p && seq.size() < 100);
    ASSERT_EQ(seq.size(), 4u);
    /* cyclically, the shells read A A B B */
    int changes = 0;
    for (size_t i = 0; i < seq.size(); i++)
        changes += seq[i] != seq[(i + 1) % seq.size()];
    EXPECT_EQ(changes, 2);
    EXPECT_NE(std::find(seq.begin(), seq.end(), second), seq.end());
}
