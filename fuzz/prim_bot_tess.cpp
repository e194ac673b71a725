/*
 * prim_bot_tess.cpp: libFuzzer target for the triangle mesh's
 * tessellation and the shell's way back to a mesh.  The input is a small
 * mesh written directly: mode, orientation, vertex count, one byte per
 * coordinate on a quarter-unit lattice (the top bit moves the point by
 * less than the distance tolerance, so repeated and nearly repeated points
 * are common), then index triples (some past the table), plate thickness
 * and a normal table.  Every mesh is tessellated; each shell made is
 * turned back into a mesh.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "ku/log.h"
#include "kn/tol.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/nmg_bot.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"

namespace {

int quiet(void *, const char *)
{
    return 0;
}

const size_t kMaxVertices = 40;
const size_t kMaxFaces = 80;

double coordinate(uint8_t b)
{
    return 0.25 * (b & 0x0f) + ((b & 0x80) ? 1e-4 : 0.0) + ((b & 0x40) ? 1.0 : 0.0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int hooked = 0;
    if (!hooked) {
        ku_log_add_hook(quiet, NULL);
        hooked = 1;
    }
    if (size < 3)
        return 0;
    struct rt_bot_internal bot;
    memset(&bot, 0, sizeof(bot));
    bot.magic = RT_BOT_INTERNAL_MAGIC;
    bot.mode = (unsigned char)(1 + data[0] % 4);
    bot.orientation = (unsigned char)(1 + data[1] % 3);
    size_t nv = data[2] % kMaxVertices + 1, at = 3;
    std::vector<double> v;
    for (size_t i = 0; i < 3 * nv; i++)
        v.push_back(at < size ? coordinate(data[at++]) : 0.0);
    std::vector<int> f;
    while (at + 3 <= size && f.size() < 3 * kMaxFaces) {
        for (int k = 0; k < 3; k++) {
            uint8_t b = data[at++];
            f.push_back(b == 0xff ? -1 : (int)(b % (nv + 2)));
        }
    }
    if (f.empty())
        return 0;
    std::vector<double> th(f.size() / 3, 0.5);
    std::vector<double> normals = { 0, 0, 1, 1, 0, 0 };
    std::vector<int> fn(f.size());
    for (size_t i = 0; i < fn.size(); i++)
        fn[i] = f[i] % 3; /* 2 names no normal */
    bot.num_vertices = nv;
    bot.vertices = v.data();
    bot.num_faces = f.size() / 3;
    bot.faces = f.data();
    bot.thickness = th.data();
    bot.bot_flags = RT_BOT_HAS_NORMALS;
    bot.num_normals = 2;
    bot.normals = normals.data();
    bot.num_face_normals = bot.num_faces;
    bot.face_normals = fn.data();

    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_BOT;
    in.idb_meth = &OBJ[ID_BOT];
    in.idb_ptr = &bot;
    const struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct model *m = nmg_mm();
    struct nmgregion *r = NULL;
    if (rt_bot_tess(&r, m, &in, NULL, &tol) == 0 && r) {
        struct ku_list *sl;
        for (sl = r->s_hd.forw; sl != &r->s_hd; sl = sl->forw) {
            struct rt_bot_internal *b = nmg_bot((struct shell *)sl, rt_vlfree(), &tol);
            if (b)
                rt_bot_internal_free(b);
        }
    }
    nmg_km(m);
    return 0;
}
