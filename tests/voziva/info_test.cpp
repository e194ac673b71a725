/* Upward finders and the shell tests. */
#include "nmg_fixture.h"

using Find = NmgModel;

TEST_F(Find, ClimbsFromEveryLevel)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct vertex *lone = s->vu_p->v_p;
    EXPECT_EQ(nmg_find_model(&lone->magic), m);
    EXPECT_EQ(nmg_find_shell(&lone->magic), s);
    EXPECT_EQ(nmg_find_fu_of_vu(s->vu_p), nullptr);
    EXPECT_EQ(nmg_shell_is_empty(s), 0);

    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct vertex *v = ((struct vertexuse *)lu->down_hd.forw)->v_p;
    EXPECT_EQ(nmg_is_vertex_a_selfloop_in_shell(v, s), 1);
    struct faceuse *fu = nmg_mf(lu);
    EXPECT_EQ(nmg_is_vertex_a_selfloop_in_shell(v, s), 0);
    struct edgeuse *eu = nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    EXPECT_EQ(nmg_find_fu_of_vu(eu->vu_p), fu);
    EXPECT_EQ(nmg_find_fu_of_eu(eu), fu);
    EXPECT_EQ(nmg_find_fu_of_lu(lu), fu);
    EXPECT_EQ(nmg_find_lu_of_vu(eu->vu_p), lu);
    EXPECT_EQ(nmg_find_s_of_eu(eu), s);
    EXPECT_EQ(nmg_find_s_of_lu(lu), s);
    EXPECT_EQ(nmg_find_s_of_vu(eu->eumate_p->vu_p), s);
    EXPECT_EQ(nmg_find_model(&fu->f_p->l.magic), m);
    EXPECT_EQ(nmg_find_model(&eu->e_p->magic), m);
    EXPECT_EQ(nmg_find_model(&lu->l_p->magic), m);
    EXPECT_EQ(nmg_find_model(&r->l.magic), m);
    EXPECT_EQ(nmg_find_shell(&fu->l.magic), s);

    struct edgeuse *we = nmg_me(nullptr, nullptr, s);
    EXPECT_EQ(nmg_find_fu_of_vu(we->vu_p), nullptr);
    EXPECT_EQ(nmg_find_lu_of_vu(we->vu_p), nullptr);
    check("finders");
}

TEST_F(Find, RecordsWithoutAWayUpAreFatal)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    at(s->vu_p->v_p, 0, 0, 0);
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_find_model(&s->vu_p->v_p->vg_p->magic); }),
              "nmg_find_model() failure\n");
    EXPECT_NE(log.text.find("(vertex_g)"), std::string::npos);
    EXPECT_EQ(fatal_of([&] { nmg_find_shell(&r->l.magic); }), "nmg_find_shell() failure\n");
    EXPECT_EQ(fatal_of([&] { nmg_find_s_of_vu(s->vu_p); }),
              "nmg_find_s_of_eu() bad parent for edgeuse\n");
    s->r_p = nullptr;
    EXPECT_EQ(fatal_of([&] { nmg_find_model(&s->l.magic); }), "nmg_find_model() null pointer\n");
    s->r_p = r;
}
