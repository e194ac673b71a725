/* Copies: faces and loops duplicated with the make operations, checked
 * against their sources' coordinates, planes and orientations, and clones
 * of whole models compared record by record, link by link, in list order,
 * with the source. */
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_rich.h"
#include "voziva/nmg_copy.h"
#include "voziva/nmg_index.h"

namespace {

/* Compares a clone with its source: each record pair has one index and
 * kind, and every link leads to records of equal indices; lists run in
 * the same order.  Collects the clone's records to show nothing is
 * shared. */
struct Same {
    // Holds the first difference found, and stays empty when the two models match.
    std::string fault;
    // Records visited on each side. model() compares the two sets at the end to show that no
    // record belongs to both.
    std::set<const void *> src, dst;

    void fail(const std::string &why)
    {
        // Later faults often follow from the first, so the first is the one kept.
        if (fault.empty())
            fault = why;
    }
    static int32_t ix(const void *p)
    {
        // Null gets a value of its own, so a link that is null on one side is told apart from one
        // leading to an ordinary index.
        return p ? nmg_index_of_struct((const uint32_t *)p) : -100;
    }
    // Takes a pair of records as visited: both null is fine, one null is a fault, otherwise both
    // are added to the sets and their kinds and indices compared. Kind is read from the magic
    // number at the start of the record.
    void rec(const void *a, const void *b, const char *what)
    {
        if (!a || !b) {
            if (a != b)
                fail(std::string(what) + ": one side null");
            return;
        }
        src.insert(a);
        dst.insert(b);
        if (*(const uint32_t *)a != *(const uint32_t *)b)
            fail(std::string(what) + ": kinds differ");
        if (ix(a) != ix(b))
            fail(std::string(what) + ": indices differ");
    }
    // Compares where two pointers lead without visiting the records. Parents, mates and radials go
    // through here, since following them would send the walk round in circles.
    void link(const void *a, const void *b, const char *what)
    {
        if (ix(a) != ix(b))
            fail(std::string(what) + " leads elsewhere");
    }
    template <class T, class F> void list(const struct ku_list *ha, const struct ku_list *hb, F f)
    {
        // Walks both lists in step, so members are paired by position and a different order shows
        // up as different indices. The casts rely on the list links standing at the start of T.
        const struct ku_list *a = ha->forw, *b = hb->forw;
        for (; a != ha && b != hb; a = a->forw, b = b->forw)
            f((const T *)a, (const T *)b);
        // Unless both walks are back at their heads, one list was longer.
        if (a != ha || b != hb)
            fail("list lengths differ");
    }
    void arrays(const fastf_t *a, const fastf_t *b, long n, const char *what)
    {
        // Equal values are not enough: the clone must have storage of its own, so equal pointers
        // fail before the contents are looked at.
        if (a == b)
            fail(std::string(what) + " shared");
        for (long i = 0; a && b && i < n; i++)
            if (a[i] != b[i])
                fail(std::string(what) + " differ");
    }
    /* A use list of a vertex or geometry: same members in the same order. */
    void use_order(const struct ku_list *ha, const struct ku_list *hb, size_t offset)
    {
        const struct ku_list *a = ha->forw, *b = hb->forw;
        // The links may lie inside the record, so offset is taken off to get back to its start. It
        // is 0 where the links come first and offsetof(struct edgeuse, l2) for the edgeuses of an
        // edge geometry.
        for (; a != ha && b != hb; a = a->forw, b = b->forw)
            link((const char *)a - offset, (const char *)b - offset, "use list");
        if (a != ha || b != hb)
            fail("use list lengths differ");
    }
    void vu(const struct vertexuse *a, const struct vertexuse *b)
    {
        rec(a, b, "vertexuse");
        if (!a || !b)
            return;
        link(a->up.magic_p, b->up.magic_p, "vu up");
        rec(a->v_p, b->v_p, "vertex");
        // One vertex may be used by several loops, and the order of its uses has to survive the
        // copying too.
        use_order(&a->v_p->vu_hd, &b->v_p->vu_hd, 0);
        rec(a->v_p->vg_p, b->v_p->vg_p, "vertex_g");
        // Coordinates are compared exactly, as a copy has no reason to round.
        if (a->v_p->vg_p && b->v_p->vg_p && !KN_VEQUAL(a->v_p->vg_p->coord, b->v_p->vg_p->coord))
            fail("coordinates differ");
        rec(a->a.magic_p, b->a.magic_p, "attribute");
    }
    void eu(const struct edgeuse *a, const struct edgeuse *b)
    {
        rec(a, b, "edgeuse");
        if (a->orientation != b->orientation)
            fail("edgeuse orientation");
        link(a->up.magic_p, b->up.magic_p, "eu up");
        link(a->eumate_p, b->eumate_p, "eu mate");
        link(a->radial_p, b->radial_p, "eu radial");
        rec(a->e_p, b->e_p, "edge");
        // The edge points back at one of its edgeuses, and the clone must have picked the matching
        // one.
        link(a->e_p->eu_p, b->e_p->eu_p, "edge eu_p");
        if (a->e_p->is_real != b->e_p->is_real)
            fail("is_real");
        rec(a->g.magic_p, b->g.magic_p, "edge geometry");
        if (a->g.magic_p && b->g.magic_p) {
            // The list of users is reached through lseg_p for both kinds of geometry, before the
            // kind is looked at.
            use_order(&a->g.lseg_p->eu_hd2, &b->g.lseg_p->eu_hd2, offsetof(struct edgeuse, l2));
            if (*a->g.magic_p == NMG_EDGE_G_CNURB_MAGIC) {
                const struct edge_g_cnurb *ga = a->g.cnurb_p, *gb = b->g.cnurb_p;
                // pt_type shifted right by 5 is the number of values per control point, so c_size
                // times that is the length of the array.
                arrays(ga->k.knots, gb->k.knots, ga->k.k_size, "curve knots");
                arrays(ga->ctl_points, gb->ctl_points, (long)ga->c_size * (ga->pt_type >> 5),
                       "curve points");
            }
        }
        vu(a->vu_p, b->vu_p);
    }
    void lu(const struct loopuse *a, const struct loopuse *b)
    {
        rec(a, b, "loopuse");
        if (a->orientation != b->orientation)
            fail("loopuse orientation");
        link(a->up.magic_p, b->up.magic_p, "lu up");
        link(a->lumate_p, b->lumate_p, "lu mate");
        rec(a->l_p, b->l_p, "loop");
        link(a->l_p->lu_p, b->l_p->lu_p, "loop lu_p");
        rec(a->l_p->lg_p, b->l_p->lg_p, "loop_g");
        // A loop holds either a ring of edgeuses or a single vertexuse, told apart by the magic
        // number of what down_hd points to. The vertexuse is no ring member, so it can't be walked
        // with list().
        if (a->down_hd.forw->magic == NMG_VERTEXUSE_MAGIC) {
            // In the vertex form the back pointer must be null in the clone.
            if (b->down_hd.back != nullptr)
                fail("vertex loop form");
            vu((const struct vertexuse *)a->down_hd.forw,
               (const struct vertexuse *)b->down_hd.forw);
            return;
        }
        list<struct edgeuse>(&a->down_hd, &b->down_hd,
                             [&](const struct edgeuse *x, const struct edgeuse *y) { eu(x, y); });
    }
    void fu(const struct faceuse *a, const struct faceuse *b)
    {
        rec(a, b, "faceuse");
        if (a->orientation != b->orientation || a->flag != b->flag)
            fail("faceuse fields");
        link(a->fumate_p, b->fumate_p, "fu mate");
        rec(a->f_p, b->f_p, "face");
        link(a->f_p->fu_p, b->f_p->fu_p, "face fu_p");
        if (a->f_p->flip != b->f_p->flip)
            fail("flip");
        rec(a->f_p->g.magic_p, b->f_p->g.magic_p, "face geometry");
        // Planes hold four numbers to compare. Spline surfaces own arrays, which need the checks
        // for separate storage and equal contents as well.
        if (a->f_p->g.magic_p && *a->f_p->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
            for (int k = 0; k < 4; k++)
                if (a->f_p->g.plane_p->N[k] != b->f_p->g.plane_p->N[k])
                    fail("plane differs");
            use_order(&a->f_p->g.plane_p->f_hd, &b->f_p->g.plane_p->f_hd, 0);
        } else if (a->f_p->g.magic_p) {
            const struct face_g_snurb *ga = a->f_p->g.snurb_p, *gb = b->f_p->g.snurb_p;
            arrays(ga->u.knots, gb->u.knots, ga->u.k_size, "u knots");
            arrays(ga->v.knots, gb->v.knots, ga->v.k_size, "v knots");
            // The array holds rows times columns times values per point: 2 x 2 points of three
            // values make 12.
            arrays(ga->ctl_points, gb->ctl_points,
                   (long)ga->s_size[0] * ga->s_size[1] * (ga->pt_type >> 5), "surface points");
            use_order(&ga->f_hd, &gb->f_hd, 0);
        }
        list<struct loopuse>(&a->lu_hd, &b->lu_hd,
                             [&](const struct loopuse *x, const struct loopuse *y) { lu(x, y); });
    }
    void shell(const struct shell *a, const struct shell *b)
    {
        rec(a, b, "shell");
        link(a->r_p, b->r_p, "shell region");
        rec(a->sa_p, b->sa_p, "shell_a");
        list<struct faceuse>(&a->fu_hd, &b->fu_hd,
                             [&](const struct faceuse *x, const struct faceuse *y) { fu(x, y); });
        list<struct loopuse>(&a->lu_hd, &b->lu_hd,
                             [&](const struct loopuse *x, const struct loopuse *y) { lu(x, y); });
        list<struct edgeuse>(&a->eu_hd, &b->eu_hd,
                             [&](const struct edgeuse *x, const struct edgeuse *y) { eu(x, y); });
        // The shell's single vertexuse is optional. When one side has it and the other doesn't,
        // vu() reports that and returns.
        if (a->vu_p || b->vu_p)
            vu(a->vu_p, b->vu_p);
    }
    void model(const struct model *a, const struct model *b)
    {
        rec(a, b, "model");
        if (a->maxindex != b->maxindex)
            fail("maxindex");
        list<struct nmgregion>(&a->r_hd, &b->r_hd,
                               [&](const struct nmgregion *x, const struct nmgregion *y) {
                                   rec(x, y, "region");
                                   rec(x->ra_p, y->ra_p, "region_a");
                                   // Compared by address, because the source model has the same
                                   // index as its clone and link() could not tell them apart.
                                   if (y->m_p != b)
                                       fail("region model");
                                   list<struct shell>(&x->s_hd, &y->s_hd,
                                                      [&](const struct shell *p,
                                                          const struct shell *q) { shell(p, q); });
                               });
        // Runs last, when both sets are complete.
        for (const void *p : dst)
            if (src.count(p))
                fail("a record is shared");
    }
};

struct loopuse *first_lu(const struct faceuse *fu)
{
    return NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
}

std::vector<const fastf_t *> loop_points(const struct loopuse *lu)
{
    // Returns pointers to the vertices' own coordinates in loop order, so they are valid for as
    // long as the model is.
    std::vector<const fastf_t *> out;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) out.push_back(eu->vu_p->v_p->vg_p->coord);
    return out;
}

