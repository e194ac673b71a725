/*
 * prim_tgc.cpp: nanoseconds per ray through one prepared cone or cylinder
 * (a right circular cylinder on the cylinder row, a frustum whose similar
 * ends give a quadratic, an elliptical cone with dissimilar ends that
 * needs the quartic), for random rays aimed at the solid's bounding box.
 * "first" shoots and reads the entry distance only; "full" also asks for
 * the normal, curvature and surface parameters of every hit.
 */
#include <string.h>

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
#include "virer/primitives/tgc.h"
#include "virer/resource.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

namespace {

const double kShapes[3][18] = {
    { 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0 },
    { 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0, 1, 0 },
    { 0, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0.5, 0, 0.5, 0, 0, 0, 3, 0 },
};
const char *const kNames[3] = { "cylinder", "frustum", "quartic" };

struct Bench {
    struct rt_db_internal in;
    struct soltab st;
    struct directory dir;
    struct resource res;
    struct application ap;
    struct seg head;
    std::vector<struct xray> rays;

    explicit Bench(const double vals[18])
    {
        rt_db_internal_init(&in);
        struct rt_tgc_internal *t = (struct rt_tgc_internal *)ku_calloc(1, sizeof(*t), "bench tgc");
        t->magic = RT_TGC_INTERNAL_MAGIC;
        double *dst[6] = { t->v, t->h, t->a, t->b, t->c, t->d };
        for (int i = 0; i < 18; i++)
            dst[i / 3][i % 3] = vals[i];
        in.idb_major_type = 1;
        in.idb_type = ID_TGC;
        in.idb_meth = &OBJ[ID_TGC];
        in.idb_ptr = t;
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.st_id = ID_TGC;
        st.st_functab = &OBJ[ID_TGC];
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

void BM_TgcShot(benchmark::State &state)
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
                for (struct ku_list *lp = b.head.l.forw; lp != &b.head.l; lp = lp->forw) {
                    struct seg *s = (struct seg *)lp;
                    for (struct hit *h : { &s->seg_in, &s->seg_out }) {
                        struct hit_curvature cv;
                        struct hit_uv uv;
                        ft->ft_norm(h, &b.st, rp);
                        ft->ft_curve(&cv, h, &b.st);
                        ft->ft_uv(&b.ap, &b.st, h, &uv);
                        benchmark::DoNotOptimize(uv.u);
                    }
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

BENCHMARK(BM_TgcShot)->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } });
