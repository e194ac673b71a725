/*
 * trace_scene.cpp: build a small scene through the object interface (a
 * torus, a box, an ellipsoid and a region over them), save it, load it
 * back, read each object as its class, and print the partitions of a grid
 * of rays along +x.
 *
 * Usage: trace_scene [scene file, default "scene.g"]
 * Exit status: 0 when the scene was saved, read back and every line
 * printed; 1 on a usage error, a scene that cannot be written or read, or
 * a failed write of the standard output.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <exception>

#include "coreInterface/Arb8.h"
#include "coreInterface/Combination.h"
#include "coreInterface/ConstDatabase.h"
#include "coreInterface/Ellipsoid.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Torus.h"

using namespace KORVID;

namespace {

struct PrintPartitions : ConstDatabase::HitCallback {
    bool operator()(const ConstDatabase::Hit &hit) override
    {
        Vector3D n = hit.InNormal();
        printf("  %-8s in %8.4f out %8.4f  normal (%.3f %.3f %.3f)\n", hit.RegionName(),
               hit.InDistance(), hit.OutDistance(), n.components[0], n.components[1],
               n.components[2]);
        return true;
    }
};

bool Build(const char *path)
{
    MemoryDatabase db;
    Torus torus(Vector3D(0, 0, 0), Vector3D(0, 0, 1), 2.0, 1.0);
    torus.SetName("torus");
    Arb8 box(Vector3D(-1, 4, -1), Vector3D(1, 6, 1));
    box.SetName("box");
    Ellipsoid egg(Vector3D(0, -5, 0), Vector3D(2, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1));
    egg.SetName("egg");
    Combination region;
    region.SetName("scene.r");
    region.SetIsRegion(true);
    region.AddLeaf("torus");
    region.AddLeaf("box");
    region.AddLeaf("egg");
    return db.Add(torus) && db.Add(box) && db.Add(egg) && db.Add(region) && db.Save(path);
}

int run(int argc, char **argv)
{
    if (argc > 2) {
        fprintf(stderr, "usage: trace_scene [scene file]\n");
        return 1;
    }
    const char *path = argc > 1 ? argv[1] : "scene.g";
    if (!Build(path)) {
        fprintf(stderr, "trace_scene: cannot write %s\n", path);
        return 1;
    }
    ConstDatabase db;
    if (!db.Load(path)) {
        fprintf(stderr, "trace_scene: cannot read %s\n", path);
        return 1;
    }
    const char *names[] = { "torus", "box", "egg", "scene.r" };
    for (const char *name : names) {
        Object *object = db.Get(name);
        printf("%s: %s\n", name, object ? object->Type() : "(missing)");
        Object::Destroy(object);
    }
    db.Select("scene.r");
    PrintPartitions print;
    for (int iy = -6; iy <= 6; iy += 2) {
        for (int iz = -1; iz <= 1; iz++) {
            Ray3D ray;
            double y = iy + 0.25; // off the shapes' tangent lines
            ray.start = Vector3D(-10, y, iz * 0.5);
            ray.direction = Vector3D(1, 0, 0);
            printf("ray y=%.2f z=%.1f\n", y, iz * 0.5);
            db.ShootRay(ray, print);
        }
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "trace_scene: writing the standard output failed: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        fprintf(stderr, "trace_scene: %s\n", e.what());
    } catch (...) {
        fprintf(stderr, "trace_scene: failed\n");
    }
    return 1;
}