/* The plane fu sees. */
void seen(plane_t pl, const struct faceuse *fu)
{
    // The stored plane is reversed for an opposite use and reversed again for a flipped face, so
    // the sign is -1 when exactly one of the two holds. An opposite use of a flipped face sees N
    // as stored.
    double sign = ((fu->orientation != OT_SAME) != (fu->f_p->flip != 0)) ? -1.0 : 1.0;
    for (int k = 0; k < 4; k++)
        pl[k] = sign * fu->f_p->g.plane_p->N[k];
}

/* Uses round an edge. */
int pairs_of(const struct edge *e)
{
    int n = 0;
    const struct edgeuse *eu = e->eu_p;
    do {
        n++;
        // Crossing to the mate and then to its radial reaches the next pair of uses round the
        // edge, so an edge shared by three faces gives 3. The limit of 100 ends the walk if the
        // ring never returns to its start.
        eu = eu->eumate_p->radial_p;
    } while (eu != e->eu_p && n < 100);
    return n;
}

} // namespace

class Clone : public NmgModel {};

TEST_F(Clone, IsAnExactCopySharingNothing)
{
    rich::build(m);
    nmg_m_reindex(m, 0);
    // The gap of 7 tells a copied maxindex from one recomputed out of the highest index present.
    m->maxindex += 7; /* numbering continues past the copied records */
    struct model *c = nmg_clone_model(m);
    EXPECT_EQ(c->maxindex, m->maxindex);
    EXPECT_EQ(c->manifolds, nullptr);
    Same s;
    s.model(m, c);
    EXPECT_EQ(s.fault, "");
    nw::Census a = nw::census(m), b = nw::census(c);
    // The census walks the clone on its own, which confirms its structure and counts without
    // relying on the pairwise comparison.
    EXPECT_EQ(b.fault, "");
    for (auto &k : a.kinds)
        EXPECT_EQ(b.count(k.first), a.count(k.first)) << k.first;
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(a.arrays, b.arrays);
    EXPECT_EQ(fatal_of([&] { nmg_vregion(c); }), "");
    /* the comparison has teeth: a moved vertex or a reordered list shows */
    struct vertex *v = (struct vertex *)*b.kinds["vertex"].begin();
    v->vg_p->coord[0] += 1;
    // A new object is needed for each comparison, since fault keeps its first message and the sets
    // grow.
    Same moved;
    moved.model(m, c);
    EXPECT_EQ(moved.fault, "coordinates differ");
    // The vertex is put back so that the next fault can come from the changed order alone.
    v->vg_p->coord[0] -= 1;
    struct nmgregion *r = NMG_LIST_FIRST(struct nmgregion, &c->r_hd);
    // Taking the first region out and inserting it elsewhere in the same list keeps the records
    // unchanged and alters just their order.
    ku_list_dequeue(&r->l);
    ku_list_insert(&c->r_hd, &r->l);
    Same reordered;
    reordered.model(m, c);
    EXPECT_NE(reordered.fault, "");
    nmg_km(c);
    // Freeing the clone must leave the source whole, which would fail if the two had memory in
    // common.
    check("source after the clone is gone");
}

