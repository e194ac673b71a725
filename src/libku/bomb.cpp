/*
 * bomb.cpp: the fatal-error path, record-check reports, the catalogue of
 * magic numbers, the crash report and the in-process backtrace.
 *
 * Invariants: magic_names is sorted by magic (binary search relies on it);
 * ku_bomb never returns and holds no object with a destructor, nor does
 * anything it calls before the jump; a thread's recovery chain only holds
 * points whose frames are still live.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/bomb.h"

#include <execinfo.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "ku/log.h"
#include "ku/magic.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "ku/prog.h"
#include "ku/sem.h"
#include "ku/unwind.h"
#include "plat_proc.h"

// A failed record check is turned into text by ku_badmagic, which names the value it found through
// ku_identify_magic and passes the report to ku_bomb. ku_bomb prints the message, runs the hooks
// and tries to jump to a recovery point; with none armed it writes a crash report holding a
// backtrace and ends the process by exit or abort. Recovery points form a per-thread stack linked
// through outer: ku_recovery_arm pushes, and ku_recovery_disarm or the jump itself pops. The
// exported jmp_buf slots, indexed by parallel id, are the fallback for a thread with no point of
// its own.
#define KU_COMPILATION     1
#define KU_BUILD_USER      "builder"
#define KU_BUILD_HOST      "buildhost"
#define KU_BACKTRACE_DEPTH 128

uint32_t ku_debug;
// A nonzero entry promises that the jmp_buf of the same index holds a setjmp whose frame is still
// live. The jump only reads the flag, so it stays set until other code clears it.
int ku_setjmp_valid[KU_JMPBUF_SLOTS];
jmp_buf ku_jmpbuf[KU_JMPBUF_SLOTS];
// Called on each pass through ku_bomb, before the jump, so hooks also see errors that are then
// recovered from.
struct ku_hook_list ku_bomb_hooks = KU_HOOK_LIST_INIT_ZERO;

// One buffer for the whole process: it is written and read only while KU_SEM_MAPPEDFILE is held.
static char bomb_report_name[512];
// Innermost armed point of this thread. Being thread-local, the chain needs no lock, and a point
// can catch only errors raised on the thread that armed it.
static thread_local struct ku_recovery_point *tls_recovery;

struct magic_name {
    uint32_t magic;
    const char *name;
};

/* KEEP IN ORDER (type tables): sorted by value, one entry per constant of
 * ku/magic.h under the name its comment gives.  A new shape's record magic
 * is added there and here at once, with the other type tables (the ID_
 * list of virer/functab.h names them).  The names are fixed texts. */
