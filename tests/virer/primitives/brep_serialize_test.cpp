// The B-rep row's prepared-state stream: a read restores every node,
// segment, flag, sorted-leaf order and trims-above list of the trees that
// were written (compared node by node, not through the writer); the bytes
// sit where the layout puts them; streams are a function of the trees
// (rewritten, or built on one and on several workers); versions, declined
// writes, and refusals of every prefix, of appended bytes, of damaged
// fields and of random changes, each leaving the record as it was; and,
// through the preparation cache, loads that trace as a fresh preparation
// and damaged entries that are prepared afresh and replaced.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brep_ray_test_util.h"
#include "brep_test_shapes.h"
#include "kt_fatal.h"
#include "ku/avs.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "prim_db_test_util.h"
#include "virer/cache.h"
#include "virer/cache_internal.h"
#include "virer/db5_update.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep_ray.h"
#include "virer_test_util.h"
#include "zovavo/mk_brep.h"

using namespace kon;

namespace {

/* ------------------------------------------------------------------ */
/* Shapes                                                             */

/* The plate of radius 8 with a hole of radius 3 (an inner loop). */
ON_Brep *washer()
{
    // The disc of radius 8 becomes face 0, and the circle of radius 3 is added to that same face
    // as a second loop, so the washer stays one face with two loops. It is the table's source of
    // inner-loop segments.
    ON_Brep *b = brepshape::disc_plate(0, 0, 8);
    ON_SimpleArray<ON_Curve *> hole;
    hole.Append(brepshape::circle_curve(0, 0, 3));
    b->NewPlanarFaceLoop(0, ON_BrepLoop::inner, hole, true);
    // The curve array holds plain pointers and does not delete them, and the loop was made with
    // its own copies of the curves (the last argument true), so the circle is released here.
    delete hole[0];
    // The iso flags are set last, when the hole's trims exist, so that they get theirs along with
    // the outer loop's.
    b->SetTrimIsoFlags();
    return b;
}

ON_Brep *triangle()
{
    return brepshape::polygon_plate(
        { ON_3dPoint(-5, -4, 0), ON_3dPoint(6, -3, 0), ON_3dPoint(1, 7, 0) });
}

/* A closed box whose vertex 0 moved off its edges: not valid, still a
   closed oriented manifold. */
ON_Brep *moved_vertex_box()
{
    ON_Brep *b = brepshape::box(1, 2, 3);
    // Only the vertex record changes; edges, trims and faces keep their geometry and their links.
    // That is why IsSolid still answers true while IsValid answers false, which the solid and
    // plate test asserts at its end.
    b->m_V[0].point = ON_3dPoint(0, 0, 50);
    return b;
}

// A named maker of a test B-rep. Each call of make gives a new B-rep that the caller owns; the
// tests put it in a unique_ptr at once. The field is a plain function pointer, so the lambdas in
// the table must not capture anything.
struct Shape {
    const char *name;
    ON_Brep *(*make)();
};

// The shapes are chosen as a set: TreesCoverTheFieldsTheStreamCarries fails when together they no
// longer reach each flag and list it looks for. "box", "patches" and "washer" are also looked up
// by name in StreamsAreAFunctionOfTheTrees, so a renamed row must be renamed there too.
const Shape kShapes[] = {
    { "box", [] { return brepshape::box(1, 2, 3); } },
    { "disc", [] { return brepshape::disc_plate(1, -2, 5, 0.3); } },
    { "washer", washer },
    { "notched",
      [] {
          // The fourth point (0, 1) lies well below the line y = 6 between its two neighbours, so
          // the outline has a corner that points inward.
          return brepshape::polygon_plate({ ON_3dPoint(-6, -6, 0), ON_3dPoint(6, -6, 0),
                                            ON_3dPoint(6, 6, 0), ON_3dPoint(0, 1, 0),
                                            ON_3dPoint(-6, 6, 0) },
                                          1, 3);
      } },
    { "sphere", [] { return brepshape::sphere(ON_3dPoint(1, 2, 3), 4); } },
    { "patches", [] { return brepshape::patched_sphere(4, 3); } },
    { "moved vertex", moved_vertex_box },
};

/* ------------------------------------------------------------------ */
/* The slot on plain records                                          */

typedef std::vector<uint8_t> Bytes;

/* A solid prepared over a copy of b, which its record gave up.  Without
   an instance the box is widened by 1e-77, as a read of a solid without
   an instance widens it. */
struct Prepared {
    // The record outlives the solid, since members are destroyed in reverse order. It stays as an
    // empty shell: write_stream still needs its ip for the call, though the B-rep itself now
    // belongs to s.
    BrepRecord rec;
    BrepSolid s;
    explicit Prepared(const ON_Brep &b, size_t ncpu = 0) : rec(ON_Brep::New(b))
    {
        // The record lets go of its copy before prep takes it over. ~BrepRecord deletes whatever
        // bi.brep still points at and ~BrepSolid frees the solid's state, so leaving the pointer
        // in place would free the B-rep twice.
        ON_Brep *taken = rec.bi.brep;
        rec.bi.brep = nullptr;
        // This must come before prep. expect_same_state compares the solid boxes bit by bit, and
        // the default tolerance of BrepSolid would widen this box by another amount than a read
        // without an instance does.
        s.tol.dist = 0.0;
        EXPECT_EQ(s.prep(taken, 1, ncpu), 0);
    }
};

/* The stream of a prepared solid (empty when the slot wrote none). */
Bytes write_stream(BrepSolid &s, BrepRecord &rec, int *result = nullptr)
{
    // The slot works in two directions and tells them apart by the solid: with st_specific set it
    // writes a stream into ext, with st_specific null it reads one from it. Here s must therefore
    // be prepared already.
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // 77 is only a marker. A successful write must replace it with the version of the trees, and a
    // write that is not made must leave it and the null buffer as they were.
    size_t version = 77;
    int r = rt_brep_prep_serialize(&s.st, &rec.ip, &ext, &version);
    // A caller that expects something other than success passes result and judges the code itself;
    // without it, any code but RT_BREP_STREAM_OK fails the test here.
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, RT_BREP_STREAM_OK);
    Bytes out;
    if (r == RT_BREP_STREAM_OK) {
        EXPECT_EQ(version, (size_t)BREP_STREAM_TREES_VERSION);
        // The bytes are copied out because the buffer belongs to ext and is released just below.
        out.assign(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    } else {
        EXPECT_EQ(version, 77u);
        EXPECT_EQ(ext.ext_buf, nullptr);
    }
    ku_free_external(&ext);
    return out;
}

/* Read bytes into the unprepared solid s over rec's B-rep.  The bytes
   sit in a block of exactly their size, so a read past them shows. */
int read_stream(BrepSolid &s, BrepRecord &rec, const Bytes &bytes,
                size_t version = BREP_STREAM_TREES_VERSION)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // For an empty vector ext keeps its null buffer and zero length, which is how the prefix of
    // length 0 reaches the slot.
    if (!bytes.empty()) {
        ext.ext_buf = (uint8_t *)ku_malloc(bytes.size(), "test stream");
        memcpy(ext.ext_buf, bytes.data(), bytes.size());
        ext.ext_nbytes = bytes.size();
    }
    // s must have a null st_specific, or the slot would write instead of read. On success the
    // B-rep moves from rec to s; on a refusal it stays with rec. The buffer is the caller's in
    // both cases and is freed after the call.
    int r = rt_brep_prep_serialize(&s.st, &rec.ip, &ext, &version);
    ku_free_external(&ext);
    return r;
}

