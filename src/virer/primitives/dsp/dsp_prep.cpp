/*
 * dsp_prep.cpp: the displacement map's box pyramid over its cells, the
 * preparation for ray tracing, the box slot, print and release, and the
 * choice of the diagonal that cuts a cell.
 *
 * Invariant: every box of every layer lies in one array allocated once;
 * layer 0 holds one box a cell, each higher layer one box per 4 x 4 boxes
 * below (children found by index), the last layer one box.  The prepared
 * state holds its own use of the data file or owns the binary object, so
 * the record can be freed first.
 */
#include "virer/primitives/dsp.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/mapped_file.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "kn/plot.h"
#include "virer/binunif.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"
#include "dsp_debug.h"

// Rounds up so that a partial group of boxes still gets a parent: 4 gives 1, 5 gives 2. A count of
// 1 stays 1, so the shorter side waits at 1 while the longer one shrinks.
static int dsp_prep_up4(int n)
{
    return (n + 3) / 4;
}

/* Layers needed for X x Y cells, and the boxes of all of them. */
static int dsp_prep_count_layers(int X, int Y, size_t *boxes)
{
    int layers = 1;

    *boxes = (size_t)X * (size_t)Y;
    // For 10 x 3 cells the layers are 10x3, 3x1 and 1x1: 30 + 3 + 1 = 34 boxes in 3 layers. The
    // loop ends only when both sides are 1, which gives the ray walk its single top box.
    while (X > 1 || Y > 1) {
        X = dsp_prep_up4(X);
        Y = dsp_prep_up4(Y);
        *boxes += (size_t)X * (size_t)Y;
        if (DSP_TRACE)
            ku_log("layer %d   %dx%d\n", layers, X, Y);
        layers++;
    }
    if (DSP_TRACE)
        ku_log("%d layers total\n", layers);
    return layers;
}

// Sets layer 0 straight from the elevations and gathers the lowest and highest of the whole map in
// lo and hi. The higher layers are built from these boxes, so this must run first.
static void dsp_prep_fill_cells(struct dsp_specific *dsp, unsigned *lo, unsigned *hi)
{
    const struct rt_dsp_internal *d = &dsp->dsp_copy;
    struct dsp_bb_layer *L = &dsp->layers[0];
    int c, r;

    *lo = 65535;
    *hi = 0;
    for (r = 0; r < L->dim[1]; r++) {
        for (c = 0; c < L->dim[0]; c++) {
            struct dsp_bb *b = &L->cells[(size_t)r * L->dim[0] + c];
            // A cell is bounded by four neighbouring elevations, so the loops read one column and
            // one row past the cell counts. That is why the counts are one less than the map's
            // width and length.
            unsigned e[4] = { dsp_elev(d, c, r), dsp_elev(d, c + 1, r), dsp_elev(d, c, r + 1),
                              dsp_elev(d, c + 1, r + 1) };
            unsigned mn = e[0], mx = e[0];
            int k;

            for (k = 1; k < 4; k++) {
                mn = e[k] < mn ? e[k] : mn;
                mx = e[k] > mx ? e[k] : mx;
            }
            // The box array comes from ku_malloc uncleared, so the fields not set below, the child
            // counts and subcell size, get their zeros here.
            memset(b, 0, sizeof(*b));
            b->magic = RT_DSP_BB_MAGIC;
            b->dspb_min[0] = (uint16_t)c;
            b->dspb_min[1] = (uint16_t)r;
            // The lowest corner, not 0, is stored as the box's floor. The solid still reaches down
            // to z = 0: the shot treats everything between 0 and this height as a plain solid
            // block and tests triangles only above it.
            b->dspb_min[2] = (uint16_t)mn;
            b->dspb_max[0] = (uint16_t)(c + 1);
            b->dspb_max[1] = (uint16_t)(r + 1);
            b->dspb_max[2] = (uint16_t)mx;
            *lo = mn < *lo ? mn : *lo;
            *hi = mx > *hi ? mx : *hi;
        }
    }
    if (DSP_TRACE)
        ku_log("layer 0 filled\n");
}

