/*
 * mk_bot_test.cpp: the triangle-mesh writers into version 5 and version 4
 * databases, read back through the handle: tables copied, plate tables in
 * both plate modes, normals and texture coordinates only in version 5,
 * and the version 4 notices.
 */
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/bitv.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/wdb.h"
#include "zovavo/mk_bot.h"
#include "kt_fatal.h"

namespace {

// Three corners of a right triangle in z = 0. kF runs through them once each way, so its two faces
// look along +z and -z, like the two normals in kN.
const double kV[9] = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
const int kF[6] = { 0, 1, 2, 0, 2, 1 };
// One thickness per face.
const double kT[2] = { 1.5, 2.5 };
const double kN[6] = { 0, 0, 1, 0, 0, -1 };
// Three indices per face into kN: the first face uses normal 0 at each corner, the second normal
// 1.
const int kFN[6] = { 0, 0, 0, 1, 1, 1 };
const double kUV[6] = { 0, 0, 0, 1, 1, 0 };
const int kFU[6] = { 0, 1, 0, 1, 0, 1 };

// Owns one database for the length of a test. wdbp stays null when creating or opening fails, so
// each test asserts it before writing.
struct Db {
    struct rt_wdb *wdbp = nullptr;
    std::string path;
    explicit Db(int version)
    {
        if (version == 5) {
            /* an in-memory database comes with its own handle */
            struct db_i *dbip = db_create_inmem();
            if (dbip)
                wdbp = dbip->dbi_wdb;
            return;
        }
        // The process id keeps test processes running side by side from sharing a file.
        path = ::testing::TempDir() + "mk_bot_v4_" + std::to_string(getpid()) + ".g";
        struct db_i *dbip = db_create(path.c_str(), 4);
        if (dbip)
            wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
    }
    ~Db()
    {
        // The handle is closed before its file is removed. An empty path marks the in-memory
        // database, which leaves no file behind.
        if (wdbp)
            wdb_close(wdbp);
        if (!path.empty())
            unlink(path.c_str());
    }
    /* The stored mesh, or null (in->idb_ptr) when it does not read. */
    const struct rt_bot_internal *read(struct rt_db_internal *in, const char *name)
    {
        if (wdb_import(wdbp, in, name, nullptr) != ID_BOT)
            return nullptr;
        // Points at what in holds, so it is good only until the caller hands in to
        // rt_db_free_internal().
        return (const struct rt_bot_internal *)in->idb_ptr;
    }
};

TEST(MkBot, PlateNoCosKeepsThicknessAndFaceMode)
{
    Db db(5);
    ASSERT_NE(db.wdbp, nullptr);
    struct ku_bitv *fm = ku_bitv_new(2);
    // One bit per face: face 1 is marked as appended and face 0 is not, so the two checks below
    // tell the faces apart.
    KU_BITV_SET(fm, 1);
    // Both passes write under the name m, so the mode read back also shows that the second mesh is
    // the one found.
    for (int mode : { RT_BOT_PLATE, RT_BOT_PLATE_NOCOS }) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(mk_bot(db.wdbp, "m", (unsigned char)mode, RT_BOT_CCW, 0, 3, 2, kV, kF, kT, fm),
                  0);
        struct rt_db_internal in;
        const struct rt_bot_internal *b = db.read(&in, "m");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->mode, mode);
        ASSERT_NE(b->thickness, nullptr);
        EXPECT_EQ(b->thickness[1], 2.5);
        EXPECT_EQ(rt_bot_face_appended(b, 0), 0);
        EXPECT_EQ(rt_bot_face_appended(b, 1), 1);
        EXPECT_EQ(std::vector<int>(b->faces, b->faces + 6), std::vector<int>(kF, kF + 6));
        rt_db_free_internal(&in);
    }
    ku_bitv_free(fm);

    /* a solid takes neither */
    ASSERT_EQ(mk_bot(db.wdbp, "s", RT_BOT_SOLID, RT_BOT_CCW, 0, 3, 2, kV, kF, kT, nullptr), 0);
    struct rt_db_internal in;
    const struct rt_bot_internal *b = db.read(&in, "s");
    ASSERT_NE(b, nullptr);
    // kT was passed in all the same; a solid is stored without it.
    EXPECT_EQ(b->thickness, nullptr);
    rt_db_free_internal(&in);
}

