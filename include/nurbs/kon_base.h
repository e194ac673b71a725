/*
 * kon_base.h: the constants every class of the NURBS layer shares (the
 * unset marker, the zero tolerance, pi) and the layer's one-time start.
 *
 * Invariant: ON_UNSET_VALUE is the exact double that 3dm files hold for
 * "not set"; a value counts as valid only when finite and not that marker.
 */
#ifndef KON_BASE_H
#define KON_BASE_H

#include <cmath>

#include "nurbs/kon_export.h"

namespace kon {

/* The "not set" marker, as files hold it. */
constexpr double ON_UNSET_VALUE = -1.23432101234321e+308;
/* 2^-32: lengths, weights and differences at or below it count as zero. */
constexpr double ON_ZERO_TOLERANCE = 2.3283064365386962890625e-10;
constexpr double ON_PI = 3.141592653589793238462643383279502884;

/* True when x is finite and not the unset marker. */
inline bool ON_IsValid(double x)
{
    return x != ON_UNSET_VALUE && std::isfinite(x);
}

class KON_EXPORT ON {
  public:
    /* What an archive does with its bytes. */
    enum archive_mode {
        unknown_archive_mode = 0,
        on_read3dm = 5,
        on_write3dm = 6
    };
    /* Starts the layer once; later calls have no effect.  Safe on many
       threads at once. */
    static void Begin();
    /* True once Begin has run. */
    static bool IsBegun();
};

} // namespace kon

#endif /* KON_BASE_H */
