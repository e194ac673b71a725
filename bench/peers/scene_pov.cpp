/*
 * scene_pov.cpp: a scene written as a peer-renderer scene file.
 *
 * The peer's frame is left-handed with y up and its camera looks along
 * +z; ours is right-handed and the view looks along +Y with +Z up.  Each
 * point (x, y, z) is written as <x, z, y>: the swap turns one handedness
 * into the other, puts our view direction on the peer's +z, our image up
 * on its +y and our image right (+X) on its +x, so the peer's pixel rule
 * (row 0 at the top, centres at (i + 0.5) / n of the right and up
 * vectors) shoots exactly our rays.  Oriented shapes are unit shapes
 * under a matrix whose rows are the mapped axes.
 *
 * Invariant: every object takes the #default texture, flat white
 * without lights; declared Depth=1 the texture's colour encodes the hit's
 * Y instead: red (ylo..yhi -> 0..1), green the fraction of kDepthFine
 * times that, blue 0 (the background is blue 1).
 */
#include <stdio.h>

#include "scene.h"

namespace peers {

namespace {

/* A point or vector in the peer's frame. */
void scene_pov_vec(FILE *fp, const double *p)
{
    fprintf(fp, "<%.17g, %.17g, %.17g>", p[0], p[2], p[1]);
}

/* Matrix rows: images of the unit x, y, z axes, then the translation. */
void scene_pov_matrix(FILE *fp, const double *ex, const double *ey, const double *ez,
                      const double *t)
{
    const double *rows[4] = { ex, ey, ez, t };
    fprintf(fp, " matrix <");
    for (int r = 0; r < 4; r++)
        fprintf(fp, "%s%.17g, %.17g, %.17g", r ? ", " : "", rows[r][0], rows[r][2], rows[r][1]);
    fprintf(fp, ">");
}

void scene_pov_shape(FILE *fp, const Shape &s)
{
    switch (s.kind) {
    case SHAPE_SPHERE:
        fprintf(fp, "sphere { ");
        scene_pov_vec(fp, s.v);
        fprintf(fp, ", %.17g }\n", s.r1);
        return;
    case SHAPE_ELLIPSOID:
        fprintf(fp, "sphere { 0, 1");
        scene_pov_matrix(fp, s.a, s.b, s.c, s.v);
        fprintf(fp, " }\n");
        return;
    case SHAPE_TORUS:
        /* The peer's torus lies in its xz plane around y: x -> a, y -> the
         * axis, z -> b. */
        fprintf(fp, "torus { %.17g, %.17g", s.r1, s.r2);
        scene_pov_matrix(fp, s.a, s.c, s.b, s.v);
        fprintf(fp, " }\n");
        return;
    case SHAPE_CONE: {
        double top[3] = { s.v[0] + s.a[0], s.v[1] + s.a[1], s.v[2] + s.a[2] };
        if (s.r1 == s.r2) {
            fprintf(fp, "cylinder { ");
            scene_pov_vec(fp, s.v);
            fprintf(fp, ", ");
            scene_pov_vec(fp, top);
            fprintf(fp, ", %.17g }\n", s.r1);
        } else {
            fprintf(fp, "cone { ");
            scene_pov_vec(fp, s.v);
            fprintf(fp, ", %.17g, ", s.r1);
            scene_pov_vec(fp, top);
            fprintf(fp, ", %.17g }\n", s.r2);
        }
        return;
    }
    case SHAPE_BOX:
        fprintf(fp, "box { ");
        scene_pov_vec(fp, s.v);
        fprintf(fp, ", ");
        scene_pov_vec(fp, s.a);
        fprintf(fp, " }\n");
        return;
    case SHAPE_PARALLELEPIPED:
        fprintf(fp, "box { 0, 1");
        scene_pov_matrix(fp, s.a, s.b, s.c, s.v);
        fprintf(fp, " }\n");
        return;
    case SHAPE_HALF:
        /* The peer's plane holds the side away from its normal, as ours. */
        fprintf(fp, "plane { ");
        scene_pov_vec(fp, s.a);
        fprintf(fp, ", %.17g }\n", s.r1);
        return;
    }
}

const char *scene_pov_op(MemberOp op)
{
    return op == OP_U ? "union" : op == OP_I ? "intersection" : "difference";
}

/* A left-deep chain as nested blocks, one block per run of equal
 * operators: ((a - b) - c) is difference { a b c }. */
void scene_pov_region(FILE *fp, const Scene &sc, const Region &r)
{
    std::vector<size_t> run_starts;
    for (size_t m = 1; m < r.members.size(); m++)
        if (m == 1 || r.members[m].op != r.members[m - 1].op)
            run_starts.push_back(m);
    for (size_t k = run_starts.size(); k-- > 0;)
        fprintf(fp, "%s {\n", scene_pov_op(r.members[run_starts[k]].op));
    scene_pov_shape(fp, sc.shapes[(size_t)r.members[0].shape]);
    for (size_t k = 0; k < run_starts.size(); k++) {
        size_t end = k + 1 < run_starts.size() ? run_starts[k + 1] : r.members.size();
        for (size_t m = run_starts[k]; m < end; m++)
            scene_pov_shape(fp, sc.shapes[(size_t)r.members[m].shape]);
        fprintf(fp, "}\n");
    }
}

void scene_pov_header(FILE *fp, const Scene &sc)
{
    const View &v = sc.view;
    fprintf(fp,
            "// Scene %s: written by the peer-comparison generator.\n"
            "#version 3.7;\n"
            "global_settings { assumed_gamma 1.0 }\n"
            "#ifndef (Depth) #declare Depth = 0; #end\n"
            "#declare Ylo = %.17g;\n"
            "#declare Yext = %.17g;\n"
            "#if (Depth)\n"
            "#default { texture {\n"
            "  pigment { average pigment_map {\n"
            "    [1 function { min(max((z - Ylo) / Yext, 0), 0.99999999) }\n"
            "       color_map { [0 rgb 0] [1 rgb <2, 0, 0>] }]\n"
            "    [1 function { mod(max(z - Ylo, 0) / Yext * %.17g, 1) }\n"
            "       color_map { [0 rgb 0] [1 rgb <0, 2, 0>] }]\n"
            "  } }\n"
            "  finish { ambient 1 diffuse 0 } } }\n"
            "#else\n"
            "#default { texture { pigment { rgb 1 } finish { ambient 1 diffuse 0 } } }\n"
            "#end\n"
            "background { rgb <0, 0, 1> }\n"
            "camera { orthographic location <%.17g, %.17g, %.17g>\n"
            "  direction <0, 0, 1> right <%.17g, 0, 0> up <0, %.17g, 0> }\n",
            sc.name.c_str(), v.ylo, v.yhi - v.ylo, kDepthFine, v.cx, v.cz, v.y0, v.s, v.s);
}

} // namespace

int scene_write_pov(const Scene &sc, const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "w");
    if (!fp) {
        fprintf(stderr, "peers: cannot write %s\n", path.c_str());
        return -1;
    }
    scene_pov_header(fp, sc);
    for (const Region &r : sc.regions)
        scene_pov_region(fp, sc, r);
    if (fclose(fp) != 0) {
        fprintf(stderr, "peers: writing %s failed\n", path.c_str());
        return -1;
    }
    return 0;
}

} // namespace peers