/* ------------------------------------------------------------------ */
/* Structural comparison                                              */

bool same_bits(double a, double b)
{
    // Comparing bytes is stricter than ==: 0.0 and -0.0 differ here, while a NaN equals a NaN with
    // the same bits. A stream has to give back exactly the bits it was given.
    return memcmp(&a, &b, sizeof(a)) == 0;
}

::testing::AssertionResult same_doubles(const std::vector<double> &a, const std::vector<double> &b)
{
    // The loop runs over a, so b must hold at least as many values. The callers keep to this by
    // building both sides from the same list of fields. The first difference ends the comparison
    // and is reported with its index.
    for (size_t i = 0; i < a.size(); i++) {
        if (!same_bits(a[i], b[i]))
            return ::testing::AssertionFailure()
                   << "value " << i << ": " << a[i] << " against " << b[i];
    }
    return ::testing::AssertionSuccess();
}

// Minimum before maximum is also the order in the stream, where these six doubles are the first 48
// bytes of curve and surface records alike.
std::vector<double> box_values(const ON_BoundingBox &b)
{
    return { b.m_min.x, b.m_min.y, b.m_min.z, b.m_max.x, b.m_max.y, b.m_max.z };
}

// Gives the 23 doubles of a curve node in stream order: 6 for the box, 6 for three intervals, 9
// for three points, then slope and diag. The layout test compares this list directly with the
// first 184 bytes of a record, so the order must not change. As an example, start begins at value
// 12, byte 96, and end at value 15, byte 120.
std::vector<double> curve_values(const trim_curve_node *n)
{
    std::vector<double> v = box_values(n->bbox);
    const ON_Interval *iv[3] = { &n->u_range, &n->v_range, &n->t };
    for (const ON_Interval *i : iv) {
        v.push_back(i->m_t[0]);
        v.push_back(i->m_t[1]);
    }
    for (const ON_3dPoint *p : { &n->start, &n->end, &n->spare_point }) {
        v.push_back(p->x);
        v.push_back(p->y);
        v.push_back(p->z);
    }
    v.push_back(n->slope);
    v.push_back(n->diag);
    return v;
}

/* The nodes of a curve tree, depth first: a node's name is its place. */
void curve_preorder(const trim_curve_node *n, std::vector<const trim_curve_node *> &out)
{
    out.push_back(n);
    for (const trim_curve_node *c : n->children)
        curve_preorder(c, out);
}

// Pointers of two separately built trees can never be equal, so nodes are named by their index in
// curve_preorder's list, which is the same for trees of the same shape. A node outside the list
// gives -1.
int place_of(const std::vector<const trim_curve_node *> &order, const trim_curve_node *n)
{
    for (size_t i = 0; i < order.size(); i++) {
        if (order[i] == n)
            return (int)i;
    }
    return -1;
}

/* The curve a segment of B-rep b must point at. */
const ON_Curve *trim_curve_of(const ON_Brep &b, int trim_index)
{
    // A trim index outside the B-rep, such as the -1 of a box node, gives null, so the comparison
    // also demands that such nodes carry no curve.
    return trim_index >= 0 && trim_index < b.m_T.Count() ? b.m_T[trim_index].TrimCurveOf()
                                                         : nullptr;
}

// Plain values are compared between the two trees, but pointers are checked against each tree's
// own B-rep: a restored node must point into bb, never back into ba. The name in where grows with
// each level, as in "face 0/1/0", and so leads to the node that differs.
void expect_same_curve_node(const trim_curve_node *a, const ON_Brep &ba, const trim_curve_node *b,
                            const ON_Brep &bb, const std::string &where)
{
    EXPECT_TRUE(same_doubles(curve_values(a), curve_values(b))) << where;
    const bool fa[6] = { a->x_increasing, a->horizontal, a->vertical,
                         a->is_segment,   a->inner_loop, a->trimmed };
    const bool fb[6] = { b->x_increasing, b->horizontal, b->vertical,
                         b->is_segment,   b->inner_loop, b->trimmed };
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(fa[k], fb[k]) << where << " flag " << k;
    EXPECT_EQ(a->face ? a->face->m_face_index : -1, b->face ? b->face->m_face_index : -1) << where;
    if (b->face)
        EXPECT_EQ(b->face, &bb.m_F[b->face->m_face_index]) << where;
    EXPECT_EQ(a->trim_index, b->trim_index) << where;
    EXPECT_EQ(a->adj_face_index, b->adj_face_index) << where;
    EXPECT_EQ(a->curve, trim_curve_of(ba, a->trim_index)) << where;
    EXPECT_EQ(b->curve, trim_curve_of(bb, b->trim_index)) << where;
    // The count has to match before the children are paired by index. A failed ASSERT returns only
    // from this level of the recursion; the levels above go on with their other children.
    ASSERT_EQ(a->children.size(), b->children.size()) << where;
    for (size_t i = 0; i < a->children.size(); i++)
        expect_same_curve_node(a->children[i], ba, b->children[i], bb,
                               where + "/" + std::to_string(i));
}

/* The sorted leaves and a list of segments as places in the tree. */
std::vector<int> places(const std::vector<const trim_curve_node *> &order,
                        const std::list<trim_curve_node *> &nodes)
{
    std::vector<int> out;
    for (const trim_curve_node *n : nodes)
        out.push_back(place_of(order, n));
    return out;
}

// What one state's surface nodes are checked against: the B-rep their faces must lie in, the curve
// tree they must all share, and the preorder list that turns their trim pointers into comparable
// places.
struct TreeSide {
    const ON_Brep *brep;
    const trim_curve_tree *ctree;
    std::vector<const trim_curve_node *> order;
};

// Follows two surface trees in step. The lists of trims above are compared as ordered places, so
// the same segments in another order count as a difference.
void expect_same_surface_node(const bv_node *a, const TreeSide &sa, const bv_node *b,
                              const TreeSide &sb, const std::string &where)
{
    std::vector<double> va = box_values(a->bbox), vb = box_values(b->bbox);
    // Both lists get the same ten values after the six of the box: the u and v ranges, the
    // estimate and the normal. This makes the 16 doubles that open a surface record.
    for (const bv_node *n : { a, b }) {
        std::vector<double> &v = n == a ? va : vb;
        v.insert(v.end(), { n->u[0], n->u[1], n->v[0], n->v[1], n->estimate.x, n->estimate.y,
                            n->estimate.z, n->normal.x, n->normal.y, n->normal.z });
    }
    EXPECT_TRUE(same_doubles(va, vb)) << where;
    EXPECT_EQ(a->check_trim, b->check_trim) << where;
    EXPECT_EQ(a->trimmed, b->trimmed) << where;
    EXPECT_EQ(a->ctree, sa.ctree) << where;
    EXPECT_EQ(b->ctree, sb.ctree) << where;
    ASSERT_NE(b->face, nullptr) << where;
    EXPECT_EQ(a->face->m_face_index, b->face->m_face_index) << where;
    EXPECT_EQ(b->face, &sb.brep->m_F[b->face->m_face_index]) << where;
    EXPECT_EQ(places(sa.order, a->children->trims_above),
              places(sb.order, b->children->trims_above))
        << where;
    ASSERT_EQ(a->children->nodes.size(), b->children->nodes.size()) << where;
    for (size_t i = 0; i < a->children->nodes.size(); i++)
        expect_same_surface_node(a->children->nodes[i], sa, b->children->nodes[i], sb,
                                 where + "/" + std::to_string(i));
}

