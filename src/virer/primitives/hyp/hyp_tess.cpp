/*
 * hyp_tess.cpp: the hyperboloid of one sheet's tessellation into one
 * closed shell: elliptical rings at heights refined until the profile
 * hyperbola meets the tolerances (always at both ends and the neck),
 * joined by bands of triangles (each coplanar pair then merged into one
 * face) and closed by one face at each end; the side's vertexuses carry
 * the analytic normal.
 *
 * Invariant: every face is made through nmg_cmface from one vertex table,
 * so each edge is shared as soon as its second face is made, and every
 * face winds outward (the rings run counter-clockwise about H, the end
 * at V the other way).  Nothing is made before the record and the face
 * count pass their checks; every scratch array is released on every
 * return (a fatal error inside the non-manifold calls leaves them, as it
 * leaves the model, to the caller's recovery).
 */
#include <math.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/internal.h"
#include "virer/primitives/common/conic.h"
#include "virer/primitives/common/ellipse_plot.h"
#include "virer/primitives/common/primitive_util.h"
#include "virer/primitives/hyp.h"
#include "virer/primitives/hyp_ray.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_info.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_shell.h"

enum { HT_Y = 1, HT_Z = 2 };

#define HT_LABEL "hyp tessellation"
/* A coordinate's rounding, 2^-52 of it, with a margin of 2^8. */
#define HT_ROUNDING (256.0 * 2.220446049250313e-16)

/* The work of one tessellation. */
struct hyp_tess {
    struct hyp_specific sp;
    vect_t h_axis, b_axis;
    int nell, nseg;
    fastf_t *height;       /* nell local heights, from +h_mag (ring 0) down */
    fastf_t *semi;         /* nell semi-axes along a_dir */
    struct vertex **verts; /* nell rows of nseg */
    struct faceuse **fu;   /* every face, in order of making */
    int nfu;
    fastf_t *ring;        /* nseg + 1 points of one ring */
    struct face *ends[2]; /* the faces at V and V + H */
};

static void hyp_tess_release(struct hyp_tess *t)
{
    void *blocks[5] = { t->height, t->semi, t->verts, t->fu, t->ring };

    for (int i = 0; i < 5; i++)
        if (blocks[i])
            ku_free(blocks[i], HT_LABEL);
}

/*
 * The profile's upper half, from the neck (r1, 0) to the end
 * (x_end, h_mag), refined to the tolerances: the hyperbola
 * x^2 = r1^2 + c^2 z^2 is the shared refiner's Z^2 = c'^2 + K y^2 with
 * y = z, Z = x, c' = r1 and K = c^2, written with b' = x_end - r1 and
 * r' = h_mag (b' (b' + 2 c') = c^2 h_mag^2), Z = z' + b' + c'.  *n gets
 * the number of points; the list is the caller's.
 */
static struct rt_pnt_node *hyp_tess_half_profile(const struct hyp_specific *sp, double dtol,
                                                 double ntol, double x_end, int *n)
{
    double b = x_end - sp->r1;
    struct rt_pnt_node *neck = rt_conic_node(0.0, -b);

    neck->next = rt_conic_node(sp->h_mag, 0.0);
    rt_hyperbola_subdivide(neck, sp->h_mag, b, sp->r1, dtol, ntol);
    *n = 0;
    for (struct rt_pnt_node *p = neck; p; p = p->next)
        (*n)++;
    return neck;
}

/* The rings' heights and semi-axes, the whole profile mirrored about the
 * neck: ring 0 at V + H, ring nell - 1 at V. */
