/*
 * brep_text.cpp: the B-rep row's text slots: the description (a heading
 * and, when verbose, the B-rep's dump), get (the stored body as base64)
 * and adjust (a B-rep from base64 text).
 *
 * Invariant: adjust replaces the record's B-rep only with one read whole
 * from the text; on any failure the record keeps what it held.  The
 * NURBS-layer objects live only inside brep_text_dump and the model
 * routines; the slots append to their texts after those have returned.
 */
#include <cstdlib>
#include <cstring>

#include "ku/base64.h"
#include "ku/bomb.h"
#include "ku/malloc.h"
#include "ku/vls.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_textlog.h"
#include "virer/internal.h"
#include "virer/primitives/brep.h"
#include "virer/primitives/brep/brep_model.h"

using namespace kon;

#define BREP_TEXT_TAKEN "the B-rep has been taken by its preparation"

/* The dump of brep (ON_Brep::Dump) as narrow text from the C allocator;
 * null when there is none or memory is short. */
static char *brep_text_dump(const ON_Brep *brep)
{
    ON_wString w;
    {
        ON_TextLog log(w);
        brep->Dump(log);
    }
    ON_String s(w);
    size_t n = (size_t)s.Length();
    char *p = (char *)std::malloc(n + 1);
    if (p) {
        std::memcpy(p, s.Array(), n);
        p[n] = '\0';
    }
    return p;
}

int rt_brep_describe(struct ku_vls *logstr, const struct rt_db_internal *ip, int verbose,
                     double mm2local)
{
    (void)mm2local;
    KU_CK_VLS(logstr);
    RT_CK_DB_INTERNAL(ip);
    const struct rt_brep_internal *bip = (const struct rt_brep_internal *)ip->idb_ptr;
    RT_BREP_CK_MAGIC(bip);
    char *dump = bip->brep ? brep_text_dump(bip->brep) : nullptr;
    ku_vls_strcat(logstr, "Boundary Representation (BREP) object\n");
    if (verbose && dump) {
        const char *nl = std::strchr(dump, '\n');
        if (nl)
            ku_vls_strcat(logstr, nl + 1);
    }
    std::free(dump);
    return RT_BREP_OK;
}

int rt_brep_get(struct ku_vls *logstr, const struct rt_db_internal *ip, const char *attr)
{
    KU_CK_VLS(logstr);
    RT_CK_DB_INTERNAL(ip);
    const struct rt_brep_internal *bip = (const struct rt_brep_internal *)ip->idb_ptr;
    RT_BREP_CK_MAGIC(bip);
    if (attr)
        return RT_BREP_FAIL;
    if (!bip->brep) {
        ku_vls_strcat(logstr, "brep: " BREP_TEXT_TAKEN "\n");
        return RT_BREP_FAIL;
    }
    ku_vls_sprintf(logstr, "brep");
    unsigned char *bytes = nullptr;
    size_t len = 0;
    if (rt_brep_model_write(bip, &bytes, &len) != BREP_MODEL_OK)
        return RT_BREP_FAIL;
    unsigned char *copy = (unsigned char *)ku_memdup(bytes, len, 1, "rt_memoryarchive createcopy");
    std::free(bytes);
    char *encoded = ku_b64_encode(copy, len);
    ku_vls_strcat(logstr, " \"");
    ku_vls_strcat(logstr, encoded);
    ku_vls_strcat(logstr, "\"");
    ku_free(copy, "free archive copy");
    ku_free(encoded, "free encoded brep string");
    return RT_BREP_OK;
}

int rt_brep_adjust(struct ku_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv)
{
    KU_CK_VLS(logstr);
    RT_CK_DB_INTERNAL(ip);
    if (argc != 1 || !argv || !argv[0])
        return RT_BREP_FAIL;
    struct rt_brep_internal *bip = (struct rt_brep_internal *)ip->idb_ptr;
    RT_BREP_CK_MAGIC(bip);
    unsigned char *decoded = nullptr;
    long n = ku_b64_decode(&decoded, argv[0]);
    ON_Brep *brep = nullptr;
    char *messages = nullptr;
    int rc = rt_brep_model_read(decoded, n > 0 ? (size_t)n : 0, &brep, &messages);
    ku_free(decoded, "Calloc b64 decoding buffer");
    if (messages) {
        ku_vls_strcat(logstr, messages);
        std::free(messages);
    }
    if (rc != BREP_MODEL_OK) {
        ku_vls_printf(logstr, "brep: %s\n", rt_brep_model_error(rc));
        return RT_BREP_FAIL;
    }
    delete bip->brep;
    bip->brep = brep;
    return RT_BREP_OK;
}
