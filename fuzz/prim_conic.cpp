/*
 * prim_conic.cpp: libFuzzer target for stored right parabolic and right
 * hyperbolic cylinder bodies, through their rows.  The first input byte
 * picks the row (bit 2: hyperbolic, else parabolic) and the form: even, a
 * version 5 body (bit 1: under a placement matrix); odd, a version 4
 * record (bit 1: the other byte order); bits 3 to 5 pick the wireframe
 * and tessellation tolerances.  A record that reads is described,
 * measured, drawn both ways, tessellated, prepared, shot by rays through
 * its box, and written again; the version 5 form must read back to the
 * same values.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"
#include "virer/view_info.h"
#include "voziva/nmg.h"

namespace {

// Puts one stored cylinder through the slots of its OBJ row. The entry point strips the selector
// byte and hands the rest to fuzz_one, which imports it once and lends that record to draw and
// then trace before exporting it. Both helpers discard the results they obtain, so the comparison
// after the read-back is the only check on values. fuzz_one owns the record and frees it last.
int quiet(void *, const char *)
{
    return 0;
}

// Moves the nodes from the front of head to the free list of rt_vlfree() for reuse. Each is
// unlinked first because it has a single pair of links. head ends up empty but valid, so draw can
// fill it again.
void release_vlist(struct ku_list *head)
{
    while (!ku_list_is_empty(head)) {
        struct ku_list *lp = head->forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
}

/* Describe, measure, draw the record both ways and tessellate it. */
void draw(const struct rt_functab *row, struct rt_db_internal *ip, int mode)
{
    struct ku_vls v;
    ku_vls_init(&v);
    row->ft_describe(&v, ip, 1, 1.0);
    ku_vls_free(&v);
    double vol, area;
    point_t cent, lo, hi;
    row->ft_volume(&vol, ip);
    row->ft_surf_area(&area, ip);
    row->ft_centroid(&cent, ip);
    row->ft_bbox(ip, &lo, &hi, NULL);

    static const double rels[4] = { 0.01, 1e-4, 1e-15, 0.5 };
    static const double norms[2] = { 0.0, 0.05 };
    struct kg_tess_tol ttol;
    ttol.magic = KG_TESS_TOL_MAGIC;
    ttol.abs = 0;
    // With mode 40 (binary 101000), bits 3 and 4 give index 1, so rel is 1e-4, and bit 5 gives a
    // norm of 0.05.
    ttol.rel = rels[(mode >> 3) & 3];
    ttol.norm = norms[(mode >> 5) & 1];
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct ku_list head;
    ku_list_init(&head);
    row->ft_plot(&head, ip, &ttol, &tol, NULL);
    release_vlist(&head);
    struct view_info info;
    info.vhead = &head;
    info.tol = tol;
    // Both spacings scale with the box found above: edges of 2, 3 and 5 give size 10, a sample
    // spacing of 0.5 and a curve gap of 1.
    double size = (hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]);
    info.sample_spacing = size / 20;
    info.curve_gap = size / 10;
    row->ft_adaptive_plot(&head, ip, &info);
    release_vlist(&head);
    struct model *m = nmg_mm();
    struct nmgregion *r = NULL;
    row->ft_tessellate(&r, m, ip, &ttol, &tol);
    // Killing the model also releases any region the tessellation left in it, so r needs no
    // release of its own.
    nmg_km(m);
}

