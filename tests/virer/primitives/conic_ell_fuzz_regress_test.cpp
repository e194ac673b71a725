/*
 * conic_ell_fuzz_regress_test.cpp: inputs that once made the elliptical
 * paraboloid or hyperboloid fuzz targets fail (or crawl), run as the
 * targets run them (file names start with the row's label; first byte:
 * bit 0 version 4, bit 1 a matrix or the other byte order, bits 2 to 4
 * the wireframe and tessellation tolerances): read, described, measured,
 * drawn both ways, tessellated, prepared, shot, written and read back.
 * None may be fatal, hang or leak, and a written body must read back the
 * same.
 */
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/view_info.h"
#include "voziva/nmg.h"
#include "kt_fatal.h"
#include "objtab_test_util.h"
#include "plot_test_util.h"
#include "prim_ray_test_util.h"

namespace {

// A file that cannot be opened gives the same empty vector as an empty file, and exercise()
// returns at once on either.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> b;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return b;
    // An int keeps EOF apart from a data byte of 0xFF.
    int c;
    while ((c = fgetc(fp)) != EOF)
        b.push_back((uint8_t)c);
    fclose(fp);
    return b;
}

// Needs a record that imported without error, since the row is taken from ip->idb_meth. The slots'
// return values are dropped: a refusal is a fair answer to a fuzzed record. Mode 20, for example,
// gives (20 >> 2) & 3 = 1, so relative tolerance 1e-3, and with bit 4 set a normal tolerance of
// 0.05.
void draw(struct rt_db_internal *ip, int mode)
{
    const struct rt_functab *row = ip->idb_meth;
    struct ku_vls v = KU_VLS_INIT_ZERO;
    row->ft_describe(&v, ip, 1, 1.0);
    ku_vls_free(&v);
    double vol, area;
    point_t cent, lo, hi;
    if (row->ft_volume)
        row->ft_volume(&vol, ip);
    row->ft_surf_area(&area, ip);
    row->ft_centroid(&cent, ip);
    row->ft_bbox(ip, &lo, &hi, nullptr);
    static const double rels[4] = { 0.01, 1e-3, 1e-9, 0.5 };
    struct kg_tess_tol ttol = pt::ttol(0, rels[(mode >> 2) & 3], (mode & 16) ? 0.05 : 0.0);
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    {
        pt::List l;
        row->ft_plot(&l.head, ip, &ttol, &tol, nullptr);
    }
    {
        pt::List l;
        // Spacing and gap follow the box, so the work does not grow with the solid's size: a box
        // of 2 by 2 by 1 gives 5, so 0.25 and 0.5.
        double size = (hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]);
        struct view_info info = pt::view(&l.head, size / 20, size / 10);
        row->ft_adaptive_plot(&l.head, ip, &info);
    }
    if (row->ft_tessellate) {
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        row->ft_tessellate(&r, m, ip, &ttol, &tol);
        // Killed whatever ft_tessellate returned, so a refusal leaves no model behind.
        nmg_km(m);
    }
}

void exercise(int id, const std::vector<uint8_t> &data)
{
    if (data.empty())
        return;
    int mode = data[0];
    const struct rt_functab *row = &OBJ[id];
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // Borrowed from data, so ext is not freed here, unlike out below.
    ext.ext_buf = const_cast<uint8_t *>(data.data() + 1);
    ext.ext_nbytes = data.size() - 1;
    struct db_i dbi = ot_fake_dbi((mode & 2) ? -4 : 4);
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    m[3] = 2.5;
    m[6] = 0.25;
    m[15] = 0.5;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    int r = (mode & 1) ? row->ft_import4(&in, &ext, nullptr, &dbi, nullptr)
                       : row->ft_import5(&in, &ext, (mode & 2) ? m : nullptr, nullptr, nullptr);
    // A refused import must leave no record, which is why this return has nothing to free.
    if (r != 0) {
        EXPECT_EQ(in.idb_ptr, nullptr);
        return;
    }
    draw(&in, mode);
    PrimSolid s(id, in.idb_ptr);
    // The record now belongs to s, and the export below reads it from s.in; clearing this pointer
    // leaves it one owner.
    in.idb_ptr = nullptr;
    if (s.prep() == 0) {
        PrimShot shot;
        const double dirs[4][3] = { { 0.6, 0, 0.8 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
        for (const auto &d : dirs) {
            double pt[3];
            // Two bounding radii behind the centre along a unit direction, so the ray starts
            // outside the sphere and heads for its middle.
            KN_VJOIN1(pt, s.st.st_center, -2 * s.st.st_aradius, d);
            shot.aim(pt, d);
            for (struct seg *sp : shot.shoot(s)) {
                struct hit_curvature cv;
                struct hit_uv uv;
                // The normal slot runs first, as the curvature and parameter slots work on the hit
                // it has completed.
                s.norm(&sp->seg_in, &shot.ap.a_ray);
                s.curve(&cv, &sp->seg_in);
                s.uv(&shot.ap, &sp->seg_in, &uv);
            }
        }
    }
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    // Reached even when prep refused the solid. Export may refuse too, but what it writes must
    // import again.
    if (row->ft_export5(&out, &s.in, 1.0, nullptr, nullptr) == 0) {
        struct rt_db_internal back;
        rt_db_internal_init(&back);
        EXPECT_EQ(row->ft_import5(&back, &out, nullptr, nullptr, nullptr), 0);
        // A comparison of bytes, not values: even 0 read back as -0 would fail.
        EXPECT_EQ(memcmp(back.idb_ptr, s.in.idb_ptr, row->ft_internal_size), 0);
        rt_db_free_internal(&back);
        ku_free_external(&out);
    }
}

TEST(ConicEllFuzzRegress, KeptInputsPassTheTargetsChecks)
{
    std::string dir = std::string(KORVID_TEST_DATA) + "/conic_ell_fuzz_cases";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    int n = 0;
    kt::LogCapture quiet;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        SCOPED_TRACE(e->d_name);
        std::vector<uint8_t> data = read_file(dir + "/" + e->d_name);
        // Every name without the "epa" prefix runs as the hyperboloid.
        int id = strncmp(e->d_name, "epa", 3) == 0 ? ID_EPA : ID_EHY;
        EXPECT_FALSE(kt::raises_fatal([&] { exercise(id, data); }));
        n++;
    }
    closedir(d);
    // Keeps an empty directory from passing as a success.
    EXPECT_GE(n, 1);
}

} // namespace