static constexpr struct magic_name magic_names[] = {
    { 0x00000000U, "Zero_Magic_Number" },
    { RT_DSP_INTERNAL_MAGIC, "rt_dsp_internal" },
    { NMG_VERTEX_MAGIC, "vertex" },
    { RT_NURB_INTERNAL_MAGIC, "rt_nurb_internal" },
    { KN_UNIF_MAGIC, "kn_unif" },
    { KU_LIST_HEAD_MAGIC, "ku_list" },
    { NMG_RAY_DATA_MAGIC, "ray_data" },
    { RT_DIR_MAGIC, "virer directory" },
    { KN_PL_MAGIC, "pl magic" },
    { RT_DB_INTERNAL_MAGIC, "rt_db_internal" },
    { NMG_MODEL_MAGIC, "model" },
    { NMG_VERTEXUSE_MAGIC, "vertexuse" },
    { RT_ARBN_INTERNAL_MAGIC, "rt_arbn_internal" },
    { KN_GAUSS_MAGIC, "kn_gauss" },
    { NMG_VERTEXUSE_A_CNURB_MAGIC, "vertexuse_a_cnurb" },
    { RT_HIT_MAGIC, "virer hit" },
    { NMG_REGION_MAGIC, "region" },
    { RT_GRIP_INTERNAL_MAGIC, "rt_grip_internal" },
    { NMG_EDGE_MAGIC, "edge" },
    { KN_SPM_MAGIC, "spm.h kn_spm_map_t" },
    { RT_ANIMATE_MAGIC, "virer animate" },
    { RT_APRP_MAGIC, "virer Aprp" },
    { RT_AP_MAGIC, "virer application" },
    { KU_AVS_MAGIC, "ku_attribute_value_set" },
    { RT_BREP_INTERNAL_MAGIC, "rt_brep_internal" },
    { RT_BINUNIF_INTERNAL_MAGIC, "rt_binunif_internal" },
    { WDB_WMEMBER_MAGIC, "wdb.h wmember_magic" },
    { RT_COMB_MAGIC, "virer rt_comb_internal" },
    { RT_CLINE_INTERNAL_MAGIC, "rt_cline_internal" },
    { NMG_FACE_MAGIC, "face" },
    { RT_FUNCTAB_MAGIC, "rt_functab" },
    { KU_HASH_TBL_MAGIC, "ku_hash_table" },
    { KU_HASH_ENTRY_MAGIC, "ku_hash_entry" },
    { RT_HF_INTERNAL_MAGIC, "rt_hf_internal" },
    { NMG_RT_HIT_SUB_MAGIC, "rt_hit_sub" },
    { KU_HIST_MAGIC, "ku_hist" },
    { NMG_RT_HIT_MAGIC, "rt_hit" },
    { RT_JOINT_INTERNAL_MAGIC, "rt_joint_internal" },
    { KU_MAPPED_FILE_MAGIC, "ku_mapped_file" },
    { NMG_RT_MISS_MAGIC, "rt_miss" },
    { KN_POLY_MAGIC, "kn_poly" },
    { RT_PIXEL_EXT_MAGIC, "virer pixel_ext" },
    { NMG_RADIAL_MAGIC, "radial" },
    { KN_TABLE_MAGIC, "kn_table" },
    { KN_TABDATA_MAGIC, "kn_tabdata" },
    { RT_MF_MAGIC, "mf magic" },
    { KN_VERT_TREE_MAGIC, "kn_vert_tree" },
    { NMG_FACEUSE_MAGIC, "faceuse" },
    { RT_DBI_MAGIC, "virer db_i" },
    { KU_VLB_MAGIC, "ku_vlb" },
    { RT_WDB_MAGIC, "rt_wdb" },
    { RT_ANNOT_INTERNAL_MAGIC, "rt_annot_internal" },
    { RT_METABALL_INTERNAL_MAGIC, "rt_metaball_internal" },
    { RT_CURVE_BEZIER_MAGIC, "curve_bezier" },
    { KU_IMAGE_FILE_MAGIC, "ku_image_file" },
    { KU_BITV_MAGIC, "ku_bitv" },
    { RT_BOT_INTERNAL_MAGIC, "rt_bot_internal" },
    { RT_CURVE_CARC_MAGIC, "curve_carc" },
    { NMG_EDGE_G_CNURB_MAGIC, "edge_g_cnurb" },
    { NMG_LOOP_G_MAGIC, "loop_g" },
    { DB5_RAW_INTERNAL_MAGIC, "db5 raw internal" },
    { RT_DATUM_INTERNAL_MAGIC, "rt_datum_internal" },
    { DB_FULL_PATH_MAGIC, "virer db_full_path" },
    { DB_TRAVERSE_MAGIC, "virer dbtr" },
    { DB_TREE_STATE_MAGIC, "virer dbts" },
    { NMG_SHELL_A_MAGIC, "shell_a" },
    { RT_EXTRUDE_INTERNAL_MAGIC, "rt_extrude_internal" },
    { NMG_LOOP_MAGIC, "loop" },
    { KU_HASH_RECORD_MAGIC, "ku_hash_record" },
    { RT_HRT_INTERNAL_MAGIC, "rt_hrt_internal" },
    { RT_HTBL_MAGIC, "rt_htbl" },
    { NMG_VERTEXUSE_A_PLANE_MAGIC, "vertexuse_a_plane" },
    { NMG_REGION_A_MAGIC, "region_a" },
    { NMG_KNOT_VECTOR_MAGIC, "knot_vector" },
    { NMG_EDGE_G_LSEG_MAGIC, "edge_g_lseg" },
    { RT_CURVE_LSEG_MAGIC, "curve_lseg" },
    { WDB_METABALLPT_MAGIC, "wdb metaball pt" },
    { RT_CURVE_NURB_MAGIC, "curve_nurb" },
    { RT_CONSTRAINT_MAGIC, "virer rt_constraint_internal" },
    { RT_PIECELIST_MAGIC, "virer piecelist" },
    { RT_PIECESTATE_MAGIC, "virer piecestate" },
    { RT_PNTS_INTERNAL_MAGIC, "rt_pnts_internal" },
    { KU_PTBL_MAGIC, "ku_ptbl" },
    { NMG_SHELL_MAGIC, "shell" },
    { KU_RB_LIST_MAGIC, "red-black list" },
    { KU_RB_NODE_MAGIC, "red-black node" },
    { KU_RB_PACKAGE_MAGIC, "red-black package" },
    { KU_RB_TREE_MAGIC, "red-black tree" },
    { RT_REVOLVE_INTERNAL_MAGIC, "rt_revolve_internal" },
    { NMG_FACE_G_PLANE_MAGIC, "face_g_plane" },
    { NMG_VERTEX_G_MAGIC, "vertex_g" },
    { RT_SCRIPT_INTERNAL_MAGIC, "rt_script_internal" },
    { RT_SKETCH_INTERNAL_MAGIC, "rt_sketch_internal" },
    { NMG_FACE_G_SNURB_MAGIC, "face_g_snurb" },
    { RT_SUBMODEL_INTERNAL_MAGIC, "rt_submodel_internal" },
    { RT_TXT_SEG_MAGIC, "ann_tseg" },
    { KU_EXTERNAL_MAGIC, "ku_external" },
    { RT_ARS_INTERNAL_MAGIC, "rt_ars_internal" },
    { RT_RAY_MAGIC, "virer xray" },
    { NMG_LOOPUSE_MAGIC, "loopuse" },
    { RT_PIPE_INTERNAL_MAGIC, "rt_pipe_internal" },
    { RT_RESOURCE_MAGIC, "virer resource" },
    { RT_PT_HD_MAGIC, "pt_hd magic" },
    { RT_PT_MAGIC, "virer partition" },
    { KU_VLS_MAGIC, "ku_vls" },
    { NMG_EDGEUSE_MAGIC, "edgeuse" },
    { KU_HOOK_LIST_MAGIC, "ku_hook_list" },
    { RT_TREE_MAGIC, "virer union tree" },
    { NMG_EDGEUSE2_MAGIC, "edgeuse2 [midway into edgeuse]" },
    { RT_SOLTAB_MAGIC, "virer soltab" },
    { RT_SOLTAB2_MAGIC, "virer soltab2" },
    { RT_ELL_INTERNAL_MAGIC, "rt_ell_internal" },
    { WDB_PIPESEG_MAGIC, "wdb.h wdb_pipeseg_magic" },
    { KN_VLBLOCK_MAGIC, "kn_vlblock" },
    { KN_VLIST_MAGIC, "kn_vlist" },
    { RT_VOL_INTERNAL_MAGIC, "rt_vol_internal" },
    { RT_CTS_MAGIC, "virer combined_tree_state" },
    { RT_SEG_MAGIC, "virer seg" },
    { KN_TOL_MAGIC, "kn_tol" },
    { RT_I_MAGIC, "rt_i" },
    { RT_ARB_INTERNAL_MAGIC, "rt_arb_internal" },
    { RT_PG_INTERNAL_MAGIC, "rt_pg_internal" },
    { RT_TOR_INTERNAL_MAGIC, "rt_tor_internal" },
    { RT_HALF_INTERNAL_MAGIC, "rt_half_internal" },
    { RT_TGC_INTERNAL_MAGIC, "rt_tgc_internal" },
    { RT_PART_INTERNAL_MAGIC, "rt_part_internal" },
    { RT_RPC_INTERNAL_MAGIC, "rt_rpc_internal" },
    { RT_RHC_INTERNAL_MAGIC, "rt_rhc_internal" },
    { RT_EPA_INTERNAL_MAGIC, "rt_epa_internal" },
    { RT_EHY_INTERNAL_MAGIC, "rt_ehy_internal" },
    { RT_ETO_INTERNAL_MAGIC, "rt_eto_internal" },
    { KG_TESS_TOL_MAGIC, "kg_tess_tol" },
    { RT_LIGHT_MAGIC, "light magic" },
    { RT_REGION_MAGIC, "virer region" },
    { RT_EBM_INTERNAL_MAGIC, "rt_ebm_internal" },
    { FB_MAGIC, "fb.h fb_magic" },
    { RT_SUPERELL_INTERNAL_MAGIC, "rt_superell_internal" },
};

