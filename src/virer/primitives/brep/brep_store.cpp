/*
 * brep_store.cpp: the B-rep row's storage: the one-object 3dm model of the
 * stored body (brep_model.h), import, export, release, box and params.
 *
 * Invariant: a record hung on a wrapper by import always holds a B-rep
 * read whole from the body (a body that is not one readable model whose
 * first object is a B-rep is refused, the wrapper left without a record);
 * the slots that need the B-rep answer -1 for a record whose B-rep the
 * preparation has taken.  The NURBS-layer objects live only inside the
 * model routines, which reach nothing fatal; the slots do their checks
 * and library allocations outside them.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "ku/bomb.h"
#include "ku/external.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "nurbs/kon_base.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_model.h"
#include "nurbs/kon_textlog.h"
#include "nurbs/kon_xform.h"
#include "virer/db_i.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep/brep_archive.h"
#include "virer/primitives/brep/brep_model.h"
#include "virer/primitives/common/prim.h"

using namespace kon;

#define BREP_STORE_FREE_LABEL "rt_brep_internal free"

/* 17b3ecda-17ba-4e45-9e67-a2b8d9be520d, the id of every stored B-rep. */
static const ON_UUID brep_store_object_id = {
    0x17b3ecda, 0x17ba, 0x4e45, { 0x9e, 0x67, 0xa2, 0xb8, 0xd9, 0xbe, 0x52, 0x0d }
};

void rt_brep_fill_model(const struct rt_brep_internal *bip, ONX_Model &model)
{
    ON_Layer &layer = model.m_layer_table.AppendNew();
    layer.SetLayerIndex(0);
    layer.SetLayerName("Default");
    model.m_dimstyle_table.AppendNew().SetDefaults();
    ONX_Model_Object &mo = model.m_object_table.AppendNew();
    mo.m_object = bip->brep;
    mo.m_bDeleteObject = false;
    mo.m_attributes.m_name = ON_wString(BREP_MODEL_NAME);
    mo.m_attributes.m_layer_index = 0;
    mo.m_attributes.m_uuid = brep_store_object_id;
    model.m_properties.m_RevisionHistory.NewRevision();
    model.m_properties.m_Application.m_application_name = ON_wString("Korvid B-Rep primitive");
    model.Polish();
}

int rt_brep_model_write(const struct rt_brep_internal *bip, unsigned char **bytes, size_t *len)
{
    *bytes = nullptr;
    *len = 0;
    ONX_Model model;
    rt_brep_fill_model(bip, model);
    RT_MemoryArchive archive;
    ON_TextLog log(stderr);
    bool ok = model.Write(archive, 4, BREP_MODEL_COMMENT, &log);
    /* The model refers to the B-rep without owning it. */
    model.m_object_table[0].m_object = nullptr;
    if (!ok)
        return BREP_MODEL_WRITE_FAILED;
    unsigned char *copy = archive.CreateCopy();
    if (!copy)
        return BREP_MODEL_WRITE_FAILED;
    *bytes = copy;
    *len = archive.Size();
    return BREP_MODEL_OK;
}

/* A C-allocator copy of the narrow form of w; null for empty text. */
static char *brep_store_narrow(const ON_wString &w)
{
    if (w.IsEmpty())
        return nullptr;
    ON_String s(w);
    size_t n = (size_t)s.Length();
    char *p = (char *)std::malloc(n + 1);
    if (p) {
        std::memcpy(p, s.Array(), n);
        p[n] = '\0';
    }
    return p;
}

static int brep_store_take_first(const ONX_Model &model, ON_Brep **out)
{
    if (model.m_object_table.Count() < 1 || !model.m_object_table[0].m_object)
        return BREP_MODEL_NO_OBJECT;
    const ON_Brep *b = ON_Brep::Cast(model.m_object_table[0].m_object);
    if (!b)
        return BREP_MODEL_NOT_BREP;
    *out = ON_Brep::New(*b);
    return *out ? BREP_MODEL_OK : BREP_MODEL_NO_COPY;
}

int rt_brep_model_read(const unsigned char *data, size_t len, ON_Brep **out, char **log_text)
{
    *out = nullptr;
    if (log_text)
        *log_text = nullptr;
    ON::Begin();
    RT_MemoryArchive archive(data, len);
    ONX_Model model;
    ON_wString text;
    ON_TextLog to_text(text);
    ON_TextLog to_stderr(stderr);
    bool read = model.Read(archive, log_text ? &to_text : &to_stderr);
    int rc = read ? brep_store_take_first(model, out) : BREP_MODEL_UNREADABLE;
    if (log_text)
        *log_text = brep_store_narrow(text);
    return rc;
}

