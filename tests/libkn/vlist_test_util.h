// Helpers shared by the vector-list, plot and text tests: reading a list
// back as commands, releasing chunks, capturing a plot stream in memory and
// writing plot3 commands out independently of the library.
#ifndef KN_VLIST_TEST_UTIL_H
#define KN_VLIST_TEST_UTIL_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kn/vlist.h"
#include "ku/list.h"
#include "ku/malloc.h"

namespace vltest {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "be() reverses host bytes");

struct Cmd {
    int cmd;
    double x, y, z;
    bool operator==(const Cmd &o) const
    {
        return cmd == o.cmd && x == o.x && y == o.y && z == o.z;
    }
};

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

inline void PrintTo(const Cmd &c, std::ostream *os)
{
    *os << "{" << c.cmd << ", " << c.x << ", " << c.y << ", " << c.z << "}";
}

// Frees every chunk on a list or free list (the library never does).
inline void release_chunks(struct ku_list *hp)
{
    while (hp->forw != hp) {
        struct ku_list *l = hp->forw;
        ku_list_dequeue(l);
        ku_free(l, "test chunk");
    }
}

// An empty list head and an empty free list, chunks released at the end.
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
    void add(int cmd, double x, double y, double z)
    {
        point_t p = { x, y, z };
        kn_vlist_append(&head, &free_hd, p, cmd);
    }
};

// A stream whose bytes can be read back.
class MemStream {
  public:
    MemStream() : fp_(open_memstream(&buf_, &len_))
    {}
    ~MemStream()
    {
        if (fp_)
            fclose(fp_);
        free(buf_);
    }
    MemStream(const MemStream &) = delete;
    MemStream &operator=(const MemStream &) = delete;
    FILE *fp()
    {
        return fp_;
    }
    std::string bytes()
    {
        fflush(fp_);
        return std::string(buf_, len_);
    }

  private:
    char *buf_ = nullptr;
    size_t len_ = 0;
    FILE *fp_;
};

// Big-endian bytes of a double, by reversing the host (little-endian) bytes.
inline std::string be(double v)
{
    unsigned char b[8];
    std::memcpy(b, &v, 8);
    std::string s;
    for (int i = 7; i >= 0; i--)
        s.push_back((char)b[i]);
    return s;
}

inline std::string cmd3(char letter, double x, double y, double z)
{
    return std::string(1, letter) + be(x) + be(y) + be(z);
}

} // namespace vltest

#endif
