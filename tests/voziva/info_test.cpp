/* Upward finders and the shell tests. */
#include "nmg_fixture.h"

using Find = NmgModel;

TEST_F(Find, ClimbsFromEveryLevel)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    // The new region's shell starts with one vertexuse held directly in s->vu_p, with no loop or
    // edge between, so the climb from it meets no faceuse and the shell still does not count as
    // empty.
    struct vertex *lone = s->vu_p->v_p;
    EXPECT_EQ(nmg_find_model(&lone->magic), m);
    EXPECT_EQ(nmg_find_shell(&lone->magic), s);
    EXPECT_EQ(nmg_find_fu_of_vu(s->vu_p), nullptr);
    EXPECT_EQ(nmg_shell_is_empty(s), 0);

    // A vertex-only loop keeps a vertexuse, not an edgeuse, at the head of down_hd, which is why
    // the cast holds here and again at nmg_meonvu.
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct vertex *v = ((struct vertexuse *)lu->down_hd.forw)->v_p;
    EXPECT_EQ(nmg_is_vertex_a_selfloop_in_shell(v, s), 1);
    // Moving the loop from the shell into a face is what turns the selfloop answer from 1 to 0;
    // the vertex itself is unchanged.
    struct faceuse *fu = nmg_mf(lu);
    EXPECT_EQ(nmg_is_vertex_a_selfloop_in_shell(v, s), 0);
    // From here down_hd holds an edgeuse, so the earlier cast to vertexuse would no longer be
    // valid.
    struct edgeuse *eu = nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    EXPECT_EQ(nmg_find_fu_of_vu(eu->vu_p), fu);
    EXPECT_EQ(nmg_find_fu_of_eu(eu), fu);
    EXPECT_EQ(nmg_find_fu_of_lu(lu), fu);
    EXPECT_EQ(nmg_find_lu_of_vu(eu->vu_p), lu);
    EXPECT_EQ(nmg_find_s_of_eu(eu), s);
    EXPECT_EQ(nmg_find_s_of_lu(lu), s);
    // The mate's vertexuse climbs through the other loopuse and faceuse of the same face, yet must
    // end at the same shell.
    EXPECT_EQ(nmg_find_s_of_vu(eu->eumate_p->vu_p), s);
    EXPECT_EQ(nmg_find_model(&fu->f_p->l.magic), m);
    EXPECT_EQ(nmg_find_model(&eu->e_p->magic), m);
    EXPECT_EQ(nmg_find_model(&lu->l_p->magic), m);
    EXPECT_EQ(nmg_find_model(&r->l.magic), m);
    EXPECT_EQ(nmg_find_shell(&fu->l.magic), s);

    // A wire edge hangs straight from the shell: asking for its loop or faceuse is a normal
    // question answered by null, not a fatal error.
    struct edgeuse *we = nmg_me(nullptr, nullptr, s);
    EXPECT_EQ(nmg_find_fu_of_vu(we->vu_p), nullptr);
    EXPECT_EQ(nmg_find_lu_of_vu(we->vu_p), nullptr);
    check("finders");
}

TEST_F(Find, RecordsWithoutAWayUpAreFatal)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    // Gives the lone vertex a vertex_g record, which the first fatal case uses as its start.
    at(s->vu_p->v_p, 0, 0, 0);
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { nmg_find_model(&s->vu_p->v_p->vg_p->magic); }),
              "nmg_find_model() failure\n");
    EXPECT_NE(log.text.find("(vertex_g)"), std::string::npos);
    // A region lies above its shells, so an upward search from it can never meet one.
    EXPECT_EQ(fatal_of([&] { nmg_find_shell(&r->l.magic); }), "nmg_find_shell() failure\n");
    EXPECT_EQ(fatal_of([&] { nmg_find_s_of_vu(s->vu_p); }),
              "nmg_find_s_of_eu() bad parent for edgeuse\n");
    // Cuts the shell's upward link to reach the null pointer branch; it is restored below so that
    // the model is whole again when the test ends.
    s->r_p = nullptr;
    EXPECT_EQ(fatal_of([&] { nmg_find_model(&s->l.magic); }), "nmg_find_model() null pointer\n");
    s->r_p = r;
}

