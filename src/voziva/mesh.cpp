/*
 * mesh.cpp: the validating entry point for joining two edges that run
 * between the same two vertices, and the meshing of two faces' edges.
 *
 * Invariant: only edges of non-zero length, in topology and in geometry,
 * reach the radial join.  Meshing joins exactly the pairs the walk of
 * every fu1 edgeuse against every fu2 edgeuse would, in that order; the
 * fu2 uses are found by their vertex pair instead of by the walk.
 */
#include <stdint.h>
#include <stdio.h>

#include "kn/line.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/sort.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_fuse.h"
#include "mesh_internal.h"

static void mesh_log_vertex(const struct vertex *v)
{
    const fastf_t *c = v->vg_p->coord;
    ku_log("\tvertex %p (%.12f %.12f %.12f)\n", (const void *)v, c[0], c[1], c[2]);
}

void mesh_shared_ends(const struct edgeuse *eu1, const struct edgeuse *eu2, const char *who,
                      const struct vertex **a, const struct vertex **b)
{
    const struct vertex *c = eu2->vu_p->v_p, *d = eu2->eumate_p->vu_p->v_p;
    char msg[128];

    *a = eu1->vu_p->v_p;
    *b = eu1->eumate_p->vu_p->v_p;
    if (!((*a == c && *b == d) || (*a == d && *b == c))) {
        snprintf(msg, sizeof msg, "%s() edgeuses don't share vertices.\n", who);
        ku_bomb(msg);
    }
    if (*a == *b) {
        snprintf(msg, sizeof msg, "%s(): 0 length edge (topology)\n", who);
        ku_bomb(msg);
    }
    NMG_CK_VERTEX_G((*a)->vg_p);
    NMG_CK_VERTEX_G((*b)->vg_p);
}

void nmg_radial_join_eu(struct edgeuse *eu1, struct edgeuse *eu2, const struct kn_tol *tol)
{
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu1->radial_p);
    NMG_CK_EDGEUSE(eu1->eumate_p);
    NMG_CK_EDGEUSE(eu2);
    NMG_CK_EDGEUSE(eu2->radial_p);
    NMG_CK_EDGEUSE(eu2->eumate_p);
    KN_CK_TOL(tol);
    if (eu1->e_p == eu2->e_p)
        return;
    const struct vertex *a, *b;
    mesh_shared_ends(eu1, eu2, "nmg_radial_join_eu", &a, &b);
    if (kn_pnt3_pnt3_equal(a->vg_p->coord, b->vg_p->coord, tol)) {
        ku_log("vertices should have been fused:\n");
        mesh_log_vertex(a);
        mesh_log_vertex(b);
        ku_bomb("nmg_radial_join_eu(): 0 length edge (geometry)\n");
    }
    nmg_radial_join_eu_NEW(eu1, eu2, tol);
}

/* ---- Meshing of two faces ---- */

#define MESH_FACES_DEBUG 0x800
#define MESH_JOIN_DEBUG  0x1000
#define MESH_PLOT_DEBUG  0x10
#define MESH_LABEL       "nmg_mesh_two_faces keys"

/* An edgeuse keyed by its two vertex indices, low first, and its walk
 * position. */
struct mesh_key {
    int32_t lo, hi;
    int64_t pos;
    struct edgeuse *eu;
};

static int mesh_key_compare(const void *a, const void *b, void *ctx)
{
    (void)ctx;
    const struct mesh_key *x = (const struct mesh_key *)a, *y = (const struct mesh_key *)b;
    if (x->lo != y->lo)
        return x->lo < y->lo ? -1 : 1;
    if (x->hi != y->hi)
        return x->hi < y->hi ? -1 : 1;
    return x->pos < y->pos ? -1 : x->pos > y->pos;
}

static void mesh_key_of(struct mesh_key *k, struct edgeuse *eu, int64_t pos)
{
    int32_t a = eu->vu_p->v_p->index, b = eu->eumate_p->vu_p->v_p->index;
    k->lo = a < b ? a : b;
    k->hi = a < b ? b : a;
    k->pos = pos;
    k->eu = eu;
}

static int mesh_same_ends(const struct edgeuse *a, const struct edgeuse *b)
{
    const struct vertex *a0 = a->vu_p->v_p, *a1 = a->eumate_p->vu_p->v_p;
    const struct vertex *b0 = b->vu_p->v_p, *b1 = b->eumate_p->vu_p->v_p;
    return (a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0);
}

/* Every edgeuse of fu's loops of edges, in walk order, into a new array
 * (null when there is none); the count into *n. */
static struct mesh_key *mesh_collect(const struct faceuse *fu, int64_t *n)
{
    int64_t count = 0;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) == NMG_EDGEUSE_MAGIC)
            count += (int64_t)ku_list_len(&lu->down_hd);
    }
    *n = count;
    if (!count)
        return NULL;
    struct mesh_key *k = (struct mesh_key *)nmg_malloc(sizeof(*k) * (size_t)count, MESH_LABEL);
    int64_t i = 0;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd) {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        struct edgeuse *eu;
        KU_LIST_FOR(eu, struct edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            mesh_key_of(&k[i], eu, i);
            i++;
        }
    }
    return k;
}

