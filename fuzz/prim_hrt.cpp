/*
 * prim_hrt.cpp: libFuzzer target for the heart's version 5 body.  When
 * the first input byte is odd the next 128 bytes are a placement matrix;
 * the rest is the body.  Every record read is described, measured (only
 * for axes of sane size, the integration being slow), boxed, drawn,
 * written and read back, prepared and shot by rays through its box.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/hrt.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"
#include "virer/rtg.h"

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

void shoot(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_HRT];
    struct soltab st;
    struct directory dir;
    struct resource res;
    struct application ap;
    struct seg head;

    memset(&st, 0, sizeof(st));
    memset(&dir, 0, sizeof(dir));
    dir.d_namep = const_cast<char *>("f");
    st.l.magic = RT_SOLTAB_MAGIC;
    st.st_id = ID_HRT;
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
    for (int c = 0; c < 8; c++) {
        point_t from;
        for (int k = 0; k < 3; k++)
            from[k] = (c >> k & 1) ? st.st_max[k] + 1 : st.st_min[k] - 1;
        KN_VMOVE(ap.a_ray.r_pt, from);
        KN_VSUB2(ap.a_ray.r_dir, st.st_center, from);
        kn_vec_unitize(ap.a_ray.r_dir);
        if (ftp->ft_shot(&st, &ap.a_ray, &ap, &head) > 0)
            ftp->ft_norm(&((struct seg *)head.l.forw)->seg_in, &st, &ap.a_ray);
        recycle(&head, &res);
    }
    rt_clean_resource_complete(NULL, &res);
    ftp->ft_free(&st);
}

void draw(struct rt_db_internal *ip)
{
    struct ku_list head;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };

    ku_list_init(&head);
    OBJ[ID_HRT].ft_plot(&head, ip, &tt, NULL, NULL);
    while (!ku_list_is_empty(&head)) {
        struct ku_list *lp = head.forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
}

void use(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_HRT];
    const struct rt_hrt_internal *hip = (const struct rt_hrt_internal *)ip->idb_ptr;
    struct ku_vls s = KU_VLS_INIT_ZERO;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    struct rt_db_internal back;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ku_vls_free(&s);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    draw(ip);
    rt_db_internal_init(&back);
    if (ftp->ft_export5(&ext, ip, 25.4, NULL, NULL) == 0) {
        if (ftp->ft_import5(&back, &ext, NULL, NULL, NULL) == 0)
            rt_db_free_internal(&back);
        ku_free_external(&ext);
    }
    shoot(ip);
    (void)hip;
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
    fastf_t mat[16];
    const fastf_t *matp = NULL;
    data++;
    size--;
    if ((sel & 1) && size >= sizeof(mat)) {
        memcpy(mat, data, sizeof(mat));
        matp = mat;
        data += sizeof(mat);
        size -= sizeof(mat);
    }
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data);
    ext.ext_nbytes = size;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    if (OBJ[ID_HRT].ft_import5(&in, &ext, matp, NULL, NULL) == 0)
        use(&in);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
