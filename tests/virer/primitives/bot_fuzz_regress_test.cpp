/*
 * bot_fuzz_regress_test.cpp: inputs that once made the mesh fuzz target
 * fail, run as the target runs them: read (first byte: bit 0 version 4,
 * bit 1 under a matrix), queried, measured, written in both forms and
 * read back with the same text form, and condensed; never fatal.
 */
#include <dirent.h>
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "bot_test_util.h"
#include "kt_fatal.h"

namespace {

// A file that can't be opened gives the same empty vector as an empty file, and exercise returns
// at once on either.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> b;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return b;
    // Kept as an int so that a 0xff byte stays distinct from EOF and doesn't end the read early.
    int c;
    while ((c = fgetc(fp)) != EOF)
        b.push_back((uint8_t)c);
    fclose(fp);
    return b;
}

std::string text_of(const struct rt_db_internal *ip)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    rt_bot_get(&v, ip, nullptr);
    // Copied into the string before the buffer it points into is freed.
    std::string s = ku_vls_addr(&v);
    ku_vls_free(&v);
    return s;
}

void exercise(const std::vector<uint8_t> &data)
{
    if (data.empty())
        return;
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(m));
    // Doubles x and moves y by -1.5, so the point (1, 1, 1) is placed at (2, -0.5, 1).
    m[0] = 2.0;
    m[7] = -1.5;
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // The body is borrowed from data, past the mode byte, so data must outlive the import and ext
    // is not freed here. An input of one byte gives a body of length 0.
    ext.ext_buf = const_cast<uint8_t *>(data.data() + 1);
    ext.ext_nbytes = data.size() - 1;
    BotForm in;
    int mode = data[0];
    int r = (mode & 1) ? rt_bot_import4(&in.in, &ext, (mode & 2) ? m : nullptr, nullptr, nullptr)
                       : rt_bot_import5(&in.in, &ext, (mode & 2) ? m : nullptr, nullptr, nullptr);
    // Refusing the input is a pass, provided no record is left behind.
    if (r != 0) {
        EXPECT_EQ(in.in.idb_ptr, nullptr);
        return;
    }
    struct ku_vls v = KU_VLS_INIT_ZERO;
    rt_bot_describe(&v, &in.in, 1, 1.0);
    ku_vls_free(&v);
    fastf_t vol, area;
    point_t c;
    rt_bot_volume(&vol, &in.in);
    rt_bot_surf_area(&area, &in.in);
    rt_bot_centroid(&c, &in.in);
    // Taken before the exports and the condensing, as the reference for the version 5 round trip;
    // version 4 need only read back.
    std::string want = text_of(&in.in);
    for (int version : { 5, 4 }) {
        struct ku_external out = KU_EXTERNAL_INIT_ZERO;
        r = version == 5 ? rt_bot_export5(&out, &in.in, 1.0, nullptr, nullptr)
                         : rt_bot_export4(&out, &in.in, 1.0, nullptr, nullptr);
        // A form that can't be written is skipped, not failed.
        if (r != 0)
            continue;
        BotForm back;
        r = version == 5 ? rt_bot_import5(&back.in, &out, nullptr, nullptr, nullptr)
                         : rt_bot_import4(&back.in, &out, nullptr, nullptr, nullptr);
        EXPECT_EQ(r, 0) << version;
        if (r == 0 && version == 5)
            EXPECT_EQ(text_of(&back.in), want);
        ku_free_external(&out);
    }
    (void)rt_bot_condense(in.bot());
}

TEST(BotFuzzRegress, KeptInputsPassTheTargetsChecks)
{
    std::string dir = std::string(KORVID_TEST_DATA) + "/bot_fuzz_cases";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    int n = 0;
    kt::LogCapture quiet;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        SCOPED_TRACE(e->d_name);
        std::vector<uint8_t> data = read_file(dir + "/" + e->d_name);
        EXPECT_FALSE(kt::raises_fatal([&] { exercise(data); }));
        n++;
    }
    closedir(d);
    // Without this, an empty directory would pass with nothing run.
    EXPECT_GE(n, 1);
}

// The body is 11 bytes of header, 72 of vertices and 12 of face indices. The second check tells
// whether a matrix was applied: even the identity would compute y with 0 times -infinity, which is
// NaN, not 0.
TEST(BotFuzzRegress, InfiniteVertexReadWithoutMatrixStaysInfinite)
{
    BeBytes b;
    b.u32(3);
    b.u32(1);
    b.u8(RT_BOT_CCW);
    b.u8(RT_BOT_SOLID);
    b.u8(0);
    for (double x : { -(double)INFINITY, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0 })
        b.d(x);
    for (int i : { 0, 1, 2 })
        b.u32((uint32_t)i);
    struct ku_external ext = b.ext();
    BotForm in;
    ASSERT_EQ(rt_bot_import5(&in.in, &ext, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(in.bot()->vertices[0], -INFINITY);
    EXPECT_EQ(in.bot()->vertices[1], 0.0);
}

} // namespace
