/*
 * edge_key_map.h: `edge_key_map<V>`, a hash map from an edge's two int
 * ends (taken as given: an undirected edge passes its ends in order) to a
 * value of type V, kept in one open-addressed array (header only).
 *
 * Invariant: the slot array's size is a power of two at least twice the
 * number of keys; a key lies in the first free-or-matching slot probing
 * upwards (wrapping) from its hash, and no free slot lies between a key's
 * home and its place (erasing shifts later keys back, so no marker of a
 * removed key is left).  A walk visits the slots in array order: callers
 * that walk must not depend on the order (they sort or only count).  The
 * triangulation passes enter every triangle's edges in such maps; a node
 * per edge cost more than the flips the maps serve.
 */
#ifndef BREP_MESH_EDGE_KEY_MAP_H
#define BREP_MESH_EDGE_KEY_MAP_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kbm {

template <typename V> class edge_key_map {
  public:
    struct slot {
        int a = 0, b = 0;
        bool used = false;
        V value = V();
    };

    edge_key_map()
    {
        slots_.resize(MIN_SLOTS);
    }

    /* Makes room for n keys without growing. */
    void reserve(size_t n)
    {
        size_t want = MIN_SLOTS;
        while (want < 2 * n)
            want *= 2;
        if (want > slots_.size())
            rehash(want);
    }
    size_t size() const
    {
        return count_;
    }
    bool empty() const
    {
        return count_ == 0;
    }

    /* The value of (a, b), or null when it is not in the map. */
    V *find(int a, int b)
    {
        size_t i = place(a, b);
        return slots_[i].used ? &slots_[i].value : nullptr;
    }
    const V *find(int a, int b) const
    {
        size_t i = place(a, b);
        return slots_[i].used ? &slots_[i].value : nullptr;
    }
    bool contains(int a, int b) const
    {
        return find(a, b) != nullptr;
    }

    /* The value of (a, b), a default V entered first when it is new. */
    V &operator()(int a, int b)
    {
        if (2 * (count_ + 1) > slots_.size())
            rehash(2 * slots_.size());
        size_t i = place(a, b);
        slot &s = slots_[i];
        if (!s.used) {
            s.a = a;
            s.b = b;
            s.used = true;
            s.value = V();
            count_++;
        }
        return s.value;
    }

    /* Takes (a, b) out; false when it was not in the map. */
    bool erase(int a, int b)
    {
        size_t mask = slots_.size() - 1, hole = place(a, b);
        if (!slots_[hole].used)
            return false;
        slots_[hole].used = false;
        count_--;
        /* Shift back each later key of the run whose home does not lie
         * cyclically in (hole, j]: it would no longer be found. */
        for (size_t j = (hole + 1) & mask; slots_[j].used; j = (j + 1) & mask) {
            size_t home = hash(slots_[j].a, slots_[j].b) & mask;
            bool stays = hole < j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (stays)
                continue;
            slots_[hole] = slots_[j];
            slots_[j].used = false;
            hole = j;
        }
        return true;
    }

    void clear()
    {
        for (slot &s : slots_)
            s.used = false;
        count_ = 0;
    }

    /* Calls f(a, b, value) on every key, in slot order. */
    template <typename F> void for_each(F f) const
    {
        for (const slot &s : slots_)
            if (s.used)
                f(s.a, s.b, s.value);
    }

  private:
    static constexpr size_t MIN_SLOTS = 16;
    std::vector<slot> slots_;
    size_t count_ = 0;

    static size_t hash(int a, int b)
    {
        uint64_t k = ((uint64_t)(uint32_t)a << 32) | (uint32_t)b;
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return (size_t)k;
    }
    /* The slot holding (a, b), else the free slot it would take. */
    size_t place(int a, int b) const
    {
        size_t mask = slots_.size() - 1;
        size_t i = hash(a, b) & mask;
        while (slots_[i].used && !(slots_[i].a == a && slots_[i].b == b))
            i = (i + 1) & mask;
        return i;
    }
    void rehash(size_t n)
    {
        std::vector<slot> old;
        old.swap(slots_);
        slots_.resize(n);
        count_ = 0;
        for (const slot &s : old)
            if (s.used) {
                size_t i = place(s.a, s.b);
                slots_[i] = s;
                count_++;
            }
    }
};

} // namespace kbm

#endif
