/*
 * joint_edit.cpp: picking and dragging a joint: the selection of a pick
 * ray, and the turn about the joint's location that a drag applies to
 * the object of its first reference path, written to the database.
 *
 * Invariant: a drag either writes one finite turn and moves the
 * selection's offset on, or writes nothing and leaves the offset alone.
 */
#include "virer/primitives/joint.h"

#include <math.h>
#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "ku/vls.h"
#include "kn/line.h"
#include "kn/mat.h"
#include "kn/tol.h"
#include "kn/vmath.h"
#include "virer/comb.h"
#include "virer/db_dir.h"
#include "virer/db_i.h"
#include "virer/directory.h"
#include "virer/fullpath.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/common/prim.h"
#include "virer/rt_selection.h"
#include "virer/tree.h"
#include "virer/tree_state.h"

#define JOINT_SELECTION_KIND 1
#define JOINT_DRAG_MIN       0.0005 /* a smaller move in every axis is no move */
#define JOINT_AXIS_ZERO      1e-77

struct rt_selection_set *rt_joint_find_selections(const struct rt_db_internal *ip,
                                                  const struct rt_selection_ray *query)
{
    const struct rt_joint_internal *jip;
    struct kn_tol tol;
    struct joint_selection *js;
    struct rt_selection *sel;
    struct rt_selection_set *set;
    point_t pca;
    fastf_t dist;

    RT_CK_DB_INTERNAL(ip);
    jip = (const struct rt_joint_internal *)ip->idb_ptr;
    RT_CK_JOINT(jip);
    tol.magic = KN_TOL_MAGIC;
    tol.dist = 0.0;
    tol.dist_sq = 0.0;
    tol.perp = 0.0;
    tol.para = 1.0;
    kn_dist_pnt3_line3(&dist, pca, query->start, query->dir, jip->location, &tol);

    js = (struct joint_selection *)ku_calloc(1, sizeof(*js), "joint_selection");
    js->kind = JOINT_SELECTION_KIND;
    KN_VSUB2(js->offset, pca, jip->location);
    sel = (struct rt_selection *)ku_calloc(1, sizeof(*sel), "rt_selection");
    sel->item = js;
    set = (struct rt_selection_set *)ku_calloc(1, sizeof(*set), "rt_selection_set");
    ku_ptbl_init(&set->selections, 0, "joint selections");
    ku_ptbl_ins(&set->selections, sel);
    set->free_selection = rt_joint_free_selection;
    return set;
}

void rt_joint_free_selection(struct rt_selection *s)
{
    ku_free(s->item, "joint_selection");
    ku_free(s, "rt_selection");
}

static int joint_mat_finite(const mat_t m)
{
    return rt_prim_finite(m, 16, NULL);
}

/* R: the turn about the line through loc that takes offset s to n, its
 * axis s x n carried by inv (the inverse path matrix) into the object's
 * frame: RT_PRIM_OK, or RT_JOINT_BAD with a message when s or n is zero
 * or the turn is not finite. */
static int joint_turn(mat_t R, const point_t loc, const vect_t s, const vect_t n, const mat_t inv)
{
    vect_t cross, axis;
    double ls = KN_MAGNITUDE(s), ln = KN_MAGNITUDE(n), c, angle;

    if (!(ls > 0.0) || !(ln > 0.0) || !isfinite(ls) || !isfinite(ln)) {
        ku_log("rt_joint_process_selection: offset of zero length, nothing turned\n");
        return RT_JOINT_BAD;
    }
    KN_VCROSS(cross, s, n);
    KN_MAT4X3VEC(axis, inv, cross);
    kn_vec_unitize(axis);
    c = KN_VDOT(n, s) / (ln * ls);
    c = c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c; /* rounding may pass +-1 */
    angle = acos(c);
    if (KN_MAGNITUDE(axis) < JOINT_AXIS_ZERO && angle >= JOINT_AXIS_ZERO) {
        ku_log("rt_joint_process_selection: half turn without an axis, nothing turned\n");
        return RT_JOINT_BAD;
    }
    kn_mat_axis_rot(R, loc, axis, angle);
    if (!joint_mat_finite(R)) {
        ku_log("rt_joint_process_selection: turn is not finite, nothing turned\n");
        return RT_JOINT_BAD;
    }
    return RT_PRIM_OK;
}

/* A one-element path: the object read through R and written back. */
static int joint_turn_object(struct db_i *dbip, struct directory *dp, const mat_t R)
{
    struct rt_db_internal in;

    rt_db_internal_init(&in);
    if (rt_db_get_internal(&in, dp, dbip, R, NULL) < 0) {
        ku_log("rt_joint_process_selection: cannot read '%s'\n", dp->d_namep);
        rt_db_free_internal(&in);
        return RT_JOINT_BAD;
    }
    if (rt_db_put_internal(dp, dbip, &in, NULL) < 0) {
        ku_log("rt_joint_process_selection: cannot write '%s'\n", dp->d_namep);
        return RT_JOINT_BAD;
    }
    return RT_PRIM_OK;
}