/* Box (c, r) of layer i from its children in layer i - 1. */
static void dsp_prep_fill_box(struct dsp_specific *dsp, int i, int c, int r)
{
    struct dsp_bb_layer *L = &dsp->layers[i], *below = &dsp->layers[i - 1];
    struct dsp_bb *b = &L->cells[(size_t)r * L->dim[0] + c];
    // A box of layer i covers 4^i cells a side. In layer 2 the span is 16, so box c = 1 starts at
    // cell 16 and its children are 4 cells wide.
    uint64_t span = (uint64_t)1 << (2 * i);
    int cx, cy, nx = 0, ny = 0;

    memset(b, 0, sizeof(*b));
    b->magic = RT_DSP_BB_MAGIC;
    // The upper corner starts at the lower one and is pushed out by the children, so a box at the
    // far edge ends where the cells end. With 10 cells in x, box 2 of layer 1 covers 8 to 10, not
    // 8 to 12.
    b->dspb_min[0] = b->dspb_max[0] = (uint16_t)(span * (uint64_t)c);
    b->dspb_min[1] = b->dspb_max[1] = (uint16_t)(span * (uint64_t)r);
    // Starts at the highest 16-bit value so that the first child replaces it; the upper height
    // starts at 0 from the memset.
    b->dspb_min[2] = 65535;
    b->dspb_subcell_size = (uint16_t)(span / 4);
    // The bounds against the layer below drop children that do not exist when its size is no
    // multiple of 4.
    for (cy = 4 * r; cy < 4 * r + 4 && cy < below->dim[1]; cy++) {
        for (cx = 4 * c; cx < 4 * c + 4 && cx < below->dim[0]; cx++) {
            const struct dsp_bb *ch = &below->cells[(size_t)cy * below->dim[0] + cx];
            int k;

            for (k = 0; k < 3; k++) {
                if (ch->dspb_min[k] < b->dspb_min[k])
                    b->dspb_min[k] = ch->dspb_min[k];
                if (ch->dspb_max[k] > b->dspb_max[k])
                    b->dspb_max[k] = ch->dspb_max[k];
            }
            // Columns are counted in the first child row only, since all rows of a box have the
            // same number. The ray walk uses these counts to know when it has left the box.
            if (cy == 4 * r)
                nx++;
        }
        ny++;
    }
    b->dspb_ch_dim[0] = (uint16_t)nx;
    b->dspb_ch_dim[1] = (uint16_t)ny;
}

/* One plot file per layer: every second box in x and y. */
static void dsp_prep_plot_layers(const struct dsp_specific *dsp)
{
    static const int colors[6][3] = { { 255, 0, 0 },   { 0, 255, 0 },   { 0, 0, 255 },
                                      { 255, 255, 0 }, { 255, 0, 255 }, { 0, 255, 255 } };
    char name[64];
    int i, c, r;

    for (i = 0; i < dsp->layer_count; i++) {
        const struct dsp_bb_layer *L = &dsp->layers[i];
        FILE *fp = dsp_debug_open_layer(i, name, sizeof(name));

        // The first file that fails to open ends the plotting of the remaining layers too.
        if (!fp)
            return;
        ku_log("plotting \"%s\" dim:%d, %d\n", name, L->dim[0], L->dim[1]);
        kn_plot_color(fp, colors[i % 6][0], colors[i % 6][1], colors[i % 6][2]);
        for (r = 0; r < L->dim[1]; r += 2) {
            for (c = 0; c < L->dim[0]; c += 2) {
                const struct dsp_bb *b = &L->cells[(size_t)r * L->dim[0] + c];
                point_t lo, hi;

                KN_VSET(lo, b->dspb_min[0], b->dspb_min[1], b->dspb_min[2]);
                KN_VSET(hi, b->dspb_max[0], b->dspb_max[1], b->dspb_max[2]);
                dsp_debug_box(fp, dsp->dsp_copy.dsp_solid_to_model, lo, hi);
            }
        }
        dsp_debug_close(fp);
    }
}

