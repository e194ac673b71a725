/*
 * dsp_brep.cpp: the displacement map as a closed boundary representation:
 * a top of Bezier patches through the elevation grid, each lowered in
 * degree while an error budget allows, a planar bottom and four planar
 * sides bounded by the bottom's lines, the corners' verticals and the
 * top's own edge curves, all joined along shared edges; and the degree
 * reduction of one Bezier control polygon.
 *
 * Invariant: patches cover at most 257 samples a direction (the binomial
 * table's reach) and neighbouring patches share their boundary curves
 * exactly: rows are reduced together along a column of patches and
 * columns along a row of patches, and a reduction keeps a polygon's end
 * points, so a shared row or column is reduced alike on both sides.  The
 * solid is built in a scratch B-rep handed to the caller only when closed
 * and valid.  Frames that own NURBS-layer objects never reach the fatal
 * path.
 */
#include "virer/primitives/dsp.h"

#include <math.h>

#include <vector>

#include "ku/log.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "nurbs/kon_bezier_surface.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_brep_cap.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_plane.h"
#include "virer/internal.h"
#include "virer/primitives/common/brep_conv.h"
#include "dsp_brep.h"

using kon::ON_3dPoint;
using kon::ON_3dVector;
using kon::ON_Brep;

#define DSP_BREP_WHO "rt_dsp_brep"

/* Samples a patch spans at most in either direction. */
#define DSP_BREP_PATCH 257U

/* The most samples converted (the control points are held several times). */
#define DSP_BREP_MAX_SAMPLES (1U << 24)

/* Faces' ends meet within this when no tolerance is given. */
#define DSP_BREP_JOIN 0.0005

/* C(i, j) for 0 <= j <= i <= 512, filled once (the first call), then
 * only read. */
static const double *dsp_brep_binomial(void)
{
    struct table {
        double c[513][513];
        table()
        {
            for (int i = 0; i <= 512; i++) {
                c[i][0] = c[i][i] = 1.0;
                for (int j = 1; j < i; j++)
                    c[i][j] = c[i - 1][j - 1] + c[i - 1][j];
                for (int j = i + 1; j <= 512; j++)
                    c[i][j] = 0.0;
            }
        }
    };
    static const table *t = new table();
    return &t->c[0][0];
}

int DegreeReduction(int n, kon::ON_SimpleArray<ON_3dPoint> &points, double tol, double &err)
{
    if (tol < 0)
        return -1;
    if (points.Count() != n + 1) {
        ku_log("DegreeReduction(): The Bezier curve should has %d control points!\n", n + 1);
        return -2;
    }
    if (n < 1 || n > 256)
        return -2;
    const double *C = dsp_brep_binomial();
    std::vector<ON_3dPoint> L((size_t)n), R((size_t)n), Q((size_t)n);
    L[0] = points[0];
    for (int i = 1; i <= n - 1; i++)
        L[(size_t)i] = points[i] + ((double)i / (n - i)) * (points[i] - L[(size_t)i - 1]);
    R[(size_t)n - 1] = points[n];
    for (int i = n - 1; i >= 1; i--)
        R[(size_t)i - 1] = points[i] + ((double)(n - i) / i) * (points[i] - R[(size_t)i]);
    double sum = 0.0, scale = ldexp(1.0, 1 - 2 * n);
    for (int i = 0; i <= n - 1; i++) {
        sum += C[(size_t)(2 * n) * 513 + (size_t)(2 * i)];
        double lambda = scale * sum;
        if (fabs(lambda) < 1e-6)
            lambda = 0.0;
        if (fabs(lambda - 1.0) < 1e-6)
            lambda = 1.0;
        Q[(size_t)i] = (1.0 - lambda) * L[(size_t)i] + lambda * R[(size_t)i];
    }
    double e = (n & 1) ? L[(size_t)(n - 1) / 2].DistanceTo(R[(size_t)(n - 1) / 2])
                       : points[n / 2].DistanceTo(0.5 * (Q[(size_t)n / 2 - 1] + Q[(size_t)n / 2]));
    err += e;
    if (tol < err)
        return -1;
    points.SetCount(n);
    for (int i = 0; i < n; i++)
        points[i] = Q[(size_t)i];
    return 0;
}

/* ---- the top's patches ---- */

/* The patches along one direction: patch t spans samples lo(t) .. hi(t). */
struct dsp_brep_split {
    uint32_t samples, count;
};

