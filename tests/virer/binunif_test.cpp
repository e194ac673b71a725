/*
 * binunif_test.cpp: uniform binary objects: every element kind against
 * network-order bytes written out by hand in both directions, empty and
 * refused kinds, and the describe, get, adjust and make slots.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/binunif.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

// Drives the uniform binary object code through import, export, describe, get, adjust, transform
// and make. A small holder imports a byte body as a given element kind on construction, exports it
// on request and frees the object at the end of its scope, so most tests are a body, a kind and
// the expected values or bytes. On disk, elements are in network order; in memory they are in host
// order, and adjust works on the memory bytes directly. Refused imports are kept rather than
// rejected, because later calls must cope with them.
struct Binu {
    struct rt_db_internal in;
    // Import result, stored and not checked here so that tests can also hold an object whose
    // import was refused.
    int ret;
    Binu(const ot_bytes &body, int minor)
    {
        // Must come before the import, since the destructor frees the object whatever the import
        // returned.
        rt_db_internal_init(&in);
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        // The external only borrows the body's bytes for the duration of the import, so it is
        // never freed here. An empty body is passed as a null pointer with length 0.
        ext.ext_buf = body.empty() ? nullptr : const_cast<uint8_t *>(body.data());
        ext.ext_nbytes = body.size();
        ret = rt_binunif_import5_minor_type(&in, &ext, nullptr, nullptr, nullptr, minor);
    }
    struct rt_binunif_internal *rec()
    {
        // Looked up on each call instead of being cached, so it follows any change adjust makes to
        // the object.
        return (struct rt_binunif_internal *)in.idb_ptr;
    }
    // Returns the exported bytes as a copy, with the status in *result when asked for. A failed
    // export and an empty object both give no bytes, so only the status tells them apart.
    ot_bytes exported(int *result = nullptr)
    {
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        int r = rt_binunif_export5(&ext, &in, 1.0, nullptr, nullptr);
        if (result)
            *result = r;
        ot_bytes b;
        if (ext.ext_buf)
            b.assign(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
        // With a null buffer the copy is empty, so this also demands that the reported length is
        // 0.
        EXPECT_EQ(b.size(), ext.ext_nbytes);
        ku_free_external(&ext);
        return b;
    }
    ~Binu()
    {
        rt_db_free_internal(&in);
    }
};

// T must match the element kind, as the data is simply reinterpreted. The count is in elements,
// not bytes, and an object with count 0 gives an empty vector.
template <class T> std::vector<T> values_of(struct rt_binunif_internal *b)
{
    const T *p = (const T *)b->data;
    return std::vector<T>(p, p + b->count);
}

TEST(BinunifKinds, SizesAndBothNamesOfEveryMinorType)
{
    const struct {
        int minor;
        size_t size;
        const char *word;
    } kinds[] = {
        { 2, 4, "float" },       { 3, 8, "double" },      { 4, 1, "u_8bit_int" },
        { 5, 2, "u_16bit_int" }, { 6, 4, "u_32bit_int" }, { 7, 8, "u_64bit_int" },
        { 12, 1, "8bit_int" },   { 13, 2, "16bit_int" },  { 14, 4, "32bit_int" },
        { 15, 8, "64bit_int" },
    };
    // Runs from one below to one above the known numbers, so the gaps 0, 1 and 8 to 11 are checked
    // too. A number missing from the table must give size 0 and null for both names.
    for (int minor = -1; minor <= 16; minor++) {
        SCOPED_TRACE(minor);
        const char *word = nullptr;
        size_t size = 0;
        for (const auto &k : kinds)
            if (k.minor == minor) {
                word = k.word;
                size = k.size;
            }
        EXPECT_EQ(rt_binunif_elem_size(minor), size);
        if (!word) {
            EXPECT_EQ(rt_binunif_kind_word(minor), nullptr);
            EXPECT_EQ(rt_binunif_kind_name(minor), nullptr);
            continue;
        }
        EXPECT_STREQ(rt_binunif_kind_word(minor), word);
        EXPECT_EQ(std::string(rt_binunif_kind_name(minor)), std::string("binary(") + word + ")");
    }
}

TEST(BinunifCodec, EveryElementKindReadsAndWritesNetworkOrder)
{
    {
        // 0x3f800000 is 1.0 and 0xc0000000 is -2.0 in IEEE single precision, so exact comparison
        // is fine and the export must give back the same eight bytes.
        Binu f({ 0x3f, 0x80, 0, 0, 0xc0, 0, 0, 0 }, 2);
        ASSERT_EQ(f.ret, 0);
        EXPECT_EQ(values_of<float>(f.rec()), (std::vector<float>{ 1.0f, -2.0f }));
        EXPECT_EQ(f.exported(), (ot_bytes{ 0x3f, 0x80, 0, 0, 0xc0, 0, 0, 0 }));
    }
    {
        ot_bytes body = { 0x40, 0x09, 0x21, 0xfb, 0x54, 0x44, 0x2d, 0x18,
                          0xbf, 0xf0, 0,    0,    0,    0,    0,    0 };
        Binu d(body, 3);
        EXPECT_EQ(values_of<double>(d.rec()), (std::vector<double>{ 3.141592653589793, -1.0 }));
        EXPECT_EQ(d.exported(), body);
    }
    {
        // The same kind of byte read both ways: 0x80 is -128 when signed, while 255 stays 255 when
        // unsigned.
        Binu u8({ 1, 2, 255 }, 4), s8({ 0x80, 0x7f }, 12);
        EXPECT_EQ(values_of<uint8_t>(u8.rec()), (std::vector<uint8_t>{ 1, 2, 255 }));
        EXPECT_EQ(values_of<int8_t>(s8.rec()), (std::vector<int8_t>{ -128, 127 }));
        EXPECT_EQ(u8.exported(), (ot_bytes{ 1, 2, 255 }));
        EXPECT_EQ(s8.exported(), (ot_bytes{ 0x80, 0x7f }));
    }
    {
        /* 12 bytes of unsigned 16-bit give 6 elements and write back the same */
        ot_bytes body = { 0, 1, 0x12, 0x34, 0xff, 0xff, 0x80, 0, 0, 0, 0xab, 0xcd };
        Binu u16(body, 5);
        EXPECT_EQ(u16.rec()->count, 6u);
        EXPECT_EQ(values_of<uint16_t>(u16.rec()),
                  (std::vector<uint16_t>{ 1, 0x1234, 0xffff, 0x8000, 0, 0xabcd }));
        EXPECT_EQ(u16.exported(), body);
        // Signed two-byte values in network order: 0xfffe is -2 and 0x7fff is 32767, the largest.
        Binu s16({ 0xff, 0xfe, 0x7f, 0xff }, 13);
        EXPECT_EQ(values_of<int16_t>(s16.rec()), (std::vector<int16_t>{ -2, 32767 }));
        EXPECT_EQ(s16.exported(), (ot_bytes{ 0xff, 0xfe, 0x7f, 0xff }));
    }
    {
        ot_bytes body = { 0, 0, 0, 1, 0, 0, 0, 2 };
        Binu u32(body, 6);
        EXPECT_EQ(values_of<uint32_t>(u32.rec()), (std::vector<uint32_t>{ 1, 2 }));
        EXPECT_EQ(u32.exported(), body);
        // 0xfffffffd is -3 and 0x80000000 is the smallest 32-bit value, so the sign bit must
        // survive the byte swap in both directions.
        Binu s32({ 0xff, 0xff, 0xff, 0xfd, 0x80, 0, 0, 0 }, 14);
        EXPECT_EQ(values_of<int32_t>(s32.rec()), (std::vector<int32_t>{ -3, INT32_MIN }));
        EXPECT_EQ(s32.exported(), (ot_bytes{ 0xff, 0xff, 0xff, 0xfd, 0x80, 0, 0, 0 }));
    }
}

