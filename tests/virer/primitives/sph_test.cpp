/*
 * sph_test.cpp: the sphere row's own slots (its storage is the
 * ellipsoid's, tested in ell_test.cpp).
 */
#include <gtest/gtest.h>

#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/sph.h"
#include "kt_fatal.h"

namespace {

TEST(SphRow, ParamsVerifiesTheWrapperOnly)
{
    EXPECT_EQ(OBJ[ID_SPH].ft_params, &rt_sph_params);
    EXPECT_EQ(rt_sph_params(nullptr, nullptr), 0);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    EXPECT_EQ(rt_sph_params(nullptr, &in), 0);
    in.idb_magic = 0;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_sph_params(nullptr, &in); }));
}

} // namespace
