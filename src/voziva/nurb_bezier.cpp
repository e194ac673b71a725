/*
 * nurb_bezier.cpp: plane Bezier curves: de Casteljau evaluation and
 * halving, the flatness and crossing tests of a control polygon, the
 * line intersections by recursive halving and the subdivision into flat
 * pieces; and the decomposition of NURBS surfaces into Bezier patches and
 * of curves into Bezier segments.
 *
 * Invariant: inputs are only read; every array and node handed out comes
 * from nmg_calloc and belongs to the caller; the recursions end at depth
 * 64 whatever the polygon (a closed polygon is never flat), and a root
 * search also ends when its work budget is spent: a curve lying along the
 * line within rounding keeps sign changes in every piece, which would
 * otherwise halve it without end.  A piece cut off either way stands for
 * the parity of its crossings (its ends on opposite sides: one crossing,
 * at its middle).  Decomposed records are only read; the pieces are new
 * stand-alone records.
 */
#include "voziva/nurb_bezier.h"

#include "ku/bomb.h"
#include "voziva/nurb.h"

#include <math.h>
#include <string.h>

#define BEZ_SMALL     1e-77
#define BEZ_MAX_DEPTH 64
#define BEZ_ALMOST_0  1.1920928955078125e-7 /* 2^-23 */
/* Points of the de Casteljau triangle kept on the stack. */
#define BEZ_STACK 64

void bezier(const point2d_t *V, int degree, fastf_t t, point2d_t *left, point2d_t *right,
            point2d_t point, point2d_t normal)
{
    int n = degree;
    /* one row at a time, in place: row i overwrites row i-1 */
    point2d_t stack[BEZ_STACK];
    point2d_t *row =
        n + 1 <= BEZ_STACK
            ? stack
            : (point2d_t *)nmg_malloc(sizeof(point2d_t) * (size_t)(n + 1), "bezier: Vtemp array");
    memcpy(row, V, sizeof(point2d_t) * (size_t)(n + 1));
    point2d_t prev[2] = { { row[0][0], row[0][1] },
                          { n >= 1 ? row[1][0] : row[0][0], n >= 1 ? row[1][1] : row[0][1] } };
    if (left)
        KN_V2MOVE(left[0], row[0]);
    if (right)
        KN_V2MOVE(right[n], row[n]);
    for (int i = 1; i <= n; i++) {
        if (i == n) {
            KN_V2MOVE(prev[0], row[0]);
            KN_V2MOVE(prev[1], row[1]);
        }
        for (int j = 0; j <= n - i; j++) {
            row[j][0] = (1.0 - t) * row[j][0] + t * row[j + 1][0];
            row[j][1] = (1.0 - t) * row[j][1] + t * row[j + 1][1];
        }
        if (left)
            KN_V2MOVE(left[i], row[0]);
        if (right)
            KN_V2MOVE(right[n - i], row[n - i]);
    }
    if (point)
        KN_V2MOVE(point, row[0]);
    if (normal) {
        fastf_t d[2] = { prev[1][0] - prev[0][0], prev[1][1] - prev[0][1] };
        fastf_t len = sqrt(d[0] * d[0] + d[1] * d[1]);
        normal[0] = d[1] / len;
        normal[1] = -d[0] / len;
    }
    if (row != stack)
        nmg_free(row, "bezier: Vtemp");
}

int crossing_count(const point2d_t *V, int degree, const point2d_t ray_start,
                   const point2d_t ray_perp)
{
    if (degree < 1)
        return 0;
    int changes = 0, prev = 0;
    for (int i = 0; i <= degree; i++) {
        fastf_t d = (ray_start[0] - V[i][0]) * ray_perp[0] + (ray_start[1] - V[i][1]) * ray_perp[1];
        int sign = d < 0.0 ? -1 : 1;
        if (i > 0 && sign != prev)
            changes++;
        prev = sign;
    }
    return changes;
}