const char *rt_brep_model_error(int result)
{
    switch (result) {
    case BREP_MODEL_WRITE_FAILED: return "the B-rep could not be written as a model";
    case BREP_MODEL_UNREADABLE: return "the body is not a readable model";
    case BREP_MODEL_NO_OBJECT: return "the model holds no object";
    case BREP_MODEL_NOT_BREP: return "the model's first object is not a B-rep";
    case BREP_MODEL_NO_COPY: return "unable to copy the B-rep";
    default: return "no error";
    }
}

/* Moves the B-rep by the matrix (row-major, translation in the last
 * column, as ON_Xform); false when it cannot follow the map. */
static bool brep_store_place(ON_Brep *brep, const fastf_t *mat)
{
    double m16[16];
    for (int i = 0; i < 16; i++)
        m16[i] = mat[i];
    ON_Xform xf(m16);
    if (xf.IsIdentity(0.0))
        return true;
    return brep->Transform(xf);
}

int rt_brep_import5(struct rt_db_internal *ip, const struct ku_external *ep, const fastf_t *mat,
                    const struct db_i *dbip, struct resource *resp)
{
    (void)resp;
    if (dbip)
        RT_CK_DBI(dbip);
    KU_CK_EXTERNAL(ep);
    RT_CK_DB_INTERNAL(ip);

    ON_Brep *brep = nullptr;
    const unsigned char *body = ep->ext_buf;
    size_t len = body ? (size_t)ep->ext_nbytes : 0;
    int rc = rt_brep_model_read(body, len, &brep, nullptr);
    if (rc == BREP_MODEL_OK && mat && !brep_store_place(brep, mat)) {
        delete brep;
        ku_log("rt_brep_import5: the B-rep cannot follow the placing matrix\n");
        return RT_BREP_FAIL;
    }
    if (rc != BREP_MODEL_OK) {
        ku_log("rt_brep_import5: %s\n", rt_brep_model_error(rc));
        return RT_BREP_FAIL;
    }
    struct rt_brep_internal *bip = (struct rt_brep_internal *)rt_prim_new_internal(ip, ID_BREP);
    bip->brep = brep;
    return RT_BREP_OK;
}

int rt_brep_export5(struct ku_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip, struct resource *resp)
{
    (void)local2mm; /* the body carries the B-rep's own coordinates */
    (void)resp;
    if (!rt_prim_export_mine(ip, dbip, ID_BREP, ID_BREP))
        return RT_BREP_FAIL;
    const struct rt_brep_internal *bip = (const struct rt_brep_internal *)ip->idb_ptr;
    RT_BREP_CK_MAGIC(bip);
    KU_EXTERNAL_INIT(ep);
    if (!bip->brep) {
        ku_log("rt_brep_export5: the B-rep has been taken by its preparation\n");
        return RT_BREP_FAIL;
    }
    unsigned char *bytes = nullptr;
    size_t len = 0;
    if (rt_brep_model_write(bip, &bytes, &len) != BREP_MODEL_OK)
        return RT_BREP_FAIL;
    ep->ext_buf = (uint8_t *)ku_memdup(bytes, len, 1, "rt_memoryarchive createcopy");
    ep->ext_nbytes = len;
    std::free(bytes);
    return RT_BREP_OK;
}

void rt_brep_ifree(struct rt_db_internal *ip)
{
    RT_CK_DB_INTERNAL(ip);
    struct rt_brep_internal *bip = (struct rt_brep_internal *)ip->idb_ptr;
    RT_BREP_CK_MAGIC(bip);
    delete bip->brep;
    bip->brep = nullptr;
    bip->magic = 0;
    rt_prim_ifree(ip, BREP_STORE_FREE_LABEL);
}

int rt_brep_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct kn_tol *tol)
{
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    struct rt_brep_internal *bip = (struct rt_brep_internal *)ip->idb_ptr;
    RT_BREP_CK_MAGIC(bip);
    if (!bip->brep) {
        ku_log("rt_brep_bbox: the B-rep has been taken by its preparation\n");
        return RT_BREP_FAIL;
    }
    double lo[3] = { 0, 0, 0 }, hi[3] = { 0, 0, 0 };
    bip->brep->GetBBox(lo, hi, false);
    for (int k = 0; k < 3; k++) {
        (*min)[k] = lo[k];
        (*max)[k] = hi[k];
    }
    return RT_BREP_OK;
}

int rt_brep_params(struct pc_pc_set *ps, const struct rt_db_internal *ip)
{
    (void)ps;
    if (ip)
        RT_CK_DB_INTERNAL(ip);
    return RT_BREP_OK;
}
