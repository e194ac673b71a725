/*
 * db5_attr.cpp: the attribute block of a version 5 object: encoding a set,
 * decoding a block, and decoding the attributes of a whole stored object.
 *
 * Invariant: the decoder reads nothing outside the block it is given and
 * answers a malformed block with -1 and a message; only broken in-memory
 * records (bad magics) are fatal here.
 */
#include "virer/db5_attr.h"

#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "virer/db5.h"

/* Whether pair i is written: it has a name, and no later pair has the
 * same name (a lookup sees the later one). */
static int db5_attr_pair_written(const struct ku_attribute_value_set *avs, size_t i)
{
    const char *name = avs->avp[i].name;
    if (name == NULL || name[0] == '\0')
        return 0;
    for (size_t j = i + 1; j < avs->count; j++)
        if (avs->avp[j].name != NULL && ku_strcmp(avs->avp[j].name, name) == 0)
            return 0;
    return 1;
}

void db5_export_attributes(struct ku_external *ext, const struct ku_attribute_value_set *avs)
{
    size_t need = 0, i;
    uint8_t *cp;

    KU_CK_EXTERNAL(ext);
    KU_CK_AVS(avs);
    if (ku_debug & KU_DEBUG_AVS)
        ku_avs_print(avs, "db5_export_attributes");
    ext->ext_nbytes = 0;
    ext->ext_buf = NULL;
    for (i = 0; i < avs->count; i++) {
        if (!db5_attr_pair_written(avs, i))
            continue;
        const char *value = avs->avp[i].value;
        need += strlen(avs->avp[i].name) + 1 + (value ? strlen(value) : 0) + 1;
    }
    if (need == 0)
        return;
    need++; /* the final NUL */

    ext->ext_buf = (uint8_t *)ku_malloc(need, "db5_export_attributes");
    cp = ext->ext_buf;
    for (i = 0; i < avs->count; i++) {
        if (!db5_attr_pair_written(avs, i))
            continue;
        const char *name = avs->avp[i].name;
        const char *value = avs->avp[i].value ? avs->avp[i].value : "";
        size_t n = strlen(name) + 1, v = strlen(value) + 1;
        memcpy(cp, name, n);
        cp += n;
        memcpy(cp, value, v);
        cp += v;
    }
    *cp++ = '\0';
    KU_ASSERT((size_t)(cp - ext->ext_buf) == need);
    ext->ext_nbytes = need;
}

/* Step over one NUL-terminated text starting at *cp; 0, or -1 when it
 * starts at the end or has no NUL before it. */
static int db5_attr_skip_text(const uint8_t **cp, const uint8_t *ep)
{
    if (*cp >= ep)
        return -1;
    const uint8_t *nul = (const uint8_t *)memchr(*cp, '\0', (size_t)(ep - *cp));
    if (nul == NULL)
        return -1;
    *cp = nul + 1;
    return 0;
}

int db5_import_attributes(struct ku_attribute_value_set *avs, const struct ku_external *ext)
{
    const uint8_t *cp, *ep;
    size_t count = 0;

    KU_CK_EXTERNAL(ext);
    if (ext->ext_nbytes < 4) {
        ku_log(
            "db5_import_attributes() attribute block of %zu bytes is too short, database is probably corrupted\n",
            (size_t)ext->ext_nbytes);
        return DB5_ATTR_BAD_BLOCK;
    }
    cp = ext->ext_buf;
    ep = cp + ext->ext_nbytes;
    for (;;) {
        if (cp >= ep) {
            /* fixed text */
            ku_log(
                "db5_import_attributes() ran off end of buffer, database is probably corrupted\n");
            return DB5_ATTR_BAD_BLOCK;
        }
        if (*cp == '\0')
            break;
        if (db5_attr_skip_text(&cp, ep) < 0 || db5_attr_skip_text(&cp, ep) < 0) {
            /* fixed text */
            ku_log(
                "db5_import_attributes() ran off end of buffer, database is probably corrupted\n");
            return DB5_ATTR_BAD_BLOCK;
        }
        count++;
    }
    if (cp + 1 != ep) {
        ku_log(
            "db5_import_attributes() %zu bytes follow the final NUL, database is probably corrupted\n",
            (size_t)(ep - cp - 1));
        return DB5_ATTR_BAD_BLOCK;
    }

    ku_avs_init(avs, count, "db5_import_attributes");
    cp = ext->ext_buf;
    while (*cp != '\0') {
        const char *name = (const char *)cp;
        const char *value = name + strlen(name) + 1;
        cp = (const uint8_t *)value + strlen(value) + 1;
        if (ku_avs_add(avs, name, value) != 2) {
            ku_log(
                "db5_import_attributes() attribute \"%s\" is repeated, database is probably corrupted\n",
                name);
            ku_avs_free(avs);
            return DB5_ATTR_BAD_BLOCK;
        }
    }
    KU_ASSERT(avs->count == count);
    if (ku_debug & KU_DEBUG_AVS)
        ku_avs_print(avs, "db5_import_attributes");
    return (int)count;
}

int db5_import_object_attributes(struct ku_attribute_value_set *avs, const struct ku_external *ext)
{
    struct db5_raw_internal raw;

    KU_CK_EXTERNAL(ext);
    KU_CK_AVS(avs);
    if (ext->ext_buf == NULL ||
        db5_get_raw_internal_ptr(&raw, ext->ext_buf, (size_t)ext->ext_nbytes) == NULL)
        return DB5_ATTR_BAD_OBJECT;
    if (raw.attributes.ext_nbytes == 0)
        return 0;
    if (db5_import_attributes(avs, &raw.attributes) < 0)
        return DB5_ATTR_BAD_OBJECT_BLOCK;
    return 0;
}
