/*
 * dsp_debug_test.cpp: the displacement map's trace under the terrain
 * debug bit: the plot files of preparation, shot and normals land in the
 * current directory, and a directory that takes no file leaves every
 * slot's result as it was (each file skipped with its message).
 */
#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp_test_util.h"
#include "virer/debug.h"

using dspt::DiskDb;
using dsptri::Grid;

namespace {

/* The working directory moved for the test's length. */
struct InDir {
    std::string old;
    explicit InDir(const std::string &dir)
    {
        char buf[4096];
        old = getcwd(buf, sizeof(buf)) ? buf : ".";
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InDir()
    {
        if (chdir(old.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << old;
    }
};

/* The trace bit set for the test's length. */
struct Trace {
    uint32_t saved = rt_debug;
    Trace()
    {
        rt_debug |= RT_DEBUG_HF;
    }
    ~Trace()
    {
        rt_debug = saved;
    }
};

static std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    for (struct dirent *e; (e = readdir(d)) != nullptr;)
        if (e->d_name[0] != '.')
            out.push_back(e->d_name);
    closedir(d);
    return out;
}

static bool has_prefix(const std::vector<std::string> &names, const std::string &p)
{
    for (auto &n : names)
        if (n.compare(0, p.size(), p) == 0)
            return true;
    return false;
}

/* Prepared, shot from above and from the side, normals asked. */
static std::vector<double> run(DiskDb &db, const Grid &g)
{
    struct rt_db_internal in;
    EXPECT_EQ(db.load(&in, g, 'a', 1), 0);
    dspt::Solid s(&in);
    EXPECT_EQ(s.s.prep(), 0);
    PrimShot shot;
    std::vector<double> out;
    const double rays[][6] = { { 2.3, 1.7, 50, 0, 0, -1 }, { -1, 2.5, 3, 1, 0, 0.1 } };
    for (auto &r : rays) {
        shot.aim(r, r + 3);
        for (struct seg *sp : shot.shoot(s.s)) {
            s.s.norm(&sp->seg_in, &shot.ap.a_ray);
            out.push_back(sp->seg_in.hit_dist);
            out.push_back(sp->seg_out.hit_dist);
            out.push_back(sp->seg_in.hit_normal[2]);
        }
    }
    return out;
}

TEST(DspDebug, TraceWritesPlotFilesAndNeverStops)
{
    uint64_t seed = 5;
    Grid g = dsptri::random_grid(&seed, 6, 5, 1, 9);
    DiskDb db;
    std::vector<double> quiet = run(db, g);
    ASSERT_FALSE(quiet.empty());

    dbi_tmpdir plots;
    {
        InDir here(plots.path);
        Trace on;
        dbi_log log;
        EXPECT_EQ(run(db, g), quiet);
        EXPECT_TRUE(log.has("rt_dsp_prep()\n"));
        EXPECT_TRUE(log.has("Solid space ray pt:"));
        EXPECT_TRUE(log.has("hitcount: "));
    }
    std::vector<std::string> names = names_in(plots.path);
    for (const char *p :
         { "Dsp_layer0.plot3", "dsp_bb", "dsp_cell_isect", "dsp_tri", "dsp_seg", "dsp_gourand" })
        EXPECT_TRUE(has_prefix(names, p)) << p;

    /* a directory gone from under the process takes no file */
    dbi_tmpdir gone;
    {
        InDir here(gone.path);
        ASSERT_EQ(rmdir(gone.path.c_str()), 0);
        Trace on;
        dbi_log log;
        EXPECT_EQ(run(db, g), quiet);
        EXPECT_TRUE(log.has("error opening Dsp_layer0.plot3")) << log.text.substr(0, 400);
        EXPECT_TRUE(log.has("error opening \"dsp_tri")) << log.text.substr(0, 400);
    }
}

} // namespace
