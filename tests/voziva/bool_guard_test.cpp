/*
 * bool_guard_test.cpp: failing booleans of regions leave both regions as
 * they were (by a dump of the whole model), answer the failure status and
 * raise the fatal error through a caller's recovery point.
 */
#include <string>

#include "bool_dump.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_copy.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_shell.h"

namespace {

class BoolGuard : public NmgModel {
  protected:
    /* A region of m holding the box [lo, lo + size] as its one shell;
     * faces whose bit is set in flipped wind inwards. */
    struct nmgregion *box_region(double x, double y, double z, double size, unsigned flipped = 0)
    {
        struct nmgregion *r = nmg_mrsv(m);
        add_box(NMG_LIST_FIRST(struct shell, &r->s_hd), x, y, z, size, flipped);
        return r;
    }
    void add_box(struct shell *s, double x, double y, double z, double size, unsigned flipped = 0)
    {
        ns::Box b;
        ns::box_faces(s, b, flipped);
        ns::box_place(b, x, y, z, size);
        for (int f = 0; f < 6; f++)
            nmg_fu_planeeqn(b.fu[f], &tol);
    }
};

/* How a case spoils its input before the boolean. */
enum Spoil {
    PLANE_NEGATED,   /* a face of A whose plane points inwards: the classifier bombs */
    FLIP_SET,        /* a face of A flagged flipped: the same, found later */
    VERTEX_LIFTED,   /* a corner of A off its three planes */
    TWIN_VERTEX_A,   /* a second shell of A with a corner on A's */
    TWIN_VERTEX_B,   /* likewise in B */
    BAD_OPERATION,   /* operation code 3 */
};

struct FailCase {
    const char *name;
    Spoil spoil;
};

class BoolGuardFail : public BoolGuard {
  protected:
    struct nmgregion *ra = nullptr, *rb = nullptr;
    int oper = NMG_BOOL_ADD;

    /* The corner-overlapping pair of boxes, A spoiled as c says. */
    void build(Spoil spoil, bool boxed = true)
    {
        ra = box_region(0, 0, 0, 1);
        rb = box_region(0.5, 0.25, 0.125, 1);
        struct shell *sa = NMG_LIST_FIRST(struct shell, &ra->s_hd);
        struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &sa->fu_hd);
        struct loopuse *lu = NMG_LIST_FIRST(struct loopuse, &fu->lu_hd);
        struct edgeuse *eu = NMG_LIST_FIRST(struct edgeuse, &lu->down_hd);
        switch (spoil) {
        case PLANE_NEGATED:
            for (int i = 0; i < 4; i++)
                fu->f_p->g.plane_p->N[i] = -fu->f_p->g.plane_p->N[i];
            break;
        case FLIP_SET:
            fu->f_p->flip ^= 1;
            break;
        case VERTEX_LIFTED:
            eu->vu_p->v_p->vg_p->coord[2] += 0.3;
            break;
        case TWIN_VERTEX_A:
            add_box(nmg_msv(ra), -1, -1, -1, 1);
            break;
        case TWIN_VERTEX_B:
            add_box(nmg_msv(rb), 0.5, 0.25, 1.125, 1);
            add_box(nmg_msv(rb), 1.5, 1.25, 1.125, 0.5);
            break;
        case BAD_OPERATION:
            oper = 3;
            break;
        }
        /* the dumps compare indices: start from the renumbered model */
        if (boxed)
            nmg_rebound(m, &tol);
        nmg_m_reindex(m, 0);
    }
};

const FailCase kFailCases[] = {
    { "plane negated", PLANE_NEGATED }, { "flip flag set", FLIP_SET },
    { "vertex lifted", VERTEX_LIFTED }, { "coincident vertices in A", TWIN_VERTEX_A },
    { "coincident vertices in B", TWIN_VERTEX_B }, { "bad operation", BAD_OPERATION },
};

/* Every failure answers the status and leaves the model as it was, down to
 * the indices and the number of live blocks. */
