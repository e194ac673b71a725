/*
 * nurb_valid.cpp: the checks a NURBS surface or curve read from a stored
 * object passes before any NURBS routine sees it.
 *
 * Invariant: records are only read, and only within the sizes the checks
 * have already accepted; a record that passes can be evaluated, refined,
 * split, differentiated, intersected and trimmed without reaching a fatal
 * error or reading outside its arrays.
 */
#include "voziva/nurb_util.h"

#include <limits.h>
#include <math.h>

#include "ku/log.h"

#define VALID_SMALL 1e-77
/* How far a parameter curve may stray outside its surface's range: the
 * evaluators snap that much onto the end. */
#define VALID_SNAP 1e-4

enum { VALID_OK = 0, VALID_BAD = -1 };

/* Logs one complaint about a record. */
static int valid_fail(const char *who, const char *what, const char *why)
{
    ku_log("%s: %s %s\n", who ? who : "nmg_nurb_check", what, why);
    return VALID_BAD;
}

/* One direction: order >= 1, points >= order, knots = points + order,
 * finite, non-decreasing, distinct knots at least 1e-77 apart, none
 * repeated more than order times, over a non-empty parameter range, the
 * end knots each repeated order times. */
static int valid_knots(const struct knot_vector *kv, int order, int points, const char *who,
                       const char *what)
{
    if (order < 1)
        return valid_fail(who, what, "has an order below 1");
    if (points < order)
        return valid_fail(who, what, "has fewer control points than its order");
    if (points > INT_MAX - order || kv->k_size != points + order)
        return valid_fail(who, what, "has a knot count other than points + order");
    if (!kv->knots)
        return valid_fail(who, what, "has no knots");
    int run = 0;
    for (int i = 0; i < kv->k_size; i++) {
        if (!isfinite(kv->knots[i]))
            return valid_fail(who, what, "has a knot that is not finite");
        if (i > 0 && kv->knots[i] < kv->knots[i - 1])
            return valid_fail(who, what, "has decreasing knots");
        /* the routines take knots within 1e-77 for one knot: two such that
           differ would split a piece with no points off forever */
        if (i > 0 && kv->knots[i] > kv->knots[i - 1] &&
            kv->knots[i] - kv->knots[i - 1] < VALID_SMALL)
            return valid_fail(who, what, "has distinct knots closer than 1e-77");
        /* a knot of more than full multiplicity leaves a point without a
           span, and the splits would halve towards it forever */
        run = i > 0 && kv->knots[i] == kv->knots[i - 1] ? run + 1 : 1;
        if (run > order)
            return valid_fail(who, what, "has a knot repeated more than order times");
    }
    if (!(kv->knots[order - 1] < kv->knots[kv->k_size - order]))
        return valid_fail(who, what, "has an empty parameter range");
    /* splitting, Bezier decomposition and the ray intersector take the end
     * knots for the ends of the range and cut pieces at order-fold knots */
    if (kv->knots[order - 1] != kv->knots[0] ||
        kv->knots[kv->k_size - order] != kv->knots[kv->k_size - 1])
        return valid_fail(who, what, "has end knots of less than full multiplicity");
    return VALID_OK;
}

/* Coordinates finite and weights non-zero of one sign over n points. */
static int valid_points(const fastf_t *p, long n, int nc, int rational, const char *who,
                        const char *what)
{
    if (!p)
        return valid_fail(who, what, "has no control points");
    int sign = 0;
    for (long i = 0; i < n; i++, p += nc) {
        for (int c = 0; c < nc; c++)
            if (!isfinite(p[c]))
                return valid_fail(who, what, "has a control point that is not finite");
        if (!rational)
            continue;
        fastf_t w = p[nc - 1];
        if (fabs(w) <= VALID_SMALL)
            return valid_fail(who, what, "has a zero weight");
        int s = w > 0 ? 1 : -1;
        if (sign && s != sign)
            return valid_fail(who, what, "has weights of both signs");
        sign = s;
    }
    return VALID_OK;
}

