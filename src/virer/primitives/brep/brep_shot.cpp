/*
 * brep_shot.cpp: one ray through a prepared B-rep: the leaves whose boxes
 * the ray crosses, a Newton search in each leaf's parameter rectangle for
 * where the ray meets the surface, the trim test of each root, the sorted
 * and cleaned hits, and the segments (in/out pairs, or one plate per hit).
 *
 * Invariant: nothing of the prepared state changes; the leaf and hit lists
 * are the calling thread's, reused from ray to ray; a near-singular step
 * is nudged by a generator seeded from the ray and the leaf alone.
 */
#include "brep_shot.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "ku/bomb.h"
#include "virer/primitives/brep_eval.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

using namespace kon;

// Turns a ray into two planes through it, so that a surface point lies on the ray's line when both
// plane equations are zero there, and solves those two equations for (u, v) by Newton steps.
// rt_brep_shot calls rt_brep_ray_hits, which collects leaves, searches each one, and marks every
// kept root as entry or exit and by its closeness to a trim. The cleaning passes compare
// neighbours in the list, so they need it sorted by distance first, and later passes count on what
// earlier ones removed. The (u, v) stored in each reported hit is what rt_brep_uv reads back
// afterwards.
static const int SHOT_MAX_ROOTS = 5; /* four corners and the centre */
static const int SHOT_MAX_ITERATIONS = 100;
static const int SHOT_MAX_FAILS = 3; /* the fifth failed step ends a search */
static const int SHOT_MAX_HALVINGS = 3;
static const double SHOT_CONVERGED = 1e-7; /* |f1| + |f2| */
static const double SHOT_SINGULAR = 1e-6;  /* |det| of the Jacobian */
// Serves two tests in shot_keep_root: how far outside the leaf's rectangle a root may lie, and how
// close in both u and v two roots must be to count as the same one.
static const double SHOT_ROOT_EPS = 1.1920928955078125e-7;
static const double SHOT_EDGE_TOL = 0.005; /* parameter distance to a trim */
static const double SHOT_GRAZING = 1.7453e-5;
static const double SHOT_COINCIDENT = 1e-6;
static const double SHOT_CORNER_SEEDS = 0.2; /* |n . D| below it: seed the corners too */

// Every thread counts in its own copy, so the increments need no lock. The counters only grow
// here, and a total over several threads has to be gathered from each of them.
static thread_local struct brep_shot_stats shot_stats;

struct brep_shot_stats *rt_brep_shot_stats(void)
{
    return &shot_stats;
}

/* A small generator of 0 .. 32767, seeded per ray and leaf. */
struct shot_rng {
    uint64_t state;
};

// The bits of x are hashed, not its value, so 0.0 and -0.0 give different seeds. memcpy reads them
// without breaking the aliasing rules. Each call folds one number into h, so the order of the
// numbers matters too.
static uint64_t shot_mix(uint64_t h, double x)
{
    uint64_t bits;
    memcpy(&bits, &x, sizeof(bits));
    h ^= bits + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ULL;
    return h ^ (h >> 29);
}

static void shot_rng_seed(shot_rng &g, const ON_3dPoint &o, const ON_3dVector &d,
                          const bv_node &leaf)
{
    uint64_t h = 0x2545f4914f6cdd1dULL;
    const double v[10] = {
        o.x, o.y, o.z, d.x, d.y, d.z, leaf.u[0], leaf.u[1], leaf.v[0], leaf.v[1]
    };
    for (double x : v)
        h = shot_mix(h, x);
    g.state = h;
}

// One step of a linear congruential generator. The low bits of such a state repeat after short
// periods, so the result is taken from bits 33 to 47.
static int shot_rand(shot_rng &g)
{
    g.state = g.state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (int)((g.state >> 33) & 0x7fff);
}

/* The ray as two planes, and what every search of it shares. */
struct shot_ray {
    ON_3dPoint o;
    ON_3dVector d;
    ON_3dVector n1, n2;
    double d1, d2;
};

