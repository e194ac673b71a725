/*
 * sem_test.cpp: the name registry, the library's own numbers,
 * recursion, the table limit and per-thread hold counts.
 */
#include "ku/sem.h"

#include <atomic>
#include <chrono>
#include <string.h>
#include <thread>

#include <gtest/gtest.h>

#include "core_test_util.h"

namespace {

TEST(Semaphore, LibraryNamesHaveFixedNumbers)
{
    struct {
        const char *name;
        // The SEM_LOCK row carries a plain 1 here, while the others read the library's own
        // variables.
        int var;
        int number;
    } cases[] = {
        { "SEM_LOCK", 1, 1 },
        { "KU_SEM_GENERAL", KU_SEM_GENERAL, 2 },
        { "KU_SEM_SYSCALL", KU_SEM_SYSCALL, 3 },
        { "KU_SEM_KN_NOISE", KU_SEM_KN_NOISE, 4 },
        { "KU_SEM_MAPPEDFILE", KU_SEM_MAPPEDFILE, 5 },
        { "KU_SEM_THREAD", KU_SEM_THREAD, 6 },
        { "KU_SEM_MALLOC", KU_SEM_MALLOC, 7 },
        { "KU_SEM_DATETIME", KU_SEM_DATETIME, 8 },
        { "KU_SEM_DIR", KU_SEM_DIR, 9 },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.number, c.var) << c.name;
        // Registering a known name returns its existing number, so this loop adds no entries.
        EXPECT_EQ(c.number, ku_semaphore_register(c.name)) << c.name;
    }
}

TEST(Semaphore, RegistryComparesByContent)
{
    // Two arrays with equal text have different addresses, so a registry that compared pointers
    // would hand out two numbers. Static storage keeps the names alive after the test returns.
    static char first[] = "TEST_SEM_REGISTRY";
    static char second[] = "TEST_SEM_REGISTRY";
    static const char other[] = "TEST_SEM_REGISTRY_OTHER";
    int n = ku_semaphore_register(first);
    // Numbers 1 to 9 belong to the library's own names.
    EXPECT_GT(n, 9);
    EXPECT_EQ(n, ku_semaphore_register(second));
    EXPECT_EQ(n, ku_semaphore_register(first));
    int m = ku_semaphore_register(other);
    // New names get consecutive numbers, which holds here because nothing else registers between
    // the two calls.
    EXPECT_EQ(n + 1, m);
    EXPECT_EQ(m, ku_semaphore_register(other));
}

TEST(Semaphore, RegistryGrowsPastItsFirstStorage)
{
    // Each name has its own static row, so a later snprintf does not overwrite a name that is
    // already registered.
    static char names[80][32];
    int prev = 0;
    for (int i = 0; i < 80; i++) {
        snprintf(names[i], sizeof(names[i]), "TEST_SEM_GROW_%d", i);
        int n = ku_semaphore_register(names[i]);
        // The first number depends on which tests ran before, so only the steps between numbers
        // are checked.
        if (i > 0)
            EXPECT_EQ(prev + 1, n);
        prev = n;
    }
    // prev now belongs to name 79, so name 0 has prev - 79. Getting it back shows that the early
    // entries survived the growth.
    EXPECT_EQ(prev - 79, ku_semaphore_register("TEST_SEM_GROW_0"));
}

TEST(Semaphore, UnregisteredNumbersWorkUpToTheLimit)
{
    // 1023 is the last valid number of a table limited to 1024. No name was registered for it;
    // acquiring is enough to set up the entry.
    ku_semaphore_acquire(1023);
    EXPECT_EQ(1u, ku_semaphore_held(1023));
    ku_semaphore_release(1023);
    EXPECT_EQ(0u, ku_semaphore_held(1023));
}

void acquire_number(void *a)
{
    ku_semaphore_acquire(*static_cast<unsigned *>(a));
}

TEST(Semaphore, BeyondTheTableStopsWithStatus2)
{
    // 1024 would need 1025 entries, one more than allowed. 0xffffffff is the case where adding one
    // wraps to 0 in 32 bits; its count is left out of the expected text and just the start of the
    // message is compared.
    unsigned cases[] = { 1024, 0xffffffffU };
    const char *expect[] = {
        "ku_semaphore_init(): could not initialize 1025 semaphores, max is 1024\n",
        nullptr,
    };
    for (int i = 0; i < 2; i++) {
        // Acquiring such a number ends the process, so it is done in a child whose status and
        // error output can be read.
        core_child r = core_run_child(acquire_number, &cases[i]);
        EXPECT_EQ(2, r.status) << cases[i];
        if (expect[i])
            EXPECT_EQ(expect[i], r.err);
        else
            EXPECT_EQ(0u, r.err.find("ku_semaphore_init(): could not initialize ")) << r.err;
    }
}

