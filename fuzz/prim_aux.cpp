/*
 * prim_aux.cpp: libFuzzer target for the stored forms of the objects
 * without volume: script, datum set, point cloud and joint.  The first
 * input byte chooses the row and whether the next 128 bytes are a
 * placement matrix; the rest is the body.  Every record read is described,
 * drawn, bounded, prepared, exported and read back.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/external.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/vlist.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/rt_tree.h"

namespace {

const int kRows[4] = { ID_SCRIPT, ID_DATUM, ID_PNTS, ID_JOINT };

int quiet(void *, const char *)
{
    return 0;
}

void plot(struct rt_db_internal *ip, const struct rt_functab *ftp)
{
    struct ku_list head;

    if (!ftp->ft_plot)
        return;
    ku_list_init(&head);
    ftp->ft_plot(&head, ip, NULL, NULL, NULL);
    while (head.forw != &head) {
        struct ku_list *l = head.forw;
        ku_list_dequeue(l);
        ku_free(l, "fuzz vlist");
    }
}

void prep(struct rt_db_internal *ip, const struct rt_functab *ftp, int id)
{
    struct soltab st;
    struct directory dir;

    if (!ftp->ft_prep)
        return;
    memset(&st, 0, sizeof(st));
    memset(&dir, 0, sizeof(dir));
    dir.d_namep = const_cast<char *>("f");
    st.l.magic = RT_SOLTAB_MAGIC;
    st.st_id = id;
    st.st_functab = ftp;
    st.st_dp = &dir;
    if (ftp->ft_prep(&st, ip, NULL) == 0 && ftp->ft_free)
        ftp->ft_free(&st);
}

void use(struct rt_db_internal *ip, int id)
{
    const struct rt_functab *ftp = &OBJ[id];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    struct rt_db_internal back;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ku_vls_free(&s);
    if (ftp->ft_get && ftp->ft_get(&s, ip, NULL) >= 0)
        ku_vls_free(&s);
    ku_vls_free(&s);
    if (ftp->ft_bbox)
        ftp->ft_bbox(ip, &lo, &hi, NULL);
    plot(ip, ftp);
    prep(ip, ftp, id);
    rt_db_internal_init(&back);
    if (ftp->ft_export5(&ext, ip, 25.4, NULL, NULL) == 0) {
        if (ftp->ft_import5(&back, &ext, NULL, NULL, NULL) == 0)
            rt_db_free_internal(&back);
        ku_free_external(&ext);
    }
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
    int id = kRows[sel & 3];
    fastf_t mat[16];
    const fastf_t *matp = NULL;
    data++;
    size--;
    if ((sel & 4) && size >= sizeof(mat)) {
        memcpy(mat, data, sizeof(mat));
        matp = mat;
        data += sizeof(mat);
        size -= sizeof(mat);
    }
    const struct rt_functab *ftp = &OBJ[id];
    if (!ftp->ft_import5)
        return 0;
    /* the body ends where the input does, so reading past it is caught */
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data);
    ext.ext_nbytes = size;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    if (ftp->ft_import5(&in, &ext, matp, NULL, NULL) == 0) {
        use(&in, id);
        rt_db_free_internal(&in);
    } else if (in.idb_ptr) {
        __builtin_trap(); /* a refused body must leave no record */
    }
    return 0;
}
