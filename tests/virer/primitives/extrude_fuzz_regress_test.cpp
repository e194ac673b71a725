/*
 * extrude_fuzz_regress_test.cpp: inputs that once made the extrusion
 * fuzz target fail, replayed through the target's own driver: read,
 * described, written and read back, bounded, measured, plotted, prepared,
 * shot and tessellated; never fatal, nothing read past a buffer.
 */
#include <dirent.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "../../../fuzz/fuzz_extrude.h"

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

TEST(ExtrudeFuzzRegress, EveryKeptInputRunsThrough)
{
    std::string dir = std::string(KORVID_TEST_DATA) + "/extrude_fuzz_cases";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    int n = 0;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::vector<uint8_t> b = read_file(dir + "/" + e->d_name);
        kt::LogCapture log; /* the refusals' messages stay out of the output */
        fuzz_extrude_one(b.data(), b.size());
        n++;
    }
    closedir(d);
    EXPECT_GT(n, 0);
}

} // namespace
