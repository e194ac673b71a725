/*
 * tri_order_list.h: a face mesh's live triangles in the order they were
 * added, each with its 3-D box; the order the mesh is walked in and
 * exported in.
 *
 * Invariant: the entries linked from `head` through `next` are exactly
 * the live ones, oldest first, and `live` counts them; an entry is found
 * by its payload (a triangle index, dense from 0), so adding and removing
 * cost O(1) and walking costs the live entries only.  The mesh is never
 * searched by box, so no spatial index is kept.  No lock: one thread uses
 * a list at a time.
 */
#ifndef BREP_MESH_TRI_ORDER_LIST_H
#define BREP_MESH_TRI_ORDER_LIST_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kbm {

class tri_order_list {
  public:
    /* One live triangle: its box and its index. */
    struct branch {
        double min[3];
        double max[3];
        uint64_t payload;
        int64_t prev;
        int64_t next;
        bool linked;
    };
    struct iterator {
        int64_t at; /* entry index, -1 past the end */
    };

    /* Appends the entry `payload` with box min..max; an entry already
     * live under that payload is moved to the end with the new box. */
    void insert(const double min[3], const double max[3], uint64_t payload)
    {
        if (payload >= entries.size())
            entries.resize(payload + 1, branch{ { 0, 0, 0 }, { 0, 0, 0 }, 0, -1, -1, false });
        if (entries[payload].linked)
            unlink(payload);
        branch &b = entries[payload];
        for (int d = 0; d < 3; d++) {
            b.min[d] = min[d];
            b.max[d] = max[d];
        }
        b.payload = payload;
        b.prev = tail;
        b.next = -1;
        b.linked = true;
        if (tail >= 0)
            entries[tail].next = (int64_t)payload;
        else
            head = (int64_t)payload;
        tail = (int64_t)payload;
        live++;
    }

    /* Removes the entry `payload`; nothing when it is not live.  The box
     * is not needed (kept for the callers' symmetry with insert). */
    void remove(const double *, const double *, uint64_t payload)
    {
        if (payload < entries.size() && entries[payload].linked)
            unlink(payload);
    }

    /* Number of live entries. */
    int count() const
    {
        return (int)live;
    }

    /* Forgets every entry (their storage is kept for reuse). */
    void remove_all()
    {
        entries.clear();
        head = tail = -1;
        live = 0;
    }

    void get_first(iterator &it) const
    {
        it.at = head;
    }
    bool is_null(const iterator &it) const
    {
        return it.at < 0;
    }
    /* The current entry; only when !is_null. */
    const branch &current(const iterator &it) const
    {
        return entries[(std::size_t)it.at];
    }
    void next(iterator &it) const
    {
        it.at = entries[(std::size_t)it.at].next;
    }

  private:
    void unlink(uint64_t payload)
    {
        branch &b = entries[payload];
        if (b.prev >= 0)
            entries[b.prev].next = b.next;
        else
            head = b.next;
        if (b.next >= 0)
            entries[b.next].prev = b.prev;
        else
            tail = b.prev;
        b.linked = false;
        b.prev = b.next = -1;
        live--;
    }

    std::vector<branch> entries; /* by payload */
    int64_t head = -1;
    int64_t tail = -1;
    int64_t live = 0;
};

} // namespace kbm

#endif