TEST_F(BoolGuardFail, AFailedBooleanLeavesBothRegionsAsOnEntry)
{
    for (const FailCase &c : kFailCases) {
        for (int op : { NMG_BOOL_SUB, NMG_BOOL_ADD, NMG_BOOL_ISECT }) {
          for (bool boxed : { true, false }) {
            SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(op) +
                         (boxed ? " with boxes" : " without boxes"));
            oper = op;
            build(c.spoil, boxed);
            std::string before = bd::model(m);
            long blocks = nmg_live_blocks();
            struct nmgregion *res = (struct nmgregion *)&res;
            int status = NMG_BOOL_DONE;
            std::string msg = fatal_of([&] {
                status = nmg_do_bool_status(ra, rb, oper, &res, nullptr, &tol);
            });
            EXPECT_EQ(msg, "");
            EXPECT_EQ(status, NMG_BOOL_FAILED);
            EXPECT_EQ(res, (struct nmgregion *)&res) << "result written on failure";
            EXPECT_EQ(bd::model(m), before);
            EXPECT_EQ(nmg_live_blocks(), blocks);
            check("after the failure");
            nmg_km(m);
            m = nmg_mm();
          }
        }
    }
}

/* The fatal form raises its error to the caller's recovery point after
 * the restore, and the restored regions take a good boolean once mended. */
TEST_F(BoolGuardFail, TheFatalFormReachesTheCallersPointAndTheModelStaysUsable)
{
    build(PLANE_NEGATED);
    std::string before = bd::model(m);
    std::string msg = fatal_of([&] { nmg_do_bool(ra, rb, NMG_BOOL_ADD, nullptr, &tol); });
    EXPECT_EQ(msg, "nmg_do_bool(): boolean failed, both regions restored\n");
    EXPECT_EQ(bd::model(m), before);
    struct shell *sa = NMG_LIST_FIRST(struct shell, &ra->s_hd);
    struct faceuse *fu = NMG_LIST_FIRST(struct faceuse, &sa->fu_hd);
    if (fu->orientation != OT_SAME)
        fu = fu->fumate_p;
    nmg_fu_planeeqn(fu, &tol);
    struct nmgregion *res = nullptr;
    EXPECT_EQ(fatal_of([&] { res = nmg_do_bool(ra, rb, NMG_BOOL_ADD, nullptr, &tol); }), "");
    ASSERT_EQ(res, ra);
    const struct shell *s = NMG_LIST_FIRST(struct shell, &ra->s_hd);
    EXPECT_NEAR(ns::shell_volume(s), 1.671875, 1e-9);
    EXPECT_EQ(ku_list_len(&m->r_hd), 1u);
    check("after the mended boolean");
}

/* The status form's point nests: the caller's point is the thread's
 * innermost again afterwards and catches the caller's own fatal error. */
TEST_F(BoolGuardFail, TheGuardNestsInsideTheCallersPoint)
{
    build(PLANE_NEGATED);
    struct ku_recovery_point *outer = nullptr, *after = nullptr;
    int status = NMG_BOOL_DONE;
    std::string msg = fatal_of([&] {
        outer = ku_recovery_current();
        struct nmgregion *res = nullptr;
        status = nmg_do_bool_status(ra, rb, NMG_BOOL_ISECT, &res, nullptr, &tol);
        after = ku_recovery_current();
        ku_bomb("the caller's own failure\n");
    });
    EXPECT_EQ(status, NMG_BOOL_FAILED);
    EXPECT_NE(outer, nullptr);
    EXPECT_EQ(after, outer);
    EXPECT_EQ(msg, "the caller's own failure\n");
    EXPECT_EQ(ku_recovery_current(), nullptr);
}

/* A third region beside the spoiled pair: far off, sharing one corner and
 * a line with A (fused so), or sharing a face's vertices and edges with A
 * (fused so: A's edges there have uses in both regions). */
enum Third { APART, CORNER, FACE };

class BoolGuardThird : public BoolGuardFail {
  protected:
    struct nmgregion *rc = nullptr;

    void build_third(Spoil spoil, Third third)
    {
        build(spoil, false);
        switch (third) {
        case APART: rc = box_region(5, 5, 5, 1); break;
        case CORNER: rc = box_region(-1, -1, -1, 1); break;
        case FACE: rc = box_region(-1, 0, 0, 1); break;
        }
        if (third != APART)
            nmg_model_fuse(m, nullptr, &tol);
        nmg_rebound(m, &tol);
        nmg_m_reindex(m, 0);
    }
};

/* The region of copy at r's place in r's model's list. */
struct nmgregion *twin_of(struct model *copy, const struct nmgregion *r)
{
    const struct ku_list *p = r->m_p->r_hd.forw;
    struct ku_list *q = copy->r_hd.forw;
    for (; p != &r->l; p = p->forw)
        q = q->forw;
    return (struct nmgregion *)q;
}

const char *third_name(Third t)
{
    return t == APART ? "apart" : t == CORNER ? "one corner and a line" : "a face";
}

/* The clone of two regions is the whole clone with the third region's
 * copy killed, record for record, index for index; refused (nothing left
 * allocated) when an edge of A is also the third region's. */
