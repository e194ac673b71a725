/*
 * db4_test.cpp: version 4 files built granule by granule: the scan and
 * the directory it feeds, damaged counts, the ident record and units,
 * detection of files of the other byte order, and the number conversions.
 */
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/db4.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/dirbuild.h"
#include "virer/directory.h"
#include "virer/mater.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

/* Opens a hand-built image read-write and builds its directory. */
struct Db4 {
    // Declared before dbip, so it is constructed first and destroyed last: the path exists when
    // db_open needs it, and the destructor body closes the database before the file object goes
    // away.
    ot_file file;
    struct db_i *dbip = nullptr;
    // Keeps -9 when db_open fails, since db_dirbuild is then not called. A test that asserts built
    // is 0 therefore also catches a failed open.
    int built = -9;
    // Opening and scanning both happen here, so a test that checks log output has to create its
    // LogCapture before the Db4.
    explicit Db4(const ot_bytes &img, const char *mode = "rw") : file(img, "v4")
    {
        dbip = db_open(file.path.c_str(), mode);
        if (dbip)
            built = db_dirbuild(dbip);
    }
    // Needs an open database. Most tests assert on built or dbip before the first lookup.
    struct directory *lookup(const char *name)
    {
        return db_lookup(dbip, name, 0);
    }
    ~Db4()
    {
        if (dbip)
            db_close(dbip);
    }
};

// The count overwrites four bytes of a finished granule, so offset may be at most 124 in a granule
// of 128 bytes. Each record kind keeps its count at its own offset, which the caller supplies.
ot_bytes counted(char kind, const char *name, int offset, uint32_t count)
{
    ot_bytes g = ot_granule(kind, name);
    ot_put_be32(&g[offset], count);
    return g;
}

// The value is copied in the byte order of the host. A test that wants a file of the other order
// must swap the value first, as the colour test under Db4Flip does with v4_flip_short.
void put_short(ot_bytes &g, int off, int16_t v)
{
    memcpy(&g[off], &v, 2);
}

TEST(Db4Scan, IdentOnlyFile)
{
    Db4 db(ot_ident(4, "my title"));
    ASSERT_NE(db.dbip, nullptr);
    EXPECT_EQ(db.dbip->dbi_version, 4);
    ASSERT_EQ(db.built, 0);
    // dbi_nobj counts granules, not named objects: the ident alone makes it 1 while the directory
    // is still empty.
    EXPECT_EQ(db.dbip->dbi_nobj, 1u);
    EXPECT_EQ(db.dbip->dbi_eof, 128);
    EXPECT_STREQ(db.dbip->dbi_title, "my title");
    EXPECT_EQ(db.dbip->dbi_local2mm, 25.4);
    EXPECT_DOUBLE_EQ(db.dbip->dbi_mm2local, 1 / 25.4);
    EXPECT_FALSE(db_is_directory_non_empty(db.dbip));
}

