/*
 * consumer.cpp: the smallest application of an installed Korvid: store a
 * sphere in a region in memory and shoot one ray through it.  Exits 0 when
 * the ray meets the sphere where its closed form says.
 */
#include <math.h>
#include <stdio.h>

#include "coreInterface/Combination.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Sphere.h"
#include "coreInterface/Version.h"

using namespace KORVID;

namespace {

struct First : ConstDatabase::HitCallback {
    double in = -1, out = -1;
    bool operator()(const ConstDatabase::Hit &hit) override
    {
        in = hit.InDistance();
        out = hit.OutDistance();
        return false;
    }
};

} // namespace

int main()
{
    MemoryDatabase db;
    Sphere ball(Vector3D(0, 0, 0), 1.0);
    ball.SetName("ball");
    Combination region;
    region.SetName("ball.r");
    region.SetIsRegion(true);
    region.AddLeaf("ball");
    if (!db.Add(ball) || !db.Add(region))
        return 1;
    db.Select("ball.r");
    Ray3D ray;
    ray.start = Vector3D(-5, 0, 0);
    ray.direction = Vector3D(1, 0, 0);
    First first;
    db.ShootRay(ray, first);
    printf("korvid %d.%d.%d: in %g out %g\n", MajorVersion(), MinorVersion(), PatchVersion(),
           first.in, first.out);
    return fabs(first.in - 4) < 1e-9 && fabs(first.out - 6) < 1e-9 ? 0 : 1;
}
