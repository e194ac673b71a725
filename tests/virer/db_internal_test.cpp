/*
 * db_internal_test.cpp: objects read into and written from their generic
 * internal form through OBJ, in version 5 and version 4 databases: round
 * trips through the file, type ids of shared rows, attributes, matrices,
 * malformed stored objects and the failure paths of put.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/avs.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "virer/binunif.h"
#include "virer/db5.h"
#include "virer/db5_attr.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/dirbuild.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"

namespace {

// Fills in with an ellipsoid centred at (1, 2, 3) times scale whose axes are 4 times scale long.
// Spheres share the structure, so ID_SPH works as well. The wrapper is initialised without being
// freed first, so it must own nothing on entry: a fresh variable, or one that a put or
// rt_db_free_internal has emptied.
void make_ell(struct rt_db_internal *in, int id, double scale = 1)
{
    rt_db_internal_init(in);
    struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "test ell");
    e->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(e->v, 1 * scale, 2 * scale, 3 * scale);
    KN_VSET(e->a, 4 * scale, 0, 0);
    KN_VSET(e->b, 0, 4 * scale, 0);
    KN_VSET(e->c, 0, 0, 4 * scale);
    in->idb_major_type = 1;
    in->idb_type = id;
    in->idb_meth = &OBJ[id];
    in->idb_ptr = e;
}

// Casts without looking at the type, so a test first asserts that the read returned ID_ELL or
// ID_SPH. The object still belongs to the wrapper and ends with rt_db_free_internal.
const struct rt_ell_internal *ell_of(const struct rt_db_internal *in)
{
    return (const struct rt_ell_internal *)in->idb_ptr;
}

/* A new version 5 database file, reopened on demand. */
struct Db5 {
    // The destructor body closes the database before this member is destroyed, so the file object
    // outlives the open handle.
    ot_file file;
    struct db_i *dbip;
    Db5() : file({}, "v5")
    {
        dbip = db_create(file.path.c_str(), 5);
    }
    // Makes later reads come from the stored bytes instead of the state of the writing session.
    // Directory pointers taken earlier belong to the closed database, so tests look names up
    // again. An ASSERT that fails here returns from reopen alone, not from the test that called
    // it.
    void reopen()
    {
        db_close(dbip);
        dbip = db_open(file.path.c_str(), "rw");
        ASSERT_NE(dbip, nullptr);
        ASSERT_EQ(db_dirbuild(dbip), 0);
    }
    // Enters a solid that has no storage yet: the address is the phony one and the length is 0.
    // rt_db_put_internal then finds a place and sets the entry's real address.
    struct directory *add(const char *name, unsigned char minor)
    {
        return db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    }
    ~Db5()
    {
        if (dbip)
            db_close(dbip);
    }
};

// True when the wrapper looks as rt_db_internal_init leaves it. Checked after a put or a failed
// read to show that nothing is left for the caller to free.
bool is_initial(const struct rt_db_internal &in)
{
    return in.idb_magic == RT_DB_INTERNAL_MAGIC && in.idb_major_type == -1 && in.idb_type == -1 &&
           !in.idb_meth && !in.idb_ptr && in.idb_avs.count == 0;
}

TEST(DbInternal5, EllipsoidAndSphereRoundTripThroughTheFile)
{
    Db5 db;
    ASSERT_NE(db.dbip, nullptr);
    struct rt_db_internal in;
    make_ell(&in, ID_ELL);
    ku_avs_add(&in.idb_avs, "rgb", "10/20/30");
    ASSERT_EQ(rt_db_put_internal(db.add("e", ID_ELL), db.dbip, &in, nullptr), 0);
    EXPECT_TRUE(is_initial(in));
    // The put above emptied in, so it can be filled again. Scale 2 gives the sphere a radius of 4
    // * 2 = 8.
    make_ell(&in, ID_SPH, 2);
    ASSERT_EQ(rt_db_put_internal(db.add("s", ID_SPH), db.dbip, &in, nullptr), 0);

    db.reopen();
    struct rt_db_internal out;
    ASSERT_EQ(rt_db_get_internal(&out, db_lookup(db.dbip, "e", 0), db.dbip, nullptr, nullptr),
              ID_ELL);
    EXPECT_EQ(out.idb_major_type, 1);
    EXPECT_EQ(out.idb_meth, &OBJ[ID_ELL]);
    EXPECT_EQ(ell_of(&out)->v[2], 3);
    EXPECT_EQ(ell_of(&out)->c[2], 4);
    /* attributes come back under their standard names */
    EXPECT_STREQ(ku_avs_get(&out.idb_avs, "color"), "10/20/30");
    EXPECT_EQ(ku_avs_get(&out.idb_avs, "rgb"), nullptr);
    rt_db_free_internal(&out);

    ASSERT_EQ(rt_db_get_internal(&out, db_lookup(db.dbip, "s", 0), db.dbip, nullptr, nullptr),
              ID_SPH);
    EXPECT_EQ(out.idb_type, ID_SPH);
    EXPECT_EQ(out.idb_meth, &OBJ[ID_SPH]);
    EXPECT_EQ(ell_of(&out)->a[0], 8);
    rt_db_free_internal(&out);
}

