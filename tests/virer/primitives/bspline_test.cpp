/*
 * bspline_test.cpp: the B-spline solid row: stored bodies of both versions
 * against byte layouts written out here, knots and placement on import,
 * the refusal of malformed bodies, text forms and editing, the box, the
 * faces of the B-rep conversion against the NURBS layer's own evaluation,
 * and rays through a rational sphere against its closed form.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/avs.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_surface.h"
#include "objtab_test_util.h"
#include "plot_test_util.h"
#include "prim_db_test_util.h"
#include "prim_ray_test_util.h"
#include "brep_ray_test_util.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep_ray.h"
#include "virer/primitives/bspline.h"
#include "voziva/nurb.h"
#include "voziva/nurb_util.h"
#include "virer/wdb.h"

namespace {

using kon::ON_Brep;
using kon::ON_NurbsSurface;

/* One surface as plain numbers: orders, knots, rows x columns of points
 * with nc coordinates each (rows run along v). */
struct Srf {
    // The two knot counts are tied to the mesh: uk holds uo + cols values and vk holds vo + rows.
    // rational_3x5() has 3 + 5 = 8 and 2 + 3 = 5.
    int uo, vo;
    std::vector<double> uk, vk;
    int rows, cols, nc;
    // Row by row: coordinate k of the point in row j, column i is pts[nc * (j * cols + i) + k].
    // With nc == 4 a point is homogeneous, (w x, w y, w z, w), so x, y and z are already
    // multiplied by the weight.
    std::vector<double> pts;
};

// Builds the library's surface from the plain numbers and passes ownership to the caller. The copy
// lengths come from the vectors while the target arrays are sized from rows, cols and the point
// type, so pts must hold exactly rows * cols * nc values.
struct face_g_snurb *make_snurb(const Srf &s)
{
    struct face_g_snurb *f =
        nmg_nurb_new_snurb(s.uo, s.vo, (int)s.uk.size(), (int)s.vk.size(), s.rows, s.cols,
                           s.nc == 3 ? RT_NURB_PT_XYZ : RT_NURB_PT_XYZW);
    memcpy(f->u.knots, s.uk.data(), sizeof(double) * s.uk.size());
    memcpy(f->v.knots, s.vk.data(), sizeof(double) * s.vk.size());
    memcpy(f->ctl_points, s.pts.data(), sizeof(double) * s.pts.size());
    // The box is computed from the control points, so this has to follow the copy above.
    nmg_nurb_s_bound(f, f->min_pt, f->max_pt);
    return f;
}

/* A record of the row holding the surfaces. */
struct NurbForm {
    struct rt_db_internal in;
    // Builds a filled record for the writers, the text functions and the conversion. Type, method
    // table and pointer are set together because the row's functions and rt_db_free_internal work
    // from the same record.
    explicit NurbForm(const std::vector<Srf> &srfs)
    {
        rt_db_internal_init(&in);
        struct rt_nurb_internal *r =
            (struct rt_nurb_internal *)ku_calloc(1, sizeof(*r), "test nurb record");
        r->magic = RT_NURB_INTERNAL_MAGIC;
        r->nsrf = (int)srfs.size();
        // The extra slot keeps the allocation non-empty for a solid of no surfaces.
        r->srfs = (struct face_g_snurb **)ku_calloc(srfs.size() + 1, sizeof(void *), "srfs");
        for (size_t i = 0; i < srfs.size(); i++)
            r->srfs[i] = make_snurb(srfs[i]);
        in.idb_major_type = 1;
        in.idb_type = ID_BSPLINE;
        in.idb_meth = &OBJ[ID_BSPLINE];
        in.idb_ptr = r;
    }
    // An empty record as the target of an import: idb_ptr stays null until a body has been
    // accepted.
    NurbForm()
    {
        rt_db_internal_init(&in);
    }
    ~NurbForm()
    {
        // The check serves the tests that hand the record on: they clear idb_ptr once a solid or
        // the database writer owns it, and nothing is freed twice.
        if (in.idb_ptr)
            rt_db_free_internal(&in);
    }
    struct rt_nurb_internal *rec() const
    {
        return (struct rt_nurb_internal *)in.idb_ptr;
    }
    // The record is owned through a plain pointer, so a copy would free the same surfaces a second
    // time.
    NurbForm(const NurbForm &) = delete;
    NurbForm &operator=(const NurbForm &) = delete;
};

/* The non-rational bicubic 4 x 4 Bezier patch z = f(i, j) over a unit grid. */
Srf bicubic()
{
    Srf s{ 4, 4, { 0, 0, 0, 0, 1, 1, 1, 1 }, { 0, 0, 0, 0, 1, 1, 1, 1 }, 4, 4, 3, {} };
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            s.pts.push_back(i);
            s.pts.push_back(j);
            // The term for i == 1 makes the patch unsymmetric in i and j, so exchanged rows and
            // columns change the points. The control heights run from -0.5 at (1, 0) to 2.25 at
            // (3, 3).
            s.pts.push_back(0.25 * i * j - 0.5 * (i == 1));
        }
    return s;
}

/* A rational mesh of 3 rows and 5 columns, u order 3 with an interior
 * knot, v order 2, weights varying over the mesh. */
Srf rational_3x5()
{
    // Neither knot vector ends at 1 and v starts below 0, so the division by the last knot on
    // import shows in both: u knot 1.5 becomes 1.5 / 4 = 0.375 and v knot -1 becomes -1/3.
    Srf s{ 3, 2, { 0, 0, 0, 1.5, 2, 4, 4, 4 }, { -1, -1, 0.5, 3, 3 }, 3, 5, 4, {} };
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 5; i++) {
            // The weights cycle through 0.6, 0.8 and 1.0, and the factor 2 on j shifts the cycle
            // from row to row. Point i = 1, j = 0 has weight 0.8 and is stored as (0.8, 0.24, 0.5
            // sin(1) * 0.8, 0.8).
            double w = 0.6 + 0.2 * ((i + 2 * j) % 3);
            double x = i, y = j + 0.3 * i, z = 0.5 * sin(i + j);
            s.pts.insert(s.pts.end(), { w * x, w * y, w * z, w });
        }
    return s;
}

/* The v5 body of the surfaces written out field by field. */
ot_bytes v5_body(const std::vector<Srf> &srfs)
{
    ot_bytes b(4);
    ot_put_be32(&b[0], (uint32_t)srfs.size());
    for (const Srf &s : srfs) {
        size_t at = b.size();
        b.resize(at + 28);
        // For the first surface these seven big-endian integers lie at bytes 4 (coordinates), 8
        // and 12 (orders), 16 and 20 (knot counts), 24 (rows) and 28 (columns). The malformed
        // bodies below are patched at these offsets.
        const int c[7] = { s.nc, s.uo, s.vo, (int)s.uk.size(), (int)s.vk.size(), s.rows, s.cols };
        for (int k = 0; k < 7; k++)
            ot_put_be32(&b[at + 4 * k], (uint32_t)c[k]);
        // The doubles follow without padding: u knots, v knots, then points. In the bicubic body
        // the u knots start at byte 32, the v knots at 96 and the points at 160, and the body ends
        // at 544.
        for (const std::vector<double> *v : { &s.uk, &s.vk, &s.pts })
            for (double d : *v) {
                size_t p = b.size();
                b.resize(p + 8);
                ot_put_be_double(&b[p], d);
            }
    }
    return b;
}

