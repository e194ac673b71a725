/*
 * mc_mesh.cpp: the marching-cubes index mesh (mc_mesh.h): its growing
 * arrays, the mending of flat triangles, and the shell built from it.
 *
 * Invariant: the shell gets one NMG vertex per index, made by the first
 * face that uses it, and each face's edges join the free edge of a
 * neighbour between the same two vertices as the face is made, so the
 * closed index mesh becomes a closed shell without any fuse by distance.
 */
#include "mc_mesh.h"

#include <stdlib.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/sem.h"
#include "ku/sort.h"
#include "kn/tol.h"
#include "virer/resource.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_plane.h"

/* Most vertices of one face: a triangle with a vertex put into each edge. */
#define MC_MAX_FACE_VERTS 6

void mc_mesh_init(struct mc_mesh *mesh)
{
    memset(mesh, 0, sizeof(*mesh));
}

void mc_mesh_free(struct mc_mesh *mesh)
{
    if (mesh->pt)
        ku_free(mesh->pt, "mc mesh points");
    if (mesh->tri)
        ku_free(mesh->tri, "mc mesh triangles");
    if (mesh->flat)
        ku_free(mesh->flat, "mc mesh flats");
    mc_mesh_init(mesh);
}

/* Room for one more element of size bytes in *arr (count n, capacity
 * *cap), doubling. */
static void mesh_grow(void **arr, long n, long *cap, size_t size, const char *label)
{
    if (n < *cap)
        return;
    *cap = *cap ? 2 * *cap : 1024;
    *arr = ku_realloc(*arr, (size_t)*cap * size, label);
}

long mc_mesh_vertex(struct mc_mesh *mesh, const point_t p)
{
    mesh_grow((void **)&mesh->pt, mesh->npt, &mesh->cap_pt, sizeof(point_t), "mc mesh points");
    KN_VMOVE(mesh->pt[mesh->npt], p);
    return mesh->npt++;
}

void mc_mesh_triangle(struct mc_mesh *mesh, long a, long b, long c, int flat)
{
    struct mc_tri *t;
    if (flat) {
        mesh_grow((void **)&mesh->flat, mesh->nflat, &mesh->cap_flat, sizeof(struct mc_tri),
                  "mc mesh flats");
        t = &mesh->flat[mesh->nflat++];
    } else {
        mesh_grow((void **)&mesh->tri, mesh->ntri, &mesh->cap_tri, sizeof(struct mc_tri),
                  "mc mesh triangles");
        t = &mesh->tri[mesh->ntri++];
    }
    t->v[0] = a;
    t->v[1] = b;
    t->v[2] = c;
    t->ins[0] = t->ins[1] = t->ins[2] = -1;
}

/* ---- Mending flats ---- */

/* A directed edge a -> b wanted by flat f (its long side run backwards),
 * and where it was found: triangle tri's edge e (hits counts them). */
struct mend_want {
    long a, b;
    long f;
    long tri;
    int e, hits;
    int mirror; /* a flat runs a -> b too */
};

static int mend_cmp(const void *x, const void *y, void *ctx)
{
    const struct mend_want *p = (const struct mend_want *)x, *q = (const struct mend_want *)y;
    (void)ctx;
    if (p->a != q->a)
        return p->a < q->a ? -1 : 1;
    if (p->b != q->b)
        return p->b < q->b ? -1 : 1;
    return 0;
}

