/*
 * cache_test.cpp: the preparation cache: the entry's byte layout and its
 * decoder against damage, the directory and its format file, loading and
 * storing through the tree loader with a serializing row written for the
 * tests, truncation and corruption sweeps of a stored entry, unsafe cache
 * folders, and two processes and eight workers storing at once.
 *
 * Every test works in a cache folder of its own under a fresh temporary
 * folder (VIRER_CACHE, HOME and XDG_CACHE_HOME point there), so the
 * user's cache is never touched and tests run side by side.
 */
#include <dirent.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <lz4.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/avs.h"
#include "ku/endian.h"
#include "ku/malloc.h"
#include "ku/uuid.h"
#include "kn/mat.h"
#include "virer/cache.h"
#include "virer/db5.h"
#include "virer/db5_attr.h"
#include "virer/db_io.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "virer/cache_internal.h"
#include "virer_test_util.h"
#include "walk_test_util.h"

namespace {

/* ------------------------------------------------------------------ */
/* A serializing row for ellipsoids.  The prepared state is the centre,
 * the radius and a payload derived from the name; the reader is as
 * strict as the B-rep one: a short stream or one with bytes left over is
 * a fatal error, so any damaged stream the cache let through shows. */

const size_t kStateVersion = 2;
const uint64_t kStateMagic = 0x5445535453544154ULL; /* "TESTSTAT" */

// Owned by the solid through st_specific: test_prep or test_serialize allocates it with new, and
// test_free deletes it. The payload makes up most of the stream, so the sweeps have plenty of
// bytes to cut and change.
struct TestState {
    double center[3];
    double radius;
    std::vector<uint8_t> payload;
};

// Counts of solids prepared from the database and solids rebuilt from the cache. A test tells a
// hit from a miss by these two alone. They are atomic because several workers may prepare solids
// at the same time.
std::atomic<int> g_preps{ 0 };
std::atomic<int> g_loads{ 0 };

// Every eleventh byte, starting at 0, comes from the name and the rest are 'x'. For "s" that is 55
// bytes of 's' among 600, so solids with different names get different payloads while the long
// runs still compress well. The name must not be empty, since its length is used as a divisor.
std::vector<uint8_t> test_payload(const char *name)
{
    std::vector<uint8_t> p(600);
    size_t n = strlen(name);
    for (size_t i = 0; i < p.size(); i++)
        p[i] = (uint8_t)(i % 11 == 0 ? name[i % n] : 'x');
    return p;
}

// Declared ahead of its definition because test_set_bounds needs its address, while building the
// row needs test_prep, test_free and test_serialize, which come later.
extern const struct rt_functab g_test_row;

/* Also makes the solid's release reach test_free. */
void test_set_bounds(struct soltab *stp, const TestState *s)
{
    stp->st_functab = &g_test_row;
    KN_VMOVE(stp->st_center, s->center);
    stp->st_aradius = stp->st_bradius = s->radius;
    // The box is the centre plus and minus the radius on each axis: centre (1, 2, 3) with radius 4
    // gives (-3, -2, -1) to (5, 6, 7). Both the prepared and the loaded path come through here, so
    // a cached solid cannot end up with different bounds than a fresh one.
    for (int i = 0; i < 3; i++) {
        stp->st_min[i] = s->center[i] - s->radius;
        stp->st_max[i] = s->center[i] + s->radius;
    }
}

// Moves the centre by the placement matrix but takes the radius from the length of e->a as it
// stands, so the result fits placements that only move or turn the solid, such as the translations
// used below.
extern "C" int test_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *)
{
    const struct rt_ell_internal *e = (const struct rt_ell_internal *)ip->idb_ptr;
    if (e->magic != RT_ELL_INTERNAL_MAGIC)
        return -1;
    // Counted only after the magic check, so a refused solid does not show up as prepared.
    g_preps++;
    TestState *s = new TestState;
    point_t c;
    if (stp->st_matp)
        KN_MAT4X3PNT(c, stp->st_matp, e->v);
    else
        KN_VMOVE(c, e->v);
    KN_VMOVE(s->center, c);
    s->radius = KN_MAGNITUDE(e->a);
    s->payload = test_payload(stp->st_dp->d_namep);
    stp->st_specific = s;
    test_set_bounds(stp, s);
    return 0;
}

// Resetting st_specific matters beyond avoiding a second delete: test_serialize reads a null
// st_specific as a request to load.
extern "C" void test_free(struct soltab *stp)
{
    delete (TestState *)stp->st_specific;
    stp->st_specific = nullptr;
}

// Most significant byte first, so the stream does not depend on the byte order of the machine.
void put_be64(std::vector<uint8_t> &out, uint64_t v)
{
    for (int i = 7; i >= 0; i--)
        out.push_back((uint8_t)(v >> (8 * i)));
}

// Advances *pos past the eight bytes it reads. A stream that ends too early is fatal here rather
// than a quiet failure, which is what lets the sweeps notice a damaged stream that got this far.
uint64_t take_be64(const uint8_t *buf, size_t n, size_t *pos)
{
    if (*pos + 8 > n)
        ku_bomb("invalid position");
    uint64_t v = 0;
    for (int i = 0; i < 8; i++)
        v = v << 8 | buf[(*pos)++];
    return v;
}

double as_double(uint64_t bits)
{
    double d;
    memcpy(&d, &bits, sizeof(d));
    return d;
}

// Copies the bit pattern instead of converting the value, so a double comes back from the stream
// exactly as it went in; as_double is the reverse.
uint64_t as_bits(double d)
{
    uint64_t b;
    memcpy(&b, &d, sizeof(b));
    return b;
}