TEST(DbInternal5, ReadAppliesTheMatrix)
{
    Db5 db;
    struct rt_db_internal in;
    make_ell(&in, ID_ELL);
    struct directory *dp = db.add("e", ID_ELL);
    ASSERT_EQ(rt_db_put_internal(dp, db.dbip, &in, nullptr), 0);
    // Row-major matrix with a shift of 100 in x and a homogeneous weight of 0.5. The centre is a
    // point: (1 + 100) / 0.5 = 202. The axis is a vector, so the shift does not apply to it and
    // the weight alone counts: 4 / 0.5 = 8.
    const mat_t m = { 1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5 };
    ASSERT_EQ(rt_db_get_internal(&in, dp, db.dbip, m, nullptr), ID_ELL);
    EXPECT_EQ(ell_of(&in)->v[0], 202);
    EXPECT_EQ(ell_of(&in)->a[0], 8);
    rt_db_free_internal(&in);
}

/* A rewrite of the same size never overwrites the stored copy: it moves,
 * and the next one takes the place the first left, so the file stops
 * growing. */
TEST(DbInternal5, RewritesOfTheSameSizeAlternateBetweenTwoPlaces)
{
    Db5 db;
    struct rt_db_internal in;
    make_ell(&in, ID_ELL);
    struct directory *dp = db.add("e", ID_ELL);
    ASSERT_EQ(rt_db_put_internal(dp, db.dbip, &in, nullptr), 0);
    int64_t addr = dp->d_un.d_addr;
    make_ell(&in, ID_ELL, 2);
    ASSERT_EQ(rt_db_put_internal(dp, db.dbip, &in, nullptr), 0);
    EXPECT_NE(dp->d_un.d_addr, addr);
    // Measured after the second write, which may still grow the file; the third has to fit where
    // the first was and leave the size unchanged.
    size_t size = db.file.read().size();
    make_ell(&in, ID_ELL, 3);
    ASSERT_EQ(rt_db_put_internal(dp, db.dbip, &in, nullptr), 0);
    EXPECT_EQ(dp->d_un.d_addr, addr);
    EXPECT_EQ(db.file.read().size(), size);
    ASSERT_EQ(rt_db_get_internal(&in, dp, db.dbip, nullptr, nullptr), ID_ELL);
    EXPECT_EQ(ell_of(&in)->v[0], 3);
    rt_db_free_internal(&in);
}

TEST(DbInternal5, AttributeOnlyObjectIsNotImportable)
{
    Db5 db;
    struct directory *dp = db_lookup(db.dbip, "_GLOBAL", 0);
    ASSERT_NE(dp, nullptr);
    struct rt_db_internal in;
    kt::LogCapture log;
    EXPECT_EQ(rt_db_get_internal(&in, dp, db.dbip, nullptr, nullptr), -1);
    EXPECT_EQ(log.text, "rt_db_external5_to_internal5(_GLOBAL):  unable to import non-Korvid "
                        "object, major=2 minor=0\n");
    EXPECT_TRUE(is_initial(in));
}

/* One stored object built by hand through the object writer. */
struct Stored {
    // Owned here and freed in the destructor. An implicit copy of a Stored would share the pointer
    // and free it twice, so the tests refer to these objects by address.
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // A null body or attrs leaves its external empty, which is how the object without a body is
    // made. b and a borrow the vectors' storage for the call and are not freed; ext_buf is a
    // mutable pointer, hence the const_cast.
    Stored(int major, int minor, const ot_bytes *body, const ot_bytes *attrs = nullptr)
    {
        struct ku_external b = KU_EXTERNAL_INIT_ZERO, a = KU_EXTERNAL_INIT_ZERO;
        if (body) {
            b.ext_buf = const_cast<uint8_t *>(body->data());
            b.ext_nbytes = body->size();
        }
        if (attrs) {
            a.ext_buf = const_cast<uint8_t *>(attrs->data());
            a.ext_nbytes = attrs->size();
        }
        db5_export_object3(&ext, DB5_DLI_APPLICATION, "obj", 0, &a, &b, major, minor, 0, 0);
    }
    ~Stored()
    {
        ku_free_external(&ext);
    }
};

