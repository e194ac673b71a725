/*
 * mesh_check.h: independent checks of a triangle mesh record, for the
 * facetizing tests: closure (every directed edge once, its reverse once),
 * V - E + F over the vertices the faces use, the long-double divergence
 * volume, and the triangles as cyclic coordinate triples.
 *
 * Invariant: read only; nothing here calls the library.
 */
#ifndef MESH_CHECK_H
#define MESH_CHECK_H

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "virer/primitives/bot.h"

namespace mesh_check {

/* "" when every directed edge of the faces is run once and its reverse
 * once; else the first fault. */
inline std::string closed_fault(const struct rt_bot_internal *b)
{
    std::map<std::pair<int, int>, int> runs;
    for (size_t f = 0; f < b->num_faces; f++)
        for (int k = 0; k < 3; k++) {
            int u = b->faces[3 * f + k], v = b->faces[3 * f + (k + 1) % 3];
            if (u < 0 || v < 0 || (size_t)u >= b->num_vertices || (size_t)v >= b->num_vertices)
                return "face " + std::to_string(f) + " has an index outside the table";
            runs[{ u, v }]++;
        }
    for (const auto &e : runs) {
        if (e.second != 1)
            return "edge " + std::to_string(e.first.first) + "-" + std::to_string(e.first.second) +
                   " is run " + std::to_string(e.second) + " times one way";
        if (!runs.count({ e.first.second, e.first.first }))
            return "edge " + std::to_string(e.first.first) + "-" + std::to_string(e.first.second) +
                   " is run only one way";
    }
    return "";
}

/* V - E + F over the vertices and edges the faces use. */
inline long euler(const struct rt_bot_internal *b)
{
    std::set<int> verts;
    std::set<std::pair<int, int>> edges;
    for (size_t f = 0; f < b->num_faces; f++)
        for (int k = 0; k < 3; k++) {
            int u = b->faces[3 * f + k], v = b->faces[3 * f + (k + 1) % 3];
            verts.insert(u);
            edges.insert({ std::min(u, v), std::max(u, v) });
        }
    return (long)verts.size() - (long)edges.size() + (long)b->num_faces;
}

/* Enclosed volume by the divergence theorem, in long double. */
inline long double volume(const struct rt_bot_internal *b)
{
    long double sum = 0;
    for (size_t f = 0; f < b->num_faces; f++) {
        const double *p = &b->vertices[3 * b->faces[3 * f]];
        const double *q = &b->vertices[3 * b->faces[3 * f + 1]];
        const double *r = &b->vertices[3 * b->faces[3 * f + 2]];
        long double cx = (long double)q[1] * r[2] - (long double)q[2] * r[1];
        long double cy = (long double)q[2] * r[0] - (long double)q[0] * r[2];
        long double cz = (long double)q[0] * r[1] - (long double)q[1] * r[0];
        sum += p[0] * cx + p[1] * cy + p[2] * cz;
    }
    return sum / 6;
}

using Point = std::array<double, 3>;
using Triangle = std::array<Point, 3>;

/* Every face as its three corners, turned so the smallest comes first
 * (the same triangle wound the same way gives the same triple). */
inline std::multiset<Triangle> triangles(const struct rt_bot_internal *b)
{
    std::multiset<Triangle> out;
    for (size_t f = 0; f < b->num_faces; f++) {
        Triangle t;
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++)
                t[k][c] = b->vertices[3 * b->faces[3 * f + k] + c];
        int first = (int)(std::min_element(t.begin(), t.end()) - t.begin());
        std::rotate(t.begin(), t.begin() + first, t.end());
        out.insert(t);
    }
    return out;
}

} // namespace mesh_check

#endif /* MESH_CHECK_H */
