/*
 * bomb_test.cpp: fatal errors (recovery points of both kinds, per thread,
 * semaphore release on the way), record-check messages, the catalogue of
 * magic numbers, the crash report and the core-dump path.
 */
#include "ku/bomb.h"

#include <atomic>
#include <regex>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "core_test_util.h"
#include "ku/log.h"
#include "ku/magic.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "ku/prog.h"
#include "ku/sem.h"

namespace {

// Drives fatal errors through the ways they can end: a jump to a recovery point, or the end of the
// process. core_fatal runs a callback under a thread-local point and gives 1 if it ended in a
// fatal error and 0 if it returned, so many tests pair a small call_ function with a pointer to
// its arguments. core_bomb_catch keeps the last message and a count of them, while
// exported_slot_bomb works the ku_setjmp_valid and ku_jmpbuf arrays directly, indexed by parallel
// id. Errors with no way back run in a child process whose status and output the parent inspects.
// Slot flags, hooks and semaphore holds outlive a single call, so tests undo what they set.
struct magic_case {
    uint32_t magic;
    const char *name;
};

/* Written out in the catalogue's own column order, not sorted. */
const magic_case kMagicTable[] = {
    { 0x00000000, "Zero_Magic_Number" },
    { 0x56455254, "kn_vert_tree" },
    { 0x736b6574, "rt_sketch_internal" },
    { 0x00000de6, "rt_dsp_internal" },
    { 0x56565656, "faceuse" },
    { 0x736e7262, "face_g_snurb" },
    { 0x00123123, "vertex" },
    { 0x57204381, "virer db_i" },
    { 0x7375626d, "rt_submodel_internal" },
    { 0x002b2bdd, "rt_nurb_internal" },
    { 0x5f564c42, "ku_vlb" },
    { 0x74736567, "ann_tseg" },
    { 0x00be7460, "kn_unif" },
    { 0x5f576462, "rt_wdb" },
    { 0x768dbbd0, "ku_external" },
    { 0x01016580, "ku_list" },
    { 0x616e6e6f, "rt_annot_internal" },
    { 0x77ddbbe3, "rt_ars_internal" },
    { 0x01651771, "ray_data" },
    { 0x62616c6c, "rt_metaball_internal" },
    { 0x78726179, "virer xray" },
    { 0x05551212, "virer directory" },
    { 0x62657a69, "curve_bezier" },
    { 0x78787878, "loopuse" },
    { 0x0beef00d, "pl magic" },
    { 0x6269666d, "ku_image_file" },
    { 0x7dd7bb3e, "rt_pipe_internal" },
    { 0x0dbbd867, "rt_db_internal" },
    { 0x62697476, "ku_bitv" },
    { 0x83651835, "virer resource" },
    { 0x12121212, "model" },
    { 0x626f7472, "rt_bot_internal" },
    { 0x87687680, "pt_hd magic" },
    { 0x12341234, "vertexuse" },
    { 0x63617263, "curve_carc" },
    { 0x87687681, "virer partition" },
    { 0x18236461, "rt_arbn_internal" },
    { 0x636e7262, "edge_g_cnurb" },
    { 0x89333bbb, "ku_vls" },
    { 0x1e886880, "kn_gauss" },
    { 0x6420224c, "loop_g" },
    { 0x90909090, "edgeuse" },
    { 0x20416e64, "vertexuse_a_cnurb" },
    { 0x64357269, "db5 raw internal" },
    { 0x90d5dead, "ku_hook_list" },
    { 0x20686974, "virer hit" },
    { 0x64626670, "virer db_full_path" },
    { 0x91191191, "virer union tree" },
    { 0x23232323, "region" },
    { 0x64627472, "virer dbtr" },
    { 0x91919191, "edgeuse2 [midway into edgeuse]" },
    { 0x31196205, "rt_grip_internal" },
    { 0x64627473, "virer dbts" },
    { 0x92bfcde0, "virer soltab" },
    { 0x33333333, "edge" },
    { 0x65207761, "shell_a" },
    { 0x92bfcde2, "virer soltab2" },
    { 0x41278678, "spm.h kn_spm_map_t" },
    { 0x65787472, "rt_extrude_internal" },
    { 0x93bb23ff, "rt_ell_internal" },
    { 0x414e4963, "virer animate" },
    { 0x67676767, "loop" },
    { 0x9723ffef, "wdb.h wdb_pipeseg_magic" },
    { 0x41507270, "virer Aprp" },
    { 0x68617368, "ku_hash_record" },
    { 0x981bd112, "kn_vlblock" },
    { 0x4170706c, "virer application" },
    { 0x6872743f, "rt_hrt_internal" },
    { 0x98237474, "kn_vlist" },
    { 0x41765321, "ku_attribute_value_set" },
    { 0x6874626c, "rt_htbl" },
    { 0x987ba1d0, "rt_vol_internal" },
    { 0x42524550, "rt_brep_internal" },
    { 0x69676874, "vertexuse_a_plane" },
    { 0x98989123, "virer combined_tree_state" },
    { 0x42696e55, "rt_binunif_internal" },
    { 0x696e6720, "region_a" },
    { 0x98bcdef1, "virer seg" },
    { 0x43128912, "wdb.h wmember_magic" },
    { 0x6b6e6f74, "knot_vector" },
    { 0x98c734bb, "kn_tol" },
    { 0x436f6d49, "virer rt_comb_internal" },
    { 0x6c696768, "edge_g_lseg" },
    { 0x99101658, "rt_i" },
    { 0x43767378, "rt_cline_internal" },
    { 0x6c736567, "curve_lseg" },
    { 0x9befd010, "rt_arb_internal" },
    { 0x45454545, "face" },
    { 0x6d627074, "wdb metaball pt" },
    { 0x9bfed887, "rt_pg_internal" },
    { 0x46754e63, "rt_functab" },
    { 0x6e757262, "curve_nurb" },
    { 0x9bffed87, "rt_tor_internal" },
    { 0x48415348, "ku_hash_table" },
    { 0x7063696d, "virer rt_constraint_internal" },
    { 0xaa87bbdd, "rt_half_internal" },
    { 0x48454e54, "ku_hash_entry" },
    { 0x70636c73, "virer piecelist" },
    { 0xaabbdd87, "rt_tgc_internal" },
    { 0x4846494d, "rt_hf_internal" },
    { 0x70637374, "virer piecestate" },
    { 0xaaccee87, "rt_part_internal" },
    { 0x48696d00, "rt_hit_sub" },
    { 0x706e7473, "rt_pnts_internal" },
    { 0xaaccee88, "rt_rpc_internal" },
    { 0x48697374, "ku_hist" },
    { 0x7074626c, "ku_ptbl" },
    { 0xaaccee89, "rt_rhc_internal" },
    { 0x48697400, "rt_hit" },
    { 0x71077345, "shell" },
    { 0xaaccee90, "rt_epa_internal" },
    { 0x4d617066, "ku_mapped_file" },
    { 0x72626c73, "red-black list" },
    { 0xaaccee91, "rt_ehy_internal" },
    { 0x4d697300, "rt_miss" },
    { 0x72626e6f, "red-black node" },
    { 0xaaccee92, "rt_eto_internal" },
    { 0x506f4c79, "kn_poly" },
    { 0x7262706b, "red-black package" },
    { 0xb9090dab, "kg_tess_tol" },
    { 0x50787400, "virer pixel_ext" },
    { 0x72627472, "red-black tree" },
    { 0xdbddbdb7, "light magic" },
    { 0x52614421, "radial" },
    { 0x7265766c, "rt_revolve_internal" },
    { 0xdffb8001, "virer region" },
    { 0x53706374, "kn_table" },
    { 0x726b6e65, "face_g_plane" },
    { 0xf901b231, "rt_ebm_internal" },
    { 0x53736d70, "kn_tabdata" },
    { 0x72737707, "vertex_g" },
    { 0xfbfb00fb, "fb.h fb_magic" },
    { 0x55968058, "mf magic" },
    { 0x73637269, "rt_script_internal" },
    { 0xff93bb23, "rt_superell_internal" },
};

TEST(IdentifyMagic, NamesEveryCataloguedMagic)
{
    // The size is pinned, so a row added to or dropped from the table has to come with a change to
    // this number.
    ASSERT_EQ(135u, sizeof(kMagicTable) / sizeof(kMagicTable[0]));
    for (const magic_case &c : kMagicTable)
        EXPECT_STREQ(c.name, ku_identify_magic(c.magic)) << std::hex << c.magic;
}

TEST(IdentifyMagic, UnknownValues)
{
    // KU_SEMAPHORE_MAGIC is a real constant that the catalogue does not name. The values ending in
    // bba and bbc sit on either side of the ku_vls magic and show that the match is exact.
    const uint32_t unknown[] = { 0xffffffffU, 0x00000001U, KU_SEMAPHORE_MAGIC, 0x89333bbaU,
                                 0x89333bbcU, 0xfffffffeU, 0x7fffffffU };
    for (uint32_t m : unknown)
        EXPECT_STREQ("Unknown_Magic", ku_identify_magic(m)) << std::hex << m;
}

// The table above spells its values as literals; this test goes through the header constants, so a
// constant that drifts from the catalogue shows up here.
TEST(IdentifyMagic, NamedConstantsAgree)
{
    EXPECT_STREQ("ku_vls", ku_identify_magic(KU_VLS_MAGIC));
    EXPECT_STREQ("ku_list", ku_identify_magic(KU_LIST_HEAD_MAGIC));
    EXPECT_STREQ("kn_tol", ku_identify_magic(KN_TOL_MAGIC));
    EXPECT_STREQ("rt_db_internal", ku_identify_magic(RT_DB_INTERNAL_MAGIC));
    EXPECT_STREQ("virer partition", ku_identify_magic(RT_PT_MAGIC));
    EXPECT_STREQ("ku_hook_list", ku_identify_magic(KU_HOOK_LIST_MAGIC));
}

/* ---- ku_badmagic and the check macros ---- */

struct badmagic_args {
    const uint32_t *ptr;
    // The magic the caller expected, not the one found in the record.
    uint32_t magic;
    const char *str;
};

// Unpacks the arguments and passes a fixed file name and line, so that whole messages can be
// compared.
void call_badmagic(void *a)
{
    badmagic_args *b = static_cast<badmagic_args *>(a);
    ku_badmagic(b->ptr, b->magic, b->str, "rec.c", 77);
}

// Raises the error under a catcher and returns the text its hook saw, after checking that stderr
// received the same text with a newline before and after it. The catcher has to exist before the
// call for its hook to see the message.
std::string badmagic_message(const uint32_t *ptr, uint32_t magic, const char *str)
{
    core_bomb_catch c;
    badmagic_args a = { ptr, magic, str };
    testing::internal::CaptureStderr();
    int fatal = core_fatal(call_badmagic, &a);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, fatal);
    EXPECT_EQ("\n" + c.last + "\n", err);
    return c.last;
}