// Feeds one damaged object at a time straight to the converter and checks code, message and
// wrapper. The codes tell the failures apart: -3 for bytes that do not parse, -4 for a missing
// body, -8 for bad attributes, and -1 when the type has no import or the import itself fails.
TEST(DbInternal5, MalformedStoredObjectsGiveTheirCodes)
{
    struct db_i v5 = ot_fake_dbi(5);
    // An ellipsoid body is 4 vectors of 3 eight-byte numbers, 96 bytes, so body96 is long enough
    // and the 9 bytes of garbage are too short. bad_attrs holds the pair a and b, then a name c
    // with neither terminator nor value.
    ot_bytes body96(96, 0), garbage = { 0x76, 1, 2, 3, 4, 5, 6, 7, 9 },
                            bad_attrs = { 'a', 0, 'b', 0, 'c' };
    struct Case {
        const char *what;
        Stored *obj;
        ot_bytes raw;
        int code;
        const char *msg;
    };
    Stored minor0(1, 0, &body96), minor46(1, 46, &body96), minor_high(1, 200, &body96),
        poly(1, ID_POLY, &body96), nobody(1, ID_ELL, nullptr), shortbody(1, ID_ELL, &garbage),
        attrs(1, ID_ELL, &body96, &bad_attrs);
    Case cases[] = {
        { "unparsable", nullptr, garbage, -3,
          "rt_db_external5_to_internal5(obj):  import failure\n" },
        { "minor 0", &minor0, {}, -1, "import failure" },
        { "minor 46", &minor46, {}, -1, "import failure" },
        { "minor 200", &minor_high, {}, -1, "import failure" },
        { "row without import slot", &poly, {}, -1, "import failure" },
        { "no body", &nobody, {}, -4, "rt_db_external5_to_internal5(obj):  object has no body\n" },
        { "short body", &shortbody, {}, -1, "rt_ell_import5" },
        { "malformed attributes", &attrs, {}, -8, "mal-formed attributes in database\n" },
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Borrows its bytes from the Stored object or from the case, so it is not freed here.
        struct ku_external view = KU_EXTERNAL_INIT_ZERO;
        if (c.obj) {
            view = c.obj->ext;
        } else {
            view.ext_buf = c.raw.data();
            view.ext_nbytes = c.raw.size();
        }
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        kt::LogCapture log;
        EXPECT_EQ(rt_db_external5_to_internal5(&in, &view, "obj", &v5, nullptr, nullptr), c.code);
        EXPECT_NE(log.text.find(c.msg), std::string::npos) << log.text;
        EXPECT_TRUE(is_initial(in));
    }
}

TEST(DbInternal5, CombinationComesBackWithStandardAttributeNames)
{
    std::string seed = std::string(KORVID_TEST_DATA) + "/../../fuzz/corpus/comb_body/v5_union3";
    FILE *fp = fopen(seed.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    ot_bytes body;
    int ch;
    // The seed's first byte is not part of the combination body, so it is read and dropped.
    fgetc(fp);
    while ((ch = fgetc(fp)) != EOF)
        body.push_back((uint8_t)ch);
    fclose(fp);
    struct ku_attribute_value_set avs;
    ku_avs_init_empty(&avs);
    ku_avs_add(&avs, "rgb", "1/2/3");
    struct ku_external attr = KU_EXTERNAL_INIT_ZERO;
    db5_export_attributes(&attr, &avs);
    ku_avs_free(&avs);
    ot_bytes attrs(attr.ext_buf, attr.ext_buf + attr.ext_nbytes);
    ku_free_external(&attr);
    Stored comb(1, ID_COMBINATION, &body, &attrs);

    struct db_i v5 = ot_fake_dbi(5);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_db_external5_to_internal5(&in, &comb.ext, "c", &v5, nullptr, nullptr),
              ID_COMBINATION);
    EXPECT_EQ(in.idb_meth, &OBJ[ID_COMBINATION]);
    EXPECT_STREQ(ku_avs_get(&in.idb_avs, "color"), "1/2/3");
    rt_db_free_internal(&in);
}

