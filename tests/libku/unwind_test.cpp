/*
 * unwind_test.cpp: the per-thread chain of records a fatal error frees:
 * which records run on a jump (only those since the point was armed,
 * newest first), nesting, popping, a free routine that itself fails, the
 * exported slot, and threads that never see each other's records.
 */
#include "ku/unwind.h"

#include <setjmp.h>

#include <thread>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/bomb.h"
#include "ku/ptbl.h"

namespace {

/* The order in which free routines ran: plain, so frames crossed by a
 * jump hold nothing with a destructor. */
struct Ran {
    int id[16];
    int n;
};

struct Rec {
    struct ku_unwind u;
    Ran *ran;
    int id;
};

void rec_ran(void *a)
{
    Rec *r = static_cast<Rec *>(a);
    r->ran->id[r->ran->n++] = r->id;
}

void rec_push(Rec *r, Ran *ran, int id)
{
    r->ran = ran;
    r->id = id;
    ku_unwind_push(&r->u, rec_ran, r);
}

/* Rows: how many records the point's frames register, how many of those
 * they pop again before failing (newest first), whether it fails. */
TEST(Unwind, AFatalErrorRunsOnlyTheRecordsRegisteredSinceThePointNewestFirst)
{
    struct Row {
        int pushed, popped;
        bool fails;
    };
    const Row rows[] = { { 0, 0, true }, { 1, 0, true }, { 3, 0, true },
                         { 3, 1, true }, { 3, 3, true }, { 3, 3, false } };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.pushed) + " pushed, " + std::to_string(row.popped) +
                     " popped");
        Ran ran = {};
        Rec outside, inside[3];
        rec_push(&outside, &ran, 100);
        bool fatal = kt::raises_fatal_quiet([&] {
            for (int i = 0; i < row.pushed; i++)
                rec_push(&inside[i], &ran, i);
            for (int i = 0; i < row.popped; i++)
                ku_unwind_pop(&inside[row.pushed - 1 - i].u);
            if (row.fails)
                ku_bomb(nullptr);
        });
        EXPECT_EQ(fatal, row.fails);
        int want = row.fails ? row.pushed - row.popped : 0;
        ASSERT_EQ(ran.n, want);
        for (int i = 0; i < want; i++)
            EXPECT_EQ(ran.id[i], want - 1 - i) << "newest first";
        EXPECT_EQ(ku_unwind_top(), &outside.u) << "the older record stays registered";
        ku_unwind_pop(&outside.u);
        EXPECT_EQ(ku_unwind_top(), nullptr);
        EXPECT_EQ(ran.n, want) << "popping runs nothing";
    }
}

TEST(Unwind, ARecordPoppedOutOfOrderLeavesTheOthersInPlace)
{
    Ran ran = {};
    Rec r[3];
    bool fatal = kt::raises_fatal_quiet([&] {
        for (int i = 0; i < 3; i++)
            rec_push(&r[i], &ran, i);
        ku_unwind_pop(&r[0].u); /* the oldest: a table freed before the others */
        ku_unwind_pop(&r[1].u);
        ku_bomb(nullptr);
    });
    EXPECT_TRUE(fatal);
    ASSERT_EQ(ran.n, 1);
    EXPECT_EQ(ran.id[0], 2);
    EXPECT_EQ(ku_unwind_top(), nullptr);
}

/* An inner point catches with only its own records run; the outer one's
 * wait for the outer point's failure. */
TEST(Unwind, NestedPointsEachRunTheirOwnRecords)
{
    Ran ran = {};
    Rec a, b, c;
    int inner = -1;
    bool fatal = kt::raises_fatal_quiet([&] {
        rec_push(&a, &ran, 1);
        inner = kt::raises_fatal_quiet([&] {
            rec_push(&b, &ran, 2);
            rec_push(&c, &ran, 3);
            ku_bomb(nullptr);
        });
        EXPECT_EQ(ku_unwind_top(), &a.u);
        ku_bomb(nullptr);
    });
    EXPECT_TRUE(fatal);
    EXPECT_EQ(inner, 1);
    ASSERT_EQ(ran.n, 3);
    EXPECT_EQ(ran.id[0], 3);
    EXPECT_EQ(ran.id[1], 2);
    EXPECT_EQ(ran.id[2], 1);
    EXPECT_EQ(ku_unwind_top(), nullptr);
}