// k is both the face's index and the index of its tree. The preorder list is made once for each
// face here, before the nodes that look up places in it are visited.
TreeSide side_of(const brep_specific *bs, int k)
{
    TreeSide t;
    t.brep = bs->brep;
    t.ctree = bs->face_trees[k]->ctree;
    curve_preorder(t.ctree->root, t.order);
    return t;
}

// The sorted leaves are kept in a vector and the trims above in a list; this copy lets places
// serve both.
std::list<trim_curve_node *> as_list(const std::vector<trim_curve_node *> &v)
{
    return std::list<trim_curve_node *>(v.begin(), v.end());
}

/* Two prepared states hold the same trees, settings and solid box. */
void expect_same_state(const BrepSolid &x, const BrepSolid &y)
{
    // Settings and boxes come first, then face by face the curve tree, the sorted leaves and the
    // surface tree. The surface nodes come last since they refer to the segments, whose places the
    // curve tree fixes.
    const brep_specific *a = x.bs(), *b = y.bs();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->is_solid, b->is_solid);
    EXPECT_EQ(a->plate_mode, b->plate_mode);
    EXPECT_EQ(a->plate_mode_nocos, b->plate_mode_nocos);
    EXPECT_TRUE(same_bits(a->plate_mode_thickness, b->plate_mode_thickness));
    EXPECT_TRUE(same_doubles(box_values(a->bv_root->bbox), box_values(b->bv_root->bbox)));
    std::vector<double> pa, pb;
    for (const struct soltab *st : { &x.st, &y.st }) {
        std::vector<double> &v = st == &x.st ? pa : pb;
        // Eleven doubles a solid: minimum, maximum and centre for each axis, then the two radii.
        // The order only has to be the same on both sides.
        for (int i = 0; i < 3; i++)
            v.insert(v.end(), { st->st_min[i], st->st_max[i], st->st_center[i] });
        v.insert(v.end(), { st->st_aradius, st->st_bradius });
    }
    EXPECT_TRUE(same_doubles(pa, pb)) << "solid box";
    int nf = a->brep->m_F.Count();
    // These two counts are asserted before the loop because it indexes face_trees and the root's
    // children by face number. Tree k, child k of the root and face k must all belong together.
    ASSERT_EQ(b->face_tree_count, nf);
    ASSERT_EQ(b->bv_root->children->nodes.size(), (size_t)nf);
    for (int k = 0; k < nf; k++) {
        std::string where = "face " + std::to_string(k);
        const face_bv_tree *tb = b->face_trees[k];
        ASSERT_NE(tb, nullptr) << where;
        EXPECT_EQ(tb->face, &b->brep->m_F[k]) << where;
        // The face also leads back to its tree, through the integer m_face_user that holds the
        // tree's address. A read must set it anew for its own B-rep; expect_refused checks that a
        // refused read leaves it 0.
        EXPECT_EQ(reinterpret_cast<const face_bv_tree *>(b->brep->m_F[k].m_face_user), tb);
        EXPECT_EQ(tb->root, b->bv_root->children->nodes[k]) << where;
        EXPECT_EQ(tb->ctree->face, &b->brep->m_F[k]) << where;
        TreeSide sa = side_of(a, k), sb = side_of(b, k);
        expect_same_curve_node(sa.ctree->root, *a->brep, sb.ctree->root, *b->brep, where);
        EXPECT_EQ(places(sa.order, as_list(sa.ctree->sorted_leaves)),
                  places(sb.order, as_list(sb.ctree->sorted_leaves)))
            << where << " sorted leaves";
        expect_same_surface_node(a->face_trees[k]->root, sa, tb->root, sb, where);
    }
}

/* ------------------------------------------------------------------ */
/* The layout, walked over the trees (not through the writer)          */

/* Offsets of every record of a state's stream, in stream order. */
struct Layout {
    struct Curve {
        size_t at;
        const trim_curve_node *node;
    };
    struct Surface {
        size_t at;
        const bv_node *node;
    };
    std::vector<Curve> curves;
    std::vector<Surface> surfaces;
    // The stream opens with the 32-bit face count, so the first record starts at byte 4.
    size_t size = 4;

    void curve(const trim_curve_node *n)
    {
        curves.push_back({ size, n });
        // 201 bytes for each curve node: 23 doubles (184), one flag byte at 184, then four 32-bit
        // values at 185, 189, 193 and 197, namely the face index, trim index, adjacent face index
        // and child count. The children's records follow directly, depth first.
        size += 201;
        for (const trim_curve_node *c : n->children)
            curve(c);
    }
    void surface(const bv_node *n)
    {
        surfaces.push_back({ size, n });
        // 137 bytes are fixed: 16 doubles (128), one flag byte at 128, and the 32-bit counts of
        // trims and children at 129 and 133. After them come four bytes for each trim above, so a
        // node with three trims takes 149 bytes.
        size += 137 + 4 * n->children->trims_above.size();
        for (const bv_node *c : n->children->nodes)
            surface(c);
    }
    explicit Layout(const brep_specific *bs)
    {
        // Each face writes its whole curve tree before its surface tree, with nothing between
        // them. The triangle shows it: its four curve records start at 4, 205, 406 and 607, and
        // its surface tree at 4 + 4 * 201 = 808.
        for (int k = 0; k < bs->face_tree_count; k++) {
            curve(bs->face_trees[k]->ctree->root);
            surface(bs->face_trees[k]->root);
        }
    }
};

uint32_t be32(const Bytes &b, size_t at)
{
    // Each byte is widened to uint32_t before it is shifted. Left as an int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 |
           (uint32_t)b[at + 3];
}

double be_double(const Bytes &b, size_t at)
{
    // The most significant byte comes first: the eight bytes are gathered into an integer and its
    // bits copied into the double, so the result does not depend on the byte order of the machine
    // and a NaN can be read as well.
    uint64_t u = 0;
    for (int i = 0; i < 8; i++)
        u = u << 8 | b[at + i];
    double d;
    memcpy(&d, &u, sizeof(d));
    return d;
}

void put_be32(Bytes &b, size_t at, uint32_t v)
{
    // The highest byte goes first, with shifts 24, 16, 8 and 0, so the value 2 is stored as 00 00
    // 00 02. The vector must already reach to at + 3, as nothing is appended.
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (24 - 8 * i));
}

void put_be_double(Bytes &b, size_t at, double d)
{
    uint64_t u;
    memcpy(&u, &d, sizeof(u));
    for (int i = 0; i < 8; i++)
        b[at + i] = (uint8_t)(u >> (56 - 8 * i));
}

std::vector<double> be_doubles(const Bytes &b, size_t at, int n)
{
    std::vector<double> v;
    for (int i = 0; i < n; i++)
        v.push_back(be_double(b, at + 8 * i));
    return v;
}

} // namespace

/* ------------------------------------------------------------------ */
/* Round trips                                                        */

