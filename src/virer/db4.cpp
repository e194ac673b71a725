/*
 * db4.cpp: version 4 files: number conversions of version 4 records, the
 * units codes, the ident record, the scan that finds every object, the
 * directory handler and the detection of files of the other byte order.
 *
 * Invariant: the scan reads whole granules at granule-aligned offsets and
 * every count it takes from a record is bounded by the granules the file
 * still holds, so a damaged record can neither stall the scan nor move it
 * backwards.  Nothing read from the file is ever fatal.
 */
#include "virer/db4.h"

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/sem.h"
#include "ku/str.h"
#include "ku/text.h"
#include "kn/mat.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/debug.h"
#include "virer/directory.h"
#include "virer/mater.h"
#include "db_stream.h"

// Reads and writes the granule records of a version 4 database. db_scan is the centre: it walks
// the records in file order, extends each object over the granules that belong to it and hands
// name, address, length and flags to a handler. db_diradd4 is the handler that fills the
// directory, and db4_check_comb is the one db_v4_flipped uses to judge byte order from member
// matrices. Both routes share the state in db_i: the image or stream to read, the end offset,
// title, units and free map. The sign of dbi_version selects the byte order for the signed shorts
// the scan decodes.
#define DB4_DEBUG (rt_debug & RT_DEBUG_DB)

/* ---- numbers ---- */

static float v4_float(const unsigned char *p, int flip)
{
    unsigned char b[4];
    float f;

    // The bytes are put in order before they are viewed as a float, so a swapped pattern never
    // passes through a floating-point register. Copying through b also lets p have any alignment.
    if (flip) {
        b[0] = p[3];
        b[1] = p[2];
        b[2] = p[1];
        b[3] = p[0];
    } else {
        memcpy(b, p, 4);
    }
    memcpy(&f, b, 4);
    return f;
}

double v4_flip_float(const unsigned char *f)
{
    return (double)v4_float(f, 1);
}

// count is in points, not floats: each point takes 12 bytes of in and three elements of out, so 2
// points read 24 bytes and fill out[0] to out[5].
void v4_points_from_disk(fastf_t *out, const unsigned char *in, size_t count, int flip)
{
    size_t i;

    for (i = 0; i < count * 3; i++)
        out[i] = (fastf_t)v4_float(in + 4 * i, flip);
}

void v4_mat_from_disk(fastf_t *out, const unsigned char *in, int flip)
{
    int i;

    for (i = 0; i < 16; i++)
        out[i] = (fastf_t)v4_float(in + 4 * i, flip);
}

// Writes in the host's byte order only and narrows each element to float precision. There is no
// flip argument to match v4_mat_from_disk, so the result suits only a file that is not flipped.
void v4_mat_to_disk(unsigned char *out, const fastf_t *in)
{
    int i;

    for (i = 0; i < 16; i++) {
        float f = (float)in[i];
        memcpy(out + 4 * i, &f, 4);
    }
}

uint16_t v4_flip_short(uint16_t s)
{
    // The shift works on a promoted int and the cast drops the surplus high byte: 0x1234 gives
    // 0x123400 | 0x12, which is cut to 0x3412.
    return (uint16_t)((s << 8) | (s >> 8));
}

// The swap is done on the unsigned form, since a right shift of a negative short would smear its
// sign bit. With flip set, a value loaded as 0xFEFF becomes 0xFFFE and is returned as -2.
int16_t v4_get_short(const unsigned char *p, int flip)
{
    uint16_t u;
    int16_t s;

    memcpy(&u, p, 2);
    if (flip)
        u = v4_flip_short(u);
    memcpy(&s, &u, 2);
    return s;
}