static struct dsp_brep_split dsp_brep_split_of(uint32_t samples)
{
    struct dsp_brep_split s = { samples, (samples - 2) / (DSP_BREP_PATCH - 1) + 1 };
    return s;
}

static uint32_t dsp_brep_lo(uint32_t t)
{
    return t * (DSP_BREP_PATCH - 1);
}

static uint32_t dsp_brep_hi(const struct dsp_brep_split &s, uint32_t t)
{
    uint32_t h = (t + 1) * (DSP_BREP_PATCH - 1);
    return h < s.samples - 1 ? h : s.samples - 1;
}

/* One patch's control net: order[0] points a row, order[1] rows, point
 * (i, j) at j * stride + i (stride the samples it started with). */
struct dsp_brep_net {
    std::vector<ON_3dPoint> p;
    int stride, order[2];
};

/* What the builder works with. */
struct dsp_brep {
    const struct rt_dsp_internal *dsp;
    ON_Brep *b;
    struct dsp_brep_split su, sv;
    std::vector<struct dsp_brep_net> net; /* patch (ku, kv) at kv * su.count + ku */
    double budget_unit;                   /* 5 x the raw elevation range */
    double join;
    std::vector<int> face;                /* the patches' faces */
};

/* The model point of solid point (x, y, z). */
static ON_3dPoint dsp_brep_model(const struct rt_dsp_internal *dsp, double x, double y, double z)
{
    point_t s = { x, y, z }, m;
    KN_MAT4X3PNT(m, dsp->dsp_solid_to_model, s);
    return ON_3dPoint(m[0], m[1], m[2]);
}

static ON_3dPoint dsp_brep_sample(const struct rt_dsp_internal *dsp, uint32_t i, uint32_t j)
{
    return dsp_brep_model(dsp, i, j, dsp_elev(dsp, i, j));
}

static void dsp_brep_fill_nets(struct dsp_brep *st)
{
    st->net.resize((size_t)st->su.count * st->sv.count);
    for (uint32_t kv = 0; kv < st->sv.count; kv++)
        for (uint32_t ku = 0; ku < st->su.count; ku++) {
            struct dsp_brep_net &n = st->net[(size_t)kv * st->su.count + ku];
            uint32_t i0 = dsp_brep_lo(ku), i1 = dsp_brep_hi(st->su, ku);
            uint32_t j0 = dsp_brep_lo(kv), j1 = dsp_brep_hi(st->sv, kv);
            n.stride = (int)(i1 - i0 + 1);
            n.order[0] = n.stride;
            n.order[1] = (int)(j1 - j0 + 1);
            n.p.resize((size_t)n.stride * n.order[1]);
            for (uint32_t j = j0; j <= j1; j++)
                for (uint32_t i = i0; i <= i1; i++)
                    n.p[(size_t)(j - j0) * n.stride + (i - i0)] = dsp_brep_sample(st->dsp, i, j);
        }
}

/* Point k of line l of a net along direction dir (0: rows, 1: columns). */
static ON_3dPoint &dsp_brep_at(struct dsp_brep_net &n, int dir, int l, int k)
{
    return dir == 0 ? n.p[(size_t)l * n.stride + k] : n.p[(size_t)k * n.stride + l];
}

/* Lowers the degree along dir of the nets in group (patches sharing that
 * direction's lines at their joins) together, pass by pass, while the
 * error summed over all their lines stays within the budget; order 2 at
 * least.  Every net of the group ends at one order.  A line's first
 * (pin_lo) or last (pin_hi) point, where it meets the next patch, keeps
 * its place: low degrees move a polygon's ends, and the neighbour must
 * meet the same point. */