static void mesh_log_eu(const char *fmt, const struct edgeuse *eu)
{
    static const fastf_t none[3] = { 0, 0, 0 };
    const struct vertex_g *ga = eu->vu_p->v_p->vg_p, *gb = eu->eumate_p->vu_p->v_p->vg_p;
    const fastf_t *a = ga ? ga->coord : none, *b = gb ? gb->coord : none;
    ku_log(fmt, (void *)eu->e_p, (void *)eu->vu_p->v_p, (void *)eu->eumate_p->vu_p->v_p, a[0],
           a[1], a[2], b[0], b[1], b[2]);
}

/* The traced form: every pair visited, as the comparisons are logged. */
static int mesh_walk_traced(const struct mesh_key *k1, int64_t n1, const struct mesh_key *k2,
                            int64_t n2, const struct kn_tol *tol)
{
    int count = 0;
    for (int64_t i = 0; i < n1; i++) {
        struct edgeuse *eu1 = k1[i].eu;
        mesh_log_eu("ref_e=%8p v:%8p--%8p (%g, %g, %g)->(%g, %g, %g)\n", eu1);
        for (int64_t j = 0; j < n2; j++) {
            struct edgeuse *eu2 = k2[j].eu;
            mesh_log_eu("\te:%8p v:%8p--%8p (%g, %g, %g)->(%g, %g, %g)\n", eu2);
            if (eu2->e_p != eu1->e_p && mesh_same_ends(eu1, eu2)) {
                nmg_radial_join_eu(eu1, eu2, tol);
                count++;
            }
        }
    }
    return count;
}

/* The first key of k (sorted, n entries) not below (lo, hi). */
static int64_t mesh_lower(const struct mesh_key *k, int64_t n, int32_t lo, int32_t hi)
{
    int64_t a = 0, b = n;
    while (a < b) {
        int64_t mid = a + (b - a) / 2;
        if (k[mid].lo < lo || (k[mid].lo == lo && k[mid].hi < hi))
            a = mid + 1;
        else
            b = mid;
    }
    return a;
}

/* Each fu1 use against the fu2 uses of its vertex pair, in walk order. */
static int mesh_walk_keyed(const struct mesh_key *k1, int64_t n1, struct mesh_key *k2, int64_t n2,
                           const struct kn_tol *tol)
{
    ku_sort(k2, (size_t)n2, sizeof(*k2), mesh_key_compare, NULL);
    int count = 0;
    for (int64_t i = 0; i < n1; i++) {
        struct edgeuse *eu1 = k1[i].eu;
        for (int64_t j = mesh_lower(k2, n2, k1[i].lo, k1[i].hi);
             j < n2 && k2[j].lo == k1[i].lo && k2[j].hi == k1[i].hi; j++) {
            struct edgeuse *eu2 = k2[j].eu;
            if (eu2->e_p != eu1->e_p && mesh_same_ends(eu1, eu2)) {
                nmg_radial_join_eu(eu1, eu2, tol);
                count++;
            }
        }
    }
    return count;
}

int nmg_mesh_two_faces(struct faceuse *fu1, struct faceuse *fu2, const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    KN_CK_TOL(tol);
    int64_t n1, n2;
    struct mesh_key *k1 = mesh_collect(fu1, &n1);
    struct mesh_key *k2 = mesh_collect(fu2, &n2);
    int count = 0;
    if (n1 && n2) {
        if (nmg_debug & MESH_FACES_DEBUG)
            count = mesh_walk_traced(k1, n1, k2, n2, tol);
        else
            count = mesh_walk_keyed(k1, n1, k2, n2, tol);
    }
    if (k1)
        nmg_free(k1, MESH_LABEL);
    if (k2)
        nmg_free(k2, MESH_LABEL);
    return count;
}

void nmg_mesh_faces(struct faceuse *fu1, struct faceuse *fu2, struct ku_list *vlfree,
                    const struct kn_tol *tol)
{
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    KN_CK_TOL(tol);
    int plot = (nmg_debug & MESH_JOIN_DEBUG) && (nmg_debug & MESH_PLOT_DEBUG);
    if (plot)
        nmg_pl_2fu("Before_mesh%d.plot3", fu1, fu2, 1, vlfree);
    if (nmg_debug & MESH_JOIN_DEBUG)
        ku_log("meshing self (fu1 %8p)\n", (void *)fu1);
    nmg_mesh_two_faces(fu1, fu1, tol);
    if (nmg_debug & MESH_JOIN_DEBUG)
        ku_log("meshing self (fu2 %8p)\n", (void *)fu2);
    nmg_mesh_two_faces(fu2, fu2, tol);
    if (nmg_debug & MESH_JOIN_DEBUG)
        ku_log("meshing to other (fu1:%8p fu2:%8p)\n", (void *)fu1, (void *)fu2);
    nmg_mesh_two_faces(fu1, fu2, tol);
    if (plot)
        nmg_pl_2fu("After_mesh%d.plot3", fu1, fu2, 1, vlfree);
}
