/*
 * rt_db_test.h: the fixture base of tests that load an in-memory database
 * into one instance and shoot with one resource.
 *
 * rtip stays null until a test makes it; res is zeroed before every test,
 * so that TearDown releases the instance and the resource only when the
 * test set them up.
 */
#ifndef RT_DB_TEST_H
#define RT_DB_TEST_H

#include <string.h>

#include <gtest/gtest.h>

#include "virer/resource.h"
#include "virer/rt_i.h"
#include "walk_test_util.h"

class RtDbTest : public WalkDbTest {
  protected:
    struct rt_i *rtip = nullptr;
    struct resource res;

    void SetUp() override
    {
        WalkDbTest::SetUp();
        memset(&res, 0, sizeof(res));
    }
    void TearDown() override
    {
        if (rtip)
            rt_free_rti(rtip);
        if (res.re_magic)
            rt_clean_resource_complete(NULL, &res);
        WalkDbTest::TearDown();
    }
};

#endif /* RT_DB_TEST_H */
