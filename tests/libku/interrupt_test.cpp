// Interrupt deferral: nesting, the saved handler and the re-raised signal.
#include <gtest/gtest.h>

#include <signal.h>

#include "ku/interrupt.h"

namespace {

// volatile sig_atomic_t is the type that a signal handler may portably write and the interrupted
// code may read.
volatile sig_atomic_t app_hits = 0;
void app_handler(int)
{
    app_hits = app_hits + 1;
}

struct AppHandler : testing::Test {
    // Holds the SIGINT action found at set-up; TearDown puts it back so that no later test runs
    // with app_handler installed.
    struct sigaction old;
    void SetUp() override
    {
        struct sigaction sa = {};
        sa.sa_handler = app_handler;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old);
        app_hits = 0;
    }
    void TearDown() override
    {
        sigaction(SIGINT, &old, nullptr);
    }
    static void (*current())(int)
    {
        struct sigaction cur;
        // A null new action makes sigaction report the current one without changing it.
        sigaction(SIGINT, nullptr, &cur);
        return cur.sa_handler;
    }
};

TEST_F(AppHandler, CaughtInterruptIsDeliveredAfterTheOutermostRestore)
{
    ASSERT_EQ(ku_suspend_interrupts(), 0);
    EXPECT_NE(current(), app_handler);
    // raise returns after the handler has run, so the counts can be checked at once. Two signals
    // are counted while deferred, yet they lead to a single delivery later.
    raise(SIGINT);
    raise(SIGINT);
    EXPECT_EQ(app_hits, 0);
    EXPECT_EQ(ku_interrupts_caught(), 2);
    EXPECT_EQ(ku_restore_interrupts(), 0);
    EXPECT_EQ(current(), app_handler);
    EXPECT_EQ(app_hits, 1); // raised once again under the application's handler
}

TEST_F(AppHandler, NestedDeferralRestoresTheFirstSavedHandler)
{
    // Only the outermost call may save the handler. If the second one saved again, it would store
    // the deferring handler and the application's would be lost.
    ASSERT_EQ(ku_suspend_interrupts(), 0);
    ASSERT_EQ(ku_suspend_interrupts(), 0);
    ASSERT_EQ(ku_suspend_interrupts(), 0);
    EXPECT_EQ(ku_interrupts_depth(), 3);
    raise(SIGINT);
    EXPECT_EQ(ku_restore_interrupts(), 0);
    EXPECT_EQ(ku_restore_interrupts(), 0);
    EXPECT_NE(current(), app_handler); // still deferred
    EXPECT_EQ(app_hits, 0);
    EXPECT_EQ(ku_restore_interrupts(), 0);
    EXPECT_EQ(current(), app_handler);
    EXPECT_EQ(app_hits, 1);
    EXPECT_EQ(ku_interrupts_depth(), 0);
}

TEST_F(AppHandler, QuietDeferralRaisesNothingAndUnmatchedRestoreFails)
{
    ASSERT_EQ(ku_suspend_interrupts(), 0);
    EXPECT_EQ(ku_restore_interrupts(), 0);
    EXPECT_EQ(app_hits, 0);
    EXPECT_EQ(current(), app_handler);
    // With the depth already at zero there is nothing to restore, and the call reports 1.
    EXPECT_EQ(ku_restore_interrupts(), 1);
}

} // namespace
