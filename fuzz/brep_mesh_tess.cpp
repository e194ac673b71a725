/*
 * brep_mesh_tess.cpp: libFuzzer target for meshing stored B-reps.  The
 * first input byte is the selector: bit 0x80 picks the edit mode, its low
 * bits the tolerances (default, finer, coarse with a normal limit) and, in
 * edit mode, the base shape (box, cylinder, torus, sphere, a prism whose
 * side's seam runs along a crease).  Stored mode:
 * the rest is a B-rep body, read through the row's import slot and
 * tessellated through the row's slot and through the mesher.  Edit mode:
 * the rest is a list of 3-byte edits (index field, value) written into the
 * topology indexes of a sound B-rep, as a stored body may hold them,
 * before it is meshed.  A mesh the mesher calls solid must pass the
 * closedness check, with every index of the exported arrays in range;
 * faults show as sanitizer reports.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "../tests/brep_mesh/boundary_fixture.h"
#include "brep_mesh/mesher.h"
#include "fuzz_shapes.h"
#include "kg/trimesh.h"
#include "ku/malloc.h"
#include "virer/primitives/brep.h"

namespace {

const int kModeEdit = 0x80;
const size_t kMaxEdits = 32;

kon::ON_Brep *base_brep(int which)
{
    kon::ON_Brep *b = nullptr;
    switch (which % 5) {
    case 0:
        b = new kon::ON_Brep();
        kontest::build_box(*b, 1.0, 2.0, 3.0);
        return b;
    case 1:
        b = new kon::ON_Brep();
        kontest::build_cylinder(*b, 1.5, 4.0);
        return b;
    case 2: return kontest::build_torus(3.0, 1.0);
    case 3:
        b = new kon::ON_Brep();
        kontest::build_sphere(*b, kon::ON_3dPoint(1, 2, 3), 2.0);
        return b;
    default:
        b = new kon::ON_Brep();
        kbmtest::build_pinched_prism(*b, 0.5, 4.0);
        return b;
    }
}

/* Every topology index of b: the fields a stored body sets freely. */
std::vector<int *> index_fields(kon::ON_Brep &b)
{
    std::vector<int *> out;
    for (int i = 0; i < b.m_V.Count(); i++)
        for (int k = 0; k < b.m_V[i].m_ei.Count(); k++)
            out.push_back(&b.m_V[i].m_ei[k]);
    for (int i = 0; i < b.m_E.Count(); i++) {
        kon::ON_BrepEdge &e = b.m_E[i];
        out.push_back(&e.m_c3i);
        out.push_back(&e.m_vi[0]);
        out.push_back(&e.m_vi[1]);
        for (int k = 0; k < e.m_ti.Count(); k++)
            out.push_back(&e.m_ti[k]);
    }
    for (int i = 0; i < b.m_T.Count(); i++) {
        kon::ON_BrepTrim &t = b.m_T[i];
        out.push_back(&t.m_c2i);
        out.push_back(&t.m_ei);
        out.push_back(&t.m_li);
        out.push_back(&t.m_vi[0]);
        out.push_back(&t.m_vi[1]);
    }
    for (int i = 0; i < b.m_L.Count(); i++) {
        out.push_back(&b.m_L[i].m_fi);
        for (int k = 0; k < b.m_L[i].m_ti.Count(); k++)
            out.push_back(&b.m_L[i].m_ti[k]);
    }
    for (int i = 0; i < b.m_F.Count(); i++) {
        out.push_back(&b.m_F[i].m_si);
        for (int k = 0; k < b.m_F[i].m_li.Count(); k++)
            out.push_back(&b.m_F[i].m_li[k]);
    }
    return out;
}

void check_solid(kbm::brep_mesher_state *s)
{
    int *f = nullptr, *fn = nullptr, nf = 0, nv = 0, nfn = 0, nn = 0;
    double *v = nullptr, *n = nullptr;
    if (kbm::brep_mesher_export_mesh(&f, &nf, &v, &nv, &fn, &nfn, &n, &nn, s, 0, nullptr) != 0)
        abort();
    for (int k = 0; k < 3 * nf; k++)
        if (f[k] < 0 || f[k] >= nv || (fn && (fn[k] < 0 || fn[k] >= nn)))
            abort();
    if (kg_trimesh_check_solid(nv, nf, v, f, nullptr) != 0)
        abort();
    kbm::brep_mesher_free_mesh(f, v, fn, n);
}

void mesh(const kon::ON_Brep &b, int pick)
{
    if (b.m_F.Count() > 64 || b.m_E.Count() > 256)
        return;
    kbmtest::state_ptr s = pick == 1   ? kbmtest::make_state(b, 0.02, 1e-3, 0.3)
                           : pick == 2 ? kbmtest::make_state(b, 0.5, -1, 0.8)
                                       : kbmtest::make_state(b);
    if (kbm::brep_mesher_tessellate(s.get(), 0, nullptr) == kbm::MESH_SOLID)
        check_solid(s.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct fuzz_input fi;
    fuzz_quiet_log();
    if (!fuzz_split(&fi, data, size, 0))
        return 0;
    int pick = (fi.sel & 0x7f) % 3;
    if (fi.sel & kModeEdit) {
        kon::ON_Brep *b = base_brep((fi.sel & 0x7f) / 3);
        std::vector<int *> fields = index_fields(*b);
        const uint8_t *p = fi.ext.ext_buf;
        size_t n = (size_t)fi.ext.ext_nbytes;
        for (size_t k = 0; k + 3 <= n && k / 3 < kMaxEdits && !fields.empty(); k += 3)
            *fields[(size_t)(p[k] | p[k + 1] << 8) % fields.size()] = (int8_t)p[k + 2];
        mesh(*b, pick);
        delete b;
        return 0;
    }
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    if (fuzz_import(&in, &fi, ID_BREP, 5, NULL) == 0) {
        const struct rt_brep_internal *bip = (const struct rt_brep_internal *)in.idb_ptr;
        if (bip->brep && bip->brep->m_F.Count() <= 64 && bip->brep->m_E.Count() <= 256) {
            mesh(*bip->brep, pick);
            fuzz_tessellate(&in, ID_BREP, NULL);
        }
    }
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
