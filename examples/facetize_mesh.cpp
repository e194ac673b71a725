/*
 * facetize_mesh.cpp: open a database, facetize one object into a polygon
 * model, cut its faces into triangles and write them as a binary STL or a
 * Wavefront OBJ file, chosen by the output name's extension (".stl" or
 * ".obj", any case).  The OBJ file welds corners on equal coordinates; the
 * STL file holds each triangle on its own, with its unit normal.
 *
 * Usage: facetize_mesh database object output.{stl,obj}
 * Exit status: 0 when the object was facetized whole and written; 1 on a
 * usage or file error (every write and the close are checked), when the
 * facetizing failed (the leaves that could not be tessellated are named)
 * or made nothing, or when the triangles do not close up into a surface
 * (a face left untriangulated, an edge without its neighbour): the mesh
 * is checked before it is written, and nothing is written then.
 */
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <exception>
#include <map>
#include <tuple>
#include <vector>

#include "coreInterface/ConstDatabase.h"
#include "coreInterface/NonManifoldGeometry.h"

using namespace KORVID;

namespace {

typedef NonManifoldGeometry NMG;

struct Triangle {
    Vector3D corner[3];
};

/* Every three-edge loop of the triangulated model, in its loop order;
 * faces with a loop of more edges (left by the triangulator) are counted
 * in *polygons. */
std::vector<Triangle> collect(NMG &model, size_t *polygons)
{
    std::vector<Triangle> out;
    *polygons = 0;
    NMG::RegionIterator ri = model.Regions();
    for (ri.GotoFirstRegion(); ri.CurrentRegion(); ++ri) {
        NMG::Region r = ri.CurrentRegion();
        for (r.GotoFirstShell(); r.CurrentShell(); ++r) {
            NMG::Shell s = r.CurrentShell();
            for (s.GotoFirstFace(); s.CurrentFace(); s.GotoNextFace()) {
                NMG::Face f = s.CurrentFace();
                bool polygon = false;
                for (f.GotoFirstLoop(); f.CurrentLoop(); ++f) {
                    NMG::Loop l = f.CurrentLoop();
                    Triangle t;
                    int n = 0;
                    for (l.GotoFirstEdge(); l.CurrentEdge(); ++l) {
                        if (n < 3)
                            t.corner[n] = l.CurrentEdge().ForwardVertex().Point();
                        n++;
                    }
                    if (n == 3)
                        out.push_back(t);
                    else if (n > 3)
                        polygon = true;
                }
                *polygons += polygon;
            }
        }
    }
    return out;
}

/* The edges of tris without exactly one partner run the other way, with
 * corners welded on equal coordinates: 0 for a closed surface. */
size_t open_edges(const std::vector<Triangle> &tris)
{
    typedef std::tuple<double, double, double> Key;
    std::map<std::pair<Key, Key>, int> runs;
    for (const Triangle &t : tris)
        for (int k = 0; k < 3; k++) {
            const double *a = t.corner[k].components, *b = t.corner[(k + 1) % 3].components;
            runs[std::make_pair(Key(a[0], a[1], a[2]), Key(b[0], b[1], b[2]))]++;
        }
    size_t open = 0;
    for (const auto &e : runs) {
        auto rev = runs.find(std::make_pair(e.first.second, e.first.first));
        if (e.second != 1 || rev == runs.end() || rev->second != 1)
            open++;
    }
    return open;
}

bool ends_with(const char *name, const char *suffix)
{
    size_t n = strlen(name), m = strlen(suffix);
    return n >= m && strcasecmp(name + n - m, suffix) == 0;
}

bool put_u32(FILE *fp, uint32_t v)
{
    unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                          (unsigned char)(v >> 24)};
    return fwrite(b, 1, 4, fp) == 4;
}

bool put_f32(FILE *fp, double d)
{
    float f = (float)d;
    uint32_t v;
    memcpy(&v, &f, 4);
    return put_u32(fp, v); // little-endian whatever the host
}

/* Binary STL: 80-byte header, count, then normal, three corners and a zero
 * attribute word per triangle. */