int control_polygon_flat_enough(const point2d_t *V, int degree, fastf_t epsilon)
{
    int n = degree;
    if (n < 2)
        return epsilon > 0.0;
    fastf_t a = V[0][1] - V[n][1];
    fastf_t b = V[n][0] - V[0][0];
    fastf_t c = V[0][0] * V[n][1] - V[n][0] * V[0][1];
    fastf_t ab2 = a * a + b * b;
    fastf_t above = 0.0, below = 0.0;
    for (int i = 1; i < n; i++) {
        fastf_t d = a * V[i][0] + b * V[i][1] + c;
        fastf_t v = d * d / ab2;
        if (d < 0.0)
            v = -v;
        if (v > above)
            above = v;
        if (v < below)
            below = v;
    }
    fastf_t z = fabs(a) < BEZ_ALMOST_0 ? 1.0 : 0.0;
    fastf_t det = z * b - a;
    fastf_t i1 = (c + above) / det, i2 = (c + below) / det;
    fastf_t error = (fmax(i1, i2) - fmin(i1, i2)) / 2.0;
    return epsilon > error;
}

/* One-entry result arrays holding p and its normal nrm. */
static int bez_one(point2d_t **intercepts, point2d_t **normals, const point2d_t p,
                   const point2d_t nrm)
{
    *intercepts = (point2d_t *)nmg_calloc(1, sizeof(point2d_t), "point2d_t (NMG_ALLOC)");
    *normals = (point2d_t *)nmg_calloc(1, sizeof(point2d_t), "point2d_t (NMG_ALLOC)");
    KN_V2MOVE((*intercepts)[0], p);
    KN_V2MOVE((*normals)[0], nrm);
    return 1;
}

/* The intersection of the flat piece's chord with the line: 1 with the
 * arrays, or 0. */
static int bez_chord_hit(const point2d_t *W, int n, point2d_t **intercepts, point2d_t **normals,
                         const point2d_t start, const point2d_t dir)
{
    fastf_t ch[2] = { W[n][0] - W[0][0], W[n][1] - W[0][1] };
    fastf_t h = ch[0] * dir[1] - ch[1] * dir[0];
    if (fabs(h) < BEZ_SMALL)
        return 0;
    fastf_t s = (dir[0] * (W[0][1] - start[1]) - dir[1] * (W[0][0] - start[0])) / h;
    if (!(s >= 0.0 && s <= 1.0))
        return 0;
    fastf_t len = sqrt(ch[0] * ch[0] + ch[1] * ch[1]);
    point2d_t p = { W[0][0] + s * ch[0], W[0][1] + s * ch[1] };
    point2d_t nrm = { ch[1] / len, -ch[0] / len };
    return bez_one(intercepts, normals, p, nrm);
}

/* Concatenates two result sets into new arrays, freeing both. */
static int bez_join(point2d_t **intercepts, point2d_t **normals, point2d_t *lr, point2d_t *ln,
                    int nl, point2d_t *rr, point2d_t *rn, int nr)
{
    int total = nl + nr;
    if (total > 0) {
        *intercepts = (point2d_t *)nmg_calloc((size_t)total, sizeof(point2d_t),
                                              "bezier_roots: roots compilation");
        *normals = (point2d_t *)nmg_calloc((size_t)total, sizeof(point2d_t),
                                           "bezier_roots: normal compilation");
        if (nl) {
            memcpy(*intercepts, lr, sizeof(point2d_t) * (size_t)nl);
            memcpy(*normals, ln, sizeof(point2d_t) * (size_t)nl);
        }
        if (nr) {
            memcpy(*intercepts + nl, rr, sizeof(point2d_t) * (size_t)nr);
            memcpy(*normals + nl, rn, sizeof(point2d_t) * (size_t)nr);
        }
    }
    if (nl) {
        nmg_free(lr, "Left roots");
        nmg_free(ln, "Left normals");
    }
    if (nr) {
        nmg_free(rr, "Right roots");
        nmg_free(rn, "Right normals");
    }
    return total;
}

