/* Whole-model fusing: vertices against the squared tolerance, edges broken
 * at the vertices inside them (checked by brute force), coplanar faces of
 * either sense sharing one plane with their outward sides kept, and the
 * candidate grids giving exactly what the plain pair loops give. */
#include <math.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"

namespace {

/* Every vertex pair within dist_sq, and every vertex strictly inside an
 * edge, by brute force over the whole model. */
struct Faults {
    int near_pairs = 0, inside = 0;
};

Faults brute_faults(const struct model *m, const struct kn_tol *tol)
{
    Faults f;
    struct ku_ptbl vt, et;
    nmg_vertex_tabulate(&vt, &m->magic, nullptr);
    nmg_edge_tabulate(&et, &m->magic, nullptr);
    for (int64_t i = 0; i < vt.end; i++)
        for (int64_t j = i + 1; j < vt.end; j++) {
            const fastf_t *a = ((const struct vertex *)vt.buffer[i])->vg_p->coord;
            const fastf_t *b = ((const struct vertex *)vt.buffer[j])->vg_p->coord;
            double d2 = 0;
            for (int k = 0; k < 3; k++)
                d2 += (a[k] - b[k]) * (a[k] - b[k]);
            f.near_pairs += d2 <= tol->dist_sq;
        }
    for (int64_t e = 0; e < et.end; e++) {
        const struct edge *ed = (const struct edge *)et.buffer[e];
        const fastf_t *a = ed->eu_p->vu_p->v_p->vg_p->coord;
        const fastf_t *b = ed->eu_p->eumate_p->vu_p->v_p->vg_p->coord;
        for (int64_t i = 0; i < vt.end; i++) {
            const struct vertex *v = (const struct vertex *)vt.buffer[i];
            if (v == ed->eu_p->vu_p->v_p || v == ed->eu_p->eumate_p->vu_p->v_p)
                continue;
            const fastf_t *p = v->vg_p->coord;
            double ab[3], ap[3], L = 0, t = 0;
            for (int k = 0; k < 3; k++) {
                ab[k] = b[k] - a[k];
                ap[k] = p[k] - a[k];
                L += ab[k] * ab[k];
                t += ab[k] * ap[k];
            }
            t /= L;
            double d2 = 0;
            for (int k = 0; k < 3; k++)
                d2 += (ap[k] - t * ab[k]) * (ap[k] - t * ab[k]);
            double len = sqrt(L);
            f.inside += t * len > tol->dist && (1 - t) * len > tol->dist && d2 < tol->dist_sq;
        }
    }
    ku_ptbl_free(&vt);
    ku_ptbl_free(&et);
    return f;
}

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

} // namespace

class FuseModel : public NmgModel {
  protected:
    struct shell *s = nullptr;
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
    struct vertex *lone(struct shell *sh, double x, double y, double z)
    {
        struct loopuse *lu = nmg_mlv(&sh->l.magic, nullptr, OT_SAME);
        struct vertex *v = NMG_LIST_FIRST(struct vertexuse, &lu->down_hd)->v_p;
        at(v, x, y, z);
        return v;
    }
    /* A unit square in the plane z = h, boxed. */
    struct faceuse *poly_at(double h)
    {
        std::vector<struct vertex *> v(4, nullptr);
        return nf::face(s, v, { { 0, 0, h }, { 1, 0, h }, { 1, 1, h }, { 0, 1, h } }, &tol);
    }
};

TEST_F(FuseModel, VerticesJoinOnlyWithinTheSquaredTolerance)
{
    double d = tol.dist;
    struct vertex *a = lone(s, 0, 0, 0);
    lone(s, 0.9 * d, 0.9 * d, 0.9 * d); /* 0.81 * 3 dist^2 apart: kept */
    struct vertex *c = lone(s, 10, 0, 0);
    lone(s, 10 + 0.5 * d, 0.5 * d, 0); /* within: joined into c */
    EXPECT_EQ(nmg_vertex_fuse(&m->magic, nullptr, &tol), 1);
    EXPECT_EQ(ku_list_len(&c->vu_hd), 4u); /* a loop pair's two uses each */
    EXPECT_EQ(ku_list_len(&a->vu_hd), 2u);
    EXPECT_EQ(brute_faults(m, &tol).near_pairs, 0);
    EXPECT_EQ(fatal_of([&] {
                  nmg_region_v_unique(NMG_LIST_FIRST(struct nmgregion, &m->r_hd), nullptr, &tol);
              }),
              "");
    check("vertices");
}

