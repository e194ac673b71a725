/*
 * id.cpp: the writers' units factor and the title writer.
 *
 * Invariant: mk_conv2mm stays 1.0; stored objects are in millimetres.
 */
#include "virer/db_i.h"
#include "virer/dirbuild.h"
#include "virer/wdb.h"
#include "zovavo/wdb.h"

double mk_conv2mm = 1.0;

int mk_id(struct rt_wdb *wdbp, const char *title)
{
    RT_CK_WDB(wdbp);
    return db_update_ident(wdbp->wdb_dbip, title, 1.0);
}
