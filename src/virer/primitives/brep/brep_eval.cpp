/*
 * brep_eval.cpp: surface and trim evaluation routines shared by the B-rep
 * primitive and the B-rep mesher (declared in virer/primitives/brep_eval.h).
 *
 * Invariant: the scratch surfaces and span cache of a slot are touched
 * only by the one thread that owns the slot while it runs: library
 * workers own the table slot of their parallel id (1 to 1023), every
 * other thread a thread-local slot.  The cached spans are used only
 * while the thread's build number is non-zero and equals the number they
 * were filled under, for the same surface.  Nothing here writes to the
 * surfaces and trims it is given.
 */
#include "virer/primitives/brep_eval.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "ku/malloc.h"
#include "ku/parallel.h"
#include "ku/sem.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_sum_surface.h"
#include "nurbs/kon_surface_proxy.h"

using namespace kon;

#define BREP_EVAL_SLOTS      1024
#define BREP_EVAL_SPAN_LABEL "surface span vector"
/* Below this the search takes a distance or a dot product as zero. */
#define BREP_EVAL_TINY 2.3283064365386963e-10 /* 2^-32 */
/* Whole periods shifted one at a time before the shift is multiplied. */
#define BREP_EVAL_WRAP_STEPS 64

struct brep_eval_slot {
    /* span cache */
    const ON_Surface *surface;
    uint64_t cached_build;
    ON_Interval domain[2];
    int span_count[2];
    double *spans[2];
    bool closed[2];
    /* scratch surfaces, made on first use */
    bool created;
    ON_RevSurface *rev;
    ON_NurbsSurface *nurbs;
    ON_PlaneSurface *plane;
    ON_SumSurface *sum;
    ON_SurfaceProxy *proxy;
};

static brep_eval_slot brep_eval_slots[BREP_EVAL_SLOTS];
static std::atomic<uint64_t> brep_eval_builds(0);
/* The calling thread's current build (0: none).  Kept per thread, not per
 * slot, so a thread that takes over a slot never inherits a build its
 * previous owner left unfinished (a fatal error inside a tree build). */
static thread_local uint64_t brep_eval_build;

static void brep_eval_slot_release(brep_eval_slot *s)
{
    for (int d = 0; d < 2; d++) {
        if (s->spans[d])
            ku_free(s->spans[d], BREP_EVAL_SPAN_LABEL);
        s->spans[d] = nullptr;
    }
    delete s->rev;
    delete s->nurbs;
    delete s->plane;
    delete s->sum;
    delete s->proxy;
    s->rev = nullptr;
    s->nurbs = nullptr;
    s->plane = nullptr;
    s->sum = nullptr;
    s->proxy = nullptr;
    s->created = false;
}

/* The slot of a thread the table has no slot for; freed when it ends. */
struct brep_eval_own_slot {
    brep_eval_slot slot{};
    ~brep_eval_own_slot()
    {
        brep_eval_slot_release(&slot);
    }
};

static brep_eval_slot *brep_eval_my_slot(void)
{
    static thread_local brep_eval_own_slot own;
    int id = ku_parallel_id();
    if (id >= 1 && id < BREP_EVAL_SLOTS)
        return &brep_eval_slots[id];
    return &own.slot;
}

static int brep_eval_init_sem(void)
{
    static const int sem = ku_semaphore_register("SEM_PULLBACK_INIT");
    return sem;
}

static void brep_eval_make_scratch(brep_eval_slot *s)
{
    if (s->created)
        return;
    unsigned sem = (unsigned)brep_eval_init_sem();
    ku_semaphore_acquire(sem);
    s->rev = new ON_RevSurface();
    s->nurbs = new ON_NurbsSurface();
    s->plane = new ON_PlaneSurface();
    s->sum = new ON_SumSurface();
    s->proxy = new ON_SurfaceProxy();
    s->created = true;
    ku_semaphore_release(sem);
}

void brep_eval_build_begin(void)
{
    brep_eval_slot *s = brep_eval_my_slot();
    brep_eval_build = brep_eval_builds.fetch_add(1, std::memory_order_relaxed) + 1;
    s->surface = nullptr;
    s->cached_build = 0;
}

void brep_eval_build_end(void)
{
    brep_eval_slot *s = brep_eval_my_slot();
    brep_eval_build = 0;
    s->surface = nullptr;
    s->cached_build = 0;
}

