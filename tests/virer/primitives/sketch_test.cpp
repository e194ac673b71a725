/*
 * sketch_test.cpp: the sketch row's records (copy, release, check, bounds,
 * containment) and its storage: both stored layouts written out by hand,
 * round trips, placement and scaling, old version 4 records without a
 * segment count, and bodies that lie about their counts.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/sketch.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"
#include "sketch_test_util.h"

namespace {

// Reads four bytes with the highest first, whatever the byte order of the host. The casts come
// before the shifts because a byte of 0x80 or more shifted by 24 would not fit an int. The bytes
// 0, 0, 1, 0xf4 give 256 + 244 = 500.
uint32_t be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
// Builds the 64 bits with the highest byte first and then copies them into a double; memcpy keeps
// this free of alignment and aliasing trouble.
double bed(const uint8_t *p)
{
    uint64_t u = 0;
    for (int k = 0; k < 8; k++)
        u = u << 8 | p[k];
    double v;
    memcpy(&v, &u, 8);
    return v;
}
// The reverse of be32(): the shifts run 24, 16, 8, 0, so the highest byte is appended first.
void put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        b.push_back((uint8_t)(v >> (24 - 8 * k)));
}
// The reverse of bed(), appending eight bytes. With put32() it lets a test write a body without
// calling the exporter.
void putd(std::vector<uint8_t> &b, double v)
{
    uint64_t u;
    memcpy(&u, &v, 8);
    for (int k = 0; k < 8; k++)
        b.push_back((uint8_t)(u >> (56 - 8 * k)));
}

/* The version 5 body of sp exported with factor f. */
std::vector<uint8_t> export_body(rt_sketch_internal *sp, int version, double f = 1.0)
{
    // in is only a wrapper and is never released here, so sp stays with the caller and can be
    // exported again. version picks the layout: a bare body for 5, a whole record for 4.
    rt_db_internal in;
    sk::hang(&in, sp);
    ku_external ext = KU_EXTERNAL_INIT_ZERO;
    int ret = version == 5 ? rt_sketch_export5(&ext, &in, f, nullptr, nullptr)
                           : rt_sketch_export4(&ext, &in, f, nullptr, nullptr);
    EXPECT_EQ(ret, 0);
    // The bytes are copied out so that the exporter's buffer can be freed before returning.
    std::vector<uint8_t> out(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    ku_free(ext.ext_buf, "test ext");
    return out;
}

/* Imports bytes; the record (null on failure) is the caller's. */
rt_sketch_internal *import_body(const std::vector<uint8_t> &b, int version, int *ret,
                                const fastf_t *mat = nullptr)
{
    rt_db_internal in;
    rt_db_internal_init(&in);
    ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // ext borrows the vector's bytes, so nothing is freed through it.
    ext.ext_buf = const_cast<uint8_t *>(b.data());
    ext.ext_nbytes = b.size();
    *ret = version == 5 ? rt_sketch_import5(&in, &ext, mat, nullptr, nullptr)
                        : rt_sketch_import4(&in, &ext, mat, nullptr, nullptr);
    if (*ret != 0) {
        // A failed import must leave no record behind, because the null returned here gives the
        // caller nothing to free.
        EXPECT_EQ(in.idb_ptr, nullptr);
        return nullptr;
    }
    EXPECT_EQ(in.idb_type, ID_SKETCH);
    EXPECT_EQ(in.idb_meth, &OBJ[ID_SKETCH]);
    // The wrapper is dropped and only the record goes out, to be released with
    // rt_sketch_free_record().
    return (rt_sketch_internal *)in.idb_ptr;
}

/* One of each kind over five vertices. */
rt_sketch_internal *mixed()
{
    // Several tests rely on this exact order: 0 the line, 1 the arc, 2 the Bezier, 3 the rational
    // NURBS, 4 the non-rational one. The byte offsets in the refusal test follow from it too, so a
    // change here means working those out again.
    rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0.5, 2 } });
    KN_VSET(sp->V, 1, 2, 3);
    sk::line(sp, 0, 1);
    // A centre index other than 0 lets the tests tell a copy, which keeps it, from a stored
    // record, which reads back as 0.
    sk::arc(sp, 1, 2, 0.75, 1, 0)->center = 4;
    sk::bez(sp, { 2, 4, 3 });
    // The knot count is the order plus the control points: 3 + 3 = 6 here and 2 + 2 = 4 for the
    // next curve.
    sk::nurb(sp, 3, { 0, 0, 0, 1, 1, 1 }, { 3, 4, 0 }, { 1, 0.5, 1 });
    sk::nurb(sp, 2, { 0, 0, 1, 1 }, { 0, 1 });
    sp->curve.reverse[2] = 1;
    return sp;
}

