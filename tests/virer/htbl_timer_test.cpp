/*
 * Tests of the hit table (growth, reset, release) and of the interval
 * timer (processor seconds measured against CLOCKS_PER_SEC).
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "kt_fatal.h"
#include "ku/vls.h"
#include "virer/rt_htbl.h"
#include "virer/timer.h"

// Checks the storage rules of the hit table and the arithmetic of the processor timer. A table is
// initialised, handed out hit by hit through rt_htbl_get, then reset for reuse or freed. The timer
// tests start the clock with rt_prep_timer and read it with rt_get_timer, as numbers and as
// printed text.
TEST(RtHtbl, GrowsFourfoldAndKeepsItsHits)
{
    struct rt_htbl t;
    rt_htbl_init(&t, 0, "test hits");
    EXPECT_EQ(t.l.magic, RT_HTBL_MAGIC);
    EXPECT_EQ(t.l.forw, &t.l);
    EXPECT_EQ(t.l.back, &t.l);
    EXPECT_EQ(t.blen, 64u);
    EXPECT_EQ(t.end, 0u);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(t.hits[i].hit_dist, 0.0);
        rt_htbl_get(&t)->hit_dist = i;
    }
    EXPECT_EQ(t.blen, 64u);
    // The 65th hit does not fit into 64 places, so the table grows to 4 * 64 = 256.
    struct hit *h = rt_htbl_get(&t);
    h->hit_dist = 64;
    EXPECT_EQ(t.blen, 256u);
    EXPECT_EQ(t.end, 65u);
    for (int i = 0; i < 65; i++)
        EXPECT_EQ(t.hits[i].hit_dist, i);
    struct hit *keep = t.hits;
    // Reset only sets the count back; the array stays, so the next hit handed out is the first one
    // again.
    rt_htbl_reset(&t);
    EXPECT_EQ(t.end, 0u);
    EXPECT_EQ(t.hits, keep);
    EXPECT_EQ(rt_htbl_get(&t), keep);
    rt_htbl_free(&t);
    EXPECT_EQ(t.l.magic, 0u);
    EXPECT_EQ(t.hits, nullptr);
    EXPECT_EQ(t.blen, 0u);

    // A freed table may be initialised again. Starting from 3, the fourth hit takes it to 12.
    rt_htbl_init(&t, 3, "test hits");
    EXPECT_EQ(t.blen, 3u);
    for (int i = 0; i < 4; i++)
        rt_htbl_get(&t);
    EXPECT_EQ(t.blen, 12u);
    rt_htbl_free(&t);
}

TEST(RtHtbl, NullAndBadTablesAreFatal)
{
    EXPECT_TRUE(kt::raises_fatal([] { rt_htbl_init(nullptr, 1, "x"); }));
    struct rt_htbl t;
    // A zeroed table lacks the magic number that rt_htbl_init sets.
    memset(&t, 0, sizeof(t));
    EXPECT_TRUE(kt::raises_fatal([&] { rt_htbl_get(&t); }));
}

/* One second of processor time reads as about one second, not
 * CLOCKS_PER_SEC / 1000 seconds. */
TEST(RtTimer, MeasuresProcessorSecondsAtTheClockRate)
{
    rt_prep_timer();
    clock_t start = clock();
    volatile double sink = 0;
    // The loop has to burn processor time, as clock() would hardly advance during a sleep.
    while (clock() - start < CLOCKS_PER_SEC / 5)
        sink = sink + 1.0;
    double elapsed = -1;
    struct ku_vls v = KU_VLS_INIT_ZERO;
    double user = rt_get_timer(&v, &elapsed);
    EXPECT_GE(user, 0.2);
    EXPECT_LT(user, 5.0);
    EXPECT_GT(elapsed, 0.0);
    double u = 0, s = 0, e = 0, pct = 0;
    EXPECT_EQ(
        sscanf(ku_vls_addr(&v), "%lg user + %lg sys in %lg elapsed secs (%lg%%)", &u, &s, &e, &pct),
        4)
        << ku_vls_addr(&v);
    // The figures come from rounded text, hence the relative tolerance.
    EXPECT_NEAR(pct, u / e * 100.0, 1e-3 * pct + 1e-6);
    ku_vls_free(&v);

    /* Right after the start the floors apply: user 1e-5, elapsed = user. */
    rt_prep_timer();
    user = rt_get_timer(nullptr, &elapsed);
    EXPECT_GE(user, 1e-5);
    EXPECT_GT(elapsed, 0.0);
}
