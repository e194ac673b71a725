/*
 * bool_unwind_test.cpp: a boolean that fails in the middle of one of its
 * steps (the shell crack, a face pair, the face-pair intersector, a radial
 * list, a radial join, the harmonizing pass, the coplanar cutter) strands
 * none of the tables the step and its callers held: the live-block count,
 * the unwind chain and, in the sanitizer build, the leak checker all come
 * back to where they were.
 *
 * The failure is raised by a log hook when the step's trace line appears
 * (the trace bits only log), so it strikes exactly where a fatal error of
 * that step would; a few turned boxes fail in the intersector by
 * themselves.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "bool_dump.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "ku/unwind.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_shell.h"

namespace {

/* 1 when the leak checker found a block nobody points to; 0 without one. */
int leaks_now()
{
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check();
#else
    return 0;
#endif
}

/* Raises a fatal error at the first message holding `at` once a message
 * holding `after` was seen.  Plain, so the frames the jump crosses hold no
 * object with a destructor. */
struct Injection {
    const char *after, *at;
    int armed, fired;
};

int injection_hook(void *cd, const char *text)
{
    Injection *in = static_cast<Injection *>(cd);
    if (in->fired || !text)
        return 0;
    if (!in->armed && std::strstr(text, in->after))
        in->armed = 1;
    if (in->armed && in->at && std::strstr(text, in->at)) {
        in->fired = 1;
        ku_bomb(nullptr);
    }
    return 0;
}

/* Trace bits of the intersector (0x20), the basic trace (0x400) and the
 * radial lists and harmonizing pass (0x1000): logging only. */
const uint32_t kTraceBits = 0x20 | NMG_DEBUG_BASIC | 0x1000;

/* The pairs of boxes whose booleans run the steps. */
enum Pair {
    CORNERS, /* [0,1]^3 and [.5,1.5]x[.25,1.25]x[.125,1.125]: faces cross */
    PLANES,  /* [0,1]^3 and [.5,1.5]x[.25,.75]x[0,1]: top and bottom coplanar */
};

struct Step {
    const char *name;
    Pair pair;
    const char *after, *at;
    int oper;
};

const Step kSteps[] = {
    { "between two face pairs of the crack", CORNERS, "nmg_isect_two_generic_faces(fu1=",
      "Cosine of angle between planes", NMG_BOOL_ADD },
    { "in the face-pair intersector", CORNERS, "nmg_isect_two_face3p(", ") MIDDLE",
      NMG_BOOL_ISECT },
    { "while a radial list is built", CORNERS, "nmg_radial_join_eu_NEW(", "\trad->eu = ",
      NMG_BOOL_SUB },
    { "in a radial join", CORNERS, "nmg_radial_join_eu_NEW(", "Before nmg_do_radial_join()",
      NMG_BOOL_ADD },
    { "in the harmonizing pass", CORNERS, "nmg_s_radial_harmonize(s=", "amin=", NMG_BOOL_ADD },
    { "in the harmonizing pass, at its first list", CORNERS, "nmg_s_radial_harmonize(s=",
      "nmg_radial_build_list(", NMG_BOOL_SUB },
    { "in the coplanar face cutter", PLANES, "co-planar faces (shared fg)",
      "Calling face cutter for", NMG_BOOL_ISECT },
    { "in the coplanar face cutter, second face", PLANES, "co-planar faces (shared fg)",
      "Calling face cutter for fu1", NMG_BOOL_SUB },
};

class BoolUnwind : public NmgModel {
  protected:
    struct nmgregion *ra = nullptr, *rb = nullptr;
    uint32_t saved_debug = 0;

    void SetUp() override
    {
        NmgModel::SetUp();
        saved_debug = nmg_debug;
    }
    void TearDown() override
    {
        nmg_debug = saved_debug;
        NmgModel::TearDown();
    }
    /* A region of m holding the box [lo, hi] turned by angle about the
     * vertical line through its centre. */
    struct nmgregion *box_region(const double lo[3], const double hi[3], double angle = 0)
    {
        struct nmgregion *r = nmg_mrsv(m);
        ns::Box b;
        ns::box_faces(NMG_LIST_FIRST(struct shell, &r->s_hd), b);
        double mx = (lo[0] + hi[0]) / 2, my = (lo[1] + hi[1]) / 2;
        double c = std::cos(angle), sn = std::sin(angle);
        for (int i = 0; i < 8; i++) {
            double x = ((i & 1) ? hi[0] : lo[0]) - mx, y = ((i & 2) ? hi[1] : lo[1]) - my;
            at(b.v[i], mx + c * x - sn * y, my + sn * x + c * y, (i & 4) ? hi[2] : lo[2]);
        }
        for (int f = 0; f < 6; f++)
            nmg_fu_planeeqn(b.fu[f], &tol);
        return r;
    }
    void build(Pair pair = CORNERS)
    {
        const double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 1, 1 };
        const double blo[2][3] = { { 0.5, 0.25, 0.125 }, { 0.5, 0.25, 0 } };
        const double bhi[2][3] = { { 1.5, 1.25, 1.125 }, { 1.5, 0.75, 1 } };
        ra = box_region(lo, hi);
        rb = box_region(blo[pair], bhi[pair]);
        nmg_rebound(m, &tol);
        nmg_m_reindex(m, 0);
    }
    /* The boolean with the trace bits on and the hook armed; its status. */
    int run(Injection *in, int oper)
    {
        struct nmgregion *res = nullptr;
        ku_log_add_hook(injection_hook, in);
        nmg_debug |= kTraceBits;
        int status = nmg_do_bool_status(ra, rb, oper, &res, nullptr, &tol);
        nmg_debug = saved_debug;
        ku_log_delete_hook(injection_hook, in);
        return status;
    }
};

