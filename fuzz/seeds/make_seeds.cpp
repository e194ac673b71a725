/*
 * make_seeds.cpp: writes the seed inputs that the library makes itself,
 * so that the whole-file fuzz targets start from sound files rather than
 * from bytes that never pass a header:
 *   nurbs_3dm_read/  one stored B-rep body per shape the B-rep slots
 *                    convert, plus models holding one curve or surface of
 *                    each stored class and a face trimmed by a hole;
 *   prim_submodel/   submodel bodies of both versions (selector byte
 *                    first: odd for version 4);
 *   db_import/       the version 4 and version 5 databases holding every
 *                    shape the version can store (selector byte 0: as is);
 *   db_open/         the same databases as bare files.
 *   fuzz_make_seeds CORPUS-DIR    (fuzz/run.sh seeds runs it)
 * A B-rep body's header carries the time it was written, so writing the
 * seeds again changes those bytes (and their checksums) alone.
 *
 * Invariant: every shape is built afresh for each use (the writers take
 * their record over), from values no conversion refuses; a seed that the
 * library cannot write is a failure of this program, not a missing file.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "../../tests/nurbs/archive_test_support.h"
#include "../../tests/virer/primitives/ars_test_util.h"
#include "../../tests/virer/primitives/extrude_test_util.h"
#include "../../tests/virer/primitives/pipe_test_util.h"
#include "../../tests/virer/primitives/revolve_test_util.h"
#include "kg/tess_tol.h"
#include "kn/tol.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "nurbs/kon_arc_curve.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_circle.h"
#include "nurbs/kon_line_curve.h"
#include "nurbs/kon_nurbs_curve.h"
#include "nurbs/kon_nurbs_surface.h"
#include "nurbs/kon_plane_surface.h"
#include "nurbs/kon_poly_curve.h"
#include "nurbs/kon_polyline_curve.h"
#include "nurbs/kon_rev_surface.h"
#include "nurbs/kon_sum_surface.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/arb8.h"
#include "virer/primitives/arbn.h"
#include "virer/primitives/bot.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/cline.h"
#include "virer/primitives/ehy.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/epa.h"
#include "virer/primitives/eto.h"
#include "virer/primitives/half.h"
#include "virer/primitives/hyp.h"
#include "virer/primitives/part.h"
#include "virer/primitives/rhc.h"
#include "virer/primitives/rpc.h"
#include "virer/primitives/submodel.h"
#include "virer/primitives/superell.h"
#include "virer/primitives/tgc.h"
#include "virer/primitives/tor.h"
#include "virer/wdb.h"
#include "voziva/nmg.h"
#include "zovavo/wdb.h"

namespace {

// Set once by main before the first seed. save() opens files with fopen, which makes no
// directories, so the four subdirectories must already exist below it.
std::string g_dir;
// Set by fail() and never cleared; main returns it, so one bad seed fails the run while the
// remaining seeds are still written.
int g_failed = 0;

void fail(const std::string &what)
{
    fprintf(stderr, "fuzz_make_seeds: %s\n", what.c_str());
    g_failed = 1;
}

void save(const std::string &rel, const void *p, size_t n)
{
    std::string path = g_dir + "/" + rel;
    FILE *fp = fopen(path.c_str(), "wb");
    // A short write counts as a failure like a file that does not open. For n = 0 both sides are 0
    // and an empty file is accepted.
    if (!fp || fwrite(p, 1, n, fp) != n) {
        fail("cannot write " + path);
        if (fp)
            fclose(fp);
        return;
    }
    fclose(fp);
    printf("%8zu %s\n", n, rel.c_str());
}

void save(const std::string &rel, const std::vector<unsigned char> &b)
{
    save(rel, b.data(), b.size());
}

// Copies a record built on the stack into ku_malloc memory, which a writer can take over and free.
// The copy is bytewise, so it suits only records that own no further memory; arbn(), bot() and
// submodel() allocate theirs directly instead.
template <typename T> void *flat(const T &rec)
{
    void *p = ku_malloc(sizeof(T), "seed record");
    memcpy(p, &rec, sizeof(T));
    return p;
}

// Semi-axes along x, y and z around (1, 2, 3). Equal lengths, as in ell(3, 3, 3), give the sphere.
void *ell(double ax, double bx, double cx)
{
    struct rt_ell_internal e;
    e.magic = RT_ELL_INTERNAL_MAGIC;
    KN_VSET(e.v, 1, 2, 3);
    KN_VSET(e.a, ax, 0, 0);
    KN_VSET(e.b, 0, bx, 0);
    KN_VSET(e.c, 0, 0, cx);
    return flat(e);
}

// cs and ds scale the base axes a and b into the top axes c and d. With 0.5 and 1.5 the 3 by 2
// base becomes a top with c 1.5 long and d 3 long; with 1 and 1 the top equals the base.
void *tgc(double cs, double ds)
{
    struct rt_tgc_internal t;
    t.magic = RT_TGC_INTERNAL_MAGIC;
    KN_VSET(t.v, 0, 0, 0);
    KN_VSET(t.h, 0, 0, 6);
    KN_VSET(t.a, 3, 0, 0);
    KN_VSET(t.b, 0, 2, 0);
    KN_VSCALE(t.c, t.a, cs);
    KN_VSCALE(t.d, t.b, ds);
    return flat(t);
}

void *tor()
{
    struct rt_tor_internal r;
    memset(&r, 0, sizeof(r));
    r.magic = RT_TOR_INTERNAL_MAGIC;
    KN_VSET(r.v, 0, 0, 0);
    KN_VSET(r.h, 0, 0, 1);
    KN_VSET(r.a, 5, 0, 0);
    KN_VSET(r.b, 0, 5, 0);
    // These repeat the lengths of a and b, both 5, and must be changed together with them.
    r.r_a = r.r_b = 5;
    r.r_h = 1;
    return flat(r);
}

// Corners 0 to 3 go round the bottom at z = 0 and 4 to 7 round the top at z = 4, each top corner
// above its bottom one. The wedge merges 4 with 5 and 6 with 7, leaving six distinct points.
void *arb8(bool wedge)
{
    struct rt_arb_internal a;
    a.magic = RT_ARB_INTERNAL_MAGIC;
    const double box[8][3] = { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 3, 0 }, { 0, 3, 0 },
                               { 0, 0, 4 }, { 2, 0, 4 }, { 2, 3, 4 }, { 0, 3, 4 } };
    memcpy(a.pt, box, sizeof(a.pt));
    if (wedge) { /* the top edge shared: an arb6 */
        KN_VSET(a.pt[4], 1, 0, 4);
        KN_VSET(a.pt[5], 1, 0, 4);
        KN_VSET(a.pt[6], 1, 3, 4);
        KN_VSET(a.pt[7], 1, 3, 4);
    }
    return flat(a);
}