TEST(BrepStream, ReadRestoresEveryNodeSegmentFlagAndList)
{
    for (const Shape &shape : kShapes) {
        SCOPED_TRACE(shape.name);
        std::unique_ptr<ON_Brep> b(shape.make());
        Prepared p(*b);
        ASSERT_EQ(p.s.result, 0);
        Bytes bytes = write_stream(p.s, p.rec);
        ASSERT_GE(bytes.size(), 4u);
        // The size is checked first, since be32 reads four bytes without looking at the length.
        EXPECT_EQ(be32(bytes, 0), (uint32_t)b->m_F.Count());
        EXPECT_EQ(bytes.size(), Layout(p.s.bs()).size);

        // The read gets a copy of its own, because p already holds trees on the faces of another.
        // Both copies come from the same b, so face and trim indexes mean the same in each.
        BrepRecord rec(ON_Brep::New(*b));
        ON_Brep *held = rec.bi.brep;
        BrepSolid r;
        ASSERT_EQ(read_stream(r, rec, bytes), RT_BREP_STREAM_OK);
        EXPECT_EQ(rec.bi.brep, nullptr); /* the read took the B-rep */
        ASSERT_NE(r.bs(), nullptr);
        // The state must hold the very B-rep the record held, not a copy of it, so that the faces
        // the tests look at through held are those the trees point to.
        EXPECT_EQ(r.bs()->brep, held);
        expect_same_state(p.s, r);
        /* and the restored trees write the same bytes */
        EXPECT_EQ(write_stream(r, rec), bytes);
    }
}

// is_solid and plate_mode are not fields of the stream: a read has to work them out from the B-rep
// it is given. The third case is the telling one, closed but not valid, where both must be 0.
TEST(BrepStream, RestoredSolidAndPlateFollowThePreparationsRule)
{
    struct Case {
        const char *what;
        ON_Brep *(*make)();
        int is_solid, plate_mode;
    } cases[] = {
        { "closed valid", [] { return brepshape::box(1, 2, 3); }, 1, 0 },
        { "open valid", [] { return brepshape::disc_plate(0, 0, 3); }, 0, 1 },
        /* closed but not valid: no solid (and no plate) */
        { "closed invalid", moved_vertex_box, 0, 0 },
    };
    for (const Case &c : cases) {
        std::unique_ptr<ON_Brep> b(c.make());
        Prepared p(*b);
        BrepRecord rec(ON_Brep::New(*b));
        BrepSolid r;
        ASSERT_EQ(read_stream(r, rec, write_stream(p.s, p.rec)), RT_BREP_STREAM_OK) << c.what;
        EXPECT_EQ(r.bs()->is_solid, c.is_solid) << c.what;
        EXPECT_EQ(r.bs()->plate_mode, c.plate_mode) << c.what;
    }
    std::unique_ptr<ON_Brep> moved(moved_vertex_box());
    EXPECT_TRUE(moved->IsSolid());
    EXPECT_FALSE(moved->IsValid(nullptr));
}

TEST(BrepStream, TreesCoverTheFieldsTheStreamCarries)
{
    /* the shapes above reach every flag and list the round trip compares
       (but trimmed surface nodes, which the build drops) */
    bool seen[7] = {};
    for (const Shape &shape : kShapes) {
        std::unique_ptr<ON_Brep> b(shape.make());
        Prepared p(*b);
        Layout l(p.s.bs());
        // The nodes belong to p, which lives until the end of this pass, so the pointers in the
        // layout can be followed here.
        for (const Layout::Curve &c : l.curves) {
            seen[0] |= c.node->x_increasing;
            seen[1] |= c.node->horizontal;
            seen[2] |= c.node->vertical;
            seen[3] |= c.node->inner_loop && c.node->is_segment;
            seen[4] |= c.node->adj_face_index >= 0;
        }
        for (const Layout::Surface &s : l.surfaces) {
            seen[5] |= s.node->check_trim && s.node->is_leaf();
            // More than one trim is asked for, because a list of one could not show whether the
            // order is kept.
            seen[6] |= s.node->children->trims_above.size() > 1;
        }
    }
    for (int k = 0; k < 7; k++)
        EXPECT_TRUE(seen[k]) << k;
}

// Checks the bytes against offsets worked out from the trees alone. Without it, a writer and a
// reader that changed the format in the same way would still pass the round trip.
TEST(BrepStream, BytesSitWhereTheLayoutPutsThem)
{
    std::unique_ptr<ON_Brep> b(triangle());
    Prepared p(*b);
    Bytes bytes = write_stream(p.s, p.rec);
    const brep_specific *bs = p.s.bs();
    Layout l(bs);
    ASSERT_EQ(bytes.size(), l.size);
    EXPECT_EQ(be32(bytes, 0), 1u);
    for (const Layout::Curve &c : l.curves) {
        const trim_curve_node *n = c.node;
        EXPECT_TRUE(same_doubles(be_doubles(bytes, c.at, 23), curve_values(n)));
        // Shifts bind tighter than |, so each flag lands on its own bit: x_increasing on bit 0 up
        // to trimmed on bit 5. A plain segment with no other flag gives 0x08.
        uint8_t flags = (uint8_t)(n->x_increasing | n->horizontal << 1 | n->vertical << 2 |
                                  n->is_segment << 3 | n->inner_loop << 4 | n->trimmed << 5);
        EXPECT_EQ(bytes[c.at + 184], flags);
        // -1 is stored as 0xffffffff; the cast to int32_t turns it back into -1 for the
        // comparison.
        EXPECT_EQ((int32_t)be32(bytes, c.at + 185), n->face ? n->face->m_face_index : -1);
        EXPECT_EQ((int32_t)be32(bytes, c.at + 189), n->trim_index);
        EXPECT_EQ((int32_t)be32(bytes, c.at + 193), n->adj_face_index);
        EXPECT_EQ(be32(bytes, c.at + 197), n->children.size());
    }
    /* the root is a box node (no face, no trim); its children the three
       line trims' segments */
    EXPECT_EQ(be32(bytes, 4 + 185), 0xffffffffu);
    EXPECT_EQ(be32(bytes, 4 + 189), 0xffffffffu);
    ASSERT_EQ(l.curves.size(), 4u);
    // The second curve record starts at 4 + 201 = 205, so its trim index lies at byte 394 and its
    // flags at 389. Being the first child of the root, it stands for trim 0.
    EXPECT_EQ(be32(bytes, 4 + 201 + 189), 0u);
    EXPECT_EQ(bytes[4 + 201 + 184] & 0x08, 0x08);
    const trim_curve_tree *ct = bs->face_trees[0]->ctree;
    for (const Layout::Surface &s : l.surfaces) {
        const bv_node *n = s.node;
        std::vector<double> want = box_values(n->bbox);
        want.insert(want.end(), { n->u[0], n->u[1], n->v[0], n->v[1], n->estimate.x, n->estimate.y,
                                  n->estimate.z, n->normal.x, n->normal.y, n->normal.z });
        EXPECT_TRUE(same_doubles(be_doubles(bytes, s.at, 16), want));
        EXPECT_EQ(bytes[s.at + 128], (uint8_t)(n->check_trim | n->trimmed << 1));
        const std::list<trim_curve_node *> &trims = n->children->trims_above;
        EXPECT_EQ(be32(bytes, s.at + 129), trims.size());
        EXPECT_EQ(be32(bytes, s.at + 133), n->children->nodes.size());
        size_t at = s.at + 137;
        for (const trim_curve_node *t : trims) {
            // A trim above is written as its position among the tree's sorted leaves, not as its
            // place in the depth-first order of the nodes. The position is asserted to be in range
            // before it is used as an index.
            uint32_t pos = be32(bytes, at);
            ASSERT_LT(pos, ct->sorted_leaves.size());
            EXPECT_EQ(ct->sorted_leaves[pos], t);
            at += 4;
        }
    }
}

