/*
 * hf_plot.cpp: the height field's wireframe (base, the four edge
 * profiles, and grid lines thinned to fit 20000 commands), its refusing
 * tessellation, and its conversion into the equivalent displacement map.
 *
 * Invariant: every point drawn is a sample inside the grid; counts and
 * steps are 64-bit, so no product of the sides wraps.  The conversion
 * changes nothing unless it can give the map the same heights: a file of
 * exactly w * n network-order unsigned 16-bit values.
 */
#include "virer/primitives/hf.h"

#include <math.h>
#include <string.h>

#include "ku/cv.h"
#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/mapped_file.h"
#include "ku/vls.h"
#include "kg/tess_tol.h"
#include "kn/mat.h"
#include "kn/vlist.h"
#include "virer/debug.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/dsp.h"
#include "virer/rtg.h"
#include "voziva/nmg.h"

// Counts vlist commands, not lines: one move or draw costs one. hf_plot_spacing takes the outline
// off first and thins the grid lines to what is left, 19991 - 2 (w + n).
#define HF_PLOT_BUDGET  20000
// Five commands for the base rectangle, two for each x profile's start and closing drop: 5 + 2 +
// 2. Change it whenever hf_plot_outline gains or loses a command.
#define HF_PLOT_OUTLINE 9 /* besides 2 (w + n) */

// Built once by rt_hf_plot and then only read. xvect and yvect span one cell, so a sample's
// indices are its coordinates; up is the rise for one unit of file value.
struct hf_pen {
    struct ku_list *vhead;
    struct ku_list *vlfree;
    const struct rt_hf_internal *hip;
    vect_t xvect, yvect, up;
};

// The indices are narrowed to 32 bits and not checked here, so callers must keep i below w and j
// below n.
static void hf_pen_point(const struct hf_pen *pen, uint64_t i, uint64_t j, int cmd)
{
    const struct rt_hf_internal *hip = pen->hip;
    double h = hf_value(hip->mapped->apbuf, hip->shorts, hip->w, (uint32_t)i, (uint32_t)j);
    point_t p;

    KN_VJOIN2(p, hip->v, (double)i, pen->xvect, (double)j, pen->yvect);
    KN_VJOIN1(p, p, h, pen->up);
    kn_vlist_append(pen->vhead, pen->vlfree, p, cmd);
}

/* v + a xlen x + b ylen y. */
static void hf_pen_base(const struct hf_pen *pen, int a, int b, int cmd)
{
    point_t p;

    KN_VJOIN2(p, pen->hip->v, a * pen->hip->xlen, pen->hip->x, b * pen->hip->ylen, pen->hip->y);
    kn_vlist_append(pen->vhead, pen->vlfree, p, cmd);
}

// Emits 2 (w + n) + 9 commands: 2w + 9 for the base and the two x profiles, then n for each y
// profile.
static void hf_plot_outline(const struct hf_pen *pen)
{
    uint32_t w = pen->hip->w, n = pen->hip->n, i, j;

    hf_pen_base(pen, 0, 0, KN_VLIST_LINE_MOVE);
    hf_pen_base(pen, 1, 0, KN_VLIST_LINE_DRAW);
    hf_pen_base(pen, 1, 1, KN_VLIST_LINE_DRAW);
    hf_pen_base(pen, 0, 1, KN_VLIST_LINE_DRAW);
    hf_pen_base(pen, 0, 0, KN_VLIST_LINE_DRAW);
    // From the base corner the first draw rises to sample (0, 0), follows the profile, and drops
    // at (1, 0). This closes the side wall; the far x profile does the same.
    hf_pen_base(pen, 0, 0, KN_VLIST_LINE_MOVE);
    for (i = 0; i < w; i++)
        hf_pen_point(pen, i, 0, KN_VLIST_LINE_DRAW);
    hf_pen_base(pen, 1, 0, KN_VLIST_LINE_DRAW);
    hf_pen_base(pen, 0, 1, KN_VLIST_LINE_MOVE);
    for (i = 0; i < w; i++)
        hf_pen_point(pen, i, n - 1, KN_VLIST_LINE_DRAW);
    hf_pen_base(pen, 1, 1, KN_VLIST_LINE_DRAW);
    // The y profiles start on the surface, because the walls' vertical edges at all four corners
    // are already drawn.
    hf_pen_point(pen, 0, 0, KN_VLIST_LINE_MOVE);
    for (j = 1; j < n; j++)
        hf_pen_point(pen, 0, j, KN_VLIST_LINE_DRAW);
    hf_pen_point(pen, w - 1, 0, KN_VLIST_LINE_MOVE);
    for (j = 1; j < n; j++)
        hf_pen_point(pen, w - 1, j, KN_VLIST_LINE_DRAW);
}

