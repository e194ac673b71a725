/*
 * bomb.cpp: the fatal-error path, record-check reports, the catalogue of
 * magic numbers, the crash report and the in-process backtrace.
 *
 * Invariants: magic_names is sorted by magic (binary search relies on it);
 * ku_bomb never returns and holds no object with a destructor, nor does
 * anything it calls before the jump; a thread's recovery chain only holds
 * points whose frames are still live.
 */
#include "ku/bomb.h"

#include <execinfo.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "ku/prog.h"
#include "ku/sem.h"
#include "plat_proc.h"

#define KU_VERSION_TEXT "7.32.0"
#define KU_COMPILATION 1
#define KU_BUILD_USER "builder"
#define KU_BUILD_HOST "buildhost"
#define KU_BACKTRACE_DEPTH 128

uint32_t ku_debug;
int ku_setjmp_valid[KU_JMPBUF_SLOTS];
jmp_buf ku_jmpbuf[KU_JMPBUF_SLOTS];
struct ku_hook_list ku_bomb_hooks = KU_HOOK_LIST_INIT_ZERO;

static char bomb_report_name[512];
static thread_local struct ku_recovery_point *tls_recovery;

struct magic_name {
    uint32_t magic;
    const char *name;
};

static const struct magic_name magic_names[] = {
    {0x00000000U, "Zero_Magic_Number"},
    {0x00000de6U, "rt_dsp_internal"},
    {0x00123123U, "vertex"},
    {0x002b2bddU, "rt_nurb_internal"},
    {0x00be7460U, "kn_unif"},
    {0x01016580U, "ku_list"},
    {0x01651771U, "ray_data"},
    {0x05551212U, "virer directory"},
    {0x0beef00dU, "pl magic"},
    {0x0dbbd867U, "rt_db_internal"},
    {0x12121212U, "model"},
    {0x12341234U, "vertexuse"},
    {0x18236461U, "rt_arbn_internal"},
    {0x1e886880U, "kn_gauss"},
    {0x20416e64U, "vertexuse_a_cnurb"},
    {0x20686974U, "virer hit"},
    {0x23232323U, "region"},
    {0x31196205U, "rt_grip_internal"},
    {0x33333333U, "edge"},
    {0x41278678U, "spm.h kn_spm_map_t"},
    {0x414e4963U, "virer animate"},
    {0x41507270U, "virer Aprp"},
    {0x4170706cU, "virer application"},
    {0x41765321U, "ku_attribute_value_set"},
    {0x42524550U, "rt_brep_internal"},
    {0x42696e55U, "rt_binunif_internal"},
    {0x43128912U, "wdb.h wmember_magic"},
    {0x436f6d49U, "virer rt_comb_internal"},
    {0x43767378U, "rt_cline_internal"},
    {0x45454545U, "face"},
    {0x46754e63U, "rt_functab"},
    {0x48415348U, "ku_hash_table"},
    {0x48454e54U, "ku_hash_entry"},
    {0x4846494dU, "rt_hf_internal"},
    {0x48696d00U, "rt_hit_sub"},
    {0x48697374U, "ku_hist"},
    {0x48697400U, "rt_hit"},
    {0x4d617066U, "ku_mapped_file"},
    {0x4d697300U, "rt_miss"},
    {0x506f4c79U, "kn_poly"},
    {0x50787400U, "virer pixel_ext"},
    {0x52614421U, "radial"},
    {0x53706374U, "kn_table"},
    {0x53736d70U, "kn_tabdata"},
    {0x55968058U, "mf magic"},
    {0x56455254U, "kn_vert_tree"},
    {0x56565656U, "faceuse"},
    {0x57204381U, "virer db_i"},
    {0x5f564c42U, "ku_vlb"},
    {0x5f576462U, "rt_wdb"},
    {0x616e6e6fU, "rt_annot_internal"},
    {0x62616c6cU, "rt_metaball_internal"},
    {0x62657a69U, "curve_bezier"},
    {0x6269666dU, "ku_image_file"},
    {0x62697476U, "ku_bitv"},
    {0x626f7472U, "rt_bot_internal"},
    {0x63617263U, "curve_carc"},
    {0x636e7262U, "edge_g_cnurb"},
    {0x6420224cU, "loop_g"},
    {0x64357269U, "db5 raw internal"},
    {0x64626670U, "virer db_full_path"},
    {0x64627472U, "virer dbtr"},
    {0x64627473U, "virer dbts"},
    {0x65207761U, "shell_a"},
    {0x65787472U, "rt_extrude_internal"},
    {0x67676767U, "loop"},
    {0x68617368U, "ku_hash_record"},
    {0x6872743fU, "rt_hrt_internal"},
    {0x6874626cU, "rt_htbl"},
    {0x69676874U, "vertexuse_a_plane"},
    {0x696e6720U, "region_a"},
    {0x6b6e6f74U, "knot_vector"},
    {0x6c696768U, "edge_g_lseg"},
    {0x6c736567U, "curve_lseg"},
    {0x6d627074U, "wdb metaball pt"},
    {0x6e757262U, "curve_nurb"},
    {0x7063696dU, "virer rt_constraint_internal"},
    {0x70636c73U, "virer piecelist"},
    {0x70637374U, "virer piecestate"},
    {0x706e7473U, "rt_pnts_internal"},
    {0x7074626cU, "ku_ptbl"},
    {0x71077345U, "shell"},
    {0x72626c73U, "red-black list"},
    {0x72626e6fU, "red-black node"},
    {0x7262706bU, "red-black package"},
    {0x72627472U, "red-black tree"},
    {0x7265766cU, "rt_revolve_internal"},
    {0x726b6e65U, "face_g_plane"},
    {0x72737707U, "vertex_g"},
    {0x73637269U, "rt_script_internal"},
    {0x736b6574U, "rt_sketch_internal"},
    {0x736e7262U, "face_g_snurb"},
    {0x7375626dU, "rt_submodel_internal"},
    {0x74736567U, "ann_tseg"},
    {0x768dbbd0U, "ku_external"},
    {0x77ddbbe3U, "rt_ars_internal"},
    {0x78726179U, "virer xray"},
    {0x78787878U, "loopuse"},
    {0x7dd7bb3eU, "rt_pipe_internal"},
    {0x83651835U, "virer resource"},
    {0x87687680U, "pt_hd magic"},
    {0x87687681U, "virer partition"},
    {0x89333bbbU, "ku_vls"},
    {0x90909090U, "edgeuse"},
    {0x90d5deadU, "ku_hook_list"},
    {0x91191191U, "virer union tree"},
    {0x91919191U, "edgeuse2 [midway into edgeuse]"},
    {0x92bfcde0U, "virer soltab"},
    {0x92bfcde2U, "virer soltab2"},
    {0x93bb23ffU, "rt_ell_internal"},
    {0x9723ffefU, "wdb.h wdb_pipeseg_magic"},
    {0x981bd112U, "kn_vlblock"},
    {0x98237474U, "kn_vlist"},
    {0x987ba1d0U, "rt_vol_internal"},
    {0x98989123U, "virer combined_tree_state"},
    {0x98bcdef1U, "virer seg"},
    {0x98c734bbU, "kn_tol"},
    {0x99101658U, "rt_i"},
    {0x9befd010U, "rt_arb_internal"},
    {0x9bfed887U, "rt_pg_internal"},
    {0x9bffed87U, "rt_tor_internal"},
    {0xaa87bbddU, "rt_half_internal"},
    {0xaabbdd87U, "rt_tgc_internal"},
    {0xaaccee87U, "rt_part_internal"},
    {0xaaccee88U, "rt_rpc_internal"},
    {0xaaccee89U, "rt_rhc_internal"},
    {0xaaccee90U, "rt_epa_internal"},
    {0xaaccee91U, "rt_ehy_internal"},
    {0xaaccee92U, "rt_eto_internal"},
    {0xb9090dabU, "kg_tess_tol"},
    {0xdbddbdb7U, "light magic"},
    {0xdffb8001U, "virer region"},
    {0xf901b231U, "rt_ebm_internal"},
    {0xfbfb00fbU, "fb.h fb_magic"},
    {0xff93bb23U, "rt_superell_internal"},
};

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
    return "Unknown_Magic";
}