// Needs dsp_copy and both cell counts set beforehand. It allocates the layer table and the box
// array without looking at old pointers, so an earlier pyramid must be released with
// dsp_free_pyramid first.
void dsp_build_pyramid(struct dsp_specific *dsp, unsigned *lo, unsigned *hi)
{
    size_t total, at;
    int i, c, r;

    // With a count of 0 layer 0 would have no boxes, and lo and hi would keep their starting
    // values 65535 and 0.
    KU_ASSERT(dsp->cell_count_x >= 1 && dsp->cell_count_y >= 1);
    dsp->layer_count = dsp_prep_count_layers(dsp->cell_count_x, dsp->cell_count_y, &total);
    dsp->layers = (struct dsp_bb_layer *)ku_calloc(
        (size_t)dsp->layer_count, sizeof(struct dsp_bb_layer), "dsp_bb_layers array");
    dsp->boxes = (struct dsp_bb *)ku_malloc(total * sizeof(struct dsp_bb), "dsp_bb array");
    dsp->layers[0].dim[0] = dsp->cell_count_x;
    dsp->layers[0].dim[1] = dsp->cell_count_y;
    dsp->layers[0].cells = dsp->boxes;
    // Running offset of the next layer's slice. For 10 x 3 cells layer 1 starts at 30, layer 2 at
    // 33, and the end is 34, the total allocated. The sizes must be rounded exactly as in
    // dsp_prep_count_layers, or the slices would not fit the array.
    at = (size_t)dsp->cell_count_x * (size_t)dsp->cell_count_y;
    for (i = 1; i < dsp->layer_count; i++) {
        dsp->layers[i].dim[0] = dsp_prep_up4(dsp->layers[i - 1].dim[0]);
        dsp->layers[i].dim[1] = dsp_prep_up4(dsp->layers[i - 1].dim[1]);
        dsp->layers[i].cells = dsp->boxes + at;
        at += (size_t)dsp->layers[i].dim[0] * (size_t)dsp->layers[i].dim[1];
    }
    dsp_prep_fill_cells(dsp, lo, hi);
    // Layers are filled upwards because each box reads finished children one layer below.
    for (i = 1; i < dsp->layer_count; i++) {
        if (DSP_TRACE)
            ku_log("layer %d  subcell size %d\n", i, 1 << (2 * (i - 1)));
        for (r = 0; r < dsp->layers[i].dim[1]; r++)
            for (c = 0; c < dsp->layers[i].dim[0]; c++)
                dsp_prep_fill_box(dsp, i, c, r);
    }
    if (DSP_TRACE) {
        dsp_prep_plot_layers(dsp);
        ku_log("_  x:%u y:%u min %d max %d\n", dsp->dsp_copy.dsp_width, dsp->dsp_copy.dsp_length,
               (int)*lo, (int)*hi);
    }
}

// The cells pointers of the layers point into the one box array, so two frees release everything.
// Clearing both pointers makes a second call harmless.
void dsp_free_pyramid(struct dsp_specific *dsp)
{
    if (dsp->layers)
        ku_free(dsp->layers, "dsp_bb_layers array");
    if (dsp->boxes)
        ku_free(dsp->boxes, "dsp_bb array");
    dsp->layers = NULL;
    dsp->boxes = NULL;
}

// Lets messages name the solid even when there is no soltab or directory entry.
static const char *dsp_prep_name(const struct soltab *stp)
{
    return stp && stp->st_dp && stp->st_dp->d_namep ? stp->st_dp->d_namep : "?";
}

/* 1 when dsp has data to prepare, else 0 with preparation's message. */
static int dsp_prep_has_data(const struct rt_dsp_internal *dsp, const char *name)
{
    // A file source is judged by its mapped file, an object source by its binary object, whose
    // type is also checked before its values are used.
    if (dsp_file_source(dsp) && !dsp->dsp_mapped_file) {
        ku_log("dsp(%s): no data file or data file empty\n", name);
        return 0;
    }
    if (dsp->dsp_source == RT_DSP_SRC_OBJ) {
        if (!dsp->dsp_binary_object) {
            ku_log("dsp(%s): no data\n", name);
            return 0;
        }
        RT_CK_DB_INTERNAL(dsp->dsp_binary_object);
        RT_CK_BINUNIF((const struct rt_binunif_internal *)dsp->dsp_binary_object->idb_ptr);
    }
    /* a grid without cells has no surface; a size edited past the data
     * would read beyond it */
    return dsp_has_cells(dsp, name);
}

/* The model box of the solid-space box widened by 0.1 around the grid
 * and the heights 0 .. hi, widened into min, max. */