/* The point updates of one halving of a polygon of degree n. */
static long bez_halving_cost(int n)
{
    return ((long)n + 1) * ((long)n + 2) / 2;
}

int bezier_roots_budget(const point2d_t *W, int degree, point2d_t **intercepts,
                        point2d_t **normals, const point2d_t ray_start, const point2d_t ray_dir,
                        const point2d_t ray_perp, int depth, fastf_t epsilon, long *work)
{
    int k = crossing_count(W, degree, ray_start, ray_perp);
    if (k == 0)
        return 0;
    long cost = bez_halving_cost(degree);
    int stop = depth >= BEZ_MAX_DEPTH || *work < cost;
    if (k == 1 && !stop && control_polygon_flat_enough(W, degree, epsilon))
        return bez_chord_hit(W, degree, intercepts, normals, ray_start, ray_dir);
    if (stop) {
        /* An odd count of sign changes: the ends lie on opposite sides. */
        if (!(k & 1))
            return 0;
        point2d_t p, nrm;
        bezier(W, degree, 0.5, NULL, NULL, p, nrm);
        return bez_one(intercepts, normals, p, nrm);
    }
    *work -= cost;
    size_t pts = (size_t)degree + 1;
    point2d_t *left = (point2d_t *)nmg_calloc(pts, sizeof(point2d_t), "bezier_roots: Left");
    point2d_t *right = (point2d_t *)nmg_calloc(pts, sizeof(point2d_t), "bezier_roots: Right");
    bezier(W, degree, 0.5, left, right, NULL, NULL);
    point2d_t *lr = NULL, *ln = NULL, *rr = NULL, *rn = NULL;
    int nl = bezier_roots_budget(left, degree, &lr, &ln, ray_start, ray_dir, ray_perp, depth + 1,
                                 epsilon, work);
    int nr = bezier_roots_budget(right, degree, &rr, &rn, ray_start, ray_dir, ray_perp, depth + 1,
                                 epsilon, work);
    nmg_free(left, "bezier_roots: Left");
    nmg_free(right, "bezier_roots: Right");
    return bez_join(intercepts, normals, lr, ln, nl, rr, rn, nr);
}

int bezier_roots(const point2d_t *W, int degree, point2d_t **intercepts, point2d_t **normals,
                 const point2d_t ray_start, const point2d_t ray_dir, const point2d_t ray_perp,
                 int depth, fastf_t epsilon)
{
    long work = BEZIER_ROOTS_WORK;
    return bezier_roots_budget(W, degree, intercepts, normals, ray_start, ray_dir, ray_perp, depth,
                               epsilon, &work);
}

static struct bezier_2d_list *bez_new_node(int degree, const char *label)
{
    struct bezier_2d_list *b = (struct bezier_2d_list *)nmg_calloc(
        1, sizeof(struct bezier_2d_list), "struct bezier_2d_list (NMG_ALLOC)");
    ku_list_init(&b->l);
    b->ctl = (point2d_t *)nmg_calloc((size_t)degree + 1, sizeof(point2d_t), label);
    return b;
}

/* Moves every member of from to the tail of to and frees from's head. */
static void bez_splice(struct ku_list *to, struct bezier_2d_list *from, const char *label)
{
    while (!ku_list_is_empty(&from->l)) {
        struct ku_list *lp = from->l.forw;
        ku_list_dequeue(lp);
        ku_list_insert(to, lp);
    }
    nmg_free(from, label);
}

