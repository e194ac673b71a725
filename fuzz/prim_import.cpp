/*
 * prim_import.cpp: libFuzzer target for the stored bodies of the shapes,
 * through their rows of OBJ.  Input byte 0 picks the row (modulo the
 * rows with an import slot), byte 1 the form: bit 0 a version 4 record
 * (else a version 5 body), bit 1 the other byte order, bit 2 a placement
 * matrix.  A body that decodes is described, written again and read back,
 * and when the row prepares it, one ray is shot and its hits are
 * evaluated.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

namespace {

int quiet(void *, const char *)
{
    return 0;
}

/* The type ids whose rows read stored geometry. */
std::vector<int> import_rows()
{
    std::vector<int> ids;
    for (int id = 1; id < ID_MAXIMUM; id++)
        if (OBJ[id].ft_import5 && OBJ[id].ft_internal_magic && id != ID_COMBINATION)
            ids.push_back(id);
    return ids;
}

/* Prepare ip on a solid of its own and shoot one ray through its centre. */
void shoot(struct rt_db_internal *ip, int id)
{
    const struct rt_functab *ftp = &OBJ[id];
    if (!ftp->ft_prep || !ftp->ft_shot)
        return;
    struct soltab st;
    struct directory dir;
    memset(&st, 0, sizeof(st));
    memset(&dir, 0, sizeof(dir));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.st_id = id;
    st.st_functab = ftp;
    dir.d_namep = const_cast<char *>("fuzz");
    st.st_dp = &dir;
    if (ftp->ft_prep(&st, ip, NULL) != 0) {
        if (st.st_specific && ftp->ft_free)
            ftp->ft_free(&st);
        return;
    }
    /* preparation may switch the solid to another row (an ellipsoid
     * with equal axes becomes a sphere) */
    ftp = st.st_functab;
    static struct resource res;
    if (res.re_magic != RT_RESOURCE_MAGIC)
        rt_init_resource(&res, 5, NULL);
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_AP_MAGIC;
    ap.a_resource = &res;
    struct xray ray;
    memset(&ray, 0, sizeof(ray));
    ray.magic = RT_RAY_MAGIC;
    KN_VSET(ray.r_dir, 0.267261241912424, 0.534522483824849, 0.801783725737273);
    KN_VJOIN1(ray.r_pt, st.st_center, -1000.0, ray.r_dir);
    struct seg head;
    memset(&head, 0, sizeof(head));
    ku_list_init(&head.l);
    ftp->ft_shot(&st, &ray, &ap, &head);
    while (!ku_list_is_empty(&head.l)) {
        struct seg *sp = (struct seg *)head.l.forw;
        for (struct hit *hp : { &sp->seg_in, &sp->seg_out }) {
            ftp->ft_norm(hp, &st, &ray);
            struct hit_curvature cv;
            struct hit_uv uv;
            if (ftp->ft_curve)
                ftp->ft_curve(&cv, hp, &st);
            if (ftp->ft_uv)
                ftp->ft_uv(&ap, &st, hp, &uv);
        }
        ku_list_dequeue(&sp->l);
        ku_list_insert(&res.re_seg, &sp->l);
    }
    ftp->ft_free(&st);
}

/* Describe, export and read back a record that decoded. */
void exercise(struct rt_db_internal *ip, int id, int v4, const struct db_i *dbip)
{
    const struct rt_functab *ftp = &OBJ[id];
    struct ku_vls v = KU_VLS_INIT_ZERO;
    if (ftp->ft_describe)
        ftp->ft_describe(&v, ip, 1, 1.0);
    ku_vls_free(&v);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    int (*exp)(struct ku_external *, const struct rt_db_internal *, double, const struct db_i *,
               struct resource *) = v4 ? ftp->ft_export4 : ftp->ft_export5;
    if (exp && exp(&ext, ip, 1.0, NULL, NULL) == 0) {
        struct rt_db_internal back;
        rt_db_internal_init(&back);
        int (*imp)(struct rt_db_internal *, const struct ku_external *, const fastf_t *,
                   const struct db_i *, struct resource *) = v4 ? ftp->ft_import4 : ftp->ft_import5;
        if (imp(&back, &ext, NULL, NULL, NULL) >= 0)
            rt_db_free_internal(&back);
        else if (back.idb_ptr)
            rt_db_free_internal(&back);
        ku_free_external(&ext);
    }
    (void)dbip;
    shoot(ip, id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<int> ids;
    if (ids.empty()) {
        ku_log_add_hook(quiet, NULL);
        ids = import_rows();
    }
    if (size < 2 || ids.empty())
        return 0;
    int id = ids[data[0] % ids.size()], mode = data[1];
    const struct rt_functab *ftp = &OBJ[id];
    int v4 = (mode & 1) && ftp->ft_import4;
    struct db_i dbi;
    memset((void *)&dbi, 0, sizeof(dbi));
    dbi.dbi_magic = RT_DBI_MAGIC;
    dbi.dbi_version = (mode & 2) ? -4 : (v4 ? 4 : 5);
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    m[3] = 2.5;
    m[15] = 0.5;
    /* the body is copied so that a read past its end is caught */
    std::vector<uint8_t> body(data + 2, data + size);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_nbytes = body.size();
    ext.ext_buf = body.empty() ? NULL : body.data();
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    int ret = v4 ? ftp->ft_import4(&in, &ext, (mode & 4) ? m : NULL, &dbi, NULL)
                 : ftp->ft_import5(&in, &ext, (mode & 4) ? m : NULL, &dbi, NULL);
    if (ret >= 0 && in.idb_ptr)
        exercise(&in, id, v4, &dbi);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
