// The counted byte buffer: release rules and output through a stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "bytes_fatal.h"
#include "ku/external.h"
#include "ku/malloc.h"

namespace {

TEST(External, FreeNullsTheBufferKeepsCountAndIsHarmlessTwice)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_nbytes = 5;
    ext.ext_buf = (uint8_t *)ku_malloc(5, "test ext");
    ku_free_external(&ext);
    EXPECT_EQ(ext.ext_buf, nullptr);
    EXPECT_EQ(ext.ext_nbytes, 5u);
    EXPECT_EQ(ext.ext_magic, KU_EXTERNAL_MAGIC);
    ku_free_external(&ext);
    EXPECT_EQ(ext.ext_buf, nullptr);
}

TEST(External, WrongMagicOrNullIsFatal)
{
    static struct ku_external bad;
    KU_EXTERNAL_INIT(&bad);
    bad.ext_magic = 0x12345678;
    EXPECT_EQ(bytes_is_fatal([](void *p) { ku_free_external((struct ku_external *)p); }, &bad), 1);
    EXPECT_EQ(bytes_is_fatal([](void *) { ku_free_external(nullptr); }, nullptr), 1);
    EXPECT_EQ(
        bytes_is_fatal([](void *p) { ku_fwrite_external(stdout, (struct ku_external *)p); }, &bad),
        1);
}

TEST(External, WritesAllBytesToTheStream)
{
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    EXPECT_EQ(ku_fwrite_external(fp, &ext), 0); // nothing to write
    EXPECT_EQ(ftell(fp), 0);

    ext.ext_nbytes = 4;
    ext.ext_buf = (uint8_t *)ku_malloc(4, "test ext");
    std::memcpy(ext.ext_buf, "\x01\x02\x03\x04", 4);
    EXPECT_EQ(ku_fwrite_external(fp, &ext), 0);
    rewind(fp);
    unsigned char got[8];
    EXPECT_EQ(fread(got, 1, sizeof got, fp), 4u);
    EXPECT_EQ(std::memcmp(got, "\x01\x02\x03\x04", 4), 0);
    fclose(fp);
    ku_free_external(&ext);
}

TEST(External, NullStreamAndShortWriteFail)
{
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_nbytes = 3;
    ext.ext_buf = (uint8_t *)ku_malloc(3, "test ext");
    EXPECT_EQ(ku_fwrite_external(nullptr, &ext), -1);
    EXPECT_EQ(ku_fwrite_external(nullptr, nullptr), -1); // the stream is tested first

    FILE *full = fopen("/dev/full", "w");
    if (full) {
        setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_EQ(ku_fwrite_external(full, &ext), -1);
        fclose(full);
    }
    ku_free_external(&ext);
}

// A freed record keeps its count but has no bytes to give: the write fails
// instead of reading through the null buffer.
TEST(External, FreedRecordWritesNothingAndFails)
{
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_nbytes = 3;
    ext.ext_buf = (uint8_t *)ku_malloc(3, "test ext");
    ku_free_external(&ext);
    ASSERT_EQ(ext.ext_nbytes, 3u);
    EXPECT_EQ(ku_fwrite_external(fp, &ext), -1);
    fflush(fp);
    EXPECT_EQ(ftell(fp), 0);
    fclose(fp);
}

} // namespace
