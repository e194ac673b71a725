/*
 * db_store_limit_test.cpp: stores through every store call of a version
 * 5 database that meet a file-size limit, as on a full disk: a write past
 * the limit is refused and one that reaches it is cut short.  With the
 * limit at every object and free-block boundary of a small database and
 * at every byte past its end, a store that fails returns a negative
 * result, the open database still reads every other object, and the
 * reopened file scans cleanly with the object in its old or new form.
 *
 * Version 4 files get the same sweep at every granule boundary.  The
 * limit is process-wide, so the limited stores of each call run in one
 * forked child, which raises its soft limit again after each store and
 * reports through a pipe.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <map>
#include <set>

#include "dbi_test_util.h"
#include "virer/binunif.h"
#include "virer/db5_update.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/wdb.h"

namespace {

/* A uniform binary object of unsigned bytes named name, exactly len bytes
 * long (len a multiple of 8), with the given attributes. */
dbi_bytes bytes_object(const char *name, size_t len, uint8_t fill,
                       const std::vector<std::pair<std::string, std::string>> &attrs = {})
{
    for (size_t b = 0; b <= len; b++) {
        dbi_bytes body(b);
        for (size_t i = 0; i < b; i++)
            body[i] = (uint8_t)(fill + i);
        dbi_bytes o =
            dbi_object(name, DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_8BITINT_U, attrs, body);
        if (o.size() == len)
            return o;
        if (o.size() > len)
            break;
    }
    ADD_FAILURE() << "no object of " << len << " bytes";
    return {};
}

/* The float uniform binary object of the report: 568 bytes. */
dbi_bytes floats_object(const char *name, size_t count)
{
    dbi_bytes body(count * 4);
    for (size_t i = 0; i < body.size(); i++)
        body[i] = (uint8_t)(i * 7 + 1);
    return dbi_object(name, DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_FLOAT, {}, body);
}

const char *const LONG_NOTE = "an attribute value long enough to move the object elsewhere";

/* header, _GLOBAL, u (568-byte floats), a, a 160-byte free block, b (with
 * attributes), c, big (long), a 24-byte free block, t. */
const dbi_bytes &image()
{
    static dbi_bytes img;
    if (img.empty()) {
        img = dbi_header();
        dbi_cat(img, dbi_global());
        dbi_cat(img, floats_object("u", 131));
        dbi_cat(img, bytes_object("a", 104, 1));
        dbi_cat(img, dbi_free_object(160));
        dbi_cat(img, bytes_object("b", 200, 2, { { "note", "kept" }, { "more", "attributes" } }));
        dbi_cat(img, bytes_object("c", 64, 3));
        dbi_cat(img, bytes_object("big", 9000, 4));
        dbi_cat(img, dbi_free_object(24));
        dbi_cat(img, bytes_object("t", 48, 5));
    }
    return img;
}

/* Start offsets of the objects of an image, and its end. */
std::vector<int64_t> object_starts(const dbi_bytes &img)
{
    std::vector<int64_t> v;
    size_t pos = 8;
    v.push_back(0);
    while (pos < img.size()) {
        v.push_back((int64_t)pos);
        struct db5_raw_internal raw;
        const uint8_t *next = db5_get_raw_internal_ptr(&raw, img.data() + pos, img.size() - pos);
        if (!next) {
            ADD_FAILURE() << "image does not parse at " << pos;
            break;
        }
        pos = (size_t)(next - img.data());
    }
    v.push_back((int64_t)img.size());
    return v;
}

/* ---- the stores ---- */

/* Read target, let edit change its uniform binary record, store it back
 * with rt_db_put_internal. */
int put_internal(struct db_i *d, const char *target, void (*edit)(struct rt_binunif_internal *))
{
    struct directory *dp = db_lookup(d, target, 0);
    if (!dp)
        return -99;
    struct rt_db_internal in;
    if (rt_db_get_internal(&in, dp, d, NULL, NULL) != ID_BINUNIF)
        return -98;
    edit((struct rt_binunif_internal *)in.idb_ptr);
    return rt_db_put_internal(dp, d, &in, NULL);
}

void resize(struct rt_binunif_internal *b, uint64_t count, uint8_t salt)
{
    size_t esize = rt_binunif_elem_size(b->type);
    uint8_t *data = (uint8_t *)ku_malloc(count * esize, "rt_binunif_internal data");
    for (size_t i = 0; i < count * esize; i++)
        data[i] = (uint8_t)(i * 13 + salt);
    if (b->data)
        ku_free(b->data, "binunif ifree");
    b->data = data;
    b->count = count;
}