/* Prepare the record and shoot rays across its box. */
void trace(const struct rt_functab *row, int id, struct rt_db_internal *ip)
{
    struct soltab st;
    struct directory dir;
    memset(&st, 0, sizeof(st));
    memset(&dir, 0, sizeof(dir));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.st_id = id;
    st.st_functab = row;
    dir.d_namep = const_cast<char *>("fuzz");
    st.st_dp = &dir;
    if (row->ft_prep(&st, ip, NULL) == 0) {
        struct resource res;
        memset(&res, 0, sizeof(res));
        rt_init_resource(&res, 2, NULL);
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_resource = &res;
        struct seg head;
        memset(&head, 0, sizeof(head));
        ku_list_init(&head.l);
        static const double dirs[4][3] = { { 0.6, 0, 0.8 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
        for (int k = 0; k < 4; k++) {
            struct xray ray;
            memset(&ray, 0, sizeof(ray));
            ray.magic = RT_RAY_MAGIC;
            KN_VMOVE(ray.r_dir, dirs[k]);
            // Preparation supplies the centre and radius, so this must follow it. The directions
            // are unit vectors: centre 0, radius 5 and direction (0.6, 0, 0.8) start the ray at
            // (-6, 0, -8).
            KN_VJOIN1(ray.r_pt, st.st_center, -2 * st.st_aradius, ray.r_dir);
            ap.a_ray = ray;
            row->ft_shot(&st, &ray, &ap, &head);
            for (struct ku_list *lp = head.l.forw; lp != &head.l; lp = lp->forw) {
                struct seg *sp = (struct seg *)lp;
                struct hit_curvature cv;
                struct hit_uv uv;
                row->ft_norm(&sp->seg_in, &st, &ray);
                row->ft_curve(&cv, &sp->seg_in, &st);
                row->ft_uv(&ap, &st, &sp->seg_in, &uv);
            }
            // head serves every ray, so it is emptied before the next shot; the segments go back
            // to res before res is cleaned below.
            while (!ku_list_is_empty(&head.l)) {
                struct ku_list *lp = head.l.forw;
                ku_list_dequeue(lp);
                ku_list_insert(&res.re_seg, lp);
            }
        }
        rt_clean_resource_complete(NULL, &res);
    }
    row->ft_free(&st);
}

void fuzz_one(const uint8_t *data, size_t size, int mode)
{
    int id = (mode & 4) ? ID_RHC : ID_RPC;
    const struct rt_functab *row = &OBJ[id];
    struct ku_external ext;
    KU_EXTERNAL_INIT(&ext);
    ext.ext_buf = const_cast<uint8_t *>(data);
    ext.ext_nbytes = size;
    struct db_i dbi;
    memset(&dbi, 0, sizeof(dbi));
    dbi.dbi_magic = RT_DBI_MAGIC;
    // The sign carries the byte order. Only the version 4 import is given this otherwise zeroed
    // database.
    dbi.dbi_version = (mode & 2) ? -4 : 4;
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    m[3] = 2.5;
    m[15] = 0.5;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    // Bit 1 has two meanings: mode 6 reads a hyperbolic version 5 body under the matrix, mode 7 a
    // hyperbolic version 4 record in the other byte order and without a matrix.
    int ret = (mode & 1) ? row->ft_import4(&in, &ext, NULL, &dbi, NULL)
                         : row->ft_import5(&in, &ext, (mode & 2) ? m : NULL, NULL, NULL);
    if (ret == 0) {
        draw(row, &in, mode);
        trace(row, id, &in);
        struct ku_external out;
        KU_EXTERNAL_INIT(&out);
        if (row->ft_export5(&out, &in, 1.0, NULL, NULL) == 0) {
            struct rt_db_internal back;
            rt_db_internal_init(&back);
            // The exported values already include the placement, so the read-back takes no matrix.
            // The comparison is bitwise over the whole internal structure, so 0.0 and -0.0 count
            // as different.
            if (row->ft_import5(&back, &out, NULL, NULL, NULL) != 0 ||
                memcmp(back.idb_ptr, in.idb_ptr, row->ft_internal_size) != 0)
                abort();
            rt_db_free_internal(&back);
            ku_free(out.ext_buf, "fuzz conic");
        }
    }
    // The pointer decides, not ret, so a record left behind by a failed import is freed too.
    if (in.idb_ptr)
        rt_db_free_internal(&in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int init = 0;
    if (!init) {
        ku_log_add_hook(quiet, NULL);
        init = 1;
    }
    if (size < 1)
        return 0;
    fuzz_one(data + 1, size - 1, data[0]);
    return 0;
}
