/*
 * box_rtree.h: the mesher's spatial index, an R-tree of axis-aligned boxes
 * in N dimensions (2 or 3), each with a payload.
 *
 * Invariant: every node holds at most 8 branches and every node but the
 * root at least 4; a node's level is its height above the leaves (0 for a
 * leaf) and every branch box of an internal node covers its child's boxes.
 * Touching boxes overlap.  Choices (least growth, quadratic split) use the
 * spherical volume of a box, so degenerate boxes still compare sensibly.
 * Nodes come from the ordinary heap, one at a time; search and iteration
 * allocate nothing.  No lock: one thread uses a tree at a time.
 */
#ifndef BREP_MESH_BOX_RTREE_H
#define BREP_MESH_BOX_RTREE_H

#include <cmath>
#include <cstring>
#include <vector>

namespace kbm {

template <typename T, int N> class box_rtree {
  public:
    enum { MAX_BRANCHES = 8, MIN_FILL = 4, ITER_DEPTH = 32 };

    struct node;
    struct branch {
        double min[N];
        double max[N];
        node *child;
        T payload;
    };
    struct node {
        int count;
        int level;
        branch branches[MAX_BRANCHES];
    };

    /* Walks every entry depth first, branches in slot order. */
    struct iterator {
        struct entry {
            node *n;
            int i;
        };
        entry stack[ITER_DEPTH];
        int top; /* number of entries on the stack */
    };

    /* Search callback: true to go on, false to stop at once. */
    typedef bool (*callback_t)(T payload, void *context);

    box_rtree() : root(new_node()), unit_sphere_volume(N == 2 ? 3.141593 : 4.18879)
    {
        root->level = 0;
    }
    ~box_rtree()
    {
        free_subtree(root);
    }
    box_rtree(const box_rtree &) = delete;
    box_rtree &operator=(const box_rtree &) = delete;

    /* Adds one entry with box min..max. */
    void insert(const double min[N], const double max[N], const T &payload)
    {
        branch b;
        std::memset(&b, 0, sizeof b);
        set_box(b, min, max);
        b.payload = payload;
        insert_branch(b, 0);
    }

    /* Removes the first leaf entry with this payload reached through
     * branches overlapping min..max; nothing when there is none. */
    void remove(const double min[N], const double max[N], const T &payload)
    {
        branch key;
        std::memset(&key, 0, sizeof key);
        set_box(key, min, max);
        std::vector<node *> reinsert;
        if (!remove_rec(key, payload, root, reinsert))
            return;
        for (node *n : reinsert) {
            for (int i = 0; i < n->count; i++)
                insert_branch(n->branches[i], n->level);
            delete n;
        }
        if (root->count == 1 && root->level > 0) {
            node *only = root->branches[0].child;
            delete root;
            root = only;
        }
    }

    /* Calls cb (when given) with each entry overlapping min..max; returns
     * the number of entries visited, the one that stopped the search
     * included. */
    int search(const double min[N], const double max[N], callback_t cb = nullptr,
               void *context = nullptr) const
    {
        branch key;
        std::memset(&key, 0, sizeof key);
        set_box(key, min, max);
        int hits = 0;
        search_rec(root, key, cb, context, hits);
        return hits;
    }

    /* Number of leaf entries. */
    int count() const
    {
        return count_rec(root);
    }

    /* Frees every node and restarts with an empty leaf root. */
    void remove_all()
    {
        free_subtree(root);
        root = new_node();
        root->level = 0;
    }

    void get_first(iterator &it) const
    {
        it.top = 0;
        node *n = root;
        while (n->level > 0) {
            if (n->count > 1)
                push(it, n, 1);
            n = n->branches[0].child;
        }
        if (n->count > 0)
            push(it, n, 0);
    }
    bool is_null(const iterator &it) const
    {
        return it.top <= 0;
    }
    /* The current entry's branch (box and payload); only when !is_null. */
    const branch &current(const iterator &it) const
    {
        const typename iterator::entry &e = it.stack[it.top - 1];
        return e.n->branches[e.i];
    }
    void next(iterator &it) const
    {
        while (it.top > 0) {
            typename iterator::entry e = it.stack[--it.top];
            if (e.n->level == 0) {
                if (e.i + 1 < e.n->count) {
                    push(it, e.n, e.i + 1);
                    return;
                }
                continue;
            }
            if (e.i + 1 < e.n->count)
                push(it, e.n, e.i + 1);
            node *child = e.n->branches[e.i].child;
            push(it, child, 0);
            if (child->level == 0)
                return;
        }
    }

    /* The root (for tests of the tree's shape). */
    const node *root_node() const
    {
        return root;
    }

    /* Spherical volume of a box: r^N times the unit ball's volume, r half
     * the diagonal. */
    double measure(const branch &b) const
    {
        double sum = 0.0;
        for (int k = 0; k < N; k++) {
            double half = (b.max[k] - b.min[k]) / 2.0;
            sum += half * half;
        }
        double r = std::sqrt(sum);
        double p = r;
        for (int k = 1; k < N; k++)
            p *= r;
        return p * unit_sphere_volume;
    }

  private:
    node *root;
    double unit_sphere_volume;

    static constexpr double EPS = 1.0 / 4294967296.0; /* 2^-32 */

    static node *new_node()
    {
        node *n = new node;
        std::memset(n, 0, sizeof *n);
        n->level = -1;
        return n;
    }
    static void free_subtree(node *n)
    {
        if (n->level > 0)
            for (int i = 0; i < n->count; i++)
                free_subtree(n->branches[i].child);
        delete n;
    }
    static void set_box(branch &b, const double min[N], const double max[N])
    {
        for (int k = 0; k < N; k++) {
            b.min[k] = min[k];
            b.max[k] = max[k];
        }
    }
    static void combine(branch &out, const branch &a, const branch &b)
    {
        for (int k = 0; k < N; k++) {
            out.min[k] = a.min[k] < b.min[k] ? a.min[k] : b.min[k];
            out.max[k] = a.max[k] > b.max[k] ? a.max[k] : b.max[k];
        }
    }
    static bool overlap(const branch &a, const branch &b)
    {
        for (int k = 0; k < N; k++)
            if (a.min[k] > b.max[k] || b.min[k] > a.max[k])
                return false;
        return true;
    }
    /* Sets out's box (not its child) to the combination of n's boxes. */
    static void cover(branch &out, const node *n)
    {
        for (int k = 0; k < N; k++) {
            out.min[k] = 0.0;
            out.max[k] = 0.0;
        }
        for (int i = 0; i < n->count; i++) {
            if (i == 0)
                set_box(out, n->branches[0].min, n->branches[0].max);
            else
                combine(out, out, n->branches[i]);
        }
    }
    static void push(iterator &it, node *n, int i)
    {
        if (it.top < ITER_DEPTH) /* a tree of minimum fill 4 never gets this deep */
            it.stack[it.top++] = { n, i };
    }

    int pick_branch(const branch &b, const node *n) const
    {
        int best = 0;
        double best_growth = 0.0, best_measure = 0.0;
        for (int i = 0; i < n->count; i++) {
            branch c;
            double m = measure(n->branches[i]);
            combine(c, b, n->branches[i]);
            double growth = measure(c) - m;
            if (i == 0 || growth < best_growth) {
                best = i;
                best_growth = growth;
                best_measure = m;
            } else if (std::fabs(growth - best_growth) < EPS && m < best_measure) {
                best = i;
                best_growth = growth;
                best_measure = m;
            }
        }
        return best;
    }

    /* Appends b to n; when n is full splits it and returns the new node. */
    node *add_branch(const branch &b, node *n)
    {
        if (n->count < MAX_BRANCHES) {
            n->branches[n->count++] = b;
            return nullptr;
        }
        return split(n, b);
    }

    struct partition {
        branch buf[MAX_BRANCHES + 1];
        int group[MAX_BRANCHES + 1];
        double area[MAX_BRANCHES + 1];
        int members[2];
        branch cover[2];
        double cover_area[2];
    };

    void classify(partition &p, int i, int g) const
    {
        p.group[i] = g;
        if (p.members[g] == 0)
            p.cover[g] = p.buf[i];
        else
            combine(p.cover[g], p.cover[g], p.buf[i]);
        p.cover_area[g] = measure(p.cover[g]);
        p.members[g]++;
    }

    node *split(node *n, const branch &extra)
    {
        const int total = MAX_BRANCHES + 1;
        partition p;
        for (int i = 0; i < MAX_BRANCHES; i++)
            p.buf[i] = n->branches[i];
        p.buf[MAX_BRANCHES] = extra;
        branch all = p.buf[0];
        for (int i = 1; i < total; i++)
            combine(all, all, p.buf[i]);
        double all_area = measure(all);
        p.members[0] = p.members[1] = 0;
        for (int i = 0; i < total; i++) {
            p.group[i] = -1;
            p.area[i] = measure(p.buf[i]);
        }
        double worst = -all_area - 1.0;
        int seed0 = 0, seed1 = 1;
        for (int i = 0; i < total - 1; i++)
            for (int j = i + 1; j < total; j++) {
                branch c;
                combine(c, p.buf[i], p.buf[j]);
                double waste = measure(c) - p.area[i] - p.area[j];
                if (waste > worst) {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                }
            }
        classify(p, seed0, 0);
        classify(p, seed1, 1);
        const int limit = total - MIN_FILL;
        while (p.members[0] + p.members[1] < total && p.members[0] < limit &&
               p.members[1] < limit) {
            double best_diff = -1.0;
            int chosen = -1, chosen_group = 0;
            for (int i = 0; i < total; i++) {
                if (p.group[i] != -1)
                    continue;
                branch c0, c1;
                combine(c0, p.buf[i], p.cover[0]);
                combine(c1, p.buf[i], p.cover[1]);
                double g0 = measure(c0) - p.cover_area[0];
                double g1 = measure(c1) - p.cover_area[1];
                double d = g1 - g0;
                int g = d >= 0.0 ? 0 : 1;
                double ad = std::fabs(d);
                if (ad > best_diff) {
                    best_diff = ad;
                    chosen = i;
                    chosen_group = g;
                } else if (std::fabs(ad - best_diff) < EPS &&
                           p.members[g] < p.members[chosen_group]) {
                    best_diff = ad;
                    chosen = i;
                    chosen_group = g;
                }
            }
            classify(p, chosen, chosen_group);
        }
        if (p.members[0] + p.members[1] < total) {
            int g = p.members[0] >= limit ? 1 : 0;
            for (int i = 0; i < total; i++)
                if (p.group[i] == -1)
                    classify(p, i, g);
        }
        node *other = new_node();
        other->level = n->level;
        n->count = 0;
        for (int i = 0; i < total; i++) {
            node *dst = p.group[i] == 0 ? n : other;
            dst->branches[dst->count++] = p.buf[i];
        }
        return other;
    }

    /* Inserts b into the subtree at n so that it lands in a node of the
     * given level; returns the new sibling when n split. */
    node *insert_rec(const branch &b, node *n, int level)
    {
        if (n->level > level) {
            int i = pick_branch(b, n);
            node *split_off = insert_rec(b, n->branches[i].child, level);
            if (!split_off) {
                combine(n->branches[i], b, n->branches[i]);
                return nullptr;
            }
            cover(n->branches[i], n->branches[i].child);
            branch nb;
            std::memset(&nb, 0, sizeof nb);
            cover(nb, split_off);
            nb.child = split_off;
            return add_branch(nb, n);
        }
        return add_branch(b, n);
    }

    void insert_branch(const branch &b, int level)
    {
        node *split_off = insert_rec(b, root, level);
        if (!split_off)
            return;
        node *top = new_node();
        top->level = root->level + 1;
        branch nb;
        std::memset(&nb, 0, sizeof nb);
        cover(nb, root);
        nb.child = root;
        top->branches[top->count++] = nb;
        cover(nb, split_off);
        nb.child = split_off;
        top->branches[top->count++] = nb;
        root = top;
    }

    static void disconnect(node *n, int i)
    {
        n->branches[i] = n->branches[n->count - 1];
        n->count--;
    }

    bool remove_rec(const branch &key, const T &payload, node *n, std::vector<node *> &reinsert)
    {
        if (n->level > 0) {
            for (int i = 0; i < n->count; i++) {
                if (!overlap(key, n->branches[i]))
                    continue;
                node *child = n->branches[i].child;
                if (!remove_rec(key, payload, child, reinsert))
                    continue;
                if (child->count >= MIN_FILL) {
                    cover(n->branches[i], child);
                } else {
                    reinsert.push_back(child);
                    disconnect(n, i);
                }
                return true;
            }
            return false;
        }
        for (int i = 0; i < n->count; i++) {
            /* The box must meet the entry's at the leaf too, so a box that
             * misses removes nothing even when the root is a leaf. */
            if (n->branches[i].payload == payload && overlap(key, n->branches[i])) {
                disconnect(n, i);
                return true;
            }
        }
        return false;
    }

    static bool search_rec(const node *n, const branch &key, callback_t cb, void *context,
                           int &hits)
    {
        if (n->level > 0) {
            for (int i = 0; i < n->count; i++)
                if (overlap(key, n->branches[i]) &&
                    !search_rec(n->branches[i].child, key, cb, context, hits))
                    return false;
            return true;
        }
        for (int i = 0; i < n->count; i++) {
            if (!overlap(key, n->branches[i]))
                continue;
            hits++;
            if (cb && !cb(n->branches[i].payload, context))
                return false;
        }
        return true;
    }

    static int count_rec(const node *n)
    {
        if (n->level == 0)
            return n->count;
        int c = 0;
        for (int i = 0; i < n->count; i++)
            c += count_rec(n->branches[i].child);
        return c;
    }
};

/* Search callback that appends the payload to the std::vector<T> context
 * and goes on. */
template <typename T> bool append_hit(T payload, void *context)
{
    static_cast<std::vector<T> *>(context)->push_back(payload);
    return true;
}

} // namespace kbm

#endif /* BREP_MESH_BOX_RTREE_H */
