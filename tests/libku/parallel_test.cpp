/* ku_parallel: worker ids, slots, nesting, throttling, affinity, fatal
 * errors on workers and workers whose threads cannot be created. */
#include <gtest/gtest.h>

#include <errno.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "containers_testutil.h"
#include "ku/bomb.h"
#include "ku/parallel.h"
#include "ku/sem.h"
#include "libku/plat_thread.h"

namespace {

// Each ku_parallel test hands the call a small worker function and a shared context, lets the
// workers record what they saw, and checks the record on the calling thread once the call has
// returned. Workers run at the same time, so what they share is atomic or guarded by a mutex. The
// slot table, the debug word, the environment and the injected thread failures belong to the whole
// process: the fixture puts the last three back, and a test that claims slots must give them back
// itself. Tests that need an exact number of workers on a machine of any size call unclamped()
// first.
struct Run {
    int arg_id;
    int tls_id;
    std::thread::id thread;
};

// Workers append under mu in whatever order they get there, so ids() sorts before a test compares.
// ids() takes no lock and may be used only after ku_parallel has returned.
struct Recorder {
    std::mutex mu;
    std::vector<Run> runs;
    std::vector<int> ids() const
    {
        std::vector<int> v;
        for (auto &r : runs)
            v.push_back(r.arg_id);
        std::sort(v.begin(), v.end());
        return v;
    }
};

void record(int id, void *data)
{
    auto *rec = static_cast<Recorder *>(data);
    std::lock_guard<std::mutex> g(rec->mu);
    // The id is stored twice, as passed in and as ku_parallel_id() reports it on that thread, so a
    // test can require the two to agree.
    rec->runs.push_back({ id, ku_parallel_id(), std::this_thread::get_id() });
}

void noop(int, void *)
{}

// Ids a call with n workers should hand out: 3 gives 1, 2, 3. Zero is left out because it stands
// for the calling thread.
std::vector<int> iota_ids(int n)
{
    std::vector<int> v;
    for (int i = 1; i <= n; i++)
        v.push_back(i);
    return v;
}

/* Number of the lowest free slot (claimed and given back to find it). */
int lowest_free_slot()
{
    // An id of -1 claims any free slot. The number is copied before the release because a release
    // sets thread_id back to 0. The table must have a free slot, since a full one yields null
    // here.
    struct ku_thread_slot *s = ku_thread_slot_get(0, -1, 0);
    int id = s->thread_id;
    ku_thread_slot_get(1, id, 0);
    return id;
}

// Brings the process-wide state to a known start and restores it afterwards. The log capture is a
// member, so it covers the whole test, including SetUp and TearDown.
class KuParallel : public ::testing::Test {
  protected:
    uint32_t saved_debug;
    kct::LogCapture log;
    void SetUp() override
    {
        saved_debug = ku_debug;
        ku_parallel(noop, 1, nullptr); /* resets the main slot's counts */
    }
    void TearDown() override
    {
        ku_debug = saved_debug;
        unsetenv("LIBKU_AFFINITY");
        // Drops injected failures a test did not use up, which would otherwise hit thread creation
        // in the next test.
        ku_plat_thread_fail_next(0, 0);
        ku_parallel(noop, 1, nullptr);
        EXPECT_EQ(ku_parallel_id(), 0);
    }
    // The debug bit lifts the processor limit, so 100 workers can be asked for on a small machine.
    // It also turns on trace lines, which matters to tests that compare the log. TearDown restores
    // the old value.
    void unclamped()
    {
        ku_debug |= KU_DEBUG_PARALLEL;
    }
};

TEST_F(KuParallel, NullFunctionDoesNothing)
{
    ku_parallel(nullptr, 4, nullptr);
    EXPECT_EQ(log.text, "");
}

TEST_F(KuParallel, OneWorkerRunsOnTheCallingThreadWithIdZero)
{
    Recorder rec;
    // A single worker needs no thread: it runs directly with id 0, not 1, and the counts of the
    // main slot stay at zero.
    ku_parallel(record, 1, &rec);
    ASSERT_EQ(rec.runs.size(), 1u);
    EXPECT_EQ(rec.runs[0].arg_id, 0);
    EXPECT_EQ(rec.runs[0].thread, std::this_thread::get_id());
    struct ku_thread_slot *main_slot = ku_thread_slot_get(0, 0, 0);
    EXPECT_EQ(main_slot->ncpu, 0);
    EXPECT_EQ(main_slot->started, 0);
    EXPECT_EQ(main_slot->finished, 0);
}

TEST_F(KuParallel, WorkersSeeTheirOwnIdsAndFreeTheirSlots)
{
    unclamped();
    for (int round = 0; round < 3; round++) { /* ids are reused call after call */
        Recorder rec;
        ku_parallel(record, 6, &rec);
        EXPECT_EQ(rec.ids(), iota_ids(6));
        std::set<std::thread::id> threads;
        for (auto &r : rec.runs) {
            EXPECT_EQ(r.tls_id, r.arg_id);
            EXPECT_NE(r.thread, std::this_thread::get_id());
            threads.insert(r.thread);
        }
        // The set drops duplicates, so a size of 6 means six different threads did the work.
        EXPECT_EQ(threads.size(), 6u);
        // Slot 0 belongs to the main thread, so 1 is the lowest number a worker can get. It must
        // be free again for the next round to hand out ids 1 to 6.
        EXPECT_EQ(lowest_free_slot(), 1);
    }
    // SetUp zeroed these counts, so 18 comes from this test alone: 3 rounds of 6 workers.
    struct ku_thread_slot *main_slot = ku_thread_slot_get(0, 0, 0);
    EXPECT_EQ(main_slot->ncpu, 6);     /* kept from the first call */
    EXPECT_EQ(main_slot->started, 18); /* counts accumulate */
    EXPECT_EQ(main_slot->finished, 18);
    EXPECT_EQ(ku_parallel_id(), 0);
}

// Looks up the worker's own slot and adds 1 when a field is off. Passing a count of 0 leaves the
// stored count alone. The parent is 0 because the call came from the main thread, and started is 0
// because this worker has launched none of its own.
void check_own_slot(int id, void *data)
{
    auto *bad = static_cast<std::atomic<int> *>(data);
    struct ku_thread_slot *s = ku_thread_slot_get(0, id, 0);
    if (s->thread_id != id || s->parent_id != 0 || s->ncpu != 3 || s->started != 0)
        bad->fetch_add(1);
}

TEST_F(KuParallel, WorkerSlotsRecordParentAndCount)
{
    unclamped();
    std::atomic<int> bad(0);
    ku_parallel(check_own_slot, 3, &bad);
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(KuParallel, CountsAreLimitedToMaxPswAndTheProcessors)
{
    Recorder rec;
    // The limits apply one after the other. With 8 processors, 2000 is first cut to 1024 and then
    // to 8, which logs both messages and runs ids 1 to 8. With 1024 processors or more only the
    // first message appears.
    ku_parallel(record, 2000, &rec);
    size_t avail = ku_avail_cpus();
    std::string expect = "WARNING: ku_parallel() ncpu(2000) > MAX_PSW(1024), adjusting ncpu\n";
    if (avail < 1024)
        expect += "1024 cpus requested, but only " + std::to_string(avail) + " available\n";
    EXPECT_EQ(log.text, expect);
    EXPECT_EQ(rec.ids(), iota_ids((int)std::min<size_t>(avail, 1024)));
}

TEST_F(KuParallel, DebugBitLiftsTheProcessorLimitAndTraces)
{
    unclamped();
    Recorder rec;
    ku_parallel(record, 100, &rec);
    EXPECT_EQ(rec.ids(), iota_ids(100));
    char head[64];
    // The trace prints the data pointer, so the expected line is built at run time. Comparing the
    // whole log also shows that no limit warning was written.
    snprintf(head, sizeof head, "ku_parallel(100, %p)\n", (void *)&rec);
    EXPECT_EQ(log.text, std::string(head) + "CPU affinity disabled.\nku_parallel(100) complete\n");
    EXPECT_EQ(lowest_free_slot(), 1);
}

TEST_F(KuParallel, CountZeroAtTopLevelRunsOnePerProcessor)
{
    Recorder rec;
    // No outer call exists to inherit a count from, so 0 falls back to the number of processors.
    // Inside a worker the same 0 takes the outer count, as the nested test shows.
    ku_parallel(record, 0, &rec);
    EXPECT_EQ(rec.ids(), iota_ids((int)ku_avail_cpus()));
}

// One per outer worker, shared by the workers of its inner call. The mutex guards inner_ids and
// parents, while inner_runs is atomic and needs no lock.
struct NestCtx {
    int outer_id = 0;
    std::atomic<int> inner_runs{ 0 };
    std::mutex mu;
    std::set<int> inner_ids;
    std::vector<int> parents;
};

NestCtx nest[8];
// Set while the outer worker with that id is running. Indexed by worker id, which starts at 1,
// hence the extra element.
std::atomic<int> outer_running_ids[KU_MAX_PSW + 1];

void nested_inner(int id, void *data)
{
    auto *ctx = static_cast<NestCtx *>(data);
    ctx->inner_runs.fetch_add(1);
    struct ku_thread_slot *s = ku_thread_slot_get(0, id, 0);
    std::lock_guard<std::mutex> g(ctx->mu);
    ctx->inner_ids.insert(id);
    ctx->parents.push_back(s->parent_id);
    // A clash adds a further entry to parents, so the later comparison with exactly three copies
    // of the outer id fails.
    if (outer_running_ids[id].load())
        ctx->parents.push_back(-1000); /* an id used twice at once */
}

void nested_outer(int id, void *)
{
    // Raised before the inner call and lowered after it, so the flag covers the whole time in
    // which inner workers can look at it.
    outer_running_ids[id].store(1);
    NestCtx *ctx = &nest[id];
    ctx->outer_id = id;
    ku_parallel(nested_inner, 0, ctx); /* inherits the outer count */
    /* A finished outer worker's slot may be reused by another's inner call. */
    outer_running_ids[id].store(0);
}

TEST_F(KuParallel, NestedCallsInheritTheOuterCount)
{
    unclamped();
    // The flags and contexts are globals and keep their values when the test is repeated in one
    // process.
    for (auto &a : outer_running_ids)
        a.store(0);
    for (auto &c : nest) {
        c.outer_id = 0;
        c.inner_runs = 0;
        c.inner_ids.clear();
        c.parents.clear();
    }
    // Three outer workers each start an inner call of three, 9 inner runs in all, and each context
    // must see just its own 3. For outer id 2, parents has to be 2, 2, 2.
    ku_parallel(nested_outer, 3, nullptr);
    for (int id = 1; id <= 3; id++) {
        NestCtx &ctx = nest[id];
        EXPECT_EQ(ctx.outer_id, id);
        EXPECT_EQ(ctx.inner_runs.load(), 3) << id;
        EXPECT_EQ(ctx.inner_ids.size(), 3u) << id;
        EXPECT_EQ(ctx.parents, std::vector<int>(3, id)) << id;
        EXPECT_EQ(ctx.inner_ids.count(id), 0u);
    }
    EXPECT_EQ(lowest_free_slot(), 1);
}

std::atomic<int> throttle_released(0);
std::atomic<int> throttle_seen_before_release(0);
std::atomic<int> throttle_runs(0);

void throttled(int, void *)
{
    throttle_runs.fetch_add(1);
    // Counts a run that began before the test allowed it. The final check requires this to be 0.
    if (!throttle_released.load())
        throttle_seen_before_release.fetch_add(1);
}

TEST_F(KuParallel, InheritedCallWaitsWhileTheAncestorIsBusy)
{
    /* The main slot stands for an outer call of one worker that still has
     * two running; a thread whose slot has no count of its own inherits
     * that count of 1 and must wait until one of them finishes. */
    struct ku_thread_slot *main_slot = ku_thread_slot_get(0, 0, 0);
    // The slot counts are changed only while this semaphore is held, because another thread's
    // ku_parallel reads and updates them too.
    ku_semaphore_acquire(KU_SEM_THREAD);
    main_slot->ncpu = 1;
    main_slot->started = 2;
    main_slot->finished = 0;
    ku_semaphore_release(KU_SEM_THREAD);
    throttle_released = 0;
    throttle_seen_before_release = 0;
    throttle_runs = 0;

    // Plays the part of a worker: it claims a slot, names the main slot as parent and takes the
    // slot's number as its own id, so ku_parallel treats it as nested. The id goes back to 0
    // before the slot is given up.
    std::thread caller([] {
        struct ku_thread_slot *mine = ku_thread_slot_get(0, -1, 0);
        int id = mine->thread_id;
        mine->parent_id = 0;
        ku_set_parallel_id(id);
        ku_parallel(throttled, 0, nullptr);
        ku_set_parallel_id(0);
        ku_thread_slot_get(1, id, 0);
    });
    // Leaves time for a call that fails to wait to show itself. A slow machine cannot make the
    // check fail wrongly, since the count is then still 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(throttle_runs.load(), 0);
    // Must come before the finished count goes up. In the other order the worker could start and
    // still read 0, and would be counted as too early.
    throttle_released = 1;
    ku_semaphore_acquire(KU_SEM_THREAD);
    main_slot->finished++;
    ku_semaphore_release(KU_SEM_THREAD);
    // Makes a sleeping waiter look at the counts again.
    ku_plat_wake_all();
    caller.join();

    EXPECT_EQ(throttle_runs.load(), 1);
    EXPECT_EQ(throttle_seen_before_release.load(), 0);
    /* The caller was counted among the running: one taken off, then the
     * one worker it started counted on and off. */
    EXPECT_EQ(main_slot->started, 2);
    // Traced from 2 started and 0 finished: the waiting caller takes itself off (1, 0), the test
    // finishes one (1, 1), and the new worker counts on and off (2, 2).
    EXPECT_EQ(main_slot->finished, 2);
}

// The arrays are indexed by worker id, so ids must stay below 64.
struct RecoverCtx {
    std::atomic<int> recovered[64];
    std::atomic<int> still_holding[64];
    std::atomic<int> on_caller_thread{ 0 };
    std::thread::id caller;
};

void bomb_in_worker(int id, void *data)
{
    auto *ctx = static_cast<RecoverCtx *>(data);
    // Held when the fatal error strikes, so the error path has to release it. If it did not, the
    // other workers would block here for good.
    ku_semaphore_acquire(KU_SEM_GENERAL);
    if (setjmp(ku_jmpbuf[id]) == 0) {
        // Set only once setjmp has filled the buffer. The fatal error then jumps back, setjmp
        // returns nonzero, and execution goes on below the if.
        ku_setjmp_valid[id] = 1;
        ku_bomb("worker fatal\n");
    }
    // Cleared before this function returns, because a later jump into a frame that is gone would
    // be undefined behaviour.
    ku_setjmp_valid[id] = 0;
    ctx->recovered[id].fetch_add(1);
    ctx->still_holding[id].store((int)ku_semaphore_held(KU_SEM_GENERAL));
    if (std::this_thread::get_id() == ctx->caller)
        ctx->on_caller_thread.fetch_add(1);
}

TEST_F(KuParallel, FatalErrorOnAWorkerReturnsToThatWorkersRecoveryPoint)
{
    unclamped();
    // The empty braces zero the arrays of atomics. Without them their values would be
    // indeterminate before C++20.
    RecoverCtx ctx{};
    ctx.caller = std::this_thread::get_id();
    /* The caller's own recovery point must not see the workers' errors. */
    EXPECT_FALSE(kct::raises_fatal([&] { ku_parallel(bomb_in_worker, 4, &ctx); }));
    for (int id = 1; id <= 4; id++) {
        EXPECT_EQ(ctx.recovered[id].load(), 1) << id;
        EXPECT_EQ(ctx.still_holding[id].load(), 0) << id; /* released on the way */
    }
    EXPECT_EQ(ctx.on_caller_thread.load(), 0);
    ku_semaphore_acquire(KU_SEM_GENERAL); /* nobody kept it */
    ku_semaphore_release(KU_SEM_GENERAL);
}

TEST_F(KuParallel, WorkerWhoseThreadCannotBeCreatedRunsOnTheCaller)
{
    unclamped();
    // The next two thread creations fail with this error, so 3 of the 5 workers get a thread and 2
    // run on the caller, each still under its own id.
    ku_plat_thread_fail_next(2, EAGAIN);
    Recorder rec;
    ku_parallel(record, 5, &rec);
    EXPECT_EQ(rec.ids(), iota_ids(5)); /* no work lost */
    int inline_runs = 0;
    for (auto &r : rec.runs) {
        EXPECT_EQ(r.tls_id, r.arg_id);
        inline_runs += r.thread == std::this_thread::get_id();
    }
    EXPECT_EQ(inline_runs, 2);
    std::string line =
        "ku_parallel(): Error in CreateThread, Win32 error code " + std::to_string(EAGAIN) + ".\n";
    // Searching again from one past the first hit proves that the line was logged twice, once per
    // failed thread.
    size_t first = log.text.find(line);
    ASSERT_NE(first, std::string::npos) << log.text;
    EXPECT_NE(log.text.find(line, first + 1), std::string::npos) << log.text;
    EXPECT_EQ(ku_parallel_id(), 0);
    EXPECT_EQ(lowest_free_slot(), 1); /* no slot lost */
    struct ku_thread_slot *main_slot = ku_thread_slot_get(0, 0, 0);
    EXPECT_EQ(main_slot->started, 5);
    EXPECT_EQ(main_slot->finished, 5);
}

TEST_F(KuParallel, InlineWorkerFatalErrorStaysWithTheWorker)
{
    unclamped();
    ku_plat_thread_fail_next(3, EAGAIN); /* every worker runs on the caller */
    RecoverCtx ctx{};
    ctx.caller = std::this_thread::get_id();
    // The caller holds the semaphore while the workers, on this same thread, acquire it again. A
    // worker's fatal error may undo only the worker's own hold, so the count must end at 1.
    ku_semaphore_acquire(KU_SEM_GENERAL);
    bool caller_point_kept = false;
    EXPECT_FALSE(kct::raises_fatal([&] {
        ku_parallel(bomb_in_worker, 3, &ctx);
        // Read inside the lambda, while the recovery point of raises_fatal is still in force. It
        // stays false if ku_parallel does not return normally.
        caller_point_kept = ku_recovery_current() != nullptr;
    }));
    EXPECT_TRUE(caller_point_kept);
    for (int id = 1; id <= 3; id++)
        EXPECT_EQ(ctx.recovered[id].load(), 1) << id;
    EXPECT_EQ(ctx.on_caller_thread.load(), 3);
    EXPECT_EQ(ku_semaphore_held(KU_SEM_GENERAL), 1u); /* the caller's hold survived */
    ku_semaphore_release(KU_SEM_GENERAL);
    EXPECT_EQ(ku_parallel_id(), 0);
    EXPECT_EQ(lowest_free_slot(), 1);
}

void check_pinned(int id, void *data)
{
    auto *bad = static_cast<std::atomic<int> *>(data);
    cpu_set_t set;
    CPU_ZERO(&set);
    // With 4 processors, worker 3 belongs on processor 3, worker 4 on 0 and worker 5 on 1.
    size_t want = (size_t)id % ku_avail_cpus() % 64;
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) != 1 ||
        !CPU_ISSET(want, &set))
        bad->fetch_add(1);
}

