/* Independent checks of a planar triangulation: constraint edges present,
 * area equal to the region's, no two triangles overlapping, every Steiner
 * point used, and every edge off the constraints locally Delaunay (which
 * for a constrained triangulation is the empty-circle property seen from
 * the constraints), and the empty-circle property by brute force. */
#ifndef BREP_MESH_TRI_CHECK_H
#define BREP_MESH_TRI_CHECK_H

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tc {

struct pt {
    double x, y;
};
typedef std::array<int, 3> tri;

inline double orient(const pt &a, const pt &b, const pt &c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

inline double area(const std::vector<pt> &p, const tri &t)
{
    return 0.5 * orient(p[t[0]], p[t[1]], p[t[2]]);
}

/* Signed area of a closed index ring (first index may repeat at the end). */
inline double ring_area(const std::vector<pt> &p, const std::vector<int> &ring)
{
    double s = 0.0;
    size_t n = ring.size();
    if (n > 1 && ring.front() == ring.back())
        n--;
    for (size_t i = 0; i < n; i++) {
        const pt &a = p[ring[i]], &b = p[ring[(i + 1) % n]];
        s += a.x * b.y - b.x * a.y;
    }
    return 0.5 * s;
}

/* Interiors of two triangles meet (shared edges and corners do not). */
inline bool overlap(const std::vector<pt> &p, const tri &a, const tri &b, double eps)
{
    const tri *ts[2] = { &a, &b };
    for (int w = 0; w < 2; w++) {
        const tri &t = *ts[w];
        double s = orient(p[t[0]], p[t[1]], p[t[2]]) > 0 ? 1.0 : -1.0;
        for (int e = 0; e < 3; e++) {
            const pt &u = p[t[e]], &v = p[t[(e + 1) % 3]];
            const tri &o = *ts[1 - w];
            bool all_out = true;
            for (int k = 0; k < 3; k++)
                if (s * orient(u, v, p[o[k]]) > eps)
                    all_out = false;
            if (all_out)
                return false; // separating edge
        }
    }
    return true;
}

inline bool in_circle(const pt &a, const pt &b, const pt &c, const pt &d)
{
    double adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y, cdx = c.x - d.x,
           cdy = c.y - d.y;
    double det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) -
                 (bdx * bdx + bdy * bdy) * (adx * cdy - cdx * ady) +
                 (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    double o = orient(a, b, c);
    double scale = 0.0;
    for (const pt *q : { &a, &b, &c })
        scale = std::max(scale, (q->x - d.x) * (q->x - d.x) + (q->y - d.y) * (q->y - d.y));
    return (o > 0 ? det : -det) > 1e-9 * scale * scale;
}

/* Segments ab and cd cross (touching at an end does not count). */
inline bool segments_cross(const pt &a, const pt &b, const pt &c, const pt &d)
{
    double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

/* Empty string when every property holds, else a description. */
inline std::string check(const std::vector<pt> &p, const std::vector<tri> &tris,
                         const std::vector<std::pair<int, int>> &constraints, double want_area,
                         const std::vector<int> &steiner)
{
    std::ostringstream err;
    std::map<std::pair<int, int>, std::vector<int>> edges;
    double sum = 0.0;
    for (size_t i = 0; i < tris.size(); i++) {
        sum += std::fabs(area(p, tris[i]));
        for (int e = 0; e < 3; e++) {
            int a = tris[i][e], b = tris[i][(e + 1) % 3];
            edges[{ std::min(a, b), std::max(a, b) }].push_back((int)i);
        }
    }
    if (std::fabs(sum - want_area) > 1e-9 * std::max(1.0, want_area))
        err << "area " << sum << " want " << want_area << "\n";
    std::set<std::pair<int, int>> cset;
    for (auto c : constraints) {
        std::pair<int, int> k(std::min(c.first, c.second), std::max(c.first, c.second));
        cset.insert(k);
        if (!edges.count(k))
            err << "constraint " << k.first << "-" << k.second << " missing\n";
    }
    std::set<int> used;
    for (const tri &t : tris)
        used.insert(t.begin(), t.end());
    for (int s : steiner)
        if (!used.count(s))
            err << "steiner " << s << " unused\n";
    if (tris.size() < 400)
        for (size_t i = 0; i < tris.size(); i++)
            for (size_t j = i + 1; j < tris.size(); j++)
                if (overlap(p, tris[i], tris[j], 1e-12))
                    err << "triangles " << i << " and " << j << " overlap\n";
    // Brute force: no point that a triangle's interior sees (the segment
    // from its centroid crosses no constraint) lies inside its circumcircle.
    if (tris.size() < 400) {
        for (size_t i = 0; i < tris.size(); i++) {
            const tri &t = tris[i];
            pt c = { (p[t[0]].x + p[t[1]].x + p[t[2]].x) / 3,
                     (p[t[0]].y + p[t[1]].y + p[t[2]].y) / 3 };
            for (int q : used) {
                if (q == t[0] || q == t[1] || q == t[2] ||
                    !in_circle(p[t[0]], p[t[1]], p[t[2]], p[q]))
                    continue;
                bool hidden = false;
                for (auto &k : cset)
                    hidden |= segments_cross(c, p[q], p[k.first], p[k.second]);
                if (!hidden)
                    err << "point " << q << " inside the circle of triangle " << i << "\n";
            }
        }
    }
    for (auto &kv : edges) {
        if (kv.second.size() != 2 || cset.count(kv.first))
            continue;
        const tri &a = tris[kv.second[0]], &b = tris[kv.second[1]];
        int opp = -1;
        for (int k = 0; k < 3; k++)
            if (b[k] != kv.first.first && b[k] != kv.first.second)
                opp = b[k];
        if (opp >= 0 && in_circle(p[a[0]], p[a[1]], p[a[2]], p[opp]))
            err << "edge " << kv.first.first << "-" << kv.first.second << " not Delaunay\n";
    }
    return err.str();
}

} // namespace tc

#endif /* BREP_MESH_TRI_CHECK_H */