TEST(BrepStream, StreamsAreAFunctionOfTheTrees)
{
    for (const char *name : { "box", "patches", "washer" }) {
        const Shape *shape = nullptr;
        for (const Shape &s : kShapes)
            if (strcmp(s.name, name) == 0)
                shape = &s;
        std::unique_ptr<ON_Brep> b(shape->make());
        // The same B-rep is prepared with one worker and with four. Equal bytes mean that the
        // order in which workers finish leaves no trace in the trees.
        Prepared one(*b, 1), many(*b, 4);
        Bytes a = write_stream(one.s, one.rec);
        EXPECT_EQ(write_stream(many.s, many.rec), a) << name;
        /* writing again (the leaf maps now built) changes nothing */
        EXPECT_EQ(write_stream(one.s, one.rec), a) << name;
    }
}

/* ------------------------------------------------------------------ */
/* Version, declined writes                                           */

TEST(BrepStream, OtherVersionIsRefusedUntouched)
{
    std::unique_ptr<ON_Brep> b(brepshape::box(1, 2, 3));
    Prepared p(*b);
    Bytes bytes = write_stream(p.s, p.rec);
    /* 0: the trees of builds before the version followed them */
    for (size_t version : { (size_t)0, (size_t)BREP_STREAM_TREES_VERSION + 1, SIZE_MAX }) {
        // Each version gets a fresh record and a fresh solid, so that one refusal cannot influence
        // the next. The bytes themselves are good, which leaves the version as the only reason to
        // refuse them.
        BrepRecord rec(ON_Brep::New(*b));
        ON_Brep *held = rec.bi.brep;
        BrepSolid r;
        EXPECT_EQ(read_stream(r, rec, bytes, version), RT_BREP_STREAM_VERSION);
        EXPECT_EQ(rec.bi.brep, held);
        EXPECT_EQ(r.st.st_specific, nullptr);
    }
}

// Trees are paired with faces by their index. When one face yields no tree, those after it would
// be paired with the wrong faces on a read, so the slot has to decline the write although the
// preparation itself succeeds.
TEST(BrepStream, WritesAreDeclinedWhenATreeWouldPairWithTheWrongFace)
{
    struct Case {
        const char *what;
        void (*damage)(ON_Brep &);
    } cases[] = {
        /* the second face's loop goes: no trims, no curve tree */
        { "face without trims", [](ON_Brep &b) { b.m_F[1].m_li.Empty(); } },
        /* the second face's surface goes: no surface tree */
        { "face without surface", [](ON_Brep &b) { b.m_F[1].m_si = -1; } },
    };
    for (const Case &c : cases) {
        std::unique_ptr<ON_Brep> b(brepshape::box(1, 2, 3));
        // The damage is done before the B-rep is copied and prepared, so the preparation sees the
        // incomplete face from the start.
        c.damage(*b);
        BrepRecord rec(ON_Brep::New(*b));
        BrepSolid s;
        ON_Brep *taken = rec.bi.brep;
        rec.bi.brep = nullptr;
        ASSERT_EQ(s.prep(taken), 0) << c.what;
        int r = 0;
        // r is passed so that the declined code is not taken for a failure. write_stream itself
        // then checks that the version and the buffer were not touched.
        Bytes bytes = write_stream(s, rec, &r);
        EXPECT_EQ(r, RT_BREP_STREAM_DECLINED) << c.what;
        EXPECT_TRUE(bytes.empty());
    }
}

// Shoots the same rays at both states and asks for equal hits to the last bit, since equal trees
// over equal B-reps must lead to the same arithmetic. The generator has a fixed seed, so a failing
// ray can be found again by its number.
TEST(BrepStream, RestoredStateTracesAsThePreparedOne)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const Shape &shape : kShapes) {
        SCOPED_TRACE(shape.name);
        std::unique_ptr<ON_Brep> b(shape.make());
        Prepared p(*b);
        BrepRecord rec(ON_Brep::New(*b));
        BrepSolid r;
        ASSERT_EQ(read_stream(r, rec, write_stream(p.s, p.rec)), RT_BREP_STREAM_OK);
        BrepShot shot;
        int hits = 0;
        for (int i = 0; i < 60; i++) {
            double o[3], d[3];
            for (int k = 0; k < 3; k++) {
                // The ray starts anywhere within 25 of the origin on each axis and aims at a point
                // within 2 of the centre of the solid's box. With the centre at 0 and o = 25, d
                // lies between -27 and -23, so many rays come near the solid.
                o[k] = 25 * u(rng);
                d[k] = 0.5 * (p.s.st.st_min[k] + p.s.st.st_max[k]) + 2 * u(rng) - o[k];
            }
            // shoot returns copies of the segments, so want stays good when the next call recycles
            // the list and uses the same resource for the other solid.
            std::vector<BrepSeg> want = shot.shoot(p.s, o, d);
            std::vector<BrepSeg> got = shot.shoot(r, o, d);
            hits += !want.empty();
            ASSERT_EQ(got.size(), want.size()) << "ray " << i;
            for (size_t k = 0; k < got.size(); k++) {
                EXPECT_TRUE(same_bits(got[k].in, want[k].in)) << "ray " << i;
                EXPECT_TRUE(same_bits(got[k].out, want[k].out)) << "ray " << i;
                EXPECT_EQ(got[k].in_face, want[k].in_face) << "ray " << i;
                EXPECT_EQ(got[k].out_face, want[k].out_face) << "ray " << i;
            }
        }
        // Guards against a test that passes on empty results: each shape must be hit by more than
        // 5 of its 60 rays.
        EXPECT_GT(hits, 5);
    }
}

/* ------------------------------------------------------------------ */
/* Refusals                                                           */

namespace {

/* bytes are refused over a copy of b (with why in the log when given):
   the record keeps its B-rep with no tree left on its faces, the solid
   stays unprepared. */
void expect_refused(const ON_Brep &b, const Bytes &bytes, const char *why, const std::string &where)
{
    BrepRecord rec(ON_Brep::New(b));
    ON_Brep *held = rec.bi.brep;
    BrepSolid r;
    // The capture is in place before the read, so it holds the reason that the read logs. why may
    // be null, and then the text is not looked at.
    kt::LogCapture log;
    EXPECT_EQ(read_stream(r, rec, bytes), RT_BREP_STREAM_REFUSED) << where;
    EXPECT_EQ(rec.bi.brep, held) << where;
    EXPECT_EQ(r.st.st_specific, nullptr) << where;
    // A refusal may come after some trees were already built, so each face must be back to 0 here.
    // A pointer left behind would lead to a tree that is gone.
    for (int k = 0; k < held->m_F.Count(); k++)
        EXPECT_EQ(held->m_F[k].m_face_user, 0u) << where;
    if (why)
        EXPECT_NE(log.text.find(why), std::string::npos) << where << ": " << log.text;
}

// A stream together with the B-rep it was made from and the offsets of its records, so that tests
// can damage chosen fields and read the result over copies of the same B-rep.
struct Stream {
    std::unique_ptr<ON_Brep> brep;
    Bytes bytes;
    std::vector<Layout::Curve> curves;
    std::vector<Layout::Surface> surfaces;
    std::vector<int> sorted_count; /* per face */
};

Stream stream_of(ON_Brep *b)
{
    Stream s;
    // s takes over the caller's B-rep, while Prepared works on a copy, so *brep stays free of
    // trees and each later read can start from a clean copy.
    s.brep.reset(b);
    Prepared p(*b);
    s.bytes = write_stream(p.s, p.rec);
    Layout l(p.s.bs());
    /* records keep their offsets; the node pointers die with p */
    s.curves = l.curves;
    s.surfaces = l.surfaces;
    for (int k = 0; k < p.s.bs()->face_tree_count; k++)
        s.sorted_count.push_back((int)p.s.bs()->face_trees[k]->ctree->sorted_leaves.size());
    return s;
}

} // namespace