/* The binary search below needs the entries strictly increasing. */
static constexpr bool bomb_magic_names_sorted()
{
    // Neighbours are compared with >=, so a duplicate value is rejected as well as a misplaced
    // one, and each magic has exactly one name.
    for (size_t i = 1; i < sizeof(magic_names) / sizeof(magic_names[0]); i++)
        if (magic_names[i - 1].magic >= magic_names[i].magic)
            return false;
    return true;
}
// Evaluated at compile time: an entry put in the wrong place stops the build instead of making
// lookups miss at run time.
static_assert(bomb_magic_names_sorted(), "magic_names must be sorted by value");

// Binary search over the half-open range [lo, hi). The result is a static string, never NULL, and
// must not be freed.
const char *ku_identify_magic(uint32_t magic)
{
    size_t lo = 0, hi = sizeof(magic_names) / sizeof(magic_names[0]);

    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (magic_names[mid].magic == magic)
            return magic_names[mid].name;
        if (magic_names[mid].magic < magic)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Unlisted values still yield printable text, so ku_badmagic can hand the result straight to
    // %s.
    return "Unknown_Magic";
}

// Links the caller's own record into the chain without copying it, so rp must stay in place until
// it is disarmed or jumped to. The jump buffer is not filled here: the caller has to run setjmp on
// rp->jb in a frame that outlives the armed period, before ku_bomb can be reached.
void ku_recovery_arm(struct ku_recovery_point *rp)
{
    rp->magic = KU_RECOVERY_POINT_MAGIC;
    // Records what was already held and registered at this moment. The jump uses both marks to
    // undo only what came later and leave the surrounding code's semaphores and tables alone.
    rp->nheld = ku_semaphore_holds_snapshot(rp->held, KU_SEM_MAX);
    rp->unwind = ku_unwind_top();
    rp->outer = tls_recovery;
    // Linked last, with all fields filled; a fatal error raised by the calls above would still
    // land at the outer point.
    tls_recovery = rp;
}