bool write_stl(FILE *fp, const std::vector<Triangle> &tris)
{
    char header[80];
    memset(header, 0, sizeof header);
    snprintf(header, sizeof header, "facetize_mesh binary STL");
    bool ok = fwrite(header, 1, sizeof header, fp) == sizeof header && put_u32(fp, (uint32_t)tris.size());
    for (const Triangle &t : tris) {
        if (!ok)
            break;
        const double *a = t.corner[0].components, *b = t.corner[1].components, *c = t.corner[2].components;
        double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; k++)
            ok = ok && put_f32(fp, len > 0 ? n[k] / len : 0.0);
        for (int k = 0; k < 3; k++)
            for (int j = 0; j < 3; j++)
                ok = ok && put_f32(fp, t.corner[k].components[j]);
        unsigned char attr[2] = {0, 0};
        ok = ok && fwrite(attr, 1, 2, fp) == 2;
    }
    return ok && !ferror(fp);
}

/* OBJ: one "v" line per distinct point, then "f" lines of 1-based indices. */
bool write_obj(FILE *fp, const std::vector<Triangle> &tris)
{
    typedef std::tuple<double, double, double> Key;
    std::map<Key, size_t> index;
    std::vector<size_t> faces;
    faces.reserve(tris.size() * 3);
    bool ok = fprintf(fp, "# facetize_mesh\n") > 0;
    for (const Triangle &t : tris)
        for (int k = 0; ok && k < 3; k++) {
            const double *p = t.corner[k].components;
            Key key(p[0], p[1], p[2]);
            auto found = index.find(key);
            if (found == index.end()) {
                found = index.emplace(key, index.size() + 1).first;
                ok = fprintf(fp, "v %.17g %.17g %.17g\n", p[0], p[1], p[2]) > 0;
            }
            faces.push_back(found->second);
        }
    for (size_t i = 0; ok && i + 2 < faces.size(); i += 3)
        ok = fprintf(fp, "f %zu %zu %zu\n", faces[i], faces[i + 1], faces[i + 2]) > 0;
    return ok && !ferror(fp);
}

int run(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: facetize_mesh database object output.{stl,obj}\n");
        return 1;
    }
    const char *output = argv[3];
    bool stl = ends_with(output, ".stl");
    if (!stl && !ends_with(output, ".obj")) {
        fprintf(stderr, "facetize_mesh: %s: the output name must end in .stl or .obj\n", output);
        return 1;
    }
    ConstDatabase db;
    if (!db.Load(argv[1])) {
        fprintf(stderr, "facetize_mesh: %s is not a database\n", argv[1]);
        return 1;
    }
    ConstDatabase::FacetizeStatus status;
    NMG *model = db.Facetize(argv[2], status);
    if (status.Result() == ConstDatabase::FacetizeFailed) {
        fprintf(stderr, "facetize_mesh: facetizing %s failed", argv[2]);
        for (size_t i = 0; i < status.NumberOfFailedLeaves(); i++)
            fprintf(stderr, "%s %s", i == 0 ? "; leaves not tessellated:" : ",", status.FailedLeaf(i));
        if (status.NumberOfFailedLeaves() == 0)
            fprintf(stderr, ": a boolean failed or the result is not closed");
        fprintf(stderr, "\n");
        Object::Destroy(model);
        return 1;
    }
    if (status.Result() == ConstDatabase::FacetizeEmpty) {
        fprintf(stderr, "facetize_mesh: %s gave nothing to write\n", argv[2]);
        Object::Destroy(model);
        return 1;
    }
    model->Triangulate();
    size_t polygons = 0;
    std::vector<Triangle> tris = collect(*model, &polygons);
    Object::Destroy(model);
    size_t open = open_edges(tris);
    if (polygons > 0 || open > 0 || tris.empty()) {
        fprintf(stderr,
                "facetize_mesh: %s: the triangles do not close up (%zu triangles, %zu faces left "
                "untriangulated, %zu open edges); nothing written\n",
                argv[2], tris.size(), polygons, open);
        return 1;
    }
    FILE *fp = fopen(output, stl ? "wb" : "w");
    if (!fp) {
        fprintf(stderr, "facetize_mesh: cannot write %s: %s\n", output, strerror(errno));
        return 1;
    }
    bool ok = stl ? write_stl(fp, tris) : write_obj(fp, tris);
    int err = ok ? 0 : errno;
    if (fclose(fp) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        fprintf(stderr, "facetize_mesh: writing %s failed: %s\n", output, strerror(err));
        return 1;
    }
    printf("%s: %zu triangles written to %s\n", argv[2], tris.size(), output);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "facetize_mesh: writing the standard output failed: %s\n", strerror(errno));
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
        fprintf(stderr, "facetize_mesh: %s\n", e.what());
    } catch (...) {
        fprintf(stderr, "facetize_mesh: failed\n");
    }
    return 1;
}