// The stream has no room for slack: it must end exactly where the last record of its last tree
// ends. One byte too few is an invalid position, one too many is an incomplete read.
TEST(BrepStream, EveryPrefixAndEveryAppendedByteIsRefused)
{
    Stream t = stream_of(triangle());
    ASSERT_GT(t.bytes.size(), 800u);
    for (size_t len = 0; len < t.bytes.size(); len++) {
        Bytes cut(t.bytes.begin(), t.bytes.begin() + len);
        expect_refused(*t.brep, cut, "invalid position", "prefix " + std::to_string(len));
    }
    // All 256 values are tried, so the refusal cannot depend on what the extra byte holds.
    for (int v = 0; v < 256; v++) {
        Bytes more = t.bytes;
        more.push_back((uint8_t)v);
        expect_refused(*t.brep, more, "did not deserialize entire stream",
                       "byte " + std::to_string(v));
    }
    Bytes twice = t.bytes;
    // The copy skips the first four bytes, so a complete and well-formed second tree follows the
    // first while the count still says one face.
    twice.insert(twice.end(), t.bytes.begin() + 4, t.bytes.end());
    expect_refused(*t.brep, twice, "did not deserialize entire stream", "a second tree");
    /* a larger stream, cut at a stride */
    Stream d = stream_of(washer());
    // A record of 201 bytes is not a multiple of 13 (the rest is 6), so the cuts move through the
    // fields from one record to the next instead of falling on the same ones.
    for (size_t len = 0; len < d.bytes.size(); len += 13) {
        Bytes cut(d.bytes.begin(), d.bytes.begin() + len);
        expect_refused(*d.brep, cut, "invalid position", "washer prefix " + std::to_string(len));
    }
}

TEST(BrepStream, DamagedFieldsAreRefusedWithTheirReason)
{
    Stream t = stream_of(triangle());
    ASSERT_EQ(t.curves.size(), 4u); /* the root box and the three segments */
    // Offsets within the records are those of Layout: with root at 4 and seg at 205, the trim
    // index of the first segment lies at 205 + 189 = 394.
    const size_t root = t.curves[0].at, seg = t.curves[1].at;
    const size_t leaf = t.surfaces[0].at; /* a flat plate: the root is the leaf */
    // The surface node must have no children and at least one trim. Otherwise the four bytes at
    // leaf + 137 would not be a leaf position, and the cases that damage it would test something
    // else.
    ASSERT_EQ(be32(t.bytes, leaf + 133), 0u);
    ASSERT_GT(be32(t.bytes, leaf + 129), 0u);
    const uint32_t trims = (uint32_t)t.brep->m_T.Count();
    const uint32_t sorted = (uint32_t)t.sorted_count[0];
    // One field overwritten in an otherwise good stream, with the text that the log must hold. The
    // offsets are relative to a record: 96 is the x of start, the 13th double, and 128 the y of
    // end, the 17th. The values lie just past a limit where there is one, such as face index 1 for
    // a B-rep with one face.
    struct Case {
        const char *what;
        size_t at;
        int kind; /* 0: 32-bit value, 1: byte, 2: double */
        double value;
        const char *why;
    } cases[] = {
        { "N above the face count", 0, 0, 2, "invalid face count" },
        { "N of zero", 0, 0, 0, "invalid face count" },
        { "face index = face count", root + 185, 0, 1, "invalid face index" },
        { "face index -2", seg + 185, 0, -2, "invalid face index" },
        { "trim index = trim count", seg + 189, 0, (double)trims, "invalid trim index" },
        { "trim index -5", seg + 189, 0, -5, "invalid trim index" },
        { "curve flag bit 6", seg + 184, 1, 0x48, "invalid flags" },
        { "start not a number", seg + 96, 2, NAN, "invalid end point" },
        { "end infinite", seg + 128, 2, INFINITY, "invalid end point" },
        { "child count beyond the bytes", root + 197, 0, 4294967295.0, "invalid position" },
        { "surface flag bit 2", leaf + 128, 1, 0x04, "invalid flags" },
        { "trims above beyond the bytes", leaf + 129, 0, 1 << 30, "invalid position" },
        { "children and trims", leaf + 133, 0, 1, "node with children and trims" },
        { "position = sorted count", leaf + 137, 0, (double)sorted, "invalid leaf position" },
        { "position 2^31", leaf + 137, 0, 2147483648.0, "invalid leaf position" },
    };
    for (const Case &c : cases) {
        Bytes bad = t.bytes;
        // The value goes through int64_t because turning a negative double straight into an
        // unsigned type is undefined. This way -2 becomes 0xfffffffe, and 4294967295 still fits.
        if (c.kind == 0)
            put_be32(bad, c.at, (uint32_t)(int64_t)c.value);
        else if (c.kind == 1)
            bad[c.at] = (uint8_t)c.value;
        else
            put_be_double(bad, c.at, c.value);
        expect_refused(*t.brep, bad, c.why, c.what);
    }
    /* nesting deeper than any tree: a chain of 300 one-child box nodes */
    Bytes deep(4 + 300 * 201, 0);
    put_be32(deep, 0, 1);
    // Nodes 0 to 298 announce one child each and the last announces none. The other bytes are 0,
    // which gives finite points, no flags and the indexes 0 that the triangle has, so nothing but
    // the depth is left to object to first.
    for (int i = 0; i < 299; i++)
        put_be32(deep, 4 + i * 201 + 197, 1);
    expect_refused(*t.brep, deep, "trees nested too deep", "deep chain");
    /* the record refused last still prepares as ever */
    BrepRecord rec(ON_Brep::New(*t.brep));
    BrepSolid r;
    ASSERT_EQ(read_stream(r, rec, deep), RT_BREP_STREAM_REFUSED);
    // The same solid and record go on to an ordinary preparation, which works only if the refused
    // read left both of them usable.
    EXPECT_EQ(rt_brep_prep(&r.st, &rec.ip, nullptr), 0);
    EXPECT_NE(r.bs(), nullptr);
}

