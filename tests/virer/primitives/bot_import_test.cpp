/*
 * bot_import_test.cpp: reading large stored meshes, whose tables a worker
 * of a parallel load converts in shares on that load's threads: every
 * table against its bytes decoded by hand (placed through a matrix by
 * its formula), on the calling thread and on workers, and short bodies of
 * that size refused the same way on both.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/parallel.h"
#include "kn/vmath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/bot.h"
#include "bot_test_util.h"
#include "kt_fatal.h"

namespace {

/* Above the size from which the tables are converted on workers (3 x 2^18
 * values), and not a multiple of any share. */
const uint32_t kVerts = 262144 + 7, kFaces = 262144 + 5, kNormals = 262144 + 11;
const uint32_t kFaceNormals = 262144 + 3, kUvs = 262144 + 13, kFaceUvs = 262144 + 1;

/* A stored mesh of random tables: its body and what each table holds. */
struct BigBody {
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> verts, normals, uvs; /* bit patterns as written */
    std::vector<uint32_t> faces, fnormals, fuvs;
};

uint64_t next_random(uint64_t *s)
{
    *s ^= *s << 13;
    *s ^= *s >> 7;
    *s ^= *s << 17;
    return *s;
}

/* A double's bits: mostly ordinary values, with any pattern at all (NaNs,
 * infinities, subnormals) and signed zeros mixed in. */
uint64_t random_double_bits(uint64_t *s)
{
    uint64_t r = next_random(s);
    double x;
    switch (r % 8) {
    case 0:
        return next_random(s);
    case 1:
        x = (r & 16) ? -0.0 : 0.0;
        break;
    default:
        x = ((double)(r >> 11) / 9007199254740992.0 - 0.5) * 1000.0;
    }
    uint64_t u;
    memcpy(&u, &x, 8);
    return u;
}

void put64(std::vector<uint8_t> *b, uint64_t u)
{
    for (int s = 56; s >= 0; s -= 8)
        b->push_back((uint8_t)(u >> s));
}

void put32(std::vector<uint8_t> *b, uint32_t u)
{
    for (int s = 24; s >= 0; s -= 8)
        b->push_back((uint8_t)(u >> s));
}

BigBody big_body(uint64_t seed)
{
    BigBody m;
    uint64_t s = seed;
    for (uint32_t i = 0; i < 3 * kVerts; i++)
        m.verts.push_back(random_double_bits(&s));
    for (uint32_t i = 0; i < 3 * kFaces; i++)
        m.faces.push_back((uint32_t)next_random(&s));
    for (uint32_t i = 0; i < 3 * kNormals; i++)
        m.normals.push_back(random_double_bits(&s));
    for (uint32_t i = 0; i < 3 * kFaceNormals; i++)
        m.fnormals.push_back((uint32_t)next_random(&s));
    for (uint32_t i = 0; i < 3 * kUvs; i++)
        m.uvs.push_back(random_double_bits(&s));
    for (uint32_t i = 0; i < 3 * kFaceUvs; i++)
        m.fuvs.push_back((uint32_t)next_random(&s));
    std::vector<uint8_t> &b = m.bytes;
    put32(&b, kVerts);
    put32(&b, kFaces);
    b.push_back(RT_BOT_CCW);
    b.push_back(RT_BOT_SOLID);
    b.push_back(RT_BOT_HAS_NORMALS | RT_BOT_HAS_UVS);
    for (uint64_t u : m.verts)
        put64(&b, u);
    for (uint32_t u : m.faces)
        put32(&b, u);
    put32(&b, kNormals);
    put32(&b, kFaceNormals);
    for (uint64_t u : m.normals)
        put64(&b, u);
    for (uint32_t u : m.fnormals)
        put32(&b, u);
    put32(&b, kUvs);
    put32(&b, kFaceUvs);
    for (uint64_t u : m.uvs)
        put64(&b, u);
    for (uint32_t u : m.fuvs)
        put32(&b, u);
    return m;
}

/* The doubles of bit patterns u, each triple placed through mat (when
 * set) as a point or a direction by the placement formulas. */
std::vector<double> placed(const std::vector<uint64_t> &u, const fastf_t *mat, bool points)
{
    std::vector<double> v(u.size());
    memcpy(v.data(), u.data(), 8 * u.size());
    for (size_t i = 0; mat && i < v.size(); i += 3) {
        double p[3] = { v[i], v[i + 1], v[i + 2] };
        if (points)
            KN_MAT4X3PNT(&v[i], mat, p);
        else
            KN_MAT4X3VEC(&v[i], mat, p);
    }
    return v;
}

/* Byte-for-byte equality of a table with what it should hold. */
template <class T> bool same_bytes(const T *t, const std::vector<T> &want)
{
    return t && memcmp(t, want.data(), want.size() * sizeof(T)) == 0;
}

/* What one import gave: its result, its record, the log. */
struct Read {
    int ret = 0;
    BotForm form;
    std::string log;
};

/* Import body[0, n) from a block of exactly n bytes (so that a read past
 * it is a fault the address checker sees). */
void import_exact(Read *r, const std::vector<uint8_t> &body, size_t n, const fastf_t *mat)
{
    uint8_t *buf = (uint8_t *)ku_malloc(n ? n : 1, "test body");
    memcpy(buf, body.data(), n);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    ext.ext_buf = buf;
    ext.ext_nbytes = n;
    r->ret = rt_bot_import5(&r->form.in, &ext, mat, nullptr, nullptr);
    ku_free(buf, "test body");
}

