/*
 * comb.cpp: the combination row of OBJ: reading and writing the version
 * 5 and version 4 bodies into the generic internal form with the region
 * data carried by attributes, and the text slots describe, get, adjust,
 * form, make and free.
 *
 * Invariant: a failed import leaves no record in the internal form; a
 * failed export leaves the external empty.  The record always owns its
 * tree and both texts.
 *
 * Quoted message texts are fixed byte for byte (callers and tests match
 * them), except those marked "own wording".
 */
#include "virer/comb.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/avs.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "virer/db5_attr.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/resource.h"
#include "virer/tree.h"
#include "../db_tree_stack.h"

// ku_calloc zeroes the record, so a new combination is a non-region with no colour, zero numbers
// and a null tree. The two texts still need ku_vls_init, because the readers, rt_comb_adjust and
// comb_free_record all work on them without testing whether they were set up.
struct rt_comb_internal *rt_comb_new(void)
{
    struct rt_comb_internal *comb =
        (struct rt_comb_internal *)ku_calloc(1, sizeof(*comb), "struct rt_comb_internal");
    comb->magic = RT_COMB_MAGIC;
    ku_vls_init(&comb->shader);
    ku_vls_init(&comb->material);
    return comb;
}

// Ends the record's ownership of its tree and both texts, so pointers taken from any of them are
// dead afterwards. A null tree is normal here: a record from rt_comb_new has one until a tree is
// decoded or parsed into it.
static void comb_free_record(struct rt_comb_internal *comb)
{
    RT_CK_COMB(comb);
    db_free_tree(comb->tree, &rt_uniresource);
    comb->tree = NULL;
    ku_vls_free(&comb->shader);
    ku_vls_free(&comb->material);
    comb->magic = 0;
    ku_free(comb, "comb ifree");
}

// Hands ownership of comb to ip. A pointer already in idb_ptr is overwritten without being freed,
// so ip must not hold a record yet. The attribute set idb_avs is left alone, which lets
// rt_comb_import5 read it after the call.
static void comb_install(struct rt_db_internal *ip, struct rt_comb_internal *comb)
{
    ip->idb_major_type = 1;
    ip->idb_type = ID_COMBINATION;
    ip->idb_meth = &OBJ[ID_COMBINATION];
    ip->idb_ptr = comb;
}

// Only the first character counts, so "P" and "Plate" both give fastgen 1. The record is made a
// region before the value is looked at: a null, empty or unknown value returns RT_COMB_FAIL but
// still leaves a region with fastgen 0.
int rt_comb_region_mode(struct rt_comb_internal *comb, const char *value)
{
    comb->is_region = 1;
    comb->fastgen = 0;
    switch (value ? value[0] : '\0') {
    case '0':
    case 'R': return RT_COMB_OK;
    case '1':
    case 'P': comb->fastgen = 1; return RT_COMB_OK;
    case '2':
    case 'V': comb->fastgen = 2; return RT_COMB_OK;
    default:
        ku_log("unable to parse 'region' attribute '%s'\n", value ? value : "");
        return RT_COMB_FAIL;
    }
}

// Refines an existing region and never creates one. Only a leading 'P' or 'V' changes fastgen;
// with other text the mode set earlier stays, whereas rt_comb_region_mode resets it to 0 first.
void rt_comb_stored_region_mode(struct rt_comb_internal *comb, const char *stored)
{
    RT_CK_COMB(comb);
    if (!comb->is_region || !stored)
        return;
    if (stored[0] == 'P')
        comb->fastgen = 1;
    else if (stored[0] == 'V')
        comb->fastgen = 2;
}