TEST(MkBot, NormalsAndTexturesStoreInVersion5)
{
    Db db(5);
    ASSERT_NE(db.wdbp, nullptr);
    kt::LogCapture log;
    // Only RT_BOT_USE_NORMALS is passed in. The two HAS flags checked below are added on the way,
    // as normals and texture coordinates are given.
    ASSERT_EQ(mk_bot_w_normals_and_uvs(db.wdbp, "n", RT_BOT_SOLID, RT_BOT_CCW, RT_BOT_USE_NORMALS,
                                       3, 2, kV, kF, nullptr, nullptr, 2, kN, kFN, 2, kUV, kFU),
              0);
    EXPECT_EQ(log.text, "");
    struct rt_db_internal in;
    const struct rt_bot_internal *b = db.read(&in, "n");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bot_flags, RT_BOT_USE_NORMALS | RT_BOT_HAS_NORMALS | RT_BOT_HAS_UVS);
    ASSERT_EQ(b->num_normals, 2u);
    // The entries picked here and below differ from the 0 of a cleared table: kN[5] is -1, and
    // kFN[3], kUV[4] and kFU[1] are 1.
    EXPECT_EQ(b->normals[5], -1.0);
    ASSERT_EQ(b->num_face_normals, 2u);
    EXPECT_EQ(b->face_normals[3], 1);
    ASSERT_EQ(b->num_uvs, 2u);
    EXPECT_EQ(b->uvs[4], 1.0);
    ASSERT_EQ(b->num_face_uvs, 2u);
    EXPECT_EQ(b->face_uvs[1], 1);
    rt_db_free_internal(&in);
}

struct V4Case {
    // Counts of normals and texture coordinates. The tables themselves are passed in every case,
    // so a count of 0 alone stands for having none.
    size_t nn, nuv;
    const char *attempt;
};

TEST(MkBot, Version4StoresNoNormalsAndSaysSo)
{
    // note and upgrade frame every version 4 message, even with neither table given, where attempt
    // is empty. The whole log is compared, so wording, blanks and line breaks must match exactly.
    const std::string note =
        "NOTE: You are using an old database format which does not support.\n"
        "      surface normals or uv texture coordinates for BOT primitives.\n\n";
    const std::string upgrade =
        "Please upgrade to the current database format by using \"vormend\"\n";
    const V4Case cases[] = {
        { 0, 0, "" },
        { 2, 2,
          "You are attempting to create a BOT named \"m\" with normals and uv texture "
          "coordinates.\nWARNING: The surface normals and uv texture coordindates will NOT "
          "be saved.\n" },
        { 2, 0,
          "You are attempting to create a BOT named \"m\" with normals.\n"
          "WARNING: The surface normals will NOT be saved.\n" },
        { 0, 2,
          "You are attempting to create a BOT named \"m\" with uv texture coordinates.\n"
          "WARNING: The surface uv texture coordinates will NOT be saved.\n" },
    };
    for (const V4Case &c : cases) {
        SCOPED_TRACE(c.attempt);
        // A new database for each case. The destructor removes the file at the end of the pass, so
        // the next one can create it under the same name.
        Db db(4);
        ASSERT_NE(db.wdbp, nullptr);
        {
            // The inner block ends the capture before the mesh is read back, so the comparison
            // covers only what the writer logs.
            kt::LogCapture log;
            ASSERT_EQ(mk_bot_w_normals_and_uvs(db.wdbp, "m", RT_BOT_PLATE_NOCOS, RT_BOT_CW, 0x3, 3,
                                               2, kV, kF, kT, nullptr, c.nn, kN, kFN, c.nuv, kUV,
                                               kFU),
                      0);
            EXPECT_EQ(log.text, note + c.attempt + upgrade);
        }
        struct rt_db_internal in;
        const struct rt_bot_internal *b = db.read(&in, "m");
        ASSERT_NE(b, nullptr);
        // The flags went in as 0x3 and come back as 0, whereas the orientation and the plate
        // thickness checked below are kept.
        EXPECT_EQ(b->bot_flags, 0);
        EXPECT_EQ(b->num_normals, 0u);
        EXPECT_EQ(b->num_uvs, 0u);
        EXPECT_EQ(b->orientation, RT_BOT_CW);
        ASSERT_NE(b->thickness, nullptr);
        EXPECT_EQ(b->thickness[0], 1.5);
        rt_db_free_internal(&in);
    }
}

} // namespace
