/*
 * db_kill_test.cpp: a writer killed at any moment never costs the file.
 *
 * A forked child writes a long series through the object writers (small
 * solids, meshes over 64 KB, replacements that grow, shrink or keep their
 * size) and reports on a pipe the stored form of each object before and
 * after its store.  The parent kills it with SIGKILL at a random moment,
 * reopens the file and checks that it builds, that every committed object
 * reads back byte for byte, that the object in flight is wholly old or
 * wholly new under its own name, and that the file takes a new object and
 * reopens.  Enough trials run to catch a fault of one trial in a hundred;
 * KORVID_KILL_TRIALS sets their number.  A file that no longer builds is
 * kept in /tmp; with KORVID_KILL_TRACE set, so is the child's log of
 * every write.
 */
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <map>
#include <random>
#include <set>

#include "dbi_test_util.h"
#include "virer/primitives/bot.h"
#include "virer/wdb.h"
#include "virer/debug.h"
#include "zovavo/mk_bot.h"
#include "zovavo/wdb.h"

namespace {

uint64_t fnv(const dbi_bytes &b)
{
    if (b.empty())
        return 0; /* absent */
    uint64_t h = 1469598103934665603ull;
    for (uint8_t c : b)
        h = (h ^ c) * 1099511628211ull;
    return h | 1;
}

/* One write of the series, drawn from the trial's seed and its index. */
struct kill_op {
    std::string name;
    int kind;      /* 0 box, 1 cone, 2 mesh */
    size_t nverts; /* mesh */
    double s;      /* coordinate seed */
};

kill_op kill_draw(uint64_t seed, int i)
{
    std::mt19937_64 r(seed * 1000003u + (uint64_t)i);
    kill_op op;
    int k = (int)(r() % 10);
    op.s = (double)(r() % 100000) / 7.0;
    if (k < 4) {
        op.kind = 0;
        op.name = "p" + std::to_string(r() % 5);
    } else if (k < 5) {
        op.kind = 1;
        op.name = "p" + std::to_string(r() % 5); /* a box becomes a cone: other size */
    } else {
        op.kind = 2;
        op.name = "m" + std::to_string(r() % 4);
        static const size_t sizes[] = { 2900, 3000, 3000, 3400, 5694 };
        op.nverts = sizes[r() % 5];
    }
    op.nverts = op.kind == 2 ? op.nverts : 0;
    return op;
}

int kill_run(struct rt_wdb *w, const kill_op &op)
{
    if (op.kind == 0) {
        point_t lo = { op.s, 1, 2 }, hi = { op.s + 3, 5, 7 };
        return mk_rpp(w, op.name.c_str(), lo, hi);
    }
    if (op.kind == 1) {
        point_t b = { op.s, 0, 0 };
        vect_t h = { 0, 0, 4 };
        return mk_rcc(w, op.name.c_str(), b, h, 1.5);
    }
    std::vector<fastf_t> v(op.nverts * 3);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = op.s + (double)i * 0.25;
    std::vector<int> f;
    for (size_t i = 0; i + 2 < op.nverts; i++) {
        f.push_back((int)i);
        f.push_back((int)i + 1);
        f.push_back((int)i + 2);
    }
    return mk_bot(w, op.name.c_str(), RT_BOT_SURFACE, RT_BOT_UNORIENTED, 0, op.nverts,
                  f.size() / 3, v.data(), f.data(), NULL, NULL);
}

void kill_say(int fd, const std::string &s)
{
    std::string line = s + "\n";
    (void)!write(fd, line.data(), line.size());
}

/* The child: ops in order, each announced with the stored form it will
 * leave ("B index name hash") and confirmed once stored ("C index hash"). */
[[noreturn]] void kill_child(const std::string &path, uint64_t seed, int fd)
{
    if (getenv("KORVID_KILL_TRACE")) {
        int tf = open((path + ".trace").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(tf, 2);
        rt_debug |= RT_DEBUG_DB;
    }
    struct db_i *d = db_open(path.c_str(), "rw");
    if (!d || db_dirbuild(d) < 0)
        _exit(3);
    struct rt_wdb *w = wdb_dbopen(d, RT_WDB_TYPE_DB_DISK);
    struct db_i *scratch = db_create_inmem();
    for (int i = 0; i < 400; i++) {
        kill_op op = kill_draw(seed, i);
        if (kill_run(scratch->dbi_wdb, op) != 0)
            _exit(4);
        uint64_t want = fnv(dbi_stored(scratch, op.name.c_str()));
        kill_say(fd, "B " + std::to_string(i) + " " + op.name + " " + std::to_string(want));
        if (kill_run(w, op) != 0)
            _exit(5);
        uint64_t got = fnv(dbi_stored(d, op.name.c_str()));
        kill_say(fd, "C " + std::to_string(i) + " " + std::to_string(got));
    }
    _exit(0);
}

struct kill_tally {
    int trials = 0, unbuildable = 0, committed_lost = 0, inflight_torn = 0, renamed = 0,
        no_append = 0;
    int faults() const
    {
        return unbuildable + committed_lost + inflight_torn + renamed + no_append;
    }
};

/* What the parent knows of the file: committed stored forms, and the
 * write in flight with its old and new forms. */
struct kill_state {
    std::map<std::string, uint64_t> committed;
    std::string flight;
    uint64_t flight_new = 0;
    void line(const std::string &l)
    {
        char tag = l[0];
        if (tag == 'B') {
            char name[64];
            unsigned long long h;
            int idx;
            if (sscanf(l.c_str(), "B %d %63s %llu", &idx, name, &h) == 3) {
                flight = name;
                flight_new = h;
            }
        } else if (tag == 'C' && !flight.empty()) {
            unsigned long long h;
            int idx;
            if (sscanf(l.c_str(), "C %d %llu", &idx, &h) == 2) {
                committed[flight] = h;
                flight.clear();
            }
        }
    }
};

/* Read lines from fd into st until `until` B lines were seen or the pipe
 * ends; returns the count of B lines read. */
int kill_read(int fd, kill_state &st, std::string &pending, int until)
{
    int begins = 0;
    char buf[4096];
    for (;;) {
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string l = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            st.line(l);
            if (l[0] == 'B' && ++begins >= until)
                return begins;
        }
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return begins;
        pending.append(buf, (size_t)n);
    }
}

int kill_trials()
{
    const char *e = getenv("KORVID_KILL_TRIALS");
    if (e && atoi(e) > 0)
        return atoi(e);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 60;
#else
    return 400;
#endif
}

void kill_check_trial(const std::string &path, const kill_state &st, kill_tally &t)
{
    dbi_bytes before = dbi_read_file(path);
    dbi_log log;
    struct db_i *d = db_open(path.c_str(), "rw");
    if (!d || db_dirbuild(d) < 0 || d->dbi_read_only) {
        t.unbuildable++;
        /* Kept for a look at what the kill left (the scratch directory
         * goes with the test). */
        std::string keep = "/tmp/korvid-kill-" + std::to_string(getpid()) + "-unbuildable.g";
        dbi_write_file(keep, before);
        rename((path + ".trace").c_str(), (keep + ".trace").c_str());
        ADD_FAILURE() << "kept in " << keep << ": " << log.text.substr(0, 2000);
        if (d)
            db_close(d);
        return;
    }
    std::set<std::string> expect = { "_GLOBAL" };
    for (auto &c : st.committed) {
        expect.insert(c.first);
        if (c.first == st.flight)
            continue;
        if (fnv(dbi_stored(d, c.first.c_str())) != c.second)
            t.committed_lost++;
    }
    if (!st.flight.empty()) {
        uint64_t now = fnv(dbi_stored(d, st.flight.c_str()));
        auto old = st.committed.find(st.flight);
        uint64_t was = old == st.committed.end() ? 0 : old->second;
        if (now != was && now != st.flight_new)
            t.inflight_torn++;
        if (now != 0)
            expect.insert(st.flight);
    }
    std::vector<std::string> names = dbi_names(d);
    if (std::set<std::string>(names.begin(), names.end()) != expect)
        t.renamed++;
    struct rt_wdb *w = wdb_dbopen(d, RT_WDB_TYPE_DB_DISK);
    point_t lo = { 0, 0, 0 }, hi = { 1, 1, 1 };
    int stored = mk_rpp(w, "after", lo, hi);
    uint64_t after = fnv(dbi_stored(d, "after"));
    wdb_close(w);
    struct db_i *again = db_open(path.c_str(), "rw");
    if (stored != 0 || !again || db_dirbuild(again) < 0 ||
        fnv(dbi_stored(again, "after")) != after)
        t.no_append++;
    if (again)
        db_close(again);
}

TEST(KilledWriter, EveryCommittedObjectSurvivesAndTheOneInFlightIsOldOrNew)
{
    /* What a kill leaves does not depend on the disk: dbi_tmpdir is in
     * memory where it can be. */
    dbi_tmpdir tmp;
    std::string path = tmp / "kill.g";
    kill_tally t;
    int n = kill_trials();
    std::mt19937_64 r(20261229);
    for (int trial = 0; trial < n; trial++) {
        unlink(path.c_str());
        struct rt_wdb *w = wdb_fopen(path.c_str());
        ASSERT_NE(w, nullptr);
        point_t lo = { 0, 0, 0 }, hi = { 2, 2, 2 };
        ASSERT_EQ(mk_rpp(w, "base", lo, hi), 0);
        uint64_t base = fnv(dbi_stored(w->wdb_dbip, "base"));
        wdb_close(w);

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            kill_child(path, (uint64_t)trial + 1, fds[1]);
        }
        close(fds[1]);
        kill_state st;
        st.committed["base"] = base;
        std::string pending;
        int until = 1 + (int)(r() % 24);
        int delay = (int)(r() % 2500);
        kill_read(fds[0], st, pending, until);
        usleep((useconds_t)delay);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        kill_read(fds[0], st, pending, 1 << 30);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "child failed with " << status;
        t.trials++;
        kill_check_trial(path, st, t);
    }
    EXPECT_EQ(t.faults(), 0) << t.trials << " trials: " << t.unbuildable << " unbuildable, "
                             << t.committed_lost << " committed objects lost, "
                             << t.inflight_torn << " in-flight torn, " << t.renamed
                             << " with other names, " << t.no_append << " refusing a new object";
    printf("[kill] %d trials, %d unbuildable, %d committed lost, %d in flight torn, %d renamed, "
           "%d refusing a new object\n",
           t.trials, t.unbuildable, t.committed_lost, t.inflight_torn, t.renamed, t.no_append);
}

} // namespace