// Compares exactly, with no tolerance, so it suits round trips with factor 1 and no matrix. The
// arc's centre and the sketch plane are left out. An ASSERT here ends only this function, and the
// calling test goes on.
void expect_same(const rt_sketch_internal *a, const rt_sketch_internal *b)
{
    // The counts have to agree before the loops, which index both records by the count of a.
    ASSERT_EQ(a->vert_count, b->vert_count);
    for (size_t i = 0; i < a->vert_count; i++) {
        EXPECT_EQ(a->verts[i][0], b->verts[i][0]);
        EXPECT_EQ(a->verts[i][1], b->verts[i][1]);
    }
    ASSERT_EQ(a->curve.count, b->curve.count);
    for (size_t i = 0; i < a->curve.count; i++) {
        EXPECT_EQ(a->curve.reverse[i], b->curve.reverse[i]);
        // A segment starts with its magic number, so the kind can be read through the untyped
        // pointer before any cast.
        uint32_t m = *(uint32_t *)a->curve.segment[i];
        ASSERT_EQ(m, *(uint32_t *)b->curve.segment[i]);
        if (m == CURVE_NURB_MAGIC) {
            auto *x = (nurb_seg *)a->curve.segment[i], *y = (nurb_seg *)b->curve.segment[i];
            EXPECT_EQ(x->order, y->order);
            ASSERT_EQ(x->k.k_size, y->k.k_size);
            ASSERT_EQ(x->c_size, y->c_size);
            for (int k = 0; k < x->k.k_size; k++)
                EXPECT_EQ(x->k.knots[k], y->k.knots[k]);
            for (int k = 0; k < x->c_size; k++)
                EXPECT_EQ(x->ctl_points[k], y->ctl_points[k]);
            EXPECT_EQ(x->weights == nullptr, y->weights == nullptr);
            // Stops at once when either side has no weights; a mismatch has already been reported
            // just above.
            for (int k = 0; x->weights && y->weights && k < x->c_size; k++)
                EXPECT_EQ(x->weights[k], y->weights[k]);
        } else if (m == CURVE_BEZIER_MAGIC) {
            auto *x = (bezier_seg *)a->curve.segment[i], *y = (bezier_seg *)b->curve.segment[i];
            ASSERT_EQ(x->degree, y->degree);
            // A Bezier of degree n has n + 1 control points, hence the <=.
            for (int k = 0; k <= x->degree; k++)
                EXPECT_EQ(x->ctl_points[k], y->ctl_points[k]);
        } else if (m == CURVE_CARC_MAGIC) {
            auto *x = (carc_seg *)a->curve.segment[i], *y = (carc_seg *)b->curve.segment[i];
            EXPECT_EQ(x->start, y->start);
            EXPECT_EQ(x->end, y->end);
            EXPECT_EQ(x->radius, y->radius);
            EXPECT_EQ(x->orientation, y->orientation);
            EXPECT_EQ(x->center_is_left, y->center_is_left);
        } else {
            auto *x = (line_seg *)a->curve.segment[i], *y = (line_seg *)b->curve.segment[i];
            EXPECT_EQ(x->start, y->start);
            EXPECT_EQ(x->end, y->end);
        }
    }
}

