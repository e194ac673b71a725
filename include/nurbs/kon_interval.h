/*
 * kon_interval.h: ON_Interval, a parameter interval [t0, t1].
 *
 * Invariant: the two ends keep the order they were given in (a decreasing
 * interval stays decreasing); a default interval is unset (both ends are
 * ON_UNSET_VALUE) and every test on an unset or non-finite end is false.
 */
#ifndef KON_INTERVAL_H
#define KON_INTERVAL_H

#include "nurbs/kon_base.h"

namespace kon {

class KON_EXPORT ON_Interval {
  public:
    double m_t[2] = { ON_UNSET_VALUE, ON_UNSET_VALUE };
    ON_Interval() = default;
    ON_Interval(double t0, double t1) : m_t{ t0, t1 }
    {}
    double &operator[](int i)
    {
        return m_t[i ? 1 : 0];
    }
    double operator[](int i) const
    {
        return m_t[i ? 1 : 0];
    }
    bool operator==(const ON_Interval &o) const
    {
        return m_t[0] == o.m_t[0] && m_t[1] == o.m_t[1];
    }
    bool operator!=(const ON_Interval &o) const
    {
        return !(*this == o);
    }
    /* Sets both ends, in the order given. */
    void Set(double t0, double t1);
    /* Makes the interval unset. */
    void Destroy();
    /* The smaller and the larger end. */
    double Min() const;
    double Max() const;
    /* (t0 + t1) / 2. */
    double Mid() const;
    /* t1 - t0 (negative for a decreasing interval); 0 when unset. */
    double Length() const;
    /* True when both ends are valid numbers. */
    bool IsValid() const;
    bool IsIncreasing() const;
    bool IsDecreasing() const;
    /* Valid with distinct ends. */
    bool IsInterval() const;
    /* (1 - x) t0 + x t1 from the stored ends; ON_UNSET_VALUE when the
       interval or x is not valid. */
    double ParameterAt(double x) const;
    /* The x with ParameterAt(x) == t; ON_UNSET_VALUE when the interval has
       no length or t is not valid. */
    double NormalizedParameterAt(double t) const;
    /* Min <= t <= Max, or Min < t < Max when strict; false when t or an end
       is unset or not finite. */
    bool Includes(double t, bool strict = false) const;
    /* True when other's ends both lie in this interval. */
    bool Includes(const ON_Interval &other, bool strict = false) const;
    /* Swaps the ends. */
    void Swap();
    /* Replaces this by its intersection with other, both taken increasing;
       false (and unset) when they do not meet. */
    bool Intersection(const ON_Interval &other);
    /* Replaces this by the increasing interval covering both. */
    bool Union(const ON_Interval &other);
    static const ON_Interval EmptyInterval;
};

} // namespace kon

#endif /* KON_INTERVAL_H */
