/*
 * conic_ell_test_util.h: elliptical paraboloids and hyperboloids for the
 * tests: records wrapped in an internal form, the solids' inside test and
 * profile written in long double from the definition of the solid (world
 * coordinates, not the code's ideal frame), stored values for hand-made
 * bodies, and prepared solids.
 */
#ifndef CONIC_ELL_TEST_UTIL_H
#define CONIC_ELL_TEST_UTIL_H

#include <math.h>
#include <string.h>

#include <vector>

#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/epa.h"
#include "prim_ray_test_util.h"

typedef long double ld;

/* The shape of a test solid: c == 0 makes the paraboloid. */
struct CeShape {
    double V[3], H[3], Au[3], r1, r2, c;
};

static const CeShape kUnitEpa = { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1, 1, 0 };
static const CeShape kUnitEhy = { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, 1, 1, 1 };

static inline int ce_id(const CeShape &s)
{
    return s.c == 0 ? ID_EPA : ID_EHY;
}

/* A heap record of the shape's row. */
static inline void *ce_record(const CeShape &s)
{
    if (s.c == 0) {
        struct rt_epa_internal *p = (struct rt_epa_internal *)ku_calloc(1, sizeof(*p), "test epa");
        p->magic = RT_EPA_INTERNAL_MAGIC;
        KN_VMOVE(p->V, s.V);
        KN_VMOVE(p->H, s.H);
        KN_VMOVE(p->Au, s.Au);
        p->r_1 = s.r1;
        p->r_2 = s.r2;
        return p;
    }
    struct rt_ehy_internal *p = (struct rt_ehy_internal *)ku_calloc(1, sizeof(*p), "test ehy");
    p->magic = RT_EHY_INTERNAL_MAGIC;
    KN_VMOVE(p->V, s.V);
    KN_VMOVE(p->H, s.H);
    KN_VMOVE(p->Au, s.Au);
    p->r_1 = s.r1;
    p->r_2 = s.r2;
    p->c = s.c;
    return p;
}

/* The shape of a record of either row. */
static inline CeShape ce_shape_of(const struct rt_db_internal *in)
{
    CeShape s;
    if (in->idb_type == ID_EPA) {
        const struct rt_epa_internal *p = (const struct rt_epa_internal *)in->idb_ptr;
        KN_VMOVE(s.V, p->V);
        KN_VMOVE(s.H, p->H);
        KN_VMOVE(s.Au, p->Au);
        s.r1 = p->r_1;
        s.r2 = p->r_2;
        s.c = 0;
    } else {
        const struct rt_ehy_internal *p = (const struct rt_ehy_internal *)in->idb_ptr;
        KN_VMOVE(s.V, p->V);
        KN_VMOVE(s.H, p->H);
        KN_VMOVE(s.Au, p->Au);
        s.r1 = p->r_1;
        s.r2 = p->r_2;
        s.c = p->c;
    }
    return s;
}

/* The stored values: V, H, Au, r1, r2 (and c for the twin). */
static inline std::vector<double> ce_values(const CeShape &s)
{
    std::vector<double> v(s.V, s.V + 3);
    v.insert(v.end(), s.H, s.H + 3);
    v.insert(v.end(), s.Au, s.Au + 3);
    v.push_back(s.r1);
    v.push_back(s.r2);
    if (s.c != 0)
        v.push_back(s.c);
    return v;
}

/* An internal form holding the shape's record. */
struct CeForm {
    struct rt_db_internal in;
    explicit CeForm(const CeShape &s)
    {
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ce_id(s);
        in.idb_meth = &OBJ[in.idb_type];
        in.idb_ptr = ce_record(s);
    }
    ~CeForm()
    {
        rt_db_free_internal(&in);
    }
    CeForm(const CeForm &) = delete;
    CeForm &operator=(const CeForm &) = delete;
};

/* A prepared solid of the shape. */
struct CeSolid : PrimSolid {
    explicit CeSolid(const CeShape &s) : PrimSolid(ce_id(s), ce_record(s))
    {}
};

/* The frame of the definition: unit H, Au and Bunit = Au x unit H. */
struct CeFrame {
    ld V[3], hu[3], au[3], bu[3], h;
    explicit CeFrame(const CeShape &s)
    {
        h = sqrtl((ld)s.H[0] * s.H[0] + (ld)s.H[1] * s.H[1] + (ld)s.H[2] * s.H[2]);
        for (int k = 0; k < 3; k++) {
            V[k] = s.V[k];
            hu[k] = s.H[k] / h;
            au[k] = s.Au[k];
        }
        bu[0] = au[1] * hu[2] - au[2] * hu[1];
        bu[1] = au[2] * hu[0] - au[0] * hu[2];
        bu[2] = au[0] * hu[1] - au[1] * hu[0];
    }
    /* (along Au, along Bunit, height above V) of the world point p. */
    void local(const double *p, ld *x, ld *y, ld *d) const
    {
        ld r[3] = { p[0] - V[0], p[1] - V[1], p[2] - V[2] };
        *x = r[0] * au[0] + r[1] * au[1] + r[2] * au[2];
        *y = r[0] * bu[0] + r[1] * bu[1] + r[2] * bu[2];
        *d = r[0] * hu[0] + r[1] * hu[1] + r[2] * hu[2];
    }
};

/* The squared profile factor at height d above V: 1 at the base, 0 at the
 * apex. */
static inline ld ce_factor_sq(const CeShape &s, ld h, ld d)
{
    if (s.c == 0)
        return 1 - d / h;
    ld w = s.c + h - d;
    return (w * w - (ld)s.c * s.c) / ((2 * (ld)s.c + h) * h);
}

/* Whether the world point p lies inside the solid. */
static inline bool ce_inside(const CeShape &s, const double *p)
{
    CeFrame f(s);
    ld x, y, d;
    f.local(p, &x, &y, &d);
    if (d < 0 || d > f.h)
        return false;
    ld q = (x / s.r1) * (x / s.r1) + (y / s.r2) * (y / s.r2);
    return q <= ce_factor_sq(s, f.h, d);
}

/* The outward gradient of the body at p (a point near the body): of
 * q(x, y) - f^2(d) in world coordinates, by long-double differences. */
static inline void ce_gradient(const CeShape &s, const double *p, double out[3])
{
    CeFrame f(s);
    auto F = [&](const ld *w) {
        ld r[3] = { w[0] - f.V[0], w[1] - f.V[1], w[2] - f.V[2] };
        ld x = r[0] * f.au[0] + r[1] * f.au[1] + r[2] * f.au[2];
        ld y = r[0] * f.bu[0] + r[1] * f.bu[1] + r[2] * f.bu[2];
        ld d = r[0] * f.hu[0] + r[1] * f.hu[1] + r[2] * f.hu[2];
        return (x / s.r1) * (x / s.r1) + (y / s.r2) * (y / s.r2) - ce_factor_sq(s, f.h, d);
    };
    ld e = 1e-7L * (f.h + s.r1), g[3], len = 0;
    for (int k = 0; k < 3; k++) {
        ld a[3] = { p[0], p[1], p[2] }, b[3] = { p[0], p[1], p[2] };
        a[k] += e;
        b[k] -= e;
        g[k] = (F(a) - F(b)) / (2 * e);
        len += g[k] * g[k];
    }
    len = sqrtl(len);
    for (int k = 0; k < 3; k++)
        out[k] = (double)(g[k] / len);
}

#endif /* CONIC_ELL_TEST_UTIL_H */
