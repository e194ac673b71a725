/*
 * kon_surface_proxy.h: ON_SurfaceProxy, a view of part of another surface
 * under domains of its own (the base of B-rep faces).
 *
 * Invariant: the proxy does not own its surface, which must outlive it
 * (copies share it); in each direction the proxy's domain maps linearly,
 * ends onto ends, onto a part of the surface's domain.
 */
#ifndef KON_SURFACE_PROXY_H
#define KON_SURFACE_PROXY_H

#include "nurbs/kon_surface.h"

namespace kon {

class KON_EXPORT ON_SurfaceProxy : public ON_Surface {
    KON_OBJECT_DECLARE(ON_SurfaceProxy)
  public:
    ON_SurfaceProxy() = default;
    explicit ON_SurfaceProxy(const ON_Surface *s);
    /* Views the whole of s under s's domains (null: views nothing). */
    void SetProxySurface(const ON_Surface *s);
    const ON_Surface *ProxySurface() const
    {
        return m_surface;
    }
    /* The part of the surface's domain direction dir views. */
    ON_Interval ProxySurfaceDomain(int dir) const;

    int Dimension() const override;
    bool IsValid(ON_TextLog *log = nullptr) const override;
    /* The surface's box, or its viewed part's when the view is smaller. */
    bool GetBBox(double *boxmin, double *boxmax, bool grow = false) const override;
    /* A proxy does not own its surface: false. */
    bool Transform(const ON_Xform &xform) override;
    ON_Interval Domain(int dir) const override;
    using ON_Surface::SetDomain;
    bool SetDomain(int dir, double t0, double t1) override;
    /* The surface's spans inside the view, mapped onto the proxy's domain. */
    int SpanCount(int dir) const override;
    bool GetSpanVector(int dir, double *s) const override;
    int Degree(int dir) const override;
    bool Evaluate(double s, double t, int der_count, int v_stride, double *v, int side = 0,
                  int *hint = nullptr) const override;
    /* Narrows the view. */
    bool Trim(int dir, const ON_Interval &domain) override;
    /* The viewed part's NURBS form under the proxy's domains. */
    int GetNurbForm(ON_NurbsSurface &ns, double tolerance = 0.0) const override;
    /* A surface of its own: a copy of the viewed part under the proxy's
       domains. */
    ON_Surface *DuplicateSurface() const override;

  protected:
    const ON_Surface *m_surface = nullptr;
    ON_Interval m_real_domain[2];
    ON_Interval m_this_domain[2];

  private:
    /* A copy of the surface cut to the view, under the proxy's domains. */
    ON_Surface *proxy_part() const;
    bool proxy_is_whole(int dir) const;
};

} // namespace kon

#endif /* KON_SURFACE_PROXY_H */
