// The voxel volume: nanoseconds per ray through random volumes of side
// 32 to 256 (the walk visits only the voxels a ray crosses, so the time
// should grow with the side, not the volume); reading the voxel file row
// by row, per megabyte; and the tessellation of random volumes of side 8
// to 32, beside the model fuse alone on the same unfused quadrilaterals
// (its share of the whole).
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "prim_bed.h"

#include "ku/external.h"
#include "ku/malloc.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kg/tess_tol.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/vol.h"
#include "virer/primitives/vol_ray.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"
#include "voziva/nmg_fuse.h"
#include "voziva/nmg_mod.h"
#include "../tests/virer/primitives/prim_ray_test_util.h"

namespace {

// Random bytes from fixed seeds feed every benchmark, so the volumes repeat from run to run. The
// shot and tessellation benchmarks load them into a padded grid through vol_record, while the file
// benchmark writes them to disk and imports them. BM_vol_tess and BM_vol_tess_fuse_share use the
// same seed and sides, which is what allows one time to be divided by the other. Model teardown,
// and in the fuse benchmark the building too, happens with the clock paused.
std::vector<uint8_t> random_voxels(uint32_t side, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<uint8_t> v((size_t)side * side * side);
    for (auto &b : v)
        b = (uint8_t)(rng() & 0xff);
    return v;
}

// A record of side^3 voxels, on when at least 128 (about half), its grid
// its own.
struct rt_vol_internal *vol_record(uint32_t side, const std::vector<uint8_t> &v)
{
    struct rt_vol_internal *vip =
        (struct rt_vol_internal *)ku_calloc(1, sizeof(*vip), "rt_vol_internal");
    vip->magic = RT_VOL_INTERNAL_MAGIC;
    strcpy(vip->file, "bench");
    vip->w = vip->n = vip->d = side;
    vip->lo = 128;
    vip->hi = 255;
    // Unit cells and an identity matrix place voxel i between i and i + 1 on each axis; the fuse
    // benchmark uses such whole-number corners directly.
    KN_VSETALL(vip->cellsize, 1.0);
    memcpy(vip->mat, kn_mat_identity, sizeof(mat_t));
    // The grid is four voxels wider than the data on each axis, 36^3 = 46656 bytes for side 32.
    // Bytes not copied over stay zero, which is below lo and therefore off.
    size_t b = (size_t)(side + 4) * (side + 4) * (side + 4);
    vip->map = (unsigned char *)ku_calloc(1, b, "vol_map");
    // Rows are copied one by one because the padded grid's rows are longer than the source's. In
    // the source x runs fastest: with side 32, y = 2 and z = 1 start at (32 + 2) * 32 = 1088.
    for (uint32_t z = 0; z < side; z++)
        for (uint32_t y = 0; y < side; y++)
            memcpy(vip->map + vol_index(vip, 0, y, z), &v[((size_t)z * side + y) * side], side);
    vip->map_w = vip->map_n = vip->map_d = side;
    return vip;
}

void BM_vol_shot(benchmark::State &state)
{
    uint32_t side = (uint32_t)state.range(0);
    PrimSolid s(ID_VOL, vol_record(side, random_voxels(side, side)));
    if (s.prep() != 0) {
        state.SkipWithError("preparation refused");
        return;
    }
    std::vector<struct xray> rays = box_rays(s.st);
    PrimShot shot;
    size_t i = 0, segs = 0;
    for (auto _ : state) {
        // The mask needs box_rays to return at least 4096 rays.
        struct xray *rp = &rays[i++ & 4095];
        segs += (size_t)rt_vol_shot(&s.st, rp, &shot.ap, &shot.seghead);
        shot.recycle();
    }
    state.SetItemsProcessed(state.iterations());
    // Seconds per ray divided by the side, so a time that grows linearly shows as a flat figure: 2
    // us at side 64 is about 31 ns.
    state.counters["ns/ray/side"] =
        benchmark::Counter((double)state.iterations() * side,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("goal: ns/ray grows with the side, not the volume");
}
BENCHMARK(BM_vol_shot)->Arg(32)->Arg(64)->Arg(128)->Arg(256);

// The version 5 import of a record whose voxel file of side^3 bytes lies
// beside an on-disk database: the file read row by row into the grid.
void BM_vol_file_read(benchmark::State &state)
{
    uint32_t side = (uint32_t)state.range(0);
    // A writable array, since mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/korvid-bench-vol-XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no scratch directory");
        return;
    }
    std::string dir = tmpl, file = dir + "/v", db = dir + "/t.g";
    std::vector<uint8_t> v = random_voxels(side, 3);
    FILE *fp = fopen(file.c_str(), "wb");
    fwrite(v.data(), 1, v.size(), fp);
    fclose(fp);
    struct db_i *dbip = db_create(db.c_str(), 5);
    std::string text = "file=\"v\" w=" + std::to_string(side) + " n=" + std::to_string(side) +
                       " d=" + std::to_string(side);
    std::vector<uint8_t> body(text.begin(), text.end());
    // The attribute text ends with a zero byte that is included in ext_nbytes.
    body.push_back(0);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    // ext only borrows the vector's storage, so body has to stay alive and unchanged until the
    // loop ends.
    ext.ext_buf = body.data();
    ext.ext_nbytes = body.size();
    for (auto _ : state) {
        struct rt_db_internal in;
        rt_db_internal_init(&in);
        // A zero return alone is not enough: without a grid, the loop would be timing an import
        // that never loaded the voxels.
        if (rt_vol_import5(&in, &ext, nullptr, dbip, nullptr) != 0 ||
            !((struct rt_vol_internal *)in.idb_ptr)->map) {
            state.SkipWithError("import failed");
            break;
        }
        // Freed inside the timed loop, so the figure covers import and release together.
        rt_db_free_internal(&in);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)v.size());
    state.SetLabel("bytes: voxel file (rows of " + std::to_string(side) + ")");
    db_close(dbip);
    // rmdir removes only an empty directory, so both files go first, after the database is closed.
    unlink(file.c_str());
    unlink(db.c_str());
    rmdir(dir.c_str());
}
BENCHMARK(BM_vol_file_read)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

