/*
 * bool_unwind_test.cpp: a boolean that fails in the middle of one of its
 * steps (the shell crack, a face pair, the face-pair intersector, a radial
 * list, a radial join, the harmonizing pass) strands none of the tables
 * the step and its callers held: the live-block count, the unwind chain
 * and, in the sanitizer build, the leak checker all come back to where
 * they were.
 *
 * The failure is raised by a log hook when the step's trace line appears
 * (the trace bits only log), so it strikes exactly where a fatal error of
 * that step would.
 */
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

struct Step {
    const char *name;
    const char *after, *at;
    int oper;
};

/* The corner-overlapping boxes; every step below runs in their boolean. */
const Step kSteps[] = {
    { "between two face pairs of the crack", "nmg_isect_two_generic_faces(fu1=",
      "Cosine of angle between planes", NMG_BOOL_ADD },
    { "in the face-pair intersector", "nmg_isect_two_face3p(", ") MIDDLE", NMG_BOOL_ISECT },
    { "while a radial list is built", "nmg_radial_join_eu_NEW(", "\trad->eu = ", NMG_BOOL_SUB },
    { "in a radial join", "nmg_radial_join_eu_NEW(", "Before nmg_do_radial_join()",
      NMG_BOOL_ADD },
    { "in the harmonizing pass", "nmg_s_radial_harmonize(s=", "amin=", NMG_BOOL_ADD },
    { "in the harmonizing pass, at its first list", "nmg_s_radial_harmonize(s=",
      "nmg_radial_build_list(", NMG_BOOL_SUB },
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
    struct nmgregion *box_region(double x, double y, double z)
    {
        struct nmgregion *r = nmg_mrsv(m);
        ns::box(NMG_LIST_FIRST(struct shell, &r->s_hd), x, y, z, 1, &tol);
        return r;
    }
    void build()
    {
        ra = box_region(0, 0, 0);
        rb = box_region(0.5, 0.25, 0.125);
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
    for (int oper : { NMG_BOOL_ADD, NMG_BOOL_SUB, NMG_BOOL_ISECT }) {
        SCOPED_TRACE("op " + std::to_string(oper));
        build();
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
        build();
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

} // namespace