/* Shifts [lo, hi] by whole periods len until lo lies in [start, end]. */
static void brep_eval_shift(double start, double end, double len, double &lo, double &hi)
{
    /* Parameters far outside the domain would take many single steps:
     * jump most of the way first. */
    double far = BREP_EVAL_WRAP_STEPS * len;
    if (start - lo > far || lo - end > far) {
        double k = std::floor((lo - start) / len);
        lo -= k * len;
        hi -= k * len;
    }
    for (int i = 0; start > lo && i < 4 * BREP_EVAL_WRAP_STEPS; i++) {
        lo += len;
        hi += len;
    }
    for (int i = 0; end < lo && i < 4 * BREP_EVAL_WRAP_STEPS; i++) {
        lo -= len;
        hi -= len;
    }
}

static void brep_eval_wrap_one(const ON_Surface *surface, int dir, bool closed,
                               const ON_Interval &iv, ON_Interval piece[2])
{
    piece[0].Destroy();
    piece[1].Destroy();
    double lo = iv[0], hi = iv[1];
    if (!closed) {
        piece[0].Set(lo, hi);
        return;
    }
    ON_Interval dom = surface->Domain(dir);
    double len = dom.Length();
    if (len <= hi - lo) {
        piece[0] = dom;
        return;
    }
    if (!(len > 0.0) || !std::isfinite(len) || !std::isfinite(lo) || !std::isfinite(hi)) {
        /* No period to shift by: the interval as given. */
        piece[0].Set(lo, hi);
        return;
    }
    brep_eval_shift(dom[0], dom[1], len, lo, hi);
    if (hi > dom[1]) {
        piece[0].Set(lo, dom[1]);
        piece[1].Set(dom[0], hi - len);
    } else {
        piece[0].Set(lo, hi);
    }
}

void wrap_closed_intervals(const ON_Surface *surface, const ON_Interval &u, const ON_Interval &v,
                           ON_Interval pieces[2][2])
{
    brep_eval_wrap_one(surface, 0, surface->IsClosed(0), u, pieces[0]);
    brep_eval_wrap_one(surface, 1, surface->IsClosed(1), v, pieces[1]);
}

/* Refills the slot's span cache for surface unless it holds it for the
 * thread's current build. */
static bool brep_eval_cached(const brep_eval_slot *s, const ON_Surface *surface)
{
    return brep_eval_build != 0 && s->cached_build == brep_eval_build && s->surface == surface;
}

static void brep_eval_fill_spans(brep_eval_slot *s, const ON_Surface *surface)
{
    if (brep_eval_cached(s, surface))
        return;
    for (int d = 0; d < 2; d++) {
        s->domain[d] = surface->Domain(d);
        int n = surface->SpanCount(d);
        if (s->spans[d])
            ku_free(s->spans[d], BREP_EVAL_SPAN_LABEL);
        s->spans[d] = nullptr;
        s->span_count[d] = 0;
        if (n < 1)
            continue;
        s->spans[d] = (double *)ku_malloc(sizeof(double) * ((size_t)n + 1), BREP_EVAL_SPAN_LABEL);
        /* A surface that cannot list its spans has none to offer. */
        s->span_count[d] = surface->GetSpanVector(d, s->spans[d]) ? n : 0;
    }
    s->closed[0] = surface->IsClosed(0);
    s->closed[1] = surface->IsClosed(1);
    s->surface = surface;
    s->cached_build = brep_eval_build;
}

/* Whether surface is closed in u and v: from the cache within a build
 * (filling it for a new surface), else asked afresh. */
static void brep_eval_closed(brep_eval_slot *s, const ON_Surface *surface, bool closed[2])
{
    if (brep_eval_build != 0) {
        brep_eval_fill_spans(s, surface);
        closed[0] = s->closed[0];
        closed[1] = s->closed[1];
        return;
    }
    closed[0] = surface->IsClosed(0);
    closed[1] = surface->IsClosed(1);
}

/* The slot's scratch copy of surface, or null for an unknown class.  A
 * face views its surface as that is now, so its copy views the face's
 * surface whole (its stored view domains may lag behind). */
