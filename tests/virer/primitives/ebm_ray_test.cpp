/*
 * ebm_ray_test.cpp: the extruded bitmap's ray slots against a brute-force
 * union of the ray's slab intersections with every solid cell's box, on
 * random bitmaps, matrices and rays, and on the rays the walk treats
 * apart: along grid lines, through grid vertices, along local Z, parallel
 * to the base, starting inside; surface numbers, normals against the
 * placed faces, surface parameters, the clip's give-back of segments,
 * refused preparations, and a load and shot through the engine.
 */
#include <math.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ebm_test_util.h"
#include "kn/mat.h"
#include "ku/mapped_file.h"
#include "prim_ray_test_util.h"
#include "virer/binunif.h"
#include "virer/db5.h"
#include "virer/debug.h"
#include "virer/primitives/ebm_ray.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_shoot.h"
#include "virer/wdb.h"
#include "zovavo/wdb.h"

namespace {

using ebmt::Bitmap;
typedef std::vector<std::pair<double, double>> Spans;

/* A record of b on a solid built by hand. */
struct EbmSolid {
    PrimSolid *s;
    EbmSolid(const Bitmap &b, double d, const fastf_t *mat = nullptr)
    {
        struct rt_db_internal tmp;
        ebmt::wrap(&tmp, b, d, mat);
        s = new PrimSolid(ID_EBM, tmp.idb_ptr);
    }
    ~EbmSolid()
    {
        delete s;
    }
    EbmSolid(const EbmSolid &) = delete;
    EbmSolid &operator=(const EbmSolid &) = delete;
};

/* A placement whose inverse is known in closed form: scale (sx, sy, sz),
 * rotation by angle a about the unit axis u, then a move by t. */
struct Place {
    double s[3], u[3], a, t[3];
    double R[3][3];
    void init()
    {
        double c = cos(a), n = sin(a), k = 1 - c;
        double x = u[0], y = u[1], z = u[2];
        double r[3][3] = { { c + x * x * k, x * y * k - z * n, x * z * k + y * n },
                           { y * x * k + z * n, c + y * y * k, y * z * k - x * n },
                           { z * x * k - y * n, z * y * k + x * n, c + z * z * k } };
        memcpy(R, r, sizeof(R));
    }
    void mat(mat_t m) const
    {
        memset(m, 0, sizeof(mat_t));
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++)
                m[4 * i + j] = R[i][j] * s[j];
            m[4 * i + 3] = t[i];
        }
        m[15] = 1;
    }
    /* model point or direction to local: S^-1 R^T (p - t) */
    void to_local(double out[3], const double p[3], bool point) const
    {
        double q[3];
        for (int i = 0; i < 3; i++)
            q[i] = p[i] - (point ? t[i] : 0);
        for (int j = 0; j < 3; j++)
            out[j] = (R[0][j] * q[0] + R[1][j] * q[1] + R[2][j] * q[2]) / s[j];
    }
    /* the model normal of the face whose local outward normal is axis
     * i with sign sg: R e_i (a scale keeps the faces' directions) */
    void normal(double out[3], int i, int sg) const
    {
        for (int k = 0; k < 3; k++)
            out[k] = sg * R[k][i];
    }
};

/* Where the local line p + t d lies in [lo, hi] (closed slabs). */
bool slab(const double p[3], const double d[3], const double lo[3], const double hi[3], double *t0,
          double *t1)
{
    double a = -INFINITY, b = INFINITY;
    for (int k = 0; k < 3; k++) {
        if (d[k] == 0) {
            if (p[k] < lo[k] || p[k] > hi[k])
                return false;
            continue;
        }
        double u = (lo[k] - p[k]) / d[k], v = (hi[k] - p[k]) / d[k];
        if (u > v)
            std::swap(u, v);
        a = std::max(a, u);
        b = std::min(b, v);
    }
    *t0 = a;
    *t1 = b;
    return a < b;
}