struct Failing {
    struct ku_unwind u;
    int calls;
};

void failing_free(void *a)
{
    static_cast<Failing *>(a)->calls++;
    ku_bomb(nullptr);
}

/* A free routine that raises lands at the same point; it is not called a
 * second time and the older records still run. */
TEST(Unwind, AFreeRoutineThatFailsIsNotCalledAgain)
{
    Ran ran = {};
    Rec older, newer;
    Failing f = {};
    int jumps = 0;
    struct ku_recovery_point rp;
    rp.magic = KU_RECOVERY_POINT_MAGIC;
    if (setjmp(rp.jb) == 0) {
        ku_recovery_arm(&rp);
        rec_push(&older, &ran, 1);
        ku_unwind_push(&f.u, failing_free, &f);
        rec_push(&newer, &ran, 2);
        ku_bomb(nullptr);
    } else {
        jumps++;
    }
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(f.calls, 1);
    ASSERT_EQ(ran.n, 2);
    EXPECT_EQ(ran.id[0], 2);
    EXPECT_EQ(ran.id[1], 1);
    EXPECT_EQ(ku_unwind_top(), nullptr);
    EXPECT_EQ(ku_recovery_current(), nullptr);
}

TEST(Unwind, PoppingARecordNotRegisteredIsFatal)
{
    Rec r;
    std::string msg;
    EXPECT_TRUE(kt::raises_fatal([&] { ku_unwind_pop(&r.u); }, &msg));
    EXPECT_EQ(msg, "ku_unwind_pop(): record not registered\n");
    Ran ran = {};
    rec_push(&r, &ran, 1);
    ku_unwind_pop(&r.u);
    EXPECT_TRUE(kt::raises_fatal([&] { ku_unwind_pop(&r.u); }, &msg)) << "popped twice";
    EXPECT_EQ(ran.n, 0);
}

/* The exported slot knows no arming: every record of the thread runs. */
TEST(Unwind, TheExportedSlotRunsEveryRecordOfTheThread)
{
    Ran ran = {};
    Rec a, b;
    ku_setjmp_valid[0] = 1;
    if (setjmp(ku_jmpbuf[0]) == 0) {
        rec_push(&a, &ran, 1);
        rec_push(&b, &ran, 2);
        ku_bomb(nullptr);
    }
    ku_setjmp_valid[0] = 0;
    ASSERT_EQ(ran.n, 2);
    EXPECT_EQ(ran.id[0], 2);
    EXPECT_EQ(ran.id[1], 1);
    EXPECT_EQ(ku_unwind_top(), nullptr);
}

/* A thread's failure frees its own tables, never another thread's. */
TEST(Unwind, ThreadsKeepChainsOfTheirOwn)
{
    Ran main_ran = {}, thread_ran = {};
    Rec mine;
    rec_push(&mine, &main_ran, 1);
    bool fatal = false;
    struct ku_unwind *seen = &mine.u;
    std::thread t([&] {
        seen = ku_unwind_top();
        Rec theirs;
        fatal = kt::raises_fatal_quiet([&] {
            rec_push(&theirs, &thread_ran, 2);
            ku_bomb(nullptr);
        });
    });
    t.join();
    EXPECT_EQ(seen, nullptr) << "a new thread starts with an empty chain";
    EXPECT_TRUE(fatal);
    ASSERT_EQ(thread_ran.n, 1);
    EXPECT_EQ(main_ran.n, 0);
    EXPECT_EQ(ku_unwind_top(), &mine.u);
    ku_unwind_pop(&mine.u);
}

/* The ptbl routine frees the table a failing frame was filling. */
TEST(Unwind, ThePtblRoutineFreesTheTable)
{
    struct ku_ptbl t;
    struct ku_unwind u;
    bool fatal = kt::raises_fatal_quiet([&] {
        ku_ptbl_init(&t, 8, "unwind test");
        ku_unwind_push(&u, ku_unwind_free_ptbl, &t);
        for (int i = 0; i < 100; i++)
            ku_ptbl_ins(&t, &t);
        ku_bomb(nullptr);
    });
    EXPECT_TRUE(fatal);
    EXPECT_EQ(t.buffer, nullptr);
    EXPECT_EQ(t.end, 0);
}

} // namespace
