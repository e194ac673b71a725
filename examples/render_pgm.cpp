/*
 * render_pgm.cpp: open a database, list its top objects and ray-trace one
 * of them into a plain (P2) PGM image, shaded by the surface normal
 * (orthographic view along -z, looking down on the object).
 *
 * Usage: render_pgm database [object [size [image.pgm]]]
 *   object defaults to the first top object other than _GLOBAL, size to 64
 *   (size x size pixels), the image to "render.pgm".
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "coreInterface/ConstDatabase.h"

using namespace KORVID;

namespace {

struct FirstNormal : ConstDatabase::HitCallback {
    bool hit = false;
    Vector3D normal;
    bool operator()(const ConstDatabase::Hit &h) override
    {
        hit = true;
        normal = h.InNormal();
        return false; // the nearest partition is enough
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: render_pgm database [object [size [image.pgm]]]\n");
        return 1;
    }
    ConstDatabase db;
    if (!db.Load(argv[1])) {
        fprintf(stderr, "render_pgm: %s is not a database\n", argv[1]);
        return 1;
    }
    std::string object = argc > 2 ? argv[2] : "";
    printf("top objects of %s:\n", argv[1]);
    for (ConstDatabase::TopObjectIterator it = db.FirstTopObject(); it.Good(); ++it) {
        printf("  %s\n", it.Name());
        if (object.empty() && strcmp(it.Name(), "_GLOBAL") != 0)
            object = it.Name();
    }
    int size = argc > 3 ? atoi(argv[3]) : 64;
    const char *image = argc > 4 ? argv[4] : "render.pgm";
    if (object.empty() || size < 1) {
        fprintf(stderr, "render_pgm: nothing to render\n");
        return 1;
    }
    db.Select(object.c_str());
    if (db.SelectionIsEmpty()) {
        fprintf(stderr, "render_pgm: %s has no solids\n", object.c_str());
        return 1;
    }
    Vector3D lo = db.BoundingBoxMinima(), hi = db.BoundingBoxMaxima();
    double span = fmax(hi.components[0] - lo.components[0], hi.components[1] - lo.components[1]);
    double cx = 0.5 * (lo.components[0] + hi.components[0]),
           cy = 0.5 * (lo.components[1] + hi.components[1]);
    std::vector<int> pixels((size_t)size * size, 0);
    for (int row = 0; row < size; row++) {
        for (int col = 0; col < size; col++) {
            Ray3D ray;
            ray.start = Vector3D(cx + span * ((col + 0.5) / size - 0.5),
                                 cy + span * (0.5 - (row + 0.5) / size), hi.components[2] + 1.0);
            ray.direction = Vector3D(0, 0, -1);
            FirstNormal first;
            db.ShootRay(ray, first, ConstDatabase::StopAfterFirstHit);
            if (first.hit)
                pixels[(size_t)row * size + col] =
                    (int)(32 + 223 * fabs(first.normal.components[2]));
        }
    }
    FILE *fp = fopen(image, "w");
    if (fp == nullptr) {
        fprintf(stderr, "render_pgm: cannot write %s\n", image);
        return 1;
    }
    fprintf(fp, "P2\n%d %d\n255\n", size, size);
    for (int row = 0; row < size; row++)
        for (int col = 0; col < size; col++)
            fprintf(fp, "%d%c", pixels[(size_t)row * size + col], col + 1 == size ? '\n' : ' ');
    fclose(fp);
    printf("rendered %s into %s (%dx%d)\n", object.c_str(), image, size, size);
    return 0;
}