struct bezier_2d_list *bezier_subdivide(struct bezier_2d_list *node, int degree, fastf_t epsilon,
                                        int depth)
{
    struct bezier_2d_list *head = (struct bezier_2d_list *)nmg_calloc(
        1, sizeof(struct bezier_2d_list), "struct bezier_2d_list (NMG_ALLOC)");
    ku_list_init(&head->l);
    if (depth >= BEZ_MAX_DEPTH || control_polygon_flat_enough(node->ctl, degree, epsilon)) {
        ku_list_insert(&head->l, &node->l);
        return head;
    }
    struct bezier_2d_list *bl = bez_new_node(degree, "bezier_subdivide: bz_l->ctl");
    struct bezier_2d_list *br = bez_new_node(degree, "bezier_subdivide: bz_r->ctl");
    bezier(node->ctl, degree, 0.5, bl->ctl, br->ctl, NULL, NULL);
    if (node->l.forw && node->l.forw != &node->l)
        ku_list_dequeue(&node->l);
    nmg_free(node->ctl, "bezier_subdivide: bezier_in->ctl");
    nmg_free(node, "bezier_subdivide: bezier_in");
    struct bezier_2d_list *lres = bezier_subdivide(bl, degree, epsilon, depth + 1);
    struct bezier_2d_list *rres = bezier_subdivide(br, degree, epsilon, depth + 1);
    bez_splice(&head->l, lres, "bezier_subdivide: left_rtrn (head)");
    bez_splice(&head->l, rres, "bezier_subdivide: rt_rtrn (head)");
    return head;
}

/* The split direction of a surface that is more than one patch: 0 (u) or
 * 1 (v); -1 for a single patch. */
static int bez_split_dir(const struct face_g_snurb *srf)
{
    if (srf->u.k_size > 2 * srf->order[0])
        return 0;
    if (srf->v.k_size > 2 * srf->order[1])
        return 1;
    return -1;
}

int nmg_nurb_bezier(struct ku_list *bezier_hd, const struct face_g_snurb *orig_surf)
{
    KU_CK_MAGIC(orig_surf, NMG_FACE_G_SNURB_MAGIC, "snurb");
    int dir = bez_split_dir(orig_surf);
    if (dir < 0) {
        struct face_g_snurb *c = nmg_nurb_s_copy(orig_surf);
        ku_list_append(bezier_hd, &c->l);
        return 1;
    }
    struct ku_list work;
    ku_list_init(&work);
    nmg_nurb_s_split(&work, orig_surf, dir);
    while (!ku_list_is_empty(&work)) {
        struct face_g_snurb *s = (struct face_g_snurb *)work.forw;
        ku_list_dequeue(&s->l);
        dir = bez_split_dir(s);
        if (dir < 0) {
            ku_list_append(bezier_hd, &s->l);
            continue;
        }
        nmg_nurb_s_split(&work, s, dir);
        nmg_nurb_free_snurb(s);
    }
    return 0;
}

/* The index of the first interior knot of crv lying 1e-77 or more from
 * both end knots, or -1. */
static int bez_first_inner_knot(const struct edge_g_cnurb *crv)
{
    const fastf_t *k = crv->k.knots;
    int m = crv->k.k_size;
    for (int i = 1; i < m - 1; i++)
        if (fabs(k[i] - k[0]) >= BEZ_SMALL && fabs(k[i] - k[m - 1]) >= BEZ_SMALL)
            return i;
    return -1;
}

void nmg_nurb_c_bezier_pieces(struct ku_list *head, const struct edge_g_cnurb *crv)
{
    KU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    struct edge_g_cnurb *rest = nmg_nurb_c_copy(crv);
    for (;;) {
        int i = bez_first_inner_knot(rest);
        if (i < 0) {
            ku_list_append(head, &rest->l);
            return;
        }
        struct edge_g_cnurb *before = nmg_nurb_c_xsplit(rest, rest->k.knots[i]);
        struct edge_g_cnurb *after = (struct edge_g_cnurb *)before->l.forw;
        nmg_nurb_free_cnurb(rest);
        ku_list_dequeue(&before->l); /* leaves after linked to itself */
        ku_list_append(head, &before->l);
        rest = after;
    }
}

int nmg_nurb_c_is_bezier(const struct edge_g_cnurb *crv)
{
    KU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    return bez_first_inner_knot(crv) < 0;
}
