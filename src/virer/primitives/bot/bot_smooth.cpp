/*
 * bot_smooth.cpp: smoothing normals of a triangle mesh: face normals from
 * the vertex order (oriented meshes) or from rays shot at the stored mesh
 * (unoriented solids), then one normal per face corner summed over the
 * faces around its vertex within the tolerance angle.
 *
 * Invariant: the record is not touched until every new table is built:
 * a refusal, or a mesh the engine cannot load, leaves tables and flags as
 * they were.  The corner sums visit the faces around a vertex in face
 * order, each once per corner that names the vertex, through a
 * vertex-to-faces list, so the work is linear in the face count.
 */
#include "virer/bot_smooth.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/primitives/bot.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"

#define BOT_SMOOTH_PI       3.141592653589793
#define BOT_SMOOTH_UNIT_TOL 1.1920928955078125e-07 /* 2^-23 */
#define BOT_SMOOTH_ZERO_LEN 2.220446049250313e-16  /* 2^-52 */
#define BOT_SMOOTH_TINY_DIR 1e-39
#define BOT_SMOOTH_THIRD    0.3333333333333333

/* What a smoothing ray carries to its hit callback. */
struct bot_smooth_ray {
    fastf_t *face_normals; /* 3 per face */
    size_t face;           /* the face being shot */
};

/* The unit rule: near-unit kept, tiny zeroed, otherwise divided by the
 * length. */
