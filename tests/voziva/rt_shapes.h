/*
 * rt_shapes.h: closed polyhedra for the ray tests (boxes, a slab with a
 * square hole, tessellated spheres and tori, a box with a void), the ray
 * shooting harness over a model, and the independent truths they are
 * judged by: ray/triangle crossings by brute force and the generalized
 * winding number of a point.
 */
#ifndef RT_SHAPES_H
#define RT_SHAPES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include "voziva/nmg.h"
#include "voziva/nmg_manif.h"
#include "voziva/nmg_mod.h"
#include "voziva/nmg_rt.h"
#include "voziva/nmg_shell.h"

namespace rs {

using P3 = std::array<double, 3>;

/* Polygons over a vertex table, counter-clockwise from outside. */
struct Mesh {
    // Faces refer to these points by index, and neighbouring faces reuse an index instead of
    // repeating the point, which is what lets build() share vertices.
    std::vector<P3> v;
    std::vector<std::vector<int>> f;
};

// Corner i takes its x, y and z offsets from bits 0, 1 and 2 of i, so corner 5 (binary 101) is (x
// + sx, y, z + sz). The sizes must be positive, since a single negative one mirrors the box and
// turns its faces inside out.
inline Mesh box(double x, double y, double z, double sx, double sy, double sz, bool inward = false)
{
    static const int q[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
                                 { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
    Mesh m;
    for (int i = 0; i < 8; i++)
        m.v.push_back({ x + sx * (i & 1), y + sy * ((i >> 1) & 1), z + sz * ((i >> 2) & 1) });
    for (auto &f : q) {
        std::vector<int> p(f, f + 4);
        // Reversing a loop flips its normal. winding() then counts this box as -1, which cancels
        // the +1 of an enclosing outward box and leaves 0 in the void.
        if (inward)
            std::reverse(p.begin(), p.end());
        m.f.push_back(p);
    }
    return m;
}

inline void append(Mesh &a, const Mesh &b)
{
    // Taken before the insert, because b's indices must shift by the number of points a held until
    // now: behind a box of 8 corners, index 3 of b becomes 11. b must not be a itself, as the
    // insert may move the points it is reading.
    int off = (int)a.v.size();
    a.v.insert(a.v.end(), b.v.begin(), b.v.end());
    for (auto f : b.f) {
        for (int &i : f)
            i += off;
        a.f.push_back(f);
    }
}

/* A grid of rows x cols points on a closed parametric surface (wrapping
 * in u and v) as quads; p(i, j) gives the point. */
template <class F> inline Mesh wrap_grid(int rows, int cols, F p)
{
    Mesh m;
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            m.v.push_back(p(i, j));
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            // The modulo joins the last row and column to the first: on a 3 x 4 grid, cell (2, 3)
            // gives a = 11, b = 8, c = 0 and d = 3. For outward triangles, p must be laid out so
            // that the j direction crossed with the i direction points outward.
            int a = i * cols + j, b = i * cols + (j + 1) % cols;
            int c = ((i + 1) % rows) * cols + (j + 1) % cols, d = ((i + 1) % rows) * cols + j;
            m.f.push_back({ a, b, c });
            m.f.push_back({ a, c, d });
        }
    return m;
}

inline Mesh torus(double R, double r, int nu, int nv)
{
    return wrap_grid(nu, nv, [&](int i, int j) {
        // v runs backwards to suit the corner order of wrap_grid(): at i = j = 0 the j step heads
        // towards -z and the i step towards +y, and their cross product is +x, away from the tube.
        double u = 2 * M_PI * i / nu, v = -2 * M_PI * j / nv; /* outward */
        return P3{ (R + r * cos(v)) * cos(u), (R + r * cos(v)) * sin(u), r * sin(v) };
    });
}

/* A UV sphere with poles, triangles outward. */
inline Mesh sphere(double R, int nlat, int nlon)
{
    Mesh m;
    m.v.push_back({ 0, 0, R });
    // The poles are single points, because a ring there would collapse into nlon equal ones. A
    // closed surface needs nlat of at least 2 and nlon of at least 3.
    for (int i = 1; i < nlat; i++)
        for (int j = 0; j < nlon; j++) {
            double th = M_PI * i / nlat, ph = 2 * M_PI * j / nlon;
            m.v.push_back({ R * sin(th) * cos(ph), R * sin(th) * sin(ph), R * cos(th) });
        }
    m.v.push_back({ 0, 0, -R });
    int south = (int)m.v.size() - 1;
    // Index of point j on ring i, with j = nlon wrapping to 0. For nlat = 4 and nlon = 6 the rings
    // fill 1 to 18, at(2, 6) is 7 and south is 19.
    auto at = [&](int i, int j) { return 1 + (i - 1) * nlon + (j % nlon); };
    for (int j = 0; j < nlon; j++)
        m.f.push_back({ 0, at(1, j), at(1, j + 1) });
    for (int i = 1; i < nlat - 1; i++)
        for (int j = 0; j < nlon; j++) {
            m.f.push_back({ at(i, j), at(i + 1, j), at(i + 1, j + 1) });
            m.f.push_back({ at(i, j), at(i + 1, j + 1), at(i, j + 1) });
        }
    // The ring pair is taken in the opposite order to the north cap, since the ring runs the other
    // way when seen from below.
    for (int j = 0; j < nlon; j++)
        m.f.push_back({ south, at(nlat - 1, j + 1), at(nlat - 1, j) });
    return m;
}

/* The slab [-2, 2]^2 x [0, 1] with the square hole [-1, 1]^2 through it. */
inline Mesh holed_slab()
{
    Mesh m;
    const double o = 2, h = 1;
    const double sq[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
    for (int z = 0; z < 2; z++)
        for (int k = 0; k < 4; k++) {
            m.v.push_back({ sq[k][0] * o, sq[k][1] * o, (double)z * h }); /* outer 0..3, 8..11 */
        }
    for (int z = 0; z < 2; z++)
        for (int k = 0; k < 4; k++)
            m.v.push_back({ sq[k][0], sq[k][1], (double)z * h }); /* inner 16.. */
    // Outer corners fill indices 0 to 7 and inner ones 8 to 15, the bottom four before the top
    // four in both. k + 1 may reach 4: O(1, 4) wraps to 4 and I(1, 4) to 12.
    auto O = [](int z, int k) { return z * 4 + (k % 4); };
    auto I = [](int z, int k) { return 8 + z * 4 + (k % 4); };
    for (int k = 0; k < 4; k++) {
        m.f.push_back({ O(0, k), O(0, k + 1), O(1, k + 1), O(1, k) }); /* outer side */
        // Walked against the outer side, so that the normal points into the hole and thus out of
        // the material.
        m.f.push_back({ I(0, k + 1), I(0, k), I(1, k), I(1, k + 1) }); /* inner side */
        // A Mesh face is one loop and cannot carry a hole, so top and bottom are rings of four
        // convex quads between the two squares. The fan splits further down rely on that
        // convexity.
        m.f.push_back({ O(1, k), O(1, k + 1), I(1, k + 1), I(1, k) }); /* top */
        m.f.push_back({ O(0, k + 1), O(0, k), I(0, k), I(0, k + 1) }); /* bottom */
    }
    return m;
}

/* Builds mesh into shell s (shared vertices and edges), fits the planes
 * and makes every box current. */
inline std::vector<struct faceuse *> build(struct shell *s, const Mesh &mesh,
                                           const struct kn_tol *tol)
{
    // One slot per mesh point, sized up front so that the addresses handed to nmg_cmface() stay
    // valid. The first face to use a point fills its slot, and later faces find the same vertex
    // there.
    std::vector<struct vertex *> vs(mesh.v.size(), nullptr);
    std::vector<struct faceuse *> fus;
    for (const auto &f : mesh.f) {
        std::vector<struct vertex **> vp;
        for (int i : f)
            vp.push_back(&vs[i]);
        fus.push_back(nmg_cmface(s, vp.data(), (int)vp.size()));
    }
    // Positions can go in only once the faces have created the vertices, and must be there before
    // the planes are computed from them. Each mesh point has to occur in some face, or its slot is
    // still null here.
    for (size_t i = 0; i < vs.size(); i++) {
        point_t p = { mesh.v[i][0], mesh.v[i][1], mesh.v[i][2] };
        nmg_vertex_gv(vs[i], p);
    }
    for (struct faceuse *fu : fus)
        nmg_fu_planeeqn(fu, tol);
    // Same order as mesh.f, so entry i belongs to polygon i.
    return fus;
}

// Works on the whole model, so one call after the last build() covers several shells.
inline void rebound(struct model *m, const struct kn_tol *tol)
{
    nmg_rebound(m, tol);
}

/* One ray through a model: the records of nmg_isect_ray_model. */
struct Shot {
    // rd points at the ray member beside it, and its lists hang on heads inside rd. A Shot has to
    // stay where it was constructed: a copy would point into the original and release the same
    // memory again.
    struct ray_data rd;
    struct xray ray;
    char *manif = nullptr;

    Shot(struct model *m, const P3 &o, const P3 &dir, const struct kn_tol *tol,
         int classifying = 0, struct nmg_rt_face_tree *faces = nullptr)
    {
        manif = nmg_manifolds(m);
        ray.magic = RT_RAY_MAGIC;
        ray.index = 0;
        // Unit length makes the ray parameter a true distance: (0, 0, -2) becomes (0, 0, -1). The
        // direction must not be the zero vector.
        double len = sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        for (int i = 0; i < 3; i++) {
            ray.r_pt[i] = o[i];
            ray.r_dir[i] = dir[i] / len;
        }
        rd = {};
        rd.magic = NMG_RAY_DATA_MAGIC;
        rd.rd_model = m;
        rd.rd_manifolds = manif;
        for (int i = 0; i < 3; i++) {
            // So small a component is snapped to exactly 0 and its inverse set to INFINITY, so
            // that both agree that the ray does not advance along this axis.
            if (fabs(ray.r_dir[i]) < 1e-77) {
                ray.r_dir[i] = 0;
                rd.rd_inv_dir[i] = INFINITY;
            } else {
                rd.rd_inv_dir[i] = 1.0 / ray.r_dir[i];
            }
        }
        rd.rd_ray = &ray;
        rd.rd_tol = tol;
        // Zeroed and looked up by element index, so a null entry means no record. The size is
        // maxindex at this moment, so the model must be complete before the shot.
        rd.rd_table = (struct nmg_hitmiss **)nmg_calloc((size_t)m->maxindex,
                                                        sizeof(struct nmg_hitmiss *), "test table");
        ku_list_init(&rd.rd_hit);
        ku_list_init(&rd.rd_miss);
        ku_list_init(&rd.rd_table_only);
        rd.rd_classifying = classifying;
        rd.rd_faces = faces;
        nmg_isect_ray_model(&rd, nullptr);
    }
    ~Shot()
    {
        // The records go back first, while rd and its table still exist. Pointers obtained from
        // hits() or of() must not be used after this.
        nmg_rt_give_back(&rd);
        nmg_free(rd.rd_table, "test table");
        nmg_free(manif, "test manifolds");
    }
    std::vector<const struct nmg_hitmiss *> hits() const
    {
        std::vector<const struct nmg_hitmiss *> h;
        const struct nmg_hitmiss *a;
        KU_LIST_FOR(a, const struct nmg_hitmiss, &rd.rd_hit) h.push_back(a);
        return h;
    }
    const struct nmg_hitmiss *of(const uint32_t *elem) const
    {
        int idx;
        // The first word of an element is its magic number and tells its type. Whatever is neither
        // vertex nor edge is read as a face, so pass no other kind.
        switch (*elem) {
        case NMG_VERTEX_MAGIC:
            idx = ((const struct vertex *)elem)->index;
            break;
        case NMG_EDGE_MAGIC:
            idx = ((const struct edge *)elem)->index;
            break;
        default:
            idx = ((const struct face *)elem)->index;
            break;
        }
        return rd.rd_table[idx];
    }
};

/* Distances along o + t d (d unit) where the line crosses the mesh's
 * triangles (fan split), by the Moller-Trumbore test; sorted. */
inline std::vector<double> crossings(const Mesh &m, const P3 &o, const P3 &d)
{
    std::vector<double> ts;
    // Repeats and negative distances are kept. Through box(0, 0, 0, 1, 1, 1) along +z, a line from
    // (0.25, 0.5, -1) gives 1, 2, but one from (0.5, 0.5, -1) gives 1, 1, 2, 2, as it meets the
    // diagonal shared by both triangles of a face.
    for (const auto &f : m.f)
        for (size_t k = 1; k + 1 < f.size(); k++) {
            const P3 &a = m.v[f[0]], &b = m.v[f[k]], &c = m.v[f[k + 1]];
            P3 e1{ b[0] - a[0], b[1] - a[1], b[2] - a[2] }, e2{ c[0] - a[0], c[1] - a[1], c[2] - a[2] };
            P3 p{ d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0] };
            double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
            // det vanishes when the line is parallel to the triangle's plane or the triangle has
            // no area, and the divisions below would then mean nothing.
            if (fabs(det) < 1e-14)
                continue;
            P3 s{ o[0] - a[0], o[1] - a[1], o[2] - a[2] };
            double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
            if (u < 0 || u > 1)
                continue;
            P3 q{ s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0] };
            double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
            if (v < 0 || u + v > 1)
                continue;
            ts.push_back((e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det);
        }
    std::sort(ts.begin(), ts.end());
    return ts;
}

/* Smallest distance from the line o + t d (d unit) to an edge of the
 * mesh. */
inline double line_edge_dist(const Mesh &m, const P3 &o, const P3 &d)
{
    double best = 1e300;
    // Polygon sides count here, but not the fan diagonals of crossings(), so a crossing can be
    // repeated there even when this distance is large.
    for (const auto &f : m.f)
        for (size_t k = 0; k < f.size(); k++) {
            const P3 &a = m.v[f[k]], &b = m.v[f[(k + 1) % f.size()]];
            /* |w(s)|^2 with w the part of A + s (B - A) - o across d */
            P3 e{ b[0] - a[0], b[1] - a[1], b[2] - a[2] }, w0{ a[0] - o[0], a[1] - o[1], a[2] - o[2] };
            double ed = e[0] * d[0] + e[1] * d[1] + e[2] * d[2];
            double wd = w0[0] * d[0] + w0[1] * d[1] + w0[2] * d[2];
            // Dropping the parts along d projects the edge onto the plane across the line, where
            // the line is the origin. What remains is the distance from a point to a segment.
            P3 ep{ e[0] - ed * d[0], e[1] - ed * d[1], e[2] - ed * d[2] };
            P3 wp{ w0[0] - wd * d[0], w0[1] - wd * d[1], w0[2] - wd * d[2] };
            double ee = ep[0] * ep[0] + ep[1] * ep[1] + ep[2] * ep[2];
            // An edge parallel to d projects to a single point, so ee is 0 and any s would give
            // the same distance.
            double s = ee > 0 ? -(wp[0] * ep[0] + wp[1] * ep[1] + wp[2] * ep[2]) / ee : 0;
            s = std::clamp(s, 0.0, 1.0);
            P3 x{ wp[0] + s * ep[0], wp[1] + s * ep[1], wp[2] + s * ep[2] };
            best = std::min(best, sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]));
        }
    return best;
}