// Returns 0, leaving step and half unset, when the outline alone uses up the budget; otherwise
// both are at least 1. half is where the first line and first point sit, so the margin beside the
// outline is about half a step.
int hf_plot_spacing(uint32_t w, uint32_t n, double rel, uint32_t *step, uint32_t *half)
{
    int64_t goal = (int64_t)HF_PLOT_BUDGET - HF_PLOT_OUTLINE - 2 * ((int64_t)w + n);
    double s;

    // A nonzero rel sets the step as a fraction of the longer side and does not consult the
    // budget: 1001 samples at 0.01 give step 10, half 5.
    if (rel <= -1e-77 || rel >= 1e-77) {
        s = trunc((double)(w > n ? w : n) * rel);
    } else {
        // Reached once w + n is 9996 or more; the test also keeps the division below from a zero
        // or negative goal.
        if (goal < 1)
            return 0;
        // Step 1 costs about 2 (n - 1)(w - 1) commands, and a step of s divides that by s squared,
        // hence the root. For 1001 x 1001, goal is 15987 and 2000000 / 15987 is about 125.1, so
        // the step is 12.
        s = trunc(ceil(sqrt((double)((uint64_t)(n - 1) * (2 * (uint64_t)w - 2)) / (double)goal)));
    }
    // Written as a negation so that a NaN lands here too, along with zero and negative results;
    // the casts below need a value of at least 1.
    if (!(s >= 1)) {
        *step = *half = 1;
        return 1;
    }
    *step = s > 4294967295.0 ? 4294967295U : (uint32_t)s;
    *half = *step / 2 ? *step / 2 : 1;
    return 1;
}

/* Grid lines along x (rows j) when rows, else along y (columns i). */
static void hf_plot_lines(const struct hf_pen *pen, uint64_t step, uint64_t half, int rows)
{
    uint64_t along = rows ? pen->hip->w : pen->hip->n, across = rows ? pen->hip->n : pen->hip->w;
    uint64_t a, b, last = 0;

    // Stops half a step short of the far edge, whose profile is already drawn. With across 10,
    // step 4 and half 2, the lines are 2 and 6.
    for (a = half; a + half < across; a += step) {
        if (rows)
            hf_pen_point(pen, 0, a, KN_VLIST_LINE_MOVE);
        else
            hf_pen_point(pen, a, 0, KN_VLIST_LINE_MOVE);
        for (b = half; b < along; b += step) {
            if (rows)
                hf_pen_point(pen, b, a, KN_VLIST_LINE_DRAW);
            else
                hf_pen_point(pen, a, b, KN_VLIST_LINE_DRAW);
            last = b;
        }
        // Carries the line to the far edge when the stepping missed it: along 10, step 4, half 2
        // ends at 6, so 9 is added. last needs no reset, since every line visits the same b
        // values.
        if (last != along - 1) {
            if (rows)
                hf_pen_point(pen, along - 1, a, KN_VLIST_LINE_DRAW);
            else
                hf_pen_point(pen, a, along - 1, KN_VLIST_LINE_DRAW);
        }
    }
}

int rt_hf_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
               const struct kn_tol *tol, const struct view_info *info)
{
    struct rt_hf_internal *hip;
    struct hf_pen pen;
    uint32_t step, half;
    vect_t nrm;

    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    RT_CK_DB_INTERNAL(ip);
    hip = (struct rt_hf_internal *)ip->idb_ptr;
    RT_CK_HF(hip);
    // Must come before the pen is used, as hf_pen_point reads through hip->mapped.
    if (!hf_data_ok(hip, "rt_hf_plot"))
        return -1;
    pen.vhead = vhead;
    pen.vlfree = rt_vlfree();
    pen.hip = hip;
    // Dividing by w - 1, the number of cells, puts sample w - 1 at xlen; this needs at least two
    // samples a side.
    KN_VSCALE(pen.xvect, hip->x, hip->xlen / (hip->w - 1));
    KN_VSCALE(pen.yvect, hip->y, hip->ylen / (hip->n - 1));
    KN_VCROSS(nrm, hip->x, hip->y);
    KN_VSCALE(pen.up, nrm, hip->zscale * hip->file2mm);
    hf_plot_outline(&pen);
    // With no tolerance, rel is 0 and the budget decides. A grid too large for interior lines
    // still succeeds with its outline alone.
    if (!hf_plot_spacing(hip->w, hip->n, ttol ? ttol->rel : 0, &step, &half))
        return 0;
    hf_plot_lines(&pen, step, half, 1);
    hf_plot_lines(&pen, step, half, 0);
    return 0;
}

int rt_hf_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
               const struct kg_tess_tol *ttol, const struct kn_tol *tol)
{
    (void)ttol;
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    RT_CK_HF((const struct rt_hf_internal *)ip->idb_ptr);
    // Cleared so the caller is not left with a stale region after the refusal.
    if (r)
        *r = NULL;
    if (m)
        NMG_CK_MODEL(m);
    return RT_HF_NO_TESS;
}

/* 1 when the file's values are network-order unsigned 16-bit integers,
 * the only form a displacement map reads. */
static int hf_network_shorts(const char *fmt)
{
    int c = ku_cv_cookie(fmt);

    // Both formats pass through the same reduction, so a differently spelled format that reduces
    // to the same cookie as 'nus' is accepted too. The zero cookie is rejected first.
    return c && ku_cv_prefer_host(c) == ku_cv_prefer_host(ku_cv_cookie("nus"));
}

