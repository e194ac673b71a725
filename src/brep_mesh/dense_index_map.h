/*
 * dense_index_map.h: `dense_key_map<V>`, a map from small non-negative int
 * keys (point and vertex indices) to values of type V, kept as an array
 * indexed by the key, and `dense_index_map`, its int-valued form (header
 * only).
 *
 * Invariant: slot k holds key k when it is set (first == k) and -1 in
 * `first` when not; `count_` is the number of set slots; an unset slot's
 * value is a default V.  Walking the map visits the set keys ascending,
 * as a std::map<int, V> would, so it replaces one without changing any
 * walk's order.  The face mesh looks its 2-D -> 3-D and vertex -> normal
 * indexes and its per-vertex triangle and edge lists up for every
 * triangle it adds or tests; a tree search each cost more than the test.
 * A negative key is never set: looking one up finds nothing, setting one
 * is fatal (keys are indices the mesh made itself; the abort does not
 * long-jump, as the mesher's frames hold containers).
 */
#ifndef BREP_MESH_DENSE_INDEX_MAP_H
#define BREP_MESH_DENSE_INDEX_MAP_H

#include <cstddef>
#include <iterator>
#include <vector>

#include <cstdlib>

namespace kbm {

template <typename V> struct dense_key_slot {
    int first = -1; /* the key, or -1 when the slot is unset */
    V second = V();
};

template <typename V> class dense_key_map {
    typedef dense_key_slot<V> slot;
    std::vector<slot> slots_;
    size_t count_ = 0;

  public:
    template <typename Slot, typename Vec> class iter {
        Vec *v_;
        size_t i_;

        void skip()
        {
            while (i_ < v_->size() && (*v_)[i_].first < 0)
                i_++;
        }

      public:
        typedef std::forward_iterator_tag iterator_category;
        typedef Slot value_type;
        typedef std::ptrdiff_t difference_type;
        typedef Slot *pointer;
        typedef Slot &reference;

        iter(Vec *v, size_t i) : v_(v), i_(i) { skip(); }
        Slot &operator*() const { return (*v_)[i_]; }
        Slot *operator->() const { return &(*v_)[i_]; }
        iter &operator++()
        {
            i_++;
            skip();
            return *this;
        }
        bool operator==(const iter &o) const { return i_ == o.i_; }
        bool operator!=(const iter &o) const { return i_ != o.i_; }
        size_t position() const { return i_; }
    };
    typedef iter<slot, std::vector<slot>> iterator;
    typedef iter<const slot, const std::vector<slot>> const_iterator;

    iterator begin() { return iterator(&slots_, 0); }
    iterator end() { return iterator(&slots_, slots_.size()); }
    const_iterator begin() const { return const_iterator(&slots_, 0); }
    const_iterator end() const { return const_iterator(&slots_, slots_.size()); }

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    /* Whether key is set. */
    size_t count(int key) const
    {
        return key >= 0 && (size_t)key < slots_.size() && slots_[key].first >= 0 ? 1 : 0;
    }

    /* The slot of key, or end() when unset. */
    iterator find(int key) { return count(key) ? iterator(&slots_, key) : end(); }
    const_iterator find(int key) const
    {
        return count(key) ? const_iterator(&slots_, key) : end();
    }

    /* The value of key, set to a default V first when unset; key must be
     * >= 0. */
    V &operator[](int key)
    {
        if (key < 0)
            std::abort(); /* not an index: no long jump, callers hold containers */
        if ((size_t)key >= slots_.size())
            slots_.resize((size_t)key + 1);
        slot &s = slots_[key];
        if (s.first < 0) {
            s.first = key;
            s.second = V();
            count_++;
        }
        return s.second;
    }

    /* The value of a set key (fatal when unset, as std::map::at throws). */
    const V &at(int key) const
    {
        if (!count(key))
            std::abort();
        return slots_[key].second;
    }

    /* Unsets key; the number of keys unset (0 or 1). */
    size_t erase(int key)
    {
        if (!count(key))
            return 0;
        slots_[key].first = -1;
        slots_[key].second = V();
        count_--;
        return 1;
    }

    /* Unsets the key it names (a set one); the next set key's slot. */
    iterator erase(iterator it)
    {
        size_t i = it.position();
        erase((int)i);
        return iterator(&slots_, i + 1);
    }

    void clear()
    {
        slots_.clear();
        count_ = 0;
    }

    /* The same keys with equal values. */
    bool operator==(const dense_key_map &o) const
    {
        if (count_ != o.count_)
            return false;
        for (const_iterator a = begin(), b = o.begin(); a != end(); ++a, ++b)
            if (b == o.end() || a->first != b->first || !(a->second == b->second))
                return false;
        return true;
    }
    bool operator!=(const dense_key_map &o) const { return !(*this == o); }
};

typedef dense_key_slot<int> dense_index_slot;
typedef dense_key_map<int> dense_index_map;

} // namespace kbm

#endif