/* Imports on two workers of a parallel call at once (each its own). */
struct OnWorkers {
    const std::vector<uint8_t> *body;
    size_t n;
    const fastf_t *mat;
    Read reads[2];
    std::atomic<int> next{ 0 };
};

void import_worker(int, void *data)
{
    OnWorkers *w = (OnWorkers *)data;
    int k = w->next.fetch_add(1);
    if (k < 2)
        import_exact(&w->reads[k], *w->body, w->n, w->mat);
}

/* A placement with a perspective row, so that every formula term counts. */
const fastf_t kMat[16] = { 0.5, -0.25, 0.125, 10, 0.75, 2, -1, -3, 0, 0.5, 1.5, 7, 1e-4, 0, -2e-4, 1 };

void expect_tables(const Read &r, const BigBody &m, const fastf_t *mat, const char *where)
{
    SCOPED_TRACE(where);
    ASSERT_EQ(r.ret, 0);
    const struct rt_bot_internal *b = r.form.bot();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->num_vertices, kVerts);
    EXPECT_EQ(b->num_faces, kFaces);
    EXPECT_EQ(b->num_normals, kNormals);
    EXPECT_EQ(b->num_face_normals, kFaceNormals);
    EXPECT_EQ(b->num_uvs, kUvs);
    EXPECT_EQ(b->num_face_uvs, kFaceUvs);
    EXPECT_TRUE(same_bytes(b->vertices, placed(m.verts, mat, true)));
    EXPECT_TRUE(same_bytes((const uint32_t *)b->faces, m.faces));
    EXPECT_TRUE(same_bytes(b->normals, placed(m.normals, mat, false)));
    EXPECT_TRUE(same_bytes((const uint32_t *)b->face_normals, m.fnormals));
    /* texture coordinates are never placed */
    EXPECT_TRUE(same_bytes(b->uvs, placed(m.uvs, nullptr, false)));
    EXPECT_TRUE(same_bytes((const uint32_t *)b->face_uvs, m.fuvs));
}

TEST(BotImport, LargeTablesOnWorkersHoldTheBytesWrittenByHand)
{
    BigBody m = big_body(0x9e3779b97f4a7c15ull);
    for (const fastf_t *mat : { (const fastf_t *)nullptr, kMat }) {
        SCOPED_TRACE(mat ? "placed" : "as stored");
        Read here;
        import_exact(&here, m.bytes, m.bytes.size(), mat);
        expect_tables(here, m, mat, "calling thread");
        OnWorkers w;
        w.body = &m.bytes;
        w.n = m.bytes.size();
        w.mat = mat;
        ku_parallel(import_worker, 2, &w);
        expect_tables(w.reads[0], m, mat, "worker 1");
        expect_tables(w.reads[1], m, mat, "worker 2");
    }
}

/* Where a body of that size is cut, and the message each cut gives. */
struct Cut {
    const char *what;
    size_t keep; /* bytes kept */
    std::string message;
};

std::vector<Cut> cuts(size_t full)
{
    const size_t head = 11, verts = 24 * (size_t)kVerts, faces = 12 * (size_t)kFaces;
    const size_t normals = head + verts + faces; /* the normal counts */
    const size_t uvs = normals + 8 + 24 * (size_t)kNormals + 12 * (size_t)kFaceNormals;
    auto need = [](size_t have, size_t need) {
        return "rt_bot_import5: body of " + std::to_string(have) +
               " bytes is shorter than its counts need (" + std::to_string(need) + ")\n";
    };
    std::vector<Cut> out;
    out.push_back({ "inside the vertices", head + verts / 2 + 3, need(head + verts / 2 + 3, normals) });
    out.push_back({ "one byte of the faces short", normals - 1, need(normals - 1, normals) });
    out.push_back({ "inside the normal counts", normals + 5, need(normals + 5, normals + 8) });
    out.push_back({ "inside the normal table", normals + 8 + 1000, need(normals + 8 + 1000, uvs) });
    out.push_back({ "without the texture counts", uvs, need(uvs, uvs + 8) });
    out.push_back({ "the last byte missing", full - 1, need(full - 1, full) });
    return out;
}

TEST(BotImport, ShortLargeBodiesAreRefusedOnWorkersAsOnTheCallingThread)
{
    BigBody m = big_body(42);
    for (const Cut &c : cuts(m.bytes.size())) {
        SCOPED_TRACE(c.what);
        kt::LogCapture log;
        Read here;
        bool fatal = kt::raises_fatal([&] { import_exact(&here, m.bytes, c.keep, kMat); });
        ASSERT_FALSE(fatal);
        EXPECT_EQ(here.ret, RT_BOT_FAIL);
        EXPECT_EQ(here.form.in.idb_ptr, nullptr);
        EXPECT_EQ(log.text, c.message);
        OnWorkers w;
        w.body = &m.bytes;
        w.n = c.keep;
        w.mat = kMat;
        ku_parallel(import_worker, 2, &w);
        for (const Read &r : w.reads) {
            EXPECT_EQ(r.ret, RT_BOT_FAIL);
            EXPECT_EQ(r.form.in.idb_ptr, nullptr);
        }
        EXPECT_EQ(log.text, c.message + c.message + c.message);
    }
}

} // namespace