/* Without a failure the traced boolean succeeds and leaves nothing
 * registered: the rows below fail where the plain boolean would not. */
TEST_F(BoolUnwind, TheTracedBooleanSucceedsWithoutAFailure)
{
    for (Pair pair : { CORNERS, PLANES })
        for (int oper : { NMG_BOOL_ADD, NMG_BOOL_SUB, NMG_BOOL_ISECT }) {
            SCOPED_TRACE("pair " + std::to_string(pair) + " op " + std::to_string(oper));
            build(pair);
            Injection in = { "", nullptr, 0, 0 };
            EXPECT_EQ(run(&in, oper), NMG_BOOL_DONE);
            EXPECT_EQ(ku_unwind_top(), nullptr);
            EXPECT_EQ(leaks_now(), 0);
            nmg_km(m);
            m = nmg_mm();
        }
}

TEST_F(BoolUnwind, AFailureInsideAnyStepStrandsNoTable)
{
    for (const Step &st : kSteps) {
        SCOPED_TRACE(st.name);
        build(st.pair);
        std::string before = bd::model(m);
        long blocks = nmg_live_blocks();
        Injection in = { st.after, st.at, 0, 0 };
        int status = run(&in, st.oper);
        ASSERT_EQ(in.fired, 1) << "the step's trace line never came";
        EXPECT_EQ(status, NMG_BOOL_FAILED);
        EXPECT_EQ(ku_unwind_top(), nullptr) << "records of dead frames left registered";
        EXPECT_EQ(nmg_live_blocks(), blocks) << "blocks stranded by the failure";
        EXPECT_EQ(leaks_now(), 0) << "the leak checker found stranded blocks";
        EXPECT_EQ(bd::model(m), before);
        /* the restored regions still take the boolean */
        Injection none = { "", nullptr, 0, 0 };
        EXPECT_EQ(run(&none, st.oper), NMG_BOOL_DONE);
        nmg_km(m);
        m = nmg_mm();
    }
}

/* Boxes on a 1/16 grid, B turned by about a milliradian, whose face
 * cutter meets a vertex off the line of intersection: a natural fatal
 * error inside the face-pair intersector, with the crack's tables live.
 * Should the cutting learn to take them, they must close instead. */
TEST_F(BoolUnwind, NaturalFailuresInsideTheIntersectorStrandNoTable)
{
    struct Row {
        int a[6], b[6]; /* lo x, y, z, hi x, y, z in sixteenths */
        double angle;
        int oper;
    };
    const Row rows[] = {
        { { 10, 3, 11, 28, 20, 22 }, { 13, 3, 5, 15, 15, 24 }, 0.0020400161173363767,
          NMG_BOOL_ISECT },
        { { 16, 20, 17, 21, 28, 18 }, { 6, 21, 12, 28, 28, 29 }, 0.0013150125784630402,
          NMG_BOOL_ADD },
        { { 7, 3, 1, 26, 21, 8 }, { 2, 8, 6, 26, 10, 7 }, 0.0019428724927013112,
          NMG_BOOL_ISECT },
    };
    int failed = 0;
    for (const Row &row : rows) {
        double alo[3], ahi[3], blo[3], bhi[3];
        for (int i = 0; i < 3; i++) {
            alo[i] = row.a[i] / 16.0;
            ahi[i] = row.a[i + 3] / 16.0;
            blo[i] = row.b[i] / 16.0;
            bhi[i] = row.b[i + 3] / 16.0;
        }
        ra = box_region(alo, ahi);
        rb = box_region(blo, bhi, row.angle);
        nmg_m_reindex(m, 0);
        std::string before = bd::model(m);
        long blocks = nmg_live_blocks();
        struct nmgregion *res = nullptr;
        int status = NMG_BOOL_DONE;
        {
            kt::LogCapture quiet;
            status = nmg_do_bool_status(ra, rb, row.oper, &res, nullptr, &tol);
        }
        if (status == NMG_BOOL_FAILED) {
            failed++;
            EXPECT_EQ(ku_unwind_top(), nullptr);
            EXPECT_EQ(nmg_live_blocks(), blocks) << "blocks stranded by the failure";
            EXPECT_EQ(leaks_now(), 0) << "the leak checker found stranded blocks";
            EXPECT_EQ(bd::model(m), before);
        } else if (res) {
            EXPECT_EQ(nmg_check_closed_shell(NMG_LIST_FIRST(struct shell, &res->s_hd), &tol), 0);
        }
        nmg_km(m);
        m = nmg_mm();
    }
    std::printf("natural intersector failures: %d of %d failed\n", failed, 3);
}

} // namespace