/* Region data from the (already normalised) attribute set. */
static void comb_from_attributes(struct rt_comb_internal *comb,
                                 const struct ku_attribute_value_set *avs)
{
    const char *v;

    // Cleared first so that a missing or unreadable "color" ends as no colour at all.
    comb->has_color = 0;
    if ((v = ku_avs_get(avs, "color"))) {
        int r, g, b;
        // All three numbers must be read with slashes between them: "255/0/128" gives 3 and is
        // taken, while "255 0 128" stops after one number and is logged.
        if (sscanf(v, "%d/%d/%d", &r, &g, &b) == 3) {
            comb->rgb[0] = (uint8_t)r;
            comb->rgb[1] = (uint8_t)g;
            comb->rgb[2] = (uint8_t)b;
            comb->has_color = 1;
        } else {
            ku_log("unable to parse 'rgb' attribute '%s'\n", v);
        }
    }
    if ((v = ku_avs_get(avs, "inherit")))
        comb->inherit = (uint8_t)atoi(v);
    // The four numbers are looked up only when "region" is present; without it they keep the zeros
    // of a new record. The result of rt_comb_region_mode can be dropped because is_region is set
    // even when the mode is unreadable.
    if ((v = ku_avs_get(avs, "region"))) {
        (void)rt_comb_region_mode(comb, v);
        if ((v = ku_avs_get(avs, "region_id")))
            comb->region_id = atoi(v);
        if ((v = ku_avs_get(avs, "aircode")))
            comb->aircode = atoi(v);
        if ((v = ku_avs_get(avs, "material_id")))
            comb->VELTmater = atoi(v);
        if ((v = ku_avs_get(avs, "los")))
            comb->los = atoi(v);
    }
    // The text is appended, not replaced, so this relies on a fresh record whose shader is still
    // empty.
    if ((v = ku_avs_get(avs, "shader")))
        ku_vls_strcat(&comb->shader, v);
}

/* The records an import is handed are live (dbip and resp may be NULL). */
static void comb_import_checks(const struct rt_db_internal *ip, const struct ku_external *ep,
                               const struct db_i *dbip, const struct resource *resp)
{
    RT_CK_DB_INTERNAL(ip);
    KU_CK_MAGIC(ep, KU_EXTERNAL_MAGIC, "ku_external");
    if (dbip)
        RT_CK_DBI(dbip);
    if (resp)
        RT_CK_RESOURCE(resp);
}

// The body supplies only the tree; region data, colour and shader come from ip->idb_avs, which the
// caller must have filled and normalised beforehand. The record is installed only after decoding
// succeeds, so on failure ip->idb_ptr is as it was.
int rt_comb_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    comb_import_checks(ip, ep, dbip, resp);

    struct rt_comb_internal *comb = rt_comb_new();
    if (rt_comb_v5_decode(&comb->tree, ep->ext_buf, (size_t)ep->ext_nbytes, mat, resp) < 0) {
        // Freeing the whole record also releases whatever tree the decoder had left in comb->tree.
        comb_free_record(comb);
        return RT_COMB_FAIL;
    }
    comb_install(ip, comb);
    // The magic tells whether the attribute set was ever initialised. Without one the combination
    // is still valid, with the defaults of rt_comb_new.
    if (ip->idb_avs.magic == KU_AVS_MAGIC)
        comb_from_attributes(comb, &ip->idb_avs);
    return RT_COMB_OK;
}

// Zero is stored as the absence of the attribute. Removing it matters when the set was read
// earlier: an old "los" of 100 would otherwise come back on the next read after the field was set
// to 0.
static void comb_put_long(struct ku_attribute_value_set *avs, const char *name, long v)
{
    if (v) {
        // A 64-bit long needs at most 20 characters and the terminator, so 32 bytes cannot
        // truncate it.
        char buf[32];
        snprintf(buf, sizeof(buf), "%ld", v);
        ku_avs_add(avs, name, buf);
    } else {
        ku_avs_remove(avs, name);
    }
}

/* The record a writer works on: a checked combination, writable since
 * each writer changes what it holds; not_comb is the writer's fatal
 * message for a record of another type. */
static struct rt_db_internal *comb_export_target(const struct rt_db_internal *cip,
                                                 const char *not_comb)
{
    struct rt_db_internal *ip = (struct rt_db_internal *)cip;
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_COMBINATION)
        ku_bomb(not_comb);
    return ip;
}

/* The first operator below tp that a version 5 body has no token for
 * (text-form trees may hold no-ops, guards and xnops), else 0. */
