/*
 * ebm_test.cpp: the extruded bitmap's storage and bitmap sources: the
 * parameter text and both stored layouts written out by hand, data files
 * found beside the database (exact, short, shared, of other dimensions,
 * not regular), binary objects of the right and wrong kind, the sizes that
 * would wrap in 32 bits, and the release of what a record holds.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebm_test_util.h"
#include "ku/external.h"
#include "ku/mapped_file.h"
#include "virer/binunif.h"
#include "virer/db5.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/internal.h"
#include "virer/wdb.h"

namespace {

using ebmt::Bitmap;

// Written with the exporter's spelling of numbers and no spaces, because the export test compares
// whole strings: "1.0" or a blank after a comma would read as the same matrix and still fail
// there.
const char *kIdentity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1";

// The order file, src, w, n, d, mat is the exporter's, so the same helper serves as import input
// and as expected export output. d and mat are strings, which leaves the spelling of numbers to
// the caller. For example ("short", "f", 3, 4, "2") gives file="short" src="f" w=3 n=4 d=2
// followed by the identity matrix.
std::string text_for(const std::string &file, const char *src, int w, int n, const char *d,
                     const char *mat = kIdentity)
{
    return "file=\"" + file + "\" src=\"" + src + "\" w=" + std::to_string(w) +
           " n=" + std::to_string(n) + " d=" + d + " mat=" + mat;
}

// Initialises ip itself, so a caller must free an earlier record first or it is lost. A result of
// 0 leaves a record for the caller to release with rt_db_free_internal; after a failure the tests
// expect idb_ptr to be null and there is nothing to free.
int import5(struct rt_db_internal *ip, const std::string &text, const struct db_i *dbip,
            const fastf_t *mat = nullptr)
{
    std::vector<uint8_t> store;
    struct ku_external e = ebmt::body(text, &store);
    rt_db_internal_init(ip);
    return rt_ebm_import5(ip, &e, mat, dbip, nullptr);
}

/* A version 4 string-solid record carrying text. */
std::vector<uint8_t> v4_record(const std::string &text)
{
    std::vector<uint8_t> r(1024, 0);
    r[0] = 's';
    memcpy(&r[18], "ebm", 3);
    // 989 is 1024 - 34 - 1, so the last byte stays NUL however long the text is. Longer text is
    // cut without notice.
    memcpy(&r[34], text.data(), std::min<size_t>(text.size(), 989));
    return r;
}

// Like import5, but without a matrix argument: what these records place comes from their own mat.
// ip is initialised here too, so it must not hold a live record.
int import4(struct rt_db_internal *ip, const std::vector<uint8_t> &rec, const struct db_i *dbip)
{
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    // The buffer is the vector's own memory, borrowed for the call. It must never go to
    // ku_free_external, and rec has to live until the import returns, which a temporary argument
    // does.
    e.ext_buf = const_cast<uint8_t *>(rec.data());
    e.ext_nbytes = rec.size();
    rt_db_internal_init(ip);
    return rt_ebm_import4(ip, &e, nullptr, dbip, nullptr);
}

// A data file is the cells alone, one byte each with no header, so a 3 by 4 picture is a file of
// 12 bytes. The result is a copy, which callers lengthen or shorten without changing the bitmap
// they compare against.
std::vector<uint8_t> bytes_of(const Bitmap &b)
{
    return b.cells;
}

/* Every cell of the record's grid against b, the border included. */
void expect_cells(const struct rt_ebm_internal *eip, const Bitmap &b)
{
    // A fatal assertion leaves just this helper, not the calling test, which goes on to free its
    // record.
    ASSERT_NE(ebm_grid(eip), nullptr);
    // Runs two cells past every side: for 3 by 4 cells x goes from -2 to 4 and y from -2 to 5, 56
    // reads in all. The casts keep the comparison signed; against an unsigned bound -2 would turn
    // into a huge number and the loop body would not run.
    for (long y = -2; y < (long)b.n + 2; y++)
        for (long x = -2; x < (long)b.w + 2; x++)
            ASSERT_EQ(*ebm_cell_address(eip, (int)x, (int)y), b.at(x, y)) << x << "," << y;
}