/* The roots found on one leaf. */
struct shot_roots {
    double uv[SHOT_MAX_ROOTS][2];
    double t[SHOT_MAX_ROOTS];
    ON_3dVector normal[SHOT_MAX_ROOTS];
    int count;
};

/* The surface and the residuals at (u, v); false when it cannot be
   evaluated. */
struct shot_eval {
    ON_3dPoint s;
    ON_3dVector su, sv;
    double f1, f2;
};

static bool shot_evaluate(const ON_Surface &srf, const shot_ray &r, double u, double v,
                          shot_eval &e)
{
    if (!srf.Ev1Der(u, v, e.s, e.su, e.sv))
        return false;
    // The point is turned into a vector so that * is a dot product. Each residual is then the
    // plane equation n . p + d, whose sign tells on which side of the plane the point lies.
    ON_3dVector p(e.s);
    e.f1 = r.n1 * p + r.d1;
    e.f2 = r.n2 * p + r.d2;
    return true;
}

static int shot_sign(double x)
{
    return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0);
}

static double shot_clamp(double x, const ON_Interval &i)
{
    double lo = i.Min(), hi = i.Max();
    return x < lo ? lo : (x > hi ? hi : x);
}

/* Damping: a step that turns back and grows is cut to 3/4 of the last. */
static double shot_damp(double step, double prev)
{
    // Example: after a step of 0.4, a step of -1.0 becomes -0.3, while -0.2 and 1.0 pass
    // unchanged. This keeps the search from swinging wider and wider across a root.
    if (shot_sign(step) != shot_sign(prev) && fabs(step) > fabs(prev))
        return shot_sign(step) * 0.75 * fabs(prev);
    return step;
}

/* A corner seed whose first step leaves the rectangle gives up. */
static bool shot_corner_leaves(int ci, int cj, double du, double dv)
{
    // The search moves to u - du, so -du is the direction of travel. At the low corner (ci = 0) a
    // du of 0.1 points below the rectangle. Without this test the clamp would hold the search at
    // the border while it used up its iterations.
    return (ci == 0 && -du < 0.0) || (ci == 1 && -du > 0.0) || (cj == 0 && -dv < 0.0) ||
           (cj == 1 && -dv > 0.0);
}

/* Keeps a converged root inside the leaf that no earlier root repeats. */
static int shot_keep_root(const bv_node &leaf, const shot_ray &r, const shot_eval &e, double u,
                          double v, shot_roots &roots)
{
    const ON_Interval &U = leaf.u, &V = leaf.v;
    // Two neighbouring leaves can both accept a root on their shared border, since the rectangle
    // is widened a little on all sides. Duplicates are looked for only among the roots of this
    // leaf, so such a pair reaches the hit list as two hits.
    if (!(U.Min() - SHOT_ROOT_EPS < u && u < U.Max() + SHOT_ROOT_EPS &&
          V.Min() - SHOT_ROOT_EPS < v && v < V.Max() + SHOT_ROOT_EPS))
        return 0;
    for (int k = 0; k < roots.count; k++) {
        if (fabs(u - roots.uv[k][0]) < SHOT_ROOT_EPS && fabs(v - roots.uv[k][1]) < SHOT_ROOT_EPS)
            return 0;
    }
    if (roots.count >= SHOT_MAX_ROOTS)
        return 0;
    int k = roots.count++;
    roots.uv[k][0] = u;
    roots.uv[k][1] = v;
    // Projects the surface point onto the ray, so e must still hold the evaluation at exactly this
    // (u, v). Dividing by d . d gives t in multiples of d, which is a true distance only for a
    // unit direction. The planes describe the whole line, so t may be negative.
    roots.t[k] = (r.d * (e.s - r.o)) / (r.d * r.d);
    roots.normal[k] = ON_CrossProduct(e.su, e.sv).UnitVector();
    return 1;
}

/* One Newton search from (su, sv); corner (ci, cj), or -1 for the centre.
   1 when it recorded a root. */
