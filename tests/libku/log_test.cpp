/*
 * log_test.cpp: hook lists, delivery to hooks or streams, the indent, the
 * re-entry guard, hook calls from several threads, a fatal error raised in
 * a hook, and the fallbacks when the standard streams fail.
 */
#include "ku/log.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core_test_util.h"
#include "ku/malloc.h"
#include "ku/vls.h"

namespace {

// Shared by the recording hooks, so a test clears it before each call whose result it compares.
std::vector<std::string> g_calls;

int record_hook(void *cd, const char *text)
{
    // The client data serves as a label, so the record shows which registration was called, not
    // just which function.
    g_calls.push_back(std::string(static_cast<const char *>(cd)) + ":" + text);
    return 0;
}

int other_hook(void *cd, const char *text)
{
    // Leaves cd out of the record. Registered with the same data as record_hook, it shows that
    // data alone doesn't make a match.
    g_calls.push_back(std::string("other:") + text);
    return 0;
}

TEST(HookList, KeepsOrderAndDeletesEveryMatch)
{
    struct ku_hook_list list = KU_HOOK_LIST_INIT_ZERO;
    char a[] = "a", b[] = "b";
    ku_hook_add(&list, record_hook, a);
    EXPECT_EQ(1u, list.capacity);
    ku_hook_add(&list, record_hook, a);
    ku_hook_add(&list, record_hook, b);
    ku_hook_add(&list, other_hook, a);
    ku_hook_add(&list, record_hook, a);
    EXPECT_EQ(5u, list.size);
    // The array doubles when it is full: 1, 2, 4, then 8 for the fifth hook.
    EXPECT_EQ(8u, list.capacity);

    g_calls.clear();
    ku_hook_call(&list, "x");
    EXPECT_EQ((std::vector<std::string>{ "a:x", "a:x", "b:x", "other:x", "a:x" }), g_calls);

    // A hook is removed only if both function and data match. The three record_hook entries with a
    // go, while record_hook with b and other_hook with a keep their order.
    ku_hook_delete(&list, record_hook, a);
    g_calls.clear();
    ku_hook_call(&list, "y");
    EXPECT_EQ((std::vector<std::string>{ "b:y", "other:y" }), g_calls);
    EXPECT_EQ(8u, list.capacity) << "the array is not shrunk";

    // A null list is accepted by all three calls, which then do nothing.
    ku_hook_add(nullptr, record_hook, a);
    ku_hook_call(nullptr, "z");
    ku_hook_delete(nullptr, record_hook, a);
    // The list itself lives on the stack, but its hook array was allocated as it grew and has to
    // be freed here.
    ku_free(list.hooks, "test hooks");
}

TEST(HookList, NullFunctionSlotIsSkipped)
{
    struct ku_hook_list list = KU_HOOK_LIST_INIT_ZERO;
    char a[] = "a";
    ku_hook_add(&list, nullptr, a);
    ku_hook_add(&list, record_hook, a);
    g_calls.clear();
    ku_hook_call(&list, "t");
    EXPECT_EQ((std::vector<std::string>{ "a:t" }), g_calls);
    ku_free(list.hooks, "test hooks");
}

/* Registers a capturing log hook for the test and restores the indent. */
class LogTest : public testing::Test {
  protected:
    // A hook is a plain function pointer, so what it captures is kept in static members that SetUp
    // resets for each test.
    static std::string captured;
    static int calls;
    static int capture(void *, const char *text)
    {
        calls++;
        captured += text;
        return 0;
    }
    void SetUp() override
    {
        captured.clear();
        calls = 0;
        // The indent is global and can't go below zero, so a large negative change brings it to 0
        // whatever an earlier test left behind.
        ku_log_indent_delta(-1000000);
        ku_log_add_hook(capture, this);
    }
    void TearDown() override
    {
        // The function and data must be the same pair as in SetUp, or the hook would stay
        // registered with a pointer to a destroyed fixture.
        ku_log_delete_hook(capture, this);
        ku_log_indent_delta(-1000000);
    }
};
std::string LogTest::captured;
int LogTest::calls;

TEST_F(LogTest, FormatsWithTheEngineAndReturnsLength)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ku_vls_strcat(&v, "rec");
    // %V takes a pointer to a ku_vls and inserts its text. The result "42-ab-rec" has 9
    // characters, and the newline makes 10.
    EXPECT_EQ(10, ku_log("%d-%s-%V\n", 42, "ab", &v));
    EXPECT_EQ("42-ab-rec\n", captured);
    EXPECT_EQ(1, calls);
    ku_vls_free(&v);
}