// Pops rp together with everything armed after it. With A armed first, then B, then C, disarming B
// makes A the innermost point again. If rp is not in the chain, for instance because a jump has
// already popped it, the chain is left as it is.
void ku_recovery_disarm(struct ku_recovery_point *rp)
{
    struct ku_recovery_point *p;

    /* Points armed inside rp and never disarmed die with it. */
    for (p = tls_recovery; p; p = p->outer) {
        if (p == rp) {
            tls_recovery = rp->outer;
            return;
        }
    }
}

// Innermost point of the calling thread, or NULL when none is armed. The record still belongs to
// whoever armed it.
struct ku_recovery_point *ku_recovery_current(void)
{
    return tls_recovery;
}

// Writes the calling thread's stack to stream, or to stdout for NULL. Returns 1 once frames were
// written and 0 when none could be obtained.
int ku_backtrace(FILE *stream)
{
    void *frames[KU_BACKTRACE_DEPTH];
    int n, fd;

    if (!stream)
        stream = stdout;
    // The symbols may go straight to the descriptor, past the stdio buffer. Without this flush,
    // text printed earlier could appear after the trace.
    fflush(stream);
    if (ku_debug & KU_DEBUG_BACKTRACE)
        ku_log("[BACKTRACE] ku_backtrace() parent is %d\n", ku_plat_getpid());
    n = backtrace(frames, KU_BACKTRACE_DEPTH);
    if (n <= 0)
        return 0;
    fd = fileno(stream);
    if (fd >= 0) {
        // Preferred because, unlike backtrace_symbols, it does not allocate its result with
        // malloc, which matters when the fatal error was a lack of memory.
        backtrace_symbols_fd(frames, n, fd);
    } else {
        // For streams without a descriptor. The array and its strings are one malloc block, so a
        // single free of syms releases them all.
        char **syms = backtrace_symbols(frames, n);
        int i;
        if (!syms)
            return 0;
        for (i = 0; i < n; i++)
            fprintf(stream, "%s\n", syms[i]);
        free(syms);
    }
    fflush(stream);
    return 1;
}