static int rt_brep_newton(const bv_node &leaf, const ON_Surface &srf, const shot_ray &r, double su,
                          double sv, int ci, int cj, shot_roots &roots, shot_rng &g)
{
    double u = su, v = sv;
    shot_eval e;
    if (!shot_evaluate(srf, r, u, v, e))
        return 0;
    double res = fabs(e.f1) + fabs(e.f2);
    double pdu = 0.0, pdv = 0.0;
    int fails = 0;
    for (int i = 0; i < SHOT_MAX_ITERATIONS; i++) {
        // The first index is the parameter and the second the plane: j12 is how f2 changes with u,
        // and j21 how f1 changes with v. Swapping them would leave det the same but spoil both
        // steps.
        double j11 = r.n1 * e.su, j12 = r.n2 * e.su, j21 = r.n1 * e.sv, j22 = r.n2 * e.sv;
        double det = j11 * j22 - j12 * j21;
        if (-SHOT_SINGULAR < det && det < SHOT_SINGULAR) {
            u += (su - u) * shot_rand(g) * (1.0 / 32768.0) * 0.1;
            v += (sv - v) * shot_rand(g) * (1.0 / 32768.0) * 0.1;
            if (!shot_evaluate(srf, r, u, v, e))
                return 0;
            continue;
        }
        // Cramer's rule for j11 du + j21 dv = f1 and j12 du + j22 dv = f2. With j11 = 2, j12 = 0,
        // j21 = 1, j22 = 1, f1 = 3 and f2 = 1, det is 2 and both du and dv come out as 1.
        double du = (e.f1 * j22 - e.f2 * j21) / det;
        double dv = (e.f2 * j11 - e.f1 * j12) / det;
        if (i == 0 && ci >= 0 && shot_corner_leaves(ci, cj, du, dv))
            return 0;
        if (i > 0) {
            du = shot_damp(du, pdu);
            dv = shot_damp(dv, pdv);
        }
        // The damped step is remembered, before clamping or halving shortens the move, and the
        // next damping compares against it.
        pdu = du;
        pdv = dv;
        double pu = u, pv = v;
        u = shot_clamp(u - du, leaf.u);
        v = shot_clamp(v - dv, leaf.v);
        if (!shot_evaluate(srf, r, u, v, e))
            return 0;
        double rnew = fabs(e.f1) + fabs(e.f2);
        // While the residual is worse than before the step, go back halfway toward the previous
        // point. A move from 0 to 0.8 is tried again at 0.4, 0.2 and 0.1. If even the last is no
        // better, it is still taken and counted below as a failed step.
        for (int h = 0; h < SHOT_MAX_HALVINGS && rnew > res; h++) {
            u = shot_clamp((pu + u) * 0.5, leaf.u);
            v = shot_clamp((pv + v) * 0.5, leaf.v);
            if (!shot_evaluate(srf, r, u, v, e))
                return 0;
            rnew = fabs(e.f1) + fabs(e.f2);
        }
        // Equality counts as a failure too, which ends searches that have stalled. A seed lying
        // exactly on a root takes a zero step and gets one failure, but the count is still low, so
        // the convergence test below can keep the root.
        if (rnew >= res) {
            if (fails > SHOT_MAX_FAILS)
                return 0;
            fails++;
        }
        if (rnew < SHOT_CONVERGED) {
            int kept = shot_keep_root(leaf, r, e, u, v, roots);
            if (kept) {
                shot_stats.iterations += i + 1;
                shot_stats.roots++;
                if (i + 1 > shot_stats.max_iterations)
                    shot_stats.max_iterations = i + 1;
            }
            return kept;
        }
        res = rnew;
    }
    return 0;
}