/* Spans sorted and joined where they meet within eps. */
Spans merged(Spans s, double eps)
{
    std::sort(s.begin(), s.end());
    Spans out;
    for (auto &x : s) {
        if (!out.empty() && x.first <= out.back().second + eps)
            out.back().second = std::max(out.back().second, x.second);
        else
            out.push_back(x);
    }
    return out;
}

/* The union of the local ray's intersections with every solid cell. */
Spans brute(const Bitmap &b, double dep, const double p[3], const double d[3])
{
    Spans s;
    for (uint32_t y = 0; y < b.n; y++)
        for (uint32_t x = 0; x < b.w; x++) {
            if (!b.at(x, y))
                continue;
            double lo[3] = { (double)x, (double)y, 0 }, hi[3] = { x + 1.0, y + 1.0, dep }, t0, t1;
            if (slab(p, d, lo, hi, &t0, &t1))
                s.push_back({ t0, t1 });
        }
    return merged(s, 1e-9);
}

Spans spans_of(const std::vector<struct seg *> &segs)
{
    Spans s;
    for (auto *sp : segs)
        s.push_back({ sp->seg_in.hit_dist, sp->seg_out.hit_dist });
    return s;
}

void expect_same(const Spans &got, const Spans &want, double eps, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_NEAR(got[i].first, want[i].first, eps) << what << " span " << i;
        EXPECT_NEAR(got[i].second, want[i].second, eps) << what << " span " << i;
    }
}

/* Segments in order, none overlapping another and none empty. */
void expect_disjoint(const std::vector<struct seg *> &segs, double eps, const std::string &what)
{
    for (size_t i = 0; i < segs.size(); i++) {
        EXPECT_LT(segs[i]->seg_in.hit_dist, segs[i]->seg_out.hit_dist) << what;
        if (i)
            EXPECT_LE(segs[i - 1]->seg_out.hit_dist, segs[i]->seg_in.hit_dist + eps) << what;
    }
}

double urand(uint64_t *s, double lo, double hi)
{
    return prim_rand(s, lo, hi);
}

