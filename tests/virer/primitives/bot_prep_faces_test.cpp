// The prepared triangles of a large mesh, made on the workers, against
// the same mesh prepared face by face on one thread (the path the shot
// debug bit keeps): the same records byte for byte, in face order and
// linked newest first, the same vertex normals, the same solid box (the
// one rt_bot_bbox gives), and the first face naming a missing vertex
// reported.
#include <math.h>
#include <string.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "bot_ray_test_util.h"
#include "kt_fatal.h"
#include "prim_ray_test_util.h"
#include "virer/debug.h"
#include "virer/primitives/bot_ray.h"

namespace {

/* Which faces of the test soup are made too thin to keep. */
enum Drops {
    kSprinkled, // zero-area faces every 97, non-finite corners every 1013
    kNone,      // every face kept
    kLate,      // two in the third and fourth share of 16384 faces only
    kFirst,     // face 0 only
};

/* 60000 triangles with the thin and non-finite faces drops gives, vertex
 * normals on every face (on every face but each fifth when some_bare). */
struct rt_bot_internal *make_bot(unsigned char flags, int bad_face, int bad_too = -1,
                                 Drops drops = kSprinkled, bool some_bare = false)
{
    // a soup has thin faces of its own; the torus's are all fat
    BotMesh m = drops == kSprinkled ? bot_soup(60000, 0.05, 17) : bot_torus(1.0, 0.3, 300, 100);
    size_t nv = m.v.size() / 3;
    std::vector<size_t> thin;
    if (drops == kSprinkled)
        for (size_t f = 0; f < m.faces(); f += 97)
            thin.push_back(f);
    else if (drops == kLate)
        thin = { 40000, 59999 };
    else if (drops == kFirst)
        thin = { 0 };
    for (size_t f : thin) // a zero-area face
        m.f[3 * f + 2] = m.f[3 * f + 1];
    for (size_t f = 45; drops == kSprinkled && f < m.faces(); f += 1013) // a far corner not finite
        m.v[3 * (size_t)m.f[3 * f] + 1] = (f % 2) ? INFINITY : NAN;
    struct rt_bot_internal *b = (struct rt_bot_internal *)ku_calloc(1, sizeof(*b), "test bot");
    b->magic = RT_BOT_INTERNAL_MAGIC;
    b->mode = RT_BOT_SURFACE;
    b->orientation = RT_BOT_CW;
    b->bot_flags = flags | RT_BOT_HAS_NORMALS | RT_BOT_USE_NORMALS;
    b->num_vertices = nv;
    b->vertices = (fastf_t *)ku_malloc(m.v.size() * sizeof(fastf_t), "test verts");
    memcpy(b->vertices, m.v.data(), m.v.size() * sizeof(double));
    b->num_faces = m.faces();
    b->faces = (int *)ku_malloc(m.f.size() * sizeof(int), "test faces");
    memcpy(b->faces, m.f.data(), m.f.size() * sizeof(int));
    if (bad_face >= 0)
        b->faces[3 * bad_face + 1] = (int)nv;
    if (bad_too >= 0)
        b->faces[3 * bad_too + 2] = -1;
    b->num_normals = 7;
    b->normals = (fastf_t *)ku_malloc(3 * 7 * sizeof(fastf_t), "test normals");
    for (int i = 0; i < 21; i++)
        b->normals[i] = sin(1.0 + i);
    b->num_face_normals = b->num_faces;
    b->face_normals = (int *)ku_malloc(3 * b->num_faces * sizeof(int), "test face normals");
    for (size_t k = 0; k < 3 * b->num_faces; k++)
        b->face_normals[k] = (some_bare && (k / 3) % 5 == 0) ? -1 : (int)(k % 9) - 1; // -1 and 7 name none
    return b;
}

/* The record of kept triangle k without its link, as bytes. */
template <class TRI> std::string record(const struct bot_specific *bs, size_t k)
{
    TRI t = ((const TRI *)bs->bot_tris)[k];
    t.tri_forw = nullptr;
    t.tri_normals = nullptr;
    return std::string((const char *)&t, sizeof(t));
}

template <class TRI> void expect_same(PrimSolid &par, PrimSolid &one, size_t kept)
{
    const struct bot_specific *a = (const struct bot_specific *)par.st.st_specific;
    const struct bot_specific *b = (const struct bot_specific *)one.st.st_specific;
    ASSERT_EQ(a->bot_ntri, b->bot_ntri);
    if (kept)
        ASSERT_EQ(a->bot_ntri, kept);
    else
        ASSERT_GT(a->bot_ntri, 50000u);
    ASSERT_EQ(a->bot_nfaces, 60000u);
    const TRI *ta = (const TRI *)a->bot_tris, *tb = (const TRI *)b->bot_tris;
    size_t nrm = (sizeof(TRI) == sizeof(struct tri_specific_float) ? 1 : sizeof(double)) * 9;
    // every normal slot, the unused ones too, as one face at a time leaves them
    ASSERT_EQ(memcmp(a->bot_normals, b->bot_normals, a->bot_nfaces * nrm), 0);
    // the slots past the last record untouched
    std::string zero(sizeof(TRI), '\0');
    for (size_t k = a->bot_ntri; k < a->bot_nfaces; k++)
        ASSERT_EQ(std::string((const char *)&ta[k], sizeof(TRI)), zero) << "slot " << k;
    for (size_t k = 0; k < a->bot_ntri; k++) {
        ASSERT_EQ(a->bot_facearray[k], (const void *)&ta[k]) << "face array " << k;
        ASSERT_EQ(b->bot_facearray[k], (const void *)&tb[k]) << "face array " << k;
    }
    for (size_t k = 0; k < a->bot_ntri; k++) {
        ASSERT_EQ(record<TRI>(a, k), record<TRI>(b, k)) << "record " << k;
        ASSERT_EQ(ta[k].tri_forw ? ta[k].tri_forw - ta : -1, tb[k].tri_forw ? tb[k].tri_forw - tb : -1);
        ASSERT_EQ(ta[k].tri_normals ? (const char *)ta[k].tri_normals - (const char *)a->bot_normals : -1,
                  tb[k].tri_normals ? (const char *)tb[k].tri_normals - (const char *)b->bot_normals : -1);
        if (ta[k].tri_normals)
            ASSERT_EQ(memcmp(ta[k].tri_normals, tb[k].tri_normals, nrm), 0) << "record " << k;
    }
    EXPECT_EQ((const TRI *)a->bot_facelist - ta, (const TRI *)b->bot_facelist - tb);
    point_t lo, hi;
    ASSERT_EQ(rt_bot_bbox(&one.in, &lo, &hi, nullptr), 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(par.st.st_min[i], one.st.st_min[i]);
        EXPECT_EQ(par.st.st_max[i], one.st.st_max[i]);
    }
}

class BotPrepFaces : public ::testing::TestWithParam<int> {};

TEST_P(BotPrepFaces, WorkersMakeTheRecordsOfOneThread)
{
    const unsigned char flags = (unsigned char)GetParam();
    // the workers write each record at its face's slot and again only
    // from the first share that dropped a face: drops everywhere, none,
    // late only, in the first face; with faces that have no normals
    const struct {
        Drops drops;
        bool bare;
        size_t kept; // 0: not counted here
    } cases[] = {
        { kSprinkled, false, 0 }, { kNone, false, 60000 }, { kNone, true, 60000 },
        { kLate, true, 59998 },   { kFirst, true, 59999 },
    };
    for (const auto &c : cases) {
        for (const char *mintie : { "1", "0" }) { // the engine, and the pieces
            SCOPED_TRACE(testing::Message() << "drops " << c.drops << " bare " << c.bare
                                            << " mintie " << mintie);
            BotMintie env(mintie);
            PrimSolid par(ID_BOT, make_bot(flags, -1, -1, c.drops, c.bare));
            ASSERT_EQ(par.prep(), 0);
            uint32_t saved = rt_debug;
            rt_debug |= RT_DEBUG_SHOOT; // one thread, face by face
            PrimSolid one(ID_BOT, make_bot(flags, -1, -1, c.drops, c.bare));
            int r = one.prep();
            rt_debug = saved;
            ASSERT_EQ(r, 0);
            if (flags)
                expect_same<struct tri_specific_float>(par, one, c.kept);
            else
                expect_same<struct tri_specific_double>(par, one, c.kept);
        }
    }
}

TEST_P(BotPrepFaces, FirstFaceNamingAMissingVertexFailsThePreparation)
{
    const unsigned char flags = (unsigned char)GetParam();
    // alone, at the edges of the workers' shares, and before another
    for (int bad : { 0, 16383, 16384, 59999 }) {
        kt::LogCapture log;
        PrimSolid par(ID_BOT, make_bot(flags, bad, bad < 59999 ? 59998 : -1));
        EXPECT_EQ(par.prep(), -1) << "face " << bad;
        EXPECT_EQ(log.text, "face number " + std::to_string(bad) +
                                " of bot(" + par.dir.d_namep + ") references a non-existent vertex\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Precisions, BotPrepFaces, ::testing::Values(0, RT_BOT_USE_FLOATS));

} // namespace