/* The hits of one leaf, appended to hits. */
static void rt_brep_leaf_intersect(const bv_node &leaf, const ON_BrepFace &face,
                                   const ON_Surface &srf, const shot_ray &r,
                                   std::vector<brep_ray_hit> &hits)
{
    shot_roots roots;
    roots.count = 0;
    shot_rng g;
    shot_rng_seed(g, r.o, r.d, leaf);
    int converged = 0;
    // A ray running nearly along the leaf may cross a curved patch more than once, and one search
    // yields at most one root. Four corner searches and the centre make at most five roots, which
    // is the size of the arrays in shot_roots.
    if (fabs(leaf.normal * r.d) < SHOT_CORNER_SEEDS) {
        for (int ci = 0; ci < 2; ci++) {
            for (int cj = 0; cj < 2; cj++)
                converged |= rt_brep_newton(leaf, srf, r, leaf.u[ci], leaf.v[cj], ci, cj, roots, g);
        }
    }
    converged |= rt_brep_newton(leaf, srf, r, leaf.u.Mid(), leaf.v.Mid(), -1, -1, roots, g);
    if (!converged)
        return;
    for (int k = 0; k < roots.count; k++) {
        const trim_curve_node *closest = nullptr;
        // If is_trimmed leaves d alone, |-1| is far above the edge tolerance and the hit does not
        // count as close to an edge.
        double d = -1.0;
        bool trimmed = leaf.is_trimmed(ON_2dPoint(roots.uv[k][0], roots.uv[k][1]), &closest, &d,
                                       SHOT_EDGE_TOL);
        bool close = fabs(d) < SHOT_EDGE_TOL;
        // A root in a trimmed-away region is normally no hit. Within the tolerance it is kept as
        // MISS_NEAR_EDGE, because the ray may be slipping through the seam between two faces, and
        // the cleaning can decide that only once it sees the neighbouring hits.
        if (trimmed && !close)
            continue;
        brep_ray_hit h;
        h.face = &face;
        h.dist = roots.t[k];
        h.point = r.o + r.d * h.dist;
        h.normal = face.m_bRev ? -roots.normal[k] : roots.normal[k];
        h.uv[0] = roots.uv[k][0];
        h.uv[1] = roots.uv[k][1];
        h.trimmed = trimmed;
        h.close_to_edge = close;
        h.kind = trimmed ? MISS_NEAR_EDGE : (close ? HIT_NEAR_EDGE : HIT_INSIDE);
        // Must follow the flip for a reversed face, since entry or exit is judged by the final
        // normal. A zero product counts as leaving, the same choice shot_hit_sign makes.
        h.leaving = r.d * h.normal >= 0.0 ? 1 : 0;
        h.adjacent_face = closest ? closest->adj_face_index : -99;
        hits.push_back(h);
    }
}

typedef std::vector<brep_ray_hit> shot_hits;

static int shot_face_index(const brep_ray_hit &h)
{
    return h.face->m_face_index;
}

static void shot_erase(shot_hits &h, size_t i)
{
    h.erase(h.begin() + (long)i);
}

static bool shot_any(const shot_hits &h, brep_hit_kind k)
{
    for (const brep_ray_hit &x : h) {
        if (x.kind == k)
            return true;
    }
    return false;
}

/* A near-edge hit of kind k beside a hit of another kind going the same
   way: the index to remove, or -1. */
static long shot_lonely(const shot_hits &h, brep_hit_kind k, size_t from)
{
    for (size_t i = from; i < h.size(); i++) {
        if (h[i].kind != k)
            continue;
        if (i > 0 && h[i - 1].kind != k && h[i - 1].leaving == h[i].leaving)
            return (long)i;
        if (i + 1 < h.size() && h[i + 1].kind != k && h[i + 1].leaving == h[i].leaving)
            return (long)i;
    }
    return -1;
}

