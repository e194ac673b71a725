/*
 * kon_class_array.h: ON_ClassArray, a growable array of objects that have
 * copy constructors and destructors (B-rep vertices, edges, trims, loops
 * and faces), and ON_ObjectArray, the same for classes of the object tree.
 *
 * Invariant: m_a holds m_capacity slots of which the first m_count hold
 * constructed objects; growth copy-constructs the objects into new
 * storage and destroys the old ones, so references into the array are
 * stale after any call that adds.  Growth failure leaves the array as it
 * was and the adding call answers false (AppendNew a scratch object).
 */
#ifndef KON_CLASS_ARRAY_H
#define KON_CLASS_ARRAY_H

#include <cstdlib>
#include <new>

namespace kon {

template <class T> class ON_ClassArray {
  public:
    ON_ClassArray() = default;
    explicit ON_ClassArray(int capacity)
    {
        SetCapacity(capacity);
    }
    ON_ClassArray(const ON_ClassArray &o)
    {
        *this = o;
    }
    ON_ClassArray &operator=(const ON_ClassArray &o)
    {
        if (this == &o)
            return *this;
        Empty();
        if (!Reserve(o.m_count))
            return *this;
        for (int i = 0; i < o.m_count; i++)
            new (m_a + i) T(o.m_a[i]);
        m_count = o.m_count;
        return *this;
    }
    ~ON_ClassArray()
    {
        Destroy();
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
    T *Last()
    {
        return m_count > 0 ? m_a + m_count - 1 : nullptr;
    }
    const T *Last() const
    {
        return m_count > 0 ? m_a + m_count - 1 : nullptr;
    }

    /* Makes room for capacity objects (never below the count); false when
       memory is short. */
    bool SetCapacity(int capacity)
    {
        if (capacity < m_count || capacity < 0)
            return false;
        if (capacity == m_capacity)
            return true;
        T *p = nullptr;
        if (capacity > 0) {
            p = (T *)std::malloc(sizeof(T) * (size_t)capacity);
            if (!p)
                return false;
        }
        for (int i = 0; i < m_count; i++) {
            new (p + i) T(m_a[i]);
            m_a[i].~T();
        }
        std::free((void *)m_a);
        m_a = p;
        m_capacity = capacity;
        return true;
    }
    bool Reserve(int capacity)
    {
        return capacity <= m_capacity || SetCapacity(capacity);
    }
    /* Appends a copy of x; false when memory is short. */
    bool Append(const T &x)
    {
        if (m_count == m_capacity) {
            T keep(x); /* x may live inside the array being moved */
            if (!SetCapacity(m_capacity < 4 ? 4 : 2 * m_capacity))
                return false;
            new (m_a + m_count) T(keep);
        } else {
            new (m_a + m_count) T(x);
        }
        m_count++;
        return true;
    }
    /* Appends a default object and returns it; when memory is short nothing
       is appended and a fresh scratch object is returned. */
    T &AppendNew()
    {
        if (m_count == m_capacity && !SetCapacity(m_capacity < 4 ? 4 : 2 * m_capacity)) {
            static thread_local T scratch;
            scratch = T();
            return scratch;
        }
        new (m_a + m_count) T();
        return m_a[m_count++];
    }
    /* Destroys the objects from count on (count never grows here). */
    void Truncate(int count)
    {
        if (count < 0)
            count = 0;
        while (m_count > count)
            m_a[--m_count].~T();
    }
    /* Removes object i, moving the later ones down; false when out of range. */
    bool Remove(int i)
    {
        if (i < 0 || i >= m_count)
            return false;
        for (int k = i; k + 1 < m_count; k++)
            m_a[k] = m_a[k + 1];
        m_a[--m_count].~T();
        return true;
    }
    /* Count 0, storage kept. */
    void Empty()
    {
        Truncate(0);
    }
    /* Count 0, storage released. */
    void Destroy()
    {
        Truncate(0);
        std::free((void *)m_a);
        m_a = nullptr;
        m_capacity = 0;
    }

  protected:
    T *m_a = nullptr;
    int m_count = 0;
    int m_capacity = 0;
};

template <class T> class ON_ObjectArray : public ON_ClassArray<T> {
  public:
    ON_ObjectArray() = default;
    explicit ON_ObjectArray(int capacity) : ON_ClassArray<T>(capacity)
    {}
};

} // namespace kon

#endif /* KON_CLASS_ARRAY_H */
