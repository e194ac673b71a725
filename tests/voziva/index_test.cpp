/* Structure indices: renumbering against the walk order, the census
 * against the plain walk, the index of a record by magic, and merging. */
#include <map>
#include <set>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_rich.h"
#include "voziva/nmg_index.h"

namespace {

/* Use counters of the census, counted straight from the lists. */
struct Uses {
    // A face has two faceuses and both are walked, so the face counters count uses: one triangular
    // face gives 2 loops and 6 edgeuses.
    int face_edge_loops = 0, face_loop_edgeuses = 0, face_vertex_loops = 0;
    int wire_edge_loops = 0, wire_loop_edgeuses = 0, wire_edgeuses = 0, wire_vertex_loops = 0;
    int lone_vertex_shells = 0;
};

void count_lu(Uses &u, const struct loopuse *lu, bool face)
{
    // The first child tells the two kinds of loop apart. A vertex loop has one vertexuse and no
    // edgeuses, so it is finished here; walking it as edgeuses would misread the record.
    if (lu->down_hd.forw->magic == NMG_VERTEXUSE_MAGIC) {
        (face ? u.face_vertex_loops : u.wire_vertex_loops)++;
        return;
    }
    (face ? u.face_edge_loops : u.wire_edge_loops)++;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
    (face ? u.face_loop_edgeuses : u.wire_loop_edgeuses)++;
}

Uses uses_of(const struct model *m)
{
    Uses u;
    const struct nmgregion *r;
    KU_LIST_FOR(r, const struct nmgregion, &m->r_hd)
    {
        const struct shell *s;
        KU_LIST_FOR(s, const struct shell, &r->s_hd)
        {
            const struct faceuse *fu;
            KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
            {
                const struct loopuse *lu;
                // Loops under a faceuse are face loops; those hanging directly from the shell,
                // below, are wire loops.
                KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) count_lu(u, lu, true);
            }
            const struct loopuse *lu;
            KU_LIST_FOR(lu, const struct loopuse, &s->lu_hd) count_lu(u, lu, false);
            const struct edgeuse *eu;
            // Only edges directly on the shell count here. Edgeuses inside wire loops have their
            // own counter.
            KU_LIST_FOR(eu, const struct edgeuse, &s->eu_hd) u.wire_edgeuses++;
            if (s->vu_p)
                u.lone_vertex_shells++;
        }
    }
    return u;
}

/* Every record's index by kind, from the plain walk's record sets. */
std::map<const void *, int32_t> indices_of(const struct model *m)
{
    std::map<const void *, int32_t> out;
    // The census lists records by kind without the model itself, so callers that need every number
    // add m->index themselves.
    nw::Census c = nw::census(m);
    for (auto &k : c.kinds)
        for (const void *p : k.second)
            out[p] = nmg_index_of_struct((const uint32_t *)p);
    return out;
}

} // namespace

class Indices : public NmgModel {};

TEST_F(Indices, RenumberingARegionFollowsTheWalkOrder)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = rich::first_shell(r);
    m->index = 0;
    // A number out of step, so that the 1 expected below can only come from renumbering.
    r->index = 17;
    nmg_m_reindex(m, 0);
    EXPECT_EQ(m->index, 0);
    EXPECT_EQ(r->index, 1);
    EXPECT_EQ(s->index, 2);
    EXPECT_EQ(s->vu_p->index, 3);
    EXPECT_EQ(s->vu_p->v_p->index, 4);
    // maxindex is the next free number, one above the largest in use; nmg_find_max_index() walks
    // the model for the largest itself.
    EXPECT_EQ(m->maxindex, 5);
    EXPECT_EQ(nmg_find_max_index(m), 4);
    check("renumbered");
}