TEST_F(Clone, OutlivesItsSourceAndKeepsAFanOnOneEdge)
{
    rich::Parts p = rich::build(m);
    const struct faceuse *ffu = NMG_LIST_FIRST(struct faceuse, &p.fan->fu_hd);
    const struct edgeuse *shared = nullptr;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &first_lu(ffu)->down_hd)
    if (pairs_of(eu->e_p) == 3)
        shared = eu;
    ASSERT_NE(shared, nullptr);
    // Saved as a number because the edge itself is freed with the source. The clone keeps the same
    // indices, so this finds its counterpart.
    int32_t edge_index = shared->e_p->index;
    struct model *c = nmg_clone_model(m);
    struct nmg_struct_counts before;
    // The counts are what matter here; the table returned with them is freed at once.
    nmg_free(nmg_m_struct_count(&before, m), "t");
    /* end the source: the clone stands alone */
    nmg_km(m);
    // The fixture's model has been freed, so m gets a fresh one for the fixture to go on with.
    m = nmg_mm();
    EXPECT_EQ(fatal_of([&] { nmg_vregion(c); }), "");
    EXPECT_EQ(nw::census(c).fault, "");
    struct nmg_struct_counts after;
    // The table is subscripted by index, which leads straight to the clone of the shared edge.
    uint32_t **tab = nmg_m_struct_count(&after, c);
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
    const struct edge *ce = (const struct edge *)tab[edge_index];
    ASSERT_EQ(ce->magic, NMG_EDGE_MAGIC);
    EXPECT_EQ(pairs_of(ce), 3);
    nmg_free(tab, "t");
    nmg_km(c);
}