// Codes 0, 12 and 255 stand for values below and above the table and must give a factor of 1
// instead of failing the build. Code 4 is covered by the ident-only test.
TEST(Db4Scan, UnitsCodesOutsideTheTableReadAsMillimetres)
{
    const struct {
        int code;
        double mm;
    } cases[] = { { 0, 1 },   { 1, 1 },     { 2, 10 },      { 3, 1000 }, { 5, 304.8 }, { 6, 0.001 },
                  { 7, 1e6 }, { 8, 914.4 }, { 9, 1609344 }, { 12, 1 },   { 255, 1 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        Db4 db(ot_ident(c.code));
        ASSERT_EQ(db.built, 0);
        EXPECT_EQ(db.dbip->dbi_local2mm, c.mm);
    }
}

TEST(Db4Scan, ExtentsAndFlagsOfObjectKinds)
{
    ot_bytes img = ot_ident();
    ot_bytes comb = ot_granule('C', "reg");
    // Byte 1 separates a region from a plain combination: "reg" gets RT_DIR_REGION as well as
    // RT_DIR_COMB, while "grp" below, without the 'R', gets RT_DIR_COMB alone.
    comb[1] = 'R';
    ot_append(img, comb); /* 1: region + 3 members */
    for (int i = 0; i < 3; i++)
        ot_append(img, ot_granule('M', "m"));
    ot_append(img, ot_granule('C', "grp"));     /* 5: plain combination */
    ot_append(img, ot_granule('S', "sol"));     /* 6 */
    ot_append(img, ot_granule('M', "stray"));   /* 7: unattached */
    // The stored count leaves out the header granule: 5 gives a length of 6, so the record covers
    // granules 8 to 13 and the next one starts at 14. A wrong length would shift every later
    // address in the table.
    ot_append(img, counted('N', "nmg", 20, 5)); /* 8: 1 + 5 */
    for (int i = 0; i < 5; i++)
        ot_append(img, ot_granule('x'));
    // No count is written for this kind or for 'P' below. Their lengths come from the run of 'B'
    // or 'Q' granules that follows, so two 'B' granules give 3 in all.
    ot_append(img, ot_granule('A', "ars")); /* 14: 1 + 2 B */
    ot_append(img, ot_granule('B'));
    ot_append(img, ot_granule('B'));
    ot_append(img, ot_granule('P', "poly")); /* 17: 1 + 1 Q */
    ot_append(img, ot_granule('Q'));
    ot_append(img, counted('w', "pipe", 22, 1)); /* 19: 1 + 1 */
    ot_append(img, ot_granule('w'));
    // A count of 0 is valid and leaves just the header granule, so "extr" must be found directly
    // after it at 22.
    ot_append(img, counted('d', "sketch", 98, 0)); /* 21 */
    ot_append(img, counted('e', "extr", 118, 2));  /* 22: 1 + 2 */
    ot_append(img, ot_granule('e'));
    ot_append(img, ot_granule('e'));
    ot_append(img, ot_granule('p', "part"));  /* 25 */
    ot_append(img, ot_granule('c', "cline")); /* 26 */
    ot_append(img, ot_granule('Z', "bad"));   /* 27: unknown kind */

    kt::LogCapture log;
    Db4 db(img);
    ASSERT_EQ(db.built, 0);
    const struct {
        const char *name;
        int64_t granule;
        uint64_t len;
        int flags;
    } want[] = {
        { "reg", 1, 4, RT_DIR_COMB | RT_DIR_REGION },
        { "grp", 5, 1, RT_DIR_COMB },
        { "sol", 6, 1, RT_DIR_SOLID },
        { "nmg", 8, 6, RT_DIR_SOLID },
        { "ars", 14, 3, RT_DIR_SOLID },
        { "poly", 17, 2, RT_DIR_SOLID },
        { "pipe", 19, 2, RT_DIR_SOLID },
        { "sketch", 21, 1, RT_DIR_SOLID },
        { "extr", 22, 3, RT_DIR_SOLID },
        { "part", 25, 1, RT_DIR_SOLID },
        { "cline", 26, 1, RT_DIR_SOLID },
    };
    // Addresses are in bytes but lengths are in granules. For "nmg", granule 8 gives address 8 *
    // 128 = 1024 and the length stays 6.
    for (const auto &w : want) {
        SCOPED_TRACE(w.name);
        struct directory *dp = db.lookup(w.name);
        ASSERT_NE(dp, nullptr);
        EXPECT_EQ(dp->d_un.d_addr, w.granule * 128);
        EXPECT_EQ(dp->d_len, w.len);
        EXPECT_EQ(dp->d_flags, w.flags);
    }
    // The stray member and the unknown record get no directory entry, yet the scan steps over them
    // and still counts them among the 28 granules. The unknown one is reported by byte address, 27
    // * 128 = 3456, and by its kind in octal.
    EXPECT_EQ(db.lookup("stray"), nullptr);
    EXPECT_EQ(db.lookup("bad"), nullptr);
    EXPECT_NE(log.text.find("db_scan ERROR: Unattached combination MEMBER record\n"),
              std::string::npos);
    EXPECT_NE(log.text.find("db_scan ERROR:  bad record Z (0132), addr=3456\n"), std::string::npos);
    EXPECT_EQ(db.dbip->dbi_nobj, 28u);
    EXPECT_EQ(db.dbip->dbi_eof, 28 * 128);
}

TEST(Db4Scan, SixteenCharacterNamesAreReadWhole)
{
    // The lookup uses all sixteen letters, so a scan that dropped the last one, say to make room
    // for a terminating zero, would fail here.
    ot_bytes img = ot_ident();
    ot_append(img, ot_granule('S', "abcdefghijklmnop"));
    Db4 db(img);
    ASSERT_EQ(db.built, 0);
    EXPECT_NE(db.lookup("abcdefghijklmnop"), nullptr);
}

TEST(Db4Scan, CountsBeyondTheFileStopAtItsEnd)
{
    ot_bytes img = ot_ident();
    // Adding the header granule to this count would wrap to 0 in 32 bits. The length must instead
    // be cut to what the file holds: granules 1 and 2 of 3, so 2. That takes in "hidden" as data,
    // which is why its lookup finds nothing.
    ot_append(img, counted('t', "bot", 18, 0xffffffffu));
    ot_append(img, ot_granule('S', "hidden"));
    Db4 db(img);
    ASSERT_EQ(db.built, 0);
    struct directory *dp = db.lookup("bot");
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_len, 2u);
    EXPECT_EQ(db.lookup("hidden"), nullptr);
    EXPECT_EQ(db.dbip->dbi_nobj, 3u);

    /* a string solid is 8 granules, fewer at the end of the file */
    ot_bytes s = ot_ident();
    // Only three granules are left after the ident, so the length is 3 and not 8.
    ot_append(s, ot_granule('s', "str"));
    ot_append(s, ot_granule('x'));
    ot_append(s, ot_granule('x'));
    Db4 sdb(s);
    ASSERT_NE(sdb.lookup("str"), nullptr);
    EXPECT_EQ(sdb.lookup("str")->d_len, 3u);
}