// The return value is the row id ID_BINUNIF under either major type, while the wrapper of the
// major 9 object keeps the stored pair, 9 and 6.
TEST(DbInternal5, UniformBinaryObjectsInBothMajorTypes)
{
    struct db_i v5 = ot_fake_dbi(5);
    // Two big-endian 4-byte integers, 1 and 2. Under major type 9, minor type 6, they give a count
    // of 2; the same bytes under major type 1 are expected to give an empty array.
    ot_bytes body = { 0, 0, 0, 1, 0, 0, 0, 2 };
    Stored major9(9, 6, &body), major1(1, ID_BINUNIF, &body);
    for (Stored *s : { &major9, &major1 }) {
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        EXPECT_EQ(rt_db_external5_to_internal5(&in, &s->ext, "b", &v5, nullptr, nullptr),
                  ID_BINUNIF);
        EXPECT_EQ(in.idb_meth, &OBJ[ID_BINUNIF]);
        const struct rt_binunif_internal *b = (const struct rt_binunif_internal *)in.idb_ptr;
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->count, s == &major9 ? 2u : 0u);
        rt_db_free_internal(&in);
    }
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    ASSERT_EQ(rt_db_external5_to_internal5(&in, &major9.ext, "b", &v5, nullptr, nullptr),
              ID_BINUNIF);
    EXPECT_EQ(in.idb_major_type, 9);
    EXPECT_EQ(in.idb_type, 6);
    rt_db_free_internal(&in);
}

TEST(DbInternal5, UniformBinaryRoundTripIncludingTheEmptyArray)
{
    Db5 db;
    // Big-endian floats: 3f800000 is 1.0 and c0000000 is -2.0. Reading -2.0 back at index 1 covers
    // both byte order and position.
    ot_bytes body = { 0x3f, 0x80, 0, 0, 0xc0, 0, 0, 0 };
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = body.data();
    ext.ext_nbytes = body.size();
    ASSERT_EQ(rt_binunif_import5_minor_type(&in, &ext, nullptr, nullptr, nullptr, 2), 0);
    unsigned char minor = 2;
    struct directory *dp =
        db_diradd(db.dbip, "floats", RT_DIR_PHONY_ADDR, 0, RT_DIR_NON_GEOM, &minor);
    ASSERT_EQ(rt_db_put_internal(dp, db.dbip, &in, nullptr), 0);

    OBJ[ID_BINUNIF].ft_make(&OBJ[ID_BINUNIF], &in);
    struct directory *ep =
        db_diradd(db.dbip, "empty", RT_DIR_PHONY_ADDR, 0, RT_DIR_NON_GEOM, &minor);
    ASSERT_EQ(rt_db_put_internal(ep, db.dbip, &in, nullptr), 0);

    db.reopen();
    ASSERT_EQ(rt_retrieve_binunif(&in, db.dbip, "floats"), 0);
    const struct rt_binunif_internal *b = (const struct rt_binunif_internal *)in.idb_ptr;
    ASSERT_EQ(b->count, 2u);
    EXPECT_EQ(((const float *)b->data)[1], -2.0f);
    rt_db_free_internal(&in);

    ASSERT_EQ(rt_retrieve_binunif(&in, db.dbip, "empty"), 0);
    b = (const struct rt_binunif_internal *)in.idb_ptr;
    // The entry was added with minor type 2, yet the array reads back as type 12, the one ft_make
    // gave it. A count of 0 goes with a null data pointer, so check count before touching data.
    EXPECT_EQ(b->type, 12);
    EXPECT_EQ(b->count, 0u);
    EXPECT_EQ(b->data, nullptr);
    rt_db_free_internal(&in);

    make_ell(&in, ID_ELL);
    ASSERT_EQ(rt_db_put_internal(db.add("ell", ID_ELL), db.dbip, &in, nullptr), 0);
    kt::LogCapture log;
    EXPECT_EQ(rt_retrieve_binunif(&in, db.dbip, "ell"), -1);
    EXPECT_TRUE(is_initial(in));
    EXPECT_EQ(rt_retrieve_binunif(&in, db.dbip, "missing"), -1);
}

