/*
 * core_test_util.h: helpers for the allocation, logging, fatal-error and
 * semaphore tests: catching fatal errors, recording the fatal message,
 * running a body in a child process, scratch directories.
 */
#ifndef CORE_TEST_UTIL_H
#define CORE_TEST_UTIL_H

#include <fcntl.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "ku/bomb.h"
#include "kt_fatal.h"

/* 1 when fn(arg) raised a fatal error, 0 when it returned. */
static inline int core_fatal(void (*fn)(void *), void *arg)
{
    return kt::fatal_call(fn, arg);
}

/* Records the message of every fatal error while it is registered. */
struct core_bomb_catch {
    int count = 0;
    std::string last;
    static int hook(void *cd, const char *msg)
    {
        core_bomb_catch *c = static_cast<core_bomb_catch *>(cd);
        c->count++;
        c->last = msg ? msg : "(null)";
        return 0;
    }
    core_bomb_catch()
    {
        ku_hook_add(&ku_bomb_hooks, hook, this);
    }
    ~core_bomb_catch()
    {
        ku_hook_delete(&ku_bomb_hooks, hook, this);
    }
};

/* Result of a child process: exit status (or -signal) and what it wrote to
 * stdout and stderr. */
struct core_child {
    int status = 0;
    std::string out, err;
};

static inline std::string core_drain(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        s.append(buf, (size_t)n);
    close(fd);
    return s;
}

/* Runs body(arg) in a forked child whose stdout and stderr are captured;
 * a body that returns ends the child with status 0.  Output is read after
 * the child ends, so bodies keep it small. */
static inline core_child core_run_child(void (*body)(void *), void *arg)
{
    core_child r;
    char outname[] = "/tmp/korvid-child-out-XXXXXX";
    char errname[] = "/tmp/korvid-child-err-XXXXXX";
    int ofd = mkstemp(outname), efd = mkstemp(errname);
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(ofd, 1);
        dup2(efd, 2);
        body(arg);
        fflush(stdout);
        fflush(stderr);
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
    lseek(ofd, 0, SEEK_SET);
    lseek(efd, 0, SEEK_SET);
    r.out = core_drain(ofd);
    r.err = core_drain(efd);
    unlink(outname);
    unlink(errname);
    return r;
}

/* A fresh scratch directory, removed (with its plain files) on scope exit. */
struct core_tmpdir {
    std::string path;
    core_tmpdir()
    {
        char tmpl[] = "/tmp/korvid-core-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~core_tmpdir()
    {
        std::string cmd = "rm -rf '" + path + "'";
        if (system(cmd.c_str()) != 0) { /* best effort */
        }
    }
};

static inline std::string core_read_file(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return std::string();
    return core_drain(fd);
}

#endif /* CORE_TEST_UTIL_H */
