/*
 * hf_test.cpp: the height field's storage: the version 4 record written
 * out by hand and read back, the import's refusals, the control file,
 * the held heights (copied or not, one buffer per held form), placement
 * under a matrix, export in other units and the refusing version 5 slots.
 */
#include <math.h>

#include "hf_test_util.h"
#include "ku/cv.h"
#include "ku/endian.h"
#include "ku/malloc.h"
#include "ku/mapped_file.h"
#include "ku/parse.h"
#include "ku/vls.h"

using namespace hft;

namespace {

/* A record filled by hand (no data file) inside a wrapper. */
struct HandRecord {
    struct rt_db_internal in;
    // Points at the same record as in.idb_ptr, so tests can change fields directly and then export
    // through the wrapper.
    struct rt_hf_internal *hip;
    HandRecord()
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_HF;
        in.idb_meth = &OBJ[ID_HF];
        // Zeroed memory leaves cfile empty, v at the origin and no mapped data. Fields set below
        // are those that need another value.
        hip = (struct rt_hf_internal *)ku_calloc(1, sizeof(*hip), "test hf");
        hip->magic = RT_HF_INTERNAL_MAGIC;
        strcpy(hip->dfile, "terrain.bin");
        strcpy(hip->fmt, "nd");
        hip->w = hip->n = 512;
        hip->shorts = 1;
        hip->file2mm = 1;
        KN_VSET(hip->x, 1, 0, 0);
        KN_VSET(hip->y, 0, 1, 0);
        hip->xlen = hip->ylen = 1000;
        hip->zscale = 1;
        in.idb_ptr = hip;
    }
    ~HandRecord()
    {
        // The record was made here without any mapped data, so its own block is all there is to
        // free.
        ku_free(hip, "test hf");
    }
    std::string text(double local2mm, int *rc = nullptr)
    {
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        int r = rt_hf_export4(&e, &in, local2mm, nullptr, nullptr);
        if (rc)
            *rc = r;
        if (r != 0)
            return "";
        // The record has a fixed size: the keyword begins at byte 18 and the text at byte 34. The
        // last byte must stay 0, so the text can fill at most 989 bytes and still be terminated.
        EXPECT_EQ(e.ext_nbytes, 1024u);
        EXPECT_EQ(e.ext_buf[0], 's');
        EXPECT_EQ(e.ext_buf[1], 0);
        EXPECT_STREQ((const char *)e.ext_buf + 18, "hf");
        EXPECT_EQ(e.ext_buf[1023], 0);
        // The text is copied up to its terminating zero before the buffer it lies in is freed.
        std::string t((const char *)e.ext_buf + 34);
        ku_free_external(&e);
        return t;
    }
};

TEST(HfStorage, ExportWritesTheDefaultTextByteForByte)
{
    HandRecord r;
    dbi_log log;
    // The comparison covers key order, spacing and number format as well as the values, so any
    // change to the written form shows here.
    EXPECT_EQ(r.text(1.0), "cfile=\"\" dfile=\"terrain.bin\" fmt=\"nd\" w=512 n=512 shorts=1 "
                           "file2mm=1 v=0,0,0 x=1,0,0 y=0,1,0 xlen=1000 ylen=1000 zscale=1");
    EXPECT_TRUE(log.has("DEPRECATED:  The 'hf' height field primitive is no longer supported.  "
                        "Use the 'dsp' displacement map instead.\n"));
}

TEST(HfStorage, ExportInOtherUnitsScalesEveryLengthAndRepeats)
{
    HandRecord r;
    KN_VSET(r.hip->v, 254, 0, -25.4);
    // Export must scale a copy. If it divided the record in place, xlen would come out as 39.37
    // the first time and 1.55 the second.
    std::string a = r.text(25.4), b = r.text(25.4);
    EXPECT_EQ(a, b);
    char want[256];
    // Twenty-seven digits expose the last bit of a double, so the expected values are formed by
    // the same division. Multiplying by a rounded 1 / 25.4 could print differently. The axes and
    // zscale are not lengths and keep their values.
    snprintf(want, sizeof(want), "file2mm=%.27G v=%.27G,0,%.27G x=1,0,0 y=0,1,0 xlen=%.27G "
                                 "ylen=%.27G zscale=1",
             1 / 25.4, 254 / 25.4, -25.4 / 25.4, 1000 / 25.4, 1000 / 25.4);
    EXPECT_NE(a.find(want), std::string::npos) << a;
    EXPECT_EQ(r.hip->xlen, 1000); /* the record itself is left as it was */
}