void *eto()
{
    struct rt_eto_internal t;
    memset(&t, 0, sizeof(t));
    t.magic = RT_ETO_INTERNAL_MAGIC;
    KN_VSET(t.n, 0, 0, 1);
    // Tilted 45 degrees from n and about 1.41 long, which is more than rd.
    KN_VSET(t.c, 1, 0, 1);
    t.r = 6;
    t.rd = 0.8;
    return flat(t);
}

void *rpc()
{
    struct rt_rpc_internal r;
    r.magic = RT_RPC_INTERNAL_MAGIC;
    KN_VSET(r.V, 0, 0, 0);
    KN_VSET(r.H, 0, 0, 4);
    KN_VSET(r.B, 0, 3, 0);
    r.r = 2;
    return flat(r);
}

void *rhc()
{
    struct rt_rhc_internal r;
    r.magic = RT_RHC_INTERNAL_MAGIC;
    KN_VSET(r.V, 0, 0, 0);
    KN_VSET(r.H, 0, 0, 4);
    KN_VSET(r.B, 0, 3, 0);
    r.r = 2;
    r.c = 1;
    return flat(r);
}

// Au is a unit vector at right angles to H, and r_1 is the larger of the two radii; ehy() keeps to
// the same arrangement.
void *epa()
{
    struct rt_epa_internal e;
    e.magic = RT_EPA_INTERNAL_MAGIC;
    KN_VSET(e.V, 0, 0, 0);
    KN_VSET(e.H, 0, 0, 5);
    KN_VSET(e.Au, 1, 0, 0);
    e.r_1 = 3;
    e.r_2 = 2;
    return flat(e);
}