TEST(SketchRecord, CopySharesNothingAndDropsWeightsOfNonRational)
{
    // Segment 4 is the non-rational NURBS. It is given weights below, so the test can show that a
    // set pointer alone does not make the copy carry them, while the rational segment 3 keeps its
    // own.
    rt_sketch_internal *sp = mixed();
    ((nurb_seg *)sp->curve.segment[4])->weights =
        (fastf_t *)ku_calloc(2, sizeof(fastf_t), "stray weights");
    rt_sketch_internal *cp = rt_copy_sketch(sp);
    EXPECT_NE(cp->verts, sp->verts);
    EXPECT_NE(cp->curve.segment, sp->curve.segment);
    EXPECT_EQ(((carc_seg *)cp->curve.segment[1])->center, 4);
    EXPECT_EQ(((nurb_seg *)cp->curve.segment[4])->weights, nullptr);
    EXPECT_NE(((nurb_seg *)cp->curve.segment[3])->weights, nullptr);
    EXPECT_NE(((bezier_seg *)cp->curve.segment[2])->ctl_points,
              ((bezier_seg *)sp->curve.segment[2])->ctl_points);
    // The source goes first on purpose: any array still shared with the copy would then be read
    // after being freed.
    rt_sketch_free_record(sp);
    /* the copy still reads whole after its source is gone */
    EXPECT_EQ(((bezier_seg *)cp->curve.segment[2])->ctl_points[1], 4);
    // This leaves the curve with a count of 0 and null arrays, so releasing the whole record
    // afterwards does not free the segments twice.
    rt_curve_free(&cp->curve);
    EXPECT_EQ(cp->curve.count, 0u);
    EXPECT_EQ(cp->curve.segment, nullptr);
    EXPECT_EQ(cp->curve.reverse, nullptr);
    rt_sketch_free_record(cp);
}

TEST(SketchRecord, CopyOfUnknownKindIsFatal)
{
    rt_sketch_internal *sp = sk::make({ { 0, 0 } });
    // Allocated by hand because no helper makes an unknown kind. The test keeps the pointer, as
    // the curve's own release does not free such a segment.
    uint32_t *odd = (uint32_t *)ku_calloc(1, 16, "odd segment");
    *odd = 0x12345678;
    sk::push(sp, odd);
    std::string msg;
    rt_curve c = { 0, nullptr, nullptr };
    EXPECT_TRUE(kt::raises_fatal([&] { rt_copy_curve(&c, &sp->curve); }, &msg));
    EXPECT_EQ(msg, "rt_copy_sketch: ERROR: unrecognized segment type!\n");
    {
        kt::LogCapture log;
        // The order matters: rt_curve_free() reads the kind of each segment, so odd must still be
        // allocated now. It is freed after that, and the record last, when its curve no longer
        // refers to it.
        rt_curve_free(&sp->curve); /* the unknown record is logged and left */
        EXPECT_NE(log.text.find("ERROR: rt_curve_free: unrecognized curve segments type!\n"),
                  std::string::npos);
    }
    ku_free(odd, "odd segment");
    rt_sketch_free_record(sp);
}

TEST(SketchRecord, CheckCountsBadSegments)
{
    rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 1, 0 } });
    {
        kt::LogCapture log;
        // A curve without segments counts as one problem, although no single segment is bad.
        EXPECT_EQ(rt_check_sketch_curve(&sp->curve, sp, 1), 1);
        EXPECT_EQ(log.text, "sketch is empty\n");
    }
    sk::line(sp, 0, 1);
    EXPECT_EQ(rt_check_sketch_curve(&sp->curve, sp, 0), 0);
    // Valid indices are 0 and 1. The three counted below are this line, the Bezier with -1 and the
    // Bezier without control points; the good line and the arc add nothing.
    sk::line(sp, 0, 2);                         /* end == vert_count */
    sk::bez(sp, { 0, -1, 1 });                  /* negative index */
    sk::arc(sp, 0, 1, 1, 0, 0)->center = 99;    /* the centre is not checked */
    bezier_seg *bare = sk::bez(sp, { 0, 1 });   /* a text entry without P */
    ku_free(bare->ctl_points, "test ctl");
    // Set to null after the free, so that neither the check nor the final release touches the old
    // array.
    bare->ctl_points = nullptr;
    kt::LogCapture log;
    EXPECT_EQ(rt_check_sketch_curve(&sp->curve, sp, 1), 3);
    // Three bad segments still give one message, not three.
    EXPECT_EQ(log.text, "sketch references non-existent vertices!\n");
    rt_sketch_free_record(sp);
}