// Formats an address with %p, so that expected text can be joined with addresses known only at run
// time.
std::string ptr_text(const void *p)
{
    char buf[64];
    snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

TEST(BadMagic, FourForms)
{
    // Two records of 8 bytes share one aligned array, which makes rec[0] an aligned address and
    // rec[1] one that is 4 past an 8-byte boundary.
    alignas(8) uint32_t rec[4] = { KU_VLS_MAGIC, 0, KU_PTBL_MAGIC, 0 };

    EXPECT_EQ("ERROR: NULL ku_ptbl pointer, file rec.c, line 77\n",
              badmagic_message(nullptr, KU_PTBL_MAGIC, "ku_ptbl"));

    /* An address ending in 4 is mis-aligned even though it holds the right magic. */
    const uint32_t *odd = &rec[1];
    // Stops the test if the layout does not give the misalignment that the next check depends on.
    ASSERT_EQ(4u, (uintptr_t)odd & 7);
    EXPECT_EQ("ERROR: " + ptr_text(odd) + " mis-aligned ku_ptbl pointer, file rec.c, line 77\n",
              badmagic_message(odd, KU_PTBL_MAGIC, "ku_ptbl"));

    // When the word found equals the expected magic there is no pair of names to contrast, so this
    // shorter form is used.
    EXPECT_EQ("ERROR: bad ku_vls pointer " + ptr_text(rec) + " @ file rec.c:77\n",
              badmagic_message(rec, KU_VLS_MAGIC, "ku_vls"));

    EXPECT_EQ("ERROR: bad pointer " + ptr_text(rec) +
                  ": s/b ku_ptbl(x7074626c), was ku_vls(x89333bbb), file rec.c, line 77\n",
              badmagic_message(rec, KU_PTBL_MAGIC, "ku_ptbl"));
}

TEST(BadMagic, FreedRecordNamesPoison)
{
    // All ones is not in the catalogue, so the message falls back to Unknown_Magic and the hex
    // value is what identifies the word.
    alignas(8) uint32_t rec[2] = { 0xffffffffU, 0 };
    EXPECT_EQ("ERROR: bad pointer " + ptr_text(rec) +
                  ": s/b ku_bitv(x62697476), was Unknown_Magic(xffffffff), file rec.c, line 77\n",
              badmagic_message(rec, KU_BITV_MAGIC, "ku_bitv"));
}

TEST(BadMagic, LongTextIsCutTo511)
{
    std::string longname(600, 'n');
    std::string msg = badmagic_message(nullptr, 1, longname.c_str());
    // "ERROR: NULL " takes 12 characters, so 499 of the 600 letters fit and the cut falls inside
    // the name; the file and line are lost.
    EXPECT_EQ(511u, msg.size());
    EXPECT_EQ("ERROR: NULL nnn", msg.substr(0, 15));
}

// Carries the pointer and expected magic only; call_ck fixes the type name as "ku_vls", even when
// the magic asked for is another one.
struct ck_args {
    const void *ptr;
    uint32_t magic;
};

void call_ck(void *a)
{
    ck_args *c = static_cast<ck_args *>(a);
    // The macro expands here, so the message names this source file, which the test below looks
    // for.
    KU_CK_MAGIC(c->ptr, c->magic, "ku_vls");
}

TEST(CheckMacro, AcceptsGoodRecordRejectsOthers)
{
    alignas(8) uint32_t rec[4] = { KU_VLS_MAGIC, 0, KU_VLS_MAGIC, 0 };
    core_bomb_catch c;
    ck_args good = { rec, KU_VLS_MAGIC };
    EXPECT_EQ(0, core_fatal(call_ck, &good));
    EXPECT_EQ(0, c.count);

    testing::internal::CaptureStderr();
    // The order matches prefixes below: null, misaligned, wrong magic.
    ck_args cases[] = { { nullptr, KU_VLS_MAGIC },
                        { &rec[1], KU_VLS_MAGIC },
                        { rec, KU_PTBL_MAGIC } };
    const char *prefixes[] = { "ERROR: NULL ku_vls pointer, file ", "ERROR: 0x",
                               "ERROR: bad pointer " };
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(1, core_fatal(call_ck, &cases[i])) << i;
        // A find result of 0 means the message begins with the prefix. "ERROR: 0x" fits the
        // misaligned form, which puts the address first.
        EXPECT_EQ(0u, c.last.find(prefixes[i])) << c.last;
        EXPECT_NE(std::string::npos, c.last.find("bomb_test.cpp")) << c.last;
    }
    testing::internal::GetCapturedStderr();
    // One catcher spans the loop, so its count adds up over the three failures.
    EXPECT_EQ(3, c.count);
}

