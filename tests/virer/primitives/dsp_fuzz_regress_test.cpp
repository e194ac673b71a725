/*
 * dsp_fuzz_regress_test.cpp: inputs that once made the displacement map's
 * fuzz target fail, run as the target runs them (selector byte: bit 0 a
 * placement matrix in the next 128 bytes, bit 1 version 4, bit 2 the
 * samples from a binary object, bit 3 of bytes; two bytes of body length,
 * the body, the samples): read, described, listed, boxed, drawn, written
 * and read back, tessellated, prepared and shot; never fatal, nothing
 * read past a buffer.
 */
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp_test_util.h"
#include "kg/tess_tol.h"
#include "ku/list.h"
#include "ku/mapped_file.h"
#include "virer/db5.h"
#include "virer/rtg.h"
#include "virer/wdb.h"
#include "voziva/nmg.h"

using dspt::DiskDb;

namespace {

// A file that can't be opened gives an empty vector, which run() then drops as shorter than three
// bytes.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> b;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return b;
    // Kept as an int so that a 0xFF byte in the input is not mistaken for EOF.
    int c;
    while ((c = fgetc(fp)) != EOF)
        b.push_back((uint8_t)c);
    fclose(fp);
    return b;
}

/* Every box corner of the solid shot toward its centre. */
void shoot_all(PrimSolid &s)
{
    PrimShot shot;
    for (int c = 0; c < 11; c++) {
        double pt[3], dir[3];
        // Rays 0 to 7 start one unit outside a box corner, bit k of c choosing the max side on
        // axis k: c = 5 (binary 101) starts at max x, min y, max z. Rays 8 to 10 start at the
        // centre itself and run along +x, +y and +z.
        for (int k = 0; k < 3; k++)
            pt[k] = c < 8 ? ((c >> k & 1) ? s.st.st_max[k] + 1 : s.st.st_min[k] - 1)
                          : s.st.st_center[k];
        if (c < 8)
            KN_VSUB2(dir, s.st.st_center, pt);
        else
            KN_VSET(dir, c == 8, c == 9, c == 10);
        shot.aim(pt, dir);
        std::vector<struct seg *> segs = shot.shoot(s);
        if (!segs.empty()) {
            struct hit_uv uv;
            struct hit_curvature cv;
            s.norm(&segs[0]->seg_in, &shot.ap.a_ray);
            s.norm(&segs[0]->seg_out, &shot.ap.a_ray);
            s.curve(&cv, &segs[0]->seg_in);
            s.uv(&shot.ap, &segs[0]->seg_in, &uv);
        }
    }
}

// Return values are mostly ignored, since a slot may refuse a damaged record. On return the record
// is gone from ip, so the caller must not read it again.
void use(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_DSP];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
    struct ku_list head;
    point_t lo, hi;

    ku_vls_init(&s);
    ftp->ft_describe(&s, ip, 1, 1 / 25.4);
    ftp->ft_get(&s, ip, NULL);
    ku_vls_free(&s);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    ku_list_init(&head);
    ftp->ft_plot(&head, ip, &tt, NULL, NULL);
    // Each element is unlinked before it goes to the shared free list, because inserting
    // overwrites its links.
    while (!ku_list_is_empty(&head)) {
        struct ku_list *lp = head.forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
    {
        struct model *m = nmg_mm();
        struct nmgregion *r = NULL;
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        ftp->ft_tessellate(&r, m, ip, &tt, &tol);
        // Killing the model also releases whatever region was built in it, so a failed
        // tessellation needs no separate cleanup.
        nmg_km(m);
    }
    for (int version : { 5, 4 }) {
        struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
        struct rt_db_internal back;
        rt_db_internal_init(&back);
        // A record that this version can't write has no body to read back, so the round trip is
        // skipped.
        if ((version == 5 ? ftp->ft_export5(&ext, ip, 25.4, NULL, NULL)
                          : ftp->ft_export4(&ext, ip, 25.4, NULL, NULL)) != 0)
            continue;
        if ((version == 5 ? ftp->ft_import5(&back, &ext, NULL, NULL, NULL)
                          : ftp->ft_import4(&back, &ext, NULL, NULL, NULL)) == 0)
            rt_db_free_internal(&back);
        ku_free_external(&ext);
    }
    PrimSolid solid(ID_DSP, ip->idb_ptr);
    // The record now belongs to solid; clearing the pointer keeps run()'s rt_db_free_internal from
    // freeing it a second time.
    ip->idb_ptr = NULL;
    if (solid.prep() == 0)
        shoot_all(solid);
}