// Works in both directions, chosen by st_specific. With a prepared state it writes the stream into
// ext and sets *version; with none it reads ext and builds the state. Returns 0 on success and 1
// when the stream has another version; a malformed stream ends in ku_bomb.
extern "C" int test_serialize(struct soltab *stp, const struct rt_db_internal *,
                              struct ku_external *ext, size_t *version)
{
    if (stp->st_specific) {
        const TestState *s = (const TestState *)stp->st_specific;
        std::vector<uint8_t> out;
        // Stream order is magic, three centre coordinates, radius, payload length, payload. With
        // the 600-byte payload that makes 8 + 32 + 8 + 600 = 648 bytes. The reading half below
        // must take the fields in this same order.
        put_be64(out, kStateMagic);
        for (double d : { s->center[0], s->center[1], s->center[2], s->radius })
            put_be64(out, as_bits(d));
        put_be64(out, s->payload.size());
        out.insert(out.end(), s->payload.begin(), s->payload.end());
        // The buffer comes from ku_malloc because it is handed over to the caller in ext, while
        // the vector it is copied from dies with this function.
        ext->ext_buf = (uint8_t *)ku_malloc(out.size(), "test state");
        memcpy(ext->ext_buf, out.data(), out.size());
        ext->ext_nbytes = out.size();
        *version = kStateVersion;
        return 0;
    }
    // Checked before a single byte is read, so a stream in some other layout is declined and not
    // taken for a damaged one, which would be fatal.
    if (*version != kStateVersion)
        return 1;
    const uint8_t *b = ext->ext_buf;
    size_t n = (size_t)ext->ext_nbytes, pos = 0;
    if (take_be64(b, n, &pos) != kStateMagic)
        ku_bomb("invalid position");
    TestState *s = new TestState;
    for (int i = 0; i < 3; i++)
        s->center[i] = as_double(take_be64(b, n, &pos));
    s->radius = as_double(take_be64(b, n, &pos));
    uint64_t len = take_be64(b, n, &pos);
    // The length is compared with what is left, not added to pos, because a huge length could wrap
    // the sum around and pass. take_be64 has already ensured pos <= n, so the subtraction cannot
    // wrap. For an intact stream this is 600 against 648 - 48 = 600.
    if (len > n - pos) {
        // The state is not yet attached to the solid, so nothing else would free it. The code
        // below relies on ku_bomb not returning.
        delete s;
        ku_bomb("invalid position");
    }
    s->payload.assign(b + pos, b + pos + len);
    pos += (size_t)len;
    // Bytes left over are as fatal as missing ones: a decoder that handed out too long a buffer
    // would be caught here.
    if (pos != n) {
        delete s;
        ku_bomb("did not deserialize entire stream");
    }
    // Attached only once the whole stream has been accepted, so a solid never holds a half-read
    // state.
    stp->st_specific = s;
    test_set_bounds(stp, s);
    g_loads++;
    return 0;
}

struct rt_functab make_test_row()
{
    // Starts from the real ellipsoid row, so everything except preparing, freeing and serializing
    // behaves as for an ordinary ellipsoid.
    struct rt_functab row = OBJ[ID_ELL];
    row.ft_prep = test_prep;
    row.ft_free = test_free;
    row.ft_prep_serialize = test_serialize;
    return row;
}

extern const struct rt_functab g_test_row = make_test_row();

/* ------------------------------------------------------------------ */
/* Files */

bool exists(const std::string &path)
{
    struct stat sb;
    // lstat looks at the path itself, so a link counts as existing even when its target is gone.
    return lstat(path.c_str(), &sb) == 0;
}