TEST(BinunifCodec, TrailingPartialElementIsIgnored)
{
    // Five bytes hold two 16-bit elements; the fifth byte is dropped on import, so the export has
    // four bytes.
    Binu u16({ 0, 1, 0, 2, 9 }, 5);
    EXPECT_EQ(u16.rec()->count, 2u);
    EXPECT_EQ(u16.exported(), (ot_bytes{ 0, 1, 0, 2 }));
    // Seven bytes are too few for one double, which leaves count 0 and no data block.
    Binu d({ 1, 2, 3, 4, 5, 6, 7 }, 3);
    EXPECT_EQ(d.rec()->count, 0u);
    EXPECT_EQ(d.rec()->data, nullptr);
}

TEST(BinunifCodec, EmptyBodyIsAnObjectOfNoElements)
{
    for (int kind : { 2, 3, 4, 5, 6, 12, 13, 14 }) {
        SCOPED_TRACE(kind);
        Binu b({}, kind);
        ASSERT_EQ(b.ret, 0);
        EXPECT_EQ(b.rec()->count, 0u);
        EXPECT_EQ(b.rec()->data, nullptr);
        // Starting from a value export does not return here shows that the 0 was really written.
        int r = -9;
        EXPECT_TRUE(b.exported(&r).empty());
        EXPECT_EQ(r, 0);
    }
}

