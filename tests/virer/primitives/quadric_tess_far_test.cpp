/*
 * quadric_tess_far_test.cpp: every quadric tessellator on a solid so far
 * from the origin for its size that its vertices round onto one another:
 * the call fails with -1 and a message instead of reaching the fatal
 * "0 length edge" of the box computation (the particle's case was found
 * by the fuzz target).
 */
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/eto.h"
#include "virer/primitives/part.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tor.h"
#include "kt_fatal.h"
#include "shell_check.h"
#include "tess_fixtures.h"

namespace {

using shell_check::TessRun;
using shell_check::ttol_of;

const struct kn_tol kTol = KN_TOL_INIT_DEFAULT;
const double kFar[3] = { 1e20, 1e20, 1e20 };

/* Runs the slot under a recovery point: false when it raised the fatal
 * error. */
bool fails_safely(int id, const void *rec, size_t size, const char *says)
{
    kt::LogCapture log;
    int ret = 0;
    bool fatal = kt::raises_fatal_quiet([&] {
        TessRun run(id, rec, size, ttol_of(0, 0.01, 0), kTol);
        ret = run.ret;
    });
    EXPECT_FALSE(fatal);
    EXPECT_EQ(ret, -1);
    EXPECT_NE(log.text.find(says), std::string::npos) << log.text;
    return !fatal;
}

TEST(QuadricTessFar, VerticesRoundedTogetherFailWithoutAFatalError)
{
    const char *says = "an edge has no length";
    struct rt_tor_internal tor;
    memset(&tor, 0, sizeof(tor));
    tor.magic = RT_TOR_INTERNAL_MAGIC;
    KN_VMOVE(tor.v, kFar);
    KN_VSET(tor.h, 0, 0, 1);
    KN_VSET(tor.a, 10, 0, 0);
    KN_VSET(tor.b, 0, 10, 0);
    tor.r_a = tor.r_b = 10;
    tor.r_h = 2;
    fails_safely(ID_TOR, &tor, sizeof(tor), says);

    struct rt_eto_internal eto;
    memset(&eto, 0, sizeof(eto));
    eto.magic = RT_ETO_INTERNAL_MAGIC;
    KN_VMOVE(eto.v, kFar);
    KN_VSET(eto.n, 0, 0, 1);
    KN_VSET(eto.c, 0, 0, 3);
    eto.r = 10;
    eto.rd = 2;
    fails_safely(ID_ETO, &eto, sizeof(eto), says);

    const double kX3[3] = { 3, 0, 0 }, kY2[3] = { 0, 2, 0 }, kZ1[3] = { 0, 0, 1 };
    struct rt_ell_internal ell = tess_fixture::ell(kFar, kX3, kY2, kZ1);
    fails_safely(ID_ELL, &ell, sizeof(ell), says);

    const double kZ8[3] = { 0, 0, 8 };
    struct rt_part_internal part = tess_fixture::particle(kFar, kZ8, 3, 1);
    ASSERT_EQ(part.part_type, PART_TYPE_CONE);
    fails_safely(ID_PARTICLE, &part, sizeof(part), says);
    /* the record the fuzz target met */
    KN_VSET(part.part_V, -1.4665530523153188e+115, 2.0010836386393671e-312, 6.7849676570810871e+78);
    KN_VSET(part.part_H, 2.4107284558530935e+64, 5.5327485181994505e-266, 7.0847793914984383e+25);
    part.part_vrad = 2.4108255004517747e+64;
    part.part_hrad = 2.3860619942498476e+64;
    fails_safely(ID_PARTICLE, &part, sizeof(part), says);

    /* the top ellipse (1, 0, 0) and (0, 0.5, 0) */
    const double kZ5[3] = { 0, 0, 5 }, kX2[3] = { 2, 0, 0 }, kY1[3] = { 0, 1, 0 };
    struct rt_tgc_internal tgc = tess_fixture::tgc(kFar, kZ5, kX2, kY1, 0.5, 0.5);
    fails_safely(ID_TGC, &tgc, sizeof(tgc), "too small for where it lies");
}

} // namespace