TEST_F(Indices, RenumberingClosesGapsAndRepeatsItself)
{
    rich::Parts parts = rich::build(m);
    /* a killed face leaves a gap */
    struct shell *s = parts.box;
    // The numbers of the killed records fall out of use while maxindex stays as it was, so the
    // model now has unused numbers below it.
    nmg_kfu(NMG_LIST_FIRST(struct faceuse, &s->fu_hd));
    long before = m->maxindex;
    nmg_m_reindex(m, 0);
    EXPECT_LT(m->maxindex, before);
    check("after renumbering");
    auto first = indices_of(m);
    std::set<int32_t> seen;
    for (auto &e : first)
        seen.insert(e.second);
    seen.insert(m->index);
    // Duplicates would make the set smaller. With maxindex distinct values, lowest 0 and highest
    // maxindex - 1, there can be neither gaps nor repeats.
    EXPECT_EQ((long)seen.size(), (long)m->maxindex) << "numbers are dense";
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), m->maxindex - 1);
    EXPECT_EQ(nmg_find_max_index(m), m->maxindex - 1);
    nmg_m_reindex(m, 0);
    // Renumbering an already dense model must give each record the number it had.
    EXPECT_EQ(indices_of(m), first);
    /* a face gets its number right after the first of its uses in the
     * shell's list */
    const struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &s->fu_hd);
    EXPECT_EQ(fu->f_p->index, fu->index + 1);
    EXPECT_GT(fu->fumate_p->index, fu->index);
}

TEST_F(Indices, RenumberingFromAnOffsetAndRefusingANegativeStart)
{
    rich::build(m);
    nmg_m_reindex(m, 100);
    EXPECT_EQ(m->index, 100);
    // With an offset, maxindex is still one above the largest number, so it is a bound and not a
    // count of records.
    EXPECT_EQ(nmg_find_max_index(m), m->maxindex - 1);
    nmg_m_reindex(m, 0);
    kt::LogCapture log;
    std::string msg;
    // The start value has to be tested before any number is written, since the check at the end
    // expects the model unchanged.
    EXPECT_TRUE(kt::raises_fatal([&] { nmg_m_reindex(m, -3); }, &msg));
    EXPECT_EQ(msg, "nmg_m_reindex() newindex < 0\n");
    EXPECT_NE(log.text.find("nmg_m_reindex() newindex(-3) < 0\n"), std::string::npos);
    check("negative start refused, model untouched");
}

TEST_F(Indices, IndexOfStructByMagic)
{
    rich::Parts parts = rich::build(m);
    // The magic of a list head does not belong to a numbered record, and the answer is -1. An
    // unknown magic gives -2 and a log line, as at the end of this test.
    EXPECT_EQ(nmg_index_of_struct(&parts.lone->s_hd.magic), -1);
    struct faceuse *fu = parts.holed;
    struct edgeuse *eu =
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd);
    // An edgeuse sits on two lists and has a magic in each link. The address of the second must
    // lead back to the same edgeuse, although it is not the start of the record.
    EXPECT_EQ(nmg_index_of_struct(&eu->l2.magic), eu->index);
    EXPECT_EQ(nmg_index_of_struct(&m->magic), m->index);
    /* every record of the plain walk gives its own index field */
    nw::Census c = nw::census(m);
    std::set<int32_t> seen;
    for (auto &k : c.kinds)
        for (const void *p : k.second)
            seen.insert(nmg_index_of_struct((const uint32_t *)p));
    EXPECT_EQ(seen, c.indices);
    /* a knot vector has no index */
    struct faceuse *nfu = NMG_LIST_FIRST(struct faceuse, &parts.nurbs->fu_hd);
    // The union member read below is valid only for a spline surface, so the test stops here if
    // the face has another kind of geometry.
    ASSERT_EQ(*nfu->f_p->g.magic_p, NMG_FACE_G_SNURB_MAGIC);
    kt::LogCapture log;
    EXPECT_EQ(nmg_index_of_struct(&nfu->f_p->g.snurb_p->u.magic), -2);
    EXPECT_NE(log.text.find("nmg_index_of_struct: magicp = "), std::string::npos);
}

