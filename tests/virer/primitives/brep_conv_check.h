/*
 * brep_conv_check.h: the shared checks of the shape-to-B-rep converters.
 * A row's ft_brep slot is run on a copy of a record into a B-rep (empty or
 * pre-filled), and the result is read back independently of the
 * converter: validity text, closedness, Euler characteristic, random points
 * inside every face's trims (an even-odd test on the trims' polylines in
 * parameters, not the library's own trim code) lying on the shape's true
 * surface with the face normal pointing out, every edge's 3-D curve lying
 * on each face that uses it with the trims starting at the right ends, and
 * the caller's record left as it was.
 *
 * Truth comes from the test: either a closed-form distance and outward
 * gradient (implicit_truth) or the shape's own ray slot (ray_truth: shoot
 * back along the claimed normal from just outside the point).
 *
 * Invariant: nothing here changes the B-rep; samples are reproducible
 * from the seed.
 */
#ifndef BREP_CONV_CHECK_H
#define BREP_CONV_CHECK_H

#include <math.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ku/malloc.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_textlog.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "prim_ray_test_util.h"

namespace brep_conv_check {

/* The outcome of one conversion: the B-rep (owned), how many faces it held
 * before the slot ran, and whether the caller's record kept its bytes. */
struct Conv {
    std::unique_ptr<kon::ON_Brep> brep;
    kon::ON_Brep *passed = nullptr; /* *b after the slot */
    int faces_before = 0;
    int surfaces_before = 0, edges_before = 0, vertices_before = 0;
    bool record_unchanged = true;
    int added_faces() const
    {
        return brep ? brep->m_F.Count() - faces_before : 0;
    }
};

/* Runs row id's ft_brep on a copy of the size bytes at rec (magic first)
 * into into (taken over) or a new empty B-rep. */
inline Conv convert(int id, const void *rec, size_t size, const struct kn_tol *tol,
                    kon::ON_Brep *into = nullptr)
{
    Conv out;
    out.brep.reset(into ? into : new kon::ON_Brep());
    out.faces_before = out.brep->m_F.Count();
    out.surfaces_before = out.brep->m_S.Count();
    out.edges_before = out.brep->m_E.Count();
    out.vertices_before = out.brep->m_V.Count();
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = id;
    in.idb_meth = &OBJ[id];
    in.idb_ptr = ku_malloc(size, "brep test record");
    memcpy(in.idb_ptr, rec, size);
    kon::ON_Brep *b = out.brep.get();
    OBJ[id].ft_brep(&b, &in, tol);
    out.passed = b;
    out.record_unchanged = memcmp(in.idb_ptr, rec, size) == 0;
    rt_db_free_internal(&in);
    return out;
}

/* IsValid's report, "" when valid. */
inline std::string invalid_text(const kon::ON_Brep &b)
{
    kon::ON_wString ws;
    kon::ON_TextLog log(ws);
    if (b.IsValid(&log))
        return "";
    kon::ON_String s(ws);
    return std::string("invalid: ") + s.Array();
}

/* V - E + F over the whole B-rep. */
inline int euler(const kon::ON_Brep &b)
{
    return b.m_V.Count() - b.m_E.Count() + b.m_F.Count();
}

/* A point p on the converted face with its outward unit normal n (the
 * face's reversal applied): the distance of p from the true surface in
 * *dist and the normal's error (1 - n . true normal; 2 when n points in)
 * in *nerr.  False when the truth has nothing to say there (a singular
 * point): the sample is skipped. */
typedef std::function<bool(const double p[3], const double n[3], double *dist, double *nerr)> Truth;

/* Truth from a distance function (0 on the surface, any sign) and an
 * outward gradient (any length; false where it vanishes). */
inline Truth implicit_truth(std::function<double(const double *)> dist,
                            std::function<bool(const double *, double *)> grad)
{
    return [dist, grad](const double p[3], const double n[3], double *d, double *nerr) {
        double g[3];
        if (!grad(p, g))
            return false;
        double m = KN_MAGNITUDE(g);
        if (!(m > 0))
            return false;
        *d = fabs(dist(p));
        *nerr = 1.0 - KN_VDOT(n, g) / m;
        return true;
    };
}

/* Truth from the shape's prepared ray slot: from p + delta n the ray along
 * -n must enter the shape at distance delta (the point on the surface, the
 * normal outward) with the slot's normal there along n.  A ray that leaves
 * the shape there instead marks the normal as pointing in. */
inline Truth ray_truth(PrimSolid *s, double delta)
{
    return [s, delta](const double p[3], const double n[3], double *d, double *nerr) {
        PrimShot shot;
        double from[3], dir[3];
        KN_VJOIN1(from, p, delta, n);
        KN_VREVERSE(dir, n);
        shot.aim(from, dir);
        std::vector<struct seg *> segs = shot.shoot(*s);
        double best = 1e300, bestn = 2;
        for (struct seg *sg : segs) {
            for (int end = 0; end < 2; end++) {
                struct hit *h = end ? &sg->seg_out : &sg->seg_in;
                double e = fabs(h->hit_dist - delta);
                if (e >= best)
                    continue;
                best = e;
                if (end) {
                    bestn = 2;
                    continue;
                }
                s->norm(h, &shot.ap.a_ray);
                bestn = 1.0 - KN_VDOT(h->hit_normal, n);
            }
        }
        *d = best;
        *nerr = bestn;
        return true;
    };
}

/* The closed polygons of a face's loops in its parameters, each trim
 * sampled at per_trim points. */
inline std::vector<std::vector<kon::ON_2dPoint>> face_polygons(const kon::ON_BrepFace &f,
                                                               int per_trim = 48)
{
    std::vector<std::vector<kon::ON_2dPoint>> out;
    for (int li = 0; li < f.LoopCount(); li++) {
        const kon::ON_BrepLoop *l = f.Loop(li);
        std::vector<kon::ON_2dPoint> poly;
        for (int k = 0; l && k < l->TrimCount(); k++) {
            const kon::ON_BrepTrim *t = l->Trim(k);
            kon::ON_Interval d = t->Domain();
            for (int i = 0; i < per_trim; i++) {
                kon::ON_3dPoint q = t->PointAt(d[0] + (d[1] - d[0]) * i / per_trim);
                poly.push_back(kon::ON_2dPoint(q.x, q.y));
            }
        }
        out.push_back(poly);
    }
    return out;
}

/* Distance from (u, v) to the segment a-c. */
inline double segment_distance(const kon::ON_2dPoint &a, const kon::ON_2dPoint &c, double u,
                               double v)
{
    double dx = c.x - a.x, dy = c.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((u - a.x) * dx + (v - a.y) * dy) / l2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return hypot(u - a.x - t * dx, v - a.y - t * dy);
}

/* True when (u, v) lies within margin of some polygon's edge. */
inline bool near_polygons(const std::vector<std::vector<kon::ON_2dPoint>> &polys, double u,
                          double v, double margin)
{
    for (const std::vector<kon::ON_2dPoint> &p : polys)
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
            if (segment_distance(p[i], p[j], u, v) < margin)
                return true;
    return false;
}

/* Even-odd test of (u, v) against every loop; false also within margin of
 * a loop's polyline, where the polyline and the true trim may disagree. */
inline bool inside_polygons(const std::vector<std::vector<kon::ON_2dPoint>> &polys, double u,
                            double v, double margin = 0)
{
    if (margin > 0 && near_polygons(polys, u, v, margin))
        return false;
    bool in = false;
    for (const std::vector<kon::ON_2dPoint> &p : polys)
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
            if ((p[i].y > v) != (p[j].y > v) &&
                u < (p[j].x - p[i].x) * (v - p[i].y) / (p[j].y - p[i].y) + p[i].x)
                in = !in;
    return in;
}

/* A point on face `face` and the face's outward unit normal there. */
struct Sample {
    int face;
    kon::ON_3dPoint p;
    kon::ON_3dVector n;
};

/* Up to per_face random samples inside the trims of each face
 * first_face.. of b (fewer on faces whose trims cover little of their
 * box), kept 1e-3 of the trims' box's shorter side away from the trims. */
inline std::vector<Sample> face_samples(const kon::ON_Brep &b, int per_face, uint64_t seed,
                                        int first_face = 0)
{
    std::vector<Sample> out;
    for (int fi = first_face; fi < b.m_F.Count(); fi++) {
        const kon::ON_BrepFace &f = b.m_F[fi];
        std::vector<std::vector<kon::ON_2dPoint>> polys = face_polygons(f, 128);
        double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
        for (const auto &p : polys)
            for (const kon::ON_2dPoint &q : p) {
                u0 = fmin(u0, q.x), u1 = fmax(u1, q.x);
                v0 = fmin(v0, q.y), v1 = fmax(v1, q.y);
            }
        const double margin = 1e-3 * fmin(u1 - u0, v1 - v0);
        int got = 0;
        for (int tries = 0; got < per_face && tries < 50 * per_face; tries++) {
            double u = prim_rand(&seed, u0, u1), v = prim_rand(&seed, v0, v1);
            if (!inside_polygons(polys, u, v, margin))
                continue;
            Sample sm;
            if (!f.EvNormal(u, v, sm.p, sm.n))
                continue;
            if (f.m_bRev)
                sm.n = -sm.n;
            sm.face = fi;
            out.push_back(sm);
            got++;
        }
    }
    return out;
}

/* What check_faces measured. */
struct FaceStats {
    double worst_dist = 0; /* largest distance from the true surface */
    double worst_nerr = 0; /* largest normal error */
    int samples = 0;       /* points checked */
    int empty_faces = 0;   /* faces where no point could be drawn */
};

/* Up to per_face random samples of faces first_face.. of b, each checked
 * against truth. */
inline FaceStats check_faces(const kon::ON_Brep &b, const Truth &truth, int per_face, uint64_t seed,
                             int first_face = 0)
{
    FaceStats st;
    std::vector<int> checked(b.m_F.Count(), 0);
    for (const Sample &sm : face_samples(b, per_face, seed, first_face)) {
        double pp[3] = { sm.p.x, sm.p.y, sm.p.z }, nn[3] = { sm.n.x, sm.n.y, sm.n.z }, d = 0,
               ne = 0;
        if (!truth(pp, nn, &d, &ne))
            continue;
        checked[sm.face]++;
        st.samples++;
        st.worst_dist = fmax(st.worst_dist, d);
        st.worst_nerr = fmax(st.worst_nerr, ne);
    }
    for (int fi = first_face; fi < b.m_F.Count(); fi++)
        st.empty_faces += checked[fi] == 0;
    return st;
}

/* "" when every sample s is where a ray from s.p + delta s.n along -s.n
 * enters the solid (within eps) with a normal within 1e-6 of s.n (the
 * shape's own ray slot as the truth); else the first fault. */
inline std::string surface_fault(PrimSolid &solid, const std::vector<Sample> &ss, double delta,
                                 double eps)
{
    Truth truth = ray_truth(&solid, delta);
    for (size_t i = 0; i < ss.size(); i++) {
        const Sample &s = ss[i];
        double pp[3] = { s.p.x, s.p.y, s.p.z }, nn[3] = { s.n.x, s.n.y, s.n.z }, d = 0, ne = 0;
        truth(pp, nn, &d, &ne);
        if (d <= eps && ne <= 1e-6)
            continue;
        return "sample " + std::to_string(i) + " of face " + std::to_string(s.face) + " at (" +
               std::to_string(s.p.x) + ", " + std::to_string(s.p.y) + ", " +
               std::to_string(s.p.z) + "): nearest entry off by " + std::to_string(d) +
               ", normal error " + std::to_string(ne);
    }
    return "";
}

/* Distance from x to the image on its face's surface of trim t near
 * the trim's sampled points, refined by golden-section search. */
inline double trim_image_distance(const kon::ON_BrepTrim &t, const kon::ON_3dPoint &x)
{
    const kon::ON_Surface *s = t.SurfaceOf();
    if (!s)
        return 1e300;
    kon::ON_Interval d = t.Domain();
    auto at = [&](double p) {
        kon::ON_3dPoint uv = t.PointAt(p);
        return s->PointAt(uv.x, uv.y).DistanceTo(x);
    };
    const int n = 96;
    int best = 0;
    double bd = 1e300;
    for (int i = 0; i <= n; i++) {
        double e = at(d[0] + (d[1] - d[0]) * i / n);
        if (e < bd)
            bd = e, best = i;
    }
    double lo = d[0] + (d[1] - d[0]) * (best > 0 ? best - 1 : 0) / n;
    double hi = d[0] + (d[1] - d[0]) * (best < n ? best + 1 : n) / n;
    const double g = 0.6180339887498949;
    for (int it = 0; it < 80; it++) {
        double a = hi - g * (hi - lo), c = lo + g * (hi - lo);
        if (at(a) < at(c))
            hi = c;
        else
            lo = a;
    }
    return fmin(bd, at(0.5 * (lo + hi)));
}

/* The worst of the edge checks and where it was met. */
struct EdgeStats {
    double worst = 0;
    std::string where;
    void note(double e, const std::string &what)
    {
        if (e > worst || (e != e && worst == worst)) {
            worst = e != e ? 1e300 : e;
            where = what;
        }
    }
};

/* Over every edge: each end's distance from its vertex; samples points of
 * the 3-D curve against each of its trims' images on their faces; each
 * trim's image ends against the edge's ends, the start at the edge's
 * start unless the trim runs the edge reversed (m_bRev3d). */
inline EdgeStats edge_stats(const kon::ON_Brep &b, int samples = 17)
{
    EdgeStats st;
    for (int ei = 0; ei < b.m_E.Count(); ei++) {
        const kon::ON_BrepEdge &e = b.m_E[ei];
        const std::string edge = "edge " + std::to_string(ei);
        if (!e.EdgeCurveOf()) {
            st.note(1e300, edge + " has no curve");
            continue;
        }
        kon::ON_Interval d = e.Domain();
        for (int end = 0; end < 2; end++) {
            const kon::ON_BrepVertex *v = e.Vertex(end);
            if (!v)
                st.note(1e300, edge + " has no vertex");
            else
                st.note(v->point.DistanceTo(e.PointAt(d[end])), edge + " ends off its vertex");
        }
        for (int k = 0; k < e.TrimCount(); k++) {
            const kon::ON_BrepTrim *t = e.Trim(k);
            const kon::ON_Surface *s = t ? t->SurfaceOf() : nullptr;
            if (!s) {
                st.note(1e300, edge + " has a trim without a face");
                continue;
            }
            const std::string trim = "trim " + std::to_string(t->m_trim_index) + " of " + edge;
            for (int i = 0; i < samples; i++)
                st.note(trim_image_distance(
                            *t, e.PointAt(d[0] + (d[1] - d[0]) * i / (samples - 1))),
                        edge + " lies off the image of its " + trim);
            kon::ON_Interval dt = t->Domain();
            for (int end = 0; end < 2; end++) {
                kon::ON_3dPoint uv = t->PointAt(dt[end]);
                kon::ON_3dPoint want = e.PointAt(d[t->m_bRev3d ? 1 - end : end]);
                st.note(s->PointAt(uv.x, uv.y).DistanceTo(want),
                        trim + (end ? " ends" : " starts") + " at the wrong end");
            }
        }
    }
    return st;
}

/* The largest distance edge_stats measured. */
inline double check_edges(const kon::ON_Brep &b, int samples = 17)
{
    return edge_stats(b, samples).worst;
}

/* "" when every edge check of edge_stats holds within eps; else where the
 * worst was met and by how much. */
inline std::string edge_fault(const kon::ON_Brep &b, double eps)
{
    EdgeStats st = edge_stats(b);
    if (st.worst <= eps)
        return "";
    return st.where + " by " + std::to_string(st.worst);
}

/* The whole battery for a closed shape of size scale: valid, solid, every
 * face sampled (per_face points, within dist_tol * scale of the surface,
 * normal error below nerr_tol), edges on their faces within
 * dist_tol * scale, the record untouched, faces added after the
 * faces_before the B-rep held. */
inline void expect_closed_brep(const Conv &c, const Truth &truth, double scale,
                               double dist_tol = 1e-9, double nerr_tol = 1e-6, int per_face = 64,
                               uint64_t seed = 12345)
{
    ASSERT_TRUE(c.brep);
    EXPECT_EQ(c.passed, c.brep.get());
    EXPECT_TRUE(c.record_unchanged);
    ASSERT_GT(c.added_faces(), 0);
    EXPECT_EQ(invalid_text(*c.brep), "");
    EXPECT_TRUE(c.brep->IsSolid());
    FaceStats st = check_faces(*c.brep, truth, per_face, seed, c.faces_before);
    EXPECT_EQ(st.empty_faces, 0);
    EXPECT_LE(st.worst_dist, dist_tol * scale);
    EXPECT_LE(st.worst_nerr, nerr_tol);
    EXPECT_EQ(edge_fault(*c.brep, dist_tol * scale), "");
}

/* A refused conversion: nothing added to the B-rep passed. */
inline void expect_nothing_added(const Conv &c)
{
    ASSERT_TRUE(c.brep);
    EXPECT_EQ(c.passed, c.brep.get());
    EXPECT_EQ(c.added_faces(), 0);
    EXPECT_EQ(c.brep->m_S.Count(), c.surfaces_before);
    EXPECT_EQ(c.brep->m_E.Count(), c.edges_before);
    EXPECT_EQ(c.brep->m_V.Count(), c.vertices_before);
    EXPECT_TRUE(c.record_unchanged);
}

/* A small valid B-rep of one face (a unit square plate) to convert into,
 * so appending is seen: its face stays face 0. */
inline kon::ON_Brep *prefilled_brep()
{
    kon::ON_Brep *b = new kon::ON_Brep();
    kon::ON_3dPoint c[4] = { kon::ON_3dPoint(100, 0, 0), kon::ON_3dPoint(101, 0, 0),
                             kon::ON_3dPoint(101, 1, 0), kon::ON_3dPoint(100, 1, 0) };
    kon::ON_NurbsSurface *s = kon::ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
    for (int d = 0; d < 2; d++) {
        s->SetKnot(d, 0, 0.0);
        s->SetKnot(d, 1, 1.0);
    }
    s->SetCV(0, 0, c[0]);
    s->SetCV(1, 0, c[1]);
    s->SetCV(1, 1, c[2]);
    s->SetCV(0, 1, c[3]);
    int si = b->AddSurface(s);
    b->NewFace(si);
    b->NewOuterLoop(0);
    return b;
}

/* Random record helpers: a random rotation (rows orthonormal; det -1
 * when mirrored) applied to diagonal lengths. */
inline void random_frame(uint64_t *seed, bool mirrored, double x[3], double y[3], double z[3])
{
    double a[3], b[3];
    for (int i = 0; i < 3; i++)
        a[i] = prim_rand(seed, -1, 1), b[i] = prim_rand(seed, -1, 1);
    kn_vec_unitize(a);
    KN_VCROSS(z, a, b);
    kn_vec_unitize(z);
    KN_VCROSS(y, z, a);
    KN_VMOVE(x, a);
    if (mirrored)
        KN_VREVERSE(z, z);
}

} // namespace brep_conv_check

#endif /* BREP_CONV_CHECK_H */