/* Pairs of misses at an edge: one hit on the edge, or none. */
static void shot_miss_pairs(shot_hits &h)
{
    size_t i = 1;
    while (i < h.size()) {
        brep_ray_hit &p = h[i - 1];
        brep_ray_hit &c = h[i];
        if (p.kind == MISS_NEAR_EDGE && c.kind == MISS_NEAR_EDGE) {
            if (p.adjacent_face == shot_face_index(c)) {
                if (p.leaving == c.leaving) {
                    p.kind = HIT_ON_EDGE;
                    shot_erase(h, i);
                    // p is the promoted hit at i - 1, which the erase at i does not move.
                    i += 1; /* on past the hit that followed */
                } else {
                    // The higher index goes first; erasing i - 1 first would shift the second hit
                    // down and the wrong element would be removed next.
                    shot_erase(h, i);
                    shot_erase(h, i - 1);
                }
            } else {
                shot_erase(h, i - 1);
            }
            continue;
        }
        // An entry can stand alone, so the near miss before it is dropped. An exit needs something
        // to enter by, so the near miss before it is promoted to HIT_ON_EDGE and stays in the
        // list.
        if ((c.kind == HIT_INSIDE || c.kind == HIT_NEAR_EDGE) && p.kind == MISS_NEAR_EDGE) {
            if (c.leaving == 0) {
                shot_erase(h, i - 1);
                continue;
            }
            p.kind = HIT_ON_EDGE;
        }
        i++;
    }
}

/* Two inside hits across one edge going the same way: one is enough. */
static void shot_inside_pairs(shot_hits &h)
{
    size_t i = 1;
    while (i < h.size()) {
        const brep_ray_hit &p = h[i - 1], &c = h[i];
        if (c.kind == HIT_INSIDE && p.kind == HIT_INSIDE && p.leaving == c.leaving &&
            shot_face_index(p) == c.adjacent_face) {
            // Judged against the direction of the first hit. In the order in, in, out the first
            // entry goes, and in the order in, out, out the second exit goes, so the two hits
            // facing each other remain. After removing the earlier hit, i steps back so that the
            // survivor is compared with its new predecessor.
            if (h[0].leaving == c.leaving) {
                shot_erase(h, i - 1);
                if (i > 1)
                    i--;
            } else {
                shot_erase(h, i);
            }
            continue;
        }
        i++;
    }
}

static void shot_clean_misses(shot_hits &h)
{
    if (h.size() <= 1 || !shot_any(h, MISS_NEAR_EDGE))
        return;
    // The scan restarts at 0 because a removal gives earlier hits a new neighbour. With two
    // leaving misses followed by a leaving inside hit, the second miss goes first, and only then
    // does the first one stand beside the inside hit and go as well.
    for (long i; (i = shot_lonely(h, MISS_NEAR_EDGE, 0)) >= 0;)
        shot_erase(h, (size_t)i);
    shot_miss_pairs(h);
    shot_inside_pairs(h);
    // An odd count also means the list is not empty, so back() and front() are valid. If the last
    // hit is removed here the count becomes even and the first one is left alone.
    if (h.size() % 2 == 1 && h.back().kind == MISS_NEAR_EDGE)
        h.pop_back();
    if (h.size() % 2 == 1 && h.front().kind == MISS_NEAR_EDGE)
        shot_erase(h, 0);
}

static void shot_clean_near_hits(shot_hits &h)
{
    if (h.size() <= 1 || !shot_any(h, HIT_NEAR_EDGE))
        return;
    for (long i = shot_lonely(h, HIT_NEAR_EDGE, 0); i >= 0;
         i = shot_lonely(h, HIT_NEAR_EDGE, (size_t)i)) {
        shot_erase(h, (size_t)i);
    }
    size_t i = 1;
    while (i < h.size()) {
        if (h[i].kind == HIT_NEAR_EDGE && h[i - 1].kind == HIT_NEAR_EDGE &&
            h[i - 1].leaving == h[i].leaving) {
            // The merged hit is no longer HIT_NEAR_EDGE, so it does not absorb a third: three in a
            // row going the same way become one HIT_ON_EDGE and one HIT_NEAR_EDGE.
            h[i - 1].kind = HIT_ON_EDGE;
            shot_erase(h, i);
            continue;
        }
        i++;
    }
}

static int shot_hit_sign(const brep_ray_hit &h, const ON_3dVector &d)
{
    return d * h.normal >= 0.0 ? 1 : -1;
}

