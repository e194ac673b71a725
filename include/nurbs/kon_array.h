/*
 * kon_array.h: ON_SimpleArray, a growable array of plain values, and the
 * point arrays built on it.
 *
 * Invariant: m_a holds m_capacity elements of which the first m_count are
 * in use; elements are moved with memcpy, so T must be a plain value
 * (numbers, points, pointers).  Growth failure leaves the array as it was
 * and the adding call answers null or false.
 */
#ifndef KON_ARRAY_H
#define KON_ARRAY_H

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "nurbs/kon_bbox.h"
#include "nurbs/kon_point.h"

namespace kon {

template <class T> class ON_SimpleArray {
    static_assert(std::is_trivially_copyable<T>::value, "ON_SimpleArray holds plain values");

  public:
    ON_SimpleArray() = default;
    explicit ON_SimpleArray(int capacity)
    {
        SetCapacity(capacity);
    }
    ON_SimpleArray(const ON_SimpleArray &o)
    {
        *this = o;
    }
    ON_SimpleArray &operator=(const ON_SimpleArray &o)
    {
        if (this != &o && SetCapacity(o.m_count)) {
            if (o.m_count > 0)
                std::memcpy((void *)m_a, (const void *)o.m_a, sizeof(T) * (size_t)o.m_count);
            m_count = o.m_count;
        }
        return *this;
    }
    ~ON_SimpleArray()
    {
        std::free(m_a);
    }

    int Count() const
    {
        return m_count;
    }
    int Capacity() const
    {
        return m_capacity;
    }
    T *Array()
    {
        return m_a;
    }
    const T *Array() const
    {
        return m_a;
    }
    T &operator[](int i)
    {
        return m_a[i];
    }
    const T &operator[](int i) const
    {
        return m_a[i];
    }
    /* Element i, or null when i is out of range. */
    T *At(int i)
    {
        return (i >= 0 && i < m_count) ? m_a + i : nullptr;
    }
    const T *At(int i) const
    {
        return (i >= 0 && i < m_count) ? m_a + i : nullptr;
    }
    T *First()
    {
        return m_count > 0 ? m_a : nullptr;
    }
    T *Last()
    {
        return m_count > 0 ? m_a + m_count - 1 : nullptr;
    }
    const T *First() const
    {
        return m_count > 0 ? m_a : nullptr;
    }
    const T *Last() const
    {
        return m_count > 0 ? m_a + m_count - 1 : nullptr;
    }

    /* Makes room for capacity elements (never below the count); false when
       memory is short. */
    bool SetCapacity(int capacity)
    {
        if (capacity < m_count || capacity < 0)
            return false;
        if (capacity == m_capacity)
            return true;
        if (capacity == 0) {
            std::free(m_a);
            m_a = nullptr;
            m_capacity = 0;
            return true;
        }
        T *p = (T *)std::realloc((void *)m_a, sizeof(T) * (size_t)capacity);
        if (!p)
            return false;
        m_a = p;
        m_capacity = capacity;
        return true;
    }
    bool Reserve(int capacity)
    {
        return capacity <= m_capacity || SetCapacity(capacity);
    }
    /* Sets the count within the capacity (new elements are not cleared). */
    bool SetCount(int count)
    {
        if (count < 0 || !Reserve(count))
            return false;
        m_count = count;
        return true;
    }
    /* Appends x; false when memory is short. */
    bool Append(const T &x)
    {
        if (m_count == m_capacity) {
            T keep = x; /* x may live inside the array being moved */
            if (!SetCapacity(m_capacity < 4 ? 4 : 2 * m_capacity))
                return false;
            m_a[m_count++] = keep;
            return true;
        }
        m_a[m_count++] = x;
        return true;
    }
    /* Appends a zero-filled element and returns it; when memory is short
       nothing is appended and a scratch element is returned. */
    T &AppendNew()
    {
        static thread_local T scratch;
        T zero;
        std::memset((void *)&zero, 0, sizeof zero);
        if (!Append(zero)) {
            scratch = zero;
            return scratch;
        }
        return m_a[m_count - 1];
    }
    /* Inserts x before element i (0 <= i <= count). */
    bool Insert(int i, const T &x)
    {
        if (i < 0 || i > m_count || !Append(x))
            return false;
        std::memmove((void *)(m_a + i + 1), (const void *)(m_a + i),
                     sizeof(T) * (size_t)(m_count - 1 - i));
        m_a[i] = x;
        return true;
    }
    /* Removes element i; false when out of range. */
    bool Remove(int i)
    {
        if (i < 0 || i >= m_count)
            return false;
        std::memmove((void *)(m_a + i), (const void *)(m_a + i + 1),
                     sizeof(T) * (size_t)(m_count - 1 - i));
        m_count--;
        return true;
    }
    void Reverse()
    {
        for (int i = 0, j = m_count - 1; i < j; i++, j--) {
            T t = m_a[i];
            m_a[i] = m_a[j];
            m_a[j] = t;
        }
    }
    /* Count 0, storage kept. */
    void Empty()
    {
        m_count = 0;
    }
    /* Count 0, storage released. */
    void Destroy()
    {
        std::free(m_a);
        m_a = nullptr;
        m_count = m_capacity = 0;
    }

  protected:
    T *m_a = nullptr;
    int m_count = 0;
    int m_capacity = 0;
};

class KON_EXPORT ON_2dPointArray : public ON_SimpleArray<ON_2dPoint> {
  public:
    ON_2dPointArray() = default;
    explicit ON_2dPointArray(int capacity) : ON_SimpleArray<ON_2dPoint>(capacity)
    {}
};

class KON_EXPORT ON_3dPointArray : public ON_SimpleArray<ON_3dPoint> {
  public:
    ON_3dPointArray() = default;
    explicit ON_3dPointArray(int capacity) : ON_SimpleArray<ON_3dPoint>(capacity)
    {}
    /* The box of the points; empty when there are none. */
    ON_BoundingBox BoundingBox() const;
    bool Transform(const ON_Xform &xform);
};

/* The length of the polygon through count points of dim coordinates spaced
   stride doubles apart, each divided by its weight (the coordinate after
   them) when is_rat; false for a dimension below 1, a short stride, a
   count below 1, a null array, a zero weight or a non-finite sum. */
KON_EXPORT bool ON_GetPolylineLength(int dim, bool is_rat, int count, int stride,
                                     const double *points, double *length);

} // namespace kon

#endif /* KON_ARRAY_H */