TEST(EbmRay, RandomBitmapsAndRaysMatchTheBruteForceUnion)
{
    uint64_t s = 12345;
    int hits = 0;
    for (int k = 0; k < 60; k++) {
        uint32_t w = 1 + (uint32_t)urand(&s, 0, 12), n = 1 + (uint32_t)urand(&s, 0, 12);
        Bitmap b = ebmt::random_bitmap(&s, w, n, urand(&s, 0.2, 0.8));
        double dep = urand(&s, 0.5, 6);
        Place pl;
        for (int i = 0; i < 3; i++) {
            pl.s[i] = urand(&s, 0.3, 3);
            pl.t[i] = urand(&s, -20, 20);
            pl.u[i] = urand(&s, -1, 1);
        }
        kn_vec_unitize(pl.u);
        pl.a = urand(&s, 0, 6.28);
        if (k < 10) { /* some placements with the identity frame */
            pl.s[0] = pl.s[1] = pl.s[2] = 1;
            pl.a = 0;
        }
        pl.init();
        mat_t m;
        pl.mat(m);
        EbmSolid es(b, dep, m);
        ASSERT_EQ(es.s->prep(), 0);
        PrimShot shot;
        for (int r = 0; r < 40; r++) {
            /* aim from a random local point (inside the box for some rays)
             * through another local point of the box */
            bool inside = r % 5 == 0;
            double lp[3], lq[3], p[3], q[3], dir[3];
            for (int i = 0; i < 3; i++) {
                double hi = i == 0 ? w : i == 1 ? n : dep;
                lp[i] = inside ? urand(&s, 0, hi) : urand(&s, -hi - 3, 2 * hi + 3);
                lq[i] = urand(&s, 0, hi);
            }
            KN_MAT4X3PNT(p, m, lp);
            KN_MAT4X3PNT(q, m, lq);
            KN_VSUB2(dir, q, p);
            shot.aim(p, dir);
            std::vector<struct seg *> segs = shot.shoot(*es.s);
            double lpt[3], ldir[3];
            pl.to_local(lpt, shot.ap.a_ray.r_pt, true);
            pl.to_local(ldir, shot.ap.a_ray.r_dir, false);
            std::string what = "bitmap " + std::to_string(k) + " ray " + std::to_string(r);
            expect_disjoint(segs, 1e-9, what);
            expect_same(merged(spans_of(segs), 1e-9), brute(b, dep, lpt, ldir), 1e-7, what);
            hits += !segs.empty();
            /* normals: unit, the placed face's, facing the ray */
            for (auto *sp : segs) {
                struct hit *hs[2] = { &sp->seg_in, &sp->seg_out };
                for (int e = 0; e < 2; e++) {
                    int sn = hs[e]->hit_surfno;
                    ASSERT_TRUE(sn != 0 && sn >= -3 && sn <= 3) << what;
                    shot.ap.a_ray.r_min = 0;
                    es.s->norm(hs[e], &shot.ap.a_ray);
                    double want[3];
                    pl.normal(want, abs(sn) - 1, sn > 0 ? 1 : -1);
                    for (int i = 0; i < 3; i++)
                        EXPECT_NEAR(hs[e]->hit_normal[i], want[i], 1e-9) << what;
                    double c = KN_VDOT(hs[e]->hit_normal, shot.ap.a_ray.r_dir);
                    EXPECT_TRUE(e == 0 ? c <= 1e-12 : c >= -1e-12) << what << " surf " << sn;
                    /* the hit lies on that face in the local frame */
                    double lh[3];
                    pl.to_local(lh, hs[e]->hit_point, true);
                    double face = lh[abs(sn) - 1];
                    if (abs(sn) == 3)
                        EXPECT_NEAR(face, sn > 0 ? dep : 0, 1e-7) << what;
                    else
                        EXPECT_NEAR(face, nearbyint(face), 1e-7)
                            << what << " end " << e << " surf " << sn << " at " << hs[e]->hit_dist
                            << " local " << lh[0] << "," << lh[1] << "," << lh[2];
                }
            }
        }
    }
    EXPECT_GT(hits, 800);
}

struct Seg {
    double in, out;
    int sin, sout;
};

std::vector<Seg> shoot_local(EbmSolid &es, const double p[3], const double d[3])
{
    PrimShot shot;
    KN_VMOVE(shot.ap.a_ray.r_pt, p);
    KN_VMOVE(shot.ap.a_ray.r_dir, d);
    std::vector<Seg> out;
    for (auto *sp : shot.shoot(*es.s))
        out.push_back({ sp->seg_in.hit_dist, sp->seg_out.hit_dist, sp->seg_in.hit_surfno,
                        sp->seg_out.hit_surfno });
    return out;
}

