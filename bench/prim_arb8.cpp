/*
 * prim_arb8.cpp: nanoseconds per ray through one prepared eight-vertex
 * polyhedron (a skewed hexahedron and a tetrahedron), for random rays
 * aimed at its bounding box.  "first" shoots and reads the entry distance
 * only; "full" also asks for the normal, curvature and surface parameters
 * of both hits.  The tessellations (planar and NURBS faces) are timed per
 * solid.
 */
#include <string.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "kn/vmath.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/obj_prep.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arb8_tess.h"
#include "voziva/nmg.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

namespace {

const double kShapes[2]
                    [24] = {
                        { 0,   0,   0, 3,   0,   0, 3.5,  2,   0, 0.5,  2,   0,
                          0.5, 0.5, 2, 2.5, 0.5, 2, 2.75, 1.5, 2, 0.75, 1.5, 2 },
                        { 0,   0,   0, 3,   0,   0, 3.5, 2,   0, 0,   0,   0,
                          0.5, 0.5, 2, 0.5, 0.5, 2, 0.5, 0.5, 2, 0.5, 0.5, 2 },
                    };
const char *const kNames[2] = { "hexahedron", "tetrahedron" };

struct Bench {
    struct rt_db_internal in;
    struct soltab st;
    struct directory dir;
    struct resource res;
    struct application ap;
    struct seg head;
    std::vector<struct xray> rays;

    explicit Bench(const double pts[24])
    {
        rt_db_internal_init(&in);
        struct rt_arb_internal *a = (struct rt_arb_internal *)ku_calloc(1, sizeof(*a), "bench arb");
        a->magic = RT_ARB_INTERNAL_MAGIC;
        memcpy(a->pt, pts, sizeof(a->pt));
        in.idb_major_type = 1;
        in.idb_type = ID_ARB8;
        in.idb_meth = &OBJ[ID_ARB8];
        in.idb_ptr = a;
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.st_id = ID_ARB8;
        st.st_functab = &OBJ[ID_ARB8];
        memset(&dir, 0, sizeof(dir));
        dir.d_namep = const_cast<char *>("bench");
        st.st_dp = &dir;
        rt_obj_prep(&st, &in, NULL);
        memset(&res, 0, sizeof(res));
        rt_init_resource(&res, 1, NULL);
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_AP_MAGIC;
        ap.a_resource = &res;
        ku_list_init(&head.l);
        uint64_t s = 1;
        auto rnd = [&s](double lo, double hi) {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            return lo + (hi - lo) * (double)(s >> 11) / 9007199254740992.0;
        };
        rays.resize(4096);
        for (struct xray &r : rays) {
            memset(&r, 0, sizeof(r));
            r.magic = RT_RAY_MAGIC;
            vect_t to;
            for (int k = 0; k < 3; k++) {
                to[k] = rnd(st.st_min[k], st.st_max[k]);
                r.r_pt[k] = st.st_center[k] + rnd(-1, 1) * 3 * st.st_bradius;
            }
            KN_VSUB2(r.r_dir, to, r.r_pt);
            kn_vec_unitize(r.r_dir);
        }
    }
    void recycle()
    {
        while (!ku_list_is_empty(&head.l)) {
            struct ku_list *lp = head.l.forw;
            ku_list_dequeue(lp);
            ku_list_insert(&res.re_seg, lp);
        }
    }
    ~Bench()
    {
        recycle();
        st.st_functab->ft_free(&st);
        rt_db_free_internal(&in);
        rt_clean_resource_complete(NULL, &res);
    }
};

void BM_Arb8Shot(benchmark::State &state)
{
    Bench b(kShapes[state.range(0)]);
    const bool full = state.range(1) != 0;
    const struct rt_functab *ft = b.st.st_functab;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        struct xray *rp = &b.rays[i++ & 4095];
        if (ft->ft_shot(&b.st, rp, &b.ap, &b.head) > 0) {
            hits++;
            struct seg *sp = (struct seg *)b.head.l.forw;
            benchmark::DoNotOptimize(sp->seg_in.hit_dist);
            if (full) {
                for (struct hit *h : { &sp->seg_in, &sp->seg_out }) {
                    struct hit_curvature cv;
                    struct hit_uv uv;
                    ft->ft_norm(h, &b.st, rp);
                    ft->ft_curve(&cv, h, &b.st);
                    ft->ft_uv(&b.ap, &b.st, h, &uv);
                    benchmark::DoNotOptimize(uv.u);
                }
            }
            b.recycle();
        }
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + (full ? " full" : " first"));
    state.counters["hit_fraction"] = (double)hits / (double)(i ? i : 1);
}

int quiet(void *, const char *)
{
    return 0;
}
const int kQuiet = (ku_log_add_hook(quiet, NULL), 0);

} // namespace

BENCHMARK(BM_Arb8Shot)->ArgsProduct({ { 0, 1 }, { 0, 1 } });

/* One tessellation of each shape (planar faces, or bilinear NURBS faces). */
void BM_Arb8Tess(benchmark::State &state)
{
    struct rt_arb_internal a;
    a.magic = RT_ARB_INTERNAL_MAGIC;
    memcpy(a.pt, kShapes[state.range(0)], sizeof(a.pt));
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_ARB8;
    in.idb_meth = &OBJ[ID_ARB8];
    in.idb_ptr = &a;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    struct kg_tess_tol tt = { KG_TESS_TOL_MAGIC, 0, 0.01, 0 };
    for (auto _ : state) {
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        int ret = state.range(1) ? rt_arb_tnurb(&r, m, &in, &tol) : rt_arb_tess(&r, m, &in, &tt, &tol);
        benchmark::DoNotOptimize(ret);
        nmg_km(m);
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + (state.range(1) ? " nurbs" : " planar"));
}
BENCHMARK(BM_Arb8Tess)->ArgsProduct({ { 0, 1 }, { 0, 1 } });