TEST_F(FuseModel, RegionVertexCheckNamesTheFirstCoincidingPair)
{
    lone(s, 1, 2, 3);
    lone(s, 1, 2, 3 + 0.5 * tol.dist);
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] {
                  nmg_region_v_unique(NMG_LIST_FIRST(struct nmgregion, &m->r_hd), nullptr, &tol);
              }),
              "nmg_region_v_unique()\n");
    EXPECT_NE(log.text.find("2 verts are the same, within tolerance"), std::string::npos);
}

/* A wire edge 0..3 on x with the vertices 1 and 2 of a triangle on it:
 * broken at both, then the middle piece joins the triangle's edge. */
TEST_F(FuseModel, AnEdgeWithTwoInteriorVerticesBreaksAtBoth)
{
    struct vertex *w0 = lone(s, 0, 0, 0), *w3 = lone(s, 3, 0, 0);
    nmg_me(w0, w3, s);
    std::vector<struct vertex *> v(3, nullptr);
    nf::face(s, v, { { 1, 0, 0 }, { 2, 0, 0 }, { 1.5, 1, 0 } }, &tol);
    /* a distinct vertex at an end is logged, not broken at */
    lone(s, 3, 0, 0);
    kt::LogCapture log;
    EXPECT_EQ(nmg_break_e_on_v(&m->magic, nullptr, &tol), 2);
    EXPECT_NE(log.text.find("why wasn't this vertex fused?"), std::string::npos);
    check("broken");
    nmg_vertex_fuse(&m->magic, nullptr, &tol);
    EXPECT_EQ(brute_faults(m, &tol).inside, 0);
    EXPECT_EQ(nmg_edge_fuse(&m->magic, nullptr, &tol), 1);
    struct ku_ptbl et;
    nmg_edge_tabulate(&et, &m->magic, nullptr);
    EXPECT_EQ(et.end, 5); /* three wire pieces, one shared, two triangle edges */
    ku_ptbl_free(&et);
    check("joined");
}

TEST_F(FuseModel, BreakingAtOneVertexRefusesAnUnknownRecord)
{
    struct vertex *v = lone(s, 0, 0, 0);
    uint32_t junk = 0x12345678;
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_break_all_es_on_v(&junk, v, nullptr, &tol); }),
              "Bad magic pointer passed to nmg_break_all_es_on_v()\n");
    std::vector<struct vertex *> q(4, nullptr);
    nf::face(s, q, { { -1, -1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { -1, 1, 0 } }, &tol);
    struct vertex *mid = lone(s, 0, -1, 0);
    EXPECT_EQ(nmg_break_all_es_on_v(&s->l.magic, mid, nullptr, &tol), 1); /* the mate now ends at mid */
    check("broken at one vertex");
}

/* Two unit cubes side by side on x: tops, bottoms, fronts and backs share
 * planes the same way round, and the touching sides (normals opposite,
 * offsets 1 and -1) share one plane too, the second's flip inverted and
 * every outward normal where it was. */