TEST_F(KuParallel, AffinityPinsEachWorkerToItsProcessor)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    size_t avail = ku_avail_cpus();
    for (size_t c = 0; c < std::min<size_t>(avail, 64); c++)
        if (!CPU_ISSET(c, &set))
            GTEST_SKIP() << "this process may not run on every processor";
    // Needed because the test asks for more workers than there are processors: with 8 it starts
    // 10, and workers 8, 9 and 10 wrap to processors 0, 1 and 2.
    unclamped();
    setenv("LIBKU_AFFINITY", "1", 1);
    std::atomic<int> bad(0);
    int n = (int)std::min<size_t>(avail + 2, 20); /* wraps around the processors */
    ku_parallel(check_pinned, (size_t)n, &bad);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_NE(log.text.find("CPU affinity enabled. (LIBKU_AFFINITY=1)\n"), std::string::npos)
        << log.text;
    EXPECT_EQ(log.text.find("WARNING: encountered unexpected problem setting CPU affinity"),
              std::string::npos);
}

TEST_F(KuParallel, FullSlotTableIsFatalAndGivesBackWhatTheCallClaimed)
{
    std::vector<int> claimed;
    // Claims until the table is full, which is reported by null.
    for (struct ku_thread_slot *s; (s = ku_thread_slot_get(0, -1, 0)) != nullptr;)
        claimed.push_back(s->thread_id);
    ASSERT_FALSE(claimed.empty());
    EXPECT_EQ(claimed.back(), KU_THREAD_SLOTS - 1);
    // Leaves exactly one slot free. A call for two workers claims slot 5, fails on the second
    // claim, and must hand 5 back. No worker may have run by then, so rec stays empty.
    ku_thread_slot_get(1, 5, 0);

    unclamped();
    Recorder rec;
    std::string msg;
    EXPECT_TRUE(kct::raises_fatal([&] { ku_parallel(record, 2, &rec); }, &msg));
    EXPECT_EQ(msg, "Unable to track threading.\n");
    EXPECT_NE(log.text.find("Compile-time parallelism limit reached (1048576 >= 1048576).\n"),
              std::string::npos);
    EXPECT_TRUE(rec.runs.empty());
    EXPECT_EQ(lowest_free_slot(), 5);

    for (int id : claimed)
        ku_thread_slot_get(1, id, 0);
    EXPECT_EQ(lowest_free_slot(), 1);
}

