/* Manifold classification: point, wire, solid and surface bits on hand-made
 * shells, checked record by record against a hand classification. */
#include <string>

#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_manif.h"

namespace {

/* Entries of the records below a faceuse, gathered by kind. */
struct FuEntries {
    int fu = 0, face = 0;
    int lu_or = 0, loop_or = 0, eu_or = 0, edge_or = 0, vu_or = 0, v_or = 0;
    int lu_and = 0xff, loop_and = 0xff, eu_and = 0xff, edge_and = 0xff, vu_and = 0xff, v_and = 0xff;
};

FuEntries entries(const char *t, const struct faceuse *fu)
{
    FuEntries e;
    e.fu = t[fu->index];
    e.face = t[fu->f_p->index];
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        e.lu_or |= t[lu->index], e.lu_and &= t[lu->index];
        e.loop_or |= t[lu->l_p->index], e.loop_and &= t[lu->l_p->index];
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            e.eu_or |= t[eu->index], e.eu_and &= t[eu->index];
            e.edge_or |= t[eu->e_p->index], e.edge_and &= t[eu->e_p->index];
            e.vu_or |= t[eu->vu_p->index], e.vu_and &= t[eu->vu_p->index];
            e.v_or |= t[eu->vu_p->v_p->index], e.v_and &= t[eu->vu_p->v_p->index];
        }
    }
    return e;
}

/* Every entry below fu is exactly want (uses of fu's own side) and the
 * shared records carry exactly shared. */
void expect_face(const char *t, const struct faceuse *fu, int want_fu, int want_uses, int shared,
                 const std::string &what)
{
    FuEntries e = entries(t, fu);
    EXPECT_EQ(e.fu, want_fu) << what;
    EXPECT_EQ(e.face, shared) << what;
    EXPECT_EQ(e.lu_or, want_uses) << what;
    EXPECT_EQ(e.lu_and, want_uses) << what;
    EXPECT_EQ(e.eu_or, want_uses) << what;
    EXPECT_EQ(e.eu_and, want_uses) << what;
    EXPECT_EQ(e.vu_or, want_uses) << what;
    EXPECT_EQ(e.vu_and, want_uses) << what;
    EXPECT_EQ(e.loop_or | e.edge_or | e.v_or, shared) << what;
    EXPECT_EQ(e.loop_and & e.edge_and & e.v_and, shared) << what;
}

} // namespace

class Manif : public NmgShellModel {
  protected:
    char *t = nullptr;
    void TearDown() override
    {
        if (t)
            nmg_free(t, "manifold table");
        NmgModel::TearDown();
    }
    /* The table goes first: the walk accounts for the model's blocks only. */
    void done(const char *where)
    {
        if (t)
            nmg_free(t, "manifold table");
        t = nullptr;
        check(where);
    }
    int count_with(int bit)
    {
        int n = 0;
        for (int i = 0; i < m->maxindex; i++)
            n += (t[i] & bit) != 0;
        return n;
    }
};

TEST_F(Manif, LoneVertexIsPoint)
{
    struct vertexuse *vu = s->vu_p;
    t = nmg_manifolds(m);
    EXPECT_EQ(t[s->index], NMG_MANIFOLD_POINT);
    EXPECT_EQ(t[vu->index], NMG_MANIFOLD_POINT);
    EXPECT_EQ(t[vu->v_p->index], NMG_MANIFOLD_POINT);
    EXPECT_EQ(t[r->index], NMG_MANIFOLD_POINT);
    EXPECT_EQ(t[m->index], 0);
    EXPECT_EQ(count_with(0xff), 4);
    done("lone vertex");
}

TEST_F(Manif, WireEdgeIsWire)
{
    struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
    t = nmg_shell_manifolds(s, nullptr);
    const struct edgeuse *mate = eu->eumate_p;
    int ids[] = { s->index,         eu->index,       mate->index,          eu->e_p->index,
                  eu->vu_p->index,  mate->vu_p->index, eu->vu_p->v_p->index,
                  mate->vu_p->v_p->index };
    for (int id : ids)
        EXPECT_EQ(t[id], NMG_MANIFOLD_WIRE) << id;
    EXPECT_EQ(count_with(0xff), 8);
    EXPECT_EQ(t[r->index], 0) << "the shell form leaves the region alone";
    done("wire");
}

