/*
 * scene.cpp: the scene descriptions: a small asymmetric probe (to check
 * that both sides agree on axes and pixel centres), a zoo of a few
 * hundred mixed shapes in boolean regions, the zoo with spheres cut by
 * half-spaces (and a holed wall whose box is unbounded), a union of 10,000 small
 * spheres, and a plate minus 10,000 holes; plus the view file and the
 * pixel rule.
 *
 * Invariant: every scene is built from a fixed seed, so the database and
 * the peer file written from one build describe the same geometry, and
 * two builds of one name are equal.
 */
#include "scene.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <random>

namespace peers {

const char *const kSceneTop = "all";

namespace {

typedef std::mt19937_64 Rng;

double scene_uni(Rng &rng, double lo, double hi)
{
    /* Our own mapping of the raw bits: the same numbers on every
     * standard library. */
    return lo + (hi - lo) * (double)(rng() >> 11) * (1.0 / 9007199254740992.0);
}

void scene_set3(double *d, double x, double y, double z)
{
    d[0] = x;
    d[1] = y;
    d[2] = z;
}

void scene_unit_random(Rng &rng, double *d)
{
    for (;;) {
        double x = scene_uni(rng, -1, 1), y = scene_uni(rng, -1, 1), z = scene_uni(rng, -1, 1);
        double l = sqrt(x * x + y * y + z * z);
        if (l > 0.1 && l <= 1) {
            scene_set3(d, x / l, y / l, z / l);
            return;
        }
    }
}

void scene_cross(double *out, const double *p, const double *q)
{
    scene_set3(out, p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2],
               p[0] * q[1] - p[1] * q[0]);
}

void scene_unitize(double *d)
{
    double l = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; k++)
        d[k] /= l;
}

/* A random right-handed orthonormal frame e0, e1, e2. */
void scene_frame_random(Rng &rng, double *e0, double *e1, double *e2)
{
    scene_unit_random(rng, e2);
    double t[3];
    scene_unit_random(rng, t);
    scene_cross(e0, t, e2);
    if (sqrt(e0[0] * e0[0] + e0[1] * e0[1] + e0[2] * e0[2]) < 0.1) {
        scene_set3(t, e2[1], e2[2], e2[0]);
        scene_cross(e0, t, e2);
    }
    scene_unitize(e0);
    scene_cross(e1, e2, e0);
}

int scene_add(Scene *sc, const Shape &s)
{
    sc->shapes.push_back(s);
    return (int)sc->shapes.size() - 1;
}

Shape scene_sphere(double x, double y, double z, double r)
{
    Shape s;
    s.kind = SHAPE_SPHERE;
    scene_set3(s.v, x, y, z);
    s.r1 = r;
    return s;
}

Shape scene_box(const double *lo, const double *hi)
{
    Shape s;
    s.kind = SHAPE_BOX;
    memcpy(s.v, lo, sizeof(s.v));
    memcpy(s.a, hi, sizeof(s.a));
    return s;
}

Shape scene_cone(const double *base, const double *h, double r1, double r2)
{
    Shape s;
    s.kind = SHAPE_CONE;
    memcpy(s.v, base, sizeof(s.v));
    memcpy(s.a, h, sizeof(s.a));
    s.r1 = r1;
    s.r2 = r2;
    return s;
}

/* Shapes of size about r around centre c, randomly oriented. */
Shape scene_random_ellipsoid(Rng &rng, const double *c, double r)
{
    Shape s;
    s.kind = SHAPE_ELLIPSOID;
    memcpy(s.v, c, sizeof(s.v));
    double e0[3], e1[3], e2[3];
    scene_frame_random(rng, e0, e1, e2);
    double la = r * scene_uni(rng, 0.5, 1), lb = r * scene_uni(rng, 0.3, 0.9),
           lc = r * scene_uni(rng, 0.2, 0.8);
    for (int k = 0; k < 3; k++) {
        s.a[k] = la * e0[k];
        s.b[k] = lb * e1[k];
        s.c[k] = lc * e2[k];
    }
    return s;
}