TEST_F(FuseModel, CoplanarFacesOfEitherSenseShareOnePlane)
{
    ns::Box a = ns::box(s, 0, 0, 0, 1, &tol), b = ns::box(s, 1, 0, 0, 1, &tol);
    std::vector<struct faceuse *> all;
    std::vector<std::array<double, 3>> before;
    for (auto *bx : { &a, &b })
        for (auto *fu : bx->fu) {
            nmg_face_bb(fu->f_p, &tol);
            all.push_back(fu);
            before.push_back(ns::outward(fu));
        }
    kt::LogCapture log;
    nmg_debug = 0x800;
    EXPECT_EQ(nmg_model_face_fuse(m, nullptr, &tol), 5);
    nmg_debug = 0;
    EXPECT_NE(log.text.find("joining face geometry (opposite dirs)\n"), std::string::npos);
    EXPECT_NE(log.text.find("joining face geometry (same dir) f1="), std::string::npos);
    EXPECT_EQ(a.fu[5]->f_p->g.plane_p, b.fu[4]->f_p->g.plane_p);
    EXPECT_NE(a.fu[5]->f_p->flip, b.fu[4]->f_p->flip);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(a.fu[k]->f_p->g.plane_p, b.fu[k]->f_p->g.plane_p) << k;
    EXPECT_NE(a.fu[4]->f_p->g.plane_p, b.fu[5]->f_p->g.plane_p);
    for (size_t i = 0; i < all.size(); i++) {
        std::array<double, 3> n = ns::outward(all[i]);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(n[k], before[i][k], 1e-12) << i;
    }
    /* a face off the plane by more than dist is not taken */
    ns::Box c = ns::box(s, 3, 0, 0.01, 1, &tol);
    for (auto *fu : c.fu)
        nmg_face_bb(fu->f_p, &tol);
    EXPECT_EQ(nmg_model_face_fuse(m, nullptr, &tol), 0);
    check("faces fused");
}

/* A jittered grid of separately made quads next to a box: the whole
 * fuse leaves no near pair and no vertex inside an edge, shares the
 * grid's interior edges, and gives the same counts with the plain loops. */
TEST_F(FuseModel, ModelFuseMatchesThePlainLoopsAndTheBruteForce)
{
    struct model *models[2] = { m, nmg_mm() };
    nmg_mrsv(models[1]);
    int totals[2];
    size_t edges[2], planes[2];
    for (int pass = 0; pass < 2; pass++) {
        struct model *mm = models[pass];
        struct shell *sh = NMG_LIST_FIRST(struct shell, &NMG_LIST_FIRST(struct nmgregion, &mm->r_hd)->s_hd);
        uint64_t seed = 99;
        auto rnd = [&] {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return ((double)(seed >> 11) / (double)(1ULL << 53) - 0.5) * 1e-7;
        };
        const int k = 5;
        for (int i = 0; i < k; i++)
            for (int j = 0; j < k; j++) {
                std::vector<struct vertex *> v(4, nullptr);
                nf::face(sh, v,
                         { { i + rnd(), j + rnd(), 0 },
                           { i + 1 + rnd(), j + rnd(), 0 },
                           { i + 1 + rnd(), j + 1 + rnd(), 0 },
                           { i + rnd(), j + 1 + rnd(), 0 } },
                         &tol);
            }
        /* a long quad whose edge runs past four grid vertices */
        std::vector<struct vertex *> v(4, nullptr);
        nf::face(sh, v, { { 0, 0, 0 }, { 0, 0, -1 }, { 5, 0, -1 }, { 5, 0, 0 } }, &tol);
        nmg_fuse_plain_loops = pass;
        totals[pass] = nmg_model_fuse(mm, nullptr, &tol);
        nmg_fuse_plain_loops = 0;
        Faults f = brute_faults(mm, &tol);
        EXPECT_EQ(f.near_pairs, 0);
        EXPECT_EQ(f.inside, 0);
        struct ku_ptbl t;
        nmg_edge_tabulate(&t, &mm->magic, nullptr);
        edges[pass] = (size_t)t.end;
        ku_ptbl_free(&t);
        nmg_face_tabulate(&t, &mm->magic, nullptr);
        std::vector<const void *> pl;
        for (int64_t i = 0; i < t.end; i++)
            pl.push_back(((const struct face *)t.buffer[i])->g.magic_p);
        std::sort(pl.begin(), pl.end());
        planes[pass] = (size_t)(std::unique(pl.begin(), pl.end()) - pl.begin());
        ku_ptbl_free(&t);
    }
    EXPECT_EQ(totals[0], totals[1]);
    EXPECT_EQ(edges[0], edges[1]);
    EXPECT_EQ(edges[0], (size_t)(2 * 5 * 6 + 3)); /* the grid, the long quad's other sides */
    EXPECT_EQ(planes[0], 2u);
    EXPECT_EQ(planes[1], 2u);
    nmg_km(models[1]);
    check("fused");
}

