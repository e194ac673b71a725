/*
 * bool_determinism_test.cpp: the same booleans on the same inputs give
 * byte-identical models (dumped by structure index) run after run, in
 * fresh processes whose heaps are laid out differently, and on 1, 2 or 8
 * threads each working on its own models.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bool_dump.h"
#include "bool_truth.h"
#include "nmg_fixture.h"
#include "nmg_solids.h"
#include "voziva/nmg_bool.h"
#include "voziva/nmg_rt.h"

namespace {

/* The box [lo, lo + size] turned by angle about its central z axis, as a
 * new region of m. */
struct nmgregion *turned_box(struct model *m, double lo, double size, double angle,
                             const struct kn_tol *tol)
{
    struct nmgregion *r = nmg_mrsv(m);
    ns::Box b;
    ns::box_faces(NMG_LIST_FIRST(struct shell, &r->s_hd), b);
    double c = std::cos(angle), s = std::sin(angle), mid = lo + size / 2;
    for (int i = 0; i < 8; i++) {
        double x = lo + size * (i & 1) - mid, y = lo + size * ((i >> 1) & 1) - mid;
        point_t p = { mid + c * x - s * y, mid + s * x + c * y, lo + size * ((i >> 2) & 1) };
        nmg_vertex_gv(b.v[i], p);
    }
    for (int f = 0; f < 6; f++)
        nmg_fu_planeeqn(b.fu[f], tol);
    return r;
}

/* Three booleans, each in a model of its own: overlapping spheres,
 * corner-overlapping boxes, a cube and its turned copy; the dumps of the
 * results, or the failures. */
std::string run_cases()
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    std::string out;
    for (int c = 0; c < 3; c++) {
        struct model *m = nmg_mm();
        struct nmgregion *ra, *rb;
        int op;
        if (c == 0) {
            ra = bt::ell_sphere(m, { 0, 0, 0 }, 1, 6, &tol);
            rb = bt::ell_sphere(m, { 0.6, 0.3, 0.2 }, 1, 7, &tol);
            op = NMG_BOOL_ADD;
        } else if (c == 1) {
            ra = turned_box(m, 0, 1, 0, &tol);
            rb = turned_box(m, 0.5, 1, 0, &tol);
            op = NMG_BOOL_ISECT;
        } else {
            ra = turned_box(m, 0, 1, 0, &tol);
            rb = turned_box(m, 0, 1, 0.01, &tol);
            op = NMG_BOOL_SUB;
        }
        struct nmgregion *res = nullptr;
        if (!ra || !rb || nmg_do_bool_status(ra, rb, op, &res, nullptr, &tol) != NMG_BOOL_DONE)
            out += "failed\n";
        else
            out += bd::model(m);
        nmg_km(m);
    }
    return out;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(BoolDeterminism, RunsInOneProcessAgree)
{
    std::string first = run_cases();
    EXPECT_EQ(first.find("failed"), std::string::npos);
    std::vector<void *> junk;
    for (int run = 1; run < 3; run++) {
        for (int k = 0; k < 100 * run; k++)
            junk.push_back(std::malloc(16 + 24 * (size_t)(k % 7)));
        EXPECT_EQ(run_cases(), first) << "run " << run;
    }
    for (void *p : junk)
        std::free(p);
}

/* The helper the next test runs in child processes: pads the heap by
 * BOOL_DUMP_PAD blocks, then writes the dumps to BOOL_DUMP_OUT. */
TEST(BoolDeterminism, ChildWritesItsDumps)
{
    const char *out = std::getenv("BOOL_DUMP_OUT");
    const char *pad = std::getenv("BOOL_DUMP_PAD");
    if (!out || !pad)
        GTEST_SKIP() << "only run as the child of FreshProcessesAgree";
    std::vector<void *> junk;
    for (long k = 0; k < std::atol(pad); k++)
        junk.push_back(std::malloc(8 + 40 * (size_t)(k % 5)));
    std::ofstream(out) << run_cases();
    for (void *p : junk)
        std::free(p);
}

TEST(BoolDeterminism, FreshProcessesWithShiftedHeapsAgree)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string here = run_cases();
    for (int pad : { 1, 3001 }) {
        char path[] = "/tmp/bool_dump_XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        std::string cmd = "BOOL_DUMP_OUT=" + std::string(path) + " BOOL_DUMP_PAD=" +
                          std::to_string(pad) + " '" + exe +
                          "' --gtest_filter=BoolDeterminism.ChildWritesItsDumps >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        EXPECT_EQ(read_file(path), here) << "child padded by " << pad;
        unlink(path);
    }
}

TEST(BoolDeterminism, ThreadsOnTheirOwnModelsAgree)
{
    std::string want = run_cases();
    for (int nthreads : { 1, 2, 8 }) {
        std::vector<std::string> got((size_t)nthreads);
        std::vector<std::thread> ts;
        for (int t = 0; t < nthreads; t++)
            ts.emplace_back([&got, t] {
                for (int rep = 0; rep < 2; rep++) {
                    std::string d = run_cases();
                    if (rep == 0 || d != got[(size_t)t])
                        got[(size_t)t] += d;
                }
                nmg_hitmiss_free_thread(); /* the thread's ray records */
            });
        for (auto &t : ts)
            t.join();
        for (int t = 0; t < nthreads; t++)
            EXPECT_EQ(got[(size_t)t], want) << nthreads << " threads, thread " << t;
    }
}

} // namespace
