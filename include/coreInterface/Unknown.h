/*
 * coreInterface/Unknown.h: KORVID::Unknown, what a database hands out for
 * an object whose type the interface does not model (a right circular
 * cylinder, an extrusion, a binary object) or whose stored body cannot be
 * decoded.  Only its name and attributes are reachable; copies carry only
 * those, and Database::Add writes nothing for it (returns false).
 */
#ifndef COREINTERFACE_UNKNOWN_H
#define COREINTERFACE_UNKNOWN_H

#include "coreInterface/Object.h"

namespace KORVID {

class KORVID_EXPORT Unknown : public Object {
  public:
    Unknown(const Unknown &original);
    ~Unknown() override;

    const Unknown &operator=(const Unknown &original);
    const Object &operator=(const Object &original) override; // only from an Unknown
    Object *Clone() const override;
    static const char *ClassName(); // "Unknown"
    const char *Type() const override;
    bool IsValid() const override; // the name is non-empty

  protected:
    Unknown(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

    friend class ConstDatabase;
};

} // namespace KORVID

#endif /* COREINTERFACE_UNKNOWN_H */
