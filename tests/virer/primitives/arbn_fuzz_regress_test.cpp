/*
 * arbn_fuzz_regress_test.cpp: inputs that once made the plane-bounded
 * polyhedron's fuzz target fail, read as the target reads them (first
 * byte: bit 1 version 4, bit 2 a placement matrix in the next 128 bytes)
 * and measured, boxed and drawn: planes that meet far off, or whose turns
 * overflow, must leave every face polygon within the room it had.
 */
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kn/tol.h"
#include "ku/external.h"
#include "ku/list.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arbn.h"
#include "virer/rtg.h"
#include "kt_fatal.h"

namespace {

std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> b;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return b;
    int c;
    while ((c = fgetc(fp)) != EOF)
        b.push_back((uint8_t)c);
    fclose(fp);
    return b;
}

void measure(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_ARBN];
    fastf_t m = 0;
    point_t lo, hi;
    ftp->ft_volume(&m, ip);
    ftp->ft_surf_area(&m, ip);
    ftp->ft_centroid(&lo, ip);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    struct ku_list head;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    ku_list_init(&head);
    ftp->ft_plot(&head, ip, NULL, &tol, NULL);
    while (!ku_list_is_empty(&head)) {
        struct ku_list *lp = head.forw;
        ku_list_dequeue(lp);
        ku_list_insert(rt_vlfree(), lp);
    }
}

void exercise(const std::vector<uint8_t> &data)
{
    if (data.empty())
        return;
    int sel = data[0];
    int version = (sel & 1) ? 4 : 5;
    size_t off = 1;
    fastf_t mat[16];
    const fastf_t *matp = NULL;
    if ((sel & 2) && data.size() - off >= sizeof(mat)) {
        memcpy(mat, data.data() + off, sizeof(mat));
        matp = mat;
        off += sizeof(mat);
    }
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = const_cast<uint8_t *>(data.data() + off);
    ext.ext_nbytes = data.size() - off;
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    const struct rt_functab *ftp = &OBJ[ID_ARBN];
    int ret = version == 5 ? ftp->ft_import5(&in, &ext, matp, NULL, NULL)
                           : ftp->ft_import4(&in, &ext, matp, NULL, NULL);
    if (ret == 0) {
        measure(&in);
        rt_db_free_internal(&in);
    }
}

TEST(ArbnFuzzRegress, SavedInputsAreMeasuredWithinTheirFaces)
{
    std::string dir = std::string(KORVID_TEST_DATA) + "/arbn_fuzz_cases";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(d);
    EXPECT_FALSE(names.empty());
    kt::LogCapture quiet;
    for (const std::string &n : names) {
        SCOPED_TRACE(n);
        exercise(read_file(dir + "/" + n));
    }
}

} // namespace