static void dsp_brep_reduce_group(struct dsp_brep *st, const std::vector<size_t> &group, int dir,
                                  bool pin_lo, bool pin_hi)
{
    int lines = 0;
    for (size_t g : group)
        lines += st->net[g].order[1 - dir];
    double budget = lines * st->budget_unit, acc = 0.0;
    int m = st->net[group[0]].order[dir];
    std::vector<kon::ON_SimpleArray<ON_3dPoint>> pass((size_t)lines);
    std::vector<ON_3dPoint> first((size_t)lines), last((size_t)lines);
    size_t at = 0;
    for (size_t g : group)
        for (int l = 0; l < st->net[g].order[1 - dir]; l++, at++) {
            first[at] = dsp_brep_at(st->net[g], dir, l, 0);
            last[at] = dsp_brep_at(st->net[g], dir, l, m - 1);
        }
    while (m > 2) {
        bool stop = false;
        at = 0;
        for (size_t g = 0; g < group.size() && !stop; g++) {
            struct dsp_brep_net &n = st->net[group[g]];
            for (int l = 0; l < n.order[1 - dir] && !stop; l++, at++) {
                kon::ON_SimpleArray<ON_3dPoint> &row = pass[at];
                row.SetCount(0);
                for (int k = 0; k < m; k++)
                    row.Append(dsp_brep_at(n, dir, l, k));
                stop = DegreeReduction(m - 1, row, budget, acc) == -1;
            }
        }
        if (stop)
            break;
        m--;
        at = 0;
        for (size_t g : group) {
            struct dsp_brep_net &n = st->net[g];
            for (int l = 0; l < n.order[1 - dir]; l++, at++) {
                for (int k = 0; k < m; k++)
                    dsp_brep_at(n, dir, l, k) = pass[at][k];
                if (pin_lo)
                    dsp_brep_at(n, dir, l, 0) = first[at];
                if (pin_hi)
                    dsp_brep_at(n, dir, l, m - 1) = last[at];
            }
        }
    }
    for (size_t g : group)
        st->net[g].order[dir] = m;
}

/* Rows reduced along each column of patches, then columns along each row. */
static void dsp_brep_reduce(struct dsp_brep *st)
{
    for (uint32_t ku = 0; ku < st->su.count; ku++) {
        std::vector<size_t> group;
        for (uint32_t kv = 0; kv < st->sv.count; kv++)
            group.push_back((size_t)kv * st->su.count + ku);
        dsp_brep_reduce_group(st, group, 0, ku > 0, ku + 1 < st->su.count);
    }
    for (uint32_t kv = 0; kv < st->sv.count; kv++) {
        std::vector<size_t> group;
        for (uint32_t ku = 0; ku < st->su.count; ku++)
            group.push_back((size_t)kv * st->su.count + ku);
        dsp_brep_reduce_group(st, group, 1, kv > 0, kv + 1 < st->sv.count);
    }
}

/* The solid's direction d (a difference of model points) as a vector. */
static ON_3dVector dsp_brep_dir(const struct rt_dsp_internal *dsp, double x, double y, double z)
{
    return dsp_brep_model(dsp, x, y, z) - dsp_brep_model(dsp, 0, 0, 0);
}

/* The face of one reduced net, turned up: its index, or -1. */
static int dsp_brep_patch_face(struct dsp_brep *st, const struct dsp_brep_net &n)
{
    kon::ON_BezierSurface bez(3, false, n.order[0], n.order[1]);
    for (int j = 0; j < n.order[1]; j++)
        for (int i = 0; i < n.order[0]; i++)
            bez.SetCV(i, j, n.p[(size_t)j * n.stride + i]);
    kon::ON_NurbsSurface ns;
    if (!bez.GetNurbForm(ns))
        return -1;
    int fi = kon::ON_BrepNewFaceJoined(*st->b, ns, st->join);
    if (fi < 0)
        return -1;
    ON_3dVector nrm = ns.NormalAt(ns.Domain(0).Mid(), ns.Domain(1).Mid());
    if (nrm * dsp_brep_dir(st->dsp, 0, 0, 1) < 0)
        st->b->FlipFace(st->b->m_F[fi]);
    return fi;
}

/* ---- bottom and sides ---- */

/* The edges of the top along side s (0: j = 0, 1: i = w - 1, 2: j = n - 1,
 * 3: i = 0), patch by patch. */
static void dsp_brep_top_edges(const struct dsp_brep *st, int s, std::vector<int> &edges)
{
    static const kon::ON_BrepTrim::ISO iso[4] = { kon::ON_BrepTrim::S_iso, kon::ON_BrepTrim::E_iso,
                                                  kon::ON_BrepTrim::N_iso, kon::ON_BrepTrim::W_iso };
    for (size_t k = 0; k < st->face.size(); k++) {
        uint32_t ku = (uint32_t)(k % st->su.count), kv = (uint32_t)(k / st->su.count);
        bool on = s == 0 ? kv == 0 : s == 1 ? ku == st->su.count - 1 : s == 2 ? kv == st->sv.count - 1 : ku == 0;
        if (!on)
            continue;
        kon::ON_BrepFace &f = st->b->m_F[st->face[k]];
        st->b->SetTrimIsoFlags(f);
        const kon::ON_BrepLoop *lp = f.OuterLoop();
        for (int t = 0; lp && t < lp->m_ti.Count(); t++) {
            const kon::ON_BrepTrim &tr = st->b->m_T[lp->m_ti[t]];
            if (tr.m_ei >= 0 && tr.m_iso == iso[s])
                edges.push_back(tr.m_ei);
        }
    }
}