void *ehy()
{
    struct rt_ehy_internal e;
    e.magic = RT_EHY_INTERNAL_MAGIC;
    KN_VSET(e.V, 0, 0, 0);
    KN_VSET(e.H, 0, 0, 5);
    KN_VSET(e.Au, 1, 0, 0);
    e.r_1 = 3;
    e.r_2 = 2;
    e.c = 1;
    return flat(e);
}

void *hyp()
{
    struct rt_hyp_internal h;
    h.magic = RT_HYP_INTERNAL_MAGIC;
    KN_VSET(h.V, 0, 0, 0);
    KN_VSET(h.H, 0, 0, 6);
    KN_VSET(h.A, 3, 0, 0);
    h.b = 2;
    h.bnr = 0.5;
    return flat(h);
}

// The type is stored as passed, not worked out from the radii, so callers must keep the two in
// step: 2 and 1 with the cone, 2 and 2 with the sphere. The vertex stays at the origin from the
// memset.
void *part(double vrad, double hrad, int type)
{
    struct rt_part_internal q;
    memset(&q, 0, sizeof(q));
    q.magic = RT_PART_INTERNAL_MAGIC;
    KN_VSET(q.part_H, 0, 0, 5);
    q.part_vrad = vrad;
    q.part_hrad = hrad;
    q.part_type = type;
    return flat(q);
}

void *superell()
{
    struct rt_superell_internal e;
    e.magic = RT_SUPERELL_INTERNAL_MAGIC;
    KN_VSET(e.v, 0, 0, 0);
    KN_VSET(e.a, 4, 0, 0);
    KN_VSET(e.b, 0, 3, 0);
    KN_VSET(e.c, 0, 0, 2);
    // With both exponents 1 the surface is the ordinary ellipsoid of semi-axes 4, 3 and 2.
    e.n = e.e = 1;
    return flat(e);
}

void *half()
{
    struct rt_half_internal h;
    h.magic = RT_HALF_INTERNAL_MAGIC;
    // The plane z = 2: a unit normal, then the distance along it.
    KN_HSET(h.eqn, 0, 0, 1, 2);
    return flat(h);
}

void *cline()
{
    struct rt_cline_internal c;
    c.magic = RT_CLINE_INTERNAL_MAGIC;
    KN_VSET(c.v, 0, 0, 0);
    KN_VSET(c.h, 0, 0, 8);
    c.radius = 2;
    c.thickness = 0.5;
    return flat(c);
}

void *arbn()
{
    /* a unit cube from six planes */
    struct rt_arbn_internal *a = (struct rt_arbn_internal *)ku_calloc(1, sizeof(*a), "seed arbn");
    a->magic = RT_ARBN_INTERNAL_MAGIC;
    a->neqn = 6;
    a->eqn = (plane_t *)ku_calloc(6, sizeof(plane_t), "seed arbn planes");
    // Each axis gets two planes with outward normals. For k = 1, row 2 bounds y <= 1 and row 3
    // bounds -y <= 0; the coefficients not set here are zero from the calloc.
    for (int k = 0; k < 3; k++) {
        a->eqn[2 * k][k] = 1;
        a->eqn[2 * k][3] = 1;
        a->eqn[2 * k + 1][k] = -1;
        a->eqn[2 * k + 1][3] = 0;
    }
    return a;
}

void *bot()
{
    static const double v[] = { 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0,
                                0, 0, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2 };
    // Two triangles per side of the cube, wound counterclockwise seen from outside to match
    // RT_BOT_CCW. The first, 0 2 1, lies in the bottom and its normal points down.
    static const int f[] = { 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                             1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7 };
    struct rt_bot_internal *b = (struct rt_bot_internal *)ku_calloc(1, sizeof(*b), "seed bot");
    b->magic = RT_BOT_INTERNAL_MAGIC;
    b->mode = RT_BOT_SOLID;
    b->orientation = RT_BOT_CCW;
    b->num_vertices = 8;
    // The arrays are copied out of the static tables because the record owns them and they are
    // freed along with it.
    b->vertices = (fastf_t *)ku_malloc(sizeof v, "seed bot vertices");
    memcpy(b->vertices, v, sizeof v);
    b->num_faces = 12;
    b->faces = (int *)ku_malloc(sizeof f, "seed bot faces");
    memcpy(b->faces, f, sizeof f);
    return b;
}