TEST(BinunifCodec, SixtyFourBitKindsAreRefused)
{
    for (int kind : { 7, 15 }) {
        SCOPED_TRACE(kind);
        // Created before the object, because the message is raised while the constructor imports.
        kt::LogCapture log;
        Binu b({ 0, 0, 0, 0, 0, 0, 0, 1 }, kind);
        EXPECT_EQ(b.ret, -1);
        EXPECT_EQ(log.text, "rt_binunif_import5_minor_type() Can't handle 64-bit integers yet\n");
        /* the wrapper holds an empty record, freed normally */
        ASSERT_NE(b.rec(), nullptr);
        EXPECT_EQ(b.rec()->count, 0u);
        int r = 0;
        EXPECT_TRUE(b.exported(&r).empty());
        // The refusal holds in both directions: exporting the empty record of such a kind fails as
        // well, rather than giving an empty body with success.
        EXPECT_EQ(r, -1);
    }
}

TEST(BinunifCodec, KindsWithoutElementsStayEmpty)
{
    // Unlike the 64-bit kinds these succeed: the object gets its type and method table, the eight
    // body bytes are ignored, and the export succeeds with nothing in it.
    for (int kind : { 0, 1, 8, 9, 10, 11, 16, 200 }) {
        SCOPED_TRACE(kind);
        Binu b({ 1, 2, 3, 4, 5, 6, 7, 8 }, kind);
        EXPECT_EQ(b.ret, 0);
        EXPECT_EQ(b.in.idb_major_type, 9);
        EXPECT_EQ(b.in.idb_type, kind);
        EXPECT_EQ(b.in.idb_meth, &OBJ[ID_BINUNIF]);
        EXPECT_EQ(b.rec()->count, 0u);
        int r = -9;
        EXPECT_TRUE(b.exported(&r).empty());
        EXPECT_EQ(r, 0);
    }
}