/* The map's placement: solid (i, j, h) lands on sample (i, j) of value h. */
static int hf_dsp_matrices(struct rt_dsp_internal *dsp, const struct rt_hf_internal *hip)
{
    vect_t x, y, z;
    int r;

    KN_VMOVE(x, hip->x);
    KN_VMOVE(y, hip->y);
    kn_vec_unitize(x);
    kn_vec_unitize(y);
    KN_VCROSS(z, x, y);
    kn_vec_unitize(z);
    memcpy(dsp->dsp_solid_to_model, kn_mat_identity, sizeof(mat_t));
    // Each row r is one model coordinate: columns 0 to 2 hold the model step for one unit of i, j
    // and h, and column 3 the vertex. With xlen 90 and w 10, i = 9 lands 90 along x.
    for (r = 0; r < 3; r++) {
        dsp->dsp_solid_to_model[4 * r + 0] = x[r] * hip->xlen / (hip->w - 1);
        dsp->dsp_solid_to_model[4 * r + 1] = y[r] * hip->ylen / (hip->n - 1);
        dsp->dsp_solid_to_model[4 * r + 2] = z[r] * hip->file2mm;
        dsp->dsp_solid_to_model[4 * r + 3] = hip->v[r];
    }
    // A zero result means the matrix has no inverse, and the caller then drops the map.
    return kn_mat_inverse(dsp->dsp_model_to_solid, dsp->dsp_solid_to_model);
}

/* 1 when hip can become a map with the same heights, else 0 with the
 * reason logged. */
static int hf_dsp_convertible(const struct rt_hf_internal *hip)
{
    // Widened before multiplying, so the product is not formed in 32 bits. A 3 x 4 grid wants 24
    // bytes.
    uint64_t want = (uint64_t)hip->w * hip->n * 2;

    if (!hip->shorts) {
        ku_log("cannot convert float HF to DSP\n");
        return 0;
    }
    if (!hf_data_ok(hip, "rt_hf_to_dsp"))
        return 0;
    if (!hf_network_shorts(hip->fmt)) {
        ku_log("rt_hf_to_dsp: data file '%s' holds '%s' values; a DSP reads network-order "
               "unsigned 16-bit ('nus') values\n",
               hip->dfile, hip->fmt);
        return 0;
    }
    if (hip->mapped->buflen != want || hip->w > RT_DSP_MAX_SIDE || hip->n > RT_DSP_MAX_SIDE) {
        ku_log("rt_hf_to_dsp: data file '%s' holds %llu bytes; a DSP of %u x %u reads exactly "
               "%llu\n",
               hip->dfile, (unsigned long long)hip->mapped->buflen, hip->w, hip->n,
               (unsigned long long)want);
        return 0;
    }
    return 1;
}

// The map is built completely before ip is touched, so each RT_HF_NO_DSP return leaves ip as the
// same height field, and frees the partial map if there is one.
int rt_hf_to_dsp(struct rt_db_internal *ip)
{
    struct rt_hf_internal *hip;
    struct rt_dsp_internal *dsp;

    RT_CK_DB_INTERNAL(ip);
    hip = (struct rt_hf_internal *)ip->idb_ptr;
    RT_CK_HF(hip);
    if (!hf_dsp_convertible(hip))
        return RT_HF_NO_DSP;
    dsp = (struct rt_dsp_internal *)ku_calloc(1, sizeof(*dsp), "struct rt_dsp_internal (KU_ALLOC)");
    ku_vls_init(&dsp->dsp_source_name);
    if (!hf_dsp_matrices(dsp, hip)) {
        ku_log("rt_hf_to_dsp: the height field's axes give no placement\n");
        ku_vls_free(&dsp->dsp_source_name);
        ku_free(dsp, "struct rt_dsp_internal (KU_ALLOC)");
        return RT_HF_NO_DSP;
    }
    dsp->magic = RT_DSP_INTERNAL_MAGIC;
    ku_vls_strcpy(&dsp->dsp_source_name, hip->dfile);
    dsp->dsp_source = RT_DSP_SRC_FILE;
    dsp->dsp_width = hip->w;
    dsp->dsp_length = hip->n;
    dsp->dsp_smoothing = 0;
    // Sample heights carry over, but the surface between them may differ: the height field splits
    // each cell along (i, j) to (i+1, j+1), while the map chooses its cut adaptively.
    dsp->dsp_cut_style = RT_DSP_CUT_ADAPT;
    if (rt_debug & RT_DEBUG_HF)
        ku_log("Converting from cut-style lower-left/upper-right to adaptive\n");
    // Opens the file under its mapped name, while dsp_source_name records dfile.
    if (dsp_load_path_elevations(dsp, hip->mapped->name) != 0) {
        ku_vls_free(&dsp->dsp_source_name);
        ku_free(dsp, "struct rt_dsp_internal (KU_ALLOC)");
        return RT_HF_NO_DSP;
    }
    // Releases the height field, so hip must not be used from here on; its dfile and mapped name
    // were needed above. Only now can ip take the map.
    rt_db_free_internal(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_DSP;
    ip->idb_meth = &OBJ[ID_DSP];
    ip->idb_ptr = dsp;
    return 0;
}