TEST(SketchRecord, BoundsByKind)
{
    rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 2, 0 }, { 10, 10 }, { 10, 12 }, { -3, 5 } });
    // The order is lowest x, highest x, lowest y, highest y.
    fastf_t b[4];
    rt_sketch_bounds(sp, b);
    EXPECT_GT(b[0], b[1]); /* no segments: inverted */
    EXPECT_GT(b[2], b[3]);
    sk::line(sp, 0, 1);
    // Vertex 3 is the start and vertex 2 the centre. The extent comes from the distance between
    // them, 2, and not from the stored -1: 10 + 2 = 12 for both x and y.
    sk::arc(sp, 3, 2, -1, 0, 0); /* circle about (10,10) through (10,12) */
    // The control point (-3,5) sets the lowest x to -3, though the curve itself does not reach
    // that far; a Bezier is bounded by its control points.
    sk::bez(sp, { 0, 4, 1 });
    sk::line(sp, 0, 9); /* bad: skipped, nothing read */
    rt_sketch_bounds(sp, b);
    EXPECT_DOUBLE_EQ(b[0], -3);
    EXPECT_DOUBLE_EQ(b[1], 12);
    EXPECT_DOUBLE_EQ(b[2], 0);
    EXPECT_DOUBLE_EQ(b[3], 12);
    rt_sketch_free_record(sp);
}

TEST(SketchRecord, ContainsSquaresOnBothSidesAndCircles)
{
    // One square spans x from 4 to 6 and the other from -6 to -4, so the answer must not depend on
    // which side of the origin the outline lies.
    rt_sketch_internal *right = sk::square(4, 4, 2), *left = sk::square(-6, 4, 2);
    point2d_t in_r = { 5, 5 }, in_l = { -5, 5 }, out = { 7, 5 };
    EXPECT_EQ(rt_sketch_contains(right, in_r), 1);
    EXPECT_EQ(rt_sketch_contains(right, out), 0);
    EXPECT_EQ(rt_sketch_contains(left, in_l), 1);
    EXPECT_EQ(rt_sketch_contains(left, in_r), 0);
    rt_sketch_free_record(right);
    rt_sketch_free_record(left);

    rt_sketch_internal *c = sk::make({ { 101, 100 }, { 100, 100 } });
    sk::arc(c, 0, 1, -1, 0, 0);
    // The radius is 1 about (100,100). The first point is about 0.54 from the centre and inside;
    // the other two are exactly 1 away, and a point on the circle counts as outside.
    point2d_t inside = { 100.5, 100.2 }, on = { 101, 100 }, on_left = { 99, 100 };
    EXPECT_EQ(rt_sketch_contains(c, inside), 1);
    EXPECT_EQ(rt_sketch_contains(c, on), 0);
    EXPECT_EQ(rt_sketch_contains(c, on_left), 0);
    rt_sketch_free_record(c);

    rt_sketch_internal *empty = sk::make({});
    // With no segments there is nothing to cross, so no point is inside.
    EXPECT_EQ(rt_sketch_contains(empty, in_r), 0);
    rt_sketch_free_record(empty);
}

/* A vertex the outline passes through at the query's level counts once;
 * a vertex it only touches counts evenly. */