void run(const std::vector<uint8_t> &input, const DiskDb &disk)
{
    if (input.size() < 3)
        return;
    const uint8_t *data = input.data();
    size_t size = input.size();
    int sel = data[0];
    fastf_t mat[16];
    const fastf_t *matp = NULL;
    data++;
    size--;
    // With fewer than 128 bytes left the bit is ignored and the same bytes are read as length and
    // body. The copy avoids reading doubles from an unaligned address.
    if ((sel & 1) && size >= sizeof(mat)) {
        memcpy(mat, data, sizeof(mat));
        matp = mat;
        data += sizeof(mat);
        size -= sizeof(mat);
    }
    if (size < 2)
        return;
    size_t blen = (size_t)data[0] | (size_t)data[1] << 8;
    data += 2;
    size -= 2;
    // An overlong length is cut to what remains: bytes 2C 01 ask for 300, but with 100 left the
    // body takes all 100 and the samples are empty.
    blen = blen > size ? size : blen;
    std::vector<uint8_t> body(data, data + blen), elev(data + blen, data + size);
    struct ku_external ext = dspt::ext_of(body);
    struct db_i *dbip = disk.dbip;
    if (sel & 4) {
        // Bit 3 counts only together with bit 2: selector 12 stores 8-bit samples, 4 stores 16-bit
        // ones.
        int minor = (sel & 8) ? DB5_MINORTYPE_BINU_8BITINT_U : DB5_MINORTYPE_BINU_16BITINT_U;
        struct ku_external b = dspt::ext_of(elev), obj = KU_EXTERNAL_INIT_ZERO;
        dbip = db_open_inmem();
        db5_export_object3(&obj, DB5_DLI_APPLICATION, "o", 0, NULL, &b, DB5_MAJORTYPE_BINUNIF,
                           minor, 0, 0);
        wdb_export_external(dbip->dbi_wdb, &obj, "o", 0, (unsigned char)minor);
    } else {
        disk.write("d", elev);
    }
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    int r = (sel & 2) ? OBJ[ID_DSP].ft_import4(&in, &ext, matp, dbip, NULL)
                      : OBJ[ID_DSP].ft_import5(&in, &ext, matp, dbip, NULL);
    if (r == 0)
        use(&in);
    // Runs after a refused import too, which is why the record is initialised before the import.
    rt_db_free_internal(&in);
    if (sel & 4)
        wdb_close(dbip->dbi_wdb);
    // The next input may rewrite the file "d", so mappings are dropped here, once the record using
    // them has been freed.
    ku_free_mapped_files(0);
}

TEST(DspFuzzRegress, SavedInputsRunCleanly)
{
    std::string dir = std::string(KORVID_TEST_DATA) + "/dsp_fuzz_cases";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    DiskDb disk;
    int n = 0;
    for (struct dirent *e; (e = readdir(d)) != nullptr;) {
        if (e->d_name[0] == '.')
            continue;
        SCOPED_TRACE(e->d_name);
        kt::LogCapture quiet;
        // Nothing is compared: a case passes by running to its end.
        run(read_file(dir + "/" + e->d_name), disk);
        n++;
    }
    closedir(d);
    // Keeps an empty case directory from passing unnoticed.
    EXPECT_GE(n, 1);
}

} // namespace