// Log hook that appends to the std::string passed as its client data. The same function and
// pointer are needed again to remove it.
int log_capture(void *cd, const char *text)
{
    static_cast<std::string *>(cd)->append(text);
    return 0;
}

void call_assert(void *a)
{
    int v = *static_cast<int *>(a);
    // The macro logs the expression as written, so the name v is part of the text the next test
    // expects.
    KU_ASSERT(v == 2);
}

TEST(AssertMacro, LogsExpressionThenFails)
{
    std::string logged;
    core_bomb_catch c;
    ku_log_add_hook(log_capture, &logged);
    int two = 2, three = 3;
    EXPECT_EQ(0, core_fatal(call_assert, &two));
    EXPECT_TRUE(logged.empty());
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, core_fatal(call_assert, &three));
    testing::internal::GetCapturedStderr();
    // Removed before the string goes out of scope, because the hook holds its address.
    ku_log_delete_hook(log_capture, &logged);
    EXPECT_EQ(0u, logged.find("KU_ASSERT(v == 2), failed, file "));
    EXPECT_NE(std::string::npos, logged.find("bomb_test.cpp, line "));
    EXPECT_EQ('\n', logged.back());
    // The expression and position go to the log; the fatal message itself is just this short text.
    EXPECT_EQ("KU_ASSERT failure\n", c.last);
}

