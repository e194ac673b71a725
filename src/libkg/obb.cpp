/*
 * obb.cpp: the minimum-volume oriented bounding box search: a box along the
 * diameter directions, improved by refitting rectangles to projections,
 * compared with boxes for a grid of directions, on a sample for large sets.
 *
 * Invariant: every box handed back has its extents measured over every
 * input point along its own directions, so it contains every point whatever
 * the directions; the search only decides the directions.  Work memory
 * comes from the C runtime; when it runs out a candidate is skipped, never
 * a point.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kg/obb.h"

#include "kg/diameter.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Lengths and components below this count as zero before a division. Its square, 1e-74, still fits
// a double, so obb_len measures such vectors without underflow.
#define OBB_TINY          1e-37
// Applied to vectors that have been through obb_normalize, whose length is then either about 1 or
// still tiny, so the exact threshold is not delicate.
#define OBB_SHORT         1e-6
// Largest dot product of two unit directions that passes without a diagnostic. Exceeding it only
// prints; the box is still built.
#define OBB_ORTHO         1e-6
// Steps cycle through the three directions, so ten steps try the first slot four times and the
// others three times each.
#define OBB_IMPROVE_STEPS 10

/* ---- vectors ---- */

static double obb_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static double obb_len(const double *a)
{
    return sqrt(obb_dot(a, a));
}

static void obb_cross(double *o, const double *a, const double *b)
{
    // The result is built in a temporary so that o may be the same array as a or b.
    double t[3] = { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                    a[0] * b[1] - a[1] * b[0] };
    memcpy(o, t, sizeof(t));
}

static void obb_set(double *o, double x, double y, double z)
{
    o[0] = x;
    o[1] = y;
    o[2] = z;
}

/* Vectors shorter than 1e-37 are left alone. */
static void obb_normalize(double *v)
{
    double l = obb_len(v);
    if (l > -OBB_TINY && l < OBB_TINY)
        return;
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
}

/* v -= (v . d) d */
static void obb_remove(double *v, const double *d)
{
    // Taken once, before v changes. d must have unit length: v = (3, 4, 0) and d = (1, 0, 0) give
    // t = 3 and leave (0, 4, 0).
    double t = obb_dot(v, d);
    v[0] -= t * d[0];
    v[1] -= t * d[1];
    v[2] -= t * d[2];
}

static void obb_print_vec(const double *v)
{
    printf("(%g, %g, %g)\n", v[0], v[1], v[2]);
}

// Writes two unit vectors perpendicular to nin and to each other. It works on a normalised copy,
// so nin may have any length and is not changed. For (0, 3, 4) the copy is (0, 0.6, 0.8), giving u
// = (0, -0.8, 0.6) and v = (1, 0, 0).
void kg_obb_perp_pair(const double nin[3], double u[3], double v[3])
{
    double n[3] = { nin[0], nin[1], nin[2] };
    obb_normalize(n);
    /* A component too small for the built vector to be normalised counts as
	 * zero: otherwise u would stay a tiny non-unit vector and collapse the
	 * box to zero volume. */
    int zx = fabs(n[0]) < OBB_TINY, zy = fabs(n[1]) < OBB_TINY, zz = fabs(n[2]) < OBB_TINY;
    // A zero vector also lands here and gets the x and y axes, so the caller receives a usable
    // plane even without a direction.
    if (zx && zy) {
        obb_set(u, 1, 0, 0);
        obb_set(v, 0, 1, 0);
    } else if (zx && zz) {
        obb_set(u, 1, 0, 0);
        obb_set(v, 0, 0, 1);
    } else if (zx) {
        obb_set(u, 0, -n[2], n[1]);
        obb_normalize(u);
        obb_set(v, 1, 0, 0);
    } else if (zy && zz) {
        obb_set(u, 0, 1, 0);
        obb_set(v, 0, 0, 1);
    } else if (zy) {
        obb_set(u, -n[2], 0, n[0]);
        obb_normalize(u);
        obb_set(v, 0, 1, 0);
    } else if (zz) {
        obb_set(u, -n[1], n[0], 0);
        obb_normalize(u);
        obb_set(v, 0, 0, 1);
    } else {
        // The dot product with n is -n[1] n[0] + n[0] n[1] = 0, so u is perpendicular by
        // construction, and the cross product supplies the third direction.
        obb_set(u, -n[1], n[0], 0);
        obb_normalize(u);
        obb_cross(v, n, u);
        obb_normalize(v);
    }
}

