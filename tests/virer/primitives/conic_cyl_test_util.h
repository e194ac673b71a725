/*
 * conic_cyl_test_util.h: right parabolic and hyperbolic cylinders for the
 * tests: records wrapped in an internal form, the solids' inside tests in
 * long double (written from the definition of the solid, not from the
 * code's local frame), the long-double bisection of those tests along a
 * ray, and the commands and points of a vector list.
 */
#ifndef CONIC_CYL_TEST_UTIL_H
#define CONIC_CYL_TEST_UTIL_H

#include <math.h>
#include <string.h>

#include <vector>

#include "ku/list.h"
#include "ku/malloc.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/rhc.h"
#include "virer/primitives/rpc.h"
#include "virer/rtg.h"

/* The shape of a test solid: c == 0 makes the parabolic one. */
struct CcShape {
    double V[3], H[3], B[3], r, c;
};

static const CcShape kUnitShape = { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1, 0 };
static const CcShape kUnitTwin = { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1, 1 };

/* A heap record of the shape's row. */
static inline void *cc_record(const CcShape &s)
{
    if (s.c == 0) {
        struct rt_rpc_internal *p = (struct rt_rpc_internal *)ku_calloc(1, sizeof(*p), "test rpc");
        p->magic = RT_RPC_INTERNAL_MAGIC;
        KN_VMOVE(p->V, s.V);
        KN_VMOVE(p->H, s.H);
        KN_VMOVE(p->B, s.B);
        p->r = s.r;
        return p;
    }
    struct rt_rhc_internal *p = (struct rt_rhc_internal *)ku_calloc(1, sizeof(*p), "test rhc");
    p->magic = RT_RHC_INTERNAL_MAGIC;
    KN_VMOVE(p->V, s.V);
    KN_VMOVE(p->H, s.H);
    KN_VMOVE(p->B, s.B);
    p->r = s.r;
    p->c = s.c;
    return p;
}

static inline int cc_id(const CcShape &s)
{
    return s.c == 0 ? ID_RPC : ID_RHC;
}

/* An internal form holding the shape's record. */
struct CcForm {
    struct rt_db_internal in;
    explicit CcForm(const CcShape &s)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = cc_id(s);
        in.idb_meth = &OBJ[in.idb_type];
        in.idb_ptr = cc_record(s);
    }
    ~CcForm()
    {
        rt_db_free_internal(&in);
    }
    struct rt_rpc_internal *rpc()
    {
        return (struct rt_rpc_internal *)in.idb_ptr;
    }
    struct rt_rhc_internal *rhc()
    {
        return (struct rt_rhc_internal *)in.idb_ptr;
    }
    CcForm(const CcForm &) = delete;
    CcForm &operator=(const CcForm &) = delete;
};

typedef long double ld;

/* Coordinates of p in the solid's own terms: h along H (0..1), y across
 * (along unit B x unit H), s along B from the rectangular face. */
static inline void cc_coords(const CcShape &sh, const ld p[3], ld *h, ld *y, ld *s)
{
    ld hm = sqrtl((ld)sh.H[0] * sh.H[0] + (ld)sh.H[1] * sh.H[1] + (ld)sh.H[2] * sh.H[2]);
    ld bm = sqrtl((ld)sh.B[0] * sh.B[0] + (ld)sh.B[1] * sh.B[1] + (ld)sh.B[2] * sh.B[2]);
    ld hu[3], bu[3], ru[3], d[3];
    for (int k = 0; k < 3; k++) {
        hu[k] = sh.H[k] / hm;
        bu[k] = sh.B[k] / bm;
        d[k] = p[k] - sh.V[k];
    }
    ru[0] = bu[1] * hu[2] - bu[2] * hu[1];
    ru[1] = bu[2] * hu[0] - bu[0] * hu[2];
    ru[2] = bu[0] * hu[1] - bu[1] * hu[0];
    *h = (d[0] * hu[0] + d[1] * hu[1] + d[2] * hu[2]) / hm;
    *y = d[0] * ru[0] + d[1] * ru[1] + d[2] * ru[2];
    *s = d[0] * bu[0] + d[1] * bu[1] + d[2] * bu[2];
}

static inline ld cc_bmag(const CcShape &sh)
{
    return sqrtl((ld)sh.B[0] * sh.B[0] + (ld)sh.B[1] * sh.B[1] + (ld)sh.B[2] * sh.B[2]);
}

/* The body's depth from the rectangular face at across-coordinate y (may
 * be negative outside the half-width). */
static inline ld cc_depth(const CcShape &sh, ld y)
{
    ld b = cc_bmag(sh), r = sh.r;
    if (sh.c == 0)
        return b * (1 - y * y / (r * r));
    ld c = sh.c;
    /* (b + c - s)^2 = c^2 + b (b + 2c) y^2 / r^2 */
    return b + c - sqrtl(c * c + b * (b + 2 * c) * y * y / (r * r));
}

/* Whether p lies in the solid. */
static inline bool cc_inside(const CcShape &sh, const ld p[3])
{
    ld h, y, s;
    cc_coords(sh, p, &h, &y, &s);
    return h >= 0 && h <= 1 && s >= 0 && s <= cc_depth(sh, y);
}

/* Distances in [t0, t1] along pt + t dir where cc_inside changes,
 * bisected in long double after sampling every step. */
static inline std::vector<double> cc_transitions(const CcShape &sh, const double pt[3],
                                                 const double dir[3], double t0, double t1,
                                                 double step)
{
    std::vector<double> out;
    auto at = [&](ld t) {
        ld p[3];
        for (int k = 0; k < 3; k++)
            p[k] = pt[k] + t * dir[k];
        return cc_inside(sh, p);
    };
    bool prev = at(t0);
    for (ld a = t0; a < t1; a += step) {
        ld b = fminl(a + step, t1);
        bool cur = at(b);
        if (cur != prev) {
            ld lo = a, hi = b;
            for (int i = 0; i < 200 && hi - lo > 1e-16L * (1 + fabsl(lo)); i++) {
                ld mid = 0.5L * (lo + hi);
                if (at(mid) == prev)
                    lo = mid;
                else
                    hi = mid;
            }
            out.push_back((double)(0.5L * (lo + hi)));
            prev = cur;
        }
    }
    return out;
}

/* One command of a vector list. */
struct CcCmd {
    int cmd;
    double p[3];
};

/* The commands of vhead, in order; the chunks go back to the free list. */
static inline std::vector<CcCmd> cc_take_vlist(struct ku_list *head)
{
    std::vector<CcCmd> out;
    for (struct ku_list *lp = head->forw; lp != head; lp = lp->forw) {
        struct kn_vlist *vp = (struct kn_vlist *)lp;
        for (size_t i = 0; i < vp->nused; i++) {
            CcCmd c;
            c.cmd = vp->cmd[i];
            KN_VMOVE(c.p, vp->pt[i]);
            out.push_back(c);
        }
    }
    while (!ku_list_is_empty(head)) {
        struct ku_list *lp = head->forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
    return out;
}

#endif /* CONIC_CYL_TEST_UTIL_H */
