/*
 * prim_brep_plot.cpp: fuzz target for B-rep bodies as they reach the
 * wireframe and selection slots: the input is read as the B-rep row's
 * fuzz target reads it (fuzz_brep_edit.h: a selector byte, an optional
 * placement matrix, then a stored body or edits of a sound B-rep).  A record read is
 * drawn by the plain plot and by the adaptive plot at two spacings (the
 * lists' chunks recycled), picked by rays along the axes through its
 * box, and the first pick moved there and back.  Any fault, leak or
 * endless loop is reported by the sanitizers or the fuzzer's timeout.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <initializer_list>

#include "fuzz_brep_edit.h"
#include "fuzz_shapes.h"
#include "kn/tol.h"
#include "ku/list.h"
#include "ku/external.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "nurbs/kon_brep.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep_plot.h"
#include "virer/primitives/brep_select.h"
#include "virer/view_info.h"

static void fuzz_brep_plots(struct rt_db_internal *ip)
{
    struct ku_list head;
    ku_list_init(&head);
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    rt_brep_plot(&head, ip, NULL, &tol, NULL);
    fuzz_vlist_release(&head);
    struct view_info v;
    memset(&v, 0, sizeof(v));
    v.vhead = &head;
    v.tol = tol;
    v.curve_gap = 1.0;
    for (double s : { 0.01, 1.0 }) {
        v.sample_spacing = s;
        rt_brep_adaptive_plot(NULL, ip, &v);
        fuzz_vlist_release(&head);
    }
}

/* A pick along axis k through the centre of the B-rep's box; the first
   selection moved by a vector and back. */
static void fuzz_brep_pick(struct rt_db_internal *ip, const kon::ON_Brep &b, int k)
{
    kon::ON_BoundingBox box = b.BoundingBox();
    struct rt_selection_ray q;
    for (int a = 0; a < 3; a++) {
        double c = box.IsValid() ? 0.5 * (box.m_min[a] + box.m_max[a]) : 0.0;
        q.start[a] = a == k ? (box.IsValid() ? box.m_min[a] - 1.0 : -1.0) : c;
        q.dir[a] = a == k ? 1.0 : 0.0;
    }
    struct rt_selection_set *set = rt_brep_find_selections(ip, &q);
    if (!set)
        return;
    if (set->selections.end > 0) {
        const struct rt_selection *sel = (const struct rt_selection *)set->selections.buffer[0];
        struct rt_selection_edit e;
        e.kind = RT_SELECTION_EDIT_TRANSLATE;
        KN_VSET(e.delta, 0.5, -0.25, 1.0);
        rt_brep_process_selection(ip, NULL, sel, &e);
        KN_VSET(e.delta, -0.5, 0.25, -1.0);
        rt_brep_process_selection(ip, NULL, sel, &e);
    }
    for (int64_t i = 0; i < set->selections.end; i++)
        set->free_selection((struct rt_selection *)set->selections.buffer[i]);
    ku_ptbl_free(&set->selections);
    ku_free(set, "rt_selection_set");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct rt_db_internal in;

    fuzz_quiet_log();
    rt_db_internal_init(&in);
    if (fuzz_brep::fuzz_brep_import(&in, data, size) == 0) {
        const struct rt_brep_internal *rec = (const struct rt_brep_internal *)in.idb_ptr;
        fuzz_brep_plots(&in);
        for (int k = 0; k < 3; k++)
            fuzz_brep_pick(&in, *rec->brep, k);
    }
    if (in.idb_ptr)
        rt_db_free_internal(&in);
    return 0;
}
