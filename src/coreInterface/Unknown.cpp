/*
 * Unknown.cpp: KORVID::Unknown, name and attributes of an object the
 * interface does not model.  Invariant: it holds nothing beyond Object.
 */
#include "coreInterface/Unknown.h"

#include <new>
#include <typeinfo>


namespace KORVID {

Unknown::Unknown(const Unknown &original) : Object(original)
{}

Unknown::Unknown(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db)
    : Object(resp, entry, decoded, db)
{}

Unknown::~Unknown()
{}

const Unknown &Unknown::operator=(const Unknown &original)
{
    Copy(original);
    return *this;
}

const Object &Unknown::operator=(const Object &original)
{
    const Unknown *unknown = dynamic_cast<const Unknown *>(&original);
    if (unknown != nullptr)
        *this = *unknown;
    return *this;
}

Object *Unknown::Clone() const
{
    return new (std::nothrow) Unknown(*this);
}

const char *Unknown::ClassName()
{
    return "Unknown";
}

const char *Unknown::Type() const
{
    return ClassName();
}

bool Unknown::IsValid() const
{
    return Validate();
}

} // namespace KORVID
