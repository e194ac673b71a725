/*
 * rand.cpp: the fixed pseudo-random table and its cursor.
 *
 * Invariant: the table is computed at compile time from a fixed linear
 * congruential sequence, so its values are the same in every build; the
 * first value is -0.5 and all of them lie in [-0.5, 0.5].
 */
#include "kn/rand.h"

#include <cmath>

namespace {

struct kn_rand_table {
    float v[KN_RAND_HALF_TABLE_SIZE];
    constexpr kn_rand_table() : v()
    {
        uint32_t x = 0x2545f491u;
        v[0] = -0.5f;
        for (int i = 1; i < KN_RAND_HALF_TABLE_SIZE; i++) {
            x = x * 1664525u + 1013904223u;
            /* The top 24 bits, exact in a float, spread over [0, 1]. */
            v[i] = (float)((double)(x >> 8) / 16777215.0) - 0.5f;
        }
    }
};

constexpr kn_rand_table kn_rand_values;

} // namespace

extern "C" {

const float *const kn_rand_half_table = kn_rand_values.v;
const int32_t kn_rand_half_table_size = KN_RAND_HALF_TABLE_SIZE;

void kn_rand_half_start(kn_rand_cursor *c, double seed)
{
    double i = (seed + 0.5) * (KN_RAND_HALF_TABLE_SIZE - 1);
    c->index = (std::isfinite(i) && i >= 0.0 && i <= KN_RAND_HALF_TABLE_SIZE - 1) ? (int32_t)i : 0;
}

double kn_rand_half_draw(kn_rand_cursor *c)
{
    if (++c->index >= KN_RAND_HALF_TABLE_SIZE || c->index < 0)
        c->index = 0;
    return kn_rand_half_table[c->index];
}

} /* extern "C" */