// Creates the report at path, which must not exist yet. Returns 0 for an empty path or when
// opening or writing the header fails; a missing backtrace only logs a warning and still counts as
// success.
int ku_crashreport(const char *path)
{
    char header[1024];
    char report[2048];
    char date[64];
    const char *full;
    time_t now;
    size_t len;
    FILE *fp;
    int fd, n;

    if (!path || !*path)
        return 0;

    // snprintf returns the length it wanted, not the length it stored. Each later step therefore
    // checks n against the buffer size first; otherwise header + n could point past the end and
    // the remaining size would wrap to a huge value.
    n = snprintf(header, sizeof(header), "Korvid Release %s", KORVID_VERSION_TEXT);
    if (n >= 0 && (size_t)n < sizeof(header))
        n += snprintf(header + n, sizeof(header) - n, "  %s\n", "Crash Report");
    if (n >= 0 && (size_t)n < sizeof(header))
        snprintf(header + n, sizeof(header) - n, "    %s, Compilation %d\n    %s@%s\n", __DATE__,
                 KU_COMPILATION, KU_BUILD_USER, KU_BUILD_HOST);

    now = time(NULL);
    // ctime_r ends its text with a newline, so the fallback carries one too and the report layout
    // stays the same.
    if (!ctime_r(&now, date))
        snprintf(date, sizeof(date), "Unknown\n");
    full = ku_argv0_full_path();
    if (!full || !*full)
        full = "Unknown";
    snprintf(
        report, sizeof(report),
        "******************************************\n\n%s\nCommand: %s\nProcess: %d\nPath: %s\nDate: %s\n",
        header, ku_getprogname(), ku_plat_getpid(), full, date);

    /* One exclusive create: an existing file or a planted link is refused,
     * never followed or appended to. */
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // On success fp owns fd and fclose closes both. If fdopen fails, fd is still ours and is
    // closed in the error branch.
    fp = fd >= 0 ? fdopen(fd, "ab") : NULL;
    if (!fp) {
        // Reported before close, which could change errno.
        ku_plat_perror("unable to open crash report file");
        if (fd >= 0)
            close(fd);
        ku_log("ERROR: Unable to open crash report file [%s]\n", path);
        return 0;
    }
    // Unbuffered output keeps stdio text in order with the trace written directly to the
    // descriptor, and preserves what was written if the process dies midway. A failure here is
    // only reported, as the explicit flushes below also keep the order.
    if (setvbuf(fp, NULL, _IONBF, 0) != 0)
        ku_plat_perror("unable to make stream unbuffered");

    len = strlen(report);
    if (fwrite(report, 1, len, fp) < len) {
        ku_log("ERROR: Unable to write to crash report file [%s]\n", path);
        fclose(fp);
        return 0;
    }
    fprintf(fp, "Call stack backtrace (thread %d):\n", ku_parallel_id());
    fflush(fp);
    if (!ku_backtrace(fp))
        ku_log("WARNING: Unable to obtain a call stack backtrace\n");
    fputc('\n', fp);
    fflush(fp);
    fclose(fp);
    return 1;
}

/* The thread's own point first, then the exported slot of its parallel id;
 * the tables the frames being left registered are freed (while the point
 * is still armed, so a fatal error in a free routine lands at the same
 * point) and the holds the interrupted code took are released before the
 * jump. */
static void bomb_jump_if_armed(void)
{
    struct ku_recovery_point *rp = tls_recovery;
    int id;

    if (rp) {
        ku_unwind_run(rp->unwind);
        // Popped before the release and the jump, so a further fatal error, in the release or in
        // the landing code, goes to the next outer point instead of looping back here.
        tls_recovery = rp->outer;
        ku_semaphore_release_holds(rp->held, rp->nheld);
        longjmp(rp->jb, 1);
    }
    id = ku_parallel_id();
    // The range check comes first because the id indexes both exported arrays.
    if (id >= 0 && id < KU_JMPBUF_SLOTS && ku_setjmp_valid[id]) {
        // A slot records neither an unwind mark nor the semaphores held at setjmp time, so NULL
        // and an empty hold list are passed.
        ku_unwind_run(NULL);
        ku_semaphore_release_holds(NULL, 0);
        longjmp(ku_jmpbuf[id], 1);
    }
}