// Writes a 16-bit count in the host's byte order, or reversed when swap is set. The cast keeps 16
// bits, so v has to lie between -32768 and 32767.
void put_short(uint8_t *p, int v, bool swap)
{
    int16_t s = (int16_t)v;
    uint8_t b[2];
    memcpy(b, &s, 2);
    p[0] = swap ? b[1] : b[0];
    p[1] = swap ? b[0] : b[1];
}

/* The v4 records of the surfaces written out field by field. */
ot_bytes v4_records(const std::vector<Srf> &srfs, bool swap = false)
{
    ot_bytes b(128, 0);
    b[0] = 'b';
    // The header is one full record of 128 bytes, with the surface count at byte 18.
    put_short(&b[18], (int)srfs.size(), swap);
    for (const Srf &s : srfs) {
        int nk = (int)s.uk.size() + (int)s.vk.size();
        // Record counts rounded up to whole records of 128 bytes, 32 floats each. The knots of
        // both directions share one run. Bicubic: 16 knots are 64 bytes, so (64 + 127) / 128 = 1
        // record; 48 coordinates are 192 bytes, so (192 + 127) / 128 = 2 records.
        int kr = (4 * nk + 127) / 128, pr = (4 * (int)s.pts.size() + 127) / 128;
        size_t at = b.size();
        b.resize(at + 128 * (1 + kr + pr), 0);
        b[at] = 'D';
        // The nine shorts start at byte 2 of the 'D' record: u order at 2, v order at 4, knot
        // counts at 6 and 8, rows at 10, columns at 12, coordinates at 14, and the knot and point
        // record counts at 16 and 18.
        const int c[9] = { s.uo, s.vo, (int)s.uk.size(), (int)s.vk.size(), s.rows, s.cols, s.nc,
                           kr,   pr };
        for (int k = 0; k < 9; k++)
            put_short(&b[at + 2 + 2 * k], c[k], swap);
        // The v knots follow the u knots directly, but the points start on the next record
        // boundary. The rest of the last knot record stays zero from the resize.
        size_t kp = at + 128, pp = at + 128 * (1 + kr);
        for (double d : s.uk)
            ot_put_float(&b[kp], (float)d, swap), kp += 4;
        for (double d : s.vk)
            ot_put_float(&b[kp], (float)d, swap), kp += 4;
        for (double d : s.pts)
            ot_put_float(&b[pp], (float)d, swap), pp += 4;
    }
    return b;
}

// The result borrows the storage of b: b must outlive it and keep its size, and it must not go to
// ku_free_external. Taking a non-const reference keeps temporaries out.
struct ku_external ext_of(ot_bytes &b)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = b.data();
    e.ext_nbytes = b.size();
    return e;
}

// A copy of the bytes, so the comparison or import does not depend on when the external buffer is
// released.
ot_bytes bytes_of(const struct ku_external &e)
{
    return ot_bytes(e.ext_buf, e.ext_buf + e.ext_nbytes);
}

// Reads a body into f and returns the importer's status. The body is taken by value, so the buffer
// lives through the call and the caller's bytes cannot change. Any version but 5 selects the
// version 4 reader; a byte order other than the host's is told through dbip.
int import(NurbForm &f, ot_bytes body, int version, const fastf_t *mat = nullptr,
           const struct db_i *dbip = nullptr)
{
    struct ku_external e = ext_of(body);
    return version == 5 ? rt_nurb_import5(&f.in, &e, mat, dbip, nullptr)
                        : rt_nurb_import4(&f.in, &e, mat, dbip, nullptr);
}

std::vector<double> knots(const struct knot_vector &kv)
{
    return std::vector<double>(kv.knots, kv.knots + kv.k_size);
}

std::vector<double> points(const struct face_g_snurb *s)
{
    // The coordinate count sits in the point type above its low five bits: 100 >> 5 = 3 and 133 >>
    // 5 = 4.
    return std::vector<double>(s->ctl_points,
                               s->ctl_points + s->s_size[0] * s->s_size[1] * (s->pt_type >> 5));
}

// The whole text, newline included: the export tests compare the log for equality, so a second
// message or a repeat of this one fails them.
const char kDeprecated[] =
    "DEPRECATED:  The 'bspline' primitive is no longer supported.  Use 'brep' NURBS instead.\n";

/* ---- stored forms ---- */

TEST(NurbStore, BicubicVersion5BodyIsTheHandWrittenLayout)
{
    NurbForm f({ bicubic() });
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    kt::LogCapture log;
    // 25.4 stands in the unit factor's place so that a writer applying it would change every
    // non-zero coordinate in the comparison below.
    ASSERT_EQ(rt_nurb_export5(&e, &f.in, 25.4, nullptr, nullptr), 0);
    EXPECT_EQ(log.text, kDeprecated);
    EXPECT_EQ(e.ext_nbytes, 544u);                  /* 4 + 28 + 8 (8 + 8 + 3 x 16) */
    EXPECT_EQ(bytes_of(e), v5_body({ bicubic() })); /* no unit scaling */
    // This buffer was allocated by the writer, unlike those from ext_of, so it is released here.
    ku_free_external(&e);
}

TEST(NurbStore, BicubicVersion4IsFiveHandWrittenRecords)
{
    NurbForm f({ bicubic() });
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    kt::LogCapture log;
    ASSERT_EQ(rt_nurb_export4(&e, &f.in, 25.4, nullptr, nullptr), 0);
    EXPECT_EQ(log.text, kDeprecated);
    /* header, 'D', one record of 16 knots, two of 48 floats */
    EXPECT_EQ(e.ext_nbytes, 5u * 128);
    // The comparison covers the padding too: the knots fill 64 of their 128 bytes and the points
    // 192 of 256, and the remainder has to be zero.
    EXPECT_EQ(bytes_of(e), v4_records({ bicubic() }));
    ku_free_external(&e);
}

