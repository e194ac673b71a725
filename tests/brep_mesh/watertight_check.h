// Independent checks of an exported mesh as a closed solid: every edge in
// exactly two triangles running it opposite ways, one fan of triangles
// round every vertex, no degenerate triangle, the Euler characteristic of
// the given genus, a positive signed volume, every vertex on the analytic
// surface and every normal pointing out of it.  Written from the arrays
// alone, without the library's solid test.
#ifndef BREP_MESH_WATERTIGHT_CHECK_H
#define BREP_MESH_WATERTIGHT_CHECK_H

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "brep_mesh/mesher.h"

namespace kbmtest {

// One exported mesh, its arrays copied out and the library blocks freed.
struct exported_mesh {
    std::vector<int> faces;
    std::vector<double> vertices;
    std::vector<int> face_normals;
    std::vector<double> normals;
    int rc = -2;

    int face_count() const
    {
        return (int)faces.size() / 3;
    }
    int vertex_count() const
    {
        return (int)vertices.size() / 3;
    }
    const double *vertex(int i) const
    {
        return &vertices[3 * (size_t)i];
    }
};

inline exported_mesh export_mesh(kbm::brep_mesher_state *s, bool with_normals,
                                 std::vector<int> list = {})
{
    exported_mesh out;
    int *f = nullptr, *fn = nullptr, nf = 0, nv = 0, nfn = 0, nn = 0;
    double *v = nullptr, *n = nullptr;
    out.rc = with_normals
                 ? kbm::brep_mesher_export_mesh(&f, &nf, &v, &nv, &fn, &nfn, &n, &nn, s,
                                                (int)list.size(), list.data())
                 : kbm::brep_mesher_export_mesh(&f, &nf, &v, &nv, nullptr, nullptr, nullptr,
                                                nullptr, s, (int)list.size(), list.data());
    if (out.rc != 0)
        return out;
    out.faces.assign(f, f + 3 * (size_t)nf);
    out.vertices.assign(v, v + 3 * (size_t)nv);
    if (with_normals) {
        EXPECT_EQ(nfn, nf);
        out.face_normals.assign(fn, fn + 3 * (size_t)nfn);
        out.normals.assign(n, n + 3 * (size_t)nn);
    }
    kbm::brep_mesher_free_mesh(f, v, fn, n);
    return out;
}

// The shape's truth: distance of a point from the surface and the outward
// unit normal at (the surface point nearest) a point.
struct shape_truth {
    std::function<double(const double *)> distance;
    std::function<void(const double *, double *)> normal;
};

inline double tri_area2(const double *a, const double *b, const double *c)
{
    double u[3] = { b[0] - a[0], b[1] - a[1], b[2] - a[2] };
    double w[3] = { c[0] - a[0], c[1] - a[1], c[2] - a[2] };
    double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2],
           z = u[0] * w[1] - u[1] * w[0];
    return std::sqrt(x * x + y * y + z * z);
}

inline double signed_volume(const exported_mesh &m)
{
    double vol = 0.0;
    for (int t = 0; t < m.face_count(); t++) {
        const double *a = m.vertex(m.faces[3 * t]), *b = m.vertex(m.faces[3 * t + 1]),
                     *c = m.vertex(m.faces[3 * t + 2]);
        vol += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
               a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return vol / 6.0;
}

inline double surface_area(const exported_mesh &m)
{
    double a = 0.0;
    for (int t = 0; t < m.face_count(); t++)
        a += 0.5 * tri_area2(m.vertex(m.faces[3 * t]), m.vertex(m.faces[3 * t + 1]),
                             m.vertex(m.faces[3 * t + 2]));
    return a;
}

// The largest distance of a triangle's centroid from the surface (a chord
// height estimate for curved shapes).
inline double max_centroid_distance(const exported_mesh &m, const shape_truth &truth)
{
    double h = 0.0;
    for (int t = 0; t < m.face_count(); t++) {
        double c[3];
        for (int k = 0; k < 3; k++)
            c[k] = (m.vertex(m.faces[3 * t])[k] + m.vertex(m.faces[3 * t + 1])[k] +
                    m.vertex(m.faces[3 * t + 2])[k]) /
                   3.0;
        h = std::fmax(h, std::fabs(truth.distance(c)));
    }
    return h;
}

// The distance of point c from triangle abc's nearest point, from the
// triangle's plane when c projects inside it, else from its nearest side.
inline double point_triangle_distance(const double *c, const double *a, const double *b,
                                      const double *d)
{
    auto sub = [](const double *x, const double *y, double *o) {
        for (int k = 0; k < 3; k++)
            o[k] = x[k] - y[k];
    };
    auto dot = [](const double *x, const double *y) {
        return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    };
    auto seg = [&](const double *p, const double *q) {
        double pq[3], pc[3];
        sub(q, p, pq);
        sub(c, p, pc);
        double t = std::fmax(0.0, std::fmin(1.0, dot(pc, pq) / dot(pq, pq)));
        double o[3] = { p[0] + t * pq[0] - c[0], p[1] + t * pq[1] - c[1], p[2] + t * pq[2] - c[2] };
        return std::sqrt(dot(o, o));
    };
    double u[3], w[3], pc[3];
    sub(b, a, u);
    sub(d, a, w);
    sub(c, a, pc);
    double n[3] = { u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0] };
    double nn = dot(n, n), inside = 1.0;
    const double *corner[3] = { a, b, d };
    for (int k = 0; k < 3; k++) {
        double e[3], q[3], x[3];
        sub(corner[(k + 1) % 3], corner[k], e);
        sub(c, corner[k], q);
        x[0] = e[1] * q[2] - e[2] * q[1];
        x[1] = e[2] * q[0] - e[0] * q[2];
        x[2] = e[0] * q[1] - e[1] * q[0];
        inside = std::fmin(inside, dot(x, n));
    }
    if (nn > 0.0 && inside >= 0.0)
        return std::fabs(dot(pc, n)) / std::sqrt(nn);
    return std::fmin(seg(a, b), std::fmin(seg(b, d), seg(d, a)));
}