/* Fills in whichever of n, d1, d2 are (nearly) zero from the others. */
static void obb_complete_frame(double *n, double *d1, double *d2)
{
    // Normalising first turns the tests below into a choice between about 1 and about 0, whatever
    // lengths came in.
    obb_normalize(n);
    obb_normalize(d1);
    obb_normalize(d2);
    int sn = obb_len(n) < OBB_SHORT, s1 = obb_len(d1) < OBB_SHORT, s2 = obb_len(d2) < OBB_SHORT;
    // With two vectors missing, both are built from the remaining one. If all three are missing,
    // this branch runs too and leaves d2 zero; obb_repair_frame tests for that afterwards.
    if (sn && s1) {
        kg_obb_perp_pair(d2, n, d1);
    } else if (sn && s2) {
        kg_obb_perp_pair(d1, n, d2);
    } else if (s1 && s2) {
        kg_obb_perp_pair(n, d1, d2);
    } else if (sn) {
        // The cross product has unit length only if the two given vectors are perpendicular; it is
        // not normalised again here.
        obb_cross(n, d1, d2);
    } else if (s2) {
        obb_cross(d2, n, d1);
    } else if (s1) {
        obb_cross(d1, n, d2);
    }
}

/* ---- boxes ---- */

double kg_obb_box_volume(const struct obb_box *b)
{
    // Equals the true volume only while the three directions are perpendicular unit vectors. A
    // cleared box gives 0, as does a flat one.
    return (b->ext[0][1] - b->ext[0][0]) * (b->ext[1][1] - b->ext[1][0]) *
           (b->ext[2][1] - b->ext[2][0]);
}

// Bit k of the corner index picks the low or high extent along direction k: corner 5, binary 101,
// takes the high end of dir1, the low end of dir2 and the high end of dir3. Summing extent times
// direction restores coordinates because extents are dot products measured from the origin.
void kg_obb_box_corners(const struct obb_box *b, double out[8][3])
{
    const double *d[3] = { b->dir1, b->dir2, b->dir3 };
    for (int i = 0; i < 8; i++) {
        for (int c = 0; c < 3; c++) {
            out[i][c] = 0.0;
            for (int k = 0; k < 3; k++)
                out[i][c] += b->ext[k][(i >> k) & 1] * d[k][c];
        }
    }
}

static void obb_box_clear(struct obb_box *b)
{
    // Zeroing also resets set, so the first point added afterwards starts the extents afresh.
    memset(b, 0, sizeof(*b));
}

static void obb_box_dump(const struct obb_box *b)
{
    double c[8][3];
    kg_obb_box_corners(b, c);
    fputs("-----------------------------------------------\n", stdout);
    for (int i = 0; i < 8; i++)
        obb_print_vec(c[i]);
    printf("volume: %g\n", kg_obb_box_volume(b));
    fputs("Directions:\n", stdout);
    obb_print_vec(b->dir1);
    obb_print_vec(b->dir2);
    obb_print_vec(b->dir3);
    printf("prods: %g, %g, %g\n", obb_dot(b->dir1, b->dir2), obb_dot(b->dir1, b->dir3),
           obb_dot(b->dir2, b->dir3));
    fputs("--------------------------------------------------\n", stdout);
}