/* ---- ku_bomb and the recovery points ---- */

void call_bomb(void *a)
{
    ku_bomb(static_cast<const char *>(a));
}

TEST(Bomb, NullOrEmptyMessagePrintsNothing)
{
    // The cast gives both list elements the same type; a bare nullptr beside "" would not deduce.
    for (const char *m : { (const char *)nullptr, "" }) {
        core_bomb_catch c;
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, core_fatal(call_bomb, (void *)m));
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        // Hooks still run for a silent error.
        EXPECT_EQ(1, c.count);
    }
}

TEST(Bomb, ArmedPointReturnsReleasesReserveWritesNoReport)
{
    // An allocation made first ensures the reserve has been set up before the error that should
    // release it.
    ku_free(ku_malloc(16, "make reserve"), "make reserve");
    std::string report =
        std::string(ku_getprogname()) + "-" + std::to_string(getpid()) + "-bomb.log";
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, core_fatal(call_bomb, (void *)"armed"));
    EXPECT_EQ("\narmed\n", testing::internal::GetCapturedStderr());
    EXPECT_FALSE(ku_malloc_reserve_held());
    struct stat sb;
    // A failing lstat means that no report file was created: a caught error leaves none.
    EXPECT_NE(0, lstat(report.c_str(), &sb));
    /* The reserve is made once per process, not again after a fatal error. */
    ku_free(ku_malloc(16, "after"), "after");
    EXPECT_FALSE(ku_malloc_reserve_held());
    // The point that caught the error is no longer linked.
    EXPECT_EQ(nullptr, ku_recovery_current());
}