// Each test gets a database directory of its own, since the fixture is built anew for every
// TEST_F.
class EbmFileTest : public ::testing::Test {
  protected:
    ebmt::DiskDb db;
    void TearDown() override
    {
        // Freeing a record does not drop its file from the table of mapped files: the sharing test
        // still finds the entry with 0 uses. Clearing the table here keeps entries from reaching
        // the next test, and TearDown runs before db is destroyed.
        ku_free_mapped_files(0);
    }
};

TEST(EbmText, ExportsTheParameterTextByteForByte)
{
    struct rt_db_internal in;
    ebmt::wrap(&in, ebmt::picture({ "#" }), 10.0);
    struct rt_ebm_internal *eip = ebmt::rec(&in);
    snprintf(eip->name, sizeof(eip->name), "bits");
    eip->datasrc = 'f';
    // From here the record claims 64 by 32 cells while wrap was given a single one. That is fine
    // for export, which writes the parameters, but nothing may read cells from this record any
    // more.
    eip->w = 64;
    eip->n = 32;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_ebm_export5(&ext, &in, 1.0, nullptr, nullptr), 0);
    const std::string want = text_for("bits", "f", 64, 32, "10");
    // The version 5 body counts its closing NUL, hence one byte more than the text.
    ASSERT_EQ(ext.ext_nbytes, want.size() + 1);
    EXPECT_EQ(std::string((const char *)ext.ext_buf), want);
    EXPECT_EQ(ext.ext_buf[want.size()], 0);
    ku_free_external(&ext);

    /* version 4: 's', the keyword at 18, the text at 34, zeros elsewhere */
    ASSERT_EQ(rt_ebm_export4(&ext, &in, 1.0, nullptr, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 1024u);
    std::vector<uint8_t> expect = v4_record(want);
    // Comparing the full 1024 bytes also catches stray bytes in the padding, which a comparison of
    // the text would miss.
    EXPECT_EQ(std::vector<uint8_t>(ext.ext_buf, ext.ext_buf + 1024), expect);
    ku_free_external(&ext);

    /* mat[15] alone is divided by the factor */
    ASSERT_EQ(rt_ebm_export5(&ext, &in, 25.4, nullptr, nullptr), 0);
    char expect_mat[128];
    // 1 / 25.4 has no exact binary value, so the expected digits are produced with the same
    // 27-digit format rather than typed in.
    snprintf(expect_mat, sizeof(expect_mat), "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,%.27G", 1 / 25.4);
    EXPECT_EQ(std::string((const char *)ext.ext_buf),
              text_for("bits", "f", 64, 32, "10", expect_mat));
    ku_free_external(&ext);

    /* another type is refused */
    in.idb_type = ID_SPH;
    EXPECT_EQ(rt_ebm_export5(&ext, &in, 1.0, nullptr, nullptr), -1);
    EXPECT_EQ(rt_ebm_export4(&ext, &in, 1.0, nullptr, nullptr), -1);
    // The type goes back before the free, so that the record is released as the bitmap it is.
    in.idb_type = ID_EBM;
    rt_db_free_internal(&in);
}

