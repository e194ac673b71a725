/*
 * render_pgm.cpp: open a database, list its top objects and ray-trace one
 * of them into a plain (P2) PGM image, shaded by the surface normal
 * (orthographic view along -z, looking down on the object).
 *
 * Usage: render_pgm database [object [size [image.pgm]]]
 *   object defaults to the first top object other than _GLOBAL, size to 64
 *   (size x size pixels, from 1 to 4096), the image to "render.pgm".
 * Exit status: 0 when the image was written whole and the listing printed;
 * 1 on a usage error, a database or object that gives nothing to render,
 * or any failed write or close (the message says which).
 */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <string>
#include <vector>

#include "coreInterface/ConstDatabase.h"

using namespace KORVID;

namespace {

/* A larger image takes minutes of rays and its pixels a buffer no example
 * should ask for. */
const long kMaxSize = 4096;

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

/* The size from text: digits only, from 1 to kMaxSize; -1 otherwise. */
long parse_size(const char *text)
{
    if (text[0] < '0' || text[0] > '9')
        return -1;
    errno = 0;
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < 1 || v > kMaxSize)
        return -1;
    return v;
}

/* The image as a plain PGM: every write checked, the close too. */
bool write_pgm(const char *image, const std::vector<unsigned char> &pixels, long size)
{
    FILE *fp = fopen(image, "w");
    if (fp == nullptr) {
        fprintf(stderr, "render_pgm: cannot open %s: %s\n", image, strerror(errno));
        return false;
    }
    bool ok = fprintf(fp, "P2\n%ld %ld\n255\n", size, size) > 0;
    for (long row = 0; ok && row < size; row++)
        for (long col = 0; ok && col < size; col++)
            ok = fprintf(fp, "%d%c", pixels[(size_t)(row * size + col)], col + 1 == size ? '\n' : ' ') > 0;
    int err = ok ? 0 : errno;
    if (fclose(fp) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        fprintf(stderr, "render_pgm: writing %s failed: %s\n", image, strerror(err));
    return ok;
}

int run(int argc, char **argv)
{
    if (argc < 2 || argc > 5) {
        fprintf(stderr, "usage: render_pgm database [object [size [image.pgm]]]\n");
        return 1;
    }
    long size = 64;
    if (argc > 3 && (size = parse_size(argv[3])) < 0) {
        fprintf(stderr, "render_pgm: size \"%s\": give a whole number from 1 to %ld\n", argv[3], kMaxSize);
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
    const char *image = argc > 4 ? argv[4] : "render.pgm";
    if (object.empty()) {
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
    std::vector<unsigned char> pixels((size_t)(size * size), 0);
    for (long row = 0; row < size; row++) {
        for (long col = 0; col < size; col++) {
            Ray3D ray;
            ray.start = Vector3D(cx + span * ((col + 0.5) / size - 0.5),
                                 cy + span * (0.5 - (row + 0.5) / size), hi.components[2] + 1.0);
            ray.direction = Vector3D(0, 0, -1);
            FirstNormal first;
            db.ShootRay(ray, first, ConstDatabase::StopAfterFirstHit);
            if (first.hit)
                pixels[(size_t)(row * size + col)] =
                    (unsigned char)(32 + 223 * fmin(1.0, fabs(first.normal.components[2])));
        }
    }
    if (!write_pgm(image, pixels, size))
        return 1;
    printf("rendered %s into %s (%ldx%ld)\n", object.c_str(), image, size, size);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "render_pgm: writing the standard output failed: %s\n", strerror(errno));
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
        fprintf(stderr, "render_pgm: %s\n", e.what());
    } catch (...) {
        fprintf(stderr, "render_pgm: failed\n");
    }
    return 1;
}