// Arms a shared slot, raises an error and returns the slot's flag as found after the jump, so 1
// means ku_bomb left it set. The slot has to match the calling thread's parallel id, since that is
// how ku_bomb picks it.
int exported_slot_bomb(int slot)
{
    /* The exported protocol: the caller arms, the recovery code disarms. */
    ku_setjmp_valid[slot] = 1;
    // setjmp is called in this function, not in a helper, because the frame that called it must
    // still be live when the jump comes back.
    if (setjmp(ku_jmpbuf[slot]) == 0) {
        ku_bomb("exported");
        return 0; /* not reached */
    }
    // Read after the jump, so no local changed between setjmp and the jump is relied on.
    int was = ku_setjmp_valid[slot];
    ku_setjmp_valid[slot] = 0;
    return was;
}

TEST(Bomb, ExportedArraysJumpAndLeaveFlagToCaller)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, exported_slot_bomb(0)) << "ku_bomb must not clear the flag itself";
    testing::internal::GetCapturedStderr();
}

TEST(Bomb, WorkerReturnsToItsOwnSlot)
{
    // Starting at -1 keeps a value that was never stored distinct from a real 0 or 1.
    std::atomic<int> worker_result(-1), main_flag_seen(-1);
    testing::internal::CaptureStderr();
    std::thread t([&] {
        // The id belongs to the thread that sets it: the main thread still reads 0 at the end.
        ku_set_parallel_id(7);
        worker_result = exported_slot_bomb(7);
        main_flag_seen = ku_setjmp_valid[0];
    });
    t.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, worker_result.load());
    EXPECT_EQ(0, main_flag_seen.load());
    EXPECT_EQ(0, ku_parallel_id());
}

/* Slot 0 is armed by the "main" thread; another id-0 thread with its own
 * thread-local point must land on that point, not on the main stack. */
TEST(Bomb, ThreadLocalPointWinsOverSharedSlotZero)
{
    // Only the flag is set. No setjmp goes with it here, so a jump through slot 0 would have no
    // live frame to land in.
    ku_setjmp_valid[0] = 1;
    std::atomic<int> fatal(-1);
    testing::internal::CaptureStderr();
    std::thread t([&] { fatal = core_fatal(call_bomb, (void *)"thread"); });
    t.join();
    testing::internal::GetCapturedStderr();
    // Cleared so that later tests do not find slot 0 armed.
    ku_setjmp_valid[0] = 0;
    EXPECT_EQ(1, fatal.load());
}

// Runs while the caller's point is armed. core_fatal adds its own inside that one, and the result
// goes back through the pointer because ASSERT macros need a function returning void.
void nested_inner(void *a)
{
    int *inner_fatal = static_cast<int *>(a);
    *inner_fatal = core_fatal(call_bomb, (void *)"inner");
    /* Still protected by the outer point after the inner one caught. */
    ASSERT_NE(nullptr, ku_recovery_current());
}

