/*
 * bench_isolate.h: runs one timed case in a child process of its own, so
 * that every run starts from the same heap.  Run in one process, a case's
 * freed model leaves the allocator's free lists in kill order, and the
 * next case's records, handed out from them, lie scattered: every later
 * run walked slower memory than the first.
 *
 * The child sends back a plain struct over a pipe (no pointers); a child
 * that dies sends nothing and the caller gets its failure value.
 * BENCH_FORK=0 runs the case in this process, as before, to show the
 * drift.
 */
#ifndef BENCH_ISOLATE_H
#define BENCH_ISOLATE_H

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

/* 0 when BENCH_FORK=0 asks for one process. */
inline int bench_fork_on()
{
    const char *e = std::getenv("BENCH_FORK");
    return !(e && std::atoi(e) == 0);
}

/* The minor page faults this process has taken so far. */
inline long bench_minflt()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

/* run() -> Result (trivially copyable) in a child process, or in this one
 * when BENCH_FORK=0 or the fork fails; failed when the child sent nothing
 * back.  *minflt: the minor page faults taken during run(). */
template <class Result, class Run>
Result bench_isolated(Run run, const Result &failed, long *minflt)
{
    struct wire {
        Result r;
        long minflt;
    };
    int fd[2];
    pid_t pid = -1;
    if (bench_fork_on() && pipe(fd) == 0) {
        std::fflush(nullptr);
        pid = fork();
        if (pid < 0) {
            close(fd[0]);
            close(fd[1]);
        }
    }
    if (pid <= 0) {
        long f0 = bench_minflt();
        wire w = { run(), 0 };
        w.minflt = bench_minflt() - f0;
        if (pid < 0) {
            *minflt = w.minflt;
            return w.r;
        }
        close(fd[0]);
        ssize_t n = write(fd[1], &w, sizeof(w));
        _exit(n == (ssize_t)sizeof(w) ? 0 : 1);
    }
    close(fd[1]);
    wire w;
    size_t got = 0;
    while (got < sizeof(w)) {
        ssize_t n = read(fd[0], (char *)&w + got, sizeof(w) - got);
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    *minflt = got == sizeof(w) ? w.minflt : 0;
    return got == sizeof(w) ? w.r : failed;
}

#endif /* BENCH_ISOLATE_H */
