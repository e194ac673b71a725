/*
 * script.cpp: every slot of the script row: the version 5 body (magic,
 * text, zero byte), release, describe, the text slots and the ray and plot
 * slots of an object without geometry.
 *
 * Invariant: a script never yields a segment and draws nothing.  The body
 * comes from a file: one under 4 bytes or without the text's zero byte is
 * -1 with a message, before any record exists.
 */
#include "virer/primitives/script.h"

#include <string.h>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "kn/mat.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/primitives/common/prim_inert.h"
#include "virer/rt_i.h"
#include "virer/rt_ray.h"
#include "virer/rt_tree.h"

// Keeps a piece of text as a database object that has no shape. The text sits in a ku_vls inside
// the record hung on ip->idb_ptr: rt_script_import5 makes that record from a file body, and
// export, describe and plot reach it through script_record. rt_script_ifree reads the pointer
// itself, because it also accepts an object that holds no record. The ray slots pass their
// arguments on to the shared inert routines, and the version 4 slots refuse whatever they are
// given.
#define SCRIPT_MAGIC_BYTES 4

/* The record of ip, checked. */
static struct rt_script_internal *script_record(const struct rt_db_internal *ip)
{
    struct rt_script_internal *sip;

    // The container is checked before idb_ptr is read through it, and the record before a caller
    // gets it. The record still belongs to ip, so callers must not free it.
    RT_CK_DB_INTERNAL(ip);
    sip = (struct rt_script_internal *)ip->idb_ptr;
    RT_CK_SCRIPT(sip);
    return sip;
}

int rt_script_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp)
{
    struct rt_script_internal *sip;
    const uint8_t *text, *end;

    (void)mat;
    (void)resp;
    if (dbip)
        RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    KU_CK_EXTERNAL(ep);
    // The length test also keeps the subtraction in the memchr call below from going under zero.
    if (ep->ext_nbytes < SCRIPT_MAGIC_BYTES || !ep->ext_buf) {
        ku_log("rt_script_import5: body of %llu bytes holds no magic\n",
               (unsigned long long)ep->ext_nbytes);
        return RT_SCRIPT_BAD;
    }
    text = ep->ext_buf + SCRIPT_MAGIC_BYTES;
    // The search is bounded by the body, so a missing zero byte cannot lead it past the end. A
    // body of 7 bytes, four of magic and then "sh" and a zero, gives end - text = 2. A body of
    // exactly 4 bytes searches nothing and is refused below. Bytes after the first zero are
    // ignored.
    end = (const uint8_t *)memchr(text, '\0', ep->ext_nbytes - SCRIPT_MAGIC_BYTES);
    if (!end) {
        ku_log("rt_script_import5: script type has no terminating zero byte\n");
        return RT_SCRIPT_BAD;
    }
    sip = (struct rt_script_internal *)rt_prim_new_internal(ip, ID_SCRIPT);
    // The string has to be initialized before text is copied into it.
    ku_vls_init(&sip->script_type);
    ku_vls_strncpy(&sip->script_type, (const char *)text, (size_t)(end - text));
    return RT_PRIM_OK;
}

int rt_script_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp)
{
    const struct rt_script_internal *sip;
    size_t len;

    (void)local2mm;
    (void)resp;
    // Nothing is written to ep when this check refuses the object.
    if (!rt_prim_export_mine(ip, dbip, ID_SCRIPT, ID_SCRIPT))
        return RT_SCRIPT_BAD;
    sip = script_record(ip);
    len = ku_vls_strlen(&sip->script_type);
    KU_EXTERNAL_INIT(ep);
    ep->ext_nbytes = len + RT_SCRIPT_BODY_EXTRA;
    // The buffer starts zeroed, and the text is copied in below without its terminator. The byte
    // after the text is therefore already the zero that rt_script_import5 searches for, which
    // needs RT_SCRIPT_BODY_EXTRA to be larger than the magic.
    ep->ext_buf = (uint8_t *)ku_calloc(1, ep->ext_nbytes, "script external");
    // Shifting writes the high byte first whatever the byte order of the host; a value 0x11223344
    // would be stored as 11 22 33 44.
    ep->ext_buf[0] = (uint8_t)(RT_SCRIPT_INTERNAL_MAGIC >> 24);
    ep->ext_buf[1] = (uint8_t)(RT_SCRIPT_INTERNAL_MAGIC >> 16);
    ep->ext_buf[2] = (uint8_t)(RT_SCRIPT_INTERNAL_MAGIC >> 8);
    ep->ext_buf[3] = (uint8_t)RT_SCRIPT_INTERNAL_MAGIC;
    memcpy(ep->ext_buf + SCRIPT_MAGIC_BYTES, ku_vls_addr(&sip->script_type), len);
    return RT_PRIM_OK;
}

