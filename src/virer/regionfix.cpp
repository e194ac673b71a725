/*
 * regionfix.cpp: rewriting the region ids of a loaded instance from a
 * rules file: each rule is a basic regular expression over region names,
 * a TAB, and a new id, an offset ("+N") or "+uses" (add the region's
 * instance number), so that instanced copies of one region differ.
 *
 * Invariant: rules apply in file order, each to every region in list
 * order, so later rules see the ids earlier ones set; a bad rule is
 * reported and skipped.
 */
#include "virer/regionfix.h"

#include <regex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/list.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/rt_i.h"
#include "virer/rt_tree.h"

#define REGIONFIX_LINE_LABEL "reg_expr line"

void rt_regionfix_file_name(struct ku_vls *out, const struct rt_i *rtip)
{
    KU_CK_VLS(out);
    if (rtip->rti_region_fix_file) {
        ku_vls_strcat(out, rtip->rti_region_fix_file);
        return;
    }
    const char *db = rtip->rti_dbip->dbi_filename;
    const char *dot = strrchr(db, '.');
    ku_vls_strncat(out, db, dot ? (size_t)(dot - db) : strlen(db));
    ku_vls_strcat(out, ".regexp");
}

/* The id a matching region gets from the rule's replacement text. */
static int regionfix_new_id(const char *repl, const struct region *rp, const char *file, int line)
{
    if (strncmp(repl, "+uses", 5) == 0)
        return rp->reg_region_id + rp->reg_instance;
    if (repl[0] == '+')
        return rp->reg_region_id + atoi(repl + 1);
    int id = atoi(repl);
    if (id == 0)
        ku_log("%s, line %d Warning:  new id = 0\n", file, line);
    return id;
}

/* Apply one compiled rule to every region. */
static void regionfix_apply(struct rt_i *rtip, const regex_t *re, const char *pattern,
                            const char *repl, const char *file, int line)
{
    struct region *rp;
    KU_LIST_FOR(rp, struct region, &rtip->HeadRegion)
    {
        RT_CK_REGION(rp);
        int ret = regexec(re, rp->reg_name, 0, NULL, 0);
        if (rt_debug & RT_DEBUG_REGION_FIX)
            ku_log("'%s' %s '%s'\n", pattern, ret == 0 ? "==" : "!=", rp->reg_name);
        if (ret == REG_NOMATCH)
            continue;
        if (ret != 0) {
            ku_log("%s: line %d, invalid regular expression\n", file, line);
            return;
        }
        int newid = regionfix_new_id(repl, rp, file, line);
        if (rt_debug & RT_DEBUG_REGION_FIX)
            ku_log("%s instance %ld:  region id changed from %d to %d\n", rp->reg_name,
                   (long)rp->reg_instance, rp->reg_region_id, newid);
        rp->reg_region_id = newid;
    }
}

/* One command of the file: "pattern<TAB>[blanks]replacement". */
static void regionfix_rule(struct rt_i *rtip, char *cmd, const char *file, int line)
{
    char *tab = strchr(cmd, '\t');
    if (!tab) {
        ku_log("%s: missing TAB on line %d:\n%s\n", file, line, cmd);
        return;
    }
    *tab = '\0';
    char *repl = tab + 1;
    while (*repl == ' ' || *repl == '\t')
        repl++;

    regex_t re;
    int ret = regcomp(&re, cmd, 0);
    if (ret != 0) {
        ku_log("%s: line %d, regcomp error '%d'\n", file, line, ret);
        return;
    }
    regionfix_apply(rtip, &re, cmd, repl, file, line);
    regfree(&re);
}

void rt_regionfix(struct rt_i *rtip)
{
    RT_CK_RTI(rtip);
    /* a database held only in memory has no name to derive a file from */
    if (!rtip->rti_region_fix_file && !rtip->rti_dbip->dbi_filename)
        return;
    struct ku_vls name = KU_VLS_INIT_ZERO;
    rt_regionfix_file_name(&name, rtip);
    const char *file = ku_vls_addr(&name);

    FILE *fp = fopen(file, "rb");
    if (!fp) {
        if (rtip->rti_region_fix_file)
            perror(file);
        ku_vls_free(&name);
        return;
    }
    ku_log("virer/rt_regionfix(%s):  Modifying instanced region-ids.\n", file);
    char *cmd;
    for (int line = 1; (cmd = rt_read_cmd(fp)) != NULL; line++) {
        regionfix_rule(rtip, cmd, file, line);
        ku_free(cmd, REGIONFIX_LINE_LABEL);
    }
    fclose(fp);
    ku_vls_free(&name);
}