static void dsp_prep_model_box(const struct rt_dsp_internal *dsp, unsigned hi, fastf_t *min,
                               fastf_t *max)
{
    double xs[2] = { -0.1, dsp->dsp_width + 0.1 }, ys[2] = { -0.1, dsp->dsp_length + 0.1 };
    // The height range starts just below 0, not at the lowest elevation, because the solid extends
    // down to z = 0. The margin also keeps a map of zero height from giving a flat box.
    double zs[2] = { -0.1, hi + 0.1 };
    int i;

    // The bits of i pick the corner: i = 5 takes high x, low y, high z. All eight are needed, as a
    // rotated placement can make any of them the extreme one. Min and max are only widened, so
    // they must hold starting values on entry.
    for (i = 0; i < 8; i++) {
        point_t s, m;

        KN_VSET(s, xs[i & 1], ys[(i >> 1) & 1], zs[i >> 2]);
        KN_MAT4X3PNT(m, dsp->dsp_solid_to_model, s);
        KN_VMINMAX(min, max, m);
    }
}

// Turns the record into the prepared state the shot reads. A record without usable data is turned
// down before anything is allocated or taken from it.
int rt_dsp_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    struct rt_dsp_internal *dsp;
    struct dsp_specific *ds;
    unsigned lo, hi;

    if (DSP_TRACE)
        ku_log("rt_dsp_prep()\n");
    if (rtip)
        RT_CK_RTI(rtip);
    RT_CK_DB_INTERNAL(ip);
    dsp = (struct rt_dsp_internal *)ip->idb_ptr;
    RT_CK_DSP(dsp);
    KU_CK_VLS(&dsp->dsp_source_name);
    if (!dsp_prep_has_data(dsp, dsp_prep_name(stp)))
        return RT_DSP_UNPREPARED;
    // The file's use is taken for the copy made below and is given back through rt_dsp_free.
    // Taking it after the data check leaves the count untouched on the early return.
    if (dsp_file_source(dsp))
        dsp_file_take(dsp->dsp_mapped_file);
    ds = (struct dsp_specific *)ku_calloc(1, sizeof(*ds), "struct dsp_specific (KU_GET)");
    // Stored at once, so that the failure path further down can release everything through
    // rt_dsp_free.
    stp->st_specific = ds;
    // A plain structure copy: pointers are shared with the record until the object source's are
    // cleared there, which leaves one owner.
    ds->dsp_copy = *dsp;
    if (dsp->dsp_source == RT_DSP_SRC_OBJ) {
        /* the prepared state owns the object and the values in it */
        dsp->dsp_binary_object = NULL;
        dsp->dsp_elevations = NULL;
    }
    // Elevations stand at the cell corners, so 5 of them in a row make 4 cells.
    ds->cell_count_x = (int)dsp->dsp_width - 1;
    ds->cell_count_y = (int)dsp->dsp_length - 1;
    dsp_build_pyramid(ds, &lo, &hi);
    dsp_prep_model_box(&ds->dsp_copy, hi, stp->st_min, stp->st_max);
    // The matrix can carry finite corners to infinity or NaN. This is tested before the bounding
    // spheres are derived, and the data taken above is released again.
    if (!rt_prim_finite(stp->st_min, 3, NULL) || !rt_prim_finite(stp->st_max, 3, NULL)) {
        ku_log("dsp(%s): the placement carries the map out of range\n", dsp_prep_name(stp));
        rt_dsp_free(stp);
        return RT_DSP_UNPREPARED;
    }
    rt_prim_bound_spheres(stp);
    if (DSP_TRACE)
        ku_log("  model space bbox (%g %g %g) (%g %g %g)\n", stp->st_min[0], stp->st_min[1],
               stp->st_min[2], stp->st_max[0], stp->st_max[1], stp->st_max[2]);
    return RT_PRIM_OK;
}

int rt_dsp_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    struct rt_dsp_internal *dsp;
    struct dsp_specific ds;
    unsigned lo, hi;

    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    dsp = (struct rt_dsp_internal *)ip->idb_ptr;
    RT_CK_DSP(dsp);
    // The literal name stands in for the solid's in messages, as no soltab exists here.
    if (!dsp_prep_has_data(dsp, "bbox"))
        return RT_DSP_UNPREPARED;
    /* the pyramid of a copy gives the highest elevation; the record, its
     * data and the file's use count stay as they were */
    memset(&ds, 0, sizeof(ds));
    ds.dsp_copy = *dsp;
    ds.cell_count_x = (int)dsp->dsp_width - 1;
    ds.cell_count_y = (int)dsp->dsp_length - 1;
    dsp_build_pyramid(&ds, &lo, &hi);
    // Only the pyramid is released. The copy shares its data with the record, so dsp_release_data
    // must not be called on it.
    dsp_free_pyramid(&ds);
    // Inverted infinite bounds make the first corner set both min and max.
    KN_VSETALL(*min, INFINITY);
    KN_VSETALL(*max, -INFINITY);
    dsp_prep_model_box(dsp, hi, *min, *max);
    return RT_PRIM_OK;
}

