/*
 * metaball_text.cpp: the metaball's text slots: the whole record as
 * text, the editor of "method", "thresh" and "PL" pairs, and the form.
 *
 * Invariant: the editor changes the record field by field as it reads,
 * so what it set before an error stays; it never reads past the end of an
 * argument.
 */
#include "virer/primitives/metaball.h"

#include <stdio.h>
#include <string.h>

#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"

static struct rt_metaball_internal *metaball_text_record(const struct rt_db_internal *ip)
{
    struct rt_metaball_internal *mb;

    RT_CK_DB_INTERNAL(ip);
    mb = (struct rt_metaball_internal *)ip->idb_ptr;
    RT_CK_METABALL(mb);
    return mb;
}

int rt_metaball_get(struct ku_vls *str, const struct rt_db_internal *ip, const char *attr)
{
    const struct rt_metaball_internal *mb = metaball_text_record(ip);
    const struct wdb_metaball_pnt *mp;

    (void)attr; /* the whole record, whatever is asked */
    ku_vls_printf(str, "metaball method %d thresh %.25G PL {", mb->method, mb->threshold);
    if (mb->metaball_ctrl_head.magic != 0) {
        KU_LIST_FOR(mp, const struct wdb_metaball_pnt, &mb->metaball_ctrl_head)
        {
            RT_CK_METABALL_PNT(mp);
            ku_vls_printf(str, " {%.25G %.25G %.25G %.25G %.25G}", mp->coord[0], mp->coord[1],
                          mp->coord[2], mp->strength, mp->blobbiness);
        }
    }
    ku_vls_strcat(str, " }");
    return RT_TEXT_OK;
}

/* The point list of mb replaced by the points of text: RT_TEXT_OK, or
 * RT_METABALL_TEXT_BAD with the message in str. */
static int metaball_text_points(struct ku_vls *str, struct rt_metaball_internal *mb,
                                const char *text)
{
    const char *at = text;

    rt_metaball_free_points(mb);
    if (mb->metaball_ctrl_head.magic == 0)
        ku_list_init(&mb->metaball_ctrl_head);
    while ((at = strchr(at, '{')) != NULL) {
        double x, y, z, s, b;
        int got = sscanf(at, "{%lG %lG %lG %lG %lG}", &x, &y, &z, &s, &b);
        if (got == EOF)
            break;
        if (got < 5) {
            ku_vls_printf(str, "Failed to parse point information: \"%s\"", at);
            return RT_METABALL_TEXT_BAD;
        }
        point_t p = { x, y, z };
        rt_metaball_add_point(mb, p, s, b);
        at++;
    }
    return RT_TEXT_OK;
}

int rt_metaball_adjust(struct ku_vls *str, struct rt_db_internal *ip, int argc, const char **argv)
{
    struct rt_metaball_internal *mb = metaball_text_record(ip);
    int i;

    if (argc % 2 != 0) {
        ku_vls_printf(str, "Invalid number of arguments: %d (see 'form metaball')\n", argc);
        for (i = 0; i < argc; i++)
            ku_vls_printf(str, "  argv[%d] = [%s]\n", i, argv[i]);
        return RT_METABALL_TEXT_BAD;
    }
    for (i = 0; i + 1 < argc; i += 2) {
        const char *key = argv[i], *val = argv[i + 1];
        if (!strncmp(key, "method", 6)) {
            if (val[0] < '0' || val[0] > '2' || val[1] != '\0') {
                ku_vls_strcat(str, "Invalid method type, must be 0, 1, or 2.");
                return RT_METABALL_TEXT_BAD;
            }
            mb->method = val[0] - '0';
        } else if (!strncmp(key, "thresh", 6)) {
            double t;
            if (sscanf(val, "%lG", &t) == 1)
                mb->threshold = t;
        } else if (!strncmp(key, "PL", 2)) {
            if (metaball_text_points(str, mb, val) != RT_TEXT_OK)
                return RT_METABALL_TEXT_BAD;
        }
    }
    return RT_TEXT_OK;
}

int rt_metaball_form(struct ku_vls *str, const struct rt_functab *ftp)
{
    RT_CK_FUNCTAB(ftp);
    ku_vls_printf(str, "method %%f thresh %%f PL {{ %%f %%f %%f %%f %%f } ...}");
    return RT_TEXT_OK;
}
