/*
 * dirbuild.cpp: directory build of a generated 100,000-object version 5
 * file through the mapped image and through the stream; db_lookup per
 * name among 100,000 names, present and absent; storing and deleting an object while the
 * free-space map holds 10,000 blocks.  Lookups and renames also run
 * among 1,000,000 names.
 *
 * Items processed are objects (build), names (lookup) or store+delete
 * pairs, so the reports read as time per item.
 */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/avs.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "virer/db5.h"
#include "virer/db5_attr.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/db_io.h"
#include "virer/dirbuild.h"

namespace {

const size_t NOBJ = 100000;

std::string name_of(size_t i)
{
    char buf[32];
    snprintf(buf, sizeof buf, "s%zu.r", i);
    return buf;
}

void append_object(FILE *fp, const char *name, size_t body_len)
{
    std::vector<uint8_t> body(body_len, 0x5a);
    struct ku_external be = { KU_EXTERNAL_MAGIC, body.size(), body.data() };
    struct ku_external out = KU_EXTERNAL_INIT_ZERO;
    db5_export_object3(&out, DB5_DLI_APPLICATION, name, 0, NULL, &be, 1, 10, 0, 0);
    fwrite(out.ext_buf, 1, out.ext_nbytes, fp);
    ku_free_external(&out);
}

/* A file of n objects with the header and _GLOBAL, made once per path. */
const std::string &bench_file(size_t n)
{
    static std::string dir;
    static std::vector<std::pair<size_t, std::string>> made;
    for (auto &m : made)
        if (m.first == n)
            return m.second;
    if (dir.empty()) {
        char tmpl[] = "/tmp/korvid-bench-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    std::string path = dir + "/g" + std::to_string(n) + ".g";
    FILE *fp = fopen(path.c_str(), "wb");
    db5_fwrite_ident(fp, "bench", 1.0);
    for (size_t i = 0; i < n; i++)
        append_object(fp, name_of(i).c_str(), 24 + i % 40);
    fclose(fp);
    made.push_back({ n, path });
    return made.back().second;
}

int quiet(void *, const char *)
{
    return 0;
}

void BM_dirbuild(benchmark::State &state, const char *mode)
{
    const std::string &path = bench_file(NOBJ);
    for (auto _ : state) {
        struct db_i *dbip = db_open(path.c_str(), mode);
        if (!dbip || db_dirbuild(dbip) < 0) {
            state.SkipWithError("build failed");
            break;
        }
        benchmark::DoNotOptimize(dbip->dbi_nobj);
        db_close(dbip);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)NOBJ);
}
BENCHMARK_CAPTURE(BM_dirbuild, mapped, "r")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_dirbuild, stream, "rw")->Unit(benchmark::kMillisecond);

/* Lookups of present names in a random order among n names (n from the
 * argument), and of absent names of the same shape. */
void BM_lookup(benchmark::State &state)
{
    const size_t n = (size_t)state.range(0);
    const std::string &path = bench_file(n);
    struct db_i *dbip = db_open(path.c_str(), "r");
    db_dirbuild(dbip);
    std::vector<std::string> names;
    for (size_t i = 0; i < NOBJ; i++)
        names.push_back(name_of((i * 7919) % n));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db_lookup(dbip, names[k].c_str(), 0));
        if (++k == NOBJ)
            k = 0;
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    db_close(dbip);
}
BENCHMARK(BM_lookup)->Arg(100000)->Arg(1000000);

void BM_lookup_missing(benchmark::State &state)
{
    const size_t n = (size_t)state.range(0);
    const std::string &path = bench_file(n);
    struct db_i *dbip = db_open(path.c_str(), "r");
    db_dirbuild(dbip);
    std::vector<std::string> names;
    for (size_t i = 0; i < NOBJ; i++)
        names.push_back(name_of(n + (i * 7919) % n));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db_lookup(dbip, names[k].c_str(), 0));
        if (++k == NOBJ)
            k = 0;
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    db_close(dbip);
}
BENCHMARK(BM_lookup_missing)->Arg(100000)->Arg(1000000);

/* Renaming entries back and forth among n names keeps chains and index
 * in step; items are renames. */
void BM_rename(benchmark::State &state)
{
    const size_t n = (size_t)state.range(0);
    const std::string &path = bench_file(n);
    struct db_i *dbip = db_open(path.c_str(), "r");
    db_dirbuild(dbip);
    std::vector<struct directory *> dps;
    for (size_t i = 0; i < 1000; i++)
        dps.push_back(db_lookup(dbip, name_of((i * 7919) % n).c_str(), 0));
    size_t k = 0;
    int flip = 0;
    for (auto _ : state) {
        std::string to = (flip ? "" : "t") + name_of((k * 7919) % n);
        db_rename(dbip, dps[k], to.c_str());
        if (++k == dps.size()) {
            k = 0;
            flip ^= 1;
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    db_close(dbip);
}
BENCHMARK(BM_rename)->Arg(100000);

/* A writable copy with 20,000 objects of which every other one is deleted,
 * leaving 10,000 separate free blocks; each iteration stores one new
 * object and deletes it again. */
void BM_store_delete(benchmark::State &state)
{
    const std::string &src = bench_file(20000);
    std::string path = src + ".rw";
    std::string cmd = "cp '" + src + "' '" + path + "'";
    if (system(cmd.c_str()) != 0) {
        state.SkipWithError("copy failed");
        return;
    }
    ku_log_add_hook(quiet, NULL);
    struct db_i *dbip = db_open(path.c_str(), "rw");
    db_dirbuild(dbip);
    for (size_t i = 0; i < 20000; i += 2) {
        struct directory *dp = db_lookup(dbip, name_of(i).c_str(), 0);
        db_delete(dbip, dp);
        db_dirdelete(dbip, dp);
    }
    size_t blocks = 0;
    for (struct mem_map *mp = dbip->dbi_freemap; mp; mp = mp->m_next)
        blocks++;
    state.counters["free_blocks"] = (double)blocks;

    std::vector<uint8_t> body(40, 1);
    struct ku_external be = { KU_EXTERNAL_MAGIC, body.size(), body.data() };
    unsigned char minor = 10;
    for (auto _ : state) {
        struct ku_external obj = KU_EXTERNAL_INIT_ZERO;
        db5_export_object3(&obj, DB5_DLI_APPLICATION, "bench_new", 0, NULL, &be, 1, 10, 0, 0);
        struct directory *dp =
            db_diradd(dbip, "bench_new", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
        if (db_put_external(&obj, dp, dbip) < 0 || db_delete(dbip, dp) < 0) {
            state.SkipWithError("store failed");
            break;
        }
        db_dirdelete(dbip, dp);
        ku_free_external(&obj);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    db_close(dbip);
    ku_log_delete_hook(quiet, NULL);
    unlink(path.c_str());
}
BENCHMARK(BM_store_delete);

} // namespace