/* The vertex of the B-rep at p (within the join distance), or -1. */
static int dsp_brep_vertex_at(const ON_Brep *b, const ON_3dPoint &p, double tol)
{
    for (int v = 0; v < b->m_V.Count(); v++)
        if (b->m_V[v].point.DistanceTo(p) <= tol)
            return v;
    return -1;
}

/* The straight edge from vertex a to vertex c: its index, or -1. */
static int dsp_brep_line_edge(ON_Brep *b, int a, int c)
{
    int ci = b->AddEdgeCurve(new kon::ON_LineCurve(b->m_V[a].point, b->m_V[c].point));
    return ci < 0 ? -1 : b->NewEdge(b->m_V[a], b->m_V[c], ci).m_edge_index;
}

/* The planar face on plane through the edges given in chain order, faced
 * along out: 0, or why not. */
static const char *dsp_brep_cap(ON_Brep *b, const kon::ON_Plane &pl, const std::vector<int> &edges,
                                const ON_3dVector &out)
{
    int fi = kon::ON_BrepNewPlanarCap(*b, pl, edges.data(), (int)edges.size());
    if (fi < 0)
        return "a planar face cannot be made (a side without height?)";
    if (pl.zaxis * out < 0)
        b->FlipFace(b->m_F[fi]);
    return NULL;
}

/* The top's corners over solid (0,0), (w-1,0), (w-1,n-1), (0,n-1) (the
 * corner points of the corner patches' nets, where the reduced top ends)
 * and the bottom's there as vertices: the top's own where it reaches the
 * ground. */
static const char *dsp_brep_corners(struct dsp_brep *st, int bottom[4], int top[4])
{
    uint32_t w = st->dsp->dsp_width - 1, n = st->dsp->dsp_length - 1;
    uint32_t lu = st->su.count - 1, lv = st->sv.count - 1;
    const uint32_t ci[4] = { 0, w, w, 0 }, cj[4] = { 0, 0, n, n };
    const uint32_t pu[4] = { 0, lu, lu, 0 }, pv[4] = { 0, 0, lv, lv };
    for (int k = 0; k < 4; k++) {
        const struct dsp_brep_net &net = st->net[(size_t)pv[k] * st->su.count + pu[k]];
        int i = k == 0 || k == 3 ? 0 : net.order[0] - 1;
        int j = k < 2 ? 0 : net.order[1] - 1;
        ON_3dPoint corner = net.p[(size_t)j * net.stride + i];
        top[k] = dsp_brep_vertex_at(st->b, corner, st->join);
        if (top[k] < 0)
            return "the top has no corner vertex";
        ON_3dPoint p = dsp_brep_model(st->dsp, ci[k], cj[k], 0);
        bottom[k] = p.DistanceTo(corner) <= st->join ? top[k] : st->b->NewVertex(p).m_vertex_index;
    }
    return NULL;
}

