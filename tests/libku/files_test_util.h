/*
 * files_test_util.h: helpers for the file, path, directory and mapped-file
 * tests: scratch directories removed with everything in them, file
 * writing, environment variables restored on scope exit, log capture.
 */
#ifndef FILES_TEST_UTIL_H
#define FILES_TEST_UTIL_H

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/bomb.h"
#include "ku/log.h"

static inline int files_rm_one(const char *p, const struct stat *, int flag, struct FTW *)
{
    if (flag == FTW_DP)
        chmod(p, 0700);
    return remove(p);
}

/* A fresh scratch directory, removed with all its contents on scope exit
 * (permissions are widened first so read-only entries go too). */
struct files_tmpdir {
    std::string path;
    files_tmpdir()
    {
        char tmpl[] = "/tmp/korvid-files-XXXXXX";
        const char *p = mkdtemp(tmpl);
        path = p ? p : "";
    }
    ~files_tmpdir()
    {
        if (!path.empty()) {
            std::string cmd = "chmod -R u+rwx '" + path + "' 2>/dev/null";
            if (system(cmd.c_str()) != 0) { /* best effort */
            }
            nftw(path.c_str(), files_rm_one, 16, FTW_DEPTH | FTW_PHYS);
        }
    }
    std::string operator/(const std::string &name) const
    {
        return path + "/" + name;
    }
};

/* Write text to path (created or truncated in place). */
static inline bool files_write(const std::string &path, const std::string &text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    return ok;
}

/* Replace path with new content through a rename, as a safe writer does. */
static inline bool files_replace(const std::string &path, const std::string &text)
{
    std::string tmp = path + ".new";
    return files_write(tmp, text) && rename(tmp.c_str(), path.c_str()) == 0;
}

static inline mode_t files_mode(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (mode_t)-1;
}

/* Sets (or, with null, unsets) environment variables for one scope. */
struct files_env {
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
    void set(const char *name, const char *value)
    {
        const char *old = getenv(name);
        saved.push_back({ name, { old != nullptr, old ? old : "" } });
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~files_env()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second.first)
                setenv(it->first.c_str(), it->second.second.c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
};

/* Collects everything ku_log delivers while it lives; sets debug bits
 * for its lifetime when asked to. */
struct files_log : kt::LogCapture {
    uint32_t old_debug;
    explicit files_log(uint32_t debug_bits = 0) : old_debug(ku_debug)
    {
        ku_debug |= debug_bits;
    }
    ~files_log()
    {
        ku_debug = old_debug;
    }
    size_t count(const std::string &needle) const
    {
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            n++;
        return n;
    }
};

/* Changes the working directory for one scope. */
struct files_chdir {
    int saved;
    explicit files_chdir(const std::string &dir) : saved(open(".", O_RDONLY | O_DIRECTORY))
    {
        EXPECT_EQ(0, chdir(dir.c_str()));
    }
    ~files_chdir()
    {
        if (saved >= 0) {
            if (fchdir(saved) != 0) { /* best effort */
            }
            close(saved);
        }
    }
};

#endif /* FILES_TEST_UTIL_H */
