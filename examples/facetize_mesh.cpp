/*
 * facetize_mesh.cpp: open a database, facetize one object into a polygon
 * model, cut its faces into triangles and write them as a binary STL or a
 * Wavefront OBJ file, chosen by the output name's extension (".stl" or
 * ".obj", any case).  The OBJ file welds corners on equal coordinates; the
 * STL file holds each triangle on its own, with its unit normal.
 *
 * Usage: facetize_mesh database object output.{stl,obj}
 * Exit status: 0 when the object was facetized whole and written; 1 on a
 * usage or file error, when the facetizing failed (the leaves that could
 * not be tessellated are named) or when it made nothing.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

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

/* Every three-edge loop of the triangulated model, in its loop order. */
std::vector<Triangle> collect(NMG &model)
{
    std::vector<Triangle> out;
    NMG::RegionIterator ri = model.Regions();
    for (ri.GotoFirstRegion(); ri.CurrentRegion(); ++ri) {
        NMG::Region r = ri.CurrentRegion();
        for (r.GotoFirstShell(); r.CurrentShell(); ++r) {
            NMG::Shell s = r.CurrentShell();
            for (s.GotoFirstFace(); s.CurrentFace(); s.GotoNextFace()) {
                NMG::Face f = s.CurrentFace();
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
                }
            }
        }
    }
    return out;
}

bool ends_with(const char *name, const char *suffix)
{
    size_t n = strlen(name), m = strlen(suffix);
    return n >= m && strcasecmp(name + n - m, suffix) == 0;
}

void put_u32(FILE *fp, uint32_t v)
{
    unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                          (unsigned char)(v >> 24)};
    fwrite(b, 1, 4, fp);
}

void put_f32(FILE *fp, double d)
{
    float f = (float)d;
    uint32_t v;
    memcpy(&v, &f, 4);
    put_u32(fp, v); // little-endian whatever the host
}

/* Binary STL: 80-byte header, count, then normal, three corners and a zero
 * attribute word per triangle. */
bool write_stl(FILE *fp, const std::vector<Triangle> &tris)
{
    char header[80];
    memset(header, 0, sizeof header);
    snprintf(header, sizeof header, "facetize_mesh binary STL");
    fwrite(header, 1, sizeof header, fp);
    put_u32(fp, (uint32_t)tris.size());
    for (const Triangle &t : tris) {
        const double *a = t.corner[0].components, *b = t.corner[1].components, *c = t.corner[2].components;
        double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; k++)
            put_f32(fp, len > 0 ? n[k] / len : 0.0);
        for (int k = 0; k < 3; k++)
            for (int j = 0; j < 3; j++)
                put_f32(fp, t.corner[k].components[j]);
        unsigned char attr[2] = {0, 0};
        fwrite(attr, 1, 2, fp);
    }
    return !ferror(fp);
}

/* OBJ: one "v" line per distinct point, then "f" lines of 1-based indices. */
bool write_obj(FILE *fp, const std::vector<Triangle> &tris)
{
    typedef std::tuple<double, double, double> Key;
    std::map<Key, size_t> index;
    std::vector<size_t> faces;
    faces.reserve(tris.size() * 3);
    fprintf(fp, "# facetize_mesh\n");
    for (const Triangle &t : tris)
        for (int k = 0; k < 3; k++) {
            const double *p = t.corner[k].components;
            Key key(p[0], p[1], p[2]);
            auto found = index.find(key);
            if (found == index.end()) {
                found = index.emplace(key, index.size() + 1).first;
                fprintf(fp, "v %.17g %.17g %.17g\n", p[0], p[1], p[2]);
            }
            faces.push_back(found->second);
        }
    for (size_t i = 0; i + 2 < faces.size(); i += 3)
        fprintf(fp, "f %zu %zu %zu\n", faces[i], faces[i + 1], faces[i + 2]);
    return !ferror(fp);
}

} // namespace

int main(int argc, char **argv)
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
    std::vector<Triangle> tris = collect(*model);
    Object::Destroy(model);
    FILE *fp = fopen(output, stl ? "wb" : "w");
    if (!fp) {
        fprintf(stderr, "facetize_mesh: cannot write %s\n", output);
        return 1;
    }
    bool ok = stl ? write_stl(fp, tris) : write_obj(fp, tris);
    ok = fclose(fp) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "facetize_mesh: writing %s failed\n", output);
        return 1;
    }
    printf("%s: %zu triangles written to %s\n", argv[2], tris.size(), output);
    return 0;
}
