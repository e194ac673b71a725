/* Shell clean-up and model-wide edits: cracks, spikes, collinear
 * vertices, loops into faces, planar repair, boxes, edge unbreaking and
 * real edges. */
#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "ku/log.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_loop.h"
#include "voziva/nmg_shell.h"

namespace {

using V = std::vector<struct vertex *>;

using nf::first_lu;
using nf::use_in;

} // namespace

class Clean : public NmgShellModel {
  protected:
    // Null entries of v are filled with the vertices made, while entries already set are reused.
    // Passing a vertex of an earlier face is how a test makes two faces share it.
    struct faceuse *poly(V &v, const std::vector<nf::P3> &pts)
    {
        return nf::face(s, v, pts, &tol);
    }
};

// Joining the two loops leaves one loop that runs along a bridge to the hole and back. Removing
// that bridge must split the loop again into an outer loop and a hole.
TEST_F(Clean, KeyholeBecomesOuterLoopAndHole)
{
    V ov(4, nullptr), hv(4, nullptr);
    struct faceuse *fu = poly(ov, { { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } });
    // The hole's points run clockwise, against the outer loop, as its OT_OPPOSITE orientation
    // requires.
    struct loopuse *hole = nf::add_loop(
        s, fu, hv, { { 1, 1, 0 }, { 1, 3, 0 }, { 3, 3, 0 }, { 3, 1, 0 } }, OT_OPPOSITE, &tol);
    nmg_join_2loops(use_in(first_lu(fu), ov[0]), use_in(hole, hv[0]));
    ASSERT_EQ(nf::count(&fu->lu_hd), 1u);
    // A result of 0 says the shell still holds something; the spike test below gets 1 for a shell
    // left empty.
    EXPECT_EQ(nmg_kill_cracks(s), 0);
    check("keyhole");
    ASSERT_EQ(nf::count(&fu->lu_hd), 2u);
    EXPECT_TRUE(nf::orientations_agree(fu));
    // The outer square is 4 x 4 and the hole 2 x 2, so 16 - 4 = 12. A hole with the wrong
    // orientation would not be subtracted.
    EXPECT_DOUBLE_EQ(nf::face_area(fu), 12.0);
    size_t n4 = 0;
    struct loopuse *lu;
    // Four edges in both loops shows that neither kept a piece of the bridge.
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd) n4 += nf::count(&lu->down_hd) == 4;
    EXPECT_EQ(n4, 2u);
}

TEST_F(Clean, SpikesGoAndSpikeOnlyShellEmpties)
{
    V p(5, nullptr);
    std::vector<nf::P3> pts = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { -1, -1, 0 } };
    // The loop leaves corner 0 for the point (-1, -1, 0), comes straight back and then goes round
    // the square: six edges, of which two form the spike.
    struct faceuse *fu = nf::face_ids(s, p, { 0, 4, 0, 1, 2, 3 }, pts, &tol);
    EXPECT_EQ(nmg_kill_cracks(s), 0);
    check("spike");
    EXPECT_EQ(nf::count(&first_lu(fu)->down_hd), 4u);
    EXPECT_DOUBLE_EQ(nf::face_area(fu), 1.0);
    // The square has to go first, or the shell would not be empty once the next face collapses.
    nmg_kfu(fu);
    V q(3, nullptr);
    std::vector<nf::P3> qp = { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } };
    // The path 0, 1, 2, 1 goes out along a line and returns over the same edges, so it encloses
    // nothing and the whole face disappears.
    nf::face_ids(s, q, { 0, 1, 2, 1 }, qp, &tol);
    EXPECT_EQ(nmg_kill_cracks(s), 1);
}