TEST(Db4Scan, NegativeSurfaceGranuleCountsAreTakenAsZero)
{
    ot_bytes img = ot_ident();
    // The spline takes in the surface that follows it: its own granule, the 'D' granule and 2 + 1
    // data granules make 5.
    ot_append(img, ot_granule('b', "spline"));
    ot_bytes surf = ot_granule('D');
    put_short(surf, 16, 2);
    put_short(surf, 18, 1);
    ot_append(img, surf); /* 1 + 3 data */
    for (int i = 0; i < 3; i++)
        ot_append(img, ot_granule('x'));
    // Ends the run of surfaces that belong to "spline", so the next 'D' granule is unattached.
    ot_append(img, ot_granule('S', "mid"));
    ot_bytes bad = ot_granule('D');
    // The two counts add up to -17, which would send the scan backwards if used as it is. The
    // total becomes 0, not just the negative half: with 3 data granules left over, "after" would
    // be swallowed instead of being found at granule 8.
    put_short(bad, 16, -20);
    put_short(bad, 18, 3);
    ot_append(img, bad); /* unattached, data taken as 0 */
    ot_append(img, ot_granule('S', "after"));
    kt::LogCapture log;
    Db4 db(img);
    ASSERT_EQ(db.built, 0);
    ASSERT_NE(db.lookup("spline"), nullptr);
    EXPECT_EQ(db.lookup("spline")->d_len, 5u);
    ASSERT_NE(db.lookup("after"), nullptr);
    EXPECT_EQ(db.lookup("after")->d_un.d_addr, 8 * 128);
    EXPECT_EQ(db.dbip->dbi_nobj, 9u);
    EXPECT_NE(log.text.find("Unattached B-spline surface record"), std::string::npos);
    EXPECT_NE(log.text.find("taken as 0"), std::string::npos);
}

TEST(Db4Scan, FreeGranulesGoToTheMapOnce)
{
    ot_bytes img = ot_ident();
    ot_append(img, ot_granule('S', "a"));
    ot_append(img, ot_granule('F'));
    ot_append(img, ot_granule('S', "b"));
    Db4 db(img);
    ASSERT_EQ(db.built, 0);
    // Granule 2 is the 'F' record. The second request gets 0, meaning no space, which cannot be
    // mistaken for a free granule because granule 0 holds the ident. Had the scan entered the
    // granule twice, the second request would succeed.
    EXPECT_EQ(rt_memalloc(&db.dbip->dbi_freemap, 1), 2);
    EXPECT_EQ(rt_memalloc(&db.dbip->dbi_freemap, 1), 0);
}

TEST(Db4Scan, ColourRecords)
{
    ot_bytes img = ot_ident();
    ot_bytes m = ot_granule('m');
    put_short(m, 2, 100);
    put_short(m, 4, 110);
    m[6] = 255;
    m[7] = 0;
    m[8] = 0;
    ot_append(img, m);
    Db4 db(img);
    ASSERT_EQ(db.built, 0);
    float rgb[3] = { -1, -1, -1 };
    // The lookup takes no database, so the colour table is shared by the whole process. This
    // range, 100 to 110, does not overlap the 300 to 301 of the other colour test, so neither can
    // answer for the other.
    ASSERT_EQ(rt_color_lookup(105, rgb), 1);
    EXPECT_EQ(rgb[0], 1.0f);
    // A zero byte comes back as half a step, 0.5 / 255, and not as 0, while 255 gives exactly 1.
    EXPECT_EQ(rgb[1], 0.5f / 255.0f);
    EXPECT_EQ(rt_color_lookup(111, rgb), 0);
}