/* The cube mesh made into a non-manifold model by the mesh's own
   tessellation. */
void *nmg()
{
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_BOT;
    in.idb_meth = &OBJ[ID_BOT];
    in.idb_ptr = bot();
    struct model *m = nmg_mm();
    struct nmgregion *r = NULL;
    struct kg_tess_tol ttol;
    memset(&ttol, 0, sizeof(ttol));
    ttol.magic = KG_TESS_TOL_MAGIC;
    ttol.rel = 0.01;
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    // A failure is only recorded here: m is returned either way, so the caller still gets a
    // record.
    if (OBJ[ID_BOT].ft_tessellate(&r, m, &in, &ttol, &tol) < 0)
        fail("the cube mesh does not tessellate");
    // Frees the mesh alone; the model was made separately by nmg_mm and goes to the caller as the
    // new record.
    rt_db_free_internal(&in);
    return m;
}

/* A square with a circular hole: capped, a face trimmed by a hole. */
rt_sketch_internal *ring_sketch()
{
    // Points 0 to 3 are the square's corners, joined in a ring by (i + 1) % 4, so the last line
    // runs from 3 back to 0. Points 4 and 5 serve the arc: it starts at (3, 2), and its negative
    // radius marks a full circle around (2, 2), here of radius 1.
    rt_sketch_internal *sp =
        sk::make({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 3, 2 }, { 2, 2 } });
    for (int i = 0; i < 4; i++)
        sk::line(sp, i, (i + 1) % 4);
    sk::arc(sp, 4, 5, -1.0, 0, 0);
    return sp;
}

/* A profile of a line, an arc, a Bezier span and a NURBS span. */
rt_sketch_internal *mixed_sketch()
{
    // The spans share end points and close the profile: 0 to 1, 1 to 2, 2 to 4 by way of 3, then 4
    // to 0 by way of 5. The last one has order 2 and three control points, hence 3 + 2 = 5 knots.
    rt_sketch_internal *sp =
        sk::make({ { 1, 0 }, { 3, 0 }, { 3, 2 }, { 2, 3 }, { 1, 3 }, { 1, 1.5 } });
    sk::line(sp, 0, 1);
    sk::arc(sp, 1, 2, 1.0, 1, 0);
    sk::bez(sp, { 2, 3, 4 });
    sk::nurb(sp, 2, { 0, 0, 1, 2, 2 }, { 4, 5, 0 });
    return sp;
}

// The sketch is passed in directly and also named "sk", the name under which shapes() lists the
// same ring sketch.
void *extrude()
{
    static const double V[3] = { 0, 0, 0 }, h[3] = { 0, 0, 3 };
    return ex::make(ring_sketch(), V, h, nullptr, nullptr, "sk");
}

// ang is in radians: shapes() asks for a full turn, 2 pi, and a quarter turn, pi / 2.
void *revolve(double ang)
{
    return rev::make(rev::tube(), ang, "sk");
}

// Three legs of length 10 along x, then y, then z, so both inner points are right-angle bends
// lying in different planes.
void *pipe()
{
    return pipe_rec({ { 0, 0, 0, 1, 2, 3 },
                      { 10, 0, 0, 1, 2, 3 },
                      { 10, 10, 0, 1, 2, 3 },
                      { 10, 10, 10, 1, 2, 3 } });
}

// An empty file means that treetop is looked up in the database holding the submodel. The strings
// live inside the record, so it is built in place on the heap.
void *submodel(const char *file, const char *treetop, int meth)
{
    struct rt_submodel_internal *s =
        (struct rt_submodel_internal *)ku_calloc(1, sizeof(*s), "seed submodel");
    s->magic = RT_SUBMODEL_INTERNAL_MAGIC;
    ku_vls_init(&s->file);
    ku_vls_strcpy(&s->file, file);
    ku_vls_init(&s->treetop);
    ku_vls_strcpy(&s->treetop, treetop);
    s->meth = meth;
    KN_MAT_IDN(s->placement);
    return s;
}

// One entry of the seed table. The name serves both as the object's name in the databases and as
// the ending of its B-rep file name, so it must be unique.
struct Shape {
    const char *name;
    int id;
    // A builder and not a finished record, since a record is used up by the writer it goes to;
    // each call gives a fresh one.
    std::function<void *()> make;
};