TEST(EbmRay, AxisRaysAndTheirSurfaceNumbers)
{
    /* column 0 solid in rows 0..2, cell (2, 1) solid */
    EbmSolid es(ebmt::picture({ "#..", "#.#", "#.." }), 3.0);
    ASSERT_EQ(es.s->prep(), 0);
    const struct {
        double p[3], d[3];
        std::vector<Seg> want;
    } cases[] = {
        /* along -Y through the column (direction X exactly 0) */
        { { 0.5, 10, 1 }, { 0, -1, 0 }, { { 7, 10, 2, -2 } } },
        { { 0.5, -10, 1 }, { 0, 1, 0 }, { { 10, 13, -2, 2 } } },
        /* along +X through row 1: two runs */
        { { -4, 1.5, 1 }, { 1, 0, 0 }, { { 4, 5, -1, 1 }, { 6, 7, -1, 1 } } },
        { { 9, 1.5, 1 }, { -1, 0, 0 }, { { 6, 7, 1, -1 }, { 8, 9, 1, -1 } } },
        /* along local Z, up and down, and from inside the slab */
        { { 0.5, 0.5, -5 }, { 0, 0, 1 }, { { 5, 8, -3, 3 } } },
        { { 0.5, 0.5, 10 }, { 0, 0, -1 }, { { 7, 10, 3, -3 } } },
        { { 0.5, 2.5, 1 }, { 0, 0, 1 }, { { -1, 2, -3, 3 } } },
        { { 1.5, 0.5, -5 }, { 0, 0, 1 }, {} },
        /* parallel to the base at z = 0, z = d and between: unclipped */
        { { -4, 0.5, 0 }, { 1, 0, 0 }, { { 4, 5, -1, 1 } } },
        { { -4, 0.5, 3 }, { 1, 0, 0 }, { { 4, 5, -1, 1 } } },
        { { 0.5, 0.5, 3.5 }, { 1, 0, 0 }, {} },
        { { 0.5, 0.5, -0.5 }, { 1, 0, 0 }, {} },
        /* starting inside a solid cell, parallel to the base */
        { { 0.5, 0.5, 1 }, { 0, 1, 0 }, { { -0.5, 2.5, -2, 2 } } },
        /* a slanted ray through the top and out of the side */
        { { 0.2, 1.5, 3.4 }, { 0.6, 0, -0.8 }, { { 0.5, 0.8 / 0.6, 3, 1 }, { 3, 4.25, -1, -3 } } },
    };
    int i = 0;
    for (const auto &c : cases) {
        std::vector<Seg> got = shoot_local(es, c.p, c.d);
        ASSERT_EQ(got.size(), c.want.size()) << "case " << i;
        for (size_t k = 0; k < got.size(); k++) {
            EXPECT_NEAR(got[k].in, c.want[k].in, 1e-12) << "case " << i;
            EXPECT_NEAR(got[k].out, c.want[k].out, 1e-12) << "case " << i;
            EXPECT_EQ(got[k].sin, c.want[k].sin) << "case " << i;
            EXPECT_EQ(got[k].sout, c.want[k].sout) << "case " << i;
        }
        i++;
    }
}

TEST(EbmRay, LeavingTheGridInsideASolidRun)
{
    EbmSolid es(ebmt::picture({ ".##" }), 1.0);
    ASSERT_EQ(es.s->prep(), 0);
    PrimShot shot;
    const double p[3] = { -1, 0.5, 0.5 }, d[3] = { 1, 0, 0 };
    KN_VMOVE(shot.ap.a_ray.r_pt, p);
    KN_VMOVE(shot.ap.a_ray.r_dir, d);
    std::vector<struct seg *> segs = shot.shoot(*es.s);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_DOUBLE_EQ(segs[0]->seg_in.hit_dist, 2);
    EXPECT_DOUBLE_EQ(segs[0]->seg_out.hit_dist, 4);
    EXPECT_EQ(segs[0]->seg_out.hit_surfno, 1);
    EXPECT_EQ(segs[0]->seg_out.hit_vpriv[0], 0);
    EXPECT_EQ(segs[0]->seg_out.hit_vpriv[1], 0);
    /* the entry cell's column / w and row / n */
    EXPECT_DOUBLE_EQ(segs[0]->seg_in.hit_vpriv[0], 1.0 / 3);
    EXPECT_DOUBLE_EQ(segs[0]->seg_in.hit_vpriv[1], 0);
    struct hit_uv uv;
    es.s->uv(&shot.ap, &segs[0]->seg_in, &uv);
    EXPECT_DOUBLE_EQ(uv.u, 1.0 / 3);
    EXPECT_EQ(uv.v, 0);
    EXPECT_EQ(uv.du, 0);
    EXPECT_EQ(uv.dv, 0);
    struct hit_curvature cv;
    es.s->norm(&segs[0]->seg_in, &shot.ap.a_ray);
    es.s->curve(&cv, &segs[0]->seg_in);
    EXPECT_EQ(cv.c1, 0);
    EXPECT_EQ(cv.c2, 0);
    EXPECT_NEAR(KN_VDOT(cv.pdir, segs[0]->seg_in.hit_normal), 0, 1e-12);
    EXPECT_NEAR(KN_MAGNITUDE(cv.pdir), 1, 1e-12);
}