static int comb_v5_unstorable_op(const union tree *tp)
{
    int bad = 0;
    if (!tp)
        return 0;
    // An explicit stack replaces recursion, so a deep, one-sided tree does not use up the call
    // stack.
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (!bad && db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        RT_CK_TREE(tp);
        if (tp->tr_op == OP_DB_LEAF)
            continue;
        // OP_NOT is the one operator with a single operand that passes; the remaining non-binary
        // ones end the walk, and their code becomes the result.
        if (db_tree_op_arity(tp->tr_op) == DB_TREE_ARITY_BINARY || tp->tr_op == OP_NOT)
            db_tree_stack_push_operands(&st, tp);
        else
            bad = tp->tr_op;
    }
    // Needed on the early exit too, since frames may still be waiting when an unstorable operator
    // stops the loop.
    db_tree_stack_free(&st);
    return bad;
}

int rt_comb_export5(struct ku_external *ep, const struct rt_db_internal *cip, double local2mm,
                    const struct db_i *dbip, struct resource *resp)
{
    /* Writing a body also refreshes the region attributes of the form. */
    struct rt_db_internal *ip =
        comb_export_target(cip, "rt_comb_export5() type not ID_COMBINATION");
    struct rt_comb_internal *comb = (struct rt_comb_internal *)ip->idb_ptr;
    RT_CK_COMB(comb);
    KU_CK_MAGIC(ep, KU_EXTERNAL_MAGIC, "ku_external");

    // The whole tree is checked before anything is encoded, so a refusal leaves both ep and the
    // attributes untouched.
    int bad = comb_v5_unstorable_op(comb->tree);
    if (bad) {
        /* own wording */
        ku_log("rt_comb_export5() tree holds operator %d, which a combination body cannot store\n",
               bad);
        return RT_COMB_FAIL;
    }
    rt_comb_v5_encode(ep, comb->tree);

    struct ku_attribute_value_set *avs = &ip->idb_avs;
    if (avs->magic != KU_AVS_MAGIC)
        ku_avs_init(avs, 32, "rt_comb v5 attributes");

    // These letters are the ones rt_comb_region_mode reads back: fastgen 1 is "P", 2 is "V", and
    // any other value is written as "R".
    if (comb->is_region)
        ku_avs_add(avs, "region", comb->fastgen == 1 ? "P" : comb->fastgen == 2 ? "V" : "R");
    else
        ku_avs_remove(avs, "region");
    if (comb->inherit)
        ku_avs_add(avs, "inherit", "1");
    else
        ku_avs_remove(avs, "inherit");
    /* A read set carries the colour under its standard name "color";
     * left beside "rgb" it would override (or resurrect) the colour on
     * the next read. */
    ku_avs_remove(avs, "color");
    if (comb->has_color) {
        char buf[32];
        // Each component is a byte, so the longest text is "255/255/255", 11 characters. The
        // slashes match the format comb_from_attributes scans.
        snprintf(buf, sizeof(buf), "%d/%d/%d", comb->rgb[0], comb->rgb[1], comb->rgb[2]);
        ku_avs_add(avs, "rgb", buf);
    } else {
        ku_avs_remove(avs, "rgb");
    }
    // Both names get the same text, and both are removed when it is empty, so neither can keep a
    // stale shader that the other no longer has.
    if (ku_vls_strlen(&comb->shader) > 0) {
        ku_avs_add(avs, "oshader", ku_vls_addr(&comb->shader));
        ku_avs_add(avs, "shader", ku_vls_addr(&comb->shader));
    } else {
        ku_avs_remove(avs, "oshader");
        ku_avs_remove(avs, "shader");
    }
    // Written for a non-region as well, although comb_from_attributes takes these numbers only
    // when "region" is present.
    comb_put_long(avs, "region_id", comb->region_id);
    comb_put_long(avs, "aircode", comb->aircode);
    comb_put_long(avs, "material_id", comb->VELTmater);
    comb_put_long(avs, "los", comb->los);
    return RT_COMB_OK;
}