static ON_Surface *brep_eval_scratch_of(brep_eval_slot *s, const ON_Surface *surface)
{
    if (const ON_RevSurface *r = ON_RevSurface::Cast(surface)) {
        *s->rev = *r;
        return s->rev;
    }
    if (const ON_NurbsSurface *n = ON_NurbsSurface::Cast(surface)) {
        *s->nurbs = *n;
        return s->nurbs;
    }
    if (const ON_PlaneSurface *p = ON_PlaneSurface::Cast(surface)) {
        *s->plane = *p;
        return s->plane;
    }
    if (const ON_SumSurface *m = ON_SumSurface::Cast(surface)) {
        *s->sum = *m;
        return s->sum;
    }
    if (const ON_BrepFace *f = ON_BrepFace::Cast(surface)) {
        s->proxy->SetProxySurface(f->SurfaceOf());
        return s->proxy;
    }
    if (const ON_SurfaceProxy *x = ON_SurfaceProxy::Cast(surface)) {
        *s->proxy = *x;
        return s->proxy;
    }
    return nullptr;
}

/* piece cut to the surface's domain in dir: trims may end a rounding
 * error past the domain, where no sub-surface can be cut; unset when
 * nothing of the piece lies inside. */
static void brep_eval_clip_piece(const ON_Surface *surface, int dir, ON_Interval &piece)
{
    if (!piece.IsValid())
        return;
    ON_Interval dom = surface->Domain(dir);
    double lo = std::fmax(piece.Min(), dom.Min()), hi = std::fmin(piece.Max(), dom.Max());
    if (lo < hi)
        piece.Set(lo, hi);
    else
        piece.Destroy();
}

bool surface_subdomain_bbox(const ON_Surface *surface, const ON_Interval &u, const ON_Interval &v,
                            ON_BoundingBox &bbox, bool grow)
{
    if (!surface)
        return false;
    brep_eval_slot *s = brep_eval_my_slot();
    brep_eval_make_scratch(s);
    ON_Interval pieces[2][2];
    bool closed[2];
    brep_eval_closed(s, surface, closed);
    brep_eval_wrap_one(surface, 0, closed[0], u, pieces[0]);
    brep_eval_wrap_one(surface, 1, closed[1], v, pieces[1]);
    for (int d = 0; d < 2; d++)
        for (int i = 0; i < 2; i++)
            brep_eval_clip_piece(surface, d, pieces[d][i]);
    for (int i = 0; i < 2; i++) {
        if (!pieces[0][i].IsValid())
            continue;
        for (int j = 0; j < 2; j++) {
            if (!pieces[1][j].IsValid())
                continue;
            ON_Surface *scratch = brep_eval_scratch_of(s, surface);
            if (!scratch) {
                fputs("Unknown Surface Type\n", stderr);
                continue;
            }
            if (!scratch->Trim(0, pieces[0][i]) || !scratch->Trim(1, pieces[1][j]))
                continue;
            if (!scratch->GetBoundingBox(bbox, grow))
                return false;
            grow = true;
        }
    }
    return true;
}

bool surface_interior_knot(const ON_Surface *surface, int dir, const ON_Interval &interval,
                           double &knot)
{
    if (!surface || (dir != 0 && dir != 1))
        return false;
    brep_eval_slot *s = brep_eval_my_slot();
    brep_eval_fill_spans(s, surface);
    if (s->closed[dir]) {
        const ON_Interval &dom = s->domain[dir];
        if (interval.Includes(dom[0], true)) {
            knot = dom[0];
            return true;
        }
        if (interval.Includes(dom[1], true)) {
            knot = dom[1];
            return true;
        }
    }
    int n = s->span_count[dir];
    if (n <= 1)
        return false;
    long sum = 0, count = 0;
    for (int i = 0; i <= n; i++) {
        if (interval.Includes(s->spans[dir][i], true)) {
            sum += i;
            count++;
        }
    }
    if (count == 0)
        return false;
    knot = s->spans[dir][sum / count];
    return true;
}

int surface_singular_side(const ON_Surface *surface, double u, double v, double tol)
{
    ON_Interval U = surface->Domain(0), V = surface->Domain(1);
    auto near = [tol](double a, double b) { return a - b > -tol && a - b < tol; };
    if (near(u, U[0])) {
        if (surface->IsSingular(3))
            return 3;
    } else if (near(u, U[1]) && surface->IsSingular(1)) {
        return 1;
    }
    if (near(v, V[0]))
        return surface->IsSingular(0) ? 0 : -1;
    if (near(v, V[1]) && surface->IsSingular(2))
        return 2;
    return -1;
}

