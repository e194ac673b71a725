/*
 * plot_support.h: what the drawing tests share: a scratch working
 * directory for debug files, vector lists read back as commands, chunks
 * released, and plot3 bytes written out by hand.
 */
#ifndef PLOT_SUPPORT_H
#define PLOT_SUPPORT_H

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "kn/vlist.h"
#include "ku/list.h"
#include "ku/malloc.h"

namespace pt {

/* The working directory moved to a fresh empty directory for one scope;
 * everything left in it is removed at the end. */
struct ScratchDir {
    std::string path;
    int saved = -1;
    ScratchDir()
    {
        char tmpl[] = "/tmp/voziva_plotXXXXXX";
        const char *d = mkdtemp(tmpl);
        EXPECT_NE(d, nullptr);
        path = d ? d : "/tmp";
        saved = open(".", O_RDONLY | O_DIRECTORY);
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~ScratchDir()
    {
        for (const std::string &f : files())
            unlink((path + "/" + f).c_str());
        if (saved >= 0) {
            if (fchdir(saved) != 0) { /* best effort */
            }
            close(saved);
        }
        rmdir(path.c_str());
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    /* Names of the files in the directory. */
    std::set<std::string> files() const
    {
        std::set<std::string> out;
        DIR *dp = opendir(path.c_str());
        if (!dp)
            return out;
        while (struct dirent *e = readdir(dp))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                out.insert(e->d_name);
        closedir(dp);
        return out;
    }
    /* Bytes of one file, "" when missing. */
    std::string bytes(const std::string &name) const
    {
        std::string out;
        FILE *fp = fopen((path + "/" + name).c_str(), "rb");
        if (!fp)
            return out;
        int c;
        while ((c = fgetc(fp)) != EOF)
            out.push_back((char)c);
        fclose(fp);
        return out;
    }
};

struct Cmd {
    int cmd;
    double x, y, z;
    bool operator==(const Cmd &o) const
    {
        return cmd == o.cmd && x == o.x && y == o.y && z == o.z;
    }
};

inline void PrintTo(const Cmd &c, std::ostream *os)
{
    *os << "{" << c.cmd << ", " << c.x << ", " << c.y << ", " << c.z << "}";
}

/* Every command of a vector list, chunk by chunk. */
inline std::vector<Cmd> commands_of(const struct ku_list *hp)
{
    std::vector<Cmd> out;
    for (const struct ku_list *l = hp->forw; l != hp; l = l->forw) {
        const struct kn_vlist *vp = (const struct kn_vlist *)l;
        for (size_t i = 0; i < vp->nused; i++)
            out.push_back({ vp->cmd[i], vp->pt[i][0], vp->pt[i][1], vp->pt[i][2] });
    }
    return out;
}

/* Chunks on a list. */
inline size_t chunks_of(const struct ku_list *hp)
{
    size_t n = 0;
    for (const struct ku_list *l = hp->forw; l != hp; l = l->forw)
        n++;
    return n;
}

/* Frees every chunk on a list (the library only recycles them). */
inline void release_chunks(struct ku_list *hp)
{
    while (hp->forw != hp) {
        struct ku_list *l = hp->forw;
        ku_list_dequeue(l);
        ku_free(l, "test chunk");
    }
}

/* A destination list and a free-chunk list, chunks released at the end. */
struct Lists {
    struct ku_list head;
    struct ku_list free_hd;
    Lists()
    {
        ku_list_init(&head);
        ku_list_init(&free_hd);
    }
    ~Lists()
    {
        release_chunks(&head);
        release_chunks(&free_hd);
    }
    Lists(const Lists &) = delete;
    Lists &operator=(const Lists &) = delete;
    std::vector<Cmd> cmds() const
    {
        return commands_of(&head);
    }
};

/* Big-endian bytes of a double. */
inline std::string be(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, 8);
    std::string s;
    for (int i = 7; i >= 0; i--)
        s.push_back((char)(bits >> (8 * i)));
    return s;
}

/* A plot3 command of three doubles. */
inline std::string cmd3(char letter, double x, double y, double z)
{
    return std::string(1, letter) + be(x) + be(y) + be(z);
}

/* A plot3 colour command. */
inline std::string color(int r, int g, int b)
{
    return std::string(1, 'C') + (char)r + (char)g + (char)b;
}

/* One stroke command of a plot3 stream: 'O' move or 'Q' draw (and 'X'
 * point, 'V' line as two commands) with the colour then in force. */
struct Stroke {
    int r, g, b;
    char op;
    double x, y, z;
    bool operator==(const Stroke &o) const
    {
        return r == o.r && g == o.g && b == o.b && op == o.op && x == o.x && y == o.y && z == o.z;
    }
};

inline void PrintTo(const Stroke &s, std::ostream *os)
{
    *os << "(" << s.r << "," << s.g << "," << s.b << ") " << s.op << " " << s.x << " " << s.y
        << " " << s.z;
}

inline double read_be(const std::string &s, size_t at)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; i++)
        bits = (bits << 8) | (unsigned char)s[at + i];
    double d;
    memcpy(&d, &bits, 8);
    return d;
}

/* The plot3 commands C, O, Q, X, V and t decoded; "" in *bad when all
 * bytes were understood, else the offset of the first unknown command. */
inline std::vector<Stroke> strokes_of(const std::string &s, std::string *bad = nullptr,
                                      std::vector<std::string> *labels = nullptr)
{
    std::vector<Stroke> out;
    int r = -1, g = -1, b = -1;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == 'C' && i + 4 <= s.size()) {
            r = (unsigned char)s[i + 1];
            g = (unsigned char)s[i + 2];
            b = (unsigned char)s[i + 3];
            i += 4;
        } else if ((c == 'O' || c == 'Q' || c == 'X') && i + 25 <= s.size()) {
            out.push_back({ r, g, b, c, read_be(s, i + 1), read_be(s, i + 9), read_be(s, i + 17) });
            i += 25;
        } else if (c == 'V' && i + 49 <= s.size()) {
            out.push_back({ r, g, b, 'O', read_be(s, i + 1), read_be(s, i + 9), read_be(s, i + 17) });
            out.push_back(
                { r, g, b, 'Q', read_be(s, i + 25), read_be(s, i + 33), read_be(s, i + 41) });
            i += 49;
        } else if (c == 't') {
            size_t nl = s.find('\n', i);
            if (nl == std::string::npos)
                break;
            if (labels)
                labels->push_back(s.substr(i + 1, nl - i - 1));
            i = nl + 1;
        } else {
            break;
        }
    }
    if (bad)
        *bad = i == s.size() ? "" : std::to_string(i);
    return out;
}

} // namespace pt

#endif /* PLOT_SUPPORT_H */