void grow_floats_large(struct rt_binunif_internal *b)
{
    resize(b, 9165, 1);
} /* 36,680 bytes */
void grow_past_free(struct rt_binunif_internal *b)
{
    resize(b, 180, 2);
}
void grow_into_free(struct rt_binunif_internal *b)
{
    resize(b, b->count + 40, 3);
}
void shrink(struct rt_binunif_internal *b)
{
    resize(b, 40, 4);
}
void rewrite(struct rt_binunif_internal *b)
{
    resize(b, b->count, 5);
}
void shrink_long(struct rt_binunif_internal *b)
{
    resize(b, 16, 6);
}

int op_put_grow_large(struct db_i *d, const char *t)
{
    return put_internal(d, t, grow_floats_large);
}
int op_put_grow(struct db_i *d, const char *t)
{
    return put_internal(d, t, grow_past_free);
}
int op_put_grow_into_free(struct db_i *d, const char *t)
{
    return put_internal(d, t, grow_into_free);
}
int op_put_shrink(struct db_i *d, const char *t)
{
    return put_internal(d, t, shrink);
}
int op_put_rewrite(struct db_i *d, const char *t)
{
    return put_internal(d, t, rewrite);
}
int op_put_shrink_long(struct db_i *d, const char *t)
{
    return put_internal(d, t, shrink_long);
}

int op_put_new(struct db_i *d, const char *t)
{
    unsigned char minor = DB5_MINORTYPE_BINU_8BITINT_U;
    struct directory *dp = db_diradd(d, t, RT_DIR_PHONY_ADDR, 0, RT_DIR_NON_GEOM, &minor);
    if (!dp)
        return -99;
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    struct rt_binunif_internal *b =
        (struct rt_binunif_internal *)ku_calloc(1, sizeof(*b), "rt_binunif_internal");
    b->magic = RT_BINUNIF_INTERNAL_MAGIC;
    b->type = DB5_MINORTYPE_BINU_8BITINT_U;
    resize(b, 100, 7);
    in.idb_major_type = DB5_MAJORTYPE_BINUNIF;
    in.idb_type = DB5_MINORTYPE_BINU_8BITINT_U;
    in.idb_meth = &OBJ[ID_BINUNIF];
    in.idb_ptr = b;
    return rt_db_put_internal(dp, d, &in, NULL);
}

/* A disk handle on its own use of d, closed after one store. */
struct rt_wdb *disk_handle(struct db_i *d)
{
    return wdb_dbopen(db_clone(d, NULL), RT_WDB_TYPE_DB_DISK);
}

int closing(struct rt_wdb *w, int r)
{
    wdb_close(w);
    return r;
}

int op_wdb_put_internal_grow(struct db_i *d, const char *t)
{
    struct rt_wdb *w = disk_handle(d);
    struct rt_db_internal in;
    if (wdb_import(w, &in, t, NULL) != ID_BINUNIF)
        return closing(w, -98);
    resize((struct rt_binunif_internal *)in.idb_ptr, 200, 8);
    return closing(w, wdb_put_internal(w, t, &in, 1.0));
}

int op_wdb_export_new(struct db_i *d, const char *t)
{
    struct rt_ell_internal *e =
        (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "rt_ell_internal");
    e->magic = RT_ELL_INTERNAL_MAGIC;
    e->a[0] = 2;
    e->b[1] = 3;
    e->c[2] = 4;
    struct rt_wdb *w = disk_handle(d);
    return closing(w, wdb_export(w, t, e, ID_ELL, 1.0));
}

int op_wdb_export_external(struct db_i *d, const char *t, const dbi_bytes &obj)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_nbytes = obj.size();
    ext.ext_buf = (uint8_t *)ku_malloc(obj.size(), "wdb test object");
    memcpy(ext.ext_buf, obj.data(), obj.size());
    struct rt_wdb *w = disk_handle(d);
    int r =
        closing(w, wdb_export_external(w, &ext, t, RT_DIR_NON_GEOM, DB5_MINORTYPE_BINU_8BITINT_U));
    ku_free_external(&ext);
    return r;
}

int op_wdb_external_grow(struct db_i *d, const char *t)
{
    return op_wdb_export_external(d, t, bytes_object(t, 264, 9));
}
int op_wdb_external_new(struct db_i *d, const char *t)
{
    return op_wdb_export_external(d, t, bytes_object(t, 88, 10));
}