TEST(HfStorage, ExportOfAnotherTypeFails)
{
    HandRecord r;
    int rc = 0;
    r.in.idb_type = ID_DSP;
    EXPECT_EQ(r.text(1.0, &rc), "");
    // The return code tells a wrapper of the wrong type apart from the other failures.
    EXPECT_EQ(rc, RT_HF_DEFECTIVE);
    r.in.idb_type = ID_HF;
}

TEST(HfStorage, ImportRefusals)
{
    Dir d;
    // Nine samples of two bytes make an 18-byte file. The cases ask it for more than that: w=4
    // needs 24 bytes, and nine doubles need 72.
    dsptri::Grid g = dsptri::plane_grid(3, 3, 1, 2, 3);
    std::string f = d.write("g.nus", nus_bytes(g));
    std::string dir = d.path("");
    // Most cases start from a good text and append one more setting. A later key replaces an
    // earlier one, as the message "w=1, n=3" shows, so each refusal comes from the appended part.
    struct Case {
        const char *what;
        std::string txt;
        const char *msg;
    } cases[] = {
        { "w 1", text_for(g, f) + " w=1", "w=1, n=3 too small" },
        { "n 1", text_for(g, f) + " n=1", "w=3, n=1 too small" },
        { "xlen 0", text_for(g, f) + " xlen=0", "xlen=0, ylen=1000 too small" },
        { "ylen negative", text_for(g, f) + " ylen=-1", "too small" },
        { "no dfile", "fmt=\"nus\" w=3 n=3", "no dfile specified" },
        { "bad fmt", text_for(g, f, "", "qq"), "fmt='qq' unknown" },
        { "missing file", text_for(g, d.path("none")), "unable to open" },
        { "directory", text_for(g, dir), "unable to open" },
        { "short data", text_for(g, f) + " w=4", "needed" },
        { "short data, doubles", text_for(g, f, "", "nd") + " w=3 n=1", "too small" },
        { "9 values of 8 bytes", text_for(g, f, "", "nd"), "needed" },
        { "a word without =", text_for(g, f) + " w", "" },
        { "missing cfile", text_for(g, f) + " cfile=\"" + d.path("nocfile") + "\"",
          "unable to open cfile" },
    };
    for (const Case &c : cases) {
        struct rt_db_internal in;
        dbi_log log;
        EXPECT_EQ(import(&in, c.txt), RT_HF_BAD) << c.what;
        // A refused import leaves no record and a cleared type, so the caller has nothing to free.
        EXPECT_EQ(in.idb_ptr, nullptr) << c.what;
        EXPECT_EQ(in.idb_type, 0) << c.what;
        EXPECT_TRUE(log.has(c.msg)) << c.what << ": " << log.text;
    }
}

TEST(HfStorage, ImportOfARecordNotStartingWithSLeavesTheWrapper)
{
    for (uint8_t first : { (uint8_t)'S', (uint8_t)0, (uint8_t)'I' }) {
        // The record is well formed apart from its first byte, which makes that byte the sole
        // reason for the refusal.
        std::vector<uint8_t> b = v4_record("dfile=\"x\" w=2 n=2");
        b[0] = first;
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        // The external borrows the vector's memory, so it must not be passed to
        // ku_free_external().
        e.ext_buf = b.data();
        e.ext_nbytes = b.size();
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        // An arbitrary type planted after the init shows that the wrapper is not touched. This
        // differs from the refusals above, which reset the type to 0.
        in.idb_type = 77;
        dbi_log log;
        EXPECT_EQ(rt_hf_import4(&in, &e, nullptr, nullptr, nullptr), RT_HF_DEFECTIVE);
        EXPECT_EQ(in.idb_type, 77);
        EXPECT_TRUE(log.has("rt_hf_import4: defective record\n"));
    }
}

TEST(HfStorage, NineByteHostFileHoldsFourValuesUsedInPlace)
{
    Dir d;
    // Four 16-bit values take 8 bytes; the ninth is a stray byte that must be neither refused nor
    // counted.
    std::vector<uint8_t> bytes(9, 0);
    uint16_t v[4] = { 1, 2, 300, 4000 };
    memcpy(bytes.data(), v, 8);
    bytes[8] = 0xff;
    std::string f = d.write("nine.hus", bytes);
    struct rt_db_internal in;
    ASSERT_EQ(import(&in, "dfile=\"" + f + "\" fmt=\"hus\" w=2 n=2 xlen=0.001"), 0);
    const struct rt_hf_internal *h = rec(&in);
    // The length follows from w * n * 2 = 8, not from the file's 9 bytes.
    EXPECT_EQ(h->mapped->apbuflen, 8u);
    EXPECT_EQ(h->mapped->apbuf, h->mapped->buf); /* no copy */
    // Sample (1, 1) is at index 1 + 1 * 2 = 3, the last of the four values.
    EXPECT_EQ(hf_value(h->mapped->apbuf, 1, 2, 1, 1), 4000);
    EXPECT_EQ(in.idb_type, ID_HF);
    rt_db_free_internal(&in);
}

