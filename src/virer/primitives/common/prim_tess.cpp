/*
 * prim_tess.cpp: the face limit, the finiteness refusal and the per-use
 * vertex normals of the tessellation slots.
 *
 * Invariant: the checks make nothing and keep no state.
 */
#include "virer/primitives/common/prim_tess.h"

#include <math.h>

#include "ku/bomb.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/sort.h"
#include "kn/tol.h"
#include "voziva/nmg.h"

// Guards a tessellation with checks that return 1 to go on, or log a reason and return 0. Face
// count, finiteness and coordinate size are tested on plain numbers, while edge length and
// fusability are read from faces that already exist. The fusability check lists edge ends, sorts
// them by x, joins those within tolerance by union-find, then looks for collapsed edges, loops
// that touch themselves and edges shared by more than two faces. The vertex normal helper stands
// apart and writes into the model.
int prim_tess_fits(const char *who, double faces)
{
    if (faces <= (double)PRIM_TESS_MAX_FACES)
        return 1;
    ku_log("%s: %.0f faces exceed the limit of %d\n", who, faces, PRIM_TESS_MAX_FACES);
    return 0;
}

int prim_tess_finite(const char *who, const double *v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (!isfinite(v[i])) {
            ku_log("%s: record holds a number that is not finite\n", who);
            return 0;
        }
    return 1;
}

/* The zero test of the box computation's edge lines. */
#define PRIM_TESS_ZERO 1e-77

int prim_tess_face_has_length(const char *who, const struct faceuse *fu)
{
    NMG_CK_FACEUSE(fu);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        // A loop made of a lone vertex has no edgeuses to walk.
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            NMG_CK_EDGEUSE(eu);
            const struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
            NMG_CK_VERTEX(a);
            NMG_CK_VERTEX(b);
            if (a == b || !a->vg_p || !b->vg_p)
                continue;
            const fastf_t *p = a->vg_p->coord, *q = b->vg_p->coord;
            int apart = 0;
            // One differing coordinate is enough. The range test is negated, so a NaN difference,
            // which fails both comparisons, counts as apart.
            for (int k = 0; k < 3; k++)
                apart |= !(p[k] - q[k] > -PRIM_TESS_ZERO && p[k] - q[k] < PRIM_TESS_ZERO);
            if (!apart) {
                ku_log("%s: an edge has no length: the solid is too small for where it lies\n",
                       who);
                return 0;
            }
        }
    }
    return 1;
}

int prim_tess_resolvable(const char *who, const double *pts, size_t n, const struct kn_tol *tol)
{
    double far = 0.0;
    size_t i;

    for (i = 0; i < 3 * n; i++)
        far = fmax(far, fabs(pts[i]));
    // The factor is about 5.7e-14, so a tol->dist of 0.005 admits coordinates up to roughly
    // 8.8e10; an infinite coordinate is refused.
    if (far * (256.0 * 2.220446049250313e-16) < tol->dist)
        return 1;
    ku_log("%s: coordinates up to %g cannot be resolved to the distance tolerance %g\n", who, far,
           tol->dist);
    return 0;
}

void prim_tess_vertex_normal(struct vertex *v, const vect_t n)
{
    NMG_CK_VERTEX(v);
    vect_t rev;
    KN_VREVERSE(rev, n);
    struct vertexuse *vu;
    KU_LIST_FOR(vu, struct vertexuse, &v->vu_hd)
    {
        NMG_CK_VERTEXUSE(vu);
        struct faceuse *fu = nmg_find_fu_of_vu(vu);
        NMG_CK_FACEUSE(fu);
        // The two sides of a face look opposite ways, so the flipped side needs the reversed
        // normal; uses with another orientation are left alone.
        if (fu->orientation == OT_SAME)
            nmg_vertexuse_nv(vu, n);
        else if (fu->orientation == OT_OPPOSITE)
            nmg_vertexuse_nv(vu, rev);
    }
}