// Unlike rt_comb_import5, the decoder makes the record itself, and the attribute set of ip is not
// consulted.
int rt_comb_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    struct rt_comb_internal *comb = NULL;

    comb_import_checks(ip, ep, dbip, resp);
    // A negative dbi_version makes the decoder flip what it reads; with no database given the body
    // is read unflipped.
    int flip = dbip && dbip->dbi_version < 0;
    if (rt_comb_v4_decode(&comb, ep->ext_buf, (size_t)ep->ext_nbytes, mat, flip) < 0) {
        // Decoding can fail before a record exists, and comb_free_record must not be given null.
        if (comb)
            comb_free_record(comb);
        return RT_COMB_FAIL;
    }
    comb_install(ip, comb);
    return RT_COMB_OK;
}

int rt_comb_export4(struct ku_external *ep, const struct rt_db_internal *cip, double local2mm,
                    const struct db_i *dbip, struct resource *resp)
{
    /* Writing a member list consumes the combination's tree. */
    struct rt_db_internal *ip =
        comb_export_target(cip, "rt_comb_export4() type not ID_COMBINATION");
    KU_CK_MAGIC(ep, KU_EXTERNAL_MAGIC, "ku_external");
    if (rt_comb_v4_encode(ep, (struct rt_comb_internal *)ip->idb_ptr, resp) < 0) {
        // Whatever ext_buf holds after a failed encode is freed, so the caller must pass ep with a
        // null buffer or one that ku_free may release.
        if (ep->ext_buf)
            ku_free(ep->ext_buf, "v4 comb external");
        ep->ext_buf = NULL;
        ep->ext_nbytes = 0;
        return RT_COMB_FAIL;
    }
    return RT_COMB_OK;
}

void rt_comb_ifree(struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    comb_free_record((struct rt_comb_internal *)ip->idb_ptr);
    // Cleared so that the form does not keep a pointer to freed memory; the attribute set stays
    // with ip.
    ip->idb_ptr = NULL;
}

void rt_comb_make(const struct rt_functab *ftp, struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    comb_install(ip, rt_comb_new());
}

// Appends to str and does not clear it. A region with id 1001 and los 100 starts "REGION id=1001
// (air=0, los=100, VELTmater=0) --"; a non-region starts directly with "--".
int rt_comb_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local)
{
    KU_CK_VLS(str);
    RT_CK_DB_INTERNAL(ip);
    const struct rt_comb_internal *comb = (const struct rt_comb_internal *)ip->idb_ptr;
    RT_CK_COMB(comb);

    if (comb->is_region) {
        ku_vls_printf(str, "REGION id=%ld (air=%ld, los=%ld, VELTmater=%ld) ",
                      (long)comb->region_id, (long)comb->aircode, (long)comb->los,
                      (long)comb->VELTmater);
        if (comb->fastgen == 1)
            ku_vls_strcat(str, "(FASTGEN plate mode) ");
        else if (comb->fastgen == 2)
            ku_vls_strcat(str, "(FASTGEN volume mode) ");
    }
    ku_vls_strcat(str, "--\n");
    if (ku_vls_strlen(&comb->shader) > 0)
        ku_vls_printf(str, "Shader '%s'\n", ku_vls_addr(&comb->shader));
    if (comb->has_color)
        ku_vls_printf(str, "Color %d %d %d\n", comb->rgb[0], comb->rgb[1], comb->rgb[2]);
    // The note is printed only when there is a shader or colour that could override something
    // below.
    if (comb->inherit && (ku_vls_strlen(&comb->shader) > 0 || comb->has_color))
        ku_vls_strcat(str, "(These material properties override all lower ones in the tree)\n");

    // Only the verbose form takes mm2local; the short one prints the tree without any unit factor.
    if (!comb->tree)
        ku_vls_strcat(str, "(empty tree)\n");
    else if (verbose)
        db_tree_flatten_describe(str, comb->tree, 0, 1, mm2local, NULL);
    else
        rt_pr_tree_vls(str, comb->tree);
    return RT_COMB_TEXT_OK;
}

/* name lower-cased into buf of n bytes (cut to n - 1 characters). */
static void comb_lower(char *buf, size_t n, const char *name)
{
    size_t i = 0;
    // The test i + 1 < n keeps one byte for the terminator, so n must be at least 1. With n of 5,
    // "VELTmater" becomes "velt". The cast is needed because tolower is undefined for negative
    // char values.
    for (; name[i] && i + 1 < n; i++)
        buf[i] = (char)tolower((unsigned char)name[i]);
    buf[i] = '\0';
}