TEST(HfStorage, ConvertedHeightsMatchTheFileInEveryForm)
{
    Dir d;
    // The largest sample is 2 * 100 + 1000 + 7 = 1207. Every value fits a 16-bit integer and a
    // double exactly, so all forms can be compared without a tolerance.
    dsptri::Grid g = dsptri::plane_grid(3, 2, 100, 1000, 7);
    std::vector<double> dv(g.e.begin(), g.e.end());
    std::string fn = d.write("g.nus", nus_bytes(g)), fh = d.write("g.hus", hus_bytes(g)),
                fd = d.write("g.nd", nd_bytes(dv));
    struct Case {
        std::string file, fmt;
        int shorts;
    } cases[] = { { fn, "nus", 1 }, { fh, "hus", 1 }, { fd, "nd", 1 },
                  { fd, "nd", 0 },  { fn, "nus", 0 }, { fh, "hus", 0 } };
    for (const Case &c : cases) {
        struct rt_db_internal in;
        ASSERT_EQ(import(&in, text_for(g, c.file, "shorts=" + std::to_string(c.shorts), c.fmt)), 0)
            << c.fmt;
        const struct rt_hf_internal *h = rec(&in);
        // Six samples take 12 bytes when held as shorts and 48 as doubles, whatever form the file
        // has.
        EXPECT_EQ(h->mapped->apbuflen, 6u * (c.shorts ? 2 : 8)) << c.fmt;
        for (uint32_t j = 0; j < 2; j++)
            for (uint32_t i = 0; i < 3; i++)
                EXPECT_EQ(hf_value(h->mapped->apbuf, c.shorts, 3, i, j), g.at(i, j))
                    << c.fmt << " " << c.shorts << " " << i << "," << j;
        rt_db_free_internal(&in);
    }
}

TEST(HfStorage, RecordsOfOneFileWithOtherFormsGetBuffersOfTheirOwn)
{
    /* the first importer's width or byte order must not be read by a
     * record that asked for another */
    Dir d;
    // The row number goes into the high byte, so a wrong byte order is visible: sample (3, 3) is
    // 773, or 0x0305, and reads as 0x0503, or 1283, when swapped.
    dsptri::Grid g = dsptri::plane_grid(4, 4, 1, 256, 2);
    std::string f = d.write("g.bin", nus_bytes(g));
    // All four records are alive together, which is what makes sharing or mixing up their buffers
    // possible.
    struct rt_db_internal a, b, c, a2;
    ASSERT_EQ(import(&a, text_for(g, f, "shorts=1", "nus")), 0);
    ASSERT_EQ(import(&b, text_for(g, f, "shorts=0", "nus")), 0);
    ASSERT_EQ(import(&c, text_for(g, f, "shorts=1", "hus")), 0);
    ASSERT_EQ(import(&a2, text_for(g, f, "shorts=1", "nus")), 0);
    EXPECT_EQ(rec(&a)->mapped, rec(&a2)->mapped); /* the same form is shared */
    EXPECT_NE(rec(&a)->mapped, rec(&b)->mapped);
    EXPECT_EQ(rec(&b)->mapped->apbuflen, 16u * 8);
    for (uint32_t k = 0; k < 16; k++) {
        uint32_t i = k % 4, j = k / 4;
        uint16_t v = (uint16_t)g.at(i, j);
        uint16_t swapped = (uint16_t)((v >> 8) | (v << 8));
        EXPECT_EQ(hf_value(rec(&a)->mapped->apbuf, 1, 4, i, j), v);
        EXPECT_EQ(hf_value(rec(&b)->mapped->apbuf, 0, 4, i, j), v);
        // The network-order file is read here as host order. That swaps the bytes on a
        // little-endian host and changes nothing on a big-endian one.
        EXPECT_EQ(hf_value(rec(&c)->mapped->apbuf, 1, 4, i, j),
                  ku_byteorder() == KU_BIG_ENDIAN ? v : swapped);
    }
    // The first record is freed while a2 still shares its buffer; releasing one user must not take
    // the heights away from the other.
    rt_db_free_internal(&a);
    EXPECT_NE(rec(&a2)->mapped->apbuf, nullptr); /* still in use */
    rt_db_free_internal(&a2);
    rt_db_free_internal(&c);
    rt_db_free_internal(&b);
}

