/*
 * prim_brep.cpp: libFuzzer target for the stored body of the B-rep row.
 * The first input byte chooses the mode and whether the next 128 bytes are
 * a placement matrix.  Raw mode: the rest is the body itself.  Edit mode:
 * the rest is a list of 4-byte edits (table, element, field, value) made
 * to one of three sound B-reps (a box, a sphere, a torus) before it is
 * written as a body, so the body's checksums hold and the reader meets
 * indexes, types and numbers no sound B-rep has.  Every record read is
 * described, boxed, listed through get, put back through adjust, exported
 * and read again.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "../tests/nurbs/brep_test_support.h"
#include "fuzz_shapes.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_nurbs_surface.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"

namespace {

const int kModeEdit = 0x80;
const int kMatrixBit = 0x40;
const size_t kMaxEdits = 64;

kon::ON_Brep *base_brep(int which)
{
    switch (which % 3) {
    case 0: {
        kon::ON_Brep *b = new kon::ON_Brep();
        kontest::build_box(*b, 1.0, 2.0, 3.0);
        return b;
    }
    case 1: {
        kon::ON_Brep *b = new kon::ON_Brep();
        kontest::build_sphere(*b, kon::ON_3dPoint(1, 2, 3), 2.0);
        return b;
    }
    default: return kontest::build_torus(3.0, 1.0);
    }
}

double odd_value(int v)
{
    switch (v & 7) {
    case 0: return NAN;
    case 1: return INFINITY;
    case 2: return -1e300;
    case 3: return 0.0;
    default: return (double)(int8_t)v / 8.0;
    }
}

template <class T> T *pick(kon::ON_ObjectArray<T> &a, int i)
{
    return a.Count() > 0 ? &a[i % a.Count()] : nullptr;
}

/* One edit: table t, element e, field f, value v. */
void edit(kon::ON_Brep &b, int t, int e, int f, int v)
{
    int iv = (int8_t)v;
    switch (t % 7) {
    case 0:
        if (kon::ON_BrepTrim *tr = pick(b.m_T, e)) {
            switch (f % 7) {
            case 0: tr->m_vi[f & 8 ? 1 : 0] = iv; break;
            case 1: tr->m_ei = iv; break;
            case 2: tr->m_c2i = iv; break;
            case 3: tr->m_li = iv; break;
            case 4: tr->m_type = (kon::ON_BrepTrim::TYPE)(v & 15); break;
            case 5: tr->m_iso = (kon::ON_BrepTrim::ISO)(v & 7); break;
            default: tr->m_bRev3d = !tr->m_bRev3d; break;
            }
        }
        break;
    case 1:
        if (kon::ON_BrepEdge *ed = pick(b.m_E, e)) {
            switch (f % 3) {
            case 0: ed->m_vi[f & 8 ? 1 : 0] = iv; break;
            case 1: ed->m_c3i = iv; break;
            default:
                if (ed->m_ti.Count() > 0)
                    ed->m_ti[(f >> 4) % ed->m_ti.Count()] = iv;
                else
                    ed->m_ti.Append(iv);
                break;
            }
        }
        break;
    case 2:
        if (kon::ON_BrepLoop *lp = pick(b.m_L, e)) {
            switch (f % 3) {
            case 0: lp->m_fi = iv; break;
            case 1: lp->m_type = (kon::ON_BrepLoop::TYPE)(v & 7); break;
            default:
                if (lp->m_ti.Count() > 0)
                    lp->m_ti[(f >> 4) % lp->m_ti.Count()] = iv;
                break;
            }
        }
        break;
    case 3:
        if (kon::ON_BrepFace *fc = pick(b.m_F, e)) {
            switch (f % 3) {
            case 0: fc->m_si = iv; break;
            case 1: fc->m_bRev = !fc->m_bRev; break;
            default:
                if (fc->m_li.Count() > 0)
                    fc->m_li[(f >> 4) % fc->m_li.Count()] = iv;
                else
                    fc->m_li.Append(iv);
                break;
            }
        }
        break;
    case 4:
        if (kon::ON_BrepVertex *vx = pick(b.m_V, e)) {
            if (f & 1)
                vx->point[(f >> 1) % 3] = odd_value(v);
            else if (vx->m_ei.Count() > 0)
                vx->m_ei[(f >> 4) % vx->m_ei.Count()] = iv;
        }
        break;
    case 5:
        if (b.m_S.Count() > 0) {
            kon::ON_NurbsSurface *ns = kon::ON_NurbsSurface::Cast(b.m_S[e % b.m_S.Count()]);
            if (ns && ns->CVCount() > 0) {
                int i = (f >> 2) % ns->CVCount(0), j = (v >> 3) % ns->CVCount(1);
                double *cv = ns->CV(i, j);
                if (cv)
                    cv[(f & 3) % ns->CVSize()] = odd_value(v);
            } else if (ns) {
                ns->SetKnot(f & 1, (f >> 1) % 4, odd_value(v));
            }
        }
        break;
    default:
        /* Surface and curve table entries dropped (null or shortened). */
        if ((f & 1) && b.m_S.Count() > 0) {
            int k = e % b.m_S.Count();
            delete b.m_S[k];
            b.m_S[k] = nullptr;
        } else if (b.m_C2.Count() > 0) {
            int k = e % b.m_C2.Count();
            delete b.m_C2[k];
            b.m_C2[k] = nullptr;
        }
        break;
    }
}