// A folder that cannot be opened gives an empty list, the same as an empty folder, so tests that
// must tell them apart also call exists. The names are sorted because readdir promises no order
// and the tests compare whole lists.
std::vector<std::string> list_dir(const std::string &path)
{
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    if (!d)
        return names;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

/* Every entry file below objects/, as paths. */
std::vector<std::string> entry_files(const std::string &cache)
{
    // Goes exactly two levels down. Each subfolder is named after the first two characters of the
    // keys in it, so walking sorted subfolders and sorted names yields the keys in sorted order
    // overall, which the placement test relies on.
    std::vector<std::string> out;
    for (const std::string &sub : list_dir(cache + "/objects"))
        for (const std::string &name : list_dir(cache + "/objects/" + sub))
            out.push_back(cache + "/objects/" + sub + "/" + name);
    return out;
}

void remove_tree(const std::string &path)
{
    struct stat sb;
    // lstat keeps a link from being followed: it is unlinked itself and its target is left alone.
    // Some tests put links in place of cache folders.
    if (lstat(path.c_str(), &sb) != 0)
        return;
    if (S_ISDIR(sb.st_mode)) {
        // Entries cannot be removed from a folder without write permission, and the read-only test
        // leaves objects at 0500, so access is restored before going down.
        chmod(path.c_str(), 0700);
        for (const std::string &name : list_dir(path))
            remove_tree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Everything logged since it was last cleared. Tests clear it partway through when a message must
// come from the next step and not from an earlier one.
std::string g_log;
int collect_log(void *, const char *text)
{
    g_log += text;
    return 0;
}

/* The key of a solid placed with mat (null: identity), composed as the
 * cache documents it: placement bytes, then the stored body. */
std::string expected_key(struct db_i *dbip, const char *name, const fastf_t *mat)
{
    static const uint8_t ns[KU_UUID_LEN] = { 0x4b, 0x6f, 0x72, 0x76, 0x69, 0x64, 0x50, 0x72,
                                             0xa5, 0x70, 0x43, 0x61, 0x63, 0x68, 0x65, 0x33 };
    // Sixteen matrix elements of eight bytes each, converted to network byte order so that the key
    // is the same on every machine.
    unsigned char m[128];
    ku_cv_htond(m, mat ? mat : kn_mat_identity, 16);
    uint8_t u1[KU_UUID_LEN], u2[KU_UUID_LEN];
    // The first identifier, made from the placement, serves as the namespace for hashing the body.
    // The same body placed elsewhere therefore gets another key. The object's name is not hashed,
    // only its stored body.
    EXPECT_EQ(ku_uuid_create(u1, sizeof(m), m, ns), 5);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(db_get_external(&ext, db_lookup(dbip, name, 0), dbip), 0);
    struct db5_raw_internal raw;
    EXPECT_NE(db5_get_raw_internal_ptr(&raw, ext.ext_buf, (size_t)ext.ext_nbytes), nullptr);
    EXPECT_EQ(ku_uuid_create(u2, (size_t)raw.body.ext_nbytes, raw.body.ext_buf, u1), 5);
    // Released only after the second hash, which still reads the body found in this buffer.
    ku_free_external(&ext);
    char text[KU_UUID_TEXT_LEN];
    ku_uuid_encode(u2, text);
    return text;
}

/* ------------------------------------------------------------------ */
/* Fixture: a fresh temporary folder, the cache inside it, the test row. */

class CacheTest : public WalkDbTest {
  protected:
    // Only tmp exists after SetUp. cache is just a path at that point, so a test can see whether
    // and how the folder gets created, or put something else there first.
    std::string tmp, cache;
    void SetUp() override
    {
        WalkDbTest::SetUp();
        char templ[] = "/tmp/korvid-cache-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        tmp = templ;
        cache = tmp + "/cache";
        // The environment is set before a test opens a cache or loads a tree, so the first lookup
        // of the cache folder already lands below tmp.
        setenv("VIRER_CACHE", cache.c_str(), 1);
        setenv("HOME", tmp.c_str(), 1);
        setenv("XDG_CACHE_HOME", (tmp + "/xdg").c_str(), 1);
        rt_cache_row_override = &g_test_row;
        // The counters and the log are globals that outlive a test, so each test has to start them
        // from nothing.
        g_preps = 0;
        g_loads = 0;
        g_log.clear();
        ku_log_add_hook(collect_log, nullptr);
    }
    void TearDown() override
    {
        ku_log_delete_hook(collect_log, nullptr);
        // Cleared because the override is a bare pointer. One test points it at a row on its own
        // stack, which is gone by the time this runs.
        rt_cache_row_override = nullptr;
        remove_tree(tmp);
        WalkDbTest::TearDown();
    }
    /* Load names into a new instance on ncpu workers; checks that every
     * solid came out prepared with its centre and radius. */
    void load(std::vector<const char *> names, int ncpu = 1, int no_sharing = 0)
    {
        // A new instance for every call, so no solid is carried over from an earlier load.
        // Whatever is not prepared again must then have come from the cache folder.
        struct rt_i *rtip = rt_new_rti(dbip);
        // Nonzero keeps equal leaves as separate solids, each of which goes to the cache by
        // itself; with 0 they end up as one solid.
        rtip->rti_no_sharing = no_sharing;
        ASSERT_EQ(rt_gettrees(rtip, (int)names.size(), names.data(), ncpu), 0);
        for (int i = 0; i < RT_NHASH; i++) {
            struct soltab *stp;
            // Solids hang in hash buckets, so all RT_NHASH lists are walked. A failed ASSERT here
            // leaves only this function, not the test that called it.
            KU_LIST_FOR(stp, struct soltab, &rtip->rti_solidheads[i])
            {
                ASSERT_NE(stp->st_specific, nullptr) << stp->st_dp->d_namep;
                EXPECT_EQ(stp->st_prep_state, RT_SOLTAB_PREP_DONE);
                EXPECT_GT(stp->st_aradius, 0);
            }
        }
        rt_free_rti(rtip);
    }
};

/* ------------------------------------------------------------------ */
/* Entry bytes */

TEST(CacheEntry, LayoutIsOneObjectWithLengthPrefixedLz4Body)
{
    // Every seventh byte becomes a digit and the rest stay 'a'. The pattern repeats every 70
    // bytes, so the text is varied enough to show misplaced bytes yet shrinks well below the
    // quarter checked further down.
    std::string raw(5000, 'a');
    for (size_t i = 0; i < raw.size(); i += 7)
        raw[i] = (char)('0' + i % 10);
    // Points into raw without copying, so raw must stay alive and unresized while state is in use.
    struct ku_external state = { KU_EXTERNAL_MAGIC, raw.size(), (uint8_t *)&raw[0] };
    struct ku_external entry = KU_EXTERNAL_INIT_ZERO;
    const char *key = "0123ABCD-0000-5000-8000-00000000FFFF";
    ASSERT_EQ(rt_cache_entry_encode(&entry, key, &state, 42, "s.s", "m.g"), 0);

    struct db5_raw_internal obj;
    // The parser returns the position just past the object. Its being the end of the buffer shows
    // that the entry is a single object with nothing after it.
    ASSERT_EQ(db5_get_raw_internal_ptr(&obj, entry.ext_buf, (size_t)entry.ext_nbytes),
              entry.ext_buf + entry.ext_nbytes);
    EXPECT_EQ(obj.major_type, DB5_MAJORTYPE_BINMIME);
    EXPECT_EQ(obj.minor_type, 0);
    EXPECT_EQ(obj.h_dli, DB5_DLI_APPLICATION);
    EXPECT_EQ(obj.h_name_hidden, 0);
    EXPECT_EQ(std::string((const char *)obj.name.ext_buf), key);

    struct ku_attribute_value_set avs;
    ku_avs_init_empty(&avs);
    ASSERT_GE(db5_import_attributes(&avs, &obj.attributes), 0);
    EXPECT_STREQ(ku_avs_get(&avs, "mime_type"), "korvid/cache");
    EXPECT_STREQ(ku_avs_get(&avs, "rt_cache::version"), "42");
    EXPECT_STREQ(ku_avs_get(&avs, "rt_cache::source_obj"), "s.s");
    EXPECT_STREQ(ku_avs_get(&avs, "rt_cache::source_g"), "m.g");
    ku_avs_free(&avs);

    /* Body: big-endian raw length, then exactly one LZ4 block. */
    const uint8_t *b = obj.body.ext_buf;
    // Assembled by hand instead of with a library helper, so the byte order on disk is what gets
    // tested: 5000 is 0x1388, stored as 00 00 13 88.
    uint32_t len = (uint32_t)b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3];
    EXPECT_EQ(len, raw.size());
    std::string back(raw.size(), '\0');
    // LZ4 is given everything after the four length bytes and fails unless that is exactly one
    // complete block, so a matching return value also rules out extra bytes in the body.
    EXPECT_EQ(LZ4_decompress_safe((const char *)b + 4, &back[0], (int)obj.body.ext_nbytes - 4,
                                  (int)back.size()),
              (int)raw.size());
    EXPECT_EQ(back, raw);
    EXPECT_LT(obj.body.ext_nbytes, raw.size() / 4); /* it did compress */

    struct ku_external got = KU_EXTERNAL_INIT_ZERO;
    size_t version = 0;
    ASSERT_EQ(rt_cache_entry_decode(entry.ext_buf, (size_t)entry.ext_nbytes, &got, &version),
              RT_CACHE_ENTRY_OK);
    EXPECT_EQ(version, 42u);
    EXPECT_EQ(std::string((const char *)got.ext_buf, (size_t)got.ext_nbytes), raw);
    ku_free_external(&got);
    ku_free_external(&entry);
}

/* An entry rebuilt from parts: the attribute pairs and body given. */
std::string build_entry(const std::vector<std::pair<const char *, std::string>> &attrs,
                        const std::string &body)
{
    // Goes through the database's own export functions and not the cache encoder, so it can build
    // objects that are well formed as database objects but wrong as cache entries.
    struct ku_attribute_value_set avs;
    ku_avs_init(&avs, 8, "test");
    for (const auto &a : attrs)
        ku_avs_add(&avs, a.first, a.second.c_str());
    struct ku_external ea = KU_EXTERNAL_INIT_ZERO, eb = KU_EXTERNAL_INIT_ZERO,
                       out = KU_EXTERNAL_INIT_ZERO;
    db5_export_attributes(&ea, &avs);
    ku_avs_free(&avs);
    // eb only borrows the caller's bytes, which is why ea and out are freed below but eb is not.
    eb.ext_buf = (uint8_t *)body.data();
    eb.ext_nbytes = body.size();
    db5_export_object3(&out, DB5_DLI_APPLICATION, "K", 0, &ea, &eb, DB5_MAJORTYPE_BINMIME, 0, 0, 0);
    ku_free_external(&ea);
    std::string s((const char *)out.ext_buf, (size_t)out.ext_nbytes);
    ku_free_external(&out);
    return s;
}

std::string be32(uint32_t v)
{
    // Most significant byte first, with shifts of 24, 16, 8 and 0: 300 becomes 00 00 01 2c.
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = (char)(v >> (24 - 8 * i));
    return s;
}

std::string lz4(const std::string &raw)
{
    // LZ4_compressBound gives the worst-case size, so compression cannot run out of room; the
    // string is then cut to the bytes really written.
    std::string out((size_t)LZ4_compressBound((int)raw.size()), '\0');
    int n = LZ4_compress_default(raw.data(), &out[0], (int)raw.size(), (int)out.size());
    out.resize((size_t)n);
    return out;
}

/* The digest attribute of raw, as the encoder writes it. */
std::string digest_of(const std::string &raw)
{
    // Encodes a throwaway entry and reads the attribute back instead of computing a digest here,
    // so the tests need not know how it is calculated or written.
    struct ku_external st = { KU_EXTERNAL_MAGIC, raw.size(), (uint8_t *)raw.data() };
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(rt_cache_entry_encode(&e, "K", &st, 0, nullptr, nullptr), 0);
    struct db5_raw_internal obj;
    db5_get_raw_internal_ptr(&obj, e.ext_buf, (size_t)e.ext_nbytes);
    struct ku_attribute_value_set avs;
    ku_avs_init_empty(&avs);
    db5_import_attributes(&avs, &obj.attributes);
    // Copied into a string before the attribute set that holds the text is freed.
    std::string d = ku_avs_get(&avs, "rt_cache::sha1");
    ku_avs_free(&avs);
    ku_free_external(&e);
    return d;
}

TEST(CacheEntry, DecoderRefusesEveryMalformedForm)
{
    std::string raw(300, 'q');
    std::string block = lz4(raw), sha = digest_of(raw);
    // Attributes that are right apart from the two arguments. Each case below departs from a good
    // entry in one respect, so a refusal can be put down to that one change.
    auto good_attrs = [&](const char *mime, const char *version) {
        return std::vector<std::pair<const char *, std::string>>{ { "mime_type", mime },
                                                                  { "rt_cache::version", version },
                                                                  { "rt_cache::sha1", sha } };
    };
    struct Case {
        const char *what;
        std::string bytes;
        int want;
    };
    std::string good = build_entry(good_attrs("korvid/cache", "7"), be32(300) + block);
    // Foreign and damaged are kept apart because they are treated differently later: a foreign
    // file is left as it is, a damaged one is replaced. In "other state, same size" both length
    // and block are valid, 300 bytes each, so only the digest can reveal the change. In "length
    // one long" the block yields 300 bytes where 301 were promised.
    std::vector<Case> cases = {
        { "well formed", good, RT_CACHE_ENTRY_OK },
        { "other mime type", build_entry(good_attrs("text/plain", "7"), be32(300) + block),
          RT_CACHE_ENTRY_FOREIGN },
        { "no mime type",
          build_entry({ { "rt_cache::version", "7" }, { "rt_cache::sha1", sha } },
                      be32(300) + block),
          RT_CACHE_ENTRY_DAMAGED },
        { "signed version", build_entry(good_attrs("korvid/cache", "-7"), be32(300) + block),
          RT_CACHE_ENTRY_DAMAGED },
        { "version with text", build_entry(good_attrs("korvid/cache", "7x"), be32(300) + block),
          RT_CACHE_ENTRY_DAMAGED },
        { "version out of range",
          build_entry(good_attrs("korvid/cache", "99999999999999999999999"), be32(300) + block),
          RT_CACHE_ENTRY_DAMAGED },
        { "no digest",
          build_entry({ { "mime_type", "korvid/cache" }, { "rt_cache::version", "7" } },
                      be32(300) + block),
          RT_CACHE_ENTRY_DAMAGED },
        { "length one short", build_entry(good_attrs("korvid/cache", "7"), be32(299) + block),
          RT_CACHE_ENTRY_DAMAGED },
        { "length one long", build_entry(good_attrs("korvid/cache", "7"), be32(301) + block),
          RT_CACHE_ENTRY_DAMAGED },
        { "length past any block",
          build_entry(good_attrs("korvid/cache", "7"), be32(0xfffffff0u) + block),
          RT_CACHE_ENTRY_DAMAGED },
        { "length prefix only", build_entry(good_attrs("korvid/cache", "7"), be32(300)),
          RT_CACHE_ENTRY_DAMAGED },
        { "block cut",
          build_entry(good_attrs("korvid/cache", "7"),
                      be32(300) + block.substr(0, block.size() - 1)),
          RT_CACHE_ENTRY_DAMAGED },
        { "other state, same size",
          build_entry(good_attrs("korvid/cache", "7"), be32(300) + lz4(std::string(300, 'r'))),
          RT_CACHE_ENTRY_DAMAGED },
        { "trailing bytes", good + std::string(8, '\0'), RT_CACHE_ENTRY_DAMAGED },
        { "empty file", std::string(), RT_CACHE_ENTRY_DAMAGED },
    };
    for (const Case &c : cases) {
        struct ku_external st = KU_EXTERNAL_INIT_ZERO;
        // Starts at 0 so that finding 7 afterwards shows the decoder really set it.
        size_t version = 0;
        std::string copy = c.bytes;
        EXPECT_EQ(rt_cache_entry_decode((const uint8_t *)copy.data(), copy.size(), &st, &version),
                  c.want)
            << c.what;
        if (c.want == RT_CACHE_ENTRY_OK) {
            EXPECT_EQ(version, 7u);
            EXPECT_EQ(std::string((const char *)st.ext_buf, (size_t)st.ext_nbytes), raw);
        } else {
            // A refused entry must leave no buffer behind, so a caller cannot mistake partial
            // output for a state.
            EXPECT_EQ(st.ext_buf, nullptr) << c.what;
        }
        ku_free_external(&st);
    }
}

TEST(CacheEntry, LengthCapAdmitsTheMostCompressibleState)
{
    /* Zeros compress close to LZ4's limit; the cap must still admit them. */
    std::string raw(1 << 20, '\0');
    // LZ4 needs about one byte for every 255 bytes of a long run, so this megabyte shrinks to
    // roughly 4 KB. A cap on the stored length that assumed a lower ratio would refuse this valid
    // entry.
    struct ku_external state = { KU_EXTERNAL_MAGIC, raw.size(), (uint8_t *)&raw[0] };
    struct ku_external entry = KU_EXTERNAL_INIT_ZERO, got = KU_EXTERNAL_INIT_ZERO;
    ASSERT_EQ(rt_cache_entry_encode(&entry, "K", &state, 0, nullptr, nullptr), 0);
    size_t version = 1;
    EXPECT_EQ(rt_cache_entry_decode(entry.ext_buf, (size_t)entry.ext_nbytes, &got, &version),
              RT_CACHE_ENTRY_OK);
    EXPECT_EQ(got.ext_nbytes, raw.size());
    ku_free_external(&got);
    ku_free_external(&entry);
}

/* ------------------------------------------------------------------ */
/* The directory */

TEST_F(CacheTest, FreshDirectoryGetsFormatAndPrivateFolders)
{
    // Neither deep nor er exists, nor cache above them, so opening has to create the whole chain
    // and not just the last folder.
    setenv("VIRER_CACHE", (cache + "/deep/er").c_str(), 1);
    struct rt_cache *c = rt_cache_open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string(c->dir), cache + "/deep/er");
    EXPECT_EQ(c->read_only, 0);
    rt_cache_close(c);
    EXPECT_EQ(virer_read_file(cache + "/deep/er/format"), "3\n");
    EXPECT_TRUE(list_dir(cache + "/deep/er/objects").empty());
    EXPECT_EQ(list_dir(cache + "/deep/er"), (std::vector<std::string>{ "format", "objects" }));
    // The empty string stands for the cache folder itself. Parents created on the way must be as
    // private as the last folder.
    for (const char *p : { "", "/deep", "/deep/er", "/deep/er/objects" }) {
        struct stat sb;
        ASSERT_EQ(stat((cache + p).c_str(), &sb), 0) << p;
        // The mask drops the file type bits and leaves only the permissions to compare.
        EXPECT_EQ(sb.st_mode & 0777, 0700u) << p;
    }
    EXPECT_NE(g_log.find("WARNING: ^ Directory does not exist.  Initializing.\n"),
              std::string::npos);
    EXPECT_NE(g_log.find("  CACHE  " + cache + "/deep/er\n"), std::string::npos);
}

TEST_F(CacheTest, UnsetVariableUsesRtBelowTheUserCache)
{
    unsetenv("VIRER_CACHE");
    struct rt_cache *c = rt_cache_open();
    ASSERT_NE(c, nullptr);
    // With the variable unset the location follows XDG_CACHE_HOME, which SetUp points inside tmp,
    // so even the default path stays out of the user's folders.
    EXPECT_EQ(std::string(c->dir), tmp + "/xdg/Korvid/.rt");
    rt_cache_close(c);
    EXPECT_EQ(virer_read_file(tmp + "/xdg/Korvid/.rt/format"), "3\n");
}

TEST_F(CacheTest, FalseWordTurnsCachingOffWithoutTouchingAnything)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    // The counter is reset for each word. One preparation every time shows that the earlier rounds
    // stored nothing a later one could have loaded.
    for (const char *word : { "0", "off", "no", "false" }) {
        setenv("VIRER_CACHE", word, 1);
        EXPECT_EQ(rt_cache_open(), nullptr) << word;
        g_preps = 0;
        load({ "s" });
        EXPECT_EQ(g_preps, 1);
    }
    // tmp itself must still be empty: these words may neither create the default folder nor be
    // taken as the name of a folder.
    EXPECT_EQ(list_dir(tmp), std::vector<std::string>());
    EXPECT_FALSE(exists(tmp + "/xdg"));
}

