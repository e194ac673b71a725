/*
 * db_import.cpp: libFuzzer target for database images.  The first input
 * byte chooses how the rest is laid out (as is, behind a version 5 file
 * header, or behind a version 4 ident record); the image is opened from a
 * scratch file, mapped read-only and then read-write, its directory built,
 * and every object read through its row of OBJ, described, exported, read
 * back from the exported bytes and exported again: what the library
 * wrote it must read and write again, and the second writing must give
 * the same bytes or, where a stored number moved by rounding, read back
 * to the same text (a B-rep body, whose header carries the time it was
 * written, must list the same).  A mismatch or any fatal error aborts,
 * so the fuzzer reports it.
 */
#include <ctype.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/vls.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_textlog.h"
#include "virer/primitives/brep.h"

namespace {

int quiet(void *, const char *)
{
    return 0;
}

/* A fatal error aborts at once, so the fuzzer reports it with its stack:
 * bytes from a file must never reach it.  (The debug word stays clear:
 * its core-dump bit would also turn checks that only report into fatal
 * errors.) */
int fuzz_bomb(void *, const char *)
{
    abort();
}

/* A failed check names the row and the object, then aborts. */
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "check failed: %s (%s object \"%s\")\n", #cond, ip->idb_meth->ft_name, \
                    name);                                                                         \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

/* Text operations of the row, as an editor would call them: the text. */
std::string text_ops(const struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = ip->idb_meth;
    struct ku_vls s = KU_VLS_INIT_ZERO;

    if (ftp->ft_describe)
        ftp->ft_describe(&s, ip, 1, 1.0);
    if (ftp->ft_get)
        ftp->ft_get(&s, ip, NULL);
    std::string text = ku_vls_addr(&s);
    ku_vls_free(&s);
    return text;
}

/* Whether a number starts at s[i] (not inside a word such as r1). */
bool number_at(const std::string &s, size_t i)
{
    if (i > 0 && (isalnum((unsigned char)s[i - 1]) || s[i - 1] == '_' || s[i - 1] == '.'))
        return false;
    if (isdigit((unsigned char)s[i]))
        return true;
    return (s[i] == '-' || s[i] == '+' || s[i] == '.') && i + 1 < s.size() &&
           (isdigit((unsigned char)s[i + 1]) || s[i + 1] == '.');
}

/* Largest finite magnitude among the numbers of s. */
double text_scale(const std::string &s)
{
    double m = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (!number_at(s, i))
            continue;
        char *end;
        double x = strtod(s.c_str() + i, &end);
        if (isfinite(x) && fabs(x) > m)
            m = fabs(x);
        i = (size_t)(end - s.c_str());
    }
    return m;
}

/* Whether two texts agree but for numbers within tol of each other
 * (relative to the larger, or to the texts' largest number): stored
 * floats and printed digits round, so a value read back from its own
 * writing may move in its last place. */
bool close_texts(const std::string &a, const std::string &b, double tol)
{
    const double scale = fmax(text_scale(a), text_scale(b));
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (number_at(a, i) && number_at(b, j)) {
            char *ea, *eb;
            double x = strtod(a.c_str() + i, &ea), y = strtod(b.c_str() + j, &eb);
            i = (size_t)(ea - a.c_str());
            j = (size_t)(eb - b.c_str());
            if (x == y || (isnan(x) && isnan(y)))
                continue;
            double d = fabs(x - y);
            if (!(d <= tol * fmax(fabs(x), fabs(y)) || d <= tol * scale))
                return false;
            continue;
        }
        if (a[i] != b[j])
            return false;
        i++;
        j++;
    }
    return i == a.size() && j == b.size();
}

/* ip exported in the database's version; 0 on success. */
int export_of(struct ku_external *ext, const struct rt_db_internal *ip, struct db_i *dbip,
              const char *name)
{
    if (dbip->dbi_version == 5)
        return rt_db_cvt_to_external5(ext, name, ip, 1.0, dbip, NULL, ip->idb_major_type);
    const struct rt_functab *ftp = ip->idb_meth;
    if (!ftp->ft_export4)
        return -1;
    return ftp->ft_export4(ext, ip, 1.0, dbip, NULL);
}

/* ext read back into back; 0 on success. */
int import_of(struct rt_db_internal *back, const struct ku_external *ext,
              const struct rt_functab *ftp, struct db_i *dbip, const char *name)
{
    if (dbip->dbi_version == 5)
        return rt_db_external5_to_internal5(back, ext, name, dbip, NULL, NULL) >= 0 ? 0 : -1;
    if (ftp->ft_import4(back, ext, NULL, dbip, NULL) != 0)
        return -1;
    back->idb_meth = ftp;
    return 0;
}

std::string brep_listing(const struct rt_db_internal *ip)
{
    const struct rt_brep_internal *bip = (const struct rt_brep_internal *)ip->idb_ptr;
    if (!bip->brep)
        return "";
    kon::ON_wString w;
    kon::ON_TextLog log(w);
    bip->brep->Dump(log);
    return kon::ON_String(w).Array();
}