TEST(KuThreadSlot, GetClaimsSetsAndClears)
{
    struct ku_thread_slot *s = ku_thread_slot_get(0, -1, 7);
    ASSERT_NE(s, nullptr);
    int id = s->thread_id;
    EXPECT_GE(id, 1);
    EXPECT_EQ(s->ncpu, 7);
    EXPECT_EQ(ku_thread_slot_get(0, id, 9), s);
    EXPECT_EQ(s->ncpu, 7); /* only an unset count is set */
    // Only 0 (get or claim) and 1 (clear) are used as operations here; 2 is refused with null, and
    // so is a number past the table's end. A clear also returns null when it works, so its effect
    // is read through s, which still points into the table.
    EXPECT_EQ(ku_thread_slot_get(2, id, 0), nullptr);
    EXPECT_EQ(ku_thread_slot_get(0, KU_THREAD_SLOTS, 0), nullptr);
    EXPECT_EQ(ku_thread_slot_get(1, id, 0), nullptr);
    EXPECT_EQ(s->thread_id, 0);
    EXPECT_EQ(s->ncpu, 0);
}

TEST(KuParallelPlatform, SnoozeAndProcessorCount)
{
    EXPECT_EQ(ku_snooze(1000), 0);
    EXPECT_EQ(ku_snooze(-1), -1);
    EXPECT_GE(ku_avail_cpus(), 1u);

    uint32_t saved = ku_debug;
    ku_debug |= KU_DEBUG_PARALLEL;
    // This trace goes to standard error and not to the log, so it needs its own capture.
    testing::internal::CaptureStderr();
    size_t n = ku_avail_cpus();
    std::string err = testing::internal::GetCapturedStderr();
    ku_debug = saved;
    EXPECT_EQ(err, "ku_avail_cpus: counted " + std::to_string(n) + " cpus.\n");
}

} // namespace