TEST_F(Manif, WireLoopIsWire)
{
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_UNSPEC);
    nmg_meonvu(NMG_LIST_FIRST(struct vertexuse, &lu->down_hd));
    t = nmg_shell_manifolds(s, nullptr);
    EXPECT_EQ(t[s->index], NMG_MANIFOLD_WIRE);
    EXPECT_EQ(t[lu->index], NMG_MANIFOLD_WIRE);
    EXPECT_EQ(t[lu->l_p->index], NMG_MANIFOLD_WIRE);
    EXPECT_EQ(t[lu->lumate_p->index], NMG_MANIFOLD_WIRE);
    done("wire loop");
}

TEST_F(Manif, ClosedCubeIsSolid)
{
    ns::Box b = ns::box(s, 0, 0, 0, 1, &tol);
    t = nmg_manifolds(m);
    for (int f = 0; f < 6; f++) {
        expect_face(t, b.fu[f], 16, 16, 16, "OT_SAME " + std::to_string(f));
        expect_face(t, b.fu[f]->fumate_p, 16, 16, 16, "mate " + std::to_string(f));
    }
    EXPECT_EQ(count_with(NMG_MANIFOLD_SURFACE), 0);
    EXPECT_EQ(t[s->index], 0);
    EXPECT_EQ(t[r->index], 0);
    done("cube");
}

TEST_F(Manif, LoneTriangleDangles)
{
    struct vertex *v[3] = {};
    struct vertex **vp[3] = { &v[0], &v[1], &v[2] };
    struct faceuse *fu = nmg_cmface(s, vp, 3);
    EXPECT_EQ(nmg_dangling_face(fu, nullptr), 1);
    t = nmg_shell_manifolds(s, nullptr);
    expect_face(t, fu, 20, 16, 16, "OT_SAME");
    expect_face(t, fu->fumate_p, 20, 16, 16, "mate");
    EXPECT_EQ(t[s->index], 0);
    done("triangle");
}

/* A closed box with one face wound the other way, its uses placed in the
 * rings as the geometry has them (the face maker joins it OT_SAME to
 * OT_SAME): the OT_SAME sets meet the back of a face, so every faceuse
 * reads surface and nothing dangles; the shared records carry both. */
TEST_F(Manif, InconsistentBoxIsSurface)
{
    ns::Box b;
    static const int quad[6][4] = { { 0, 2, 3, 1 }, { 4, 6, 7, 5 }, { 0, 1, 5, 4 },
                                    { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
    for (int f = 0; f < 6; f++) {
        struct vertex **vp[4];
        for (int k = 0; k < 4; k++)
            vp[k] = &b.v[quad[f][k]];
        b.fu[f] = nmg_cmface(s, vp, 4);
    }
    struct edgeuse *eu;
    KU_LIST_FOR(eu, struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &b.fu[1]->lu_hd)->down_hd)
    {
        struct edgeuse *mate = eu->eumate_p, *a = eu->radial_p, *c = mate->radial_p;
        a->radial_p = mate, mate->radial_p = a;
        c->radial_p = eu, eu->radial_p = c;
    }
    t = nmg_manifolds(m);
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(nmg_dangling_face(b.fu[f], nullptr), 0) << f;
        expect_face(t, b.fu[f], 4, 4, 20, "OT_SAME " + std::to_string(f));
        EXPECT_EQ(t[b.fu[f]->fumate_p->index], 4) << f;
    }
    done("inconsistent box");
}

/* A triangle on a cube edge whose other two edges carry dangling fins:
 * it dangles only once the fins are known to, and the cube stays solid. */
