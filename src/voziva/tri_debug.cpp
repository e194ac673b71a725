/*
 * tri_debug.cpp: debug aids of the triangulator: the table completeness
 * check, plot files of a face's loops and of the table, and the opening
 * of debug files.
 *
 * Invariant: only the check changes control flow (a missing entry is
 * fatal); the plots read the model and the table and write files in the
 * current directory, each announced with "overlay %s\n".
 */
#include <stdio.h>
#include <string.h>

#include "kn/plot.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "voziva/nmg_plot.h"
#include "voziva/nmg_tri2d.h"

/* Numbers the table plots; taken atomically by nmg_plot_open. */
static int debug_table_num = 0;

// Looks up the start vertexuse of each edgeuse in fu's loops. It bombs only after the whole face
// has been walked, so the log lists all missing entries at once; msg is printed only on failure
// and tells which call found them.
void validate_tbl2d(const char *msg, const struct tbl2d *tbl, const struct faceuse *fu)
{
    NMG_CK_TBL2D(tbl);
    NMG_CK_FACEUSE(fu);
    int missing = 0;
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        NMG_CK_LOOPUSE(lu);
        // A loop that does not start with an edgeuse, such as one of a lone vertex, has no edges
        // to walk and is not checked.
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            NMG_CK_EDGEUSE(eu);
            const struct vertexuse *vu = eu->vu_p;
            NMG_CK_VERTEXUSE(vu);
            NMG_CK_VERTEX(vu->v_p);
            NMG_CK_VERTEX_G(vu->v_p->vg_p);
            const struct pt2d *p = nmg_tbl2d_find(tbl, vu);
            if (p) {
                NMG_CK_PT2D(p);
                continue;
            }
            const fastf_t *c = vu->v_p->vg_p->coord;
            // The count is raised inside the arguments of this log call, and the fatal test after
            // the loops depends on it. Removing or conditioning the log line would turn the check
            // off.
            ku_log("validate_tbl2d(): %d: fu = %p fu_orient = %d lu = %p lu_orient = %d missing "
                   "vu = %p coord = %f %f %f \n",
                   ++missing, (void *)fu, fu->orientation, (void *)lu, lu->orientation, (void *)vu,
                   c[0], c[1], c[2]);
        }
    }
    if (missing) {
        ku_log("validate_tbl2d(): %s\n", msg);
        ku_bomb("validate_tbl2d(): missing entries in tbl2d table\n");
    }
}

/* The colour of the line to vertex i of a loop of n (i == n: the closing
 * line), by whether the edge drawn is a real one. */
static void debug_loop_color(FILE *fp, size_t i, size_t n, int real)
{
    // Tested before i == 1 so that the only line of a one-edge loop gets the closing colour, cyan
    // for a real edge and blue otherwise.
    if (i == n) {
        kn_plot_color(fp, 0, real ? 255 : 0, 255);
        return;
    }
    if (i == 1) {
        if (real)
            kn_plot_color(fp, 255, 105, 180);
        else
            kn_plot_color(fp, 255, 0, 0);
        return;
    }
    // The shade changes from line to line and stays within 100 to 254, so none is too dark to see:
    // i = 2 gives 160, i = 5 gives 250 and i = 6 wraps to 125. Real edges come out yellow, others
    // green.
    int g = (int)((30 * i) % 155) + 100;
    kn_plot_color(fp, real ? g : 0, g, 0);
}

static int debug_real_edge(const struct edgeuse *eu)
{
    // The null test must come first, since the magic is read through e_p.
    return eu->e_p != NULL && eu->e_p->magic == NMG_EDGE_MAGIC;
}

