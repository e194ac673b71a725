/*
 * fuzz_shapes.h: what the shape fuzz targets share: a silent log, giving
 * segments and vector-list chunks back, and preparing a record as a solid
 * of its row and shooting rays from the corners of its box through its
 * centre (and, when asked, from the centre along each axis), asking for
 * the hits' normals, curvature and surface parameters; and clearing the
 * debug plot files a traced input leaves in the working directory.
 *
 * Invariant: header-only and for the fuzz targets alone; every call leaves
 * nothing allocated behind.
 */
#ifndef FUZZ_SHAPES_H
#define FUZZ_SHAPES_H

#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"

/* Removes the debug plot files ("*.plot3") a traced input wrote into the
 * working directory, so that a long run does not fill the scratch disk. */
static inline void fuzz_remove_plot_files(void)
{
    DIR *d = opendir(".");
    if (!d)
        return;
    static const char ext[] = ".plot3";
    const size_t n = sizeof ext - 1;
    for (struct dirent *e = readdir(d); e; e = readdir(d)) {
        size_t len = strlen(e->d_name);
        if (len > n && memcmp(e->d_name + len - n, ext, n) == 0)
            unlink(e->d_name);
    }
    closedir(d);
}

/* What fuzz_shoot asks of each hit besides its normals. */
#define FUZZ_SHOOT_CURVE  0x1
#define FUZZ_SHOOT_UV     0x2
#define FUZZ_SHOOT_INSIDE 0x4 /* three more rays from the centre, one per axis */

static inline int fuzz_quiet_hook(void *, const char *)
{
    return 0;
}

/* The log silenced once per process. */
static inline void fuzz_quiet_log(void)
{
    static int hooked = 0;
    if (!hooked) {
        ku_log_add_hook(fuzz_quiet_hook, NULL);
        hooked = 1;
    }
}

static inline void fuzz_recycle(struct seg *head, struct resource *res)
{
    while (!ku_list_is_empty(&head->l)) {
        struct ku_list *lp = head->l.forw;
        ku_list_dequeue(lp);
        ku_list_insert(&res->re_seg, lp);
    }
}

