/*
 * prim_import_arb.cpp: libFuzzer target for the stored bodies of the
 * cone, cylinder and eight-vertex polyhedron rows.  The first input byte
 * picks the row and the version; the rest is the body, read through the
 * row's import slot, described, measured, exported and, when the record
 * is accepted by preparation, shot with a few fixed rays.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz_shapes.h"
#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

namespace {

// Runs one stored body through the import slot of a chosen row and then exercises the decoded
// record. The entry point owns both the body copy and the record; it lends the record to
// storage_ops, then to ray_ops, and frees it afterwards. Results are discarded, so the slots are
// run for their behaviour and not for their answers.
int quiet(void *, const char *)
{
    return 0;
}

/* Storage-group slots of the imported record. */
void storage_ops(struct rt_db_internal *ip)
{
    // The row comes from the record itself, so the caller must set idb_meth first.
    const struct rt_functab *ftp = ip->idb_meth;
    struct ku_vls s = KU_VLS_INIT_ZERO;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    point_t mn, mx, c;
    fastf_t v = 0.0;

    ftp->ft_describe(&s, ip, 1, 1.0);
    ku_vls_free(&s);
    ftp->ft_bbox(ip, &mn, &mx, NULL);
    if (ftp->ft_volume)
        ftp->ft_volume(&v, ip);
    if (ftp->ft_surf_area)
        ftp->ft_surf_area(&v, ip);
    if (ftp->ft_centroid)
        ftp->ft_centroid(&c, ip);
    // The export is version 5 even for a record read as version 4, and its buffer is the caller's
    // to free on success.
    if (ftp->ft_export5(&ext, ip, 1.0, NULL, NULL) == 0)
        ku_free(ext.ext_buf, "fuzz ext");
}

/* Prepare and shoot rays along the three axes through the box centre. */
void ray_ops(struct rt_db_internal *ip, int id)
{
    struct soltab st;
    struct directory dir;
    struct resource res;
    struct application ap;
    struct seg head;
    int k;

    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.st_id = id;
    st.st_functab = &OBJ[id];
    memset(&dir, 0, sizeof(dir));
    dir.d_namep = const_cast<char *>("fuzz");
    st.st_dp = &dir;
    if (OBJ[id].ft_prep(&st, ip, NULL) != 0) {
        // A failed preparation may leave private data behind. It is freed through st_functab,
        // since preparation can switch the solid to another row.
        if (st.st_specific)
            st.st_functab->ft_free(&st);
        return;
    }
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 3, NULL);
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_resource = &res;
    ku_list_init(&head.l);
    for (k = 0; k < 3; k++) {
        struct xray r;
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        KN_VMOVE(r.r_pt, st.st_center);
        // Steps back along axis k only: a radius of 3 starts the ray 7 units before the centre,
        // and the added 1 keeps it off the centre when the radius is 0.
        r.r_pt[k] -= 2.0 * st.st_bradius + 1.0;
        r.r_dir[k] = 1.0;
        st.st_functab->ft_shot(&st, &r, &ap, &head);
        for (struct ku_list *lp = head.l.forw; lp != &head.l; lp = lp->forw) {
            struct seg *sp = (struct seg *)lp;
            struct hit_curvature cv;
            struct hit_uv uv;
            st.st_functab->ft_norm(&sp->seg_in, &st, &r);
            st.st_functab->ft_curve(&cv, &sp->seg_in, &st);
            st.st_functab->ft_uv(&ap, &st, &sp->seg_in, &uv);
        }
        // Emptied for the next axis, since all three shots append to the same head.
        while (!ku_list_is_empty(&head.l)) {
            struct ku_list *lp = head.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&res.re_seg, lp);
        }
    }
    st.st_functab->ft_free(&st);
    rt_clean_resource_complete(NULL, &res);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int ids[3] = { ID_TGC, ID_REC, ID_ARB8 };
    static int hooked = 0;
    struct ku_external ext;
    struct rt_db_internal in;
    int id, v4, r;

    if (!hooked) {
        ku_log_add_hook(quiet, NULL);
        hooked = 1;
    }
    if (size < 1)
        return 0;
    // The low seven bits pick the row and the top bit the version: 0x85 gives 5 % 3 = 2, the
    // polyhedron, as a version 4 record.
    id = ids[(data[0] & 0x7f) % 3];
    v4 = data[0] & 0x80;
    ext = (struct ku_external)KU_EXTERNAL_INIT_ZERO;
    // The copy is exactly as long as the body, so a memory checker can catch a read past its end.
    // An empty body still gets one byte, with its length kept at 0.
    ext.ext_buf = (uint8_t *)ku_malloc(size - 1 ? size - 1 : 1, "fuzz body");
    memcpy(ext.ext_buf, data + 1, size - 1);
    ext.ext_nbytes = size - 1;
    rt_db_internal_init(&in);
    r = v4 ? OBJ[id].ft_import4(&in, &ext, NULL, NULL, NULL)
           : OBJ[id].ft_import5(&in, &ext, NULL, NULL, NULL);
    if (r == 0) {
        // Must precede storage_ops, which calls through idb_meth.
        in.idb_type = id;
        in.idb_meth = &OBJ[id];
        storage_ops(&in);
        if (id == ID_ARB8)
            fuzz_tessellate(&in, id, NULL);
        ray_ops(&in, id);
        rt_db_free_internal(&in);
    }
    ku_free(ext.ext_buf, "fuzz body");
    return 0;
}