TEST_F(EbmFileTest, FileOfExactlyWTimesNLoadsOneShortFails)
{
    // Solid cells hold 7 instead of 1, so a loader that reduced cells to 0 and 1 would fail the
    // comparison.
    Bitmap b = ebmt::picture({ "#..", ".#.", "..#", "###" }, 7);
    db.write("exact", bytes_of(b));
    std::vector<uint8_t> more = bytes_of(b);
    more.push_back(9);
    db.write("longer", more);
    std::vector<uint8_t> shorter = bytes_of(b);
    shorter.pop_back();
    db.write("short", shorter);

    struct rt_db_internal in;
    ASSERT_EQ(import5(&in, text_for("exact", "f", 3, 4, "2"), db.dbip), 0);
    EXPECT_EQ(in.idb_type, ID_EBM);
    expect_cells(ebmt::rec(&in), b);
    rt_db_free_internal(&in);

    // Of the 13 bytes the first 12 are used and the trailing 9 is ignored. Binary objects are
    // stricter: there one value too many is refused.
    ASSERT_EQ(import5(&in, text_for("longer", "f", 3, 4, "2"), db.dbip), 0);
    expect_cells(ebmt::rec(&in), b);
    rt_db_free_internal(&in);

    {
        dbi_log log;
        EXPECT_EQ(import5(&in, text_for("short", "f", 3, 4, "2"), db.dbip), -1);
        EXPECT_TRUE(log.has("EBM buffer wrong size: 11 s/b 12 ")) << log.text;
        EXPECT_TRUE(log.has("Cannot retrieve EBM data from file \"short\"\n")) << log.text;
        EXPECT_TRUE(log.has("rt_ebm_import4(995) 'short' unable to load bitmap data\n"));
    }
    // A failed import must leave the record as good as freshly initialised, which is why no free
    // follows.
    EXPECT_EQ(in.idb_ptr, nullptr);
    EXPECT_EQ(in.idb_type, 0);

    /* version 4 reads the same files with its own messages */
    ASSERT_EQ(import4(&in, v4_record(text_for("exact", "f", 3, 4, "2")), db.dbip), 0);
    expect_cells(ebmt::rec(&in), b);
    rt_db_free_internal(&in);
    {
        dbi_log log;
        EXPECT_EQ(import4(&in, v4_record(text_for("short", "f", 3, 4, "2")), db.dbip), -1);
        EXPECT_TRUE(log.has("rt_ebm_import4() file 'short' is too short 11 < 12\n")) << log.text;
        EXPECT_EQ(import4(&in, v4_record(text_for("absent", "f", 3, 4, "2")), db.dbip), -1);
        EXPECT_TRUE(log.has("rt_ebm_import4() unable to open 'absent'\n")) << log.text;
        EXPECT_EQ(import5(&in, text_for("absent", "f", 3, 4, "2"), db.dbip), -1);
        EXPECT_TRUE(log.has("mapped file open failure: .\\absent\n")) << log.text;
    }
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST_F(EbmFileTest, NamesAreFoundAbsoluteOrBesideTheDatabase)
{
    Bitmap b = ebmt::picture({ "##", "#." });
    db.write("beside", bytes_of(b));
    struct rt_db_internal in;
    /* relative: not in the working directory, found in the database's */
    ASSERT_EQ(import5(&in, text_for("beside", "f", 2, 2, "1"), db.dbip), 0);
    expect_cells(ebmt::rec(&in), b);
    rt_db_free_internal(&in);
    ASSERT_EQ(import5(&in, text_for(db.dir / "beside", "f", 2, 2, "1"), db.dbip), 0);
    expect_cells(ebmt::rec(&in), b);
    rt_db_free_internal(&in);
    /* "name=" is read as well as "file=" */
    ASSERT_EQ(import5(&in, "name=\"beside\" src=\"f\" w=2 n=2 d=1", db.dbip), 0);
    EXPECT_STREQ(ebmt::rec(&in)->name, "beside");
    rt_db_free_internal(&in);
}

TEST_F(EbmFileTest, OnlyRegularFilesAreOpened)
{
    // Both must really exist: otherwise the imports below would fail for want of a file, and the
    // test would pass without reaching the check of the file's kind.
    ASSERT_EQ(mkdir((db.dir / "adir").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((db.dir / "apipe").c_str(), 0600), 0);
    struct rt_db_internal in;
    dbi_log log;
    /* a pipe with no writer would block an open that waits */
    EXPECT_EQ(import5(&in, text_for("apipe", "f", 1, 1, "1"), db.dbip), -1);
    EXPECT_EQ(import5(&in, text_for("adir", "f", 1, 1, "1"), db.dbip), -1);
    // Reading /dev/zero never meets an end of file, so it has to be turned away before any attempt
    // to read it whole.
    EXPECT_EQ(import5(&in, text_for("/dev/zero", "f", 1, 1, "1"), db.dbip), -1);
    EXPECT_EQ(import4(&in, v4_record(text_for("/dev/null", "f", 1, 1, "1")), db.dbip), -1);
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST_F(EbmFileTest, BitmapsOfOneFileShareAGridUnlessTheirSizesDiffer)
{
    Bitmap b = ebmt::picture({ "#.#..#", "##..##" });
    db.write("shared", bytes_of(b));
    struct rt_db_internal a, c, other;
    ASSERT_EQ(import5(&a, text_for("shared", "f", 6, 2, "1"), db.dbip), 0);
    // The depth differs (3 against 1) and so does the stored version, yet the grid is shared: it
    // depends on the file and on w and n, not on the other parameters.
    ASSERT_EQ(import4(&c, v4_record(text_for("shared", "f", 6, 2, "3")), db.dbip), 0);
    EXPECT_EQ(ebmt::rec(&a)->mapped, ebmt::rec(&c)->mapped);
    EXPECT_EQ(ebm_grid(ebmt::rec(&a)), ebm_grid(ebmt::rec(&c)));
    EXPECT_EQ(ebmt::rec(&a)->mapped->uses, 2);

    /* the same 12 bytes read as 2 by 6 and as 3 by 4 get grids of their own */
    Bitmap t;
    // The same 12 bytes cut into six rows of two instead of two rows of six, as the expected cells
    // of the third record.
    t.w = 2;
    t.n = 6;
    t.cells = b.cells;
    ASSERT_EQ(import5(&other, text_for("shared", "f", 2, 6, "1"), db.dbip), 0);
    EXPECT_NE(ebm_grid(ebmt::rec(&other)), ebm_grid(ebmt::rec(&a)));
    expect_cells(ebmt::rec(&other), t);
    expect_cells(ebmt::rec(&a), b);
    // A bare pointer kept past the last free below. It stays valid because an entry with 0 uses
    // remains in the table until TearDown clears it.
    struct ku_mapped_file *mp = ebmt::rec(&a)->mapped;
    EXPECT_EQ(mp->uses, 3);
    rt_db_free_internal(&other);
    rt_db_free_internal(&c);
    // The record a is the one owner left, so the shared grid in apbuf must still be there; it may
    // go when a is freed, not earlier.
    EXPECT_EQ(mp->uses, 1);
    EXPECT_NE(mp->apbuf, nullptr);
    rt_db_free_internal(&a);
    EXPECT_EQ(mp->uses, 0);
    /* the shared grid goes with the file's last use, and comes back */
    EXPECT_EQ(mp->apbuf, nullptr);
    ASSERT_EQ(import5(&a, text_for("shared", "f", 6, 2, "1"), db.dbip), 0);
    EXPECT_EQ(ebmt::rec(&a)->mapped, mp);
    expect_cells(ebmt::rec(&a), b);
    rt_db_free_internal(&a);
}

TEST_F(EbmFileTest, SizesThatWouldWrapIn32BitsAreRefused)
{
    /* 65536 * 65537 is 65536 modulo 2^32: a 65536-byte file must not pass */
    db.write("wrap", std::vector<uint8_t>(65536, 1));
    struct rt_db_internal in;
    dbi_log log;
    EXPECT_EQ(import5(&in, text_for("wrap", "f", 65536, 65537, "1"), db.dbip), -1);
    // The message has to show the full product. Wrapped to 32 bits it would be 65536, equal to the
    // file's size, and the import would have gone through.
    EXPECT_TRUE(log.has("EBM buffer wrong size: 65536 s/b 4295032832 ")) << log.text;
    EXPECT_EQ(import4(&in, v4_record(text_for("wrap", "f", 65536, 65537, "1")), db.dbip), -1);
    EXPECT_TRUE(log.has("is too short 65536 < 4295032832\n")) << log.text;
    /* negative sides read through "%d" are no sizes at all */
    EXPECT_EQ(import5(&in, text_for("wrap", "f", -1, 1, "1"), db.dbip), -1);
    EXPECT_EQ(import5(&in, text_for("wrap", "f", 1, -65536, "1"), db.dbip), -1);
    // The log covers both imports above, so this shows that the message came at least once; the
    // two results are what check each case.
    EXPECT_TRUE(log.has("Unreasonable EBM parameters")) << log.text;
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST_F(EbmFileTest, UnreasonableParametersAndBadTextAreRefused)
{
    db.write("one", { 1 });
    // The solid's size goes with 1 / mat[15], as the placement test shows with 0.5 doubling the
    // box, so a 0 there leaves no finite solid.
    const char *mat0 = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,0";
    // The result tells two failures apart: -1 for text that parses into values the solid cannot
    // have, -2 for text that does not parse, such as an unclosed quote or a missing equals sign.
    const struct {
        std::string text;
        int result;
    } cases[] = {
        { text_for("one", "f", 1, 1, "1"), 0 },
        { text_for("one", "f", 1, 1, "0"), -1 },
        { text_for("one", "f", 0, 1, "1"), -1 },
        { text_for("one", "f", 1, 0, "1"), -1 },
        { text_for("one", "f", 1, 1, "1", mat0), -1 },
        { text_for("", "f", 1, 1, "1"), -1 },
        { text_for("one", "x", 1, 1, "1"), -1 },
        { "file=\"one\" w=1 n=1 d=1 mat=1,0", 0 }, /* a short list sets what it gives */
        { "file=\"one w=1", -2 },
        { "file \"one\"", -2 },
    };
    for (const auto &c : cases) {
        struct rt_db_internal in;
        dbi_log log;
        EXPECT_EQ(import5(&in, c.text, db.dbip), c.result) << c.text;
        if (c.result == -1)
            EXPECT_TRUE(log.has("Unreasonable EBM parameters")) << c.text;
        // A record is freed after success alone; a refused import must have left both the pointer
        // and the type cleared.
        if (c.result == 0)
            rt_db_free_internal(&in);
        else
            EXPECT_TRUE(in.idb_ptr == nullptr && in.idb_type == 0) << c.text;
    }
    /* a record without its 's' */
    std::vector<uint8_t> r = v4_record(text_for("one", "f", 1, 1, "1"));
    r[0] = 'S';
    struct rt_db_internal in;
    dbi_log log;
    EXPECT_EQ(import4(&in, r, db.dbip), -1);
    EXPECT_TRUE(log.has("rt_ebm_import4: defective strsol record\n"));
    /* text running to the very end of the record without a NUL */
    r = v4_record("");
    // 34 + 990 is 1024, one byte more than v4_record would write, so no NUL follows the text. A
    // reader that searched for one without a limit would run off the end of the buffer.
    memset(&r[34], 'x', 990);
    EXPECT_EQ(import4(&in, r, db.dbip), -2);
}

TEST_F(EbmFileTest, Version4LoadsFromTheFileWhateverSrcSays)
{
    Bitmap b = ebmt::picture({ ".#", "#." });
    db.write("v4", bytes_of(b));
    for (const char *src : { "o", "q", "f" }) {
        struct rt_db_internal in;
        ASSERT_EQ(import4(&in, v4_record(text_for("v4", src, 2, 2, "1")), db.dbip), 0) << src;
        // The stored "o" or "q" must be overwritten, because ebm_grid goes by datasrc when cells
        // are read and an unknown value there is fatal.
        EXPECT_EQ(ebmt::rec(&in)->datasrc, 'f');
        expect_cells(ebmt::rec(&in), b);
        rt_db_free_internal(&in);
    }
}

TEST_F(EbmFileTest, MatrixAndItsLastElementPlaceTheSolid)
{
    db.write("one", { 1 });
    struct rt_db_internal in;
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(mat_t));
    // Matrices are stored row by row, so element 3 ends the first row and is the X translation.
    m[3] = 100; /* translate along X */
    ASSERT_EQ(import5(&in, text_for("one", "f", 1, 1, "2", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,0.5"),
                      db.dbip, m),
              0);
    point_t lo, hi;
    // Starting from an inverted, infinite box gives the right answer whether the call sets the
    // corners or widens them.
    KN_VSETALL(lo, INFINITY);
    KN_VSETALL(hi, -INFINITY);
    ASSERT_EQ(rt_ebm_bbox(&in, &lo, &hi, nullptr), 0);
    /* M * mat: the half scale doubles the box, then the move applies */
    EXPECT_DOUBLE_EQ(lo[0], 100);
    // The cell is 1 by 1 by 2 and dividing by 0.5 makes it 2 by 2 by 4, so X runs from 100 to 102.
    // With the matrices multiplied the other way round the move would be doubled too, giving 200
    // to 202.
    EXPECT_DOUBLE_EQ(hi[0], 102);
    EXPECT_DOUBLE_EQ(hi[1], 2);
    EXPECT_DOUBLE_EQ(hi[2], 4);
    rt_db_free_internal(&in);
}

/* An in-memory database holding a uniform binary object. */
struct ObjDb {
    struct db_i *dbip = db_open_inmem();
    ~ObjDb()
    {
        wdb_close(dbip->dbi_wdb);
    }
    // minor is the element type, stored in the object and passed again when it is written. The
    // data is copied because ext_buf is not const, and an empty vector is passed as a null pointer
    // with length 0.
    void put(const char *name, int minor, const std::vector<uint8_t> &data)
    {
        std::vector<uint8_t> copy = data;
        struct ku_external b = KU_EXTERNAL_INIT_ZERO, obj = KU_EXTERNAL_INIT_ZERO;
        b.ext_buf = copy.empty() ? nullptr : copy.data();
        b.ext_nbytes = copy.size();
        db5_export_object3(&obj, DB5_DLI_APPLICATION, name, 0, nullptr, &b, DB5_MAJORTYPE_BINUNIF,
                           minor, 0, 0);
        ASSERT_EQ(wdb_export_external(dbip->dbi_wdb, &obj, name, 0, (unsigned char)minor), 0);
    }
};

TEST(EbmObject, BinaryObjectsOfTheRightKindLoad)
{
    ObjDb db;
    // 200 does not fit a signed byte, where it would read as -56, so a mix-up of signed and
    // unsigned cells shows in the comparison.
    Bitmap b = ebmt::picture({ "#.#", "..#" }, 200);
    db.put("cells", DB5_MINORTYPE_BINU_8BITINT_U, b.cells);
    // Holds the same bytes as "cells" and differs in the minor type alone, so its refusal can come
    // from nothing but the type.
    db.put("signed", DB5_MINORTYPE_BINU_8BITINT, b.cells);
    std::vector<uint8_t> longer = b.cells;
    longer.push_back(1);
    db.put("longer", DB5_MINORTYPE_BINU_8BITINT_U, longer);

    struct rt_db_internal in;
    ASSERT_EQ(import5(&in, text_for("cells", "o", 3, 2, "1"), db.dbip), 0);
    expect_cells(ebmt::rec(&in), b);
    // The record keeps the object it was loaded from, and freeing the record has to release it.
    EXPECT_NE(ebmt::rec(&in)->binary_object, nullptr);
    rt_db_free_internal(&in);

    {
        dbi_log log;
        EXPECT_EQ(import5(&in, text_for("signed", "o", 3, 2, "1"), db.dbip), -1);
        EXPECT_TRUE(log.has("ERROR: Binary object 'signed' has invalid data (expected type 4, "
                            "found 12).\n       Expecting 6 8-bit unsigned char (nuc) integer "
                            "data values.\n       Encountered "))
            << log.text;
        EXPECT_TRUE(log.has("Cannot retrieve EBM data from object \"signed\"\n"));
    }
    {
        dbi_log log;
        EXPECT_EQ(import5(&in, text_for("longer", "o", 3, 2, "1"), db.dbip), -1);
        EXPECT_TRUE(log.has("found 4).\n       Expecting 6 8-bit unsigned char (nuc) integer "
                            "data values.\n       Encountered 7 unsigned 8-bit ints\n"))
            << log.text;
    }
    EXPECT_EQ(import5(&in, text_for("nothing", "o", 3, 2, "1"), db.dbip), -1);
    /* a database in memory has no data files */
    EXPECT_EQ(import5(&in, text_for("cells", "f", 3, 2, "1"), db.dbip), -1);
    EXPECT_EQ(in.idb_ptr, nullptr);
}

TEST(EbmObject, ReleaseGoesWithTheLastOwner)
{
    /* the grid and the object stay with the record until it is freed, and
     * run under the allocation checks of the sanitizer build */
    ObjDb db;
    db.put("cells", DB5_MINORTYPE_BINU_8BITINT_U, { 1, 0, 1, 1 });
    // Repeated rounds on one database show that freeing a record leaves the stored object intact
    // and loadable again.
    for (int i = 0; i < 3; i++) {
        struct rt_db_internal in;
        ASSERT_EQ(import5(&in, text_for("cells", "o", 2, 2, "1"), db.dbip), 0);
        rt_db_free_internal(&in);
    }
}

TEST(EbmCells, BorderCellsReadEmpty)
{
    struct rt_db_internal in;
    // With every cell solid, a read that strays into a neighbouring row gives 255 instead of 0.
    // Without a border, (-1, 1) would land on offset 1 * 3 - 1 = 2, the last cell of row 0.
    Bitmap b = ebmt::picture({ "###", "###" }, 255);
    ebmt::wrap(&in, b, 1.0);
    const struct rt_ebm_internal *eip = ebmt::rec(&in);
    for (int y = 0; y < 2; y++) {
        EXPECT_EQ(*ebm_cell_address(eip, -1, y), 0);
        EXPECT_EQ(*ebm_cell_address(eip, -2, y), 0);
        EXPECT_EQ(*ebm_cell_address(eip, 3, y), 0);
        EXPECT_EQ(*ebm_cell_address(eip, 0, y), 255);
    }
    for (int x = 0; x < 3; x++) {
        EXPECT_EQ(*ebm_cell_address(eip, x, -1), 0);
        EXPECT_EQ(*ebm_cell_address(eip, x, 2), 0);
    }
    rt_db_free_internal(&in);
}

TEST(EbmCells, AnUnknownSourceIsFatalWhenCellsAreRead)
{
    struct rt_db_internal in;
    ebmt::wrap(&in, ebmt::picture({ "#" }), 1.0);
    // The character is logged as a number, and 'z' is 122.
    ebmt::rec(&in)->datasrc = 'z';
    std::string msg;
    dbi_log log;
    EXPECT_TRUE(kt::raises_fatal([&] { (void)ebm_grid(ebmt::rec(&in)); }, &msg));
    EXPECT_EQ(msg, "Internal Error, exiting.\n");
    EXPECT_TRUE(log.has("Unrecognized EBM data source (datasrc='122')\n"));
    // A known source is put back before the free, so that the release does not meet the unknown
    // one.
    ebmt::rec(&in)->datasrc = 'o';
    rt_db_free_internal(&in);
}

} // namespace