/* Generalized winding number of p over the mesh's triangles (solid
 * angles summed over 4 pi): 1 inside a closed outward mesh, 0 outside. */
inline double winding(const Mesh &m, const P3 &p)
{
    double w = 0;
    for (const auto &f : m.f)
        for (size_t k = 1; k + 1 < f.size(); k++) {
            P3 a, b, c;
            for (int i = 0; i < 3; i++) {
                a[i] = m.v[f[0]][i] - p[i];
                b[i] = m.v[f[k]][i] - p[i];
                c[i] = m.v[f[k + 1]][i] - p[i];
            }
            auto len = [](const P3 &x) { return sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]); };
            auto dot = [](const P3 &x, const P3 &y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
            double la = len(a), lb = len(b), lc = len(c);
            double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                         a[2] * (b[0] * c[1] - b[1] * c[0]);
            // det / den is the tangent of half the triangle's solid angle, and atan2 keeps it
            // right when den is negative. At the centre of a unit box each of the 12 triangles has
            // det 0.5 and den about 0.866, hence adds pi / 3, and the sum 4 pi gives 1.
            double den = la * lb * lc + dot(a, b) * lc + dot(b, c) * la + dot(c, a) * lb;
            w += 2 * atan2(det, den);
        }
    return w / (4 * M_PI);
}