static void shot_clean_unusable(shot_hits &h, const ON_3dVector &d)
{
    size_t i = 0;
    while (i < h.size()) {
        double dn = d * h[i].normal;
        // Hits almost parallel to the surface have no reliable direction, and the alternation pass
        // depends on it. Dropping them also keeps the cosine that plate mode divides by away from
        // zero.
        if ((h[i].trimmed && !h[i].close_to_edge) || (-SHOT_GRAZING < dn && dn < SHOT_GRAZING)) {
            shot_erase(h, i);
            continue;
        }
        i++;
    }
}

static void shot_clean_coincident(shot_hits &h, const ON_3dVector &d)
{
    size_t i = 0;
    while (i + 1 < h.size()) {
        double gap = h[i + 1].dist - h[i].dist;
        if (-SHOT_COINCIDENT < gap && gap < SHOT_COINCIDENT) {
            // Two hits at one place going the same way are one crossing found twice, for instance
            // by neighbouring leaves. Going opposite ways they enclose no length, so both are
            // dropped.
            if (shot_hit_sign(h[i], d) == shot_hit_sign(h[i + 1], d)) {
                shot_erase(h, i + 1);
            } else {
                shot_erase(h, i + 1);
                shot_erase(h, i);
            }
            continue;
        }
        i++;
    }
}

/* Entries and exits must alternate: of two exits the first goes, of two
   entries the second. */
static void shot_clean_alternation(shot_hits &h, const ON_3dVector &d)
{
    size_t i = 0;
    while (i + 1 < h.size()) {
        int a = shot_hit_sign(h[i], d), b = shot_hit_sign(h[i + 1], d);
        if (a == b) {
            // Keeps the outermost pair: in, in, out, out first loses the second entry, then the
            // first exit, leaving the first and last hits. i stays put so that the survivor meets
            // its next neighbour.
            shot_erase(h, a > 0 ? i : i + 1);
            continue;
        }
        i++;
    }
}

static void shot_clean(shot_hits &h, const ON_3dVector &d)
{
    shot_clean_misses(h);
    shot_clean_near_hits(h);
    if (!h.empty())
        shot_clean_unusable(h, d);
    shot_clean_coincident(h, d);
    shot_clean_alternation(h, d);
    // Directions alternate by now, so a list of odd length begins and ends the same way and loses
    // its last hit: in, out, in becomes in, out. A single hit stays, since plate mode can use it.
    if (h.size() > 1 && h.size() % 2 == 1 &&
        shot_hit_sign(h.front(), d) == shot_hit_sign(h.back(), d))
        h.pop_back();
}

/* Ascending distance, equal distances in their order of discovery; an
   insertion sort, since a ray meets few hits and must allocate nothing. */
static void shot_sort(shot_hits &h)
{
    for (size_t i = 1; i < h.size(); i++) {
        brep_ray_hit x = h[i];
        size_t j = i;
        for (; j > 0 && h[j - 1].dist > x.dist; j--)
            h[j] = h[j - 1];
        h[j] = x;
    }
}

void rt_brep_ray_hits(const struct brep_specific *bs, const ON_3dPoint &o, const ON_3dVector &d,
                      std::vector<brep_ray_hit> &hits)
{
    static thread_local std::vector<const bv_node *> leaves;
    // Cleared before the null check, so a caller reusing its list never sees the hits of an
    // earlier ray.
    hits.clear();
    leaves.clear();
    if (!bs || !bs->bv_root)
        return;
    shot_ray r;
    r.o = o;
    r.d = d;
    brep_ray line = { o, d };
    brep_ray_planes(line, r.n1, r.d1, r.n2, r.d2);
    bs->bv_root->collect_hit_leaves(o, d, leaves);
    shot_stats.rays++;
    shot_stats.leaves += (long long)leaves.size();
    for (const bv_node *leaf : leaves) {
        const ON_BrepFace *face = leaf->face;
        const ON_Surface *srf = face ? face->SurfaceOf() : nullptr;
        if (srf)
            rt_brep_leaf_intersect(*leaf, *face, *srf, r, hits);
    }
    shot_sort(hits);
    shot_clean(hits, d);
}