TEST_F(LogTest, IndentFollowsEveryNewlineOfTheFormat)
{
    ku_log_indent_delta(4);
    // The return value includes the indent: four characters of text and newlines plus 4 spaces
    // after each of the two newlines make 12. The spaces follow the newline at once, so they also
    // stand at the end, ready for the next message.
    EXPECT_EQ(12, ku_log("a\nb\n"));
    EXPECT_EQ("a\n    b\n    ", captured);

    /* Newlines inside arguments are not indented. */
    captured.clear();
    // Only the newline of the format is followed by the indent: 3 characters of the argument, the
    // newline and 4 spaces make 8.
    EXPECT_EQ(8, ku_log("%s\n", "x\ny"));
    EXPECT_EQ("x\ny\n    ", captured);
}

TEST_F(LogTest, IndentNeverBelowZero)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ku_log_indent_delta(4);
    ku_log_indent_vls(&v);
    EXPECT_EQ(4u, ku_vls_strlen(&v));
    // 4 - 10 is held at 0, so the next call adds nothing and the length stays 4. The following
    // change of 2 then counts from 0, not from -6, and brings the total to 6 spaces.
    ku_log_indent_delta(-10);
    ku_log_indent_vls(&v);
    EXPECT_EQ(4u, ku_vls_strlen(&v));
    ku_log_indent_delta(2);
    ku_log_indent_vls(&v);
    EXPECT_EQ("      ", std::string(ku_vls_addr(&v)));
    ku_vls_free(&v);
}

TEST_F(LogTest, NullAndEmptyFormatsCallNoHook)
{
    EXPECT_EQ(0, ku_log(nullptr));
    EXPECT_EQ(0, ku_log(""));
    EXPECT_EQ(0, calls);
}

int reentrant_hook(void *cd, const char *text)
{
    int *n = static_cast<int *>(cd);
    (*n)++;
    // Logs from inside a hook. If this message went to the hooks as well, the function would call
    // itself without end.
    ku_log("inner %s", "message\n");
    return 0;
}

TEST(LogReentry, HookThatLogsGoesToStderr)
{
    int n = 0;
    ku_log_add_hook(reentrant_hook, &n);
    testing::internal::CaptureStderr();
    ku_log("outer\n");
    std::string err = testing::internal::GetCapturedStderr();
    ku_log_delete_hook(reentrant_hook, &n);
    // The hook ran for the outer message alone, and the inner one went to stderr. The outer text
    // isn't there because a registered hook replaces the stream.
    EXPECT_EQ(1, n);
    EXPECT_EQ("inner message\n", err);
}

/* Counts the hook's callers inside it at once; the record is a plain
 * vector, so unserialised calls are also a data race for the thread
 * checker. */
struct SerialHook {
    // Raised on entry and lowered on exit, so a value above 1 means that two callers were in the
    // hook together.
    std::atomic<int> inside{ 0 };
    std::atomic<int> most{ 0 };
    std::vector<std::string> texts;
    static int hook(void *cd, const char *text)
    {
        SerialHook *h = static_cast<SerialHook *>(cd);
        int now = ++h->inside;
        if (now > h->most)
            h->most = now;
        h->texts.push_back(text);
        // Giving up the processor while still inside makes an overlap more likely to show if calls
        // aren't serialised.
        std::this_thread::yield();
        --h->inside;
        return 0;
    }
};

TEST(LogThreads, EveryMessageReachesTheHookOneCallerAtATime)
{
    const int nthreads = 4, per_thread = 300;
    SerialHook h;
    ku_log_add_hook(SerialHook::hook, &h);
    // A message that finds the hook in use by another thread must wait for it. If it were treated
    // like a re-entrant call, it would appear here.
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < nthreads; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < per_thread; i++)
                ku_log("t%d m%d\n", t, i);
        });
    // The threads must be done before the hook is removed and h is read, as h lives on this stack
    // frame.
    for (auto &th : threads)
        th.join();
    std::string err = testing::internal::GetCapturedStderr();
    ku_log_delete_hook(SerialHook::hook, &h);

    EXPECT_TRUE(err.empty()) << "messages bypassed the hook while another thread was inside it: "
                             << err.substr(0, 200);
    EXPECT_EQ(1, h.most.load());
    ASSERT_EQ((size_t)(nthreads * per_thread), h.texts.size());
    /* Each thread's messages arrive whole and in its order. */
    std::vector<int> next(nthreads, 0);
    // Messages of different threads may mix freely, but for each thread the numbers have to run 0,
    // 1, 2 and so on. next[t] holds the number expected from thread t.
    for (const std::string &text : h.texts) {
        int t = -1, i = -1;
        ASSERT_EQ(2, sscanf(text.c_str(), "t%d m%d\n", &t, &i)) << text;
        ASSERT_TRUE(t >= 0 && t < nthreads) << text;
        EXPECT_EQ(next[t], i) << text;
        next[t] = i + 1;
    }
}

