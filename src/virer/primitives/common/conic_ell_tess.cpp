/*
 * conic_ell_tess.cpp: the tessellation of the elliptical paraboloid and
 * hyperboloid into one closed shell: the flat base face on the base
 * ellipse, triangle bands between neighbouring ellipses of the stack
 * (three triangles an inner point where the outer ellipse doubles, two
 * otherwise) and a fan to the apex; every use of a vertex outside the
 * base face carries the body's analytic normal.
 *
 * Invariant: the face array is sized from the stack's counts, and a stack
 * past RT_CONIC_ELL_MAX_FACES is refused before anything is made.  Each
 * band's inner vertices are made by the band's first triangles that name
 * them and given their points once the band is done, so every edge is
 * shared by the faces that name its two vertices in turn.  Every scratch
 * array is released on every return (a fatal error inside the
 * non-manifold calls leaves them, as it leaves the model, to the caller's
 * recovery).
 */
#include <math.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/primitives/common/conic.h"
#include "virer/primitives/common/conic_ell.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_shell.h"

#define CET_LABEL "conic ellipse tessellation"
/* A face whose plane is within this of the base's direction may be it. */
#define CET_FLAT 1e-9

/* The scratch of one tessellation. */
struct cet_scratch {
    const struct conic_ell *ce;
    const char *who;
    struct conic_ell_stack st;
    struct shell *s;
    struct faceuse **fu;
    long nfu, made;
    struct vertex **outer, **inner; /* the two ellipses of a band */
    fastf_t *pts;                   /* points of one ellipse */
};

/* Faces of the stack: the base, the bands and the apex fan. */
static double cet_faces(const struct conic_ell_stack *st)
{
    double n = 1.0 + (double)st->s[0];
    for (int i = 0; i + 1 < st->n; i++)
        n += (st->doubled[i + 1] ? 3.0 : 2.0) * (double)st->s[i];
    return n;
}

static void cet_release(struct cet_scratch *sc)
{
    ku_free(sc->fu, CET_LABEL);
    ku_free(sc->outer, CET_LABEL);
    ku_free(sc->inner, CET_LABEL);
    ku_free(sc->pts, CET_LABEL);
    rt_conic_ell_stack_free(&sc->st);
}

/* One face through the n vertices of vp (null entries made and written
 * back): 1, or 0 with the message logged. */
static int cet_face(struct cet_scratch *sc, struct vertex **vp, int n, const char *what)
{
    struct faceuse *fu = nmg_cface(sc->s, vp, n);
    if (!fu) {
        ku_log("%s() failure%s\n", sc->who, what); /* fixed text */
        return 0;
    }
    sc->fu[sc->made++] = fu;
    return 1;
}

/* The points of ellipse i given to its s vertices v. */
static void cet_place(struct cet_scratch *sc, int i, struct vertex **v)
{
    rt_conic_ell_stack_points(&sc->st, sc->ce, i, sc->pts);
    for (long k = 0; k < sc->st.s[i]; k++)
        nmg_vertex_gv(v[k], &sc->pts[3 * k]);
}

/* The band between ellipse i (inner, made here) and i + 1 (outer). */
static int cet_band(struct cet_scratch *sc, int i)
{
    long s = sc->st.s[i];
    struct vertex **v = sc->inner, **O = sc->outer;

    for (long k = 0; k < s; k++)
        v[k] = NULL;
    for (long k = 0; k < s; k++) {
        long k1 = (k + 1) % s;
        if (sc->st.doubled[i + 1]) {
            long o0 = 2 * k, o1 = 2 * k + 1, o2 = (2 * k + 2) % (2 * s);
            struct vertex *t0[3] = { v[k], O[o1], O[o0] };
            if (!cet_face(sc, t0, 3, ""))
                return 0;
            v[k] = t0[0];
            struct vertex *t1[3] = { v[k], v[k1], O[o1] };
            if (!cet_face(sc, t1, 3, ""))
                return 0;
            v[k1] = t1[1];
            struct vertex *t2[3] = { v[k1], O[o2], O[o1] };
            if (!cet_face(sc, t2, 3, ""))
                return 0;
        } else {
            struct vertex *t0[3] = { v[k], O[k1], O[k] };
            if (!cet_face(sc, t0, 3, ""))
                return 0;
            v[k] = t0[0];
            struct vertex *t1[3] = { v[k1], O[k1], v[k] };
            if (!cet_face(sc, t1, 3, ""))
                return 0;
            v[k1] = t1[0];
        }
    }
    cet_place(sc, i, v);
    sc->inner = O;
    sc->outer = v;
    return 1;
}

/* The fan from the apex to ellipse 0 (the outer array). */
static int cet_fan(struct cet_scratch *sc)
{
    struct vertex *apex = NULL, **E = sc->outer;
    long s = sc->st.s[0];
    point_t top;

    KN_VADD2(top, sc->ce->V, sc->ce->H);
    for (long k = 0; k < s; k++) {
        struct vertex *t[3] = { apex, E[(k + 1) % s], E[k] };
        if (!cet_face(sc, t, 3, ""))
            return 0;
        if (!apex) {
            apex = t[0];
            nmg_vertex_gv(apex, top);
        }
    }
    return 1;
}

