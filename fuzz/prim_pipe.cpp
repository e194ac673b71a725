/*
 * prim_pipe.cpp: libFuzzer target for the stored forms of the pipe.  The
 * first input byte chooses the version and whether the next 128 bytes are
 * a placement matrix; the rest is the body.  Every record read is checked,
 * described, queried, measured, drawn both ways, tessellated, exported and
 * read back, and prepared and shot by rays through its box.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/vls.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/pipe.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"
#include "virer/view_info.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "voziva/nmg.h"
#include "fuzz_shapes.h"

namespace {


/* The largest finite magnitude among the values of the points, so that
 * the adaptive plot is asked for a bounded number of pieces. */
double largest(const struct rt_pipe_internal *pip)
{
    double m = 0;
    for (const struct ku_list *lp = pip->pipe_segs_head.forw; lp != &pip->pipe_segs_head;
         lp = lp->forw) {
        const struct wdb_pipe_pnt *pp = (const struct wdb_pipe_pnt *)lp;
        const double v[6] = { pp->position[0],    pp->position[1],    pp->position[2],
                              pp->inner_diameter, pp->outer_diameter, pp->bend_radius };
        for (double x : v)
            if (isfinite(x) && fabs(x) > m)
                m = fabs(x);
    }
    return m > 0 ? m : 1;
}

void plots(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_PIPE];
    struct ku_list vhead;
    struct view_info info;

    ku_list_init(&vhead);
    ftp->ft_plot(&vhead, ip, NULL, NULL, NULL);
    memset(&info, 0, sizeof(info));
    info.vhead = &vhead;
    info.sample_spacing = info.curve_gap =
        largest((const struct rt_pipe_internal *)ip->idb_ptr) / 8;
    ftp->ft_adaptive_plot(&vhead, ip, &info);
    fuzz_vlist_release(&vhead);
}


/* The tessellation in a model of its own; a normal tolerance keeps the
 * rings and bend steps few whatever the record's sizes. */
void tessellate(struct rt_db_internal *ip)
{
    const struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0.0, 0.0, 0.3 };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct model *m = nmg_mm();
    struct nmgregion *r = NULL;
    (void)OBJ[ID_PIPE].ft_tessellate(&r, m, ip, &ttol, &tol);
    nmg_km(m);
}

void use(struct rt_db_internal *ip, int version)
{
    const struct rt_functab *ftp = &OBJ[ID_PIPE];
    struct rt_pipe_internal *pip = (struct rt_pipe_internal *)ip->idb_ptr;
    struct ku_vls s = KU_VLS_INIT_ZERO;
    fastf_t m;
    point_t lo, hi;

    (void)rt_pipe_check(&pip->pipe_segs_head);
    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ftp->ft_get(&s, ip, NULL);
    ftp->ft_get(&s, ip, "N");
    ftp->ft_get(&s, ip, "P1");
    ku_vls_free(&s);
    ftp->ft_volume(&m, ip);
    ftp->ft_surf_area(&m, ip);
    ftp->ft_centroid(&lo, ip);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    plots(ip);
    tessellate(ip);
    fuzz_round_trip(ip, ID_PIPE, version);
    fuzz_shoot(ip, ID_PIPE, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_INSIDE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct fuzz_input fi;
    struct rt_db_internal in;

    fuzz_quiet_log();
    if (!fuzz_split(&fi, data, size, 2))
        return 0;
    int version = (fi.sel & 1) ? 4 : 5;
    rt_db_internal_init(&in);
    if (fuzz_import(&in, &fi, ID_PIPE, version, NULL) == 0)
        use(&in, version);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
