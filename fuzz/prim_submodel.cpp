/*
 * prim_submodel.cpp: libFuzzer target for the submodel's stored forms.
 * The first input byte chooses the version (odd: a version 4 record);
 * the rest is the body.  Every record read is described, asked for its
 * fields, written in both versions and read back, and — when it names no
 * file, so that nothing outside the process is opened — placed in an
 * in-memory database holding a sphere region "r", loaded and shot.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/vmath.h"
#include "virer/comb.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/submodel.h"
#include "virer/resource.h"
#include "virer/rt_i.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"
#include "virer/wdb.h"
#include "fuzz_shapes.h"

namespace {

// Builds the shared database on the first call and returns the same one afterwards. It stays open
// for the life of the process, so whatever shoot() stores as "f" and "fr" is still there when the
// next input runs.
struct db_i *fuzz_db(void)
{
    static struct db_i *dbip = NULL;
    if (dbip)
        return dbip;
    dbip = db_open_inmem();
    // Heap memory, zeroed: wdb_export takes the record over, so it is not freed here, and the
    // centre, never set, stays at the origin. The three axes of length 10 then make a sphere of
    // radius 10.
    struct rt_ell_internal *e = (struct rt_ell_internal *)ku_calloc(1, sizeof(*e), "ell");
    e->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(e->a, 10, 0, 0);
    KN_VSET(e->b, 0, 10, 0);
    KN_VSET(e->c, 0, 0, 10);
    wdb_export(dbip->dbi_wdb, "sph", e, ID_ELL, 1.0);
    struct rt_comb_internal *c = rt_comb_new();
    // A region of one leaf naming "sph", so a body whose treetop is "r" and whose file is empty
    // has something to load.
    c->tree = db_tree_new_leaf("sph", NULL);
    c->is_region = 1;
    wdb_export(dbip->dbi_wdb, "r", c, ID_COMBINATION, 1.0);
    return dbip;
}

int fuzz_miss(struct application *)
{
    return 0;
}

int fuzz_hit(struct application *, struct partition *, struct seg *)
{
    return 1;
}

/* The record stored as "f", loaded in a region and shot along the axes. */
void shoot(struct db_i *dbip, struct rt_db_internal *ip)
{
    const struct rt_submodel_internal *sip = (const struct rt_submodel_internal *)ip->idb_ptr;
    if (ku_vls_strlen(&sip->file) != 0)
        return;
    // wdb_export takes over the record it is given, but ip still belongs to the caller. The record
    // is therefore written out and read back to get a second one that can be given away.
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    if (OBJ[ID_SUBMODEL].ft_export5(&ext, ip, 1.0, dbip, NULL) != 0)
        return;
    struct rt_db_internal copy;
    rt_db_internal_init(&copy);
    if (OBJ[ID_SUBMODEL].ft_import5(&copy, &ext, NULL, dbip, NULL) == 0 &&
        wdb_export(dbip->dbi_wdb, "f", copy.idb_ptr, ID_SUBMODEL, 1.0) == 0) {
        // The export now owns the record; clearing the pointer keeps the release at the end from
        // freeing it a second time.
        copy.idb_ptr = NULL;
        struct rt_comb_internal *c = rt_comb_new();
        c->tree = db_tree_new_leaf("f", NULL);
        c->is_region = 1;
        wdb_export(dbip->dbi_wdb, "fr", c, ID_COMBINATION, 1.0);
        struct rt_i *rtip = rt_new_rti(dbip);
        const char *name = "fr";
        if (rt_gettrees(rtip, 1, &name, 1) == 0) {
            rt_prep(rtip);
            struct resource res;
            memset(&res, 0, sizeof(res));
            rt_init_resource(&res, 0, rtip);
            struct application ap;
            memset(&ap, 0, sizeof(ap));
            ap.a_magic = RT_AP_MAGIC;
            ap.a_rt_i = rtip;
            ap.a_resource = &res;
            ap.a_hit = fuzz_hit;
            ap.a_miss = fuzz_miss;
            for (int k = 0; k < 3; k++) {
                // One ray per axis, starting 50 before the origin and 0.5 off the axis in the
                // other two directions. For k = 1 the start is (0.5, -50, 0.5) and the direction
                // (0, 1, 0), the comparisons giving 0 or 1.
                KN_VSET(ap.a_ray.r_pt, k == 0 ? -50 : 0.5, k == 1 ? -50 : 0.5, k == 2 ? -50 : 0.5);
                KN_VSET(ap.a_ray.r_dir, k == 0, k == 1, k == 2);
                rt_shootray(&ap);
            }
            rt_free_rti(rtip);
            // Cleaned after rtip has been freed, hence NULL in its place.
            rt_clean_resource_complete(NULL, &res);
        } else {
            rt_free_rti(rtip);
        }
    }
    if (copy.idb_ptr)
        rt_db_free_internal(&copy);
    ku_free_external(&ext);
}

void use(struct db_i *dbip, struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_SUBMODEL];
    struct ku_vls s = KU_VLS_INIT_ZERO;

    ftp->ft_describe(&s, ip, 1, 1.0);
    ftp->ft_get(&s, ip, NULL);
    ku_vls_free(&s);
    // Both versions are tried whichever one the input came in; a version that refuses the record
    // is passed over, not treated as an error.
    for (int version = 4; version <= 5; version++) {
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        struct rt_db_internal back;
        rt_db_internal_init(&back);
        int ret = version == 5 ? ftp->ft_export5(&ext, ip, 1.0, dbip, NULL)
                               : ftp->ft_export4(&ext, ip, 1.0, dbip, NULL);
        if (ret != 0)
            continue;
        if ((version == 5 ? ftp->ft_import5(&back, &ext, NULL, dbip, NULL)
                          : ftp->ft_import4(&back, &ext, NULL, dbip, NULL)) == 0)
            rt_db_free_internal(&back);
        ku_free_external(&ext);
    }
    shoot(dbip, ip);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_quiet_log();
    if (size < 1)
        return 0;
    int v4 = data[0] & 1;
    struct db_i *dbip = fuzz_db();
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // ext borrows the fuzzer's own bytes past the selector, so it must not go to ku_free_external.
    ext.ext_buf = const_cast<uint8_t *>(data + 1);
    ext.ext_nbytes = size - 1;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    int ret = v4 ? OBJ[ID_SUBMODEL].ft_import4(&in, &ext, NULL, dbip, NULL)
                 : OBJ[ID_SUBMODEL].ft_import5(&in, &ext, NULL, dbip, NULL);
    if (ret == 0)
        use(dbip, &in);
    // Tested by pointer and not by ret, so a record left by a refused import is released as well.
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
