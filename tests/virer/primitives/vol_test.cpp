/*
 * vol_test.cpp: the voxel volume's storage and voxel file: the parameter
 * text and both stored layouts written out by hand, defaults, the
 * reasonableness rules, voxel files found beside the database (exact,
 * longer, one row short, missing, not regular, far too small for the
 * counts), the bordered grid's layout, export scaling, description, and
 * the record left without a grid by an edit of its counts.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbi_test_util.h"
#include "ebm_test_util.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/vol.h"
#include "vol_test_util.h"

namespace {

using volt::Grid;

// The identity as the exporter spells it, sixteen values in row order with commas and no blanks;
// the export test compares whole strings, so a change of spelling here breaks it.
const char *kIdentity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1";

// The name goes between the quotes unescaped, so one holding a quote or backslash needs its text
// written by hand. rest is appended straight after the digits of d and must start with a blank: "
// lo=3" after d=4 gives "d=4 lo=3".
std::string text_for(const std::string &file, uint32_t w, uint32_t n, uint32_t d,
                     const std::string &rest = "")
{
    return "file=\"" + file + "\" w=" + std::to_string(w) + " n=" + std::to_string(n) +
           " d=" + std::to_string(d) + rest;
}

// Initialises ip itself, so a caller may pass a bare struct but must first free what an earlier
// import left in it. The return code is passed on untouched, since the tests tell -1, -2 and 0
// apart.
int import5(struct rt_db_internal *ip, const std::string &text, const struct db_i *dbip,
            const fastf_t *mat = nullptr)
{
    // Declared in this scope so that it is still alive while the import reads e.
    std::vector<uint8_t> store;
    struct ku_external e = volt::body(text, &store);
    rt_db_internal_init(ip);
    return rt_vol_import5(ip, &e, mat, dbip, nullptr);
}

/* A version 4 string-solid record carrying text. */
std::vector<uint8_t> v4_record(const std::string &text)
{
    // Zero filled, which also terminates the three-letter keyword and the text copied in below.
    std::vector<uint8_t> r(1024, 0);
    r[0] = 's';
    memcpy(&r[18], "vol", 3);
    // At most 989 bytes are taken: 34 + 989 = 1023, so the last byte stays 0 and the text is
    // terminated even when it had to be cut.
    memcpy(&r[34], text.data(), std::min<size_t>(text.size(), 989));
    return r;
}

// e borrows the bytes of rec and must not be freed; the cast is there because ext_buf is not a
// pointer to const. As in import5, ip is initialised here and needs freeing after a return of 0.
int import4(struct rt_db_internal *ip, const std::vector<uint8_t> &rec, const struct db_i *dbip)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = const_cast<uint8_t *>(rec.data());
    e.ext_nbytes = rec.size();
    rt_db_internal_init(ip);
    return rt_vol_import4(ip, &e, nullptr, dbip, nullptr);
}

/* Every byte of the record's bordered grid against g, border included. */
void expect_grid(const struct rt_vol_internal *vip, const Grid &g)
{
    // Stops this helper before the map is read through a null pointer. A fatal gtest failure
    // leaves just the function it is in, so the calling test carries on.
    ASSERT_NE(vol_grid(vip), nullptr);
    // Two border cells lie on each side of each axis. For 3x4x5, row is 7 and plane is 7 * 8 = 56,
    // so voxel (0, 0, 0) sits at 2 * 56 + 2 * 7 + 2 = 128.
    size_t row = g.w + 4, plane = row * (g.n + 4);
    for (long z = -2; z < (long)g.d + 2; z++)
        for (long y = -2; y < (long)g.n + 2; y++)
            for (long x = -2; x < (long)g.w + 2; x++)
                ASSERT_EQ(
                    vip->map[(size_t)(z + 2) * plane + (size_t)(y + 2) * row + (size_t)(x + 2)],
                    g.at(x, y, z))
                    << x << "," << y << "," << z;
}

// Values run from 1 to 251 and then start again, so no voxel is 0. Grids of up to 251 voxels hold
// no value twice: the 60 voxels of a 3x4x5 grid are 1 to 60, and one stored in the wrong cell
// shows up in expect_grid.
Grid counting_grid(uint32_t w, uint32_t n, uint32_t d)
{
    Grid g(w, n, d);
    for (size_t i = 0; i < g.v.size(); i++)
        g.v[i] = (uint8_t)(1 + i % 251);
    return g;
}