static void hyp_tess_profile(struct hyp_tess *t, double dtol, double ntol)
{
    const struct hyp_specific *sp = &t->sp;
    double x_end = sqrt(sp->c * sp->c * sp->h_mag * sp->h_mag + sp->r1 * sp->r1);
    int n, k;
    struct rt_pnt_node *half = hyp_tess_half_profile(sp, dtol, ntol, x_end, &n), *p;

    t->nell = 2 * n - 1;
    t->height = (fastf_t *)ku_calloc((size_t)t->nell, sizeof(fastf_t), HT_LABEL);
    t->semi = (fastf_t *)ku_calloc((size_t)t->nell, sizeof(fastf_t), HT_LABEL);
    for (k = 0, p = half; p; k++, p = p->next) {
        double x = p->p[HT_Z] + x_end;
        /* the refiner keeps its ends exact: the neck and the end */
        if (k == 0)
            x = sp->r1;
        else if (!p->next)
            x = x_end;
        t->height[n - 1 - k] = p->p[HT_Y];
        t->semi[n - 1 - k] = x;
        t->height[n - 1 + k] = -p->p[HT_Y];
        t->semi[n - 1 + k] = x;
    }
    t->height[0] = sp->h_mag;
    t->height[t->nell - 1] = -sp->h_mag;
    t->height[n - 1] = 0.0;
    rt_pnt_list_free(half);
}

/* The other semi-axis of ring i. */
static double hyp_tess_minor(const struct hyp_tess *t, int i)
{
    const struct hyp_specific *sp = &t->sp;
    double z = t->height[i];

    return sp->r2 * sqrt(z * z * sp->c * sp->c / (sp->r1 * sp->r1) + 1.0);
}

/* The points of ring i into t->ring. */
static void hyp_tess_ring(struct hyp_tess *t, int i)
{
    point_t mid;
    vect_t major, minor;

    KN_VJOIN1(mid, t->sp.centre, t->height[i], t->h_axis);
    KN_VSCALE(major, t->sp.a_dir, t->semi[i]);
    KN_VSCALE(minor, t->b_axis, hyp_tess_minor(t, i));
    rt_ell_loop(t->ring, mid, major, minor, t->nseg);
}

/* Steps round the rings, from the widest ring's angle step. */
static int hyp_tess_nseg(const struct hyp_tess *t, double dtol, double ntol)
{
    double x0 = t->semi[0], y0 = hyp_tess_minor(t, 0);
    point_t start = { 0.0, y0, 0.0 };
    double theta = ell_angle_for_tolerance(start, x0, y0, dtol, ntol);

    return 1 + (int)floor(2.0 * M_PI / theta);
}

static struct vertex **hyp_tess_v(struct hyp_tess *t, int ring, int j)
{
    return &t->verts[(size_t)ring * t->nseg + j];
}

/* One face through n vertex slots; NULL with the message when none. */
static struct faceuse *hyp_tess_face(struct hyp_tess *t, struct shell *s, struct vertex ***loop,
                                     int n, const char *msg)
{
    struct faceuse *fu = nmg_cmface(s, loop, n);

    if (!fu) {
        ku_log("%s", msg);
        return NULL;
    }
    t->fu[t->nfu++] = fu;
    return fu;
}

/* The face closing ring `ring`, outward: counter-clockwise about H at
 * V + H, clockwise at V; its edges are real. */
static struct faceuse *hyp_tess_end(struct hyp_tess *t, struct shell *s, int ring, int top)
{
    struct vertex ***loop =
        (struct vertex ***)ku_calloc((size_t)t->nseg, sizeof(struct vertex **), HT_LABEL);
    struct faceuse *fu;
    struct loopuse *lu;
    struct edgeuse *eu;

    for (int j = 0; j < t->nseg; j++)
        loop[j] = hyp_tess_v(t, ring, top ? j : t->nseg - 1 - j);
    fu = hyp_tess_face(t, s, loop, t->nseg, "rt_hyp_tess() failure, top face\n");
    ku_free(loop, HT_LABEL);
    if (!fu)
        return NULL;
    KU_LIST_FOR(lu, struct loopuse, &fu->lu_hd)
    {
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd)
        eu->e_p->is_real = 1;
    }
    return fu;
}