bool same_bytes(const struct ku_external &a, const struct ku_external &b)
{
    return a.ext_nbytes == b.ext_nbytes &&
           (a.ext_nbytes == 0 || memcmp(a.ext_buf, b.ext_buf, (size_t)a.ext_nbytes) == 0);
}

/* What was written from the object read back (again) must say what the
 * first writing (ext, read back as back) said: the same bytes or, where a
 * stored number moved by rounding, the same text once read.  (The texts
 * of back and of the object in the file may differ: a writer may put a
 * value the reader derives, such as a torus's in-plane axes, in a form of
 * its own.)  Told on stderr when not. */
void check_same(const struct rt_db_internal *ip, const struct rt_db_internal *back,
                const struct ku_external &ext, const struct ku_external &again, struct db_i *dbip,
                const char *name)
{
    if (ip->idb_type == ID_BREP && ip->idb_major_type == 1) {
        /* the body's header carries the time it was written */
        FUZZ_CHECK(brep_listing(back) == brep_listing(ip));
        return;
    }
    if (same_bytes(ext, again))
        return;
    struct rt_db_internal back2;
    rt_db_internal_init(&back2);
    FUZZ_CHECK(import_of(&back2, &again, ip->idb_meth, dbip, name) == 0);
    std::string first = text_ops(back), second = text_ops(&back2);
    rt_db_free_internal(&back2);
    if (close_texts(first, second, 1e-5))
        return;
    fprintf(stderr, "%s object \"%s\" reads back otherwise:\n%.3000s\n-- then --\n%.3000s\n",
            ip->idb_meth->ft_name, name, first.c_str(), second.c_str());
    FUZZ_CHECK(!"object read back equals the object written");
}

/* Export ip, import the exported bytes, and export those again: both
 * writings must agree. */
void round_trip(struct rt_db_internal *ip, struct db_i *dbip, const char *name)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO, again = KU_EXTERNAL_INIT_ZERO;
    struct rt_db_internal back;
    const struct rt_functab *ftp = ip->idb_meth;

    rt_db_internal_init(&back);
    if (export_of(&ext, ip, dbip, name) != 0) {
        ku_free_external(&ext);
        return;
    }
    /* Records are written in this machine's byte order: those of a file
     * of the other order come back through a reader told so. */
    const int version = dbip->dbi_version;
    if (version < 0)
        dbip->dbi_version = -version;
    FUZZ_CHECK(import_of(&back, &ext, ftp, dbip, name) == 0);
    FUZZ_CHECK(back.idb_type == ip->idb_type);
    FUZZ_CHECK(export_of(&again, &back, dbip, name) == 0);
    check_same(ip, &back, ext, again, dbip, name);
    dbip->dbi_version = version;
    rt_db_free_internal(&back);
    ku_free_external(&again);
    ku_free_external(&ext);
}

void import_all(struct db_i *dbip)
{
    for (int i = 0; i < RT_DBNHASH; i++) {
        for (struct directory *dp = dbip->dbi_dirhash[i]; dp; dp = dp->d_next) {
            struct rt_db_internal in;
            if (rt_db_get_internal(&in, dp, dbip, NULL, NULL) < 0)
                continue;
            text_ops(&in);
            round_trip(&in, dbip, dp->d_namep);
            rt_db_free_internal(&in);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ku_hook_add(&ku_bomb_hooks, fuzz_bomb, NULL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint8_t v5_header[8] = { 0x76, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35 };
    static std::string path;
    if (path.empty()) {
        /* KORVID_FUZZ_LOG=1 keeps the library's messages, to see why a
         * kept input fails */
        if (!getenv("KORVID_FUZZ_LOG"))
            ku_log_add_hook(quiet, NULL);
        unsetenv("VIRER_V4FLIP");
        const char *dir = getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/korvid_fuzz_db_" +
               std::to_string(getpid()) + ".g";
    }
    if (size < 1 || size > 65536)
        return 0;

    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    if (data[0] % 3 == 1) {
        fwrite(v5_header, 1, sizeof(v5_header), fp);
    } else if (data[0] % 3 == 2) {
        uint8_t ident[128] = { 'I', 1, 'v', '4', 0, 0, 0, 0, 'f', 'u', 'z', 'z' };
        fwrite(ident, 1, sizeof(ident), fp);
    }
    if (size > 1)
        fwrite(data + 1, 1, size - 1, fp);
    fclose(fp);

    /* mapped read-only first: the read-write build may add _GLOBAL */
    for (const char *mode : { "r", "rw" }) {
        struct db_i *dbip = db_open(path.c_str(), mode);
        if (dbip) {
            if (db_dirbuild(dbip) == 0)
                import_all(dbip);
            db_close(dbip);
        }
    }
    unlink(path.c_str());
    return 0;
}