int rt_comb_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *item)
{
    KU_CK_VLS(logstr);
    RT_CK_DB_INTERNAL(ip);
    const struct rt_comb_internal *comb = (const struct rt_comb_internal *)ip->idb_ptr;
    RT_CK_COMB(comb);

    // Without an item the whole record is listed as name and value pairs after the word "comb", in
    // names and value formats that rt_comb_adjust accepts. Zero numbers and empty texts are left
    // out, except the id, which a region shows even when it is 0.
    if (!item) {
        ku_vls_strcat(logstr, "comb region ");
        if (comb->is_region) {
            ku_vls_printf(logstr, "yes id %ld ", (long)comb->region_id);
            if (comb->aircode)
                ku_vls_printf(logstr, "air %ld ", (long)comb->aircode);
            if (comb->los)
                ku_vls_printf(logstr, "los %ld ", (long)comb->los);
            if (comb->VELTmater)
                ku_vls_printf(logstr, "VELTmater %ld ", (long)comb->VELTmater);
        } else {
            ku_vls_strcat(logstr, "no ");
        }
        if (comb->has_color)
            ku_vls_printf(logstr, "rgb {%d %d %d} ", comb->rgb[0], comb->rgb[1], comb->rgb[2]);
        if (ku_vls_strlen(&comb->shader) > 0)
            ku_vls_printf(logstr, "shader {%s} ", ku_vls_addr(&comb->shader));
        if (ku_vls_strlen(&comb->material) > 0)
            ku_vls_printf(logstr, "material %s ", ku_vls_addr(&comb->material));
        if (comb->inherit)
            ku_vls_strcat(logstr, "inherit yes ");
        ku_vls_strcat(logstr, "tree {");
        db_tree_list(logstr, comb->tree);
        ku_vls_putc(logstr, '}');
        return RT_COMB_TEXT_OK;
    }

    // Cutting at 127 characters cannot create a false match, because the names compared below are
    // all far shorter.
    char name[128];
    comb_lower(name, sizeof(name), item);
    if (!strcmp(name, "region")) {
        ku_vls_strcat(logstr, comb->is_region ? "yes" : "no");
    } else if (!strcmp(name, "id") || !strcmp(name, "air") || !strcmp(name, "los") ||
               !strcmp(name, "veltmater")) {
        if (!comb->is_region) {
            ku_vls_strcat(logstr, "item not valid for non-region");
            return RT_COMB_TEXT_ERROR;
        }
        // The four names reaching this point differ in their first letter, so that letter alone
        // picks the field. A new name in the test above needs a check here.
        long v = name[0] == 'i'   ? comb->region_id
                 : name[0] == 'a' ? comb->aircode
                 : name[0] == 'l' ? comb->los
                                  : comb->VELTmater;
        ku_vls_printf(logstr, "%ld", v);
    } else if (!strcmp(name, "rgb")) {
        // rt_comb_adjust takes "invalid" back as the request to have no colour, so the answer can
        // be fed in again.
        if (comb->has_color)
            ku_vls_printf(logstr, "%d %d %d", comb->rgb[0], comb->rgb[1], comb->rgb[2]);
        else
            ku_vls_strcat(logstr, "invalid");
    } else if (!strcmp(name, "shader")) {
        ku_vls_vlscat(logstr, &comb->shader);
    } else if (!strcmp(name, "material")) {
        ku_vls_vlscat(logstr, &comb->material);
    } else if (!strcmp(name, "inherit")) {
        ku_vls_strcat(logstr, comb->inherit ? "yes" : "no");
    } else if (!strcmp(name, "tree")) {
        db_tree_list(logstr, comb->tree);
    } else {
        ku_vls_strcat(logstr, "no such attribute");
        return RT_COMB_TEXT_ERROR;
    }
    return RT_COMB_TEXT_OK;
}

/* "none" or a false word: 0; anything else 1. */
static int comb_flag_value(const char *v)
{
    if (!ku_strcasecmp(v, "none") || ku_str_true(v) == 0)
        return 0;
    return 1;
}

