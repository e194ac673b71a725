// SHA-1 throughput over buffers of several sizes.
#include <benchmark/benchmark.h>

#include <vector>

#include "ku/sha1.h"

namespace {

// Hashes one buffer of constant bytes per iteration through a fresh context, so the reported byte
// rate includes the fixed cost of init and final, which weighs most at 64 bytes.
void BM_sha1(benchmark::State &state)
{
    std::vector<uint8_t> data((size_t)state.range(0), 0x5a);
    uint8_t digest[KU_SHA1_DIGEST_LENGTH];
    for (auto _ : state) {
        struct ku_sha1_ctx ctx;
        ku_sha1_init(&ctx);
        ku_sha1_update(&ctx, data.data(), (uint32_t)data.size());
        ku_sha1_final(digest, &ctx);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
}

} // namespace

BENCHMARK(BM_sha1)->Arg(64)->Arg(4096)->Arg(1 << 20);
