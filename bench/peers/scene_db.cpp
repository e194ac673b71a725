/*
 * scene_db.cpp: a scene written as a database file: boxes, cones and
 * combinations through the object writers, spheres, ellipsoids, tori and
 * half-spaces (which have no writer of their own) as records through
 * wdb_export, each
 * region as a combination of its members in order, and one group of all
 * regions named kSceneTop.
 *
 * Invariant: shape i is stored as scene_shape_name(i), region j as
 * scene_region_name(j) with region id j + 1; a failed store stops the
 * write with a message.
 */
#include <stdio.h>
#include <string.h>

#include "ku/malloc.h"
#include "kn/vmath.h"
#include "scene.h"
#include "virer/functab.h"
#include "virer/primitives/ell.h"
#include "virer/primitives/half.h"
#include "virer/primitives/tor.h"
#include "virer/wdb.h"
#include "zovavo/wdb.h"

namespace peers {

namespace {

int scene_db_ell(struct rt_wdb *wdbp, const char *name, const Shape &s, int id)
{
    struct rt_ell_internal *ell = (struct rt_ell_internal *)ku_calloc(1, sizeof(*ell), "ell");
    ell->magic = RT_ELL_INTERNAL_MAGIC;
    KN_VMOVE(ell->v, s.v);
    if (s.kind == SHAPE_SPHERE) {
        KN_VSET(ell->a, s.r1, 0, 0);
        KN_VSET(ell->b, 0, s.r1, 0);
        KN_VSET(ell->c, 0, 0, s.r1);
    } else {
        KN_VMOVE(ell->a, s.a);
        KN_VMOVE(ell->b, s.b);
        KN_VMOVE(ell->c, s.c);
    }
    return wdb_export(wdbp, name, ell, id, 1.0);
}

int scene_db_tor(struct rt_wdb *wdbp, const char *name, const Shape &s)
{
    struct rt_tor_internal *tor = (struct rt_tor_internal *)ku_calloc(1, sizeof(*tor), "tor");
    tor->magic = RT_TOR_INTERNAL_MAGIC;
    KN_VMOVE(tor->v, s.v);
    KN_VMOVE(tor->h, s.c);
    tor->r_a = tor->r_b = s.r1;
    tor->r_h = s.r2;
    KN_VSCALE(tor->a, s.a, s.r1);
    KN_VSCALE(tor->b, s.b, s.r1);
    return wdb_export(wdbp, name, tor, ID_TOR, 1.0);
}

int scene_db_half(struct rt_wdb *wdbp, const char *name, const Shape &s)
{
    struct rt_half_internal *h = (struct rt_half_internal *)ku_calloc(1, sizeof(*h), "half");
    h->magic = RT_HALF_INTERNAL_MAGIC;
    KN_VMOVE(h->eqn, s.a);
    h->eqn[3] = s.r1;
    return wdb_export(wdbp, name, h, ID_HALF, 1.0);
}

int scene_db_parallelepiped(struct rt_wdb *wdbp, const char *name, const Shape &s)
{
    /* The corner order of mk_rpp: the face at v + a, then the face at v. */
    fastf_t pt[8][3];
    for (int k = 0; k < 3; k++) {
        pt[0][k] = s.v[k] + s.a[k];
        pt[1][k] = s.v[k] + s.a[k] + s.b[k];
        pt[2][k] = s.v[k] + s.a[k] + s.b[k] + s.c[k];
        pt[3][k] = s.v[k] + s.a[k] + s.c[k];
        pt[4][k] = s.v[k];
        pt[5][k] = s.v[k] + s.b[k];
        pt[6][k] = s.v[k] + s.b[k] + s.c[k];
        pt[7][k] = s.v[k] + s.c[k];
    }
    return mk_arb8(wdbp, name, &pt[0][0]);
}

int scene_db_shape(struct rt_wdb *wdbp, const char *name, const Shape &s)
{
    switch (s.kind) {
    case SHAPE_SPHERE: return scene_db_ell(wdbp, name, s, ID_SPH);
    case SHAPE_ELLIPSOID: return scene_db_ell(wdbp, name, s, ID_ELL);
    case SHAPE_TORUS: return scene_db_tor(wdbp, name, s);
    case SHAPE_CONE:
        if (s.r1 == s.r2)
            return mk_rcc(wdbp, name, s.v, s.a, s.r1);
        return mk_trc_h(wdbp, name, s.v, s.a, s.r1, s.r2);
    case SHAPE_BOX: return mk_rpp(wdbp, name, s.v, s.a);
    case SHAPE_PARALLELEPIPED: return scene_db_parallelepiped(wdbp, name, s);
    case SHAPE_HALF: return scene_db_half(wdbp, name, s);
    }
    return -1;
}

} // namespace

int scene_write_db(const Scene &sc, const std::string &path)
{
    remove(path.c_str());
    struct rt_wdb *wdbp = wdb_fopen(path.c_str());
    if (!wdbp) {
        fprintf(stderr, "peers: cannot create %s\n", path.c_str());
        return -1;
    }
    int ret = mk_id(wdbp, sc.name.c_str()) < 0 ? -1 : 0;
    for (size_t i = 0; ret == 0 && i < sc.shapes.size(); i++)
        if (scene_db_shape(wdbp, scene_shape_name((int)i).c_str(), sc.shapes[i]) < 0)
            ret = -1;
    struct wmember all;
    ku_list_init(&all.l);
    for (size_t j = 0; ret == 0 && j < sc.regions.size(); j++) {
        struct wmember head;
        ku_list_init(&head.l);
        for (const Member &m : sc.regions[j].members)
            mk_addmember(scene_shape_name(m.shape).c_str(), &head.l, NULL, m.op);
        std::string rname = scene_region_name((int)j);
        if (mk_comb(wdbp, rname.c_str(), &head.l, 1, NULL, NULL, NULL, (int)j + 1, 0, 1, 100, 0, 0,
                    0) < 0)
            ret = -1;
        mk_addmember(rname.c_str(), &all.l, NULL, WMOP_UNION);
    }
    if (ret == 0 && mk_comb(wdbp, kSceneTop, &all.l, 0, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0, 0) < 0)
        ret = -1;
    mk_freemembers(&all.l);
    wdb_close(wdbp);
    if (ret < 0)
        fprintf(stderr, "peers: storing scene %s into %s failed\n", sc.name.c_str(), path.c_str());
    return ret;
}

} // namespace peers