/* The integer fields: "none" gives 0; 0 or 1 (unreadable). */
static int comb_int_value(int32_t *field, const char *v)
{
    int i;
    if (!ku_strcasecmp(v, "none")) {
        *field = 0;
        return RT_COMB_TEXT_OK;
    }
    // Scanning into a local keeps the field unchanged when the text is unreadable. Reading stops
    // at the first character that does not fit, so "12abc" gives 12.
    if (sscanf(v, "%d", &i) != 1)
        return RT_COMB_TEXT_ERROR;
    *field = i;
    return RT_COMB_TEXT_OK;
}

static void comb_trimmed_text(struct ku_vls *field, const char *v)
{
    // "none" in any letter case empties the field, so that word cannot itself be stored as a
    // shader or material.
    if (!ku_strcasecmp(v, "none")) {
        ku_vls_trunc(field, 0);
        return;
    }
    ku_vls_strcpy(field, v);
    ku_vls_trimspace(field);
}

// Pairs take effect one by one. When a later pair fails, the earlier changes stay in the record,
// but the return skips the final update of the attribute set.
int rt_comb_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv)
{
    KU_CK_VLS(logstr);
    RT_CK_DB_INTERNAL(ip);
    struct rt_comb_internal *comb = (struct rt_comb_internal *)ip->idb_ptr;
    RT_CK_COMB(comb);

    char name[1023];
    // Each round uses a name and its value; a single argument left over at the end is ignored.
    for (; argc >= 2; argc -= 2, argv += 2) {
        const char *v = argv[1] ? argv[1] : "";
        comb_lower(name, sizeof(name), argv[0] ? argv[0] : "");

        int needs_region = !strcmp(name, "temp") || !strcmp(name, "id") || !strcmp(name, "air") ||
                           !strcmp(name, "los") || !strcmp(name, "veltmater");
        // Order matters within one call: on a non-region, "region yes id 5" works, while "id 5
        // region yes" is refused at the first pair.
        if (needs_region && !comb->is_region) {
            ku_vls_printf(
                logstr, "adjusting attribute %s is not valid for a non-region combination.", name);
            return RT_COMB_TEXT_ERROR;
        }

        if (!strcmp(name, "region")) {
            // Only the flag changes. The id, air, los and material numbers and fastgen stay in the
            // record when a region is turned off.
            comb->is_region = (uint8_t)comb_flag_value(v);
        } else if (!strcmp(name, "temp")) {
            double t;
            if (!ku_strcasecmp(v, "none")) {
                comb->temperature = 0;
            } else if (sscanf(v, "%lf", &t) == 1) {
                comb->temperature = (float)t;
            } else {
                /* own wording */
                ku_vls_printf(logstr, "adjust temp: not a number '%s'\n", v);
                return RT_COMB_TEXT_ERROR;
            }
        } else if (needs_region) {
            // "temp" was handled above, so the first letter again tells the four integer fields
            // apart.
            int32_t *field = name[0] == 'i'   ? &comb->region_id
                             : name[0] == 'a' ? &comb->aircode
                             : name[0] == 'l' ? &comb->los
                                              : &comb->VELTmater;
            if (comb_int_value(field, v)) {
                /* own wording */
                ku_vls_printf(logstr, "adjust %s: not an integer '%s'\n", name, v);
                return RT_COMB_TEXT_ERROR;
            }
        } else if (db5_standardize_attribute(name) == DB5_ATTR_COLOR) {
            unsigned r, g, b;
            if (!ku_strcasecmp(v, "invalid") || !ku_strcasecmp(v, "none")) {
                comb->rgb[0] = comb->rgb[1] = comb->rgb[2] = 0;
                comb->has_color = 0;
            } else if (sscanf(v, "%u %u %u", &r, &g, &b) == 3) {
                comb->rgb[0] = (uint8_t)r;
                comb->rgb[1] = (uint8_t)g;
                comb->rgb[2] = (uint8_t)b;
                comb->has_color = 1;
            } else {
                ku_vls_printf(logstr, "adjust %s: not valid rgb 3-tuple\n", v);
                return RT_COMB_TEXT_ERROR;
            }
        } else if (!strcmp(name, "shader")) {
            comb_trimmed_text(&comb->shader, v);
        } else if (!strcmp(name, "material")) {
            comb_trimmed_text(&comb->material, v);
        } else if (!strcmp(name, "inherit")) {
            comb->inherit = (uint8_t)comb_flag_value(v);
        } else if (!strcmp(name, "tree")) {
            if (!*v || !ku_strcasecmp(v, "none")) {
                db_free_tree(comb->tree, &rt_uniresource);
                comb->tree = NULL;
            } else {
                // The new tree is parsed before the old one is freed, so a bad text leaves the
                // combination with the tree it had.
                union tree *tp = db_tree_parse(logstr, v, &rt_uniresource);
                if (!tp) {
                    ku_vls_printf(logstr, "db adjust tree: bad tree '%s'\n", v);
                    return RT_COMB_TEXT_ERROR;
                }
                db_free_tree(comb->tree, &rt_uniresource);
                comb->tree = tp;
            }
        } else {
            ku_vls_printf(logstr, "db adjust %s : no such attribute", name);
            return RT_COMB_TEXT_ERROR;
        }
    }
    // Brings the attributes in line with the record once all pairs have succeeded. Standardizing
    // comes second so that it also covers the names the sync has just written.
    db5_sync_comb_to_attr(&ip->idb_avs, comb);
    (void)db5_standardize_avs(&ip->idb_avs);
    return RT_COMB_TEXT_OK;
}