TEST_F(CacheTest, FormatVersionsOtherThanThree)
{
    std::string objects = cache + "/objects";
    /* Newer: left alone, caching off, the note logged. */
    mkdir(cache.c_str(), 0700);
    mkdir(objects.c_str(), 0700);
    // A marker file: its survival shows that a cache of a newer format is not emptied.
    virer_write_file(objects + "/keep", "k");
    virer_write_file(cache + "/format", "4\n");
    EXPECT_EQ(rt_cache_open(), nullptr);
    EXPECT_EQ(list_dir(objects), std::vector<std::string>{ "keep" });
    // Removed so that the format 2 step finds only the old entry it creates itself.
    unlink((objects + "/keep").c_str());
    EXPECT_NE(g_log.find("NOTE: Cache at " + cache +
                         " was created with a newer version of Korvid\n"
                         "      Delete or move folder to enable caching with this version.\n"),
              std::string::npos);
    EXPECT_EQ(virer_read_file(cache + "/format"), "4\n");

    /* 2: old entries and objects go, caching stays off for this open,
     * the next open makes a fresh format 3 cache. */
    virer_write_file(cache + "/format", "2\n");
    // The folder is still there from the step above, so this call may fail, and its result is
    // ignored on purpose of needing only that the folder exists.
    mkdir(objects.c_str(), 0700);
    mkdir((objects + "/AB").c_str(), 0700);
    virer_write_file(objects + "/AB/ABCDEF01-2345-6789-ABCD-EF0123456789", "old");
    // Returns null although the cleanup succeeded. It takes the second open below to get a usable
    // cache, unlike format 0, where a single open is enough.
    EXPECT_EQ(rt_cache_open(), nullptr);
    EXPECT_FALSE(exists(objects));
    EXPECT_FALSE(exists(cache + "/format"));
    struct rt_cache *c = rt_cache_open();
    ASSERT_NE(c, nullptr);
    rt_cache_close(c);
    EXPECT_EQ(virer_read_file(cache + "/format"), "3\n");

    /* 0: re-initialised at once. */
    virer_write_file(cache + "/format", "0\n");
    virer_write_file(cache + "/rt.db", "x");
    c = rt_cache_open();
    ASSERT_NE(c, nullptr);
    rt_cache_close(c);
    EXPECT_EQ(virer_read_file(cache + "/format"), "3\n");
    EXPECT_FALSE(exists(cache + "/rt.db"));

    /* Unreadable versions disable caching. */
    for (const char *text : { "", "\n", "three\n", "99999999999999999999\n" }) {
        virer_write_file(cache + "/format", text);
        g_log.clear();
        EXPECT_EQ(rt_cache_open(), nullptr) << text;
        EXPECT_NE(g_log.find("Caching disabled."), std::string::npos) << text;
    }
}