// Version 4 has no form for this object, so the answer is RT_SCRIPT_BAD for all input. Arguments
// that are present are still checked, and ip is left as it was.
int rt_script_import4(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                      const struct db_i *dbip, struct resource *resp)
{
    (void)mat;
    (void)resp;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    if (ep)
        KU_CK_EXTERNAL(ep);
    if (dbip)
        RT_CK_DBI(dbip);
    return RT_SCRIPT_BAD;
}

// The counterpart of rt_script_import4: it refuses in the same way and leaves ep untouched.
int rt_script_export4(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                      const struct db_i *dbip, struct resource *resp)
{
    (void)local2mm;
    (void)resp;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    if (ep)
        KU_CK_EXTERNAL(ep);
    if (dbip)
        RT_CK_DBI(dbip);
    return RT_SCRIPT_BAD;
}

void rt_script_ifree(struct rt_db_internal *ip)
{
    struct rt_script_internal *sip;

    RT_CK_DB_INTERNAL(ip);
    sip = (struct rt_script_internal *)ip->idb_ptr;
    if (sip) {
        // Clearing the magic before the memory goes back makes a stale pointer less likely to pass
        // for a live record.
        sip->magic = 0;
        // Only a string that was initialized is released; a record whose ku_vls was not set up yet
        // is freed without it.
        if (sip->script_type.vls_magic == KU_VLS_MAGIC)
            ku_vls_free(&sip->script_type);
        ku_free(sip, "script ifree");
    }
    // With the pointer cleared, a second call finds no record and frees nothing.
    ip->idb_ptr = NULL;
}

int rt_script_describe(struct ku_vls *str, const struct rt_db_internal *ip, int verbose,
                       double mm2local)
{
    const struct rt_script_internal *sip = script_record(ip);

    (void)verbose;
    (void)mm2local;
    /* fixed texts */
    ku_vls_strcat(str, "Script \n");
    ku_vls_printf(str, "\tScript type: %s\n", ku_vls_addr(&sip->script_type));
    ku_vls_strcat(str, "\n");
    return RT_PRIM_OK;
}

// Without attr the answer is the type name, which replaces what str held. An attribute name,
// whatever it is, appends the error text instead, as a script has none to report.
int rt_script_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr)
{
    (void)ip;
    KU_CK_VLS(str);
    if (attr) {
        ku_vls_strcat(str, "ERROR: Unknown attribute\n"); /* fixed text */
        return RT_SCRIPT_ATTR;
    }
    ku_vls_strcpy(str, "script");
    return RT_PRIM_OK;
}

// Checks the record and reports success; the arguments are ignored and the text stays as it is.
int rt_script_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv)
{
    (void)str;
    (void)argc;
    (void)argv;
    script_record(ip);
    return RT_PRIM_OK;
}

int rt_script_form(struct ku_vls *str, const struct rt_functab *ftp)
{
    KU_CK_VLS(str);
    RT_CK_FUNCTAB(ftp);
    ku_vls_strcat(str, " script type"); /* fixed text */
    return RT_PRIM_OK;
}

int rt_script_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    (void)ip;
    return RT_PRIM_OK;
}

// This and the following ray slots only forward, so their behaviour is that of the shared inert
// routines and a change there reaches scripts too.
int rt_script_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip)
{
    return rt_prim_inert_prep(stp, ip, rtip);
}

int rt_script_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead)
{
    return rt_prim_inert_shot(stp, rp, ap, seghead);
}

void rt_script_print(const struct soltab *stp)
{
    rt_prim_inert_print(stp);
}

void rt_script_norm(struct hit *hitp, struct soltab *stp, struct xray *rp)
{
    rt_prim_inert_norm(hitp, stp, rp);
}

void rt_script_curve(struct hit_curvature *cvp, struct hit *hitp, struct soltab *stp)
{
    rt_prim_inert_curve(cvp, hitp, stp);
}

void rt_script_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct hit_uv *uvp)
{
    rt_prim_inert_uv(ap, stp, hitp, uvp);
}

void rt_script_free(struct soltab *stp)
{
    rt_prim_inert_free(stp);
}

int rt_script_plot(struct ku_list *vhead, struct rt_db_internal *ip, const struct kg_tess_tol *ttol,
                   const struct kn_tol *tol, const struct view_info *info)
{
    const struct rt_script_internal *sip;

    (void)ttol;
    (void)tol;
    (void)info;
    KU_CK_LIST_HEAD(vhead);
    sip = script_record(ip);
    // An empty text is worth a message but is no failure: the slot still returns RT_PRIM_OK, and
    // vhead is only checked.
    if (ku_vls_strlen(&sip->script_type) == 0)
        ku_log("Script data not found or not specified\n"); /* fixed text */
    return RT_PRIM_OK;
}