TEST(SketchRecord, ContainsCountsVerticesOnce)
{
    /* diamond: the ray from the centre passes through the vertex (2, 0) */
    rt_sketch_internal *d = sk::make({ { 0, -1 }, { 2, 0 }, { 0, 1 }, { -2, 0 } });
    for (int i = 0; i < 4; i++)
        sk::line(d, i, (i + 1) % 4);
    // Two edges meet at (2,0). Counting the vertex for both would make two crossings, an even
    // number, and put the centre outside; counted once it makes one, which is odd and means
    // inside.
    point2d_t centre = { 0.5, 0 }, outside = { 2.5, 0 };
    EXPECT_EQ(rt_sketch_contains(d, centre), 1);
    EXPECT_EQ(rt_sketch_contains(d, outside), 0);
    rt_sketch_free_record(d);

    /* a spike touching the query's level from below beyond the point */
    rt_sketch_internal *t = sk::make({ { 0, -2 }, { 6, -2 }, { 6, 2 }, { 4, 2 }, { 3, 0 }, { 2, 2 }, { 0, 2 } });
    for (int i = 0; i < 7; i++)
        sk::line(t, i, (i + 1) % 7);
    // Both edges at the tip lie above the level y = 0, so the tip adds 0 or 2 crossings. The side
    // at x = 6 adds one more, and the total is odd either way.
    point2d_t p = { 1, 0 }; /* inside; the ray meets the notch tip at (3, 0) */
    EXPECT_EQ(rt_sketch_contains(t, p), 1);
    rt_sketch_free_record(t);

    /* the same through an arc end: a half disc of radius 1 about (3, 0),
     * closed by its diameter, crossed exactly at the arc's end point */
    rt_sketch_internal *h = sk::make({ { 2, 0 }, { 4, 0 }, { 3, -3 } });
    sk::arc(h, 1, 0, 1, 1, 0);    /* upper half, counter-clockwise from (4,0) */
    sk::line(h, 0, 2);
    sk::line(h, 2, 1);
    // The ray reaches (4,0), where the arc comes from above and the line to (3,-3) from below.
    // That joint must count once, as it does between two lines.
    point2d_t q = { 2.5, 0 }; /* inside the outline, level with both arc ends */
    EXPECT_EQ(rt_sketch_contains(h, q), 1);
    // Directly above the centre (3,0): 0.5 is within the radius of 1, and 1.5 is beyond it.
    point2d_t r = { 3, 0.5 }, s = { 3, 1.5 };
    EXPECT_EQ(rt_sketch_contains(h, r), 1);
    EXPECT_EQ(rt_sketch_contains(h, s), 0);
    rt_sketch_free_record(h);
}

TEST(SketchRecord, ContainsSkipsBezierAndMajorArcs)
{
    rt_sketch_internal *sp = sk::make({ { 1, 1 }, { 3, 1 }, { 3, 3 }, { 1, 3 }, { 4, 2 } });
    sk::line(sp, 0, 1);
    sk::bez(sp, { 1, 4, 2 });
    sk::line(sp, 2, 3);
    sk::line(sp, 3, 0);
    // To the right of (2,2) the outline has only the Bezier. As that is skipped, there are no
    // crossings and the answer is 0, although the drawn outline goes round the point.
    point2d_t p = { 2, 2 };
    EXPECT_EQ(rt_sketch_contains(sp, p), 0);
    rt_sketch_free_record(sp);

    /* a major arc (clockwise, centre left) of radius 1 from (1,0) to (-1,0)
     * about the origin closed by the diameter: the lower half disc */
    rt_sketch_internal *m = sk::make({ { 1, 0 }, { -1, 0 } });
    // The chord of 2 is twice the radius, so the centre can only be the origin, and the clockwise
    // flag alone picks the lower half.
    sk::arc(m, 0, 1, 1, 1, 1);
    sk::line(m, 1, 0);
    point2d_t lo = { 0.2, -0.5 }, hi = { 0.2, 0.5 };
    EXPECT_EQ(rt_sketch_contains(m, lo), 1);
    EXPECT_EQ(rt_sketch_contains(m, hi), 0);
    rt_sketch_free_record(m);
}