static void shot_fill_hit(struct hit *out, const brep_ray_hit &h, double dist, const ON_3dPoint &o,
                          const ON_3dVector &d, const ON_3dVector &normal)
{
    out->hit_dist = dist;
    // The point is computed from the dist passed in, not copied from h.point, because plate mode
    // moves both ends away from the hit.
    ON_3dPoint p = o + d * dist;
    out->hit_point[0] = p.x;
    out->hit_point[1] = p.y;
    out->hit_point[2] = p.z;
    out->hit_normal[0] = normal.x;
    out->hit_normal[1] = normal.y;
    out->hit_normal[2] = normal.z;
    out->hit_surfno = h.face->m_face_index;
    out->hit_vpriv[0] = h.uv[0];
    out->hit_vpriv[1] = h.uv[1];
    out->hit_vpriv[2] = 0.0;
}

int rt_brep_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    static thread_local std::vector<brep_ray_hit> hits;
    if (!stp)
        return 0;
    RT_CK_SOLTAB(stp);
    const struct brep_specific *bs = static_cast<const struct brep_specific *>(stp->st_specific);
    if (!bs)
        return 0;
    KU_ASSERT(seghead != NULL);
    ON_3dPoint o(rp->r_pt[0], rp->r_pt[1], rp->r_pt[2]);
    ON_3dVector d(rp->r_dir[0], rp->r_dir[1], rp->r_dir[2]);
    rt_brep_ray_hits(bs, o, d, hits);
    struct resource *res = ap ? ap->a_resource : nullptr;
    if (bs->plate_mode) {
        for (const brep_ray_hit &h : hits) {
            double t = bs->plate_mode_thickness;
            // A slanted ray travels further through the plate. With thickness 2 and a cosine of
            // 0.5, t is 4, so a hit at distance 10 gives a segment from 8 to 12. With
            // plate_mode_nocos set it runs from 9 to 11 whatever the angle.
            if (!bs->plate_mode_nocos)
                t /= fabs(d * h.normal);
            double half = t * 0.5;
            struct seg *s = rt_seg_take(res);
            rt_seg_append(seghead, s, stp, 0.0, 0.0);
            shot_fill_hit(&s->seg_in, h, h.dist - half, o, d, h.normal);
            shot_fill_hit(&s->seg_out, h, h.dist + half, o, d, -h.normal);
            s->seg_in.hit_rayp = ap ? &ap->a_ray : nullptr;
            s->seg_out.hit_rayp = ap ? &ap->a_ray : nullptr;
        }
        return (int)hits.size();
    }
    // A solid needs an entry and an exit, so a lone hit counts as a miss here, though it would
    // make a segment in plate mode.
    if (hits.size() < 2 || hits.size() % 2 == 1)
        return 0;
    for (size_t i = 0; i + 1 < hits.size(); i += 2) {
        struct seg *s = rt_seg_take(res);
        rt_seg_append(seghead, s, stp, 0.0, 0.0);
        shot_fill_hit(&s->seg_in, hits[i], hits[i].dist, o, d, hits[i].normal);
        shot_fill_hit(&s->seg_out, hits[i + 1], hits[i + 1].dist, o, d, hits[i + 1].normal);
    }
    // Counts hits, not segments: four hits make two segments here and return 4, while in plate
    // mode four hits make four segments and also return 4.
    return (int)hits.size();
}

void rt_brep_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    if (ap)
        RT_CK_APPLICATION(ap);
    // With a null argument or an unprepared solid, uvp is left as the caller had it.
    if (!stp || !stp->st_specific || !hitp || !uvp)
        return;
    uvp->u = hitp->hit_vpriv[0];
    uvp->v = hitp->hit_vpriv[1];
}

void rt_brep_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    if (cvp && hitp && stp)
        RT_CK_SOLTAB(stp);
}

void rt_brep_norm(struct hit *, struct soltab *, struct xray *)
{}