/* Bottom and the four sides on the top's edges: 0, or why not. */
static const char *dsp_brep_walls(struct dsp_brep *st)
{
    int bottom[4], top[4], base[4], up[4];
    const char *why = dsp_brep_corners(st, bottom, top);
    if (why)
        return why;
    for (int k = 0; k < 4; k++) {
        base[k] = dsp_brep_line_edge(st->b, bottom[k], bottom[(k + 1) % 4]);
        up[k] = bottom[k] == top[k] ? -1 : dsp_brep_line_edge(st->b, bottom[k], top[k]);
        if (base[k] < 0 || (bottom[k] != top[k] && up[k] < 0))
            return "an edge cannot be made";
    }
    const struct rt_dsp_internal *d = st->dsp;
    double w = d->dsp_width - 1, n = d->dsp_length - 1;
    ON_3dVector ex = dsp_brep_dir(d, 1, 0, 0), ey = dsp_brep_dir(d, 0, 1, 0), ez = dsp_brep_dir(d, 0, 0, 1);
    kon::ON_Plane floor(dsp_brep_model(d, 0, 0, 0), ex, ey);
    std::vector<int> ring(base, base + 4);
    if ((why = dsp_brep_cap(st->b, floor, ring, -ez)))
        return why;
    const ON_3dPoint origin[4] = { dsp_brep_model(d, 0, 0, 0), dsp_brep_model(d, w, 0, 0),
                                   dsp_brep_model(d, w, n, 0), dsp_brep_model(d, 0, n, 0) };
    const ON_3dVector along[4] = { ex, ey, -ex, -ey }, out[4] = { -ey, ex, ey, -ex };
    for (int s = 0; s < 4; s++) {
        std::vector<int> chain;
        chain.push_back(base[s]);
        if (up[(s + 1) % 4] >= 0)
            chain.push_back(up[(s + 1) % 4]);
        std::vector<int> tops;
        dsp_brep_top_edges(st, s, tops);
        if (tops.empty())
            return "the top has no edge along a side";
        /* patch order runs with i and j: against the chain on sides 0 and 1 */
        if (s < 2)
            chain.insert(chain.end(), tops.rbegin(), tops.rend());
        else
            chain.insert(chain.end(), tops.begin(), tops.end());
        if (up[s] >= 0)
            chain.push_back(up[s]);
        kon::ON_Plane pl(origin[s], along[s], ez);
        if ((why = dsp_brep_cap(st->b, pl, chain, out[s])))
            return why;
    }
    return NULL;
}

/* The whole solid into st->b: 0, or why not. */
static const char *dsp_brep_build(struct dsp_brep *st)
{
    uint16_t lo = dsp_elev(st->dsp, 0, 0), hi = lo;
    for (uint32_t j = 0; j < st->dsp->dsp_length; j++)
        for (uint32_t i = 0; i < st->dsp->dsp_width; i++) {
            uint16_t e = dsp_elev(st->dsp, i, j);
            lo = e < lo ? e : lo;
            hi = e > hi ? e : hi;
        }
    st->budget_unit = 5.0 * (hi - lo);
    dsp_brep_fill_nets(st);
    dsp_brep_reduce(st);
    for (const struct dsp_brep_net &n : st->net) {
        int fi = dsp_brep_patch_face(st, n);
        if (fi < 0)
            return "a patch of the top cannot be made";
        st->face.push_back(fi);
    }
    const char *why = dsp_brep_walls(st);
    if (!why && !st->b->IsSolid())
        why = "the faces do not close";
    return why;
}

static const char *dsp_brep_usable(const struct rt_dsp_internal *dsp)
{
    if (!dsp_has_cells(dsp, DSP_BREP_WHO))
        return "no elevations to build on";
    if ((uint64_t)dsp->dsp_width * dsp->dsp_length > DSP_BREP_MAX_SAMPLES)
        return "the map has too many samples for a boundary representation";
    if (rt_brep_conv_finite(DSP_BREP_WHO, dsp->dsp_solid_to_model, 16) != RT_BREP_CONV_OK)
        return "the placement is not finite";
    return NULL;
}

void rt_dsp_brep(ON_Brep **b, struct rt_db_internal *ip, const struct kn_tol *tol)
{
    if (rt_brep_conv_target(b, DSP_BREP_WHO) != RT_BREP_CONV_OK)
        return;
    RT_CK_DB_INTERNAL(ip);
    const struct rt_dsp_internal *dsp = (const struct rt_dsp_internal *)ip->idb_ptr;
    RT_CK_DSP(dsp);
    const char *why = dsp_brep_usable(dsp);
    ON_Brep *scratch = why ? nullptr : ON_Brep::New();
    if (scratch) {
        struct dsp_brep st;
        st.dsp = dsp;
        st.b = scratch;
        st.su = dsp_brep_split_of(dsp->dsp_width);
        st.sv = dsp_brep_split_of(dsp->dsp_length);
        st.join = tol && tol->dist > 0 ? tol->dist : DSP_BREP_JOIN;
        why = dsp_brep_build(&st);
    }
    if (why)
        ku_log("%s: %s: no boundary representation made\n", DSP_BREP_WHO, why);
    else
        rt_brep_conv_finish(b, *scratch, DSP_BREP_WHO);
    delete scratch;
}