TEST(BinunifText, Describe)
{
    // The number printed counts elements, not bytes: two bytes of kind 5 print as 1. The word
    // stays plural even for one element.
    struct Case {
        int kind;
        ot_bytes body;
        const char *text;
    } cases[] = {
        { 12, { 1, 2, 3, 4, 5 }, "uniform-array binary object (BINUNIF)\n5 unsigned 8-bit ints\n" },
        { 2, { 0, 0, 0, 0 }, "uniform-array binary object (BINUNIF)\n1 floats\n" },
        { 3, {}, "uniform-array binary object (BINUNIF)\n0 doubles\n" },
        { 14, { 0, 0, 0, 0 }, "uniform-array binary object (BINUNIF)\n1 unsigned 32-bit ints\n" },
        { 5, { 0, 0 }, "uniform-array binary object (BINUNIF)\n1 unsigned 16-bit ints\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        Binu b(c.body, c.kind);
        struct ku_vls s = KU_VLS_INIT_ZERO;
        EXPECT_EQ(OBJ[ID_BINUNIF].ft_describe(&s, &b.in, 0, 1.0), 0);
        EXPECT_EQ(ot_vls(&s), c.text);
    }
    // Kind 8 imports without error but has no description, so describe returns 1 and logs a
    // message.
    Binu none({}, 8);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    kt::LogCapture log;
    EXPECT_EQ(rt_binunif_describe(&s, &none.in, 0, 1.0), 1);
    EXPECT_NE(log.text.find("This shouldn't happen"), std::string::npos);
    ku_vls_free(&s);
}

TEST(BinunifText, GetWholeObjectTypeAndData)
{
    struct ku_vls s = KU_VLS_INIT_ZERO;
    Binu d({ 0, 0, 0, 0, 0, 0, 0, 0 }, 3);
    // Asking for "T" gives the kind as a bare number.
    EXPECT_EQ(rt_binunif_get(&s, &d.in, "T"), 0);
    EXPECT_EQ(ot_vls(&s), "3");

    Binu b({ 1, 2, 255 }, 4);
    // Earlier text in the string must be replaced, not appended to.
    ku_vls_strcpy(&s, "old text");
    EXPECT_EQ(rt_binunif_get(&s, &b.in, nullptr), 0);
    // The whole object is written in the form adjust reads, as name and value pairs with the data
    // in braces. Asking for "D" alone gives the same digits without braces or the leading line
    // break.
    EXPECT_EQ(ot_vls(&s), "binunif T 4 D {\n0102ff}");
    EXPECT_EQ(rt_binunif_get(&s, &b.in, "D"), 0);
    EXPECT_EQ(ot_vls(&s), "0102ff");
    EXPECT_EQ(rt_binunif_get(&s, &b.in, "X"), 1);
    EXPECT_EQ(ot_vls(&s), "Binary object has no attribute 'X'");
}

TEST(BinunifText, GetBreaksLinesEveryFortyBytes)
{
    // 85 bytes make two full lines of 40 and a rest of 5, that is 80, 80 and 10 hex digits with a
    // break between them. Values 0 to 84 make a misplaced byte visible.
    ot_bytes body(85);
    for (size_t i = 0; i < body.size(); i++)
        body[i] = (uint8_t)i;
    std::string hex;
    for (size_t i = 0; i < body.size(); i++) {
        // Two digits and the closing zero.
        char h[3];
        snprintf(h, sizeof(h), "%02x", body[i]);
        hex += h;
    }
    Binu b(body, 4);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ASSERT_EQ(rt_binunif_get(&s, &b.in, nullptr), 0);
    EXPECT_EQ(ot_vls(&s), "binunif T 4 D {\n" + hex.substr(0, 80) + "\n" + hex.substr(80, 80) +
                              "\n" + hex.substr(160) + "}");
    ASSERT_EQ(rt_binunif_get(&s, &b.in, "D"), 0);
    EXPECT_EQ(ot_vls(&s), hex.substr(0, 80) + "\n" + hex.substr(80, 80) + "\n" + hex.substr(160));
}

TEST(BinunifText, GetOfAnUnexportableObjectReplacesTheText)
{
    // The 64-bit kind leaves a record that cannot be exported, and get depends on export for the
    // data. It then returns 1, and the error text takes the place of "prior".
    Binu b({}, 7);
    struct ku_vls s = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&s, "prior");
    EXPECT_EQ(rt_binunif_get(&s, &b.in, nullptr), 1);
    EXPECT_EQ(ot_vls(&s), "Failed to export binary object!!\n");
}

// Applies name and value pairs to the object and returns the status: 0 for success, 1 or -1 for a
// refusal. The message is handed over only when text is given.
int adjust(Binu &b, std::vector<const char *> argv, std::string *text = nullptr)
{
    struct ku_vls s = KU_VLS_INIT_ZERO;
    int r = rt_binunif_adjust(&s, &b.in, (int)argv.size(), argv.data());
    std::string t = ot_vls(&s);
    if (text)
        *text = t;
    return r;
}