TEST_F(Clone, RefusesIndicesOutsideItsArray)
{
    rich::Parts p = rich::build(m);
    int32_t keep = p.box->index;
    // Valid indices run from 0 to maxindex - 1, so the two values tried are the first one past the
    // end and a negative one.
    for (int32_t bad : { m->maxindex, -4 }) {
        p.box->index = bad;
        kt::LogCapture log;
        EXPECT_EQ(fatal_of([&] { nmg_clone_model(m); }), "nmg_clone_model index overflow\n");
        EXPECT_NE(log.text.find("nmg_clone_model: indices"), std::string::npos);
    }
    // The true index is restored before check() goes over the model.
    p.box->index = keep;
    check("nothing made");
}

class Dup : public NmgModel {
  protected:
    // Copies go from s into t. The two shells lie in different regions of one model.
    struct shell *s = nullptr, *t = nullptr;
    void SetUp() override
    {
        NmgModel::SetUp();
        s = rich::first_shell(nmg_mrsv(m));
        t = rich::first_shell(nmg_mrsv(m));
    }
    // Makes a 2 x 2 square at z = 1 starting at x0. With orient_hole set it also gets a hole of
    // side 0.5, whose points run the opposite way round.
    struct faceuse *square(double x0, int orient_hole)
    {
        struct vertex *v[4] = {};
        struct faceuse *fu = nmg_add_loop_to_face(s, nullptr, v, 4, OT_SAME);
        const double c[4][2] = { { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 } };
        for (int i = 0; i < 4; i++)
            at(v[i], x0 + c[i][0], c[i][1], 1);
        if (orient_hole) {
            struct vertex *h[4] = {};
            nmg_add_loop_to_face(s, fu, h, 4, OT_OPPOSITE);
            const double d[4][2] = { { 0.5, 0.5 }, { 0.5, 1 }, { 1, 1 }, { 1, 0.5 } };
            for (int i = 0; i < 4; i++)
                at(h[i], x0 + d[i][0], d[i][1], 1);
        }
        // The plane is worked out from the vertices, so it has to wait until they have their
        // positions.
        nmg_calc_face_g(fu, nullptr);
        return fu;
    }
};