TEST(Bomb, NestedPointsCatchInnermostFirst)
{
    int inner_fatal = -1;
    struct ku_recovery_point outer;
    testing::internal::CaptureStderr();
    // The buffer is filled before the point is armed, since an armed point can be jumped to at any
    // moment.
    if (setjmp(outer.jb) == 0) {
        ku_recovery_arm(&outer);
        nested_inner(&inner_fatal);
        EXPECT_EQ(&outer, ku_recovery_current());
        // The chain holds the address of this local, so it is unlinked before the function
        // returns.
        ku_recovery_disarm(&outer);
    } else {
        ADD_FAILURE() << "outer point caught the inner error";
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, inner_fatal);
    EXPECT_EQ(nullptr, ku_recovery_current());
}

TEST(Bomb, DisarmUnlinksPointsLeftArmedInside)
{
    // Neither buffer is filled, which is acceptable because no error is raised while the points
    // are armed.
    struct ku_recovery_point outer, inner;
    ku_recovery_arm(&outer);
    ku_recovery_arm(&inner);
    // Disarming the outer point takes the inner one off the chain with it.
    ku_recovery_disarm(&outer);
    EXPECT_EQ(nullptr, ku_recovery_current());
    ku_recovery_disarm(&inner); /* no longer linked: nothing happens */
    EXPECT_EQ(nullptr, ku_recovery_current());
}

// Takes the first semaphore once and the second twice, then fails while holding them. The same
// thread can acquire a semaphore again without blocking, and its holds are counted.
void take_and_bomb(void *a)
{
    const unsigned *sems = static_cast<const unsigned *>(a);
    ku_semaphore_acquire(sems[0]);
    ku_semaphore_acquire(sems[1]);
    ku_semaphore_acquire(sems[1]);
    ku_bomb("holding");
}

TEST(Bomb, ThreadLocalPointReleasesOnlyHoldsTakenSinceArming)
{
    const unsigned sems[2] = { (unsigned)ku_semaphore_register("TEST_SEM_BOMB_A"),
                               (unsigned)ku_semaphore_register("TEST_SEM_BOMB_B") };
    // Taken before core_fatal arms its point. The count for sems[0] goes 1, 2 and back to 1, while
    // sems[1] goes 0, 2 and back to 0.
    ku_semaphore_acquire(sems[0]);
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, core_fatal(take_and_bomb, (void *)sems));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(1u, ku_semaphore_held(sems[0]));
    EXPECT_EQ(0u, ku_semaphore_held(sems[1]));
    // The hold from before the error is still the caller's to release.
    ku_semaphore_release(sems[0]);
    EXPECT_EQ(0u, ku_semaphore_held(sems[0]));

    /* Another thread can now take both (it would block forever otherwise). */
    std::thread t([&] {
        ku_semaphore_acquire(sems[0]);
        ku_semaphore_acquire(sems[1]);
        ku_semaphore_release(sems[1]);
        ku_semaphore_release(sems[0]);
    });
    t.join();
}

// Differs from the thread-local case: a hold taken before arming is dropped too, so the count goes
// 1, 2, 0 instead of returning to 1.
TEST(Bomb, ExportedProtocolReleasesEveryHoldOfTheThread)
{
    const unsigned sem = (unsigned)ku_semaphore_register("TEST_SEM_BOMB_C");
    // 99 cannot be mistaken for a count this test produces.
    std::atomic<uint32_t> held_after(99);
    testing::internal::CaptureStderr();
    std::thread t([&] {
        ku_set_parallel_id(9);
        ku_semaphore_acquire(sem);
        ku_setjmp_valid[9] = 1;
        if (setjmp(ku_jmpbuf[9]) == 0) {
            ku_semaphore_acquire(sem);
            ku_bomb("exported holds");
        }
        ku_setjmp_valid[9] = 0;
        // Read inside the worker, because holds are counted per thread.
        held_after = ku_semaphore_held(sem);
    });
    t.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, held_after.load());
    // Would block if the worker's holds had not been released.
    ku_semaphore_acquire(sem); /* free again for this thread */
    ku_semaphore_release(sem);
}