TEST(BinunifAdjust, NewKindKeepsTheBytesAndPadsWithZeros)
{
    Binu b({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 4);
    // Ten bytes become two doubles: the count is rounded up and the missing six bytes are zeros.
    // Import does the opposite and drops a partial element.
    ASSERT_EQ(adjust(b, { "T", "d" }), 0);
    EXPECT_EQ(b.rec()->count, 2u);
    EXPECT_EQ(b.rec()->type, 3);
    // The kind is held both in the record and in the wrapper, and the two must change together.
    EXPECT_EQ(b.in.idb_type, 3);
    const uint8_t *p = (const uint8_t *)b.rec()->data;
    // Compared as raw bytes because a new kind only reinterprets the memory; nothing is swapped or
    // converted.
    EXPECT_EQ(ot_bytes(p, p + 16), (ot_bytes{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0 }));

    Binu c({ 1, 2, 3, 4 }, 4);
    ASSERT_EQ(adjust(c, { "T", "13" }), 0);
    EXPECT_EQ(c.rec()->count, 2u);
    EXPECT_EQ(c.rec()->type, 13);
}

TEST(BinunifAdjust, KindLettersNumbersAndRefusals)
{
    // Numbers are read as decimal, so "015" is 15 and not octal 13, and one too long for an
    // integer is refused instead of wrapping to some valid kind. The 64-bit kinds can be set here
    // although import refuses them. A single unknown letter and a text of the wrong length give
    // different messages.
    const struct {
        const char *value;
        int kind; /* -1: refused */
        const char *text;
    } cases[] = {
        { "f", 2, "" },
        { "d", 3, "" },
        { "c", 4, "" },
        { "s", 5, "" },
        { "i", 6, "" },
        { "l", 7, "" },
        { "C", 12, "" },
        { "S", 13, "" },
        { "I", 14, "" },
        { "L", 15, "" },
        { "6", 6, "" },
        { "015", 15, "" },
        { "16", -1, "Illegal value for binary type: 16" },
        { "99999999999999999999", -1, "Illegal value for binary type: 99999999999999999999" },
        { "9", -1, "Illegal value for binary type: 9" },
        { "q", -1, "Illegal value for binary type: q" },
        { "", -1, "Illegal type: , must be 'f', 'd', 'c', 'i', 'l', 'C', 'S', 'I', or 'L'" },
        { "dd", -1, "Illegal type: dd, must be 'f', 'd', 'c', 'i', 'l', 'C', 'S', 'I', or 'L'" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Eight bytes divide evenly by each element size from 1 to 8, so no case involves padding.
        Binu b({ 1, 2, 3, 4, 5, 6, 7, 8 }, 4);
        std::string text;
        int r = adjust(b, { "T", c.value }, &text);
        EXPECT_EQ(text, c.text);
        if (c.kind < 0) {
            EXPECT_EQ(r, 1);
            // A refused kind must leave both type and count untouched.
            EXPECT_EQ(b.rec()->type, 4);
            EXPECT_EQ(b.rec()->count, 8u);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(b.rec()->type, c.kind);
        }
    }
}

TEST(BinunifAdjust, NewDataFromHexWords)
{
    Binu b({ 9 }, 4);
    ASSERT_EQ(adjust(b, { "D", "0a0b0c" }), 0);
    EXPECT_EQ(values_of<uint8_t>(b.rec()), (std::vector<uint8_t>{ 10, 11, 12 }));
    // Braces and blanks only group the digits, and either letter case is accepted: the words join
    // into 0a0bff.
    ASSERT_EQ(adjust(b, { "D", "{0A 0b} Ff" }), 0);
    EXPECT_EQ(values_of<uint8_t>(b.rec()), (std::vector<uint8_t>{ 10, 11, 255 }));

    /* a remainder is kept in the buffer but not counted */
    Binu w({ 0, 1 }, 5);
    // Three bytes make one 16-bit element. The bytes 00 02 go into memory as they are, so a
    // little-endian host reads 0x0200, where import would have given 2.
    ASSERT_EQ(adjust(w, { "D", "000200" }), 0);
    EXPECT_EQ(values_of<uint16_t>(w.rec()), (std::vector<uint16_t>{ 0x0200 }));

    /* an empty value leaves an object of no elements, not a zero-byte block */
    ASSERT_EQ(adjust(b, { "D", "" }), 0);
    EXPECT_EQ(b.rec()->count, 0u);
    EXPECT_EQ(b.rec()->data, nullptr);
    EXPECT_TRUE(b.exported().empty());
}

TEST(BinunifAdjust, BadDataLeavesTheObjectAsItWas)
{
    Binu b({ 1, 2 }, 4);
    std::string text;
    // Three digits cannot form whole bytes, so the text is refused before any of it is stored.
    EXPECT_EQ(adjust(b, { "D", "abc" }, &text), 1);
    EXPECT_EQ(text, "Hex form of binary data must have an even number of hex digits");
    EXPECT_EQ(adjust(b, { "D", "zz" }, &text), 1);
    // An unclosed brace fails while the list is being split, and is reported as -1 instead of 1.
    EXPECT_EQ(adjust(b, { "D", "{0a" }), -1);
    EXPECT_EQ(values_of<uint8_t>(b.rec()), (std::vector<uint8_t>{ 1, 2 }));
}

TEST(BinunifAdjust, PairsAppliedBeforeAFailureStayAndOtherNamesAreSkipped)
{
    Binu b({ 1, 2, 3, 4 }, 4);
    // Pairs are taken from left to right: "X" is skipped, eight new bytes are stored, "T d" turns
    // them into one double, and the "?" then fails. The return value is 1, but nothing already
    // applied is undone.
    EXPECT_EQ(adjust(b, { "X", "junk", "D", "0102030405060708", "T", "d", "T", "?" }), 1);
    EXPECT_EQ(b.rec()->type, 3);
    EXPECT_EQ(b.rec()->count, 1u);
    /* an odd trailing argument is not a pair */
    EXPECT_EQ(adjust(b, { "T" }), 0);
    EXPECT_EQ(b.rec()->type, 3);
}

TEST(BinunifXform, TransformWithoutAReaderSlotKeepsTheObject)
{
    struct db_i v5 = ot_fake_dbi(5);
    Binu b({ 1, 2, 3 }, 4);
    kt::LogCapture log;
    // Source and destination are the same object, so a failed transform must leave it usable; the
    // destructor still frees it afterwards.
    EXPECT_EQ(OBJ[ID_BINUNIF].ft_xform(&b.in, nullptr, &b.in, 1, &v5), -1);
    EXPECT_EQ(log.text, "ERROR:  solid import failure\n");
    ASSERT_NE(b.rec(), nullptr);
    EXPECT_EQ(b.rec()->count, 3u);
}

TEST(BinunifMake, EmptySignedByteObject)
{
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    // Called through the method table with its own entry, as make checks which entry it is given.
    OBJ[ID_BINUNIF].ft_make(&OBJ[ID_BINUNIF], &in);
    EXPECT_EQ(in.idb_major_type, 9);
    EXPECT_EQ(in.idb_type, 12);
    EXPECT_EQ(in.idb_meth, &OBJ[ID_BINUNIF]);
    struct rt_binunif_internal *b = (struct rt_binunif_internal *)in.idb_ptr;
    EXPECT_EQ(b->type, 12);
    EXPECT_EQ(b->count, 0u);
    EXPECT_EQ(b->data, nullptr);
    rt_db_free_internal(&in);
    // Freeing also clears the pointer, so the wrapper no longer refers to the released record.
    EXPECT_EQ(in.idb_ptr, nullptr);

    struct rt_db_internal other;
    rt_db_internal_init(&other);
    std::string msg;
    // An entry of another object type must raise a fatal error. The message string and the wrapper
    // live outside the lambda, because the jump out of the failing call runs no destructors inside
    // it.
    EXPECT_TRUE(kt::raises_fatal([&] { rt_binunif_make(&OBJ[ID_ELL], &other); }, &msg));
    EXPECT_EQ(msg, "KU_ASSERT failure\n");
}

} // namespace
