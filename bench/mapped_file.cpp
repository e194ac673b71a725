/*
 * mapped_file.cpp: what sharing a mapped image saves over reading a large
 * file whole: re-opening an unchanged, already mapped file; mapping it
 * afresh; and reading it into memory with read().
 *
 * Prints "RATIO mapped_reuse/read=<x>" and "RATIO mapped_fresh/read=<x>" at
 * exit for scripts.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/mapped_file.h"

namespace {

// 64 MiB, a whole multiple of the 1 MiB block that data_file writes, so its loop ends on exactly
// this size after 64 writes.
const size_t kSize = (size_t)64 << 20;
std::string g_path;
// Zero stands for "not measured": cleanup prints a ratio only when both of its times are above
// zero, so a filtered run prints just the ratios it has data for.
double g_read_ns = 0.0, g_reuse_ns = 0.0, g_fresh_ns = 0.0;

// Mean wall time per iteration since t0, which the caller takes just before its loop; anything
// done before this call is counted. With no iterations it returns 0.0, which cleanup reads as not
// measured.
double ns_per_call(std::chrono::steady_clock::time_point t0, benchmark::State &state)
{
    auto dt = std::chrono::steady_clock::now() - t0;
    double ns = std::chrono::duration<double, std::nano>(dt).count();
    return state.iterations() > 0 ? ns / (double)state.iterations() : 0.0;
}

void cleanup()
{
    if (g_read_ns > 0.0 && g_reuse_ns > 0.0)
        printf("RATIO mapped_reuse/read=%.6f\n", g_reuse_ns / g_read_ns);
    if (g_read_ns > 0.0 && g_fresh_ns > 0.0)
        printf("RATIO mapped_fresh/read=%.6f\n", g_fresh_ns / g_read_ns);
    ku_free_mapped_files(0);
    if (!g_path.empty())
        unlink(g_path.c_str());
}

// Builds the file on first use and returns the same path afterwards, so the cost of writing it
// falls outside the callers' clocks and cleanup is registered once.
const std::string &data_file()
{
    if (g_path.empty()) {
        // A writable array, because mkstemp replaces the X's in place; g_path is copied from it
        // only after that.
        char tmpl[] = "/tmp/korvid-bench-mapped-XXXXXX";
        int fd = mkstemp(tmpl);
        std::vector<char> block((size_t)1 << 20);
        for (size_t i = 0; i < block.size(); i++)
            block[i] = (char)(i * 31 + 7);
        for (size_t done = 0; fd >= 0 && done < kSize; done += block.size())
            if (write(fd, block.data(), block.size()) != (ssize_t)block.size())
                break;
        if (fd >= 0)
            close(fd);
        g_path = tmpl;
        atexit(cleanup);
    }
    return g_path;
}

void BM_read_whole(benchmark::State &state)
{
    const std::string &path = data_file();
    std::vector<char> buf(kSize);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY);
        size_t got = 0;
        ssize_t n;
        // read() may return less than was asked for, so the loop goes on from the bytes already
        // got until the buffer is full, the file ends or a read fails.
        while (fd >= 0 && got < kSize && (n = read(fd, buf.data() + got, kSize - got)) > 0)
            got += (size_t)n;
        close(fd);
        benchmark::DoNotOptimize(buf.data()[kSize - 1]);
    }
    g_read_ns = ns_per_call(t0, state);
}

void BM_open_mapped_reuse(benchmark::State &state)
{
    const std::string &path = data_file();
    // Held open across the loop so that the file stays in use and each timed open meets an image
    // that is already mapped.
    struct ku_mapped_file *keep = ku_open_mapped_file(path.c_str(), "bench");
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        struct ku_mapped_file *mp = ku_open_mapped_file(path.c_str(), "bench");
        benchmark::DoNotOptimize(((const char *)mp->buf)[kSize - 1]);
        ku_close_mapped_file(mp);
    }
    g_reuse_ns = ns_per_call(t0, state);
    // The time is already stored, so dropping the last use and the image here costs the result
    // nothing and leaves the fresh benchmark no image to reuse.
    ku_close_mapped_file(keep);
    ku_free_mapped_files(0);
}

void BM_open_mapped_fresh(benchmark::State &state)
{
    const std::string &path = data_file();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        struct ku_mapped_file *mp = ku_open_mapped_file(path.c_str(), "fresh");
        benchmark::DoNotOptimize(((const char *)mp->buf)[kSize - 1]);
        ku_close_mapped_file(mp);
        // Inside the timed loop on purpose: without it the next open could find the old image. The
        // time per iteration therefore covers mapping, one byte read and release.
        ku_free_mapped_files(0);
    }
    g_fresh_ns = ns_per_call(t0, state);
}

BENCHMARK(BM_read_whole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_open_mapped_reuse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_open_mapped_fresh)->Unit(benchmark::kMicrosecond);

} // namespace