TEST(EbmRay, GridLinesAndVertices)
{
    /* cells (0, 0) and (1, 1) touch at the grid point (1, 1) */
    EbmSolid es(ebmt::picture({ ".#", "#." }), 1.0);
    ASSERT_EQ(es.s->prep(), 0);
    const double r2 = sqrt(2.0);
    {
        /* through both cells and their shared corner: no gap, nothing twice */
        const double p[3] = { -1, -1, 0.5 }, d[3] = { 1 / r2, 1 / r2, 0 };
        PrimShot shot;
        KN_VMOVE(shot.ap.a_ray.r_pt, p);
        KN_VMOVE(shot.ap.a_ray.r_dir, d);
        dbi_log log;
        std::vector<struct seg *> segs = shot.shoot(*es.s);
        expect_disjoint(segs, 0, "diagonal");
        expect_same(merged(spans_of(segs), 0), { { r2, 3 * r2 } }, 1e-12, "diagonal");
        EXPECT_EQ(log.text.find("ERROR ebm"), std::string::npos) << log.text;
        /* entering at a corner the tie goes to X */
        EXPECT_EQ(segs[0]->seg_in.hit_surfno, -1);
    }
    {
        /* the other diagonal crosses only empty cells: no sliver at the
         * point where it touches the two solid ones */
        const double p[3] = { -1, 3, 0.5 }, d[3] = { 1 / r2, -1 / r2, 0 };
        EXPECT_TRUE(shoot_local(es, p, d).empty());
    }
    {
        /* along the grid line y = 1 the ray reads row 1; along y = 2 (the
         * top edge) the last row */
        const double p[3] = { -1, 1, 0.5 }, d[3] = { 1, 0, 0 };
        std::vector<Seg> got = shoot_local(es, p, d);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_DOUBLE_EQ(got[0].in, 2);
        EXPECT_DOUBLE_EQ(got[0].out, 3);
        const double q[3] = { -1, 2, 0.5 };
        got = shoot_local(es, q, d);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_DOUBLE_EQ(got[0].in, 2);
        const double v[3] = { 1, -1, 0.5 }, dv[3] = { 0, 1, 0 };
        got = shoot_local(es, v, dv);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_DOUBLE_EQ(got[0].in, 2);
        EXPECT_DOUBLE_EQ(got[0].out, 3);
    }
    /* long diagonals through every vertex of a checkerboard */
    Bitmap cb;
    cb.w = cb.n = 64;
    cb.cells.resize(64 * 64);
    for (uint32_t y = 0; y < 64; y++)
        for (uint32_t x = 0; x < 64; x++)
            cb.cells[y * 64 + x] = (x + y) % 2 == 0;
    EbmSolid board(cb, 2.0);
    ASSERT_EQ(board.s->prep(), 0);
    for (int off = -3; off <= 3; off++) {
        const double p[3] = { -1.0 + off, -1, 1 }, d[3] = { 1 / r2, 1 / r2, 0 };
        PrimShot shot;
        KN_VMOVE(shot.ap.a_ray.r_pt, p);
        KN_VMOVE(shot.ap.a_ray.r_dir, d);
        std::vector<struct seg *> segs = shot.shoot(*board.s);
        expect_disjoint(segs, 1e-12, "board");
        expect_same(merged(spans_of(segs), 1e-9), off % 2 == 0 ? brute(cb, 2, p, d) : Spans(), 1e-9,
                    "board " + std::to_string(off));
    }
}

TEST(EbmRay, TracesTheWalkAndTheClipWhenAsked)
{
    EbmSolid es(ebmt::picture({ "#.#" }), 1.0);
    ASSERT_EQ(es.s->prep(), 0);
    const double p[3] = { -1, 0.5, 0.5 }, d[3] = { 1, 0, 0 };
    uint32_t saved = rt_debug;
    dbi_log log;
    rt_debug |= 0x02000000U;
    std::vector<Seg> got = shoot_local(es, p, d);
    rt_debug = saved;
    EXPECT_EQ(got.size(), 2u);
    for (const char *line :
         { "[shoot: r_min=1, r_max=4]\n", "g[X] = 0, g[Y] = 0\n", "Entry index is X, t0=1\n",
           "igrid [0 0] from 1 to 2, val=1\n", "START t=1, surfno=-1\n", "END t=2, surfno=1\n",
           "closed END t=4, surfno=1\n", " rt_seg_planeclip seg(1, 2)\n" })
        EXPECT_TRUE(log.has(line)) << line << log.text;
}