TEST(NurbStore, BothVersionsReadBackWhatWasWritten)
{
    for (int version : { 5, 4 }) {
        SCOPED_TRACE(version);
        // Two surfaces of different size and point type: the second is read correctly only if the
        // reader steps over exactly the bytes or records of the first.
        const Srf in[2] = { rational_3x5(), bicubic() };
        NurbForm f({ in[0], in[1] }), back;
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        ASSERT_EQ(version == 5 ? rt_nurb_export5(&e, &f.in, 1.0, nullptr, nullptr)
                               : rt_nurb_export4(&e, &f.in, 1.0, nullptr, nullptr),
                  0);
        ASSERT_EQ(import(back, bytes_of(e), version), 0);
        ku_free_external(&e);
        EXPECT_EQ(back.in.idb_type, ID_BSPLINE);
        EXPECT_EQ(back.in.idb_meth, &OBJ[ID_BSPLINE]);
        ASSERT_EQ(back.rec()->nsrf, 2);
        for (int i = 0; i < 2; i++) {
            const struct face_g_snurb *s = back.rec()->srfs[i];
            EXPECT_EQ(s->order[0], in[i].uo);
            EXPECT_EQ(s->order[1], in[i].vo);
            EXPECT_EQ(s->s_size[0], in[i].rows);
            EXPECT_EQ(s->s_size[1], in[i].cols);
            EXPECT_EQ(s->pt_type, in[i].nc == 3 ? 100 : 133);
            std::vector<double> p = points(s);
            ASSERT_EQ(p.size(), in[i].pts.size());
            // Version 5 keeps doubles, so the points must come back exactly. Version 4 stores
            // floats, hence the relative tolerance; for a zero coordinate it is 0, which holds
            // because zero survives the narrowing.
            for (size_t k = 0; k < p.size(); k++)
                EXPECT_NEAR(p[k], in[i].pts[k], version == 5 ? 0 : 1e-6 * fabs(in[i].pts[k]));
            /* knots come back divided by the last one */
            std::vector<double> u = knots(s->u);
            // The expected values are computed from the input's own last knot, so this also holds
            // for the bicubic patch, which already ends at 1.
            for (size_t k = 0; k < u.size(); k++)
                EXPECT_NEAR(u[k], in[i].uk[k] / in[i].uk.back(), 1e-7);
        }
    }
}

TEST(NurbStore, KnotsAreNormalisedToEndAtOne)
{
    Srf s{ 3, 2, { 0, 0, 0, 2, 2, 2 }, { 0, 0, 4, 4 }, 2, 3, 3, {} };
    // Six points over 3 columns and 2 rows: k = 4 gives (1, 1, 0). The mesh must fit the knots, 3
    // + 3 = 6 and 2 + 2 = 4, or the import would refuse the body before normalising.
    for (int k = 0; k < 6; k++)
        s.pts.insert(s.pts.end(), { (double)(k % 3), (double)(k / 3), 0.0 });
    for (int version : { 5, 4 }) {
        NurbForm f;
        ASSERT_EQ(import(f, version == 5 ? v5_body({ s }) : v4_records({ s }), version), 0);
        EXPECT_EQ(knots(f.rec()->srfs[0]->u), (std::vector<double>{ 0, 0, 0, 1, 1, 1 }));
        EXPECT_EQ(knots(f.rec()->srfs[0]->v), (std::vector<double>{ 0, 0, 1, 1 }));
    }
}

TEST(NurbStore, TranslationMovesPlainAndWeightedPoints)
{
    const double t[3] = { 10, -20, 30 };
    mat_t m;
    KN_MAT_IDN(m);
    KN_MAT_DELTAS_VEC(m, t);
    const Srf srfs[2] = { bicubic(), rational_3x5() };
    for (int version : { 5, 4 }) {
        // Both surfaces have their least x at 0, so the moved box must start at t[0] = 10. For the
        // weighted mesh that needs points divided by their weight: the first one is stored with x
        // = 0.6 * 10 = 6.
        for (const Srf &s : srfs) {
            SCOPED_TRACE(s.nc);
            NurbForm f;
            ASSERT_EQ(import(f, version == 5 ? v5_body({ s }) : v4_records({ s }), version, m), 0);
            std::vector<double> p = points(f.rec()->srfs[0]);
            ASSERT_EQ(p.size(), s.pts.size());
            for (size_t k = 0; k < p.size(); k += s.nc) {
                // A homogeneous point moves by w times the translation. With w = 0.8 a stored x of
                // 0.8 becomes 0.8 + 0.8 * 10 = 8.8, and 8.8 / 0.8 = 11 is the true x of 1 moved by
                // 10. The weight itself must not change.
                double w = s.nc == 4 ? s.pts[k + 3] : 1.0;
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(p[k + c], s.pts[k + c] + w * t[c], 1e-5);
                if (s.nc == 4)
                    EXPECT_NEAR(p[k + 3], w, 1e-7);
            }
            /* the mesh box follows the points */
            EXPECT_NEAR(f.rec()->srfs[0]->min_pt[0], t[0], 1e-5);
        }
    }
}

TEST(NurbStore, OtherByteOrderIsSwappedOnRead)
{
    // The negative version marks a version 4 database of the other byte order, matching the
    // swapped records. The 4 passed to import just picks the reader.
    const struct db_i flipped = ot_fake_dbi(-4);
    NurbForm f;
    ASSERT_EQ(import(f, v4_records({ rational_3x5() }, true), 4, nullptr, &flipped), 0);
    const struct face_g_snurb *s = f.rec()->srfs[0];
    EXPECT_EQ(s->s_size[0], 3);
    EXPECT_EQ(s->s_size[1], 5);
    std::vector<double> p = points(s), want = rational_3x5().pts;
    for (size_t k = 0; k < p.size(); k++)
        EXPECT_NEAR(p[k], want[k], 1e-6);
}

/* A body with one thing wrong, and the words its message must hold. */
struct BadBody {
    // Names the case in the failure trace; msg is searched for as a part of the log, so it need
    // not be the full message.
    const char *what;
    int version;
    ot_bytes body;
    const char *msg;
};

// Takes and returns the body by value, so the shared good body stays intact and calls can be
// nested to patch several fields, as the huge mesh case does.
ot_bytes with_be32(ot_bytes b, size_t at, int v)
{
    ot_put_be32(&b[at], (uint32_t)v);
    return b;
}

// Patches in host order, as v4_records writes by default. It replaces two bytes, so a letter
// written at a record's start also overwrites the byte after it; whichever of the two comes first,
// the old letter is gone.
ot_bytes with_short(ot_bytes b, size_t at, int v)
{
    put_short(&b[at], v, false);
    return b;
}

// Drops the last n bytes; n must not exceed the size, since the subtraction is unsigned.
ot_bytes cut(ot_bytes b, size_t n)
{
    b.resize(b.size() - n);
    return b;
}

ot_bytes grown(ot_bytes b, size_t n)
{
    b.resize(b.size() + n, 0);
    return b;
}