/* ---- The tabulators against the visitor ---- */

#include <vector>

#include "nmg_faces.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_visit.h"

namespace {

/* The visitor's tables, first sight of each record: the truth the
 * tabulators' direct walks must give, record for record. */
struct VisitTabs {
    // Each vector keeps the order of first sight. ev_edges holds one edgeuse per edge, not the
    // edge, to match the first table of nmg_e_and_v_tabulate.
    std::vector<const void *> verts, eus, edges, egs, ev_edges, ev_verts;
};

// Appends p unless it is already there: A, B, A leaves A, B. The linear search keeps the visiting
// order, which the comparisons depend on.
void vt_push(std::vector<const void *> &v, const void *p)
{
    for (const void *q : v)
        if (q == p)
            return;
    v.push_back(p);
}

void vt_eu(uint32_t *rec, void *st, int)
{
    vt_push(((VisitTabs *)st)->eus, rec);
}
void vt_vertex(uint32_t *rec, void *st, int)
{
    vt_push(((VisitTabs *)st)->verts, rec);
    vt_push(((VisitTabs *)st)->ev_verts, rec);
}
void vt_edge(uint32_t *rec, void *st, int)
{
    vt_push(((VisitTabs *)st)->edges, rec);
    // The edge's own eu_p stands for it, so the tabulator must choose that same use and not merely
    // some use of the edge.
    vt_push(((VisitTabs *)st)->ev_edges, ((struct edge *)rec)->eu_p);
}
void vt_edge_g(uint32_t *rec, void *st, int)
{
    vt_push(((VisitTabs *)st)->egs, rec);
}

VisitTabs visit_tabs(uint32_t *start)
{
    // Zeroing leaves every handler not set below null, so only these four kinds of record are
    // gathered.
    struct nmg_visit_handlers h = {};
    h.bef_edgeuse = vt_eu;
    h.vis_vertex = vt_vertex;
    h.vis_edge = vt_edge;
    h.vis_edge_g = vt_edge_g;
    VisitTabs t;
    nmg_visit(start, &h, &t, nullptr);
    return t;
}

std::vector<const void *> tab_of(void (*tab)(struct ku_ptbl *, const uint32_t *, struct ku_list *),
                                 const uint32_t *start)
{
    // The table is passed in uninitialised: the tabulator sets it up, and the caller frees it once
    // the entries are copied out.
    struct ku_ptbl t;
    tab(&t, start, nullptr);
    std::vector<const void *> v(t.buffer, t.buffer + t.end);
    ku_ptbl_free(&t);
    return v;
}

} // namespace

using Tabulate = NmgModel;

/* Every tabulator from a model, a region, a shell and a faceuse lists the
 * records the visitor first meets, in its order: faces of two loops,
 * shared vertices and lines, a wire loop, a vertex-only loop, a wire edge
 * and a lone vertex, over two regions. */