/* The triangles between ring i (above) and ring i + 1: 0, or -1. */
static int hyp_tess_band(struct hyp_tess *t, struct shell *s, int i)
{
    for (int j = 0; j < t->nseg; j++) {
        int k = (j + 1) % t->nseg;
        struct vertex **tri1[3] = { hyp_tess_v(t, i, j), hyp_tess_v(t, i + 1, j),
                                    hyp_tess_v(t, i + 1, k) };
        struct vertex **tri2[3] = { hyp_tess_v(t, i, j), hyp_tess_v(t, i + 1, k),
                                    hyp_tess_v(t, i, k) };
        if (!hyp_tess_face(t, s, tri1, 3, "rt_hyp_tess() failure\n") ||
            !hyp_tess_face(t, s, tri2, 3, "rt_hyp_tess() failure\n"))
            return -1;
    }
    return 0;
}

/* Every face of the shell, from V up, the vertices then placed: 0 or -1. */
static int hyp_tess_faces(struct hyp_tess *t, struct shell *s)
{
    struct faceuse *fu;

    if (!(fu = hyp_tess_end(t, s, t->nell - 1, 0)))
        return -1;
    t->ends[0] = fu->f_p;
    for (int i = t->nell - 2; i >= 0; i--)
        if (hyp_tess_band(t, s, i) < 0)
            return -1;
    if (!(fu = hyp_tess_end(t, s, 0, 1)))
        return -1;
    t->ends[1] = fu->f_p;
    for (int i = 0; i < t->nell; i++) {
        hyp_tess_ring(t, i);
        for (int j = 0; j < t->nseg; j++)
            nmg_vertex_gv(*hyp_tess_v(t, i, j), &t->ring[3 * j]);
    }
    return 0;
}

/* Every face's plane, in order of making: 0, or -1 with the report. */
static int hyp_tess_planes(struct hyp_tess *t, const struct kn_tol *tol)
{
    for (int i = 0; i < t->nfu; i++) {
        if (nmg_fu_planeeqn(t->fu[i], tol) >= 0)
            continue;
        struct face *f = t->fu[i]->f_p;
        nmg_face_bb(f, tol);
        ku_log(
            "planeeqn fail:\n\ti:\t%zu\n\toutfaceuses:\n\tmin:\t%f\t%f\t%f\n\tmax:\t%f\t%f\t%f\n",
            (size_t)i, f->min_pt[0], f->min_pt[1], f->min_pt[2], f->max_pt[0], f->max_pt[1],
            f->max_pt[2]); /* fixed text */
        return -1;
    }
    return 0;
}

/* The side's normal on every use of each vertex of s in a side face. */
static void hyp_tess_normals(const struct hyp_tess *t, struct shell *s)
{
    struct ku_ptbl tab;

    nmg_vertex_tabulate(&tab, &s->l.magic, rt_vlfree());
    for (int64_t i = 0; i < tab.end; i++) {
        struct vertex *v = (struct vertex *)tab.buffer[i];
        vect_t q, n, neg;
        struct ku_list *lp;
        NMG_CK_VERTEX(v);
        hyp_to_local(&t->sp, v->vg_p->coord, q);
        hyp_side_normal(&t->sp, q, n);
        KN_VREVERSE(neg, n);
        for (lp = v->vu_hd.forw; lp != &v->vu_hd; lp = lp->forw) {
            struct vertexuse *vu = (struct vertexuse *)lp;
            struct faceuse *fu = nmg_find_fu_of_vu(vu);
            if (!fu || fu->f_p == t->ends[0] || fu->f_p == t->ends[1])
                continue;
            if (fu->orientation == OT_SAME)
                nmg_vertexuse_nv(vu, n);
            else if (fu->orientation == OT_OPPOSITE)
                nmg_vertexuse_nv(vu, neg);
        }
    }
    ku_ptbl_free(&tab);
}