TEST(DbInternalPut, ExportFailureFreesTheWrapper)
{
    Db5 db;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    /* a row without a version 5 writer */
    struct rt_functab no_export = OBJ[ID_ELL];
    // Cleared in a copy of the row, so that the shared OBJ table stays intact for the other tests.
    no_export.ft_export5 = nullptr;
    in.idb_type = ID_ELL;
    in.idb_meth = &no_export;
    ku_avs_add(&in.idb_avs, "a", "b");
    kt::LogCapture log;
    // An export failure gives -2, unlike the -1 of a write refused by a read-only database. Both
    // levels log it, the converter and the put.
    EXPECT_EQ(rt_db_put_internal(db.add("t", ID_ELL), db.dbip, &in, nullptr), -2);
    EXPECT_NE(log.text.find("rt_db_cvt_to_external5(t):  ft_export5 failure\n"), std::string::npos);
    EXPECT_NE(log.text.find("rt_db_put_internal5(t):  export failure\n"), std::string::npos);
    EXPECT_TRUE(is_initial(in));

    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    make_ell(&in, ID_ELL);
    // A null name is refused with -1. Unlike rt_db_put_internal, the converter leaves the wrapper
    // to the caller, who frees it below.
    EXPECT_EQ(rt_db_cvt_to_external5(&ext, nullptr, &in, 1.0, db.dbip, nullptr, 1), -1);
    rt_db_free_internal(&in);
}

TEST(DbInternalFree, BadMagicsAreFatal)
{
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_magic = 0;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_db_free_internal(&in); }));
    static struct rt_functab fake;
    memset((void *)&fake, 0, sizeof(fake));
    rt_db_internal_init(&in);
    // The zeroed row has no valid magic. idb_ptr is set so that there is an object to free, and as
    // it does not point to heap memory, the fatal error has to come before any release.
    in.idb_meth = &fake;
    in.idb_ptr = &fake;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_db_free_internal(&in); }));
}

/* A version 4 file with one ellipsoid record. */
ot_bytes v4_image(bool swap)
{
    // Four granules of 128 bytes follow one another: the ident at 0, ell at 128, ehy at 256 and
    // grp at 384. ReadUpdateInPlaceAndReadAgain relies on these offsets. swap affects the
    // ellipsoid record alone.
    ot_bytes img = ot_ident();
    // Centre (1, 2, 3), then axes of length 4, 5 and 6, unequal so that mixed-up components show.
    const float v[12] = { 1, 2, 3, 4, 0, 0, 0, 5, 0, 0, 0, 6 };
    ot_append(img, ot_ell_record("ell", v, swap));
    /* solid code 29: an elliptical hyperboloid whose radii are all zero */
    ot_bytes ehy = ot_granule('S', "ehy");
    ehy[1] = 29;
    ot_append(img, ehy);
    ot_bytes comb = ot_granule('C', "grp");
    ot_append(img, comb);
    return img;
}