/* Box along d1, d2 and d3 made perpendicular to both; extents unset. */
static void obb_box_from_dirs(struct obb_box *b, const double *d1, const double *d2,
                              const double *d3)
{
    obb_box_clear(b);
    memcpy(b->dir1, d1, sizeof(b->dir1));
    memcpy(b->dir2, d2, sizeof(b->dir2));
    memcpy(b->dir3, d3, sizeof(b->dir3));
    obb_normalize(b->dir1);
    obb_normalize(b->dir2);
    obb_normalize(b->dir3);
    double p12 = fabs(obb_dot(b->dir1, b->dir2));
    double p13 = fabs(obb_dot(b->dir1, b->dir3));
    double p23 = fabs(obb_dot(b->dir2, b->dir3));
    // Written as negated comparisons so that a NaN product is reported too. The arguments are
    // printed as passed in, before normalisation.
    if (!(p12 < OBB_ORTHO) || !(p13 < OBB_ORTHO) || !(p23 < OBB_ORTHO)) {
        printf("should be all close to zero: %g, %g, %g\n", p12, p13, p23);
        obb_print_vec(d1);
        obb_print_vec(d2);
        obb_print_vec(d3);
        fflush(stdout);
        fflush(stderr);
    }
    // Only dir3 is corrected. Taking out dir1 and then dir2 leaves it perpendicular to both
    // provided those two are already perpendicular to each other.
    obb_remove(b->dir3, b->dir1);
    obb_remove(b->dir3, b->dir2);
    obb_normalize(b->dir3);
}

static void obb_box_add(struct obb_box *b, const double *p)
{
    const double *d[3] = { b->dir1, b->dir2, b->dir3 };
    for (int k = 0; k < 3; k++) {
        double t = obb_dot(p, d[k]);
        if (!b->set) {
            b->ext[k][0] = b->ext[k][1] = t;
        } else {
            if (t < b->ext[k][0])
                b->ext[k][0] = t;
            if (t > b->ext[k][1])
                b->ext[k][1] = t;
        }
    }
    // Set only after all three axes are done. Setting it inside the loop would make the first
    // point compare against the cleared zeros on the second and third axes, pulling the origin
    // into the box.
    b->set = 1;
}

// Widens the extents already present instead of restarting them; a caller that has changed the
// directions must clear set first.
static void obb_box_measure(struct obb_box *b, const double *const *pts, int count)
{
    for (int i = 0; i < count; i++)
        obb_box_add(b, pts[i]);
}

/* ---- box for one projection direction ---- */

static void obb_proj_dump(const struct obb_proj_hull *ph, double c[4][2])
{
    fputs("real points:\n", stdout);
    for (int i = 0; i < ph->count; i++)
        printf("%d: (%g, %g, %g)\n", i, ph->points[i][0], ph->points[i][1], ph->points[i][2]);
    fputs("points on CH:\n", stdout);
    for (int i = 0; i < ph->hull_count; i++)
        printf("-- %11d (%-11g, %-11g)\n", i, ph->hull[i]->u, ph->hull[i]->v);
    fputs("\n\n", stdout);
    fputs("BBox:\n", stdout);
    fputs("--- bbox 2d ----------------------------\n", stdout);
    for (int i = 0; i < 4; i++)
        printf("%d: (%g, %g)\n", i, c[i][0], c[i][1]);
    for (int i = 0; i < 4; i++) {
        int j = (i + 1) % 4;
        printf("dir %d: (%g, %g)\n", i, c[j][0] - c[i][0], c[j][1] - c[i][1]);
    }
    fputs("\\----------------------------------\n", stdout);
}

static void obb_proj_free(struct obb_proj_hull *ph)
{
    // The caller zeroes the structure before allocating, so after a partial failure the missing
    // arrays are null and free ignores them.
    free(ph->buffer);
    free(ph->list);
    free(ph->hull);
}