TEST(Db4Scan, FileWithoutIdentFailsTheScan)
{
    ot_bytes img = ot_granule('I');
    img[0] = 'S';
    // db_scan is called directly on a hand-made db_i, without db_open or db_close, so the test
    // opens and closes the stream itself.
    struct db_i fake = ot_fake_dbi(4);
    ot_file f(img);
    fake.dbi_fp = fopen(f.path.c_str(), "rb");
    ASSERT_NE(fake.dbi_fp, nullptr);
    fake.dbi_eof = RT_DIR_PHONY_ADDR;
    kt::LogCapture log;
    EXPECT_EQ(db_scan(&fake, db_diradd4, 0, nullptr), -1);
    EXPECT_EQ(log.text, "db_scan ERROR:  File is lacking a proper QELT database header\n");
    fclose(fake.dbi_fp);
}

TEST(Db4Ident, UnitsCodes)
{
    // Names are matched with regard to case, so "Inches" is unknown and gives -1. A null name is a
    // case of its own and gives 0.
    const struct {
        const char *name;
        int code;
    } cases[] = {
        { "mm", 1 },    { "millimeters", 1 }, { "cm", 2 },      { "centimeters", 2 },
        { "m", 3 },     { "meters", 3 },      { "in", 4 },      { "inches", 4 },
        { "inch", 4 },  { "ft", 5 },          { "feet", 5 },    { "foot", 5 },
        { "um", 6 },    { "micrometers", 6 }, { "km", 7 },      { "kilometers", 7 },
        { "yd", 8 },    { "yards", 8 },       { "yard", 8 },    { "mi", 9 },
        { "miles", 9 }, { "mile", 9 },        { "Inches", -1 }, { "nm", -1 },
        { "", -1 },     { nullptr, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(db_units_code(c.name), c.code);
    }
}

TEST(Db4Ident, WrittenIdentLayoutAndNewVersion4Database)
{
    ot_file f({}, "ident");
    FILE *fp = fopen(f.path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    // The factor is turned into a units code: 304.8 mm is a foot, code 5, so the file must equal
    // ot_ident(5) byte for byte.
    ASSERT_EQ(db_fwrite_ident(fp, "A title", 304.8), 0);
    fclose(fp);
    ot_bytes want = ot_ident(5, "A title");
    EXPECT_EQ(f.read(), want);

    std::string longt(100, 'x');
    fp = fopen(f.path.c_str(), "wb");
    ASSERT_EQ(db_fwrite_ident(fp, longt.c_str(), 1.0), 0);
    fclose(fp);
    ot_bytes got = f.read();
    ASSERT_EQ(got.size(), 128u);
    // The title starts at byte 8. Of the 100 letters 71 are kept, in bytes 8 to 78, and byte 79 is
    // the terminating zero.
    EXPECT_EQ(got[8 + 70], 'x');
    EXPECT_EQ(got[8 + 71], 0);

    ot_file nf({}, "create");
    struct db_i *dbip = db_create(nf.path.c_str(), 4);
    ASSERT_NE(dbip, nullptr);
    EXPECT_EQ(dbip->dbi_version, 4);
    EXPECT_STREQ(dbip->dbi_title, "Untitled Korvid Database");
    EXPECT_EQ(dbip->dbi_nobj, 1u);
    db_close(dbip);
}

TEST(Db4Ident, UpdateRewritesTitleAndUnits)
{
    ot_bytes img = ot_ident(1, "old");
    ot_append(img, ot_granule('S', "keep"));
    Db4 db(img);
    ASSERT_EQ(db.built, 0);
    // A factor of 10.0 is stored as code 2. The file must stay at 256 bytes, because only the
    // ident granule is rewritten and the solid behind it remains.
    ASSERT_EQ(db_update_ident(db.dbip, "new title", 10.0), 0);
    EXPECT_STREQ(db.dbip->dbi_title, "new title");
    ot_bytes after = db.file.read();
    ot_bytes want = ot_ident(2, "new title");
    EXPECT_EQ(ot_bytes(after.begin(), after.begin() + 128), want);
    EXPECT_EQ(after.size(), 256u);

    kt::LogCapture log;
    // No units code matches 1e-6, so the call succeeds with a warning and stores code 1,
    // millimetres, in byte 1. The null title is written as an empty one. The factor in memory is
    // still the 1.0 read at opening, after this update and the one to 10.0.
    ASSERT_EQ(db_update_ident(db.dbip, nullptr, 1e-6), 0);
    EXPECT_NE(log.text.find("your\nediting units 1e-06 will not be remembered"), std::string::npos);
    after = db.file.read();
    EXPECT_EQ(after[1], 1);
    EXPECT_EQ(after[8], 0);
    /* the in-memory units are untouched */
    EXPECT_EQ(db.dbip->dbi_local2mm, 1.0);
}

TEST(Db4Ident, UpdateOfADamagedHeaderTurnsTheDatabaseReadOnly)
{
    ot_bytes img = ot_ident();
    Db4 db(img);
    ASSERT_EQ(db.built, 0);
    ot_bytes damaged = ot_granule('S');
    // Mode "r+b" overwrites the header without truncating the file, and fclose flushes it before
    // the update looks. The open database has already scanned a good ident, so the damage can only
    // be noticed by reading the file again.
    FILE *fp = fopen(db.file.path.c_str(), "r+b");
    fwrite(damaged.data(), 1, damaged.size(), fp);
    fclose(fp);
    kt::LogCapture log;
    EXPECT_EQ(db_update_ident(db.dbip, "x", 1.0), -1);
    EXPECT_EQ(log.text, "db_update_ident() corrupted database header!\n");
    EXPECT_EQ(db.dbip->dbi_read_only, 1);
}

/* A combination with one member whose matrix is m, floats maybe swapped. */
ot_bytes comb_with_matrix(const char *name, const float m[16], bool swap)
{
    ot_bytes img = ot_granule('C', name);
    ot_bytes memb = ot_granule('M', "x");
    // The matrix takes 16 floats of 4 bytes from byte 36 on, so it ends at byte 99 of the member
    // granule.
    for (int i = 0; i < 16; i++)
        ot_put_float(&memb[36 + 4 * i], m[i], swap);
    ot_append(img, memb);
    return img;
}

// Read in the wrong order, 1.0 (0x3f800000) becomes 0x0000803f, about 4.6e-41, so a swapped matrix
// has no usable diagonal and becomes suspect. kMoved is a quarter turn with its translation in
// elements 3, 7 and 11. kTwice is rejected in either order, so swapping cannot repair it.
const float kIdent[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
const float kTwice[16] = { 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1 };
const float kMoved[16] = { 0, -1, 0, 10, 1, 0, 0, -20, 0, 0, 1, 3.5f, 0, 0, 0, 1 };

// Clears the variable at both ends: a value set outside must not decide the byte order, and one
// set by a test must not reach the next, even when an ASSERT returns early. An earlier value is
// not restored.
struct EnvGuard {
    EnvGuard()
    {
        unsetenv("VIRER_V4FLIP");
    }
    ~EnvGuard()
    {
        unsetenv("VIRER_V4FLIP");
    }
};

TEST(Db4Flip, MemberMatricesDecideTheByteOrder)
{
    EnvGuard env;
    struct Case {
        const char *what;
        const float *m;
        bool swap;
        int flipped;
        // Null means that no extra message is checked, not that the log must be empty.
        const char *log;
    } cases[] = {
        { "host order identity", kIdent, false, 0, nullptr },
        { "other order identity", kIdent, true, 1, nullptr },
        { "other order rotation and translation", kMoved, true, 1, nullptr },
        { "scaled diagonal in either order is not fixed", kTwice, false, 0,
          "WARNING: Invalid matrix detected within c0\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ot_bytes img = ot_ident();
        ot_append(img, comb_with_matrix("c0", c.m, c.swap));
        kt::LogCapture log;
        Db4 db(img);
        ASSERT_NE(db.dbip, nullptr);
        ASSERT_EQ(db.built, 0);
        // The sign of the version carries the byte order: -4 is a version 4 file read with swapped
        // numbers, and such a file is also made read-only.
        EXPECT_EQ(db.dbip->dbi_version, c.flipped ? -4 : 4);
        EXPECT_EQ(db.dbip->dbi_read_only, c.flipped);
        if (c.flipped)
            EXPECT_NE(log.text.find("WARNING: Binary-incompatible v4 geometry database detected.\n"
                                    " Endianness flipped.  Converting to READ ONLY.\n"),
                      std::string::npos);
        if (c.log)
            EXPECT_NE(log.text.find(c.log), std::string::npos);
        /* the detection scan leaves the directory build alone */
        EXPECT_EQ(db.dbip->dbi_nobj, 3u);
        ASSERT_NE(db.lookup("c0"), nullptr);
    }
}

TEST(Db4Flip, MajorityOfSuspectCombinationsDecides)
{
    EnvGuard env;
    ot_bytes img = ot_ident();
    ot_append(img, comb_with_matrix("a", kIdent, true));
    ot_append(img, comb_with_matrix("b", kMoved, true));
    // All three combinations are suspect as read. Swapping repairs "a" and "b" but not "c", and 2
    // of 3 is a majority, so the file counts as flipped.
    ot_append(img, comb_with_matrix("c", kTwice, false));
    kt::LogCapture log;
    Db4 db(img);
    ASSERT_NE(db.dbip, nullptr);
    EXPECT_EQ(db.dbip->dbi_version, -4);
    EXPECT_NE(log.text.find("1 of 3 objects were NOT fixed by flipping endian interpretation."),
              std::string::npos);

    // One of two repaired is only a tie, which is not enough, so the file keeps the host order.
    ot_bytes half = ot_ident();
    ot_append(half, comb_with_matrix("a", kIdent, true));
    ot_append(half, comb_with_matrix("c", kTwice, false));
    Db4 db2(half);
    EXPECT_EQ(db2.dbip->dbi_version, 4);
}

TEST(Db4Flip, EnvironmentOverridesTheMatrices)
{
    EnvGuard env;
    ot_bytes swapped = ot_ident();
    ot_append(swapped, comb_with_matrix("c0", kIdent, true));
    ot_bytes host = ot_ident();
    ot_append(host, comb_with_matrix("c0", kIdent, false));

    // Each value is set against what the matrices say: "no" keeps the host order for a swapped
    // identity, and "1" forces the flip on a file whose matrices are valid as they stand.
    setenv("VIRER_V4FLIP", "no", 1);
    {
        Db4 db(swapped);
        EXPECT_EQ(db.dbip->dbi_version, 4);
        EXPECT_EQ(db.dbip->dbi_read_only, 0);
    }
    setenv("VIRER_V4FLIP", "1", 1);
    {
        Db4 db(host);
        EXPECT_EQ(db.dbip->dbi_version, -4);
        EXPECT_EQ(db.dbip->dbi_read_only, 1);
        EXPECT_EQ(db_v4_flipped(db.dbip), 1);
    }
}

TEST(Db4Flip, OtherOrderFileScansColoursAndCountsSwapped)
{
    EnvGuard env;
    // The image has no combination whose matrix could show the byte order, so the variable has to
    // force it.
    setenv("VIRER_V4FLIP", "yes", 1);
    ot_bytes img = ot_ident();
    ot_bytes m = ot_granule('m');
    // 300 is 0x012c and is stored as 0x2c01, or 11265. Only if the scan swaps it back does a
    // lookup of 300 fall in the range. The colour bytes are single and need no swap.
    put_short(m, 2, (int16_t)v4_flip_short(300));
    put_short(m, 4, (int16_t)v4_flip_short(301));
    m[6] = 0;
    m[7] = 255;
    m[8] = 0;
    ot_append(img, m);
    Db4 db(img);
    ASSERT_EQ(db.built, 0);
    float rgb[3];
    EXPECT_EQ(rt_color_lookup(300, rgb), 1);
    EXPECT_EQ(rgb[1], 1.0f);
}

TEST(Db4Numbers, Conversions)
{
    uint8_t f[4];
    ot_put_float(f, 1.5f, true);
    EXPECT_EQ(v4_flip_float(f), 1.5);
    EXPECT_EQ(v4_flip_short(0x1234), 0x3412);

    uint8_t pts[24];
    const float vals[6] = { 1, -2, 3.25f, 1e-3f, 0, -0.5f };
    for (int i = 0; i < 6; i++)
        ot_put_float(&pts[4 * i], vals[i], true);
    fastf_t out[6];
    // Two points of three floats each use all 24 bytes, and the last argument asks for the swap.
    // 1e-3f is not exact, so the results are compared with the widened float and not with a double
    // constant.
    v4_points_from_disk(out, pts, 2, 1);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(out[i], (double)vals[i]);

    const mat_t m = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0.1, 0, 0, 1 };
    uint8_t disk[64];
    v4_mat_to_disk(disk, m);
    mat_t back;
    v4_mat_from_disk(back, disk, 0);
    // The disk holds floats, so 0.1 comes back as about 0.1000000015. Narrowing the expected value
    // in the same way allows an exact comparison.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(back[i], (double)(float)m[i]);
}

} // namespace