/* The body of the edited base B-rep, written through the export slot. */
bool edited_body(const uint8_t *p, size_t n, int which, struct ku_external *out)
{
    kon::ON_Brep *b = base_brep(which);
    if (!b)
        return false;
    for (size_t k = 0; k + 4 <= n && k / 4 < kMaxEdits; k += 4)
        edit(*b, p[k], p[k + 1], p[k + 2], p[k + 3]);
    b->RelinkElements();
    struct rt_brep_internal rec = { RT_BREP_INTERNAL_MAGIC, b };
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    in.idb_major_type = 1;
    in.idb_type = ID_BREP;
    in.idb_meth = &OBJ[ID_BREP];
    in.idb_ptr = &rec;
    int rc = rt_brep_export5(out, &in, 1.0, NULL, NULL);
    delete b;
    return rc == 0;
}

void use(struct rt_db_internal *ip)
{
    const struct rt_functab *ftp = &OBJ[ID_BREP];
    struct ku_vls s = KU_VLS_INIT_ZERO;
    point_t lo, hi;

    ftp->ft_describe(&s, ip, 1, 1.0);
    ftp->ft_bbox(ip, &lo, &hi, NULL);
    ku_vls_trunc(&s, 0);
    if (ftp->ft_get(&s, ip, NULL) == 0) {
        std::string text = ku_vls_addr(&s);
        size_t q = text.find('"');
        std::string b64 = q == std::string::npos ? std::string() : text.substr(q + 1);
        const char *argv[] = { b64.c_str() };
        ku_vls_trunc(&s, 0);
        ftp->ft_adjust(&s, ip, 1, argv);
    }
    ku_vls_free(&s);
    fuzz_round_trip(ip, ID_BREP, 5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct fuzz_input fi;
    struct rt_db_internal in;

    fuzz_quiet_log();
    if (!fuzz_split(&fi, data, size, kMatrixBit))
        return 0;
    struct ku_external edited = KU_EXTERNAL_INIT_ZERO;
    KU_EXTERNAL_INIT(&edited);
    if (fi.sel & kModeEdit) {
        if (!edited_body(fi.ext.ext_buf, (size_t)fi.ext.ext_nbytes, fi.sel, &edited))
            return 0;
        fi.ext.ext_buf = edited.ext_buf;
        fi.ext.ext_nbytes = edited.ext_nbytes;
    }
    rt_db_internal_init(&in);
    if (fuzz_import(&in, &fi, ID_BREP, 5, NULL) == 0)
        use(&in);
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    ku_free_external(&edited);
    return 0;
}