/* The wanted edge a -> b in the sorted table, or null. */
static struct mend_want *mend_find(struct mend_want *w, long n, long a, long b)
{
    long lo = 0, hi = n;
    while (lo < hi) {
        long mid = lo + (hi - lo) / 2;
        if (w[mid].a < a || (w[mid].a == a && w[mid].b < b))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < n && w[lo].a == a && w[lo].b == b ? &w[lo] : NULL;
}

/* The corner of flat t opposite its longest side: the vertex lying
 * between the other two. */
static int mend_middle(const struct mc_mesh *mesh, const struct mc_tri *t)
{
    int best = 0, c;
    double longest = -1;
    for (c = 0; c < 3; c++) {
        vect_t d;
        KN_VSUB2(d, mesh->pt[t->v[(c + 1) % 3]], mesh->pt[t->v[(c + 2) % 3]]);
        if (KN_MAGSQ(d) > longest) {
            longest = KN_MAGSQ(d);
            best = c;
        }
    }
    return best;
}

/* Looks up every edge of the triangles and flats in the wanted table. */
static void mend_scan(const struct mc_mesh *mesh, struct mend_want *w, long n)
{
    long t;
    int e;
    for (t = 0; t < mesh->ntri; t++) {
        const struct mc_tri *tr = &mesh->tri[t];
        for (e = 0; e < 3; e++) {
            struct mend_want *h = mend_find(w, n, tr->v[e], tr->v[(e + 1) % 3]);
            if (h) {
                h->tri = t;
                h->e = e;
                h->hits++;
            }
        }
    }
    for (t = 0; t < mesh->nflat; t++) {
        const struct mc_tri *tr = &mesh->flat[t];
        for (e = 0; e < 3; e++) {
            struct mend_want *h = mend_find(w, n, tr->v[e], tr->v[(e + 1) % 3]);
            if (h)
                h->mirror++;
        }
    }
}

/* 1 when flats f and g use the same three vertices. */
static int mend_same_corners(const struct mc_tri *f, const struct mc_tri *g)
{
    int c, k, found = 0;
    for (c = 0; c < 3; c++)
        for (k = 0; k < 3; k++)
            found += f->v[c] == g->v[k];
    return found == 3;
}

/* The flat of w mended into its triangle edge; 0, or -1 when it cannot. */
static int mend_one(struct mc_mesh *mesh, const struct mend_want *w, long m)
{
    struct mc_tri *tr = &mesh->tri[w->tri];
    int c;
    if (w->hits != 1 || w->mirror != 0 || tr->ins[w->e] != -1)
        return -1;
    for (c = 0; c < 3; c++)
        if (tr->v[c] == m)
            return -1;
    tr->ins[w->e] = m;
    return 0;
}

void mc_mesh_mend(struct mc_mesh *mesh)
{
    struct mend_want *w;
    long f, n = mesh->nflat;

    if (n == 0)
        return;
    w = (struct mend_want *)ku_calloc((size_t)n, sizeof(*w), "mc mend wants");
    for (f = 0; f < n; f++) {
        const struct mc_tri *t = &mesh->flat[f];
        int mid = mend_middle(mesh, t);
        /* the flat's long side runs x -> y; its neighbour runs y -> x */
        w[f].a = t->v[(mid + 2) % 3];
        w[f].b = t->v[(mid + 1) % 3];
        w[f].f = f;
        w[f].tri = -1;
    }
    ku_sort(w, (size_t)n, sizeof(*w), mend_cmp, NULL);
    for (f = 0; f + 1 < n; f++)
        if (mend_cmp(&w[f], &w[f + 1], NULL) == 0)
            mesh->unmended = 1; /* two flats on one side: no single neighbour */
    if (!mesh->unmended) {
        mend_scan(mesh, w, n);
        for (f = 0; f < n && !mesh->unmended; f++) {
            const struct mc_tri *t = &mesh->flat[w[f].f];
            long m = t->v[mend_middle(mesh, t)];
            if (w[f].mirror == 1) {
                /* its mirror runs y -> x: the two cancel, whatever else
                 * runs along the side */
                struct mend_want *back = mend_find(w, n, w[f].b, w[f].a);
                if (back && back->mirror == 1 && mend_same_corners(t, &mesh->flat[back->f])) {
                    mesh->mended++;
                    continue;
                }
            }
            if (mend_one(mesh, &w[f], m) != 0)
                mesh->unmended = 1;
            else
                mesh->mended++;
        }
    }
    ku_free(w, "mc mend wants");
}

/* ---- The shell ---- */

/* The face of triangle t's vertices with those put into its edges, into
 * out; their count. */
static int build_loop(const struct mc_tri *t, long out[MC_MAX_FACE_VERTS])
{
    int c, n = 0;
    for (c = 0; c < 3; c++) {
        out[n++] = t->v[c];
        if (t->ins[c] >= 0)
            out[n++] = t->ins[c];
    }
    return n;
}

/* Face of triangle t in s over the shared vertex slots vx; 1 made, 0
 * killed for a face without geometry. */
static int build_face(struct shell *s, const struct mc_mesh *mesh, const struct mc_tri *t,
                      struct vertex **vx, const struct kn_tol *tol)
{
    long loop[MC_MAX_FACE_VERTS];
    struct vertex **vp[MC_MAX_FACE_VERTS];
    int fresh[MC_MAX_FACE_VERTS];
    int n = build_loop(t, loop), c, made = 1;
    struct faceuse *fu;

    for (c = 0; c < n; c++) {
        vp[c] = &vx[loop[c]];
        fresh[c] = vx[loop[c]] == NULL;
    }
    ku_semaphore_acquire((unsigned)RT_SEM_WORKER);
    fu = nmg_cmface(s, vp, n);
    for (c = 0; c < n; c++)
        if (fresh[c])
            nmg_vertex_gv(vx[loop[c]], mesh->pt[loop[c]]);
    if (nmg_calc_face_g(fu, rt_vlfree()) != 0) {
        ku_log("Face calc failed\n");
        nmg_kfu(fu);
        /* vertices only this face used went with it */
        for (c = 0; c < n; c++)
            if (fresh[c])
                vx[loop[c]] = NULL;
        made = 0;
    } else if (n == 3 && nmg_fu_planeeqn(fu, tol) < 0) {
        /* a mended face keeps the plane fitted to all its vertices: its
         * put-in vertex lies within the tolerance of the edge it went
         * into, not on the plane of three of its corners.  The table's
         * order A, B, C is the face's first, third, second. */
        const fastf_t *A = mesh->pt[t->v[0]], *B = mesh->pt[t->v[2]], *C = mesh->pt[t->v[1]];
        vect_t ab, ac, bc;
        KN_VSUB2(ab, A, B);
        KN_VSUB2(ac, A, C);
        KN_VSUB2(bc, B, C);
        ku_log("Tiny triangle! <%g %g %g> <%g %g %g> <%g %g %g> (%g %g %g)\n", A[0], A[1], A[2],
               B[0], B[1], B[2], C[0], C[1], C[2], KN_MAGNITUDE(ab), KN_MAGNITUDE(ac),
               KN_MAGNITUDE(bc));
    }
    ku_semaphore_release((unsigned)RT_SEM_WORKER);
    return made;
}

int mc_mesh_build(struct shell *s, const struct mc_mesh *mesh, const struct kn_tol *tol)
{
    struct vertex **vx;
    long t;
    int made = 0;

    if (mesh->ntri == 0)
        return 0;
    vx = (struct vertex **)ku_calloc((size_t)mesh->npt, sizeof(*vx), "mc mesh vertices");
    for (t = 0; t < mesh->ntri; t++)
        made += build_face(s, mesh, &mesh->tri[t], vx, tol);
    ku_free(vx, "mc mesh vertices");
    return made;
}