/* One end of an edge: its vertex and, once clustered, its cluster. */
struct prim_tess_end {
    const struct vertex *v;
    double x;
    // Holds the end's own index in the unsorted array, which survives sorting; prim_tess_root
    // turns it into the cluster's representative.
    size_t cluster;
    size_t loop; /* which loop the end's edgeuse runs in */
};

static int prim_tess_end_cmp(const void *pa, const void *pb, void *ctx)
{
    const struct prim_tess_end *a = (const struct prim_tess_end *)pa;
    const struct prim_tess_end *b = (const struct prim_tess_end *)pb;

    (void)ctx;
    return a->x < b->x ? -1 : (a->x > b->x ? 1 : 0);
}

// Orders by the first number, then the second. It returns 0 just when both match, so it serves the
// sorts and also the equality tests that follow them.
static int prim_tess_pair_cmp(const void *pa, const void *pb, void *ctx)
{
    const size_t *a = (const size_t *)pa, *b = (const size_t *)pb;

    (void)ctx;
    if (a[0] != b[0])
        return a[0] < b[0] ? -1 : 1;
    return a[1] < b[1] ? -1 : (a[1] > b[1] ? 1 : 0);
}

// Follows parent links to the representative, the entry that is its own parent. Each step also
// points the entry at its grandparent, which shortens later lookups without changing the clusters.
static size_t prim_tess_root(size_t *parent, size_t i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

/* Edge ends of the OT_SAME faces of s, two per edgeuse, into ends (room
 * for 2 * count); returns the number written. */
static size_t prim_tess_collect(const struct shell *s, struct prim_tess_end *ends, size_t room)
{
    const struct faceuse *fu;
    size_t n = 0, loop = 0;

    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        const struct loopuse *lu;
        // A face also has an opposite use; taking just the OT_SAME one keeps its edges from being
        // entered twice.
        if (fu->orientation != OT_SAME)
            continue;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            const struct edgeuse *eu;
            if (*(const uint32_t *)lu->down_hd.forw != NMG_EDGEUSE_MAGIC)
                continue;
            loop++;
            KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
            {
                if (n + 2 > room)
                    return n;
                // The ends of an edgeuse go to an even index and the odd one after it, start
                // vertex first; the caller relies on this pairing.
                ends[n].loop = ends[n + 1].loop = loop;
                ends[n++].v = eu->vu_p->v_p;
                ends[n++].v = eu->eumate_p->vu_p->v_p;
            }
        }
    }
    return n;
}

// Counts edgeuses under the same filters as prim_tess_collect. The two must stay in step, because
// the caller sizes the array of ends from this count.
static size_t prim_tess_count(const struct shell *s)
{
    const struct faceuse *fu;
    size_t n = 0;

    KU_LIST_FOR(fu, const struct faceuse, &s->fu_hd)
    {
        const struct loopuse *lu;
        if (fu->orientation != OT_SAME)
            continue;
        KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
        {
            if (*(const uint32_t *)lu->down_hd.forw == NMG_EDGEUSE_MAGIC)
                n += ku_list_len(&lu->down_hd);
        }
    }
    return n;
}