TEST(SketchStorage, EmptyAndOneLineBodiesByHand)
{
    rt_sketch_internal *sp = sk::make({});
    std::vector<uint8_t> b5 = export_body(sp, 5), b4 = export_body(sp, 4);
    // Nine doubles for V, u_vec and v_vec take 72 bytes, and the two counts 4 each: 72 + 8 = 80.
    EXPECT_EQ(b5.size(), 80u);
    ASSERT_EQ(b4.size(), 256u);
    EXPECT_EQ(b4[0], 'd');
    // Version 4 records come in units of 128 bytes, and this field counts the units after the
    // first: 256 / 128 - 1 = 1.
    EXPECT_EQ(be32(&b4[98]), 1u);
    EXPECT_EQ(bed(&b5[24]), 1.0); /* u_vec x */
    int ret;
    rt_sketch_internal *back = import_body(b5, 5, &ret);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->vert_count, 0u);
    // Counts of zero are read back as null arrays, not as allocations of no size.
    EXPECT_EQ(back->verts, nullptr);
    EXPECT_EQ(back->curve.count, 0u);
    EXPECT_EQ(back->curve.segment, nullptr);
    EXPECT_EQ(back->curve.reverse, nullptr);
    rt_sketch_free_record(back);
    back = import_body(b4, 4, &ret);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->curve.count, 0u);
    rt_sketch_free_record(back);
    rt_sketch_free_record(sp);

    /* one line written out without the library */
    std::vector<uint8_t> hand;
    // The plane: V at the origin, then u_vec along x and v_vec along y.
    for (double v : { 0., 0., 0., 1., 0., 0., 0., 1., 0. })
        putd(hand, v);
    // Two vertices and one segment; the vertex coordinates follow, and then the segments.
    put32(hand, 2);
    put32(hand, 1);
    for (double v : { 0., 0., 1., 0. })
        putd(hand, v);
    // The line takes 12 bytes: its kind, start and end. The reverse flags come after all the
    // segments, one word each, so the total is 80 + 32 + 12 + 4 = 128.
    put32(hand, 0x6c736567);
    put32(hand, 0);
    put32(hand, 1);
    put32(hand, 0);
    EXPECT_EQ(hand.size(), 128u);
    rt_sketch_internal *l = sk::make({ { 0, 0 }, { 1, 0 } });
    sk::line(l, 0, 1);
    // Comparing whole bodies fixes the layout byte for byte. A round trip could not do that, since
    // a change made to both reader and writer would go unnoticed.
    EXPECT_EQ(export_body(l, 5), hand);
    rt_sketch_free_record(l);
}

TEST(SketchStorage, RoundTripsBothVersionsWithEveryKind)
{
    rt_sketch_internal *sp = mixed();
    for (int version : { 4, 5 }) {
        int ret;
        rt_sketch_internal *back = import_body(export_body(sp, version), version, &ret);
        ASSERT_NE(back, nullptr) << version;
        // Does not look at the arc's centre or the plane, which is why those are checked
        // separately below.
        expect_same(sp, back);
        EXPECT_EQ(((carc_seg *)back->curve.segment[1])->center, 0); /* not stored */
        EXPECT_EQ(((nurb_seg *)back->curve.segment[4])->weights, nullptr);
        EXPECT_DOUBLE_EQ(back->V[2], 3);
        rt_sketch_free_record(back);
    }
    rt_sketch_free_record(sp);
}