TEST(DbInternal4, ReadUpdateInPlaceAndReadAgain)
{
    // A value left in the environment would make db_open take the file for the other byte order.
    unsetenv("VIRER_V4FLIP");
    ot_file f(v4_image(false), "v4");
    struct db_i *dbip = db_open(f.path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    struct directory *dp = db_lookup(dbip, "ell", 0);
    ASSERT_NE(dp, nullptr);
    struct rt_db_internal in;
    ASSERT_EQ(rt_db_get_internal(&in, dp, dbip, nullptr, nullptr), ID_ELL);
    EXPECT_EQ(in.idb_meth, &OBJ[ID_ELL]);
    EXPECT_EQ(ell_of(&in)->v[2], 3);
    EXPECT_EQ(ell_of(&in)->c[2], 6);
    ((struct rt_ell_internal *)in.idb_ptr)->v[0] = 0.5;
    ASSERT_EQ(rt_db_put_internal(dp, dbip, &in, nullptr), 0);
    EXPECT_TRUE(is_initial(in));
    db_close(dbip);

    ot_bytes img = f.read();
    ASSERT_EQ(img.size(), 4u * 128);
    EXPECT_EQ(img[128], 'S');
    EXPECT_EQ(img[129], 19);
    EXPECT_EQ(std::string((const char *)&img[130]), "ell");
    float x;
    // The first float lies 20 bytes into the record. memcpy reads it without breaking the aliasing
    // rules, and 0.5 has an exact float form, so the comparison can be exact.
    memcpy(&x, &img[128 + 20], 4);
    EXPECT_EQ(x, 0.5f);

    dbip = db_open(f.path.c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    // A shift of 10 in x with weight 1: 0.5 + 10 = 10.5.
    const mat_t m = { 1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    ASSERT_EQ(rt_db_get_internal(&in, db_lookup(dbip, "ell", 0), dbip, m, nullptr), ID_ELL);
    EXPECT_EQ(ell_of(&in)->v[0], 10.5);
    rt_db_free_internal(&in);
    db_close(dbip);
}

TEST(DbInternal4, RecordsTheirRowRefusesFailTheRead)
{
    unsetenv("VIRER_V4FLIP");
    ot_file f(v4_image(false), "v4");
    struct db_i *dbip = db_open(f.path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    for (const char *name : { "ehy" }) {
        SCOPED_TRACE(name);
        struct rt_db_internal in;
        kt::LogCapture log;
        EXPECT_EQ(rt_db_get_internal(&in, db_lookup(dbip, name, 0), dbip, nullptr, nullptr), -1);
        EXPECT_EQ(log.text, std::string("rt_ehy_import4: r1, r2, or c are zero\nrt_db_get_internal(") +
                                name + "):  import failure\n");
        EXPECT_TRUE(is_initial(in));
    }
    /* The combination row has its version 4 slots. */
    struct rt_db_internal in;
    EXPECT_EQ(rt_db_get_internal(&in, db_lookup(dbip, "grp", 0), dbip, nullptr, nullptr),
              ID_COMBINATION);
    rt_db_free_internal(&in);
    db_close(dbip);
}

TEST(DbInternal4, RegionCombinationGetsItsRegionFieldsAsAttributes)
{
    unsetenv("VIRER_V4FLIP");
    /* the combination codec's seed: a region and its member records */
    std::string seed = std::string(KORVID_TEST_DATA) + "/../../fuzz/corpus/comb_body/v4_region";
    FILE *fp = fopen(seed.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    ot_bytes img = ot_ident();
    int ch;
    // The byte in front of the records is dropped, because the granules must follow the ident
    // header without a gap.
    fgetc(fp);
    while ((ch = fgetc(fp)) != EOF)
        img.push_back((uint8_t)ch);
    fclose(fp);
    ot_file f(img, "v4comb");
    struct db_i *dbip = db_open(f.path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    struct directory *dp = db_lookup(dbip, "reg1", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_TRUE(dp->d_flags & RT_DIR_REGION);
    struct rt_db_internal in;
    ASSERT_EQ(rt_db_get_internal(&in, dp, dbip, nullptr, nullptr), ID_COMBINATION);
    EXPECT_EQ(in.idb_meth, &OBJ[ID_COMBINATION]);
    EXPECT_STREQ(ku_avs_get(&in.idb_avs, "region_id"), "1000");
    EXPECT_NE(ku_avs_get(&in.idb_avs, "region"), nullptr);
    rt_db_free_internal(&in);
    db_close(dbip);
}

TEST(DbInternal4, OtherByteOrderReadsSwappedAndRefusesWrites)
{
    // The variable counts when the file is opened: it is set just before db_open and removed right
    // after, so later tests do not inherit it.
    setenv("VIRER_V4FLIP", "1", 1);
    ot_file f(v4_image(true), "v4");
    struct db_i *dbip = db_open(f.path.c_str(), "rw");
    unsetenv("VIRER_V4FLIP");
    ASSERT_NE(dbip, nullptr);
    // The negative version marks the swapped byte order, so a test of dbi_version against 4 alone
    // misses such a file.
    EXPECT_EQ(dbip->dbi_version, -4);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    struct directory *dp = db_lookup(dbip, "ell", 0);
    struct rt_db_internal in;
    ASSERT_EQ(rt_db_get_internal(&in, dp, dbip, nullptr, nullptr), ID_ELL);
    EXPECT_EQ(ell_of(&in)->a[0], 4);
    EXPECT_EQ(ell_of(&in)->b[1], 5);
    kt::LogCapture log;
    // Refused although the file was opened "rw". The put empties the wrapper on this path too, so
    // a caller must not use the object after a failed put.
    EXPECT_EQ(rt_db_put_internal(dp, dbip, &in, nullptr), -1);
    EXPECT_TRUE(is_initial(in));
    EXPECT_NE(log.text.find("READ-ONLY"), std::string::npos);
    db_close(dbip);
}

} // namespace