TEST(EbmRay, NormalsAreUnitUnderEveryScale)
{
    const double scales[][2] = { { 1, 0.25 }, { 3, 1 }, { 0.5, 2 } };
    for (const auto &sc : scales) {
        mat_t m;
        memcpy(m, kn_mat_identity, sizeof(mat_t));
        m[0] = sc[0];
        m[5] = 2 * sc[0];
        m[15] = sc[1];
        EbmSolid es(ebmt::picture({ "#" }), 1.0, m);
        ASSERT_EQ(es.s->prep(), 0);
        const struct rt_ebm_specific *sp = (const struct rt_ebm_specific *)es.s->st.st_specific;
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(KN_MAGNITUDE(sp->ebm_normals[i]), 1, 1e-12);
            EXPECT_NEAR(sp->ebm_normals[i][i], 1, 1e-12);
        }
    }
    /* under shear the normal of the +X face is perpendicular to the
     * placed Y and Z axes, not the placed X axis */
    mat_t sh;
    memcpy(sh, kn_mat_identity, sizeof(mat_t));
    sh[1] = 0.7; /* x += 0.7 y */
    sh[8] = 0.3; /* z += 0.3 x */
    EbmSolid es(ebmt::picture({ "#" }), 1.0, sh);
    ASSERT_EQ(es.s->prep(), 0);
    const struct rt_ebm_specific *sp = (const struct rt_ebm_specific *)es.s->st.st_specific;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            if (i == j)
                continue;
            double axis[3] = { sh[j], sh[4 + j], sh[8 + j] };
            EXPECT_NEAR(KN_VDOT(sp->ebm_normals[i], axis), 0, 1e-12) << i << " " << j;
        }
    struct hit h;
    memset(&h, 0, sizeof(h));
    h.hit_surfno = 7;
    dbi_log log;
    struct xray r;
    memset(&r, 0, sizeof(r));
    es.s->norm(&h, &r);
    EXPECT_TRUE(log.has("ebm_norm(s1): surfno=7 bad\n"));
    EXPECT_EQ(KN_MAGNITUDE(h.hit_normal), 0);
}

/* Length of a segment list. */
size_t count(const struct seg *head)
{
    size_t k = 0;
    for (const struct ku_list *l = head->l.forw; l != &head->l; l = l->forw)
        k++;
    return k;
}

TEST(EbmRay, TheClipGivesDroppedSegmentsBack)
{
    PrimShot shot;
    struct seg in, out;
    ku_list_init(&in.l);
    ku_list_init(&out.l);
    const double spans[][2] = { { -5, -1 }, { -1, 2 }, { 4, 9 }, { 12, 15 } };
    for (const auto &sp : spans)
        rt_seg_append(&in, rt_seg_take(&shot.res), nullptr, sp[0], sp[1]);
    size_t before = count((const struct seg *)&shot.res.re_seg);
    struct xray ray;
    memset(&ray, 0, sizeof(ray));
    const vect_t down = { 0, 0, -1 };
    /* up along Z from z = 0: the slab 0 <= z <= 10 */
    KN_VSET(ray.r_dir, 0, 0, 1);
    EXPECT_EQ(rt_seg_planeclip(&out, &in, down, 0, 10, &ray, &shot.ap), 4);
    EXPECT_EQ(count(&out), 2u);
    EXPECT_EQ(count((const struct seg *)&shot.res.re_seg), before + 2);
    const struct seg *first = (const struct seg *)out.l.forw;
    EXPECT_EQ(first->seg_in.hit_dist, 0);
    EXPECT_EQ(first->seg_in.hit_surfno, -3);
    EXPECT_EQ(((const struct seg *)out.l.back)->seg_out.hit_dist, 9);
    while (!ku_list_is_empty(&out.l)) {
        struct ku_list *l = out.l.forw;
        ku_list_dequeue(l);
        ku_list_insert(&in.l, l);
    }
    /* parallel to the base and above it: nothing, every segment back */
    KN_VSET(ray.r_pt, 0, 0, 11);
    KN_VSET(ray.r_dir, 1, 0, 0);
    dbi_log log;
    EXPECT_EQ(rt_seg_planeclip(&out, &in, down, 0, 10, &ray, &shot.ap), 0);
    EXPECT_TRUE(log.has("rt_seg_planeclip ERROR -- ray parallel to baseplane, outside \n"));
    EXPECT_TRUE(ku_list_is_empty(&in.l));
    EXPECT_EQ(count((const struct seg *)&shot.res.re_seg), before + 4);
}