/* Raises a fatal error on its first call, records the later ones. */
struct BombingHook {
    int calls = 0;
    std::vector<std::string> texts;
    static int hook(void *cd, const char *text)
    {
        BombingHook *h = static_cast<BombingHook *>(cd);
        // The counter is raised before the fatal error leaves the function, so the second call
        // takes the other path and is recorded.
        if (h->calls++ == 0)
            ku_bomb("hook gives up\n");
        h->texts.push_back(text);
        return 0;
    }
};

TEST(LogThreads, FatalErrorInAHookReleasesTheHookCall)
{
    BombingHook h;
    ku_log_add_hook(BombingHook::hook, &h);
    testing::internal::CaptureStderr();
    std::string message;
    // The error leaves ku_log from within the hook call, so the lock and the mark that this thread
    // is inside a hook both have to be undone on that path.
    bool fatal = kt::raises_fatal([] { ku_log("first\n"); }, &message);
    /* The same thread is no longer inside a hook ... */
    ku_log("second\n");
    /* ... and another thread can get into the hooks (bounded wait: a lock
     * left held would block it for good). */
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> other = reached->get_future();
    std::thread([reached] {
        ku_log("third\n");
        reached->set_value();
    }).detach();
    bool done = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    std::string err = testing::internal::GetCapturedStderr();
    ku_log_delete_hook(BombingHook::hook, &h);

    EXPECT_TRUE(fatal);
    EXPECT_EQ("hook gives up\n", message);
    ASSERT_TRUE(done) << "the hook lock stayed held after the fatal error";
    // "first" is missing because the hook raised its error before recording it.
    EXPECT_EQ((std::vector<std::string>{ "second\n", "third\n" }), h.texts);
    // Finding either text on stderr would mean that the call was still taken for a re-entrant one
    // and had bypassed the hook.
    EXPECT_EQ(std::string::npos, err.find("second")) << err;
    EXPECT_EQ(std::string::npos, err.find("third")) << err;
}

TEST(LogStreams, WithoutHooksTextGoesToStderr)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(6, ku_log("to %s\n", "me"));
    EXPECT_EQ("to me\n", testing::internal::GetCapturedStderr());
}

/* The first message sets stderr up and gives it its buffer; a write that
 * fails after that must still be seen as failed. */
void log_without_stderr(void *)
{
    ku_log("before\n");
    close(2);
    ku_log("fallback %d\n", 7);
}

TEST(LogStreams, ClosedStderrFallsBackToStdout)
{
    // The scan of streams runs in a child process, since closing descriptor 2 here would take
    // stderr from the whole test program.
    core_child r = core_run_child(log_without_stderr, nullptr);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("before\n", r.err);
    EXPECT_EQ("fallback 7\n", r.out);
}

void log_without_streams(void *)
{
    ku_log("before\n");
    fputs("out\n", stdout);
    // Empties the stdout buffer while the descriptor is still open, so that the failure below
    // concerns the lost message alone.
    fflush(stdout);
    close(1);
    close(2);
    core_bomb_catch *c = new core_bomb_catch; /* lives until _exit */
    // With both streams closed, the exit status is the one way to report: 33 for the expected
    // fatal message, 34 for a different one and 35 if no fatal error was raised.
    if (core_fatal([](void *) { ku_log("lost\n"); }, nullptr))
        _exit(c->last == "ku_log: write error" ? 33 : 34);
    _exit(35);
}

TEST(LogStreams, NoWritableStreamIsFatal)
{
    core_child r = core_run_child(log_without_streams, nullptr);
    EXPECT_EQ(33, r.status);
}

} // namespace