int op_update_grow(struct db_i *d, const char *t)
{
    struct directory *dp = db_lookup(d, t, 0);
    struct ku_attribute_value_set avs;
    ku_avs_init(&avs, 2, "store test");
    ku_avs_add(&avs, "note", LONG_NOTE);
    return db5_update_attributes(dp, &avs, d);
}

int op_update_one_in_place(struct db_i *d, const char *t)
{
    return db5_update_attribute(t, "note", "KEPT", d);
}

int op_replace_shrink(struct db_i *d, const char *t)
{
    struct directory *dp = db_lookup(d, t, 0);
    struct ku_attribute_value_set avs;
    ku_avs_init_empty(&avs);
    return db5_replace_attributes(dp, &avs, d);
}

int op_put_external_grow(struct db_i *d, const char *t)
{
    return dbi_store(d, t, bytes_object(t, 200, 11));
}

/* db5_realloc used as its callers once did: place, then write. */
int op_realloc_then_write(struct db_i *d, const char *t)
{
    struct directory *dp = db_lookup(d, t, 0);
    dbi_bytes obj = bytes_object(t, 232, 12);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_nbytes = obj.size();
    ext.ext_buf = obj.data();
    if (db5_realloc(d, dp, &ext) < 0)
        return -1;
    return db_write(d, obj.data(), obj.size(), dp->d_un.d_addr);
}

int op_delete(struct db_i *d, const char *t)
{
    struct directory *dp = db_lookup(d, t, 0);
    if (!dp || db_delete(d, dp) < 0)
        return -1;
    return db_dirdelete(d, dp);
}

struct StoreOp {
    const char *what;
    const char *target;
    int (*run)(struct db_i *, const char *);
    bool gone_after; /* the store removes the target */
};

const StoreOp OPS[] = {
    { "rt_db_put_internal grows 568 bytes of floats to 36680", "u", op_put_grow_large, false },
    { "rt_db_put_internal grows to the end", "a", op_put_grow, false },
    { "rt_db_put_internal grows into a free block", "a", op_put_grow_into_free, false },
    { "rt_db_put_internal shrinks", "b", op_put_shrink, false },
    { "rt_db_put_internal rewrites in place", "b", op_put_rewrite, false },
    { "rt_db_put_internal shrinks a long object", "big", op_put_shrink_long, false },
    { "rt_db_put_internal stores a new object", "n", op_put_new, false },
    { "wdb_put_internal grows", "c", op_wdb_put_internal_grow, false },
    { "wdb_export stores a new object", "e", op_wdb_export_new, false },
    { "wdb_export_external grows", "a", op_wdb_external_grow, false },
    { "wdb_export_external stores a new object", "x", op_wdb_external_new, false },
    { "db5_update_attributes grows", "c", op_update_grow, false },
    { "db5_update_attribute rewrites in place", "b", op_update_one_in_place, false },
    { "db5_replace_attributes shrinks", "b", op_replace_shrink, false },
    { "db_put_external grows", "t", op_put_external_grow, false },
    { "db5_realloc grows, then the caller writes", "t", op_realloc_then_write, false },
    { "db_delete releases", "c", op_delete, true },
};

/* ---- version 4 ---- */

const size_t GRANULE = 128;

dbi_bytes granule(char kind, const char *name = NULL)
{
    dbi_bytes g(GRANULE, 0);
    g[0] = (uint8_t)kind;
    if (name)
        memcpy(&g[2], name, strnlen(name, 16));
    return g;
}

/* A counted record: the 'N' head holding the number of granules after it
 * (big-endian at byte 20), then that many granules of data. */
dbi_bytes counted_record(const char *name, uint32_t more, uint8_t fill)
{
    dbi_bytes r = granule('N', name);
    r[20] = (uint8_t)(more >> 24);
    r[21] = (uint8_t)(more >> 16);
    r[22] = (uint8_t)(more >> 8);
    r[23] = (uint8_t)more;
    for (uint32_t i = 0; i < more; i++) {
        dbi_bytes g(GRANULE, (uint8_t)(fill + i));
        dbi_cat(r, g);
    }
    return r;
}

/* An ellipsoid record (host-order floats V, A, B, C). */
dbi_bytes ell_record(const char *name, float x)
{
    dbi_bytes g = granule('S', name);
    g[1] = 19;
    const float v[12] = { x, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3 };
    memcpy(&g[20], v, sizeof(v));
    return g;
}