// Changes bytes blindly and accepts both outcomes: a refusal must leave record and solid alone,
// and a stream that loads must at least be traceable. What the rays hit is not checked, since
// altered boxes or ranges may well change it.
TEST(BrepStream, RandomChangesAreRefusedOrTraceWithoutFault)
{
    std::mt19937 rng(99);
    int refused = 0, loaded = 0;
    for (ON_Brep *(*make)() : { washer, triangle }) {
        Stream s = stream_of(make());
        std::uniform_int_distribution<size_t> at(0, s.bytes.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255), count(1, 4);
        for (int i = 0; i < 700; i++) {
            Bytes bad = s.bytes;
            // One to four bytes are replaced. A new value can equal the old one, or fall on a
            // place already changed, so a few streams may come out the same as the good one.
            for (int n = count(rng); n > 0; n--)
                bad[at(rng)] = (uint8_t)byte(rng);
            BrepRecord rec(ON_Brep::New(*s.brep));
            ON_Brep *held = rec.bi.brep;
            BrepSolid r;
            int res;
            {
                // The capture covers the read alone and ends with this block, so the reasons
                // logged for hundreds of refusals are kept apart from the rest.
                kt::LogCapture quiet;
                res = read_stream(r, rec, bad);
            }
            if (res != RT_BREP_STREAM_OK) {
                ASSERT_EQ(res, RT_BREP_STREAM_REFUSED);
                EXPECT_EQ(rec.bi.brep, held);
                EXPECT_EQ(r.st.st_specific, nullptr);
                refused++;
                continue;
            }
            loaded++;
            BrepShot shot;
            for (int k = 0; k < 3; k++) {
                // Three rays, each nearly along one axis: ray k starts at -30 on axis k and 0.5 on
                // the others. The small slopes keep them from being exactly parallel to an axis.
                const double o[3] = { k == 0 ? -30.0 : 0.5, k == 1 ? -30.0 : 0.5,
                                      k == 2 ? -30.0 : 0.5 };
                const double d[3] = { k == 0 ? 1.0 : 0.01, k == 1 ? 1.0 : 0.02,
                                      k == 2 ? 1.0 : 0.03 };
                shot.shoot(r, o, d);
            }
        }
    }
    // Of the 1400 streams more than 50 must go each way, or one of the two branches above would
    // hardly have been tested.
    EXPECT_GT(refused, 50);
    EXPECT_GT(loaded, 50);
}

/* ------------------------------------------------------------------ */
/* Through the preparation cache                                      */

namespace {

// The table's slots take no argument for a caller's own data, so the counts are globals. reload
// sets them to 0 before it loads, and a test reads them as the work of its last reload.
int g_preps, g_loads, g_refusals;

extern "C" int counting_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    g_preps++;
    return rt_brep_prep(stp, ip, rtip);
}

extern "C" int counting_serialize(struct soltab *stp, const struct rt_db_internal *ip,
                                  struct ku_external *ext, size_t *version)
{
    // The direction is noted before the call, because a successful read sets st_specific and would
    // afterwards look like a write.
    bool reading = stp->st_specific == nullptr;
    int r = rt_brep_prep_serialize(stp, ip, ext, version);
    if (reading) {
        g_loads += r == RT_BREP_STREAM_OK;
        // Only negative results count as refusals. An entry with another tree version does not add
        // to them, as EntriesOfOtherTreeVersionsArePreparedAfresh asserts.
        g_refusals += r < 0;
    }
    return r;
}

struct rt_functab counting_row()
{
    // The row is a copy of the real one with two slots replaced, so everything else behaves as in
    // OBJ. The counting functions pass their calls on unchanged.
    struct rt_functab row = OBJ[ID_BREP];
    row.ft_prep = counting_prep;
    row.ft_prep_serialize = counting_serialize;
    return row;
}

const struct rt_functab kCountingRow = counting_row();

/* The state an entry file holds (empty when it does not decode). */
Bytes entry_state(const std::string &path)
{
    // Takes the entry apart without an instance, so a test can compare the stored stream itself.
    // The bytes are copied because st is freed before the return.
    std::string file = virer_read_file(path);
    struct ku_external st = KU_EXTERNAL_INIT_ZERO;
    size_t version = 9;
    Bytes out;
    if (rt_cache_entry_decode((const uint8_t *)file.data(), file.size(), &st, &version) ==
        RT_CACHE_ENTRY_OK) {
        EXPECT_EQ(version, (size_t)BREP_STREAM_TREES_VERSION);
        out.assign(st.ext_buf, st.ext_buf + st.ext_nbytes);
    }
    ku_free_external(&st);
    return out;
}

// Gives each test an empty cache directory of its own and puts the counting row in place of the
// real one. The usual course is to store a solid, reload it once to prepare it and write its
// entry, then reload again to see whether the entry is used.
class BrepCache : public PrimDbTest {
  protected:
    std::string tmp;
    void SetUp() override
    {
        PrimDbTest::SetUp();
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char templ[] = "/tmp/korvid-brep-cache-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        tmp = templ;
        setenv("VIRER_CACHE", (tmp + "/cache").c_str(), 1);
        rt_cache_row_override = &kCountingRow;
        g_preps = g_loads = g_refusals = 0;
    }
    void TearDown() override
    {
        // The row is put back first, so no later test sees it. The directory goes last, after the
        // base class has finished with its instance.
        rt_cache_row_override = nullptr;
        PrimDbTest::TearDown();
        std::filesystem::remove_all(tmp);
    }
    void store(const char *name, ON_Brep *b)
    {
        // mk_brep writes the B-rep to the database without taking it over, so keep deletes it at
        // the end.
        std::unique_ptr<ON_Brep> keep(b);
        ASSERT_EQ(mk_brep(wdbp, name, b), 0);
    }
    /* A new instance over top, counting from zero. */
    void reload(const char *top)
    {
        // The instance goes before the resource. A non-zero re_magic shows that the resource was
        // in use; it is then cleaned and zeroed so that load can set it up again. The counts are
        // cleared before load, because preparation happens inside it.
        if (rtip)
            rt_free_rti(rtip);
        rtip = nullptr;
        if (res.re_magic)
            rt_clean_resource_complete(NULL, &res);
        memset(&res, 0, sizeof(res));
        g_preps = g_loads = g_refusals = 0;
        load(top);
    }
    /* "tri" stored and prepared once: the path and key of its one entry
       and the state that entry holds. */
    void store_triangle_entry(std::string &path, std::string &key, Bytes &state)
    {
        store("tri", triangle());
        reload("tri");
        ASSERT_EQ(g_preps, 1);
        std::vector<std::string> files = entries();
        // Exactly one file is asserted because the helper takes the first one as the entry. The
        // name of the file, after the last slash, is the key that the encoder needs to make a
        // replacement.
        ASSERT_EQ(files.size(), 1u);
        path = files[0];
        key = path.substr(path.rfind('/') + 1);
        state = entry_state(path);
    }
    std::vector<std::string> entries()
    {
        std::vector<std::string> out;
        // With ec the iterator does not throw when the objects directory is missing; the list is
        // then simply empty.
        std::error_code ec;
        for (const auto &e :
             std::filesystem::recursive_directory_iterator(tmp + "/cache/objects", ec))
            if (e.is_regular_file())
                out.push_back(e.path().string());
        return out;
    }
};

} // namespace