/* The total of doubles a mesh of rows x cols points of nc fits an int. */
static int valid_size(long long rows, long long cols, int nc)
{
    return rows * cols * nc <= INT_MAX;
}

int nmg_nurb_snurb_check(const struct face_g_snurb *srf, const char *who)
{
    const char *what = "surface";
    if (!srf || srf->l.magic != NMG_FACE_G_SNURB_MAGIC)
        return valid_fail(who, what, "is not a NURBS surface");
    int nc = srf->pt_type >> 5, rational = srf->pt_type & 1;
    if (srf->pt_type < 0 || nc != 3 + rational)
        return valid_fail(who, what, "has a point type other than XYZ or rational XYZ");
    int rows = srf->s_size[0], cols = srf->s_size[1];
    if (valid_knots(&srf->u, srf->order[0], cols, who, "surface u direction") != VALID_OK ||
        valid_knots(&srf->v, srf->order[1], rows, who, "surface v direction") != VALID_OK)
        return VALID_BAD;
    if (!valid_size(rows, cols, nc))
        return valid_fail(who, what, "is too large");
    return valid_points(srf->ctl_points, (long)rows * cols, nc, rational, who, what);
}

/* The parameter range [lo, hi] of one direction of srf. */
static void valid_range(const struct knot_vector *kv, int order, fastf_t *lo, fastf_t *hi)
{
    *lo = kv->knots[order - 1];
    *hi = kv->knots[kv->k_size - order];
}

/* Every divided control point of crv within srf's range (with the snap). */
static int valid_inside(const struct edge_g_cnurb *crv, const struct face_g_snurb *srf,
                        const char *who)
{
    fastf_t ulo, uhi, vlo, vhi;
    valid_range(&srf->u, srf->order[0], &ulo, &uhi);
    valid_range(&srf->v, srf->order[1], &vlo, &vhi);
    int nc = crv->pt_type >> 5, rational = crv->pt_type & 1;
    for (int i = 0; i < crv->c_size; i++) {
        const fastf_t *p = crv->ctl_points + (size_t)i * nc;
        fastf_t w = rational ? p[nc - 1] : 1.0;
        fastf_t u = p[0] / w, v = p[1] / w;
        if (u < ulo - VALID_SNAP || u > uhi + VALID_SNAP || v < vlo - VALID_SNAP ||
            v > vhi + VALID_SNAP)
            return valid_fail(who, "curve", "leaves its surface's parameter range");
    }
    return VALID_OK;
}

int nmg_nurb_cnurb_check(const struct edge_g_cnurb *crv, const struct face_g_snurb *srf,
                         const char *who)
{
    const char *what = "curve";
    if (!crv || crv->l.magic != NMG_EDGE_G_CNURB_MAGIC)
        return valid_fail(who, what, "is not a NURBS curve");
    int nc = crv->pt_type >> 5, rational = crv->pt_type & 1;
    if (crv->pt_type < 0 || nc < 2 || nc > 4)
        return valid_fail(who, what, "has a point type of other than 2 to 4 coordinates");
    if (srf && nc < 2 + rational)
        return valid_fail(who, what, "has no u and v in its points");
    if (crv->order <= 0 && srf)
        return VALID_OK; /* a straight trim edge: its ends are the vertexuses' */
    if (valid_knots(&crv->k, crv->order, crv->c_size, who, what) != VALID_OK)
        return VALID_BAD;
    if (!valid_size(1, crv->c_size, nc))
        return valid_fail(who, what, "is too large");
    if (valid_points(crv->ctl_points, crv->c_size, nc, rational, who, what) != VALID_OK)
        return VALID_BAD;
    if (srf && nmg_nurb_snurb_check(srf, who) == VALID_OK)
        return valid_inside(crv, srf, who);
    return srf ? VALID_BAD : VALID_OK;
}