// The distance tolerance and its square are stored side by side and must be changed together. At
// 0.0005 it is far below the unit voxel edge, so distinct corners are not taken for one point.
const struct kn_tol kTol = { KN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6 };

void BM_vol_tess(benchmark::State &state)
{
    uint32_t side = (uint32_t)state.range(0);
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_VOL;
    in.idb_meth = &OBJ[ID_VOL];
    // Seed 17 has to match the fuse benchmark's, or the two would measure different volumes.
    in.idb_ptr = vol_record(side, random_voxels(side, 17));
    struct kg_tess_tol ttol = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
    for (auto _ : state) {
        struct model *m = nmg_mm();
        struct nmgregion *r = NULL;
        if (rt_vol_tess(&r, m, &in, &ttol, &kTol) != 0)
            state.SkipWithError("tessellation failed");
        // Destroying the model is left out of the time, but must happen each round to keep memory
        // from growing.
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.SetLabel("whole tessellation");
    rt_db_free_internal(&in);
}
BENCHMARK(BM_vol_tess)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// The same volumes' unfused quadrilaterals, built untimed as the
// tessellation builds them, then the model fuse alone.
void BM_vol_tess_fuse_share(benchmark::State &state)
{
    uint32_t side = (uint32_t)state.range(0);
    struct rt_vol_internal *vip = vol_record(side, random_voxels(side, 17));
    // Row f of step names the neighbour across a face, and row f of corner lists that face's
    // corners; the tables must keep the same order. Corners run counter-clockwise seen from
    // outside: for +z, (1,0), (1,1), (0,1), (0,0) gives a normal along +z.
    static const int step[6][3] = { { 0, 0, 1 },  { 0, 0, -1 }, { 0, 1, 0 },
                                    { 0, -1, 0 }, { 1, 0, 0 },  { -1, 0, 0 } };
    static const int corner[6][4][3] = {
        { { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 }, { 0, 0, 1 } },
        { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 1, 0, 0 } },
        { { 1, 1, 1 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 1, 1 } },
        { { 0, 0, 1 }, { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 } },
        { { 1, 0, 0 }, { 1, 1, 0 }, { 1, 1, 1 }, { 1, 0, 1 } },
        { { 0, 0, 1 }, { 0, 1, 1 }, { 0, 1, 0 }, { 0, 0, 0 } },
    };
    long faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        struct model *m = nmg_mm();
        struct nmgregion *r = nmg_mrsv(m);
        struct shell *s = (struct shell *)r->s_hd.forw;
        // Reset each round so the counter reports one model's faces instead of a running total.
        faces = 0;
        for (long x = 0; x < (long)side; x++)
            for (long y = 0; y < (long)side; y++)
                for (long z = 0; z < (long)side; z++) {
                    if (!vol_on(vip, vip->map, x, y, z))
                        continue;
                    for (int f = 0; f < 6; f++) {
                        // A quadrilateral is made only where an on voxel meets an off one: a lone
                        // voxel yields 6, two side by side 10. The indices are signed because a
                        // neighbour may be at -1.
                        if (vol_on(vip, vip->map, x + step[f][0], y + step[f][1], z + step[f][2]))
                            continue;
                        // Null entries make nmg_cface create new vertices, so touching
                        // quadrilaterals share none and the fuse has all the joining to do.
                        struct vertex *v[4] = { NULL, NULL, NULL, NULL };
                        struct faceuse *fu = nmg_cface(s, v, 4);
                        for (int i = 0; i < 4; i++) {
                            point_t p = { (double)(x + corner[f][i][0]),
                                          (double)(y + corner[f][i][1]),
                                          (double)(z + corner[f][i][2]) };
                            nmg_vertex_gv(v[i], p);
                        }
                        // The plane is computed from the vertex coordinates, so all four must be
                        // set before this call.
                        nmg_fu_planeeqn(fu, &kTol);
                        faces++;
                    }
                }
        nmg_region_a(r, &kTol);
        state.ResumeTiming();
        // The fuse changes the model it is given, so a fresh one is built for each iteration and
        // only this call is timed.
        benchmark::DoNotOptimize(nmg_model_fuse(m, rt_vlfree(), &kTol));
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    state.counters["faces"] = (double)faces;
    state.SetLabel("the fuse alone: its share is this over BM_vol_tess");
    // The grid goes first, because its pointer is stored in the record freed next.
    ku_free(vip->map, "vol_map");
    ku_free(vip, "rt_vol_internal");
}
BENCHMARK(BM_vol_tess_fuse_share)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace
