/*
 * attributes.cpp: the standard attributes (names, aliases, help texts),
 * normalising a set to standard names, and the two-way mapping between a
 * combination's region fields and its attributes.
 *
 * Invariant: the table's row position is the attribute number; the
 * terminator row carries DB5_ATTR_NOT_STANDARD and empty texts.
 */
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ku/avs.h"
#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/str.h"
#include "ku/text.h"
#include "ku/vls.h"
#include "virer/comb.h"
#include "virer/db5_attr.h"
#include "virer/directory.h"

const struct db5_std_attr db5_std_attr_table[] = {
    { DB5_ATTR_REGION, 0, 0, "region", "boolean", "Yes, R, 1, 0", "", "Region Flag",
      "The Region Flag identifies a particular geometric combination as being a solid material; "
      "in other words, any geometry below this combination in the tree can overlap without the "
      "overlap being regarded as a non-physical description, since it is the combination of all "
      "descriptions in the region object that defines the physical volume in space." },
    { DB5_ATTR_REGION_ID, 0, 0, "region_id", "an integer", "0, -1, and positive integers", "id",
      "Region Identifier Number",
      "The Region Identifier Number identifies a particular region with a unique number. This "
      "allows multiple region objects to be regarded as being the same type of region, without "
      "requiring that they be included in the same combination object." },
    { DB5_ATTR_MATERIAL_ID, 0, 0, "material_id", "zero or positive integer (user-defined)", "",
      "veltmater,mat", "Material Identifier Number",
      "The Material ID Number corresponds to an entry in a DENSITIES table, usually contained in "
      "a text file.  This table associates numbers with material names and density information "
      "used by analytical programs such as 'zomtal'." },
    { DB5_ATTR_AIR, 0, 0, "aircode", "an integer (application defined)", "'0', '1', or '-2'", "air",
      "Air Code",
      "Any non-zero Air Code alerts the raytracer that the region in question is modeling air "
      "which is handled by specialized rules in VIRER." },
    { DB5_ATTR_LOS, 0, 0, "los", "an integer in the inclusive range: 0 to 100", "'24' or '100'", "",
      "Line of Sight Thickness Equivalence", "" },
    { DB5_ATTR_COLOR, 0, 0, "color", "a 3-tuple of RGB values", "\"0 255 255\"", "rgb", "Color",
      "" },
    { DB5_ATTR_SHADER, 0, 0, "shader", "a string of shader characteristics in a standard format",
      "", "oshader", "Shader Name",
      "VIRER can use a variety of shaders when rendering.  This attribute holds a text string which "
      "corresponds to the name and other details of the shader to be used." },
    { DB5_ATTR_INHERIT, 0, 0, "inherit", "boolean", "Yes, 1, 0", "", "Inherit Properties",
      "The Inherit Properties value, if true, indicates all child objects inherit the attributes of "
      "this parent object." },
    { DB5_ATTR_TIMESTAMP, 1, 0, "mtime",
      "a binary time stamp for an object's last mod time (the time is displayed in human-readable "
      "form with the 'attr' command)",
      "", "timestamp,time_stamp,modtime,mod_time,mtime", "Time Stamp", "" },
    { DB5_ATTR_NOT_STANDARD, 0, 0, "", "", "", "", "", "" }
};

const char *db5_standard_attribute(int n)
{
    if (n < 0 || n >= DB5_ATTR_NOT_STANDARD)
        return NULL;
    return db5_std_attr_table[n].name;
}

/* Whether name equals one of the comma-separated aliases, ignoring case. */
static int db5_alias_match(const char *aliases, const char *name)
{
    size_t len = strlen(name);
    const char *cp = aliases;
    while (*cp != '\0') {
        const char *comma = strchr(cp, ',');
        size_t n = comma ? (size_t)(comma - cp) : strlen(cp);
        if (n == len && n > 0 && ku_strncasecmp(cp, name, n) == 0)
            return 1;
        if (comma == NULL)
            break;
        cp = comma + 1;
    }
    return 0;
}

int db5_standardize_attribute(const char *name)
{
    if (name == NULL)
        return DB5_ATTR_NOT_STANDARD;
    for (const struct db5_std_attr *ap = db5_std_attr_table; ap->number != DB5_ATTR_NOT_STANDARD;
         ap++) {
        if (ku_strcasecmp(ap->name, name) == 0)
            return ap->number;
        if (db5_alias_match(ap->aliases, name))
            return ap->number;
    }
    return DB5_ATTR_NOT_STANDARD;
}

/* Store value under name in s; the region and inherit flags become "R"
 * and "1" when true and are removed when false. */
static void db5_std_store(struct ku_attribute_value_set *s, int number, const char *name,
                          const char *value)
{
    if (number == DB5_ATTR_REGION || number == DB5_ATTR_INHERIT) {
        if (ku_str_true(value))
            ku_avs_add(s, name, number == DB5_ATTR_REGION ? "R" : "1");
        else
            ku_avs_remove(s, name);
        return;
    }
    ku_avs_add(s, name, value);
}

/* avs takes s's pairs, last first, and s is left empty: what freeing avs
 * and merging s into it gives, since s's names are distinct and none is
 * empty, without copying every text twice (every object read from a
 * database passes here). */
static void db5_std_take_reversed(struct ku_attribute_value_set *avs,
                                  struct ku_attribute_value_set *s)
{
    ku_avs_free(avs);
    for (size_t i = 0, j = s->count; i + 1 < j; i++, j--) {
        struct attribute_value_pair t = s->avp[i];
        s->avp[i] = s->avp[j - 1];
        s->avp[j - 1] = t;
    }
    avs->avp = s->avp;
    avs->count = s->count;
    avs->max = s->max;
    /* The texts are s's own heap copies, none in avs's read-only range. */
    avs->readonly_min = avs->readonly_max = NULL;
    ku_avs_init_empty(s);
}

/* The row whose name is exactly name, or DB5_ATTR_NOT_STANDARD. */
static int db5_std_row_named(const char *name)
{
    for (int t = 0; t < DB5_ATTR_NOT_STANDARD; t++)
        if (strcmp(name, db5_std_attr_table[t].name) == 0)
            return t;
    return DB5_ATTR_NOT_STANDARD;
}

/* 1 when standardizing would give avs back as it is: no name empty or
 * twice, every name either a standard one as written (the region and
 * inherit flags reading "R" and "1") or one that maps to none, and every
 * standard one after every other.  Sets written by this library are so,
 * and every object read passes here. */
static int db5_std_already(const struct ku_attribute_value_set *avs)
{
    int seen_standard = 0;
    for (size_t i = 0; i < avs->count; i++) {
        const char *name = avs->avp[i].name;
        const char *value = avs->avp[i].value;
        if (name == NULL || name[0] == '\0')
            return 0;
        for (size_t j = 0; j < i; j++)
            if (strcmp(avs->avp[j].name, name) == 0)
                return 0;
        int t = db5_std_row_named(name);
        if (t == DB5_ATTR_NOT_STANDARD) {
            if (seen_standard || db5_standardize_attribute(name) != DB5_ATTR_NOT_STANDARD)
                return 0;
            continue;
        }
        seen_standard = 1;
        if (t == DB5_ATTR_REGION && (value == NULL || strcmp(value, "R") != 0))
            return 0;
        if (t == DB5_ATTR_INHERIT && (value == NULL || strcmp(value, "1") != 0))
            return 0;
    }
    return 1;
}