TEST_F(BoolGuardThird, ACloneOfTwoRegionsIsTheWholeClonesCopyOfThem)
{
    for (Third third : { APART, CORNER, FACE }) {
        SCOPED_TRACE(third_name(third));
        build_third(VERTEX_LIFTED, third);
        long blocks = nmg_live_blocks();
        struct nmgregion *ta = nullptr, *tb = nullptr;
        struct model *part = nmg_clone_regions(m, ra, rb, &ta, &tb);
        struct model *whole = nmg_clone_model(m);
        nmg_kr(twin_of(whole, rc));
        if (third == FACE) {
            EXPECT_EQ(part, nullptr);
        } else {
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(ta->index, ra->index);
            EXPECT_EQ(tb->index, rb->index);
            EXPECT_EQ(ta->m_p, part);
            EXPECT_EQ(tb->m_p, part);
            EXPECT_TRUE(bd::model(part) == bd::model(whole)) << "the copies differ";
            EXPECT_EQ(fatal_of([&] { nmg_vregion(part); }), "");
            nmg_km(part);
        }
        nmg_km(whole);
        EXPECT_EQ(nmg_live_blocks(), blocks);
        check("after the clones");
        nmg_km(m);
        m = nmg_mm();
    }
}

/* A failing boolean beside a third region restores A and B as it did when
 * it copied the whole model, and leaves a region apart as it was (a spoil
 * the fuse beside the third region mends gives the same result both
 * ways). */
TEST_F(BoolGuardThird, AFailureBesideAThirdRegionRestoresAsTheWholeCloneDid)
{
    for (Third third : { APART, CORNER, FACE }) {
        int failures = 0;
        for (Spoil spoil : { PLANE_NEGATED, FLIP_SET, VERTEX_LIFTED })
            for (int op : { NMG_BOOL_SUB, NMG_BOOL_ADD, NMG_BOOL_ISECT }) {
                SCOPED_TRACE(std::string(third_name(third)) + " spoil " +
                             std::to_string((int)spoil) + " op " + std::to_string(op));
                std::string after[2], before;
                long grown[2] = { 0, 0 };
                int status[2] = { 0, 0 };
                for (int whole = 0; whole < 2; whole++) {
                    build_third(spoil, third);
                    before = bd::model(m);
                    long blocks = nmg_live_blocks();
                    nmg_bool_whole_clone = whole;
                    struct nmgregion *res = nullptr;
                    status[whole] = nmg_do_bool_status(ra, rb, op, &res, nullptr, &tol);
                    nmg_bool_whole_clone = 0;
                    after[whole] = bd::model(m);
                    grown[whole] = nmg_live_blocks() - blocks;
                    check("after the failure");
                    nmg_km(m);
                    m = nmg_mm();
                }
                EXPECT_EQ(status[0], status[1]);
                EXPECT_TRUE(after[0] == after[1]) << "restored otherwise than by the whole clone";
                EXPECT_EQ(grown[0], grown[1]);
                if (status[0] != NMG_BOOL_FAILED)
                    continue;
                failures++;
                if (third == APART)
                    EXPECT_TRUE(after[0] == before) << "not restored as on entry";
            }
        EXPECT_GE(failures, 6) << third_name(third);
    }
}

TEST_F(BoolGuardFail, ASucceedingBooleanAnswersDoneWithTheResult)
{
    build(TWIN_VERTEX_A);
    /* the same pair, unspoiled, in a fresh model */
    nmg_km(m);
    m = nmg_mm();
    ra = box_region(0, 0, 0, 1);
    rb = box_region(0.5, 0.25, 0.125, 1);
    struct nmgregion *res = nullptr;
    ASSERT_EQ(nmg_do_bool_status(ra, rb, NMG_BOOL_ISECT, &res, nullptr, &tol), NMG_BOOL_DONE);
    ASSERT_EQ(res, ra);
    EXPECT_EQ(ku_list_len(&m->r_hd), 1u);
    EXPECT_NEAR(ns::shell_volume(NMG_LIST_FIRST(struct shell, &ra->s_hd)), 0.328125, 1e-9);
    rb = box_region(5, 5, 5, 1);
    ASSERT_EQ(nmg_do_bool_status(ra, rb, NMG_BOOL_ISECT, &res, nullptr, &tol), NMG_BOOL_DONE);
    EXPECT_EQ(res, nullptr);
    EXPECT_TRUE(ku_list_is_empty(&m->r_hd));
    check("after both");
}

} // namespace
