/*
 * dsp_edit.cpp: the displacement map's text slots: description, listing
 * and editing through the parse tables, and the parameter slot.
 *
 * Invariant: listing and editing use the version 4 table for source '4',
 * the full table for 'f' and 'o' and none for any other source; editing
 * never loads data.
 */
#include "virer/primitives/dsp.h"

#include <string.h>

#include "ku/log.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

// Turns a displacement map record into text and applies text edits to it. The description is a
// fixed layout written straight from the fields, while listing and editing both fetch the record
// through one checking helper and let its source character pick a parse table, so an attribute
// that can be listed can also be set. Results go to the caller's string, and the return code tells
// whether the request was understood.
void dsp_describe_text(struct ku_vls *str, const struct rt_dsp_internal *dsp)
{
    const fastf_t *m = dsp->dsp_solid_to_model;
    int i;

    KU_CK_VLS(str);
    RT_CK_DSP(dsp);
    ku_vls_strcat(str, "Displacement Map\n");
    if (dsp_file_source(dsp))
        ku_vls_strcat(str, "  file");
    else if (dsp->dsp_source == RT_DSP_SRC_OBJ)
        ku_vls_strcat(str, "  obj");
    else
        ku_vls_printf(str, "unknown DSP data source type '%c'", dsp->dsp_source);
    // This continues the line begun by the source kind above, so a file source reads "
    // file='name'" and then the sizes on the next line.
    ku_vls_printf(str, "='%s'\n  w=%u n=%u sm=%d ", ku_vls_addr(&dsp->dsp_source_name),
                  dsp->dsp_width, dsp->dsp_length, dsp->dsp_smoothing);
    switch (dsp->dsp_cut_style) {
    case RT_DSP_CUT_DIAG_2: ku_vls_strcat(str, "cut=Lr"); break;
    case RT_DSP_CUT_ADAPT: ku_vls_strcat(str, "cut=ad"); break;
    case RT_DSP_CUT_DIAG_1: ku_vls_strcat(str, "cut=lR"); break;
    // A style outside the three known ones is printed both as a character and as a number, since
    // the stored value may not be printable.
    default:
        ku_vls_printf(str, "cut bogus('%c'/%d)", dsp->dsp_cut_style, dsp->dsp_cut_style);
        break;
    }
    // The origin is the translation column divided by the matrix's overall scale m[15]: with m[3]
    // = 50 and m[15] = 0.5 the x origin is 100 mm.
    ku_vls_printf(str, " (origin at %g %g %g)mm\n", rt_prim_snap(m[3] / m[15]),
                  rt_prim_snap(m[7] / m[15]), rt_prim_snap(m[11] / m[15]));
    ku_vls_strcat(str, "  stom=\n");
    for (i = 0; i < 16; i += 4)
        ku_vls_printf(str, "  %8.3f %8.3f %8.3f %8.3f\n", rt_prim_snap(m[i]),
                      rt_prim_snap(m[i + 1]), rt_prim_snap(m[i + 2]), rt_prim_snap(m[i + 3]));
}

// The text is built in a private string and appended in one step, after whatever str already
// holds. Lengths stay in millimetres, as mm2local is not applied.
int rt_dsp_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                    double mm2local)
{
    struct ku_vls text = KU_VLS_INIT_ZERO;

    (void)verbose;
    (void)mm2local;
    KU_CK_VLS(str);
    RT_CK_DB_INTERNAL(ip);
    ku_vls_init(&text);
    dsp_describe_text(&text, (const struct rt_dsp_internal *)ip->idb_ptr);
    ku_vls_vlscat(str, &text);
    ku_vls_free(&text);
    return RT_TEXT_OK;
}

/* The table that lists and edits a record of source src, or null. */
static const struct ku_structparse *dsp_edit_table(char src)
{
    if (src == RT_DSP_SRC_V4)
        return rt_dsp_v4_parsetab;
    if (src == RT_DSP_SRC_FILE || src == RT_DSP_SRC_OBJ)
        return rt_dsp_parsetab;
    return NULL;
}

// Checks the wrapper, the record and its name string before a slot reads them. The result is const
// for the listing; rt_dsp_adjust casts that away to write.
static const struct rt_dsp_internal *dsp_edit_record(const struct rt_db_internal *ip)
{
    const struct rt_dsp_internal *dsp;

    RT_CK_DB_INTERNAL(ip);
    dsp = (const struct rt_dsp_internal *)ip->idb_ptr;
    RT_CK_DSP(dsp);
    KU_CK_VLS(&dsp->dsp_source_name);
    return dsp;
}

int rt_dsp_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr)
{
    const struct rt_dsp_internal *dsp = dsp_edit_record(ip);
    const struct ku_structparse *tab = dsp_edit_table(dsp->dsp_source);
    const struct ku_structparse *sp;

    if (!attr) {
        ku_vls_strcat(logstr, "dsp");
        // A null table skips the loop, so a record with an unknown source lists as the bare word
        // "dsp" and still succeeds.
        for (sp = tab; sp && sp->sp_name; sp++) {
            ku_vls_printf(logstr, " %s {", sp->sp_name);
            ku_vls_struct_item(logstr, sp, dsp, ' ');
            ku_vls_strcat(logstr, "}");
        }
        return RT_TEXT_OK;
    }
    // Asking for a named attribute is stricter than listing: without a table it is an error, with
    // the same message as an unknown name.
    if (!tab || ku_vls_struct_item_named(logstr, tab, attr, dsp, ' ') < 0) {
        ku_vls_printf(logstr, "Objects of type %s do not have a %s attribute.", "dsp", attr);
        return RT_TEXT_ERROR;
    }
    return RT_TEXT_OK;
}

// Writes the parsed values straight into the record. Elevations already held stay as they are, so
// after a change of width or length dsp_has_cells compares the new size with the old data.
int rt_dsp_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv)
{
    struct rt_dsp_internal *dsp = (struct rt_dsp_internal *)dsp_edit_record(ip);
    const struct ku_structparse *tab = dsp_edit_table(dsp->dsp_source);

    if (!tab)
        return RT_TEXT_ERROR;
    return ku_structparse_argv(logstr, argc, argv, tab, dsp, NULL);
}

// Adds nothing to the set; a non-null ps only causes the record's wrapper to be checked.
int rt_dsp_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    if (ps)
        RT_CK_DB_INTERNAL(ip);
    return 0;
}