TEST_F(CacheTest, UnsafeCacheFoldersTurnCachingOff)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    std::string target = tmp + "/elsewhere";
    mkdir(target.c_str(), 0700);
    // The link leads to a private folder of the same user, so the refusal can only be due to the
    // link itself.
    ASSERT_EQ(symlink(target.c_str(), cache.c_str()), 0);
    EXPECT_EQ(rt_cache_open(), nullptr);
    EXPECT_NE(g_log.find("  CACHE  " + cache +
                         "\nWARNING: ^ Cache folder is a symbolic link.  "
                         "Caching disabled.\n"),
              std::string::npos);
    // Caching being off must not stop loading: the solid is prepared as usual, and the empty
    // target shows that nothing was written through the link.
    load({ "s" });
    EXPECT_EQ(g_preps, 1);
    EXPECT_TRUE(list_dir(target).empty());

    /* An objects folder that is a link. */
    unlink(cache.c_str());
    // This time the top folder is a real one and only objects inside it is a link, so the check
    // has to reach beyond the top level.
    mkdir(cache.c_str(), 0700);
    ASSERT_EQ(symlink(target.c_str(), (cache + "/objects").c_str()), 0);
    g_log.clear();
    EXPECT_EQ(rt_cache_open(), nullptr);
    EXPECT_NE(g_log.find("Cache folder is a symbolic link."), std::string::npos);
    EXPECT_TRUE(list_dir(target).empty());
}

