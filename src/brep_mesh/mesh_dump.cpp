/*
 * mesh_dump.cpp: the text dump of a face mesh and the plot3 files of
 * triangles and loop polygons.
 *
 * Invariant: the dump holds every section in a fixed order, floating-point
 * values in fixed notation with 17 decimals, so a reader can rebuild the
 * mesh's points, normals, triangles and boundary sets from it.  Files are
 * written only through debug_file_open (a named directory, exclusive
 * creation) and a failed write changes no result but the writer's own.
 */
#include "brep_mesh/debug_file.h"
#include "brep_mesh/face_mesh.h"

#include "kn/plot.h"
#include "ku/color.h"
#include "ku/log.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace kbm {

// Turns a face mesh into a text dump and into colored plot3 drawings. The text is first built
// whole in a string and then written at once, while the drawings go straight to the open file, a
// color record before the geometry it applies to. The file writers share one order: open, give up
// with false on a null handle, write, then return what closing reports for the same directory and
// name. A loop polygon takes one drawing path for both its flat and its 3-D form, differing only
// in how points are mapped.
static const int MESH_DUMP_GOLDEN_COLOR = 1;

static void mesh_dump_printf(std::string &out, const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // On a formatting error nothing is appended, so the line is missing from the output.
    if (n < 0)
        return;
    // n leaves out the terminator, so 511 characters still fit and 512 would have been cut short.
    if ((size_t)n < sizeof buf) {
        out.append(buf, (size_t)n);
        return;
    }
    // 1e300 alone takes 319 characters here, so a line of three such values needs 960; the extra
    // byte holds the terminator.
    std::string big((size_t)n + 1, '\0'); /* a huge coordinate in %.17f */
    // The first vsnprintf used up the argument list, so it has to be started again before the
    // second pass.
    va_start(ap, fmt);
    vsnprintf(&big[0], big.size(), fmt, ap);
    va_end(ap);
    out.append(big.c_str(), (size_t)n);
}

static void mesh_dump_vec(std::string &out, const double *v)
{
    // A null entry still gets a line, of zeros, so the rows match the count in the section header
    // and later entries keep their index.
    static const double zero[3] = { 0.0, 0.0, 0.0 };
    if (!v)
        v = zero;
    mesh_dump_printf(out, "%.17f %.17f %.17f\n", v[0], v[1], v[2]);
}

void face_tri_mesh::serialize_text(std::string &out) const
{
    out.clear();
    out += "V2\n";
    mesh_dump_printf(out, "POINTS %zu\n", points.size());
    // The address of x is read as three doubles, which relies on x, y and z lying next to each
    // other.
    for (const ON_3dPoint *p : points)
        mesh_dump_vec(out, p ? &p->x : nullptr);
    mesh_dump_printf(out, "NORMALS %zu\n", normals.size());
    for (const ON_3dVector *n : normals)
        mesh_dump_vec(out, n ? &n->x : nullptr);
    mesh_dump_printf(out, "NORMALMAP %zu\n", normal_map.size());
    for (const auto &kv : normal_map)
        mesh_dump_printf(out, "%d,%d\n", kv.first, kv.second);
    // The count follows the tag with no space, so 12 triangles give "TRIANGLES_VECT12";
    // TRIANGLES_TREE below does the same, unlike the other sections.
    mesh_dump_printf(out, "TRIANGLES_VECT%zu\n", tris.size());
    for (const mesh_tri &t : tris)
        mesh_dump_printf(out, "%d,%d,%d,%" PRIu64 "\n", t.v[0], t.v[1], t.v[2], t.index);
    mesh_dump_printf(out, "TRIANGLES_TREE%d\n", tri_order.count());
    tri_order_list::iterator it;
    // Each row is a box, minimum corner then maximum, followed by its payload, which plot_mesh
    // uses as an index into tris.
    for (tri_order.get_first(it); !tri_order.is_null(it); tri_order.next(it)) {
        const tri_order_list::branch &b = tri_order.current(it);
        mesh_dump_printf(out, "%.17f %.17f %.17f %.17f %.17f %.17f %" PRIu64 "\n", b.min[0],
                         b.min[1], b.min[2], b.max[0], b.max[1], b.max[2], b.payload);
    }
    mesh_dump_printf(out, "m_bRev %d\n", m_bRev ? 1 : 0);
    mesh_dump_printf(out, "FACE_ID %d\n", face_index);
    mesh_dump_printf(out, "SINGULARITIES %zu\n", singularities.size());
    for (int v : singularities)
        mesh_dump_printf(out, "%d\n", v);
    mesh_dump_printf(out, "BREP_EDGE_POINTS %zu\n", brep_edge_points.size());
    for (int v : brep_edge_points)
        mesh_dump_printf(out, "%d\n", v);
    mesh_dump_printf(out, "BREP_EDGES %zu\n", brep_edges.size());
    for (const mesh_uedge &e : brep_edges)
        mesh_dump_printf(out, "%d,%d\n", e.v[0], e.v[1]);
}

bool face_tri_mesh::serialize(const char *name) const
{
    // An empty directory means dumps are off, so this returns before the log message for a failed
    // open.
    if (debug_dir.empty())
        return false;
    FILE *fp = debug_file_open(debug_dir.c_str(), name);
    if (!fp) {
        ku_log("Could not open file %s/%s for writing, serialization failed\n", debug_dir.c_str(),
               name ? name : "");
        return false;
    }
    std::string text;
    serialize_text(text);
    fwrite(text.data(), 1, text.size(), fp);
    return debug_file_close(fp, debug_dir.c_str(), name);
}

