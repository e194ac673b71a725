/*
 * small_sorted_set.h: `small_sorted_set<T, N>`, an ordered set of a few
 * values kept as a sorted array, the first N in place (header only).
 *
 * Invariant: the values are strictly ascending by operator<, so walking
 * the set visits them in the order a std::set would; up to N values need
 * no heap block, more live in one block that grows by doubling.  The face
 * mesh's per-edge and per-vertex triangle lists hold a handful of values
 * each, and a tree node per value cost more than the mesh itself.
 */
#ifndef BREP_MESH_SMALL_SORTED_SET_H
#define BREP_MESH_SMALL_SORTED_SET_H

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <set>

namespace kbm {

template <class T, size_t N> class small_sorted_set {
  public:
    typedef T value_type;
    typedef T key_type;
    typedef const T *const_iterator;
    typedef const T *iterator;
    typedef std::reverse_iterator<const T *> const_reverse_iterator;
    typedef size_t size_type;

    small_sorted_set() = default;
    small_sorted_set(std::initializer_list<T> values)
    {
        for (const T &v : values)
            insert(v);
    }
    small_sorted_set(const small_sorted_set &o)
    {
        assign(o);
    }
    small_sorted_set &operator=(const small_sorted_set &o)
    {
        if (this != &o) {
            clear();
            assign(o);
        }
        return *this;
    }
    ~small_sorted_set()
    {
        if (data_ != local_)
            delete[] data_;
    }

    const T *begin() const
    {
        return data_;
    }
    const T *end() const
    {
        return data_ + size_;
    }
    const_reverse_iterator rbegin() const
    {
        return const_reverse_iterator(end());
    }
    const_reverse_iterator rend() const
    {
        return const_reverse_iterator(begin());
    }
    size_t size() const
    {
        return size_;
    }
    bool empty() const
    {
        return size_ == 0;
    }
    size_t count(const T &v) const
    {
        const T *p = std::lower_bound(begin(), end(), v);
        return p != end() && !(v < *p) ? 1 : 0;
    }
    /* Adds v unless present; whether it was added. */
    bool insert(const T &v)
    {
        T *p = std::lower_bound(data_, data_ + size_, v);
        if (p != data_ + size_ && !(v < *p))
            return false;
        size_t at = (size_t)(p - data_);
        if (size_ == cap_)
            grow();
        std::copy_backward(data_ + at, data_ + size_, data_ + size_ + 1);
        data_[at] = v;
        size_++;
        return true;
    }
    /* Takes v out; the number taken (0 or 1). */
    size_t erase(const T &v)
    {
        T *p = std::lower_bound(data_, data_ + size_, v);
        if (p == data_ + size_ || v < *p)
            return 0;
        std::copy(p + 1, data_ + size_, p);
        size_--;
        return 1;
    }
    /* Empties the set; a heap block is kept for reuse. */
    void clear()
    {
        size_ = 0;
    }

    bool operator==(const small_sorted_set &o) const
    {
        return size_ == o.size_ && std::equal(begin(), end(), o.begin());
    }
    bool operator!=(const small_sorted_set &o) const
    {
        return !(*this == o);
    }
    /* The same values as a std::set (for callers and checks that hold
     * one). */
    bool operator==(const std::set<T> &o) const
    {
        return size_ == o.size() && std::equal(begin(), end(), o.begin());
    }

  private:
    T local_[N];
    T *data_ = local_;
    size_t size_ = 0;
    size_t cap_ = N;

    void grow()
    {
        size_t cap = cap_ * 2;
        T *d = new T[cap];
        std::copy(data_, data_ + size_, d);
        if (data_ != local_)
            delete[] data_;
        data_ = d;
        cap_ = cap;
    }
    void assign(const small_sorted_set &o)
    {
        while (cap_ < o.size_)
            grow();
        std::copy(o.begin(), o.end(), data_);
        size_ = o.size_;
    }
};

} // namespace kbm

#endif /* BREP_MESH_SMALL_SORTED_SET_H */