TEST_F(CacheTest, FoldersOfAnotherUserTurnCachingOff)
{
    // Only root can give a folder to another user, so for everyone else the test is skipped and
    // not failed.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to give a folder away";
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    mkdir(cache.c_str(), 0777);
    ASSERT_EQ(chown(cache.c_str(), 12345, 12345), 0);
    EXPECT_EQ(rt_cache_open(), nullptr);
    EXPECT_NE(g_log.find("WARNING: ^ Cache folder is not owned by the user.  Caching disabled.\n"),
              std::string::npos);

    /* A foreign entry subfolder: nothing read or stored through it. */
    ASSERT_EQ(chown(cache.c_str(), 0, 0), 0);
    // With the folder given back, an ordinary load stores one valid entry. Only then does its
    // subfolder change owner, so the later miss is due to ownership and not to a missing entry.
    load({ "s" });
    std::vector<std::string> files = entry_files(cache);
    ASSERT_EQ(files.size(), 1u);
    std::string sub = files[0].substr(0, files[0].rfind('/'));
    ASSERT_EQ(chown(sub.c_str(), 12345, 12345), 0);
    g_preps = 0;
    g_log.clear();
    load({ "s" });
    EXPECT_EQ(g_preps, 1);
    // The entry is still whole, yet it must not be read, since its subfolder belongs to someone
    // else.
    EXPECT_EQ(g_loads, 0);
    EXPECT_NE(g_log.find("Cache folder is not owned by the user."), std::string::npos);
}

/* ------------------------------------------------------------------ */
/* Loading and storing through the loader */

TEST_F(CacheTest, StoredOnceThenLoadedWithoutPreparing)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 1, 2, 3, 4), 0);
    load({ "s" });
    EXPECT_EQ(g_preps, 1);
    EXPECT_EQ(g_loads, 0);
    std::string key = expected_key(dbip, "s", nullptr);
    // Entries are spread over subfolders named after the first two characters of the key, and the
    // file name is the full key.
    std::string entry = cache + "/objects/" + key.substr(0, 2) + "/" + key;
    EXPECT_EQ(entry_files(cache), std::vector<std::string>{ entry });

    // Loads by hand instead of through load, which frees the instance before its solid could be
    // examined.
    struct rt_i *rtip = rt_new_rti(dbip);
    ASSERT_EQ(rt_gettree(rtip, "s"), 0);
    EXPECT_EQ(g_preps, 1);
    EXPECT_EQ(g_loads, 1);
    struct soltab *stp = nullptr;
    // Stops at the first bucket that is not empty; with a single solid loaded, that is the one.
    for (int i = 0; i < RT_NHASH && !stp; i++)
        if (!ku_list_is_empty(&rtip->rti_solidheads[i]))
            stp = (struct soltab *)rtip->rti_solidheads[i].forw;
    ASSERT_NE(stp, nullptr);
    EXPECT_EQ(stp->st_center[0], 1);
    EXPECT_EQ(stp->st_center[2], 3);
    EXPECT_EQ(stp->st_aradius, 4);
    // The centre's y of 2 plus the radius of 4. The bounds are not part of the stream, so this
    // shows that they were worked out again on loading.
    EXPECT_EQ(stp->st_max[1], 6);
    EXPECT_EQ(((TestState *)stp->st_specific)->payload, test_payload("s"));
    rt_free_rti(rtip);
}