TEST_F(Manif, DanglingThroughDanglingNeighbours)
{
    ns::Box b = ns::box(s, 0, 0, 0, 1, &tol);
    /* cube edge v[4]-v[5] (top, y = 0); apex c above it; fins on a-c, b-c */
    struct vertex *a = b.v[4], *bb = b.v[5], *c = nullptr, *d = nullptr, *e = nullptr;
    struct vertex **t1[3] = { &a, &bb, &c };
    struct faceuse *tri = nmg_cmface(s, t1, 3);
    struct vertex **f1[3] = { &bb, &d, &c };
    struct faceuse *fin1 = nmg_cmface(s, f1, 3);
    struct vertex **f2[3] = { &c, &e, &a };
    struct faceuse *fin2 = nmg_cmface(s, f2, 3);
    at(c, 0.5, -0.5, 1.5);
    at(d, 1.5, -1, 1.5);
    at(e, -0.5, -1, 1.5);
    for (struct faceuse *f : { tri, fin1, fin2 })
        ASSERT_EQ(nmg_fu_planeeqn(f, &tol), 0);
    /* the face maker joins free edges only: put the triangle on the cube's
     * edge by angle */
    struct edgeuse *teu = NMG_LIST_FIRST(struct edgeuse,
                                         &NMG_LIST_FIRST(struct loopuse, &tri->lu_hd)->down_hd);
    while (teu->vu_p->v_p != a)
        teu = (struct edgeuse *)teu->l.forw;
    ASSERT_EQ(teu->eumate_p->vu_p->v_p, bb);
    struct edgeuse *ceu = NMG_LIST_FIRST(struct edgeuse,
                                         &NMG_LIST_FIRST(struct loopuse, &b.fu[1]->lu_hd)->down_hd);
    ASSERT_EQ(ceu->vu_p->v_p, a) << "the top face runs 4, 5, 7, 6";
    nmg_radial_join_eu(ceu, teu, &tol);
    EXPECT_EQ(nmg_dangling_face(tri, nullptr), 0) << "every edge has another face";
    t = nmg_manifolds(m);
    EXPECT_EQ(t[tri->index] & 4, 4);
    EXPECT_EQ(t[tri->fumate_p->index] & 4, 4);
    EXPECT_EQ(t[fin1->index] & 4, 4);
    EXPECT_EQ(t[fin2->index] & 4, 4);
    for (int f = 0; f < 6; f++)
        EXPECT_EQ(t[b.fu[f]->index], 16) << f;
    done("fins");
}

TEST_F(Manif, RegionTakesLastShell)
{
    /* cube in a new shell at the head, lone vertex shell last */
    struct shell *s2 = nmg_msv(r);
    ns::box(s2, 0, 0, 0, 1, &tol);
    ASSERT_EQ(NMG_LIST_FIRST(struct shell, &r->s_hd), s2);
    t = nmg_manifolds(m);
    EXPECT_EQ(t[r->index], NMG_MANIFOLD_POINT);
    nmg_free(t, "manifold table");
    t = nullptr;
    /* the other way round: a lone vertex shell ahead of the cube */
    struct nmgregion *r2 = nmg_mrsv(m);
    struct shell *c2 = NMG_LIST_FIRST(struct shell, &r2->s_hd);
    ns::box(c2, 3, 0, 0, 1, &tol);
    nmg_msv(r2);
    t = nmg_manifolds(m);
    EXPECT_EQ(t[r2->index], 0);
    EXPECT_EQ(t[r->index], NMG_MANIFOLD_POINT);
    done("regions");
}

TEST_F(Manif, StoredTableIsFreedWithModel)
{
    ns::box(s, 0, 0, 0, 1, &tol);
    check("cube");
    m->manifolds = nmg_manifolds(m);
}

TEST_F(Manif, BrokenLinkIsFatal)
{
    ns::Box b = ns::box(s, 0, 0, 0, 1, &tol);
    struct ku_list *l = &b.fu[2]->l;
    struct ku_list *saved = l->forw->back;
    l->forw->back = l->back;
    t = (char *)nmg_calloc((size_t)m->maxindex, 1, "manifold table");
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_shell_manifolds(s, t); }), "Goodbye\n");
    EXPECT_NE(log.text.find("linked list integrity check failed\n"), std::string::npos);
    l->forw->back = saved;
}
