/*
 * ebm_plot.cpp: the extruded bitmap's wireframe: along every vertical and
 * horizontal grid line, each run of cell pairs that differ in emptiness
 * becomes one wall, drawn as a closed rectangle from z = 0 to z = d.
 *
 * Invariant: each line is walked one cell past the grid into the zero
 * border, so every wall closes before its line ends.
 */
#include "virer/primitives/ebm_plot.h"

#include "ku/list.h"
#include "kn/vlist.h"
#include "virer/internal.h"
#include "virer/primitives/ebm.h"
#include "virer/rtg.h"

void rt_ebm_plate(int x1, int y1, int x2, int y2, double d, const mat_t mat, struct ku_list *vhead)
{
    const double loc[5][3] = {
        { (double)x1, (double)y1, 0.0 }, { (double)x1, (double)y1, d },
        { (double)x2, (double)y2, d },   { (double)x2, (double)y2, 0.0 },
        { (double)x1, (double)y1, 0.0 },
    };
    struct ku_list *vlfree = rt_vlfree();
    point_t p;
    int i;

    for (i = 0; i < 5; i++) {
        KU_CK_LIST_HEAD(vhead);
        KN_MAT4X3PNT(p, mat, loc[i]);
        kn_vlist_append(vhead, vlfree, p, i == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
    }
}

/* The walls on vertical grid line x. */
static void ebm_plot_vertical(struct ku_list *vhead, const struct rt_ebm_internal *eip,
                              const unsigned char *grid, int x)
{
    int y, y0 = 0, open = 0, n = (int)eip->n;

    for (y = 0; y <= n; y++) {
        int differ = !ebm_cell(grid, eip->w, x - 1, y) != !ebm_cell(grid, eip->w, x, y);

        if (differ && !open) {
            y0 = y;
            open = 1;
        } else if (!differ && open) {
            rt_ebm_plate(x, y0, x, y, eip->d, eip->mat, vhead);
            open = 0;
        }
    }
}

/* The walls on horizontal grid line y. */
static void ebm_plot_horizontal(struct ku_list *vhead, const struct rt_ebm_internal *eip,
                                const unsigned char *grid, int y)
{
    int x, x0 = 0, open = 0, w = (int)eip->w;

    for (x = 0; x <= w; x++) {
        int differ = !ebm_cell(grid, eip->w, x, y - 1) != !ebm_cell(grid, eip->w, x, y);

        if (differ && !open) {
            x0 = x;
            open = 1;
        } else if (!differ && open) {
            rt_ebm_plate(x0, y, x, y, eip->d, eip->mat, vhead);
            open = 0;
        }
    }
}

int rt_ebm_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_ebm_internal *eip;
    const unsigned char *grid;
    int i;

    (void)ttol;
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    eip = (const struct rt_ebm_internal *)ip->idb_ptr;
    RT_CK_EBM(eip);
    grid = ebm_grid(eip);
    if (!grid)
        return RT_EBM_NO_GRID;
    for (i = 0; i <= (int)eip->w; i++)
        ebm_plot_vertical(vhead, eip, grid, i);
    for (i = 0; i <= (int)eip->n; i++)
        ebm_plot_horizontal(vhead, eip, grid, i);
    return 0;
}
