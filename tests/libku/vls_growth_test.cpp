/*
 * vls_growth_test.cpp: long texts built by many small appends.  Every
 * change of vls_max is one resize of the storage; their number must grow
 * with the logarithm of the length, and the text must come out byte for
 * byte as appended, whatever mix of appending calls built it.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/vls.h"
#include "text_test_util.h"

namespace {

/* Appends by one of the appending calls, chosen by step i. */
void append_step(struct ku_vls *v, std::string *mirror, size_t i)
{
    switch (i % 5) {
    case 0:
        ku_vls_putc(v, 'a' + (int)(i % 26));
        *mirror += (char)('a' + (int)(i % 26));
        break;
    case 1:
        ku_vls_strcat(v, "xyz");
        *mirror += "xyz";
        break;
    case 2:
        ku_vls_printf(v, "%zu,", i);
        *mirror += std::to_string(i) + ",";
        break;
    case 3:
        ku_vls_spaces(v, i % 7);
        *mirror += std::string(i % 7, ' ');
        break;
    default:
        ku_vls_strncat(v, "0123456789", i % 11);
        *mirror += std::string("0123456789").substr(0, i % 11);
        break;
    }
}

TEST(VlsGrowth, ManyAppendsResizeLogarithmicallyOften)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    std::string mirror;
    size_t resizes = 0, last = 0, shallow = 0;
    for (size_t i = 0; i < 400000; i++) {
        append_step(&v, &mirror, i);
        if (v.vls_max != last) {
            resizes++;
            ASSERT_GT(v.vls_max, last);
            /* at least doubling once past the first blocks */
            if (last >= 256 && v.vls_max < 2 * last)
                shallow++;
            last = v.vls_max;
        }
        ASSERT_LT(v.vls_offset + v.vls_len, v.vls_max);
    }
    EXPECT_EQ(shallow, 0u);
    ASSERT_EQ(text_of(&v), mirror);
    EXPECT_EQ(strlen(ku_vls_addr(&v)), mirror.size());
    /* A few MB: 32, 160, then doublings; 128-byte blocks would take
     * tens of thousands. */
    size_t bound = 3;
    for (size_t cap = 160; cap <= mirror.size(); cap *= 2)
        bound++;
    EXPECT_LE(resizes, bound) << mirror.size() << " bytes";
    /* The storage is not far above the text either. */
    EXPECT_LE(v.vls_max, 4 * mirror.size());
    ku_vls_free(&v);
}

TEST(VlsGrowth, RoomAlreadyThereIsNotReallocated)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&v, std::string(5000, 'q').c_str());
    size_t cap = v.vls_max;
    ku_vls_trunc(&v, 10);
    /* Refilling up to the capacity keeps the storage. */
    for (size_t i = 10; i + 1 < cap; i++)
        ku_vls_putc(&v, 'r');
    EXPECT_EQ(v.vls_max, cap);
    EXPECT_EQ(text_of(&v), std::string(10, 'q') + std::string(cap - 11, 'r'));
    ku_vls_free(&v);
}

} // namespace