/* Distance from p to the mesh's surface (brute force over triangles). */
inline double surface_dist(const Mesh &m, const P3 &p)
{
    double best = 1e300;
    for (const auto &f : m.f)
        for (size_t k = 1; k + 1 < f.size(); k++) {
            point_t a = { m.v[f[0]][0], m.v[f[0]][1], m.v[f[0]][2] };
            point_t b = { m.v[f[k]][0], m.v[f[k]][1], m.v[f[k]][2] };
            point_t c = { m.v[f[k + 1]][0], m.v[f[k + 1]][1], m.v[f[k + 1]][2] };
            /* closest point on the triangle by projection, else on an edge */
            vect_t e1, e2, n, ap;
            KN_VSUB2(e1, b, a);
            KN_VSUB2(e2, c, a);
            KN_VCROSS(n, e1, e2);
            double nn = KN_MAGSQ(n);
            point_t q = { p[0], p[1], p[2] };
            KN_VSUB2(ap, q, a);
            // n is not normalized, so h counts in lengths of n. For a triangle with legs of 2, n
            // has length 4 and nn is 16; a point 3 above it has h = 12 / 16 = 0.75, and 0.75 * 4
            // gives 3 back.
            double h = KN_VDOT(ap, n) / nn;
            point_t foot;
            KN_VJOIN1(foot, q, -h, n);
            vect_t c1, c2, c3, t1, t2, t3, fa, fb, fc;
            KN_VSUB2(fa, a, foot);
            KN_VSUB2(fb, b, foot);
            KN_VSUB2(fc, c, foot);
            KN_VCROSS(c1, fa, fb);
            KN_VCROSS(c2, fb, fc);
            KN_VCROSS(c3, fc, fa);
            (void)t1, (void)t2, (void)t3;
            // foot lies within the triangle when it is on the inner side of all three edges,
            // borders included. Otherwise the nearest point is on an edge.
            if (KN_VDOT(c1, n) >= 0 && KN_VDOT(c2, n) >= 0 && KN_VDOT(c3, n) >= 0) {
                best = std::min(best, fabs(h) * sqrt(nn));
                continue;
            }
            const fastf_t *E[3][2] = { { a, b }, { b, c }, { c, a } };
            for (auto &e : E) {
                vect_t ab, aq;
                KN_VSUB2(ab, e[1], e[0]);
                KN_VSUB2(aq, q, e[0]);
                double t = std::clamp(KN_VDOT(aq, ab) / KN_MAGSQ(ab), 0.0, 1.0);
                point_t x;
                KN_VJOIN1(x, e[0], t, ab);
                vect_t dx;
                KN_VSUB2(dx, q, x);
                best = std::min(best, KN_MAGNITUDE(dx));
            }
        }
    return best;
}

} // namespace rs

#endif /* RT_SHAPES_H */