int rt_comb_form(struct ku_vls *logstr, const struct rt_functab *ftp)
{
    RT_CK_FUNCTAB(ftp);
    // The percent signs are doubled because the text is itself a printf format; the caller
    // receives "id {%d}" and the like.
    ku_vls_printf(logstr, "region {%%s} id {%%d} air {%%d} los {%%d} VELTmater {%%d} "
                          "rgb {%%d %%d %%d} shader {%%s} material {%%s} inherit {%%s} tree {%%s}");
    return RT_COMB_TEXT_OK;
}

int db_internal_dir_flags(const struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    // Both tests are needed before the cast, as idb_ptr points to a combination record only for
    // this pair of types. Everything else is reported as a solid.
    if (ip->idb_major_type == 1 && ip->idb_type == ID_COMBINATION) {
        const struct rt_comb_internal *comb = (const struct rt_comb_internal *)ip->idb_ptr;
        RT_CK_COMB(comb);
        return comb->is_region ? (RT_DIR_COMB | RT_DIR_REGION) : RT_DIR_COMB;
    }
    return RT_DIR_SOLID;
}

// Counts occurrences, not distinct names: for a tree "a u (b - a)" db_nref_count is called three
// times, twice with "a".
static void comb_count_leaves(struct db_i *dbip, const union tree *tp)
{
    if (!tp)
        return;
    struct db_tree_stack st;
    db_tree_stack_start(&st, tp, 0);
    struct db_tree_frame f;
    while (db_tree_stack_pop(&st, &f)) {
        tp = f.tp;
        if (!tp)
            continue;
        RT_CK_TREE(tp);
        // The call in the condition also does the walking: it pushes the operands of an operator
        // node. Only a node with no operands can then be a leaf to count.
        if (db_tree_stack_push_operands(&st, tp) < DB_TREE_ARITY_UNARY && tp->tr_op == OP_DB_LEAF)
            db_nref_count(dbip, tp->tr_l.tl_name);
    }
    db_tree_stack_free(&st);
}

int rt_comb_nref_leaves(struct db_i *dbip, struct directory *dp, struct resource *resp)
{
    struct rt_db_internal in;
    // No matrix is passed, since only the leaf names matter for counting.
    int id = rt_db_get_internal(&in, dp, dbip, NULL, resp);
    if (id < 0)
        return RT_COMB_FAIL;
    // A readable object of another type gets its own result, so callers can tell it from a read
    // failure. It was loaded in full and must be freed here.
    if (id != ID_COMBINATION) {
        rt_db_free_internal(&in);
        return DB_NREF_NOT_COMB;
    }
    comb_count_leaves(dbip, ((const struct rt_comb_internal *)in.idb_ptr)->tree);
    // Freed only after counting, because the leaf names belong to the tree inside this record.
    rt_db_free_internal(&in);
    return RT_COMB_OK;
}
