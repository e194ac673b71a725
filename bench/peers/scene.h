/*
 * scene.h: the peer-comparison scenes as plain descriptions (shapes,
 * regions as left-deep chains of members, and the orthographic view),
 * from which both the database and the peer renderer's scene file are
 * written, so that both sides hold the same geometry.
 *
 * Invariant: coordinates are this library's (right-handed, millimetres);
 * the view looks along +Y, image right is +X, image up is +Z, and pixel
 * (col, row), row 0 at the top, is the ray from
 *   (cx + s*((col+0.5)/n - 0.5), y0, cz + s*(0.5 - (row+0.5)/n))
 * along (0, 1, 0).  Regions of one scene do not overlap.
 */
#ifndef BENCH_PEERS_SCENE_H
#define BENCH_PEERS_SCENE_H

#include <string>
#include <vector>

namespace peers {

enum ShapeKind {
    SHAPE_SPHERE,        /* v centre, r1 radius */
    SHAPE_ELLIPSOID,     /* v centre, a b c perpendicular semi-axes */
    SHAPE_TORUS,         /* v centre, a b c right-handed units, c the axis; r1 sweep, r2 tube */
    SHAPE_CONE,          /* v base, a height vector, r1 base radius, r2 top radius */
    SHAPE_BOX,           /* v min corner, a max corner (axis-aligned) */
    SHAPE_PARALLELEPIPED, /* v corner, a b c right-handed edges */
    SHAPE_HALF            /* a unit outward normal, r1 distance: points p with a . p <= r1 */
};

struct Shape {
    ShapeKind kind;
    double v[3] = { 0, 0, 0 };
    double a[3] = { 0, 0, 0 };
    double b[3] = { 0, 0, 0 };
    double c[3] = { 0, 0, 0 };
    double r1 = 0, r2 = 0;
};

/* Member operators, applied left to right: ((m0 op1 m1) op2 m2) ... */
enum MemberOp { OP_U = 'u', OP_I = '+', OP_S = '-' };

struct Member {
    MemberOp op;
    int shape;
};

struct Region {
    std::vector<Member> members;
};

/* The camera: see the pixel rule above.  ylo..yhi is the range the
 * depth image encodes along +Y. */
struct View {
    double cx = 0, cz = 0, s = 1, y0 = 0;
    double ylo = 0, yhi = 1;
};

struct Scene {
    std::string name;
    std::vector<Shape> shapes;
    std::vector<Region> regions;
    View view;
};

/* Names of the scenes scene_build knows, in report order. */
std::vector<std::string> scene_names();

/* Build the named scene into *out: 0, or -1 for an unknown name. */
int scene_build(const std::string &name, Scene *out);

/* Names used in the database: shape i, region j, the top group. */
std::string scene_shape_name(int i);
std::string scene_region_name(int j);
extern const char *const kSceneTop;

/* Write the scene as a database file: 0, or -1 with a message. */
int scene_write_db(const Scene &sc, const std::string &path);

/* Write the scene as a peer scene file: 0, or -1 with a message.  The
 * file renders flat white (ambient only, no lights) unless declared
 * with Depth=1, when the colour encodes the hit's Y (see scene_pov.cpp). */
int scene_write_pov(const Scene &sc, const std::string &path);

/* The view as "key value" lines, and back: 0, or -1. */
int view_write(const View &v, const std::string &path);
int view_read(const std::string &path, View *v);

/* The ray of pixel (col, row) in an n x n image. */
void view_pixel_ray(const View &v, int n, int col, int row, double pt[3], double dir[3]);

/* Depth-image coding: K fine periods over ylo..yhi. */
const double kDepthFine = 256.0;

} // namespace peers

#endif /* BENCH_PEERS_SCENE_H */
