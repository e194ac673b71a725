/*
 * ConstDatabaseHit.cpp: ConstDatabase::ShootRay and the hit records it
 * hands to the application's callback.
 *
 * Invariant: nothing here allocates per ray or takes a lock per ray: the
 * application record and each hit record live on the stack, and only the
 * first ray of a selection, which prepares it, takes the database lock.  The engine runs under the call
 * guard; the application's callback runs inside the engine's hit routine,
 * so every library call a hit record makes (the primitive's slots and the
 * record checks) runs under a nested guard of its own, and no exception
 * of the callback enters the engine.
 */
#include <math.h>

#include "coreInterface/ConstDatabase.h"
#include "coreInterface/guard.h"
#include "ku/bomb.h"
#include "ku/ptbl.h"
#include "virer/functab.h"
#include "virer/rt_i.h"
#include "virer/rt_partition.h"
#include "virer/rt_prep.h"
#include "virer/rt_ray.h"
#include "virer/rt_shoot.h"
#include "virer/rt_tree.h"

namespace KORVID {

using guard::Guarded;
using guard::Serialized;

ConstDatabase::Hit::~Hit()
{}
ConstDatabase::HitCallback::~HitCallback()
{}

namespace {

class ConstDatabaseHit : public ConstDatabase::Hit {
  public:
    ConstDatabaseHit(const application *ap, const partition *pp, const region *regp)
        : m_ap(ap), m_pp(pp), m_regp(regp), m_inComputed(false), m_outComputed(false)
    {}

    const char *RegionName() const override
    {
        return m_regp->reg_name;
    }
    double InDistance() const override
    {
        return m_pp->pt_inhit->hit_dist;
    }
    double OutDistance() const override
    {
        return m_pp->pt_outhit->hit_dist;
    }
    Vector3D InPoint() const override
    {
        return Point(true);
    }
    Vector3D OutPoint() const override
    {
        return Point(false);
    }
    Vector3D InNormal() const override
    {
        return Normal(true);
    }
    Vector3D OutNormal() const override
    {
        return Normal(false);
    }
    Curvature3D InCurvature() const override
    {
        return Curve(true);
    }
    Curvature3D OutCurvature() const override
    {
        return Curve(false);
    }
    Mapping2D InMapping() const override
    {
        return Map(true);
    }
    Mapping2D OutMapping() const override
    {
        return Map(false);
    }
    bool HasColor() const override
    {
        return m_regp->reg_material.ma_color_set != 0;
    }
    double Red() const override
    {
        return m_regp->reg_material.ma_color[0];
    }
    double Green() const override
    {
        return m_regp->reg_material.ma_color[1];
    }
    double Blue() const override
    {
        return m_regp->reg_material.ma_color[2];
    }

  private:
    const application *m_ap;
    const partition *m_pp;
    const region *m_regp;
    mutable bool m_inComputed;
    mutable bool m_outComputed;

    hit *HitOf(bool in) const
    {
        return in ? m_pp->pt_inhit : m_pp->pt_outhit;
    }
    soltab *SolidOf(bool in) const
    {
        return (in ? m_pp->pt_inseg : m_pp->pt_outseg)->seg_stp;
    }
    bool FlipOf(bool in) const
    {
        return (in ? m_pp->pt_inflip : m_pp->pt_outflip) != 0;
    }

    /* The checks before a primitive slot is called. */
    static void Check(hit *h, soltab *stp)
    {
        RT_CK_HIT(h);
        RT_CK_SOLTAB(stp);
        RT_CK_FUNCTAB(stp->st_functab);
    }

    /* Point and normal of one end, at most once; false after a fatal error. */
    bool Compute(bool in) const
    {
        bool &done = in ? m_inComputed : m_outComputed;
        if (done)
            return true;
        hit *h = HitOf(in);
        soltab *stp = SolidOf(in);
        bool flip = FlipOf(in);
        bool ok = Guarded([&] {
            Check(h, stp);
            if (stp->st_functab->ft_norm != nullptr)
                stp->st_functab->ft_norm(h, stp, h->hit_rayp);
            if (flip) {
                h->hit_normal[0] = -h->hit_normal[0];
                h->hit_normal[1] = -h->hit_normal[1];
                h->hit_normal[2] = -h->hit_normal[2];
            }
        });
        if (ok)
            done = true;
        return ok;
    }

    Vector3D Point(bool in) const
    {
        if (!Compute(in))
            return Vector3D();
        return Vector3D(HitOf(in)->hit_point);
    }

    Vector3D Normal(bool in) const
    {
        if (!Compute(in))
            return Vector3D();
        return Vector3D(HitOf(in)->hit_normal);
    }