Shape scene_random_torus(Rng &rng, const double *c, double r)
{
    Shape s;
    s.kind = SHAPE_TORUS;
    memcpy(s.v, c, sizeof(s.v));
    scene_frame_random(rng, s.a, s.b, s.c);
    s.r1 = r * scene_uni(rng, 0.55, 0.8);
    s.r2 = s.r1 * scene_uni(rng, 0.15, 0.4);
    return s;
}

Shape scene_random_cone(Rng &rng, const double *c, double r)
{
    double e0[3], e1[3], e2[3];
    scene_frame_random(rng, e0, e1, e2);
    double len = r * scene_uni(rng, 0.8, 1.6), base[3], h[3];
    for (int k = 0; k < 3; k++) {
        h[k] = len * e2[k];
        base[k] = c[k] - 0.5 * h[k];
    }
    double r1 = r * scene_uni(rng, 0.3, 0.7);
    double r2 = scene_uni(rng, 0, 1) < 0.3 ? r1 : r1 * scene_uni(rng, 0.1, 0.9);
    return scene_cone(base, h, r1, r2);
}

Shape scene_random_box(Rng &rng, const double *c, double r)
{
    Shape s;
    if (scene_uni(rng, 0, 1) < 0.5) {
        double lo[3], hi[3];
        for (int k = 0; k < 3; k++) {
            double h = r * scene_uni(rng, 0.3, 0.7);
            lo[k] = c[k] - h;
            hi[k] = c[k] + h;
        }
        return scene_box(lo, hi);
    }
    s.kind = SHAPE_PARALLELEPIPED;
    double e0[3], e1[3], e2[3];
    scene_frame_random(rng, e0, e1, e2);
    double la = r * scene_uni(rng, 0.5, 1.1), lb = r * scene_uni(rng, 0.5, 1.1),
           lc = r * scene_uni(rng, 0.5, 1.1);
    for (int k = 0; k < 3; k++) {
        s.a[k] = la * e0[k];
        s.b[k] = lb * e1[k];
        s.c[k] = lc * e2[k];
        s.v[k] = c[k] - 0.5 * (s.a[k] + s.b[k] + s.c[k]);
    }
    return s;
}

Shape scene_random_shape(Rng &rng, const double *c, double r)
{
    switch ((int)scene_uni(rng, 0, 5)) {
    case 0: return scene_sphere(c[0], c[1], c[2], r * scene_uni(rng, 0.4, 0.9));
    case 1: return scene_random_ellipsoid(rng, c, r);
    case 2: return scene_random_torus(rng, c, r);
    case 3: return scene_random_cone(rng, c, r);
    default: return scene_random_box(rng, c, r);
    }
}

/* Centre c moved by up to d on every axis. */
void scene_jitter(Rng &rng, const double *c, double d, double *out)
{
    for (int k = 0; k < 3; k++)
        out[k] = c[k] + scene_uni(rng, -d, d);
}

void scene_view_over(Scene *sc, double xlo, double xhi, double ylo, double yhi, double zlo,
                     double zhi)
{
    View &v = sc->view;
    v.cx = 0.5 * (xlo + xhi);
    v.cz = 0.5 * (zlo + zhi);
    v.s = fmax(xhi - xlo, zhi - zlo) * 1.02;
    v.y0 = ylo - 0.1 * (yhi - ylo) - 1;
    v.ylo = v.y0;
    v.yhi = yhi + 1;
}

/* An L of three boxes, a sphere off one arm and a cone: nothing in it is
 * symmetric under a swap or flip of axes. */
void scene_build_probe(Scene *sc)
{
    double lo[3], hi[3];
    scene_set3(lo, -40, 0, -40);
    scene_set3(hi, 40, 10, -25);
    Region r;
    r.members.push_back({ OP_U, scene_add(sc, scene_box(lo, hi)) });
    scene_set3(lo, -40, 0, -40);
    scene_set3(hi, -25, 20, 40);
    r.members.push_back({ OP_U, scene_add(sc, scene_box(lo, hi)) });
    scene_set3(lo, -32, -5, 20);
    scene_set3(hi, -28, 30, 24);
    r.members.push_back({ OP_S, scene_add(sc, scene_box(lo, hi)) });
    sc->regions.push_back(r);
    Region s;
    s.members.push_back({ OP_U, scene_add(sc, scene_sphere(25, 15, 10, 12)) });
    sc->regions.push_back(s);
    double base[3] = { 0, 30, 30 }, h[3] = { 0, -25, 0 };
    Region c;
    c.members.push_back({ OP_U, scene_add(sc, scene_cone(base, h, 9, 2)) });
    sc->regions.push_back(c);
    scene_view_over(sc, -50, 50, -10, 40, -50, 50);
}

