/*
 * avs.cpp: attribute/value sets.
 *
 * Invariant: count <= max; avp holds max slots (null only while max is 0);
 * pairs 0 .. count-1 have a name, slots from count on are cleared.  Every
 * stored string outside the read-only range is a ku_strdup copy the set
 * owns.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "ku/avs.h"

#include <string.h>

#include "ku/bomb.h"
#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"

#define KUA_TRACE (ku_debug & KU_DEBUG_AVS)

// Passes null through as null, so a pair can be stored with a name and no value.
static const char *kua_dup(const char *s, const char *label)
{
    return s ? ku_strdup(s, label) : NULL;
}

/* Free s unless it lies in the set's read-only range. */
static void kua_release(const struct ku_attribute_value_set *avs, const char *s, const char *label)
{
    if (s == NULL)
        return;
    // Both ends of the range are inclusive. The addresses are compared as integers because
    // ordering pointers into unrelated objects is not well defined in C++. While readonly_max is
    // null, as ku_avs_init leaves it, every non-null string is freed.
    if (avs->readonly_max != NULL && (uintptr_t)s >= (uintptr_t)avs->readonly_min &&
        (uintptr_t)s <= (uintptr_t)avs->readonly_max)
        return;
    ku_free((void *)s, label);
}

// Nulls both pointers after the release, so the slot meets the cleared-slot rule as soon as it
// falls at or beyond count.
static void kua_release_pair(const struct ku_attribute_value_set *avs,
                             struct attribute_value_pair *app)
{
    kua_release(avs, app->name, "app->name");
    kua_release(avs, app->value, "app->value");
    app->name = app->value = NULL;
}

/* Room for one more pair: 32 more slots when full. */
static void kua_room_for_one(struct ku_attribute_value_set *avs)
{
    if (avs->count < avs->max)
        return;
    // Growth is by a fixed step, not doubling: a set made with 64 slots goes to 96 on its 65th
    // pair, and an empty one starts at 32.
    size_t nmax = avs->max + 32;
    if (avs->avp == NULL) {
        avs->avp = (struct attribute_value_pair *)ku_calloc(
            nmax, sizeof(struct attribute_value_pair), "attribute_value_pair.avp[] (add)");
    } else {
        avs->avp = (struct attribute_value_pair *)ku_realloc(
            avs->avp, nmax * sizeof(struct attribute_value_pair),
            "attribute_value_pair.avp[] (add)");
        // Reallocation leaves the added slots with indeterminate contents, so only the part from
        // the old max upward is cleared.
        memset(avs->avp + avs->max, 0, (nmax - avs->max) * sizeof(struct attribute_value_pair));
    }
    avs->max = nmax;
}

static void kua_append(struct ku_attribute_value_set *avs, const char *name, const char *value)
{
    kua_room_for_one(avs);
    // Take this address only after making room, since growing may move the array.
    struct attribute_value_pair *app = &avs->avp[avs->count++];
    app->name = kua_dup(name, "app->name");
    app->value = kua_dup(value, "app->value");
}

// Overwrites every field without releasing anything, so the set must not already own pairs. A size
// of 0 asks for the default of 64 slots.
void ku_avs_init(struct ku_attribute_value_set *avs, size_t n, const char *label)
{
    if (KUA_TRACE)
        ku_log("ku_avs_init(%p, len=%zu, %s)\n", (void *)avs, n, label);
    if (n == 0)
        n = 64;
    avs->magic = KU_AVS_MAGIC;
    avs->count = 0;
    avs->max = n;
    avs->readonly_min = avs->readonly_max = NULL;
    avs->avp =
        (struct attribute_value_pair *)ku_calloc(n, sizeof(struct attribute_value_pair), label);
}

// Allocates nothing: max stays 0 and avp null until the first append creates the array.
void ku_avs_init_empty(struct ku_attribute_value_set *avs)
{
    memset(avs, 0, sizeof(*avs));
    avs->magic = KU_AVS_MAGIC;
}

struct ku_attribute_value_set *ku_avs_new(size_t n, const char *label)
{
    struct ku_attribute_value_set *avs =
        (struct ku_attribute_value_set *)ku_calloc(1, sizeof(struct ku_attribute_value_set), label);
    ku_avs_init(avs, n, "ku_avs_new");
    if (KUA_TRACE)
        ku_log("ku_avs_new(len=%zu, %s) = %p\n", n, label, (void *)avs);
    return avs;
}

