/*
 * nmg_bool.cpp: libFuzzer target for the guarded boolean of two regions.
 * The input gives two boxes on a 1/16 grid, a turn of B about the z axis
 * through its centre (byte 13, in steps from 1e-5 to about 0.25 radians)
 * and the operation (byte 12).  A boolean that answers done must leave a
 * closed shell (or none); one that answers failed must leave both regions
 * exactly as they were (a dump by structure index); anything else traps.
 */
#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <string>

#include "../tests/voziva/bool_dump.h"
#include "voziva/nmg.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_decompose.h"
#include "voziva/nmg_index.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_shell.h"

namespace {

const int kQuad[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
                          { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };

/* A region of m holding the box with corners c (index x + 2y + 4z). */
void fuzz_box(struct model *m, const double c[8][3], const struct kn_tol *tol)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    struct vertex *v[8] = {};
    struct faceuse *fu[6];
    for (int f = 0; f < 6; f++) {
        struct vertex **vp[4];
        for (int k = 0; k < 4; k++)
            vp[k] = &v[kQuad[f][k]];
        fu[f] = nmg_cmface(s, vp, 4);
    }
    for (int i = 0; i < 8; i++)
        nmg_vertex_gv(v[i], c[i]);
    for (int f = 0; f < 6; f++)
        nmg_fu_planeeqn(fu[f], tol);
}

/* The corners of [lo, hi] from three pairs of grid bytes, turned by angle
 * about the vertical line through the centre. */
void fuzz_corners(const uint8_t *d, double angle, double c[8][3])
{
    double lo[3], hi[3];
    for (int i = 0; i < 3; i++) {
        int a = d[2 * i] % 32, b = d[2 * i + 1] % 32;
        if (a == b)
            b = a + 1;
        lo[i] = (a < b ? a : b) / 16.0;
        hi[i] = (a < b ? b : a) / 16.0;
    }
    double mx = (lo[0] + hi[0]) / 2, my = (lo[1] + hi[1]) / 2;
    double cs = std::cos(angle), sn = std::sin(angle);
    for (int i = 0; i < 8; i++) {
        double x = ((i & 1) ? hi[0] : lo[0]) - mx, y = ((i & 2) ? hi[1] : lo[1]) - my;
        c[i][0] = mx + cs * x - sn * y;
        c[i][1] = my + sn * x + cs * y;
        c[i][2] = (i & 4) ? hi[2] : lo[2];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 14)
        return 0;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    static const int ops[3] = { NMG_BOOL_SUB, NMG_BOOL_ADD, NMG_BOOL_ISECT };
    int op = ops[data[12] % 3];
    double angle = data[13] == 0 ? 0 : 1e-5 * std::pow(1.05, data[13] % 200);
    double ca[8][3], cb[8][3];
    fuzz_corners(data, 0, ca);
    fuzz_corners(data + 6, angle, cb);
    struct model *m = nmg_mm();
    fuzz_box(m, ca, &tol);
    fuzz_box(m, cb, &tol);
    struct nmgregion *ra = (struct nmgregion *)m->r_hd.forw;
    struct nmgregion *rb = (struct nmgregion *)ra->l.forw;
    nmg_m_reindex(m, 0);
    std::string before = bd::model(m);
    struct nmgregion *res = nullptr;
    if (nmg_do_bool_status(ra, rb, op, &res, NULL, &tol) == NMG_BOOL_DONE) {
        if (res && nmg_check_closed_shell((struct shell *)res->s_hd.forw, &tol) != 0)
            __builtin_trap();
    } else if (bd::model(m) != before) {
        __builtin_trap();
    }
    nmg_km(m);
    return 0;
}