/* Every face of the model: the base, the bands outwards in, the fan. */
static int cet_build(struct cet_scratch *sc)
{
    int base = sc->st.n - 1;

    for (long k = 0; k < sc->st.s[base]; k++)
        sc->outer[k] = NULL;
    if (!cet_face(sc, sc->outer, (int)sc->st.s[base], ", top face"))
        return 0;
    cet_place(sc, base, sc->outer);
    nmg_mark_edges_real(&sc->fu[0]->l.magic, rt_vlfree());
    for (int i = base - 1; i >= 0; i--)
        if (!cet_band(sc, i))
            return 0;
    return cet_fan(sc);
}

/* Whether fu lies in the base plane (the merge may have moved the base
 * face's loops to another face record). */
static int cet_on_base(const struct conic_ell_frame *f, const struct faceuse *fu,
                       const struct kn_tol *tol)
{
    const struct face_g_plane *g = fu->f_p ? fu->f_p->g.plane_p : NULL;
    if (!g)
        return 0;
    double dot = KN_VDOT(g->N, f->Hunit);
    if (!(fabs(dot) > 1.0 - CET_FLAT))
        return 0;
    return fabs(g->N[3] - dot * KN_VDOT(f->Hunit, f->V)) <= tol->dist;
}

/* The body's outward normal at the model point P. */
static void cet_normal(const struct conic_ell_frame *f, const struct conic_ell *ce,
                       const fastf_t *P, vect_t n)
{
    vect_t rel, p, g;

    KN_VSUB2(rel, P, f->V);
    KN_MAT4X3VEC(p, f->SoR, rel);
    if (ce->hyperbolic) {
        double cp = ce->c / KN_MAGNITUDE(ce->H), e = 2.0 * cp + 1.0;
        KN_VSET(g, e * p[0], e * p[1], -(p[2] + cp + 1.0));
    } else {
        KN_VSET(g, p[0], p[1], -0.5);
    }
    KN_MAT4X3VEC(n, f->invRoS, g);
    kn_vec_unitize(n);
}

/* The analytic normal on every use of every vertex of s outside the base. */
static void cet_normals(struct shell *s, const struct conic_ell *ce, const struct kn_tol *tol)
{
    struct conic_ell_frame f;
    struct ku_ptbl tab;

    rt_conic_ell_frame(&f, ce, NULL);
    nmg_vertex_tabulate(&tab, &s->l.magic, rt_vlfree());
    for (int64_t i = 0; i < tab.end; i++) {
        struct vertex *v = (struct vertex *)tab.buffer[i];
        vect_t n, neg;
        cet_normal(&f, ce, v->vg_p->coord, n);
        KN_VREVERSE(neg, n);
        for (struct ku_list *lp = v->vu_hd.forw; lp != &v->vu_hd; lp = lp->forw) {
            struct vertexuse *vu = (struct vertexuse *)lp;
            struct faceuse *fu = nmg_find_fu_of_vu(vu);
            if (!fu || cet_on_base(&f, fu, tol))
                continue;
            if (fu->orientation == OT_SAME)
                nmg_vertexuse_nv(vu, n);
            else if (fu->orientation == OT_OPPOSITE)
                nmg_vertexuse_nv(vu, neg);
        }
    }
    ku_ptbl_free(&tab);
}

int rt_conic_ell_tess(struct nmgregion **r, struct model *m, const struct conic_ell *ce,
                      const struct kg_tess_tol *ttol, const struct kn_tol *tol, const char *who)
{
    struct cet_scratch sc;
    point_t lo, hi;

    rt_conic_ell_bbox(ce, &lo, &hi);
    if (!rt_conic_resolvable(lo, hi, tol, who))
        return RT_CONIC_ELL_REFUSED;
    sc.ce = ce;
    sc.who = who;
    rt_conic_ell_stack_make(&sc.st, ce, ttol);
    double nf = cet_faces(&sc.st);
    if (!(nf <= RT_CONIC_ELL_MAX_FACES)) {
        ku_log("%s: %.0f faces, more than %d\n", who, nf, RT_CONIC_ELL_MAX_FACES);
        rt_conic_ell_stack_free(&sc.st);
        return RT_CONIC_ELL_REFUSED;
    }
    long most = sc.st.s[sc.st.n - 1];
    sc.nfu = (long)nf;
    sc.made = 0;
    sc.fu = (struct faceuse **)ku_calloc((size_t)sc.nfu, sizeof(struct faceuse *), CET_LABEL);
    sc.outer = (struct vertex **)ku_calloc((size_t)most, sizeof(struct vertex *), CET_LABEL);
    sc.inner = (struct vertex **)ku_calloc((size_t)most, sizeof(struct vertex *), CET_LABEL);
    sc.pts = (fastf_t *)ku_calloc((size_t)most + 1, 3 * sizeof(fastf_t), CET_LABEL);
    *r = nmg_mrsv(m);
    sc.s = (struct shell *)(*r)->s_hd.forw;
    if (!cet_build(&sc)) {
        cet_release(&sc);
        return RT_CONIC_ELL_REFUSED;
    }
    for (long i = 0; i < sc.made; i++)
        if (nmg_fu_planeeqn(sc.fu[i], tol) < 0) {
            cet_release(&sc);
            return RT_CONIC_ELL_REFUSED;
        }
    nmg_gluefaces(sc.fu, (int)sc.made, rt_vlfree(), tol);
    nmg_region_a(*r, tol);
    nmg_shell_coplanar_face_merge(sc.s, tol, 1, rt_vlfree());
    cet_normals(sc.s, ce, tol);
    cet_release(&sc);
    return 0;
}