// The table that both the B-rep seeds and the databases walk, built on first use. Its order is the
// order of storing, with "sk" ahead of the extrusion and revolutions that refer to it.
// write_database() also uses "sph", "tor", "box" and "rcc" by name, so renaming those entries
// breaks its regions and combination.
const std::vector<Shape> &shapes()
{
    static const std::vector<Shape> all = {
        { "sph", ID_SPH, [] { return ell(3, 3, 3); } },
        { "ell", ID_ELL, [] { return ell(4, 2, 1); } },
        { "tor", ID_TOR, tor },
        { "rcc", ID_TGC, [] { return tgc(1, 1); } },
        { "tgc", ID_TGC, [] { return tgc(0.5, 1.5); } },
        { "rec", ID_REC, [] { return tgc(1, 1); } },
        { "box", ID_ARB8, [] { return arb8(false); } },
        { "wedge", ID_ARB8, [] { return arb8(true); } },
        { "eto", ID_ETO, eto },
        { "rpc", ID_RPC, rpc },
        { "rhc", ID_RHC, rhc },
        { "epa", ID_EPA, epa },
        { "ehy", ID_EHY, ehy },
        { "hyp", ID_HYP, hyp },
        { "part_cone", ID_PARTICLE, [] { return part(2, 1, PART_TYPE_CONE); } },
        { "part_sph", ID_PARTICLE, [] { return part(2, 2, PART_TYPE_SPHERE); } },
        { "superell", ID_SUPERELL, superell },
        { "half", ID_HALF, half },
        { "cline", ID_CLINE, cline },
        { "arbn", ID_ARBN, arbn },
        { "ars", ID_ARS, [] { return ars_bipyramid(); } },
        { "bot", ID_BOT, bot },
        { "nmg", ID_NMG, nmg },
        { "pipe", ID_PIPE, pipe },
        { "sk", ID_SKETCH, ring_sketch },
        { "sketch_mixed", ID_SKETCH, mixed_sketch },
        { "extrude", ID_EXTRUDE, extrude },
        { "revolve_full", ID_REVOLVE, [] { return revolve(2 * M_PI); } },
        { "revolve_part", ID_REVOLVE, [] { return revolve(M_PI / 2); } },
    };
    return all;
}

// Points ip at rec without copying it. Freeing ip afterwards frees rec too, so that is right only
// for heap records; body_of() passes one from its stack and leaves ip unfreed.
void wrap(struct rt_db_internal *ip, int id, void *rec)
{
    rt_db_internal_init(ip);
    ip->idb_major_type = 1;
    ip->idb_type = id;
    ip->idb_meth = &OBJ[id];
    ip->idb_ptr = rec;
}

// Copies the bytes, so the caller can release e straight away.
std::vector<unsigned char> bytes_of(const struct ku_external &e)
{
    return std::vector<unsigned char>(e.ext_buf, e.ext_buf + e.ext_nbytes);
}

/* The stored body of b, as the B-rep row writes it (b stays the caller's). */
bool body_of(kon::ON_Brep *b, std::vector<unsigned char> &out)
{
    // A stack record that merely points at b. Releasing in with rt_db_free_internal would try to
    // free both, so it is left alone.
    struct rt_brep_internal rec = { RT_BREP_INTERNAL_MAGIC, b };
    struct rt_db_internal in;
    wrap(&in, ID_BREP, &rec);
    struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
    if (OBJ[ID_BREP].ft_export5(&ext, &in, 1.0, NULL, NULL) != 0)
        return false;
    out = bytes_of(ext);
    ku_free_external(&ext);
    return true;
}

/* One B-rep body per shape the row converts. */
void brep_seeds()
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    for (const Shape &s : shapes()) {
        // Rows without a converter are skipped silently; the half-space is left out by its id
        // whatever its row offers.
        if (!OBJ[s.id].ft_brep || s.id == ID_HALF)
            continue;
        struct rt_db_internal in;
        wrap(&in, s.id, s.make());
        kon::ON_Brep *b = kon::ON_Brep::New();
        // ft_brep takes the address of the pointer and could change it. Giving it bp keeps b for
        // the face count, the writing and the delete.
        kon::ON_Brep *bp = b;
        OBJ[s.id].ft_brep(&bp, &in, &tol);
        std::vector<unsigned char> body;
        // Success is judged by the result, not by a return code: a cleared pointer or a B-rep
        // without faces is a failed seed.
        if (!bp || b->m_F.Count() == 0)
            fail(std::string("no B-rep from ") + s.name);
        else if (!body_of(b, body))
            fail(std::string("cannot write the B-rep of ") + s.name);
        else
            save(std::string("nurbs_3dm_read/brep_") + s.name, body);
        delete b;
        rt_db_free_internal(&in);
    }
}