uint32_t v4_get_be32(const unsigned char *p)
{
    // The casts keep a first byte of 0x80 or more from being shifted into the sign bit of an int.
    // Bytes 00 00 01 02 give 258 on either kind of host, so no flip argument is needed.
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

int db4_dbi_flipped(const struct db_i *dbip)
{
    // A negative version number marks a file of the other byte order; a null dbip counts as not
    // flipped.
    return dbip && dbip->dbi_version < 0;
}

/* ---- units ---- */

int db_units_code(const char *name)
{
    static const struct {
        const char *name;
        int code;
    } names[] = {
        { "mm", 1 },    { "millimeters", 1 }, { "um", 6 },   { "micrometers", 6 },
        { "cm", 2 },    { "centimeters", 2 }, { "m", 3 },    { "meters", 3 },
        { "km", 7 },    { "kilometers", 7 },  { "in", 4 },   { "inches", 4 },
        { "inch", 4 },  { "ft", 5 },          { "feet", 5 }, { "foot", 5 },
        { "yd", 8 },    { "yards", 8 },       { "yard", 8 }, { "mi", 9 },
        { "miles", 9 }, { "mile", 9 },
    };
    size_t i;

    // Three outcomes matter to callers: 0 for no name at all, a positive code for a listed name,
    // and -1 for a name that has no code. The match is exact and case-sensitive.
    if (!name)
        return 0;
    for (i = 0; i < sizeof(names) / sizeof(names[0]); i++)
        if (strcmp(name, names[i].name) == 0)
            return names[i].code;
    return -1;
}

// Inverse of db_units_code: code 4 gives 25.4 mm to the inch. Code 1 and every unlisted code give
// 1.0, so the result is never zero and db4_ident can divide by it.
double db4_units_mm(int code)
{
    switch (code) {
    case 2: return 10.0;
    case 3: return 1000.0;
    case 4: return 25.4;
    case 5: return 304.8;
    case 6: return 0.001;
    case 7: return 1000000.0;
    case 8: return 914.4;
    case 9: return 1609344.0;
    default: return 1.0;
    }
}

/* ---- ident record ---- */

/* Fill rec as an ident granule. */
static void db4_make_ident(unsigned char rec[DB4_GRANULE], const char *title, int code)
{
    size_t n = title ? strlen(title) : 0;

    memset(rec, 0, DB4_GRANULE);
    rec[0] = ID_IDENT;
    rec[1] = (unsigned char)code;
    rec[2] = 'v';
    rec[3] = '4';
    // One byte of the title field stays zero from the memset, so a title cut to fit is still
    // terminated.
    if (n > DB4_TITLE_SIZE - 1)
        n = DB4_TITLE_SIZE - 1;
    if (n)
        memcpy(rec + 8, title, n);
}

int db_fwrite_ident(FILE *fp, const char *title, double local2mm)
{
    unsigned char rec[DB4_GRANULE];
    int code = db_units_code(ku_units_string(local2mm));

    if (DB4_DEBUG)
        ku_log("db_fwrite_ident(%p, '%s', %g) code=%d\n", (void *)fp, title ? title : "", local2mm,
               code);
    if (!fp)
        return -1;
    // Both "no name" (0) and "no code" (-1) fall back to 1, millimetres. Unlike db4_update_ident,
    // this happens without a message to the user.
    db4_make_ident(rec, title, code > 0 ? code : 1);
    if (fwrite(rec, 1, DB4_GRANULE, fp) != DB4_GRANULE)
        return -1;
    return 0;
}

int db4_update_ident(struct db_i *dbip, const char *title, double local2mm)
{
    struct directory dir;
    unsigned char rec[DB4_GRANULE];
    int code;

    RT_CK_DBI(dbip);
    if (!title)
        title = "";
    if (DB4_DEBUG)
        ku_log("db_update_ident(%p, '%s', %g)\n", (void *)dbip, title, local2mm);
    // Version 0 and the negative versions of flipped files are refused, and the database is marked
    // read-only as well as the call failing.
    if (dbip->dbi_version <= 0) {
        ku_log("Invalid geometry database write request encountered.\n"
               "Converting to READ-ONLY mode.\n");
        dbip->dbi_read_only = 1;
        return -1;
    }
    // The scan never passes the ident record to its handler, so no directory entry comes from it.
    // This temporary one describes granule 0, one granule long, so that db_get and db_put can
    // address it.
    memset(&dir, 0, sizeof(dir));
    dir.d_magic = RT_DIR_MAGIC;
    dir.d_namep = (char *)"/IDENT/";
    dir.d_un.d_addr = 0;
    dir.d_len = 1;
    if (db_get(dbip, &dir, rec, 0, 1) < 0 || rec[0] != ID_IDENT) {
        ku_log("db_update_ident() corrupted database header!\n");
        dbip->dbi_read_only = 1;
        return -1;
    }
    // The whole field is cleared first, or the tail of a longer old title would survive behind a
    // shorter new one. Apart from title and units code, the record goes back as it was read.
    memset(rec + 8, 0, DB4_TITLE_SIZE);
    {
        size_t n = strlen(title);
        if (n > DB4_TITLE_SIZE - 1)
            n = DB4_TITLE_SIZE - 1;
        memcpy(rec + 8, title, n);
    }
    if (dbip->dbi_title)
        ku_free(dbip->dbi_title, "dbi_title");
    dbip->dbi_title = ku_strdup(title, "dbi_title");

    code = db_units_code(ku_units_string(local2mm));
    if (code < 0) {
        ku_log("db_update_ident(): Due to a restriction in previous versions of the Korvid "
               "database format, your\nediting units %g will not be remembered on your next "
               "editing session.\nThis will not harm the integrity of your database.\nYou may "
               "wish to consider upgrading your database using \"vormend\".\n",
               local2mm);
        code = 1;
    }
    rec[1] = (unsigned char)code;
    return db_put(dbip, &dir, rec, 0, 1);
}

/* ---- scan ---- */

/* One granule at byte offset pos: 1 read, 0 end of file or error. */
static int db4_read_granule(struct db_i *dbip, unsigned char rec[DB4_GRANULE], int64_t pos)
{
    int64_t got;

    // The image is used only when dbi_eof holds its length; a negative dbi_eof sends the read to
    // the stream. A partial granule at the end counts as end of file on both paths.
    if (dbip->dbi_image && dbip->dbi_eof >= 0) {
        if (pos + DB4_GRANULE > dbip->dbi_eof)
            return 0;
        memcpy(rec, dbip->dbi_image + pos, DB4_GRANULE);
        return 1;
    }
    ku_semaphore_acquire((unsigned)KU_SEM_SYSCALL);
    got = db_stream_pread(dbip->dbi_fp, rec, DB4_GRANULE, pos);
    ku_semaphore_release((unsigned)KU_SEM_SYSCALL);
    return got == DB4_GRANULE;
}

/* Whole granules from pos to the end of the file. */
static uint64_t db4_granules_left(struct db_i *dbip, int64_t pos)
{
    int64_t size;

    if (dbip->dbi_image && dbip->dbi_eof >= 0) {
        size = dbip->dbi_eof;
    } else {
        ku_semaphore_acquire((unsigned)KU_SEM_SYSCALL);
        size = db_stream_size(dbip->dbi_fp);
        ku_semaphore_release((unsigned)KU_SEM_SYSCALL);
    }
    // Covers a position at or past the end and also a negative size, either of which would turn
    // into a huge count in the unsigned division below. The division drops a trailing partial
    // granule.
    if (size <= pos)
        return 0;
    return (uint64_t)(size - pos) / DB4_GRANULE;
}

/* Data granules of a B-spline surface record, never negative. */
static uint64_t db4_bsurf_granules(const struct db_i *dbip, const unsigned char rec[DB4_GRANULE],
                                   int64_t pos)
{
    int flip = db4_dbi_flipped(dbip);
    // Two signed shorts are added as long, so the sum cannot overflow. Only the sum is checked: 5
    // and -2 give 3 granules, while 2 and -5 give -3 and are taken as 0.
    long n = (long)v4_get_short(rec + 16, flip) + (long)v4_get_short(rec + 18, flip);

    if (n < 0) {
        ku_log("db_scan: B-spline surface at addr=%jd claims %ld data granules, taken as 0\n",
               (intmax_t)pos, n);
        return 0;
    }
    return (uint64_t)n;
}

/* Granules after the record of a counted kind, from its big-endian field. */
static int db4_count_offset(int kind)
{
    // The offsets are byte positions in the record. db_scan adds the result to rec unchecked, so a
    // kind added to its counted cases needs an entry here too; -1 would point before the record.
    switch (kind) {
    case ID_NMG_REC: return 20;
    case ID_BOT_REC: return 18;
    case ID_ARBN_REC: return 22;
    case ID_PIPE_REC: return 22;
    case ID_SKETCH_REC: return 98;
    case ID_EXTR_REC: return 118;
    default: return -1;
    }
}

static void db4_ident(struct db_i *dbip, const unsigned char rec[DB4_GRANULE])
{
    char version[7], title[DB4_TITLE_SIZE + 1];
    double mm;

    memcpy(version, rec + 2, 6);
    version[6] = '\0';
    if (strcmp(version, "v4") != 0)
        ku_log("db_scan WARNING: File is Version %s, Program is version %s\n", version, "v4");
    // The first ident record wins: once a title is set, a later ident changes neither title nor
    // units.
    if (dbip->dbi_title)
        return;
    memcpy(title, rec + 8, DB4_TITLE_SIZE);
    title[DB4_TITLE_SIZE] = '\0';
    dbip->dbi_title = ku_strdup(title, "dbi_title");
    mm = db4_units_mm(rec[1]);
    dbip->dbi_local2mm = mm;
    dbip->dbi_mm2local = 1.0 / mm;
}

/* Extend an object over the following granules of kind cont; returns the
 * granules taken and leaves *posp after them. */
static uint64_t db4_take_following(struct db_i *dbip, int cont, int64_t *posp)
{
    unsigned char rec[DB4_GRANULE];
    uint64_t n = 0;

    // The granule that ends the run is read but not consumed: *posp still points at it, and
    // db_scan reads it again as the next record.
    while (db4_read_granule(dbip, rec, *posp) && rec[0] == cont) {
        n++;
        *posp += DB4_GRANULE;
    }
    return n;
}

/* The B-spline solid: each following surface record and its data. */
static uint64_t db4_take_bsurfs(struct db_i *dbip, int64_t *posp)
{
    unsigned char rec[DB4_GRANULE];
    uint64_t n = 0;

    while (db4_read_granule(dbip, rec, *posp) && rec[0] == ID_BSURF) {
        uint64_t data = db4_bsurf_granules(dbip, rec, *posp), left;
        *posp += DB4_GRANULE;
        // Measured after stepping over the surface record, so the record itself is not counted as
        // room for its data. A surface claiming 5 data granules with 4 left takes 4 and adds 5 to
        // n.
        left = db4_granules_left(dbip, *posp);
        if (data > left)
            data = left;
        n += 1 + data;
        *posp += (int64_t)(data * DB4_GRANULE);
    }
    return n;
}

// Returns -1 only when there is nothing to read or the first record is not an ident; otherwise it
// runs to the end and returns 0. Damaged records are logged and skipped, and the handler's return
// value is ignored. Within each pass the cases keep extent equal to the granules between addr and
// pos, so a new record kind must advance both together.
int db_scan(struct db_i *dbip, db_scan_handler_t handler, int do_old_matter, void *client_data)
{
    unsigned char rec[DB4_GRANULE];
    int64_t pos = 0;
    uint64_t total = 0;

    RT_CK_DBI(dbip);
    if (DB4_DEBUG)
        ku_log("db_scan(%p, %lx)\n", (void *)dbip, (unsigned long)(uintptr_t)handler);
    if (!dbip->dbi_fp && !dbip->dbi_image)
        return -1;
    if (!db4_read_granule(dbip, rec, 0) || rec[0] != ID_IDENT) {
        ku_log("db_scan ERROR:  File is lacking a proper QELT database header\n");
        return -1;
    }
    for (;;) {
        int64_t addr = pos;
        uint64_t extent = 1;
        int flags = 0, call = 0;
        char name[DB4_NAMESIZE + 1];

        if (!db4_read_granule(dbip, rec, pos)) {
            // dbi_nobj receives the number of granules scanned, not of objects, and dbi_eof the
            // offset just after the last whole granule.
            dbip->dbi_nobj = total;
            dbip->dbi_eof = pos;
            return 0;
        }
        pos += DB4_GRANULE;
        if (DB4_DEBUG)
            ku_log("db_scan %jd %c (0%o)\n", (intmax_t)addr, rec[0], rec[0]);
        // Copied for every kind of record, but used only by the cases that set call. The added
        // terminator matters because a name may fill the whole field.
        memcpy(name, rec + 2, DB4_NAMESIZE);
        name[DB4_NAMESIZE] = '\0';

        switch (rec[0]) {
        case ID_ARS_A:
            extent += db4_take_following(dbip, ID_ARS_B, &pos);
            flags = RT_DIR_SOLID;
            call = 1;
            break;
        case ID_ARS_B: ku_log("db_scan ERROR: Unattached ARS 'B' record\n"); break;
        case ID_COMB:
            extent += db4_take_following(dbip, ID_MEMB, &pos);
            flags = RT_DIR_COMB;
            if (rec[1] == 'R' || rec[1] == 'P' || rec[1] == 'V')
                flags |= RT_DIR_REGION;
            call = 1;
            break;
        case ID_MEMB: ku_log("db_scan ERROR: Unattached combination MEMBER record\n"); break;
        case ID_P_HEAD:
            extent += db4_take_following(dbip, ID_P_DATA, &pos);
            flags = RT_DIR_SOLID;
            call = 1;
            break;
        case ID_P_DATA: ku_log("db_scan ERROR: Unattached P_DATA record\n"); break;
        case ID_BSOLID:
            extent += db4_take_bsurfs(dbip, &pos);
            flags = RT_DIR_SOLID;
            call = 1;
            break;
        case ID_BSURF: {
            // Even without its solid, the surface's data must be stepped over, or its raw numbers
            // would be taken for record kinds.
            uint64_t data = db4_bsurf_granules(dbip, rec, addr), left;
            ku_log("db_scan ERROR: Unattached B-spline surface record\n");
            left = db4_granules_left(dbip, pos);
            if (data > left)
                data = left;
            extent += data;
            pos += (int64_t)(data * DB4_GRANULE);
            break;
        }
        case ID_SOLID:
        case ID_CLINE_REC:
        case ID_PARTICLE_REC:
            flags = RT_DIR_SOLID;
            call = 1;
            break;
        case ID_STRSOL: {
            uint64_t more = db4_granules_left(dbip, pos);
            // A string solid has a fixed length, DB4_STRSOL_GRANULES including this record; near
            // the end of the file it is cut to what is there.
            if (more > DB4_STRSOL_GRANULES - 1)
                more = DB4_STRSOL_GRANULES - 1;
            extent += more;
            pos += (int64_t)(more * DB4_GRANULE);
            flags = RT_DIR_SOLID;
            call = 1;
            break;
        }
        case ID_NMG_REC:
        case ID_BOT_REC:
        case ID_ARBN_REC:
        case ID_PIPE_REC:
        case ID_SKETCH_REC:
        case ID_EXTR_REC: {
            uint64_t more = v4_get_be32(rec + db4_count_offset(rec[0]));
            uint64_t left = db4_granules_left(dbip, pos);
            // The count is a 32-bit value from the file. Clipping it before the multiplication
            // keeps pos inside the file and the product within range.
            if (more > left)
                more = left;
            extent += more;
            pos += (int64_t)(more * DB4_GRANULE);
            flags = RT_DIR_SOLID;
            call = 1;
            break;
        }
        // The free map is kept in granule numbers, not byte offsets, hence the division.
        case ID_FREE: rt_memfree(&dbip->dbi_freemap, 1, addr / DB4_GRANULE); break;
        case ID_IDENT: db4_ident(dbip, rec); break;
        case ID_MATERIAL:
            if (do_old_matter) {
                int flip = db4_dbi_flipped(dbip);
                // Only the two shorts depend on the file's byte order; the three values after them
                // are single bytes.
                rt_color_addrec(v4_get_short(rec + 2, flip), v4_get_short(rec + 4, flip), rec[6],
                                rec[7], rec[8], addr);
            }
            break;
        default:
            ku_log("db_scan ERROR:  bad record %c (0%o), addr=%jd\n", rec[0], rec[0],
                   (intmax_t)addr);
            break;
        }
        // Called once pos already stands after the object, so extent is final and includes the
        // head record.
        if (call && handler)
            handler(dbip, name, addr, (size_t)extent, flags, client_data);
        total += extent;
    }
}

int db_diradd4(struct db_i *dbip, const char *name, int64_t laddr, size_t count, int flags,
               void *client_data)
{
    RT_CK_DBI(dbip);
    if (DB4_DEBUG)
        ku_log("db_diradd4(dbip=%p, name='%s', addr=%jd, len=%zu, flags=x%x)\n", (void *)dbip, name,
               (intmax_t)laddr, count, flags);
    if (!db_diradd(dbip, name, laddr, count, flags, NULL))
        return -1;
    return 0;
}

/* ---- byte-order detection ---- */

struct db4_flip_count {
    size_t suspect;
    size_t fixed;
};

/* A member matrix that a file of the host's order would hold. */
static int db4_matrix_ok(const fastf_t *m)
{
    static const int rot[9] = { 0, 1, 2, 4, 5, 6, 8, 9, 10 };
    int i;

    if (kn_mat_ck("db_v4_flipped", m) != 0)
        return 0;
    // The nine indices are the upper left 3x3 part of the 4x4 matrix, whose elements stay within
    // -1 to 1 in a rotation. The negated comparison also rejects NaN, which a plain "> 1.0" test
    // would let through.
    for (i = 0; i < 9; i++)
        if (!(fabs(m[rot[i]]) <= 1.0))
            return 0;
    return 1;
}

// Handler for db_scan that only gathers counts in client_data. It is called for solids as well,
// which the record kind in buf[0] filters out after the read.
static int db4_check_comb(struct db_i *dbip, const char *name, int64_t addr, size_t nrec, int flags,
                          void *client_data)
{
    struct db4_flip_count *fc = (struct db4_flip_count *)client_data;
    unsigned char *buf;
    size_t i;
    int64_t got;

    (void)flags;
    // A combination without members has no matrix to judge.
    if (nrec < 2)
        return 0;
    buf = (unsigned char *)ku_malloc(nrec * DB4_GRANULE, "db_corrupt");
    if (dbip->dbi_image && dbip->dbi_eof >= 0) {
        got = addr + (int64_t)(nrec * DB4_GRANULE) <= dbip->dbi_eof ? (int64_t)(nrec * DB4_GRANULE)
                                                                    : 0;
        if (got)
            memcpy(buf, dbip->dbi_image + addr, nrec * DB4_GRANULE);
    } else {
        ku_semaphore_acquire((unsigned)KU_SEM_SYSCALL);
        got = db_stream_pread(dbip->dbi_fp, buf, nrec * DB4_GRANULE, addr);
        ku_semaphore_release((unsigned)KU_SEM_SYSCALL);
    }
    if (got < 0) {
        ku_log("Database seek failure, unable to seek [%s]\n", name);
        ku_free(buf, "db_corrupt");
        return 0;
    }
    if (got != (int64_t)(nrec * DB4_GRANULE)) {
        ku_log("Database read failure, unable to read [%s]\n", name);
        ku_free(buf, "db_corrupt");
        return 0;
    }
    if (buf[0] == ID_COMB) {
        for (i = 1; i < nrec; i++) {
            fastf_t m[16];
            v4_mat_from_disk(m, buf + i * DB4_GRANULE + 36, 0);
            if (db4_matrix_ok(m))
                continue;
            fc->suspect++;
            v4_mat_from_disk(m, buf + i * DB4_GRANULE + 36, 1);
            if (db4_matrix_ok(m))
                fc->fixed++;
            else
                ku_log("WARNING: Invalid matrix detected within %s\n", name);
            // The first suspect matrix settles the whole combination, so one with many members
            // weighs no more than a small one in the vote.
            break;
        }
    }
    ku_free(buf, "db_corrupt");
    return 0;
}

int db_v4_flipped(struct db_i *dbip)
{
    struct db4_flip_count fc = { 0, 0 };
    const char *env;

    RT_CK_DBI(dbip);
    if (dbip->dbi_version == 5)
        return 0;
    env = getenv("VIRER_V4FLIP");
    // When the variable is set, its value decides in both directions and the file is not scanned.
    if (env)
        return ku_str_true(env) ? 1 : 0;
    if (!dbip->dbi_fp && !dbip->dbi_image)
        return 0;
    {
        /* the detection scan must leave no trace for the directory build */
        struct mem_map *freemap = dbip->dbi_freemap;
        char *title = dbip->dbi_title;
        uint64_t nobj = dbip->dbi_nobj;
        int64_t eof = dbip->dbi_eof;
        double l2mm = dbip->dbi_local2mm, mm2l = dbip->dbi_mm2local;
        int ret;

        // Free records met by this scan go into a map of its own, which is released afterwards;
        // the caller's map is put back untouched. Passing 0 for do_old_matter likewise keeps
        // material records out of the colour table.
        dbip->dbi_freemap = NULL;
        ret = db_scan(dbip, db4_check_comb, 0, &fc);
        rt_memmap_release(&dbip->dbi_freemap);
        dbip->dbi_freemap = freemap;
        // db4_ident sets a title only where there was none, so a changed pointer is the scan's own
        // copy and can be freed.
        if (dbip->dbi_title != title) {
            ku_free(dbip->dbi_title, "dbi_title");
            dbip->dbi_title = title;
        }
        dbip->dbi_nobj = nobj;
        dbip->dbi_eof = eof;
        dbip->dbi_local2mm = l2mm;
        dbip->dbi_mm2local = mm2l;
        if (ret < 0)
            return 0;
    }
    if (fc.suspect == 0)
        return 0;
    // More than half of the suspects must come right when swapped. With 3 suspects, 2 fixed pass
    // (2 > 1); with 4, 2 do not (2 > 2 fails) and the file is kept as host order.
    if (fc.fixed > fc.suspect / 2) {
        if (fc.fixed < fc.suspect)
            ku_log("%zu of %zu objects were NOT fixed by flipping endian interpretation.  "
                   "Manual inspection and repair required.\n",
                   fc.suspect - fc.fixed, fc.suspect);
        return 1;
    }
    return 0;
}
