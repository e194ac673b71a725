/*
 * kon_interval.cpp: ON_Interval's tests and maps.
 *
 * Invariant: the stored order of the ends is never changed except by Swap,
 * Intersection and Union, which say so.
 */
#include "nurbs/kon_interval.h"

namespace kon {

// Holds a pair of parameters in either order and answers tests and linear maps on it. Unset or
// invalid ends make the tests false and the maps ON_UNSET_VALUE. Most queries accept a decreasing
// pair, while Intersection and a merging Union store their result in increasing order.
const ON_Interval ON_Interval::EmptyInterval;

void ON_Interval::Set(double t0, double t1)
{
    m_t[0] = t0;
    m_t[1] = t1;
}

void ON_Interval::Destroy()
{
    m_t[0] = m_t[1] = ON_UNSET_VALUE;
}

double ON_Interval::Min() const
{
    return m_t[0] <= m_t[1] ? m_t[0] : m_t[1];
}

double ON_Interval::Max() const
{
    return m_t[0] <= m_t[1] ? m_t[1] : m_t[0];
}

double ON_Interval::Mid() const
{
    return 0.5 * (m_t[0] + m_t[1]);
}

double ON_Interval::Length() const
{
    // Signed: [5, 2] gives -3.
    return IsValid() ? m_t[1] - m_t[0] : 0.0;
}

bool ON_Interval::IsValid() const
{
    return ON_IsValid(m_t[0]) && ON_IsValid(m_t[1]);
}

bool ON_Interval::IsIncreasing() const
{
    return IsValid() && m_t[0] < m_t[1];
}

bool ON_Interval::IsDecreasing() const
{
    return IsValid() && m_t[0] > m_t[1];
}

bool ON_Interval::IsInterval() const
{
    return IsValid() && m_t[0] != m_t[1];
}

double ON_Interval::ParameterAt(double x) const
{
    if (!IsValid() || !ON_IsValid(x))
        return ON_UNSET_VALUE;
    // This blend returns the stored ends at x = 0 and x = 1 and extrapolates beyond them. [2, 6]
    // at 0.25 gives 3.
    return (1.0 - x) * m_t[0] + x * m_t[1];
}

double ON_Interval::NormalizedParameterAt(double t) const
{
    if (!IsInterval() || !ON_IsValid(t))
        return ON_UNSET_VALUE;
    // IsInterval has ruled out equal ends, so the divisor is not zero; a decreasing pair works as
    // well.
    return (t - m_t[0]) / (m_t[1] - m_t[0]);
}

bool ON_Interval::Includes(double t, bool strict) const
{
    if (!IsValid() || !ON_IsValid(t))
        return false;
    double lo = Min(), hi = Max();
    return strict ? (lo < t && t < hi) : (lo <= t && t <= hi);
}

bool ON_Interval::Includes(const ON_Interval &o, bool strict) const
{
    return Includes(o.m_t[0], strict) && Includes(o.m_t[1], strict);
}

void ON_Interval::Swap()
{
    double t = m_t[0];
    m_t[0] = m_t[1];
    m_t[1] = t;
}

bool ON_Interval::Intersection(const ON_Interval &o)
{
    if (!IsValid() || !o.IsValid()) {
        Destroy();
        return false;
    }
    double lo = Min() > o.Min() ? Min() : o.Min();
    double hi = Max() < o.Max() ? Max() : o.Max();
    // Intervals that just touch still meet: [0, 5] and [5, 9] give [5, 5] and true. Disjoint ones
    // leave this interval unset.
    if (lo > hi) {
        Destroy();
        return false;
    }
    Set(lo, hi);
    return true;
}

bool ON_Interval::Union(const ON_Interval &o)
{
    if (!o.IsValid())
        return IsValid();
    if (!IsValid()) {
        Set(o.Min(), o.Max());
        return true;
    }
    // The gap between disjoint intervals is filled: [0, 1] and [4, 5] give [0, 5].
    double lo = Min() < o.Min() ? Min() : o.Min();
    double hi = Max() > o.Max() ? Max() : o.Max();
    Set(lo, hi);
    return true;
}

} // namespace kon