int db5_standardize_avs(struct ku_attribute_value_set *avs)
{
    struct ku_attribute_value_set s;
    int conflicts = 0;
    size_t i;

    KU_CK_AVS(avs);
    if (avs->count == 0 || db5_std_already(avs))
        return 0;
    ku_avs_init(&s, avs->count, "db5_standardize_avs");

    /* Names already standard take their place first. */
    for (i = avs->count; i-- > 0;) {
        const char *name = avs->avp[i].name;
        for (int t = 0; t < DB5_ATTR_NOT_STANDARD; t++) {
            if (name != NULL && strcmp(name, db5_std_attr_table[t].name) == 0) {
                db5_std_store(&s, t, name, avs->avp[i].value);
                break;
            }
        }
    }
    for (i = avs->count; i-- > 0;) {
        const char *name = avs->avp[i].name;
        const char *value = avs->avp[i].value;
        int t = db5_standardize_attribute(name);
        if (t == DB5_ATTR_NOT_STANDARD) {
            ku_avs_add(&s, name, value);
            continue;
        }
        const char *std = db5_std_attr_table[t].name;
        const char *have = ku_avs_get(&s, std);
        if (have == NULL) {
            db5_std_store(&s, t, std, value);
        } else if (ku_strcmp(have, value) != 0) {
            db5_std_store(&s, t, name, value);
            conflicts++;
        }
    }

    db5_std_take_reversed(avs, &s);
    return conflicts;
}

/* The value of name in avs without surrounding white space; an absent
 * one reads "(null)".  A value with none is returned as it is (the common
 * case: every combination read passes here), else it is trimmed into v. */
static const char *db5_attr_text(struct ku_vls *v, const struct ku_attribute_value_set *avs,
                                 const char *name)
{
    const char *value = ku_avs_get(avs, name);
    if (!value)
        return "(null)";
    size_t n = strlen(value);
    if (n == 0 || (!isspace((unsigned char)value[0]) && !isspace((unsigned char)value[n - 1])))
        return value;
    ku_vls_strcpy(v, value);
    ku_vls_trimspace(v);
    return ku_vls_addr(v);
}

/* Values that stand for "no value". */
static int db5_attr_unset(const char *text)
{
    return text[0] == '\0' || strcmp(text, "(null)") == 0 || strcmp(text, "del") == 0;
}

/* A whole integer text in any base prefix into *out; 0, or -1 when the
 * text is not a number or does not fit the 32-bit field. */