static void bot_smooth_unit(vect_t v)
{
    double sq = KN_MAGSQ(v), len;

    if (fabs(sq - 1.0) < BOT_SMOOTH_UNIT_TOL)
        return;
    len = sqrt(sq);
    if (len < BOT_SMOOTH_ZERO_LEN) {
        KN_VSETALL(v, 0.0);
        return;
    }
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

static const fastf_t *bot_smooth_corner(const struct rt_bot_internal *bot, size_t i, int k)
{
    return &bot->vertices[3 * (size_t)bot->faces[3 * i + k]];
}

/* Unit (B - A) x (C - A) of face i. */
static void bot_smooth_face_normal(vect_t n, const struct rt_bot_internal *bot, size_t i)
{
    vect_t ba, ca;

    KN_VSUB2(ba, bot_smooth_corner(bot, i, 1), bot_smooth_corner(bot, i, 0));
    KN_VSUB2(ca, bot_smooth_corner(bot, i, 2), bot_smooth_corner(bot, i, 0));
    KN_VCROSS(n, ba, ca);
    bot_smooth_unit(n);
}

static void bot_smooth_oriented(const struct rt_bot_internal *bot, fastf_t *fn)
{
    size_t i;

    for (i = 0; i < bot->num_faces; i++) {
        if (!rt_bot_face_valid(bot, i))
            continue;
        bot_smooth_face_normal(&fn[3 * i], bot, i);
        if (bot->orientation == RT_BOT_CW)
            KN_VREVERSE(&fn[3 * i], &fn[3 * i]);
    }
}

/* Hit callback of the smoothing rays: the face's normal from the first
 * partition that touches it, toward the outside; 1. */
static int rt_bot_smooth_hit(struct application *ap, struct partition *PartHeadp, struct seg *segs)
{
    struct bot_smooth_ray *sr = (struct bot_smooth_ray *)ap->a_user_ptr;
    fastf_t *out = &sr->face_normals[3 * sr->face];
    struct partition *pp;

    (void)segs;
    for (pp = PartHeadp->pt_forw; pp != PartHeadp; pp = pp->pt_forw) {
        struct soltab *ins = pp->pt_inseg->seg_stp, *outs = pp->pt_outseg->seg_stp;
        if (ins->st_functab->ft_norm)
            ins->st_functab->ft_norm(pp->pt_inhit, ins, &ap->a_ray);
        if (outs->st_functab->ft_norm)
            outs->st_functab->ft_norm(pp->pt_outhit, outs, &ap->a_ray);
        if (pp->pt_inhit->hit_surfno >= 0 && (size_t)pp->pt_inhit->hit_surfno == sr->face) {
            if (pp->pt_inflip)
                KN_VREVERSE(out, pp->pt_inhit->hit_normal);
            else
                KN_VMOVE(out, pp->pt_inhit->hit_normal);
            return 1;
        }
        if (pp->pt_outhit->hit_surfno >= 0 && (size_t)pp->pt_outhit->hit_surfno == sr->face) {
            if (pp->pt_outflip)
                KN_VREVERSE(out, pp->pt_outhit->hit_normal);
            else
                KN_VMOVE(out, pp->pt_outhit->hit_normal);
            return 1;
        }
    }
    return 1;
}

/* Miss callback: the face keeps its zero normal; 0. */
static int rt_bot_smooth_miss(struct application *ap)
{
    (void)ap;
    return 0;
}

/* One ray from behind face i, on the model box, along its normal. */
static void bot_smooth_shoot_face(struct application *ap, const struct rt_bot_internal *bot,
                                  size_t i)
{
    struct bot_smooth_ray *sr = (struct bot_smooth_ray *)ap->a_user_ptr;
    struct rt_i *rtip = ap->a_rt_i;
    vect_t dir, inv;
    point_t centre;
    int a, k;

    bot_smooth_face_normal(dir, bot, i);
    for (a = 0; a < 3; a++) {
        if (fabs(dir[a]) > BOT_SMOOTH_TINY_DIR) {
            inv[a] = 1.0 / dir[a];
        } else {
            dir[a] = 0.0;
            inv[a] = INFINITY;
        }
    }
    KN_VSETALL(centre, 0.0);
    for (k = 0; k < 3; k++)
        KN_VADD2(centre, centre, bot_smooth_corner(bot, i, k));
    KN_VSCALE(centre, centre, BOT_SMOOTH_THIRD);
    ap->a_ray.magic = RT_RAY_MAGIC;
    KN_VMOVE(ap->a_ray.r_pt, centre);
    KN_VMOVE(ap->a_ray.r_dir, dir);
    if (!rt_in_rpp(&ap->a_ray, inv, rtip->rti_model_min, rtip->rti_model_max))
        ku_log("ERROR: Ray missed target!!!\n");
    KN_VJOIN1(ap->a_ray.r_pt, centre, ap->a_ray.r_min, dir);
    sr->face = i;
    (void)rt_shootray(ap);
}

/* Face normals of an unoriented solid by ray tracing the stored mesh:
 * RT_BOT_SMOOTH_OK, or RT_BOT_SMOOTH_NO_LOAD with nothing left behind. */
static int bot_smooth_unoriented(const struct rt_bot_internal *bot, const char *name,
                                 struct db_i *dbip, fastf_t *fn)
{
    struct bot_smooth_ray sr;
    struct application ap;
    struct rt_i *rtip = dbip ? rt_new_rti(dbip) : NULL;
    size_t i;

    if (!rtip || !name || rt_gettree(rtip, name) != 0) {
        ku_log("rt_gettree failed for %s\n", name ? name : "(null)");
        if (rtip)
            rt_free_rti(rtip);
        return RT_BOT_SMOOTH_NO_LOAD;
    }
    rt_prep(rtip);
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_rt_i = rtip;
    ap.a_hit = rt_bot_smooth_hit;
    ap.a_miss = rt_bot_smooth_miss;
    sr.face_normals = fn;
    sr.face = 0;
    ap.a_user_ptr = &sr;
    for (i = 0; i < bot->num_faces; i++)
        if (rt_bot_face_valid(bot, i))
            bot_smooth_shoot_face(&ap, bot, i);
    rt_free_rti(rtip);
    return RT_BOT_SMOOTH_OK;
}

/* Corners that name a vertex outside the table, sorted by the value
 * named, then by position in the face table. */
struct bot_smooth_stray {
    long long value;
    size_t corner; /* 3 * face + k */
};

static int bot_smooth_stray_cmp(const void *a, const void *b)
{
    const struct bot_smooth_stray *x = (const struct bot_smooth_stray *)a;
    const struct bot_smooth_stray *y = (const struct bot_smooth_stray *)b;

    if (x->value != y->value)
        return x->value < y->value ? -1 : 1;
    return x->corner < y->corner ? -1 : x->corner > y->corner;
}

/* The faces around every vertex, in face order with one entry per corner
 * naming it: the faces of vertex v are list[start[v] .. start[v + 1]). */
struct bot_smooth_fans {
    size_t *start; /* num_vertices + 1 */
    size_t *list;  /* face numbers */
    struct bot_smooth_stray *stray;
    size_t nstray;
};

static void bot_smooth_fans_build(struct bot_smooth_fans *fans, const struct rt_bot_internal *bot)
{
    size_t nv = bot->num_vertices, nc = 3 * bot->num_faces, c, v, *at;

    fans->start = (size_t *)ku_calloc(nv + 1, sizeof(size_t), "bot smooth fan starts");
    fans->nstray = 0;
    for (c = 0; c < nc; c++) {
        int f = bot->faces[c];
        if (f >= 0 && (size_t)f < nv)
            fans->start[f + 1]++;
        else
            fans->nstray++;
    }
    for (v = 0; v < nv; v++)
        fans->start[v + 1] += fans->start[v];
    fans->list = (size_t *)ku_malloc((fans->start[nv] + 1) * sizeof(size_t), "bot smooth fans");
    fans->stray = (struct bot_smooth_stray *)ku_malloc((fans->nstray + 1) * sizeof(*fans->stray),
                                                       "bot smooth stray corners");
    at = (size_t *)ku_malloc((nv + 1) * sizeof(size_t), "bot smooth fan fill");
    memcpy(at, fans->start, (nv + 1) * sizeof(size_t));
    fans->nstray = 0;
    for (c = 0; c < nc; c++) {
        int f = bot->faces[c];
        if (f >= 0 && (size_t)f < nv) {
            fans->list[at[f]++] = c / 3;
        } else {
            fans->stray[fans->nstray].value = f;
            fans->stray[fans->nstray++].corner = c;
        }
    }
    ku_free(at, "bot smooth fan fill");
    qsort(fans->stray, fans->nstray, sizeof(*fans->stray), bot_smooth_stray_cmp);
}

static void bot_smooth_fans_free(struct bot_smooth_fans *fans)
{
    ku_free(fans->start, "bot smooth fan starts");
    ku_free(fans->list, "bot smooth fans");
    ku_free(fans->stray, "bot smooth stray corners");
}

/* Sum into sum the normals of the faces whose normal . F >= c. */
static void bot_smooth_add(vect_t sum, const fastf_t *fn, size_t face, const fastf_t *F, double c)
{
    const fastf_t *n = &fn[3 * face];

    if (KN_VDOT(n, F) >= c)
        KN_VADD2(sum, sum, n);
}

/* The unit sum for the corner (face j, corner k). */
static void bot_smooth_corner_sum(vect_t sum, const struct bot_smooth_fans *fans,
                                  const struct rt_bot_internal *bot, const fastf_t *fn, size_t j,
                                  int k, double c)
{
    const fastf_t *F = &fn[3 * j];
    int v = bot->faces[3 * j + k];
    size_t i;

    KN_VSETALL(sum, 0.0);
    if (v >= 0 && (size_t)v < bot->num_vertices) {
        for (i = fans->start[v]; i < fans->start[v + 1]; i++)
            bot_smooth_add(sum, fn, fans->list[i], F, c);
    } else {
        /* the other corners naming the same missing vertex */
        struct bot_smooth_stray key = { v, 0 };
        size_t lo = 0, hi = fans->nstray;
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (bot_smooth_stray_cmp(&fans->stray[mid], &key) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (i = lo; i < fans->nstray && fans->stray[i].value == v; i++)
            bot_smooth_add(sum, fn, fans->stray[i].corner / 3, F, c);
    }
    bot_smooth_unit(sum);
}

int rt_bot_smooth(struct rt_bot_internal *bot, const char *bot_name, struct db_i *dbip,
                  double angle)
{
    struct bot_smooth_fans fans;
    fastf_t *fn, *normals;
    int *face_normals;
    double c;
    size_t j, nf;
    int k;

    RT_CK_BOT(bot);
    if (!(angle >= 0.0 && angle <= BOT_SMOOTH_PI)) {
        ku_log("normal tolerance angle must be from 0 to Pi\n");
        return RT_BOT_SMOOTH_BAD_ANGLE;
    }
    if (bot->orientation == RT_BOT_UNORIENTED && bot->mode != RT_BOT_SOLID) {
        ku_log("Cannot smooth unoriented BOT primitives unless they are solid objects\n");
        return RT_BOT_SMOOTH_UNORIENTED;
    }
    nf = bot->num_faces;
    if (nf == 0 || !bot->faces || nf > (size_t)INT32_MAX / 3) {
        ku_log("rt_bot_smooth: the mesh has no faces to smooth\n");
        return RT_BOT_SMOOTH_NO_FACES;
    }
    c = cos(angle);
    fn = (fastf_t *)ku_calloc(3 * nf, sizeof(fastf_t), "bot smooth face normals");
    if (bot->orientation != RT_BOT_UNORIENTED) {
        bot_smooth_oriented(bot, fn);
    } else if (bot_smooth_unoriented(bot, bot_name, dbip, fn) != RT_BOT_SMOOTH_OK) {
        ku_free(fn, "bot smooth face normals");
        return RT_BOT_SMOOTH_NO_LOAD;
    }

    bot_smooth_fans_build(&fans, bot);
    normals = (fastf_t *)ku_malloc(9 * nf * sizeof(fastf_t), "bot smooth normals");
    face_normals = (int *)ku_malloc(3 * nf * sizeof(int), "bot smooth face normals");
    for (j = 0; j < nf; j++)
        for (k = 0; k < 3; k++) {
            bot_smooth_corner_sum(&normals[3 * (3 * j + k)], &fans, bot, fn, j, k, c);
            face_normals[3 * j + k] = (int)(3 * j + k);
        }
    bot_smooth_fans_free(&fans);
    ku_free(fn, "bot smooth face normals");

    if (bot->normals)
        ku_free(bot->normals, "bot normals");
    if (bot->face_normals)
        ku_free(bot->face_normals, "bot face normals");
    bot->normals = normals;
    bot->face_normals = face_normals;
    bot->num_normals = 3 * nf;
    bot->num_face_normals = nf;
    bot->bot_flags |= RT_BOT_HAS_NORMALS | RT_BOT_USE_NORMALS;
    return RT_BOT_SMOOTH_OK;
}
