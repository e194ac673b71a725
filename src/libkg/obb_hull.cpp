/*
 * obb_hull.cpp: the planar convex hull of projected points (a Graham scan)
 * and its minimum-area enclosing rectangle (rotating calipers on edge
 * angles).
 *
 * Invariant: a hull handed to the calipers is counter-clockwise and its
 * edge angles, taken in [0, full turn), rise monotonically with one wrap;
 * every caliper search is bounded by the hull size, so degenerate hulls
 * (repeated or collinear entries) end the search instead of looping.
 */
#include "kg/obb.h"

#include "ku/sort.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#define HULL_SAME 1e-8

/* The turn units of the caliper angles, as the box search has always used
 * them (not the exact multiples of pi). */
#define TURN_HALF     3.141592659589793
#define TURN_QUARTER  1.5707963297948966
#define TURN_3QUARTER 4.7123889893846895
#define TURN_FULL     6.283185319179586
#define ANGLE_EPS     1e-6

/* ---- hull ---- */

static int hull_near(const struct obb_proj_entry *a, const struct obb_proj_entry *b)
{
    return fabs(a->u - b->u) < HULL_SAME && fabs(a->v - b->v) < HULL_SAME;
}

static double hull_cross(const struct obb_proj_entry *o, const struct obb_proj_entry *a,
                         const struct obb_proj_entry *b)
{
    return (a->u - o->u) * (b->v - o->v) - (a->v - o->v) * (b->u - o->u);
}

/* Order about the anchor: counter-clockwise turn first, then farther first. */
static int hull_cmp(const struct obb_proj_entry *anchor, const struct obb_proj_entry *p,
                    const struct obb_proj_entry *q)
{
    double det = hull_cross(anchor, p, q);
    if (det > 0.0)
        return -1;
    if (det < 0.0)
        return 1;
    double dp = (p->u - anchor->u) * (p->u - anchor->u) + (p->v - anchor->v) * (p->v - anchor->v);
    double dq = (q->u - anchor->u) * (q->u - anchor->u) + (q->v - anchor->v) * (q->v - anchor->v);
    if (dp > dq)
        return -1;
    if (dp < dq)
        return 1;
    return 0;
}

/* The stable merge sort stays in bounds even when rounding makes the
 * comparison inconsistent.  -1 when the scratch cannot be had. */
static int hull_sort(struct obb_proj_entry **a, int n, const struct obb_proj_entry *anchor)
{
    if (n < 2)
        return 0;
    struct obb_proj_entry **tmp = (struct obb_proj_entry **)malloc((size_t)n * sizeof(*tmp));
    if (tmp == NULL)
        return -1;
    ku_sort_stable(a, (size_t)n, tmp,
                   [anchor](const struct obb_proj_entry *p, const struct obb_proj_entry *q) {
                       return hull_cmp(anchor, p, q) < 0;
                   });
    free(tmp);
    return 0;
}

int kg_obb_hull2d(struct obb_proj_entry **list, int n, struct obb_proj_entry **hull)
{
    if (list == NULL || hull == NULL || n < 1)
        return 0;

    int a = 0;
    for (int i = 1; i < n; i++) {
        if (list[i]->v < list[a]->v || (list[i]->v == list[a]->v && list[i]->u < list[a]->u))
            a = i;
    }
    struct obb_proj_entry *anchor = list[a];
    list[a] = list[0];
    list[0] = anchor;

    int k = 1;
    for (int i = 1; i < n; i++) {
        if (!hull_near(list[i], anchor))
            list[k++] = list[i];
    }
    if (k == 1) {
        hull[0] = anchor;
        return 1;
    }

    /* Entries on one vertical line through the anchor: a segment hull. */
    float fu = (float)anchor->u;
    int vertical = 1;
    for (int i = 1; i < k && vertical; i++)
        vertical = ((float)list[i]->u == fu);
    if (vertical) {
        struct obb_proj_entry *far = list[1];
        for (int i = 2; i < k; i++) {
            if (list[i]->v > far->v)
                far = list[i];
        }
        int h = 0;
        hull[h++] = anchor;
        if (far->v != anchor->v)
            hull[h++] = far;
        hull[h++] = anchor;
        return h;
    }

    if (hull_sort(list + 1, k - 1, anchor) < 0)
        return -1;

    /* Merge near-duplicates (keeping the last entry), and keep only the
	 * farthest entry of each ray from the anchor: the nearer ones lie on
	 * a hull edge or inside. */
    int m = 1;
    for (int i = 1; i < k; i++) {
        struct obb_proj_entry *e = list[i];
        if (m > 1) {
            struct obb_proj_entry *prev = list[m - 1];
            if (i < k - 1 && hull_near(e, list[i - 1]))
                continue;
            if (hull_cross(anchor, prev, e) == 0.0)
                continue;
        }
        list[m++] = e;
    }

    int h = 0;
    hull[h++] = anchor;
    for (int i = 1; i < m; i++) {
        while (h >= 2 && !((float)hull_cross(hull[h - 2], hull[h - 1], list[i]) > 0.0f))
            h--;
        hull[h++] = list[i];
    }
    return h;
}

/* ---- minimum-area rectangle ---- */

static double rect_reduce(double x)
{
    return x >= TURN_FULL ? x - TURN_FULL : x;
}