TEST_F(CacheTest, PlacementsGetEntriesAndTheTableServesRepeats)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    // The same sphere twice, once moved by 5 along x and once in place. The two leaves need
    // different keys and so are prepared separately.
    std::string tree = "u {l s " + wt_xlate(5, 0, 0) + "} {l s}";
    ASSERT_EQ(wt_comb(wdbp, "two", tree.c_str()), 0);
    ASSERT_EQ(wt_comb(wdbp, "same", "u {l s} {l s}"), 0);
    load({ "two" });
    EXPECT_EQ(g_preps, 2);
    mat_t m;
    KN_MAT_IDN(m);
    // Element 3 is the x translation, which makes this the matrix of the moved leaf above.
    m[3] = 5;
    std::vector<std::string> want = { expected_key(dbip, "s", nullptr),
                                      expected_key(dbip, "s", m) };
    std::vector<std::string> got;
    for (const std::string &f : entry_files(cache))
        got.push_back(f.substr(f.rfind('/') + 1));
    std::sort(want.begin(), want.end());
    // got needs no sorting, because entry_files already returns the keys in order.
    EXPECT_EQ(got, want);

    /* Unshared leaves of one load: the second reads the mapped entry. */
    remove_tree(cache);
    g_preps = 0;
    load({ "same" }, 1, 1);
    EXPECT_EQ(g_preps, 1);
    EXPECT_EQ(g_loads, 1);
}

TEST_F(CacheTest, RowsWithoutSerializerNeverTouchTheCache)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    struct rt_functab plain = g_test_row;
    plain.ft_prep_serialize = nullptr;
    rt_cache_row_override = &plain;
    load({ "s" });
    EXPECT_EQ(g_preps, 1);
    // Not even the folder may appear: without a serializer there is no reason to open the cache at
    // all.
    EXPECT_FALSE(exists(cache));
}

TEST_F(CacheTest, ForeignAndOtherVersionEntriesAreLeftAlone)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    load({ "s" });
    std::string path = entry_files(cache).at(0);
    std::string original = virer_read_file(path);

    std::string foreign = build_entry({ { "mime_type", "text/plain" } }, "abcd");
    virer_write_file(path, foreign);
    g_preps = 0;
    load({ "s" });
    EXPECT_EQ(g_preps, 1);
    EXPECT_EQ(virer_read_file(path), foreign);

    /* A serializer of another version refuses the stream. */
    std::string raw = "anything";
    struct ku_external st = { KU_EXTERNAL_MAGIC, raw.size(), (uint8_t *)&raw[0] };
    struct ku_external e = KU_EXTERNAL_INIT_ZERO;
    // This entry is intact and passes the decoder, so it reaches test_serialize, which returns 1
    // for version 3. Had the version not been checked first, the text would have failed the magic
    // check and been fatal.
    ASSERT_EQ(rt_cache_entry_encode(&e, "K", &st, kStateVersion + 1, nullptr, nullptr), 0);
    std::string other((const char *)e.ext_buf, (size_t)e.ext_nbytes);
    ku_free_external(&e);
    virer_write_file(path, other);
    g_preps = 0;
    load({ "s" });
    EXPECT_EQ(g_preps, 1);
    EXPECT_EQ(g_loads, 0);
    // The file is kept byte for byte, so programs with different serializer versions do not keep
    // overwriting each other's entries.
    EXPECT_EQ(virer_read_file(path), other);
}

/* Each cut of a stored entry is a miss that prepares normally and puts
 * the whole entry back; the strict reader never sees a short stream. */
TEST_F(CacheTest, TruncationSweepOfAStoredEntry)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    load({ "s" });
    std::string path = entry_files(cache).at(0);
    std::string original = virer_read_file(path);
    // Guards the sweep itself: with a tiny entry the loop would pass while testing next to
    // nothing.
    ASSERT_GT(original.size(), 100u);
    for (size_t len = 0; len < original.size(); len++) {
        virer_write_file(path, original.substr(0, len));
        g_preps = 0;
        g_loads = 0;
        std::string fatal;
        EXPECT_FALSE(kt::raises_fatal([&] { load({ "s" }); }, &fatal)) << len << ": " << fatal;
        EXPECT_EQ(g_preps, 1) << len;
        EXPECT_EQ(g_loads, 0) << len;
        // Compares all bytes and not just the size, so encoding the same state again must give the
        // same file. Each round therefore leaves a whole entry in place of the cut one.
        ASSERT_EQ(virer_read_file(path), original) << "entry not replaced after a cut at " << len;
        // The empty file must be replaced as well, but only cuts that leave some bytes are checked
        // for the warning.
        if (len > 0)
            EXPECT_NE(g_log.find("  CACHE  " + path +
                                 "\nWARNING: ^ Damaged cache entry.  "
                                 "Preparing anew.\n"),
                      std::string::npos)
                << len;
        g_log.clear();
    }
    EXPECT_EQ(entry_files(cache).size(), 1u);
    g_preps = 0;
    // A last load without any cut shows that the entry put back can really be used.
    load({ "s" });
    EXPECT_EQ(g_preps, 0);
}

/* Every single-byte change either still loads the same state or is a
 * miss; none reaches the reader as a damaged stream. */