void ku_recovery_arm(struct ku_recovery_point *rp)
{
    rp->magic = KU_RECOVERY_POINT_MAGIC;
    rp->nheld = ku_semaphore_holds_snapshot(rp->held, KU_SEM_MAX);
    rp->outer = tls_recovery;
    tls_recovery = rp;
}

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

struct ku_recovery_point *ku_recovery_current(void)
{
    return tls_recovery;
}

int ku_backtrace(FILE *stream)
{
    void *frames[KU_BACKTRACE_DEPTH];
    int n, fd;

    if (!stream)
        stream = stdout;
    fflush(stream);
    if (ku_debug & KU_DEBUG_BACKTRACE)
        ku_log("[BACKTRACE] ku_backtrace() parent is %d\n", ku_plat_getpid());
    n = backtrace(frames, KU_BACKTRACE_DEPTH);
    if (n <= 0)
        return 0;
    fd = fileno(stream);
    if (fd >= 0) {
        backtrace_symbols_fd(frames, n, fd);
    } else {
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

    n = snprintf(header, sizeof(header), "Korvid Release %s", KU_VERSION_TEXT);
    if (n >= 0 && (size_t)n < sizeof(header))
        n += snprintf(header + n, sizeof(header) - n, "  %s\n", "Crash Report");
    if (n >= 0 && (size_t)n < sizeof(header))
        snprintf(header + n, sizeof(header) - n, "    %s, Compilation %d\n    %s@%s\n",
                 __DATE__, KU_COMPILATION, KU_BUILD_USER, KU_BUILD_HOST);

    now = time(NULL);
    if (!ctime_r(&now, date))
        snprintf(date, sizeof(date), "Unknown\n");
    full = ku_argv0_full_path();
    if (!full || !*full)
        full = "Unknown";
    snprintf(report, sizeof(report),
             "******************************************\n\n%s\nCommand: %s\nProcess: %d\nPath: %s\nDate: %s\n",
             header, ku_getprogname(), ku_plat_getpid(), full, date);

    /* One exclusive create: an existing file or a planted link is refused,
     * never followed or appended to. */
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    fp = fd >= 0 ? fdopen(fd, "ab") : NULL;
    if (!fp) {
        ku_plat_perror("unable to open crash report file");
        if (fd >= 0)
            close(fd);
        ku_log("ERROR: Unable to open crash report file [%s]\n", path);
        return 0;
    }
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
 * the holds the interrupted code took are released before the jump. */
static void bomb_jump_if_armed(void)
{
    struct ku_recovery_point *rp = tls_recovery;
    int id;

    if (rp) {
        tls_recovery = rp->outer;
        ku_semaphore_release_holds(rp->held, rp->nheld);
        longjmp(rp->jb, 1);
    }
    id = ku_parallel_id();
    if (id >= 0 && id < KU_JMPBUF_SLOTS && ku_setjmp_valid[id]) {
        ku_semaphore_release_holds(NULL, 0);
        longjmp(ku_jmpbuf[id], 1);
    }
}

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

void ku_bomb(const char *message)
{
    if (message && *message) {
        fprintf(stderr, "\n%s\n", message);
        fflush(stderr);
    }
    ku_malloc_release_reserve();
    if (ku_bomb_hooks.size > 0)
        ku_hook_call(&ku_bomb_hooks, message);

    bomb_jump_if_armed();

    ku_semaphore_acquire(KU_SEM_MAPPEDFILE);
    snprintf(bomb_report_name, sizeof(bomb_report_name), "%s-%d-bomb.log",
             ku_getprogname(), ku_plat_getpid());
    if (!ku_plat_path_present(bomb_report_name)) {
        ku_semaphore_acquire(KU_SEM_SYSCALL);
        fprintf(stderr, "Saving stack trace to %s\n", bomb_report_name);
        fflush(stderr);
        ku_semaphore_release(KU_SEM_SYSCALL);
        (void)ku_crashreport(bomb_report_name);
    }
    ku_semaphore_release(KU_SEM_MAPPEDFILE);

    if (!(ku_debug & KU_DEBUG_COREDUMP))
        exit(KU_BOMB_EXIT_STATUS);
    bomb_core_dump();
}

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
        snprintf(buf, sizeof(buf), "ERROR: bad %s pointer %p @ file %s:%d\n",
                 str, (const void *)ptr, file, line);
    } else {
        uint32_t found = *ptr;
        snprintf(buf, sizeof(buf),
                 "ERROR: bad pointer %p: s/b %s(x%lx), was %s(x%lx), file %s, line %d\n",
                 (const void *)ptr, str, (unsigned long)magic, ku_identify_magic(found),
                 (unsigned long)found, file, line);
    }
    ku_bomb(buf);
}