/* The region of one zoo cell around c: a chain of 3 to 6 shapes of
 * every kind joined by union, intersection and subtraction. */
Region scene_zoo_cell(Rng &rng, Scene *sc, const double *c)
{
    Region r;
    int n = 3 + (int)scene_uni(rng, 0, 4);
    for (int m = 0; m < n; m++) {
        double p[3];
        scene_jitter(rng, c, m == 0 ? 0 : 3, p);
        /* Intersected and subtracted shapes cut into the first ones;
         * every shape stays inside its cell. */
        MemberOp op = m == 0 ? OP_U : (MemberOp) "uu+-"[(int)scene_uni(rng, 0, 4)];
        double size = op == OP_S ? 6 : 8;
        r.members.push_back({ op, scene_add(sc, scene_random_shape(rng, p, size)) });
    }
    return r;
}

/* 8 x 8 cells of 25 mm, one region each (scene_zoo_cell). */
void scene_build_zoo(Scene *sc)
{
    Rng rng(20261227);
    const int kCells = 8;
    const double kCell = 25, kHalf = 0.5 * kCells * kCell;
    for (int i = 0; i < kCells; i++) {
        for (int j = 0; j < kCells; j++) {
            double c[3] = { -kHalf + (i + 0.5) * kCell, scene_uni(rng, -60, 60),
                            -kHalf + (j + 0.5) * kCell };
            sc->regions.push_back(scene_zoo_cell(rng, sc, c));
        }
    }
    scene_view_over(sc, -kHalf, kHalf, -75, 75, -kHalf, kHalf);
}

/* The half-space through c + off n with outward normal n (unit). */
Shape scene_half(const double *n, const double *c, double off)
{
    Shape s;
    s.kind = SHAPE_HALF;
    memcpy(s.a, n, sizeof(s.a));
    s.r1 = n[0] * c[0] + n[1] * c[1] + n[2] * c[2] + off;
    return s;
}

/* The zoo's grid with every fourth cell a sphere intersected with or
 * minus a half-space through it: 16 of 64 regions bounded by their
 * sphere.  wall adds a region whose box is unbounded: a wall behind
 * everything (Y >= 90) with a round hole. */
void scene_build_cut(Scene *sc, bool wall)
{
    Rng rng(20261229);
    const int kCells = 8;
    const double kCell = 25, kHalf = 0.5 * kCells * kCell;
    for (int i = 0; i < kCells; i++) {
        for (int j = 0; j < kCells; j++) {
            double c[3] = { -kHalf + (i + 0.5) * kCell, scene_uni(rng, -60, 60),
                            -kHalf + (j + 0.5) * kCell };
            Region r;
            if ((i * kCells + j) % 4 == 0) {
                double n[3];
                scene_unit_random(rng, n);
                double rad = scene_uni(rng, 7, 10);
                r.members.push_back({ OP_U, scene_add(sc, scene_sphere(c[0], c[1], c[2], rad)) });
                MemberOp op = scene_uni(rng, 0, 1) < 0.5 ? OP_I : OP_S;
                r.members.push_back(
                    { op, scene_add(sc, scene_half(n, c, scene_uni(rng, -0.5, 0.5) * rad)) });
                sc->regions.push_back(r);
                continue;
            }
            sc->regions.push_back(scene_zoo_cell(rng, sc, c));
        }
    }
    if (wall) {
        double n[3] = { 0, -1, 0 }, c[3] = { 0, 90, 0 };
        Region w;
        w.members.push_back({ OP_U, scene_add(sc, scene_half(n, c, 0)) });
        w.members.push_back({ OP_S, scene_add(sc, scene_sphere(0, 90, 0, 40)) });
        sc->regions.push_back(w);
    }
    scene_view_over(sc, -kHalf, kHalf, -75, wall ? 135 : 75, -kHalf, kHalf);
}