// Fits a box with one axis along nin: the points are projected on the plane perpendicular to it,
// the smallest rectangle around their hull gives the other two axes, and the extents are then
// measured in space. nin need not be a unit vector. Returns 0, or -1 with out untouched when
// memory runs out.
int kg_obb_box_for_direction(struct obb_box *out, const double *const *pts, int count,
                             const double nin[3])
{
    struct obb_proj_hull ph;
    memset(&ph, 0, sizeof(ph));
    ph.points = pts;
    ph.count = count;

    // A zero direction is only reported. The projection then uses the x and y axes, and the normal
    // is filled in later by obb_complete_frame.
    if (nin[0] == 0.0 && nin[1] == 0.0 && nin[2] == 0.0) {
        for (int i = 0; i < count; i++)
            printf("%d: (%g, %g, %g)\n", i, pts[i][0], pts[i][1], pts[i][2]);
        obb_print_vec(nin);
    }
    memcpy(ph.n, nin, sizeof(ph.n));
    obb_normalize(ph.n);
    kg_obb_perp_pair(ph.n, ph.u, ph.v);

    // At least one element is requested, since malloc of zero bytes may return null and would be
    // taken for a failure.
    size_t n = count > 0 ? (size_t)count : 1;
    ph.buffer = (struct obb_proj_entry *)malloc(n * sizeof(*ph.buffer));
    ph.list = (struct obb_proj_entry **)malloc(n * sizeof(*ph.list));
    // One extra slot, because a segment hull repeats its anchor: two distinct points on a vertical
    // line yield anchor, far end, anchor.
    ph.hull = (struct obb_proj_entry **)malloc((n + 1) * sizeof(*ph.hull));
    if (ph.buffer == NULL || ph.list == NULL || ph.hull == NULL) {
        obb_proj_free(&ph);
        return -1;
    }
    for (int i = 0; i < count; i++) {
        ph.buffer[i].u = obb_dot(pts[i], ph.u);
        ph.buffer[i].v = obb_dot(pts[i], ph.v);
        ph.buffer[i].point = pts[i];
        // The hull code reorders these pointers, while the entries themselves stay put in buffer
        // until obb_proj_free.
        ph.list[i] = &ph.buffer[i];
    }
    ph.hull_count = kg_obb_hull2d(ph.list, count, ph.hull);
    if (ph.hull_count < 0) {
        obb_proj_free(&ph);
        return -1;
    }

    double c[4][2];
    // With no hull the corners stay zero, both sides come out zero, and the frame is completed
    // from the normal alone.
    memset(c, 0, sizeof(c));
    if (ph.hull_count > 0)
        (void)kg_obb_min_area_rect(ph.hull, ph.hull_count, c);

    // Corners run around the rectangle, so corner 0 is joined to corners 1 and 3; these
    // differences are its two sides.
    double e1[2] = { c[0][0] - c[1][0], c[0][1] - c[1][1] };
    double e2[2] = { c[0][0] - c[3][0], c[0][1] - c[3][1] };
    double l1 = hypot(e1[0], e1[1]), l2 = hypot(e2[0], e2[1]);
    // A side of zero length, as when the projections coincide or lie on one line, stays zero for
    // obb_complete_frame to replace.
    if (l1 > 0.0) {
        e1[0] /= l1;
        e1[1] /= l1;
    }
    if (l2 > 0.0) {
        e2[0] /= l2;
        e2[1] /= l2;
    }
    double d1[3], d2[3];
    for (int k = 0; k < 3; k++) {
        // Lifts the planar sides back into space. As u and v are perpendicular unit vectors,
        // lengths and angles carry over.
        d1[k] = e1[0] * ph.u[k] + e1[1] * ph.v[k];
        d2[k] = e2[0] * ph.u[k] + e2[1] * ph.v[k];
    }
    obb_normalize(d1);
    obb_normalize(d2);

    obb_complete_frame(ph.n, d1, d2);
    // Rounding is cleaned up in a fixed order: the normal is kept, d1 is adjusted to it, then d2
    // to both, so the requested direction is not tilted.
    obb_remove(d1, ph.n);
    obb_normalize(d1);
    obb_remove(d2, ph.n);
    obb_remove(d2, d1);
    obb_normalize(d2);

    if (!(fabs(obb_dot(ph.n, d1)) < OBB_ORTHO) || !(fabs(obb_dot(ph.n, d2)) < OBB_ORTHO) ||
        !(fabs(obb_dot(d1, d2)) < OBB_ORTHO))
        obb_proj_dump(&ph, c);

    // Extents come from the points themselves, not from the rectangle's corners, because the hull
    // merges entries closer than 1e-8 and the corners carry rounding error.
    obb_box_from_dirs(&ph.box, ph.n, d1, d2);
    obb_box_measure(&ph.box, pts, count);
    *out = ph.box;
    obb_proj_free(&ph);
    return 0;
}