/*
 * Whether the solid's coordinates resolve far below the distance
 * tolerance: the model fuses vertices and sorts faces round their edges
 * at tol->dist, and coordinates whose rounding comes near it (a solid
 * placed 1e48 mm out) make faces it cannot sort.  Logs why not.
 */
static int hyp_tess_resolvable(struct rt_db_internal *ip, const struct kn_tol *tol)
{
    point_t lo, hi;
    double far = 0.0;

    rt_hyp_bbox(ip, &lo, &hi, tol);
    for (int k = 0; k < 3; k++)
        far = fmax(far, fmax(fabs(lo[k]), fabs(hi[k])));
    if (far * HT_ROUNDING < tol->dist)
        return 1;
    ku_log("rt_hyp_tess: coordinates up to %g cannot be resolved to the distance tolerance %g\n",
           far, tol->dist);
    return 0;
}

/* The checks before anything is made, and the rings' layout: 0 or -1. */
static int hyp_tess_plan(struct hyp_tess *t, struct rt_db_internal *ip,
                         const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    const struct rt_hyp_internal *hyp = (const struct rt_hyp_internal *)ip->idb_ptr;
    int why = rt_hyp_check(hyp);
    double dtol, ntol, faces;

    if (why != RT_HYP_OK) {
        rt_hyp_log_refusal("rt_hyp_tess", why);
        return -1;
    }
    if (!hyp_tess_resolvable(ip, tol))
        return -1;
    hyp_internal_to_specific(&t->sp, hyp);
    KN_VMOVE(t->h_axis, t->sp.half_h);
    kn_vec_unitize(t->h_axis);
    KN_VCROSS(t->b_axis, t->h_axis, t->sp.a_dir);
    dtol = primitive_get_abs_tolerance(ttol, 2.0 * t->sp.r2);
    ntol = ttol->norm > 0.0 ? ttol->norm : M_PI;
    hyp_tess_profile(t, dtol, ntol);
    t->nseg = hyp_tess_nseg(t, dtol, ntol);
    faces = 2.0 * t->nseg * (t->nell - 1) + 2.0;
    if (faces > RT_HYP_TESS_MAX_FACES) {
        ku_log("rt_hyp_tess: %.0f faces asked, at most %d made\n", faces, RT_HYP_TESS_MAX_FACES);
        return -1;
    }
    t->verts =
        (struct vertex **)ku_calloc((size_t)t->nell * t->nseg, sizeof(struct vertex *), HT_LABEL);
    t->fu = (struct faceuse **)ku_calloc((size_t)faces, sizeof(struct faceuse *), HT_LABEL);
    t->ring = (fastf_t *)ku_calloc((size_t)t->nseg + 1, 3 * sizeof(fastf_t), HT_LABEL);
    return 0;
}

int rt_hyp_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    struct hyp_tess t = {};
    struct shell *s;

    NMG_CK_MODEL(m);
    KN_CK_TOL(tol);
    KG_CK_TESS_TOL(ttol);
    RT_CK_DB_INTERNAL(ip);
    if (hyp_tess_plan(&t, ip, ttol, tol) < 0) {
        hyp_tess_release(&t);
        return RT_HYP_TESS_FAIL;
    }
    *r = nmg_mrsv(m);
    s = (struct shell *)(*r)->s_hd.forw;
    if (hyp_tess_faces(&t, s) < 0 || hyp_tess_planes(&t, tol) < 0) {
        hyp_tess_release(&t);
        return RT_HYP_TESS_FAIL;
    }
    nmg_gluefaces(t.fu, t.nfu, rt_vlfree(), tol);
    nmg_region_a(*r, tol);
    /* each band step's two triangles share a plane: one face */
    nmg_shell_coplanar_face_merge(s, tol, 1, rt_vlfree());
    hyp_tess_normals(&t, s);
    hyp_tess_release(&t);
    return 0;
}