/* A surface face lying on two planar faces' plane is not fused while
 * they are. */
TEST_F(FuseModel, NurbsFacesAreNeverFused)
{
    struct faceuse *flat = poly_at(0), *third = poly_at(0);
    struct vertex *cv[4] = {};
    struct faceuse *curved = nmg_cface(s, cv, 4);
    const double sq[4][2] = { { 0.8, 0.2 }, { 0.2, 0.2 }, { 0.2, 0.8 }, { 0.8, 0.8 } };
    for (int k = 0; k < 4; k++)
        at(cv[k], sq[k][0], sq[k][1], 0);
    nmg_face_g_snurb(curved, 2, 2, 4, 4, nullptr, nullptr, 2, 2, (3 << 5) | (2 << 1), nullptr);
    nmg_face_bb(curved->f_p, &tol);
    EXPECT_EQ(nmg_model_face_fuse(m, nullptr, &tol), 1);
    EXPECT_EQ(*curved->f_p->g.magic_p, NMG_FACE_G_SNURB_MAGIC);
    EXPECT_EQ(flat->f_p->g.plane_p, third->f_p->g.plane_p);
    check("nurbs kept");
}

/* A sliver triangle X, Y, Z with Z nearly dist off X-Y and just over dist
 * from X: within tolerance Z lies inside X-Y and X inside Y-Z, so each of
 * the two edges breaks once; the piece Z-Y cut from X-Y then finds X inside
 * it too, though X is its parent's end.  Breaking must stop there, not
 * alternate between the two vertices forever; a guard child bounds a
 * runaway, and the parent repeats the breaking for the checks. */
TEST_F(FuseModel, BreakingAtAVertexNearAnEndTerminates)
{
    const double d = tol.dist;
    struct Case {
        const char *name;
        std::vector<nf::P3> p;
    } cases[] = {
        { "near the start", { { 0, 0, 0 }, { 2 * d, 0, 0 }, { 0.32 * d, 0.95 * d, 0 } } },
        { "near the end", { { 0, 0, 0 }, { 2 * d, 0, 0 }, { 1.68 * d, 0.95 * d, 0 } } },
        { "other winding", { { 2 * d, 0, 0 }, { 0, 0, 0 }, { 0.32 * d, 0.95 * d, 0 } } },
        { "tilted, away from the origin",
          { { 5, 7, 1 }, { 5 + 2 * d, 7, 1 }, { 5 + 0.32 * d, 7 + 0.57 * d, 1 + 0.76 * d } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct model *mm = nmg_mm();
        struct shell *ss = NMG_LIST_FIRST(struct shell, &nmg_mrsv(mm)->s_hd);
        std::vector<struct vertex *> v(3, nullptr);
        kt::LogCapture log;
        nf::face(ss, v, c.p, &tol);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fflush(stdout);
        fflush(stderr);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(3);
            int n = nmg_break_e_on_v(&mm->magic, nullptr, &tol);
            _exit(write(fds[1], &n, sizeof n) == (ssize_t)sizeof n ? 0 : 1);
        }
        close(fds[1]);
        int n = -1;
        ssize_t got = read(fds[0], &n, sizeof n);
        close(fds[0]);
        int st = 0;
        waitpid(pid, &st, 0);
        ASSERT_TRUE(got == (ssize_t)sizeof n && WIFEXITED(st)) << "breaking ran away";
        EXPECT_EQ(n, 2);
        EXPECT_EQ(nmg_break_e_on_v(&mm->magic, nullptr, &tol), 2);
        EXPECT_EQ(brute_faults(mm, &tol).inside, 0);
        struct ku_ptbl et;
        nmg_edge_tabulate(&et, &mm->magic, nullptr);
        EXPECT_EQ(et.end, 5); /* X-Z, Z-Y from X-Y; Y-X, X-Z from Y-Z; Z-X */
        ku_ptbl_free(&et);
        EXPECT_EQ(fatal_of([&] { nmg_vregion(mm); }), "");
        nmg_km(mm);
    }
}