TEST_F(Dup, SquareGetsNewVerticesAtTheSamePointsAndItsPlane)
{
    struct faceuse *fu = square(0, 0);
    struct faceuse *nfu = nmg_dup_face(fu, t);
    check("duplicated");
    EXPECT_EQ(nfu->s_p, t);
    EXPECT_EQ(nfu->orientation, fu->orientation);
    EXPECT_EQ(nfu->fumate_p->orientation, fu->fumate_p->orientation);
    auto a = loop_points(first_lu(fu)), b = loop_points(first_lu(nfu));
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    std::set<const struct vertex *> va, vb;
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &first_lu(fu)->down_hd) va.insert(eu->vu_p->v_p);
    KU_LIST_FOR(eu, const struct edgeuse, &first_lu(nfu)->down_hd)
    {
        vb.insert(eu->vu_p->v_p);
        EXPECT_NE(eu->e_p, nullptr);
        // The copy must come with edge geometry: a line on each edge.
        ASSERT_NE(eu->g.magic_p, nullptr);
        EXPECT_EQ(*eu->g.magic_p, NMG_EDGE_G_LSEG_MAGIC);
    }
    EXPECT_EQ(vb.size(), 4u);
    for (auto *v : vb)
        EXPECT_EQ(va.count(v), 0u);
    for (size_t i = 0; i < 4; i++)
        EXPECT_TRUE(KN_VEQUAL(a[i], b[i])) << i;
    plane_t pa, pb;
    seen(pa, fu);
    seen(pb, nfu);
    // Compared exactly, and as each faceuse sees it, so a copy may store the plane reversed so
    // long as its flip makes up for it.
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(pa[k], pb[k]);
}