TEST_F(Tabulate, ListsWhatTheVisitorMeetsInItsOrder)
{
    struct nmgregion *r1 = nmg_mrsv(m);
    struct shell *s1 = NMG_LIST_FIRST(struct shell, &r1->s_hd);
    std::vector<nf::P3> pts = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 },
                                { 0, 0, 1 }, { 1, 0, 1 }, { 0.2, 0.2, 0 }, { 0.6, 0.2, 0 },
                                { 0.4, 0.6, 0 } };
    /* pool slots 6..8 stay empty: the hole's vertices are made by its loop */
    std::vector<struct vertex *> pool(pts.size(), nullptr);
    struct faceuse *fu = nf::face_ids(s1, pool, { 0, 1, 2, 3 }, pts, &tol);
    std::vector<struct vertex *> hole(3, nullptr);
    nf::add_loop(s1, fu, hole, { pts[6], pts[8], pts[7] }, OT_OPPOSITE, &tol);
    // Shares corners 0 and 1 with the square through pool, and the triangle after it reuses 1, 5
    // and 2, so the walk meets these vertices repeatedly while the tables must list them once.
    nf::face_ids(s1, pool, { 0, 4, 5, 1 }, pts, &tol);
    nf::face_ids(s1, pool, { 1, 5, 2 }, pts, &tol);
    struct edgeuse *eu;
    struct faceuse *f;
    // Gives a line to the edges that still lack one, so that the edge geometry tables have records
    // to compare; existing lines are left alone.
    KU_LIST_FOR(f, struct faceuse, &s1->fu_hd)
    {
        struct loopuse *lu;
        KU_LIST_FOR(lu, struct loopuse, &f->lu_hd)
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd) if (!eu->g.magic_p) nmg_edge_g(eu);
    }
    struct loopuse *wl = nmg_mlv(&s1->l.magic, nullptr, OT_SAME);
    point_t wlp = { 3, 3, 3 };
    nmg_vertex_gv(((struct vertexuse *)wl->down_hd.forw)->v_p, wlp);
    // One end is the faces' corner 4, so the wire adds only its far end as a new vertex.
    struct edgeuse *wire = nmg_me(pool[4], nullptr, s1);
    point_t wp = { 2, 2, 2 };
    nmg_vertex_gv(wire->eumate_p->vu_p->v_p, wp);
    nmg_edge_g(wire);
    struct shell *s3 = nmg_msv(r1); /* a shell of one lone vertex */
    ASSERT_NE(s3->vu_p, nullptr);
    point_t lp = { 5, 5, 5 };
    nmg_vertex_gv(s3->vu_p->v_p, lp);
    struct nmgregion *r2 = nmg_mrsv(m);
    struct shell *s2 = NMG_LIST_FIRST(struct shell, &r2->s_hd);
    std::vector<nf::P3> pts2 = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 0, -1 } };
    // Corners 0 and 1 are the very vertices used in r1, with the same coordinates in pts2. A walk
    // from the model therefore meets them in both regions and must still list them once; only the
    // third corner is new.
    std::vector<struct vertex *> pool2 = { pool[0], pool[1], nullptr };
    nf::face_ids(s2, pool2, { 0, 2, 1 }, pts2, &tol);
    check("tabulate fixture");

    for (uint32_t *start :
         { &m->magic, &r1->l.magic, &s1->l.magic, &s2->l.magic, &s3->l.magic, &fu->l.magic }) {
        SCOPED_TRACE(ku_identify_magic(*start));
        VisitTabs t = visit_tabs(start);
        EXPECT_EQ(tab_of(nmg_vertex_tabulate, start), t.verts);
        EXPECT_EQ(tab_of(nmg_edgeuse_tabulate, start), t.eus);
        EXPECT_EQ(tab_of(nmg_edge_tabulate, start), t.edges);
        EXPECT_EQ(tab_of(nmg_edge_g_tabulate, start), t.egs);
        struct ku_ptbl eut, vt;
        // One call fills both tables, so each is compared with its own list and each must be
        // freed.
        nmg_e_and_v_tabulate(&eut, &vt, start, nullptr);
        EXPECT_EQ(std::vector<const void *>(eut.buffer, eut.buffer + eut.end), t.ev_edges);
        EXPECT_EQ(std::vector<const void *>(vt.buffer, vt.buffer + vt.end), t.ev_verts);
        ku_ptbl_free(&eut);
        ku_ptbl_free(&vt);
        // Two empty tables would compare equal, so this makes sure that the start reached
        // something; even s3 has its lone vertex.
        EXPECT_FALSE(t.verts.empty());
    }
    /* six corners, three hole vertices, the wire loop's vertex, the wire
     * edge's far end, the lone vertex and r2's third corner */
    EXPECT_EQ(tab_of(nmg_vertex_tabulate, &m->magic).size(), pts.size() + 4);
}