// Writes one file for each loop of fu that has edges. The faceuse and loopuse addresses in the
// name keep the files of different loops apart, and a file that cannot be opened only skips its
// loop.
void nmg_plot_loop_files(const char *prefix, const struct faceuse *fu, const struct kn_tol *tol)
{
    (void)tol;
    NMG_CK_FACEUSE(fu);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        char name[256];
        snprintf(name, sizeof(name), "%s_faceuse_%p_loopuse_%p.pl", prefix, (const void *)fu,
                 (const void *)lu);
        char opened[NMG_PLOT_NAME_MAX];
        FILE *fp = nmg_plot_open(opened, sizeof(opened), name, NULL, NULL);
        if (!fp)
            continue;
        size_t n = ku_list_len(&lu->down_hd), i = 0;
        const fastf_t *first = NULL, *last = NULL;
        const struct edgeuse *eu, *prev = NULL;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            const fastf_t *c = eu->vu_p->v_p->vg_p->coord;
            // A line needs two points, so the first vertex is only remembered. For three vertices,
            // i = 1 draws v0 to v1 and i = 2 draws v1 to v2; the line back to v0 follows after the
            // loop.
            if (i == 0) {
                first = c;
            } else {
                // The line ends at c but its edge starts at the previous vertex, so prev and not
                // eu decides the colour.
                debug_loop_color(fp, i, n, debug_real_edge(prev));
                kn_plot3_vline(fp, last, c);
            }
            last = c;
            prev = eu;
            i++;
        }
        // prev and first are set here, because the magic test above lets only loops with at least
        // one edgeuse through.
        debug_loop_color(fp, n, n, debug_real_edge(prev));
        kn_plot3_vline(fp, last, first);
        fclose(fp);
    }
}

/* The face's box, grown by one on every side. */
static void debug_face_box(const struct faceuse *fu, point_t lo, point_t hi)
{
    // The inverted start box makes the first vertex set both corners.
    KN_VSETALL(lo, INFINITY);
    KN_VSETALL(hi, -INFINITY);
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            const fastf_t *c = eu->vu_p->v_p->vg_p->coord;
            KN_VMINMAX(lo, hi, c);
        }
    }
    // A face lying in an axis plane has no depth, and the margin gives its box some: a face at z =
    // 5 gets z from 4 to 6.
    for (int k = 0; k < 3; k++) {
        lo[k] -= 1;
        hi[k] += 1;
    }
}

// Draws the face and writes beside each vertex the 2D coordinates the table holds for its use. A
// missing entry becomes a label and is not fatal, so an incomplete table can be plotted, which
// validate_tbl2d would refuse.
void nmg_tri_plot_table(const struct faceuse *fu, const struct tbl2d *tbl, struct ku_list *vlfree)
{
    NMG_CK_FACEUSE(fu);
    NMG_CK_TBL2D(tbl);
    char name[NMG_PLOT_NAME_MAX];
    FILE *fp = nmg_plot_open(name, sizeof(name), "tri%02d.plot3", &debug_table_num, NULL);
    if (!fp)
        return;
    ku_log("\tplotting %s\n", name);
    point_t lo, hi;
    debug_face_box(fu, lo, hi);
    kn_plot_erase(fp);
    kn_plot3_vspace(fp, lo, hi);
    const struct model *m = nmg_find_model(&fu->l.magic);
    // One zeroed byte for each index from 0 to maxindex, hence the + 1; nmg_pl_fu gets it as its
    // scratch table.
    char *tab = (char *)nmg_calloc((size_t)m->maxindex + 1, 1, "bit vec");
    nmg_pl_fu(fp, fu, tab, 255, 255, 255, vlfree);
    nmg_free(tab, "plot table");
    const struct loopuse *lu;
    KU_LIST_FOR(lu, const struct loopuse, &fu->lu_hd)
    {
        if (ku_list_is_empty(&lu->down_hd)) {
            ku_log("Empty child list for loopuse %s %d\n", __FILE__, __LINE__);
            continue;
        }
        if (NMG_LIST_FIRST_MAGIC(&lu->down_hd) != NMG_EDGEUSE_MAGIC)
            continue;
        const struct edgeuse *eu;
        KU_LIST_FOR(eu, const struct edgeuse, &lu->down_hd)
        {
            const struct pt2d *p = nmg_tbl2d_find(tbl, eu->vu_p);
            char text[128];
            if (p)
                snprintf(text, sizeof(text), "%g, %g", p->coord[0], p->coord[1]);
            else
                snprintf(text, sizeof(text), "X, Y (no 2D coords)");
            // The label is drawn at the current plot position, so the move has to come first.
            kn_plot3_vmove(fp, eu->vu_p->v_p->vg_p->coord);
            kn_plot_label(fp, text);
        }
    }
    fclose(fp);
}
