/*
 * fuzz_conic_ell.h: the body the elliptical paraboloid and hyperboloid
 * fuzz targets share.  The first input byte picks the form: bit 0 a
 * version 4 record (bit 1: of the other byte order), else a version 5
 * body (bit 1: under a placement matrix); bits 2 to 4 pick the wireframe
 * and tessellation tolerances.  A record that reads is described,
 * measured, boxed, drawn both ways, tessellated, prepared and shot, and
 * written and read back.
 *
 * Invariant: header-only and for the fuzz targets alone; every call leaves
 * nothing allocated behind.
 */
#ifndef FUZZ_CONIC_ELL_H
#define FUZZ_CONIC_ELL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/external.h"
#include "ku/list.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/view_info.h"
#include "voziva/nmg.h"
#include "fuzz_shapes.h"

static inline void fuzz_conic_ell_draw(struct rt_db_internal *ip, int id, int mode)
{
    const struct rt_functab *ftp = &OBJ[id];
    static const double rels[4] = { 0.01, 1e-3, 1e-9, 0.5 };
    static const double norms[2] = { 0.0, 0.05 };
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, rels[(mode >> 2) & 3], norms[(mode >> 4) & 1] };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct ku_list head;
    point_t lo, hi;

    ku_list_init(&head);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    ftp->ft_plot(&head, ip, &tt, &tol, NULL);
    fuzz_vlist_release(&head);
    struct view_info info;
    memset(&info, 0, sizeof(info));
    info.vhead = &head;
    info.tol = tol;
    double size = (hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]);
    info.sample_spacing = size / 20;
    info.curve_gap = size / 10;
    ftp->ft_adaptive_plot(&head, ip, &info);
    fuzz_vlist_release(&head);
    if (ftp->ft_tessellate) {
        /* 1e-3 may build a model of a quarter of a million faces: seconds
         * a run; the coarse and the refused tolerances stay */
        if (tt.rel == 1e-3)
            tt.rel = 0.05;
        struct model *m = nmg_mm();
        struct nmgregion *r = NULL;
        ftp->ft_tessellate(&r, m, ip, &tt, &tol);
        nmg_km(m);
    }
}

static inline void fuzz_conic_ell_use(struct rt_db_internal *ip, int id, int mode)
{
    const struct rt_functab *ftp = &OBJ[id];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    double area = 0, vol = 0;
    point_t cent;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ku_vls_free(&s);
    if (ftp->ft_volume)
        ftp->ft_volume(&vol, ip);
    ftp->ft_surf_area(&area, ip);
    ftp->ft_centroid(&cent, ip);
    fuzz_conic_ell_draw(ip, id, mode);
    fuzz_round_trip(ip, id, 5);
    fuzz_round_trip(ip, id, 4);
    fuzz_shoot(ip, id, FUZZ_SHOOT_CURVE | FUZZ_SHOOT_UV | FUZZ_SHOOT_INSIDE);
}

static inline void fuzz_conic_ell_one(const uint8_t *data, size_t size, int id)
{
    fuzz_quiet_log();
    if (size < 1)
        return;
    int mode = data[0];
    const struct rt_functab *ftp = &OBJ[id];
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data + 1);
    ext.ext_nbytes = size - 1;
    struct db_i dbi;
    memset(&dbi, 0, sizeof(dbi));
    dbi.dbi_magic = RT_DBI_MAGIC;
    dbi.dbi_version = (mode & 2) ? -4 : 4;
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    m[3] = 2.5;
    m[6] = 0.25;
    m[15] = 0.5;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    int ret = (mode & 1) ? ftp->ft_import4(&in, &ext, NULL, &dbi, NULL)
                         : ftp->ft_import5(&in, &ext, (mode & 2) ? m : NULL, NULL, NULL);
    if (ret == 0)
        fuzz_conic_ell_use(&in, id, mode);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
}

#endif /* FUZZ_CONIC_ELL_H */