static int db5_attr_int(const char *text, int32_t *out)
{
    char *end = NULL;
    errno = 0;
    long v = strtol(text, &end, 0);
    if (end == text || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return -1;
    *out = (int32_t)v;
    return 0;
}

/* One integer region field: unset values give 0, numbers are stored, and
 * anything else keeps the field with the given warning. */
static void db5_attr_sync_int(int32_t *field, const struct ku_attribute_value_set *avs,
                              const char *name, const char *warning, const struct directory *dp,
                              struct ku_vls *v)
{
    const char *text = db5_attr_text(v, avs, name);
    if (db5_attr_unset(text)) {
        *field = 0;
        return;
    }
    if (db5_attr_int(text, field) < 0)
        ku_log(warning, dp->d_namep, text, (long)*field);
}

static void db5_attr_sync_color(struct rt_comb_internal *comb, const char *text,
                                const struct directory *dp)
{
    int r = 0, g = 0, b = 0;
    int n;

    if (db5_attr_unset(text)) {
        comb->has_color = 0;
        return;
    }
    n = ku_sscanf(text, "%3i%*c%3i%*c%3i", &r, &g, &b);
    if (n == 3) {
        if (r < 0 || g < 0 || b < 0) {
            comb->has_color = 0;
            return;
        }
        comb->rgb[0] = (uint8_t)(r > 255 ? 255 : r);
        comb->rgb[1] = (uint8_t)(g > 255 ? 255 : g);
        comb->rgb[2] = (uint8_t)(b > 255 ? 255 : b);
        comb->has_color = 1;
        return;
    }
    if (n == 1 && r < 0) {
        comb->has_color = 0;
        return;
    }
    if (comb->has_color)
        ku_log(
            "WARNING: [%s] color does not match an R/G/B pattern\nColor remains unchanged at %d/%d/%d\n",
            dp->d_namep, comb->rgb[0], comb->rgb[1], comb->rgb[2]);
}

void db5_sync_attr_to_comb(struct rt_comb_internal *comb, const struct ku_attribute_value_set *avs,
                           struct directory *dp)
{
    struct ku_vls v = KU_VLS_INIT_ZERO;

    RT_CK_COMB(comb);
    KU_CK_AVS(avs);
    RT_CK_DIR(dp);

    comb->is_region = ku_str_true(db5_attr_text(&v, avs, "region")) ? 1 : 0;
    /* Workers walking one tree import the same combination at once: the
     * entry's flags are written only when they change, so that walks of
     * a consistent database only read them. */
    if (((dp->d_flags & RT_DIR_REGION) != 0) != (comb->is_region != 0))
        dp->d_flags ^= RT_DIR_REGION;

    db5_attr_sync_int(&comb->region_id, avs, "region_id",
                      "WARNING: [%s] has invalid region_id value [%s]\nregion_id remains at %ld\n",
                      dp, &v);
    db5_attr_sync_int(
        &comb->VELTmater, avs, "material_id",
        "WARNING: [%s] has invalid material_id value [%s]\nmateriel_id remains at %ld\n", dp, &v);
    db5_attr_sync_int(&comb->aircode, avs, "aircode",
                      "WARNING: [%s] has invalid aircode value [%s]\naircode remains at %ld\n", dp,
                      &v);
    db5_attr_sync_int(&comb->los, avs, "los",
                      "WARNING: [%s] has invalid los value %s\nlos remains at %ld\n", dp, &v);

    db5_attr_sync_color(comb, db5_attr_text(&v, avs, "color"), dp);

    const char *shader = db5_attr_text(&v, avs, "shader");
    if (db5_attr_unset(shader))
        ku_vls_trunc(&comb->shader, 0);
    else
        ku_vls_strcpy(&comb->shader, shader);

    comb->inherit = (uint8_t)ku_str_true(ku_avs_get(avs, "inherit"));
    ku_vls_free(&v);
}

/* name = "%ld" of value when set, else name removed. */
static void db5_attr_put_long(struct ku_attribute_value_set *avs, const char *name, int set,
                              long value)
{
    char buf[32];
    if (!set) {
        ku_avs_remove(avs, name);
        return;
    }
    snprintf(buf, sizeof(buf), "%ld", value);
    ku_avs_add(avs, name, buf);
}

void db5_sync_comb_to_attr(struct ku_attribute_value_set *avs, const struct rt_comb_internal *comb)
{
    char buf[48];

    KU_CK_AVS(avs);
    RT_CK_COMB(comb);

    if (comb->is_region)
        ku_avs_add(avs, "region", "R");
    else
        ku_avs_remove(avs, "region");
    db5_attr_put_long(avs, "region_id", comb->is_region, comb->region_id);
    db5_attr_put_long(avs, "material_id", comb->VELTmater != 0, comb->VELTmater);
    db5_attr_put_long(avs, "aircode", comb->aircode != 0, comb->aircode);
    db5_attr_put_long(avs, "los", comb->los != 0, comb->los);

    if (comb->has_color) {
        snprintf(buf, sizeof(buf), "%d/%d/%d", comb->rgb[0], comb->rgb[1], comb->rgb[2]);
        ku_avs_add(avs, "color", buf);
    } else {
        ku_avs_remove(avs, "color");
    }

    const char *shader = ku_vls_addr(&comb->shader);
    if (shader[0] != '\0' && strcmp(shader, "(null)") != 0)
        ku_avs_add(avs, "shader", shader);
    else
        ku_avs_remove(avs, "shader");

    db5_attr_put_long(avs, "inherit", comb->inherit != 0, comb->inherit);
}