TEST(NurbStore, MalformedBodiesAreRefusedWithoutARecord)
{
    const ot_bytes v5 = v5_body({ bicubic() }), v4 = v4_records({ bicubic() });
    ot_bytes decreasing = v5;
    // Byte 4 + 28 + 8 * 4 = 64 is u knot 4, the first of the four ones, so the vector becomes 0,
    // 0, 0, 0, -1, 1, 1, 1.
    ot_put_be_double(&decreasing[4 + 28 + 8 * 4], -1.0); /* u knot 4 below knot 3 */
    ot_bytes tiny_span = v5;
    ot_put_be_double(&tiny_span[4 + 28 + 8 * 4], 1e-300); /* a knot within 1e-77 of 0 */
    ot_put_be_double(&tiny_span[4 + 28 + 8 * 5], 1.0);
    Srf deep = rational_3x5(); /* found by fuzzing: knot 0 four times at order 3 */
    // Still eight knots for order 3 and 5 columns, so the count check passes and the multiplicity
    // is what gets refused.
    deep.uk = { 0, 0, 0, 0, 2, 4, 4, 4 };
    const ot_bytes too_deep = v5_body({ deep });
    Srf gap = rational_3x5();
    gap.uk[3] = 9.5904262896e-314; /* found by fuzzing */
    const ot_bytes tiny_rational = v5_body({ gap });
    ot_bytes nan_point = v5;
    // Skipping the 16 knots of both directions leads to the x of the first control point.
    ot_put_be_double(&nan_point[4 + 28 + 8 * 16], NAN);
    // Each body keeps the earlier checks satisfied so that the intended one speaks. The huge mesh
    // raises both knot counts to 2^30 + 4, which agrees with order 4 plus 2^30 points and leaves
    // the size as the fault. Cut by 520, the version 5 body keeps 24 bytes: the surface count and
    // 20 of the 28 count bytes. One byte short, it needs 544 - 32 = 512 bytes after the counts.
    const BadBody cases[] = {
        { "empty body", 5, {}, "no surface count" },
        { "five coordinates", 5, with_be32(v5, 4, 5), "5 invalid elements per vect" },
        { "two coordinates", 5, with_be32(v5, 4, 2), "2 invalid elements per vect" },
        { "u knots other than order + columns", 5, with_be32(v5, 16, 7), "knot counts" },
        { "v knots other than order + rows", 5, with_be32(v5, 20, 9), "knot counts" },
        { "negative rows", 5, with_be32(v5, 24, -4), "below 1" },
        { "zero order", 5, with_be32(v5, 8, 0), "below 1" },
        { "huge mesh", 5,
          with_be32(
              with_be32(with_be32(with_be32(v5, 24, 1 << 30), 28, 1 << 30), 16, (1 << 30) + 4), 20,
              (1 << 30) + 4),
          "too large" },
        { "body one byte short", 5, cut(v5, 1), "needs 512 bytes" },
        { "body ends in the counts", 5, cut(v5, 540 - 20), "cannot fit" },
        { "bytes after the last surface", 5, grown(v5, 8), "8 bytes left" },
        { "more surfaces than the body holds", 5, with_be32(v5, 0, 20), "cannot fit" },
        { "negative surface count", 5, with_be32(v5, 0, -1), "cannot fit" },
        { "second surface missing", 5, with_be32(v5, 0, 2), "inside the counts" },
        { "decreasing knots", 5, decreasing, "decreasing knots" },
        { "distinct knots closer than 1e-77", 5, tiny_span, "closer than 1e-77" },
        { "a span of 1e-313 the box would split forever", 5, tiny_rational, "closer than 1e-77" },
        { "an end knot beyond full multiplicity", 5, too_deep, "more than order times" },
        { "a point that is not finite", 5, nan_point, "not finite" },
        { "header not 'b'", 4, with_short(v4, 0, 'x'), "defective header record" },
        { "no records", 4, {}, "defective header record" },
        { "surface record not 'D'", 4, with_short(v4, 128, 'Q'), "surf 0 bad ID" },
        { "four coordinates claimed", 4, with_short(v4, 128 + 14, 7), "7 invalid elements" },
        { "knot count other than order + points", 4, with_short(v4, 128 + 6, 9), "knot counts" },
        { "too few point records claimed", 4, with_short(v4, 128 + 18, 1), "too few" },
        { "point record missing", 4, cut(v4, 128), "needs 4 records, 3 present" },
        { "surface records missing", 4, with_short(cut(v4, 512), 18, 2), "cannot fit" },
        { "second surface missing", 4, with_short(v4, 18, 2), "surface 1 is missing" },
        { "negative surface count", 4, with_short(v4, 18, -3), "cannot fit" },
    };
    for (const BadBody &c : cases) {
        SCOPED_TRACE(c.what);
        NurbForm f;
        kt::LogCapture log;
        EXPECT_EQ(import(f, c.body, c.version), -1);
        EXPECT_NE(log.text.find(c.msg), std::string::npos) << log.text;
        // A refusal leaves no half-built record: the pointer is null and the type is -1, so the
        // destructor has nothing to free.
        EXPECT_EQ(f.in.idb_ptr, nullptr);
        EXPECT_EQ(f.in.idb_type, -1);
    }
}

TEST(NurbStore, SecondSurfaceMissingFromVersion4IsRefused)
{
    /* two surfaces announced, records for one and a spare record that is
       not a surface's */
    ot_bytes v4 = grown(with_short(v4_records({ bicubic() }), 18, 2), 128);
    NurbForm f;
    kt::LogCapture log;
    EXPECT_EQ(import(f, v4, 4), -1);
    EXPECT_NE(log.text.find("surf 1 bad ID"), std::string::npos) << log.text;
    v4 = v4_records({ bicubic(), bicubic() });
    // The full body is 1 + 4 + 4 = 9 records; dropping the last four leaves the header, which
    // still announces two surfaces, and the records of the first.
    EXPECT_EQ(import(f, cut(v4, 4 * 128), 4), -1);
    EXPECT_NE(log.text.find("surface 1 is missing"), std::string::npos) << log.text;
    // The uncut body goes into the same f, which shows that the two refusals left the record fit
    // for another import.
    EXPECT_EQ(import(f, v4, 4), 0);
}