TEST_F(Indices, CensusOfATriangle)
{
    struct shell *s = rich::first_shell(nmg_mrsv(m));
    struct vertex *v[3] = {};
    // Null entries ask for new vertices. The face also replaces the lone vertex of the shell,
    // hence 3 vertices and no lone vertex shell below.
    nmg_cface(s, v, 3);
    struct nmg_struct_counts c;
    uint32_t **tab = nmg_m_struct_count(&c, m);
    EXPECT_EQ(c.model, 1);
    EXPECT_EQ(c.nmgregion, 1);
    EXPECT_EQ(c.shell, 1);
    // Each side of the face has its own faceuse, its own loopuse and three edgeuses with a
    // vertexuse each, which doubles 1, 1, 3 and 3 to 2, 2, 6 and 6.
    EXPECT_EQ(c.faceuse, 2);
    EXPECT_EQ(c.face, 1);
    EXPECT_EQ(c.loopuse, 2);
    EXPECT_EQ(c.loop, 1);
    EXPECT_EQ(c.edgeuse, 6);
    EXPECT_EQ(c.edge, 3);
    EXPECT_EQ(c.vertexuse, 6);
    EXPECT_EQ(c.vertex, 3);
    // No coordinates were given, so the vertices have no geometry records.
    EXPECT_EQ(c.vertex_g, 0);
    EXPECT_EQ(c.face_edge_loops, 2);
    EXPECT_EQ(c.face_loop_edgeuses, 6);
    EXPECT_EQ(c.lone_vertex_shells, 0);
    EXPECT_EQ(c.maxindex_copy, m->maxindex);
    // The table is indexed by structure number and belongs to the caller, who frees it.
    EXPECT_EQ(tab[m->index], &m->magic);
    EXPECT_EQ(tab[s->index], &s->l.magic);
    nmg_free(tab, "test");
}

TEST_F(Indices, CensusAgreesWithThePlainWalk)
{
    rich::build(m);
    struct nmg_struct_counts c;
    uint32_t **tab = nmg_m_struct_count(&c, m);
    nw::Census w = nw::census(m);
    // Pairs the kind names of the plain walk with the counters. A new record kind needs a line
    // here, or its counter goes unchecked.
    const std::pair<const char *, int32_t> kinds[] = {
        { "region", c.nmgregion },
        { "region_a", c.nmgregion_a },
        { "shell", c.shell },
        { "shell_a", c.shell_a },
        { "faceuse", c.faceuse },
        { "face", c.face },
        { "face_g_plane", c.face_g_plane },
        { "face_g_snurb", c.face_g_snurb },
        { "loopuse", c.loopuse },
        { "loop", c.loop },
        { "loop_g", c.loop_g },
        { "edgeuse", c.edgeuse },
        { "edge", c.edge },
        { "edge_g_lseg", c.edge_g_lseg },
        { "edge_g_cnurb", c.edge_g_cnurb },
        { "vertexuse", c.vertexuse },
        { "vertexuse_a_plane", c.vertexuse_a_plane },
        { "vertexuse_a_cnurb", c.vertexuse_a_cnurb },
        { "vertex", c.vertex },
        { "vertex_g", c.vertex_g },
    };
    for (auto &k : kinds) {
        EXPECT_EQ((size_t)k.second, w.count(k.first)) << k.first;
        // Two zeros would agree without proving anything, so the rich model must contain at least
        // one record of each kind.
        EXPECT_GT(k.second, 0) << k.first << " missing from the rich model";
    }
    EXPECT_EQ(c.model, 1);
    Uses u = uses_of(m);
    EXPECT_EQ(c.face_edge_loops, u.face_edge_loops);
    EXPECT_EQ(c.face_loop_edgeuses, u.face_loop_edgeuses);
    EXPECT_EQ(c.face_vertex_loops, u.face_vertex_loops);
    EXPECT_EQ(c.wire_edge_loops, u.wire_edge_loops);
    EXPECT_EQ(c.wire_loop_edgeuses, u.wire_loop_edgeuses);
    EXPECT_EQ(c.wire_edgeuses, u.wire_edgeuses);
    EXPECT_EQ(c.wire_vertex_loops, u.wire_vertex_loops);
    EXPECT_EQ(c.lone_vertex_shells, 1);
    EXPECT_GT(c.wire_edge_loops, 0);
    EXPECT_GT(c.wire_vertex_loops, 0);
    /* the table sends every index to its record */
    for (auto &k : w.kinds)
        for (const void *p : k.second)
            EXPECT_EQ(tab[nmg_index_of_struct((const uint32_t *)p)], p) << k.first;
    nmg_free(tab, "test");
}