int prim_tess_shell_fusable(const char *who, const struct shell *s, const struct kn_tol *tol)
{
    size_t n = prim_tess_count(s), m, i, j, *parent, *pairs;
    struct prim_tess_end *ends, *sorted;
    int ok = 1;

    if (n == 0)
        return 1;
    ends = (struct prim_tess_end *)ku_malloc(2 * n * sizeof(*ends), "prim_tess ends");
    m = prim_tess_collect(s, ends, 2 * n);
    sorted = (struct prim_tess_end *)ku_malloc(m * sizeof(*sorted), "prim_tess sorted ends");
    parent = (size_t *)ku_malloc(m * sizeof(*parent), "prim_tess clusters");
    for (i = 0; i < m; i++) {
        /* a vertex without coordinates, or with ones that are not finite
         * (the fuse takes NaN as near everything), cannot be fused */
        if (!ends[i].v->vg_p || !isfinite(ends[i].v->vg_p->coord[0]) ||
            !isfinite(ends[i].v->vg_p->coord[1]) || !isfinite(ends[i].v->vg_p->coord[2]))
            ok = 0;
        ends[i].x = ends[i].v->vg_p ? ends[i].v->vg_p->coord[0] : 0.0;
        ends[i].cluster = i;
        sorted[i] = ends[i];
        parent[i] = i;
    }
    ku_sort(sorted, m, sizeof(*sorted), prim_tess_end_cmp, NULL);
    /* ends within the distance tolerance fall into one cluster, as the
     * vertex fuse would join them */
    for (i = 0; i < m; i++)
        for (j = i + 1; j < m && sorted[j].x - sorted[i].x <= tol->dist; j++) {
            // Two points are never closer than their x gap, so the scan can stop at the first end
            // too far along x. Joining is transitive: with a tolerance of 0.5, ends at x 0, 0.4
            // and 0.8 on one line form a single cluster although the outer two are 0.8 apart.
            const fastf_t *a = sorted[i].v->vg_p ? sorted[i].v->vg_p->coord : NULL;
            const fastf_t *b = sorted[j].v->vg_p ? sorted[j].v->vg_p->coord : NULL;
            vect_t d;
            // Without coordinates an end can join just the other ends of its own vertex.
            if (sorted[i].v != sorted[j].v && (!a || !b))
                continue;
            if (a && b)
                KN_VSUB2(d, a, b);
            if (sorted[i].v == sorted[j].v || KN_MAGSQ(d) <= tol->dist_sq)
                parent[prim_tess_root(parent, sorted[i].cluster)] =
                    prim_tess_root(parent, sorted[j].cluster);
        }
    pairs = (size_t *)ku_malloc((m / 2 + 1) * 2 * sizeof(*pairs), "prim_tess pairs");
    for (i = 0; i + 1 < m; i += 2) {
        size_t a = prim_tess_root(parent, i), b = prim_tess_root(parent, i + 1);
        if (a == b)
            ok = 0; /* an edge fused into a point */
        pairs[i] = a < b ? a : b;
        pairs[i + 1] = a < b ? b : a;
    }
    /* every loop simple: no cluster met twice at its edgeuses' starts */
    for (i = 0; i + 1 < m && ok; i += 2) {
        // The key is the loop number and the cluster where the edgeuse starts. A simple loop
        // starts one edgeuse at each corner, so equal neighbours after sorting mean it passes a
        // cluster twice.
        pairs[i] = ends[i].loop;
        pairs[i + 1] = prim_tess_root(parent, i);
    }
    if (ok) {
        ku_sort(pairs, m / 2, 2 * sizeof(*pairs), prim_tess_pair_cmp, NULL);
        for (i = 0; i + 1 < m / 2 && ok; i++)
            ok = prim_tess_pair_cmp(&pairs[2 * i], &pairs[2 * (i + 1)], NULL) != 0;
    }
    for (i = 0; i + 1 < m && ok; i += 2) {
        size_t a = prim_tess_root(parent, i), b = prim_tess_root(parent, i + 1);
        // The smaller cluster goes first so that direction does not matter: edges from 7 to 3 and
        // from 3 to 7 both become (3, 7).
        pairs[i] = a < b ? a : b;
        pairs[i + 1] = a < b ? b : a;
    }
    if (ok) {
        ku_sort(pairs, m / 2, 2 * sizeof(*pairs), prim_tess_pair_cmp, NULL);
        // Two equal keys are the two faces of an ordinary edge, so the comparison reaches two
        // entries ahead: (1, 2), (1, 2), (1, 4) passes, while a third (1, 2) fails.
        for (i = 0; i + 2 < m / 2 && ok; i++)
            ok = prim_tess_pair_cmp(&pairs[2 * i], &pairs[2 * (i + 2)], NULL) != 0;
    }
    ku_free(pairs, "prim_tess pairs");
    ku_free(parent, "prim_tess clusters");
    ku_free(sorted, "prim_tess sorted ends");
    ku_free(ends, "prim_tess ends");
    if (!ok)
        ku_log("%s: faces meet in a point or more than two at an edge once vertices within "
               "tolerance are one\n",
               who);
    return ok;
}
