/*
 * nmg_text_fuzz_regress_test.cpp: inputs that once made the editing-text
 * fuzz target of the non-manifold primitive fail, run as the target runs
 * them: cut at 0x01 bytes into arguments and given to adjust twice, then
 * listed, measured and, for models of triangles, prepared and shot.  Each
 * was a fatal error once (a loop edge of no length, faces that are not
 * flat); now adjust refuses them and leaves the model unchanged.
 */
#include <dirent.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "nmg_row_test_util.h"

namespace {

std::vector<std::string> args_of(const std::string &path)
{
    std::vector<std::string> args(1);
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return {};
    int c;
    while ((c = fgetc(fp)) != EOF) {
        if (c == 0x01)
            args.emplace_back();
        else if (c != 0)
            args.back() += (char)c;
    }
    fclose(fp);
    return args;
}

TEST(NmgTextFuzzRegress, SavedInputsAreRefusedWithoutHarm)
{
    std::string dir = std::string(KORVID_TEST_DATA) + "/nmg_text_fuzz_cases";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 2u);
    for (const std::string &n : names) {
        SCOPED_TRACE(n);
        std::vector<std::string> args = args_of(dir + "/" + n);
        NmgForm f;
        for (int pass = 0; pass < 2; pass++) {
            std::string before = f.get();
            int r = -1;
            std::string msg;
            EXPECT_FALSE(kt::raises_fatal([&] { r = f.adjust(args, &msg); }));
            EXPECT_EQ(r, 1) << msg;
            EXPECT_EQ(f.get(), before);
        }
        double area = 0;
        OBJ[ID_NMG].ft_surf_area(&area, &f.in);
        EXPECT_EQ(area, 0);
    }
}

} // namespace
