/*
 * mc_lattice.cpp: the marching-cubes walk over the lattice of a metaball's
 * box, one slab of cubes at a time, into an index mesh (mc_mesh.h).
 *
 * Invariant: lattice point (i, j, k) lies at lo + (i, j, k) side, computed
 * afresh each time, and is judged inside or out once; each lattice edge's
 * crossing is found once, by bisection from its low end, and kept by
 * index in the arrays of the two lattice planes bounding the slab (edges
 * along y and z, corners) or of the slab itself (edges along x), so the
 * up to four cubes around an edge name one vertex.  A crossing within
 * snap of a corner becomes the corner's vertex; then any two vertices
 * are one index or farther apart than the tolerance.
 */
#include "mc_mesh.h"

#include <math.h>
#include <string.h>

#include "kn/line.h"
#include "kn/tol.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/primitives/metaball.h"

#define MC_NONE (-1L)

namespace {

/* The state of one lattice plane x = i: inside flags, and the vertex
 * indices of its corners and of its edges along y and z (MC_NONE: not
 * made yet). */
struct mc_plane {
    unsigned char *in;
    long *corner, *yedge, *zedge;
};

/* A cube edge as a lattice edge: offset of its low end, and its axis. */
struct mc_ledge {
    int d[3];
    int axis;
};

struct mc_walk {
    const struct mc_grid *g;
    const struct rt_metaball_internal *mb;
    const struct kn_tol *tol;
    struct mc_mesh *mesh;
    long w;                /* lattice points a side: n + 1 */
    struct mc_plane pl[2]; /* pl[0] at x = i, pl[1] at x = i + 1 */
    long *xedge;           /* edges along x of the slab i .. i + 1 */
    int corner[8][3];      /* cube corner offsets */
    struct mc_ledge edge[12];
};

void plane_alloc(struct mc_plane *p, long cells)
{
    p->in = (unsigned char *)ku_malloc((size_t)cells, "mc plane inside");
    p->corner = (long *)ku_malloc((size_t)cells * sizeof(long), "mc plane corners");
    p->yedge = (long *)ku_malloc((size_t)cells * sizeof(long), "mc plane y edges");
    p->zedge = (long *)ku_malloc((size_t)cells * sizeof(long), "mc plane z edges");
}

void plane_free(struct mc_plane *p)
{
    ku_free(p->in, "mc plane inside");
    ku_free(p->corner, "mc plane corners");
    ku_free(p->yedge, "mc plane y edges");
    ku_free(p->zedge, "mc plane z edges");
}

/* Lattice point (i, j, k) into p. */
void lattice_point(point_t p, const struct mc_grid *g, long i, long j, long k)
{
    p[0] = g->lo[0] + (double)i * g->side;
    p[1] = g->lo[1] + (double)j * g->side;
    p[2] = g->lo[2] + (double)k * g->side;
}

/* Plane p made fresh for lattice plane x = i: every point judged, no
 * vertex made. */
void plane_fill(struct mc_walk *wk, struct mc_plane *p, long i)
{
    long j, k, w = wk->w;
    for (j = 0; j < w; j++) {
        for (k = 0; k < w; k++) {
            point_t at;
            lattice_point(at, wk->g, i, j, k);
            p->in[j * w + k] = (unsigned char)rt_metaball_point_inside(at, wk->mb);
        }
    }
    for (j = 0; j < w * w; j++)
        p->corner[j] = p->yedge[j] = p->zedge[j] = MC_NONE;
}

/* The cube's corners and edges as lattice offsets, from the cube itself. */
void walk_cube_frame(struct mc_walk *wk)
{
    static const point_t origin = { 0, 0, 0 };
    int c, e, a;
    for (c = 0; c < 8; c++) {
        point_t p;
        mc_corner(p, origin, 1.0, c);
        for (a = 0; a < 3; a++)
            wk->corner[c][a] = p[a] > 0.5;
    }
    for (e = 0; e < 12; e++) {
        const int *ca = wk->corner[mc_edge_corners[e][0]], *cb = wk->corner[mc_edge_corners[e][1]];
        for (a = 0; a < 3; a++) {
            wk->edge[e].d[a] = ca[a] < cb[a] ? ca[a] : cb[a];
            if (ca[a] != cb[a])
                wk->edge[e].axis = a;
        }
    }
}

/* The vertex of lattice corner (i + dx, j, k) (dx 0 or 1), made on first
 * use. */
long walk_corner(struct mc_walk *wk, long i, int dx, long j, long k)
{
    long *slot = &wk->pl[dx].corner[j * wk->w + k];
    if (*slot == MC_NONE) {
        point_t p;
        lattice_point(p, wk->g, i + dx, j, k);
        *slot = mc_mesh_vertex(wk->mesh, p);
    }
    return *slot;
}

/* The vertex of the crossing on cube (i, j, k)'s edge e, found on the
 * first of its cubes to ask. */
long walk_edge_vertex(struct mc_walk *wk, long i, long j, long k, int e)
{
    const struct mc_ledge *le = &wk->edge[e];
    int dx = le->d[0];
    long lj = j + le->d[1], lk = k + le->d[2], at = lj * wk->w + lk;
    long *slot = le->axis == 0   ? &wk->xedge[at]
                 : le->axis == 1 ? &wk->pl[dx].yedge[at]
                                 : &wk->pl[dx].zedge[at];
    if (*slot != MC_NONE)
        return *slot;
    point_t a, b, x;
    vect_t da, db;
    int hi[3] = { dx, 0, 0 };
    hi[le->axis] += 1;
    lattice_point(a, wk->g, i + dx, lj, lk);
    lattice_point(b, wk->g, i + hi[0], lj + (le->axis == 1), lk + (le->axis == 2));
    rt_metaball_find_crossing(&x, wk->mb, a, b, wk->g->side, wk->g->refine);
    KN_VSUB2(da, x, a);
    KN_VSUB2(db, x, b);
    if (KN_MAGNITUDE(da) <= wk->g->snap)
        *slot = walk_corner(wk, i, dx, lj, lk);
    else if (KN_MAGNITUDE(db) <= wk->g->snap)
        *slot = walk_corner(wk, i, hi[0], lj + (le->axis == 1), lk + (le->axis == 2));
    else
        *slot = mc_mesh_vertex(wk->mesh, x);
    return *slot;
}

/* The cube index of cube (i, j, k) from the planes' flags. */
int walk_index(const struct mc_walk *wk, long j, long k)
{
    int c, index = 0;
    for (c = 0; c < 8; c++) {
        const int *o = wk->corner[c];
        if (wk->pl[o[0]].in[(j + o[1]) * wk->w + k + o[2]])
            index |= 1 << c;
    }
    return index;
}

/* The triangles of cube (i, j, k) into the mesh: a triple naming one
 * vertex twice is dropped, one whose points are not distinct or are
 * collinear under the tolerance goes to the flats.  0, or
 * MC_TOO_MANY_TRIANGLES. */
int walk_cube(struct mc_walk *wk, long i, long j, long k)
{
    int index = walk_index(wk, j, k), t;
    if (index == 0 || index == 255)
        return 0;
    const int *row = mc_tri_row(index);
    long vx[12];
    int e;
    for (e = 0; e < 12; e++) {
        int a = mc_edge_corners[e][0], b = mc_edge_corners[e][1];
        vx[e] =
            ((index >> a) & 1) != ((index >> b) & 1) ? walk_edge_vertex(wk, i, j, k, e) : MC_NONE;
    }
    for (t = 0; row[t] >= 0; t += 3) {
        if (t / 3 >= MC_MAX_TRIANGLES) {
            ku_log("Whoa, too many triangles?\n");
            return MC_TOO_MANY_TRIANGLES;
        }
        long A = vx[row[t]], B = vx[row[t + 1]], C = vx[row[t + 2]];
        if (A == B || B == C || A == C)
            continue;
        const point_t *pt = wk->mesh->pt;
        int flat = !kn_3pnts_distinct(pt[A], pt[B], pt[C], wk->tol) ||
                   kn_3pnts_collinear(pt[A], pt[B], pt[C], wk->tol);
        mc_mesh_triangle(wk->mesh, A, C, B, flat);
    }
    return 0;
}

/* The cubes of slab i; 0 or MC_TOO_MANY_TRIANGLES. */
int walk_slab(struct mc_walk *wk, long i)
{
    long j, k, n = wk->g->n;
    for (j = 0; j < wk->w * wk->w; j++)
        wk->xedge[j] = MC_NONE;
    for (j = 0; j < n; j++)
        for (k = 0; k < n; k++)
            if (walk_cube(wk, i, j, k) != 0)
                return MC_TOO_MANY_TRIANGLES;
    return 0;
}

} // namespace

int mc_lattice_walk(struct mc_mesh *mesh, const struct mc_grid *g,
                    const struct rt_metaball_internal *mb, const struct kn_tol *tol)
{
    struct mc_walk wk;
    long i, cells;
    int ret = 0;

    memset(&wk, 0, sizeof(wk));
    wk.g = g;
    wk.mb = mb;
    wk.tol = tol;
    wk.mesh = mesh;
    wk.w = g->n + 1;
    cells = wk.w * wk.w;
    walk_cube_frame(&wk);
    plane_alloc(&wk.pl[0], cells);
    plane_alloc(&wk.pl[1], cells);
    wk.xedge = (long *)ku_malloc((size_t)cells * sizeof(long), "mc slab x edges");
    plane_fill(&wk, &wk.pl[0], 0);
    for (i = 0; i < g->n && ret == 0; i++) {
        plane_fill(&wk, &wk.pl[1], i + 1);
        ret = walk_slab(&wk, i);
        struct mc_plane t = wk.pl[0];
        wk.pl[0] = wk.pl[1];
        wk.pl[1] = t;
    }
    ku_free(wk.xedge, "mc slab x edges");
    plane_free(&wk.pl[0]);
    plane_free(&wk.pl[1]);
    return ret;
}