TEST(EbmRay, PreparationRefusesWhatItCannotTrace)
{
    dbi_log log;
    mat_t z;
    memcpy(z, kn_mat_identity, sizeof(mat_t));
    z[10] = 0;
    EbmSolid singular(ebmt::picture({ "#" }), 1.0, z);
    EXPECT_EQ(singular.s->prep(), RT_EBM_PREP_REFUSED);
    EXPECT_TRUE(log.has("rt_ebm_prep(s1): matrix is singular\n")) << log.text;
    mat_t nanm;
    memcpy(nanm, kn_mat_identity, sizeof(mat_t));
    nanm[3] = NAN;
    EbmSolid bad(ebmt::picture({ "#" }), 1.0, nanm);
    EXPECT_EQ(bad.s->prep(), RT_EBM_PREP_REFUSED);

    struct rt_db_internal tmp;
    rt_db_internal_init(&tmp);
    rt_ebm_make(&OBJ[ID_EBM], &tmp);
    PrimSolid made(ID_EBM, tmp.idb_ptr);
    EXPECT_EQ(made.prep(), RT_EBM_PREP_REFUSED);
    EXPECT_TRUE(log.has("rt_ebm_prep(s1): no bitmap data loaded\n")) << log.text;
}

TEST(EbmRay, PreparationTakesTheBoxAndTheData)
{
    mat_t m;
    memcpy(m, kn_mat_identity, sizeof(mat_t));
    m[3] = 5;
    EbmSolid es(ebmt::picture({ "##.", "..#" }), 4.0, m);
    const unsigned char *grid = ebm_grid(ebmt::rec(&es.s->in));
    ASSERT_EQ(es.s->prep(), 0);
    EXPECT_EQ(ebm_grid(ebmt::rec(&es.s->in)), nullptr);
    const struct rt_ebm_specific *sp = (const struct rt_ebm_specific *)es.s->st.st_specific;
    EXPECT_EQ(sp->grid, grid);
    EXPECT_EQ(es.s->st.st_min[0], 5);
    EXPECT_EQ(es.s->st.st_max[0], 8);
    EXPECT_EQ(es.s->st.st_max[1], 2);
    EXPECT_EQ(es.s->st.st_max[2], 4);
    EXPECT_DOUBLE_EQ(es.s->st.st_center[0], 6.5);
    EXPECT_DOUBLE_EQ(es.s->st.st_bradius, 0.5 * sqrt(9 + 4 + 16));
    EXPECT_DOUBLE_EQ(es.s->st.st_aradius, es.s->st.st_bradius);
}