TEST(SketchStorage, FactorScalesLengthsOnlyAndMatrixMovesPlaneOnly)
{
    rt_sketch_internal *sp = mixed();
    // The factor is applied on export. V's y and the last vertex's y go from 2 to 20 and the
    // radius from 0.75 to 7.5, while directions, weights and knots have no length and stay as they
    // are.
    std::vector<uint8_t> b = export_body(sp, 5, 10.0);
    int ret;
    rt_sketch_internal *back = import_body(b, 5, &ret);
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->V[1], 20);
    EXPECT_DOUBLE_EQ(back->u_vec[0], 1);
    EXPECT_DOUBLE_EQ(back->verts[4][1], 20);
    EXPECT_DOUBLE_EQ(((carc_seg *)back->curve.segment[1])->radius, 7.5);
    EXPECT_DOUBLE_EQ(((nurb_seg *)back->curve.segment[3])->weights[1], 0.5);
    EXPECT_DOUBLE_EQ(((nurb_seg *)back->curve.segment[3])->k.knots[3], 1);
    rt_sketch_free_record(back);

    // Doubles everything about the origin. V moves from x = 1 to 2, and u_vec and v_vec grow to
    // length 2. Vertices and radius are measured along those vectors, so they must stay put;
    // scaling them as well would apply the factor twice.
    fastf_t mat[16] = { 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1 };
    back = import_body(export_body(sp, 4), 4, &ret, mat);
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->V[0], 2);
    EXPECT_DOUBLE_EQ(KN_MAGNITUDE(back->u_vec), 2);
    EXPECT_DOUBLE_EQ(KN_MAGNITUDE(back->v_vec), 2);
    EXPECT_DOUBLE_EQ(back->verts[1][0], 1);
    EXPECT_DOUBLE_EQ(((carc_seg *)back->curve.segment[1])->radius, 0.75);
    rt_sketch_free_record(back);

    /* a full circle keeps its negative radius, scaled */
    rt_sketch_internal *c = sk::make({ { 1, 0 }, { 0, 0 } });
    sk::arc(c, 0, 1, -1, 0, 0);
    back = import_body(export_body(c, 5, 2.0), 5, &ret);
    ASSERT_NE(back, nullptr);
    // The sign marks a full circle, so it has to survive the scaling: -1 * 2 = -2.
    EXPECT_DOUBLE_EQ(((carc_seg *)back->curve.segment[0])->radius, -2);
    rt_sketch_free_record(back);
    rt_sketch_free_record(c);
    rt_sketch_free_record(sp);
}

TEST(SketchStorage, ManySegmentsFitTheirVersion4Record)
{
    rt_sketch_internal *sp = sk::make({ { 0, 0 }, { 1, 0 } });
    // The lines alternate between 0 to 1 and 1 to 0, so a swapped or shifted segment shows up in
    // the comparison.
    for (int i = 0; i < 500; i++)
        sk::line(sp, i & 1, (i + 1) & 1);
    for (size_t i = 0; i < sp->curve.count; i++)
        sp->curve.reverse[i] = (int)(i % 3 == 0);
    std::vector<uint8_t> b = export_body(sp, 4);
    EXPECT_EQ(b.size() % 128, 0u);
    // The stored number leaves out the first unit, hence the + 1.
    EXPECT_EQ(be32(&b[98]) + 1, b.size() / 128);
    EXPECT_EQ(be32(&b[94]), 500u); /* the segment count is kept */
    int ret;
    rt_sketch_internal *back = import_body(b, 4, &ret);
    ASSERT_NE(back, nullptr);
    expect_same(sp, back);
    rt_sketch_free_record(back);

    /* a record written without the count takes the segments that follow */
    b[94] = b[95] = b[96] = b[97] = 0;
    back = import_body(b, 4, &ret);
    ASSERT_NE(back, nullptr);
    expect_same(sp, back);
    rt_sketch_free_record(back);
    rt_sketch_free_record(sp);
}