// The least distance of any triangle of m from the point c.
inline double least_triangle_distance(const exported_mesh &m, const double *c)
{
    double least = 1e300;
    for (int t = 0; t < m.face_count(); t++)
        least = std::fmin(least, point_triangle_distance(c, m.vertex(m.faces[3 * t]),
                                                         m.vertex(m.faces[3 * t + 1]),
                                                         m.vertex(m.faces[3 * t + 2])));
    return least;
}

// Every topological and geometric check above; genus g, vertices within
// on_tol of the surface.
inline void expect_watertight(const exported_mesh &m, int genus, const shape_truth *truth = nullptr,
                              double on_tol = 1e-9)
{
    ASSERT_EQ(m.rc, 0);
    ASSERT_GT(m.face_count(), 3);
    const int nv = m.vertex_count();
    std::map<std::pair<int, int>, int> directed;
    std::map<int, std::vector<std::pair<int, int>>> ring; // vertex -> (next, prev) per triangle
    int degenerate = 0;
    for (int t = 0; t < m.face_count(); t++) {
        const int *f = &m.faces[3 * (size_t)t];
        for (int k = 0; k < 3; k++)
            ASSERT_TRUE(f[k] >= 0 && f[k] < nv) << t;
        if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2] ||
            tri_area2(m.vertex(f[0]), m.vertex(f[1]), m.vertex(f[2])) <= 0.0) {
            degenerate++;
            continue;
        }
        for (int k = 0; k < 3; k++) {
            directed[{ f[k], f[(k + 1) % 3] }]++;
            ring[f[k]].push_back({ f[(k + 1) % 3], f[(k + 2) % 3] });
        }
    }
    EXPECT_EQ(degenerate, 0);
    int bad_edges = 0;
    std::set<std::pair<int, int>> undirected;
    for (auto &kv : directed) {
        int a = kv.first.first, b = kv.first.second;
        auto back = directed.find({ b, a });
        if (kv.second != 1 || back == directed.end() || back->second != 1)
            bad_edges++;
        undirected.insert({ std::min(a, b), std::max(a, b) });
    }
    EXPECT_EQ(bad_edges, 0) << "edges not in exactly two opposite triangles";
    // One fan: following next -> prev links round each vertex visits every
    // triangle at it in one cycle.
    int bad_fans = 0;
    for (auto &kv : ring) {
        std::map<int, int> next_of;
        for (auto &np : kv.second)
            next_of[np.first] = np.second;
        if (next_of.size() != kv.second.size()) {
            bad_fans++;
            continue;
        }
        int start = kv.second[0].first, cur = start;
        size_t steps = 0;
        do {
            auto it = next_of.find(cur);
            if (it == next_of.end())
                break;
            cur = it->second;
            steps++;
        } while (cur != start && steps <= kv.second.size());
        if (cur != start || steps != kv.second.size())
            bad_fans++;
    }
    EXPECT_EQ(bad_fans, 0) << "vertices whose triangles are not one fan";
    EXPECT_EQ((int)ring.size(), nv) << "vertices used by no triangle";
    EXPECT_EQ(nv - (int)undirected.size() + m.face_count(), 2 - 2 * genus);
    EXPECT_GT(signed_volume(m), 0.0);
    if (!truth)
        return;
    int off = 0;
    for (int i = 0; i < nv; i++)
        if (!(std::fabs(truth->distance(m.vertex(i))) <= on_tol))
            off++;
    EXPECT_EQ(off, 0) << "vertices off the surface";
    if (m.normals.empty())
        return;
    int inward = 0;
    for (int t = 0; t < m.face_count(); t++) {
        double c[3], want[3];
        for (int k = 0; k < 3; k++)
            c[k] = (m.vertex(m.faces[3 * t])[k] + m.vertex(m.faces[3 * t + 1])[k] +
                    m.vertex(m.faces[3 * t + 2])[k]) /
                   3.0;
        for (int k = 0; k < 3; k++) {
            // The truth just inside the triangle from the corner: off a
            // box's edges, at the corner on a curved surface.
            const double *p = m.vertex(m.faces[3 * t + k]);
            double q[3] = { p[0] + 1e-3 * (c[0] - p[0]), p[1] + 1e-3 * (c[1] - p[1]),
                            p[2] + 1e-3 * (c[2] - p[2]) };
            truth->normal(q, want);
            int ni = m.face_normals[3 * t + k];
            ASSERT_TRUE(ni >= 0 && 3 * (size_t)ni < m.normals.size());
            const double *n = &m.normals[3 * (size_t)ni];
            if (!(n[0] * want[0] + n[1] * want[1] + n[2] * want[2] > 0.0))
                inward++;
        }
    }
    EXPECT_EQ(inward, 0) << "corner normals not pointing out";
}