/* A plane face trimmed by an outer square and a circular hole. */
kon::ON_Brep *holed_plate()
{
    using namespace kon;
    ON_Brep *b = ON_Brep::New();
    ON_PlaneSurface *ps = new ON_PlaneSurface(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)));
    // The last argument sets the parameter domain along with the extents, so parameters also run
    // from 0 to 4 and match distances on the plane.
    ps->SetExtents(0, ON_Interval(0, 4), true);
    ps->SetExtents(1, ON_Interval(0, 4), true);
    int si = b->AddSurface(ps);
    ON_BrepFace &f = b->NewFace(si);
    ON_3dPointArray sq;
    // The first corner is repeated as the fifth, so the line for k = 3 runs from (0, 4) back to
    // (0, 0) and closes the loop.
    const double c[5][2] = { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } };
    for (auto &p : c)
        sq.Append(ON_3dPoint(p[0], p[1], 0));
    ON_SimpleArray<ON_Curve *> outer;
    for (int k = 0; k < 4; k++)
        outer.Append(new ON_LineCurve(sq[k], sq[k + 1]));
    ON_SimpleArray<ON_Curve *> hole;
    // The normal points down, so the hole runs the opposite way round to the outer square. With
    // radius 1 about (2, 2) it stays clear of the square's edges.
    ON_Circle circle(ON_Plane(ON_3dPoint(2, 2, 0), ON_3dVector(0, 0, -1)), 1.0);
    hole.Append(new ON_ArcCurve(circle));
    // The outer loop goes in first, and the hole is tried only if that worked. The final true asks
    // for copies of the curves, which is why the originals are deleted below in either case.
    bool ok = b->NewPlanarFaceLoop(f.m_face_index, ON_BrepLoop::outer, outer, true) &&
              b->NewPlanarFaceLoop(f.m_face_index, ON_BrepLoop::inner, hole, true);
    for (int k = 0; k < outer.Count(); k++)
        delete outer[k];
    delete hole[0];
    if (!ok)
        fail("the holed plate does not build");
    return b;
}

// A rational circle of radius 2 around (1, 2, 3); the caller must delete it.
kon::ON_NurbsCurve *circle_curve()
{
    kon::ON_NurbsCurve *nc = kon::ON_NurbsCurve::New();
    kon::ON_Circle(kon::ON_3dPoint(1, 2, 3), 2.0).GetNurbForm(*nc);
    return nc;
}