TEST(HfStorage, ControlFileDescribesTheDataFile)
{
    Dir d;
    dsptri::Grid g = dsptri::plane_grid(2, 3, 5, 9, 1);
    std::string f = d.write("c.hus", hus_bytes(g));
    std::string cf = d.write_text("c.cf", "dfile=" + f +
                                              "\nfmt=hus\n  w=2 n=3\nshorts=1 xlen=5\nfile2mm=2");
    struct rt_db_internal in;
    dbi_log log;
    // The record's own dfile, fmt, w and n contradict the control file on purpose: the control
    // file has to win for each of them.
    ASSERT_EQ(import(&in, "cfile=\"" + cf + "\" dfile=\"elsewhere\" fmt=\"nd\" w=9 n=9 xlen=7"), 0)
        << log.text;
    const struct rt_hf_internal *h = rec(&in);
    EXPECT_STREQ(h->dfile, f.c_str());
    EXPECT_STREQ(h->fmt, "hus");
    EXPECT_EQ(h->w, 2u);
    EXPECT_EQ(h->n, 3u);
    EXPECT_EQ(h->file2mm, 2);
    EXPECT_EQ(h->xlen, 7); /* not a control-file key: the record's value stays */
    // The record has to be freed before in is used again, because import() starts by
    // reinitialising the wrapper and would drop the pointer.
    rt_db_free_internal(&in);

    std::string bad = d.write_text("bad.cf", "dfile=" + f + "\nfmt\n");
    dbi_log log2;
    EXPECT_EQ(import(&in, "cfile=\"" + bad + "\" w=2 n=3"), RT_HF_BAD);
    EXPECT_TRUE(log2.has("parse error in cfile input")) << log2.text;

    // One byte over the limit is the smallest size that must be refused. The rest of the record is
    // complete, so the control file's size is what decides.
    std::string big = d.write_text("big.cf", std::string(RT_HF_CFILE_MAX + 1, ' '));
    dbi_log log3;
    EXPECT_EQ(import(&in, "cfile=\"" + big + "\" " + text_for(g, f, "", "hus")), RT_HF_BAD);
    EXPECT_TRUE(log3.has("at most")) << log3.text;

    dbi_log log4;
    EXPECT_EQ(import(&in, "cfile=\"" + d.path("") + "\" " + text_for(g, f, "", "hus")), RT_HF_BAD);
    EXPECT_TRUE(log4.has("unable to open cfile")) << log4.text;
}