// Truths of the fixtures.
inline shape_truth sphere_truth(const double c[3], double r)
{
    double cx = c[0], cy = c[1], cz = c[2];
    return { [=](const double *p) {
                return std::sqrt((p[0] - cx) * (p[0] - cx) + (p[1] - cy) * (p[1] - cy) +
                                 (p[2] - cz) * (p[2] - cz)) -
                       r;
            },
             [=](const double *p, double *n) {
                 double d[3] = { p[0] - cx, p[1] - cy, p[2] - cz };
                 double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                 for (int k = 0; k < 3; k++)
                     n[k] = d[k] / l;
             } };
}

// The torus about z through the origin, radii R and r.
inline shape_truth torus_truth(double R, double r)
{
    return { [=](const double *p) {
                double q = std::sqrt(p[0] * p[0] + p[1] * p[1]) - R;
                return std::sqrt(q * q + p[2] * p[2]) - r;
            },
             [=](const double *p, double *n) {
                 double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
                 double c[3] = { R * p[0] / rho, R * p[1] / rho, 0.0 };
                 double d[3] = { p[0] - c[0], p[1] - c[1], p[2] - c[2] };
                 double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                 for (int k = 0; k < 3; k++)
                     n[k] = d[k] / l;
             } };
}

// The cylinder about z of radius r from z = 0 to z = h: distance to the
// nearest of side and caps; the normal of a cap for points in its plane
// (a cap's triangles are flat), of the side elsewhere.
inline shape_truth cylinder_truth(double r, double h)
{
    auto part = [=](const double *p, double &d) {
        double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
        double ds = std::fabs(rho - r), d0 = std::fabs(p[2]), d1 = std::fabs(p[2] - h);
        d = std::fmin(ds, std::fmin(d0, d1));
        return d0 <= 1e-12 * h ? 1 : d1 <= 1e-12 * h ? 2 : 0;
    };
    return { [=](const double *p) {
                double d;
                part(p, d);
                return d;
            },
             [=](const double *p, double *n) {
                 double d;
                 int k = part(p, d);
                 double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
                 n[0] = k == 0 ? p[0] / rho : 0.0;
                 n[1] = k == 0 ? p[1] / rho : 0.0;
                 n[2] = k == 0 ? 0.0 : k == 1 ? -1.0 : 1.0;
             } };
}

// The box [0, a] x [0, b] x [0, c]: distance to the nearest side for
// points on or inside it, the normal of that side.
inline shape_truth box_truth(double a, double b, double c)
{
    auto side = [=](const double *p, int &axis, double &sign) {
        const double hi[3] = { a, b, c };
        double best = 1e300;
        for (int k = 0; k < 3; k++)
            for (int s = 0; s < 2; s++) {
                double d = std::fabs(p[k] - (s ? hi[k] : 0.0));
                if (d < best) {
                    best = d;
                    axis = k;
                    sign = s ? 1.0 : -1.0;
                }
            }
        return best;
    };
    return { [=](const double *p) {
                int axis;
                double sign;
                return side(p, axis, sign);
            },
             [=](const double *p, double *n) {
                 int axis = 0;
                 double sign = 1.0;
                 side(p, axis, sign);
                 n[0] = n[1] = n[2] = 0.0;
                 n[axis] = sign;
             } };
}

} // namespace kbmtest

#endif /* BREP_MESH_WATERTIGHT_CHECK_H */