TEST(EbmRay, AFileSolidKeepsItsFileUntilReleased)
{
    ebmt::DiskDb db;
    Bitmap b = ebmt::picture({ "#." });
    db.write("bits", b.cells);
    std::vector<uint8_t> store;
    struct ku_external e = ebmt::body(
        "file=\"bits\" src=\"f\" w=2 n=1 d=1 mat=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1", &store);
    struct rt_db_internal tmp;
    rt_db_internal_init(&tmp);
    ASSERT_EQ(rt_ebm_import5(&tmp, &e, nullptr, db.dbip, nullptr), 0);
    struct ku_mapped_file *mp = ebmt::rec(&tmp)->mapped;
    {
        PrimSolid s(ID_EBM, tmp.idb_ptr);
        ASSERT_EQ(s.prep(), 0);
        rt_db_free_internal(&s.in); /* as the engine does right after */
        EXPECT_EQ(mp->uses, 1);
        const double p[3] = { -1, 0.5, 0.5 }, d[3] = { 1, 0, 0 };
        PrimShot shot;
        KN_VMOVE(shot.ap.a_ray.r_pt, p);
        KN_VMOVE(shot.ap.a_ray.r_dir, d);
        EXPECT_EQ(shot.shoot(s).size(), 1u);
    }
    EXPECT_EQ(mp->uses, 0);
    ku_free_mapped_files(0);
}

/* ---- through the engine ---- */

struct Hits {
    std::vector<std::pair<double, double>> spans;
};

int ebm_hit(struct application *ap, struct partition *pp, struct seg *)
{
    Hits *h = (Hits *)ap->a_user_ptr;
    for (struct partition *p = pp->pt_forw; p != pp; p = p->pt_forw)
        h->spans.push_back({ p->pt_inhit->hit_dist, p->pt_outhit->hit_dist });
    return 1;
}

int ebm_miss(struct application *)
{
    return 0;
}

TEST(EbmRay, StoredLoadedAndShotThroughTheEngine)
{
    struct db_i *dbip = db_open_inmem();
    Bitmap b = ebmt::picture({ "#.#", "###" });
    {
        std::vector<uint8_t> copy = b.cells;
        struct ku_external body = KU_EXTERNAL_INIT_ZERO, obj = KU_EXTERNAL_INIT_ZERO;
        body.ext_buf = copy.data();
        body.ext_nbytes = copy.size();
        db5_export_object3(&obj, DB5_DLI_APPLICATION, "cells", 0, nullptr, &body,
                           DB5_MAJORTYPE_BINUNIF, DB5_MINORTYPE_BINU_8BITINT_U, 0, 0);
        ASSERT_EQ(
            wdb_export_external(dbip->dbi_wdb, &obj, "cells", 0, DB5_MINORTYPE_BINU_8BITINT_U), 0);
    }
    struct rt_db_internal tmp;
    ebmt::wrap(&tmp, b, 2.0);
    struct rt_ebm_internal *eip = ebmt::rec(&tmp);
    snprintf(eip->name, sizeof(eip->name), "cells");
    eip->mat[3] = 10;                                               /* moved 10 along X */
    ASSERT_EQ(wdb_export(dbip->dbi_wdb, "e", eip, ID_EBM, 1.0), 0); /* takes the record */

    struct rt_i *rtip = rt_new_rti(dbip);
    ASSERT_EQ(rt_gettree(rtip, "e"), 0);
    rt_prep(rtip);
    struct resource res;
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 0, rtip);
    Hits h;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = rtip;
    ap.a_resource = &res;
    ap.a_hit = ebm_hit;
    ap.a_miss = ebm_miss;
    ap.a_user_ptr = &h;
    KN_VSET(ap.a_ray.r_pt, 0, 1.5, 1);
    KN_VSET(ap.a_ray.r_dir, 1, 0, 0);
    rt_shootray(&ap);
    ASSERT_EQ(h.spans.size(), 2u);
    EXPECT_NEAR(h.spans[0].first, 10, 1e-9);
    EXPECT_NEAR(h.spans[0].second, 11, 1e-9);
    EXPECT_NEAR(h.spans[1].first, 12, 1e-9);
    EXPECT_NEAR(h.spans[1].second, 13, 1e-9);
    rt_free_rti(rtip);
    rt_clean_resource_complete(NULL, &res);
    wdb_close(dbip->dbi_wdb);
}

} // namespace