TEST(Semaphore, RecursiveHoldBlocksOthersUntilFullyReleased)
{
    unsigned sem = (unsigned)ku_semaphore_register("TEST_SEM_RECURSIVE");
    std::atomic<int> entered(0);

    ku_semaphore_acquire(sem);
    ku_semaphore_acquire(sem);
    EXPECT_EQ(2u, ku_semaphore_held(sem));
    std::thread t([&] {
        ku_semaphore_acquire(sem);
        entered = 1;
        ku_semaphore_release(sem);
    });
    // This takes the hold from 2 to 1, so the thread still has to wait.
    ku_semaphore_release(sem);
    // The pause gives the thread time to enter wrongly. A slow machine can make the check less
    // telling but cannot make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, entered.load()) << "entered while still held once";
    // The last release has to come before join: the thread waits for the semaphore, and joining it
    // first would hang.
    ku_semaphore_release(sem);
    t.join();
    EXPECT_EQ(1, entered.load());
    EXPECT_EQ(0u, ku_semaphore_held(sem));
}

TEST(Semaphore, HoldCountsArePerThread)
{
    unsigned sem = (unsigned)ku_semaphore_register("TEST_SEM_PER_THREAD");
    // 99 is not a count the thread could read here, so a 0 afterwards proves that the thread
    // stored its own result.
    std::atomic<uint32_t> seen(99);
    ku_semaphore_acquire(sem);
    std::thread t([&] { seen = ku_semaphore_held(sem); });
    t.join();
    EXPECT_EQ(0u, seen.load());
    EXPECT_EQ(1u, ku_semaphore_held(sem));
    ku_semaphore_release(sem);
}

TEST(Semaphore, ConcurrentFirstUseOfHighNumbers)
{
    // Both threads may need to extend the table at the same moment, and the higher number may come
    // first.
    std::atomic<int> done(0);
    std::thread a([&] {
        ku_semaphore_acquire(950);
        ku_semaphore_release(950);
        done++;
    });
    std::thread b([&] {
        ku_semaphore_acquire(900);
        ku_semaphore_release(900);
        done++;
    });
    a.join();
    b.join();
    EXPECT_EQ(2, done.load());
    /* Both entries exist and carry their magic: taking them again works. */
    ku_semaphore_acquire(950);
    ku_semaphore_acquire(900);
    ku_semaphore_release(900);
    ku_semaphore_release(950);
}

TEST(Semaphore, SnapshotAndReleaseHolds)
{
    unsigned a = (unsigned)ku_semaphore_register("TEST_SEM_SNAP_A");
    unsigned b = (unsigned)ku_semaphore_register("TEST_SEM_SNAP_B");
    // A new thread starts with no holds of its own, so the snapshot contains just what is acquired
    // here.
    std::thread t([&] {
        // Static storage keeps the KU_SEM_MAX counters off the thread's stack.
        static uint32_t snap[KU_SEM_MAX];
        ku_semaphore_acquire(a);
        uint32_t n = ku_semaphore_holds_snapshot(snap, KU_SEM_MAX);
        // The snapshot reaches up to the highest number held. With a alone held, that is entries 0
        // to a, or a + 1 of them.
        EXPECT_EQ(a + 1, n);
        ku_semaphore_acquire(a);
        ku_semaphore_acquire(b);
        // At this point a is held twice and b once. The snapshot recorded one hold of a and ends
        // before b, so a goes back to 1 and b to 0.
        ku_semaphore_release_holds(snap, n);
        EXPECT_EQ(1u, ku_semaphore_held(a));
        EXPECT_EQ(0u, ku_semaphore_held(b));
        // An empty snapshot stands for no holds, so what is left is released before the thread
        // ends.
        ku_semaphore_release_holds(nullptr, 0);
        EXPECT_EQ(0u, ku_semaphore_held(a));
    });
    t.join();
}

// Runs in a child process, because freeing the registry here would invalidate numbers that the
// other tests and the library's variables still carry.
void free_and_reregister(void *)
{
    ku_semaphore_free();
    // The new name gets 2 and not 1: SEM_LOCK takes number 1 again when the emptied registry is
    // first used, before it is asked for by name.
    int n = ku_semaphore_register("AFTER_FREE");
    printf("%d %d", n, ku_semaphore_register("SEM_LOCK"));
    ku_semaphore_acquire((unsigned)n);
    ku_semaphore_release((unsigned)n);
}

TEST(Semaphore, FreeEmptiesRegistryAndTable)
{
    core_child r = core_run_child(free_and_reregister, nullptr);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("2 1", r.out);
}

} // namespace