/* Every chunk of the vector list at head back to the free list. */
static inline void fuzz_vlist_release(struct ku_list *head)
{
    while (!ku_list_is_empty(head)) {
        struct ku_list *lp = head->forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
}

/* A shape target's input: a selector byte, then, when the selector has the
 * matrix bit and enough bytes remain, a 128-byte placement matrix, then the
 * body.  The body ends where the input does, so a read past it is caught. */
struct fuzz_input {
    int sel;
    fastf_t mat[16];
    const fastf_t *matp;
    struct ku_external ext;
};

/* in cut from data; 0 when data holds no selector byte, else 1. */
static inline int fuzz_split(struct fuzz_input *in, const uint8_t *data, size_t size, int matrix_bit)
{
    if (size < 1)
        return 0;
    in->sel = data[0];
    in->matp = NULL;
    data++;
    size--;
    if ((in->sel & matrix_bit) && size >= sizeof(in->mat)) {
        memcpy(in->mat, data, sizeof(in->mat));
        in->matp = in->mat;
        data += sizeof(in->mat);
        size -= sizeof(in->mat);
    }
    in->ext = (struct ku_external)KU_EXTERNAL_INIT_ZERO;
    in->ext.ext_buf = const_cast<uint8_t *>(data);
    in->ext.ext_nbytes = size;
    return 1;
}

/* The body of in read into ip through row id's import slot of version (4 or
 * 5); the slot's result.  ip must have been initialised. */
static inline int fuzz_import(struct rt_db_internal *ip, const struct fuzz_input *in, int id,
                              int version, const struct db_i *dbip)
{
    const struct rt_functab *ftp = &OBJ[id];
    return version == 4 ? ftp->ft_import4(ip, &in->ext, in->matp, dbip, NULL)
                        : ftp->ft_import5(ip, &in->ext, in->matp, dbip, NULL);
}

/* ip written through row id's export slot of version (4 or 5), scaled by
 * 25.4, and the bytes read back. */
static inline void fuzz_round_trip(const struct rt_db_internal *ip, int id, int version)
{
    const struct rt_functab *ftp = &OBJ[id];
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    struct rt_db_internal back;

    rt_db_internal_init(&back);
    if ((version == 5 ? ftp->ft_export5(&ext, ip, 25.4, NULL, NULL)
                      : ftp->ft_export4(&ext, ip, 25.4, NULL, NULL)) != 0)
        return;
    if ((version == 5 ? ftp->ft_import5(&back, &ext, NULL, NULL, NULL)
                      : ftp->ft_import4(&back, &ext, NULL, NULL, NULL)) == 0)
        rt_db_free_internal(&back);
    ku_free_external(&ext);
}

/* Row id's tessellation of ip in a model of its own, freed again; ttol NULL
 * asks for a relative tolerance of 0.01. */
static inline void fuzz_tessellate(struct rt_db_internal *ip, int id, const struct kg_tess_tol *ttol)
{
    const struct kg_tess_tol rel = { KG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0 };
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct model *m = nmg_mm();
    struct nmgregion *r = NULL;

    (void)OBJ[id].ft_tessellate(&r, m, ip, ttol ? ttol : &rel, &tol);
    nmg_km(m);
}

/* ip prepared as a solid of row id and shot as the flags ask. */
static inline void fuzz_shoot(struct rt_db_internal *ip, int id, int flags)
{
    const struct rt_functab *ftp = &OBJ[id];
    struct soltab st;
    struct directory dir;
    struct resource res;
    struct application ap;
    struct seg head;
    int nrays = (flags & FUZZ_SHOOT_INSIDE) ? 11 : 8;

    if (!ftp->ft_prep)
        return;
    memset(&st, 0, sizeof(st));
    memset(&dir, 0, sizeof(dir));
    dir.d_namep = const_cast<char *>("f");
    st.l.magic = RT_SOLTAB_MAGIC;
    st.st_id = id;
    st.st_functab = ftp;
    st.st_dp = &dir;
    if (ftp->ft_prep(&st, ip, NULL) != 0) {
        if (st.st_specific && ftp->ft_free)
            ftp->ft_free(&st);
        return;
    }
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 2, NULL);
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_ray.magic = RT_RAY_MAGIC; /* normal slots that check the ray need it */
    ap.a_resource = &res;
    ku_list_init(&head.l);
    for (int c = 0; c < nrays; c++) {
        if (c < 8) {
            for (int k = 0; k < 3; k++)
                ap.a_ray.r_pt[k] = (c >> k & 1) ? st.st_max[k] + 1 : st.st_min[k] - 1;
            KN_VSUB2(ap.a_ray.r_dir, st.st_center, ap.a_ray.r_pt);
        } else {
            KN_VMOVE(ap.a_ray.r_pt, st.st_center);
            KN_VSET(ap.a_ray.r_dir, c == 8, c == 9, c == 10);
        }
        kn_vec_unitize(ap.a_ray.r_dir);
        if (ftp->ft_shot(&st, &ap.a_ray, &ap, &head) > 0) {
            struct seg *sp = (struct seg *)head.l.forw;
            struct hit_curvature cv;
            struct hit_uv uv;
            ftp->ft_norm(&sp->seg_in, &st, &ap.a_ray);
            ftp->ft_norm(&sp->seg_out, &st, &ap.a_ray);
            if ((flags & FUZZ_SHOOT_CURVE) && ftp->ft_curve)
                ftp->ft_curve(&cv, &sp->seg_in, &st);
            if ((flags & FUZZ_SHOOT_UV) && ftp->ft_uv)
                ftp->ft_uv(&ap, &st, &sp->seg_in, &uv);
        }
        fuzz_recycle(&head, &res);
    }
    rt_clean_resource_complete(NULL, &res);
    if (st.st_specific && ftp->ft_free)
        ftp->ft_free(&st);
}

#endif /* FUZZ_SHAPES_H */
