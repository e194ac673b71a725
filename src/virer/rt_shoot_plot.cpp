/*
 * rt_shoot_plot.cpp: the shooter's debug plot of one visited cell: the
 * padded model box, the cell and its solids, the stretch of the ray in
 * the cell and the segments waiting to be woven, one plot3 file per cell.
 *
 * Invariant: only written when the cell-walk trace bit asks for it; the
 * file counter is shared by every thread and numbers files uniquely.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "kn/plot.h"
#include "virer/rt_cut.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_walk.h"

/* Files written so far in this process. */
static int rt_shoot_plot_files = 0;

/* The point at distance t along the caller's ray. */
static void rt_shoot_plot_at(point_t out, const struct xray *rp, double t)
{
    for (int i = 0; i < 3; i++)
        out[i] = rp->r_pt[i] + t * rp->r_dir[i];
}

static void rt_shoot_plot_span(FILE *fp, const struct xray *rp, double from, double to)
{
    point_t a, b;
    rt_shoot_plot_at(a, rp, from);
    rt_shoot_plot_at(b, rp, to);
    kn_plot3_vmove(fp, a);
    kn_plot3_vcont(fp, b);
}

void rt_plot_walk_cell(const union cutter *cutp, const struct rt_shootray_status *ssp,
                       const struct seg *waiting, struct rt_i *rtip)
{
    const struct application *ap = ssp->ap;
    RT_CK_RTI(rtip);
    if (ap->a_guard1 || ap->a_guard2)
        ku_bomb("corrupt application struct");

    char name[64];
    snprintf(name, sizeof(name), "cell%d.plot3",
             __atomic_fetch_add(&rt_shoot_plot_files, 1, __ATOMIC_RELAXED));
    FILE *fp = fopen(name, "wb");
    if (!fp) {
        ku_log("%s: %s\n", name, strerror(errno));
        return;
    }
    kn_plot_color(fp, 0, 100, 0);
    kn_plot3_vspace(fp, rtip->rti_pad_min, rtip->rti_pad_max);
    kn_plot3_vbox(fp, rtip->rti_pad_min, rtip->rti_pad_max);

    kn_plot_color(fp, 80, 80, 250);
    if (cutp->cut_type != CUT_BOXNODE) {
        fclose(fp);
        ku_log("cut_type = %d\n", cutp->cut_type);
        ku_bomb("Unknown cut_type\n");
    }
    kn_plot3_vbox(fp, cutp->bn.box_min, cutp->bn.box_max);
    for (size_t k = cutp->bn.box_count; k-- > 0;)
        rt_plot_solid(fp, rtip, cutp->bn.box_solids[k], ap->a_resource);

    const struct xray *rp = &ap->a_ray;
    kn_plot_color(fp, 100, 255, 200);
    rt_shoot_plot_span(fp, rp, ssp->box_start, ssp->box_end);
    if (waiting->l.forw == &waiting->l) {
        kn_plot_color(fp, 255, 255, 0);
        rt_shoot_plot_span(fp, rp, ssp->model_start, ssp->box_start);
        rt_shoot_plot_span(fp, rp, ssp->box_end, ssp->model_end);
    } else {
        for (const struct ku_list *lp = waiting->l.forw; lp != &waiting->l; lp = lp->forw) {
            const struct seg *segp = (const struct seg *)lp;
            kn_plot_color(fp, 255, 0, 0);
            rt_shoot_plot_span(fp, rp, segp->seg_in.hit_dist, segp->seg_out.hit_dist);
        }
    }
    fclose(fp);
    ku_log("wrote %s\n", name);
}