/* ident, e (ellipsoid), n1 (3 granules), a hole of 2 free granules, n2
 * (1 granule), t. */
const dbi_bytes &image4()
{
    static dbi_bytes img;
    if (img.empty()) {
        img = granule('I');
        img[1] = 1; /* millimetres */
        img[2] = 'v';
        img[3] = '4';
        img[8] = 'T';
        dbi_cat(img, ell_record("e", 1));
        dbi_cat(img, counted_record("n1", 2, 0x10));
        for (int i = 0; i < 2; i++)
            dbi_cat(img, granule('F'));
        dbi_cat(img, counted_record("n2", 0, 0x20));
        dbi_cat(img, counted_record("t", 0, 0x30));
    }
    return img;
}

struct rt_ell_internal *new_ell(double x)
{
    struct rt_ell_internal *e =
        (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "rt_ell_internal");
    e->magic = RT_ELL_INTERNAL_MAGIC;
    e->v[0] = x;
    e->a[0] = 2;
    e->b[1] = 3;
    e->c[2] = 4;
    return e;
}

int op4_put_rewrite(struct db_i *d, const char *t)
{
    struct directory *dp = db_lookup(d, t, 0);
    struct rt_db_internal in;
    if (!dp || rt_db_get_internal(&in, dp, d, NULL, NULL) != ID_ELL)
        return -98;
    ((struct rt_ell_internal *)in.idb_ptr)->v[0] = 5;
    return rt_db_put_internal(dp, d, &in, NULL);
}

int op4_put_new(struct db_i *d, const char *t)
{
    struct directory *dp = db_diradd(d, t, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, NULL);
    if (!dp)
        return -99;
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    in.idb_major_type = DB5_MAJORTYPE_KORVID;
    in.idb_type = ID_ELL;
    in.idb_meth = &OBJ[ID_ELL];
    in.idb_ptr = new_ell(6);
    return rt_db_put_internal(dp, d, &in, NULL);
}

int op4_external(struct db_i *d, const char *t, const dbi_bytes &rec)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_nbytes = rec.size();
    ext.ext_buf = (uint8_t *)ku_malloc(rec.size(), "wdb test record");
    memcpy(ext.ext_buf, rec.data(), rec.size());
    struct rt_wdb *w = disk_handle(d);
    int r = closing(w, wdb_export_external(w, &ext, t, RT_DIR_SOLID, 0));
    ku_free_external(&ext);
    return r;
}

int op4_grow_to_end(struct db_i *d, const char *t)
{
    return op4_external(d, t, counted_record(t, 3, 0x40));
}
int op4_grow_into_hole(struct db_i *d, const char *t)
{
    return op4_external(d, t, counted_record(t, 1, 0x50));
}
int op4_shrink(struct db_i *d, const char *t)
{
    return op4_external(d, t, counted_record(t, 0, 0x60));
}
int op4_external_new(struct db_i *d, const char *t)
{
    return op4_external(d, t, counted_record(t, 1, 0x70));
}
int op4_export_new(struct db_i *d, const char *t)
{
    struct rt_wdb *w = disk_handle(d);
    return closing(w, wdb_export(w, t, new_ell(7), ID_ELL, 1.0));
}

const StoreOp OPS4[] = {
    { "v4 rt_db_put_internal rewrites in place", "e", op4_put_rewrite, false },
    { "v4 rt_db_put_internal stores a new object", "f", op4_put_new, false },
    { "v4 wdb_export_external grows to the end", "n1", op4_grow_to_end, false },
    { "v4 wdb_export_external grows into a hole", "n2", op4_grow_into_hole, false },
    { "v4 wdb_export_external shrinks", "n1", op4_shrink, false },
    { "v4 wdb_export_external stores a new object", "x", op4_external_new, false },
    { "v4 wdb_export stores a new object", "g", op4_export_new, false },
    { "v4 db_delete releases", "n2", op_delete, true },
};

/* ---- running a store under a limit ---- */

typedef std::map<std::string, dbi_bytes> snapshot_t;

/* Every object of the file at path; *clean: it opens read-write and scans. */
snapshot_t snapshot(const std::string &path, bool *clean)
{
    snapshot_t s;
    struct db_i *d = db_open(path.c_str(), "rw");
    *clean = d && db_dirbuild(d) == 0 && !d->dbi_read_only;
    if (d) {
        for (auto &n : dbi_names(d))
            s[n] = dbi_stored(d, n.c_str());
        db_close(d);
    }
    return s;
}

