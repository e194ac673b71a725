/*
 * vol_plot.cpp: the voxel volume's wireframe: for each axis, the faces
 * between voxel pairs that differ (one solid, one empty) are merged along
 * a second axis into strips, each drawn as one closed rectangle.
 *
 * Invariant: voxel (x, y, z) spans (x .. x+1, y .. y+1, z .. z+1) in
 * voxel units, as in the ray walk and the measures; each scan runs from
 * index -1 to the count, so every strip closes on the empty voxels
 * outside the grid.  Chunks come from rt_vlfree(); nothing else is
 * allocated.
 */
#include "virer/primitives/vol.h"

#include "ku/list.h"
#include "kn/vlist.h"
#include "virer/internal.h"
#include "virer/rtg.h"

void rt_vol_plate(const double a[3], const double b[3], const double c[3], const double d[3],
                  const mat_t mat, struct ku_list *vhead, const struct rt_vol_internal *vip)
{
    const double *pts[5] = { a, b, c, d, a };
    struct ku_list *vlfree = rt_vlfree();
    point_t local, p;
    int i;

    for (i = 0; i < 5; i++) {
        KU_CK_LIST_HEAD(vhead);
        KN_VSET(local, pts[i][0] * vip->cellsize[0], pts[i][1] * vip->cellsize[1],
                pts[i][2] * vip->cellsize[2]);
        KN_MAT4X3PNT(p, mat, local);
        kn_vlist_append(vhead, vlfree, p, i == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
    }
}

/* 1 when voxels p and p + step differ (exactly one solid). */
static int vol_plot_differ(const struct rt_vol_internal *vip, const unsigned char *grid,
                           const int64_t p[3], int axis)
{
    int64_t q[3] = { p[0], p[1], p[2] };

    q[axis]++;
    return !vol_on(vip, grid, p[0], p[1], p[2]) != !vol_on(vip, grid, q[0], q[1], q[2]);
}

/* The strips of faces between p and p + 1 along axis, run along axis run
 * over [-1, count]: each a rectangle from the strip's start to its end
 * (exclusive) across the face's third axis. */
static void vol_plot_line(struct ku_list *vhead, const struct rt_vol_internal *vip,
                          const unsigned char *grid, int64_t p[3], int axis, int run, int64_t count)
{
    int third = 3 - axis - run;
    int64_t i = -1, start;

    while (i <= count) {
        p[run] = i;
        if (!vol_plot_differ(vip, grid, p, axis)) {
            i++;
            continue;
        }
        start = i;
        do {
            p[run] = ++i;
        } while (i <= count && vol_plot_differ(vip, grid, p, axis));
        {
            double a[3], b[3], c[3], d[3];
            a[axis] = b[axis] = c[axis] = d[axis] = (double)(p[axis] + 1);
            a[run] = b[run] = (double)start;
            c[run] = d[run] = (double)i;
            a[third] = d[third] = (double)p[third];
            b[third] = c[third] = (double)(p[third] + 1);
            rt_vol_plate(a, b, c, d, vip->mat, vhead, vip);
        }
        i++;
    }
}

/* Every strip of the faces between neighbours along axis, run along run:
 * the other two indices over their full ranges [-1, count]. */
static void vol_plot_pass(struct ku_list *vhead, const struct rt_vol_internal *vip,
                          const unsigned char *grid, int axis, int run)
{
    const int64_t count[3] = { (int64_t)vip->w, (int64_t)vip->n, (int64_t)vip->d };
    int third = 3 - axis - run;
    int64_t p[3];

    for (p[third] = -1; p[third] <= count[third]; p[third]++)
        for (p[axis] = -1; p[axis] < count[axis]; p[axis]++)
            vol_plot_line(vhead, vip, grid, p, axis, run, count[run]);
}

int rt_vol_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_vol_internal *vip;
    const unsigned char *grid;

    (void)ttol;
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    vip = (const struct rt_vol_internal *)ip->idb_ptr;
    RT_CK_VOL(vip);
    grid = vol_grid(vip);
    if (!grid)
        return RT_VOL_PLOT_NO_GRID;
    /* x faces in strips along y, y faces along x, z faces along y */
    vol_plot_pass(vhead, vip, grid, 0, 1);
    vol_plot_pass(vhead, vip, grid, 1, 0);
    vol_plot_pass(vhead, vip, grid, 2, 1);
    return 0;
}
