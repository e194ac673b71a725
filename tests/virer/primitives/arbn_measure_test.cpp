/*
 * arbn_measure_test.cpp: the plane-bounded polyhedron's volume, area and
 * centroid, its wireframe and its tessellation, on many planes cutting a
 * solid (planes tangent to a sphere at the points of a Fibonacci spiral,
 * where corners lie closer than the tolerances to planes they are not
 * on), against an independent polytope made by clipping a box with each
 * half-space in turn; and closed forms for a scaled cube and octahedron
 * given with normals that are not unit.
 */
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kn/tol.h"
#include "shell_check.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arbn.h"
#include "kt_fatal.h"
#include "kn/vlist.h"
#include "plot_test_util.h"

namespace {

struct V3 {
    double x, y, z;
};

V3 sub(V3 a, V3 b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}
double dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 cross(V3 a, V3 b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

struct Plane {
    V3 n; /* unit */
    double d;
};

/* A convex polytope as its face polygons (each in cyclic order) with
 * their outward unit normals. */
struct Face {
    std::vector<V3> p;
    V3 n;
};

std::vector<Face> box(double h)
{
    std::vector<Face> f;
    for (int axis = 0; axis < 3; axis++)
        for (int s = -1; s <= 1; s += 2) {
            Face fc;
            double n[3] = { 0, 0, 0 };
            n[axis] = s;
            fc.n = { n[0], n[1], n[2] };
            int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const double uv[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
            for (const auto &c : uv) {
                double q[3];
                q[axis] = s * h;
                q[u] = c[0] * h;
                q[v] = c[1] * h;
                fc.p.push_back({ q[0], q[1], q[2] });
            }
            f.push_back(fc);
        }
    return f;
}

/* The polytope cut by n.x <= d: each face clipped, the new cut face
 * ordered by angle about its mean. */
std::vector<Face> clip(const std::vector<Face> &in, const Plane &pl)
{
    std::vector<Face> out;
    std::vector<V3> cut;
    for (const Face &f : in) {
        Face g;
        g.n = f.n;
        size_t n = f.p.size();
        for (size_t i = 0; i < n; i++) {
            V3 a = f.p[i], b = f.p[(i + 1) % n];
            double da = dot(pl.n, a) - pl.d, db = dot(pl.n, b) - pl.d;
            if (da <= 0)
                g.p.push_back(a);
            if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
                double t = da / (da - db);
                V3 x = { a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z) };
                g.p.push_back(x);
                cut.push_back(x);
            } else if (da == 0)
                cut.push_back(a);
        }
        if (g.p.size() >= 3)
            out.push_back(g);
    }
    /* each cut edge was met from both its faces: one point for the two */
    std::vector<V3> once;
    for (V3 c : cut) {
        bool seen = false;
        for (V3 o : once) {
            V3 d = sub(c, o);
            seen |= dot(d, d) <= 1e-24 * (1 + dot(c, c));
        }
        if (!seen)
            once.push_back(c);
    }
    cut = once;
    if (cut.size() >= 3) {
        V3 m = { 0, 0, 0 };
        for (V3 c : cut)
            m = { m.x + c.x, m.y + c.y, m.z + c.z };
        m = { m.x / cut.size(), m.y / cut.size(), m.z / cut.size() };
        V3 u = fabs(pl.n.x) < 0.6 ? V3{ 1, 0, 0 } : V3{ 0, 1, 0 };
        u = cross(pl.n, u);
        V3 v = cross(pl.n, u);
        std::vector<std::pair<double, V3>> a;
        for (V3 c : cut)
            a.push_back({ atan2(dot(sub(c, m), v), dot(sub(c, m), u)), c });
        std::sort(a.begin(), a.end(),
                  [](const std::pair<double, V3> &x, const std::pair<double, V3> &y) {
                      return x.first < y.first;
                  });
        Face g;
        g.n = pl.n;
        for (const auto &e : a)
            g.p.push_back(e.second);
        out.push_back(g);
    }
    return out;
}

double face_area(const Face &f)
{
    V3 s = { 0, 0, 0 };
    for (size_t i = 0; i < f.p.size(); i++) {
        V3 c = cross(f.p[i], f.p[(i + 1) % f.p.size()]);
        s = { s.x + c.x, s.y + c.y, s.z + c.z };
    }
    return fabs(dot(s, f.n)) / 2;
}

/* Volume and area of the polytope of the planes, clipped from a box of
 * half-size h that holds it; its edges, and those shorter than short_len,
 * when asked for. */
void truth(const std::vector<Plane> &planes, double h, double *vol, double *area,
           int *edges = nullptr, int *short_edges = nullptr, double short_len = 0)
{
    std::vector<Face> p = box(h);
    for (const Plane &pl : planes)
        p = clip(p, pl);
    if (edges) {
        /* each edge lies on two faces */
        int twice = 0, twice_short = 0;
        for (const Face &f : p)
            for (size_t i = 0; i < f.p.size(); i++) {
                V3 d = sub(f.p[(i + 1) % f.p.size()], f.p[i]);
                twice++;
                twice_short += dot(d, d) < short_len * short_len;
            }
        *edges = twice / 2;
        *short_edges = twice_short / 2;
    }
    *vol = *area = 0;
    for (const Face &f : p) {
        double a = face_area(f);
        *area += a;
        *vol += a * dot(f.n, f.p[0]) / 3;
    }
}

/* n planes tangent to the sphere of radius r about c at the points of a
 * Fibonacci spiral, its ends at the poles or half a step off them. */
std::vector<Plane> fibonacci(int n, double r, V3 c, bool poles)
{
    std::vector<Plane> p;
    const double golden = M_PI * (3 - sqrt(5.0));
    for (int i = 0; i < n; i++) {
        double z = poles ? 1 - 2.0 * i / (n - 1) : 1 - (2.0 * i + 1) / n;
        double s = sqrt(fmax(0.0, 1 - z * z)), t = golden * i;
        V3 u = { s * cos(t), s * sin(t), z };
        p.push_back({ u, r + dot(u, c) });
    }
    return p;
}

/* The planes as a record (normals scaled by k, distances too) in a
 * database form. */
struct Arbn {
    struct rt_arbn_internal a;
    struct rt_db_internal in;
    Arbn(const std::vector<Plane> &p, double k = 1)
    {
        a.magic = RT_ARBN_INTERNAL_MAGIC;
        a.neqn = p.size();
        a.eqn = (plane_t *)ku_malloc(p.size() * sizeof(plane_t), "arbn planes");
        for (size_t i = 0; i < p.size(); i++) {
            a.eqn[i][0] = k * p[i].n.x;
            a.eqn[i][1] = k * p[i].n.y;
            a.eqn[i][2] = k * p[i].n.z;
            a.eqn[i][3] = k * p[i].d;
        }
        rt_db_internal_init(&in);
        in.idb_major_type = 1;
        in.idb_type = ID_ARBN;
        in.idb_meth = &OBJ[ID_ARBN];
        in.idb_ptr = &a;
    }
    ~Arbn()
    {
        ku_free(a.eqn, "arbn planes");
    }
    double volume()
    {
        fastf_t v = -1;
        OBJ[ID_ARBN].ft_volume(&v, &in);
        return v;
    }
    double area()
    {
        fastf_t s = 0;
        OBJ[ID_ARBN].ft_surf_area(&s, &in);
        return s;
    }
    Arbn(const Arbn &) = delete;
    Arbn &operator=(const Arbn &) = delete;
};

TEST(ArbnMeasure, ScaledCubeAndOctahedronInClosedForm)
{
    /* the box [1, 3] x [-1, 0.5] x [0, 2], normals of length 3 */
    std::vector<Plane> cube = { { { 1, 0, 0 }, 3 },  { { -1, 0, 0 }, -1 }, { { 0, 1, 0 }, 0.5 },
                                { { 0, -1, 0 }, 1 }, { { 0, 0, 1 }, 2 },   { { 0, 0, -1 }, 0 } };
    Arbn c(cube, 3);
    EXPECT_NEAR(c.volume(), 2 * 1.5 * 2, 1e-12);
    EXPECT_NEAR(c.area(), 2 * (2 * 1.5 + 1.5 * 2 + 2 * 2), 1e-12);
    point_t cent = { 0, 0, 0 };
    OBJ[ID_ARBN].ft_centroid(&cent, &c.in);
    EXPECT_NEAR(cent[0], 2, 1e-12);
    EXPECT_NEAR(cent[1], -0.25, 1e-12);
    EXPECT_NEAR(cent[2], 1, 1e-12);

    /* |x| + |y| + |z| <= 2 about (1, 1, 1): eight equilateral faces of
     * side 2 sqrt 2 */
    std::vector<Plane> oct;
    const double k = 1 / sqrt(3.0);
    for (int s = 0; s < 8; s++) {
        V3 n = { s & 1 ? k : -k, s & 2 ? k : -k, s & 4 ? k : -k };
        oct.push_back({ n, 2 * k + n.x + n.y + n.z });
    }
    Arbn o(oct, 0.5);
    EXPECT_NEAR(o.volume(), 4.0 / 3 * 8, 1e-12);
    EXPECT_NEAR(o.area(), 8 * sqrt(3.0) / 4 * 8, 1e-12);
    OBJ[ID_ARBN].ft_centroid(&cent, &o.in);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(cent[i], 1, 1e-12);
}

/* Many planes tangent to a small and a large sphere: the measures agree
 * with the clipped polytope, and the tessellation closes with the same
 * volume. */
TEST(ArbnMeasure, ManyTangentPlanesMeasureAndTessellateTheClippedPolytope)
{
    struct Case {
        int n;
        double r;
        bool poles;
    } cases[] = { { 50, 1, false }, { 300, 1, false }, { 300, 1, true }, { 300, 100, true },
                  { 120, 0.05, true } };
    for (const Case &cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.n << " planes about radius " << cs.r
                                        << (cs.poles ? ", poles" : ""));
        const V3 c = { 0.25 * cs.r, -0.5 * cs.r, 2 * cs.r };
        std::vector<Plane> p = fibonacci(cs.n, cs.r, c, cs.poles);
        struct kn_tol tol = KN_TOL_INIT_DEFAULT;
        double want_v, want_a;
        int edges, short_edges;
        truth(p, 10 * cs.r + 3 * cs.r, &want_v, &want_a, &edges, &short_edges, tol.dist);
        /* a circumscribed polytope: above the ball, and near it */
        double r3 = cs.r * cs.r * cs.r;
        ASSERT_GT(want_v, 4 * M_PI / 3 * r3);
        ASSERT_LT(want_v, 1.2 * 4 * M_PI / 3 * r3);
        Arbn a(p);
        EXPECT_NEAR(a.volume(), want_v, 1e-9 * want_v);
        EXPECT_NEAR(a.area(), want_a, 1e-9 * want_a);
        point_t cent = { 0, 0, 0 };
        OBJ[ID_ARBN].ft_centroid(&cent, &a.in);
        EXPECT_NEAR(cent[0], c.x, 0.02 * cs.r);
        EXPECT_NEAR(cent[1], c.y, 0.02 * cs.r);
        EXPECT_NEAR(cent[2], c.z, 0.02 * cs.r);

        /* the wireframe: a move per edge, a draw per edge its two ends
         * tell apart, no third point on any */
        {
            kt::LogCapture cap;
            pt::List l;
            ASSERT_EQ(OBJ[ID_ARBN].ft_plot(&l.head, &a.in, nullptr, &tol, nullptr), 0);
            int moves = 0, draws = 0;
            for (const pt::Cmd &k : l.cmds())
                (k.cmd == KN_VLIST_LINE_MOVE ? moves : draws)++;
            EXPECT_EQ(moves, edges);
            EXPECT_EQ(draws, edges - short_edges);
            EXPECT_EQ(cap.text, "");
        }

        struct rt_arbn_internal t = a.a;
        t.eqn = (plane_t *)ku_memdup(a.a.eqn, a.a.neqn, sizeof(plane_t), "arbn planes");
        shell_check::TessRun run(ID_ARBN, &t, sizeof(t), shell_check::ttol_of(0, 0.01, 0), tol);
        ASSERT_EQ(run.ret, 0);
        EXPECT_EQ(shell_check::closed_fault(run.sh), "");
        EXPECT_EQ(run.sh.euler(), 2);
        /* corners within the distance tolerance are merged: the shell
         * may differ from the polytope by that much at its corners */
        EXPECT_NEAR((double)shell_check::volume(run.sh), want_v, 1e-3 * want_v);
        double worst = shell_check::max_over_vertices(run.sh, [&](const double q[3]) {
            double w = -INFINITY;
            for (const Plane &e : p)
                w = fmax(w, e.n.x * q[0] + e.n.y * q[1] + e.n.z * q[2] - e.d);
            return w;
        });
        EXPECT_LT(worst, tol.dist);
    }
}


} // namespace