/* The target's stored form in d (empty: none) is old, new or neither. */
void classify(const dbi_bytes &now, bool present, const StoreOp &op, const snapshot_t &before,
              const snapshot_t &after, bool *is_old, bool *is_new)
{
    auto old = before.find(op.target);
    auto neu = after.find(op.target);
    *is_old = old == before.end() ? !present : (present && now == old->second);
    *is_new = neu == after.end() ? !present : (present && now == neu->second);
}

/* One store of op on a fresh copy of img at path under the file-size
 * limit; "" when all is well, else what went wrong.  *failed: the store
 * returned a negative result. */
std::string store_under_limit(const std::string &path, const dbi_bytes &img, const StoreOp &op,
                              rlim_t limit, const snapshot_t &before, const snapshot_t &after,
                              bool *failed)
{
    struct rlimit rl;
    if (!dbi_write_file(path, img) || getrlimit(RLIMIT_FSIZE, &rl) != 0)
        return "no scratch file";
    struct db_i *d = db_open(path.c_str(), "rw");
    if (!d || db_dirbuild(d) < 0)
        return "no database";
    struct rlimit lim = rl;
    lim.rlim_cur = limit;
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
        return "setrlimit failed";
    int r = op.run(d, op.target);
    (void)setrlimit(RLIMIT_FSIZE, &rl);
    *failed = r < 0;
    std::string fault;
    if (r > 0)
        fault += "positive result; ";
    /* The open database after the store. */
    for (auto &kv : before)
        if (kv.first != op.target && dbi_stored(d, kv.first.c_str()) != kv.second)
            fault += "open database lost " + kv.first + "; ";
    bool is_old, is_new;
    struct directory *dp = db_lookup(d, op.target, 0);
    dbi_bytes now = dbi_stored(d, op.target);
    classify(now, dp && !now.empty(), op, before, after, &is_old, &is_new);
    if (r < 0 ? !is_old : !is_new)
        fault += r < 0 ? "open database lost the old form; " : "open database lacks the new form; ";
    db_close(d);

    /* The file reopened. */
    bool clean = false;
    snapshot_t reopened = snapshot(path, &clean);
    if (!clean)
        fault += "the file no longer scans; ";
    for (auto &kv : before) {
        if (kv.first == op.target)
            continue;
        auto it = reopened.find(kv.first);
        if (it == reopened.end() || it->second != kv.second)
            fault += "file lost " + kv.first + "; ";
    }
    auto it = reopened.find(op.target);
    classify(it == reopened.end() ? dbi_bytes() : it->second, it != reopened.end(), op, before,
             after, &is_old, &is_new);
    if (r < 0 ? !(is_old || is_new) : !is_new)
        fault += r < 0 ? "file holds neither form; " : "file lacks the new form; ";
    if (reopened.size() > before.size() + 1)
        fault += "duplicate left behind; ";
    return fault;
}