// Returns 0 when the name is null or empty, 1 when an existing pair was replaced and 2 when a new
// one was appended. The scan runs from the end, so with duplicate names only the last is replaced,
// the same one ku_avs_get finds.
int ku_avs_add(struct ku_attribute_value_set *avs, const char *name, const char *value)
{
    if (name == NULL)
        return 0;
    if (*name == '\0') {
        ku_log("WARNING: ku_avs_add() received an attribute name with zero length\n");
        return 0;
    }
    KU_CK_AVS(avs);
    for (size_t i = avs->count; i-- > 0;) {
        struct attribute_value_pair *app = &avs->avp[i];
        if (ku_strcmp(app->name, name) != 0)
            continue;
        /* Copy before releasing: name or value may be this pair's own. */
        const char *nname = kua_dup(name, "app->name");
        const char *nvalue = kua_dup(value, "app->value");
        kua_release_pair(avs, app);
        app->name = nname;
        app->value = nvalue;
        return 1;
    }
    kua_append(avs, name, value);
    return 2;
}

int ku_avs_add_vls(struct ku_attribute_value_set *avs, const char *name, const struct ku_vls *vls)
{
    return ku_avs_add(avs, name, ku_vls_addr(vls));
}

// Appends without searching, so a name may occur several times; unlike ku_avs_add, it also accepts
// an empty name.
void ku_avs_add_nonunique(struct ku_attribute_value_set *avs, const char *name, const char *value)
{
    KU_CK_AVS(avs);
    if (name == NULL) {
        if (value != NULL)
            ku_log("WARNING: ku_avs_add_nonunique given NULL name and non-null value\n");
        return;
    }
    kua_append(avs, name, value);
}

// The last pair with the name wins. A null result means either no such name or a pair stored with
// a null value. The string returned still belongs to the set.
const char *ku_avs_get(const struct ku_attribute_value_set *avs, const char *name)
{
    KU_CK_AVS(avs);
    if (name == NULL || avs->count == 0)
        return NULL;
    for (size_t i = avs->count; i-- > 0;)
        if (ku_strcmp(avs->avp[i].name, name) == 0)
            return avs->avp[i].value;
    return NULL;
}

// Removes every pair with the name and returns 0 even if none matched; -1 means a null name or an
// empty set. Order is not kept: removing a from a, b, a, c leaves c, b.
int ku_avs_remove(struct ku_attribute_value_set *avs, const char *name)
{
    KU_CK_AVS(avs);
    if (name == NULL || avs->count == 0)
        return -1;
    /* Scanning downward, the pair moved into a hole has been looked at. */
    for (size_t i = avs->count; i-- > 0;) {
        struct attribute_value_pair *app = &avs->avp[i];
        if (ku_strcmp(app->name, name) != 0)
            continue;
        kua_release_pair(avs, app);
        avs->count--;
        if (i != avs->count) {
            *app = avs->avp[avs->count];
            // The last pair's strings now belong to the filled hole, so the old slot must drop its
            // pointers or two slots would own them.
            avs->avp[avs->count].name = avs->avp[avs->count].value = NULL;
        }
    }
    return 0;
}

// Values from src replace those of the same name in dest. New names are appended in reverse: a, b,
// c merged into an empty set become c, b, a.
void ku_avs_merge(struct ku_attribute_value_set *dest, const struct ku_attribute_value_set *src)
{
    KU_CK_AVS(dest);
    KU_CK_AVS(src);
    for (size_t i = src->count; i-- > 0;)
        ku_avs_add(dest, src->avp[i].name, src->avp[i].value);
}

// Releases the pairs and the array but not the structure itself. The magic number stays and max is
// 0, so a second call does nothing and a later add allocates afresh.
void ku_avs_free(struct ku_attribute_value_set *avs)
{
    KU_CK_AVS(avs);
    if (avs->max == 0)
        return;
    for (size_t i = avs->count; i-- > 0;)
        kua_release_pair(avs, &avs->avp[i]);
    avs->count = 0;
    ku_free(avs->avp, "ku_avs_free avsp->avp");
    avs->avp = NULL;
    avs->max = 0;
}

void ku_avs_print(const struct ku_attribute_value_set *avs, const char *title)
{
    KU_CK_AVS(avs);
    if (title != NULL)
        ku_log("%s: %zu attributes:\n", title, avs->count);
    for (size_t i = 0; i < avs->count; i++) {
        const struct attribute_value_pair *app = &avs->avp[i];
        // Null strings are replaced by a word because a null argument for %s is undefined in
        // printf-style formatting.
        ku_log("  %s = %s\n", app->name ? app->name : "NULL", app->value ? app->value : "NULL");
    }
}