/* Models of one object of each stored curve and surface class. */
void object_seeds()
{
    using namespace kon;
    kon::ON_Brep *plate = holed_plate();
    std::vector<unsigned char> body;
    if (body_of(plate, body))
        save("nurbs_3dm_read/brep_holed_plate", body);
    else
        fail("cannot write the holed plate");
    delete plate;

    // Owns the objects as plain pointers until the loop at the end, which writes each one and then
    // deletes it.
    std::vector<std::pair<const char *, ON_Object *>> objects;
    objects.push_back({ "curve_nurbs", circle_curve() });
    objects.push_back({ "curve_line", new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3)) });
    objects.push_back({ "curve_arc", new ON_ArcCurve(ON_Arc(ON_3dPoint(0, 0, 0), 2.0, 1.5)) });
    ON_3dPointArray zig;
    // The y value alternates between 0 and 1, giving (0,0), (1,1), (2,0), (3,1), (4,0).
    for (int k = 0; k < 5; k++)
        zig.Append(ON_3dPoint(k, k % 2, 0));
    objects.push_back({ "curve_polyline", new ON_PolylineCurve(zig) });
    ON_PolyCurve *pc = new ON_PolyCurve();
    // The line ends at (2, 0, 0), exactly where the arc begins, so the joined curve has no gap.
    pc->Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0)));
    pc->Append(
        new ON_ArcCurve(ON_Arc(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 0), ON_3dPoint(2, 2, 0))));
    objects.push_back({ "curve_poly", pc });
    // Three dimensions, rational, orders 3 and 2, with 3 by 2 control points.
    ON_NurbsSurface *ns = ON_NurbsSurface::New(3, true, 3, 2, 3, 2);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 2; j++) {
            // Control points are given in homogeneous form, so the coordinates are multiplied by
            // the weight first. For i = 1, j = 1 the stored value is (0.5, 1, 0.5, 0.5), which
            // stands for the point (1, 2, 1).
            double w = i == 1 ? 0.5 : 1.0;
            ns->SetCV(i, j, ON_4dPoint(w * i, w * j * 2, w * (i == 1 ? 1 : 0), w));
        }
    }
    // This library keeps order + count - 2 knots per direction: 3 + 3 - 2 = 4 here and 2 + 2 - 2 =
    // 2 in the other, without the extra end knots other conventions add.
    const double k0[] = { 0, 0, 1, 1 };
    for (int k = 0; k < 4; k++)
        ns->SetKnot(0, k, k0[k]);
    ns->SetKnot(1, 0, 0);
    ns->SetKnot(1, 1, 1);
    objects.push_back({ "surface_nurbs", ns });
    ON_PlaneSurface *ps = new ON_PlaneSurface(ON_Plane(ON_3dPoint(1, 1, 1), ON_3dVector(0, 1, 1)));
    ps->SetExtents(0, ON_Interval(-1, 2), true);
    ps->SetExtents(1, ON_Interval(0, 3), true);
    objects.push_back({ "surface_plane", ps });
    ON_RevSurface *rs = ON_RevSurface::New();
    // A slanted line turned about the z axis, its distance from the axis growing from 2 to 3 over
    // a height of 4. The surface owns the curve, so it has to come from new.
    rs->m_curve = new ON_LineCurve(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 0, 4));
    rs->m_axis = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1));
    objects.push_back({ "surface_rev", rs });
    ON_SumSurface *ss = new ON_SumSurface();
    ON_NurbsCurve *sweep = circle_curve();
    // Create makes its own copies of both curves, so the temporary line and sweep can go at once.
    ss->Create(ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 0, 0)), *sweep);
    delete sweep;
    objects.push_back({ "surface_sum", ss });

    for (auto &o : objects) {
        std::vector<unsigned char> b = kontest::write_body(*o.second);
        if (b.empty())
            fail(std::string("cannot write ") + o.first);
        else
            save(std::string("nurbs_3dm_read/") + o.first, b);
        delete o.second;
    }
}

