/*
 * rays.cpp: the comparison's meshes and ray sets, and the threaded pass
 * both sides run.
 *
 * Invariant: every set is a pure function of its arguments (seeded), so
 * both sides and every round see the same rays.
 */
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <chrono>

#include "bot_peer.h"
#include "ku/parallel.h"

namespace botpeer {

namespace {

const double kScale = 100; /* mm: the unit meshes scaled to 200 mm */

// Vertices lie flat as x, y, z triples, so i % 3 is the axis. With no vertices the box stays
// inverted, lo at +infinity and hi at -infinity.
void set_box(Mesh *m)
{
    for (int k = 0; k < 3; k++) {
        m->lo[k] = INFINITY;
        m->hi[k] = -INFINITY;
    }
    for (size_t i = 0; i < m->m.v.size(); i++) {
        m->lo[i % 3] = std::min(m->lo[i % 3], m->m.v[i]);
        m->hi[i % 3] = std::max(m->hi[i % 3], m->m.v[i]);
    }
}

// Steps a 64-bit linear congruential state, wrapping modulo 2^64, and keeps its top 53 bits:
// divided by 2^53 they give an exact double in [0, 1), then mapped onto lo..hi.
double rnd(uint64_t *s, double lo, double hi)
{
    *s = *s * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * (double)(*s >> 11) / 9007199254740992.0;
}

// Needs a vector of non-zero length; zero would give NaNs.
void unit(double v[3])
{
    double l = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; k++)
        v[k] /= l;
}

// Mirrors the low bits of x: with 3 bits, 1 (001) becomes 4 (100) and 3 (011) becomes 6 (110).
unsigned bit_reverse(unsigned x, int bits)
{
    unsigned r = 0;
    for (int b = 0; b < bits; b++)
        r |= ((x >> b) & 1u) << (bits - 1 - b);
    return r;
}

} // namespace

Mesh mesh_sphere(int n)
{
    Mesh m;
    m.name = "sphere";
    m.m = bot_cube_sphere(kScale, n);
    m.closed = true;
    set_box(&m);
    return m;
}

Mesh mesh_soup(size_t nsoup, uint64_t seed)
{
    Mesh m;
    m.name = "soup";
    m.m = bot_soup(nsoup, 0.02, seed);
    for (double &x : m.m.v)
        x *= kScale;
    m.closed = false;
    // Taken after the scaling, so the box is in the same units as the vertices the rays must meet.
    set_box(&m);
    return m;
}

// Parallel rays down -z through the centres of an n x n grid over the box, starting 1 above its
// top. For a power of two the rows come bit-reversed (n = 8: 0, 4, 2, 6, 1, 5, 3, 7), so even a
// leading part of the set spreads over the full height.
std::vector<Ray> rays_coherent(const Mesh &m, int n)
{
    int bits = 0;
    // Stops at the smallest power of two not below n: n = 6 gives 8, which differs, so its rows
    // stay in plain order.
    while ((1 << bits) < n)
        bits++;
    bool pow2 = (1 << bits) == n;
    std::vector<Ray> out((size_t)n * n);
    for (int b = 0; b < n; b++) {
        int row = pow2 ? (int)bit_reverse((unsigned)b, bits) : b;
        for (int col = 0; col < n; col++) {
            Ray &r = out[(size_t)b * n + col];
            r.o[0] = m.lo[0] + (m.hi[0] - m.lo[0]) * (col + 0.5) / n;
            r.o[1] = m.hi[1] - (m.hi[1] - m.lo[1]) * (row + 0.5) / n;
            r.o[2] = m.hi[2] + 1;
            r.d[0] = r.d[1] = 0;
            r.d[2] = -1;
        }
    }
    return out;
}

std::vector<Ray> rays_incoherent(const Mesh &m, size_t count, uint64_t seed)
{
    double c[3], half = 0;
    for (int k = 0; k < 3; k++) {
        c[k] = 0.5 * (m.lo[k] + m.hi[k]);
        // Sums the squared half extents; the root is half the box's diagonal, 173.2 for a box of
        // side 200.
        half += 0.25 * (m.hi[k] - m.lo[k]) * (m.hi[k] - m.lo[k]);
    }
    half = sqrt(half);
    std::vector<Ray> out(count);
    for (Ray &r : out) {
        // A braced list is evaluated left to right, so the draws from the shared seed keep a fixed
        // order.
        double u[3] = { rnd(&seed, -1, 1), rnd(&seed, -1, 1), rnd(&seed, -1, 1) };
        unit(u);
        for (int k = 0; k < 3; k++) {
            // The box fits in a sphere of radius half, so an origin at 1.5 times that lies outside
            // it. Aiming at a random point of the box then makes the ray meet the box.
            r.o[k] = c[k] + 1.5 * half * u[k];
            r.d[k] = rnd(&seed, m.lo[k], m.hi[k]) - r.o[k];
        }
        unit(r.d);
    }
    return out;
}

double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Hands each caller a different block, or -1 when the blocks or the time have run out. Stop is
// tested before the counter moves, so each index counted below nblocks was really handed out. A
// budget of zero or less means no limit.
long PassRun::take()
{
    if (stop.load(std::memory_order_relaxed))
        return -1;
    size_t b = next.fetch_add(1);
    if (b >= p->nblocks)
        return -1;
    if (p->budget > 0 && now_seconds() - t0 > p->budget)
        stop.store(1, std::memory_order_relaxed); /* this block is still shot */
    return (long)b;
}

namespace {

struct PassArg {
    PassRun *run;
    void *side;
    void (*body)(int, PassRun *, void *);
};

// Numbers the workers in order of arrival through the shared counter, ignoring the argument
// ku_parallel passes.
void pass_worker(int, void *data)
{
    PassArg *a = (PassArg *)data;
    int t = a->run->thread_no.fetch_add(1);
    a->body(t, a->run, a->side);
}

} // namespace

PassResult pass_run(const Pass &p, void *side, void (*body)(int t, PassRun *run, void *side))
{
    PassRun run;
    run.p = &p;
    PassArg arg = { &run, side, body };
    // Set before the workers start, because take() measures the budget from it.
    run.t0 = now_seconds();
    ku_parallel(pass_worker, (size_t)(p.threads < 1 ? 1 : p.threads), &arg);
    PassResult r;
    r.seconds = now_seconds() - run.t0;
    // Workers that find nothing left still advance the counter: 100 blocks and 4 threads can leave
    // it at 104, hence the cap.
    r.blocks = std::min(run.next.load(), p.nblocks);
    return r;
}

} // namespace botpeer