bool face_tri_mesh::plot_tri_file(const mesh_tri &t, const char *name) const
{
    mesh_tri_set one;
    one.insert(t);
    return plot_tris(one, name);
}

bool face_tri_mesh::plot_tris(const mesh_tri_set &set, const char *name) const
{
    FILE *fp = debug_file_open(debug_dir.c_str(), name);
    if (!fp)
        return false;
    struct ku_color c;
    ku_color_rand(&c, MESH_DUMP_GOLDEN_COLOR);
    kn_plot_color_rec(fp, &c);
    for (const mesh_tri &t : set)
        plot_tri(t, &c, fp);
    return debug_file_close(fp, debug_dir.c_str(), name);
}

bool face_tri_mesh::plot_mesh(const char *name) const
{
    FILE *fp = debug_file_open(debug_dir.c_str(), name);
    if (!fp)
        return false;
    struct ku_color c;
    ku_color_rand(&c, MESH_DUMP_GOLDEN_COLOR);
    kn_plot_color_rec(fp, &c);
    tri_order_list::iterator it;
    for (tri_order.get_first(it); !tri_order.is_null(it); tri_order.next(it)) {
        uint64_t i = tri_order.current(it).payload;
        // Triangles are reached through the tree, not by walking tris, so one without a tree entry
        // is not drawn; with 10 triangles a payload of 10 or more is skipped.
        if (i < tris.size())
            plot_tri(tris[i], &c, fp);
    }
    return debug_file_close(fp, debug_dir.c_str(), name);
}

namespace {

/* Writes a loop polygon's drawing, in its own 2-D plane (z = 0) or mapped
 * to 3-D by its projection plane. */
struct loop_polygon_drawing {
    // Both the polygon and the stream are borrowed; mesh_dump_polygon opens and closes the file
    // around draw().
    const loop_polygon &lp;
    FILE *fp;
    bool in_3d;

    ON_3dPoint map(double x, double y) const
    {
        return in_3d ? lp.projection_plane.PointAt(x, y) : ON_3dPoint(x, y, 0.0);
    }
    void cmd(double x, double y, bool move) const
    {
        ON_3dPoint p = map(x, y);
        point_t pt = { p.x, p.y, p.z };
        if (move)
            kn_plot3_vmove(fp, pt);
        else
            kn_plot3_vcont(fp, pt);
    }
    bool valid(int i) const
    {
        return i >= 0 && (size_t)i < lp.poly_points.size();
    }
    /* The ring; returns the size of the cross marks. */
    double ring() const
    {
        ON_BoundingBox box;
        bool any = false;
        auto draw = [&](int i, bool move) {
            if (!valid(i))
                return;
            cmd(lp.poly_points[i].x, lp.poly_points[i].y, move);
            // The box takes mapped points, so its size fits the drawing in either mode; any is
            // false for the first point, which starts the box, and true afterwards, which grows
            // it.
            box.Set(map(lp.poly_points[i].x, lp.poly_points[i].y), any);
            any = true;
        };
        if (lp.poly_edges.empty())
            return 0.0;
        const polygon_edge *first = *lp.poly_edges.begin();
        draw(first->v[0], true);
        draw(first->v[1], false);
        size_t steps = 0;
        // Later edges add only their end point, as each starts where the one before ended. In a
        // closed ring of 4 edges the fourth step is back at first and breaks; the step limit ends
        // a walk whose links circle without reaching first again.
        for (const polygon_edge *e = first->next; e && steps < lp.poly_edges.size() + 1;
             e = e->next) {
            draw(e->v[1], false);
            steps++;
            if (e == first)
                break;
        }
        // A 3 by 4 ring has a diagonal of 5 and gives 0.05; with no point drawn the size is 0 and
        // the crosses shrink to their centers.
        return any ? 0.01 * box.Diagonal().Length() : 0.0;
    }
    void crosses(const std::set<int> &pts, double s) const
    {
        for (int i : pts) {
            if (!valid(i))
                continue;
            double x = lp.poly_points[i].x, y = lp.poly_points[i].y;
            // The offsets are added before mapping, so in 3-D the crosses lie in the projection
            // plane.
            const double corner[4][2] = { { s, s }, { s, -s }, { -s, -s }, { -s, s } };
            cmd(x, y, true);
            for (int k = 0; k < 4; k++) {
                cmd(x + corner[k][0], y + corner[k][1], false);
                // Going back to the center after each arm lets the four arms be drawn with a
                // single move.
                cmd(x, y, false);
            }
        }
    }
    void draw() const
    {
        struct ku_color c;
        ku_color_rand(&c, MESH_DUMP_GOLDEN_COLOR);
        kn_plot_color_rec(fp, &c);
        // The ring has to come first, since its extent sets the size of both groups of crosses.
        double s = ring();
        kn_plot_color(fp, 0, 255, 0);
        crosses(lp.interior_points, s);
        kn_plot_color(fp, 255, 0, 0);
        crosses(lp.target_points, s);
    }
};

bool mesh_dump_polygon(const loop_polygon &lp, const char *dir, const char *name, bool in_3d)
{
    FILE *fp = debug_file_open(dir, name);
    if (!fp)
        return false;
    loop_polygon_drawing d = { lp, fp, in_3d };
    d.draw();
    return debug_file_close(fp, dir, name);
}

} // namespace

bool loop_polygon::plot(const char *dir, const char *name) const
{
    return mesh_dump_polygon(*this, dir, name, false);
}

bool loop_polygon::plot_3d(const char *dir, const char *name) const
{
    return mesh_dump_polygon(*this, dir, name, true);
}

} // namespace kbm
