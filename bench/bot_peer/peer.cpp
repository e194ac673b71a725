/*
 * peer.cpp: the peer kernel's side of the mesh comparison (Embree 3 from
 * the distribution, when CMake found it; otherwise peer_open returns
 * null and only our figures print).  The same triangles in float, one
 * triangle geometry in a scene of default flags and build quality; first
 * hits with rtcIntersect1, every hit with rtcIntersect1 on a second scene
 * (built once, untimed) whose geometry has an intersect filter that
 * records each candidate and rejects it, so traversal goes on to the end
 * of the ray; the recorded distances are sorted, as our partitions are.
 *
 * Invariant: the first-hit scene shot is the last one built on all
 * threads, without a filter; a scene built on one thread is released as
 * soon as it is timed.  The one-thread device lives only while no other
 * does: the kernel runs its builds on the most threads any live device
 * asked for.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "bot_peer.h"

#ifdef KORVID_BOT_PEER_EMBREE
#include <embree3/rtcore.h>

namespace botpeer {

namespace {

const int kMaxHits = 1 << 14;

/* The hits of one every-hit ray, on the thread that shoots it. */
struct HitContext {
    RTCIntersectContext ctx; /* first: the filter gets a pointer to it */
    int n;
    float t[kMaxHits];
};

void record_hit(const struct RTCFilterFunctionNArguments *args)
{
    HitContext *hc = (HitContext *)args->context;
    for (unsigned i = 0; i < args->N; i++) {
        if (args->valid[i] == 0)
            continue;
        if (hc->n < kMaxHits)
            hc->t[hc->n] = RTCRayN_tfar(args->ray, args->N, i);
        hc->n++;
        args->valid[i] = 0; /* rejected: look further */
    }
}

void set_ray(const Ray &r, RTCRayHit *rh)
{
    rh->ray.org_x = (float)r.o[0];
    rh->ray.org_y = (float)r.o[1];
    rh->ray.org_z = (float)r.o[2];
    rh->ray.dir_x = (float)r.d[0];
    rh->ray.dir_y = (float)r.d[1];
    rh->ray.dir_z = (float)r.d[2];
    rh->ray.tnear = 0;
    rh->ray.tfar = INFINITY;
    rh->ray.mask = 0xffffffffu;
    rh->ray.flags = 0;
    rh->ray.time = 0;
    rh->ray.id = 0;
    rh->hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh->hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
}

} // namespace

struct Peer {
    const Mesh *m;
    RTCDevice dev_all = nullptr;
    RTCScene scene = nullptr, every = nullptr;
};

bool peer_available()
{
    return true;
}

std::string peer_version()
{
    return "Embree " RTC_VERSION_STRING;
}

Peer *peer_open(const Mesh &m)
{
    Peer *p = new Peer;
    p->m = &m;
    p->dev_all = rtcNewDevice(nullptr);
    if (!p->dev_all) {
        fprintf(stderr, "bot_peer: no Embree device\n");
        peer_close(p);
        return nullptr;
    }
    return p;
}

namespace {

/* A committed scene of the mesh on dev, with the hit recorder or not. */
RTCScene peer_scene(const Mesh &m, RTCDevice dev, bool filter)
{
    RTCScene s = rtcNewScene(dev);
    RTCGeometry g = rtcNewGeometry(dev, RTC_GEOMETRY_TYPE_TRIANGLE);
    size_t nv = m.m.v.size() / 3, nf = m.m.faces();
    float *v = (float *)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                3 * sizeof(float), nv);
    for (size_t i = 0; i < 3 * nv; i++)
        v[i] = (float)m.m.v[i];
    unsigned *f = (unsigned *)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0,
                                                      RTC_FORMAT_UINT3, 3 * sizeof(unsigned), nf);
    for (size_t i = 0; i < 3 * nf; i++)
        f[i] = (unsigned)m.m.f[i];
    if (filter)
        rtcSetGeometryIntersectFilterFunction(g, record_hit);
    rtcCommitGeometry(g);
    rtcAttachGeometry(s, g);
    rtcReleaseGeometry(g);
    rtcCommitScene(s);
    return s;
}

/* Release the all-thread device and its scenes. */
void peer_drop_all(Peer *p)
{
    if (p->scene)
        rtcReleaseScene(p->scene);
    if (p->every)
        rtcReleaseScene(p->every);
    if (p->dev_all)
        rtcReleaseDevice(p->dev_all);
    p->scene = p->every = nullptr;
    p->dev_all = nullptr;
}

} // namespace

double peer_build(Peer *p, int ncpu)
{
    if (ncpu == 1) {
        peer_drop_all(p);
        RTCDevice one = rtcNewDevice("threads=1");
        double t0 = now_seconds();
        RTCScene s = peer_scene(*p->m, one, false);
        double secs = now_seconds() - t0;
        rtcReleaseScene(s);
        rtcReleaseDevice(one);
        return secs;
    }
    if (!p->dev_all)
        p->dev_all = rtcNewDevice(nullptr);
    double t0 = now_seconds();
    RTCScene s = peer_scene(*p->m, p->dev_all, false);
    double secs = now_seconds() - t0;
    if (p->scene)
        rtcReleaseScene(p->scene);
    p->scene = s;
    return secs;
}

namespace {

void peer_first(RTCScene s, const Pass &p, size_t i0, size_t i1)
{
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    for (size_t i = i0; i < i1; i++) {
        RTCRayHit rh;
        set_ray(p.rays[i], &rh);
        rtcIntersect1(s, &ctx, &rh);
        if (p.first)
            p.first[i] = rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? NAN : rh.ray.tfar;
    }
}

void peer_every(RTCScene s, const Pass &p, size_t i0, size_t i1, HitContext *hc)
{
    for (size_t i = i0; i < i1; i++) {
        RTCRayHit rh;
        set_ray(p.rays[i], &rh);
        hc->n = 0;
        rtcIntersect1(s, &hc->ctx, &rh);
        int n = std::min(hc->n, kMaxHits);
        std::sort(hc->t, hc->t + n);
        if (p.first)
            p.first[i] = n ? hc->t[0] : NAN;
        if (p.hits)
            p.hits[i] = hc->n;
    }
}

void peer_body(int, PassRun *run, void *side)
{
    Peer *peer = (Peer *)side;
    const Pass &p = *run->p;
    HitContext *hc = new HitContext;
    rtcInitIntersectContext(&hc->ctx);
    for (long b; (b = run->take()) >= 0;) {
        size_t i0 = (size_t)b * kBlock, i1 = i0 + kBlock;
        if (p.onehit)
            peer_first(peer->scene, p, i0, i1);
        else
            peer_every(peer->every, p, i0, i1, hc);
    }
    delete hc;
}

} // namespace

PassResult peer_pass(Peer *p, const Pass &pass)
{
    if (!pass.onehit && !p->every)
        p->every = peer_scene(*p->m, p->dev_all, true);
    return pass_run(pass, p, peer_body);
}

void peer_close(Peer *p)
{
    if (!p)
        return;
    peer_drop_all(p);
    delete p;
}

} // namespace botpeer

#else /* no peer kernel */

namespace botpeer {

struct Peer {};

bool peer_available()
{
    return false;
}
std::string peer_version()
{
    return "none";
}
Peer *peer_open(const Mesh &)
{
    return nullptr;
}
double peer_build(Peer *, int)
{
    return 0;
}
PassResult peer_pass(Peer *, const Pass &)
{
    return PassResult();
}
void peer_close(Peer *) {}

} // namespace botpeer

#endif