    Curvature3D Curve(bool in) const
    {
        Curvature3D result;
        if (!Compute(in))
            return result;
        hit *h = HitOf(in);
        soltab *stp = SolidOf(in);
        hit_curvature cv = {};
        hit_curvature *pcv = &cv;
        if (!Guarded([&] {
                Check(h, stp);
                if (stp->st_functab->ft_curve != nullptr)
                    stp->st_functab->ft_curve(pcv, h, stp);
            }))
            return result;
        double sign = FlipOf(in) ? -1.0 : 1.0;
        return Curvature3D(Vector3D(cv.pdir), sign * cv.c1, sign * cv.c2);
    }

    Mapping2D Map(bool in) const
    {
        Mapping2D result{ Vector2D(), Vector2D() };
        if (!Compute(in))
            return result;
        hit *h = HitOf(in);
        soltab *stp = SolidOf(in);
        hit_uv uv = {};
        hit_uv *puv = &uv;
        application *ap = const_cast<application *>(m_ap);
        if (!Guarded([&] {
                Check(h, stp);
                if (stp->st_functab->ft_uv != nullptr)
                    stp->st_functab->ft_uv(ap, stp, h, puv);
            }))
            return result;
        return Mapping2D(Vector2D(uv.u, uv.v), Vector2D(uv.du, uv.dv));
    }
};

/* The callback's verdict; an exception counts as a stop. */
bool constdbhit_report(ConstDatabase::HitCallback &callback, const ConstDatabase::Hit &hit)
{
    try {
        return callback(hit);
    } catch (...) {
        return false;
    }
}

int constdbhit_hit(application *ap, partition *head, seg *)
{
    ConstDatabase::HitCallback &callback =
        *static_cast<ConstDatabase::HitCallback *>(ap->a_user_ptr);
    if (ap->a_return != 0)
        return ap->a_return;
    for (partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw) {
        ConstDatabaseHit hit(ap, pp, pp->pt_regionp);
        if (!constdbhit_report(callback, hit)) {
            ap->a_return = 1;
            return 1;
        }
    }
    return ap->a_return;
}

void constdbhit_overlap(application *ap, partition *pp, ku_ptbl *regiontable, partition *)
{
    ConstDatabase::HitCallback &callback =
        *static_cast<ConstDatabase::HitCallback *>(ap->a_user_ptr);
    if (ap->a_return == 0) {
        for (size_t i = 0; i < (size_t)regiontable->end; i++) {
            region *regp = (region *)regiontable->buffer[i];
            if (regp == nullptr)
                continue;
            RT_CK_REGION(regp);
            ConstDatabaseHit hit(ap, pp, regp);
            if (!constdbhit_report(callback, hit)) {
                ap->a_return = 1;
                break;
            }
        }
    }
    ku_ptbl_reset(regiontable);
}

/* The direction as the engine gets it: unit, or zero when too short. */
void constdbhit_unit(double dir[3])
{
    double q = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
    if (q - 1.0 > -1.1920928955078125e-7 && q - 1.0 < 1.1920928955078125e-7)
        return;
    double length = sqrt(q);
    if (length < 2.220446049250313e-16) {
        dir[0] = dir[1] = dir[2] = 0.0;
        return;
    }
    double inv = 1.0 / length;
    dir[0] *= inv;
    dir[1] *= inv;
    dir[2] *= inv;
}

} // namespace

void ConstDatabase::ShootRay(const Ray3D &ray, HitCallback &callback) const
{
    ShootRay(ray, callback, 0);
}

void ConstDatabase::ShootRay(const Ray3D &ray, HitCallback &callback, int flags) const
{
    if (m_instance == nullptr || m_instance->nsolids == 0)
        return;
    if (__atomic_load_n(&m_instance->rti_needprep, __ATOMIC_ACQUIRE)) {
        /* The first ray prepares the selection; preparing is a set-up step,
         * and a shooter on another thread may be preparing it too. */
        rt_i *instance = m_instance;
        Serialized([&] { rt_prep_once(instance); });
    }
    application ap = {};
    ap.a_magic = RT_AP_MAGIC;
    for (int i = 0; i < 3; i++) {
        ap.a_ray.r_pt[i] = ray.start.components[i];
        ap.a_ray.r_dir[i] = ray.direction.components[i];
    }
    constdbhit_unit(ap.a_ray.r_dir);
    ap.a_hit = constdbhit_hit;
    ap.a_onehit = (flags & StopAfterFirstHit) ? 1 : 0;
    ap.a_rt_i = m_instance;
    ap.a_resource = m_resp;
    if (flags & WithOverlaps)
        ap.a_multioverlap = constdbhit_overlap;
    ap.a_user_ptr = &callback;
    application *pap = &ap;
    Guarded([&] { (void)rt_shootray(pap); });
}

} // namespace KORVID