/* ---- search ---- */

static const double *obb_box_dir(const struct obb_box *b, int k)
{
    return k == 0 ? b->dir1 : (k == 1 ? b->dir2 : b->dir3);
}

// Each step projects along one direction of the current box and refits the rectangle across it. A
// replacement changes the directions that later steps pick up. Volume cannot grow, since only a
// strictly smaller candidate is accepted.
static void obb_improve(struct obb_box *b, const double *const *pts, int count, int steps)
{
    for (int i = 0; i < steps; i++) {
        double d[3];
        memcpy(d, obb_box_dir(b, i % 3), sizeof(d));
        // A zero direction, as coincident points leave, gives nothing to project along, so the
        // step is dumped and skipped.
        if (obb_len(d) == 0.0) {
            fputs("Dumping!\n", stdout);
            obb_box_dump(b);
            continue;
        }
        struct obb_box cand;
        if (kg_obb_box_for_direction(&cand, pts, count, d) < 0)
            continue;
        if (kg_obb_box_volume(b) > kg_obb_box_volume(&cand))
            *b = cand;
    }
}

static void obb_axis_box(struct obb_box *b, const double *mn, const double *mx)
{
    obb_box_clear(b);
    obb_set(b->dir1, 1, 0, 0);
    obb_set(b->dir2, 0, 1, 0);
    obb_set(b->dir3, 0, 0, 1);
    for (int k = 0; k < 3; k++) {
        // Along the coordinate axes a dot product is just the coordinate, so the minima and maxima
        // serve directly as extents.
        b->ext[k][0] = mn[k];
        b->ext[k][1] = mx[k];
    }
    b->set = 1;
}

/* A box along the diameter and the projected diameter, or the axis-aligned
 * box when that is smaller. */
static struct obb_box obb_constant_factor(const double *const *pts, int count)
{
    // Starting from zero means that a failed search, or one without a pair, falls through to the
    // frame completion below.
    double d1[3] = { 0, 0, 0 }, d2[3] = { 0, 0, 0 }, d3[3];
    struct obb_diameter_search *s = kg_obb_diameter_search_create(pts, count);
    if (s != NULL) {
        kg_obb_diameter(s, 0.0);
        if (s->best.p != NULL) {
            for (int k = 0; k < 3; k++)
                d1[k] = s->best.p[k] - s->best.q[k];
            obb_normalize(d1);
            // The second search takes d1 as its projection direction, so d1 has to be read from
            // s->best and normalised first.
            kg_obb_projected_diameter(s, 0.0, d1);
        }
        if (s->best.p != NULL) {
            for (int k = 0; k < 3; k++)
                d2[k] = s->best.p[k] - s->best.q[k];
            // The second pair is made of original points, whose difference may still have a part
            // along d1; removing it leaves the projected diameter's direction.
            obb_remove(d2, d1);
            obb_normalize(d2);
        }
    }
    obb_cross(d3, d1, d2);
    obb_normalize(d3);

    // Collinear points leave d2 zero, and d3 with it, so any perpendicular pair around d1 will do.
    if (obb_len(d2) < OBB_SHORT && obb_len(d3) < OBB_SHORT)
        kg_obb_perp_pair(d1, d2, d3);
    // After that repair, coincident points still arrive here with d1 zero. d1 stays zero, and
    // obb_repair_frame completes it once the search is over.
    if (obb_len(d1) == 0.0 || obb_len(d2) < OBB_SHORT || obb_len(d3) < OBB_SHORT) {
        kg_obb_perp_pair(d1, d2, d3);
        obb_print_vec(d1);
        obb_print_vec(d2);
        obb_print_vec(d3);
        fflush(stdout);
        fflush(stderr);
    }

    struct obb_box b;
    obb_box_from_dirs(&b, d1, d2, d3);
    double mn[3] = { 1e20, 1e20, 1e20 }, mx[3] = { -1e20, -1e20, -1e20 };
    for (int i = 0; i < count; i++) {
        // One pass measures the diameter box and gathers the axis-aligned limits.
        obb_box_add(&b, pts[i]);
        for (int k = 0; k < 3; k++) {
            if (pts[i][k] < mn[k])
                mn[k] = pts[i][k];
            if (pts[i][k] > mx[k])
                mx[k] = pts[i][k];
        }
    }
    kg_obb_diameter_search_destroy(s);

    struct obb_box aabb;
    obb_axis_box(&aabb, mn, mx);
    if (kg_obb_box_volume(&b) > kg_obb_box_volume(&aabb))
        return aabb;
    return b;
}