/* Index of the hull vertex whose support line has angle x, searching
 * forward from k; at most n steps (k unchanged when none fits). */
static int rect_caliper(const double *ang, int n, int k, double x)
{
    int start = k;
    for (int step = 0; step < n; step++) {
        double prev = ang[k == 0 ? n - 1 : k - 1];
        double cur = ang[k];
        if ((prev <= cur && prev < x && x <= cur) || (prev > cur && (x > prev || x <= cur)))
            return k;
        k = (k + 1) % n;
    }
    return start;
}

static int rect_near(double x, double y)
{
    return x - y > -ANGLE_EPS && x - y < ANGLE_EPS;
}

/* Meeting point of the line through entry k1 at angle x with the line
 * through entry k2 at angle y (perpendicular to it). */
static void rect_meet(double out[2], const struct obb_proj_entry *p1, double x,
                      const struct obb_proj_entry *p2, double y)
{
    if (rect_near(x, 0.0) || rect_near(x, TURN_HALF)) {
        out[0] = p2->u;
        out[1] = p1->v;
    } else if (rect_near(x, TURN_QUARTER) || rect_near(x, TURN_3QUARTER)) {
        out[0] = p1->u;
        out[1] = p2->v;
    } else {
        double m1 = tan(x), m2 = tan(y);
        double b1 = p1->v - m1 * p1->u;
        double b2 = p2->v - m2 * p2->u;
        double X = -(b1 - b2) / (m1 - m2);
        out[0] = X;
        out[1] = X * m1 + b1;
    }
}

static double rect_corners(struct obb_proj_entry *const *hull, int j, int e, int f, int g,
                           const double x[4], double c[4][2])
{
    rect_meet(c[0], hull[j], x[0], hull[e], x[1]);
    rect_meet(c[1], hull[e], x[1], hull[f], x[2]);
    rect_meet(c[2], hull[f], x[2], hull[g], x[3]);
    rect_meet(c[3], hull[g], x[3], hull[j], x[0]);
    double l1 = hypot(c[0][0] - c[1][0], c[0][1] - c[1][1]);
    double l2 = hypot(c[0][0] - c[3][0], c[0][1] - c[3][1]);
    return l1 * l2;
}

static void rect_angles(double x[4], double a)
{
    x[0] = a;
    x[1] = rect_reduce(a + TURN_QUARTER);
    x[2] = rect_reduce(a + TURN_HALF);
    x[3] = rect_reduce(a + TURN_3QUARTER);
}

double kg_obb_min_area_rect(struct obb_proj_entry *const *hull, int n, double corners[4][2])
{
    int moving = 0;
    for (int i = 0; i < n && !moving; i++) {
        const struct obb_proj_entry *p = hull[i], *q = hull[(i + 1) % n];
        moving = (p->u != q->u || p->v != q->v);
    }
    if (n < 1)
        return 0.0;
    if (!moving) {
        for (int k = 0; k < 4; k++) {
            corners[k][0] = hull[0]->u;
            corners[k][1] = hull[0]->v;
        }
        return 0.0;
    }

    double *ang = (double *)malloc((size_t)n * sizeof(*ang));
    if (ang == NULL) {
        /* no room for the calipers: fall back to the axis-aligned rectangle */
        double lo[2] = { hull[0]->u, hull[0]->v }, hi[2] = { hull[0]->u, hull[0]->v };
        for (int i = 1; i < n; i++) {
            lo[0] = fmin(lo[0], hull[i]->u);
            hi[0] = fmax(hi[0], hull[i]->u);
            lo[1] = fmin(lo[1], hull[i]->v);
            hi[1] = fmax(hi[1], hull[i]->v);
        }
        corners[0][0] = lo[0];
        corners[0][1] = lo[1];
        corners[1][0] = hi[0];
        corners[1][1] = lo[1];
        corners[2][0] = hi[0];
        corners[2][1] = hi[1];
        corners[3][0] = lo[0];
        corners[3][1] = hi[1];
        return (hi[0] - lo[0]) * (hi[1] - lo[1]);
    }
    for (int i = 0; i < n; i++) {
        const struct obb_proj_entry *p = hull[i], *q = hull[(i + 1) % n];
        double a = atan2(q->v - p->v, q->u - p->u);
        if (a < 0.0)
            a += TURN_FULL;
        if (i > 0 && a < ang[i - 1] && ang[i - 1] - a < ANGLE_EPS)
            a = ang[i - 1];
        ang[i] = a;
    }

    double x[4], c[4][2];
    rect_angles(x, ang[0]);
    int e = rect_caliper(ang, n, 0, x[1]);
    int f = rect_caliper(ang, n, e, x[2]);
    int g = rect_caliper(ang, n, f, x[3]);
    double best = rect_corners(hull, 0, e, f, g, x, c);
    memcpy(corners, c, sizeof(c));

    for (int j = 1; j < n; j++) {
        rect_angles(x, ang[j]);
        e = rect_caliper(ang, n, e, x[1]);
        f = rect_caliper(ang, n, f, x[2]);
        g = rect_caliper(ang, n, g, x[3]);
        double area = rect_corners(hull, j, e, f, g, x, c);
        if (area < best) {
            best = area;
            memcpy(corners, c, sizeof(c));
        }
    }
    free(ang);
    return best;
}