TEST(VolText, ExportsTheParameterTextByteForByte)
{
    struct rt_db_internal in;
    // A 1x1x1 grid is enough, although the counts are raised to 64x64x32 below: the exported text
    // carries the parameters and the file name, not the voxels.
    volt::wrap(&in, Grid(1, 1, 1), 0, 255);
    struct rt_vol_internal *vip = volt::rec(&in);
    // The blanks must survive inside the quoted name, and each inner quote must come out with a
    // backslash before it.
    snprintf(vip->file, sizeof(vip->file), "a \"q\" b");
    vip->w = 64;
    vip->n = 64;
    vip->d = 32;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_vol_export5(&ext, &in, 1.0, nullptr, nullptr), 0);
    const std::string want = "file=\"a \\\"q\\\" b\" w=64 n=64 d=32 lo=0 hi=255 size=1,1,1 mat=" +
                             std::string(kIdentity);
    // The extra byte is the terminating NUL, which counts as part of the body.
    ASSERT_EQ(ext.ext_nbytes, want.size() + 1);
    EXPECT_EQ(std::string((const char *)ext.ext_buf), want);
    EXPECT_EQ(ext.ext_buf[want.size()], 0);
    // Released before the next export fills the same ext, or the first buffer would be lost.
    ku_free_external(&ext);

    /* version 4: 's', the keyword at 18, the text at 34, zeros elsewhere */
    ASSERT_EQ(rt_vol_export4(&ext, &in, 1.0, nullptr, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 1024u);
    EXPECT_EQ(std::vector<uint8_t>(ext.ext_buf, ext.ext_buf + 1024), v4_record(want));
    ku_free_external(&ext);

    /* a factor of 10 divides mat[15] alone; the cell size stays */
    vip->cellsize[0] = 2.5;
    ASSERT_EQ(rt_vol_export5(&ext, &in, 10.0, nullptr, nullptr), 0);
    char mat15[64];
    // 0.1 has no exact double, and 27 significant digits show the difference from the eighteenth
    // decimal place on. The expected text is therefore printed with the same format instead of
    // being typed as 0.1.
    snprintf(mat15, sizeof(mat15), "%.27G", 1 / 10.0);
    EXPECT_EQ(std::string((const char *)ext.ext_buf),
              "file=\"a \\\"q\\\" b\" w=64 n=64 d=32 lo=0 hi=255 size=2.5,1,1 "
              "mat=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0," +
                  std::string(mat15));
    // The factor goes into the written text alone; the record in memory keeps its matrix, so it
    // can be exported again with another factor.
    EXPECT_EQ(vip->mat[15], 1.0);
    ku_free_external(&ext);

    /* another type is refused */
    in.idb_type = ID_SPH;
    EXPECT_EQ(rt_vol_export5(&ext, &in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(rt_vol_export4(&ext, &in, 1.0, nullptr, nullptr), -1);
    // The type is put back so that the record is freed as the volume it is.
    in.idb_type = ID_VOL;
    rt_db_free_internal(&in);
}

TEST(VolText, DescribesEveryFieldWithCellSizesScaled)
{
    struct rt_db_internal in;
    // Described with a factor of 1/25.4 these become 1, 2 and 2 / 25.4 = 0.0787402. The matrix is
    // printed unscaled: its 0.5 stays 0.5.
    const double cs[3] = { 25.4, 50.8, 2.0 };
    fastf_t mat[16];
    memcpy(mat, kn_mat_identity, sizeof(mat));
    mat[3] = 0.5;
    mat[7] = 1.0 + 1e-9; /* within the clamp of an integer */
    volt::wrap(&in, Grid(3, 4, 5), 7, 200, cs, mat);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    // Both verbosity levels must give the same text, so the string is emptied before each pass
    // rather than appended to.
    for (int verbose = 0; verbose < 2; verbose++) {
        ku_vls_trunc(&s, 0);
        ASSERT_EQ(rt_vol_describe(&s, &in, verbose, 1 / 25.4), 0);
        EXPECT_EQ(std::string(ku_vls_addr(&s)),
                  "thresholded volumetric solid (VOL)\n\tfile=\"hand\"\n\tw=3 n=4 d=5\n"
                  "\tlo=7 hi=200\n\tsize=1,2,0.0787402\n"
                  "\tmat=1, 0, 0, 0.5, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1\n");
    }
    ku_vls_free(&s);
    EXPECT_EQ(rt_vol_params(nullptr, &in), 0);
    rt_db_free_internal(&in);
}

// gtest builds a new fixture for each test, so names such as "f" and "short" can be used again
// with other contents. A bare name is looked up beside db's database, while abs gives the full
// path, which needs no database.
class VolFileTest : public ::testing::Test {
  protected:
    ebmt::DiskDb db;
    std::string abs(const std::string &name) const
    {
        return db.dir / name;
    }
};

TEST_F(VolFileTest, ExactAndLongerFilesFillTheBorderedGridInFileOrder)
{
    Grid g = counting_grid(3, 4, 5);
    db.write("exact", g.v);
    std::vector<uint8_t> more = g.v;
    // Three bytes past the 60 that 3 * 4 * 5 asks for; they must be ignored rather than shift or
    // spoil the grid.
    more.insert(more.end(), { 9, 9, 9 });
    db.write("longer", more);
    for (const char *name : { "exact", "longer" }) {
        struct rt_db_internal in;
        ASSERT_EQ(import5(&in, text_for(name, 3, 4, 5), db.dbip), 0) << name;
        expect_grid(volt::rec(&in), g);
        rt_db_free_internal(&in);
        ASSERT_EQ(import4(&in, v4_record(text_for(name, 3, 4, 5)), db.dbip), 0) << name;
        expect_grid(volt::rec(&in), g);
        rt_db_free_internal(&in);
    }
    /* an absolute name is read as it stands, without a database too */
    struct rt_db_internal in;
    // The null dbip shows that an absolute name does not depend on the database's directory.
    ASSERT_EQ(import5(&in, text_for(abs("exact"), 3, 4, 5), nullptr), 0);
    expect_grid(volt::rec(&in), g);
    rt_db_free_internal(&in);
}

TEST_F(VolFileTest, TextWithoutThresholdsOrSizesTakesTheDefaults)
{
    db.write("f", Grid(2, 2, 2).v);
    struct rt_db_internal in;
    ASSERT_EQ(import5(&in, text_for("f", 2, 2, 2), db.dbip), 0);
    const struct rt_vol_internal *vip = volt::rec(&in);
    EXPECT_EQ(in.idb_type, ID_VOL);
    EXPECT_EQ(in.idb_meth, &OBJ[ID_VOL]);
    EXPECT_EQ(vip->lo, 0u);
    EXPECT_EQ(vip->hi, 255u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(vip->cellsize[i], 1.0);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(vip->mat[i], kn_mat_identity[i]);
    rt_db_free_internal(&in);
}

TEST_F(VolFileTest, UnreasonableParametersAndBadTextAreRefused)
{
    db.write("f", Grid(2, 2, 2).v);
    // A want of -1 means the text could be read but its values are refused; -2 means the text
    // itself is malformed, here a keyword without a value and a quote left open. A threshold pair
    // with lo above hi is accepted, as is lo equal to hi.
    const struct {
        std::string text;
        int want;
    } cases[] = {
        { text_for("f", 2, 2, 2, " hi=256"), -1 },
        { text_for("f", 0, 2, 2), -1 },
        { text_for("f", 2, 0, 2), -1 },
        { text_for("f", 2, 2, 0), -1 },
        { text_for("", 2, 2, 2), -1 },
        { text_for("f", 2, 2, 2, " mat=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,0"), -1 },
        { text_for("f", 2, 2, 2, " hi=-1"), -1 },
        { text_for("f", 2, 2, 2, " w"), -2 },
        { "file=\"f w=2", -2 },
        { text_for("f", 2, 2, 2, " lo=200 hi=100"), 0 },
        { text_for("f", 2, 2, 2, " lo=255 hi=255"), 0 },
    };
    for (const auto &c : cases) {
        dbi_log log;
        for (int version : { 4, 5 }) {
            struct rt_db_internal in;
            int got = version == 5 ? import5(&in, c.text, db.dbip)
                                   : import4(&in, v4_record(c.text), db.dbip);
            EXPECT_EQ(got, c.want) << c.text << " version " << version;
            // A refused import must leave the record empty and typeless, so there is nothing to
            // free; a record is freed here after a return of 0 alone.
            if (c.want != 0) {
                EXPECT_EQ(in.idb_ptr, nullptr);
                EXPECT_EQ(in.idb_type, ID_NULL);
            } else {
                rt_db_free_internal(&in);
            }
        }
        if (c.want == -1)
            EXPECT_TRUE(log.has("Unreasonable VOL parameters")) << log.text;
    }
}

TEST_F(VolFileTest, VersionFourRefusesADefectiveRecordAMissingOrShortFile)
{
    Grid g = counting_grid(3, 4, 5);
    // Leaves 57 of 60 bytes. With w = 3 and x running fastest, exactly the last row is missing.
    std::vector<uint8_t> shorter(g.v.begin(), g.v.end() - 3);
    db.write("short", shorter);
    struct rt_db_internal in;
    {
        dbi_log log;
        std::vector<uint8_t> r = v4_record(text_for("short", 3, 4, 5));
        // The record's first byte is compared with case: 'S' is not the 's' of a string solid.
        r[0] = 'S';
        EXPECT_EQ(import4(&in, r, db.dbip), -1);
        EXPECT_EQ(log.text, "rt_vol_import4: defective strsol record\n");
    }
    {
        /* one row short: the last row, y = 3 of z = 4, cannot be read */
        dbi_log log;
        EXPECT_EQ(import4(&in, v4_record(text_for("short", 3, 4, 5)), db.dbip), -1);
        EXPECT_TRUE(log.has("rt_vol_import4(short): Unable to read whole VOL, y=3, z=4\n"))
            << log.text;
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    {
        dbi_log log;
        // The missing file is reported on stderr with the system's error text, not through the
        // log, so stderr has to be captured to be compared.
        testing::internal::CaptureStderr();
        EXPECT_EQ(import4(&in, v4_record(text_for("absent", 3, 4, 5)), db.dbip), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "absent: No such file or directory\n");
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
}

TEST_F(VolFileTest, VersionFiveKeepsARecordWithoutItsVoxels)
{
    Grid g = counting_grid(3, 4, 5);
    db.write("short", std::vector<uint8_t>(g.v.begin(), g.v.end() - 3));
    struct rt_db_internal in;
    {
        dbi_log log;
        // The same short file that makes a version 4 import fail succeeds here with a warning, so
        // a caller of version 5 must not take a return of 0 to mean that there are voxels.
        ASSERT_EQ(import5(&in, text_for("short", 3, 4, 5), db.dbip), 0);
        EXPECT_TRUE(log.has("WARNING: unexpected VOL bytes (read 57, expected 60) in short\n"))
            << log.text;
        EXPECT_EQ(volt::rec(&in)->map, nullptr);
        // The number of bytes found is kept even though no grid was built from them.
        EXPECT_EQ(volt::rec(&in)->file_bytes, 57u);
        rt_db_free_internal(&in);
    }
    {
        dbi_log log;
        ASSERT_EQ(import5(&in, text_for("absent", 3, 4, 5), db.dbip), 0);
        EXPECT_EQ(log.text, "WARNING: VOL data file missing [absent]\n");
        EXPECT_EQ(volt::rec(&in)->map, nullptr);
        /* it can still be listed and written */
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        EXPECT_EQ(rt_vol_export5(&ext, &in, 1.0, nullptr, nullptr), 0);
        ku_free_external(&ext);
        rt_db_free_internal(&in);
    }
}

TEST_F(VolFileTest, OnlyRegularFilesAreRead)
{
    ASSERT_EQ(mkdir((db.dir / "adir").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((db.dir / "apipe").c_str(), 0600), 0);
    // One voxel needs a single byte, which /dev/zero would gladly supply, so a check of length
    // would not turn it away. Opening a pipe without a writer for plain reading blocks, so an
    // import that did so would hang this test.
    for (std::string name : { abs("adir"), abs("apipe"), std::string("/dev/zero") }) {
        dbi_log log;
        struct rt_db_internal in;
        ASSERT_EQ(import5(&in, text_for(name, 1, 1, 1), db.dbip), 0) << name;
        EXPECT_EQ(volt::rec(&in)->map, nullptr) << name;
        EXPECT_TRUE(log.has("WARNING: VOL data file missing")) << log.text;
        rt_db_free_internal(&in);
        // Captured to keep the expected message out of the test output; its text is dropped.
        testing::internal::CaptureStderr();
        EXPECT_EQ(import4(&in, v4_record(text_for(name, 1, 1, 1)), db.dbip), -1) << name;
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(VolFileTest, HugeCountsOverATinyFileAllocateNothing)
{
    db.write("tiny", { 1, 2, 3 });
    /* the bordered grid of these would be far beyond any memory, and
     * their product beyond 64 bits */
    const uint32_t big = 2000000000u;
    // The three cases are a product that overflows, one that fits but whose bordered grid would
    // take 5 * 5 * 2000000004 bytes, about 50 GB, and a plain shortage of 3 bytes where 6 are
    // wanted.
    const std::vector<uint32_t> sides[] = { { big, big, big }, { 1, 1, big }, { 3, 1, 2 } };
    for (const auto &s : sides) {
        dbi_log log;
        struct rt_db_internal in;
        ASSERT_EQ(import5(&in, text_for("tiny", s[0], s[1], s[2]), db.dbip), 0);
        EXPECT_EQ(volt::rec(&in)->map, nullptr);
        EXPECT_TRUE(log.has("WARNING: unexpected VOL bytes")) << log.text;
        rt_db_free_internal(&in);
        testing::internal::CaptureStderr();
        EXPECT_EQ(import4(&in, v4_record(text_for("tiny", s[0], s[1], s[2])), db.dbip), -1);
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(VolFileTest, ExportedBodiesReadBackWholeAndScaled)
{
    Grid g = counting_grid(2, 3, 4);
    db.write("f", g.v);
    fastf_t m[16];
    memcpy(m, kn_mat_identity, sizeof(m));
    m[0] = 0.5;
    // A third has no finite decimal form, so the exact comparison below passes only if the text
    // carries enough digits to restore the same double.
    m[3] = 1.0 / 3.0;
    m[6] = -7.25e-5;
    m[11] = 123456.789;
    struct rt_db_internal in;
    // The text has no matrix, so the identity is placed under m and the record's matrix is m
    // itself.
    ASSERT_EQ(import5(&in, text_for("f", 2, 3, 4, " lo=3 hi=77 size=0.1,0.2,0.3"), db.dbip, m), 0);
    for (int version : { 4, 5 }) {
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        struct rt_db_internal back;
        // The importers are called directly here, without the helpers that initialise the record.
        rt_db_internal_init(&back);
        if (version == 5) {
            ASSERT_EQ(rt_vol_export5(&ext, &in, 10.0, nullptr, nullptr), 0);
            /* the body ends with the last matrix element and one NUL */
            ASSERT_GT(ext.ext_nbytes, 2u);
            EXPECT_EQ(ext.ext_buf[ext.ext_nbytes - 1], 0);
            // With the byte before the NUL not zero, the body is known to end in exactly one NUL.
            EXPECT_NE(ext.ext_buf[ext.ext_nbytes - 2], 0);
            ASSERT_EQ(rt_vol_import5(&back, &ext, nullptr, db.dbip, nullptr), 0);
        } else {
            ASSERT_EQ(rt_vol_export4(&ext, &in, 10.0, nullptr, nullptr), 0);
            ASSERT_EQ(rt_vol_import4(&back, &ext, nullptr, db.dbip, nullptr), 0);
        }
        const struct rt_vol_internal *a = volt::rec(&in), *b = volt::rec(&back);
        for (int i = 0; i < 15; i++)
            EXPECT_EQ(b->mat[i], a->mat[i]) << i;
        // Points are divided by mat[15], so 1 becoming 0.1 enlarges the solid ten times while the
        // other fifteen elements and the cell sizes stay bit for bit the same.
        EXPECT_EQ(b->mat[15], a->mat[15] / 10.0);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(b->cellsize[i], a->cellsize[i]);
        EXPECT_EQ(b->lo, 3u);
        EXPECT_EQ(b->hi, 77u);
        expect_grid(b, g);
        /* ten times larger in the model */
        point_t lo1, hi1, lo2, hi2;
        // The boxes start inside out, so the first bound taken replaces these values.
        KN_VSETALL(lo1, INFINITY);
        KN_VSETALL(hi1, -INFINITY);
        KN_VSETALL(lo2, INFINITY);
        KN_VSETALL(hi2, -INFINITY);
        rt_vol_bbox(&in, &lo1, &hi1, nullptr);
        rt_vol_bbox(&back, &lo2, &hi2, nullptr);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(hi2[i] - lo2[i], 10 * (hi1[i] - lo1[i]), 1e-9 * (hi2[i] - lo2[i]));
        rt_db_free_internal(&back);
        ku_free_external(&ext);
    }
    // Freed after the loop, because both versions export from this one record.
    rt_db_free_internal(&in);
}

TEST_F(VolFileTest, ImportPlacesTheStoredMatrixUnderTheCallers)
{
    db.write("f", Grid(1, 1, 1).v);
    fastf_t m[16];
    memcpy(m, kn_mat_identity, sizeof(m));
    m[3] = 5;
    m[15] = 0.5;
    struct rt_db_internal in;
    ASSERT_EQ(
        import5(&in, text_for("f", 1, 1, 1, " mat=2,0,0,1,0,2,0,0,0,0,2,0,0,0,0,1"), db.dbip, m),
        0);
    /* M * stored: row 0 is (2, 0, 0, 1 + 5) */
    const fastf_t *got = volt::rec(&in)->mat;
    EXPECT_EQ(got[0], 2.0);
    // This element tells the order of the product: the stored matrix times M would give 2 * 5 + 1
    // * 0.5 = 10.5 here, while elements 0 and 15 come out the same either way.
    EXPECT_EQ(got[3], 6.0);
    EXPECT_EQ(got[15], 0.5);
    rt_db_free_internal(&in);
}

TEST_F(VolFileTest, AnEditedCountLeavesTheRecordWithoutAGrid)
{
    Grid g(2, 2, 2);
    // With lo=1 below, this voxel is solid, so any routine that still read the old grid would find
    // something to draw and measure.
    g.set(0, 0, 0, 9);
    db.write("f", g.v);
    struct rt_db_internal in;
    ASSERT_EQ(import5(&in, text_for("f", 2, 2, 2, " lo=1"), db.dbip), 0);
    ASSERT_NE(vol_grid(volt::rec(&in)), nullptr);
    struct ku_vls log = KU_VLS_INIT_ZERO;
    const char *argv[] = { "w", "200" };
    // The edit goes through the function table, as a command would make it, and changes w without
    // reading the file again.
    ASSERT_EQ(OBJ[ID_VOL].ft_adjust(&log, &in, 2, argv), 0) << ku_vls_addr(&log);
    ku_vls_free(&log);
    EXPECT_EQ(volt::rec(&in)->w, 200u);
    // The grid was built for two voxels a row, and vol_grid gives null once the counts no longer
    // agree with it. Code that takes its grid from vol_grid is thereby kept from indexing with 200
    // into rows of 2 + 4 cells.
    EXPECT_EQ(vol_grid(volt::rec(&in)), nullptr);
    /* nothing reads the old grid as if it had 200 voxels a row */
    struct ku_list head;
    ku_list_init(&head);
    EXPECT_EQ(rt_vol_plot(&head, &in, nullptr, nullptr, nullptr), RT_VOL_PLOT_NO_GRID);
    EXPECT_TRUE(ku_list_is_empty(&head));
    // The measures are called for their outputs alone, so marker values are set first: finding
    // them unchanged shows that nothing was computed.
    fastf_t v = 42, a = 43;
    point_t c = { 1, 2, 3 };
    rt_vol_volume(&v, &in);
    rt_vol_surf_area(&a, &in);
    rt_vol_centroid(&c, &in);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(a, 43);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[2], 3);
    rt_db_free_internal(&in);
}

} // namespace