TEST_F(Dup, HoleStaysOppositeAndTheMateSeesTheSamePlane)
{
    struct faceuse *fu = square(0, 1);
    // Copying from the mate as well makes sure the result follows the faceuse passed in and is not
    // always built from the OT_SAME side.
    for (struct faceuse *src : { fu, fu->fumate_p }) {
        struct faceuse *nfu = nmg_dup_face(src, t);
        check("duplicated");
        EXPECT_EQ(nfu->orientation, src->orientation);
        const struct loopuse *la = first_lu(src), *lb = first_lu(nfu);
        // Two steps from the first loop lead back to the list head, so the copy has exactly two
        // loops.
        ASSERT_EQ(lb->l.forw->forw, &nfu->lu_hd);
        EXPECT_EQ(la->orientation, lb->orientation);
        const struct loopuse *ha = (const struct loopuse *)la->l.forw,
                             *hb = (const struct loopuse *)lb->l.forw;
        EXPECT_EQ(hb->orientation, ha->orientation);
        EXPECT_EQ(hb->lumate_p->orientation, ha->lumate_p->orientation);
        plane_t pa, pb;
        seen(pa, src);
        seen(pb, nfu);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(pa[k], pb[k]) << "source orientation " << src->orientation;
    }
    int holes = 0;
    const struct faceuse *f;
    KU_LIST_FOR(f, const struct faceuse, &t->fu_hd)
    {
        const struct loopuse *lu;
        KU_LIST_FOR(lu, const struct loopuse, &f->lu_hd) holes += lu->orientation == OT_OPPOSITE;
    }
    // Each copy is a pair of faceuses and each of those has one OT_OPPOSITE loop, so 2 x 2 = 4.
    EXPECT_EQ(holes, 4) << "two copies, a hole in each faceuse";
}

TEST_F(Dup, FaceOnASurfaceIntoAnotherModelHasItsOwnArrays)
{
    struct model *m2 = nmg_mm();
    struct shell *s2 = rich::first_shell(nmg_mrsv(m2));
    struct vertex *v[3] = {};
    struct faceuse *src = nmg_cface(s2, v, 3);
    for (int i = 0; i < 3; i++)
        at(v[i], i, i * i, 0);
    // Order 2 with two points each way needs 2 + 2 = 4 knots each way. The point type asks for
    // three values, so the arrays filled below have 4 knots in u and v and 2 x 2 x 3 = 12 control
    // values.
    nmg_face_g_snurb(src, 2, 2, 4, 4, nullptr, nullptr, 2, 2, (3 << 5) | (2 << 1), nullptr);
    struct face_g_snurb *a = src->f_p->g.snurb_p;
    for (int i = 0; i < 4; i++)
        a->u.knots[i] = a->v.knots[i] = i < 2 ? 0.0 : 1.0;
    for (int i = 0; i < 12; i++)
        a->ctl_points[i] = i;
    struct faceuse *nfu = nmg_dup_face(src, t);
    ASSERT_EQ(*nfu->f_p->g.magic_p, NMG_FACE_G_SNURB_MAGIC);
    const struct face_g_snurb *b = nfu->f_p->g.snurb_p;
    // The values must match while the addresses differ, or freeing one model would take the
    // other's arrays with it.
    EXPECT_NE(a->ctl_points, b->ctl_points);
    EXPECT_NE(a->u.knots, b->u.knots);
    EXPECT_EQ(b->pt_type, a->pt_type);
    EXPECT_EQ(b->s_size[0], 2);
    EXPECT_EQ(b->s_size[1], 2);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(a->ctl_points[i], b->ctl_points[i]);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(a->v.knots[i], b->v.knots[i]);
    EXPECT_EQ(nfu->orientation, OT_SAME);
    // The source model goes before the last check, so the copied face has to stand without it.
    nmg_km(m2);
    check("surface face duplicated");
}

