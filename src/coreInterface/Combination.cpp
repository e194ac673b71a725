/*
 * Combination.cpp: KORVID::Combination over rt_comb_internal: region
 * data, copies of the record with its tree, and validity.
 *
 * Invariant: a stand-alone object owns m_internalp with its tree and both
 * texts (null only when its allocation failed); a bound one uses the
 * decoded object's record.  Every access checks the record's magic.
 */
#include "coreInterface/Combination.h"

#include <math.h>
#include <string.h>

#include <new>

#include "coreInterface/guard.h"
#include "ku/malloc.h"
#include "ku/str.h"
#include "ku/vls.h"
#include "virer/comb.h"
#include "virer/internal.h"
#include "virer/tree.h"

namespace KORVID {

using guard::Guarded;

static const char *const comb_record_label = "KORVID::Combination::Combination::m_internalp";

/* Everything but the tree and the texts. */
static void comb_copy_fields(rt_comb_internal *to, const rt_comb_internal *from)
{
    // The tree and the texts own memory, so assigning the whole struct would make two records
    // share and later free the same blocks. Callers duplicate those parts themselves.
    to->is_region = from->is_region;
    to->fastgen = from->fastgen;
    to->region_id = from->region_id;
    to->aircode = from->aircode;
    to->VELTmater = from->VELTmater;
    to->los = from->los;
    to->has_color = from->has_color;
    memcpy(to->rgb, from->rgb, sizeof to->rgb);
    to->temperature = from->temperature;
    to->inherit = from->inherit;
}

/* Free an own record with its tree and texts. */
static void comb_release(rt_comb_internal *comb, resource *resp)
{
    // The tree is detached first, so the record never points at a freed one. Its release is
    // guarded by itself: a fatal error in it still lets the texts and the record be freed.
    union tree *tree = comb->tree;
    comb->tree = nullptr;
    if (tree != nullptr)
        Guarded([&] { db_free_tree(tree, resp); });
    ku_vls_free(&comb->shader);
    ku_vls_free(&comb->material);
    ku_free(comb, "KORVID::Combination::~Combination::m_internalp");
}

/* A new own record copied from source (a fresh default one when null),
 * or null after a fatal error. */
static rt_comb_internal *comb_new_record(const rt_comb_internal *source, resource *resp)
{
    rt_comb_internal *made = nullptr;
    rt_comb_internal **slot = &made;
    bool ok = Guarded([&] {
        rt_comb_internal *c =
            (rt_comb_internal *)ku_calloc(1, sizeof(rt_comb_internal), comb_record_label);
        // Magic and both texts are set up before the record is published through slot, because
        // comb_release() on the failure path frees the texts and needs them initialised.
        c->magic = RT_COMB_MAGIC;
        ku_vls_init(&c->shader);
        ku_vls_init(&c->material);
        *slot = c;
        if (source == nullptr) {
            // The other fields of a default record stay zero: no region, no colour, an empty tree.
            c->temperature = -1.0f;
            return;
        }
        c->tree = db_dup_subtree(source->tree, resp);
        comb_copy_fields(c, source);
        ku_vls_strcpy(&c->shader, ku_vls_addr(&source->shader));
        ku_vls_strcpy(&c->material, ku_vls_addr(&source->material));
    });
    // An error part way through the copy discards the half-made record, so callers see either a
    // complete copy or null.
    if (!ok && made != nullptr) {
        comb_release(made, resp);
        made = nullptr;
    }
    return made;
}

// The base class is built before m_internalp, so m_resp is already set when it is passed here.
Combination::Combination() : Object(), m_internalp(comb_new_record(nullptr, m_resp))
{}

Combination::Combination(const Combination &original)
    : Object(original), m_internalp(comb_new_record(original.Internal(), m_resp))
{}

Combination::Combination(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db), m_internalp(nullptr)
{}

Combination::~Combination()
{
    if (m_internalp != nullptr)
        comb_release(m_internalp, m_resp);
}

const Combination &Combination::operator=(const Combination &original)
{
    // This test is needed: with one record as both source and target, the code below would free
    // the tree and then copy the null left in its place.
    if (&original == this)
        return *this;
    Copy(original);
    const rt_comb_internal *from = original.Internal();
    rt_comb_internal *to = Internal();
    // Read after Copy(), so the tree work below uses the resource this object holds from then on.
    resource *resp = m_resp;
    if (to->tree != nullptr) {
        union tree *old = to->tree;
        // The pointer is cleared before the free, so if the copy below fails the record has an
        // empty tree and not a freed one.
        to->tree = nullptr;
        Guarded([&] { db_free_tree(old, resp); });
    }
    Guarded([&] {
        // The tree is duplicated node by node, so later edits through either object's handles do
        // not show in the other.
        to->tree = db_dup_subtree(from->tree, resp);
        comb_copy_fields(to, from);
        ku_vls_strcpy(&to->shader, ku_vls_addr(&from->shader));
        ku_vls_strcpy(&to->material, ku_vls_addr(&from->material));
    });
    return *this;
}

const Object &Combination::operator=(const Object &original)
{
    const Combination *other = dynamic_cast<const Combination *>(&original);
    if (other != nullptr)
        *this = *other;
    return *this;
}

Object *Combination::Clone() const
{
    return new (std::nothrow) Combination(*this);
}

const char *Combination::ClassName()
{
    return "Combination";
}

const char *Combination::Type() const
{
    return ClassName();
}

bool Combination::IsValid() const
{
    if (!Validate())
        return false;
    const union tree *tree = Internal()->tree;
    // db_ck_tree() reports a malformed tree as a fatal error; Guarded() turns that into false.
    return Guarded([&] { db_ck_tree(tree); });
}

Combination::ConstTreeNode Combination::Tree() const
{
    return ConstTreeNode(Internal()->tree);
}

Combination::TreeNode Combination::Tree()
{
    rt_comb_internal *comb = Internal();
    // The handle carries the record and the resource along with the root: Delete() needs the
    // record to clear its tree pointer, and Apply() needs the resource to copy operands.
    return TreeNode(comb->tree, comb, m_resp);
}

void Combination::AddLeaf(const char *leafName)
{
    if (leafName == nullptr)
        return;
    rt_comb_internal *comb = Internal();
    if (comb->tree != nullptr) {
        // Apply() rewrites the root node in place, so comb->tree keeps its address and needs no
        // update. A tree a becomes a union of a and the new leaf; the returned handle is not
        // needed.
        Tree().Apply(ConstTreeNode::Union, leafName);
        return;
    }
    Guarded([&] {
        // Zero-filled memory leaves the matrix pointer null, so the leaf has a name and no matrix.
        union tree *leaf = (union tree *)ku_calloc(1, sizeof(union tree), "union tree (KU_GET)");
        leaf->magic = RT_TREE_MAGIC;
        leaf->tr_l.tl_op = OP_DB_LEAF;
        comb->tree = leaf;
        leaf->tr_l.tl_name = ku_strdup(leafName, "union tree (KU_GET)");
    });
}

bool Combination::IsRegion() const
{
    return Internal()->is_region != 0;
}
void Combination::SetIsRegion(bool value)
{
    Internal()->is_region = value ? 1 : 0;
}

Combination::FastgenType Combination::FastgenRegion() const
{
    switch (Internal()->fastgen) {
    case 1: return FastgenPlate;
    case 2: return FastgenVolume;
    // Any byte other than 1 or 2 reads as NonFastgen.
    default: return NonFastgen;
    }
}

void Combination::SetFastgenRegion(FastgenType value)
{
    // The enumerator's own number is stored, and FastgenRegion() reads back 1 and 2, so the enum
    // values must agree with those cases. Other values are ignored.
    if (value == NonFastgen || value == FastgenPlate || value == FastgenVolume)
        Internal()->fastgen = (uint8_t)value;
}

int Combination::RegionId() const
{
    return Internal()->region_id;
}
void Combination::SetRegionId(int value)
{
    Internal()->region_id = value;
}
int Combination::Aircode() const
{
    return Internal()->aircode;
}
void Combination::SetAircode(int value)
{
    Internal()->aircode = value;
}
int Combination::VeltMaterial() const
{
    return Internal()->VELTmater;
}
void Combination::SetVeltMaterial(int value)
{
    Internal()->VELTmater = value;
}
int Combination::LineOfSight() const
{
    return Internal()->los;
}
void Combination::SetLineOfSight(int value)
{
    Internal()->los = value;
}
bool Combination::HasColor() const
{
    return Internal()->has_color != 0;
}
void Combination::SetHasColor(bool colored)
{
    // The flag and the rgb bytes are independent: switching it off keeps the bytes, and setting a
    // component does not switch it on.
    Internal()->has_color = colored ? 1 : 0;
}

/* A colour component as its byte: clamped to 0..1 (NaN gives 0), rounded. */
static uint8_t comb_color_byte(double x)
{
    double v;
    // Comparisons with NaN are false, so it becomes 0 here and then falls into the middle branch.
    if ((x > 0.0 ? x : 0.0) >= 1.0)
        v = 1.0;
    else if (!(x > 0.0))
        v = 0.0;
    else
        v = x;
    // 0.5 gives floor(127.5 + 0.5) = 128, which Red() returns as 128 / 255, about 0.502. With v at
    // most 1 the result is at most 255 and fits the byte.
    return (uint8_t)floor(v * 255.0 + 0.5);
}

double Combination::Red() const
{
    return Internal()->rgb[0] / 255.0;
}
void Combination::SetRed(double value)
{
    Internal()->rgb[0] = comb_color_byte(value);
}
double Combination::Green() const
{
    return Internal()->rgb[1] / 255.0;
}
void Combination::SetGreen(double value)
{
    Internal()->rgb[1] = comb_color_byte(value);
}
double Combination::Blue() const
{
    return Internal()->rgb[2] / 255.0;
}
void Combination::SetBlue(double value)
{
    Internal()->rgb[2] = comb_color_byte(value);
}

const char *Combination::Shader() const
{
    // The text belongs to the record; do not keep the pointer across SetShader(), an assignment or
    // the end of the object.
    return ku_vls_addr(&Internal()->shader);
}

void Combination::SetShader(const char *value)
{
    rt_comb_internal *comb = Internal();
    // A null value leaves the present text as it is and does not clear it.
    if (value != nullptr)
        Guarded([&] { ku_vls_strcpy(&comb->shader, value); });
}

const char *Combination::Material() const
{
    return ku_vls_addr(&Internal()->material);
}

void Combination::SetMaterial(const char *value)
{
    rt_comb_internal *comb = Internal();
    if (value != nullptr)
        Guarded([&] { ku_vls_strcpy(&comb->material, value); });
}

bool Combination::Inherit() const
{
    return Internal()->inherit != 0;
}
void Combination::SetInherit(bool value)
{
    Internal()->inherit = value ? 1 : 0;
}
double Combination::Temperature() const
{
    return Internal()->temperature;
}
void Combination::SetTemperature(double value)
{
    // The record keeps a float, so the value read back may differ slightly: 0.1 returns as about
    // 0.1000000015.
    Internal()->temperature = (float)value;
}

rt_comb_internal *Combination::Internal()
{
    // The choice between the decoded record and the own one is made anew on each call, then the
    // magic is checked.
    rt_comb_internal *comb =
        m_decoded != nullptr ? (rt_comb_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_COMB(comb);
    return comb;
}

const rt_comb_internal *Combination::Internal() const
{
    const rt_comb_internal *comb =
        m_decoded != nullptr ? (const rt_comb_internal *)m_decoded->idb_ptr : m_internalp;
    RT_CK_COMB(comb);
    return comb;
}

} // namespace KORVID