TEST_F(Clean, CollinearVertexRemoved)
{
    V v(5, nullptr);
    struct faceuse *fu =
        poly(v, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0.5, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    // The result counts the vertices removed: (1, 0.5, 0) lies midway on the side from (1, 0, 0)
    // to (1, 1, 0). The second call below finds nothing more to do.
    EXPECT_EQ(nmg_simplify_shell_edges(s, &tol), 1);
    check("collinear");
    EXPECT_EQ(nf::count(&first_lu(fu)->down_hd), 4u);
    EXPECT_DOUBLE_EQ(nf::face_area(fu), 1.0);
    EXPECT_EQ(nmg_simplify_shell_edges(s, &tol), 0);
}

TEST_F(Clean, SharedCollinearVertexStays)
{
    V v(5, nullptr);
    poly(v, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0.5, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    /* a neighbour through the mid-side vertex on another edge */
    V w = { v[2], nullptr, nullptr };
    poly(w, { { 1, 0.5, 0 }, { 2, 0, 0 }, { 2, 1, 0 } });
    // The side is as straight as in the test before, but the triangle also has a corner at v[2].
    // Merging the two half sides would leave that corner against the middle of an edge, so the
    // vertex must stay.
    EXPECT_EQ(nmg_simplify_shell_edges(s, &tol), 0);
}

TEST_F(Clean, SplitLoopsIntoFaces)
{
    V a(4, nullptr), b(4, nullptr), h(4, nullptr);
    struct faceuse *fu = poly(a, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    struct loopuse *first = first_lu(fu);
    struct loopuse *second = nf::add_loop(
        s, fu, b, { { 5, 0, 0 }, { 9, 0, 0 }, { 9, 4, 0 }, { 5, 4, 0 } }, OT_SAME, &tol);
    struct loopuse *hole = nf::add_loop(
        s, fu, h, { { 6, 1, 0 }, { 6, 3, 0 }, { 8, 3, 0 }, { 8, 1, 0 } }, OT_OPPOSITE, &tol);
    // One new face is made: the first outer loop moves out, and the second stays with the hole
    // that lies in it. That gives two faces, hence four faceuses.
    EXPECT_EQ(nmg_split_loops_into_faces(&s->l.magic, nullptr, &tol), 1);
    check("split");
    EXPECT_EQ(nf::count(&s->fu_hd), 4u);
    EXPECT_EQ(second->up.fu_p, fu);
    EXPECT_EQ(hole->up.fu_p, fu);
    EXPECT_NE(first->up.fu_p, fu);
    EXPECT_EQ(first->up.fu_p->orientation, OT_SAME);
    // Areas confirm that the hole stayed with the loop around it: 16 - 4 = 12 for the large square
    // and 1 for the small one.
    EXPECT_DOUBLE_EQ(nf::face_area(fu), 12.0);
    EXPECT_DOUBLE_EQ(nf::face_area(first->up.fu_p), 1.0);
    EXPECT_EQ(nmg_mk_new_face_from_loop(first), nullptr); /* its only outer loop */
}

TEST_F(Clean, MoveLoopBetweenFaces)
{
    V a(4, nullptr), b(3, nullptr), c(3, nullptr);
    struct faceuse *f1 = poly(a, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    struct faceuse *f2 = poly(b, { { 5, 0, 0 }, { 6, 0, 0 }, { 6, 1, 0 } });
    struct loopuse *extra =
        nf::add_loop(s, f2, c, { { 7, 0, 0 }, { 8, 0, 0 }, { 8, 1, 0 } }, OT_SAME, &tol);
    // The destination comes first and the source second. The loopuse goes to f1 and its mate to
    // f1's mate, so both sides of the face stay matched.
    EXPECT_EQ(nmg_move_lu_between_fus(f1, f2, extra), 0);
    check("moved");
    EXPECT_EQ(extra->up.fu_p, f1);
    EXPECT_EQ(extra->lumate_p->up.fu_p, f1->fumate_p);
    // With source and destination the same the call succeeds and leaves the loop where it is. The
    // call after it names f2, which no longer owns the loop, and is refused.
    EXPECT_EQ(nmg_move_lu_between_fus(f1, f1, extra), 0);
    EXPECT_EQ(fatal_of([&] { nmg_move_lu_between_fus(f1, f2, extra); }),
              "\tlu is not in src faceuse\n");
}

TEST_F(Clean, WarpedQuadsMadePlanar)
{
    /* a 4 x 4 grid of quadrilaterals, every other corner lifted */
    const int n = 4;
    V grid((n + 1) * (n + 1), nullptr);
    // Maps a grid corner to its place in the vertex array: with n = 4 there are five corners a
    // side, so (1, 2) is 7. Neighbouring cells name the same corner and so share its vertex.
    auto id = [&](int i, int j) { return i * (n + 1) + j; };
    std::vector<nf::P3> pts((n + 1) * (n + 1));
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++)
            pts[id(i, j)] = { (double)i, (double)j, ((i + j) % 2) ? 0.05 : 0.0 };
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            nf::face_ids(s, grid, { id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1) }, pts,
                         &tol);
    nmg_make_faces_within_tol(s, nullptr, &tol);
    check("planar");
    // Each of the 16 cells must become two triangles, 32 faces in all. The list holds two faceuses
    // per face, hence the halving.
    EXPECT_EQ(nf::count(&s->fu_hd) / 2, (size_t)(2 * n * n));
    struct faceuse *fu;
    double area = 0;
    KU_LIST_FOR(fu, struct faceuse, &s->fu_hd)
    {
        // Both uses of a face are in the list; taking one of them keeps the area from being
        // counted twice.
        if (fu->orientation != OT_SAME)
            continue;
        EXPECT_EQ(nmg_ck_fu_verts(fu, fu->f_p, &tol), 0);
        EXPECT_EQ(nf::count(&fu->lu_hd), 1u);
        area += nf::face_area(fu);
    }
    // The tilted triangles are slightly larger than their shadows: each is 0.5 * sqrt(1 + 2 * 0.05
    // * 0.05), which adds up to about 16.04 over 32 of them.
    EXPECT_NEAR(area, n * n, 0.05);
}

TEST_F(Clean, ReboundUnbreakAndRealEdges)
{
    V v(4, nullptr);
    struct faceuse *fu = poly(v, { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 3, 0 }, { 0, 3, 0 } });
    struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &first_lu(fu)->down_hd);
    if (!eu->g.magic_p)
        nmg_edge_g(eu);
    // Breaking the edge adds a vertex without a position. The far end is reached through the new
    // piece's mate, and the midpoint keeps the two halves in line, which is what allows them to be
    // joined again.
    struct edgeuse *piece = nmg_ebreak(nullptr, eu);
    const double *a = eu->vu_p->v_p->vg_p->coord, *b = piece->eumate_p->vu_p->v_p->vg_p->coord;
    point_t mid = { (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2 };
    nmg_vertex_gv(piece->vu_p->v_p, mid);
    EXPECT_EQ(nf::count(&first_lu(fu)->down_hd), 5u);
    // One break was made, so one is undone, and the loop goes from five edges back to four.
    EXPECT_EQ(nmg_unbreak_region_edges(&r->l.magic, nullptr), 1);
    check("unbroken");
    EXPECT_EQ(nf::count(&first_lu(fu)->down_hd), 4u);
    EXPECT_EQ(nmg_mark_edges_real(&s->l.magic, nullptr), 4);
    const struct edgeuse *e;
    KU_LIST_FOR(e, const struct edgeuse, &first_lu(fu)->down_hd) EXPECT_EQ(e->e_p->is_real, 1);
    nmg_rebound(m, &tol);
    // The rectangle reaches 2 in x and 3 in y, and the region, shell and face boxes must all have
    // been recomputed from the vertices.
    EXPECT_DOUBLE_EQ(r->ra_p->max_pt[1], 3.0);
    EXPECT_DOUBLE_EQ(s->sa_p->max_pt[0], 2.0);
    EXPECT_DOUBLE_EQ(fu->f_p->max_pt[1], 3.0);
}

namespace {

// Gathers each text passed to the log hook, so a test can count messages as well as look for one.
// The object must outlive its registration, so it is unhooked before it goes out of scope.
struct LogLines {
    std::vector<std::string> lines;
    static int hook(void *cd, const char *t)
    {
        static_cast<LogLines *>(cd)->lines.push_back(t);
        return 0;
    }
    size_t with(const std::string &s) const
    {
        // Counts the texts that contain s; a text with several matches counts once.
        size_t n = 0;
        for (auto &l : lines)
            n += l.find(s) != std::string::npos;
        return n;
    }
};

} // namespace

TEST_F(Clean, RegionSharingAVertexStays)
{
    V a(4, nullptr);
    poly(a, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    struct nmgregion *r2 = nmg_mrsv(m);
    struct shell *s2 = NMG_LIST_FIRST(struct shell, &r2->s_hd);
    V b = { a[1], nullptr, nullptr };
    nf::face(s2, b, { { 1, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 } }, &tol);
    // Counts the uses of the shared vertex that belong to the second region. The refusal must log
    // one message for each, so the expected number comes from the model and is not written in.
    size_t foreign = 0;
    const struct vertexuse *vu;
    KU_LIST_FOR(vu, const struct vertexuse, &a[1]->vu_hd)
    foreign += nmg_find_s_of_vu(vu)->r_p == r2;
    LogLines log;
    ku_log_add_hook(LogLines::hook, &log);
    struct model *nm = nmg_mk_model_from_region(r, 0, nullptr);
    ku_log_delete_hook(LogLines::hook, &log);
    EXPECT_EQ(nm, nullptr);
    EXPECT_EQ(log.with("has use in another region"), foreign);
    EXPECT_GT(foreign, 0u);
    // A refused region must stay in its old model, so both are still listed.
    EXPECT_EQ(nf::count(&m->r_hd), 2u);
    check("refused");
}

TEST_F(Clean, RegionIntoAModelOfItsOwn)
{
    V a(4, nullptr);
    poly(a, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    struct nmgregion *r2 = nmg_mrsv(m);
    int32_t idx = r->index;
    struct model *nm = nmg_mk_model_from_region(r, 0, nullptr);
    ASSERT_NE(nm, nullptr);
    EXPECT_EQ(r->m_p, nm);
    // With 0 as the second argument the region keeps its number, so the new model's maxindex has
    // to lie one past the highest index actually present.
    EXPECT_EQ(r->index, idx);
    EXPECT_EQ(nm->maxindex, nmg_find_max_index(nm) + 1);
    EXPECT_EQ(NMG_LIST_FIRST(struct nmgregion, &m->r_hd), r2);
    EXPECT_EQ(fatal_of([&] { nmg_vregion(nm); }), "");
    struct model *nm2 = nmg_mk_model_from_region(r2, 1, nullptr);
    ASSERT_NE(nm2, nullptr);
    EXPECT_EQ(fatal_of([&] { nmg_vregion(nm2); }), "");
    // Both regions have been moved, not copied, which leaves the old model empty. The test owns
    // the two new models and frees them.
    EXPECT_TRUE(ku_list_is_empty(&m->r_hd));
    nmg_km(nm);
    nmg_km(nm2);
}

TEST_F(Clean, DuplicateShellMapsBothWays)
{
    V a(4, nullptr);
    poly(a, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
    // The second square takes a[1] and a[2] from the first, so the two faces have the side at x =
    // 1 in common.
    V b = { a[1], nullptr, nullptr, a[2] };
    poly(b, { { 1, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 }, { 1, 1, 0 } });
    struct loopuse *wl = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    at(NMG_LIST_FIRST(struct vertexuse, &wl->down_hd)->v_p, 5, 5, 5);
    struct edgeuse *we = nmg_me(nullptr, nullptr, s);
    at(we->vu_p->v_p, 7, 0, 0);
    at(we->eumate_p->vu_p->v_p, 8, 0, 0);
    // The table is allocated by nmg_dup_shell() and freed at the end of the test. It is read by
    // index in both directions: a source's index gives its copy and a copy's index gives its
    // source.
    uint32_t **tbl = nullptr;
    struct shell *ns = nmg_dup_shell(s, &tbl, nullptr, &tol);
    EXPECT_EQ(nf::count(&ns->fu_hd), nf::count(&s->fu_hd));
    // The lone-vertex loop and the wire edge each have two uses, so two loopuses and two edgeuses
    // hang directly on the shell.
    EXPECT_EQ(nf::count(&ns->lu_hd), 2u);
    EXPECT_EQ(nf::count(&ns->eu_hd), 2u);
    /* glued: the copy's shared side carries both copied faces */
    size_t shared = 0;
    struct faceuse *fu;
    KU_LIST_FOR(fu, struct faceuse, &ns->fu_hd)
    {
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)
        shared += eu->radial_p != eu->eumate_p;
        // Goes from the copy to its source and back again, which must end at the same faceuse.
        EXPECT_EQ((struct faceuse *)tbl[((struct faceuse *)tbl[fu->index])->index], fu);
    }
    EXPECT_EQ(shared, 4u); /* one shared edgeuse in each of four faceuses */
    EXPECT_EQ((struct shell *)tbl[s->index], ns);
    EXPECT_EQ((struct shell *)tbl[ns->index], s);
    struct edgeuse *nwe = (struct edgeuse *)tbl[we->index];
    ASSERT_NE(nwe, nullptr);
    EXPECT_EQ(nwe->up.s_p, ns);
    EXPECT_EQ((struct edgeuse *)tbl[nwe->index], we);
    EXPECT_DOUBLE_EQ(nwe->eumate_p->vu_p->v_p->vg_p->coord[0], 8.0);
    nmg_free(tbl, "nmg_dup_shell trans_tbl");
    check("duplicated");
}