TEST(Bomb, HooksSeeMessageBeforeJump)
{
    // Two catchers are registered together, and both must receive the message before control
    // leaves ku_bomb.
    core_bomb_catch a, b;
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, core_fatal(call_bomb, (void *)"hooked"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ("hooked", a.last);
    EXPECT_EQ("hooked", b.last);
}

/* ---- without a recovery point: crash report, exit status, core dump ---- */

struct child_bomb {
    // The child changes into this directory, since the report is written to the current one.
    const char *dir;
    const char *prep; /* "", "file" or "link" */
    // Set in the child just before the error; it decides which shared slot, if any, is consulted.
    int parallel_id;
};

std::string report_name(const char *dir, pid_t pid)
{
    return std::string(dir) + "/prog-" + std::to_string(pid) + "-bomb.log";
}

// Child side of the report tests: enters the directory, optionally occupies the report's name,
// then fails with no usable recovery point. Exit codes 90 and 91 mark a setup failure and stay
// distinct from the expected 12.
void child_bomb_body(void *a)
{
    child_bomb *c = static_cast<child_bomb *>(a);
    if (chdir(c->dir) != 0)
        _exit(90);
    // Only the last path component should appear, both in the report's file name and on its
    // Command line.
    ku_setprogname("/some/where/prog");
    // Built in the child because the name contains the child's own pid.
    std::string name = "prog-" + std::to_string(getpid()) + "-bomb.log";
    if (strcmp(c->prep, "file") == 0) {
        FILE *f = fopen(name.c_str(), "w");
        fputs("keep", f);
        fclose(f);
    } else if (strcmp(c->prep, "link") == 0) {
        // The link dangles: "target" does not exist, so following it while creating the report
        // would bring that file into being.
        if (symlink("target", name.c_str()) != 0)
            _exit(91);
    }
    ku_set_parallel_id(c->parallel_id);
    ku_setjmp_valid[0] = 1; /* slot 0 armed: must not matter to ids >= 1024 */
    ku_bomb("no way back");
}

TEST(BombChild, WritesCrashReportAndExits12)
{
    core_tmpdir d;
    child_bomb c = { d.path.c_str(), "", 0 };
    c.parallel_id = 1500; /* indexes no slot: counts as unarmed */
    core_child r = core_run_child(child_bomb_body, &c);
    EXPECT_EQ(12, r.status);

    /* The child's pid is in the file name; find the one report. */
    std::string ls = d.path + "/ls.txt";
    // The shell creates ls.txt before ls runs, so the listing contains it too; hence the search
    // for "prog-" below.
    std::string cmd = "ls '" + d.path + "' > '" + ls + "'";
    ASSERT_EQ(0, system(cmd.c_str()));
    std::string names = core_read_file(ls);
    size_t at = names.find("prog-");
    ASSERT_NE(std::string::npos, at) << names;
    std::string file = names.substr(at, names.find('\n', at) - at);
    // Drops the 5 characters of "prog-" and the 9 of "-bomb.log": "prog-4321-bomb.log" has 18,
    // leaving the 4 of "4321".
    std::string pid = file.substr(5, file.size() - 5 - strlen("-bomb.log"));
    EXPECT_EQ("-bomb.log", file.substr(file.size() - 9));

    EXPECT_EQ("\nno way back\nSaving stack trace to " + file + "\n", r.err);

    struct stat sb;
    ASSERT_EQ(0, stat((d.path + "/" + file).c_str(), &sb));
    // The mask strips the file type bits; what remains gives access to the owner alone.
    EXPECT_EQ(0600u, sb.st_mode & 0777);
    std::string text = core_read_file(d.path + "/" + file);
    /* The date line is the library's build date, which need not be this
     * test's (a build that spans midnight, a cached object): its form is
     * checked, the rest byte for byte. */
    std::string title = "******************************************\n\n"
                        "Korvid Release 7.32.0  Crash Report\n";
    std::string head = "    builder@buildhost\n\n"
                       "Command: prog\n"
                       "Process: " +
                       pid +
                       "\n"
                       "Path: ";
    // An ASSERT, because the offsets that follow assume the title is there in full.
    ASSERT_EQ(title, text.substr(0, title.size()));
    size_t eol = text.find('\n', title.size());
    ASSERT_NE(std::string::npos, eol);
    // Cuts out the date line with its newline, so that the fixed text before and after it can be
    // compared exactly.
    std::string date = text.substr(title.size(), eol + 1 - title.size());
    // The day may begin with a space, which is how the compiler's __DATE__ pads days below 10.
    EXPECT_TRUE(std::regex_match(date, std::regex("    [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]{4}, "
                                                  "Compilation 1\n")))
        << date;
    EXPECT_EQ(head, text.substr(eol + 1, head.size()));
    EXPECT_NE(std::string::npos, text.find("\nDate: "));
    // The thread number shown is the parallel id set in the child.
    EXPECT_NE(std::string::npos, text.find("Call stack backtrace (thread 1500):\n"));
    EXPECT_EQ('\n', text.back());
}

TEST(BombChild, ExistingFileOrPlantedLinkIsLeftAlone)
{
    for (const char *prep : { "file", "link" }) {
        core_tmpdir d;
        child_bomb c = { d.path.c_str(), prep, 1500 };
        core_child r = core_run_child(child_bomb_body, &c);
        EXPECT_EQ(12, r.status) << prep;
        // The line about saving a stack trace is absent, because the report could not be created;
        // the exit status stays 12.
        EXPECT_EQ("\nno way back\n", r.err) << prep;
        struct stat sb;
        EXPECT_NE(0, lstat((d.path + "/target").c_str(), &sb)) << "link followed";
        if (strcmp(prep, "file") == 0) {
            std::string ls = d.path + "/ls.txt";
            // The parent does not know the pid, so the shell expands the pattern; the asterisk
            // stays outside the quotes for that reason.
            ASSERT_EQ(0, system(("cat '" + d.path + "'/prog-*-bomb.log > '" + ls + "'").c_str()));
            EXPECT_EQ("keep", core_read_file(ls));
        }
    }
}

// Works in the temporary directory so that files left by the abort land there. The debug bit is
// set in the child and does not reach the parent's flags.
void child_coredump(void *a)
{
    if (chdir(static_cast<const char *>(a)) != 0)
        _exit(90);
    ku_setprogname("prog");
    ku_debug |= KU_DEBUG_COREDUMP;
    ku_bomb("dump");
}

TEST(BombChild, CoredumpBitAborts)
{
    core_tmpdir d;
    core_child r = core_run_child(child_coredump, (void *)d.path.c_str());
    // A negative status stands for death by that signal, as opposed to an exit code.
    EXPECT_EQ(-SIGABRT, r.status);
    // The notice goes to both streams. Standard output holds nothing else, while stderr also
    // carries the message.
    EXPECT_EQ("Causing intentional core dump due to debug flag\n", r.out);
    EXPECT_NE(std::string::npos, r.err.find("\ndump\n"));
    EXPECT_NE(std::string::npos, r.err.find("Causing intentional core dump due to debug flag\n"));
}

/* ---- crash report and backtrace called directly ---- */

TEST(CrashReport, CreatesOnceRefusesExistingAndEmptyPaths)
{
    core_tmpdir d;
    std::string path = d.path + "/direct.log";
    // 0 means no report was written and 1 means it was, the reverse of the usual system call
    // convention.
    EXPECT_EQ(0, ku_crashreport(nullptr));
    EXPECT_EQ(0, ku_crashreport(""));
    EXPECT_EQ(1, ku_crashreport(path.c_str()));
    std::string first = core_read_file(path);
    EXPECT_EQ(0u,
              first.find("******************************************\n\nKorvid Release 7.32.0"));
    EXPECT_NE(std::string::npos, first.find("Call stack backtrace (thread 0):\n"));

    std::string logged;
    // Added after the first report, so the captured log belongs to the refused call alone.
    ku_log_add_hook(log_capture, &logged);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, ku_crashreport(path.c_str()));
    std::string err = testing::internal::GetCapturedStderr();
    ku_log_delete_hook(log_capture, &logged);
    // Only the start is compared here; the log line below is matched in full.
    EXPECT_EQ(0u, err.find("unable to open crash report file: "));
    EXPECT_EQ("ERROR: Unable to open crash report file [" + path + "]\n", logged);
    // The refused call must leave the earlier report byte for byte as it was.
    EXPECT_EQ(first, core_read_file(path));
}

TEST(Backtrace, WritesFramesToFileAndMemoryStreams)
{
    FILE *f = tmpfile();
    ASSERT_NE(nullptr, f);
    // Nonzero means success.
    EXPECT_NE(0, ku_backtrace(f));
    EXPECT_GT(ftell(f), 0L);
    fclose(f);

    char *buf = nullptr;
    size_t len = 0;
    // A memory stream has no file descriptor behind it, so the frames have to be written through
    // the FILE itself.
    FILE *m = open_memstream(&buf, &len);
    ASSERT_NE(nullptr, m);
    EXPECT_NE(0, ku_backtrace(m));
    // Closing flushes the stream and settles buf and len; the buffer then belongs to the caller
    // and is freed below.
    fclose(m);
    EXPECT_GT(len, 0u);
    free(buf);
}

} // namespace