/* In a child: every limit in turn; faults and the counts go to out. */
void sweep_child(int out, const std::string &path, const dbi_bytes &img, const StoreOp &op,
                 const std::vector<rlim_t> &limits, const snapshot_t &before,
                 const snapshot_t &after)
{
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0)
        dup2(devnull, 2);
    signal(SIGXFSZ, SIG_IGN);
    std::string report;
    std::set<std::string> seen; /* each kind of fault once, at its first limit */
    int failures = 0, successes = 0;
    for (rlim_t limit : limits) {
        bool failed = false;
        std::string fault = store_under_limit(path, img, op, limit, before, after, &failed);
        failures += failed;
        successes += !failed;
        if (!fault.empty() && seen.insert(fault).second)
            report += "limit " + std::to_string((unsigned long long)limit) +
                      (failed ? " (failed): " : ": ") + fault + "\n";
    }
    report +=
        "failures " + std::to_string(failures) + " successes " + std::to_string(successes) + "\n";
    size_t done = 0;
    while (done < report.size()) {
        ssize_t n = write(out, report.data() + done, report.size() - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
}

/* Limits: each object and free-block start of the file before and after
 * the store and a few bytes into its head, and each byte from the end of
 * the file to past its end after the store (sampled when that is long). */
std::vector<int64_t> granule_starts(const dbi_bytes &img)
{
    std::vector<int64_t> v;
    for (size_t off = 0; off <= img.size(); off += GRANULE)
        v.push_back((int64_t)off);
    return v;
}

std::vector<rlim_t> limits_for(const dbi_bytes &img, const dbi_bytes &final_img, int version)
{
    std::vector<rlim_t> v;
    for (const dbi_bytes *f : { &img, &final_img }) {
        std::vector<int64_t> starts = version == 4 ? granule_starts(*f) : object_starts(*f);
        for (size_t i = 0; i < starts.size(); i++) {
            int64_t s = starts[i];
            for (int64_t k : { 0, 1, 3, 7, 8, 9, 16, 17 })
                if (s + k <= (int64_t)f->size())
                    v.push_back((rlim_t)(s + k));
            if (i + 1 < starts.size()) { /* inside the body, and on the closing magic */
                v.push_back((rlim_t)((s + starts[i + 1]) / 2));
                v.push_back((rlim_t)(starts[i + 1] - 1));
            }
        }
    }
    int64_t end = std::max<int64_t>((int64_t)final_img.size(), (int64_t)img.size()) + 8;
    int64_t span = end - (int64_t)img.size();
    for (int64_t off = 1; off <= span; off++) {
        bool near_edge = off <= 96 || span - off <= 96;
        if (span <= 2048 || near_edge || off % 509 == 0)
            v.push_back((rlim_t)((int64_t)img.size() + off));
    }
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

/* Every limit for one store op on the file image img. */
void sweep(const StoreOp &op, const dbi_bytes &img, int version, size_t objects)
{
    dbi_tmpdir tmp;
    const std::string path = tmp / "t.g";
    ASSERT_TRUE(dbi_write_file(path, img));
    bool clean = false;
    const snapshot_t before = snapshot(path, &clean);
    ASSERT_TRUE(clean);
    ASSERT_EQ(before.size(), objects);

    /* The new form: the same store without a limit. */
    snapshot_t after;
    dbi_bytes final_img;
    {
        struct db_i *d = db_open(path.c_str(), "rw");
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(db_dirbuild(d), 0);
        ASSERT_EQ(op.run(d, op.target), 0) << op.what;
        db_close(d);
        final_img = dbi_read_file(path);
        after = snapshot(path, &clean);
        ASSERT_TRUE(clean) << op.what;
        ASSERT_EQ(after.count(op.target), op.gone_after ? 0u : 1u) << op.what;
        if (!op.gone_after && before.count(op.target))
            ASSERT_NE(after.at(op.target), before.at(op.target)) << op.what;
    }

    /* The limit is process-wide: the limited stores run in a child. */
    std::vector<rlim_t> limits = limits_for(img, final_img, version);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(NULL);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        sweep_child(fds[1], path, img, op, limits, before, after);
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0)
        report.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << op.what << ": the sweep died\n"
                                                               << report;
    size_t last = report.rfind("failures ");
    ASSERT_NE(last, std::string::npos) << op.what << ": no counts\n" << report;
    EXPECT_EQ(report.substr(0, last), "") << op.what;
    int failures = -1, successes = -1;
    ASSERT_EQ(sscanf(report.c_str() + last, "failures %d successes %d", &failures, &successes), 2);
    EXPECT_EQ((size_t)(failures + successes), limits.size()) << op.what;
    EXPECT_GT(failures, 0) << op.what << ": no limit made the store fail";
    EXPECT_GT(successes, 0) << op.what << ": no limit let the store succeed";
}

struct StoreLimit : ::testing::TestWithParam<int> {};

TEST_P(StoreLimit, FailedStoreKeepsTheFileWholeAndTheObjectOldOrNew)
{
    sweep(OPS[GetParam()], image(), 5, 7);
}

INSTANTIATE_TEST_SUITE_P(EveryStoreCall, StoreLimit,
                         ::testing::Range(0, (int)(sizeof(OPS) / sizeof(OPS[0]))));

struct StoreLimit4 : ::testing::TestWithParam<int> {};

TEST_P(StoreLimit4, FailedStoreKeepsTheFileWholeAndTheObjectOldOrNew)
{
    sweep(OPS4[GetParam()], image4(), 4, 4);
}

INSTANTIATE_TEST_SUITE_P(EveryStoreCall, StoreLimit4,
                         ::testing::Range(0, (int)(sizeof(OPS4) / sizeof(OPS4[0]))));

} // namespace