TEST_F(Dup, LoopsThroughOneTableShareTheirTranslatedVertices)
{
    /* two squares sharing an edge */
    struct vertex *v[6] = {};
    // The squares name their corners by address, so v[1] and v[4], filled in by the first face,
    // are found set by the second and shared.
    struct vertex **q1[4] = { &v[0], &v[1], &v[4], &v[3] };
    struct vertex **q2[4] = { &v[1], &v[2], &v[5], &v[4] };
    struct faceuse *f1 = nmg_cmface(s, q1, 4);
    struct faceuse *f2 = nmg_cmface(s, q2, 4);
    // Lays the six vertices out as a grid three wide and two high: v[4] goes to (1, 1, 0).
    for (int i = 0; i < 6; i++)
        at(v[i], i % 3, i / 3, 0);
    // Entries are subscripted by the index of the source record. The size is taken before the
    // copies raise maxindex, and twice that value leaves room beyond the source's own indices.
    std::vector<uint32_t *> tbl(2 * (size_t)m->maxindex, nullptr);
    struct loopuse *n1 = nmg_dup_loop(first_lu(f1), &t->l.magic, tbl.data());
    struct loopuse *n2 = nmg_dup_loop(first_lu(f2), &t->l.magic, tbl.data());
    check("two loops through one table");
    std::set<const struct vertex *> made;
    for (const struct loopuse *lu : { n1, n2 }) {
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd) made.insert(eu->vu_p->v_p);
    }
    // The squares have eight corners between them and share two. Six vertices show that the second
    // copy took the shared ones from the table; with separate tables there would be eight.
    EXPECT_EQ(made.size(), 6u);
    for (int i = 0; i < 6; i++) {
        const struct vertex *nv = (const struct vertex *)tbl[v[i]->index];
        ASSERT_NE(nv, nullptr);
        EXPECT_TRUE(made.count(nv));
        EXPECT_TRUE(KN_VEQUAL(nv->vg_p->coord, v[i]->vg_p->coord));
    }
    const struct edgeuse *eu;
    KU_LIST_FOR(eu, const struct edgeuse, &first_lu(f2)->down_hd)
    {
        const struct edgeuse *neu = (const struct edgeuse *)tbl[eu->index];
        ASSERT_NE(neu, nullptr);
        EXPECT_EQ(neu->up.lu_p, n2);
        // Going to the copy and then to its vertex must end at the same place as going to the
        // vertex and then to its copy.
        EXPECT_EQ(neu->vu_p->v_p, (const struct vertex *)tbl[eu->vu_p->v_p->index]);
        EXPECT_NE(tbl[eu->e_p->index], nullptr);
    }
    /* without a table every vertex is new */
    struct loopuse *n3 = nmg_dup_loop(first_lu(f1), &t->l.magic, nullptr);
    KU_LIST_FOR(eu, const struct edgeuse, &n3->down_hd) EXPECT_FALSE(made.count(eu->vu_p->v_p));
    check("third loop");
}

TEST_F(Dup, VertexLoopOfATranslatedVertexIsReturned)
{
    struct loopuse *vl = nmg_mlv(&s->l.magic, nullptr, OT_UNSPEC);
    struct vertex *v = NMG_LIST_FIRST(struct vertexuse, &vl->down_hd)->v_p;
    at(v, 3, 4, 5);
    // One table serves both calls below: the first puts the new vertex in it and the second finds
    // it there.
    std::vector<uint32_t *> tbl(2 * (size_t)m->maxindex, nullptr);
    kt::LogCapture log;
    struct loopuse *a = nmg_dup_loop(vl, &t->l.magic, tbl.data());
    ASSERT_NE(a, nullptr);
    // The log message tells which branch ran, which the returned loop alone would not show.
    EXPECT_NE(log.text.find("nmg_dup_loop() new vertex in new model\n"), std::string::npos);
    struct vertex *nv = NMG_LIST_FIRST(struct vertexuse, &a->down_hd)->v_p;
    EXPECT_EQ((struct vertex *)tbl[v->index], nv);
    EXPECT_TRUE(KN_VEQUAL(nv->vg_p->coord, v->vg_p->coord));
    struct loopuse *b = nmg_dup_loop(vl, &t->l.magic, tbl.data());
    ASSERT_NE(b, nullptr) << "the loop made is handed back";
    EXPECT_NE(log.text.find("nmg_dup_loop() existing vertex in new model\n"), std::string::npos);
    EXPECT_EQ(b->up.s_p, t);
    // Both loops stand on the same new vertex, so the second call made a loop but no vertex.
    EXPECT_EQ(NMG_LIST_FIRST(struct vertexuse, &b->down_hd)->v_p, nv);
    /* and a face can be made of it */
    struct faceuse *fu = nmg_mf(b);
    EXPECT_EQ(first_lu(fu), b);
    check("vertex loops");
}
