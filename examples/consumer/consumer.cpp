/*
 * consumer.cpp: the smallest application of an installed Korvid: store a
 * sphere in a region in memory and shoot one ray through it, then write the
 * same two objects to a database file (the path given as the one argument,
 * "consumer.g" without one) and find the region again through the exported
 * procedural functions.  Exits 0 when the ray meets the sphere where its
 * closed form says and the file's directory holds the region.
 */
#include <math.h>
#include <stdio.h>

#include "coreInterface/Combination.h"
#include "coreInterface/FileDatabase.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Sphere.h"
#include "coreInterface/Version.h"
#include "ku/file.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/directory.h"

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

/* Writes ball and ball.r to a new file at path, then reopens it read-only
 * with the procedural layer: true when ball.r is listed there as a region. */
bool consumer_file_round_trip(const char *path, const Object &ball, const Object &region)
{
    remove(path);
    {
        FileDatabase file;
        if (!file.Load(path) || !file.Add(ball) || !file.Add(region))
            return false;
    }
    if (!ku_file_exists(path, nullptr))
        return false;
    struct db_i *dbip = db_open(path, "r");
    if (dbip == nullptr)
        return false;
    bool found = false;
    if (db_dirbuild(dbip) == 0) {
        struct directory *dp = db_lookup(dbip, "ball.r", 0);
        found = dp != nullptr && (dp->d_flags & RT_DIR_REGION) != 0;
    }
    db_close(dbip);
    return found;
}

} // namespace

int main(int argc, char **argv)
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
    if (!consumer_file_round_trip(argc > 1 ? argv[1] : "consumer.g", ball, region)) {
        printf("the database file does not list ball.r as a region\n");
        return 1;
    }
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