// For each solid the first reload finds no entry and prepares, and the second finds the entry and
// must not prepare at all. Bounds and hits of the two are then compared bit by bit.
TEST_F(BrepCache, LoadedStateTracesAsAFreshPreparation)
{
    store("box", brepshape::box(4, 5, 6));
    store("washer", washer());
    store("patches", brepshape::patched_sphere(4, 3));
    struct ku_attribute_value_set avs;
    ku_avs_init_empty(&avs);
    ku_avs_add(&avs, "_plate_mode_thickness", "0.5");
    ASSERT_EQ(db5_update_attributes(dir("washer"), &avs, dbip), 0);
    for (const char *name : { "box", "washer", "patches" }) {
        SCOPED_TRACE(name);
        reload(name);
        EXPECT_EQ(g_preps, 1);
        EXPECT_EQ(g_loads, 0);
        std::mt19937 rng(7);
        const double centre[3] = { 0, 0, 0 }, extent[3] = { 8, 8, 8 };
        std::vector<std::vector<ShootPt>> fresh;
        std::vector<std::vector<double>> rays;
        int hits = 0;
        for (int i = 0; i < 80; i++) {
            double p[3], d[3];
            random_ray(rng, centre, 40, extent, p, d);
            // Rays are kept as point then direction, six numbers, because the very same ones are
            // shot again after the second reload. There the point is at index 0 and the direction
            // at 3.
            rays.push_back({ p[0], p[1], p[2], d[0], d[1], d[2] });
            fresh.push_back(shoot(p, d));
            hits += !fresh.back().empty();
        }
        EXPECT_GT(hits, 10);
        ASSERT_EQ(rtip->nsolids, 1u);
        const struct soltab *st = rtip->rti_Solids[0];
        // The numbers are copied out now, as the next reload frees the instance and with it the
        // solid that st points to.
        std::vector<double> bounds = { st->st_aradius, st->st_bradius };
        for (int k = 0; k < 3; k++)
            bounds.insert(bounds.end(), { st->st_min[k], st->st_max[k], st->st_center[k] });
        reload(name);
        EXPECT_EQ(g_preps, 0);
        EXPECT_EQ(g_loads, 1);
        /* the box widened by the instance's tolerance, as preparation does */
        ASSERT_EQ(rtip->nsolids, 1u);
        st = rtip->rti_Solids[0];
        std::vector<double> again = { st->st_aradius, st->st_bradius };
        for (int k = 0; k < 3; k++)
            again.insert(again.end(), { st->st_min[k], st->st_max[k], st->st_center[k] });
        EXPECT_TRUE(same_doubles(again, bounds));
        for (size_t i = 0; i < rays.size(); i++) {
            std::vector<ShootPt> got = shoot(&rays[i][0], &rays[i][3]);
            ASSERT_EQ(got.size(), fresh[i].size()) << "ray " << i;
            for (size_t k = 0; k < got.size(); k++) {
                EXPECT_TRUE(same_bits(got[k].in, fresh[i][k].in)) << "ray " << i;
                EXPECT_TRUE(same_bits(got[k].out, fresh[i][k].out)) << "ray " << i;
                EXPECT_EQ(got[k].insol, fresh[i][k].insol) << "ray " << i;
            }
        }
    }
    // One entry for each of the three solids; the second reloads found theirs and added none.
    EXPECT_EQ(entries().size(), 3u);
}

TEST_F(BrepCache, RefusedEntriesArePreparedAfreshAndReplaced)
{
    std::string path, key;
    Bytes good;
    // A failed ASSERT inside the helper returns only from the helper. This wrapper stops the test
    // as well, before path and key are used half filled.
    ASSERT_NO_FATAL_FAILURE(store_triangle_entry(path, key, good));
    ASSERT_GT(good.size(), 800u);
    // Shows first that the untouched entry loads, so that the refusals below can be put down to
    // the damage.
    reload("tri");
    ASSERT_EQ(g_loads, 1);

    struct Case {
        const char *what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({ "cut short", Bytes(good.begin(), good.end() - 1) });
    cases.push_back({ "four bytes only", Bytes(good.begin(), good.begin() + 4) });
    Bytes more = good;
    more.push_back(0);
    cases.push_back({ "a byte left over", more });
    Bytes two = good;
    put_be32(two, 0, 2);
    cases.push_back({ "two trees for one face", two });
    Bytes face = good;
    put_be32(face, 4 + 185, 1);
    cases.push_back({ "face index out of range", face });
    Bytes trim = good;
    put_be32(trim, 4 + 201 + 189, 1000);
    cases.push_back({ "trim index out of range", trim });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct ku_external st = { KU_EXTERNAL_MAGIC, c.bytes.size(), (uint8_t *)c.bytes.data() };
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        // The damaged stream is wrapped into a new entry with the right key and version. The entry
        // as a whole is therefore well formed, and it is the B-rep's own reader that has to find
        // the damage, which g_refusals shows.
        ASSERT_EQ(rt_cache_entry_encode(&e, key.c_str(), &st, BREP_STREAM_TREES_VERSION, nullptr,
                                        nullptr),
                  0);
        virer_write_file(path, std::string((const char *)e.ext_buf, (size_t)e.ext_nbytes));
        ku_free_external(&e);
        kt::LogCapture log;
        reload("tri");
        EXPECT_EQ(g_refusals, 1);
        EXPECT_EQ(g_loads, 0);
        EXPECT_EQ(g_preps, 1);
        EXPECT_NE(log.text.find("Damaged cache entry.  Preparing anew."), std::string::npos);
        double p[3] = { 0, 0, -10 }, d[3] = { 0, 0, 1 };
        EXPECT_EQ(shoot(p, d).size(), 1u); /* the plate, prepared afresh */
        // The entry must have been replaced by the same bytes as the first preparation wrote. The
        // reload after it then loads without preparing, and the next case starts again from a good
        // entry.
        EXPECT_EQ(entry_state(path), good);
        reload("tri");
        EXPECT_EQ(g_loads, 1);
        EXPECT_EQ(g_preps, 0);
    }
}

/* An entry of another build's trees (the fixed version 0 of earlier
   builds, or a later one) holds bytes this build reads without a fault,
   yet they are not its trees: the entry is refused without a warning,
   the solid prepared afresh, and the entry left to the build that wrote
   it. */
TEST_F(BrepCache, EntriesOfOtherTreeVersionsArePreparedAfresh)
{
    std::string path, key;
    Bytes good;
    ASSERT_NO_FATAL_FAILURE(store_triangle_entry(path, key, good));
    ASSERT_FALSE(good.empty());
    double p[3] = { 0, 0, -10 }, d[3] = { 0, 0, 1 };
    for (size_t version : { (size_t)0, (size_t)BREP_STREAM_TREES_VERSION + 1 }) {
        SCOPED_TRACE(version);
        struct ku_external st = { KU_EXTERNAL_MAGIC, good.size(), (uint8_t *)good.data() };
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        ASSERT_EQ(rt_cache_entry_encode(&e, key.c_str(), &st, version, nullptr, nullptr), 0);
        // The encoded file is kept as a string, since e is freed at once and the last check
        // compares the file with it byte by byte.
        const std::string other((const char *)e.ext_buf, (size_t)e.ext_nbytes);
        ku_free_external(&e);
        virer_write_file(path, other);
        kt::LogCapture log;
        reload("tri");
        EXPECT_EQ(g_loads, 0);
        // The entry is neither loaded nor counted as refused by the reader, and no warning is
        // logged: a different version is treated as no usable entry, not as damage.
        EXPECT_EQ(g_refusals, 0);
        EXPECT_EQ(g_preps, 1);
        EXPECT_EQ(log.text.find("Damaged"), std::string::npos) << log.text;
        EXPECT_EQ(shoot(p, d).size(), 1u);
        EXPECT_EQ(virer_read_file(path), other);
    }
}