TEST(SketchStorage, RefusesWhatTheBytesCannotHold)
{
    rt_sketch_internal *sp = mixed();
    std::vector<uint8_t> good = export_body(sp, 5);
    rt_sketch_free_record(sp);
    struct Case {
        const char *what;
        // Counted from the start of the body: 72 and 76 are the two counts after the nine doubles.
        // From 160 on the line takes 12 bytes, the arc 28 and the Bezier 20. The Bezier's degree
        // is thus at 160 + 12 + 28 + 4 = 204, and the first NURBS knot count at 232.
        size_t at;
        uint32_t value;
    };
    /* offsets into the body of mixed(): 80 + 5*16 = 160 is the line */
    const Case cases[] = {
        { "vertex count beyond the body", 72, 0x10000000 },
        { "segment count beyond the body", 76, 0x7fffffff },
        { "negative segment count", 76, 0xffffffff },
        { "unknown segment code", 160, 0x41424344 },
        { "Bezier degree beyond the body", 160 + 12 + 28 + 4, 0x40000000 },
        { "negative Bezier degree", 160 + 12 + 28 + 4, 0xffffffff },
        { "knot count beyond the body", 160 + 12 + 28 + 20 + 12, 0x20000000 },
        { "negative knot count", 160 + 12 + 28 + 20 + 12, 0xfffffffe },
    };
    for (const Case &c : cases) {
        // Starts each time from the good body, so that one field alone is wrong.
        std::vector<uint8_t> b = good;
        for (int k = 0; k < 4; k++)
            b[c.at + k] = (uint8_t)(c.value >> (24 - 8 * k));
        // Preset to 0, so the -1 below must come from the importer.
        int ret = 0;
        kt::LogCapture log;
        EXPECT_EQ(import_body(b, 5, &ret), nullptr) << c.what;
        EXPECT_EQ(ret, -1) << c.what;
        EXPECT_FALSE(log.text.empty()) << c.what;
    }
    // Cuts to nothing, to one byte less than the fixed 80, and to one byte less than the whole,
    // which breaks into the last reverse flag.
    for (size_t cut : { (size_t)0, (size_t)79, good.size() - 1 }) {
        std::vector<uint8_t> b(good.begin(), good.begin() + cut);
        int ret = 0;
        EXPECT_EQ(import_body(b, 5, &ret), nullptr) << cut;
    }
    std::vector<uint8_t> longer = good;
    // One byte too many is refused as well: a version 5 body has to be used up exactly.
    longer.push_back(0);
    int ret = 0;
    EXPECT_EQ(import_body(longer, 5, &ret), nullptr);

    // Two full units, the size of an empty sketch's record, but with 'x' where the exporter writes
    // 'd'.
    std::vector<uint8_t> v4(256, 0);
    v4[0] = 'x';
    kt::LogCapture log;
    EXPECT_EQ(import_body(v4, 4, &ret), nullptr);
    EXPECT_EQ(log.text, "rt_sketch_import4: defective record\n");
}

TEST(SketchStorage, ExportOfAnotherTypeIsRefused)
{
    rt_sketch_internal *sp = sk::make({});
    rt_db_internal in;
    sk::hang(&in, sp);
    // Only the label is changed; the record behind it is still a sketch. The refusal must leave
    // ext empty, so there is no buffer to free.
    in.idb_type = ID_ELL;
    ku_external ext = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_sketch_export5(&ext, &in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(ext.ext_buf, nullptr);
    // The true type is put back before the release, to match the record that in still holds.
    in.idb_type = ID_SKETCH;
    rt_db_free_internal(&in);
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST(SketchStorage, TransformThroughTheGenericSlot)
{
    rt_db_internal in, out;
    sk::hang(&in, mixed());
    rt_db_internal_init(&out);
    // Rows come first, so the fourth element is the shift in x: 5 on each use.
    fastf_t mat[16] = { 1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    for (int version : { 4, 5 }) {
        struct db_i dbi = ot_fake_dbi(version);
        // Input and output are the same object here, so each pass replaces the record in place:
        // V's x goes from 1 to 6 and then to 11.
        ASSERT_EQ(OBJ[ID_SKETCH].ft_xform(&in, mat, &in, 0, &dbi), 0) << version;
    }
    struct db_i dbi = ot_fake_dbi(5);
    ASSERT_EQ(OBJ[ID_SKETCH].ft_xform(&out, mat, &in, 0, &dbi), 0);
    const rt_sketch_internal *sp = (const rt_sketch_internal *)out.idb_ptr;
    // 11 after the two passes in place, plus 5 for this one.
    EXPECT_DOUBLE_EQ(sp->V[0], 16);
    EXPECT_EQ(sp->curve.count, 5u);
    // out holds a record of its own, so both are released.
    rt_db_free_internal(&out);
    rt_db_free_internal(&in);
}

} // namespace