// Needs a prepared solid, since the state is read without a test for NULL.
void rt_dsp_print(const struct soltab *stp)
{
    const struct dsp_specific *ds = (const struct dsp_specific *)stp->st_specific;
    struct ku_vls text = KU_VLS_INIT_ZERO;
    int version = stp->st_rtip && stp->st_rtip->rti_dbip ? db_version(stp->st_rtip->rti_dbip) : 0;

    RT_CK_DSP(&ds->dsp_copy);
    KU_CK_VLS(&ds->dsp_copy.dsp_source_name);
    ku_vls_init(&text);
    ku_vls_printf(&text, "\n---------db version: %d----------\n", version);
    dsp_describe_text(&text, &ds->dsp_copy);
    // The text goes through "%s" so that a percent sign in a source name is not read as a format.
    ku_log("%s", ku_vls_addr(&text));
    ku_vls_free(&text);
}

void rt_dsp_free(struct soltab *stp)
{
    struct dsp_specific *ds = (struct dsp_specific *)stp->st_specific;

    if (DSP_TRACE)
        ku_log("rt_dsp_free()\n");
    // Nothing to do for a solid never prepared or already released; st_specific is cleared at the
    // end for this reason.
    if (!ds)
        return;
    RT_CK_DSP(&ds->dsp_copy);
    /* the copy's file use or object; the shared converted elevations go
     * with the file's last use, not here */
    dsp_release_data(&ds->dsp_copy);
    dsp_free_pyramid(ds);
    ds->dsp_copy.magic = 0;
    ku_free(ds, "struct dsp_specific (KU_PUT)");
    stp->st_specific = NULL;
}

/* |a + b - 2c| */
static long dsp_prep_second(long a, long b, long c)
{
    // Measures the bend at c between its neighbours a and b: 2, 4, 6 in a line gives 0, while a
    // middle value of 7 gives |2 + 6 - 14| = 6.
    return labs(a + b - 2 * c);
}

static int dsp_prep_clamp(int v, int hi)
{
    return v < 0 ? 0 : v > hi ? hi : v;
}

// Picks the diagonal along which the surface bends less. The limits are the highest elevation
// indices, which equal the cell counts.
char dsp_choose_cut(const struct rt_dsp_internal *dsp, int x, int y, int xlim, int ylim)
{
    long A, B, C, D, s_ad, s_bc;

    // A fixed style wins outright; any other value is decided by the heights.
    if (dsp->dsp_cut_style == RT_DSP_CUT_DIAG_1 || dsp->dsp_cut_style == RT_DSP_CUT_DIAG_2)
        return dsp->dsp_cut_style;
// Samples beyond the border repeat the border elevation, since x - 1 and x + 2 can fall outside
// the map.
#define DSP_E(i, j) ((long)dsp_elev(dsp, dsp_prep_clamp(i, xlim), dsp_prep_clamp(j, ylim)))
    A = DSP_E(x, y);
    B = DSP_E(x + 1, y);
    C = DSP_E(x, y + 1);
    D = DSP_E(x + 1, y + 1);
    // Each sum adds the bends at the two ends of a diagonal, using one more sample beyond each
    // end.
    s_ad = dsp_prep_second(DSP_E(x + 2, y + 2), A, D) + dsp_prep_second(D, DSP_E(x - 1, y - 1), A);
    s_bc = dsp_prep_second(DSP_E(x - 1, y + 2), B, C) + dsp_prep_second(C, DSP_E(x + 2, y - 1), B);
#undef DSP_E
    // In a map of one cell with A = 0, B = 5, C = 9, D = 0, clamping gives s_ad = 0 and s_bc = 4 +
    // 4 = 8, so the cut runs A-D. A tie goes to the B-C cut.
    return s_ad < s_bc ? RT_DSP_CUT_DIAG_1 : RT_DSP_CUT_DIAG_2;
}
