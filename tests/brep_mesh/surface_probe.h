// A test-side closest-point search on one B-rep face's surface, written
// apart from the mesher: a grid of samples over the surface's domain gives
// the starts, Gauss-Newton steps on the squared distance (clamped to the
// domain, wrapped round a closed direction) refine them.  It measures how far a mesh lies from the surface the
// face stands on and which way that surface faces there.
#ifndef BREP_MESH_SURFACE_PROBE_H
#define BREP_MESH_SURFACE_PROBE_H

#include "nurbs/kon_brep.h"
#include "nurbs/kon_surface.h"

#include <cmath>
#include <vector>

namespace kbmtest {

class surface_probe {
  public:
    // The surface of face fi of b, its normals turned for a reversed face.
    surface_probe(const kon::ON_Brep &b, int fi, int n = 24)
        : s_(b.m_F[fi].SurfaceOf()), sign_(b.m_F[fi].m_bRev ? -1.0 : 1.0), n_(n)
    {
        if (!s_)
            return;
        u_ = s_->Domain(0);
        v_ = s_->Domain(1);
        closed_[0] = s_->IsClosed(0);
        closed_[1] = s_->IsClosed(1);
        for (int i = 0; i <= n_; i++)
            for (int j = 0; j <= n_; j++) {
                kon::ON_3dPoint p;
                s_->EvPoint(u_.ParameterAt((double)i / n_), v_.ParameterAt((double)j / n_), p);
                grid_.push_back(p);
            }
        kon::ON_BoundingBox bb = s_->BoundingBox();
        same_ = 1e-12 * bb.m_min.DistanceTo(bb.m_max);
    }

    bool usable() const
    {
        return s_ != nullptr;
    }

    // The distance of p from the surface; the parameters of the nearest
    // point found in *u, *v.  Newton starts from the few nearest distinct
    // samples: a pole's row is one point, and from it alone the steps
    // cannot tell which side p lies on.
    double distance(const kon::ON_3dPoint &p, double *u = nullptr, double *v = nullptr) const
    {
        const int starts = 3;
        size_t near[starts];
        double nd[starts];
        for (int k = 0; k < starts; k++) {
            near[k] = 0;
            nd[k] = 1e300;
        }
        for (size_t k = 0; k < grid_.size(); k++) {
            double d = grid_[k].DistanceTo(p);
            if (d >= nd[starts - 1])
                continue;
            bool repeat = false;
            for (int j = 0; j < starts && !repeat; j++)
                repeat = nd[j] < 1e300 && grid_[near[j]].DistanceTo(grid_[k]) <= same_;
            if (repeat)
                continue;
            int j = starts - 1;
            for (; j > 0 && nd[j - 1] > d; j--) {
                nd[j] = nd[j - 1];
                near[j] = near[j - 1];
            }
            nd[j] = d;
            near[j] = k;
        }
        double bd = nd[0];
        double bu = u_.ParameterAt((double)(near[0] / (n_ + 1)) / n_);
        double bv = v_.ParameterAt((double)(near[0] % (n_ + 1)) / n_);
        for (int j = 0; j < starts && nd[j] < 1e300; j++)
            newton(p, u_.ParameterAt((double)(near[j] / (n_ + 1)) / n_),
                   v_.ParameterAt((double)(near[j] % (n_ + 1)) / n_), bd, bu, bv);
        if (u)
            *u = bu;
        if (v)
            *v = bv;
        return bd;
    }

    // The face's outward unit normal at (u, v) (the zero vector where it
    // does not evaluate).
    kon::ON_3dVector normal_at(double u, double v) const
    {
        kon::ON_3dVector n = s_->NormalAt(u, v);
        if (!n.IsValid() || n.Length() < 0.5)
            return kon::ON_3dVector(0, 0, 0);
        return sign_ * n;
    }

  private:
    // Gauss-Newton on |S(u, v) - p|^2 from (uu, vv); a nearer point found
    // replaces (bd, bu, bv).
    void newton(const kon::ON_3dPoint &p, double uu, double vv, double &bd, double &bu,
                double &bv) const
    {
        for (int it = 0; it < 30; it++) {
            kon::ON_3dPoint q;
            kon::ON_3dVector su, sv;
            if (!s_->Ev1Der(uu, vv, q, su, sv))
                return;
            double d = q.DistanceTo(p);
            if (d < bd) {
                bd = d;
                bu = uu;
                bv = vv;
            }
            kon::ON_3dVector r = p - q;
            double a = su * su, b = su * sv, c = sv * sv, gu = r * su, gv = r * sv;
            double det = a * c - b * b;
            double du, dv;
            if (std::fabs(det) > 1e-14 * (a * c + 1e-300)) {
                du = (c * gu - b * gv) / det;
                dv = (a * gv - b * gu) / det;
            } else if (a > c && a > 0) { // a singular side: move along u only
                du = gu / a;
                dv = 0;
            } else if (c > 0) {
                du = 0;
                dv = gv / c;
            } else {
                return;
            }
            uu = clamp(uu + du, u_, closed_[0]);
            vv = clamp(vv + dv, v_, closed_[1]);
            if (std::fabs(du) + std::fabs(dv) < 1e-15 * (u_.Length() + v_.Length()))
                return;
        }
    }

    // t kept in d: wrapped round a closed direction, else clamped.
    static double clamp(double t, const kon::ON_Interval &d, bool closed)
    {
        double lo = d.Min(), hi = d.Max(), w = hi - lo;
        if (closed && w > 0 && std::isfinite(t))
            return lo + (t - lo) - w * std::floor((t - lo) / w);
        return t < lo ? lo : t > hi ? hi : t;
    }

    const kon::ON_Surface *s_;
    double sign_;
    int n_;
    kon::ON_Interval u_, v_;
    bool closed_[2] = { false, false };
    double same_ = 0.0; // samples this close are one point
    std::vector<kon::ON_3dPoint> grid_;
};

} // namespace kbmtest

#endif /* BREP_MESH_SURFACE_PROBE_H */