TEST_F(CacheTest, CorruptionSweepOfAStoredEntry)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 2, 0, 0, 3), 0);
    load({ "s" });
    std::string path = entry_files(cache).at(0);
    std::string original = virer_read_file(path);
    for (size_t i = 0; i < original.size(); i++) {
        std::string bad = original;
        // XOR with a nonzero value changes every byte it is applied to, so no round tests the
        // original by accident. Each round starts from the original, so changes do not add up.
        bad[i] = (char)(bad[i] ^ 0x5a);
        virer_write_file(path, bad);
        g_preps = 0;
        g_loads = 0;
        std::string fatal;
        EXPECT_FALSE(kt::raises_fatal([&] { load({ "s" }); }, &fatal)) << i << ": " << fatal;
        // Exactly one of the two must happen. The file is not compared here, because a change in
        // the mime type or version can turn the entry into one that is left alone.
        EXPECT_EQ(g_preps + g_loads, 1) << i;
    }
}

/* Forty regions on eight workers: distinct solids, then forty unshared
 * copies of one solid racing for one key inside the process. */
TEST_F(CacheTest, EightWorkersStoreThenLoadManySolids)
{
    wt_comb_opts reg;
    reg.region = 1;
    std::vector<std::string> regions, copies;
    // Centred at 100, away from the forty others at 0 to 39, so its stored body and key match none
    // of theirs.
    ASSERT_EQ(wt_sphere(wdbp, "same", 100), 0);
    for (int i = 0; i < 40; i++) {
        std::string s = "s" + std::to_string(i);
        ASSERT_EQ(wt_sphere(wdbp, s.c_str(), i), 0);
        regions.push_back("r" + std::to_string(i));
        ASSERT_EQ(wt_comb(wdbp, regions.back().c_str(), ("l " + s).c_str(), reg), 0);
        copies.push_back("c" + std::to_string(i));
        ASSERT_EQ(wt_comb(wdbp, copies.back().c_str(), "l same", reg), 0);
    }
    // The pointers are collected only after both string vectors are complete, because growing a
    // vector may move its strings and leave earlier pointers dangling.
    std::vector<const char *> names, copy_names;
    for (const std::string &r : regions)
        names.push_back(r.c_str());
    for (const std::string &c : copies)
        copy_names.push_back(c.c_str());

    load(names, 8);
    EXPECT_EQ(g_preps, 40);
    EXPECT_EQ(entry_files(cache).size(), 40u);
    g_preps = 0;
    load(names, 8);
    EXPECT_EQ(g_preps, 0);
    // g_loads was not reset after the first load, so this also shows that the first load found
    // nothing to read.
    EXPECT_EQ(g_loads, 40);

    g_preps = 0;
    g_loads = 0;
    load(copy_names, 8, 1);
    // How the forty copies split between preparing and loading depends on timing; only the sum is
    // fixed. At least one must prepare, since no entry for this key exists beforehand.
    EXPECT_EQ(g_preps + g_loads, 40);
    EXPECT_GE(g_preps, 1);
    std::string key = expected_key(dbip, "same", nullptr);
    std::vector<std::string> ours;
    // Matches by prefix, so a leftover file named after the key with something appended would be
    // listed too and fail the comparison.
    for (const std::string &name : list_dir(cache + "/objects/" + key.substr(0, 2)))
        if (name.compare(0, key.size(), key) == 0)
            ours.push_back(name);
    EXPECT_EQ(ours, std::vector<std::string>{ key }); /* no temporary file left */
}

/* Two processes store the same key at once, many times over: each ends
 * with its solid prepared, one whole entry remains and no temporary
 * file is left behind. */
TEST_F(CacheTest, TwoProcessesStoringOneEntry)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    load({ "s" });
    std::string path = entry_files(cache).at(0);
    std::string whole = virer_read_file(path);
    std::string sub = path.substr(0, path.rfind('/'));
    for (int round = 0; round < 20; round++) {
        // Removed in every round, so both processes begin without an entry.
        ASSERT_EQ(unlink(path.c_str()), 0);
        g_preps = 0;
        g_loads = 0;
        // Serves as a starting gate: each child blocks in read until no process holds the write
        // end any more.
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t kids[2];
        for (pid_t &kid : kids) {
            kid = fork();
            ASSERT_GE(kid, 0);
            if (kid == 0) {
                char c;
                // Each child must close its inherited copy of the write end, or read would never
                // report end of file and the children would wait for ever.
                close(go[1]);
                if (read(go[0], &c, 1) != 0)
                    _exit(3);
                struct rt_i *rtip = rt_new_rti(dbip);
                // The counters were zeroed before the fork and each process has its own copy, so
                // every child checks just its own solid. Whether it prepared or loaded depends on
                // which one was faster.
                int ok = rt_gettree(rtip, "s") == 0 && g_preps + g_loads == 1;
                // _exit leaves at once without unwinding into the test framework; a child that ran
                // TearDown would delete the folder the other processes are still using.
                _exit(ok ? 0 : 1);
            }
        }
        close(go[0]);
        close(go[1]); /* both start now */
        for (pid_t kid : kids) {
            int status = 0;
            ASSERT_EQ(waitpid(kid, &status, 0), kid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << round;
        }
        EXPECT_EQ(list_dir(sub), std::vector<std::string>{ path.substr(path.rfind('/') + 1) })
            << round;
        // Whichever child stored last, the bytes must equal those of a single undisturbed store,
        // so a mixed or partly written file would show.
        EXPECT_EQ(virer_read_file(path), whole) << round;
    }
}

TEST_F(CacheTest, ReadOnlyLocationLoadsButNeverStores)
{
    ASSERT_EQ(wt_sphere(wdbp, "s", 0), 0);
    ASSERT_EQ(wt_sphere(wdbp, "t", 9), 0);
    load({ "s" });
    // Only objects loses its write permission, after "s" was stored. The existing entry can still
    // be reached and read.
    chmod((cache + "/objects").c_str(), 0500);
    g_preps = 0;
    load({ "s", "t" });
    EXPECT_EQ(g_preps, 1);
    EXPECT_EQ(g_loads, 1);
    EXPECT_NE(g_log.find("WARNING: ^ Location is READ-ONLY.\n"), std::string::npos);
    // "s" came from the cache and "t" was prepared, but the single entry shows that "t" was not
    // stored.
    EXPECT_EQ(entry_files(cache).size(), 1u);
}

} // namespace
