/*
 * submodel_plot.cpp: the submodel's wireframe: the nested tree walked on
 * one CPU from the placement, every leaf drawn by its own row.
 *
 * Invariant: a leaf arrives imported under the matrix accumulated from
 * the placement, so what it draws is already in model coordinates.
 */
#include "virer/primitives/submodel.h"

#include "ku/log.h"
#include "ku/file.h"
#include "ku/malloc.h"
#include "virer/db_i.h"
#include "virer/debug.h"
#include "virer/dirbuild.h"
#include "virer/directory.h"
#include "virer/fullpath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/tree.h"
#include "virer/tree_state.h"

/* The walk's client data: the database walked and the list drawn into. */
struct submodel_plot_client {
    struct db_i *dbip;
    struct ku_list *vhead;
};

union tree *rt_submodel_wireframe_leaf(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                       struct rt_db_internal *ip, void *client_data)
{
    const struct submodel_plot_client *cp = (const struct submodel_plot_client *)client_data;
    const struct rt_functab *ftp;
    const char *type;
    int ret = -1;

    RT_CK_DB_INTERNAL(ip);
    ftp = ip->idb_meth;
    type = ftp ? ftp->ft_name : "?";
    if (rt_debug & RT_DEBUG_TREEWALK) {
        char *s = db_path_to_string(pathp);
        ku_log("rt_submodel_wireframe_leaf(%s) path=%s\n", type, s);
        ku_free(s, "path string");
    }
    if (ftp && ftp->ft_plot)
        ret = ftp->ft_plot(cp->vhead, ip, tsp->ts_ttol, tsp->ts_tol, NULL);
    if (ret >= 0)
        return db_tree_new_node(OP_NOP);
    ku_log("rt_submodel_wireframe_leaf(%s): %s plot failure\n", type,
           pathp->fp_len ? pathp->fp_names[pathp->fp_len - 1]->d_namep : "?");
    return NULL;
}

/* The database of the nested tree, opened when it is another file. */
static struct db_i *submodel_plot_database(const struct rt_submodel_internal *sip, int *opened)
{
    const char *file = ku_vls_addr(&sip->file);
    struct db_i *dbip;

    *opened = 0;
    if (ku_vls_strlen(&sip->file) == 0)
        return sip->dbip;
    dbip = ku_file_regular(file) ? db_open(file, "r") : NULL;
    if (!dbip) {
        ku_log("Cannot open geometry database file (%s) to store plot\n", file);
        return NULL;
    }
    if (dbip->dbi_nobj == 0 && db_dirbuild(dbip) < 0) {
        ku_log("rt_submodel_plot() db_dirbuild() failure\n");
        db_close(dbip);
        return NULL;
    }
    *opened = 1;
    return dbip;
}

int rt_submodel_plot(struct ku_list *vhead, struct rt_db_internal *ip,
                     const struct kg_tess_tol *ttol, const struct kn_tol *tol,
                     const struct view_info *info)
{
    const struct rt_submodel_internal *sip;
    struct submodel_plot_client client;
    struct db_tree_state state;
    const char *treetop;
    int opened, ret;

    (void)info;
    RT_CK_DB_INTERNAL(ip);
    sip = (const struct rt_submodel_internal *)ip->idb_ptr;
    RT_CK_SUBMODEL(sip);
    client.vhead = vhead;
    client.dbip = submodel_plot_database(sip, &opened);
    if (!client.dbip)
        return -1;
    state = rt_initial_tree_state;
    state.ts_dbip = client.dbip;
    state.ts_ttol = ttol;
    state.ts_tol = tol;
    KN_MAT_COPY(state.ts_mat, sip->placement);
    treetop = ku_vls_addr(&sip->treetop);
    ret = db_walk_tree(client.dbip, 1, &treetop, 1, &state, NULL, NULL,
                       rt_submodel_wireframe_leaf, &client);
    if (ret < 0)
        ku_log("rt_submodel_plot() db_walk_tree(%s) failure\n", treetop);
    if (opened)
        db_close(client.dbip);
    return ret;
}