// Euclid's algorithm. A zero argument yields the other one, so gcd(0, 2) is 2: zero grid
// components do not hide a common factor.
static int obb_gcd(int a, int b)
{
    while (b != 0) {
        int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

static struct obb_box obb_grid_search(const double *const *pts, int count, int g)
{
    struct obb_box best = obb_constant_factor(pts, count);
    // Flat input can legitimately give zero volume. The messages are only a report, and the search
    // continues.
    if (kg_obb_box_volume(&best) == 0.0) {
        for (int i = 0; i < count; i++)
            printf("%d: (%g, %g, %g)\n", i, pts[i][0], pts[i][1], pts[i][2]);
        fputs("1zero volume???\n", stdout);
        obb_box_dump(&best);
    }
    obb_improve(&best, pts, count, OBB_IMPROVE_STEPS);
    if (kg_obb_box_volume(&best) == 0.0) {
        fputs("2zero volume???\n", stdout);
        obb_box_dump(&best);
    }
    // The grid is laid out on this fixed copy; using best itself would shift the remaining
    // directions each time a candidate won.
    struct obb_box base = best;

    for (int a = -g; a <= g; a++) {
        for (int b = -g; b <= g; b++) {
            // c starts at 0 because opposite directions give the same projection up to mirroring.
            // For g = 1 that leaves 3 * 3 * 2 - 1 = 17 directions; for g = 0 there are none and
            // only the improved starting box remains.
            for (int c = 0; c <= g; c++) {
                if (a == 0 && b == 0 && c == 0)
                    continue;
                // A common factor means the same direction at another length: (2, 0, 2) repeats
                // (1, 0, 1), which the grid also visits.
                if (obb_gcd(obb_gcd(abs(a), abs(b)), c) > 1)
                    continue;
                double d[3];
                for (int k = 0; k < 3; k++)
                    d[k] = a * base.dir1[k] + b * base.dir2[k] + c * base.dir3[k];
                struct obb_box cand;
                if (kg_obb_box_for_direction(&cand, pts, count, d) < 0)
                    continue;
                // Each candidate is refined before it is compared, so one grid direction costs up
                // to eleven hull fits over the points.
                obb_improve(&cand, pts, count, OBB_IMPROVE_STEPS);
                if (kg_obb_box_volume(&best) > kg_obb_box_volume(&cand))
                    best = cand;
            }
        }
    }
    obb_improve(&best, pts, count, OBB_IMPROVE_STEPS);
    return best;
}

// Directions and extents must move together: da and db have to be the vectors belonging to rows ka
// and kb, or the box would pair an extent with the wrong axis.
static void obb_swap_dir(struct obb_box *b, double *da, double *db, int ka, int kb)
{
    double t[3];
    memcpy(t, da, sizeof(t));
    memcpy(da, db, sizeof(t));
    memcpy(db, t, sizeof(t));
    for (int j = 0; j < 2; j++) {
        double e = b->ext[ka][j];
        b->ext[ka][j] = b->ext[kb][j];
        b->ext[kb][j] = e;
    }
}

/* Cell coordinate in [0, m - 1]; a flat extent puts every point in cell 0. */
static int obb_cell(double t, double lo, double hi, int m)
{
    double span = hi - lo;
    // The negated test also sends a NaN span to cell 0, avoiding the division.
    if (!(span > 0.0))
        return 0;
    double x = (t - lo) / span * m;
    if (!(x >= 0.0))
        return 0;
    // The upper end needs clamping: with lo = 0, hi = 10 and m = 4, t = 3 gives 1.2 and cell 1,
    // but t = 10 gives 4, one past the last cell.
    if (x > m - 1)
        return m - 1;
    return (int)x;
}

/*
 * A sample of at most max(s, 2 m^2) points: for each cell of an m x m grid
 * over the box's two shorter directions, the points of least and greatest
 * height along the longest, then random points up to s.  Returns the
 * sample count (the array is malloc'ed into *out) or -1.
 */
static int obb_grid_sample(const double *const *pts, int count, struct obb_box box, int s,
                           const double ***out)
{
    // Two swaps bring the longest extent to the third slot. The box was passed by value, so the
    // caller's copy keeps its order.
    if (box.ext[0][1] - box.ext[0][0] > box.ext[2][1] - box.ext[2][0])
        obb_swap_dir(&box, box.dir1, box.dir3, 0, 2);
    if (box.ext[1][1] - box.ext[1][0] > box.ext[2][1] - box.ext[2][0])
        obb_swap_dir(&box, box.dir2, box.dir3, 1, 2);

    // Each cell can contribute two points, hence half of s: s = 200 gives m = 10, 100 cells and at
    // most 200 extremes.
    int m = (int)floor(sqrt((double)(s / 2)));
    if (m < 1)
        m = 1;
    int cells = m * m;
    // A null entry in lo marks an empty cell, which is why these arrays are zeroed; lov and hiv
    // are read only once lo has been filled.
    const double **lo = (const double **)calloc((size_t)cells, sizeof(*lo));
    const double **hi = (const double **)calloc((size_t)cells, sizeof(*hi));
    double *lov = (double *)malloc((size_t)cells * sizeof(*lov));
    double *hiv = (double *)malloc((size_t)cells * sizeof(*hiv));
    // 2 m^2 stays within s except when m was raised to 1, so the larger value matters only for s
    // below 2.
    int cap = 2 * cells > s ? 2 * cells : s;
    const double **sam = (const double **)malloc((size_t)cap * sizeof(*sam));
    if (lo == NULL || hi == NULL || lov == NULL || hiv == NULL || sam == NULL) {
        free(lo);
        free(hi);
        free(lov);
        free(hiv);
        free(sam);
        return -1;
    }
    for (int i = 0; i < count; i++) {
        const double *p = pts[i];
        int c1 = obb_cell(obb_dot(p, box.dir1), box.ext[0][0], box.ext[0][1], m);
        int c2 = obb_cell(obb_dot(p, box.dir2), box.ext[1][0], box.ext[1][1], m);
        int cell = c1 + m * c2;
        /* the height's offset and scale are common to all points, so the
		 * raw dot product orders them the same way */
        double h = obb_dot(p, box.dir3);
        // The first point of a cell is both its lowest and highest. From then on lov <= hiv, so a
        // later point can move only one of the two.
        if (lo[cell] == NULL) {
            lo[cell] = hi[cell] = p;
            lov[cell] = hiv[cell] = h;
        } else if (h < lov[cell]) {
            lo[cell] = p;
            lov[cell] = h;
        } else if (h > hiv[cell]) {
            hi[cell] = p;
            hiv[cell] = h;
        }
    }
    int n = 0;
    for (int c = 0; c < cells; c++) {
        if (lo[c] == NULL)
            continue;
        sam[n++] = lo[c];
        // Equal pointers mean one point holds both extremes, and it is stored once.
        if (hi[c] != lo[c])
            sam[n++] = hi[c];
    }
    /* A fixed-seed generator of our own: repeatable and safe on any thread. */
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    // Tops the sample up only if the extremes left room. Draws are with replacement, so points may
    // repeat. The shift uses the high bits, since the low bits of such a generator have short
    // periods. count must be at least 1.
    while (n < s) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        sam[n++] = pts[(state >> 33) % (uint64_t)count];
    }
    free(lo);
    free(hi);
    free(lov);
    free(hiv);
    *out = sam;
    return n;
}

// Returns pointers into points, laid out as x, y, z triples, so entry 2 refers to points + 6. The
// caller frees the array and must keep points alive while it is used. Null means no input or no
// memory.
const double **kg_obb_point_refs(const double *points, int count)
{
    if (points == NULL || count < 1)
        return NULL;
    const double **r = (const double **)malloc((size_t)count * sizeof(*r));
    if (r == NULL)
        return NULL;
    for (int i = 0; i < count; i++)
        r[i] = points + 3 * (size_t)i;
    return r;
}

/*
 * All points coincident leave a zero first direction, and a box along only
 * two directions would not hold the third coordinate: complete the frame
 * and measure again.
 */
static void obb_repair_frame(struct obb_box *b, const double *const *pts, int count)
{
    if (obb_len(b->dir1) >= OBB_SHORT && obb_len(b->dir2) >= OBB_SHORT &&
        obb_len(b->dir3) >= OBB_SHORT)
        return;
    obb_complete_frame(b->dir1, b->dir2, b->dir3);
    if (obb_len(b->dir1) < OBB_SHORT || obb_len(b->dir2) < OBB_SHORT ||
        obb_len(b->dir3) < OBB_SHORT) {
        // Reached when completion had no usable direction to start from; the coordinate axes then
        // serve.
        obb_set(b->dir1, 1, 0, 0);
        obb_set(b->dir2, 0, 1, 0);
        obb_set(b->dir3, 0, 0, 1);
    }
    // The old extents belong to the old directions, so measuring has to start over.
    b->set = 0;
    obb_box_measure(b, pts, count);
}

// Runs the grid search on all points or, when sample is below count, on a sample chosen with the
// help of a first box over all points. Null or empty input gives a zero-extent box along the axes
// with set left at 0.
struct obb_box kg_obb_min_volume_box(const double *const *refs, int count, int grid, int sample)
{
    struct obb_box b;
    if (refs == NULL || count < 1) {
        obb_box_clear(&b);
        obb_set(b.dir1, 1, 0, 0);
        obb_set(b.dir2, 0, 1, 0);
        obb_set(b.dir3, 0, 0, 1);
        return b;
    }
    const double **sam = NULL;
    int ns = -1;
    if (sample < count) {
        struct obb_box cf = obb_constant_factor(refs, count);
        ns = obb_grid_sample(refs, count, cf, sample, &sam);
    }
    // Covers both the case without sampling and a sample that could not be allocated; the full
    // search then costs more time but needs no sample.
    if (ns < 0) {
        b = obb_grid_search(refs, count, grid);
    } else {
        b = obb_grid_search(sam, ns, grid);
        // The search saw only the sample, so the extents are widened over all points here. The
        // final volume can therefore exceed the one the candidates were compared by.
        obb_box_measure(&b, refs, count);
        free(sam);
    }
    // Comes last and uses all points, because a repaired frame discards the extents measured so
    // far.
    obb_repair_frame(&b, refs, count);
    return b;
}
