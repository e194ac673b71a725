/*
 * examples_io_test.cpp: the three example programs run on bad arguments
 * and on outputs that cannot be written: a size that is no number, out of
 * range or past what an int or a buffer holds, a wrong argument count, a
 * file or standard output on a full device.  Each must exit non-zero with
 * a message on the standard error (never a signal, never "rendered"),
 * and good input must still exit zero with its output whole.
 */
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../coreInterface/ci_test_util.h"
#include "coreInterface/Arb8.h"
#include "coreInterface/Combination.h"
#include "coreInterface/FileDatabase.h"

using namespace KORVID;

namespace {

std::string program(const char *name)
{
    return std::string(KORVID_BINARY_DIR "/examples/") + name;
}

bool built(const char *name)
{
    struct stat st;
    return stat(program(name).c_str(), &st) == 0;
}

std::string quoted(const std::string &s)
{
    return "'" + s + "'";
}

struct ProgramRun {
    bool exited = false; // by exit, not by a signal
    int status = -1;
    std::string err;     // the standard error
};

/* name with args; the standard output to out ("" keeps it), the standard
 * error collected. */
ProgramRun run(const char *name, const std::vector<std::string> &args, const std::string &out)
{
    std::string cmd = quoted(program(name));
    for (const std::string &a : args)
        cmd += " " + quoted(a);
    cmd += " 2>&1 >" + quoted(out.empty() ? "/dev/null" : out);
    ProgramRun r;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.err.append(buf, n);
    int st = pclose(p);
    r.exited = WIFEXITED(st);
    r.status = r.exited ? WEXITSTATUS(st) : -1;
    return r;
}

std::string slurp(const std::string &path)
{
    std::string s;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        s.append(buf, n);
    fclose(fp);
    return s;
}

/* "cube": a region over a 10-unit box. */
bool write_database(const std::string &path)
{
    FileDatabase db;
    if (!db.Load(path.c_str()))
        return false;
    Arb8 box(Vector3D(0, 0, 0), Vector3D(10, 10, 10));
    box.SetName("box");
    Combination cube;
    cube.SetName("cube");
    cube.SetIsRegion(true);
    cube.AddLeaf("box");
    return db.Add(box) && db.Add(cube);
}

/* A scratch directory with the database and "full.stl" / "full.pgm"
 * standing for the full device (the extension is what facetize_mesh
 * reads). */
struct Scene {
    ci::ScratchDir dir;
    std::string db = dir.File("parts.g");
    bool ok = write_database(db) && symlink("/dev/full", dir.File("full.stl").c_str()) == 0 &&
              symlink("/dev/full", dir.File("full.pgm").c_str()) == 0;
};

struct BadCase {
    const char *program;
    std::vector<std::string> args; // "@db" and "@dir/" stand for the scene's
    const char *stdout_to;         // null: discarded
    const char *says;              // in the standard error
};

std::vector<std::string> expand(const Scene &s, const std::vector<std::string> &args)
{
    std::vector<std::string> out;
    for (const std::string &a : args) {
        if (a == "@db")
            out.push_back(s.db);
        else if (a.compare(0, 5, "@dir/") == 0)
            out.push_back(s.dir.File(a.c_str() + 5));
        else
            out.push_back(a);
    }
    return out;
}

TEST(ExamplesIo, BadArgumentsAndFailedWritesExitNonZeroWithAMessage)
{
    for (const char *p : { "render_pgm", "facetize_mesh", "trace_scene" })
        if (!built(p))
            GTEST_SKIP() << p << " not built";
    Scene s;
    ASSERT_TRUE(s.ok);
    const BadCase cases[] = {
        /* sizes: none, negative, past an int's square, past an int, no
         * number, a number with a tail */
        { "render_pgm", { "@db", "cube", "0", "@dir/a.pgm" }, nullptr, "size \"0\"" },
        { "render_pgm", { "@db", "cube", "-1", "@dir/a.pgm" }, nullptr, "size \"-1\"" },
        { "render_pgm", { "@db", "cube", "100000", "@dir/a.pgm" }, nullptr, "size \"100000\"" },
        { "render_pgm", { "@db", "cube", "2147483647", "@dir/a.pgm" }, nullptr, "size \"2147483647\"" },
        { "render_pgm", { "@db", "cube", "99999999999", "@dir/a.pgm" }, nullptr, "size \"99999999999\"" },
        { "render_pgm", { "@db", "cube", "abc", "@dir/a.pgm" }, nullptr, "size \"abc\"" },
        { "render_pgm", { "@db", "cube", "12abc", "@dir/a.pgm" }, nullptr, "size \"12abc\"" },
        { "render_pgm", { "@db", "cube", "", "@dir/a.pgm" }, nullptr, "size \"\"" },
        { "render_pgm", { "@db", "cube", "8", "@dir/a.pgm", "extra" }, nullptr, "usage" },
        { "render_pgm", { "@dir/none.g" }, nullptr, "not a database" },
        /* the image, then the listing, on a full device */
        { "render_pgm", { "@db", "cube", "8", "@dir/full.pgm" }, nullptr, "writing" },
        { "render_pgm", { "@db", "cube", "200", "@dir/full.pgm" }, nullptr, "writing" },
        { "render_pgm", { "@db", "cube", "8", "@dir/b.pgm" }, "/dev/full", "standard output" },
        { "render_pgm", { "@db", "cube", "8", "@dir/no/such/dir.pgm" }, nullptr, "cannot open" },
        { "facetize_mesh", { "@db", "cube" }, nullptr, "usage" },
        { "facetize_mesh", { "@db", "cube", "@dir/full.stl" }, nullptr, "writing" },
        { "facetize_mesh", { "@db", "cube", "@dir/c.obj" }, "/dev/full", "standard output" },
        { "trace_scene", { "@dir/t.g", "extra" }, nullptr, "usage" },
        { "trace_scene", { "/dev/full" }, nullptr, "cannot write" },
        { "trace_scene", { "@dir/t2.g" }, "/dev/full", "standard output" },
    };
    for (const BadCase &c : cases) {
        std::vector<std::string> args = expand(s, c.args);
        std::string line = c.program;
        for (const std::string &a : c.args)
            line += " " + a;
        SCOPED_TRACE(line + (c.stdout_to ? std::string(" > ") + c.stdout_to : ""));
        ProgramRun r = run(c.program, args, c.stdout_to ? c.stdout_to : "");
        EXPECT_TRUE(r.exited) << "killed by a signal: " << r.err;
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    }
}

TEST(ExamplesIo, GoodInputExitsZeroWithItsOutputWhole)
{
    for (const char *p : { "render_pgm", "facetize_mesh", "trace_scene" })
        if (!built(p))
            GTEST_SKIP() << p << " not built";
    Scene s;
    ASSERT_TRUE(s.ok);
    std::string out = s.dir.File("stdout.txt");

    /* the box seen from above fills the view: every pixel lit alike */
    std::string image = s.dir.File("cube.pgm");
    ProgramRun r = run("render_pgm", { s.db, "cube", "3", image }, out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(image), "P2\n3 3\n255\n255 255 255\n255 255 255\n255 255 255\n");
    EXPECT_NE(slurp(out).find("rendered cube into"), std::string::npos);

    std::string mesh = s.dir.File("cube.stl");
    r = run("facetize_mesh", { s.db, "cube", mesh }, out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(mesh).size(), 84u + 50u * 12u); /* twelve triangles */
    EXPECT_NE(slurp(out).find("cube: 12 triangles written"), std::string::npos);

    std::string scene = s.dir.File("scene.g");
    r = run("trace_scene", { scene }, out);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = slurp(out);
    EXPECT_NE(text.find("torus: "), std::string::npos) << text;
    EXPECT_NE(text.find("ray y=6.25 z=0.5"), std::string::npos) << text; /* the last ray */
}

} // namespace