TEST_F(Indices, CensusRefusesIndicesOutsideItsTable)
{
    rich::build(m);
    struct nmgregion *r = NMG_LIST_FIRST(struct nmgregion, &m->r_hd);
    // Kept so that the region can be restored before the marking step below.
    int32_t keep = r->index;
    struct nmg_struct_counts c;
    std::string msg;
    kt::LogCapture log;
    r->index = m->maxindex + 1;
    // The call is expected to raise; nmg_free() runs only if it returns a table after all.
    EXPECT_TRUE(kt::raises_fatal([&] { nmg_free(nmg_m_struct_count(&c, m), "t"); }, &msg));
    EXPECT_EQ(msg, "nmg_m_struct_count index overflow\n");
    // The lower side of the range: a negative index must be caught before it is used as a table
    // position.
    r->index = -5;
    EXPECT_TRUE(kt::raises_fatal([&] { nmg_free(nmg_m_struct_count(&c, m), "t"); }, &msg));
    EXPECT_EQ(msg, "nmg_m_struct_count index overflow\n");
    EXPECT_NE(log.text.find("has index -5, m->maxindex="), std::string::npos) << log.text;
    r->index = keep;
    /* every record still marked */
    nmg_m_set_high_bit(m);
    // With the high bit set, a signed 32-bit index reads as negative, so the census refuses a
    // model whose marks have not been cleared.
    EXPECT_LT(r->index, 0);
    EXPECT_LT(m->index, 0);
    EXPECT_TRUE(kt::raises_fatal([&] { nmg_free(nmg_m_struct_count(&c, m), "t"); }, &msg));
    // Renumbering writes fresh numbers over the marks, which makes the model usable again.
    nmg_m_reindex(m, 0);
    EXPECT_GE(r->index, 0);
    check("renumbered after the refusals");
}

TEST_F(Indices, MergingAModelWithItselfOnlyRenumbers)
{
    rich::build(m);
    int regions = 0;
    struct nmgregion *r;
    KU_LIST_FOR(r, struct nmgregion, &m->r_hd) regions++;
    // Puts maxindex 50 too high, so the test can see that the self merge renumbers.
    m->maxindex += 50;
    nmg_merge_models(m, m);
    EXPECT_EQ(nmg_find_max_index(m), m->maxindex - 1);
    int after = 0;
    KU_LIST_FOR(r, struct nmgregion, &m->r_hd) after++;
    // The regions must be neither duplicated nor lost when source and target are the same list.
    EXPECT_EQ(after, regions);
    check("self merge");
}

TEST_F(Indices, MergingMovesTheRegionsAndNumbersThemAfter)
{
    rich::build(m);
    struct model *m2 = nmg_mm();
    rich::build(m2);
    // Gives m2 a manifolds table, so the merge meets a source model that owns one.
    m2->manifolds = (char *)nmg_calloc(4, 1, "manifolds table");
    std::vector<struct nmgregion *> order;
    struct nmgregion *r;
    // The expected order, those of m and then those of m2, and both censuses are taken before the
    // merge, as m2 is not to be used after it.
    KU_LIST_FOR(r, struct nmgregion, &m->r_hd) order.push_back(r);
    KU_LIST_FOR(r, struct nmgregion, &m2->r_hd) order.push_back(r);
    nw::Census c1 = nw::census(m), c2 = nw::census(m2);
    nmg_m_reindex(m, 0);
    // First number handed to the records of m2, and it goes to the model record of m2. If m used 0
    // to 9, that model gets 10 and its regions start at 11.
    int32_t old_max = m->maxindex;
    nmg_merge_models(m, m2);
    std::vector<struct nmgregion *> got;
    KU_LIST_FOR(r, struct nmgregion, &m->r_hd)
    {
        got.push_back(r);
        // Moving the list is not enough: each region's pointer to its model has to be changed to
        // m.
        EXPECT_EQ(r->m_p, m);
    }
    EXPECT_EQ(got, order);
    check("merged");
    auto idx = indices_of(m);
    // The model record of m2 does not come along, so its number stays unused. The merged numbering
    // therefore has one gap, while maxindex is still one above the largest.
    for (auto &e : idx)
        EXPECT_NE(e.second, old_max) << "m2's model number is free";
    EXPECT_EQ(nmg_find_max_index(m), m->maxindex - 1);
    nw::Census c = nw::census(m);
    for (auto &k : c.kinds)
        EXPECT_EQ(c.count(k.first), c1.count(k.first) + c2.count(k.first)) << k.first;
}
