/* Making topology: numbering, lone-vertex takeover, loops and faces. */
#include "nmg_fixture.h"

using Make = NmgModel;

// Builds regions, edges, loops and faces from nothing and checks the index, list position and
// parent of the new records. A new shell starts with one lone vertex, and much of the testing
// concerns what becomes of it: the first edge or loop takes it over, or it is freed when other
// vertices are given. Exact index numbers are expected, so the order in which a constructor
// creates its records is part of what is tested.
TEST_F(Make, ModelRegionAndEdgeAreNumberedInOrder)
{
    EXPECT_EQ(m->index, 0);
    // maxindex is the next index to hand out, one above the highest in use.
    EXPECT_EQ(m->maxindex, 1);
    EXPECT_TRUE(ku_list_is_empty(&m->r_hd));
    EXPECT_EQ(m->manifolds, nullptr);

    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    EXPECT_EQ(r->index, 1);
    EXPECT_EQ(s->index, 2);
    // The vertex is numbered before its use.
    EXPECT_EQ(s->vu_p->v_p->index, 3);
    EXPECT_EQ(s->vu_p->index, 4);
    EXPECT_EQ(m->maxindex, 5);
    EXPECT_EQ(s->vu_p->v_p->vg_p, nullptr);
    EXPECT_EQ(r->ra_p, nullptr);
    check("mrsv");

    struct vertexuse *lone = s->vu_p;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
    // The edge takes 5 and its uses 6 and 7. The near end keeps vertex 3 and vertexuse 4 from the
    // shell, so only the far end needs new records, 8 and 9.
    EXPECT_EQ(eu->e_p->index, 5);
    EXPECT_EQ(eu->index, 6);
    EXPECT_EQ(eu->eumate_p->index, 7);
    EXPECT_EQ(eu->vu_p, lone);
    EXPECT_EQ(lone->index, 4);
    EXPECT_EQ(eu->eumate_p->vu_p->v_p->index, 8);
    EXPECT_EQ(eu->eumate_p->vu_p->index, 9);
    EXPECT_EQ(s->vu_p, nullptr);
    EXPECT_EQ(eu->radial_p, eu->eumate_p);
    EXPECT_EQ(eu->eumate_p->radial_p, eu);
    EXPECT_EQ(NMG_LIST_FIRST(struct edgeuse, &s->eu_hd), eu);
    EXPECT_EQ((struct edgeuse *)eu->l.forw, eu->eumate_p);
    // With no line geometry yet, l2 is linked only to itself.
    EXPECT_EQ(eu->l2.forw, &eu->l2);
    EXPECT_EQ(eu->l2.magic, NMG_EDGEUSE2_MAGIC);
    check("me");
}

TEST_F(Make, EdgeBetweenGivenVerticesKillsTheLoneVertex)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct edgeuse *e0 = nmg_me(nullptr, nullptr, s);
    // Both vertices belong to an edge in s, so the lone vertex of s2 has no part in the new edge.
    struct vertex *va = e0->vu_p->v_p, *vb = e0->eumate_p->vu_p->v_p;
    struct shell *s2 = nmg_msv(r);
    EXPECT_EQ(NMG_LIST_FIRST(struct shell, &r->s_hd), s2);
    long before = nmg_live_blocks();
    struct edgeuse *eu = nmg_me(va, vb, s2);
    /* edge + 2 edgeuses + 2 vertexuses made, lone vertexuse and its vertex freed */
    EXPECT_EQ(nmg_live_blocks() - before, 3);
    EXPECT_EQ(s2->vu_p, nullptr);
    EXPECT_EQ(eu->vu_p->v_p, va);
    EXPECT_EQ(eu->eumate_p->vu_p->v_p, vb);
    check("me between given vertices");

    struct edgeuse *self = nmg_me(va, va, s2);
    EXPECT_EQ(self->vu_p->v_p, self->eumate_p->vu_p->v_p);
    check("me to itself");
}

TEST_F(Make, VertexLoopsReuseTheLoneVertexOnce)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct vertex *lone_v = s->vu_p->v_p;
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    EXPECT_EQ(lu->l_p->index, 5);
    EXPECT_EQ(lu->index, 6);
    EXPECT_EQ(lu->lumate_p->index, 7);
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    EXPECT_EQ(vu->l.magic, NMG_VERTEXUSE_MAGIC);
    // For a bare vertex down_hd is a single pointer, not a ring, so it must not be walked as a
    // list; the magic at forw tells the two forms apart.
    EXPECT_EQ(lu->down_hd.back, nullptr);
    EXPECT_EQ(vu->v_p, lone_v);
    EXPECT_EQ(s->vu_p, nullptr);
    /* lu2 sits just before lu1 at the tail */
    EXPECT_EQ((struct loopuse *)s->lu_hd.back, lu);
    EXPECT_EQ((struct loopuse *)s->lu_hd.forw, lu->lumate_p);
    check("mlv");

    struct loopuse *lu2 = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    // The lone vertex is already spent, so a new one is made.
    EXPECT_NE(((struct vertexuse *)lu2->down_hd.forw)->v_p, lone_v);
    check("second mlv");
}