/* One region: the union of 10,000 spheres of radius 1.5 to 3 mm in a
 * 200 mm cube. */
void scene_build_spheres(Scene *sc)
{
    Rng rng(10000);
    Region r;
    for (int i = 0; i < 10000; i++) {
        double x = scene_uni(rng, -97, 97), y = scene_uni(rng, -97, 97),
               z = scene_uni(rng, -97, 97);
        r.members.push_back({ OP_U, scene_add(sc, scene_sphere(x, y, z, scene_uni(rng, 1.5, 3))) });
    }
    sc->regions.push_back(r);
    scene_view_over(sc, -100, 100, -100, 100, -100, 100);
}

/* One region: a 1000 x 20 x 1000 mm plate (Y 0..20) minus 10,000
 * cylinders along Y on a jittered 10 mm grid, half through, half blind
 * (3 to 17 mm deep); each starts 1 mm before the face it opens. */
void scene_build_plate(Scene *sc)
{
    Rng rng(424242);
    Region r;
    double lo[3] = { -500, 0, -500 }, hi[3] = { 500, 20, 500 };
    r.members.push_back({ OP_U, scene_add(sc, scene_box(lo, hi)) });
    for (int i = 0; i < 100; i++) {
        for (int j = 0; j < 100; j++) {
            double rad = scene_uni(rng, 1.5, 4), room = 5 - rad - 0.3;
            double base[3] = { -500 + 10 * i + 5 + scene_uni(rng, -room, room), -1,
                               -500 + 10 * j + 5 + scene_uni(rng, -room, room) };
            double depth = scene_uni(rng, 0, 1) < 0.5 ? 22 : 1 + scene_uni(rng, 3, 17);
            double h[3] = { 0, depth, 0 };
            r.members.push_back({ OP_S, scene_add(sc, scene_cone(base, h, rad, rad)) });
        }
    }
    sc->regions.push_back(r);
    scene_view_over(sc, -500, 500, 0, 20, -500, 500);
}

} // namespace

std::vector<std::string> scene_names()
{
    return { "probe", "zoo", "cut", "wall", "spheres", "plate" };
}

int scene_build(const std::string &name, Scene *out)
{
    *out = Scene();
    out->name = name;
    if (name == "probe")
        scene_build_probe(out);
    else if (name == "zoo")
        scene_build_zoo(out);
    else if (name == "cut" || name == "wall")
        scene_build_cut(out, name == "wall");
    else if (name == "spheres")
        scene_build_spheres(out);
    else if (name == "plate")
        scene_build_plate(out);
    else
        return -1;
    return 0;
}

std::string scene_shape_name(int i)
{
    return "s" + std::to_string(i) + ".s";
}

std::string scene_region_name(int j)
{
    return "r" + std::to_string(j) + ".r";
}

int view_write(const View &v, const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "w");
    if (!fp) {
        fprintf(stderr, "peers: cannot write %s\n", path.c_str());
        return -1;
    }
    fprintf(fp, "cx %.17g\ncz %.17g\ns %.17g\ny0 %.17g\nylo %.17g\nyhi %.17g\n", v.cx, v.cz, v.s,
            v.y0, v.ylo, v.yhi);
    return fclose(fp) == 0 ? 0 : -1;
}

int view_read(const std::string &path, View *v)
{
    FILE *fp = fopen(path.c_str(), "r");
    if (!fp) {
        fprintf(stderr, "peers: cannot read %s\n", path.c_str());
        return -1;
    }
    int got = fscanf(fp, "cx %lf\ncz %lf\ns %lf\ny0 %lf\nylo %lf\nyhi %lf", &v->cx, &v->cz, &v->s,
                     &v->y0, &v->ylo, &v->yhi);
    fclose(fp);
    if (got != 6) {
        fprintf(stderr, "peers: %s is not a view file\n", path.c_str());
        return -1;
    }
    return 0;
}

void view_pixel_ray(const View &v, int n, int col, int row, double pt[3], double dir[3])
{
    pt[0] = v.cx + v.s * ((col + 0.5) / n - 0.5);
    pt[1] = v.y0;
    pt[2] = v.cz + v.s * (0.5 - (row + 0.5) / n);
    scene_set3(dir, 0, 1, 0);
}

} // namespace peers