/* A longer path: the matrix of member name in combination dp becomes
 * (its matrix) x R, written back. */
static int joint_turn_member(struct db_i *dbip, struct directory *dp, const char *name,
                             const mat_t R)
{
    struct rt_db_internal in;
    struct rt_comb_internal *comb;
    union tree *leaf;
    mat_t m;

    rt_db_internal_init(&in);
    if (rt_db_get_internal(&in, dp, dbip, NULL, NULL) != ID_COMBINATION) {
        ku_log("rt_joint_process_selection: cannot read combination '%s'\n", dp->d_namep);
        rt_db_free_internal(&in);
        return RT_JOINT_BAD;
    }
    comb = (struct rt_comb_internal *)in.idb_ptr;
    leaf = comb ? db_find_named_leaf(comb->tree, name) : NULL;
    if (!leaf) {
        ku_log("couldn't lookup member to edit matrix\n"); /* fixed text */
        rt_db_free_internal(&in);
        return RT_JOINT_BAD;
    }
    if (leaf->tr_l.tl_mat)
        kn_mat_mul(m, leaf->tr_l.tl_mat, R);
    else
        KN_MAT_COPY(m, R);
    if (!joint_mat_finite(m)) {
        ku_log("rt_joint_process_selection: member matrix would not be finite\n");
        rt_db_free_internal(&in);
        return RT_JOINT_BAD;
    }
    if (!leaf->tr_l.tl_mat)
        leaf->tr_l.tl_mat = (matp_t)ku_malloc(sizeof(mat_t), "joint member matrix");
    KN_MAT_COPY(leaf->tr_l.tl_mat, m);
    if (rt_db_put_internal(dp, dbip, &in, NULL) < 0) {
        ku_log("rt_joint_process_selection: cannot write '%s'\n", dp->d_namep);
        return RT_JOINT_BAD;
    }
    return RT_PRIM_OK;
}

/* The inverse of the matrix of the whole path: RT_PRIM_OK, or
 * RT_JOINT_BAD with a message when it cannot be inverted.  A path that
 * cannot be followed to its end keeps the matrix accumulated so far: the
 * member lookup that follows reports the missing member. */
static int joint_path_inverse(struct db_i *dbip, struct db_full_path *path, mat_t inv)
{
    mat_t m;

    db_path_to_mat(dbip, path, m, 0, NULL);
    if (!joint_mat_finite(m) || !kn_mat_inverse(inv, m)) {
        ku_log("rt_joint_process_selection: path matrix cannot be inverted\n");
        return RT_JOINT_BAD;
    }
    return RT_PRIM_OK;
}

/* The drag of offset s by delta applied along path: RT_PRIM_OK, or
 * RT_JOINT_BAD with nothing written. */
static int joint_drag(struct db_i *dbip, struct db_full_path *path,
                      const struct rt_joint_internal *jip, const vect_t s, const vect_t n)
{
    mat_t inv, R;
    size_t len = (size_t)path->fp_len;

    if (joint_path_inverse(dbip, path, inv) != RT_PRIM_OK)
        return RT_JOINT_BAD;
    if (joint_turn(R, jip->location, s, n, inv) != RT_PRIM_OK)
        return RT_JOINT_BAD;
    if (len == 1)
        return joint_turn_object(dbip, path->fp_names[0], R);
    return joint_turn_member(dbip, path->fp_names[len - 2], path->fp_names[len - 1]->d_namep, R);
}

int rt_joint_process_selection(struct rt_db_internal *ip, struct db_i *dbip,
                               const struct rt_selection *selection,
                               const struct rt_selection_edit *op)
{
    const struct rt_joint_internal *jip;
    struct joint_selection *js;
    struct db_full_path path;
    vect_t n;
    int ret;

    if (op->kind == RT_SELECTION_EDIT_NONE)
        return RT_PRIM_OK;
    if (op->kind != RT_SELECTION_EDIT_TRANSLATE)
        return RT_JOINT_BAD;
    RT_CK_DB_INTERNAL(ip);
    jip = (const struct rt_joint_internal *)ip->idb_ptr;
    RT_CK_JOINT(jip);
    if (!selection || !selection->item)
        return RT_JOINT_BAD;
    js = (struct joint_selection *)selection->item;
    if (fabs(op->delta[0]) < JOINT_DRAG_MIN && fabs(op->delta[1]) < JOINT_DRAG_MIN &&
        fabs(op->delta[2]) < JOINT_DRAG_MIN)
        return RT_PRIM_OK;
    RT_CK_DBI(dbip);
    if (db_string_to_path(&path, dbip, ku_vls_addr(&jip->reference_path_1)) != DB_PATH_PARSED ||
        path.fp_len == 0) {
        ku_log("lookup failed\n"); /* fixed text */
        db_free_full_path(&path);
        return RT_JOINT_BAD;
    }
    KN_VADD2(n, js->offset, op->delta);
    ret = joint_drag(dbip, &path, jip, js->offset, n);
    if (ret == RT_PRIM_OK)
        KN_VMOVE(js->offset, n);
    db_free_full_path(&path);
    return ret;
}