TEST_F(Make, LoneVertexLoopOnItsOwnVertexKeepsTheVertex)
{
    /* A lone vertexuse moved onto its own vertex must not free it. */
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct vertex *v = s->vu_p->v_p;
    at(v, 1, 2, 3);
    struct loopuse *lu = nmg_mlv(&s->l.magic, v, OT_SAME);
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    EXPECT_EQ(vu->v_p, v);
    EXPECT_EQ(v->magic, NMG_VERTEX_MAGIC);
    EXPECT_EQ(v->vg_p->coord[2], 3.0);
    // One use for each of the two loopuses, so the shell keeps none of its own.
    EXPECT_EQ(ku_list_len(&v->vu_hd), 2u);
    check("mlv on own vertex");
}

TEST_F(Make, FaceFromAVertexLoopAndALoopOnTheFaceuse)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_UNSPEC);
    struct faceuse *fu = nmg_mf(lu);
    /* loop 5, loopuses 6 and 7, the mate's vertexuse 8, then the face */
    EXPECT_EQ(fu->f_p->index, 9);
    EXPECT_EQ(fu->index, 10);
    EXPECT_EQ(fu->fumate_p->index, 11);
    EXPECT_EQ(fu->orientation, OT_UNSPEC);
    EXPECT_EQ(fu->fumate_p->orientation, OT_UNSPEC);
    // nmg_mf sets both loopuses to OT_SAME although the loop was made OT_UNSPEC, while the
    // faceuses themselves stay OT_UNSPEC.
    EXPECT_EQ(lu->orientation, OT_SAME);
    EXPECT_EQ(lu->lumate_p->orientation, OT_SAME);
    EXPECT_EQ(lu->up.fu_p, fu);
    EXPECT_EQ(lu->lumate_p->up.fu_p, fu->fumate_p);
    EXPECT_TRUE(ku_list_is_empty(&s->lu_hd));
    EXPECT_EQ(fu->f_p->fu_p, fu);
    EXPECT_EQ(fu->f_p->l.forw, &fu->f_p->l);
    EXPECT_EQ(NMG_LIST_FIRST(struct faceuse, &s->fu_hd), fu);
    check("mf");

    struct loopuse *lu2 = nmg_mlv(&fu->l.magic, nullptr, OT_OPPOSITE);
    // New loops join at the tail on both sides, so lu2 and its mate hold the same place in their
    // faceuses.
    EXPECT_EQ((struct loopuse *)fu->lu_hd.back, lu2);
    EXPECT_EQ((struct loopuse *)fu->fumate_p->lu_hd.back, lu2->lumate_p);
    EXPECT_EQ(lu2->lumate_p->up.fu_p, fu->fumate_p);
    check("mlv on faceuse");
}

TEST_F(Make, EdgeOnVertexLoopAndOnLoneVertex)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct vertexuse *lone = s->vu_p;
    struct edgeuse *weu = nmg_meonvu(lone);
    // The lone vertexuse itself becomes the near end of the wire edge, so pointers to it stay
    // valid.
    EXPECT_EQ(weu->vu_p, lone);
    EXPECT_EQ(weu->eumate_p->vu_p->v_p, lone->v_p);
    EXPECT_EQ(weu->eumate_p->vu_p->index, 8); /* after edge 5, edgeuses 6 and 7 */
    EXPECT_EQ(s->vu_p, nullptr);
    check("meonvu on lone vertex");

    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    struct edgeuse *eu = nmg_meonvu(vu);
    EXPECT_EQ(eu->vu_p, vu);
    EXPECT_EQ(eu->up.lu_p, lu);
    EXPECT_EQ(eu->eumate_p->up.lu_p, lu->lumate_p);
    EXPECT_EQ(eu->vu_p->v_p, eu->eumate_p->vu_p->v_p);
    EXPECT_EQ(lu->down_hd.forw->magic, NMG_EDGEUSE_MAGIC);
    // Now a true ring of one edgeuse, where the vertex loop had a null back.
    EXPECT_EQ(lu->down_hd.back, &eu->l);
    EXPECT_EQ(lu->orientation, OT_SAME);
    check("meonvu on vertex loop");
}

TEST_F(Make, RefusalsNameTheConstructor)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct vertex *v = s->vu_p->v_p;
    EXPECT_EQ(fatal_of([&] { nmg_mvu(v, &v->magic, m); }),
              "nmg_mvu() Cannot build vertexuse without parent\n");
    EXPECT_EQ(fatal_of([&] { nmg_mlv(&r->l.magic, nullptr, OT_SAME); }),
              "nmg_mlv() unknown parent for loopuse!\n");
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct faceuse *fu = nmg_mf(lu);
    // The first nmg_mf already moved lu from the shell to the faceuse.
    EXPECT_EQ(fatal_of([&] { nmg_mf(lu); }),
              "nmg_mf() loop must be child of shell for making face\n");
    struct edgeuse *eu = nmg_me(nullptr, nullptr, s);
    // This vertexuse belongs to an edgeuse, and an edge can grow only from a vertex that is all
    // its loop or shell holds.
    EXPECT_EQ(fatal_of([&] { nmg_meonvu(eu->vu_p); }),
              "nmg_meonvu() cannot make edge, vertexuse not sole element of object\n");
    (void)fu;
    // Some fatal message is required here, whatever its text.
    EXPECT_NE(fatal_of([&] { nmg_mrsv(nullptr); }), "");
    check("after refusals");
}