TEST(HfStorage, PlacementScalesLengthsAndHeightsAlike)
{
    Dir d;
    dsptri::Grid g = dsptri::plane_grid(2, 2, 0, 0, 10);
    std::string f = d.write("p.nus", nus_bytes(g));
    /* a rotation by 90 degrees about z, a scale of 3 in the 3 x 3 part, a
     * move, and a global scale of 2 in element 15 */
    mat_t m = { 0, -3, 0, 5, 3, 0, 0, 6, 0, 0, 3, 7, 0, 0, 0, 0.5 };
    struct rt_db_internal in;
    ASSERT_EQ(import(&in, text_for(g, f, "v=1,0,0 xlen=10 ylen=20 file2mm=2 zscale=4"), m), 0);
    const struct rt_hf_internal *h = rec(&in);
    EXPECT_NEAR(h->v[0], 10, 1e-12);
    EXPECT_NEAR(h->v[1], 18, 1e-12);
    EXPECT_NEAR(h->v[2], 14, 1e-12);
    EXPECT_NEAR(h->x[1], 1, 1e-15);
    EXPECT_NEAR(h->y[0], -1, 1e-15);
    EXPECT_NEAR(h->xlen, 60, 1e-12);
    EXPECT_NEAR(h->ylen, 120, 1e-12);
    EXPECT_NEAR(h->file2mm, 12, 1e-12);
    EXPECT_EQ(h->zscale, 4); /* the wireframe's own factor */
    rt_db_free_internal(&in);

    // The first matrix flattens the y axis and the third the height direction, so neither leaves a
    // field with volume. The second, applied to xlen=1e10, would give 1e310, beyond the range of a
    // double.
    mat_t singular = { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    mat_t huge = { 1e300, 0, 0, 0, 0, 1e300, 0, 0, 0, 0, 1e300, 0, 0, 0, 0, 1 };
    mat_t flat = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
    for (const fastf_t *m2 : { (const fastf_t *)singular, (const fastf_t *)huge,
                               (const fastf_t *)flat }) {
        dbi_log log;
        EXPECT_EQ(import(&in, text_for(g, f, "xlen=1e10"), m2), RT_HF_BAD);
        EXPECT_TRUE(log.has("placement")) << log.text;
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
}

TEST(HfStorage, ExportThenImportInOtherUnitsGivesTheRecordBack)
{
    Dir d;
    dsptri::Grid g = dsptri::plane_grid(2, 2, 0, 0, 10);
    std::string f = d.write("r.nus", nus_bytes(g));
    struct rt_db_internal in, back;
    ASSERT_EQ(import(&in, text_for(g, f, "v=1,2,3 xlen=10 ylen=20 file2mm=2 zscale=4")), 0);
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    // With 25.4 mm to the local unit, the text holds each length divided by 25.4, so xlen 10 is
    // written as about 0.39.
    ASSERT_EQ(rt_hf_export4(&e, &in, 25.4, nullptr, nullptr), 0);
    mat_t units;
    memcpy(units, kn_mat_identity, sizeof(mat_t));
    // Placement divides by element 15, so 1 / 25.4 there multiplies every length by 25.4 and
    // undoes the export's division.
    units[15] = 1 / 25.4;
    rt_db_internal_init(&back);
    ASSERT_EQ(rt_hf_import4(&back, &e, units, nullptr, nullptr), 0);
    ku_free_external(&e);
    const struct rt_hf_internal *a = rec(&in), *b = rec(&back);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(a->v[k], b->v[k], 1e-12);
    EXPECT_NEAR(a->xlen, b->xlen, 1e-12);
    EXPECT_NEAR(a->ylen, b->ylen, 1e-12);
    EXPECT_NEAR(a->file2mm, b->file2mm, 1e-12);
    // zscale is a plain factor that neither step scales, so it must come back exactly.
    EXPECT_EQ(a->zscale, b->zscale);
    rt_db_free_internal(&in);
    rt_db_free_internal(&back);
}

TEST(HfStorage, VersionFiveSlotsRefuseWithTheNotice)
{
    std::vector<uint8_t> b(8, 0);
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    e.ext_buf = b.data();
    e.ext_nbytes = b.size();
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    {
        // Each call gets a log in a scope of its own, so the messages of one cannot satisfy the
        // check on the other.
        dbi_log log;
        // Without a matrix the refusal is silent; the call with a matrix below gives the notice as
        // well.
        EXPECT_EQ(rt_hf_import5(&in, &e, nullptr, nullptr, nullptr), RT_HF_NO_V5);
        EXPECT_EQ(log.text, "");
    }
    {
        dbi_log log;
        EXPECT_EQ(rt_hf_import5(&in, &e, kn_mat_identity, nullptr, nullptr), RT_HF_NO_V5);
        EXPECT_TRUE(log.has("DEPRECATED:  The 'hf'"));
        EXPECT_TRUE(log.has("\tTo convert HF primitives to DSP, use 'vormend'.\n"));
        EXPECT_EQ(in.idb_ptr, nullptr);
    }
    HandRecord r;
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    // A null destination must be refused too, without being written to.
    EXPECT_EQ(rt_hf_export5(nullptr, &r.in, 1.0, nullptr, nullptr), RT_HF_NO_V5);
    dbi_log log;
    EXPECT_EQ(rt_hf_export5(&out, &r.in, 1.0, nullptr, nullptr), RT_HF_NO_V5);
    // Refusal leaves the external empty, so there is nothing to free afterwards.
    EXPECT_EQ(out.ext_buf, nullptr);
    EXPECT_TRUE(log.has("use 'vormend'"));
}

TEST(HfStorage, DescribeAndGenericGet)
{
    HandRecord r;
    struct ku_vls s;
    ku_vls_init(&s);
    // At verbosity 0 the description is the title line alone; the call with 1 below adds the
    // parameters.
    EXPECT_EQ(rt_hf_describe(&s, &r.in, 0, 2.5), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "Height Field (HF) mm2local=2.5\n");
    // The string is emptied between calls so that each check sees the output of one call.
    ku_vls_trunc(&s, 0);
    EXPECT_EQ(rt_hf_describe(&s, &r.in, 1, 1.0), 0);
    EXPECT_NE(std::string(ku_vls_addr(&s)).find("dfile=\"terrain.bin\""), std::string::npos);
    ku_vls_trunc(&s, 0);
    // Asking for a single parameter by name gives its bare value, without the key.
    EXPECT_EQ(OBJ[ID_HF].ft_get(&s, &r.in, "w"), 0);
    EXPECT_STREQ(ku_vls_addr(&s), "512");
    ku_vls_free(&s);
}

} // namespace