TEST(NurbStore, WritersRefuseOtherRowsAndCountsVersion4CannotHold)
{
    NurbForm f({ bicubic() });
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    f.in.idb_type = ID_ELL;
    EXPECT_EQ(rt_nurb_export5(&e, &f.in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(rt_nurb_export4(&e, &f.in, 1.0, nullptr, nullptr), -1);
    // The type is put back before f is used or destroyed again, so that the surfaces are released
    // as the kind of record they are.
    f.in.idb_type = ID_BSPLINE;
    EXPECT_EQ(e.ext_buf, nullptr);

    /* 40000 columns would be cut to 16 bits */
    Srf wide{ 2, 2, {}, { 0, 0, 1, 1 }, 2, 40000, 3, {} };
    // 40002 knots for order 2 and 40000 columns: two zeros, values rising from 1/40000 to
    // 39998/40000, two ones. The surface is well formed, so its column count, above the 32767 of a
    // short, is what version 4 refuses.
    for (int k = 0; k < 40002; k++)
        wide.uk.push_back(k < 2 ? 0 : (k >= 40000 ? 1 : (k - 1) / 40000.0));
    wide.pts.assign(3 * 2 * 40000, 1.0);
    NurbForm w({ wide });
    kt::LogCapture log;
    EXPECT_EQ(rt_nurb_export4(&e, &w.in, 1.0, nullptr, nullptr), -1);
    EXPECT_NE(log.text.find("does not fit version 4"), std::string::npos);
    EXPECT_EQ(e.ext_buf, nullptr);
    // Version 5 counts are 32 bits wide, so the same surface is written there.
    ASSERT_EQ(rt_nurb_export5(&e, &w.in, 1.0, nullptr, nullptr), 0);
    ku_free_external(&e);
}

/* ---- text ---- */

std::string describe(const NurbForm &f, int verbose, double mm2local = 1.0)
{
    struct ku_vls s = KU_VLS_INIT_ZERO;
    EXPECT_EQ(rt_nurb_describe(&s, &f.in, verbose, mm2local), 0);
    return ot_vls(&s);
}

TEST(NurbText, DescribeByVerbosity)
{
    Srf s{ 2, 2, { 0, 0, 1, 1 }, { 0, 0, 0.5, 0.5 }, 2, 2, 4, {} };
    // The first coordinate and the two near zero carry tiny offsets that must not show in the
    // text: 3 + 1e-8 prints as 3 and -1e-9 as 0. The coordinates are printed as stored, not
    // divided by the weight: (4, 5.5, 6, 0.5) at scale 2 gives (8, 11, 12, 0.5).
    s.pts = { 3 + 1e-8, 2, 1, 1, 4, 5.5, 6, 0.5, 7, 8, 9, 2, 1e-9, -1e-9, 2, 1 };
    NurbForm f({ s });
    EXPECT_EQ(describe(f, 1), "Non-Uniform Rational B-Spline (NURBS) solid\n\t1 surfaces\n");
    EXPECT_EQ(describe(f, 2), "Non-Uniform Rational B-Spline (NURBS) solid\n\t1 surfaces\n"
                              "\tSurface 0: order 2 x 2, mesh 2 x 2\n"
                              "\t\tVert (3, 2, 1)\n");
    /* lengths scaled, weights and knots not; knots as held */
    EXPECT_EQ(describe(f, 3, 2.0), "Non-Uniform Rational B-Spline (NURBS) solid\n\t1 surfaces\n"
                                   "\tSurface 0: order 2 x 2, mesh 2 x 2\n"
                                   "\t\tVert (6, 4, 2)\n"
                                   "\tU: 0, 0, 1, 1, \n\tV: 0, 0, 0.5, 0.5, \n"
                                   "\tRow 0:\n\t\t(6, 4, 2, 1)\n\t\t(8, 11, 12, 0.5)\n"
                                   "\tRow 1:\n\t\t(14, 16, 18, 2)\n\t\t(0, 0, 4, 1)\n");
}

TEST(NurbText, GetGivesTheTextFormAndAdjustReadsItBack)
{
    Srf s{
        2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 2, 2, 3, { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.125 }
    };
    NurbForm f({ s });
    struct ku_vls v = KU_VLS_INIT_ZERO;
    // Old text in the string shows that the full form replaces it, whereas the refusal of an
    // attribute further down is appended after the "x".
    ku_vls_strcpy(&v, "old text");
    ASSERT_EQ(rt_nurb_get(&v, &f.in, nullptr), 0);
    const std::string text = ot_vls(&v);
    EXPECT_EQ(text, "bspline N 1 S { { O {2 2} s {2 2} T 100 u { 0 0 1 1} v { 0 0 1 1} "
                    "P { 0 0 0 1 0 0 0 1 0 1 1 0.125 } } }");
    ku_vls_strcpy(&v, "x");
    EXPECT_EQ(rt_nurb_get(&v, &f.in, "O"), 1);
    EXPECT_EQ(ot_vls(&v), "xNurb has no attribute 'O'");

    /* a second solid set from the text's pairs */
    Srf other = bicubic();
    // Starting from two surfaces of another shape makes N shrink the solid and S replace what is
    // left, so nothing in the final text can stem from g's first state.
    NurbForm g({ other, other });
    const char *argv[] = { "N", "1", "S",
                           "{ O {2 2} s {2 2} T 100 u { 0 0 1 1} v { 0 0 1 1} "
                           "P { 0 0 0 1 0 0 0 1 0 1 1 0.125 } }" };
    ASSERT_EQ(rt_nurb_adjust(&v, &g.in, 4, argv), 0) << ot_vls(&v);
    ASSERT_EQ(rt_nurb_get(&v, &g.in, nullptr), 0);
    EXPECT_EQ(ot_vls(&v), text);
}

TEST(NurbText, AdjustKeepsTheRecordOnEveryRefusal)
{
    // One complete surface: 2 x 2 points of 3 coordinates need 12 numbers in P, and each knot list
    // needs 2 + 2 = 4.
    const std::string good = "O {2 2} s {2 2} T 100 u {0 0 1 1} v {0 0 1 1} P {0 0 0 1 0 0 0 1 0 1 "
                             "1 0}";
    struct Case {
        const char *what;
        std::vector<std::string> args;
        const char *msg;
    };
    // P is accepted when O, s, T, u and v have been given, because its length is rows * columns *
    // coordinates and the knots are checked against the mesh. The remaining cases break a count, a
    // list or the agreement between N and S.
    const Case cases[] = {
        { "N alone leaves empty surfaces", { "N", "2" }, "surface 0 is not set" },
        { "N then too few surfaces", { "N", "2", "S", "{" + good + "}" }, "S lists 1" },
        { "N not a count", { "N", "two" }, "not a surface count" },
        { "S longer than the solid", { "S", "{" + good + "} {" + good + "}" }, "S lists 2" },
        { "O of three integers", { "S", "{O {2 2 2}}" }, "unable to parse surface" },
        { "s of one integer", { "S", "{s {2}}" }, "unable to parse surface" },
        { "P before the knots",
          { "S", "{O {2 2} s {2 2} T 100 P {0 0 0}}" },
          "Need all other details set before ctl points" },
        { "P before T",
          { "S", "{O {2 2} s {2 2} u {0 0 1 1} v {0 0 1 1} P {0}}" },
          "Need all other details" },
        { "P of the wrong length",
          { "S", "{O {2 2} s {2 2} T 100 u {0 0 1 1} v {0 0 1 1} P {0 0 0}}" },
          "unable to parse surface" },
        { "u knots other than order + columns",
          { "S", "{O {2 2} s {2 2} T 100 u {0 0 1} v {0 0 1 1} P {0 0 0 1 0 0 0 1 0 1 1 0}}" },
          "unable to parse surface" },
        { "negative mesh",
          { "S", "{O {2 2} s {-2 -2} T 100 u {0 0 1 1} v {0 0 1 1} P {0 0 0 1 0 0 0 1 0 1 1 0}}" },
          "unable to parse surface" },
        { "decreasing knots",
          { "S", "{O {2 2} s {2 2} T 100 u {0 0 1 0} v {0 0 1 1} P {0 0 0 1 0 0 0 1 0 1 1 0}}" },
          "unable to parse surface" },
        { "malformed list", { "S", "{O {2 2}" }, "malformed list" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NurbForm f({ bicubic() });
        // The surface's address is kept so that the check below tells an untouched surface from
        // one freed and rebuilt with equal values.
        struct face_g_snurb *held = f.rec()->srfs[0];
        // The pointers borrow the strings of the case, which outlive the call.
        std::vector<const char *> argv;
        for (const std::string &a : c.args)
            argv.push_back(a.c_str());
        struct ku_vls v = KU_VLS_INIT_ZERO;
        EXPECT_EQ(rt_nurb_adjust(&v, &f.in, (int)argv.size(), argv.data()), 1);
        EXPECT_NE(ot_vls(&v).find(c.msg), std::string::npos);
        ASSERT_EQ(f.rec()->nsrf, 1);
        EXPECT_EQ(f.rec()->srfs[0], held);
        EXPECT_EQ(points(held), bicubic().pts);
    }
}

TEST(NurbText, AdjustReplacesOnlyTheSurfacesGivenPoints)
{
    NurbForm f({ bicubic(), rational_3x5() });
    struct face_g_snurb *second = f.rec()->srfs[1];
    // The second entry changes the orders but gives no points, so it is passed over: surface 1
    // must stay the same object.
    const char *argv[] = { "S", "{O {2 2} s {2 2} T 100 u {0 0 3 3} v {0 0 1 1} "
                                "P {0 0 0 1 0 0 0 1 0 1 1 0}} {O {7 7}}" };
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ASSERT_EQ(rt_nurb_adjust(&v, &f.in, 2, argv), 0) << ot_vls(&v);
    ku_vls_free(&v);
    EXPECT_EQ(f.rec()->srfs[1], second);
    EXPECT_EQ(f.rec()->srfs[0]->order[0], 2);
    /* knots as given, not normalised */
    EXPECT_EQ(knots(f.rec()->srfs[0]->u), (std::vector<double>{ 0, 0, 3, 3 }));
}

/* ---- box ---- */

TEST(NurbBox, BoxHoldsTheSurfaceAndWidensFlatAxes)
{
    /* the single patch: the control hull itself */
    NurbForm f({ bicubic() });
    point_t lo, hi;
    // The patch comes near the lower bound without reaching it: along j = 0 its z falls to about
    // -0.22, while control point (1, 0) lies at -0.5. The exact values therefore show a box of the
    // control points, not of the surface.
    ASSERT_EQ(rt_nurb_bbox(&f.in, &lo, &hi, nullptr), 0);
    EXPECT_EQ(lo[0], 0);
    EXPECT_EQ(hi[0], 3);
    EXPECT_EQ(lo[2], -0.5);
    EXPECT_EQ(hi[2], 2.25);

    /* several spans and weights: every surface point inside */
    NurbForm r({ rational_3x5() });
    ASSERT_EQ(rt_nurb_bbox(&r.in, &lo, &hi, nullptr), 0);
    const struct face_g_snurb *s = r.rec()->srfs[0];
    for (int a = 0; a <= 40; a++)
        for (int b = 0; b <= 40; b++) {
            double h[4];
            // The parameters cover the knots as held, u from 0 to 4 and v from -1 to 3, since this
            // record was never imported. The result is homogeneous, hence the division by h[3]
            // before comparing.
            nmg_nurb_s_eval(s, 4.0 * a / 40, -1 + 4.0 * b / 40, h);
            for (int k = 0; k < 3; k++) {
                EXPECT_GE(h[k] / h[3], lo[k] - 1e-12);
                EXPECT_LE(h[k] / h[3], hi[k] + 1e-12);
            }
        }

    /* a flat patch gets a thickness of 2e-77 */
    Srf flat{
        2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 2, 2, 3, { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0 }
    };
    NurbForm p({ flat });
    // Just the flat axis is widened: z becomes -1e-77 to 1e-77, while x keeps its exact lower
    // bound of 0.
    ASSERT_EQ(rt_nurb_bbox(&p.in, &lo, &hi, nullptr), 0);
    EXPECT_EQ(lo[2], -1e-77);
    EXPECT_EQ(hi[2], 1e-77);
    EXPECT_EQ(lo[0], 0);
}

/* ---- the B-rep conversion ---- */

TEST(NurbBrep, FacesAreTheStoredSurfacesPointForPoint)
{
    /* rational R != C, and a square mesh with different orders and knots */
    Srf square{ 3, 2, { 0, 0, 0, 1, 3, 3, 3 }, { 0, 0, 1, 1.5, 2, 2 }, 4, 4, 3, {} };
    // With four rows and four columns an exchange of the directions would not show in the counts;
    // the terms in i * i and j make it show in the points.
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            square.pts.insert(square.pts.end(), { (double)i, j + 0.1 * i * i, 0.3 * i * j });
    const Srf cases[] = { rational_3x5(), square, bicubic() };
    for (const Srf &c : cases) {
        SCOPED_TRACE(c.rows * 10 + c.cols);
        NurbForm f({ c });
        ON_Brep *b = ON_Brep::New();
        rt_nurb_brep(&b, &f.in, nullptr);
        ASSERT_EQ(b->m_F.Count(), 1);
        EXPECT_TRUE(b->IsSurface());
        const ON_NurbsSurface *ns = dynamic_cast<const ON_NurbsSurface *>(b->m_S[0]);
        ASSERT_NE(ns, nullptr);
        // Direction 0 of the B-rep surface is u, which runs along the columns, so its count is
        // cols and not rows.
        EXPECT_EQ(ns->CVCount(0), c.cols);
        EXPECT_EQ(ns->CVCount(1), c.rows);
        const struct face_g_snurb *s = f.rec()->srfs[0];
        // The domain runs from knot order - 1 to knot size - order. For the rational mesh u goes
        // from knot 2 to knot 5, which is 0 to 4, and v from knot 1 to knot 3, which is -1 to 3.
        // The exact comparisons require the knots to be carried over unscaled.
        double u0 = s->u.knots[s->order[0] - 1], u1 = s->u.knots[s->u.k_size - s->order[0]];
        double v0 = s->v.knots[s->order[1] - 1], v1 = s->v.knots[s->v.k_size - s->order[1]];
        EXPECT_EQ(ns->Domain(0)[0], u0);
        EXPECT_EQ(ns->Domain(0)[1], u1);
        EXPECT_EQ(ns->Domain(1)[0], v0);
        EXPECT_EQ(ns->Domain(1)[1], v1);
        for (int a = 0; a <= 12; a++)
            for (int d = 0; d <= 12; d++) {
                double u = u0 + (u1 - u0) * a / 12, v = v0 + (v1 - v0) * d / 12;
                double h[4] = { 0, 0, 0, 1 };
                nmg_nurb_s_eval(s, u, v, h);
                // The fourth value is read for weighted points alone; plain points are compared as
                // evaluated.
                double w = c.nc == 4 ? h[3] : 1.0;
                kon::ON_3dPoint p = ns->PointAt(u, v);
                EXPECT_NEAR(p.x, h[0] / w, 1e-12);
                EXPECT_NEAR(p.y, h[1] / w, 1e-12);
                EXPECT_NEAR(p.z, h[2] / w, 1e-12);
            }
        delete b;
    }
}

TEST(NurbBrep, ConversionAppendsAndReports)
{
    NurbForm f({ bicubic(), rational_3x5() });
    ON_Brep *b = ON_Brep::New();
    kt::LogCapture log;
    rt_nurb_brep(&b, &f.in, nullptr);
    EXPECT_EQ(b->m_F.Count(), 2);
    for (const char *line : { "BREP object is not a single surface\n", "BREP object is valid\n",
                              "BREP object is valid topology\n", "BREP object is valid geometry\n",
                              "BREP object is not solid\n", "BREP object is manifold\n" })
        EXPECT_NE(log.text.find(line), std::string::npos) << line << log.text;
    /* appended after what the B-rep held */
    rt_nurb_brep(&b, &f.in, nullptr);
    EXPECT_EQ(b->m_F.Count(), 4);
    EXPECT_EQ(b->m_S.Count(), 4);
    delete b;

    /* an order the B-rep cannot hold: nothing added */
    Srf linear{ 1, 2, { 0, 1, 2, 3 }, { 0, 0, 1, 1 }, 2, 3, 3, std::vector<double>(18, 1.0) };
    // The good surface stands first, so a count of 0 shows that a failure at surface 1 leaves no
    // face of surface 0 behind. Order 1 with 3 columns has its proper 4 knots; the order is the
    // one obstacle.
    NurbForm g({ bicubic(), linear });
    b = ON_Brep::New();
    rt_nurb_brep(&b, &g.in, nullptr);
    EXPECT_EQ(b->m_F.Count(), 0);
    EXPECT_NE(log.text.find("surface 1 cannot be a B-rep face"), std::string::npos);
    // With a null B-rep the conversion reports and returns; it does not create one.
    ON_Brep *none = nullptr;
    rt_nurb_brep(&none, &g.in, nullptr);
    EXPECT_NE(log.text.find("no B-rep to add to"), std::string::npos);
    delete b;
}

/* ---- rays ---- */

/* The rational sphere of radius r about c: u once round (9 points, order
 * 3), v from pole to pole (5 points, order 3), weights the products of the
 * circle weights. */
Srf sphere(const double c[3], double r)
{
    const double q = sqrt(0.5);
    // The control points go round a square about the unit circle, its corners weighted q, and the
    // last repeats the first to close the curve. The middle of the first quarter has x = (1 + 2q *
    // 1 + 0) / (2 + 2q) = 2.414 / 3.414 = 0.7071, which is on the circle.
    const double cx[9] = { 1, 1, 0, -1, -1, -1, 0, 1, 1 }, cy[9] = { 0, 1, 1, 1, 0, -1, -1, -1, 0 };
    const double cw[9] = { 1, q, 1, q, 1, q, 1, q, 1 };
    // The half circle from the lower to the upper pole. At both ends rho is 0, so all nine points
    // of the first and last rows fall together in a pole.
    const double rho[5] = { 0, 1, 1, 1, 0 }, z[5] = { -1, -1, 0, 1, 1 }, pw[5] = { 1, q, 1, q, 1 };
    Srf s{
        3, 3, { 0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, 1 }, { 0, 0, 0, .5, .5, 1, 1, 1 }, 5, 9,
        4, {}
    };
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 9; i++) {
            double w = cw[i] * pw[j];
            double p[3] = { c[0] + r * rho[j] * cx[i], c[1] + r * rho[j] * cy[i], c[2] + r * z[j] };
            s.pts.insert(s.pts.end(), { w * p[0], w * p[1], w * p[2], w });
        }
    return s;
}

TEST(NurbRay, RationalSphereTracesAsTheSphere)
{
    const double c[3] = { 1, -2, 3 }, r = 4;
    PrimSolid s(ID_BSPLINE, nullptr);
    NurbForm f({ sphere(c, r) });
    s.in = f.in; /* the solid takes the record over */
    // Both records now point to the same surfaces; clearing this pointer leaves s as the one that
    // frees them.
    f.in.idb_ptr = nullptr;
    ASSERT_EQ(s.prep(), 0);
    EXPECT_EQ(s.row(), &OBJ[ID_BSPLINE]);
    for (int k = 0; k < 3; k++) {
        EXPECT_LE(s.st.st_min[k], c[k] - r + 1e-9);
        EXPECT_GE(s.st.st_max[k], c[k] + r - 1e-9);
    }
    PrimShot shot;
    // A fixed seed gives the same 300 rays in each run, so the ray number in a failure message can
    // be traced again.
    uint64_t seed = 7;
    int hits = 0;
    for (int n = 0; n < 300; n++) {
        double from[3], to[3], dir[3];
        for (int k = 0; k < 3; k++) {
            from[k] = prim_rand(&seed, -1, 1);
            to[k] = c[k] + prim_rand(&seed, -0.55, 0.55) * r; /* inside: |to - c| < 0.96 r */
        }
        kn_vec_unitize(from);
        // The start lies at 3 r from the centre, well outside, so the ray has both an entry and an
        // exit ahead of it.
        KN_VJOIN1(from, c, 3 * r, from);
        KN_VSUB2(dir, to, from);
        shot.aim(from, dir);
        /* closed form: |from + t d - c| = r */
        double oc[3];
        KN_VSUB2(oc, shot.ap.a_ray.r_pt, c);
        // The quadratic for a unit direction, taken from the shot's own ray so that the distances
        // share its scale. A ray through the centre from 3 r = 12 has b = -12 and disc = 144 -
        // (144 - 16) = 16, so it enters at 8 and leaves at 16.
        double b = KN_VDOT(oc, shot.ap.a_ray.r_dir), disc = b * b - (KN_VDOT(oc, oc) - r * r);
        ASSERT_GT(disc, 0);
        std::vector<struct seg *> segs = shot.shoot(s);
        ASSERT_EQ(segs.size(), 1u) << n;
        EXPECT_NEAR(segs[0]->seg_in.hit_dist, -b - sqrt(disc), 1e-6) << n;
        EXPECT_NEAR(segs[0]->seg_out.hit_dist, -b + sqrt(disc), 1e-6) << n;
        /* normals point out, along the radius */
        s.norm(&segs[0]->seg_in, &shot.ap.a_ray);
        double p[3], want[3];
        KN_VJOIN1(p, shot.ap.a_ray.r_pt, segs[0]->seg_in.hit_dist, shot.ap.a_ray.r_dir);
        KN_VSUB2(want, p, c);
        kn_vec_unitize(want);
        EXPECT_GT(KN_VDOT(want, segs[0]->seg_in.hit_normal), 1 - 1e-6);
        hits++;
    }
    EXPECT_EQ(hits, 300);
    /* a ray that passes by */
    const double by[3] = { c[0] + 2 * r, c[1], c[2] - 3 * r }, up[3] = { 0, 0, 1 };
    // Runs parallel to z at a distance of 2 r from the centre, so it misses the surface
    // altogether.
    shot.aim(by, up);
    EXPECT_TRUE(shot.shoot(s).empty());
}

TEST(NurbPlot, TheSphereIsDrawnOnItsSurface)
{
    const double c[3] = { 1, -2, 3 }, r = 4;
    NurbForm f({ sphere(c, r) });
    pt::List list;
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ASSERT_EQ(OBJ[ID_BSPLINE].ft_plot(&list.head, &f.in, nullptr, &tol, nullptr), 0);
    std::vector<pt::Cmd> cmds = list.cmds();
    // Without a least number of commands an empty drawing would pass, because worst would stay 0.
    EXPECT_GT(cmds.size(), 100u);
    double worst = 0;
    for (const pt::Cmd &k : cmds)
        worst = fmax(worst, fabs(pt::dist(k.p, c) - r));
    EXPECT_LT(worst, 1e-9 * r);
    /* the record is only read: it still traces */
    EXPECT_EQ(f.in.idb_type, ID_BSPLINE);
}

TEST(NurbRay, OpenSurfacesAreNeverPlates)
{
    /* one flat patch across the ray: a plate as a B-rep, nothing here */
    Srf flat{
        2, 2, { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 2, 2, 3, { -5, -5, 0, 5, -5, 0, -5, 5, 0, 5, 5, 0 }
    };
    const double from[3] = { 0.5, 0.25, 10 }, down[3] = { 0, 0, -1 };

    NurbForm g({ flat });
    ON_Brep *b = ON_Brep::New();
    rt_nurb_brep(&b, &g.in, nullptr);
    BrepSolid plate;
    // The control half of the test: with this attribute the same patch gives one segment as a
    // B-rep, so the empty result further down comes from the row and not from a ray that misses.
    ku_avs_add(&plate.avs, "_plate_mode_thickness", "1");
    ASSERT_EQ(plate.prep(b, 1), 0);
    BrepShot bshot;
    EXPECT_EQ(bshot.shoot(plate, from, down).size(), 1u); /* the fixture sees plates */

    PrimSolid s(ID_BSPLINE, nullptr);
    NurbForm f({ flat });
    s.in = f.in;
    f.in.idb_ptr = nullptr;
    // The struct copy left both records with the same attribute list. Emptying f's makes s the
    // sole holder before an attribute is added there.
    ku_avs_init_empty(&f.in.idb_avs);
    ku_avs_add(&s.in.idb_avs, "_plate_mode_thickness", "1");
    ASSERT_EQ(s.prep(), 0);
    PrimShot shot;
    shot.aim(from, down);
    // Starts at a value other than the expected 0, so the check shows that the shot itself
    // reported no hit.
    int result = -1;
    EXPECT_TRUE(shot.shoot(s, &result).empty());
    EXPECT_EQ(result, 0);
}

// Runs the row through a database: the fixture provides the writer, the loading and the shooting
// used below.
class NurbShoot : public PrimDbTest {};

TEST_F(NurbShoot, StoredSphereIsLoadedAndTracedByTheEngine)
{
    const double c[3] = { 0, 0, 0 };
    NurbForm f({ sphere(c, 10) });
    kt::LogCapture log;
    ASSERT_EQ(wdb_export(wdbp, "bsph", f.in.idb_ptr, ID_BSPLINE, 1.0), 0);
    f.in.idb_ptr = nullptr; /* the writer took it */
    EXPECT_NE(log.text.find("DEPRECATED"), std::string::npos);
    load("bsph");
    ASSERT_EQ(rtip->nsolids, 1u);
    // At y = 6 the half chord is sqrt(100 - 36) = 8, so a ray from x = -20 enters at 20 - 8 = 12
    // and leaves at 20 + 8 = 28. The second ray, at y = 11, passes outside the radius of 10.
    const double p[3] = { -20, 6, 0 }, d[3] = { 1, 0, 0 };
    std::vector<ShootPt> got = shoot(p, d);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].in, 12, 1e-6);
    EXPECT_NEAR(got[0].out, 28, 1e-6);
    EXPECT_EQ(got[0].insol, "bsph");
    const double miss[3] = { -20, 11, 0 };
    EXPECT_TRUE(shoot(miss, d).empty());
}

TEST(NurbRow, RowCarriesTheBrepRaySlotsAndNoCache)
{
    const struct rt_functab &r = OBJ[ID_BSPLINE];
    EXPECT_EQ(r.ft_prep, rt_nurb_prep);
    // Shot, normal and free are the B-rep's own functions, so rt_nurb_prep has to leave the solid
    // in the form they expect. Import and prep are the row's own.
    EXPECT_EQ(r.ft_shot, rt_brep_shot);
    EXPECT_EQ(r.ft_norm, rt_brep_norm);
    EXPECT_EQ(r.ft_free, rt_brep_free);
    EXPECT_EQ(r.ft_import5, rt_nurb_import5);
    EXPECT_EQ(r.ft_import4, rt_nurb_import4);
    EXPECT_EQ(r.ft_internal_size, sizeof(struct rt_nurb_internal));
    EXPECT_EQ(r.ft_adaptive_plot, nullptr);
    EXPECT_EQ(r.ft_brep, nullptr);
    EXPECT_EQ(r.ft_prep_serialize, nullptr);
    EXPECT_EQ(r.ft_find_selections, nullptr);
    NurbForm f({ bicubic() });
    // Tessellation is refused with -1, while the parameter slot reports success without doing
    // anything to its null first argument.
    EXPECT_EQ(r.ft_tessellate(nullptr, nullptr, &f.in, nullptr, nullptr), -1);
    EXPECT_EQ(r.ft_params(nullptr, &f.in), 0);
}

TEST(NurbRow, GenericTransformGoesThroughBothStoredForms)
{
    mat_t m;
    KN_MAT_IDN(m);
    // Element 3 is the x translation, the last entry of the first row.
    m[3] = 5;
    for (int version : { 5, 4 }) {
        struct db_i dbi = ot_fake_dbi(version);
        NurbForm f({ rational_3x5() });
        kt::LogCapture log;
        // Input and output are the same record, and the version in dbi picks the stored form the
        // data passes through.
        ASSERT_EQ(rt_generic_xform(&f.in, m, &f.in, 0, &dbi), 0);
        // Fetched after the transform, since the surfaces are rebuilt by the import.
        const struct face_g_snurb *s = f.rec()->srfs[0];
        std::vector<double> want = rational_3x5().pts;
        // Elements 4 and 7 are x and w of the second point: 0.8 + 5 * 0.8 = 4.8 with the weight
        // still 0.8. The tolerance allows for the floats of version 4.
        EXPECT_NEAR(s->ctl_points[4], want[4] + 5 * want[7], 1e-5);
        EXPECT_NEAR(s->ctl_points[7], want[7], 1e-6);
    }
}

} // namespace
