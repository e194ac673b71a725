/*
 * bitv.cpp: bit-vector scans as the engine does them (test every bit
 * inline, or skip zero bytes and test within the others), clearing, and
 * the hexadecimal round trip.
 *
 * Bytes processed are the vector's bytes, so the reports read as scan
 * bandwidth.
 */
#include <random>

#include <benchmark/benchmark.h>

#include "ku/bitv.h"
#include "ku/vls.h"

namespace {

/* A vector of n bits with about one bit in density set. */
struct ku_bitv *make_vector(size_t n, unsigned density)
{
    struct ku_bitv *bv = ku_bitv_new(n);
    std::mt19937 rng(42);
    for (size_t i = 0; i < n; i++)
        if (rng() % density == 0)
            KU_BITV_SET(bv, i);
    return bv;
}

void BM_bitv_scan_every_bit(benchmark::State &state)
{
    struct ku_bitv *bv = make_vector((size_t)state.range(0), 16);
    for (auto _ : state) {
        size_t set = 0;
        for (size_t i = 0; i < bv->nbits; i++)
            set += KU_BITV_TEST(bv, i);
        benchmark::DoNotOptimize(set);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(bv->nbits / 8));
    ku_bitv_free(bv);
}

void BM_bitv_scan_skip_zero_bytes(benchmark::State &state)
{
    struct ku_bitv *bv = make_vector((size_t)state.range(0), 256);
    for (auto _ : state) {
        size_t set = 0;
        for (size_t b = 0; b < bv->nbits / 8; b++) {
            if (bv->bits[b] == 0)
                continue;
            for (size_t i = b * 8; i < b * 8 + 8; i++)
                set += KU_BITV_TEST(bv, i);
        }
        benchmark::DoNotOptimize(set);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(bv->nbits / 8));
    ku_bitv_free(bv);
}

void BM_bitv_clear(benchmark::State &state)
{
    struct ku_bitv *bv = ku_bitv_new((size_t)state.range(0));
    for (auto _ : state) {
        ku_bitv_clear(bv);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(bv->nbits / 8));
    ku_bitv_free(bv);
}

void BM_bitv_hex_round_trip(benchmark::State &state)
{
    struct ku_bitv *bv = make_vector((size_t)state.range(0), 3);
    for (auto _ : state) {
        struct ku_vls v = KU_VLS_INIT_ZERO;
        ku_bitv_to_hex(&v, bv);
        struct ku_bitv *back = ku_hex_to_bitv(ku_vls_addr(&v));
        benchmark::DoNotOptimize(back);
        ku_bitv_free(back);
        ku_vls_free(&v);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(bv->nbits / 8));
    ku_bitv_free(bv);
}

BENCHMARK(BM_bitv_scan_every_bit)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_bitv_scan_skip_zero_bytes)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_bitv_clear)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_bitv_hex_round_trip)->Arg(1 << 10)->Arg(1 << 16);

} // namespace
