/*
 * prim_pipe.cpp: libFuzzer target for the stored forms of the pipe.  The
 * first input byte chooses the version and whether the next 128 bytes are
 * a placement matrix; the rest is the body.  Every record read is checked,
 * described, queried, measured, drawn both ways, exported and read back,
 * and prepared and shot by rays through its box.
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

namespace {

int quiet(void *, const char *)
{
    return 0;
}

void recycle(struct seg *head, struct resource *res)
{
    while (!ku_list_is_empty(&head->l)) {
        struct ku_list *lp = head->l.forw;
        ku_list_dequeue(lp);
        ku_list_insert(&res->re_seg, lp);
    }
}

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
    while (!ku_list_is_empty(&vhead)) {
        struct ku_list *lp = vhead.forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
}

void shoot(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_PIPE];
    struct soltab st;
    struct directory dir;
    struct resource res;
    struct application ap;
    struct seg head;

    memset(&st, 0, sizeof(st));
    memset(&dir, 0, sizeof(dir));
    dir.d_namep = const_cast<char *>("f");
    st.l.magic = RT_SOLTAB_MAGIC;
    st.st_id = ID_PIPE;
    st.st_functab = ftp;
    st.st_dp = &dir;
    if (ftp->ft_prep(&st, ip, NULL) != 0)
        return;
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 2, NULL);
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_resource = &res;
    ku_list_init(&head.l);
    for (int c = 0; c < 11; c++) {
        if (c < 8) { /* from each corner of the box through its centre */
            for (int k = 0; k < 3; k++)
                ap.a_ray.r_pt[k] = (c >> k & 1) ? st.st_max[k] + 1 : st.st_min[k] - 1;
            KN_VSUB2(ap.a_ray.r_dir, st.st_center, ap.a_ray.r_pt);
        } else { /* from the centre along each axis, starting inside */
            KN_VMOVE(ap.a_ray.r_pt, st.st_center);
            KN_VSET(ap.a_ray.r_dir, c == 8, c == 9, c == 10);
        }
        kn_vec_unitize(ap.a_ray.r_dir);
        if (ftp->ft_shot(&st, &ap.a_ray, &ap, &head) > 0) {
            struct seg *sp = (struct seg *)head.l.forw;
            struct hit_curvature cv;
            ftp->ft_norm(&sp->seg_in, &st, &ap.a_ray);
            ftp->ft_norm(&sp->seg_out, &st, &ap.a_ray);
            ftp->ft_curve(&cv, &sp->seg_in, &st);
        }
        recycle(&head, &res);
    }
    rt_clean_resource_complete(NULL, &res);
    ftp->ft_free(&st);
}

void use(struct rt_db_internal *ip, int version)
{
    const struct rt_functab *ftp = &OBJ[ID_PIPE];
    struct rt_pipe_internal *pip = (struct rt_pipe_internal *)ip->idb_ptr;
    struct ku_vls s = KU_VLS_INIT_ZERO;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    struct rt_db_internal back;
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
    rt_db_internal_init(&back);
    if ((version == 5 ? ftp->ft_export5(&ext, ip, 25.4, NULL, NULL)
                      : ftp->ft_export4(&ext, ip, 25.4, NULL, NULL)) == 0) {
        if ((version == 5 ? ftp->ft_import5(&back, &ext, NULL, NULL, NULL)
                          : ftp->ft_import4(&back, &ext, NULL, NULL, NULL)) == 0)
            rt_db_free_internal(&back);
        ku_free_external(&ext);
    }
    shoot(ip);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int hooked = 0;
    if (!hooked) {
        ku_log_add_hook(quiet, NULL);
        hooked = 1;
    }
    if (size < 1)
        return 0;
    int sel = data[0];
    int version = (sel & 1) ? 4 : 5;
    fastf_t mat[16];
    const fastf_t *matp = NULL;
    data++;
    size--;
    if ((sel & 2) && size >= sizeof(mat)) {
        memcpy(mat, data, sizeof(mat));
        matp = mat;
        data += sizeof(mat);
        size -= sizeof(mat);
    }
    /* a copy of exactly the body, so that a read past it is seen */
    uint8_t *body = new uint8_t[size ? size : 1];
    memcpy(body, data, size);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = body;
    ext.ext_nbytes = size;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    const struct rt_functab *ftp = &OBJ[ID_PIPE];
    int ret = version == 5 ? ftp->ft_import5(&in, &ext, matp, NULL, NULL)
                           : ftp->ft_import4(&in, &ext, matp, NULL, NULL);
    if (ret == 0) {
        use(&in, version);
        rt_db_free_internal(&in);
    }
    delete[] body;
    return 0;
}