// Announces the dump on stdout, stderr and the terminal, so the text is seen even when the
// standard streams are redirected, then raises SIGABRT through abort.
__attribute__((noreturn)) static void bomb_core_dump(void)
{
    static const char text[] = "Causing intentional core dump due to debug flag\n";

    ku_semaphore_acquire(KU_SEM_SYSCALL);
    fputs(text, stdout);
    fflush(stdout);
    fputs(text, stderr);
    fflush(stderr);
    ku_plat_tty_write(text, sizeof(text) - 1);
    ku_semaphore_release(KU_SEM_SYSCALL);
    abort();
}

// The message may be NULL or empty; then nothing is printed, but the hooks still run and receive
// it as it is. Control leaves by a longjmp, by exit, or by abort.
void ku_bomb(const char *message)
{
    if (message && *message) {
        fprintf(stderr, "\n%s\n", message);
        fflush(stderr);
    }
    // Done ahead of the hooks and the report, which may need memory themselves.
    ku_malloc_release_reserve();
    if (ku_bomb_hooks.size > 0)
        ku_hook_call(&ku_bomb_hooks, message);

    // Comes back only when this thread has neither a point nor a valid slot; from here on the
    // process is ending.
    bomb_jump_if_armed();

    // Held across naming, the presence test and the writing, so two failing threads cannot share
    // the name buffer or both start the report. The name depends only on program and process id,
    // so a later failure finds the file present and keeps the first trace.
    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    snprintf(bomb_report_name, sizeof(bomb_report_name), "%s-%d-bomb.log", ku_getprogname(),
             ku_plat_getpid());
    if (!ku_plat_path_present(bomb_report_name)) {
        ku_semaphore_acquire(KU_SEM_SYSCALL);
        fprintf(stderr, "Saving stack trace to %s\n", bomb_report_name);
        fflush(stderr);
        ku_semaphore_release(KU_SEM_SYSCALL);
        (void)ku_crashreport(bomb_report_name);
    }
    ku_semaphore_release(KU_SEM_MAPPEDFILE);

    // exit still runs the atexit handlers and flushes stdio; the debug flag selects abort instead.
    if (!(ku_debug & KU_DEBUG_COREDUMP))
        exit(KU_BOMB_EXIT_STATUS);
    bomb_core_dump();
}

// The tests run in a fixed order: ptr is dereferenced only after it proved non-NULL and 8-byte
// aligned. Address 0x1004, for example, gives 4 under the mask and is reported as mis-aligned
// without being read.
void ku_badmagic(const uint32_t *ptr, uint32_t magic, const char *str, const char *file, int line)
{
    char buf[512];

    if (!str)
        str = "(null)";
    if (!file)
        file = "(null)";
    if (!ptr) {
        snprintf(buf, sizeof(buf), "ERROR: NULL %s pointer, file %s, line %d\n", str, file, line);
    } else if (((uintptr_t)ptr & 7) != 0) {
        snprintf(buf, sizeof(buf), "ERROR: %p mis-aligned %s pointer, file %s, line %d\n",
                 (const void *)ptr, str, file, line);
    } else if (*ptr == magic) {
        // The value now equals the expected magic, so there is no wrong one to name and the report
        // gives just the pointer.
        snprintf(buf, sizeof(buf), "ERROR: bad %s pointer %p @ file %s:%d\n", str,
                 (const void *)ptr, file, line);
    } else {
        // Read into a local so that the name and the hexadecimal value in the report describe the
        // same number.
        uint32_t found = *ptr;
        snprintf(buf, sizeof(buf),
                 "ERROR: bad pointer %p: s/b %s(x%lx), was %s(x%lx), file %s, line %d\n",
                 (const void *)ptr, str, (unsigned long)magic, ku_identify_magic(found),
                 (unsigned long)found, file, line);
    }
    ku_bomb(buf);
}