bool brep_surface_normal(const ON_Surface *surface, double u, double v, ON_3dPoint &point,
                         ON_3dVector &normal, int side, int *hint)
{
    if (!surface)
        return false;
    if (surface->EvNormal(u, v, point, normal, side, hint))
        return true;
    int s = surface_singular_side(surface, u, v, 0.001);
    if (s < 0) {
        bool ok = false;
        for (int q = 1; q <= 4 && !ok; q++)
            ok = surface->EvNormal(u, v, point, normal, q);
        return ok;
    }
    int end = (s == 0 || s == 3) ? 0 : 1;
    return surface->EvNormal(surface->Domain(0)[end], surface->Domain(1)[end], point, normal, s);
}

/* The surface point of the trim's 2-D point at x. */
static ON_3dPoint brep_eval_trim_point(const ON_BrepTrim *trim, const ON_Surface *srf, double x)
{
    ON_3dPoint uv = trim->PointAt(x);
    return srf->PointAt(uv.x, uv.y);
}

static double brep_eval_search(double *t, const ON_BrepTrim *trim, const ON_Surface *srf, double a,
                               double b, const ON_3dPoint &p, double within, int depth, bool forced)
{
    double m = (a + b) * 0.5;
    double d = p.DistanceTo(brep_eval_trim_point(trim, srf, m));
    if (d <= within || forced) {
        *t = m;
        return d;
    }
    double dot = ON_DotProduct(p - brep_eval_trim_point(trim, srf, a),
                               p - brep_eval_trim_point(trim, srf, b));
    if (dot < 0.0 && d > BREP_EVAL_TINY) {
        double t0 = m, t1 = m;
        double r0 = brep_eval_search(&t0, trim, srf, a, m, p, within, depth + 1, false);
        double r1 = brep_eval_search(&t1, trim, srf, m, b, p, within, depth + 1, false);
        if (r0 >= 0.0 && r1 < -1.0) {
            *t = t0;
            return r0;
        }
        if (r0 < -1.0 && r1 >= 0.0) {
            *t = t1;
            return r1;
        }
        if (r0 < -1.0 && r1 < -1.0) {
            r0 = brep_eval_search(&t0, trim, srf, a, m, p, within, depth + 1, true);
            r1 = brep_eval_search(&t1, trim, srf, m, b, p, within, depth + 1, true);
            if (r1 > r0 && d > r0) {
                *t = t0;
                return r0;
            }
            if (r0 > r1 && d > r1) {
                *t = t1;
                return r1;
            }
        }
        *t = m;
        return d;
    }
    if (std::fabs(dot) < BREP_EVAL_TINY || depth == 0) {
        *t = m;
        return d;
    }
    return BREP_TRIM_NOT_HERE;
}

double brep_trim_closest_search(double *t, const ON_BrepTrim *trim, double a, double b,
                                const ON_3dPoint &point, double within, int depth, bool forced)
{
    const ON_Surface *srf = trim ? trim->SurfaceOf() : nullptr;
    if (!t || !srf)
        return BREP_TRIM_NOT_HERE;
    return brep_eval_search(t, trim, srf, a, b, point, within, depth, forced);
}

bool brep_trim_closest_param(double *t, const ON_BrepTrim *trim, const ON_3dPoint &point,
                             double within_distance, const ON_Interval *range)
{
    if (!t || !trim)
        return false;
    ON_Interval iv = range ? *range : trim->Domain();
    if (trim->m_type == ON_BrepTrim::singular) {
        if (within_distance > 0.0) {
            const ON_BrepVertex *vx = trim->Vertex(0);
            if (!vx || point.DistanceTo(vx->point) > within_distance)
                return false;
        }
        *t = iv[0];
        return true;
    }
    const ON_Surface *srf = trim->SurfaceOf();
    if (!srf)
        return false;
    double d = brep_eval_search(t, trim, srf, iv[0], iv[1], point, within_distance, 0, false);
    return !(d < 0.0 || (within_distance > 0.0 && d > within_distance));
}

void brep_ray_planes(const brep_ray &ray, ON_3dVector &n1, double &d1, ON_3dVector &n2, double &d2)
{
    const ON_3dVector &dir = ray.m_dir;
    double ax = std::fabs(dir.x), ay = std::fabs(dir.y), az = std::fabs(dir.z);
    if (ax > ay && ax > az)
        n1 = ON_3dVector(dir.y, -dir.x, 0.0);
    else
        n1 = ON_3dVector(0.0, dir.z, -dir.y);
    n1.Unitize();
    n2 = ON_CrossProduct(n1, dir);
    ON_3dVector o(ray.m_origin.x, ray.m_origin.y, ray.m_origin.z);
    d1 = -ON_DotProduct(n1, o);
    d2 = -ON_DotProduct(n2, o);
}
