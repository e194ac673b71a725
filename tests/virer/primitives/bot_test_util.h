/*
 * bot_test_util.h: meshes for the triangle-mesh tests: a wrapper that
 * owns an internal form holding a mesh built from plain vectors, the unit
 * cube and a triangulated box, and a big-endian byte writer for stored
 * images written out by hand.
 */
#ifndef BOT_TEST_UTIL_H
#define BOT_TEST_UTIL_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "ku/bitv.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"

/* Copies a vector into a ku_malloc block that a mesh can own. An empty vector gives null, which is
   how a mesh marks a missing table. The bytes are copied with memcpy, so T must be a plain type. */
template <class T> static inline T *bt_table(const std::vector<T> &v, const char *label)
{
    if (v.empty())
        return nullptr;
    T *t = (T *)ku_malloc(v.size() * sizeof(T), label);
    memcpy(t, v.data(), v.size() * sizeof(T));
    return t;
}

/* An internal form owning one mesh. */
struct BotForm {
    /* The form and its mesh are released together by the destructor. */
    struct rt_db_internal in;
    BotForm(const std::vector<double> &verts, const std::vector<int> &faces,
            unsigned char mode = RT_BOT_SOLID, unsigned char orient = RT_BOT_CCW)
    {
        rt_db_internal_init(&in);
        /* The zeroed block leaves the optional tables null and their counts and flags zero until a
           setter fills them. Face indices aren't checked, so tests can build bad meshes. */
        struct rt_bot_internal *b = (struct rt_bot_internal *)ku_calloc(1, sizeof(*b), "test bot");
        b->magic = RT_BOT_INTERNAL_MAGIC;
        b->mode = mode;
        b->orientation = orient;
        b->num_vertices = verts.size() / 3;
        b->vertices = bt_table(verts, "test verts");
        b->num_faces = faces.size() / 3;
        b->faces = bt_table(faces, "test faces");
        in.idb_major_type = 1;
        in.idb_type = ID_BOT;
        in.idb_meth = &OBJ[ID_BOT];
        in.idb_ptr = b;
    }
    BotForm()
    {
        /* An empty form for an importer to fill; bot() returns null until then. */
        rt_db_internal_init(&in);
    }
    ~BotForm()
    {
        rt_db_free_internal(&in);
    }
    /* A copy would share idb_ptr, and both destructors would free it. */
    BotForm(const BotForm &) = delete;
    BotForm &operator=(const BotForm &) = delete;
    struct rt_bot_internal *bot() const
    {
        return (struct rt_bot_internal *)in.idb_ptr;
    }
    void set_thickness(const std::vector<double> &t)
    {
        /* Expects one value a face. No length is stored or checked here. */
        bot()->thickness = bt_table(t, "test thickness");
    }
    void set_normals(const std::vector<double> &n, const std::vector<int> &fn)
    {
        bot()->num_normals = n.size() / 3;
        bot()->normals = bt_table(n, "test normals");
        /* Counts faces, not indices: {0, 1, 0} is one entry naming a normal for each of three
           corners. */
        bot()->num_face_normals = fn.size() / 3;
        bot()->face_normals = bt_table(fn, "test face normals");
        /* The bit is added to the flags, so set_uvs can be called before or after. */
        bot()->bot_flags |= RT_BOT_HAS_NORMALS;
    }
    void set_uvs(const std::vector<double> &u, const std::vector<int> &fu)
    {
        /* Texture entries have three doubles, like vertices, so two of them take six values. */
        bot()->num_uvs = u.size() / 3;
        bot()->uvs = bt_table(u, "test uvs");
        bot()->num_face_uvs = fu.size() / 3;
        bot()->face_uvs = bt_table(fu, "test face uvs");
        bot()->bot_flags |= RT_BOT_HAS_UVS;
    }
    std::string get(const char *attr, int *ret = nullptr) const
    {
        struct ku_vls v = KU_VLS_INIT_ZERO;
        int r = rt_bot_get(&v, &in, attr);
        if (ret)
            *ret = r;
        /* The text has to be copied before ku_vls_free releases its buffer. It is returned even if
           rt_bot_get fails, so look at ret for that. */
        std::string s = ku_vls_addr(&v);
        ku_vls_free(&v);
        return s;
    }
};

/* Unit cube [0,1]^3, 12 faces wound counter-clockwise seen from outside. */
static inline std::vector<double> bt_cube_verts(double a = 1, double b = 1, double c = 1)
{
    /* Vertices 0 to 3 go round the bottom and 4 to 7 lie above them in the same order, so vertex i
       + 4 is over vertex i. */
    return { 0, 0, 0, a, 0, 0, a, b, 0, 0, b, 0, 0, 0, c, a, 0, c, a, b, c, 0, b, c };
}

static inline std::vector<int> bt_cube_faces()
{
    /* Two triangles a side. The first, 0 2 1, runs clockwise seen from above, so its normal points
       down and out of the box. */
    return { 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
             1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7 };
}

/* A big-endian image under construction. */
struct BeBytes {
    std::vector<uint8_t> b;
    void u8(unsigned v)
    {
        b.push_back((uint8_t)v);
    }
    void u32(uint32_t v)
    {
        /* The highest byte goes first: 0x01020304 is appended as 01 02 03 04, whatever the
           machine's own byte order. */
        for (int s = 24; s >= 0; s -= 8)
            b.push_back((uint8_t)(v >> s));
    }
    void d(double x)
    {
        uint64_t u;
        memcpy(&u, &x, 8);
        for (int s = 56; s >= 0; s -= 8)
            b.push_back((uint8_t)(u >> s));
    }
    void text(const char *t)
    {
        b.insert(b.end(), t, t + strlen(t));
        /* The zero byte is part of the stored text, so "0000" adds five bytes. */
        b.push_back(0);
    }
    void zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
    }
    struct ku_external ext()
    {
        struct ku_external e = KU_EXTERNAL_INIT_ZERO;
        /* The pointer is borrowed from b: appending more bytes may move it, and it must not go to
           ku_free_external. */
        e.ext_buf = b.data();
        e.ext_nbytes = b.size();
        return e;
    }
};

static inline std::vector<uint8_t> bt_bytes(const struct ku_external &e)
{
    return std::vector<uint8_t>(e.ext_buf, e.ext_buf + e.ext_nbytes);
}

#endif /* BOT_TEST_UTIL_H */