/* Submodel bodies: the selector byte, then the body. */
void submodel_seeds()
{
    // An empty file name refers to the database the submodel sits in. The last case names an
    // object that the target's database lacks, to reach the path where loading fails.
    struct {
        const char *name, *file, *treetop;
        int meth;
    } cases[] = {
        { "own_r", "", "r", 0 },
        { "own_r_meth1", "", "r", 1 },
        { "file_all", "other.g", "all.g", 1 },
        { "own_missing", "", "no_such_object", 0 },
    };
    for (auto &c : cases) {
        for (int version = 4; version <= 5; version++) {
            struct rt_db_internal in;
            wrap(&in, ID_SUBMODEL, submodel(c.file, c.treetop, c.meth));
            struct ku_external ext = KU_EXTERNAL_INIT_ZERO;
            int rc = version == 5 ? OBJ[ID_SUBMODEL].ft_export5(&ext, &in, 1.0, NULL, NULL)
                                  : OBJ[ID_SUBMODEL].ft_export4(&ext, &in, 1.0, NULL, NULL);
            // Released before rc is looked at, so the record is freed on the failing path too.
            rt_db_free_internal(&in);
            if (rc != 0) {
                fail(std::string("cannot export the submodel ") + c.name);
                continue;
            }
            // The selector byte that the submodel target reads: bit 0 set means version 4, so 1
            // goes before a version 4 body and 0 before a version 5 one.
            std::vector<unsigned char> b(1, version == 4 ? 1 : 0);
            b.insert(b.end(), ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
            ku_free_external(&ext);
            save(std::string("prim_submodel/") + c.name + (version == 4 ? "_v4" : "_v5"), b);
        }
    }
}

/* A database of the version with every shape it stores, a submodel, a
   region of each solid kind and a combination of all three operators. */
bool write_database(const std::string &path, int version)
{
    // Clears away any file already at this path, so that creation starts from nothing.
    unlink(path.c_str());
    struct db_i *dbip = db_create(path.c_str(), version);
    if (!dbip)
        return false;
    struct rt_wdb *w = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
    if (!w) {
        // Until wdb_dbopen succeeds the database has to be closed directly; after that
        // wdb_close(w) does the closing.
        db_close(dbip);
        return false;
    }
    bool ok = true;
    std::vector<std::string> stored;
    for (const Shape &s : shapes()) {
        // A shape without a version 4 writer is left out of that database, which is not an error.
        if (version == 4 && !OBJ[s.id].ft_export4)
            continue;
        // The fresh record passes to wdb_export, so nothing is freed here. After a failure the
        // loop goes on, so one run names every shape that cannot be stored.
        if (wdb_export(w, s.name, s.make(), s.id, 1.0) != 0) {
            fail(std::string("cannot store ") + s.name + " in version " + std::to_string(version));
            ok = false;
            continue;
        }
        stored.push_back(s.name);
    }
    // The submodel refers to r_sph, which is stored only on the next line; the record holds just
    // the name, so the order does no harm.
    if (wdb_export(w, "sub", submodel("", "r_sph", 0), ID_SUBMODEL, 1.0) != 0)
        ok = false;
    // The call stands to the left of && so that it runs even when ok is already false.
    ok = mk_region1(w, "r_sph", "sph", "plastic", "sh=4", NULL) == 0 && ok;
    const unsigned char rgb[3] = { 200, 40, 10 };
    ok = mk_region1(w, "r_tor", "tor", NULL, NULL, rgb) == 0 && ok;
    struct ku_list members;
    ku_list_init(&members);
    // Builds box, intersected with sph, minus rcc. The matrix goes with rcc alone and moves it by
    // 1 along x, element 3 being the x translation.
    mk_addmember("box", &members, NULL, 'u');
    mk_addmember("sph", &members, NULL, '+');
    fastf_t mat[16];
    KN_MAT_IDN(mat);
    mat[3] = 1;
    mk_addmember("rcc", &members, mat, '-');
    ok = mk_comb(w, "all", &members, 0, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0, 0) == 0 && ok;
    wdb_close(w);
    return ok;
}

// Gives an empty vector when the file cannot be opened, the same result as for an empty file.
std::vector<unsigned char> read_file(const std::string &path)
{
    std::vector<unsigned char> b;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return b;
    unsigned char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        b.insert(b.end(), buf, buf + n);
    fclose(fp);
    return b;
}

void database_seeds()
{
    for (int version = 4; version <= 5; version++) {
        // The process id keeps two runs on the same corpus directory from writing over each
        // other's scratch database.
        std::string tmp = g_dir + "/.seed_db_" + std::to_string(getpid()) + ".g";
        if (!write_database(tmp, version)) {
            fail("cannot write the version " + std::to_string(version) + " database");
            unlink(tmp.c_str());
            continue;
        }
        // The whole file is held in memory before it is removed; both seeds below come from these
        // bytes.
        std::vector<unsigned char> file = read_file(tmp);
        unlink(tmp.c_str());
        std::string name = "lib_v" + std::to_string(version) + "_shapes";
        save("db_open/" + name, file);
        /* db_import reads at most 64 KiB, behind selector byte 0 (as is) */
        if (file.size() + 1 > 65536)
            fail(name + " is too large for the import target");
        // Added only after the bare file has been saved for db_open, which takes no selector. The
        // byte counts towards the limit, so the largest file accepted is 65535 bytes.
        file.insert(file.begin(), 0);
        save("db_import/" + name, file);
    }
}

// A log hook that drops the library's messages. fail() prints to stderr itself, so this program's
// own errors still show.
int quiet(void *, const char *)
{
    return 0;
}

} // namespace

// Exits with 2 for wrong usage, 1 if any seed failed and 0 otherwise. The four groups of seeds do
// not depend on each other, and a failure in one does not stop the next.
int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_make_seeds CORPUS-DIR\n");
        return 2;
    }
    g_dir = argv[1];
    ku_log_add_hook(quiet, NULL);
    brep_seeds();
    object_seeds();
    submodel_seeds();
    database_seeds();
    return g_failed;
}
